// Object transforms: the outdoor view state of the current frame - the screen rectangles through
// which the outside is seen from inside a building, published by the building visit - and each
// rectangle turned into four clip planes in camera space (left, top, right, bottom; each through
// the camera, with a unit normal in the camera's right, down, forward axes). Reset at the start of
// every frame through the display's frame-start chain; main thread only.
#pragma once

#include <vector>

#include "base/qtypes.h"

struct QObjectVector;

struct ObjectTransformPlane {
    float tPoint[3];   // always the camera: 0, 0, 0
    float tNormal[3];  // unit length, or 0, 0, 0 for a rectangle of no width or height
};

struct ObjectTransformPlaneSet {
    ObjectTransformPlane atPlane[4];  // left, top, right, bottom
};

void ObjectTransform_RegisterFrameCallback(void);
void ObjectTransform_UnregisterFrameCallback(void);
// No outdoor rectangles, no planes.
void ObjectTransform_ResetFrame(void);
// What the building visit publishes: its list of rectangles {min x, min y, max x, max y} in pixels
// and their union, the outdoor clip rectangle.
void ObjectTransform_SetOutdoorView(const QObjectVector* ptRectangles, const float* avClipRect);
// The plane sets of every rectangle of the list, then of the outdoor clip rectangle.
void ObjectTransform_TransformList(const QObjectVector* ptRectangles);
const QObjectVector* ObjectTransform_GetOutdoorRectangles(void);
const float* ObjectTransform_GetOutdoorClipRect(void);
int32 ObjectTransform_GetRectangleCount(void);
int32 ObjectTransform_GetPlaneCount(void);
// The plane set of rectangle i of the list (null past the count), and of the clip rectangle.
const ObjectTransformPlaneSet* ObjectTransform_GetPlaneSet(int32 i);
const ObjectTransformPlaneSet* ObjectTransform_GetClipPlaneSet(void);
