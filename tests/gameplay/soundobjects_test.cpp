// The level's sound objects in small object files, with sound on OpenAL Soft's wave-file output: a
// generator plays what a script under it names and comes back playing after a save game; a
// conditional sound starts on each rising edge of its condition (only once with "OneShot", which
// then also stops its children), by definition or by sample; the environment sound starts its rain
// quietly and its echo probe finds walls beside the listener, each level falling to 0 in 90 ticks.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/serialize.h"
#include "base/resource.h"
#include "gameplay/levelobjects_fixture.h"
#include "gameplay/objects/level/conditionalsound.h"
#include "gameplay/objects/level/environmentsound.h"
#include "gameplay/objects/level/soundgenerator.h"
#include "sound/sounddefs.h"
#include "sound/sounddevice.h"
#include "sound/soundsys.h"
#include "support/wave_capture.h"
#include "world/worldquery.h"

namespace {

const double METRE = 4096.0;

void Wall_Eval(QTask* ptQTask, void* pxContext) {
    WorldFilterRecord* ptRecord = static_cast<WorldFilterRecord*>(pxContext);
    ptRecord->bResult = ptRecord->ptAsking != ptQTask;
}

// A wall across the x axis at vX: it answers every trace that crosses it, unless it is the task
// that the trace leaves out.
struct Wall {
    DynCubeObj tObj;
    double vX;
};

void Wall_Trace(QTask* ptQTask, void* pxContext) {
    TraceQuery* q = static_cast<TraceQuery*>(pxContext);
    if (!World_PassesFilter(ptQTask, q->eFilterEvent, q->pxFilterContext)) return;
    const double vX = reinterpret_cast<Wall*>(ptQTask)->vX;
    for (int32 s = 0; s < q->nSegments; s++) {
        const Vector3d &a = q->patStarts[s], &b = q->patEnds[s];
        if ((a.vX - vX) * (b.vX - vX) > 0.0 || a.vX == b.vX) continue;
        const double t = (vX - a.vX) / (b.vX - a.vX);
        TraceResult* r = &q->patResults[s];
        r->isHit = 1;
        r->ptHitTask = ptQTask;
        r->tHitPoint = {vX, a.vY + (b.vY - a.vY) * t, a.vZ + (b.vZ - a.vZ) * t};
    }
}


class SoundObjectsTest : public LevelObjectsTest {
protected:
    static void SetUpTestSuite() { WaveCapture_Setup(); }
    static void TearDownTestSuite() { WaveCapture_Cleanup(); }

    void SetUp() override {
        LevelObjectsTest::SetUp();
        ASSERT_TRUE(SoundDevice_IsOpen());
        SoundSys_SetTickRate(30);
        Use(SoundGenerator_RegisterTaskType, SoundGenerator_UnregisterTaskType);
        Use(ConditionalSound_RegisterTaskType, ConditionalSound_UnregisterTaskType);
        Use(EnvironmentSound_RegisterTaskType, EnvironmentSound_UnregisterTaskType);
        Script_RegisterDynamicIntVariable("Gate", &nGate);
        // "bell" rings once (a twentieth of a second), "hum" loops, "rain_2" is the default rain.
        AddSample("ding", 0.05);
        AddSample("drone", 1.0);
        std::filesystem::create_directories("defs");
        ScratchFolder::Put("defs/sounds.qsc",
                           "DefineSound(\"bell\", \"ding\", 0, 0, 0, 1, 1, 50, -1, -1, -1, -1, FALSE);\n"
                           "DefineSound(\"hum\", \"drone\", 0, 0, 0, 1, 1, 50, -1, -1, -1, -1, TRUE);\n"
                           "DefineSound(\"rain_2\", \"drone\", 0, 0, 0, 0.8, 1, 50, -1, -1, -1, -1, TRUE);\n");
        ptDefinitions = QTask_New(nullptr, QTask_GetBaseType(), nullptr, __FILE__, __LINE__);
        ASSERT_NE(SoundSys_LoadDefinitions(ptDefinitions, "LOCAL:defs"), nullptr);
    }
    void TearDown() override {
        QTask_DeleteChildren(ptRoot);
        QTask_Delete(ptDefinitions);
        SoundSys_StopAll();
        Script_UnregisterDynamicVariable("Gate");
        if (eWall != QTASK_TYPE_UNDEFINED) QTaskType_Delete(eWall);
        LevelObjectsTest::TearDown();
    }
    void AddSample(const std::string& zName, double vSeconds) {
        atData.push_back(WaveCapture_Rgsf(16, 1, 22050, (uint32_t)(vSeconds * 22050)));
        const std::string zPath = "LOCAL:sounds/" + zName + ".wav";
        Resource_AddROM(zPath.c_str(), (int32)atData.back().size(), atData.back().data());
        ASSERT_NE(SoundDevice_LoadSample(zPath.c_str(), (int32)atData.back().size(), 1), nullptr);
    }
    // A game tick of the level: the objects run, then the sound system updates its voices.
    void GameTick(int32 nTicks = 1) {
        for (int32 i = 0; i < nTicks; i++) {
            Tick();
            SoundSys_UpdateVoices();
        }
    }
    // The first sound instance among the task's children, or null.
    static QTask* SoundOf(QTask* ptOwner) { return NextSound(QTask_GetFirstChild(ptOwner)); }
    static QTask* NextSound(QTask* ptFrom) {
        for (QTask* p = ptFrom; p; p = QTask_GetNextSibling(p))
            if (QTask_IsQTaskTypeDerived(QTask_GetType(p), SoundDefBase_GetType())) return p;
        return nullptr;
    }
    static QTask* NewWall(uint16 eType, QTask* ptParent, double vX) {
        Wall* w = reinterpret_cast<Wall*>(QTask_New(ptParent, eType, nullptr, __FILE__, __LINE__));
        w->vX = vX;
        DynCubeObj_ResetWorldLinks(&w->tObj);
        const Vector3d tAt{vX, 0.0, 0.0};
        World_AddObject(World_ptCurrentWorld, &w->tObj, &tAt, (float)(12.0 * METRE), 1);
        return &w->tObj.tQObj.tQTask;
    }
    // The deletion takes the wall out of the world with it.
    static void DeleteWall(QTask* ptWall) { QTask_Delete(ptWall); }
    uint16 WallType() {
        if (eWall == QTASK_TYPE_UNDEFINED) {
            eWall = QTaskType_New("TestWall", (int32)sizeof(Wall), DynCubeObj_GetType(), 0, 0);
            QTask_LinkQTaskEventHandler(eWall, QTASK_EVENT_TRACELINES, Wall_Trace, __FILE__, __LINE__);
            QTask_LinkQTaskEventHandler(eWall, QTASK_EVENT_COLLISIONEVAL, Wall_Eval, __FILE__, __LINE__);
            QTaskType_SetGroup(eWall, WORLD_COLLISION_GROUP);
        }
        return eWall;
    }

    int32 nGate = 0;
    QTask* ptDefinitions = nullptr;
    uint16 eWall = QTASK_TYPE_UNDEFINED;
    std::vector<std::vector<uint8_t>> atData;
};

SoundGenerator* Generator(QTask* p) { return reinterpret_cast<SoundGenerator*>(p); }
ConditionalSound* Conditional(QTask* p) { return reinterpret_cast<ConditionalSound*>(p); }

// A sequence command whose run expression plays the bell, every tick.
const char* const soundobjects_zPlayBell =
    "Task_New(-1, \"SequenceCommand\", \"\", \"1\", \"SoundGenerator_PlaySound(\\\"bell\\\")\", \"0\", \"\")";

/*
==============================================================================
SOUND GENERATOR
==============================================================================
*/
TEST_F(SoundObjectsTest, AScriptUnderAGeneratorPlaysOnItAndAScriptElsewhereDoesNothing) {
    Run({"SoundGenerator", "SequenceCommand"},
        std::string("Task_New(1, \"SoundGenerator\", \"bellgen\", ") + soundobjects_zPlayBell + ");\n" +
            "Task_New(2, \"SoundGenerator\", \"quiet\");\n" +
            "Task_New(3, \"SequenceCommand\", \"\", \"1\", \"SoundGenerator_PlaySound(\\\"hum\\\")\", \"0\", \"\");\n");
    SoundGenerator* ptPlaying = Generator(LevelQTaskID_GetTask(1));
    SoundGenerator* ptQuiet = Generator(LevelQTaskID_GetTask(2));
    ASSERT_NE(ptPlaying, nullptr);
    ASSERT_NE(ptQuiet, nullptr);
    EXPECT_EQ(Script_EvaluateInt("SoundGenerator_PlaySound(\"hum\")"), 0);
    GameTick();
    EXPECT_STREQ(ptPlaying->zSound, "bell");
    EXPECT_EQ(ptPlaying->isPlaying, 1);
    EXPECT_NE(SoundOf(&ptPlaying->tQTask), nullptr);
    EXPECT_EQ(Script_EvaluateInt("SoundGenerator_1.isPlaying"), 1);
    EXPECT_STREQ(ptQuiet->zSound, "");
    EXPECT_EQ(ptQuiet->isPlaying, 0);
    EXPECT_EQ(SoundOf(&ptQuiet->tQTask), nullptr);
    // The natives reach nobody between the ticks.
    EXPECT_EQ(Script_EvaluateInt("SoundGenerator_StopSound()"), 0);
    EXPECT_EQ(ptPlaying->isPlaying, 1);
    // An unknown definition creates nothing and leaves the generator silent.
    SoundGenerator_Stop(ptPlaying);
    snprintf(ptPlaying->zSound, sizeof(ptPlaying->zSound), "%s", "no_such_sound");
    SoundGenerator_Play(ptPlaying);
    EXPECT_EQ(ptPlaying->isPlaying, 0);
    EXPECT_EQ(SoundOf(&ptPlaying->tQTask), nullptr);
}

// Saved while its looping sound plays, a generator plays it again once the save is loaded into
// the level made anew; one whose sound rang out by itself is saved as not playing.
TEST_F(SoundObjectsTest, AGeneratorSavedWhilePlayingResumesAfterLoadingAndOneThatRangOutDoesNot) {
    const std::string zLevel = "Task_New(1, \"SoundGenerator\", \"looping\");\nTask_New(2, \"SoundGenerator\", \"once\");\n";
    Run({"SoundGenerator"}, zLevel);
    SoundGenerator* ptLooping = Generator(LevelQTaskID_GetTask(1));
    SoundGenerator* ptOnce = Generator(LevelQTaskID_GetTask(2));
    snprintf(ptLooping->zSound, sizeof(ptLooping->zSound), "%s", "hum");
    snprintf(ptOnce->zSound, sizeof(ptOnce->zSound), "%s", "bell");
    SoundGenerator_Play(ptLooping);
    SoundGenerator_Play(ptOnce);
    GameTick(10);  // the bell's instance ends after its twentieth of a second
    EXPECT_EQ(SoundOf(&ptOnce->tQTask), nullptr);
    Serialize_Serialize("LOCAL:trial.sav", ptRoot);

    QTask_DeleteChildren(ptRoot);
    LevelQTaskID_ClearAll();
    Run({"SoundGenerator"}, zLevel);
    ptLooping = Generator(LevelQTaskID_GetTask(1));
    ptOnce = Generator(LevelQTaskID_GetTask(2));
    EXPECT_EQ(ptLooping->isPlaying, 0);
    ASSERT_EQ(Serialize_DeSerialize("LOCAL:trial.sav", ptRoot), 1) << Serialize_GetLastError();
    EXPECT_STREQ(ptLooping->zSound, "hum");
    EXPECT_EQ(ptLooping->isPlaying, 1);
    EXPECT_NE(SoundOf(&ptLooping->tQTask), nullptr);
    EXPECT_STREQ(ptOnce->zSound, "bell");
    EXPECT_EQ(ptOnce->isPlaying, 0);
    EXPECT_EQ(SoundOf(&ptOnce->tQTask), nullptr);
}

/*
==============================================================================
CONDITIONAL SOUND
==============================================================================
*/
// The condition ("Gate") over the ticks, and what the sound does: how often it started, and how
// often its child (a sequence command noting 1) ran.
TEST_F(SoundObjectsTest, AConditionalSoundStartsOnEachRisingEdgeAndAPlayedOneShotIsDone) {
    const struct {
        const char* zCase;
        const char* zSound;
        int isOneShot;
        std::vector<int32> anGate;
        int32 nStarts;
        int32 nChildRuns;
        uint8 hasPlayed;
    } atCases[] = {
        {"held true", "hum", 0, {1, 1, 1, 1}, 1, 4, 1},
        {"false, true again", "hum", 0, {1, 1, 0, 1, 1}, 2, 5, 1},
        {"never true", "hum", 0, {0, 0, 0}, 0, 3, 0},
        // A one-shot starts once; from the tick after, neither it nor its children run.
        {"one-shot", "hum", 1, {1, 1, 0, 1, 1}, 1, 1, 1},
        // An unknown definition does not count: every rising edge tries again.
        {"unknown", "nothing", 1, {1, 0, 1}, 0, 3, 0},
    };
    for (const auto& t : atCases) {
        SCOPED_TRACE(t.zCase);
        LevelObjectsNotes().clear();
        nGate = 0;
        Run({"ConditionalSound", "SequenceCommand"},
            std::string("Task_New(1, \"ConditionalSound\", \"bell\", \"Gate\", \"") + t.zSound +
                "\", 4096.0, 8192.0, 0.0, 0, " + std::to_string(t.isOneShot) + ", 0, " +
                "Task_New(-1, \"SequenceCommand\", \"\", \"1\", \"Note(1)\", \"0\", \"\"));\n");
        ConditionalSound* c = Conditional(LevelQTaskID_GetTask(1));
        ASSERT_NE(c, nullptr);
        int32 nStarts = 0;
        QTask* ptLast = nullptr;
        for (int32 nGateNow : t.anGate) {
            nGate = nGateNow;
            GameTick();
            QTask* ptSound = SoundOf(&c->tQTask);
            if (ptSound && ptSound != ptLast) nStarts++;
            ptLast = ptSound;
            if (ptSound) {
                // A definition sound plays at "Position".
                const SoundDefSound* s = reinterpret_cast<const SoundDefSound*>(ptSound);
                EXPECT_DOUBLE_EQ(s->avPosition[0], 4096.0);
                EXPECT_DOUBLE_EQ(s->avPosition[1], 8192.0);
            }
        }
        EXPECT_EQ(nStarts, t.nStarts);
        EXPECT_EQ((int32)LevelObjectsNotes().size(), t.nChildRuns);
        EXPECT_EQ(c->hasPlayed, t.hasPlayed);
        EXPECT_EQ(c->nPlayTick, -1);
        EXPECT_EQ(Script_EvaluateInt("ConditionalSound_1.isRun"), nGate);
        QTask_DeleteChildren(ptRoot);
        LevelQTaskID_ClearAll();
    }
}

// Simple mode plays the sample itself; the start always counts, and an unknown sample is found
// not playing at the next tick.
TEST_F(SoundObjectsTest, ASimpleConditionalSoundPlaysTheSampleAndAnUnknownOneStillCountsAsPlayed) {
    nGate = 1;
    Run({"ConditionalSound"}, "Task_New(1, \"ConditionalSound\", \"sample\", \"Gate\", \"drone\", 0.0, 0.0, 0.0, 1, 0, 0);\n"
                              "Task_New(2, \"ConditionalSound\", \"missing\", \"Gate\", \"nosample\", 0.0, 0.0, 0.0, 1, 0, 0);\n");
    ConditionalSound* ptSample = Conditional(LevelQTaskID_GetTask(1));
    ConditionalSound* ptMissing = Conditional(LevelQTaskID_GetTask(2));
    GameTick();
    EXPECT_EQ(SoundSys_GetActiveVoiceCount(), 1);
    EXPECT_EQ(SoundSys_IsHandlePlaying(&ptSample->tHandle), 1);
    EXPECT_EQ(SoundOf(&ptSample->tQTask), nullptr);
    for (ConditionalSound* c : {ptSample, ptMissing}) {
        EXPECT_EQ(c->hasPlayed, 1);
        EXPECT_EQ(c->isPlaying, 1);
    }
    // Replayed each tick while it plays, the voice outlives the sound system's updates.
    GameTick(3);
    EXPECT_EQ(ptSample->isPlaying, 1);
    EXPECT_EQ(SoundSys_GetActiveVoiceCount(), 1);
    EXPECT_EQ(ptMissing->isPlaying, 0);
}

/*
==============================================================================
ENVIRONMENT SOUND
==============================================================================
*/
TEST_F(SoundObjectsTest, TheRainSoundStartsAtLevelZero) {
    QTask* ptQTask = Run({"EnvironmentSound"}, "Task_New(1, \"EnvironmentSound\", \"ambience\", 0, 1, 0, 0, \"rain_2\");\n");
    ASSERT_NE(ptQTask, nullptr);
    const EnvironmentSound* e = reinterpret_cast<const EnvironmentSound*>(ptQTask);
    EXPECT_STREQ(e->zRainSound, "rain_2");
    EXPECT_EQ(e->vRainLevel, 0.0f);
    QTask* ptSound = SoundOf(ptQTask);
    ASSERT_NE(ptSound, nullptr);
    EXPECT_EQ(NextSound(QTask_GetNextSibling(ptSound)), nullptr);  // made once
    const SoundDefSound* ptRain = reinterpret_cast<const SoundDefSound*>(ptSound);
    EXPECT_FLOAT_EQ(ptRain->tLevels.vVolume, 0.8f);
    EXPECT_EQ(ptRain->tLevels.vVolume2, 0.0f);
}

// The listener looks north (the identity): a wall 1.5 m east lifts the right side's first band;
// walls further off lift their bands, and beyond 10 m nothing. Walking away, the level falls to 0
// in exactly 90 ticks.
TEST_F(SoundObjectsTest, TheEchoBandReachesOneBesideAWallAndFallsToZeroInNinetyTicks) {
    QTask* ptQTask = Run({"EnvironmentSound"}, "Task_New(1, \"EnvironmentSound\", \"ambience\", 1, 0, 0, 0, \"rain_2\");\n");
    EnvironmentSound* e = reinterpret_cast<EnvironmentSound*>(ptQTask);
    double avListener[3] = {0.0, 0.0, 1.7 * METRE};
    const float avNorth[10] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
    EnvironmentSound_SetListener(avListener, avNorth);
    const struct {
        double vMetres;  // the wall's x: positive east (right), negative west (left)
        int32 nSide, nBand;
    } atCases[] = {
        {1.5, 1, 0}, {-1.5, 0, 0}, {2.5, 1, 1}, {3.5, 1, 2}, {-4.5, 0, 2}, {5.5, 1, 3}, {-9.5, 0, 3}, {10.5, -1, -1},
    };
    for (const auto& t : atCases) {
        SCOPED_TRACE(t.vMetres);
        QTask* ptWall = NewWall(WallType(), ptRoot, t.vMetres * METRE);
        GameTick();
        for (int32 nSide = 0; nSide < ENVIRONMENTSOUND_SIDES; nSide++)
            for (int32 nBand = 0; nBand < ENVIRONMENTSOUND_BANDS; nBand++)
                EXPECT_EQ(e->avEcho[nSide][nBand], nSide == t.nSide && nBand == t.nBand ? 1.0f : 0.0f)
                    << nSide << " " << nBand;
        DeleteWall(ptWall);
        // The next case starts from silence.
        for (auto& av : e->avEcho)
            for (float& v : av) v = 0.0f;
    }
    QTask* ptWall = NewWall(WallType(), ptRoot, 1.5 * METRE);
    GameTick();
    ASSERT_EQ(e->avEcho[1][0], 1.0f);
    avListener[0] = -20.0 * METRE;  // walked off, 21.5 m from the wall
    GameTick(89);
    EXPECT_GT(e->avEcho[1][0], 0.0f);
    GameTick();
    EXPECT_EQ(e->avEcho[1][0], 0.0f);
    // Without a listener the probe has nothing to measure from.
    EnvironmentSound_SetListener(nullptr, nullptr);
    avListener[0] = 0.0;
    GameTick();
    EXPECT_EQ(e->avEcho[1][0], 0.0f);
    DeleteWall(ptWall);
}

}  // namespace
