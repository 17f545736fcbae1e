// The frame-rate count of the statistics graph (see netfps.h). It reads the wall clock for what
// it shows only; nothing in the game depends on it.
#include "net/netfps.h"

#include <cstdio>

#include "app/timer.h"

static struct {
    int32 nFrames;
    int64 nStart;  // -1 before the first frame
} netfps = {0, -1};

void NetManager_ResetFps(void) { netfps.nFrames = 0, netfps.nStart = -1; }

int NetManager_MeasureFpsAt(int64 nNowMs, char* zOut, int32 nSize) {
    if (netfps.nStart < 0) netfps.nStart = nNowMs;
    if (++netfps.nFrames < NETFPS_FRAMES) return 0;
    int64 nSpan = nNowMs - netfps.nStart;
    double vFps = nSpan > 0 ? NETFPS_FRAMES * 1000.0 / (double)nSpan : 0.0;
    snprintf(zOut, (size_t)nSize, "FPS: % 2.2f\n", vFps);
    netfps.nFrames = 0, netfps.nStart = nNowMs;
    return 1;
}

int NetManager_MeasureFps(char* zOut, int32 nSize) { return NetManager_MeasureFpsAt(Timer_GetTime(), zOut, nSize); }
