// Environment maps: pre-rendered pictures of the surroundings that water reflects. A map is plain
// (one square texture) or a cube (six square faces). Maps are made from six in-memory image files
// (the faces of a saved cube map) and saved as six bitmap files "<base>_<f>.bmp".
//
// A cube map holds its six faces as six textures of one edge, face f in aptFace[f] (read by the
// save), and the same six as one cube texture (face f its cube face f) that the water reflects; a
// plain map holds its one texture in aptFace[0]. The record owns them until `Envmap_Free`.
#pragma once

#include "base/matrix3.h"
#include "base/qtypes.h"
#include "base/vector3.h"

struct IDirect3DDevice8;
struct QTask;
struct IDirect3DTexture8;
struct IDirect3DCubeTexture8;

#define ENVMAP_PLAIN 0
#define ENVMAP_CUBE 1
#define ENVMAP_FACES 6
// Content flags: what a capture draws into the map.
#define ENVMAP_SKY 1
#define ENVMAP_TERRAIN 2
#define ENVMAP_RIGID 4
#define ENVMAP_FORESTS 8
#define ENVMAP_SPLINES 16
// The longest base name Envmap_Save takes (its length plus "_%d.bmp" fits 512 bytes).
#define ENVMAP_MAX_BASE 506

struct Envmap {
    IDirect3DTexture8* aptFace[ENVMAP_FACES];  // none while empty
    IDirect3DCubeTexture8* ptCube;              // a cube map's faces as one texture, or none
    Vector3d tCamera;
    Matrix3 tOrientation;
    float vFov;
    int32 nKind;     // ENVMAP_PLAIN or ENVMAP_CUBE
    int32 nContent;  // ENVMAP_SKY ...
    int32 nResolution;
    int32 nFilter;
    int32 isValid;
};

// One entry of an "EnumerateEnvmap" collection and the event's context.
struct EnvmapEntry {
    void* ptTask;
    int32 nOrder;
    int32 nExtra;
};

// The root task type's "EnumerateEnvmap" handler, which passes the event on to every child so that
// a capture started at a level's root reaches every object below it, is the world's
// (`Envmap_EnumerateChildren` in world/magicobj.h).

// True when the map holds its texture(s).
int Envmap_HasTexture(const Envmap* ptMap);
// Writes the six faces of a cube map as "<zBase>_<f>.bmp" (each through a temporary file); a plain
// map writes nothing. Fatal "Environmental map: file name is too long" past ENVMAP_MAX_BASE.
// Returns the faces written.
int32 Envmap_Save(const char* zBase, const Envmap* ptMap);
// Makes the map's texture(s) on the device from image files in memory: six faces of a cube map
// (apxImage[f] of anSize[f] bytes, each checked on its own), image 0 of a plain map. The faces
// must be square and all of the first one's edge. 1 when made; 0 (and the map stays empty) when
// an image is refused or the device made no texture. The valid flag is the caller's.
int Envmap_LoadFromMemory(Envmap* ptMap, IDirect3DDevice8* ptDevice, const void* const* apxImage,
                          const int32* anSize);
// Releases the texture(s) and clears the valid flag. Fatal "Environmental map render: unknown type
// of environmental map" for a kind neither plain nor cube.
void Envmap_Free(Envmap* ptMap);
// The edge of the loaded faces, 0 when empty.
int32 Envmap_GetEdge(const Envmap* ptMap);
