// The tick source of the lifts and elevators (see liftclock.h): the flow's counter unless a test
// or benchmark has put its own in its place.
#include "gameplay/objects/lifts/liftclock.h"

#include "app/flow.h"

static int32 (*liftclock_pfGetTick)(void) = nullptr;

int32 LiftClock_GetTick(void) { return liftclock_pfGetTick ? liftclock_pfGetTick() : Flow_GetTicks(); }

void LiftClock_SetSource(int32 (*pfGetTick)(void)) { liftclock_pfGetTick = pfGetTick; }

int LiftClock_IsNewTick(int32* pnLastRunTick) {
    const int32 nTick = LiftClock_GetTick();
    if (nTick == *pnLastRunTick) return 0;
    *pnLastRunTick = nTick;
    return 1;
}
