// Render meshes of rigid and bone models: the faces of each material with their shared vertices
// and render groups (chunks RD3D, FACE, REND, VRTX), and the pieces that the lightmap models'
// render mesh shares with them.
#pragma once

#include <deque>
#include <vector>

#include "base/qtypes.h"
#include "converter/mesh/convert.h"

struct RGXContainer;

// Render mesh statistics.
struct RenderMeshStats {
    int32 nFaces, nVertices, nBytes;
};

// The chunks RD3D, FACE, REND, VRTX of a rigid or bone model, built in ptBlocks (which must
// outlive the written container).
void RenderMesh_WriteRigid(RGXContainer* ptContainer, Convert* ptConvert, std::deque<std::vector<uint8>>* ptBlocks,
                           RenderMeshStats* ptStats);
void RenderMesh_WriteBone(RGXContainer* ptContainer, Convert* ptConvert, std::deque<std::vector<uint8>>* ptBlocks,
                          RenderMeshStats* ptStats);
// Moves the four arrays into the blocks that outlive the container and adds them as RD3D, FACE,
// REND and VRTX.
void RenderMesh_AddChunks(RGXContainer* ptContainer, std::deque<std::vector<uint8>>* ptBlocks,
                          std::vector<uint8>* ptHeader, std::vector<uint8>* ptFaces, std::vector<uint8>* ptGroups,
                          std::vector<uint8>* ptVertices);
// The flag byte of a render group.
uint8 RenderMesh_MaterialFlags(const InternalMaterial* ptMaterial);
// A material value as a byte: limited to 0 .. 1, times 255, cut toward zero.
uint8 RenderMesh_Byte(float v);
// Enters iOutput among the output vertices of an internal vertex (once; ten at most).
void RenderMesh_AddOutputVertex(InternalVertex* ptVertex, int32 iOutput);
// Gives every visible face its connected group of one material (iFaceGroup, which must be -1
// before); returns the number of groups. Rigid models count them, shadow volumes are made of them.
int32 RenderMesh_FaceGroups(Convert* ptConvert);
