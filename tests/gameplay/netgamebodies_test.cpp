// The session's slots of the bodies as the program fills them at start-up: every slot the
// gameplay layer can answer is filled by the program's row and the rest stays empty; a pickup
// request judged through them is granted in reach and refused out of it, and the granted one
// hands the weapon to the local player's human.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "game/gamehub.h"
#include "net/netclient.h"
#include "net/netgameslots.h"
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
                          "pfBombWords", "pfArmBomb", "pfDefuseBomb", "pfIsVisible"})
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

}  // namespace
