// What entering a session mode does to the local player's team on a listen server, as a table:
// with auto balance a team change the server forced is taken first and leads to the outfit
// choice, shown with the team's name (never on entering mode 10), as does a request for the team
// choice by a player who holds a team; during the warm-up a request for play becomes play in the
// warm-up and leaves "NetManager_eTeam" as it was, a direct request for it sets -1; every other
// entry copies the local team into "NetManager_eTeam" (0 after the lobby's reset).
#include <gtest/gtest.h>

#include <string>

#include "game/game.h"
#include "net/netclient.h"
#include "net/netcommand.h"
#include "net/netlobbynatives.h"
#include "net/netmodes.h"
#include "net/teammanager.h"
#include "netserver.h"
#include "script/script.h"
#include "support/slot_fake.h"

SLOTS_FAKE(LobbyGame, LobbyGameSlots, LOBBYGAME_SLOTS);

namespace {

bool g_isWarmup = false;

struct EntryCase {
    const char* zName;
    bool isAutoBalance, isWarmup, isDead;
    int32 eForcedTeam, nLocalTeam, eRequested;
    int32 eEntered, nTeamAfter, nScriptTeam;  // the mode entered, the local team, "NetManager_eTeam"
    bool isForceShown;
};

void PrintTo(const EntryCase& c, std::ostream* os) { *os << c.zName; }

class NetModesEntry : public ServerTest, public ::testing::WithParamInterface<EntryCase> {
protected:
    LobbyGameSlotsFake tLobby;
    void SetUp() override {
        ServerTest::SetUp();
        Game_SetGameMode(GAME_GAMEMODE_MULTIPLAYER);
        Lobby_Reset();
        tLobby.pfIsWarmup = [] { return (int)g_isWarmup; };
        tLobby.Install();
    }
    void TearDown() override {
        TeamManager_ClearForcedTeam();
        NetConfig_tSettings.isAutoBalance = 0;
        Game_SetGameMode(GAME_GAMEMODE_SINGLEPLAYER);
        ServerTest::TearDown();
    }
};

TEST_P(NetModesEntry, TheModeEnteredAndTheTeams) {
    const EntryCase& c = GetParam();
    NetManager_CreateLocalPlayer();
    NetworkClient* p = NetManager_FindClientById(0);
    ASSERT_TRUE(p);
    p->nTeam = c.nLocalTeam, p->isDead = c.isDead;
    NetConfig_tSettings.isAutoBalance = c.isAutoBalance;
    g_isWarmup = c.isWarmup;
    if (c.eForcedTeam >= 0) {
        // The server's rebalancing as it reaches this machine.
        NetworkCommand_Evaluate(("NetManager_RequestTeamChange(" + std::to_string(c.eForcedTeam) + ")").c_str(), 0);
        ASSERT_EQ(TeamManager_GetForcedTeam(), c.eForcedTeam);
    }
    ServerLines().clear();
    NetManager_SetLocalMode(c.eRequested);
    EXPECT_EQ(NetManager_GetLocalMode(), c.eEntered);
    EXPECT_EQ(p->nTeam, c.nTeamAfter);
    EXPECT_EQ(Script_EvaluateInt("NetManager_eTeam"), c.nScriptTeam);
    EXPECT_EQ(ServerLogged("mp/FORCE_TEAM_CHANGE [Deviradiza]"), c.isForceShown);
    EXPECT_EQ(ServerLogged("NetManager_ForceChangeTeam: Changing team from 0 to 1"), c.isForceShown);
    if (c.isForceShown) {
        EXPECT_EQ(TeamManager_GetForcedTeam(), -1) << "the change is taken once";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, NetModesEntry,
    ::testing::Values(
        //        name                        balance warmup dead forced team req  entered team script shown
        EntryCase{"PlayCopiesTheTeam",          false, false, false, -1, 1, 7, 7, 1, 1, false},
        EntryCase{"PlayInTheWarmupKeepsIt",     false, true,  false, -1, 1, 7, 6, 1, 0, false},
        EntryCase{"WarmupAskedForClearsIt",     false, true,  false, -1, 1, 6, 6, 1, -1, false},
        EntryCase{"WarmupAskedOutsideIt",       false, false, false, -1, 0, 6, 6, 0, -1, false},
        EntryCase{"TheDeadWatchTheWarmup",      false, true,  true,  -1, 1, 7, 2, 1, 0, false},
        EntryCase{"AForcedChangeLeadsToOutfit", true,  false, false, 1,  0, 7, 1, 1, 1, true},
        EntryCase{"AForcedChangeOnSpawnChoice", true,  true,  false, 1,  0, 5, 1, 1, 1, true},
        EntryCase{"NoneOnEnteringMode10",       true,  false, false, 1,  0, 10, 10, 0, 0, false},
        EntryCase{"NoneWithoutAutoBalance",     false, false, false, 1,  0, 7, 7, 0, 0, false},
        EntryCase{"TeamChoiceOfATeamsPlayer",   true,  false, false, -1, 0, 0, 1, 0, 0, false},
        EntryCase{"TeamChoiceOfANewPlayer",     true,  false, false, -1, -1, 0, 0, -1, -1, false},
        EntryCase{"AForcedTeamHeldAlready",     true,  false, false, 0,  0, 5, 5, 0, 0, false}),
    [](const ::testing::TestParamInfo<EntryCase>& t) { return std::string(t.param.zName); });

}  // namespace
