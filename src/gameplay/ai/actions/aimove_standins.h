// What movement, looking and the actions ask of the squad, which is not built yet, and the
// perception and cover functions they call. Each squad answer reports once that the squad is
// missing and answers "nothing"; the real calls replace it.
#pragma once

#include "base/qtypes.h"
#include "base/vector3.h"
#include "gameplay/ai/brain/humanai.h"
#include "gameplay/ai/senses/aicover.h"
#include "gameplay/ai/senses/aiperception.h"

// Squad.
int HumanAI_IsGroupLeader(HumanAI* ptAI);
int HumanAI_IsSquadSearching(HumanAI* ptAI);
int HumanAI_IsSquadPatrolling(HumanAI* ptAI);
int HumanAI_IsOnVehicleSquad(HumanAI* ptAI);
void HumanAI_SetSquadRushTimer(HumanAI* ptAI, int32 nTicks);
// Hands an event on to the squad.
void HumanAI_PassEventToSquad(HumanAI* ptAI, int32 eType, const Vector3d* ptPosition, const float* avVector);

// Our own small queries (aimove.cpp): a visible target and its position, the known target's
// position (visible first, else the nearest living one), the guard's type, the grenade ids.
int HumanAI_HasVisibleTarget(HumanAI* ptAI);
int HumanAI_GetVisibleTargetPosition(HumanAI* ptAI, Vector3d* ptOut);
int HumanAI_GetKnownTargetPosition(HumanAI* ptAI, Vector3d* ptOut);
int HumanAI_IsToughSoldier(HumanAI* ptAI);
int HumanAI_HasFlashbang(HumanAI* ptAI);
int32 HumanAI_GetFlashbangID(void);
int32 HumanAI_GetGrenadeID(void);
