// Simulated point objects: short-lived rigid models (debris, fragments, falling pieces) moved by a
// trivial simulation instead of rigid-body physics. Each flies in a straight line under damping and
// gravity, turns with its group's angular velocity and goes after a fixed number of ticks. A
// SimpointObjContainer owns the parameters and steps all its SimpointObj children in its Run; the
// objects are drawn through the world's list of always-drawn objects, not the octree, and never
// collide. A container lives from Simpoint_New until its objects are gone (with delete-when-empty)
// or its parent deletes it; each object lives for the container's lifetime plus one tick.
#pragma once

#include "base/matrix3.h"
#include "base/qtypes.h"
#include "base/vector3.h"
#include "world/rigidmodelobj.h"

#define SIMPOINT_CONTAINER_POOL 32
#define SIMPOINT_NAME_SIZE 16

struct SimpointObjContainer {
    QTask tQTask;
    int32 nLifetime;                      // ticks each object lives
    char zModel[SIMPOINT_NAME_SIZE];      // the objects' LODVirModel
    char zSecondName[SIMPOINT_NAME_SIZE]; // kept for the creator; empty when not given
    float vDamping;                       // applied to every velocity each tick
    int32 nExtra;                         // kept for the creator
    float vGravityA, vGravityB;           // a * b * damping leaves the vertical velocity each tick
    Vector3 vAngularVelocity;             // rotation angles per tick of the whole group
    uint8 isDeleteWhenEmpty;
};

struct SimpointObj {
    RigidDynCubeObj tRigid;
    Vector3 vVelocity;  // world units per tick
    int32 nTicksLeft;
};

void Simpoint_RegisterTaskTypes(void);
void Simpoint_UnregisterTaskTypes(void);
uint16 Simpoint_GetContainerType(void);
uint16 Simpoint_GetObjectType(void);

// A container under the level's object root (ObjectFile_GetRootTask); null, with a warning, when
// there is no root. Names longer than 15 characters are cut to 15 (with a warning) so they fit.
SimpointObjContainer* Simpoint_New(const char* zModel, int32 nLifetime, const char* zSecondName, float vDamping,
                                   int32 nExtra, float vGravityA, float vGravityB, const Vector3* pvAngularVelocity,
                                   uint8 isDeleteWhenEmpty);
// An object of eType (SimpointObj or derived) under the container, with the container's model.
SimpointObj* Simpoint_CreateObject(uint16 eType, SimpointObjContainer* ptContainer, const Vector3d* ptPosition,
                                   const Matrix3* ptOrientation, const Vector3* pvVelocity);
void Simpoint_SetDeleteWhenEmpty(SimpointObjContainer* ptContainer, uint8 isDeleteWhenEmpty);
