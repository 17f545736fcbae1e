// The world octree: registration, moves and removal of objects by the smallest cell holding their
// integer box, node pruning, the cached query start and the tree dump. Called by every object that
// has a place in a level, many times per tick: the move path allocates nothing while the pool has
// nodes. Invariant: an object's node cell contains its integer box, and every node but the root
// holds an object or a child.
#include "world/world.h"

#include <cmath>
#include <cstring>

#include "base/error.h"
#include "base/file.h"
#include "base/mem.h"

#include "world/worldquery.h"
#include "world/worldslots.h"

World* World_ptCurrentWorld;
static World* world_ptLiveWorlds;  // every world made and not yet deleted, newest first
static QTaskList* world_ptTaskList;

#define WORLD_TASK_LIST_SIZE 256

void World_InitTaskList(void) { world_ptTaskList = QTaskList_New(WORLD_TASK_LIST_SIZE); }

void World_FreeTaskList(void) {
    if (world_ptTaskList) QTaskList_Free(world_ptTaskList);
    world_ptTaskList = nullptr;
}

QTaskList* World_GetTaskList(void) { return world_ptTaskList; }

static const double WORLD_COORD_MIN = -1073741824.0;  // -2^30
static const double WORLD_COORD_MAX = 1073741823.0;   // 2^30 - 1

// ============================================================================================
// COORDINATES AND CELL SIZES
// ============================================================================================

// Clamped rather than folded: a coordinate outside the root cell (or NaN) would otherwise have no
// defined integer and an object could land in a cell that does not contain it.
int32 World_ToCellCoord(const World* ptWorld, int32 nAxis, double v) {
    if (std::isnan(v)) v = 0.0;
    // Truncated through an integer where it holds the value (a library call otherwise): the
    // same number either way.
    double vWhole = std::fabs(v) < 4.0e18 ? (double)(int64)v : std::trunc(v);
    double vCell = vWhole + (double)ptWorld->anOffset[nAxis];
    if (vCell < WORLD_COORD_MIN) vCell = WORLD_COORD_MIN;
    if (vCell > WORLD_COORD_MAX) vCell = WORLD_COORD_MAX;
    return (int32)vCell;
}

int32 World_ToCellRadius(double vRadius) {
    if (!(vRadius > 0.0)) return 0;
    if (vRadius > 2147483647.0) return 2147483647;
    return (int32)vRadius;
}

// The cell half-size for an xor mask of two corners: the highest differing bit, in 2^13..2^30.
static inline uint32 World_HalfSizeFromMask(uint32 nMask) {
    if (nMask == 0) return WORLD_MIN_HALFSIZE;
    int nBit = 31 - __builtin_clz(nMask);
    if (nBit >= WORLD_ROOT_LEVEL) return WORLD_ROOT_HALFSIZE;
    uint32 nHalf = 1u << nBit;
    return nHalf < WORLD_MIN_HALFSIZE ? WORLD_MIN_HALFSIZE : nHalf;
}

uint32 World_CellHalfSize(int32 x1, int32 y1, int32 z1, int32 x2, int32 y2, int32 z2) {
    return World_HalfSizeFromMask(((uint32)x1 ^ (uint32)x2) | ((uint32)y1 ^ (uint32)y2) | ((uint32)z1 ^ (uint32)z2));
}

// Ends of a centre-and-radius box are clamped to the root cell so that the mask stays meaningful
// for radii that reach past the world (they land in the root).
static inline int32 World_ClampEnd(int64 n) {
    if (n < -1073741824LL) return -1073741824;
    if (n > 1073741823LL) return 1073741823;
    return (int32)n;
}

static uint32 World_BoxHalfSize(const int32* anCentre, int32 nRadius) {
    uint32 nMask = 0;
    for (int i = 0; i < 3; i++) {
        int32 nLo = World_ClampEnd((int64)anCentre[i] - nRadius);
        int32 nHi = World_ClampEnd((int64)anCentre[i] + nRadius);
        nMask |= (uint32)nLo ^ (uint32)nHi;
    }
    return World_HalfSizeFromMask(nMask);
}

static void World_ToCell(const World* ptWorld, const Vector3d* ptPos, int32* anOut) {
    anOut[0] = World_ToCellCoord(ptWorld, 0, ptPos->vX);
    anOut[1] = World_ToCellCoord(ptWorld, 1, ptPos->vY);
    anOut[2] = World_ToCellCoord(ptWorld, 2, ptPos->vZ);
}

// Integer box of a world box (max exclusive) as its min corner and half-size; an empty or inverted
// axis counts as one unit wide.
static uint32 World_BoxCell(const World* ptWorld, const Vector3d* ptMin, const Vector3d* ptMax, int32* anMin) {
    int32 anMax[3];
    World_ToCell(ptWorld, ptMin, anMin);
    World_ToCell(ptWorld, ptMax, anMax);
    uint32 nMask = 0;
    for (int i = 0; i < 3; i++) {
        int32 nLast = anMax[i] > anMin[i] ? anMax[i] - 1 : anMin[i];
        nMask |= (uint32)anMin[i] ^ (uint32)nLast;
    }
    return World_HalfSizeFromMask(nMask);
}

static float World_BoxRadius(const Vector3d* ptMin, const Vector3d* ptMax) {
    double dx = ptMax->vX - ptMin->vX, dy = ptMax->vY - ptMin->vY, dz = ptMax->vZ - ptMin->vZ;
    return (float)(0.5 * std::sqrt(dx * dx + dy * dy + dz * dz));
}

static inline int32 World_ChildIndex(uint32 nHalfSize, int32 nX, int32 nY, int32 nZ) {
    return (((uint32)nX & nHalfSize) ? 1 : 0) | (((uint32)nY & nHalfSize) ? 2 : 0) | (((uint32)nZ & nHalfSize) ? 4 : 0);
}

// True when the point lies in the node's cell: every step from the root chose the point's bits.
static int WorldNode_ContainsPoint(const WorldNode* ptNode, int32 nX, int32 nY, int32 nZ) {
    for (; ptNode->ptParent; ptNode = ptNode->ptParent)
        if (World_ChildIndex(ptNode->ptParent->nHalfSize, nX, nY, nZ) != ptNode->nChildIndex) return 0;
    return 1;
}

// ============================================================================================
// NODES
// ============================================================================================

void WorldNode_Init(WorldNode* ptNode, uint32 nHalfSize, int32 nChildIndex, int32 nTreeIndex) {
    memset(ptNode, 0, sizeof(*ptNode));
    ptNode->nHalfSize = nHalfSize;
    ptNode->nChildIndex = nChildIndex;
    ptNode->nTreeIndex = nTreeIndex;
}

// Node lists and the always-drawn list share the object's two links.
static inline void World_LinkHead(DynCubeObj** pptHead, DynCubeObj* ptObject) {
    ptObject->ptPrevInNode = nullptr;
    ptObject->ptNextInNode = *pptHead;
    if (*pptHead) (*pptHead)->ptPrevInNode = ptObject;
    *pptHead = ptObject;
}

static inline void World_UnlinkFrom(DynCubeObj** pptHead, DynCubeObj* ptObject) {
    if (ptObject->ptPrevInNode) ptObject->ptPrevInNode->ptNextInNode = ptObject->ptNextInNode;
    else if (*pptHead == ptObject) *pptHead = ptObject->ptNextInNode;
    if (ptObject->ptNextInNode) ptObject->ptNextInNode->ptPrevInNode = ptObject->ptPrevInNode;
    ptObject->ptPrevInNode = nullptr;
    ptObject->ptNextInNode = nullptr;
}

void WorldNode_LinkObject(WorldNode* ptNode, DynCubeObj* ptObject) {
    World_LinkHead(&ptNode->ptObjects, ptObject);
    ptObject->ptWorldNode = ptNode;
}

void WorldNode_UnlinkObject(WorldNode* ptNode, DynCubeObj* ptObject) { World_UnlinkFrom(&ptNode->ptObjects, ptObject); }

void WorldNode_ChildCentre(const WorldNode* ptNode, const Vector3d* ptCentre, int32 nChild, Vector3d* ptOut) {
    double vStep = (double)(ptNode->nHalfSize >> 1);
    // Below the root a set bit means the upper half; at the root bit 30 is the sign, so a set bit
    // means the negative half.
    double vSign = ptNode->ptParent ? 1.0 : -1.0;
    ptOut->vX = ptCentre->vX + ((nChild & 1) ? vSign : -vSign) * vStep;
    ptOut->vY = ptCentre->vY + ((nChild & 2) ? vSign : -vSign) * vStep;
    ptOut->vZ = ptCentre->vZ + ((nChild & 4) ? vSign : -vSign) * vStep;
}

// A node from the pool; an exhausted pool grows by as many nodes as it has, so the tree never
// links a missing node.
static WorldNode* World_NewNode(World* ptWorld) {
    MemPool* ptPool = &ptWorld->tNodePool;
    if (ptPool->nAllocatedBlocks == ptPool->nBlocks) MemPool_Grow(ptPool, ptPool->nBlocks > 64 ? ptPool->nBlocks : 64);
    return static_cast<WorldNode*>(MemPool_Alloc(ptPool));
}

static void World_FreeNode(World* ptWorld, WorldNode* ptNode) {
    WorldNode* ptParent = ptNode->ptParent;
    ptParent->aptChild[ptNode->nChildIndex] = nullptr;
    ptParent->bChildMask &= (uint8)~(1u << ptNode->nChildIndex);
    MemPool_Free(&ptWorld->tNodePool, ptNode);
}

// ============================================================================================
// TREE OPERATIONS
// ============================================================================================

World* World_Create(int32 nNodes) {
    World* ptWorld = static_cast<World*>(Mem_Alloc((int32)sizeof(World), 8, __FILE__, __LINE__));
    memset(ptWorld, 0, sizeof(*ptWorld));
    MemPool_Init(&ptWorld->tNodePool, (int32)sizeof(WorldNode), nNodes, 0, (int32)alignof(WorldNode));
    ptWorld->ptRoot = World_NewNode(ptWorld);
    WorldNode_Init(ptWorld->ptRoot, WORLD_ROOT_HALFSIZE, 0, 0);
    World_UpdateQueryStart(ptWorld, 0);
    World_ResetQueryLists();
    ptWorld->ptNextLiveWorld = world_ptLiveWorlds;
    world_ptLiveWorlds = ptWorld;
    return ptWorld;
}

void World_FreeNodeTree(World* ptWorld, WorldNode* ptNode) {
    for (int i = 0; i < 8; i++)
        if (ptNode->aptChild[i]) World_FreeNodeTree(ptWorld, ptNode->aptChild[i]);
    MemPool_Free(&ptWorld->tNodePool, ptNode);
}

// Objects still in a world that goes away keep no link into its freed nodes: a later removal or
// deletion of such an object then finds it unregistered.
static void World_ForgetObjects(WorldNode* ptNode) {
    for (int i = 0; i < 8; i++)
        if (ptNode->aptChild[i]) World_ForgetObjects(ptNode->aptChild[i]);
    while (DynCubeObj* ptObject = ptNode->ptObjects) {
        ptNode->ptObjects = ptObject->ptNextInNode;
        ptObject->ptWorldNode = nullptr;
        ptObject->ptPrevInNode = nullptr;
        ptObject->ptNextInNode = nullptr;
    }
}

void World_Delete(World* ptWorld) {
    if (!ptWorld) return;
    for (World** pptLive = &world_ptLiveWorlds; *pptLive; pptLive = &(*pptLive)->ptNextLiveWorld) {
        if (*pptLive != ptWorld) continue;
        *pptLive = ptWorld->ptNextLiveWorld;
        break;
    }
    World_ForgetObjects(ptWorld->ptRoot);
    if (ptWorld->pxTiledTerrain && World_GetSlots()->pfFreeTiledTerrain)
        World_GetSlots()->pfFreeTiledTerrain(ptWorld);
    World_FreeNodeTree(ptWorld, ptWorld->ptRoot);
    MemPool_Exit(&ptWorld->tNodePool);
    Mem_Free(ptWorld);
}

WorldNode* World_GetRootNode(World* ptWorld, int32 nTreeIndex) {
    (void)nTreeIndex;
    return ptWorld->ptRoot;
}

void World_InsertObject(WorldNode* ptStartNode, World* ptWorld, DynCubeObj* ptObject, uint32 nHalfSize, int32 nX,
                        int32 nY, int32 nZ) {
    ptWorld->isQueryStartValid = 0;
    WorldNode* ptNode = ptStartNode;
    while (ptNode->nHalfSize > nHalfSize) {
        int32 i = World_ChildIndex(ptNode->nHalfSize, nX, nY, nZ);
        WorldNode* ptChild = ptNode->aptChild[i];
        if (!ptChild) {
            ptChild = World_NewNode(ptWorld);
            WorldNode_Init(ptChild, ptNode->nHalfSize >> 1, i, ptNode->nTreeIndex);
            ptChild->ptParent = ptNode;
            ptNode->aptChild[i] = ptChild;
            ptNode->bChildMask |= (uint8)(1u << i);
        }
        ptNode = ptChild;
    }
    WorldNode_LinkObject(ptNode, ptObject);
}

void World_AscendAndPrune(World* ptWorld, uint32 nTargetHalfSize, uint32 nCurrentHalfSize, WorldNode** pptNode) {
    (void)nCurrentHalfSize;
    WorldNode* ptNode = *pptNode;
    while (ptNode->nHalfSize < nTargetHalfSize && ptNode->ptParent) {
        WorldNode* ptParent = ptNode->ptParent;
        if (!ptNode->bChildMask && !ptNode->ptObjects) World_FreeNode(ptWorld, ptNode);
        ptNode = ptParent;
    }
    *pptNode = ptNode;
}

void World_PruneNodes(WorldNode* ptNode, World* ptWorld) {
    while (ptNode && ptNode->ptParent) {
        WorldNode* ptParent = ptNode->ptParent;
        if (!ptNode->bChildMask && !ptNode->ptObjects) World_FreeNode(ptWorld, ptNode);
        ptNode = ptParent;
    }
}

void World_UpdateQueryStart(World* ptWorld, int32 nTreeIndex) {
    (void)nTreeIndex;
    if (ptWorld->isQueryStartValid) return;
    WorldNode* ptNode = ptWorld->ptRoot;
    Vector3d tCentre = {-(double)ptWorld->anOffset[0], -(double)ptWorld->anOffset[1], -(double)ptWorld->anOffset[2]};
    int32 nLevel = WORLD_ROOT_LEVEL;
    while (!ptNode->ptObjects && ptNode->bChildMask && !(ptNode->bChildMask & (ptNode->bChildMask - 1))) {
        int32 i = __builtin_ctz(ptNode->bChildMask);
        Vector3d tChild;
        WorldNode_ChildCentre(ptNode, &tCentre, i, &tChild);
        tCentre = tChild;
        ptNode = ptNode->aptChild[i];
        nLevel--;
    }
    ptWorld->ptQueryStartNode = ptNode;
    ptWorld->tQueryStartCentre = tCentre;
    ptWorld->nQueryStartLevel = nLevel;
    ptWorld->isQueryStartValid = 1;
}

// ============================================================================================
// OBJECTS
// ============================================================================================

void World_AddObject(World* ptWorld, DynCubeObj* ptObject, const Vector3d* ptPosition, float vRadius, int32 nRegisterKind) {
    (void)nRegisterKind;
    if (ptObject->ptWorldNode) return;
    ptObject->tQObj.tPosition = *ptPosition;
    ptObject->tQObj.vRadius = vRadius;
    ptObject->isInSector = 0;
    int32 an[3];
    World_ToCell(ptWorld, ptPosition, an);
    uint32 nHalf = World_BoxHalfSize(an, World_ToCellRadius(vRadius));
    World_InsertObject(ptWorld->ptRoot, ptWorld, ptObject, nHalf, an[0], an[1], an[2]);
}

// The box goes in along its min corner: the whole box shares the bits above its half-size, so the
// cell is right even when the given position lies outside the box.
void World_AddObjectBox(World* ptWorld, DynCubeObj* ptObject, const Vector3d* ptPosition, const Vector3d* ptBoxMin,
                        const Vector3d* ptBoxMax) {
    if (ptObject->ptWorldNode) return;
    ptObject->tQObj.tPosition = *ptPosition;
    ptObject->tQObj.vRadius = World_BoxRadius(ptBoxMin, ptBoxMax);
    ptObject->isInSector = 0;
    int32 an[3];
    uint32 nHalf = World_BoxCell(ptWorld, ptBoxMin, ptBoxMax, an);
    World_InsertObject(ptWorld->ptRoot, ptWorld, ptObject, nHalf, an[0], an[1], an[2]);
}

void World_MoveObject(World* ptWorld, DynCubeObj* ptObject, const Vector3d* ptNewPosition, float vNewRadius) {
    QObj* ptQObj = &ptObject->tQObj;
    if (ptQObj->tPosition.vX == ptNewPosition->vX && ptQObj->tPosition.vY == ptNewPosition->vY &&
        ptQObj->tPosition.vZ == ptNewPosition->vZ && ptQObj->vRadius == vNewRadius)
        return;
    int32 anNew[3], anOld[3];
    World_ToCell(ptWorld, ptNewPosition, anNew);
    World_ToCell(ptWorld, &ptQObj->tPosition, anOld);
    ptQObj->tPosition = *ptNewPosition;
    ptQObj->vRadius = vNewRadius;
    WorldNode* ptNode = ptObject->ptWorldNode;
    if (!ptNode) return;
    uint32 nA = World_CellHalfSize(anOld[0], anOld[1], anOld[2], anNew[0], anNew[1], anNew[2]);
    uint32 nB = World_BoxHalfSize(anNew, World_ToCellRadius(vNewRadius));
    uint32 nC = ptNode->nHalfSize;
    uint32 nTarget = nB > nA ? nB : nA;
    if (nC == nA && nA == nB) return;
    WorldNode_UnlinkObject(ptNode, ptObject);
    if (nC < nTarget) World_AscendAndPrune(ptWorld, nTarget, nC, &ptNode);
    World_InsertObject(ptNode, ptWorld, ptObject, nB, anNew[0], anNew[1], anNew[2]);
}

// Unlike the radius form this always looks at the box: a box that grows or shrinks in place must
// change cells too, or queries would miss the object.
void World_MoveObjectBox(World* ptWorld, DynCubeObj* ptObject, const Vector3d* ptNewPosition, const Vector3d* ptBoxMin,
                         const Vector3d* ptBoxMax) {
    ptObject->tQObj.tPosition = *ptNewPosition;
    ptObject->tQObj.vRadius = World_BoxRadius(ptBoxMin, ptBoxMax);
    WorldNode* ptNode = ptObject->ptWorldNode;
    if (!ptNode) return;
    int32 an[3];
    uint32 nB = World_BoxCell(ptWorld, ptBoxMin, ptBoxMax, an);
    if (ptNode->nHalfSize == nB && WorldNode_ContainsPoint(ptNode, an[0], an[1], an[2])) return;
    WorldNode_UnlinkObject(ptNode, ptObject);
    while (ptNode->ptParent && (ptNode->nHalfSize < nB || !WorldNode_ContainsPoint(ptNode, an[0], an[1], an[2])))
        World_AscendAndPrune(ptWorld, ptNode->nHalfSize << 1, ptNode->nHalfSize, &ptNode);
    World_InsertObject(ptNode, ptWorld, ptObject, nB, an[0], an[1], an[2]);
}

void World_RemoveObject(World* ptWorld, DynCubeObj* ptObject) {
    WorldNode* ptNode = ptObject->ptWorldNode;
    if (!ptNode) return;
    ptWorld->isQueryStartValid = 0;
    WorldNode_UnlinkObject(ptNode, ptObject);
    World_PruneNodes(ptNode, ptWorld);
    ptObject->ptWorldNode = nullptr;
}

void World_RemoveObjectFromItsWorld(DynCubeObj* ptObject) {
    WorldNode* ptTop = ptObject->ptWorldNode;
    if (!ptTop) return;
    while (ptTop->ptParent) ptTop = ptTop->ptParent;
    for (World* ptWorld = world_ptLiveWorlds; ptWorld; ptWorld = ptWorld->ptNextLiveWorld) {
        if (ptWorld->ptRoot != ptTop) continue;
        World_RemoveObject(ptWorld, ptObject);
        return;
    }
    // Every tree's root belongs to a live world: World_Delete forgets the objects of its own.
    QASSERT_TEXT(0, "World_RemoveObjectFromItsWorld: the object's tree belongs to no live world");
}

void World_AddAlwaysDrawn(World* ptWorld, DynCubeObj* ptObject) { World_LinkHead(&ptWorld->ptAlwaysDrawnObjects, ptObject); }

void World_RemoveAlwaysDrawn(DynCubeObj* ptObject, World* ptWorld) {
    World_UnlinkFrom(&ptWorld->ptAlwaysDrawnObjects, ptObject);
}

// ============================================================================================
// TREE DUMP
// ============================================================================================

static void World_Indent(File* ptFile, int32 nLevel) {
    for (int32 i = 0; i < nLevel; i++) File_Printf(ptFile, " ");
}

static uint32 World_DumpNode(File* ptFile, const WorldNode* ptNode, int32 nLevel) {
    World_Indent(ptFile, nLevel);
    File_Printf(ptFile, "Level %i\n", nLevel);
    uint32 nOwn = 0, nBelow = 0;
    for (const DynCubeObj* ptObject = ptNode->ptObjects; ptObject; ptObject = ptObject->ptNextInNode) {
        World_Indent(ptFile, nLevel);
        const char* zName = QTaskType_GetName(ptObject->tQObj.tQTask.eQTaskType);
        File_Printf(ptFile, "%s\n", zName ? zName : "");
        nOwn++;
    }
    for (int i = 0; i < 8; i++) {
        if (!ptNode->aptChild[i]) continue;
        World_Indent(ptFile, nLevel);
        File_Printf(ptFile, "Child: %i\n", i);
        nBelow += World_DumpNode(ptFile, ptNode->aptChild[i], nLevel + 1);
    }
    World_Indent(ptFile, nLevel);
    File_Printf(ptFile, "Level: %i Tasks: %u ChildTasks: %u\n", nLevel, nOwn, nBelow);
    return nOwn + nBelow;
}

void World_DumpTree(const char* zFilename, World* ptWorld) {
    File* ptFile = File_New(zFilename, "w");
    if (!ptFile) return;
    File_Printf(ptFile, "\nTree: %i\n", 0);
    uint32 nTotal = World_DumpNode(ptFile, ptWorld->ptRoot, 0);
    File_Printf(ptFile, "Tasks In Tree: %u\n", nTotal);
    File_Printf(ptFile, "\nTotal Tasks: %u\n", nTotal);
    File_Delete(ptFile);
}

// ============================================================================================
// QUANTISATION
// ============================================================================================

void Vec3_PackHundredths(int32* pnOut, const Vector3d* ptPosition) {
    pnOut[0] = Q_TruncToInt(ptPosition->vX * 100.0);
    pnOut[1] = Q_TruncToInt(ptPosition->vY * 100.0);
    pnOut[2] = Q_TruncToInt(ptPosition->vZ * 100.0);
}

void Vec3_UnpackHundredths(Vector3d* ptOut, const int32* pnIn) {
    ptOut->vX = pnIn[0] * 0.01;
    ptOut->vY = pnIn[1] * 0.01;
    ptOut->vZ = pnIn[2] * 0.01;
}

static int32 Quantize(float v, float vRange, float vScale, int32 nBias, int32 nMax) {
    if (v < -vRange) v = -vRange;
    if (v > vRange) v = vRange;
    // Rounded half away from zero as std::round does, without its library call: the fraction of a
    // float that small is exact.
    const float x = v / vRange * vScale;
    int32 q = (int32)x;
    const float vFraction = x - (float)q;
    q += (vFraction >= 0.5f) - (vFraction <= -0.5f);
    q += nBias;
    return q < 0 ? 0 : (q > nMax ? nMax : q);
}

uint8 Quantize_Float8(float v, float vRange) { return (uint8)Quantize(v, vRange, 127.0f, 127, 255); }
float Dequantize_Float8(uint8 b, float vRange) { return (float)((int32)b - 127) * vRange * (1.0f / 127.0f); }
uint16 Quantize_Float16(float v, float vRange) { return (uint16)Quantize(v, vRange, 32767.0f, 32767, 65535); }
float Dequantize_Float16(uint16 w, float vRange) { return (float)((int32)w - 32767) * vRange * (1.0f / 32767.0f); }
float Quantize_Float8Error(float v, float vRange) {
    return std::fabs(v - Dequantize_Float8(Quantize_Float8(v, vRange), vRange));
}
float Quantize_Float16Error(float v, float vRange) {
    return std::fabs(v - Dequantize_Float16(Quantize_Float16(v, vRange), vRange));
}
