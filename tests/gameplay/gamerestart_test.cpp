// The program started on the demo mission, ended, and started again on the multiplayer map in one
// process: every event a module keeps names the same event in the second start, so the tower gun
// asks its holder for its limits and gets them, and the holder's map-drawing handler stays out.
#include <cmath>
#include <unistd.h>

#include "app/levelqtaskid.h"
#include "gameplay/ai/guns/aistationarygun.h"
#include "gameplay/mpmap_fixture.h"
#include "gameplay/objects/alarm/computerobject.h"

namespace {

class GameRestart : public MPMap {
protected:
    void SetUp() override {
        DemoLevel::SetUp();
        ASSERT_TRUE(IsLevelLoaded());
        DemoLevel::TearDown();
        MPMap::SetUp();
    }
};

TEST_F(GameRestart, TheSecondGameKeepsNoEventOfTheFirst) {
    ASSERT_TRUE(IsLevelLoaded());
    const uint16 eParams = AIStationaryGun_GetGunParamsEvent();
    const uint16 eDraw = ComputerObject_GetDrawEvent();
    EXPECT_STREQ(QTask_GetEventName(eParams), "AIStationaryGunGetGunParams");
    EXPECT_STREQ(QTask_GetEventName(eDraw), "DrawComputerObject");
    const uint16 eHolder = AIStationaryGunHolder_GetType();
    EXPECT_NE(QTask_GetQTaskEventHandler(eHolder, eParams), QTask_GetQTaskEventHandler(eHolder, eDraw));
    QTask* ptHolderTask = LevelQTaskID_GetTask(230);
    AIStationaryGunHolder* h = AIStationaryGunHolder_From(ptHolderTask);
    ASSERT_NE(h, nullptr);
    AIStationaryGun* g = AIStationaryGun_From(AIStationaryGunHolder_GetGun(ptHolderTask));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->ptParams, &h->tParams);
    EXPECT_NEAR(g->tLimits.vMaxGamma, 40.0 * M_PI / 180.0, 1e-5);
    RunTwoSeconds();
    EXPECT_EQ(h->isOn, 1);
}

}  // namespace
