// Bone mesh drawing: morphing into a cached copy, skinning on the processor into the dynamic vertex
// buffers, the draw with the mesh's index buffer, the thermal view and sorted transparent records.
// Main thread only, inside a frame's draw; invariant: every bone index read is below the object's
// pose count (a vertex naming a bone the pose lacks stays at its rest position).
#include "render/d3d/d3dbonemesh.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "base/error.h"
#include "render/d3d/d3dmeshdraw.h"
#include "render/d3d/d3dstate.h"
#include "render/d3d/direct3d.h"
#include "render/d3d/dyngeometry.h"
#include "render/meshmethods.h"
#include "render/sortrender.h"
#include "render/texture.h"
#include "render/transcontext.h"

#define BONEMESH_FILE "d3dbonemesh"
#define BONEMESH_RING_LEVEL0 4  // 36-byte vertices: position, normal, diffuse, uv
#define BONEMESH_RING_OTHER 0   // 32-byte vertices: position, normal, uv

// One queued transparent record. The placement is copied in, but the bone pose is still read
// through "ptObject" at draw time, so the object, instance, data and record must outlive the
// sorted drawing. The texture animation state, "nAnimBytes" long, lies directly behind the struct
// at e + 1.
struct SortedBoneEntry {
    Vector3d tPosition;
    Matrix3 tOrientation;
    float tScale[3];
    int32 nLevel;
    const MeshDrawObject* ptObject;
    MTPVirModelInstance* ptInstance;
    const D3DModelData* ptData;
    const ModelFileRecord* ptRecord;
    int32 isVertexQuery;
    int32 nAnimBytes;
};

namespace {

// State kept between calls. As a static it starts zeroed: no mesh is cached, model detail is 0 (no
// level raising) and the thermal view is off.
struct {
    std::vector<D3DSkinVertex> atMorph;
    // Key of the morph cache together with the weights below: "atMorph" holds this mesh displaced
    // by exactly those weights, so all three must change together.
    const D3DModelData* ptMorphMesh;
    float avMorphWeight[MESHDRAW_MORPH_CHANNELS];
    int32 wasCached;
    float vModelDetail;
    int32 isCutScene;
    int32 isThermal;
    std::vector<float> avBoneMatrix;  // 12 floats a bone: rotation and translation - rotation x rest
} bonemesh;

// The level 0 vertex: 12 + 12 + 4 + 8 = 36 bytes. The skinning uses only its size, as the stride,
// and writes nine 4-byte slots in this same order.
struct Skinned36 {
    float tPosition[3], tNormal[3];
    uint32 nColour;
    float tUV[2];
};

const float bonemesh_atIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
const float bonemesh_atZero[3] = {0, 0, 0};

// The pose of bone b: the object's, or the rest pose when the pose has no such bone.
inline void Pose(const MeshDrawObject* o, uint32 b, const float* tRest, const float** ppR, float* tT) {
    if (b < (uint32)o->nBones) {
        *ppR = o->atBone[b].tRotation;
        memcpy(tT, o->atBone[b].tTranslation, 12);
    } else {
        *ppR = bonemesh_atIdentity;
        // With the identity rotation and the translation equal to the rest position, R x (p -
        // rest) + T gives back p, which is what leaves such a vertex in place.
        memcpy(tT, tRest, 12);
    }
}

// Multiplies a row-major 3x3 matrix by a column vector. "out" must not be "v", since v is still
// read after out[0] has been written.
inline void Turn(const float* R, const float* v, float* out) {
    out[0] = R[0] * v[0] + R[1] * v[1] + R[2] * v[2];
    out[1] = R[3] * v[0] + R[4] * v[1] + R[5] * v[2];
    out[2] = R[6] * v[0] + R[7] * v[1] + R[8] * v[2];
}

}  // namespace

void Direct3DRender_SetModelDetail(float vDetail, int32 isCutScene) {
    bonemesh.vModelDetail = vDetail;
    bonemesh.isCutScene = isCutScene;
}
void Direct3DRender_SetThermalView(int32 isOn) { bonemesh.isThermal = isOn; }
int32 Direct3DRender_WasMorphCached(void) { return bonemesh.wasCached; }

// Lifts the level to a floor of 1 for a detail below 0.5 and of 2 otherwise, capped at the last
// level: detail 0.7 with 2 levels gives min(2, 1) = 1. A level of -1 is lifted as well, so it only
// survives when the detail is 0 or a cut scene runs.
int32 Direct3DRender_RaiseBoneLevel(int32 nLevel, int32 nLevels) {
    if (bonemesh.vModelDetail != 0.0f && !bonemesh.isCutScene) {
        int32 nFloor = bonemesh.vModelDetail < 0.5f ? 1 : 2;
        if (nFloor > nLevels - 1) nFloor = nLevels - 1;
        if (nLevel < nFloor) nLevel = nFloor;
    }
    return nLevel;
}

// "avWeight" needs room for nExtra + 1 floats. Bytes 128 and 64 with nExtra 2 give about 0.502,
// 0.251 and 0.247; with nExtra 0 the single weight is 1. Taking the last as the remainder makes
// the sum 1 without storing it.
void Direct3DRender_SkinWeights(const D3DSkinVertex* ptVertex, int32 nExtra, float* avWeight) {
    float vSum = 0.0f;
    for (int32 i = 0; i < nExtra; i++) {
        avWeight[i] = ptVertex->anWeight[i] / 255.0f;
        vSum += avWeight[i];
    }
    avWeight[nExtra] = 1.0f - vSum;
}

/*
==============================================================================
MORPHING
==============================================================================
*/

// The MRPH chunk: 16 counts, then each channel's 16-byte entries {vertex, dx, dy, dz}. The offset of
// each channel's entries, or 0 counts when the chunk is short.
static bool BoneMesh_MorphLayout(const ModelFileBlob& tMorph, uint32* anCount, size_t* anOffset) {
    // 64 bytes are the 16 counts of 4 bytes each. On false the two output arrays may be only
    // partly filled, so callers must not read them.
    if (!tMorph.isPresent || tMorph.anData.size() < 64) return false;
    size_t nOffset = 64;
    for (int32 c = 0; c < MESHDRAW_MORPH_CHANNELS; c++) {
        memcpy(&anCount[c], &tMorph.anData[(size_t)c * 4], 4);
        anOffset[c] = nOffset;
        // Dividing the bytes left, rather than multiplying the count, keeps a huge count from
        // overflowing. In a 100-byte chunk 36 bytes follow the counts, so the first channel may
        // have at most 2 entries. Passing this test also keeps "nOffset" within the chunk, so the
        // subtraction can't wrap in the next round.
        if (anCount[c] > (tMorph.anData.size() - nOffset) / 16) return false;
        nOffset += (size_t)anCount[c] * 16;
    }
    return true;
}

// The result points either into the mesh's own vertices or into the shared morph copy, so it is
// only good until another call rebuilds that copy. Callers use it at once and don't free it.
const D3DSkinVertex* Direct3DRender_MorphBoneMesh(const D3DModelData* ptData, const MeshDrawObject* ptObject) {
    const std::vector<D3DSkinVertex>& atOwn = ptData->ptBone->atSkinVertices;
    // Cleared first, so that each of the early returns below reports a morph not served from the
    // cache.
    bonemesh.wasCached = 0;
    uint32 anCount[MESHDRAW_MORPH_CHANNELS];
    size_t anOffset[MESHDRAW_MORPH_CHANNELS];
    const ModelFileBlob& tMorph = ptData->ptHeader->tFile.tMorph;
    if (!BoneMesh_MorphLayout(tMorph, anCount, anOffset)) return atOwn.data();
    bool isAny = false;
    for (int32 c = 0; c < MESHDRAW_MORPH_CHANNELS; c++)
        if (ptObject->avMorphWeight[c] != 0.0f && anCount[c]) isAny = true;
    // A channel counts only with both a weight and entries. Without one the mesh's own vertices
    // serve and the cached copy of an earlier mesh is left untouched.
    if (!isAny || atOwn.size() > BONEMESH_MORPH_VERTICES) return atOwn.data();
    // Only channels with entries are compared: a changed weight on an empty channel moves no
    // vertex and needs no rebuild.
    if (bonemesh.ptMorphMesh == ptData) {
        bool isSame = true;
        for (int32 c = 0; c < MESHDRAW_MORPH_CHANNELS; c++)
            if (anCount[c] && bonemesh.avMorphWeight[c] != ptObject->avMorphWeight[c]) isSame = false;
        if (isSame) {
            bonemesh.wasCached = 1;
            return bonemesh.atMorph.data();
        }
    }
    // Every rebuild starts from the undisplaced vertices. Adding to the old copy instead would
    // pile the offsets of successive weights on top of each other.
    bonemesh.atMorph = atOwn;
    bonemesh.ptMorphMesh = ptData;
    memcpy(bonemesh.avMorphWeight, ptObject->avMorphWeight, sizeof(bonemesh.avMorphWeight));
    for (int32 c = 0; c < MESHDRAW_MORPH_CHANNELS; c++) {
        float w = ptObject->avMorphWeight[c];
        if (w == 0.0f) continue;
        for (uint32 i = 0; i < anCount[c]; i++) {
            const uint8* pn = &tMorph.anData[anOffset[c] + (size_t)i * 16];
            uint32 nVertex;
            float d[3];
            // The entries sit in a byte array, so they are copied out rather than read through a
            // cast pointer, which could be misaligned.
            memcpy(&nVertex, pn, 4);
            memcpy(d, pn + 4, 12);
            // An entry naming a vertex the mesh doesn't have is skipped; the channel's other
            // entries still apply.
            if (nVertex >= bonemesh.atMorph.size()) continue;
            // Channels add up: weight 0.5 with dx = 4 moves x by 2, and a second channel moves it
            // on from there. Normals aren't touched, so the lighting stays that of the unmorphed
            // mesh.
            for (int32 k = 0; k < 3; k++) bonemesh.atMorph[nVertex].tPosition[k] += w * d[k];
        }
    }
    return bonemesh.atMorph.data();
}

/*
==============================================================================
SKINNING
==============================================================================
*/

static void BoneMesh_CheckSize(const D3DModelData* ptData, const char* zSlot) {
    // Exactly 4000 vertices still pass. Both skinning methods call this before they lock anything,
    // so the fatal exit never leaves a buffer locked.
    size_t n = ptData->ptBone->atSkinVertices.size();
    if (n > BONEMESH_MAX_VERTICES) Error_FatalExit("Bone model too large. Model %s has %d vertices.", zSlot, (int)n);
}

// Each bone of the mesh as R and T - R x rest, built once per call, so that a vertex's place under
// bone b is R x p + (T - R x rest); sized from the mesh (a bone the pose lacks stays at rest).
static const float* BoneMesh_BuildBoneMatrices(const BoneMeshData* ptBone, const MeshDrawObject* ptObject) {
    // Fills the shared matrix array, whose address is returned; the next call overwrites it, so a
    // caller must finish skinning one mesh before building the next. The array has one entry more
    // than the mesh has bones.
    size_t nBones = ptBone->avBonePosition.size() / 3;
    std::vector<float>& av = bonemesh.avBoneMatrix;
    av.resize(12 * (nBones + 1));
    for (size_t b = 0; b < nBones; b++) {
        const float* R;
        float tT[3], tTurned[3];
        const float* tRest = &ptBone->avBonePosition[3 * b];
        Pose(ptObject, (uint32)b, tRest, &R, tT);
        Turn(R, tRest, tTurned);
        memcpy(&av[12 * b], R, 36);
        // Folding the rest position in here saves a subtraction per vertex. Example: rest
        // (10,0,0), T (10,0,0) and a quarter turn about z turn the rest to (0,10,0), so (10,-10,0)
        // is stored. A vertex at (12,0,0) turns to (0,12,0) and lands at (10,2,0), still 2 units
        // from the joint.
        for (int32 k = 0; k < 3; k++) av[12 * b + 9 + (size_t)k] = tT[k] - tTurned[k];
    }
    // The last entry: identity, for bone numbers beyond the mesh's bones.
    memcpy(&av[12 * nBones], bonemesh_atIdentity, 36);
    av[12 * nBones + 9] = av[12 * nBones + 10] = av[12 * nBones + 11] = 0.0f;
    return av.data();
}

int32 Direct3DRender_SkinBoneMesh(const D3DModelData* ptData, const D3DSkinVertex* atVertex, const char* zSlot,
                                  const MeshDrawObject* ptObject, int32 nLevel) {
    // "atVertex" must hold as many vertices as the mesh itself, because the count is taken from
    // the mesh and not from the array passed in. It may be the mesh's own array or the morphed
    // copy.
    BoneMesh_CheckSize(ptData, zSlot);
    const BoneMeshData* ptBone = ptData->ptBone;
    int32 n = (int32)ptBone->atSkinVertices.size();
    // The ring fixes the vertex format. The caller picks its ring by the same test on the level
    // when it binds the stream, so the two choices must change together.
    D3DRingBuffer* ptRing = Direct3D_GetRingBuffer(nLevel == 0 ? BONEMESH_RING_LEVEL0 : BONEMESH_RING_OTHER);
    BYTE* pnData = nullptr;
    int32 nBase = 0;
    Direct3D_LockDynamicVertexBuffer(ptRing, n, &pnData, &nBase);
    // -1 tells the caller to skip the draw. It can't be mistaken for a base vertex, as 0 is a
    // valid one.
    if (!pnData) return -1;
    uint32 nBones = (uint32)(ptBone->avBonePosition.size() / 3);
    const float* avMatrix = BoneMesh_BuildBoneMatrices(ptBone, ptObject);
    const uint8* anExtra = ptBone->anInfluenceCount.data();
    const uint32* anColour = ptObject->anVertexColour.data();
    size_t nColours = ptObject->anVertexColour.size();
    size_t nStride = nLevel == 0 ? sizeof(Skinned36) : 32;
    for (int32 v = 0; v < n; v++) {
        const D3DSkinVertex& s = atVertex[v];
        const float* p = s.tPosition;
        float x = 0.0f, y = 0.0f, z = 0.0f;
        // The influence count is the number of bones beyond the first, so a vertex with count 2
        // uses slots 0 to 2. Away from level 0 only slot 0 is used, with the full weight 1.
        int32 nExtra = nLevel == 0 ? anExtra[v] : 0;
        float vRest = 1.0f;
        for (int32 i = 0; i <= nExtra; i++) {
            // All but the last used slot weigh their byte / 255; the last weighs what is left.
            float w = i < nExtra ? s.anWeight[i] * (1.0f / 255.0f) : vRest;
            // What is left after each slot becomes the weight of the last one: bytes 153 and 51
            // give 0.6 and 0.2 and leave 0.2 for slot 2. This matches Direct3DRender_SkinWeights.
            vRest -= w;
            uint32 b = s.anBone[i];
            // Bone numbers beyond the mesh's own all go to the extra identity entry at index
            // nBones, which keeps the read inside the array.
            const float* m = avMatrix + 12 * (size_t)(b < nBones ? b : nBones);
            x += w * (m[0] * p[0] + m[1] * p[1] + m[2] * p[2] + m[9]);
            y += w * (m[3] * p[0] + m[4] * p[1] + m[5] * p[2] + m[10]);
            z += w * (m[6] * p[0] + m[7] * p[1] + m[8] * p[2] + m[11]);
        }
        // The normal follows the first bone alone, without blending, and takes only the rotation:
        // an offset has no meaning for a direction.
        const float* m = avMatrix + 12 * (size_t)(s.anBone[0] < nBones ? s.anBone[0] : nBones);
        const float* q = s.tNormal;
        // Slot 6 is a placeholder for the colour. Level 0 fills it in and writes all 36 bytes; the
        // other levels leave it out.
        float av[9] = {x, y, z, m[0] * q[0] + m[1] * q[1] + m[2] * q[2], m[3] * q[0] + m[4] * q[1] + m[5] * q[2],
                       m[6] * q[0] + m[7] * q[1] + m[8] * q[2], 0.0f, s.tUV[0], s.tUV[1]};
        BYTE* pnOut = pnData + (size_t)v * nStride;
        if (nLevel == 0) {
            // The colour array belongs to the current model: a vertex beyond it is drawn white.
            uint32 nColour = (size_t)v < nColours ? anColour[v] : 0xFFFFFFFFu;
            // The colour's bits are copied into the float slot unchanged. An assignment would
            // convert the number to a float and spoil the packed channels.
            memcpy(&av[6], &nColour, 4);
            memcpy(pnOut, av, 36);
        } else {
            memcpy(pnOut, av, 24);
            // Slots 0 to 5 and then 7 and 8 are written, 24 + 8 bytes, which closes the gap of the
            // colour slot for the 32-byte format.
            memcpy(pnOut + 24, &av[7], 8);
        }
    }
    // The buffer must be unlocked before Direct3D draws from it, so the draw call is left to the
    // caller, with the base vertex returned here.
    ptRing->ptBuffer->Unlock();
    return nBase;
}

int32 Direct3DRender_SkinBoneMeshFast(const D3DModelData* ptData, const char* zSlot, const MeshDrawObject* ptObject,
                                      int32 nLevel) {
    (void)nLevel;
    // Reads the mesh's own vertices and their first bone only, so morph weights and extra
    // influences have no effect on this path. It writes the 32-byte format at whatever level it is
    // called for.
    BoneMesh_CheckSize(ptData, zSlot);
    const BoneMeshData* ptBone = ptData->ptBone;
    int32 n = (int32)ptBone->atSkinVertices.size();
    size_t nBones = ptBone->avBonePosition.size() / 3;
    const float* av = BoneMesh_BuildBoneMatrices(ptBone, ptObject);
    D3DRingBuffer* ptRing = Direct3D_GetRingBuffer(BONEMESH_RING_OTHER);
    BYTE* pnData = nullptr;
    int32 nBase = 0;
    Direct3D_LockDynamicVertexBuffer(ptRing, n, &pnData, &nBase);
    if (!pnData) return -1;
    float* pvOut = reinterpret_cast<float*>(pnData);
    const D3DSkinVertex* atIn = ptBone->atSkinVertices.data();
    // Each vertex goes to its own slot of 8 floats, so running backwards fills the buffer just as
    // a forward loop would.
    for (int32 v = n - 1; v >= 0; v--) {
        const D3DSkinVertex& s = atIn[v];
        uint32 b = s.anBone[0];
        const float* m = &av[12 * (b < nBones ? (size_t)b : nBones)];
        float* o = pvOut + 8 * (size_t)v;
        const float* p = s.tPosition;
        const float* q = s.tNormal;
        o[0] = m[0] * p[0] + m[1] * p[1] + m[2] * p[2] + m[9];
        o[1] = m[3] * p[0] + m[4] * p[1] + m[5] * p[2] + m[10];
        o[2] = m[6] * p[0] + m[7] * p[1] + m[8] * p[2] + m[11];
        o[3] = m[0] * q[0] + m[1] * q[1] + m[2] * q[2];
        o[4] = m[3] * q[0] + m[4] * q[1] + m[5] * q[2];
        o[5] = m[6] * q[0] + m[7] * q[1] + m[8] * q[2];
        o[6] = s.tUV[0];
        o[7] = s.tUV[1];
    }
    ptRing->ptBuffer->Unlock();
    return nBase;
}

/*
==============================================================================
SORTED RECORDS
==============================================================================
*/

void Direct3DRender_DrawSortedBoneRecord(void* pxEntry) {
    DynGeometryBatch** pptBatch = D3DMeshDraw_SortedBatch();
    // A null entry is the request to end the run: the batch gathered from earlier records is
    // flushed and nothing new is added.
    if (!pxEntry) {
        D3DMeshDraw_FlushSorted(pptBatch);
        return;
    }
    SortedBoneEntry* e = static_cast<SortedBoneEntry*>(pxEntry);
    const ModelFileRecord* r = e->ptRecord;
    const ModelFileMesh& tFile = e->ptData->ptHeader->tFile;
    const BoneMeshData* ptBone = e->ptData->ptBone;
    // The record's index range, 3 per triangle, and its vertex range must both lie within the
    // mesh. A record that fails is dropped here, before texture animations are applied, so there
    // is nothing to restore.
    if ((size_t)r->nFirstIndex + 3u * r->nPrimitives > tFile.anIndex.size() ||
        (size_t)r->nFirstVertex + r->nVertices > ptBone->atSkinVertices.size())
        return;
    // Brings back the animation state stored behind the entry when the record was queued, since
    // the instance may have moved on by the time the sorted records are drawn.
    MeshDraw_LoadTextureAnimState(e->ptInstance, reinterpret_cast<const int32*>(e + 1));
    MeshDraw_ApplyTextureAnims(e->ptInstance);
    void* pxState = D3DMeshDraw_NextBatchState(e->ptInstance, r, !e->isVertexQuery, nullptr, pptBatch);
    MeshDrawObject tPlace{};
    tPlace.tPosition = e->tPosition;
    tPlace.tOrientation = e->tOrientation;
    memcpy(tPlace.tScale, e->tScale, sizeof(tPlace.tScale));
    MeshDrawFrame tFrame;
    D3DMeshDraw_BuildFrame(&tPlace, 1, &tFrame);
    DynGeometryRequest q{};
    q.nVertexPool = 0;
    q.nIndexPool = DYNGEOMETRY_INDEX_POOL;
    q.nVertices = r->nVertices;
    q.nObjects = 1;
    q.pxIndices = &tFile.anIndex[r->nFirstIndex];
    // Only the record's own vertices are copied into the pool, while its indices count from the
    // start of the mesh. The base names the first vertex copied, so the two can be matched up.
    q.nIndexBase = r->nFirstVertex;
    q.pfAfterDraw = D3DMeshDraw_RigidBatchEnd;
    q.pxData = pxState;
    DynGeometry_Reserve(&q, r->nPrimitives, D3DMeshDraw_RigidBatchStart);
    *pptBatch = q.ptBatch;
    size_t nBones = ptBone->avBonePosition.size() / 3;
    // Without write memory no vertices are produced, but the state swap and the restoring of the
    // animations below still run.
    if (q.pxWrite) {
        float* pvOut = reinterpret_cast<float*>(q.pxWrite) + (size_t)q.nBaseVertex * 8;
        const float* m = tFrame.tRotation.avM;
        const float* o = e->tOrientation.avM;
        for (uint32 v = r->nFirstVertex; v < (uint32)r->nFirstVertex + r->nVertices; v++, pvOut += 8) {
            const D3DSkinVertex& s = ptBone->atSkinVertices[v];
            // No blending here: a vertex follows one bone with its full weight. At level 0 the
            // position takes the last used slot, at other levels slot 0, while the normal takes
            // slot 0 throughout. The vertices are the mesh's own, without morphing.
            uint32 nSlot = e->nLevel == 0 ? ptBone->anInfluenceCount[v] : 0;
            uint32 b = s.anBone[nSlot], b0 = s.anBone[0];
            const float* R;
            float tT[3], t[3], tModel[3], tNormal[3];
            const float* tRest = b < nBones ? &ptBone->avBonePosition[3 * (size_t)b] : bonemesh_atZero;
            Pose(e->ptObject, b, tRest, &R, tT);
            // The same place as in the skinning above, written out as R x (p - rest) + T, because
            // no matrix array is built for a single record.
            float d[3] = {s.tPosition[0] - tRest[0], s.tPosition[1] - tRest[1], s.tPosition[2] - tRest[2]};
            Turn(R, d, t);
            for (int32 k = 0; k < 3; k++) tModel[k] = t[k] + tT[k];
            Pose(e->ptObject, b0, b0 < nBones ? &ptBone->avBonePosition[3 * (size_t)b0] : bonemesh_atZero, &R, tT);
            Turn(R, s.tNormal, tNormal);
            for (int32 k = 0; k < 3; k++) {
                // The vertices are placed by the frame here on the processor, so records of
                // differently placed objects can share one batch.
                pvOut[k] = m[3 * k] * tModel[0] + m[3 * k + 1] * tModel[1] + m[3 * k + 2] * tModel[2] + tFrame.tTranslation[k];
                // Normals use the object's plain orientation and a fixed factor rather than the
                // frame's matrix.
                pvOut[3 + k] = (o[3 * k] * tNormal[0] + o[3 * k + 1] * tNormal[1] + o[3 * k + 2] * tNormal[2]) *
                               TRANSCONTEXT_RENDER_SCALE_INVERSE;
            }
            pvOut[6] = s.tUV[0], pvOut[7] = s.tUV[1];
        }
    }
    D3DMeshDraw_SwapBatchStates();
    // The texture animations applied above are undone, so the instance is left as other drawing
    // expects it.
    MeshDraw_RestoreTextureAnims(e->ptInstance);
}

/*
==============================================================================
DRAWBONEMESH
==============================================================================
*/

static void BoneMesh_State(D3DRENDERSTATETYPE e, DWORD n) { Direct3D_GetDevice()->SetRenderState(e, n); }

// The thermal view: the facing ramp drawn once in place and once pulled up to 10 metres nearer.
static void BoneMesh_DrawThermal(const D3DModelData* ptData, const MeshDrawFrame* ptFrame, Texture* ptRamp) {
    // Expects the caller to have bound the skinned vertices, the indices and the world matrix. The
    // whole mesh goes out in one call per pass, so the records with their own textures and
    // transparency play no part.
    const ModelFileMesh& tFile = ptData->ptHeader->tFile;
    BoneMesh_State(D3DRS_FOGENABLE, 0);
    Direct3D_SetTexture((IDirect3DBaseTexture8*)(IDirect3DTexture8*)ptRamp->ptDeviceTexture, 0);
    Direct3D_ApplyStateSetter(D3DGROUP_TEXTURESTAGE, Direct3DRender_GetPresets()->nTexFacingRamp, nullptr);
    BoneMesh_State(D3DRS_TEXTUREFACTOR, 0x80FFFFFFu);
    // The world matrices can carry a scale, and the second pass adds one of its own, so normals
    // are brought back to unit length while this view draws.
    BoneMesh_State(D3DRS_NORMALIZENORMALS, 1);
    UINT nVertices = (UINT)ptData->ptBone->atSkinVertices.size();
    Direct3D_DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, nVertices, 0, tFile.nFaces);
    const float* t = ptFrame->tTranslation;
    float d = sqrtf(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]);
    const float vNear = 819.2f * 0.001f;
    float vPull = 40960.0f * 0.001f;
    float vFactor = 1.0f;
    if (d >= vNear) {
        // Limits the pull so that the origin never comes nearer than 0.8192. At distance 100 the
        // full 40.96 applies and the factor is 0.5904; at 20 the pull shrinks to 19.1808 and the
        // factor is 0.04096. Below 0.8192 the factor stays 1, which also avoids dividing by zero.
        if (d < vNear + vPull) vPull = d - vNear;
        vFactor = (d - vPull) / d;
    }
    MeshDrawFrame tNear = *ptFrame;
    for (int32 k = 0; k < 3; k++) tNear.tTranslation[k] *= vFactor;
    // Rotation and translation shrink by the same factor, so each point slides along its line to
    // the eye. The picture keeps its size and place on the screen and only the depth changes.
    for (float& v : tNear.tRotation.avM) v *= vFactor;
    D3DMeshDraw_SetWorld(&tNear);
    BoneMesh_State(D3DRS_ALPHABLENDENABLE, 1);
    BoneMesh_State(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    BoneMesh_State(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    BoneMesh_State(D3DRS_TEXTUREFACTOR, 0x80FFFFFFu);
    Direct3D_DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, nVertices, 0, tFile.nFaces);
    BoneMesh_State(D3DRS_ALPHABLENDENABLE, 0);
    BoneMesh_State(D3DRS_NORMALIZENORMALS, 0);
    // Fog goes back to the current switch and not simply to on, as it may be off for the scene.
    BoneMesh_State(D3DRS_FOGENABLE, (DWORD)D3DMeshDraw_GetFogSwitch());
}

static void BoneMesh_AddSorted(const MeshDrawObject* ptObject, MTPVirModelInstance* ptInstance, const D3DModelData* ptData,
                               const ModelFileRecord* ptRecord, const MeshDrawFrame* ptFrame, int32 nLevel) {
    // The entry is allocated with its animation state in one block, so the size must be known
    // first. The sort key comes from the frame and the record.
    int32 nAnimBytes = MeshDraw_GetTextureAnimStateSize(ptInstance);
    SortedBoneEntry* e = static_cast<SortedBoneEntry*>(SortRender_Add(
        Direct3DRender_DrawSortedBoneRecord, (int32)sizeof(SortedBoneEntry) + nAnimBytes, D3DMeshDraw_RecordKey(ptFrame, ptRecord)));
    // When no entry is available the record is left out of this frame.
    if (!e) return;
    e->tPosition = ptObject->tPosition;
    e->tOrientation = ptObject->tOrientation;
    memcpy(e->tScale, ptObject->tScale, sizeof(e->tScale));
    e->nLevel = nLevel;
    e->ptObject = ptObject;
    e->ptInstance = ptInstance;
    e->ptData = ptData;
    e->ptRecord = ptRecord;
    e->isVertexQuery = ptObject->isVertexQuery;
    e->nAnimBytes = nAnimBytes;
    // Written to the spot where Direct3DRender_DrawSortedBoneRecord looks for it, directly behind
    // the struct.
    MeshDraw_SaveTextureAnimState(ptInstance, reinterpret_cast<int32*>(e + 1));
}

int32 Direct3DRender_DrawBoneMesh(void* pxRequest) {
    MeshDrawRequest* q = static_cast<MeshDrawRequest*>(pxRequest);
    // Returns 0 when the object is rejected or not visible, and 1 once it gets past those tests,
    // even if the vertex buffer couldn't be locked and nothing was drawn.
    if (!q || !q->ptObject || !TransContext_GetActive()) return 0;
    MeshDrawObject* ptObject = q->ptObject;
    LODVirModel* ptModel = ptObject->ptModel;
    if (!ptModel) return Direct3DRender_DrawRigidMesh(pxRequest);
    if (ptModel->nLod <= 0 || !ptModel->aptLod[0] || !ptModel->aptLod[0]->ptMesh) return 0;
    const MeshHeader* ptFirst = ptModel->aptLod[0]->ptMesh->ptHeader;
    int32 isInside = 0;
    // The visibility test runs on pass 0 only and is skipped for first-person objects. In both of
    // those cases "isInside" stays 0, so clipping is left on.
    if (q->nPass == 0 && ptObject->isVertexQuery && !D3DMeshDraw_IsVisible(ptObject, ptFirst, &isInside)) return 0;
    int32 isFirstPerson = !ptObject->isVertexQuery;
    MeshDrawFrame tFrame;
    D3DMeshDraw_BuildFrame(ptObject, 1, &tFrame);
    int32 nLevel = 0;
    // First-person objects skip the level choice altogether and are drawn at level 0.
    if (!isFirstPerson) {
        nLevel = MeshDraw_SelectLod(ptModel, tFrame.vDepth, D3DMeshDraw_Radius(ptObject, ptFirst), 1.0f, 0);
        // The raising comes before the test for -1: a model past its cut-off is drawn raised.
        nLevel = Direct3DRender_RaiseBoneLevel(nLevel, ptModel->nLod);
        if (nLevel < 0) return 0;
    }
    if (nLevel >= ptModel->nLod || !ptModel->aptLod[nLevel] || !ptModel->aptLod[nLevel]->ptMesh) return 0;
    MTPVirModelInstance* ptInstance = ptModel->aptLod[nLevel];
    if (isFirstPerson) {
        // The frame is built again after the switch, because the first one was made outside the
        // first-person state. From here on there must be no early return, or the leave call at the
        // end would be missed.
        D3DMeshDraw_EnterFirstPerson();
        D3DMeshDraw_BuildFrame(ptObject, 1, &tFrame);
    }
    D3DMeshDraw_SetWorld(&tFrame);
    const D3DModelData* ptData = Direct3DRender_GetModelData(ptInstance->ptMesh->ptHeader);
    Direct3DRender_SetObjectFog(&ptObject->tPosition, D3DMeshDraw_Radius(ptObject, ptInstance->ptMesh->ptHeader));
    if (ptData && ptData->ptBone && !ptData->ptHeader->tFile.atRecord.empty()) {
        // Morphing happens on the level 0 path only. Skinning comes before the states are set, and
        // its result decides whether anything is drawn.
        int32 nBase = nLevel > 0 ? Direct3DRender_SkinBoneMeshFast(ptData, ptModel->zName, ptObject, nLevel)
                                 : Direct3DRender_SkinBoneMesh(ptData, Direct3DRender_MorphBoneMesh(ptData, ptObject),
                                                               ptModel->zName, ptObject, nLevel);
        const D3DModelPresets* p = Direct3DRender_GetPresets();
        Direct3D_ApplyStateSetter(D3DGROUP_BLEND, p->nOpaque, nullptr);
        Direct3D_ApplyStateSetter(D3DGROUP_CLIPPING, isInside ? Direct3D_GetClipOffSetter() : Direct3D_GetClipOnSetter(), nullptr);
        // Level 0 vertices carry a diffuse colour and need the setter that uses it; the 32-byte
        // vertices have none.
        Direct3D_ApplyStateSetter(D3DGROUP_RENDERSTATE, nLevel == 0 ? p->nLitVertexColour : p->nLit, nullptr);
        D3DMATERIAL8 tMaterial{};
        tMaterial.Diffuse = tMaterial.Ambient = D3DCOLORVALUE{1.0f, 1.0f, 1.0f, 0.0f};
        Direct3D_GetDevice()->SetMaterial(&tMaterial);
        D3DRingBuffer* ptRing = Direct3D_GetRingBuffer(nLevel == 0 ? BONEMESH_RING_LEVEL0 : BONEMESH_RING_OTHER);
        Texture* ptRamp = Direct3DRender_GetEffectTexture(0);
        if (nBase >= 0 && ptData->ptIndexBuffer) {
            Direct3D_SetStreamSource(0, ptRing->ptBuffer, (UINT)ptRing->nStride);
            Direct3D_SetVertexShader(ptRing->nFormat);
            // The mesh's index buffer stays unchanged and the base is added to each index: index 5
            // with base 300 reads vertex 305 of the ring.
            Direct3D_SetIndices(ptData->ptIndexBuffer, (UINT)nBase);
            // Without the ramp texture the thermal view falls back to the normal drawing.
            if (bonemesh.isThermal && ptRamp) {
                BoneMesh_DrawThermal(ptData, &tFrame, ptRamp);
            } else {
                for (const ModelFileRecord& r : ptData->ptHeader->tFile.atRecord) {
                    // Bone meshes always sort their transparent records, whatever the request says.
                    if (r.nFlags & MESHDRAW_RECORD_TRANSPARENT) {
                        BoneMesh_AddSorted(ptObject, ptInstance, ptData, &r, &tFrame, nLevel);
                        continue;
                    }
                    Direct3D_ApplyStateSetter(D3DGROUP_TEXTURESTAGE, p->nTexReflect, nullptr);
                    Direct3DRender_DrawRenderRecord(ptInstance, &r, 1, 0);
                }
            }
        }
    }
    if (isFirstPerson) D3DMeshDraw_LeaveFirstPerson();
    return 1;
}
