// Transformation contexts: building a camera from an orientation and a position, making it
// active (applied to the device by the current mode), queueing it as a render node and projecting
// world points to the screen. Used by viewports, the HUD, weapons and every Direct3D drawing module.
// Invariant: the active copy is what the device was last given, until the next flush.
#include "render/transcontext.h"

#include <cstring>

#include "base/error.h"
#include "render/d3d/direct3d.h"
#include "render/display.h"
#include "render/rendermode.h"

static const char* const TRANSCONTEXT_FILE = "render/transcontext.cpp";

// SetActive copies the caller's context in here, and Apply then rewrites the copy's vTanX, vScaleX
// and, outside layer 3, its projection. The copy can therefore differ from the context the caller
// passed, and the projections of the active camera use these adjusted values.
static TransContext transcontext_tActive;
static int32 transcontext_isActive;
static uint32 transcontext_nChanges;
static int32 transcontext_nPrimitiveMethod = -1;
static int32 transcontext_nSetActiveMethod = -1;
static int32 transcontext_nNearPlaneMethod = -1;
static TransContextLayer transcontext_atLayer[TRANSCONTEXT_LAYERS];
// World-unit distances for layers 0 and 1 only, so the getters that read these two arrays accept
// no other layer number.
static float transcontext_avWorldNear[2];
static float transcontext_avWorldFar[2];

void TransContext_InitLayers(void) {
    const float vWorldFar = 409600000.0f;
    transcontext_atLayer[0] = {0.0f, 0.05f, 204.8f * TRANSCONTEXT_RENDER_SCALE, 6144.0f * TRANSCONTEXT_RENDER_SCALE};
    transcontext_atLayer[1] = {0.06f, 1.0f, 409.6f * TRANSCONTEXT_RENDER_SCALE, vWorldFar * TRANSCONTEXT_RENDER_SCALE};
    transcontext_atLayer[2] = {1.0f, 1.0f, vWorldFar * TRANSCONTEXT_RENDER_SCALE, vWorldFar * TRANSCONTEXT_RENDER_SCALE};
    transcontext_atLayer[3] = {0.0f, 1.0f, 0.0f, 0.0f};
    transcontext_avWorldNear[0] = 204.8f;
    transcontext_avWorldFar[0] = 6144.0f;
    transcontext_avWorldNear[1] = 409.6f;
    transcontext_avWorldFar[1] = vWorldFar;
}

const TransContextLayer* TransContext_GetLayer(int32 nLayer) { return &transcontext_atLayer[nLayer]; }
float TransContext_GetWorldNear(int32 nLayer) { return transcontext_avWorldNear[nLayer]; }
float TransContext_GetWorldFar(int32 nLayer) { return transcontext_avWorldFar[nLayer]; }

void TransContext_Init(void) {
    transcontext_nPrimitiveMethod = RenderMode_CreateMethod("TransContextPrimitive");
    RenderMode_SetMethodAll(transcontext_nPrimitiveMethod, TransContextPrimitive);
    transcontext_nSetActiveMethod = RenderMode_CreateMethod("SetActiveTransContext");
    transcontext_nNearPlaneMethod = RenderMode_CreateMethod("SetNearClippingPlane");
    // The Direct3D mode must be registered before this runs. With a negative mode number its two
    // methods are not installed, and SetActive then only records the context.
    int32 nDirect3D = Direct3D_GetRenderMode();
    if (nDirect3D >= 0) {
        RenderMode_SetMethod(nDirect3D, transcontext_nSetActiveMethod, TransContext_Apply);
        RenderMode_SetMethod(nDirect3D, transcontext_nNearPlaneMethod, TransContext_SetNearPlane);
    }
    transcontext_isActive = 0;
}

void TransContext_Exit(void) {
    RenderMode_FreeMethod(transcontext_nSetActiveMethod);
    RenderMode_FreeMethod(transcontext_nNearPlaneMethod);
    transcontext_nPrimitiveMethod = -1;
    transcontext_isActive = 0;
}

// Reads the current render view, so the view the camera is meant for must be current first, and
// vTanX must not be zero. afProjection is left untouched: Apply fills it for layers 0 to 2, while
// a layer 3 context needs it set by the caller.
void TransContext_Build(TransContext* ptContext, const Matrix3* ptOrientation, const Vector3d* ptPosition, float vTanX) {
    // Transposed: each row of afAxes is one column (one camera axis) of the orientation.
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) ptContext->afAxes[r * 3 + c] = ptOrientation->avM[c * 3 + r];
    ptContext->nCarried = ptOrientation->nCount;
    ptContext->tPosition = *ptPosition;
    const RenderViewClip& tView = RenderQueue_GetCurrentView()->tClipNode;
    ptContext->vTanX = vTanX;
    // The tangents and scales are matched so that a point at the edge of the field of view lands
    // on the edge of the view. For a 640 by 480 view at the origin, vTanX 1 and aspect correction
    // 1, vTanY is 0.75, both scales are 320 and the centre is (320, 240).
    ptContext->vTanY = tView.vHeight * vTanX / (Display_GetAspectCorrection() * tView.vWidth);
    ptContext->vScaleX = tView.vWidth * 0.5f / vTanX;
    ptContext->vScaleY = ptContext->vScaleX * Display_GetAspectCorrection();
    ptContext->vCentreX = tView.vX + tView.vWidth * 0.5f;
    ptContext->vCentreY = tView.vY + tView.vHeight * 0.5f;
    ptContext->isWorldVisible = 1;
    // Layer 1 is the default; a caller that wants another one changes it after building.
    ptContext->nLayer = 1;
}

// The copy is made first and the mode's method gets a pointer to that copy, so what the method
// changes stays in the active context and the caller's stays as it was. The change count and the
// active flag are updated even when the current mode has no such method.
void TransContext_SetActive(const TransContext* ptContext) {
    transcontext_tActive = *ptContext;
    int32 nMode = RenderMode_GetCurrent();
    if (nMode >= 0 && transcontext_nSetActiveMethod >= 0 && RenderMode_GetLiveMethod(transcontext_nSetActiveMethod)) {
        const DisplayMode* ptMode = Display_GetMode();
        TransContextApply tRequest{&transcontext_tActive, ptMode->nWidth, ptMode->nHeight};
        RenderMode_CallLive(transcontext_nSetActiveMethod, &tRequest);
    }
    transcontext_nChanges++;
    transcontext_isActive = 1;
}

// Replaces the projection in a local copy, so the caller's context keeps its own. Apply keeps this
// matrix only for layer 3 and computes a new one for the others. None of the three divisors may be
// zero.
void TransContext_SetActiveView(const TransContext* ptContext, float vWidth, float vHeight, float vSkew) {
    TransContext tContext = *ptContext;
    const float vNear = 327.68f * TRANSCONTEXT_RENDER_SCALE;
    const float vFar = 4096000000.0f * TRANSCONTEXT_RENDER_SCALE;
    const float vQ = vFar / (vFar - vNear);
    memset(tContext.afProjection, 0, sizeof(tContext.afProjection));
    tContext.afProjection[0] = 1.0f;
    tContext.afProjection[5] = -1.0f / vSkew;
    // Multiplied by depth and later divided by it, this is a constant shift on the screen. With a
    // target 640 pixels wide and vWidth 640 it is 1/640 of a range that spans 2, which is half a
    // pixel to the left. The next term does the same upwards; its vSkew part vanishes when vSkew
    // is 1.
    tContext.afProjection[8] = -1.0f / vWidth;
    tContext.afProjection[9] = 1.0f / vHeight - (1.0f - vSkew) / vSkew;
    tContext.afProjection[10] = vQ;
    tContext.afProjection[11] = 1.0f;
    tContext.afProjection[14] = -vQ * vNear;
    TransContext_SetActive(&tContext);
}

// Linked into the last list, it runs before the nodes of that list queued earlier.
void TransContext_Queue(const TransContext* ptContext) {
    TransContextNode* ptNode = static_cast<TransContextNode*>(RenderQueue_Alloc((int32)sizeof(TransContextNode)));
    // When no node can be allocated the switch is dropped silently, and the nodes meant for this
    // camera are drawn with whichever context is active.
    if (!ptNode) return;
    ptNode->tNode.nMethod = transcontext_nPrimitiveMethod;
    // Stored by value, so the caller may change or discard its context before the queue runs.
    ptNode->tContext = *ptContext;
    RenderQueue_AddNode(RenderQueue_GetCurrentView()->nLists - 1, &ptNode->tNode);
}

int32 TransContextPrimitive(void* pxNode) {
    if (pxNode) TransContext_SetActive(&static_cast<TransContextNode*>(pxNode)->tContext);
    return 0;
}

static double Dot(const double* ad, const float* av) { return ad[0] * av[0] + ad[1] * av[1] + ad[2] * av[2]; }

int32 TransContext_ProjectPoint(const Vector3d* ptPoint, float* pvScreenX, float* pvScreenY,
                                const TransContext* ptContext, float* pvDepth) {
    // Subtracting in double before anything is narrowed keeps small offsets exact far from the
    // world's origin.
    const double ad[3] = {ptPoint->vX - ptContext->tPosition.vX, ptPoint->vY - ptContext->tPosition.vY,
                          ptPoint->vZ - ptContext->tPosition.vZ};
    double vDepth = Dot(ad, &ptContext->afAxes[6]);
    // Written before the test below, so the caller gets the depth, in world units, even for a
    // point behind the camera. The screen outputs are untouched in that case.
    if (pvDepth) *pvDepth = (float)vDepth;
    if (vDepth <= 0.0) return 0;
    double x = Dot(ad, &ptContext->afAxes[0]);
    double y = Dot(ad, &ptContext->afAxes[3]);
    *pvScreenX = (float)(x / vDepth * ptContext->vScaleX + ptContext->vCentreX);
    *pvScreenY = (float)(y / vDepth * ptContext->vScaleY + ptContext->vCentreY);
    return 1;
}

// Does not look at the active flag: after ClearActive it still projects with the last camera.
// Before the first SetActive the axes are all zero, so the depth is 0 and the result is 0.
int32 TransContext_ProjectPointActive(const Vector3d* ptPoint, float* pvScreenX, float* pvScreenY, float* pvDepth) {
    return TransContext_ProjectPoint(ptPoint, pvScreenX, pvScreenY, &transcontext_tActive, pvDepth);
}

float TransContext_ProjectOffset(const float* avOffset, float* avScreen) {
    const float* a = transcontext_tActive.afAxes;
    float avCamera[3];
    // The offset must already be relative to the camera position. Its unit is free, since it
    // cancels in the division, and the returned depth has the same unit.
    for (int r = 0; r < 3; r++) avCamera[r] = a[r * 3] * avOffset[0] + a[r * 3 + 1] * avOffset[1] + a[r * 3 + 2] * avOffset[2];
    if (avCamera[2] > 0.0f) TransContext_ProjectCameraPoint(avCamera, avScreen);
    return avCamera[2];
}

// Divides by the camera depth without testing it, so the caller must make sure that it is
// positive, as ProjectOffset does.
void TransContext_ProjectCameraPoint(const float* avCamera, float* avScreen) {
    const TransContext& t = transcontext_tActive;
    avScreen[0] = avCamera[0] / avCamera[2] * t.vScaleX + t.vCentreX;
    avScreen[1] = avCamera[1] / avCamera[2] * t.vScaleY + t.vCentreY;
}

// Converts a size, not a position, so no centre is added: 1 unit at depth 4 with a scale of 320
// gives 80 pixels. The depth must not be zero.
void TransContext_ScaleToScreen(float x, float y, float vDepth, float* avOut) {
    avOut[0] = x / vDepth * transcontext_tActive.vScaleX;
    avOut[1] = y / vDepth * transcontext_tActive.vScaleY;
}

void TransContext_SetWorldVisible(int32 isVisible, TransContext* ptContext) { ptContext->isWorldVisible = isVisible; }
uint32 TransContext_GetChangeCount(void) { return transcontext_nChanges; }
void TransContext_ClearActive(void) { transcontext_isActive = 0; }
int32 TransContext_IsActive(void) { return transcontext_isActive; }
// Hands out the shared copy itself. Changes made through the pointer reach the device only with
// another SetActive, and activating a different context overwrites them.
TransContext* TransContext_GetActive(void) { return &transcontext_tActive; }
int32 TransContext_GetNearPlaneMethod(void) { return transcontext_nNearPlaneMethod; }

/*
==============================================================================
THE DIRECT3D MODE'S METHODS
==============================================================================
*/
int32 TransContext_Apply(void* pxRequest) {
    TransContextApply* ptRequest = static_cast<TransContextApply*>(pxRequest);
    TransContext* ptContext = ptRequest->ptContext;
    IDirect3DDevice8* ptDevice = Direct3D_GetDevice();
    // The horizontal tangent is derived again from the vertical one for a 4:3 picture: 0.75 with
    // aspect correction 1 gives 1. This and the scale come before the device test, so projecting
    // points uses them even without a device.
    ptContext->vTanX = ptContext->vTanY * 4.0f / (3.0f * Display_GetAspectCorrection());
    ptContext->vScaleX = (float)(ptRequest->nWidth / 2) / ptContext->vTanX;
    // Must precede the table lookup below, which uses the layer as its index.
    if (ptContext->nLayer < 0 || ptContext->nLayer > 3) Error_FatalExit("Invalid layer");
    if (!ptDevice) return 0;
    const TransContextLayer& tLayer = transcontext_atLayer[ptContext->nLayer];
    D3DVIEWPORT8 tViewport{0, 0, (DWORD)ptRequest->nWidth, (DWORD)ptRequest->nHeight, tLayer.vMinZ, tLayer.vMaxZ};
    // The display's size, cut to the target drawn into: the device refuses a viewport past its
    // target, and a capture draws into targets smaller than the display.
    IDirect3DSurface8* ptTarget = nullptr;
    if (SUCCEEDED(ptDevice->GetRenderTarget(&ptTarget)) && ptTarget) {
        D3DSURFACE_DESC tDesc{};
        if (SUCCEEDED(ptTarget->GetDesc(&tDesc))) {
            if (tViewport.Width > tDesc.Width) tViewport.Width = tDesc.Width;
            if (tViewport.Height > tDesc.Height) tViewport.Height = tDesc.Height;
        }
        // GetRenderTarget added a reference to the surface; without this release each activation
        // would leak one.
        ptTarget->Release();
    }
    if (ptContext->nLayer == 3) {
        tViewport.MinZ = 0.0f;
        tViewport.MaxZ = 1.0f;
    }
    HRESULT hResult = ptDevice->SetViewport(&tViewport);
    if (FAILED(hResult)) Direct3D_Fatal("Couldn't set viewport", hResult, TRANSCONTEXT_FILE, __LINE__);
    // Layer 3 keeps the matrix it came with, for example from SetActiveView. Its near and far are
    // both zero in the table, so the quotient below would be 0/0.
    if (ptContext->nLayer != 3) {
        // Maps near to depth 0 and far to 1 after the division by w. For layer 0, 6.144 / (6.144 -
        // 0.2048) is about 1.0345 and the offset about -0.2119; the viewport then squeezes the
        // result into 0 to 0.05.
        const float vQ = tLayer.vFar / (tLayer.vFar - tLayer.vNear);
        memset(ptContext->afProjection, 0, sizeof(ptContext->afProjection));
        ptContext->afProjection[0] = 1.0f / ptContext->vTanX;
        // Negative because the camera's second axis points down while the device's clip space has
        // y pointing up.
        ptContext->afProjection[5] = -1.0f / ptContext->vTanY;
        ptContext->afProjection[10] = vQ;
        ptContext->afProjection[11] = 1.0f;
        ptContext->afProjection[14] = -vQ * tLayer.vNear;
    }
    D3DMATRIX tMatrix;
    memcpy(&tMatrix, ptContext->afProjection, sizeof(tMatrix));
    hResult = ptDevice->SetTransform(D3DTS_PROJECTION, &tMatrix);
    if (FAILED(hResult)) Direct3D_Fatal("Couldn't set projection matrix", hResult, TRANSCONTEXT_FILE, __LINE__);
    // The rotation only: the transpose of the axes, no translation.
    memset(&tMatrix, 0, sizeof(tMatrix));
    // With row vectors each camera axis has to fill a column, so that the product gives the dot
    // product with that axis. Vertices must arrive relative to the camera position and in render
    // units.
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) tMatrix.m[r][c] = ptContext->afAxes[c * 3 + r];
    tMatrix.m[3][3] = 1.0f;
    hResult = ptDevice->SetTransform(D3DTS_VIEW, &tMatrix);
    if (FAILED(hResult)) Direct3D_Fatal("Couldn't set view matrix", hResult, TRANSCONTEXT_FILE, __LINE__);
    return 1;
}

int32 TransContext_SetNearPlane(void* pxRequest) {
    TransContextNearPlane* ptRequest = static_cast<TransContextNearPlane*>(pxRequest);
    transcontext_avWorldNear[1] = ptRequest->vNear;
    // Both copies change together, the world one and the scaled one, so 409.6 is stored here as
    // 0.4096. This has to happen before the context is activated again, because Apply reads the
    // near distance from this table. If the active context uses another layer, the new distance
    // shows once a layer 1 context is applied.
    transcontext_atLayer[1].vNear = ptRequest->vNear * TRANSCONTEXT_RENDER_SCALE;
    TransContext_SetActive(&transcontext_tActive);
    ptRequest->is16BitDepth = Direct3D_Is16BitDepth();
    return 1;
}
