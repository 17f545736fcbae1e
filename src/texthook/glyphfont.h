// The hook library's glyph font: every GB2312 character in a grid of square cells of a 1- or 4-bit
// BMP picture, rendered on demand into a 512 x 512 texture of the game's device that serves as a
// least-recently-used cache of 441 glyphs, and drawn as textured quads of pre-transformed vertices
// with one draw call a text, between two state blocks so that the game's state is put back.
//
// The picture: pixel data offset (32-bit at byte 10), width (32-bit at 18), height (32-bit at 22)
// and bits a pixel (16-bit at 28); rows bottom-up, width x bits / 8 bytes each with no padding, so
// that a picture's rows must fill whole 32-bit groups. 1 bit: a set bit is ink; 4 bits: the value
// is the ink's strength, the left pixel in the high half of a byte.
//
// The grid: 94 cells a row, counted from the top left. A one-byte code c (below 0xA1) sits in
// column c mod 94, row c div 94; a two-byte code (h, l) in column l - 0xA1, row h - 0xA1 + 4. A
// cell that lies outside the picture has no ink.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/d3d8/d3d8.h"

#define GLYPHFONT_TEXTURE_SIZE 512
#define GLYPHFONT_COLUMNS 94
// The vertex format of the quads: position with reciprocal w, colour, one texture coordinate set.
#define GLYPHFONT_FVF (D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1)

// The font descriptor: the file and its grid.
struct GlyphFontDesc {
    std::string zFile;
    int nCellSize;         // 24
    int nFirstLow, nFirstHigh, nSecondLow, nSecondHigh;  // 0xA1..0xFE both
};

// The font picture as one byte a pixel, top row first: 0/1 (2 colours) or 0..15 (16 colours).
struct GlyphPicture {
    int nWidth = 0, nHeight = 0;
    int nColours = 0;  // 2 or 16; 0: no picture
    std::vector<uint8_t> anPixels;
};

// Reads a font picture from the bytes of its file; false (and an empty picture) when a field or
// the pixel rows do not fit the bytes there or the picture is not of 1 or 4 bits.
bool GlyphFont_ReadPicture(const uint8_t* pnBytes, size_t nSize, GlyphPicture* ptPicture);
// The glyph of a code: nCell x nCell bytes, one a pixel, 0 where there is no ink.
void GlyphFont_CopyGlyph(const GlyphPicture& tPicture, int nCell, uint32_t nCode, uint8_t* pnGlyph);
// The advance of a code: half a cell for a one-byte code, a cell otherwise.
int GlyphFont_GetAdvance(int nCell, uint32_t nCode);
// The codes of a text: a byte below 0xA1 is a code; a byte of 0xA1 or more forms a two-byte code
// with the next (first x 256 + second; a last lone byte takes 0 as its second).
std::vector<uint32_t> GlyphFont_GetCodes(const std::string& zText);

// One slot of the cache texture.
struct GlyphSlot {
    uint32_t nCode;  // 0: free
    int nLeft, nTop, nWidth, nHeight;
};

struct GlyphFont {
    IDirect3DDevice8* ptDevice = nullptr;
    IDirect3DTexture8* ptTexture = nullptr;
    int nTextureSize = 0;
    GlyphFontDesc tDesc;
    GlyphPicture tPicture;
    std::vector<GlyphSlot> atSlot;
    std::vector<int> anOrder;  // slot numbers, most recently used first
    DWORD nSavedBlock = 0, nDrawBlock = 0;
    uint32_t nRenders = 0;     // glyphs rendered into the texture (cache misses)
};

// Makes the font for a device: keeps the device, reads its caps, creates the cache texture
// (unless one is given), loads the font file, builds the slots and creates the two state blocks:
// the game's state (all of it) and the drawing state. Returns the failure of the texture or of a
// state block; the font is usable as far as it got.
HRESULT GlyphFont_Create(GlyphFont* ptFont, IDirect3DDevice8* ptDevice, int nTextureSize, const GlyphFontDesc& tDesc,
                         IDirect3DTexture8* ptTexture);
// Lets go of the font's texture and, when its device is still the game's, its state blocks.
void GlyphFont_Release(GlyphFont* ptFont, bool isDeviceAlive);
// The slot holding the code's glyph, rendered into it when it was not there; the slot moves to the
// front of the list.
const GlyphSlot* GlyphFont_Lookup(GlyphFont* ptFont, uint32_t nCode);
// Draws a text at x, y (pixels) with a colour and a glyph scale, and puts the game's state back.
// A lost state block makes the font anew once; returns 0, or the failure (no device, or the
// state could not be saved).
HRESULT GlyphFont_DrawText(GlyphFont* ptFont, float vX, float vY, const std::string& zText, D3DCOLOR nColour,
                           float vScale);
