// Cartridge cases: the spent case a gun ejects on each shot, a rigid model that spins and falls for
// 19 ticks and deletes itself. It never collides and is never in the octree: it sits in the
// world's always-drawn list. At most 50 exist at once (the type's pool).
#pragma once

#include "base/matrix3.h"
#include "base/qtypes.h"
#include "base/vector3.h"
#include "world/rigidmodelobj.h"

#define GUNCASING_TICKS 19
#define GUNCASING_GRAVITY 44.600887f  // 9.8 m/s^2 in world units a tick a tick
#define GUNCASING_POOL 50

struct GunCasing {
    RigidDynCubeObj tRigid;
    int32 nTicksLeft;
    Matrix3 tSpin;         // turned into the orientation every tick
    float tVelocity[3];    // world units a tick
};

void GunCasing_RegisterTaskType(void);
void GunCasing_UnregisterTaskType(void);
uint16 GunCasing_GetTaskType(void);

// A case under the parent at the position with that velocity and orientation, showing the named
// model (kept when it is already the case's); isClearModelFlag clears the model part's word (the
// one a muzzle flash reads). Null when the type is not registered or nothing can be made.
GunCasing* GunCasing_Create(QTask* ptParent, const Vector3d* ptPosition, const float* avVelocity,
                            const Matrix3* ptOrientation, const char* zModel, int32 isClearModelFlag);
