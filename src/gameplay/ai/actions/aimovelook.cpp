// The head sweep, view levelling, aiming the view at the aim point, and the voice lines.
#include "gameplay/ai/actions/aimovelook.h"

#include <cmath>
#include <cstring>

#include "app/levelqtaskid.h"
#include "gameplay/ai/actions/aimove.h"
#include "gameplay/ai/actions/aimovequeries.h"
#include "gameplay/ai/actions/aimoveactions.h"
#include "sound/soundsys.h"

#define AILOOK_DEGREE 0.017453292f
#define AILOOK_PITCH_LIMIT (10.0f * AILOOK_DEGREE)
#define AILOOK_YAW_LIMIT (45.0f * AILOOK_DEGREE)

static float AILook_Towards(float v, float vGoal, float vStep) {
    if (v < vGoal) return v + vStep < vGoal ? v + vStep : vGoal;
    return v - vStep > vGoal ? v - vStep : vGoal;
}

int HumanAI_IsHeadSweepAllowed(HumanAI* ptAI) {
    const AIAction* a = ptAI->ptActionTop;
    const bool isIdle = !a || a->pfKind == AIAction_StartPatrol || a->pfKind == AIAction_StartIdle ||
                        HumanAI_IsSquadPatrolling(ptAI);
    return isIdle && !HumanAI_HasVisibleTarget(ptAI) && !ptAI->tBody.isAimLocked;
}

// Moves a sweep target by one step of its phase; true when it passes its limit (it is then put on
// the limit). The yaw target passes on the step that reaches 45 degrees, the pitch target only on
// the step beyond 10 (so a cycle's phases last 45 or 90, and 11 or 21 ticks); the margin keeps the
// float sums of whole degrees on the right side of the limits.
#define AILOOK_MARGIN 1e-5f
static bool AILook_StepTarget(float* pv, float vStep, float vLimit, bool isPassedAtLimit) {
    const float v = *pv + vStep;
    const float vEdge = isPassedAtLimit ? vLimit - AILOOK_MARGIN : vLimit + AILOOK_MARGIN;
    if (isPassedAtLimit ? (v >= vEdge || v <= -vEdge) : (v > vEdge || v < -vEdge)) {
        *pv = v > 0.0f ? vLimit : -vLimit;
        return true;
    }
    *pv = v;
    return false;
}

// The eye copy the detector looks through, turned by the head offsets: yaw about the up axis
// (positive towards the right side axis), then pitch about the side axis.
static void AILook_TurnEye(HumanAI* ptAI) {
    if (ptAI->vHeadYaw == 0.0f && ptAI->vHeadPitch == 0.0f) return;
    float* M = ptAI->atView[0].avM;
    const float cy = std::cos(ptAI->vHeadYaw), sy = std::sin(ptAI->vHeadYaw);
    const float cp = std::cos(ptAI->vHeadPitch), sp = std::sin(ptAI->vHeadPitch);
    for (int r = 0; r < 3; r++) {
        const float x = M[r * 3], f = M[r * 3 + 1], u = M[r * 3 + 2];
        const float x1 = cy * x - sy * f, f1 = cy * f + sy * x;
        M[r * 3] = x1;
        M[r * 3 + 1] = cp * f1 + sp * u;
        M[r * 3 + 2] = cp * u - sp * f1;
    }
}

void HumanAI_UpdateHeadSweep(HumanAI* ptAI) {
    if (ptAI->nHeadPause > 0) ptAI->nHeadPause--;
    if (!HumanAI_IsHeadSweepAllowed(ptAI) || ptAI->nHeadPause > 0) {
        ptAI->vHeadPitch = AILook_Towards(ptAI->vHeadPitch, 0.0f, AILOOK_DEGREE);
        ptAI->vHeadYaw = AILook_Towards(ptAI->vHeadYaw, 0.0f, AILOOK_DEGREE);
    } else {
        ptAI->vHeadPitch = AILook_Towards(ptAI->vHeadPitch, ptAI->vHeadPitchTarget, AILOOK_DEGREE);
        ptAI->vHeadYaw = AILook_Towards(ptAI->vHeadYaw, ptAI->vHeadYawTarget, AILOOK_DEGREE);
        bool isPassed = false;
        switch (ptAI->nHeadPhase) {
            case 0: isPassed = AILook_StepTarget(&ptAI->vHeadYawTarget, AILOOK_DEGREE, AILOOK_YAW_LIMIT, true); break;
            case 1: isPassed = AILook_StepTarget(&ptAI->vHeadPitchTarget, -AILOOK_DEGREE, AILOOK_PITCH_LIMIT, false); break;
            case 2: isPassed = AILook_StepTarget(&ptAI->vHeadYawTarget, -AILOOK_DEGREE, AILOOK_YAW_LIMIT, true); break;
            default: isPassed = AILook_StepTarget(&ptAI->vHeadPitchTarget, AILOOK_DEGREE, AILOOK_PITCH_LIMIT, false); break;
        }
        if (isPassed && ++ptAI->nHeadPhase > 3) {
            ptAI->nHeadPhase = 0;
            ptAI->nHeadPause = HUMANAI_HEAD_PAUSE;
        }
    }
    AILook_TurnEye(ptAI);
}

float HumanAI_GetViewPitch(HumanAI* ptAI) {
    const float* A = ptAI->atView[0].avM;
    const float* B = ptAI->atView[1].avM;
    // The first forward axis in the second frame: its forward and up components.
    const float f[3] = {A[1], A[4], A[7]};
    float b = f[0] * B[1] + f[1] * B[4] + f[2] * B[7];
    float c = f[0] * B[2] + f[1] * B[5] + f[2] * B[8];
    const float l = std::sqrt(b * b + c * c);
    if (l <= 0.0f) return 0.0f;
    b /= l, c /= l;
    const float vAngle = std::acos(b > 1.0f ? 1.0f : b < -1.0f ? -1.0f : b);
    return c < 0.0f ? -vAngle : vAngle;
}

void HumanAI_LevelView(HumanAI* ptAI) {
    float p = HumanAI_GetViewPitch(ptAI);
    const float l = ptAI->vPitchTurnLimit;
    p = p > l ? l : p < -l ? -l : p;
    ptAI->tInput[1] = p / (float)M_PI;
}

int HumanAI_HasAimPoint(const HumanAI* ptAI) {
    return ptAI->tAimPoint.vX != 0.0 || ptAI->tAimPoint.vY != 0.0 || ptAI->tAimPoint.vZ != 0.0;
}

void HumanAI_LookAtAimPoint(HumanAI* ptAI) {
    if (!HumanAI_HasAimPoint(ptAI)) return;
    const bool isAlert = (ptAI->Flags & HUMANAI_FLAG_ALERTED) != 0;
    ptAI->vPitchTurnLimit = (isAlert ? 24.0f : 12.0f) * AILOOK_DEGREE;
    ptAI->vYawTurnLimit = (isAlert ? 12.0f : 6.0f) * AILOOK_DEGREE;
    HumanAI_TurnTowards(&ptAI->tAimPoint, ptAI, 5.0f * AILOOK_DEGREE, 1);
}

/*
==============================================================================
VOICES
==============================================================================
*/
void HumanAI_QueueVoice(const char* zName, HumanAI* ptAI) {
    if (ptAI->nQueuedVoices >= HUMANAI_VOICE_QUEUE) return;  // a sixth line is dropped
    char* z = ptAI->azQueuedVoice[ptAI->nQueuedVoices++];
    strncpy(z, zName, HUMANAI_VOICE_NAME_SIZE - 1);
    z[HUMANAI_VOICE_NAME_SIZE - 1] = 0;
}

QTask* HumanAI_PlayVoiceSound(const char* zName, HumanAI* ptAI, int isQueue) {
    if (ptAI->tBody.isSpeechBlocked) return nullptr;
    if (ptAI->nVoiceTimer == 0) {
        QTask* ptSound = SoundSys_CreateSound(zName, Level_GetCurrentDynamic());
        if (ptSound) {
            ptAI->nVoiceTimer = HUMANAI_VOICE_TICKS;
            Sound_SetPosition(ptSound, &ptAI->atEye[0].vX);
        }
        return ptSound;
    }
    if (isQueue) HumanAI_QueueVoice(zName, ptAI);
    return nullptr;
}

void HumanAI_PlayRandomVoiceSound(HumanAI* ptAI, int32 nCount, const char* const* azNames) {
    if (nCount <= 0) return;
    HumanAI_PlayVoiceSound(azNames[HumanAI_Random() % (uint32)nCount], ptAI, 0);
}

void HumanAI_PlayQueuedVoice(HumanAI* ptAI) {
    if (ptAI->nQueuedVoices <= 0 || ptAI->nVoiceTimer != 0) return;
    char zName[HUMANAI_VOICE_NAME_SIZE];
    memcpy(zName, ptAI->azQueuedVoice[0], sizeof(zName));
    ptAI->nQueuedVoices--;
    memmove(ptAI->azQueuedVoice[0], ptAI->azQueuedVoice[1], (size_t)ptAI->nQueuedVoices * HUMANAI_VOICE_NAME_SIZE);
    HumanAI_PlayVoiceSound(zName, ptAI, 0);
}

int HumanAI_IsTopActionKind(HumanAI* ptAI, AIActionCallback pfKind) {
    return ptAI->ptActionTop && pfKind && ptAI->ptActionTop->pfKind == pfKind;
}
