// The device both backends share: state, argument checks, resources with their CPU copies, the
// call record, and the lost-device rule (a lost device draws nothing and refuses everything but
// Reset until a reset succeeds; a reset is refused while a default-pool resource lives).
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

void RecordCall(const D3D8Call& tCall) {
    if (g_isRecording) g_atCalls.push_back(tCall);
}

void D3D8Device::Record(const D3D8Call& tCall) { RecordCall(tCall); }

bool D3D8Device::IsRecording() const { return g_isRecording; }

static D3D8Call Call(D3D8Op eOp, uint32_t a = 0, uint32_t b = 0, uint32_t c = 0, uint32_t d = 0, uint32_t e = 0,
                     const void* p = nullptr) {
    D3D8Call tCall{};
    tCall.eOp = eOp;
    tCall.a = a;
    tCall.b = b;
    tCall.c = c;
    tCall.d = d;
    tCall.e = e;
    tCall.p = p;
    return tCall;
}

/*
==============================================================================
FORMATS
==============================================================================
*/
static UINT FormatBytes(D3DFORMAT eFormat) {
    switch (eFormat) {
        case D3DFMT_A8R8G8B8: case D3DFMT_X8R8G8B8: case D3DFMT_D32: case D3DFMT_D24S8: case D3DFMT_D24X8:
        case D3DFMT_D24X4S4: case D3DFMT_INDEX32: return 4;
        case D3DFMT_R8G8B8: return 3;
        case D3DFMT_R5G6B5: case D3DFMT_X1R5G5B5: case D3DFMT_A1R5G5B5: case D3DFMT_A4R4G4B4: case D3DFMT_A8R3G3B2:
        case D3DFMT_X4R4G4B4: case D3DFMT_D16: case D3DFMT_D16_LOCKABLE: case D3DFMT_D15S1: case D3DFMT_INDEX16:
            return 2;
        case D3DFMT_R3G3B2: case D3DFMT_A8: case D3DFMT_P8: return 1;
        default: return 0;
    }
}

bool IsBlockFormat(D3DFORMAT eFormat) {
    return eFormat == D3DFMT_DXT1 || eFormat == D3DFMT_DXT2 || eFormat == D3DFMT_DXT3 || eFormat == D3DFMT_DXT4 ||
           eFormat == D3DFMT_DXT5;
}

UINT FormatRowBytes(D3DFORMAT eFormat, UINT nWidth) {
    if (IsBlockFormat(eFormat)) return ((nWidth + 3) / 4) * (eFormat == D3DFMT_DXT1 ? 8 : 16);
    return nWidth * FormatBytes(eFormat);
}

UINT FormatRows(D3DFORMAT eFormat, UINT nHeight) { return IsBlockFormat(eFormat) ? (nHeight + 3) / 4 : nHeight; }

}  // namespace d3d8

UINT D3D8_GetFVFStride(DWORD nFVF) {
    UINT nStride = 0;
    if ((nFVF & D3DFVF_POSITION_MASK) == D3DFVF_XYZ) nStride += 12;
    if ((nFVF & D3DFVF_POSITION_MASK) == D3DFVF_XYZRHW) nStride += 16;
    if (nFVF & D3DFVF_NORMAL) nStride += 12;
    if (nFVF & D3DFVF_PSIZE) nStride += 4;
    if (nFVF & D3DFVF_DIFFUSE) nStride += 4;
    if (nFVF & D3DFVF_SPECULAR) nStride += 4;
    nStride += ((nFVF & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT) * 8;
    return nStride;
}

const std::vector<D3D8Call>& D3D8_GetCalls(void) { return d3d8::g_atCalls; }
void D3D8_ClearCalls(void) { d3d8::g_atCalls.clear(); }
void D3D8_SetRecording(int isOn) { d3d8::g_isRecording = isOn != 0; }
int D3D8_CountCalls(D3D8Op eOp) {
    int n = 0;
    for (const D3D8Call& tCall : d3d8::g_atCalls) n += tCall.eOp == eOp;
    return n;
}
std::string D3D8_GetShaderGlsl(IDirect3DDevice8* ptDevice, DWORD nHandle) {
    d3d8::VertexShaderRecord* ptShader = static_cast<d3d8::D3D8Device*>(ptDevice)->FindShader(nHandle);
    return ptShader ? ptShader->zGlsl : std::string();
}

namespace d3d8 {

/*
==============================================================================
RESOURCES
==============================================================================
*/
void Resource::Attach(const std::shared_ptr<DeviceLink>& ptDeviceLink, D3DPOOL ePoolOf) {
    ptLink = ptDeviceLink;
    ePool = ePoolOf;
    if (ePool == D3DPOOL_DEFAULT && ptLink->ptDevice) ptLink->ptDevice->CountDefaultPool(+1);
}

// The device forgets every binding of the resource: nothing keeps a pointer to freed memory.
void Resource::Detach(const void* pxSelf) {
    D3D8Device* ptDevice = ptLink ? ptLink->ptDevice : nullptr;
    if (!ptDevice) return;
    if (ePool == D3DPOOL_DEFAULT) ptDevice->CountDefaultPool(-1);
    ptDevice->OnResourceGone(this);
    ptDevice->ForgetResource(pxSelf);
}

static D3D8Device* DeviceOf(const Resource& tResource) {
    return tResource.ptLink ? tResource.ptLink->ptDevice : nullptr;
}

// Lock bounds: a size of 0 means "to the end"; a range past the end is refused.
static HRESULT LockRange(std::vector<BYTE>& anData, UINT nOffset, UINT nSize, BYTE** ppData) {
    if (!ppData) return D3DERR_INVALIDCALL;
    if (nOffset > anData.size() || (nSize && nSize > anData.size() - nOffset)) {
        *ppData = nullptr;
        return D3DERR_INVALIDCALL;
    }
    *ppData = anData.data() + nOffset;
    return D3D_OK;
}

// Lock and unlock of either buffer kind: recorded with the buffer's own interface pointer.
static HRESULT LockBuffer(Resource& tBuffer, std::vector<BYTE>& anData, const void* pxSelf, D3D8Op eOp, UINT nOffset,
                          UINT nSize, BYTE** ppData, DWORD nFlags) {
    if (D3D8Device* ptDevice = DeviceOf(tBuffer)) ptDevice->Record(Call(eOp, nOffset, nSize, nFlags, 0, 0, pxSelf));
    tBuffer.isDirty = true;
    return LockRange(anData, nOffset, nSize, ppData);
}

static HRESULT UnlockBuffer(Resource& tBuffer, const void* pxSelf, D3D8Op eOp) {
    if (D3D8Device* ptDevice = DeviceOf(tBuffer)) ptDevice->Record(Call(eOp, 0, 0, 0, 0, 0, pxSelf));
    return D3D_OK;
}

unsigned VertexBuffer::Release() {
    if (--nRefs) return nRefs;
    Detach(static_cast<IDirect3DVertexBuffer8*>(this));
    delete this;
    return 0;
}

HRESULT VertexBuffer::Lock(UINT nOffset, UINT nSize, BYTE** ppData, DWORD nFlags) {
    return LockBuffer(*this, anData, static_cast<IDirect3DVertexBuffer8*>(this), D3D8OP_LOCKVB, nOffset, nSize, ppData,
                      nFlags);
}

HRESULT VertexBuffer::Unlock() { return UnlockBuffer(*this, static_cast<IDirect3DVertexBuffer8*>(this), D3D8OP_UNLOCKVB); }

HRESULT VertexBuffer::GetDesc(D3DVERTEXBUFFER_DESC* ptDesc) {
    if (!ptDesc) return D3DERR_INVALIDCALL;
    *ptDesc = D3DVERTEXBUFFER_DESC{D3DFMT_UNKNOWN, D3DRTYPE_VERTEXBUFFER, nUsage, ePool, (UINT)anData.size(), nFVF};
    return D3D_OK;
}

unsigned IndexBuffer::Release() {
    if (--nRefs) return nRefs;
    Detach(static_cast<IDirect3DIndexBuffer8*>(this));
    delete this;
    return 0;
}

HRESULT IndexBuffer::Lock(UINT nOffset, UINT nSize, BYTE** ppData, DWORD nFlags) {
    return LockBuffer(*this, anData, static_cast<IDirect3DIndexBuffer8*>(this), D3D8OP_LOCKIB, nOffset, nSize, ppData,
                      nFlags);
}

HRESULT IndexBuffer::Unlock() { return UnlockBuffer(*this, static_cast<IDirect3DIndexBuffer8*>(this), D3D8OP_UNLOCKIB); }

HRESULT IndexBuffer::GetDesc(D3DINDEXBUFFER_DESC* ptDesc) {
    if (!ptDesc) return D3DERR_INVALIDCALL;
    *ptDesc = D3DINDEXBUFFER_DESC{eFormat, D3DRTYPE_INDEXBUFFER, nUsage, ePool, (UINT)anData.size()};
    return D3D_OK;
}

static Level NewLevel(D3DFORMAT eFormat, UINT nWidth, UINT nHeight) {
    Level tLevel{nWidth, nHeight, FormatRowBytes(eFormat, nWidth), {}};
    tLevel.anData.assign((size_t)tLevel.nPitch * FormatRows(eFormat, nHeight), 0);
    return tLevel;
}

static HRESULT LockLevel(Level& tLevel, D3DFORMAT eFormat, D3DLOCKED_RECT* ptLocked, const RECT* ptRect) {
    if (!ptLocked) return D3DERR_INVALIDCALL;
    size_t nOffset = 0;
    if (ptRect) {
        if (ptRect->left < 0 || ptRect->top < 0 || ptRect->right > (int)tLevel.nWidth ||
            ptRect->bottom > (int)tLevel.nHeight || ptRect->left > ptRect->right || ptRect->top > ptRect->bottom)
            return D3DERR_INVALIDCALL;
        nOffset = (size_t)FormatRows(eFormat, (UINT)ptRect->top) * tLevel.nPitch +
                  FormatRowBytes(eFormat, (UINT)ptRect->left);
    }
    ptLocked->Pitch = (int)tLevel.nPitch;
    ptLocked->pBits = tLevel.anData.data() + nOffset;
    return D3D_OK;
}

Level& Surface::GetLevel() {
    if (ptTexture) return ptTexture->atLevels[nLevel];
    if (ptCube) return ptCube->aatLevels[nFace][nLevel];
    return tOwn;
}

void Surface::MarkDirty() {
    if (ptTexture) ptTexture->isDirty = true;
    if (ptCube) ptCube->isDirty = true;
}

unsigned Surface::Release() {
    if (--nRefs) return nRefs;
    if (ptTexture) ptTexture->Release();
    if (ptCube) ptCube->Release();
    Detach(static_cast<IDirect3DSurface8*>(this));
    delete this;
    return 0;
}

HRESULT Surface::GetDesc(D3DSURFACE_DESC* ptDesc) {
    if (!ptDesc) return D3DERR_INVALIDCALL;
    Level& tLevel = GetLevel();
    DWORD nUsageOf = eKind == SURFACE_TARGET ? D3DUSAGE_RENDERTARGET : eKind == SURFACE_DEPTH ? D3DUSAGE_DEPTHSTENCIL : 0;
    D3DPOOL ePoolOf = eKind == SURFACE_IMAGE ? D3DPOOL_SYSTEMMEM : eKind == SURFACE_LEVEL ? D3DPOOL_MANAGED : D3DPOOL_DEFAULT;
    if (ptTexture) nUsageOf = ptTexture->nUsage, ePoolOf = ptTexture->ePool;
    if (ptCube) nUsageOf = ptCube->nUsage, ePoolOf = ptCube->ePool;
    UINT nSize = (UINT)((size_t)FormatRowBytes(eFormat, tLevel.nWidth) * FormatRows(eFormat, tLevel.nHeight));
    *ptDesc = D3DSURFACE_DESC{eFormat, D3DRTYPE_SURFACE, nUsageOf, ePoolOf, nSize, eMultiSample, tLevel.nWidth,
                              tLevel.nHeight};
    return D3D_OK;
}

HRESULT Surface::LockRect(D3DLOCKED_RECT* ptLocked, const RECT* ptRect, DWORD nFlags) {
    if (ptTexture) return ptTexture->LockRect(nLevel, ptLocked, ptRect, nFlags);
    if (ptCube) return ptCube->LockRect((D3DCUBEMAP_FACES)nFace, nLevel, ptLocked, ptRect, nFlags);
    if (eKind == SURFACE_DEPTH || (eKind == SURFACE_TARGET && (!isLockable || isBackBuffer))) return D3DERR_INVALIDCALL;
    if (eKind == SURFACE_TARGET) {
        D3D8Device* ptDevice = DeviceOf(*this);
        if (!ptDevice) return D3DERR_INVALIDCALL;
        ptDevice->Record(Call(D3D8OP_LOCKRECT, 0, 0, nFlags, 0, 0, static_cast<IDirect3DSurface8*>(this)));
        ptDevice->OnReadTarget(this);
    }
    return LockLevel(tOwn, eFormat, ptLocked, ptRect);
}

// A lockable target's pixels take what was written into its CPU copy.
HRESULT Surface::UnlockRect() {
    if (ptTexture) return ptTexture->UnlockRect(nLevel);
    if (ptCube) return ptCube->UnlockRect((D3DCUBEMAP_FACES)nFace, nLevel);
    if (eKind == SURFACE_TARGET && isLockable && !isBackBuffer)
        if (D3D8Device* ptDevice = DeviceOf(*this)) ptDevice->OnWriteTarget(this);
    return D3D_OK;
}

// What 2-D and cube textures share: the level of detail, a level's description, and a surface
// of one level (of face nFace for a cube) that holds a reference to its texture.
static DWORD SetLevelOfDetail(Resource& tTexture, DWORD* pnLOD, size_t nLevels, DWORD nNew) {
    DWORD nOld = *pnLOD;
    *pnLOD = nNew < nLevels ? nNew : (DWORD)nLevels - 1;
    tTexture.isDirty = true;
    return nOld;
}

static HRESULT DescribeLevel(const Resource& tTexture, D3DFORMAT eFormat, const std::vector<Level>& atLevels,
                             UINT nLevel, D3DSURFACE_DESC* ptDesc) {
    if (!ptDesc || nLevel >= atLevels.size()) return D3DERR_INVALIDCALL;
    const Level& tLevel = atLevels[nLevel];
    *ptDesc = D3DSURFACE_DESC{eFormat, D3DRTYPE_SURFACE, tTexture.nUsage, tTexture.ePool, (UINT)tLevel.anData.size(),
                              D3DMULTISAMPLE_NONE, tLevel.nWidth, tLevel.nHeight};
    return D3D_OK;
}

static Surface* NewLevelSurface(IUnknown8* ptOwner, D3DFORMAT eFormat, UINT nFace, UINT nLevel) {
    Surface* ptSurface = new Surface;
    ptSurface->eKind = SURFACE_LEVEL;
    ptSurface->eFormat = eFormat;
    ptSurface->nFace = nFace;
    ptSurface->nLevel = nLevel;
    ptOwner->AddRef();
    return ptSurface;
}

unsigned CubeTexture::Release() {
    if (--nRefs) return nRefs;
    Detach(static_cast<IDirect3DBaseTexture8*>(this));
    delete this;
    return 0;
}

DWORD CubeTexture::SetLOD(DWORD nNew) { return SetLevelOfDetail(*this, &nLOD, aatLevels[0].size(), nNew); }

HRESULT CubeTexture::GetLevelDesc(UINT nLevel, D3DSURFACE_DESC* ptDesc) {
    return DescribeLevel(*this, eFormat, aatLevels[0], nLevel, ptDesc);
}

HRESULT CubeTexture::GetCubeMapSurface(D3DCUBEMAP_FACES eFace, UINT nLevel, IDirect3DSurface8** pptSurface) {
    if (!pptSurface) return D3DERR_INVALIDCALL;
    *pptSurface = nullptr;
    if ((UINT)eFace >= D3D8_CUBE_FACES || nLevel >= aatLevels[0].size()) return D3DERR_INVALIDCALL;
    Surface* ptSurface = NewLevelSurface(static_cast<IDirect3DCubeTexture8*>(this), eFormat, (UINT)eFace, nLevel);
    ptSurface->ptCube = this;
    *pptSurface = ptSurface;
    return D3D_OK;
}

HRESULT CubeTexture::LockRect(D3DCUBEMAP_FACES eFace, UINT nLevel, D3DLOCKED_RECT* ptLocked, const RECT* ptRect,
                              DWORD nFlags) {
    if ((UINT)eFace >= D3D8_CUBE_FACES || nLevel >= aatLevels[0].size()) return D3DERR_INVALIDCALL;
    if (D3D8Device* ptDevice = DeviceOf(*this))
        ptDevice->Record(Call(D3D8OP_LOCKRECT, nLevel, eFace, nFlags, 0, 0, static_cast<IDirect3DBaseTexture8*>(this)));
    isDirty = true;
    return LockLevel(aatLevels[eFace][nLevel], eFormat, ptLocked, ptRect);
}

HRESULT CubeTexture::UnlockRect(D3DCUBEMAP_FACES eFace, UINT nLevel) {
    return (UINT)eFace < D3D8_CUBE_FACES && nLevel < aatLevels[0].size() ? D3D_OK : D3DERR_INVALIDCALL;
}

unsigned Texture::Release() {
    if (--nRefs) return nRefs;
    Detach(static_cast<IDirect3DBaseTexture8*>(this));
    delete this;
    return 0;
}

DWORD Texture::SetLOD(DWORD nNew) { return SetLevelOfDetail(*this, &nLOD, atLevels.size(), nNew); }

HRESULT Texture::GetLevelDesc(UINT nLevel, D3DSURFACE_DESC* ptDesc) {
    return DescribeLevel(*this, eFormat, atLevels, nLevel, ptDesc);
}

HRESULT Texture::GetSurfaceLevel(UINT nLevel, IDirect3DSurface8** pptSurface) {
    if (!pptSurface || nLevel >= atLevels.size()) return D3DERR_INVALIDCALL;
    Surface* ptSurface = NewLevelSurface(static_cast<IDirect3DTexture8*>(this), eFormat, 0, nLevel);
    ptSurface->ptTexture = this;
    *pptSurface = ptSurface;
    return D3D_OK;
}

HRESULT Texture::LockRect(UINT nLevel, D3DLOCKED_RECT* ptLocked, const RECT* ptRect, DWORD nFlags) {
    if (nLevel >= atLevels.size()) return D3DERR_INVALIDCALL;
    if (D3D8Device* ptDevice = DeviceOf(*this))
        ptDevice->Record(Call(D3D8OP_LOCKRECT, nLevel, 0, nFlags, 0, 0, static_cast<IDirect3DBaseTexture8*>(this)));
    isDirty = true;
    return LockLevel(atLevels[nLevel], eFormat, ptLocked, ptRect);
}

HRESULT Texture::UnlockRect(UINT nLevel) { return nLevel < atLevels.size() ? D3D_OK : D3DERR_INVALIDCALL; }

/*
==============================================================================
THE DEVICE
==============================================================================
*/
static D3DMATRIX Identity() {
    D3DMATRIX tMatrix{};
    for (int i = 0; i < 4; i++) tMatrix.m[i][i] = 1.0f;
    return tMatrix;
}

static DWORD FloatBits(float v) {
    DWORD n;
    memcpy(&n, &v, 4);
    return n;
}

D3D8Device::D3D8Device(IDirect3D8* ptD3DOf, const D3DPRESENT_PARAMETERS& tParamsOf, const D3DCAPS8& tCapsOf,
                       bool isNullOf)
    : ptD3D(ptD3DOf), tParams(tParamsOf), tCaps(tCapsOf), isNull(isNullOf) {
    ptLink = std::make_shared<DeviceLink>(DeviceLink{this});
    ptD3D->AddRef();
    SetDefaults();
    MakeBackSurfaces();
}

D3D8Device::~D3D8Device() {
    ReleaseTargets();
    ptLink->ptDevice = nullptr;
    ptD3D->Release();
}

// The platform's documented defaults, which callers rely on without setting them.
void D3D8Device::SetDefaults() {
    memset(&s, 0, sizeof(s));
    s.anRender[D3DRS_ZENABLE] = tParams.EnableAutoDepthStencil ? D3DZB_TRUE : D3DZB_FALSE;
    s.anRender[D3DRS_FILLMODE] = D3DFILL_SOLID;
    s.anRender[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
    s.anRender[D3DRS_ZWRITEENABLE] = 1;
    s.anRender[D3DRS_LASTPIXEL] = 1;
    s.anRender[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    s.anRender[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    s.anRender[D3DRS_CULLMODE] = D3DCULL_CCW;
    s.anRender[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
    s.anRender[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
    s.anRender[D3DRS_FOGSTART] = FloatBits(0.0f);
    s.anRender[D3DRS_FOGEND] = FloatBits(1.0f);
    s.anRender[D3DRS_FOGDENSITY] = FloatBits(1.0f);
    s.anRender[D3DRS_STENCILFAIL] = D3DSTENCILOP_KEEP;
    s.anRender[D3DRS_STENCILZFAIL] = D3DSTENCILOP_KEEP;
    s.anRender[D3DRS_STENCILPASS] = D3DSTENCILOP_KEEP;
    s.anRender[D3DRS_STENCILFUNC] = D3DCMP_ALWAYS;
    s.anRender[D3DRS_STENCILMASK] = 0xFFFFFFFFu;
    s.anRender[D3DRS_STENCILWRITEMASK] = 0xFFFFFFFFu;
    s.anRender[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFFu;
    s.anRender[D3DRS_CLIPPING] = 1;
    s.anRender[D3DRS_LIGHTING] = 1;
    s.anRender[D3DRS_COLORVERTEX] = 1;
    s.anRender[D3DRS_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
    s.anRender[D3DRS_AMBIENTMATERIALSOURCE] = D3DMCS_MATERIAL;
    s.anRender[D3DRS_POINTSIZE] = FloatBits(1.0f);
    s.anRender[D3DRS_MULTISAMPLEANTIALIAS] = 1;
    s.anRender[D3DRS_COLORWRITEENABLE] = 0xF;
    s.anRender[D3DRS_BLENDOP] = D3DBLENDOP_ADD;
    for (DWORD i = 0; i < D3D8_STAGES; i++) {
        DWORD* anStage = s.aanStage[i];
        anStage[D3DTSS_COLOROP] = i == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        anStage[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        anStage[D3DTSS_COLORARG2] = D3DTA_CURRENT;
        anStage[D3DTSS_ALPHAOP] = i == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        anStage[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        anStage[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        anStage[D3DTSS_TEXCOORDINDEX] = i;
        anStage[D3DTSS_ADDRESSU] = D3DTADDRESS_WRAP;
        anStage[D3DTSS_ADDRESSV] = D3DTADDRESS_WRAP;
        anStage[D3DTSS_ADDRESSW] = D3DTADDRESS_WRAP;
        anStage[D3DTSS_MAGFILTER] = D3DTEXF_POINT;
        anStage[D3DTSS_MINFILTER] = D3DTEXF_POINT;
        anStage[D3DTSS_MIPFILTER] = D3DTEXF_NONE;
        anStage[D3DTSS_MAXANISOTROPY] = 1;
        anStage[D3DTSS_COLORARG0] = D3DTA_CURRENT;
        anStage[D3DTSS_ALPHAARG0] = D3DTA_CURRENT;
        anStage[D3DTSS_RESULTARG] = D3DTA_CURRENT;
        s.atTexture[i] = Identity();
    }
    s.tWorld = s.tView = s.tProjection = Identity();
    isTransformDirty = isStageDirty = isLightDirty = true;
    s.tViewport = D3DVIEWPORT8{0, 0, tParams.BackBufferWidth, tParams.BackBufferHeight, 0.0f, 1.0f};
    for (DWORD i = 0; i < D3D8_LIGHTS; i++) {
        s.atLight[i].Type = D3DLIGHT_DIRECTIONAL;
        s.atLight[i].Diffuse = D3DCOLORVALUE{1, 1, 1, 0};
        s.atLight[i].Direction = D3DVECTOR{0, 0, 1};
    }
}

unsigned D3D8Device::Release() {
    if (--nRefs) return nRefs;
    delete this;
    return 0;
}

void D3D8Device::ForgetResource(const void* pxResource) {
    isStageDirty = true;
    for (DWORD i = 0; i < D3D8_STAGES; i++)
        if (s.aptTexture[i] == pxResource) s.aptTexture[i] = nullptr;
    for (DWORD i = 0; i < D3D8_STREAMS; i++)
        if (static_cast<const IDirect3DVertexBuffer8*>(s.aptStream[i]) == pxResource) s.aptStream[i] = nullptr;
    if (s.ptIndices && static_cast<const IDirect3DIndexBuffer8*>(s.ptIndices) == pxResource) s.ptIndices = nullptr;
    // A block that still names the resource would bind it again after it is gone.
    auto forgetIn = [pxResource](StateBlock& tBlock) {
        for (DWORD i = 0; i < D3D8_STAGES; i++)
            if (tBlock.tState.aptTexture[i] == pxResource) tBlock.tState.aptTexture[i] = nullptr;
        for (DWORD i = 0; i < D3D8_STREAMS; i++)
            if (static_cast<const IDirect3DVertexBuffer8*>(tBlock.tState.aptStream[i]) == pxResource)
                tBlock.tState.aptStream[i] = nullptr;
        if (tBlock.tState.ptIndices && static_cast<const IDirect3DIndexBuffer8*>(tBlock.tState.ptIndices) == pxResource)
            tBlock.tState.ptIndices = nullptr;
        for (auto& tValue : tBlock.atTexture)
            if (tValue.second == pxResource) tValue.second = nullptr;
    };
    for (auto& tEntry : tBlocks) forgetIn(tEntry.second);
    if (ptRecordingBlock) forgetIn(*ptRecordingBlock);
}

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

HRESULT D3D8Device::TestCooperativeLevel() { return isLost ? D3DERR_DEVICENOTRESET : D3D_OK; }

HRESULT D3D8Device::GetDirect3D(IDirect3D8** pptD3D) {
    if (!pptD3D) return D3DERR_INVALIDCALL;
    ptD3D->AddRef();
    *pptD3D = ptD3D;
    return D3D_OK;
}

HRESULT D3D8Device::GetDeviceCaps(D3DCAPS8* ptCaps) {
    if (!ptCaps) return D3DERR_INVALIDCALL;
    *ptCaps = tCaps;
    return D3D_OK;
}

HRESULT D3D8Device::GetDisplayMode(D3DDISPLAYMODE* ptMode) {
    if (!ptMode) return D3DERR_INVALIDCALL;
    *ptMode = D3DDISPLAYMODE{tParams.BackBufferWidth, tParams.BackBufferHeight, 60, tParams.BackBufferFormat};
    return D3D_OK;
}

HRESULT D3D8Device::ResourceManagerDiscardBytes(DWORD nBytes) {
    (void)nBytes;
    Record(Call(D3D8OP_DISCARDRESOURCES));
    return D3D_OK;
}

HRESULT D3D8Device::Reset(D3DPRESENT_PARAMETERS* ptParams) {
    if (!ptParams) return D3DERR_INVALIDCALL;
    HRESULT hResult = D3D_OK;
    // The device lets go of targets of its own first: only the caller's references keep one.
    UseTargets(ptBackColour, ptBackDepth);
    if (nDefaultPool > 0)
        hResult = D3DERR_INVALIDCALL;
    else if (isNull && NullTakeResetFailure())
        hResult = D3DERR_DEVICELOST;
    if (hResult == D3D_OK) {
        D3DPRESENT_PARAMETERS tOld = tParams;
        tParams = *ptParams;
        if (tParams.BackBufferWidth == 0) tParams.BackBufferWidth = tOld.BackBufferWidth;
        if (tParams.BackBufferHeight == 0) tParams.BackBufferHeight = tOld.BackBufferHeight;
        hResult = OnReset();
        if (hResult == D3D_OK) {
            // A reset sets every state back to its default, as the platform's does, and
            // forgets the state blocks, which its callers make again.
            tBlocks.clear();
            ptRecordingBlock.reset();
            SetDefaults();
            MakeBackSurfaces();
            OnDefaults();
            OnViewport();
            isLost = false;
            isInScene = false;
        } else {
            tParams = tOld;
        }
    }
    Record(Call(D3D8OP_RESET, (uint32_t)hResult, (uint32_t)ptParams->Windowed, ptParams->BackBufferWidth,
                ptParams->BackBufferHeight));
    return hResult;
}

HRESULT D3D8Device::Present(const RECT* ptSource, const RECT* ptDest, HWND hOverride, const void* ptDirty) {
    (void)ptSource, (void)ptDest, (void)hOverride, (void)ptDirty;
    HRESULT hResult = D3D_OK;
    if (isLost || (isNull && NullTakeLost()))
        hResult = D3DERR_DEVICELOST;
    else
        hResult = OnPresent();
    if (hResult == D3DERR_DEVICELOST) isLost = true;
    Record(Call(D3D8OP_PRESENT, (uint32_t)hResult));
    return hResult;
}

HRESULT D3D8Device::CreateTexture(UINT nWidth, UINT nHeight, UINT nLevels, DWORD nUsage, D3DFORMAT eFormat,
                                  D3DPOOL ePool, IDirect3DTexture8** pptTexture) {
    if (!pptTexture || nWidth == 0 || nHeight == 0 || FormatRowBytes(eFormat, 1) == 0) return D3DERR_INVALIDCALL;
    *pptTexture = nullptr;
    Texture* ptTexture = new Texture;
    ptTexture->eFormat = eFormat;
    ptTexture->nUsage = nUsage;
    UINT nWidthOf = nWidth, nHeightOf = nHeight;
    for (UINT i = 0; nLevels == 0 || i < nLevels; i++) {
        ptTexture->atLevels.push_back(NewLevel(eFormat, nWidthOf, nHeightOf));
        if (nWidthOf == 1 && nHeightOf == 1) break;
        nWidthOf = nWidthOf > 1 ? nWidthOf / 2 : 1;
        nHeightOf = nHeightOf > 1 ? nHeightOf / 2 : 1;
    }
    ptTexture->Attach(ptLink, ePool);
    *pptTexture = ptTexture;
    Record(Call(D3D8OP_CREATETEXTURE, nWidth, nHeight, eFormat, ePool, 0, static_cast<IDirect3DBaseTexture8*>(ptTexture)));
    return D3D_OK;
}

HRESULT D3D8Device::CreateVertexBuffer(UINT nLength, DWORD nUsage, DWORD nFVF, D3DPOOL ePool,
                                       IDirect3DVertexBuffer8** pptBuffer) {
    if (!pptBuffer || nLength == 0) return D3DERR_INVALIDCALL;
    *pptBuffer = nullptr;
    if (isNull && NullTakeBufferFailure()) {
        Record(Call(D3D8OP_CREATEVB, nLength, nUsage, nFVF, ePool));
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    VertexBuffer* ptBuffer = new VertexBuffer;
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
    if (!ptSurface || isLost || ptSurface->eFormat != D3DFMT_A8R8G8B8) return D3DERR_INVALIDCALL;
    Level& tLevel = ptSurface->GetLevel();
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
    ptSurface->tOwn = Level{nWidth, nHeight, FormatRowBytes(eFormat, nWidth), {}};
    ptSurface->ptLink = ptLink;  // not attached: it counts in no pool
    ptSurface->ePool = D3DPOOL_DEFAULT;
    return ptSurface;
}

void D3D8Device::MakeBackSurfaces() {
    D3DFORMAT eColour = tParams.BackBufferFormat == D3DFMT_R5G6B5 ? D3DFMT_R5G6B5 : D3DFMT_X8R8G8B8;
    Surface* ptColour = NewBackSurface(SURFACE_TARGET, eColour, tParams.BackBufferWidth, tParams.BackBufferHeight, ptLink);
    Surface* ptDepthOf = tParams.EnableAutoDepthStencil
                             ? NewBackSurface(SURFACE_DEPTH, tParams.AutoDepthStencilFormat, tParams.BackBufferWidth,
                                              tParams.BackBufferHeight, ptLink)
                             : nullptr;
    ptColour->eMultiSample = tParams.MultiSampleType;
    if (ptDepthOf) ptDepthOf->eMultiSample = tParams.MultiSampleType;
    UseTargets(ptColour, ptDepthOf);
    if (ptBackColour) ptBackColour->Release();
    if (ptBackDepth) ptBackDepth->Release();
    ptBackColour = ptColour;
    ptBackDepth = ptDepthOf;
}

void D3D8Device::UseTargets(Surface* ptNewTarget, Surface* ptNewDepth) {
    Surface* ptOldTarget = ptTarget;
    Surface* ptOldDepth = ptDepth;
    if (ptNewTarget) ptNewTarget->AddRef();
    if (ptNewDepth) ptNewDepth->AddRef();
    ptTarget = ptNewTarget;
    ptDepth = ptNewDepth;
    if (ptTarget) {
        s.tViewport = D3DVIEWPORT8{0, 0, TargetWidth(), TargetHeight(), 0.0f, 1.0f};
        OnTargetChanged();
        OnViewport();
    }
    // Released after the switch: a backend may delete the pixels of the last reference.
    if (ptOldTarget) ptOldTarget->Release();
    if (ptOldDepth) ptOldDepth->Release();
}

void D3D8Device::ReleaseTargets() {
    for (Surface** pptSurface : {&ptTarget, &ptDepth, &ptBackColour, &ptBackDepth}) {
        if (*pptSurface) (*pptSurface)->Release();
        *pptSurface = nullptr;
    }
}

// Whether the device takes a multisample type: none, or the platform's types (2 to 16 samples),
// which the gl backend draws single-sampled (what is drawn is the same, with rougher edges).
bool D3D8Device::TakesMultiSample(D3DMULTISAMPLE_TYPE eMultiSample) const {
    return eMultiSample == D3DMULTISAMPLE_NONE || (eMultiSample >= 2 && eMultiSample <= 16);
}

bool D3D8Device::FitsTexture(UINT nWidth, UINT nHeight) const {
    UINT nMaxWidth = tCaps.MaxTextureWidth ? tCaps.MaxTextureWidth : 4096;
    UINT nMaxHeight = tCaps.MaxTextureHeight ? tCaps.MaxTextureHeight : 4096;
    return nWidth && nHeight && nWidth <= nMaxWidth && nHeight <= nMaxHeight;
}

// A render target or depth surface of the default pool, after the checks both share.
HRESULT D3D8Device::NewPoolSurface(SurfaceKind eKind, UINT nWidth, UINT nHeight, D3DFORMAT eFormat, bool isFormatKnown,
                                   D3DMULTISAMPLE_TYPE eMultiSample, bool isLockable, IDirect3DSurface8** pptSurface) {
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
        ptSurface->Attach(ptLink, D3DPOOL_DEFAULT);
        *pptSurface = ptSurface;
    }
    Record(Call(isTarget ? D3D8OP_CREATERENDERTARGET : D3D8OP_CREATEDEPTHSTENCIL, nWidth, nHeight, eFormat,
                eMultiSample, isLockable, ptSurface ? static_cast<IDirect3DSurface8*>(ptSurface) : nullptr));
    return hResult;
}

HRESULT D3D8Device::CreateRenderTarget(UINT nWidth, UINT nHeight, D3DFORMAT eFormat, D3DMULTISAMPLE_TYPE eMultiSample,
                                       BOOL isLockable, IDirect3DSurface8** pptSurface) {
    bool isKnown = eFormat == D3DFMT_X8R8G8B8 || eFormat == D3DFMT_A8R8G8B8 || eFormat == D3DFMT_R5G6B5;
    return NewPoolSurface(SURFACE_TARGET, nWidth, nHeight, eFormat, isKnown, eMultiSample, isLockable != 0, pptSurface);
}

HRESULT D3D8Device::CreateDepthStencilSurface(UINT nWidth, UINT nHeight, D3DFORMAT eFormat,
                                              D3DMULTISAMPLE_TYPE eMultiSample, IDirect3DSurface8** pptSurface) {
    bool isKnown = eFormat == D3DFMT_D24X8 || eFormat == D3DFMT_D24S8 || eFormat == D3DFMT_D16;
    return NewPoolSurface(SURFACE_DEPTH, nWidth, nHeight, eFormat, isKnown, eMultiSample, false, pptSurface);
}

HRESULT D3D8Device::CreateCubeTexture(UINT nEdge, UINT nLevels, DWORD nUsage, D3DFORMAT eFormat, D3DPOOL ePool,
                                      IDirect3DCubeTexture8** pptCube) {
    // A cube is drawn from, never into: faces are rendered into a target and copied in.
    bool isValid = pptCube && FitsTexture(nEdge, nEdge) && FormatRowBytes(eFormat, 1) != 0 &&
                   !(nUsage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL));
    HRESULT hResult = isValid ? D3D_OK : D3DERR_INVALIDCALL;
    if (isValid && isNull && NullTakeSurfaceFailure()) hResult = D3DERR_OUTOFVIDEOMEMORY;
    CubeTexture* ptCube = nullptr;
    if (pptCube) *pptCube = nullptr;
    if (hResult == D3D_OK) {
        ptCube = new CubeTexture;
        ptCube->eFormat = eFormat;
        ptCube->nUsage = nUsage;
        for (UINT nFace = 0; nFace < D3D8_CUBE_FACES; nFace++) {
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
    POINT tTo;
};

// Whether a piece lies inside both levels; block formats move whole blocks only.
static bool PieceFits(const CopyPiece& t, D3DFORMAT eFormat, const Level& tSource, const Level& tDest) {
    const RECT& r = t.tFrom;
    if (r.left < 0 || r.top < 0 || r.left >= r.right || r.top >= r.bottom || r.right > (int)tSource.nWidth ||
        r.bottom > (int)tSource.nHeight || t.tTo.x < 0 || t.tTo.y < 0)
        return false;
    int64_t nWidth = r.right - r.left, nHeight = r.bottom - r.top;
    if (t.tTo.x + nWidth > (int64_t)tDest.nWidth || t.tTo.y + nHeight > (int64_t)tDest.nHeight) return false;
    if (IsBlockFormat(eFormat)) {
        bool isWholeX = nWidth % 4 == 0 || (r.right == (int)tSource.nWidth && t.tTo.x + nWidth == tDest.nWidth);
        bool isWholeY = nHeight % 4 == 0 || (r.bottom == (int)tSource.nHeight && t.tTo.y + nHeight == tDest.nHeight);
        if (r.left % 4 || r.top % 4 || t.tTo.x % 4 || t.tTo.y % 4 || !isWholeX || !isWholeY) return false;
    }
    return true;
}

static void CopyPieceRows(const CopyPiece& t, D3DFORMAT eFormat, const Level& tSource, Level& tDest) {
    const RECT& r = t.tFrom;
    UINT nRowBytes = FormatRowBytes(eFormat, (UINT)(r.right - r.left));
    UINT nRows = FormatRows(eFormat, (UINT)(r.bottom - r.top));
    size_t nFrom = (size_t)FormatRows(eFormat, (UINT)r.top) * tSource.nPitch + FormatRowBytes(eFormat, (UINT)r.left);
    size_t nTo = (size_t)FormatRows(eFormat, (UINT)t.tTo.y) * tDest.nPitch + FormatRowBytes(eFormat, (UINT)t.tTo.x);
    for (UINT i = 0; i < nRows; i++)
        memcpy(tDest.anData.data() + nTo + (size_t)i * tDest.nPitch, tSource.anData.data() + nFrom + (size_t)i * tSource.nPitch,
               nRowBytes);
}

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
        if (nRects == 0) atPieces.push_back(CopyPiece{RECT{0, 0, (int)tSource.nWidth, (int)tSource.nHeight}, POINT{0, 0}});
        for (UINT i = 0; i < nRects; i++)
            atPieces.push_back(CopyPiece{ptRects[i], ptPoints ? ptPoints[i] : POINT{ptRects[i].left, ptRects[i].top}});
        for (const CopyPiece& t : atPieces)
            if (!PieceFits(t, ptSource->eFormat, tSource, tDest)) hResult = D3DERR_INVALIDCALL;
    }
    D3D8Call tCall = Call(D3D8OP_COPYRECTS, (uint32_t)hResult, nRects, 0, 0, 0, ptSourceOf);
    tCall.q = ptDestOf;
    Record(tCall);
    if (hResult != D3D_OK) return hResult;
    if (ptSource->eKind == SURFACE_TARGET) {
        Level& tOwn = ptSource->tOwn;
        if (tOwn.anData.empty()) tOwn.anData.assign((size_t)tOwn.nPitch * FormatRows(ptSource->eFormat, tOwn.nHeight), 0);
        if (!isLost) OnReadTarget(ptSource);
    }
    for (const CopyPiece& t : atPieces) CopyPieceRows(t, ptSource->eFormat, ptSource->GetLevel(), ptDest->GetLevel());
    ptDest->MarkDirty();
    if (ptDest->eKind == SURFACE_TARGET && !isLost) OnWriteTarget(ptDest);
    return D3D_OK;
}

HRESULT D3D8Device::SetRenderTarget(IDirect3DSurface8* ptTargetOf, IDirect3DSurface8* ptDepthOf) {
    Surface* ptNewTarget = ptTargetOf ? static_cast<Surface*>(ptTargetOf) : ptTarget;
    Surface* ptNewDepth = static_cast<Surface*>(ptDepthOf);
    bool isValid = ptNewTarget && ptNewTarget->eKind == SURFACE_TARGET && ptNewTarget->ptLink == ptLink &&
                   !ptRecordingBlock;
    // The depth surface covers the target, with the same multisampling.
    if (isValid && ptNewDepth)
        isValid = ptNewDepth->eKind == SURFACE_DEPTH && ptNewDepth->ptLink == ptLink &&
                  ptNewDepth->tOwn.nWidth >= ptNewTarget->tOwn.nWidth &&
                  ptNewDepth->tOwn.nHeight >= ptNewTarget->tOwn.nHeight &&
                  ptNewDepth->eMultiSample == ptNewTarget->eMultiSample;
    HRESULT hResult = isValid ? D3D_OK : D3DERR_INVALIDCALL;
    D3D8Call tCall = Call(D3D8OP_SETRENDERTARGET, (uint32_t)hResult, 0, 0, 0, 0, ptTargetOf);
    tCall.q = ptDepthOf;
    Record(tCall);
    if (isValid) UseTargets(ptNewTarget, ptNewDepth);
    return hResult;
}

HRESULT D3D8Device::GetRenderTarget(IDirect3DSurface8** pptTarget) {
    if (!pptTarget) return D3DERR_INVALIDCALL;
    *pptTarget = ptTarget;
    ptTarget->AddRef();
    return D3D_OK;
}

HRESULT D3D8Device::GetDepthStencilSurface(IDirect3DSurface8** pptDepth) {
    if (!pptDepth) return D3DERR_INVALIDCALL;
    *pptDepth = ptDepth;
    if (!ptDepth) return D3DERR_NOTFOUND;
    ptDepth->AddRef();
    return D3D_OK;
}

HRESULT D3D8Device::BeginScene() {
    Record(Call(D3D8OP_BEGINSCENE));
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

HRESULT D3D8Device::Clear(DWORD nRects, const void* ptRects, DWORD nFlags, D3DCOLOR nColour, float vZ,
                          DWORD nStencil) {
    (void)nRects, (void)ptRects;
    D3D8Call tCall = Call(D3D8OP_CLEAR, nFlags, nColour, nStencil);
    tCall.f = vZ;
    Record(tCall);
    // Clearing the depth or stencil of a target without one is refused, as the platform does (a
    // depth surface of our own without stencil bits has no stencil to clear).
    if ((nFlags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !ptDepth) return D3DERR_INVALIDCALL;
    if ((nFlags & D3DCLEAR_STENCIL) && !ptDepth->isBackBuffer && ptDepth->eFormat != D3DFMT_D24S8)
        return D3DERR_INVALIDCALL;
    if (isLost) return D3D_OK;
    OnClear(nFlags, nColour, vZ, nStencil);
    return D3D_OK;
}

static D3DMATRIX* TransformSlot(DeviceState& s, D3DTRANSFORMSTATETYPE eState) {
    switch (eState) {
        case D3DTS_WORLD: return &s.tWorld;
        case D3DTS_VIEW: return &s.tView;
        case D3DTS_PROJECTION: return &s.tProjection;
        default:
            if (eState >= D3DTS_TEXTURE0 && eState < D3DTS_TEXTURE0 + D3D8_STAGES)
                return &s.atTexture[eState - D3DTS_TEXTURE0];
            return nullptr;
    }
}

HRESULT D3D8Device::SetTransform(D3DTRANSFORMSTATETYPE eState, const D3DMATRIX* ptMatrix) {
    D3DMATRIX* ptSlot = TransformSlot(s, eState);
    if (!ptSlot || !ptMatrix) return D3DERR_INVALIDCALL;
    *ptSlot = *ptMatrix;
    isTransformDirty = true;
    if (IsRecording()) {
        D3D8Call tCall = Call(D3D8OP_SETTRANSFORM, eState);
        tCall.tMatrix = *ptMatrix;
        Record(tCall);
    }
    return D3D_OK;
}

HRESULT D3D8Device::GetTransform(D3DTRANSFORMSTATETYPE eState, D3DMATRIX* ptMatrix) {
    D3DMATRIX* ptSlot = TransformSlot(s, eState);
    if (!ptSlot || !ptMatrix) return D3DERR_INVALIDCALL;
    *ptMatrix = *ptSlot;
    return D3D_OK;
}

HRESULT D3D8Device::SetViewport(const D3DVIEWPORT8* ptViewport) {
    if (!ptViewport) return D3DERR_INVALIDCALL;
    D3D8Call tCall = Call(D3D8OP_SETVIEWPORT, ptViewport->X, ptViewport->Y, ptViewport->Width, ptViewport->Height);
    tCall.f = ptViewport->MinZ;
    tCall.g = ptViewport->MaxZ;
    Record(tCall);
    if ((uint64_t)ptViewport->X + ptViewport->Width > TargetWidth() ||
        (uint64_t)ptViewport->Y + ptViewport->Height > TargetHeight() || ptViewport->MinZ < 0.0f ||
        ptViewport->MaxZ > 1.0f || ptViewport->MinZ > ptViewport->MaxZ)
        return D3DERR_INVALIDCALL;
    s.tViewport = *ptViewport;
    OnViewport();
    return D3D_OK;
}

HRESULT D3D8Device::GetViewport(D3DVIEWPORT8* ptViewport) {
    if (!ptViewport) return D3DERR_INVALIDCALL;
    *ptViewport = s.tViewport;
    return D3D_OK;
}

HRESULT D3D8Device::SetMaterial(const D3DMATERIAL8* ptMaterial) {
    if (!ptMaterial) return D3DERR_INVALIDCALL;
    s.tMaterial = *ptMaterial;
    isLightDirty = true;
    Record(Call(D3D8OP_SETMATERIAL));
    return D3D_OK;
}

HRESULT D3D8Device::GetMaterial(D3DMATERIAL8* ptMaterial) {
    if (!ptMaterial) return D3DERR_INVALIDCALL;
    *ptMaterial = s.tMaterial;
    return D3D_OK;
}

HRESULT D3D8Device::SetLight(DWORD nIndex, const D3DLIGHT8* ptLight) {
    if (!ptLight || nIndex >= D3D8_LIGHTS) return D3DERR_INVALIDCALL;
    s.atLight[nIndex] = *ptLight;
    isLightDirty = true;
    Record(Call(D3D8OP_SETLIGHT, nIndex, ptLight->Type));
    return D3D_OK;
}

HRESULT D3D8Device::LightEnable(DWORD nIndex, BOOL isEnable) {
    if (nIndex >= D3D8_LIGHTS) return D3DERR_INVALIDCALL;
    s.aisLightOn[nIndex] = isEnable != 0;
    isLightDirty = true;
    Record(Call(D3D8OP_LIGHTENABLE, nIndex, isEnable != 0));
    return D3D_OK;
}

HRESULT D3D8Device::SetClipStatus(const D3DCLIPSTATUS8* ptStatus) {
    if (!ptStatus) return D3DERR_INVALIDCALL;
    s.tClipStatus = *ptStatus;
    Record(Call(D3D8OP_SETCLIPSTATUS, ptStatus->ClipUnion, ptStatus->ClipIntersection));
    return D3D_OK;
}

HRESULT D3D8Device::GetClipStatus(D3DCLIPSTATUS8* ptStatus) {
    if (!ptStatus) return D3DERR_INVALIDCALL;
    *ptStatus = s.tClipStatus;
    return D3D_OK;
}

HRESULT D3D8Device::SetRenderState(D3DRENDERSTATETYPE eState, DWORD nValue) {
    Record(Call(D3D8OP_SETRENDERSTATE, eState, nValue));
    if (eState >= D3D8_RENDERSTATES) return D3DERR_INVALIDCALL;
    if (ptRecordingBlock) {
        for (auto& tValue : ptRecordingBlock->atRender)
            if (tValue.first == eState) return tValue.second = nValue, D3D_OK;
        ptRecordingBlock->atRender.push_back({eState, nValue});
        return D3D_OK;
    }
    s.anRender[eState] = nValue;
    OnRenderState(eState, nValue);
    return D3D_OK;
}

HRESULT D3D8Device::GetRenderState(D3DRENDERSTATETYPE eState, DWORD* pnValue) {
    if (eState >= D3D8_RENDERSTATES || !pnValue) return D3DERR_INVALIDCALL;
    *pnValue = s.anRender[eState];
    return D3D_OK;
}

HRESULT D3D8Device::SetTexture(DWORD nStage, IDirect3DBaseTexture8* ptTexture) {
    Record(Call(D3D8OP_SETTEXTURE, nStage, 0, 0, 0, 0, ptTexture));
    if (nStage >= D3D8_STAGES) return D3DERR_INVALIDCALL;
    if (ptRecordingBlock) {
        for (auto& tValue : ptRecordingBlock->atTexture)
            if (tValue.first == nStage) return tValue.second = ptTexture, D3D_OK;
        ptRecordingBlock->atTexture.push_back({nStage, ptTexture});
        return D3D_OK;
    }
    s.aptTexture[nStage] = ptTexture;
    isStageDirty = true;
    return D3D_OK;
}

HRESULT D3D8Device::GetTexture(DWORD nStage, IDirect3DBaseTexture8** pptTexture) {
    if (nStage >= D3D8_STAGES || !pptTexture) return D3DERR_INVALIDCALL;
    *pptTexture = s.aptTexture[nStage];
    if (*pptTexture) (*pptTexture)->AddRef();
    return D3D_OK;
}

HRESULT D3D8Device::SetTextureStageState(DWORD nStage, D3DTEXTURESTAGESTATETYPE eState, DWORD nValue) {
    Record(Call(D3D8OP_SETSTAGESTATE, nStage, eState, nValue));
    if (nStage >= D3D8_STAGES || eState >= D3D8_STAGESTATES) return D3DERR_INVALIDCALL;
    if (ptRecordingBlock) {
        for (StateBlock::StageValue& tValue : ptRecordingBlock->atStage)
            if (tValue.nStage == nStage && tValue.nState == eState) return tValue.nValue = nValue, D3D_OK;
        ptRecordingBlock->atStage.push_back({nStage, (DWORD)eState, nValue});
        return D3D_OK;
    }
    s.aanStage[nStage][eState] = nValue;
    isStageDirty = true;
    return D3D_OK;
}

HRESULT D3D8Device::GetTextureStageState(DWORD nStage, D3DTEXTURESTAGESTATETYPE eState, DWORD* pnValue) {
    if (nStage >= D3D8_STAGES || eState >= D3D8_STAGESTATES || !pnValue) return D3DERR_INVALIDCALL;
    *pnValue = s.aanStage[nStage][eState];
    return D3D_OK;
}

HRESULT D3D8Device::DrawPrimitive(D3DPRIMITIVETYPE eType, UINT nStartVertex, UINT nCount) {
    Record(Call(D3D8OP_DRAW, eType, nStartVertex, nCount));
    UINT nVertices = VertexCount(eType, nCount);
    VertexBuffer* ptStream = s.aptStream[0];
    if (!nVertices || !ptStream || !s.anStride[0]) return D3DERR_INVALIDCALL;
    if ((uint64_t)(nStartVertex + (uint64_t)nVertices) * s.anStride[0] > ptStream->anData.size())
        return D3DERR_INVALIDCALL;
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
    if (((uint64_t)nStartIndex + nIndices) * nIndexBytes > ptIndices->anData.size()) return D3DERR_INVALIDCALL;
    // Every index must name a vertex inside the stream: a bad index would read outside its memory.
    const BYTE* pnIndex = ptIndices->anData.data() + (size_t)nStartIndex * nIndexBytes;
    uint64_t nStreamVertices = ptStream->anData.size() / s.anStride[0];
    // The largest index decides; read with a fixed width so that the loop stays a plain scan.
    uint32_t nHighest = 0;
    for (UINT i = 0; i < nIndices; i++) {
        uint32_t nIndex = 0;
        if (nIndexBytes == 2) {
            uint16_t n16;
            memcpy(&n16, pnIndex + (size_t)i * 2, 2);
            nIndex = n16;
        } else {
            memcpy(&nIndex, pnIndex + (size_t)i * 4, 4);
        }
        nHighest = nIndex > nHighest ? nIndex : nHighest;
    }
    if ((uint64_t)s.nBaseVertex + nHighest >= nStreamVertices) return D3DERR_INVALIDCALL;
    if (!ShaderStreamsHold((uint64_t)s.nBaseVertex + nHighest)) return D3DERR_INVALIDCALL;
    if (!isLost)
        OnDraw(eType, nMinIndex, nVertices, nCount, pnIndex, ptIndices->eFormat, nullptr, 0);
    return D3D_OK;
}

HRESULT D3D8Device::DrawPrimitiveUP(D3DPRIMITIVETYPE eType, UINT nCount, const void* pVertices, UINT nStride) {
    Record(Call(D3D8OP_DRAWUP, eType, nStride, nCount));
    UINT nVertices = VertexCount(eType, nCount);
    if (!nVertices || !pVertices || !nStride) return D3DERR_INVALIDCALL;
    // The call replaces the stream 0 binding, as the platform's does.
    s.aptStream[0] = nullptr;
    s.anStride[0] = 0;
    if (!isLost) OnDraw(eType, 0, nVertices, nCount, nullptr, D3DFMT_UNKNOWN, pVertices, nStride);
    return D3D_OK;
}

HRESULT D3D8Device::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE eType, UINT nMinIndex, UINT nVertices, UINT nCount,
                                           const void* pIndices, D3DFORMAT eIndexFormat, const void* pVertices,
                                           UINT nStride) {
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
    if (nLowest < nMinIndex || nHighest >= (uint64_t)nMinIndex + nVertices) return D3DERR_INVALIDCALL;
    s.aptStream[0] = nullptr;
    s.anStride[0] = 0;
    s.ptIndices = nullptr;
    s.nBaseVertex = 0;
    if (!isLost) OnDraw(eType, nMinIndex, nVertices, nCount, pIndices, eIndexFormat, pVertices, nStride);
    return D3D_OK;
}

// Handles are never given twice, not even by another device.
static DWORD g_nNextShader = 0x10000;

VertexShaderRecord* D3D8Device::FindShader(DWORD nHandle) {
    auto it = tShaders.find(nHandle);
    return it == tShaders.end() ? nullptr : &it->second;
}

HRESULT D3D8Device::CreateVertexShader(const DWORD* pnDeclaration, const DWORD* pnFunction, DWORD* pnHandle,
                                       DWORD nUsage) {
    if (pnHandle) *pnHandle = 0;
    VertexShaderRecord tShader;
    std::string zError;
    // The longest program: the version, 128 instructions of at most five tokens, the end.
    size_t nTokens = 0;
    if (pnFunction) {
        nTokens = 1;
        while (nTokens < 2 + 5 * D3D8_VS_MAX_INSTRUCTIONS && pnFunction[nTokens] != D3DSIO_END) nTokens++;
        nTokens++;
    }
    bool isMade = pnHandle && Shader_ParseDeclaration(pnDeclaration, &tShader.atInputs) &&
                  Shader_Translate(pnFunction, nTokens, tShader.atInputs, &tShader.zGlsl, &zError);
    if (isMade) {
        tShader.anFunction.assign(pnFunction, pnFunction + nTokens);
        isMade = OnCreateShader(&tShader);
    }
    DWORD nHandle = isMade ? g_nNextShader++ : 0;
    Record(Call(D3D8OP_CREATEVS, nHandle, nUsage));
    if (!isMade) return D3DERR_INVALIDCALL;
    tShaders[nHandle] = std::move(tShader);
    *pnHandle = nHandle;
    return D3D_OK;
}

HRESULT D3D8Device::SetVertexShader(DWORD nHandle) {
    Record(Call(D3D8OP_SETVERTEXSHADER, nHandle));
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
    OnDeleteShader(ptShader);
    tShaders.erase(nHandle);
    if (s.nVertexShader == nHandle) s.nVertexShader = 0;
    return D3D_OK;
}

HRESULT D3D8Device::SetVertexShaderConstant(DWORD nRegister, const void* pxData, DWORD nCount) {
    D3D8Call tCall = Call(D3D8OP_SETVSCONSTANT, nRegister, nCount);
    bool isValid = pxData && nCount && (uint64_t)nRegister + nCount <= D3D8_VS_CONSTANTS;
    if (isValid) {
        memcpy(aavConstant[nRegister], pxData, (size_t)nCount * 16);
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

bool D3D8Device::ShaderStreamsHold(uint64_t nLast) const {
    auto it = tShaders.find(s.nVertexShader);
    if (it == tShaders.end()) return true;
    for (const ShaderInput& t : it->second.atInputs) {
        const VertexBuffer* ptStream = s.aptStream[t.nStream];
        UINT nStride = s.anStride[t.nStream];
        if (!ptStream || !nStride) return false;
        if (nLast * nStride + t.nOffset + Shader_TypeBytes(t.nType) > ptStream->anData.size()) return false;
    }
    return true;
}

HRESULT D3D8Device::SetStreamSource(UINT nStream, IDirect3DVertexBuffer8* ptBuffer, UINT nStride) {
    Record(Call(D3D8OP_SETSTREAMSOURCE, nStream, nStride, 0, 0, 0, ptBuffer));
    if (nStream >= D3D8_STREAMS) return D3DERR_INVALIDCALL;
    s.aptStream[nStream] = static_cast<VertexBuffer*>(ptBuffer);
    s.anStride[nStream] = nStride;
    return D3D_OK;
}

HRESULT D3D8Device::GetStreamSource(UINT nStream, IDirect3DVertexBuffer8** pptBuffer, UINT* pnStride) {
    if (nStream >= D3D8_STREAMS || !pptBuffer || !pnStride) return D3DERR_INVALIDCALL;
    *pptBuffer = s.aptStream[nStream];
    if (*pptBuffer) (*pptBuffer)->AddRef();
    *pnStride = s.anStride[nStream];
    return D3D_OK;
}

HRESULT D3D8Device::SetIndices(IDirect3DIndexBuffer8* ptBuffer, UINT nBaseVertex) {
    Record(Call(D3D8OP_SETINDICES, nBaseVertex, 0, 0, 0, 0, ptBuffer));
    s.ptIndices = static_cast<IndexBuffer*>(ptBuffer);
    s.nBaseVertex = nBaseVertex;
    return D3D_OK;
}

HRESULT D3D8Device::GetIndices(IDirect3DIndexBuffer8** pptBuffer, UINT* pnBaseVertex) {
    if (!pptBuffer || !pnBaseVertex) return D3DERR_INVALIDCALL;
    *pptBuffer = s.ptIndices;
    if (*pptBuffer) (*pptBuffer)->AddRef();
    *pnBaseVertex = s.nBaseVertex;
    return D3D_OK;
}

/*
==============================================================================
STATE BLOCKS
==============================================================================
*/
// Handles count up across every device, so that a block of one device is never taken for one of
// another made later at the same address.
static DWORD g_nNextBlock = 1;

StateBlock* D3D8Device::FindBlock(DWORD nHandle) {
    auto itBlock = tBlocks.find(nHandle);
    return itBlock == tBlocks.end() ? nullptr : &itBlock->second;
}

HRESULT D3D8Device::CreateStateBlock(D3DSTATEBLOCKTYPE eType, DWORD* pnHandle) {
    bool isRefused = !pnHandle || eType != D3DSBT_ALL || ptRecordingBlock || isLost;
    DWORD nHandle = isRefused ? 0 : g_nNextBlock++;
    Record(Call(D3D8OP_STATEBLOCK, D3D8SB_CREATE, nHandle, isRefused));
    if (isRefused) return D3DERR_INVALIDCALL;
    StateBlock& tBlock = tBlocks[nHandle];
    tBlock.isAll = true;
    tBlock.tState = s;
    *pnHandle = nHandle;
    return D3D_OK;
}

HRESULT D3D8Device::BeginStateBlock() {
    bool isRefused = ptRecordingBlock != nullptr || isLost;
    Record(Call(D3D8OP_STATEBLOCK, D3D8SB_BEGIN, 0, isRefused));
    if (isRefused) return D3DERR_INVALIDCALL;
    ptRecordingBlock.reset(new StateBlock());
    return D3D_OK;
}

HRESULT D3D8Device::EndStateBlock(DWORD* pnHandle) {
    bool isRefused = !pnHandle || !ptRecordingBlock;
    DWORD nHandle = isRefused ? 0 : g_nNextBlock++;
    Record(Call(D3D8OP_STATEBLOCK, D3D8SB_END, nHandle, isRefused));
    if (isRefused) return D3DERR_INVALIDCALL;
    tBlocks[nHandle] = std::move(*ptRecordingBlock);
    ptRecordingBlock.reset();
    *pnHandle = nHandle;
    return D3D_OK;
}

HRESULT D3D8Device::ApplyStateBlock(DWORD nHandle) {
    StateBlock* ptBlock = ptRecordingBlock ? nullptr : FindBlock(nHandle);
    Record(Call(D3D8OP_STATEBLOCK, D3D8SB_APPLY, nHandle, ptBlock == nullptr));
    if (!ptBlock) return D3DERR_INVALIDCALL;
    if (ptBlock->isAll) {
        DeviceState tCopy = ptBlock->tState;  // the Set* calls may not touch the block meanwhile
        ApplyWholeState(tCopy);
        return D3D_OK;
    }
    StateBlock tCopy = *ptBlock;
    for (const auto& tValue : tCopy.atRender) SetRenderState((D3DRENDERSTATETYPE)tValue.first, tValue.second);
    for (const StateBlock::StageValue& tValue : tCopy.atStage)
        SetTextureStageState(tValue.nStage, (D3DTEXTURESTAGESTATETYPE)tValue.nState, tValue.nValue);
    for (const auto& tValue : tCopy.atTexture) SetTexture(tValue.first, tValue.second);
    return D3D_OK;
}

HRESULT D3D8Device::CaptureStateBlock(DWORD nHandle) {
    StateBlock* ptBlock = ptRecordingBlock ? nullptr : FindBlock(nHandle);
    Record(Call(D3D8OP_STATEBLOCK, D3D8SB_CAPTURE, nHandle, ptBlock == nullptr));
    if (!ptBlock) return D3DERR_INVALIDCALL;
    if (ptBlock->isAll) {
        ptBlock->tState = s;
        return D3D_OK;
    }
    for (auto& tValue : ptBlock->atRender) tValue.second = s.anRender[tValue.first];
    for (StateBlock::StageValue& tValue : ptBlock->atStage) tValue.nValue = s.aanStage[tValue.nStage][tValue.nState];
    for (auto& tValue : ptBlock->atTexture) tValue.second = s.aptTexture[tValue.first];
    return D3D_OK;
}

HRESULT D3D8Device::DeleteStateBlock(DWORD nHandle) {
    bool isKnown = tBlocks.erase(nHandle) > 0;
    Record(Call(D3D8OP_STATEBLOCK, D3D8SB_DELETE, nHandle, !isKnown));
    return isKnown ? D3D_OK : D3DERR_INVALIDCALL;
}

void D3D8Device::ApplyWholeState(const DeviceState& t) {
    for (DWORD i = 0; i < D3D8_RENDERSTATES; i++)
        if (t.anRender[i] != s.anRender[i]) SetRenderState((D3DRENDERSTATETYPE)i, t.anRender[i]);
    for (DWORD nStage = 0; nStage < D3D8_STAGES; nStage++) {
        for (DWORD i = 0; i < D3D8_STAGESTATES; i++)
            if (t.aanStage[nStage][i] != s.aanStage[nStage][i])
                SetTextureStageState(nStage, (D3DTEXTURESTAGESTATETYPE)i, t.aanStage[nStage][i]);
        if (t.aptTexture[nStage] != s.aptTexture[nStage]) SetTexture(nStage, t.aptTexture[nStage]);
        D3DTRANSFORMSTATETYPE eTexture = (D3DTRANSFORMSTATETYPE)(D3DTS_TEXTURE0 + nStage);
        if (memcmp(&t.atTexture[nStage], &s.atTexture[nStage], sizeof(D3DMATRIX)) != 0)
            SetTransform(eTexture, &t.atTexture[nStage]);
    }
    for (UINT i = 0; i < D3D8_STREAMS; i++)
        if (t.aptStream[i] != s.aptStream[i] || t.anStride[i] != s.anStride[i])
            SetStreamSource(i, t.aptStream[i], t.anStride[i]);
    if (t.ptIndices != s.ptIndices || t.nBaseVertex != s.nBaseVertex) SetIndices(t.ptIndices, t.nBaseVertex);
    if (t.nVertexShader != s.nVertexShader) SetVertexShader(t.nVertexShader);
    if (memcmp(&t.tWorld, &s.tWorld, sizeof(D3DMATRIX)) != 0) SetTransform(D3DTS_WORLD, &t.tWorld);
    if (memcmp(&t.tView, &s.tView, sizeof(D3DMATRIX)) != 0) SetTransform(D3DTS_VIEW, &t.tView);
    if (memcmp(&t.tProjection, &s.tProjection, sizeof(D3DMATRIX)) != 0) SetTransform(D3DTS_PROJECTION, &t.tProjection);
    if (memcmp(&t.tViewport, &s.tViewport, sizeof(D3DVIEWPORT8)) != 0) SetViewport(&t.tViewport);
    if (memcmp(&t.tMaterial, &s.tMaterial, sizeof(D3DMATERIAL8)) != 0) SetMaterial(&t.tMaterial);
    for (DWORD i = 0; i < D3D8_LIGHTS; i++) {
        if (memcmp(&t.atLight[i], &s.atLight[i], sizeof(D3DLIGHT8)) != 0) SetLight(i, &t.atLight[i]);
        if (t.aisLightOn[i] != s.aisLightOn[i]) LightEnable(i, t.aisLightOn[i]);
    }
}

}  // namespace d3d8
