// The laser designator: a designation counts the ticks it holds on one object (a hit on another
// part of the same vehicle keeps counting), the overlay's countdown reaches 0 after 600 ticks and
// stays there, letting go of the trigger resets the count of every task, and the dot switch
// toggles the held weapon's dot on each release.
#include <gtest/gtest.h>

#include <string>

#include "gameplay/weapons/fire/firetype.h"
#include "gameplay/weapons/fire/laserdesignator.h"
#include "world/magicobj.h"
#include "world/modelobj.h"
#include "weapons_fixture.h"

namespace {

class LaserDesignatorTest : public WeaponsTest {
protected:
    void RegisterAfterWeapons() override {
        LaserDesignator_RegisterTaskType();
        LaserDotSwitch_RegisterTaskType();
    }
    void UnregisterAfterWeapons() override {
        LaserDotSwitch_UnregisterTaskType();
        LaserDesignator_UnregisterTaskType();
    }
};

TEST_F(LaserDesignatorTest, TheCountdownRunsOutAfter600TicksAndTheReleaseResetsEveryTask) {
    QTask* ptTarget = QTask_New(ptRoot, QTask_GetBaseType(), nullptr, __FILE__, __LINE__);
    QTask* ptOther = QTask_New(ptRoot, QTask_GetBaseType(), nullptr, __FILE__, __LINE__);
    LevelQTaskID_Set(40, ptTarget);
    LevelQTaskID_Set(41, ptOther);
    LaserDesignator_Designate(ptTarget, 100);
    LaserDesignator_Designate(ptTarget, 250);  // the same object again: the count keeps running
    const struct {
        int32 nNow;
        int32 nHeld;
        const char* zLock;
    } atCases[] = {{100, 0, "L: 20.000"}, {400, 300, "L: 10.000"}, {700, 600, "L: 0.000"}, {1000, 900, "L: 0.000"}};
    for (const auto& c : atCases) {
        EXPECT_EQ(LaserDesignator_GetTicksHeld(40, c.nNow), c.nHeld);
        EXPECT_EQ(LaserDesignator_GetTicksHeld(41, c.nNow), 0) << "not the designated task";
        char z[32];
        LaserDesignatorOverlay_FormatCountdown(z, (int32)sizeof(z), c.nHeld);
        EXPECT_STREQ(z, c.zLock);
    }
    EXPECT_EQ(LaserDesignator_GetTicksHeld(4096, 700), 0) << "an id outside 0..4095";
    // Letting go of the trigger clears the designation for every task.
    LaserDesignator* d = reinterpret_cast<LaserDesignator*>(
        QTask_New(nullptr, LaserDesignator_GetTaskType(), nullptr, __FILE__, __LINE__));
    WeaponReleaseRecord r{};
    r.ptHandler = ptHandler;
    r.ptParameters = &d->tQTask;
    QTask_TriggerOptionalQTaskEvent(&d->tQTask, Weapon_GetReleaseEvent(), &r);
    EXPECT_EQ(LaserDesignator_GetDesignation(), nullptr);
    EXPECT_EQ(LaserDesignator_GetTicksHeld(40, 700), 0);
    QTask_Delete(&d->tQTask);
}

TEST_F(LaserDesignatorTest, APartOfAModelDesignatesTheModelItself) {
    QTask* ptVehicle = QTask_New(ptRoot, ModelObj_GetType(), nullptr, __FILE__, __LINE__);
    ASSERT_NE(ptVehicle, nullptr);
    QTask* ptWheel = QTask_New(ptVehicle, ModelObj_GetType(), nullptr, __FILE__, __LINE__);
    QTask* ptDoor = QTask_New(ptVehicle, ModelObj_GetType(), nullptr, __FILE__, __LINE__);
    EXPECT_EQ(LaserDesignator_GetDesignatedObject(ptWheel), LaserDesignator_GetDesignatedObject(ptDoor));
    LaserDesignator_Designate(LaserDesignator_GetDesignatedObject(ptWheel), 10);
    LaserDesignator_Designate(LaserDesignator_GetDesignatedObject(ptDoor), 50);
    LevelQTaskID_Set(42, LaserDesignator_GetDesignation());
    EXPECT_EQ(LaserDesignator_GetTicksHeld(42, 70), 60) << "moving the spot over the vehicle keeps the count";
}

TEST_F(LaserDesignatorTest, TheDotSwitchTogglesTheDotOnEachRelease) {
    WeaponItem* ptItem = Arm("WEAPON_ID_RIFLE");
    ASSERT_NE(ptItem, nullptr);
    ptItem->isLaserDotOn = 0;
    QTask* ptSwitch = QTask_New(nullptr, LaserDotSwitch_GetTaskType(), nullptr, __FILE__, __LINE__);
    WeaponReleaseRecord r{};
    r.ptHandler = ptHandler;
    for (int nExpected : {1, 0, 1}) {
        QTask_TriggerOptionalQTaskEvent(ptSwitch, Weapon_GetReleaseEvent(), &r);
        EXPECT_EQ(ptItem->isLaserDotOn, nExpected);
    }
    QTask_Delete(ptSwitch);
}

}  // namespace
