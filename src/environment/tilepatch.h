// The tiled terrain's height and texture patches: editor objects that refine one square cell of
// the world's octree. A `HeightMap` lays a grid of 8-bit heights over its cell, a
// `TextureModifier` a bitmap of one bit per texel tied to a material index. Each owns one entry
// ("tile") of the world's height or bitmap table (tiledterrain.h), publishes a patch record that
// the terrain queries read (indexed by its place in its kind's list of at most 256 patches), and
// while the octree walk is inside its box it is pushed on its kind's stack of active patches.
// Where the ground in a cell spans more than one cell vertically, a patch clones itself into a
// column of copies one cell apart, held by one holder task under it; copies share its list
// index, tile and record.
#pragma once

#include "app/random.h"
#include "base/qtypes.h"
#include "base/vector3.h"
#include "world/qobj.h"

struct World;

#define TILEPATCH_MAX_PATCHES 256
#define TILEPATCH_HEIGHT_STACK 24
#define TILEPATCH_MODIFIER_STACK 20

enum TilePatchKind { TILEPATCH_HEIGHTMAP = 0, TILEPATCH_TEXTUREMODIFIER = 1 };

// The record a patch publishes for the terrain queries.
struct TilePatchRecord {
    int32 nMaterialIndex;
    int32 nShift;  // a texel covers 2^shift world units
    int32 nUnused0;
    int32 nLevelShift;
    float vTexelScale;
    int32 nUnused1;
    double vOriginX, vOriginY;  // the cell's corner
    uint8* pbData;              // the tile's data; null while the patch is updated
};

struct TilePatch {
    DynCubeObj tObj;
    Vector3d tPosition;
    int32 nLevel;
    int32 nSize;
    uint8 isEdit;
    uint8 isSave;  // stored and shown only, like the buttons and smoothing values below
    uint8 isFixupAll;
    uint8 isAutoSmooth;
    uint8 isMultipleHeight;
    uint8 isAutoSmoothAll;
    uint8 isTraceTop;
    uint8 isSaveButton;
    int32 nBitmapID;
    int32 nNormalSmooth, nBlurSmooth, nHeightSmooth;
    int32 nMaterialIndex;
    // Not parameters.
    int32 eKind;
    World* ptWorld;
    Vector3d tBoxMin, tBoxMax;
    int32 nPrevBitmapID;
    int32 nListIndex;  // -1 until the first update
    int32 nShift, nLevelShift;
    uint8 isCopy, isFirstUpdate, isVisible;
    QTask* ptCopyHolder;
};

// The active stacks the terrain queries read.
struct TilePatchStacks {
    int32 anHeight[TILEPATCH_HEIGHT_STACK];
    int32 nHeightDepth;  // pushes beyond the 24 entries are counted, not stored
    int32 nCurrentHeightPatch;  // list index + 1, 0 for none
    int32 anModifier[TILEPATCH_MODIFIER_STACK];
    int32 nModifiers;
    uint32 nPackedModifiers;  // the four newest modifiers, list index + 1 a byte, newest lowest
};
extern TilePatchStacks TilePatch_tStacks;

void HeightMap_RegisterTaskType(void);
void HeightMap_UnregisterTaskType(void);
void TextureModifier_RegisterTaskType(void);
void TextureModifier_UnregisterTaskType(void);
uint16 HeightMap_GetType(void);
uint16 TextureModifier_GetType(void);

// A kind's patch record of a list index (null outside the list), and its count of patches.
const TilePatchRecord* TilePatch_GetRecord(int32 eKind, int32 nListIndex);
int32 TilePatch_GetCount(int32 eKind);
// Empties the stacks, counts, current height patch and packed register (before a query).
void TilePatch_ResetStacks(void);
// The box of the cell of level nLevel (half-size 2^30 >> nLevel units) that holds the point: its
// corners are multiples of the cell's side in the world's integer coordinates.
void TilePatch_SnapCell(const World* ptWorld, const Vector3d* ptPoint, int32 nLevel, Vector3d* ptMin, Vector3d* ptMax);

// The ground under a point: up to five probes of 2^29 units down from vStartAbove over it (the
// second probe form, which also collects ground materials, with isWithMaterials) until one hits;
// the point's own height without a hit.
double TilePatch_ProbeGround(World* ptWorld, const Vector3d* ptPoint, double vStartAbove, int isWithMaterials);
// Clears the inherited handlers of the object events a patch does without (entering and leaving,
// line of sight, traces, heights, materials, collisions); only events that exist are cleared.
void TilePatch_ClearInherited(uint16 eType);

// Seeds a patch generator; seeded alike at registration and at each Create.
void TilePatch_SeedRandom(RandomState* ptRandom);

// The vertical column of copies of a patch at ground height z: nSamples random points of the cell
// around ptPosition are probed 2^29 units down from vStartAbove over the position; pfNewCopy is
// called with the height of every cell above and below that the sampled ground reaches.
typedef void (*TilePatchNewCopyFn)(void* pxPatch, double z);
void TilePatch_MakeColumn(World* ptWorld, const Vector3d* ptPosition, double z, int32 nLevel, int32 nSamples,
                          double vStartAbove, RandomState* ptRandom, TilePatchNewCopyFn pfNewCopy, void* pxPatch);

// The side of a patch of "Size" n: 256, 128, 64, 32, 16 or 8 (rounded down; below 16 gives 8).
int32 TilePatch_RoundSize(int32 nSize);
