// The tick counter that deactivates a task: a task left idle for more than ten counted ticks gets
// "Deactivate", and a reset brings it back under the parent it had. The events "Deactivate" and
// "Activate" are created by the engine's registration hub (EngineHub_NewStateEvents).
#pragma once

#include "base/qtypes.h"

struct QTask;

struct ActivationCounter {
    int32 isDeactivated;
    QTask* ptSavedParent;
    int32 nTicks;
};

enum { ACTIVATION_TICKS = 10 };  // ticks that may pass before "Deactivate"

// Counts one tick; on the first tick past ACTIVATION_TICKS raises "Deactivate" on the task (when
// it has a handler) and sets the state.
void Activation_CountTick(ActivationCounter* ptCounter, QTask* ptQTask);
// Starts the count again; a deactivated task goes back under the saved parent and the state clears.
void Activation_Reset(ActivationCounter* ptCounter, QTask* ptQTask);
