// Mesh methods and draw preparation: the render-mode neutral side of mesh drawing. Creates the
// mesh render methods and the events "GetLightsourcingData" and "ChangeModel" at start-up, and
// offers what the model objects and the mode's draw methods share before a mesh is drawn: the
// view-frustum exclusion test with its per-view cache, the level-of-detail choice, the per-object
// state of texture animations and the accessors of mesh data. The Direct3D mode implements the
// methods (render/d3d/d3dmodel and the drawing modules).
#pragma once

#include "base/qtypes.h"
#include "render/mtp.h"

// The method ids (valid after MeshMethods_Register) and the two events.
struct MeshMethodIds {
    int32 nUpdateMesh, nGenericUVFromRenderModeUV, nRenderModeUVFromGenericUV, nDrawRigidMesh, nDrawForest,
        nDrawBoneMesh, nDrawSplineMesh, nDrawLightmapMesh, nExcludeObject, nIsTransparent, nTintHitVertices;
    uint16 eGetLightsourcingData, eChangeModel;
};
const MeshMethodIds* MeshMethods_GetIds(void);

// The request of "ExcludeObject": a view-space sphere (world units: right, down, forward of the
// active camera) and where the fully-inside result goes (may be null).
struct MeshExcludeRequest {
    float tCentre[3];
    float vRadius;
    int32* pisInside;
};

// The request of "GenericUVFromRenderModeUV" and "RenderModeUVFromGenericUV".
struct MeshUVRequest {
    void* pxUnused[2];
    float u, v;
    float* pu;
    float* pv;
};

// The view cache: the four side planes (left, right, bottom, top) of the current clip rectangle as
// slopes k and normalising factors n = cos(atan k): distances (x - k*z)*n and (y - k*z)*n.
struct MeshViewCache {
    uint32 nContextChange, nViewChange;
    int isValid;
    float akSlope[4];
    float anFactor[4];
};

// The level-of-detail settings the game data sets.
struct MeshLodSettings {
    float vNearDistance;  // world units
    float vNearBlend;
    float vBoneDetail, vSplineDetail;
    float vBoneCutOff, vSplineCutOff;
};

void MeshMethods_Register(void);
void MeshMethods_Unregister(void);

// Refreshes the cache when the context or the view changed since the last call, then asks the
// current mode's "ExcludeObject"; 1 when the sphere is outside the view.
int32 MeshDraw_RefreshViewCache(const float* tCentre, float vRadius, int32* pisInside);
const MeshViewCache* MeshDraw_GetViewCache(void);

MeshLodSettings* MeshDraw_GetLodSettings(void);
float MeshDraw_GetFirstPersonZoom(void);
void MeshDraw_SetFirstPersonZoom(float vZoom);
// The renderer's infravision word: set while a thermal picture (the infravision sprite) is shown.
int32 MeshDraw_GetInfravision(void);
void MeshDraw_SetInfravision(int32 isOn);
// The level to draw for a model at view depth vDepth (of its sphere centre) with bounding radius
// vRadius under the context's zoom: -1 when it is not drawn. Bone models limit the zoom to 1 and
// use the bone factors; spline segments (isSpline) use theirs. A null model or one without levels
// gives 0.
int32 MeshDraw_SelectLod(const LODVirModel* ptModel, float vDepth, float vRadius, float vZoom, int isSpline);

// Texture animations of an instance's mesh.
int32 MeshDraw_GetTextureAnimCount(const MTPVirModelInstance* ptInstance);
int32 MeshDraw_GetTextureAnimStateSize(const MTPVirModelInstance* ptInstance);
void MeshDraw_SaveTextureAnimState(const MTPVirModelInstance* ptInstance, int32* pnBuffer);
void MeshDraw_LoadTextureAnimState(MTPVirModelInstance* ptInstance, const int32* pnBuffer);
void MeshDraw_SetTextureAnimSource(MTPVirModelInstance* ptInstance, int32 nIndex, int32 nValue);
void MeshDraw_ApplyTextureAnims(MTPVirModelInstance* ptInstance);
void MeshDraw_RestoreTextureAnims(MTPVirModelInstance* ptInstance);

// Mesh data.
const ModelFileAttachment* MeshDraw_GetAttachment(const MTPVirModelInstance* ptInstance, int32 i);
int32 MeshDraw_GetAttachmentCount(const MTPVirModelInstance* ptInstance);
int32 MeshDraw_GetMagicVertexCount(const MTPVirModelInstance* ptInstance);
// The position of the i-th magic vertex; (0, 0, 0) when i is not below the count.
void MeshDraw_GetMagicVertex(const MeshHeader* ptHeader, int32 i, float* tPosition);
// The model radius about the origin of level 0's mesh; 1.0 for a null slot or one without levels.
float MeshDraw_GetModelRadius(const LODVirModel* ptModel);
