// The laser designator: a designation counts the ticks it holds on one object (a hit on another
// part of the same vehicle keeps counting), the overlay's countdown reaches 0 after 600 ticks and
// stays there, letting go of the trigger resets the count of every task, and the dot switch
// toggles the held weapon's dot on each release; the dot of the beam sits where it meets a wall.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "gameplay/weapons/effects/laserdot.h"
#include "gameplay/weapons/fire/firetype.h"
#include "support/box_world.h"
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

// The dot of a laser: the handler's status display puts it where the designator's beam meets a
// wall 3.25 m ahead of the owner, moves it with the aim, and hides it when the trigger is let go;
// the handler's dot leaves the list of dots with the handler.
class LaserDotTest : public LaserDesignatorTest {
protected:
    TestBoxTypes tBoxes;
    QTask* ptDesignator = nullptr;
    static constexpr double m = 4096.0;
    void RegisterAfterWeapons() override {
        LaserDesignatorTest::RegisterAfterWeapons();
        LaserDot_RegisterTaskType();
        tBoxes.Register();
        World_ptCurrentWorld = World_Create(64);
    }
    void UnregisterAfterWeapons() override {
        World_Delete(World_ptCurrentWorld);
        World_ptCurrentWorld = nullptr;
        tBoxes.Unregister();
        LaserDot_UnregisterTaskType();
        LaserDesignatorTest::UnregisterAfterWeapons();
    }
    // The owner stands at (12.5, -3.25, 1.5) m; the wall's face is the plane y = 0.
    void SetUp() override {
        LaserDesignatorTest::SetUp();
        tBoxes.Add(ptRoot, World_ptCurrentWorld, Vector3d{5 * m, 0.0, 0.0}, Vector3d{20 * m, 0.5 * m, 3 * m});
        ptDesignator = QTask_New(ptRoot, LaserDesignator_GetTaskType(), nullptr, __FILE__, __LINE__);
        Arm("WEAPON_ID_RIFLE")->ptWeaponType->isLaserDot = 1;
    }
    void TearDown() override {
        WeaponType_GetByName("WEAPON_ID_RIFLE")->isLaserDot = 0;
        LaserDesignatorTest::TearDown();
    }
    template <typename Record>
    Record Request() {
        Record r{};
        r.ptHandler = ptHandler;
        r.ptOwner = ptHuman;
        r.ptParameters = ptDesignator;
        return r;
    }
    void Pull() {
        WeaponFireRecord r = Request<WeaponFireRecord>();
        for (int i = 0; i < 3; i++) r.avOrigin[i] = tOwner.avPosition[i];
        r.tOrientation = tOwner.tAim;
        FireType_Send(LaserDesignator_GetTaskType(), Weapon_GetFireEvent(), &r);
    }
    void Release() {
        WeaponReleaseRecord r = Request<WeaponReleaseRecord>();
        FireType_Send(LaserDesignator_GetTaskType(), Weapon_GetReleaseEvent(), &r);
    }
    void Display() { QTask_TriggerOptionalQTaskEvent(&ptHandler->tQTask, WeaponType_GetStatusDisplayEvent(), nullptr); }
    LaserDot* Dot() { return Weapon_GetLaserDot(ptHandler); }
};

TEST_F(LaserDotTest, ADesignatorOnAWallPutsOneDotThereThatFollowsTheAim) {
    ASSERT_NE(Dot(), nullptr);
    Display();
    EXPECT_EQ(LaserDot_CountShown(), 0) << "the laser is off";
    Pull();
    Display();
    ASSERT_EQ(LaserDot_CountShown(), 1);
    const Vector3d& p = Dot()->tObj.tQObj.tPosition;
    EXPECT_NEAR(p.vX, 12.5 * m, 1.0);
    EXPECT_NEAR(p.vY, 0.0, 1.0);
    EXPECT_NEAR(p.vZ, 1.5 * m, 1.0);
    EXPECT_NEAR(Dot()->tOrientation.avM[5], -1.0f, 1e-5f) << "the square faces back along the wall's normal";
    // The aim turned by 0.3 rad: the dot moves along the wall to 3.25 m x tan 0.3 aside.
    Math_MatrixRotationZ(&tOwner.tAim, 0.3f);
    Pull();
    Display();
    const float* M = tOwner.tAim.avM;
    EXPECT_NEAR(p.vX, 12.5 * m + M[1] / M[4] * 3.25 * m, 2.0);
    EXPECT_NEAR(p.vY, 0.0, 1.0);
    EXPECT_GT(std::fabs(p.vX - 12.5 * m), 0.9 * m);
    EXPECT_EQ(LaserDot_CountShown(), 1) << "one dot a handler";
}

TEST_F(LaserDotTest, TheDotGoesWhenTheTriggerIsLetGoOrTheBeamMeetsNothing) {
    Pull();
    Display();
    ASSERT_EQ(LaserDot_CountShown(), 1);
    Release();
    Display();
    EXPECT_EQ(LaserDot_CountShown(), 0) << "let go";
    Math_MatrixRotationZ(&tOwner.tAim, 3.14159265f);  // away from the wall
    Pull();
    Display();
    EXPECT_EQ(LaserDot_CountShown(), 0) << "nothing within 100 m";
    const int32 nDots = LaserDot_GetCount();
    QTask_Delete(ptHuman);
    ptHuman = nullptr;
    EXPECT_EQ(LaserDot_GetCount(), nDots - 1) << "the handler's dot goes with it";
}

}  // namespace
