// Gun pickups as items of a multiplayer session's game-item table: in a multiplayer game every
// pickup takes an entry when it is made (the next free id, or the server's own id for a client's
// copy), answers the table's data request with the record a client makes its copy from, and gives
// the entry back when it goes; a single-player game's pickups take none.
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "gameplay/weapons/pickups/pickupnet.h"
#include "pickups_fixture.h"
#include "support/slot_fake.h"

namespace {

SLOTS_FAKE(PickupNet, PickupNetSlots, PICKUPNET_SLOTS);

class PickupItemsTest : public PlayerPickupsTest {
protected:
    PickupNetSlotsFake tNet;
    std::map<uint16, QTask*> tTable;  // the session's table as the fake keeps it
    uint16 nNext = 1;

    void SetUp() override {
        PlayerPickupsTest::SetUp();
        tNet.pfCreateGameItem = [this](uint16 nId, QTask* ptPickup, int32 nSize) -> uint16 {
            EXPECT_EQ(nSize, GUNPICKUP_ITEM_DATA_SIZE);
            if (nId == 0) nId = nNext++;
            if (tTable.count(nId)) return 0;
            tTable[nId] = ptPickup;
            return nId;
        };
        tNet.pfFreeGameItem = [this](uint16 nId) { tTable.erase(nId); };
        tNet.Install();
    }
    void TearDown() override {
        Game_SetGameMode(GAME_GAMEMODE_SINGLEPLAYER);
        PlayerPickupsTest::TearDown();
    }
    static QTask* T(GunPickup* g) { return &g->tInterior.tRigid.tModelObj.tDynCubeObj.tQObj.tQTask; }
    // What the table's data request gets back from the pickup.
    static std::vector<uint8> Data(GunPickup* g) {
        std::vector<uint8> a(GUNPICKUP_ITEM_DATA_SIZE, 0xEE);
        PickupNetItemBytes b{a.data(), (int32)a.size()};
        const int32 e = QTask_FindEvent("NetworkGI-GetItemData", 1);
        EXPECT_GE(e, 0);
        if (e >= 0) QTask_TriggerOptionalQTaskEvent(T(g), (uint16)e, &b);
        return a;
    }
};

TEST_F(PickupItemsTest, AMultiplayerPickupIsAnItemOfTheTableFromItsCreationToItsDeletion) {
    Game_SetGameMode(GAME_GAMEMODE_MULTIPLAYER);
    GunPickup* ptRifle = Place("WEAPON_ID_RIFLE", 6.0, 1.0);
    GunPickup* ptPistol = Place("WEAPON_ID_PISTOL", 8.0, 1.0);
    ASSERT_NE(ptRifle, nullptr);
    ASSERT_NE(ptPistol, nullptr);
    EXPECT_EQ(ptRifle->iGameItemID, 1);
    EXPECT_EQ(ptPistol->iGameItemID, 2);
    EXPECT_EQ(tTable.at(1), T(ptRifle));
    EXPECT_EQ(tTable.at(2), T(ptPistol));

    // The data request: the record from its weapon id on, as a client's copy reads it back.
    ptRifle->anAmmoForFiretype[0] = 60;
    std::vector<uint8> aData = Data(ptRifle);
    uint8 aItem[GUNPICKUP_ITEM_SIZE];
    GunPickup_WriteNetItem(ptRifle, aItem);
    EXPECT_EQ(memcmp(aData.data(), aItem + 6, GUNPICKUP_ITEM_DATA_SIZE), 0);
    std::vector<uint8> aShort(GUNPICKUP_ITEM_DATA_SIZE - 1, 0xEE);
    PickupNetItemBytes tShort{aShort.data(), (int32)aShort.size()};
    QTask_TriggerOptionalQTaskEvent(T(ptRifle), (uint16)QTask_FindEvent("NetworkGI-GetItemData", 1), &tShort);
    EXPECT_EQ(aShort, std::vector<uint8>(GUNPICKUP_ITEM_DATA_SIZE - 1, 0xEE)) << "a short record is not written";

    // A client's copy of the server's item 9 holds the server's id; an id already held makes none.
    GunPickup* ptCopy = GunPickup_From(GunPickup_CreateFromNetItem(aData.data(), GUNPICKUP_ITEM_DATA_SIZE, 9));
    ASSERT_NE(ptCopy, nullptr);
    EXPECT_EQ(ptCopy->iGameItemID, 9);
    EXPECT_EQ(tTable.at(9), T(ptCopy));
    EXPECT_EQ(ptCopy->anAmmoForFiretype[0], 60);
    EXPECT_EQ(Place("WEAPON_ID_PISTOL", 9.0, 1.0)->iGameItemID, 3) << "the next free id, not the copy's";

    // Taken: gone at its Run, and its entry with it.
    QTask_Delete(T(ptRifle));
    EXPECT_EQ(tTable.count(1), 0u);
    EXPECT_EQ(tTable.size(), 3u);
}

TEST_F(PickupItemsTest, ASinglePlayerPickupTakesNoEntry) {
    GunPickup* g = Place("WEAPON_ID_RIFLE", 6.0, 1.0);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->iGameItemID, 0);
    EXPECT_TRUE(tTable.empty());
    EXPECT_EQ(tNet.pfCreateGameItem.nCalls, 0);
    QTask_Delete(T(g));
    EXPECT_EQ(tNet.pfFreeGameItem.nCalls, 0);
}

}  // namespace
