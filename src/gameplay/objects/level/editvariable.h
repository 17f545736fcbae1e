// Edit variables: an integer of the level that level expressions read as "%s.nValue". Every tick
// it grows by its "Add" expression and shrinks by its "Sub" expression, each truncated toward zero
// (so an expression of 0.9 changes nothing). Its value is saved as "Initial value".
#pragma once

#include "app/levelexpression.h"
#include "base/qtypes.h"
#include "base/vector3.h"
#include "task/qtask.h"

struct EditVariable {
    QTask tQTask;  // EditorRigidObj adds no fields
    Vector3d tPosition;
    LevelExpression tAdd;
    LevelExpression tSub;
    int32 nValue;  // "Initial value": the variable itself
    uint8 isSymbolsRegistered;
};

void EditVariable_RegisterTaskType(void);
void EditVariable_UnregisterTaskType(void);
uint16 EditVariable_GetTypeId(void);
