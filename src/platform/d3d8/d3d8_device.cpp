// The device both backends share: the call record, creation, render targets and copies, draws,
// shaders and streams with their argument checks, and the lost-device rule (a lost device draws
// nothing and refuses everything but Reset until a reset succeeds; a reset is refused while a
// default-pool resource lives). Resources are in d3d8_resources.cpp, states in d3d8_state.cpp.
#include "platform/d3d8/d3d8_device.h"

#include <cstdlib>
#include <cstring>

namespace d3d8 {

/*
==============================================================================
CALL RECORD
==============================================================================
*/
static std::vector<D3D8Call> g_atCalls;
// Off until a test asks: a device drawn on for long (a dedicated server, a client on the null
// device, a fuzz run) would otherwise grow the record without bound.
static bool g_isRecording = false;

// Both the devices and free code add to the record here, and each entry is a copy, so the caller
// may reuse its tCall. While recording is off the call is dropped, not kept for later.
void RecordCall(const D3D8Call& tCall) {
    if (g_isRecording) g_atCalls.push_back(tCall);
}

void D3D8Device::Record(const D3D8Call& tCall) { RecordCall(tCall); }

bool D3D8Device::IsRecording() const { return g_isRecording; }

}  // namespace d3d8

// This is the live list, not a snapshot: a later recorded call may move its storage and
// D3D8_ClearCalls empties it, so a caller that draws on must not hold pointers to its entries.
const std::vector<D3D8Call>& D3D8_GetCalls(void) { return d3d8::g_atCalls; }
void D3D8_ClearCalls(void) { d3d8::g_atCalls.clear(); }
// Switching only sets the flag. Calls collected earlier stay until D3D8_ClearCalls, so a test that
// wants a fresh count clears as well.
void D3D8_SetRecording(int isOn) { d3d8::g_isRecording = isOn != 0; }
int D3D8_CountCalls(D3D8Op eOp) {
    int n = 0;
    // The comparison adds 1 or 0, so a list of draw, clear, draw gives 2 for D3D8OP_DRAW.
    for (const D3D8Call& tCall : d3d8::g_atCalls) n += tCall.eOp == eOp;
    return n;
}
// Gives the GLSL translated when the shader was created, or an empty string for a handle this
// device does not know. The cast requires a pointer to a D3D8Device made here.
std::string D3D8_GetShaderGlsl(IDirect3DDevice8* ptDevice, DWORD nHandle) {
    d3d8::VertexShaderRecord* ptShader = static_cast<d3d8::D3D8Device*>(ptDevice)->FindShader(nHandle);
    return ptShader ? ptShader->zGlsl : std::string();
}

namespace d3d8 {

/*
==============================================================================
THE DEVICE
==============================================================================
*/
D3D8Device::D3D8Device(IDirect3D8* ptD3DOf, const D3DPRESENT_PARAMETERS& tParamsOf, const D3DCAPS8& tCapsOf,
                       bool isNullOf)
    : ptD3D(ptD3DOf), tParams(tParamsOf), tCaps(tCapsOf), isNull(isNullOf) {
    // Resources hold this shared link instead of the device itself. It can outlive the device,
    // which is why the destructor only clears the pointer inside it.
    ptLink = std::make_shared<DeviceLink>(DeviceLink{this});
    ptD3D->AddRef();
    SetDefaults();
    // Comes after the defaults because it binds the new surfaces through UseTargets, which sets
    // the viewport to their size.
    MakeBackSurfaces();
}

D3D8Device::~D3D8Device() {
    // The targets go while the link still names this device. Only then is the link cleared, so a
    // resource that outlives the device finds null there and not a dead pointer.
    ReleaseTargets();
    ptLink->ptDevice = nullptr;
    ptD3D->Release();
}

unsigned D3D8Device::Release() {
    if (--nRefs) return nRefs;
    delete this;
    // A literal, because nRefs went away with the object on the line above.
    return 0;
}

// Turns a primitive count into the number of vertices, or of indices, that a draw reads. Four
// triangles take 12 as a list but 6 as a strip or fan, since each triangle after the first adds
// one vertex. An unknown type gives 0, which the draw methods refuse.
UINT D3D8Device::VertexCount(D3DPRIMITIVETYPE eType, UINT nCount) {
    switch (eType) {
        case D3DPT_POINTLIST: return nCount;
        case D3DPT_LINELIST: return nCount * 2;
        case D3DPT_LINESTRIP: return nCount + 1;
        case D3DPT_TRIANGLELIST: return nCount * 3;
        case D3DPT_TRIANGLESTRIP: case D3DPT_TRIANGLEFAN: return nCount + 2;
        default: return 0;
    }
}

// A lost device is reported at once as ready for a reset; there is no separate waiting state in
// which the caller has to hold off.
HRESULT D3D8Device::TestCooperativeLevel() { return isLost ? D3DERR_DEVICENOTRESET : D3D_OK; }

HRESULT D3D8Device::GetDirect3D(IDirect3D8** pptD3D) {
    if (!pptD3D) return D3DERR_INVALIDCALL;
    // The reference belongs to the caller, who must release it.
    ptD3D->AddRef();
    *pptD3D = ptD3D;
    return D3D_OK;
}

HRESULT D3D8Device::GetDeviceCaps(D3DCAPS8* ptCaps) {
    if (!ptCaps) return D3DERR_INVALIDCALL;
    *ptCaps = tCaps;
    return D3D_OK;
}

// The size and format are those of the current present parameters, so they change with a
// successful Reset. The refresh rate is a fixed 60.
HRESULT D3D8Device::GetDisplayMode(D3DDISPLAYMODE* ptMode) {
    if (!ptMode) return D3DERR_INVALIDCALL;
    *ptMode = D3DDISPLAYMODE{tParams.BackBufferWidth, tParams.BackBufferHeight, 60, tParams.BackBufferFormat};
    return D3D_OK;
}

HRESULT D3D8Device::ResourceManagerDiscardBytes(DWORD nBytes) {
    (void)nBytes;
    // The call is only recorded: no resource is dropped, and the byte count plays no part.
    Record(Call(D3D8OP_DISCARDRESOURCES));
    return D3D_OK;
}

// Goes back to the back buffer, checks that a reset may happen, lets the backend reset, and only
// then rebuilds the state. A refused reset has still switched the targets back and set the
// viewport to the full back buffer.
HRESULT D3D8Device::Reset(D3DPRESENT_PARAMETERS* ptParams) {
    if (!ptParams) return D3DERR_INVALIDCALL;
    HRESULT hResult = D3D_OK;
    // The device lets go of targets of its own first: only the caller's references keep one.
    UseTargets(ptBackColour, ptBackDepth);
    // Checked after the rebinding above, which may have dropped the last reference to a render
    // target and so lowered the count.
    if (nDefaultPool > 0)
        hResult = D3DERR_INVALIDCALL;
    else if (isNull && NullTakeResetFailure())
        hResult = D3DERR_DEVICELOST;
    if (hResult == D3D_OK) {
        // Kept so that a failure in OnReset can put them back. The backend has to see the new
        // values in tParams while it resets.
        D3DPRESENT_PARAMETERS tOld = tParams;
        tParams = *ptParams;
        // A size of 0 keeps the present one: a 640x480 device given 0x480 stays 640 wide. The
        // caller's structure is not changed.
        if (tParams.BackBufferWidth == 0) tParams.BackBufferWidth = tOld.BackBufferWidth;
        if (tParams.BackBufferHeight == 0) tParams.BackBufferHeight = tOld.BackBufferHeight;
        hResult = OnReset();
        if (hResult == D3D_OK) {
            // A reset sets every state back to its default, as the platform's does, and
            // forgets the state blocks, which its callers make again.
            tBlocks.clear();
            // A block still being recorded is dropped too. Left in place, it would make
            // SetRenderTarget refuse every call.
            ptRecordingBlock.reset();
            SetDefaults();
            // Needs the new tParams for the size, format and multisampling, and replaces the old
            // back surfaces.
            MakeBackSurfaces();
            OnDefaults();
            OnViewport();
            isLost = false;
            // A scene that was open when the device was lost is forgotten, so the next BeginScene
            // is accepted without an EndScene.
            isInScene = false;
        } else {
            // The surfaces and states were not touched on this path, so restoring the parameters
            // makes them agree again.
            tParams = tOld;
        }
    }
    // Recorded whatever the result. The size is the one the caller passed, so a 0 shows as 0 and
    // not as the size that was kept.
    Record(Call(D3D8OP_RESET, (uint32_t)hResult, (uint32_t)ptParams->Windowed, ptParams->BackBufferWidth,
                ptParams->BackBufferHeight));
    return hResult;
}

HRESULT D3D8Device::Present(const RECT* ptSource, const RECT* ptDest, HWND hOverride, const void* ptDirty) {
    (void)ptSource, (void)ptDest, (void)hOverride, (void)ptDirty;
    HRESULT hResult = D3D_OK;
    // The isLost test comes first, so a device that is already lost neither asks the null device
    // for a loss nor reaches the backend.
    if (isLost || (isNull && NullTakeLost()))
        hResult = D3DERR_DEVICELOST;
    else
        hResult = OnPresent();
    // A loss reported by the backend and one arranged on the null device end up in the same flag,
    // which the draws, Clear and TestCooperativeLevel read.
    if (hResult == D3DERR_DEVICELOST) isLost = true;
    Record(Call(D3D8OP_PRESENT, (uint32_t)hResult));
    return hResult;
}

HRESULT D3D8Device::CreateTexture(UINT nWidth, UINT nHeight, UINT nLevels, DWORD nUsage, D3DFORMAT eFormat,
                                  D3DPOOL ePool, IDirect3DTexture8** pptTexture) {
    // A row of one pixel that takes 0 bytes marks a format the device does not know. The pointer
    // is written only after these checks, so a refused call leaves the caller's variable as it
    // was.
    if (!pptTexture || nWidth == 0 || nHeight == 0 || FormatRowBytes(eFormat, 1) == 0) return D3DERR_INVALIDCALL;
    *pptTexture = nullptr;
    Texture* ptTexture = new Texture;
    ptTexture->eFormat = eFormat;
    ptTexture->nUsage = nUsage;
    UINT nWidthOf = nWidth, nHeightOf = nHeight;
    // Builds the mip chain, halving each side but not below 1. With nLevels 0 an 8x2 texture gets
    // 8x2, 4x1, 2x1 and 1x1. A larger nLevels than that also stops at 1x1, and a smaller one cuts
    // the chain short.
    for (UINT i = 0; nLevels == 0 || i < nLevels; i++) {
        ptTexture->atLevels.push_back(NewLevel(eFormat, nWidthOf, nHeightOf));
        if (nWidthOf == 1 && nHeightOf == 1) break;
        nWidthOf = nWidthOf > 1 ? nWidthOf / 2 : 1;
        nHeightOf = nHeightOf > 1 ? nHeightOf / 2 : 1;
    }
    // Attaching ties the texture to the device and its pool, and a default-pool one then holds
    // back Reset until it is released.
    ptTexture->Attach(ptLink, ePool);
    *pptTexture = ptTexture;
    Record(Call(D3D8OP_CREATETEXTURE, nWidth, nHeight, eFormat, ePool, 0, static_cast<IDirect3DBaseTexture8*>(ptTexture)));
    return D3D_OK;
}

HRESULT D3D8Device::CreateVertexBuffer(UINT nLength, DWORD nUsage, DWORD nFVF, D3DPOOL ePool,
                                       IDirect3DVertexBuffer8** pptBuffer) {
    if (!pptBuffer || nLength == 0) return D3DERR_INVALIDCALL;
    *pptBuffer = nullptr;
    // The null device can be told to fail here, so that callers' handling of full video memory can
    // be exercised. The caller's pointer is already null, and the record shows the call without a
    // buffer.
    if (isNull && NullTakeBufferFailure()) {
        Record(Call(D3D8OP_CREATEVB, nLength, nUsage, nFVF, ePool));
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    VertexBuffer* ptBuffer = new VertexBuffer;
    // The buffer starts as zeros, and its length in bytes is the limit the draw methods check
    // their vertices against.
    ptBuffer->anData.assign(nLength, 0);
    ptBuffer->nFVF = nFVF;
    ptBuffer->nUsage = nUsage;
    ptBuffer->Attach(ptLink, ePool);
    *pptBuffer = ptBuffer;
    Record(Call(D3D8OP_CREATEVB, nLength, nUsage, nFVF, ePool, 0, static_cast<IDirect3DVertexBuffer8*>(ptBuffer)));
    return D3D_OK;
}

HRESULT D3D8Device::CreateIndexBuffer(UINT nLength, DWORD nUsage, D3DFORMAT eFormat, D3DPOOL ePool,
                                      IDirect3DIndexBuffer8** pptBuffer) {
    // Only the two index sizes are let through: DrawIndexedPrimitive reads anything that is not
    // INDEX32 as two bytes per index.
    if (!pptBuffer || nLength == 0 || (eFormat != D3DFMT_INDEX16 && eFormat != D3DFMT_INDEX32))
        return D3DERR_INVALIDCALL;
    *pptBuffer = nullptr;
    if (isNull && NullTakeBufferFailure()) {
        Record(Call(D3D8OP_CREATEIB, nLength, nUsage, eFormat, ePool));
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    IndexBuffer* ptBuffer = new IndexBuffer;
    ptBuffer->anData.assign(nLength, 0);
    ptBuffer->eFormat = eFormat;
    ptBuffer->nUsage = nUsage;
    ptBuffer->Attach(ptLink, ePool);
    *pptBuffer = ptBuffer;
    Record(Call(D3D8OP_CREATEIB, nLength, nUsage, eFormat, ePool, 0, static_cast<IDirect3DIndexBuffer8*>(ptBuffer)));
    return D3D_OK;
}

// Makes a surface with its pixels in its own memory. It is not attached to the device, so it
// counts in no pool, does not hold back a Reset, and cannot become a render target, as
// SetRenderTarget compares links.
HRESULT D3D8Device::CreateImageSurface(UINT nWidth, UINT nHeight, D3DFORMAT eFormat, IDirect3DSurface8** ppt) {
    if (!ppt || nWidth == 0 || nHeight == 0 || FormatRowBytes(eFormat, 1) == 0) return D3DERR_INVALIDCALL;
    Surface* ptSurface = new Surface;
    ptSurface->eFormat = eFormat;
    ptSurface->tOwn = NewLevel(eFormat, nWidth, nHeight);
    *ppt = ptSurface;
    return D3D_OK;
}

HRESULT D3D8Device::GetFrontBuffer(IDirect3DSurface8* ptDest) {
    Surface* ptSurface = static_cast<Surface*>(ptDest);
    Record(Call(D3D8OP_GETFRONTBUFFER));
    // The copy is made in this one format with no conversion, so a surface of another format is
    // refused, as is a call on a lost device.
    if (!ptSurface || isLost || ptSurface->eFormat != D3DFMT_A8R8G8B8) return D3DERR_INVALIDCALL;
    Level& tLevel = ptSurface->GetLevel();
    // The size must match exactly, as nothing here scales or crops: a 640x480 back buffer needs a
    // 640x480 surface.
    if (tLevel.nWidth != tParams.BackBufferWidth || tLevel.nHeight != tParams.BackBufferHeight)
        return D3DERR_INVALIDCALL;
    OnReadFront(&tLevel);
    return D3D_OK;
}

/*
==============================================================================
RENDER TARGETS AND COPIES
==============================================================================
*/
// A back-buffer surface: the device's, in no pool; its pixels live in the backend.
static Surface* NewBackSurface(SurfaceKind eKind, D3DFORMAT eFormat, UINT nWidth, UINT nHeight,
                               const std::shared_ptr<DeviceLink>& ptLink) {
    Surface* ptSurface = new Surface;
    ptSurface->eKind = eKind;
    ptSurface->eFormat = eFormat;
    ptSurface->isBackBuffer = true;
    ptSurface->isLockable = false;
    // The size and pitch are filled in but the pixel array stays empty. CopyRects allocates it the
    // first time the surface is read.
    ptSurface->tOwn = Level{nWidth, nHeight, FormatRowBytes(eFormat, nWidth), {}};
    ptSurface->ptLink = ptLink;  // not attached: it counts in no pool
    // Set by hand so the surface reports the default pool. Attaching it would count it there, and
    // the device's own back buffer would then block every Reset.
    ptSurface->ePool = D3DPOOL_DEFAULT;
    return ptSurface;
}

void D3D8Device::MakeBackSurfaces() {
    // Every back-buffer format but R5G6B5 is presented as X8R8G8B8. CopyRects wants equal formats,
    // so a copy out of an A8R8G8B8 back buffer needs an X8R8G8B8 destination.
    D3DFORMAT eColour = tParams.BackBufferFormat == D3DFMT_R5G6B5 ? D3DFMT_R5G6B5 : D3DFMT_X8R8G8B8;
    Surface* ptColour = NewBackSurface(SURFACE_TARGET, eColour, tParams.BackBufferWidth, tParams.BackBufferHeight, ptLink);
    Surface* ptDepthOf = tParams.EnableAutoDepthStencil
                             ? NewBackSurface(SURFACE_DEPTH, tParams.AutoDepthStencilFormat, tParams.BackBufferWidth,
                                              tParams.BackBufferHeight, ptLink)
                             : nullptr;
    // Colour and depth carry the same type, because SetRenderTarget accepts a depth surface only
    // if its multisampling equals the target's.
    ptColour->eMultiSample = tParams.MultiSampleType;
    if (ptDepthOf) ptDepthOf->eMultiSample = tParams.MultiSampleType;
    // UseTargets takes references of its own, so a bound back surface is held twice: once by the
    // binding and once by ptBackColour or ptBackDepth. The old surfaces are released only after
    // the new ones are in use.
    UseTargets(ptColour, ptDepthOf);
    if (ptBackColour) ptBackColour->Release();
    if (ptBackDepth) ptBackDepth->Release();
    ptBackColour = ptColour;
    ptBackDepth = ptDepthOf;
}

// Switches the bound pair and moves the references with it. The checks are the caller's job; a
// null depth surface simply unbinds the old one.
void D3D8Device::UseTargets(Surface* ptNewTarget, Surface* ptNewDepth) {
    Surface* ptOldTarget = ptTarget;
    Surface* ptOldDepth = ptDepth;
    // The new references are taken before the old are dropped. When the same surface is set again
    // its count goes up and down without touching zero.
    if (ptNewTarget) ptNewTarget->AddRef();
    if (ptNewDepth) ptNewDepth->AddRef();
    ptTarget = ptNewTarget;
    ptDepth = ptNewDepth;
    if (ptTarget) {
        // Each switch sets the viewport to the whole target with depth 0 to 1, even when the
        // target stays the same. A caller that wants a smaller viewport must set it afterwards.
        s.tViewport = D3DVIEWPORT8{0, 0, TargetWidth(), TargetHeight(), 0.0f, 1.0f};
        OnTargetChanged();
        OnViewport();
    }
    // Released after the switch: a backend may delete the pixels of the last reference.
    if (ptOldTarget) ptOldTarget->Release();
    if (ptOldDepth) ptOldDepth->Release();
}

// Gives up both the bindings and the device's own hold on its back surfaces. Each pointer is
// nulled, so nothing is released twice if this runs again.
void D3D8Device::ReleaseTargets() {
    for (Surface** pptSurface : {&ptTarget, &ptDepth, &ptBackColour, &ptBackDepth}) {
        if (*pptSurface) (*pptSurface)->Release();
        *pptSurface = nullptr;
    }
}

// Whether the device takes a multisample type: none, or the platform's types (2 to 16 samples),
// which the gl backend draws single-sampled (what is drawn is the same, with rougher edges).
bool D3D8Device::TakesMultiSample(D3DMULTISAMPLE_TYPE eMultiSample) const {
    // The value 1 falls between the two cases and is refused.
    return eMultiSample == D3DMULTISAMPLE_NONE || (eMultiSample >= 2 && eMultiSample <= 16);
}

// A limit of 0 in the caps counts as not given, and 4096 is used instead: 4096 then passes and
// 4097 fails. A side of 0 is refused too.
bool D3D8Device::FitsTexture(UINT nWidth, UINT nHeight) const {
    UINT nMaxWidth = tCaps.MaxTextureWidth ? tCaps.MaxTextureWidth : 4096;
    UINT nMaxHeight = tCaps.MaxTextureHeight ? tCaps.MaxTextureHeight : 4096;
    return nWidth && nHeight && nWidth <= nMaxWidth && nHeight <= nMaxHeight;
}

// A render target or depth surface of the default pool, after the checks both share.
HRESULT D3D8Device::NewPoolSurface(SurfaceKind eKind, UINT nWidth, UINT nHeight, D3DFORMAT eFormat, bool isFormatKnown,
                                   D3DMULTISAMPLE_TYPE eMultiSample, bool isLockable, IDirect3DSurface8** pptSurface) {
    // The first check that fails decides the answer, so a call with both a bad size and a bad
    // multisample type gets D3DERR_INVALIDCALL and not D3DERR_NOTAVAILABLE. Every outcome runs on
    // to the record at the end.
    HRESULT hResult = D3D_OK;
    if (!pptSurface || !FitsTexture(nWidth, nHeight) || !isFormatKnown)
        hResult = D3DERR_INVALIDCALL;
    else if (!TakesMultiSample(eMultiSample))
        hResult = D3DERR_NOTAVAILABLE;
    else if (isLockable && eMultiSample != D3DMULTISAMPLE_NONE)
        hResult = D3DERR_INVALIDCALL;  // a multisampled target cannot be locked
    else if (isNull && NullTakeSurfaceFailure())
        hResult = D3DERR_OUTOFVIDEOMEMORY;
    Surface* ptSurface = nullptr;
    if (pptSurface) *pptSurface = nullptr;
    const bool isTarget = eKind == SURFACE_TARGET;
    if (hResult == D3D_OK) {
        ptSurface = new Surface;
        ptSurface->eKind = eKind;
        ptSurface->eFormat = eFormat;
        ptSurface->eMultiSample = eMultiSample;
        ptSurface->isLockable = isLockable;
        // A depth surface is never locked: it keeps no CPU copy.
        ptSurface->tOwn = isTarget ? NewLevel(eFormat, nWidth, nHeight)
                                   : Level{nWidth, nHeight, FormatRowBytes(eFormat, nWidth), {}};
        ptSurface->nUsage = isTarget ? D3DUSAGE_RENDERTARGET : D3DUSAGE_DEPTHSTENCIL;
        // Counts the surface in the default pool, so it must be released before a Reset can
        // succeed.
        ptSurface->Attach(ptLink, D3DPOOL_DEFAULT);
        *pptSurface = ptSurface;
    }
    // A null surface in the record marks a refused call.
    Record(Call(isTarget ? D3D8OP_CREATERENDERTARGET : D3D8OP_CREATEDEPTHSTENCIL, nWidth, nHeight, eFormat,
                eMultiSample, isLockable, ptSurface ? static_cast<IDirect3DSurface8*>(ptSurface) : nullptr));
    return hResult;
}

HRESULT D3D8Device::CreateRenderTarget(UINT nWidth, UINT nHeight, D3DFORMAT eFormat, D3DMULTISAMPLE_TYPE eMultiSample,
                                       BOOL isLockable, IDirect3DSurface8** pptSurface) {
    // Other formats are refused in NewPoolSurface, even those that CreateTexture takes.
    bool isKnown = eFormat == D3DFMT_X8R8G8B8 || eFormat == D3DFMT_A8R8G8B8 || eFormat == D3DFMT_R5G6B5;
    return NewPoolSurface(SURFACE_TARGET, nWidth, nHeight, eFormat, isKnown, eMultiSample, isLockable != 0, pptSurface);
}

HRESULT D3D8Device::CreateDepthStencilSurface(UINT nWidth, UINT nHeight, D3DFORMAT eFormat,
                                              D3DMULTISAMPLE_TYPE eMultiSample, IDirect3DSurface8** pptSurface) {
    bool isKnown = eFormat == D3DFMT_D24X8 || eFormat == D3DFMT_D24S8 || eFormat == D3DFMT_D16;
    // Lockable is passed as false, so the rule against locking a multisampled surface does not
    // stop a multisampled depth surface.
    return NewPoolSurface(SURFACE_DEPTH, nWidth, nHeight, eFormat, isKnown, eMultiSample, false, pptSurface);
}

HRESULT D3D8Device::CreateCubeTexture(UINT nEdge, UINT nLevels, DWORD nUsage, D3DFORMAT eFormat, D3DPOOL ePool,
                                      IDirect3DCubeTexture8** pptCube) {
    // A cube is drawn from, never into: faces are rendered into a target and copied in.
    bool isValid = pptCube && FitsTexture(nEdge, nEdge) && FormatRowBytes(eFormat, 1) != 0 &&
                   !(nUsage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL));
    HRESULT hResult = isValid ? D3D_OK : D3DERR_INVALIDCALL;
    // Asked only when the arguments are good, so a wrong call is answered as wrong before any
    // arranged failure is looked at.
    if (isValid && isNull && NullTakeSurfaceFailure()) hResult = D3DERR_OUTOFVIDEOMEMORY;
    CubeTexture* ptCube = nullptr;
    if (pptCube) *pptCube = nullptr;
    if (hResult == D3D_OK) {
        ptCube = new CubeTexture;
        ptCube->eFormat = eFormat;
        ptCube->nUsage = nUsage;
        for (UINT nFace = 0; nFace < D3D8_CUBE_FACES; nFace++) {
            // Each face starts again from the full edge, so all six get chains of the same length:
            // an edge of 8 with nLevels 0 gives 8, 4, 2 and 1. The loop leaves at 1, before the
            // halving could reach 0.
            UINT nSize = nEdge;
            for (UINT i = 0; nLevels == 0 || i < nLevels; i++) {
                ptCube->aatLevels[nFace].push_back(NewLevel(eFormat, nSize, nSize));
                if (nSize == 1) break;
                nSize /= 2;
            }
        }
        ptCube->Attach(ptLink, ePool);
        *pptCube = ptCube;
    }
    Record(Call(D3D8OP_CREATECUBETEXTURE, nEdge, nLevels, eFormat, ePool, 0,
                ptCube ? static_cast<IDirect3DBaseTexture8*>(ptCube) : nullptr));
    return hResult;
}

// One rectangle of a copy: where it comes from and where it goes.
struct CopyPiece {
    RECT tFrom;
    // Only the top-left corner in the destination. The size comes from tFrom, as a copy does not
    // stretch.
    POINT tTo;
};

// Whether a piece lies inside both levels; block formats move whole blocks only.
static bool PieceFits(const CopyPiece& t, D3DFORMAT eFormat, const Level& tSource, const Level& tDest) {
    const RECT& r = t.tFrom;
    // Empty and reversed rectangles are refused along with those outside the source. No coordinate
    // is negative after this, which CopyPieceRows relies on when it casts them to unsigned.
    if (r.left < 0 || r.top < 0 || r.left >= r.right || r.top >= r.bottom || r.right > (int)tSource.nWidth ||
        r.bottom > (int)tSource.nHeight || t.tTo.x < 0 || t.tTo.y < 0)
        return false;
    // Held in 64 bits so that a huge destination point plus the size cannot wrap round and seem to
    // fit.
    int64_t nWidth = r.right - r.left, nHeight = r.bottom - r.top;
    if (t.tTo.x + nWidth > (int64_t)tDest.nWidth || t.tTo.y + nHeight > (int64_t)tDest.nHeight) return false;
    if (IsBlockFormat(eFormat)) {
        // A side that is not a multiple of 4 passes only if the piece ends at the edge of both
        // levels. From a 6-wide source, columns 4 to 6 may go to x 4 of another 6-wide level, but
        // not of an 8-wide one, where 4 + 2 stops short of the edge.
        bool isWholeX = nWidth % 4 == 0 || (r.right == (int)tSource.nWidth && t.tTo.x + nWidth == tDest.nWidth);
        bool isWholeY = nHeight % 4 == 0 || (r.bottom == (int)tSource.nHeight && t.tTo.y + nHeight == tDest.nHeight);
        if (r.left % 4 || r.top % 4 || t.tTo.x % 4 || t.tTo.y % 4 || !isWholeX || !isWholeY) return false;
    }
    return true;
}

// Copies one piece that PieceFits has accepted; nothing is checked again here.
static void CopyPieceRows(const CopyPiece& t, D3DFORMAT eFormat, const Level& tSource, Level& tDest) {
    const RECT& r = t.tFrom;
    UINT nRowBytes = FormatRowBytes(eFormat, (UINT)(r.right - r.left));
    UINT nRows = FormatRows(eFormat, (UINT)(r.bottom - r.top));
    // The helpers give the distance to the first byte, so plain and block formats share the same
    // sum. For a 32-bit format with pitch 64, left 2 and top 3, it is 3 * 64 + 2 * 4 = 200.
    size_t nFrom = (size_t)FormatRows(eFormat, (UINT)r.top) * tSource.nPitch + FormatRowBytes(eFormat, (UINT)r.left);
    size_t nTo = (size_t)FormatRows(eFormat, (UINT)t.tTo.y) * tDest.nPitch + FormatRowBytes(eFormat, (UINT)t.tTo.x);
    // Row by row, as the two levels may have different pitches. memcpy needs memory that does not
    // overlap, which holds because CopyRects refuses a copy within one level.
    for (UINT i = 0; i < nRows; i++)
        memcpy(tDest.anData.data() + nTo + (size_t)i * tDest.nPitch, tSource.anData.data() + nFrom + (size_t)i * tSource.nPitch,
               nRowBytes);
}

// Works on CPU copies: a source target is first read back from the backend, then the pieces move
// between the two levels, and a destination target is handed to the backend at the end.
HRESULT D3D8Device::CopyRects(IDirect3DSurface8* ptSourceOf, const RECT* ptRects, UINT nRects,
                              IDirect3DSurface8* ptDestOf, const POINT* ptPoints) {
    Surface* ptSource = static_cast<Surface*>(ptSourceOf);
    Surface* ptDest = static_cast<Surface*>(ptDestOf);
    HRESULT hResult = D3D_OK;
    // A multisampled source is copied as drawn: every backend draws single-sampled.
    if (!ptSource || !ptDest || ptSource->eKind == SURFACE_DEPTH || ptDest->eKind == SURFACE_DEPTH ||
        ptSource->eFormat != ptDest->eFormat || ptDest->isBackBuffer ||
        (nRects && !ptRects) || &ptSource->GetLevel() == &ptDest->GetLevel())
        hResult = D3DERR_INVALIDCALL;
    // Every piece is checked before a pixel moves.
    std::vector<CopyPiece> atPieces;
    if (hResult == D3D_OK) {
        Level& tSource = ptSource->GetLevel();
        Level& tDest = ptDest->GetLevel();
        // No rectangles means the whole source to the top-left corner, and ptPoints is not looked
        // at. With rectangles but no points, each piece keeps its own position.
        if (nRects == 0) atPieces.push_back(CopyPiece{RECT{0, 0, (int)tSource.nWidth, (int)tSource.nHeight}, POINT{0, 0}});
        for (UINT i = 0; i < nRects; i++)
            atPieces.push_back(CopyPiece{ptRects[i], ptPoints ? ptPoints[i] : POINT{ptRects[i].left, ptRects[i].top}});
        for (const CopyPiece& t : atPieces)
            if (!PieceFits(t, ptSource->eFormat, tSource, tDest)) hResult = D3DERR_INVALIDCALL;
    }
    // Recorded before anything is copied, refused calls included, with the source in the call
    // itself and the destination in q.
    D3D8Call tCall = Call(D3D8OP_COPYRECTS, (uint32_t)hResult, nRects, 0, 0, 0, ptSourceOf);
    tCall.q = ptDestOf;
    Record(tCall);
    if (hResult != D3D_OK) return hResult;
    if (ptSource->eKind == SURFACE_TARGET) {
        Level& tOwn = ptSource->tOwn;
        // A back surface has no pixel array until now, and OnReadTarget needs memory to fill. A
        // 640x480 X8R8G8B8 surface gets 2560 * 480 = 1228800 bytes.
        if (tOwn.anData.empty()) tOwn.anData.assign((size_t)tOwn.nPitch * FormatRows(ptSource->eFormat, tOwn.nHeight), 0);
        if (!isLost) OnReadTarget(ptSource);
    }
    for (const CopyPiece& t : atPieces) CopyPieceRows(t, ptSource->eFormat, ptSource->GetLevel(), ptDest->GetLevel());
    ptDest->MarkDirty();
    if (ptDest->eKind == SURFACE_TARGET && !isLost) OnWriteTarget(ptDest);
    return D3D_OK;
}

HRESULT D3D8Device::SetRenderTarget(IDirect3DSurface8* ptTargetOf, IDirect3DSurface8* ptDepthOf) {
    // The two nulls differ: a null target keeps the current one, while a null depth surface leaves
    // the device with none.
    Surface* ptNewTarget = ptTargetOf ? static_cast<Surface*>(ptTargetOf) : ptTarget;
    Surface* ptNewDepth = static_cast<Surface*>(ptDepthOf);
    // The link comparison refuses surfaces of another device and image surfaces, which have no
    // link to this one. The call is also refused while a state block is being recorded.
    bool isValid = ptNewTarget && ptNewTarget->eKind == SURFACE_TARGET && ptNewTarget->ptLink == ptLink &&
                   !ptRecordingBlock;
    // The depth surface covers the target, with the same multisampling.
    if (isValid && ptNewDepth)
        isValid = ptNewDepth->eKind == SURFACE_DEPTH && ptNewDepth->ptLink == ptLink &&
                  ptNewDepth->tOwn.nWidth >= ptNewTarget->tOwn.nWidth &&
                  ptNewDepth->tOwn.nHeight >= ptNewTarget->tOwn.nHeight &&
                  ptNewDepth->eMultiSample == ptNewTarget->eMultiSample;
    // The depth surface may be larger than the target but not smaller: 640x480 depth serves a
    // 256x256 target, while the reverse is refused.
    HRESULT hResult = isValid ? D3D_OK : D3DERR_INVALIDCALL;
    D3D8Call tCall = Call(D3D8OP_SETRENDERTARGET, (uint32_t)hResult, 0, 0, 0, 0, ptTargetOf);
    tCall.q = ptDepthOf;
    Record(tCall);
    // Also sets the viewport to the whole new target, so a viewport set before this call is lost.
    if (isValid) UseTargets(ptNewTarget, ptNewDepth);
    return hResult;
}

HRESULT D3D8Device::GetRenderTarget(IDirect3DSurface8** pptTarget) {
    if (!pptTarget) return D3DERR_INVALIDCALL;
    *pptTarget = ptTarget;
    // No null test is needed: the constructor binds a target, and SetRenderTarget and Reset put
    // another in its place without leaving it empty.
    ptTarget->AddRef();
    return D3D_OK;
}

HRESULT D3D8Device::GetDepthStencilSurface(IDirect3DSurface8** pptDepth) {
    if (!pptDepth) return D3DERR_INVALIDCALL;
    *pptDepth = ptDepth;
    // Without a depth surface the caller gets null and an error, and has no reference to release.
    if (!ptDepth) return D3DERR_NOTFOUND;
    ptDepth->AddRef();
    return D3D_OK;
}

HRESULT D3D8Device::BeginScene() {
    Record(Call(D3D8OP_BEGINSCENE));
    // Scenes do not nest. A second BeginScene is refused and leaves the first one open.
    if (isInScene) return D3DERR_INVALIDCALL;
    isInScene = true;
    return D3D_OK;
}

HRESULT D3D8Device::EndScene() {
    Record(Call(D3D8OP_ENDSCENE));
    if (!isInScene) return D3DERR_INVALIDCALL;
    isInScene = false;
    return D3D_OK;
}

// Records the call, checks that the depth surface has what is to be cleared, and passes the work
// to the backend. A call refused for its flags clears nothing, not even the colour.
HRESULT D3D8Device::Clear(DWORD nRects, const void* ptRects, DWORD nFlags, D3DCOLOR nColour, float vZ,
                          DWORD nStencil) {
    (void)nRects, (void)ptRects;
    D3D8Call tCall = Call(D3D8OP_CLEAR, nFlags, nColour, nStencil);
    tCall.f = vZ;
    Record(tCall);
    // Clearing the depth or stencil of a target without one is refused, as the platform does (a
    // depth surface of our own without stencil bits has no stencil to clear).
    if ((nFlags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !ptDepth) return D3DERR_INVALIDCALL;
    // ptDepth is not null here, because the test above has returned for a stencil clear without
    // one. Back-buffer depth is let through whatever its format.
    if ((nFlags & D3DCLEAR_STENCIL) && !ptDepth->isBackBuffer && ptDepth->eFormat != D3DFMT_D24S8)
        return D3DERR_INVALIDCALL;
    // Comes after the checks, so a wrong call is refused on a lost device just as on a working
    // one.
    if (isLost) return D3D_OK;
    OnClear(nFlags, nColour, vZ, nStencil);
    return D3D_OK;
}

/*
==============================================================================
DRAWING, SHADERS AND STREAMS
==============================================================================
*/
HRESULT D3D8Device::DrawPrimitive(D3DPRIMITIVETYPE eType, UINT nStartVertex, UINT nCount) {
    // Each draw is recorded before its checks, so the record counts the calls made and not the
    // draws that went through.
    Record(Call(D3D8OP_DRAW, eType, nStartVertex, nCount));
    UINT nVertices = VertexCount(eType, nCount);
    VertexBuffer* ptStream = s.aptStream[0];
    if (!nVertices || !ptStream || !s.anStride[0]) return D3DERR_INVALIDCALL;
    // Worked out in 64 bits so that a large start cannot wrap. Starting at 90, 12 vertices of 32
    // bytes need 102 * 32 = 3264 bytes, so a buffer of 100 vertices, 3200 bytes, is refused.
    if ((uint64_t)(nStartVertex + (uint64_t)nVertices) * s.anStride[0] > ptStream->anData.size())
        return D3DERR_INVALIDCALL;
    // The null pointers tell the backend that there are no indices and that the vertices come from
    // the bound streams.
    if (!isLost) OnDraw(eType, nStartVertex, nVertices, nCount, nullptr, D3DFMT_UNKNOWN, nullptr, 0);
    return D3D_OK;
}

HRESULT D3D8Device::DrawIndexedPrimitive(D3DPRIMITIVETYPE eType, UINT nMinIndex, UINT nVertices, UINT nStartIndex,
                                         UINT nCount) {
    Record(Call(D3D8OP_DRAWINDEXED, eType, nMinIndex, nVertices, nStartIndex, nCount));
    UINT nIndices = VertexCount(eType, nCount);
    VertexBuffer* ptStream = s.aptStream[0];
    IndexBuffer* ptIndices = s.ptIndices;
    if (!nIndices || !ptStream || !ptIndices || !s.anStride[0]) return D3DERR_INVALIDCALL;
    UINT nIndexBytes = ptIndices->eFormat == D3DFMT_INDEX32 ? 4 : 2;
    // Must pass before the scan below reads any index. Two listed triangles from index 6 with
    // 16-bit indices need (6 + 6) * 2 = 24 bytes.
    if (((uint64_t)nStartIndex + nIndices) * nIndexBytes > ptIndices->anData.size()) return D3DERR_INVALIDCALL;
    // Every index must name a vertex inside the stream: a bad index would read outside its memory.
    const BYTE* pnIndex = ptIndices->anData.data() + (size_t)nStartIndex * nIndexBytes;
    // Rounds down, so a part of a vertex at the end does not count: 100 bytes at stride 32 hold 3
    // vertices.
    uint64_t nStreamVertices = ptStream->anData.size() / s.anStride[0];
    // The largest index decides; read with a fixed width so that the loop stays a plain scan.
    uint32_t nHighest = 0;
    for (UINT i = 0; i < nIndices; i++) {
        uint32_t nIndex = 0;
        if (nIndexBytes == 2) {
            uint16_t n16;
            // Copied out because the buffer is plain bytes; reading them through a wider pointer
            // would depend on alignment.
            memcpy(&n16, pnIndex + (size_t)i * 2, 2);
            nIndex = n16;
        } else {
            memcpy(&nIndex, pnIndex + (size_t)i * 4, 4);
        }
        nHighest = nIndex > nHighest ? nIndex : nHighest;
    }
    // The base is added to each index, so the highest one decides: base 100 and index 20 reach
    // vertex 120 and need at least 121. The sum is 64-bit and cannot wrap.
    if ((uint64_t)s.nBaseVertex + nHighest >= nStreamVertices) return D3DERR_INVALIDCALL;
    // The test above covers stream 0 alone, while a vertex shader may read further streams.
    if (!ShaderStreamsHold((uint64_t)s.nBaseVertex + nHighest)) return D3DERR_INVALIDCALL;
    // pnIndex already points at nStartIndex, so the backend counts from its first entry.
    if (!isLost)
        OnDraw(eType, nMinIndex, nVertices, nCount, pnIndex, ptIndices->eFormat, nullptr, 0);
    return D3D_OK;
}

HRESULT D3D8Device::DrawPrimitiveUP(D3DPRIMITIVETYPE eType, UINT nCount, const void* pVertices, UINT nStride) {
    Record(Call(D3D8OP_DRAWUP, eType, nStride, nCount));
    UINT nVertices = VertexCount(eType, nCount);
    // Comes before the bindings are cleared, so a refused call leaves stream 0 as it was.
    if (!nVertices || !pVertices || !nStride) return D3DERR_INVALIDCALL;
    // The call replaces the stream 0 binding, as the platform's does.
    s.aptStream[0] = nullptr;
    // A following DrawPrimitive is refused until SetStreamSource binds a buffer again.
    s.anStride[0] = 0;
    if (!isLost) OnDraw(eType, 0, nVertices, nCount, nullptr, D3DFMT_UNKNOWN, pVertices, nStride);
    return D3D_OK;
}

HRESULT D3D8Device::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE eType, UINT nMinIndex, UINT nVertices, UINT nCount,
                                           const void* pIndices, D3DFORMAT eIndexFormat, const void* pVertices,
                                           UINT nStride) {
    // The record has nStride where DrawIndexedPrimitive puts its start index, as there is none
    // here.
    Record(Call(D3D8OP_DRAWINDEXEDUP, eType, nMinIndex, nVertices, nStride, nCount));
    UINT nIndices = VertexCount(eType, nCount);
    if (!nIndices || !pIndices || !pVertices || !nStride ||
        (eIndexFormat != D3DFMT_INDEX16 && eIndexFormat != D3DFMT_INDEX32))
        return D3DERR_INVALIDCALL;
    // Each index within the vertices given (one loop per index size: batches of screen strips
    // bring thousands a frame).
    uint32_t nLowest = 0xFFFFFFFFu, nHighest = 0;
    if (eIndexFormat == D3DFMT_INDEX32) {
        for (UINT i = 0; i < nIndices; i++) {
            uint32_t nIndex;
            memcpy(&nIndex, (const BYTE*)pIndices + (size_t)i * 4, 4);
            nLowest = nIndex < nLowest ? nIndex : nLowest;
            nHighest = nIndex > nHighest ? nIndex : nHighest;
        }
    } else {
        for (UINT i = 0; i < nIndices; i++) {
            uint16_t nIndex;
            memcpy(&nIndex, (const BYTE*)pIndices + (size_t)i * 2, 2);
            nLowest = nIndex < nLowest ? nIndex : nLowest;
            nHighest = nIndex > nHighest ? nIndex : nHighest;
        }
    }
    // With nMinIndex 4 and 8 vertices, only indices 4 to 11 pass. The end is computed in 64 bits
    // so that it cannot wrap.
    if (nLowest < nMinIndex || nHighest >= (uint64_t)nMinIndex + nVertices) return D3DERR_INVALIDCALL;
    // Stream 0, the index buffer and the base vertex are all cleared, so the next
    // DrawIndexedPrimitive needs both SetStreamSource and SetIndices first.
    s.aptStream[0] = nullptr;
    s.anStride[0] = 0;
    s.ptIndices = nullptr;
    s.nBaseVertex = 0;
    if (!isLost) OnDraw(eType, nMinIndex, nVertices, nCount, pIndices, eIndexFormat, pVertices, nStride);
    return D3D_OK;
}

// Handles are never given twice, not even by another device.
static DWORD g_nNextShader = 0x10000;

// The pointer leads into tShaders and is good only until DeleteVertexShader erases that handle.
VertexShaderRecord* D3D8Device::FindShader(DWORD nHandle) {
    auto it = tShaders.find(nHandle);
    return it == tShaders.end() ? nullptr : &it->second;
}

// Parses the declaration, translates the program to GLSL and lets the backend build it. The record
// is stored under a new handle only when every step has worked; until then it is a local that
// vanishes on failure.
HRESULT D3D8Device::CreateVertexShader(const DWORD* pnDeclaration, const DWORD* pnFunction, DWORD* pnHandle,
                                       DWORD nUsage) {
    if (pnHandle) *pnHandle = 0;
    VertexShaderRecord tShader;
    std::string zError;
    // The longest program: the version, 128 instructions of at most five tokens, the end.
    size_t nTokens = 0;
    if (pnFunction) {
        // Starts past the version token, and the step after the loop counts the end token. A
        // version, one instruction of three tokens and the end stop the loop at 4, giving 5.
        nTokens = 1;
        while (nTokens < 2 + 5 * D3D8_VS_MAX_INSTRUCTIONS && pnFunction[nTokens] != D3DSIO_END) nTokens++;
        nTokens++;
    }
    // The order matters: the translation takes the inputs that the declaration yields. A null
    // pnHandle stops everything before any parsing.
    bool isMade = pnHandle && Shader_ParseDeclaration(pnDeclaration, &tShader.atInputs) &&
                  Shader_Translate(pnFunction, nTokens, tShader.atInputs, &tShader.zGlsl, &zError);
    if (isMade) {
        tShader.anFunction.assign(pnFunction, pnFunction + nTokens);
        isMade = OnCreateShader(&tShader);
    }
    // A number is used up only on success, so 0 in the record marks a shader that was not made.
    DWORD nHandle = isMade ? g_nNextShader++ : 0;
    Record(Call(D3D8OP_CREATEVS, nHandle, nUsage));
    if (!isMade) return D3DERR_INVALIDCALL;
    tShaders[nHandle] = std::move(tShader);
    *pnHandle = nHandle;
    return D3D_OK;
}

HRESULT D3D8Device::SetVertexShader(DWORD nHandle) {
    Record(Call(D3D8OP_SETVERTEXSHADER, nHandle));
    // Values below 0x10000 are fixed-function vertex formats and need no lookup; shader handles
    // start at 0x10000, so the two ranges do not meet.
    if (nHandle >= 0x10000 && !FindShader(nHandle)) return D3DERR_INVALIDCALL;
    s.nVertexShader = nHandle;
    return D3D_OK;
}

HRESULT D3D8Device::GetVertexShader(DWORD* pnHandle) {
    if (!pnHandle) return D3DERR_INVALIDCALL;
    *pnHandle = s.nVertexShader;
    return D3D_OK;
}

HRESULT D3D8Device::DeleteVertexShader(DWORD nHandle) {
    Record(Call(D3D8OP_DELETEVS, nHandle));
    VertexShaderRecord* ptShader = FindShader(nHandle);
    if (!ptShader) return D3DERR_INVALIDCALL;
    // The backend is told first, while the record still exists; the erase below makes ptShader
    // invalid.
    OnDeleteShader(ptShader);
    tShaders.erase(nHandle);
    // Otherwise the state would go on naming a shader that is gone.
    if (s.nVertexShader == nHandle) s.nVertexShader = 0;
    return D3D_OK;
}

HRESULT D3D8Device::SetVertexShaderConstant(DWORD nRegister, const void* pxData, DWORD nCount) {
    D3D8Call tCall = Call(D3D8OP_SETVSCONSTANT, nRegister, nCount);
    // The sum is 64-bit, so a huge register number cannot wrap into range. Register 10 with count
    // 4 fills 10 to 13.
    bool isValid = pxData && nCount && (uint64_t)nRegister + nCount <= D3D8_VS_CONSTANTS;
    if (isValid) {
        // One register is four floats, 16 bytes.
        memcpy(aavConstant[nRegister], pxData, (size_t)nCount * 16);
        // The record keeps just the first float of the first register and the last float of the
        // last one. They are read back from the constants, so a refused call records neither.
        tCall.f = aavConstant[nRegister][0];
        tCall.g = aavConstant[nRegister + nCount - 1][3];
    }
    Record(tCall);
    return isValid ? D3D_OK : D3DERR_INVALIDCALL;
}

HRESULT D3D8Device::GetVertexShaderConstant(DWORD nRegister, void* pxData, DWORD nCount) {
    if (!pxData || !nCount || (uint64_t)nRegister + nCount > D3D8_VS_CONSTANTS) return D3DERR_INVALIDCALL;
    memcpy(pxData, aavConstant[nRegister], (size_t)nCount * 16);
    return D3D_OK;
}

// Whether every input of the current shader can be read for vertex nLast. Checking the last one is
// enough, as earlier vertices lie lower in the same buffers.
bool D3D8Device::ShaderStreamsHold(uint64_t nLast) const {
    auto it = tShaders.find(s.nVertexShader);
    // No shader record means a fixed-function format, so there are no shader inputs to check.
    if (it == tShaders.end()) return true;
    for (const ShaderInput& t : it->second.atInputs) {
        const VertexBuffer* ptStream = s.aptStream[t.nStream];
        UINT nStride = s.anStride[t.nStream];
        if (!ptStream || !nStride) return false;
        // Counts up to the end of the input and not of the whole stride: vertex 9 at stride 32,
        // with a 12-byte input at offset 12, needs 9 * 32 + 12 + 12 = 312 bytes.
        if (nLast * nStride + t.nOffset + Shader_TypeBytes(t.nType) > ptStream->anData.size()) return false;
    }
    return true;
}

HRESULT D3D8Device::SetStreamSource(UINT nStream, IDirect3DVertexBuffer8* ptBuffer, UINT nStride) {
    Record(Call(D3D8OP_SETSTREAMSOURCE, nStream, nStride, 0, 0, 0, ptBuffer));
    if (nStream >= D3D8_STREAMS) return D3DERR_INVALIDCALL;
    // The binding takes no reference. A null buffer unbinds the stream, and draws that need it are
    // then refused.
    s.aptStream[nStream] = static_cast<VertexBuffer*>(ptBuffer);
    s.anStride[nStream] = nStride;
    return D3D_OK;
}

HRESULT D3D8Device::GetStreamSource(UINT nStream, IDirect3DVertexBuffer8** pptBuffer, UINT* pnStride) {
    if (nStream >= D3D8_STREAMS || !pptBuffer || !pnStride) return D3DERR_INVALIDCALL;
    *pptBuffer = s.aptStream[nStream];
    // The caller gets a reference to release, or a null buffer and success when the stream is
    // empty.
    if (*pptBuffer) (*pptBuffer)->AddRef();
    *pnStride = s.anStride[nStream];
    return D3D_OK;
}

HRESULT D3D8Device::SetIndices(IDirect3DIndexBuffer8* ptBuffer, UINT nBaseVertex) {
    Record(Call(D3D8OP_SETINDICES, nBaseVertex, 0, 0, 0, 0, ptBuffer));
    s.ptIndices = static_cast<IndexBuffer*>(ptBuffer);
    // Belongs to the index binding and is added to every index by DrawIndexedPrimitive; it is not
    // checked here but when drawing.
    s.nBaseVertex = nBaseVertex;
    return D3D_OK;
}

HRESULT D3D8Device::GetIndices(IDirect3DIndexBuffer8** pptBuffer, UINT* pnBaseVertex) {
    if (!pptBuffer || !pnBaseVertex) return D3DERR_INVALIDCALL;
    *pptBuffer = s.ptIndices;
    // As with GetStreamSource, a bound buffer comes with a reference for the caller, and none
    // bound gives null with success.
    if (*pptBuffer) (*pptBuffer)->AddRef();
    *pnBaseVertex = s.nBaseVertex;
    return D3D_OK;
}

}  // namespace d3d8
