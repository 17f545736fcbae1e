// Radio messages on a server over the simulated network: what a message shows and plays, which
// players a player's message and the automatic ones reach, and what the server refuses.
#include <gtest/gtest.h>

#include <algorithm>

#include "base/resource.h"
#include "menus/menus.h"
#include "net/netshopslots.h"
#include "net/radiocom.h"
#include "netserver.h"
#include "support/slot_fake.h"

namespace {
// These define the MenuSlotsFake and ShopNetSlotsFake that the fixture holds, standing in for the
// menus and for the players' bodies.
SLOTS_FAKE(Menus, MenuSlots, MENU_SLOTS);
SLOTS_FAKE(ShopNet, ShopNetSlots, SHOPNET_SLOTS);

void AddText(const char* zKey, const char* zText) {
    std::string zName = std::string("GLOBAL:") + zKey;
    // The size includes the terminating zero. Callers pass string literals, whose storage lasts
    // for the whole program, so the pointer handed over stays valid.
    Resource_Add(zName.c_str(), nullptr, (void*)zText, (int32)strlen(zText) + 1, RESOURCE_ROM, nullptr);
}

class Radio : public ServerTest {
protected:
    MenuSlotsFake tMenus;
    ShopNetSlotsFake tBodies;
    std::vector<std::string> tHud;  // what the status screen wrote to the log

    void SetUp() override {
        ServerTest::SetUp();
        // The digits of a message number form its key: 54 is looked up as 5_4 and 23 as 2_3.
        // Without these entries the tests would have no text or sample to find.
        AddText("mp/MISSION CONTROL", "Control");
        AddText("radio/TEXT_5_4", "Objective taken");
        AddText("radio/TEXT_2_3", "Need backup");
        AddText("radio/SOUND_2_3", "mpr_2_3");
        AddText("radio/SOUND_5_4", "objective_won");
        // The log line is kept in tHud, so a test can read what a message would show without a
        // screen.
        tMenus.pfNetLog = [this](const char* z) { tHud.push_back(z); };
        tMenus.Install();
    }
    // The radio lines the player's machine was asked to say.
    static std::vector<std::string> Says(const TestPlayer& c) {
        std::vector<std::string> t;
        for (const std::string& z : c.Texts(NETWORKCOMMAND_EVAL_REQUEST))
            if (z.rfind("RadioCom_Say(", 0) == 0) t.push_back(z);
        return t;
    }
};

TEST_F(Radio, AnObjectiveFromMissionControlNamesItsSubjectAsAStatusMessage) {
    JoinPlayers(1);
    // -1 speaks as mission control, and the last argument, 1, is the subject's player id, which
    // becomes \"(P1)\" in the line.
    RadioCom_Say(-1, 54, 1);
    // A status message goes to the centre lines with a line end; a plain radio line without.
    ASSERT_FALSE(tHud.empty());
    EXPECT_EQ(tHud.back(), "Control: Objective taken (P1)\r\n");
    tHud.clear();
    RadioCom_Say(1, 23, 0);
    ASSERT_FALSE(tHud.empty());
    EXPECT_EQ(tHud.back(), "P1: Need backup");
    // Nobody has id 7; the message is still shown, under the name ?UNKNOWN.
    RadioCom_Say(7, 23, 0);
    EXPECT_EQ(tHud.back(), "?UNKNOWN: Need backup");
}

TEST_F(Radio, APlayersMessagePlaysInHisVoiceAndAnAutomaticOneItsOwnSample) {
    JoinPlayers(1);
    NetworkClient* p = NetManager_FindClientById(1);
    char z[64];
    // The model picks the voice by its number plus one, put into the sample's name: model 1 turns
    // mpr_2_3 into mpr2_2_3. Model 3 has no voice and gives an empty name, while message 54 keeps
    // its sample whatever the model.
    const struct {
        int32 nModel, nMessage;
        const char* zSample;
    } atCases[] = {{1, 23, "mpr2_2_3"}, {0, 23, "mpr1_2_3"}, {2, 23, "mpr3_2_3"}, {3, 23, ""}, {1, 54, "objective_won"}};
    for (const auto& t : atCases) {
        p->nModel = t.nModel;
        RadioCom_GetSampleName(t.nMessage, p, z, (int32)sizeof(z));
        EXPECT_STREQ(z, t.zSample) << t.nModel << " " << t.nMessage;
    }
}

TEST_F(Radio, APlayersMessageReachesHisTeamOnlyAndStartsHisIndicator) {
    JoinPlayers(3);
    NetManager_FindClientById(1)->nTeam = 0;
    NetManager_FindClientById(2)->nTeam = 0;
    NetManager_FindClientById(3)->nTeam = 1;
    // The client names no sender. The server fills in id 1 itself and sends the line back to him
    // as well as to his team.
    tPlayers[0].Eval("RadioCom_Broadcast(23)");
    Run(100);
    EXPECT_EQ(Says(tPlayers[0]), std::vector<std::string>{"RadioCom_Say(1,23,0)"});
    EXPECT_EQ(Says(tPlayers[1]), std::vector<std::string>{"RadioCom_Say(1,23,0)"});
    EXPECT_TRUE(Says(tPlayers[2]).empty());
    // The automatic messages and numbers the menu never offers are the server's alone.
    for (const char* zCall : {"RadioCom_Broadcast(54)", "RadioCom_Broadcast(20)", "RadioCom_Broadcast(99)",
                              "RadioCom_Broadcast(-11)", "RadioCom_Say(-1,54,1)"}) {
        tPlayers[0].Eval(zCall);
        Run(100);
        EXPECT_EQ(Says(tPlayers[1]).size(), 1u) << zCall;
    }
    // On the machine that shows it, the sender's indicator runs 100 ticks.
    int32 nTicks = 0;
    tBodies.pfStartRadio = [&](NetworkClient* c, int32 n) { nTicks = c->nNetworkId == 1 ? n : -1; };
    tBodies.Install();
    RadioCom_Say(1, 23, 0);
    EXPECT_EQ(nTicks, RADIOCOM_INDICATOR_TICKS);
    EXPECT_EQ(nTicks, 100);
}

TEST_F(Radio, AutomaticEventsReachTheTeamsTheyConcern) {
    JoinPlayers(3);
    NetManager_FindClientById(1)->nTeam = 0;
    NetManager_FindClientById(2)->nTeam = 1;
    NetManager_FindClientById(3)->nTeam = 1;
    // Players of team 0 get the numbers from 51 and players of team 1 those from 61: an objective
    // taken by team 0 is 54 for them and 65 for their opponents. A null zOther means the other
    // team hears nothing.
    const struct {
        int32 nTeam, eEvent;
        const char* zOwn;    // to the team's players
        const char* zOther;  // to the others
    } atCases[] = {
        {0, RADIOCOM_EVENT_GRENADE, "RadioCom_Say(1,51,0)", nullptr},
        {0, RADIOCOM_EVENT_OBJECTIVE, "RadioCom_Say(-1,54,1)", "RadioCom_Say(-1,65,1)"},
        {1, RADIOCOM_EVENT_OBJECTIVE, "RadioCom_Say(-1,64,1)", "RadioCom_Say(-1,55,1)"},
        {0, RADIOCOM_EVENT_MISSION, "RadioCom_Say(-1,52,1)", "RadioCom_Say(-1,63,0)"},
        {1, RADIOCOM_EVENT_MISSION, "RadioCom_Say(-1,62,1)", "RadioCom_Say(-1,53,0)"},
    };
    for (const auto& t : atCases) {
        for (TestPlayer& c : tPlayers) c.tMessages.clear();
        // A grenade is called out by player 1 himself; the other events come from mission control,
        // -1.
        RadioCom_SendAutomaticEvent(t.eEvent == RADIOCOM_EVENT_GRENADE ? 1 : -1, t.nTeam, t.eEvent, 1);
        Run(100);
        std::vector<std::string> tOwn{t.zOwn}, tOther;
        if (t.zOther) tOther.push_back(t.zOther);
        EXPECT_EQ(Says(tPlayers[0]), t.nTeam == 0 ? tOwn : tOther) << t.zOwn;
        EXPECT_EQ(Says(tPlayers[1]), t.nTeam == 1 ? tOwn : tOther) << t.zOwn;
        EXPECT_EQ(Says(tPlayers[2]), t.nTeam == 1 ? tOwn : tOther) << t.zOwn;
    }
}

TEST_F(Radio, TheMenuOffersFourCategoriesOfNineMessages) {
    ASSERT_TRUE(RadioCom_Get());
    // The checks below read whichever selector is current, so the radio's has to be selected
    // first.
    RadioCom_SelectCurrent();
    for (int32 c = 1; c <= 4; c++) {
        SlotCategory* ptCategory = SlotSelector_FindCategory(c);
        ASSERT_TRUE(ptCategory) << c;
        for (int32 k = 1; k <= 9; k++) EXPECT_EQ(*SlotCategory_GetSlot(ptCategory, k), 10 * c + k);
    }
    char z[256];
    SlotSelector_GetCurrent()->pfGetText(23, z);
    EXPECT_STREQ(z, "Need backup");
    // SetUp gave 54 a text, but it lies outside the four menu categories, so the menu does not
    // show it.
    SlotSelector_GetCurrent()->pfGetText(54, z);
    EXPECT_STREQ(z, "?Out of range");
}
}  // namespace
