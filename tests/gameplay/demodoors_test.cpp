// The demo mission's house in the running program: a door stands in each of its two doorways,
// linked to the portal it closes (the inner one locked and pickable), the terminal and the wall
// switch in the east room and the cabinet in the west room show their models, and the cabinet's
// model carries its drawer.
#include "game/demolevel_fixture.h"

#include "gameplay/objects/doors/door.h"
#include "gameplay/objects/interact/cabinet.h"
#include "gameplay/objects/interact/switch.h"
#include "gameplay/objects/interact/terminal.h"

namespace {

class DemoDoors : public DemoLevel {};

TEST_F(DemoDoors, TheHouseHasItsDoorsAndFittings) {
    ASSERT_TRUE(IsLevelLoaded());
    Door* ptOuter = Door_From(LevelQTaskID_GetTask(60));
    Door* ptInner = Door_From(LevelQTaskID_GetTask(61));
    ASSERT_NE(ptOuter, nullptr);
    ASSERT_NE(ptInner, nullptr);
    EXPECT_TRUE(Door_IsLinked(ptOuter));
    EXPECT_TRUE(Door_IsLinked(ptInner));
    EXPECT_NE(ptOuter->anPortalIndex[0], ptInner->anPortalIndex[0]);
    // The inner door's lock is its expression's, taken at its tick.
    QTask_TriggerOptionalQTaskEventNoContext(LevelQTaskID_GetTask(61), QTASK_EVENT_RUN);
    EXPECT_EQ(ptInner->isLocked, 1);
    EXPECT_TRUE(Door_IsUsable(ptInner));
    EXPECT_EQ(ptOuter->isLocked, 0);
    Terminal* ptTerminal = Terminal_From(LevelQTaskID_GetTask(64));
    Switch* ptSwitch = Switch_From(LevelQTaskID_GetTask(65));
    Cabinet* ptCabinet = Cabinet_From(LevelQTaskID_GetTask(66));
    ASSERT_NE(ptTerminal, nullptr);
    ASSERT_NE(ptSwitch, nullptr);
    ASSERT_NE(ptCabinet, nullptr);
    EXPECT_NE(ptTerminal->tExplode.tInterior.tRigid.tModelObj.ptModel, nullptr);
    EXPECT_NE(ptSwitch->tInterior.tRigid.tModelObj.ptModel, nullptr);
    EXPECT_STREQ(ptSwitch->zSound, "button_1");
    QTask* ptDrawers = ptCabinet->tInterior.tRigid.tModelObj.ptMagicObjContainer;
    ASSERT_NE(ptDrawers, nullptr);
    ASSERT_NE(QTask_GetFirstChild(ptDrawers), nullptr);
    EXPECT_EQ(QTask_GetType(QTask_GetFirstChild(ptDrawers)), Drawer_GetTaskType());
}

}  // namespace
