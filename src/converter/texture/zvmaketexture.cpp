// Texture files. The whole file is assembled in memory and written through a temporary name, so
// a failed conversion never leaves an empty or half target that later runs would take as up to
// date. The options a texture's name changes are pushed for the conversion and popped on every path.
#include "converter/texture/zvmaketexture.h"

#include <cstring>
#include <vector>

#include "base/error.h"
#include "base/mem.h"
#include "base/textureutility.h"
#include "converter/image/zvfindpalette.h"
#include "converter/image/zvgrabimage.h"
#include "converter/zvargs.h"
#include "converter/zvfile.h"
#include "converter/zvgfximage.h"
#include "converter/zvreport.h"
#include "converter/zvsettings.h"
#include "converter/zvwriter.h"
#include "script/script.h"

static bool Texture_IsPowerOfTwo(int32 n) { return n > 0 && (n & (n - 1)) == 0; }

// Appends each smaller level of the 32-bit texture: W/2 by H/2 from the level before, while both
// halves are at least 1 (a 256 by 64 texture ends at 4 by 1).
static void Texture_PutMipMaps(std::vector<uint8>* ptOut, const uint8* pxPixels, int32 nWidth, int32 nHeight) {
    if (nWidth / 2 < 1 || nHeight / 2 < 1) return;
    // Levels as 32-bit words; the file keeps their bytes as the converter laid them out.
    std::vector<uint32> anLevel((size_t)nWidth * nHeight), anNext;
    memcpy(anLevel.data(), pxPixels, anLevel.size() * 4);
    while (nWidth / 2 >= 1 && nHeight / 2 >= 1) {
        anNext.resize((size_t)(nWidth / 2) * (nHeight / 2));
        TextureUtility_Reduce32(anNext.data(), anLevel.data(), nWidth, nHeight);
        nWidth /= 2;
        nHeight /= 2;
        size_t nAt = ptOut->size();
        ptOut->resize(nAt + anNext.size() * 4);
        memcpy(ptOut->data() + nAt, anNext.data(), anNext.size() * 4);
        anLevel.swap(anNext);
    }
}

// The converted texture and its image as the bytes of a texture file.
static bool Texture_Assemble(std::vector<uint8>* ptOut, const GfxImage* ptImage, const ConvTexture* ptTexture,
                             const ZvTextureAttribute* ptAttribute, int32 nConversionMode) {
    bool isMipMap = Zarvel_nOutputMode == ZARVEL_PLATFORM_PC_GLIDE && nConversionMode == ZARVEL_FORMAT_ARGB8888 &&
                    Zarvel_nAutoMipMap && Texture_IsPowerOfTwo(ptTexture->nWidth) &&
                    Texture_IsPowerOfTwo(ptTexture->nHeight) && ptTexture->nPitch == ptTexture->nWidth * 4;
    bool isPalette = Zarvel_nIncludePalette &&
                     (nConversionMode == ZARVEL_FORMAT_PALETTE4 || nConversionMode == ZARVEL_FORMAT_PALETTE8);
    uint8 anHeader[ZVFILE_HEADER_SIZE];
    ZvFile_PutHeader(anHeader, ZVFILE_VERSION_TEXTURE);
    ptOut->assign(anHeader, anHeader + ZVFILE_HEADER_SIZE);
    ZvWriter_Put32(ptOut, (uint32)ptTexture->nGraphicType | (isMipMap ? TEXTURE_FLAG_MIPMAPS : 0));
    ZvWriter_Put32(ptOut, (uint32)ptAttribute->nFlags);
    ZvWriter_Put32(ptOut, isPalette ? (uint32)(TEXTURE_HEADER_SIZE + ptTexture->nDataSize) : 0);
    ZvWriter_Put16(ptOut, (uint32)ptAttribute->nScaleFactor);
    ZvWriter_Put16(ptOut, (uint32)ptImage->nWidth);
    ZvWriter_Put16(ptOut, (uint32)ptImage->nHeight);
    ZvWriter_Put16(ptOut, (uint32)ptTexture->nWidth);
    ZvWriter_Put16(ptOut, (uint32)ptTexture->nHeight);
    ZvWriter_Put16(ptOut, ptTexture->nWidth > 0 ? (uint32)(ptTexture->nPitch / ptTexture->nWidth) : 0);
    ptOut->insert(ptOut->end(), ptTexture->pxData, ptTexture->pxData + ptTexture->nDataSize);
    if (isMipMap) Texture_PutMipMaps(ptOut, ptTexture->pxData, ptTexture->nWidth, ptTexture->nHeight);
    if (isPalette)
        return WriteROMPalette(ptOut, ptImage, nConversionMode, Zarvel_nTransparency, Zarvel_nSemiTransparency,
                               Zarvel_nTransparentColour) != 0;
    return true;
}

// The source image when the target is out of date: false when it is up to date (said at level 4)
// or cannot be loaded (reported in the words of the command).
static bool Texture_LoadSource(GfxImage* ptImage, const char* zSource, const char* zTarget, bool isMulti) {
    if (ZvFile_IsUpToDate(zSource, zTarget)) {
        const char* zColon = strchr(zTarget, ':');
        zvMessage(ZARVEL_LEVEL_UPTODATE, "File '%s' is up-to-date.\n", zColon ? zColon + 1 : zTarget);
        return false;
    }
    if (GfxImage_LoadWithAlpha(ptImage, zSource)) return true;
    if (isMulti) {
        zvError("Failed to load image: '%s'.", zSource);
    } else {
        zvError("MakeTexture() : Failed to load image '%s'", zSource);
    }
    return false;
}

void Texture_MakeTextureFile(const char* zSource, const char* zTarget) {
    GfxImage tImage;
    if (!Texture_LoadSource(&tImage, zSource, zTarget, false)) return;
    zvMessage(ZARVEL_LEVEL_PROGRESS, "Writing texture: '%s' ...", zTarget);
    ZvTextureAttribute tAttribute;
    ZvFile_SetTextureAttribute(&tAttribute, zSource);
    Zarvel_PushImageConversionMode(tAttribute.nConversionMode);
    Zarvel_PushTextureScaleFactor(tAttribute.nScaleFactor);
    GrabImageRecord tRecord;
    memset(&tRecord, 0, sizeof(tRecord));
    tRecord.ptImage = &tImage;
    tRecord.tDestRect = {0, 0, tImage.nWidth, tImage.nHeight};
    GrabImage_Prepare(&tRecord);
    std::vector<uint8> anFile;
    bool isDone = false;
    if (!GrabImage(&tRecord) || !tRecord.tConvTexture.pxData) {
        zvError("MakeTexture(): Failed to convert texture '%s'.", zSource);
    } else {
        QCHECK(tRecord.tConvTexture.nGraphicType >= 0, "nGraphicType >= 0");
        isDone = Texture_Assemble(&anFile, &tImage, &tRecord.tConvTexture, &tAttribute, tAttribute.nConversionMode) &&
                 ZvFile_WriteTarget(zTarget, anFile.data(), (int32)anFile.size(), "MakeTexture");
    }
    if (tRecord.tConvTexture.pxData) Mem_Free(tRecord.tConvTexture.pxData);
    GfxImage_Free(&tImage);
    Zarvel_PopTextureScaleFactor();
    Zarvel_PopImageConversionMode();
    if (isDone) zvMessage(ZARVEL_LEVEL_PROGRESS, " done.\n");
}

void Texture_MakeMultiTextureFile(const char* zSource, const char* zTarget) {
    GfxImage tImage;
    if (!Texture_LoadSource(&tImage, zSource, zTarget, true)) return;
    int32 nTextures = tImage.nHeight / tImage.nWidth;
    // A strip wider than high holds no square, and the sprite file's tables bound the frame count.
    if (nTextures < 1 || nTextures >= GRABIMAGE_MAX_FRAMES) {
        zvError("MakeMultiTexture(): Image '%s' of %d x %d holds %d square textures; 1 to %d are possible.", zSource,
                (int)tImage.nWidth, (int)tImage.nHeight, (int)nTextures, GRABIMAGE_MAX_FRAMES - 1);
        GfxImage_Free(&tImage);
        return;
    }
    Zarvel_PushEqualCheckEnabled(0);
    std::vector<GrabImageRecord> atRecord((size_t)nTextures);
    memset(atRecord.data(), 0, sizeof(GrabImageRecord) * atRecord.size());
    for (int32 i = 0; i < nTextures; i++) {
        atRecord[(size_t)i].ptImage = &tImage;
        atRecord[(size_t)i].tDestRect = {0, i * tImage.nWidth, tImage.nWidth, (i + 1) * tImage.nWidth};
    }
    zvMessage(ZARVEL_LEVEL_PROGRESS, "Writing MultiTex file '%s' ...", zTarget);
    GrabAnimProperties tProps = {Zarvel_nTextureScaleFactor, 0, 0, 0, nTextures, 1, 0};
    GrabImage_CreateAnim(atRecord.data(), &tProps, nTextures, zTarget);
    GfxImage_Free(&tImage);
    Zarvel_PopEqualCheckEnabled();
    zvMessage(ZARVEL_LEVEL_PROGRESS, " done.\n");
}

/*
==============================================================================
COMMANDS
==============================================================================
*/

static ScriptValue* Texture_MakeTexture(ScriptValue* ptResult, void*, ScriptArgList* ptArgList) {
    char zSource[ZVFILE_PATH_SIZE], zTarget[ZVFILE_PATH_SIZE];
    if (Zarvel_GetSourceAndTarget(ptArgList, zSource, zTarget)) Texture_MakeTextureFile(zSource, zTarget);
    return ScriptValue_SetInt(ptResult, 0);
}

static ScriptValue* Texture_MakeMultiTexture(ScriptValue* ptResult, void*, ScriptArgList* ptArgList) {
    char zSource[ZVFILE_PATH_SIZE], zTarget[ZVFILE_PATH_SIZE];
    if (Zarvel_GetSourceAndTarget(ptArgList, zSource, zTarget)) Texture_MakeMultiTextureFile(zSource, zTarget);
    return ScriptValue_SetInt(ptResult, 0);
}

void Texture_RegisterCommands(void) {
    Script_RegisterFunction("MakeTexture", Texture_MakeTexture, nullptr, 2);
    Script_RegisterFunction("MakeMultiTexture", Texture_MakeMultiTexture, nullptr, 2);
}

void Texture_Exit(void) {}
