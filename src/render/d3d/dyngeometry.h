// Dynamic geometry of the "Direct3D" mode: the triangles of many callers collected into a few shared
// vertex and index buffers per vertex format, each caller's run drawn with one indexed call after
// its owner callback has set the device state. Buffers persist across frames and the first lock of
// each in a frame discards. The glow quads of meshes are one client and live here.
#pragma once

#include "base/qtypes.h"
#include "platform/d3d8/d3d8.h"

#define DYNGEOMETRY_FORMAT_VERTEX 100
#define DYNGEOMETRY_FORMAT_INDEX16 101
#define DYNGEOMETRY_FORMAT_INDEX32 102
#define DYNGEOMETRY_VERTEX_POOLS 5
#define DYNGEOMETRY_POOLS 6
#define DYNGEOMETRY_INDEX_POOL 5  // the pool index of the 16-bit index pool
#define DYNGEOMETRY_MIN_CAPACITY 256

struct DynGeometryPoolDesc {
    uint32 eFormat;  // 100 vertices, 101 16-bit indices, 102 32-bit indices
    uint32 eResourceType;
    uint32 nUsage;
    uint32 ePool;
    uint32 nCapacity;  // vertices or indices
    uint32 nBytes;     // per element
    uint32 nFVF;
};

// What the owner and after-draw callbacks of a batch receive.
struct DynGeometryDrawInfo {
    int32 nVertices;
    int32 nTriangles;
    int32 nPrimitiveObjects;
    void* pxData;
};
typedef void (*DynGeometryCallback)(const DynGeometryDrawInfo* ptInfo);

struct DynGeometryIndexRecord {
    IDirect3DIndexBuffer8* ptBuffer;
    int32 nPool;
    BYTE* pxWrite;
    int32 nUnused;
    int32 nStart;      // first index of the latest reservation
    int32 nPending;    // indices of the open batch
    int32 nCommitted;  // indices drawn since the buffer was last restarted
    int32 isDiscardNext;
    DynGeometryCallback pfOwner;  // null: free
    DynGeometryCallback pfAfterDraw;
};

// A vertex buffer record; the batch a caller keeps between its reservations and its flush.
struct DynGeometryBatch {
    IDirect3DVertexBuffer8* ptBuffer;
    int32 nPool;
    DynGeometryIndexRecord* ptIndexRecord;
    BYTE* pxWrite;
    int32 nCommitted;
    int32 nPending;
    int32 nPrimitiveObjects;
    int32 isDiscardNext;
    DynGeometryCallback pfOwner;  // null: free
    DynGeometryCallback pfAfterDraw;
};

struct DynGeometryRequest {
    int32 nVertexPool;
    int32 nIndexPool;
    int32 nVertices;
    int32 nObjects;            // added to the batch's nPrimitiveObjects
    const void* pxIndices;     // 3 per triangle, or null (the caller writes none)
    int32 is32BitIndices;
    int32 nIndexBase;          // the value the caller's indices start from
    DynGeometryCallback pfAfterDraw;
    void* pxData;              // for the owner callback when a full buffer forces a draw
    // Outputs.
    BYTE* pxWrite;             // the caller writes at pxWrite + nBaseVertex * element size
    int32 nBaseVertex;
    DynGeometryBatch* ptBatch;
};

// Glow quad: camera-relative position in render units, size in world units, colour 0 to 1.
struct DynGeometryGlow {
    float x, y, z;
    float vSize;
    float r, g, b;
};

// Engine start: creates the six pools and links the device and frame-start callbacks.
void Display_RegisterDeviceCallbacks(void);
void DynGeometry_Exit(void);

void DynGeometry_Reserve(DynGeometryRequest* ptRequest, int32 nTriangles, DynGeometryCallback pfOwner);
// Draws the caller's open batch (if any) and clears the caller's pointer.
void DynGeometry_Flush(DynGeometryBatch** pptBatch, void* pxData);
void DynGeometry_GetPoolDesc(int32 nPool, DynGeometryPoolDesc* ptDesc);
void DynGeometry_GetIndexWrite(const DynGeometryBatch* ptBatch, BYTE** ppxWrite, int32* pnStart);
// The number of buffer records a pool holds (created or not).
int32 DynGeometry_GetBufferCount(int32 nPool);

// Null flushes the glow batch.
void DynGeometry_DrawGlow(const DynGeometryGlow* ptGlow);
void DynGeometry_GlowStates(const DynGeometryDrawInfo* ptInfo);
// The glow position after the pull towards the camera (render units), and the factor t.
float DynGeometry_PullGlow(const float* tPosition, float vSize, float* tOut);
