// C4 bombs and bomb areas. A C4BombArea is a box that a level designer places; once its "Active
// Expression" has been true it takes a bomb: the bomb message (placed or defused) arms a Bomb in
// the first area whose box holds the bomb's position, or defuses the area's bomb. A Bomb is an
// explodable object that counts its arming ticks, then its explosion ticks, beeps at 30, 20 and 10
// seconds and every second from 10, and explodes through its explodable object; a defused bomb
// never arms again.
//
// Life cycle of an area: inactive -> active (stays) -> holding a bomb (until it explodes) ->
// isExploded or isDisarmed (both stay set). Of a bomb: arming -> armed, counting -> exploded and
// deleted. Bombs are in the proximity, bomb (64) and explosives lists from Create to Delete.
#pragma once

#include "app/levelexpression.h"
#include "base/matrix3.h"
#include "base/qtypes.h"
#include "base/vector3.h"
#include "gameplay/objects/doors/explodeobject.h"
#include "gameplay/weapons/projectiles/explosiverecords.h"
#include "task/qtask.h"

#define BOMB_MAX 64

struct Bomb {
    ExplodeObject tExplode;
    int32 nArmTicks;      // ticks until armed
    int32 nExplodeTicks;  // ticks from arming to the explosion
    float vArmTime;       // "Time before arm (s)"
    float vExplodeTime;   // "Time Before explode (s)"
    float vProximityRadius;
    uint8 isArmed;
    uint8 isProximity;
    uint8 isRemote;
    QTaskRef* ptTickSoundRef;
    int32 nGameItemId;
};

struct C4BombArea {
    QTask tQTask;  // EditorRigidObj adds no fields
    QTaskRef* ptBombRef;  // the bomb placed here, reads null once it is gone
    Vector3d tBoxMin, tBoxMax;
    Vector3d tPosition;   // "Position": the box centre
    Vector3 tHalfSize;
    Vector3 tDimensions;  // "Dimensions", world units
    Matrix3 tOrientation;
    BombRecord tBombRecord;  // the bomb body being prepared or last applied
    LevelExpression tActiveExpression;
    int32 isInUse;
    int32 isActive;
    int32 isInside;
    int32 isExploded;
    int32 isDisarmed;
    int32 isOnSurface;
    uint8 isSymbolsRegistered;
    int32 nListIndex;
};

void Bomb_RegisterTaskType(void);
void Bomb_UnregisterTaskType(void);
uint16 Bomb_GetTaskType(void);
Bomb* Bomb_From(QTask* ptQTask);
Bomb* Bomb_New(QTask* ptParent, const Vector3d* ptPosition, const Matrix3* ptOrientation, const char* zModel,
               float vArmTime, float vExplodeTime, float vRadius, float vFalloff, float vDamageScale, int isRemote);
// 1 on the explosion-tick counts at which a bomb beeps (1 to 10, 20 and 30 seconds left).
int Bomb_IsBeepTick(int32 nExplodeTicks);

// The areas: C4BombArea (the C4 and remote-bomb fire types are weapons/fire/c4bomb.h).
void C4Bomb_RegisterTaskTypes(void);
void C4Bomb_UnregisterTaskTypes(void);
uint16 C4BombArea_GetTaskType(void);
C4BombArea* C4BombArea_From(QTask* ptQTask);
// The box test: the point lies within the half sizes along each axis of the orientation.
int C4BombArea_IsInside(const C4BombArea* ptArea, const Vector3d* ptPoint);
// The area's bomb when it is placed and live (neither defused nor exploded), else null.
Bomb* C4BombArea_GetLiveBomb(C4BombArea* ptArea);
// Arms a bomb for a placed record in the first area holding its position (the last area when none
// does); nothing when there are no areas or the area already holds a bomb. The area armed, or null.
C4BombArea* C4Bomb_ArmInArea(const BombRecord* ptRecord);
void C4Bomb_Disarm(C4BombArea* ptArea);
// The first area, in level order, that the local player stands in (isInside), or null.
C4BombArea* C4BombArea_FindInside(void);
int C4Bomb_IsAnyActive(void);
// The bomb planted and live in an area (the first such area in level order), or null.
Bomb* C4Bomb_GetPlantedBomb(void);
// The area offered in the action menu for this tick (action 0, drawn by the menu).
void C4BombArea_ShowActionItem(QTask* ptArea);
// A received bomb body applied: 1 when it was taken (placed and armed, or a defuse of an area with
// a bomb), 0 when it was refused as malformed or had nothing to act on.
int C4Bomb_ApplyMessage(const uint8* pBody, int32 nSize);
