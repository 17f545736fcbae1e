#include "app/handletable.h"

#include <gtest/gtest.h>

#include "support/error_capture.h"

class HandleTableTest : public ::testing::Test {
protected:
    void SetUp() override { HandleTable_Init(); }
    void TearDown() override { HandleTable_Exit(); }
    ErrorCapture tCapture;
};

TEST_F(HandleTableTest, FirstHandleIsOneAndZeroNamesNothing) {
    EXPECT_EQ(HandleTable_Add(77), 1);
    EXPECT_EQ(HandleTable_Add(-5), 2);
    EXPECT_EQ(HandleTable_Get(1), 77);
    EXPECT_EQ(HandleTable_Get(2), -5);
    EXPECT_EQ(HandleTable_Get(0), 0);
    EXPECT_EQ(HandleTable_Get(3), 0);   // never given out
    EXPECT_EQ(HandleTable_Get(-1), 0);
    int32 nHandle = -1;
    EXPECT_FALSE(HandleTable_Find(0, &nHandle));  // the reserved entry is not searched
    EXPECT_EQ(nHandle, -1);
}

TEST_F(HandleTableTest, GrowingKeepsEveryHandle) {
    // 1023 values and the reserved entry fill the first 1024 entries.
    for (int32 i = 1; i <= 1023; i++) ASSERT_EQ(HandleTable_Add(i * 3), i);
    EXPECT_EQ(HandleTable_GetCapacity(), 1024);
    EXPECT_EQ(HandleTable_Add(99999), 1024);  // the next add grows by 256
    EXPECT_EQ(HandleTable_GetCapacity(), 1280);
    EXPECT_EQ(HandleTable_Add(4242), 1025);
    for (int32 i = 1; i <= 1023; i++) ASSERT_EQ(HandleTable_Get(i), i * 3);
    EXPECT_EQ(HandleTable_Get(1025), 4242);
}

TEST_F(HandleTableTest, ReleaseKeepsTheEntryAndHandlesAreNotReused) {
    HandleTable_Add(10);
    HandleTable_Add(20);
    EXPECT_EQ(HandleTable_Release(20), 2);
    EXPECT_FALSE(HandleTable_IsInUse(2));
    int32 nHandle = 0;
    EXPECT_TRUE(HandleTable_Find(20, &nHandle));
    EXPECT_EQ(nHandle, 2);
    EXPECT_EQ(HandleTable_Add(20), 3);  // a new entry, not the released one
    EXPECT_EQ(HandleTable_Release(555), HandleTable_GetCount());  // not there: the count
    EXPECT_TRUE(HandleTable_Find(10, nullptr));
}
