// Mesh drawing of the "Direct3D" mode: the method "DrawRigidMesh" for rigid and lightmapped meshes,
// and what every mesh drawing of the mode shares - one render record drawn with its material,
// transparent records deferred to the sorted drawing and batched in the dynamic geometry, per-object
// fog, the light methods, the transparency query and the tinting of hit vertices of bone meshes.
//
// The object. The drawing reads a model object through MeshDrawObject: the fields of the model,
// bone model and spline segment objects that drawing needs, kept by those objects (their drawn
// state) and handed over in the MeshDrawRequest.
#pragma once

#include <vector>

#include "base/matrix3.h"
#include "base/qtypes.h"
#include "base/vector3.h"
#include "platform/d3d8/d3d8.h"
#include "render/mtp.h"

struct D3DModelData;
struct ModelFileRecord;

#define MESHDRAW_MORPH_CHANNELS 16
#define MESHDRAW_HIT_COLOUR 0xFF0000u
#define MESHDRAW_RECORD_TRANSPARENT 0x04
#define MESHDRAW_RECORD_ADDITIVE 0x01
#define MESHDRAW_RECORD_REFLECTION_ALPHA 0x20
#define MESHDRAW_RECORD_ALPHATEST 0x40
#define MESHDRAW_NO_MATERIAL 0xffff

// A bone's pose: model-space rotation (row-major, maps a column vector) and translation.
struct MeshBoneTransform {
    float tRotation[9];
    float tTranslation[3];
};

// A sector as drawing sees it: visible this frame or not, and its portals as screen rectangles
// {left, top, right, bottom} in pixels.
struct MeshDrawSector {
    int32 isVisible;
    std::vector<float> avPortal;  // 4 floats a portal
};

// A spline segment's bend (straight along x in the mesh; frames i = 0..N).
struct MeshSplineSegment {
    float vMinX, vMaxX;
    int32 nSections;  // N
    uint8 isStraight, isReversed;
    std::vector<float> avOrigin;  // 3 floats per section, N + 1 of them
    std::vector<float> avFrame;   // 9 floats per section (row-major), N + 1 of them
};

struct MeshDrawObject {
    LODVirModel* ptModel;  // null: the model "missing"
    int32 isSectorDoor;     // the task types Door and ConveyorBelt: drawn while the camera is in a sector
    const MeshDrawSector* ptSector;
    Vector3d tPosition;     // world units
    Matrix3 tOrientation;
    float tScale[3];
    int32 isVertexQuery;    // 0: a first-person model
    // Rigid models: the detail level the model object chose for this frame (-1: beyond its cut-off),
    // when isLodChosen is set; else the mesh drawing chooses by its own rule.
    int32 isLodChosen;
    int32 nChosenLod;
    int32 nWord;            // the further object word carried into sort entries
    // Lightmaps per level of detail (empty: none for that level), device textures by lightmap index.
    std::vector<IDirect3DBaseTexture8*> aptLightmap[MTP_MAX_LOD];
    // Bone models: the pose, the morph weights, and one X8R8G8B8 colour per vertex of level 0's
    // skinned mesh (sized from the current model: see BoneDynCubeObj_AllocVertexColours).
    const MeshBoneTransform* atBone;
    int32 nBones;
    float avMorphWeight[MESHDRAW_MORPH_CHANNELS];
    std::vector<uint32> anVertexColour;
    int32 hasVertexColours;
    // Spline segments.
    const MeshSplineSegment* ptSpline;
};

// The argument of "DrawRigidMesh", "DrawBoneMesh" and "DrawSplineMesh".
struct MeshDrawRequest {
    MeshDrawObject* ptObject;
    const uint32* pnLights;  // not read by this mode's mesh methods
    int32 nLights;
    const void* pxHazing;
    int32 nHazing;
    int32 nPass;             // 2: neither "missing", nor first-person models, nor glows
    int32 isSorted;          // 0: transparent records are drawn at once
    int32 isVisibilityKnown; // set: no frustum test, clipping stays on
};

struct MeshTransparentRequest {
    const MeshDrawObject* ptObject;
    int32 nLevel;
    int32 nResult;
};

// The request of the hit tinting: the hit point in world units relative to the object's position.
struct MeshHitRequest {
    MeshDrawObject* ptObject;
    float tHit[3];
    int32 nBone;
};

// The camera's place among the sectors: inside one or not, and the portal list of its sector (null:
// none set).
void Direct3DRender_SetCameraSector(int32 isInside, const MeshDrawSector* ptPortals);
// The driver's reflection switch (set: records with flag 0x20 get no reflection).
void Direct3DRender_SetReflectionSwitch(int32 isOn);

void Direct3DMeshDraw_Register(int32 nMode);

int32 Direct3DRender_DrawRigidMesh(void* pxRequest);
int32 Direct3DRender_IsTransparent(void* pxRequest);
int32 Direct3DRender_AddLightsource(void* pxRequest);
int32 Direct3DRender_RemoveLightsource(void* pxRequest);
int32 Direct3DRender_TintHitVertices(void* pxRequest);

// Draws one record of the bound buffers with its material: indexed, or (isIndexed 0) as a list of
// the record's primitive count from nStart.
void Direct3DRender_DrawRenderRecord(MTPVirModelInstance* ptInstance, const ModelFileRecord* ptRecord, int32 isIndexed,
                                     int32 nStart);
void Direct3DRender_SetObjectFog(const Vector3d* ptPosition, float vRadius);
void Direct3DRender_SetMeshFog(const MeshHeader* ptHeader, const Vector3d* ptPosition);
// The linear fog range equal to the world's exponential fog at depths near and far (world units).
void Direct3DRender_FogRange(float vNear, float vFar, float vDensity, float* pvStart, float* pvEnd);
void Direct3DRender_DrawSortedRigidRecord(void* pxEntry);
void Direct3DRender_DrawSortedLightmapRecord(void* pxEntry);

/*
==============================================================================
SHARED WITH THE BONE AND SPLINE MESH DRAWING
==============================================================================
*/

// The object's world matrix (camera-relative, render scale) set as D3DTS_WORLD; its view depth.
struct MeshDrawFrame {
    float tTranslation[3];   // render units
    Matrix3 tRotation;       // orientation, columns scaled by scale x 0.001
    float tSortCoefficient[3];
    float vDepth;            // world units
};
void D3DMeshDraw_BuildFrame(const MeshDrawObject* ptObject, int isRotated, MeshDrawFrame* ptFrame);
void D3DMeshDraw_SetWorld(const MeshDrawFrame* ptFrame);
// The sort key of a record of the object (world units).
uint32 D3DMeshDraw_RecordKey(const MeshDrawFrame* ptFrame, const ModelFileRecord* ptRecord);
// The bounding radius of a header's mesh under the object's largest scale (world units).
float D3DMeshDraw_Radius(const MeshDrawObject* ptObject, const MeshHeader* ptHeader);
// The device texture of an instance's material; null for none.
IDirect3DBaseTexture8* D3DMeshDraw_MaterialTexture(const MTPVirModelInstance* ptInstance, uint32 nMaterial);
// The view-space sphere test of the object; 0 when it is not drawn, else 1 with pisInside set.
int32 D3DMeshDraw_IsVisible(const MeshDrawObject* ptObject, const MeshHeader* ptHeader, int32* pisInside);
// A first-person context made active (the previous one saved), and the way back.
void D3DMeshDraw_EnterFirstPerson(void);
void D3DMeshDraw_LeaveFirstPerson(void);
// The world's fog switch (FOGENABLE after an additive record).
int32 D3DMeshDraw_GetFogSwitch(void);
// Queues the glows of a header at the frame (positions turned by pfTurn when given).
void D3DMeshDraw_QueueGlows(const MeshHeader* ptHeader, const MeshDrawFrame* ptFrame,
                            void (*pfTurn)(const MeshDrawObject*, const float*, float*), const MeshDrawObject* ptObject);
// The batch callbacks of sorted rigid records (bone records share them).
struct D3DSortedBatchState;
void D3DMeshDraw_RigidBatchStart(const struct DynGeometryDrawInfo* ptInfo);
void D3DMeshDraw_RigidBatchEnd(const struct DynGeometryDrawInfo* ptInfo);
// Fills the current sorted-batch state for a record; flushes the open batch when it differs from the
// previous one; returns the state to pass with the reservation.
void* D3DMeshDraw_NextBatchState(MTPVirModelInstance* ptInstance, const ModelFileRecord* ptRecord, int32 isFirstPerson,
                                 IDirect3DBaseTexture8* ptLightmap, struct DynGeometryBatch** pptBatch);
void D3DMeshDraw_SwapBatchStates(void);
void D3DMeshDraw_FlushSorted(struct DynGeometryBatch** pptBatch);
struct DynGeometryBatch** D3DMeshDraw_SortedBatch(void);
