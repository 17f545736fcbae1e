// The multiplayer mission on the server: an objective decided by its expression pays the teams,
// announces itself and moves the stage on; the last one ends the round for the attackers; time
// running out gives it to the defenders unless a bomb ticks; the warm-up restarts the map.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/taskparams.h"
#include "base/mem.h"
#include "game/options/netconfig.h"
#include "game/gameservices.h"
#include "gameplay/objects/alarm/computerobject.h"
#include "gameplay/objects/doors/explodeobject.h"
#include "gameplay/objects/mission/netmission.h"
#include "gameplay/objects/mission/spawnarea.h"
#include "gameplay/weapons/projectiles/bomb.h"
#include "gameplay/weapons/projectiles/explosion.h"
#include "script/script.h"
#include "support/slot_fake.h"
#include "support/startup_prefix.h"
#include "task/qtask.h"

// Drives a real mission task through its rounds with the network slots replaced by lambdas. Build
// makes the mission and three objectives whose expressions call script natives, and a test decides
// an objective by setting its entry in g_anDone. Tick then runs the mission and the objectives
// once, and the payments, scores and radio calls they make are appended to tEvents, which the
// tests compare in exact order. Time stands still unless a test moves nNow.
SLOTS_FAKE(MissionNet, MissionNetSlots, MISSIONNET_SLOTS);

namespace {

// Indexed by objective number, so entry 0 is unused. It lives outside the fixture because the
// natives are plain functions that capture nothing; SetUp clears it so that no test inherits a
// decided objective.
int32 g_anDone[4];
ScriptValue* Done(ScriptValue* ptResult, void*, ScriptArgList*) { return ScriptValue_SetInt(ptResult, g_anDone[1]); }
ScriptValue* Done2(ScriptValue* ptResult, void*, ScriptArgList*) { return ScriptValue_SetInt(ptResult, g_anDone[2]); }
ScriptValue* Done3(ScriptValue* ptResult, void*, ScriptArgList*) { return ScriptValue_SetInt(ptResult, g_anDone[3]); }

// Makes a heap copy of a literal, terminator included, for an objective's expression to hold.
char* Source(const char* z) {
    char* p = static_cast<char*>(MEM_ALLOC((int32)strlen(z) + 1, 1));
    memcpy(p, z, strlen(z) + 1);
    return p;
}

class NetMissionTest : public ::testing::Test {
protected:
    MissionNetSlotsFake tNet;
    QTask* ptRoot = nullptr;
    QTask* ptMission = nullptr;
    // Index equals objective number and slot 0 stays null. Build fills 1 to 3 and Tick
    // dereferences them, so Build must come first, and again after the mission is deleted.
    NetObjective* apObjectives[4] = {};
    // nNow is in milliseconds.
    int32 nNow = 100000, nWarmup = 0, nRestarts = 0, nRounds = 0;
    std::vector<std::string> tEvents;  // "pay <team> <amount>", "radio <event> <team> <player>", "score <team>"

    void SetUp() override {
        ASSERT_TRUE(StartupPrefix::Start("TelnetDaemon_RegisterTaskType", "quiet"));
        // The bomb areas, for a real bomb planted in one.
        ObjectEvents_Register();
        Explosion_RegisterTaskTypes();
        ExplodeObject_RegisterTaskType();
        Bomb_RegisterTaskType();
        C4Bomb_RegisterTaskTypes();
        NetMission_RegisterTaskType();
        SpawnArea_RegisterTaskType();
        // These names must match the expression sources written by Build.
        Script_RegisterIntFunction("Done1", Done, nullptr, 0);
        Script_RegisterIntFunction("Done2", Done2, nullptr, 0);
        Script_RegisterIntFunction("Done3", Done3, nullptr, 0);
        memset(g_anDone, 0, sizeof(g_anDone));
        tNet.pfIsServer = [] { return 1; };
        // Reads nNow at each call, so a test moves the clock without installing the slots again.
        tNet.pfGetNetTime = [this] { return nNow; };
        tNet.pfGetObjectiveMinutes = [] { return (int32)10; };
        tNet.pfGetWarmupSeconds = [this] { return nWarmup; };
        tNet.pfPayTeam = [this](int32 t, int32 n) { tEvents.push_back("pay " + std::to_string(t) + " " + std::to_string(n)); };
        // Logged as "player", apart from the "pay" of a whole team.
        tNet.pfPayPlayer = [this](int32 p, int32 n) { tEvents.push_back("player " + std::to_string(p) + " " + std::to_string(n)); };
        tNet.pfAddTeamScore = [this](int32 t) { tEvents.push_back("score " + std::to_string(t)); };
        tNet.pfRadio = [this](int32 e, int32 t, int32 p) {
            tEvents.push_back("radio " + std::to_string(e) + " " + std::to_string(t) + " " + std::to_string(p));
        };
        tNet.pfRestartMap = [this] { nRestarts++; };
        tNet.pfNextRound = [this] { nRounds++; };
        // The slots are filled before Install; a test that sets another one later calls Install
        // again.
        tNet.Install();
        // The five amounts all differ, so a logged payment shows by its number which setting it
        // came from.
        NetConfig_tSettings.nMoneyPlayerObjWin = 300, NetConfig_tSettings.nMoneyTeamObjWin = 200;
        NetConfig_tSettings.nMoneyTeamObjLost = 100, NetConfig_tSettings.nMoneyMissionWin = 2000;
        NetConfig_tSettings.nMoneyMissionLost = 1000;
        ptRoot = QTask_New(nullptr, QTask_GetBaseType(), nullptr, __FILE__, __LINE__);
    }
    void TearDown() override {
        // The tasks go first, while their types are still registered; the types then go in the
        // reverse order of SetUp.
        QTask_Delete(ptRoot);
        for (const char* z : {"Done1", "Done2", "Done3"}) Script_UnregisterSymbol(z);
        SpawnArea_UnregisterTaskType();
        NetMission_UnregisterTaskType();
        C4Bomb_UnregisterTaskTypes();
        Bomb_UnregisterTaskType();
        ExplodeObject_UnregisterTaskType();
        Explosion_UnregisterTaskTypes();
        ObjectEvents_Unregister();
        StartupPrefix::Stop();
    }
    // The mission with three objectives of team 0 (the attackers), each done by its native.
    void Build() {
        ptMission = QTask_New(ptRoot, NetMission_GetTaskType(), nullptr, __FILE__, __LINE__);
        for (int32 i = 1; i <= 3; i++) {
            QTask* p = QTask_New(ptMission, NetObjective_GetTaskType(), nullptr, __FILE__, __LINE__);
            NetObjective* o = NetObjective_From(p);
            o->nTeam = 0;
            // Gives players 11, 12 and 13, numbers that cannot be mistaken for a team or an
            // objective in the log.
            o->nWhoDidIt = 10 + i;
            o->tExpression.zSource = Source(i == 1 ? "Done1" : i == 2 ? "Done2" : "Done3");
            QTask_TriggerQTaskEvent(p, TaskParams_GetUpdateInternalDataEvent(), nullptr);
            apObjectives[i] = o;
        }
        // The mission gets its update last, when its three objectives exist and have had theirs.
        QTask_TriggerQTaskEvent(ptMission, TaskParams_GetUpdateInternalDataEvent(), nullptr);
    }
    // The mission runs before its objectives, so what an objective decides in one Tick reaches the
    // mission's own run in the next.
    void Tick() {
        QTask_TriggerQTaskEventNoContext(ptMission, QTASK_EVENT_RUN);
        for (int32 i = 1; i <= 3; i++) QTask_TriggerQTaskEventNoContext(&apObjectives[i]->tQTask, QTASK_EVENT_RUN);
    }
    // A bomb area with a bomb armed in it (90 s to go); none when the bomb finds no area.
    C4BombArea* PlantBomb() {
        C4BombArea* a = C4BombArea_From(QTask_New(ptRoot, C4BombArea_GetTaskType(), nullptr, __FILE__, __LINE__));
        BombRecord tPlanted{};
        tPlanted.vExplodeSeconds = 90.0f;
        tPlanted.tOrientation = Matrix3{{1, 0, 0, 0, 1, 0, 0, 0, 1}, 0};
        // The area counts if the bomb was armed in this very one; any other result gives null,
        // which the callers assert against.
        return a && C4Bomb_ArmInArea(&tPlanted) == a ? a : nullptr;
    }
};

TEST_F(NetMissionTest, ObjectiveTwoDoneMovesOnPaysAndAnnounces) {
    Build();
    NetMission_SetCurrentObjective(2);
    g_anDone[2] = 1;
    Tick();
    EXPECT_EQ(NetMission_GetCurrentObjective(), 3);
    EXPECT_EQ(NetMission_GetAttackingTeam(), 0);
    EXPECT_TRUE(apObjectives[2]->isObjectiveComplete);
    // Player 12 is 10 + 2, the one credited with objective 2. He and his team are paid before the
    // radio call, the losing team after it.
    EXPECT_EQ(tEvents, (std::vector<std::string>{"player 12 300", "pay 0 200", "radio 1 0 12", "pay 1 100"}));
    char z[96];
    NetMission_AnnounceObjective(0, 2, 1, 1, z, sizeof(z));
    EXPECT_STREQ(z, "ZUL WON OBJECTIVE #2: YOUR DEFENCE FAILED");
    // The first two arguments are the same in both calls, so the last two alone change the
    // winner's name and the reader's message.
    NetMission_AnnounceObjective(0, 2, 0, 0, z, sizeof(z));
    EXPECT_STREQ(z, "DEVIRADIZA WON OBJECTIVE #2: YOUR ATTACK FAILED");
}

TEST_F(NetMissionTest, ObjectiveThreeDoneEndsTheRoundForTheAttackers) {
    Build();
    // Marked by hand, as their natives still return 0; this leaves the third objective as the last
    // one open.
    apObjectives[1]->isObjectiveComplete = apObjectives[2]->isObjectiveComplete = 1;
    NetMission_SetCurrentObjective(3);
    g_anDone[3] = 1;
    Tick();
    EXPECT_EQ(NetMission_GetCurrentObjective(), 0);
    EXPECT_EQ(nRounds, 1);
    // Drops what objective 3 itself paid and announced, so that the next two ticks show the
    // mission's entries alone.
    tEvents.clear();
    Tick();  // the mission scores the round once
    Tick();
    EXPECT_EQ(tEvents, (std::vector<std::string>{"pay 0 2000", "pay 1 1000", "score 0", "radio 2 0 13"}));
    // The flags take the defenders' side: the attackers' win sets isMissionFailed, the defenders'
    // win below sets isMissionComplete.
    EXPECT_TRUE(reinterpret_cast<NetMission*>(ptMission)->isMissionFailed);
}

TEST_F(NetMissionTest, TimeOutGivesTheRoundToTheDefendersUnlessABombTicks) {
    Build();
    // The first run starts the round's clock; without it the jump in time below would not count
    // against the round.
    Tick();
    NetMission_SetCurrentObjective(2);
    // Ten minutes are 600,000 ms; this is one more.
    nNow += 10 * 60000 + 1;
    C4BombArea* a = PlantBomb();
    ASSERT_NE(a, nullptr);
    // Taken before the disarming, after which the planted bomb can no longer be asked for, though
    // its task still has to be deleted.
    Bomb* b = C4Bomb_GetPlantedBomb();
    ASSERT_NE(b, nullptr);
    Tick();
    EXPECT_EQ(NetMission_GetCurrentObjective(), 2) << "a ticking bomb holds the round open";
    C4Bomb_Disarm(a);
    EXPECT_EQ(C4Bomb_GetPlantedBomb(), nullptr);
    Tick();
    QTask_Delete(reinterpret_cast<QTask*>(b));
    EXPECT_EQ(NetMission_GetCurrentObjective(), 0);
    // The amounts change sides, and the radio call names player -1 because nobody's deed ended the
    // round.
    EXPECT_EQ(tEvents, (std::vector<std::string>{"pay 0 1000", "pay 1 2000", "score 1", "radio 2 1 -1"}));
    EXPECT_TRUE(reinterpret_cast<NetMission*>(ptMission)->isMissionComplete);
}

TEST_F(NetMissionTest, AWarmupRestartsTheMapWhenItEnds) {
    nWarmup = 0;
    Build();
    EXPECT_FALSE(NetMission_IsWarmup());
    QTask_Delete(ptMission);
    nWarmup = 30;
    Build();
    ASSERT_TRUE(NetMission_IsWarmup());
    nNow += 29000;
    Tick();
    EXPECT_EQ(nRestarts, 0);
    // 29,000 + 1,001 ms is 30,001, just past the 30 seconds.
    nNow += 1001;
    Tick();
    EXPECT_EQ(nRestarts, 1);
    QTask_Delete(ptMission);
    // nWarmup is still 30, so that the warm-up is over must be remembered beyond the deleted
    // mission.
    Build();
    EXPECT_FALSE(NetMission_IsWarmup()) << "the restart plays the round";
}

// The round's time as the HUD and the server lists tell it, from before the mission to its end.
TEST_F(NetMissionTest, TheTimeTextsFollowTheRound) {
    auto Texts = [] {
        char a[48], b[48];
        NetMission_GetTimeText((int32)sizeof(a), a);
        NetMission_GetStateText((int32)sizeof(b), b);
        return std::string(a) + " | " + b;
    };
    EXPECT_EQ(Texts(), "No mission set | LOADING");
    nWarmup = 30;
    Build();
    EXPECT_EQ(Texts(), "Mission not started | NOT STARTED");
    EXPECT_EQ(NetMission_GetWarmupSecondsLeft(), 30);
    Tick();
    EXPECT_EQ(Texts(), "10 : 00 | 10:00");
    // 600,000 - 61,500 leaves 538,500 ms, which is cut to 538 whole seconds, or 8:58. The
    // warm-up's 30 seconds are long past and read 0, not a negative number.
    nNow += 61500;
    EXPECT_EQ(Texts(), "08 : 58 | 08:58");
    EXPECT_EQ(NetMission_GetRoundSecondsLeft(), 538);
    EXPECT_EQ(NetMission_GetWarmupSecondsLeft(), 0);
    C4BombArea* a = PlantBomb();
    ASSERT_NE(a, nullptr);
    // A ticking bomb replaces the HUD's text, while the state text goes on showing the clock.
    EXPECT_EQ(Texts(), "mp/BOMB_PLACED | 08:58");
    C4Bomb_Disarm(a);
    // 601,500 ms have now passed, 1,500 over the limit. The texts work this out from the time
    // itself, with no Tick in between.
    nNow += 540000;
    EXPECT_EQ(Texts(), "mp/Mission Over | MISSION OVER");
    EXPECT_EQ(NetMission_GetRoundSecondsLeft(), 0);
}

// The objective that asks for the bomb hands it to one of its team's players, not during the
// warm-up, drawn again while the draw falls on a player who may not take it, and then no more.
TEST_F(NetMissionTest, TheBombGoesToAnAttackerOnceTheWarmupIsOver) {
    std::vector<std::string> tGiven;
    // Captured by reference, so the test can turn the refusal into an acceptance halfway through.
    int isTaken = 0;
    tNet.pfCountTeamPlayers = [](int32 t) { return t == 0 ? (int32)3 : (int32)0; };
    tNet.pfGiveBomb = [&](int32 t, int32 i) {
        tGiven.push_back(std::to_string(t) + " " + std::to_string(i));
        return isTaken;
    };
    tNet.Install();
    nWarmup = 30;
    Build();
    apObjectives[3]->isBombRequired = 1;
    NetMission_SetCurrentObjective(3);
    ASSERT_TRUE(NetMission_IsWarmup());
    Tick();
    EXPECT_TRUE(tGiven.empty()) << "no bomb in the warm-up";
    // No time passes here: it is the second Build, as after a map restart, that leaves the warm-up
    // behind.
    QTask_Delete(ptMission);
    Build();
    apObjectives[3]->isBombRequired = 1;
    NetMission_SetCurrentObjective(2);
    Tick();
    EXPECT_TRUE(tGiven.empty()) << "only the current objective hands it out";
    NetMission_SetCurrentObjective(3);
    Tick();
    // One Tick makes one draw; a refused one is repeated in the next Tick, not within the same
    // run. The player is drawn, so the test checks just the team and that the index is below 3.
    ASSERT_EQ(tGiven.size(), 1u);
    EXPECT_EQ(tGiven[0].substr(0, 2), "0 ");
    EXPECT_LT(std::stoi(tGiven[0].substr(2)), 3);
    EXPECT_FALSE(apObjectives[3]->isBombHandedOut);
    isTaken = 1;
    Tick();
    EXPECT_TRUE(apObjectives[3]->isBombHandedOut);
    Tick();
    // One refused offer and one accepted; the third Tick added none.
    EXPECT_EQ(tGiven.size(), 2u) << "handed out once";
}

// The C4 charge's marker: made under the mission for a local player of the attacking team once a
// stage needs the charge (the map's bomb sprite, shown on the map), never twice; it stands 2 m
// above where the charge is put; the local player gone over to the defenders loses it.
TEST_F(NetMissionTest, TheChargesMarkerIsAnAttackersAndStandsOverTheCharge) {
    ComputerHilight_RegisterTaskType();
    int32 nLocalTeam = 1;
    tNet.pfGetLocalTeam = [&](int32* pn) {
        *pn = nLocalTeam;
        return 1;
    };
    tNet.Install();
    Build();
    Tick();
    EXPECT_EQ(NetMission_GetBombMarker(), nullptr) << "no stage needs the charge";
    QTask_Delete(ptMission);
    Build();
    apObjectives[3]->isBombRequired = 1;
    // The objective is told of the changed flag before the mission runs.
    QTask_TriggerQTaskEvent(&apObjectives[3]->tQTask, TaskParams_GetUpdateInternalDataEvent(), nullptr);
    Tick();
    EXPECT_EQ(NetMission_GetBombMarker(), nullptr) << "a defender's";
    nLocalTeam = 0;
    Tick();
    QTask* ptMarker = NetMission_GetBombMarker();
    ASSERT_NE(ptMarker, nullptr);
    EXPECT_EQ(QTask_GetParent(ptMarker), ptMission);
    const ComputerHilight* h = reinterpret_cast<const ComputerHilight*>(ptMarker);
    ASSERT_NE(h->zSpriteName, nullptr);
    EXPECT_STREQ(h->zSpriteName, "h_b");
    EXPECT_TRUE(h->isHilight);
    Tick();
    EXPECT_EQ(NetMission_GetBombMarker(), ptMarker) << "made once";
    const Vector3d tCharge = {4096.0, -8192.0, 100.0};
    NetMission_PlaceBombMarker(&tCharge);
    EXPECT_EQ(h->tPosition.vX, 4096.0);
    EXPECT_EQ(h->tPosition.vY, -8192.0);
    // The 2 m are 8,192 units at 4,096 to the metre, added to the height alone: 100 becomes 8,292.
    EXPECT_EQ(h->tPosition.vZ, 100.0 + 8192.0);
    nLocalTeam = 1;
    Tick();
    // The marker is gone from here on, so ptMarker and h must not be used any more.
    EXPECT_EQ(NetMission_GetBombMarker(), nullptr) << "kept by a defender";
    // Deleted here rather than left to TearDown, because the marker's type is unregistered on the
    // next line.
    QTask_Delete(ptMission);
    ComputerHilight_UnregisterTaskType();
}

}  // namespace
