// LightmapInfo: the task a level places under a group of rigid model objects (a building, or the
// level's root) to give them their model lightmaps. After the level's object file has run it walks
// the objects below its parent with the named event "EnumerateLightmapVirModels", names an item for
// every lightmapped mesh level of detail and has each item's set loaded or made blank. In the
// editor its buttons repeat the walk ("Update lightmaps" keeps the sets there are, "Calculate
// lightmaps" replaces every one by a blank set). "Texels allocated" counts the texels of the sets.
//
// A nested LightmapInfo owns its subtree: the outer walk stops at the object that holds it.
#pragma once

#include "base/qtypes.h"
#include "task/qtask.h"

#define LIGHTMAPINFO_FILENAME_SIZE 16

struct LightmapInfo {
    QTask tQTask;
    uint8 isPropagate, isUpdateAllAndSave, isUpdate, isCalculateAllAndSave, isCalculate, isShowTexelNormals;
    int32 nHemicubeResolution;
    int32 nLastPassTexels;
    int32 nTexelsAllocated;
    int32 anUnshown[5];
    float avIndoorsAmbient[4];
    char zFilename[LIGHTMAPINFO_FILENAME_SIZE];
};

void LightmapInfo_RegisterTaskType(void);
void LightmapInfo_UnregisterTaskType(void);
uint16 LightmapInfo_GetType(void);
uint16 LightmapInfo_GetEnumerateEvent(void);
