// The intro's video player over the filter graph layer: a graph is made, renders the file into a
// window covering the game window, runs, and is polled once a tick; the first failing call ends
// the attempt, and the intro then counts the video as finished.
#include "menus/video.h"

#include <cstdio>
#include <strings.h>

#include "base/appcontext.h"
#include "base/devstd.h"
#include "platform/window/window.h"
#include "render/display.h"

static struct {
    DShowGraph* ptGraph;
    char zPath[256];
    int isVideoActive;
} video;

HRESULT Video_CreateGraph(void) {
    if (video.ptGraph) return DSHOW_S_OK;
    return DShow_CreateGraph(&video.ptGraph);
}

HRESULT Video_Play(const char* zPath) {
    video.isVideoActive = 0;
    snprintf(video.zPath, sizeof(video.zPath), "%s", zPath);
    // The graph reads host files: "LOCAL:" names one below the working folder, in any letter case.
    char zHost[512];
    if (strncasecmp(zPath, "LOCAL:", 6) == 0)
        DevStd_HostPath(zHost, (int32)sizeof(zHost), zPath + 6);
    else
        snprintf(zHost, sizeof(zHost), "%s", zPath);
    DShowGraph* g = video.ptGraph;
    HRESULT h = DShow_RenderFile(g, zHost);
    void* hWindow = (void*)AppContext_GetWindow();
    if (h == DSHOW_S_OK) h = DShow_PutOwner(g, hWindow);
    if (h == DSHOW_S_OK) h = DShow_PutWindowStyle(g, DSHOW_WS_CHILD_CLIPSIBLINGS);
    if (h == DSHOW_S_OK) h = DShow_SetWindowPosition(g, 0, 0, Display_GetMode()->nWidth, Display_GetMode()->nHeight);
    if (h == DSHOW_S_OK) h = DShow_PutMessageDrain(g, hWindow);
    if (h == DSHOW_S_OK) h = DShow_Pause(g);
    if (h == DSHOW_S_OK) h = DShow_Run(g);
    if (h == DSHOW_S_OK) video.isVideoActive = 1;
    return h;
}

int Video_Open(const char* zPath) {
    if (Video_CreateGraph() == DSHOW_S_OK) Video_Play(zPath);
    return video.isVideoActive;
}

int32 Video_Poll(void) {
    if (!video.isVideoActive || !video.ptGraph) return 0;
    int32 nCode = 0;
    if (DShow_GetEvent(video.ptGraph, &nCode) != DSHOW_S_OK) return 0;
    if (nCode == EC_COMPLETE) video.isVideoActive = 0;
    return 1;
}

void Video_Stop(void) {
    if (video.ptGraph) DShow_Stop(video.ptGraph);
    video.isVideoActive = 0;
    DShow_Release(video.ptGraph);
    video.ptGraph = nullptr;
}

void Video_Halt(void) {
    if (video.ptGraph) DShow_Stop(video.ptGraph);
    video.isVideoActive = 0;
}

// The floating-point unit is never switched away from its mode here, so there is nothing to
// restore: the poll alone.
int Video_PollAndRestoreFpu(void) {
    Video_Poll();
    return video.isVideoActive;
}

int Video_IsActive(void) { return video.isVideoActive; }
const DShowFrame* Video_GetFrame(void) { return video.ptGraph ? DShow_GetFrame(video.ptGraph) : nullptr; }
const char* Video_GetPath(void) { return video.zPath; }
