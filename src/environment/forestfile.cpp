// Forest data files: the reader checks every length against the image before it reads (the
// version length is a 32-bit field of the file and may claim anything), the writer builds the
// whole image first and commits it through a temporary file.
#include "environment/forestfile.h"

#include <cstring>

#include "base/bytes.h"
#include "base/error.h"
#include "app/taskfiles.h"

const char ForestFile_zVersion[] = "\nVer. 3.0\n";

// Six lines: two rules of asterisks around the tool's title, year, version and author.
const char ForestFile_zOldBanner[] =
    "************************************************************\n"
    "      Forest compiler\n"
    "2002, level tools\n"
    "Version: 2.1\n"
    "Author: the level tools group\n"
    "****************************************************************\n";
static_assert(sizeof(ForestFile_zOldBanner) == 210, "the old banner is 209 characters");

int32 ForestFile_GetOldBannerLength(void) { return (int32)sizeof(ForestFile_zOldBanner) - 1; }

// The version texts are compared as zero-ended strings over the first L characters: a shorter
// L compares equal over what it has, and a zero byte in the file ends the comparison.
static int ForestFile_Matches(const uint8* pnText, uint32 nLength, const char* zVersion) {
    return strncmp(reinterpret_cast<const char*>(pnText), zVersion, nLength) == 0;
}

ForestFileResult ForestFile_Parse(const uint8* pnData, int64 nSize, ForestTree* atTrees, int32* pnCount) {
    if (nSize <= 4) return FORESTFILE_SHORT;
    uint32 nLength = Bytes_Get32(pnData);
    // At least one byte must follow the version text (64-bit sum: the field may be near 2^32).
    if ((int64)nLength + 4 >= nSize) return FORESTFILE_SHORT;
    const uint8* pnText = pnData + 4;
    // strncmp may look past nLength only up to the constant's end, which lies inside the image
    // exactly when it is shorter than what follows; compare over a bounded copy instead.
    char zText[256];
    uint32 nCopy = nLength < sizeof(zText) - 1 ? nLength : (uint32)sizeof(zText) - 1;
    memcpy(zText, pnText, nCopy);
    zText[nCopy] = 0;
    int32 nRecordSize;
    ForestFileResult eResult;
    if (ForestFile_Matches(reinterpret_cast<const uint8*>(zText), nLength, ForestFile_zVersion)) {
        nRecordSize = FOREST_RECORD_SIZE;
        eResult = FORESTFILE_CURRENT;
    } else if (ForestFile_Matches(reinterpret_cast<const uint8*>(zText), nLength, ForestFile_zOldBanner)) {
        nRecordSize = FOREST_OLD_RECORD_SIZE;
        eResult = FORESTFILE_OLD;
    } else {
        return FORESTFILE_UNKNOWN;
    }
    int64 nRest = nSize - 4 - (int64)nLength;
    if (nRest != (int64)*pnCount * nRecordSize) {
        int64 nWhole = nRest / nRecordSize;
        if (nWhole < *pnCount) *pnCount = (int32)nWhole;
    }
    const uint8* p = pnText + nLength;
    for (int32 i = 0; i < *pnCount; i++, p += nRecordSize) {
        ForestTree* t = &atTrees[i];
        t->tPosition = Vector3{Bytes_GetF32(p), Bytes_GetF32(p + 4), Bytes_GetF32(p + 8)};
        Math_MatrixRotation(&t->tOrientation, Bytes_GetF32(p + 12), Bytes_GetF32(p + 16),
                            Bytes_GetF32(p + 20));
        t->vScale = Vector3{Bytes_GetF32(p + 24), Bytes_GetF32(p + 28), Bytes_GetF32(p + 32)};
        if (eResult == FORESTFILE_CURRENT) t->nLightColour = Bytes_Get32(p + 36);
    }
    return eResult;
}

static std::vector<uint8> ForestFile_BuildVersion(const ForestTree* atTrees, int32 nCount, const char* zText,
                                                  int isLight) {
    std::vector<uint8> anOut;
    uint32 nLength = (uint32)strlen(zText);
    anOut.reserve(4 + nLength + (size_t)nCount * FOREST_RECORD_SIZE);
    Bytes_Append32(&anOut, nLength);
    anOut.insert(anOut.end(), zText, zText + nLength);
    for (int32 i = 0; i < nCount; i++) {
        const ForestTree* t = &atTrees[i];
        float a, b, c;
        Math_MatrixToAngles(&t->tOrientation, &a, &b, &c);
        for (float v : {t->tPosition.vX, t->tPosition.vY, t->tPosition.vZ, a, b, c, t->vScale.vX, t->vScale.vY,
                        t->vScale.vZ})
            Bytes_AppendF32(&anOut, v);
        if (isLight) Bytes_Append32(&anOut, t->nLightColour);
    }
    return anOut;
}

std::vector<uint8> ForestFile_Build(const ForestTree* atTrees, int32 nCount) {
    return ForestFile_BuildVersion(atTrees, nCount, ForestFile_zVersion, 1);
}

std::vector<uint8> ForestFile_BuildOld(const ForestTree* atTrees, int32 nCount) {
    return ForestFile_BuildVersion(atTrees, nCount, ForestFile_zOldBanner, 0);
}

int ForestFile_Write(const char* zPath, const std::vector<uint8>& anImage) {
    if (TaskFiles_WriteWhole(zPath, anImage.data(), (int32)anImage.size())) return 1;
    Error_Warning("Forest data file %s could not be written", zPath);
    return 0;
}
