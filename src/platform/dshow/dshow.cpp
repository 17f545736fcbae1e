// The intro video's filter graph in our shape, and its null backend: every graph can be made and
// placed, but rendering a file fails, so the intro counts its video as finished. Graphs use the
// libav backend unless another is set (DShow_SetBackend); all is polled on the main thread.
#include "platform/dshow/dshow.h"

#include <ctime>
#include <new>

// Since Run fails here too, isRunning stays 0 on a null graph and DShow_GetEvent returns an error
// before it ever polls.
static HRESULT DShowNull_RenderFile(DShowGraph*, const char*) { return DSHOW_E_NOTFOUND; }
static HRESULT DShowNull_Run(DShowGraph*) { return DSHOW_E_FAIL; }
static HRESULT DShowNull_Stop(DShowGraph*) { return DSHOW_S_OK; }
static int DShowNull_Poll(DShowGraph*, uint64_t) { return 1; }
static const DShowFrame* DShowNull_GetFrame(DShowGraph*) { return nullptr; }
static void DShowNull_Release(DShowGraph*) {}

// The entries are positional, so they must keep the field order of DShowBackend.
static const DShowBackend dshow_tNull = {"null",          DShowNull_RenderFile, DShowNull_Run,    DShowNull_Stop,
                                         DShowNull_Poll,  DShowNull_GetFrame,   DShowNull_Release};

static const DShowBackend* dshow_ptBackend = DShow_GetAvBackend();
static uint64_t (*dshow_pfNowMs)(void);

// Whole milliseconds, rounded down: 2 s and 345678901 ns give 2345. Only differences between two
// readings are used, so the clock's starting point does not matter.
static uint64_t DShow_NowMs(void) {
    if (dshow_pfNowMs) return dshow_pfNowMs();
    timespec tNow{};
    clock_gettime(CLOCK_MONOTONIC, &tNow);
    return (uint64_t)tNow.tv_sec * 1000u + (uint64_t)tNow.tv_nsec / 1000000u;
}

// The pointer is kept, not the table, so a backend must outlive the graphs made with it.
void DShow_SetBackend(const DShowBackend* ptBackend) { dshow_ptBackend = ptBackend ? ptBackend : &dshow_tNull; }
const DShowBackend* DShow_GetBackend(void) { return dshow_ptBackend; }
void DShow_SetClock(uint64_t (*pfNowMs)(void)) { dshow_pfNowMs = pfNowMs; }

HRESULT DShow_CreateGraph(DShowGraph** pptGraph) {
    // The braces zero every field; the backends and DShow_GetEvent rely on a null pxBackend and a
    // clear isRunning until a file is rendered and run.
    DShowGraph* ptGraph = new (std::nothrow) DShowGraph{};
    if (!ptGraph) return DSHOW_E_FAIL;
    // Fixed for the graph's life: a later DShow_SetBackend cannot hand its pxBackend to another
    // backend's functions.
    ptGraph->ptBackend = dshow_ptBackend;
    *pptGraph = ptGraph;
    return DSHOW_S_OK;
}

HRESULT DShow_RenderFile(DShowGraph* ptGraph, const char* zPath) {
    if (!ptGraph || !zPath) return DSHOW_E_FAIL;
    return ptGraph->ptBackend->pfRenderFile(ptGraph, zPath);
}

HRESULT DShow_PutOwner(DShowGraph* ptGraph, void*) { return ptGraph ? DSHOW_S_OK : DSHOW_E_FAIL; }
HRESULT DShow_PutWindowStyle(DShowGraph* ptGraph, int32_t) { return ptGraph ? DSHOW_S_OK : DSHOW_E_FAIL; }
HRESULT DShow_SetWindowPosition(DShowGraph* ptGraph, int32_t nX, int32_t nY, int32_t nWidth, int32_t nHeight) {
    if (!ptGraph) return DSHOW_E_FAIL;
    ptGraph->nX = nX;
    ptGraph->nY = nY;
    ptGraph->nWidth = nWidth;
    ptGraph->nHeight = nHeight;
    return DSHOW_S_OK;
}
HRESULT DShow_PutMessageDrain(DShowGraph* ptGraph, void*) { return ptGraph ? DSHOW_S_OK : DSHOW_E_FAIL; }
HRESULT DShow_Pause(DShowGraph* ptGraph) { return ptGraph ? DSHOW_S_OK : DSHOW_E_FAIL; }

HRESULT DShow_Run(DShowGraph* ptGraph) {
    if (!ptGraph) return DSHOW_E_FAIL;
    HRESULT hResult = ptGraph->ptBackend->pfRun(ptGraph);
    // A refused run leaves the flags and the start time as they were.
    if (hResult != DSHOW_S_OK) return hResult;
    ptGraph->isRunning = 1;
    ptGraph->isComplete = 0;
    ptGraph->isEventTaken = 0;
    // Polls get the time since this point: started at 5000, a poll at 5040 passes 40.
    ptGraph->nStartMs = DShow_NowMs();
    return DSHOW_S_OK;
}

HRESULT DShow_Stop(DShowGraph* ptGraph) {
    if (!ptGraph) return DSHOW_E_FAIL;
    // Cleared whatever the backend returns; a completion not yet taken can no longer be fetched.
    ptGraph->isRunning = 0;
    return ptGraph->ptBackend->pfStop(ptGraph);
}

// This call also drives the video: the poll inside decodes the due picture, so DShow_GetFrame
// shows nothing new unless this is called regularly.
HRESULT DShow_GetEvent(DShowGraph* ptGraph, int32_t* pnCode) {
    if (!ptGraph || !ptGraph->isRunning) return DSHOW_E_FAIL;
    if (!ptGraph->isComplete && ptGraph->ptBackend->pfPoll(ptGraph, DShow_NowMs() - ptGraph->nStartMs))
        ptGraph->isComplete = 1;
    // The completion is reported once per run; after that each call fails until DShow_Run clears
    // both flags.
    if (!ptGraph->isComplete || ptGraph->isEventTaken) return DSHOW_E_FAIL;
    ptGraph->isEventTaken = 1;
    *pnCode = EC_COMPLETE;
    return DSHOW_S_OK;
}

const DShowFrame* DShow_GetFrame(DShowGraph* ptGraph) {
    return ptGraph ? ptGraph->ptBackend->pfGetFrame(ptGraph) : nullptr;
}

void DShow_Release(DShowGraph* ptGraph) {
    if (!ptGraph) return;
    // The backend goes first, as it finds its own state through the graph; frames from
    // DShow_GetFrame end here too.
    ptGraph->ptBackend->pfRelease(ptGraph);
    delete ptGraph;
}
