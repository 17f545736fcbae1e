// What the AI gun positions ask of the multiplayer session, which stands above the gameplay layer:
// one slot record, declared once below and filled by the session at its start-up row. An empty
// slot skips its step, as its text says; a single-player game needs none of them.
#pragma once

#include "base/qtypes.h"
#include "base/slots.h"

// SLOT(name, what an empty slot means, function type)
#define AIGUNNET_SLOTS(SLOT)                                                                                           \
    /* On the side that holds the guns' fire (network mode 1) while the game's hold-fire flag is set. */               \
    SLOT(pfIsHoldFire, "AI guns fire as in a single-player game", int(void))

struct AIGunNetSlots {
    AIGUNNET_SLOTS(SLOT_FIELD)
};
// AIGunNet_GetSlots (never null), AIGunNet_InstallSlots and AIGunNet_RemoveSlots (the session's
// part), AIGunNet_GetSlotTable (the report and the tests' fakes).
SLOTS_DECLARE(AIGunNet, AIGunNetSlots);
