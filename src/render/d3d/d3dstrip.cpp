// The Direct3D mode's vertex strips, called by every 2-D drawing function. Strips crossing the
// view's clip rectangle are cut into triangles or segments with perspective-correct attributes.
// Filled strips of one texture and flags gather in one indexed batch, drawn when they change, on
// the closing null call, or after an immediate strip unless a batch is open (a text line).
#include "render/d3d/d3dstrip.h"

#include <algorithm>
#include <vector>

#include "base/error.h"
#include "render/d3d/d3dstate.h"
#include "render/d3d/direct3d.h"
#include "render/display.h"
#include "render/qvertex.h"
#include "render/renderqueue.h"
#include "render/rendermode.h"
#include "render/sortrender.h"
#include "render/texture.h"
#include "render/transcontext.h"

#define D3DSTRIP_FVF (D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1)
// 16-bit indices: a batch is drawn before it would pass this many vertices.
#define D3DSTRIP_BATCH_VERTICES 65535
#define D3DSTRIP_BATCH_INDICES (3 * D3DSTRIP_BATCH_VERTICES)

struct D3DStripNode {
    RenderNode tNode;
    const Texture* ptTexture;
    const Palette* ptPalette;
    uint32 nFlags;
    uint8 nFirstAlpha;
    int32 nVertices;
    int32 nMode;
    D3DStripVertex atVertex[1];  // nVertices of them: the node is allocated with room for all
};

static size_t D3DStrip_NodeSize(int32 nVertices) {
    return sizeof(D3DStripNode) + sizeof(D3DStripVertex) * (size_t)(nVertices - 1);
}

/*
==============================================================================
CLIPPING
==============================================================================
*/

// A vertex during clipping: q is 1/z and every other attribute is multiplied by q, so that a
// linear blend in screen space stays perspective-correct. Strips with a vertex at or behind z = 0
// have no perspective to keep: they clip with q = 1.
struct D3DStripClipVertex {
    float x, y, q;
    float z, u, v, w, r, g, b;  // times q
};

static D3DStripClipVertex D3DStrip_ToClip(const QVertex& t, bool isPerspective) {
    float q = isPerspective ? 1.0f / t.z : 1.0f;
    return {t.x, t.y, q, t.z * q, t.u * q, t.v * q, t.w * q, t.r * q, t.g * q, t.b * q};
}

static QVertex D3DStrip_FromClip(const D3DStripClipVertex& c) {
    float s = 1.0f / c.q;
    return {c.x, c.y, c.z * s, c.u * s, c.v * s, c.w * s, c.r * s, c.g * s, c.b * s};
}

static D3DStripClipVertex D3DStrip_Lerp(const D3DStripClipVertex& a, const D3DStripClipVertex& b, float t) {
    auto L = [t](float x, float y) { return x + (y - x) * t; };
    return {L(a.x, b.x), L(a.y, b.y), L(a.q, b.q), L(a.z, b.z), L(a.u, b.u),
            L(a.v, b.v), L(a.w, b.w), L(a.r, b.r), L(a.g, b.g), L(a.b, b.b)};
}

// The edges a point lies beyond: 1 left, 2 top, 4 right, 8 bottom; the right and bottom edges
// take in one more pixel.
static uint32 D3DStrip_Outcode(float x, float y, const float* avClip) {
    return (x < avClip[0] ? 1u : 0u) | (y < avClip[1] ? 2u : 0u) | (x > avClip[2] + 1 ? 4u : 0u) |
           (y > avClip[3] + 1 ? 8u : 0u);
}

// The planes in their order: left, top, right + 1, bottom + 1.
static bool D3DStrip_IsOutside(const D3DStripClipVertex& t, int32 nPlane, const float* avClip) {
    return (D3DStrip_Outcode(t.x, t.y, avClip) >> nPlane) & 1u;
}

// Where the segment a-b meets the plane (a and b on its two sides).
static D3DStripClipVertex D3DStrip_Cut(const D3DStripClipVertex& a, const D3DStripClipVertex& b, int32 nPlane,
                                       const float* avClip) {
    float vEdge = nPlane == 0 ? avClip[0] : nPlane == 1 ? avClip[1] : nPlane == 2 ? avClip[2] + 1 : avClip[3] + 1;
    float t = nPlane & 1 ? (vEdge - a.y) / (b.y - a.y) : (vEdge - a.x) / (b.x - a.x);
    D3DStripClipVertex c = D3DStrip_Lerp(a, b, t);
    if (nPlane & 1)
        c.y = vEdge;  // exactly on the plane, whatever the rounding of the blend
    else
        c.x = vEdge;
    return c;
}

struct D3DStripClipper {
    const float* avClip;
    D3DStripPieceSink pfSink;
    void* pxUser;
};

static void D3DStrip_EmitTriangle(const D3DStripClipper& k, const D3DStripClipVertex* at) {
    QVertex atOut[3] = {D3DStrip_FromClip(at[0]), D3DStrip_FromClip(at[1]), D3DStrip_FromClip(at[2])};
    k.pfSink(0, atOut, 3, k.pxUser);
}

// Clips a triangle against the planes from nPlane on: one vertex outside cuts it into two
// triangles, two outside move onto the plane, three outside (of one plane) drop it. Rotating the
// corners keeps the winding.
static void D3DStrip_ClipTriangle(const D3DStripClipper& k, D3DStripClipVertex a, D3DStripClipVertex b,
                                  D3DStripClipVertex c, int32 nPlane) {
    for (; nPlane < 4; nPlane++) {
        bool isA = D3DStrip_IsOutside(a, nPlane, k.avClip), isB = D3DStrip_IsOutside(b, nPlane, k.avClip),
             isC = D3DStrip_IsOutside(c, nPlane, k.avClip);
        int32 nOutside = isA + isB + isC;
        if (nOutside == 0) continue;
        if (nOutside == 3) return;
        if (nOutside == 1) {
            // Rotate so that the outside corner comes first: (o, i1, i2).
            if (isB) std::swap(a, b), std::swap(b, c);       // (b, c, a)
            else if (isC) std::swap(a, c), std::swap(b, c);  // (c, a, b)
            D3DStripClipVertex p1 = D3DStrip_Cut(a, b, nPlane, k.avClip), p2 = D3DStrip_Cut(a, c, nPlane, k.avClip);
            D3DStrip_ClipTriangle(k, p1, b, c, nPlane + 1);
            D3DStrip_ClipTriangle(k, p1, c, p2, nPlane + 1);
            return;
        }
        // Two outside: rotate so that the inside corner comes first: (i, o1, o2).
        if (!isB) std::swap(a, b), std::swap(b, c);
        else if (!isC) std::swap(a, c), std::swap(b, c);
        b = D3DStrip_Cut(a, b, nPlane, k.avClip);
        c = D3DStrip_Cut(a, c, nPlane, k.avClip);
    }
    D3DStripClipVertex at[3] = {a, b, c};
    D3DStrip_EmitTriangle(k, at);
}

// A segment as the degenerate triangle (a, b, a): an end outside moves onto the plane.
static void D3DStrip_ClipSegment(const D3DStripClipper& k, int32 nMode, D3DStripClipVertex a, D3DStripClipVertex b) {
    for (int32 nPlane = 0; nPlane < 4; nPlane++) {
        bool isA = D3DStrip_IsOutside(a, nPlane, k.avClip), isB = D3DStrip_IsOutside(b, nPlane, k.avClip);
        if (isA && isB) return;
        if (isA) a = D3DStrip_Cut(b, a, nPlane, k.avClip);
        if (isB) b = D3DStrip_Cut(a, b, nPlane, k.avClip);
    }
    QVertex atOut[2] = {D3DStrip_FromClip(a), D3DStrip_FromClip(b)};
    k.pfSink(nMode, atOut, 2, k.pxUser);
}

// A strip that crosses the clip rectangle, piece by piece.
__attribute__((noinline)) static void D3DStrip_ClipPieces(const QVertexStrip* ptStrip, const float* avClip,
                                                          D3DStripPieceSink pfSink, void* pxUser) {
    int32 n = ptStrip->nVertices;
    const QVertex* at = ptStrip->ptVertices;
    bool isPerspective = true;
    for (int32 i = 0; i < n; i++) isPerspective = isPerspective && at[i].z > 0.0f;
    D3DStripClipper k = {avClip, pfSink, pxUser};
    if (ptStrip->nMode != 0) {
        for (int32 i = 1; i < n; i++) {
            uint32 nA = D3DStrip_Outcode(at[i - 1].x, at[i - 1].y, avClip), nB = D3DStrip_Outcode(at[i].x, at[i].y, avClip);
            if (nA & nB) continue;
            if (!(nA | nB)) {
                pfSink(ptStrip->nMode, at + i - 1, 2, pxUser);
                continue;
            }
            D3DStrip_ClipSegment(k, ptStrip->nMode, D3DStrip_ToClip(at[i - 1], isPerspective),
                                 D3DStrip_ToClip(at[i], isPerspective));
        }
        return;
    }
    if (n == 2) {
        // A rectangle by two corners: four corners with the first corner's colour and alpha, the
        // last one's depth from the second corner; on the screen plane unless it tests depth.
        QVertex t0 = at[0], t1 = at[1];
        if (!(ptStrip->nFlags & (QVERTEX_DEPTHWRITE | QVERTEX_DEPTHTEST))) t0.z = t1.z = 1.0f;
        isPerspective = t0.z > 0.0f && t1.z > 0.0f;
        QVertex atCorner[4] = {t0, t0, t0, t0};
        atCorner[1].x = t1.x, atCorner[1].u = t1.u;
        atCorner[2].y = t1.y, atCorner[2].v = t1.v;
        atCorner[3].x = t1.x, atCorner[3].u = t1.u, atCorner[3].y = t1.y, atCorner[3].v = t1.v, atCorner[3].z = t1.z;
        D3DStripClipVertex c[4];
        for (int32 i = 0; i < 4; i++) c[i] = D3DStrip_ToClip(atCorner[i], isPerspective);
        D3DStrip_ClipTriangle(k, c[0], c[1], c[2], 0);
        D3DStrip_ClipTriangle(k, c[1], c[2], c[3], 0);
        return;
    }
    // A triangle strip: triangle i is (i, i + 1, i + 2), its first two swapped when i is odd.
    for (int32 i = 0; i + 2 < n; i++) {
        const QVertex& a = at[i + (i & 1)];
        const QVertex& b = at[i + 1 - (i & 1)];
        const QVertex& c = at[i + 2];
        uint32 nA = D3DStrip_Outcode(a.x, a.y, avClip), nB = D3DStrip_Outcode(b.x, b.y, avClip),
               nC = D3DStrip_Outcode(c.x, c.y, avClip);
        if (nA & nB & nC) continue;
        D3DStrip_ClipTriangle(k, D3DStrip_ToClip(a, isPerspective), D3DStrip_ToClip(b, isPerspective),
                              D3DStrip_ToClip(c, isPerspective), 0);
    }
}

void Direct3DStrip_Clip(const QVertexStrip* ptStrip, const float* avClip, D3DStripPieceSink pfSink, void* pxUser) {
    int32 n = ptStrip->nVertices;
    const QVertex* at = ptStrip->ptVertices;
    if (n < 2) return;
    uint32 nAny = 0, nAll = 0xF;
    for (int32 i = 0; i < n; i++) {
        uint32 nCode = D3DStrip_Outcode(at[i].x, at[i].y, avClip);
        nAny |= nCode, nAll &= nCode;
    }
    if (nAny == 0)
        pfSink(ptStrip->nMode, at, n, pxUser);
    else if (!nAll)  // not wholly beyond one edge
        D3DStrip_ClipPieces(ptStrip, avClip, pfSink, pxUser);
}

/*
==============================================================================
REGISTRATION
==============================================================================
*/

// The current view's clip rectangle; the whole screen when no view was made current.
static void D3DStrip_GetClip(float* avClip) {
    const RenderView* ptView = RenderQueue_GetCurrentView();
    if (ptView->ptLists) {
        const RenderViewClip& c = ptView->tClipNode;
        avClip[0] = c.vLeft, avClip[1] = c.vTop, avClip[2] = c.vRight, avClip[3] = c.vBottom;
        return;
    }
    const DisplayMode* ptMode = Display_GetMode();
    avClip[0] = avClip[1] = 0.0f;
    avClip[2] = ptMode ? (float)ptMode->nWidth : 0.0f;
    avClip[3] = ptMode ? (float)ptMode->nHeight : 0.0f;
}

static bool D3DStrip_CarriesAlpha(uint32 nFlags) {
    return (nFlags & (QVERTEX_HALFALPHA | QVERTEX_QUARTERALPHA | QVERTEX_ALPHA | QVERTEX_VERTEXALPHA |
                      QVERTEX_ALPHA2)) != 0;
}

// 0..1 to a byte, truncated; out-of-range values are held to the ends (NaN gives 0) so that a
// colour never spills into its neighbour.
static inline uint32 D3DStrip_Byte(float v) {
    v = std::min(std::max(0.0f, v), 1.0f);  // max(0, NaN) is 0
    return (uint32)(int32)(v * 255.0f);
}

// What the conversion of one strip's vertices needs, worked out once a strip; the camera's part
// only when a vertex has a depth (screen drawing mostly has none).
struct D3DStripConvert {
    float vAlpha;  // below 0: each vertex's own
    bool isAlpha;  // the colour carries the alpha, else 255
    float vScaleU, vScaleV;
    float vFlatRhw;
    // The world's depth layer: a strip with a depth in front of an active camera lands in the depth
    // buffer where a world point at that distance would; everything else halfway.
    int32 nCamera;  // -1 not looked at yet, 0 none active, 1 active
    float vNear, vFar, vDepthScale;
};

static void D3DStrip_InitConvert(D3DStripConvert* k, uint32 nFlags, float vScaleU, float vScaleV) {
    k->vAlpha = nFlags & QVERTEX_HALFALPHA ? 0.5f : nFlags & QVERTEX_QUARTERALPHA ? 0.25f : -1.0f;
    k->isAlpha = D3DStrip_CarriesAlpha(nFlags);
    k->vScaleU = vScaleU, k->vScaleV = vScaleV;
    k->nCamera = -1;
    // The flat reciprocal w changes only with the layer: kept from strip to strip.
    const TransContextLayer* ptLayer = TransContext_GetLayer(1);
    static float s_vNear = -1.0f, s_vFar = -1.0f, s_vFlatRhw = 1.0f;
    if (ptLayer->vNear != s_vNear || ptLayer->vFar != s_vFar) {
        s_vNear = ptLayer->vNear, s_vFar = ptLayer->vFar;
        s_vFlatRhw = s_vFar > s_vNear ? 1.0f / ((s_vFar - s_vNear) * 0.5f) : 1.0f;
    }
    k->vFlatRhw = s_vFlatRhw;
}

__attribute__((noinline, cold)) static void D3DStrip_InitCamera(D3DStripConvert* k) {
    const TransContextLayer* ptLayer = TransContext_GetLayer(1);
    k->vNear = ptLayer->vNear, k->vFar = ptLayer->vFar;
    k->nCamera = TransContext_IsActive() != 0;
    k->vDepthScale = k->nCamera ? (1.0f - 0.06f) * TransContext_GetActive()->afProjection[10] : 0.0f;
}

__attribute__((always_inline)) static inline void D3DStrip_ConvertInto(D3DStripVertex* d, const QVertex& t,
                                                                    D3DStripConvert* k) {
    d->x = t.x - 0.5f;
    d->y = t.y - 0.5f;
    if (t.z > 0.0f && k->nCamera < 0) D3DStrip_InitCamera(k);
    if (t.z > 0.0f && k->nCamera > 0) {
        float w = t.z * TRANSCONTEXT_RENDER_SCALE;
        if (w < k->vNear * 1.01f) w = k->vNear * 1.01f;
        if (w > k->vFar) w = k->vFar;
        d->rhw = 1.0f / w;
        d->z = (1.0f - k->vNear / w) * k->vDepthScale + 0.06f;
    } else {
        d->z = 0.5f;
        d->rhw = k->vFlatRhw;
    }
    uint32 nAlpha = k->isAlpha ? D3DStrip_Byte(k->vAlpha < 0.0f ? t.w : k->vAlpha) : 255u;
    d->nColour = nAlpha << 24 | D3DStrip_Byte(t.r) << 16 | D3DStrip_Byte(t.g) << 8 | D3DStrip_Byte(t.b);
    d->u = t.u * k->vScaleU;
    d->v = t.v * k->vScaleV;
}

D3DStripVertex Direct3DStrip_ConvertVertex(const QVertex* ptVertex, uint32 nFlags, float vScaleU, float vScaleV) {
    D3DStripConvert k;
    D3DStrip_InitConvert(&k, nFlags, vScaleU, vScaleV);
    D3DStripVertex d;
    D3DStrip_ConvertInto(&d, *ptVertex, &k);
    return d;
}

struct D3DStripTarget {
    const QVertexStrip* ptStrip;
    const Texture* ptTexture;
    const Palette* ptPalette;
    bool isNow;
    bool isSorted;  // into the sorted-drawing list, by vertex 0's depth
    D3DStripConvert tConvert;
};

// Device vertices of immediate strips, kept from strip to strip.
static std::vector<D3DStripVertex> d3dstrip_atNow;

static void D3DStrip_DrawVertices(int32 nMode, const Texture* ptTexture, uint32 nFlags, const D3DStripVertex* a,
                                  int32 n);
static inline void D3DStrip_PutRectangle(const Texture* ptTexture, uint32 nFlags, const D3DStripVertex& a0,
                                         const D3DStripVertex& a1);
static void D3DStrip_FlushBatch(void);

// The draw function of sorted strips: a node joins the batch; the null call when the sorted drawing
// moves on to another function (or ends) draws the batch.
static void D3DStrip_DrawSorted(void* pxNode) { Direct3DStrip_Draw(pxNode); }

// One piece (the strip itself, or a triangle or segment of it) is drawn at once, or becomes a node
// queued at the head of its list or placed in the sorted-drawing list.
static void D3DStrip_AddPiece(int32 nMode, const QVertex* at, int32 nVertices, void* pxTarget) {
    D3DStripTarget* ptTarget = static_cast<D3DStripTarget*>(pxTarget);
    uint32 nFlags = ptTarget->ptStrip->nFlags;
    if (ptTarget->isNow && !ptTarget->isSorted) {
        D3DStripVertex atSmall[4];
        D3DStripVertex* ptVertex = atSmall;
        if (nVertices > 4) {
            if ((int32)d3dstrip_atNow.size() < nVertices) d3dstrip_atNow.resize((size_t)nVertices);
            ptVertex = d3dstrip_atNow.data();
        }
        for (int32 i = 0; i < nVertices; i++) D3DStrip_ConvertInto(&ptVertex[i], at[i], &ptTarget->tConvert);
        if (nMode == 0 && nVertices == 2)
            D3DStrip_PutRectangle(ptTarget->ptTexture, nFlags, ptVertex[0], ptVertex[1]);
        else
            D3DStrip_DrawVertices(nMode, ptTarget->ptTexture, nFlags, ptVertex, nVertices);
        if (!QVertex_IsBatchOpen()) D3DStrip_FlushBatch();
        return;
    }
    size_t nSize = D3DStrip_NodeSize(nVertices);
    D3DStripNode* ptNode;
    if (ptTarget->isSorted) {
        if (nSize > (size_t)SORTRENDER_DATA_SIZE) return;
        ptNode = static_cast<D3DStripNode*>(
            SortRender_Add(D3DStrip_DrawSorted, (int32)nSize, SortRender_FloatKey(at[0].z)));
    } else {
        if (nSize > (size_t)RENDERQUEUE_BUFFER_SIZE) return;
        ptNode = static_cast<D3DStripNode*>(RenderQueue_Alloc((int32)nSize));
    }
    if (!ptNode) return;  // the frame's buffer (or the sorted list) is full: the strip is dropped
    ptNode->tNode.ptNext = nullptr;
    ptNode->tNode.nMethod = QVertex_GetDrawStripMethod();
    ptNode->ptTexture = ptTarget->ptTexture;
    ptNode->ptPalette = ptTarget->ptPalette;
    ptNode->nFlags = nFlags;
    ptNode->nFirstAlpha = (uint8)D3DStrip_Byte(at[0].w);
    ptNode->nVertices = nVertices;
    ptNode->nMode = nMode;
    for (int32 i = 0; i < nVertices; i++) D3DStrip_ConvertInto(&ptNode->atVertex[i], at[i], &ptTarget->tConvert);
    if (!ptTarget->isSorted) RenderQueue_AddNode(ptTarget->ptStrip->nList, &ptNode->tNode);
}

int32 Direct3DStrip_Register(void* pxStrip) {
    const QVertexStrip* ptStrip = static_cast<const QVertexStrip*>(pxStrip);
    if (ptStrip->nVertices < 2 || !ptStrip->ptVertices) return 0;
    const RenderView* ptView = RenderQueue_GetCurrentView();
    D3DStripTarget tTarget;
    tTarget.ptStrip = ptStrip;
    tTarget.ptTexture = QVertex_GetStripTexture();
    tTarget.ptPalette = QVertex_GetStripPalette();
    tTarget.isNow = ptStrip->nList < 0 || !ptView->ptLists || ptStrip->nList >= ptView->nLists;
    // Strips that test depth lie among the world's transparent things: they are drawn with them,
    // farthest first, whatever list they name.
    tTarget.isSorted = (ptStrip->nFlags & (QVERTEX_DEPTHWRITE | QVERTEX_DEPTHTEST)) && SortRender_IsActive() &&
                       !(ptStrip->nFlags & QVERTEX_UNSORTED);
    D3DStrip_InitConvert(&tTarget.tConvert, ptStrip->nFlags, tTarget.ptTexture ? tTarget.ptTexture->vScaleU : 1.0f,
                         tTarget.ptTexture ? tTarget.ptTexture->vScaleV : 1.0f);
    float avClip[4];
    D3DStrip_GetClip(avClip);
    // Most 2-D drawing is rectangles inside the view (glyphs among them): no clipping to look at.
    const QVertex* at = ptStrip->ptVertices;
    if (ptStrip->nVertices == 2 &&
        !(D3DStrip_Outcode(at[0].x, at[0].y, avClip) | D3DStrip_Outcode(at[1].x, at[1].y, avClip)))
        D3DStrip_AddPiece(ptStrip->nMode, at, 2, &tTarget);
    else
        Direct3DStrip_Clip(ptStrip, avClip, D3DStrip_AddPiece, &tTarget);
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

void Direct3DStrip_GetBlend(uint32 nFlags, uint32* pnSource, uint32* pnDestination, int32* pisAlphaTest) {
    uint32 nSource = D3DBLEND_SRCALPHA, nDestination = D3DBLEND_INVSRCALPHA;
    if (nFlags & QVERTEX_ADDITIVE) {
        nDestination = D3DBLEND_ONE;
    } else if (nFlags & QVERTEX_DARKEN) {
        nSource = D3DBLEND_ZERO, nDestination = D3DBLEND_INVSRCCOLOR;
    } else if (nFlags & QVERTEX_MULTIPLY) {
        nSource = D3DBLEND_ZERO, nDestination = D3DBLEND_SRCCOLOR;
    }
    *pnSource = nSource;
    *pnDestination = nDestination;
    *pisAlphaTest = (nFlags & (QVERTEX_HALFALPHA | QVERTEX_ADDITIVE | QVERTEX_DARKEN | QVERTEX_QUARTERALPHA |
                               QVERTEX_MULTIPLY)) != 0;
}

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
    uint32 nSource, nDestination;
    int32 isAlphaTest;
    Direct3DStrip_GetBlend(static_cast<const D3DStripState*>(pxState)->nFlags, &nSource, &nDestination, &isAlphaTest);
    IDirect3DDevice8* ptDevice = Direct3D_GetDevice();
    ptDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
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
    uint32 nSource, nDestination;
    int32 isAlphaTest;
    Direct3DStrip_GetBlend(nFlags, &nSource, &nDestination, &isAlphaTest);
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

// The strip's setters in the three state groups, the last applied strip's flags and texture kind,
// and the pending batch with the texture and flags of its strips. A strip that differs re-applies
// the setters that depend on what changed; one that does not re-applies nothing unless other
// drawing applied its own setters (or forgot the state) meanwhile.
static struct {
    int32 nTextureStages = -1, nBlend = -1, nRenderStates = -1;
    bool isKnown;
    uint32 nFlags;
    bool isTextured;
    bool isBatch;
    const Texture* ptBatchTexture;
    uint32 nBatchFlags;
    int32 nBatchVertices, nBatchIndices;
    // Room for a whole batch, made at installation: the batch is written in place.
    std::vector<D3DStripVertex> atBatchVertex;
    std::vector<uint16> anBatchIndex;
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

// After a stencilled draw the stencil test passes everything again.
static void D3DStrip_EndStencil(uint32 nFlags) {
    if (!(nFlags & QVERTEX_STENCIL)) return;
    Direct3D_GetDevice()->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
    D3DStrip_Forget(D3DGROUP_RENDERSTATE);  // the next stencilled strip sets it again
}

static void D3DStrip_FlushBatch(void) {
    if (!d3dstrip.isBatch) return;
    d3dstrip.isBatch = false;
    int32 nVertices = d3dstrip.nBatchVertices, nIndices = d3dstrip.nBatchIndices;
    d3dstrip.nBatchVertices = d3dstrip.nBatchIndices = 0;
    if (nIndices == 0 || !Direct3D_GetDevice()) return;
    D3DStrip_SetStates(d3dstrip.nBatchFlags, d3dstrip.ptBatchTexture);
    if (nVertices == 4 && nIndices == 6 && d3dstrip.anBatchIndex[4] == 3) {
        // One rectangle alone (a sprite of its own texture) needs no indices: its corners in order
        // are a strip of the same two triangles.
        Direct3D_DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, d3dstrip.atBatchVertex.data(), sizeof(D3DStripVertex));
        D3DStrip_EndStencil(d3dstrip.nBatchFlags);
        return;
    }
    Direct3D_DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, (UINT)nVertices, (UINT)(nIndices / 3),
                                    d3dstrip.anBatchIndex.data(), D3DFMT_INDEX16, d3dstrip.atBatchVertex.data(),
                                    sizeof(D3DStripVertex));
    D3DStrip_EndStencil(d3dstrip.nBatchFlags);
}

// Room for n more vertices and m more indices in a batch of this texture and flags, written in
// place; the pending batch is drawn first when it differs or is full. The first new vertex's
// number.
__attribute__((always_inline)) static inline int32 D3DStrip_Reserve(const Texture* ptTexture, uint32 nFlags,
                                                                     int32 nVertices, int32 nIndices,
                                                                     D3DStripVertex** pptVertex, uint16** ppnIndex) {
    if (d3dstrip.isBatch && (d3dstrip.ptBatchTexture != ptTexture || d3dstrip.nBatchFlags != nFlags ||
                             d3dstrip.nBatchVertices + nVertices > D3DSTRIP_BATCH_VERTICES ||
                             d3dstrip.nBatchIndices + nIndices > D3DSTRIP_BATCH_INDICES))
        D3DStrip_FlushBatch();
    d3dstrip.isBatch = true;
    d3dstrip.ptBatchTexture = ptTexture;
    d3dstrip.nBatchFlags = nFlags;
    int32 nBase = d3dstrip.nBatchVertices;
    *pptVertex = d3dstrip.atBatchVertex.data() + nBase;
    *ppnIndex = d3dstrip.anBatchIndex.data() + d3dstrip.nBatchIndices;
    d3dstrip.nBatchVertices += nVertices;
    d3dstrip.nBatchIndices += nIndices;
    return nBase;
}

// The triangles of a strip of n vertices from vertex nBase: triangle i is (i, i + 1 + (i odd),
// i + 1 + (i even)), so that every triangle keeps the strip's winding.
static void D3DStrip_StripIndices(uint16* pn, int32 nBase, int32 n) {
    for (int32 i = 0; i + 2 < n; i++, pn += 3) {
        int32 nOdd = i & 1;
        pn[0] = (uint16)(nBase + i), pn[1] = (uint16)(nBase + i + 1 + nOdd), pn[2] = (uint16)(nBase + i + 2 - nOdd);
    }
}

// A rectangle by two corners into the batch: the first three corners take the first corner's
// colour and depth.
__attribute__((always_inline)) static inline void D3DStrip_PutRectangle(const Texture* ptTexture, uint32 nFlags,
                                                                        const D3DStripVertex& a0,
                                                                        const D3DStripVertex& a1) {
    D3DStripVertex* d;
    uint16* pn;
    int32 nBase = D3DStrip_Reserve(ptTexture, nFlags, 4, 6, &d, &pn);
    d[0] = a0;
    d[1] = {a1.x, a0.y, a0.z, a0.rhw, a0.nColour, a1.u, a0.v};
    d[2] = {a0.x, a1.y, a0.z, a0.rhw, a0.nColour, a0.u, a1.v};
    d[3] = a1;
    pn[0] = (uint16)nBase, pn[1] = (uint16)(nBase + 1), pn[2] = (uint16)(nBase + 2);
    pn[3] = (uint16)(nBase + 1), pn[4] = (uint16)(nBase + 3), pn[5] = (uint16)(nBase + 2);
}

// Device vertices of one strip: a line strip is drawn at once, a filled one joins the batch.
static void D3DStrip_DrawVertices(int32 nMode, const Texture* ptTexture, uint32 nFlags, const D3DStripVertex* a,
                                  int32 n) {
    D3DStripVertex* d;
    uint16* pn;
    if (nMode != 0) {
        D3DStrip_FlushBatch();
        if (!Direct3D_GetDevice()) return;
        D3DStrip_SetStates(nFlags, ptTexture);
        Direct3D_DrawPrimitiveUP(D3DPT_LINESTRIP, (UINT)(n - 1), a, sizeof(D3DStripVertex));
        D3DStrip_EndStencil(nFlags);
        return;
    }
    if (n == 2) {
        D3DStrip_PutRectangle(ptTexture, nFlags, a[0], a[1]);
        return;
    }
    // A strip longer than one batch holds goes in pieces that each start at an even triangle, so
    // the alternation of the winding carries on.
    for (int32 nFirst = 0; nFirst + 2 < n; nFirst += D3DSTRIP_BATCH_VERTICES - 3) {
        int32 nPiece = std::min(n - nFirst, (int32)D3DSTRIP_BATCH_VERTICES - 1);
        int32 nBase = D3DStrip_Reserve(ptTexture, nFlags, nPiece, (nPiece - 2) * 3, &d, &pn);
        std::copy(a + nFirst, a + nFirst + nPiece, d);
        D3DStrip_StripIndices(pn, nBase, nPiece);
    }
}

int32 Direct3DStrip_Draw(void* pxNode) {
    if (!pxNode) {
        D3DStrip_FlushBatch();
        return 1;
    }
    const D3DStripNode* ptNode = static_cast<const D3DStripNode*>(pxNode);
    D3DStrip_DrawVertices(ptNode->nMode, ptNode->ptTexture, ptNode->nFlags, ptNode->atVertex, ptNode->nVertices);
    return 1;
}

void Direct3DStrip_ReleaseTexture(const Texture* ptTexture) {
    if (d3dstrip.isBatch && d3dstrip.ptBatchTexture == ptTexture) D3DStrip_FlushBatch();
}

// The device goes (released or lost): what is pending cannot be drawn any more and is dropped, and
// the state the setters applied went with the device.
static void D3DStrip_DropBatch(void) {
    d3dstrip.isBatch = false;
    d3dstrip.nBatchVertices = d3dstrip.nBatchIndices = 0;
    d3dstrip.ptBatchTexture = nullptr;
    d3dstrip.isKnown = false;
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
    D3DStrip_DropBatch();
    // Once a chain: installing again (a test's second start) adds no second call.
    Direct3D_RemoveReleasedCallback(D3DStrip_DropBatch);
    Direct3D_RemoveLostCallback(D3DStrip_DropBatch);
    Direct3D_AddReleasedCallback(D3DStrip_DropBatch);
    Direct3D_AddLostCallback(D3DStrip_DropBatch);
    d3dstrip.atBatchVertex.resize(D3DSTRIP_BATCH_VERTICES);
    d3dstrip.anBatchIndex.resize(D3DSTRIP_BATCH_INDICES);
}
