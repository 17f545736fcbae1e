// Truevision Targa files, the converter's main picture format in both directions: the reader
// fills an image record from any uncompressed or run-length file (colour-mapped, true colour or
// grey, either row order, interleaved), the writer stores an image as 32-bit true colour or
// 8-bit colour-mapped, and the commands MakeTGA and MakeTGARecursive turn images into Targa files.
#pragma once

#include "base/qtypes.h"

struct GfxImage;

// Reads a Targa file into an RGB24 image with alpha; true on success, a failure is reported.
int zvReadTGA(GfxImage* ptImage, const char* zFilename);
// The same on a file held in memory (zShortName names it in messages).
int ZvTga_ReadMemory(GfxImage* ptImage, const void* pxData, int32 nSize, const char* zShortName);
// Writes an RGB24 image as 32-bit true colour or a paletted one as 8-bit colour-mapped, through
// a temporary file that replaces the target only when complete. True when written; nothing is
// written for a null image or another type.
int zvWriteTGA(const char* zFilename, const GfxImage* ptImage);
// zvWriteTGA between the progress lines every command prints.
int ZvTga_Write(const char* zFilename, const GfxImage* ptImage);

// The commands on plain names (before the path rules): MakeTGA converts one image, reporting a
// failure; MakeTGARecursive converts every file under the input path whose name matches the
// wildcard, passing over files that do not load.
void ZvTga_MakeTGA(const char* zSource, const char* zTarget);
void ZvTga_MakeTGARecursive(const char* zPattern);

// Registers MakeTGA and MakeTGARecursive.
void ZvTga_Register(void);
