// The forest renderer: the "Direct3D" mode's "DrawForest" method. It takes the command stream of a
// forest's draw (begin, one command per visible tree, end) and transforms each tree's mesh parts
// on the processor into the mode's dynamic vertex and index buffers, so that all trees of a forest
// go out in a few large batches. Per tree model it keeps, once, the wind entries of its parts and
// the triangles of its leaf part (at most 20 models); near trees bend in the wind, and with the
// high-quality option the leaves are drawn back to front through the sorted drawing and cross-fade
// between detail levels.
#pragma once

#include "base/matrix3.h"
#include "base/qtypes.h"
#include "base/vector3.h"
#include "render/mtp.h"

struct TransContext;

#define FORESTRENDER_MAX_MODELS 20
#define FORESTRENDER_WIND_CHANNELS 16

enum ForestCommand { FORESTCOMMAND_BEGIN = 0, FORESTCOMMAND_TREE = 1, FORESTCOMMAND_END = 2 };
enum ForestDrawMode { FORESTMODE_VIEW = 0, FORESTMODE_LIGHTMAP = 1, FORESTMODE_ENVMAP = 2 };

// One draw command. The proxy is the forest's stand-in object as it stands on the tree: its
// model (null: the renderer's default model), world placement, scale, bounding radius and the
// detail level the model object itself would choose.
struct ForestDrawCommand {
    LODVirModel* ptModel;
    Vector3d tPosition;
    Matrix3 tOrientation;
    float tScale[3];
    float vRadius;
    int32 nObjectLod;
    const TransContext* ptCamera;
    int32 nTrees;      // begin only
    int32 nLevelId;
    int32 nWindLods;   // begin and tree
    int32 nCommand;
    int32 nMode;
    uint32 nLightColour;  // tree only
};

// The wind at one tree, for the two bending channels: the direction (x, y), the near end of the
// tree's extent along the wind, and per channel the value there and its slope along the wind.
struct ForestWindState {
    float vWx, vWy;
    float vNear;
    float avValue[2];
    float avSlope[2];
};
// Fills the state for a tree at camera-relative (x, y) whose extent along the wind is twice
// vHalfLength; 0 when no wind is in force.
typedef int (*ForestWindQuery)(float x, float y, float vHalfLength, ForestWindState* ptOut);
void ForestRender_SetWindQuery(ForestWindQuery pfQuery);

void ForestRender_Init(void);
void ForestRender_Shutdown(void);
// The "DrawForest" method.
int32 ForestRender_Command(void* pxCommand);
// Called when the mode unloads a mesh: the entry of a model that holds it is freed.
void ForestRender_FreeForest(const MeshHeader* ptHeader);
void ForestRender_SetHighQuality(int isOn);
void ForestRender_SetWind(int isOn);
int ForestRender_IsHighQuality(void);
int ForestRender_IsWind(void);
// The level's fog for the lit trees (colour 0x00RRGGBB, exponential density); none by default.
void ForestRender_SetFog(uint32 nColour, float vDensity);

// For tests: the number of model entries, and the detail choice of the high-quality option.
int32 ForestRender_GetModelCount(void);
struct ForestLodChoice {
    int32 nLevel;
    int32 nNext;   // -1: none
    float vBlend;
};
ForestLodChoice ForestRender_SelectLod(const ForestDrawCommand* ptCommand, float vDistanceFactor);
