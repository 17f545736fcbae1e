// The frame rate the network statistics graph shows: counted over every 30 frames drawn.
#pragma once

#include "base/qtypes.h"

#define NETFPS_FRAMES 30

// Called once a frame: every 30th call writes "FPS: % 2.2f\n" (30 frames over the time since the
// last such call, the first counted from the first call) into zOut and returns 1; otherwise
// zOut keeps its text and the answer is 0.
int NetManager_MeasureFps(char* zOut, int32 nSize);
// The same at a given time (milliseconds), for callers with a clock of their own.
int NetManager_MeasureFpsAt(int64 nNowMs, char* zOut, int32 nSize);
void NetManager_ResetFps(void);
