// The C4 charge's fire types: `C4Bomb`, the weapon side of the bomb objective, and `RemoteBomb`.
// Firing C4 inside an active bomb area (the one the local player stands in) prepares the area's
// bomb record: the charge is laid on the surface ahead of the player, or at his feet when there is
// none, with the arming time, the server's bomb time, the range and the radius of the fire type;
// then the player enters the placing state, which the area's bomb is armed from when it completes
// (see gameplay/weapons/projectiles/bomb.h for the areas and the bombs).
//
// The most recently created C4Bomb parameter task is the current C4 parameters, until its Delete.
// A RemoteBomb places nothing unless its placement is enabled, which nothing does in play.
#pragma once

#include "base/matrix3.h"
#include "base/qtypes.h"
#include "base/vector3.h"
#include "task/qtask.h"

#define C4BOMB_NAME 32
// The reach of the placing trace: 1.5 m.
#define C4BOMB_REACH 6144.0

struct C4BombArea;
struct HumanPlayer;
struct WeaponFireRecord;

struct C4Bomb {
    QTask tQTask;
    int32 nAmmoType;  // -1 for none
    int32 nRoundsPerMinute;
    float vEffectiveRange;   // metres
    float vTimeBeforeArm;    // seconds
    float vExplosionRadius;  // metres
    char zFireAnim1st[C4BOMB_NAME];
    char zFireAnim3rd[C4BOMB_NAME];
    char zFireSound[C4BOMB_NAME];
    Vector3d tPosition;      // the last placement computed
    Matrix3 tOrientation;
    int32 isPlacementEnabled;  // RemoteBomb: 0 from creation on
};

// Registered from the C4 start-up row, after the bomb areas.
void C4Bomb_RegisterFireTypes(void);
void C4Bomb_UnregisterFireTypes(void);
uint16 C4Bomb_GetTaskType(void);
uint16 RemoteBomb_GetTaskType(void);
// The current C4 parameters, or null.
C4Bomb* C4Bomb_GetCurrentParameters(void);

// The placement of a fire request in an area: the area's bomb position, orientation, name and
// four words, isOnSurface when the trace found a surface; the player stands where the request's
// owner does.
void C4Bomb_PrepareArea(C4Bomb* ptC4, WeaponFireRecord* ptRecord, C4BombArea* ptArea, HumanPlayer* ptPlayer);
