// The local player's way into play on a listen server: the player's body, its input and the HUD
// read the session mode the network manager keeps (and the body moves it on), a dead player
// watches from the spectator's bar after 150 ticks, and the outfit chosen in the lobby reaches
// the other players as SETT.
#include <gtest/gtest.h>

#include "game/game.h"
#include "gameplay/humans/player/humanplayerdamage.h"
#include "gameplay/humans/player/humanplayerinput.h"
#include "menus/menus.h"
#include "net/netclient.h"
#include "net/netlobbynatives.h"
#include "net/netmodes.h"
#include "netserver.h"
#include "script/script.h"

namespace {

class NetModesLobby : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        Game_SetGameMode(GAME_GAMEMODE_MULTIPLAYER);
        Lobby_Reset();
    }
    void TearDown() override {
        Game_SetGameMode(GAME_GAMEMODE_SINGLEPLAYER);
        ServerTest::TearDown();
    }
    void MakeLocal() {
        NetManager_CreateLocalPlayer();
        ptLocal = NetManager_FindClientById(0);
        ASSERT_TRUE(ptLocal);
        ptLocal->nTeam = 0;
        ptLocal->isDead = 1;
    }
    NetworkClient* ptLocal = nullptr;
};

TEST_F(NetModesLobby, TheBodyTheInputAndTheHudReadTheModeTheBodyMovesItOn) {
    MakeLocal();
    const PlayerNetSlots* ptBody = PlayerNet_GetSlots();
    ASSERT_TRUE(ptBody->pfSetLocalMode && ptBody->pfGetLocalMode && ptBody->pfGetSpawnSetting);
    ASSERT_TRUE(PlayerInputNet_GetSlots()->pfGetSessionMode && Menus_GetSlots()->pfGetLocalSessionMode);
    ptBody->pfSetLocalMode(NETMODE_BRIEFING);
    EXPECT_EQ(PlayerInputNet_GetSlots()->pfGetSessionMode(), NETMODE_BRIEFING);
    EXPECT_EQ(Menus_GetSlots()->pfGetLocalSessionMode(), NETMODE_BRIEFING);
    // A spawned body asks for play: the player is in play now, and the devices reach the game.
    ptLocal->isDead = 0;
    ptBody->pfSetLocalMode(NETMODE_PLAY);
    EXPECT_EQ(ptBody->pfGetLocalMode(), NETMODE_PLAY);
    EXPECT_EQ(PlayerInputNet_GetSlots()->pfGetSessionMode(), NETMODE_PLAY);
    // The session's spawn setting is the record's signed byte: a server's record holds 1.
    EXPECT_EQ(ptBody->pfGetSpawnSetting(), 1);
}

TEST_F(NetModesLobby, ADeadPlayerWatchesAfter150Ticks) {
    MakeLocal();
    NetManager_SetLocalMode(NETMODE_DEAD);
    for (int32 i = 0; i < NETMODE_DEAD_TICKS; i++) NetManager_HandleInput(0, 0, 0);
    EXPECT_EQ(NetManager_GetLocalMode(), NETMODE_DEAD);
    EXPECT_EQ(PlayerNet_GetSlots()->pfGetWaitCounter(), NETMODE_DEAD_TICKS);
    NetManager_HandleInput(0, 0, 0);
    EXPECT_EQ(NetManager_GetLocalMode(), NETMODE_SPECTATE);
    EXPECT_EQ(PlayerNet_GetSlots()->pfGetWaitCounter(), 0);
}

// The face chosen on the lobby's screen: the host's player takes the model, and every other
// player hears the team, outfit and face once (the periodic step's call).
TEST_F(NetModesLobby, TheChosenOutfitAndFaceReachTheOthersOnce) {
    JoinPlayers(2);
    MakeLocal();
    ptLocal->nTeam = 1;
    for (TestPlayer& c : tPlayers) c.tMessages.clear();
    Script_EvaluateInt("NetManager_SetModel(2)");
    Script_EvaluateInt("NetManager_SetFace(3)");
    EXPECT_STREQ(ptLocal->zModel, "chn3_1");
    NetManager_SendSettings();
    Run(100);
    for (int32 i = 0; i < 2; i++) {
        ASSERT_EQ(tPlayers[(size_t)i].Count("SETT"), 1) << i;
        for (auto& a : tPlayers[(size_t)i].tMessages) {
            GMSettings t;
            if (GameMsg_GetCode(a.data()) != NETCODE("SETT") || !GameMsg_Decode(&t, a.data(), (int32)a.size())) continue;
            EXPECT_EQ(t.nNetworkId, 0);
            EXPECT_EQ(t.nTeam, 1);
            EXPECT_EQ(t.nModel, 2);
            EXPECT_EQ(t.nFace, 3);
        }
    }
    NetManager_SendSettings();
    Run(100);
    EXPECT_EQ(tPlayers[0].Count("SETT"), 1) << "said once";
}

}  // namespace
