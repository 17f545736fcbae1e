// The water renderer: the render method "DrawWater". For one water body and one camera it builds a
// view-dependent triangle mesh of the water square by recursive edge splitting with geomorphing,
// samples the wave surface at every vertex through the body's sampling function and draws the
// mesh with one of three vertex shaders chosen by the water quality (normal: two planar textures;
// high: a reflection from the body's environment map, plain or cube).
//
// The mesh lives in fixed tables (15000 vertices, 45000 indices, a stack of 4000 triangles)
// rebuilt on every draw; a refinement that would overflow any of them emits the triangle unsplit.
// The device objects (buffers, shaders) follow the device: made with it, released when it is lost.
#pragma once

#include "base/qtypes.h"
#include "base/vector3.h"

struct Envmap;
struct IDirect3DDevice8;
struct Texture;

#define WATERRENDER_QUALITY_NORMAL 0
#define WATERRENDER_QUALITY_HIGH 1
#define WATERRENDER_QUALITY_HIGHEST 2

#define WATERRENDER_MAX_VERTICES 15000
#define WATERRENDER_MAX_INDICES 45000
#define WATERRENDER_MAX_STACK 4000
#define WATERRENDER_VERTEX_BYTES 28

// The vertex buffer's layout: position relative to the camera, normal, depth fade.
struct WaterVertex {
    float x, y, z;
    float nx, ny, nz;
    float vFade;
};

typedef void (*WaterSampleFunc)(float* pvDepth, float* pvFade, Vector3* ptNormal, float x, float y, float z,
                                float vViewDistance);

// What a water body hands the method for one draw.
struct WaterRenderInfo {
    WaterSampleFunc pfSample;
    Envmap* ptEnvmap;
    const float* avDiffuse;
    const float* avSpecular;
    float avCentre[3];  // water centre minus camera position
    float vTextureScale;
    float vEnvScale;
    float vDetail;
    float vAlpha;
    float vReflectionLimit;
    float vHalfSize;  // world units
    Texture* aptTexture[2];
};

// The camera of the mesh: rotation rows (right, down, forward) and the projection's tangents.
struct WaterRenderCamera {
    float afAxes[9];
    float vTanX, vTanY;
    float vNear;
    float vWorldScale;  // the renderer's world scale (render units per world unit)
};

// What the last build made.
struct WaterRenderStats {
    int32 nVertices;
    int32 nIndices;
    int32 nMaxStack;
    int32 isAbove;
    int32 nShader;  // -1: nothing drawn
    int32 nDrawCalls;
};

// Start-up and shutdown (the render hub): the method slot, the setup-table entries, the device
// callbacks.
void WaterRender_Init(void);
void WaterRender_Shutdown(void);
// Returns the highest quality the device supports (high with cube textures, else normal; highest
// is never reported) and sets the quality to the lower of the argument and that limit.
int32 WaterRender_IsSupported(int32 nLevel);
// The same (the renderer's own name for it).
int32 WaterRender_SetQuality(int32 nRequested);
int32 WaterRender_GetQuality(void);
// The same for a given device (null: no device, the normal quality).
int32 WaterRender_SetQualityOn(IDirect3DDevice8* ptDevice, int32 nRequested);
int32 WaterRender_GetMaxQuality(void);
int32 WaterRender_GetMethodIndex(void);
// The device objects on the device of the Direct3D mode (or the one given).
void WaterRender_CreateDeviceObjects(void);
void WaterRender_ReleaseDeviceObjects(void);
void WaterRender_CreateDeviceObjectsOn(IDirect3DDevice8* ptDevice);
// The device the water's objects are on (that of the Direct3D mode when none was made).
IDirect3DDevice8* WaterRender_GetDevice(void);
// The "DrawWater" method; its camera is the active view.
void WaterRender_Draw(void* pxInfo);
// The draw on a device with an explicit camera (tests, the benchmark with the null device).
void WaterRender_DrawOn(IDirect3DDevice8* ptDevice, const WaterRenderInfo* ptInfo, const WaterRenderCamera* ptCamera);
// Only the mesh: built into the module's tables (no device).
void WaterRender_BuildMesh(const WaterRenderInfo* ptInfo, const WaterRenderCamera* ptCamera);
const WaterVertex* WaterRender_GetVertices(void);
const uint16* WaterRender_GetIndices(void);
const WaterRenderStats* WaterRender_GetStats(void);
// The shared texture of explosion splash columns (none until the renderer has one).
Texture* WaterRender_GetSplashTexture(void);
void WaterRender_SetSplashTexture(Texture* ptTexture);
