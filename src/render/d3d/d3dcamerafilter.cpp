// The Direct3D drawing of the camera filters. Every vertex is pre-transformed (XYZRHW, diffuse, one
// texture pair) at the depth of its filter; lines go out in batches through the shared ring buffer
// and a failing lock skips the rest of that method for the frame.
#include "render/d3d/d3dcamerafilter.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "render/camerafilter.h"
#include "render/d3d/d3dstate.h"
#include "render/d3d/direct3d.h"
#include "render/rendermode.h"
#include "render/texture.h"
#include "render/transcontext.h"

// The ring of pre-transformed vertices (28 bytes each).
#define D3DCAMERAFILTER_RING 2
#define D3DCAMERAFILTER_LINE_BATCH 200
// A multiple of 4, the vertices of one scan line pair, so a full batch holds exactly 49 pairs.
#define D3DCAMERAFILTER_HANDICAM_BATCH 196
#define D3DCAMERAFILTER_BAND_BATCH 100

// 16 + 4 + 8 = 28 bytes. The order of position, colour and texture pair is the one Direct3D
// prescribes for this vertex format, so the fields can't be rearranged.
struct D3DFilterVertex {
    float x, y, z, rhw;
    D3DCOLOR nColour;
    float u, v;
};

// A batch of line or triangle vertices locked in the ring; drawn when full and at the end.
struct D3DFilterBatch {
    D3DPRIMITIVETYPE ePrimitive;
    int32 nCapacity;
    int32 nPerPrimitive;
    // Not null exactly while the ring is locked; the other methods use it to tell an open batch
    // from a closed one.
    D3DFilterVertex* pt;
    int32 nStart, nCount;
    // Stays set after a failing lock, so later requests for room fail at once instead of trying
    // again.
    int isFailed;
};

// Packs the channels as alpha, red, green, blue from the top byte down: (25, 0, 255, 127) gives
// 0x7F1900FF. Values are masked, not clamped, so 256 would wrap round to 0.
static D3DCOLOR D3DCameraFilter_Colour(int32 r, int32 g, int32 b, int32 a) {
    return (D3DCOLOR)((uint32)(a & 0xFF) << 24 | (uint32)(r & 0xFF) << 16 | (uint32)(g & 0xFF) << 8 | (uint32)(b & 0xFF));
}

static int D3DCameraFilter_Lock(D3DFilterBatch* ptBatch) {
    BYTE* pn = nullptr;
    // Locks the full capacity at once, as the number of vertices to come isn't known yet. "nStart"
    // receives the place in the ring where the draw has to begin.
    Direct3D_LockDynamicVertexBuffer(Direct3D_GetRingBuffer(D3DCAMERAFILTER_RING), ptBatch->nCapacity, &pn, &ptBatch->nStart);
    ptBatch->pt = reinterpret_cast<D3DFilterVertex*>(pn);
    ptBatch->nCount = 0;
    ptBatch->isFailed = pn == nullptr;
    return !ptBatch->isFailed;
}

static void D3DCameraFilter_DrawBatch(D3DFilterBatch* ptBatch) {
    // Nothing is open after a failing lock or before the first one, so callers may end any batch
    // without checking it.
    if (!ptBatch->pt) return;
    // Direct3D needs the buffer unlocked before it draws from it. An empty batch is unlocked too,
    // but not drawn.
    Direct3D_GetRingBuffer(D3DCAMERAFILTER_RING)->ptBuffer->Unlock();
    if (ptBatch->nCount >= ptBatch->nPerPrimitive)
        Direct3D_DrawPrimitive(ptBatch->ePrimitive, (UINT)ptBatch->nStart, (UINT)(ptBatch->nCount / ptBatch->nPerPrimitive));
    ptBatch->pt = nullptr;
    ptBatch->nCount = 0;
}

// Room for n more vertices: the full batch is drawn and a new one locked first.
static int D3DCameraFilter_Room(D3DFilterBatch* ptBatch, int32 n) {
    if (ptBatch->isFailed) return 0;
    if (ptBatch->pt && ptBatch->nCount + n <= ptBatch->nCapacity) return 1;
    // On the very first request no batch is open, so this does nothing and the lock below opens
    // one; callers never lock by themselves. n must not exceed the capacity and should cover whole
    // primitives, so that none is split between two batches.
    D3DCameraFilter_DrawBatch(ptBatch);
    return D3DCameraFilter_Lock(ptBatch);
}

static void D3DCameraFilter_Put(D3DFilterBatch* ptBatch, float x, float y, float z, float rhw, D3DCOLOR c, float u = 0.0f,
                                float v = 0.0f) {
    // There is no check here: the caller must have asked for room for this vertex first.
    ptBatch->pt[ptBatch->nCount++] = D3DFilterVertex{x, y, z, rhw, c, u, v};
}

void D3DCameraFilter_GetDepth(float vDepth, float* pvZ, float* pvRhw) {
    float vNear = TransContext_GetWorldNear(1);
    // Depths nearer than the near plane are moved onto it, which also keeps the division below
    // away from zero for a positive near distance.
    float d = vDepth > vNear ? vDepth : vNear;
    // World units are scaled by 0.001 first, so a depth of 2000 gives rhw = 0.5.
    float rhw = 1.0f / (d * 0.001f);
    const TransContextLayer* ptLayer = TransContext_GetLayer(1);
    D3DMATRIX tProjection{};
    IDirect3DDevice8* ptDevice = Direct3D_GetDevice();
    if (ptDevice) ptDevice->GetTransform(D3DTS_PROJECTION, &tProjection);
    // Repeats the depth part of a perspective projection, P33 x (1 - near / distance), stretched
    // to the layer's z range. With P33 = 1, a layer near of 0.5 and rhw = 0.5 that is 0.75 of the
    // range. Reading P33 from the device keeps filters and scene comparable in the depth test.
    float P33 = tProjection.m[2][2];
    *pvRhw = rhw;
    *pvZ = ptLayer->vMinZ + (ptLayer->vMaxZ - ptLayer->vMinZ) * P33 * (1.0f - ptLayer->vNear * rhw);
}

// The states the three methods share; the groups forget their setters so the next user reapplies.
static void D3DCameraFilter_SetCommonStates(int isDepthTest) {
    IDirect3DDevice8* ptDevice = Direct3D_GetDevice();
    for (D3DStateGroupId eGroup : {D3DGROUP_TEXTURESTAGE, D3DGROUP_BLEND, D3DGROUP_RENDERSTATE, D3DGROUP_CLIPPING})
        if (D3DStateGroup* ptGroup = Direct3D_GetStateGroup(eGroup)) ptGroup->nCurrent = -1;
    // Depth writes stay off, so a filter leaves the depth buffer as the scene made it. Without
    // culling the order of a triangle's corners doesn't matter.
    static const DWORD anStates[][2] = {{D3DRS_ZBIAS, 0},          {D3DRS_FOGENABLE, 0},          {D3DRS_SPECULARENABLE, 0},
                                        {D3DRS_CULLMODE, D3DCULL_NONE}, {D3DRS_LIGHTING, 0},       {D3DRS_DITHERENABLE, 1},
                                        {D3DRS_ALPHATESTENABLE, 0}, {D3DRS_ZFUNC, D3DCMP_LESSEQUAL}, {D3DRS_ZWRITEENABLE, 0}};
    for (const DWORD* an : anStates) ptDevice->SetRenderState((D3DRENDERSTATETYPE)an[0], an[1]);
    // With the test on, nearer parts of the scene hide the filter; otherwise it covers the whole
    // view.
    ptDevice->SetRenderState(D3DRS_ZENABLE, isDepthTest ? Direct3D_GetDepthBufferSetting() : D3DZB_FALSE);
    D3DRingBuffer* ptRing = Direct3D_GetRingBuffer(D3DCAMERAFILTER_RING);
    Direct3D_SetStreamSource(0, ptRing->ptBuffer, (UINT)ptRing->nStride);
    Direct3D_SetVertexShader(ptRing->nFormat);
}

// Diffuse colour and alpha straight from the vertices, blended over the picture.
static void D3DCameraFilter_SetDiffuseStates(void) {
    IDirect3DDevice8* ptDevice = Direct3D_GetDevice();
    ptDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    ptDevice->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    ptDevice->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    ptDevice->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    // Disabling stage 1 ends the texture cascade, so stages left active by earlier drawing add
    // nothing.
    ptDevice->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    Direct3D_SetTexture(nullptr, 0);
    ptDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    ptDevice->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    ptDevice->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
}

// Two lines every four pixel rows across the view, fading in alpha from left to right.
static int D3DCameraFilter_ScanLines(D3DFilterBatch* b, float x, float y, float w, float h, float z, float rhw, int32 r, int32 g,
                                     int32 bl, int32 nAlphaLeft, int32 nAlphaRight) {
    D3DCOLOR cl = D3DCameraFilter_Colour(r, g, bl, nAlphaLeft), cr = D3DCameraFilter_Colour(r, g, bl, nAlphaRight);
    // A view 480 high gives 120 steps of two lines each, 480 vertices in all; a batch of 200 holds
    // 50 steps, so three batches are needed. A last step with fewer than four rows left is
    // omitted.
    for (float vRow = y; vRow + 4.0f <= y + h; vRow += 4.0f) {
        if (!D3DCameraFilter_Room(b, 4)) return 0;
        // Rows 0 and 1 of each four are drawn and rows 2 and 3 stay clear.
        for (float vLine : {vRow, vRow + 1.0f}) {
            D3DCameraFilter_Put(b, x, vLine, z, rhw, cl);
            D3DCameraFilter_Put(b, x + w, vLine, z, rhw, cr);
        }
    }
    return 1;
}

// Rounds halves upwards: 2.5 becomes 3 and -0.5 becomes 0.
static inline int32 D3DCameraFilter_Round(float v) { return Q_TruncToInt(std::floor(v + 0.5f)); }

int32 D3DCameraFilter_DrawLine(void* pxNode) {
    if (!pxNode || !Direct3D_GetDevice()) return 0;
    const LineFilter* f = reinterpret_cast<const LineFilter*>(static_cast<CameraFilterNode*>(pxNode)->ptFilter);
    float x, y, w, h, z, rhw;
    CameraFilter_GetViewRect(&x, &y, &w, &h);
    D3DCameraFilter_GetDepth(f->vDepth, &z, &rhw);
    // The only one of the three filters drawn with the depth test, so scene parts nearer than its
    // depth stay in front of the lines.
    D3DCameraFilter_SetCommonStates(1);
    D3DCameraFilter_SetDiffuseStates();
    D3DFilterBatch b{D3DPT_LINELIST, D3DCAMERAFILTER_LINE_BATCH, 2, nullptr, 0, 0, 0};
    int isDrawn = D3DCameraFilter_ScanLines(&b, x, y, w, h, z, rhw, D3DCameraFilter_Round(f->vRed * 255.0f),
                                            D3DCameraFilter_Round(f->vGreen * 255.0f), D3DCameraFilter_Round(f->vBlue * 255.0f), 25, 127);
    if (isDrawn && f->vNoise > 0.0f) {
        // Noise k = 10 * noise: below 1 one line every 1/k rows, else round(k) lines in every row.
        float k = f->vNoise * 10.0f;
        // Noise 0.05 gives k = 0.5, so one line every 2 rows; noise 0.2 gives k = 2, so two lines
        // in each row, with alpha 51.
        float vStep = k < 1.0f ? 1.0f / k : 1.0f;
        int32 nPerRow = k < 1.0f ? 1 : D3DCameraFilter_Round(k);
        int32 nAlpha = D3DCameraFilter_Round(f->vNoise * 255.0f);
        // "isDrawn" is part of the condition because the break below only leaves the inner loop.
        for (float vRow = y; vRow + vStep <= y + h && isDrawn; vRow += vStep)
            for (int32 i = 0; i < nPerRow; i++) {
                if (!D3DCameraFilter_Room(&b, 2)) {
                    isDrawn = 0;
                    break;
                }
                float vStart = x + CameraFilter_Random() * w;
                float vEnd = vStart + CameraFilter_Random() * 50.0f;
                // Cuts lines that would run past the right edge of the view.
                if (vEnd > x + w) vEnd = x + w;
                // One random value serves all three channels, which keeps the noise grey.
                int32 nGrey = D3DCameraFilter_Round(CameraFilter_Random() * 255.0f);
                D3DCOLOR c = D3DCameraFilter_Colour(nGrey, nGrey, nGrey, nAlpha);
                D3DCameraFilter_Put(&b, vStart, vRow, z, rhw, c);
                D3DCameraFilter_Put(&b, vEnd, vRow, z, rhw, c);
            }
    }
    // Draws what the scan lines and the noise left in the last batch; after a failing lock it does
    // nothing.
    D3DCameraFilter_DrawBatch(&b);
    return 1;
}

// The band texture: filled, disturbed by the noise, downloaded through its mode and bound.
static void D3DCameraFilter_LoadBandTexture(BandFilter* f, const uint32* anTexels) {
    static uint32 anNoisy[CAMERAFILTER_BAND_TEXELS * CAMERAFILTER_BAND_TEXELS];
    // The noise goes into a copy, so the caller's texels stay as they were filled.
    memcpy(anNoisy, anTexels, sizeof(anNoisy));
    // The noise sets how many times a texel is picked: 0.1 gives 26 picks. The same texel may come
    // up again and is then disturbed twice.
    int32 n = D3DCameraFilter_Round(f->vNoise * 256.0f);
    for (int32 i = 0; i < n; i++) {
        // The mask keeps the index inside the 256 texels even if the random value reaches 1.
        uint32& t = anNoisy[(uint32)(CameraFilter_Random() * 256.0f) & 0xFFu];
        uint32 nOut = 0;
        // Each channel is scaled by its own random value, so the disturbed texels change in hue as
        // well as brightness. The top byte ends up 0.
        for (int32 nShift : {16, 8, 0}) nOut |= (uint32)D3DCameraFilter_Round((float)((t >> nShift) & 0xFFu) * CameraFilter_Random()) << nShift;
        t = nOut;
    }
    TextureRequest tRequest{};
    tRequest.ptTexture = &f->tTexture;
    tRequest.nBytesPerRow = CAMERAFILTER_BAND_TEXELS * 4;
    tRequest.nImageWidth = tRequest.nWidth = CAMERAFILTER_BAND_TEXELS;
    tRequest.nImageHeight = tRequest.nHeight = CAMERAFILTER_BAND_TEXELS;
    tRequest.nFormat = 3;
    tRequest.pxPixels = anNoisy;
    tRequest.nPixelBytes = (int32)sizeof(anNoisy);
    if (f->tTexture.nRenderMode >= 0) RenderMode_CallMethod(f->tTexture.nRenderMode, Texture_GetMethods()->nDownload, &tRequest);
    Direct3D_SetTexture(static_cast<IDirect3DBaseTexture8*>(f->tTexture.ptDeviceTexture), 0);
}

// The bands between every other pair of edges from iFirst on, two triangles each.
static void D3DCameraFilter_DrawBands(const std::vector<float>& avEdge, size_t iFirst, float x, float w, float z, float rhw) {
    // 100 is trimmed to 96, a multiple of the 6 vertices of a band, so a full batch holds 16 whole
    // bands.
    D3DFilterBatch b{D3DPT_TRIANGLELIST, D3DCAMERAFILTER_BAND_BATCH - D3DCAMERAFILTER_BAND_BATCH % 6, 3, nullptr, 0, 0, 0};
    const D3DCOLOR c = 0xFFFFFFFFu;
    // An edge left over at the end without a partner draws nothing.
    for (size_t i = iFirst; i + 1 < avEdge.size(); i += 2) {
        if (!D3DCameraFilter_Room(&b, 6)) return;
        // 0.0625 is 1/16, so the 16-texel texture repeats every 16 pixels: 640 pixels across give
        // u = 40 and a band 24 high gives v = 1.5.
        float y0 = avEdge[i], y1 = avEdge[i + 1], u1 = w * 0.0625f, v1 = (y1 - y0) * 0.0625f;
        D3DCameraFilter_Put(&b, x, y0, z, rhw, c, 0, 0);
        D3DCameraFilter_Put(&b, x + w, y0, z, rhw, c, u1, 0);
        D3DCameraFilter_Put(&b, x, y1, z, rhw, c, 0, v1);
        D3DCameraFilter_Put(&b, x + w, y0, z, rhw, c, u1, 0);
        D3DCameraFilter_Put(&b, x + w, y1, z, rhw, c, u1, v1);
        D3DCameraFilter_Put(&b, x, y1, z, rhw, c, 0, v1);
    }
    D3DCameraFilter_DrawBatch(&b);
}

int32 D3DCameraFilter_DrawBand(void* pxNode) {
    if (!pxNode || !Direct3D_GetDevice()) return 0;
    BandFilter* f = reinterpret_cast<BandFilter*>(static_cast<CameraFilterNode*>(pxNode)->ptFilter);
    // A filter without any noise range counts as drawn and leaves the picture alone.
    if (f->vMaxNoise == 0.0f) return 1;
    float x, y, w, h, z, rhw;
    CameraFilter_GetViewRect(&x, &y, &w, &h);
    D3DCameraFilter_GetDepth(f->vDepth, &z, &rhw);
    D3DCameraFilter_SetCommonStates(0);
    IDirect3DDevice8* ptDevice = Direct3D_GetDevice();
    // The texture coordinates run well past 1 across the view, so the texture must repeat.
    ptDevice->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
    ptDevice->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP);
    ptDevice->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_NONE);
    ptDevice->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    ptDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    ptDevice->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    ptDevice->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    ptDevice->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    ptDevice->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    ptDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    // Multiplies the picture by the texel: 255 leaves a channel unchanged and 128 about halves it.
    // Alpha takes no part in the colour, so the texels can leave it at 0.
    ptDevice->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_DESTCOLOR);
    ptDevice->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO);
    float B = h * 0.05f;
    std::vector<float> avEdge{y};
    // Bands are 5% of the view height. For a view 480 high at y = 0 the edges are 0, 0, 24, 48 and
    // so on to 480, or, with a phase above 45, 0, 12, 36 and so on to 480. The first edge is kept
    // even when it is doubled, so the pairing stays the same in both cases.
    float e1 = f->nPhase > 45 ? y + B * 0.5f : y;
    avEdge.push_back(e1);
    // The test for B > 0 keeps a view without height from looping forever.
    for (float e = e1 + B; B > 0.0f && e < y + h; e += B) avEdge.push_back(e);
    avEdge.push_back(y + h);
    auto Texel = [&](float vScale) {
        return (uint32)D3DCameraFilter_Round(f->vRed * vScale) << 16 | (uint32)D3DCameraFilter_Round(f->vGreen * vScale) << 8 |
               (uint32)D3DCameraFilter_Round(f->vBlue * vScale);
    };
    uint32 anTexels[CAMERAFILTER_BAND_TEXELS * CAMERAFILTER_BAND_TEXELS];
    // In rows of 16 texels this darkens two rows and leaves the next two at full strength,
    // repeating every 64 texels.
    for (int32 i = 0; i < 256; i++) anTexels[i] = Texel((i % 64) < 32 ? 128.0f : 255.0f);
    D3DCameraFilter_LoadBandTexture(f, anTexels);
    // Striped bands start at edge 1 and the plain ones below at edge 0, so together they cover the
    // view without overlapping. Both use the same texture, so the first set has to be drawn before
    // the texels are replaced.
    D3DCameraFilter_DrawBands(avEdge, 1, x, w, z, rhw);
    for (uint32& t : anTexels) t = Texel(255.0f);
    D3DCameraFilter_LoadBandTexture(f, anTexels);
    D3DCameraFilter_DrawBands(avEdge, 0, x, w, z, rhw);
    return 1;
}

int32 D3DCameraFilter_DrawHandiCam(void* pxNode) {
    if (!pxNode || !Direct3D_GetDevice()) return 0;
    const HandiCamFilter* f = reinterpret_cast<const HandiCamFilter*>(static_cast<CameraFilterNode*>(pxNode)->ptFilter);
    float x, y, w, h, z, rhw;
    CameraFilter_GetViewRect(&x, &y, &w, &h);
    D3DCameraFilter_GetDepth(f->vDepth, &z, &rhw);
    D3DCameraFilter_SetCommonStates(0);
    D3DCameraFilter_SetDiffuseStates();
    D3DFilterBatch b{D3DPT_LINELIST, D3DCAMERAFILTER_HANDICAM_BATCH, 2, nullptr, 0, 0, 0};
    // Equal alphas on both sides, 76 of 255 or about 0.3, give even lines instead of the fade of
    // the line filter.
    if (!D3DCameraFilter_ScanLines(&b, x, y, w, h, z, rhw, D3DCameraFilter_Round(f->vRed * 255.0f),
                                   D3DCameraFilter_Round(f->vGreen * 255.0f), D3DCameraFilter_Round(f->vBlue * 255.0f), 76, 76)) {
        D3DCameraFilter_DrawBatch(&b);
        return 1;
    }
    // L-shaped brackets two pixels thick at the four corners, pointing into the picture.
    const D3DCOLOR c = 0xFFFFFFFFu;
    const float afX[2] = {0.1f, 0.9f}, afY[2] = {0.2f, 0.8f};
    for (int32 j = 0; j < 2; j++)
        for (int32 i = 0; i < 2; i++) {
            // A bracket is four lines, so 8 vertices. The brackets go on filling the batch the
            // scan lines left open; if a lock fails here, the next row of corners fails at once as
            // well.
            if (!D3DCameraFilter_Room(&b, 8)) break;
            // Corners are rounded to whole pixels, so both lines of a bracket arm fall on
            // neighbouring rows or columns.
            float cx = (float)D3DCameraFilter_Round(x + afX[i] * w), cy = (float)D3DCameraFilter_Round(y + afY[j] * h);
            // The signs turn each bracket towards the middle. In a 640 x 480 view the upper right
            // corner is (576, 96), with arms running left to 526 on rows 96 and 97 and down to 146
            // on columns 576 and 575.
            float sx = i ? -1.0f : 1.0f, sy = j ? -1.0f : 1.0f;
            const float av[4][4] = {{cx, cy, cx + 50 * sx, cy},
                                    {cx, cy, cx, cy + 50 * sy},
                                    {cx, cy + sy, cx + 50 * sx, cy + sy},
                                    {cx + sx, cy, cx + sx, cy + 50 * sy}};
            for (const float* l : av) {
                D3DCameraFilter_Put(&b, l[0], l[1], z, rhw, c);
                D3DCameraFilter_Put(&b, l[2], l[3], z, rhw, c);
            }
        }
    D3DCameraFilter_DrawBatch(&b);
    return 1;
}
