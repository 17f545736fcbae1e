// Outline images. The new bitmap is computed beside the old one, so a pixel painted green never
// counts as a shape for its neighbours.
#include "converter/image/zvmakeoutline.h"

#include <cstring>

#include "base/bytes.h"
#include "base/mem.h"
#include "converter/zvargs.h"
#include "converter/zvfile.h"
#include "converter/zvgfximage.h"
#include "converter/zvsettings.h"
#include "converter/zvtga.h"
#include "script/script.h"

// The colour of a pixel as 0xRRGGBB; outside the image the background.
static uint32 MakeOutline_GetColour(const GfxImage* ptImage, int32 nX, int32 nY, uint32 nBackground) {
    // Counting the outside as background keeps the image's border from being taken for a shape.
    if (nX < 0 || nY < 0 || nX >= ptImage->nWidth || nY >= ptImage->nHeight) return nBackground;
    const uint8* pn = ptImage->pxBitmap + ((size_t)nY * ptImage->nWidth + nX) * 3;
    return Bytes_GetBE24(pn);
}

static void MakeOutline_Draw(GfxImage* ptImage) {
    // The setting is cut to 24 bits because MakeOutline_GetColour returns no alpha; stray upper
    // bits would make every pixel differ.
    uint32 nBackground = (uint32)Zarvel_nTransparentColour & 0xFFFFFF;
    size_t nBytes = (size_t)ptImage->nWidth * (size_t)ptImage->nHeight * 3;
    uint8* pnNew = static_cast<uint8*>(MEM_ALLOC((int32)nBytes, 4));
    memcpy(pnNew, ptImage->pxBitmap, nBytes);
    for (int32 nY = 0; nY < ptImage->nHeight; nY++) {
        for (int32 nX = 0; nX < ptImage->nWidth; nX++) {
            // Shape pixels keep their colour, so the outline lies outside the shape.
            if (MakeOutline_GetColour(ptImage, nX, nY, nBackground) != nBackground) continue;
            bool isNearShape = false;
            // All eight neighbours count, diagonals too. A lone shape pixel inside the image gets
            // 8 green pixels around it, one in a corner gets 3.
            for (int32 nDY = -1; nDY <= 1 && !isNearShape; nDY++)
                for (int32 nDX = -1; nDX <= 1; nDX++)
                    if (MakeOutline_GetColour(ptImage, nX + nDX, nY + nDY, nBackground) != nBackground) isNearShape = true;
            if (!isNearShape) continue;
            uint8* pn = pnNew + ((size_t)nY * ptImage->nWidth + nX) * 3;
            Bytes_PutBE24(pn, MAKEOUTLINE_COLOUR);
        }
    }
    // The old bitmap is read until the loops end, so it is freed only now. Both pointers must then
    // move to the new block; the alpha values stay as they were.
    Mem_Free(ptImage->pxData);
    ptImage->pxData = ptImage->pxBitmap = pnNew;
}

static ScriptValue* MakeOutline_Command(ScriptValue* ptResult, void*, ScriptArgList* ptArgList) {
    ScriptValue_SetInt(ptResult, 0);
    char zSource[ZVFILE_PATH_SIZE], zTarget[ZVFILE_PATH_SIZE];
    if (!Zarvel_GetSourceAndTarget(ptArgList, zSource, zTarget)) return ptResult;
    GfxImage tImage;
    if (!GfxImage_LoadWithAlpha(&tImage, zSource)) return ptResult;
    // Paletted images are written back as they are.
    if (tImage.nType == ZARVEL_IMGTYPE_RGB24) MakeOutline_Draw(&tImage);
    // There is no up-to-date check: the target is written on every call.
    ZvTga_Write(zTarget, &tImage);
    GfxImage_Free(&tImage);
    return ptResult;
}

void MakeOutline_Register(void) { Script_RegisterFunction("MakeOutline", MakeOutline_Command, nullptr, 2); }

void MakeOutline_Exit(void) {}
