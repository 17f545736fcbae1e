// The intro's video player: one filter graph for the program (platform/dshow), opened on a file,
// placed over the game window's client area, polled once a tick for its completion event and
// stopped. Everything runs on the main thread.
#pragma once

#include "base/qtypes.h"
#include "platform/dshow/dshow.h"

// Makes the graph and starts the file; returns isVideoActive.
int Video_Open(const char* zPath);
HRESULT Video_CreateGraph(void);
HRESULT Video_Play(const char* zPath);
// 0 when no video is active or no event waits; else takes one event (the completion event ends
// the video) and returns 1.
int32 Video_Poll(void);
// Stops and releases the graph.
void Video_Stop(void);
// Stops, keeping the graph.
void Video_Halt(void);
int Video_PollAndRestoreFpu(void);
int Video_IsActive(void);
// The picture shown now, or null.
const DShowFrame* Video_GetFrame(void);
const char* Video_GetPath(void);
