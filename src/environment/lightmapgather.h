// Light probes: the light that arrives at a point from the sun, the self-lit surfaces and the
// ambient colour, with the world's objects in the way. A probe renders a hemicube (a front face of
// n x n pixels and four side faces n wide and n/2 high) on the Direct3D device, reads it back and
// reduces it with the delta form factors of a `LightmapBuffer` to one colour. The terrain and the
// forest bake their light with it.
//
// Objects take part through two events: "EnumerateLightmap" (context LightmapGatherContext)
// collects the objects that draw into the probes of a gathering; "DrawLightmap" (context
// LightmapDrawContext) draws one object into one face. The root type passes the enumeration on
// to every child; rigid model objects answer both here; "EditorRigidObj" objects are never
// collected once a gathering has begun.
//
// Life cycle: idle -> Lightmap_BeginGather -> Lightmap_GatherAt ... -> Lightmap_EndGather -> idle.
// The probe is pipelined: GatherAt renders and copies the faces of its probe and writes the colour
// of the previous one, so each result arrives one call late and EndGather writes the last.
// One gathering at a time, on the main thread, outside a frame (the scene is ended at the begin
// and begun again at the end).
#pragma once

#include "base/matrix3.h"
#include "base/qtypes.h"
#include "base/vector3.h"
#include "platform/d3d8/d3d8.h"

struct QObjectVector;
struct QTask;

#define LIGHTMAP_FACES 5          // front, then the four sides
#define LIGHTMAP_SUN_POINTS 9     // eight on the disc's rim and its centre
#define LIGHTMAP_SUN_TRIANGLES 100
#define LIGHTMAP_PROBE_RESOLUTION 64  // the callers' hemicube resolution
#define LIGHTMAP_SUN_DISTANCE 4096000.0  // the sun frame's scale: 1000 m in world units

// The context of "EnumerateLightmap": the vector of collected task pointers, and a flag that
// collects an object whether or not it is registered in the world.
struct LightmapGatherContext {
    QObjectVector* ptObjects;
    int32 isForce;
};

// The context of "DrawLightmap", 32-bit words in order.
struct LightmapDrawContext {
    int32 iLod;
    int32 isEmissive;
    int32 isOpaque;
    int32 isAlpha;
    int32 nWord;    // the word given to Lightmap_BeginGather
    int32 nUnset;   // not written by the gathering
    double adPosition[3];  // the gather position (world units)
    Matrix3 tOrientation;  // the face's orientation and its product counter
    float vSunRadius;
    float vOne;  // 1.0
};

// A hemicube face: render target and depth-stencil surface, the readable copy (a one-level
// X8R8G8B8 texture in the managed pool) and its level-0 surface. A face whose surfaces could not
// all be made holds none of them and is skipped.
struct HemicubeFace {
    IDirect3DSurface8* ptTarget;
    IDirect3DSurface8* ptDepth;
    IDirect3DTexture8* ptReadable;
    IDirect3DSurface8* ptReadableSurface;
    int32 nWidth, nHeight;
};

struct Hemicube {
    uint32 nRenderTime;  // ms of the last render
    int32 isReadBack;    // the copies of the last render are made
    HemicubeFace atFace[LIGHTMAP_FACES];
};

// At start-up: the events "DrawLightmap" and "EnumerateLightmap", their handlers, the side
// rotations. Shutdown unlinks and deletes them.
void Lightmap_Init(void);
void Lightmap_Shutdown(void);
uint16 Lightmap_GetDrawEvent(void);
uint16 Lightmap_GetEnumerateEvent(void);

// Starts a gathering: ambient colour (3 floats), resolution n, the root task whose children are
// asked for objects, intensity, gamma, fade-out distance (metres), sun-disc radius, the front
// (n x n) and side (n/2 x n) form-factor tables, a word passed on in every LightmapDrawContext,
// the item being lit (always null here). A second begin while one runs is refused (0).
int Lightmap_BeginGather(const float* avAmbient, int32 n, QTask* ptRoot, float vIntensity, float vGamma,
                         float vFadeout, float vSunRadius, const float* avFront, const float* avSide, int32 nWord,
                         void* pxItem);
// Renders a probe at a position with an orientation (columns: right, down, forward) and writes
// the colour of the previous probe (0xFFRRGGBB) to the previous result pointer.
void Lightmap_GatherAt(const Matrix3* ptOrientation, uint32* pnResult, const Vector3d* ptPosition);
// Writes the last pending result and ends the gathering (flag: always 0 here).
void Lightmap_EndGather(int32 nFlag);
int Lightmap_IsGathering(void);

// 1 / (the front-face form factors of a 4n x 4n grid inside the sun-disc radius).
float Lightmap_GetNormalisation(int32 n, float vSunRadius);
// The sun's colour in the probe: avColour (0..1 each) through V = (1.25 V)^(1/gamma) x 0.8 and
// times normalisation / intensity; *pvScale = the largest channel, at least 1; avOut = channel /
// scale capped at 1, times 255.
void Lightmap_GetSunColour(const float* avColour, float vGamma, float vNormalisation, float vIntensity,
                           float* avOut, float* pvScale);
// The colour of a probe from the five faces' pixels (X8R8G8B8 rows of nPitch bytes; a null face
// adds nothing): the form-factor sums times emission scale x intensity, V = (1.25 V)^gamma x 0.8,
// averaged with the ambient colour, V and every channel capped at 1, packed 0xFFRRGGBB.
uint32 Lightmap_ResolveFaces(const uint8* const* apnPixels, const int32* anPitch, int32 n, const float* avFront,
                             const float* avSide, float vEmissionScale, float vIntensity, float vGamma,
                             const float* avAmbient);
// The grey level a self-lit material of emission e draws with: max(1, truncate(e / scale + 0.5)).
int32 Lightmap_GetEmissionGrey(int32 nEmission, float vEmissionScale);
// The sun-disc triangle k's colour: each channel c (0..255) dithered over eight triangles.
uint32 Lightmap_GetSunTriangleColour(const float* avSun, int32 k);

// During a gathering: 1 when a sphere (view-space centre, radius) is dropped from the current
// face - beyond the fade-out distance or outside a side plane - and touches none of the lines to
// the sun sample points.
int Lightmap_CullObject(float x, float y, float z, float r);
// The emission scale of the current gathering (1 when idle).
float Lightmap_GetEmissionScale(void);

// A whole gathering over a list of points (the forest's "Calculate light"): a buffer of the
// callers' resolution, the level's root task and the global light's radiosity settings (or 0, 1,
// 1, 0.18 without one); one colour (0xFFRRGGBB) written per point. A gathering already running
// leaves the colours as they are.
void Lightmap_GatherPoints(const Vector3d* atPoints, const Matrix3* atOrientations, int32 nCount, uint32* anColours);

// Draws one face's contents on the device's current target: view and projection, clear, sun
// disc, both object passes. Position in world units; w x h pixels (h = w / 2 for a side face, the
// upper rows nearest the front direction).
void Lightmap_DrawFaceContents(const Vector3d* ptPosition, const Matrix3* ptOrientation, int32 w, int32 h);
// The drawing states set before the sun and before every object.
void Lightmap_SetDrawStates(void);
