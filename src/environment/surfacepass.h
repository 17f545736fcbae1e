// The surface pass: small textured, screen-aligned quads (splashes on a water surface) that other
// modules queue into the renderer's sorted drawing with a depth key. Quads are collected into the
// shared dynamic buffers and flushed when the texture changes, so a run of quads with one texture
// costs one draw call.
#pragma once

#include "base/qtypes.h"

// The record queued with each quad (44 bytes).
struct SurfaceQuad {
    float avAnchor[3];  // middle of the top edge, camera-relative, in render units
    float vHalfWidth;   // world units
    float vHeight;      // world units
    uint32 nTexture;    // the Texture record's handle (SurfacePass_TextureHandle), 0 for none
    float avColour[3];
    float vBottomAlpha;
    float vTopAlpha;
};
static_assert(sizeof(SurfaceQuad) == 44, "the quad record is 44 bytes");

// One vertex of a quad: position, colour 0xAARRGGBB, u, v.
struct SurfaceVertex {
    float x, y, z;
    uint32 nColour;
    float u, v;
};

// Adds and clears the pass's texture-stage setup (render start-up and shutdown).
void SurfacePass_Init(void);
void SurfacePass_Shutdown(void);
// The sorted-draw callback: one quad, or null to flush the batch.
void SurfacePass_DrawQuad(void* pxQuad);
// The four vertices of a quad for a camera whose right and up axes (times the world scale) are
// avRight and avUp.
void SurfacePass_BuildQuad(const SurfaceQuad* ptQuad, const float* avRight, const float* avUp, SurfaceVertex* atOut);
// A texture's handle for the quad record (a small table of the textures queued; 0 for none).
uint32 SurfacePass_TextureHandle(void* ptTexture);
// Draw calls the pass has made (tests).
int32 SurfacePass_GetFlushCount(void);
