// Muzzle flashes: the short burst of light at the muzzle of the weapon in the shooter's hands,
// made by the gun fire type on each shot. A flash is a polygon list of two quads in its own frame
// (the weapon object's): a square across the barrel (the front texture) and a strip along it (the
// side texture), blended by how squarely the viewer looks down the barrel. It sits in the world's
// always-drawn list, is drawn with alpha 1.0, 0.7, 0.4 and 0.1 on its first four ticks after its
// first draw, and deletes itself.
#pragma once

#include "base/qtypes.h"
#include "task/qtask.h"
#include "world/polylist.h"

struct GameTexture;
struct ModelObj;

#define MUZZLEFLASH_FADE 0.3f     // alpha lost each tick once drawn
#define MUZZLEFLASH_GROWTH 0.02f  // size gained each tick once drawn

struct MuzzleFlash {
    PolyListDynCubeObj tPolyList;
    float tColour[4];        // (1, 1, 1, alpha) for every corner
    float atVertex[8][3];    // 0-3 the front quad, 4-7 the side quad, in the flash's frame
    PolyListPolygon atTriangle[4];
    float vSize;             // grows by MUZZLEFLASH_GROWTH a tick
    float vStartSize;
    GameTexture* ptFrontTexture;  // none: nothing is drawn
    GameTexture* ptSideTexture;   // none: the front quad always in full
    int32 nWeaponObject;     // which of the owner's weapon objects carries it (0 or 1)
    int32 isDrawn;           // set by the first draw; only a drawn flash fades
    int32 nModelFlag;        // the weapon object's model-part word: a larger front quad when set
};

// The answer of "GetWeaponObject": the n-th weapon object of the owner's weapon model (the model
// part whose point 2 is the muzzle and point 3 the casing port), or null.
struct WeaponObjectRequest {
    ModelObj* ptObject;   // out
    int32 nIndex;         // in: 0 or 1
    int32 isFirstPerson;  // out: the object belongs to the first-person view model
};

void MuzzleFlash_RegisterTaskType(void);
void MuzzleFlash_UnregisterTaskType(void);
uint16 MuzzleFlash_GetTaskType(void);

// A flash of that size under the owner (the shooter's weapon handler) on its weapon object
// nWeaponObject; null (nothing made) when both textures are missing or the type is not registered.
MuzzleFlash* MuzzleFlash_Create(GameTexture* ptFront, GameTexture* ptSide, QTask* ptOwner, float vSize,
                                int32 nWeaponObject);
// Fills the triangles for a view along vViewDir (a world unit vector); the number drawn (0, 2 or 4).
int32 MuzzleFlash_Build(MuzzleFlash* ptFlash, const float* avViewDir);
