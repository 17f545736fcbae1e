// The host file layer: a file held by one open stream (a log) is left alone by a second opener;
// a file opened anew starts empty.
#include "platform/hostfs/hostfs.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/scratch_folder.h"

TEST(HostFs, HeldFileIsLeftAloneUntilItsHolderClosesIt) {
    ScratchFolder tFolder;
    ScratchFolder::Put("run.log", "an old run\n");
    bool isHeldElsewhere = true;
    FILE* ptFirst = HostFs_OpenHeld("run.log", &isHeldElsewhere);
    ASSERT_NE(ptFirst, nullptr);
    EXPECT_FALSE(isHeldElsewhere);
    fputs("first\n", ptFirst);
    fflush(ptFirst);
    // Another opener (here another stream of this process, as another program's would be) gets
    // nothing, and the file keeps every line its holder wrote.
    EXPECT_EQ(HostFs_OpenHeld("run.log", &isHeldElsewhere), nullptr);
    EXPECT_TRUE(isHeldElsewhere);
    fputs("second\n", ptFirst);
    fclose(ptFirst);
    EXPECT_EQ(ScratchFolder::Get("run.log"), "first\nsecond\n");
    // Once closed, the next holder starts the file anew.
    FILE* ptNext = HostFs_OpenHeld("run.log", &isHeldElsewhere);
    ASSERT_NE(ptNext, nullptr);
    EXPECT_FALSE(isHeldElsewhere);
    fclose(ptNext);
    EXPECT_EQ(ScratchFolder::Get("run.log"), "");
    EXPECT_EQ(HostFs_OpenHeld("missing-folder/run.log", &isHeldElsewhere), nullptr);
    EXPECT_FALSE(isHeldElsewhere);
}

// A file opened anew starts empty: a plain file is made afresh, while a link is written through
// to what it names, as an emptied file would be.
TEST(HostFs, FileOpenedAnewStartsEmptyAndLinksAreWrittenThrough) {
    ScratchFolder tFolder;
    ScratchFolder::Put("run.log", "an old run\n");
    FILE* pt = HostFs_OpenAnew("run.log");
    ASSERT_NE(pt, nullptr);
    fputs("this run\n", pt);
    fclose(pt);
    EXPECT_EQ(ScratchFolder::Get("run.log"), "this run\n");
    ScratchFolder::Put("target.log", "kept elsewhere\n");
    ASSERT_EQ(symlink("target.log", "linked.log"), 0);
    pt = HostFs_OpenAnew("linked.log");
    ASSERT_NE(pt, nullptr);
    fputs("through the link\n", pt);
    fclose(pt);
    EXPECT_EQ(ScratchFolder::Get("target.log"), "through the link\n");
    EXPECT_EQ(HostFs_OpenAnew("missing-folder/run.log"), nullptr);
}
