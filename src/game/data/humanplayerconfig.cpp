// Human player settings: the HumanPlayerConfig holder and its HumanPlayerConfigItem. An item's
// update runs its two definition scripts (which call the player module's natives) and hands every
// value to the player module; the last item updated gives the values in force.
#include "game/data/humanplayerconfig.h"

#include <cstddef>
#include <cstdio>

#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "app/tasktypedesc.h"
#include "base/mem.h"
#include "game/data/gamedata.h"
#include "script/script.h"

// Two task types are registered here, the holder first and the item second, and their ids stay in
// this struct for the getters, the loader and the unregister call. The item's field table is put
// together at registration from a fixed head, a loop over the body zones and a fixed tail. After
// that, events drive the work: create sets a default, update reads the fields and passes the item
// on through a game data slot, delete frees the two strings. Registration has to come before
// HumanPlayerConfig_Load, which hands the holder's id on.
static struct {
    uint16 eConfig, eItem;
    ParamList* ptConfigList;
    ParamList* ptItemList;
    // The labels of the 34 multipliers, formed once.
    char azLabel[2 * HUMANPLAYER_ZONES][64];
} humanplayerconfig;

// The index of a name is also the index into avSingleDamage and avMultiDamage, from 0 for the
// right foot to 16 for the head. Moving a name here without moving the values would put a label on
// another zone's multiplier.
static const char* const humanplayerconfig_azZones[HUMANPLAYER_ZONES] = {
    "Right foot", "Right lower leg", "Right upper leg", "Right hand", "Right lower arm", "Right upper arm",
    "Left foot",  "Left lower leg",  "Left upper leg",  "Left hand",  "Left lower arm",  "Left upper arm",
    "Upperbody",  "Chest",           "Back",            "Groin",      "Head",
};

// A row finds its value by member name, so the table need not follow the struct: vThrowVelocity is
// fifth here but lies behind both damage arrays in memory.
#define HPC_FIELD(zLabel, field) PARAM_FIELD(zLabel, Real32, HumanPlayerConfigItem, field, PARAM_FLAGS_ALL)
static const ParamField humanplayerconfig_atHead[] = {
    HPC_FIELD("Movement speed scale", vMovementSpeedScale),
    HPC_FIELD("Forward jump speed (km/h)", vForwardJumpSpeed),
    HPC_FIELD("Upward jump speed (km/h)", vUpwardJumpSpeed),
    HPC_FIELD("In air control speed (km/h)", vInAirSpeed),
    HPC_FIELD("Throwing base velocity (km/h)", vThrowVelocity),
    HPC_FIELD("Peek length right/left (m)", vPeekSide),
    HPC_FIELD("Peek length up from crouch (m)", vPeekUp),
    HPC_FIELD("Time to reach peek length (s)", vPeekTime),
    HPC_FIELD("Max damage scale", vMaxDamageScale),
    HPC_FIELD("Electric fence damage scale", vFenceDamageScale),
};
// After the damage multipliers.
static const ParamField humanplayerconfig_atTail[] = {
    PARAM_FIELD("Define weapon cycle script", VarString, HumanPlayerConfigItem, zWeaponCycleScript, PARAM_FLAGS_ALL),
    PARAM_FIELD("Define ammo limit script", VarString, HumanPlayerConfigItem, zAmmoLimitScript, PARAM_FLAGS_ALL),
};

// The cast holds because tQTask is the first member, which gives the task and the item the same
// address.
static HumanPlayerConfigItem* AsItem(QTask* ptQTask) { return reinterpret_cast<HumanPlayerConfigItem*>(ptQTask); }


static void HumanPlayerConfigItem_Create(QTask* ptQTask, void* pxContext) {
    (void)pxContext;
    // The one value with a default of its own here; the others are left as the new task has them.
    AsItem(ptQTask)->vThrowVelocity = 15.0f;
}

// The item owns both script strings. The pointers are nulled after the free so that nothing can
// reach the released text through the item.
static void HumanPlayerConfigItem_Delete(QTask* ptQTask) {
    HumanPlayerConfigItem* ptItem = AsItem(ptQTask);
    Mem_Free(ptItem->zWeaponCycleScript);
    Mem_Free(ptItem->zAmmoLimitScript);
    ptItem->zWeaponCycleScript = ptItem->zAmmoLimitScript = nullptr;
}

// Every value is applied again, not only the one that changed.
static void HumanPlayerConfigItem_UpdateInternalData(QTask* ptQTask, void* pxContext) {
    (void)pxContext;
    HumanPlayerConfigItem* ptItem = AsItem(ptQTask);
    // Null and empty both mean no script. The returned number is dropped, as the scripts count for
    // the calls they make, and both run before the values are handed over.
    if (ptItem->zWeaponCycleScript && ptItem->zWeaponCycleScript[0]) Script_EvaluateInt(ptItem->zWeaponCycleScript);
    if (ptItem->zAmmoLimitScript && ptItem->zAmmoLimitScript[0]) Script_EvaluateInt(ptItem->zAmmoLimitScript);
    const GameDataSlots* ptSlots = GameData_GetSlots();
    // The slot is optional: without a player module the scripts have still run and the values just
    // stay in the task. The receiver gets the live task, not a copy made here.
    if (ptSlots->pfHumanPlayerSetConfig) ptSlots->pfHumanPlayerSetConfig(ptItem);
}

void HumanPlayerConfig_RegisterTaskTypes(void) {
    const uint16 eBase = QTask_GetBaseType(), eUpdate = TaskParams_GetUpdateInternalDataEvent();
    // A push button that the files carry all the same.
    static const ParamField atConfigFields[] = {
        PARAM_FIELD_AT("Save all settings", PushButton, sizeof(QTask), PARAM_FLAGS_ALL),
    };
    // The update event has a handler that does nothing, so the button has no effect of its own
    // here.
    const QTaskHandlerRow atConfig[] = {
        {QTASK_EVENT_CREATE, GameData_Ignore},
        {QTASK_EVENT_DELETE, GameData_IgnoreNoContext},
        {eUpdate, GameData_Ignore},
    };
    // The holder has no struct: the four bytes added behind the QTask are the button's value,
    // which the field above addresses at offset sizeof(QTask).
    const TaskTypeDesc tConfig = {"HumanPlayerConfig", (int32)(sizeof(QTask) + sizeof(int32)), eBase,
                                  TASKTYPEDESC_TABLE(atConfigFields), TASKTYPEDESC_TABLE(atConfig),
                                  TASKFILES_SAVE_ALL, &humanplayerconfig.ptConfigList};
    humanplayerconfig.eConfig = TaskTypeDesc_Register(&tConfig);
    // The head, a damage multiplier per zone for single player and then for multiplayer, the tail.
    ParamField atItemFields[Q_ARRAYSIZE(humanplayerconfig_atHead) + 2 * HUMANPLAYER_ZONES +
                            Q_ARRAYSIZE(humanplayerconfig_atTail)];
    // Counts the rows as they are filled in: 10 of the head, 2 * 17 multipliers and 2 of the tail
    // make 46, exactly the size of the array.
    int32 nFields = 0;
    for (const ParamField& t : humanplayerconfig_atHead) atItemFields[nFields++] = t;
    for (int32 nMode = 0; nMode < 2; nMode++) {
        for (int32 i = 0; i < HUMANPLAYER_ZONES; i++) {
            // The text lives in the static struct, so a row's label pointer stays valid after this
            // function returns. Mode 1 and zone 16 give label 33, "Head damage multiplier
            // MULTIPLAYER".
            char* zLabel = humanplayerconfig.azLabel[nMode * HUMANPLAYER_ZONES + i];
            // The longest label, such as "Right lower leg damage multiplier SINGLEPLAYER", has 46
            // characters and fits the 64 bytes with its end.
            snprintf(zLabel, sizeof(humanplayerconfig.azLabel[0]), "%s damage multiplier %s",
                     humanplayerconfig_azZones[i], nMode ? "MULTIPLAYER" : "SINGLEPLAYER");
            // Start of the mode's array; the zone adds one float per step, so the chest (zone 13)
            // lies 52 bytes behind it.
            int32 nOffset = nMode ? (int32)offsetof(HumanPlayerConfigItem, avMultiDamage)
                                  : (int32)offsetof(HumanPlayerConfigItem, avSingleDamage);
            atItemFields[nFields++] =
                PARAM_FIELD_AT(zLabel, Real32, nOffset + i * (int32)sizeof(float), PARAM_FLAGS_ALL);
        }
    }
    for (const ParamField& t : humanplayerconfig_atTail) atItemFields[nFields++] = t;
    const QTaskHandlerRow atItem[] = {
        {QTASK_EVENT_CREATE, HumanPlayerConfigItem_Create},
        {QTASK_EVENT_RUN, GameData_IgnoreNoContext},
        {QTASK_EVENT_DELETE, HumanPlayerConfigItem_Delete},
        {eUpdate, HumanPlayerConfigItem_UpdateInternalData},
    };
    const TaskTypeDesc tItem = {"HumanPlayerConfigItem", (int32)sizeof(HumanPlayerConfigItem), eBase,
                                atItemFields, nFields, TASKTYPEDESC_TABLE(atItem), TASKFILES_SAVE_NO_CHILDREN,
                                &humanplayerconfig.ptItemList};
    humanplayerconfig.eItem = TaskTypeDesc_Register(&tItem);
}

// A later type may take an id given back here: each id becomes undefined.
void HumanPlayerConfig_UnregisterTaskTypes(void) {
    // The reverse of the order of registration.
    TaskTypeDesc_Unregister(&humanplayerconfig.eItem);
    TaskTypeDesc_Unregister(&humanplayerconfig.eConfig);
}

QTask* HumanPlayerConfig_Load(QTask* ptParent, const char* zFile) {
    return GameData_NewContainer(ptParent, humanplayerconfig.eConfig, zFile);
}

uint16 HumanPlayerConfig_GetType(void) { return humanplayerconfig.eConfig; }
uint16 HumanPlayerConfigItem_GetType(void) { return humanplayerconfig.eItem; }
