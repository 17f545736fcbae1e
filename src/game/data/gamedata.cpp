// What the game data modules share: their services, handler tables, id constants and script
// runs, and the one order in which the Flow loads the tables at start-up. The order matters: the
// ammunition ids must exist before the weapon file names them, and the materials before any
// script that creates objects of them.
#include "game/data/gamedata.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "app/taskfiles.h"
#include "base/error.h"
#include "base/file.h"
#include "base/mem.h"
#include "game/data/aisettings.h"
#include "game/data/ammotype.h"
#include "game/data/animtrigger.h"
#include "game/data/humanplayerconfig.h"
#include "game/data/lodsettings.h"
#include "game/data/magicobjconfig.h"
#include "game/data/material.h"
#include "world/physics/physicsobjtype.h"
#include "game/data/weapontype.h"
#include "render/mtp.h"
#include "script/script.h"
#include "world/anim/animres.h"
#include "world/magicobj.h"
#include "world/modelobj.h"

SLOTS_DEFINE(GameData, GameDataSlots, GAMEDATA_SLOTS)

/*
==============================================================================
THE RENDERER'S AND THE WORLD'S PART OF THE SLOTS
==============================================================================
*/
// An animation of a skeleton by name, with its length in 1/4800 s (0 when absent).
static int32 GameData_FindAnimation(void* pxSkeleton, const char* zName, void** ppxAnim) {
    AnimHeader* ptAnim = AnimRes_FindAnimation(static_cast<const uint8*>(pxSkeleton), zName);
    *ppxAnim = ptAnim;
    return ptAnim ? ptAnim->nLastFrame : 0;
}

// The skeleton key of a loaded model by name: its first level's mesh's, null when the model is not
// there or has no bones.
static void* GameData_FindModelSkeleton(const char* zModel) {
    const MeshHeader* ptHeader = ModelObj_GetFirstHeader(MTP_GetVirModel(zModel));
    return ptHeader ? const_cast<uint8*>(ptHeader->ptSkeleton) : nullptr;
}

// What the model registry and the world's tables answer. Their modules lie below the game, which
// calls them here; the players', soldiers' and weapons' slots are the gameplay layer's, which
// installs them.
static const GameDataSlots gamedata_tEngineSlots = [] {
    GameDataSlots t{};
    t.pfFindModelLOD = MTP_GetVirModel;
    t.pfGetMagicObjTypeCount = MagicObj_GetDefinitionCount;
    t.pfGetMagicObjTypeName = MagicObj_GetDefinitionName;
    t.pfFindAnimation = GameData_FindAnimation;
    t.pfFindModelSkeleton = GameData_FindModelSkeleton;
    return t;
}();

void GameData_ProvideEngineSlots(void) { GameData_InstallSlots(&gamedata_tEngineSlots); }
void GameData_WithdrawEngineSlots(void) { GameData_RemoveSlots(&gamedata_tEngineSlots); }

void GameData_Ignore(QTask* ptQTask, void* pxContext) {
    (void)ptQTask;
    (void)pxContext;
}

void GameData_IgnoreNoContext(QTask* ptQTask) { (void)ptQTask; }

QTask* GameData_NewContainer(QTask* ptParent, uint16 eContainerType, const char* zFile) {
    QTask* ptContainer = QTask_New(ptParent, eContainerType, nullptr, __FILE__, __LINE__);
    Level_RunScript(zFile, ptContainer, 0);
    return ptContainer;
}

QTask* GameData_NewRequiredContainer(QTask* ptParent, uint16 eContainerType, const char* zFile, const char* zCaller) {
    QTask* ptContainer = QTask_New(ptParent, eContainerType, nullptr, __FILE__, __LINE__);
    // A script whose load was refused has had everything it made taken back: the game would go on
    // without the table and without a word. A missing script leaves the container empty, as
    // programs and tests that start without the game's content rely on.
    if (!Level_RunScript(zFile, ptContainer, 0) && Level_GetLastError()[0])
        Error_FatalExit("%s: Couldn't load script \"%s\"\n%s", zCaller, zFile, Level_GetLastError());
    return ptContainer;
}

void GameData_RemoveId(GameDataId* ptId) {
    if (!ptId->isRegistered) return;
    Script_UnregisterSymbol(ptId->zRegistered);
    ptId->isRegistered = 0;
    ptId->zRegistered[0] = 0;
}

void GameData_UpdateId(GameDataId* ptId, const char* zUndefined) {
    GameData_RemoveId(ptId);
    if (!ptId->zId[0] || strcmp(ptId->zId, zUndefined) == 0) return;
    Script_RegisterIntConstant(ptId->zId, ptId->nIndex);
    snprintf(ptId->zRegistered, sizeof(ptId->zRegistered), "%s", ptId->zId);
    ptId->isRegistered = 1;
}

void GameData_ClearCache(GameDataCache* ptCache) {
    for (int32 i = 0; i < ptCache->nSize; i++) {
        ptCache->aptEntry[i] = nullptr;
        ptCache->aisCached[i] = 0;
    }
}

// Every index is checked against the cache's size: indices grow with every Create, so a long
// run or a large file makes more types than the cache has entries.
void GameData_ForgetId(GameDataCache* ptCache, int32 nId) {
    if ((uint32)nId >= (uint32)ptCache->nSize) return;
    ptCache->aptEntry[nId] = nullptr;
    ptCache->aisCached[nId] = 0;
}

QTask* GameData_FindById(GameDataCache* ptCache, int32 nId, QTask* ptContainer, uint16 eEvent) {
    if ((uint32)nId >= (uint32)ptCache->nSize || !ptContainer) return nullptr;
    if (ptCache->aisCached[nId]) return ptCache->aptEntry[nId];
    GameDataIdRequest tRequest = {nId, nullptr, nullptr};
    QTask_TriggerOptionalEventOnEachChild(ptContainer, eEvent, &tRequest);
    ptCache->aptEntry[nId] = tRequest.ptResult;
    ptCache->aisCached[nId] = 1;
    return tRequest.ptResult;
}

void GameData_AnswerId(GameDataIdRequest* ptRequest, QTask* ptQTask, int32 nIndex) {
    if (!ptRequest->ptResult && !ptRequest->zModel && ptRequest->nId == nIndex) ptRequest->ptResult = ptQTask;
}

/*
==============================================================================
THE FLOW'S SHARE
==============================================================================
*/
void GameData_FlowCreate(QTask* ptFlow) {
    // The tables' types come with the game's registration hub; a start-up without them (a test of
    // another subsystem that makes a Flow) has no game data to load.
    // (Looked up by name: a module's remembered id may be stale in a process that registered and
    // removed the types before.)
    for (const char* zType : {"AmmoTypeContainer", "WeaponTypeContainer", "MagicObjConfigContainer",
                              "ModelLODSettingsContainer", "HumanAIConfig", "HumanPlayerConfig"})
        if (QTaskType_Find(zType) == QTASK_TYPE_UNDEFINED) return;
    AmmoType_Load(ptFlow, "LOCAL:weapons/ammo.qsc");
    WeaponType_Load(ptFlow, "weapons/weapon.qsc");
    Material_Load("LOCAL:material/material.qsc");
    MagicObjConfig_RunScript(ptFlow, "magicobjconfig.qsc");
    MagicObjConfig_RunScript(ptFlow, "editormagicobjconfig.qsc");
    AnimTrigger_LoadFolder("LOCAL:animtrigger");
    PhysicsObjType_LoadFolder("LOCAL:physicsobj");
    LOD_NewGameContainer(ptFlow);
    AISettings_Load(ptFlow);
    HumanPlayerConfig_Load(ptFlow, "LOCAL:humanplayer/humanplayer.qsc");
}

void GameData_FlowDelete(QTask* ptFlow) {
    (void)ptFlow;
    PhysicsObjType_DeleteAll();
}

void GameData_ApplyMission(int32 eDifficulty) {
    LOD_ApplyAll();
    AISettings_SetLevelDifficulty(eDifficulty);
}

void GameData_EndMission(void) {
    LOD_DeleteMissionContainer();
    AISettings_SetLevelDifficulty(-1);
}
