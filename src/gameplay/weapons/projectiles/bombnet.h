// What the bomb areas ask of the multiplayer mission, which the folder order keeps apart: the team
// that defends the objective (its players defuse placed bombs). Empty slot: nobody defuses.
#pragma once

#include "base/qtypes.h"
#include "base/slots.h"

// SLOT(name, what an empty slot means, function type)
#define BOMBNET_SLOTS(SLOT) SLOT(pfGetDefendingTeam, "no team defends the objective: nobody defuses a bomb", int32(void))

struct BombNetSlots {
    BOMBNET_SLOTS(SLOT_FIELD)
};
// BombNet_GetSlots (never null), BombNet_InstallSlots and BombNet_RemoveSlots (the session's part),
// BombNet_GetSlotTable (the report and the tests' fakes).
SLOTS_DECLARE(BombNet, BombNetSlots);
