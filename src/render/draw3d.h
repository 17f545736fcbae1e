// Lines in the 3-D scene: a segment between two world points is cut at the near depth (409.6
// units, 10 cm), projected with the active transformation context and drawn as a one-pixel line
// strip with its depth; a variant takes two points already on the screen with their depths. Bone
// skeletons, terrain debugging and the swarm effect draw with them; the laser designator uses the
// screen line. Colours are on the 0..1 scale here (not 0..128), alphas 0..1.
#pragma once

#include "base/qtypes.h"
#include "base/vector3.h"

// Depth test and write, kept out of the sorted drawing: lines whose every alpha is 1.0.
#define DRAW3D_OPAQUE_FLAGS 0x40060000u
// Depth test without writing, blended by the vertex alpha: any other line.
#define DRAW3D_BLENDED_FLAGS 0xC0000u
// World units in front of the camera where a line is cut.
#define DRAW3D_NEAR_DEPTH 409.6

// Queued in render list 0 of the current view.
void Draw3D_Line(const Vector3d* ptA, const Vector3d* ptB, const Vector3* ptColourA, float vAlphaA,
                 const Vector3* ptColourB, float vAlphaB);
// Drawn at once.
void Draw3D_LineImmediate(const Vector3d* ptA, const Vector3d* ptB, const Vector3* ptColourA, float vAlphaA,
                          const Vector3* ptColourB, float vAlphaB);
// Points are screen x, y and depth (3 floats each); one colour and alpha for both ends.
void Draw3D_ScreenLine(const Vector3* ptColour, const float* avA, const float* avB, float vAlpha);
void Draw3D_ScreenLineImmediate(const Vector3* ptColour, const float* avA, const float* avB, float vAlpha);
