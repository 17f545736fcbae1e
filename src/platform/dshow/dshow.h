// The intro video: the few filter-graph calls the intro makes, in our own shape. A graph is made
// (CoCreateInstance of the filter graph and its interfaces), renders a file, is placed over the
// game window, runs, is polled for its completion event and is stopped and released. Backends:
// "null" (the default, and the tests' one) whose RenderFile fails, so the intro's item ends on
// the next tick; and "av" (the default), which decodes AVI files with libavformat and
// libavcodec into B,G,R,A pictures that the intro draws.
#pragma once

#include <cstdint>

typedef int32_t HRESULT;
#define DSHOW_S_OK ((HRESULT)0)
#define DSHOW_E_FAIL ((HRESULT)0x80004005)
#define DSHOW_E_NOTFOUND ((HRESULT)0x80070002)
// The completion event of IMediaEventEx::GetEvent.
#define EC_COMPLETE 1
// What the intro passes as the window style of the video window.
#define DSHOW_WS_CHILD_CLIPSIBLINGS 0x44000000

struct DShowGraph;

// A decoded picture of the running video: B, G, R, A bytes, rows from the top.
struct DShowFrame {
    const uint8_t* pnPixels;
    int32_t nWidth, nHeight;
    int32_t nPitch;
    uint32_t nSerial;  // grows with every new picture
};

// One backend: the operations a graph carries out.
struct DShowBackend {
    const char* zName;
    HRESULT (*pfRenderFile)(DShowGraph* ptGraph, const char* zPath);
    HRESULT (*pfRun)(DShowGraph* ptGraph);
    HRESULT (*pfStop)(DShowGraph* ptGraph);
    // Advances to the picture due at the graph's clock; returns 1 when the end was reached.
    int (*pfPoll)(DShowGraph* ptGraph, uint64_t nNowMs);
    const DShowFrame* (*pfGetFrame)(DShowGraph* ptGraph);
    void (*pfRelease)(DShowGraph* ptGraph);
};

// The backend that graphs made from now on use; null: the null backend.
void DShow_SetBackend(const DShowBackend* ptBackend);
// The libav backend.
const DShowBackend* DShow_GetAvBackend(void);
const DShowBackend* DShow_GetBackend(void);

// CoCreateInstance(CLSID_FilterGraph) and the queries for the control, window and event interfaces.
HRESULT DShow_CreateGraph(DShowGraph** pptGraph);
HRESULT DShow_RenderFile(DShowGraph* ptGraph, const char* zPath);
HRESULT DShow_PutOwner(DShowGraph* ptGraph, void* hWindow);
HRESULT DShow_PutWindowStyle(DShowGraph* ptGraph, int32_t nStyle);
HRESULT DShow_SetWindowPosition(DShowGraph* ptGraph, int32_t nX, int32_t nY, int32_t nWidth, int32_t nHeight);
HRESULT DShow_PutMessageDrain(DShowGraph* ptGraph, void* hWindow);
HRESULT DShow_Pause(DShowGraph* ptGraph);
HRESULT DShow_Run(DShowGraph* ptGraph);
HRESULT DShow_Stop(DShowGraph* ptGraph);
// IMediaEventEx::GetEvent with time-out 0: DSHOW_S_OK with the code, or an error when none is waiting.
HRESULT DShow_GetEvent(DShowGraph* ptGraph, int32_t* pnCode);
// The picture shown now (null when none yet); the frame stays valid until the next call.
const DShowFrame* DShow_GetFrame(DShowGraph* ptGraph);
void DShow_Release(DShowGraph* ptGraph);
// Milliseconds of the graphs' clock (tests replace it; null: the monotonic clock).
void DShow_SetClock(uint64_t (*pfNowMs)(void));

// The graph record that backends extend (a backend keeps its own state behind pxBackend).
struct DShowGraph {
    const DShowBackend* ptBackend;
    void* pxBackend;
    int isRunning;
    int isComplete;    // the completion event is waiting
    int isEventTaken;  // and was taken
    uint64_t nStartMs;
    int32_t nX, nY, nWidth, nHeight;  // the video window's place in the game window
};
