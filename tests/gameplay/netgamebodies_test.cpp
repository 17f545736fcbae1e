// The session's slots of the bodies as the program fills them at start-up: every slot the
// gameplay layer can answer is filled by the program's row and the rest stays empty; a pickup
// request judged through them is granted in reach and refused out of it, and the granted one
// hands the weapon to the local player's human; the start weapons reach the local player's real
// inventory.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "game/gamehub.h"
#include "net/netclient.h"
#include "net/netgameslots.h"
#include "net/netloadout.h"
#include "pickups_fixture.h"
#include "zul2/netgamebodies.h"
#include "net/netlobbynatives.h"
#include "zul2/startup.h"

namespace {

const EngineHubRow* BodiesRow() {
    const EngineHub* ptHub = Startup_tGameHub.aptBlocks[GAMEHUB_HUMANS];
    for (int32 i = 0; i < ptHub->nRows; i++)
        if (std::strcmp(ptHub->ptRows[i].zName, "NetGameBodies_ProvideSlots") == 0) return &ptHub->ptRows[i];
    return nullptr;
}

bool IsEmpty(const char* zSlot, const SlotTable* ptTable = NetGame_GetSlotTable()) {
    for (int32 i = 0; i < ptTable->nSlots; i++)
        if (std::strcmp(ptTable->atSlots[i].zName, zSlot) == 0) return Slots_IsEmpty(ptTable, i) != 0;
    ADD_FAILURE() << zSlot << " is no slot";
    return false;
}

TEST(NetGameBodiesTest, TheProgramsRowFillsWhatTheGameplayLayerAnswersAndLeavesTheRestEmpty) {
    const EngineHubRow* ptRow = BodiesRow();
    ASSERT_NE(ptRow, nullptr);
    ASSERT_NE(ptRow->pfStart, nullptr);
    ptRow->pfStart();
    for (const char* z : {"pfIsInWorld", "pfIsAlive", "pfGetPosition", "pfHoldsWeapon", "pfHeldOfCategory",
                          "pfWeaponCategory", "pfPickupAccepts", "pfGivePickup", "pfPickupRefused", "pfCreateItem", "pfCreateHuman",
                          "pfDeleteHuman", "pfSpawnBody", "pfUpdatePresence", "pfApplyEntry", "pfPackEntry",
                          "pfSpawnAreaTeam", "pfIsSpawnAreaOpen", "pfTakeSpawnPoint", "pfIsDefendingTeam",
                          "pfApplyObjective", "pfMayPlantBomb", "pfMayDefuseBomb", "pfMayActivate", "pfActivate",
                          "pfBombWords", "pfArmBomb", "pfDefuseBomb", "pfIsVisible", "pfClearInventory", "pfAddWeapon",
                          "pfActivateWeapon"})
        EXPECT_FALSE(IsEmpty(z)) << z;
    // The lobby's: the map check, the spawn-area choice, the local body's model, whom a watcher follows.
    for (const char* z : {"pfChooseTeamArea", "pfSetLocalModel", "pfCheckMap", "pfCurrentSpawnArea", "pfStepSpawnArea",
                          "pfResetPlayerInput", "pfMayFollow", "pfIsFollowKept"})
        EXPECT_FALSE(IsEmpty(z, LobbyGame_GetSlotTable())) << z;
    ptRow->pfStop();
    EXPECT_TRUE(IsEmpty("pfPickupAccepts")) << "the stop withdraws the slots";
}

class NetGameBodiesPickupTest : public PlayerPickupsTest {
protected:
    NetworkClient tLocal{};
    NetworkClient tRemote{};
    void SetUp() override {
        PlayerPickupsTest::SetUp();
        tLocal.nSocketFlags = NETCLIENT_LOCAL;
        NetGameBodies_ProvideSlots();
    }
    void TearDown() override {
        NetGameBodies_WithdrawSlots();
        PlayerPickupsTest::TearDown();
    }
    // The server's judgement of a pickup request: a living body in the world, its position, the
    // item's reach test with the server's extra reach.
    bool IsGranted(NetworkClient* ptClient, QTask* ptItem) {
        const NetGameSlots* s = NetGame_GetSlots();
        double av[3] = {0, 0, 0};
        return s->pfIsAlive(ptClient) && s->pfGetPosition(ptClient, av) &&
               s->pfPickupAccepts(ptItem, av, 20480.0f, ptClient->nTeam);
    }
};

TEST_F(NetGameBodiesPickupTest, APickupInReachIsGrantedAndHandedOverOneOutOfReachIsRefused) {
    Tick();
    QTask* ptNear = reinterpret_cast<QTask*>(Place("WEAPON_ID_RIFLE", 4.0, 0.0));
    QTask* ptFar = reinterpret_cast<QTask*>(Place("WEAPON_ID_PISTOL", 12.0, 0.0));
    EXPECT_TRUE(IsGranted(&tLocal, ptNear));
    EXPECT_FALSE(IsGranted(&tLocal, ptFar));
    EXPECT_FALSE(IsGranted(&tRemote, ptNear)) << "a player without a body here is granted nothing";
    const NetGameSlots* s = NetGame_GetSlots();
    const int32 nRifle = Id("WEAPON_ID_RIFLE");
    EXPECT_FALSE(s->pfHoldsWeapon(&tLocal, nRifle));
    s->pfGivePickup(&tLocal, ptNear);
    EXPECT_TRUE(s->pfHoldsWeapon(&tLocal, nRifle));
    EXPECT_EQ(s->pfHeldOfCategory(&tLocal, s->pfWeaponCategory(nRifle)), nRifle);
    EXPECT_FALSE(s->pfHoldsWeapon(&tRemote, nRifle));
    RunPickups();
    EXPECT_EQ(PickupCount(), 1) << "the granted pickup leaves the world at its Run";
}

TEST_F(NetGameBodiesPickupTest, APickupTheServerRefusedMayBeAskedForAgain) {
    Tick();
    GunPickup* ptPickup = Place("WEAPON_ID_PISTOL", 4.0, 0.0);
    ptPickup->isPickupRequested = 1;  // asked for, the answer on its way
    NetGame_GetSlots()->pfPickupRefused(reinterpret_cast<QTask*>(ptPickup));
    EXPECT_EQ(ptPickup->isPickupRequested, 0);
}

// The start weapons through the program's slots, on the local player's real inventory.
class NetGameBodiesLoadoutTest : public NetGameBodiesPickupTest {
protected:
    WeaponType* InHand() { return Weapon_GetActiveWeaponType(ptHandler); }
};

// A changed outfit (the inventory emptied) leaves the knife and the team's pistol, that pistol in
// hand; a spawn keeps a carried sidearm in hand and adds no team pistol.
TEST_F(NetGameBodiesLoadoutTest, TheLocalBodyHoldsItsTeamsPistolOrTheSidearmItKept) {
    ASSERT_NE(WeaponType_GetByName("WEAPON_ID_MAKAROV"), nullptr);
    const struct {
        int32 nTeam;
        const char* zPistol;
    } atCases[] = {{0, "WEAPON_ID_GLOCK"}, {1, "WEAPON_ID_MAKAROV"}};
    for (const auto& c : atCases) {
        SCOPED_TRACE(c.zPistol);
        tLocal.nTeam = c.nTeam;
        Weapon_Add(ptHandler, "WEAPON_ID_RIFLE", 1);
        Weapon_Add(ptHandler, "WEAPON_ID_PISTOL", 1);
        Weapon_RequestActivate("WEAPON_ID_RIFLE", ptHandler, 1);
        NetworkClient_GiveStartWeapons(&tLocal, 1);
        EXPECT_TRUE(Weapon_IsCarried("WEAPON_ID_KNIFE", ptHandler));
        EXPECT_TRUE(Weapon_IsCarried(c.zPistol, ptHandler));
        EXPECT_FALSE(Weapon_IsCarried("WEAPON_ID_RIFLE", ptHandler));
        EXPECT_FALSE(Weapon_IsCarried("WEAPON_ID_PISTOL", ptHandler));
        ASSERT_NE(InHand(), nullptr);
        EXPECT_STREQ(InHand()->tId.zId, c.zPistol);
        EXPECT_GT(Item(c.zPistol)->anLoaded[0], 0) << "the pistol comes loaded";
    }
    Weapon_ClearInventory(ptHandler);
    Weapon_Add(ptHandler, "WEAPON_ID_PISTOL", 1);
    NetworkClient_GiveStartWeapons(&tLocal, 0);
    EXPECT_FALSE(Weapon_IsCarried("WEAPON_ID_MAKAROV", ptHandler)) << "the bought sidearm stays the only one";
    ASSERT_NE(InHand(), nullptr);
    EXPECT_STREQ(InHand()->tId.zId, "WEAPON_ID_PISTOL");
    EXPECT_TRUE(Weapon_IsCarried("WEAPON_ID_KNIFE", ptHandler));
}

}  // namespace
