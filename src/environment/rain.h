// Rain and snow around the camera, for the weather task. One small animated pattern of at most 80
// drops in a 2.66 m x 2.66 m x 6 m box is repeated over a grid of columns around the camera; each
// column is cut off at the ground found under it (a vertical probe of the world every frame), so
// rain stops at roofs and on the terrain. Rain falls fast and straight as coloured streaks; snow
// slowly, drifting, as white flakes.
//
// Records. `Rain` is a world object kept out of the octree, in the world's out-of-tree list, whose
// Enter handler the world calls every frame: it probes the 12 x 12 ring of columns, builds the
// drops' camera-facing quads into one vertex buffer (four parity variants of the pattern) and
// queues one sorted draw per visible cell. The buffer is in the device's default pool: released
// on device loss and made again on reset for the current object (the last created).
#pragma once

#include "base/qtypes.h"
#include "base/vector3.h"
#include "world/qobj.h"

struct IDirect3DDevice8;
struct IDirect3DVertexBuffer8;
struct QTaskList;
struct Texture;
struct World;

#define RAIN_CELL 10895.36f       // 2.66 m
#define RAIN_HEIGHT 24576.0f      // 6 m
#define RAIN_MAX_DROPS 80
#define RAIN_MAX_QUADS 32
#define RAIN_VARIANTS 4
#define RAIN_RING 12
#define RAIN_GRID 24
#define RAIN_VERTEX_BYTES 24
#define RAIN_BUFFER_BYTES (RAIN_VARIANTS * RAIN_MAX_DROPS * RAIN_MAX_QUADS * 6 * RAIN_VERTEX_BYTES)

struct RainDrop {
    float x, y, z;
    int32 nTimer;
    float vDriftX, vDriftY;
    int32 nParity;  // bit 0: wrapped in x, bit 1: in y
};

struct RainColumn {
    double x, y;
    double vGround;
    float vMidDepth;
    int32 nCode;
};

struct RainSegment {
    int32 nDrops;
    float avZ[RAIN_MAX_DROPS];
};

struct Rain {
    DynCubeObj tObj;
    RainSegment atSegment[RAIN_VARIANTS];
    RainDrop atDrop[RAIN_MAX_DROPS];
    int32 nDrops;
    RainColumn atColumn[RAIN_GRID * RAIN_GRID];
    int32 anOrigin[2];
    int32 nPhase;
    float vSpawn;
    int32 isSnow;
    Texture* ptTexture;
    float afWorld[16];  // the quads' world matrix (rows)
    double vProbeLength, vTopOffset;
    float vIntensity;
    uint8 isOn, isGridValid;
    Vector3d tLastCamera;
    float vAlpha, vRed, vGreen, vBlue;
    uint32 nColour;  // 0xAARRGGBB
    IDirect3DVertexBuffer8* ptVertices;
    int32 isLinked;
    int32 nQuadsPerDrop;
    int32 nDrawCalls, nQuadsDrawn;  // of the current frame
    World* ptWorld;
};

void Rain_RegisterTaskType(void);
void Rain_UnregisterTaskType(void);
uint16 Rain_GetType(void);

// A new rain (or snow) object in the world's out-of-tree list; offsets in world units.
Rain* Rain_New(World* ptWorld, Texture* ptTexture, int32 isRain, float vTopOffset, float vDepth);
void Rain_Delete(Rain* ptRain, World* ptWorld);
// One tick of the simulation.
void Rain_Update(Rain* ptRain);
void Rain_SetDensity(Rain* ptRain, float vValue);
void Rain_SetColour(Rain* ptRain, float vRed, float vGreen, float vBlue);
void Rain_SetOn(Rain* ptRain, int32 isOn);
void Rain_Stop(Rain* ptRain);
// 1 .. 32; returns the value stored.
int32 Rain_SetQuadsPerDrop(int32 n, Rain* ptRain);
void Rain_SetEnabled(int32 isEnabled);
int32 Rain_IsEnabled(void);
// The current object (the last created), or null.
Rain* Rain_GetCurrent(void);

// The frame's steps of Enter, for the draw and its tests: the ring probed under the camera, the
// quads built into the vertex buffer, the visible cells queued for sorted drawing.
void Rain_UpdateGrid(Rain* ptRain, const Vector3d* ptCamera);
void Rain_BuildVertices(Rain* ptRain);
void Rain_QueueCells(Rain* ptRain);
// The column at ring position (qx, qy) of the 24 x 24 grid.
const RainColumn* Rain_GetColumn(const Rain* ptRain, int32 qx, int32 qy);
// The jitter table's entry (32 entries of x, y, z).
const float* Rain_GetJitter(int32 nIndex);
// One queued cell: the data of its sorted draw.
struct RainCellDraw {
    Rain* ptRain;
    int32 nColumn;  // the first corner's index in the grid
    double vBand;   // z0, the bottom of the camera's height band
};
// The sorted draw of one cell on a device (the frame's own uses the Direct3D mode's device).
void Rain_DrawCellOn(IDirect3DDevice8* ptDevice, const void* pxData);
// Makes the vertex buffer on a device when the object has none.
void Rain_CreateBufferOn(Rain* ptRain, IDirect3DDevice8* ptDevice);
// Makes (or remakes) the vertex buffer on the device of the current object.
void Rain_OnDeviceReset(void);
void Rain_OnDeviceLost(void);
