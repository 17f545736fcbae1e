// Weapons on the bodies that carry them: the hand shows the active weapon's model and nothing
// without one, the rocket of a launcher is hidden while none is loaded (in a hand and on a pickup)
// and shows again after a reload, the pin goes once it is pulled, and the human answers
// "GetWeaponObject" with the weapon in its hand.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "game/data/magicobjconfig.h"
#include "gameplay/weapons/effects/muzzleflash.h"
#include "gameplay/weapons/pickups/gunpickup.h"
#include "gameplay/weapons/pickups/weaponmagicobj.h"
#include "weapons_fixture.h"
#include "world/magicobj.h"

namespace {

class WeaponMagicObjTest : public WithRealHuman<WeaponsTest> {
protected:
    void RegisterAfterWeapons() override {
        WithRealHuman<WeaponsTest>::RegisterAfterWeapons();
        WeaponMagicObj_RegisterTaskTypes();
        GunPickup_RegisterTaskType();
    }
    void UnregisterAfterWeapons() override {
        GunPickup_UnregisterTaskType();
        WeaponMagicObj_UnregisterTaskTypes();
        WithRealHuman<WeaponsTest>::UnregisterAfterWeapons();
    }
    // A magic object of the named type under the parent, as a model's magic point makes it.
    QTask* NewMagicObj(const char* zType, QTask* ptParent) {
        MagicObjCreateInfo tInfo{};
        tInfo.pzModel = "definitionmodel";
        tInfo.ptWorld = World_ptCurrentWorld;
        Matrix3_Identity(&tInfo.tWorldOrientation);
        Matrix3_Identity(&tInfo.tLocalOrientation);
        tInfo.ptOwner = ptParent;
        tInfo.nParentBone = tInfo.nBone = -1;
        tInfo.isNoCollision = 1;
        return QTask_New(ptParent, QTaskType_Find(zType), &tInfo, __FILE__, __LINE__);
    }
};

TEST_F(WeaponMagicObjTest, TheHandShowsTheActiveWeaponAndNothingWithoutOne) {
    snprintf(WeaponType_GetByName("WEAPON_ID_PISTOL")->zFixedModel, 32, "%s", "pistol_1");
    QTask* ptHand = NewMagicObj("WeaponMagicObj", ptHuman);
    ASSERT_NE(ptHand, nullptr);
    EXPECT_STREQ(WeaponMagicObj_GetModelName(ptHand), "none") << "no active weapon";
    Arm("WEAPON_ID_PISTOL");
    EXPECT_STREQ(WeaponMagicObj_GetModelName(ptHand), "pistol_1");
    WeaponObjectRequest tRequest = {nullptr, 0, 0};
    QTask_TriggerOptionalQTaskEvent(ptHuman, Weapon_GetWeaponObjectEvent(), &tRequest);
    EXPECT_EQ(tRequest.ptObject, &reinterpret_cast<MagicObj*>(ptHand)->tRigid.tModelObj) << "the body's hand";
    EXPECT_EQ(tRequest.isFirstPerson, 0);
    EXPECT_STREQ(WeaponMagicObj_GetModelName(ptRoot), "none") << "no human above";
}

// A model's points are made in its magic-object container, which is no child of the model's
// task: the body's weapon points are found there, the second one by the request's index.
TEST_F(WeaponMagicObjTest, TheBodysWeaponPointsAreFoundInItsModelsMagicObjects) {
    ASSERT_NE(MagicObjContainer_GetType(), QTASK_TYPE_UNDEFINED);
    Human* h = Human_From(ptHuman);
    ASSERT_NE(h, nullptr);
    ModelObj* ptBody = &h->tBoneDynCubeObj.tModelObj;
    ASSERT_EQ(ptBody->ptMagicObjContainer, nullptr);
    ptBody->ptMagicObjContainer = MagicObjContainer_New(nullptr, ptHuman);
    QTask* atPoint[2] = {NewMagicObj("WeaponMagicObj", ptBody->ptMagicObjContainer),
                         NewMagicObj("WeaponMagicObj", ptBody->ptMagicObjContainer)};
    ASSERT_NE(atPoint[1], nullptr);
    for (int32 i = 0; i < 2; i++) {
        WeaponObjectRequest tRequest = {nullptr, i, 1};
        QTask_TriggerOptionalQTaskEvent(ptHuman, Weapon_GetWeaponObjectEvent(), &tRequest);
        EXPECT_EQ(tRequest.ptObject, &reinterpret_cast<MagicObj*>(atPoint[i])->tRigid.tModelObj) << i;
        EXPECT_EQ(tRequest.isFirstPerson, 0) << i;
    }
    QTask_Delete(ptBody->ptMagicObjContainer);
    ptBody->ptMagicObjContainer = nullptr;
}

TEST_F(WeaponMagicObjTest, AnEmptyLauncherShowsItsRocketAgainAfterAReload) {
    WeaponItem* ptRifle = Arm("WEAPON_ID_RIFLE");
    QTask* ptRocket = NewMagicObj("RPGRocket", NewMagicObj("WeaponMagicObj", ptHuman));
    ASSERT_NE(ptRocket, nullptr);
    EXPECT_EQ(WeaponMagicObj_IsDrawn(ptRocket), 1);
    ptRifle->anLoaded[0] = 0;
    EXPECT_EQ(WeaponMagicObj_IsDrawn(ptRocket), 0) << "no round loaded";
    Pool("AMMO_ID_556")->nAmmoCount = 30;
    Weapon_ReloadHandler(ptHandler);
    EXPECT_EQ(WeaponMagicObj_IsDrawn(ptRocket), 1);
    // On a launcher lying in the world: by the pickup's loaded rounds.
    Vector3d tAt = {0, 0, 0};
    Matrix3 tIdentity;
    Matrix3_Identity(&tIdentity);
    QTask* ptPickup = GunPickup_Create(WeaponType_GetByName("WEAPON_ID_RIFLE"), &tAt, &tIdentity, 0.0f, 0, 0, 0, nullptr);
    ASSERT_NE(ptPickup, nullptr);
    QTask* ptLying = NewMagicObj("RPGRocket", ptPickup);
    EXPECT_EQ(WeaponMagicObj_IsDrawn(ptLying), 0);
    GunPickup_From(ptPickup)->nAmmoInClip = 1;
    EXPECT_EQ(WeaponMagicObj_IsDrawn(ptLying), 1);
    QTask_Delete(ptPickup);
}

TEST_F(WeaponMagicObjTest, ThePinOfAHeldGrenadeGoesOnceItIsPulled) {
    Arm("WEAPON_ID_GRENADE");
    QTask* ptPin = NewMagicObj("GrenadePin", NewMagicObj("WeaponMagicObj", ptHuman));
    EXPECT_EQ(WeaponMagicObj_IsDrawn(ptPin), 1);
    ptHandler->isGrenadeTimerOn = 1;
    EXPECT_EQ(WeaponMagicObj_IsDrawn(ptPin), 0);
    ptHandler->isGrenadeTimerOn = 0;
    EXPECT_EQ(WeaponMagicObj_IsDrawn(ptPin), 1);
}

TEST_F(WeaponMagicObjTest, NoBombCarriedNoBackpack) {
    QTask* ptBackpack = NewMagicObj("BombBackpack", ptHuman);
    ASSERT_NE(ptBackpack, nullptr);
    EXPECT_EQ(WeaponMagicObj_IsDrawn(ptBackpack), 0);
}

// The game's own configuration names the points of the humans' models after the types that show
// the inventory's weapons on them, with no model of their own.
TEST_F(WeaponMagicObjTest, TheGamesConfigurationMakesTheWeaponPointsOfTheHumans) {
    std::ifstream tIn(std::string(ZUL_GAME_CONTENT) + "/magicobjconfig.qsc", std::ios::binary);
    ASSERT_TRUE(tIn.good());
    ScratchFolder::Put("magicobjconfig.qsc", std::string(std::istreambuf_iterator<char>(tIn), {}));
    QTask* ptConfig = MagicObjConfig_RunScript(ptRoot, "magicobjconfig.qsc");
    ASSERT_NE(ptConfig, nullptr);
    EXPECT_EQ(QTask_GetType(ptConfig), MagicObjConfigContainer_GetType());
    const struct {
        const char* zPoint;
        const char* zType;
    } atCases[] = {{"weapon", "WeaponMagicObj"},   {"WeaponMagicObj", "WeaponMagicObj"}, {"PrimaryMagicObj", "PrimaryMagicObj"},
                   {"GrenadePin", "GrenadePin"}, {"RPGRocket", "RPGRocket"},           {"BombBackpack", "BombBackpack"}};
    for (const auto& c : atCases) {
        const MagicObjDefinition* d = MagicObj_FindDefinition(c.zPoint);
        ASSERT_NE(d, nullptr) << c.zPoint;
        EXPECT_EQ(d->eTaskType, QTaskType_Find(c.zType)) << c.zPoint;
        EXPECT_STREQ(d->zModel, "") << c.zPoint;
    }
    QTask_Delete(ptConfig);
    EXPECT_EQ(MagicObj_FindDefinition("weapon"), nullptr) << "the definitions go with their configuration";
}

}  // namespace
