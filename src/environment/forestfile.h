// Forest data files: the trees of one placed forest (position, orientation, scale and baked light
// of each) in a file of their own beside the level's object file. The current version starts with
// the text "\nVer. 3.0\n" and holds 40-byte records; the older one, written by the forest compiler
// tool, starts with that tool's banner and holds 36-byte records without the light colour. Both are
// read; only the current one is written, through a temporary file so that a failed write never
// costs the trees already on disk.
#pragma once

#include <vector>

#include "base/matrix3.h"
#include "base/qtypes.h"
#include "base/vector3.h"

#define FOREST_RECORD_SIZE 40
#define FOREST_OLD_RECORD_SIZE 36

// One tree: its base relative to the forest's position (world units), its orientation, its scale
// along the model's axes and its baked light colour 0x00RRGGBB.
struct ForestTree {
    Vector3 tPosition;
    Matrix3 tOrientation;
    Vector3 vScale;
    uint32 nLightColour;
};

// The version text of the current files and the banner of the old tool's files.
extern const char ForestFile_zVersion[];
extern const char ForestFile_zOldBanner[];
int32 ForestFile_GetOldBannerLength(void);

// What ForestFile_Parse found.
enum ForestFileResult {
    FORESTFILE_SHORT,    // no record after the version text: nothing read, the count kept
    FORESTFILE_UNKNOWN,  // the version text is neither: the caller reports it
    FORESTFILE_CURRENT,
    FORESTFILE_OLD,
};

// Reads a file image into atTrees, which holds *pnCount trees; lowers *pnCount to the whole
// records there are (never raises it). Old-version trees keep their light colour. Every size is
// checked against nSize before it is read.
ForestFileResult ForestFile_Parse(const uint8* pnData, int64 nSize, ForestTree* atTrees, int32* pnCount);

// The image of a current-version file for the trees.
std::vector<uint8> ForestFile_Build(const ForestTree* atTrees, int32 nCount);
// The same in the old tool's format (what old levels carry; used to test their conversion).
std::vector<uint8> ForestFile_BuildOld(const ForestTree* atTrees, int32 nCount);

// Writes the image to zPath through a temporary file; 1 when the file now holds it. A failure is
// reported as a warning and leaves whatever was at zPath.
int ForestFile_Write(const char* zPath, const std::vector<uint8>& anImage);
