// The Flow's fixed-tick clock. The simulation always advances in 1000/rate ms steps; a fast
// machine draws several frames per tick, a slow one makes up at most 11 ticks and then drops the
// rest of its backlog, so that it slows the game down instead of spiralling.
#include "app/flowclock.h"

#include "app/timer.h"

void FlowClock_SetTickRate(FlowClock* ptClock, int32 nRate) {
    ptClock->nStart = Timer_GetTime();
    ptClock->nPause = 0;
    ptClock->nTicks = 0;
    ptClock->nFrames = 0;
    ptClock->nRate = nRate;
    ptClock->isFrameSinceTick = 1;
}

int64 FlowClock_GetDueTime(const FlowClock* ptClock) {
    // The step is a double (33.33 ms at 30 Hz); truncating the product alone equals truncating
    // the total, since the base is whole and the product is not negative.
    double vStep = 1000.0 / (ptClock->nRate > 0 ? ptClock->nRate : 1);
    return ptClock->nStart + ptClock->nPause + Q_TruncToInt64(ptClock->nTicks * vStep);
}

void FlowClock_PauseTime(FlowClock* ptClock) {
    if (ptClock->nPauseDepth++ == 0) ptClock->nPauseStart = Timer_GetTime();
}

void FlowClock_ResumeTime(FlowClock* ptClock) {
    if (ptClock->nPauseDepth <= 0) return;  // an unmatched resume would move the clock backwards
    if (--ptClock->nPauseDepth == 0) ptClock->nPause += Timer_GetTime() - ptClock->nPauseStart;
}

static void FlowClock_Tick(FlowClock* ptClock, FlowPassWork* ptWork, int* pisFirstPass) {
    // The first two ticks after a restart run inside a pause, so that a long first tick (level
    // set-up work) does not cause a burst of ticks afterwards.
    bool isFirstTicks = ptClock->nTicks < 2;
    if (isFirstTicks) FlowClock_PauseTime(ptClock);
    ptWork->BeginTick(isFirstTicks);
    ptClock->isExtraFrames = 0;
    ptWork->Tick();
    if (!ptWork->IsClockAlive()) return;
    if (*pisFirstPass) {
        ptClock->isExtraFrames = 0;
        *pisFirstPass = 0;
    }
    if (isFirstTicks) FlowClock_ResumeTime(ptClock);
    ptClock->nTicks++;
    ptClock->isFrameSinceTick = 0;
    ptClock->nFramesSinceTick = 0;
    ptClock->nTicksSinceFrame++;
}

static void FlowClock_Frame(FlowClock* ptClock, FlowPassWork* ptWork, int isFirstPass, int64 nNow, int64 nDue) {
    bool isDraw = !ptClock->isFrameSinceTick;
    if (!isDraw && ptClock->isExtraFrames && !ptWork->IsGamePaused() && nNow + ptClock->nLastDrawTime < nDue)
        isDraw = true;  // an extra frame fits before the next tick
    // The next tick is made once the time is past its due time.
    ptWork->IdleFrame(nNow > nDue ? 0 : nDue - nNow + 1, isDraw && !isFirstPass);
    if (isDraw && !isFirstPass) {
        if (ptClock->isFrameSinceTick) {
            ptClock->isInterpolating = 1;
            ptWork->Interpolate();
            if (!ptWork->IsClockAlive()) return;
            ptClock->isInterpolating = 0;
        }
        if (ptWork->CanDraw()) {
            ptWork->Draw();
            if (!ptWork->IsClockAlive()) return;
            ptClock->nLastDrawTime = Timer_GetTime() - nNow;
            ptClock->nFramesSinceTick++;
        }
        // Time that could not be made up is dropped for good.
        if (nNow > nDue) ptClock->nPause += nNow - nDue;
        ptClock->nFrames++;
    }
    ptClock->isFrameSinceTick = 1;
    ptClock->nTicksSinceFrame = 0;
}

bool FlowClock_TimedPass(FlowClock* ptClock, FlowPassWork* ptWork, int* pisFirstPass) {
    int64 nNow = Timer_GetTime();
    int64 nDue = FlowClock_GetDueTime(ptClock);
    if (nNow > nDue && ptClock->nTicksSinceFrame <= FLOW_MAX_TICKS_SINCE_FRAME) {
        FlowClock_Tick(ptClock, ptWork, pisFirstPass);
        return true;
    }
    FlowClock_Frame(ptClock, ptWork, *pisFirstPass, nNow, nDue);
    return false;
}

void FlowClock_UntimedPass(FlowClock* ptClock, FlowPassWork* ptWork, bool isVideoPlaying, int isFirstPass) {
    ptWork->Tick();
    if (!ptWork->IsClockAlive()) return;
    ptClock->nTicks++;
    if (!isVideoPlaying && !isFirstPass && ptWork->CanDraw()) ptWork->Draw();
    if (!ptWork->IsClockAlive()) return;
    ptClock->nFrames++;
}
