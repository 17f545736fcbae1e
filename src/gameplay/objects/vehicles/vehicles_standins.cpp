// Stand-in for the AI's mounted gun (AIStationaryGun), which another module provides: the car
// looks with its own eye until it is there.
#include "gameplay/objects/vehicles/vehicles_standins.h"

#include <cstdio>

int CarGun_GetEye(QTask* ptContainer, Vector3d* ptEye, Matrix3* ptOrientation) {
    (void)ptContainer;
    (void)ptEye;
    (void)ptOrientation;
    static int isReported = 0;
    if (!isReported) {
        isReported = 1;
        fprintf(stderr, "AIStationaryGun not built\n");
    }
    return 0;
}
