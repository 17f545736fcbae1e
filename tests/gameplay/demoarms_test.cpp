// The demo mission's humans armed as the level places them: once the level has loaded, the player
// holds his pistol and each guard the rifle of his "Weapon" text; a level started again from a save
// of it holds each weapon once, with the rounds it had when it was saved (the text is not run
// over the saved inventory).
#include "gameplay/demoflow_fixture.h"

#include <cstring>
#include <vector>

#include "game/data/weapontype.h"

#include "game/savegame.h"
#include "gameplay/humans/human.h"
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

}  // namespace
