// The small pickups beside the gun pickups: a box of rounds of one ammunition type (AmmoPickup)
// that a human takes by walking up to it in single player; any placed model that disappears when
// the player comes near and sets its script variable "<name>.isPickedUp" (GenericPickup: papers,
// keys, objective items); and AddAmmo, an editor object that gives its rounds to the human it is
// placed under and goes at its first Run. The first two share the pickup list with the gun pickups.
#pragma once

#include "base/qtypes.h"
#include "base/vector3.h"
#include "world/sector.h"

struct AmmoPickup {
    SectorInteriorObject tInterior;
    Vector3d Position;
    int32 nAmmoTypeID;
    char zAmmoID[32];
    char zRespawnTime[32];
    int32 nRespawnTime;
    int32 nTicksToRespawn;
    int16 nAmmo;
    uint8 isInPickupList;
    uint8 isAvailable;  // drawn and offered; cleared when taken
};

struct GenericPickup {
    SectorInteriorObject tInterior;
    Vector3d Position;
    char zModel[16];
    uint8 isSymbolsCreated;
    uint8 isPickedUp;
    uint8 isInWorld;
};

struct AddAmmo {
    QTask tQTask;
    int32 nAmmoTypeID;
    char zAmmoID[32];
    int16 nAmmo;
};

void AmmoPickup_RegisterTaskType(void);
void AmmoPickup_UnregisterTaskType(void);
uint16 AmmoPickup_GetTaskType(void);
uint16 AmmoPickup_GetEvent(void);
AmmoPickup* AmmoPickup_From(QTask* ptQTask);
// The reach of a box of rounds from a human's position: within max(radius, 1 m) horizontally,
// and from that far below up to 1.8 m more above.
int AmmoPickup_IsInReach(AmmoPickup* ptPickup, const Vector3d* ptPosition);

void GenericPickup_RegisterTaskType(void);
void GenericPickup_UnregisterTaskType(void);
uint16 GenericPickup_GetTaskType(void);
GenericPickup* GenericPickup_From(QTask* ptQTask);

void AddAmmo_RegisterTaskType(void);
void AddAmmo_UnregisterTaskType(void);
uint16 AddAmmo_GetTaskType(void);
