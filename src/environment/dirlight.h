// Directional lights: a `Dirlight` task is the level's sun or moon. Its direction and two colours
// change with the time of day through `DirlightKeyframe` children (the direction turns along the
// great circle between two keyframes at constant angular speed); it lights terrain and objects
// through one dynamic light of the renderer, can cast stencil shadows, and is drawn as a sprite
// 100 km away in its direction. The sky domes turn towards it. All lights are kept in one list.
#pragma once

#include "base/qtypes.h"
#include "base/vector3.h"
#include "render/texture.h"
#include "world/qobj.h"

struct CameraChoice;
struct QVertex;
struct TransContext;
struct Lightsource;
struct World;

#define DIRLIGHT_MAX_LIGHTS 64
#define DIRLIGHT_TEXTURE_NAME_SIZE 32
// The sprite's distance: 100 km in world units.
#define DIRLIGHT_SPRITE_DISTANCE 409600000.0

struct Dirlight {
    DynCubeObj tObj;  // the always-drawn list's links (while it has a sprite)
    World* ptWorld;
    Vector3 tDirection;  // towards the light, unit length
    Vector3 tFront, tBack;
    Lightsource* ptLight;
    uint8 isColoured;  // the sprite takes the front colour
    uint8 isTerrain, isObjects, isHardShadows;
    float vRadiosityIntensity;
    float vShadowIntensity;
    float vEarliest, vLatest;
    float vCurrentTime;
    int32 nListIndex;
    char zTextureName[DIRLIGHT_TEXTURE_NAME_SIZE];
    Texture tTexture;
    uint8 isLoaded;
    uint8 isLinked;  // in the always-drawn list
    float vSize;     // sprite size in pixels
};

struct DirlightKeyframe {
    QTask tQTask;
    float vBeta, vGamma;  // radians
    Vector3 tDirection;   // computed
    float avFront[3], avBack[3];
    float vTime;
    float vAppliedTime;
};

void Dirlight_RegisterTaskType(void);
void Dirlight_UnregisterTaskType(void);
uint16 Dirlight_GetType(void);
uint16 DirlightKeyframe_GetType(void);
int32 Dirlight_GetCount(void);
Dirlight* Dirlight_GetLight(int32 nIndex);
// Every light whose time differs takes the time and is applied.
void Dirlight_SetTime(float vTime);
// Interpolates the keyframes at the light's current time.
void Dirlight_Apply(Dirlight* ptLight);
// The pre-draw hook: the camera's time applied and the lights handed to the renderer.
void Dirlight_PreDraw(CameraChoice* ptCamera);
// The world's directional-light slot: the level's sun, the first light of the list, as its front
// colour and its unit direction towards it (as last applied); 0 when the level has none.
int Dirlight_GetSunLight(float* avColour, Vector3* ptDirection);
// The sun sprite's screen quad (size x size pixels round the point where the light's direction
// meets the sky 100 km away; white, or the front colour when coloured); 0 when it is behind.
int Dirlight_BuildSprite(const Dirlight* ptLight, const TransContext* ptCamera, QVertex* atOut);
// The unit direction from a to b at share f along the great circle (opposite directions turn
// about an axis perpendicular to a).
void Dirlight_Slerp(Vector3* ptOut, const Vector3* a, const Vector3* b, float f);
