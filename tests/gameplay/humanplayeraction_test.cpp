// The player's hands with scripted input: a shot kicks the view once, a round-by-round reload stops
// after the current round when fire is pressed, a prone player cannot throw, a grenade held at the
// hold point stays in the hand, and a dropped weapon lands above the root within 45 degrees of the
// heading.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/data/weapontype.h"
#include "gameplay/humans/player/humaninputrecord.h"
#include "gameplay/humans/player/humanplayer.h"
#include "gameplay/humans/player/states/humanplayeraction.h"
#include "gameplay/humans/player/states/humanplayerstates.h"
#include "gameplay/humans/view/humanview.h"
#include "gameplay/weapons/pickups/gunpickup.h"
#include "pickups_fixture.h"

namespace {

class HandsTest : public PlayerPickupsTest {};

TEST_F(HandsTest, AShotKicksTheViewOnceAndReleasingRecoversToReady) {
    WeaponItem* ptRifle = Arm("WEAPON_ID_RIFLE");  // its first mode fires single rounds
    Tick();
    HumanView* v = HumanView_FromHuman(&P()->tHuman);
    ASSERT_NE(v, nullptr);
    const float vPrecision = P()->vActualWeaponPrecision;
    Tick({{HUMANINPUT_FIRE, 1.0f}});
    EXPECT_EQ(P()->Action.nStateState, HUMANPLAYER_ACTION_FIRE);
    EXPECT_EQ(ptRifle->anLoaded[0], 29);
    float a, g, c, f;
    Weapon_GetKick(ptHandler, &a, &g, &c, &f);
    ASSERT_EQ(Weapon_GetKickPending(ptHandler), 1);
    for (int i = 0; i < 3; i++) Tick({{HUMANINPUT_FIRE, 1.0f}});  // held: one shot, one kick
    EXPECT_EQ(ptRifle->anLoaded[0], 29);
    EXPECT_FLOAT_EQ(v->vOffsetViewAlpha, a * 3.14159265f / 180.0f);
    EXPECT_FLOAT_EQ(v->vOffsetViewGamma, g * 3.14159265f / 180.0f);
    EXPECT_FLOAT_EQ(v->vKickRecovery, c);
    EXPECT_FLOAT_EQ(P()->vCrossHairDamping, f);
    EXPECT_FLOAT_EQ(P()->vActualWeaponPrecision, vPrecision + 0.4f * (a + g));
    EXPECT_EQ(P()->eCurrentUpperBody, 6);
    Tick();
    EXPECT_EQ(P()->Action.nStateState, HUMANPLAYER_ACTION_FIRE_RECOVER);
    Tick();
    EXPECT_EQ(P()->Action.nStateState, HUMANPLAYER_ACTION_READY) << "the recoil animation has ended";
}

TEST_F(HandsTest, AnEmptyWeaponWithoutSpareRoundsDryFiresUntilReleased) {
    WeaponItem* ptPistol = Arm("WEAPON_ID_PISTOL");
    ptPistol->anLoaded[0] = 0;
    Pool("AMMO_ID_556")->nAmmoCount = 0;
    Tick();
    Tick({{HUMANINPUT_FIRE, 1.0f}});
    EXPECT_EQ(P()->Action.nStateState, HUMANPLAYER_ACTION_DRY_FIRE);
    Tick({{HUMANINPUT_FIRE, 1.0f}});
    EXPECT_EQ(P()->Action.nStateState, HUMANPLAYER_ACTION_DRY_FIRE);
    Tick();
    EXPECT_EQ(P()->Action.nStateState, HUMANPLAYER_ACTION_READY);
}

TEST_F(HandsTest, ARoundByRoundReloadStopsAfterTheCurrentRoundWhenFireIsPressed) {
    WeaponType_GetByName("WEAPON_ID_SHOTGUN")->atSlot[0].isReloadIndividually = 1;
    tHands.pfHasWeaponAnimation = [](HumanPlayer*, int32 eKind) { return (int)(eKind == 8); };
    tHands.Install();
    WeaponItem* ptShotgun = Arm("WEAPON_ID_SHOTGUN");
    ptShotgun->anLoaded[0] = 4;
    Pool("AMMO_ID_SHELL")->nAmmoCount = 20;
    Tick();
    isAnimEnded = false;
    Tick({{HUMANINPUT_RELOAD, 1.0f}});
    ASSERT_EQ(P()->Action.nStateState, HUMANPLAYER_ACTION_RELOAD);
    EXPECT_EQ(P()->eCurrentUpperBody, 8);
    isAnimEnded = true;  // the start ends: one round in, the repeat starts
    Tick();
    EXPECT_EQ(ptShotgun->anLoaded[0], 5);
    EXPECT_EQ(P()->eCurrentUpperBody, 9);
    isAnimEnded = false;
    Tick({{HUMANINPUT_FIRE, 1.0f}});  // fire while the round goes in
    isAnimEnded = true;
    Tick({{HUMANINPUT_FIRE, 1.0f}});  // the repeat ends: the finish, with its round
    EXPECT_EQ(P()->eCurrentUpperBody, 10);
    EXPECT_EQ(ptShotgun->anLoaded[0], 6);
    Tick();
    EXPECT_EQ(P()->Action.nStateState, HUMANPLAYER_ACTION_READY);
    EXPECT_EQ(ptShotgun->anLoaded[0], 6) << "no round after the finish";
}

TEST_F(HandsTest, ThrowingWaitsForTheProneAndTheHeldFireButton) {
    Arm("WEAPON_ID_GRENADE");
    Tick();
    P()->tHuman.ePose = HUMAN_POSE_PRONE;
    Tick({{HUMANINPUT_FIRE, 1.0f}});
    EXPECT_EQ(P()->Action.nStateState, HUMANPLAYER_ACTION_READY) << "no throw lying down";
    EXPECT_EQ(P()->nGrenadeTickTime, 0);
    Tick();
    P()->tHuman.ePose = HUMAN_POSE_STAND;
    isAnimEnded = false;
    Tick({{HUMANINPUT_FIRE, 1.0f}});
    ASSERT_EQ(P()->Action.nStateState, HUMANPLAYER_ACTION_THROW_GRENADE);
    Tick({{HUMANINPUT_FIRE, 1.0f}});
    P()->Action.bStateSignal |= HUMANPLAYER_SIGNAL_STOP_ANIMATION;  // the throw's hold point
    for (int i = 0; i < 5; i++) Tick({{HUMANINPUT_FIRE, 1.0f}});
    EXPECT_EQ(P()->nGrenadeHeldTime, 5);
    EXPECT_EQ(P()->Action.nStateState, HUMANPLAYER_ACTION_THROW_GRENADE) << "the grenade stays in the hand";
    Tick();  // released: thrown
    EXPECT_EQ(P()->nGrenadeHeldTime, 5);
    EXPECT_EQ(P()->Action.bStateSignal & HUMANPLAYER_SIGNAL_STOP_ANIMATION, 0);
    isAnimEnded = true;
    Tick();
    EXPECT_EQ(P()->Action.nStateState, HUMANPLAYER_ACTION_READY);
}

TEST_F(HandsTest, AChangeOfWeaponsHolstersActivatesAndDraws) {
    Arm("WEAPON_ID_RIFLE");
    Weapon_Add(ptHandler, "WEAPON_ID_PISTOL", 1);
    Tick();
    P()->nChangeWeaponID = Id("WEAPON_ID_PISTOL");
    Tick();
    ASSERT_EQ(P()->Action.nStateState, HUMANPLAYER_ACTION_CHANGE_WEAPON);
    EXPECT_EQ(P()->eCurrentUpperBody, 11);
    EXPECT_EQ(P()->tHuman.isWeaponReady, 0);
    Tick();
    EXPECT_EQ(Weapon_GetActiveWeaponType(ptHandler), WeaponType_GetByName("WEAPON_ID_PISTOL"));
    EXPECT_EQ(P()->nChangeWeaponID, -1);
    EXPECT_EQ(P()->eCurrentUpperBody, 12);
    Tick();
    EXPECT_EQ(P()->Action.nStateState, HUMANPLAYER_ACTION_READY);
    EXPECT_EQ(P()->tHuman.isWeaponReady, 1);
}

TEST_F(HandsTest, ADroppedWeaponLandsAboveTheRootWithin45DegreesOfTheHeading) {
    const struct {
        float vHeading;
    } atCases[] = {{0.0f}, {1.2f}, {-2.5f}, {3.0f}};
    for (const auto& t : atCases) {
        Arm("WEAPON_ID_RIFLE");
        Weapon_Add(ptHandler, "WEAPON_ID_SHOTGUN", 1);
        P()->tHuman.vGamma = P()->tHuman.vIdealGamma = t.vHeading;
        Tick();
        const Vector3d tRoot = *Human_GetPosition(&P()->tHuman);
        const int32 nBefore = PickupCount();
        Tick({{HUMANINPUT_DROP_WEAPON, 1.0f}});
        EXPECT_EQ(P()->nChangeWeaponID, Id("WEAPON_ID_SHOTGUN"));
        Tick();  // the holster
        Tick();  // holstered: the drop
        ASSERT_EQ(PickupCount(), nBefore + 1) << t.vHeading;
        GunPickup* g = LastPickup();
        EXPECT_STREQ(g->zWeaponID, "WEAPON_ID_RIFLE");
        EXPECT_NEAR(g->tFallPos.vZ, tRoot.vZ + 1228.8, 1e-6) << "where it was dropped";
        EXPECT_EQ(g->isMoving, 1);
        // The throw goes along the yaw: its horizontal direction within 45 degrees of the heading.
        Matrix3 tHeading;
        Math_MatrixRotation(&tHeading, 0.0f, 0.0f, t.vHeading);
        const float vDot = (g->tVelocity.vX * tHeading.avM[1] + g->tVelocity.vY * tHeading.avM[4]) / 614.4f;
        EXPECT_GE(vDot, std::cos(0.7853982f) - 1e-4f) << t.vHeading;
        EXPECT_FALSE(Weapon_IsCarried("WEAPON_ID_RIFLE", ptHandler));
        for (int i = 0; i < 3; i++) Tick();
    }
}

}  // namespace

namespace {

// What the computer's slots were asked: the pages a key asked for, the closes, the computers made
// (the last one's parent).
struct ComputerRecord {
    std::vector<int32> anRequested;
    int nClosed = 0;
    int32 nShown = 0;  // the page shown; 0 closed
    int nMade = 0;
    QTask* ptParent = nullptr;
};
ComputerRecord& Computer() {
    static ComputerRecord t;
    return t;
}

class ComputerHandsTest : public HandsTest {
protected:
    void SetUp() override {
        HandsTest::SetUp();
        Computer() = ComputerRecord{};
        tHands.pfSetComputerPage = [](int32 nPage) { Computer().nShown = nPage; };
        tHands.pfNewComputer = [](QTask* ptPlayer) { Computer().nMade++, Computer().ptParent = ptPlayer; };
        tHands.pfRequestComputerPage = [](int32 nPage) {
            Computer().anRequested.push_back(nPage);
            if (nPage == Computer().nShown) return 1;
            Computer().nShown = nPage;
            return 0;
        };
        tHands.pfCloseComputer = [] {
            Computer().nClosed++;
            Computer().nShown = 0;
        };
        tHands.Install();
        Arm("WEAPON_ID_PISTOL");
        Tick();
    }
    int32 Body() { return P()->tHuman.State.nStateState; }
    int32 Hands() { return P()->Action.nStateState; }
};

}  // namespace

// Peek held on the ground: the view turns, the body does not, a quarter turn at most; standing, the
// look input tilts nothing and reaches nothing. Letting go: standing again, the view straight, the
// hands ready.
TEST_F(ComputerHandsTest, FreeLookTurnsTheViewNotTheBodyUntilPeekIsLetGo) {
    HumanView* v = HumanView_FromHuman(&P()->tHuman);
    ASSERT_NE(v, nullptr);
    Tick({{HUMANINPUT_PEEK, 1.0f}});
    ASSERT_EQ(Hands(), HUMANPLAYER_ACTION_FREE_LOOK);
    EXPECT_EQ(Body(), HUMANPLAYER_STATE_FREE_LOOK);
    EXPECT_EQ(P()->tHuman.isLockActivate, 1);
    const float vYaw = P()->tHuman.vGamma;
    for (int i = 0; i < 40; i++) Tick({{HUMANINPUT_PEEK, 1.0f}, {HUMANINPUT_TURN, 0.1f}, {HUMANINPUT_LOOK, 0.1f}});
    EXPECT_FLOAT_EQ(P()->tHuman.vGamma, vYaw) << "the body does not turn";
    EXPECT_FLOAT_EQ(v->vIdealViewGamma, -HUMANVIEW_MAX_GAMMA) << "a quarter turn at most";
    EXPECT_FLOAT_EQ(v->vOffsetViewAlpha, 0.0f);
    EXPECT_FLOAT_EQ(v->vIdealViewAlpha, 0.0f) << "the look input is used up";
    EXPECT_EQ(Body(), HUMANPLAYER_STATE_FREE_LOOK);
    Tick();
    EXPECT_EQ(Hands(), HUMANPLAYER_ACTION_READY);
    EXPECT_EQ(Body(), HUMANPLAYER_STATE_STAND);
    EXPECT_FLOAT_EQ(v->vIdealViewGamma, 0.0f);
    EXPECT_EQ(P()->tHuman.isLockActivate, 0);
    EXPECT_EQ(P()->tHuman.isLockOrientation, 0);
}

// The computer opened by its key stays up until an action puts it away: another page's key switches
// the page, the shown page's key, a weapon key, the binoculars or a close request put it away, and
// the body stands and the hands are ready again.
TEST_F(ComputerHandsTest, TheComputerStaysUpUntilAnActionPutsItAway) {
    const struct {
        const char* zName;
        std::pair<int32, float> atInput[2];  // the tick after the computer opened on the log (0s: none)
        bool isStaying;
        int32 nShown;
    } atCases[] = {
        {"no input", {{HUMANINPUT_TURN, 0.0f}, {HUMANINPUT_TURN, 0.0f}}, true, 3},
        {"the turn and look", {{HUMANINPUT_TURN, 0.5f}, {HUMANINPUT_LOOK, 0.5f}}, true, 3},
        {"another page's key", {{HUMANINPUT_COMPUTER_OBJECTIVES, 1.0f}, {HUMANINPUT_TURN, 0.0f}}, true, 2},
        {"the shown page's key", {{HUMANINPUT_COMPUTER_LOG, 1.0f}, {HUMANINPUT_TURN, 0.0f}}, false, 0},
        {"a weapon category", {{HUMANINPUT_WEAPON_CATEGORY_1 + 2, 1.0f}, {HUMANINPUT_TURN, 0.0f}}, false, 0},
        {"the next weapon", {{HUMANINPUT_NEXT_WEAPON, 1.0f}, {HUMANINPUT_TURN, 0.0f}}, false, 0},
        {"the binoculars", {{HUMANINPUT_BINOCULARS, 1.0f}, {HUMANINPUT_TURN, 0.0f}}, false, 0},
    };
    for (const auto& c : atCases) {
        Computer() = ComputerRecord{};
        Tick({{HUMANINPUT_COMPUTER_LOG, 1.0f}});
        ASSERT_EQ(Hands(), HUMANPLAYER_ACTION_MISSION_COMPUTER) << c.zName;
        ASSERT_EQ(Body(), HUMANPLAYER_STATE_MISSION_COMPUTER) << c.zName;
        EXPECT_EQ(Computer().nShown, 3) << c.zName;
        EXPECT_EQ(Computer().nMade, 1) << c.zName << ": the computer made once, as the player's child";
        EXPECT_EQ(Computer().ptParent, reinterpret_cast<QTask*>(P())) << c.zName;
        EXPECT_EQ(P()->tHuman.isLockOrientation, 1) << c.zName;
        EXPECT_EQ(P()->tHuman.isWeaponReady, 0) << c.zName;
        Tick();  // the key let go
        Tick({c.atInput[0], c.atInput[1]});
        EXPECT_EQ(Body() == HUMANPLAYER_STATE_MISSION_COMPUTER, c.isStaying) << c.zName;
        EXPECT_EQ(Computer().nShown, c.nShown) << c.zName;
        if (!c.isStaying) {
            EXPECT_EQ(Body(), HUMANPLAYER_STATE_STAND) << c.zName;
            EXPECT_GE(Computer().nClosed, 1) << c.zName;
            EXPECT_EQ(P()->tHuman.isLockOrientation, 0) << c.zName;
            Tick();
            EXPECT_EQ(Hands(), HUMANPLAYER_ACTION_READY) << c.zName;
            EXPECT_EQ(P()->tHuman.isWeaponReady, 1) << c.zName;
            continue;
        }
        P()->isQuitComputer = 1;  // the computer's own close request ends the rest
        Tick();
        EXPECT_EQ(Body(), HUMANPLAYER_STATE_STAND) << c.zName;
        EXPECT_EQ(P()->isQuitComputer, 0) << c.zName;
        Tick();
        EXPECT_EQ(Hands(), HUMANPLAYER_ACTION_READY) << c.zName;
    }
}
