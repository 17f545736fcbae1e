// Our stand-in for Direct3D 8: the interfaces, methods, states, formats, flags and capabilities
// that the renderer and the terrain and water drawing call, under the names they call. Values of
// the constants are our own (no file stores them). Two backends sit behind Direct3DCreate8:
//   gl    OpenGL 2.1 compatibility profile in the window layer's SDL window;
//   null  no pixels: keeps the whole state and records every call (d3d8_null.h).
// The backend is chosen by D3D8_SetBackend, else by the environment variable ZUL_D3D8 ("gl" or
// "null"), else gl. Every device keeps its state the same way in both, so what a caller reads back
// (Get* methods, the call record) does not depend on the backend.
//
// Conventions of the gl backend that change pixels: depth 0..1; pre-transformed (XYZRHW) vertices
// offset by half a pixel and sent with w = 1/rhw; D3DCOLOR is 0xAARRGGBB, so its bytes are B,G,R,A
// in memory; the cull modes name screen-space windings as the platform defines them; lights are
// given in world space. Resources keep a CPU copy, so nothing is lost on a reset.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/win32/win32.h"

typedef int32_t HRESULT;
typedef uint32_t DWORD;
typedef uint32_t D3DCOLOR;
typedef int BOOL;
typedef unsigned int UINT;
typedef uint8_t BYTE;
typedef uint16_t WORD;

#define D3D_SDK_VERSION 220

#define S_OK 0
#define D3D_OK 0
#define FAILED(hr) (((HRESULT)(hr)) < 0)
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define E_FAIL ((HRESULT)0x80004005)
#define E_OUTOFMEMORY ((HRESULT)0x8007000E)
#define E_INVALIDARG ((HRESULT)0x80070057)
#define D3DERR_CODE(n) ((HRESULT)(0x88760000u | (n)))
#define D3DERR_WRONGTEXTUREFORMAT D3DERR_CODE(2072)
#define D3DERR_UNSUPPORTEDCOLOROPERATION D3DERR_CODE(2073)
#define D3DERR_UNSUPPORTEDCOLORARG D3DERR_CODE(2074)
#define D3DERR_UNSUPPORTEDALPHAOPERATION D3DERR_CODE(2075)
#define D3DERR_UNSUPPORTEDALPHAARG D3DERR_CODE(2076)
#define D3DERR_TOOMANYOPERATIONS D3DERR_CODE(2077)
#define D3DERR_CONFLICTINGTEXTUREFILTER D3DERR_CODE(2078)
#define D3DERR_UNSUPPORTEDFACTORVALUE D3DERR_CODE(2079)
#define D3DERR_CONFLICTINGRENDERSTATE D3DERR_CODE(2081)
#define D3DERR_UNSUPPORTEDTEXTUREFILTER D3DERR_CODE(2082)
#define D3DERR_CONFLICTINGTEXTUREPALETTE D3DERR_CODE(2086)
#define D3DERR_DRIVERINTERNALERROR D3DERR_CODE(2087)
#define D3DERR_NOTFOUND D3DERR_CODE(2150)
#define D3DERR_MOREDATA D3DERR_CODE(2151)
#define D3DERR_DEVICELOST D3DERR_CODE(2152)
#define D3DERR_DEVICENOTRESET D3DERR_CODE(2153)
#define D3DERR_NOTAVAILABLE D3DERR_CODE(2154)
#define D3DERR_OUTOFVIDEOMEMORY D3DERR_CODE(380)
#define D3DERR_INVALIDDEVICE D3DERR_CODE(2155)
#define D3DERR_INVALIDCALL D3DERR_CODE(2156)

struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};

enum D3DFORMAT : uint32_t {
    D3DFMT_UNKNOWN = 0,
    D3DFMT_R8G8B8 = 20,
    D3DFMT_A8R8G8B8 = 21,
    D3DFMT_X8R8G8B8 = 22,
    D3DFMT_R5G6B5 = 23,
    D3DFMT_X1R5G5B5 = 24,
    D3DFMT_A1R5G5B5 = 25,
    D3DFMT_A4R4G4B4 = 26,
    D3DFMT_R3G3B2 = 27,
    D3DFMT_A8 = 28,
    D3DFMT_A8R3G3B2 = 29,
    D3DFMT_X4R4G4B4 = 30,
    D3DFMT_P8 = 41,
    D3DFMT_D16_LOCKABLE = 70,
    D3DFMT_D32 = 71,
    D3DFMT_D15S1 = 73,
    D3DFMT_D24S8 = 75,
    D3DFMT_D16 = 80,
    D3DFMT_D24X8 = 77,
    D3DFMT_D24X4S4 = 79,
    D3DFMT_INDEX16 = 101,
    D3DFMT_INDEX32 = 102,
    D3DFMT_DXT1 = 0x31545844,
    D3DFMT_DXT2 = 0x32545844,
    D3DFMT_DXT3 = 0x33545844,
    D3DFMT_DXT4 = 0x34545844,
    D3DFMT_DXT5 = 0x35545844,
};

enum D3DDEVTYPE : uint32_t { D3DDEVTYPE_HAL = 1, D3DDEVTYPE_REF = 2, D3DDEVTYPE_SW = 3 };
enum D3DRESOURCETYPE : uint32_t {
    D3DRTYPE_SURFACE = 1,
    D3DRTYPE_TEXTURE = 3,
    D3DRTYPE_CUBETEXTURE = 5,
    D3DRTYPE_VERTEXBUFFER = 6,
    D3DRTYPE_INDEXBUFFER = 7,
};
enum D3DPOOL : uint32_t { D3DPOOL_DEFAULT = 0, D3DPOOL_MANAGED = 1, D3DPOOL_SYSTEMMEM = 2, D3DPOOL_SCRATCH = 3 };
enum D3DMULTISAMPLE_TYPE : uint32_t { D3DMULTISAMPLE_NONE = 0 };
enum D3DSWAPEFFECT : uint32_t { D3DSWAPEFFECT_DISCARD = 1, D3DSWAPEFFECT_FLIP = 2, D3DSWAPEFFECT_COPY = 3 };
enum D3DPRIMITIVETYPE : uint32_t {
    D3DPT_POINTLIST = 1,
    D3DPT_LINELIST = 2,
    D3DPT_LINESTRIP = 3,
    D3DPT_TRIANGLELIST = 4,
    D3DPT_TRIANGLESTRIP = 5,
    D3DPT_TRIANGLEFAN = 6,
};
enum D3DTRANSFORMSTATETYPE : uint32_t {
    D3DTS_VIEW = 2,
    D3DTS_PROJECTION = 3,
    D3DTS_TEXTURE0 = 16,
    D3DTS_TEXTURE1 = 17,
    D3DTS_WORLD = 256,
};
#define D3DTS_WORLDMATRIX(n) ((D3DTRANSFORMSTATETYPE)(256 + (n)))

enum D3DRENDERSTATETYPE : uint32_t {
    D3DRS_ZENABLE = 7,
    D3DRS_FILLMODE = 8,
    D3DRS_SHADEMODE = 9,
    D3DRS_ZWRITEENABLE = 14,
    D3DRS_ALPHATESTENABLE = 15,
    D3DRS_LASTPIXEL = 16,
    D3DRS_SRCBLEND = 19,
    D3DRS_DESTBLEND = 20,
    D3DRS_CULLMODE = 22,
    D3DRS_ZFUNC = 23,
    D3DRS_ALPHAREF = 24,
    D3DRS_ALPHAFUNC = 25,
    D3DRS_DITHERENABLE = 26,
    D3DRS_ALPHABLENDENABLE = 27,
    D3DRS_FOGENABLE = 28,
    D3DRS_SPECULARENABLE = 29,
    D3DRS_FOGCOLOR = 34,
    D3DRS_FOGTABLEMODE = 35,
    D3DRS_FOGSTART = 36,
    D3DRS_FOGEND = 37,
    D3DRS_FOGDENSITY = 38,
    D3DRS_EDGEANTIALIAS = 40,
    D3DRS_ZBIAS = 47,
    D3DRS_STENCILENABLE = 52,
    D3DRS_STENCILFAIL = 53,
    D3DRS_STENCILZFAIL = 54,
    D3DRS_STENCILPASS = 55,
    D3DRS_STENCILFUNC = 56,
    D3DRS_STENCILREF = 57,
    D3DRS_STENCILMASK = 58,
    D3DRS_STENCILWRITEMASK = 59,
    D3DRS_TEXTUREFACTOR = 60,
    D3DRS_WRAP0 = 128,
    D3DRS_CLIPPING = 136,
    D3DRS_LIGHTING = 137,
    D3DRS_AMBIENT = 139,
    D3DRS_FOGVERTEXMODE = 140,
    D3DRS_COLORVERTEX = 141,
    D3DRS_NORMALIZENORMALS = 143,
    D3DRS_DIFFUSEMATERIALSOURCE = 145,
    D3DRS_AMBIENTMATERIALSOURCE = 147,
    D3DRS_VERTEXBLEND = 151,
    D3DRS_CLIPPLANEENABLE = 152,
    D3DRS_SOFTWAREVERTEXPROCESSING = 153,
    D3DRS_POINTSIZE = 154,
    D3DRS_MULTISAMPLEANTIALIAS = 161,
    D3DRS_INDEXEDVERTEXBLENDENABLE = 167,
    D3DRS_COLORWRITEENABLE = 168,
    D3DRS_BLENDOP = 171,
};
#define D3D8_RENDERSTATES 256  // every D3DRENDERSTATETYPE is below this

enum D3DTEXTURESTAGESTATETYPE : uint32_t {
    D3DTSS_COLOROP = 1,
    D3DTSS_COLORARG1 = 2,
    D3DTSS_COLORARG2 = 3,
    D3DTSS_ALPHAOP = 4,
    D3DTSS_ALPHAARG1 = 5,
    D3DTSS_ALPHAARG2 = 6,
    D3DTSS_TEXCOORDINDEX = 11,
    D3DTSS_ADDRESSU = 13,
    D3DTSS_ADDRESSV = 14,
    D3DTSS_BORDERCOLOR = 15,
    D3DTSS_MAGFILTER = 16,
    D3DTSS_MINFILTER = 17,
    D3DTSS_MIPFILTER = 18,
    D3DTSS_MIPMAPLODBIAS = 19,
    D3DTSS_MAXMIPLEVEL = 20,
    D3DTSS_MAXANISOTROPY = 21,
    D3DTSS_TEXTURETRANSFORMFLAGS = 24,
    D3DTSS_ADDRESSW = 25,
    D3DTSS_COLORARG0 = 26,
    D3DTSS_ALPHAARG0 = 27,
    D3DTSS_RESULTARG = 28,
};
#define D3D8_STAGESTATES 32
#define D3D8_STAGES 8
#define D3D8_STREAMS 8
#define D3D8_LIGHTS 8

enum D3DZBUFFERTYPE : uint32_t { D3DZB_FALSE = 0, D3DZB_TRUE = 1, D3DZB_USEW = 2 };
enum D3DFILLMODE : uint32_t { D3DFILL_POINT = 1, D3DFILL_WIREFRAME = 2, D3DFILL_SOLID = 3 };
enum D3DSHADEMODE : uint32_t { D3DSHADE_FLAT = 1, D3DSHADE_GOURAUD = 2 };
enum D3DCULL : uint32_t { D3DCULL_NONE = 1, D3DCULL_CW = 2, D3DCULL_CCW = 3 };
enum D3DCMPFUNC : uint32_t {
    D3DCMP_NEVER = 1,
    D3DCMP_LESS = 2,
    D3DCMP_EQUAL = 3,
    D3DCMP_LESSEQUAL = 4,
    D3DCMP_GREATER = 5,
    D3DCMP_NOTEQUAL = 6,
    D3DCMP_GREATEREQUAL = 7,
    D3DCMP_ALWAYS = 8,
};
enum D3DBLEND : uint32_t {
    D3DBLEND_ZERO = 1,
    D3DBLEND_ONE = 2,
    D3DBLEND_SRCCOLOR = 3,
    D3DBLEND_INVSRCCOLOR = 4,
    D3DBLEND_SRCALPHA = 5,
    D3DBLEND_INVSRCALPHA = 6,
    D3DBLEND_DESTALPHA = 7,
    D3DBLEND_INVDESTALPHA = 8,
    D3DBLEND_DESTCOLOR = 9,
    D3DBLEND_INVDESTCOLOR = 10,
    D3DBLEND_SRCALPHASAT = 11,
};
enum D3DBLENDOP : uint32_t { D3DBLENDOP_ADD = 1, D3DBLENDOP_SUBTRACT = 2, D3DBLENDOP_REVSUBTRACT = 3 };
enum D3DSTENCILOP : uint32_t {
    D3DSTENCILOP_KEEP = 1,
    D3DSTENCILOP_ZERO = 2,
    D3DSTENCILOP_REPLACE = 3,
    D3DSTENCILOP_INCRSAT = 4,
    D3DSTENCILOP_DECRSAT = 5,
    D3DSTENCILOP_INVERT = 6,
    D3DSTENCILOP_INCR = 7,
    D3DSTENCILOP_DECR = 8,
};
enum D3DFOGMODE : uint32_t { D3DFOG_NONE = 0, D3DFOG_EXP = 1, D3DFOG_EXP2 = 2, D3DFOG_LINEAR = 3 };
enum D3DMATERIALCOLORSOURCE : uint32_t { D3DMCS_MATERIAL = 0, D3DMCS_COLOR1 = 1, D3DMCS_COLOR2 = 2 };

enum D3DTEXTUREOP : uint32_t {
    D3DTOP_DISABLE = 1,
    D3DTOP_SELECTARG1 = 2,
    D3DTOP_SELECTARG2 = 3,
    D3DTOP_MODULATE = 4,
    D3DTOP_MODULATE2X = 5,
    D3DTOP_MODULATE4X = 6,
    D3DTOP_ADD = 7,
    D3DTOP_ADDSIGNED = 8,
    D3DTOP_SUBTRACT = 10,
    D3DTOP_BLENDDIFFUSEALPHA = 12,
    D3DTOP_BLENDTEXTUREALPHA = 13,
    D3DTOP_BLENDFACTORALPHA = 14,
    D3DTOP_BLENDCURRENTALPHA = 16,
    D3DTOP_DOTPRODUCT3 = 24,
};
#define D3DTA_SELECTMASK 0x0000000Fu
#define D3DTA_DIFFUSE 0x00000000u
#define D3DTA_CURRENT 0x00000001u
#define D3DTA_TEXTURE 0x00000002u
#define D3DTA_TFACTOR 0x00000003u
#define D3DTA_SPECULAR 0x00000004u
#define D3DTA_COMPLEMENT 0x00000010u
#define D3DTA_ALPHAREPLICATE 0x00000020u

enum D3DTEXTUREADDRESS : uint32_t {
    D3DTADDRESS_WRAP = 1,
    D3DTADDRESS_MIRROR = 2,
    D3DTADDRESS_CLAMP = 3,
    D3DTADDRESS_BORDER = 4,
};
enum D3DTEXTUREFILTERTYPE : uint32_t {
    D3DTEXF_NONE = 0,
    D3DTEXF_POINT = 1,
    D3DTEXF_LINEAR = 2,
    D3DTEXF_ANISOTROPIC = 3,
};
enum D3DTEXTURETRANSFORMFLAGS : uint32_t {
    D3DTTFF_DISABLE = 0,
    D3DTTFF_COUNT1 = 1,
    D3DTTFF_COUNT2 = 2,
    D3DTTFF_COUNT3 = 3,
    D3DTTFF_COUNT4 = 4,
    D3DTTFF_PROJECTED = 256,
};
#define D3DTSS_TCI_PASSTHRU 0x00000000u
#define D3DTSS_TCI_CAMERASPACENORMAL 0x00010000u
#define D3DTSS_TCI_CAMERASPACEPOSITION 0x00020000u
#define D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR 0x00030000u

enum D3DLIGHTTYPE : uint32_t { D3DLIGHT_POINT = 1, D3DLIGHT_SPOT = 2, D3DLIGHT_DIRECTIONAL = 3 };
enum D3DCUBEMAP_FACES : uint32_t { D3DCUBEMAP_FACE_POSITIVE_X = 0 };
enum D3DSTATEBLOCKTYPE : uint32_t { D3DSBT_ALL = 1, D3DSBT_PIXELSTATE = 2, D3DSBT_VERTEXSTATE = 3 };

// Vertex shaders (vs.1.0 and vs.1.1). A shader handle is 0x10000 or above. The declaration maps
// stream data to input registers: D3DVSD_STREAM(n), then one D3DVSD_REG(register, type) per
// element in the order of the stream's bytes, ended by D3DVSD_END().
#define D3DVSD_STREAM(n) (0x20000000u | (DWORD)(n))
#define D3DVSD_REG(reg, type) (0x40000000u | ((DWORD)(type) << 16) | (DWORD)(reg))
#define D3DVSD_END() 0xFFFFFFFFu
#define D3DVSDT_FLOAT1 0u
#define D3DVSDT_FLOAT2 1u
#define D3DVSDT_FLOAT3 2u
#define D3DVSDT_FLOAT4 3u
#define D3DVSDT_D3DCOLOR 4u
// Constant registers c0 ... c95 of vs.1.x.
#define D3D8_VS_CONSTANTS 96

// Fixed-function vertex formats (a vertex shader handle below 0x10000 is such a format).
#define D3DFVF_XYZ 0x002u
#define D3DFVF_XYZRHW 0x004u
#define D3DFVF_POSITION_MASK 0x00Eu
#define D3DFVF_NORMAL 0x010u
#define D3DFVF_PSIZE 0x020u
#define D3DFVF_DIFFUSE 0x040u
#define D3DFVF_SPECULAR 0x080u
#define D3DFVF_TEXCOUNT_MASK 0xF00u
#define D3DFVF_TEXCOUNT_SHIFT 8
#define D3DFVF_TEX0 0x000u
#define D3DFVF_TEX1 0x100u
#define D3DFVF_TEX2 0x200u
#define D3DFVF_TEX3 0x300u
#define D3DFVF_TEX4 0x400u

#define D3DUSAGE_RENDERTARGET 0x00000001u
#define D3DUSAGE_DEPTHSTENCIL 0x00000002u
#define D3DUSAGE_WRITEONLY 0x00000008u
#define D3DUSAGE_SOFTWAREPROCESSING 0x00000010u
#define D3DUSAGE_DONOTCLIP 0x00000020u
#define D3DUSAGE_POINTS 0x00000040u
#define D3DUSAGE_DYNAMIC 0x00000200u

#define D3DLOCK_READONLY 0x00000010u
#define D3DLOCK_DISCARD 0x00002000u
#define D3DLOCK_NOOVERWRITE 0x00001000u
#define D3DLOCK_NOSYSLOCK 0x00000800u
#define D3DLOCK_NO_DIRTY_UPDATE 0x00008000u

#define D3DCLEAR_TARGET 0x00000001u
#define D3DCLEAR_ZBUFFER 0x00000002u
#define D3DCLEAR_STENCIL 0x00000004u

#define D3DCREATE_FPU_PRESERVE 0x00000002u
#define D3DCREATE_MULTITHREADED 0x00000004u
#define D3DCREATE_PUREDEVICE 0x00000010u
#define D3DCREATE_SOFTWARE_VERTEXPROCESSING 0x00000020u
#define D3DCREATE_HARDWARE_VERTEXPROCESSING 0x00000040u
#define D3DCREATE_MIXED_VERTEXPROCESSING 0x00000080u

#define D3DPRESENTFLAG_LOCKABLE_BACKBUFFER 0x00000001u
#define D3DPRESENT_INTERVAL_DEFAULT 0x00000000u
#define D3DPRESENT_INTERVAL_ONE 0x00000001u
#define D3DPRESENT_INTERVAL_IMMEDIATE 0x80000000u
#define D3DENUM_NO_WHQL_LEVEL 0x00000002u
#define D3DADAPTER_DEFAULT 0

#define D3DCS_ALL 0x00000FFFu

// Capability bits read by the renderer.
#define D3DTEXOPCAPS_DISABLE 0x00000001u
#define D3DTEXOPCAPS_SELECTARG1 0x00000002u
#define D3DTEXOPCAPS_SELECTARG2 0x00000004u
#define D3DTEXOPCAPS_MODULATE 0x00000008u
#define D3DTEXOPCAPS_MODULATE2X 0x00000010u
#define D3DTEXOPCAPS_ADD 0x00000040u
#define D3DPTEXTURECAPS_POW2 0x00000002u
#define D3DPTEXTURECAPS_CUBEMAP 0x00000800u
#define D3DPTFILTERCAPS_MINFPOINT 0x00000100u
#define D3DPTFILTERCAPS_MINFLINEAR 0x00000200u
#define D3DPTFILTERCAPS_MINFANISOTROPIC 0x00000400u
#define D3DPTFILTERCAPS_MIPFPOINT 0x00010000u
#define D3DPTFILTERCAPS_MIPFLINEAR 0x00020000u
#define D3DPTFILTERCAPS_MAGFPOINT 0x01000000u
#define D3DPTFILTERCAPS_MAGFLINEAR 0x02000000u
#define D3DPTFILTERCAPS_MAGFANISOTROPIC 0x04000000u
#define D3DPRASTERCAPS_ZBIAS 0x00004000u
#define D3DPRASTERCAPS_ANISOTROPY 0x00020000u
#define D3DPRASTERCAPS_FOGTABLE 0x00000100u
#define D3DPRASTERCAPS_FOGVERTEX 0x00000080u
#define D3DSTENCILCAPS_KEEP 0x00000001u
#define D3DSTENCILCAPS_ZERO 0x00000002u
#define D3DSTENCILCAPS_REPLACE 0x00000004u
#define D3DSTENCILCAPS_INCRSAT 0x00000008u
#define D3DSTENCILCAPS_DECRSAT 0x00000010u
#define D3DSTENCILCAPS_INCR 0x00000040u
#define D3DSTENCILCAPS_DECR 0x00000080u
#define D3DVS_VERSION(major, minor) (0xFFFE0000u | ((major) << 8) | (minor))

struct D3DMATRIX {
    float m[4][4];
};
struct D3DVECTOR {
    float x, y, z;
};
struct D3DCOLORVALUE {
    float r, g, b, a;
};
struct D3DVIEWPORT8 {
    DWORD X, Y, Width, Height;
    float MinZ, MaxZ;
};
struct D3DMATERIAL8 {
    D3DCOLORVALUE Diffuse, Ambient, Specular, Emissive;
    float Power;
};
struct D3DLIGHT8 {
    D3DLIGHTTYPE Type;
    D3DCOLORVALUE Diffuse, Specular, Ambient;
    D3DVECTOR Position, Direction;
    float Range, Falloff, Attenuation0, Attenuation1, Attenuation2, Theta, Phi;
};
struct D3DCLIPSTATUS8 {
    DWORD ClipUnion;
    DWORD ClipIntersection;
};
struct D3DDISPLAYMODE {
    UINT Width, Height, RefreshRate;
    D3DFORMAT Format;
};
struct D3DADAPTER_IDENTIFIER8 {
    char Driver[512];
    char Description[512];
    int64_t DriverVersion;
    DWORD VendorId, DeviceId, SubSysId, Revision;
    GUID DeviceIdentifier;
    DWORD WHQLLevel;
};
struct D3DPRESENT_PARAMETERS {
    UINT BackBufferWidth, BackBufferHeight;
    D3DFORMAT BackBufferFormat;
    UINT BackBufferCount;
    D3DMULTISAMPLE_TYPE MultiSampleType;
    D3DSWAPEFFECT SwapEffect;
    HWND hDeviceWindow;
    BOOL Windowed;
    BOOL EnableAutoDepthStencil;
    D3DFORMAT AutoDepthStencilFormat;
    DWORD Flags;
    UINT FullScreen_RefreshRateInHz;
    UINT FullScreen_PresentationInterval;
};
// The capability record: the fields our code reads.
struct D3DCAPS8 {
    D3DDEVTYPE DeviceType;
    UINT AdapterOrdinal;
    DWORD RasterCaps, ZCmpCaps, SrcBlendCaps, DestBlendCaps, AlphaCmpCaps, TextureCaps, TextureFilterCaps;
    DWORD StencilCaps, TextureOpCaps, FVFCaps;
    DWORD MaxTextureWidth, MaxTextureHeight, MaxAnisotropy;
    DWORD MaxTextureBlendStages, MaxSimultaneousTextures, MaxActiveLights, MaxStreams;
    DWORD MaxPrimitiveCount, MaxVertexIndex;
    DWORD VertexShaderVersion, MaxVertexShaderConst, PixelShaderVersion;
};
struct D3DSURFACE_DESC {
    D3DFORMAT Format;
    D3DRESOURCETYPE Type;
    DWORD Usage;
    D3DPOOL Pool;
    UINT Size;
    D3DMULTISAMPLE_TYPE MultiSampleType;
    UINT Width, Height;
};
struct D3DVERTEXBUFFER_DESC {
    D3DFORMAT Format;
    D3DRESOURCETYPE Type;
    DWORD Usage;
    D3DPOOL Pool;
    UINT Size;
    DWORD FVF;
};
struct D3DINDEXBUFFER_DESC {
    D3DFORMAT Format;
    D3DRESOURCETYPE Type;
    DWORD Usage;
    D3DPOOL Pool;
    UINT Size;
};
struct D3DLOCKED_RECT {
    int Pitch;
    void* pBits;
};

// Reference counting as the platform's objects do it: Release returns the count left and frees
// the object at 0.
struct IUnknown8 {
    virtual ~IUnknown8() = default;
    virtual unsigned AddRef() = 0;
    virtual unsigned Release() = 0;
};

struct IDirect3DSurface8 : IUnknown8 {
    virtual HRESULT GetDesc(D3DSURFACE_DESC* ptDesc) = 0;
    virtual HRESULT LockRect(D3DLOCKED_RECT* ptLocked, const RECT* ptRect, DWORD nFlags) = 0;
    virtual HRESULT UnlockRect() = 0;
};

struct IDirect3DBaseTexture8 : IUnknown8 {
    virtual DWORD GetLevelCount() = 0;
    virtual DWORD SetLOD(DWORD nLOD) = 0;
    virtual DWORD GetLOD() = 0;
};

struct IDirect3DTexture8 : IDirect3DBaseTexture8 {
    virtual HRESULT GetLevelDesc(UINT nLevel, D3DSURFACE_DESC* ptDesc) = 0;
    virtual HRESULT GetSurfaceLevel(UINT nLevel, IDirect3DSurface8** pptSurface) = 0;
    virtual HRESULT LockRect(UINT nLevel, D3DLOCKED_RECT* ptLocked, const RECT* ptRect, DWORD nFlags) = 0;
    virtual HRESULT UnlockRect(UINT nLevel) = 0;
};

struct IDirect3DVertexBuffer8 : IUnknown8 {
    virtual HRESULT Lock(UINT nOffset, UINT nSize, BYTE** ppData, DWORD nFlags) = 0;
    virtual HRESULT Unlock() = 0;
    virtual HRESULT GetDesc(D3DVERTEXBUFFER_DESC* ptDesc) = 0;
};

struct IDirect3DIndexBuffer8 : IUnknown8 {
    virtual HRESULT Lock(UINT nOffset, UINT nSize, BYTE** ppData, DWORD nFlags) = 0;
    virtual HRESULT Unlock() = 0;
    virtual HRESULT GetDesc(D3DINDEXBUFFER_DESC* ptDesc) = 0;
};

struct IDirect3D8;

struct IDirect3DDevice8 : IUnknown8 {
    virtual HRESULT TestCooperativeLevel() = 0;
    virtual HRESULT GetDirect3D(IDirect3D8** pptD3D) = 0;
    virtual HRESULT GetDeviceCaps(D3DCAPS8* ptCaps) = 0;
    virtual HRESULT GetDisplayMode(D3DDISPLAYMODE* ptMode) = 0;
    virtual HRESULT ResourceManagerDiscardBytes(DWORD nBytes) = 0;
    virtual HRESULT Reset(D3DPRESENT_PARAMETERS* ptParams) = 0;
    virtual HRESULT Present(const RECT* ptSource, const RECT* ptDest, HWND hOverride, const void* ptDirty) = 0;
    virtual HRESULT CreateTexture(UINT nWidth, UINT nHeight, UINT nLevels, DWORD nUsage, D3DFORMAT eFormat,
                                  D3DPOOL ePool, IDirect3DTexture8** pptTexture) = 0;
    virtual HRESULT CreateVertexBuffer(UINT nLength, DWORD nUsage, DWORD nFVF, D3DPOOL ePool,
                                       IDirect3DVertexBuffer8** pptBuffer) = 0;
    virtual HRESULT CreateIndexBuffer(UINT nLength, DWORD nUsage, D3DFORMAT eFormat, D3DPOOL ePool,
                                      IDirect3DIndexBuffer8** pptBuffer) = 0;
    virtual HRESULT CreateImageSurface(UINT nWidth, UINT nHeight, D3DFORMAT eFormat, IDirect3DSurface8** ppt) = 0;
    // Copies the picture presented last into an A8R8G8B8 image surface of the back buffer's size.
    virtual HRESULT GetFrontBuffer(IDirect3DSurface8* ptDest) = 0;
    // Render targets and depth-stencil surfaces of their own (a multisample type is taken and
    // drawn single-sampled). SetRenderTarget takes a target (null or the back buffer: the default
    // one) and a depth surface (null: none with a target of its own, the automatic one with the
    // default target), holds a reference to each and sets the viewport to the whole target.
    virtual HRESULT CreateRenderTarget(UINT nWidth, UINT nHeight, D3DFORMAT eFormat, D3DMULTISAMPLE_TYPE eMultiSample,
                                       BOOL isLockable, IDirect3DSurface8** ppt) = 0;
    virtual HRESULT CreateDepthStencilSurface(UINT nWidth, UINT nHeight, D3DFORMAT eFormat,
                                              D3DMULTISAMPLE_TYPE eMultiSample, IDirect3DSurface8** ppt) = 0;
    virtual HRESULT SetRenderTarget(IDirect3DSurface8* ptTarget, IDirect3DSurface8* ptDepth) = 0;
    // The current target (the back buffer's surface for the default one) and depth surface (null
    // when there is none), each with a reference for the caller.
    virtual HRESULT GetRenderTarget(IDirect3DSurface8** ppt) = 0;
    virtual HRESULT GetDepthStencilSurface(IDirect3DSurface8** ppt) = 0;
    // Copies a whole render target (or the back buffer) into a surface of the same size and a
    // 32-bit format, such as a texture level: rectangles and points must be null (0 rectangles).
    virtual HRESULT CopyRects(IDirect3DSurface8* ptSource, const RECT* atRects, UINT nRects, IDirect3DSurface8* ptDest,
                              const void* pxPoints) = 0;
    virtual HRESULT BeginScene() = 0;
    virtual HRESULT EndScene() = 0;
    virtual HRESULT Clear(DWORD nRects, const void* ptRects, DWORD nFlags, D3DCOLOR nColour, float vZ,
                          DWORD nStencil) = 0;
    virtual HRESULT SetTransform(D3DTRANSFORMSTATETYPE eState, const D3DMATRIX* ptMatrix) = 0;
    virtual HRESULT GetTransform(D3DTRANSFORMSTATETYPE eState, D3DMATRIX* ptMatrix) = 0;
    virtual HRESULT SetViewport(const D3DVIEWPORT8* ptViewport) = 0;
    virtual HRESULT GetViewport(D3DVIEWPORT8* ptViewport) = 0;
    virtual HRESULT SetMaterial(const D3DMATERIAL8* ptMaterial) = 0;
    virtual HRESULT GetMaterial(D3DMATERIAL8* ptMaterial) = 0;
    virtual HRESULT SetLight(DWORD nIndex, const D3DLIGHT8* ptLight) = 0;
    virtual HRESULT LightEnable(DWORD nIndex, BOOL isEnable) = 0;
    virtual HRESULT SetClipStatus(const D3DCLIPSTATUS8* ptStatus) = 0;
    virtual HRESULT GetClipStatus(D3DCLIPSTATUS8* ptStatus) = 0;
    virtual HRESULT SetRenderState(D3DRENDERSTATETYPE eState, DWORD nValue) = 0;
    virtual HRESULT GetRenderState(D3DRENDERSTATETYPE eState, DWORD* pnValue) = 0;
    virtual HRESULT SetTexture(DWORD nStage, IDirect3DBaseTexture8* ptTexture) = 0;
    virtual HRESULT GetTexture(DWORD nStage, IDirect3DBaseTexture8** pptTexture) = 0;
    virtual HRESULT SetTextureStageState(DWORD nStage, D3DTEXTURESTAGESTATETYPE eState, DWORD nValue) = 0;
    virtual HRESULT GetTextureStageState(DWORD nStage, D3DTEXTURESTAGESTATETYPE eState, DWORD* pnValue) = 0;
    virtual HRESULT DrawPrimitive(D3DPRIMITIVETYPE eType, UINT nStartVertex, UINT nCount) = 0;
    virtual HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE eType, UINT nMinIndex, UINT nVertices, UINT nStartIndex,
                                         UINT nCount) = 0;
    virtual HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE eType, UINT nCount, const void* pVertices, UINT nStride) = 0;
    virtual HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE eType, UINT nMinIndex, UINT nVertices, UINT nCount,
                                           const void* pIndices, D3DFORMAT eIndexFormat, const void* pVertices,
                                           UINT nStride) = 0;
    // A fixed-function vertex format (below 0x10000) or a shader handle. CreateVertexShader takes a
    // declaration and the tokens of an assembled vs.1.x shader (D3DXAssembleShader); a text it
    // cannot run is refused with D3DERR_INVALIDCALL. The gl backend translates the tokens into
    // GLSL 1.20 at creation; the null backend keeps them and records the constants set.
    virtual HRESULT CreateVertexShader(const DWORD* pnDeclaration, const DWORD* pnFunction, DWORD* pnHandle,
                                       DWORD nUsage) = 0;
    virtual HRESULT SetVertexShader(DWORD nHandle) = 0;
    virtual HRESULT GetVertexShader(DWORD* pnHandle) = 0;
    virtual HRESULT DeleteVertexShader(DWORD nHandle) = 0;
    virtual HRESULT SetVertexShaderConstant(DWORD nRegister, const void* pxData, DWORD nCount) = 0;
    virtual HRESULT GetVertexShaderConstant(DWORD nRegister, void* pxData, DWORD nCount) = 0;
    virtual HRESULT SetStreamSource(UINT nStream, IDirect3DVertexBuffer8* ptBuffer, UINT nStride) = 0;
    virtual HRESULT GetStreamSource(UINT nStream, IDirect3DVertexBuffer8** pptBuffer, UINT* pnStride) = 0;
    virtual HRESULT SetIndices(IDirect3DIndexBuffer8* ptBuffer, UINT nBaseVertex) = 0;
    virtual HRESULT GetIndices(IDirect3DIndexBuffer8** pptBuffer, UINT* pnBaseVertex) = 0;
    // State blocks. CreateStateBlock(D3DSBT_ALL) makes a block of the whole state, captured at
    // once (the other types are refused). Between BeginStateBlock and EndStateBlock the render
    // states, texture stage states and textures that are set go into a new block instead of the
    // device; other calls apply as usual. CaptureStateBlock takes the device's current values of
    // what a block holds, ApplyStateBlock sets them again. A reset forgets every block, and a
    // handle is never given twice (not even by another device): a forgotten or foreign handle
    // answers D3DERR_INVALIDCALL, which tells a caller to make its blocks anew.
    virtual HRESULT CreateStateBlock(D3DSTATEBLOCKTYPE eType, DWORD* pnHandle) = 0;
    virtual HRESULT BeginStateBlock() = 0;
    virtual HRESULT EndStateBlock(DWORD* pnHandle) = 0;
    virtual HRESULT ApplyStateBlock(DWORD nHandle) = 0;
    virtual HRESULT CaptureStateBlock(DWORD nHandle) = 0;
    virtual HRESULT DeleteStateBlock(DWORD nHandle) = 0;
};

struct IDirect3D8 : IUnknown8 {
    virtual UINT GetAdapterCount() = 0;
    virtual HRESULT GetAdapterIdentifier(UINT nAdapter, DWORD nFlags, D3DADAPTER_IDENTIFIER8* ptIdentifier) = 0;
    virtual UINT GetAdapterModeCount(UINT nAdapter) = 0;
    virtual HRESULT EnumAdapterModes(UINT nAdapter, UINT nMode, D3DDISPLAYMODE* ptMode) = 0;
    virtual HRESULT GetAdapterDisplayMode(UINT nAdapter, D3DDISPLAYMODE* ptMode) = 0;
    virtual HRESULT CheckDeviceFormat(UINT nAdapter, D3DDEVTYPE eType, D3DFORMAT eAdapterFormat, DWORD nUsage,
                                      D3DRESOURCETYPE eResource, D3DFORMAT eCheckFormat) = 0;
    virtual HRESULT CheckDepthStencilMatch(UINT nAdapter, D3DDEVTYPE eType, D3DFORMAT eAdapterFormat,
                                           D3DFORMAT eTargetFormat, D3DFORMAT eDepthFormat) = 0;
    virtual HRESULT CheckDeviceMultiSampleType(UINT nAdapter, D3DDEVTYPE eType, D3DFORMAT eFormat, BOOL isWindowed,
                                               D3DMULTISAMPLE_TYPE eMultiSample) = 0;
    virtual HRESULT GetDeviceCaps(UINT nAdapter, D3DDEVTYPE eType, D3DCAPS8* ptCaps) = 0;
    virtual HRESULT CreateDevice(UINT nAdapter, D3DDEVTYPE eType, HWND hFocus, DWORD nBehaviour,
                                 D3DPRESENT_PARAMETERS* ptParams, IDirect3DDevice8** pptDevice) = 0;
};

// The entry point: a new Direct3D object of the chosen backend; null for an SDK version other
// than D3D_SDK_VERSION.
IDirect3D8* Direct3DCreate8(UINT nSdkVersion);

// The backend of every Direct3D object created afterwards: "gl" or "null"; null or "" go back
// to the environment's choice. Returns 0 for an unknown name (the choice is then unchanged).
int D3D8_SetBackend(const char* zName);
// The name of the backend that Direct3DCreate8 would use now.
const char* D3D8_GetBackend(void);

// The bytes per vertex of a fixed-function format (position, normal, size, colours, coordinates).
UINT D3D8_GetFVFStride(DWORD nFVF);
