// The portals of a mesh file: polygons of a room's model that carry a portal id, read from the
// mesh's three portal chunks ("PORT": five 32-bit words a portal - first vertex, vertex count, first
// triangle, triangle count, id; "PTVX": three floats a vertex; "PTFC": three vertex indices a
// triangle). Every word is read little-endian and every range and index is checked against the
// chunk it names, so a damaged file gives fewer portals, never a read outside the chunks.
#pragma once

#include "base/qtypes.h"
#include "base/vector3.h"
#include "render/modelfile.h"

struct ModelPortal {
    uint32 iFirstVertex, nVertices, iFirstTriangle, nTriangles;
    int32 nPortalId;
};

// The number of portal records (0 without the chunk).
int32 ModelPortal_Count(const ModelFileMesh* ptMesh);
// Portal i; 0 when i or its ranges fall outside the chunks, a corner of one of its triangles is
// not a vertex of the chunk, or it has no triangle.
int ModelPortal_Get(const ModelFileMesh* ptMesh, int32 i, ModelPortal* ptOut);
// Vertex k and the corners of triangle t (vertex indices, each below the vertex count); 0 when out
// of range.
int ModelPortal_GetVertex(const ModelFileMesh* ptMesh, uint32 k, Vector3* ptOut);
int ModelPortal_GetTriangle(const ModelFileMesh* ptMesh, uint32 t, uint32* anCorner);
