// The shadow buffer of the Direct3D mode: silhouettes of shadow-volume parts extruded away from the
// shadow light into one pair of dynamic buffers, drawn into the stencil after each render list.
// Invariant: a part is counted only whole, so the counts always name complete triangles; the
// reserve checked before a part is sized from that part, so no part writes past a locked buffer.
#include "render/d3d/d3dshadow.h"

#include <cstring>
#include <vector>

#include "base/bytes.h"
#include "render/d3d/d3dstate.h"
#include "render/d3d/direct3d.h"
#include "render/modelfile.h"
#include "render/transcontext.h"

// The faces' edge masks are 32 bits: no part has more silhouette candidates.
#define D3DSHADOW_MAX_EDGES 32

// Turns parts of shadow-volume meshes into closed volumes stretched away from the light and counts
// them into the stencil buffer. The caller sets the light, makes a frame with
// D3DShadow_SetObjectFrame and passes parts to D3DShadow_BuildPart, which locks the buffers when
// needed and appends behind the earlier parts. Locks and counts carry over from part to part until
// D3DShadow_Flush unlocks, draws the whole batch and starts again at zero. The buffers come and go
// with the device through the registered callbacks.
static IDirect3DVertexBuffer8* d3dshadow_ptVertices;
static IDirect3DIndexBuffer8* d3dshadow_ptIndices;
static float* d3dshadow_pvVertex;  // locked vertex data, null while unlocked
static uint16* d3dshadow_pnIndex;  // locked index data
static int32 d3dshadow_nVertices, d3dshadow_nIndices;
// Borrowed, not copied: the vector is read again for each frame and each part, so it must stay
// alive and unchanged between the two.
static const Vector3* d3dshadow_ptLight;
static int32 d3dshadow_isEnabled;
static float d3dshadow_vIntensity = 0.5f;

// Per-part scratch: two silhouette neighbours and a visited mark per vertex, the side of each face.
static std::vector<int32> d3dshadow_anNeighbour;
static std::vector<uint8> d3dshadow_abVisited, d3dshadow_abMoved;

/*
==============================================================================
DEVICE RESOURCES
==============================================================================
*/
// Without a buffer the shadows are simply not drawn: no lock can succeed and nothing is counted.
static void D3DShadow_CreateBuffers(void) {
    IDirect3DDevice8* ptDevice = Direct3D_GetDevice();
    if (!ptDevice) return;
    // D3DLOCK_DISCARD is allowed only on dynamic buffers, hence the usage. An index takes 2 bytes
    // and a position 12, which makes 19200 and 12288 bytes.
    DWORD nUsage = D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC;
    if (!d3dshadow_ptIndices &&
        FAILED(ptDevice->CreateIndexBuffer(D3DSHADOW_INDICES * 2, nUsage, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &d3dshadow_ptIndices)))
        d3dshadow_ptIndices = nullptr;
    if (!d3dshadow_ptVertices &&
        FAILED(ptDevice->CreateVertexBuffer(D3DSHADOW_VERTICES * 12, nUsage, D3DFVF_XYZ, D3DPOOL_DEFAULT, &d3dshadow_ptVertices)))
        d3dshadow_ptVertices = nullptr;
}

static void D3DShadow_Unlock(void) {
    if (d3dshadow_pvVertex) d3dshadow_ptVertices->Unlock();
    if (d3dshadow_pnIndex) d3dshadow_ptIndices->Unlock();
    d3dshadow_pvVertex = nullptr;
    d3dshadow_pnIndex = nullptr;
}

// Serves device loss as well as release, since Direct3D 8 cannot reset a device while resources in
// D3DPOOL_DEFAULT exist. The counts go to zero because waiting parts are lost with the buffers.
static void D3DShadow_ReleaseBuffers(void) {
    D3DShadow_Unlock();
    if (d3dshadow_ptVertices) d3dshadow_ptVertices->Release();
    if (d3dshadow_ptIndices) d3dshadow_ptIndices->Release();
    d3dshadow_ptVertices = nullptr;
    d3dshadow_ptIndices = nullptr;
    d3dshadow_nVertices = d3dshadow_nIndices = 0;
}

void D3DShadow_Register(void) {
    Direct3D_AddCreatedCallback(D3DShadow_CreateBuffers);
    Direct3D_AddResetCallback(D3DShadow_CreateBuffers);
    Direct3D_AddReleasedCallback(D3DShadow_ReleaseBuffers);
    Direct3D_AddLostCallback(D3DShadow_ReleaseBuffers);
    d3dshadow_nVertices = d3dshadow_nIndices = 0;
    // A device that exists already gets its buffers now.
    D3DShadow_CreateBuffers();
}

void D3DShadow_Unregister(void) {
    Direct3D_RemoveCreatedCallback(D3DShadow_CreateBuffers);
    Direct3D_RemoveResetCallback(D3DShadow_CreateBuffers);
    Direct3D_RemoveReleasedCallback(D3DShadow_ReleaseBuffers);
    Direct3D_RemoveLostCallback(D3DShadow_ReleaseBuffers);
    D3DShadow_ReleaseBuffers();
    d3dshadow_ptLight = nullptr;
    d3dshadow_isEnabled = 0;
    d3dshadow_vIntensity = 0.5f;
}

// All four capability bits are required because D3DShadow_Flush uses each of these operations.
int32 D3DShadow_IsSupported(void) {
    IDirect3DDevice8* ptDevice = Direct3D_GetDevice();
    if (!ptDevice) return 0;
    D3DCAPS8 tCaps{};
    if (FAILED(ptDevice->GetDeviceCaps(&tCaps))) return 0;
    const DWORD nNeeded = D3DSTENCILCAPS_KEEP | D3DSTENCILCAPS_REPLACE | D3DSTENCILCAPS_INCRSAT | D3DSTENCILCAPS_DECRSAT;
    if ((tCaps.StencilCaps & nNeeded) != nNeeded) return 0;
    const D3DPRESENT_PARAMETERS* ptParams = Direct3D_GetPresentParameters();
    if (!ptParams->EnableAutoDepthStencil) return 0;
    return ptParams->AutoDepthStencilFormat == D3DFMT_D24S8 || ptParams->AutoDepthStencilFormat == D3DFMT_D24X4S4;
}

void D3DShadow_SetLight(const Vector3* ptDirection) { d3dshadow_ptLight = ptDirection; }
void D3DShadow_SetEnabled(int32 isOn, float vIntensity) {
    d3dshadow_isEnabled = isOn;
    d3dshadow_vIntensity = vIntensity;
}
int32 D3DShadow_IsEnabled(void) { return d3dshadow_isEnabled; }
float D3DShadow_GetIntensity(void) { return d3dshadow_vIntensity; }
const Vector3* D3DShadow_GetLight(void) { return d3dshadow_ptLight; }
int32 D3DShadow_GetVertexCount(void) { return d3dshadow_nVertices; }
int32 D3DShadow_GetIndexCount(void) { return d3dshadow_nIndices; }
// The pointer leads into the locked buffer, so it must not be kept across a flush or a device
// loss.
const float* D3DShadow_GetVertices(void) { return d3dshadow_nVertices > 0 ? d3dshadow_pvVertex : nullptr; }
void D3DShadow_ResetCounts(void) { d3dshadow_nVertices = d3dshadow_nIndices = 0; }

/*
==============================================================================
BUILDING
==============================================================================
*/
void D3DShadow_SetObjectFrame(D3DShadowFrame* ptFrame, const Vector3d* ptPosition, const Matrix3* ptOrientation) {
    const TransContext* ptCamera = TransContext_GetActive();
    Vector3d tCamera = ptCamera ? ptCamera->tPosition : Vector3d{0.0, 0.0, 0.0};
    // Subtracting in double and converting only the small difference keeps fine detail far from
    // the world's origin: an object at 100002.5 seen from 100000 gives 0.0025.
    ptFrame->afOrigin[0] = (float)((ptPosition->vX - tCamera.vX) * D3DSHADOW_UNIT_SCALE);
    ptFrame->afOrigin[1] = (float)((ptPosition->vY - tCamera.vY) * D3DSHADOW_UNIT_SCALE);
    ptFrame->afOrigin[2] = (float)((ptPosition->vZ - tCamera.vZ) * D3DSHADOW_UNIT_SCALE);
    const float* m = ptOrientation->avM;
    for (int32 i = 0; i < 9; i++) ptFrame->afMatrix[i] = m[i] * D3DSHADOW_UNIT_SCALE;
    Vector3 tLight = d3dshadow_ptLight ? *d3dshadow_ptLight : Vector3{0.0f, 0.0f, 0.0f};
    // Going down the columns applies the transpose, for a pure rotation the inverse, so face
    // normals can be tested without being turned. The unscaled matrix will do, as only the sign of
    // that test counts.
    for (int32 k = 0; k < 3; k++)
        ptFrame->afDirection[k] = -(m[k] * tLight.vX + m[3 + k] * tLight.vY + m[6 + k] * tLight.vZ);
}

int32 D3DShadow_GetIndexReserve(const ModelFileShadowMesh* ptPart) {
    // An upper bound, taken before the silhouette is known: 12 faces and 18 edges reserve 36 + 108
    // = 144 indices. The 64-bit sum is clamped, so a huge face count reads as too large instead of
    // wrapping to a small number.
    uint64 nReserve = 3ull * ptPart->nFaces + 6ull * (ptPart->nEdges < D3DSHADOW_MAX_EDGES ? ptPart->nEdges : D3DSHADOW_MAX_EDGES);
    return nReserve > 0x7fffffffull ? 0x7fffffff : (int32)nReserve;
}

// Locks only what is not locked yet. DISCARD gives up the old contents, so a second lock in the
// middle of a batch would lose the parts already written.
static int D3DShadow_Lock(void) {
    if (!d3dshadow_ptVertices || !d3dshadow_ptIndices) return 0;
    if (!d3dshadow_pvVertex) {
        BYTE* pn = nullptr;
        if (FAILED(d3dshadow_ptVertices->Lock(0, D3DSHADOW_VERTICES * 12, &pn, D3DLOCK_DISCARD)) || !pn) return 0;
        d3dshadow_pvVertex = reinterpret_cast<float*>(pn);
    }
    if (!d3dshadow_pnIndex) {
        BYTE* pn = nullptr;
        if (FAILED(d3dshadow_ptIndices->Lock(0, D3DSHADOW_INDICES * 2, &pn, D3DLOCK_DISCARD)) || !pn) return 0;
        d3dshadow_pnIndex = reinterpret_cast<uint16*>(pn);
    }
    return 1;
}

// One step of the silhouette walk: at c, coming from p, the way on. It gives -1 when c has a
// single silhouette edge, which is how an open chain shows.
static inline int32 D3DShadow_OtherNeighbour(int32 c, int32 p) {
    const int32* an = &d3dshadow_anNeighbour[2 * (size_t)c];
    return an[0] == p ? an[1] : an[0];
}

// Writes vertices, caps and sides, and raises the counts only as the last step. A return of 0
// halfway leaves the counts alone, so the next part overwrites the unfinished data.
int32 D3DShadow_BuildPart(const ModelFileMesh* ptMesh, const ModelFileShadowMesh* ptPart, const D3DShadowFrame* ptFrame,
                          float vExtrusion) {
    const uint32 nV = ptPart->nVertices, nF = ptPart->nFaces, nE = ptPart->nEdges;
    int32 nReserve = D3DShadow_GetIndexReserve(ptPart);
    // A part larger than the whole buffer can never be drawn.
    if (!d3dshadow_ptLight || nE > D3DSHADOW_MAX_EDGES || 2 * (uint64)nV > D3DSHADOW_VERTICES || nReserve > D3DSHADOW_INDICES)
        return 0;
    // Must come before the lock, because the flush unlocks and the new batch needs a fresh one.
    // With 1000 vertices waiting, a part of 20 would need 1040 places, so the 1000 are drawn first
    // and the part starts at vertex 0.
    if (d3dshadow_nVertices + 2 * (int32)nV > D3DSHADOW_VERTICES || d3dshadow_nIndices + nReserve > D3DSHADOW_INDICES)
        D3DShadow_Flush();
    if (!D3DShadow_Lock()) return 0;
    const uint8* pnFaces = ptMesh->tShadowFaces.anData.data() + 28 * (size_t)ptPart->iFace;
    const uint8* pnVertices = ptMesh->tShadowVertices.anData.data() + 12 * (size_t)ptPart->iVertex;
    const uint8* pnEdges = ptMesh->tShadowEdges.anData.data() + 8 * (size_t)ptPart->iEdge;
    const int32 nBase = d3dshadow_nVertices;
    const float L = D3DSHADOW_UNIT_SCALE * vExtrusion;
    const Vector3 D = *d3dshadow_ptLight;
    const float* M = ptFrame->afMatrix;
    const float* O = ptFrame->afOrigin;
    const float* d = ptFrame->afDirection;

    // Every vertex and its copy moved away from the light.
    float* pv = d3dshadow_pvVertex + 3 * (size_t)nBase;
    d3dshadow_anNeighbour.assign(2 * (size_t)nV, -1);
    // Each copy lies right behind its vertex, so the index code picks one or the other by adding 0
    // or 1: with nBase 100, vertex 3 is 106 and its copy 107.
    for (uint32 i = 0; i < nV; i++, pnVertices += 12, pv += 6) {
        float x = Bytes_GetF32(pnVertices), y = Bytes_GetF32(pnVertices + 4), z = Bytes_GetF32(pnVertices + 8);
        pv[0] = O[0] + M[0] * x + M[1] * y + M[2] * z;
        pv[1] = O[1] + M[3] * x + M[4] * y + M[5] * z;
        pv[2] = O[2] + M[6] * x + M[7] * y + M[8] * z;
        pv[3] = pv[0] - D.vX * L;
        pv[4] = pv[1] - D.vY * L;
        pv[5] = pv[2] - D.vZ * L;
    }

    // Caps: faces turned towards the light use the moved copies; the others stay and toggle their
    // edges in the silhouette mask (an edge between two staying faces cancels out).
    uint16* pn = d3dshadow_pnIndex + d3dshadow_nIndices;
    uint32 nSilhouette = 0;
    d3dshadow_abMoved.resize(nF);
    for (uint32 f = 0; f < nF; f++) {
        const uint8* p = pnFaces + 28 * (size_t)f;
        uint32 A = Bytes_Get32(p), B = Bytes_Get32(p + 4), C = Bytes_Get32(p + 8);
        if (A >= nV || B >= nV || C >= nV) return 0;
        float vDot = Bytes_GetF32(p + 16) * d[0] + Bytes_GetF32(p + 20) * d[1] + Bytes_GetF32(p + 24) * d[2];
        // A negative product means the face is lit; one exactly edge-on gives 0 and stays. The
        // caps are written A, C, B because the volume lies on the side their normals point to: a
        // cube from 0 to 1, lit from +x and extruded by 10, has its caps at 0 and -9, and both
        // must face the other way to look out of the volume.
        uint32 nMoved = vDot < 0.0f ? 1u : 0u;
        d3dshadow_abMoved[f] = (uint8)nMoved;
        // Exclusive or keeps edges named an odd number of times: masks 0110 and 0011 leave 0101,
        // and the shared edge is gone.
        if (!nMoved) nSilhouette ^= Bytes_Get32(p + 12);
        *pn++ = (uint16)(nBase + 2 * (int32)A + (int32)nMoved);
        *pn++ = (uint16)(nBase + 2 * (int32)C + (int32)nMoved);
        *pn++ = (uint16)(nBase + 2 * (int32)B + (int32)nMoved);
    }
    // With 32 edges each bit names one, and shifting a 32-bit value by 32 is undefined in C++, so
    // that case skips the test.
    if (nE < D3DSHADOW_MAX_EDGES && (nSilhouette >> nE)) return 0;  // a mask bit naming no edge

    // Neighbours along the silhouette; a vertex on a third silhouette edge drops the part.
    uint32 nEdgeCount = 0;
    int32 iLastEdge = -1;
    for (uint32 i = 0; i < nE; i++) {
        if (!(nSilhouette & (1u << i))) continue;
        int32 a = (int32)(Bytes_Get32(pnEdges + 8 * (size_t)i) & 0xffffu);
        int32 b = (int32)(Bytes_Get32(pnEdges + 8 * (size_t)i + 4) & 0xffffu);
        if ((uint32)a >= nV || (uint32)b >= nV) return 0;
        for (int32 k = 0; k < 2; k++) {
            int32 nAt = k ? b : a, nOther = k ? a : b;
            int32* an = &d3dshadow_anNeighbour[2 * (size_t)nAt];
            if (an[0] < 0) an[0] = nOther;
            else if (an[1] < 0) an[1] = nOther;
            else return 0;
        }
        nEdgeCount++;
        iLastEdge = (int32)i;
    }

    // Sides: every closed chain of the silhouette walked once, each from its highest edge, turned
    // by the face that holds that edge in order so that every side faces out.
    d3dshadow_abVisited.assign(nV, 0);
    // One pair of triangles per silhouette edge. This ends the walk and keeps the indices within
    // the reserve, whatever the edge data holds.
    uint32 nBudget = nEdgeCount;
    for (int32 iEdge = iLastEdge; iEdge >= 0; iEdge--) {
        if (!(nSilhouette & (1u << iEdge))) continue;
        int32 a = (int32)(Bytes_Get32(pnEdges + 8 * (size_t)iEdge) & 0xffffu);
        int32 b = (int32)(Bytes_Get32(pnEdges + 8 * (size_t)iEdge + 4) & 0xffffu);
        // A walk marks its whole chain, so one marked end means the chain is done. Walking it
        // again would use up the budget and drop the part.
        if (d3dshadow_abVisited[(size_t)a]) continue;
        int32 nStart = b, nFrom = a;
        // The walk must follow the staying face's own direction along the edge. If the face
        // holding a to b is the moved one, its staying neighbour runs b to a, and the walk is
        // turned round. For a single staying face 0, 1, 2 with highest edge 2-0, it starts at 0
        // and gives the sides 0-1, 1-2 and 2-0.
        for (uint32 f = 0; f < nF; f++) {
            const uint8* p = pnFaces + 28 * (size_t)f;
            int32 A = (int32)Bytes_Get32(p), B = (int32)Bytes_Get32(p + 4), C = (int32)Bytes_Get32(p + 8);
            if ((A == a && B == b) || (B == a && C == b) || (C == a && A == b)) {
                if (d3dshadow_abMoved[f]) nStart = a, nFrom = b;
                break;
            }
        }
        int32 c = nStart, p = nFrom;
        // Each step fills the strip between edge c-n and its moved copy with two triangles. The
        // edge runs c to n here and n to c in the flipped cap, so the winding agrees over the
        // whole volume, as the separate passes for back and front faces need.
        do {
            int32 n = D3DShadow_OtherNeighbour(c, p);
            if (n < 0 || nBudget == 0) return 0;  // an open silhouette
            nBudget--;
            d3dshadow_abVisited[(size_t)c] = 1;
            *pn++ = (uint16)(nBase + 2 * c);
            *pn++ = (uint16)(nBase + 2 * n);
            *pn++ = (uint16)(nBase + 2 * c + 1);
            *pn++ = (uint16)(nBase + 2 * n);
            *pn++ = (uint16)(nBase + 2 * n + 1);
            *pn++ = (uint16)(nBase + 2 * c + 1);
            p = c;
            c = n;
        } while (c != nStart);
    }
    d3dshadow_nIndices = (int32)(pn - d3dshadow_pnIndex);
    d3dshadow_nVertices += 2 * (int32)nV;
    return 1;
}

/*
==============================================================================
DRAWING
==============================================================================
*/
void D3DShadow_SetStates(void) {
    IDirect3DDevice8* ptDevice = Direct3D_GetDevice();
    // The calls below go straight to the device, past the state groups, so the setters these
    // groups remember no longer hold.
    for (D3DStateGroupId eGroup : {D3DGROUP_TEXTURESTAGE, D3DGROUP_BLEND, D3DGROUP_RENDERSTATE})
        if (D3DStateGroup* ptGroup = Direct3D_GetStateGroup(eGroup)) ptGroup->nCurrent = -1;
    if (Direct3D_GetStateGroup(D3DGROUP_CLIPPING) && Direct3D_GetClipOnSetter() >= 0)
        Direct3D_ApplyStateSetter(D3DGROUP_CLIPPING, Direct3D_GetClipOnSetter(), nullptr);
    // The blend gives 0 x source + 1 x destination, which keeps the colours while the stencil
    // still counts. Depth is tested but not written, so volumes do not hide one another.
    static const DWORD anStates[][2] = {
        {D3DRS_FOGENABLE, 0},        {D3DRS_SPECULARENABLE, 0},      {D3DRS_CULLMODE, D3DCULL_NONE},
        {D3DRS_LIGHTING, 0},         {D3DRS_DITHERENABLE, 1},        {D3DRS_COLORVERTEX, 1},
        {D3DRS_ALPHATESTENABLE, 0},  {D3DRS_ZBIAS, 0},               {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
        {D3DRS_ZWRITEENABLE, 0},     {D3DRS_ALPHABLENDENABLE, 1},    {D3DRS_SRCBLEND, D3DBLEND_ZERO},
        {D3DRS_DESTBLEND, D3DBLEND_ONE},
    };
    for (const DWORD* an : anStates) ptDevice->SetRenderState((D3DRENDERSTATETYPE)an[0], an[1]);
    ptDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    ptDevice->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    ptDevice->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    ptDevice->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    ptDevice->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    ptDevice->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    ptDevice->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    Direct3D_SetTexture(nullptr, 0);
}

void D3DShadow_Flush(void) {
    // A dropped part can leave the buffers locked with nothing counted; they are unlocked here all
    // the same.
    if (d3dshadow_nIndices == 0 || !d3dshadow_pvVertex || !d3dshadow_pnIndex) {
        D3DShadow_Unlock();
        d3dshadow_nVertices = d3dshadow_nIndices = 0;
        return;
    }
    IDirect3DDevice8* ptDevice = Direct3D_GetDevice();
    D3DShadow_SetStates();
    // The positions were already turned, moved and scaled by D3DShadow_BuildPart.
    D3DMATRIX tIdentity{};
    tIdentity.m[0][0] = tIdentity.m[1][1] = tIdentity.m[2][2] = tIdentity.m[3][3] = 1.0f;
    ptDevice->SetTransform(D3DTS_WORLD, &tIdentity);
    D3DShadow_Unlock();
    // Depth fail: back faces count up where hidden, front faces count down.
    ptDevice->SetRenderState(D3DRS_STENCILENABLE, 1);
    ptDevice->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
    ptDevice->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
    ptDevice->SetRenderState(D3DRS_STENCILZFAIL, D3DSTENCILOP_INCRSAT);
    // Direct3D's front faces are clockwise, so culling those leaves the back faces for the first
    // draw.
    ptDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    Direct3D_SetIndices(d3dshadow_ptIndices, 0);
    Direct3D_SetStreamSource(0, d3dshadow_ptVertices, 12);
    Direct3D_SetVertexShader(D3DFVF_XYZ);
    UINT nTriangles = (UINT)(d3dshadow_nIndices / 3);
    Direct3D_DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, (UINT)d3dshadow_nVertices, 0, nTriangles);
    // Counting up has to come first because the operations saturate. Over one hidden back face and
    // one hidden front face the count goes 0, 1, 0; the other way round it would stick at 0 and
    // end at 1, a false shadow.
    ptDevice->SetRenderState(D3DRS_STENCILZFAIL, D3DSTENCILOP_DECRSAT);
    ptDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    Direct3D_DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, (UINT)d3dshadow_nVertices, 0, nTriangles);
    // The stencil test stays on after the draws: later geometry that passes the depth test writes
    // 0 and so clears the count where it covers the shadow.
    ptDevice->SetRenderState(D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP);
    ptDevice->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE);
    ptDevice->SetRenderState(D3DRS_STENCILREF, 0);
    d3dshadow_nVertices = d3dshadow_nIndices = 0;
}
