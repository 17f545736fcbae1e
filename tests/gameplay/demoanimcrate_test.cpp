// The demo's keyframe-moved crate as the content build makes it: an editor bone object by the house
// that loops the crate's slide, a metre east, a rest, and back to where it started.
#include "gameplay/demoflow_fixture.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "app/levelqtaskid.h"
#include "world/bonemodelobj.h"
#include "world/editboneobj.h"

namespace {

class DemoAnimCrate : public DemoFlow {};

TEST_F(DemoAnimCrate, TheCrateSlidesAMetreEastAndBackAgain) {
    ASSERT_TRUE(IsLevelLoaded());
    QTask* ptTask = LevelQTaskID_GetTask(320);
    ASSERT_NE(ptTask, nullptr);
    ASSERT_EQ(QTask_GetType(ptTask), EditBoneObj_GetType());
    BoneDynCubeObj* b = &reinterpret_cast<EditBoneObj*>(ptTask)->tBone;
    ASSERT_NE(b->tModelObj.ptModel, nullptr) << "the crate's model";
    LevelFlow* ptFlow = LevelFlow_Get();
    ASSERT_NE(ptFlow, nullptr);
    RunTicks(ptFlow, 1);
    Vector3d tStart;
    BoneDynCubeObj_GetBonePosition(0, b, &tStart);
    // Two rounds of four seconds: out to a metre east and back to the start each time, never
    // sideways or up.
    double vEast = 0.0, vAside = 0.0;
    int32 nBack = 0;
    bool isOut = false;
    std::string zTrack;
    for (int32 t = 0; t < 240; t++) {
        RunTicks(ptFlow, 1);
        Vector3d tAt;
        BoneDynCubeObj_GetBonePosition(0, b, &tAt);
        const double x = (tAt.vX - tStart.vX) / 4096.0;
        vEast = std::max(vEast, x);
        vAside = std::max(vAside, std::max(std::fabs(tAt.vY - tStart.vY), std::fabs(tAt.vZ - tStart.vZ)) / 4096.0);
        if (x > 0.9) isOut = true;
        if (isOut && x < 0.05) {
            isOut = false;
            nBack++;
        }
        if (t % 10 == 0) zTrack += " " + std::to_string(x);
    }
    EXPECT_NEAR(vEast, 1.0, 0.05) << "metres east; the track:" << zTrack;
    EXPECT_EQ(nBack, 2) << "rounds out and back; the track:" << zTrack;
    EXPECT_LT(vAside, 0.05) << zTrack;
}

}  // namespace
