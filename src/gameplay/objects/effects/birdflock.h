// Bird flocks: a level decoration of up to 100 birds that wheel around a point in the sky. Each
// bird follows a smooth closed path made of three slow sine oscillators and is drawn as four flat
// triangles, a small body with two beating wings, in the renderer's global blend colour. The birds
// move and are drawn only while the flock's centre lies within the cutoff distance in front of the
// camera; nothing in the game reads their state and they are not saved (after a load they start
// again from the centre).
//
// All storage is inside the task record (100 birds, 1200 vertices, 400 triangles) and the polygon
// object points at it: nothing is allocated per tick or frame.
//
// Every flock draws from one generator of its own, separate from the game's; it is seeded at
// registration and again at the first flock of every level, so that a replayed level flies the
// same paths whatever ran before it in the process (flocks share it in creation order).
#pragma once

#include "base/qtypes.h"
#include "base/vector3.h"
#include "world/polylist.h"
#include "world/qobj.h"

#define BIRDFLOCK_MAX 100
#define BIRDFLOCK_VERTICES (12 * BIRDFLOCK_MAX)
#define BIRDFLOCK_TRIANGLES (4 * BIRDFLOCK_MAX)

struct BirdOscillator {
    int32 nTick;
    int32 nPeriod;  // ticks
};

struct Bird {
    Vector3 tPosition;   // relative to the flock's centre, world units
    Vector3 tDirection;  // unit vector of the last movement, or zero
    BirdOscillator atOsc[3];  // A, B, C
};

struct BirdFlock {
    DynCubeObj tDynCubeObj;
    Vector3d Position;       // "Position"
    float vRadius;           // "Radius (meter)", 100
    float vCutoffDistance;   // "Cutoff Distance (meter)", 1000
    int32 nIndividuals;      // "Individuals (max 100)", 10
    int32 isVisible;         // set by every draw
    int32 isLinked;          // in the world's always-drawn list
    Bird atBird[BIRDFLOCK_MAX];
    Vector3 atVertex[BIRDFLOCK_VERTICES];  // relative to Position
    float tColour[3];
    PolyListPolygon atTriangle[BIRDFLOCK_TRIANGLES];
    PolyListDynCubeObj* ptPolyList;
};

void BirdFlock_RegisterTaskType(void);
void BirdFlock_UnregisterTaskType(void);
uint16 BirdFlock_GetTaskType(void);

// The tick (moves the birds while the flock is visible), the vertices of a draw, and the depth
// test of a draw: exposed so that tests and benchmarks run them without a renderer.
void BirdFlock_Tick(BirdFlock* ptFlock);
void BirdFlock_BuildVertices(BirdFlock* ptFlock);
// isVisible from the depth of the centre along the view axis; returns it.
int32 BirdFlock_SetDepth(BirdFlock* ptFlock, float vDepth);
// The sine of p turns from the engine's table (p >= 0).
float BirdFlock_TableSine(float p);
// The generator back at its seed, and its three words.
void BirdFlock_ResetRandom(void);
void BirdFlock_GetRandomState(uint32* anState);
