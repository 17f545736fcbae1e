// The lobby's natives on a listen server's own player: the team, skin and face he picks, the
// face the menus mark active, and the body pictures offered skin by skin.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/game.h"
#include "net/netlobbynatives.h"
#include "netserver.h"
#include "script/script.h"

namespace {

// Runs the lobby's script natives as source text against the local player, client 0, and checks
// both what they return and what they leave in his record. SetUp switches to multiplayer before it
// makes the player and then resets the lobby's choices, so each test starts with nothing picked.
// The picture names are read by calling the lobby's functions directly.
class Lobby : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        Game_SetGameMode(GAME_GAMEMODE_MULTIPLAYER);
        if (!NetManager_FindClientById(0)) NetManager_CreateLocalPlayer();
        Lobby_Reset();
    }
    void TearDown() override {
        Game_SetGameMode(GAME_GAMEMODE_SINGLEPLAYER);
        ServerTest::TearDown();
    }
    static int32 Eval(const char* z) { return Script_EvaluateInt(z); }
};

TEST_F(Lobby, TheActiveFaceIsTheSkinAndThreeMoreOffTeamZero) {
    NetworkClient* p = NetManager_FindClientById(0);
    ASSERT_NE(p, nullptr);
    Eval("NetManager_SetTeam(1)");
    EXPECT_EQ(Eval("NetManager_GetTeam()"), 1);
    EXPECT_EQ(p->nTeam, 1);
    EXPECT_EQ(Eval("NetManager_IsModelSelect()"), 1);
    EXPECT_EQ(Eval("NetManager_GetActiveFace(0)"), -1) << "the skin is still being chosen";
    EXPECT_EQ(Eval("NetManager_GetActiveBody(0)"), 1);
    Eval("NetManager_SetModel(2)");
    EXPECT_EQ(Eval("NetManager_IsModelSelect()"), 0);
    // Skin 2 on team 1 gives 2 + 3 = 5; the same skin on team 0 gives plain 2 at the end of the
    // test.
    EXPECT_EQ(Eval("NetManager_GetActiveFace(0)"), 5);
    EXPECT_EQ(Eval("NetManager_GetActiveBody(2)"), 1);
    // An active body answers 1 and another -1; body 0 was active only until skin 2 was chosen.
    EXPECT_EQ(Eval("NetManager_GetActiveBody(0)"), -1);
    Eval("NetManager_SetFace(3)");
    EXPECT_STREQ(p->zModel, "chn3_1");
    Eval("NetManager_SetFace(4)");  // past the face table: refused
    EXPECT_STREQ(p->zModel, "chn3_1");
    Eval("NetManager_SetTeam(0)");
    Eval("NetManager_SetModel(2)");
    EXPECT_EQ(Eval("NetManager_GetActiveFace(0)"), 2);
}

TEST_F(Lobby, BodyPicturesComeSkinBySkin) {
    std::vector<std::string> tShown;
    // Each call fills both names and moves on by one skin. There are three pairs, so the fourth
    // call shows the first one again.
    for (int i = 0; i < 4; i++) {
        char az[2][LOBBY_PICTURE_SIZE];
        Lobby_NextBodyPictures(az);
        tShown.push_back(std::string(az[0]) + " " + az[1]);
    }
    EXPECT_EQ(tShown, (std::vector<std::string>{"holst1_1body.spr resg1_1body.spr", "zulagent1_1body.spr les1_1body.spr",
                                                "csf1_1body.spr chn1_1body.spr", "holst1_1body.spr resg1_1body.spr"}));
    char z[LOBBY_PICTURE_SIZE];
    // The name starts like the second picture of the first pair above, and face 2 is written with
    // two digits, as 02.
    Lobby_FacePicture(1, 0, 2, z, (int32)sizeof(z));
    EXPECT_STREQ(z, "resg1_1face02.spr");
}

}  // namespace
