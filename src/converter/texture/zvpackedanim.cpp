// Packed animations and the packed font container. Textures are searched in creation order and
// positions top to bottom, left to right, so the same glyphs always pack the same way. The
// container's chunk ids are named from their most significant character, as every converter RGX
// file names them, so they stand reversed in the file.
#include "converter/texture/zvpackedanim.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "base/error.h"
#include "base/file.h"
#include "base/mem.h"
#include "base/rgx.h"
#include "converter/image/zvgrabimage.h"
#include "converter/texture/zvmakefont.h"
#include "converter/zvfile.h"
#include "converter/zvgfximage.h"
#include "converter/zvreport.h"
#include "converter/zvsettings.h"
#include "converter/zvtga.h"
#include "converter/zvwriter.h"

// An id named by its characters from the most significant byte.
#define PACKEDANIM_ID(a, b, c, d) RGX_ID(d, c, b, a)
#define PACKEDANIM_ID_FONT PACKEDANIM_ID('F', 'O', 'N', 'T')
#define PACKEDANIM_ID_FNTH PACKEDANIM_ID('F', 'N', 'T', 'H')
#define PACKEDANIM_ID_ANMF PACKEDANIM_ID('A', 'N', 'M', 'F')
#define PACKEDANIM_ID_TRAN PACKEDANIM_ID('T', 'R', 'A', 'N')
#define PACKEDANIM_ID_TEXH PACKEDANIM_ID('T', 'E', 'X', 'H')
#define PACKEDANIM_ID_BODY PACKEDANIM_ID('B', 'O', 'D', 'Y')
// Bytes of one glyph record in the ANMF chunk: a 32-bit word, four floats and ten 16-bit values, 4
// + 16 + 20 = 40. The record written for a glyph without a place is filled by this size, so it
// must change together with the writes in PackedAnim_WriteFont.
#define PACKEDANIM_FRAME_SIZE 40

// Where one glyph lies in the shared textures. The rectangle is in texture pixels with right and
// bottom exclusive, and nTexture is the index into PackedAnim::atTexture, or -1 when the glyph has
// no place.
struct PackedAnimFrame {
    int32 nTexture;
    int32 nLeft, nTop, nRight, nBottom;
    int32 nAdvance, nHeight, nXOffset, nYOffset;
};

// One shared texture while it is being filled: the image that receives the glyphs and a map of the
// pixels already given away.
struct PackedAnimTexture {
    int32 nNumber;
    int32 nWidth, nHeight;
    // One byte per pixel, row after row, 1 where a glyph lies. Pixel (x, y) is at y * nWidth + x.
    std::vector<uint8> aisTaken;
    GfxImage tImage;
};

// A free place found by PackedAnim_FindArea. The texture is only borrowed and still belongs to the
// PackedAnim.
struct PackedAnimAllocInfo {
    PackedAnimTexture* ptTexture;
    int32 nX, nY, nWidth, nHeight;
};

// The result of one packing attempt. The textures are held by pointer, so their addresses stay the
// same when the list grows, and the destructor frees their images, which makes dropping an attempt
// enough to clean up after it.
struct PackedAnim {
    std::vector<std::unique_ptr<PackedAnimTexture>> atTexture;
    // Largest sides of the textures created so far; PackedAnim_WriteFont reads them to decide
    // whether another attempt is worthwhile.
    int32 nMaxWidth = 0, nMaxHeight = 0;
    ~PackedAnim() {
        for (auto& pt : atTexture) GfxImage_Free(&pt->tImage);
    }
};

// Doubles width and height in turn, width first, from 1 by 1, so both are powers of two and the
// width is either equal to the height or twice it. For a minimum of 20 by 30, an area of 5000 and
// factor 1, 64 by 64 (4096) is too small and 128 by 64 (8192) is taken.
void PackedAnim_ChooseTextureSize(int32* pnWidth, int32* pnHeight, int32 nMinWidth, int32 nMinHeight, int32 nMaxWidth,
                                  int32 nMaxHeight, int32 nArea, float vFactor) {
    int32 nWidth = 1, nHeight = 1;
    for (bool isWidth = true;; isWidth = !isWidth) {
        if (nWidth >= nMinWidth && nHeight >= nMinHeight && (float)nArea * vFactor <= (float)nWidth * (float)nHeight) break;
        // Ends the doubling for an area that the limits cannot hold; the caller then gets a
        // texture smaller than the area asked for, and the remaining glyphs go to further
        // textures.
        if (nWidth > nMaxWidth || nHeight > nMaxHeight) break;
        if (isWidth) {
            nWidth *= 2;
        } else {
            nHeight *= 2;
        }
    }
    *pnWidth = nWidth;
    *pnHeight = nHeight;
}

// The first free area of that size: textures in creation order, rows from the top, columns from
// the left.
static bool PackedAnim_FindArea(PackedAnim* ptAnim, int32 nWidth, int32 nHeight, PackedAnimAllocInfo* ptInfo) {
    for (auto& pt : ptAnim->atTexture) {
        if (pt->nWidth < nWidth || pt->nHeight < nHeight) continue;
        // The last row tried is the one where the area still touches the bottom edge: a glyph 30
        // high in a texture 32 high is tried at y 0, 1 and 2.
        for (int32 y = 0; y + nHeight <= pt->nHeight; y++) {
            for (int32 x = 0; x + nWidth <= pt->nWidth; x++) {
                bool isFree = true;
                // A place is free when none of its rows holds a 1 in the map; the first taken row
                // ends the test.
                for (int32 j = 0; j < nHeight && isFree; j++)
                    isFree = !memchr(&pt->aisTaken[(size_t)(y + j) * pt->nWidth + x], 1, (size_t)nWidth);
                if (isFree) {
                    *ptInfo = {pt.get(), x, y, nWidth, nHeight};
                    return true;
                }
            }
        }
    }
    *ptInfo = {};
    return false;
}

// Places the glyph; false when it does not fit even a new texture of the given size (reported).
static bool PackedAnim_AddFrame(PackedAnim* ptAnim, const GrabImageRecord* ptGrab, int32 nTextureWidth,
                                int32 nTextureHeight, PackedAnimFrame* ptFrame) {
    // Despite its name, tDestRect is the rectangle of the glyph within its own source image.
    const GrabRect& r = ptGrab->tDestRect;
    int32 nWidth = r.nRight - r.nLeft, nHeight = r.nBottom - r.nTop;
    PackedAnimAllocInfo tInfo;
    // Existing textures are tried first, so the size passed in matters only when a new one must be
    // created.
    if (!PackedAnim_FindArea(ptAnim, nWidth, nHeight, &tInfo)) {
        auto pt = std::make_unique<PackedAnimTexture>();
        pt->nNumber = (int32)ptAnim->atTexture.size();
        pt->nWidth = nTextureWidth;
        pt->nHeight = nTextureHeight;
        pt->aisTaken.assign((size_t)nTextureWidth * nTextureHeight, 0);
        // A paletted source gives its palette to the textures, which the image record needs.
        GfxImage_CreateEmpty(&pt->tImage, nTextureWidth, nTextureHeight, ptGrab->ptImage->nType,
                             ptGrab->ptImage->pxPalette);
        if (nTextureWidth > ptAnim->nMaxWidth) ptAnim->nMaxWidth = nTextureWidth;
        if (nTextureHeight > ptAnim->nMaxHeight) ptAnim->nMaxHeight = nTextureHeight;
        ptAnim->atTexture.push_back(std::move(pt));
        // The search is repeated over all textures, but only the new one can succeed, as the
        // others have just been found full for this size.
        if (!PackedAnim_FindArea(ptAnim, nWidth, nHeight, &tInfo)) {
            zvError("Not enough space for packed anim frame.");
            return false;
        }
    }
    PackedAnimTexture* ptTexture = tInfo.ptTexture;
    GrabImageRecord tTo;
    memset(&tTo, 0, sizeof(tTo));
    tTo.ptImage = &ptTexture->tImage;
    // The record of the shared texture carries the chosen place in tSourceRect, with the same size
    // as the glyph, so the copy is one to one.
    tTo.tSourceRect = {tInfo.nX, tInfo.nY, tInfo.nX + nWidth, tInfo.nY + nHeight};
    zvCopyGrabImage(&tTo, ptGrab);
    for (int32 j = 0; j < nHeight; j++)
        memset(&ptTexture->aisTaken[(size_t)(tInfo.nY + j) * ptTexture->nWidth + tInfo.nX], 1, (size_t)nWidth);
    *ptFrame = {};
    ptFrame->nTexture = ptTexture->nNumber;
    ptFrame->nLeft = tInfo.nX;
    ptFrame->nTop = tInfo.nY;
    ptFrame->nRight = tInfo.nX + nWidth;
    ptFrame->nBottom = tInfo.nY + nHeight;
    return true;
}

static void PackedAnim_DumpTextures(const PackedAnim& tAnim, const char* zPrefix) {
    for (const auto& pt : tAnim.atTexture) {
        char zName[ZVFILE_PATH_SIZE + 16];
        snprintf(zName, sizeof(zName), "%s%04d.tga", zPrefix, (int)pt->nNumber);
        zvWriteTGA(zName, &pt->tImage);
    }
}

/*
==============================================================================
THE FONT CONTAINER
==============================================================================
*/

// Packs every glyph at the factor; the frames of glyphs that found no room keep nTexture -1.
static void PackedAnim_Pack(PackedAnim* ptAnim, const FontGlyphs& tGlyphs, float vFactor,
                            std::vector<PackedAnimFrame>* patFrame) {
    // The largest width and height are taken separately and may come from different glyphs. As the
    // minimum size of each texture, they leave room for any glyph in an empty one.
    int32 nMaxWidth = 0, nMaxHeight = 0, nArea = 0;
    for (int32 k = 0; k < tGlyphs.nGlyphs; k++) {
        const GrabRect& r = tGlyphs.ptGrab[k].tDestRect;
        if (r.nRight - r.nLeft > nMaxWidth) nMaxWidth = r.nRight - r.nLeft;
        if (r.nBottom - r.nTop > nMaxHeight) nMaxHeight = r.nBottom - r.nTop;
        nArea += (r.nRight - r.nLeft) * (r.nBottom - r.nTop);
    }
    patFrame->assign((size_t)tGlyphs.nGlyphs, PackedAnimFrame{-1, 0, 0, 0, 0, 0, 0, 0, 0});
    int32 nRemaining = nArea;
    for (int32 k = 0; k < tGlyphs.nGlyphs; k++) {
        int32 nWidth, nHeight;
        // The size is chosen anew for each glyph from the area still to be placed, so an overflow
        // texture is sized for the rest and not for the whole font. With a minimum of 20 by 30 and
        // 900 pixels left, it is 32 by 32.
        PackedAnim_ChooseTextureSize(&nWidth, &nHeight, nMaxWidth, nMaxHeight, PACKEDANIM_MAX_SIZE, PACKEDANIM_MAX_SIZE,
                                     nRemaining, vFactor);
        if (!PackedAnim_AddFrame(ptAnim, &tGlyphs.ptGrab[k], nWidth, nHeight, &(*patFrame)[(size_t)k]))
            (*patFrame)[(size_t)k].nTexture = -1;
        const GrabRect& r = tGlyphs.ptGrab[k].tDestRect;
        nRemaining -= (r.nRight - r.nLeft) * (r.nBottom - r.nTop);
    }
}

void PackedAnim_WriteFont(const GfxImage*, FontGlyphs* ptGlyphs, const char* zTarget) {
    const FontGlyphs& tGlyphs = *ptGlyphs;
    // The glyphs' own converted data is not used: the textures are converted whole.
    for (int32 k = 0; k < tGlyphs.nGlyphs; k++) {
        // Each glyph must arrive converted; its data is released here and the pointer cleared, so
        // the caller's records do not keep a dangling address.
        QCHECK(tGlyphs.ptGrab[k].tConvTexture.pxData, "atGrabImage[iChar].tConvTexture.pxData");
        Mem_Free(tGlyphs.ptGrab[k].tConvTexture.pxData);
        tGlyphs.ptGrab[k].tConvTexture.pxData = nullptr;
    }
    std::unique_ptr<PackedAnim> ptAnim;
    std::vector<PackedAnimFrame> atFrame;
    float vFactor = 1.0f;
    for (int32 nAttempt = 0;; nAttempt++) {
        // Each attempt packs from nothing; the assignment destroys the previous attempt and its
        // images.
        ptAnim = std::make_unique<PackedAnim>();
        PackedAnim_Pack(ptAnim.get(), tGlyphs, vFactor, &atFrame);
        if (Zarvel_nDebug) {
            char zPrefix[ZVFILE_PATH_SIZE + 8];
            snprintf(zPrefix, sizeof(zPrefix), "%s-%02d-", zTarget, (int)nAttempt);
            PackedAnim_DumpTextures(*ptAnim, zPrefix);
        }
        // Packing is repeated with 10 percentage points more room until one texture holds
        // everything or a side reaches 256, after which several textures are accepted. If glyphs
        // of 4000 pixels leave gaps in a 64 by 64 texture, factor 1.1 asks for 4400 and so gets
        // 128 by 64.
        if (ptAnim->atTexture.size() < 2 || ptAnim->nMaxWidth > 255 || ptAnim->nMaxHeight > 255) break;
        vFactor += 0.1f;
    }

    std::vector<uint8> anHeader, anFrames, anTran;
    const uint32 anHeaderValues[6] = {(uint32)Font_nFontType, (uint32)tGlyphs.nGlyphs, (uint32)tGlyphs.nLineHeight,
                                      (uint32)Font_nFontWhiteSpace, (uint32)tGlyphs.nSpacingValue,
                                      (uint32)tGlyphs.nValue30};
    for (uint32 n : anHeaderValues) ZvWriter_Put32(&anHeader, n);
    for (int32 k = 0; k < tGlyphs.nGlyphs; k++) {
        const PackedAnimFrame& f = atFrame[(size_t)k];
        // A glyph without a place still gets a record, all zero, because records are found by
        // position and the following ones must not move up.
        if (f.nTexture < 0) {
            anFrames.insert(anFrames.end(), PACKEDANIM_FRAME_SIZE, 0);
            continue;
        }
        const PackedAnimTexture& t = *ptAnim->atTexture[(size_t)f.nTexture];
        // Entry 0 is the white space, so glyph k has entry k + 1; the advance, height and offsets
        // come from there and not from the frame.
        const FontEntry& e = tGlyphs.ptEntry[k + 1];
        ZvWriter_Put32(&anFrames, 0);
        // Edges are stored as fractions of the texture size: a glyph from 32 to 48 in a texture
        // 128 wide gets 0.25 and 0.375.
        ZvWriter_PutF32(&anFrames, (float)f.nLeft / (float)t.nWidth);
        ZvWriter_PutF32(&anFrames, (float)f.nTop / (float)t.nHeight);
        ZvWriter_PutF32(&anFrames, (float)f.nRight / (float)t.nWidth);
        ZvWriter_PutF32(&anFrames, (float)f.nBottom / (float)t.nHeight);
        // Offsets can be negative and pass through uint16 to keep their 16-bit pattern: -2 is
        // written as 0xFFFE.
        const uint32 an16[10] = {(uint32)f.nTexture, (uint32)(f.nRight - f.nLeft), (uint32)(f.nBottom - f.nTop),
                                 e.nAdvance, e.nHeight, 0, 0, (uint16)e.nXOffset, (uint16)e.nYOffset, 0};
        for (uint32 n : an16) ZvWriter_Put16(&anFrames, n);
    }
    // Widened to 16 bits per code, 512 bytes in all. The values stay glyph numbers from 1, so
    // value n belongs to record n - 1 and 0 means no glyph.
    for (int32 c = 0; c < 256; c++) ZvWriter_Put16(&anTran, tGlyphs.pnTable[c]);

    RGXContainer* ptContainer = RGX_CreateContainer(RGX_ID_RGXF, PACKEDANIM_ID_FONT);
    ZvWriter_AddChunk(ptContainer, PACKEDANIM_ID_FNTH, &anHeader, 4);
    ZvWriter_AddChunk(ptContainer, PACKEDANIM_ID_ANMF, &anFrames, 4);
    ZvWriter_AddChunk(ptContainer, PACKEDANIM_ID_TRAN, &anTran, 2);
    std::vector<std::vector<uint8>> aanTexture;
    // Room for the two entries a texture can add, its header and its pixels. Without it a growing
    // vector would move the elements whose addresses were already handed to ZvWriter_AddChunk.
    aanTexture.reserve(ptAnim->atTexture.size() * 2);
    for (auto& pt : ptAnim->atTexture) {
        GrabImageRecord tGrab;
        memset(&tGrab, 0, sizeof(tGrab));
        tGrab.ptImage = &pt->tImage;
        tGrab.tDestRect = {0, 0, pt->nWidth, pt->nHeight};
        GrabImage_Prepare(&tGrab);
        if (!GrabImage(&tGrab) || !tGrab.tConvTexture.pxData) continue;
        const ConvTexture& c = tGrab.tConvTexture;
        std::vector<uint8> anTexh;
        ZvWriter_Put32(&anTexh, (uint32)c.nGraphicType);
        ZvWriter_Put32(&anTexh, 0);
        ZvWriter_Put32(&anTexh, 0);
        // The last value is bits per pixel, from the pitch in bytes: 1024 / 256 * 8 = 32.
        const uint32 an16[6] = {0, (uint32)c.nUsedWidth, (uint32)c.nUsedHeight, (uint32)c.nWidth, (uint32)c.nHeight,
                                (uint32)(c.nPitch / c.nWidth * 8)};
        for (uint32 n : an16) ZvWriter_Put16(&anTexh, n);
        aanTexture.push_back(anTexh);
        ZvWriter_AddChunk(ptContainer, PACKEDANIM_ID_TEXH, &aanTexture.back(), 4);
        aanTexture.emplace_back(c.pxData, c.pxData + c.nDataSize);
        ZvWriter_AddChunk(ptContainer, PACKEDANIM_ID_BODY, &aanTexture.back(), 4);
        Mem_Free(tGrab.tConvTexture.pxData);
    }
    zvMessage(ZARVEL_LEVEL_PROGRESS, "Writing font file: '%s' ...", zTarget);
    ZvTarget tTarget;
    bool isWritten = ZvFile_OpenTarget(&tTarget, zTarget) && RGX_WriteContainerToFile(ptContainer, tTarget.ptFile);
    // The close call stands before the && so that it also runs after a failed write, and it is
    // told the outcome; success needs both the write and the close.
    isWritten = ZvFile_CloseTarget(&tTarget, isWritten) && isWritten;
    if (isWritten) {
        zvMessage(ZARVEL_LEVEL_PROGRESS, " done.\n");
    } else {
        zvMessage(ZARVEL_LEVEL_PROGRESS, " FAILED.\n");
        zvError("MakeFont(): Failed to open file '%s' for writing.", zTarget);
    }
    // The container goes only after the file is closed, while the chunk vectors, which are locals
    // of this function, are still alive.
    RGX_DeleteContainer(ptContainer);
}
