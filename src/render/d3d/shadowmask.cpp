// Shadow masks of static models: the light-facing triangles of each level of detail in one index
// buffer, and the frame's list of the masked models drawn, written into the stencil as 0 by the
// shadow layer. Invariant: a mask's ranges lie inside its buffer and name vertices of its mesh.
#include "render/d3d/shadowmask.h"

#include <cstring>
#include <vector>

#include "render/d3d/d3dmodel.h"
#include "render/d3d/d3dshadow.h"
#include "render/d3d/d3dstate.h"
#include "render/d3d/direct3d.h"
#include "render/mtp.h"
#include "render/transcontext.h"

// Collects, per static model, the faces turned to the shadow light and later redraws just those
// faces to mark the stencil. ShadowMask_Build turns the light into object space, tests each face
// and stores the surviving indices level after level in one buffer. Drawn models then put an entry
// into the shared queue, which ShadowMask_DrawQueued walks and ShadowMask_ClearQueue empties. An
// entry holds bare pointers, so model, mask, position and orientation must stay alive and in place
// until the queue is cleared.
struct ShadowMaskEntry {
    const LODVirModel* ptModel;
    const ShadowMask* ptMask;
    const Vector3d* ptPosition;
    const Matrix3* ptOrientation;
    int32 nLod;
};

static std::vector<ShadowMaskEntry> shadowmask_atQueue;

// Null for a level without an instance or mesh. The level is not range-checked here, so the
// callers must bound it.
static const MeshHeader* ShadowMask_LodHeader(const LODVirModel* ptModel, int32 nLod) {
    const MTPVirModelInstance* ptInstance = ptModel->aptLod[nLod];
    return ptInstance && ptInstance->ptMesh ? ptInstance->ptMesh->ptHeader : nullptr;
}

// The floats of a vertex in the file's vertex copy: 8 for rigid meshes, 7 for lightmapped ones.
static int32 ShadowMask_VertexFloats(const ModelFileMesh* ptFile) { return ptFile->eType == 3 ? 7 : 8; }

// Whether face f faces the light direction d (object space): (B - A) x (C - A) . d >= 0.
static bool ShadowMask_IsLit(const ModelFileMesh* ptFile, size_t f, const float* d) {
    int32 nFloats = ShadowMask_VertexFloats(ptFile);
    const float* P[3];
    // A position is the first three floats of a vertex, so the stride decides where it starts:
    // index 4 begins at float 32 in a rigid mesh and at float 28 in type 3.
    for (int32 k = 0; k < 3; k++) P[k] = &ptFile->avVertex[(size_t)ptFile->anIndex[3 * f + (size_t)k] * (size_t)nFloats];
    float u[3] = {P[1][0] - P[0][0], P[1][1] - P[0][1], P[1][2] - P[0][2]};
    float v[3] = {P[2][0] - P[0][0], P[2][1] - P[0][1], P[2][2] - P[0][2]};
    float n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    // Only the sign counts, so neither vector needs unit length. A (0,0,0), B (1,0,0), C (0,1,0)
    // give n = (0,0,1): d = (0,0,1) yields 1, lit, and d = (0,0,-1) yields -1, unlit. Edge-on and
    // zero-area faces yield 0 and count as lit.
    return n[0] * d[0] + n[1] * d[1] + n[2] * d[2] >= 0.0f;
}

// Also resets ranges and pointer, so a second call does nothing. A mask must be zeroed before its
// first use, since ShadowMask_Build starts here and would release a stray pointer.
void ShadowMask_Free(ShadowMask* ptMask) {
    if (ptMask->ptIndexBuffer) ptMask->ptIndexBuffer->Release();
    *ptMask = ShadowMask{};
}

void ShadowMask_Build(ShadowMask* ptMask, const Matrix3* ptOrientation, const LODVirModel* ptModel) {
    ShadowMask_Free(ptMask);
    const Vector3* D = D3DShadow_GetLight();
    IDirect3DDevice8* ptDevice = Direct3D_GetDevice();
    if (!D3DShadow_IsEnabled() || !D || !ptModel || !ptDevice) return;
    const float* m = ptOrientation->avM;
    // Multiplies by the transpose of the orientation, which for a pure rotation is its inverse.
    // Turning the light once spares turning every vertex.
    const float d[3] = {m[0] * D->vX + m[3] * D->vY + m[6] * D->vZ, m[1] * D->vX + m[4] * D->vY + m[7] * D->vZ,
                        m[2] * D->vX + m[5] * D->vY + m[8] * D->vZ};
    int32 nLods = ptModel->nLod < SHADOWMASK_LODS ? ptModel->nLod : SHADOWMASK_LODS;
    std::vector<uint16> anIndex;
    for (int32 l = 0; l < nLods; l++) {
        // Set before any level can be skipped, so an empty level still has a valid start with 0
        // triangles. With 10 lit faces in level 0, level 1 starts at index 30.
        ptMask->anFirstIndex[l] = (int32)anIndex.size();
        const MeshHeader* ptHeader = ShadowMask_LodHeader(ptModel, l);
        if (!ptHeader) continue;
        const ModelFileMesh* ptFile = &ptHeader->tFile;
        size_t nFaces = ptFile->anIndex.size() / 3;
        // A vertex copy shorter than its stated vertex count is skipped, since the face test would
        // read past its end.
        if (ptFile->avVertex.size() < (size_t)ptFile->nVertices * (size_t)ShadowMask_VertexFloats(ptFile)) continue;
        for (size_t f = 0; f < nFaces; f++) {
            if (!ShadowMask_IsLit(ptFile, f, d)) continue;
            anIndex.insert(anIndex.end(), &ptFile->anIndex[3 * f], &ptFile->anIndex[3 * f] + 3);
            ptMask->anTriangles[l]++;
        }
    }
    if (anIndex.empty()) return;
    UINT nBytes = (UINT)(anIndex.size() * 2);
    BYTE* pn = nullptr;
    // The managed pool lets the runtime restore the buffer after a device reset, so masks need no
    // rebuild then.
    if (FAILED(ptDevice->CreateIndexBuffer(nBytes, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ptMask->ptIndexBuffer)) ||
        FAILED(ptMask->ptIndexBuffer->Lock(0, nBytes, &pn, 0)) || !pn) {
        // The triangle counts are already filled in by now; freeing clears them together with the
        // buffer.
        ShadowMask_Free(ptMask);
        return;
    }
    memcpy(pn, anIndex.data(), nBytes);
    ptMask->ptIndexBuffer->Unlock();
}

void ShadowMask_Queue(const LODVirModel* ptModel, const ShadowMask* ptMask, const Vector3d* ptPosition,
                      const Matrix3* ptOrientation, int32 nLod) {
    // The unsigned cast rejects negative levels too: -1 becomes 4294967295.
    if (!D3DShadow_IsEnabled() || !ptMask->ptIndexBuffer || (uint32)nLod >= SHADOWMASK_LODS) return;
    if (shadowmask_atQueue.capacity() == 0) shadowmask_atQueue.reserve(100);
    shadowmask_atQueue.push_back(ShadowMaskEntry{ptModel, ptMask, ptPosition, ptOrientation, nLod});
}

void ShadowMask_ClearQueue(void) { shadowmask_atQueue.clear(); }
int32 ShadowMask_GetQueueCount(void) { return (int32)shadowmask_atQueue.size(); }

void ShadowMask_DrawQueued(void) {
    IDirect3DDevice8* ptDevice = Direct3D_GetDevice();
    const TransContext* ptCamera = TransContext_GetActive();
    if (!ptDevice || !ptCamera) return;
    for (const ShadowMaskEntry& t : shadowmask_atQueue) {
        const MeshHeader* ptHeader = ShadowMask_LodHeader(t.ptModel, t.nLod);
        const D3DModelData* ptData = ptHeader ? static_cast<const D3DModelData*>(ptHeader->pxRenderData) : nullptr;
        const VertexSource* ptSource = ptData ? ptData->ptSource : nullptr;
        // A level with no lit face is left out here, before any device state is touched for it.
        if (!ptSource || !ptSource->ptStaticBuffer || !ptSource->ptStaticBuffer->ptVB || !t.ptMask->anTriangles[t.nLod]) continue;
        // The common shadow states come first, because the stencil and cull settings below must
        // override them.
        D3DShadow_SetStates();
        ptDevice->SetRenderState(D3DRS_STENCILENABLE, 1);
        ptDevice->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
        ptDevice->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE);
        // Where nearer geometry hides the mask, the stencil keeps its value.
        ptDevice->SetRenderState(D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP);
        ptDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
        // The camera is subtracted before narrowing to float, which keeps small distances exact
        // far from the world origin.
        Vector3 tOffset{(float)((t.ptPosition->vX - ptCamera->tPosition.vX) * D3DSHADOW_UNIT_SCALE),
                        (float)((t.ptPosition->vY - ptCamera->tPosition.vY) * D3DSHADOW_UNIT_SCALE),
                        (float)((t.ptPosition->vZ - ptCamera->tPosition.vZ) * D3DSHADOW_UNIT_SCALE)};
        // Scaled in a copy, as the queued matrix belongs to the caller. Rotation and offset must
        // share the same scale.
        Matrix3 tScaled = *t.ptOrientation;
        for (float& v : tScaled.avM) v *= D3DSHADOW_UNIT_SCALE;
        D3DMATRIX tWorld;
        Direct3D_ConvertMatrix(&tWorld, &tOffset, &tScaled);
        ptDevice->SetTransform(D3DTS_WORLD, &tWorld);
        // Mask indices count from the mesh's own first vertex; the base vertex shifts them to its
        // place in the shared static buffer.
        Direct3D_SetIndices(t.ptMask->ptIndexBuffer, ptSource->nBaseVertex);
        Direct3D_SetStreamSource(0, ptSource->ptStaticBuffer->ptVB, (UINT)ptSource->ptStaticBuffer->nStride);
        Direct3D_SetVertexShader(ptSource->ptStaticBuffer->tDesc.FVF);
        Direct3D_DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, ptSource->nVertex, (UINT)t.ptMask->anFirstIndex[t.nLod],
                                      (UINT)t.ptMask->anTriangles[t.nLod]);
    }
}
