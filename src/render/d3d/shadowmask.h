// Shadow masks: for static models whose lighting is precomputed (buildings, walls), an index
// buffer of the triangles that face the shadow light, one range per level of detail. The models
// drawn in a frame queue their mask; the shadow layer then writes 0 into the stencil on those
// triangles, so that a shadow volume reaching into such a model does not darken its lit side twice.
#pragma once

#include "base/matrix3.h"
#include "base/qtypes.h"
#include "base/vector3.h"
#include "platform/d3d8/d3d8.h"

struct LODVirModel;

#define SHADOWMASK_LODS 5

struct ShadowMask {
    IDirect3DIndexBuffer8* ptIndexBuffer;  // null: no light-facing triangle (or no mask built)
    int32 anFirstIndex[SHADOWMASK_LODS];
    int32 anTriangles[SHADOWMASK_LODS];
};

// Builds (or rebuilds) the mask of a model in an orientation; nothing without shadows enabled and
// a shadow light.
void ShadowMask_Build(ShadowMask* ptMask, const Matrix3* ptOrientation, const LODVirModel* ptModel);
void ShadowMask_Free(ShadowMask* ptMask);
// Adds a drawn model to the frame's list (when shadows are on and the mask has triangles).
void ShadowMask_Queue(const LODVirModel* ptModel, const ShadowMask* ptMask, const Vector3d* ptPosition,
                      const Matrix3* ptOrientation, int32 nLod);
// Writes stencil 0 on the queued masks (the shadow layer's first step).
void ShadowMask_DrawQueued(void);
// Frame end: the list emptied.
void ShadowMask_ClearQueue(void);
int32 ShadowMask_GetQueueCount(void);
