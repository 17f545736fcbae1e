// World queries: the collision events and the searches that find the objects near a box, a batch
// of segments, a sphere or a point and send them an event, with the trace and line-of-sight
// operations built on them. The engine knows no geometry: each object answers for its own shape
// in its handlers, and a handler keeps a result only when it is nearer than what is there. The
// tiled terrain answers material queries through the world's slot record (worldslots.h).
#pragma once

#include "base/qtypes.h"
#include "base/vector3.h"
#include "world/world.h"

#define WORLD_GROUP_OUT_OF_TREE 0x80000000u
#define WORLD_COLLISION_GROUP 0x4000000u
#define WORLD_NO_FILTER_EVENT 512
#define WORLD_TRACE_MAGIC 0x41424344
// Segments whose cells are tested one by one; a larger batch is searched by its common box only.
#define WORLD_MAX_CELL_TESTED_SEGMENTS 256

struct TraceResult {
    QTask* ptHitTask;
    int32 nUnused0;
    Vector3d tHitPoint;
    Vector3 tLocalHitPoint;
    Vector3 tLocalNormal;
    Vector3 tNormal;
    int32 nBone;
    int32 nPolygon;
    uint16 nSurfaceClass;
    uint16 nUnused1;
    void* ptFrontMaterial;
    void* ptBackMaterial;
    int32 isNearTie;
    int32 isHit;
    double vDistance;
    float vWeightC, vWeightB;
    float vBrightness;
    int32 nUnused2;
};

struct TraceQuery {
    const Vector3d* patStarts;
    const Vector3d* patEnds;
    int32 nSegments;
    uint16 eFilterEvent;
    void* pxFilterContext;
    int32 nCollisionSet;
    int32 isSpecialSurfaces;
    int32 nExcludedMaterial;
    uint32 nMagic;
    TraceResult* patResults;
};

struct LineOfSightQuery {
    const Vector3d* ptFrom;
    const Vector3d* ptTo;
    uint16 eFilterEvent;
    void* pxFilterContext;
    World* ptWorld;
    uint8 isBlocked;
    void* ptNearestMaterial;
    float vNearestFraction;
    float vTransmission;
};

// Outputs of World_LineOfSight.
struct LineOfSightResult {
    float vTransmission;
    void* ptNearestMaterial;
};

#define WORLD_MAX_MATERIAL_POINTS 128

struct MaterialQuery {
    const Vector3d* patPoints;
    int32 nPoints;
    void** papMaterials;
    uint8 abUseTerrain[WORLD_MAX_MATERIAL_POINTS];
    uint16 eFilterEvent;
    void* pxFilterContext;
    int32 isFromSector;
};

// The per-query collection lists that the collision handlers fill while a probe or a material
// query runs; every such query empties them first. The terrain editors' ground-material list and
// height modifiers are two of them; the other three collect tasks for their handlers.
#define WORLD_QUERY_LIST_SIZE 64
#define WORLD_QUERY_TASK_LISTS 3

// A terrain editor's height grid: signed bytes, rows of nRowWidth, placed at tOrigin with the
// spacing vScale (world units).
struct WorldHeightModifier {
    const int8* pbHeights;
    Vector3d tOrigin;
    float vScale;
    int32 nRowWidth;
};

struct WorldQueryLists {
    int32 anGroundMaterials[WORLD_QUERY_LIST_SIZE];
    int32 nGroundMaterials;
    int32 nGroundMaterialState;  // reset by World_ProbeNextZ2 only
    WorldHeightModifier atHeightModifiers[WORLD_QUERY_LIST_SIZE];
    int32 nHeightModifiers;
    QTask* aptTasks[WORLD_QUERY_TASK_LISTS][WORLD_QUERY_LIST_SIZE];
    int32 anTasks[WORLD_QUERY_TASK_LISTS];
};
extern WorldQueryLists World_tQueryLists;

// One axis of a point as a coordinate of the tiled terrain's collision tree: rounded down (not
// truncated), offset, and moved by 2^30 so that the root covers [0, 2^31); clamped to it.
uint32 World_TerrainCoord(const World* ptWorld, int32 nAxis, double v);

// Empties the five lists (their counts; the state word stays).
void World_ResetQueryLists(void);
// Appends to a list; a full list is a fatal error, never a write past its end.
void World_AddGroundMaterial(int32 nTerrainMaterial);
void World_AddHeightModifier(const WorldHeightModifier* ptModifier);
void World_AddQueryTask(int32 nList, QTask* ptQTask);

// Counters that the root task's tick resets.
struct WorldQueryStats {
    int32 nTraceCalls;
    int32 nTracedSegments;
    int32 nLineOfSightCalls;
};
extern WorldQueryStats World_tQueryStats;

void World_DefineCollisionEvents(void);
void World_DeleteCollisionEvents(void);

// The context of the collision filter events ("GetNextZEvaluate" and the others): the answer byte
// first (0: no collision), then the task that asks and, for a shot, the weapon object it leaves
// from (null otherwise). A handler sets the byte either way.
struct WorldFilterRecord {
    uint8 bResult;
    QTask* ptAsking;
    QTask* ptAskingObject = nullptr;
};

// True when the handler may answer: no filter, the filter's handler left a non-zero first byte, or
// the object has no such handler and the caller's byte is non-zero. The caller's byte is restored
// after each handler, so one object's answer never decides for another.
int World_PassesFilter(QTask* ptQTask, uint16 eFilterEvent, void* pxFilterContext);

void World_QueryBox(World* ptWorld, uint16 eEvent, void* pxContext, const Vector3d* ptBoxMin, const Vector3d* ptBoxMax,
                    uint32 nGroupMask);
void World_QuerySegments(World* ptWorld, uint16 eEvent, void* pxContext, const Vector3d* patStarts,
                         const Vector3d* patEnds, int32 nSegments, uint32 nGroupMask);
void World_QuerySphere(World* ptWorld, const Vector3d* ptCentre, float vRadius, uint16 eEvent, void* pxContext,
                       uint32 nGroupMask);
void World_QueryPoint(World* ptWorld, uint16 eEvent, void* pxContext, const Vector3d* ptPoint, uint32 nGroupMask);

void World_TraceLines(World* ptWorld, const Vector3d* patStarts, const Vector3d* patEnds, TraceResult* patResults,
                      int32 nSegments, uint16 eFilterEvent, void* pxFilterContext, uint32 nGroupMask);
void World_TraceLinesEx(World* ptWorld, const Vector3d* patStarts, const Vector3d* patEnds, TraceResult* patResults,
                        int32 nSegments, uint16 eFilterEvent, void* pxFilterContext, uint32 nGroupMask,
                        int32 nCollisionSet);
// Vertical segments from each point up by its length (downwards for a negative length).
void World_ProbeNextZ(World* ptWorld, const Vector3d* patPoints, const double* avLengths, TraceResult* patResults,
                      int32 nPoints, uint16 eFilterEvent, void* pxFilterContext, uint32 nGroupMask);
// The same; also resets the state word after the ground-material list's count.
void World_ProbeNextZ2(World* ptWorld, const Vector3d* patPoints, const double* avLengths, TraceResult* patResults,
                       int32 nPoints, uint16 eFilterEvent, void* pxFilterContext, uint32 nGroupMask);

// The objects of one search of the world tree over a box, in the order in which a query over any
// box inside it finds them: a body's contact traces and ground probes of one step share one
// search instead of walking the tree for each batch. Valid until an object moves, comes or goes.
#define WORLD_MAX_CANDIDATES 64
struct WorldCandidates {
    World* ptWorld;
    uint32 nGroupMask;
    int32 nCount;  // -1: more objects than room, or no longer valid (the batches search the tree)
    double avMin[3], avMax[3];
    DynCubeObj* aptObject[WORLD_MAX_CANDIDATES];
};
void World_CollectCandidates(World* ptWorld, const Vector3d* ptBoxMin, const Vector3d* ptBoxMax, uint32 nGroupMask,
                             WorldCandidates* ptOut);
// World_TraceLines and World_ProbeNextZ2 handed the candidates only: the same results, and the
// objects asked in the same order, as the tree's own search whenever the batch's search box lies
// inside the candidates' box (and the group mask is theirs); otherwise the tree is searched.
void World_TraceLinesAmong(const WorldCandidates* ptNear, const Vector3d* patStarts, const Vector3d* patEnds,
                           TraceResult* patResults, int32 nSegments, uint16 eFilterEvent, void* pxFilterContext,
                           uint32 nGroupMask);
void World_ProbeNextZ2Among(const WorldCandidates* ptNear, const Vector3d* patPoints, const double* avLengths,
                            TraceResult* patResults, int32 nPoints, uint16 eFilterEvent, void* pxFilterContext,
                            uint32 nGroupMask);
// Float lengths, traced with a collision set (World_TraceLinesEx).
void World_ProbeNextZFloat(World* ptWorld, const Vector3d* patPoints, const float* avLengths, TraceResult* patResults,
                           int32 nPoints, uint16 eFilterEvent, void* pxFilterContext, uint32 nGroupMask,
                           int32 nCollisionSet);
// The material at each point from the objects whose sphere holds the first point (and, with bit 31,
// the out-of-tree objects). More than 128 points is a fatal error.
void World_GetMaterialAtPoints(World* ptWorld, void** papMaterials, const Vector3d* patPoints, int32 nPoints,
                               uint16 eFilterEvent, void* pxFilterContext, uint32 nGroupMask);
// Samples the material at ptFrom and at n more points evenly spaced up to ptTo (n = length / vStep
// truncated, at most nMaxSteps, at least 2); true when one differs from the first.
int World_HasMaterialChange(const Vector3d* ptFrom, const Vector3d* ptTo, int32 nMaxSteps, World* ptWorld,
                            double vStep, uint32 nGroupMask);
// The same, storing the first sample point whose material differs.
int World_FindMaterialChange(const Vector3d* ptFrom, const Vector3d* ptTo, int32 nMaxSteps, World* ptWorld,
                             double vStep, Vector3d* ptOutPoint, uint32 nGroupMask);
// A QMaterial counts as found when its fourth word (the first after its three floats) is non-zero.
int World_IsMaterialFound(const void* pxMaterial);
void World_SetMaterial(void* pxMaterial, void** ppSlots, int32 nIndex);
void* World_GetMaterial(int32 nIndex, void** ppSlots);
// The slot of a material; fatal "QMaterial not found" when it is in none.
int32 World_FindMaterial(World* ptWorld, const void* pxMaterial);
// 1 when no surface was crossed; bit 1 of bFlags asks the octree, bit 31 of the mask the out-of-tree
// objects.
int World_LineOfSight(World* ptWorld, const Vector3d* ptFrom, const Vector3d* ptTo, uint16 eFilterEvent,
                      void* pxFilterContext, uint32 nGroupMask, uint32 bFlags, LineOfSightResult* ptOut);
