// Animation controllers: the task type "AnimController" plays one animation on a bone model. It keeps
// the animation time in ticks of 1/4800 s, walks the animation's event stream as the time moves
// (bone keys, the root key, placements of attached objects, triggers) and on "Interpolate" writes
// the interpolated bone rotations and root offset into its output: the model's pose, or scratch
// poses of an enclosing blender (animblender.h), which redirects the output of its two inputs.
//
// Life cycle. Registered by the render-type hub after the bone model types; created stopped and
// self-running under the animated object; AnimController_SetAnimation starts it. The bone model
// object and the attached magic objects are reached through AnimModelSlots, a slot record the
// bone models install; an empty slot skips its step (no pose: nothing written; no trigger slot:
// triggers are not fired).
#pragma once

#include "base/matrix3.h"
#include "base/qtypes.h"
#include "base/slots.h"
#include "base/quaternion.h"
#include "base/vector3.h"
#include "task/qtask.h"
#include "world/anim/animres.h"

// Animation ticks per game tick (4800 a second, 30 game ticks a second).
#define ANIMCONTROLLER_DEFAULT_SPEED 160
#define ANIM_TICKS_PER_SECOND 4800

#define ANIMCONTROLLER_REPEAT 0x01
#define ANIMCONTROLLER_AUTORUN 0x02
#define ANIMCONTROLLER_ENDED 0x04
#define ANIMCONTROLLER_SMOOTH 0x08
#define ANIMCONTROLLER_STOPPED 0x10
#define ANIMCONTROLLER_NOTRIGGERS 0x20
#define ANIMCONTROLLER_NOROOTMOTION 0x40
#define ANIMCONTROLLER_HIDEATTACHED 0x80

// The bone record of a bone model object: its model-frame placement, which the bone model computes,
// and tRotation, which the animators write (local to the parent bone; x, y, z, w and a fifth word).
struct Bone {
    Vector3 vPosition;
    int32 nSpare;
    Matrix3 tOrientation;
    Quaternion tRotation;
    void (*pfBoneHook)(QTask* ptObject, Bone* ptParent, Bone* ptBone);
};

// The pose output of an animated object.
struct AnimPose {
    Bone* ptBones;          // null: no bone output
    int32 nBones;
    Vector3* pvRootOffset;
    int32* pisPoseChanged;
};

// What the animators need of the animated object and of the attached objects: a slot record, which
// the bone model objects install (world/bonemodelobj.cpp), kept although they live in this folder,
// because the animators' tests animate a fake model through it. An empty slot: the step is skipped.
// SLOT(name, what an empty slot means, function type)
#define ANIMMODEL_SLOTS(SLOT)                                                                                          \
    /* The object's pose output (bone records, root offset, pose-changed flag). */                                     \
    SLOT(pfGetPose, "the animators move no bones", void(QTask* ptModel, AnimPose* ptPose))                             \
    /* Brings the object's bone records up to date (the bone model's transform update). */                             \
    SLOT(pfUpdatePose, "the bones are not brought up to date before they are read", void(QTask* ptModel))              \
    /* World position and orientation of a bone (after the update). */                                                 \
    SLOT(pfGetBonePosition, "the animation triggers fire at no position",                                              \
         void(int32 nBone, QTask* ptModel, Vector3d* ptOut))                                                           \
    SLOT(pfGetBoneMatrix, "the animation triggers fire at no position",                                                \
         void(int32 nBone, QTask* ptModel, Matrix3* ptOut))                                                            \
    /* The orientation of an object (a model object's tOrientation). */                                                \
    SLOT(pfGetOrientation, "the humans' animations take no orientation", void(QTask* ptObject, Matrix3* ptOut))        \
    /* Creates the magic object of an attach-object record as a child of the controller (the service */                \
    /* gives it its first placement key); null when the model has no magic-object container. */                        \
    SLOT(pfCreateAttachedObject, "the animations attach no objects",                                                   \
         QTask*(QTask* ptController, QTask* ptModel, const AnimAttachObject* ptAttach, int isRegister))                \
    /* Applies a placement record (type 1) to the nArg-th attached model object of the controller. */                  \
    SLOT(pfPlaceAttachedObject, "the attached objects are not placed by the animations",                               \
         void(QTask* ptController, const AnimEvent* ptEvent))                                                          \
    /* Fires an animation trigger at a world position. */                                                              \
    SLOT(pfFireTrigger, "the animations fire no triggers",                                                             \
         void(uint16 nTriggerKey, QTask* ptObject, const Vector3d* ptPosition))

struct AnimModelSlots {
    ANIMMODEL_SLOTS(SLOT_FIELD)
};
// AnimController_GetSlots, AnimController_InstallSlots, AnimController_RemoveSlots,
// AnimController_GetSlotTable.
SLOTS_DECLARE(AnimController, AnimModelSlots);

// The part controllers and blenders share, so that a blender redirects either kind of input.
struct Animator {
    QTask tQTask;
    QTask* ptModel;
    uint32 nFlags;
    const uint8* pxBoneMask;  // one byte per bone, 256 bytes
    int32* pisPoseChanged;
    Bone* ptPose;             // null: no bone output
    Vector3* pvRootOffset;
    int32 isRegistered;
    int32 nBones;             // bones of the model's skeleton
    Vector3 vOwnRoot;         // the output of an object without a pose
    int32 isOwnPoseChanged;
};

struct AnimController {
    Animator tAnimator;
    int32 nTime;               // -1 right after an animation is set
    int32 nSpeed;              // ticks per Run with ANIMCONTROLLER_AUTORUN; negative plays backwards
    AnimHeader* ptAnim;        // null when stopped
    const AnimEvent* ptNextEvent;  // first record not yet passed; null after a backward wrap
    const AnimEvent** aptBoneKey;  // current key per bone (nBones)
    const AnimEvent* ptRootKey;
};

struct AnimControllerCreate {
    QTask* ptModel;
    const uint8* ptSkeleton;
};

void AnimController_RegisterTaskType(void);
void AnimController_UnregisterTaskType(void);
uint16 AnimController_GetType(void);
// The no-context event "Interpolate" (the bone model's, or the module's own when none exists yet).
uint16 AnimController_GetInterpolateEvent(void);
// The shared mask of ones.
const uint8* AnimController_GetDefaultMask(void);
// The time of the controller whose attached objects are being interpolated.
extern int32 AnimController_nCurrentTime;

AnimController* AnimController_New(QTask* ptParent, QTask* ptModel, const uint8* ptSkeleton);
// Starts an animation at nStartTime (null only stops).
void AnimController_SetAnimation(AnimController* ptController, AnimHeader* ptAnim, int32 nStartTime);
// Moves to a time, wrapping or clamping at the ends and firing the triggers passed.
void AnimController_RunEvents(AnimController* ptController, int32 nTime);
void AnimController_Stop(AnimController* ptController);
void AnimController_SetPosition(AnimController* ptController, float vFraction);
float AnimController_GetPosition(const AnimController* ptController);
void AnimController_SetSpeed(AnimController* ptController, float vFactor);
void AnimController_SetBoneMask(AnimController* ptController, const uint8* pxMask);
void AnimController_SetRepeat(AnimController* ptController, int isOn);
void AnimController_SetAutoRun(AnimController* ptController, int isOn);
void AnimController_SetSmooth(AnimController* ptController, int isOn);
void AnimController_SetNoTriggers(AnimController* ptController, int isOn);
void AnimController_SetNoRootMotion(AnimController* ptController, int isOn);
void AnimController_SetHideAttached(AnimController* ptController, int isOn);
uint32 AnimController_GetFlags(const AnimController* ptController);
int32 AnimController_GetTime(const AnimController* ptController);
int32 AnimController_GetLastFrame(const AnimController* ptController);
const char* AnimController_GetAnimName(const AnimController* ptController);
// Writes the pose of the current time into the output (what "Interpolate" does before it
// forwards the event to the attached objects).
void AnimController_WritePose(AnimController* ptController);

// An event by name among those defined (with or without context), QTASK_MAX_EVENTS when none.
uint16 AnimController_FindEvent(const char* zName, int isContext);
// Points an animator's output at the model's pose (its own fields when the model has none).
void AnimController_SetModelOutput(Animator* ptAnimator, QTask* ptModel);
