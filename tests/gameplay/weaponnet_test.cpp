// Two processes on 127.0.0.1, a server and a client of the multiplayer layer, each with its copy of
// the same human (the stand-in owner, or a real Human; the client's player) holding a pistol: the client's shot runs
// at once on the client and, as its 'WSFR' message, on the server's copy, with one round booked on
// both. The client reports its side through its exit status.
#include <unistd.h>


#include "app/timer.h"
#include "gameplay/weapons/handler/weaponmsg.h"
#include "gameplay/weapons/handler/weaponrequest.h"
#include "net/netlog.h"
#include "net/netmanager.h"
#include "support/netgame_fake.h"
#include "support/forked_client.h"
#include "support/free_port.h"
#include "support/net_test_session.h"
#include "weapons_fixture.h"

namespace {

class WeaponNetTest : public WeaponsTest {
protected:
    void RegisterBeforeWeapons() override {
        NetTestSession::Register([](const char* z) { if (getenv("WEAPONNET_DEBUG")) fprintf(stderr, "[%d] %s", (int)getpid(), z); });
    }
    void UnregisterBeforeWeapons() override { NetTestSession::Unregister(); }
    void TearDown() override {
        NetTestSession::DeleteManager();
        tGame.Remove();
        WeaponsTest::TearDown();
    }
    // Both sides: a multiplayer game whose player 1 is the stand-in human.
    void PlayMultiplayer() {
        NetTestSession::StartManager();
        tSlots.pfGetClientHuman = [this](QTask* ptClient) {
            return reinterpret_cast<NetworkClient*>(ptClient)->nNetworkId == 1 ? ptHuman : nullptr;
        };
        tSlots.Install();
        // The server judges the request as the game does: read by the weapon side, of a living
        // player who holds the weapon.
        tGame.pfDecodeWeaponRequest = [](const uint8* pBody, int32 nLength, NetWeaponRequest* r) {
            WeaponRequestInfo t;
            if (WeaponRequest_Read(pBody, nLength, &t) != WEAPONMSG_OK) return 0;
            r->nActor = t.nActor, r->nWeapon = t.nWeapon, r->eWeaponType = t.eWeaponType, r->eCategory = t.eCategory;
            return 1;
        };
        tGame.pfIsAlive = [](NetworkClient*) { return 1; };
        tGame.pfHoldsWeapon = [this](NetworkClient*, int32 nWeapon) {
            WeaponItem* ptItem = Weapon_GetItemByIndex(ptHandler, nWeapon);
            return (int)(ptItem && ptItem->isActive);
        };
        tGame.Install();
        Weapon_SetGameMode(1);
        Weapon_InitHandlers(1);
        Arm("WEAPON_ID_PISTOL");
        Weapon_SetWeaponObject(ptHandler, ptHuman);
    }
    // The client's side; its exit status: 0 when it fired and booked the round, else a step number.
    int RunClient(uint16_t nPort, int nDone) {
        if (int n = NetTestSession::JoinAsFirstPlayer(nPort)) return n;
        Weapon_RequestFire(0, ptHandler);
        if (Weapon_GetStatus(ptHandler) != WEAPONSTATUS_FIRED || Item("WEAPON_ID_PISTOL")->anLoaded[0] != 11) return 5;
        // The message is guaranteed: keep the session up until the server says it has it.
        return ForkedClient_WaitForServer(nDone) ? 0 : 6;
    }
    // The server's side with the client forked off: the client's shot on the server's copy.
    void RunShot();
    NetGameSlotsFake tGame;
};

// The same, with a real Human from a level file as the human on both sides.
class WeaponNetHumanTest : public WithRealHuman<WeaponNetTest> {};

void WeaponNetTest::RunShot() {
    uint16_t nPort = FreePort_Take();
    ASSERT_NE(nPort, 0);
    PlayMultiplayer();
    const int nResult = ForkedClient_Serve(
        nPort, [this](uint16_t nClientPort, int nDone) { return RunClient(nClientPort, nDone); },
        [this] { return !tOwner.atShots.empty(); }, [] { EXPECT_EQ(NetManager_GetLocalId(), 0); });
    EXPECT_EQ(nResult, 0) << "the client stopped at step " << nResult << " (-1: it did not end)";
    ASSERT_EQ(tOwner.atShots.size(), 1u);
    EXPECT_EQ(tOwner.atShots[0].ptHandler, ptHandler);
    EXPECT_EQ(Item("WEAPON_ID_PISTOL")->anLoaded[0], 11);
    // The shot left from where the client's human stood, to the hundredth of a metre.
    EXPECT_NEAR(tOwner.atShots[0].avOrigin[0], 4096.0 * 12.5, 41.0);
    EXPECT_NEAR(tOwner.atShots[0].avOrigin[1], 4096.0 * -3.25, 41.0);
}

TEST_F(WeaponNetTest, ClientsShotRunsOnTheServersCopyOfItsHuman) { RunShot(); }

TEST_F(WeaponNetHumanTest, ClientsShotRunsOnTheServersCopyOfItsRealHuman) {
    ASSERT_NE(Human_From(ptHuman), nullptr);
    RunShot();
}

}  // namespace
