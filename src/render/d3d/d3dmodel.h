// The model side of the "Direct3D" render mode: each loaded mesh made Direct3D resources (rigid
// and lightmapped vertices gathered into large static vertex buffers, a 16-bit index buffer per
// mesh; bone meshes skinned per frame from converted vertices in memory), those resources kept
// across a lost device, a reset and a display-mode change, the mesh state presets and the texture
// filter choice, and the mode's few common effect textures.
#pragma once

#include <vector>

#include "base/qtypes.h"
#include "base/slots.h"
#include "platform/d3d8/d3d8.h"

struct LODVirModel;
struct MeshHeader;
struct Texture;

#define D3DMODEL_BATCH_VERTICES 65535  // 16-bit indices
#define D3DMODEL_BATCH_MESHES 1000
#define D3DMODEL_BATCHES 3
#define D3DMODEL_EFFECT_TEXTURES 7

struct D3DStaticBuffer;

// Where a rigid or lightmapped mesh's vertices live.
struct VertexSource {
    int32 isStatic;
    uint16 nBaseVertex;
    uint16 nVertex;
    D3DStaticBuffer* ptStaticBuffer;
    const float* pxVertices;  // the mesh's vertices in memory
    int32 nStride;            // 32 rigid, 28 lightmap
};

// A skin vertex: the file vertex's first 32 bytes (its position moved to the bone's rest frame),
// then four bone slots and four weight slots (weight x 255).
struct D3DSkinVertex {
    float tPosition[3], tNormal[3], tUV[2];
    uint8 anBone[4];
    uint8 anWeight[4];
};

struct BoneMeshData {
    std::vector<D3DSkinVertex> atSkinVertices;
    std::vector<float> avBonePosition;   // rest position of every bone, 3 floats each
    std::vector<uint8> anInfluenceCount;  // extra influences per vertex, 0 to 3
};

// The render data of one mesh (the header's render data slot).
struct D3DModelData {
    int32 eType;
    const MeshHeader* ptHeader;  // whose faces the index buffer is made from again after a mode change
    std::vector<float> avVertices;  // rigid and lightmap: the vertex copy the static buffers are filled from
    VertexSource* ptSource;
    IDirect3DIndexBuffer8* ptIndexBuffer;  // null when it could not be made
    BoneMeshData* ptBone;
};

struct D3DStaticBuffer {
    IDirect3DVertexBuffer8* ptVB;
    D3DVERTEXBUFFER_DESC tDesc;
    int32 nStride;
    std::vector<VertexSource*> atSource;
};

// The twelve presets, as ids of their state groups.
struct D3DModelPresets {
    int32 nOpaque, nAlphaTest, nTransparent, nAdditive;            // blend group
    int32 nTexReflect, nTexLightmap, nTexFacingRamp;                // texture-stage group
    int32 nLit, nUnlit, nLitNoZWrite, nUnlitNoZWrite, nLitVertexColour;  // render-state group
};

void Direct3DRender_Register(void);
void Direct3DRender_Unregister(void);
const D3DModelPresets* Direct3DRender_GetPresets(void);

// The render methods of the mode.
int32 Direct3DRender_LoadModel(void* pxRequest);
int32 Direct3DRender_UnloadModel(void* pxRequest);
// What the mode's models need of the environment above: a slot record, which the forest renderer
// installs.
// SLOT(name, what an empty slot means, function type)
#define D3DMODEL_SLOTS(SLOT)                                                                                           \
    /* Told of every mesh the mode unloads, before its data goes (the forest renderer's model table). */              \
    SLOT(pfModelUnloaded, "nothing is told of the meshes the mode unloads", void(const MeshHeader* ptHeader))

struct D3DModelSlots {
    D3DMODEL_SLOTS(SLOT_FIELD)
};
// Direct3DRender_GetSlots, Direct3DRender_InstallSlots, Direct3DRender_RemoveSlots,
// Direct3DRender_GetSlotTable.
SLOTS_DECLARE(Direct3DRender, D3DModelSlots);
int32 Direct3DRender_InitModels(void* pxArgument);
int32 Direct3DRender_DeinitModels(void* pxArgument);
int32 Direct3DRender_CopyUV(void* pxRequest);
int32 Direct3DRender_UpdateMesh(void* pxArgument);
int32 Direct3DRender_ExcludeObject(void* pxRequest);

D3DModelData* Direct3DRender_GetModelData(const MeshHeader* ptHeader);
int32 Direct3DRender_GetStaticBufferCount(void);
D3DStaticBuffer* Direct3DRender_GetStaticBuffer(int32 nIndex);
// Meshes waiting in batch b (0 rigid, 1 lightmap, 2 unused) and their vertex total.
int32 Direct3DRender_GetBatchMeshes(int32 nBatch);
int32 Direct3DRender_GetBatchVertices(int32 nBatch);

// Texture filtering: 0 bilinear, 1 trilinear, 2 anisotropic.
// The best level the caps allow: anisotropic needs a maximum anisotropy of 2 or more, the raster
// cap and linear mip filtering; trilinear linear min, mag and mip filtering; else bilinear.
int32 Direct3DRender_GetBestTextureFilter(const D3DCAPS8* ptCaps);
// Selects the lower of nLevel and the device's best filter; returns that best (0 without a device).
int32 Direct3DRender_SelectTextureFilter(int32 nLevel);
int32 Direct3DRender_GetTextureFilter(void);
void Direct3DRender_SetTextureFilter(DWORD nStage);

void Direct3DRender_LoadEffectTextures(void);
void Direct3DRender_FreeEffectTextures(void);
// The effect texture i (in the order of the mode's list); null while it is not loaded.
Texture* Direct3DRender_GetEffectTexture(int32 i);

// Bone models: the rest positions of the bones and the level-0 vertex lists per bone.
void Direct3DRender_BuildBonePositions(const MeshHeader* ptHeader, std::vector<float>* pavPosition);
void Direct3DRender_BuildBoneVertexLists(LODVirModel* ptSlot);

// Fog of the presets: the world's fog (Render_SetFog: colour 0..1, density per render unit) and
// the fog switch, which each viewport sets for its draws; off by default. SetFog sets both.
void Direct3DRender_SetFog(float vRed, float vGreen, float vBlue, float vDensity, int isOn);
void Direct3DRender_SetFogSwitch(int isOn);
void Direct3DRender_GetFog(float* pvDensity, int* pisOn);
