#include "app/timer.h"

#include <gtest/gtest.h>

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

TEST(Timer, PerformanceCounterIsMonotonic) {
    Timer_SetClock(nullptr);
    Timer_Init();
    int64 nFirst = Timer_GetTime();
    int64 nSecond = Timer_GetTime();
    EXPECT_GE(nFirst, 0);
    EXPECT_GE(nSecond, nFirst);
    EXPECT_GT(Timer_GetPerformanceCounter(), 0);
}
