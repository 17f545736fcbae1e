// Spline mesh drawing of the "Direct3D" mode: "DrawSplineMesh" bends a spline segment's model,
// modelled straight along its x axis, through the segment's section frames on the processor into
// the driver's dynamic vertex buffers every frame and draws it with the mesh's own index buffer.
#pragma once

#include "base/qtypes.h"

struct D3DModelData;
struct MeshDrawObject;
struct MeshSplineSegment;
struct ModelFileRecord;
struct Matrix3;

int32 Direct3DRender_DrawSplineMesh(void* pxRequest);
// One vertex bent: position and normal (the normal may be null).
void Direct3DRender_BendVertex(const MeshSplineSegment* ptSpline, const Matrix3* ptOrientation, const float* tPosition,
                               const float* tNormal, float* tOutPosition, float* tOutNormal);
// Bends every vertex of a rigid (32-byte) or lightmap (28-byte) mesh into the matching dynamic
// buffer; the base vertex, -1 when the buffer could not be locked.
int32 Direct3DRender_BendMeshVertices(const D3DModelData* ptData, const MeshDrawObject* ptObject);
int32 Direct3DRender_BendLightmapVertices(const D3DModelData* ptData, const MeshDrawObject* ptObject);
// The record's triangles unindexed (3 vertices a primitive) bent into the 32-byte dynamic buffer.
int32 Direct3DRender_BendRecordTriangles(const D3DModelData* ptData, const ModelFileRecord* ptRecord,
                                         const MeshDrawObject* ptObject);
void Direct3DRender_DrawSortedSplineRecord(void* pxEntry);
// Bends the mesh's vertices for the object (its ptSpline set) into the dynamic buffer of their
// format and binds it with the mesh's indices, for the mesh's own records to draw; 0 when the
// buffer could not be locked.
int Direct3DRender_BindBentVertices(const D3DModelData* ptData, const MeshDrawObject* ptObject);
