// Ammunition types: one AmmoType task per kind of ammunition, made by the ammunition script under
// one AmmoTypeContainer task before the weapon types, so that the AMMO_ID_ constants exist when
// the weapon file names them. Fire types, pickups, the shop and the multiplayer code find a type
// by its id constant (the type's creation index); answers are cached per id.
#pragma once

#include "base/qtypes.h"
#include "game/data/gamedata.h"
#include "task/qtask.h"

#define AMMOTYPE_CACHE_SIZE 255  // ids 0 to 254 are valid
#define AMMO_ID_UNDEFINED (-1)

struct AmmoType {
    QTask tQTask;
    GameDataId tId;         // "Ammo ID", default "AMMO_ID_UNDEFINED"
    char zCasingModel[32];  // model of the ejected casing
    char zPickupModel[32];  // model of the ammunition lying in the world
    uint8 isTracer;
    uint8 isAccuracyScore;  // default 1
    int32 nShopPrice;       // default 40
    int32 nShopAmount;      // amount sold per purchase, default 10
    int32 anTracerStart[3];  // red, green, blue 0 to 255; default 255, 128, 0
    int32 anTracerEnd[3];    // default 255, 255, 0
    char zShopName[32];      // text key of the shop's name
};

// "CheckForDuplicate": the asking type, and whether another type has its id text (case counts).
struct AmmoTypeDuplicateRequest {
    AmmoType* ptAsking;
    int32 isFound;
};

typedef void (*AmmoTypeCallback)(AmmoType* ptType, void* pxData);

// Registration hub rows: the two task types, three events, parameter lists, the "AMMO_ID_.*"
// choice list and AMMO_ID_UNDEFINED; and their removal.
void AmmoType_RegisterTaskTypes(void);
void AmmoType_UnregisterTaskTypes(void);

// Creates the container under the parent and runs the script under it; returns the container. A
// script that fails to load is fatal, naming the file (a missing one leaves the container empty).
QTask* AmmoType_Load(QTask* ptParent, const char* zFile);

// The type of an id, or null (AMMO_ID_UNDEFINED, out of 0 to 254, or no such type; a null answer
// is cached too).
AmmoType* AmmoType_Get(int32 nId);
// The type of a script integer expression (an AMMO_ID_ constant).
AmmoType* AmmoType_GetByName(const char* zText);
void AmmoType_EnumerateTypes(AmmoTypeCallback pfCallback, void* pxData);
// Whether another ammunition type has the id text of this one.
int AmmoType_IsDuplicate(AmmoType* ptType);

uint16 AmmoType_GetType(void);
uint16 AmmoType_GetContainerType(void);
// The choice list of the "AMMO_ID_.*" constants, for the parameter lists of fire types.
struct ParamEnum* AmmoType_GetIdChoices(void);
