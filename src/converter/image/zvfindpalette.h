// Palettes and colour reduction: a histogram of the colours of one or more images, a palette of
// at most 256 colours picked from it, the remapping of images onto the current palette (with
// optional error diffusion), palette files, and the ROM palette block that paletted textures,
// pictures and sprite files carry at their end. The current palette is one library-wide table
// that the commands build, load and use in turn.
#pragma once

#include <vector>

#include "base/qtypes.h"

struct GfxImage;

#define FINDPALETTE_MAX_COLOURS 256
// Bytes of a palette file: header, two words, 256 entries.
#define FINDPALETTE_FILE_SIZE (16 + 1024)

// The current palette (0xAARRGGBB) and its number of valid entries.
extern uint32 FindPalette_anPalette[FINDPALETTE_MAX_COLOURS];
extern int32 FindPalette_nPaletteColours;
// Buckets of the histogram in use.
extern int32 FindPalette_nTotalColours;

// The 20-bit bucket of a colour: A >> 4, R >> 3, G >> 2, B >> 3.
uint32 FindPalette_Pack(uint32 nARGB);
// Empties the histogram.
void FindPalette_ResetHistogram(void);
// Counts every pixel of the image.
void FindPalette_AddImage(const GfxImage* ptImage);
// Picks a palette of nColours (1 to 256) from the histogram into the current palette.
void FindPalette_PickPalette(int32 nColours);
// A paletted copy of the image on the current palette's entries nFirst to nLast (inclusive).
void FindPalette_RemapImage(GfxImage* ptNew, const GfxImage* ptImage, int32 nFirst, int32 nLast);
// Writes the current palette as a palette file (through a temporary file); true when written.
int WritePalette(const char* zFilename, int32 nColours);
// Appends the ROM palette block of a paletted image for the current OutputMode; false after
// reporting a mode the block has no form for (the header is written all the same).
int WriteROMPalette(std::vector<uint8>* ptOut, const GfxImage* ptImage, int32 nConversionMode, int32 isTransparency,
                    int32 isSemiTransparency, int32 nTransparentColour);

void FindPalette_Register(void);
void FindPalette_Exit(void);
