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
