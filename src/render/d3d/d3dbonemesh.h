// Bone mesh drawing of the "Direct3D" mode: "DrawBoneMesh" skins a bone model's vertices on the
// processor every time it is drawn (up to four bones a vertex at level 0, one at other levels) into
// the driver's dynamic vertex buffers and draws them with the mesh's own index buffer; up to 16
// morph channels displace vertices first. Also the thermal view of bone meshes.
#pragma once

#include "base/qtypes.h"
#include "render/d3d/d3dmodel.h"

struct MeshDrawObject;

#define BONEMESH_MAX_VERTICES 4000  // more is fatal
#define BONEMESH_MORPH_VERTICES 4096  // larger meshes are drawn unmorphed

int32 Direct3DRender_DrawBoneMesh(void* pxRequest);
// The skin vertices to draw: the morphed copy, or the mesh's own when no channel applies.
const D3DSkinVertex* Direct3DRender_MorphBoneMesh(const D3DModelData* ptData, const MeshDrawObject* ptObject);
// Skins into the dynamic buffer of the level's format; the base vertex for the index buffer.
int32 Direct3DRender_SkinBoneMesh(const D3DModelData* ptData, const D3DSkinVertex* atVertex, const char* zSlot,
                                  const MeshDrawObject* ptObject, int32 nLevel);
// The single-bone variant (levels above 0), with each used bone's matrix built once.
int32 Direct3DRender_SkinBoneMeshFast(const D3DModelData* ptData, const char* zSlot, const MeshDrawObject* ptObject,
                                      int32 nLevel);
void Direct3DRender_DrawSortedBoneRecord(void* pxEntry);

// The weights of a vertex's slots: byte / 255 for all but the last used, the last 1 - the others.
void Direct3DRender_SkinWeights(const D3DSkinVertex* ptVertex, int32 nExtra, float* avWeight);

// The model-detail value of the detail settings and the cut-scene flag of the current tick.
void Direct3DRender_SetModelDetail(float vDetail, int32 isCutScene);
// The level a bone model is drawn at, after the detail raising; -1: not drawn.
int32 Direct3DRender_RaiseBoneLevel(int32 nLevel, int32 nLevels);
// The thermal-view switch.
void Direct3DRender_SetThermalView(int32 isOn);
// Morph cache: 1 when the last morph was served from it.
int32 Direct3DRender_WasMorphCached(void);
