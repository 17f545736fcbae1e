// The smoke cloud's stand-ins (see smokestandin.h).
#include "gameplay/weapons/projectiles/smokestandin.h"

#include <cstdio>

// Never cleared, so only the first Smoke_Create call prints.
static int smokestandin_isReported = 0;

QTask* Smoke_Create(QTask*, const Vector3d*) {
    if (!smokestandin_isReported) fprintf(stderr, "Smoke not built\n");
    smokestandin_isReported = 1;
    return nullptr;
}

// Both accept the null that Smoke_Create returns, as neither touches its arguments.
void Smoke_StopGenerating(QTask*) {}
void Smoke_SetPosition(QTask*, const Vector3d*) {}
