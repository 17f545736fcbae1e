// Test support: the fake of what the network server asks of the bodies in the world (the humans,
// their weapons, the pickups): a NetGameSlots fake whose hooks a test binds.
#pragma once

#include "net/netgameslots.h"
#include "support/slot_fake.h"

SLOTS_FAKE(NetGame, NetGameSlots, NETGAME_SLOTS);
