// Slot records made from one list: the parts that providers install, the report of the empty
// slots by name, and the fake that tests put over the providers' record.
#include "base/slots.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/slot_fake.h"

#define SLOTSTEST_SLOTS(SLOT)                                       \
    SLOT(pfCount, "nothing is counted", int32(void))                \
    SLOT(pfAdd, "nothing is added", void(int32 nFirst, int32 nSecond)) \
    SLOT(pfName, "the items have no names", const char*(int32 nItem))

struct SlotsTestSlots {
    SLOTSTEST_SLOTS(SLOT_FIELD)
};
SLOTS_DECLARE(SlotsTest, SlotsTestSlots);
SLOTS_DEFINE(SlotsTest, SlotsTestSlots, SLOTSTEST_SLOTS)
SLOTS_FAKE(SlotsTest, SlotsTestSlots, SLOTSTEST_SLOTS);

namespace {

int32 g_nSum;
int32 Count() { return 7; }
void Add(int32 a, int32 b) { g_nSum += a + b; }
void AddTwice(int32 a, int32 b) { g_nSum += 2 * (a + b); }
const char* Name(int32) { return "crate"; }

// The empty slots of the test's record as the report gives them: "name: what empty means".
std::vector<std::string> Report() {
    std::vector<std::string> az;
    Slots_EnumerateEmpty(
        SlotsTest_GetSlotTable(),
        [](const char* zRecord, const SlotInfo* ptSlot, void* px) {
            EXPECT_STREQ(zRecord, "SlotsTestSlots");
            static_cast<std::vector<std::string>*>(px)->push_back(std::string(ptSlot->zName) + ": " + ptSlot->zEmpty);
        },
        &az);
    return az;
}

class SlotsTest : public ::testing::Test {
protected:
    void TearDown() override {
        for (const SlotsTestSlots* pt : {&tFirst, &tSecond, &tThird}) SlotsTest_RemoveSlots(pt);
    }
    const SlotsTestSlots tFirst = {Count, nullptr, nullptr};
    const SlotsTestSlots tSecond = {nullptr, Add, Name};
    const SlotsTestSlots tThird = {nullptr, AddTwice, nullptr};
};

}  // namespace

TEST_F(SlotsTest, ReportNamesEveryEmptySlotOfTheList) {
    EXPECT_EQ(Report(), (std::vector<std::string>{"pfCount: nothing is counted", "pfAdd: nothing is added",
                                                  "pfName: the items have no names"}));
    SlotsTest_InstallSlots(&tSecond);
    EXPECT_EQ(Report(), (std::vector<std::string>{"pfCount: nothing is counted"}));
    SlotsTest_InstallSlots(&tFirst);
    EXPECT_TRUE(Report().empty());
    // The program's report walks every table, this one among them.
    std::vector<std::string> azAll;
    SlotsTest_RemoveSlots(&tFirst);
    Slots_EnumerateEmpty(
        nullptr,
        [](const char* zRecord, const SlotInfo* ptSlot, void* px) {
            static_cast<std::vector<std::string>*>(px)->push_back(std::string(zRecord) + "." + ptSlot->zName);
        },
        &azAll);
    EXPECT_NE(std::find(azAll.begin(), azAll.end(), "SlotsTestSlots.pfCount"), azAll.end());
    EXPECT_EQ(std::find(azAll.begin(), azAll.end(), "SlotsTestSlots.pfAdd"), azAll.end());
}

// Several providers fill one record; removing one part leaves the others' slots, and a slot a
// later provider took over stays with it.
TEST_F(SlotsTest, ProvidersFillTheirOwnPartsOfOneRecord) {
    const SlotsTestSlots* ptSlots = SlotsTest_GetSlots();
    ASSERT_NE(ptSlots, nullptr);
    EXPECT_EQ(Slots_Call(ptSlots->pfCount), 0);  // empty: skipped, a zero result
    SlotsTest_InstallSlots(&tFirst);
    SlotsTest_InstallSlots(&tSecond);
    EXPECT_EQ(ptSlots->pfCount(), 7);
    EXPECT_STREQ(ptSlots->pfName(1), "crate");
    SlotsTest_InstallSlots(&tThird);
    g_nSum = 0;
    ptSlots->pfAdd(1, 2);
    EXPECT_EQ(g_nSum, 6);
    SlotsTest_RemoveSlots(&tSecond);
    EXPECT_EQ(ptSlots->pfAdd, &AddTwice);
    EXPECT_EQ(ptSlots->pfName, nullptr);
    EXPECT_EQ(ptSlots->pfCount, &Count);
    SlotsTest_RemoveSlots(&tFirst);
    SlotsTest_RemoveSlots(&tThird);
    EXPECT_EQ(Report().size(), 3u);
}

// The fake's bound slots count their calls and win over the providers, also over a provider that
// installs while the fake is there; alone, it leaves the others empty; its end gives the
// providers' record back.
TEST_F(SlotsTest, FakeStandsOverTheProvidersForItsWhile) {
    SlotsTest_InstallSlots(&tFirst);
    {
        SlotsTestSlotsFake tFake;
        tFake.pfCount = [] { return (int32)3; };
        tFake.pfAdd.Bind();
        tFake.Install();
        SlotsTest_InstallSlots(&tSecond);
        const SlotsTestSlots* ptSlots = SlotsTest_GetSlots();
        EXPECT_EQ(ptSlots->pfCount(), 3);
        g_nSum = 0;
        ptSlots->pfAdd(4, 5);
        ptSlots->pfAdd(4, 5);
        EXPECT_EQ(g_nSum, 0);
        EXPECT_EQ(tFake.pfAdd.nCalls, 2);
        EXPECT_STREQ(ptSlots->pfName(0), "crate");  // not the fake's: the provider's
        tFake.InstallAlone();
        EXPECT_EQ(ptSlots->pfName, nullptr);
        EXPECT_EQ(Report(), (std::vector<std::string>{"pfName: the items have no names"}));
    }
    EXPECT_EQ(SlotsTest_GetSlots()->pfCount, &Count);
    EXPECT_EQ(SlotsTest_GetSlots()->pfName, &Name);
}
