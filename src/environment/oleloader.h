// The terrain loader: an `OLELoader` task placed in a level (or by the editor) swaps the world's
// tiled terrain. Every update unloads what is there (the tiled terrain and every `HeightMap` and
// `TextureModifier` of the loader's task tree, which edit it) and loads the tiled terrain its
// "Terrain filename" names; deleting the loader unloads. A name whose texture file ("<name>.tex")
// is neither a loaded resource nor on disk loads nothing and reads "file not found" afterwards.
#pragma once

#include "base/qtypes.h"
#include "task/qtask.h"

#define OLELOADER_NAME_SIZE 256

struct OLELoader {
    QTask tQTask;
    char zTerrainFilename[OLELOADER_NAME_SIZE];
    uint8 isAutoLoad;  // stored and edited; every update loads whatever it says
    uint8 isCreated;   // set at Create, read by nothing
    uint8 isLoad;      // push buttons, stored only
    uint8 isUnload;
};

void OLELoader_RegisterTaskType(void);
void OLELoader_UnregisterTaskType(void);
uint16 OLELoader_GetType(void);
