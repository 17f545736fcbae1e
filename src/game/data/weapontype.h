// Weapon types: one WeaponType task per weapon or item a human can carry, made by the weapon
// script under one WeaponTypeContainer task after the ammunition types. A weapon type holds its
// names, animation and sound names, precision values, fire modes, shop data and two fire slots,
// each naming a fire task type whose own parameter task hangs below the weapon type in a
// WeaponTypeParameterContainer. Weapons, humans and the shop find a type by its WEAPON_ID_
// constant (its creation index; answers cached per id) and the HUD draws its crosshair.
#pragma once

#include "base/qtypes.h"
#include "game/data/gamedata.h"
#include "render/font.h"
#include "task/qtask.h"

#define WEAPONTYPE_CACHE_SIZE 100  // ids 0 to 99 are valid
#define WEAPON_ID_UNDEFINED (-1)
#define TASKTYPE_NONE 512
#define WEAPONTYPE_ANIMS 13

enum {
    SIGHTDISPLAYTYPE_NONE,
    SIGHTDISPLAYTYPE_PISTOL,
    SIGHTDISPLAYTYPE_SHOTGUN,
    SIGHTDISPLAYTYPE_SMG,
    SIGHTDISPLAYTYPE_ASSAULTRIFLE,
    SIGHTDISPLAYTYPE_MINIMI,
    SIGHTDISPLAYTYPE_RPG,
    SIGHTDISPLAYTYPE_GRENADE,
    SIGHTDISPLAYTYPE_SNIPERRIFLE,
};

struct QReference;
struct GameTexture;

struct WeaponTypeFireSlot {
    int32 eFireType;     // the fire task type; TASKTYPE_NONE by default
    int32 eCurrentType;  // the type whose parameters the slot holds now
    uint8 isForceReload;         // default 1
    uint8 isReloadIndividually;  // default 0
    QReference* ptParameters;    // the fire type's parameter task
    QTask* ptContainer;          // the slot's WeaponTypeParameterContainer
};

struct WeaponTypeSprite {
    Font tFont;
    int32 isLoaded;
};

struct WeaponType {
    QTask tQTask;
    char zTracerTexture[16];
    float vTracerVelocity;  // metres per second, default 75
    int32 isTracerRequested;
    GameTexture* pxTracerEntry;  // the shared game texture of "<TracerTexture>.tex", null without one
    GameDataId tId;         // "Weapon ID", default "WEAPON_ID_UNDEFINED"
    char zName[256];        // base of the text key of the weapon's name
    char zAnimName[256];
    int32 eWeaponType;      // WEAPONTYPE_
    int32 eCategory;        // WEAPONCATEGORY_, default 1
    char zFixedModel[32];   // the weapon lying in the world
    int32 eSightDisplay;    // SIGHTDISPLAYTYPE_, default 1
    int32 anRounds[3];      // rounds in succession per fire mode, default 1
    char azFireModeName[3][32];
    float avFireSoundStop[3];
    int32 nFireModes;       // default 1
    uint8 isSelectableWhenEmpty;
    float avPrecision[7];   // standing, running, walking, crouching, crouch walking, lying, crawling
    float vJumpPrecision, vTurnPrecision, vMoveSpeed;
    float vActivateTime;    // seconds, default 0.5
    // 1st person stand, move, activate, deactivate; 3rd person stand, walk, run, crouch stand,
    // crouch walk, activate, deactivate; activate sound; deactivate sound.
    char azAnim[WEAPONTYPE_ANIMS][32];
    WeaponTypeFireSlot atSlot[2];
    char zSprite[256];
    WeaponTypeSprite tSprite;
    char zPickupSprite[256];
    WeaponTypeSprite tPickupSprite;
    int32 nShopPrice;  // default 90
    uint8 isGoodGuysBuy, isBadGuysBuy;
    int32 nShopCategory, nShopSlot;  // default -1
    uint8 isLoaded;
    QTask* aptAnimTable[2];  // WeaponTypeAnim children: soldier model, player model (when that type exists)
    uint8 isLaserDot, isLaserDotAlwaysOn;
    float vSmokeSize;  // default 0.04
    uint8 isDroppable;  // in single player, default 1
};

// "WeaponType-CreateParameters": {-1, container, result}.
struct WeaponTypeParametersRequest {
    int32 nId;
    QTask* ptContainer;
    QTask* ptResult;
};

// "WeaponType_GetAmmoInfo": per fire slot, word 0 the parameter task, words 1 to 4 the fire
// type's (1: the ammunition type, 4: the amount).
struct WeaponTypeAmmoSlot {
    QTask* ptParameters;
    void* pxAmmoType;
    intptr_t anWord[2];
    int32 nAmount;
};
struct WeaponTypeAmmoInfo {
    WeaponTypeAmmoSlot atSlot[2];
};

// "WeaponType_GetAnim".
struct WeaponTypeAnimRequest {
    void* pxSkeleton;
    QTask* ptWeaponType;  // out, for the fire type
    int32 eKind;          // 0-3 first person, 10-14 third person, 15, 16, 26, 27 table entries
    int32 nFireSlot;      // -1 for none
    QTask* ptParameters;  // out, for the fire type
    void* pxAnim;         // out
    float vSpeed;         // out
};

// "StatusDisplay": what the weapon in hand asks its type to draw. The human's precision angle
// (degrees) and zoom come with the request from the weapon handler.
struct WeaponTypeStatusRequest {
    int32 isWeaponInHand;  // the weapon in hand is the weapon selected
    float vPrecision;
    float vZoom;          // 1 without a zoom
    int32 isSight;        // the sniper rifle's ticks
    uint8 aanAmmoDisplay[2][28];  // each fire type's ammunition text, filled by the fire type
    QTask* ptHandler;             // the weapon handler that asks, null for none
    int32 nFireMode;
    int32 anShownRounds[2];       // the loaded rounds of each fire type of the weapon shown
};

// "StatusDisplay" as a fire type gets it: the slot, its 28-byte ammunition display block (the
// fire type writes its ammunition text there, a string, for the HUD to draw), its parameter task,
// the weapon handler and the slot's loaded rounds of the weapon shown.
struct WeaponTypeSlotStatusRequest {
    int32 nSlot;
    uint8* pnAmmoDisplay;
    QTask* ptParameters;
    QTask* ptHandler;
    int32 nShownRounds;
};

typedef void (*WeaponTypeCallback)(WeaponType* ptType, void* pxData);

void WeaponType_RegisterTaskTypes(void);
void WeaponType_UnregisterTaskTypes(void);

// Creates the container under the parent and runs the weapon script under it. A script that fails
// to load is fatal, naming the file (a missing one leaves the container empty).
QTask* WeaponType_Load(QTask* ptParent, const char* zFile);

// The type of a weapon id, or null (WEAPON_ID_UNDEFINED, outside 0 to 99, or no such type).
WeaponType* WeaponType_Get(int32 nId);
WeaponType* WeaponType_GetByName(const char* zText);
// The type whose fixed model is this name (case counts); not cached.
WeaponType* WeaponType_GetByModel(const char* zModel);
void WeaponType_EnumerateTypes(WeaponTypeCallback pfCallback, void* pxData);

void WeaponType_GetAmmoInfo(WeaponTypeAmmoInfo* ptInfo, WeaponType* ptType);
void* WeaponType_GetAmmoTypeInfo(WeaponType* ptType, int32 nSlot);
void WeaponType_GetScaledAmmoInfo(WeaponType* ptType, int32* anOut, float vFactor);
void WeaponType_LoadAllSprites(void);
void WeaponType_UnloadAllSprites(void);

QReference* WeaponType_CreateParameters(QTask* ptContainer, int32 eFireType);
void WeaponType_DeleteParameters(QReference** pptParameters);
// Binds a parameter task to a fire slot directly: the slot takes its type and keeps a reference.
void WeaponType_BindParameters(WeaponType* ptType, int32 nSlot, QTask* ptParameters);
void WeaponType_GetAnim(WeaponType* ptType, WeaponTypeAnimRequest* ptRequest);
// Entry n + 10 of the animation table bound to the skeleton (the soldier's first, then the
// player's); null when neither is.
void* WeaponType_FindAnim(void* pxSkeleton, WeaponType* ptType, int32 n, int32* pnLength);
// The index of an animation name in the table bound to the skeleton; 0 when absent.
int32 WeaponType_FindAnimIndex(void* pxSkeleton, WeaponType* ptType, const char* zName);
// Called by the level load once the models are in: every type's first table is bound to the
// skeleton of model "000_01_1" (to none, which empties it, when that model is missing), the second
// to that of "holst_1" (which must be there when the soldiers' model is: fatal "No holst_1 model
// found"; a level that brings neither has no people, and both tables are emptied).
void WeaponType_BindAnimations(void);
// The fire types of both slots draw their ammunition displays for the request.
void WeaponType_StatusDisplaySlots(WeaponType* ptType, WeaponTypeStatusRequest* ptRequest);


uint16 WeaponType_GetType(void);
uint16 WeaponType_GetContainerType(void);
uint16 WeaponType_GetParameterContainerType(void);
uint16 WeaponType_GetStatusDisplayEvent(void);
uint16 WeaponType_GetCreateParametersEvent(void);
uint16 WeaponType_GetDeleteParametersEvent(void);
uint16 WeaponType_GetAnimEvent(void);
uint16 WeaponType_GetAmmoInfoEvent(void);
uint16 WeaponType_GetDrawIconEvent(void);
