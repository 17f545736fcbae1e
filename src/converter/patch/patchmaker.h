// The patch maker: BuildPatch compares an old and an updated copy of a folder tree and packs every
// new or changed file, with the installer's title, registry key and sub-key as strings, into a
// resource file, by writing a converter script ("buildpatchtemp.qsc") and running it.
// CompilePatch puts an installer program and such a resource file together into one patch file:
// the installer's bytes, the resource file's bytes, then the resource file's size as a 32-bit
// little-endian word, so the installer finds its pack from the end of its own file.
// PatchIgnoreFile keeps a file or a whole folder out of the next comparison.
#pragma once

#include "base/qtypes.h"

// Bytes of a path in the patch maker's lists and commands.
#define PATCHMAKER_PATH_SIZE 260
#define PATCHMAKER_COMPILE_PATH_SIZE 254
#define PATCHMAKER_SCRIPT "buildpatchtemp.qsc"

// Registers the three commands with an empty ignore list; ends, removing the patch script unless
// the option Debug keeps temporary files.
void PatchMaker_RegisterCommands(void);
void PatchMaker_Exit(void);
