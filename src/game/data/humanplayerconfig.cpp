// Human player settings: the HumanPlayerConfig holder and its HumanPlayerConfigItem. An item's
// update runs its two definition scripts (which call the player module's natives) and hands every
// value to the player module; the last item updated gives the values in force.
#include "game/data/humanplayerconfig.h"

#include <cstddef>
#include <cstdio>

#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "base/mem.h"
#include "game/data/gamedata.h"
#include "script/script.h"

static struct {
    uint16 eConfig, eItem;
    ParamList* ptConfigList;
    ParamList* ptItemList;
    // The labels of the 34 multipliers, formed once.
    char azLabel[2 * HUMANPLAYER_ZONES][64];
} humanplayerconfig;

static const char* const humanplayerconfig_azZones[HUMANPLAYER_ZONES] = {
    "Right foot", "Right lower leg", "Right upper leg", "Right hand", "Right lower arm", "Right upper arm",
    "Left foot",  "Left lower leg",  "Left upper leg",  "Left hand",  "Left lower arm",  "Left upper arm",
    "Upperbody",  "Chest",           "Back",            "Groin",      "Head",
};

#define HPC_FIELD(zLabel, field) GAMEDATA_FIELD(zLabel, Real32, HumanPlayerConfigItem, field)
static const GameDataField humanplayerconfig_atHead[] = {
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

static HumanPlayerConfigItem* AsItem(QTask* ptQTask) { return reinterpret_cast<HumanPlayerConfigItem*>(ptQTask); }


static void HumanPlayerConfigItem_Create(QTask* ptQTask, void* pxContext) {
    (void)pxContext;
    AsItem(ptQTask)->vThrowVelocity = 15.0f;
}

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
    if (ptItem->zWeaponCycleScript && ptItem->zWeaponCycleScript[0]) Script_EvaluateInt(ptItem->zWeaponCycleScript);
    if (ptItem->zAmmoLimitScript && ptItem->zAmmoLimitScript[0]) Script_EvaluateInt(ptItem->zAmmoLimitScript);
    const GameDataSlots* ptSlots = GameData_GetSlots();
    if (ptSlots->pfHumanPlayerSetConfig) ptSlots->pfHumanPlayerSetConfig(ptItem);
}

static void HumanPlayerConfig_GetParameterList(QTask* ptQTask, void* pxContext) {
    (void)ptQTask;
    GameData_AnswerList(humanplayerconfig.ptConfigList, pxContext);
}

static void HumanPlayerConfigItem_GetParameterList(QTask* ptQTask, void* pxContext) {
    (void)ptQTask;
    GameData_AnswerList(humanplayerconfig.ptItemList, pxContext);
}

void HumanPlayerConfig_RegisterTaskTypes(void) {
    uint16 eBase = QTask_GetBaseType();
    humanplayerconfig.eConfig = QTaskType_New("HumanPlayerConfig", (int32)(sizeof(QTask) + sizeof(int32)), eBase, 0, 0);
    humanplayerconfig.eItem =
        QTaskType_New("HumanPlayerConfigItem", (int32)sizeof(HumanPlayerConfigItem), eBase, 0, 0);
    uint16 eUpdate = TaskParams_GetUpdateInternalDataEvent(), eList = TaskParams_GetParameterListEvent();
    const GameDataHandler atConfig[] = {
        {QTASK_EVENT_CREATE, GameData_Ignore, nullptr},
        {QTASK_EVENT_DELETE, nullptr, GameData_IgnoreNoContext},
        {eList, HumanPlayerConfig_GetParameterList, nullptr},
        {eUpdate, GameData_Ignore, nullptr},
    };
    GAMEDATA_LINK(humanplayerconfig.eConfig, atConfig);
    TaskFiles_LinkAllowSaveAll(humanplayerconfig.eConfig);
    const GameDataHandler atItem[] = {
        {QTASK_EVENT_CREATE, HumanPlayerConfigItem_Create, nullptr},
        {QTASK_EVENT_RUN, nullptr, GameData_IgnoreNoContext},
        {QTASK_EVENT_DELETE, nullptr, HumanPlayerConfigItem_Delete},
        {eList, HumanPlayerConfigItem_GetParameterList, nullptr},
        {eUpdate, HumanPlayerConfigItem_UpdateInternalData, nullptr},
    };
    GAMEDATA_LINK(humanplayerconfig.eItem, atItem);
    TaskFiles_LinkAllowSaveNoChildren(humanplayerconfig.eItem);
    humanplayerconfig.ptConfigList = ParamList_New(1);
    ParamList_Add(humanplayerconfig.ptConfigList, ParamType_PushButton(), "Save all settings", (int32)sizeof(QTask), 7,
                  nullptr);
    ParamList* ptList = GAMEDATA_LIST(humanplayerconfig_atHead, 2 * HUMANPLAYER_ZONES + 2);
    for (int32 nMode = 0; nMode < 2; nMode++) {
        for (int32 i = 0; i < HUMANPLAYER_ZONES; i++) {
            char* zLabel = humanplayerconfig.azLabel[nMode * HUMANPLAYER_ZONES + i];
            snprintf(zLabel, sizeof(humanplayerconfig.azLabel[0]), "%s damage multiplier %s",
                     humanplayerconfig_azZones[i], nMode ? "MULTIPLAYER" : "SINGLEPLAYER");
            int32 nOffset = nMode ? (int32)offsetof(HumanPlayerConfigItem, avMultiDamage)
                                  : (int32)offsetof(HumanPlayerConfigItem, avSingleDamage);
            ParamList_Add(ptList, ParamType_Real32(), zLabel, nOffset + i * (int32)sizeof(float), 7, nullptr);
        }
    }
    ParamList_Add(ptList, ParamType_VarString(), "Define weapon cycle script",
                  (int32)offsetof(HumanPlayerConfigItem, zWeaponCycleScript), 7, nullptr);
    ParamList_Add(ptList, ParamType_VarString(), "Define ammo limit script",
                  (int32)offsetof(HumanPlayerConfigItem, zAmmoLimitScript), 7, nullptr);
    humanplayerconfig.ptItemList = ptList;
}

void HumanPlayerConfig_UnregisterTaskTypes(void) {
    ParamList_Free(humanplayerconfig.ptItemList);
    ParamList_Free(humanplayerconfig.ptConfigList);
    humanplayerconfig.ptItemList = humanplayerconfig.ptConfigList = nullptr;
    QTaskType_Delete(humanplayerconfig.eItem);
    humanplayerconfig.eItem = QTASK_TYPE_UNDEFINED;  // a later type may take the id
    QTaskType_Delete(humanplayerconfig.eConfig);
    humanplayerconfig.eConfig = QTASK_TYPE_UNDEFINED;  // a later type may take the id
}

QTask* HumanPlayerConfig_Load(QTask* ptParent, const char* zFile) {
    return GameData_NewContainer(ptParent, humanplayerconfig.eConfig, zFile);
}

uint16 HumanPlayerConfig_GetType(void) { return humanplayerconfig.eConfig; }
uint16 HumanPlayerConfigItem_GetType(void) { return humanplayerconfig.eItem; }
