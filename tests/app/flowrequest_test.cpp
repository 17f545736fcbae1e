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
    // The first step after the Flow's creation (where the network manager's buffering state starts);
    // the window's wait for the first tick is no step.
    size_t nStep = (size_t)Index("PushState 0") + 1;
    while (nStep < g_tLog.size() && g_tLog[nStep].rfind("Sleep ", 0) == 0) nStep++;
    EXPECT_EQ(g_tLog.at(nStep), "Config_ApplyDisplayMode");
    EXPECT_LT(Index("LoadingScreen_Show 10 1"), Index("Game_New"));
    EXPECT_LT(Index("Game_New"), Index("LoadingScreen_Free"));
    EXPECT_EQ(Flow_GetTickRate(), 30);
}

}  // namespace
