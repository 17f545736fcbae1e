// The origin marker: an editor object that fixes the origin of the world's octree coordinates.
// Its first parameter update takes its position (each coordinate truncated toward zero, then made
// even by clearing the lowest bit) as the base origin and writes it into the world record; later
// moves only change the published shift, base origin minus current origin, on the three axes.
#pragma once

#include "base/qtypes.h"
#include "base/vector3.h"
#include "world/rigidmodelobj.h"

struct World;

struct Origo {
    RigidDynCubeObj tRigid;
    World* ptWorld;
    Vector3d tPositionParam;  // "Position"
    int32 anCurrent[3];
    int32 anBase[3];
    int32 isInitialised;
};

void Origo_RegisterTaskType(void);
void Origo_UnregisterTaskType(void);
uint16 Origo_GetType(void);
// The origin of a position: each coordinate truncated toward zero with its lowest bit cleared.
void Origo_OriginOf(const Vector3d* ptPosition, int32* anOrigin);
// What the last update published: the position and base origin - current origin.
const Vector3d* Origo_GetPublishedPosition(void);
const int32* Origo_GetShift(void);
