// The shadow buffer of the Direct3D mode: one dynamic vertex buffer of 1024 positions and one of
// 9600 16-bit indices, filled part by part with the extruded silhouettes of shadow-volume meshes
// and drawn into the stencil buffer with the depth-fail method (two indexed draws, back faces
// counting up and front faces counting down where the depth test fails). The buffers follow the
// device through its callbacks; the counts and locks are per flush.
//
// A part of a shadow-volume mesh (ModelFileShadowMesh) is at most 32 edges (the faces' edge masks
// are 32 bits); its faces hold vertex indices of the part, an edge mask and a normal.
#pragma once

#include "base/matrix3.h"
#include "base/qtypes.h"
#include "base/vector3.h"

struct ModelFileMesh;
struct ModelFileShadowMesh;

#define D3DSHADOW_VERTICES 1024
#define D3DSHADOW_INDICES 9600
// The unit scale of the Direct3D mode's camera-relative drawing.
#define D3DSHADOW_UNIT_SCALE 0.001f

// The frame a part is extruded in: the camera-relative origin and the orientation, both in render
// units, and the shadow direction in the part's own space.
struct D3DShadowFrame {
    float afOrigin[3];
    float afMatrix[9];  // rows, scaled by the unit scale
    float afDirection[3];  // -(orientation^T * D): the way the light travels, object space
};

// Device callbacks (created, released, lost, reset); the counts start empty.
void D3DShadow_Register(void);
void D3DShadow_Unregister(void);
// Whether the device can draw stencil shadows: the four stencil operations and a depth-stencil
// format of 24 depth bits and 8 or 4 stencil bits.
int32 D3DShadow_IsSupported(void);
// Shadows on (wanted and supported) and their intensity.
void D3DShadow_SetEnabled(int32 isOn, float vIntensity);
int32 D3DShadow_IsEnabled(void);
float D3DShadow_GetIntensity(void);
// The shadow light's direction D (towards the light), or null when there is none.
void D3DShadow_SetLight(const Vector3* ptDirection);
const Vector3* D3DShadow_GetLight(void);
// The frame from a world position and orientation, relative to the active camera.
void D3DShadow_SetObjectFrame(D3DShadowFrame* ptFrame, const Vector3d* ptPosition, const Matrix3* ptOrientation);
// The indices a part can write: three a face for the caps and six a silhouette edge for the sides.
int32 D3DShadow_GetIndexReserve(const ModelFileShadowMesh* ptPart);
// Extrudes one part by vExtrusion world units into the buffer (flushing first when it would not
// fit); 1 when counted, 0 when dropped (a silhouette vertex on three edges, an open silhouette, or a
// part larger than the whole buffer).
int32 D3DShadow_BuildPart(const ModelFileMesh* ptMesh, const ModelFileShadowMesh* ptPart, const D3DShadowFrame* ptFrame,
                          float vExtrusion);
// Draws what is waiting into the stencil and empties the buffer.
void D3DShadow_Flush(void);
// Frame start: the counts cleared (nothing drawn).
void D3DShadow_ResetCounts(void);
int32 D3DShadow_GetVertexCount(void);
int32 D3DShadow_GetIndexCount(void);
// The positions written since the last flush (3 floats each, camera-relative render units; a
// part's vertex i at base + 2i, its moved copy after it), or null while nothing is waiting.
const float* D3DShadow_GetVertices(void);
// The states every stencil pass starts from: no fog, lighting or culling, the colour buffer kept.
void D3DShadow_SetStates(void);
