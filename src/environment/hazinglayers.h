// Haze layers: horizontal slabs of fog between two heights, each inside an axis-aligned box of the
// world octree (ground mist in a valley, smoke over a camp). The octree's camera-cube and visit
// events push a layer onto the active list and pop it again, so the list is a stack of the layers
// around the camera and of those being visited. Every drawn object copies the active list into the
// frame haze store, which the render visit empties at the start of each frame.
//
// Records. `Hazinglayers` is the layer (a world object registered by its box); `EditHazinglayer`
// is the editor object of a level file that keeps one layer. Module state: the active list (10
// entries) and the frame store (10000 entries); both are bounded: layers or entries beyond them are
// left out, never written past the end.
//
// The fog's depth term uses `Float_Log2Bucket`, which lives with the world's sprites (the world
// draws with it too and may not include this folder).
#pragma once

#include "base/qtypes.h"
#include "base/vector3.h"
#include "world/qobj.h"
#include "world/sprite3d.h"  // Float_Log2Bucket

struct World;

#define HAZINGLAYERS_MAX_ACTIVE 10
#define HAZINGLAYERS_FRAME_STORE 10000

struct Hazinglayers {
    DynCubeObj tObj;  // in the octree by its box
    World* ptWorld;
    float vDensity;  // fog per world unit of path
    double vMinZ, vMaxZ;
    float avColour[3];
    int32 isActive;  // in the active list through its camera cube
};

struct EditHazinglayer {
    DynCubeObj tObj;
    Hazinglayers* ptHaze;
    Vector3d tPosition;
    Vector3d tBoxMin, tBoxMax;
    int32 nLevel;
    float vDensity;
    double vMinZ, vMaxZ;
};

void Hazinglayers_RegisterTaskType(void);
void Hazinglayers_UnregisterTaskType(void);
uint16 Hazinglayers_GetType(void);

// A new layer (a task without parent) registered in the current world by its box; no colour is black.
Hazinglayers* Hazinglayers_New(const Vector3d* ptMin, const Vector3d* ptMax, const float* avColour, float vDensity,
                               double vMinZ, double vMaxZ);
void Hazinglayers_Update(Hazinglayers* ptLayer, const Vector3d* ptMin, const Vector3d* ptMax, const float* avColour,
                         float vDensity, double vMinZ, double vMaxZ);
void Hazinglayers_Delete(Hazinglayers* ptLayer);

// Appends the active list to the frame store; where the copy starts and how many entries it has
// (fewer, or none, when the store is full).
void Hazinglayers_CollectActive(Hazinglayers* const** ppptLayers, int32* pnCount);
// Empties the frame store (the world's slot at the start of every frame).
void Hazinglayers_ResetFrame(void);
// The layers now on the active list (at most HAZINGLAYERS_MAX_ACTIVE stored).
int32 Hazinglayers_GetActiveCount(void);
// Entries of the frame store in use.
int32 Hazinglayers_GetFrameCount(void);

// The haze between eye and point through the listed layers: the amount and the blended colour.
void Hazinglayers_AccumulateFog(const Vector3d* ptEye, const Vector3d* ptPoint, Hazinglayers* const* aptLayers,
                                int32 nCount, float* pvAmount, float* avColour);
// The fog amount (0..1) of a point seen from the active camera at a depth; no list: the active one.
float Hazinglayers_ComputeFog(Hazinglayers* const* aptLayers, int32 nCount, const Vector3d* ptPoint, float vDepth,
                              float vFogScale);

void EditHazinglayer_RegisterTaskType(void);
void EditHazinglayer_UnregisterTaskType(void);
uint16 EditHazinglayer_GetType(void);
