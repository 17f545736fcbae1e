// Polygon lists: a DynCubeObj that draws a small set of textured, coloured triangles its creator
// owns (decals, aiming dots, muzzle flashes, bird flocks, blob shadows). The render visit's Enter
// puts it into the viewport's sorted drawing by its depth; drawn back to front, it reaches the
// render method "PolyListDynCubeObjPrimitive", whose Direct3D implementation writes the triangles
// into the dynamic vertex ring in batches of at most 63, one batch per run of triangles of one
// texture. Vertices are relative to the object's position and orientation.
#pragma once

#include "base/matrix3.h"
#include "base/qtypes.h"
#include "base/vector3.h"
#include "world/qobj.h"

struct Texture;
struct QReference;

// One triangle: its corners' positions and colours (shared records of the creator), texture
// coordinates and alphas, and the texture (none: the colours alone).
struct PolyListPolygon {
    const float* apvVertex[3];  // 3 floats each
    const float* apvColour[3];  // red, green, blue 0..1
    float avU[3], avV[3];
    float avAlpha[3];
    int32 anUnused[3];
    const Texture* ptTexture;
    int32 nUnused;
};

// Strip flags the polygon lists read.
#define POLYLIST_ADDITIVE 0x8
#define POLYLIST_SUBTRACTIVE 0x10
#define POLYLIST_DOUBLE 0x200000  // the texture colour doubled
// Triangles of one draw: the ring lock of 192 vertices.
#define POLYLIST_BATCH_TRIANGLES 63

struct PolyListDynCubeObj {
    DynCubeObj tObj;
    World* ptWorld;
    PolyListPolygon* ptPolygons;
    Matrix3 tOrientation;
    int32 nUserWord;
    int32 nPolygons;  // 0 draws nothing
    uint32 nFlags;
    int32 isTint;        // colours replaced by the environment's ambient colour
    int32 isAlwaysDrawn; // in the world's always-drawn list instead of the octree
    int32 isCull;        // back faces culled
    int32 anCreatorWord[2];
    int32 isCurrentProjection;  // 1: the active transformation context
    QReference* ptOwner;        // asked for the fog sphere, or null
};

void PolyListDynCubeObj_RegisterTaskType(void);
void PolyListDynCubeObj_UnregisterTaskType(void);
uint16 PolyListDynCubeObj_GetType(void);
int32 PolyListDynCubeObj_GetPrimitiveMethod(void);
PolyListDynCubeObj* PolyListDynCubeObj_Create(QTask* ptParent, World* ptWorld, const Vector3d* ptPosition,
                                              const Matrix3* ptOrientation, PolyListPolygon* ptPolygons,
                                              int32 nPolygons, uint32 nFlags, int32 isAlwaysDrawn, int32 isTint,
                                              int32 isCull, int32 nCreatorWord1, int32 nCreatorWord2);
void PolyListDynCubeObj_SetPosition(PolyListDynCubeObj* ptObject, const Vector3d* ptPosition);
const Vector3d* PolyListDynCubeObj_GetPosition(const PolyListDynCubeObj* ptObject);
void PolyListDynCubeObj_SetOrientation(PolyListDynCubeObj* ptObject, const Matrix3* ptOrientation);
void PolyListDynCubeObj_SetUserWord(PolyListDynCubeObj* ptObject, int32 nWord);
// The Enter handler (an entry in the current sorted-drawing list; none without a list), and the
// sorted drawing's call (a data block holding the object) that runs the current mode's method.
void PolyListDynCubeObj_EnterHandler(QTask* ptQTask, void* pxContext);
void PolyListDynCubeObj_SortedDraw(void* pxData);
// "PolyListDynCubeObjPrimitive" of the Direct3D mode.
int32 PolyListDynCubeObj_Draw(void* pxObject);
// The packed colour of a corner: alpha and each channel (scale x colour + offset) x 255, held to
// 0..255.
uint32 PolyListDynCubeObj_PackColour(const float* avColour, float vAlpha, const float* avScale, const float* avOffset);
