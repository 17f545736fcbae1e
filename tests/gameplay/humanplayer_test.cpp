// The player's machines and its tick: a state's init runs in the tick it is entered and its update
// from the next, the fire double tap completes on the release, one tick runs its 25 steps in their
// order, the category keys choose weapons (the grenade family in its ring), a played-back weapon
// selection that is no weapon id changes nothing, a second player deletes itself, and a state not
// written yet says so once.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "game/data/weapontype.h"
#include "gameplay/humans/humanmove.h"
#include "gameplay/humans/player/humaninputrecord.h"
#include "gameplay/humans/player/humanplayer.h"
#include "gameplay/humans/player/humanplayerinput.h"
#include "gameplay/humans/player/states/humanplayerstates.h"
#include "weapons_fixture.h"

SLOTS_FAKE(PlayerStep, PlayerStepSlots, PLAYERSTEP_SLOTS);

namespace {

/*
==============================================================================
THE MACHINE ALONE
==============================================================================
*/
std::vector<std::string>& Log() {
    static std::vector<std::string> a;
    return a;
}
void Update1(StateMachine*, QTask*) { Log().push_back("update 1"); }
void Init1(StateMachine* m, QTask*) {
    Log().push_back("init 1");
    m->pfCurrent = Update1;
}
void Exit0(StateMachine*, QTask*) { Log().push_back("exit 0"); }
const StateMachineFunction g_apfInit[2] = {nullptr, Init1};
void Update0(StateMachine* m, QTask* o) {
    Log().push_back("update 0");
    StateMachine_SetState(m, o, 1, 2);
}
void Init0(StateMachine* m, QTask*) {
    Log().push_back("init 0");
    m->pfCurrent = Update0;
}
const StateMachineFunction g_apfInitBoth[2] = {Init0, Init1};
const StateMachineFunction g_apfExit[2] = {Exit0, nullptr};

TEST(StateMachineTest, AnInitRunsInTheEntryTickAndItsUpdateFromTheNext) {
    Log().clear();
    StateMachine m{};
    m.pInitTable = g_apfInitBoth;
    m.pExitTable = g_apfExit;
    m.nStatePreviousState = -1;
    m.pfCurrent = g_apfInitBoth[0];
    for (int i = 0; i < 3; i++) StateMachine_Run(&m, nullptr);
    const std::vector<std::string> azExpected = {"init 0", "update 0", "exit 0", "init 1", "update 1"};
    EXPECT_EQ(Log(), azExpected);
    EXPECT_EQ(m.nStateState, 1);
    EXPECT_EQ(m.nStatePreviousState, 0);
    // A state without an init (or outside the table) is refused and nothing changes.
    m.pInitTable = g_apfInit;
    EXPECT_EQ(StateMachine_SetState(&m, nullptr, 0, 2), 0);
    EXPECT_EQ(StateMachine_SetState(&m, nullptr, 7, 2), 0);
    EXPECT_EQ(m.nStateState, 1);
}

// The fire bit of each tick, from a script: 'x' held, '.' released.
const char* g_zScript = "";
int g_nTick = 0;
void ScriptedSignal(StateMachine* m, QTask*) {
    m->bStateSignal = g_zScript[g_nTick] == 'x' ? HUMANPLAYER_SIGNAL_FIRE : 0;
    g_nTick++;
}

TEST(StateMachineTest, TheFireDoubleTapCompletesInTheTickOfTheRelease) {
    const struct {
        const char* zScript;
        int nCompletedAt;  // -1: never
    } atCases[] = {
        {"xx..xx.", 6},        // pressed, released, pressed, released: done on the second release
        {"x.x.", 3},
        {"xxxxxx.x.", 8},      // held for six ticks is still a tap
        {"xxxxxxx.x.", -1},    // held for seven is not
        {"x.......x.", -1},    // released for seven ticks: too slow
        {"x.x", -1},           // not yet released
    };
    for (const auto& c : atCases) {
        StateMachine m{};
        m.pfPreUpdate = ScriptedSignal;
        m.ptSequenceTable = HumanPlayer_GetBodySequences(&m.nStateSequence);
        m.nStateCompletedSequence = -1;
        g_zScript = c.zScript;
        g_nTick = 0;
        int nAt = -1;
        for (int i = 0; c.zScript[i]; i++) {
            StateMachine_Run(&m, nullptr);
            if (m.nStateCompletedSequence == 0 && nAt < 0) nAt = i;
        }
        EXPECT_EQ(nAt, c.nCompletedAt) << c.zScript;
    }
}

/*
==============================================================================
THE PLAYER
==============================================================================
*/
std::vector<std::string>& Trace() {
    static std::vector<std::string> a;
    return a;
}

class HumanPlayerTest : public WeaponsTest {
protected:
    PlayerStepSlotsFake tSteps;
    float av[HUMANINPUT_CHANNELS] = {};

    void RegisterAfterWeapons() override {
        Human_RegisterTaskTypes();
        HumanPlayer_RegisterTaskType();
        Game_SetGameMode(GAME_GAMEMODE_SINGLEPLAYER);
        World_ptCurrentWorld = World_Create(64);
    }
    void UnregisterAfterWeapons() override {
        HumanPlayer_SetStepObserver(nullptr);
        tSteps.Remove();
        World_Delete(World_ptCurrentWorld);
        World_ptCurrentWorld = nullptr;
        HumanPlayer_UnregisterTaskType();
        Human_UnregisterTaskTypes();
    }
    QTask* NewOwner() override {
        tSlots.pfGetHumanType = Human_GetTaskType;
        tSlots.Install();
        QTask* ptPlayer = NewPlayer();
        // A level's damage settings give the player a limit; without one he would be dead at once.
        if (HumanPlayer* p = ptPlayer ? HumanPlayer_From(ptPlayer) : nullptr) p->tHuman.Damage.vLimit = 1.0f;
        return ptPlayer;
    }
    QTask* NewPlayer() { return QTask_New(ptRoot, HumanPlayer_GetTaskType(), nullptr, __FILE__, __LINE__); }
    HumanPlayer* P() { return HumanPlayer_From(ptHuman); }
    // One tick's record with the channels set (the others 0, WeaponSelect none).
    void Tick(std::initializer_list<std::pair<int32, float>> atSet = {}) {
        for (float& v : av) v = 0.0f;
        av[HUMANINPUT_WEAPON_SELECT] = HUMANINPUT_NO_WEAPON;
        for (const auto& t : atSet) av[t.first] = t.second;
        HumanUpdateContext tContext = {av};
        QTask_TriggerOptionalQTaskEvent(ptHuman, Human_GetUpdateEvent(), &tContext);
    }
    int32 Id(const char* zId) { return WeaponType_GetByName(zId)->tId.nIndex; }
    // The ChangeWeapon state holsters the held weapon (its animation runs to its end), activates the
    // chosen one and draws it: ticks until the change is done, a second at most.
    void FinishWeaponChange() {
        for (int32 i = 0; i < 30 && P()->nChangeWeaponID != -1; i++) Tick();
        Tick();
    }
};

TEST_F(HumanPlayerTest, OneTickRunsItsStepsInTheirOrder) {
    tSteps.pfScanActivation = [](Human*) { Trace().push_back("slot: activation"); };
    tSteps.pfUpdateView = [](Human*) { Trace().push_back("slot: view"); };
    tSteps.pfComputeCamera = [](Human*) { Trace().push_back("slot: camera"); };
    tSteps.pfUpdatePickups = [](HumanPlayer*) { Trace().push_back("slot: pickups"); };
    tSteps.pfRecoverRecoil = [](Human*) { Trace().push_back("slot: recoil"); };
    tSteps.Install();
    HumanPlayer_SetStepObserver([](const char* z) { Trace().push_back(z); });
    Trace().clear();
    Tick();
    const std::vector<std::string> azExpected = {
        "jump wait", "death test", "activation scan", "slot: activation", "weapon category keys",
        "weapon selection", "activate lock", "water", "hands free", "steep ground", "computer keys",
        "state machines", "walk and run", "climb dispatchers", "hit signal cleared", "turn and view", "slot: view",
        "movement speed scale", "dead swimmer", "movement", "prone ground", "animation and camera", "slot: camera",
        "fire and release", "proximity and pickups", "slot: pickups", "decays", "recoil recovery", "slot: recoil",
        "time stamp"};
    EXPECT_EQ(Trace(), azExpected);
}

TEST_F(HumanPlayerTest, TheMachinesStartInStandAndReadyAndTheStatesInitRunsOnTheFirstTick) {
    HumanPlayer* p = P();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(HumanPlayer_GetCurrent(), p);
    EXPECT_EQ(p->tHuman.State.nStateState, HUMANPLAYER_STATE_STAND);
    EXPECT_EQ(p->Action.nStateState, HUMANPLAYER_ACTION_READY);
    EXPECT_EQ(p->eRequestedUpperBody, 0);
    Tick();
    EXPECT_EQ(p->eRequestedUpperBody, 1) << "Stand's init ran";
    EXPECT_EQ(p->eCurrentUpperBody, 1) << "Ready's init ran";
    EXPECT_EQ(p->tHuman.pStateAnimTable[HUMANPLAYER_STATE_STAND], 60);  // "tense"
    EXPECT_EQ(p->tHuman.pStateAnimTable[HUMANPLAYER_STATE_PRONE], 120);
    EXPECT_EQ(Item("WEAPON_ID_KNIFE")->isActive, 1) << "a single-player player carries the knife";
}

TEST_F(HumanPlayerTest, CategoryKeysChooseAWeaponAndTheGrenadeKeyStepsThroughItsFamily) {
    // The fixture's shotgun and small clip stand in for a flash bang (6) and a smoke grenade (7).
    WeaponType_GetByName("WEAPON_ID_SHOTGUN")->eCategory = 6;
    WeaponType_GetByName("WEAPON_ID_SMALLCLIP")->eCategory = 7;
    for (const char* z : {"WEAPON_ID_GRENADE", "WEAPON_ID_SHOTGUN", "WEAPON_ID_SMALLCLIP"}) Weapon_Add(ptHandler, z, 1);
    Arm("WEAPON_ID_RIFLE");
    const int32 nKey = HUMANINPUT_WEAPON_CATEGORY_1 + 3;  // WeaponCategory4
    // With a primary weapon held the first press takes a grenade; then 6, 7 and round to 4.
    for (const char* zNext : {"WEAPON_ID_GRENADE", "WEAPON_ID_SHOTGUN", "WEAPON_ID_SMALLCLIP", "WEAPON_ID_GRENADE"}) {
        Tick();
        Tick({{nKey, 1.0f}});
        ASSERT_EQ(P()->nChangeWeaponID, Id(zNext)) << zNext;
        // The change itself is the ChangeWeapon state's: holstered, activated and drawn.
        FinishWeaponChange();
        ASSERT_EQ(Weapon_GetShownWeaponType(ptHandler), WeaponType_GetByName(zNext));
        ASSERT_EQ(P()->nChangeWeaponID, -1);
    }
    // Category 3 (channel 28) takes the rifle; pressed while a category's weapon is held, nothing new.
    Tick();
    Tick({{HUMANINPUT_WEAPON_CATEGORY_1 + 2, 1.0f}});
    EXPECT_EQ(P()->nChangeWeaponID, Id("WEAPON_ID_RIFLE"));
}

TEST_F(HumanPlayerTest, APlayedBackWeaponSelectionThatIsNoWeaponChangesNothing) {
    Arm("WEAPON_ID_KNIFE");
    Weapon_Add(ptHandler, "WEAPON_ID_PISTOL", 1);
    for (float v : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 1.0e30f,
                    -1.0e30f, 99.0f, -7.5f}) {
        P()->nChangeWeaponID = -1;
        Tick({{HUMANINPUT_WEAPON_SELECT, v}});
        EXPECT_EQ(P()->nChangeWeaponID, -1) << v;
    }
    Tick({{HUMANINPUT_WEAPON_SELECT, (float)Id("WEAPON_ID_PISTOL") + 0.75f}});  // truncated toward zero
    EXPECT_EQ(P()->nChangeWeaponID, Id("WEAPON_ID_PISTOL"));
}

TEST_F(HumanPlayerTest, NextWeaponWrapsRoundTheCycleAndSkipsWeaponsWithoutAmmunition) {
    Script_EvaluateInt("DefineHumanPlayerWeaponCycle(WEAPON_ID_KNIFE, WEAPON_ID_PISTOL, WEAPON_ID_SHOTGUN)");
    ASSERT_EQ(HumanPlayer_GetWeaponCycleCount(), 3);
    Weapon_Add(ptHandler, "WEAPON_ID_PISTOL", 1);
    Arm("WEAPON_ID_KNIFE");
    Tick({{HUMANINPUT_NEXT_WEAPON, 1.0f}});
    EXPECT_EQ(P()->nChangeWeaponID, Id("WEAPON_ID_PISTOL"));
    FinishWeaponChange();
    ASSERT_EQ(Weapon_GetShownWeaponType(ptHandler), WeaponType_GetByName("WEAPON_ID_PISTOL"));
    Tick();
    Tick({{HUMANINPUT_NEXT_WEAPON, 1.0f}});  // the shotgun is not carried: round to the knife
    EXPECT_EQ(P()->nChangeWeaponID, Id("WEAPON_ID_KNIFE"));
    FinishWeaponChange();
    ASSERT_EQ(Weapon_GetShownWeaponType(ptHandler), WeaponType_GetByName("WEAPON_ID_KNIFE"));
    Tick();
    Tick({{HUMANINPUT_PREV_WEAPON, 1.0f}});  // back from the first entry to the last carried
    EXPECT_EQ(P()->nChangeWeaponID, Id("WEAPON_ID_PISTOL"));
    Script_EvaluateInt("DefineHumanPlayerWeaponCycle()");
}

TEST_F(HumanPlayerTest, ASecondPlayerDeletesItselfAndTheFirstStays) {
    QTask* ptSecond = NewPlayer();
    ASSERT_NE(ptSecond, nullptr);
    EXPECT_EQ(HumanPlayer_GetCurrent(), P());
    EXPECT_EQ(HumanPlayer_From(ptSecond)->tHuman.isDelete, 1);
    QTaskRef* ptRef = QTaskRef_New(ptSecond, __FILE__, __LINE__);
    QTask_TriggerOptionalQTaskEventNoContext(ptSecond, QTASK_EVENT_RUN);
    EXPECT_EQ(QReference_GetObjectOrNull(ptRef), nullptr);
    QReference_DeleteAndClear(&ptRef, &QTask_tQTaskRefMemPool);
    EXPECT_EQ(HumanPlayer_GetCurrent(), P());
    EXPECT_EQ(LevelQTaskID_GetTask(0), ptHuman);
}

// A press that chose a menu entry or a spawn is held back: the player's input holds Fire at 0
// until it is let go.
TEST_F(HumanPlayerTest, TheResetFlagHoldsAStillPressedFireBack) {
    HumanPlayerInput_RegisterTaskType();
    QTask* ptInput = QTask_New(ptHuman, HumanPlayerInput_GetTaskType(), nullptr, __FILE__, __LINE__);
    ASSERT_NE(ptInput, nullptr);
    HumanPlayerInput* t = reinterpret_cast<HumanPlayerInput*>(ptInput);
    EXPECT_EQ(t->isSuppressFire, 0);
    HumanPlayerInput_SetResetFlag();
    EXPECT_EQ(t->isSuppressFire, 1);
    InputRecord tPort{};
    tPort.nFlags = 0x80000;  // Fire
    HumanPlayerInputSource tSource{};
    tSource.ptPort = &tPort;
    tSource.eSessionMode = HUMANPLAYERINPUT_MODE_PLAY;
    float avChannels[HUMANINPUT_CHANNELS];
    HumanPlayerInput_FillChannels(avChannels, &tSource, &t->isSuppressFire);
    EXPECT_EQ(avChannels[HUMANINPUT_FIRE], 0.0f) << "still held from the menu";
    tPort.nFlags = 0;
    HumanPlayerInput_FillChannels(avChannels, &tSource, &t->isSuppressFire);
    tPort.nFlags = 0x80000;  // Fire
    HumanPlayerInput_FillChannels(avChannels, &tSource, &t->isSuppressFire);
    EXPECT_EQ(avChannels[HUMANINPUT_FIRE], 1.0f) << "pressed anew";
    QTask_Delete(ptInput);
    HumanPlayerInput_UnregisterTaskType();
}

TEST_F(HumanPlayerTest, LockedChannelsStayAsTheLockLeftThem) {
    Tick({{HUMANINPUT_FIRE, 1.0f}});
    Human_LockChannels(&P()->tHuman);  // clears both arrays
    Tick({{HUMANINPUT_RELOAD, 1.0f}});
    Tick({{HUMANINPUT_RELOAD, 1.0f}});
    EXPECT_EQ(P()->tHuman.avChannel[HUMANINPUT_RELOAD], 0.0f);
    EXPECT_EQ(P()->tHuman.avLastChannel[HUMANINPUT_FIRE], 0.0f);
    Human_UnlockChannels(&P()->tHuman);
    Tick({{HUMANINPUT_RELOAD, 1.0f}});
    EXPECT_EQ(P()->tHuman.avChannel[HUMANINPUT_RELOAD], 1.0f);
    Tick();
    EXPECT_EQ(P()->tHuman.avLastChannel[HUMANINPUT_RELOAD], 1.0f);
}

// Every id with a player state has it written: no row of either table is left on the stub.
TEST_F(HumanPlayerTest, EveryNamedStateOfBothMachinesIsBuilt) {
    int32 nBody = 0;
    for (int32 n = 0; n < HUMANPLAYER_BODY_STATES; n++) {
        if (!HumanPlayer_GetBodyStateName(n)[0]) continue;
        nBody++;
        EXPECT_TRUE(HumanPlayer_IsBodyStateBuilt(n)) << HumanPlayer_GetBodyStateName(n);
    }
    EXPECT_EQ(nBody, 57);
    for (int32 n = 0; n < HUMANPLAYER_ACTION_STATES; n++)
        EXPECT_TRUE(HumanPlayer_IsActionStateBuilt(n)) << HumanPlayer_GetActionStateName(n);
    EXPECT_FALSE(HumanPlayer_IsBodyStateBuilt(2)) << "id 2 has no player state";
    EXPECT_STREQ(HumanPlayer_GetBodyStateName(HUMANPLAYER_STATE_SILENT_KILL), "SilentKill");
}

TEST_F(HumanPlayerTest, ThePositionUpdateCarriesMetresAndTheYawInMinusPiToPi) {
    HumanPlayer* p = P();
    const Vector3d tAt = {4096.0 * 3, 4096.0 * -2, 2048.0};
    Human_SetPosition(&p->tHuman, &tAt);
    const struct {
        float vIdealGamma, vYaw;
    } atCases[] = {{0.0f, -3.14159265f}, {3.14159265f, 0.0f}, {-1.5707963f, 1.5707963f}, {7.0f, 7.0f - 6.2831853f - 3.14159265f},
                   {std::numeric_limits<float>::quiet_NaN(), -3.14159265f}};
    for (const auto& c : atCases) {
        p->tHuman.vIdealGamma = c.vIdealGamma;
        HumanPlayerNetState t;
        HumanPlayer_GetNetState(p, &t);
        EXPECT_NEAR(t.vYaw, c.vYaw, 1e-5) << c.vIdealGamma;
        EXPECT_DOUBLE_EQ(t.avPosition[0], 3.0);
        EXPECT_DOUBLE_EQ(t.avPosition[1], -2.0);
        EXPECT_DOUBLE_EQ(t.avPosition[2], 0.5);
        EXPECT_EQ(t.isDisplayPlayer, 1);
    }
}

// The update's movement state is the body state id (the other machines play its animation from
// the same table), 255 for an id past the table.
TEST_F(HumanPlayerTest, ThePositionUpdateCarriesTheBodyStateIdOfACrouchedPlayer) {
    HumanPlayer* p = P();
    HumanPlayer_SetBodyState(p, HUMANPLAYER_STATE_CROUCH);
    ASSERT_EQ(p->tHuman.State.nStateState, HUMANPLAYER_STATE_CROUCH);
    HumanPlayerNetState t{};
    HumanPlayer_GetNetState(p, &t);
    EXPECT_EQ(t.nBodyState, 23) << "the state id, not its animation " << HumanPlayer_GetBodyAnimTable()[23];
    p->tHuman.State.nStateState = HUMANPLAYER_BODY_STATES;
    HumanPlayer_GetNetState(p, &t);
    EXPECT_EQ(t.nBodyState, 255);
    p->tHuman.State.nStateState = HUMANPLAYER_STATE_CROUCH;
}

}  // namespace

// A weapon the server grants while another is in the hands (a multiplayer equipment message) is
// kept while the player changes to the knife; once the knife is shown it joins the inventory and
// the weapon of its category carried before goes.
TEST_F(HumanPlayerTest, AGrantedWeaponWaitsForTheKnifeAndThenTakesThePlaceOfItsCategorysWeapon) {
    WeaponType_GetByName("WEAPON_ID_SHOTGUN")->eCategory = WeaponType_GetByName("WEAPON_ID_PISTOL")->eCategory;
    Weapon_Add(ptHandler, "WEAPON_ID_PISTOL", 1);
    Arm("WEAPON_ID_RIFLE");
    Tick();
    HumanPlayer_SetEquipAnswer(P(), Id("WEAPON_ID_SHOTGUN"), 6);
    EXPECT_EQ(P()->nChangeWeaponID, Id("WEAPON_ID_KNIFE"));
    EXPECT_FALSE(Weapon_IsCarried("WEAPON_ID_SHOTGUN", ptHandler)) << "kept until the knife is in the hands";
    Tick();
    EXPECT_FALSE(Weapon_IsCarried("WEAPON_ID_SHOTGUN", ptHandler));
    FinishWeaponChange();
    EXPECT_EQ(Weapon_GetShownWeaponType(ptHandler), WeaponType_GetByName("WEAPON_ID_KNIFE"));
    EXPECT_TRUE(Weapon_IsCarried("WEAPON_ID_SHOTGUN", ptHandler));
    EXPECT_FALSE(Weapon_IsCarried("WEAPON_ID_PISTOL", ptHandler)) << "the shotgun took the pistol's place";
    EXPECT_TRUE(Weapon_IsCarried("WEAPON_ID_RIFLE", ptHandler));
    EXPECT_EQ(P()->isEquipAnswer, 0);
}
