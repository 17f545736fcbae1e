// Level timers: a tick counter that level designers time events with ("ten seconds after the door
// opened"). While it runs it counts one a tick; its "On" expression, when set, decides every tick
// whether it runs (truncated toward zero, low byte only: 0.9 stops it), and its "Reset"
// expression, when set and not 0, starts the count again from 0 before the tick is counted.
// Level scripts read it as "%s.isRun" and "%s.nTick"; both are saved.
#pragma once

#include "app/levelexpression.h"
#include "base/matrix3.h"
#include "base/qtypes.h"
#include "base/vector3.h"
#include "task/qtask.h"

struct LevelTimer {
    QTask tQTask;  // EditorRigidObj adds no fields
    Vector3d tPosition;
    Matrix3 tOrientation;
    uint8 isRun;  // "Initial run" when the level starts
    int32 nTick;
    uint8 isSymbolsRegistered;
    LevelExpression tOn;
    LevelExpression tReset;
};

void LevelTimer_RegisterTaskType(void);
void LevelTimer_UnregisterTaskType(void);
uint16 LevelTimer_GetTypeId(void);
