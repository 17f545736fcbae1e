// The curve of a spline object's segment: a cubic from the previous waypoint to its own, sampled
// into at most 20 sub-segments of points and frames, and the mapping that lays the segment model
// along it (bent: the model's x runs along the curve, y and z ride the frames; straight: the model
// is stretched between the waypoints and sheared, its z axis kept vertical).
#pragma once

#include "base/matrix3.h"
#include "base/qtypes.h"
#include "base/vector3.h"
#include "world/rigidmodelobj.h"

#define SPLINEOBJSEGMENT_MAX_AREAS 20
#define SPLINEOBJSEGMENT_MAX_SAMPLES (SPLINEOBJSEGMENT_MAX_AREAS + 1)

struct SplineObjSegmentCurve {
    Vector3d tPosition;  // midpoint of the two waypoints; samples are relative to it
    Vector3 aSamples[SPLINEOBJSEGMENT_MAX_SAMPLES];
    Matrix3 aSampleOrientations[SPLINEOBJSEGMENT_MAX_SAMPLES];  // straight: the last holds the inverse matrix
    float aSubLengths[SPLINEOBJSEGMENT_MAX_SAMPLES];
    float vLength;
    int32 nAreas;  // 1 when straight
    uint8 isStraight, isFlip;
    float vModelMinX, vModelMaxX;
    Matrix3 tObjectMatrix;  // straight: model frame to world axes
};

// Builds the sample table from A (orientation MA) to B (orientation MB); nAreas is held to 1..20.
void SplineObjSegment_BuildCurve(SplineObjSegmentCurve* ptCurve, const Vector3d* pvStart, const Vector3d* pvEnd,
                                 const Matrix3* ptStartOrientation, const Matrix3* ptEndOrientation, int isStraight,
                                 int isFlip, int32 nAreas);
// The model's x extent; a straight segment gets its object matrix and the inverse in the last slot.
void SplineObjSegment_SetModelExtent(SplineObjSegmentCurve* ptCurve, float vMinX, float vMaxX);
// The bent position of a model-frame point, relative to the segment position.
void SplineObjSegment_BendPoint(const SplineObjSegmentCurve* ptCurve, const Vector3* pvIn, Vector3* pvOut);

/*
==============================================================================
THE SEGMENT OBJECT
==============================================================================
*/
// A SplineObjSegment is the drawn and collidable piece of a spline object between two waypoints: a
// rigid model object whose model is laid along the curve. Its position is the midpoint of the two
// waypoints; bent positions are relative to it. A segment whose model is missing (or neither
// rigid nor lightmapped) has no model: not drawn, no collision, but its curve still serves the
// path queries. The bent sphere trees of the two collision sets of the model's first level are
// rebuilt on every update of a bent segment; the vertices are bent per query call.

struct MeshSplineSegment;

#define SPLINEOBJSEGMENT_GROUP_BIT 0x10000000u
// The bend buffer's first size; a larger collision set grows it.
#define SPLINEOBJSEGMENT_BEND_VERTICES 20000

// A bent copy of a collision set's sphere tree: the 24-byte nodes as stored, with their centres
// bent and their radii recomputed (null when not built).
struct SplineObjBentHierarchy {
    uint8* pnNodes;
    uint32 nNodes;
};

struct SplineObjSegment {
    RigidDynCubeObj tRigid;
    World* ptWorld;
    float vRadius;
    SplineObjSegmentCurve tCurve;
    SplineObjBentHierarchy atBent[2];
    LODVirModel* ptBentModel;
    MeshSplineSegment* ptDrawn;  // the bend as the renderer reads it
};

void SplineObjSegment_RegisterTaskType(void);
void SplineObjSegment_UnregisterTaskType(void);
uint16 SplineObjSegment_GetType(void);

SplineObjSegment* SplineObjSegment_New(const Vector3d* pvEnd, QTask* ptWaypoint, World* ptWorld, const Vector3d* pvStart,
                                       const Matrix3* ptStartOrientation, const Matrix3* ptEndOrientation, int isStraight,
                                       int isFlip, int32 nAreas, int32 nCollisionLod, const char* zModel);
void SplineObjSegment_Update(SplineObjSegment* ptSegment, const Vector3d* pvStart, const Vector3d* pvEnd,
                             const Matrix3* ptStartOrientation, const Matrix3* ptEndOrientation, int isStraight, int isFlip,
                             int32 nAreas, int32 nCollisionLod, const char* zModel);
// The model's length along x (0 without a model).
float SplineObjSegment_GetModelLength(const SplineObjSegment* ptSegment);
// The bent positions (3 floats each, relative to the segment position) of the vertices of
// collision set nSet (0 or 1) of model level nLevel, in a module buffer valid until the next call;
// null and a count of 0 when the segment has no such set.
const float* SplineObjSegment_BendMesh(const SplineObjSegment* ptSegment, int32 nLevel, int32 nSet, int32* pnCount);
void SplineObjSegment_GetLocalPoint(const Vector3* pvIn, const SplineObjSegment* ptSegment, Vector3* pvOut);
// Bends the centre (the first three floats) of each of nEntries 24-byte little-endian entries in place.
void SplineObjSegment_BendVertices(const SplineObjSegment* ptSegment, uint8* pnEntries, uint32 nEntries);

// Handlers (linked by the registration; public for the tests).
void SplineObjSegment_TraceHandler(QTask* ptQTask, void* pxContext);
void SplineObjSegment_LineOfSightHandler(QTask* ptQTask, void* pxContext);
void SplineObjSegment_BspSizeHandler(QTask* ptQTask, void* pxContext);
void SplineObjSegment_BspListHandler(QTask* ptQTask, void* pxContext);
