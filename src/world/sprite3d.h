// Sprite3D: a camera-facing billboard of a sprite-set glyph placed in the world octree, drawn when
// the render visit enters it: its position is projected, its half extents scaled by the depth, and
// the quad queued in a render list that grows with the depth so that farther billboards go to
// higher lists. Records come from the type's pool of 100 (more come from the heap).
#pragma once

#include "base/qtypes.h"
#include "base/vector3.h"
#include "world/qobj.h"

struct Font;

struct Sprite3D {
    DynCubeObj tObj;
    float vHalfWidth, vHalfHeight;  // world units
    Vector3 tVector;                // given at creation and kept; drawing does not read it
    int32 nGlyph;                   // glyph index of the sprite set, 0 at creation
    const Font* ptSpriteSet;
    uint32 nFlags;                  // strip flags
    World* ptWorld;                 // the world it was added to
};

#define SPRITE3D_POOL 100

void Sprite3D_RegisterTaskType(void);
void Sprite3D_UnregisterTaskType(void);
uint16 Sprite3D_GetType(void);
// Added to the world's octree at the position, with the larger half extent as radius.
Sprite3D* Sprite3D_New(const Vector3* ptVector, World* ptWorld, const Vector3d* ptPosition, float vHalfWidth,
                       float vHalfHeight, const Font* ptSpriteSet, uint32 nFlags);
void Sprite3D_Delete(Sprite3D* ptSprite);
// The Enter handler: draws the billboard with the active transformation context.
void Sprite3D_Draw(QTask* ptQTask, void* pxContext);
// The render list of a depth: 0 below 1, then 8 lists per doubling (from the float's bits).
int32 Float_Log2Bucket(float v);
