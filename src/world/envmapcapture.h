// Environment-map capture (`EnvMap_*`): the objects a world gathered for an environment map
// ("EnumerateEnvmap" fills a vector of RigidEnvmapEntry, world/rigidmodelobj.h) drawn from one
// point into the six faces of a cube texture, or from one camera into a square texture; each
// object draws itself when it receives "DrawEnvmap". A preview shows the faces on screen.
//
// Each face is drawn into a render target of its own and copied into the cube (a cube is never a
// target). The captures interrupt the frame's scene and continue it afterwards. A Direct3D call
// that fails (a texture, target or depth surface the device does not make) leaves the capture
// without its texture: the result is null, the device's targets and scene as they were.
#pragma once

#include "base/objectvector.h"
#include "base/qtypes.h"
#include "base/vector3.h"

struct IDirect3DBaseTexture8;
struct IDirect3DCubeTexture8;
struct IDirect3DSurface8;
struct IDirect3DTexture8;
struct D3DSURFACE_DESC;
struct TransContext;

// The kinds of gathered entries: opaque objects are drawn before transparent ones.
#define ENVMAP_ENTRY_OPAQUE 2
#define ENVMAP_ENTRY_TRANSPARENT 3

#define ENVMAP_PREVIEW_QUAD 256  // the edge of a preview quad in pixels

// What EnvMap_PreviewFaces shows: the cube and the mode (0: the cube as one quad, 1: the six
// faces as a cross). The six face textures of mode 1 belong to the record until the next call of
// mode 1 or EnvMap_FreePreview.
struct EnvMapPreview {
    IDirect3DCubeTexture8* ptCube;
    int32 nMode;
    IDirect3DTexture8* aptFace[6];
};

// Draws the gathered objects into the current render target in one scene: target and depth
// cleared (black, 1.0), opaque entries first, stencil shadows off meanwhile.
void EnvMap_DrawFace(QObjectVector* ptList);
// An n x n cube texture (X8R8G8B8, managed, one level) of the gathered objects seen from the
// capture point; k is the projection factor (1: the 90-degree view that fills a face). Null in
// *pptCube when the device made no cube, target or depth surface, or n is not 1 to 2048.
void EnvMap_CaptureCube(QObjectVector* ptList, const Vector3d* ptPoint, float vK, int32 n,
                        IDirect3DCubeTexture8** pptCube);
// An n x n texture of the gathered objects seen along the camera's forward axis from its
// position (the 90-degree view); the active camera and the current render view are kept.
void EnvMap_CaptureView(const TransContext* ptCamera, QObjectVector* ptList, int32 n,
                        IDirect3DTexture8** pptTexture);
// Draws the preview on the back buffer (nothing without a cube or for another mode).
void EnvMap_PreviewFaces(EnvMapPreview* ptPreview);
// Releases the preview's face textures.
void EnvMap_FreePreview(EnvMapPreview* ptPreview);
// A screen-space quad at (x, y) of w x h pixels showing the texture from (0, 0) to (1, 1).
void EnvMap_DrawQuad(float x, float y, float w, float h, IDirect3DBaseTexture8* ptTexture);
// The device states of the quad pass.
void EnvMap_SetQuadStates(void);
// Writes the whole surface as a bitmap file (the faces' file kind) through the temporary-file
// commit. The description gives the surface's size; 1 when written.
int EnvMap_SaveSurface(IDirect3DSurface8* ptSurface, const D3DSURFACE_DESC* ptDesc, const char* zFileName);
