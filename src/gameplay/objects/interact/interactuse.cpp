// The use timing shared by terminals, timed activations and cabinets.
#include "gameplay/objects/interact/interactuse.h"

#include "base/qmath.h"
#include "gameplay/objects/level/levelflow.h"

// Times uses on the level flow's tick, ending those whose last "Activate" has grown old.
int32 InteractUse_GetTick(void) {
    const LevelFlow* ptFlow = LevelFlow_Get();
    return ptFlow ? ptFlow->nTick : 0;
}

void InteractUse_Tick(LevelObjectInUse* ptInUse) {
    // After an "Activate" at tick 100 the use still holds at 102 and ends at 103.
    const int isStillInUse = InteractUse_GetTick() <= ptInUse->nLastInUseTick + 2;
    LevelObject_TickInUse(ptInUse, isStillInUse);
    if (!isStillInUse) ptInUse->isLastInUse = 0;
}

int32 InteractUse_Ticks(float vSeconds) { return Q_TruncToInt(vSeconds * 30.0f); }
