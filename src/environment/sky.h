// The sky of an outdoor level: a colour-gradient dome around the camera and a flat cloud plane of
// scrolling texture layers. A `FlatSky` task (always drawn, never in the octree) owns one dome;
// its `FlatSkyKeyframe` children give the dome's five colours by time of day, and the global light
// moves every flat sky to the current time before each view. The cloud layers scroll each tick and
// are drawn as one strip each, fading into the fog towards the plane's far edge. `SkyTask` is a placeholder of the
// same world list with two values that nothing reads.
//
// The dome is 321 vertices (zenith, 15 rings of 20 at 6 degree steps, a skirt below the horizon)
// and 620 triangles, turned about the vertical towards the sun. Its buffers live in the device's
// default pool: the device callbacks release them on loss and make them again on reset for the
// current dome (the last created).
#pragma once

#include "base/qtypes.h"
#include "base/vector3.h"
#include "render/texture.h"
#include "world/qobj.h"

struct IDirect3DDevice8;
struct QVertex;
struct RenderViewClip;
struct TransContext;
struct IDirect3DVertexBuffer8;
struct IDirect3DIndexBuffer8;
struct World;

#define SKYDOME_VERTICES 321
#define SKYDOME_TRIANGLES 620
#define SKYDOME_VERTEX_BYTES 16
#define SKYDOME_RADIUS 8000.0f
#define SKY_SCALE 0.001f  // the renderer's sky scale
#define FLATSKY_NAME_SIZE 256
#define FLATSKY_STRIP_VERTICES 26  // 13 rows of 2

struct SkyDome {
    float aavColour[6][3];  // c0, c1 zenith; c2, c3 at the band angle; c4, c5 the horizon
    float vBandAngle;       // radians
    IDirect3DVertexBuffer8* ptVertices;
    IDirect3DIndexBuffer8* ptIndices;
};

// One dome vertex as the buffer holds it.
struct SkyDomeVertex {
    float x, y, z;
    uint32 nColour;  // 0x00RRGGBB
};

struct FlatSky {
    DynCubeObj tObj;
    World* ptWorld;
    float vZPos;      // metres above the camera
    float vDistance;  // metres to the far edge
    float vFogAmount;
    float avFogColour[3];
    SkyDome* ptDome;
    float vDomeAngle;  // degrees
    float avTop[3], avMiddle2[3], avMiddle1[3], avBottom2[3], avBottom1[3];
    uint8 isSnapColours;
    float vCurrentTime;
};

struct FlatSkyLayer {
    QTask tQTask;
    Texture tTexture;
    uint8 isLoaded;
    char zLoadedName[FLATSKY_NAME_SIZE];
    char zTextureName[FLATSKY_NAME_SIZE];
    float vScale;
    float vSpeedX, vSpeedY;
    float vOffsetX, vOffsetY;
    float vAlpha;
    float avColour[3];
};

struct FlatSkyKeyframe {
    QTask tQTask;
    float avTop[3], avMiddle2[3], avMiddle1[3], avBottom2[3], avBottom1[3];
    float vTime;
};

struct SkyTask {
    DynCubeObj tObj;
    float vGammaRotation;
    float vZDisplacement;
};

// ---- the dome ---------------------------------------------------------------------------------
SkyDome* SkyDome_New(void);
void SkyDome_Delete(SkyDome* ptDome);
// Top, middle 1, middle 2, bottom 1, bottom 2 (RGB each); refills the vertex buffer.
void SkyDome_SetColours(SkyDome* ptDome, const float* avTop, const float* avMiddle1, const float* avMiddle2,
                        const float* avBottom1, const float* avBottom2);
// The 321 vertices and 1860 indices as the buffers get them.
void SkyDome_BuildVertices(const SkyDome* ptDome, SkyDomeVertex* atOut);
void SkyDome_BuildIndices(uint16* anOut);
// Makes the buffers on a device (nothing when they exist); false when the device refuses them.
int SkyDome_CreateOn(SkyDome* ptDome, IDirect3DDevice8* ptDevice);
void SkyDome_Release(SkyDome* ptDome);
// Draws the dome on a device whose view and projection are set, turned towards the sun.
void SkyDome_DrawOn(SkyDome* ptDome, IDirect3DDevice8* ptDevice);
void SkyDome_Draw(SkyDome* ptDome);
// The sun direction the domes turn to (null: no sun).
void SkyDome_SetSunDirection(const Vector3* ptDirection);
// The start-up row: the device callbacks of the current dome.
void SkyDome_DeviceCallbacks(void);
void SkyDome_RemoveDeviceCallbacks(void);

// ---- task types -------------------------------------------------------------------------------
void FlatSky_RegisterTaskType(void);
void FlatSky_UnregisterTaskType(void);
void FlatSkyKeyframe_RegisterTaskType(void);
void FlatSkyKeyframe_UnregisterTaskType(void);
void SkyTask_RegisterTaskType(void);
void SkyTask_UnregisterTaskType(void);
uint16 FlatSky_GetType(void);
uint16 FlatSkyLayer_GetType(void);
uint16 FlatSkyKeyframe_GetType(void);
uint16 SkyTask_GetType(void);
// Interpolates the keyframes at the time into the five colours and hands them to the dome.
void FlatSky_SetTime(FlatSky* ptSky, float vTime);
void FlatSky_SetTimeAll(float vTime);
// The cloud layers' strip: 26 screen points (x, y) over the part of the view above the far edge of
// the cloud plane; 0 when no layer shows (the edge behind the camera or the view below it).
int FlatSky_BuildStrip(const FlatSky* ptSky, const TransContext* ptCamera, const RenderViewClip* ptView,
                       float* avScreen);
// One layer's vertices on the strip: texture coordinates where each point's ray meets the cloud
// plane, depth 16 x the hit's distance, alpha faded into the fog beyond the near limit.
void FlatSky_BuildLayer(const FlatSky* ptSky, const FlatSkyLayer* ptLayer, const TransContext* ptCamera,
                        const float* avScreen, QVertex* atOut);
