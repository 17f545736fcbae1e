// RGX: the builder's layouts, a byte-identical round trip through the reader, and the reader's
// refusal of damaged images.
#include "base/rgx.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "base/file.h"
#include "support/error_capture.h"

// Each test gets a started file layer, an empty error flag and an ErrorCapture. The helpers write
// a builder tree to a file and hand back its bytes, so layouts can be checked word by word.
class RgxTest : public ::testing::Test {
protected:
    void SetUp() override {
        File_Init();
        // The flag is global and stays set until it is cleared, so without this an error from one
        // test could show up in the next.
        RGX_ClearError();
    }
    void TearDown() override { File_Exit(); }
    // Writes the tree to RAM: and returns the file's bytes.
    static std::vector<uint8> Write(RGXContainer* ptContainer, const char* zPath = "RAM:t.rgx") {
        // EXPECT and not ASSERT, because the ASSERT macros return without a value and cannot be
        // used in a function that returns one.
        EXPECT_EQ(RGX_WriteContainer(ptContainer, zPath), 1);
        int32 nSize = 0;
        uint8* pnData = (uint8*)File_Load(zPath, &nSize);
        // Copies the bytes so the loaded block can be freed right away; tests then own a vector
        // they may damage at will.
        std::vector<uint8> tBytes(pnData, pnData + nSize);
        File_Free(pnData);
        return tBytes;
    }
    // Reads the lowest byte first. The casts come before the shifts, since shifting a promoted
    // byte of 128 or more by 24 would not fit a signed int.
    static uint32 Word(const std::vector<uint8>& t, size_t n) {
        return (uint32)t[n] | ((uint32)t[n + 1] << 8) | ((uint32)t[n + 2] << 16) | ((uint32)t[n + 3] << 24);
    }
    static void SetWord(std::vector<uint8>& t, size_t n, uint32 v) {
        for (int b = 0; b < 4; b++) t[n + b] = (uint8)(v >> (8 * b));
    }
    static bool AllZero(const std::vector<uint8>& t, size_t nFrom, size_t nTo) {
        for (size_t i = nFrom; i < nTo; i++)
            if (t[i]) return false;
        return true;
    }
    ErrorCapture tCapture;
};

static const char azTen[] = "0123456789";

TEST_F(RgxTest, OneChunkLayoutsFollowTheAlignment) {
    // With alignment 4 the chunk header directly follows the 20-byte container header, its 16
    // bytes end at 36 and ten data bytes end at 46. With 64, the header moves from 20 to 64 and
    // the data from 80 to 128, ending at 138.
    struct {
        uint32 nAlignment;
        uint32 nHeader, nData, nSize, nContainerAlignment;
    } atCases[] = {{4, 20, 36, 46, 4}, {64, 64, 128, 138, 64}, {1, 20, 36, 46, 4}, {2, 20, 36, 46, 4}};
    for (const auto& tCase : atCases) {
        RGXContainer* ptContainer = RGX_CreateContainer(0, RGX_ID('T', 'E', 'S', 'T'));
        RGXChunk* ptChunk = RGX_CreateChunk(RGX_ID('D', 'A', 'T', 'A'));
        RGX_SetChunkData(ptChunk, azTen, 10, tCase.nAlignment);
        RGX_AddChunk(ptContainer, ptChunk);
        std::vector<uint8> t = Write(ptContainer);
        ASSERT_EQ(t.size(), tCase.nSize);
        EXPECT_EQ(memcmp(t.data(), "RGXF", 4), 0);
        // The stored size ends with the last data byte; no padding is added behind it.
        EXPECT_EQ(Word(t, 4), tCase.nSize);
        EXPECT_EQ(Word(t, 8), tCase.nContainerAlignment);
        EXPECT_EQ(Word(t, 12), 0u);
        EXPECT_EQ(memcmp(t.data() + 16, "TEST", 4), 0);
        EXPECT_EQ(memcmp(t.data() + tCase.nHeader, "DATA", 4), 0);
        EXPECT_EQ(Word(t, tCase.nHeader + 8), tCase.nContainerAlignment);  // 1 and 2 are written as 4
        // This word is the distance to the next sibling, and 0 marks the last child.
        EXPECT_EQ(Word(t, tCase.nHeader + 12), 0u);
        EXPECT_EQ(memcmp(t.data() + tCase.nData, azTen, 10), 0);
        // The gaps left by alignment must be written as zeros, not as leftover memory.
        EXPECT_TRUE(AllZero(t, 20, tCase.nHeader));
        EXPECT_TRUE(AllZero(t, tCase.nHeader + 16, tCase.nData));
        RGX_DeleteContainer(ptContainer);
    }
}

TEST_F(RgxTest, NestedAndEmptyChildrenLayOutAsSpecified) {
    RGXContainer* ptOuter = RGX_CreateContainer(0, RGX_ID('O', 'U', 'T', 'R'));
    RGXChunk* ptFive = RGX_CreateChunk(RGX_ID('F', 'I', 'V', 'E'));
    RGX_SetChunkData(ptFive, "abcde", 5, 4);
    RGX_AddChunk(ptOuter, ptFive);
    RGXContainer* ptInner = RGX_CreateContainer(0, RGX_ID('I', 'N', 'N', 'R'));
    RGXChunk* ptThree = RGX_CreateChunk(RGX_ID('T', 'H', 'R', 'E'));
    // The innermost chunk's alignment of 16 passes up through both containers. That is why FIVE,
    // which asks only for 4, still has its header at 32 instead of 20.
    RGX_SetChunkData(ptThree, "xyz", 3, 16);
    RGX_AddChunk(ptInner, ptThree);
    RGX_AddContainer(ptOuter, ptInner);
    std::vector<uint8> t = Write(ptOuter);
    ASSERT_EQ(t.size(), 115u);
    EXPECT_EQ(Word(t, 8), 16u);
    EXPECT_EQ(ptFive->nHeaderOffset, 32u);
    EXPECT_EQ(ptFive->nDataOffset, 48u);
    // Sibling distances count from the chunk's own header: 32 + 32 = 64, where the inner container
    // starts.
    EXPECT_EQ(Word(t, 32 + 12), 32u);
    EXPECT_EQ(memcmp(t.data() + 64, "RGXF", 4), 0);
    // The inner container runs from 64 to 115, so its size is 51. Its header ends at 84, which
    // puts the chunk header at 96 and the data at 112.
    EXPECT_EQ(Word(t, 64 + 4), 51u);
    EXPECT_EQ(ptThree->nHeaderOffset, 96u);
    EXPECT_EQ(memcmp(t.data() + 112, "xyz", 3), 0);
    RGX_DeleteContainer(ptOuter);

    // An empty chunk has no data; the next child starts behind its aligned data position.
    RGXContainer* ptContainer = RGX_CreateContainer(0, RGX_ID('E', 'M', 'P', 'T'));
    RGXChunk* ptEmpty = RGX_CreateChunk(RGX_ID('N', 'O', 'N', 'E'));
    RGX_SetChunkData(ptEmpty, nullptr, 0, 16);
    RGXChunk* ptAfter = RGX_CreateChunk(RGX_ID('A', 'F', 'T', 'R'));
    RGX_SetChunkData(ptAfter, "z", 1, 4);
    RGX_AddChunk(ptContainer, ptEmpty);
    RGX_AddChunk(ptContainer, ptAfter);
    t = Write(ptContainer);
    EXPECT_EQ(ptEmpty->nHeaderOffset, 32u);
    EXPECT_EQ(ptAfter->nHeaderOffset, 48u);
    ASSERT_TRUE(RGX_CheckImage(t.data(), (int32)t.size()));
    const void* pxFirst = RGX_GetFirstChunk(t.data());
    // Null here means "no data" and leaves the error flag clear. Damaged chunks also give null, so
    // only RGX_GetError tells the two apart.
    EXPECT_EQ(RGX_GetChunkData(pxFirst, t.data()), nullptr);
    EXPECT_FALSE(RGX_GetError());
    RGX_DeleteContainer(ptContainer);

    RGXContainer* ptNothing = RGX_CreateContainer(0, RGX_ID('N', 'U', 'L', 'L'));
    t = Write(ptNothing);
    // A container without children is just its 20-byte header.
    EXPECT_EQ(t.size(), 20u);
    EXPECT_EQ(RGX_GetFirstChunk(t.data()), nullptr);
    RGX_DeleteContainer(ptNothing);
}

TEST_F(RgxTest, ImageReadInPlaceWritesBackByteIdentical) {
    std::vector<uint8> anBig(300);
    for (size_t i = 0; i < anBig.size(); i++) anBig[i] = (uint8)(i * 7);
    RGXContainer* ptOuter = RGX_CreateContainer(0, RGX_ID('I', 'R', 'E', 'S'));
    const char* azNames[] = {"first", "second", "third"};
    for (int i = 0; i < 3; i++) {
        RGXChunk* ptName = RGX_CreateChunk(RGX_ID('N', 'A', 'M', 'E'));
        RGX_SetChunkData(ptName, azNames[i], (uint32)strlen(azNames[i]) + 1, 4);
        RGX_AddChunk(ptOuter, ptName);
        RGXChunk* ptBody = RGX_CreateChunk(RGX_ID('B', 'O', 'D', 'Y'));
        // Sizes of 100, 200 and 300 bytes with alignments of 8, 16 and 32 force different gaps,
        // which the rebuilt tree must reproduce exactly.
        RGX_SetChunkData(ptBody, anBig.data(), 100u * (uint32)(i + 1), 8u << i);
        RGX_AddChunk(ptOuter, ptBody);
    }
    RGXContainer* ptDebug = RGX_CreateContainer(0, RGX_ID('D', 'B', 'U', 'G'));
    RGXChunk* ptText = RGX_CreateChunk(RGX_ID('C', 'S', 'T', 'R'));
    RGX_SetChunkData(ptText, "src/a.tga", 10, 4);
    RGX_AddChunk(ptDebug, ptText);
    RGX_AddContainer(ptOuter, ptDebug);
    std::vector<uint8> tFirst = Write(ptOuter, "RAM:first.rgx");
    RGX_DeleteContainer(ptOuter);

    ASSERT_TRUE(RGX_CheckImage(tFirst.data(), (int32)tFirst.size()));
    int nChildren = 0;
    for (const void* p = RGX_GetFirstChunk(tFirst.data()); p; p = RGX_GetNextChunk(p)) nChildren++;
    // Three names, three bodies and the DBUG container. The walk stays on one level, so the chunk
    // inside DBUG is not counted.
    EXPECT_EQ(nChildren, 7);
    RGXContainer* ptRebuilt = RGX_CreateFromMemory(tFirst.data(), (int32)tFirst.size());
    ASSERT_NE(ptRebuilt, nullptr);
    EXPECT_EQ(ptRebuilt->nType, RGX_ID('I', 'R', 'E', 'S'));
    std::vector<uint8> tSecond = Write(ptRebuilt, "RAM:second.rgx");
    EXPECT_EQ(tFirst, tSecond);
    RGX_DeleteContainer(ptRebuilt);
    EXPECT_FALSE(RGX_GetError());
    const char azNot[] = "NOTANRGXFILEATALL!!!";
    // Data without the RGX signature gives null quietly, while an image that has the signature but
    // fails the check is fatal, as the next test shows.
    EXPECT_EQ(RGX_CreateFromMemory(azNot, (int32)sizeof(azNot)), nullptr);
}

TEST_F(RgxTest, DamagedImagesAreRefused) {
    RGXContainer* ptOuter = RGX_CreateContainer(0, RGX_ID('I', 'R', 'E', 'S'));
    RGXChunk* ptChunk = RGX_CreateChunk(RGX_ID('B', 'O', 'D', 'Y'));
    RGX_SetChunkData(ptChunk, azTen, 10, 4);
    RGX_AddChunk(ptOuter, ptChunk);
    RGXChunk* ptSecond = RGX_CreateChunk(RGX_ID('T', 'W', 'O', '!'));
    RGX_SetChunkData(ptSecond, azTen, 4, 4);
    RGX_AddChunk(ptOuter, ptSecond);
    const std::vector<uint8> tGood = Write(ptOuter);
    RGX_DeleteContainer(ptOuter);
    ASSERT_TRUE(RGX_CheckImage(tGood.data(), (int32)tGood.size()));
    // Chunk header at 20 (data 36..46), second at 48 (data 64..68); container size 68.
    struct {
        const char* zWhat;
        size_t nOffset;
        uint32 nValue;
    } atDamage[] = {
        {"container larger than the file", 4, 1000},
        {"container alignment not a power of two", 8, 12},
        {"chunk data past the container", 24, 60},
        {"chunk alignment above the container's", 28, 8},
        {"chunk alignment not a power of two", 28, 3},
        {"next sibling past the container", 32, 400},
        {"next sibling inside the chunk", 32, 4},
        {"second chunk data past the container", 52, 100},
    };
    // From a chunk's header, the size is at +4, the alignment at +8 and the sibling distance at
    // +12, so 24, 28 and 32 belong to the first chunk and 52 is the second one's size. A size of
    // 60 from data offset 36 ends at 96, past 68.
    for (const auto& tCase : atDamage) {
        std::vector<uint8> t = tGood;
        SetWord(t, tCase.nOffset, tCase.nValue);
        // Cleared for every case, so the flag seen below was set by this image and not by the one
        // before.
        RGX_ClearError();
        EXPECT_FALSE(RGX_CheckImage(t.data(), (int32)t.size())) << tCase.zWhat;
        EXPECT_TRUE(RGX_GetError()) << tCase.zWhat;
        EXPECT_THROW(RGX_CreateFromMemory(t.data(), (int32)t.size()), ErrorExit) << tCase.zWhat;
    }
    // An undamaged image given one byte short: the container claims 68 bytes, but only 67 are
    // offered.
    EXPECT_FALSE(RGX_CheckImage(tGood.data(), (int32)tGood.size() - 1));
    // The pointer-only reader flags what it can see for itself.
    std::vector<uint8> t = tGood;
    // Alignment 8 exceeds the container's 4, which the reader can see from the two headers without
    // knowing the file size.
    SetWord(t, 28, 8);
    RGX_ClearError();
    EXPECT_EQ(RGX_GetChunkData(t.data() + 20, t.data()), nullptr);
    EXPECT_TRUE(RGX_GetError());
    RGX_ClearError();
    SetWord(t, 4, 30);  // the second chunk now lies behind the container's end
    EXPECT_EQ(RGX_GetChunkData(t.data() + 48, t.data()), nullptr);
    EXPECT_TRUE(RGX_GetError());
    RGX_ClearError();
    // The damage adds up in t, but this call depends on the container header, where 6 is not a
    // power of two.
    SetWord(t, 8, 6);
    EXPECT_EQ(RGX_GetFirstChunk(t.data()), nullptr);
    EXPECT_TRUE(RGX_GetError());
    // Turns the recorded error into a fatal one, for callers that do not want to handle it
    // themselves.
    EXPECT_THROW(RGX_Error(), ErrorExit);
    EXPECT_EQ(ErrorCapture::Fatal().back(), "Fatal error:\n\nError in RGX file.");
}

TEST_F(RgxTest, WriteToUncreatableFileFails) {
    RGXContainer* ptOuter = RGX_CreateContainer(0, RGX_ID('I', 'R', 'E', 'S'));
    // Folders cannot be created under /proc, so opening fails whatever rights the test runs with.
    // The result is 0 and no fatal error.
    EXPECT_EQ(RGX_WriteContainer(ptOuter, "LOCAL:/proc/no/such/x.rgx"), 0);
    RGX_DeleteContainer(ptOuter);
}

TEST_F(RgxTest, FailedWriteLeavesNoHalfWrittenFile) {
    char zDir[] = "/tmp/zulrgx.XXXXXX";
    ASSERT_NE(mkdtemp(zDir), nullptr);
    std::string zPath = std::string(zDir) + "/big.rgx";
    std::vector<uint8> tData(64 * 1024, 0x5A);
    RGXContainer* ptOuter = RGX_CreateContainer(0, RGX_ID('T', 'E', 'S', 'T'));
    RGXChunk* ptChunk = RGX_CreateChunk(RGX_ID('D', 'A', 'T', 'A'));
    RGX_SetChunkData(ptChunk, tData.data(), (uint32)tData.size(), 4);
    RGX_AddChunk(ptOuter, ptChunk);
    // The disk takes only the first 1000 bytes (as when it fills up), so the write fails halfway.
    struct rlimit tOld;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &tOld), 0);
    // By default, writing past the file size limit raises SIGXFSZ and ends the process. With the
    // signal ignored, the write call fails instead and the builder can react to it.
    void (*pfOldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
    struct rlimit tSmall = tOld;
    // Only the soft limit is lowered. The hard limit stays, so the old value can be restored
    // without special rights.
    tSmall.rlim_cur = 1000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tSmall), 0);
    // The result is kept and checked only after limit and handler are restored, so that the test
    // framework's own output is not cut short by the limit.
    int isWritten = RGX_WriteContainer(ptOuter, ("LOCAL:" + zPath).c_str());
    setrlimit(RLIMIT_FSIZE, &tOld);
    signal(SIGXFSZ, pfOldHandler);
    EXPECT_EQ(isWritten, 0);
    EXPECT_NE(access(zPath.c_str(), F_OK), 0) << "a half-written file was left behind";
    // The same tree writes whole once the disk takes it.
    EXPECT_EQ(RGX_WriteContainer(ptOuter, ("LOCAL:" + zPath).c_str()), 1);
    EXPECT_EQ(access(zPath.c_str(), F_OK), 0);
    unlink(zPath.c_str());
    // rmdir removes only an empty folder, so the file has to go first.
    rmdir(zDir);
    RGX_DeleteContainer(ptOuter);
}
