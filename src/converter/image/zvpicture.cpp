// Pictures. Tiles run row by row from the top left; those of the last row and column may reach
// past the image and are filled by the converter. The writer's tables bound the tile count.
#include "converter/image/zvpicture.h"

#include <cstring>
#include <vector>

#include "converter/image/zvgrabimage.h"
#include "converter/zvargs.h"
#include "converter/zvfile.h"
#include "converter/zvgfximage.h"
#include "converter/zvreport.h"
#include "converter/zvsettings.h"
#include "script/script.h"

int32 Picture_nTileWidth = 64;
int32 Picture_nTileHeight = 64;

static void Picture_Make(const char* zSource, const char* zTarget) {
    if (ZvFile_IsUpToDate(zSource, zTarget)) {
        zvMessage(ZARVEL_LEVEL_UPTODATE, "File '%s' is up-to-date.\n", zTarget);
        return;
    }
    GfxImage tImage;
    if (!GfxImage_LoadWithAlpha(&tImage, zSource)) return;
    // Rounded up by division, which gives the same count as rounding to a power of two's mask
    // for the power-of-two sizes and the right count for any other.
    int32 nAcross = (tImage.nWidth + Picture_nTileWidth - 1) / Picture_nTileWidth;
    int32 nDown = (tImage.nHeight + Picture_nTileHeight - 1) / Picture_nTileHeight;
    int64 nTiles = (int64)nAcross * nDown;
    if (nTiles > GRABIMAGE_MAX_FRAMES) {
        zvError("MakePicture(): Picture '%s' needs %lld tiles, more than %d.", zSource, (long long)nTiles,
                GRABIMAGE_MAX_FRAMES);
        GfxImage_Free(&tImage);
        return;
    }
    Zarvel_PushAutoMipMap(0);
    std::vector<GrabImageRecord> atRecord((size_t)nTiles);
    memset(atRecord.data(), 0, sizeof(GrabImageRecord) * (size_t)nTiles);
    for (int32 nRow = 0; nRow < nDown; nRow++) {
        for (int32 nCol = 0; nCol < nAcross; nCol++) {
            GrabImageRecord& tRecord = atRecord[(size_t)nRow * nAcross + nCol];
            tRecord.ptImage = &tImage;
            int32 nX = nCol * Picture_nTileWidth, nY = nRow * Picture_nTileHeight;
            tRecord.tDestRect = {nX, nY, nX + Picture_nTileWidth, nY + Picture_nTileHeight};
            tRecord.nFrameValue = Picture_nTileWidth;
        }
    }
    zvMessage(ZARVEL_LEVEL_PROGRESS, "Writing picture '%s' ...", zTarget);
    GrabAnimProperties tProps = {Zarvel_nTextureScaleFactor, 1, tImage.nWidth, tImage.nHeight, nAcross, nDown, 0};
    GrabImage_CreateAnim(atRecord.data(), &tProps, (int32)nTiles, zTarget);
    zvMessage(ZARVEL_LEVEL_PROGRESS, " done.\n");
    GfxImage_Free(&tImage);
    Zarvel_PopAutoMipMap();
}

static ScriptValue* Picture_MakePicture(ScriptValue* ptResult, void*, ScriptArgList* ptArgList) {
    ScriptValue_SetInt(ptResult, 0);
    char zSource[ZVFILE_PATH_SIZE], zTarget[ZVFILE_PATH_SIZE];
    if (Zarvel_GetSourceAndTarget(ptArgList, zSource, zTarget)) Picture_Make(zSource, zTarget);
    return ptResult;
}

static ScriptValue* Picture_SetTileSize(ScriptValue* ptResult, void*, ScriptArgList* ptArgList) {
    ScriptValue_SetInt(ptResult, 0);
    int32 nWidth = Script_GetIntArg(ptArgList, 0), nHeight = Script_GetIntArg(ptArgList, 1);
    // A frame record keeps sizes in 16 bits; a tile of no size would cut nothing.
    if (nWidth < 1 || nHeight < 1 || nWidth > 0xFFFF || nHeight > 0xFFFF) {
        zvError("SetTileSize(): Tile size %d x %d is outside 1 to 65535.", (int)nWidth, (int)nHeight);
        return ptResult;
    }
    Picture_nTileWidth = nWidth;
    Picture_nTileHeight = nHeight;
    return ptResult;
}

void Picture_Register(void) {
    Picture_nTileWidth = 64;
    Picture_nTileHeight = 64;
    Script_RegisterFunction("MakePicture", Picture_MakePicture, nullptr, 2);
    Script_RegisterFunction("SetTileSize", Picture_SetTileSize, nullptr, 2);
}

void Picture_Exit(void) {}
