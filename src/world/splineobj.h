// Spline objects as paths: a distance along the chain of a spline's segment curves becomes a world
// position and frame. The main point treats the spline as closed: distances wrap into [0, L).
#pragma once

#include "base/matrix3.h"
#include "base/qtypes.h"
#include "base/vector3.h"
#include "world/splineobjsegment.h"

// The distance wrapped into [0, vTotalLength) in constant time, whatever its size; 0 for a spline
// of length 0.
float SplineObj_WrapDistance(float vDistance, float vTotalLength);
// Position (and orientation, when ptOrientation is given) at vDistance along the curves of the
// waypoints 2..n in order. No curves or a total length of 0: the first waypoint's position and
// orientation. Returns 0 when the walk runs off the last waypoint.
int SplineObj_EvaluateChain(const SplineObjSegmentCurve* const* aptCurves, int32 nCurves, const Vector3d* pvFirst,
                            const Matrix3* ptFirstOrientation, float vDistance, Vector3d* pvOut, Matrix3* ptOrientation);

// Turns nWaypoints waypoints by vDelta about the vertical axis through the first one (positions in
// single precision, as the editor handle turns them); each frame becomes M * Rz(vDelta) with its
// product count + 1, orthonormalised and reset once the count passes 1000.
void SplineObj_TurnWaypoints(Vector3d* atPositions, Matrix3* atOrientations, int32 nWaypoints, float vDelta);
// Where a waypoint added after P lands: one step along P's first frame column (the segment model's
// length, or SPLINEOBJ_DEFAULT_STEP without a segment).
#define SPLINEOBJ_DEFAULT_STEP 141314.9f
void SplineObj_PlaceAfter(const Vector3d* pvPrevious, const Matrix3* ptPrevious, float vStep, Vector3d* pvOut);

// Extra points after the main point at vDistance: point j (1..nExtra) lies at the straight-line
// distance |avSpacings[j-1]| from point j-1, further along the spline for a spacing of 0 or more
// and back along it for a negative one; running past either end clamps to that end's sample and
// frame. atPositions and atOrientations (or null) hold nExtra + 1 entries. Returns 0 as
// SplineObj_EvaluateChain does.
int SplineObj_EvaluateChainExtra(const SplineObjSegmentCurve* const* aptCurves, int32 nCurves, const Vector3d* pvFirst,
                                 const Matrix3* ptFirstOrientation, float vDistance, int32 nExtra,
                                 const float* avSpacings, Vector3d* atPositions, Matrix3* atOrientations);

/*
==============================================================================
THE SPLINE OBJECT AND ITS WAYPOINTS
==============================================================================
*/
// A SplineObj holds a spline's settings; its SplineObjWaypoint children, in child order, are the
// waypoints, and each waypoint after the first owns the SplineObjSegment from its predecessor to
// itself. The path queries name the spline by its level task id (0 to 4095, the range the level
// files use); any other id holds no spline.

#define SPLINEOBJ_NAME_SIZE 16

struct SplineObj {
    QTask tQTask;
    int32 nCollisionLod;
    int32 nMatricesPerSegment;
    float vTotalLength;
    Vector3 vPosition;
    Vector3 vPreviousPosition;
    float vGamma;
    float vPreviousGamma;
    uint8 isSnapLength, isDisplayWaypoints, isLinearSegments, isAutoOrientation;
};

struct SplineObjWaypoint {
    RigidDynCubeObj tRigid;
    SplineObjSegment* ptSegment;  // from the previous waypoint to this one; null on the first
    Vector3d vPosition;
    Matrix3 tOrientation;  // first column: the curve's direction here
    Vector3d vCarrierPosition;
    Matrix3 tCarrierOrientation;
    char zWaypointModel[SPLINEOBJ_NAME_SIZE];  // a leading "*": not found, not looked up again
    char zSegmentModel[SPLINEOBJ_NAME_SIZE];
    int32 nNumAreas;
    World* ptWorld;
    uint8 isRegistered, isAlign, isStraight, isFlip, isAutoOrientation;
};

// Registers both types; unregistering deletes both.
void SplineObj_RegisterTaskType(void);
void SplineObj_UnregisterTaskType(void);
uint16 SplineObj_GetType(void);
uint16 SplineObjWaypoint_GetType(void);

// The point at vDistance along the spline nSplineId (and nExtra further points, each at the
// straight-line distance |pvSpacings[j]| from the one before, backwards for a negative spacing);
// pvOffset (in the path frame, with ptOrientations only) is turned by each point's frame and added.
void SplineObj_Evaluate(int32 nSplineId, Matrix3* ptOrientations, Vector3d* pvPositions, uint8* pisValid, float vDistance,
                        int32 nExtra, const float* pvSpacings, const Vector3* pvOffset);
float SplineObj_GetTotalLength(int32 nSplineId);
int32 SplineObj_GetWaypointCount(int32 nSplineId);
// The path length from the first waypoint to waypoint n (counted from 0).
float SplineObj_GetLength(int32 nSplineId, int32 n);
// The path lengths to every waypoint at once (SplineObj_GetLength of 0, 1 ...), the first nMax of
// them written; the number of waypoints (0 for an id without a spline).
int32 SplineObj_GetLengths(int32 nSplineId, float* avLength, int32 nMax);
// Waypoint n's position; nothing for an id without a spline or n out of range.
void SplineObj_GetWaypointPosition(int32 nSplineId, int32 n, Vector3d* pvOut);
int32 SplineObj_IsLinear(int32 nSplineId);
