// Looking and voices: the idle head sweep of a guard with nothing to look at, levelling and aiming
// the view, and the voice lines (one every two seconds, up to five queued while he is interrupted).
#pragma once

#include "base/qtypes.h"
#include "gameplay/ai/brain/humanai.h"
#include "task/qtask.h"

#define HUMANAI_VOICE_QUEUE 5
#define HUMANAI_VOICE_NAME_SIZE 32
#define HUMANAI_VOICE_TICKS 60
#define HUMANAI_HEAD_PAUSE 150

// Step 1 of the brain tick: the sweep pattern (yaw +45, pitch -10, yaw -45, pitch +10, 1 deg a
// tick, then a 150-tick pause) or the return to straight ahead.
void HumanAI_UpdateHeadSweep(HumanAI* ptAI);
int HumanAI_IsHeadSweepAllowed(HumanAI* ptAI);
// The eye's forward axis seen in the second view frame: its elevation (radians).
float HumanAI_GetViewPitch(HumanAI* ptAI);
// Pitch word = the view pitch within the pitch limit.
void HumanAI_LevelView(HumanAI* ptAI);
// Turns towards tAimPoint (5 deg, eye level) with the alert limits when it is set.
void HumanAI_LookAtAimPoint(HumanAI* ptAI);
// Plays the named voice at the eye (null when speech is blocked, the sound is missing or a line
// played less than two seconds ago; then it is queued when isQueue is set and the queue has room).
QTask* HumanAI_PlayVoiceSound(const char* zName, HumanAI* ptAI, int isQueue);
// One of the names, chosen by the game's generator, without queueing.
void HumanAI_PlayRandomVoiceSound(HumanAI* ptAI, int32 nCount, const char* const* azNames);
void HumanAI_QueueVoice(const char* zName, HumanAI* ptAI);
// Step 6 of the brain tick: the first queued line once the timer has run out.
void HumanAI_PlayQueuedVoice(HumanAI* ptAI);
// Whether the top action is the activate action, or the action with this kind tag.
int HumanAI_IsTopActionActivate(HumanAI* ptAI);
int HumanAI_IsTopActionKind(HumanAI* ptAI, AIActionCallback pfKind);
// Whether the aim point is set (tAimPoint of (0,0,0) counts as not set).
int HumanAI_HasAimPoint(const HumanAI* ptAI);
