// Value smoothing: a level object that turns a jumpy value into a smooth one. Every tick its real
// value moves toward the ideal value (its "Value" expression, else "Initial ideal value") by at most
// "Increment value" up or "Decrement value" down, is snapped down to a multiple of "Step value"
// (0: none) and kept within the final limits. Level scripts read "%s.vRealValue" and
// "%s.vIdealValue" (a lamp that dims slowly when the generator stops).
#pragma once

#include "app/levelexpression.h"
#include "base/matrix3.h"
#include "base/qtypes.h"
#include "base/vector3.h"
#include "task/qtask.h"

struct SmoothQTask {
    QTask tQTask;  // EditorRigidObj adds no fields
    Vector3d tPosition;
    Matrix3 tOrientation;
    double vIdealValue;
    double vRealValue;
    double vInitialIdeal;
    double vInitialReal;
    double vIncrement;
    double vDecrement;
    double vMinimum;
    double vMaximum;
    double vStep;
    LevelExpression tValue;
    uint8 isSymbolsRegistered;
};

void SmoothQTask_RegisterTaskType(void);
void SmoothQTask_UnregisterTaskType(void);
uint16 SmoothQTask_GetTypeId(void);
// One tick of the smoothing (after the children): ideal, step toward it, snap, limits.
void SmoothQTask_Step(SmoothQTask* ptSmooth, QTask* ptQTask);
