// The sounds of a body, on OpenAL Soft's file output with definitions of a small sounds.qsc: the
// footstep pattern and its ground's names, wading volumes, the crouching and multiplayer steps,
// the pause between pain cries, the ladder pattern, and animation triggers the type does not know.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "game/data/animtrigger.h"
#include "game/data/material.h"
#include "gameplay/human_fixture.h"
#include "sound/sounddefs.h"
#include "sound/soundsys.h"
#include "support/wave_capture.h"

namespace {

// What one sound instance was told.
struct Heard {
    // Copied out as a string, because the sound it comes from is deleted as soon as it has been
    // noted.
    std::string zName;
    float vVolume2;
    float vDistanceScale;
};

class HumanSoundTest : public HumanTest {
protected:
    // The wave capture is set up once for the whole suite, not for each test, so the tests share
    // it.
    static void SetUpTestSuite() { WaveCapture_Setup(); }
    static void TearDownTestSuite() { WaveCapture_Cleanup(); }

    QTask* ptDefs = nullptr;
    // The human holds only a pointer to this material, so it lives in the fixture and outlasts the
    // human, which goes in TearDown.
    GameMaterial tGround = {};
    Human* h = nullptr;

    void SetUp() override {
        HumanTest::SetUp();
        ASSERT_FALSE(SoundSys_IsOff());
        std::string z;
        std::vector<std::string> azNames = {"wade_01", "wade_02", "pain_a", "pain_b", "fall_0", "fall_1", "fall_2"};
        for (int32 i = 0; i < 8; i++) {
            azNames.push_back("walk_" + std::to_string(i));
            azNames.push_back("run_" + std::to_string(i));
            // Water steps are numbered from 1 and the walk and run steps from 0, so i = 0 gives
            // walk_0, run_0 and water_w_01.
            azNames.push_back("water_w_0" + std::to_string(i + 1));
        }
        for (int32 i = 1; i <= 4; i++) {
            azNames.push_back("walk_ladder_" + std::to_string(i));
            azNames.push_back("swim_0" + std::to_string(i));
        }
        // The definitions differ in name alone, so a difference in volume or distance between two
        // sounds comes from the playing code and not from the data.
        for (const std::string& n : azNames)
            z += "DefineSound(\"" + n + "\", \"none\", 0, 0, 0, 1, 1, 10, -1, -1, -1, -1, FALSE);\n";
        std::filesystem::create_directories("sounds");
        ScratchFolder::Put("sounds/sounds.qsc", z);
        ptDefs = SoundSys_LoadDefinitions(nullptr, "LOCAL:sounds");
        // Stops the test here if the definitions did not load; the later expectations all depend
        // on these names.
        ASSERT_NE(SoundSys_FindDef("walk_0"), nullptr);
        for (int32 i = 0; i < 8; i++) {
            snprintf(tGround.azWalkSound[i], MATERIAL_NAME_SIZE, "walk_%d", i);
            snprintf(tGround.azRunSound[i], MATERIAL_NAME_SIZE, "run_%d", i);
        }
        for (int32 i = 0; i < 3; i++) snprintf(tGround.azDeadBodyLandSound[i], MATERIAL_NAME_SIZE, "fall_%d", i);
        h = NewHuman();
        // Without ground contact a footstep trigger is silent, so each test starts with the human
        // standing on tGround.
        h->tCollision.isGroundContact = 1;
        h->tCollision.ptSoundSet = &tGround;
    }
    void TearDown() override {
        // The tree goes before the definitions, so that no sound instance outlives the definition
        // it was started from. Clearing ptRoot keeps the base TearDown from meeting a deleted
        // task.
        if (ptRoot) QTask_Delete(ptRoot);
        ptRoot = nullptr;
        if (ptDefs) QTask_Delete(ptDefs);
        HumanTest::TearDown();
    }
    // Sends the event straight to the human, as an animation's key would, with no animation
    // playing. The request lives on the stack, so it is valid only during the call.
    void Trigger(int32 nKey) {
        AnimTriggerRequest tRequest = {nKey, nullptr, T(h), nullptr};
        QTask_TriggerQTaskEvent(T(h), AnimTrigger_GetTriggerEvent(), &tRequest);
    }
    // Every sound instance under the root, in tree order; the heard list is emptied with them.
    std::vector<Heard> TakeHeard() {
        std::vector<Heard> a;
        Collect(ptRoot, &a);
        return a;
    }
    static void Collect(QTask* p, std::vector<Heard>* pa) {
        for (QTask* c = QTask_GetFirstChild(p); c;) {
            // Read before the body, since c may be deleted there and could no longer give its
            // sibling.
            QTask* ptNext = QTask_GetNextSibling(c);
            if (QTask_IsQTaskTypeDerived(QTask_GetType(c), SoundDefSound_GetType())) {
                SoundDefSound* s = reinterpret_cast<SoundDefSound*>(c);
                pa->push_back(Heard{s->zName, s->tLevels.vVolume2, s->tBase.vDistanceScale});
                QTask_Delete(c);
            } else {
                // Other tasks are kept but searched, so a sound is found at any depth, such as
                // under the human.
                Collect(c, pa);
            }
            c = ptNext;
        }
    }
    static std::vector<std::string> Names(const std::vector<Heard>& a) {
        std::vector<std::string> z;
        for (const Heard& t : a) z.push_back(t.zName);
        return z;
    }
};

TEST_F(HumanSoundTest, FootstepsFollowTheStepPatternAndItsWrap) {
    const int32 anPattern[31] = {0, 1, 2, 3, 4, 5, 6, 7, 3, 6, 1, 4, 2, 0, 7, 5,
                                 1, 3, 5, 7, 0, 2, 4, 6, 0, 2, 4, 7, 5, 1, 3};
    // One step more than the pattern has entries: step 31 is entry 31 % 31 = 0, so walk_0 must
    // sound again.
    for (int32 i = 0; i < 32; i++) {
        Trigger(HUMANANIM_TRIGGER_FEETSOUND);
        EXPECT_EQ(Names(TakeHeard()), std::vector<std::string>{"walk_" + std::to_string(anPattern[i % 31])}) << i;
    }
    // Running takes the second row; no ground contact or a dead body makes no step.
    h->isRunning = 1;
    Trigger(HUMANANIM_TRIGGER_FEETSOUND);
    // Running shares the walking counter: after 32 steps it stands at 32 % 31 = 1, and entry 1 of
    // the pattern is 1.
    EXPECT_EQ(Names(TakeHeard()), std::vector<std::string>{"run_1"});
    h->tCollision.isGroundContact = 0;
    Trigger(HUMANANIM_TRIGGER_FEETSOUND);
    h->tCollision.isGroundContact = 1;
    h->isDead = 1;
    Trigger(HUMANANIM_TRIGGER_FEETSOUND);
    EXPECT_TRUE(TakeHeard().empty());
    // 33 steps sounded, 33 % 31 = 2: the two silent triggers did not move the counter.
    EXPECT_EQ(h->nFeetSoundSequence, 2);
}

TEST_F(HumanSoundTest, WadingIsLouderInDeeperWater) {
    const struct {
        // At 4096 units to the metre the depths are 2 m for full volume and 0.7 m for half.
        float vDepth, vVolume;
    } atCases[] = {{8192.0f, 1.0f}, {2867.2f, 0.5f}};
    for (auto& c : atCases) {
        h->vWaterDepth = c.vDepth;
        // Back to the first entry, so that both depths expect the same water_w_01.
        h->nFeetSoundSequence = 0;
        Trigger(HUMANANIM_TRIGGER_FEETSOUND);
        std::vector<Heard> a = TakeHeard();
        ASSERT_EQ(Names(a), (std::vector<std::string>{"water_w_01", "wade_01"}));
        EXPECT_NEAR(a[1].vVolume2, c.vVolume, 1e-3f) << c.vDepth;
    }
}

TEST_F(HumanSoundTest, ACrouchingStepInMultiplayerCarriesFartherAndSofter) {
    h->ePose = HUMAN_POSE_CROUCH;
    Trigger(HUMANANIM_TRIGGER_FEETSOUND);
    std::vector<Heard> a = TakeHeard();
    ASSERT_EQ(a.size(), 1u);
    EXPECT_FLOAT_EQ(a[0].vVolume2, 0.5f);
    EXPECT_FLOAT_EQ(a[0].vDistanceScale, 1.0f);
    Game_SetGameMode(GAME_GAMEMODE_MULTIPLAYER);
    Trigger(HUMANANIM_TRIGGER_FEETSOUND);
    a = TakeHeard();
    ASSERT_EQ(a.size(), 1u);
    EXPECT_FLOAT_EQ(a[0].vVolume2, 0.5f);
    // Only the distance scale depends on the game mode; the crouching volume is 0.5 in both.
    EXPECT_FLOAT_EQ(a[0].vDistanceScale, 1.5f);
}

TEST_F(HumanSoundTest, PainCriesKeepTheirPause) {
    const char* const azPain[] = {"pain_a", "pain_b"};
    Human_PlayPainSound(h, azPain, 2);
    TickClock(20);
    Human_PlayPainSound(h, azPain, 2);
    // Two cries were asked for 20 ticks apart and one sounded: the pause is at least 30 ticks.
    EXPECT_EQ(TakeHeard().size(), 1u);
    TickClock(60);
    Human_PlayPainSound(h, azPain, 2);
    // 80 ticks after the first cry even the longest pause, 59 ticks, is over. The list was emptied
    // above, so this counts the third request alone.
    EXPECT_EQ(TakeHeard().size(), 1u);
    EXPECT_GE(h->nNextHitTick, Level_GetTicks() + 30);
    EXPECT_LT(h->nNextHitTick, Level_GetTicks() + 60);
}

TEST_F(HumanSoundTest, LadderStepsFollowTheirPatternUnlessWalking) {
    const int32 anPattern[] = {1, 2, 3, 4, 2, 3, 2, 3, 4, 3, 2, 1, 1};
    for (int32 n : anPattern) {
        Human_PlayLadderStep(h);
        EXPECT_EQ(Names(TakeHeard()), std::vector<std::string>{"walk_ladder_" + std::to_string(n)});
    }
    // Or-ed in, so the human's other signals stay as they are.
    h->State.bStateSignal |= HUMAN_SIGNAL_WALKING;
    Human_PlayLadderStep(h);
    EXPECT_TRUE(TakeHeard().empty());
    EXPECT_EQ(h->nClimbLadderSoundSequence, 2);
}

TEST_F(HumanSoundTest, SwimStrokesStartAtTheSecondEntryOfTheirPattern) {
    const int32 anPattern[] = {2, 3, 4, 2, 3, 1, 4, 2, 1, 4, 3, 1, 2};
    for (int32 n : anPattern) {
        Human_PlaySwimStroke(h);
        EXPECT_EQ(Names(TakeHeard()), std::vector<std::string>{"swim_0" + std::to_string(n)});
    }
}

TEST_F(HumanSoundTest, DeadBodiesFallInTurnAndUnknownTriggersAreIgnored) {
    ErrorCapture tCapture;
    // Four triggers for three sounds, so the last one wraps round to fall_0.
    for (int32 i = 0; i < 4; i++) Trigger(HUMANANIM_TRIGGER_DEADBODY_SOUND);
    EXPECT_EQ(Names(TakeHeard()), (std::vector<std::string>{"fall_0", "fall_1", "fall_2", "fall_0"}));
    // A trigger the type does not serve comes from animation data: reported once, nothing else.
    Trigger(7);
    // Sent a second time so that the single report counted below shows the repeat was kept quiet.
    Trigger(7);
    EXPECT_TRUE(TakeHeard().empty());
    int32 nReports = 0;
    for (const std::string& z : ErrorCapture::Warnings()) nReports += z.find("Unknown animtrigger for human: 7") != std::string::npos;
    EXPECT_EQ(nReports, 1);
}

}  // namespace
