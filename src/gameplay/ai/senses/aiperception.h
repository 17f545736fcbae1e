// What a brain makes of its eyes: every tick it points its detection eye, refreshes its detection
// list and turns the enemy entries into detection events for its own script after a reaction time
// that grows with distance, shadow and the difficulty; it keeps the last known target position
// (tFireTarget) and the aim point, forgets them after ten seconds without a target, and asks for a
// reload in a quiet moment. The brain's tick calls HumanAI_UpdateCombat after its actions have run;
// the combat, movement and squad actions read the target through the queries below.
#pragma once

#include "base/qtypes.h"
#include "base/vector3.h"
#include "gameplay/ai/senses/aidetection.h"

struct HumanAI;
struct QTask;

#define HUMANAI_REACTION_CAP 60           // ticks
#define HUMANAI_CLOSE_SEEN 10240.0        // 2.5 m: always seen
#define HUMANAI_INSTANT_REACTION 40960.0  // 10 m: no reaction time below
#define HUMANAI_FORGET_TICKS 300          // 10 s without a target
#define HUMANAI_IGNORE_VISIBILITY_TICKS 150

// Makes the brain's detection list (its body's team, dead friends and living enemies, humans).
void HumanAI_InitDetection(HumanAI* ptAI);
// Releases the brain's detection list.
void HumanAI_ClearDetection(HumanAI* ptAI);
// The per-tick perception and target tracking (the target tracking also runs for a dead body).
void HumanAI_UpdateCombat(HumanAI* ptAI);
// The nearest living enemy target; with isVisibleOnly, only those with a point in sight; without,
// the visible ones first. Null when there is none.
QTask* HumanAI_GetTarget(HumanAI* ptAI, int isVisibleOnly);
// tFireTarget while a living target is known, else tAimPoint.
Vector3d HumanAI_GetTargetPosition(HumanAI* ptAI);
// The brain's detection entry of a task (enemy list first), or null.
AIDetectionEntry* HumanAI_GetDetectionEntry(HumanAI* ptAI, QTask* ptTarget);
// The reaction time to an enemy entry (ticks, at most HUMANAI_REACTION_CAP).
int32 HumanAI_GetEntryReactionTime(HumanAI* ptAI, const AIDetectionEntry* ptEntry);
// Plants what the brain learnt of a shooter it did not see (a visible gunshot): every point flag,
// sighted and reported set, the last seen position at the eye; a new entry holds for 52 updates.
void HumanAI_ReportTarget(HumanAI* ptAI, QTask* ptTarget, const Vector3d* ptEye);
