// What the humans' area criteria ask of the multiplayer session, which stands above the gameplay
// layer: one slot record, filled by the session at its start-up row. In a multiplayer game only
// the server counts the humans in an area: it names the player of each counted human and tells
// the clients the area's count when it changes; a client shows the count the server sent.
#pragma once

#include "base/qtypes.h"
#include "base/slots.h"

struct QTask;

// SLOT(name, what an empty slot means, function type)
#define HUMANAREANET_SLOTS(SLOT)                                                                                       \
    SLOT(pfIsServer, "a multiplayer area counts nothing on this machine", int(void))                                   \
    /* The network id of the player whose body the human is, -1 none. */                                              \
    SLOT(pfNetworkIdOf, "a counted human names no player", int32(QTask* ptHuman))                                      \
    /* The area's new count and the last counted player, to every client. */                                          \
    SLOT(pfSendAreaCount, "no client hears an area's count", void(QTask* ptArea, int32 nCount, int32 nNetworkId))

struct HumanAreaNetSlots {
    HUMANAREANET_SLOTS(SLOT_FIELD)
};
// HumanAreaNet_GetSlots (never null), HumanAreaNet_InstallSlots and HumanAreaNet_RemoveSlots (the
// session's part), HumanAreaNet_GetSlotTable (the report and the tests' fakes).
SLOTS_DECLARE(HumanAreaNet, HumanAreaNetSlots);
