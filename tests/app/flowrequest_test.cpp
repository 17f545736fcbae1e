// The flow requests over fake menus and game services that record what was asked of them (the
// multiplayer requests are the session's: tests/net/netflow_test.cpp).
#include "app/flowrequest.h"

#include "flowrequest_fixture.h"

namespace {

using namespace flowfakes;
using FlowRequestTest = FlowRequestFixture;

TEST_F(FlowRequestTest, SinglePlayerLoadsTheLevelBehindALoadingScreen) {
    Start("Level3");
    Frames(1);
    // The first step after the Flow's creation (where the network manager's buffering state starts).
    EXPECT_EQ(g_tLog.at((size_t)Index("PushState 0") + 1), "Config_ApplyDisplayMode");
    EXPECT_LT(Index("LoadingScreen_Show 10 1"), Index("Game_New"));
    EXPECT_LT(Index("Game_New"), Index("LoadingScreen_Free"));
    EXPECT_EQ(Flow_GetTickRate(), 30);
}

}  // namespace
