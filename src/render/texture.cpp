// Textures and palettes: the render methods, texture and palette files, the chunked texture data
// of fonts, statistics, and the memory frame buffer's implementations. Everything read from a file
// is checked against the bytes really there before it reaches a mode: a mode may trust a request.
#include "render/texture.h"

#include <cstdio>
#include <cstring>

#include "base/appcontext.h"
#include "base/bytes.h"
#include "base/error.h"
#include "base/mem.h"
#include "base/resource.h"
#include "render/d3d/d3dtexture.h"
#include "render/display.h"
#include "render/qvertex.h"
#include "render/rendermode.h"
#include "render/tga.h"

// Routes textures and palettes to whichever render mode is current. Loaders parse a file or chunk
// block, check its sizes, and fill a request that goes to the mode's alloc method and, as a rule,
// its download method. Each record remembers the mode that made it, so that its release reaches
// the same mode even after a switch. The method ids are shared by all of this and must be
// registered first; -1 marks an id that is not registered. Compression, error flag, statistics and
// fog are plain file-wide state, and the memory frame buffer's own simple methods are here too.
static TextureMethods texture_tMethods = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
// When 0, Texture_FillRequest adds TEXTURE_NOCOMPRESS to each request it builds; textures made
// earlier keep their flags.
static int texture_isCompression = 1;
// Set when a chunk walk finds damage and kept until Texture_ClearError, so one check can cover
// several loads.
static int texture_isError;
static int32 texture_nStatCategory;
static int32 texture_anStatCount[2], texture_anStatBytes[2];
// Red, green and blue on 0..1, then the distance on 0..16384, as clamped by Render_SetFog.
static float texture_avFog[4];

// The memory frame buffer's one palette slot: 5-6-5 colours.
static uint16 texture_anOffscreenPalette[PALETTE_ENTRIES];
// 1 while a palette record holds the slot; Palette_Register resets it.
static uint8 texture_isOffscreenPaletteBusy;

const TextureMethods* Texture_GetMethods(void) { return &texture_tMethods; }

/*
==============================================================================
MEMORY FRAME BUFFER
==============================================================================
*/

static int32 Offscreen_AllocTexture(void* pxArgument) {
    // Copies the pixels, so the caller may free its own once the call returns. A request without
    // usable pixels still succeeds: the record gets its size and format but a null pixel pointer.
    TextureRequest* ptRequest = (TextureRequest*)pxArgument;
    Texture* ptTexture = ptRequest->ptTexture;
    int64 nBytes = (int64)ptRequest->nBytesPerRow * ptRequest->nHeight;
    // The source must hold the whole image, or nothing is copied. This also keeps nBytes within 32
    // bits for the cast below, because nPixelBytes is an int32.
    if (nBytes < 0 || nBytes > ptRequest->nPixelBytes || !ptRequest->pxPixels) nBytes = 0;
    ptTexture->pxPixels = nBytes > 0 ? (uint8*)MEM_ALLOC((int32)nBytes, 4) : nullptr;
    if (nBytes > 0) memcpy(ptTexture->pxPixels, ptRequest->pxPixels, (size_t)nBytes);
    ptTexture->nWidth = (uint16)ptRequest->nWidth;
    ptTexture->nHeight = (uint16)ptRequest->nHeight;
    ptTexture->nBytesPerRow = (uint16)ptRequest->nBytesPerRow;
    ptTexture->nFormat = (uint16)ptRequest->nFormat;
    ptTexture->vScaleU = ptTexture->vScaleV = 1.0f;
    return 1;
}

static int32 Offscreen_DeAllocTexture(void* pxArgument) {
    Texture* ptTexture = (Texture*)pxArgument;
    if (ptTexture->pxPixels) Mem_Free(ptTexture->pxPixels);
    ptTexture->pxPixels = nullptr;
    return 1;
}

// Stands in for the download methods: the alloc methods have already copied the pixels or
// converted the colours, so nothing is left to transfer.
static int32 Offscreen_Nothing(void*) { return 1; }

// A second palette while the slot is taken is refused: the slot must be freed first.
static int32 Offscreen_AllocPalette(void* pxArgument) {
    PaletteRequest* ptRequest = (PaletteRequest*)pxArgument;
    if (texture_isOffscreenPaletteBusy) return 0;
    texture_isOffscreenPaletteBusy = 1;
    // Slot 1 marks the owner. A refused record is left untouched, so its later release does not
    // free the slot as long as its nSlot is not 1.
    ptRequest->ptPalette->nSlot = 1;
    for (int32 i = 0; i < PALETTE_ENTRIES; i++) {
        const uint8* pn = ptRequest->pnEntries ? ptRequest->pnEntries + i * 4 : nullptr;
        // Byte 2 of an entry fills the top five bits, byte 1 the middle six and byte 0 the low
        // five. The bytes 8, 4, 16 give 2 << 11 | 1 << 5 | 1, which is 0x1021. Without entries the
        // whole palette becomes 0.
        texture_anOffscreenPalette[i] = pn ? (uint16)((pn[2] / 8) << 11 | (pn[1] / 4) << 5 | pn[0] / 8) : 0;
    }
    ptRequest->ptPalette->pxEntries = texture_anOffscreenPalette;
    return 1;
}

static int32 Offscreen_DeAllocPalette(void* pxArgument) {
    Palette* ptPalette = (Palette*)pxArgument;
    if (ptPalette->nSlot == 1) texture_isOffscreenPaletteBusy = 0;
    return 1;
}

/*
==============================================================================
REGISTRATION
==============================================================================
*/

void Texture_Register(void) {
    // Creates the ids first and attaches functions afterwards, since a function can only be set
    // for an existing id. The palette ids are made separately by Palette_Register.
    TextureMethods* t = &texture_tMethods;
    t->nAlloc = RenderMode_CreateMethod("AllocTexture");
    t->nDeAlloc = RenderMode_CreateMethod("DeAllocTexture");
    t->nDownload = RenderMode_CreateMethod("DownloadTexture");
    t->nBeginList = RenderMode_CreateMethod("BeginTextureList");
    t->nEndList = RenderMode_CreateMethod("EndTextureList");
    t->nGetTMUs = RenderMode_CreateMethod("GetTMUs");
    t->nSetActiveTMU = RenderMode_CreateMethod("SetActiveTMU");
    t->nGetActiveTMU = RenderMode_CreateMethod("GetActiveTMU");
    t->nRefresh = RenderMode_CreateMethod("RefreshTexture");
    t->nReload = RenderMode_CreateMethod("ReloadTexture");
    t->nSetLOD = RenderMode_CreateMethod("SetLOD");
    // A negative mode means there is no memory frame buffer to equip; the ids are created all the
    // same.
    int32 nMode = Display_GetOffscreenMode();
    if (nMode >= 0) {
        RenderMode_SetMethod(nMode, t->nAlloc, Offscreen_AllocTexture);
        RenderMode_SetMethod(nMode, t->nDeAlloc, Offscreen_DeAllocTexture);
        RenderMode_SetMethod(nMode, t->nDownload, Offscreen_Nothing);
    }
    Direct3DTexture_Install();
}

void Texture_Unregister(void) {
    TextureMethods* t = &texture_tMethods;
    // The table points at the fields themselves so that each can be set back to -1. After that a
    // second call frees nothing, and Texture_CallCurrent answers with its defaults.
    int32* apn[] = {&t->nAlloc,   &t->nDeAlloc,      &t->nDownload,     &t->nBeginList, &t->nEndList, &t->nGetTMUs,
                    &t->nSetActiveTMU, &t->nGetActiveTMU, &t->nRefresh, &t->nReload, &t->nSetLOD};
    for (int32* pn : apn) {
        if (*pn >= 0) RenderMode_FreeMethod(*pn);
        *pn = -1;
    }
}

void Palette_Register(void) {
    TextureMethods* t = &texture_tMethods;
    t->nAllocPalette = RenderMode_CreateMethod("AllocPalette");
    t->nDeAllocPalette = RenderMode_CreateMethod("DeAllocPalette");
    t->nDownloadPalette = RenderMode_CreateMethod("DownloadPalette");
    // No palette can hold the slot before registration, so a flag left from an earlier run must
    // not refuse the first one.
    texture_isOffscreenPaletteBusy = 0;
    int32 nMode = Display_GetOffscreenMode();
    if (nMode >= 0) {
        RenderMode_SetMethod(nMode, t->nAllocPalette, Offscreen_AllocPalette);
        RenderMode_SetMethod(nMode, t->nDeAllocPalette, Offscreen_DeAllocPalette);
        RenderMode_SetMethod(nMode, t->nDownloadPalette, Offscreen_Nothing);
    }
}

void Palette_Unregister(void) {
    TextureMethods* t = &texture_tMethods;
    int32* apn[] = {&t->nAllocPalette, &t->nDeAllocPalette, &t->nDownloadPalette};
    for (int32* pn : apn) {
        if (*pn >= 0) RenderMode_FreeMethod(*pn);
        *pn = -1;
    }
}

/*
==============================================================================
TEXTURES
==============================================================================
*/

static void Texture_FillRequest(TextureRequest* ptRequest, Texture* ptTexture, Palette* ptPalette, int32 nBytesPerRow,
                                int32 nWidth, int32 nHeight, int32 nFormat, uint32 nPassThrough, uint32 nFlags,
                                const void* pxPixels) {
    // The file fields (pxFileData, nFileSize, zFileName) stay zero here; Texture_LoadImageFile
    // fills them afterwards for formats the mode has to decode.
    memset(ptRequest, 0, sizeof(*ptRequest));
    if (!texture_isCompression) nFlags |= TEXTURE_NOCOMPRESS;
    ptRequest->ptTexture = ptTexture;
    ptRequest->ptPalette = ptPalette;
    ptRequest->nPassThrough = nPassThrough;
    ptRequest->nBytesPerRow = nBytesPerRow;
    // Image size and texture size start out equal.
    ptRequest->nImageWidth = ptRequest->nWidth = nWidth;
    ptRequest->nImageHeight = ptRequest->nHeight = nHeight;
    ptRequest->nFormat = nFormat;
    ptRequest->nFlags = nFlags;
    ptRequest->pxPixels = pxPixels;
    // Sizes from files may be large or negative: what cannot be a size bounds nothing.
    int64 nPixelBytes = (int64)nBytesPerRow * nHeight;
    // The product is taken in 64 bits and becomes 0 when it does not fit an int32. A row of 65536
    // bytes times 40000 rows is 2621440000, above 2147483647, so the request claims no pixel
    // bytes. Loaders that know the real size of their data overwrite this value.
    ptRequest->nPixelBytes = nPixelBytes < 0 || nPixelBytes > 0x7FFFFFFF ? 0 : (int32)nPixelBytes;
}

// Without a display, or on a dedicated server, no texture or palette method is called for
// allocation or release.
static int Texture_HasDisplay(void) { return AppContext_IsDisplayEnabled() && !AppContext_IsDedicatedServer(); }

// The request goes to the current mode; a texture made without one stays empty.
static void Texture_AllocRequest(TextureRequest* ptRequest, int isDownload) {
    Texture* ptTexture = ptRequest->ptTexture;
    int32 nMode = RenderMode_GetCurrent();
    // Stored before the display test, because Texture_Free picks the mode from this field and not
    // from the current one.
    ptTexture->nRenderMode = nMode;
    ptTexture->nFlags = ptRequest->nFlags;
    if (!Texture_HasDisplay() || nMode < 0) {
        // Sizes and format are recorded even when no mode sees the request, so code that lays
        // things out by texture size still gets numbers.
        ptTexture->nWidth = (uint16)ptRequest->nWidth;
        ptTexture->nHeight = (uint16)ptRequest->nHeight;
        ptTexture->nBytesPerRow = (uint16)ptRequest->nBytesPerRow;
        ptTexture->nFormat = (uint16)ptRequest->nFormat;
        return;
    }
    // Alloc comes before download because both work on the same record, which alloc fills in. The
    // same nMode is used for both.
    RenderMode_CallMethod(nMode, texture_tMethods.nAlloc, ptRequest);
    if (isDownload) RenderMode_CallMethod(nMode, texture_tMethods.nDownload, ptRequest);
}

void Texture_Alloc(Texture* ptTexture, Palette* ptPalette, int32 nBytesPerRow, int32 nWidth, int32 nHeight,
                   int32 nFormat, uint32 nPassThrough, uint32 nFlags, const void* pxPixels) {
    // The request lives on the stack, so a mode must take what it needs from it before the call
    // returns.
    TextureRequest tRequest;
    Texture_FillRequest(&tRequest, ptTexture, ptPalette, nBytesPerRow, nWidth, nHeight, nFormat, nPassThrough, nFlags,
                        pxPixels);
    Texture_AllocRequest(&tRequest, 1);
}

void Texture_AllocOnly(Texture* ptTexture, Palette* ptPalette, int32 nBytesPerRow, int32 nWidth, int32 nHeight,
                       int32 nFormat, uint32 nPassThrough, uint32 nFlags, const void* pxPixels) {
    TextureRequest tRequest;
    Texture_FillRequest(&tRequest, ptTexture, ptPalette, nBytesPerRow, nWidth, nHeight, nFormat, nPassThrough, nFlags,
                        pxPixels);
    // The 0 leaves out the download call; otherwise this equals Texture_Alloc.
    Texture_AllocRequest(&tRequest, 0);
}

void Texture_Free(Texture* ptTexture) {
    QVertex_ReleaseTexture(ptTexture);  // no pending batch keeps the record past its release
    // The release goes to the mode that created the texture, which need not be the current one.
    if (Texture_HasDisplay() && ptTexture->nRenderMode >= 0)
        RenderMode_CallMethod(ptTexture->nRenderMode, texture_tMethods.nDeAlloc, ptTexture);
    memset(ptTexture, 0, sizeof(*ptTexture));
}

// Frees a file's resource again unless it lives in a resource file or the caller's memory.
static void Texture_FreeResource(const char* zName) {
    Resource* ptResource = nullptr;
    if (Resource_Find(zName, &ptResource) && ptResource && ptResource->nType != RESOURCE_ENTRY &&
        ptResource->nType != RESOURCE_ROM)
        Resource_Free(ptResource);
}

// The palette block of a format-1 texture file (a "VARK" palette image at nOffset): 1 when it
// was found whole and allocated into the palette.
static int Texture_LoadEmbeddedPalette(const uint8* pnData, int32 nSize, uint32 nOffset, Palette* ptPalette) {
    // The offset comes from the file, and 0 means it has no palette block. It is compared with the
    // size before the subtraction, which would otherwise wrap to a huge unsigned number and pass.
    // The 16 bytes are the block's header, followed by four bytes per entry.
    if (!ptPalette || nOffset == 0 || nOffset > (uint32)nSize || (uint32)nSize - nOffset < 16 + PALETTE_ENTRIES * 4)
        return 0;
    const uint8* pnBlock = pnData + nOffset;
    if (memcmp(pnBlock, "VARK", 4) != 0) return 0;
    // The entry count is read at 12 and the colours start at 16, the same layout that Palette_Load
    // reads.
    Palette_Alloc(ptPalette, Bytes_Get32(pnBlock + 12), pnBlock + 16);
    return 1;
}

// A "VARK" texture file of version 2 or 11; anything else makes nothing.
static int32 Texture_LoadTexFile(const char* zName, const uint8* pnData, int32 nSize, Texture* ptTexture,
                                 Palette* ptPalette) {
    // Both versions are brought to one set of locals, then checked together. The eight bytes
    // needed here cover the magic and the version; each branch asks for its own full header.
    if (nSize < 8 || memcmp(pnData, "VARK", 4) != 0) return 0;
    uint32 nVersion = Bytes_Get32(pnData + 4);
    int32 nBytesPerRow, nWidth, nHeight, nFormat, nHeader;
    uint32 nFlags, nPassThrough, nPaletteOffset = 0;
    if (nVersion == 2 && nSize >= 24) {
        // Version 2 stores the row length in bytes directly and has no flags or palette offset, so
        // mipmapping is simply switched on.
        nPassThrough = Bytes_Get16(pnData + 8);
        nBytesPerRow = Bytes_Get16(pnData + 16);
        nWidth = Bytes_Get16(pnData + 18);
        nHeight = Bytes_Get16(pnData + 20);
        nFormat = Bytes_Get16(pnData + 22);
        nFlags = TEXTURE_MIPMAP;
        nHeader = 24;
    } else if (nVersion == 11 && nSize >= 32) {
        nFormat = (int32)Bytes_Get32(pnData + 8);
        nFlags = Bytes_Get32(pnData + 12) | TEXTURE_MIPMAP;
        nPaletteOffset = Bytes_Get32(pnData + 16);
        nPassThrough = Bytes_Get16(pnData + 20);
        nWidth = Bytes_Get16(pnData + 22);
        nHeight = Bytes_Get16(pnData + 24);
        // Version 11 gives the row length as a product of two 16-bit fields: 256 and 2 make 512
        // bytes. The largest product, 65535 * 65535, does not fit an int32, hence the 64-bit step.
        int64 nRow = (int64)Bytes_Get16(pnData + 26) * Bytes_Get16(pnData + 30);
        // 0x10000 is one more than the 16-bit row field of a texture record can hold, so every
        // larger row ends in the same refusal.
        nBytesPerRow = nRow > 0xFFFF ? 0x10000 : (int32)nRow;  // refused below
        nHeader = 32;
    } else {
        return 0;
    }
    // Compares the full image with the bytes after the header, in 64 bits since both factors can
    // reach 65535.
    if (nBytesPerRow > 0xFFFF || (int64)nBytesPerRow * nHeight > nSize - nHeader) {
        Error_Warning("Texture_Load(): '%s' is shorter than its pixels", zName);
        return 0;
    }
    // Palette indices need colours: the file's own block, else the caller's palette must bring them.
    if ((nFormat & ~(TEXFORMAT_MIPMAPS | 0x80)) == TEXFORMAT_INDEX8) {
        // The palette is allocated before the texture, so that the request below carries a palette
        // the mode has already seen.
        if (!Texture_LoadEmbeddedPalette(pnData, nSize, nPaletteOffset, ptPalette)) {
            Error_Warning("Texture_Load(): '%s' holds palette indices but no palette", zName);
            return 0;
        }
    }
    TextureRequest tRequest;
    Texture_FillRequest(&tRequest, ptTexture, ptPalette, nBytesPerRow, nWidth, nHeight, nFormat, nPassThrough, nFlags,
                        pnData + nHeader);
    // Replaces the size of the first level by everything after the header, so that a mode can
    // bound its reads of data stored behind that level.
    tRequest.nPixelBytes = nSize - nHeader;
    Texture_AllocRequest(&tRequest, 1);
    return 1;
}

int32 Texture_Load(const char* zName, Texture* ptTexture, Palette* ptPalette) {
    int32 nResult = 0;
    // The kind of file is chosen by looking for the extension anywhere in the name,
    // case-sensitively, with ".tex" tried first. A name with none of them returns 0 without
    // loading anything.
    if (strstr(zName, ".tex")) {
        // -1 tells Palette_Free that there is nothing to release; it stays that way unless the
        // file brings a palette of its own.
        if (ptPalette) ptPalette->nRenderMode = -1;
        int32 nSize = 0;
        const uint8* pnData = (const uint8*)Resource_Load(zName, &nSize);
        if (!pnData) Error_FatalExit("Failed to load resource: '%s'", zName);
        nResult = Texture_LoadTexFile(zName, pnData, nSize, ptTexture, ptPalette);
    } else if (strstr(zName, ".tga") || strstr(zName, ".jpg") || strstr(zName, ".png") || strstr(zName, ".bmp")) {
        int32 nSize = 0;
        const void* pxData = Resource_Load(zName, &nSize);
        if (!pxData) Error_FatalExit("Failed to load resource: '%s'", zName);
        nResult = Texture_LoadImageFile(ptTexture, zName, ptPalette, pxData, nSize, TEXTURE_MIPMAP);
    } else {
        return 0;
    }
    // The file's bytes may go now because the request has been handled by this point, so a mode
    // must not keep pointers into them.
    Texture_FreeResource(zName);
    return nResult;
}

int32 Texture_LoadImageFile(Texture* ptTexture, const char* zName, Palette* ptPalette, const void* pxData, int32 nSize,
                            uint32 nFlags) {
    TextureRequest tRequest;
    // TGA files are decoded here to four bytes per pixel, while other formats go to the mode as
    // raw file bytes.
    if (strstr(zName, ".tga")) {
        TgaImage tImage;
        char zError[160];
        if (!TGA_Decode(&tImage, (const uint8*)pxData, nSize, zError, sizeof(zError)))
            Error_FatalExit("%s", zError);
        // A row is width times 4 bytes, so an image 64 pixels wide has rows of 256. Mipmapping is
        // added whatever the caller passed, unlike for the other formats.
        Texture_FillRequest(&tRequest, ptTexture, ptPalette, tImage.nWidth * 4, tImage.nWidth, tImage.nHeight,
                            TEXFORMAT_8888, 0, nFlags | TEXTURE_MIPMAP, tImage.pnPixels);
        Texture_AllocRequest(&tRequest, 1);
        // The decoded pixels belong to this function and go right after the request, so a mode has
        // to copy or upload them within the call.
        Mem_Free(tImage.pnPixels);
        return 1;
    }
    // The size is 0 because only decoding reveals it. If no mode takes the request, the texture
    // therefore keeps a size of 0 by 0.
    Texture_FillRequest(&tRequest, ptTexture, ptPalette, 0, 0, 0, 0, 0, nFlags, nullptr);
    tRequest.pxFileData = pxData;
    tRequest.nFileSize = nSize;
    tRequest.zFileName = zName;
    Texture_AllocRequest(&tRequest, 1);
    return 1;
}

/*
==============================================================================
CHUNKED TEXTURE DATA
==============================================================================
*/

// Ids are 32-bit values named from their most significant byte: "TEXH" is stored as "HXET".
#define TEXTURE_ID_TEXH 0x54455848u
// A chunk with this id holds the pixels for the "TEXH" chunk directly before it.
#define TEXTURE_ID_BODY 0x424F4459u

// Zero is excluded by hand, since 0 & (0 - 1) is 0 and would pass the bit test.
static int Texture_IsPowerOfTwo(uint32 n) { return n != 0 && (n & (n - 1)) == 0; }

// One chunk of the walk: its id, data and data size, all inside the data.
struct TextureChunk {
    uint32 nId;
    const uint8* pnData;
    // Bytes of data alone, without the chunk's 16-byte header or the padding after it.
    uint32 nSize;
};

// Walks the chunks after the 20-byte header, handing each pair to pfPair; the pair count, or -1 on
// damage (alignment not a power of two, a chunk outside the data, a "TEXH" without its "BODY").
template <typename F>
static int32 Texture_WalkChunks(const void* pxData, int32 nSize, F pfPair) {
    const uint8* pnData = (const uint8*)pxData;
    if (!pnData || nSize < 20) return -1;
    // The total in the header, not the buffer size, bounds the walk; it may be smaller than the
    // buffer but not larger.
    uint32 nTotal = Bytes_Get32(pnData + 4), nAlign = Bytes_Get32(pnData + 8);
    if (!Texture_IsPowerOfTwo(nAlign) || nTotal > (uint32)nSize || nTotal < 20) return -1;
    // Rounds the end of the 20-byte header up to the file's alignment: with 32, (20 + 31) & ~31
    // gives 32. The 64-bit type keeps this sum and the later offsets from wrapping.
    uint64 nOffset = (20 + (uint64)nAlign - 1) & ~((uint64)nAlign - 1);
    int32 nPairs = 0;
    bool isHeaderPending = false;
    TextureChunk tHeader{};
    while (nOffset < nTotal) {
        // A chunk header is 16 bytes and must fit before any of its fields are read.
        if (nTotal - nOffset < 16) return -1;
        const uint8* pnChunk = pnData + nOffset;
        TextureChunk tChunk;
        tChunk.nId = Bytes_Get32(pnChunk);
        tChunk.nSize = Bytes_Get32(pnChunk + 4);
        uint32 nChunkAlign = Bytes_Get32(pnChunk + 8), nNext = Bytes_Get32(pnChunk + 12);
        if (!Texture_IsPowerOfTwo(nChunkAlign) || nChunkAlign > nAlign) return -1;
        // The data starts at the next multiple of the chunk's own alignment, counted from the
        // start of the buffer. For a chunk at 32, an alignment of 16 gives 48 and one of 32 gives
        // 64.
        uint64 nDataOffset = (nOffset + 16 + nChunkAlign - 1) & ~((uint64)nChunkAlign - 1);
        if (nDataOffset > nTotal || tChunk.nSize > nTotal - nDataOffset) return -1;
        tChunk.pnData = pnData + nDataOffset;
        // The chunk right after a "TEXH" must be its "BODY". Outside a pair, chunks with other ids
        // are passed over, and so is a lone "BODY".
        if (isHeaderPending) {
            if (tChunk.nId != TEXTURE_ID_BODY) return -1;
            isHeaderPending = false;
            // A false result ends the walk early without counting as damage; the refused pair is
            // not in the returned count, and whatever follows is not examined.
            if (!pfPair(tHeader, tChunk)) return nPairs;
            nPairs++;
        } else if (tChunk.nId == TEXTURE_ID_TEXH) {
            tHeader = tChunk;
            isHeaderPending = true;
        }
        // The step to the next chunk is counted from the start of this one, and 0 marks the last.
        // Any other value moves forward, so the loop must end.
        if (nNext == 0) break;
        nOffset += nNext;
    }
    return isHeaderPending ? -1 : nPairs;
}

int32 Texture_CountChunks(const void* pxData, int32 nSize) {
    // The callback accepts each pair, so the whole chain is checked. Damage and a chain without
    // pairs both return 0; only the error flag tells them apart.
    int32 n = Texture_WalkChunks(pxData, nSize, [](const TextureChunk&, const TextureChunk&) { return true; });
    if (n < 0) texture_isError = 1;
    return n < 0 ? 0 : n;
}

int32 Texture_LoadChunks(const void* pxData, int32 nSize, Texture* atTexture, int32 nMax, Palette* ptPalette) {
    int32 nLoaded = 0;
    int32 n = Texture_WalkChunks(pxData, nSize, [&](const TextureChunk& tHeader, const TextureChunk& tBody) {
        // A full array ends loading quietly, with nMax textures made and no error flag.
        if (nLoaded >= nMax) return false;
        // The fields read below reach up to byte 23 of the header's data.
        if (tHeader.nSize < 24) return false;
        const uint8* pn = tHeader.pnData;
        int32 nWidth = Bytes_Get16(pn + 14), nHeight = Bytes_Get16(pn + 16);
        // The value at 22 counts bits per pixel, so 4 bits at a full width of 256 make rows of 128
        // bytes. The row uses the full width even when the used width is smaller.
        int32 nBytesPerRow = (int32)((int64)Bytes_Get16(pn + 22) * Bytes_Get16(pn + 18) / 8);
        // The converter stores the used size at 14 and the texture's at 18: glyph coordinates count
        // in the texture's, so the page takes it whenever the body holds it.
        int32 nFullWidth = Bytes_Get16(pn + 18), nFullHeight = Bytes_Get16(pn + 20);
        // With a used size of 200 by 100 in a 256 by 128 page at 16 bits, rows are 512 bytes and
        // the full page needs 65536. If the body holds that many, the page becomes 256 by 128;
        // otherwise it stays 200 by 100.
        if (nFullWidth >= nWidth && nFullHeight >= nHeight && (int64)nBytesPerRow * nFullHeight <= (int64)tBody.nSize)
            nWidth = nFullWidth, nHeight = nFullHeight;
        // Whichever size was chosen must fit the body; if not, loading stops here and keeps the
        // pages made before.
        if ((int64)nBytesPerRow * nHeight > (int64)tBody.nSize) return false;
        TextureRequest tRequest;
        Texture_FillRequest(&tRequest, &atTexture[nLoaded], ptPalette, nBytesPerRow, nWidth, nHeight,
                            (int32)Bytes_Get32(pn), Bytes_Get16(pn + 12), Bytes_Get32(pn + 4) | TEXTURE_NOCOMPRESS,
                            tBody.pnData);
        // The walk has bounded the body by the buffer size, which is an int32, so the cast loses
        // nothing.
        tRequest.nPixelBytes = (int32)tBody.nSize;
        Texture_AllocRequest(&tRequest, 1);
        nLoaded++;
        return true;
    });
    if (n < 0) {
        texture_isError = 1;
        return 0;
    }
    return nLoaded;
}

int Texture_GetError(void) { return texture_isError; }
void Texture_ClearError(void) { texture_isError = 0; }

/*
==============================================================================
MODE PASS-THROUGHS, SWITCHES AND STATISTICS
==============================================================================
*/

static int32 Texture_CallCurrent(int32 nMethod, void* pxArgument, int32 nDefault) {
    // Falls back to nDefault when the method is not registered, the live table has no function for
    // it, or no mode is current. Callers can therefore use these wrappers before a mode is set.
    if (nMethod < 0) return nDefault;
    RenderMethod pf = RenderMode_GetLiveMethod(nMethod);
    if (!pf || RenderMode_GetCurrent() < 0) return nDefault;
    return pf(pxArgument);
}

void Texture_BeginList(void) { Texture_CallCurrent(texture_tMethods.nBeginList, nullptr, 0); }
void Texture_EndList(void) { Texture_CallCurrent(texture_tMethods.nEndList, nullptr, 0); }
void Texture_Refresh(void) { Texture_CallCurrent(texture_tMethods.nRefresh, nullptr, 0); }
void Texture_Reload(void) { Texture_CallCurrent(texture_tMethods.nReload, nullptr, 0); }
// The mode receives the address of this parameter, which is valid only during the call.
void Texture_SetActiveTMU(int32 n) { Texture_CallCurrent(texture_tMethods.nSetActiveTMU, &n, 0); }
int32 Texture_GetActiveTMU(void) { return Texture_CallCurrent(texture_tMethods.nGetActiveTMU, nullptr, 0); }
// The default is 1, so without an answer from a mode callers count on a single texture unit.
int32 Texture_GetTMUs(void) { return Texture_CallCurrent(texture_tMethods.nGetTMUs, nullptr, 1); }
void Texture_SetLOD(int32 nSkip) { Texture_CallCurrent(texture_tMethods.nSetLOD, &nSkip, 0); }

void Texture_SetCompression(int isOn) { texture_isCompression = isOn ? 1 : 0; }
int Texture_GetCompression(void) { return texture_isCompression; }
// Any nonzero value selects category 1, which keeps the result a valid index into the statistics
// arrays.
void Texture_SetStatCategory(int32 nCategory) { texture_nStatCategory = nCategory ? 1 : 0; }
int32 Texture_GetStatCategory(void) { return texture_nStatCategory; }

void Texture_AddStats(int32 nCategory, int32 nCount, int32 nBytes) {
    // The unsigned cast turns negative categories into large numbers, so one comparison rejects
    // both ends. The figures are simply added, so negative ones take away.
    if ((uint32)nCategory >= 2) return;
    texture_anStatCount[nCategory] += nCount;
    texture_anStatBytes[nCategory] += nBytes;
}

void Texture_GetStats(int32 nCategory, int32* pnCount, int32* pnBytes) {
    if ((uint32)nCategory >= 2) {  // the totals
        *pnCount = texture_anStatCount[0] + texture_anStatCount[1];
        *pnBytes = texture_anStatBytes[0] + texture_anStatBytes[1];
        return;
    }
    *pnCount = texture_anStatCount[nCategory];
    *pnBytes = texture_anStatBytes[nCategory];
}

/*
==============================================================================
PALETTES
==============================================================================
*/

void Palette_Alloc(Palette* ptPalette, uint32 nCount, const uint8* pnEntries) {
    int32 nMode = RenderMode_GetCurrent();
    // Recorded before the display test, as for textures, so that Palette_Free knows where to send
    // the release.
    ptPalette->nRenderMode = nMode;
    if (nMode < 0 || !Texture_HasDisplay()) return;
    // The request is gone after the call, so a mode must copy what it needs from it.
    PaletteRequest tRequest = {ptPalette, nCount, pnEntries};
    RenderMode_CallMethod(nMode, texture_tMethods.nAllocPalette, &tRequest);
}

void Palette_Free(Palette* ptPalette) {
    // Goes to the mode that made the palette; -1 means none did.
    if (ptPalette->nRenderMode != -1 && Texture_HasDisplay())
        RenderMode_CallMethod(ptPalette->nRenderMode, texture_tMethods.nDeAllocPalette, ptPalette);
}

void Palette_Download(PaletteRequest* ptRequest) {
    Texture_CallCurrent(texture_tMethods.nDownloadPalette, ptRequest, 0);
}

void Palette_Load(const char* zName, Palette* ptPalette) {
    int32 nSize = 0;
    const uint8* pnData = (const uint8*)Resource_Load(zName, &nSize);
    if (!pnData) Error_FatalExit("Failed to load resource: '%s'", zName);
    // A palette file is version 3 and must hold the full PALETTE_ENTRIES colours after its 16-byte
    // header, whatever count it states, since Offscreen_AllocPalette reads that many.
    if (nSize < 16 + PALETTE_ENTRIES * 4 || memcmp(pnData, "VARK", 4) != 0 || Bytes_Get32(pnData + 4) != 3)
        Error_FatalExit("'%s' is not a valid palette file.", zName);
    Palette_Alloc(ptPalette, Bytes_Get32(pnData + 12), pnData + 16);
    Texture_FreeResource(zName);
}

/*
==============================================================================
FOG
==============================================================================
*/

static float Texture_Clamp(float v, float vMax) { return v < 0.0f ? 0.0f : v > vMax ? vMax : v; }

// Only stores the clamped values for the getters below and calls no mode. A red of -0.5 is kept as
// 0 and a distance of 20000 as 16384.
void Render_SetFog(float vRed, float vGreen, float vBlue, float vDistance) {
    texture_avFog[0] = Texture_Clamp(vRed, 1.0f);
    texture_avFog[1] = Texture_Clamp(vGreen, 1.0f);
    texture_avFog[2] = Texture_Clamp(vBlue, 1.0f);
    texture_avFog[3] = Texture_Clamp(vDistance, 16384.0f);
}

float Render_GetFogDistance(void) { return texture_avFog[3]; }

void Render_GetFogColour(float* pvRed, float* pvGreen, float* pvBlue) {
    *pvRed = texture_avFog[0];
    *pvGreen = texture_avFog[1];
    *pvBlue = texture_avFog[2];
}
