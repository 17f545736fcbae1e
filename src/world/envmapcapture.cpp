// Environment-map capture: the gathered objects drawn into the faces of a cube texture or into a
// square texture, the preview of the faces, and the saving of a face. The world's environment
// maps call it; the objects draw themselves on "DrawEnvmap" with the capture's camera active.
// Invariant: a capture leaves the device drawing into the target it found, with the frame's scene
// open again, whatever failed on the way.
#include "world/envmapcapture.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/file.h"
#include "base/matrix3.h"
#include "base/tempfile.h"
#include "platform/d3d8/d3d8.h"
#include "platform/d3d8/d3dx8.h"
#include "render/d3d/d3dstate.h"
#include "render/d3d/direct3d.h"
#include "render/renderqueue.h"
#include "render/transcontext.h"
#include "task/qtask.h"
#include "world/rigidmodelobj.h"
#include "world/shadowvolume.h"

// The largest edge a capture asks for: beyond it no device here makes the textures.
#define ENVMAP_MAX_EDGE 2048

/*
==============================================================================
ONE FACE
==============================================================================
*/
static bool EnvMap_IsBefore(const RigidEnvmapEntry& a, const RigidEnvmapEntry& b) { return a.nKind < b.nKind; }

// Sorts the entries by kind, keeping the gathered order within a kind (the entries are copied
// in place: the vector's objects never move).
static void EnvMap_SortByKind(QObjectVector* ptList) {
    const int32 nSize = QObjectVector_GetSize(ptList);
    std::vector<RigidEnvmapEntry> at((size_t)nSize);
    for (int32 i = 0; i < nSize; i++) at[(size_t)i] = *static_cast<RigidEnvmapEntry*>(QObjectVector_GetElement(ptList, i));
    std::stable_sort(at.begin(), at.end(), EnvMap_IsBefore);
    for (int32 i = 0; i < nSize; i++) *static_cast<RigidEnvmapEntry*>(QObjectVector_GetElement(ptList, i)) = at[(size_t)i];
}

void EnvMap_DrawFace(QObjectVector* ptList) {
    IDirect3DDevice8* d = Direct3D_GetDevice();
    if (!d) return;
    d->BeginScene();
    d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    if (ptList) EnvMap_SortByKind(ptList);
    // No stencil shadows in a reflection; setting them again checks the device still has stencil.
    const int32 wasShadows = ShadowVolume_IsEnabled();
    const float vIntensity = ShadowVolume_GetIntensity();
    ShadowVolume_SetEnabled(0, 0.0f);
    const int32 nDraw = QTask_FindEvent("DrawEnvmap", 1);
    if (ptList && nDraw >= 0) {
        for (int32 i = 0; i < QObjectVector_GetSize(ptList); i++) {
            const RigidEnvmapEntry* ptEntry = static_cast<RigidEnvmapEntry*>(QObjectVector_GetElement(ptList, i));
            if (ptEntry->ptObject) QTask_TriggerQTaskEvent(ptEntry->ptObject, (uint16)nDraw, nullptr);
        }
    }
    ShadowVolume_SetEnabled(wasShadows, vIntensity);
    d->EndScene();
}

/*
==============================================================================
CAPTURES
==============================================================================
*/
// Look direction and up vector of each cube face, in the platform's face order (+x, -x, +y, -y,
// +z, -z). The world's z is vertical, so the cube's y faces hold the world's up and down views.
static const float envmap_aavFace[6][2][3] = {
    {{1, 0, 0}, {0, 0, -1}}, {{-1, 0, 0}, {0, 0, -1}}, {{0, 0, 1}, {0, 1, 0}},
    {{0, 0, -1}, {0, 1, 0}}, {{0, 1, 0}, {0, 0, -1}},  {{0, -1, 0}, {0, 0, -1}},
};

// What a capture changed on the device and in the renderer, to be put back.
struct EnvMapPass {
    IDirect3DDevice8* ptDevice;
    IDirect3DSurface8* ptOldTarget;
    IDirect3DSurface8* ptOldDepth;
    IDirect3DSurface8* ptDepth;
    RenderView tView;
    int32 n;
};

// The frame's scene is interrupted for a capture, and continues after it.
static void EnvMap_Interrupt(IDirect3DDevice8* d) {
    d->EndScene();
    d->SetRenderState(D3DRS_MULTISAMPLEANTIALIAS, 1);
}

static void EnvMap_Resume(IDirect3DDevice8* d) {
    d->SetRenderState(D3DRS_MULTISAMPLEANTIALIAS, 0);
    d->BeginScene();
}

// Keeps the device's targets, makes the depth surface and an n x n render view, made current.
// 0 when the device made no depth surface (EnvMap_EndPass still puts everything back).
static int EnvMap_BeginPass(EnvMapPass* p, IDirect3DDevice8* d, int32 n) {
    memset(p, 0, sizeof(*p));
    p->ptDevice = d;
    p->n = n;
    d->GetRenderTarget(&p->ptOldTarget);
    d->GetDepthStencilSurface(&p->ptOldDepth);  // none: null
    if (FAILED(d->CreateDepthStencilSurface((UINT)n, (UINT)n, D3DFMT_D24X8, D3DMULTISAMPLE_NONE, &p->ptDepth)))
        p->ptDepth = nullptr;
    RenderView_Init(&p->tView, 1);
    const RenderViewRect tRect{0.0f, 0.0f, (float)n, (float)n};
    RenderView_SetViewport(&p->tView, &tRect);
    RenderView_Queue(&p->tView, 0);
    return p->ptDepth != nullptr;
}

// The device draws into its old targets again; the capture's camera is no longer active (the
// caller makes its own active before drawing again).
static void EnvMap_EndPass(EnvMapPass* p) {
    IDirect3DDevice8* d = p->ptDevice;
    if (p->ptOldTarget) d->SetRenderTarget(p->ptOldTarget, p->ptOldDepth);
    for (IDirect3DSurface8* ptSurface : {p->ptOldTarget, p->ptOldDepth, p->ptDepth})
        if (ptSurface) ptSurface->Release();
    TransContext_ClearActive();
    RenderView_Free(&p->tView);
}

// The camera of one pass: at the point, with the orientation, seen through the 90-degree view
// of the pass (a layer-3 context, whose projection the device takes as it is).
static void EnvMap_UseCamera(const EnvMapPass* p, const Matrix3* ptOrientation, const Vector3d* ptPoint, float vTan) {
    TransContext tContext;
    TransContext_Build(&tContext, ptOrientation, ptPoint, vTan);
    tContext.nLayer = 3;
    TransContext_SetActiveView(&tContext, (float)p->n, (float)p->n, 1.0f);
}

// Draws the gathered objects into a new target and copies it into ptDest. 1 when copied.
static int EnvMap_RenderInto(const EnvMapPass* p, QObjectVector* ptList, IDirect3DSurface8* ptDest) {
    IDirect3DDevice8* d = p->ptDevice;
    IDirect3DSurface8* ptTarget = nullptr;
    if (FAILED(d->CreateRenderTarget((UINT)p->n, (UINT)p->n, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0, &ptTarget)))
        return 0;
    int isDone = SUCCEEDED(d->SetRenderTarget(ptTarget, p->ptDepth));
    if (isDone) {
        EnvMap_DrawFace(ptList);
        isDone = SUCCEEDED(d->CopyRects(ptTarget, nullptr, 0, ptDest, nullptr));
    }
    ptTarget->Release();
    return isDone;
}

void EnvMap_CaptureCube(QObjectVector* ptList, const Vector3d* ptPoint, float vK, int32 n,
                        IDirect3DCubeTexture8** pptCube) {
    if (!pptCube) return;
    *pptCube = nullptr;
    IDirect3DDevice8* d = Direct3D_GetDevice();
    if (!d || n < 1 || n > ENVMAP_MAX_EDGE || !(vK > 0.0f)) return;
    EnvMap_Interrupt(d);
    IDirect3DCubeTexture8* ptCube = nullptr;
    if (FAILED(d->CreateCubeTexture((UINT)n, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &ptCube)) || !ptCube) {
        EnvMap_Resume(d);
        return;
    }
    EnvMapPass tPass;
    int isDone = EnvMap_BeginPass(&tPass, d, n);
    for (int32 f = 0; f < 6 && isDone; f++) {
        const float(*av)[3] = envmap_aavFace[f];
        const D3DXVECTOR3 tEye{0, 0, 0}, tAt{av[0][0], av[0][1], av[0][2]}, tUp{av[1][0], av[1][1], av[1][2]};
        D3DXMATRIX tView;
        D3DXMatrixLookAtLH(&tView, &tEye, &tAt, &tUp);
        Matrix3 tOrientation{};
        for (int r = 0; r < 3; r++)
            for (int c = 0; c < 3; c++) tOrientation.avM[r * 3 + c] = tView.m[r][c];
        EnvMap_UseCamera(&tPass, &tOrientation, ptPoint, 1.0f / vK);
        IDirect3DSurface8* ptFace = nullptr;
        isDone = SUCCEEDED(ptCube->GetCubeMapSurface((D3DCUBEMAP_FACES)f, 0, &ptFace));
        if (isDone) isDone = EnvMap_RenderInto(&tPass, ptList, ptFace);
        if (ptFace) ptFace->Release();
    }
    EnvMap_EndPass(&tPass);
    EnvMap_Resume(d);
    if (isDone)
        *pptCube = ptCube;
    else
        ptCube->Release();
}

void EnvMap_CaptureView(const TransContext* ptCamera, QObjectVector* ptList, int32 n, IDirect3DTexture8** pptTexture) {
    if (!pptTexture) return;
    *pptTexture = nullptr;
    IDirect3DDevice8* d = Direct3D_GetDevice();
    if (!d || !ptCamera || n < 1 || n > ENVMAP_MAX_EDGE) return;
    EnvMap_Interrupt(d);
    IDirect3DTexture8* ptTexture = nullptr;
    if (FAILED(d->CreateTexture((UINT)n, (UINT)n, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &ptTexture)) || !ptTexture) {
        EnvMap_Resume(d);
        return;
    }
    // The camera and view of the frame come back afterwards.
    const int32 wasActive = TransContext_IsActive();
    const TransContext tOldContext = *TransContext_GetActive();
    const RenderView tOldView = *RenderQueue_GetCurrentView();
    const TransContext tCamera = *ptCamera;  // the caller's may be the active context itself
    EnvMapPass tPass;
    int isDone = EnvMap_BeginPass(&tPass, d, n);
    if (isDone) {
        Matrix3 tOrientation{};
        for (int r = 0; r < 3; r++)
            for (int c = 0; c < 3; c++) tOrientation.avM[c * 3 + r] = tCamera.afAxes[r * 3 + c];
        EnvMap_UseCamera(&tPass, &tOrientation, &tCamera.tPosition, 1.0f);
        IDirect3DSurface8* ptLevel = nullptr;
        isDone = SUCCEEDED(ptTexture->GetSurfaceLevel(0, &ptLevel));
        if (isDone) isDone = EnvMap_RenderInto(&tPass, ptList, ptLevel);
        if (ptLevel) ptLevel->Release();
    }
    EnvMap_EndPass(&tPass);
    RenderView tView = tOldView;
    if (tView.ptLists) RenderView_Queue(&tView, 0);
    if (wasActive) TransContext_SetActive(&tOldContext);
    EnvMap_Resume(d);
    if (isDone)
        *pptTexture = ptTexture;
    else
        ptTexture->Release();
}

/*
==============================================================================
PREVIEW
==============================================================================
*/
void EnvMap_SetQuadStates(void) {
    IDirect3DDevice8* d = Direct3D_GetDevice();
    if (!d) return;
    static const DWORD aanStage0[][2] = {
        {D3DTSS_MINFILTER, D3DTEXF_LINEAR},   {D3DTSS_MAGFILTER, D3DTEXF_LINEAR},     {D3DTSS_ADDRESSU, D3DTADDRESS_WRAP},
        {D3DTSS_ADDRESSV, D3DTADDRESS_WRAP},  {D3DTSS_MIPFILTER, D3DTEXF_POINT},      {D3DTSS_TEXCOORDINDEX, 0},
        {D3DTSS_ALPHAOP, D3DTOP_SELECTARG1},  {D3DTSS_ALPHAARG1, D3DTA_TEXTURE},      {D3DTSS_COLOROP, D3DTOP_SELECTARG1},
        {D3DTSS_COLORARG1, D3DTA_TEXTURE},    {D3DTSS_TEXTURETRANSFORMFLAGS, 0},
    };
    for (const DWORD* an : aanStage0) d->SetTextureStageState(0, (D3DTEXTURESTAGESTATETYPE)an[0], an[1]);
    d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    const DWORD aanRender[][2] = {
        {D3DRS_FOGENABLE, 0},        {D3DRS_ZBIAS, 0},
        {D3DRS_SPECULARENABLE, 0},   {D3DRS_CULLMODE, D3DCULL_NONE},
        {D3DRS_LIGHTING, 0},         {D3DRS_COLORVERTEX, 0},
        {D3DRS_DITHERENABLE, 1},     {D3DRS_ALPHATESTENABLE, 0},
        {D3DRS_ZENABLE, Direct3D_GetDepthBufferSetting()},
        {D3DRS_ZWRITEENABLE, 1},     {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
        {D3DRS_ALPHABLENDENABLE, 0}, {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA},
        {D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA},
    };
    for (const DWORD* an : aanRender) d->SetRenderState((D3DRENDERSTATETYPE)an[0], an[1]);
}

void EnvMap_DrawQuad(float x, float y, float w, float h, IDirect3DBaseTexture8* ptTexture) {
    IDirect3DDevice8* d = Direct3D_GetDevice();
    if (!d) return;
    struct QuadVertex {
        float x, y, z, rhw, u, v;
    };
    const QuadVertex at[4] = {{x, y, 0, 0, 0, 0}, {x, y + h, 0, 0, 0, 1}, {x + w, y, 0, 0, 1, 0}, {x + w, y + h, 0, 0, 1, 1}};
    // The states below bypass the state groups: none of their setters counts as applied.
    for (int32 e = 0; e < D3DGROUPS; e++) Direct3D_GetStateGroup((D3DStateGroupId)e)->nCurrent = -1;
    EnvMap_SetQuadStates();
    d->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_TEX1);
    d->SetTexture(0, ptTexture);
    d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, at, (UINT)sizeof(QuadVertex));
    d->SetTexture(0, nullptr);
    Direct3D_ForgetState();  // the bindings above bypassed the cache too
}

void EnvMap_FreePreview(EnvMapPreview* ptPreview) {
    for (IDirect3DTexture8*& ptFace : ptPreview->aptFace) {
        if (ptFace) ptFace->Release();
        ptFace = nullptr;
    }
}

// Where the cross puts each face's quad: x, y in quads.
static const int32 envmap_aanCross[6][2] = {{2, 1}, {0, 1}, {1, 0}, {1, 2}, {1, 1}, {3, 1}};

void EnvMap_PreviewFaces(EnvMapPreview* ptPreview) {
    IDirect3DDevice8* d = Direct3D_GetDevice();
    if (!ptPreview || !ptPreview->ptCube || !d) return;
    const float Q = (float)ENVMAP_PREVIEW_QUAD;
    if (ptPreview->nMode == 0) {
        EnvMap_DrawQuad(Q, Q, Q, Q, ptPreview->ptCube);
        return;
    }
    if (ptPreview->nMode != 1) return;
    EnvMap_FreePreview(ptPreview);
    for (int32 f = 0; f < 6; f++) {
        IDirect3DSurface8* ptFace = nullptr;
        if (FAILED(ptPreview->ptCube->GetCubeMapSurface((D3DCUBEMAP_FACES)f, 0, &ptFace))) continue;
        D3DSURFACE_DESC tDesc{};
        IDirect3DTexture8* ptTexture = nullptr;
        if (SUCCEEDED(ptFace->GetDesc(&tDesc)) &&
            SUCCEEDED(d->CreateTexture(tDesc.Width, tDesc.Height, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &ptTexture))) {
            IDirect3DSurface8* ptLevel = nullptr;
            if (SUCCEEDED(ptTexture->GetSurfaceLevel(0, &ptLevel))) {
                d->CopyRects(ptFace, nullptr, 0, ptLevel, nullptr);
                ptLevel->Release();
            }
            ptPreview->aptFace[f] = ptTexture;
        }
        ptFace->Release();
    }
    for (int32 f = 0; f < 6; f++)
        if (ptPreview->aptFace[f])
            EnvMap_DrawQuad(Q * (float)envmap_aanCross[f][0], Q * (float)envmap_aanCross[f][1], Q, Q,
                            ptPreview->aptFace[f]);
}

/*
==============================================================================
SAVING
==============================================================================
*/
int EnvMap_SaveSurface(IDirect3DSurface8* ptSurface, const D3DSURFACE_DESC* ptDesc, const char* zFileName) {
    if (!ptSurface || !ptDesc || !zFileName || ptDesc->Width == 0 || ptDesc->Height == 0) return 0;
    const RECT tWhole{0, 0, (int)ptDesc->Width, (int)ptDesc->Height};
    ID3DXBuffer* ptFile = nullptr;
    if (FAILED(D3DXSaveSurfaceToFileInMemory(&ptFile, D3DXIFF_BMP, ptSurface, nullptr, &tWhole)) || !ptFile) return 0;
    char zTemp[TEMPFILE_NAME_SIZE];
    File* f = TempFile_Open(zTemp, (int32)sizeof(zTemp), zFileName, ".tmp");
    if (!f) {
        ptFile->Release();
        return 0;
    }
    // The device's write says 1 for a complete write.
    const int isComplete = File_Write(f, ptFile->GetBufferPointer(), (int32)ptFile->GetBufferSize()) > 0;
    ptFile->Release();
    return TempFile_Commit(f, zTemp, zFileName, isComplete);
}
