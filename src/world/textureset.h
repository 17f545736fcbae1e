// Texture sets: several textures with one optional palette, read from one engine binary file
// ("VARK", version 7 or 9; the converter's sprite writer makes version 9). The tiled terrain loads
// its ground textures and lightmaps this way and addresses them by index.
//
// File: the 16-bit word at 18 is handed to every texture as its pass-through word; at 24 the palette
// block's offset (0: none); at 32 the texture count; at 48 the pixel format of the set (the format
// of the first texture, as the converter writes it); the texture records start at 48 (their first
// word overlaps the format word): 40 bytes in version 7 (data offset at 4, bytes per row, width and
// height at 8, 12 and 16, 32-bit), 32 bytes in version 9 (data offset at 4, format at 8, bytes per
// row, width and height at 12, 14 and 16, 16-bit). Palette block: its value at 12, 256 entries of
// four bytes from 16.
//
// A version 7 set without a palette gives its textures the set's pixel format (the word at 48), as
// the sprite reader of the same file does: the format the pixels were written in. Every offset,
// size and count is checked against the file, every format must be one of the five the textures
// know and every row must hold its texture's width; a file
// that does not hold what it says is refused.
#pragma once

#include "base/qtypes.h"
#include "render/texture.h"

#define TEXTURESET_NO_PALETTE_VALUE 2
#define TEXTURESET_TEXTURE_FLAGS 0x8000000u

struct TextureSet {
    int32 nPaletteValue;  // the palette block's value, 2 without a palette
    int32 nTextures;
    Palette* ptPalette;   // null without a palette
    Texture* atTexture;   // nTextures records, in the same allocation as the set
};

// Reads the set; a missing, unreadable or damaged file is fatal ("Couldn't load texture file '%s'.",
// "Texture file not of required type: '%s'.").
TextureSet* TextureSet_Load(const char* zFilename);
// The same from bytes in memory; null (with the reason in zError) when they are not a sound set.
TextureSet* TextureSet_Parse(const void* pxData, int32 nSize, char* zError, int32 nErrorSize);
void TextureSet_Free(TextureSet* ptSet);
// The address of texture nIndex (callers pass indices below nTextures).
Texture* TextureSet_GetTexture(TextureSet* ptSet, int32 nIndex);
// Called before a file is read from disk, with "Resource_Load..." (the game keeps the network
// answering through long loads); null: nothing.
void TextureSet_SetLoadHook(void (*pfHook)(const char* zLabel));
