// The shop on a server over the simulated network: the accounts, the buy requests players send
// (LIST command 9) and the server's answer to each, the shop's natives and commands, its list and
// texts.
#include <gtest/gtest.h>

#include "net/netshop.h"
#include "net/netshopslots.h"
#include "net/networkserver.h"
#include "netserver.h"
#include "support/error_capture.h"
#include "support/netgame_fake.h"

namespace {
SLOTS_FAKE(ShopNet, ShopNetSlots, SHOPNET_SLOTS);

// The list of the tests: a pistol and a rifle for both teams, a sniper rifle (shop category 4), a
// rifle only team 1 may buy, and rounds for the rifles. Weapon ids are the list's own numbers.
const NetshopItem shop_atItems[] = {
    {0, "pistol", 200, NETSHOP_WEAPON, 11, 0, 1, 1, 1},
    {0, "rifle", 900, NETSHOP_WEAPON, 12, 0, 1, 1, 3},
    {0, "sniper", 1200, NETSHOP_WEAPON, 13, 0, 1, 1, 4},
    {0, "teamrifle", 300, NETSHOP_WEAPON, 14, 0, 0, 1, 3},
    {0, "ammo_556", 35, NETSHOP_AMMO, 2, 30, 1, 1, 0},
};

// Fixture of the shop tests. Each test starts with the five items of shop_atItems in their order
// there, so an item's index in the list is also the number a buy request carries, and tests find
// it by name through Item().
class Shop : public ServerTest {
protected:
    // Both fakes hold functions that a test assigns. The tests call Install() after assigning, and
    // once more when they replace a function later on.
    NetGameSlotsFake tBodies;
    ShopNetSlotsFake tShopBodies;

    void SetUp() override {
        ServerTest::SetUp();
        ASSERT_TRUE(Netshop_Get());
        // Setting the count to zero makes the first added item number 0, whatever the list held
        // before; the count of 5 below would not hold otherwise.
        Netshop_Get()->nItemCount = 0;
        for (const NetshopItem& t : shop_atItems) Netshop_AddItem(&t);
        ASSERT_EQ(Netshop_Get()->nItemCount, 5);
    }
    // Gives the index of the first item with this name, or -1. A misspelt name would go into a buy
    // request as -1 and look like an unknown item, which is why the ammunition test checks the
    // index before it buys.
    static int32 Item(const char* zName) {
        for (int32 i = 0; i < Netshop_Get()->nItemCount; i++)
            if (strcmp(Netshop_Get()->atItems[i].zName, zName) == 0) return i;
        return -1;
    }
    // Sends the request a client would send: the item's number travels in nRequester and the
    // buyer's id in nSender. The braces zero every field not set here. Nothing is answered yet on
    // return; the caller has to Run() the hosts before it looks at balances or messages.
    static void Buy(TestPlayer& c, int32 nItem) {
        GMList* pt = new GMList{};
        pt->nSender = c.nId, pt->eKind = NETWORKCOMMAND_BUY, pt->nRequester = nItem;
        uint8 a[48];
        ASSERT_EQ(GameMsg_Encode(*pt, NETCODE("LIST"), a, sizeof(a)), 48);
        delete pt;
        c.Send(a, sizeof(a));
    }
    // Collects the equipment messages among all that this client has received. Earlier ones stay
    // in the result, so a test compares the count before and after a buy or looks at the last
    // element. The code is compared first, so that messages of other kinds are not decoded as
    // equipment.
    static std::vector<GMEquip> Equipment(const TestPlayer& c) {
        std::vector<GMEquip> t;
        for (auto& a : c.tMessages) {
            GMEquip e;
            if (GameMsg_GetCode(a.data()) == NETCODE("EQUI") && GameMsg_Decode(&e, a.data(), (int32)a.size())) t.push_back(e);
        }
        return t;
    }
};

TEST_F(Shop, AccountsStayWithinZeroAndTheCapAndSayWhetherTheyChanged) {
    JoinPlayers(1);
    NetworkClient* p = NetManager_FindClientById(1);
    // A negative nSet keeps the balance the step before left. The steps work out as 14500 + 800 =
    // 15300, held at 15000, then a reward that changes nothing, then 1000 - 4000 = -3000, held at
    // 0, then a loss that changes nothing.
    struct Step {
        int32 nSet, nAdd, nBalance;
        const char* zText;
    };
    const Step atSteps[] = {
        {14500, 800, 15000, "ADD: ACCOUNT CHANGED"},   // the kill reward up to "moneycap"
        {-1, 800, 15000, "ADD: ACCOUNT UNCHANGED"},    // a further reward changes nothing
        {1000, -4000, 0, "ADD: ACCOUNT CHANGED"},      // a team kill never goes below zero
        {-1, -4000, 0, "ADD: ACCOUNT UNCHANGED"},
    };
    for (const Step& t : atSteps) {
        if (t.nSet >= 0) p->nMoney = t.nSet;
        Netshop_AddMoney(1, t.nAdd);
        Run(60);
        EXPECT_EQ(p->nMoney, t.nBalance);
        // The account message carries the new balance in nAnswerer and the reason in its first
        // line. It is sent even when the balance stays the same, and back() picks the latest, as
        // those of earlier steps are still in the list.
        std::vector<GMList> tAccount = tPlayers[0].Lists(NETWORKCOMMAND_ACCOUNT);
        ASSERT_FALSE(tAccount.empty());
        EXPECT_EQ(tAccount.back().nAnswerer, t.nBalance);
        EXPECT_STREQ(tAccount.back().atLines[0].zText, t.zText);
    }
}

// Every rule is the server's: what a player asks for is debited, given and answered there.
TEST_F(Shop, TheServerDecidesEveryBuyAndAnswersItsReason) {
    JoinPlayers(2);
    // One buy request: the state of the buyer before it, then the answer and the balance expected
    // after it. A refusal must leave the balance as it was, while "BOUGHT" takes off the price, as
    // in 5000 - 1200 = 3800 for the sniper rifle.
    struct Case {
        const char* zItem;  // null: an id the list does not have
        int32 nMoney, nTeam;
        int isSniperAllowed, isInWorld, isInOwnArea;
        const char* zAnswer;
        int32 nBalance;
    };
    // Price, team and the sniper rifle setting share this one answer, so each refused case breaks
    // just one of these rules; otherwise it would not show which of them the server applied.
    const char* zRefused = "TOO EXPENSIVE OR INCOMPATIBLE";
    const Case atCases[] = {
        {"rifle", 1000, 0, 1, 0, 0, "BOUGHT", 100},
        {"rifle", 800, 0, 1, 0, 0, zRefused, 800},
        {"sniper", 5000, 0, 0, 0, 0, zRefused, 5000},  // affordable, but sniper rifles are off
        {"sniper", 5000, 0, 1, 0, 0, "BOUGHT", 3800},
        {"teamrifle", 5000, 0, 1, 0, 0, zRefused, 5000},
        {"teamrifle", 5000, 1, 1, 0, 0, "BOUGHT", 4700},
        {"rifle", 5000, 0, 1, 1, 0, "SHOP CLOSED", 5000},  // alive, outside the own spawn areas
        {"rifle", 5000, 0, 1, 1, 1, "BOUGHT", 4100},
        {nullptr, 5000, 0, 1, 0, 0, "ITEM NOT FOUND", 5000},
    };
    NetworkClient* p = NetManager_FindClientById(1);
    bool isInWorld = false, isInArea = false;
    // The functions capture the two flags by reference, so the loop below changes what they answer
    // without another Install(). They say yes for the buyer alone; the second player counts as
    // outside the world throughout.
    tBodies.pfIsInWorld = [&](NetworkClient* c) { return (int)(c == p && isInWorld); };
    tBodies.pfIsAlive = [&](NetworkClient* c) { return (int)(c == p && isInWorld); };
    tBodies.Install();
    tShopBodies.pfIsInOwnSpawnArea = [&](NetworkClient* c) { return (int)(c == p && isInArea); };
    tShopBodies.Install();
    for (const Case& t : atCases) {
        SCOPED_TRACE(std::string(t.zItem ? t.zItem : "no item") + " -> " + t.zAnswer);
        // isDead is kept the opposite of isInWorld, so that the player's own field agrees with
        // what the faked functions answer.
        p->nMoney = t.nMoney, p->nTeam = t.nTeam, p->isDead = (uint8)!t.isInWorld;
        NetConfig_tSettings.isAllowSniperRifles = t.isSniperAllowed;
        isInWorld = t.isInWorld, isInArea = t.isInOwnArea;
        // Counted at the second player before the buy, since the messages of earlier cases are
        // still in that player's list.
        size_t nSeen = Equipment(tPlayers[1]).size();
        // The list has the numbers 0 to 4, so 99 names no item.
        int32 nItem = t.zItem ? Item(t.zItem) : 99;
        Buy(tPlayers[0], nItem);
        Run(100);
        EXPECT_EQ(p->nMoney, t.nBalance);
        std::vector<std::string> tTexts = tPlayers[0].Texts(NETWORKCOMMAND_ACCOUNT);
        ASSERT_FALSE(tTexts.empty());
        EXPECT_EQ(tTexts.back(), t.zAnswer);
        EXPECT_EQ(tPlayers[0].Lists(NETWORKCOMMAND_ACCOUNT).back().nAnswerer, t.nBalance);
        std::vector<GMEquip> tEquip = Equipment(tPlayers[1]);
        // A refused buy must not send equipment to anyone who could see it, so the count at the
        // other player stays what it was.
        if (strcmp(t.zAnswer, "BOUGHT") != 0) {
            EXPECT_EQ(tEquip.size(), nSeen);
            continue;
        }
        // The other player sees the buyer's new weapon too.
        ASSERT_EQ(tEquip.size(), nSeen + 1);
        EXPECT_EQ(tEquip.back().eClass, NETSHOP_WEAPON);
        EXPECT_EQ(tEquip.back().nItem, Netshop_FindItem(nItem)->nPickupID);
        // The list gives the weapons an amount of 0, yet the message about a bought weapon carries
        // 10000. Ammunition differs: its message carries the amount from the list.
        EXPECT_EQ(tEquip.back().nAmount, 10000);
        // The message names the buyer's id, not the receiver's, so that the other player can tell
        // who now has the weapon.
        EXPECT_EQ(tEquip.back().nNetworkId, 1);
    }
}

TEST_F(Shop, AmmunitionIsGivenInItsAmount) {
    JoinPlayers(1);
    int32 nItem = Item("ammo_556");
    ASSERT_GE(nItem, 0);
    Buy(tPlayers[0], nItem);
    Run(100);
    // A joined player starts with 1000 here, so one pack of rounds leaves 965.
    EXPECT_EQ(NetManager_FindClientById(1)->nMoney, 1000 - 35);
    std::vector<GMEquip> tEquip = Equipment(tPlayers[0]);
    ASSERT_EQ(tEquip.size(), 1u);
    EXPECT_EQ(tEquip[0].eClass, NETSHOP_AMMO);
    EXPECT_EQ(tEquip[0].nAmount, 30);
}

TEST_F(Shop, AddMoneyAndAccountsAnswerWhoMayUseThem) {
    JoinPlayers(2);
    // A line on the server's console needs no rights, while the same command from a player's
    // Eval() does. Anything but exactly one amount is refused before an account changes, so the
    // accounts go from 1000 to 1500 once only.
    ServerLine("lo addmoney");
    EXPECT_STREQ(NetworkCommand_GetResultText(), "Bad input, nothing added");
    ServerLine("lo addmoney 500 600");
    EXPECT_STREQ(NetworkCommand_GetResultText(), "Bad input, nothing added");
    ServerLine("lo addmoney 500");
    EXPECT_STREQ(NetworkCommand_GetResultText(), "$ 500 added to all accounts");
    EXPECT_EQ(NetManager_FindClientById(1)->nMoney, 1500);
    EXPECT_EQ(NetManager_FindClientById(2)->nMoney, 1500);
    // The listing goes to the player who asked by remote evaluation, so the console, which is no
    // such player, gets a refusal.
    ServerLine("lo accounts");
    EXPECT_STREQ(NetworkCommand_GetResultText(), "Not on server or not remote eval");

    tPlayers[0].Eval("addmoney(500)");
    Run(100);
    EXPECT_EQ(tPlayers[0].LastAnswer(), "Not authorized");
    EXPECT_EQ(NetManager_FindClientById(1)->nMoney, 1500);
    tPlayers[0].Eval("accounts");
    Run(100);
    EXPECT_EQ(tPlayers[0].LastAnswer(), "Not authorized");
    // A refusal must come without the list itself, otherwise a player without rights would still
    // read the balances.
    EXPECT_TRUE(tPlayers[0].Texts(NETWORKCOMMAND_TEXTLIST).empty());

    // With this flag the same two commands that were refused above are carried out for the same
    // player.
    NetManager_FindClientById(1)->isRcon = 1;
    tPlayers[0].Eval("accounts");
    Run(100);
    EXPECT_EQ(tPlayers[0].LastAnswer(), "Listing accounts");
    std::vector<std::string> tLines = tPlayers[0].Texts(NETWORKCOMMAND_TEXTLIST);
    EXPECT_NE(std::find(tLines.begin(), tLines.end(), "P1: $1500"), tLines.end());
    EXPECT_NE(std::find(tLines.begin(), tLines.end(), "P2: $1500"), tLines.end());
    // A negative amount is valid and takes money from everyone: 1500 - 200 = 1300.
    tPlayers[0].Eval("addmoney(-200)");
    Run(100);
    EXPECT_EQ(tPlayers[0].LastAnswer(), "$ -200 added to all accounts");
    EXPECT_EQ(NetManager_FindClientById(2)->nMoney, 1300);
}

TEST_F(Shop, TheListHoldsAHundredAndTwentyItems) {
    ErrorCapture tErrors;
    // The added items are all zero, so the number found in the last one must have been given by
    // Netshop_AddItem. The loop fills the places after the five items of SetUp, and one more item
    // is a fatal error, not a silent drop.
    NetshopItem t{};
    while (Netshop_Get()->nItemCount < NETSHOP_MAX_ITEMS) Netshop_AddItem(&t);
    EXPECT_EQ(Netshop_FindItem(NETSHOP_MAX_ITEMS - 1)->nItemID, NETSHOP_MAX_ITEMS - 1);
    EXPECT_THROW(Netshop_AddItem(&t), ErrorExit);
    ASSERT_FALSE(ErrorCapture::Fatal().empty());
    EXPECT_NE(ErrorCapture::Fatal().back().find("Shop is full"), std::string::npos);
}

TEST_F(Shop, ItemTextsAndTheSelectorsPages) {
    tShopBodies.Install();
    char z[256];
    Netshop_GetItemText(Item("rifle"), z);
    EXPECT_STREQ(z, "$900: rifle");
    Netshop_GetItemText(99, z);
    EXPECT_STREQ(z, "(Netshop: No item)");
    Netshop_GetAmmoText(NETSHOP_AMMOSLOT_PRIMARY_I, z);  // nobody to carry a weapon
    EXPECT_STREQ(z, " - ");
    // The shop's pages as the selector names them; the ammunition page holds slots 1 to 4.
    Netshop_SelectCurrent();
    // SlotSelector_FindCategory is asked only after the current shop and a category have been
    // selected.
    SlotSelector_SelectCategory(4);
    EXPECT_STREQ(SlotSelector_FindCategory(4)->zName, "SNIPER RIFLES");
    SlotCategory* ptAmmo = SlotSelector_FindCategory(NETSHOP_AMMO_CATEGORY);
    ASSERT_TRUE(ptAmmo);
    for (int32 k = 1; k <= 4; k++) EXPECT_EQ(*SlotCategory_GetSlot(ptAmmo, k), k);
}

// The server's own player: a sniper rifle is not offered while they are off, however rich he is.
TEST_F(Shop, TheShopDisablesWhatTheServerWouldRefuse) {
    // The local player gets id 0; the players who join over the network are numbered from 1.
    NetManager_CreateLocalPlayer();
    NetworkClient* p = NetManager_FindClientById(0);
    ASSERT_TRUE(p);
    p->nMoney = 15000, p->nTeam = 0;
    tBodies.pfIsInWorld = [](NetworkClient*) { return 1; };
    tBodies.pfIsAlive = [](NetworkClient*) { return 1; };
    tBodies.Install();
    tShopBodies.pfCanTakeWeapon = [](NetworkClient*, int32) { return 1; };
    tShopBodies.pfIsInOwnSpawnArea = [](NetworkClient*) { return 1; };
    tShopBodies.Install();
    // From here on one condition changes at a time, so each answer can be traced to a single rule:
    // the setting, the team, the money, and last whether the player can take the weapon.
    NetConfig_tSettings.isAllowSniperRifles = 1;
    EXPECT_TRUE(Netshop_IsItemEnabled(Item("sniper")));
    NetConfig_tSettings.isAllowSniperRifles = 0;
    EXPECT_FALSE(Netshop_IsItemEnabled(Item("sniper")));
    EXPECT_TRUE(Netshop_IsItemEnabled(Item("rifle")));
    EXPECT_FALSE(Netshop_IsItemEnabled(Item("teamrifle")));
    p->nMoney = 100;
    EXPECT_FALSE(Netshop_IsItemEnabled(Item("rifle")));
    tShopBodies.pfCanTakeWeapon = [](NetworkClient*, int32) { return 0; };
    tShopBodies.Install();
    // The money is put back first, so that only the answer of pfCanTakeWeapon can disable the
    // rifle.
    p->nMoney = 15000;
    EXPECT_FALSE(Netshop_IsItemEnabled(Item("rifle")));
    // The server's own buy follows the same rules.
    Netshop_Buy(Item("sniper"));
    // The purchase is made directly, with no request over the network. A refusal shows in two
    // places: the balance is untouched and the log says so.
    EXPECT_EQ(p->nMoney, 15000);
    EXPECT_TRUE(ServerLogged("Server purchase FAILED"));
}
}  // namespace
