// The Direct3D display driver: device creation with its fallbacks, presenting and clearing, the
// lost-device loop, the full-screen switch, snapshots and the error names. Reached through the
// render methods of the "Direct3D" mode and by the graphics options. Invariant: a scene is open
// on the device from DisplaySetMode to DisplayUnsetMode, except inside the swap.
#include "render/d3d/direct3d.h"

#include <cstdio>
#include <cstring>

#include "app/app.h"
#include "app/infochannel.h"
#include "app/sysprobe.h"
#include "app/timer.h"
#include "base/appcontext.h"
#include "base/error.h"
#include "render/computerfilter.h"
#include "render/d3d/d3dstate.h"
#include "render/transcontext.h"

// Keeps one Direct3D object, one device and its present parameters in a single static record that
// the functions here share. DisplaySetMode chooses the adapter, tries device settings until one
// works and lets other modules build their resources through callbacks; DisplayUnsetMode takes all
// this down in the opposite order. DisplaySwapBuffers closes the scene, presents and opens the
// next one, and it alone handles a lost device or a full-screen switch. The window hook therefore
// just records a wish to switch. Direct3D_InstallRenderMode has to run first, since it creates the
// mode through which the rest is called.
static const char* const DIRECT3D_FILE = "render/d3d/direct3d.cpp";

// The initialiser below goes by position, so a field added in the middle needs its value at the
// same place there.
static struct {
    // Set from DisplaySetMode to DisplayUnsetMode and, outside that span, only for the length of a
    // probe. The window hook ignores messages while it is null.
    IDirect3D8* ptD3D;
    IDirect3DDevice8* ptDevice;
    UINT nAdapter;
    D3DADAPTER_IDENTIFIER8 tIdentifier;
    D3DCAPS8 tCaps;
    // Kept after creation because Reset takes the same structure; a full-screen switch edits two
    // fields and passes it again.
    D3DPRESENT_PARAMETERS tParams;
    D3DFORMAT eBackBufferFormat;
    int32 isLibrary;
    int32 isMixed, isVertexShaders, is16BitDepth, isVendorSis, isVendorMatrox;
    // nMax16 and nMax32 are the highest sample counts found for 16-bit and 32-bit back buffers, 0
    // for none; nAntialias is the requested count.
    int32 nMax16, nMax32, nAntialias;
    // isEvicted marks that the lost callbacks have run and no reset has succeeded since.
    int32 isForceSoftware, isEvicted, isAltHeld, isToggleRequested;
    // The window's place before it went full screen, valid only while isSavedRect is set.
    RECT tSavedRect;
    int32 isSavedRect;
    int64 nLastPresent;
    RenderMethod pfBlit;
    // Negative while the mode is not installed.
    int32 nMode;
    DWORD nDepthBufferSetting;
} d3d = {nullptr, nullptr, 0, {}, {}, {}, D3DFMT_UNKNOWN, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, {}, 0, 0,
         nullptr, -1, D3DZB_TRUE};

// Evaluates the expression once. The do/while wrapper makes it a single statement, so it can stand
// under an if without braces, and __LINE__ names the line of the caller.
#define D3D_CHECK(expr, zText)                                                      \
    do {                                                                            \
        HRESULT hCheck = (expr);                                                    \
        if (FAILED(hCheck)) Direct3D_Fatal((zText), hCheck, DIRECT3D_FILE, __LINE__); \
    } while (0)

/*
==============================================================================
ERRORS
==============================================================================
*/
const char* Direct3D_GetErrorName(HRESULT hResult) {
// The # turns the constant's own name into the returned text, so value and name cannot drift
// apart.
#define D3D_NAME(code) \
    case code: return #code;
    switch (hResult) {
        D3D_NAME(E_FAIL)
        D3D_NAME(E_OUTOFMEMORY)
        D3D_NAME(E_INVALIDARG)
        D3D_NAME(D3DERR_OUTOFVIDEOMEMORY)
        D3D_NAME(D3DERR_WRONGTEXTUREFORMAT)
        D3D_NAME(D3DERR_UNSUPPORTEDCOLOROPERATION)
        D3D_NAME(D3DERR_UNSUPPORTEDCOLORARG)
        D3D_NAME(D3DERR_UNSUPPORTEDALPHAOPERATION)
        D3D_NAME(D3DERR_UNSUPPORTEDALPHAARG)
        D3D_NAME(D3DERR_TOOMANYOPERATIONS)
        D3D_NAME(D3DERR_CONFLICTINGTEXTUREFILTER)
        D3D_NAME(D3DERR_UNSUPPORTEDFACTORVALUE)
        D3D_NAME(D3DERR_CONFLICTINGRENDERSTATE)
        D3D_NAME(D3DERR_UNSUPPORTEDTEXTUREFILTER)
        D3D_NAME(D3DERR_CONFLICTINGTEXTUREPALETTE)
        D3D_NAME(D3DERR_DRIVERINTERNALERROR)
        D3D_NAME(D3DERR_NOTFOUND)
        D3D_NAME(D3DERR_MOREDATA)
        D3D_NAME(D3DERR_DEVICELOST)
        D3D_NAME(D3DERR_DEVICENOTRESET)
        D3D_NAME(D3DERR_NOTAVAILABLE)
        D3D_NAME(D3DERR_INVALIDDEVICE)
        D3D_NAME(D3DERR_INVALIDCALL)
        default: return "Unknown error";
    }
#undef D3D_NAME
}

// The text is passed as an argument and not as the format, so a percent sign in it prints as it
// stands; DisplaySetMode passes an adapter description here.
void Direct3D_Fatal(const char* zText, HRESULT hResult, const char* zFile, int32 nLine) {
    Error_FatalExit("%s\n\nDirectX error message: %s\nFile: %s Line: %d", zText, Direct3D_GetErrorName(hResult), zFile,
                    nLine);
}

// Writes 38 characters and a terminator, with upper-case digits, and cuts the text if nSize is
// smaller. Mode selection compares this text, so a change of layout would stop stored adapter keys
// from matching.
void Direct3D_FormatGuid(char* zBuffer, size_t nSize, const GUID* ptGuid) {
    const uint8* d = ptGuid->Data4;
    snprintf(zBuffer, nSize, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", ptGuid->Data1, ptGuid->Data2,
             ptGuid->Data3, d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7]);
}

/*
==============================================================================
ACCESS
==============================================================================
*/
IDirect3DDevice8* Direct3D_GetDevice(void) { return d3d.ptDevice; }
IDirect3D8* Direct3D_GetObject(void) { return d3d.ptD3D; }
// Points at the live record, so a full-screen switch shows through a pointer obtained earlier.
const D3DPRESENT_PARAMETERS* Direct3D_GetPresentParameters(void) { return &d3d.tParams; }
int32 Direct3D_IsMixedProcessing(void) { return d3d.isMixed; }
int32 Direct3D_IsVertexShaders(void) { return d3d.isVertexShaders; }
int32 Direct3D_Is16BitDepth(void) { return d3d.is16BitDepth; }
int32 Direct3D_IsEvicted(void) { return d3d.isEvicted; }
int32 Direct3D_IsToggleRequested(void) { return d3d.isToggleRequested; }
DWORD Direct3D_GetDepthBufferSetting(void) { return d3d.nDepthBufferSetting; }
int32 Direct3D_GetRenderMode(void) { return d3d.nMode; }
// DisplayOpen clears the callback, so it has to be set after the display is opened.
void Direct3D_SetBlitCallback(RenderMethod pfCallback) { d3d.pfBlit = pfCallback; }
// Read when a mode is set, so a change takes effect at the next DisplaySetMode. It turns vertex
// shaders off but does not alter how the device is created.
void Direct3D_SetForceSoftwareVertexProcessing(int32 isForced) { d3d.isForceSoftware = isForced; }

// A dedicated server has no display at all.
static int32 Direct3D_HasDisplay(void) { return AppContext_IsDisplayEnabled() && !AppContext_IsDedicatedServer(); }

/*
==============================================================================
INSTALLATION
==============================================================================
*/
static int32 Direct3D_DoNothing(void* pxArgument) {
    (void)pxArgument;
    // Serves as the vertical-sync method: the presentation interval is fixed by the present
    // parameters instead.
    return 0;
}

// "GetGFXCaps": the adapter, the back buffer and the device's limits as text lines; before the
// device is open only the first line.
static int32 Direct3D_GetGFXCaps(void* pxArgument) {
    // The argument must be a buffer of DISPLAY_GFXCAPS_SIZE bytes.
    char* zText = static_cast<char*>(pxArgument);
    if (!zText) return 0;
    if (!d3d.ptDevice) {
        snprintf(zText, DISPLAY_GFXCAPS_SIZE, "No display open\n");
        return 0;
    }
    const D3DCAPS8& c = d3d.tCaps;
    // The adapter texts are limited to 200 characters each so that the limits after them still
    // fit. Shader versions carry the major number in bits 8 to 15 and the minor in bits 0 to 7:
    // 0xFFFE0101 prints as 1.1.
    snprintf(zText, DISPLAY_GFXCAPS_SIZE,
             "Adapter: %.200s\nDriver: %.200s\nBack buffer: %ux%u\nMax texture: %lux%lu\n"
             "Texture stages: %lu\nSimultaneous textures: %lu\nActive lights: %lu\nVertex shaders: %lu.%lu\n"
             "Pixel shaders: %lu.%lu\n",
             d3d.tIdentifier.Description, d3d.tIdentifier.Driver, d3d.tParams.BackBufferWidth,
             d3d.tParams.BackBufferHeight, (unsigned long)c.MaxTextureWidth, (unsigned long)c.MaxTextureHeight,
             (unsigned long)c.MaxTextureBlendStages, (unsigned long)c.MaxSimultaneousTextures,
             (unsigned long)c.MaxActiveLights, (unsigned long)((c.VertexShaderVersion >> 8) & 0xFF),
             (unsigned long)(c.VertexShaderVersion & 0xFF), (unsigned long)((c.PixelShaderVersion >> 8) & 0xFF),
             (unsigned long)(c.PixelShaderVersion & 0xFF));
    return 1;
}

void Direct3D_InstallRenderMode(void) {
    // The number returned here is the key for every SetMethod call below and for the texture
    // module's own installation.
    d3d.nMode = RenderMode_Create("Direct3D");
    RenderMode_SetMethod(d3d.nMode, Display_GetOpenMethod(), Direct3D_DisplayOpen);
    RenderMode_SetMethod(d3d.nMode, Display_GetCloseMethod(), Direct3D_DisplayClose);
    RenderMode_SetMethod(d3d.nMode, Display_GetSetModeMethod(), Direct3D_DisplaySetMode);
    RenderMode_SetMethod(d3d.nMode, Display_GetUnsetModeMethod(), Direct3D_DisplayUnsetMode);
    RenderMode_SetMethod(d3d.nMode, Display_GetVSyncMethod(), Direct3D_DoNothing);
    RenderMode_SetMethod(d3d.nMode, Display_GetGFXCapsMethod(), Direct3D_GetGFXCaps);
    RenderMode_SetMethod(d3d.nMode, Display_GetSwapBuffersMethod(), Direct3D_DisplaySwapBuffers);
    RenderMode_SetMethod(d3d.nMode, Display_GetClearMethod(), Direct3D_DisplayClear);
    RenderMode_SetMethod(d3d.nMode, Display_GetEnumMethod(), Direct3D_EnumModes);
    RenderMode_SetMethod(d3d.nMode, Display_GetClipWindowMethod(), Direct3D_SetClipWindow);
    RenderMode_SetMethod(d3d.nMode, Display_GetBlitMethod(), Direct3D_Blit);
    RenderMode_SetMethod(d3d.nMode, Display_GetSnapshotMethod(), Direct3D_Snapshot);
    RenderMode_SetMethod(d3d.nMode, Display_GetComputerFilterMethod(), ComputerFilter_Draw);
    d3d.nDepthBufferSetting = D3DZB_TRUE;
    TransContext_InitLayers();
    // Empties the callback lists before the two registrations at the end of this function, which
    // would otherwise be wiped out.
    Direct3D_ClearCallbacks();
    Direct3D_CreateStateGroups();
    Direct3D_RegisterClippingSetters();
    App_AddWinProcCallback(Direct3D_WindowProc);
    // Dynamic vertex buffers do not survive a device reset, so they are released when the device
    // is lost and made again after it is reset.
    Direct3D_AddResetCallback(Direct3D_CreateDynamicVertexBuffers);
    Direct3D_AddLostCallback(Direct3D_ReleaseDynamicVertexBuffers);
}

void Direct3D_RemoveRenderMode(void) {
    // Makes a second removal, or one without an installation, do nothing.
    if (d3d.nMode < 0) return;
    Direct3D_RemoveResetCallback(Direct3D_CreateDynamicVertexBuffers);
    App_RemoveWinProcCallback(Direct3D_WindowProc);
    Direct3D_ClearClippingSetters();
    Direct3D_FreeStateGroups();
    RenderMode_Free(d3d.nMode);
    // From here on the window hook ignores messages, and the mode can be installed anew.
    d3d.nMode = -1;
}

/*
==============================================================================
ADAPTERS AND CAPABILITIES
==============================================================================
*/
D3DFORMAT Direct3D_FindDepthFormat(UINT nAdapter, D3DFORMAT eBackBufferFormat) {
    // Listed in order of preference, with the stencil formats first. D16 is the answer when none
    // of them passes and is returned without a test.
    static const D3DFORMAT aeDepth[] = {D3DFMT_D24S8, D3DFMT_D24X4S4, D3DFMT_D32, D3DFMT_D24X8};
    for (D3DFORMAT eDepth : aeDepth) {
        // Two questions are needed: whether the adapter has the depth format at all, and whether
        // it works together with this back buffer. The Direct3D object must exist.
        if (SUCCEEDED(d3d.ptD3D->CheckDeviceFormat(nAdapter, D3DDEVTYPE_HAL, eBackBufferFormat, D3DUSAGE_DEPTHSTENCIL,
                                                   D3DRTYPE_SURFACE, eDepth)) &&
            SUCCEEDED(d3d.ptD3D->CheckDepthStencilMatch(nAdapter, D3DDEVTYPE_HAL, eBackBufferFormat, eBackBufferFormat,
                                                        eDepth)))
            return eDepth;
    }
    return D3DFMT_D16;
}

int32 Direct3D_GetMaxMultiSample(D3DFORMAT eBackBufferFormat) {
    // Adapter 0 is asked, whichever adapter a mode later selects.
    D3DFORMAT eDepth = Direct3D_FindDepthFormat(0, eBackBufferFormat);
    int32 nMax = 0;
    // Tries 2, 4, 6 and so on up to 14 and stops at the first count that fails, so an adapter with
    // 2, 4 and 8 samples but not 6 reports 4. Colour and depth buffer must both support a count,
    // since Direct3D wants them to match.
    for (int32 nType = 2; nType <= 14; nType += 2) {
        if (FAILED(d3d.ptD3D->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, eBackBufferFormat, 0,
                                                         (D3DMULTISAMPLE_TYPE)nType)) ||
            FAILED(d3d.ptD3D->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, eDepth, 0, (D3DMULTISAMPLE_TYPE)nType)))
            break;
        nMax = nType;
    }
    return nMax;
}

void Direct3D_ProbeAntialiasing(void) {
    if (AppContext_IsDedicatedServer()) return;
    // Borrows the object of a running mode if there is one; otherwise a temporary object is made
    // and released again, so that the pointer is null afterwards as before.
    bool isOwn = !d3d.ptD3D;
    if (isOwn) d3d.ptD3D = Direct3DCreate8(D3D_SDK_VERSION);
    if (!d3d.ptD3D) return;
    d3d.nMax16 = Direct3D_GetMaxMultiSample(D3DFMT_R5G6B5);
    d3d.nMax32 = Direct3D_GetMaxMultiSample(D3DFMT_X8R8G8B8);
    if (isOwn) {
        d3d.ptD3D->Release();
        d3d.ptD3D = nullptr;
    }
}

// Rounds down to an even count, since only even ones are probed: 5 becomes 4 and 1 becomes 0.
void Direct3D_SetAntialiasLevel(int32 nLevel) { d3d.nAntialias = nLevel / 2 * 2; }

void Direct3D_GetAntialiasInfo(int32* pnMax16, int32* pnMax32, int32* pnRequested) {
    *pnMax16 = d3d.nMax16;
    *pnMax32 = d3d.nMax32;
    *pnRequested = d3d.nAntialias;
}

// The adapter key of display modes is the identifier GUID as Direct3D_FormatGuid writes it, for
// enumeration and selection alike; an empty key is the all-zero GUID's.
static void Direct3D_AdapterKey(char* zKey, size_t nSize, const D3DADAPTER_IDENTIFIER8* ptIdentifier) {
    Direct3D_FormatGuid(zKey, nSize, &ptIdentifier->DeviceIdentifier);
}

// Returns the first adapter whose key contains the wanted text, so part of a key is enough. A key
// that matches nothing, such as that of a removed card, falls back to adapter 0. The Direct3D
// object must exist.
static UINT Direct3D_FindAdapter(const char* zKey) {
    char zWanted[DISPLAY_TEXT_SIZE];
    if (zKey[0]) {
        snprintf(zWanted, sizeof(zWanted), "%s", zKey);
    } else {
        GUID tZero{};
        Direct3D_FormatGuid(zWanted, sizeof(zWanted), &tZero);
    }
    for (UINT i = 0; i < d3d.ptD3D->GetAdapterCount(); i++) {
        D3DADAPTER_IDENTIFIER8 tIdentifier;
        char zAdapterKey[DISPLAY_TEXT_SIZE];
        // The flag leaves out the lookup of the driver's certification level, which can take
        // seconds. An adapter that cannot be identified is passed over and does not end the
        // search.
        if (FAILED(d3d.ptD3D->GetAdapterIdentifier(i, D3DENUM_NO_WHQL_LEVEL, &tIdentifier))) continue;
        Direct3D_AdapterKey(zAdapterKey, sizeof(zAdapterKey), &tIdentifier);
        if (strstr(zAdapterKey, zWanted)) return i;
    }
    return 0;
}

int32 Direct3D_IsListedAdapter(void) {
    if (AppContext_IsDedicatedServer()) return 1;
    // Like the antialiasing probe, this works with or without a mode set and leaves the object
    // pointer as it found it.
    bool isOwn = !d3d.ptD3D;
    if (isOwn) d3d.ptD3D = Direct3DCreate8(D3D_SDK_VERSION);
    UINT nAdapter = Direct3D_FindAdapter(Display_GetMode()->zDevice);
    D3DADAPTER_IDENTIFIER8 tIdentifier;
    D3DCAPS8 tCaps;
    D3D_CHECK(d3d.ptD3D->GetAdapterIdentifier(nAdapter, 0, &tIdentifier), "Couldn't get adapter identifier");
    D3D_CHECK(d3d.ptD3D->GetDeviceCaps(nAdapter, D3DDEVTYPE_HAL, &tCaps), "Couldn't get device caps");
    if (isOwn) {
        d3d.ptD3D->Release();
        d3d.ptD3D = nullptr;
    }
    DWORD nDevice = tIdentifier.DeviceId;
    // The two vendors are judged in opposite ways: for 0x1002 the ranges exclude, for 0x10DE the
    // range admits. Device 0x4145 of the first gives 0, device 0x0172 of the second gives 1, and
    // any other vendor gives 0.
    if (tIdentifier.VendorId == 0x1002)
        return !((nDevice >= 0x4144 && nDevice <= 0x4147) || (nDevice >= 0x4E44 && nDevice <= 0x4E47));
    if (tIdentifier.VendorId == 0x10DE) return nDevice >= 0x0170 && nDevice <= 0x0179;
    return 0;
}

/*
==============================================================================
OPEN, ENUMERATE, CLOSE
==============================================================================
*/
int32 Direct3D_DisplayOpen(void* pxArgument) {
    (void)pxArgument;
    // A callback left from an earlier opening is dropped, so the blit method returns 0 until a new
    // one is set.
    d3d.pfBlit = nullptr;
    d3d.isLibrary = 0;
    // A dedicated server, or a program whose window shows no pixels, takes the device layer's
    // null backend: there is nothing to draw in.
    if (AppContext_IsDedicatedServer() || !Win32_HasDisplay(AppContext_GetWindow())) D3D8_SetBackend("null");
    if (!Direct3D_HasDisplay()) return 0;
    // The layer stands in for the library: it is linked, so loading cannot fail here.
    d3d.isLibrary = 1;
    // Finds the sample limits now, because Direct3D_CreateDevice caps the requested antialiasing
    // with them.
    Direct3D_ProbeAntialiasing();
    return 1;
}

int32 Direct3D_DisplayClose(void* pxArgument) {
    (void)pxArgument;
    // Only clears the flag; the device and the Direct3D object are released by DisplayUnsetMode.
    d3d.isLibrary = 0;
    return 0;
}

// A text cut to the 128 characters of a display record.
static void Direct3D_CopyText(char* zOut, const char* zText) {
    // The length is bounded while reading as well, so a source without a terminator in its first
    // DISPLAY_TEXT_SIZE - 1 characters is handled too. The target must hold DISPLAY_TEXT_SIZE
    // bytes.
    size_t nLength = strnlen(zText, DISPLAY_TEXT_SIZE - 1);
    memcpy(zOut, zText, nLength);
    zOut[nLength] = 0;
}

int32 Direct3D_EnumModes(void* pxRequest) {
    if (!Direct3D_HasDisplay()) return 0;
    DisplayEnumRequest* ptRequest = static_cast<DisplayEnumRequest*>(pxRequest);
    // Uses an object of its own and leaves the shared one alone, so modes can be listed whether or
    // not a mode is set.
    IDirect3D8* ptD3D = Direct3DCreate8(D3D_SDK_VERSION);
    if (!ptD3D) return 0;
    // The caller's counter is both the next free slot and the result. It rises only after an
    // adapter is filled in, so a skipped adapter leaves no gap.
    for (UINT nAdapter = 0; nAdapter < ptD3D->GetAdapterCount() && *ptRequest->pnCount < ptRequest->nMax; nAdapter++) {
        D3DADAPTER_IDENTIFIER8 tIdentifier;
        if (FAILED(ptD3D->GetAdapterIdentifier(nAdapter, D3DENUM_NO_WHQL_LEVEL, &tIdentifier))) continue;
        DisplayAdapter* ptAdapter = &ptRequest->ptAdapters[*ptRequest->pnCount];
        Direct3D_CopyText(ptAdapter->zDriver, tIdentifier.Driver);
        Direct3D_CopyText(ptAdapter->zDescription, tIdentifier.Description);
        char zKey[DISPLAY_TEXT_SIZE];
        Direct3D_AdapterKey(zKey, sizeof(zKey), &tIdentifier);
        UINT nModes = ptD3D->GetAdapterModeCount(nAdapter);
        for (UINT i = 0; i < nModes; i++) {
            D3DDISPLAYMODE tMode;
            if (FAILED(ptD3D->EnumAdapterModes(nAdapter, i, &tMode))) {
                ptD3D->Release();
                Error_FatalExit("Couldn't enumerate display modes.");
            }
            if (tMode.Width == 0 || tMode.Height == 0) continue;
            DisplayMode* ptMode = Display_AddListedMode();
            // A null return means no further mode can be listed. Only the mode loop ends; the
            // adapter itself is still counted.
            if (!ptMode) break;
            ptMode->nWidth = (int32)tMode.Width;
            ptMode->nHeight = (int32)tMode.Height;
            ptMode->nSetToOne = 1;
            ptMode->nDepth = Direct3D_GetFormatBitDepth(tMode.Format);
            ptMode->nRenderMode = d3d.nMode;
            Direct3D_CopyText(ptMode->zDevice, zKey);
            Direct3D_CopyText(ptMode->zDescription, tIdentifier.Description);
        }
        (*ptRequest->pnCount)++;
    }
    ptD3D->Release();
    FPU_SetTruncate();
    return 1;
}

/*
==============================================================================
DEVICE CREATION
==============================================================================
*/
HRESULT Direct3D_CreateDevice(int32 nWidth, int32 nHeight, const DisplayMode* ptMode, int32 nBits, UINT nAdapter) {
    // A reference to the shared record: each attempt overwrites the one before, and after success
    // it holds what the device was made with.
    D3DPRESENT_PARAMETERS& p = d3d.tParams;
    memset(&p, 0, sizeof(p));
    bool isFullscreen = AppContext_IsFullscreen() != 0;
    // A size of -1 stands for the mode's own size; the last fallback passes 640 and 480 instead.
    p.BackBufferWidth = (UINT)(nWidth == -1 ? ptMode->nWidth : nWidth);
    p.BackBufferHeight = (UINT)(nHeight == -1 ? ptMode->nHeight : nHeight);
    // In a window the back buffer has to match the desktop's format, so on a 16-bit desktop the
    // 32-bit attempt may fail and the 16-bit one serve.
    p.BackBufferFormat = nBits == 16 ? D3DFMT_R5G6B5 : D3DFMT_X8R8G8B8;
    p.BackBufferCount = 1;
    p.Windowed = !isFullscreen;
    // Direct3D allows multisampling only with the discard effect, so flipping is kept for full
    // screen without antialiasing.
    p.SwapEffect = isFullscreen && d3d.nAntialias <= 0 ? D3DSWAPEFFECT_FLIP : D3DSWAPEFFECT_DISCARD;
    // A back buffer can be lockable only without multisampling, so the two settings are chosen
    // together.
    if (!isFullscreen || ptMode->isNoMultiSample) {
        p.MultiSampleType = D3DMULTISAMPLE_NONE;
        p.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    } else {
        int32 nMax = nBits == 16 ? d3d.nMax16 : d3d.nMax32;
        // Limits the request to the range from 0 to the probed maximum: 6 with a maximum of 4
        // gives 4, 4 with a maximum of 8 stays 4, and a negative request gives 0.
        p.MultiSampleType = (D3DMULTISAMPLE_TYPE)(d3d.nAntialias < nMax ? (d3d.nAntialias > 0 ? d3d.nAntialias : 0) : nMax);
        p.Flags = 0;
    }
    p.hDeviceWindow = AppContext_GetWindow();
    p.EnableAutoDepthStencil = 1;
    // Depends on the back buffer format chosen above, because depth formats are tested against it.
    p.AutoDepthStencilFormat = Direct3D_FindDepthFormat(nAdapter, p.BackBufferFormat);
    p.FullScreen_RefreshRateInHz = 0;
    p.FullScreen_PresentationInterval = isFullscreen ? D3DPRESENT_INTERVAL_IMMEDIATE : D3DPRESENT_INTERVAL_DEFAULT;
    d3d.eBackBufferFormat = p.BackBufferFormat;
    HRESULT hResult = D3DERR_NOTAVAILABLE;
    d3d.isMixed = 0;
    // SiS cards get software vertex processing at once.
    if (!d3d.isVendorSis) {
        // Mixed processing is tried first because vertex shaders are offered only on such a
        // device. isVendorSis must already be set for this adapter.
        hResult = d3d.ptD3D->CreateDevice(nAdapter, D3DDEVTYPE_HAL, AppContext_GetWindow(),
                                          D3DCREATE_MIXED_VERTEXPROCESSING, &p, &d3d.ptDevice);
        d3d.isMixed = SUCCEEDED(hResult);
    }
    // Reached when mixed creation failed or was skipped. The result of this second attempt then
    // replaces the first, so the caller sees a failure only if both ways fail.
    if (!d3d.isMixed)
        hResult = d3d.ptD3D->CreateDevice(nAdapter, D3DDEVTYPE_HAL, AppContext_GetWindow(),
                                          D3DCREATE_SOFTWARE_VERTEXPROCESSING, &p, &d3d.ptDevice);
    return hResult;
}

int32 Direct3D_DisplaySetMode(void* pxRequest) {
    if (!Direct3D_HasDisplay()) return 0;
    DisplayMode* ptRequest = static_cast<DisplayMode*>(pxRequest);
    DisplayMode* ptCurrent = Display_GetMode();
    *ptCurrent = *ptRequest;
    d3d.ptD3D = Direct3DCreate8(D3D_SDK_VERSION);
    if (!d3d.ptD3D) Error_FatalExit("Failed to load d3d8.dll\nPlease reinstall Microsoft DirectX");
    // The adapter must be found and identified before any device is created, since the vendor flag
    // set below steers Direct3D_CreateDevice.
    d3d.nAdapter = Direct3D_FindAdapter(ptRequest->zDevice);
    D3D_CHECK(d3d.ptD3D->GetAdapterIdentifier(d3d.nAdapter, 0, &d3d.tIdentifier), "Couldn't get adapter identifier");
    d3d.isVendorSis = d3d.tIdentifier.VendorId == 0x1039;
    d3d.isVendorMatrox =
        d3d.tIdentifier.VendorId == 0x102B && (d3d.tIdentifier.DeviceId == 0x0525 || d3d.tIdentifier.DeviceId == 0x2527);

    // The mode's size at 32 and 16 bits, twice, then 640 x 480 at 16 bits.
    static const int32 anBits[] = {32, 16, 32, 16};
    HRESULT hResult = D3DERR_NOTAVAILABLE;
    for (int32 nBits : anBits) {
        hResult = Direct3D_CreateDevice(-1, -1, ptCurrent, nBits, d3d.nAdapter);
        if (SUCCEEDED(hResult)) break;
    }
    if (FAILED(hResult)) {
        hResult = Direct3D_CreateDevice(640, 480, ptCurrent, 16, d3d.nAdapter);
        if (FAILED(hResult)) Direct3D_Fatal(d3d.tIdentifier.Description, hResult, DIRECT3D_FILE, __LINE__);
        // The current mode takes the size really in use, because the viewport, the snapshot and
        // the window placement read it from there.
        ptCurrent->nWidth = 640;
        ptCurrent->nHeight = 480;
    }

    D3D_CHECK(d3d.ptDevice->GetDeviceCaps(&d3d.tCaps), "Couldn't get device caps");
    // Texture drawing needs the doubled modulate operation and two textures in one pass; a device
    // without either ends in a fatal error before anything is built on it.
    if (!(d3d.tCaps.TextureOpCaps & D3DTEXOPCAPS_MODULATE2X) || d3d.tCaps.MaxSimultaneousTextures < 2)
        Error_FatalExit("The device on adapter %s is not capable of running ZUL2", d3d.tIdentifier.Description);
    // Masking with 0xFF00 keeps the major version: 0xFFFE0101 gives 0x0100 and passes, while 0
    // fails. Shaders also need two vertex streams, a mixed device and no forced software
    // processing.
    d3d.isVertexShaders = (d3d.tCaps.VertexShaderVersion & 0xFF00) >= 0x0100 && d3d.tCaps.MaxStreams >= 2 &&
                          !d3d.isForceSoftware && d3d.isMixed;
    d3d.is16BitDepth = d3d.tParams.AutoDepthStencilFormat == D3DFMT_D16;
    D3DDISPLAYMODE tDisplay{};
    if (SUCCEEDED(d3d.ptDevice->GetDisplayMode(&tDisplay))) ptRequest->nRefreshRate = (int32)tDisplay.RefreshRate;

    // The viewport covers the whole mode and takes its depth range from layer 1 of the
    // transformation context.
    const TransContextLayer* ptLayer = TransContext_GetLayer(1);
    D3DVIEWPORT8 tViewport{0, 0, (DWORD)ptCurrent->nWidth, (DWORD)ptCurrent->nHeight, ptLayer->vMinZ, ptLayer->vMaxZ};
    D3D_CHECK(d3d.ptDevice->SetViewport(&tViewport), "Couldn't set viewport");
    Direct3D_SetClipWindow(nullptr);
    // The device and its viewport are ready at this point, so callbacks may create their
    // resources. DisplayUnsetMode goes the other way round: dynamic buffers first, then the
    // release callbacks.
    Direct3D_RunCallbacks(D3DCHAIN_CREATED);
    Direct3D_CreateDynamicVertexBuffers();

    // Lets the window system settle after the mode change.
    MSG tMsg;
    while (PeekMessageA(&tMsg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&tMsg);
        DispatchMessageA(&tMsg);
    }
    if (d3d.nAntialias > 0 && !ptCurrent->isNoMultiSample)
        D3D_CHECK(d3d.ptDevice->SetRenderState(D3DRS_MULTISAMPLEANTIALIAS, 1), "Direct3D: Could not set antialiasing mode");
    // Opens the scene that the first swap will close; without it that frame's drawing would fall
    // outside a scene.
    D3D_CHECK(d3d.ptDevice->BeginScene(), "BeginScene failed.");
    // Creating a device can change the floating-point control word, so the rounding mode is set
    // again afterwards.
    FPU_SetTruncate();
    // A new device starts from default states, so nothing remembered about an earlier one holds
    // any more.
    Direct3D_ForgetState();
    return 1;
}

// Released until nothing holds it: the device goes whoever else kept a reference.
template <typename T>
static void Direct3D_ReleaseAll(T** pptObject) {
    // The loop also drops references held by others, so their pointers are dead afterwards; the
    // release callbacks are their chance to let go. The null left behind tells the rest of the
    // program that there is no device.
    if (!*pptObject) return;
    while ((*pptObject)->Release() > 0) {
    }
    *pptObject = nullptr;
}

int32 Direct3D_DisplayUnsetMode(void* pxArgument) {
    (void)pxArgument;
    // A failed reset turns the display off while the device still exists, so the device is tested
    // too; otherwise it would never be released in that case.
    if (!Direct3D_HasDisplay() && !d3d.ptDevice) return 0;
    if (d3d.ptDevice) {
        IDirect3DDevice8* ptDevice = d3d.ptDevice;
        ptDevice->EndScene();
        // Bound textures, streams and indices are referenced by the device. Unbinding them lets
        // their owners' releases below really free them.
        for (DWORD i = 0; i < 8; i++) ptDevice->SetTexture(i, nullptr);
        ptDevice->SetVertexShader(D3DFVF_XYZ);
        ptDevice->SetStreamSource(0, nullptr, 0);
        ptDevice->SetStreamSource(1, nullptr, 0);
        ptDevice->SetIndices(nullptr, 0);
        ptDevice->SetRenderTarget(nullptr, nullptr);
    }
    Direct3D_ReleaseDynamicVertexBuffers();
    Direct3D_RunCallbacks(D3DCHAIN_RELEASED);
    // The device goes before the object that created it.
    Direct3D_ReleaseAll(&d3d.ptDevice);
    Direct3D_ReleaseAll(&d3d.ptD3D);
    return 1;
}

/*
==============================================================================
FRAMES AND LOST DEVICES
==============================================================================
*/
void Direct3D_EvictTextures(void) {
    // While a device stays lost the swap may come here each frame; the flag makes the callbacks
    // run once per loss.
    if (d3d.isEvicted) return;
    // Zero bytes means all managed textures. Their system-memory copies remain, so Direct3D loads
    // them again when they are next used.
    D3D_CHECK(d3d.ptDevice->ResourceManagerDiscardBytes(0), "Couldn't evict textures");
    d3d.ptDevice->SetTexture(0, nullptr);
    d3d.ptDevice->SetTexture(1, nullptr);
    // The callbacks release what lives in video memory only, such as the dynamic vertex buffers.
    // Reset fails while such a resource exists.
    Direct3D_RunCallbacks(D3DCHAIN_LOST);
    d3d.isEvicted = 1;
}

// Needs a closed scene and a preceding Direct3D_EvictTextures. On failure the display is marked
// off and the evicted flag stays, so another attempt does not run the lost callbacks again.
int32 Direct3D_ResetDevice(void) {
    if (FAILED(d3d.ptDevice->Reset(&d3d.tParams))) {
        AppContext_SetDisplayEnabled(0);
        return 0;
    }
    // Resources are rebuilt first. A reset also puts device states back to their defaults, so the
    // remembered ones are dropped next.
    Direct3D_RunCallbacks(D3DCHAIN_RESET);
    Direct3D_ForgetState();
    AppContext_SetDisplayEnabled(1);
    FPU_SetTruncate();
    d3d.isEvicted = 0;
    return 1;
}

// Called from the swap, between EndScene and BeginScene, because the switch resets the device.
static void Direct3D_ToggleFullscreen(void) {
    HWND hWnd = AppContext_GetWindow();
    int isFullscreen = !AppContext_IsFullscreen();
    AppContext_SetFullscreen(isFullscreen);
    if (isFullscreen) {
        // Taken before the style changes below, while the window still has its windowed frame and
        // place.
        d3d.isSavedRect = GetWindowRect(hWnd, &d3d.tSavedRect) ? 1 : 0;
    }
    Win32_SetWindowStyle(hWnd, App_GetWindowStyle(isFullscreen));
    Direct3D_EvictTextures();
    // Only the window mode and the presentation interval change; size, formats and sample type
    // stay as the device was created.
    d3d.tParams.Windowed = !isFullscreen;
    d3d.tParams.FullScreen_PresentationInterval = isFullscreen ? D3DPRESENT_INTERVAL_ONE : D3DPRESENT_INTERVAL_DEFAULT;
    if (!Direct3D_ResetDevice()) return;  // still requested: the next swap tries again
    d3d.isToggleRequested = 0;
    if (isFullscreen) return;
    RECT tRect = d3d.tSavedRect;
    // Nothing was saved if the program started in full screen. A 640 x 480 mode then starts from
    // the rectangle 10, 30, 650, 510, which AdjustWindowRect widens by the frame so that the
    // client area keeps the mode's size.
    if (!d3d.isSavedRect) {
        const DisplayMode* ptMode = Display_GetMode();
        tRect = RECT{10, 30, ptMode->nWidth + 10, ptMode->nHeight + 30};
        AdjustWindowRect(&tRect, WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX, 0);
    }
    Win32_PlaceWindow(hWnd, tRect.left, tRect.top, tRect.right - tRect.left, tRect.bottom - tRect.top);
    ShowWindow(hWnd, SW_SHOWDEFAULT);
}

int32 Direct3D_DisplaySwapBuffers(void* pxArgument) {
    (void)pxArgument;
    // Without a device this stays D3D_OK, and the call only updates the timing.
    HRESULT hPresent = D3D_OK;
    if (d3d.ptDevice) {
        // Present has to be called outside a scene.
        d3d.ptDevice->EndScene();
        hPresent = d3d.ptDevice->Present(nullptr, nullptr, nullptr, nullptr);
    }
    int64 nNow = Timer_GetTime();
    // Measures from the end of one present to the end of the next, so the figure covers the whole
    // frame and not the present alone.
    RenderInfo_Printf("Present time %d ms\n", (int)(nNow - d3d.nLastPresent));
    d3d.nLastPresent = nNow;
    if (d3d.ptDevice) {
        // A lost device goes first: a full-screen switch requested in the same frame waits for a
        // later swap.
        if (hPresent == D3DERR_DEVICELOST) {
            Direct3D_EvictTextures();
            Direct3D_ResetDevice();
        } else if (d3d.isToggleRequested) {
            Direct3D_ToggleFullscreen();
        }
        D3D_CHECK(d3d.ptDevice->BeginScene(), "BeginScene failed");
    }
    // The state memory is dropped at each swap, so every frame sets up its states anew.
    Direct3D_ForgetState();
    return 1;
}

int32 Direct3D_DisplayClear(void* pxArgument) {
    (void)pxArgument;
    if (!d3d.ptDevice) return 0;
    uint8 nRed, nGreen, nBlue;
    Display_GetClearColour(&nRed, &nGreen, &nBlue);
    DWORD nFlags = D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER;
    D3DFORMAT eDepth = d3d.tParams.AutoDepthStencilFormat;
    // Clearing stencil on a depth format that has none makes Clear fail, so the flag is added just
    // for the two formats with stencil bits that Direct3D_FindDepthFormat can return.
    if (eDepth == D3DFMT_D24S8 || eDepth == D3DFMT_D24X4S4) nFlags |= D3DCLEAR_STENCIL;
    // Packed as 0x00RRGGBB: red 255, green 128, blue 0 gives 0x00FF8000.
    D3DCOLOR nColour = ((DWORD)nRed << 16) | ((DWORD)nGreen << 8) | nBlue;
    // No rectangles means the whole target, and 1.0 is the farthest depth, so whatever is drawn
    // next passes a nearer-than test.
    D3D_CHECK(d3d.ptDevice->Clear(0, nullptr, nFlags, nColour, 1.0f, 0), "Couldn't clear screen");
    return 1;
}

// The viewport comes from the transformation context; the node's rectangle is not used here.
int32 Direct3D_SetClipWindow(void* pxNode) {
    (void)pxNode;
    if (!d3d.ptDevice) return 0;
    D3DCLIPSTATUS8 tStatus{0x1F, 0x3F};
    D3D_CHECK(d3d.ptDevice->SetClipStatus(&tStatus), "Couldn't set clipping window");
    return 1;
}

// Returns 0 when no callback is set, the same value as a method that did nothing.
int32 Direct3D_Blit(void* pxNode) { return d3d.pfBlit ? d3d.pfBlit(pxNode) : 0; }

// The node's buffer must hold width x height x 3 bytes of the current mode, 921600 for 640 x 480;
// its size is not tested here.
int32 Direct3D_Snapshot(void* pxNode) {
    if (!d3d.ptDevice || !pxNode) return 0;
    const DisplayMode* ptMode = Display_GetMode();
    uint8* pnOut = static_cast<DisplaySnapshotNode*>(pxNode)->pnBuffer;
    IDirect3DSurface8* ptSurface = nullptr;
    // GetFrontBuffer delivers A8R8G8B8 whatever the display format, so the surface is created in
    // that format.
    D3D_CHECK(d3d.ptDevice->CreateImageSurface((UINT)ptMode->nWidth, (UINT)ptMode->nHeight, D3DFMT_A8R8G8B8, &ptSurface),
              "Failed to create front buffer.");
    D3D_CHECK(d3d.ptDevice->GetFrontBuffer(ptSurface), "Failed to acquire front buffer.");
    D3DLOCKED_RECT tLocked;
    D3D_CHECK(ptSurface->LockRect(&tLocked, nullptr, D3DLOCK_NO_DIRTY_UPDATE), "Failed to lock front buffer.");
    for (int32 y = 0; y < ptMode->nHeight; y++) {
        // Rows are found through the pitch, which may be larger than width x 4.
        const uint8* pnRow = static_cast<const uint8*>(tLocked.pBits) + (size_t)y * tLocked.Pitch;
        // In memory a pixel lies as blue, green, red, alpha. The first three bytes are copied in
        // that order and alpha is dropped.
        for (int32 x = 0; x < ptMode->nWidth; x++) {
            *pnOut++ = pnRow[x * 4 + 0];
            *pnOut++ = pnRow[x * 4 + 1];
            *pnOut++ = pnRow[x * 4 + 2];
        }
    }
    D3D_CHECK(ptSurface->UnlockRect(), "Failed to unlock front buffer.");
    ptSurface->Release();
    return 1;
}

/*
==============================================================================
WINDOW HOOK
==============================================================================
*/
#define DIRECT3D_WA_MINIMIZED(wParam) (((wParam) >> 16) & 0xFFFF)

// Returns 1 on every path, also for messages it acts on. Messages are ignored unless this mode is
// current and a Direct3D object exists.
int Direct3D_WindowProc(HWND hWnd, UINT nMessage, WPARAM wParam, LPARAM lParam) {
    (void)hWnd;
    (void)lParam;
    if (RenderMode_GetCurrent() != d3d.nMode || d3d.nMode < 0 || !d3d.ptD3D) return 1;
    switch (nMessage) {
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
            // Alt is followed through its own key messages. Enter with Alt raises the request and
            // nothing more, because a message can arrive while a scene is open; the next swap
            // without a lost device carries out the switch.
            if (wParam == VK_MENU) d3d.isAltHeld = 1;
            // The window layer reports Enter pressed with Alt as a system key.
            if (wParam == VK_RETURN && d3d.isAltHeld) d3d.isToggleRequested = 1;
            break;
        case WM_KEYUP:
        case WM_SYSKEYUP:
            if (wParam == VK_MENU) d3d.isAltHeld = 0;
            break;
        case WM_ACTIVATE: {
            // The low word tells how the window was activated and the high word is non-zero when
            // it is minimised. A value of 0x00010001 is thus an activated but minimised window and
            // counts as inactive.
            bool isActive = (wParam & 0xFFFF) != WA_INACTIVE && !DIRECT3D_WA_MINIMIZED(wParam);
            // Deactivation while already inactive changes nothing.
            if (isActive && !AppContext_IsActive())
                AppContext_SetActive(1);
            else if (!isActive && AppContext_IsActive())
                AppContext_SetActive(0);
            break;
        }
        default: break;
    }
    return 1;
}
