// The proximity mine: a fire type of a weapon type that lays a Mine on the surface the holder aims
// at, within its effective range. The mine faces away from the surface, waits out its arming time
// and then reacts to humans (see gameplay/weapons/projectiles/mine.h). The remote mine (a child
// type with the same parameters) lays a remote mine, in single player only, that never reacts to
// humans: the map computer sets it off (Mine_TriggerRemote).
#pragma once

#include "base/qtypes.h"
#include "task/qtask.h"

#define PROXIMITYMINE_NAME 32

struct TraceResult;
struct WeaponFireRecord;
struct Mine;

struct ProximityMine {
    QTask tQTask;
    int32 nAmmoType;  // -1 for none
    int32 nRoundsPerMinute;
    float vEffectiveRange;  // metres
    float vTimeBeforeArm;   // seconds
    float vCountdown;       // seconds
    float vActivateRadius;  // metres
    float vExplosionRadius; // metres
    char zFireAnim1st[PROXIMITYMINE_NAME];
    char zFireAnim3rd[PROXIMITYMINE_NAME];
    char zFireSound[PROXIMITYMINE_NAME];
};

void ProximityMine_RegisterTaskTypes(void);
void ProximityMine_UnregisterTaskTypes(void);
// Both fire types: ProximityMine and its child RemoteMine.
uint16 ProximityMine_GetTaskType(void);
uint16 RemoteMine_GetTaskType(void);

// Lays the mine of a fire request at a trace's hit, unless nothing was hit or the hit belongs to a
// human, glass, a door or a vehicle; a remote mine when isRemote is set. The mine, or null.
Mine* ProximityMine_LayAt(const ProximityMine* ptMine, const WeaponFireRecord* ptRecord, const TraceResult* ptHit,
                          int isRemote);
