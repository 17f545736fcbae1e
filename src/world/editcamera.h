// Scripted cameras: the shots a level designer places for cut-scenes. A camera is a position and
// orientation, a field of view and duration, an optional task it rides with (the link) and one it
// keeps looking at (the target), the time of day, shake and noise, and a screen filter. It draws
// nothing and answers no collision or line test; the cut-scene player reads its fields and moves
// it with EditCamera_FollowTarget and EditCamera_LookAtTarget.
#pragma once

#include "base/matrix3.h"
#include "base/qtypes.h"
#include "base/vector3.h"
#include "task/qtask.h"

#define EDITCAMERA_FILTER_SIZE 32
#define EDITCAMERA_MIN_FOV 0.001f
#define EDITCAMERA_MAX_FOV 3.0f
#define EDITCAMERA_MAX_LEVEL_ID 4095
#define EDITCAMERA_GROUP_BIT 0x4000000u

struct EditCamera {
    QTask tQTask;
    Vector3d tPosition;
    float vDuration;
    float vAlpha, vBeta, vGamma;
    Vector3d tLinkPosition;      // the link task's placement at the last update
    Matrix3 tLinkOrientation;
    float vFov;
    int32 nLinkId;    // level task id, -1 none
    int32 nTargetId;  // level task id, -1 none
    uint8 isSmoothToNext;
    uint8 isUpdateLink;
    uint8 isUpdateTarget;
    float vTimeOfDay;  // -1: the level's own
    QTaskRef* aptOwned[3];
    uint8 bReserved;
    char zFilter[EDITCAMERA_FILTER_SIZE];
    int32 nFilterType;
    float vNoise;
    float avFilterColour[3];
    float vCameraShake;
};

void EditCamera_RegisterTaskType(void);
void EditCamera_UnregisterTaskType(void);
uint16 EditCamera_GetType(void);

// Carries the camera along with the link task: the offset and turn relative to the link frame of
// the last update are kept. Nothing happens for an id that names no task with a camera target.
void EditCamera_FollowTarget(int32 nLinkId, Vector3d* ptPosition, Matrix3* ptOrientation, const Vector3d* ptLinkPosition,
                             const Matrix3* ptLinkOrientation);
// The orientation that looks from the position at the target task (columns: right, -up, forward);
// its change counter is left as it is.
void EditCamera_LookAtTarget(int32 nTargetId, const Vector3d* ptPosition, Matrix3* ptOrientation);
