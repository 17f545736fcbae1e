// Portal projection and clipping: the screen rectangle of one portal of a room's mesh, as the
// sectors' visibility walk follows portals from room to room (sector.h). The portal is clipped by
// the near plane and the four edges of the view, so a portal partly behind the camera or off the
// screen gives the rectangle of what is left of it.
#pragma once

#include "base/qtypes.h"

struct ModelFileMesh;
struct ModelObj;
struct ModelPortal;
struct RenderViewClip;
struct TransContext;

// Projects the portal of ptMesh (placed by m) under the view C clipped to ptClip. 0 when a vertex
// or triangle index is out of range, when no vertex lies in front of the near depth, or when the
// portal is seen from its back farther than the back-face distance; else 1 with the rectangle (min
// x, min y, max x, max y) in avOut, which is inverted (min above max) when nothing of it is left.
int PortalClip_Project(const ModelFileMesh* ptMesh, const ModelPortal* ptPortal, const ModelObj* m,
                       const TransContext* C, const RenderViewClip* ptClip, float* avOut);
