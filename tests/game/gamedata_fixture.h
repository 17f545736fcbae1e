// Test support for the game data tables: the engine's files, scripts, tasks and level files started
// as the game starts them (scripts read as source), every game data module registered, the
// fixture scripts of tests/fixtures/gamedata copied into a scratch folder, and small fakes of the
// modules not built here - a fire type, an impact effect, a trigger reaction, a simulating type,
// the renderer's model registry, the player module and the soldiers' tables.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/enumtype.h"
#include "app/levelqtaskid.h"
#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "base/appcontext.h"
#include "base/file.h"
#include "base/mem.h"
#include "base/resource.h"
#include "game/data/aisettings.h"
#include "game/data/ammotype.h"
#include "game/data/animtrigger.h"
#include "game/options/config.h"
#include "game/data/gamedata.h"
#include "render/mtp.h"
#include "game/data/humanplayerconfig.h"
#include "game/data/lodsettings.h"
#include "game/data/magicobjconfig.h"
#include "game/data/material.h"
#include "world/physics/physicsobjtype.h"
#include "game/data/weapontype.h"
#include "script/script.h"
#include "support/error_capture.h"
#include "support/scratch_folder.h"
#include "support/startup_prefix.h"
#include "support/slot_fake.h"
#include "task/qtask.h"

// What the fakes saw, in order.
inline std::vector<std::string>& GameDataLog() {
    static std::vector<std::string> v;
    return v;
}

// The fakes' shared state: the model registry, model vertices and what the player module got.
struct GameDataFakes {
    std::map<std::string, LODVirModel> tModels;
    HumanPlayerConfigItem tPlayer{};
    int32 nPlayerUpdates = 0;
    float aavDamage[AISETTINGS_SOLDIER_TYPES][AISETTINGS_ZONES] = {};
    int32 nMagicTypes = 0;
    // The models there and the skeleton each animation table is bound to.
    bool isSoldierModel = true, isPlayerModel = true;
    std::map<QTask*, void*> tBound;
};
// The two skeletons of the fake models, and the entries of every animation table.
inline int* FakeSkeleton(int n) {
    static int an[2];
    return &an[n];
}
inline int* FakeAnimEntry(int32 n) {
    static int an[239];
    return &an[n];
}
inline GameDataFakes& Fakes() {
    static GameDataFakes t;
    return t;
}

SLOTS_FAKE(GameData, GameDataSlots, GAMEDATA_SLOTS);

// A model of the registry with n levels of detail and no settings of its own.
inline LODVirModel ModelWithLevels(int16 nLevels) {
    LODVirModel t{};
    t.nLod = nLevels;
    return t;
}

class GameDataTest : public ::testing::Test {
protected:
    uint16 eGun = 0, eGunParams = 0, eEffect = 0, eReact = 0, eSim = 0, eAnimTable = 0;

    void SetUp() override {
        GameDataLog().clear();
        Fakes() = GameDataFakes();
        // The game's start-up on to the level-of-detail settings (the engine's rows the data needs:
        // the enumerations, animation triggers, magic object configurations, physics natives),
        // then the game hub's data rows by hand.
        ASSERT_TRUE(StartupPrefix::Start("LODSettings_RegisterTaskTypes"));
        tCapture.Install();  // the start-up installs the program's own handlers
        AppContext_SetUseCompiledScripts(0);
        AppContext_SetQVMOnly(0);
        AmmoType_RegisterTaskTypes();
        WeaponType_RegisterTaskTypes();
        Material_RegisterNatives();
        HumanPlayerConfig_RegisterTaskTypes();
        HumanAIConfig_RegisterTaskTypes();
        RegisterFakes();
        BindSlots();
        tSlots.InstallAlone();
        File_RegisterAlias("MISSION:", "LOCAL:mission/");
        std::filesystem::copy(ZUL_FIXTURES "/gamedata", ".", std::filesystem::copy_options::recursive);
        std::filesystem::create_directories("weapons");
        ScratchFolder::Put("weapons/weapons.res", "a pack of one plain file");
        ptFlow = QTask_New(nullptr, QTask_GetBaseType(), nullptr, __FILE__, __LINE__);
    }

    void TearDown() override {
        LevelQTaskID_Exit();
        QTask_Delete(ptFlow);
        File_UnregisterAlias("MISSION:");
        tSlots.Remove();
        UnregisterFakes();
        HumanAIConfig_UnregisterTaskTypes();
        HumanPlayerConfig_UnregisterTaskTypes();
        Material_UnregisterNatives();
        WeaponType_UnregisterTaskTypes();
        AmmoType_UnregisterTaskTypes();
        StartupPrefix::Stop();
    }

    // Runs a script text from a file of the scratch folder.
    static void RunText(const std::string& zText, const char* zFile = "run.qsc") {
        ScratchFolder::Put(zFile, zText);
        Script* ptScript = Script_Load(zFile);
        ASSERT_NE(ptScript, nullptr);
        Script_Run(ptScript);
        Script_Free(ptScript);
    }

    // Fatal errors end in an ErrorExit carrying the text.
    template <typename F>
    static std::string FatalOf(F f) {
        try {
            f();
        } catch (const ErrorExit& t) {
            return t.zLast;
        }
        return "";
    }

    QTask* ptFlow = nullptr;
    ScratchFolder tFolder;
    ErrorCapture tCapture;

private:
    static LODVirModel* FindModel(const char* zModel) {
        auto it = Fakes().tModels.find(zModel);
        return it == Fakes().tModels.end() ? nullptr : &it->second;
    }
    static void PlayerSetConfig(const HumanPlayerConfigItem* ptItem) {
        Fakes().tPlayer = *ptItem;
        Fakes().nPlayerUpdates++;
    }
    static void SoldierDamage(int32 eType, const float* av) {
        for (int32 i = 0; i < AISETTINGS_ZONES; i++) Fakes().aavDamage[eType][i] = av[i];
    }
    static int32 MagicCount(void) { return Fakes().nMagicTypes; }
    static const char* MagicName(int32 n) { return n % 2 ? "" : "door"; }
    static int32 FindAnimation(void* pxSkeleton, const char* zName, void** ppxAnim) {
        (void)pxSkeleton;
        if (std::string(zName) != "rifle_draw") return 0;
        static int nAnim;
        *ppxAnim = &nAnim;
        return 9600;  // two seconds
    }
    static void* FindSkeleton(const char* zModel) {
        std::string z = zModel;
        if (z == "000_01_1" && Fakes().isSoldierModel) return FakeSkeleton(0);
        if (z == "holst_1" && Fakes().isPlayerModel) return FakeSkeleton(1);
        return nullptr;
    }
    static void AnimBind(QTask* ptTable, void* pxSkeleton) { Fakes().tBound[ptTable] = pxSkeleton; }
    static int AnimIsBoundTo(QTask* ptTable, void* pxSkeleton) {
        auto it = Fakes().tBound.find(ptTable);
        return it != Fakes().tBound.end() && it->second == pxSkeleton;
    }
    static void* AnimEntry(QTask* ptTable, int32 n, int32* pnLength) {
        (void)ptTable;
        *pnLength = 2400 * (n - 232);  // entry 233 lasts half a second, 234 one second ...
        return (n >= 0 && n < 239) ? FakeAnimEntry(n) : nullptr;
    }
    static int32 AnimFindIndex(QTask* ptTable, const char* zName) {
        (void)ptTable;
        return std::string(zName) == "fire" ? 12 : 0;
    }

protected:
    // The game data's slots, each bound to the fake above.
    void BindSlots() {
        tSlots.pfFindModelLOD = FindModel;
        tSlots.pfGetMagicObjTypeCount = MagicCount;
        tSlots.pfGetMagicObjTypeName = MagicName;
        tSlots.pfHumanPlayerSetConfig = PlayerSetConfig;
        tSlots.pfHumanSoldierSetDamageTable = SoldierDamage;
        tSlots.pfFindAnimation = FindAnimation;
        tSlots.pfFindModelSkeleton = FindSkeleton;
        tSlots.pfWeaponAnimBind = AnimBind;
        tSlots.pfWeaponAnimIsBoundTo = AnimIsBoundTo;
        tSlots.pfWeaponAnimEntry = AnimEntry;
        tSlots.pfWeaponAnimFindIndex = AnimFindIndex;
    }
    GameDataSlotsFake tSlots;

private:
    static ScriptValue* Native(ScriptValue* ptResult, void* pxContext, ScriptArgList* ptArgs) {
        GameDataLog().push_back(std::string((const char*)pxContext) + ":" + std::to_string(Script_GetIntArg(ptArgs, 0)));
        return ScriptValue_SetInt(ptResult, 1);
    }

    void RegisterFakes() {
        uint16 eBase = QTask_GetBaseType();
        eGun = QTaskType_New("TestGun", (int32)sizeof(QTask), eBase, 0, 0);
        eGunParams = QTaskType_New("TestGunParams", (int32)sizeof(QTask), eBase, 0, 0);
        eEffect = QTaskType_New("TestEffect", (int32)sizeof(QTask), eBase, 0, 0);
        eReact = QTaskType_New("TestReact", (int32)sizeof(QTask), eBase, 0, 0);
        eSim = QTaskType_New("TestSim", (int32)sizeof(QTask), eBase, 0, 0);
        eAnimTable = QTaskType_New("WeaponTypeAnim", (int32)sizeof(QTask), eBase, 0, 0);
        Script_RegisterIntConstant("TASKTYPE_TESTGUN", eGun);
        Script_RegisterIntConstant("TASKTYPE_TESTGUNPARAMS", eGunParams);
        Script_RegisterIntConstant("TASKTYPE_TESTEFFECT", eEffect);
        Script_RegisterIntConstant("TASKTYPE_TESTREACT", eReact);
        Script_RegisterIntConstant("TASKTYPE_TESTSIM", eSim);
        for (int32 i = 0; i < AISETTINGS_SOLDIER_TYPES; i++) {
            static const char* const az[] = {"HUMANAI_TYPE_C1_NORMAL_SOLDIER", "HUMANAI_TYPE_C1_TOUGH_SOLDIER",
                                             "HUMANAI_TYPE_C2_NORMAL_SOLDIER", "HUMANAI_TYPE_C2_TOUGH_SOLDIER",
                                             "HUMANAI_TYPE_C3_NORMAL_SOLDIER", "HUMANAI_TYPE_C3_TOUGH_SOLDIER"};
            Script_RegisterIntConstant(az[i], i);
        }
        Script_RegisterIntFunction("DefineHumanPlayerWeaponCycle", Native, (void*)"cycle", 1);
        Script_RegisterIntFunction("DefineHumanPlayerAmmoLimit", Native, (void*)"limit", 2);
        // The fire type: its parameter task is made in the slot's container.
        QTask_LinkQTaskEventHandler(eGun, WeaponType_GetCreateParametersEvent(), [](QTask*, void* px) {
            WeaponTypeParametersRequest* pt = static_cast<WeaponTypeParametersRequest*>(px);
            pt->ptResult = QTask_New(pt->ptContainer, QTaskType_Find("TestGunParams"), nullptr, __FILE__, __LINE__);
            GameDataLog().push_back("create parameters");
        }, __FILE__, __LINE__);
        QTask_LinkQTaskEventHandler(eGunParams, WeaponType_GetDeleteParametersEvent(),
                                    [](QTask*, void*) { GameDataLog().push_back("delete parameters"); }, __FILE__,
                                    __LINE__);
        QTask_LinkQTaskEventHandler(eGun, WeaponType_GetAmmoInfoEvent(), [](QTask*, void* px) {
            static_cast<WeaponTypeAmmoSlot*>(px)->nAmount = 30;
        }, __FILE__, __LINE__);
        QTask_LinkQTaskEventHandler(eGun, WeaponType_GetAnimEvent(), [](QTask*, void* px) {
            static int nFireAnim;
            static_cast<WeaponTypeAnimRequest*>(px)->pxAnim = &nFireAnim;
            GameDataLog().push_back("fire type anim");
        }, __FILE__, __LINE__);
        // The effect: a block of two ints read from its arguments.
        QTask_LinkQTaskEventHandler(eEffect, Material_GetEffectSizeEvent(),
                                    [](QTask*, void* px) { *static_cast<int32*>(px) = 2 * (int32)sizeof(int32); },
                                    __FILE__, __LINE__);
        QTask_LinkQTaskEventHandler(eEffect, Material_GetParseEffectEvent(), ParseTwoInts, __FILE__, __LINE__);
        QTask_LinkQTaskEventHandler(eEffect, Material_GetCreateEffectEvent(), [](QTask*, void* px) {
            const int32* an = static_cast<const int32*>(static_cast<MaterialEffectRequest*>(px)->pxParameters);
            GameDataLog().push_back("effect " + std::to_string(an[0]) + " " + std::to_string(an[1]));
        }, __FILE__, __LINE__);
        // The reaction: a block of one int.
        QTask_LinkQTaskEventHandler(eReact, AnimTrigger_GetParameterSizeEvent(),
                                    [](QTask*, void* px) { *static_cast<int32*>(px) = (int32)sizeof(int32); },
                                    __FILE__, __LINE__);
        QTask_LinkQTaskEventHandler(eReact, AnimTrigger_GetParseEvent(), [](QTask*, void* px) {
            DataScriptParseRequest* pt = static_cast<DataScriptParseRequest*>(px);
            *static_cast<int32*>(pt->pxBlock) = Script_GetIntArg(pt->ptArgs, pt->nIndex);
            pt->nConsumed = 1;
        }, __FILE__, __LINE__);
        QTask_LinkQTaskEventHandler(eReact, AnimTrigger_GetTriggerEvent(), [](QTask*, void* px) {
            AnimTriggerRequest* pt = static_cast<AnimTriggerRequest*>(px);
            GameDataLog().push_back("trigger " + std::to_string(pt->nKey) + " block " +
                                    std::to_string(*static_cast<int32*>(pt->pxParameters)) + " data " +
                                    std::to_string(*static_cast<const int32*>(pt->pxData)));
        }, __FILE__, __LINE__);
        // The simulating type: a block of one int.
        QTask_LinkQTaskEventHandler(eSim, PhysicsObjType_GetSizeEvent(),
                                    [](QTask*, void* px) { *static_cast<int32*>(px) = (int32)sizeof(int32); },
                                    __FILE__, __LINE__);
        QTask_LinkQTaskEventHandler(eSim, PhysicsObjType_GetParseEvent(), [](QTask*, void* px) {
            DataScriptParseRequest* pt = static_cast<DataScriptParseRequest*>(px);
            *static_cast<int32*>(pt->pxBlock) = Script_GetIntArg(pt->ptArgs, pt->nIndex);
        }, __FILE__, __LINE__);
        QTask_LinkQTaskEventHandler(eSim, PhysicsObjType_GetDeleteEvent(), [](QTask*, void* px) {
            GameDataLog().push_back(std::string("delete ") + static_cast<PhysicsObjType*>(px)->zModel);
        }, __FILE__, __LINE__);
    }

    static void ParseTwoInts(QTask*, void* px) {
        DataScriptParseRequest* pt = static_cast<DataScriptParseRequest*>(px);
        int32* an = static_cast<int32*>(pt->pxBlock);
        an[0] = Script_GetIntArg(pt->ptArgs, pt->nIndex);
        an[1] = Script_GetIntArg(pt->ptArgs, pt->nIndex + 1);
        pt->nConsumed = 2;
    }

    void UnregisterFakes() {
        for (uint16 e : {eAnimTable, eSim, eReact, eEffect, eGunParams, eGun}) QTaskType_Delete(e);
    }
};
