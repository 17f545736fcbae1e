// Spline mesh drawing: a segment's straight mesh bent through its section frames into the dynamic
// vertex buffers and drawn with the mesh's index buffer; transparent records sorted and drawn one by
// one. Main thread only; invariant: the section index of a bent vertex lies in 0..N-1.
#include "render/d3d/d3dsplinemesh.h"

#include <cstring>

#include "render/d3d/d3dmeshdraw.h"
#include "render/d3d/d3dmodel.h"
#include "render/d3d/d3dstate.h"
#include "render/d3d/direct3d.h"
#include "render/meshmethods.h"
#include "render/sortrender.h"
#include "render/transcontext.h"

// Draws a mesh segment bent along a spline. The draw call picks a detail level, bends that mesh's
// vertices on the processor into a dynamic ring buffer and draws the records from there.
// Transparent records are usually queued with the sorter instead, which calls back later to have
// just that record's triangles bent again and drawn. Direct3DRender_BendVertex alone works out the
// bend, and whole meshes, sorted triangles and glows all go through it.
#define SPLINEMESH_RING_RIGID 0     // 32-byte vertices
#define SPLINEMESH_RING_LIGHTMAP 3  // 28-byte vertices

// What the sorter keeps until a transparent record is drawn. It holds pointers, so the segment,
// the model data and the record list must stay alive and unmoved until then.
struct SortedSplineEntry {
    Vector3d tPosition;
    int32 nWord;
    int32 isFirstPerson;
    MTPVirModelInstance* ptInstance;
    const D3DModelData* ptData;
    const ModelFileRecord* ptRecord;
    const MeshDrawObject* ptSegment;
};

// Places a point of the cross-section in one frame. The x column is left out because x has already
// served as the position along the spline.
static void SplineMesh_Frame(const float* m, float y, float z, const float* tOrigin, float* tOut) {
    for (int32 k = 0; k < 3; k++) tOut[k] = m[3 * k + 1] * y + m[3 * k + 2] * z + tOrigin[k];
}

void Direct3DRender_BendVertex(const MeshSplineSegment* s, const Matrix3* ptOrientation, const float* p, const float* n,
                               float* tOutPosition, float* tOutNormal) {
    // N sections have N + 1 ends: 4 sections need 15 origin floats and 45 frame floats. With
    // fewer, the vertex takes the straight path, which reads neither array.
    if (s->isStraight || s->nSections <= 0 || s->avOrigin.size() < 3 * ((size_t)s->nSections + 1) ||
        s->avFrame.size() < 9 * ((size_t)s->nSections + 1)) {
        const float* m = ptOrientation->avM;
        // Centres the straight mesh on its x range: with a range of 0 to 8, x = 5 becomes 1.
        float q[3] = {p[0] - (s->vMinX + s->vMaxX) * 0.5f, p[1], p[2]};
        for (int32 k = 0; k < 3; k++) tOutPosition[k] = m[3 * k] * q[0] + m[3 * k + 1] * q[1] + m[3 * k + 2] * q[2];
        if (n && tOutNormal) memcpy(tOutNormal, n, 12);
        return;
    }
    int32 N = s->nSections;
    float x0 = s->isReversed ? s->vMaxX : s->vMinX;
    float vSpan = s->vMaxX - s->vMinX;
    // Maps x to a section and a fraction. With 4 sections over 0 to 8 the scale is 0.5, so x = 5
    // gives t = 2.5: section 2, halfway. Reversed, it counts from 8 with scale -0.5 and gets 1.5:
    // section 1, halfway. A mesh with no extent in x gets scale 0 and lies wholly in the first
    // frame.
    float vScale = vSpan != 0.0f ? (float)N / vSpan : 0.0f;
    if (s->isReversed) vScale = -vScale;
    float t = (p[0] - x0) * vScale;
    int32 i = Q_TruncToInt(t);
    // The far end needs this: x = 8 gives t = 4, which becomes section 3 with fraction 1, so i + 1
    // still names the last frame. Points beyond either end stay on the end frame.
    if (i >= N) i = N - 1;
    if (i < 0) i = 0;
    float f = t - (float)i;
    f = f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
    float a0[3], a1[3];
    SplineMesh_Frame(&s->avFrame[9 * (size_t)i], p[1], p[2], &s->avOrigin[3 * (size_t)i], a0);
    SplineMesh_Frame(&s->avFrame[9 * ((size_t)i + 1)], p[1], p[2], &s->avOrigin[3 * ((size_t)i + 1)], a1);
    // The end of one section and the start of the next use the same frame, so they meet without a
    // gap. The normal below is not blended and uses the section's first frame.
    for (int32 k = 0; k < 3; k++) tOutPosition[k] = a0[k] + (a1[k] - a0[k]) * f;
    if (n && tOutNormal) {
        const float* m = &s->avFrame[9 * (size_t)i];
        for (int32 k = 0; k < 3; k++) tOutNormal[k] = m[3 * k] * n[0] + m[3 * k + 1] * n[1] + m[3 * k + 2] * n[2];
    }
}

// Bends the whole mesh and returns the place of its first vertex in the ring, or -1 when the lock
// fails. isLightmap must match the mesh's layout, since it sets both the ring and the stride of 7
// or 8 floats; only the longer layout is treated as having a normal.
static int32 SplineMesh_Bend(const D3DModelData* ptData, const MeshDrawObject* ptObject, int isLightmap) {
    size_t nStride = isLightmap ? 7 : 8;
    int32 n = (int32)(ptData->avVertices.size() / nStride);
    D3DRingBuffer* ptRing = Direct3D_GetRingBuffer(isLightmap ? SPLINEMESH_RING_LIGHTMAP : SPLINEMESH_RING_RIGID);
    BYTE* pnData = nullptr;
    int32 nBase = 0;
    Direct3D_LockDynamicVertexBuffer(ptRing, n, &pnData, &nBase);
    if (!pnData) return -1;
    for (int32 v = 0; v < n; v++) {
        const float* pvIn = &ptData->avVertices[(size_t)v * nStride];
        float av[8];
        memcpy(av, pvIn, nStride * sizeof(float));
        Direct3DRender_BendVertex(ptObject->ptSpline, &ptObject->tOrientation, pvIn, isLightmap ? nullptr : pvIn + 3, av,
                                  isLightmap ? nullptr : av + 3);
        memcpy(pnData + (size_t)v * nStride * sizeof(float), av, nStride * sizeof(float));
    }
    ptRing->ptBuffer->Unlock();
    return nBase;
}

int32 Direct3DRender_BendMeshVertices(const D3DModelData* ptData, const MeshDrawObject* ptObject) {
    return SplineMesh_Bend(ptData, ptObject, 0);
}
int32 Direct3DRender_BendLightmapVertices(const D3DModelData* ptData, const MeshDrawObject* ptObject) {
    return SplineMesh_Bend(ptData, ptObject, 1);
}

// Writes the record's triangles corner by corner, so they need no index buffer: 10 primitives
// become 30 vertices. The mesh must have the 8-float layout.
int32 Direct3DRender_BendRecordTriangles(const D3DModelData* ptData, const ModelFileRecord* r, const MeshDrawObject* ptObject) {
    const ModelFileMesh& tFile = ptData->ptHeader->tFile;
    size_t nVertices = ptData->avVertices.size() / 8;
    if ((size_t)r->nFirstIndex + 3u * r->nPrimitives > tFile.anIndex.size()) return -1;
    int32 n = 3 * r->nPrimitives;
    D3DRingBuffer* ptRing = Direct3D_GetRingBuffer(SPLINEMESH_RING_RIGID);
    BYTE* pnData = nullptr;
    int32 nBase = 0;
    Direct3D_LockDynamicVertexBuffer(ptRing, n, &pnData, &nBase);
    if (!pnData) return -1;
    for (int32 i = 0; i < n; i++) {
        uint16 nIndex = tFile.anIndex[(size_t)r->nFirstIndex + (size_t)i];
        float av[8] = {};
        // A corner with a bad index stays all zero, which keeps the following corners in step.
        if (nIndex < nVertices) {
            const float* pvIn = &ptData->avVertices[(size_t)nIndex * 8];
            memcpy(av, pvIn, sizeof(av));
            Direct3DRender_BendVertex(ptObject->ptSpline, &ptObject->tOrientation, pvIn, pvIn + 3, av, av + 3);
        }
        memcpy(pnData + (size_t)i * 32, av, 32);
    }
    ptRing->ptBuffer->Unlock();
    return nBase;
}

static void SplineMesh_Bind(int isLightmap, const D3DModelData* ptData, int32 nBase) {
    D3DRingBuffer* ptRing = Direct3D_GetRingBuffer(isLightmap ? SPLINEMESH_RING_LIGHTMAP : SPLINEMESH_RING_RIGID);
    Direct3D_SetStreamSource(0, ptRing->ptBuffer, (UINT)ptRing->nStride);
    Direct3D_SetVertexShader(ptRing->nFormat);
    // Direct3D adds nBase to each index, so the mesh's indices fit wherever the ring put the
    // vertices: base 200 and index 5 read vertex 205.
    if (ptData) Direct3D_SetIndices(ptData->ptIndexBuffer, (UINT)nBase);
}

int Direct3DRender_BindBentVertices(const D3DModelData* ptData, const MeshDrawObject* ptObject) {
    int isLightmap = ptData->eType == MODELFILE_MESH_LIGHTMAP;
    int32 nBase = isLightmap ? Direct3DRender_BendLightmapVertices(ptData, ptObject) : Direct3DRender_BendMeshVertices(ptData, ptObject);
    if (nBase < 0) return 0;
    SplineMesh_Bind(isLightmap, ptData, nBase);
    return 1;
}

// Runs later, among whatever else the sorter draws, so it sets its states, fog and world transform
// itself and bends the record anew instead of counting on the ring's earlier contents.
void Direct3DRender_DrawSortedSplineRecord(void* pxEntry) {
    if (!pxEntry) return;
    const SortedSplineEntry* e = static_cast<const SortedSplineEntry*>(pxEntry);
    const D3DModelPresets* p = Direct3DRender_GetPresets();
    Direct3D_ApplyStateSetter(D3DGROUP_TEXTURESTAGE, p->nTexReflect, nullptr);
    Direct3D_ApplyStateSetter(D3DGROUP_RENDERSTATE, p->nLit, nullptr);
    Direct3D_ApplyStateSetter(D3DGROUP_CLIPPING, Direct3D_GetClipOnSetter(), nullptr);
    Direct3DRender_SetMeshFog(e->ptData->ptHeader, &e->tPosition);
    IDirect3DDevice8* ptDevice = Direct3D_GetDevice();
    ptDevice->SetRenderState(D3DRS_ZWRITEENABLE, 0);
    MeshDrawFrame tFrame;
    D3DMeshDraw_BuildFrame(e->ptSegment, 0, &tFrame);
    D3DMeshDraw_SetWorld(&tFrame);
    int32 nBase = Direct3DRender_BendRecordTriangles(e->ptData, e->ptRecord, e->ptSegment);
    if (nBase >= 0) {
        SplineMesh_Bind(0, nullptr, 0);
        // The fade becomes opacity in the top byte: nFade 55 gives 200, hence 0xC8FFFFFF.
        ptDevice->SetRenderState(D3DRS_TEXTUREFACTOR, (DWORD)(255 - e->ptRecord->nFade) << 24 | 0x00FFFFFFu);
        Direct3DRender_DrawRenderRecord(e->ptInstance, e->ptRecord, 0, nBase);
    }
    // Placed outside the test so that depth writes come back on even when the bend failed.
    ptDevice->SetRenderState(D3DRS_ZWRITEENABLE, 1);
}

// Glow positions follow the bend of the segment.
static void SplineMesh_TurnGlow(const MeshDrawObject* ptObject, const float* tLocal, float* tOut) {
    float t[3];
    Direct3DRender_BendVertex(ptObject->ptSpline, &ptObject->tOrientation, tLocal, nullptr, t, nullptr);
    for (int32 k = 0; k < 3; k++) tOut[k] = t[k] * TRANSCONTEXT_RENDER_SCALE;
}

// Each return of 0 lies before the texture animations and the first-person mode are applied. From
// there the function must run to its end, because both have to be undone; a failed bend therefore
// only skips the drawing, and the result is still 1.
int32 Direct3DRender_DrawSplineMesh(void* pxRequest) {
    MeshDrawRequest* q = static_cast<MeshDrawRequest*>(pxRequest);
    if (!q || !q->ptObject || !q->ptObject->ptSpline || !TransContext_GetActive()) return 0;
    MeshDrawObject* ptObject = q->ptObject;
    LODVirModel* ptModel = ptObject->ptModel ? ptObject->ptModel : MTP_GetMissingVirModel();
    if (!ptModel || ptModel->nLod <= 0 || !ptModel->aptLod[0] || !ptModel->aptLod[0]->ptMesh) return 0;
    const MeshHeader* ptFirst = ptModel->aptLod[0]->ptMesh->ptHeader;
    int32 isInside = 0;
    if (!q->isVisibilityKnown && !D3DMeshDraw_IsVisible(ptObject, ptFirst, &isInside)) return 0;
    int32 isFirstPerson = !ptObject->isVertexQuery;
    MeshDrawFrame tFrame;
    D3DMeshDraw_BuildFrame(ptObject, 0, &tFrame);
    int32 nLevel = isFirstPerson ? 0 : MeshDraw_SelectLod(ptModel, tFrame.vDepth, D3DMeshDraw_Radius(ptObject, ptFirst), 1.0f, 1);
    if (nLevel < 0 || nLevel >= ptModel->nLod || !ptModel->aptLod[nLevel] || !ptModel->aptLod[nLevel]->ptMesh) return 0;
    MTPVirModelInstance* ptInstance = ptModel->aptLod[nLevel];
    const D3DModelData* ptData = Direct3DRender_GetModelData(ptInstance->ptMesh->ptHeader);
    if (!ptData || ptData->eType == MODELFILE_MESH_BONE || ptData->avVertices.empty()) return 0;
    MeshDraw_ApplyTextureAnims(ptInstance);
    if (isFirstPerson) {
        D3DMeshDraw_EnterFirstPerson();
        // The earlier frame was built before the switch to first person, so it is rebuilt before
        // it supplies the world transform and the sort depth.
        D3DMeshDraw_BuildFrame(ptObject, 0, &tFrame);
    }
    D3DMeshDraw_SetWorld(&tFrame);
    if (q->nPass != 2) D3DMeshDraw_QueueGlows(ptData->ptHeader, &tFrame, SplineMesh_TurnGlow, ptObject);
    int isLightmap = ptData->eType == MODELFILE_MESH_LIGHTMAP;
    const std::vector<IDirect3DBaseTexture8*>& aptLightmap = ptObject->aptLightmap[nLevel];
    // A lightmap mesh may have no lightmaps for this level. It keeps its own vertex layout but is
    // then drawn with the lit presets.
    int isLightmaps = isLightmap && !aptLightmap.empty();
    int32 nBase = isLightmap ? Direct3DRender_BendLightmapVertices(ptData, ptObject) : Direct3DRender_BendMeshVertices(ptData, ptObject);
    const D3DModelPresets* p = Direct3DRender_GetPresets();
    if (nBase >= 0 && ptData->ptIndexBuffer) {
        Direct3D_ApplyStateSetter(D3DGROUP_TEXTURESTAGE, isLightmaps ? p->nTexLightmap : p->nTexReflect, nullptr);
        Direct3D_ApplyStateSetter(D3DGROUP_RENDERSTATE, isLightmaps ? p->nUnlit : p->nLit, nullptr);
        Direct3D_ApplyStateSetter(D3DGROUP_CLIPPING, isInside ? Direct3D_GetClipOffSetter() : Direct3D_GetClipOnSetter(), nullptr);
        SplineMesh_Bind(isLightmap, ptData, nBase);
        Direct3DRender_SetMeshFog(ptData->ptHeader, &ptObject->tPosition);
        for (const ModelFileRecord& r : ptData->ptHeader->tFile.atRecord) {
            if (isLightmap && r.nMaterial == MESHDRAW_NO_MATERIAL) continue;
            // Pass 2 draws transparent records at once. Lightmap meshes are not queued, because
            // the sorted draw reads 8-float vertices. A segment's records all share one key, the
            // depth of its frame.
            if ((r.nFlags & MESHDRAW_RECORD_TRANSPARENT) && q->nPass != 2 && !isLightmap) {
                SortedSplineEntry* e = static_cast<SortedSplineEntry*>(
                    SortRender_Add(Direct3DRender_DrawSortedSplineRecord, (int32)sizeof(SortedSplineEntry), SortRender_FloatKey(tFrame.vDepth)));
                if (e) *e = SortedSplineEntry{ptObject->tPosition, ptObject->nWord, isFirstPerson, ptInstance, ptData, &r, ptObject};
                continue;
            }
            if (isLightmaps) {
                Direct3D_SetTexture(D3DMeshDraw_MaterialTexture(ptInstance, r.nMaterial), 0);
                // Here nReflection is the index of the lightmap; a number past the list leaves
                // stage 1 without a texture.
                Direct3D_SetTexture(r.nReflection < aptLightmap.size() ? aptLightmap[r.nReflection] : nullptr, 1);
                Direct3D_DrawIndexedPrimitive(D3DPT_TRIANGLELIST, r.nFirstVertex, r.nVertices, r.nFirstIndex, r.nPrimitives);
            } else {
                Direct3DRender_DrawRenderRecord(ptInstance, &r, 1, 0);
            }
        }
    }
    if (isFirstPerson) D3DMeshDraw_LeaveFirstPerson();
    MeshDraw_RestoreTextureAnims(ptInstance);
    return 1;
}
