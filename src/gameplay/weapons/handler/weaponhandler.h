// The weapon handler: every armed human owns one `WeaponHandler` task, its inventory (one
// WeaponItem per weapon type of the game, one AmmoItem per ammunition type), the active weapon,
// the trigger state of the weapon's two fire types, the ammunition books, the zoom mode and a
// small queue of weapon sounds. The body that holds it never fires itself: it calls the requests
// below (fire, release, reload, zoom, activate). In single player a request runs at once; in
// multiplayer it becomes one of the five weapon messages (weaponmsg.h) that the server passes on
// and every machine applies to the handler of the same human. The handler then sends the weapon
// events to the fire types of the active weapon type (fire/firetype.h) and books the rounds they
// report.
//
// The owner. The handler knows its owner only through the owner's level task id and its answer of
// "Weapon_GetParentParameters" (where it aims from); whether a task is a human comes from the
// game's slot, and a human's handler is its child of this type.
//
// Life cycle: created under its owner (Weapon_NewHandler) with every item empty, one trigger pull
// runs from the first fire request to the release, a burst runs by itself in the delayed run
// after the tick, and the handler goes with its owner.
#pragma once

#include "base/list.h"
#include "base/qtypes.h"
#include "gameplay/weapons/handler/weaponmsg.h"
#include "task/qtask.h"

struct WeaponType;
struct AmmoType;
struct QReference;

#define WEAPON_SOUND_QUEUE 10
#define WEAPON_SOUND_NAME 36

// eStatus: the result of the last request.
enum {
    WEAPONSTATUS_IDLE = 0,
    WEAPONSTATUS_FIRED = 1,
    WEAPONSTATUS_RELEASE_FIRST = 2,  // the fire mode's rounds in succession are used up
    WEAPONSTATUS_NOT_READY = 3,      // the fire delay runs
    WEAPONSTATUS_NO_AMMO = 4,
    WEAPONSTATUS_WAITING = 5,        // a multiplayer request went to the server
    WEAPONSTATUS_GRENADE_TIMER = 6,  // fired by the grenade timer
};

// One weapon type in a handler's inventory.
struct WeaponItem {
    Node tNode;
    int32 anLoaded[2];  // loaded rounds per fire type
    WeaponType* ptWeaponType;
    int32 nWeaponTypeID;
    int32 nFireMode;  // index into the weapon type's fire modes
    uint8 isActive;   // carried
    uint8 isLaserDotOn;
};

// One ammunition type: the pool of spare rounds.
struct AmmoItem {
    Node tNode;
    int32 nAmmoCount;
    int32 nAmmoLimit;  // -1: no limit
    AmmoType* ptAmmoType;
    int32 nAmmoTypeID;
};

struct WeaponTrigger {
    int32 isFirePending;  // a fire request is out and not yet handled
    int32 isPulled;
    int32 isReleaseDue;   // a release acts only on fire types with it set
    int32 nPullTick;      // -1 at creation
    int32 nLastFireTick;  // -1 at creation
    int32 nShownRounds;
    int32 nRoundsInPull;
};

struct WeaponQueuedSound {
    QReference* ptSoundRef;
    char zName[WEAPON_SOUND_NAME];
    float vStart;  // > 0: stop time in seconds; <= 0: play to the end
};

struct WeaponHandler {
    QTask tQTask;
    WeaponItem* ptShownItem;
    WeaponItem* ptActiveItem;
    int32 iActiveWeapon;
    int32 nLastFireType;
    int32 eStatus;
    int32 isUnlimitedAmmo;
    int32 isAutoFire;
    int32 nRoundsFired;
    int32 nFireDelay;
    float vKickC, vKickFactor, vKickAlpha, vKickGamma;
    int32 eOwnerTeam;
    QReference* ptWeaponObjectRef;
    float vAimFactor;
    WeaponTrigger atTrigger[2];
    int32 eZoomMode;
    QTask* ptOverlay;
    QReference* aptSoundRef[2];
    List tWeaponTypeList;
    List tAmmoTypeList;
    QReference* ptGunShotRef;
    QReference* ptLaserDotRef;
    int32 isThermoVisionOn;
    WeaponQueuedSound atSoundQueue[WEAPON_SOUND_QUEUE];
    int32 nSoundQueueCount;
    int32 isGrenadeTimerOn;
    int32 nGrenadeTicksLeft;
    int32 nAutoFireTicks;
    int32 nOwnerLevelID;
    int32 isKickPending;
    int32 isTriggerReleased;
    int32 aisFinishBurst[2];
};

// The fire information of one fire type of an item.
struct WeaponFireTypeInfo {
    AmmoType* ptAmmoType;
    int32 nLoaded;
    int32 nSpare;
    int32 nBulletsPerRound;
    int32 nRoundsPerClip;
};

// ---- registration and game mode (start-up row and the game's slot) ---------------------------
// The task type, the eleven weapon events, the two save record types and the five message codes.
void Weapon_RegisterTaskType(void);
void Weapon_UnregisterTaskType(void);
// Binds the single-player (0) or network (1) handlers of the weapon events; other modes bind
// nothing. Installed as the game's pfInitWeaponHandlers.
void Weapon_InitHandlers(int32 eGameMode);
// The game mode the requests route by: the game's (WEAPON_GAMEMODE_OF_GAME), unless a test or a
// tool set one.
#define WEAPON_GAMEMODE_OF_GAME (-1)
int32 Weapon_GetGameMode(void);
void Weapon_SetGameMode(int32 eGameMode);

// ---- creation ----------------------------------------------------------------------------------
// A handler under ptParent for the owner of that level task id (-1 for none).
WeaponHandler* Weapon_NewHandler(QTask* ptParent, int32 nOwnerLevelID);
// The owner: the handler's parent.
QTask* Weapon_GetOwner(WeaponHandler* ptHandler);
// The handler of a human (its child of this type), or null.
WeaponHandler* Weapon_FindHandlerOf(QTask* ptHuman);

// The human's handler as the carry-over between missions writes it (null without one); with
// isSettle its active weapon is activated again on this machine first, so that it is written
// settled (no fire delay, no timer, no pull under way).
QTask* Weapon_GetCarryOverHandler(QTask* ptHuman, int isSettle);

// ---- requests ------------------------------------------------------------------------------------
void Weapon_RequestFire(int32 nFireType, WeaponHandler* ptHandler);
void Weapon_RequestRelease(WeaponHandler* ptHandler);
void Weapon_RequestReload(WeaponHandler* ptHandler);
void Weapon_RequestZoom(int32 nZoom, WeaponHandler* ptHandler);
void Weapon_RequestActivate(const char* zWeaponId, WeaponHandler* ptHandler, int isLocalOnly);
// Routes one built body (nSize bytes from its code) as the game mode says.
void Weapon_SendEvent(uint32 nCode, uint8* pBody, WeaponHandler* ptHandler, int32 nSize);

// The single-player handlers, on a checked body.
void Weapon_FireHandler(WeaponHandler* ptHandler, const WeaponMsgFire* ptMsg);
void Weapon_ReleaseHandler(WeaponHandler* ptHandler, const WeaponMsgRelease* ptMsg);
void Weapon_ReloadHandler(WeaponHandler* ptHandler);
void Weapon_ZoomHandler(WeaponHandler* ptHandler, int32 nZoom);
void Weapon_SingleActivateHandler(WeaponHandler* ptHandler, const WeaponMsgActivate* ptMsg);

// A received weapon message (the transport's view: sender and the message from its sender field,
// the body 8 bytes on) checked and applied to the handler it names; 0 when it was dropped (and
// logged), 1 when a handler got it. The network forms of the five handlers call it.
int Weapon_ReceiveMessage(int32 nSenderId, const uint8* pMessage, int32 nLength);

// ---- per tick ------------------------------------------------------------------------------------
// The work of "RunDelayed": fire delay, grenade timer, burst, sound queue.
void Weapon_RunDelayed(WeaponHandler* ptHandler);

// ---- lookups ---------------------------------------------------------------------------------------
WeaponItem* Weapon_FindWeaponItem(const char* zWeaponId, WeaponHandler* ptHandler);
AmmoItem* Weapon_FindAmmoItem(const char* zAmmoId, WeaponHandler* ptHandler);
AmmoItem* Weapon_FindAmmoItemOfType(AmmoType* ptAmmoType, WeaponHandler* ptHandler);
int Weapon_IsCarried(const char* zWeaponId, WeaponHandler* ptHandler);
int32 Weapon_GetFireTypeInfo(int32 nFireType, WeaponHandler* ptHandler, WeaponItem* ptItem, WeaponFireTypeInfo* ptOut);
int32 Weapon_GetActiveFireTypeInfo(WeaponHandler* ptHandler, int32 nFireType, WeaponFireTypeInfo* ptOut);
int32 Weapon_GetSpareAmmo(WeaponHandler* ptHandler, int32 nFireType);
int32 Weapon_GetItemIndex(WeaponHandler* ptHandler, WeaponItem* ptItem);
WeaponItem* Weapon_GetItemByIndex(WeaponHandler* ptHandler, int32 nIndex);

// ---- sounds ------------------------------------------------------------------------------------------
void Weapon_PlaySound(const char* zName, int32 nSlot, WeaponHandler* ptHandler);
void Weapon_StopSound(int32 nSlot, WeaponHandler* ptHandler);
// Appends when the name is shorter than 32 characters and fewer than 10 wait; 1 when queued.
int Weapon_QueueSound(const char* zName, WeaponHandler* ptHandler, float vStart);
void Weapon_ClearSoundQueue(WeaponHandler* ptHandler);
void Weapon_ReleaseObjects(WeaponHandler* ptHandler);

// ---- accessors ---------------------------------------------------------------------------------------
int32 Weapon_GetUnlimitedAmmo(WeaponHandler* ptHandler);
void Weapon_SetUnlimitedAmmo(WeaponHandler* ptHandler, int32 isUnlimited);
int32 Weapon_GetStatus(WeaponHandler* ptHandler);
void Weapon_SetStatus(WeaponHandler* ptHandler, int32 eStatus);
int32 Weapon_GetOwnerTeam(WeaponHandler* ptHandler);
void Weapon_SetOwnerTeam(WeaponHandler* ptHandler, int32 eTeam);
float Weapon_GetAimFactor(WeaponHandler* ptHandler);
void Weapon_SetAimFactor(WeaponHandler* ptHandler, float vFactor);
int32 Weapon_GetZoomMode(WeaponHandler* ptHandler);
void Weapon_SetZoomMode(int32 eMode, WeaponHandler* ptHandler);
QTask* Weapon_GetOverlay(WeaponHandler* ptHandler);
void Weapon_SetOverlay(WeaponHandler* ptHandler, QTask* ptOverlay);
QTask* Weapon_GetWeaponObjectTask(WeaponHandler* ptHandler);
void Weapon_SetWeaponObject(WeaponHandler* ptHandler, QTask* ptObject);
WeaponItem* Weapon_GetActiveItem(WeaponHandler* ptHandler);
WeaponType* Weapon_GetActiveWeaponType(WeaponHandler* ptHandler);
int32 Weapon_GetActiveFireMode(WeaponHandler* ptHandler);
WeaponType* Weapon_GetShownWeaponType(WeaponHandler* ptHandler);
void Weapon_SetShownWeapon(WeaponHandler* ptHandler, const char* zWeaponId);
int32 Weapon_GetThermoVision(WeaponHandler* ptHandler);
int32 Weapon_GetKickPending(WeaponHandler* ptHandler);
void Weapon_ClearKickPending(WeaponHandler* ptHandler);
void Weapon_SetKick(WeaponHandler* ptHandler, float vAlpha, float vGamma, float vC, float vFactor);
void Weapon_GetKick(WeaponHandler* ptHandler, float* pvAlpha, float* pvGamma, float* pvC, float* pvFactor);
void Weapon_SetReleaseDue(WeaponHandler* ptHandler, int32 nFireType);
QTask* Weapon_GetGunShot(WeaponHandler* ptHandler);

// ---- ids ------------------------------------------------------------------------------------------------
uint16 Weapon_GetTaskTypeID(void);
uint16 Weapon_GetFireEvent(void);
uint16 Weapon_GetPrecisionEvent(void);
uint16 Weapon_GetReleaseEvent(void);
uint16 Weapon_GetReloadEvent(void);
uint16 Weapon_GetZoomEvent(void);
uint16 Weapon_GetActivateEvent(void);
uint16 Weapon_GetDeActivateEvent(void);
uint16 Weapon_GetParentParametersEvent(void);
// ---- the status display ------------------------------------------------------------------------------
// The handler's laser dot (null when the dot type is not registered).
struct LaserDot* Weapon_GetLaserDot(WeaponHandler* ptHandler);
// The dot placed where the active weapon's laser meets a surface, while that laser is on; hidden
// otherwise. Run by the handler's "StatusDisplay" each drawn frame.
void Weapon_UpdateLaserDot(WeaponHandler* ptHandler);
uint16 Weapon_GetCreateProjectileEvent(void);
uint16 Weapon_GetPositionOverlayEvent(void);
uint16 Weapon_GetWeaponObjectEvent(void);

// ---- random numbers ----------------------------------------------------------------------------------
// A step of the game's generator as a float in [0, 1) of 16-bit resolution; without a running game
// (tools, tests) the weapons' own generator of the same kind, which Weapon_SeedRandom sets.
float Weapon_RandomFloat(void);
void Weapon_SeedRandom(uint32 nSeed);
