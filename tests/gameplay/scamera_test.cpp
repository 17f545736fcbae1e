// Security cameras: a camera without its expression hangs and never sees; the detection delay by
// difficulty and at once in multiplayer; an enemy goes before a fallen friend; the sweep's timing
// and pauses; what the lens follows and how fast; two hits explode it on the next tick; a
// destroyed camera calls the guards every 31 ticks; a target deleted between ticks is none; a
// soldier's body is reported once and then ignored; the long beep's sound by what was seen.
#include <gtest/gtest.h>

#include <cmath>

#include "gameplay/alarm_fixture.h"
#include "gameplay/humans/soldier/humansoldier.h"
#include "gameplay/objects/alarm/scamera_internal.h"
#include "gameplay/weapons/fire/firetype.h"

namespace {

const float kDegree = 3.14159265f / 180.0f;

class SCameraTest : public AlarmTest {
protected:
    // A camera at (x, y, 2) metres looking along +y, on unless told otherwise.
    SCamera* Camera(double x, double y, const char* zOn = "1", float vGammaDeg = 0.0f) {
        SCamera* c = New<SCamera>(SCamera_GetTaskType());
        c->tHolderPosition = {x * M_UNITS, y * M_UNITS, 2.0 * M_UNITS};
        c->vCameraGamma = vGammaDeg * kDegree;
        if (zOn) SetExpression(&c->tOnExpression, zOn);
        Apply(c);
        return c;
    }
    static void Shoot(SCamera* c, float vDamage) {
        WeaponHitRecord tHit{};
        tHit.vDamageFactor = vDamage;
        QTask_TriggerQTaskEvent(reinterpret_cast<QTask*>(c->ptLens), ObjectEvents_GetEvent(OBJECTEVENT_WEAPON_HIT),
                                &tHit);
    }
    // Ticks from the first tick the lens tracks a target until isDetection, the first counted as 1.
    int32 TicksToDetection(SCamera* c) {
        int32 nFirst = -1;
        for (int32 i = 0; i < 400; i++) {
            Tick();
            if (nFirst < 0 && SCameraLens_GetTrackedTarget(c->ptLens)) nFirst = i;
            if (c->isDetection) return nFirst < 0 ? -1 : i - nFirst + 1;
        }
        return -1;
    }
};

TEST_F(SCameraTest, WithoutItsExpressionACameraHangsAtMinus75DegreesAndNeverDetects) {
    if (IsSkipped()) return;
    SCamera* c = Camera(200, 200, nullptr);
    Target(200, 205, 0);
    Tick(120);
    EXPECT_EQ(c->isOn, 0);
    EXPECT_EQ(c->isDetection, 0);
    EXPECT_NEAR(c->ptLens->vAlpha, -75.0f * kDegree, 1e-5f);
    EXPECT_EQ(SCameraLens_GetTrackedTarget(c->ptLens), nullptr);
}

TEST_F(SCameraTest, DetectionTakes112Or90Or67TicksByDifficultyAndIsAtOnceInMultiplayer) {
    if (IsSkipped()) return;
    struct Case {
        int32 eDifficulty;
        int32 eMode;
        int32 nTicks;
    } atCases[] = {{0, GAME_GAMEMODE_SINGLEPLAYER, 112},
                   {1, GAME_GAMEMODE_SINGLEPLAYER, 90},
                   {2, GAME_GAMEMODE_SINGLEPLAYER, 67},
                   {1, GAME_GAMEMODE_MULTIPLAYER, 1}};
    double x = 200;
    for (const Case& k : atCases) {
        Config_GetActiveProfile()->eDifficulty = k.eDifficulty;
        Game_SetGameMode(k.eMode);
        SCamera* c = Camera(x, 200);
        Target(x, 205, 0, SCamera_GetOwnerTeam() == 1 ? 0 : 1);
        EXPECT_EQ(TicksToDetection(c), k.nTicks) << k.eDifficulty << " " << k.eMode;
        x += 30;
    }
}

TEST_F(SCameraTest, AnEnemyGoesBeforeAFallenFriend) {
    if (IsSkipped()) return;
    SCamera* ptFallen = Camera(201, 206);
    Shoot(ptFallen, 1.0f);
    Tick();
    ASSERT_EQ(ptFallen->isDestroyed, 1);
    SCamera* c = Camera(200, 200);
    Tick(20);
    EXPECT_EQ(SCameraLens_GetTrackedTarget(c->ptLens), reinterpret_cast<QTask*>(ptFallen));
    EXPECT_EQ(c->isDeadFriend, 1);
    Human* h = Target(199, 205, 0);
    Tick(20);
    EXPECT_EQ(SCameraLens_GetTrackedTarget(c->ptLens), reinterpret_cast<QTask*>(h));
    EXPECT_EQ(c->isDeadFriend, 0);
}

TEST_F(SCameraTest, TheSweepTakes30TicksToTheRightLimitThen60BetweenLimitsWithItsPauses) {
    if (IsSkipped()) return;
    SCamera* c = Camera(200, 200);
    SCameraLens* l = c->ptLens;
    // The ticks on which the lens lands on a limit (its pause begins), counted from its first move.
    std::vector<int32> aLanded;
    int32 nFirstMove = -1;
    for (int32 i = 1; i <= 300; i++) {
        const float vBefore = l->vGamma;
        const int32 nDelayBefore = l->nGammaDelay;
        Tick();
        if (nFirstMove < 0 && l->vGamma != vBefore) nFirstMove = i;
        if (nDelayBefore == 0 && l->nGammaDelay > 0) aLanded.push_back(i - nFirstMove + 1);
    }
    ASSERT_GE(aLanded.size(), 3u);
    EXPECT_EQ(aLanded[0], 30);
    EXPECT_EQ(aLanded[1] - aLanded[0], 30 + 60);  // the pause of "Gamma Delay (s)" 1 s, then the way across
    EXPECT_EQ(aLanded[2] - aLanded[1], 30 + 60);
}

TEST_F(SCameraTest, FourDegreesOffTheAxisIsNotFollowedAndThirtyTurnsThreeQuartersOfADegreeATick) {
    if (IsSkipped()) return;
    struct Case {
        float vDegrees;
        float vStep;
    } atCases[] = {{4.0f, 0.0f}, {30.0f, 0.75f}, {-30.0f, -0.75f}};
    double x = 200;
    for (const Case& k : atCases) {
        SCamera* c = Camera(x, 200);
        const double a = (double)k.vDegrees * kDegree;
        Target(x - 8.0 * sin(a), 200 + 8.0 * cos(a), 1.3);
        float vBefore = 0;
        int isTracking = 0;
        for (int32 i = 0; i < 60 && !isTracking; i++) {
            vBefore = c->ptLens->vGamma;
            Tick();
            isTracking = SCameraLens_GetTrackedTarget(c->ptLens) != nullptr;
        }
        ASSERT_TRUE(isTracking) << k.vDegrees;
        vBefore = c->ptLens->vGamma;
        Tick();
        EXPECT_NEAR((c->ptLens->vGamma - vBefore) / kDegree, k.vStep, 1e-3f) << k.vDegrees;
        x += 30;
    }
}

TEST_F(SCameraTest, TwoHitsOfPointThreeExplodeTheLensOnTheNextTickAndLaterHitsChangeNothing) {
    if (IsSkipped()) return;
    SCamera* c = Camera(200, 200);
    Tick();
    Shoot(c, 0.3f);
    Tick();
    EXPECT_EQ(c->isDestroyed, 0);
    Shoot(c, 0.3f);
    EXPECT_EQ(c->ptLens->isExplode, 1);
    EXPECT_EQ(c->isDestroyed, 0);
    Tick();
    EXPECT_EQ(c->isDestroyed, 1);
    EXPECT_EQ(Explosions(), 1);
    const float vDamage = c->ptLens->vDamage;
    Shoot(c, 0.3f);
    Tick();
    EXPECT_EQ(c->ptLens->vDamage, vDamage);
    EXPECT_EQ(Explosions(), 1);
    EXPECT_EQ(c->isOn, 0);
}

TEST_F(SCameraTest, ADestroyedCameraCallsTheGuardsOnItsTickAndEvery31TicksAfter) {
    if (IsSkipped()) return;
    SCamera* c = Camera(200, 200);
    Tick(2);
    Shoot(c, 1.0f);
    Tick();
    const int32 nAt = LevelTick();
    Tick(70);
    EXPECT_EQ(TicksOf(AIEVENT_DESTROYED_CAMERA), (std::vector<int32>{nAt, nAt + 31, nAt + 62}));
}

// The tracked target is held weakly: deleting it between ticks leaves the lens with none, and
// nothing reads the freed task.
TEST_F(SCameraTest, ATargetDeletedBetweenTicksIsNone) {
    if (IsSkipped()) return;
    SCamera* c = Camera(200, 200);
    Human* h = Target(200, 205, 0);
    for (int32 i = 0; i < 40 && !SCameraLens_GetTrackedTarget(c->ptLens); i++) Tick();
    ASSERT_EQ(SCameraLens_GetTrackedTarget(c->ptLens), reinterpret_cast<QTask*>(h));
    QTask_Delete(reinterpret_cast<QTask*>(h));
    EXPECT_EQ(SCameraLens_GetTrackedTarget(c->ptLens), nullptr);
    Tick(5);
    EXPECT_EQ(c->isDetection, 0);
    EXPECT_EQ(c->nDetectionTime, 0);
}

// A soldier of the camera's own side lying dead in its view is reported once: the camera follows the
// body until its detection, and from then on the body is no target any more.
class SCameraBodyTest : public SCameraTest {
protected:
    void SetUp() override {
        SCameraTest::SetUp();
        if (IsSkipped()) return;
        HumanSoldier_RegisterTaskType();
        isSoldierRegistered = true;
    }
    void TearDown() override {
        if (ptBody) QTask_Delete(ptBody);
        if (isSoldierRegistered) HumanSoldier_UnregisterTaskType();
        SCameraTest::TearDown();
    }
    // A dead soldier of the camera's side lying at (x, y) metres (its brain and tick are not run).
    HumanSoldier* Body(double x, double y) {
        ptBody = QTask_New(ptTargets, HumanSoldier_GetTaskType(), nullptr, __FILE__, __LINE__);
        HumanSoldier* s = HumanSoldier_From(ptBody);
        *Human_GetPosition(&s->tHuman) = {x * M_UNITS, y * M_UNITS, 0.0};
        s->tHuman.isInWorld = 1;
        s->tHuman.isDead = 1;
        s->tHuman.eTeam = SCamera_GetOwnerTeam();
        return s;
    }
    QTask* ptBody = nullptr;
    bool isSoldierRegistered = false;
};

TEST_F(SCameraBodyTest, ABodyIsReportedOnceAndIgnoredAfterwards) {
    if (IsSkipped()) return;
    SCamera* c = Camera(200, 200);
    HumanSoldier* s = Body(200, 205);
    int32 nDetections = 0, i = 0;
    for (; i < 300 && !c->isDetection; i++) Tick();
    ASSERT_EQ(c->isDetection, 1) << "the body was never reported";
    EXPECT_EQ(c->isDeadFriend, 1);
    EXPECT_EQ(s->isSeenDeadByCamera, 1);
    for (i = 0; i < 300; i++) {
        Tick();
        nDetections += c->isDetection;
        EXPECT_EQ(SCameraLens_GetTrackedTarget(c->ptLens), nullptr) << "tick " << i;
    }
    EXPECT_EQ(nDetections, 0);
    EXPECT_EQ(c->nDetectionTime, 0);
}

// What a camera beeps once it has seen something, by its sound's name: an enemy "camera_beep_l", a
// body of its own side "camera_beep_al". Only the one name is defined in each case: the long beep
// plays only when the camera asks for that name.
class SCameraSoundTest : public SCameraBodyTest {
protected:
    static void SetUpTestSuite() { WaveCapture_Setup(); }
    static void TearDownTestSuite() { WaveCapture_Cleanup(); }
    void TearDown() override {
        if (!IsSkipped()) {
            DeleteLevelObjects();
            tSounds.Free();
        }
        SCameraBodyTest::TearDown();
    }
    // The lens's long beep once its camera has detected, with only zDefined among the sounds.
    bool LongBeepAfterDetection(SCamera* c) {
        for (int32 i = 0; i < 300 && !c->isDetection; i++) {
            Tick();
            SoundSys_UpdateVoices();
        }
        return c->isDetection && SCameraLens_GetTrackedTarget(c->ptLens) && c->ptLens->ptLongBeepSound &&
               c->ptLens->ptLongBeepSound->pxObject;
    }
    AlarmSoundDefinitions tSounds;
};

TEST_F(SCameraSoundTest, AnEnemySeenBeepsCameraBeepLAndABodyCameraBeepAl) {
    if (IsSkipped()) return;
    struct Case {
        const char* zDefined;
        bool isEnemy;
        bool isBeep;
    } atCases[] = {{"camera_beep_l", true, true},
                   {"camera_beep_al", true, false},
                   {"camera_beep_al", false, true},
                   {"camera_beep_l", false, false}};
    for (const Case& k : atCases) {
        SCOPED_TRACE(std::string(k.zDefined) + (k.isEnemy ? " enemy" : " body"));
        ASSERT_TRUE(tSounds.Load({k.zDefined}));
        SCamera* c = Camera(200, 200);
        Human* h = nullptr;
        if (k.isEnemy) h = Target(200, 205, 0, SCamera_GetOwnerTeam() == 1 ? 0 : 1);
        else Body(200, 205);
        EXPECT_EQ(LongBeepAfterDetection(c), k.isBeep);
        EXPECT_EQ(c->isDetection, 1) << "seen in every case";
        QTask_Delete(reinterpret_cast<QTask*>(c));
        if (h) QTask_Delete(reinterpret_cast<QTask*>(h));
        if (ptBody) QTask_Delete(ptBody), ptBody = nullptr;
        tSounds.Free();
    }
}

TEST_F(SCameraTest, The65thLensStopsTheProgram) {
    if (IsSkipped()) return;
    for (int32 i = 0; i < SCAMERA_MAX_LENSES; i++) Camera(10.0 * i, -300, nullptr);
    EXPECT_DEATH((Error_ClearHandlers(), Error_SetFatalHandler([](const char* z) { return fprintf(stderr, "%s\n", z); }),
                  Camera(0, -400, nullptr)),
                 "QTaskList is full");
}

}  // namespace
