// Device state and buffers of the Direct3D mode: the binding cache, the state groups, the dynamic
// ring buffers, the device callback chains, the format tables and the matrix conversion. Shared by
// every Direct3D drawing module. Invariant: a cache entry or a group's current id is trusted only
// between two calls of Direct3D_ForgetState; code that changes the device behind their back
// forgets the entry it changed.
#include "render/d3d/d3dstate.h"

#include <cstring>

#include "base/error.h"
#include "render/d3d/direct3d.h"

// Passed with __LINE__ to Direct3D_Fatal, so that a failing device call is reported with its place
// in this module.
static const char* const D3DSTATE_FILE = "render/d3d/d3dstate.cpp";

// Static storage starts this at zero, and zero reads as a known null binding rather than an
// unknown one. Direct3D_ForgetState has to run before the entries are compared against a fresh
// device.
static D3DStateCache d3dstate_tCache;
static D3DStateGroup* d3dstate_aptGroup[D3DGROUPS];
// Ids within the clipping group, -1 while its setters are not registered. They become stale if the
// groups are freed, so registering has to follow each creation of the groups.
static int32 d3dstate_nClipOn = -1, d3dstate_nClipOff = -1;

// One link of a callback chain. A null pfCallback is what marks the slot as free, so a null
// callback must not be registered: its slot would be linked and handed out again.
struct D3DCallbackSlot {
    D3DCallbackSlot* ptNext;
    D3DCallback pfCallback;
};
// The links point into this array, so slots never move and adding a callback allocates nothing.
static D3DCallbackSlot d3dstate_atSlot[D3DSTATE_CALLBACKS];
static D3DCallbackSlot* d3dstate_aptChain[D3DCHAINS];

// The five rings: vertex format, stride and capacity of each.
static D3DRingBuffer d3dstate_atRing[D3DSTATE_RINGS] = {
    {nullptr, 4096, 0, 32, D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1},
    {nullptr, 4096, 0, 24, D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1},
    {nullptr, 4096, 0, 28, D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1},
    {nullptr, 65535, 0, 28, D3DFVF_XYZ | D3DFVF_TEX2},
    {nullptr, 16384, 0, 36, D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1},
};
// Unlike the vertex rings it has no cursor here: code that fills it has to keep track of its own
// position.
static IDirect3DIndexBuffer8* d3dstate_ptIndexBuffer;

// A pointer with all bits set, used as "binding not known". Null cannot serve for this, because
// null is a real binding (nothing bound) that a caller may want to compare against.
template <typename T>
static T* Unknown() {
    return reinterpret_cast<T*>(~(uintptr_t)0);
}

/*
==============================================================================
BINDING CACHE
==============================================================================
*/
D3DStateCache* Direct3D_GetStateCache(void) { return &d3dstate_tCache; }

// Records and binds without comparing; skipping a redundant call is left to the caller, who reads
// the cache first. Both buffer and stride have to match for a skip. nStream must be below 8, the
// size of the cache arrays.
void Direct3D_SetStreamSource(UINT nStream, IDirect3DVertexBuffer8* ptBuffer, UINT nStride) {
    d3dstate_tCache.aptStream[nStream] = ptBuffer;
    d3dstate_tCache.anStride[nStream] = (int32)nStride;
    Direct3D_GetDevice()->SetStreamSource(nStream, ptBuffer, nStride);
}

// In Direct3D 8 the base vertex belongs to the index binding and is added to every index. Drawing
// the same index buffer from another place in a vertex ring therefore needs a new call, and the
// cache keeps both values.
void Direct3D_SetIndices(IDirect3DIndexBuffer8* ptBuffer, UINT nBaseVertex) {
    d3dstate_tCache.ptIndices = ptBuffer;
    d3dstate_tCache.nBaseVertex = (int32)nBaseVertex;
    Direct3D_GetDevice()->SetIndices(ptBuffer, nBaseVertex);
}

void Direct3D_SetVertexShader(DWORD nHandle) {
    d3dstate_tCache.nVertexShader = (int32)nHandle;
    Direct3D_GetDevice()->SetVertexShader(nHandle);
}

void Direct3D_SetTexture(IDirect3DBaseTexture8* ptTexture, DWORD nStage) {
    // The comparison happens here, not in the caller, so a stale entry would suppress a bind that
    // is needed. Code that calls the device's SetTexture directly must reset the entry. Null is
    // compared like any other texture and unbinds the stage.
    if (d3dstate_tCache.aptTexture[nStage] == ptTexture) return;
    Direct3D_GetDevice()->SetTexture(nStage, ptTexture);
    d3dstate_tCache.aptTexture[nStage] = ptTexture;
}

void Direct3D_DrawPrimitive(D3DPRIMITIVETYPE eType, UINT nStart, UINT nCount) {
    Direct3D_GetDevice()->DrawPrimitive(eType, nStart, nCount);
}

void Direct3D_DrawIndexedPrimitive(D3DPRIMITIVETYPE eType, UINT nMinIndex, UINT nVertices, UINT nStartIndex, UINT nCount) {
    Direct3D_GetDevice()->DrawIndexedPrimitive(eType, nMinIndex, nVertices, nStartIndex, nCount);
}

// Drawing from memory replaces the device's stream 0 (and index) binding.
void Direct3D_DrawPrimitiveUP(D3DPRIMITIVETYPE eType, UINT nCount, const void* pVertices, UINT nStride) {
    // Marked unknown rather than null, so that the next comparison with any real buffer fails and
    // the buffer is bound again.
    d3dstate_tCache.aptStream[0] = Unknown<IDirect3DVertexBuffer8>();
    d3dstate_tCache.anStride[0] = -1;
    Direct3D_GetDevice()->DrawPrimitiveUP(eType, nCount, pVertices, nStride);
}

void Direct3D_DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE eType, UINT nMinIndex, UINT nVertices, UINT nCount,
                                     const void* pIndices, D3DFORMAT eIndexFormat, const void* pVertices, UINT nStride) {
    d3dstate_tCache.aptStream[0] = Unknown<IDirect3DVertexBuffer8>();
    d3dstate_tCache.anStride[0] = -1;
    // The indexed call also replaces the index binding, so both the buffer and its base vertex are
    // forgotten here, unlike in Direct3D_DrawPrimitiveUP.
    d3dstate_tCache.ptIndices = Unknown<IDirect3DIndexBuffer8>();
    d3dstate_tCache.nBaseVertex = -1;
    Direct3D_GetDevice()->DrawIndexedPrimitiveUP(eType, nMinIndex, nVertices, nCount, pIndices, eIndexFormat, pVertices,
                                                 nStride);
}

void Direct3D_ForgetState(void) {
    // Eight is the size of the cache's stream, stride and texture arrays; later stages and streams
    // are not tracked.
    for (int32 i = 0; i < 8; i++) {
        d3dstate_tCache.aptStream[i] = Unknown<IDirect3DVertexBuffer8>();
        d3dstate_tCache.anStride[i] = -1;
        d3dstate_tCache.aptTexture[i] = Unknown<IDirect3DBaseTexture8>();
    }
    d3dstate_tCache.ptIndices = Unknown<IDirect3DIndexBuffer8>();
    d3dstate_tCache.nBaseVertex = -1;
    d3dstate_tCache.nVertexShader = -1;
    // With no current setter, the next Direct3D_ApplyStateSetter of each group calls through
    // whatever its id. Groups may be null here, before their creation or after they are freed.
    for (D3DStateGroup* ptGroup : d3dstate_aptGroup)
        if (ptGroup) ptGroup->nCurrent = -1;
}

/*
==============================================================================
STATE GROUPS
==============================================================================
*/
void Direct3D_CreateStateGroups(void) {
    for (D3DStateGroup*& ptGroup : d3dstate_aptGroup) {
        // The braces zero the whole group, so it starts with no setters and null slots. Existing
        // groups are not freed first: Direct3D_FreeStateGroups has to come between two creations.
        ptGroup = new D3DStateGroup{};
        ptGroup->nGuard0 = 0xABCDABCDu;
        ptGroup->nCurrent = -1;
        ptGroup->nCapacity = D3DSTATE_GROUP_SETTERS;
        ptGroup->nGuard1 = 0xDCBADCBAu;
    }
}

void Direct3D_FreeStateGroups(void) {
    for (D3DStateGroup*& ptGroup : d3dstate_aptGroup) {
        delete ptGroup;
        // Null lets Direct3D_ForgetState, Direct3D_RemoveStateSetter and
        // Direct3D_ClearClippingSetters skip a freed group. Adding or applying a setter makes no
        // such test and needs live groups.
        ptGroup = nullptr;
    }
}

D3DStateGroup* Direct3D_GetStateGroup(D3DStateGroupId eGroup) { return d3dstate_aptGroup[eGroup]; }

int32 Direct3D_AddStateSetter(D3DStateGroupId eGroup, D3DStateSetter pfSetter) {
    D3DStateGroup* ptGroup = d3dstate_aptGroup[eGroup];
    QCHECK(ptGroup->nCount < ptGroup->nCapacity, "Direct3D: more than %d setters in a state group", D3DSTATE_GROUP_SETTERS);
    ptGroup->apfSetter[ptGroup->nCount] = pfSetter;
    // The id is the slot's index, so the first setter of a group gets 0, and ids of different
    // groups overlap.
    return ptGroup->nCount++;
}

void Direct3D_RemoveStateSetter(D3DStateGroupId eGroup, int32* pnSetter) {
    D3DStateGroup* ptGroup = d3dstate_aptGroup[eGroup];
    // An id of -1, an id past the count or a freed group changes nothing, so removing twice
    // through the same variable is harmless.
    if (ptGroup && *pnSetter >= 0 && *pnSetter < ptGroup->nCount) {
        // The slot is emptied, not closed up, because the other setters' ids are indices. Only
        // empty slots at the end are given back: with ids 0, 1 and 2, removing 1 leaves the count
        // at 3, then removing 2 lowers it to 1, and the next setter added gets id 1.
        ptGroup->apfSetter[*pnSetter] = nullptr;
        // A later setter may receive this same id; were it still current, its first application
        // would be skipped.
        if (ptGroup->nCurrent == *pnSetter) ptGroup->nCurrent = -1;
        while (ptGroup->nCount > 0 && !ptGroup->apfSetter[ptGroup->nCount - 1]) ptGroup->nCount--;
    }
    *pnSetter = -1;
}

void Direct3D_ApplyStateSetter(D3DStateGroupId eGroup, int32 nSetter, void* pxArgument) {
    D3DStateGroup* ptGroup = d3dstate_aptGroup[eGroup];
    // Only the id is compared, not pxArgument. A caller whose argument changed has to set the
    // group's nCurrent to -1 first, or the device keeps the states of the earlier argument.
    if (ptGroup->nCurrent == nSetter) return;
    ptGroup->nCurrent = nSetter;
    // The id must belong to a registered setter, as neither its range nor an emptied slot is
    // tested.
    ptGroup->apfSetter[nSetter](pxArgument);
}

static void Direct3D_SetClipping(DWORD isOn) {
    HRESULT hResult = Direct3D_GetDevice()->SetRenderState(D3DRS_CLIPPING, isOn);
    if (FAILED(hResult)) Direct3D_Fatal("Couldn't set renderstate", hResult, D3DSTATE_FILE, __LINE__);
}
static void Direct3D_ClipOn(void* pxArgument) {
    (void)pxArgument;
    Direct3D_SetClipping(1);
}
static void Direct3D_ClipOff(void* pxArgument) {
    (void)pxArgument;
    Direct3D_SetClipping(0);
}

// Needs the groups created. Calling it again without Direct3D_ClearClippingSetters appends two
// more setters and uses up the group's slots.
void Direct3D_RegisterClippingSetters(void) {
    d3dstate_nClipOn = Direct3D_AddStateSetter(D3DGROUP_CLIPPING, Direct3D_ClipOn);
    d3dstate_nClipOff = Direct3D_AddStateSetter(D3DGROUP_CLIPPING, Direct3D_ClipOff);
}

void Direct3D_ClearClippingSetters(void) {
    D3DStateGroup* ptGroup = d3dstate_aptGroup[D3DGROUP_CLIPPING];
    if (ptGroup) {
        // Drops every setter of the group by count alone; the old function pointers stay in their
        // slots until new setters overwrite them.
        ptGroup->nCount = 0;
        ptGroup->nCurrent = -1;
    }
    d3dstate_nClipOn = d3dstate_nClipOff = -1;
}

int32 Direct3D_GetClipOnSetter(void) { return d3dstate_nClipOn; }
int32 Direct3D_GetClipOffSetter(void) { return d3dstate_nClipOff; }

/*
==============================================================================
DYNAMIC BUFFERS
==============================================================================
*/
void Direct3D_CreateDynamicVertexBuffers(void) {
    IDirect3DDevice8* ptDevice = Direct3D_GetDevice();
    DWORD nUsage = D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC;
    // The same usage flags go to the vertex rings and the index buffer below, so all of them suit
    // the same kind of vertex processing.
    if (!Direct3D_IsMixedProcessing()) nUsage |= D3DUSAGE_SOFTWAREPROCESSING;
    for (D3DRingBuffer& tRing : d3dstate_atRing) {
        HRESULT hResult = ptDevice->CreateVertexBuffer((UINT)(tRing.nCapacity * tRing.nStride), nUsage, tRing.nFormat,
                                                       D3DPOOL_DEFAULT, &tRing.ptBuffer);
        if (FAILED(hResult)) Direct3D_Fatal("Couldn't create dynamic vertex buffer", hResult, D3DSTATE_FILE, __LINE__);
        // A new buffer has no contents to preserve; cursor 0 makes the first lock a discarding
        // one.
        tRing.nCursor = 0;
    }
    // A failing index buffer is as fatal as a failing vertex buffer: every strip draws from it.
    HRESULT hResult = ptDevice->CreateIndexBuffer(D3DSTATE_INDEX_BYTES, nUsage, D3DFMT_INDEX16, D3DPOOL_DEFAULT,
                                                  &d3dstate_ptIndexBuffer);
    if (FAILED(hResult)) Direct3D_Fatal("Couldn't create dynamic index buffer", hResult, D3DSTATE_FILE, __LINE__);
}

// Buffers in the default pool must be released before a Direct3D 8 device can be reset. The null
// pointers make a second call harmless and let Direct3D_LockDynamicVertexBuffer report failure
// while no buffers exist.
void Direct3D_ReleaseDynamicVertexBuffers(void) {
    for (D3DRingBuffer& tRing : d3dstate_atRing) {
        if (tRing.ptBuffer) tRing.ptBuffer->Release();
        tRing.ptBuffer = nullptr;
        tRing.nCursor = 0;
    }
    if (d3dstate_ptIndexBuffer) d3dstate_ptIndexBuffer->Release();
    d3dstate_ptIndexBuffer = nullptr;
}

D3DRingBuffer* Direct3D_GetRingBuffer(int32 nRing) { return &d3dstate_atRing[nRing]; }
IDirect3DIndexBuffer8* Direct3D_GetDynamicIndexBuffer(void) { return d3dstate_ptIndexBuffer; }

void Direct3D_LockDynamicVertexBuffer(D3DRingBuffer* ptRing, int32 nVertices, BYTE** ppData, int32* pnStart) {
    // A request is never split over the end. With capacity 4096 and cursor 4090, 6 vertices still
    // fit, while 10 start again at 0 and leave the last 6 unused. A request must not exceed the
    // ring's capacity.
    if (ptRing->nCursor + nVertices > ptRing->nCapacity) ptRing->nCursor = 0;
    // Discarding gives fresh memory while earlier draws may still read the old. NOOVERWRITE
    // promises to leave vertices already handed out untouched, which holds because the cursor only
    // grows between two discards.
    DWORD nFlags = ptRing->nCursor == 0 ? D3DLOCK_DISCARD : D3DLOCK_NOOVERWRITE;
    BYTE* pnData = nullptr;
    HRESULT hResult = ptRing->ptBuffer ? ptRing->ptBuffer->Lock((UINT)(ptRing->nCursor * ptRing->nStride),
                                                               (UINT)(nVertices * ptRing->nStride), &pnData, nFlags)
                                       : D3DERR_INVALIDCALL;
    if (FAILED(hResult)) {
        *ppData = nullptr;
        *pnStart = 0;
        // A wrap made above stays in force, so the next attempt discards from 0 as well.
        return;
    }
    *ppData = pnData;
    *pnStart = ptRing->nCursor;
    // Counts vertices, not bytes, so the returned start can serve directly as a start or base
    // vertex. The buffer is still locked on return: the caller writes and then unlocks it.
    ptRing->nCursor += nVertices;
}

/*
==============================================================================
DEVICE CALLBACKS
==============================================================================
*/
void Direct3D_ClearCallbacks(void) {
    // Slots and chain heads are cleared together, since a head left behind would lead into slots
    // counted as free.
    memset(d3dstate_atSlot, 0, sizeof(d3dstate_atSlot));
    memset(d3dstate_aptChain, 0, sizeof(d3dstate_aptChain));
}

// One pool for the four chains; a removed slot is free again.
int32 Direct3D_AddCallback(D3DCallbackChain eChain, D3DCallback pfCallback) {
    // Takes the lowest free slot, whichever chain used it before; the 32 slots are a limit for all
    // chains together. The same function may be added twice and then runs twice.
    for (int32 i = 0; i < D3DSTATE_CALLBACKS; i++) {
        D3DCallbackSlot& tSlot = d3dstate_atSlot[i];
        if (tSlot.pfCallback) continue;
        tSlot.pfCallback = pfCallback;
        // Linked in at the head, so a chain runs its newest callback first.
        tSlot.ptNext = d3dstate_aptChain[eChain];
        d3dstate_aptChain[eChain] = &tSlot;
        return i;
    }
    Error_FatalExit("No more Direct3D callbacks available.");
}

void Direct3D_RemoveCallback(D3DCallbackChain eChain, D3DCallback pfCallback) {
    // Walks the links themselves rather than the slots, so that the chain's head and a link in the
    // middle are changed by the same assignment.
    for (D3DCallbackSlot** pptLink = &d3dstate_aptChain[eChain]; *pptLink; pptLink = &(*pptLink)->ptNext) {
        if ((*pptLink)->pfCallback != pfCallback) continue;
        D3DCallbackSlot* ptSlot = *pptLink;
        *pptLink = ptSlot->ptNext;
        ptSlot->ptNext = nullptr;
        ptSlot->pfCallback = nullptr;
        // Only the first match goes, which is the newest registration; a function added twice
        // needs two removals. One not in the chain is ignored.
        return;
    }
}

int32 Direct3D_AddCreatedCallback(D3DCallback pf) { return Direct3D_AddCallback(D3DCHAIN_CREATED, pf); }
int32 Direct3D_AddReleasedCallback(D3DCallback pf) { return Direct3D_AddCallback(D3DCHAIN_RELEASED, pf); }
int32 Direct3D_AddLostCallback(D3DCallback pf) { return Direct3D_AddCallback(D3DCHAIN_LOST, pf); }
int32 Direct3D_AddResetCallback(D3DCallback pf) { return Direct3D_AddCallback(D3DCHAIN_RESET, pf); }
void Direct3D_RemoveCreatedCallback(D3DCallback pf) { Direct3D_RemoveCallback(D3DCHAIN_CREATED, pf); }
void Direct3D_RemoveReleasedCallback(D3DCallback pf) { Direct3D_RemoveCallback(D3DCHAIN_RELEASED, pf); }
void Direct3D_RemoveLostCallback(D3DCallback pf) { Direct3D_RemoveCallback(D3DCHAIN_LOST, pf); }
void Direct3D_RemoveResetCallback(D3DCallback pf) { Direct3D_RemoveCallback(D3DCHAIN_RESET, pf); }

void Direct3D_RunCallbacks(D3DCallbackChain eChain) {
    // The next link is read after the callback returns. Removal clears a slot's link, so a
    // callback that removes itself would end the walk early; it should stay registered while the
    // chain runs.
    for (D3DCallbackSlot* ptSlot = d3dstate_aptChain[eChain]; ptSlot; ptSlot = ptSlot->ptNext) ptSlot->pfCallback();
}

/*
==============================================================================
FORMATS AND MATRICES
==============================================================================
*/
int32 Direct3D_GetFormatBitDepth(D3DFORMAT eFormat) {
    // Compressed formats count as 32 here although they store fewer bits per pixel, so the result
    // does not give their memory size. A format not listed gives 0.
    switch (eFormat) {
        case D3DFMT_R8G8B8: return 24;
        case D3DFMT_A8R8G8B8: case D3DFMT_X8R8G8B8: case D3DFMT_DXT1: case D3DFMT_DXT2: case D3DFMT_DXT3:
        case D3DFMT_DXT4: case D3DFMT_DXT5: return 32;
        case D3DFMT_R5G6B5: case D3DFMT_X1R5G5B5: case D3DFMT_A1R5G5B5: case D3DFMT_A4R4G4B4: case D3DFMT_A8R3G3B2:
        case D3DFMT_X4R4G4B4: return 16;
        case D3DFMT_R3G3B2: case D3DFMT_A8: return 8;
        default: return 0;
    }
}

// Shifts count from the lowest bit of the pixel value. For D3DFMT_R5G6B5 red is 5 bits at 11,
// green 6 bits at 5 and blue 5 bits at 0; a format without alpha has 0 alpha bits.
struct D3DChannelRow {
    D3DFORMAT eFormat;
    int32 nAlphaShift, nAlphaBits, nRedShift, nRedBits, nGreenShift, nGreenBits, nBlueShift, nBlueBits;
};
static const D3DChannelRow d3dstate_atChannels[] = {
    {D3DFMT_R8G8B8, 0, 0, 16, 8, 8, 8, 0, 8},   {D3DFMT_X8R8G8B8, 0, 0, 16, 8, 8, 8, 0, 8},
    {D3DFMT_A8R8G8B8, 24, 8, 16, 8, 8, 8, 0, 8}, {D3DFMT_R5G6B5, 0, 0, 11, 5, 5, 6, 0, 5},
    {D3DFMT_X1R5G5B5, 0, 0, 10, 5, 5, 5, 0, 5}, {D3DFMT_A1R5G5B5, 15, 1, 10, 5, 5, 5, 0, 5},
    {D3DFMT_A4R4G4B4, 12, 4, 8, 4, 4, 4, 0, 4}, {D3DFMT_X4R4G4B4, 0, 0, 8, 4, 4, 4, 0, 4},
    {D3DFMT_R3G3B2, 0, 0, 5, 3, 2, 3, 0, 2},    {D3DFMT_A8R3G3B2, 8, 8, 5, 3, 2, 3, 0, 2},
    {D3DFMT_A8, 0, 8, 0, 0, 0, 0, 0, 0},
};

// The outputs run blue, green, red, alpha for the bits but blue, alpha, red, green for the shifts;
// as all are int32 pointers, the compiler does not notice a mix-up. Compressed formats have a bit
// depth above but no row here, and end in the fatal exit.
void Direct3D_GetFormatChannels(D3DFORMAT eFormat, int32* pnBlueBits, int32* pnGreenBits, int32* pnRedBits,
                                int32* pnAlphaBits, int32* pnBlueShift, int32* pnAlphaShift, int32* pnRedShift,
                                int32* pnGreenShift) {
    for (const D3DChannelRow& t : d3dstate_atChannels) {
        if (t.eFormat != eFormat) continue;
        *pnBlueBits = t.nBlueBits;
        *pnGreenBits = t.nGreenBits;
        *pnRedBits = t.nRedBits;
        *pnAlphaBits = t.nAlphaBits;
        *pnBlueShift = t.nBlueShift;
        *pnAlphaShift = t.nAlphaShift;
        *pnRedShift = t.nRedShift;
        *pnGreenShift = t.nGreenShift;
        return;
    }
    Error_FatalExit("Format not supported");
}

// The rotation is transposed into the row-vector convention; the position becomes the last row.
void Direct3D_ConvertMatrix(D3DMATRIX* ptOut, const Vector3* ptPosition, const Matrix3* ptRotation) {
    for (int r = 0; r < 3; r++) {
        // avM[3], for example, lands in m[0][1] and avM[1] in m[1][0].
        for (int c = 0; c < 3; c++) ptOut->m[r][c] = ptRotation->avM[c * 3 + r];
        ptOut->m[r][3] = 0.0f;
    }
    // A null position gives a pure rotation, with a zero translation row.
    ptOut->m[3][0] = ptPosition ? ptPosition->vX : 0.0f;
    ptOut->m[3][1] = ptPosition ? ptPosition->vY : 0.0f;
    ptOut->m[3][2] = ptPosition ? ptPosition->vZ : 0.0f;
    ptOut->m[3][3] = 1.0f;
}
