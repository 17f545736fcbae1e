// The demo mission seen through the player's eyes in the running program: the level opens with its
// scripted flight, whose camera outbids the player's, then its animated fly-by, and once that is
// over the game's camera is the player's first-person view, its arms and rifle shown. The program runs on a clock
// of the test's own, moved on by each frame, so the opening's 80 s of game time take only as long
// as the frames do.
#include "gameplay/demoflow_fixture.h"

#include <cmath>

#include "game/cutscene.h"
#include "gameplay/objects/editor/animcam.h"
#include "gameplay/humans/human.h"
#include "gameplay/humans/player/humanplayer.h"
#include "gameplay/humans/view/humancamera.h"
#include "gameplay/humans/view/humanview.h"

namespace {

class DemoEyes : public DemoFlow {};

CutScene* Flyby() { return reinterpret_cast<CutScene*>(LevelQTaskID_GetTask(40)); }

TEST_F(DemoEyes, TheOpeningFlightEndsInThePlayersFirstPersonView) {
    ASSERT_TRUE(IsLevelLoaded());
    LevelFlow* ptFlow = LevelFlow_Get();
    ASSERT_NE(ptFlow, nullptr);
    ASSERT_NE(Flyby(), nullptr);
    QTask* ptPlayer = LevelQTaskID_GetTask(0);
    ASSERT_NE(ptPlayer, nullptr);
    ASSERT_TRUE(Human_IsHuman(ptPlayer));
    Human* ptHuman = reinterpret_cast<Human*>(ptPlayer);
    HumanView* ptView = HumanView_FromHuman(ptHuman);
    ASSERT_NE(ptView, nullptr);
    QTask* ptCamera = HumanCamera_GetGameCamera();
    ASSERT_NE(ptCamera, nullptr) << "the player has no camera";
    EXPECT_EQ(HumanCamera_GetTarget(ptCamera), ptPlayer);
    const CameraChoice* ptChoice = &Game_ptGame->tCamera;

    // During the opening the scripted camera is the picture.
    RunTicks(ptFlow, 30);
    EXPECT_EQ(Flyby()->isRun, 1);
    EXPECT_EQ(ptChoice->vScore, CUTSCENE_CAMERA_PRIORITY);
    EXPECT_FALSE(HumanView_IsModelShown(ptView)) << "arms in the scripted camera's picture";
    // The player's first-person model stands in the world from the player's first tick on.
    EXPECT_TRUE(ptView->isObjectRegistered);
    EXPECT_TRUE(DynCubeObj_IsRegistered(&ptView->tBoneDynCubeObj.tModelObj.tDynCubeObj));

    // 80 s of flight at 30 ticks a second; then the fly-by's animated camera rides behind the
    // first guard and then looks at the house, its picture over the player's while it plays.
    RunTicks(ptFlow, 2500, [] { return Flyby()->isRun == 0; });
    ASSERT_EQ(Flyby()->isRun, 0) << "the opening did not end";
    const AnimCam* ptFly = reinterpret_cast<AnimCam*>(LevelQTaskID_GetTask(280));
    ASSERT_NE(ptFly, nullptr);
    RunTicks(ptFlow, 30);
    EXPECT_STREQ(ptFly->zModeName, "Relative");
    EXPECT_EQ(ptFly->tState.nObjectA, 0);
    EXPECT_EQ(ptChoice->vScore, ANIMCAM_PLAYING_PRIORITY);
    EXPECT_NEAR(ptChoice->tPosition.vX, ptFly->tPosition.vX, 1.0);
    EXPECT_NEAR(ptChoice->tPosition.vY, ptFly->tPosition.vY, 1.0);
    EXPECT_FALSE(HumanView_IsModelShown(ptView)) << "arms in the fly-by's picture";
    QTask* ptGuard = LevelQTaskID_GetTask(150);
    ASSERT_NE(ptGuard, nullptr);
    CameraTargetRecord tGuard{};
    QTask_TriggerOptionalQTaskEvent(ptGuard, QTASK_EVENT_GETCAMERATARGET, &tGuard);
    const double vX = ptFly->tPosition.vX - tGuard.tPosition.vX, vY = ptFly->tPosition.vY - tGuard.tPosition.vY,
                 vZ = ptFly->tPosition.vZ - tGuard.tPosition.vZ;
    // 6 m behind and 3 m above him, as far as he walked since the camera's step (a tick: 0.05 m).
    EXPECT_NEAR(std::sqrt(vX * vX + vY * vY + vZ * vZ), std::sqrt(45.0) * 4096.0, 400.0);
    EXPECT_NEAR(vZ, 3.0 * 4096.0, 8.0);
    RunTicks(ptFlow, 300);
    EXPECT_STREQ(ptFly->zModeName, "Aim");
    EXPECT_EQ(ptFly->tState.nObjectB, 1);
    EXPECT_EQ(ptChoice->vScore, ANIMCAM_PLAYING_PRIORITY);

    // The fly-by's last key hands the view to the player's eyes.
    RunTicks(ptFlow, 400, [] { return reinterpret_cast<AnimCam*>(LevelQTaskID_GetTask(280))->isActive == 0; });
    EXPECT_STREQ(ptFly->zModeName, "(None)");
    RunTicks(ptFlow, 5);
    EXPECT_EQ(ptChoice->vScore, HUMANCAMERA_PRIORITY);
    EXPECT_EQ(ptChoice->ptSubject, ptCamera);
    EXPECT_EQ(HumanCamera_GetMode(ptCamera), HUMANCAMERA_MODE_EYES);
    // The picture stands at the view's eye point, about the standing eye height above the feet.
    const Vector3d* ptEye = HumanView_GetPos(ptView);
    EXPECT_NEAR(ptChoice->tPosition.vX, ptEye->vX, 1.0);
    EXPECT_NEAR(ptChoice->tPosition.vY, ptEye->vY, 1.0);
    EXPECT_NEAR(ptChoice->tPosition.vZ, ptEye->vZ, 1.0);
    EXPECT_GT(ptEye->vZ - ptHuman->tBoneDynCubeObj.tModelObj.tDynCubeObj.tQObj.tPosition.vZ, HUMANVIEW_EYE_STAND * 0.8);
    EXPECT_TRUE(HumanView_IsModelShown(ptView)) << "no first-person model";
}

}  // namespace
