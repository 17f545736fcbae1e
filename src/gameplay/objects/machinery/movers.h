// Small movers of a level: the ConveyorBelt, a placed model that pushes a human standing on it
// along its own X and Y axes (set in the editor or by "ConveyorBelt_SetSpeed"); the NoiseQTask, a
// value for level scripts ("<name>.vValue") that follows an ideal value at given rates, snapped to
// steps and kept within a range; and the MoveRigidObj, a model blended between two poses by a value
// from a level expression (also "<name>.vValue"). Only the belt's two speeds are saved.
#pragma once

#include "app/levelexpression.h"
#include "app/random.h"
#include "base/matrix3.h"
#include "base/qtypes.h"
#include "base/vector3.h"
#include "world/editrigidobj.h"
#include "world/rigidmodelobj.h"

struct TraceResult;

#define CONVEYORBELT_MAX_SPEED 20.0f

struct ConveyorBelt {
    EditRigidObj tEdit;
    float vXSpeed, vYSpeed;  // metres per second, within -20..20
};

// The context of "PushObject": the push the ground answers (world units per tick) and the ground
// trace under the pusher, or null when the pusher keeps none.
struct ConveyorBeltPush {
    float avPush[3];
    const TraceResult* ptGround;
};

struct NoiseQTask {
    QTask tQTask;
    Vector3d tPosition;          // "Position"
    Matrix3 tOrientation;        // "Orientation"
    double vIdeal;
    double vValue;               // the output, "%s.vValue"
    double vReal;
    double vRandomOffset;
    int32 nSwitchCountdown;
    double vInitialIdeal;        // "Initial ideal value"
    double vInitialReal;         // "Initial real value"
    double vIncrement;           // "Increment value"
    double vDecrement;           // "Decrement value"
    double vMinRandom, vMaxRandom;         // "Minimum random value", "Maximum random value"
    int32 nMinSwitchTicks, nMaxSwitchTicks;  // "Minimum/Maximum time between random switches"
    double vMinFinal, vMaxFinal;  // "Minimum final value" 0, "Maximum final value" 1
    double vStep;                 // "Step value" 1
    LevelExpression tExpression;  // "Value"
    uint8 isSymbolsRegistered;
};

struct MoveRigidPose {
    Vector3d tPosition;
    float vAlpha, vBeta, vGamma;
};

struct MoveRigidObj {
    RigidDynCubeObj tRigid;
    MoveRigidPose atPose[2];  // "Position %d", "Alpha %d", "Beta %d", "Gamma %d"
    MoveRigidPose atSeen[2];  // as the last internal-data update saw them
    char zModel[16];          // "Model"
    double vValue;            // "Value": 0 shows pose 0, 1 pose 1
    double vApplied;          // -1 after Create
    uint8 isAnimate;          // "Animate" (kept only)
    uint8 isSymbolsRegistered;
    LevelExpression tMorph;   // "Morph value"
};

void ConveyorBelt_RegisterTaskType(void);
void ConveyorBelt_UnregisterTaskType(void);
uint16 ConveyorBelt_GetTaskType(void);
uint16 ConveyorBelt_GetPushEvent(void);
void NoiseQTask_RegisterTaskType(void);
void NoiseQTask_UnregisterTaskType(void);
uint16 NoiseQTask_GetTaskType(void);
void MoveRigidObj_RegisterTaskType(void);
void MoveRigidObj_UnregisterTaskType(void);
uint16 MoveRigidObj_GetTaskType(void);

// The push of a belt for a pusher over the ground trace (see ConveyorBeltPush).
void ConveyorBelt_Push(ConveyorBelt* ptBelt, ConveyorBeltPush* ptPush);
// The blend value brought into 0..1 as Run does (negatives raised by 2, values above 1 lowered by 1).
double MoveRigidObj_Wrap(double vValue);
// The object placed at a blend value.
void MoveRigidObj_Place(MoveRigidObj* ptObject, double vValue);

// RotateAttachment: under a model object, keeps turning one of that model's magic objects (the
// "Attachment model instance"-th of the model "Attachment model") at per-axis speeds (radians a
// tick) that ramp to targets the script native "RotateAttachment_SetTargetSpeed"(axis, ticks,
// speed) sets from a script its children run. Not saved.
struct RotateAttachment {
    QTask tQTask;
    QTaskRef* ptMagicRef;
    QTaskRef* ptHolderRef;
    float avStep[3];    // radians a tick per tick
    float avTarget[3];  // "AlphaRotationSpeed", "BetaRotationSpeed", "GammaRotationSpeed"
    float avSpeed[3];
    int32 nInstance;    // "Attachment model instance"
    char zModel[16];    // "Attachment model"
};

void RotateAttachment_RegisterTaskType(void);
void RotateAttachment_UnregisterTaskType(void);
uint16 RotateAttachment_GetTaskType(void);
// The magic object it turns, or null.
QTask* RotateAttachment_GetMagicObj(const RotateAttachment* ptRotator);
