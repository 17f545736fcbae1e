// Key-frame animation tasks: an "AnimTask" is a level object that drives a target task over time
// with a small program of channel assignments and waits (its AnimData). Each tick it runs the
// program up to the next wait and sends the 34 channel values to the target with "UpdateAnimData";
// channels 0 to 31 are the target's, 32 is the wait counter and 33 the index of the next entry.
// Level scripts start, stop and seek it through "<name>.isRun" and "<name>.nTick".
//
// The same module holds the cubic Hermite helpers of the spline object segments.
#pragma once

#include "app/levelexpression.h"
#include "base/matrix3.h"
#include "base/qtypes.h"
#include "base/vector3.h"
#include "task/qtask.h"

#define ANIMTASK_CHANNELS 34
#define ANIMTASK_WAIT_CHANNEL 32
#define ANIMTASK_NEXT_CHANNEL 33
#define ANIMTASK_MAX_KEYFRAMES 16384
#define ANIMTASK_MAX_TASKS 64
// The AnimTask's part of a keyframe snapshot: the channels and the first 12 program entries.
#define ANIMTASK_SNAPSHOT_SIZE 232
// The binary image of an AnimData: the count, the channels and every entry (8 bytes each).
#define ANIMDATA_IMAGE_SIZE (4 + 4 * ANIMTASK_CHANNELS + 8 * ANIMTASK_MAX_KEYFRAMES)

struct AnimKeyframe {
    uint8 nChannel;
    float vValue;
};

// The program as one parameter.
struct AnimData {
    int32 nKeyframes;
    float avChannel[ANIMTASK_CHANNELS];
    AnimKeyframe atKeyframe[ANIMTASK_MAX_KEYFRAMES];
};

struct AnimTask {
    QTask tQTask;
    Vector3d tPosition;
    Matrix3 tOrientation;
    AnimData tData;
    int8 isRun;
    int8 isSymbolsRegistered;
    int8 isCopyPosition;
    int8 isCopyOrientation;
    LevelExpression tRunExpression;
    QTaskRef* ptHelperRef;
    int32 nTargetID;
    int32 nTick;
};

// Context of "UpdateAnimData".
struct AnimDataUpdate {
    int32 nTick;
    float* avChannel;
};

// Context of "RestoreKeyframe".
struct AnimKeyframeRestore {
    uint8* pxBuffer;
    int32 nTick;
};

void AnimTask_RegisterTaskType(void);
void AnimTask_RegisterHandlers(void);
void AnimTask_UnregisterTaskType(void);
uint16 AnimTask_GetType(void);
uint16 AnimTask_GetUpdateAnimDataEvent(void);
uint16 AnimTask_GetKeyframeSizeEvent(void);
uint16 AnimTask_GetSaveKeyframeEvent(void);
uint16 AnimTask_GetRestoreKeyframeEvent(void);
int32 AnimData_GetParamType(void);

void AnimTask_SetTick(AnimTask* ptAnimTask, int32 nTick);
void AnimTask_Step(AnimTask* ptAnimTask);
void AnimTask_SetTickOfOthers(int32 nTick, AnimTask* ptExcept);
QTask* AnimTask_GetTarget(AnimTask* ptAnimTask);
int AnimTask_TargetHasKeyframes(AnimTask* ptAnimTask);
float AnimData_GetDuration(int32 nKeyframes, const AnimKeyframe* atKeyframe);
int32 AnimData_FindEntryAtTick(AnimTask* ptAnimTask, int32 nTick);
// Whether a program may run: 0 to 16384 entries, channels 0 to 33, jumps (channel 33) to no
// negative index and into no loop that passes no wait. 0 with the reason in zError otherwise.
int AnimData_Check(int32 nKeyframes, const AnimKeyframe* atKeyframe, char* zError, int32 nErrorSize);

// Cubic Hermite segments: coefficients {m0, p0, 2 p0 - 2 p1 + m0 + m1, 3 p1 - 3 p0 - 2 m0 - m1}.
void Hermite_Init(float* avOut, float p0, float p1, float m0, float m1);
void Hermite_InitDouble(double* avOut, double p0, double p1, double m0, double m1);
float Hermite_Evaluate(const float* avCoefficient, float t);
float Hermite_Derivative(const float* avCoefficient, float t);
double Hermite_EvaluateDouble(const double* avCoefficient, double t);
double Hermite_DerivativeDouble(const double* avCoefficient, double t);
