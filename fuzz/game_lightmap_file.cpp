// Fuzzes the reader of the model lightmaps' ".olm" files. The model's description takes the file's
// own version and page count (up to 8 pages) and a date before any, so that the page records and
// texels are reached.
#include <cstring>

#include "environment/lightmap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pnData, size_t nSize) {
    if (nSize > 0x7FFFFFFF) return 0;
    LightmapDescription tModel;
    tModel.vVersion = 0.0f;
    memset(&tModel.tDate, 0, sizeof(tModel.tDate));
    int32 nPages = 1;
    if (nSize >= 48) {
        memcpy(&tModel.vVersion, pnData + 4, 4);
        nPages = pnData[44] % 9;
    }
    tModel.anSize.assign((size_t)nPages * 2, 4);
    LightmapFileInfo tInfo;
    char zReason[64];
    if (Lightmap_ReadFile(pnData, (int32)nSize, &tModel, &tInfo, zReason, sizeof(zReason))) {
        // Every accepted page lies inside the data.
        for (int32 i = 0; i < tInfo.nPages; i++)
            if (tInfo.anTexelOffset[(size_t)i] + (size_t)tInfo.anWidth[(size_t)i] * (size_t)tInfo.anHeight[(size_t)i] * 4 > nSize)
                __builtin_trap();
    }
    return 0;
}
