// Animation blenders: the task type "AnimBlender" owns two animators (controllers or blenders, its
// children) and blends their poses over a number of animation ticks. On "Interpolate" it points
// the outputs of its inputs at scratch poses, lets both evaluate, and writes the blend into its own
// output, which an enclosing blender may in turn have redirected.
#pragma once

#include "world/anim/animcontroller.h"

#define ANIMBLENDER_STOPSOURCE 0x01
#define ANIMBLENDER_DONE 0x04

struct AnimBlender {
    Animator tAnimator;
    Animator* ptSource;
    Animator* ptTarget;
    int32 nElapsed;
    int32 nDuration;
    int32 nStep;
};

struct AnimBlenderCreate {
    QTask* ptModel;
    Animator* ptSource;
    Animator* ptTarget;
    int32 nTicks;
};

void AnimBlender_RegisterTaskType(void);
void AnimBlender_UnregisterTaskType(void);
uint16 AnimBlender_GetType(void);

// A blender under ptModel with a zero-tick blend; both animators move under it, source first.
AnimBlender* AnimBlender_New(QTask* ptModel, Animator* ptSource, Animator* ptTarget);
void AnimBlender_Start(AnimBlender* ptBlender, Animator* ptSource, Animator* ptTarget, int32 nTicks);
void AnimBlender_SetStopSource(AnimBlender* ptBlender, int isOn);
void AnimBlender_SetBoneMask(AnimBlender* ptBlender, const uint8* pxMask);
// Writes the blended pose into the output (what "Interpolate" does).
void AnimBlender_WritePose(AnimBlender* ptBlender);
