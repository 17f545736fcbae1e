// The game clock of the root Flow task: a fixed number of ticks per second, frames drawn in
// between, at most 11 ticks in a row before a frame is forced, and lag that cannot be made up
// dropped into the pause total. Times are 64-bit milliseconds of Timer_GetTime.
#pragma once

#include "base/qtypes.h"

// A tick is made only while ticksSinceFrame is at most this: 11 ticks in a row at most, then a
// frame pass is forced.
#define FLOW_MAX_TICKS_SINCE_FRAME 10

struct FlowClock {
    int64 nStart;          // timer value when the tick rate was last set
    int64 nPause;          // time that does not count for the clock (pauses and dropped lag)
    int32 nTicks;          // ticks made since the rate was set
    int32 nFrames;         // frame passes made since then
    int32 nRate;           // ticks per second
    int32 nTicksSinceFrame;
    int64 nLastDrawTime;   // how long the last draw pass took
    int32 nFramesSinceTick;
    uint8 isFrameSinceTick;  // a frame pass has happened since the last tick
    uint8 isExtraFrames;     // draw interpolated frames before the next tick when there is time
    uint8 isInterpolating;   // true while the interpolation event is sent
    int32 nPauseDepth;       // nesting of FlowClock_PauseTime
    int64 nPauseStart;
};

// The work of one pass, done by the Flow (task walks, drawing, the network pump).
class FlowPassWork {
public:
    virtual ~FlowPassWork() = default;
    // Start of a tick: per-tick flags of other modules are cleared; isFirstTicks tells whether
    // this is one of the first two ticks after the rate was set.
    virtual void BeginTick(bool isFirstTicks) = 0;
    // The Run walks of the tick.
    virtual void Tick() = 0;
    // An extra frame between two ticks: input update and the interpolation event.
    virtual void Interpolate() = 0;
    // Whether a frame can be shown: the window is visible and the program is no dedicated server.
    virtual bool CanDraw() = 0;
    // The draw walk.
    virtual void Draw() = 0;
    // Every frame pass comes here first: nothing is due for nWaitMs milliseconds (0 when a tick is
    // already late), and isDrawing tells whether this pass draws a frame. A program gives away
    // the time it has nothing to do (the dedicated server always, a window when it does not draw).
    virtual void IdleFrame(int64 nWaitMs, bool isDrawing) = 0;
    virtual bool IsGamePaused() = 0;
    // False once a handler of the pass has deleted the clock's owner, and with it the clock's
    // record: the pass then ends without touching the clock again.
    virtual bool IsClockAlive() { return true; }
};

// Restarts the clock at now: start = now, pause = 0, no ticks or frames, a frame pass counted
// as done since the last tick.
void FlowClock_SetTickRate(FlowClock* ptClock, int32 nRate);
// When the next tick is due: (start + pause) + ticks * (1000 / rate), truncated.
int64 FlowClock_GetDueTime(const FlowClock* ptClock);
// Nested pause: the outermost one remembers now; the matching resume adds the time passed to
// the pause total, so the clock does not try to make it up afterwards.
void FlowClock_PauseTime(FlowClock* ptClock);
void FlowClock_ResumeTime(FlowClock* ptClock);
// One timed pass: a tick when one is due and fewer than 11 ticks followed the last frame pass,
// else a frame pass. While *pisFirstPass is set no frame is drawn; the next tick clears it.
// Returns true for a tick.
bool FlowClock_TimedPass(FlowClock* ptClock, FlowPassWork* ptWork, int* pisFirstPass);
// One untimed pass (screen recording, video): one tick and at most one draw, without the clock.
void FlowClock_UntimedPass(FlowClock* ptClock, FlowPassWork* ptWork, bool isVideoPlaying, int isFirstPass);
