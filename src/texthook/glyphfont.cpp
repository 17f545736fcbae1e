// The glyph font of the hook library: the font picture reader, the glyph grid, the glyph cache in
// a texture of the game's device and the drawing of texts. Every drawing ends with the game's own
// state applied again: the library never changes what the game draws.
#include "texthook/glyphfont.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/hostfs/hostfs.h"
#include "texthook/hooklog.h"

/*
==============================================================================
PICTURE AND GRID
==============================================================================
*/
static uint32_t GlyphFont_Read32(const uint8_t* p) {
    // Assembling single bytes works at any alignment and host byte order, which matters as the
    // header fields start at offsets 10, 18 and 22. The casts come before the shifts so that a
    // high top byte does not shift into a sign bit. Bytes 36 04 00 00 give 0x436.
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

bool GlyphFont_ReadPicture(const uint8_t* pnBytes, size_t nSize, GlyphPicture* ptPicture) {
    *ptPicture = GlyphPicture();
    // The last header field read ends at byte 29, so 30 bytes cover all the reads below.
    if (!pnBytes || nSize < 30) return false;
    uint32_t nOffset = GlyphFont_Read32(pnBytes + 10);
    int32_t nWidth = (int32_t)GlyphFont_Read32(pnBytes + 18);
    // Read as signed, so that a negative height, the BMP form for top-down rows, is refused by the
    // size test below instead of turning into a huge number.
    int32_t nHeight = (int32_t)GlyphFont_Read32(pnBytes + 22);
    uint32_t nBits = (uint32_t)pnBytes[28] | (uint32_t)pnBytes[29] << 8;
    if (nBits != 1 && nBits != 4) return false;
    // Rows have no padding of their own: a width that does not fill whole 32-bit groups is not a
    // picture of this kind (its rows would be read shifted).
    if (nWidth <= 0 || nHeight <= 0 || ((uint64_t)nWidth * nBits) % 32 != 0) return false;
    // A 4-bit picture 2256 pixels wide (94 cells of 24) has rows of 1128 bytes.
    uint64_t nRowBytes = (uint64_t)nWidth * nBits / 8;
    // The offset is tested first so that nSize - nOffset cannot wrap, and the product is taken in
    // 64 bits so that large header values cannot overflow it.
    if (nOffset > nSize || nRowBytes * (uint64_t)nHeight > nSize - nOffset) return false;
    ptPicture->nWidth = nWidth;
    ptPicture->nHeight = nHeight;
    ptPicture->nColours = 1 << nBits;
    ptPicture->anPixels.resize((size_t)nWidth * (size_t)nHeight);
    for (int32_t y = 0; y < nHeight; y++) {
        const uint8_t* pnRow = pnBytes + nOffset + (uint64_t)(nHeight - 1 - y) * nRowBytes;  // bottom-up
        uint8_t* pnOut = &ptPicture->anPixels[(size_t)y * (size_t)nWidth];
        for (int32_t x = 0; x < nWidth; x++) {
            // The leftmost pixel is in the high bits. With 1 bit, x = 10 reads byte 1 shifted
            // right by 5; with 4 bits, x = 3 reads the low half of byte 1.
            pnOut[x] = nBits == 1 ? (uint8_t)(pnRow[x / 8] >> (7 - x % 8) & 1)
                                  : (uint8_t)(x % 2 == 0 ? pnRow[x / 2] >> 4 : pnRow[x / 2] & 0x0F);
        }
    }
    return true;
}

void GlyphFont_CopyGlyph(const GlyphPicture& tPicture, int nCell, uint32_t nCode, uint8_t* pnGlyph) {
    // Cleared first, so each early return below leaves a blank glyph.
    memset(pnGlyph, 0, (size_t)nCell * (size_t)nCell);
    int64_t nColumn, nRow;
    // Code 65 lies in column 65, row 0. Code 0xB0A1 lies in column 0, row 0xB0 - 0xA1 + 4 = 19,
    // whose top is pixel row 456 with cells of 24.
    if (nCode < 256) {
        nColumn = nCode % GLYPHFONT_COLUMNS;
        nRow = nCode / GLYPHFONT_COLUMNS;
    } else {
        nColumn = (int64_t)(nCode & 0xFF) - 0xA1;
        nRow = (int64_t)(nCode >> 8) - 0xA1 + 4;
    }
    // The grid is checked against the picture: a cell of the grid that the picture does not hold
    // (a short picture, or a code outside the ranges) has no ink.
    if (nColumn < 0 || nColumn >= GLYPHFONT_COLUMNS || nRow < 0) return;
    int64_t nLeft = nColumn * nCell, nTop = nRow * nCell;
    // A cell must fit whole; nothing is copied from one that is cut off. An empty picture fails
    // this for any cell, so a font without its file yields blank glyphs.
    if (nLeft + nCell > tPicture.nWidth || nTop + nCell > tPicture.nHeight) return;
    for (int y = 0; y < nCell; y++)
        memcpy(pnGlyph + (size_t)y * (size_t)nCell,
               &tPicture.anPixels[(size_t)(nTop + y) * (size_t)tPicture.nWidth + (size_t)nLeft], (size_t)nCell);
}

// This is also the width of the cached slot, so just the left half of a one-byte code's cell is
// drawn: 12 pixels of 24.
int GlyphFont_GetAdvance(int nCell, uint32_t nCode) { return nCode < 256 ? nCell / 2 : nCell; }

std::vector<uint32_t> GlyphFont_GetCodes(const std::string& zText) {
    std::vector<uint32_t> anCodes;
    for (size_t i = 0; i < zText.size(); i++) {
        // The cast matters where char is signed: without it a byte such as 0xB0 would become a
        // huge code.
        uint32_t c = (unsigned char)zText[i];
        if (c >= 0xA1) {
            // The increment consumes the second byte: 41 B0 A1 gives the codes 0x41 and 0xB0A1. A
            // lone last B0 becomes 0xB000, which has no cell but still advances by a full one.
            uint32_t nSecond = i + 1 < zText.size() ? (unsigned char)zText[++i] : 0;
            c = c << 8 | nSecond;
        }
        anCodes.push_back(c);
    }
    return anCodes;
}

/*
==============================================================================
FONT OBJECT
==============================================================================
*/
static void GlyphFont_LoadPicture(GlyphFont* ptFont) {
    ptFont->tPicture = GlyphPicture();
    HostFsInfo tInfo{};
    FILE* ptFile = HostFs_OpenRead(ptFont->tDesc.zFile.c_str(), &tInfo);
    if (!ptFile) return;
    std::vector<uint8_t> anBytes((size_t)tInfo.nSize);
    size_t nRead = anBytes.empty() ? 0 : fread(anBytes.data(), 1, anBytes.size(), ptFile);
    fclose(ptFile);
    // Passes the count really read, so a short read is checked against the bytes that arrived. The
    // result can be ignored because a failure leaves an empty picture.
    GlyphFont_ReadPicture(anBytes.data(), nRead, &ptFont->tPicture);
}

// The drawing state, recorded into a block: blending by the glyph's alpha, no depth, stencil, fog
// or blending of vertices, and stage 0 modulating the glyph texture by the diffuse colour.
static HRESULT GlyphFont_RecordDrawState(GlyphFont* ptFont) {
    IDirect3DDevice8* d = ptFont->ptDevice;
    // Until EndStateBlock the device records the calls below instead of carrying them out, so
    // building the block leaves the game's state alone.
    HRESULT hResult = d->BeginStateBlock();
    if (FAILED(hResult)) return hResult;
    d->SetTexture(0, ptFont->ptTexture);
    // The alpha test drops pixels below 8. Texture alpha is multiplied by the diffuse alpha, so a
    // text colour with alpha below 8 shows nothing.
    static const DWORD anRender[][2] = {
        {D3DRS_ALPHABLENDENABLE, 1},        {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA},
        {D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA}, {D3DRS_ALPHATESTENABLE, 1},
        {D3DRS_ALPHAREF, 8},                {D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL},
        {D3DRS_FILLMODE, D3DFILL_SOLID},    {D3DRS_ZENABLE, D3DZB_FALSE},
        {D3DRS_STENCILENABLE, 0},           {D3DRS_CLIPPING, 1},
        {D3DRS_EDGEANTIALIAS, 0},           {D3DRS_CLIPPLANEENABLE, 0},
        {D3DRS_VERTEXBLEND, 0},             {D3DRS_INDEXEDVERTEXBLENDENABLE, 0},
        {D3DRS_FOGENABLE, 0},
    };
    for (const auto& anState : anRender) d->SetRenderState((D3DRENDERSTATETYPE)anState[0], anState[1]);
    // Glyph texels with ink are white, so modulating gives them the text colour. The point filters
    // recorded here are replaced by linear ones in GlyphFont_DrawText.
    static const DWORD anStage[][3] = {
        {0, D3DTSS_COLOROP, D3DTOP_MODULATE},  {0, D3DTSS_COLORARG1, D3DTA_TEXTURE},
        {0, D3DTSS_COLORARG2, D3DTA_DIFFUSE},  {0, D3DTSS_ALPHAOP, D3DTOP_MODULATE},
        {0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE},  {0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE},
        {0, D3DTSS_MINFILTER, D3DTEXF_POINT},  {0, D3DTSS_MAGFILTER, D3DTEXF_POINT},
        {0, D3DTSS_MIPFILTER, D3DTEXF_NONE},   {0, D3DTSS_TEXCOORDINDEX, 0},
        {0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE}, {1, D3DTSS_COLOROP, D3DTOP_DISABLE},
        {1, D3DTSS_ALPHAOP, D3DTOP_DISABLE},
    };
    for (const auto& anState : anStage)
        d->SetTextureStageState(anState[0], (D3DTEXTURESTAGESTATETYPE)anState[1], anState[2]);
    return d->EndStateBlock(&ptFont->nDrawBlock);
}

HRESULT GlyphFont_Create(GlyphFont* ptFont, IDirect3DDevice8* ptDevice, int nTextureSize, const GlyphFontDesc& tDesc,
                         IDirect3DTexture8* ptTexture) {
    ptFont->ptDevice = ptDevice;
    ptFont->nTextureSize = nTextureSize;
    ptFont->tDesc = tDesc;
    // Zero stands for "no block", which GlyphFont_Release tests before deleting.
    ptFont->nSavedBlock = ptFont->nDrawBlock = 0;
    D3DCAPS8 tCaps{};
    ptDevice->GetDeviceCaps(&tCaps);
    HRESULT hResult = D3D_OK;
    ptFont->ptTexture = ptTexture;
    // A texture passed in is kept without taking another reference, and GlyphFont_Release releases
    // it, so the caller gives up its own. One created here is in the managed pool and so survives
    // a device reset.
    if (!ptTexture)
        hResult = ptDevice->CreateTexture((UINT)nTextureSize, (UINT)nTextureSize, 1, 0, D3DFMT_A4R4G4B4,
                                          D3DPOOL_MANAGED, &ptFont->ptTexture);
    // With a null texture the picture and the slots are still set up, and the failure is returned
    // afterwards, before any state block is made.
    if (FAILED(hResult)) ptFont->ptTexture = nullptr;
    GlyphFont_LoadPicture(ptFont);

    // At least 1, as it divides the texture size. A 512 texture with cells of 24 gives 21 a row,
    // hence 441 slots, with 8 texels left over at the right and bottom.
    int nCell = std::max(tDesc.nCellSize, 1);
    int nPerRow = nTextureSize / nCell;
    ptFont->atSlot.clear();
    ptFont->anOrder.clear();
    for (int n = 0; n < nPerRow * nPerRow; n++) {
        // Slot 22 of a 21-wide grid starts at left 24, top 24. Width and height stay 0 until a
        // glyph is put there.
        ptFont->atSlot.push_back(GlyphSlot{0, (n % nPerRow) * nCell, (n / nPerRow) * nCell, 0, 0});
        ptFont->anOrder.push_back(n);
    }
    if (FAILED(hResult)) return hResult;
    hResult = ptDevice->CreateStateBlock(D3DSBT_ALL, &ptFont->nSavedBlock);
    if (FAILED(hResult)) return hResult;
    return GlyphFont_RecordDrawState(ptFont);
}

// Pass false once the device is gone, as its pointer must then not be called. The font goes back
// to its defaults, so a later GlyphFont_DrawText returns E_FAIL until it is created again.
void GlyphFont_Release(GlyphFont* ptFont, bool isDeviceAlive) {
    if (isDeviceAlive && ptFont->ptDevice) {
        if (ptFont->nSavedBlock) ptFont->ptDevice->DeleteStateBlock(ptFont->nSavedBlock);
        if (ptFont->nDrawBlock) ptFont->ptDevice->DeleteStateBlock(ptFont->nDrawBlock);
    }
    // A texture may outlive its device in the device layer: it is released either way.
    if (ptFont->ptTexture) ptFont->ptTexture->Release();
    *ptFont = GlyphFont();
}

/*
==============================================================================
GLYPH CACHE
==============================================================================
*/
// Writes the glyph into its slot: a 2-colour glyph white and opaque where it has ink, a
// 16-colour one white with the ink's strength as alpha; clear elsewhere.
static void GlyphFont_Render(GlyphFont* ptFont, const GlyphSlot& tSlot, uint32_t nCode) {
    ptFont->nRenders++;
    if (!ptFont->ptTexture) return;
    int nCell = ptFont->tDesc.nCellSize;
    std::vector<uint8_t> anGlyph((size_t)nCell * (size_t)nCell);
    GlyphFont_CopyGlyph(ptFont->tPicture, nCell, nCode, anGlyph.data());
    D3DLOCKED_RECT tLocked{};
    if (FAILED(ptFont->ptTexture->LockRect(0, &tLocked, nullptr, 0))) return;
    bool isTwoColours = ptFont->tPicture.nColours == 2;
    for (int y = 0; y < nCell; y++) {
        // Rows are stepped by the locked pitch, which may be larger than the width times two
        // bytes.
        uint8_t* pnRow = (uint8_t*)tLocked.pBits + (size_t)(tSlot.nTop + y) * (size_t)tLocked.Pitch;
        for (int x = 0; x < nCell; x++) {
            uint8_t v = anGlyph[(size_t)y * (size_t)nCell + (size_t)x];
            // In A4R4G4B4 the top four bits are alpha: strength 9 gives 0x9FFF, white at 9/15.
            // Two-colour ink has the value 1, which would come out nearly clear, hence its own
            // case. Zeros are written too, to wipe the slot's previous glyph.
            uint16_t nPixel = v == 0 ? 0 : isTwoColours ? 0xFFFF : (uint16_t)(v * 0x1000 | 0x0FFF);
            pnRow[(size_t)(tSlot.nLeft + x) * 2] = (uint8_t)(nPixel & 0xFF);
            pnRow[(size_t)(tSlot.nLeft + x) * 2 + 1] = (uint8_t)(nPixel >> 8);
        }
    }
    ptFont->ptTexture->UnlockRect(0);
}

const GlyphSlot* GlyphFont_Lookup(GlyphFont* ptFont, uint32_t nCode) {
    std::vector<int>& anOrder = ptFont->anOrder;
    // No slots exist when a cell is larger than the texture; GlyphFont_DrawText then stops at the
    // first code.
    if (anOrder.empty()) return nullptr;
    auto itSlot = std::find_if(anOrder.begin(), anOrder.end(),
                               [&](int n) { return ptFont->atSlot[(size_t)n].nCode == nCode; });
    if (itSlot == anOrder.end()) {
        // A miss takes the least recently used slot.
        itSlot = anOrder.end() - 1;
        GlyphSlot& tSlot = ptFont->atSlot[(size_t)*itSlot];
        tSlot.nCode = nCode;
        tSlot.nWidth = GlyphFont_GetAdvance(ptFont->tDesc.nCellSize, nCode);
        tSlot.nHeight = ptFont->tDesc.nCellSize;
        GlyphFont_Render(ptFont, tSlot, nCode);
    }
    // Moves the slot to the front and keeps the others in order: 5, 2, 9 with a hit on 9 becomes
    // 9, 5, 2. The slot is read from the front afterwards because itSlot no longer points at it.
    std::rotate(anOrder.begin(), itSlot, itSlot + 1);
    return &ptFont->atSlot[(size_t)anOrder.front()];
}

/*
==============================================================================
DRAWING
==============================================================================
*/
struct GlyphVertex {
    // The member order must match GLYPHFONT_FVF: position with rhw, colour, then texture
    // coordinates.
    float x, y, z, rhw;
    D3DCOLOR nColour;
    float u, v;
};
// The size is also the stride given to DrawPrimitiveUP, so padding would shift each vertex after
// the first.
static_assert(sizeof(GlyphVertex) == 28, "the quads' vertices are 28 bytes");

HRESULT GlyphFont_DrawText(GlyphFont* ptFont, float vX, float vY, const std::string& zText, D3DCOLOR nColour,
                           float vScale) {
    IDirect3DDevice8* d = ptFont->ptDevice;
    if (!d) return E_FAIL;
    // Refreshes the saved block with the game's present state, so it has to come before any state
    // is changed here.
    HRESULT hResult = d->CaptureStateBlock(ptFont->nSavedBlock);
    if (hResult == D3DERR_INVALIDCALL) {
        // The device forgot the blocks (a reset): the font is made anew, once.
        GlyphFontDesc tDesc = ptFont->tDesc;
        // Copied, like the descriptor, before GlyphFont_Release resets the font that holds them.
        int nTextureSize = ptFont->nTextureSize;
        GlyphFont_Release(ptFont, true);
        // The new cache starts empty. The result is not looked at; the second capture decides
        // whether drawing goes on.
        GlyphFont_Create(ptFont, d, nTextureSize, tDesc, nullptr);
        hResult = d->CaptureStateBlock(ptFont->nSavedBlock);
    }
    if (FAILED(hResult)) return hResult;

    std::vector<GlyphVertex> atVertex;
    float vSize = (float)ptFont->nTextureSize;
    float x = vX;
    // All quads are built before the draw call, so glyphs missing from the cache are rendered into
    // the texture first.
    for (uint32_t nCode : GlyphFont_GetCodes(zText)) {
        const GlyphSlot* ptSlot = GlyphFont_Lookup(ptFont, nCode);
        if (!ptSlot) break;
        // Direct3D 8 puts pixel centres at whole coordinates, so the half-pixel shift lines texels
        // up with pixels: x = 100 and width 12 at scale 1 span 99.5 to 111.5.
        float x0 = x - 0.5f, y0 = vY - 0.5f;
        float x1 = x + (float)ptSlot->nWidth * vScale - 0.5f, y1 = vY + (float)ptSlot->nHeight * vScale - 0.5f;
        // A slot at left 24 with width 12 in a 512 texture spans u from 0.046875 to 0.0703125.
        float u0 = (float)ptSlot->nLeft / vSize, u1 = (float)(ptSlot->nLeft + ptSlot->nWidth) / vSize;
        float v0 = (float)ptSlot->nTop / vSize, v1 = (float)(ptSlot->nTop + ptSlot->nHeight) / vSize;
        GlyphVertex tTopLeft{x0, y0, 0.0f, 1.0f, nColour, u0, v0}, tTopRight{x1, y0, 0.0f, 1.0f, nColour, u1, v0};
        GlyphVertex tBottomLeft{x0, y1, 0.0f, 1.0f, nColour, u0, v1}, tBottomRight{x1, y1, 0.0f, 1.0f, nColour, u1, v1};
        // Both triangles run clockwise on the screen. The recorded drawing state does not set the
        // cull mode, so keep this winding.
        atVertex.insert(atVertex.end(), {tTopLeft, tTopRight, tBottomLeft, tTopRight, tBottomRight, tBottomLeft});
        x += vScale * (float)GlyphFont_GetAdvance(ptFont->tDesc.nCellSize, nCode);
    }

    // A failure is just logged: the text is skipped and the caller still gets D3D_OK.
    if (FAILED(d->ApplyStateBlock(ptFont->nDrawBlock))) {
        HookLog_Write(HOOKLOG_DRAW, "ApplyStateBolock failed");
        return D3D_OK;
    }
    d->SetTexture(0, ptFont->ptTexture);
    // Has to follow the block, whose point filters it overrides, so that scaled text is smoothed.
    d->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    d->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    // The quads' own format: the game's may be any at the end of its 2-D pass.
    d->SetVertexShader(GLYPHFONT_FVF);
    // An empty text skips the draw but still reaches the restore below. Two glyphs make 12
    // vertices, hence 4 triangles.
    if (!atVertex.empty())
        d->DrawPrimitiveUP(D3DPT_TRIANGLELIST, (UINT)(atVertex.size() / 3), atVertex.data(), sizeof(GlyphVertex));
    // Runs whatever the draw call returned, so a failed draw does not leave the font's state set.
    d->ApplyStateBlock(ptFont->nSavedBlock);
    return D3D_OK;
}
