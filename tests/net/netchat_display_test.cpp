// What the host of a listen server sees of the players' chat: a line to all in the status screen's
// colour of lines to all, a line to his own team in the team's colour, and none of a line to the
// other team; a line claiming to be an announcement shows as the sender's own line.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "net/netclient.h"
#include "netserver.h"
#include "support/netgame_fake.h"

namespace {

std::vector<std::pair<int32, std::string>> g_tPrinted;

class NetChatDisplay : public ServerTest {
protected:
    NetGameSlotsFake tGame;
    void SetUp() override {
        ServerTest::SetUp();
        g_tPrinted.clear();
        tGame.pfPrint = [](int32 eKind, const char* z) { g_tPrinted.emplace_back(eKind, z); };
        tGame.Install();
    }
    void Say(int32 nPlayer, const char* zText, int32 nTeam, int isAnnounce = 0) {
        GMChat t{};
        snprintf(t.zText, sizeof(t.zText), "%s", zText);
        t.nTeam = nTeam, t.isAnnounce = (uint8)isAnnounce;
        uint8 a[272];
        GameMsg_Encode(t, NETCODE("CHAT"), a, sizeof(a));
        tPlayers[(size_t)nPlayer].Send(a, sizeof(a));
        Run(60);
    }
};

TEST_F(NetChatDisplay, TheHostSeesLinesToAllAndToHisTeamInTheirColours) {
    JoinPlayers(2);
    NetManager_CreateLocalPlayer();
    NetManager_FindClientById(0)->nTeam = 0;
    NetManager_FindClientById(1)->nTeam = 0;
    NetManager_FindClientById(2)->nTeam = 1;
    Say(0, "P1: to all\n", -1);
    Say(0, "P1: to my team\n", 0);
    Say(1, "P2: to my team\n", 1);
    Say(1, "Admin: the server restarts\n", -1, 1);
    EXPECT_EQ(g_tPrinted, (std::vector<std::pair<int32, std::string>>{
                              {NETCLIENT_PRINT_ALL, "P1: to all\n"},
                              {NETCLIENT_PRINT_TEAM, "P1: to my team\n"},
                              {NETCLIENT_PRINT_ALL, "P2: Admin: the server restarts\n"}}));
}

}  // namespace
