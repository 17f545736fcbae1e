// What movement, looking and the actions ask of the squad (aisquad.h), and the perception and
// cover queries of our own they call (aimove.cpp).
#pragma once

#include "base/qtypes.h"
#include "base/vector3.h"
#include "gameplay/ai/brain/humanai.h"
#include "gameplay/ai/senses/aicover.h"
#include "gameplay/ai/senses/aiperception.h"
#include "gameplay/ai/squad/aisquad.h"

// Our own small queries (aimove.cpp): the visible target the actions act on (none when its
// detection entry is flagged to be ignored), whether there is one and its position, the known
// target's position (visible first, else the nearest living one), the guard's type, the grenade ids.
QTask* HumanAI_GetActionTarget(HumanAI* ptAI);
int HumanAI_HasVisibleTarget(HumanAI* ptAI);
int HumanAI_GetVisibleTargetPosition(HumanAI* ptAI, Vector3d* ptOut);
int HumanAI_GetKnownTargetPosition(HumanAI* ptAI, Vector3d* ptOut);
int HumanAI_IsToughSoldier(HumanAI* ptAI);
int HumanAI_HasFlashbang(HumanAI* ptAI);
int32 HumanAI_GetFlashbangID(void);
int32 HumanAI_GetGrenadeID(void);
