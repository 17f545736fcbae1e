// The device side of the terrain renderer: the dynamic vertex and index buffers, one weight stream
// per material, the seven vs.1.x shaders (assembled at device creation), their release around a
// lost device, the render states of the passes and the drawing of one batch. The renderer
// (terrainrender.h) hands each batch here while it builds the frame.
//
// Constants of the shaders: c0-c3 the rows of the terrain-to-clip transform and c14 its
// translation; c11 and c12 per layer (one texture repeat per "Texture scale" metres, the detail
// texture per "Detail texture scale") or, in the light-map pass, the map's corner and the
// reciprocal of its size. Passes 4 and 5 (the lit layers, whose c14 would clash with the
// transform's translation) are assembled but never used by the renderer.
#pragma once

#include "base/qtypes.h"
#include "environment/terrainrender.h"
#include "platform/d3d8/d3d8.h"

#define TERRAINSHADERS_VERTEX_BYTES 16
#define TERRAINSHADERS_VB_BYTES (TERRAINRENDER_MAX_VERTICES * TERRAINSHADERS_VERTEX_BYTES)
#define TERRAINSHADERS_IB_BYTES 1000000
#define TERRAINSHADERS_WEIGHT_BYTES (TERRAINRENDER_MAX_VERTICES * 4)
#define TERRAINSHADERS_SHADERS 7

// The seven shader texts: layer 0-2, lit layer 0-2, light map.
extern const char* const TerrainShaders_azText[TERRAINSHADERS_SHADERS];

// Creates both buffers and the seven shaders on the renderer's device (or the given one).
void TerrainShaders_Create(void);
void TerrainShaders_CreateOn(IDirect3DDevice8* ptDevice);
// Releases the weight streams, deletes the shaders, releases both buffers.
void TerrainShaders_Release(void);
int TerrainShaders_Exist(void);
DWORD TerrainShaders_GetShader(int32 n);
void TerrainAlphaStreams_Create(int32 nCount);
void TerrainAlphaStreams_Release(void);
int32 TerrainAlphaStreams_GetCount(void);
// Starts a frame (fresh weight-stream flags, the frame's states and constants) and draws one
// batch; both are what TerrainRender_Draw hands the renderer.
void TerrainRender_BeginDeviceFrame(const TerrainDrawRecord* ptRecord);
void TerrainRender_DrawBatchOnDevice(const TerrainBatch* ptBatch, const uint16* pnIndices,
                                     const TerrainDrawRecord* ptRecord);
// Ends a frame: stream 1 cleared.
void TerrainRender_EndDeviceFrame(void);
// The terrain's wireframe switch.
void TerrainRender_SetWireframe(int isOn);
