// HumanCamera: the camera that shows the game through a human - the local player's, also while
// spectating another player.
//
// Idea. The camera follows one human of the camera list (the humans' follow table: a human takes
// the first free entry when it is created and frees it when it goes; the camera walks the first
// 128 entries). Each tick it asks its human "GetHumanCameraInfo" and computes the picture of the
// mode the human answers: 1 and 4 its eyes, 2 a fixed orbit behind it, 3 and 5 a steered orbit
// that keeps out of walls, 6 the picture of its view, 7 an orbit that swings behind the body.
// The picture is offered to the camera choice with priority 300.
//
// Tick and frame. The tick's run changes the camera (the mode memory and its entry actions, the
// orbit values, the smoothed height, the heading spline). Before a drawn frame the camera offers
// the picture again from the human's frame answer, computed on a copy of its state: a frame
// changes nothing of the camera, the human or the game.
//
// Life cycle. Created under its parent with a camera choice record (HumanCamera_New), it joins the
// root task's frame-interpolation list and leaves it when it is deleted.
#pragma once

#include "base/matrix3.h"
#include "base/qtypes.h"
#include "base/vector3.h"
#include "task/qtask.h"

struct CameraChoice;
struct QReference;

#define HUMANCAMERA_LIST_SIZE 128
#define HUMANCAMERA_PRIORITY 300.0f
#define HUMANCAMERA_ORBIT_MIN 1024.0f       // 0.25 m
#define HUMANCAMERA_ORBIT_MAX 10240.0f      // 2.5 m, what the orbit grows back to
#define HUMANCAMERA_ORBIT_FAR 409600.0f     // 100 m, the fixed orbit's limit
#define HUMANCAMERA_PUSH_LENGTH 2048.0f     // 0.5 m push-out lines
#define HUMANCAMERA_GROW 136.53334f         // 1 m/s a run
#define HUMANCAMERA_TURN_LIMIT 0.10471976f  // 6 degrees a run
#define HUMANCAMERA_LOOK_RATE 0.69813174f   // 40 degrees a unit of look input

// The camera modes a human answers.
enum {
    HUMANCAMERA_MODE_EYES = 1,
    HUMANCAMERA_MODE_FIXED_ORBIT = 2,
    HUMANCAMERA_MODE_STEERED_ORBIT = 3,
    HUMANCAMERA_MODE_EYES_NO_MODEL = 4,
    HUMANCAMERA_MODE_DEATH_ORBIT = 5,
    HUMANCAMERA_MODE_VIEW_PICTURE = 6,
    HUMANCAMERA_MODE_FOLLOW_ORBIT = 7,
};

// The answer of a human to "GetHumanCameraInfo". isFramePass is the asker's: set when the picture
// is for a drawn frame, which the answer must not change the human for.
struct HumanCameraInfo {
    Vector3d tEyePos;
    Matrix3 tViewOrientation;  // columns right, forward, up
    float vViewFOV;
    Matrix3 tBodyOrientation;
    float vModelFOV;
    int32 eMode;
    int32 isFramePass;
};

// Mode 7's smoothing of the body heading: a cubic from (start value, slope) to (end value, slope)
// over a duration in milliseconds of program time; -1 = no spline.
struct HumanCameraSpline {
    int64 nStart;
    int32 nDuration;
    float vFrom, vFromSlope, vTo, vToSlope;
};

// The orbit state a picture is computed from; the frame pass works on a copy.
struct HumanCameraOrbit {
    Vector3d tSmoothPos;
    float vElevation, vAzimuth, vOrbitDistance, vMaxOrbitDistance;
    HumanCameraSpline tHeadingSpline;
    float vSmoothHeading;
    uint32 nCameraFlags;
};

struct HumanCamera {
    QTask tQTask;
    Vector3d tPos;
    Matrix3 tOrientation;  // the renderer's: columns right, -up, forward
    float vFOV;
    CameraChoice* ptCameraChoice;
    QReference* ptTargetRef;
    HumanCameraInfo tInfo;
    int32 eLastMode;
    HumanCameraOrbit tOrbit;
    int32 nHumanIndex;
    int32 nAttachedIndex;
    QReference* ptAttachedRef;
    int32 isFirstPerson;  // of the last picture
};

// ---- registration (start-up row) -----------------------------------------------------------------
void HumanCamera_RegisterTaskType(void);
void HumanCamera_UnregisterTaskType(void);
uint16 HumanCamera_GetTaskType(void);
uint16 HumanCamera_GetInfoEvent(void);

// ---- creation --------------------------------------------------------------------------------------
// A camera under ptParent offering its pictures to ptChoice; it offers its first picture at once.
HumanCamera* HumanCamera_New(QTask* ptParent, CameraChoice* ptChoice);
// The game's slot: the player's camera under the game, following the player (or the first listed
// human when the player is not listed), made the game's camera; none without a player.
QTask* HumanCamera_NewPlayerCamera(QTask* ptGame, QTask* ptPlayer);
// The game's camera, whose mode decides whether a first-person model is drawn; null for none.
QTask* HumanCamera_GetGameCamera(void);
void HumanCamera_SetGameCamera(QTask* ptCamera);

// ---- the camera list -----------------------------------------------------------------------------------
// Follows a listed human; 0 (and nothing changed) for a human the camera cannot follow.
int HumanCamera_AttachToHuman(HumanCamera* ptCamera, QTask* ptHuman);
void HumanCamera_SelectNextHuman(HumanCamera* ptCamera);
void HumanCamera_SelectPreviousHuman(HumanCamera* ptCamera);

// ---- one run ---------------------------------------------------------------------------------------
// The tick's run: asks the human, computes and offers the picture.
void HumanCamera_Run(HumanCamera* ptCamera);
// The frame's run: the same picture from the human's frame answer on a copy of the state; changes
// nothing but the offer.
void HumanCamera_RunFrame(HumanCamera* ptCamera);

// ---- accessors -----------------------------------------------------------------------------------------
QTask* HumanCamera_GetTarget(QTask* ptCamera);
int32 HumanCamera_GetMode(QTask* ptCamera);
CameraChoice* HumanCamera_GetChoice(QTask* ptCamera);
void HumanCamera_ClearOrbitDistance(HumanCamera* ptCamera);
void HumanCamera_ResetOrbit(HumanCamera* ptCamera);
// Whether a mission computer screen covers the picture (no first-person model then).
int HumanCamera_IsComputerOpen(void);
// Program milliseconds for mode 7's spline; tests set a clock of their own (null: the program's).
typedef int64 (*HumanCameraClock)(void);
void HumanCamera_SetClock(HumanCameraClock pfClock);
