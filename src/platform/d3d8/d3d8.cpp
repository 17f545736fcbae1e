// The Direct3D object: the adapter list, format and multisample checks, device creation, and the
// choice of backend. One adapter is listed by both backends; the null backend's is configured by
// tests (D3D8Null_Configure), the gl backend's modes come from the display.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/d3d8/d3d8_device.h"

namespace d3d8 {

/*
==============================================================================
THE NULL BACKEND'S ADAPTER AND FAILURES
==============================================================================
*/
static D3D8NullConfig g_tConfig = D3D8Null_DefaultConfig();
static bool g_isLostPending;
static int g_nResetFailures;
static int g_nBufferFailures;
static int g_nSurfaceFailures;
static int g_nCreateFailures;

bool NullTakeLost(void) {
    bool isLost = g_isLostPending;
    g_isLostPending = false;
    return isLost;
}

static bool Take(int* pnCount) {
    if (*pnCount <= 0) return false;
    (*pnCount)--;
    return true;
}

bool NullTakeResetFailure(void) { return Take(&g_nResetFailures); }
bool NullTakeBufferFailure(void) { return Take(&g_nBufferFailures); }
bool NullTakeSurfaceFailure(void) { return Take(&g_nSurfaceFailures); }

IDirect3DDevice8* NewNullDevice(IDirect3D8* ptD3D, const D3DPRESENT_PARAMETERS& tParams, const D3DCAPS8& tCaps) {
    return new D3D8Device(ptD3D, tParams, tCaps, true);
}

/*
==============================================================================
THE DIRECT3D OBJECT
==============================================================================
*/
class Direct3D final : public IDirect3D8 {
public:
    Direct3D(const D3D8NullConfig& tAdapterOf, bool isGlOf) : tAdapter(tAdapterOf), isGl(isGlOf) {}
    unsigned AddRef() override { return ++nRefs; }
    unsigned Release() override {
        if (--nRefs) return nRefs;
        delete this;
        return 0;
    }
    UINT GetAdapterCount() override { return 1; }
    HRESULT GetAdapterIdentifier(UINT nAdapter, DWORD nFlags, D3DADAPTER_IDENTIFIER8* ptIdentifier) override {
        (void)nFlags;
        if (nAdapter != 0 || !ptIdentifier) return D3DERR_INVALIDCALL;
        *ptIdentifier = tAdapter.tIdentifier;
        return D3D_OK;
    }
    UINT GetAdapterModeCount(UINT nAdapter) override { return nAdapter == 0 ? (UINT)tAdapter.atModes.size() : 0; }
    HRESULT EnumAdapterModes(UINT nAdapter, UINT nMode, D3DDISPLAYMODE* ptMode) override {
        if (nAdapter != 0 || nMode >= tAdapter.atModes.size() || !ptMode) return D3DERR_INVALIDCALL;
        *ptMode = tAdapter.atModes[nMode];
        return D3D_OK;
    }
    HRESULT GetAdapterDisplayMode(UINT nAdapter, D3DDISPLAYMODE* ptMode) override {
        if (nAdapter != 0 || !ptMode || tAdapter.atModes.empty()) return D3DERR_INVALIDCALL;
        *ptMode = tAdapter.atModes.back();
        return D3D_OK;
    }
    HRESULT CheckDeviceFormat(UINT nAdapter, D3DDEVTYPE eType, D3DFORMAT eAdapterFormat, DWORD nUsage,
                              D3DRESOURCETYPE eResource, D3DFORMAT eCheckFormat) override {
        (void)eType, (void)eAdapterFormat, (void)eResource;
        if (nAdapter != 0) return D3DERR_INVALIDCALL;
        if (nUsage & D3DUSAGE_DEPTHSTENCIL) return IsDepthFormat(eCheckFormat) ? D3D_OK : D3DERR_NOTAVAILABLE;
        for (D3DFORMAT eRefused : tAdapter.aeRefusedTextureFormats)
            if (eRefused == eCheckFormat) return D3DERR_NOTAVAILABLE;
        return FormatRowBytes(eCheckFormat, 1) ? D3D_OK : D3DERR_NOTAVAILABLE;
    }
    HRESULT CheckDepthStencilMatch(UINT nAdapter, D3DDEVTYPE eType, D3DFORMAT eAdapterFormat, D3DFORMAT eTargetFormat,
                                   D3DFORMAT eDepthFormat) override {
        (void)eType, (void)eAdapterFormat, (void)eTargetFormat;
        if (nAdapter != 0) return D3DERR_INVALIDCALL;
        return IsDepthFormat(eDepthFormat) ? D3D_OK : D3DERR_NOTAVAILABLE;
    }
    HRESULT CheckDeviceMultiSampleType(UINT nAdapter, D3DDEVTYPE eType, D3DFORMAT eFormat, BOOL isWindowed,
                                       D3DMULTISAMPLE_TYPE eMultiSample) override {
        (void)eType, (void)eFormat, (void)isWindowed;
        if (nAdapter != 0) return D3DERR_INVALIDCALL;
        return (int)eMultiSample <= tAdapter.nMaxMultiSample ? D3D_OK : D3DERR_NOTAVAILABLE;
    }
    HRESULT GetDeviceCaps(UINT nAdapter, D3DDEVTYPE eType, D3DCAPS8* ptCaps) override {
        (void)eType;
        if (nAdapter != 0 || !ptCaps) return D3DERR_INVALIDCALL;
        *ptCaps = tAdapter.tCaps;
        return D3D_OK;
    }
    HRESULT CreateDevice(UINT nAdapter, D3DDEVTYPE eType, HWND hFocus, DWORD nBehaviour,
                         D3DPRESENT_PARAMETERS* ptParams, IDirect3DDevice8** pptDevice) override {
        (void)eType;
        if (!pptDevice) return D3DERR_INVALIDCALL;
        *pptDevice = nullptr;
        if (nAdapter != 0 || !ptParams) return D3DERR_INVALIDCALL;
        D3DPRESENT_PARAMETERS tParams = *ptParams;
        HWND hWnd = tParams.hDeviceWindow ? tParams.hDeviceWindow : hFocus;
        HRESULT hResult = D3D_OK;
        if (tParams.EnableAutoDepthStencil && !IsDepthFormat(tParams.AutoDepthStencilFormat))
            hResult = D3DERR_INVALIDCALL;
        else if ((int)tParams.MultiSampleType > tAdapter.nMaxMultiSample)
            hResult = D3DERR_INVALIDCALL;
        else if ((nBehaviour & D3DCREATE_MIXED_VERTEXPROCESSING) && tAdapter.isMixedRefused)
            hResult = D3DERR_INVALIDCALL;
        else if (!isGl && Take(&g_nCreateFailures))
            hResult = D3DERR_NOTAVAILABLE;
        if (hResult == D3D_OK && tParams.BackBufferWidth == 0) hResult = D3DERR_INVALIDCALL;
        if (hResult == D3D_OK) {
            if (isGl) {
                *pptDevice = NewGlDevice(this, hWnd, tParams, tAdapter.tCaps);
                if (!*pptDevice) hResult = D3DERR_NOTAVAILABLE;
            } else {
                *pptDevice = NewNullDevice(this, tParams, tAdapter.tCaps);
            }
        }
        D3D8Call tCall{};
        tCall.eOp = D3D8OP_CREATEDEVICE;
        tCall.a = nBehaviour;
        tCall.b = tParams.BackBufferWidth;
        tCall.c = tParams.BackBufferHeight;
        tCall.d = tParams.BackBufferFormat;
        tCall.e = (uint32_t)hResult;
        tCall.p = *pptDevice;
        RecordCall(tCall);
        return hResult;
    }

private:
    D3D8NullConfig tAdapter;
    bool isGl;
    unsigned nRefs = 1;
    bool IsDepthFormat(D3DFORMAT eFormat) const {
        if (eFormat == D3DFMT_D16) return true;
        for (D3DFORMAT eAccepted : tAdapter.aeDepthFormats)
            if (eAccepted == eFormat) return true;
        return false;
    }
};

IDirect3D8* NewNullDirect3D(void) {
    return new Direct3D(g_tConfig, false);
}

IDirect3D8* NewDirect3D(const D3D8NullConfig& tAdapter, bool isGl) { return new Direct3D(tAdapter, isGl); }

}  // namespace d3d8

/*
==============================================================================
CONFIGURATION AND ENTRY
==============================================================================
*/
D3D8NullConfig D3D8Null_DefaultConfig(void) {
    D3D8NullConfig tConfig{};
    static const UINT anSizes[][2] = {{640, 480}, {800, 600}, {1024, 768}};
    for (D3DFORMAT eFormat : {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5})
        for (const auto& anSize : anSizes) tConfig.atModes.push_back(D3DDISPLAYMODE{anSize[0], anSize[1], 60, eFormat});
    D3DCAPS8& tCaps = tConfig.tCaps;
    tCaps.DeviceType = D3DDEVTYPE_HAL;
    tCaps.RasterCaps = D3DPRASTERCAPS_ZBIAS | D3DPRASTERCAPS_FOGTABLE | D3DPRASTERCAPS_FOGVERTEX;
    // Both backends make textures of any size (OpenGL 2.1 has them): no POW2.
    tCaps.TextureCaps = D3DPTEXTURECAPS_CUBEMAP;
    tCaps.TextureFilterCaps = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MIPFPOINT |
                              D3DPTFILTERCAPS_MIPFLINEAR | D3DPTFILTERCAPS_MAGFPOINT | D3DPTFILTERCAPS_MAGFLINEAR;
    tCaps.StencilCaps = D3DSTENCILCAPS_KEEP | D3DSTENCILCAPS_ZERO | D3DSTENCILCAPS_REPLACE | D3DSTENCILCAPS_INCRSAT |
                        D3DSTENCILCAPS_DECRSAT | D3DSTENCILCAPS_INCR | D3DSTENCILCAPS_DECR;
    tCaps.TextureOpCaps = D3DTEXOPCAPS_DISABLE | D3DTEXOPCAPS_SELECTARG1 | D3DTEXOPCAPS_SELECTARG2 |
                          D3DTEXOPCAPS_MODULATE | D3DTEXOPCAPS_MODULATE2X | D3DTEXOPCAPS_ADD;
    tCaps.MaxTextureWidth = tCaps.MaxTextureHeight = 2048;
    tCaps.MaxAnisotropy = 1;
    tCaps.MaxTextureBlendStages = 8;
    tCaps.MaxSimultaneousTextures = 2;
    tCaps.MaxActiveLights = D3D8_LIGHTS;
    tCaps.MaxStreams = D3D8_STREAMS;
    // vs.1.1 texts are translated (gl) or kept (null); c0 ... c95.
    tCaps.VertexShaderVersion = D3DVS_VERSION(1, 1);
    tCaps.MaxVertexShaderConst = D3D8_VS_CONSTANTS;
    tCaps.MaxPrimitiveCount = 0xFFFFF;
    tCaps.MaxVertexIndex = 0xFFFFFF;
    snprintf(tConfig.tIdentifier.Driver, sizeof(tConfig.tIdentifier.Driver), "null");
    snprintf(tConfig.tIdentifier.Description, sizeof(tConfig.tIdentifier.Description), "Null device");
    tConfig.aeDepthFormats = {D3DFMT_D24S8, D3DFMT_D24X4S4, D3DFMT_D32, D3DFMT_D24X8};
    tConfig.nMaxMultiSample = 4;
    return tConfig;
}

void D3D8Null_Configure(const D3D8NullConfig& tConfig) {
    d3d8::g_tConfig = tConfig;
    d3d8::g_nCreateFailures = tConfig.nCreateFailures;
}
void D3D8Null_InjectLostDevice(void) { d3d8::g_isLostPending = true; }
void D3D8Null_FailResets(int n) { d3d8::g_nResetFailures = n; }
void D3D8Null_FailBufferCreations(int n) { d3d8::g_nBufferFailures = n; }
void D3D8Null_FailSurfaceCreations(int n) { d3d8::g_nSurfaceFailures = n; }

static const char* g_zBackend;  // null: the environment's choice

static const char* ChosenBackend(void) {
    if (g_zBackend) return g_zBackend;
    const char* zEnv = getenv("ZUL_D3D8");
    return zEnv && strcmp(zEnv, "null") == 0 ? "null" : "gl";
}

int D3D8_SetBackend(const char* zName) {
    if (!zName || !zName[0]) {
        g_zBackend = nullptr;
        return 1;
    }
    if (strcmp(zName, "gl") == 0) g_zBackend = "gl";
    else if (strcmp(zName, "null") == 0) g_zBackend = "null";
    else return 0;
    return 1;
}

const char* D3D8_GetBackend(void) { return ChosenBackend(); }

IDirect3D8* Direct3DCreate8(UINT nSdkVersion) {
    if (nSdkVersion != D3D_SDK_VERSION) return nullptr;
    if (strcmp(ChosenBackend(), "null") == 0) return d3d8::NewNullDirect3D();
    return d3d8::NewGlDirect3D();
}
