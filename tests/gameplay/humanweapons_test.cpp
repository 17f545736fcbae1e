// A real Human carries its weapon handler: a human from a level file owns one with the game's
// ammunition limits, the handler fires from the human's eyes, goes with the human and comes back
// with it from a save game and into the next level's player; another player's body carries the knife.
#include <gtest/gtest.h>

#include "app/serialize.h"
#include "base/qreference.h"
#include "game/carryover.h"
#include "game/savegame.h"
#include "gameplay/humans/remote/humanremote.h"
#include "support/slot_fake.h"
#include "weapons_fixture.h"

namespace {

SLOTS_FAKE(RemoteNet, RemoteNetSlots, REMOTENET_SLOTS);

class HumanWeaponsTest : public WithRealHuman<WeaponsTest> {
protected:
    // The game's limits are in place before the level's humans are made.
    QTask* NewOwner() override {
        const int32 anLimits[] = {(int32)Script_EvaluateInt("AMMO_ID_556"), 30,
                                  (int32)Script_EvaluateInt("AMMO_ID_SHELL"), -1};
        Game_SetAmmoLimits(anLimits, 4);
        return WithRealHuman<WeaponsTest>::NewOwner();
    }
    void TearDown() override {
        WeaponsTest::TearDown();
        Game_SetAmmoLimits(nullptr, 0);
    }
    Human* H() { return Human_From(ptHuman); }
};

TEST_F(HumanWeaponsTest, ALevelFilesHumanOwnsAHandlerWithTheGamesLimits) {
    ASSERT_NE(H(), nullptr);
    EXPECT_EQ(H()->ptWeaponHandler, &ptHandler->tQTask);
    EXPECT_EQ(Weapon_GetOwner(ptHandler), ptHuman);
    EXPECT_EQ(Weapon_GetWeaponObjectTask(ptHandler), ptHuman);
    EXPECT_EQ(ptHandler->nOwnerLevelID, 5);
    EXPECT_EQ(Weapon_GetOwnerTeam(ptHandler), 1);
    EXPECT_EQ(Pool("AMMO_ID_556")->nAmmoLimit, 30);
    EXPECT_EQ(Pool("AMMO_ID_SHELL")->nAmmoLimit, -1);
    EXPECT_EQ(Pool("AMMO_ID_GRENADE")->nAmmoLimit, -1);
    Weapon_AddAmmo("AMMO_ID_556", ptHandler, 45);
    EXPECT_EQ(Pool("AMMO_ID_556")->nAmmoCount, 30);
    Weapon_AddAmmo("AMMO_ID_SHELL", ptHandler, 45);
    EXPECT_EQ(Pool("AMMO_ID_SHELL")->nAmmoCount, 45);
}

TEST_F(HumanWeaponsTest, TheHandlerFiresFromTheHumansEyes) {
    Arm("WEAPON_ID_PISTOL");
    Weapon_RequestFire(0, ptHandler);
    EXPECT_EQ(Weapon_GetStatus(ptHandler), WEAPONSTATUS_FIRED);
    ASSERT_EQ(tOwner.atShots.size(), 1u);
    // To the hundredth of a metre the request carries: the feet's place, 1.69 m up.
    EXPECT_NEAR(tOwner.atShots[0].avOrigin[0], tOwner.avPosition[0], 41.0);
    EXPECT_NEAR(tOwner.atShots[0].avOrigin[1], tOwner.avPosition[1], 41.0);
    EXPECT_NEAR(tOwner.atShots[0].avOrigin[2], 6922.24, 41.0);
}

TEST_F(HumanWeaponsTest, TheHandlerComesBackWithItsHumanFromASaveGameAndGoesWithIt) {
    Arm("WEAPON_ID_PISTOL");
    Weapon_RequestFire(0, ptHandler);
    Weapon_AddAmmo("AMMO_ID_556", ptHandler, 17);
    ASSERT_EQ(Item("WEAPON_ID_PISTOL")->anLoaded[0], 11);
    Serialize_Serialize("LOCAL:save.qsc", ptRoot);
    Weapon_AddAmmo("AMMO_ID_556", ptHandler, -17);
    Item("WEAPON_ID_PISTOL")->anLoaded[0] = 0;
    ASSERT_EQ(Serialize_DeSerialize("LOCAL:save.qsc", ptRoot), 1) << Serialize_GetLastError();
    ptHuman = LevelQTaskID_GetTask(5);
    ASSERT_NE(H(), nullptr);
    ptHandler = Weapon_FindHandlerOf(ptHuman);
    ASSERT_NE(ptHandler, nullptr);
    EXPECT_EQ(H()->ptWeaponHandler, &ptHandler->tQTask);
    EXPECT_EQ(QTask_GetNextSiblingOfType(&ptHandler->tQTask, Weapon_GetTaskTypeID()), nullptr) << "one handler";
    EXPECT_EQ(Pool("AMMO_ID_556")->nAmmoCount, 17);
    EXPECT_EQ(Item("WEAPON_ID_PISTOL")->anLoaded[0], 11);
    EXPECT_EQ(Weapon_GetActiveItem(ptHandler), Item("WEAPON_ID_PISTOL"));

    QTaskRef* ptRef = QTaskRef_New(&ptHandler->tQTask, __FILE__, __LINE__);
    QTask_Delete(ptHuman);
    EXPECT_EQ(QReference_GetObjectOrNull(ptRef), nullptr);
    QReference_DeleteAndClear(&ptRef, &QTask_tQTaskRefMemPool);
}

// The game's carry-over slot bound to the handler's own: a real player human's weapons written at
// the end of one level come back in the next level's player, whose own weapons they replace.
TEST_F(HumanWeaponsTest, APlayersHandlerCarriesOverIntoTheNextLevelsPlayer) {
    tSlots.pfGetHumanPlayerType = Human_GetTaskType;
    tSlots.pfIsWeaponsCarryOver = [](QTask*) { return 1; };
    tSlots.pfGetCarryOverHandler = Weapon_GetCarryOverHandler;
    tSlots.Install();
    // The carry-over file's header native, which the game's hub registers with its blocks.
    Script_RegisterIntFunction(SAVEGAME_INFO_NATIVE, SaveGame_NativeInfo, nullptr, -1);
    QTask* ptLevel1 = QTask_New(ptRoot, QTask_GetBaseType(), nullptr, __FILE__, __LINE__);
    WeaponHandler* ptFirst = Weapon_FindHandlerOf(NewLevelHuman(ptLevel1, 0));
    ASSERT_NE(ptFirst, nullptr);
    Weapon_Add(ptFirst, "WEAPON_ID_PISTOL", 1);
    Weapon_Add(ptFirst, "WEAPON_ID_RIFLE", 1);
    Weapon_RequestActivate("WEAPON_ID_RIFLE", ptFirst, 0);
    Weapon_RequestFire(0, ptFirst);
    Weapon_RequestRelease(ptFirst);
    Weapon_AddAmmo("AMMO_ID_556", ptFirst, 12);
    const int32 nRifleLoaded = Weapon_FindWeaponItem("WEAPON_ID_RIFLE", ptFirst)->anLoaded[0];
    const int32 nSpare = Weapon_FindAmmoItem("AMMO_ID_556", ptFirst)->nAmmoCount;
    CarryOver_SavePlayer(2);
    QTask_Delete(ptLevel1);

    QTask* ptLevel2 = QTask_New(ptRoot, QTask_GetBaseType(), nullptr, __FILE__, __LINE__);
    QTask* ptPlayer = NewLevelHuman(ptLevel2, 0);
    WeaponHandler* ptNext = Weapon_FindHandlerOf(ptPlayer);
    ASSERT_NE(ptNext, nullptr);
    Weapon_Add(ptNext, "WEAPON_ID_KNIFE", 1);  // the level's own
    CarryOver_LoadPlayer(2);
    ptNext = Weapon_FindHandlerOf(ptPlayer);
    ASSERT_NE(ptNext, nullptr);
    EXPECT_EQ(Human_From(ptPlayer)->ptWeaponHandler, &ptNext->tQTask);
    EXPECT_EQ(QTask_GetNextSiblingOfType(&ptNext->tQTask, Weapon_GetTaskTypeID()), nullptr) << "one handler";
    EXPECT_TRUE(Weapon_IsCarried("WEAPON_ID_PISTOL", ptNext));
    EXPECT_TRUE(Weapon_IsCarried("WEAPON_ID_RIFLE", ptNext));
    EXPECT_FALSE(Weapon_IsCarried("WEAPON_ID_KNIFE", ptNext));
    EXPECT_EQ(Weapon_FindWeaponItem("WEAPON_ID_RIFLE", ptNext)->anLoaded[0], nRifleLoaded);
    EXPECT_EQ(Weapon_FindAmmoItem("AMMO_ID_556", ptNext)->nAmmoCount, nSpare);
    EXPECT_EQ(Weapon_GetActiveItem(ptNext), Weapon_FindWeaponItem("WEAPON_ID_RIFLE", ptNext));
    EXPECT_EQ(Weapon_GetWeaponObjectTask(ptNext), ptPlayer);
    Script_UnregisterSymbol(SAVEGAME_INFO_NATIVE);
}

// Another player's body carries the knife from its creation; on a client its strokes never run
// out. A body given another model and team (a face chosen in the lobby) takes both.
TEST_F(HumanWeaponsTest, ARemoteBodyCarriesTheKnifeAndABodyTakesTheModelChosenForIt) {
    RemoteNetSlotsFake tNet;
    tNet.pfIsServer = [] { return 0; };
    tNet.Install();
    HumanRemote_RegisterTaskType();
    const Vector3d tAt{0, 0, 0};
    HumanRemote* r = HumanRemote_New(ptRoot, &tAt, "", 1, 3);
    ASSERT_NE(r, nullptr);
    WeaponHandler* ptRemote = Weapon_FindHandlerOf(reinterpret_cast<QTask*>(r));
    ASSERT_NE(ptRemote, nullptr);
    EXPECT_TRUE(Weapon_IsCarried("WEAPON_ID_KNIFE", ptRemote));
    EXPECT_EQ(Weapon_FindWeaponItem("WEAPON_ID_KNIFE", ptRemote)->anLoaded[0], 100);
    EXPECT_EQ(ptRemote->isUnlimitedAmmo, 1);
    Human_SetModel(&r->tHuman, "chn3_1", 0);
    EXPECT_STREQ(r->tHuman.Model, "chn3_1");
    EXPECT_EQ(r->tHuman.eTeam, 0);
    QTask_Delete(reinterpret_cast<QTask*>(r));
    HumanRemote_UnregisterTaskType();
}

}  // namespace

