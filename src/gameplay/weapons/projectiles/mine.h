// Mines and mine fields. A Mine is an explodable object lying on a surface: it waits out its arming
// delay, becomes armable on the first tick with nobody in range in front of it (playing
// "proxy_arm"), is triggered by a human who comes within its radius on the side it faces, and
// explodes when its countdown has run out. A remote mine never reacts to humans; the map computer
// sets it off. A MineField is an invisible object that sets off one explosion at a chosen task
// whenever its "Explode" expression holds, then cools down for its repeat delay.
//
// Life cycle of a mine: arming (nTimeBeforeArm) -> armable -> triggered (isArmed,
// nTimeBeforeExplode) -> exploded and deleted. Every mine is in the proximity list (humans send it
// "Notify"), the mine list (64) and the explosives list from Create to Delete.
#pragma once

#include "app/levelexpression.h"
#include "base/matrix3.h"
#include "base/qtypes.h"
#include "base/vector3.h"
#include "gameplay/objects/doors/explodeobject.h"

struct QTask;

#define MINE_MAX 64
#define MINE_IN_RANGE 0x1

struct Mine {
    ExplodeObject tExplode;
    int32 bFlags;              // MINE_IN_RANGE: a human in range in front since the last Run
    int32 nTimeBeforeArm;      // ticks until the mine may become armable
    int32 nTimeBeforeExplode;  // ticks from being triggered to the explosion
    float vTimeBeforeExplode;  // "Time Before Explode (s)"
    float vDetectionRadius;    // "Arm Radius (m)"
    uint8 isArmed;
    uint8 isArmable;
    uint8 isRemoteMine;
    int32 nGameItemId;
};

struct MineField {
    QTask tQTask;  // EditorRigidObj adds no fields
    Vector3d tPosition;
    LevelExpression tExplode;
    float vRadius;
    float vFalloff;
    float vDamage;
    float vDelay;
    int32 nFragments;
    int32 nFireballs;
    char zSound[EXPLODEOBJECT_NAME_SIZE];
    int32 nTargetId;       // "Explode close to task ID"
    float vRepeatDelay;    // seconds, -1: once
    uint8 isSnapToGround;
    int32 nDelayBetweenExplosions;  // ticks of cool-down; negative: spent
};

void Mine_RegisterTaskType(void);
void Mine_UnregisterTaskType(void);
uint16 Mine_GetTaskType(void);
Mine* Mine_From(QTask* ptQTask);
QTask* Mine_Task(Mine* ptMine);
// A mine under the parent, placed and set up; its internal data applied.
Mine* Mine_New(QTask* ptParent, const Vector3d* ptPosition, const Matrix3* ptOrientation, const char* zModel,
               int32 nArmTicks, float vSecondsBeforeExplode, float vDetectionRadius, float vExplosionRadius,
               int isRemote);
// The mine list: its count and members (the map computer's markers and remote triggers).
int32 Mine_GetCount(void);
Mine* Mine_Get(int32 nIndex);
// Sets a remote mine off as the map computer does: triggered, 9 ticks to go.
void Mine_TriggerRemote(Mine* ptMine);
// Deletes every mine (a save game brings its own back).
void Mine_DeleteAll(void);

void MineField_RegisterTaskType(void);
void MineField_UnregisterTaskType(void);
uint16 MineField_GetTaskType(void);
