// Gun pickups: a weapon lying in the world. Placed by the designer or dropped by a human, it falls
// until it rests on the ground, offers itself to the humans that come near ("Pickup"), hands its
// weapon with the rounds loaded in it and its spare rounds to the one that takes it (the event
// "GunPickup" to that human) and then deletes itself at the end of its next Run.
//
// Every gun pickup is in the game's pickup list (256 entries, shared with the ammunition and
// generic pickups) from Create to Delete. A full list does not end the game: the oldest dropped
// gun pickup makes room (dropped weapons pile up where soldiers die); when every entry is placed,
// the new pickup stays out of the list and is not offered.
#pragma once

#include "base/matrix3.h"
#include "base/qtypes.h"
#include "base/vector3.h"
#include "game/data/weapontype.h"
#include "world/sector.h"

struct WeaponHandler;

struct GunPickup {
    SectorInteriorObject tInterior;
    int32 nAmmoInClip;           // rounds loaded in the weapon (its first fire type)
    int32 anAmmoForFiretype[2];  // spare rounds of fire types 0 and 1
    Vector3d Position;           // simulated position; the object stands at Position + tModelOffset
    Vector3 tModelOffset;
    // The reach's radius (the pickup radius, at least 1 m), kept beside the position whenever the
    // pickup is placed: the humans' walks over the pickup list read only these for the many out of
    // reach. 0 until the first placing.
    float vReach;
    Vector3d tFallPos;
    Vector3 tVelocity;  // units a tick
    double vAcceleration;
    int32 iWeaponID;
    char zWeaponID[32];
    uint16 iGameItemID;
    char zRespawnTime[32];
    int32 nBombTicks;
    int32 nRespawnTime;
    int32 nTicksToRespawn;
    uint8 isDelete, isMoving, isLanded;
    Vector3 tGroundNormal;
    int32 isPickupRequested;
    uint32 nDropSerial;  // 0 placed; else the order of the drop (the oldest goes when the list is full)
};

// The "GunPickup" event's record, sent to the human that takes a pickup.
struct GunPickupRecord {
    int32 nAmmoInClip;
    int32 anSpare[2];
    int32 nWeaponID;
    int32 nUnused;
    int32 isAllowDead;
};

// The "Pickup" event's record: the human, its position, whether it takes the pickup, and the
// pickup's answer that it could.
struct PickupRecord {
    QTask* ptHuman;
    Vector3d tPosition;
    int32 isTake;
    int32 isOffered;
};

// The multiplayer game item: 46 bytes, little-endian, the head and 40 bytes of data.
#define GUNPICKUP_ITEM_SIZE 46
#define GUNPICKUP_ITEM_DATA_SIZE 40

void GunPickup_RegisterTaskType(void);
void GunPickup_UnregisterTaskType(void);
uint16 GunPickup_GetTaskType(void);
uint16 GunPickup_GetEvent(void);
GunPickup* GunPickup_From(QTask* ptQTask);

// A pickup of the weapon under the level's dynamic container (the parent when given); null when
// the weapon type is null.
QTask* GunPickup_Create(WeaponType* ptType, const Vector3d* ptPosition, const Matrix3* ptOrientation, float vYaw,
                        int isMoving, int isShortThrow, int32 nLoaded, const int32* anSpare);
// The carried weapon thrown down as a pickup with its loaded rounds (and its spare rounds when
// asked); null when the type is null or not in the handler. The caller removes the weapon.
QTask* GunPickup_DropWeapon(WeaponType* ptType, WeaponHandler* ptHandler, const Vector3d* ptPosition,
                            const Matrix3* ptOrientation, float vYaw, int isWithSpareAmmo);
// The client copy of a server's pickup from the item's data (the record from its weapon id on,
// nSize bytes); null for a wrong size or a weapon id that names no weapon type.
QTask* GunPickup_CreateFromNetItem(const uint8* pData, int32 nSize, uint16 iGameItemID);
// The 46-byte item record of a pickup.
void GunPickup_WriteNetItem(const GunPickup* ptPickup, uint8* pOut);
// A human at the position (with the extra reach, world units) may take the pickup.
int GunPickup_IsInReach(GunPickup* ptPickup, const Vector3d* ptPosition, float vExtraReach, int32 eTeam);
// The weapon and its rounds handed to the record's human; the pickup goes at its next Run.
void GunPickup_GiveToHuman(PickupRecord* ptRecord, GunPickup* ptPickup);
WeaponType* GunPickup_GetWeaponType(const GunPickup* ptPickup);
// The pickup radius: the largest box extent times the model's scale (1 without a model).
float GunPickup_GetRadius(GunPickup* ptPickup);
// One tick of the fall.
void GunPickup_Simulate(GunPickup* ptPickup);
// The multiplayer bomb's marker kept 2 m over it, its count of ticks lain and its one move back to
// the attackers' spawn area:
// the first spawn point of the attacking team's first spawn area on objective 1, with the status
// message that says so (without such a point the bomb stays where it lies).
void GunPickup_RunBombRules(GunPickup* ptPickup);
// Every pickup of the list deleted (before a saved game loads).
void GunPickup_DeleteAll(void);
