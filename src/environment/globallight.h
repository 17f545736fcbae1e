// The global light: one `GlobalLight` task per level holds the lighting by time of day for five
// object categories (0 is the terrain): an ambient colour, a fog colour and a fog density, plus the
// sky colour and the water's ambient and colour. Its `GlobalLightKeyframe` children give these at
// given times. Before each view the pre-draw hook interpolates them at the camera's time of day,
// writes them to the renderer's fog and to the light tables below, and moves every flat sky to the
// same time. The last created global light is the current one.
//
// The light tables (scene ambient, per-category ambient, fog colour and fog value, sky colour) are
// kept here for the drawing code and the AI's visibility to read.
#pragma once

#include "base/qtypes.h"
#include "task/qtask.h"

struct CameraChoice;
struct World;

#define GLOBALLIGHT_CATEGORIES 5

struct GlobalLightCategory {
    float avAmbient[3];
    float avFogColour[3];
    float vFogDensity;
    float avScale[9];  // kept, not read
};

struct GlobalLightKeyCategory {
    float avAmbient[3];
    float avFogColour[3];
    float vFogDensity;
    float avMore[9];  // kept, not read
    int32 nLink;      // -1, or the category whose ambient, fog colour and density it copies
};

struct GlobalLight {
    QTask tQTask;
    World* ptWorld;
    float avSky[3];
    float avWaterAmbient[3];
    float avWaterColour[3];
    float vRadiosityIntensity, vRadiosityGamma, vRadiosityFadeout, vRadiositySoftness;
    GlobalLightCategory atCategory[GLOBALLIGHT_CATEGORIES];
    float vEarliest, vLatest;
    float vCurrentTime;
    float avFilterAmbient[3];
    float avFilterScale[3];
    float vFilterGamma;
    uint8 isTerrainShadows;
    uint8 isResetFilter;     // push button
    uint8 isUpdateTextures;  // push button
};

struct GlobalLightKeyframe {
    QTask tQTask;
    float avSky[3];
    float avWaterAmbient[3];
    float avWaterColour[3];
    float vTime;
    float vAppliedTime;
    GlobalLightKeyCategory atCategory[GLOBALLIGHT_CATEGORIES];
    uint8 isLinkAll;  // push button
};

// The values the pre-draw hook last wrote, for the drawing code and the AI.
struct GlobalLightTables {
    float avSceneAmbient[3];
    float aavAmbient[GLOBALLIGHT_CATEGORIES][3];
    float aavFogColour[GLOBALLIGHT_CATEGORIES][3];
    float avFog[GLOBALLIGHT_CATEGORIES];  // density x 0.0005
    float avSky[3];
};

void GlobalLight_RegisterTaskType(void);
void GlobalLight_UnregisterTaskType(void);
uint16 GlobalLight_GetType(void);
uint16 GlobalLightKeyframe_GetType(void);
// The current global light (the last created), or null.
GlobalLight* GlobalLight_GetCurrent(void);
// Interpolates the keyframes at the light's current time.
void GlobalLight_Apply(GlobalLight* ptLight);
// The pre-draw hook: the camera's time of day applied and written to the renderer.
void GlobalLight_PreDraw(CameraChoice* ptCamera);
const GlobalLightTables* GlobalLight_GetTables(void);
// The world's ambient slot: category 0's ambient of the current global light, (1, 1, 1) without one.
void GlobalLight_GetAmbientColour(float* avColour);
// The time of the keyframe last updated in the editor.
float GlobalLight_GetEditorTime(void);
