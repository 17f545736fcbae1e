// The game clock's millisecond timer: counts from its last Timer_Init in 64 bits, follows real time
// on the system's counter, and a replaced clock counts from its own origin until the next Init.
#include "app/timer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

static int64 g_nNow;
static int64 FixedClock() { return g_nNow; }

TEST(Timer, CountsFromInitInSixtyFourBits) {
    g_nNow = 5000000000LL;  // beyond 32 bits already at start
    Timer_SetClock(FixedClock);
    Timer_Init();
    EXPECT_EQ(Timer_GetTime(), 0);
    g_nNow += 4294967296LL + 17;
    EXPECT_EQ(Timer_GetTime(), 4294967296LL + 17);
    Timer_SetClock(nullptr);
}

TEST(Timer, AReplacedClockCountsFromItsOwnOriginUntilTheNextInit) {
    g_nNow = 1000;
    Timer_SetClock(FixedClock);
    EXPECT_EQ(Timer_GetTime(), 1000);  // the old clock's base means nothing on this one
    Timer_Init();
    g_nNow = 1250;
    EXPECT_EQ(Timer_GetTime(), 250);
    Timer_SetClock(nullptr);
}

TEST(Timer, TheSystemCounterFollowsRealTimeAndInitStartsAgain) {
    Timer_SetClock(nullptr);
    Timer_Init();
    int64 nStart = Timer_GetTime();
    EXPECT_GE(nStart, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    int64 nBefore = Timer_GetTime();
    EXPECT_GE(nBefore - nStart, 30);  // a sleep is never shorter than asked; a loaded machine only adds
    Timer_Init();
    EXPECT_LT(Timer_GetTime(), nBefore);
    EXPECT_GT(Timer_GetPerformanceCounter(), 0);
}
