// How a human comes by its weapons and looks: a level's "Weapon" text arms a soldier (and only
// there, and only in single player), an ammunition pickup fills a pool up to its limit, a gun pickup
// of a carried weapon gives its rounds, and the generic soldier models take their variants in turn.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/mem.h"
#include "gameplay/humans/humanpickups.h"
#include "weapons_fixture.h"
#include "world/worldslots.h"

namespace {

// Both helpers act on the fixture's ptHuman, so whatever a weapon text changes shows up in the
// inventory the tests read through ptHandler and Pool.
class HumanPickupsTest : public WithRealHuman<WeaponsTest> {
protected:
    Human* H() { return Human_From(ptHuman); }
    // The level file's weapon text, as the editor stores it, and the carry-over's event after it.
    void RunWeaponText(const char* zText) {
        // The human owns this buffer: the old text is freed first and the new one copied into its
        // own allocation, terminator included. A string literal assigned directly would be passed
        // to Mem_Free on the next call.
        Mem_Free(H()->Weapon);
        H()->Weapon = static_cast<char*>(MEM_ALLOC((int32)strlen(zText) + 1, 1));
        memcpy(H()->Weapon, zText, strlen(zText) + 1);
        QTask_TriggerOptionalQTaskEventNoContext(ptHuman, Human_GetUpdateAfterCarryoverEvent());
    }
};

TEST_F(HumanPickupsTest, TheWeaponTextArmsASoldierAndTheNativesDoNothingElsewhere) {
    // Read beforehand, so the later check measures the 7 added shells whatever the pool started
    // with.
    const int32 nShells = Pool("AMMO_ID_SHELL")->nAmmoCount;
    Script_EvaluateInt("Human_AddWeapon(\"WEAPON_ID_SHOTGUN\")");
    EXPECT_FALSE(Weapon_IsCarried("WEAPON_ID_SHOTGUN", ptHandler)) << "outside a weapon text";
    // The calls are joined with + so that one integer expression runs all three.
    RunWeaponText("Human_AddWeapon(\"WEAPON_ID_PISTOL\") + Human_AddAmmo(\"AMMO_ID_SHELL\", 7) + "
                  "Human_AddAmmoForWeapon(\"WEAPON_ID_GRENADE\", 2)");
    EXPECT_TRUE(Weapon_IsCarried("WEAPON_ID_PISTOL", ptHandler));
    EXPECT_EQ(Weapon_GetActiveWeaponType(ptHandler), WeaponType_GetByName("WEAPON_ID_PISTOL")) << "none was active";
    EXPECT_EQ(Pool("AMMO_ID_SHELL")->nAmmoCount, nShells + 7);
    EXPECT_EQ(Pool("AMMO_ID_GRENADE")->nAmmoCount, 2);
    EXPECT_EQ(Script_EvaluateInt("Human_AddAmmo(\"AMMO_ID_SHELL\")"), 2) << "outside the text: 2, nothing added";
    Game_SetGameMode(GAME_GAMEMODE_MULTIPLAYER);
    // The shotgun is still not carried here, so its absence afterwards can only come from the game
    // mode.
    RunWeaponText("Human_AddWeapon(\"WEAPON_ID_SHOTGUN\")");
    Game_SetGameMode(GAME_GAMEMODE_SINGLEPLAYER);
    EXPECT_FALSE(Weapon_IsCarried("WEAPON_ID_SHOTGUN", ptHandler)) << "no effect in multiplayer";
}

TEST_F(HumanPickupsTest, AmmunitionFillsThePoolUpToItsLimitAndADeadHumanTakesNone) {
    // Row by row: 100 + 50 is cut to the limit of 120; a limit of -1 means none, so 10 + 500 gives
    // 510; a dead human keeps his 10 unless isAllowDead is set; and 10 - 30 stops at 0.
    const struct {
        int32 nCarried, nLimit, nAmount, isDead, isAllowDead, nExpected;
    } atCases[] = {
        {100, 120, 50, 0, 0, 120}, {10, 120, 50, 0, 0, 60}, {10, -1, 500, 0, 0, 510},
        {10, 120, 50, 1, 0, 10},   {10, 120, 50, 1, 1, 60}, {10, 120, -30, 0, 0, 0},
    };
    AmmoItem* ptPool = Pool("AMMO_ID_556");
    const int32 nId = AmmoType_GetByName("AMMO_ID_556")->tId.nIndex;
    for (const auto& c : atCases) {
        ptPool->nAmmoCount = c.nCarried;
        ptPool->nAmmoLimit = c.nLimit;
        H()->isDead = (uint8)c.isDead;
        Human_TakeAmmo(ptHuman, nId, c.nAmount, c.isAllowDead);
        EXPECT_EQ(ptPool->nAmmoCount, c.nExpected) << c.nCarried << " + " << c.nAmount << " of " << c.nLimit;
    }
    H()->isDead = 0;
}

TEST_F(HumanPickupsTest, ACarriedWeaponGivesItsRoundsAndANewOneComesLoaded) {
    Pool("AMMO_ID_556")->nAmmoCount = 0;
    Pool("AMMO_ID_556")->nAmmoLimit = -1;
    const int32 anSpare[2] = {20, 0};
    Human_TakeWeapon(ptHuman, WeaponType_GetByName("WEAPON_ID_RIFLE")->tId.nIndex, 17, anSpare, 0);
    EXPECT_EQ(Item("WEAPON_ID_RIFLE")->anLoaded[0], 17);
    EXPECT_EQ(Pool("AMMO_ID_556")->nAmmoCount, 20);
    // The rifle is now carried, so its 30 loaded rounds join the 20 spare ones in the pool: 20 +
    // 20 + 30 = 70.
    Human_TakeWeapon(ptHuman, WeaponType_GetByName("WEAPON_ID_RIFLE")->tId.nIndex, 30, anSpare, 0);
    EXPECT_EQ(Item("WEAPON_ID_RIFLE")->anLoaded[0], 17) << "the clip in hand stays";
    EXPECT_EQ(Pool("AMMO_ID_556")->nAmmoCount, 20 + 20 + 30);
    Pool("AMMO_ID_GRENADE")->nAmmoCount = 0;
    Pool("AMMO_ID_GRENADE")->nAmmoLimit = -1;
    const int32 anOne[2] = {1, 0};
    // Under the rifle's rule the second pickup would add its loaded round too and leave 3; only
    // the spare round of each counts, hence 2.
    for (int i = 0; i < 2; i++) Human_TakeWeapon(ptHuman, WeaponType_GetByName("WEAPON_ID_GRENADE")->tId.nIndex, 1, anOne, 0);
    EXPECT_EQ(Pool("AMMO_ID_GRENADE")->nAmmoCount, 2) << "an explosive's loaded round is not added again";
}

TEST_F(HumanPickupsTest, GenericSoldierModelsTakeTheirThreeVariantsInTurn) {
    EXPECT_EQ(World_GetSlots()->pfPickModelVariant, &Human_PickModelVariant) << "the world's slot";
    // The turn is kept between calls, so without this reset the first row's variant would depend
    // on earlier picks.
    Human_ResetModelVariants();
    // One turn is shared by all names and moves on with every call, even when the name stays as it
    // is: "les_1" is the fifth call and gets 2, "soldier" uses up 3, and "chn_1" starts again at
    // 1.
    const struct {
        const char* zIn;
        const char* zOut;
    } atCases[] = {
        {"rsg_1", "rsg1_1"},  {"rsg_1", "rsg2_1"},   {"ch_rsg_1", "rsg3_1"}, {"rsg_1", "rsg1_1"},
        {"les_1", "les2_1"},  {"soldier", "soldier"}, {"chn_1", "chn1_1"},    {"rsg_12", "rsg_12"},
        {"resg_1", "resg3_1"}, {"csf_1", "csf1_1"},
    };
    for (const auto& c : atCases) {
        // The name is rewritten in place and may grow, as "rsg_1" does to "rsg1_1", so each row
        // needs a writable buffer with room to spare.
        char zName[17] = {};
        snprintf(zName, sizeof(zName), "%s", c.zIn);
        Human_PickModelVariant(zName, (int32)sizeof(zName));
        EXPECT_STREQ(zName, c.zOut) << c.zIn;
    }
}

}  // namespace
