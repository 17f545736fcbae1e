// Materials, animation triggers, physics object types and magic object limits: the fixture scripts
// define them through the natives, the table limits refuse what does not fit, duplicates behave as
// each table says, and the Flow's share loads every table in its order.
#include <cstring>

#include "gamedata_fixture.h"
#include "world/magicobj.h"
#include "world/world.h"

namespace {

class GameDataTablesTest : public GameDataTest {
protected:
    // The script errors of the run (refusals are script errors).
    static std::vector<std::string>& ScriptErrors() {
        static std::vector<std::string> v;
        return v;
    }
    void CaptureScriptErrors() {
        ScriptErrors().clear();
        Script_SetErrorCallback([](const char* z, void*) { ScriptErrors().push_back(z); }, nullptr);
    }
    static bool HasError(const std::string& zPart) {
        for (const std::string& z : ScriptErrors())
            if (z.find(zPart) != std::string::npos) return true;
        return false;
    }
};

TEST_F(GameDataTablesTest, MaterialsComeFromTheirScript) {
    CaptureScriptErrors();
    Material_Load("LOCAL:material/material.qsc");
    const GameMaterial* ptConcrete = Material_Get(0);
    ASSERT_TRUE(ptConcrete->isDefined);
    EXPECT_STREQ(ptConcrete->zName, "concrete");
    EXPECT_FLOAT_EQ(ptConcrete->avEngine[0], 0.5f);
    EXPECT_FLOAT_EQ(ptConcrete->avEngine[3], 0.25f);  // value 1 in the fourth word
    EXPECT_FLOAT_EQ(ptConcrete->avEngine[2], 0.75f);
    EXPECT_FLOAT_EQ(ptConcrete->avEngine[5], 1.0f);   // integers x 2^-20
    EXPECT_FLOAT_EQ(ptConcrete->avEngine[6], 2.0f);
    EXPECT_FLOAT_EQ(ptConcrete->avEngine[7], 0.5f);
    EXPECT_STREQ(ptConcrete->azWalkSound[7], "walk7");
    EXPECT_STREQ(ptConcrete->azRunSound[0], "run0");
    EXPECT_STREQ(ptConcrete->azDeadBodyLandSound[2], "body2");
    EXPECT_STREQ(ptConcrete->azBulletHitSound[5], "bullet5");
    EXPECT_STREQ(ptConcrete->azGrenadeHitSound[1], "grenade1");
    EXPECT_STREQ(ptConcrete->zFurtherName, "concrete_alt");
    EXPECT_EQ(ptConcrete->atEffect[0].eType, eEffect);
    ASSERT_NE(ptConcrete->atEffect[0].pxParameters, nullptr);
    EXPECT_EQ(ptConcrete->atEffect[1].pxParameters, nullptr);  // a type without the size handler
    // The second effect's type is read after the first effect's own arguments.
    const GameMaterial* ptMud = Material_Get(1);
    EXPECT_STREQ(ptMud->zName, "mud");  // defined twice: the later definition
    EXPECT_EQ(ptMud->atEffect[1].eType, 512);
    MaterialEffectRequest tRequest{};
    Material_CreateEffect(Material_Get(0), 0, &tRequest);
    Material_CreateEffect(Material_Get(1), 0, &tRequest);
    EXPECT_EQ(GameDataLog(), std::vector<std::string>({"effect 7 8", "effect 11 12"}));
    // Index 64 is refused (a script error, which ends the script), and so is a definition after it.
    EXPECT_TRUE(HasError("SetActiveMaterial: index 64 is outside 0 to 63"));
    EXPECT_EQ(Material_GetActive(), -1);
    RunText("DefineQMaterial(1.0, 1.0, 1.0, 0, 0, 0);\n");
    EXPECT_TRUE(HasError("DefineQMaterial: no active material"));
    for (int32 i = 2; i < MATERIAL_COUNT; i++) EXPECT_FALSE(Material_Get(i)->isDefined);
    EXPECT_EQ(Material_Get(64), nullptr);
    World tWorld{};
    Material_FillWorldTable(&tWorld);
    EXPECT_EQ(tWorld.apQMaterial[1], Material_Get(1));
    Material_FreeAll();
    EXPECT_FALSE(Material_Get(0)->isDefined);
    EXPECT_EQ(Material_Get(0)->atEffect[0].pxParameters, nullptr);
}

TEST_F(GameDataTablesTest, MaterialDebugPrint) {
    Material_Load("LOCAL:material/material.qsc");
    char zText[4096];
    Material_FormatInfo(Material_Get(0), zText, (int32)sizeof(zText));
    std::string zExpected = "GameMaterial properties:\n  Name: 'concrete' \n";
    for (int i = 0; i < 8; i++) zExpected += "  Walk sound" + std::to_string(i) + ": 'walk" + std::to_string(i) + "'\n";
    for (int i = 0; i < 8; i++) zExpected += "  Run sound" + std::to_string(i) + ": 'run" + std::to_string(i) + "'\n";
    zExpected += "  Land sound: 'land'\n";
    for (int i = 0; i < 3; i++) zExpected += "  Dead Body Land sound: 'body" + std::to_string(i) + "'\n";
    for (int i = 0; i < 6; i++)
        zExpected += "  Bullet hit sound" + std::to_string(i) + ": 'bullet" + std::to_string(i) + "'\n";
    for (int i = 0; i < 2; i++)
        zExpected += "  Grenade hit sound" + std::to_string(i) + ": 'grenade" + std::to_string(i) + "'\n";
    zExpected +=
        "  Rain sound 'rain'\n  AI event range: 20.000000\n  Max angle for riccochet: 30.000000\n"
        "  Min thickness: 0.100000\n  Penetration power 1.500000\n  Walk through? : FALSE\n";
    EXPECT_EQ(std::string(zText), zExpected);
    Material_FormatInfo(Material_Get(1), zText, (int32)sizeof(zText));
    EXPECT_NE(std::string(zText).find("  Walk through? : TRUE\n"), std::string::npos);
    char zShort[16];
    EXPECT_EQ(Material_FormatInfo(Material_Get(0), zShort, (int32)sizeof(zShort)), 15);
}

TEST_F(GameDataTablesTest, MissingMaterialScriptEndsTheProgram) {
    EXPECT_NE(FatalOf([] { Material_Load("LOCAL:material/none.qsc"); })
                  .find("GameMaterial_LoadParameters: Couldn't load script \"LOCAL:material/none.qsc\""),
              std::string::npos);
}

TEST_F(GameDataTablesTest, TriggersFireByKeyFirstEntryOnly) {
    AnimTrigger_LoadFolder("LOCAL:animtrigger");
    EXPECT_EQ(AnimTrigger_GetCount(), 4);  // the subfolder's script counts too
    int32 nData = 77;
    AnimTrigger_Fire(10, nullptr, &nData);
    AnimTrigger_Fire(20, nullptr, &nData);
    AnimTrigger_Fire(11, nullptr, &nData);  // a type without the handler
    AnimTrigger_Fire(99, nullptr, &nData);  // unknown
    EXPECT_EQ(GameDataLog(), std::vector<std::string>({"trigger 10 block 3 data 77", "trigger 20 block 5 data 77"}));
    for (int32 i = 0; i < AnimTrigger_GetCount(); i++) {
        const AnimTriggerEntry* ptEntry = AnimTrigger_GetEntry(i);
        if (ptEntry->nKey != 11) continue;
        EXPECT_EQ(ptEntry->pxParameters, nullptr);
    }
}

TEST_F(GameDataTablesTest, EmptyTriggerFolderLeavesTheTableEmpty) {
    std::filesystem::remove_all("animtrigger");
    std::filesystem::create_directories("animtrigger");
    AnimTrigger_LoadFolder("LOCAL:animtrigger");
    EXPECT_EQ(AnimTrigger_GetCount(), 0);
    AnimTrigger_Fire(10, nullptr, nullptr);
    EXPECT_TRUE(GameDataLog().empty());
}

TEST_F(GameDataTablesTest, TriggerTableRefusesThe257th) {
    CaptureScriptErrors();
    std::string zText;
    for (int i = 0; i < ANIMTRIGGER_MAX + 1; i++) zText += "DefineAnimTrigger(" + std::to_string(i) + ", TASKTYPE_TESTREACT, " + std::to_string(i) + ");\n";
    RunText(zText);
    EXPECT_EQ(AnimTrigger_GetCount(), ANIMTRIGGER_MAX);
    EXPECT_TRUE(HasError("DefineAnimTrigger: the table holds 256 triggers; key 256 refused"));
}

TEST_F(GameDataTablesTest, PhysicsTypesFoundByModel) {
    PhysicsObjType_LoadFolder("LOCAL:physicsobj");
    EXPECT_EQ(PhysicsObjType_GetCount(), 4);
    PhysicsObjType* ptCrate = PhysicsObjType_Find("crate_1");
    ASSERT_NE(ptCrate, nullptr);
    EXPECT_EQ(ptCrate->eType, eSim);
    EXPECT_EQ(ptCrate->nValue1, 3);
    EXPECT_STREQ(ptCrate->zText, "a wooden crate");
    EXPECT_EQ(ptCrate->nPoints, 2);
    EXPECT_EQ(ptCrate->atPoint[0].anValue[1], 2);
    EXPECT_FLOAT_EQ(ptCrate->atPoint[0].avValue[2], 0.3f);
    EXPECT_FLOAT_EQ(ptCrate->avAfterPoints[1], 8.5f);
    ASSERT_NE(ptCrate->pxTypeBlock, nullptr);
    EXPECT_EQ(*static_cast<int32*>(ptCrate->pxTypeBlock), 42);
    // All three sizes given: never computed.
    const float* avSize = PhysicsObjType_GetSize(ptCrate);
    EXPECT_FLOAT_EQ(avSize[2], 3.0f);
    // Letter case counts: "Crate_1" is a type of its own.
    PhysicsObjType* ptOther = PhysicsObjType_Find("Crate_1");
    ASSERT_NE(ptOther, nullptr);
    EXPECT_NE(ptOther, ptCrate);
    EXPECT_NE(PhysicsObjType_Find("car_1"), nullptr);  // from the subfolder
    EXPECT_EQ(PhysicsObjType_Find("CAR_1"), nullptr);
    // One size 0: all three from the contact points; a model that is not loaded has none of their
    // vertices, so every point is the origin (the sizes from real models: tests/world).
    const float* avBarrel = PhysicsObjType_GetSize(PhysicsObjType_Find("barrel_1"));
    EXPECT_FLOAT_EQ(avBarrel[0], 0.0f);
    EXPECT_FLOAT_EQ(avBarrel[1], 0.0f);
    EXPECT_FLOAT_EQ(avBarrel[2], 0.0f);
    PhysicsObjType_DeleteAll();
    EXPECT_EQ(PhysicsObjType_GetCount(), 0);
    EXPECT_EQ(GameDataLog(), std::vector<std::string>({"delete crate_1"}));
}

TEST_F(GameDataTablesTest, PhysicsLimitsAndDuplicates) {
    CaptureScriptErrors();
    RunText("DefinePhysicsObjType(TASKTYPE_NONE, 0, 0.0, 1.0, 1.0, 1.0, \"x\", \"\", \"many\", 17, 0.0, 0.0);\n");
    EXPECT_EQ(PhysicsObjType_GetCount(), 0);
    EXPECT_TRUE(HasError("many has 17 contact points (0 to 16); definition refused"));
    RunText("DefinePhysicsObjType(0, 0, 0.0, 1.0, 1.0, 1.0, \"x\", \"\", \"m5\", 0, 0.0, 0.0);\n", "one.qsc");
    EXPECT_NE(FatalOf([&] { RunText("DefinePhysicsObjType(0, 0, 0.0, 1.0, 1.0, 1.0, \"x\", \"\", \"m5\", 0, 0.0, 0.0);\n", "dup.qsc"); })
                  .find("Physics obj model m5 is defined multiple times."),
              std::string::npos);
    PhysicsObjType_DeleteAll();
    std::string zText;
    for (int i = 0; i < PHYSICSOBJTYPE_MAX + 1; i++)
        zText += "DefinePhysicsObjType(TASKTYPE_NONE, 0, 0.0, 1.0, 1.0, 1.0, \"x\", \"\", \"m" + std::to_string(i) +
                 "\", 0, 0.0, 0.0);\n";
    RunText(zText, "many.qsc");
    EXPECT_EQ(PhysicsObjType_GetCount(), PHYSICSOBJTYPE_MAX);
    EXPECT_TRUE(HasError("the table holds 100 types"));
}

TEST_F(GameDataTablesTest, MagicObjectContainers) {
    Fakes().nMagicTypes = 5;
    QTask* ptMade = MagicObjConfig_RunScript(ptFlow, "magicobjconfig.qsc");
    ASSERT_NE(ptMade, nullptr);
    MagicObjConfigContainer* ptContainer = reinterpret_cast<MagicObjConfigContainer*>(ptMade);
    EXPECT_STREQ(ptContainer->zFile, "magicobjconfig.qsc");
    EXPECT_EQ(ptContainer->nInUse, 3);  // entries 0, 2 and 4 have names
    EXPECT_EQ(ptContainer->nTableSize, 5);
    EXPECT_EQ(ptContainer->nMaxAllowed, 1024);
    EXPECT_FALSE(LevelQTaskID_IsInUse(5));  // no level task id: level files cannot reach it
    // A missing script: an empty container with an empty file name.
    QTask* ptEmpty = MagicObjConfig_RunScript(ptFlow, "editormagicobjconfig.qsc");
    ASSERT_NE(ptEmpty, nullptr);
    EXPECT_EQ(QTask_GetType(ptEmpty), MagicObjConfigContainer_GetType());
    EXPECT_STREQ(reinterpret_cast<MagicObjConfigContainer*>(ptEmpty)->zFile, "");
    // "Save" writes the container to its file; without a file name nothing is written.
    std::filesystem::remove("magicobjconfig.qsc");
    ptContainer->isSave = 1;
    QTask_TriggerQTaskEvent(ptMade, TaskParams_GetUpdateInternalDataEvent(), nullptr);
    EXPECT_NE(ScratchFolder::Get("magicobjconfig.qsc").find("MagicObjConfigContainer"), std::string::npos);
    EXPECT_FALSE(ptContainer->isSave);
    size_t nFiles = ScratchFolder::Names().size();
    reinterpret_cast<MagicObjConfigContainer*>(ptEmpty)->isSave = 1;
    QTask_TriggerQTaskEvent(ptEmpty, TaskParams_GetUpdateInternalDataEvent(), nullptr);
    EXPECT_EQ(ScratchFolder::Names().size(), nFiles);
}

TEST_F(GameDataTablesTest, TheFlowLoadsEveryTableInOrder) {
    GameData_FlowCreate(ptFlow);
    EXPECT_NE(AmmoType_GetByName("AMMO_ID_556"), nullptr);
    EXPECT_NE(WeaponType_GetByName("WEAPON_ID_RIFLE"), nullptr);
    EXPECT_TRUE(Material_Get(0)->isDefined);
    EXPECT_EQ(AnimTrigger_GetCount(), 4);
    EXPECT_EQ(PhysicsObjType_GetCount(), 4);
    EXPECT_NE(LOD_GetGameContainer(), nullptr);
    EXPECT_NE(AISettings_GetConfig(), nullptr);
    EXPECT_EQ(Fakes().nPlayerUpdates, 1);
    std::vector<std::string> azTypes;
    for (QTask* p = QTask_GetFirstChild(ptFlow); p; p = QTask_GetNextSibling(p))
        azTypes.push_back(QTaskType_GetName(QTask_GetType(p)));
    EXPECT_EQ(azTypes, std::vector<std::string>({"AmmoTypeContainer", "WeaponTypeContainer", "MagicObjConfigContainer",
                                                 "MagicObjConfigContainer", "ModelLODSettingsContainer",
                                                 "HumanAIConfig", "HumanPlayerConfig"}));
    GameData_FlowDelete(ptFlow);
    EXPECT_EQ(PhysicsObjType_GetCount(), 0);
}

}  // namespace

TEST_F(GameDataTest, MagicObjectConfigurationsMakeTheirDefinitionsAndFreeTheirSlots) {
    // The start-up registered the configurations' type. The choices: the four first constants, then those of types registered later.
    ParamEnum* ptChoices = MagicObj_GetConfigChoices();
    ASSERT_NE(ptChoices, nullptr);
    EXPECT_NE(EnumType_MatchPattern(ptChoices, "TASKTYPE_HUMANSHADOW"), nullptr);
    EXPECT_EQ(EnumType_MatchPattern(ptChoices, "TASKTYPE_WHEEL"), nullptr);
    MagicObj_AddConfigChoice("TASKTYPE_WHEEL");
    EXPECT_NE(EnumType_MatchPattern(ptChoices, "TASKTYPE_WHEEL"), nullptr);
    auto New = [&](const char* zName, const char* zModel) {
        MagicObjConfig* ptConfig = reinterpret_cast<MagicObjConfig*>(
            QTask_New(ptFlow, MagicObjConfig_GetType(), nullptr, __FILE__, __LINE__));
        snprintf(ptConfig->zName, sizeof(ptConfig->zName), "%s", zName);
        snprintf(ptConfig->zModel, sizeof(ptConfig->zModel), "%s", zModel);
        ptConfig->pxParameters = MEM_ALLOC(16, 4);
        QTask_TriggerQTaskEvent(&ptConfig->tQTask, TaskParams_GetUpdateInternalDataEvent(), nullptr);
        return ptConfig;
    };
    int32 nBefore = MagicObj_GetDefinitionCount();
    MagicObjConfig* ptDoor = New("door", "doorleaf");
    MagicObjConfig* ptWheel = New("wheel", "tyre");
    MagicObjDefinition* ptDoorEntry = MagicObj_FindDefinition("door");
    ASSERT_EQ(ptDoorEntry, ptDoor->ptDefinition);
    EXPECT_STREQ(ptDoorEntry->zModel, "doorleaf");
    EXPECT_EQ(ptDoorEntry->pxParameters, ptDoor->pxParameters);  // the configuration's block, referred to
    EXPECT_EQ(MagicObj_GetDefinitionCount(), nBefore + 2);
    // Applied again under another name: its old definition goes, the entry is taken again.
    snprintf(ptDoor->zName, sizeof(ptDoor->zName), "hatch");
    QTask_TriggerQTaskEvent(&ptDoor->tQTask, TaskParams_GetUpdateInternalDataEvent(), nullptr);
    EXPECT_EQ(MagicObj_FindDefinition("door"), nullptr);
    EXPECT_EQ(MagicObj_FindDefinition("hatch"), ptDoorEntry);
    // Deleted: the entry is free (its block freed once, by the configuration) and reused next.
    QTask_Delete(&ptDoor->tQTask);
    EXPECT_EQ(MagicObj_FindDefinition("hatch"), nullptr);
    MagicObjConfig* ptRotor = New("rotor", "blades");
    EXPECT_EQ(ptRotor->ptDefinition, ptDoorEntry);
    EXPECT_EQ(MagicObj_GetDefinitionCount(), nBefore + 2);
    // The container counts what the table holds.
    QTask* ptContainer = QTask_New(ptFlow, MagicObjConfigContainer_GetType(), nullptr, __FILE__, __LINE__);
    tSlots.pfGetMagicObjTypeCount = MagicObj_GetDefinitionCount;  // the world's table, as the game binds it
    tSlots.pfGetMagicObjTypeName = MagicObj_GetDefinitionName;
    tSlots.InstallAlone();
    QTask_TriggerQTaskEvent(ptContainer, TaskParams_GetUpdateInternalDataEvent(), nullptr);
    EXPECT_EQ(reinterpret_cast<MagicObjConfigContainer*>(ptContainer)->nInUse, nBefore + 2);
    BindSlots();
    tSlots.InstallAlone();
    QTask_Delete(&ptWheel->tQTask);
    QTask_Delete(&ptRotor->tQTask);
    QTask_Delete(ptContainer);
    MagicObjConfig_UnregisterTaskType();
    EXPECT_EQ(MagicObj_GetConfigChoices(), nullptr);
    MagicObjConfig_RegisterTaskType();  // the start-up's stop takes it away again
}
