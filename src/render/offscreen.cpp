// The memory frame-buffer render mode. Installed by Display_Open beside the Direct3D mode; its
// target and clip window are module-wide. Invariant: every pixel written lies inside both the
// target and the clip window, whatever the strip or blit asks for.
#include "render/offscreen.h"

#include <cstring>

#include "base/bytes.h"
#include "base/error.h"
#include "base/mem.h"
#include "base/textureutility.h"
#include "render/display.h"
#include "render/qvertex.h"
#include "render/renderqueue.h"
#include "render/rendermode.h"
#include "render/texture.h"

// State shared by the whole mode: OffscreenBuffer_SetTarget and OffscreenBuffer_ClipWindow set it,
// the drawing functions read it. A null pnPixels means no target, and drawing then does nothing.
// The pixels belong to the OffscreenFrame they came from and are only borrowed here.
static struct {
    // -1 while the mode is not created; OffscreenBuffer_InstallStripMethods and
    // OffscreenBuffer_RemoveRenderMode both test for it.
    int32 nMode = -1;
    int isInstalled;
    int32 nWidth, nHeight;
    uint32* pnPixels;
    float vClipX, vClipY, vClipWidth, vClipHeight;
} offscreen;

// A strip as this mode keeps it: the texture and palette records copied at registration.
struct OffscreenStripNode {
    // Must stay the first member: the queue is handed the address of tNode, and
    // OffscreenBuffer_DrawStrip casts that address back to the whole record.
    RenderNode tNode;
    Texture tTexture;
    int isTexture;
    Palette tPalette;
    int isPalette;
    uint32 nFlags;
    // The first vertex: its texture coordinates, position and colour. The colour holds for the
    // whole strip.
    float vU0, vV0, vX, vY, vAlpha, vRed, vGreen, vBlue;
    float vU1, vV1;
    float vWidth, vHeight;
};

/*
==============================================================================
MODE AND FRAMES
==============================================================================
*/

void OffscreenBuffer_InstallRenderMode(void) {
    offscreen.nMode = RenderMode_Create("OffscreenBuffer");
    RenderMode_SetMethod(offscreen.nMode, Display_GetOpenMethod(), OffscreenBuffer_DisplayOpen);
    RenderMode_SetMethod(offscreen.nMode, Display_GetCloseMethod(), OffscreenBuffer_DisplayClose);
    RenderMode_SetMethod(offscreen.nMode, Display_GetClearMethod(), OffscreenBuffer_DisplayClear);
    RenderMode_SetMethod(offscreen.nMode, Display_GetSwapBuffersMethod(), OffscreenBuffer_DisplaySwapBuffers);
    RenderMode_SetMethod(offscreen.nMode, Display_GetClipWindowMethod(), OffscreenBuffer_ClipWindow);
    RenderMode_SetMethod(offscreen.nMode, Display_GetBlitMethod(), OffscreenBuffer_Blit);
    offscreen.isInstalled = 1;
}

// Resetting the id to -1 makes a second call harmless and turns
// OffscreenBuffer_InstallStripMethods into a no-op until the mode is created again.
void OffscreenBuffer_RemoveRenderMode(void) {
    if (offscreen.nMode >= 0) RenderMode_Free(offscreen.nMode);
    offscreen.nMode = -1;
    offscreen.isInstalled = 0;
}

int32 OffscreenBuffer_GetRenderMode(void) { return offscreen.nMode; }

// Needs the mode's id, so it has an effect only after OffscreenBuffer_InstallRenderMode. Until it
// has run, this mode has no strip methods of its own.
void OffscreenBuffer_InstallStripMethods(void) {
    if (offscreen.nMode < 0) return;
    RenderMode_SetMethod(offscreen.nMode, QVertex_GetRegisterStripMethod(), OffscreenBuffer_RegisterStrip);
    RenderMode_SetMethod(offscreen.nMode, QVertex_GetDrawStripMethod(), OffscreenBuffer_DrawStrip);
}

// Overwrites the record without looking at its old pixels, so a frame already in use must go
// through OffscreenBuffer_FreeFrame first. Negative sizes count as 0.
void OffscreenBuffer_AllocFrame(OffscreenFrame* ptFrame, int32 nWidth, int32 nHeight) {
    if (nWidth < 0) nWidth = 0;
    if (nHeight < 0) nHeight = 0;
    // Multiplied in 64 bits so that a huge size is caught by the test below instead of wrapping:
    // 40000 x 20000 x 4 is 3,200,000,000, which no longer fits an int32.
    int64 nBytes = (int64)nWidth * nHeight * 4;
    if (nBytes > 0x7FFFFFFF) Error_FatalExit("OffscreenBuffer_AllocFrame(): %d x %d is too large.", nWidth, nHeight);
    ptFrame->nWidth = nWidth;
    ptFrame->nHeight = nHeight;
    // The 4 extra bytes keep the request above zero for an empty frame, so pnPixels still points
    // to memory of its own.
    ptFrame->pnPixels = static_cast<uint32*>(MEM_ALLOC((int32)nBytes + 4, 4));
    memset(ptFrame->pnPixels, 0, (size_t)nBytes);
}

// Freeing the current target also detaches it from the module, so later drawing finds no target
// rather than released memory. The pointer is cleared, so a repeated call does nothing.
void OffscreenBuffer_FreeFrame(OffscreenFrame* ptFrame) {
    if (ptFrame->pnPixels && ptFrame->pnPixels == offscreen.pnPixels) {
        offscreen.nWidth = offscreen.nHeight = 0;
        offscreen.pnPixels = nullptr;
    }
    if (ptFrame->pnPixels) Mem_Free(ptFrame->pnPixels);
    ptFrame->pnPixels = nullptr;
}

// The frame must outlive its use as target, since only its pointer is kept. The clip window is
// opened to the full frame, so a narrower window has to be set after this call, not before.
void OffscreenBuffer_SetTarget(const OffscreenFrame* ptFrame) {
    offscreen.nWidth = ptFrame->nWidth;
    offscreen.nHeight = ptFrame->nHeight;
    offscreen.pnPixels = ptFrame->pnPixels;
    offscreen.vClipX = offscreen.vClipY = 0.0f;
    offscreen.vClipWidth = (float)ptFrame->nWidth;
    offscreen.vClipHeight = (float)ptFrame->nHeight;
}

// The clip window in whole pixels, cut to the target: columns x0 .. x1 - 1, rows y0 .. y1 - 1.
struct OffscreenSpan {
    int32 x0, y0, x1, y1;
};
// Truncates the right and bottom edges as sums, not the sizes: x 10.6 with width 20.7 ends at
// 31.3, giving columns 10 to 30. An empty window yields x1 <= x0 or y1 <= y0, which the callers'
// loops and tests take as nothing to draw.
static OffscreenSpan Offscreen_GetClip(void) {
    OffscreenSpan t = {Q_TruncToInt(offscreen.vClipX), Q_TruncToInt(offscreen.vClipY),
                       Q_TruncToInt(offscreen.vClipX + offscreen.vClipWidth),
                       Q_TruncToInt(offscreen.vClipY + offscreen.vClipHeight)};
    if (t.x0 < 0) t.x0 = 0;
    if (t.y0 < 0) t.y0 = 0;
    if (t.x1 > offscreen.nWidth) t.x1 = offscreen.nWidth;
    if (t.y1 > offscreen.nHeight) t.y1 = offscreen.nHeight;
    return t;
}

// Pixels are 32-bit words with red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7. The clip
// is worked out anew for each pixel.
void OffscreenBuffer_PutPixel(uint8 nRed, uint8 nGreen, uint8 nBlue, int32 nX, int32 nY) {
    OffscreenSpan c = Offscreen_GetClip();
    if (!offscreen.pnPixels || nX < c.x0 || nX >= c.x1 || nY < c.y0 || nY >= c.y1) return;
    offscreen.pnPixels[(size_t)nY * offscreen.nWidth + nX] = (uint32)nRed << 16 | (uint32)nGreen << 8 | nBlue;
}

/*
==============================================================================
DISPLAY METHODS
==============================================================================
*/

int32 OffscreenBuffer_DisplayOpen(void*) {
    offscreen.nWidth = offscreen.nHeight = 0;
    offscreen.pnPixels = nullptr;
    offscreen.vClipX = offscreen.vClipY = offscreen.vClipWidth = offscreen.vClipHeight = 0.0f;
    return 1;
}

int32 OffscreenBuffer_DisplayClose(void*) { return 1; }

// Fills the whole target with opaque black, whatever the clip window is.
int32 OffscreenBuffer_DisplayClear(void*) {
    if (!offscreen.pnPixels) return 1;
    for (size_t i = 0; i < (size_t)offscreen.nWidth * offscreen.nHeight; i++) offscreen.pnPixels[i] = 0xFF000000u;
    return 1;
}

int32 OffscreenBuffer_DisplaySwapBuffers(void*) { return 1; }

int32 OffscreenBuffer_ClipWindow(void* pxNode) {
    // The last window stays in force.
    if (!pxNode) return 1;  // the close of a run of clip nodes
    const RenderViewClip* ptClip = static_cast<const RenderViewClip*>(pxNode);
    float vWidth = (float)offscreen.nWidth, vHeight = (float)offscreen.nHeight;
    offscreen.vClipX = ptClip->vX < 0.0f ? 0.0f : ptClip->vX > vWidth ? vWidth : ptClip->vX;
    offscreen.vClipY = ptClip->vY < 0.0f ? 0.0f : ptClip->vY > vHeight ? vHeight : ptClip->vY;
    // The size is limited to what remains right of the clamped position: on a target 640 wide, x
    // 600 with width 100 leaves 40. The position must therefore be set first.
    offscreen.vClipWidth = ptClip->vWidth > vWidth - offscreen.vClipX ? vWidth - offscreen.vClipX : ptClip->vWidth;
    offscreen.vClipHeight = ptClip->vHeight > vHeight - offscreen.vClipY ? vHeight - offscreen.vClipY : ptClip->vHeight;
    return 1;
}

int32 OffscreenBuffer_Blit(void* pxNode) {
    if (!pxNode || !offscreen.pnPixels) return 1;
    const RenderBlitNode* ptBlit = static_cast<const RenderBlitNode*>(pxNode);
    // The pitch is in bytes, because it steps a byte pointer; position and size are in pixels of 4
    // bytes each.
    int32 nPitch = ptBlit->anData[0], nX = ptBlit->anData[1], nY = ptBlit->anData[2];
    int32 nWidth = ptBlit->anData[3], nHeight = ptBlit->anData[4];
    const uint8* pnSource;
    // The source pointer is stored as raw bytes from element 5 on, so it is copied out rather than
    // read through a cast.
    memcpy(&pnSource, &ptBlit->anData[5], sizeof(pnSource));
    // Callers keep x and y inside the target; the size is cut to its right and bottom edges.
    if (!pnSource || nX < 0 || nY < 0 || nX >= offscreen.nWidth || nY >= offscreen.nHeight) return 1;
    if (nWidth > offscreen.nWidth - nX) nWidth = offscreen.nWidth - nX;
    if (nHeight > offscreen.nHeight - nY) nHeight = offscreen.nHeight - nY;
    // The width test keeps a negative width from becoming an enormous size_t in the copy; a
    // negative height ends the loop at once.
    for (int32 y = 0; y < nHeight && nWidth > 0; y++)
        memcpy(&offscreen.pnPixels[(size_t)(nY + y) * offscreen.nWidth + nX], pnSource + (int64)y * nPitch,
               (size_t)nWidth * 4);
    return 1;
}

/*
==============================================================================
STRIPS
==============================================================================
*/

int32 OffscreenBuffer_RegisterStrip(void* pxStrip) {
    const QVertexStrip* ptStrip = static_cast<const QVertexStrip*>(pxStrip);
    if (ptStrip->nVertices != 2) Error_FatalExit("Strip length not supported.");
    const RenderView* ptView = RenderQueue_GetCurrentView();
    // A negative list, a view without lists or a list number past the end all mean drawing now.
    // Only then may the node live on the stack, as a queued one has to outlast this call.
    bool isNow = ptStrip->nList < 0 || !ptView->ptLists || ptStrip->nList >= ptView->nLists;
    OffscreenStripNode tNow;
    OffscreenStripNode* ptNode =
        isNow ? &tNow : static_cast<OffscreenStripNode*>(RenderQueue_Alloc((int32)sizeof(OffscreenStripNode)));
    if (!ptNode) return 0;
    // Leaves isTexture and isPalette at 0 unless a record is copied below.
    memset(ptNode, 0, sizeof(*ptNode));
    ptNode->tNode.nMethod = QVertex_GetDrawStripMethod();
    // The comma joins both assignments under the if, so the flag is set only together with the
    // copy.
    if (const Texture* ptTexture = QVertex_GetStripTexture()) ptNode->tTexture = *ptTexture, ptNode->isTexture = 1;
    if (const Palette* ptPalette = QVertex_GetStripPalette()) ptNode->tPalette = *ptPalette, ptNode->isPalette = 1;
    const QVertex& a = ptStrip->ptVertices[0];
    const QVertex& b = ptStrip->ptVertices[1];
    ptNode->nFlags = ptStrip->nFlags;
    ptNode->vU0 = a.u, ptNode->vV0 = a.v, ptNode->vX = a.x, ptNode->vY = a.y;
    // Without QVERTEX_ALPHA the vertex's w is ignored and the strip is fully opaque.
    ptNode->vAlpha = ptStrip->nFlags & QVERTEX_ALPHA ? a.w : 1.0f;
    ptNode->vRed = a.r, ptNode->vGreen = a.g, ptNode->vBlue = a.b;
    ptNode->vU1 = b.u, ptNode->vV1 = b.v;
    ptNode->vWidth = b.x - a.x;
    ptNode->vHeight = b.y - a.y;
    if (isNow)
        RenderMode_CallLive(QVertex_GetDrawStripMethod(), ptNode);
    else
        RenderQueue_AddNode(ptStrip->nList, &ptNode->tNode);
    return 1;
}

// 0..255, NaN as 0: every value here comes from outside (strips, textures).
static uint32 Offscreen_Limit(float v) { return !(v > 0.0f) ? 0u : v >= 255.0f ? 255u : (uint32)v; }

// Blends a plain rectangle over the target. OffscreenBuffer_DrawStrip has already checked that a
// target exists.
static void Offscreen_FillRect(const OffscreenStripNode& t) {
    OffscreenSpan c = Offscreen_GetClip();
    int32 x0 = Q_TruncToInt(t.vX), y0 = Q_TruncToInt(t.vY);
    // Both edges are truncated and the right one is excluded, so neighbours meet without gap or
    // overlap: x 10.5 with width 5 covers 10 to 14, and the next rectangle starts at 15.
    int32 x1 = Q_TruncToInt(t.vX + t.vWidth), y1 = Q_TruncToInt(t.vY + t.vHeight);
    if (x0 < c.x0) x0 = c.x0;
    if (y0 < c.y0) y0 = c.y0;
    if (x1 > c.x1) x1 = c.x1;
    if (y1 > c.y1) y1 = c.y1;
    float a = t.vAlpha;
    // Each term truncated on its own, the sum limited to 255.
    uint32 nRed = Offscreen_Limit(a * t.vRed * 255.0f), nGreen = Offscreen_Limit(a * t.vGreen * 255.0f),
           nBlue = Offscreen_Limit(a * t.vBlue * 255.0f);
    for (int32 y = y0; y < y1; y++)
        for (int32 x = x0; x < x1; x++) {
            uint32& n = offscreen.pnPixels[(size_t)y * offscreen.nWidth + x];
            // With alpha 0.5 and red 1.0 over a red of 200: 100 remains of the old value, 127 is
            // added, and the result is 227.
            uint32 r = Offscreen_Limit((float)(n >> 16 & 0xFF) * (1.0f - a)) + nRed;
            uint32 g = Offscreen_Limit((float)(n >> 8 & 0xFF) * (1.0f - a)) + nGreen;
            uint32 b = Offscreen_Limit((float)(n & 0xFF) * (1.0f - a)) + nBlue;
            n = 0xFF000000u | (r > 255 ? 255 : r) << 16 | (g > 255 ? 255 : g) << 8 | (b > 255 ? 255 : b);
        }
}

// One channel of a texel over the target, both 0..255: the result limited to 0..255 (the same as
// 0..1 scaled, without a division that could lose the last unit).
static uint32 Offscreen_Blend(uint32 nDestination, uint32 nSource, float vFactor, float a) {
    return Offscreen_Limit((float)nDestination * (1.0f - a) + (float)nSource * vFactor * a);
}

// An opaque pixel from a 32-bit one's colours times their factors.
static uint32 Offscreen_Opaque(uint32 nPixel, float fr, float fg, float fb) {
    return 0xFF000000u | Offscreen_Limit((float)(nPixel >> 16 & 0xFF) * fr) << 16 |
           Offscreen_Limit((float)(nPixel >> 8 & 0xFF) * fg) << 8 | Offscreen_Limit((float)(nPixel & 0xFF) * fb);
}

// Draws texels one to one from the strip's position, without scaling: the strip's width, height
// and alpha play no part. The format decides how a texel is read and whether it can be
// see-through.
static void OffscreenBufferSprite_RenderSprite(const OffscreenStripNode& t) {
    const Texture& tTexture = t.tTexture;
    const uint8* pnTexels = tTexture.pxPixels;
    int32 nFormat = tTexture.nFormat & ~TEXFORMAT_MIPMAPS;  // the copy holds the top level only
    // Other formats are read as one-byte palette indices, which makes no sense without a palette.
    if (!t.isPalette && nFormat != TEXFORMAT_1555 && nFormat != TEXFORMAT_8888)
        Error_FatalExit("OffscreenBufferSprite_RenderSprite() : Texture type not supported.");
    if (!pnTexels) return;
    OffscreenSpan c = Offscreen_GetClip();
    bool isPlain = t.vRed == 1.0f && t.vGreen == 1.0f && t.vBlue == 1.0f;
    float fr = isPlain ? 1.0f : t.vRed, fg = isPlain ? 1.0f : t.vGreen, fb = isPlain ? 1.0f : t.vBlue;
    // Kept in 64 bits so that adding texel offsets to a far-off position cannot overflow.
    int64 nTargetX = Q_TruncToInt(t.vX), nTargetY = Q_TruncToInt(t.vY);
    int32 sx0, sy0, sx1, sy1;
    if (t.isPalette && nFormat != TEXFORMAT_1555 && nFormat != TEXFORMAT_8888) {
        sx0 = sy0 = 0, sx1 = tTexture.nWidth, sy1 = tTexture.nHeight;  // the whole texture, from x, y
    } else {
        // Texture coordinates become texel bounds with the end excluded: 0.25 to 0.75 of a 64-wide
        // texture is columns 16 to 47.
        sx0 = Q_TruncToInt(t.vU0 * tTexture.nWidth), sy0 = Q_TruncToInt(t.vV0 * tTexture.nHeight);
        sx1 = Q_TruncToInt(t.vU1 * tTexture.nWidth), sy1 = Q_TruncToInt(t.vV1 * tTexture.nHeight);
    }
    if (sx1 > tTexture.nWidth) sx1 = tTexture.nWidth;
    if (sy1 > tTexture.nHeight) sy1 = tTexture.nHeight;
    int32 nBytesPerTexel = nFormat == TEXFORMAT_8888 ? 4 : nFormat == TEXFORMAT_1555 ? 2 : 1;
    // Starting at 0 while still subtracting sy0 keeps the image in place when the bounds begin
    // before the texture: with sy0 -2 and target row 10, texel row 0 lands on row 12.
    for (int32 sy = sy0 < 0 ? 0 : sy0; sy < sy1; sy++) {
        int64 y = nTargetY + sy - sy0;
        if (y < c.y0 || y >= c.y1) continue;
        for (int32 sx = sx0 < 0 ? 0 : sx0; sx < sx1; sx++) {
            int64 x = nTargetX + sx - sx0;
            if (x < c.x0 || x >= c.x1) continue;
            // Texels lie inside the copy: rows of nBytesPerRow, texels of their format's size.
            size_t nAt = (size_t)sy * tTexture.nBytesPerRow + (size_t)sx * nBytesPerTexel;
            if (nAt + nBytesPerTexel > (size_t)tTexture.nBytesPerRow * tTexture.nHeight) continue;
            const uint8* pn = pnTexels + nAt;
            uint32& n = offscreen.pnPixels[(size_t)y * offscreen.nWidth + x];
            if (nFormat == TEXFORMAT_1555) {
                uint32 s = Bytes_Get16(pn);
                // The top bit is the texel's opacity; when it is clear the target pixel stays as
                // it was.
                if (!(s & 0x8000)) continue;
                n = Offscreen_Opaque(TextureUtility_UnpackARGB1555(s), fr, fg, fb);
            } else if (nFormat == TEXFORMAT_8888) {
                // Bytes lie in memory as blue, green, red, alpha, so pn[3] is the alpha and pn[2]
                // goes to the red channel.
                float a = (float)pn[3] / 255.0f;
                if (pn[3] == 0) continue;
                n = 0xFF000000u | Offscreen_Blend(n >> 16 & 0xFF, pn[2], fr, a) << 16 |
                    Offscreen_Blend(n >> 8 & 0xFF, pn[1], fg, a) << 8 | Offscreen_Blend(n & 0xFF, pn[0], fb, a);
            } else {
                const uint16* anEntries = static_cast<const uint16*>(t.tPalette.pxEntries);
                // The palette needs an entry for each index the texture uses. Without entries each
                // texel takes colour 0; no index is treated as transparent.
                uint32 e = anEntries ? anEntries[pn[0]] : 0;
                n = Offscreen_Opaque(TextureUtility_UnpackRGB565(e), fr, fg, fb);
            }
        }
    }
}

// Draws a node from OffscreenBuffer_RegisterStrip, queued or immediate. The target test here is
// what lets both drawing helpers write pixels without checking again.
int32 OffscreenBuffer_DrawStrip(void* pxNode) {
    if (!pxNode || !offscreen.pnPixels) return 1;
    const OffscreenStripNode* ptNode = static_cast<const OffscreenStripNode*>(pxNode);
    if (ptNode->isTexture)
        OffscreenBufferSprite_RenderSprite(*ptNode);
    else
        Offscreen_FillRect(*ptNode);
    return 1;
}
