// Level-of-detail, player and AI settings: the fixture scripts load into their tasks, a mission's
// settings override the game-wide ones and are taken back after it, limits clamp as documented,
// and out-of-range AI types and equal accuracy ranges are handled.
#include <cmath>

#include "gamedata_fixture.h"
#include "render/meshmethods.h"

namespace {

class GameSettingsTest : public GameDataTest {
protected:
    void SetUp() override {
        GameDataTest::SetUp();
        for (const char* z : {"tree_1", "rock_1"}) Fakes().tModels[z] = ModelWithLevels(3);
    }
    // The mission's level: its object file brings the mission's container.
    QTask* LoadMission() {
        QTask* ptLevel = QTask_New(ptFlow, QTask_GetBaseType(), nullptr, __FILE__, __LINE__);
        Level_RunScript("LOCAL:mission/objects.qsc", ptLevel, 0);
        return ptLevel;
    }
};

TEST_F(GameSettingsTest, GameWideDetailSettings) {
    MeshLodSettings* ptRender = MeshDraw_GetLodSettings();
    const MeshLodSettings tBefore = *ptRender;
    LOD_NewGameContainer(ptFlow);
    LOD_ApplyAll();
    const LODGlobals* ptGlobals = LOD_GetGlobals();
    EXPECT_FLOAT_EQ(ptGlobals->avFirstSwitch[1], 20 * 0.02f);
    EXPECT_FLOAT_EQ(ptGlobals->avCutoff[2], 300 * 0.02f);
    EXPECT_FLOAT_EQ(ptGlobals->vRadiusInfluence, 0.5f);
    EXPECT_FLOAT_EQ(ptGlobals->vIdealRadius, 2 * 4096.0f);
    // The bone and spline models' detail choice takes them too.
    const MeshLodSettings tRender = *ptRender;
    EXPECT_FLOAT_EQ(tRender.vNearDistance, 2 * 4096.0f);
    EXPECT_FLOAT_EQ(tRender.vNearBlend, 0.5f);
    EXPECT_FLOAT_EQ(tRender.vSplineDetail, 10 * 0.02f);
    EXPECT_FLOAT_EQ(tRender.vBoneDetail, 30 * 0.02f);
    EXPECT_FLOAT_EQ(tRender.vSplineCutOff, 100 * 0.02f);
    EXPECT_FLOAT_EQ(tRender.vBoneCutOff, 300 * 0.02f);
    *ptRender = tBefore;
    // LOD 3 below LOD 2 is raised to it, and the cutoff to LOD 5.
    const LODVirModel& tTree = Fakes().tModels["tree_1"];
    EXPECT_EQ(tTree.isExplicitLod, 1);
    EXPECT_FLOAT_EQ(tTree.avLodDistance[1], 10 * 4096.0f);
    EXPECT_FLOAT_EQ(tTree.avLodDistance[3], 40 * 4096.0f);
    EXPECT_FLOAT_EQ(tTree.avLodDistance[4], 40 * 4096.0f);
    // Trailing blanks do not count, and the second setting of the model (other letter case) is not applied.
    const LODVirModel& tRock = Fakes().tModels["rock_1"];
    EXPECT_FLOAT_EQ(tRock.avLodDistance[0], 1 * 4096.0f);
    EXPECT_FLOAT_EQ(tRock.avLodDistance[4], 50 * 4096.0f);
    const char* zInfo = nullptr;
    QTask* ptTreeSetting = QTask_GetNextSibling(QTask_GetFirstChild(LOD_GetGameContainer()));  // after LODSettings
    QTask_TriggerQTaskEvent(ptTreeSetting, TaskFiles_GetPrintQTaskInfoEvent(), &zInfo);
    ASSERT_NE(zInfo, nullptr);
    EXPECT_STREQ(zInfo, "Number of LODs: 3");
}

TEST_F(GameSettingsTest, MissionDetailOverridesAndIsTakenBack) {
    LOD_NewGameContainer(ptFlow);
    QTask* ptLevel = LoadMission();
    ASSERT_NE(LOD_GetMissionContainer(), nullptr);
    GameData_ApplyMission(1);
    const LODVirModel& tTree = Fakes().tModels["tree_1"];
    EXPECT_FLOAT_EQ(tTree.avLodDistance[0], 50 * 4096.0f);
    EXPECT_FLOAT_EQ(tTree.avLodDistance[4], 90 * 4096.0f);
    GameData_EndMission();
    EXPECT_EQ(LOD_GetMissionContainer(), nullptr);
    EXPECT_FLOAT_EQ(tTree.avLodDistance[0], 10 * 4096.0f);
    EXPECT_FLOAT_EQ(tTree.avLodDistance[4], 40 * 4096.0f);
    EXPECT_EQ(tTree.isExplicitLod, 1);
    QTask_Delete(ptLevel);
    // A model only the mission set has no settings of its own once the mission is gone.
    ScratchFolder::Put("mission/lod.qsc", ScratchFolder::Get("mission/lod.qsc") +
                                              "Task_New(-1, \"ModelLODSettings\", \"\", \"bush_1\", 1, 2, 3, 4, 5);\n");
    Fakes().tModels["bush_1"] = LODVirModel{};
    ptLevel = LoadMission();
    GameData_ApplyMission(0);
    EXPECT_EQ(Fakes().tModels["bush_1"].isExplicitLod, 1);
    QTask_Delete(ptLevel);  // the level's unload takes the container with it
    EXPECT_EQ(Fakes().tModels["bush_1"].isExplicitLod, 0);
    EXPECT_FLOAT_EQ(Fakes().tModels["tree_1"].avLodDistance[0], 10 * 4096.0f);
}

TEST_F(GameSettingsTest, PlayerSettingsApplyEveryValue) {
    QTask* ptConfig = HumanPlayerConfig_Load(ptFlow, "LOCAL:humanplayer/humanplayer.qsc");
    ASSERT_EQ(Fakes().nPlayerUpdates, 1);
    const HumanPlayerConfigItem& t = Fakes().tPlayer;
    EXPECT_FLOAT_EQ(t.vMovementSpeedScale, 1.25f);
    EXPECT_FLOAT_EQ(t.vUpwardJumpSpeed, 18.0f);
    EXPECT_FLOAT_EQ(t.vThrowVelocity, 15.0f);
    EXPECT_FLOAT_EQ(t.avSingleDamage[16], 4.0f);
    EXPECT_FLOAT_EQ(t.avMultiDamage[16], 2.0f);
    EXPECT_EQ(GameDataLog(), std::vector<std::string>({"cycle:3", "limit:0"}));
    // An item without scripts still applies every value, each time any is set.
    HumanPlayerConfigItem* ptItem = reinterpret_cast<HumanPlayerConfigItem*>(QTask_GetFirstChild(ptConfig));
    Mem_Free(ptItem->zWeaponCycleScript);
    Mem_Free(ptItem->zAmmoLimitScript);
    ptItem->zWeaponCycleScript = ptItem->zAmmoLimitScript = nullptr;
    ptItem->vPeekTime = 0.75f;
    GameDataLog().clear();
    QTask_TriggerQTaskEvent(&ptItem->tQTask, TaskParams_GetUpdateInternalDataEvent(), nullptr);
    EXPECT_EQ(Fakes().nPlayerUpdates, 2);
    EXPECT_FLOAT_EQ(Fakes().tPlayer.vPeekTime, 0.75f);
    EXPECT_FLOAT_EQ(Fakes().tPlayer.vMovementSpeedScale, 1.25f);
    EXPECT_TRUE(GameDataLog().empty());
    ParamList* ptList = TaskParams_GetList(HumanPlayerConfigItem_GetType());
    ASSERT_NE(ptList, nullptr);
    EXPECT_EQ(ptList->nCount, 10 + 34 + 2);
    EXPECT_STREQ(ptList->ptEntries[10].zLabel, "Right foot damage multiplier SINGLEPLAYER");
    EXPECT_STREQ(ptList->ptEntries[43].zLabel, "Head damage multiplier MULTIPLAYER");
}

TEST_F(GameSettingsTest, AISettingsFromTheScriptAndDefaults) {
    AISettings_Load(ptFlow);
    // An item made by a script has no creation context: the script sets its kind and values.
    // The base item of the script: hit points and the head's multiplier into the soldiers' table.
    HumanAIConfigItem* ptTough = AISettings_GetBaseItem(1);
    ASSERT_NE(ptTough, nullptr);
    EXPECT_FLOAT_EQ(ptTough->avValue[AISETTINGS_HIT_POINTS], 150.0f);
    EXPECT_FLOAT_EQ(Fakes().aavDamage[1][16], 4.0f);
    EXPECT_FLOAT_EQ(Fakes().aavDamage[0][16], 1.0f);
    // The items the script left out have the defaults.
    HumanAIConfigItem* ptNormal = AISettings_GetBaseItem(0);
    ASSERT_NE(ptNormal, nullptr);
    EXPECT_STREQ(ptNormal->zAIType, "HUMANAI_TYPE_C1_NORMAL_SOLDIER");
    EXPECT_FLOAT_EQ(ptNormal->avValue[AISETTINGS_DETECTION_TO_ATTACK_TIME], 2.0f);
    EXPECT_STREQ(ptNormal->zAccuracyText, "50%, 26%, 14%, 9%, 7%, 5%");
    HumanAIConfigItem* ptEasy = AISettings_GetScaleItem(0);
    ASSERT_NE(ptEasy, nullptr);
    EXPECT_FLOAT_EQ(ptEasy->avValue[AISETTINGS_HIT_POINTS], 1.0f);
    EXPECT_FLOAT_EQ(ptEasy->avValue[AISETTINGS_DETECTION_TO_ATTACK_TIME], 0.5f);
    EXPECT_FLOAT_EQ(AISettings_GetScaleItem(2)->avValue[AISETTINGS_HIT_POINTS], 2.0f);
    // "AI Type" 7 among base items and 3 among scale items are refused with a message.
    int nRefused = 0;
    for (const std::string& z : ErrorCapture::Warnings())
        if (z.find("\"AI Type\"") != std::string::npos && z.find("item ignored") != std::string::npos) nRefused++;
    EXPECT_EQ(nRefused, 2);
    int32 nItems = 0;
    for (QTask* p = QTask_GetFirstChild(AISettings_GetConfig()); p; p = QTask_GetNextSibling(p)) nItems++;
    EXPECT_EQ(nItems, 4 + 5 + 2);  // the script's four, five base and two scale items made
}

TEST_F(GameSettingsTest, AIValuesScaleClampAndConvert) {
    AISettings_Load(ptFlow);
    AISettingsValues tValues;
    EXPECT_FALSE(AISettings_ComputeValues(1, &tValues));  // no level running
    GameData_ApplyMission(2);
    ASSERT_TRUE(AISettings_ComputeValues(1, &tValues));
    const float* av = tValues.avValue;
    EXPECT_FLOAT_EQ(av[AISETTINGS_HIT_POINTS], 150 * 2 * 0.01f);
    EXPECT_FLOAT_EQ(av[AISETTINGS_ANIM_SPEED], 1.2f);                // 1.5 clamped
    EXPECT_FLOAT_EQ(av[AISETTINGS_MIN_RANGE_ACCURACY], 0.01f);       // 0.5 percent raised to 1
    EXPECT_FLOAT_EQ(av[AISETTINGS_MAX_RANGE_ACCURACY], 0.05f);
    EXPECT_FLOAT_EQ(av[AISETTINGS_ACCURACY_MED_RANGE], 50 * 4096.0f);
    EXPECT_FLOAT_EQ(av[AISETTINGS_GRENADE_TIMER], 4 * 30.0f);        // the difficulty does not scale it
    EXPECT_FLOAT_EQ(av[AISETTINGS_COMBAT_VIEW1_ALPHA], 30 * 0.017453292f);
    EXPECT_FLOAT_EQ(av[AISETTINGS_DETECTION_TO_ATTACK_TIME], 2 * 0.5f * 30.0f);
    // Equal medium and maximum ranges: the exponent over no span is guarded, not infinite.
    EXPECT_TRUE(std::isfinite(tValues.vAccuracyBaseMax));
    EXPECT_FLOAT_EQ(tValues.vAccuracyBaseMax, 1.0f);
    EXPECT_TRUE(std::isfinite(tValues.vAccuracyBaseMed));
    // In floats, as the curve is computed: e^g over 40 m comes out just above 5.5.
    EXPECT_STREQ(AISettings_GetBaseItem(1)->zAccuracyText, "1%, 2%, 6%, 10%, 10%, 10%");
    GameData_EndMission();
    EXPECT_FALSE(AISettings_ComputeValues(1, &tValues));
}

TEST_F(GameSettingsTest, AccuracyCurve) {
    struct Case {
        float vFrom, vTo, vSpan, vBase;
    } atCases[] = {
        {50, 10, 4, powf(0.2f, 0.25f)},
        {50, 10, 0, 1},   // equal ranges
        {50, 10, -3, 1},  // a maximum below the medium
        {0, 10, 4, 1},
    };
    for (const Case& c : atCases) EXPECT_FLOAT_EQ(AISettings_AccuracyBase(c.vFrom, c.vTo, c.vSpan), c.vBase);
    float e = AISettings_AccuracyBase(50, 10, 100), f = AISettings_AccuracyBase(10, 5, 100);
    EXPECT_NEAR(AISettings_ScaleByDifficulty(50, 10, 100, 200, e, f, 0), 50, 1e-3);
    EXPECT_NEAR(AISettings_ScaleByDifficulty(50, 10, 100, 200, e, f, 100), 10, 1e-3);
    EXPECT_NEAR(AISettings_ScaleByDifficulty(50, 10, 100, 200, e, f, 200), 5, 1e-3);
    EXPECT_NEAR(AISettings_ScaleByDifficulty(50, 10, 100, 200, e, f, 500), 5, 1e-3);  // held at the maximum
}

TEST_F(GameSettingsTest, WithoutTheScriptEveryItemHasDefaults) {
    std::filesystem::remove("common/ai/settings.qsc");
    AISettings_Load(ptFlow);
    for (int32 i = 0; i < AISETTINGS_SOLDIER_TYPES; i++) {
        ASSERT_NE(AISettings_GetBaseItem(i), nullptr);
        EXPECT_FLOAT_EQ(AISettings_GetBaseItem(i)->avValue[AISETTINGS_HIT_POINTS], 100.0f);
    }
    for (int32 i = 0; i < AISETTINGS_DIFFICULTIES; i++) {
        ASSERT_NE(AISettings_GetScaleItem(i), nullptr);
        EXPECT_FLOAT_EQ(AISettings_GetScaleItem(i)->avValue[AISETTINGS_ANIM_SPEED], 1.0f);
    }
    EXPECT_EQ(Script_EvaluateInt("DIFF_SCALE_GD_3"), 2);
}

}  // namespace
