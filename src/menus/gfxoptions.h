// The graphics options the options pages edit: one detail level (High, Medium, Low, Custom) and one
// record of the ten detail values, offered to the menu scripts as natives and constants, the list
// boxes of the choices the device supports, and the options-file lines that restore a profile's
// graphics settings when the file is read back (the file is a script of these natives).
//
// The module's level and record are a scratch copy: the Set natives change only them; the Apply
// natives copy them into a profile; only Config_ApplyDetailSettings hands a profile's settings to
// the renderer. The antialiasing and filtering natives work on the profile directly.
//
// Life cycle: GfxOptions_RegisterNatives at the game's start-up row (level High, block 0; the
// natives, the 19 constants, the options writer's line slot); GfxOptions_UnregisterNatives at the
// matching stop. Main thread only.
#pragma once

#include "base/qtypes.h"
#include "game/options/config.h"

enum { GFXOPTIONS_HIGH = 0, GFXOPTIONS_MEDIUM = 1, GFXOPTIONS_LOW = 2, GFXOPTIONS_CUSTOM = 3 };

void GfxOptions_RegisterNatives(void);
void GfxOptions_UnregisterNatives(void);

// The fourteen lines of a profile's graphics settings, each ended by CR LF, through pfAppend.
void GfxOptions_WriteConfig(const ConfigProfile* ptProfile, void (*pfAppend)(void*, const char*), void* pxText);

// The names of the name table by value: the level below 0 is High and above 3 Custom; the texture
// detail below 0 High and above 2 Ultra Low; water, antialiasing and filtering as the writer maps
// them (other values to the last water name and the first mode names).
const char* GfxOptions_GetDetailLevelName(int32 eLevel);
const char* GfxOptions_GetTextureDetailName(int32 eDetail);
const char* GfxOptions_GetWaterQualityName(int32 eQuality);
const char* GfxOptions_GetAntialiasingName(int32 eMode);
const char* GfxOptions_GetTextureFilteringName(int32 eMode);

int32 GfxOptions_GetCurrentLevel(void);
const ConfigDetail* GfxOptions_GetCurrentSettings(void);
// Level 3 with a record copies that record; every other case copies the level's built-in block.
void GfxOptions_SetLevel(int32 eLevel, const ConfigDetail* ptCustom);
// Stores the current level into a profile, and the current settings when the level is Custom or
// isForce is set.
void GfxOptions_StoreInProfile(ConfigProfile* ptProfile, int isForce);