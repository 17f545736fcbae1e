// Animated cameras: the camera of cut scenes and fly-throughs recorded with the animation editor.
// An `AnimCam` is driven by an `AnimTask` through 22 keyframe channels (mode, the two objects it
// works with by TargetID slot, a displacement and its change per tick, lock flags; -999 leaves a
// field as it is). Every tick it computes its eye and orientation from its mode and offers them to
// its viewport camera. While its animation plays it and it is active, it outbids the player's
// camera (a fly-through is seen; Space or the (None) mode hands the view back); otherwise it offers
// at priority 0, below every other camera. A `FreeCamera` offers a fixed place with priority 100
// while it is active. Both derive from the engine hub's `CamTask`, whose record holds the camera choice.
//
// Modes: Flyby and Circle keep the last eye; Relative puts the eye at object A's camera point plus
// the displacement in A's frame; Aim looks from object A (or the displacement) at object B, with
// isLockAlpha holding the eye and isLockBeta the aim point once stored; (None) disables it.
#pragma once

#include "app/enginehub.h"
#include "base/matrix3.h"
#include "base/qtypes.h"
#include "base/vector3.h"
#include "task/qtask.h"

struct CameraChoice;

#define ANIMCAM_CHANNELS 22
#define ANIMCAM_TARGETS 10
#define ANIMCAM_KEEP (-999.0f)  // a channel value that leaves its field as it is
#define ANIMCAM_PRIORITY 0.0f
// Above the player's camera (300), below a cut scene (1000) and the mission computer (2000).
#define ANIMCAM_PLAYING_PRIORITY 500.0f
#define FREECAMERA_PRIORITY 100.0f
#define ANIMCAM_MODE_NAME_SIZE 16

enum AnimCamMode { ANIMCAM_FLYBY = 0, ANIMCAM_CIRCLE = 1, ANIMCAM_AIM = 2, ANIMCAM_RELATIVE = 3, ANIMCAM_NONE = 4 };

enum AnimCamChannel {
    ANIMCAM_CH_SETMODE = 0,
    ANIMCAM_CH_OBJECTA = 1,
    ANIMCAM_CH_OBJECTB = 2,
    ANIMCAM_CH_DISPLACEMENT = 3,   // 3 to 5
    ANIMCAM_CH_DDISPLACEMENT = 6,  // 6 to 8
    ANIMCAM_CH_FLOATS = 9,         // 9 to 17: UpdateTargetFactor .. Delta Radius
    ANIMCAM_CH_LOCKS = 18,         // 18 to 20
    ANIMCAM_CH_MATRIXMODE = 21,
};

// The state a keyframe carries (from the mode through MatrixMode).
struct AnimCamState {
    int32 eMode;      // the mode step, an AnimCamMode
    int32 eLastMode;  // the step used last
    int32 nObjectA, nObjectB;  // TargetID slots, -1 none
    Vector3d tStoredEye, tStoredAim;
    uint8 isEyeStored, isAimStored;
    Vector3d tDisplacement;
    Vector3d tDisplacementChange;
    float avFloat[9];  // UpdateTargetFactor, Alpha, DeltaAlpha, Beta, Delta Beta, Gamma, Delta Gamma, Radius, Delta Radius
    uint8 aisLock[3];  // isLockAlpha, isLockBeta, isLockGamma
    uint8 isEnabled;
    int32 nMatrixMode;
};

// The keyboard's part while recording.
struct AnimCamRecording {
    Vector3d tDisplacement;
    Vector3d tDisplacementChange;
    uint8 aisLock[3];
};

struct AnimCam {
    CamTask tCamTask;  // the viewport camera the camera offers itself to
    Matrix3 tOrientation;
    Vector3d tPosition;
    float vFov;
    uint8 isActive;
    int32 anTargetID[ANIMCAM_TARGETS];
    AnimCamState tState;
    char zModeName[ANIMCAM_MODE_NAME_SIZE];
    int32 nEditObjectA, nEditObjectB;
    AnimCamRecording tRecording;
    Vector3d tLastAim;  // the aim point of the last Aim step, kept for an object that names no task
};

struct FreeCamera {
    CamTask tCamTask;
    Matrix3 tOrientation;
    Vector3d tPosition;
    float vFov;
    uint8 isActive;
};

// The record of "GetChannelDescription": the caller sets nIndex; a channel outside 0..21 gets no name.
struct AnimCamChannelDescription {
    int32 nIndex;
    const char* zName;
    float vMin, vMax;
};
// The second value of a channel's description (the animation editor's step), 0 outside 0..21.
float AnimCam_GetChannelSecondValue(int32 nIndex);

// The size of a keyframe in the animation task's store.
#define ANIMCAM_KEYFRAME_SIZE 158

void AnimCam_RegisterTaskType(void);
void AnimCam_UnregisterTaskType(void);
uint16 AnimCam_GetType(void);
AnimCam* AnimCam_Create(QTask* ptParent, CameraChoice* ptCamera);
// One camera step as its animation plays it: the mode step, then the offer (at the playing
// priority while the camera is active).
void AnimCam_Step(AnimCam* ptCam);
// The recording keys of one frame, from the key arrays of this frame and the last
// (bit 7 = down); the channels are set to -999 first.
void AnimCam_ReadKeys(AnimCam* ptCam, const uint8* abKeys, const uint8* abPrevious, float* avChannel);

void FreeCamera_RegisterTaskType(void);
void FreeCamera_UnregisterTaskType(void);
uint16 FreeCamera_GetType(void);
FreeCamera* FreeCamera_Create(CameraChoice* ptCamera);
