// The use of the objects a human works at over a span of time (terminals, timed activations,
// cabinets): the level tick the uses are timed on, and the end of a use two ticks after its last
// "Activate". No state of its own.
#pragma once

#include "base/qtypes.h"
#include "gameplay/objects/frame/levelobject.h"

// The level flow's tick, 0 without a level flow.
int32 InteractUse_GetTick(void);
// Run: a use whose last "Activate" is more than two ticks old ends, both copies with it; else the
// last copy follows.
void InteractUse_Tick(LevelObjectInUse* ptInUse);
// A time in seconds as ticks, truncated.
int32 InteractUse_Ticks(float vSeconds);
