// Security cameras. A holder (SCamera) is placed on a wall or ceiling; it carries the editor
// parameters, evaluates its "On Expression", publishes its script symbols and is itself detectable
// (a destroyed camera counts as a fallen friend). Its lens (SCameraLens, the holder's child) sweeps
// between two limits, sees enemies and fallen friends through its own detection list, turns towards
// what it sees, beeps, and after a difficulty-dependent delay sets the holder's isDetection, which
// level expressions and the alarm control read. Shot or blown up, the lens explodes and the holder
// then calls the guards once a second. SCameraLensViewCone is the magic-object type of the cone
// mesh inside the camera model: it answers no hit, collision or sight query.
//
// Life cycle. Holder: off (isOn 0) <-> on (by "On Expression"; without one it stays off), destroyed
// (final, isOn forced 0). Lens while on: sweeping, holding (time-out or pause at a sweep end),
// counting down (nDetectionTime > 0: short beeps), detecting (isDetection: long beeps).
#pragma once

#include "app/levelexpression.h"
#include "base/qtypes.h"
#include "base/vector3.h"
#include "gameplay/ai/senses/aidetection.h"
#include "task/qtask.h"
#include "world/sector.h"

struct QTaskList;
struct SCameraLens;

#define SCAMERA_NAME_SIZE 16
#define SCAMERA_MAX_LENSES 64

struct SCamera {
    SectorInteriorObject tInterior;
    Vector3d tHolderPosition;     // "Holder Position"
    float vHolderGamma;           // "Holder Gamma"
    char zHolderModel[SCAMERA_NAME_SIZE];
    uint8 isVisibleOnComputer;    // "Camera Visible on Computer"
    float vCameraAlpha;           // "Camera Alpha"
    float vCameraGamma;           // "Camera Gamma"
    char zCameraModel[SCAMERA_NAME_SIZE];
    char zCameraDestroyedModel[SCAMERA_NAME_SIZE];
    int16 nRotateGammaLeft;       // degrees
    int16 nRotateGammaRight;      // degrees
    int16 nRotateGammaSpeed;      // degrees per second
    float vGammaDelay;            // seconds
    int16 nViewconeAlpha;         // degrees, full opening
    int16 nViewconeGamma;         // degrees, full opening
    float vViewconeLength;        // metres
    SCameraLens* ptLens;
    int32 isDeadFriend;
    uint8 isOn;
    uint8 isDetection;
    uint8 isLastDetection;
    int32 nDetectionTime;
    int32 nDestroyedCallCountdown;
    uint8 isDestroyed;
    uint8 isSymbolsRegistered;
    LevelExpression tOnExpression;  // "On Expression"
    float vMaxDamageFactor;         // "Max damage factor"
};

struct SCameraLens {
    SectorInteriorObject tInterior;
    float vAlpha;
    float vGamma;
    float vIdealGamma;
    int32 nGammaDelay;
    int32 nRotateDirection;  // 0 not started, 1 to the right limit, -1 to the left
    float vDamage;
    float vMaxDamage;
    AIDetectionView tView;
    AIDetectionList tDetection;
    int32 eTeam;
    QTaskRef* ptTrackedTarget;  // weak: a deleted target reads as none
    int32 nTrackTimeOut;
    QTaskRef* ptMoveSound;
    QTaskRef* ptShortBeepSound;
    QTaskRef* ptLongBeepSound;
    uint8 isExplode;
    SCamera* ptHolder;
    int32 nSizeTimer;
    int32 nFrameTimer;
    uint8 isBig;
    uint8 isShowConeThisFrame;
    int32 nFrame;
};

void SCamera_RegisterTaskType(void);
void SCamera_UnregisterTaskType(void);
uint16 SCamera_GetTaskType(void);
uint16 SCameraLens_GetTaskType(void);
uint16 SCameraLensViewCone_GetTaskType(void);
// The camera of a task (the holder or its lens), null for any other task.
SCamera* SCamera_From(QTask* ptQTask);
SCameraLens* SCameraLens_From(QTask* ptQTask);
// Every existing lens (64 at most; one more is the list's fatal error).
QTaskList* SCamera_GetLensList(void);
// The detector-type bit the detection module gave the holder type.
uint32 SCamera_GetDetectionTypeBit(void);
// The next "DrawCameraCone" draws the lens's cone even while it tracks nothing.
void SCameraLens_ShowConeThisFrame(SCameraLens* ptLens);
// The aim point of a human (its eye) or a camera (its "Holder Position"); any other task leaves
// *ptOut untouched.
void SCamera_GetAimPoint(QTask* ptQTask, Vector3d* ptOut);
// The position field of a placed object.
void SCamera_GetObjectPosition(QTask* ptQTask, Vector3d* ptOut);
// The task the lens follows, null when idle or once that task is deleted.
QTask* SCameraLens_GetTrackedTarget(const SCameraLens* ptLens);
// What the camera's holder says of itself: on, detecting, counting down, destroyed.
int SCamera_IsOn(const SCamera* ptCamera);
int SCamera_IsDetection(const SCamera* ptCamera);
int SCamera_IsDestroyed(const SCamera* ptCamera);
