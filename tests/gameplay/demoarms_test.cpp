// The demo mission's humans armed as the level places them: once the level has loaded and made its
// first tick, the player holds his pistol with its clip and spare rounds and each guard the rifle
// of his "Weapon" text; a level started again from a save
// of it holds each weapon once, with the rounds it had when it was saved (the text is not run
// over the saved inventory).
#include "gameplay/demoflow_fixture.h"

#include <cstring>
#include <vector>

#include "base/mem.h"
#include "game/data/weapontype.h"

#include "game/savegame.h"
#include "gameplay/humans/human.h"
#include "gameplay/humans/humanpickups.h"
#include "gameplay/weapons/handler/weaponhandler.h"
#include "gameplay/weapons/handler/weaponinventory.h"

namespace {

struct Armed {
    int32 nId;
    const char* zWeapon;
    const char* zAmmo;
};
const Armed demoarms_atHumans[] = {
    {0, "WEAPON_ID_PISTOL", "AMMO_ID_9MM"}, {150, "WEAPON_ID_RIFLE", "AMMO_ID_556"}, {151, "WEAPON_ID_RIFLE", "AMMO_ID_556"}};

// What a human carries of its weapon: the items of that weapon id, its loaded rounds and spare
// rounds; {-1, ...} when the human or its handler is missing.
struct Carried {
    int32 nItems = -1, nLoaded = -1, nSpare = -1;
    bool operator==(const Carried& o) const { return nItems == o.nItems && nLoaded == o.nLoaded && nSpare == o.nSpare; }
};
Carried CarriedBy(const Armed& t) {
    Carried c;
    QTask* ptHuman = LevelQTaskID_GetTask(t.nId);
    WeaponHandler* ptHandler = ptHuman && Human_IsHuman(ptHuman) ? Weapon_FindHandlerOf(ptHuman) : nullptr;
    if (!ptHandler) return c;
    c.nItems = 0;
    for (Node* n = ptHandler->tWeaponTypeList.ptHead; n && n->ptNext; n = n->ptNext) {
        WeaponItem* ptItem = reinterpret_cast<WeaponItem*>(n);
        if (ptItem->isActive && ptItem->ptWeaponType && !strcmp(ptItem->ptWeaponType->tId.zId, t.zWeapon)) c.nItems++;
    }
    if (WeaponItem* ptItem = Weapon_FindWeaponItem(t.zWeapon, ptHandler)) c.nLoaded = ptItem->anLoaded[0];
    if (AmmoItem* ptAmmo = Weapon_FindAmmoItem(t.zAmmo, ptHandler)) c.nSpare = ptAmmo->nAmmoCount;
    return c;
}

class DemoArms : public DemoFlow {};

TEST_F(DemoArms, ThePlayerHoldsHisPistolAndEachGuardARifleOnceAlsoFromASave) {
    ASSERT_TRUE(IsLevelLoaded());
    // The level's first tick: the player's spare rounds come from the AddAmmo under him as it runs.
    ASSERT_NE(LevelFlow_Get(), nullptr);
    RunTicks(LevelFlow_Get(), 1);
    std::vector<Carried> atLoaded;
    for (const Armed& t : demoarms_atHumans) {
        SCOPED_TRACE(t.nId);
        Carried c = CarriedBy(t);
        EXPECT_EQ(c.nItems, 1) << t.zWeapon;
        EXPECT_GT(c.nLoaded, 0);
        EXPECT_GT(c.nSpare, 0);
        // Rounds of its own, so that the level's text run again would show.
        WeaponHandler* ptHandler = Weapon_FindHandlerOf(LevelQTaskID_GetTask(t.nId));
        Weapon_FindWeaponItem(t.zWeapon, ptHandler)->anLoaded[0] = c.nLoaded = 5;
        Weapon_FindAmmoItem(t.zAmmo, ptHandler)->nAmmoCount = c.nSpare = 7;
        atLoaded.push_back(c);
    }

    Game_SaveGame(3);
    StopGame();
    Game_nLoadSlot = 3;
    StartGame("Level1 Window quiet WinInput");
    for (int i = 0; i < 100000 && App_IsRunning() && !IsLevelLoaded(); i++) App_Frame();
    ASSERT_TRUE(IsLevelLoaded());
    EXPECT_EQ(Game_nLoadSlot, -1) << "the save was loaded";
    for (size_t i = 0; i < atLoaded.size(); i++) {
        SCOPED_TRACE(demoarms_atHumans[i].nId);
        EXPECT_EQ(CarriedBy(demoarms_atHumans[i]), atLoaded[i]);
    }
}

// A guard's "Weapon" text run again with the C4 charge: he carries it once, with its charges, and
// takes it in his hands.
TEST_F(DemoArms, AGuardGivenTheC4ByHisWeaponTextHoldsIt) {
    ASSERT_TRUE(IsLevelLoaded());
    Human* ptGuard = Human_From(LevelQTaskID_GetTask(150));
    ASSERT_NE(ptGuard, nullptr);
    const char zText[] = "Human_AddWeapon(\"WEAPON_ID_C4BOMB\") + Human_AddAmmoForWeapon(\"WEAPON_ID_C4BOMB\", 2)";
    Mem_Free(ptGuard->Weapon);
    ptGuard->Weapon = static_cast<char*>(MEM_ALLOC((int32)sizeof(zText), 1));
    memcpy(ptGuard->Weapon, zText, sizeof(zText));
    Human_ApplyWeaponText(ptGuard);
    WeaponHandler* ptHandler = Weapon_FindHandlerOf(LevelQTaskID_GetTask(150));
    ASSERT_NE(ptHandler, nullptr);
    const Armed tC4 = {150, "WEAPON_ID_C4BOMB", "AMMO_ID_C4BOMB"};
    EXPECT_EQ(CarriedBy(tC4).nItems, 1);
    EXPECT_TRUE(Weapon_HasAmmo("WEAPON_ID_C4BOMB", ptHandler));
    Weapon_RequestActivate("WEAPON_ID_C4BOMB", ptHandler, 1);
    RunTicks(LevelFlow_Get(), 60);
    EXPECT_EQ(Weapon_GetActiveWeaponType(ptHandler), WeaponType_GetByName("WEAPON_ID_C4BOMB"));
    EXPECT_STREQ(WeaponType_GetByName("WEAPON_ID_C4BOMB")->zFixedModel, "113_01_1");
}

}  // namespace
