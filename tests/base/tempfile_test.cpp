// Temporary names of saves: each writer gets its own, beside the target, and passes over names
// left taken by an earlier run.
#include "base/tempfile.h"

#include <gtest/gtest.h>

#include <string>

#include "support/scratch_folder.h"

class TempFileTest : public ::testing::Test {
protected:
    void SetUp() override { File_Init(); }
    void TearDown() override { File_Exit(); }
    ScratchFolder tFolder;  // entered before File_Init, left after File_Exit
};

TEST_F(TempFileTest, WritersOfOneTargetGetTheirOwnFilesBesideIt) {
    char zFirst[TEMPFILE_NAME_SIZE], zSecond[TEMPFILE_NAME_SIZE];
    File* ptFirst = TempFile_Open(zFirst, sizeof(zFirst), "t.bin", ".tmp");
    File* ptSecond = TempFile_Open(zSecond, sizeof(zSecond), "t.bin", ".tmp");
    ASSERT_NE(ptFirst, nullptr);
    ASSERT_NE(ptSecond, nullptr);
    File_Write(ptFirst, "first", 5);
    File_Write(ptSecond, "second", 6);
    File_Delete(ptFirst);
    File_Delete(ptSecond);
    std::string zPrefix = "t.bin." + std::to_string(getpid()) + ".";
    EXPECT_EQ(std::string(zFirst).rfind(zPrefix, 0), 0u) << zFirst;
    EXPECT_EQ(std::string(zFirst).substr(std::string(zFirst).size() - 4), ".tmp") << zFirst;
    EXPECT_EQ(ScratchFolder::Get(zFirst), "first");
    EXPECT_EQ(ScratchFolder::Get(zSecond), "second");
}

// Names are counted in order: the next few are taken by a file and a folder, and are passed over.
TEST_F(TempFileTest, NamesTakenByAnEarlierRunArePassedOver) {
    char zName[TEMPFILE_NAME_SIZE];
    ASSERT_TRUE(TempFile_MakeName(zName, sizeof(zName), "t.bin", ".tmp"));
    std::string zPrefix = "t.bin." + std::to_string(getpid()) + ".";
    unsigned nNext = (unsigned)std::stoul(std::string(zName).substr(zPrefix.size())) + 1;
    ScratchFolder::Put(zPrefix + std::to_string(nNext) + ".tmp", "left");
    std::filesystem::create_directory(zPrefix + std::to_string(nNext + 1) + ".tmp");
    File* ptFile = TempFile_Open(zName, sizeof(zName), "t.bin", ".tmp");
    ASSERT_NE(ptFile, nullptr);
    File_Delete(ptFile);
    EXPECT_EQ(std::string(zName), zPrefix + std::to_string(nNext + 2) + ".tmp");
    EXPECT_EQ(ScratchFolder::Get(zPrefix + std::to_string(nNext) + ".tmp"), "left");
}

TEST_F(TempFileTest, ANameThatDoesNotFitIsNeverCut) {
    char zName[16];
    EXPECT_FALSE(TempFile_MakeName(zName, sizeof(zName), "a-long-target-name.bin", ".tmp"));
    EXPECT_STREQ(zName, "");
    EXPECT_EQ(TempFile_Open(zName, sizeof(zName), "a-long-target-name.bin", ".tmp"), nullptr);
    EXPECT_TRUE(ScratchFolder::Names().empty());
}
