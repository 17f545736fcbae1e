// The alarm panel, the generator and the radio: the alarm tells every AI human once when it comes
// on and once when it goes off, and counts itself in the player's statistics; a blown-up panel
// falls silent without telling; the trigger remembers its last tick; the generator's backup power
// comes back after its delay for good; the radio plays and pauses at random; the level has one
// alarm controller at a time.
#include <gtest/gtest.h>

#include "gameplay/alarm_fixture.h"
#include "gameplay/weapons/fire/firetype.h"
#include "script/script.h"

namespace {

// Alarms, triggers and generators are driven here through script expressions, most of which read
// this one integer under the name Gate, so a test switches an installation by assigning it and
// ticking the level. The helpers create an object, set its expressions and then apply them.
// Results are read from the object's fields or from the events the fixture's listener has
// recorded. A second fixture adds sound definitions and counts the sound tasks under their owners.
// Setup may skip, so test bodies and teardowns check for that before touching anything.
int32 g_nGate = 0;

class AlarmControlTest : public AlarmTest {
protected:
    void SetUp() override {
        AlarmTest::SetUp();
        if (IsSkipped()) return;
        // The variable is global and outlives a test, so it is reset before each one to start with
        // the gate closed.
        g_nGate = 0;
        Script_RegisterDynamicIntVariable("Gate", &g_nGate);
    }
    void TearDown() override {
        if (!IsSkipped()) Script_UnregisterDynamicVariable("Gate");
        AlarmTest::TearDown();
    }
    // A null argument leaves that expression unset, which is itself a tested case. The model name
    // and expressions must be in place before Apply.
    AlarmControl* MakeAlarm(const char* zAlarm, const char* zTrigger = nullptr) {
        AlarmControl* a = New<AlarmControl>(AlarmControl_GetTaskType());
        Name(a->tTerminal.tExplode.zModel, "thin", sizeof(a->tTerminal.tExplode.zModel));
        if (zAlarm) SetExpression(&a->tAlarmExpression, zAlarm);
        if (zTrigger) SetExpression(&a->tTriggerExpression, zTrigger);
        Apply(a);
        return a;
    }
    Generator* MakeGenerator(int isBackup) {
        Generator* g = New<Generator>(Generator_GetTaskType());
        SetExpression(&g->tOnExpression, "Gate");
        g->isUseBackupTimer = (uint8)isBackup;
        Apply(g);
        return g;
    }
    // Sends the weapon-hit event straight to the object, with no gun or bullet involved. The
    // untyped pointer lets panels and generators share it.
    static void Shoot(void* p, float vDamage) {
        WeaponHitRecord tHit{};
        tHit.vDamageFactor = vDamage;
        QTask_TriggerQTaskEvent(static_cast<QTask*>(p), ObjectEvents_GetEvent(OBJECTEVENT_WEAPON_HIT), &tHit);
    }
};

TEST_F(AlarmControlTest, AlarmOnTellsOnceAndCountsThePlayerAndOffTellsOnce) {
    if (IsSkipped()) return;
    Human* ptPlayer = Target(0, -5, 0);
    // Level ID 0 makes this human the player whose statistics count the alarm. The ID is cleared
    // at the end of the test, before the teardown deletes the human.
    LevelQTaskID_Set(0, reinterpret_cast<QTask*>(ptPlayer));
    MakeAlarm("Gate");
    Tick(3);
    EXPECT_EQ(Count(AIEVENT_ALARMON), 0);
    g_nGate = 1;
    // Several ticks with the gate held open must still give one event: the alarm tells on the
    // change, not on each tick it is on.
    Tick(5);
    EXPECT_EQ(Count(AIEVENT_ALARMON), 1);
    EXPECT_EQ(ptPlayer->nTimesAlarmTriggered, 1);
    EXPECT_EQ(AlarmControl_IsAlarm(), 1);
    g_nGate = 0;
    Tick(5);
    EXPECT_EQ(Count(AIEVENT_ALARMOFF), 1);
    EXPECT_EQ(Count(AIEVENT_ALARMON), 1);
    EXPECT_EQ(ptPlayer->nTimesAlarmTriggered, 1);
    LevelQTaskID_ClearTask(reinterpret_cast<QTask*>(ptPlayer));
}

TEST_F(AlarmControlTest, ABlownPanelClearsTheAlarmWithoutTellingAnyone) {
    if (IsSkipped()) return;
    // The constant expression never goes false, so the alarm can only clear through the explosion.
    AlarmControl* a = MakeAlarm("1");
    Tick();
    ASSERT_EQ(a->isAlarm, 1);
    Shoot(a, 1.0f);
    Tick(3);
    EXPECT_EQ(a->tTerminal.tExplode.isExploded, 1);
    EXPECT_EQ(a->isAlarm, 0);
    EXPECT_EQ(Count(AIEVENT_ALARMOFF), 0);
}

TEST_F(AlarmControlTest, TheTriggerKeepsItsLastTickAndWithoutAnExpressionStaysAtMinusTenThousand) {
    if (IsSkipped()) return;
    AlarmControl* a = MakeAlarm(nullptr);
    AlarmControl* b = MakeAlarm(nullptr, "Gate");
    Tick(4);
    g_nGate = 1;
    Tick();
    // Read right after the single tick with the gate open; the six closed ticks that follow must
    // not move the stored value.
    const int32 nAt = LevelTick();
    g_nGate = 0;
    Tick(6);
    EXPECT_EQ(a->nTriggerLastTick, -10000);
    EXPECT_EQ(b->nTriggerLastTick, nAt);
    EXPECT_EQ(b->isTrigger, 0);
}

TEST_F(AlarmControlTest, TheLastControlCreatedIsTheControllerAndDeletingEitherLeavesNone) {
    if (IsSkipped()) return;
    // Pass 0 deletes the newer control first, pass 1 the older. Either way the controller becomes
    // null and the survivor does not take over.
    for (int isDeleteFirst : {0, 1}) {
        AlarmControl* a = MakeAlarm(nullptr);
        AlarmControl* b = MakeAlarm(nullptr);
        EXPECT_EQ(AlarmControl_Get(), b);
        QTask_Delete(reinterpret_cast<QTask*>(isDeleteFirst ? a : b));
        EXPECT_EQ(AlarmControl_Get(), nullptr) << isDeleteFirst;
        QTask_Delete(reinterpret_cast<QTask*>(isDeleteFirst ? b : a));
    }
}

TEST_F(AlarmControlTest, BackupPowerIsOffForTenSecondsThenOnForGood) {
    if (IsSkipped()) return;
    g_nGate = 1;
    Generator* g = MakeGenerator(1);
    Tick(3);
    ASSERT_EQ(g->isOn, 1);
    g_nGate = 0;
    std::vector<int32> aOff;
    // The run is 20 ticks longer than the delay: power is off in ticks 0 to 299, which is 300
    // ticks or ten seconds at 30 a second, and on again in 300 to 319.
    for (int32 i = 0; i < 320; i++) {
        Tick();
        if (!g->isOn) aOff.push_back(i);
    }
    ASSERT_EQ(aOff.size(), 300u);
    EXPECT_EQ(aOff.front(), 0);
    EXPECT_EQ(aOff.back(), 299);
    // Once the backup has come on, neither a second loss of the gate nor a hit may switch the
    // power off.
    g_nGate = 1;
    Tick(3);
    g_nGate = 0;
    Shoot(g, 5.0f);
    Tick(10);
    EXPECT_EQ(g->isOn, 1);
}

TEST_F(AlarmControlTest, WithoutTheBackupTimerPowerFollowsTheExpression) {
    if (IsSkipped()) return;
    g_nGate = 1;
    Generator* g = MakeGenerator(0);
    Tick(2);
    EXPECT_EQ(g->isOn, 1);
    g_nGate = 0;
    // Longer than the 300-tick backup delay, so a power that came back by timer would show.
    Tick(400);
    EXPECT_EQ(g->isOn, 0);
    EXPECT_EQ(g->nBackupTimer, -1);
}

TEST_F(AlarmControlTest, ARadioOfOneNamePausesBetween150And299Ticks) {
    if (IsSkipped()) return;
    Radio* r = New<Radio>(Radio_GetTaskType());
    SetExpression(&r->tOnExpression, "1");
    Apply(r);
    Tick();
    int32 nTurns = 0;
    for (int32 i = 0; i < 3000; i++) {
        const int32 nBefore = r->nPause;
        Tick();
        // The pause counts down between turns, so a rise marks a newly drawn one, and only then is
        // its range checked.
        if (r->nPause > nBefore) {
            nTurns++;
            EXPECT_GE(r->nPause, 150);
            EXPECT_LE(r->nPause, 299);
        }
    }
    EXPECT_GT(nTurns, 10);
    EXPECT_EQ(r->isOn, 1);
}

}  // namespace

// The installations' sounds, on OpenAL Soft's wave-file output: a generator hums while its power
// is on and plays its shutdown sound once, left where it stands, when the power goes off.
namespace {

class AlarmSoundTest : public AlarmControlTest {
protected:
    static void SetUpTestSuite() { WaveCapture_Setup(); }
    static void TearDownTestSuite() { WaveCapture_Cleanup(); }
    void SetUp() override {
        AlarmControlTest::SetUp();
        if (IsSkipped()) return;
        ASSERT_TRUE(tSounds.Load({"hum", "stop"}));
    }
    void TearDown() override {
        if (!IsSkipped()) {
            // Sounds are tasks under the installations and under ptDynamic, so both are emptied
            // before the definitions they were made from are freed.
            DeleteLevelObjects();
            QTask_DeleteChildren(ptDynamic);
            tSounds.Free();
        }
        AlarmControlTest::TearDown();
    }
    static int32 Sounds(QTask* ptOwner) { return AlarmSoundDefinitions::Sounds(ptOwner); }
    void GameTick(int32 nTicks) {
        for (int32 i = 0; i < nTicks; i++) {
            Tick();
            SoundSys_UpdateVoices();
        }
    }
    AlarmSoundDefinitions tSounds;
};

TEST_F(AlarmSoundTest, AGeneratorHumsWhileOnAndPlaysItsShutdownSoundOnce) {
    if (IsSkipped()) return;
    g_nGate = 1;
    Generator* g = MakeGenerator(0);
    // The names are set after Apply but before the first tick, in time for the generator to start
    // its hum.
    Name(g->zRunSound, "hum", sizeof(g->zRunSound));
    Name(g->zShutdownSound, "stop", sizeof(g->zShutdownSound));
    QTask* ptGenerator = reinterpret_cast<QTask*>(g);
    GameTick(2);
    EXPECT_EQ(Sounds(ptGenerator), 1);
    EXPECT_EQ(Sounds(ptDynamic), 0);
    g_nGate = 0;
    GameTick(1);
    EXPECT_EQ(Sounds(ptGenerator), 0);
    // The shutdown sound hangs under ptDynamic and not under the generator, so it does not depend
    // on its owner.
    EXPECT_EQ(Sounds(ptDynamic), 1);
    GameTick(60);
    EXPECT_EQ(Sounds(ptGenerator), 0);
    // The tone lasts a twentieth of a second and may be gone by now, so none or one is accepted;
    // two would mean it was started again.
    EXPECT_LE(Sounds(ptDynamic), 1);
    EXPECT_EQ(g->isOn, 0);
}

}  // namespace
