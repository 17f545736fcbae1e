// Renderer benchmark. Prints each figure next to its reference from the same run, and their ratio
// (ours / reference: below 1.5 is the aim for the device layer against direct GL):
//  - 10,000 draw submissions per frame through the render queue (alloc, add, flush to a method
//    that binds through the Direct3D state cache and draws on the null device), in ns per
//    submission, against pushing the same records into a std::vector and calling the same
//    method on each;
//  - small batches (two triangles each, a render-state change every fourth) drawn through the
//    device layer's gl backend, in ns per draw, against the same OpenGL calls made directly.
// Each pair runs in turn over rounds, the ratio printed with its min / median / max.
#include <SDL.h>
#define GL_GLEXT_PROTOTYPES 1
#include <SDL_opengl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/app.h"
#include "base/appcontext.h"
#include "platform/d3d8/d3d8_null.h"
#include "platform/window/window.h"
#include "render/d3d/d3dstate.h"
#include "render/d3d/direct3d.h"
#include "render/display.h"
#include "render/rendermode.h"
#include "render/renderqueue.h"
#include "render/transcontext.h"
#include "../../tests/support/null_display.h"
#include "../bench_process.h"
#include "../bench_turns.h"



/*
==============================================================================
QUEUE AND STATE CACHE ON THE NULL DEVICE
==============================================================================
*/
static const int BENCH_SUBMISSIONS = 10000;

struct DrawNode {
    RenderNode tNode;
    IDirect3DBaseTexture8* ptTexture;
    int32 nStart, nCount;
};

static IDirect3DTexture8* bench_aptTexture[4];
static IDirect3DVertexBuffer8* bench_ptStream;
static int32 bench_nSetter;

static void Bench_Draw(const DrawNode* ptNode) {
    D3DStateCache* ptCache = Direct3D_GetStateCache();
    if (ptCache->aptStream[0] != bench_ptStream) Direct3D_SetStreamSource(0, bench_ptStream, 24);
    if (ptCache->nVertexShader != (int32)(D3DFVF_XYZ | D3DFVF_DIFFUSE)) Direct3D_SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    Direct3D_SetTexture(ptNode->ptTexture, 0);
    Direct3D_ApplyStateSetter(D3DGROUP_BLEND, bench_nSetter, nullptr);
    Direct3D_DrawPrimitive(D3DPT_TRIANGLELIST, (UINT)ptNode->nStart, (UINT)ptNode->nCount);
}

static int32 Bench_DrawMethod(void* pxNode) {
    if (pxNode) Bench_Draw(static_cast<DrawNode*>(pxNode));
    return 0;
}

static void Bench_Queue(void) {
    NullDisplay_Open();
    TransContext_Init();
    NullDisplay_SetMode(640, 480);
    D3D8_SetRecording(0);
    IDirect3DDevice8* ptDevice = Direct3D_GetDevice();
    for (IDirect3DTexture8*& ptTexture : bench_aptTexture)
        ptDevice->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &ptTexture);
    ptDevice->CreateVertexBuffer(300 * 24, 0, D3DFVF_XYZ | D3DFVF_DIFFUSE, D3DPOOL_MANAGED, &bench_ptStream);
    bench_nSetter = Direct3D_AddStateSetter(D3DGROUP_BLEND, [](void*) {});
    int32 nMethod = RenderMode_CreateMethod("BenchDraw");
    RenderMode_SetMethodAll(nMethod, Bench_DrawMethod);
    RenderMode_Deselect();
    RenderMode_Select(Direct3D_GetRenderMode());
    RenderView tView;
    RenderView_Init(&tView, 16);
    RenderViewRect tRect{0, 0, 640, 480};
    RenderView_SetViewport(&tView, &tRect);

    const int nFrames = 20;
    // Textures change every 16 submissions: most binds are cache hits, as in a sorted scene.
    auto Queue = [&] {
        for (int nFrame = 0; nFrame < nFrames; nFrame++) {
            Display_SwapBuffers();
            RenderView_Queue(&tView, 1);
            for (int i = 0; i < BENCH_SUBMISSIONS; i++) {
                DrawNode* ptNode = static_cast<DrawNode*>(RenderQueue_Alloc((int32)sizeof(DrawNode)));
                ptNode->tNode.nMethod = nMethod;
                ptNode->ptTexture = bench_aptTexture[(i >> 4) & 3];
                ptNode->nStart = (i % 50) * 3;
                ptNode->nCount = 1;
                RenderQueue_AddNode(i & 15, &ptNode->tNode);
            }
            Display_RenderFrame();
        }
    };
    std::vector<DrawNode> atNodes;
    auto Vector = [&] {
        for (int nFrame = 0; nFrame < nFrames; nFrame++) {
            Display_SwapBuffers();
            atNodes.clear();
            for (int i = 0; i < BENCH_SUBMISSIONS; i++) {
                DrawNode tNode{};
                tNode.tNode.nMethod = nMethod;
                tNode.ptTexture = bench_aptTexture[(i >> 4) & 3];
                tNode.nStart = (i % 50) * 3;
                tNode.nCount = 1;
                atNodes.push_back(tNode);
            }
            for (const DrawNode& tNode : atNodes) Bench_Draw(&tNode);
            Display_RenderFrame();
        }
    };
    TurnFigures t = InTurn(5, 1e9 / (nFrames * BENCH_SUBMISSIONS), Queue, Vector);
    printf("queue + state cache on the null device, %d submissions a frame, %d frames a round, 5 rounds in turn\n"
           "with pushing the same records into a vector and making the same draws\n",
           BENCH_SUBMISSIONS, nFrames);
    PrintPair("  queue + cache / vector push", t.avOurs, t.avTheirs, "ns/submission");
    RenderView_Free(&tView);
    for (IDirect3DTexture8* ptTexture : bench_aptTexture) ptTexture->Release();
    bench_ptStream->Release();
    Display_UnsetMode(nullptr);
    TransContext_Exit();
    Display_Close();
    RenderQueue_FreeBuffer();
}

/*
==============================================================================
SMALL DRAWS: THE LAYER'S GL BACKEND AGAINST DIRECT GL
==============================================================================
*/
struct Vertex {
    float x, y, z;
    D3DCOLOR nColour;
};

static LRESULT Bench_WindowProc(HWND, UINT, WPARAM, LPARAM) { return 0; }

static void Bench_Gl(void) {
    WNDCLASSA tClass{};
    Win32_SetOpenGLWindows(1);
    tClass.lpfnWndProc = Bench_WindowProc;
    tClass.lpszClassName = "RenderBench";
    RegisterClassA(&tClass);
    HWND hWnd = CreateWindowExA(0, "RenderBench", "bench", WS_CAPTION, 0, 0, 256, 256, nullptr, nullptr, nullptr, nullptr);
    D3D8_SetBackend("gl");
    IDirect3D8* ptD3D = hWnd ? Direct3DCreate8(D3D_SDK_VERSION) : nullptr;
    IDirect3DDevice8* ptDevice = nullptr;
    D3DPRESENT_PARAMETERS tParams{};
    tParams.BackBufferWidth = tParams.BackBufferHeight = 256;
    tParams.BackBufferFormat = D3DFMT_X8R8G8B8;
    tParams.Windowed = 1;
    tParams.hDeviceWindow = hWnd;
    tParams.EnableAutoDepthStencil = 1;
    tParams.AutoDepthStencilFormat = D3DFMT_D24S8;
    if (!ptD3D || FAILED(ptD3D->CreateDevice(0, D3DDEVTYPE_HAL, hWnd, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &tParams,
                                             &ptDevice))) {
        printf("gl: no OpenGL window here (set SDL_VIDEODRIVER=offscreen); skipped\n");
        return;
    }
    D3D8_SetRecording(0);
    // Small triangles in one corner: the rasteriser's share stays small beside the calls.
    std::vector<Vertex> atVertices;
    for (int i = 0; i < 6; i++)
        atVertices.push_back(Vertex{-0.99f + 0.01f * (i % 3), -0.99f + 0.01f * (i / 3), 0.5f, 0xFF808080u});
    const int nDraws = 20000;
    ptDevice->SetRenderState(D3DRS_LIGHTING, 0);
    ptDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    auto Layer = [&] {
        for (int i = 0; i < nDraws; i++) {
            if ((i & 3) == 0) ptDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, (i >> 2) & 1);
            ptDevice->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE);
            ptDevice->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, atVertices.data(), sizeof(Vertex));
        }
        glFinish();
    };
    auto Direct = [&] {
        for (int i = 0; i < nDraws; i++) {
            if ((i & 3) == 0) {
                if ((i >> 2) & 1)
                    glEnable(GL_BLEND);
                else
                    glDisable(GL_BLEND);
            }
            glVertexPointer(3, GL_FLOAT, sizeof(Vertex), &atVertices[0].x);
            glEnableClientState(GL_VERTEX_ARRAY);
            glColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, sizeof(Vertex), &atVertices[0].nColour);
            glEnableClientState(GL_COLOR_ARRAY);
            glDrawArrays(GL_TRIANGLES, 0, 6);
        }
        glFinish();
    };
    // Both end a run with blending on, so the layer's cache and the context agree between turns.
    TurnFigures t = InTurn(5, 1e9 / nDraws, Layer, Direct);
    printf("gl: %d two-triangle draws a round through the layer, 5 rounds in turn with the same GL calls direct\n",
           nDraws);
    PrintPair("  gl draws: layer / direct GL", t.avOurs, t.avTheirs, "ns/draw");
    printf("  aim: 1.5 at most\n");
    ptDevice->Release();
    ptD3D->Release();
    DestroyWindow(hWnd);
}

int main(void) {
    Bench_Queue();
    Bench_Gl();
    return 0;
}
