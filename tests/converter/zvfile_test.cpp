// Paths, the up-to-date check, texture attributes from names, the file header and targets that
// are replaced only when complete.
#include "converter/zvfile.h"

#include <gtest/gtest.h>

#include <cstring>

#include "base/file.h"
#include "converter/zvsettings.h"
#include "converter_fixture.h"
#include "support/scratch_folder.h"
#include "support/two_writers.h"

namespace {

using ZvFileTest = ConverterTest;
namespace fs = std::filesystem;

TEST_F(ZvFileTest, PathRulesLeaveOutAPathTheNameAlreadyHas) {
    // Each rule leaves a name alone when it already begins with either path: the input rule keeps
    // "out/a.tga" and the output rule keeps "src/x.tex". The comparison is case-sensitive, so
    // "src/a.tga" under "Src" becomes "Src/src/a.tga".
    struct Case {
        const char* zInput;
        const char* zOutput;
        const char* zName;
        bool isOutput;
        const char* zExpected;
    } atCase[] = {
        {"src/", "", "src/a.tga", false, "LOCAL:src/a.tga"},
        {"src/", "", "a.tga", false, "LOCAL:src/a.tga"},
        {"", "", "a.tga", false, "LOCAL:a.tga"},
        {"src", "out\\", "out/a.tga", false, "LOCAL:out/a.tga"},
        {"src", "out\\", "x.tex", true, "LOCAL:out/x.tex"},
        {"src", "out\\", "src/x.tex", true, "LOCAL:src/x.tex"},
        {"src", "", "x.tex", true, "LOCAL:x.tex"},
        {"Src", "", "src/a.tga", false, "LOCAL:Src/src/a.tga"},
    };
    for (const Case& tCase : atCase) {
        zvSetInputPath(tCase.zInput);
        zvSetOutputPath(tCase.zOutput);
        // The rules rewrite the name in place, so the buffer needs the full path size, not just
        // room for the name.
        char zName[ZVFILE_PATH_SIZE];
        snprintf(zName, sizeof(zName), "%s", tCase.zName);
        if (tCase.isOutput) {
            ZvFile_MakeOutputPath(zName);
        } else {
            ZvFile_MakeInputPath(zName);
        }
        EXPECT_STREQ(zName, tCase.zExpected) << tCase.zInput << " " << tCase.zOutput << " " << tCase.zName;
    }
    EXPECT_STREQ(zvGetInputPath(), "Src/");
    zvSetInputPath("src");
    zvSetOutputPath("out\\");
    char zName[ZVFILE_PATH_SIZE] = "x.tex";
    ZvFile_MakeOutputPath(zName);
    EXPECT_STREQ(zvGetInputPath(), "src/");
    EXPECT_STREQ(zvGetOutputPath(), "out/");
    // The temp rule has no such exception for the input path: "src/t.bin" still gets "temp/" in
    // front, which keeps temporary files apart from the sources.
    char zTemp[ZVFILE_PATH_SIZE] = "src/t.bin";
    ZvFile_MakeTempPath(zTemp);
    EXPECT_STREQ(zTemp, "LOCAL:temp/src/t.bin");
}

TEST_F(ZvFileTest, NormalizeTurnsSeparatorsAndEndsWithOne) {
    struct Case {
        const char* zIn;
        // An empty path stays empty, since a lone separator would mean the root folder, and
        // "LOCAL:" gets no separator after its colon.
        const char* zOut;
    } atCase[] = {{"", ""}, {"a\\b", "a/b/"}, {"a/", "a/"}, {"LOCAL:", "LOCAL:"}, {"c:\\x\\", "c:/x/"}};
    for (const Case& tCase : atCase) {
        char zPath[ZVFILE_PATH_SIZE];
        snprintf(zPath, sizeof(zPath), "%s", tCase.zIn);
        ZvFile_NormalizePath(zPath);
        EXPECT_STREQ(zPath, tCase.zOut);
    }
    char zFull[ZVFILE_PATH_SIZE];
    // At 511 characters, the limit, there is no room for the closing separator, so the length must
    // stay as it is.
    memset(zFull, 'a', 511);
    zFull[511] = 0;
    ZvFile_NormalizePath(zFull);
    EXPECT_EQ(strlen(zFull), 511u);
}

TEST_F(ZvFileTest, PathsIgnoreNullAreCutAndReadBackNormalised) {
    zvSetInputPath("in");
    // Null leaves the earlier path in place rather than clearing it.
    zvSetInputPath(nullptr);
    EXPECT_STREQ(zvGetInputPath(), "in/");
    // The setter shortens an over-long path without refusing it; joining a path and a name is
    // stricter, as the next test shows.
    zvSetInputPath(std::string(600, 'a').c_str());
    EXPECT_EQ(strlen(zvGetInputPath()), 511u);
    zvSetOutputPath("out\\tex");
    EXPECT_STREQ(zvGetOutputPath(), "out/tex/");
    EXPECT_STREQ(zvGetTempPath(), "temp/");
    zvSetTempPath("c:\\tmp");
    EXPECT_STREQ(ZvFile_GetTempPathBuffer(), "c:/tmp/");
}

TEST_F(ZvFileTest, OverLongPathsAreRefusedNotCut) {
    // Path and name fit alone but not together: cutting would name another file.
    zvSetInputPath(std::string(300, 'i').c_str());
    // A path of 300, a separator and a name of 250 make 551 characters, above the limit of 511,
    // though each part fits alone.
    zvSetOutputPath(std::string(300, 'o').c_str());
    std::string zLong(250, 'n');
    for (int nRule = 0; nRule < 3; nRule++) {
        char zName[ZVFILE_PATH_SIZE];
        snprintf(zName, sizeof(zName), "%s", zLong.c_str());
        // Rule 2 gets a placeholder result here; the block below sets the long temp path and makes
        // the real call.
        int isMade = nRule == 0 ? ZvFile_MakeInputPath(zName) : nRule == 1 ? ZvFile_MakeOutputPath(zName) : 1;
        if (nRule == 2) {
            zvSetTempPath(std::string(300, 't').c_str());
            isMade = ZvFile_MakeTempPath(zName);
        }
        EXPECT_FALSE(isMade) << nRule;
        // A refused name is emptied, so a caller that overlooks the result is not left with a path
        // to some other file.
        EXPECT_STREQ(zName, "") << nRule;
    }
    ASSERT_EQ(Errors().size(), 3u);
    EXPECT_EQ(Errors()[0].rfind("Path too long (more than 511 characters): 'iii", 0), 0u) << Errors()[0];
    // A name that just fits is made.
    zvSetInputPath("");
    char zFits[ZVFILE_PATH_SIZE];
    // With the 6 characters of "LOCAL:" in front, 505 make exactly 511, the longest path allowed.
    snprintf(zFits, sizeof(zFits), "%s", std::string(505, 'f').c_str());
    EXPECT_TRUE(ZvFile_MakeInputPath(zFits));
    EXPECT_EQ(strlen(zFits), 511u);
}

TEST_F(ZvFileTest, UpToDateComparesFileTimesOnEveryCall) {
    Put("src.tga", "s");
    Put("dst.tex", "t");
    auto tNow = fs::file_time_type::clock::now();
    // The times are set hours apart by hand, because files written one after the other may get the
    // same time stamp.
    fs::last_write_time("src.tga", tNow - std::chrono::hours(2));
    fs::last_write_time("dst.tex", tNow - std::chrono::hours(1));
    EXPECT_TRUE(ZvFile_IsUpToDate("LOCAL:src.tga", "LOCAL:dst.tex"));
    // The source is now newer: the same pair checked again is out of date.
    fs::last_write_time("src.tga", tNow);
    EXPECT_FALSE(ZvFile_IsUpToDate("LOCAL:src.tga", "LOCAL:dst.tex"));
    // A missing target counts as out of date, and so does a missing source two lines below.
    EXPECT_FALSE(ZvFile_IsUpToDate("LOCAL:src.tga", "LOCAL:missing.tex"));
    EXPECT_FALSE(ZvFile_IsUpToDate("LOCAL:src.tga", "LOCAL:dst.tex"));
    EXPECT_FALSE(ZvFile_IsUpToDate("LOCAL:missing.tga", "LOCAL:dst.tex"));

    // Makes the source older than dst.tex again, so by file times that pair is up to date and the
    // override below must be what turns the answer.
    fs::last_write_time("src.tga", tNow - std::chrono::hours(2));
    ZvFile_nUpToDateCheck = 0;
    EXPECT_FALSE(ZvFile_IsUpToDate("LOCAL:src.tga", "LOCAL:other.tex"));
    ZvFile_nUpToDateCheck = 1;
    zvOverrideUpToDateCheck(1);
    EXPECT_FALSE(ZvFile_IsUpToDate("LOCAL:src.tga", "LOCAL:dst.tex"));
    // Building no files wins over the override set just above and over the files being absent.
    ZvFile_SetBuildNoFiles(1);
    EXPECT_TRUE(ZvFile_IsUpToDate("LOCAL:gone.tga", "LOCAL:gone.tex"));
}

TEST_F(ZvFileTest, TextureAttributesComeFromTheName) {
    // Without a matching word the scale is 5 and the mode ARGB1555. Case does not matter, and a
    // word counts even inside a longer one: "subway" sets the SUB flag. Several flags can combine,
    // and a scale may have more than one digit.
    struct Case {
        const char* zName;
        int32 nFlags;
        int32 nScale;
        int32 nMode;
    } atCase[] = {
        {"wall_scale3_add.tga", ZVFILE_ATTRIBUTE_ADD, 3, ZARVEL_FORMAT_ARGB1555},
        {"subway.tga", ZVFILE_ATTRIBUTE_SUB, 5, ZARVEL_FORMAT_ARGB1555},
        {"Glass_ARGB8888_MUL.tga", ZVFILE_ATTRIBUTE_MUL, 5, ZARVEL_FORMAT_ARGB8888},
        {"scale/plain.tga", 0, 5, ZARVEL_FORMAT_ARGB1555},
        {"additive/sub_Scale12.tga", ZVFILE_ATTRIBUTE_SUB, 12, ZARVEL_FORMAT_ARGB1555},
        // Only the file's own name counts: folder names carry no attribute words.
        {"LOCAL:address/mult_argb8888/wall.tga", 0, 5, ZARVEL_FORMAT_ARGB1555},
        {"art\\subway\\add_mul.tga", ZVFILE_ATTRIBUTE_ADD | ZVFILE_ATTRIBUTE_MUL, 5, ZARVEL_FORMAT_ARGB1555},
    };
    for (const Case& tCase : atCase) {
        // Left uninitialised, so the call itself has to fill in all three fields, defaults
        // included.
        ZvTextureAttribute tAttribute;
        ZvFile_SetTextureAttribute(&tAttribute, tCase.zName);
        EXPECT_EQ(tAttribute.nFlags, tCase.nFlags) << tCase.zName;
        EXPECT_EQ(tAttribute.nScaleFactor, tCase.nScale) << tCase.zName;
        EXPECT_EQ(tAttribute.nConversionMode, tCase.nMode) << tCase.zName;
    }
    ZvTextureAttribute tAttribute;
    // An over-long name ends in a fatal error instead of being cut, since cutting could drop
    // attribute words.
    EXPECT_THROW(ZvFile_SetTextureAttribute(&tAttribute, std::string(600, 'x').c_str()), ErrorExit);
}

TEST_F(ZvFileTest, HeaderIsMagicAndLittleEndianVersion) {
    uint8 anHeader[ZVFILE_HEADER_SIZE];
    ZvFile_PutHeader(anHeader, ZVFILE_VERSION_TEXTURE);
    // The length 8 is given because the version, 11 or 0x0B, is followed by zero bytes that would
    // otherwise end the string early.
    EXPECT_EQ(std::string((const char*)anHeader, 8), std::string("VARK\x0B\0\0\0", 8));
    EXPECT_EQ(ZvFile_GetHeaderVersion(anHeader, 8), 11);
    // One byte short of a header gives version 0, the same answer as for a wrong magic, so 0 means
    // that there is no valid header.
    EXPECT_EQ(ZvFile_GetHeaderVersion(anHeader, 7), 0);
    anHeader[3] = 'X';
    EXPECT_EQ(ZvFile_GetHeaderVersion(anHeader, 8), 0);
    // Four different bytes show up any byte that is lost or swapped between writing and reading.
    ZvFile_PutHeader(anHeader, 0x01020304);
    EXPECT_EQ(ZvFile_GetHeaderVersion(anHeader, 8), 0x01020304);
}

TEST_F(ZvFileTest, TargetIsReplacedOnlyWhenComplete) {
    Put("out/t.bin", "old");
    ZvTarget tTarget;
    File* ptFile = ZvFile_OpenTarget(&tTarget, "LOCAL:out/t.bin");
    ASSERT_NE(ptFile, nullptr);
    File_Write(ptFile, "half", 4);
    // Closing with 0 gives the write up: the old content stays and the folder holds no leftover
    // file.
    EXPECT_FALSE(ZvFile_CloseTarget(&tTarget, 0));
    EXPECT_EQ(Get("out/t.bin"), "old");
    EXPECT_EQ(ScratchFolder::Names("out"), std::vector<std::string>{"t.bin"});

    ptFile = ZvFile_OpenTarget(&tTarget, "LOCAL:out/t.bin");
    ASSERT_NE(ptFile, nullptr);
    File_Write(ptFile, "new!", 4);
    EXPECT_TRUE(ZvFile_CloseTarget(&tTarget, 1));
    EXPECT_EQ(Get("out/t.bin"), "new!");
    EXPECT_EQ(ScratchFolder::Names("out"), std::vector<std::string>{"t.bin"});

    // A new target in a new folder.
    ptFile = ZvFile_OpenTarget(&tTarget, "LOCAL:deep/er/n.bin");
    ASSERT_NE(ptFile, nullptr);
    // Nothing was written, yet closing with 1 still puts an empty file in place; completeness is
    // the caller's word, not a matter of size.
    EXPECT_TRUE(ZvFile_CloseTarget(&tTarget, 1));
    EXPECT_TRUE(fs::exists("deep/er/n.bin"));
}

// Converters writing one target at once, in one program or in two, beside a temporary file an
// old version left: every write succeeds, the target holds one whole version, and no temporary
// file of theirs is left.
TEST_F(ZvFileTest, WritesOfOneTargetAtOnceLeaveOneWholeVersion) {
    // The versions differ in both length and content, so a mixture or a cut-off file equals
    // neither.
    const std::string azVersion[2] = {"first", std::string(5000, 'x')};
    // The leftover is made as a folder, which cannot be opened for writing, so a writer that
    // insisted on this name would fail.
    fs::create_directories("out/t.bin.zvtmp");
    ZvTarget tFirst, tSecond;
    ASSERT_NE(ZvFile_OpenTarget(&tFirst, "LOCAL:out/t.bin"), nullptr);
    // Both targets are open before either is closed, so they need separate temporary files, or one
    // would write into the other's.
    ASSERT_NE(ZvFile_OpenTarget(&tSecond, "LOCAL:out/t.bin"), nullptr);
    File_Write(tFirst.ptFile, azVersion[0].data(), (int32)azVersion[0].size());
    File_Write(tSecond.ptFile, azVersion[1].data(), (int32)azVersion[1].size());
    EXPECT_TRUE(ZvFile_CloseTarget(&tSecond, 1));
    EXPECT_EQ(Get("out/t.bin"), azVersion[1]);
    // The first writer closes last and so replaces the whole 5000-byte version; the order of
    // closing decides, not the order of opening.
    EXPECT_TRUE(ZvFile_CloseTarget(&tFirst, 1));
    EXPECT_EQ(Get("out/t.bin"), azVersion[0]);

    EXPECT_TRUE(TwoWritersSaveAtOnce(
        [&](int nWriter) {
            const std::string& zData = azVersion[nWriter];
            return ZvFile_WriteTarget("LOCAL:out/t.bin", zData.data(), (int32)zData.size(), "Test") == 1;
        },
        100));
    std::string zWritten = Get("out/t.bin");
    // Either version is right, because the order in which the two writers finish is not fixed;
    // only the size is printed, as the data may be 5000 characters long.
    EXPECT_TRUE(zWritten == azVersion[0] || zWritten == azVersion[1]) << zWritten.size();
    EXPECT_EQ(ScratchFolder::Names("out"), (std::vector<std::string>{"t.bin", "t.bin.zvtmp"}));
}

TEST_F(ZvFileTest, WaitLoadReturnsAnExistingFileAtOnce) {
    Put("w.bin", "abc");
    int32 nSize = 0;
    void* pxData = ZvFile_WaitLoad("LOCAL:w.bin", &nSize);
    ASSERT_NE(pxData, nullptr);
    EXPECT_EQ(nSize, 3);
    // The loaded block belongs to the caller and is released with File_Free.
    File_Free(pxData);
    EXPECT_TRUE(ZvFile_WaitOpen("LOCAL:w.bin"));
}

}  // namespace
