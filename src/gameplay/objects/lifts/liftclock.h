// The tick the lifts and elevators work on. Their Run may arrive more than once in one game tick
// (a parent that runs its children and the level that runs them again), so each keeps the tick it
// last worked on and returns at once when it has not changed. The tick is the root flow's counter;
// a test or benchmark without a flow puts a counter of its own in its place.
#pragma once

#include "base/qtypes.h"

// The current game tick.
int32 LiftClock_GetTick(void);
// Replaces the tick source (null restores the flow's counter).
void LiftClock_SetSource(int32 (*pfGetTick)(void));
// 1 when the object should work this tick (and notes the tick in *pnLastRunTick), 0 when it has.
int LiftClock_IsNewTick(int32* pnLastRunTick);
