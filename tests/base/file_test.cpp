// The file layer over its devices: aliases, open modes, loads and the path functions, and the
// behaviour every device must share. Each test runs in its own empty working folder.
#include "base/file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/devstd.h"
#include "base/mem.h"
#include "support/error_capture.h"

namespace fs = std::filesystem;

class FileTest : public ::testing::Test {
protected:
    void SetUp() override {
        zOld = fs::current_path();
        // mkdtemp() writes the folder's name over the X's, so this must be a writable array and
        // not a pointer to a literal.
        char zTemplate[] = "/tmp/zulfile.XXXXXX";
        ASSERT_NE(mkdtemp(zTemplate), nullptr);
        zDir = zTemplate;
        fs::current_path(zDir);
        // Started only after the change of folder, so the layer never runs in the old one.
        File_Init();
    }
    // The reverse of SetUp(): the layer closes while its folder still exists, and the process
    // leaves the folder before it is deleted. Standing in a deleted folder would make
    // current_path() fail in the next test's SetUp().
    void TearDown() override {
        File_Exit();
        fs::current_path(zOld);
        fs::remove_all(zDir);
    }
    // Writes a file through the layer, replacing what was there. A failed ASSERT returns from this
    // helper only, so the calling test goes on.
    static void Put(const char* zPath, const std::string& zData) {
        File* ptFile = File_New(zPath, "w");
        ASSERT_NE(ptFile, nullptr) << zPath;
        // Opening for writing is enough to create an empty file.
        if (!zData.empty()) {
            ASSERT_TRUE(File_Write(ptFile, zData.data(), (int32)zData.size()));
        }
        File_Delete(ptFile);
    }
    static std::string Get(const char* zPath) {
        int32 nSize = -1;
        char* pxData = (char*)File_Load(zPath, &nSize);
        if (!pxData) return "<none>";
        std::string zData(pxData, (size_t)nSize);
        File_Free(pxData);
        return zData;
    }
    // Reads the file past the layer, by its exact host name and without a device prefix. It
    // therefore sees only what has reached the file system, not what the layer still buffers. A
    // missing file reads as "".
    static std::string Disk(const char* zPath) {
        std::ifstream tIn(zPath, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(tIn)), std::istreambuf_iterator<char>());
    }
    ErrorCapture tCapture;
    fs::path zOld, zDir;
};

TEST_F(FileTest, DevicesGetIdsInRegistrationOrderAndLocalIsDefault) {
    // The numbers start at 1 and follow the order of registration. Another test below counts on
    // RAM: being 3.
    EXPECT_EQ(File_GetDeviceID("LOCAL:x"), 1);
    EXPECT_EQ(File_GetDeviceID("REMOTE:http://h/"), 2);
    EXPECT_EQ(File_GetDeviceID("RAM:x"), 3);
    EXPECT_EQ(File_GetDefaultDevice(), 1);
    // No prefix, or a prefix in another case, is no prefix: the whole path goes to LOCAL:.
    EXPECT_EQ(File_GetDeviceID("data/x"), 1);
    EXPECT_EQ(File_GetDeviceID("ram:x"), 1);
    EXPECT_STREQ(File_SkipDevice("ram:x"), "ram:x");
    EXPECT_STREQ(File_SkipDevice("RAM:x"), "x");
    EXPECT_TRUE(File_IsDevicePresent("RAM:a"));
}

TEST_F(FileTest, AliasAlternativesResolveInOrderWithForwardSlashes) {
    File_RegisterAlias("MISSION:", "LOCAL:missions\\m1/;RAM:shared/");
    char zOut[FILE_MAXPATH];
    // The third argument picks the alternative. The result is 1 while another one follows and 0
    // for the last, so a caller can count up until it gets 0.
    EXPECT_EQ(File_ResolveAlias(zOut, "MISSION:maps\\a.txt", 0, 0), 1);
    EXPECT_STREQ(zOut, "LOCAL:missions/m1/maps/a.txt");
    EXPECT_EQ(File_ResolveAlias(zOut, "MISSION:maps\\a.txt", 1, 0), 0);
    EXPECT_STREQ(zOut, "RAM:shared/maps/a.txt");
    EXPECT_STREQ(File_GetLastResolvedPath(), "RAM:shared/maps/a.txt");
    // The last argument turns the resolved path to upper case.
    EXPECT_EQ(File_ResolveAlias(zOut, "MISSION:b", 0, 1), 1);
    EXPECT_STREQ(zOut, "LOCAL:MISSIONS/M1/B");
    // Only indices 0 and 1 exist here. The report quotes the list as it was registered, backslash
    // included.
    EXPECT_THROW(File_ResolveAlias(zOut, "MISSION:b", 2, 0), ErrorExit);
    EXPECT_EQ(ErrorCapture::Fatal().back(), "Fatal error:\n\nError in alias path: LOCAL:missions\\m1/;RAM:shared/");
}

TEST_F(FileTest, OpenOnAliasTakesFirstAlternativeThatOpensAndKeepsCallersName) {
    File_RegisterAlias("MISSION:", "LOCAL:m1/;RAM:m2/");
    Put("RAM:m2/only.txt", "ram");
    // Nothing is at LOCAL:m1/only.txt yet, so the open falls through to the second alternative on
    // RAM:. The file still carries the alias name and not the path it was found under.
    File* ptFile = File_New("MISSION:only.txt", "r");
    ASSERT_NE(ptFile, nullptr);
    EXPECT_EQ(ptFile->eDeviceID, 3);
    EXPECT_STREQ(ptFile->zFilename, "MISSION:only.txt");
    File_Delete(ptFile);
    // Now both alternatives hold the file, and the earlier one in the list wins.
    Put("LOCAL:m1/only.txt", "disk");
    EXPECT_EQ(Get("MISSION:only.txt"), "disk");
    EXPECT_TRUE(File_Exists("MISSION:only.txt"));
    EXPECT_FALSE(File_Exists("MISSION:none.txt"));
}

TEST_F(FileTest, AliasTableReplacesByNameAndStaysPacked) {
    File_RegisterAlias("A:", "RAM:a/");
    File_RegisterAlias("B:", "RAM:b/");
    File_RegisterAlias("C:", "RAM:c/");
    // A name registered twice takes over its old entry instead of adding one, which the count
    // further down relies on.
    File_RegisterAlias("A:", "RAM:a2/");
    char zOut[FILE_MAXPATH];
    File_ResolveAlias(zOut, "A:x", 0, 0);
    EXPECT_STREQ(zOut, "RAM:a2/x");
    // Taken from the middle of the table, so C: must still be found afterwards. Removing an
    // unknown name changes nothing.
    File_UnregisterAlias("B:");
    File_UnregisterAlias("unknown:");
    File_ResolveAlias(zOut, "C:x", 0, 0);
    EXPECT_STREQ(zOut, "RAM:c/x");
    // A name that is no longer an alias leaves the path as it was.
    File_ResolveAlias(zOut, "B:x", 0, 0);
    EXPECT_STREQ(zOut, "B:x");
    // A: and C: are left, so FILE_MAXALIASES - 2 more fill the table exactly and the next new name
    // is one too many.
    for (int i = 0; i < FILE_MAXALIASES - 2; i++) File_RegisterAlias(("Z" + std::to_string(i) + ":").c_str(), "RAM:z/");
    EXPECT_THROW(File_RegisterAlias("FULL:", "RAM:z/"), ErrorExit);
    EXPECT_EQ(ErrorCapture::Fatal().back(), "Fatal error:\n\nFailed to register alias: FULL:");
    // Emptied first, so that the refusals below come from the bad arguments and not from a full
    // table.
    File_ClearAliases();
    // A list without a device, and names too long to store, are refused rather than cut.
    EXPECT_THROW(File_RegisterAlias("X:", "nowhere/"), ErrorExit);
    EXPECT_THROW(File_RegisterAlias("AVERYLONGALIASNAME:", "RAM:"), ErrorExit);
}

TEST_F(FileTest, OpenModeStringsMapToModeNumbers) {
    EXPECT_EQ(File_GetOpenMode("r"), FILE_CREATIONMODE_READ);
    EXPECT_EQ(File_GetOpenMode("w"), FILE_CREATIONMODE_WRITE);
    EXPECT_EQ(File_GetOpenMode("w+"), FILE_CREATIONMODE_READWRITE);
    // Masked, because this mode may carry further bits besides those for reading and writing.
    EXPECT_EQ(File_GetOpenMode("r+") & FILE_CREATIONMODE_READWRITE, FILE_CREATIONMODE_READWRITE);
    // An unknown string gives 0, and that is the number the report below shows for "a".
    EXPECT_EQ(File_GetOpenMode("rb"), 0);
    // Both devices give the same report, with the path stripped of its device prefix.
    for (const char* zPath : {"LOCAL:a.txt", "RAM:a.txt"}) {
        EXPECT_THROW(File_New(zPath, "a"), ErrorExit) << zPath;
        EXPECT_EQ(ErrorCapture::Fatal().back(),
                  std::string("Fatal error:\n\nIllegal openmode (0) for file a.txt."));
    }
}

TEST_F(FileTest, PathFunctions) {
    char zOut[FILE_MAXPATH];
    // Without a dot the whole path comes back, not an empty string, so callers cannot test for ""
    // to find a missing extension.
    EXPECT_STREQ(File_GetExtension(zOut, sizeof(zOut), "dir/name"), "dir/name");
    EXPECT_STREQ(File_GetExtension(zOut, sizeof(zOut), "a.b.tga"), ".tga");
    EXPECT_STREQ(zOut, ".tga");
    // The extension is cut at the first dot, while File_GetExtension() starts at the last:
    // "a.b.tga" leaves "a" here but gave ".tga" above.
    File_RemoveExtension(zOut, sizeof(zOut), "a.b.tga");
    EXPECT_STREQ(zOut, "a");
    // Room for 4 holds three letters and the closing zero.
    File_RemoveExtension(zOut, 4, "abcdef.x");
    EXPECT_STREQ(zOut, "abc");
    // Either kind of slash ends the folder part, and the device prefix stays on it.
    File_GetDirectory(zOut, sizeof(zOut), "LOCAL:a/b\\c.txt");
    EXPECT_STREQ(zOut, "LOCAL:a/b");
    File_GetDirectory(zOut, sizeof(zOut), "c.txt");
    EXPECT_STREQ(zOut, "");
    EXPECT_STREQ(File_GetFilename(zOut, sizeof(zOut), "LOCAL:a/b\\c.txt"), "c.txt");
    // With no buffer the name is still returned.
    EXPECT_STREQ(File_GetFilename(nullptr, 0, "RAM:c.txt"), "c.txt");
    // The returned pointer shows the full rest of the path, even though the copy in the buffer is
    // cut to three letters.
    EXPECT_STREQ(File_StripDevice(zOut, 4, "LOCAL:abcdef"), "abcdef");
    EXPECT_STREQ(zOut, "abc");
}

TEST_F(FileTest, EmptyFileLoadsAsEmptyBlock) {
    for (const char* zPath : {"LOCAL:empty.bin", "RAM:empty.bin"}) {
        Put(zPath, "");
        // Starts at -1 so that the 0 checked below must have been written by the load.
        int32 nSize = -1;
        void* pxData = File_Load(zPath, &nSize);
        // An empty file gives a real block that has to be freed. Null is kept for files that could
        // not be loaded.
        ASSERT_NE(pxData, nullptr) << zPath;
        EXPECT_EQ(nSize, 0);
        File_Free(pxData);
    }
    EXPECT_TRUE(ErrorCapture::Fatal().empty());
}

TEST_F(FileTest, LoadsAreListedUntilFreed) {
    Put("RAM:a.txt", "12345");
    int32 nSize = 0;
    // A failed load leaves no entry, as the count of 1 below confirms.
    EXPECT_EQ(File_Load("RAM:missing.txt", &nSize), nullptr);
    void* pxData = File_Load("RAM:a.txt", &nSize);
    ASSERT_NE(pxData, nullptr);
    EXPECT_EQ(nSize, 5);
    EXPECT_EQ((uintptr_t)pxData % 4, 0u);
    FileLoadInfo* ptInfo = File_FindLoadInfo(pxData);
    EXPECT_STREQ(ptInfo->zFilename, "RAM:a.txt");
    // Without a callback this only counts the entries.
    EXPECT_EQ(File_EnumerateLoadInfo(nullptr, nullptr), 1);
    File_PrintLoadedFiles();
    // With one file loaded, the total is the fifth debug line of the printout.
    EXPECT_EQ(ErrorCapture::Debug().at(4), "1 files in total.");
    File_Free(pxData);
    EXPECT_EQ(File_EnumerateLoadInfo(nullptr, nullptr), 0);
    int nOther = 0;
    // A pointer that no load handed out is a fatal error, not something to ignore.
    EXPECT_THROW(File_Free(&nOther), ErrorExit);
}

TEST_F(FileTest, OnlyOneImmediateAsyncLoadAtATime) {
    Put("RAM:a.txt", "abc");
    int32 nSize = 0;
    File* ptLoad = File_LoadAsync("RAM:a.txt", &nSize);
    ASSERT_NE(ptLoad, nullptr);
    EXPECT_TRUE(File_IsAsyncLoadDone(ptLoad));
    EXPECT_EQ(File_GetAsyncLoadedSize(ptLoad), 3);
    // The first load is already done, but its handle is still open, and that is what blocks a
    // second one. File_Delete() below makes room for the next.
    EXPECT_THROW(File_LoadAsync("RAM:a.txt", &nSize), ErrorExit);
    EXPECT_EQ(ErrorCapture::Fatal().back(), "Fatal error:\n\nCannot load more than one file at a time asynchronously.");
    // The pointer is fetched while the handle exists. The data outlives the handle and is freed on
    // its own with File_Free(), so deleting the handle alone would leave the block listed as
    // loaded.
    void* pxFirst = ptLoad->pxAsyncData;
    File_Delete(ptLoad);
    File* ptSecond = File_LoadAsync("RAM:a.txt", &nSize);
    ASSERT_NE(ptSecond, nullptr);
    void* pxSecond = ptSecond->pxAsyncData;
    File_Delete(ptSecond);
    File_Free(pxFirst);
    File_Free(pxSecond);
}

TEST_F(FileTest, OverlongPathOpensNothing) {
    // 304 characters with the prefix. Such a path is refused quietly with null, unlike an overlong
    // alias name, which is fatal.
    std::string zLong = "RAM:" + std::string(300, 'x');
    EXPECT_EQ(File_New(zLong.c_str(), "w"), nullptr);
    EXPECT_EQ(File_Load(zLong.c_str(), nullptr), nullptr);
    EXPECT_TRUE(ErrorCapture::Fatal().empty());
}

// ---- behaviour every writable device shares

class DeviceTest : public FileTest, public ::testing::WithParamInterface<const char*> {
protected:
    // Puts the device under test before a path: "t.txt" becomes "LOCAL:t.txt" or "RAM:t.txt". The
    // result is a temporary, so its c_str() holds only until the end of the statement that uses
    // it.
    std::string P(const char* zRest) { return std::string(GetParam()) + zRest; }
};

TEST_P(DeviceTest, WriteCreatesFoldersAndReadsBackInAnyCaseAndSlash) {
    // Neither folder exists yet, so opening for writing has to create both.
    Put(P("Data/Sub/File.TXT").c_str(), "hello world");
    EXPECT_EQ(Get(P("data\\sub\\file.txt").c_str()), "hello world");
    File* ptFile = File_New(P("DATA/SUB/FILE.txt").c_str(), "r");
    ASSERT_NE(ptFile, nullptr);
    EXPECT_EQ(File_GetSize(ptFile), 11);
    // Byte 6 of "hello world" is the "w". Reading 5 from there ends exactly at 11, which must not
    // count as an error.
    File_Seek(ptFile, 6, FILE_SEEK_SET);
    char zBuffer[16] = {};
    EXPECT_TRUE(File_Read(ptFile, zBuffer, 5));
    EXPECT_STREQ(zBuffer, "world");
    EXPECT_EQ(File_GetPos(ptFile), 11);
    File_Seek(ptFile, 8, FILE_SEEK_SET);
    EXPECT_EQ(File_GetPos(ptFile), 8);
    EXPECT_EQ(File_GetError(ptFile), 0);
    File_Delete(ptFile);
}

TEST_P(DeviceTest, FileTimeRemoveAndPrintf) {
    FileTime tTime = 1;
    EXPECT_EQ(File_GetFileTime(&tTime, P("t.txt").c_str()), -1);
    File* ptFile = File_New(P("t.txt").c_str(), "w");
    ASSERT_NE(ptFile, nullptr);
    File_Printf(ptFile, "%s-%d", "n", 42);
    // Longer than a report in base/error.h may be, yet File_Printf() must not cut it: the file
    // ends up with 4 + 3000 characters.
    std::string zLong(3000, 'q');
    File_Printf(ptFile, "%s", zLong.c_str());
    File_Delete(ptFile);
    EXPECT_EQ(Get(P("t.txt").c_str()), "n-42" + zLong);
    // Asked for in another case than it was written, since the time query has to find files the
    // way the opens do.
    ASSERT_EQ(File_GetFileTime(&tTime, P("T.TXT").c_str()), 0);
    // Between 2020 and 2100 in 100-ns steps since 1601.
    EXPECT_GT(tTime, 132223104000000000ull);
    EXPECT_LT(tTime, 157469184000000000ull);
    FileTime tLater = tTime + 1;
    EXPECT_EQ(File_CompareFileTime(&tTime, &tLater), -1);
    EXPECT_EQ(File_CompareFileTime(&tLater, &tTime), 1);
    EXPECT_EQ(File_CompareFileTime(&tTime, &tTime), 0);
    File_Remove(P("T.txt").c_str());
    EXPECT_FALSE(File_Exists(P("t.txt").c_str()));
    File_Remove(P("t.txt").c_str());  // a missing file is no error
}

TEST_P(DeviceTest, WriteModeEmptiesAndUpdateModeKeeps) {
    Put(P("f.bin").c_str(), std::string(100, 'a'));
    // "r+" keeps the contents, so writing 10 of the 100 bytes leaves the other 90 behind them.
    File* ptFile = File_New(P("f.bin").c_str(), "r+");
    ASSERT_NE(ptFile, nullptr);
    EXPECT_TRUE(File_Write(ptFile, "0123456789", 10));
    File_Delete(ptFile);
    EXPECT_EQ(Get(P("f.bin").c_str()), "0123456789" + std::string(90, 'a'));
    // Had "w" not emptied the file, "short" would be followed by the rest of the old contents.
    Put(P("f.bin").c_str(), "short");
    EXPECT_EQ(Get(P("f.bin").c_str()), "short");
    ptFile = File_New(P("f.bin").c_str(), "w+");
    ASSERT_NE(ptFile, nullptr);
    EXPECT_EQ(File_GetSize(ptFile), 0);
    File_Delete(ptFile);
    // "r+" on a missing file creates it.
    ptFile = File_New(P("new.bin").c_str(), "r+");
    ASSERT_NE(ptFile, nullptr);
    File_Delete(ptFile);
    EXPECT_EQ(Get(P("new.bin").c_str()), "");
}

TEST_P(DeviceTest, ReadPastEndIsShortAndSetsEOF) {
    Put(P("s.txt").c_str(), "abc");
    File* ptFile = File_New(P("s.txt").c_str(), "r");
    ASSERT_NE(ptFile, nullptr);
    char zBuffer[8];
    EXPECT_FALSE(File_IsEOF(ptFile));
    // Asks for 8 bytes where 3 exist, and it is this short read that sets the state.
    File_Read(ptFile, zBuffer, 8);
    EXPECT_TRUE(File_IsEOF(ptFile));
    File_Delete(ptFile);
}

// Test names may hold only letters, digits and underscores, so the colon is dropped: "LOCAL:" has
// 6 characters and the first 5 are kept.
INSTANTIATE_TEST_SUITE_P(Devices, DeviceTest, ::testing::Values("LOCAL:", "RAM:"),
                         [](const ::testing::TestParamInfo<const char*>& tInfo) {
                             return std::string(tInfo.param).substr(0, strlen(tInfo.param) - 1);
                         });

// ---- LOCAL:

static void CollectEntry(const FileDirEntry* ptEntry, void* pxContext) {
    // The context is the caller's vector. A file is noted as "LOCAL:LIST/b.txt:2", name and size,
    // and a folder gets a slash before the colon.
    auto* tNames = (std::vector<std::string>*)pxContext;
    tNames->push_back(std::string(ptEntry->zFilename) + (ptEntry->isDirectory ? "/" : "") + ":" +
                      std::to_string(ptEntry->nSize));
}

TEST_F(FileTest, LocalListingHidesDotNamesAndAliasListingsAdd) {
    Put("LOCAL:list/b.txt", "bb");
    Put("LOCAL:list/A.txt", "a");
    Put("LOCAL:list/.hidden", "h");
    Put("LOCAL:list/sub/c.txt", "c");
    Put("LOCAL:other/d.txt", "dddd");
    std::vector<std::string> tNames;
    // Three entries: the two plain files and the folder, but neither .hidden nor the file inside
    // sub. They come sorted, although b.txt was made first, and keep the folder name in the
    // caller's case.
    EXPECT_EQ(File_DirList("LOCAL:LIST", CollectEntry, &tNames), 3);
    ASSERT_EQ(tNames.size(), 3u);
    EXPECT_EQ(tNames[0], "LOCAL:LIST/A.txt:1");
    EXPECT_EQ(tNames[1], "LOCAL:LIST/b.txt:2");
    // Only the first 15 characters are compared, because the size shown for a folder is up to the
    // file system.
    EXPECT_EQ(tNames[2].substr(0, 15), "LOCAL:LIST/sub/");
    File_RegisterAlias("BOTH:", "LOCAL:list/;LOCAL:other/;RAM:x/");
    tNames.clear();
    // The counts of the alternatives add up: 3 from list, 1 from other and none from RAM:.
    EXPECT_EQ(File_DirList("BOTH:", CollectEntry, &tNames), 4);
    EXPECT_EQ(tNames.back(), "LOCAL:other/d.txt:4");
    EXPECT_EQ(File_DirList("LOCAL:nothing", nullptr, nullptr), 0);
    // The working folder's own listing names its entries relative to it, never from the root.
    tNames.clear();
    File_DirList("LOCAL:", CollectEntry, &tNames);
    ASSERT_FALSE(tNames.empty());
    for (const std::string& zName : tNames) EXPECT_NE(zName.rfind("LOCAL:/", 0), 0u) << zName;
    tNames.clear();
    // The closing backslash is taken as the separator, so the names do not get a second one.
    EXPECT_EQ(File_DirList("LOCAL:list\\", CollectEntry, &tNames), 3);
    EXPECT_EQ(tNames.at(0), "LOCAL:list/A.txt:1");
}

TEST_F(FileTest, LocalNewFileKeepsCaseAndJoinsExistingFolderOfOtherCase) {
    fs::create_directories("Textures/Walls");
    // The existing folders are joined in spite of their case, and only the new file's own name is
    // taken as written.
    Put("LOCAL:textures\\walls\\NewBrick.tga", "x");
    EXPECT_TRUE(fs::exists("Textures/Walls/NewBrick.tga"));
    // On a file system that tells cases apart, this shows that no second folder was made beside
    // the first.
    EXPECT_FALSE(fs::exists("textures"));
    char zHost[FILE_MAXPATH * 2];
    // Gives the path in the case that the disk really uses, whatever case was asked for.
    DevStd_HostPath(zHost, sizeof(zHost), "TEXTURES/walls/newbrick.TGA");
    EXPECT_STREQ(zHost, "Textures/Walls/NewBrick.tga");
    // A renamed file is found afresh, not through a stale cached name.
    fs::rename("Textures/Walls/NewBrick.tga", "Textures/Walls/NEWBRICK.TGA");
    EXPECT_EQ(Get("LOCAL:textures/walls/newbrick.tga"), "x");
}

TEST_F(FileTest, LocalFindsFilesThatAppearAfterAFailedLookupInAnyCase) {
    // These failed lookups must not be remembered, or the file made next would stay unseen.
    EXPECT_EQ(Get("LOCAL:later/File.txt"), "<none>");
    EXPECT_FALSE(File_Exists("LOCAL:later\\File.txt"));
    fs::create_directories("Later");
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // next load.
    std::ofstream("Later/FILE.TXT") << "one";
    EXPECT_EQ(Get("LOCAL:later/File.txt"), "one");
    EXPECT_EQ(Get("LOCAL:LATER\\file.txt"), "one");
    // Removed through the layer and made again in another case behind its back.
    File_Remove("LOCAL:later/file.TXT");
    EXPECT_FALSE(File_Exists("LOCAL:later/File.txt"));
    std::ofstream("Later/file.Txt") << "two";
    EXPECT_EQ(Get("LOCAL:later/File.txt"), "two");
    // Renamed behind its back: the name cached for the path is found stale and looked up again.
    fs::rename("Later/file.Txt", "Later/fILE.txt");
    EXPECT_EQ(Get("LOCAL:later/File.txt"), "two");
    // Written through the layer in yet another case: the existing file is rewritten.
    Put("LOCAL:LATER/FILE.TXT", "three");
    // Read by the exact host name: had the layer made a new file in the caller's case, this one
    // would still say "two".
    EXPECT_EQ(Disk("Later/fILE.txt"), "three");
    EXPECT_EQ(Get("LOCAL:later/File.txt"), "three");
}

TEST_F(FileTest, LocalReaderSizeAndFileTimeFollowOurOwnChanges) {
    Put("LOCAL:grow.txt", "abc");
    File* ptReader = File_New("LOCAL:grow.txt", "r");
    ASSERT_NE(ptReader, nullptr);
    EXPECT_EQ(File_GetSize(ptReader), 3);
    // A second handle on the same file, in another case and open at the same time as the reader.
    File* ptWriter = File_New("LOCAL:GROW.TXT", "r+");
    ASSERT_NE(ptWriter, nullptr);
    File_Seek(ptWriter, 0, FILE_SEEK_END);
    File_Write(ptWriter, "defgh", 5);
    // The 5 appended bytes may still sit in the writer's buffer. Once flushed, the reader's size
    // must be 3 + 5 = 8, although it already answered 3 before.
    File_SyncWithFlags(ptWriter, FILE_SYNC_FLUSH);
    EXPECT_EQ(File_GetSize(ptReader), 8);
    File_Delete(ptWriter);
    File_Delete(ptReader);
    // The time of a file just loaded is the one the file system tells.
    EXPECT_EQ(Get("LOCAL:grow.txt"), "abcdefgh");
    FileTime tLoaded = 0, tAgain = 0;
    // The path has no prefix, so it goes to LOCAL:, the default device.
    ASSERT_EQ(File_GetFileTime(&tLoaded, "grow.txt"), 0);
    ASSERT_EQ(File_GetFileTime(&tAgain, "grow.txt"), 0);
    EXPECT_EQ(tLoaded, tAgain);
    // A rewrite or removal through the layer after a load is seen by the next time query.
    EXPECT_EQ(Get("LOCAL:grow.txt"), "abcdefgh");
    Put("LOCAL:grow.txt", "new");
    // Moves the time on disk back by 1000 hours, behind the layer's back. A time remembered from
    // the load above would not be earlier than tLoaded and so would fail the check.
    fs::last_write_time("grow.txt", fs::last_write_time("grow.txt") - std::chrono::hours(1000));
    ASSERT_EQ(File_GetFileTime(&tAgain, "LOCAL:grow.txt"), 0);
    EXPECT_LT(tAgain, tLoaded);
    EXPECT_EQ(Get("LOCAL:grow.txt"), "new");
    File_Remove("LOCAL:grow.txt");
    EXPECT_EQ(File_GetFileTime(&tAgain, "LOCAL:grow.txt"), -1);
}

TEST_F(FileTest, LocalSeventeenthOpenFails) {
    std::vector<File*> tOpen;
    for (int i = 0; i < 16; i++) {
        tOpen.push_back(File_New(("LOCAL:f" + std::to_string(i)).c_str(), "w"));
        ASSERT_NE(tOpen.back(), nullptr);
    }
    // All 16 places are taken, so the open gives null without a fatal report. Closing files frees
    // their places, and the same name then opens.
    EXPECT_EQ(File_New("LOCAL:f16", "w"), nullptr);
    for (File* ptFile : tOpen) File_Delete(ptFile);
    File* ptFile = File_New("LOCAL:f16", "w");
    EXPECT_NE(ptFile, nullptr);
    File_Delete(ptFile);
}

TEST_F(FileTest, LocalSyncFlushesOnlyWithFlushFlag) {
    File* ptFile = File_New("LOCAL:sync.txt", "w");
    ASSERT_NE(ptFile, nullptr);
    File_Write(ptFile, "0123456789", 10);
    // Without the flag the 10 bytes stay in the buffer, so the file on disk is still empty.
    File_Sync(ptFile);
    EXPECT_EQ(Disk("sync.txt"), "");
    File_SyncWithFlags(ptFile, FILE_SYNC_FLUSH);
    EXPECT_EQ(Disk("sync.txt"), "0123456789");
    File_Delete(ptFile);
}

TEST_F(FileTest, LocalBadSeekOriginIsFatal) {
    Put("LOCAL:s", "abc");
    File* ptFile = File_New("LOCAL:s", "r");
    ASSERT_NE(ptFile, nullptr);
    // 7 is none of the seek origins, and that is reported as fatal instead of leaving the position
    // alone.
    EXPECT_THROW(File_Seek(ptFile, 0, 7), ErrorExit);
    EXPECT_EQ(ErrorCapture::Fatal().back(), "Fatal error:\n\nUnkown seek origin");
    // The exception left the file open, so it still has to be closed here.
    File_Delete(ptFile);
}

// ---- RAM:

TEST_F(FileTest, RamGrowsAtExactAllocationAndRefusesRemovingOpenFile) {
    File* ptFile = File_New("RAM:grow.bin", "w");
    ASSERT_NE(ptFile, nullptr);
    std::string zBlock(1024, 'g');
    EXPECT_EQ(File_Write(ptFile, zBlock.data(), 1024), 1024);  // reaches the 1024 allocated
    // The first write filled the allocation exactly, so this single byte is the one that makes it
    // grow. The 5000 that follow no longer fit the old size either, and the file ends at 1024 + 1
    // + 5000 = 6025 bytes.
    EXPECT_EQ(File_Write(ptFile, "h", 1), 1);
    std::string zBig(5000, 'b');
    EXPECT_EQ(File_Write(ptFile, zBig.data(), 5000), 5000);
    // The file is open, so this only warns, and the contents are still there to be loaded below.
    // Once it is closed, the same call removes it.
    File_Remove("RAM:grow.bin");
    EXPECT_EQ(ErrorCapture::Warnings().size(), 1u);
    File_Delete(ptFile);
    EXPECT_EQ(Get("RAM:grow.bin"), zBlock + "h" + zBig);
    ptFile = File_New("RAM:grow.bin", "r");
    EXPECT_EQ(File_Write(ptFile, "x", 1), 0);  // not writable
    File_Delete(ptFile);
    File_Remove("RAM:grow.bin");
    EXPECT_FALSE(File_Exists("RAM:grow.bin"));
}

TEST_F(FileTest, RamReadOfMoreThanLeftReturnsWhatIsLeft) {
    Put("RAM:r.txt", "abcdef");
    File* ptFile = File_New("RAM:r.txt", "r");
    // RAM: counts an offset from the end backwards and clamps to the contents.
    File_Seek(ptFile, 2, FILE_SEEK_END);
    // 6 bytes less the offset of 2 gives 4, so "ef" is still to be read.
    EXPECT_EQ(File_GetPos(ptFile), 4);
    char zBuffer[16];
    // 16 bytes are asked for and 2 are left: the read returns 2 and the position stops at the end,
    // 6.
    EXPECT_EQ(File_Read(ptFile, zBuffer, 16), 2);
    EXPECT_EQ(File_GetPos(ptFile), 6);
    File_Delete(ptFile);
    // RAM: lists nothing even though r.txt is in it, so a count of 0 does not mean that the device
    // is empty.
    EXPECT_EQ(File_DirList("RAM:", nullptr, nullptr), 0);
}

TEST_F(FileTest, LocalFolderIsNoFile) {
    Put("LOCAL:Folder/inside.txt", "x");
    // Linux lets a folder be opened for reading, so a successful open on the host does not prove
    // that the path is a file.
    EXPECT_EQ(File_New("LOCAL:folder", "r"), nullptr);
    EXPECT_FALSE(File_Exists("LOCAL:folder"));
    int32 nSize = -1;
    // A closing slash must not get around this, and the refusal is a plain null with no fatal
    // report.
    EXPECT_EQ(File_Load("LOCAL:folder/", &nSize), nullptr);
    EXPECT_TRUE(ErrorCapture::Fatal().empty());
    FileTime tTime = 1;
    EXPECT_EQ(File_GetFileTime(&tTime, "LOCAL:folder"), -1);
}
