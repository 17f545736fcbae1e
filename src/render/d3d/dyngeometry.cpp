// Dynamic geometry: pools of shared dynamic vertex and index buffers, reservations that append a
// caller's vertices and rebased indices to an open batch, and one indexed draw per owner run; the
// glow quads of meshes. Created at engine start (Display_RegisterDeviceCallbacks); invariant: a
// buffer with an owner is locked whole, and committed + pending never exceed its capacity.
#include "render/d3d/dyngeometry.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "base/error.h"
#include "render/d3d/d3dmodel.h"
#include "render/d3d/d3dstate.h"
#include "render/d3d/direct3d.h"
#include "render/display.h"
#include "render/texture.h"
#include "render/transcontext.h"

// Collects triangles from many callers into shared dynamic Direct3D buffers, so that each run of
// geometry with the same owner callback goes out in one indexed draw. A caller reserves room, gets
// back a write pointer and a base vertex, and fills in its vertices; the flush then unlocks the
// buffers, runs the owner callback to set device states, draws, and frees the buffers for the next
// owner. The pool table in the shared state must be filled by the registration function before the
// first reservation. Device events drop and rebuild the buffers but keep their records, and the
// glow code at the end is a client of the same reserve, write and flush sequence.
#define DYNGEOMETRY_FILE "dyngeometry"
#define DYNGEOMETRY_GLOW_LIMIT 409.6f  // world units: glows nearer than this are not pulled

namespace {

// One buffer layout with its buffers. A pool holds either vertex batches or index records,
// depending on which acquire function is used with its number. The description is a working copy:
// its capacity can shrink when memory is short, and it is the limit that reservations are checked
// against.
struct Pool {
    DynGeometryPoolDesc tDesc;
    std::vector<DynGeometryBatch*> aptVertex;
    std::vector<DynGeometryIndexRecord*> aptIndex;
};

// The dynamic flag is what permits the discard and no-overwrite locks used below. Write-only means
// callers must never read back through the write pointer.
const DWORD dyngeometry_nUsage = D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC;

// The row number is the pool number. The last three values of a row are the capacity in elements,
// the bytes per element and the vertex format, and the byte size has to match the format:
// position, normal and one texture coordinate pair give 12 + 12 + 8 = 32. No vertex pool exceeds
// 65535 entries, so a 16-bit index can reach every vertex.
const DynGeometryPoolDesc dyngeometry_atDesc[DYNGEOMETRY_POOLS] = {
    {DYNGEOMETRY_FORMAT_VERTEX, D3DRTYPE_VERTEXBUFFER, dyngeometry_nUsage, D3DPOOL_DEFAULT, 16384, 32,
     D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1},
    {DYNGEOMETRY_FORMAT_VERTEX, D3DRTYPE_VERTEXBUFFER, dyngeometry_nUsage, D3DPOOL_DEFAULT, 1000, 24,
     D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1},
    {DYNGEOMETRY_FORMAT_VERTEX, D3DRTYPE_VERTEXBUFFER, dyngeometry_nUsage, D3DPOOL_DEFAULT, 4096, 28,
     D3DFVF_XYZ | D3DFVF_TEX2},
    {DYNGEOMETRY_FORMAT_VERTEX, D3DRTYPE_VERTEXBUFFER, dyngeometry_nUsage, D3DPOOL_DEFAULT, 65535, 36,
     D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1},
    {DYNGEOMETRY_FORMAT_VERTEX, D3DRTYPE_VERTEXBUFFER, dyngeometry_nUsage, D3DPOOL_DEFAULT, 16384, 28,
     D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1},
    {DYNGEOMETRY_FORMAT_INDEX16, D3DRTYPE_INDEXBUFFER, dyngeometry_nUsage, D3DPOOL_DEFAULT, 180000, 2, 0},
};

// Must match the vertex format of pool 1 byte for byte: 12 for the position, 4 for the colour and
// 8 for the texture coordinates, 24 in all.
struct GlowVertex {
    float x, y, z;
    D3DCOLOR nColour;
    float u, v;
};

struct {
    Pool atPool[DYNGEOMETRY_POOLS];
    int isCreated;
    // The open glow batch, kept between calls so that the closing call with a null glow can flush
    // it.
    DynGeometryBatch* ptGlowBatch;
    // Setter ids within the state groups; they stay -1 when registration finds no blend group.
    int32 nGlowTexStage = -1, nGlowBlend = -1, nGlowRender = -1;
} dyngeometry;

DWORD DynGeometry_Usage(void) {
    // Asked anew at each buffer creation, because the answer depends on how the current device was
    // created. Without mixed processing the buffers are also marked for software vertex
    // processing.
    return Direct3D_IsMixedProcessing() ? dyngeometry_nUsage : dyngeometry_nUsage | D3DUSAGE_SOFTWAREPROCESSING;
}

}  // namespace

/*
==============================================================================
BUFFERS
==============================================================================
*/

static HRESULT DynGeometry_CreateVertex(Pool* ptPool, IDirect3DVertexBuffer8** pptBuffer) {
    const DynGeometryPoolDesc& d = ptPool->tDesc;
    return Direct3D_GetDevice()->CreateVertexBuffer(d.nCapacity * d.nBytes, DynGeometry_Usage(), d.nFVF,
                                                    (D3DPOOL)d.ePool, pptBuffer);
}

static HRESULT DynGeometry_CreateIndex(Pool* ptPool, IDirect3DIndexBuffer8** pptBuffer) {
    const DynGeometryPoolDesc& d = ptPool->tDesc;
    D3DFORMAT eFormat = d.eFormat == DYNGEOMETRY_FORMAT_INDEX32 ? D3DFMT_INDEX32 : D3DFMT_INDEX16;
    return Direct3D_GetDevice()->CreateIndexBuffer(d.nCapacity * d.nBytes, DynGeometry_Usage(), eFormat,
                                                   (D3DPOOL)d.ePool, pptBuffer);
}

// A new vertex buffer: managed resources are discarded for its size first; the capacity halves
// while either step fails.
static IDirect3DVertexBuffer8* DynGeometry_NewVertexBuffer(Pool* ptPool) {
    IDirect3DDevice8* ptDevice = Direct3D_GetDevice();
    // A reference, not a copy: a halved capacity stays in the pool, so later size checks and
    // rebuilt buffers use it too. Since it only goes down here, buffers made earlier are at least
    // as large as the new limit.
    DynGeometryPoolDesc& d = ptPool->tDesc;
    for (;;) {
        while (FAILED(ptDevice->ResourceManagerDiscardBytes(d.nCapacity * d.nBytes))) {
            d.nCapacity /= 2;
            if (d.nCapacity < DYNGEOMETRY_MIN_CAPACITY) Error_FatalExit("Dynamic Geometry: Out of agp memory");
        }
        IDirect3DVertexBuffer8* ptBuffer = nullptr;
        if (SUCCEEDED(DynGeometry_CreateVertex(ptPool, &ptBuffer))) return ptBuffer;
        // The smaller size goes through the discard step again before the next attempt. A pool of
        // 16384 vertices thus tries 8192, then 4096, until it succeeds or falls below the minimum
        // and ends the program.
        d.nCapacity /= 2;
        if (d.nCapacity < DYNGEOMETRY_MIN_CAPACITY) Error_FatalExit("Dynamic Geometry: Can not create vertex buffer");
    }
}

// Locks a vertex or index buffer record whole: discarding when asked, else without overwriting.
template <typename R>
static void DynGeometry_Lock(R* r) {
    // No-overwrite promises the driver that data already handed to draws is left alone, which
    // holds because writing goes on behind the committed part. Discard hands out fresh memory, so
    // the device can go on reading the old contents.
    DWORD nFlags = r->isDiscardNext ? D3DLOCK_DISCARD : D3DLOCK_NOOVERWRITE;
    r->pxWrite = nullptr;
    // Offset 0 and size 0 lock the whole buffer, so the pointer is the buffer's start and not the
    // append position. After a failed lock it is null, which the unlock and the index copy test
    // for.
    if (r->ptBuffer && FAILED(r->ptBuffer->Lock(0, 0, &r->pxWrite, nFlags))) r->pxWrite = nullptr;
    r->isDiscardNext = 0;
    r->nPending = 0;
}

// The record the owner already holds (its batch stays open), else the last free one of the pool,
// else a new one made by pfMake; locked and given to the owner.
template <typename R, typename F>
static R* DynGeometry_Acquire(std::vector<R*>* papt, DynGeometryCallback pfOwner, F&& pfMake) {
    // A record already held is returned without another lock: it is still locked, and its pending
    // data must be kept. The callback's address is the owner's identity, so callers passing the
    // same callback to the same pool share one batch.
    for (R* r : *papt)
        if (r->pfOwner == pfOwner) return r;
    R* ptFree = nullptr;
    // Records whose buffer was released with the device are passed over, even when nobody owns
    // them.
    for (auto it = papt->rbegin(); it != papt->rend() && !ptFree; ++it)
        if (!(*it)->pfOwner && (*it)->ptBuffer) ptFree = *it;
    if (!ptFree) {
        ptFree = pfMake();
        ptFree->isDiscardNext = 1;
        papt->push_back(ptFree);
    }
    DynGeometry_Lock(ptFree);
    ptFree->pfOwner = pfOwner;
    return ptFree;
}

static DynGeometryBatch* DynGeometry_AcquireVertex(int32 nPool, DynGeometryCallback pfOwner) {
    Pool* ptPool = &dyngeometry.atPool[nPool];
    return DynGeometry_Acquire(&ptPool->aptVertex, pfOwner, [&] {
        // The buffer comes first because this call can shrink the pool's capacity; code that needs
        // the capacity has to read it after acquiring.
        IDirect3DVertexBuffer8* ptBuffer = DynGeometry_NewVertexBuffer(ptPool);  // may end the program
        DynGeometryBatch* b = new DynGeometryBatch{};
        b->nPool = nPool;
        b->ptBuffer = ptBuffer;
        return b;
    });
}

static DynGeometryIndexRecord* DynGeometry_AcquireIndex(int32 nPool, DynGeometryCallback pfOwner) {
    Pool* ptPool = &dyngeometry.atPool[nPool];
    return DynGeometry_Acquire(&ptPool->aptIndex, pfOwner, [&] {
        IDirect3DIndexBuffer8* ptBuffer = nullptr;
        // Unlike vertex buffers, index buffers are not retried at a smaller size.
        if (FAILED(DynGeometry_CreateIndex(ptPool, &ptBuffer))) Error_FatalExit("Dynamic Geometry: Can not create vertex buffer");
        DynGeometryIndexRecord* r = new DynGeometryIndexRecord{};
        r->nPool = nPool;
        r->ptBuffer = ptBuffer;
        return r;
    });
}

/*
==============================================================================
RESERVATION AND DRAW
==============================================================================
*/

void DynGeometry_Flush(DynGeometryBatch** pptBatch, void* pxData) {
    // The caller's pointer is cleared before any callback runs, so a nested flush through the same
    // pointer does nothing. A null batch is accepted and ignored.
    DynGeometryBatch* b = *pptBatch;
    if (!b) return;
    *pptBatch = nullptr;
    DynGeometryIndexRecord* r = b->ptIndexRecord;
    // Both buffers must be unlocked before the device may draw from them.
    if (b->ptBuffer && b->pxWrite) b->ptBuffer->Unlock();
    b->pxWrite = nullptr;
    if (r && r->ptBuffer && r->pxWrite) r->ptBuffer->Unlock();
    if (r) r->pxWrite = nullptr;
    // An empty batch skips the callbacks and the draw, but still falls through to the clean-up
    // that frees its records.
    if (r && b->nPending > 0 && r->nPending > 0 && b->ptBuffer && r->ptBuffer) {
        DynGeometryDrawInfo tInfo = {b->nPending, r->nPending / 3, b->nPrimitiveObjects, pxData};
        // The owner sets its states first; the vertex format, stream, indices and world matrix
        // follow, so the callback cannot leave the wrong ones in place for this draw.
        if (b->pfOwner) b->pfOwner(&tInfo);
        const DynGeometryPoolDesc& d = dyngeometry.atPool[b->nPool].tDesc;
        Direct3D_SetVertexShader(d.nFVF);
        Direct3D_SetStreamSource(0, b->ptBuffer, d.nBytes);
        Direct3D_SetIndices(r->ptBuffer, 0);
        // The world matrix is identity, so callers must write positions that are already placed;
        // one draw can then hold objects with different placements.
        D3DMATRIX tIdentity{};
        for (int32 i = 0; i < 4; i++) tIdentity.m[i][i] = 1.0f;
        Direct3D_GetDevice()->SetTransform(D3DTS_WORLD, &tIdentity);
        // Only the pending part is drawn. With 100 vertices and 300 indices committed and 4 and 6
        // pending, this draws vertices 100 to 103 from index 300 as 2 triangles. The stored
        // indices already count from the buffer's start, hence the base of 0 given to the index
        // buffer.
        Direct3D_DrawIndexedPrimitive(D3DPT_TRIANGLELIST, (UINT)b->nCommitted, (UINT)b->nPending, (UINT)r->nCommitted,
                                      (UINT)(r->nPending / 3));
        if (b->pfAfterDraw) b->pfAfterDraw(&tInfo);
        // What was drawn now counts as committed and is not written again until a discard, because
        // the device may still be reading it.
        b->nCommitted += b->nPending;
        r->nCommitted += r->nPending;
    }
    b->nPending = 0;
    b->nPrimitiveObjects = 0;
    // Clearing the owner is what makes the records free for the next acquire.
    b->pfOwner = b->pfAfterDraw = nullptr;
    if (r) {
        r->nPending = 0;
        r->pfOwner = r->pfAfterDraw = nullptr;
    }
    b->ptIndexRecord = nullptr;
}

// Appends room for the requested vertices and three indices per triangle to the owner's open
// batch. The caller writes the vertices itself after the return and before the flush, which
// unlocks the buffer.
void DynGeometry_Reserve(DynGeometryRequest* q, int32 nTriangles, DynGeometryCallback pfOwner) {
    DynGeometryBatch* b = DynGeometry_AcquireVertex(q->nVertexPool, pfOwner);
    DynGeometryIndexRecord* r = DynGeometry_AcquireIndex(q->nIndexPool, pfOwner);
    b->ptIndexRecord = r;
    // Read after acquiring, since making a new vertex buffer may have lowered the capacity.
    int32 nVertexCapacity = (int32)dyngeometry.atPool[q->nVertexPool].tDesc.nCapacity;
    int32 nIndexCapacity = (int32)dyngeometry.atPool[q->nIndexPool].tDesc.nCapacity;
    int32 nIndices = 3 * nTriangles;
    // One reservation must fit an empty buffer: anything larger would be written past its end.
    if (q->nVertices > nVertexCapacity || nIndices > nIndexCapacity || q->nVertices < 0 || nTriangles < 0)
        Error_FatalExit("Dynamic Geometry: Reservation of %d vertices and %d triangles does not fit the buffers",
                        q->nVertices, nTriangles);
    // When either buffer would overflow, what is pending is drawn and both start again at 0. In a
    // pool of 1000 vertices with 900 committed and 96 pending, a request for 8 would reach 1004,
    // so the 96 are drawn and the 8 go to the start.
    if (b->nCommitted + b->nPending + q->nVertices > nVertexCapacity ||
        r->nCommitted + r->nPending + nIndices > nIndexCapacity) {
        // A local copy takes the flush's clearing, so the record remains at hand for reuse below.
        DynGeometryBatch* ptOpen = b;
        DynGeometry_Flush(&ptOpen, q->pxData);
        b->nCommitted = 0;
        r->nCommitted = 0;
        // The flush has released both records, so the owner, the after-draw callback and the link
        // to the index record are set again before the new batch begins.
        b->pfOwner = r->pfOwner = pfOwner;
        b->pfAfterDraw = r->pfAfterDraw = q->pfAfterDraw;
        b->ptIndexRecord = r;
        // Going back to offset 0 is only allowed with a discard: a no-overwrite lock would let new
        // data replace vertices that the draw just issued may still need.
        b->isDiscardNext = r->isDiscardNext = 1;
        DynGeometry_Lock(b);
        DynGeometry_Lock(r);
    }
    int32 nBase = b->nCommitted + b->nPending;
    // Without source indices the space is still counted, and the caller must write them itself at
    // the place DynGeometry_GetIndexWrite reports, already offset by the base vertex.
    if (q->pxIndices && r->pxWrite) {
        uint16* pnOut = reinterpret_cast<uint16*>(r->pxWrite) + r->nCommitted + r->nPending;
        // Moves indices from the caller's numbering to the buffer's. If the caller's vertices
        // start at 50 and the reservation at 200, the shift is 150 and index 53 becomes 203.
        int32 nShift = nBase - q->nIndexBase;
        if (q->is32BitIndices) {
            const uint32* pnIn = static_cast<const uint32*>(q->pxIndices);
            // Narrowing to 16 bits loses nothing as long as the caller's indices stay within its
            // reserved vertices, because the pool capacities keep the shifted values below 65536.
            for (int32 i = 0; i < nIndices; i++) pnOut[i] = (uint16)((int32)pnIn[i] + nShift);
        } else {
            // Two at a time, an odd last one alone.
            const uint16* pnIn = static_cast<const uint16*>(q->pxIndices);
            int32 i = 0;
            for (; i + 1 < nIndices; i += 2) {
                pnOut[i] = (uint16)(pnIn[i] + nShift);
                pnOut[i + 1] = (uint16)(pnIn[i + 1] + nShift);
            }
            if (i < nIndices) pnOut[i] = (uint16)(pnIn[i] + nShift);
        }
    }
    // Noted before the pending count grows, so it marks the first index of this reservation.
    r->nStart = r->nCommitted + r->nPending;
    r->nPending += nIndices;
    // This is the start of the buffer; the caller has to step forward by the base vertex, counted
    // in vertices of the pool's size.
    q->pxWrite = b->pxWrite;
    q->nBaseVertex = nBase;
    q->ptBatch = b;
    b->nPending += q->nVertices;
    b->nPrimitiveObjects += q->nObjects;
    // The latest reservation decides the after-draw callback for the whole batch.
    b->pfAfterDraw = q->pfAfterDraw;
}

void DynGeometry_GetPoolDesc(int32 nPool, DynGeometryPoolDesc* ptDesc) {
    // An invalid pool number leaves the caller's description untouched.
    if (nPool < 0 || nPool >= DYNGEOMETRY_POOLS) return;
    *ptDesc = dyngeometry.atPool[nPool].tDesc;
}

// Gives the start of the index buffer and, counted in indices, where the latest reservation
// begins. A further reservation on the same batch moves that start, so ask before making one.
void DynGeometry_GetIndexWrite(const DynGeometryBatch* ptBatch, BYTE** ppxWrite, int32* pnStart) {
    if (!ptBatch || !ptBatch->ptIndexRecord) {
        *ppxWrite = nullptr;
        *pnStart = 0;
        return;
    }
    *ppxWrite = ptBatch->ptIndexRecord->pxWrite;
    *pnStart = ptBatch->ptIndexRecord->nStart;
}

int32 DynGeometry_GetBufferCount(int32 nPool) {
    if (nPool < 0 || nPool >= DYNGEOMETRY_POOLS) return 0;
    const Pool& t = dyngeometry.atPool[nPool];
    // Counts records, including those whose buffer is currently released.
    return (int32)(t.aptVertex.size() + t.aptIndex.size());
}

/*
==============================================================================
DEVICE EVENTS
==============================================================================
*/

static void DynGeometry_Release(void) {
    // Buffers in the default memory pool must be gone before the device can be reset. The records
    // themselves survive, so that the rebuild can give each one a buffer again.
    for (Pool& tPool : dyngeometry.atPool) {
        for (DynGeometryBatch* b : tPool.aptVertex) {
            if (b->ptBuffer) b->ptBuffer->Release();
            b->ptBuffer = nullptr;
            b->pxWrite = nullptr;
            b->nCommitted = b->nPending = b->nPrimitiveObjects = 0;
        }
        for (DynGeometryIndexRecord* r : tPool.aptIndex) {
            if (r->ptBuffer) r->ptBuffer->Release();
            r->ptBuffer = nullptr;
            r->pxWrite = nullptr;
            r->nCommitted = r->nPending = r->nStart = 0;
        }
    }
}

static void DynGeometry_Recreate(void) {
    // Serves both a new device and a reset one. Only records that lost their buffer get a new one;
    // with no records yet there is nothing to do, as buffers are first made on demand by
    // reservations.
    if (!Direct3D_GetDevice()) return;
    for (Pool& tPool : dyngeometry.atPool) {
        for (DynGeometryBatch* b : tPool.aptVertex) {
            if (!b->ptBuffer && FAILED(DynGeometry_CreateVertex(&tPool, &b->ptBuffer)))
                Error_FatalExit("Dynamic Geometry: Can not create vertex buffer in SetModeCallback");
            // A new buffer holds nothing, so appending restarts at 0, and the first lock discards.
            b->nCommitted = b->nPending = 0;
            b->isDiscardNext = 1;
        }
        for (DynGeometryIndexRecord* r : tPool.aptIndex) {
            if (!r->ptBuffer && FAILED(DynGeometry_CreateIndex(&tPool, &r->ptBuffer)))
                Error_FatalExit("Dynamic Geometry: Can not create vertex buffer in SetModeCallback");
            r->nCommitted = r->nPending = 0;
            r->isDiscardNext = 1;
        }
    }
}

static void DynGeometry_FrameStart(void) {
    // Only sets flags: the discard happens at each record's next lock, and a batch that is open
    // now keeps its current lock.
    for (Pool& tPool : dyngeometry.atPool) {
        for (DynGeometryBatch* b : tPool.aptVertex) b->isDiscardNext = 1;
        for (DynGeometryIndexRecord* r : tPool.aptIndex) r->isDiscardNext = 1;
    }
}

/*
==============================================================================
GLOWS
==============================================================================
*/

static void DynGeometry_GlowTextureStage(void*) {
    IDirect3DDevice8* d = Direct3D_GetDevice();
    // Colour and alpha are both texture times vertex colour; disabling stage 1 ends the texture
    // cascade there.
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    d->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    d->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
}

// Glows add light: source alpha onto what is there.
static void DynGeometry_GlowBlend(void*) {
    IDirect3DDevice8* d = Direct3D_GetDevice();
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    d->SetRenderState(D3DRS_ALPHATESTENABLE, 0);
}

static void DynGeometry_GlowRender(void*) {
    IDirect3DDevice8* d = Direct3D_GetDevice();
    // Glows are still depth tested, so nearer geometry hides them. Culling is off, so the winding
    // of the quads does not matter.
    d->SetRenderState(D3DRS_ZENABLE, Direct3D_GetDepthBufferSetting());
    d->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
}

void DynGeometry_GlowStates(const DynGeometryDrawInfo* ptInfo) {
    (void)ptInfo;
    // Owner callback of the glow batch, run by the flush just before the draw. The group setters
    // go first and the single render states below come after them, so those have the last word.
    Direct3D_ApplyStateSetter(D3DGROUP_TEXTURESTAGE, dyngeometry.nGlowTexStage, nullptr);
    Direct3D_ApplyStateSetter(D3DGROUP_BLEND, dyngeometry.nGlowBlend, nullptr);
    Direct3D_ApplyStateSetter(D3DGROUP_RENDERSTATE, dyngeometry.nGlowRender, nullptr);
    // The blend group is left as unknown: the glow's blending is not a preset others can rely on.
    D3DStateGroup* ptBlend = Direct3D_GetStateGroup(D3DGROUP_BLEND);
    if (ptBlend) ptBlend->nCurrent = -1;
    Direct3D_ApplyStateSetter(D3DGROUP_CLIPPING, Direct3D_GetClipOnSetter(), nullptr);
    IDirect3DDevice8* d = Direct3D_GetDevice();
    // Without depth writes, overlapping glows do not cut each other out. Lighting is off because
    // the vertices carry a finished colour and no normal.
    d->SetRenderState(D3DRS_ZWRITEENABLE, 0);
    d->SetRenderState(D3DRS_LIGHTING, 0);
    d->SetRenderState(D3DRS_FOGENABLE, 0);
    Texture* ptGlow = Direct3DRender_GetEffectTexture(1);
    IDirect3DBaseTexture8* ptTexture = ptGlow ? (IDirect3DBaseTexture8*)(IDirect3DTexture8*)ptGlow->ptDeviceTexture : nullptr;
    Direct3D_SetTexture(ptTexture, 0);
}

// Moves a distant glow towards the origin by up to its own size, so that the surface it sits on is
// less likely to cover it. In world units, a glow of size 50 at distance 1000 moves to 950 and
// returns 0.95; at 420 the pull is cut to 10.4, so it stops at the limit of 409.6. Nearer glows
// return 1.
float DynGeometry_PullGlow(const float* p, float vSize, float* tOut) {
    float d = sqrtf(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    float vLimit = DYNGEOMETRY_GLOW_LIMIT * TRANSCONTEXT_RENDER_SCALE;
    float t = 1.0f;
    if (d >= vLimit) {
        float vPull = vSize * TRANSCONTEXT_RENDER_SCALE;
        if (vPull > d - vLimit) vPull = d - vLimit;
        t = (d - vPull) / d;
    }
    for (int32 k = 0; k < 3; k++) tOut[k] = p[k] * t;
    return t;
}

static uint32 DynGeometry_ColourByte(float v) {
    float f = v * 255.0f;
    // Written as a negated comparison so that NaN gives 0 as well as negative values. Fractions
    // are cut off: 0.5 becomes 127.
    if (!(f > 0.0f)) return 0;
    return f >= 255.0f ? 255u : (uint32)(int32)f;
}

// Adds one glow to the open batch. Nothing is drawn until a call with null flushes it, or until a
// full buffer forces a draw, so a series of glows has to end with null.
void DynGeometry_DrawGlow(const DynGeometryGlow* ptGlow) {
    if (!ptGlow) {
        DynGeometry_Flush(&dyngeometry.ptGlowBatch, nullptr);
        return;
    }
    const TransContext* ptContext = TransContext_GetActive();
    if (!ptContext || !dyngeometry.isCreated) return;
    const float tPosition[3] = {ptGlow->x, ptGlow->y, ptGlow->z};
    float p[3];
    float t = DynGeometry_PullGlow(tPosition, ptGlow->vSize, p);
    // Scaling the size by the pull factor keeps the glow as large on screen as it was at its real
    // distance. The value is half an edge, so the quad is twice the glow's size across.
    float vHalf = t * TRANSCONTEXT_RENDER_SCALE * ptGlow->vSize;
    const float* tRight = &ptContext->afAxes[0];
    const float* tDown = &ptContext->afAxes[3];
    // Two triangles sharing the edge between corners 1 and 2. The numbering is local to the quad;
    // the reservation shifts it.
    static const uint16 anIndex[6] = {0, 1, 2, 1, 3, 2};
    DynGeometryRequest q{};
    q.nVertexPool = 1;
    q.nIndexPool = DYNGEOMETRY_INDEX_POOL;
    q.nVertices = 4;
    q.nObjects = 1;
    q.pxIndices = anIndex;
    DynGeometry_Reserve(&q, 2, DynGeometry_GlowStates);
    // Stored on each call, since the reservation is what opens the batch for the first glow.
    dyngeometry.ptGlowBatch = q.ptBatch;
    if (!q.pxWrite) return;
    GlowVertex* atOut = reinterpret_cast<GlowVertex*>(q.pxWrite) + q.nBaseVertex;
    // Alpha is full, so the texture's alpha alone weights the added light. Red 1, green 0.5 and
    // blue 0 give 0xFFFF7F00.
    D3DCOLOR nColour = 0xFF000000u | DynGeometry_ColourByte(ptGlow->r) << 16 | DynGeometry_ColourByte(ptGlow->g) << 8 |
                       DynGeometry_ColourByte(ptGlow->b);
    for (int32 i = 0; i < 4; i++) {
        // Bit 0 of the corner number picks the side along the first axis and bit 1 the side along
        // the second; the texture coordinates use the same bits. Corner 2 is minus the first, plus
        // the second, with coordinates (0, 1).
        float sr = (i & 1) ? vHalf : -vHalf, sd = (i & 2) ? vHalf : -vHalf;
        GlowVertex v;
        v.x = p[0] + tRight[0] * sr + tDown[0] * sd;
        v.y = p[1] + tRight[1] * sr + tDown[1] * sd;
        v.z = p[2] + tRight[2] * sr + tDown[2] * sd;
        v.nColour = nColour;
        v.u = (float)(i & 1);
        v.v = (float)((i >> 1) & 1);
        // The vertex is built on the stack and copied in one go, so the write-only buffer is never
        // read.
        memcpy(&atOut[i], &v, sizeof(v));
    }
}

/*
==============================================================================
REGISTRATION
==============================================================================
*/

void Display_RegisterDeviceCallbacks(void) {
    for (int32 i = 0; i < DYNGEOMETRY_POOLS; i++) {
        // Starts from the table again, which also undoes any earlier shrinking of the capacities.
        dyngeometry.atPool[i] = Pool{};
        dyngeometry.atPool[i].tDesc = dyngeometry_atDesc[i];
    }
    dyngeometry.ptGlowBatch = nullptr;
    Direct3D_AddCallback(D3DCHAIN_CREATED, DynGeometry_Recreate);
    Direct3D_AddCallback(D3DCHAIN_RELEASED, DynGeometry_Release);
    Direct3D_AddCallback(D3DCHAIN_RESET, DynGeometry_Recreate);
    Direct3D_AddCallback(D3DCHAIN_LOST, DynGeometry_Release);
    Display_AddFrameStartCallback(DynGeometry_FrameStart);
    // The setters can only be added when the state groups exist.
    if (Direct3D_GetStateGroup(D3DGROUP_BLEND)) {
        dyngeometry.nGlowTexStage = Direct3D_AddStateSetter(D3DGROUP_TEXTURESTAGE, DynGeometry_GlowTextureStage);
        dyngeometry.nGlowBlend = Direct3D_AddStateSetter(D3DGROUP_BLEND, DynGeometry_GlowBlend);
        dyngeometry.nGlowRender = Direct3D_AddStateSetter(D3DGROUP_RENDERSTATE, DynGeometry_GlowRender);
    }
    dyngeometry.isCreated = 1;
}

void DynGeometry_Exit(void) {
    if (!dyngeometry.isCreated) return;
    // Buffers are released first, while the records that point to them still exist. Any batch
    // pointer a caller still holds is invalid afterwards.
    DynGeometry_Release();
    for (Pool& tPool : dyngeometry.atPool) {
        for (DynGeometryBatch* b : tPool.aptVertex) delete b;
        for (DynGeometryIndexRecord* r : tPool.aptIndex) delete r;
        tPool = Pool{};
    }
    dyngeometry.ptGlowBatch = nullptr;
    Direct3D_RemoveCallback(D3DCHAIN_CREATED, DynGeometry_Recreate);
    Direct3D_RemoveCallback(D3DCHAIN_RELEASED, DynGeometry_Release);
    Direct3D_RemoveCallback(D3DCHAIN_RESET, DynGeometry_Recreate);
    Direct3D_RemoveCallback(D3DCHAIN_LOST, DynGeometry_Release);
    Display_RemoveFrameStartCallback(DynGeometry_FrameStart);
    // The glow setters stay in their groups (the groups go with the mode): empty their slots.
    struct {
        D3DStateGroupId eGroup;
        int32* pnId;
    } atSlots[] = {{D3DGROUP_TEXTURESTAGE, &dyngeometry.nGlowTexStage},
                   {D3DGROUP_BLEND, &dyngeometry.nGlowBlend},
                   {D3DGROUP_RENDERSTATE, &dyngeometry.nGlowRender}};
    for (const auto& t : atSlots) Direct3D_RemoveStateSetter(t.eGroup, t.pnId);
    dyngeometry.isCreated = 0;
}
