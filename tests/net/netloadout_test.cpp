// What a player carries when his outfit changes and when he spawns, on a hosting network manager
// with bare players: a changed outfit leaves the body the knife and the team's own pistol, in
// hand (the local one as it is chosen, a joined player's as the server hears it); a spawn gives
// every body the knife and, without a sidearm, the team's pistol, and puts the sidearm in its
// hands; a killed player's body keeps only the knife and the team's pistol.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "game/game.h"
#include "net/netclient.h"
#include "net/netloadout.h"
#include "net/netlobbynatives.h"
#include "net/netmodes.h"
#include "netserver.h"
#include "script/script.h"
#include "support/netgame_fake.h"

namespace {

// The weapons as the game data numbers them, with their categories (1 knife, 2 sidearm, 3 primary).
const std::map<std::string, int32> kIds = {{"WEAPON_ID_KNIFE", 0}, {"WEAPON_ID_PISTOL", 1}, {"WEAPON_ID_RIFLE", 2},
                                           {"WEAPON_ID_GLOCK", 7}, {"WEAPON_ID_MAKAROV", 8}};
int32 CategoryOf(int32 n) { return n == 0 ? 1 : n == 2 ? 3 : 2; }

// Each player's body: what it carries and what it has in hand (-1 nothing).
struct Body {
    std::set<int32> tCarried;
    int32 nInHand = -1;
};

class NetLoadout : public ServerTest {
protected:
    NetGameSlotsFake tGame;
    std::map<int32, Body> tBodies;

    void SetUp() override {
        ServerTest::SetUp();
        Game_SetGameMode(GAME_GAMEMODE_MULTIPLAYER);
        Lobby_Reset();
        tGame.pfBodyOf = [this](NetworkClient* p) {
            return tBodies.count(p->nNetworkId) ? (QTask*)(void*)&tBodies[p->nNetworkId] : nullptr;
        };
        tGame.pfWeaponId = [](const char* z) { return kIds.count(z) ? kIds.at(z) : -1; };
        tGame.pfHeldOfCategory = [this](NetworkClient* p, int32 c) {
            for (int32 n : tBodies[p->nNetworkId].tCarried)
                if (CategoryOf(n) == c) return n;
            return -1;
        };
        tGame.pfClearInventory = [this](NetworkClient* p) { tBodies[p->nNetworkId] = Body{}; };
        tGame.pfAddWeapon = [this](NetworkClient* p, int32 n) { tBodies[p->nNetworkId].tCarried.insert(n); };
        tGame.pfActivateWeapon = [this](NetworkClient* p, int32 n) {
            Body& b = tBodies[p->nNetworkId];
            if (b.tCarried.count(n)) b.nInHand = n;
        };
        tGame.Install();
    }
    void TearDown() override {
        Game_SetGameMode(GAME_GAMEMODE_SINGLEPLAYER);
        ServerTest::TearDown();
    }
    NetworkClient* MakeLocal(int32 nTeam) {
        NetManager_CreateLocalPlayer();
        NetworkClient* p = NetManager_FindClientById(0);
        if (p) p->nTeam = nTeam;
        return p;
    }
    void Spawn(int32 nId) {
        GMPair t{};
        t.nNetworkId = nId, t.nValue = -1;
        uint8 a[64];
        const int32 n = GameMsg_Encode(t, NETCODE("SPWN"), a, sizeof(a));
        NetManager_SendMessage(0, a, n, 0, 0);
        Run(60);
    }
};

TEST_F(NetLoadout, EachTeamHasItsOwnPistol) {
    EXPECT_STREQ(NetworkClient_TeamPistol(0), "WEAPON_ID_GLOCK");
    EXPECT_STREQ(NetworkClient_TeamPistol(1), "WEAPON_ID_MAKAROV");
}

// A player in play who changes his outfit goes to the spawn-area choice with the knife and his
// team's pistol alone, the pistol in his hands.
TEST_F(NetLoadout, AChangedOutfitLeavesTheKnifeAndTheTeamsPistolInHand) {
    const struct {
        int32 nTeam, nPistol;
    } atCases[] = {{0, 7}, {1, 8}};
    NetworkClient* p = MakeLocal(0);
    ASSERT_TRUE(p);
    for (const auto& c : atCases) {
        SCOPED_TRACE(c.nTeam);
        p->nTeam = c.nTeam;
        tBodies[0] = Body{{1, 2}, 2};  // a bought pistol and the rifle in hand
        p->isDead = 0;
        NetManager_SetLocalMode(NETMODE_PLAY);
        ASSERT_EQ(NetManager_GetLocalMode(), NETMODE_PLAY);
        Script_EvaluateInt("NetManager_SetModel(1)");
        Script_EvaluateInt("NetManager_SetFace(2)");
        NetManager_SendSettings();
        EXPECT_EQ(tBodies[0].tCarried, (std::set<int32>{0, c.nPistol}));
        EXPECT_EQ(tBodies[0].nInHand, c.nPistol);
        EXPECT_EQ(NetManager_GetLocalMode(), NETMODE_SPAWN);
        tBodies[0] = Body{{2}, 2};
        NetManager_SendSettings();
        EXPECT_EQ(tBodies[0].tCarried, (std::set<int32>{2})) << "nothing changed: nothing happens";
    }
}

// Spawned, the local player and a joined one each carry the knife and their team's pistol in hand;
// a body that kept a sidearm keeps it in hand instead, and nothing it carries is taken.
TEST_F(NetLoadout, ASpawnedBodyHoldsItsTeamsPistolUnlessItCarriesASidearm) {
    JoinPlayers(2);
    MakeLocal(0);
    NetManager_FindClientById(1)->nTeam = 1;
    NetManager_FindClientById(2)->nTeam = 0;
    tBodies[0] = Body{};
    tBodies[1] = Body{{2}, -1};     // the rifle, no sidearm
    tBodies[2] = Body{{1, 2}, 2};   // a bought pistol and the rifle
    for (int32 nId : {0, 1, 2}) Spawn(nId);
    EXPECT_EQ(tBodies[0].tCarried, (std::set<int32>{0, 7}));
    EXPECT_EQ(tBodies[0].nInHand, 7);
    EXPECT_EQ(tBodies[1].tCarried, (std::set<int32>{0, 2, 8}));
    EXPECT_EQ(tBodies[1].nInHand, 8);
    EXPECT_EQ(tBodies[2].tCarried, (std::set<int32>{0, 1, 2}));
    EXPECT_EQ(tBodies[2].nInHand, 1);
    EXPECT_TRUE(ServerLogged("Client: Local spawned[0]"));
}

// A joined player's new outfit reaches the server's copy of his body: it carries the knife and
// the new team's pistol alone.
TEST_F(NetLoadout, AJoinedPlayersNewOutfitLeavesHisBodyTheKnifeAndTheNewTeamsPistol) {
    JoinPlayers(1);
    NetManager_FindClientById(1)->nTeam = 0;
    tBodies[1] = Body{{2, 7}, 2};
    GMSettings t{};
    t.nNetworkId = 1, t.nTeam = 1, t.nModel = 0, t.nFace = 1;
    snprintf(t.zName, sizeof(t.zName), "P1");
    uint8 a[88];
    GameMsg_Encode(t, NETCODE("SETT"), a, sizeof(a));
    tPlayers[0].Send(a, sizeof(a));
    Run(60);
    EXPECT_EQ(NetManager_FindClientById(1)->nTeam, 1);
    EXPECT_EQ(tBodies[1].tCarried, (std::set<int32>{0, 8}));
    EXPECT_EQ(tBodies[1].nInHand, 8);
}

// A killed player's body loses what he bought: it keeps the knife and his team's pistol.
TEST_F(NetLoadout, AKilledPlayersBodyKeepsTheKnifeAndTheTeamsPistolAlone) {
    JoinPlayers(2);
    NetManager_FindClientById(1)->nTeam = 0;
    NetManager_FindClientById(2)->nTeam = 1;
    tBodies[1] = Body{{0, 7}, 7};
    tBodies[2] = Body{{0, 1, 2}, 2};
    GMKill t{0, 1, 2, 12, 0, 7, 0};
    uint8 a[64];
    const int32 n = GameMsg_Encode(t, NETCODE("KILL"), a, sizeof(a));
    NetManager_SendMessage(0, a, n, 0, 0);
    Run(60);
    EXPECT_EQ(NetManager_FindClientById(2)->isDead, 1);
    EXPECT_EQ(tBodies[2].tCarried, (std::set<int32>{0, 8}));
    EXPECT_EQ(tBodies[1].tCarried, (std::set<int32>{0, 7})) << "the killer keeps what he has";
}

}  // namespace
