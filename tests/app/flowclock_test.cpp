#include "app/flowclock.h"

#include <gtest/gtest.h>

#include <string>

#include "app/timer.h"

// Virtual time: the tests move the clock by hand.
static int64 g_nVirtualNow;
static int64 VirtualClock() { return g_nVirtualNow; }

// Records what the clock asked the Flow to do, and lets a tick or a draw take virtual time.
class RecordingWork : public FlowPassWork {
public:
    std::string zLog;
    int nTicks = 0, nDraws = 0, nInterpolations = 0, nFirstTicks = 0;
    int64 nTickCost = 0, nDrawCost = 0;
    bool isCanDraw = true, isPaused = false;

    void BeginTick(bool isFirstTicks) override { nFirstTicks += isFirstTicks; }
    void Tick() override {
        nTicks++;
        zLog += 'T';
        g_nVirtualNow += nTickCost;
    }
    void Interpolate() override {
        nInterpolations++;
        zLog += 'i';
    }
    bool CanDraw() override { return isCanDraw; }
    void Draw() override {
        nDraws++;
        zLog += 'D';
        g_nVirtualNow += nDrawCost;
    }
    // A program that waits in every frame pass (the server) or only in those that draw nothing
    // (a window): the wait takes the virtual time it was given.
    bool isWaitingWhenIdle = false, isWaitingAfterFrame = false;
    int nIdleFrames = 0;
    int nDrawingIdles = 0;
    void IdleFrame(int64 nWaitMs, bool isDrawing) override {
        nIdleFrames++;
        nDrawingIdles += isDrawing;
        if (isWaitingWhenIdle || (isWaitingAfterFrame && !isDrawing)) g_nVirtualNow += nWaitMs;
    }
    bool IsGamePaused() override { return isPaused; }
};

class FlowClockTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_nVirtualNow = 1000;
        Timer_SetClock(VirtualClock);
        Timer_Init();
        tClock = FlowClock{};
        FlowClock_SetTickRate(&tClock, 30);
    }
    void TearDown() override { Timer_SetClock(nullptr); }
    // Runs passes at the current virtual time until nPasses are done.
    void Passes(int nPasses) {
        for (int i = 0; i < nPasses; i++) FlowClock_TimedPass(&tClock, &tWork, &isFirstPass);
    }
    FlowClock tClock;
    RecordingWork tWork;
    int isFirstPass = 0;
};

TEST_F(FlowClockTest, ThirtyTicksPerSecondWithFramesBetween) {
    // One pass per virtual millisecond for one second.
    for (int nMs = 0; nMs < 1000; nMs++) {
        FlowClock_TimedPass(&tClock, &tWork, &isFirstPass);
        g_nVirtualNow++;
    }
    EXPECT_EQ(tWork.nTicks, 30);
    EXPECT_EQ(tWork.nDraws, 30);  // one frame after every tick; no extra frames were asked for
    EXPECT_EQ(tWork.zLog.substr(0, 6), "TDTDTD");
    EXPECT_EQ(tClock.nPause, 0);  // ticks that take no time leave nothing to pause
}

TEST_F(FlowClockTest, IdleProgramWakesOnlyForItsTicks) {
    // A program that never draws, waiting in each frame pass as long as it is told to: one second
    // of virtual time takes a tick and an idle frame pass per tick, not a pass per millisecond.
    tWork.isCanDraw = false;
    tWork.isWaitingWhenIdle = true;
    int nPasses = 0;
    while (g_nVirtualNow < 2000) {
        FlowClock_TimedPass(&tClock, &tWork, &isFirstPass);
        nPasses++;
    }
    EXPECT_EQ(tWork.nTicks, 30);
    EXPECT_LE(nPasses, 61);
    EXPECT_LE(tWork.nIdleFrames, 31);
}

TEST_F(FlowClockTest, WindowThatWaitsAfterItsFrameKeepsThirtyTicksAndFrames) {
    // A window waiting whenever its pass draws nothing: one second of virtual time still makes 30
    // ticks, each followed by its frame, in a tick, a drawing pass and a waiting pass per tick.
    tWork.isWaitingAfterFrame = true;
    tWork.nDrawCost = 2;
    int nPasses = 0;
    while (g_nVirtualNow < 2000) {
        FlowClock_TimedPass(&tClock, &tWork, &isFirstPass);
        nPasses++;
    }
    EXPECT_EQ(tWork.nTicks, 30);
    EXPECT_EQ(tWork.nDraws, 30);
    EXPECT_EQ(tWork.zLog.substr(0, 6), "TDTDTD");
    EXPECT_EQ(tWork.nDrawingIdles, 30);  // the passes that draw never wait
    EXPECT_LE(nPasses, 91);
    EXPECT_EQ(tClock.nPause, 0);
}

TEST_F(FlowClockTest, DueTimeTruncatesTheThirds) {
    tClock.nTicks = 1;
    EXPECT_EQ(FlowClock_GetDueTime(&tClock), 33);
    tClock.nTicks = 2;
    EXPECT_EQ(FlowClock_GetDueTime(&tClock), 66);
    tClock.nTicks = 3;
    EXPECT_EQ(FlowClock_GetDueTime(&tClock), 100);
    tClock.nPause = 7;
    EXPECT_EQ(FlowClock_GetDueTime(&tClock), 107);
}

TEST_F(FlowClockTest, StallMakesElevenTicksThenDropsTheLag) {
    Passes(1);          // a frame pass at time 0: nothing due
    tClock.nTicks = 5;  // past the paused first ticks
    g_nVirtualNow += 1000 + 5 * 33;  // the machine stalls for a second
    tWork.zLog.clear();
    Passes(12);
    EXPECT_EQ(tWork.zLog, "TTTTTTTTTTTD");  // 11 ticks, then a frame is forced
    // The backlog that was not made up is now in the pause: nothing is due at this time.
    EXPECT_EQ(FlowClock_GetDueTime(&tClock), Timer_GetTime());
    tWork.zLog.clear();
    Passes(3);
    EXPECT_EQ(tWork.zLog, "");  // frame passes without drawing: a frame was drawn since the last tick
    g_nVirtualNow += 33;
    Passes(2);
    EXPECT_EQ(tWork.zLog, "TD");
}

TEST_F(FlowClockTest, FirstTwoTicksRunInsideAPause) {
    tWork.nTickCost = 500;  // long first ticks (level set-up)
    g_nVirtualNow += 34;
    Passes(2);
    EXPECT_EQ(tWork.zLog, "TT");
    EXPECT_EQ(tWork.nFirstTicks, 2);
    EXPECT_EQ(tClock.nPause, 1000);
    tWork.nTickCost = 0;
    tWork.zLog.clear();
    Passes(4);
    EXPECT_EQ(tWork.zLog, "D");  // the 1000 ms spent in those ticks are not made up
}

TEST_F(FlowClockTest, FirstPassFlagBlocksDrawingUntilTheNextTick) {
    isFirstPass = 1;
    g_nVirtualNow += 1;
    Passes(1);  // tick: clears the flag
    EXPECT_EQ(isFirstPass, 0);
    isFirstPass = 1;  // a request was taken after the tick
    Passes(3);
    EXPECT_EQ(tWork.nDraws, 0);
    g_nVirtualNow += 33;
    Passes(2);
    EXPECT_EQ(tWork.zLog, "TTD");
}

TEST_F(FlowClockTest, ExtraFramesInterpolateWhenTheyFit) {
    g_nVirtualNow += 1;
    Passes(2);  // tick, frame
    tClock.isExtraFrames = 1;
    tWork.nDrawCost = 0;
    Passes(2);  // two extra frames fit before the next tick at 66
    EXPECT_EQ(tWork.zLog, "TDiDiD");
    tWork.isPaused = true;  // a paused game draws no extra frames
    Passes(1);
    EXPECT_EQ(tWork.zLog, "TDiDiD");
}

TEST_F(FlowClockTest, ProgramThatCannotDrawStillDropsLag) {
    tWork.isCanDraw = false;  // dedicated server
    tClock.nTicks = 5;
    g_nVirtualNow += 2000 + 5 * 33;
    Passes(12);
    EXPECT_EQ(tWork.nTicks, 11);
    EXPECT_EQ(tWork.nDraws, 0);
    EXPECT_EQ(FlowClock_GetDueTime(&tClock), Timer_GetTime());
}

TEST_F(FlowClockTest, TimeBeyondThirtyTwoBitsKeepsTicking) {
    // 60 days of uptime: a 32-bit millisecond count would have wrapped.
    g_nVirtualNow += 60LL * 24 * 3600 * 1000;
    FlowClock_SetTickRate(&tClock, 30);
    tClock.nTicks = 2;
    tClock.nStart -= 67;
    Passes(2);
    EXPECT_EQ(tWork.zLog, "TD");
    g_nVirtualNow += 40;
    Passes(1);
    EXPECT_EQ(tWork.zLog, "TDT");
}

TEST_F(FlowClockTest, UntimedPassTicksOnceAndDrawsAtMostOnce) {
    FlowClock_UntimedPass(&tClock, &tWork, false, 0);
    FlowClock_UntimedPass(&tClock, &tWork, true, 0);   // video: no draw
    FlowClock_UntimedPass(&tClock, &tWork, false, 1);  // first pass: no draw
    EXPECT_EQ(tWork.zLog, "TDTT");
    EXPECT_EQ(tClock.nTicks, 3);
    EXPECT_EQ(tClock.nFrames, 3);
}

TEST_F(FlowClockTest, NestedPauseCountsOnlyTheOutermost) {
    FlowClock_PauseTime(&tClock);
    g_nVirtualNow += 10;
    FlowClock_PauseTime(&tClock);
    g_nVirtualNow += 10;
    FlowClock_ResumeTime(&tClock);
    EXPECT_EQ(tClock.nPause, 0);
    FlowClock_ResumeTime(&tClock);
    EXPECT_EQ(tClock.nPause, 20);
    FlowClock_ResumeTime(&tClock);  // unmatched: ignored
    EXPECT_EQ(tClock.nPause, 20);
}
