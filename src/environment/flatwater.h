// Flat water: an endless horizontal water plane at one height (a sea or a lake to the horizon),
// drawn in screen space like the flat sky. A `FlatWater` task is never in the octree: it links
// itself into the world's list of out-of-tree objects, whose Enter handlers run every frame, and
// publishes its height as the level's flat-water height. Its `FlatWaterLayer` children are
// scrolling texture layers.
//
// Each frame the part of the view where the plane is seen up to its "Distance" is one convex
// screen polygon (the viewport cut by the projected far edge of the plane, with extra points on
// the left and right borders that crowd towards the horizon); every layer draws it once with
// texture coordinates where each point's view ray meets the plane, and after the last layer the
// same polygon is drawn once more as distance fog.
#pragma once

#include "base/qtypes.h"
#include "render/texture.h"
#include "world/qobj.h"

struct QTaskList;
struct QVertex;
struct RenderViewClip;
struct TransContext;
struct World;

#define FLATWATER_NAME_SIZE 256
// The polygon: the viewport's four corners, two ends of the far edge and two border points of
// each of the nine shifted edges at most; its strip repeats a point at most once for each other.
#define FLATWATER_MAX_POINTS 32
#define FLATWATER_MAX_STRIP (2 * FLATWATER_MAX_POINTS)
// A camera nearer the plane than this (0.1 m) draws nothing.
#define FLATWATER_MIN_HEIGHT 409.6
// The strip flags of a layer and of the fog pass (unsorted, vertex alpha, filtered, wrapped; the
// layers write depth).
#define FLATWATER_LAYER_FLAGS 0x51420000u
#define FLATWATER_FOG_FLAGS 0x51400000u

struct FlatWater {
    DynCubeObj tObj;
    World* ptWorld;  // the world current at creation
    double vZPos;    // world units
    float vDistance;  // metres to the far edge
    float vFogAmount;  // kept and saved; the drawing does not read it
    float avFogColour[3];
    QTaskList* ptLinkedList;  // the out-of-tree list it is in, or null
};

struct FlatWaterLayer {
    QTask tQTask;
    Texture tTexture;
    int32 isLoaded;
    char zLoadedName[FLATWATER_NAME_SIZE];
    char zTextureName[FLATWATER_NAME_SIZE];
    float vScale;            // texture repeats per world unit
    float vSpeedX, vSpeedY;  // texture widths per tick
    float vOffsetU, vOffsetV;  // kept in 0..1
    float vAlpha;
    float avColour[3];
};

void FlatWater_RegisterTaskType(void);
void FlatWater_UnregisterTaskType(void);
uint16 FlatWater_GetType(void);
uint16 FlatWaterLayer_GetType(void);

// The mean "Color" of the layers as the last update of a flat water found it.
void FlatWater_GetMeanColour(float* avColour);

// The screen polygon of the plane seen from the camera in the view, as a triangle strip of
// (x, y) pairs (room for FLATWATER_MAX_STRIP); its vertex count (0 when nothing of the plane
// within its distance is in view).
int32 FlatWater_BuildPolygon(const FlatWater* ptWater, const TransContext* ptCamera, const RenderViewClip* ptView,
                             float* avScreen);
// The vertices of the polygon for a layer, or for the fog pass when the layer is null: each
// point's texture coordinates and depth where its view ray meets the plane.
void FlatWater_BuildVertices(const FlatWater* ptWater, const FlatWaterLayer* ptLayer, const TransContext* ptCamera,
                             const float* avScreen, int32 nPoints, QVertex* atOut);
