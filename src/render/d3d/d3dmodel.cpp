// Direct3D model loading: LoadModel and UnloadModel per mesh, the static vertex buffers filled at
// level load and refilled after a lost device or a mode change, bone vertex conversion, lightmap
// coordinate fitting, the mesh state presets and the texture filter. Called through the render
// methods of the model resource manager; invariant: a static buffer holds at most 65535 vertices
// and 1000 meshes, and every vertex source placed in it can refill it from memory.
#include "render/d3d/d3dmodel.h"

#include <cmath>
#include <cstring>

#include "base/appcontext.h"
#include "base/error.h"
#include "base/resource.h"
#include "platform/d3d8/d3dx8.h"
#include "render/d3d/d3dmeshdraw.h"
#include "render/d3d/d3dstate.h"
#include "render/d3d/direct3d.h"
#include "render/meshmethods.h"
#include "render/mtp.h"
#include "render/rendermode.h"
#include "render/texture.h"
#include "render/transcontext.h"

// Turns meshes read from file into what a Direct3D 8 device can draw, and keeps the blend, texture
// stage and light states for drawing them. A rigid or lightmapped mesh gets its own vertex copy
// and waits in a batch; when the batch is flushed, because it is full or by InitModels, its meshes
// get places in one shared vertex buffer. Bone meshes bypass the batches and become skinning
// vertices in memory. The static d3dmodel ties this together: the device callbacks walk its
// buffers and models to free and rebuild device objects. InitModels has to follow the last
// LoadModel, or meshes still waiting in a batch have no buffer.
#define D3DMODEL_FILE "d3dmodel"

namespace {

// Meshes waiting for a shared vertex buffer. nVertex is kept equal to the sum of the vertex counts
// of the listed meshes, since it decides both when to flush and how large the buffer becomes.
struct StaticBatch {
    std::vector<MeshHeader*> aptHeader;
    int32 nVertex;
};

// tTexture holds something only while isLoaded is set; a path whose file does not exist leaves the
// entry empty.
struct EffectTexture {
    const char* zPath;
    int32 isLoaded;
    Texture tTexture;
};

// State shared by the loading methods, the presets and the device callbacks. The buffers and model
// data are held by raw pointer: DeinitModels deletes the buffers, UnloadModel the model data.
struct {
    StaticBatch atBatch[D3DMODEL_BATCHES];
    std::vector<D3DStaticBuffer*> atBuffer;  // grows as batches are flushed: no fixed table to pass
    std::vector<D3DModelData*> atModel;      // every loaded mesh's data, for the device callbacks
    // -1 marks a preset that has no state setter yet; Direct3DRender_Register fills in the ids.
    D3DModelPresets tPresets = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    int32 nFilter;
    int isRegistered;
    int isFog;  // the fog switch; its colour and density are the world's (Render_SetFog)
    EffectTexture atEffect[D3DMODEL_EFFECT_TEXTURES] = {
        {"LOCAL:common/textures/infra_scale2.tex", 0, {}}, {"LOCAL:common/textures/glowsprite.tex", 0, {}},
        {"LOCAL:common/textures/megasplash.tex", 0, {}},   {"LOCAL:common/textures/linefilter1.tga", 0, {}},
        {"LOCAL:common/textures/linefilter2.tga", 0, {}},  {"LOCAL:common/textures/linefilter3.tga", 0, {}},
        {"LOCAL:common/textures/linefilter4.tga", 0, {}},
    };
} d3dmodel;

// Indexed by batch number: 0 takes rigid meshes, 1 lightmapped ones. This table, the strides and
// the usages below must stay in step with each other and with the vertex layouts that LoadModel
// copies.
const DWORD d3dmodel_anBatchFVF[D3DMODEL_BATCHES] = {D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1, D3DFVF_XYZ | D3DFVF_TEX2,
                                                     D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1};
// Bytes per vertex implied by the formats above: position 12 + normal 12 + one UV pair 8 = 32, and
// position 12 + two UV pairs 16 = 28. In floats that is 8 and 7, the steps used when normals and
// lightmap coordinates are rescaled.
const int32 d3dmodel_anBatchStride[D3DMODEL_BATCHES] = {32, 28, 32};
const DWORD d3dmodel_anBatchUsage[D3DMODEL_BATCHES] = {D3DUSAGE_WRITEONLY, D3DUSAGE_WRITEONLY, 0};

int D3DModel_HasDisplay(void) { return AppContext_IsDisplayEnabled(); }

}  // namespace

// Null for a null header, and also for a header whose mesh has been unloaded, because UnloadModel
// clears pxRenderData.
D3DModelData* Direct3DRender_GetModelData(const MeshHeader* ptHeader) {
    return ptHeader ? static_cast<D3DModelData*>(ptHeader->pxRenderData) : nullptr;
}
int32 Direct3DRender_GetStaticBufferCount(void) { return (int32)d3dmodel.atBuffer.size(); }
D3DStaticBuffer* Direct3DRender_GetStaticBuffer(int32 nIndex) {
    return nIndex >= 0 && nIndex < (int32)d3dmodel.atBuffer.size() ? d3dmodel.atBuffer[(size_t)nIndex] : nullptr;
}
// The batch number is not range checked; it must be from 0 to D3DMODEL_BATCHES - 1. The count
// covers meshes still waiting and falls back to 0 when the batch is flushed.
int32 Direct3DRender_GetBatchMeshes(int32 nBatch) { return (int32)d3dmodel.atBatch[nBatch].aptHeader.size(); }
int32 Direct3DRender_GetBatchVertices(int32 nBatch) { return d3dmodel.atBatch[nBatch].nVertex; }
const D3DModelPresets* Direct3DRender_GetPresets(void) { return &d3dmodel.tPresets; }

/*
==============================================================================
STATIC BUFFERS
==============================================================================
*/

// Creates the buffer from its description and copies every source's vertices to its base; without
// a device (no mode set yet) the buffer waits for the device-created callback.
static void D3DModel_FillStaticBuffer(D3DStaticBuffer* ptBuffer) {
    IDirect3DDevice8* ptDevice = Direct3D_GetDevice();
    // An existing buffer is left alone, so the refill callbacks can run over every buffer without
    // creating one twice.
    if (!ptDevice || ptBuffer->ptVB) return;
    HRESULT hResult = ptDevice->CreateVertexBuffer(ptBuffer->tDesc.Size, ptBuffer->tDesc.Usage, ptBuffer->tDesc.FVF,
                                                   ptBuffer->tDesc.Pool, &ptBuffer->ptVB);
    if (FAILED(hResult)) Direct3D_Fatal("Couldn't create static vertex buffer", hResult, D3DMODEL_FILE, __LINE__);
    BYTE* pnData = nullptr;
    hResult = ptBuffer->ptVB->Lock(0, 0, &pnData, 0);
    if (FAILED(hResult)) Direct3D_Fatal("Couldn't lock static vertex buffer", hResult, D3DMODEL_FILE, __LINE__);
    // Each source is copied to its own base, so the copies may run in any order. Example: base 100
    // with a stride of 32 starts at byte 3200. The sources of one buffer share its stride, because
    // a batch holds only one vertex format.
    for (const VertexSource* ptSource : ptBuffer->atSource)
        memcpy(pnData + (size_t)ptSource->nBaseVertex * (size_t)ptBuffer->nStride, ptSource->pxVertices,
               (size_t)ptSource->nVertex * (size_t)ptSource->nStride);
    ptBuffer->ptVB->Unlock();
}

// The descriptions and source lists stay, only the device objects go. Nulling ptVB is what lets
// D3DModel_FillStaticBuffer create the buffer again later.
static void D3DModel_ReleaseStaticBuffers(void) {
    for (D3DStaticBuffer* ptBuffer : d3dmodel.atBuffer) {
        if (ptBuffer->ptVB) ptBuffer->ptVB->Release();
        ptBuffer->ptVB = nullptr;
    }
}

static void D3DModel_RefillStaticBuffers(void) {
    for (D3DStaticBuffer* ptBuffer : d3dmodel.atBuffer) D3DModel_FillStaticBuffer(ptBuffer);
}

// Closes a batch: gives every waiting mesh its base vertex in one new buffer, fills that buffer
// and leaves the batch empty for the next meshes. An empty batch makes no buffer.
static void D3DModel_FlushBatch(int32 b) {
    StaticBatch* ptBatch = &d3dmodel.atBatch[b];
    if (ptBatch->aptHeader.empty()) return;
    D3DStaticBuffer* ptBuffer = new D3DStaticBuffer{};
    ptBuffer->nStride = d3dmodel_anBatchStride[b];
    DWORD nUsage = d3dmodel_anBatchUsage[b];
    if (!Direct3D_IsMixedProcessing()) nUsage |= D3DUSAGE_SOFTWAREPROCESSING;
    // The description is stored with the buffer because each later refill creates the vertex
    // buffer from it again. D3DPOOL_DEFAULT memory does not survive a device reset, hence the
    // release and refill in the callbacks.
    ptBuffer->tDesc = D3DVERTEXBUFFER_DESC{D3DFMT_UNKNOWN, D3DRTYPE_VERTEXBUFFER, nUsage, D3DPOOL_DEFAULT,
                                           (UINT)(ptBatch->nVertex * ptBuffer->nStride), d3dmodel_anBatchFVF[b]};
    // Running sum of the vertex counts. Meshes of 100, 250 and 50 vertices get bases 0, 100 and
    // 350, and with a stride of 32 the buffer takes 400 x 32 = 12800 bytes. The bases fit in 16
    // bits because the batch total is limited.
    int32 nBase = 0;
    for (MeshHeader* ptHeader : ptBatch->aptHeader) {
        D3DModelData* ptData = Direct3DRender_GetModelData(ptHeader);
        if (!ptData->ptSource) Error_FatalExit("Mesh format not supported");
        VertexSource* ptSource = ptData->ptSource;
        ptSource->nBaseVertex = (uint16)nBase;
        ptSource->ptStaticBuffer = ptBuffer;
        ptSource->isStatic = 1;
        ptBuffer->atSource.push_back(ptSource);
        nBase += ptSource->nVertex;
    }
    d3dmodel.atBuffer.push_back(ptBuffer);
    // Must follow the loop above: the fill reads the source list and the bases assigned there.
    D3DModel_FillStaticBuffer(ptBuffer);
    ptBatch->aptHeader.clear();
    ptBatch->nVertex = 0;
}

// Queues a mesh for a shared buffer. The header's render data and vertex source must already be
// set and its vertices final, because the call can flush at once and copy them to the device.
static void D3DModel_AddToBatch(int32 b, MeshHeader* ptHeader, int32 nVertices) {
    StaticBatch* ptBatch = &d3dmodel.atBatch[b];
    // Flushes before adding, so a mesh is never split over two buffers. With a limit of 65535 and
    // 65000 vertices waiting, a mesh of 535 still fits, while one of 536 closes the batch and
    // starts the next.
    if (ptBatch->nVertex + nVertices > D3DMODEL_BATCH_VERTICES) D3DModel_FlushBatch(b);
    ptBatch->aptHeader.push_back(ptHeader);
    ptBatch->nVertex += nVertices;
    // The mesh limit is tested after adding, so the mesh that reaches it still goes into the
    // buffer being closed.
    if ((int32)ptBatch->aptHeader.size() >= D3DMODEL_BATCH_MESHES) D3DModel_FlushBatch(b);
}

// A vertex source leaves its buffer when its mesh is unloaded, so that a refill never reads it.
static void D3DModel_DropSource(VertexSource* ptSource) {
    // Covers a mesh unloaded before its batch was flushed. The match goes through the header's
    // render data, so pxRenderData must still be set here, and the vertex total is lowered to keep
    // it equal to the sum over the list.
    for (int32 b = 0; b < D3DMODEL_BATCHES; b++) {
        std::vector<MeshHeader*>& aptHeader = d3dmodel.atBatch[b].aptHeader;
        for (size_t i = 0; i < aptHeader.size(); i++) {
            D3DModelData* ptData = Direct3DRender_GetModelData(aptHeader[i]);
            if (ptData && ptData->ptSource == ptSource) {
                d3dmodel.atBatch[b].nVertex -= ptSource->nVertex;
                aptHeader.erase(aptHeader.begin() + (long)i);
                break;
            }
        }
    }
    // Covers a mesh already placed in a buffer. The other sources keep their base vertices, so its
    // range simply stays unused, and a later refill skips it.
    if (ptSource->ptStaticBuffer) {
        std::vector<VertexSource*>& atSource = ptSource->ptStaticBuffer->atSource;
        for (size_t i = 0; i < atSource.size(); i++)
            if (atSource[i] == ptSource) {
                atSource.erase(atSource.begin() + (long)i);
                break;
            }
    }
    delete ptSource;
}

/*
==============================================================================
LOADING
==============================================================================
*/

// A 16-bit index buffer with the mesh's faces; null when the device refuses it (not reported: the
// mesh is then not drawn).
static IDirect3DIndexBuffer8* D3DModel_CreateIndexBuffer(const ModelFileMesh* ptFile) {
    IDirect3DDevice8* ptDevice = Direct3D_GetDevice();
    // A mesh without faces gets no buffer either, as does any mesh while there is no device;
    // D3DModel_RemakeIndexBuffers tries again for those when a device is created.
    if (!ptDevice || ptFile->anIndex.empty()) return nullptr;
    UINT nBytes = (UINT)(ptFile->anIndex.size() * 2);
    IDirect3DIndexBuffer8* ptBuffer = nullptr;
    // D3DPOOL_MANAGED lets the runtime restore the contents after a reset, so the lost and reset
    // callbacks do not touch index buffers.
    if (FAILED(ptDevice->CreateIndexBuffer(nBytes, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ptBuffer)))
        return nullptr;
    BYTE* pnData = nullptr;
    if (FAILED(ptBuffer->Lock(0, nBytes, &pnData, 0))) {
        ptBuffer->Release();
        return nullptr;
    }
    // Written low byte first, the order D3DFMT_INDEX16 has in memory: index 0x0102 becomes the
    // bytes 02, 01.
    for (size_t i = 0; i < ptFile->anIndex.size(); i++) {
        pnData[2 * i] = (BYTE)ptFile->anIndex[i];
        pnData[2 * i + 1] = (BYTE)(ptFile->anIndex[i] >> 8);
    }
    ptBuffer->Unlock();
    return ptBuffer;
}

// Lightmap coordinates of each record rescaled when the device would make its lightmap another size.
static void D3DModel_FitLightmaps(const ModelFileMesh* ptFile, std::vector<float>* pavVertices) {
    IDirect3DDevice8* ptDevice = Direct3D_GetDevice();
    if (!ptDevice) return;
    // The record's nReflection field serves as its lightmap index here; anLightmapSize holds a
    // width and height pair for each index.
    for (const ModelFileRecord& tRecord : ptFile->atRecord) {
        UINT nWidth = ptFile->anLightmapSize[2 * (size_t)tRecord.nReflection];
        UINT nHeight = ptFile->anLightmapSize[2 * (size_t)tRecord.nReflection + 1];
        UINT nGrantedWidth = nWidth, nGrantedHeight = nHeight, nLevels = 1;
        D3DFORMAT eFormat = D3DFMT_A8R8G8B8;
        // The call overwrites the granted sizes with what the device would create. When the check
        // fails, the record keeps its coordinates as they are.
        if (FAILED(D3DXCheckTextureRequirements(ptDevice, &nGrantedWidth, &nGrantedHeight, &nLevels, 0, &eFormat,
                                                D3DPOOL_MANAGED)))
            continue;
        if (nGrantedWidth == nWidth && nGrantedHeight == nHeight) continue;
        // Keeps the coordinates on the same texels when the texture is larger than the image in
        // it: a lightmap 48 wide in a texture of 64 gets 48 / 64 = 0.75, so u = 1 becomes 0.75 and
        // still meets the image's edge. The scaling is done in place, so it must run once per
        // load, on a fresh copy of the file's vertices.
        float vScaleU = nGrantedWidth ? (float)nWidth / (float)nGrantedWidth : 1.0f;
        float vScaleV = nGrantedHeight ? (float)nHeight / (float)nGrantedHeight : 1.0f;
        for (uint32 v = tRecord.nFirstVertex; v < (uint32)tRecord.nFirstVertex + tRecord.nVertices; v++) {
            (*pavVertices)[7 * (size_t)v + 5] *= vScaleU;
            (*pavVertices)[7 * (size_t)v + 6] *= vScaleV;
        }
    }
}

// Gives every bone its model-space position, 3 floats each, by adding its offset to its parent's
// position. The offsets are summed without any rotation. A model without bones yields an empty
// list.
void Direct3DRender_BuildBonePositions(const MeshHeader* ptHeader, std::vector<float>* pavPosition) {
    const ModelFileMesh& tFile = ptHeader->tFile;
    size_t nBones = tFile.anChildren.size();
    pavPosition->assign(3 * nBones, 0.0f);
    if (!nBones) return;
    // The root has no parent, so its offset is already its position.
    for (int32 k = 0; k < 3; k++) (*pavPosition)[(size_t)k] = tFile.avBoneOffset[(size_t)k];
    // Breadth-first: the children of each bone are the next bones not yet given a parent (the
    // reader checked that the counts make a tree of exactly these bones).
    size_t nNext = 1;
    // nNext runs on across all parents, which is how child counts alone describe the tree. With
    // counts {2, 1, 0, 0}, bones 1 and 2 belong to bone 0 and bone 3 to bone 1, so bone 3 ends at
    // offset 0 + offset 1 + offset 3. A parent always comes before its children, so its position
    // is ready when they need it.
    for (size_t i = 0; i < nBones; i++)
        for (uint32 c = 0; c < tFile.anChildren[i] && nNext < nBones; c++, nNext++)
            for (size_t k = 0; k < 3; k++)
                (*pavPosition)[3 * nNext + k] = (*pavPosition)[3 * i + k] + tFile.avBoneOffset[3 * nNext + k];
}

// Truncating conversion of a weight to a byte, as every float-to-integer conversion of the game.
static uint8 D3DModel_WeightByte(float vWeight) {
    // 0.5 gives 127.5 and so 127. The test is written as a negated comparison so that a NaN also
    // gives 0; values at or above 1 give 255.
    float v = vWeight * 255.0f;
    if (!(v > 0.0f)) return 0;
    if (v >= 255.0f) return 255;
    return (uint8)(int32)v;
}

// Builds the skinning vertices from the file's two runs of entries: first one entry per vertex
// with its position, normal, UV and main bone, then the extra influences, each naming its vertex
// in nTarget. avBonePosition must be built before this runs.
static void D3DModel_ConvertBoneVertices(const MeshHeader* ptHeader, BoneMeshData* ptBone) {
    const ModelFileMesh& tFile = ptHeader->tFile;
    ptBone->atSkinVertices.resize(tFile.nVertices);
    ptBone->anInfluenceCount.assign(tFile.nVertices, 0);
    for (uint32 i = 0; i < tFile.nVertices; i++) {
        const ModelFileBoneVertex& tIn = tFile.atBoneVertex[i];
        D3DSkinVertex* ptOut = &ptBone->atSkinVertices[i];
        // The file keeps a position relative to its main bone; adding that bone's position moves
        // it to model space. The normal gets the render scale for the same reason as in the rigid
        // meshes.
        for (int32 k = 0; k < 3; k++) {
            ptOut->tPosition[k] = tIn.tPosition[k] + ptBone->avBonePosition[3 * (size_t)tIn.nBone + (size_t)k];
            ptOut->tNormal[k] = tIn.tNormal[k] * TRANSCONTEXT_RENDER_SCALE;
        }
        ptOut->tUV[0] = tIn.tUV[0], ptOut->tUV[1] = tIn.tUV[1];
        memset(ptOut->anBone, 0, 4);
        memset(ptOut->anWeight, 0, 4);
        // Slot 0 holds the main bone at first; unused slots keep weight 0. The bytes are not
        // brought to a fixed sum, so two weights of 0.5 give 127 + 127 = 254.
        ptOut->anBone[0] = (uint8)tIn.nBone;
        ptOut->anWeight[0] = D3DModel_WeightByte(tIn.vWeight);
    }
    // Extra influences carry only a bone and a weight for their target vertex. nTarget is used as
    // an index without a check and has to be below nVertices.
    for (uint32 i = tFile.nVertices; i < tFile.nVertices + tFile.nExtraInfluences; i++) {
        const ModelFileBoneVertex& tInfluence = tFile.atBoneVertex[i];
        D3DSkinVertex* ptTarget = &ptBone->atSkinVertices[tInfluence.nTarget];
        uint8* pnCount = &ptBone->anInfluenceCount[tInfluence.nTarget];
        uint8 nWeight = D3DModel_WeightByte(tInfluence.vWeight);
        // The count leaves out the main bone, so after the increment it is also the slot to fill:
        // 1, 2, then 3.
        if (*pnCount < 3) {
            ++*pnCount;
            ptTarget->anBone[*pnCount] = (uint8)tInfluence.nBone;
            ptTarget->anWeight[*pnCount] = nWeight;
            continue;
        }
        // All four slots used: the smallest weight (its first slot) gives way to a larger or equal one.
        int32 iSmallest = 0;
        // The strict comparison keeps the first of equal slots. With weights 120, 40, 40, 55 and a
        // new weight of 40, slot 1 is chosen and replaced, since 40 <= 40; a new weight of 39
        // would be dropped.
        for (int32 s = 1; s < 4; s++)
            if (ptTarget->anWeight[s] < ptTarget->anWeight[iSmallest]) iSmallest = s;
        if (ptTarget->anWeight[iSmallest] <= nWeight) {
            ptTarget->anBone[iSmallest] = (uint8)tInfluence.nBone;
            ptTarget->anWeight[iSmallest] = nWeight;
        }
    }
}

// The request is the manager's {header, name}.
int32 Direct3DRender_LoadModel(void* pxRequest) {
    // Builds the render data of one mesh. Rigid and lightmapped meshes get a vertex source and
    // join a batch; bone meshes get skinning vertices and no source. Without a display only the
    // data in memory is made, with no batch entry and no index buffer.
    MTPModelRequest* ptRequest = static_cast<MTPModelRequest*>(pxRequest);
    MeshHeader* ptHeader = ptRequest->ptHeader;
    ModelFileMesh* ptFile = &ptHeader->tFile;
    int32 eType = ptFile->eType;
    if ((eType != MODELFILE_MESH_RIGID && eType != MODELFILE_MESH_BONE && eType != MODELFILE_MESH_LIGHTMAP) ||
        ptFile->nReserved != 0 || !ptFile->isRenderData)
        Error_FatalExit("Mesh format not supported");
    D3DModelData* ptData = new D3DModelData{};
    ptData->eType = eType;
    ptData->ptHeader = ptHeader;
    // Registered and linked to the header before anything else, because a flush started further
    // down finds the vertex source through the header.
    d3dmodel.atModel.push_back(ptData);
    ptHeader->pxRenderData = ptData;
    int isDisplay = D3DModel_HasDisplay();
    if (eType == MODELFILE_MESH_BONE) {
        ptData->ptBone = new BoneMeshData{};
        Direct3DRender_BuildBonePositions(ptHeader, &ptData->ptBone->avBonePosition);
        D3DModel_ConvertBoneVertices(ptHeader, ptData->ptBone);
    } else {
        int isLightmap = eType == MODELFILE_MESH_LIGHTMAP;
        // A private copy, so the scaling below leaves the file's vertices unchanged. The vertex
        // source points into this vector, so its size must not change while the source exists;
        // writing values in place is fine.
        ptData->avVertices = ptFile->avVertex;
        // Normals scaled by the render scale, so that they stay unit length under world matrices that
        // carry it.
        if (!isLightmap)
            for (size_t v = 0; v < ptFile->nVertices; v++)
                for (size_t k = 3; k < 6; k++) ptData->avVertices[8 * v + k] *= TRANSCONTEXT_RENDER_SCALE;
        ptData->ptSource = new VertexSource{0, 0, (uint16)ptFile->nVertices, nullptr, ptData->avVertices.data(),
                                            isLightmap ? 28 : 32};
        // A mesh of 65536 vertices has no room in a static buffer of 16-bit indices.
        if (ptFile->nVertices > D3DMODEL_BATCH_VERTICES) Error_FatalExit("Mesh format not supported");
        if (isDisplay) {
            // Must come before the batch call: the mesh that fills a batch is copied to the device
            // at once, and coordinates fitted later would reach the buffer only at a refill.
            if (isLightmap) D3DModel_FitLightmaps(ptFile, &ptData->avVertices);
            D3DModel_AddToBatch(isLightmap ? 1 : 0, ptHeader, (int32)ptFile->nVertices);
        }
    }
    // Made for bone meshes too. The faces are read from the header's file data, which therefore
    // has to stay in memory as long as the mesh may need a new index buffer.
    if (isDisplay) ptData->ptIndexBuffer = D3DModel_CreateIndexBuffer(ptFile);
    return 1;
}

SLOTS_DEFINE(Direct3DRender, D3DModelSlots, D3DMODEL_SLOTS)

int32 Direct3DRender_UnloadModel(void* pxRequest) {
    MeshHeader* ptHeader = static_cast<MTPModelRequest*>(pxRequest)->ptHeader;
    // Listeners are told first, while the render data is still attached and can be looked up from
    // the header.
    Slots_Call(Direct3DRender_GetSlots()->pfModelUnloaded, ptHeader);
    D3DModelData* ptData = Direct3DRender_GetModelData(ptHeader);
    // Nothing loaded, or already unloaded: reports 0 and frees nothing.
    if (!ptData) return 0;
    if (ptData->eType != MODELFILE_MESH_RIGID && ptData->eType != MODELFILE_MESH_BONE &&
        ptData->eType != MODELFILE_MESH_LIGHTMAP)
        Error_FatalExit("Mesh format not supported");
    if (ptData->ptIndexBuffer) ptData->ptIndexBuffer->Release();
    // The source goes before the model data, because the search in the batches still reads that
    // data through the header and the source points into its vertices.
    if (ptData->ptSource) D3DModel_DropSource(ptData->ptSource);
    for (size_t i = 0; i < d3dmodel.atModel.size(); i++)
        if (d3dmodel.atModel[i] == ptData) {
            d3dmodel.atModel.erase(d3dmodel.atModel.begin() + (long)i);
            break;
        }
    delete ptData->ptBone;
    delete ptData;
    ptHeader->pxRenderData = nullptr;
    return 1;
}

// Closes the partly filled batches once the meshes are loaded. Calling it again with nothing
// waiting does nothing.
int32 Direct3DRender_InitModels(void* pxArgument) {
    (void)pxArgument;
    for (int32 b = 0; b < D3DMODEL_BATCHES; b++) D3DModel_FlushBatch(b);
    return 1;
}

int32 Direct3DRender_DeinitModels(void* pxArgument) {
    (void)pxArgument;
    D3DModel_ReleaseStaticBuffers();
    for (D3DStaticBuffer* ptBuffer : d3dmodel.atBuffer) {
        // The meshes may outlive the buffers. Clearing the link keeps a later UnloadModel from
        // reading the source list of a deleted buffer.
        for (VertexSource* ptSource : ptBuffer->atSource) ptSource->ptStaticBuffer = nullptr, ptSource->isStatic = 0;
        delete ptBuffer;
    }
    d3dmodel.atBuffer.clear();
    return 1;
}

// Serves as the method for both directions of UV conversion: this mode uses the generic
// coordinates unchanged.
int32 Direct3DRender_CopyUV(void* pxRequest) {
    MeshUVRequest* ptRequest = static_cast<MeshUVRequest*>(pxRequest);
    *ptRequest->pu = ptRequest->u;
    *ptRequest->pv = ptRequest->v;
    return 1;
}

int32 Direct3DRender_UpdateMesh(void* pxArgument) {
    (void)pxArgument;
    return 0;
}

// Sorts the vertices of detail level 0 by their main bone, so that the vertices of one bone can be
// reached without a search. Extra influences are not counted. The lists end up empty when there is
// no level or level 0 has no mesh.
void Direct3DRender_BuildBoneVertexLists(LODVirModel* ptSlot) {
    ptSlot->atBoneVertexList.clear();
    if (ptSlot->nLod <= 0 || !ptSlot->aptLod[0]->ptMesh) return;
    const MeshHeader* ptHeader = ptSlot->aptLod[0]->ptMesh->ptHeader;
    const ModelFileMesh& tFile = ptHeader->tFile;
    // As many lists as the model has bones, each as long as its vertices: no fixed bound to pass.
    ptSlot->atBoneVertexList.resize(tFile.anChildren.size());
    for (const ModelFileRecord& tRecord : tFile.atRecord)
        for (uint32 v = tRecord.nFirstVertex; v < (uint32)tRecord.nFirstVertex + tRecord.nVertices; v++) {
            // Walks the vertices by record range, not straight through, so a vertex outside every
            // record is in no list. A bone number beyond the model's bones is skipped.
            uint16 nBone = tFile.atBoneVertex[v].nBone;
            if (nBone < ptSlot->atBoneVertexList.size()) ptSlot->atBoneVertexList[nBone].push_back((uint16)v);
        }
}

/*
==============================================================================
VIEW EXCLUSION
==============================================================================
*/

int32 Direct3DRender_ExcludeObject(void* pxRequest) {
    // Tests a view-space sphere against the view volume and returns 1 when it can be left out, 0
    // when it may be seen. The optional pisInside is set only when the sphere lies wholly within,
    // so that a caller can tell full from partial visibility.
    const MeshExcludeRequest* ptRequest = static_cast<const MeshExcludeRequest*>(pxRequest);
    float x = ptRequest->tCentre[0], y = ptRequest->tCentre[1], z = ptRequest->tCentre[2], r = ptRequest->vRadius;
    float vNear = TransContext_GetWorldNear(0), vFar = TransContext_GetWorldFar(1);
    // Cleared before the depth test so that the early return also leaves a defined value.
    if (ptRequest->pisInside) *ptRequest->pisInside = 0;
    if (z + r < vNear || z - r > vFar) return 1;
    const MeshViewCache* ptCache = MeshDraw_GetViewCache();
    // Offsets of the centre from the four side planes, which pass through the eye. The left and
    // bottom values grow towards the inside, the right and top values shrink, hence the opposite
    // signs in the tests below.
    float dl = (x - ptCache->akSlope[0] * z) * ptCache->anFactor[0];
    float dr = (x - ptCache->akSlope[1] * z) * ptCache->anFactor[1];
    float db = (y - ptCache->akSlope[2] * z) * ptCache->anFactor[2];
    float dt = (y - ptCache->akSlope[3] * z) * ptCache->anFactor[3];
    if (ptRequest->pisInside)
        *ptRequest->pisInside = dl > r && dr < -r && db > r && dt < -r && z > r + 409.6f && z - r > vNear && z + r < vFar;
    // Being inside takes the whole radius, being excluded takes the whole radius on the other
    // side. With r = 10, dl = 12 is inside the left plane, dl = 4 crosses it and dl = -12 excludes
    // the sphere.
    return !(dl >= -r && dr <= r && db >= -r && dt <= r && z >= -r);
}

/*
==============================================================================
TEXTURE FILTER
==============================================================================
*/

int32 Direct3DRender_GetBestTextureFilter(const D3DCAPS8* ptCaps) {
    // Result 2 is anisotropic filtering, 1 linear filtering with linear mipmapping, 0 the
    // fallback. Level 2 needs linear mipmapping as well, because SetTextureFilter sets it along
    // with the anisotropy.
    DWORD f = ptCaps->TextureFilterCaps;
    int isLinear = (f & D3DPTFILTERCAPS_MAGFLINEAR) && (f & D3DPTFILTERCAPS_MINFLINEAR);
    if (ptCaps->MaxAnisotropy >= 2 && (ptCaps->RasterCaps & D3DPRASTERCAPS_ANISOTROPY) && (f & D3DPTFILTERCAPS_MIPFLINEAR))
        return 2;
    if (isLinear && (f & D3DPTFILTERCAPS_MIPFLINEAR)) return 1;
    return 0;
}

int32 Direct3DRender_SelectTextureFilter(int32 nLevel) {
    D3DCAPS8 tCaps{};
    IDirect3DDevice8* ptDevice = Direct3D_GetDevice();
    if (ptDevice) ptDevice->GetDeviceCaps(&tCaps);
    // Without a device the best level counts as 0, so any request ends at 0.
    int32 nBest = ptDevice ? Direct3DRender_GetBestTextureFilter(&tCaps) : 0;
    d3dmodel.nFilter = nLevel < nBest ? nLevel : nBest;
    if (d3dmodel.nFilter < 0) d3dmodel.nFilter = 0;
    // Returns the device's best level, not the one chosen. On a device whose best is 1, a request
    // for 2 stores 1 and a request for 0 stores 0, and both return 1.
    return nBest;
}

int32 Direct3DRender_GetTextureFilter(void) { return d3dmodel.nFilter; }

static void D3DModel_Stage(DWORD nStage, D3DTEXTURESTAGESTATETYPE eState, DWORD nValue) {
    HRESULT hResult = Direct3D_GetDevice()->SetTextureStageState(nStage, eState, nValue);
    if (FAILED(hResult)) Direct3D_Fatal("Couldn't set texturestagestate", hResult, D3DMODEL_FILE, __LINE__);
}

static void D3DModel_State(D3DRENDERSTATETYPE eState, DWORD nValue) {
    HRESULT hResult = Direct3D_GetDevice()->SetRenderState(eState, nValue);
    if (FAILED(hResult)) Direct3D_Fatal("Couldn't set renderstate", hResult, D3DMODEL_FILE, __LINE__);
}

// Applies the stored level to one stage. Levels 0 and 1 differ only in the mipmap filter, point or
// linear, and set the anisotropy back to 1 in case level 2 was used on the stage before.
void Direct3DRender_SetTextureFilter(DWORD nStage) {
    switch (d3dmodel.nFilter) {
        case 0:
        case 1:
            D3DModel_Stage(nStage, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
            D3DModel_Stage(nStage, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
            D3DModel_Stage(nStage, D3DTSS_MIPFILTER, d3dmodel.nFilter ? D3DTEXF_LINEAR : D3DTEXF_POINT);
            D3DModel_Stage(nStage, D3DTSS_MAXANISOTROPY, 1);
            break;
        case 2: {
            D3DCAPS8 tCaps{};
            Direct3D_GetDevice()->GetDeviceCaps(&tCaps);
            D3DModel_Stage(nStage, D3DTSS_MAXANISOTROPY, tCaps.MaxAnisotropy);
            // The device may filter anisotropically in only one direction, so minification and
            // magnification are checked separately and fall back to linear.
            D3DModel_Stage(nStage, D3DTSS_MINFILTER,
                           tCaps.TextureFilterCaps & D3DPTFILTERCAPS_MINFANISOTROPIC ? D3DTEXF_ANISOTROPIC : D3DTEXF_LINEAR);
            D3DModel_Stage(nStage, D3DTSS_MAGFILTER,
                           tCaps.TextureFilterCaps & D3DPTFILTERCAPS_MAGFANISOTROPIC ? D3DTEXF_ANISOTROPIC : D3DTEXF_LINEAR);
            D3DModel_Stage(nStage, D3DTSS_MIPFILTER, D3DTEXF_LINEAR);
            break;
        }
        default: Error_FatalExit("Direct3DRender: Texture filtering type unknown");
    }
}

/*
==============================================================================
PRESETS
==============================================================================
*/

static void D3DModel_Blend(DWORD isBlend, DWORD nDest, DWORD nRef, DWORD nTest) {
    // Blend factors and the alpha reference are written only when their feature is on; otherwise
    // the device keeps old values, which have no effect while the feature is disabled.
    D3DModel_State(D3DRS_ALPHABLENDENABLE, isBlend);
    if (isBlend) {
        D3DModel_State(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        D3DModel_State(D3DRS_DESTBLEND, nDest);
    }
    if (nTest) {
        D3DModel_State(D3DRS_ALPHAREF, nRef);
        D3DModel_State(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    }
    D3DModel_State(D3DRS_ALPHATESTENABLE, nTest);
}
static void D3DModel_PresetOpaque(void*) { D3DModel_Blend(0, 0, 0, 0); }
// The comparison is "greater", so with a reference of 0x40 an alpha of 64 is rejected and 65
// drawn.
static void D3DModel_PresetAlphaTest(void*) { D3DModel_Blend(0, 0, 0x40, 1); }
// The reference of 1 drops pixels with alpha 0 or 1, which would add next to nothing to the
// picture; the additive preset does the same.
static void D3DModel_PresetTransparent(void*) { D3DModel_Blend(1, D3DBLEND_INVSRCALPHA, 1, 1); }
static void D3DModel_PresetAdditive(void*) { D3DModel_Blend(1, D3DBLEND_ONE, 1, 1); }

static void D3DModel_Wrap(DWORD nStage, DWORD nMode) {
    D3DModel_Stage(nStage, D3DTSS_ADDRESSU, nMode);
    D3DModel_Stage(nStage, D3DTSS_ADDRESSV, nMode);
}

// Stage 0 multiplies the texture by the lit vertex colour and takes its alpha from the texture.
// Stage 1 is prepared for a reflection texture addressed by the camera-space reflection vector,
// but its colour operation stays disabled, so it has no effect until a later state change enables
// it.
static void D3DModel_PresetTexReflect(void*) {
    Direct3DRender_SetTextureFilter(0);
    D3DModel_Wrap(0, D3DTADDRESS_WRAP);
    D3DModel_Stage(0, D3DTSS_TEXCOORDINDEX, 0);
    D3DModel_Stage(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    D3DModel_Stage(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    D3DModel_Stage(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    D3DModel_Stage(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    D3DModel_Stage(0, D3DTSS_ALPHAARG1, D3DTA_TFACTOR);
    D3DModel_Stage(0, D3DTSS_ALPHAARG2, D3DTA_TEXTURE);
    D3DModel_Stage(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    Direct3DRender_SetTextureFilter(1);
    D3DModel_Wrap(1, D3DTADDRESS_WRAP);
    D3DModel_Stage(1, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR);
    D3DModel_Stage(1, D3DTSS_COLORARG1, D3DTA_CURRENT);
    D3DModel_Stage(1, D3DTSS_COLORARG2, D3DTA_TEXTURE);
    D3DModel_Stage(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    D3DModel_Stage(1, D3DTSS_ALPHAARG1, D3DTA_CURRENT);
    D3DModel_Stage(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    D3DModel_Stage(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    D3DModel_Stage(2, D3DTSS_COLOROP, D3DTOP_DISABLE);
}

// Stage 0 passes the base texture through without vertex lighting; stage 1 multiplies it by the
// lightmap, addressed with the second UV pair, and keeps the base texture's alpha.
static void D3DModel_PresetTexLightmap(void*) {
    Direct3DRender_SetTextureFilter(0);
    D3DModel_Wrap(0, D3DTADDRESS_WRAP);
    D3DModel_Stage(0, D3DTSS_TEXCOORDINDEX, 0);
    D3DModel_Stage(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    D3DModel_Stage(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    D3DModel_Stage(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    D3DModel_Stage(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    // Clamped and without mipmaps, so that filtering at an edge does not wrap round to the
    // opposite side of the lightmap.
    D3DModel_Wrap(1, D3DTADDRESS_CLAMP);
    D3DModel_Stage(1, D3DTSS_MIPFILTER, D3DTEXF_NONE);
    D3DModel_Stage(1, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    D3DModel_Stage(1, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    D3DModel_Stage(1, D3DTSS_TEXCOORDINDEX, 1);
    // The doubled product makes a lightmap value of one half neutral: 0.5 x 2 x base gives the
    // base colour, and brighter texels can lighten it.
    D3DModel_Stage(1, D3DTSS_COLOROP, D3DTOP_MODULATE2X);
    D3DModel_Stage(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    D3DModel_Stage(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
    D3DModel_Stage(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    D3DModel_Stage(1, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
    D3DModel_Stage(2, D3DTSS_COLOROP, D3DTOP_DISABLE);
    D3DModel_Stage(2, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
}

// Looks the colour up by how far the surface turns from the viewer and multiplies the texture's
// alpha by the texture factor's.
static void D3DModel_PresetTexFacingRamp(void*) {
    D3DModel_Stage(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    D3DModel_Stage(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    D3DModel_Stage(0, D3DTSS_MIPFILTER, D3DTEXF_POINT);
    D3DModel_Stage(0, D3DTSS_ADDRESSU, D3DTADDRESS_MIRROR);
    D3DModel_Stage(0, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP);
    D3DModel_Stage(0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACENORMAL);
    D3DModel_Stage(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    D3DModel_Stage(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    D3DModel_Stage(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    D3DModel_Stage(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    D3DModel_Stage(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    D3DModel_Stage(0, D3DTSS_ALPHAARG2, D3DTA_TFACTOR);
    D3DModel_Stage(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    // u = camera-space normal z + 1, v = 0.
    D3DMATRIX tRamp{};
    // View depth grows away from the camera, so a normal pointing at the viewer has z = -1 and u =
    // 0, and one at the silhouette has z = 0 and u = 1. Normals turned away give u from 1 to 2,
    // which the mirrored addressing folds back to 1 to 0.
    tRamp.m[2][0] = 1.0f;
    tRamp.m[3][0] = 1.0f;
    HRESULT hResult = Direct3D_GetDevice()->SetTransform(D3DTS_TEXTURE0, &tRamp);
    if (FAILED(hResult)) Direct3D_Fatal("Couldn't set transform", hResult, D3DMODEL_FILE, __LINE__);
}

void Direct3DRender_SetFog(float vRed, float vGreen, float vBlue, float vDensity, int isOn) {
    Render_SetFog(vRed, vGreen, vBlue, vDensity);
    d3dmodel.isFog = isOn;
}

// Changes only the stored switch; the device's fog state follows when a light preset next runs
// D3DModel_Light.
void Direct3DRender_SetFogSwitch(int isOn) { d3dmodel.isFog = isOn; }

void Direct3DRender_GetFog(float* pvDensity, int* pisOn) {
    *pvDensity = Render_GetFogDistance();
    *pisOn = d3dmodel.isFog;
}

static DWORD D3DModel_FogColour(void) {
    float avFog[3];
    Render_GetFogColour(&avFog[0], &avFog[1], &avFog[2]);
    DWORD nColour = 0;
    for (int32 k = 0; k < 3; k++) {
        float v = avFog[k] * 255.0f;
        DWORD n = v > 0.0f ? (v >= 255.0f ? 255u : (DWORD)(int32)v) : 0u;
        // Packs red into bits 16 to 23, green into 8 to 15 and blue into 0 to 7. A fog colour of
        // (1, 0.5, 0) gives 255, 127, 0 and so 0xFF7F00.
        nColour |= n << (16 - 8 * k);
    }
    return nColour;
}

// The light presets: lit or unlit, depth writes, vertex colours.
static void D3DModel_Light(int isLit, int isZWrite, int isVertexColour) {
    // The white material leaves the lit colour to the lights and the texture. Its alpha is 0.
    // Unlit presets skip it because the device does not read the material with lighting off.
    if (isLit) {
        D3DMATERIAL8 tMaterial{};
        tMaterial.Diffuse = tMaterial.Ambient = D3DCOLORVALUE{1.0f, 1.0f, 1.0f, 0.0f};
        HRESULT hResult = Direct3D_GetDevice()->SetMaterial(&tMaterial);
        if (FAILED(hResult)) Direct3D_Fatal("Couldn't set material", hResult, D3DMODEL_FILE, __LINE__);
    }
    DWORD nDensity;
    float vDensity = Render_GetFogDistance();
    // Render states are passed as DWORDs, so the float's bits are copied unchanged; a cast would
    // convert the value to an integer.
    memcpy(&nDensity, &vDensity, 4);
    D3DModel_State(D3DRS_FOGCOLOR, D3DModel_FogColour());
    D3DModel_State(D3DRS_FOGDENSITY, nDensity);
    D3DModel_State(D3DRS_FOGTABLEMODE, D3DFOG_NONE);
    D3DModel_State(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
    D3DModel_State(D3DRS_FOGENABLE, (DWORD)d3dmodel.isFog);
    D3DModel_State(D3DRS_ZBIAS, 0);
    D3DModel_State(D3DRS_SPECULARENABLE, 0);
    D3DModel_State(D3DRS_CULLMODE, D3DCULL_CCW);
    D3DModel_State(D3DRS_LIGHTING, (DWORD)isLit);
    D3DModel_State(D3DRS_COLORVERTEX, (DWORD)isVertexColour);
    // Set only when needed: with COLORVERTEX off the device takes the diffuse colour from the
    // material, whatever source is stored.
    if (isVertexColour) D3DModel_State(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1);
    D3DModel_State(D3DRS_DITHERENABLE, 1);
    D3DModel_State(D3DRS_ZENABLE, Direct3D_GetDepthBufferSetting());
    D3DModel_State(D3DRS_ZWRITEENABLE, (DWORD)isZWrite);
    D3DModel_State(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
}
static void D3DModel_PresetLit(void*) { D3DModel_Light(1, 1, 0); }
static void D3DModel_PresetUnlit(void*) { D3DModel_Light(0, 1, 0); }
// Without depth writes a surface is still hidden by nearer ones but does not hide what is drawn
// after it.
static void D3DModel_PresetLitNoZWrite(void*) { D3DModel_Light(1, 0, 0); }
static void D3DModel_PresetUnlitNoZWrite(void*) { D3DModel_Light(0, 0, 0); }
static void D3DModel_PresetLitVertexColour(void*) { D3DModel_Light(1, 1, 1); }

/*
==============================================================================
EFFECT TEXTURES
==============================================================================
*/

static void D3DModel_FreeEffect(EffectTexture* ptEffect) {
    // Makes freeing twice harmless. Without a display Texture_Free is not called and the entry is
    // only reset.
    if (!ptEffect->isLoaded) return;
    if (D3DModel_HasDisplay()) Texture_Free(&ptEffect->tTexture);
    ptEffect->tTexture = Texture{};
    ptEffect->isLoaded = 0;
}

void Direct3DRender_LoadEffectTextures(void) {
    for (EffectTexture& tEffect : d3dmodel.atEffect) {
        // Frees the previous load first, so the method can be called again without leaking
        // textures.
        D3DModel_FreeEffect(&tEffect);
        // A missing effect texture is skipped without a word.
        if (!Resource_Exists(tEffect.zPath)) continue;
        Texture_Load(tEffect.zPath, &tEffect.tTexture, nullptr);
        tEffect.isLoaded = 1;
    }
}

void Direct3DRender_FreeEffectTextures(void) {
    for (EffectTexture& tEffect : d3dmodel.atEffect) D3DModel_FreeEffect(&tEffect);
}

// Null for an index out of range or an entry that is not loaded. The pointer leads into the table
// itself, so its contents change when the effect textures are freed or loaded again.
Texture* Direct3DRender_GetEffectTexture(int32 i) {
    if (i < 0 || i >= D3DMODEL_EFFECT_TEXTURES || !d3dmodel.atEffect[i].isLoaded) return nullptr;
    return &d3dmodel.atEffect[i].tTexture;
}

/*
==============================================================================
DEVICE CALLBACKS AND REGISTRATION
==============================================================================
*/

// The index buffers are managed and survive a reset; they go with the device they were made on,
// so a new device (a display-mode change) gets new ones made from the faces in memory.
static void D3DModel_ReleaseIndexBuffers(void) {
    for (D3DModelData* ptData : d3dmodel.atModel) {
        if (ptData->ptIndexBuffer) ptData->ptIndexBuffer->Release();
        ptData->ptIndexBuffer = nullptr;
    }
}

static void D3DModel_RemakeIndexBuffers(void) {
    if (!D3DModel_HasDisplay()) return;
    for (D3DModelData* ptData : d3dmodel.atModel)
        if (!ptData->ptIndexBuffer) ptData->ptIndexBuffer = D3DModel_CreateIndexBuffer(&ptData->ptHeader->tFile);
}

// Direct3D 8 refuses a reset while buffers in the default pool exist, so they must be gone before
// it; the reset callback then fills them again from memory.
static void D3DModel_OnLost(void) { D3DModel_ReleaseStaticBuffers(); }
static void D3DModel_OnReset(void) { D3DModel_RefillStaticBuffers(); }
// A new device has none of the old objects, so index buffers are made here as well as vertex
// buffers.
static void D3DModel_OnCreated(void) {
    D3DModel_RefillStaticBuffers();
    D3DModel_RemakeIndexBuffers();
}
static void D3DModel_OnReleased(void) {
    D3DModel_FreeEffect(&d3dmodel.atEffect[0]);
    D3DModel_FreeEffect(&d3dmodel.atEffect[1]);
    D3DModel_ReleaseStaticBuffers();
    D3DModel_ReleaseIndexBuffers();
}

static int32 D3DModel_BlitNothing(void* pxArgument) {
    (void)pxArgument;
    return 0;
}

// Connects the mode: installs its render methods, adds the state presets and links the device
// callbacks. Register and Unregister belong in pairs, because a second registration would add the
// setters and callbacks again.
void Direct3DRender_Register(void) {
    int32 nMode = Direct3D_GetRenderMode();
    const MeshMethodIds* ptIds = MeshMethods_GetIds();
    struct {
        int32 nMethod;
        RenderMethod pfMethod;
    } atMethods[] = {
        {ptIds->nGenericUVFromRenderModeUV, Direct3DRender_CopyUV},
        {ptIds->nRenderModeUVFromGenericUV, Direct3DRender_CopyUV},
        {ptIds->nExcludeObject, Direct3DRender_ExcludeObject},
        {MTP_GetLoadModelMethod(), Direct3DRender_LoadModel},
        {MTP_GetUnloadModelMethod(), Direct3DRender_UnloadModel},
        {MTP_GetInitModelsMethod(), Direct3DRender_InitModels},
        {MTP_GetDeinitModelsMethod(), Direct3DRender_DeinitModels},
        {ptIds->nUpdateMesh, Direct3DRender_UpdateMesh},
    };
    // A negative mode or method id means there is nothing to attach to, so that entry is skipped;
    // presets and callbacks are set up regardless.
    if (nMode >= 0)
        for (const auto& t : atMethods)
            if (t.nMethod >= 0) RenderMode_SetMethod(nMode, t.nMethod, t.pfMethod);
    Direct3DMeshDraw_Register(nMode);
    for (StaticBatch& tBatch : d3dmodel.atBatch) tBatch = StaticBatch{};
    D3DModelPresets* p = &d3dmodel.tPresets;
    p->nOpaque = Direct3D_AddStateSetter(D3DGROUP_BLEND, D3DModel_PresetOpaque);
    p->nAlphaTest = Direct3D_AddStateSetter(D3DGROUP_BLEND, D3DModel_PresetAlphaTest);
    p->nTransparent = Direct3D_AddStateSetter(D3DGROUP_BLEND, D3DModel_PresetTransparent);
    p->nAdditive = Direct3D_AddStateSetter(D3DGROUP_BLEND, D3DModel_PresetAdditive);
    p->nTexReflect = Direct3D_AddStateSetter(D3DGROUP_TEXTURESTAGE, D3DModel_PresetTexReflect);
    p->nTexLightmap = Direct3D_AddStateSetter(D3DGROUP_TEXTURESTAGE, D3DModel_PresetTexLightmap);
    p->nTexFacingRamp = Direct3D_AddStateSetter(D3DGROUP_TEXTURESTAGE, D3DModel_PresetTexFacingRamp);
    p->nLit = Direct3D_AddStateSetter(D3DGROUP_RENDERSTATE, D3DModel_PresetLit);
    p->nUnlit = Direct3D_AddStateSetter(D3DGROUP_RENDERSTATE, D3DModel_PresetUnlit);
    p->nLitNoZWrite = Direct3D_AddStateSetter(D3DGROUP_RENDERSTATE, D3DModel_PresetLitNoZWrite);
    p->nUnlitNoZWrite = Direct3D_AddStateSetter(D3DGROUP_RENDERSTATE, D3DModel_PresetUnlitNoZWrite);
    p->nLitVertexColour = Direct3D_AddStateSetter(D3DGROUP_RENDERSTATE, D3DModel_PresetLitVertexColour);
    d3dmodel.atBuffer.clear();
    // A full pool of callbacks is fatal there ("No more Direct3D callbacks available.").
    Direct3D_AddCallback(D3DCHAIN_RESET, D3DModel_OnReset);
    Direct3D_AddCallback(D3DCHAIN_LOST, D3DModel_OnLost);
    Direct3D_AddCallback(D3DCHAIN_CREATED, D3DModel_OnCreated);
    Direct3D_AddCallback(D3DCHAIN_RELEASED, D3DModel_OnReleased);
    Direct3D_SetBlitCallback(D3DModel_BlitNothing);
    d3dmodel.isRegistered = 1;
}

// The preset slots added at registration are emptied (the groups keep their other setters); the
// device callbacks go too, so that a later registration does not link them twice.
void Direct3DRender_Unregister(void) {
    // Does nothing unless registered, so it can be called twice or without a registration.
    if (!d3dmodel.isRegistered) return;
    D3DModelPresets* p = &d3dmodel.tPresets;
    // Each preset is paired with the state group it was added to. A preset added in
    // Direct3DRender_Register needs an entry here with the same group, or its setter stays behind.
    struct {
        D3DStateGroupId eGroup;
        int32* pnId;
    } atSlots[] = {{D3DGROUP_BLEND, &p->nOpaque},          {D3DGROUP_BLEND, &p->nAlphaTest},
                   {D3DGROUP_BLEND, &p->nTransparent},     {D3DGROUP_BLEND, &p->nAdditive},
                   {D3DGROUP_TEXTURESTAGE, &p->nTexReflect}, {D3DGROUP_TEXTURESTAGE, &p->nTexLightmap},
                   {D3DGROUP_TEXTURESTAGE, &p->nTexFacingRamp}, {D3DGROUP_RENDERSTATE, &p->nLit},
                   {D3DGROUP_RENDERSTATE, &p->nUnlit},     {D3DGROUP_RENDERSTATE, &p->nLitNoZWrite},
                   {D3DGROUP_RENDERSTATE, &p->nUnlitNoZWrite}, {D3DGROUP_RENDERSTATE, &p->nLitVertexColour}};
    for (const auto& t : atSlots) Direct3D_RemoveStateSetter(t.eGroup, t.pnId);
    Direct3D_RemoveCallback(D3DCHAIN_RESET, D3DModel_OnReset);
    Direct3D_RemoveCallback(D3DCHAIN_LOST, D3DModel_OnLost);
    Direct3D_RemoveCallback(D3DCHAIN_CREATED, D3DModel_OnCreated);
    Direct3D_RemoveCallback(D3DCHAIN_RELEASED, D3DModel_OnReleased);
    Direct3D_SetBlitCallback(nullptr);
    d3dmodel.isRegistered = 0;
}
