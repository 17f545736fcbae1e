// Stand-in for the multiplayer mission's part of the bomb rules (its objectives, their spawn areas
// and the status message that the bomb was moved), which is not in this program yet.
#include <cstdio>

#include "gameplay/weapons/pickups/gunpickup.h"

int GunPickup_FindBombSpawnStandIn(Vector3d*) {
    static bool isReported = false;
    if (!isReported) fprintf(stderr, "the multiplayer objectives' spawn areas (the bomb's way back) not built\n");
    isReported = true;
    return 0;
}
