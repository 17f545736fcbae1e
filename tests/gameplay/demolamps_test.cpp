// The demo mission's lamps go dark with the generator: the lamps' light is a smoothed value that
// follows the generator's power, and each lamp's head is lit while that value is above its share.
// With the generator wrecked the light falls and the lamps go out one after the other; its backup
// power comes back after 10 s and they light again.
#include "gameplay/demoflow_fixture.h"

#include "gameplay/objects/alarm/alarmcontrol.h"
#include "gameplay/objects/level/smoothqtask.h"
#include "gameplay/objects/lifts/elevator.h"

namespace {

class DemoLamps : public DemoFlow {};

constexpr int32 kGenerator = 214, kLight = 282, kFirstHead = 263, kHeads = 3;

ElevatorFloorIndicator* Head(int32 n) {
    return reinterpret_cast<ElevatorFloorIndicator*>(LevelQTaskID_GetTask(kFirstHead + n));
}
SmoothQTask* Light() { return reinterpret_cast<SmoothQTask*>(LevelQTaskID_GetTask(kLight)); }
int32 LitHeads() {
    int32 n = 0;
    for (int32 i = 0; i < kHeads; i++) n += Head(i)->isShowingOn;
    return n;
}

TEST_F(DemoLamps, TheLampsGoOutWithTheGeneratorAndLightAgainOnItsBackup) {
    ASSERT_TRUE(IsLevelLoaded());
    LevelFlow* ptFlow = LevelFlow_Get();
    ASSERT_NE(ptFlow, nullptr);
    Generator* g = reinterpret_cast<Generator*>(LevelQTaskID_GetTask(kGenerator));
    ASSERT_NE(g, nullptr);
    ASSERT_NE(Light(), nullptr);
    for (int32 i = 0; i < kHeads; i++) ASSERT_NE(Head(i), nullptr) << "lamp head " << i;

    RunTicks(ptFlow, 5);
    EXPECT_EQ(g->isOn, 1);
    EXPECT_DOUBLE_EQ(Light()->vRealValue, 1.0);
    EXPECT_EQ(LitHeads(), kHeads);

    // Wrecked: the power is off at once, the light falls a two-hundredth a tick.
    g->tExplode.isExploded = 1;
    RunTicks(ptFlow, 2);
    EXPECT_EQ(g->isOn, 0);
    EXPECT_LT(Light()->vRealValue, 1.0);
    EXPECT_GT(Light()->vRealValue, 0.98);
    EXPECT_EQ(LitHeads(), kHeads) << "the lamps went out at once";
    // The westmost lamp goes out first, the one by the lake last.
    RunTicks(ptFlow, 60, [] { return LitHeads() < kHeads; });
    EXPECT_EQ(LitHeads(), kHeads - 1);
    EXPECT_EQ(Head(0)->isShowingOn, 0);
    EXPECT_EQ(Head(kHeads - 1)->isShowingOn, 1);
    RunTicks(ptFlow, 200, [] { return Light()->vRealValue <= 0.0; });
    EXPECT_DOUBLE_EQ(Light()->vRealValue, 0.0);
    EXPECT_EQ(LitHeads(), 0);

    // The backup power (10 s after the stop) brings the light back up.
    RunTicks(ptFlow, 400, [] { return LitHeads() == kHeads; });
    EXPECT_EQ(g->isOn, 1);
    EXPECT_EQ(LitHeads(), kHeads);
    EXPECT_GT(Light()->vRealValue, 0.75);
}

}  // namespace
