// The brain's weapon checks on a real Human with its handler: shooting through what partly blocks
// a sight line by the gun's penetration (a launcher never does), the launcher predicate, the
// grenade carried, and the quiet-moment reload (never for a magazine of size 0).
#include <gtest/gtest.h>

#include "base/qreference.h"
#include "game/data/material.h"
#include "gameplay/ai/brain/humanai.h"
#include "gameplay/ai/graph/graphtask.h"
#include "gameplay/ai/senses/aicover.h"
#include "gameplay/ai/senses/aidetection.h"
#include "gameplay/ai/senses/aiperception.h"
#include "gameplay/weapons/fire/gun.h"
#include "gameplay/weapons/projectiles/gunshot.h"
#include "weapons_fixture.h"

namespace {

// Drives the HumanAI weapon functions directly, on a brain that SetUp creates as a child of the
// fixture's human. The tests arm that human, change the weapon's data in place (loaded rounds,
// projectile type, clip size) and ask the brain again, so the cases inside one test build on each
// other in order. Types are unregistered in the exact reverse of their registration, with the
// detection module first in and last out.
class AIWeaponTest : public WithRealHuman<WeaponsTest> {
protected:
    HumanAI* ptAI = nullptr;
    uint16 eMissile = QTASK_TYPE_UNDEFINED;

    void RegisterAfterWeapons() override {
        AIDetection_Register();
        WithRealHuman<WeaponsTest>::RegisterAfterWeapons();
        AIGraph_RegisterTaskType();
        HumanAI_RegisterTaskType();
        // A bare type of plain QTask size is enough here: the tests put only its id into a gun's
        // eProjectileType and never create such a task.
        eMissile = QTaskType_New("Missile", (int32)sizeof(QTask), QTask_GetBaseType(), 0, 0);
    }
    void UnregisterAfterWeapons() override {
        QTaskType_Delete(eMissile);
        HumanAI_UnregisterTaskType();
        AIGraph_UnregisterTaskType();
        WithRealHuman<WeaponsTest>::UnregisterAfterWeapons();
        AIDetection_Unregister();
    }
    void SetUp() override {
        WithRealHuman<WeaponsTest>::SetUp();
        QTask* b = QTask_New(ptHuman, HumanAI_GetType(), nullptr, __FILE__, __LINE__);
        QTask_TriggerQTaskEvent(b, TaskParams_GetUpdateInternalDataEvent(), nullptr);
        ptAI = reinterpret_cast<HumanAI*>(b);
    }
    // Returns the gun parameters in the first slot of the weapon's type, not of the carried item,
    // so a write through the pointer changes the type's data. Null when Arm gives no item, hence
    // the callers' ASSERT_NE.
    Gun* ArmedGun(const char* zId) {
        WeaponItem* ptItem = Arm(zId);
        if (!ptItem) return nullptr;
        return static_cast<Gun*>(QReference_GetObject(ptItem->ptWeaponType->atSlot[0].ptParameters));
    }
};

TEST_F(AIWeaponTest, PenetrationDecidesWhetherAGunShootsThroughALauncherNever) {
    GameMaterial tPlaster{}, tConcrete{};
    tPlaster.vPenetrationPower = 0.5f;
    tConcrete.vPenetrationPower = 2.0f;
    EXPECT_TRUE(HumanAI_CanShootThrough(ptAI, &tConcrete));  // unarmed: the line stays
    Gun* g = ArmedGun("WEAPON_ID_RIFLE");
    ASSERT_NE(g, nullptr);
    // With bullets of 1, plaster at 0.5 lets the shot through and concrete at 2.0 stops it.
    g->eProjectileType = GunShot_GetTaskType();  // bullets of penetration 1
    EXPECT_TRUE(HumanAI_CanShootThrough(ptAI, &tPlaster));
    EXPECT_FALSE(HumanAI_CanShootThrough(ptAI, &tConcrete));
    EXPECT_FALSE(HumanAI_IsMissileWeapon(ptAI));
    // Only the projectile type changes, so the refusal of the same plaster that bullets passed
    // comes from the launcher and not from the material.
    g->eProjectileType = eMissile;
    EXPECT_FALSE(HumanAI_CanShootThrough(ptAI, &tPlaster));
    EXPECT_TRUE(HumanAI_IsMissileWeapon(ptAI));
}

TEST_F(AIWeaponTest, QuietMomentReloadsAndAnEmptyMagazineSizeNeverAsks) {
    WeaponItem* ptItem = Arm("WEAPON_ID_RIFLE");
    ASSERT_NE(ptItem, nullptr);
    Weapon_AddAmmo("AMMO_ID_556", ptHandler, 60);
    // A full magazine, 30 of 30, is the case that must not ask for a reload; the 60 spare rounds
    // are there for the one that does.
    ptItem->anLoaded[0] = 30;
    EXPECT_FALSE(HumanAI_IsMagazineBelow(ptAI, 90.0f));
    ptItem->anLoaded[0] = 26;  // below trunc(0.9 x 30) = 27
    EXPECT_TRUE(HumanAI_IsMagazineBelow(ptAI, 90.0f));
    HumanAI_UpdateCombat(ptAI);  // no target: a quiet moment
    // The reload takes time, so the ticks let it finish; the magazine must then be back at 30 from
    // 26.
    Ticks(120);
    EXPECT_EQ(ptItem->anLoaded[0], 30);

    Gun* g = static_cast<Gun*>(QReference_GetObject(ptItem->ptWeaponType->atSlot[0].ptParameters));
    // With a clip size of 0 the threshold is 0 at either percentage, and 0 loaded rounds are not
    // below 0. Without this rule the brain would ask for a reload that can never fill anything.
    g->nRoundsPerClip = 0;
    ptItem->anLoaded[0] = 0;
    EXPECT_FALSE(HumanAI_IsMagazineBelow(ptAI, 90.0f));
    EXPECT_FALSE(HumanAI_IsMagazineBelow(ptAI, 100.0f));
}

TEST_F(AIWeaponTest, CarriedGrenadeIsFound) {
    HumanAI_CheckGrenade(ptAI);
    EXPECT_FALSE(ptAI->hasGrenade);
    EXPECT_EQ(ptAI->nGrenadeWeaponID, -1);
    Weapon_Add(ptHandler, "WEAPON_ID_GRENADE", 1);
    // The check stores its result in the brain's fields, so it has to run again after the grenade
    // is added.
    HumanAI_CheckGrenade(ptAI);
    EXPECT_TRUE(ptAI->hasGrenade);
    EXPECT_EQ(ptAI->nGrenadeWeaponID, Item("WEAPON_ID_GRENADE")->nWeaponTypeID);
    // What the soldier's throwing state asks through its slots.
    EXPECT_EQ(HumanAI_GetGrenade(&ptAI->tQTask), ptAI->nGrenadeWeaponID);
    // Aims 20 m along +Y from a hand 1.5 m up, at 4096 units to the metre; the throw must
    // therefore have a positive Y and stay in flight for more than 10 ticks.
    ptAI->tAimPoint = {0.0, 20.0 * 4096.0, 0.0};
    const Vector3d tHand = {0.0, 0.0, 1.5 * 4096.0};
    Matrix3 m;
    Vector3 v{};
    int32 nTicks = 0;
    ASSERT_TRUE(HumanAI_FindFireDirection(&ptAI->tQTask, &tHand, &m, &v, &nTicks));
    EXPECT_GT(v.vY, 0.0f);
    EXPECT_GT(nTicks, 10);
}

TEST_F(AIWeaponTest, SoldierLeavesAndJoinsTheDetectableList) {
    ASSERT_TRUE(AIDetection_IsDetectable(ptHuman));  // every Human joins at its creation
    HumanAI_SetDetectable(ptHuman, 0);
    EXPECT_FALSE(AIDetection_IsDetectable(ptHuman));
    HumanAI_SetDetectable(ptHuman, 1);
    // The repeated call is deliberate: joining twice must leave one entry, which the count of 1
    // proves.
    HumanAI_SetDetectable(ptHuman, 1);
    EXPECT_EQ(AIDetection_GetDetectableCount(), 1);
}

}  // namespace
