// The converter's settings and the option table. The settings are one set of library-wide
// integers shared by the exported setters, the command line and converter scripts; the option
// table binds a name to a setting (or to a module's variable) for the command line and, for
// integer and string options, as a script variable. Verbosity and ErrorLevel belong to the
// channels (zvreport.h).
#pragma once

#include "base/qtypes.h"
#include "converter/zarvelapi.h"

#define ZARVEL_MAXOPTIONS 256
// Saved values of each setting stack.
#define ZARVEL_STACK_SIZE 16

// Texture formats (ConversionMode).
#define ZARVEL_FORMAT_PALETTE4 0
#define ZARVEL_FORMAT_PALETTE8 1
#define ZARVEL_FORMAT_ARGB1555 2
#define ZARVEL_FORMAT_ARGB8888 3
#define ZARVEL_FORMAT_ARGB4444 4
#define ZARVEL_FORMAT_RGB565 5
#define ZARVEL_FORMAT_INTENSITY8 6
#define ZARVEL_FORMAT_BUMPMAP 7

// Output platforms (OutputMode).
#define ZARVEL_PLATFORM_PC_GLIDE 0
#define ZARVEL_PLATFORM_PC_SOFTWARE 1
#define ZARVEL_PLATFORM_DREAMCAST 2
#define ZARVEL_PLATFORM_PSX 3
#define ZARVEL_PLATFORM_N64 4

// The settings. Each is also the script variable (and, where the hub adds it to the option
// table, the command-line option) of the name behind "Zarvel_n".
extern int32 Zarvel_nOutputMode;
extern int32 Zarvel_nConversionMode;
extern int32 Zarvel_nTransparentColour;
extern int32 Zarvel_nDither;
extern int32 Zarvel_nTransparency;
extern int32 Zarvel_nHalfSize;
extern int32 Zarvel_nIncludePalette;
extern int32 Zarvel_nTextureScaleFactor;
extern int32 Zarvel_nAutoMipMap;
extern int32 Zarvel_nDebug;  // keep temporary files
extern int32 Zarvel_nSemiTransparency;
extern int32 Zarvel_nEqualTileCheck;
extern int32 Zarvel_nFlipTileCheck;
extern int32 Zarvel_nAutoVQ;  // console textures of 64 and more are vector-quantised

// The setting stacks: push saves the setting and sets the new value, pop restores the saved one.
// More than ZARVEL_STACK_SIZE nested pushes, or a pop without a push, fail an assertion before
// the stack is touched.
void Zarvel_PushAutoMipMap(int32 nValue);
void Zarvel_PopAutoMipMap(void);
void Zarvel_PushImageConversionMode(int32 nValue);
void Zarvel_PopImageConversionMode(void);
void Zarvel_PushTextureScaleFactor(int32 nValue);
void Zarvel_PopTextureScaleFactor(void);
void Zarvel_PushEqualCheckEnabled(int32 nValue);
void Zarvel_PopEqualCheckEnabled(void);

// One row of the option table, added by zvNewOption.
struct ZarvelOption {
    const char* zName;    // borrowed; also the script variable's name for types 1 and 2
    const char* zSyntax;  // shown behind the name in the usage, or null
    const char* zHelp;    // one-line help, or null
    int32 eType;          // ZARVEL_OPTION_FLAG, _INT or _STRING
    void* pxData;
    int32 nDataSize;
};

// Number of options in the table.
int32 Zarvel_GetOptionCount(void);
// Option nOption, 0 up to the count.
const ZarvelOption* ZvSettings_GetOption(int32 nOption);
// The option of exactly that name (letter case counts), or null.
const ZarvelOption* ZvSettings_FindOption(const char* zName);

// Empties the option table and the setting stacks and sets every setting to its value at start.
void ZvSettings_Init(void);
