// Objects moved by animations: still channels keep an object where it is, a world velocity of 1024
// moves it one unit a step, parent id 0 is no parent, and with a parent the object moves relative
// to it exactly as far as its channels say (once, not twice); a scaled animation task at 0.05
// steps every second tick; an animation sound trigger plays its sound on the animated object, and
// a name of no sound plays nothing. Light flashes run through their keys and end with their light.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "app/levelqtaskid.h"
#include "game/data/animtrigger.h"
#include "gameplay/levelobjects_fixture.h"
#include "gameplay/objects/effects/flashtask.h"
#include "gameplay/objects/machinery/animobjects.h"
#include "sound/soundsys.h"
#include "support/wave_capture.h"
#include "world/modelobj.h"
#include "world/pointlight.h"
#include "world/rigidmodelobj.h"

namespace {

class AnimObjectsTest : public LevelObjectsTest {
protected:
    static void SetUpTestSuite() { WaveCapture_Setup(); }
    static void TearDownTestSuite() { WaveCapture_Cleanup(); }
    QTask* ptDefs = nullptr;
    void TearDown() override {
        QTask_Delete(ptRoot);
        ptRoot = nullptr;
        if (ptDefs) QTask_Delete(ptDefs);
        LevelObjectsTest::TearDown();
    }
    AnimRigidDynCubeObj* NewObject(const Vector3d& tAt) {
        QTask* p = QTask_New(ptRoot, AnimRigidDynCubeObj_GetTaskType(), nullptr, __FILE__, __LINE__);
        AnimRigidDynCubeObj* o = reinterpret_cast<AnimRigidDynCubeObj*>(p);
        RigidDynCubeObj_InitInstance(&o->tRigid, World_ptCurrentWorld);
        o->tRigid.tModelObj.tDynCubeObj.tQObj.tPosition = tAt;
        Matrix3_Identity(&o->tStartOrientation);
        Matrix3_Identity(&o->tRelativeOrientation);
        return o;
    }
    static const Vector3d& At(AnimRigidDynCubeObj* o) { return o->tRigid.tModelObj.tDynCubeObj.tQObj.tPosition; }
    // Steps of a playback with the channels; the first is the playback's first.
    static void Play(AnimRigidDynCubeObj* o, float* c, int32 nSteps) {
        for (int32 i = 0; i < nSteps; i++) {
            AnimDataUpdate u{i, c};
            QTask_TriggerQTaskEvent(reinterpret_cast<QTask*>(o), AnimTask_GetUpdateAnimDataEvent(), &u);
        }
    }
};

TEST_F(AnimObjectsTest, StillChannelsKeepTheObjectAndWorldVelocityMovesIt) {
    AnimRigidDynCubeObj* o = NewObject({100, 200, 300});
    float c[ANIMTASK_CHANNELS] = {};
    Play(o, c, 5);
    EXPECT_EQ(At(o).vX, 100.0);
    EXPECT_EQ(At(o).vY, 200.0);
    EXPECT_EQ(At(o).vZ, 300.0);
    EXPECT_EQ(o->tRigid.tModelObj.tOrientation.avM[0], 1.0f);
    EXPECT_EQ(o->tRigid.tModelObj.tOrientation.avM[1], 0.0f);
    // Parent id 0 is none, even while id 0 names a task.
    LevelQTaskID_Set(0, ptRoot);
    c[ANIMRIGID_WORLD_VELOCITY] = 1024.0f;
    Play(o, c, 10);
    EXPECT_DOUBLE_EQ(At(o).vX, 110.0);
    EXPECT_DOUBLE_EQ(At(o).vY, 200.0);
    EXPECT_FLOAT_EQ(c[ANIMRIGID_POSITION], 10.0f);
}

// With a parent turned a quarter, 10 steps of 1 unit (the position channels then hold the place
// relative to the parent) put the object 10 units from the parent along the parent's turned x.
TEST_F(AnimObjectsTest, WithAParentTheObjectMovesAsFarAsItsChannelsSay) {
    AnimRigidDynCubeObj* ptParent = NewObject({5000, 0, 0});
    Math_MatrixRotationZ(&ptParent->tRigid.tModelObj.tOrientation, 1.5707964f);
    LevelQTaskID_Set(7, reinterpret_cast<QTask*>(ptParent));
    AnimRigidDynCubeObj* o = NewObject({0, 0, 0});
    float c[ANIMTASK_CHANNELS] = {};
    c[ANIMRIGID_WORLD_VELOCITY] = 1024.0f;
    c[ANIMRIGID_PARENT] = 7.0f;
    Play(o, c, 10);
    EXPECT_NEAR(At(o).vX, 5000.0, 1e-3);
    EXPECT_NEAR(At(o).vY, 10.0, 1e-3);
    EXPECT_FLOAT_EQ(c[ANIMRIGID_POSITION], 10.0f);
}

TEST_F(AnimObjectsTest, ScaledAnimationAtFiveHundredthsStepsEverySecondTick) {
    AnimScaleTask* t =
        reinterpret_cast<AnimScaleTask*>(QTask_New(ptRoot, AnimScaleTask_GetTaskType(), nullptr, __FILE__, __LINE__));
    EXPECT_EQ(t->vScale, 1.0f);
    LevelQTaskID_Set(9, &t->tAnimTask.tQTask);
    AnimScaleTask_SetScale(9, 0.05f);
    EXPECT_EQ(AnimScaleTask_GetScale(9), 0.05f);
    EXPECT_EQ(AnimScaleTask_GetScale(10), 0.0f);
    const int32 nStart = t->tAnimTask.nTick;
    Tick();
    EXPECT_EQ(t->tAnimTask.nTick, nStart);
    Tick();
    EXPECT_EQ(t->tAnimTask.nTick, nStart + 1);
    Tick(8);
    EXPECT_EQ(t->tAnimTask.nTick, nStart + 5);
}

TEST_F(AnimObjectsTest, ASoundTriggerPlaysItsSoundOnTheAnimatedObject) {
    ASSERT_FALSE(SoundSys_IsOff());
    std::filesystem::create_directories("sounds");
    ScratchFolder::Put("sounds/sounds.qsc", "DefineSound(\"crate_thud\", \"none\", 0, 0, 0, 1, 1, 10, -1, -1, -1, -1, FALSE);\n");
    ptDefs = SoundSys_LoadDefinitions(nullptr, "LOCAL:sounds");
    ASSERT_NE(SoundSys_FindDef("crate_thud"), nullptr);
    AnimRigidDynCubeObj* o = NewObject({0, 0, 0});
    QTask* ptObject = reinterpret_cast<QTask*>(o);
    AnimSoundParameters p{};
    strncpy(p.zSound, "crate_thud", sizeof(p.zSound) - 1);
    p.isAttach = 1;
    const double av[3] = {1, 2, 3};
    AnimTriggerRequest r = {1, &p, ptObject, av};
    QTask* ptSound = QTask_New(nullptr, AnimSound_GetTaskType(), nullptr, __FILE__, __LINE__);
    QTask_TriggerQTaskEvent(ptSound, AnimTrigger_GetTriggerEvent(), &r);
    ASSERT_NE(QTask_GetFirstChild(ptObject), nullptr);
    EXPECT_EQ(QTask_GetNextSibling(QTask_GetFirstChild(ptObject)), nullptr);
    strncpy(p.zSound, "no_such_sound", sizeof(p.zSound) - 1);
    QTask_TriggerQTaskEvent(ptSound, AnimTrigger_GetTriggerEvent(), &r);
    EXPECT_EQ(QTask_GetNextSibling(QTask_GetFirstChild(ptObject)), nullptr);
    QTask_Delete(ptSound);
}

// Keys (10 ticks, range 0) and (5 ticks, range 100): 0 on the first tick, 100 on the 11th, gone
// with its light on the 12th; a last key of -1 starts again.
TEST_F(AnimObjectsTest, AFlashRunsThroughItsKeysAndEndsWithItsLight) {
    static const FlashKey atKeys[] = {{1.0f, 0.5f, 0.0f, 10, 0.0f}, {0.0f, 0.5f, 1.0f, 5, 100.0f}};
    const Vector3d tAt = {4096, 0, 0};
    const int32 nLights = PointlightDynCubeObj_GetCount();
    FlashTask* f = FlashTask_Create(ptRoot, World_ptCurrentWorld, &tAt, atKeys, 2);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(PointlightDynCubeObj_GetCount(), nLights + 1);
    Tick();
    EXPECT_EQ(f->vRange, 0.0f);
    EXPECT_EQ(f->ptLight->tColour.vX, 1.0f);
    Tick(10);
    EXPECT_FLOAT_EQ(f->vRange, 100.0f);
    EXPECT_NEAR(f->ptLight->tColour.vZ, 1.0f, 1e-5f);
    EXPECT_EQ(QTask_GetFirstChild(ptRoot), &f->tQTask);
    Tick();
    EXPECT_EQ(QTask_GetFirstChild(ptRoot), nullptr);
    EXPECT_EQ(PointlightDynCubeObj_GetCount(), nLights);
    static const FlashKey atRepeat[] = {{1, 1, 1, 3, 10.0f}, {0, 0, 0, -1, 40.0f}};
    FlashTask* g = FlashTask_Create(ptRoot, World_ptCurrentWorld, &tAt, atRepeat, 2);
    Tick(50);
    EXPECT_EQ(QTask_GetFirstChild(ptRoot), &g->tQTask);
    EXPECT_GE(g->vRange, 10.0f);
    EXPECT_LE(g->vRange, 40.0f);
}

}  // namespace
