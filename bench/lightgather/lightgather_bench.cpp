// Probes per second of the lightmap gathering on the gl backend (a 640 x 480 window of SDL's
// offscreen driver), an empty world: every probe renders five faces, copies them back and resolves
// the previous one. The reference is the device work alone: the same five targets cleared and
// copied into their textures, with no gathering around it. The two run in turn over rounds.
#include <cstdio>
#include <cstdlib>

#include "environment/lightmap.h"
#include "environment/lightmapgather.h"
#include "platform/window/window.h"
#include "support/null_display.h"
#include "support/startup_prefix.h"
#include "../bench_process.h"
#include "../bench_turns.h"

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

// Ours and the reference in turn over BENCH_ROUNDS rounds of BENCH_PROBES probes each, the side
// that starts alternating; a round of ours is one whole gathering (begin, the probes, end: the end
// writes the last probe's colour). us a probe.
#define BENCH_ROUNDS 9
#define BENCH_PROBES 300

int main(void) {
    if (!Bench_Open()) {
        printf("lightgather_bench: no OpenGL window here (set SDL_VIDEODRIVER=offscreen); skipped\n");
        return 0;
    }
    LightmapBuffer* ptBuffer = Lightmap_NewBuffer(LIGHTMAP_PROBE_RESOLUTION);
    const float avAmbient[3] = {0.5f, 0.5f, 0.5f};
    const Matrix3 tUp{{1, 0, 0, 0, 1, 0, 0, 0, 1}, 0};
    uint32 nColour = 0;
    Vector3d tAt{0, 0, 0};
    auto Gather = [&] {
        Lightmap_BeginGather(avAmbient, LIGHTMAP_PROBE_RESOLUTION, bench_ptRoot, 1.0f, 1.0f, 100.0f, 0.18f,
                             ptBuffer->avFront.data(), ptBuffer->avSide.data(), 1, nullptr);
        for (int i = 0; i < BENCH_PROBES; i++) {
            Lightmap_GatherAt(&tUp, &nColour, &tAt);
            tAt.vX += 4096.0;
        }
        Lightmap_EndGather(0);
    };

    // The reference: five targets of the hemicube's sizes cleared and copied back, per probe.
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
    auto Faces = [&] {
        for (int i = 0; i < BENCH_PROBES; i++) {
            for (int k = 0; k < 5; k++) {
                ptDevice->SetRenderTarget(aptTarget[k], aptDepth[k]);
                ptDevice->BeginScene();
                ptDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0, 1.0f, 0);
                ptDevice->EndScene();
            }
            for (int k = 0; k < 5; k++) ptDevice->CopyRects(aptTarget[k], nullptr, 0, aptLevel[k], nullptr);
        }
        ptDevice->SetRenderTarget(ptSaved, nullptr);
    };

    TurnFigures t = InTurn(BENCH_ROUNDS, 1e6 / BENCH_PROBES, Gather, Faces);
    printf("lightmap probes on the gl backend, an empty world, %d rounds of %d probes in turn with the device\n"
           "work alone (five targets cleared and copied back a probe, no gathering around it)\n",
           BENCH_ROUNDS, BENCH_PROBES);
    PrintPair("  gathered probe / device faces alone", t.avOurs, t.avTheirs, "us/probe");
    printf("  (last colour %08x)\n", nColour);

    ptSaved->Release();
    for (int k = 0; k < 5; k++) aptLevel[k]->Release(), aptTexture[k]->Release(), aptTarget[k]->Release(), aptDepth[k]->Release();
    Lightmap_FreeBuffer(ptBuffer);
    return 0;
}
