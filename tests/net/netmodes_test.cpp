// The shop and radio keys of the local player on a listen server: the shop key opens the shop's
// selector and closes it again, the radio keys open the radio with their category and a digit
// sends that message to the team only; play asked for by a dead player is spectating.
#include <gtest/gtest.h>

#include "base/resource.h"
#include "menus/slotselector.h"
#include "net/netclient.h"
#include "net/netmodes.h"
#include "net/netshop.h"
#include "net/radiocom.h"
#include "netserver.h"

namespace {

class NetModes : public ServerTest {
protected:
    // The server's own player (network id 0) on team 0, alive; after the others have joined.
    void MakeLocal() {
        NetManager_CreateLocalPlayer();
        ptLocal = NetManager_FindClientById(0);
        ASSERT_TRUE(ptLocal);
        ptLocal->nTeam = 0;
        ptLocal->isDead = 0;
    }
    static std::vector<std::string> Says(const TestPlayer& c) {
        std::vector<std::string> t;
        for (const std::string& z : c.Texts(NETWORKCOMMAND_EVAL_REQUEST))
            if (z.rfind("RadioCom_Say(", 0) == 0) t.push_back(z);
        return t;
    }
    NetworkClient* ptLocal = nullptr;
};

TEST_F(NetModes, TheShopKeyOpensTheShopAndClosesItAgain) {
    MakeLocal();
    NetManager_SetLocalMode(NETMODE_PLAY);
    ASSERT_EQ(NetManager_GetLocalMode(), NETMODE_PLAY);
    NetManager_HandleInput(0, NETMODE_KEY2_SHOP, 0);
    EXPECT_EQ(NetManager_GetLocalMode(), NETMODE_SHOP);
    ASSERT_TRUE(Netshop_Get());
    EXPECT_EQ(SlotSelector_GetCurrent(), Netshop_Get()->ptSelector);
    EXPECT_EQ(SlotSelector_GetSelectedCategory(), -1);  // the categories first
    NetManager_HandleInput(0, 0, 0);
    EXPECT_EQ(NetManager_GetLocalMode(), NETMODE_SHOP);
    NetManager_HandleInput(0, NETMODE_KEY2_SHOP, 0);
    EXPECT_EQ(NetManager_GetLocalMode(), NETMODE_PLAY);
}

TEST_F(NetModes, TheRadioKeysOpenTheirCategoryAndADigitTalksToTheTeamOnly) {
    JoinPlayers(2);
    NetManager_FindClientById(1)->nTeam = 0;
    NetManager_FindClientById(2)->nTeam = 1;
    MakeLocal();
    NetManager_SetLocalMode(NETMODE_PLAY);
    NetManager_HandleInput(NETMODE_KEY_RADIO, 0, 0);
    EXPECT_EQ(NetManager_GetLocalMode(), NETMODE_RADIO);
    ASSERT_TRUE(RadioCom_Get());
    EXPECT_EQ(SlotSelector_GetCurrent(), RadioCom_Get()->ptSelector);
    EXPECT_EQ(SlotSelector_GetSelectedCategory(), 1);
    // The squad key shows the second category; pressed again it closes the radio.
    NetManager_HandleInput(0, NETMODE_KEY2_SQUADRADIO, 0);
    EXPECT_EQ(SlotSelector_GetSelectedCategory(), 2);
    NetManager_HandleInput(0, NETMODE_KEY2_SQUADRADIO, 0);
    EXPECT_EQ(NetManager_GetLocalMode(), NETMODE_PLAY);
    NetManager_HandleInput(0, NETMODE_KEY2_SQUADRADIO, 0);
    EXPECT_EQ(SlotSelector_GetSelectedCategory(), 2);
    NetManager_HandleInput(0, 0, 3);
    EXPECT_EQ(NetManager_GetLocalMode(), NETMODE_PLAY);
    Run(100);
    EXPECT_EQ(Says(tPlayers[0]), std::vector<std::string>{"RadioCom_Say(0,23,0)"});
    EXPECT_TRUE(Says(tPlayers[1]).empty());
}

TEST_F(NetModes, PlayAskedForByADeadPlayerIsSpectatingAndTheKeysWaitForPlay) {
    MakeLocal();
    ptLocal->isDead = 1;
    NetManager_SetLocalMode(NETMODE_PLAY);
    EXPECT_EQ(NetManager_GetLocalMode(), NETMODE_SPECTATE);
    NetManager_HandleInput(NETMODE_KEY_RADIO, NETMODE_KEY2_SHOP, 0);
    EXPECT_EQ(NetManager_GetLocalMode(), NETMODE_SPECTATE);
}

TEST_F(NetModes, AGrenadeThrownOnTheServerTellsTheThrowersTeam) {
    JoinPlayers(2);
    NetManager_FindClientById(1)->nTeam = 1;
    NetManager_FindClientById(2)->nTeam = 0;
    RadioCom_GrenadeThrown(1);
    RadioCom_GrenadeThrown(9);  // nobody: nothing
    Run(100);
    EXPECT_EQ(Says(tPlayers[0]), std::vector<std::string>{"RadioCom_Say(1,51,0)"});
    EXPECT_TRUE(Says(tPlayers[1]).empty());
}

}  // namespace
