// The second file with a fake of the record of slotfake_test.cpp, in its own anonymous namespace.
#include <gtest/gtest.h>

#include "slotfake_twins.h"
#include "support/slot_fake.h"

namespace {

SLOTS_FAKE(SlotFakeTwins, SlotFakeTwinsSlots, SLOTFAKETWINS_SLOTS);

TEST(SlotFakeTwin, TheFakeOfThisFileAnswersItsSlot) {
    SlotFakeTwinsSlotsFake tFake;
    tFake.pfTwice = [](int32 n) { return n + n + 1; };
    tFake.Install();
    EXPECT_EQ(SlotFakeTwins_GetSlots()->pfTwice(21), 43);
    EXPECT_EQ(tFake.pfTwice.nCalls, 1);
}

}  // namespace
