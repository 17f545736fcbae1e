// Tracer bullets: the visible streak of every sixth bullet of a weapon whose type names a tracer
// texture. A tracer is a `Tracerbullet` object (parent DynCubeObj) in the world's out-of-tree list
// that flies from the muzzle to where its bullet stopped at the weapon type's tracer speed and
// deletes itself when it has flown that far.
#pragma once

#include "base/matrix3.h"
#include "base/qtypes.h"
#include "base/vector3.h"
#include "world/polylist.h"
#include "world/qobj.h"

struct GameTexture;
struct World;

#define TRACER_INVISIBLE_RUN 40960.0f  // 10 m of flight before a tracer shows
#define TRACER_LENGTH 61440.0f         // the streak: 15 m
#define TRACER_WIDTH 122.88f           // 3 cm
#define TRACER_RADIUS 4096.0f          // 1 m

struct Tracerbullet {
    DynCubeObj tObj;
    Matrix3 tOrientation;  // the third axis along the flight, the first horizontal
    Vector3d tCurrent;
    float avVelocity[3];  // world units a tick
    float vSpeed;         // world units a tick
    float vLength;        // the distance to fly
    float vTravelled;
    GameTexture* ptTexture;
    World* ptWorld;  // the world whose out-of-tree list holds it, or null
    PolyListDynCubeObj* ptPolyObject;  // draws the streak (its child), null without a world
    PolyListPolygon atPolygon[4];      // the shared streak with this tracer's texture
};

void Tracerbullet_RegisterTaskType(void);
void Tracerbullet_UnregisterTaskType(void);
uint16 Tracerbullet_GetTaskType(void);

// A tracer under the parent from start to end at vSpeed metres a second; null (nothing made) when
// start and end coincide or the type is not registered.
Tracerbullet* Tracerbullet_Create(const Vector3d* ptEnd, QTask* ptParent, const Vector3d* ptStart,
                                  GameTexture* ptTexture, float vSpeed);
// True when the tracer has flown far enough from the muzzle to be drawn.
int Tracerbullet_IsShown(const Tracerbullet* ptTracer);
// True when the streak is to be drawn from the active view: shown, and not crossing the camera
// plane with its one visible end on the screen.
int Tracerbullet_IsDrawn(const Tracerbullet* ptTracer);
