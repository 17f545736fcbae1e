// Image grabbing, tile comparison and the sprite file writer. A grab hands a rectangle of a
// loaded image to the converter of the output platform; the sprite writer grabs a list of
// rectangles (the frames of an animation, the tiles of a picture), stores identical frames once
// and writes them with an animation table that says which stored frame shows where.
#pragma once

#include "base/qtypes.h"
#include "converter/texture/zvpc.h"

struct GfxImage;

// Frames of one animation definition, and records of one sprite file.
#define GRABIMAGE_MAX_FRAMES 1024

// Frame flags of an animation begun with BeginSwappedAnim.
#define GRABIMAGE_FLAG_SWAP_FIRST 0x2000000
#define GRABIMAGE_FLAG_SWAP_LAST 0x4000000

struct GrabRect {
    int32 nLeft, nTop, nRight, nBottom;  // right and bottom exclusive
};

// One rectangle to grab; writers keep arrays of them, each cleared to 0 before use.
struct GrabImageRecord {
    GfxImage* ptImage;
    GrabRect tSourceRect;  // what is grabbed; copied from tDestRect by the preparation
    GrabRect tDestRect;    // what the caller asks for
    ConvTexture tConvTexture;
    int32 nFrameValue;   // the display time of an animation frame, the tile width of a picture tile
    int32 nUniqueFrame;  // set by the sprite writer
};

// What a sprite file is written with.
struct GrabAnimProperties {
    int32 nScaleFactor;
    int32 isPositions;  // entries carry the tile's position (pictures)
    int32 nImageWidth, nImageHeight;
    int32 nWidth, nHeight;  // entries across and down; their product is the record count
    int32 isSwap;
};

// Copies tDestRect into the source rectangle; 1.
int GrabImage_Prepare(GrabImageRecord* ptRecord);
// Converts the source rectangle for the output platform; true on success (an empty rectangle
// succeeds without data). Failures are reported and leave the data empty.
int GrabImage(GrabImageRecord* ptRecord);
// Copies the source record's rectangle (pixels and alpha) into the destination record's image
// at the destination's source-rectangle corner; both images of the same type.
void zvCopyGrabImage(GrabImageRecord* ptDestination, const GrabImageRecord* ptSource);
// Bits: 1 identical, and with FlipTileCheck 2 mirrored left to right, 4 flipped top to bottom,
// 8 turned by 180 degrees. 0 with EqualTileCheck off, for different sizes, and for conversion
// modes other than Palette4, Palette8 and ARGB1555.
int32 TileCompare_IsEqual(const ConvTexture* ptFirst, const ConvTexture* ptSecond, int32 nConversionMode);
// Grabs every record and writes the sprite file (through a temporary file); frees the records'
// pixel data. True when the file was written.
int GrabImage_CreateAnim(GrabImageRecord* ptRecords, const GrabAnimProperties* ptProps, int32 nArraySize,
                         const char* zTarget);

// The animation commands (NewAnim, BeginAnim, BeginSwappedAnim, AddAnimFrame, MakeAnim, EndAnim)
// and MakeSprite.
void GrabImage_Register(void);
void GrabImage_Exit(void);
