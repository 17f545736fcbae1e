// Ambient sound areas: the volume by the listener's place (ramp, margin, building fade), the
// pauses between sounds, the name list with its limits, and the noise level the guards' hearing
// asks for.
#include "brain_fixture.h"

#include "base/qreference.h"
#include "sound/sounddefs.h"
#include "sound/soundsys.h"
#include "support/wave_capture.h"

class AmbientAreaTest : public BrainTest {
protected:
    QTask* ptMicRoot = nullptr;
    SoundSysMicrophone* ptMic = nullptr;

    // The sound device writes to a file (OpenAL Soft's file output): no sound card is needed.
    static void SetUpTestSuite() { WaveCapture_Setup(); }
    static void TearDownTestSuite() { WaveCapture_Cleanup(); }

    void SetUp() override {
        BrainTest::SetUp();
        ptMicRoot = QTask_New(nullptr, QTask_GetBaseType(), nullptr, __FILE__, __LINE__);
        ptMic = reinterpret_cast<SoundSysMicrophone*>(SoundSysMicrophone_Create(ptMicRoot, nullptr, nullptr, nullptr));
        AmbientArea_SetMicrophone(&ptMic->tQTask);
    }
    void TearDown() override {
        AmbientArea_SetMicrophone(nullptr);
        QTask_Delete(ptMicRoot);
        BrainTest::TearDown();
    }
    // An area at the origin with the defaults (1 m box, 10 m falloff, fade 2/3 s).
    AmbientArea* Area(const char* zSoundDef = "", float vNoise = 0.0f, double vAtX = 0.0) {
        AmbientArea* a = AmbientArea_New(ptRoot);
        const Vector3d tAt = {vAtX * kMetre, 0.0, 0.0}, tSize = {1.0, 1.0, 1.0};
        const Matrix3 tAxes = {{1, 0, 0, 0, 1, 0, 0, 0, 1}, 0};
        AmbientArea_Setup(a, &tAt, &tSize, &tAxes, 10.0, zSoundDef);
        a->vNoiseLevel = vNoise;
        QTask_TriggerQTaskEvent(&a->tQTask, TaskParams_GetUpdateInternalDataEvent(), nullptr);
        return a;
    }
    void Listen(double x, double y, int32 nZone = 0) {
        ptMic->avPosition[0] = x * kMetre;
        ptMic->avPosition[1] = y * kMetre;
        ptMic->avPosition[2] = 0.0;
        ptMic->nZone = nZone;
    }
};

TEST_F(AmbientAreaTest, TheVolumeClimbsByOneTwentyFirstPerTickToTheTargetOfThePlace) {
    AmbientArea* a = Area();
    Listen(6, 0);  // 5 m into the 10 m margin: target 0.5
    for (int i = 1; i <= 10; i++) {
        Tick();
        EXPECT_NEAR(a->vVolume, i / 21.0, 1e-9) << "tick " << i;
    }
    Tick();
    EXPECT_NEAR(a->vTargetVolume, 0.5, 1e-9);
    EXPECT_NEAR(a->vVolume, 0.5, 1e-9);
    Listen(12, 0);  // out of the margin: silent at once
    Tick();
    EXPECT_EQ(a->vVolume, 0.0);
}

TEST_F(AmbientAreaTest, InsideABuildingAnAreaForOutsideFadesOverTwentyOneTicks) {
    AmbientArea* a = Area();
    a->isInsideBuildings = 0;
    Listen(0, 0);
    Tick(25);
    ASSERT_NEAR(a->vVolume, 1.0, 1e-9);
    Listen(0, 0, 1);
    Tick(20);
    EXPECT_NEAR(a->vVolume, 1.0 / 21.0, 1e-9);
    Tick();
    EXPECT_NEAR(a->vVolume, 0.0, 1e-9);
}

TEST_F(AmbientAreaTest, SoundsStartSixtyTicksApartWithAMinimumDelayOfTwoSeconds) {
    std::filesystem::create_directories("defs");
    ScratchFolder::Put("defs/sounds.qsc", "DefineSound(\"lake\", \"lake\", 0, 0, 0, 1, 0, 25, -1, -1, -1, -1, FALSE);\n");
    SoundSys_LoadDefinitions(ptRoot, "LOCAL:defs");
    ASSERT_NE(SoundSys_FindDef("lake"), nullptr);
    AmbientArea* a = Area("lake");
    a->vMinDelay = 2.0;
    Listen(50, 0);  // silent: the pause starts again with every tick
    Tick();
    Listen(0, 0);
    int32 nFirst = 0;
    for (int32 i = 1; i <= 100 && !nFirst; i++) {
        Tick();
        if (a->ptSoundRef) nFirst = i;
    }
    EXPECT_EQ(nFirst, 60);
    // The one-shot ends (a definition without a sample ends at once): the next pause counts
    // from the tick that finds it ended.
    if (QTask* ptSound = static_cast<QTask*>(QReference_GetObjectOrNull(a->ptSoundRef))) QTask_Delete(ptSound);
    int32 nNext = 0;
    for (int32 i = 1; i <= 100 && !nNext; i++) {
        Tick();
        if (a->ptSoundRef) nNext = i;
    }
    EXPECT_EQ(nNext, 61);
}

TEST_F(AmbientAreaTest, TheNameListKeepsEightNamesOfThirtyOneCharacters) {
    AmbientArea* a = Area("birds, water;wind");
    EXPECT_EQ(a->nSoundNames, 3);
    EXPECT_STREQ(a->azSoundName[2], "wind");
    EXPECT_TRUE(tErrors.Warnings().empty());
    // At capacity: a ninth name is left out, a long one cut; each reported.
    const std::string zLong(40, 'x');
    AmbientArea* b = Area(("a b c d e f g " + zLong + " ninth").c_str());
    EXPECT_EQ(b->nSoundNames, 8);
    EXPECT_EQ(std::string(b->azSoundName[7]), std::string(31, 'x'));
    EXPECT_EQ(tErrors.Warnings().size(), 2u);
}

TEST_F(AmbientAreaTest, TheNoiseLevelIsTheLoudestAreaHoldingThePoint) {
    Area("", 0.3f);
    Area("", 0.7f, 3.0);
    Area("", 1.5f, 100.0);
    const struct {
        double x;
        float vNoise;
    } atCases[] = {
        {1.0, 0.7f},    // inside both
        {-10.0, 0.3f},  // the first's margin only
        {-11.0, 0.0f},  // exactly on the first's outer margin: not counted
        {100.0, 1.0f},  // a level of 1.5 counts as 1.0
        {50.0, 0.0f},
    };
    for (const auto& t : atCases) {
        const Vector3d p = {t.x * kMetre, 0.0, 0.0};
        EXPECT_FLOAT_EQ(AmbientArea_GetNoiseLevel(&p), t.vNoise) << t.x;
    }
}
