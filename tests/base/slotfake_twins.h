// A slot record of the slot fake's own tests, faked in two files of one test binary
// (slotfake_test.cpp, slotfake_twin_test.cpp), each fake in the file's anonymous namespace.
#pragma once

#include "base/slots.h"

#define SLOTFAKETWINS_SLOTS(SLOT) SLOT(pfTwice, "nothing is doubled", int32(int32 n))

struct SlotFakeTwinsSlots {
    SLOTFAKETWINS_SLOTS(SLOT_FIELD)
};
SLOTS_DECLARE(SlotFakeTwins, SlotFakeTwinsSlots);
