// BinocularOverlay: the picture of binoculars and thermal sights while zoomed - the frame sprite
// ("binoculars.spr", or "infravision.spr" while the game's infravision is on), and without
// infravision a range readout, a compass tape and markers on the humans in view.
//
// Life cycle. A zoom with this overlay type creates it under the weapon handler when it zooms in
// and the handler deletes it when the zoom ends. While it exists the game's camera comes nearer
// (0.3 m) once the range is a metre or more; its Delete gives the camera its near distance back.
// The weapon handler places it each drawn frame (`Weapon_PositionOverlay`).
#pragma once

#include "base/matrix3.h"
#include "base/qtypes.h"
#include "base/vector3.h"
#include "task/qtask.h"

#define BINOCULAR_TARGETS 10
#define BINOCULAR_RANGE 4096000.0  // 1000 m
#define BINOCULAR_FORGET_MS 3000

// One tracked human.
struct BinocularTarget {
    QTask* ptHuman;  // null = free
    int32 isDead;
    int32 isFriend;  // the human's team is not 1
    int32 nLineOfSight;
    int32 isSeen;    // this frame
    float vSize;
    float vDepth;
    int64 nLastSeen, nFirstSeen;  // milliseconds of the game's clock
    float vScreenX, vScreenY;
};

// What a projection needs of the camera: rows of the camera matrix, position, focal lengths and
// the screen centre.
struct BinocularCamera {
    float avRow[3][3];
    Vector3d tPosition;
    float vFocalX, vFocalY, vCentreX, vCentreY;
};

struct BinocularOverlay {
    QTask tQTask;
    Matrix3 tOrientation;
    Vector3d tPosition;
    Vector3 tForward;
    BinocularTarget atTarget[BINOCULAR_TARGETS];
    int32 isShowRange;  // 1
    double vRange;      // world units, of the last drawing
    float vSavedNear;   // the camera choice's near distance at creation
};

void BinocularOverlay_RegisterTaskType(void);
void BinocularOverlay_UnregisterTaskType(void);
uint16 BinocularOverlay_GetTaskType(void);

// Depth along the camera's third row; when positive, the screen point. 1 when in front.
int BinocularOverlay_ProjectPoint(const Vector3d* ptPosition, float* pvScreen, const BinocularCamera* ptCamera,
                                  float* pvDepth);
void BinocularOverlay_SetShowRange(BinocularOverlay* ptOverlay, int32 isShow);
// The markers' bookkeeping of one drawing: every human of the level other than ptOwner that is
// in the world, alive and in front of the camera is tracked (its entry, else a free one, else the
// first entry farther than it); entries not seen for 3 s are freed. nNow in milliseconds.
void BinocularOverlay_TrackTargets(BinocularOverlay* ptOverlay, QTask* ptOwner, const BinocularCamera* ptCamera,
                                   int64 nNow);
// The range along the forward vector from the position: the hit distance, or 1000 m.
double BinocularOverlay_MeasureRange(BinocularOverlay* ptOverlay, int* pisHit);
