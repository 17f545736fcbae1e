// Forests: one placed `Forest` object stands for many trees of one model. The trees live in the
// forest's data file (forestfile.h) or are scattered over its square area from the editor; the
// forest keeps them in a 2-D tree of alternating x and y median splits, so that drawing, line of
// sight, traces and ground probes visit only the trees near the query. One proxy rigid object is
// moved onto each candidate tree in turn and answers for it, so no tree has a task or a model
// instance of its own. Drawing (forestcull.cpp) streams the visible trees, nearest first, to the
// render method "DrawForest" (forestrender.h).
#pragma once

#include "base/qtypes.h"
#include "base/vector3.h"
#include "environment/forestfile.h"
#include "world/modelobj.h"
#include "world/rigidmodelobj.h"

struct World;

#define FOREST_MODEL_NAME_SIZE 16
#define FOREST_PATH_SIZE 255
#define FOREST_PLANES 7
#define FOREST_PARAMETERS 18
// The task group bit forests carry.
#define FOREST_GROUP_BIT 2u

// A node of the 2-D tree: the tree at the split, the z range of its subtree, the culling mask
// (low byte: the plane that rejected it last; bits 8 to 14: planes known to contain it wholly)
// and the two children. Even depths split on x, odd ones on y.
struct ForestNode {
    ForestTree* ptTree;
    float vMinZ, vMaxZ;
    uint32 nPlaneMask;
    ForestNode* ptLow;
    ForestNode* ptHigh;
};

// One entry of the traversal stack: a node with its cell and depth.
struct ForestStackEntry {
    ForestNode* ptNode;
    float vMinX, vMaxX, vMinY, vMaxY;
    int32 nDepth;
};

struct Forest {
    ModelObj tModelObj;        // the task's own model-object part
    RigidDynCubeObj tProxy;    // placed on one tree at a time
    ForestNode* atNodes;       // one block per build, the root first
    ForestStackEntry* atStack;  // one entry per level of the 2-D tree
    ForestTree* atTrees;
    World* ptWorld;
    Vector3d tPosition;        // "Position"
    char zModel[FOREST_MODEL_NAME_SIZE];
    char zOldPath[FOREST_PATH_SIZE];
    char zPath[FOREST_PATH_SIZE];
    float vAreaSize;           // metres, the side of the square centred on the position
    float vBuiltArea;
    float vBrushSize;
    float vDensity;            // trees per square metre
    float vCutoff;             // world units
    float vViewCutoff;         // metres
    float vRotationRange, vXScaleRange, vYScaleRange, vZScaleRange;
    float vRadius;             // of the model's first level about its centre
    float vHeight;
    int32 nLevelId;
    int32 nTrees;
    int32 nLevels;             // of the last 2-D tree build
    int32 nWindLods;
    uint8 isCalculateLight, isUpdate, isRandomize;
    uint8 isNormalize, isBrushDraw, isIsotropic;
    int32 isLoadPending;
    int32 isOldFileSeen;
};

// A plane of the culling table: a point and the outward normal, world coordinates.
struct ForestPlane {
    float tPoint[3];
    float tNormal[3];
};

// The light probe of the lightmap gathering: given the trees' probe points and orientations,
// fills one 0x00RRGGBB colour each (Lightmap_GatherPoints, set by Lightmap_Init). Without one,
// "Calculate light" says so and changes nothing.
typedef void (*ForestLightProbe)(const Vector3d* atPoints, const Matrix3* atOrientations, int32 nCount,
                                 uint32* anColours);
void Forest_SetLightProbe(ForestLightProbe pfProbe);

void Forest_RegisterTaskType(void);
void Forest_UnregisterTaskType(void);
uint16 Forest_GetType(void);

// Writes the forest's current-version data file; 1 when it was written.
int Forest_WriteDataFile(Forest* ptForest);
// Reads a file of either version into the tree array (allocated for the current count); may lower
// the count. An unknown version text is fatal.
void Forest_ReadDataFile(Forest* ptForest, const char* zPath);

// Rebuilds the 2-D tree (dropping trees outside the area) and the height bounds.
void Forest_BuildTree(Forest* ptForest);
void Forest_UpdateHeightBounds(Forest* ptForest);
// The random numbers of "Randomize area" (three words, seeded at registration).
float Forest_Random(void);

// Drawing (forestcull.cpp): mode 0 main view, 1 lightmap, 2 environment map.
void Forest_Draw(Forest* ptForest, int32 nMode);
ForestPlane* Forest_GetPlanes(void);
int32 Forest_GetPlaneCount(void);
// Places the proxy on a tree (world position, orientation, scale, radius).
void Forest_PlaceProxy(Forest* ptForest, const ForestTree* ptTree);
// Culling planes and the box test, shared with the tests.
void Forest_BuildFrustum(Forest* ptForest, int32 nMode);
int Forest_TestBoxFrustum(const Forest* ptForest, const float* avMin, const float* avMax, ForestNode* ptNode,
                          int isUpdate);
void Forest_AllocPlanes(void);
void Forest_FreePlanes(void);
