// Texture sets: loading a "VARK" set of version 7 or 9 into textures with a shared palette, and
// freeing it. The file is read field by field, little-endian; nothing is read past its end.
#include "world/textureset.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "base/bytes.h"
#include "base/error.h"
#include "base/mem.h"
#include "base/resource.h"

static void (*textureset_pfLoadHook)(const char* zLabel) = nullptr;

void TextureSet_SetLoadHook(void (*pfHook)(const char* zLabel)) { textureset_pfLoadHook = pfHook; }

#define TEXTURESET_HEADER_SIZE 48
#define TEXTURESET_PALETTE_SIZE (16 + PALETTE_ENTRIES * 4)

static TextureSet* TextureSet_Fail(char* zError, int32 nErrorSize, const char* zReason) {
    if (zError && nErrorSize > 0) snprintf(zError, (size_t)nErrorSize, "%s", zReason);
    return nullptr;
}

// One texture record, checked: where its pixels are, their layout and format.
struct TextureSetRecord {
    uint32 nOffset, nBytesPerRow, nWidth, nHeight;
    int32 nFormat;
};

TextureSet* TextureSet_Parse(const void* pxData, int32 nSize, char* zError, int32 nErrorSize) {
    const uint8* d = static_cast<const uint8*>(pxData);
    if (!d || nSize < TEXTURESET_HEADER_SIZE || memcmp(d, "VARK", 4) != 0)
        return TextureSet_Fail(zError, nErrorSize, "not a texture set");
    uint32 nVersion = Bytes_Get32(d + 4);
    if (nVersion != 7 && nVersion != 9) return TextureSet_Fail(zError, nErrorSize, "not version 7 or 9");
    uint32 nFileSize = (uint32)nSize;
    uint32 nRecordSize = nVersion == 7 ? 40 : 32;
    uint32 nCount = Bytes_Get32(d + 32);
    uint32 nPassThrough = Bytes_Get16(d + 18);
    uint32 nPaletteOffset = Bytes_Get32(d + 24);
    // The records (and, in version 7, the format word at 48) lie inside the file.
    if (nCount > (nFileSize - TEXTURESET_HEADER_SIZE) / nRecordSize)
        return TextureSet_Fail(zError, nErrorSize, "the texture records do not fit in the file");
    if (nVersion == 7 && nFileSize < TEXTURESET_HEADER_SIZE + 4)
        return TextureSet_Fail(zError, nErrorSize, "no pixel format");
    if (nPaletteOffset && (nPaletteOffset > nFileSize || nFileSize - nPaletteOffset < TEXTURESET_PALETTE_SIZE))
        return TextureSet_Fail(zError, nErrorSize, "the palette block does not fit in the file");
    int32 nPaletteValue = nPaletteOffset ? (int32)Bytes_Get32(d + nPaletteOffset + 12) : TEXTURESET_NO_PALETTE_VALUE;
    // Version 7: the palette's format with a palette, else the format the pixels were written in.
    int32 nSetFormat = nPaletteOffset ? nPaletteValue : nVersion == 7 ? (int32)Bytes_Get32(d + TEXTURESET_HEADER_SIZE) : 0;
    std::vector<TextureSetRecord> atRecord(nCount);
    for (uint32 i = 0; i < nCount; i++) {
        const uint8* r = d + TEXTURESET_HEADER_SIZE + nRecordSize * i;
        TextureSetRecord& t = atRecord[i];
        t.nOffset = Bytes_Get32(r + 4);
        if (nVersion == 7) {
            t.nBytesPerRow = Bytes_Get32(r + 8);
            t.nWidth = Bytes_Get32(r + 12);
            t.nHeight = Bytes_Get32(r + 16);
            t.nFormat = nSetFormat;
        } else {
            t.nFormat = (int32)Bytes_Get32(r + 8);
            t.nBytesPerRow = Bytes_Get16(r + 12);
            t.nWidth = Bytes_Get16(r + 14);
            t.nHeight = Bytes_Get16(r + 16);
        }
        // Sizes the textures hold (16 bits), rows that hold their width, and the pixels inside the file.
        int32 nCode = t.nFormat & ~(TEXFORMAT_MIPMAPS | 0x80);
        uint64 nPixelSize = nCode == TEXFORMAT_INDEX8 ? 1 : nCode == TEXFORMAT_8888 ? 4 : 2;
        bool isKnown = nCode >= TEXFORMAT_INDEX8 && nCode <= TEXFORMAT_565;
        bool isSound = isKnown && t.nBytesPerRow <= 0xFFFF && t.nWidth <= 0xFFFF && t.nHeight <= 0xFFFF &&
                       t.nWidth * nPixelSize <= t.nBytesPerRow && t.nOffset <= nFileSize &&
                       (uint64)t.nBytesPerRow * t.nHeight <= nFileSize - t.nOffset;
        if (!isSound) {
            return TextureSet_Fail(zError, nErrorSize, "a texture's format or pixels do not fit the file");
        }
    }
    // One allocation: the set, room for n + 1 textures, the palette record.
    size_t nBytes = sizeof(TextureSet) + sizeof(Texture) * ((size_t)nCount + 1) + sizeof(Palette);
    TextureSet* ptSet = static_cast<TextureSet*>(MEM_ALLOC((int32)nBytes, 8));
    memset(ptSet, 0, nBytes);
    ptSet->atTexture = reinterpret_cast<Texture*>(ptSet + 1);
    ptSet->nPaletteValue = nPaletteValue;
    // A renderer that refuses a texture ends the program; where that end unwinds instead (tools,
    // tests), what was made so far is freed on the way out.
    struct SetGuard {
        TextureSet* ptSet;
        ~SetGuard() { TextureSet_Free(ptSet); }
    } tGuard{ptSet};
    if (nPaletteOffset) {
        ptSet->ptPalette = reinterpret_cast<Palette*>(ptSet->atTexture + nCount + 1);
        ptSet->ptPalette->nRenderMode = -1;
        Palette_Alloc(ptSet->ptPalette, (uint32)nPaletteValue, d + nPaletteOffset + 16);
    }
    for (uint32 i = 0; i < nCount; i++) {
        const TextureSetRecord& t = atRecord[i];
        ptSet->nTextures = (int32)i + 1;  // counted before it is made, so that it is freed with the rest
        Texture_Alloc(&ptSet->atTexture[i], ptSet->ptPalette, (int32)t.nBytesPerRow, (int32)t.nWidth, (int32)t.nHeight,
                      t.nFormat, nPassThrough, TEXTURESET_TEXTURE_FLAGS, d + t.nOffset);
    }
    tGuard.ptSet = nullptr;
    return ptSet;
}

TextureSet* TextureSet_Load(const char* zFilename) {
    Resource* ptResource = nullptr;
    void* pxData = nullptr;
    int32 nSize = 0;
    if (Resource_Find(zFilename, &ptResource) && ptResource) {
        ptResource->isRequested = 1;
        pxData = ptResource->pxData;
        nSize = ptResource->nSize;
    } else {
        if (textureset_pfLoadHook) textureset_pfLoadHook("Resource_Load...");
        pxData = Resource_Load(zFilename, &nSize);
    }
    if (!pxData) Error_FatalExit("Couldn't load texture file '%s'.", zFilename);
    char zError[128];
    TextureSet* ptSet = TextureSet_Parse(pxData, nSize, zError, (int32)sizeof(zError));
    if (!ptSet) Error_FatalExit("Texture file not of required type: '%s'.", zFilename);
    // The textures hold their own copies: a file read for this goes again.
    if (Resource_Find(zFilename, &ptResource) && ptResource && ptResource->nType != RESOURCE_ENTRY &&
        ptResource->nType != RESOURCE_ROM)
        Resource_Free(ptResource);
    return ptSet;
}

void TextureSet_Free(TextureSet* ptSet) {
    if (!ptSet) return;
    if (ptSet->ptPalette) {
        Palette_Free(ptSet->ptPalette);
        memset(ptSet->ptPalette, 0, sizeof(Palette));
    }
    for (int32 i = 0; i < ptSet->nTextures; i++) Texture_Free(&ptSet->atTexture[i]);
    Mem_Free(ptSet);
}

Texture* TextureSet_GetTexture(TextureSet* ptSet, int32 nIndex) { return &ptSet->atTexture[nIndex]; }
