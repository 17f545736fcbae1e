// Stand-in for the action menu, which is built elsewhere: the bomb area offers itself there while
// the local player may place or defuse a bomb. Reports once that the menu is missing.
#include <cstdio>

#include "gameplay/weapons/projectiles/bomb.h"

void C4BombArea_ShowActionItem(QTask*) {
    static bool isReported = false;
    if (!isReported) fprintf(stderr, "action menu not built\n");
    isReported = true;
}
