// Lens flares: the glare of a distant light seen through the camera. A Lensflare task names the
// light's direction and colour; its LensflareItem children are the flare's discs and rings, each a
// textured square on the line from the light's screen point through the screen centre. The flare
// fades in and out with the light's visibility, tested against the world. The render visit walks
// a lens flare in the world's always-drawn list like an object, so the record starts as one.
#pragma once

#include "base/qtypes.h"
#include "base/vector3.h"
#include "render/texture.h"
#include "world/qobj.h"

struct World;

#define LENSFLARE_TEXTURES 10
// Additive, depth test without writing, linear filtering.
#define LENSFLARE_ITEM_FLAGS 0x1040008u

struct Lensflare {
    DynCubeObj tObj;  // the always-drawn list's links and the render list (0)
    World* ptWorld;
    Vector3 tDirection;  // towards the light
    Vector3 tColour;
    int32 nDirlightId;   // level task id of the directional light, -1: the parent
    float vVisibility;   // smoothed 0..1
};

struct LensflareItem {
    QTask tQTask;
    World* ptWorld;
    float vSize;      // half size of the square in pixels
    float vPosition;  // on the flare axis: 0 at the light, 1 at the mirrored point
    Vector3 tColour;
    Texture* ptTexture;  // the flare texture of the sprite index, or none
    int32 nSpriteIndex;  // 0..9
    uint8 isMirror;      // four mirrored quarters
};

void Lensflare_RegisterTaskTypes(void);
void Lensflare_UnregisterTaskTypes(void);
uint16 Lensflare_GetType(void);
uint16 LensflareItem_GetType(void);
// The ten flare textures "<prefix>0.tex" .. "<prefix>9.tex", those present; and their release.
void Lensflare_LoadTextures(const char* zPrefix);
void Lensflare_FreeTextures(void);
const Texture* Lensflare_GetTexture(int32 nIndex);
void Lensflare_SetEnabled(int32 isEnabled);
int32 Lensflare_IsEnabled(void);
// The Enter handler: draws the flare with the active transformation context.
void Lensflare_Draw(QTask* ptQTask, void* pxContext);
