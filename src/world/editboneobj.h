// Editor bone objects: an animated model level designers place. "EditBoneObj" shows a skinned model
// that plays a list of its animations one after the other (optionally again from the start, and
// optionally blended into each other over a transition time), carries the name of a weapon model
// (given directly or by a script expression) and blinks its eyes now and then. Further types of
// the game derive from it.
//
// The animation list is a text of names separated by commas, blanks, tabs or line feeds; the
// animations are looked up for the model's skeleton in the animation cache (world/anim/animres.h),
// whose skeleton key the object holds a reference to while it shows a bone model. The model name
// goes through the model-variant picker of the world's slots first (a name the picker does not
// know, or no picker, stays as it is).
#pragma once

#include "app/taskparams.h"
#include "base/matrix3.h"
#include "base/qtypes.h"
#include "base/vector3.h"
#include "world/anim/animblender.h"
#include "world/anim/animcontroller.h"
#include "world/bonemodelobj.h"

#define EDITBONEOBJ_NAME_SIZE 16       // "Model" and "WeaponModel"
#define EDITBONEOBJ_ANIM_NAME_SIZE 256 // longest name taken from the list, terminator included
#define EDITBONEOBJ_BLINK_CHANNEL 0    // the morph channel that closes the eyes
#define EDITBONEOBJ_BLINK_PERIOD 150   // a countdown is drawn below this many ticks

struct EditBoneObj {
    BoneDynCubeObj tBone;
    Vector3d vPositionParam;
    Matrix3 tOrientationParam;
    uint8 isLoopList;
    uint8 isSpline;
    char zModel[EDITBONEOBJ_NAME_SIZE];
    uint8 isBlinking;
    char zWeaponModel[EDITBONEOBJ_NAME_SIZE];
    char* zWeaponModelExpression;  // "VarString": null for the empty text
    char* zAnimationList;          // "VarString"
    float vTimeFactor;
    float vTransitionTime;  // seconds
    AnimController* aptPlayer[2];
    AnimController* ptCurrent;
    AnimBlender* ptBlender;  // null without transitions
    int32 nBlinkCountdown;
    int32 nListPos;  // offset of the current name in the list, -1 when the list is done
    const uint8* ptSkeleton;  // the animation cache's key of the shown model, or null
};

void EditBoneObj_RegisterTaskType(void);
void EditBoneObj_UnregisterTaskType(void);
uint16 EditBoneObj_GetType(void);
ParamList* EditBoneObj_GetParameterList(void);

// Plays the named animation of the model on the current player from its first frame at the
// object's time factor; nothing when the model has no animation of that name.
void EditBoneObj_PlayAnimation(EditBoneObj* ptObject, const char* zName);
// Plays the animation at the list position (blending from the previous one when transitions are
// on); nothing once the list is done.
void EditBoneObj_PlayNext(EditBoneObj* ptObject);

// The blink generator: its next countdown (0 .. 149); the registration restarts it.
int32 EditBoneObj_DrawBlinkCountdown(void);
