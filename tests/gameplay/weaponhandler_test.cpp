// The weapon handler with a fake owner: a pull fires as the fire mode says, a burst finishes by
// itself, pool-fired slots never load, reloads take what the pool has, a used-up grenade leaves
// the inventory when it is put away, the grenade timer and the sound queue.
#include <string>

#include "weapons_fixture.h"

namespace {

using WeaponHandlerTest = WeaponsTest;

TEST_F(WeaponHandlerTest, SingleShotModeFiresOneRoundPerPull) {
    WeaponItem* ptRifle = Arm("WEAPON_ID_RIFLE");  // fire mode 0: one round in succession
    Weapon_RequestFire(0, ptHandler);
    EXPECT_EQ(Weapon_GetStatus(ptHandler), WEAPONSTATUS_FIRED);
    EXPECT_EQ(ptRifle->anLoaded[0], 29);
    EXPECT_EQ(tOwner.atShots.size(), 1u);
    Ticks(5);  // past the fire delay of 3 ticks
    Weapon_RequestFire(0, ptHandler);
    EXPECT_EQ(Weapon_GetStatus(ptHandler), WEAPONSTATUS_RELEASE_FIRST);
    EXPECT_EQ(ptRifle->anLoaded[0], 29);
    // A new pull fires again.
    Weapon_SetReleaseDue(ptHandler, 0);
    Weapon_RequestRelease(ptHandler);
    Weapon_RequestFire(0, ptHandler);
    EXPECT_EQ(Weapon_GetStatus(ptHandler), WEAPONSTATUS_FIRED);
    EXPECT_EQ(ptRifle->anLoaded[0], 28);
}

TEST_F(WeaponHandlerTest, FireDelaySpacesAutomaticShots) {
    WeaponItem* ptRifle = Arm("WEAPON_ID_RIFLE");
    ptRifle->nFireMode = 2;  // automatic
    int nFired = 0;
    for (int i = 0; i < 12; i++) {
        Weapon_RequestFire(0, ptHandler);
        nFired += Weapon_GetStatus(ptHandler) == WEAPONSTATUS_FIRED;
        Weapon_SetStatus(ptHandler, WEAPONSTATUS_IDLE);
        Ticks(1);
    }
    EXPECT_EQ(nFired, 4);  // one shot every 3 ticks at 600 rounds a minute
    EXPECT_EQ(ptRifle->anLoaded[0], 26);
}

TEST_F(WeaponHandlerTest, BurstReleasedAfterOneRoundFinishesByItself) {
    struct Case {
        const char* zWeapon;
        int32 nFireMode;
        int32 nExpectedShots;
    };
    // The rifle's burst of 3 goes on after the release; a clip of 2 ends the burst at the release.
    const Case at[] = {{"WEAPON_ID_RIFLE", 1, 3}, {"WEAPON_ID_SMALLCLIP", 0, 1}};
    for (const Case& t : at) {
        tOwner.atShots.clear();
        WeaponItem* ptItem = Arm(t.zWeapon);
        ptItem->nFireMode = t.nFireMode;
        Weapon_SetReleaseDue(ptHandler, 0);
        Weapon_RequestFire(0, ptHandler);
        ASSERT_EQ(tOwner.atShots.size(), 1u) << t.zWeapon;
        Weapon_RequestRelease(ptHandler);
        Ticks(12);
        EXPECT_EQ((int32)tOwner.atShots.size(), t.nExpectedShots) << t.zWeapon;
        EXPECT_EQ(ptHandler->isAutoFire, 0) << t.zWeapon;
    }
}

TEST_F(WeaponHandlerTest, PoolFiredSlotNeverLoadsAndReloadSkipsIt) {
    WeaponItem* ptGrenade = Arm("WEAPON_ID_GRENADE");
    EXPECT_EQ(ptGrenade->anLoaded[0], 1);  // what lets the fire request pass
    Weapon_AddAmmo("AMMO_ID_GRENADE", ptHandler, 2);
    int32 nPool = Pool("AMMO_ID_GRENADE")->nAmmoCount;
    ASSERT_GT(nPool, 0);
    Weapon_RequestFire(0, ptHandler);
    EXPECT_EQ(Weapon_GetStatus(ptHandler), WEAPONSTATUS_FIRED);
    EXPECT_EQ(Pool("AMMO_ID_GRENADE")->nAmmoCount, nPool - 1);
    EXPECT_EQ(ptGrenade->anLoaded[0], 1);
    Weapon_RequestReload(ptHandler);
    EXPECT_EQ(ptGrenade->anLoaded[0], 1);
    EXPECT_EQ(Pool("AMMO_ID_GRENADE")->nAmmoCount, nPool - 1);
}

TEST_F(WeaponHandlerTest, ReloadTakesOnlyWhatThePoolHoldsUnlessUnlimited) {
    WeaponItem* ptPistol = Arm("WEAPON_ID_PISTOL");
    ptPistol->anLoaded[0] = 2;
    Pool("AMMO_ID_556")->nAmmoCount = 4;
    Weapon_RequestReload(ptHandler);
    EXPECT_EQ(ptPistol->anLoaded[0], 6);
    EXPECT_EQ(Pool("AMMO_ID_556")->nAmmoCount, 0);
    Weapon_SetUnlimitedAmmo(ptHandler, 1);
    Weapon_RequestReload(ptHandler);
    EXPECT_EQ(ptPistol->anLoaded[0], 12);
    EXPECT_EQ(Pool("AMMO_ID_556")->nAmmoCount, 0);
    // An empty clip reports so, and a reload clears the report.
    ptPistol->anLoaded[0] = 0;
    Weapon_RequestFire(0, ptHandler);
    EXPECT_EQ(Weapon_GetStatus(ptHandler), WEAPONSTATUS_NO_AMMO);
    Weapon_RequestReload(ptHandler);
    EXPECT_EQ(Weapon_GetStatus(ptHandler), WEAPONSTATUS_IDLE);
}

TEST_F(WeaponHandlerTest, ChangingAwayFromAnEmptyGrenadeRemovesIt) {
    Arm("WEAPON_ID_GRENADE");
    Pool("AMMO_ID_GRENADE")->nAmmoCount = 0;
    Arm("WEAPON_ID_PISTOL");
    EXPECT_FALSE(Weapon_IsCarried("WEAPON_ID_GRENADE", ptHandler));
    // With a grenade left it stays.
    Arm("WEAPON_ID_GRENADE");
    Weapon_AddAmmo("AMMO_ID_GRENADE", ptHandler, 1);
    Weapon_RequestActivate("WEAPON_ID_PISTOL", ptHandler, 0);
    EXPECT_TRUE(Weapon_IsCarried("WEAPON_ID_GRENADE", ptHandler));
    // A weapon not carried is not activated.
    Weapon_RequestActivate("WEAPON_ID_RIFLE", ptHandler, 0);
    EXPECT_EQ(Weapon_GetActiveWeaponType(ptHandler), WeaponType_GetByName("WEAPON_ID_PISTOL"));
}

TEST_F(WeaponHandlerTest, GrenadeTimerCountsDownAndFiresAtZero) {
    Arm("WEAPON_ID_GRENADE");
    Weapon_AddAmmo("AMMO_ID_GRENADE", ptHandler, 3);
    int32 nPool = Pool("AMMO_ID_GRENADE")->nAmmoCount;
    ptHandler->isGrenadeTimerOn = 1;
    ptHandler->nGrenadeTicksLeft = 61;
    Ticks(60);
    EXPECT_EQ(ptHandler->nGrenadeTicksLeft, 1);
    EXPECT_EQ(Pool("AMMO_ID_GRENADE")->nAmmoCount, nPool);
    Ticks(1);
    EXPECT_EQ(Weapon_GetStatus(ptHandler), WEAPONSTATUS_GRENADE_TIMER);
    EXPECT_EQ(ptHandler->atTrigger[0].isReleaseDue, 1);
    EXPECT_EQ(Pool("AMMO_ID_GRENADE")->nAmmoCount, nPool - 1);
    Ticks(5);
    EXPECT_EQ(Pool("AMMO_ID_GRENADE")->nAmmoCount, nPool - 1);  // once
}

TEST_F(WeaponHandlerTest, SoundQueueHoldsTenNamesShorterThan32) {
    for (int i = 0; i < WEAPON_SOUND_QUEUE; i++)
        EXPECT_TRUE(Weapon_QueueSound(("shot_" + std::to_string(i)).c_str(), ptHandler, 0.5f));
    EXPECT_FALSE(Weapon_QueueSound("one_too_many", ptHandler, 0.5f));
    EXPECT_EQ(ptHandler->nSoundQueueCount, 10);
    EXPECT_STREQ(ptHandler->atSoundQueue[9].zName, "shot_9");
    Weapon_ClearSoundQueue(ptHandler);
    EXPECT_EQ(ptHandler->nSoundQueueCount, 0);
    EXPECT_FALSE(Weapon_QueueSound(std::string(32, 'a').c_str(), ptHandler, 0.0f));
    EXPECT_TRUE(Weapon_QueueSound(std::string(31, 'a').c_str(), ptHandler, 0.0f));
}

TEST_F(WeaponHandlerTest, FireModeSlotSwitchesOncePerPull) {
    WeaponItem* ptRifle = Arm("WEAPON_ID_RIFLE");
    std::string zModes;
    for (int nPull = 0; nPull < 4; nPull++) {
        for (int i = 0; i < 3; i++) Weapon_RequestFire(1, ptHandler);  // held: one change
        zModes += std::to_string(ptRifle->nFireMode);
        Weapon_SetReleaseDue(ptHandler, 1);
        Weapon_RequestRelease(ptHandler);
    }
    EXPECT_EQ(zModes, "1201");
}

}  // namespace
