// The frame of the demo mission on the null device: the program's start-up table and Flow run in
// this process in a copy of the built game folder, as "zul2 Level1 Window quiet" runs them, until
// the level has loaded; then a few hundred frames (the passes of the main cycle from one drawn
// frame to the next: the game's tick, then the drawing) are timed on this thread's CPU clock, and the null device's call record of each frame
// gives its draw calls and triangles. The frames are gathered into rounds of 30, a round's figure the
// median of its frames; prints the CPU per frame as ours, the reference and the ratio's min /
// median / max over the rounds, and the draw calls and triangles per frame. There is no program
// doing the same work: the reference is the aim, a frame's CPU under 4 ms.
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/flow.h"
#include "base/appcontext.h"
#include "game/game.h"
#include "platform/d3d8/d3d8_null.h"
#include "task/qtask.h"
#include "zul2/startup.h"
#include "../bench_blocks.h"
#include "../bench_demolevel.h"
#include "../bench_process.h"

static double ThreadCpuMs(void) {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

// Triangles of one recorded draw: its primitive count when it draws triangles.
static uint64_t Triangles(const D3D8Call& t) {
    if (t.a != D3DPT_TRIANGLELIST && t.a != D3DPT_TRIANGLESTRIP && t.a != D3DPT_TRIANGLEFAN) return 0;
    switch (t.eOp) {
        case D3D8OP_DRAW:
        case D3D8OP_DRAWUP: return t.c;
        case D3D8OP_DRAWINDEXED:
        case D3D8OP_DRAWINDEXEDUP: return t.e;
        default: return 0;
    }
}

static bool IsDraw(D3D8Op e) {
    return e == D3D8OP_DRAW || e == D3D8OP_DRAWINDEXED || e == D3D8OP_DRAWUP || e == D3D8OP_DRAWINDEXEDUP;
}

int main(int nArgs, char** azArgs) {
    const int nFrames = nArgs > 1 ? std::max(1, atoi(azArgs[1])) : 300;
    char zFolder[] = "/tmp/zuldemoframe.XXXXXX";
    if (int nFailed = DemoLevel_Load("demoframe_bench", zFolder)) return nFailed;
    for (int32 n = Flow_GetFrames() + 30; App_IsRunning() && Flow_GetFrames() < n;) App_Frame();  // the first frames make the level's buffers and textures

    D3D8_SetRecording(1);
    std::vector<double> avCpu;
    std::vector<double> avDraws, avTriangles;
    const int32 nTicksBefore = Flow_GetTicks();
    uint64_t nPresents = 0;
    for (int i = 0; i < nFrames && App_IsRunning(); i++) {
        // One frame: the passes of the main cycle until the Flow has drawn once more (the tick that
        // came due before it included; the idle waits for the next tick use no CPU).
        // Passes that neither tick nor draw only wait for the next tick (the window program waits
        // busily, as the game does while it is the active window): they are not the frame's work.
        D3D8_ClearCalls();
        const int32 nFrame = Flow_GetFrames();
        double vWork = 0;
        while (App_IsRunning() && Flow_GetFrames() == nFrame) {
            const int32 nTicks = Flow_GetTicks();
            double v = ThreadCpuMs();
            App_Frame();
            if (Flow_GetTicks() != nTicks || Flow_GetFrames() != nFrame) vWork += ThreadCpuMs() - v;
        }
        avCpu.push_back(vWork);
        nPresents += (uint64_t)D3D8_CountCalls(D3D8OP_PRESENT);
        uint64_t nDraws = 0, nTriangles = 0;
        for (const D3D8Call& t : D3D8_GetCalls()) {
            if (!IsDraw(t.eOp)) continue;
            nDraws++;
            nTriangles += Triangles(t);
        }
        avDraws.push_back((double)nDraws);
        avTriangles.push_back((double)nTriangles);
    }
    const int32 nTicks = Flow_GetTicks() - nTicksBefore;
    D3D8_SetRecording(0);
    D3D8_ClearCalls();
    DemoLevel_Unload("demoframe_bench", zFolder);

    Spread tDraws = SpreadOf(avDraws), tTriangles = SpreadOf(avTriangles);
    const size_t nPerRound = 30;
    const std::vector<double> avRounds = BlockMedians(avCpu, nPerRound), avAim(avRounds.size(), 4.0);
    printf("demo level, null device, %zu frames (%d ticks of the game ran among them) in rounds of %zu:\n",
           avCpu.size(), nTicks, nPerRound);
    printf("  reference: the aim of 4 ms a frame (no program does the same work)\n");
    PrintPair("  CPU per frame (its tick and its drawing)", avRounds, avAim, "ms");
    printf("  frames presented: %llu\n", (unsigned long long)nPresents);
    printf("  draw calls per frame: median %.0f (min %.0f, max %.0f)\n", tDraws.vMedian, tDraws.vMin, tDraws.vMax);
    printf("  triangles per frame: median %.0f (min %.0f, max %.0f)\n", tTriangles.vMedian, tTriangles.vMin,
           tTriangles.vMax);
    return 0;
}
