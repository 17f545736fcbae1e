// Game data tables: the records that data scripts define once at start-up and that humans,
// weapons, AI and physics read every tick - ammunition and weapon types, materials, animation
// triggers, physics object types, level-of-detail settings, the player's and the soldiers'
// settings and the magic object limits. Each table is its own module (ammotype.h, weapontype.h,
// material.h, animtrigger.h, physicsobjtype.h, lodsettings.h, humanplayerconfig.h, aisettings.h,
// magicobjconfig.h); this one holds what they share.
//
// Life cycle. The registration hubs register each module's task types, events and natives; the
// Flow's creation then runs the scripts in one fixed order (GameData_FlowCreate), and the Flow's
// deletion frees the physics object types (GameData_FlowDelete). A mission's own settings are
// applied by the mission load (GameData_ApplyMission) and taken back when it ends
// (GameData_EndMission).
//
// The subsystems that consume the tables (models, animations, humans, soldiers, the magic object
// table) are reached through the slot record GameDataSlots; an empty slot skips its step.
#pragma once

#include <cstddef>

#include "base/qtypes.h"
#include "app/datascript.h"
#include "base/slots.h"
#include "task/qtask.h"

struct FileDirEntry;
struct LODVirModel;
struct HumanPlayerConfigItem;

// What the game data tables need of the renderer's model registry, the world's animations and
// magic objects, and the player, soldier and weapon modules above: a slot record. An empty slot:
// the table does without, as its text says.
// SLOT(name, what an empty slot means, function type)
#define GAMEDATA_SLOTS(SLOT)                                                                                           \
    /* The registry's record of a model, loading the model when needed; null when there is none. Its */                \
    /* explicit distances (world units) are the level-of-detail settings': the distances to levels 2 */                \
    /* to 5 first, the cut-off last. */                                                                                \
    SLOT(pfFindModelLOD, "the level-of-detail settings reach no model", LODVirModel*(const char* zModel))              \
    /* The magic object type table: its current count and the name of an entry ("" when unused). */                    \
    SLOT(pfGetMagicObjTypeCount, "the magic object configurations find no types", int32(void))                         \
    SLOT(pfGetMagicObjTypeName, "the magic object configurations find no types", const char*(int32 nIndex))            \
    /* The player module converts and applies the player's values. */                                                  \
    SLOT(pfHumanPlayerSetConfig, "the player's settings are read but not applied",                                     \
         void(const HumanPlayerConfigItem* ptItem))                                                                    \
    /* The soldiers' tables of one soldier type get its 17 damage multipliers. */                                      \
    SLOT(pfHumanSoldierSetDamageTable, "the soldiers' damage multipliers are read but not applied",                    \
         void(int32 eSoldierType, const float* avMultipliers))                                                         \
    /* An animation of the skeleton by name: its length in 1/4800 s, 0 when absent; the record. */                     \
    SLOT(pfFindAnimation, "the animation triggers find no animations",                                                 \
         int32(void* pxSkeleton, const char* zName, void** ppxAnim))                                                   \
    /* The skeleton of a loaded model, null when the model is not there. */                                            \
    SLOT(pfFindModelSkeleton, "the weapons' animation tables find no skeletons",                                       \
         void*(const char* zModel))                                                                                    \
    /* A weapon type's table of human animations (a WeaponTypeAnim task): bound to a skeleton, asked */                \
    /* whether it is bound to one, its entry n (null when none; *pnLength its length in 1/4800 s) and */               \
    /* the index of an animation name (0 when absent). */                                                              \
    SLOT(pfWeaponAnimBind, "the weapons' animation tables stay unbound",                                               \
         void(QTask* ptTable, void* pxSkeleton))                                                                       \
    SLOT(pfWeaponAnimIsBoundTo, "the weapons' animation tables stay unbound",                                          \
         int(QTask* ptTable, void* pxSkeleton))                                                                        \
    SLOT(pfWeaponAnimEntry, "the weapons' animation tables have no entries",                                           \
         void*(QTask* ptTable, int32 nEntry, int32* pnLength))                                                         \
    SLOT(pfWeaponAnimFindIndex, "the weapons' animation tables have no entries",                                       \
         int32(QTask* ptTable, const char* zName))

struct GameDataSlots {
    GAMEDATA_SLOTS(SLOT_FIELD)
};
// GameData_GetSlots, GameData_InstallSlots, GameData_RemoveSlots, GameData_GetSlotTable.
SLOTS_DECLARE(GameData, GameDataSlots);
// The model registry's and the world's part of the slots (levels of detail, magic object types,
// animations), installed at the game data's start-up row and withdrawn at its stop.
void GameData_ProvideEngineSlots(void);
void GameData_WithdrawEngineSlots(void);

// The handlers of events that a type answers by doing nothing (the container's "Save" button,
// a Run or Create of a type without state).
void GameData_Ignore(QTask* ptQTask, void* pxContext);
void GameData_IgnoreNoContext(QTask* ptQTask);
// A container of the type under the parent with the script's tasks below it (a missing script
// leaves it empty).
QTask* GameData_NewContainer(QTask* ptParent, uint16 eContainerType, const char* zFile);
// The same for a table the game cannot run without: a script whose load fails is fatal,
// "<zCaller>: Couldn't load script "<zFile>"" and the reason on a line of its own.
QTask* GameData_NewRequiredContainer(QTask* ptParent, uint16 eContainerType, const char* zFile, const char* zCaller);

// The id constant of a type record (weapon or ammunition): the previous one is unregistered, and
// an id other than zUndefined is registered with the record's index and remembered.
struct GameDataId {
    char zId[32];          // the constant's name as set
    char zRegistered[32];  // the name registered
    int32 nIndex;          // creation order; the constant's value
    int32 isRegistered;
};
void GameData_UpdateId(GameDataId* ptId, const char* zUndefined);
void GameData_RemoveId(GameDataId* ptId);

// The request of a look-up by id among a container's children ("GetAmmoTypeFromID",
// "WeaponType-Get"): a type answers when the result is still empty and its index is the id (or,
// with a model name and id -1, when its model is that name).
struct GameDataIdRequest {
    int32 nId;
    QTask* ptResult;
    const char* zModel;
};
// A cache of look-ups by id: entries 0 to nSize - 1, each with a flag that it holds an answer
// (a null answer included). Ids outside the cache are never stored.
struct GameDataCache {
    int32 nSize;
    QTask** aptEntry;
    uint8* aisCached;
};
#define GAMEDATA_CACHE(name, size)          \
    static QTask* name##_apt[size];          \
    static uint8 name##_ais[size];           \
    static GameDataCache name = {size, name##_apt, name##_ais}
void GameData_ClearCache(GameDataCache* ptCache);
// Forgets the answer of one id; ids outside the cache are ignored.
void GameData_ForgetId(GameDataCache* ptCache, int32 nId);
// The cached answer for an id, else asks every child of the container with eEvent and caches
// what it gets; null for ids outside the cache or without a container.
QTask* GameData_FindById(GameDataCache* ptCache, int32 nId, QTask* ptContainer, uint16 eEvent);
// The answering side: fills the request when it is still open and the index is its id.
void GameData_AnswerId(GameDataIdRequest* ptRequest, QTask* ptQTask, int32 nIndex);

// The Flow's share of the game data: ammunition, weapons, materials, the magic object containers,
// animation triggers, physics object types, AI settings, player settings and the game-wide
// level-of-detail settings, in that order, under the Flow.
void GameData_FlowCreate(QTask* ptFlow);
void GameData_FlowDelete(QTask* ptFlow);
// The level's settings (called by the level load with the active profile's difficulty index,
// before the level's objects load: the mission's LOD settings that the object file brings apply
// themselves as each is made, over the game-wide ones), and the game-wide ones back when the
// level's objects are gone.
void GameData_ApplyMission(int32 eDifficulty);
void GameData_EndMission(void);
