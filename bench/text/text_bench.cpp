// Screen text and mip-level benchmark. Prints each figure next to its reference from the same run:
//  - a HUD of 3,000 glyph cells (30 rows of 100, the last rows and columns past the screen's
//    edges, so some glyphs are cut and some dropped) drawn through the text grid, the font's
//    glyph lookup and the screen drawing onto the null device, in ns per glyph, against the same
//    number of ready-made quads handed to the device's DrawPrimitiveUP directly;
//  - the alpha-weighted mip chain of a 1024 x 1024 picture (ten halvings in place), in ms,
//    against a plain in-process chain of the same alpha-weighted 2 x 2 box (integer sums into a
//    buffer per level), both in the same process, in turn, results checked to agree within 1.
//  - the same HUD queued in render list 0 of a view and drawn by the flush, in ns per glyph;
//  - both for a sprite set (a texture per glyph, so every glyph is a draw) and for the game's
//    debug font (glyphs on shared pages, so the glyphs of a line are one draw).
// Every figure is paired with its reference round by round, in turn; the HUD's reference draws
// the glyphs the grid puts on screen, no more.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../bench_process.h"
#include "app/app.h"
#include "app/textgrid.h"
#include "base/appcontext.h"
#include "base/file.h"
#include "base/resource.h"
#include "platform/d3d8/d3d8_null.h"
#include "render/d3d/d3dstate.h"
#include "render/d3d/d3dtexture.h"
#include "render/d3d/direct3d.h"
#include "render/display.h"
#include "render/font.h"
#include "render/rendermode.h"
#include "render/renderqueue.h"
#include "render/tga.h"
#include "support/null_display.h"
#include "support/startup_prefix.h"

using Clock = std::chrono::steady_clock;

static void Bench_Put16(std::vector<uint8>* an, uint32 n) {
    an->push_back((uint8)n);
    an->push_back((uint8)(n >> 8));
}

// A sprite file of 64 frames of 8 x 12 pixels (version 9).
static std::vector<uint8> Bench_SpriteFont(void) {
    const int nFrames = 64;
    std::vector<uint8> an(0x34, 0);
    memcpy(an.data(), "VARK\x09", 5);
    an[0x20] = nFrames, an[0x28] = 8, an[0x2C] = 12, an[0x30] = 3;
    uint32 nData = 0x34 + 32 * nFrames;
    for (int i = 0; i < nFrames; i++) {
        uint32 nOffset = nData + 8 * 4 * 12 * (uint32)i;
        for (int b = 0; b < 4; b++) an.push_back((uint8)(nOffset >> (8 * b)));
        an.insert(an.end(), {3, 0, 0, 0});
        Bench_Put16(&an, 32);
        Bench_Put16(&an, 8);
        Bench_Put16(&an, 12);
        Bench_Put16(&an, 9);
        an.insert(an.end(), 16, 0);
    }
    an.resize(an.size() + 8 * 4 * 12 * nFrames, 0xC0);
    return an;
}

struct BenchVertex {
    float x, y, z, rhw;
    uint32 nColour;
    float u, v;
};

// The ready-made quads of the glyphs the grid draws: each cell's glyph at its place with its own
// page and corners, as the screen drawing lays it out; the glyphs wholly past an edge of the
// screen are left out, as the screen drawing drops them (those cut by an edge stay whole).
struct BenchQuad {
    IDirect3DBaseTexture8* ptTexture;
    BenchVertex at[4];
};

static std::vector<BenchQuad> Bench_QuadsOf(const TextGrid* ptGrid, float vX, float vY, float vWidth, float vHeight) {
    std::vector<BenchQuad> atQuad;
    int32 nCellWidth = Font_GetCellWidth(ptGrid->ptFont), nLine = Font_GetLineHeight(ptGrid->ptFont);
    for (int r = 0; r < ptGrid->nRows; r++) {
        float vAt = vX;
        for (int c = 0; c < ptGrid->nColumns; c++) {
            uint16 nCell = TextGrid_GetCell(ptGrid, c, r);
            const FontGlyph* g = nCell ? Font_GetGlyph(ptGrid->ptFont, nCell) : nullptr;
            float vCell = vAt;
            vAt += ptGrid->eMode == TEXTGRID_FIXED ? nCellWidth : g ? g->nAdvance : Font_GetDefaultAdvance(ptGrid->ptFont);
            if (!g || !g->nWidth || !g->nHeight || !g->ptPage) continue;
            float x = vCell + (float)g->nXOffset, y = vY + (float)(r * nLine + g->nYOffset);
            float x1 = x + g->nWidth, y1 = y + g->nHeight;
            if (x > vWidth + 1 || y > vHeight + 1 || x1 < 0 || y1 < 0) continue;
            BenchQuad t;
            t.ptTexture = (IDirect3DBaseTexture8*)(IDirect3DTexture8*)g->ptPage->ptDeviceTexture;
            t.at[0] = {x, y, 0, 1, ~0u, g->vLeftU, g->vTopV};
            t.at[1] = {x1, y, 0, 1, ~0u, g->vRightU, g->vTopV};
            t.at[2] = {x, y1, 0, 1, ~0u, g->vLeftU, g->vBottomV};
            t.at[3] = {x1, y1, 0, 1, ~0u, g->vRightU, g->vBottomV};
            atQuad.push_back(t);
        }
    }
    return atQuad;
}

// Triangles the device was handed since the record was cleared.
static int Bench_RecordedTriangles(void) {
    int n = 0;
    for (const D3D8Call& t : D3D8_GetCalls()) {
        if (t.eOp == D3D8OP_DRAWUP) n += (int)t.c;
        if (t.eOp == D3D8OP_DRAWINDEXEDUP) n += (int)t.e;
    }
    return n;
}

// The HUD of one font: immediate and queued through the text grid, against ready-made quads of
// the same glyphs sent straight to the device, in turn round by round in the same run.
static void Bench_HudOf(Font* ptFont, const char* zWhat) {
    const int nRows = 30, nColumns = 100;
    TextGrid* ptGrid = TextGrid_New(nRows, nColumns, ptFont);
    for (int r = 0; r < nRows; r++)
        for (int c = 0; c < nColumns; c++) TextGrid_SetCell(ptGrid, c, r, (uint16)(1 + (r * 7 + c) % 64));
    for (int r = 0; r < nRows; r++) TextGrid_UpdateRowWidth(ptGrid, r);
    const int nCells = nRows * nColumns, nFrames = 200;
    const float vLeft = 4.0f, vTop = 4.0f;
    std::vector<BenchQuad> atQuad = Bench_QuadsOf(ptGrid, vLeft, vTop, 640.0f, 480.0f);
    const int nGlyphs = (int)atQuad.size();

    // Draw calls and triangles of one frame of the HUD, and of the reference.
    D3D8_SetRecording(1);
    D3D8_ClearCalls();
    TextGrid_Draw(ptGrid, vLeft, vTop, 128, 128, 128, 1.0f, 0.0f, 0, 1.0f);
    int nDraws = D3D8_CountCalls(D3D8OP_DRAWINDEXEDUP) + D3D8_CountCalls(D3D8OP_DRAWUP);
    int nTriangles = Bench_RecordedTriangles();
    D3D8_SetRecording(0);

    RenderView tView;
    RenderView_Init(&tView, 1);
    RenderViewRect tRect = {0, 0, 640, 480};
    RenderView_SetViewport(&tView, &tRect);
    IDirect3DDevice8* ptDevice = Direct3D_GetDevice();
    std::vector<double> avOurs, avQueued, avReference;
    for (int nRound = 0; nRound < 16; nRound++) {
        auto tStart = Clock::now();
        for (int f = 0; f < nFrames; f++) TextGrid_Draw(ptGrid, vLeft, vTop, 128, 128, 128, 1.0f, 0.0f, 0, 1.0f);
        double vOurs = std::chrono::duration<double, std::nano>(Clock::now() - tStart).count();

        // The same HUD queued in render list 0 of a full-screen view and drawn by the frame's
        // flush, as the HUD and menus draw.
        tStart = Clock::now();
        for (int f = 0; f < nFrames; f++) {
            RenderQueue_Reset();
            RenderView_Queue(&tView, 1);
            TextGrid_Draw(ptGrid, vLeft, vTop, 128, 128, 128, 1.0f, 0.0f, 0, 1.0f, 0);
            RenderQueue_Flush();
        }
        double vQueued = std::chrono::duration<double, std::nano>(Clock::now() - tStart).count();

        tStart = Clock::now();
        for (int f = 0; f < nFrames; f++) {
            for (const BenchQuad& t : atQuad) {
                ptDevice->SetTexture(0, t.ptTexture);
                ptDevice->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, t.at, sizeof(BenchVertex));
            }
        }
        double vReference = std::chrono::duration<double, std::nano>(Clock::now() - tStart).count();
        if (nRound == 0) continue;  // warm-up
        double vPer = (double)nFrames * nGlyphs;
        avOurs.push_back(vOurs / vPer);
        avQueued.push_back(vQueued / vPer);
        avReference.push_back(vReference / vPer);
    }
    RenderView_Free(&tView);
    RenderQueue_ResetViews();
    printf("HUD of %d glyph cells in %s, %d glyphs on screen drawn by both sides (null device): ours %d draws and "
           "%d triangles a frame (glyphs cut by the edge in pieces), the reference %d draws of 2 triangles\n",
           nCells, zWhat, nGlyphs, nDraws, nTriangles, nGlyphs);
    PrintPair("  text grid drawn at once / quads", avOurs, avReference, "ns a glyph");
    PrintPair("  text grid queued and flushed / quads", avQueued, avReference, "ns a glyph");
    TextGrid_Free(ptGrid);
}

static void Bench_Hud(void) {
    NullDisplay_SetMode(640, 480);
    D3D8_SetRecording(0);

    // A sprite set keeps every frame in a texture of its own: each glyph is a draw of its own.
    std::vector<uint8> anFont = Bench_SpriteFont();
    Resource_AddROM("bench.spr", (int32)anFont.size(), anFont.data());
    Font* ptFont = Font_Load("bench.spr");
    Bench_HudOf(ptFont, "a sprite set (a texture per glyph)");
    Font_Free(ptFont);
    // The game's debug font keeps its glyphs on shared pages: a line of one page is one draw.
    std::ifstream tFile(ZUL_DEBUG_FONT, std::ios::binary);
    std::vector<uint8> anDebug((std::istreambuf_iterator<char>(tFile)), std::istreambuf_iterator<char>());
    if (anDebug.empty()) return;
    Resource_AddROM("debug.fnt", (int32)anDebug.size(), anDebug.data());
    ptFont = Font_Load("debug.fnt");
    if (!ptFont) return;
    Bench_HudOf(ptFont, "the debug font (shared pages)");
    Font_Free(ptFont);
}

// The reference chain: each level the alpha-weighted average of 2 x 2 pixels in integers, into a
// new buffer, as a mip chain is commonly written. The last level is left in *panOut.
static void Bench_ReferenceChain(const std::vector<uint8>& anImage, int nSide, std::vector<uint8>* panOut) {
    std::vector<uint8> anFrom = anImage, anTo;
    for (int n = nSide; n > 1; n /= 2) {
        int nHalf = n / 2;
        anTo.assign((size_t)nHalf * nHalf * 4, 0);
        for (int y = 0; y < nHalf; y++) {
            for (int x = 0; x < nHalf; x++) {
                const uint8* apn[4] = {&anFrom[((size_t)(2 * y) * n + 2 * x) * 4], &anFrom[((size_t)(2 * y) * n + 2 * x + 1) * 4],
                                       &anFrom[((size_t)(2 * y + 1) * n + 2 * x) * 4],
                                       &anFrom[((size_t)(2 * y + 1) * n + 2 * x + 1) * 4]};
                uint32 nAlpha = 0, anSum[3] = {0, 0, 0};
                for (const uint8* pn : apn) {
                    nAlpha += pn[3];
                    for (int c = 0; c < 3; c++) anSum[c] += pn[c] * (uint32)pn[3];
                }
                uint8* pnOut = &anTo[((size_t)y * nHalf + x) * 4];
                for (int c = 0; c < 3; c++) pnOut[c] = nAlpha ? (uint8)((anSum[c] + nAlpha / 2) / nAlpha) : 0;
                pnOut[3] = (uint8)((nAlpha + 2) / 4);
            }
        }
        anFrom.swap(anTo);
    }
    *panOut = anFrom;
}

static void Bench_Mips(void) {
    const int nSide = 1024;
    std::vector<uint8> anImage((size_t)nSide * nSide * 4);
    uint32 nSeed = 12345;
    for (size_t i = 0; i < anImage.size() / 4; i++) {
        int x = (int)(i % nSide), y = (int)(i / nSide);
        nSeed = nSeed * 1103515245u + 12345u;
        anImage[i * 4] = (uint8)(x * 255 / nSide + (nSeed >> 28));
        anImage[i * 4 + 1] = (uint8)(y * 255 / nSide);
        anImage[i * 4 + 2] = (uint8)((x ^ y) & 255);
        anImage[i * 4 + 3] = (uint8)(255 - (x & 63));
    }
    std::vector<uint8> anWork, anReference;
    std::vector<double> avOurs, avReference;
    const int nRounds = 21;
    for (int nRound = 0; nRound < nRounds + 1; nRound++) {
        anWork = anImage;
        auto tStart = Clock::now();
        for (int n = nSide; n > 1; n /= 2) Direct3DTexture_HalveWeighted(anWork.data(), n, n);
        double vOurs = std::chrono::duration<double, std::milli>(Clock::now() - tStart).count();
        tStart = Clock::now();
        Bench_ReferenceChain(anImage, nSide, &anReference);
        double vReference = std::chrono::duration<double, std::milli>(Clock::now() - tStart).count();
        if (nRound == 0) continue;  // warm-up
        avOurs.push_back(vOurs);
        avReference.push_back(vReference);
    }
    int nDiffer = 0;
    for (int c = 0; c < 4; c++) nDiffer += std::abs((int)anWork[c] - (int)anReference[c]) > 1;
    printf("mip chain of %dx%d (alpha-weighted 2x2, in place) against a plain integer chain, %d rounds in turn; last "
           "level %s\n",
           nSide, nSide, nRounds, nDiffer ? "DIFFERS" : "agrees within 1");
    PrintPair("  mip chain, ours / plain reference", avOurs, avReference, "ms");
}

int main(void) {
    // The game's start-up of its systems on the null device, windowed: the files, resources, the
    // display, textures, fonts, the 2-D drawing's strips and the render queue among them.
    D3D8_SetBackend("null");
    if (!StartupPrefix::Start("Engine_Startup", "quiet")) {
        fprintf(stderr, "text_bench: the start-up did not reach the systems\n");
        return 1;
    }
    AppContext_SetFullscreen(0);
    Bench_Hud();
    Bench_Mips();
    StartupPrefix::Stop();
    return 0;
}
