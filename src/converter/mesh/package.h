// Model packages: BuildStatic ties the models, virtual models, textures, palettes and animations
// collected since the last package into a package file (".mtp", an IFF FORM "MTP ": the name lists
// and the texture table that gives every texture slot of every virtual model its texture and
// palette) and a resource script that packs the converted files into a texture and a model
// resource file, runs that script and writes the list file of the common set.
//
// The game resolves a model instance's model in its package's MODS list (models that have virtual
// models) or, from 8192 on, in the MODS list of the common package; the package writes those
// positions.
#pragma once

#define PACKAGE_COMMON_INDEX 8192
#define PACKAGE_MAX_TEXTURE_TABLE 10000   // "TEXF", "PALF", "GTT "
#define PACKAGE_MAX_MODEL_TABLE 1000000   // "MODS", "VNAM", "INST"
#define PACKAGE_MAX_NAME_TABLE 20000      // "BANM", "SNDS", "SVOL"

// Writes the package file zPath and the resource script "<temp>/<zName>.asc", then releases the
// virtual models (and, after the first package, makes the dynamic lists active).
void MeshConv_WritePackage(const char* zPath, const char* zName);

// BuildStatic and LoadCommon.
void Package_RegisterCommands(void);
void Package_Exit(void);
