// Rain benchmark: the per-frame work of the rain with 1,000 objects in the world around the camera
// (spheres answering traces): the 144 column probes, the quads of 80 drops, the visible cells
// queued and drawn on the null device, in ns per frame; beside it the reference of the same 144
// probes made one column at a time (what probing the ring in one batch saves), beside the ring's
// probes alone; the three in turn over rounds.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "../bench_process.h"
#include "environment/rain.h"
#include "platform/d3d8/d3d8.h"
#include "platform/d3d8/d3d8_null.h"
#include "render/renderqueue.h"
#include "render/sortrender.h"
#include "render/transcontext.h"
#include "support/startup_prefix.h"
#include "task/qtask.h"
#include "world/qobj.h"
#include "world/world.h"
#include "world/worldevent.h"
#include "world/worldquery.h"

namespace {

double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// A sphere: a hit where a vertical segment passes within its radius, at its top.
void TraceSphere(QTask* ptQTask, void* pxContext) {
    TraceQuery* q = static_cast<TraceQuery*>(pxContext);
    const QObj* o = &reinterpret_cast<DynCubeObj*>(ptQTask)->tQObj;
    for (int32 s = 0; s < q->nSegments; s++) {
        const Vector3d& a = q->patStarts[s];
        double dx = a.vX - o->tPosition.vX, dy = a.vY - o->tPosition.vY, r = o->vRadius;
        if (dx * dx + dy * dy > r * r) continue;
        double vTop = o->tPosition.vZ + std::sqrt(r * r - dx * dx - dy * dy);
        double vDistance = a.vZ - vTop;
        TraceResult* t = &q->patResults[s];
        if (vDistance < 0 || (t->isHit && t->vDistance <= vDistance)) continue;
        t->isHit = 1;
        t->ptHitTask = ptQTask;
        t->vDistance = vDistance;
        t->tHitPoint = {a.vX, a.vY, vTop};
    }
}

void Look(double x, double y, double vAngle) {
    TransContext t{};
    float c = (float)std::cos(vAngle), s = (float)std::sin(vAngle);
    const float af[9] = {s, -c, 0, 0, 0, -1, c, s, 0};  // right, down, forward
    for (int i = 0; i < 9; i++) t.afAxes[i] = af[i];
    t.tPosition = {x, y, 1.7 * 4096.0};
    t.vTanX = 1.0f, t.vTanY = 0.75f;
    t.vScaleX = t.vScaleY = 320.0f;
    t.vCentreX = 320.0f, t.vCentreY = 240.0f;
    t.isWorldVisible = 1;
    TransContext_SetActive(&t);
}

}  // namespace

int main() {
    // The game's start-up on to the rain's type, past the object types and collision events.
    if (!StartupPrefix::Start("Rain_RegisterTaskType")) {
        fprintf(stderr, "rain_bench: the start-up did not reach the rain\n");
        return 1;
    }
    uint16 eSphere = QTaskType_New("BenchSphere", (int32)sizeof(DynCubeObj), DynCubeObj_GetType(), 0, 0);
    QTask_LinkQTaskEventHandler(eSphere, QTASK_EVENT_TRACELINES, TraceSphere, __FILE__, __LINE__);
    World* ptWorld = World_Create(3500);
    World_ptCurrentWorld = ptWorld;
    // 1,000 objects of 1 .. 4 m radius within 60 m of the camera's path, 0 .. 10 m high.
    std::mt19937 rng(1);
    std::uniform_real_distribution<double> xy(-60 * 4096.0, 60 * 4096.0), z(0, 10 * 4096.0), r(4096.0, 4 * 4096.0);
    std::vector<QTask*> ap;
    for (int i = 0; i < 1000; i++) {
        QTask* p = QTask_New(nullptr, eSphere, nullptr, __FILE__, __LINE__);
        Vector3d c = {xy(rng), xy(rng), z(rng)};
        World_AddObject(ptWorld, reinterpret_cast<DynCubeObj*>(p), &c, (float)r(rng), 0);
        ap.push_back(p);
    }
    D3D8_SetBackend("null");
    D3D8Null_Configure(D3D8Null_DefaultConfig());
    IDirect3D8* ptD3D = Direct3DCreate8(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS tParams{};
    tParams.BackBufferWidth = 640, tParams.BackBufferHeight = 480, tParams.BackBufferFormat = D3DFMT_X8R8G8B8;
    tParams.SwapEffect = D3DSWAPEFFECT_DISCARD, tParams.Windowed = 1;
    IDirect3DDevice8* ptDevice = nullptr;
    if (!ptD3D || ptD3D->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0, &tParams, &ptDevice) != D3D_OK) {
        fprintf(stderr, "rain_bench: no null device\n");
        return 1;
    }
    Rain* ptRain = Rain_New(ptWorld, nullptr, 1, 20 * 4096.0f, 10 * 4096.0f);
    Rain_CreateBufferOn(ptRain, ptDevice);
    Rain_SetOn(ptRain, 1);
    for (int i = 0; i < 60; i++) Rain_Update(ptRain);
    SortRenderList* ptList = SortRender_CreateList(256);
    RenderViewClip& tClip = RenderQueue_GetCurrentView()->tClipNode;
    tClip.vLeft = 0, tClip.vTop = 0, tClip.vRight = 640, tClip.vBottom = 480;

    const int nFrames = 2000, nRounds = 5;
    long nCells = 0, nQuads = 0;
    auto Frames = [&] {
        for (int f = 0; f < nFrames; f++) {
            Look(f * 40.0, f * 25.0, f * 0.01);
            SortRender_SetList(ptList);
            Rain_Update(ptRain);
            Rain_UpdateGrid(ptRain, &TransContext_GetActive()->tPosition);
            Rain_BuildVertices(ptRain);
            Rain_QueueCells(ptRain);
            ptRain->nQuadsDrawn = 0;
            for (int32 i = 0; i < ptList->nCount; i++) Rain_DrawCellOn(ptDevice, ptList->atEntry[i].pxData);
            nCells += ptList->nCount;
            nQuads += ptRain->nQuadsDrawn;
            ptList->nCount = 0;
            SortRenderNode tNode{};
            tNode.ptList = ptList;
            SortRender_Draw(&tNode);  // the frame's end: the shared data area starts again
        }
    };
    // Ours for the probes alone: the ring probed in one batch and its columns stored.
    auto Grids = [&] {
        for (int f = 0; f < nFrames; f++) {
            Vector3d c = {f * 40.0, f * 25.0, 1.7 * 4096.0};
            Rain_UpdateGrid(ptRain, &c);
        }
    };
    // Reference: the 144 probes of a frame, one column a call.
    auto Probes = [&] {
        for (int f = 0; f < nFrames; f++) {
            Vector3d c = {f * 40.0, f * 25.0, 1.7 * 4096.0};
            for (int q = 0; q < 144; q++) {
                Vector3d tStart = {c.vX + (q % 12 - 5.5) * RAIN_CELL, c.vY + (q / 12 - 5.5) * RAIN_CELL, c.vZ + 81920.0};
                double vLength = -122880.0;
                TraceResult tResult;
                World_ProbeNextZ(ptWorld, &tStart, &vLength, &tResult, 1, WORLD_NO_FILTER_EVENT, nullptr, 0xFFFFFFFFu);
            }
        }
    };
    auto FrameNs = [&](auto&& pfRun) {
        double t0 = Now();
        pfRun();
        return (Now() - t0) * 1e9 / nFrames;
    };
    // The three in turn, the one that goes first rotating from round to round.
    std::vector<double> avFrame, avGrid, avProbes;
    for (int nRound = 0; nRound < nRounds; nRound++)
        for (int k = 0; k < 3; k++) switch ((nRound + k) % 3) {
                case 0: avFrame.push_back(FrameNs(Frames)); break;
                case 1: avGrid.push_back(FrameNs(Grids)); break;
                default: avProbes.push_back(FrameNs(Probes)); break;
            }
    printf("rain frame (144 probes, 80 drops x 32 quads, cells queued and drawn on the null device), 1,000 world "
           "objects: %.0f ns/frame; %.1f cells and %.0f quads drawn a frame\n",
           Median(avFrame), (double)nCells / ((double)nRounds * nFrames), (double)nQuads / ((double)nRounds * nFrames));
    printf("the ring's 144 probes in one batch, columns stored: %.0f ns/frame\n", Median(avGrid));
    printf("reference: the same 144 probes one column a call: %.0f ns/frame (probes alone; the whole frame does more:\n"
           "  the drops' simulation, their quads, the cells queued and drawn)\n",
           Median(avProbes));
    PrintPair("ring probed in one batch / one a call", avGrid, avProbes, "ns/frame");
    PrintPair("whole frame / probes one a call", avFrame, avProbes, "ns/frame");
    SortRender_FreeList(ptList);
    Rain_Delete(ptRain, ptWorld);
    ptDevice->Release();
    ptD3D->Release();
    for (QTask* p : ap) {
        World_RemoveObject(ptWorld, reinterpret_cast<DynCubeObj*>(p));
        QTask_Delete(p);
    }
    World_Delete(ptWorld);
    StartupPrefix::Stop();
    return 0;
}
