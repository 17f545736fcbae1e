// The gl backend: the shared device state turned into OpenGL 2.1 compatibility-profile calls in the
// window layer's SDL window. The picture is drawn into a frame buffer object of the back buffer's
// size; Present copies it to a "front" object (what GetFrontBuffer reads) and stretches that into
// the window, so that resizing the window or switching it to full screen never disturbs drawing.
// The frame buffer object holds the picture upside down for GL (row 0 is the platform's top row):
// GL then breaks the ties of pixels on an edge as the platform does (top and left edges drawn),
// windings keep their names, and rows are read back in the platform's order. The projection
// turns y over and Present turns the picture upright for the window. Render states are sent as they are set; transforms,
// stages and lights when a draw finds them changed.
#include <SDL.h>
#define GL_GLEXT_PROTOTYPES 1
#include <SDL_opengl.h>

#include <dlfcn.h>
#include <link.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/d3d8/d3d8_device.h"
#include "platform/d3d8/d3d8_pixels.h"
#include "platform/window/window.h"

namespace d3d8 {

/*
==============================================================================
ENTRY POINTS
==============================================================================
*/
// The calls beyond OpenGL 1.1 are taken from the context's driver, not from the link.
struct GlCalls {
    PFNGLGENFRAMEBUFFERSPROC GenFramebuffers;
    PFNGLDELETEFRAMEBUFFERSPROC DeleteFramebuffers;
    PFNGLBINDFRAMEBUFFERPROC BindFramebuffer;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC CheckFramebufferStatus;
    PFNGLGENRENDERBUFFERSPROC GenRenderbuffers;
    PFNGLDELETERENDERBUFFERSPROC DeleteRenderbuffers;
    PFNGLBINDRENDERBUFFERPROC BindRenderbuffer;
    PFNGLRENDERBUFFERSTORAGEPROC RenderbufferStorage;
    PFNGLFRAMEBUFFERRENDERBUFFERPROC FramebufferRenderbuffer;
    PFNGLFRAMEBUFFERTEXTURE2DPROC FramebufferTexture2D;
    PFNGLBLITFRAMEBUFFERPROC BlitFramebuffer;
    PFNGLACTIVETEXTUREPROC ActiveTexture;
    void(APIENTRY* ClientActiveTexture)(GLenum eTexture);
    PFNGLBLENDEQUATIONPROC BlendEquation;
    PFNGLCOMPRESSEDTEXIMAGE2DPROC CompressedTexImage2D;
};
static GlCalls gl;

// The GLSL calls of the vertex-shader translation: without them (a driver below 2.0) the device
// refuses vertex shaders.
struct GlShaderCalls {
    PFNGLCREATESHADERPROC CreateShader;
    PFNGLSHADERSOURCEPROC ShaderSource;
    PFNGLCOMPILESHADERPROC CompileShader;
    PFNGLGETSHADERIVPROC GetShaderiv;
    PFNGLDELETESHADERPROC DeleteShader;
    PFNGLCREATEPROGRAMPROC CreateProgram;
    PFNGLATTACHSHADERPROC AttachShader;
    PFNGLBINDATTRIBLOCATIONPROC BindAttribLocation;
    PFNGLLINKPROGRAMPROC LinkProgram;
    PFNGLGETPROGRAMIVPROC GetProgramiv;
    PFNGLDELETEPROGRAMPROC DeleteProgram;
    PFNGLUSEPROGRAMPROC UseProgram;
    PFNGLGETUNIFORMLOCATIONPROC GetUniformLocation;
    PFNGLUNIFORM4FVPROC Uniform4fv;
    PFNGLVERTEXATTRIBPOINTERPROC VertexAttribPointer;
    PFNGLENABLEVERTEXATTRIBARRAYPROC EnableVertexAttribArray;
    PFNGLDISABLEVERTEXATTRIBARRAYPROC DisableVertexAttribArray;
};
static GlShaderCalls glsl;

static bool LoadGlShaderCalls(void) {
#define GLLOAD(name) (glsl.name = (decltype(glsl.name))SDL_GL_GetProcAddress("gl" #name)) != nullptr
    return GLLOAD(CreateShader) && GLLOAD(ShaderSource) && GLLOAD(CompileShader) && GLLOAD(GetShaderiv) &&
           GLLOAD(DeleteShader) && GLLOAD(CreateProgram) && GLLOAD(AttachShader) && GLLOAD(BindAttribLocation) &&
           GLLOAD(LinkProgram) && GLLOAD(GetProgramiv) && GLLOAD(DeleteProgram) && GLLOAD(UseProgram) &&
           GLLOAD(GetUniformLocation) && GLLOAD(Uniform4fv) && GLLOAD(VertexAttribPointer) &&
           GLLOAD(EnableVertexAttribArray) && GLLOAD(DisableVertexAttribArray);
#undef GLLOAD
}

static bool LoadGlCalls(void) {
#define GLLOAD(name) (gl.name = (decltype(gl.name))SDL_GL_GetProcAddress("gl" #name)) != nullptr
    return GLLOAD(GenFramebuffers) && GLLOAD(DeleteFramebuffers) && GLLOAD(BindFramebuffer) &&
           GLLOAD(CheckFramebufferStatus) && GLLOAD(GenRenderbuffers) && GLLOAD(DeleteRenderbuffers) &&
           GLLOAD(BindRenderbuffer) && GLLOAD(RenderbufferStorage) && GLLOAD(FramebufferRenderbuffer) &&
           GLLOAD(FramebufferTexture2D) &&
           GLLOAD(BlitFramebuffer) && GLLOAD(ActiveTexture) && GLLOAD(ClientActiveTexture) && GLLOAD(BlendEquation) &&
           GLLOAD(CompressedTexImage2D);
#undef GLLOAD
}

// The GL's compressed format of a block format, 0 for the others.
static GLenum CompressedFormatOf(D3DFORMAT eFormat) {
    switch (eFormat) {
        case D3DFMT_DXT1: return 0x83F1;  // RGBA_S3TC_DXT1: its fourth colour is transparent, as here
        case D3DFMT_DXT2: case D3DFMT_DXT3: return 0x83F2;
        case D3DFMT_DXT4: case D3DFMT_DXT5: return 0x83F3;
        default: return 0;
    }
}

// Whether the context takes S3TC blocks (checked once per device; ZUL_D3D8_NO_S3TC=1 says no, so
// that the decoding path can be seen on a GL that has S3TC).
static bool HasS3tc(void) {
    const char* zNo = getenv("ZUL_D3D8_NO_S3TC");
    if (zNo && strcmp(zNo, "1") == 0) return false;
    const char* zExtensions = (const char*)glGetString(GL_EXTENSIONS);
    return zExtensions && strstr(zExtensions, "GL_EXT_texture_compression_s3tc") != nullptr;
}

// The OpenGL driver's modules stay loaded until the process ends, as they would without SDL's
// unloading: the driver keeps memory to the end, and a leak checker can then name its module
// (tests/lsan.supp) instead of reporting an unknown one.
static void KeepDriverLoaded(void) {
    static bool s_isDone;
    if (s_isDone) return;
    s_isDone = true;
    dl_iterate_phdr(
        [](struct dl_phdr_info* ptInfo, size_t, void*) -> int {
            const char* zName = ptInfo->dlpi_name;
            if (!zName || !zName[0]) return 0;
            const char* zBase = strrchr(zName, '/') ? strrchr(zName, '/') + 1 : zName;
            if (strstr(zBase, "EGL") || strstr(zBase, "GL") || strstr(zBase, "dri") || strstr(zBase, "gallium") ||
                strstr(zBase, "LLVM") || strstr(zBase, "glapi") || strstr(zBase, "gbm") || strstr(zBase, "drm"))
                dlopen(zName, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}

/*
==============================================================================
STATE VALUES
==============================================================================
*/
static GLenum GlCompare(DWORD n) {
    static const GLenum aeCompare[] = {GL_ALWAYS, GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL,
                                       GL_GEQUAL, GL_ALWAYS};
    return n <= 8 ? aeCompare[n] : GL_ALWAYS;
}

static GLenum GlBlend(DWORD n) {
    switch (n) {
        case D3DBLEND_ZERO: return GL_ZERO;
        case D3DBLEND_ONE: return GL_ONE;
        case D3DBLEND_SRCCOLOR: return GL_SRC_COLOR;
        case D3DBLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
        case D3DBLEND_SRCALPHA: return GL_SRC_ALPHA;
        case D3DBLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
        case D3DBLEND_DESTALPHA: return GL_DST_ALPHA;
        case D3DBLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
        case D3DBLEND_DESTCOLOR: return GL_DST_COLOR;
        case D3DBLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
        case D3DBLEND_SRCALPHASAT: return GL_SRC_ALPHA_SATURATE;
        default: return GL_ONE;
    }
}

static GLenum GlStencilOp(DWORD n) {
    switch (n) {
        case D3DSTENCILOP_ZERO: return GL_ZERO;
        case D3DSTENCILOP_REPLACE: return GL_REPLACE;
        case D3DSTENCILOP_INCRSAT: return GL_INCR;
        case D3DSTENCILOP_DECRSAT: return GL_DECR;
        case D3DSTENCILOP_INVERT: return GL_INVERT;
        case D3DSTENCILOP_INCR: return GL_INCR_WRAP;
        case D3DSTENCILOP_DECR: return GL_DECR_WRAP;
        default: return GL_KEEP;
    }
}

static GLenum GlPrimitive(D3DPRIMITIVETYPE eType) {
    switch (eType) {
        case D3DPT_POINTLIST: return GL_POINTS;
        case D3DPT_LINELIST: return GL_LINES;
        case D3DPT_LINESTRIP: return GL_LINE_STRIP;
        case D3DPT_TRIANGLELIST: return GL_TRIANGLES;
        case D3DPT_TRIANGLESTRIP: return GL_TRIANGLE_STRIP;
        default: return GL_TRIANGLE_FAN;
    }
}

static void SetGlSwitch(GLenum eCap, bool isOn) {
    if (isOn)
        glEnable(eCap);
    else
        glDisable(eCap);
}

static void ColourOf(D3DCOLOR n, float* av) {
    av[0] = ((n >> 16) & 0xFF) / 255.0f;
    av[1] = ((n >> 8) & 0xFF) / 255.0f;
    av[2] = (n & 0xFF) / 255.0f;
    av[3] = (n >> 24) / 255.0f;
}

static float FloatOf(DWORD n) {
    float v;
    memcpy(&v, &n, 4);
    return v;
}

/*
==============================================================================
THE DEVICE
==============================================================================
*/
// The resource behind a texture of either kind.
static Resource* ResourceOf(IDirect3DBaseTexture8* ptBase) {
    if (!ptBase) return nullptr;
    if (ptBase->GetType() == D3DRTYPE_CUBETEXTURE) return static_cast<CubeTexture*>(ptBase);
    return static_cast<Texture*>(ptBase);
}

class GlDevice final : public D3D8Device {
public:
    GlDevice(IDirect3D8* ptD3DOf, const D3DPRESENT_PARAMETERS& tParamsOf, const D3DCAPS8& tCapsOf)
        : D3D8Device(ptD3DOf, tParamsOf, tCapsOf, false) {}
    ~GlDevice() override {
        if (ptContext) {
            SDL_GL_MakeCurrent(ptWindow, ptContext);
            ReleaseTargets();  // their GL objects go while the context lives
            glDeleteTextures(1, &nWhite);
            for (auto& tEntry : tShaders)
                if (tEntry.second.nProgram) glsl.DeleteProgram(tEntry.second.nProgram);
            DeleteTargets();
            SDL_GL_DeleteContext(ptContext);
        }
    }

    // The caps report the anisotropic filtering the driver has (the adapter's caps are the common
    // card's, made before any context exists).
    void ReadDriverFilters() {
        const char* zExtensions = (const char*)glGetString(GL_EXTENSIONS);
        GLfloat vMax = 1.0f;
        if (zExtensions && strstr(zExtensions, "GL_EXT_texture_filter_anisotropic"))
            glGetFloatv(0x84FF /* GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT */, &vMax);
        tCaps.MaxAnisotropy = vMax >= 2.0f ? (DWORD)vMax : 1;
        if (tCaps.MaxAnisotropy >= 2) {
            tCaps.RasterCaps |= D3DPRASTERCAPS_ANISOTROPY;
            tCaps.TextureFilterCaps |= D3DPTFILTERCAPS_MINFANISOTROPIC | D3DPTFILTERCAPS_MAGFANISOTROPIC;
        }
    }

    bool Open(HWND hWnd) {
        hWindow = hWnd;
        ptWindow = static_cast<SDL_Window*>(Win32_GetSdlWindow(hWnd));
        if (!ptWindow || !(SDL_GetWindowFlags(ptWindow) & SDL_WINDOW_OPENGL)) return false;
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        ptContext = SDL_GL_CreateContext(ptWindow);
        if (!ptContext) return false;
        SDL_GL_MakeCurrent(ptWindow, ptContext);
        SDL_GL_SetSwapInterval(0);
        KeepDriverLoaded();
        isS3tc = HasS3tc();
        ReadDriverFilters();
        if (!LoadGlCalls() || !MakeTargets()) return false;
        isShaders = LoadGlShaderCalls();
        glGenTextures(1, &nWhite);
        glBindTexture(GL_TEXTURE_2D, nWhite);
        const uint32_t nWhitePixel = 0xFFFFFFFFu;
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_BGRA, GL_UNSIGNED_BYTE, &nWhitePixel);
        PlaceWindow();
        OnDefaults();
        OnViewport();
        return true;
    }

    HRESULT OnReset() override {
        // A full-screen device cannot come back while its window is minimised, as on the platform.
        if (!tParams.Windowed && IsIconic(hWindow)) return D3DERR_DEVICELOST;
        SDL_GL_MakeCurrent(ptWindow, ptContext);
        DeleteTargets();
        if (!MakeTargets()) return D3DERR_NOTAVAILABLE;
        PlaceWindow();
        return D3D_OK;
    }

    HRESULT OnPresent() override {
        // A full-screen device whose window was minimised or taken out of full screen behind its
        // back (a mode change of the desktop) is lost, as on the platform: the reset path
        // restores it.
        if (!tParams.Windowed &&
            (IsIconic(hWindow) || !(SDL_GetWindowFlags(ptWindow) & SDL_WINDOW_FULLSCREEN_DESKTOP)))
            return D3DERR_DEVICELOST;
        int nWidth = 0, nHeight = 0;
        SDL_GL_GetDrawableSize(ptWindow, &nWidth, &nHeight);
        GLint nW = (GLint)tParams.BackBufferWidth, nH = (GLint)tParams.BackBufferHeight;
        glDisable(GL_SCISSOR_TEST);
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, nBackFbo);
        gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, nFrontFbo);
        gl.BlitFramebuffer(0, 0, nW, nH, 0, 0, nW, nH, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, nFrontFbo);
        gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        gl.BlitFramebuffer(0, 0, nW, nH, 0, nHeight, nWidth, 0, GL_COLOR_BUFFER_BIT,
                           nWidth == nW && nHeight == nH ? GL_NEAREST : GL_LINEAR);
        SDL_GL_SwapWindow(ptWindow);
        BindCurrentTarget();
        return D3D_OK;
    }

    void OnReadFront(Level* ptLevel) override {
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, nFrontFbo);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, (GLsizei)ptLevel->nWidth, (GLsizei)ptLevel->nHeight, GL_BGRA, GL_UNSIGNED_BYTE,
                     ptLevel->anData.data());
        BindCurrentTarget();
    }

    void OnTargetChanged() override { BindCurrentTarget(); }

    // The target's pixels as B,G,R,A rows from the top, converted into its CPU copy.
    void OnReadTarget(Surface* ptSurface) override {
        Level& tLevel = ptSurface->tOwn;
        if (ptSurface->isBackBuffer) {
            gl.BindFramebuffer(GL_READ_FRAMEBUFFER, nBackFbo);
        } else {
            EnsureTargetTexture(ptSurface);
            gl.BindFramebuffer(GL_READ_FRAMEBUFFER, nReadFbo);
            gl.FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                                    ptSurface->nBackendName, 0);
        }
        std::vector<BYTE> anBgra((size_t)tLevel.nWidth * tLevel.nHeight * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, (GLsizei)tLevel.nWidth, (GLsizei)tLevel.nHeight, GL_BGRA, GL_UNSIGNED_BYTE, anBgra.data());
        PixelsFromBgra(ptSurface->eFormat, anBgra.data(), tLevel.nWidth, tLevel.nHeight, tLevel.anData.data(),
                       tLevel.nPitch);
        BindCurrentTarget();
    }

    void OnWriteTarget(Surface* ptSurface) override {
        if (ptSurface->isBackBuffer) return;
        if (!ptSurface->nBackendName) {
            EnsureTargetTexture(ptSurface);  // made from the CPU copy
            return;
        }
        const Level& tLevel = ptSurface->tOwn;
        std::vector<BYTE> anBgra((size_t)tLevel.nWidth * tLevel.nHeight * 4);
        if (!PixelsToBgra(ptSurface->eFormat, tLevel.anData.data(), tLevel.nPitch, tLevel.nWidth, tLevel.nHeight,
                          anBgra.data()))
            return;
        glBindTexture(GL_TEXTURE_2D, ptSurface->nBackendName);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, (GLsizei)tLevel.nWidth, (GLsizei)tLevel.nHeight, GL_BGRA,
                        GL_UNSIGNED_BYTE, anBgra.data());
        isStageDirty = true;  // the stage's own texture is bound again at the next draw
    }

    void OnClear(DWORD nFlags, D3DCOLOR nColour, float vZ, DWORD nStencil) override {
        // A clear fills the viewport whatever the write masks say.
        GLbitfield nBits = 0;
        if (nFlags & D3DCLEAR_TARGET) {
            float av[4];
            ColourOf(nColour, av);
            glClearColor(av[0], av[1], av[2], av[3]);
            glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            nBits |= GL_COLOR_BUFFER_BIT;
        }
        if (nFlags & D3DCLEAR_ZBUFFER) {
            glClearDepth(vZ);
            glDepthMask(GL_TRUE);
            nBits |= GL_DEPTH_BUFFER_BIT;
        }
        if (nFlags & D3DCLEAR_STENCIL) {
            glClearStencil((GLint)nStencil);
            glStencilMask(0xFF);
            nBits |= GL_STENCIL_BUFFER_BIT;
        }
        const D3DVIEWPORT8& v = s.tViewport;
        glEnable(GL_SCISSOR_TEST);
        glScissor((GLint)v.X, (GLint)v.Y, (GLsizei)v.Width, (GLsizei)v.Height);
        glClear(nBits);
        glDisable(GL_SCISSOR_TEST);
        OnRenderState(D3DRS_COLORWRITEENABLE, s.anRender[D3DRS_COLORWRITEENABLE]);
        OnRenderState(D3DRS_ZWRITEENABLE, s.anRender[D3DRS_ZWRITEENABLE]);
        OnRenderState(D3DRS_STENCILWRITEMASK, s.anRender[D3DRS_STENCILWRITEMASK]);
    }

    void OnRenderState(D3DRENDERSTATETYPE eState, DWORD n) override {
        const DWORD* r = s.anRender;
        switch (eState) {
            case D3DRS_ZENABLE: SetGlSwitch(GL_DEPTH_TEST, n != D3DZB_FALSE); break;
            case D3DRS_ZWRITEENABLE: glDepthMask(n ? GL_TRUE : GL_FALSE); break;
            case D3DRS_ZFUNC: glDepthFunc(GlCompare(n)); break;
            case D3DRS_FILLMODE:
                glPolygonMode(GL_FRONT_AND_BACK, n == D3DFILL_POINT ? GL_POINT : n == D3DFILL_WIREFRAME ? GL_LINE : GL_FILL);
                break;
            case D3DRS_SHADEMODE: glShadeModel(n == D3DSHADE_FLAT ? GL_FLAT : GL_SMOOTH); break;
            case D3DRS_ALPHATESTENABLE: SetGlSwitch(GL_ALPHA_TEST, n != 0); break;
            case D3DRS_ALPHAREF: case D3DRS_ALPHAFUNC:
                glAlphaFunc(GlCompare(r[D3DRS_ALPHAFUNC]), (r[D3DRS_ALPHAREF] & 0xFF) / 255.0f);
                break;
            case D3DRS_ALPHABLENDENABLE: SetGlSwitch(GL_BLEND, n != 0); break;
            case D3DRS_SRCBLEND: case D3DRS_DESTBLEND: glBlendFunc(GlBlend(r[D3DRS_SRCBLEND]), GlBlend(r[D3DRS_DESTBLEND])); break;
            case D3DRS_BLENDOP:
                gl.BlendEquation(n == D3DBLENDOP_SUBTRACT      ? GL_FUNC_SUBTRACT
                                 : n == D3DBLENDOP_REVSUBTRACT ? GL_FUNC_REVERSE_SUBTRACT
                                                               : GL_FUNC_ADD);
                break;
            // Clockwise as the platform sees it is counter-clockwise in the turned-over picture,
            // GL's front face.
            case D3DRS_CULLMODE:
                SetGlSwitch(GL_CULL_FACE, n != D3DCULL_NONE);
                glCullFace(n == D3DCULL_CW ? GL_FRONT : GL_BACK);
                break;
            case D3DRS_DITHERENABLE: SetGlSwitch(GL_DITHER, n != 0); break;
            case D3DRS_STENCILENABLE: SetGlSwitch(GL_STENCIL_TEST, n != 0); break;
            case D3DRS_STENCILFUNC: case D3DRS_STENCILREF: case D3DRS_STENCILMASK:
                glStencilFunc(GlCompare(r[D3DRS_STENCILFUNC]), (GLint)r[D3DRS_STENCILREF], r[D3DRS_STENCILMASK]);
                break;
            case D3DRS_STENCILFAIL: case D3DRS_STENCILZFAIL: case D3DRS_STENCILPASS:
                glStencilOp(GlStencilOp(r[D3DRS_STENCILFAIL]), GlStencilOp(r[D3DRS_STENCILZFAIL]),
                            GlStencilOp(r[D3DRS_STENCILPASS]));
                break;
            case D3DRS_STENCILWRITEMASK: glStencilMask(n); break;
            case D3DRS_COLORWRITEENABLE: glColorMask(n & 1 ? 1 : 0, n & 2 ? 1 : 0, n & 4 ? 1 : 0, n & 8 ? 1 : 0); break;
            case D3DRS_ZBIAS:
                SetGlSwitch(GL_POLYGON_OFFSET_FILL, n != 0);
                glPolygonOffset(0.0f, -(float)n);
                break;
            case D3DRS_POINTSIZE: glPointSize(FloatOf(n) > 0 ? FloatOf(n) : 1.0f); break;
            case D3DRS_TEXTUREFACTOR: isStageDirty = true; break;
            case D3DRS_FOGENABLE: case D3DRS_FOGCOLOR: case D3DRS_FOGTABLEMODE: case D3DRS_FOGVERTEXMODE:
            case D3DRS_FOGSTART: case D3DRS_FOGEND: case D3DRS_FOGDENSITY: case D3DRS_LIGHTING: case D3DRS_AMBIENT:
            case D3DRS_NORMALIZENORMALS: case D3DRS_COLORVERTEX: case D3DRS_DIFFUSEMATERIALSOURCE:
            case D3DRS_AMBIENTMATERIALSOURCE: case D3DRS_SPECULARENABLE:
                isLightDirty = true;
                break;
            default: break;  // kept in the state only
        }
    }

    void OnDefaults() override {
        static const D3DRENDERSTATETYPE aeStates[] = {
            D3DRS_ZENABLE, D3DRS_ZWRITEENABLE, D3DRS_ZFUNC, D3DRS_FILLMODE, D3DRS_SHADEMODE, D3DRS_ALPHATESTENABLE,
            D3DRS_ALPHAFUNC, D3DRS_ALPHABLENDENABLE, D3DRS_SRCBLEND, D3DRS_BLENDOP, D3DRS_CULLMODE,
            D3DRS_DITHERENABLE, D3DRS_STENCILENABLE, D3DRS_STENCILFUNC, D3DRS_STENCILPASS, D3DRS_STENCILWRITEMASK,
            D3DRS_COLORWRITEENABLE, D3DRS_ZBIAS, D3DRS_POINTSIZE};
        glFrontFace(GL_CCW);
        pxLastArrays = nullptr;
        for (D3DRENDERSTATETYPE eState : aeStates) OnRenderState(eState, s.anRender[eState]);
    }

    void OnViewport() override {
        const D3DVIEWPORT8& v = s.tViewport;
        glViewport((GLint)v.X, (GLint)v.Y, (GLsizei)v.Width, (GLsizei)v.Height);
        glDepthRange(v.MinZ, v.MaxZ);
        isTransformDirty = true;
    }

    void OnResourceGone(Resource* ptResource) override {
        if (ptResource->nBackendName) {
            SDL_GL_MakeCurrent(ptWindow, ptContext);
            GLuint nName = ptResource->nBackendName;
            if (ptResource->isRenderbuffer)
                gl.DeleteRenderbuffers(1, &nName);
            else
                glDeleteTextures(1, &nName);
        }
    }

    void OnDraw(D3DPRIMITIVETYPE eType, UINT nStartVertex, UINT nVertices, UINT nCount, const void* pIndices,
                D3DFORMAT eIndexFormat, const void* pVertices, UINT nStride) override;

private:
    HWND hWindow = nullptr;
    SDL_Window* ptWindow = nullptr;
    SDL_GLContext ptContext = nullptr;
    GLuint nBackFbo = 0, nFrontFbo = 0, anRenderbuffer[3] = {0, 0, 0};
    GLuint nTargetFbo = 0;  // a render target of our own, or the back buffer without its depth
    GLuint nReadFbo = 0;    // reads a target's pixels back
    GLuint nWhite = 0;
    bool isS3tc = false;  // block formats go up compressed
    bool wasRhw = false;          // the last draw used pre-transformed vertices
    const void* pxLastArrays = nullptr;  // the arrays of the last draw
    const void* pxLastPositions = nullptr;
    DWORD nLastFVF = 0, nLastStride = 0, nLastSetKey = 0;
    std::vector<float> avScratch;  // pre-transformed positions as GL takes them

    bool MakeTargets() {
        GLsizei nW = (GLsizei)tParams.BackBufferWidth, nH = (GLsizei)tParams.BackBufferHeight;
        gl.GenRenderbuffers(3, anRenderbuffer);
        gl.BindRenderbuffer(GL_RENDERBUFFER, anRenderbuffer[0]);
        gl.RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, nW, nH);
        gl.BindRenderbuffer(GL_RENDERBUFFER, anRenderbuffer[1]);
        gl.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, nW, nH);
        gl.BindRenderbuffer(GL_RENDERBUFFER, anRenderbuffer[2]);
        gl.RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, nW, nH);
        gl.GenFramebuffers(1, &nFrontFbo);
        gl.BindFramebuffer(GL_FRAMEBUFFER, nFrontFbo);
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, anRenderbuffer[2]);
        gl.GenFramebuffers(1, &nBackFbo);
        gl.BindFramebuffer(GL_FRAMEBUFFER, nBackFbo);
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, anRenderbuffer[0]);
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, anRenderbuffer[1]);
        bool isComplete = gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        gl.GenFramebuffers(1, &nTargetFbo);
        gl.GenFramebuffers(1, &nReadFbo);
        return isComplete;
    }

    void DeleteTargets() {
        gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        gl.DeleteFramebuffers(1, &nBackFbo);
        gl.DeleteFramebuffers(1, &nFrontFbo);
        gl.DeleteFramebuffers(1, &nTargetFbo);
        gl.DeleteFramebuffers(1, &nReadFbo);
        gl.DeleteRenderbuffers(3, anRenderbuffer);
        nBackFbo = nFrontFbo = nTargetFbo = nReadFbo = 0;
    }

    // A render target's texture, made from its CPU copy the first time it is needed.
    void EnsureTargetTexture(Surface* ptSurface) {
        if (ptSurface->nBackendName) return;
        const Level& tLevel = ptSurface->tOwn;
        std::vector<BYTE> anBgra((size_t)tLevel.nWidth * tLevel.nHeight * 4, 0);
        PixelsToBgra(ptSurface->eFormat, tLevel.anData.data(), tLevel.nPitch, tLevel.nWidth, tLevel.nHeight,
                     anBgra.data());
        GLuint nName = 0;
        glGenTextures(1, &nName);
        glBindTexture(GL_TEXTURE_2D, nName);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, (GLsizei)tLevel.nWidth, (GLsizei)tLevel.nHeight, 0, GL_BGRA,
                     GL_UNSIGNED_BYTE, anBgra.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        ptSurface->nBackendName = nName;
        isStageDirty = true;
    }

    // A depth surface's renderbuffer: D16 has depth alone, the others depth and stencil.
    void EnsureDepthBuffer(Surface* ptSurface) {
        if (ptSurface->nBackendName) return;
        GLuint nName = 0;
        gl.GenRenderbuffers(1, &nName);
        gl.BindRenderbuffer(GL_RENDERBUFFER, nName);
        gl.RenderbufferStorage(GL_RENDERBUFFER, ptSurface->eFormat == D3DFMT_D16 ? GL_DEPTH_COMPONENT16 : GL_DEPTH24_STENCIL8,
                               (GLsizei)ptSurface->tOwn.nWidth, (GLsizei)ptSurface->tOwn.nHeight);
        ptSurface->nBackendName = nName;
        ptSurface->isRenderbuffer = true;
    }

    // Draws into the current target: the back buffer with its depth through its own frame buffer
    // object, any other pair through the target object with the pair attached.
    void BindCurrentTarget() {
        if (ptTarget->isBackBuffer && ptDepth && ptDepth == ptBackDepth) {
            gl.BindFramebuffer(GL_FRAMEBUFFER, nBackFbo);
            return;
        }
        gl.BindFramebuffer(GL_FRAMEBUFFER, nTargetFbo);
        if (ptTarget->isBackBuffer) {
            gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, anRenderbuffer[0]);
        } else {
            EnsureTargetTexture(ptTarget);
            gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, ptTarget->nBackendName, 0);
        }
        GLuint nDepth = 0;
        bool isStencil = true;
        if (ptDepth && ptDepth->isBackBuffer) {
            nDepth = anRenderbuffer[1];
        } else if (ptDepth) {
            EnsureDepthBuffer(ptDepth);
            nDepth = ptDepth->nBackendName;
            isStencil = ptDepth->eFormat != D3DFMT_D16;
        }
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, nDepth);
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, isStencil ? nDepth : 0);
    }

    // A window device takes the back buffer's size; a full-screen one covers the desktop and the
    // picture is stretched into it.
    void PlaceWindow() {
        if (tParams.Windowed) {
            SDL_SetWindowFullscreen(ptWindow, 0);
            SDL_SetWindowSize(ptWindow, (int)tParams.BackBufferWidth, (int)tParams.BackBufferHeight);
        } else {
            SDL_SetWindowFullscreen(ptWindow, SDL_WINDOW_FULLSCREEN_DESKTOP);
        }
    }

    void ApplyTransforms(bool isRhw);
    void ApplyLights(bool isRhw, DWORD nFVF);
    void ApplyStages(DWORD nFVF);
    void BindTexture(Texture* ptTexture);
    void BindCube(CubeTexture* ptCube);
    // A 2-D or cube texture, or the white one for none.
    void BindAnyTexture(IDirect3DBaseTexture8* ptBase);
    // Sends the levels from nLOD on to eTarget (a 2-D texture or a cube face); the count sent.
    GLint UploadLevels(GLenum eTarget, D3DFORMAT eFormat, const std::vector<Level>& atLevels, size_t nLOD);
    // The stages when they changed, and the textures of stages 0 and 1 whose pixels changed.
    void ApplyStagesAndTextures(DWORD nFVF) {
        if (isStageDirty) {
            ApplyStages(nFVF);
            isStageDirty = false;
        }
        for (DWORD i = 0; i < 2; i++) {
            Resource* ptResource = ResourceOf(s.aptTexture[i]);
            if (ptResource && ptResource->isDirty) {
                gl.ActiveTexture(GL_TEXTURE0 + i);
                BindAnyTexture(s.aptTexture[i]);
                gl.ActiveTexture(GL_TEXTURE0);
            }
        }
    }
    bool OnCreateShader(VertexShaderRecord* ptShader) override;
    void OnDeleteShader(VertexShaderRecord* ptShader) override;
    void DrawWithShader(D3DPRIMITIVETYPE eType, UINT nStartVertex, UINT nCount, const void* pIndices,
                        D3DFORMAT eIndexFormat);
    bool isShaders = false;  // the driver has the GLSL calls
};

// The translated text compiled and linked, input register n at attribute location n.
bool GlDevice::OnCreateShader(VertexShaderRecord* ptShader) {
    if (!isShaders) return false;
    GLuint nShader = glsl.CreateShader(GL_VERTEX_SHADER);
    const char* zText = ptShader->zGlsl.c_str();
    glsl.ShaderSource(nShader, 1, &zText, nullptr);
    glsl.CompileShader(nShader);
    GLint nOk = 0;
    glsl.GetShaderiv(nShader, GL_COMPILE_STATUS, &nOk);
    if (!nOk) {
        glsl.DeleteShader(nShader);
        return false;
    }
    GLuint nProgram = glsl.CreateProgram();
    glsl.AttachShader(nProgram, nShader);
    for (const ShaderInput& t : ptShader->atInputs) {
        char zName[8];
        snprintf(zName, sizeof(zName), "v%u", (unsigned)t.nRegister);
        glsl.BindAttribLocation(nProgram, t.nRegister, zName);
    }
    glsl.LinkProgram(nProgram);
    glsl.DeleteShader(nShader);  // kept while attached
    glsl.GetProgramiv(nProgram, GL_LINK_STATUS, &nOk);
    if (!nOk) {
        glsl.DeleteProgram(nProgram);
        return false;
    }
    ptShader->nProgram = nProgram;
    return true;
}

void GlDevice::OnDeleteShader(VertexShaderRecord* ptShader) {
    if (ptShader->nProgram) glsl.DeleteProgram(ptShader->nProgram);
    ptShader->nProgram = 0;
}

// A draw through a vertex shader: the streams feed the inputs as the declaration says, the
// constants go up as the uniform array, and the fixed-function texture stages and fog shade the
// pixels (the fog factor arrives as the coordinate of a linear fog over 0..1).
void GlDevice::DrawWithShader(D3DPRIMITIVETYPE eType, UINT nStartVertex, UINT nCount, const void* pIndices,
                              D3DFORMAT eIndexFormat) {
    VertexShaderRecord* ptShader = FindShader(s.nVertexShader);
    if (!ptShader || !ptShader->nProgram) return;
    ApplyTransforms(false);
    ApplyStagesAndTextures(0);
    const DWORD* r = s.anRender;
    float avFog[4];
    ColourOf(r[D3DRS_FOGCOLOR], avFog);
    SetGlSwitch(GL_FOG, r[D3DRS_FOGENABLE] != 0);
    glFogi(GL_FOG_MODE, GL_LINEAR);
    glFogf(GL_FOG_START, 0.0f);
    glFogf(GL_FOG_END, 1.0f);
    glFogfv(GL_FOG_COLOR, avFog);
    isLightDirty = true;  // the fixed-function fog comes back at the next such draw
    glsl.UseProgram(ptShader->nProgram);
    glsl.Uniform4fv(glsl.GetUniformLocation(ptShader->nProgram, "c"), D3D8_VS_CONSTANTS, &aavConstant[0][0]);
    // The fixed-function arrays stay off while the shader reads its own.
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    for (DWORD i = 0; i < 2; i++) {
        gl.ClientActiveTexture(GL_TEXTURE0 + i);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    gl.ClientActiveTexture(GL_TEXTURE0);
    pxLastArrays = nullptr;
    for (const ShaderInput& t : ptShader->atInputs) {
        const VertexBuffer* ptStream = s.aptStream[t.nStream];
        const BYTE* pn = ptStream->anData.data() + (pIndices ? (size_t)s.nBaseVertex * s.anStride[t.nStream] : 0) + t.nOffset;
        GLint nSize = t.nType == D3DVSDT_D3DCOLOR ? GL_BGRA : (GLint)(t.nType + 1);
        GLenum eType = t.nType == D3DVSDT_D3DCOLOR ? GL_UNSIGNED_BYTE : GL_FLOAT;
        glsl.VertexAttribPointer(t.nRegister, nSize, eType, t.nType == D3DVSDT_D3DCOLOR, (GLsizei)s.anStride[t.nStream], pn);
        glsl.EnableVertexAttribArray(t.nRegister);
    }
    GLsizei nIndices = (GLsizei)VertexCount(eType, nCount);
    if (pIndices)
        glDrawElements(GlPrimitive(eType), nIndices, eIndexFormat == D3DFMT_INDEX32 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                       pIndices);
    else
        glDrawArrays(GlPrimitive(eType), (GLint)nStartVertex, nIndices);
    for (const ShaderInput& t : ptShader->atInputs) glsl.DisableVertexAttribArray(t.nRegister);
    glsl.UseProgram(0);
}

// Column-major GL takes the platform's row-vector matrices as they are laid out.
void GlDevice::ApplyTransforms(bool isRhw) {
    if (!isTransformDirty && isRhw == wasRhw) return;
    glMatrixMode(GL_PROJECTION);
    if (isRhw) {
        // Pre-transformed positions arrive in clip space (see OnDraw); the whole target is the viewport.
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glViewport(0, 0, (GLsizei)TargetWidth(), (GLsizei)TargetHeight());
        glDepthRange(0.0, 1.0);
    } else {
        // Depth 0..w of the platform's clip space to GL's -w..w: z' = 2z - w; y turned over.
        static const float avClipFix[16] = {1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 2, 0, 0, 0, -1, 1};
        glLoadMatrixf(avClipFix);
        glMultMatrixf(&s.tProjection.m[0][0]);
        glMatrixMode(GL_MODELVIEW);
        glLoadMatrixf(&s.tView.m[0][0]);
        glMultMatrixf(&s.tWorld.m[0][0]);
        if (wasRhw) OnViewport();
    }
    wasRhw = isRhw;
    isTransformDirty = false;
    isLightDirty = true;  // lights are placed with the view matrix
}

void GlDevice::ApplyLights(bool isRhw, DWORD nFVF) {
    const DWORD* r = s.anRender;
    bool isLit = r[D3DRS_LIGHTING] && !isRhw;
    SetGlSwitch(GL_LIGHTING, isLit);
    float avFog[4];
    ColourOf(r[D3DRS_FOGCOLOR], avFog);
    DWORD nFogMode = r[D3DRS_FOGTABLEMODE] ? r[D3DRS_FOGTABLEMODE] : r[D3DRS_FOGVERTEXMODE];
    SetGlSwitch(GL_FOG, r[D3DRS_FOGENABLE] && nFogMode != D3DFOG_NONE);
    glFogi(GL_FOG_MODE, nFogMode == D3DFOG_EXP ? GL_EXP : nFogMode == D3DFOG_EXP2 ? GL_EXP2 : GL_LINEAR);
    glFogfv(GL_FOG_COLOR, avFog);
    glFogf(GL_FOG_START, FloatOf(r[D3DRS_FOGSTART]));
    glFogf(GL_FOG_END, FloatOf(r[D3DRS_FOGEND]));
    glFogf(GL_FOG_DENSITY, FloatOf(r[D3DRS_FOGDENSITY]));
    if (!isLit) return;
    float avAmbient[4];
    ColourOf(r[D3DRS_AMBIENT], avAmbient);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, avAmbient);
    SetGlSwitch(GL_NORMALIZE, r[D3DRS_NORMALIZENORMALS] != 0);
    bool isColourDiffuse = r[D3DRS_COLORVERTEX] && (nFVF & D3DFVF_DIFFUSE) && r[D3DRS_DIFFUSEMATERIALSOURCE] == D3DMCS_COLOR1;
    const D3DMATERIAL8& m = s.tMaterial;
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, &m.Ambient.r);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, &m.Diffuse.r);
    static const float avNone[4] = {0, 0, 0, 1};
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, r[D3DRS_SPECULARENABLE] ? &m.Specular.r : avNone);
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, &m.Emissive.r);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, m.Power < 128 ? m.Power : 128);
    SetGlSwitch(GL_COLOR_MATERIAL, isColourDiffuse);
    if (isColourDiffuse) glColorMaterial(GL_FRONT_AND_BACK, GL_DIFFUSE);
    // Lights are given in world space: placed under the view matrix alone.
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadMatrixf(&s.tView.m[0][0]);
    for (DWORD i = 0; i < D3D8_LIGHTS; i++) {
        GLenum eLight = GL_LIGHT0 + i;
        SetGlSwitch(eLight, s.aisLightOn[i]);
        if (!s.aisLightOn[i]) continue;
        const D3DLIGHT8& t = s.atLight[i];
        glLightfv(eLight, GL_AMBIENT, &t.Ambient.r);
        glLightfv(eLight, GL_DIFFUSE, &t.Diffuse.r);
        glLightfv(eLight, GL_SPECULAR, &t.Specular.r);
        if (t.Type == D3DLIGHT_DIRECTIONAL) {
            float avDirection[4] = {-t.Direction.x, -t.Direction.y, -t.Direction.z, 0};
            glLightfv(eLight, GL_POSITION, avDirection);
            glLightf(eLight, GL_SPOT_CUTOFF, 180.0f);
            glLightf(eLight, GL_CONSTANT_ATTENUATION, 1.0f);
            glLightf(eLight, GL_LINEAR_ATTENUATION, 0.0f);
            glLightf(eLight, GL_QUADRATIC_ATTENUATION, 0.0f);
        } else {
            float avPosition[4] = {t.Position.x, t.Position.y, t.Position.z, 1};
            glLightfv(eLight, GL_POSITION, avPosition);
            glLightf(eLight, GL_CONSTANT_ATTENUATION, t.Attenuation0);
            glLightf(eLight, GL_LINEAR_ATTENUATION, t.Attenuation1);
            glLightf(eLight, GL_QUADRATIC_ATTENUATION, t.Attenuation2);
            if (t.Type == D3DLIGHT_SPOT) {
                glLightfv(eLight, GL_SPOT_DIRECTION, &t.Direction.x);
                glLightf(eLight, GL_SPOT_CUTOFF, t.Phi * 0.5f * 57.29578f);
                glLightf(eLight, GL_SPOT_EXPONENT, t.Falloff);
            } else {
                glLightf(eLight, GL_SPOT_CUTOFF, 180.0f);
            }
        }
    }
    glPopMatrix();
}

void GlDevice::BindAnyTexture(IDirect3DBaseTexture8* ptBase) {
    if (ptBase && ptBase->GetType() == D3DRTYPE_CUBETEXTURE)
        BindCube(static_cast<CubeTexture*>(ptBase));
    else
        BindTexture(static_cast<Texture*>(ptBase));
}

GLint GlDevice::UploadLevels(GLenum eTarget, D3DFORMAT eFormat, const std::vector<Level>& atLevels, size_t nLOD) {
    std::vector<BYTE> anPixels;
    GLint nLevels = 0;
    GLenum eCompressed = CompressedFormatOf(eFormat);
    for (size_t i = nLOD; i < atLevels.size(); i++, nLevels++) {
        const Level& tLevel = atLevels[i];
        // Block formats go up as they are where the GL has S3TC, and are decoded where not.
        if (eCompressed && isS3tc) {
            gl.CompressedTexImage2D(eTarget, nLevels, eCompressed, (GLsizei)tLevel.nWidth, (GLsizei)tLevel.nHeight, 0,
                                    (GLsizei)tLevel.anData.size(), tLevel.anData.data());
            continue;
        }
        anPixels.resize((size_t)tLevel.nWidth * tLevel.nHeight * 4);
        if (!PixelsToBgra(eFormat, tLevel.anData.data(), tLevel.nPitch, tLevel.nWidth, tLevel.nHeight,
                          anPixels.data())) {
            // A format without a rule (none is created today) shows white rather than garbage.
            static const uint32_t nWhitePixel = 0xFFFFFFFFu;
            glTexImage2D(eTarget, 0, GL_RGBA8, 1, 1, 0, GL_BGRA, GL_UNSIGNED_BYTE, &nWhitePixel);
            return 1;
        }
        glTexImage2D(eTarget, nLevels, GL_RGBA8, (GLsizei)tLevel.nWidth, (GLsizei)tLevel.nHeight, 0, GL_BGRA,
                     GL_UNSIGNED_BYTE, anPixels.data());
    }
    return nLevels;
}

// Binds the texture's GL object, made on first use; true when its pixels must go up (again).
static bool BindTextureName(Resource* ptResource, GLenum eTarget) {
    if (!ptResource->nBackendName) {
        GLuint nName = 0;
        glGenTextures(1, &nName);
        ptResource->nBackendName = nName;
        ptResource->isDirty = true;
    }
    glBindTexture(eTarget, ptResource->nBackendName);
    if (!ptResource->isDirty) return false;
    ptResource->isDirty = false;
    return true;
}

void GlDevice::BindTexture(Texture* ptTexture) {
    if (!ptTexture) {
        glBindTexture(GL_TEXTURE_2D, nWhite);
        return;
    }
    if (!BindTextureName(ptTexture, GL_TEXTURE_2D)) return;
    GLint nLevels = UploadLevels(GL_TEXTURE_2D, ptTexture->eFormat, ptTexture->atLevels, ptTexture->nLOD);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, nLevels > 0 ? nLevels - 1 : 0);
}

// Face f of the platform's cube is GL's face f: both name +X, -X, +Y, -Y, +Z, -Z in this order
// and put a face's top row where GL's t is 0, as our levels hold it.
void GlDevice::BindCube(CubeTexture* ptCube) {
    if (!BindTextureName(ptCube, GL_TEXTURE_CUBE_MAP)) return;
    GLint nLevels = 0;
    for (GLenum f = 0; f < D3D8_CUBE_FACES; f++)
        nLevels = UploadLevels(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f, ptCube->eFormat, ptCube->aatLevels[f], ptCube->nLOD);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAX_LEVEL, nLevels > 0 ? nLevels - 1 : 0);
}

// GL_COMBINE operands of one texture argument for the colour (isAlpha false) or the alpha.
static void ArgumentOf(DWORD nArg, bool isAlpha, GLenum* peSource, GLenum* peOperand) {
    switch (nArg & D3DTA_SELECTMASK) {
        case D3DTA_CURRENT: *peSource = GL_PREVIOUS; break;
        case D3DTA_TEXTURE: *peSource = GL_TEXTURE; break;
        case D3DTA_TFACTOR: *peSource = GL_CONSTANT; break;
        default: *peSource = GL_PRIMARY_COLOR; break;
    }
    bool isComplement = (nArg & D3DTA_COMPLEMENT) != 0;
    if (isAlpha || (nArg & D3DTA_ALPHAREPLICATE))
        *peOperand = isComplement ? GL_ONE_MINUS_SRC_ALPHA : GL_SRC_ALPHA;
    else
        *peOperand = isComplement ? GL_ONE_MINUS_SRC_COLOR : GL_SRC_COLOR;
}

static void CombineOf(DWORD nOp, DWORD nArg1, DWORD nArg2, bool isAlpha) {
    const GLenum eCombine = isAlpha ? GL_COMBINE_ALPHA : GL_COMBINE_RGB;
    const GLenum aeSource[3] = {GLenum(isAlpha ? GL_SRC0_ALPHA : GL_SRC0_RGB), GLenum(isAlpha ? GL_SRC1_ALPHA : GL_SRC1_RGB),
                                GLenum(isAlpha ? GL_SRC2_ALPHA : GL_SRC2_RGB)};
    const GLenum aeOperand[3] = {GLenum(isAlpha ? GL_OPERAND0_ALPHA : GL_OPERAND0_RGB),
                                 GLenum(isAlpha ? GL_OPERAND1_ALPHA : GL_OPERAND1_RGB),
                                 GLenum(isAlpha ? GL_OPERAND2_ALPHA : GL_OPERAND2_RGB)};
    GLenum eSource, eOperand;
    float vScale = 1.0f;
    GLenum eMode = GL_MODULATE;
    DWORD anArg[3] = {nArg1, nArg2, D3DTA_CURRENT};
    switch (nOp) {
        case D3DTOP_DISABLE: eMode = GL_REPLACE; anArg[0] = D3DTA_CURRENT; break;
        case D3DTOP_SELECTARG1: eMode = GL_REPLACE; break;
        case D3DTOP_SELECTARG2: eMode = GL_REPLACE; anArg[0] = nArg2; break;
        case D3DTOP_MODULATE2X: vScale = 2.0f; break;
        case D3DTOP_MODULATE4X: vScale = 4.0f; break;
        case D3DTOP_ADD: eMode = GL_ADD; break;
        case D3DTOP_ADDSIGNED: eMode = GL_ADD_SIGNED; break;
        case D3DTOP_SUBTRACT: eMode = GL_SUBTRACT; break;
        case D3DTOP_BLENDDIFFUSEALPHA: eMode = GL_INTERPOLATE; anArg[2] = D3DTA_DIFFUSE | D3DTA_ALPHAREPLICATE; break;
        case D3DTOP_BLENDTEXTUREALPHA: eMode = GL_INTERPOLATE; anArg[2] = D3DTA_TEXTURE | D3DTA_ALPHAREPLICATE; break;
        case D3DTOP_BLENDFACTORALPHA: eMode = GL_INTERPOLATE; anArg[2] = D3DTA_TFACTOR | D3DTA_ALPHAREPLICATE; break;
        case D3DTOP_BLENDCURRENTALPHA: eMode = GL_INTERPOLATE; anArg[2] = D3DTA_CURRENT | D3DTA_ALPHAREPLICATE; break;
        case D3DTOP_DOTPRODUCT3: eMode = isAlpha ? GL_MODULATE : GL_DOT3_RGB; break;
        default: break;
    }
    glTexEnvi(GL_TEXTURE_ENV, eCombine, (GLint)eMode);
    for (int i = 0; i < 3; i++) {
        ArgumentOf(anArg[i], isAlpha, &eSource, &eOperand);
        glTexEnvi(GL_TEXTURE_ENV, aeSource[i], (GLint)eSource);
        glTexEnvi(GL_TEXTURE_ENV, aeOperand[i], (GLint)eOperand);
    }
    glTexEnvf(GL_TEXTURE_ENV, isAlpha ? GL_ALPHA_SCALE : GL_RGB_SCALE, vScale);
}

static GLint GlAddress(DWORD n) {
    switch (n) {
        case D3DTADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
        case D3DTADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
        case D3DTADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
        default: return GL_REPEAT;
    }
}

void GlDevice::ApplyStages(DWORD nFVF) {
    UINT nSets = (nFVF & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    bool isOn = true;
    float avFactor[4];
    ColourOf(s.anRender[D3DRS_TEXTUREFACTOR], avFactor);
    for (DWORD i = 0; i < 2; i++) {
        const DWORD* t = s.aanStage[i];
        gl.ActiveTexture(GL_TEXTURE0 + i);
        // A stage that would read a texture it does not have ends the cascade, as the platform's
        // fixed function does: vertex colour and alpha come through untouched.
        IDirect3DBaseTexture8* ptTexture = s.aptTexture[i];
        bool isCube = ptTexture && ptTexture->GetType() == D3DRTYPE_CUBETEXTURE;
        bool isTextureRead = (t[D3DTSS_COLORARG1] & D3DTA_SELECTMASK) == D3DTA_TEXTURE ||
                             (t[D3DTSS_COLORARG2] & D3DTA_SELECTMASK) == D3DTA_TEXTURE ||
                             (t[D3DTSS_ALPHAARG1] & D3DTA_SELECTMASK) == D3DTA_TEXTURE ||
                             (t[D3DTSS_ALPHAARG2] & D3DTA_SELECTMASK) == D3DTA_TEXTURE;
        isOn = isOn && t[D3DTSS_COLOROP] != D3DTOP_DISABLE && (ptTexture || !isTextureRead);
        // A cube texture is sampled with the stage's three coordinates (a direction).
        SetGlSwitch(GL_TEXTURE_2D, isOn && !isCube);
        SetGlSwitch(GL_TEXTURE_CUBE_MAP, isOn && isCube);
        if (!isOn) continue;
        BindAnyTexture(ptTexture);
        const GLenum eTarget = isCube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
        GLint nMin = t[D3DTSS_MINFILTER] == D3DTEXF_POINT ? GL_NEAREST : GL_LINEAR;
        if (t[D3DTSS_MIPFILTER] == D3DTEXF_POINT)
            nMin = nMin == GL_NEAREST ? GL_NEAREST_MIPMAP_NEAREST : GL_LINEAR_MIPMAP_NEAREST;
        else if (t[D3DTSS_MIPFILTER] == D3DTEXF_LINEAR)
            nMin = nMin == GL_NEAREST ? GL_NEAREST_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_LINEAR;
        glTexParameteri(eTarget, GL_TEXTURE_MIN_FILTER, nMin);
        glTexParameteri(eTarget, GL_TEXTURE_MAG_FILTER, t[D3DTSS_MAGFILTER] == D3DTEXF_POINT ? GL_NEAREST : GL_LINEAR);
        glTexParameteri(eTarget, GL_TEXTURE_WRAP_S, GlAddress(t[D3DTSS_ADDRESSU]));
        glTexParameteri(eTarget, GL_TEXTURE_WRAP_T, GlAddress(t[D3DTSS_ADDRESSV]));
        if (isCube) glTexParameteri(eTarget, GL_TEXTURE_WRAP_R, GlAddress(t[D3DTSS_ADDRESSW]));
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
        glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, avFactor);
        CombineOf(t[D3DTSS_COLOROP], t[D3DTSS_COLORARG1], t[D3DTSS_COLORARG2], false);
        CombineOf(t[D3DTSS_ALPHAOP], t[D3DTSS_ALPHAARG1], t[D3DTSS_ALPHAARG2], true);
        // Texture matrices: two coordinates are (u, v, 1) to the platform, whose translation thus
        // sits in the third row; GL's (s, t, 0, 1) wants it in the fourth.
        glMatrixMode(GL_TEXTURE);
        DWORD nFlags = t[D3DTSS_TEXTURETRANSFORMFLAGS] & 0xFF;
        if (nFlags == D3DTTFF_DISABLE) {
            glLoadIdentity();
        } else {
            D3DMATRIX tMatrix = s.atTexture[i];
            if (nFlags == D3DTTFF_COUNT2 && (t[D3DTSS_TEXCOORDINDEX] & 0xFFFF0000u) == 0) {
                for (int c = 0; c < 4; c++) tMatrix.m[3][c] = tMatrix.m[2][c];
                for (int c = 0; c < 4; c++) tMatrix.m[2][c] = c == 2 ? 1.0f : 0.0f;
            }
            glLoadMatrixf(&tMatrix.m[0][0]);
        }
        glMatrixMode(GL_MODELVIEW);
        DWORD nGen = t[D3DTSS_TEXCOORDINDEX] & 0xFFFF0000u;
        bool isGen = nGen != D3DTSS_TCI_PASSTHRU;
        SetGlSwitch(GL_TEXTURE_GEN_S, isGen);
        SetGlSwitch(GL_TEXTURE_GEN_T, isGen);
        SetGlSwitch(GL_TEXTURE_GEN_R, isGen);
        if (isGen) {
            GLint nMode = nGen == D3DTSS_TCI_CAMERASPACENORMAL              ? GL_NORMAL_MAP
                          : nGen == D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR ? GL_REFLECTION_MAP
                                                                           : GL_EYE_LINEAR;
            glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, nMode);
            glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, nMode);
            glTexGeni(GL_R, GL_TEXTURE_GEN_MODE, nMode);
            if (nMode == GL_EYE_LINEAR) {
                static const float av[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
                glPushMatrix();
                glLoadIdentity();
                glTexGenfv(GL_S, GL_EYE_PLANE, av[0]);
                glTexGenfv(GL_T, GL_EYE_PLANE, av[1]);
                glTexGenfv(GL_R, GL_EYE_PLANE, av[2]);
                glPopMatrix();
            }
        }
    }
    (void)nSets;
    gl.ActiveTexture(GL_TEXTURE0);
}

void GlDevice::OnDraw(D3DPRIMITIVETYPE eType, UINT nStartVertex, UINT nVertices, UINT nCount, const void* pIndices,
                      D3DFORMAT eIndexFormat, const void* pVertices, UINT nStride) {
    (void)nVertices;
    if (s.nVertexShader >= 0x10000) {
        if (!pVertices) DrawWithShader(eType, nStartVertex, nCount, pIndices, eIndexFormat);
        return;
    }
    DWORD nFVF = s.nVertexShader;
    bool isRhw = (nFVF & D3DFVF_POSITION_MASK) == D3DFVF_XYZRHW;
    const BYTE* pnBase = static_cast<const BYTE*>(pVertices);
    UINT nFirst = 0;  // first vertex index of glDrawArrays
    if (!pnBase) {
        nStride = s.anStride[0];
        pnBase = s.aptStream[0]->anData.data();
        if (pIndices)
            pnBase += (size_t)s.nBaseVertex * nStride;
        else
            nFirst = nStartVertex;
    }
    UINT nIndices = VertexCount(eType, nCount);
    ApplyTransforms(isRhw);
    if (isLightDirty) {
        ApplyLights(isRhw, nFVF);
        isLightDirty = false;
    }
    ApplyStagesAndTextures(nFVF);

    // The attributes in the order of the vertex format.
    const BYTE* pn = pnBase;
    const BYTE* pnPosition = pn;
    pn += isRhw ? 16 : 12;
    const BYTE* pnNormal = (nFVF & D3DFVF_NORMAL) ? pn : nullptr;
    if (pnNormal) pn += 12;
    if (nFVF & D3DFVF_PSIZE) pn += 4;
    const BYTE* pnDiffuse = (nFVF & D3DFVF_DIFFUSE) ? pn : nullptr;
    if (pnDiffuse) pn += 4;
    if (nFVF & D3DFVF_SPECULAR) pn += 4;
    UINT nSets = (nFVF & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    const BYTE* pnTexCoords = pn;

    if (isRhw) {
        // Pre-transformed: pixel centres sit on whole numbers for the platform and half-way for
        // GL, so positions move by half a pixel; w = 1/rhw keeps texturing perspective-correct.
        UINT nEnd = nFirst + nIndices;
        if (pIndices) {
            nEnd = 0;
            for (UINT i = 0; i < nIndices; i++) {
                uint32_t nIndex = 0;
                memcpy(&nIndex, (const BYTE*)pIndices + (size_t)i * (eIndexFormat == D3DFMT_INDEX32 ? 4 : 2),
                       eIndexFormat == D3DFMT_INDEX32 ? 4 : 2);
                if (nIndex + 1 > nEnd) nEnd = nIndex + 1;
            }
        }
        avScratch.resize((size_t)nEnd * 4);
        float vW2 = 2.0f / (float)TargetWidth(), vH2 = 2.0f / (float)TargetHeight();
        for (UINT i = nFirst; i < nEnd; i++) {
            float av[4];
            memcpy(av, pnPosition + (size_t)i * nStride, 16);
            float w = av[3] != 0.0f ? 1.0f / av[3] : 1.0f;
            float* pv = &avScratch[(size_t)i * 4];
            pv[0] = ((av[0] + 0.5f) * vW2 - 1.0f) * w;
            pv[1] = ((av[1] + 0.5f) * vH2 - 1.0f) * w;
            pv[2] = (2.0f * av[2] - 1.0f) * w;
            pv[3] = w;
        }
        glVertexPointer(4, GL_FLOAT, 16, avScratch.data());
    } else {
        glVertexPointer(3, GL_FLOAT, (GLsizei)nStride, pnPosition);
    }
    // The same arrays as the last draw (a batch from one buffer or one piece of memory) need no
    // new pointers: GL reads them at the draw.
    // (Pre-transformed positions come from the scratch copy, the other attributes from pnBase.)
    const void* pxArrays = pnBase;
    const void* pxPositions = isRhw ? (const void*)avScratch.data() : (const void*)pnBase;
    DWORD nSetKey = (s.aanStage[0][D3DTSS_TEXCOORDINDEX] & 0xFFFF) | ((s.aanStage[1][D3DTSS_TEXCOORDINDEX] & 0xFFFF) << 16);
    if (pxArrays != pxLastArrays || pxPositions != pxLastPositions || nFVF != nLastFVF || nStride != nLastStride ||
        nSetKey != nLastSetKey) {
        pxLastArrays = pxArrays;
        pxLastPositions = pxPositions;
        nLastFVF = nFVF;
        nLastStride = nStride;
        nLastSetKey = nSetKey;
        glEnableClientState(GL_VERTEX_ARRAY);
        if (pnNormal) {
            glNormalPointer(GL_FLOAT, (GLsizei)nStride, pnNormal);
            glEnableClientState(GL_NORMAL_ARRAY);
        } else {
            glDisableClientState(GL_NORMAL_ARRAY);
            glNormal3f(0, 0, 0);
        }
        if (pnDiffuse) {
            glColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, (GLsizei)nStride, pnDiffuse);
            glEnableClientState(GL_COLOR_ARRAY);
        } else {
            glDisableClientState(GL_COLOR_ARRAY);
            glColor4f(1, 1, 1, 1);
        }
        for (DWORD i = 0; i < 2; i++) {
            gl.ClientActiveTexture(GL_TEXTURE0 + i);
            UINT nSet = s.aanStage[i][D3DTSS_TEXCOORDINDEX] & 0xFFFF;
            if (nSet < nSets) {
                glTexCoordPointer(2, GL_FLOAT, (GLsizei)nStride, pnTexCoords + nSet * 8);
                glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            } else {
                glDisableClientState(GL_TEXTURE_COORD_ARRAY);
            }
        }
        gl.ClientActiveTexture(GL_TEXTURE0);
    }

    GLenum eMode = GlPrimitive(eType);
    if (pIndices)
        glDrawElements(eMode, (GLsizei)nIndices, eIndexFormat == D3DFMT_INDEX32 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                       pIndices);
    else
        glDrawArrays(eMode, (GLint)nFirst, (GLsizei)nIndices);
}

D3D8Device* NewGlDevice(IDirect3D8* ptD3D, HWND hWnd, const D3DPRESENT_PARAMETERS& tParams, const D3DCAPS8& tCaps) {
    GlDevice* ptDevice = new GlDevice(ptD3D, tParams, tCaps);
    if (!ptDevice->Open(hWnd)) {
        delete ptDevice;
        return nullptr;
    }
    return ptDevice;
}

// One adapter: the display's modes at both colour depths (the common sizes when the display
// lists none), and the caps of the default card.
IDirect3D8* NewGlDirect3D(void) {
    D3D8NullConfig tAdapter = D3D8Null_DefaultConfig();
    snprintf(tAdapter.tIdentifier.Driver, sizeof(tAdapter.tIdentifier.Driver), "opengl");
    snprintf(tAdapter.tIdentifier.Description, sizeof(tAdapter.tIdentifier.Description), "OpenGL (%s)",
             SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "no display");
    tAdapter.nMaxMultiSample = 0;
    int nModes = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetNumDisplayModes(0) : 0;
    std::vector<D3DDISPLAYMODE> atModes;
    for (D3DFORMAT eFormat : {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5})
        for (int i = nModes - 1; i >= 0; i--) {
            SDL_DisplayMode tMode;
            if (SDL_GetDisplayMode(0, i, &tMode) != 0 || tMode.w <= 0 || tMode.h <= 0) continue;
            D3DDISPLAYMODE tOurs{(UINT)tMode.w, (UINT)tMode.h, (UINT)tMode.refresh_rate, eFormat};
            bool isKnown = false;
            for (const D3DDISPLAYMODE& tOther : atModes)
                isKnown = isKnown || (tOther.Width == tOurs.Width && tOther.Height == tOurs.Height && tOther.Format == eFormat);
            if (!isKnown) atModes.push_back(tOurs);
        }
    // A window can take the common sizes whatever the screen lists.
    for (const D3DDISPLAYMODE& tMode : tAdapter.atModes) {
        bool isKnown = false;
        for (const D3DDISPLAYMODE& tOther : atModes)
            isKnown = isKnown || (tOther.Width == tMode.Width && tOther.Height == tMode.Height && tOther.Format == tMode.Format);
        if (!isKnown) atModes.push_back(tMode);
    }
    tAdapter.atModes = atModes;
    return NewDirect3D(tAdapter, true);
}

}  // namespace d3d8
