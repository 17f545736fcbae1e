// Water bodies: square, wave-animated water surfaces of a level. A `Water` task (a DynCubeObj in
// the world octree) has up to four `WaterLayer` children, each one directional sine wave; ring
// ripples and splash columns are added by things that enter the water. Besides its drawing (the
// "DrawWater" render method, waterrender.h) a body answers the game's questions: is a point under
// its wave surface, where does a trace cross its plane.
//
// Life cycle: a body is in the water list (32 bodies at most, its index is its place there) and in
// the octree from Create to Delete. Ripples (5 at most) and splash particles live only in memory;
// their ages are counted in the body's own tick counter, advanced by its Run handler.
#pragma once

#include "app/levelexpression.h"
#include "base/qtypes.h"
#include "base/vector3.h"
#include "environment/envmap.h"
#include "render/texture.h"
#include "world/qobj.h"

struct QObjectVector;
struct TraceResult;

#define WATER_MAX_BODIES 32
#define WATER_MAX_LAYERS 4
#define WATER_MAX_RIPPLES 5
#define WATER_RIPPLE_LIFETIME 150
#define WATER_PARTICLE_GROWTH 30
#define WATER_NAME_SIZE 256
#define WATER_LIST_SIZE 255
#define WATER_ENVMAP_SLOTS 6
#define WATER_LISTED_ENVMAPS 5

struct WaterTextureSlot {
    char zLoadedName[WATER_NAME_SIZE];
    char zName[WATER_NAME_SIZE];  // the parameter
    int32 isLoaded;
    Texture tTexture;
};

struct WaterRipple {
    Vector3d tPosition;
    Vector3 tRelative;  // to the water centre
    float vDeadRadius;
    float vStartAmplitude;
    float vMaxRadius;
    float vAmplitude;
    float vOuterRadius;
    float vInnerRadius;
    float vHalfWidth;  // 0.2 x maximum radius
    int32 nStartTick;
    int32 nLifetime;
};

struct WaterSplashParticle {
    float x, y, z;  // x, y absolute; z the foot of the column
    float vGrowthSpeed, vRiseSpeed;
    float vWidth, vHeight;
    float vStartWidth, vStartHeight;
    Texture* ptTexture;
    int32 isApexFade;
    float vViewerOffset;
    float vFade;
    float vAlpha1, vAlpha2;
    int32 nStartTick;
};

struct Water {
    DynCubeObj tObj;  // position = centre of the square; render list 14
    World* ptWorld;
    float avDiffuse[3];
    float avSpecular[3];
    float vAbsorption;      // metres
    float vTextureScale;    // 1 / (UV Scale x 4096)
    float vPhaseOffset;     // Size x 8192
    float vFadeRate;        // Fadeout / 4096
    float vDetail;
    float vAlpha;
    float vReflectionLimit;
    float vSize;  // half the side, metres
    float vUVScale;
    float vEnvScale;
    float vFadeout;
    WaterTextureSlot atSlot[2];  // "Texture", "Envmap"
    Envmap tEditorMap;
    WaterRipple atRipple[WATER_MAX_RIPPLES];
    int32 nRipples;
    QObjectVector* ptParticles;
    char zResourceList[WATER_LIST_SIZE + 1];
    char zPlainFile[WATER_LIST_SIZE + 1];
    float avRippleBounds[4];  // min x, min y, max x, max y relative to the centre
    int32 nTick;
    int32 nEnvmapSlot;
    int32 nEnvmapNumber;
    int32 isLoadRequest;
    uint8 isRebuild, isSave, isMakeResource;
    LevelExpression tEnvmapIndex;
    uint8 isCubemap, isSky, isTerrain, isRigid, isForests, isSplines;
    Envmap atEnvmap[WATER_ENVMAP_SLOTS];
    int32 isPackLoaded;  // the body's pack was parsed by it
};

struct WaterLayer {
    QTask tQTask;
    float vWaveNumber;  // 2 pi / (Frequency x 4096)
    float vAmplitudeUnits;
    float vFrequency;  // the wavelength in metres
    float vAmplitude;  // metres
    float vSpeed;      // radians of phase per 60 ticks
    float vAngle;      // degrees
    float vDirX, vDirY;
};

void Water_RegisterTaskTypes(void);
void Water_UnregisterTaskTypes(void);
uint16 Water_GetType(void);
uint16 WaterLayer_GetType(void);
// The bodies in list order (null past the end).
int32 Water_GetCount(void);
Water* Water_Get(int32 nIndex);

// 1 when the point lies under a body's wave surface: the first body of the list that holds it
// strictly inside its square, less than 10 m above its centre. Writes the depth (when asked) and
// the index; otherwise -1 to the index.
int32 Water_FindAtPosition(const Vector3d* ptPosition, float* pvDepth, int32* pnIndex);
// A ring ripple of a thing entering the water (strength 0: light), unless the last one started
// within 3 m and less than half its lifetime ago.
void Water_AddSplash(const Vector3d* ptPosition, int32 nIndex, int32 nStrength);
// Splash columns and a ripple of an explosion (isExplosion) in body nIndex, or the small splash of
// a shot whose trace hit a body (ptHit).
void Water_AddImpactSplash(int32 isExplosion, const Vector3d* ptPosition, const TraceResult* ptHit, float vStrength,
                           Texture* ptTexture, int32 nIndex);
// Starts a ripple; returns its lifetime.
int32 Water_AddRipple(Water* ptWater, const Vector3d* ptPosition, float vAmplitude, float vMaxRadius, float vDeadRadius);
// Makes the body current for sampling: its first four layers, the phase time and the step.
void Water_CollectLayers(Water* ptWater);
// The current body's surface at (x, y) relative to its centre: depth of z below it, depth fade and
// the normal; vViewDistance 0 for game queries.
void Water_SampleSurface(float* pvDepth, float* pvFade, Vector3* ptNormal, float x, float y, float z,
                         float vViewDistance);
// The body's splash particles.
int32 Water_GetParticleCount(const Water* ptWater);
WaterSplashParticle* Water_GetParticle(const Water* ptWater, int32 nIndex);
// The environment-map record drawn this frame: the chosen slot, the editor map or slot 0.
Envmap* Water_ChooseEnvmap(Water* ptWater);
// The render record of the body seen from a camera position.
struct WaterRenderInfo;
void Water_FillRenderInfo(Water* ptWater, WaterRenderInfo* ptInfo, const Vector3d* ptCamera);
// The module's random generator back to its registration seed (tests).
void Water_ResetRandom(void);
// The last-ripple memories forgotten (tests, level change).
void Water_ForgetRipples(void);
