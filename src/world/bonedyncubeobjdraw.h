// The drawing side of bone model objects: the Enter (draw) handler that hands the object to the
// render method "DrawBoneMesh" with the lights that touch it, the depth of its nearest point for the
// render visit's closest-vertex question, and the per-vertex colour array that hit tinting writes and
// the bone mesh drawing reads. The object's drawn state is the renderer's MeshDrawObject.
#pragma once

#include "base/qtypes.h"
#include "render/d3d/d3dmeshdraw.h"

// The context of GetClosestVertex: two words, then the smallest camera depth found so far.
struct BoneClosestVertexRecord {
    int32 anUnused[2];
    float vNearest;
};

// One X8R8G8B8 colour per vertex of the current model's level-0 skinned mesh, all opaque white when
// made; an array made for an earlier model of another size is made again. Null without such a model.
uint32* BoneDynCubeObj_AllocVertexColours(MeshDrawObject* ptObject);
void BoneDynCubeObj_FreeVertexColours(MeshDrawObject* ptObject);
// Draws the object through the current mode: pass 1 when the context's first word is non-zero.
void BoneDynCubeObj_Enter(MeshDrawObject* ptObject, const int32* pnContext);
void BoneDynCubeObj_GetClosestVertex(const MeshDrawObject* ptObject, BoneClosestVertexRecord* ptRecord);
