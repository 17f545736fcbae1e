// Objects moved by keyframe animations. An AnimRigidDynCubeObj is a rigid object whose motion the
// channels of its AnimTask give entirely: velocities and accelerations in the world or its own
// frame, angular velocity and acceleration, and an optional parent (by level task id) it moves
// with. An AnimScaleTask is an AnimTask whose playback speed is scaled (0.1 plays one step a tick).
// AnimSound is an animation trigger that plays a named sound where the trigger fired, or attached
// to the animated object.
#pragma once

#include "base/matrix3.h"
#include "base/qtypes.h"
#include "world/anim/animtask.h"
#include "world/rigidmodelobj.h"

// The channels of an AnimRigidDynCubeObj.
enum {
    ANIMRIGID_POSITION = 0,         // Xw, Yw, Zw: the position the motion accumulates
    ANIMRIGID_WORLD_VELOCITY = 3,   // dXw..: 1/1024 world unit a step
    ANIMRIGID_WORLD_ACCEL = 6,
    ANIMRIGID_OBJECT_VELOCITY = 9,  // dXo..: in the object's frame
    ANIMRIGID_OBJECT_ACCEL = 12,
    ANIMRIGID_SPIN = 15,            // dAlpha..: value * pi / (1024 * 4096) radians a step
    ANIMRIGID_SPIN_ACCEL = 18,
    ANIMRIGID_PARENT = 21,          // level task id of the parent, 0 or out of range for none
    ANIMRIGID_CHANNELS = 22
};

struct AnimRigidDynCubeObj {
    RigidDynCubeObj tRigid;
    Matrix3 tStartOrientation;
    Matrix3 tRelativeOrientation;
};

// Its keyframe: position and orientation.
struct AnimRigidKeyframe {
    Vector3d tPosition;
    Matrix3 tOrientation;
};

struct AnimScaleTask {
    AnimTask tAnimTask;
    float vScale;        // 1.0 at creation
    float vAccumulator;
};

// The trigger's parameter block.
struct AnimSoundParameters {
    char zSound[32];
    uint8 isAttach;
};

void AnimRigidDynCubeObj_RegisterTaskType(void);
void AnimRigidDynCubeObj_UnregisterTaskType(void);
uint16 AnimRigidDynCubeObj_GetTaskType(void);
void AnimScaleTask_RegisterTaskType(void);
void AnimScaleTask_UnregisterTaskType(void);
uint16 AnimScaleTask_GetTaskType(void);
// The scale of the AnimScaleTask of a level task id (0 when the id names none); setting one of an
// id that names none does nothing.
float AnimScaleTask_GetScale(int32 nLevelId);
void AnimScaleTask_SetScale(int32 nLevelId, float vScale);
void AnimSound_RegisterTaskType(void);
void AnimSound_UnregisterTaskType(void);
uint16 AnimSound_GetTaskType(void);

// One animation step of the object with the channel values (isFirst on the first of a playback).
void AnimRigidDynCubeObj_Step(AnimRigidDynCubeObj* ptObject, float* avChannel, int isFirst);
// The steps an AnimScaleTask advances in a tick (its accumulator kept below 0.1).
int32 AnimScaleTask_Advance(AnimScaleTask* ptTask);
