// Two fakes of one slot record in two files of one test binary are each their own: the slot a
// fake binds calls that fake's hook, whichever file the other fake is in (slotfake_twin_test.cpp
// has the other).
#include <gtest/gtest.h>

#include "slotfake_twins.h"
#include "support/slot_fake.h"

SLOTS_DEFINE(SlotFakeTwins, SlotFakeTwinsSlots, SLOTFAKETWINS_SLOTS)

namespace {

SLOTS_FAKE(SlotFakeTwins, SlotFakeTwinsSlots, SLOTFAKETWINS_SLOTS);

TEST(SlotFake, TheFakeOfThisFileAnswersItsSlot) {
    SlotFakeTwinsSlotsFake tFake;
    tFake.pfTwice = [](int32 n) { return 2 * n; };
    tFake.Install();
    EXPECT_EQ(SlotFakeTwins_GetSlots()->pfTwice(21), 42);
    EXPECT_EQ(tFake.pfTwice.nCalls, 1);
}

}  // namespace
