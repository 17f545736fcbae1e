// The curve of a spline object's segment: a cubic from the previous waypoint to its own, sampled
// into at most 20 sub-segments of points and frames, and the mapping that lays the segment model
// along it (bent: the model's x runs along the curve, y and z ride the frames; straight: the model
// is stretched between the waypoints and sheared, its z axis kept vertical).
#pragma once

#include "base/matrix3.h"
#include "base/qtypes.h"
#include "base/vector3.h"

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
