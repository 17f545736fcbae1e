// The weapon inventory: adding a weapon loads it once, pools clamp only under a limit, pickups
// keep at most a full clip, the category look-ups do not wrap, and the inventory saved as a save
// game's script comes back with its items, counts and active weapon.
#include <cstring>
#include <string>

#include "app/serialize.h"
#include "base/file.h"
#include "weapons_fixture.h"

namespace {

using WeaponInventoryTest = WeaponsTest;

TEST_F(WeaponInventoryTest, AddingACarriedWeaponChangesNothingAndAnswersZero) {
    EXPECT_EQ(Weapon_Add(ptHandler, "WEAPON_ID_RIFLE", 1), 1);
    WeaponItem* ptRifle = Item("WEAPON_ID_RIFLE");
    EXPECT_TRUE(ptRifle->isActive);
    EXPECT_EQ(ptRifle->anLoaded[0], 30);  // one clip from the type's amount
    EXPECT_EQ(ptRifle->anLoaded[1], 1);   // the fire-mode slot fires from the pool
    EXPECT_EQ(Weapon_GetActiveItem(ptHandler), ptRifle);
    ptRifle->anLoaded[0] = 7;
    Pool("AMMO_ID_556")->nAmmoCount = 11;
    EXPECT_EQ(Weapon_Add(ptHandler, "WEAPON_ID_RIFLE", 1), 0);
    EXPECT_EQ(ptRifle->anLoaded[0], 7);
    EXPECT_EQ(Pool("AMMO_ID_556")->nAmmoCount, 11);
    EXPECT_EQ(Weapon_Add(ptHandler, "WEAPON_ID_NONE", 1), 0);
}

struct PoolCase {
    int32 nLimit, nStart, nAdd, nExpected;
};
TEST_F(WeaponInventoryTest, PoolsClampOnlyUnderALimit) {
    const PoolCase at[] = {
        {-1, 0, -5, -5},   // no limit: never clamped, not even at 0
        {-1, 10, 500, 510},
        {20, 0, -5, 0},    // a limit: a negative result becomes 0
        {20, 15, 10, 20},  // and an excess the limit
        {20, 5, 5, 10},
    };
    for (const PoolCase& t : at) {
        AmmoItem* ptPool = Pool("AMMO_ID_556");
        ptPool->nAmmoLimit = -1;
        ptPool->nAmmoCount = t.nStart;
        Weapon_SetAmmoLimit("AMMO_ID_556", ptHandler, t.nLimit);
        EXPECT_EQ(Weapon_AddAmmo("AMMO_ID_556", ptHandler, t.nAdd), ptPool);
        EXPECT_EQ(ptPool->nAmmoCount, t.nExpected) << t.nLimit << " " << t.nStart << " " << t.nAdd;
    }
    EXPECT_EQ(Weapon_AddAmmo("AMMO_ID_NONE", ptHandler, 1), nullptr);
}

TEST_F(WeaponInventoryTest, PickedUpWeaponKeepsAtMostAFullClip) {
    Weapon_Add(ptHandler, "WEAPON_ID_PISTOL", 0);
    Weapon_AddPickedUpWeapon("WEAPON_ID_PISTOL", 40, ptHandler, 25, 9);
    EXPECT_EQ(Item("WEAPON_ID_PISTOL")->anLoaded[0], 12);
    EXPECT_EQ(Item("WEAPON_ID_PISTOL")->anLoaded[1], 1);
    EXPECT_EQ(Pool("AMMO_ID_556")->nAmmoCount, 25);
}

TEST_F(WeaponInventoryTest, CategorySearchStopsAfterTheLastCarriedWeapon) {
    Weapon_Add(ptHandler, "WEAPON_ID_RIFLE", 0);
    Weapon_Add(ptHandler, "WEAPON_ID_SHOTGUN", 0);
    WeaponType* ptRifle = WeaponType_GetByName("WEAPON_ID_RIFLE");
    WeaponType* ptShotgun = WeaponType_GetByName("WEAPON_ID_SHOTGUN");
    EXPECT_EQ(Weapon_FindNextInCategory(ptHandler, nullptr, 3), ptRifle);
    EXPECT_EQ(Weapon_FindNextInCategory(ptHandler, ptRifle, 3), ptShotgun);
    EXPECT_EQ(Weapon_FindNextInCategory(ptHandler, ptShotgun, 3), nullptr);  // no wrap
    EXPECT_EQ(Weapon_FindFirstInCategory(ptHandler, 2), nullptr);
}

TEST_F(WeaponInventoryTest, HasAmmoAndInventoryLinesFollowTheCounts) {
    EXPECT_FALSE(Weapon_HasAmmo("WEAPON_ID_PISTOL", ptHandler));  // not carried
    Weapon_Add(ptHandler, "WEAPON_ID_PISTOL", 1);
    EXPECT_TRUE(Weapon_HasAmmo("WEAPON_ID_PISTOL", ptHandler));
    Item("WEAPON_ID_PISTOL")->anLoaded[0] = 0;
    EXPECT_FALSE(Weapon_HasAmmo("WEAPON_ID_PISTOL", ptHandler));
    Weapon_AddAmmo("AMMO_ID_556", ptHandler, 4);
    EXPECT_TRUE(Weapon_HasAmmo("WEAPON_ID_PISTOL", ptHandler));
    char z[64];
    Weapon_FormatInventory(2, ptHandler, z, sizeof(z));
    EXPECT_STREQ(z, "weapons/strings/PISTOL (0/4)");
    Weapon_FormatInventory(4, ptHandler, z, sizeof(z));
    EXPECT_STREQ(z, " - ");
    Weapon_FormatInventory(2, ptHandler, z, 8);  // cut to the buffer
    EXPECT_EQ(strlen(z), 7u);
}

TEST_F(WeaponInventoryTest, SavedInventoryLoadsBackWithItsCountsAndActiveWeapon) {
    Weapon_Add(ptHandler, "WEAPON_ID_PISTOL", 1);
    Weapon_Add(ptHandler, "WEAPON_ID_SHOTGUN", 1);
    Weapon_RequestActivate("WEAPON_ID_SHOTGUN", ptHandler, 0);
    Item("WEAPON_ID_SHOTGUN")->anLoaded[0] = 5;
    Item("WEAPON_ID_SHOTGUN")->nFireMode = 0;
    Weapon_SetAmmoLimit("AMMO_ID_SHELL", ptHandler, 40);
    Weapon_AddAmmo("AMMO_ID_556", ptHandler, 17);
    Serialize_Serialize("LOCAL:save.qsc", ptHuman);
    std::string zSaved = ScratchFolder::Get("save.qsc");
    EXPECT_NE(zSaved.find("WeaponHandler"), std::string::npos) << zSaved;

    Weapon_ClearInventory(ptHandler);
    Weapon_SetAmmoLimit("AMMO_ID_SHELL", ptHandler, -1);
    ASSERT_EQ(Weapon_GetActiveItem(ptHandler), nullptr);
    ASSERT_TRUE(Serialize_DeSerialize("LOCAL:save.qsc", ptHuman)) << Serialize_GetLastError();
    EXPECT_TRUE(Weapon_IsCarried("WEAPON_ID_PISTOL", ptHandler));
    EXPECT_TRUE(Weapon_IsCarried("WEAPON_ID_SHOTGUN", ptHandler));
    EXPECT_FALSE(Weapon_IsCarried("WEAPON_ID_RIFLE", ptHandler));
    EXPECT_EQ(Item("WEAPON_ID_SHOTGUN")->anLoaded[0], 5);
    EXPECT_EQ(Item("WEAPON_ID_PISTOL")->anLoaded[0], 12);
    EXPECT_EQ(Pool("AMMO_ID_556")->nAmmoCount, 17);
    EXPECT_EQ(Pool("AMMO_ID_SHELL")->nAmmoLimit, 40);
    ASSERT_NE(Weapon_GetActiveItem(ptHandler), nullptr);
    EXPECT_EQ(Weapon_GetActiveWeaponType(ptHandler), WeaponType_GetByName("WEAPON_ID_SHOTGUN"));
    EXPECT_EQ(Weapon_GetShownWeaponType(ptHandler), WeaponType_GetByName("WEAPON_ID_SHOTGUN"));
    // An active index beyond the list leaves no active weapon.
    size_t nAt = zSaved.rfind(", 2);");
    ASSERT_NE(nAt, std::string::npos) << zSaved;
    ScratchFolder::Put("save.qsc", zSaved.substr(0, nAt) + ", 99);\n");
    ASSERT_TRUE(Serialize_DeSerialize("LOCAL:save.qsc", ptHuman)) << Serialize_GetLastError();
    EXPECT_EQ(Weapon_GetActiveItem(ptHandler), nullptr);
    EXPECT_TRUE(Weapon_IsCarried("WEAPON_ID_SHOTGUN", ptHandler));
}

}  // namespace

namespace {

// In a multiplayer game a weapon comes with a full pool and a clip; a pool without a limit gets
// no spare rounds and the clip stays whole.
TEST_F(WeaponInventoryTest, MultiplayerWeaponComesWithAFullClipAndPool) {
    Weapon_SetGameMode(1);
    Weapon_Add(ptHandler, "WEAPON_ID_PISTOL", 1);
    EXPECT_EQ(Item("WEAPON_ID_PISTOL")->anLoaded[0], 12);
    EXPECT_EQ(Pool("AMMO_ID_556")->nAmmoCount, 0);
    Weapon_SetAmmoLimit("AMMO_ID_SHELL", ptHandler, 24);
    Weapon_Add(ptHandler, "WEAPON_ID_SHOTGUN", 1);
    EXPECT_EQ(Item("WEAPON_ID_SHOTGUN")->anLoaded[0], 8);
    EXPECT_EQ(Pool("AMMO_ID_SHELL")->nAmmoCount, 24);
}

}  // namespace

namespace {

// What the carry-over between missions writes: the human's handler, settled with its weapon.
TEST_F(WeaponInventoryTest, CarryOverTakesTheSettledHandler) {
    WeaponItem* ptRifle = Arm("WEAPON_ID_RIFLE");
    Weapon_RequestFire(0, ptHandler);
    ASSERT_GT(ptHandler->nFireDelay, 0);
    EXPECT_EQ(Weapon_GetCarryOverHandler(ptHuman, 1), &ptHandler->tQTask);
    EXPECT_EQ(ptHandler->nFireDelay, 0);
    EXPECT_EQ(ptHandler->atTrigger[0].isPulled, 0);
    EXPECT_EQ(Weapon_GetActiveItem(ptHandler), ptRifle);
    EXPECT_EQ(ptRifle->anLoaded[0], 29);
    EXPECT_EQ(Weapon_GetCarryOverHandler(ptRoot, 0), nullptr);
}

}  // namespace
