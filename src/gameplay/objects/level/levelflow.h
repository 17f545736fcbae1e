// The level flow: the one task of a level that decides whether the mission is complete or failed
// (its "Complete" and "Failed" expressions, evaluated every tick), counts the level's ticks and
// its time of day, and shows the digit keys to level scripts ("Key0.isPressed" .. "Key9.isPressed").
// While it exists it is the level flow that other modules read; creating it sets up the player's
// view (camera and listener) and deleting it frees them, so a level's object file creates it after
// the player.
#pragma once

#include "app/levelexpression.h"
#include "base/matrix3.h"
#include "base/qtypes.h"
#include "base/vector3.h"
#include "task/qtask.h"

#define LEVELFLOW_SYMBOL_SIZE 80
#define LEVELFLOW_KEYS 10

struct LevelFlow {
    QTask tQTask;
    Vector3d tPosition;  // the editor's place of it
    Matrix3 tOrientation;
    int8 isComplete;
    int8 isFailed;
    int32 eDifficulty;     // the active profile's difficulty when it was made
    int32 nTimeOfDayTick;  // ticks added to the start time
    int32 nTick;           // ticks since the level started
    float vStartTime;      // hours
    uint8 isInterfaceTimer;
    float vMaxPlayTime;  // seconds the HUD counts down
    int8 isSymbolsRegistered;
    LevelExpression tComplete;
    LevelExpression tFailed;
    int8 wasFailed;  // isFailed of the previous tick
    char azSymbol[5][LEVELFLOW_SYMBOL_SIZE];
};

void LevelFlow_RegisterTaskType(void);
void LevelFlow_UnregisterTaskType(void);
uint16 LevelFlow_GetTypeId(void);

// The level flow, null without one.
LevelFlow* LevelFlow_Get(void);
// isFailed of the level flow (signed), 0 without one.
int32 LevelFlow_GetState(void);
// The level flow's state is non-zero (the menus' test for the end of a level).
int LevelFlow_IsLevelEnded(void);
// isComplete of the level flow, 0 without one.
int32 LevelFlow_IsComplete(void);
// "Max level play time" x 30 ticks minus the ticks played, not below 0; 0 without a level flow.
int32 LevelFlow_GetRemainingTicks(void);
// The time of day in hours: the start time plus the time-of-day ticks at the Flow's tick rate.
float LevelFlow_GetTimeOfDay(void);
