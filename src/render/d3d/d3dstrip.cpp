// The Direct3D mode's vertex strips, called by every 2-D drawing function through the live method
// table. Rectangles (two corners) are cut to the view's clip rectangle with their texture
// coordinates; triangle and line strips that lie wholly outside one edge are dropped, and the rest
// are left to the device's own clipping. A node and its device vertices are one allocation of the
// frame's render-node buffer (queued) or of the stack (drawn at once).
#include "render/d3d/d3dstrip.h"

#include <algorithm>

#include "render/d3d/d3dstate.h"
#include "render/d3d/direct3d.h"
#include "render/display.h"
#include "render/qvertex.h"
#include "render/renderqueue.h"
#include "render/rendermode.h"
#include "render/texture.h"

struct D3DStripVertex {
    float x, y, z, rhw;
    uint32 nColour;
    float u, v;
};
#define D3DSTRIP_FVF (D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1)
// The most vertices a strip may bring; longer ones are cut (2-D shapes use 2 to a few dozen).
#define D3DSTRIP_MAX_VERTICES 256

struct D3DStripNode {
    RenderNode tNode;
    const Texture* ptTexture;
    uint32 nFlags;
    int32 nMode;
    int32 nVertices;
    D3DStripVertex atVertex[1];  // nVertices of them: the node is allocated with room for all
};

static int32 D3DStrip_NodeSize(int32 nVertices) {
    return (int32)(sizeof(D3DStripNode) + sizeof(D3DStripVertex) * (size_t)(nVertices - 1));
}

/*
==============================================================================
REGISTRATION
==============================================================================
*/

struct D3DStripClip {
    float vLeft, vTop, vRight, vBottom;
};

// The current view's clip rectangle; the whole screen when no view was made current.
static D3DStripClip D3DStrip_GetClip(void) {
    const RenderView* ptView = RenderQueue_GetCurrentView();
    if (ptView->ptLists) {
        const RenderViewClip& c = ptView->tClipNode;
        return {c.vLeft, c.vTop, c.vRight, c.vBottom};
    }
    const DisplayMode* ptMode = Display_GetMode();
    return {0.0f, 0.0f, ptMode ? (float)ptMode->nWidth : 0.0f, ptMode ? (float)ptMode->nHeight : 0.0f};
}

// The edges a vertex lies beyond: 1 left, 2 top, 4 right, 8 bottom; the right and bottom edges
// take in one more pixel.
static uint32 D3DStrip_Outcode(const QVertex& t, const D3DStripClip& c) {
    return (t.x < c.vLeft ? 1u : 0u) | (t.y < c.vTop ? 2u : 0u) | (t.x > c.vRight + 1 ? 4u : 0u) |
           (t.y > c.vBottom + 1 ? 8u : 0u);
}

static bool D3DStrip_CarriesAlpha(uint32 nFlags) {
    return (nFlags & (QVERTEX_HALFALPHA | QVERTEX_QUARTERALPHA | QVERTEX_ALPHA | QVERTEX_VERTEXALPHA |
                      QVERTEX_ALPHA2)) != 0;
}

// 0..1 to a byte; NaN gives 0.
static uint32 D3DStrip_Byte(float v) {
    v = !(v > 0.0f) ? 0.0f : v > 1.0f ? 1.0f : v;
    return (uint32)(v * 255.0f);
}

static D3DStripVertex D3DStrip_Convert(const QVertex& t, uint32 nFlags, const Texture* ptTexture) {
    float vAlpha = nFlags & QVERTEX_HALFALPHA ? 0.5f : nFlags & QVERTEX_QUARTERALPHA ? 0.25f : t.w;
    uint32 nAlpha = D3DStrip_CarriesAlpha(nFlags) ? D3DStrip_Byte(vAlpha) : 255u;
    D3DStripVertex d;
    d.x = t.x - 0.5f;
    d.y = t.y - 0.5f;
    // Screen strips carry no perspective: depth only matters to strips that test it.
    d.z = nFlags & (QVERTEX_DEPTHWRITE | QVERTEX_DEPTHTEST) ? std::min(std::max(t.z, 0.0f), 1.0f) : 0.5f;
    d.rhw = 1.0f;
    d.nColour = nAlpha << 24 | D3DStrip_Byte(t.r) << 16 | D3DStrip_Byte(t.g) << 8 | D3DStrip_Byte(t.b);
    d.u = ptTexture ? t.u * ptTexture->vScaleU : t.u;
    d.v = ptTexture ? t.v * ptTexture->vScaleV : t.v;
    return d;
}

// Cuts a two-corner rectangle to the clip rectangle, moving u, v with each cut; false when
// nothing is left.
static bool D3DStrip_CutRectangle(QVertex* pt0, QVertex* pt1, const D3DStripClip& c) {
    QVertex& a = pt0->x <= pt1->x ? *pt0 : *pt1;
    QVertex& b = pt0->x <= pt1->x ? *pt1 : *pt0;
    float vRight = c.vRight + 1, vBottom = c.vBottom + 1;
    if (b.x <= c.vLeft || a.x >= vRight) return false;
    if (a.x < c.vLeft) a.u += (b.u - a.u) * (c.vLeft - a.x) / (b.x - a.x), a.x = c.vLeft;
    if (b.x > vRight) b.u -= (b.u - a.u) * (b.x - vRight) / (b.x - a.x), b.x = vRight;
    QVertex& p = pt0->y <= pt1->y ? *pt0 : *pt1;
    QVertex& q = pt0->y <= pt1->y ? *pt1 : *pt0;
    if (q.y <= c.vTop || p.y >= vBottom) return false;
    if (p.y < c.vTop) p.v += (q.v - p.v) * (c.vTop - p.y) / (q.y - p.y), p.y = c.vTop;
    if (q.y > vBottom) q.v -= (q.v - p.v) * (q.y - vBottom) / (q.y - p.y), q.y = vBottom;
    return true;
}

int32 Direct3DStrip_Register(void* pxStrip) {
    const QVertexStrip* ptStrip = static_cast<const QVertexStrip*>(pxStrip);
    int32 nVertices = std::min(ptStrip->nVertices, (int32)D3DSTRIP_MAX_VERTICES);
    if (nVertices < 2) return 0;
    QVertex atVertex[D3DSTRIP_MAX_VERTICES];
    std::copy(ptStrip->ptVertices, ptStrip->ptVertices + nVertices, atVertex);
    D3DStripClip tClip = D3DStrip_GetClip();
    uint32 nAll = 0xF;
    for (int32 i = 0; i < nVertices; i++) nAll &= D3DStrip_Outcode(atVertex[i], tClip);
    if (nAll) return 0;  // wholly beyond one edge
    if (ptStrip->nMode == 0 && nVertices == 2 && !D3DStrip_CutRectangle(&atVertex[0], &atVertex[1], tClip)) return 0;

    const Texture* ptTexture = QVertex_GetStripTexture();
    int32 nSize = D3DStrip_NodeSize(nVertices);
    alignas(D3DStripNode) uint8 anNow[sizeof(D3DStripNode) + sizeof(D3DStripVertex) * D3DSTRIP_MAX_VERTICES];
    bool isNow = ptStrip->nList < 0 || !RenderQueue_GetCurrentView()->ptLists ||
                 ptStrip->nList >= RenderQueue_GetCurrentView()->nLists;
    D3DStripNode* ptNode =
        static_cast<D3DStripNode*>(isNow ? static_cast<void*>(anNow) : RenderQueue_Alloc(nSize));
    if (!ptNode) return 0;  // the frame's buffer is full: the strip is dropped
    ptNode->tNode.ptNext = nullptr;
    ptNode->tNode.nMethod = QVertex_GetDrawStripMethod();
    ptNode->ptTexture = ptTexture;
    ptNode->nFlags = ptStrip->nFlags;
    ptNode->nMode = ptStrip->nMode;
    ptNode->nVertices = nVertices;
    for (int32 i = 0; i < nVertices; i++) ptNode->atVertex[i] = D3DStrip_Convert(atVertex[i], ptStrip->nFlags, ptTexture);
    if (isNow) {
        Direct3DStrip_Draw(ptNode);
        Direct3DStrip_Draw(nullptr);
    } else {
        RenderQueue_AddNode(ptStrip->nList, &ptNode->tNode);
    }
    return 1;
}

/*
==============================================================================
DRAWING
==============================================================================
*/

// What the three setters read: the strip's flags and whether it has a texture.
struct D3DStripState {
    uint32 nFlags;
    bool isTextured;
};

static void D3DStrip_SetTextureStages(void* pxState) {
    const D3DStripState* t = static_cast<const D3DStripState*>(pxState);
    IDirect3DDevice8* ptDevice = Direct3D_GetDevice();
    DWORD nOp = t->isTextured ? D3DTOP_MODULATE : D3DTOP_SELECTARG2;
    if (t->isTextured) {
        DWORD nFilter = t->nFlags & QVERTEX_LINEAR ? D3DTEXF_LINEAR : D3DTEXF_POINT;
        DWORD nAddress = t->nFlags & QVERTEX_WRAP ? D3DTADDRESS_WRAP : D3DTADDRESS_CLAMP;
        ptDevice->SetTextureStageState(0, D3DTSS_MINFILTER, nFilter);
        ptDevice->SetTextureStageState(0, D3DTSS_MAGFILTER, nFilter);
        ptDevice->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_POINT);
        ptDevice->SetTextureStageState(0, D3DTSS_ADDRESSU, nAddress);
        ptDevice->SetTextureStageState(0, D3DTSS_ADDRESSV, nAddress);
        ptDevice->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    }
    ptDevice->SetTextureStageState(0, D3DTSS_COLOROP, nOp);
    ptDevice->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    ptDevice->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    ptDevice->SetTextureStageState(0, D3DTSS_ALPHAOP, nOp);
    ptDevice->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    ptDevice->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    ptDevice->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, 0);
    ptDevice->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
}

static void D3DStrip_SetBlend(void* pxState) {
    uint32 nFlags = static_cast<const D3DStripState*>(pxState)->nFlags;
    IDirect3DDevice8* ptDevice = Direct3D_GetDevice();
    ptDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    DWORD nSource = D3DBLEND_SRCALPHA, nDestination = D3DBLEND_INVSRCALPHA;
    if (nFlags & QVERTEX_ADDITIVE) {
        nDestination = D3DBLEND_ONE;
    } else if (nFlags & QVERTEX_DARKEN) {
        nSource = D3DBLEND_ZERO, nDestination = D3DBLEND_INVSRCCOLOR;
    } else if (nFlags & QVERTEX_MULTIPLY) {
        nSource = D3DBLEND_ZERO, nDestination = D3DBLEND_SRCCOLOR;
    }
    ptDevice->SetRenderState(D3DRS_SRCBLEND, nSource);
    ptDevice->SetRenderState(D3DRS_DESTBLEND, nDestination);
}

static void D3DStrip_SetRenderStates(void* pxState) {
    uint32 nFlags = static_cast<const D3DStripState*>(pxState)->nFlags;
    IDirect3DDevice8* ptDevice = Direct3D_GetDevice();
    ptDevice->SetRenderState(D3DRS_ZBIAS, 0);
    ptDevice->SetRenderState(D3DRS_FOGENABLE, 0);
    ptDevice->SetRenderState(D3DRS_SPECULARENABLE, 0);
    ptDevice->SetRenderState(D3DRS_LIGHTING, 0);
    ptDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    ptDevice->SetRenderState(D3DRS_DITHERENABLE, 1);
    ptDevice->SetRenderState(D3DRS_COLORVERTEX, 1);
    bool isAlphaTest = (nFlags & (QVERTEX_HALFALPHA | QVERTEX_ADDITIVE | QVERTEX_DARKEN | QVERTEX_QUARTERALPHA |
                                  QVERTEX_MULTIPLY)) != 0;
    ptDevice->SetRenderState(D3DRS_ALPHATESTENABLE, isAlphaTest);
    if (isAlphaTest) {
        ptDevice->SetRenderState(D3DRS_ALPHAREF, 10);
        ptDevice->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    }
    if (nFlags & (QVERTEX_DEPTHWRITE | QVERTEX_DEPTHTEST)) {
        ptDevice->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
        ptDevice->SetRenderState(D3DRS_ZENABLE, Direct3D_GetDepthBufferSetting());
        ptDevice->SetRenderState(D3DRS_ZWRITEENABLE, (nFlags & QVERTEX_DEPTHWRITE) != 0);
    } else {
        ptDevice->SetRenderState(D3DRS_ZENABLE, 0);
    }
    if (nFlags & QVERTEX_STENCIL) {
        ptDevice->SetRenderState(D3DRS_STENCILENABLE, 1);
        ptDevice->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_LESS);
        ptDevice->SetRenderState(D3DRS_STENCILREF, 0);
    }
}

// The strip's setters in the three state groups, and the last strip's flags and texture kind: a
// strip that differs re-applies the setters that depend on what changed; one that does not
// re-applies nothing unless other drawing applied its own setters (or forgot the state) meanwhile.
static struct {
    int32 nTextureStages = -1, nBlend = -1, nRenderStates = -1;
    bool isKnown;
    uint32 nFlags;
    bool isTextured;
} d3dstrip;

static void D3DStrip_Forget(D3DStateGroupId eGroup) { Direct3D_GetStateGroup(eGroup)->nCurrent = -1; }

static void D3DStrip_SetStates(uint32 nFlags, const Texture* ptTexture) {
    IDirect3DBaseTexture8* ptDeviceTexture =
        ptTexture ? (IDirect3DBaseTexture8*)(IDirect3DTexture8*)ptTexture->ptDeviceTexture : nullptr;
    D3DStripState tState = {nFlags, ptDeviceTexture != nullptr};
    bool isNewFlags = !d3dstrip.isKnown || d3dstrip.nFlags != nFlags;
    if (isNewFlags) D3DStrip_Forget(D3DGROUP_BLEND), D3DStrip_Forget(D3DGROUP_RENDERSTATE);
    if (isNewFlags || d3dstrip.isTextured != tState.isTextured) D3DStrip_Forget(D3DGROUP_TEXTURESTAGE);
    d3dstrip.isKnown = true;
    d3dstrip.nFlags = nFlags;
    d3dstrip.isTextured = tState.isTextured;
    Direct3D_ApplyStateSetter(D3DGROUP_TEXTURESTAGE, d3dstrip.nTextureStages, &tState);
    Direct3D_ApplyStateSetter(D3DGROUP_BLEND, d3dstrip.nBlend, &tState);
    Direct3D_ApplyStateSetter(D3DGROUP_RENDERSTATE, d3dstrip.nRenderStates, &tState);
    Direct3D_SetTexture(ptDeviceTexture, 0);
    Direct3D_SetVertexShader(D3DSTRIP_FVF);
}

int32 Direct3DStrip_Draw(void* pxNode) {
    const D3DStripNode* ptNode = static_cast<const D3DStripNode*>(pxNode);
    IDirect3DDevice8* ptDevice = Direct3D_GetDevice();
    if (!ptNode || !ptDevice) return 1;  // nothing is held back: no batch to close
    D3DStrip_SetStates(ptNode->nFlags, ptNode->ptTexture);
    const D3DStripVertex* a = ptNode->atVertex;
    if (ptNode->nMode != 0) {
        Direct3D_DrawPrimitiveUP(D3DPT_LINESTRIP, (UINT)(ptNode->nVertices - 1), a, sizeof(D3DStripVertex));
    } else if (ptNode->nVertices == 2) {
        // The corners of the rectangle: the first three take the first corner's colour and depth.
        D3DStripVertex atCorner[4] = {a[0], a[0], a[0], a[1]};
        atCorner[1].x = a[1].x, atCorner[1].u = a[1].u;
        atCorner[2].y = a[1].y, atCorner[2].v = a[1].v;
        Direct3D_DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, atCorner, sizeof(D3DStripVertex));
    } else {
        Direct3D_DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, (UINT)(ptNode->nVertices - 2), a, sizeof(D3DStripVertex));
    }
    if (ptNode->nFlags & QVERTEX_STENCIL) {
        ptDevice->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
        D3DStrip_Forget(D3DGROUP_RENDERSTATE);  // the next stencilled strip sets it again
    }
    return 1;
}

/*
==============================================================================
INSTALLATION
==============================================================================
*/

void Direct3DStrip_Install(void) {
    int32 nMode = Direct3D_GetRenderMode();
    if (nMode < 0) return;
    RenderMode_SetMethod(nMode, QVertex_GetRegisterStripMethod(), Direct3DStrip_Register);
    RenderMode_SetMethod(nMode, QVertex_GetDrawStripMethod(), Direct3DStrip_Draw);
    d3dstrip.nTextureStages = Direct3D_AddStateSetter(D3DGROUP_TEXTURESTAGE, D3DStrip_SetTextureStages);
    d3dstrip.nBlend = Direct3D_AddStateSetter(D3DGROUP_BLEND, D3DStrip_SetBlend);
    d3dstrip.nRenderStates = Direct3D_AddStateSetter(D3DGROUP_RENDERSTATE, D3DStrip_SetRenderStates);
    d3dstrip.isKnown = false;
}
