// The state shared by all Direct3D drawing code: a cache of the device's stream, index, shader and
// texture bindings; four state groups that apply a registered setter only when another setter of
// the same group was applied last; ring-buffered dynamic vertex buffers and one dynamic index
// buffer; four chains of device callbacks (created, released, lost, reset); the pixel-format
// tables; and the conversion of the engine's rotation-and-position matrices.
#pragma once

#include "base/matrix3.h"
#include "base/qtypes.h"
#include "base/vector3.h"
#include "platform/d3d8/d3d8.h"

#define D3DSTATE_GROUP_SETTERS 16
#define D3DSTATE_CALLBACKS 32
#define D3DSTATE_RINGS 5
#define D3DSTATE_INDEX_BYTES 1000000

typedef void (*D3DStateSetter)(void* pxArgument);

struct D3DStateGroup {
    uint32 nGuard0;  // 0xABCDABCD
    int32 nCurrent;  // the setter applied last, -1 for none
    int32 nCount;
    int32 nCapacity;  // 16
    uint32 nGuard1;   // 0xDCBADCBA
    D3DStateSetter apfSetter[D3DSTATE_GROUP_SETTERS];
};

enum D3DStateGroupId { D3DGROUP_TEXTURESTAGE, D3DGROUP_BLEND, D3DGROUP_RENDERSTATE, D3DGROUP_CLIPPING, D3DGROUPS };

struct D3DRingBuffer {
    IDirect3DVertexBuffer8* ptBuffer;
    int32 nCapacity;  // vertices
    int32 nCursor;    // next free vertex
    int32 nStride;    // bytes
    DWORD nFormat;
};

enum D3DCallbackChain { D3DCHAIN_CREATED, D3DCHAIN_RELEASED, D3DCHAIN_LOST, D3DCHAIN_RESET, D3DCHAINS };
typedef void (*D3DCallback)(void);

// The cached bindings; callers compare against them before calling the three setters below.
struct D3DStateCache {
    IDirect3DVertexBuffer8* aptStream[8];
    int32 anStride[8];
    IDirect3DIndexBuffer8* ptIndices;
    int32 nBaseVertex;
    int32 nVertexShader;
    IDirect3DBaseTexture8* aptTexture[8];
};
// -1 in every entry (pointers as all bits set): nothing is known.
D3DStateCache* Direct3D_GetStateCache(void);

void Direct3D_SetStreamSource(UINT nStream, IDirect3DVertexBuffer8* ptBuffer, UINT nStride);
void Direct3D_SetIndices(IDirect3DIndexBuffer8* ptBuffer, UINT nBaseVertex);
void Direct3D_SetVertexShader(DWORD nHandle);
// Binds only when the stage's recorded texture differs.
void Direct3D_SetTexture(IDirect3DBaseTexture8* ptTexture, DWORD nStage);
void Direct3D_DrawPrimitive(D3DPRIMITIVETYPE eType, UINT nStart, UINT nCount);
void Direct3D_DrawIndexedPrimitive(D3DPRIMITIVETYPE eType, UINT nMinIndex, UINT nVertices, UINT nStartIndex, UINT nCount);
void Direct3D_DrawPrimitiveUP(D3DPRIMITIVETYPE eType, UINT nCount, const void* pVertices, UINT nStride);
void Direct3D_DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE eType, UINT nMinIndex, UINT nVertices, UINT nCount,
                                     const void* pIndices, D3DFORMAT eIndexFormat, const void* pVertices, UINT nStride);
void Direct3D_ForgetState(void);

// The four groups (created and freed by the mode's installation).
void Direct3D_CreateStateGroups(void);
void Direct3D_FreeStateGroups(void);
D3DStateGroup* Direct3D_GetStateGroup(D3DStateGroupId eGroup);
// Appends a setter; its id. At most 16 per group (fatal beyond).
int32 Direct3D_AddStateSetter(D3DStateGroupId eGroup, D3DStateSetter pfSetter);
// Empties a setter's slot (the group keeps its others) and sets the id to -1.
void Direct3D_RemoveStateSetter(D3DStateGroupId eGroup, int32* pnSetter);
// Calls the setter unless it was the group's last.
void Direct3D_ApplyStateSetter(D3DStateGroupId eGroup, int32 nSetter, void* pxArgument);
// The clipping group's two setters.
void Direct3D_RegisterClippingSetters(void);
void Direct3D_ClearClippingSetters(void);
int32 Direct3D_GetClipOnSetter(void);
int32 Direct3D_GetClipOffSetter(void);

void Direct3D_CreateDynamicVertexBuffers(void);
void Direct3D_ReleaseDynamicVertexBuffers(void);
D3DRingBuffer* Direct3D_GetRingBuffer(int32 nRing);
IDirect3DIndexBuffer8* Direct3D_GetDynamicIndexBuffer(void);
// Locks n vertices of a ring: DISCARD when it starts again at 0, NOOVERWRITE otherwise. Null
// pointer and start 0 on failure (the cursor is not advanced).
void Direct3D_LockDynamicVertexBuffer(D3DRingBuffer* ptRing, int32 nVertices, BYTE** ppData, int32* pnStart);

void Direct3D_ClearCallbacks(void);
int32 Direct3D_AddCallback(D3DCallbackChain eChain, D3DCallback pfCallback);
void Direct3D_RemoveCallback(D3DCallbackChain eChain, D3DCallback pfCallback);
int32 Direct3D_AddCreatedCallback(D3DCallback pf);
int32 Direct3D_AddReleasedCallback(D3DCallback pf);
int32 Direct3D_AddLostCallback(D3DCallback pf);
int32 Direct3D_AddResetCallback(D3DCallback pf);
void Direct3D_RemoveCreatedCallback(D3DCallback pf);
void Direct3D_RemoveReleasedCallback(D3DCallback pf);
void Direct3D_RemoveLostCallback(D3DCallback pf);
void Direct3D_RemoveResetCallback(D3DCallback pf);
void Direct3D_RunCallbacks(D3DCallbackChain eChain);

int32 Direct3D_GetFormatBitDepth(D3DFORMAT eFormat);
void Direct3D_GetFormatChannels(D3DFORMAT eFormat, int32* pnBlueBits, int32* pnGreenBits, int32* pnRedBits,
                                int32* pnAlphaBits, int32* pnBlueShift, int32* pnAlphaShift, int32* pnRedShift,
                                int32* pnGreenShift);
void Direct3D_ConvertMatrix(D3DMATRIX* ptOut, const Vector3* ptPosition, const Matrix3* ptRotation);
