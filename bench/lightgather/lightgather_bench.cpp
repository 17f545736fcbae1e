// Probes per second of the lightmap gathering on the gl backend (a 640 x 480 window of SDL's
// offscreen driver), an empty world: every probe renders five faces, copies them back and resolves
// the previous one. The reference is the device work alone: the same five targets cleared and
// copied into their textures, with no gathering around it.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "environment/lightmap.h"
#include "environment/lightmapgather.h"
#include "platform/window/window.h"
#include "support/null_display.h"
#include "support/startup_prefix.h"

static bool bench_isOpen = false;
static QTask* bench_ptRoot = nullptr;

static bool Bench_Open(void) {
    if (bench_isOpen) return true;
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    Win32_SetOpenGLWindows(1);
    WNDCLASSA tClass{};
    tClass.lpfnWndProc = [](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; };
    tClass.lpszClassName = "LightGatherBench";
    RegisterClassA(&tClass);
    HWND hWnd = CreateWindowExA(0, "LightGatherBench", "bench", WS_CAPTION, 0, 0, 640, 480, nullptr, nullptr, nullptr,
                                nullptr);
    if (!hWnd) return false;
    AppContext_SetWindow(hWnd);
    D3D8_SetBackend("gl");
    // The game's start-up on to the lightmaps, drawing into the window made here.
    if (!StartupPrefix::Start("Lightmap_Init", "quiet")) return false;
    AppContext_SetFullscreen(0);
    NullDisplay_SetMode(640, 480);
    if (!Direct3D_GetDevice()) return false;
    bench_ptRoot = QTask_New(nullptr, QTask_GetBaseType(), nullptr, __FILE__, __LINE__);
    bench_isOpen = true;
    return true;
}

static void BM_GatherProbes(benchmark::State& tState) {
    if (!Bench_Open()) {
        tState.SkipWithError("no OpenGL window here (set SDL_VIDEODRIVER=offscreen)");
        return;
    }
    LightmapBuffer* ptBuffer = Lightmap_NewBuffer(LIGHTMAP_PROBE_RESOLUTION);
    const float avAmbient[3] = {0.5f, 0.5f, 0.5f};
    const Matrix3 tUp{{1, 0, 0, 0, 1, 0, 0, 0, 1}, 0};
    Lightmap_BeginGather(avAmbient, LIGHTMAP_PROBE_RESOLUTION, bench_ptRoot, 1.0f, 1.0f, 100.0f, 0.18f,
                         ptBuffer->avFront.data(), ptBuffer->avSide.data(), 1, nullptr);
    uint32 nColour = 0;
    Vector3d tAt{0, 0, 0};
    for (auto _ : tState) {
        Lightmap_GatherAt(&tUp, &nColour, &tAt);
        tAt.vX += 4096.0;
    }
    Lightmap_EndGather(0);
    benchmark::DoNotOptimize(nColour);
    Lightmap_FreeBuffer(ptBuffer);
    tState.counters["probes/s"] = benchmark::Counter((double)tState.iterations(), benchmark::Counter::kIsRate);
}

// The reference: five targets of the hemicube's sizes cleared and copied back, per probe.
static void BM_DeviceFacesAlone(benchmark::State& tState) {
    if (!Bench_Open()) {
        tState.SkipWithError("no OpenGL window here (set SDL_VIDEODRIVER=offscreen)");
        return;
    }
    IDirect3DDevice8* ptDevice = Direct3D_GetDevice();
    const UINT n = LIGHTMAP_PROBE_RESOLUTION;
    IDirect3DSurface8 *aptTarget[5] = {}, *aptDepth[5] = {}, *aptLevel[5] = {}, *ptSaved = nullptr;
    IDirect3DTexture8* aptTexture[5] = {};
    for (int k = 0; k < 5; k++) {
        UINT h = k == 0 ? n : n / 2;
        ptDevice->CreateRenderTarget(n, h, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0, &aptTarget[k]);
        ptDevice->CreateDepthStencilSurface(n, h, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, &aptDepth[k]);
        ptDevice->CreateTexture(n, h, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &aptTexture[k]);
        aptTexture[k]->GetSurfaceLevel(0, &aptLevel[k]);
    }
    ptDevice->GetRenderTarget(&ptSaved);
    for (auto _ : tState) {
        for (int k = 0; k < 5; k++) {
            ptDevice->SetRenderTarget(aptTarget[k], aptDepth[k]);
            ptDevice->BeginScene();
            ptDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0, 1.0f, 0);
            ptDevice->EndScene();
        }
        for (int k = 0; k < 5; k++) ptDevice->CopyRects(aptTarget[k], nullptr, 0, aptLevel[k], nullptr);
    }
    ptDevice->SetRenderTarget(ptSaved, nullptr);
    ptSaved->Release();
    for (int k = 0; k < 5; k++) aptLevel[k]->Release(), aptTexture[k]->Release(), aptTarget[k]->Release(), aptDepth[k]->Release();
    tState.counters["probes/s"] = benchmark::Counter((double)tState.iterations(), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_GatherProbes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DeviceFacesAlone)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
