// HumanView: the eyes of a human and its first-person model.
//
// Idea. Every human has one view as a child (Human.ptHumanView). It is the human's camera - from
// the body's angles, the view's own pitch and yaw, the pose's eye height, a peek offset, a shake
// and a landing bump it computes tPos, tOrientation (columns right, forward, up) and vFOV, with a
// line probe that keeps the eye out of walls - and it is the first-person model (the arms and the
// held weapon, a skinned model with its own animation controller) that is pulled back from walls
// and drawn only while the game's camera looks through this human in first person.
//
// Tick and frame. HumanView_Update and HumanView_ComputeCamera are the tick's: they read the input,
// draw from the game's random generator, run the shake and the bump down and move the model. A
// drawn frame never calls them: it reads the tick's picture through HumanView_GetFramePicture,
// which changes nothing, so a frame drawn between ticks leaves the game exactly as it was.
//
// Life cycle. Created by its human (HumanView_New), unregistered, unzoomed, at tangents 1.0 and
// tan 30 degrees; the weapon code zooms it (Zoom fire type) and resets it; it goes with its human.
// Only the player's view puts its model into the world: the player's tick enables it the first
// time it computes the camera (a view the level made or a loaded game remade).
#pragma once

#include "base/matrix3.h"
#include "base/qtypes.h"
#include "base/vector3.h"
#include "task/qtask.h"
#include "world/bonemodelobj.h"

struct Human;
struct AnimController;

#define HUMANVIEW_FOV 1.0f                 // tan 45 degrees
#define HUMANVIEW_OBJECT_FOV 0.57735026f   // tan 30 degrees
#define HUMANVIEW_MAX_ALPHA 1.4835299f     // 85 degrees
#define HUMANVIEW_MAX_GAMMA 1.5707964f     // 90 degrees
#define HUMANVIEW_EYE_STAND 6922.24f       // 1.69 m
#define HUMANVIEW_EYE_CROUCH 4096.0f       // 1.0 m
#define HUMANVIEW_EYE_PRONE 1228.8f        // 0.3 m
#define HUMANVIEW_PROBE_MARGIN 204.8f      // the eye stops 0.05 m short of a wall
#define HUMANVIEW_RETRACT_PROBE 2048.0f    // 0.5 m ahead of the eye
#define HUMANVIEW_RETRACT_BACK 113.77778f  // a tick, pulling back
#define HUMANVIEW_RETRACT_HOME 75.85185f   // a tick, coming forward
#define HUMANVIEW_BUMP_STEP 0.20943952f    // 12 degrees a tick

// The input channels the view reads.
#define HUMANVIEW_CHANNEL_PITCH 1
#define HUMANVIEW_CHANNEL_ZOOM_IN 19
#define HUMANVIEW_CHANNEL_ZOOM_OUT 20
#define HUMANVIEW_CHANNEL_ZOOM_RESET 21

struct HumanView {
    BoneDynCubeObj tBoneDynCubeObj;
    uint8 isObjectEnabled;
    uint8 isObjectRegistered;
    Vector3d tPos;
    Matrix3 tOrientation;
    float vKickRecovery;
    float vViewAlpha, vIdealViewAlpha, vOffsetViewAlpha;
    float vViewGamma, vIdealViewGamma, vOffsetViewGamma;
    float vBreathAlpha;
    float vSmoothViewAlpha;
    uint8 isLockOrientation;
    uint8 isCropOffset;
    uint8 isOverride;
    Vector3d tOverridePos;
    Matrix3 tOverrideOrientation;
    Vector3 tPeekOffset;
    Vector3 tPeekSpeed;
    float vShakeFactor, vShakeRange, vShakeAngle, vShakeTime;
    float vImpactOffset, vImpactAngle;
    float vObjectAlpha, vIdealObjectAlpha, vStepAlpha;
    float vObjectGamma, vIdealObjectGamma, vStepGamma;
    float vFOV, vIdealFOV, vStepFOV;
    float vObjectFOV;
    uint8 isZoomMode;
    QTask* ptAnimController;
    Vector3 tTranslation, tDeltaTranslation;
    Vector3d tWeaponMagicPos;
    Matrix3 tWeaponMagicOrientation;
    Vector3 tWeaponMagicDelta;
    float vRetractIdeal;
    float vRetractReal;
    // ---- the tick's picture, read by the drawn frames ----
    Vector3d tEyeAtTick;    // the eye point the tick's camera was computed from
    int32 nPlaybackStep;    // the model controller's step a tick (1/4800 s)
};

// ---- registration (start-up row) -------------------------------------------------------------
void HumanView_RegisterTaskType(void);
void HumanView_UnregisterTaskType(void);
uint16 HumanView_GetTaskType(void);

// ---- creation and the model -------------------------------------------------------------------
// A view under ptParent with the model of that name ("005_01_1" when it is no skinned model).
HumanView* HumanView_New(QTask* ptParent, const char* zModel);
HumanView* HumanView_From(QTask* ptQTask);
// The view of a human, or null.
HumanView* HumanView_FromHuman(Human* ptHuman);
// Enables the model and registers it in its world.
void HumanView_EnableObject(HumanView* ptView);
// Moves the registered model to tPos in the octree (the human was moved).
void HumanView_SyncWorldObject(HumanView* ptView);
AnimController* HumanView_GetAnimController(HumanView* ptView);
void HumanView_SetPlaybackStep(HumanView* ptView, int32 nStep);

// ---- the tick ----------------------------------------------------------------------------------------
// Angles and field of view from the human's input channels.
void HumanView_Update(HumanView* ptView, Human* ptHuman);
// Position, orientation, shake, bump, eye probe, model retraction and placement; isAdvanceModel
// also steps the model's animation.
void HumanView_ComputeCamera(HumanView* ptView, Human* ptHuman, int isAdvanceModel);

// ---- the frame -------------------------------------------------------------------------------------
// The tick's picture, moved with the body when ptDrawPosition (the body's draw position) differs
// from where it stood at the tick. Changes nothing.
void HumanView_GetFramePicture(const HumanView* ptView, const Human* ptHuman, const Vector3d* ptDrawPosition,
                               Vector3d* ptPos, Matrix3* ptOrientation);

// ---- accessors -------------------------------------------------------------------------------------
// The human's position raised by the eye height of its pose.
Vector3d HumanView_GetEyeOffset(const Human* ptHuman);
// isZoomMode 0, vFOV tan 45, vObjectFOV tan 30.
void HumanView_ResetFov(HumanView* ptView);
void HumanView_LockOrientation(HumanView* ptView);
void HumanView_UnlockOrientation(HumanView* ptView);
// The six view angles and the two extra pitch words to 0.
void HumanView_ClearAngles(HumanView* ptView);
void HumanView_SetObjectTarget(HumanView* ptView, float vAlpha, float vGamma, float vStepAlpha, float vStepGamma);
void HumanView_SetObjectAngles(HumanView* ptView, float vAlpha, float vGamma);
int HumanView_IsObjectAtTarget(const HumanView* ptView);
const Vector3d* HumanView_GetPos(const HumanView* ptView);
const Matrix3* HumanView_GetOrientation(const HumanView* ptView);
Vector3 HumanView_GetDirection(const HumanView* ptView);
void HumanView_SetOverride(HumanView* ptView, const Vector3d* ptPos, const Matrix3* ptOrientation);
void HumanView_ClearOverride(HumanView* ptView);
// Factor 1.0 running down over nTicks computations.
void HumanView_StartShake(HumanView* ptView, float vRange, float vAngle, float vTicks);
void HumanView_StartBump(HumanView* ptView, float vHeight);
void HumanView_SetZoomMode(HumanView* ptView, int isOn);
// Whether the first-person model would be drawn now (the Enter handler's test).
int HumanView_IsModelShown(HumanView* ptView);

// ---- the weapon animation -----------------------------------------------------------------------
struct WeaponHandler;
// Plays the active weapon's first-person animation of a kind on the view model from a start frame
// (a reversed one from the end); the player's weapon states call it with their fire type. 0 when
// there is no animation to play (the controller gets its end flag and the caller's waiting state
// goes on at once), 1 when one plays.
int HumanView_PlayWeaponAnimation(HumanView* ptView, WeaponHandler* ptHandler, int32 eKind, int32 nFireType,
                                  int32 nStartFrame, int isReversed);
