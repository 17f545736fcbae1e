// The resource manager over plain files, "RESOURCE" packs and RGX "IRES" resource files. Each
// test runs in its own empty working folder with the file layer and the manager started.
#include "base/resource.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "base/file.h"
#include "base/rgx.h"
#include "support/error_capture.h"

namespace fs = std::filesystem;

// Name and data of each pack entry, in file order; a vector of pairs keeps that order and would
// allow duplicate names.
typedef std::vector<std::pair<std::string, std::string>> Entries;

// Appends the lowest byte first, so the file bytes are the same whatever the host's byte order.
static void PutWord(std::string& t, uint32 n) {
    for (int b = 0; b < 4; b++) t += (char)(uint8)(n >> (8 * b));
}

// A "RESOURCE" pack: header, then per entry an unread word, size, name length, name and data,
// every entry and every data block on a 32-byte step.
static std::string MakePack(const Entries& tEntries) {
    // The header fills exactly one 32-byte step: 8 letters, the 4-byte entry count at offset 8 and
    // 20 zero bytes.
    std::string t = "RESOURCE";
    PutWord(t, (uint32)tEntries.size());
    t.append(20, '\0');
    for (const auto& tEntry : tEntries) {
        PutWord(t, 0);
        PutWord(t, (uint32)tEntry.second.size());
        PutWord(t, (uint32)tEntry.first.size());
        t += tEntry.first;
        // The outer remainder makes the padding zero when the size is already a multiple of 32;
        // without it a full extra step would be added. A size of 67 gets 29 bytes and ends at 96.
        t.append((32 - t.size() % 32) % 32, '\0');
        t += tEntry.second;
        t.append((32 - t.size() % 32) % 32, '\0');
    }
    return t;
}

class ResourceTest : public ::testing::Test {
protected:
    // The working folder is switched before the file layer starts, so LOCAL: paths of the test
    // land in the temporary folder. The manager sits on the file layer and therefore starts
    // second.
    void SetUp() override {
        zOld = fs::current_path();
        // mkdtemp overwrites the X characters with the name it picked, so this must be a writable
        // array and not a pointer to a literal.
        char zTemplate[] = "/tmp/zulres.XXXXXX";
        ASSERT_NE(mkdtemp(zTemplate), nullptr);
        zDir = zTemplate;
        fs::current_path(zDir);
        File_Init();
        Resource_Init();
    }
    // Undoes SetUp in reverse: the manager stops while the file layer still runs, and the process
    // leaves the folder before it is deleted.
    void TearDown() override {
        Resource_Exit();
        File_Exit();
        fs::current_path(zOld);
        fs::remove_all(zDir);
    }
    // Writes a file through the file layer. Tests use paths such as Data/Notes.txt without making
    // the folder first, so they rely on File_New creating it. An ASSERT in here leaves only this
    // helper, not the calling test.
    static void Put(const char* zPath, const std::string& zData) {
        File* ptFile = File_New(zPath, "w");
        ASSERT_NE(ptFile, nullptr);
        // With no data the write is skipped; opening and closing the file is enough to leave an
        // empty one.
        if (!zData.empty()) {
            ASSERT_TRUE(File_Write(ptFile, zData.data(), (int32)zData.size()));
        }
        File_Delete(ptFile);
    }
    // Takes the length explicitly because loaded data need not end in a zero and may contain some.
    static std::string Text(const void* pxData, int32 nSize) { return std::string((const char*)pxData, (size_t)nSize); }
    // The bytes Resource_Load serves for a name.
    static std::string Loaded(const char* zName) {
        int32 nSize = -1;
        const char* pxData = (const char*)Resource_Load(zName, &nSize);
        return std::string(pxData, (size_t)nSize);
    }
    // Being a member, the capture covers SetUp, the test body and TearDown, and every test starts
    // with a new one.
    ErrorCapture tCapture;
    fs::path zOld, zDir;
};

TEST_F(ResourceTest, PlainFileLoadsOnceAndIsFoundInAnyCaseAndSlash) {
    Put("LOCAL:Data/Notes.txt", "hello");
    int32 nSize = 0;
    void* pxFirst = Resource_Load("LOCAL:Data/Notes.txt", &nSize);
    EXPECT_EQ(Text(pxFirst, nSize), "hello");
    fs::remove("Data/Notes.txt");  // from now on only memory can serve it
    // The same pointer, not just equal bytes, shows that the name was matched without regard to
    // case or slash direction and that no second block was made.
    EXPECT_EQ(Resource_Load("LOCAL:data\\NOTES.TXT", &nSize), pxFirst);
    Resource* ptResource = nullptr;
    ASSERT_TRUE(Resource_Find("LOCAL:DATA/notes.txt", &ptResource));
    // This is the normal form that lookups compare: upper case with forward slashes.
    EXPECT_STREQ(ptResource->zName, "LOCAL:DATA/NOTES.TXT");
    EXPECT_EQ(ptResource->nType, RESOURCE_FILE);
    EXPECT_TRUE(ptResource->isRequested);
    EXPECT_NE(ptResource->tFileTime, 0u);
    // The file is gone from disk, so being registered in memory is enough to exist. After the
    // unload below neither source is left and the answer turns to false.
    EXPECT_TRUE(Resource_Exists("LOCAL:data/notes.txt"));
    EXPECT_STREQ(Resource_GetFilenameByPointer(pxFirst), "LOCAL:DATA/NOTES.TXT");
    Resource_UnloadByPointer(pxFirst);
    EXPECT_FALSE(Resource_IsLoaded("LOCAL:Data/Notes.txt"));
    EXPECT_FALSE(Resource_Exists("LOCAL:Data/Notes.txt"));
    EXPECT_THROW(Resource_Load("LOCAL:Data/Notes.txt", &nSize), ErrorExit);
    // The message quotes the name as the caller spelled it, not the upper-case form it is stored
    // under.
    EXPECT_EQ(ErrorCapture::Fatal().back(), "Fatal error:\n\nFailed to load resource: 'LOCAL:Data/Notes.txt'");
}

TEST_F(ResourceTest, SmallOrUnknownFilesArePlainAndEmptyFilesLoad) {
    // Five bytes that match the start of "RESOURCE" but are shorter than that signature: type
    // detection must cope with a file too small to hold it.
    Put("LOCAL:five.bin", "RESOU");
    Put("LOCAL:empty.bin", "");
    int32 nSize = -1;
    Resource_Load("LOCAL:five.bin", &nSize);
    EXPECT_EQ(nSize, 5);
    Resource* ptResource;
    ASSERT_TRUE(Resource_Find("LOCAL:five.bin", &ptResource));
    EXPECT_EQ(ptResource->nType, RESOURCE_FILE);
    // An empty file still yields a usable pointer, so callers must look at the size, not at null,
    // to notice that there is no data.
    EXPECT_NE(Resource_Load("LOCAL:empty.bin", &nSize), nullptr);
    EXPECT_EQ(nSize, 0);
}

TEST_F(ResourceTest, PackEntriesAreServedFromThePackBlock) {
    // Registered before the pack so that one pack entry clashes with a name already in use.
    Put("LOCAL:already.txt", "disk");
    Resource_Load("LOCAL:already.txt", nullptr);
    std::string zPack = MakePack({{"LOCAL:Textures\\Wall.tga", "wall-bytes"},
                                  {"LOCAL:sounds/shot.wav", std::string(40, 's')},
                                  {"LOCAL:already.txt", "pack"},
                                  {"LOCAL:empty", ""}});
    Put("LOCAL:game.res", zPack);
    int32 nSize = -1;
    char* pxPack = (char*)Resource_Load("LOCAL:game.res", &nSize);
    ASSERT_NE(pxPack, nullptr);
    EXPECT_EQ(nSize, (int32)zPack.size());
    // With the pack gone from disk, the entries below can only come from the block in memory.
    fs::remove("game.res");
    char* pxWall = (char*)Resource_Load("LOCAL:textures/WALL.TGA", &nSize);
    EXPECT_EQ(Text(pxWall, nSize), "wall-bytes");
    // The entry's pointer lies inside the pack's block: entries are not copied and become invalid
    // once the pack is unloaded.
    EXPECT_TRUE(pxWall > pxPack && pxWall < pxPack + zPack.size());
    // The header ends at 32. The first entry's 12 bytes and 23-character name reach 67, padded to
    // 96; its 10 data bytes reach 106, padded to 128. The second entry's 12 bytes and 21-character
    // name reach 161, padded to 192, where its data starts.
    EXPECT_EQ(Resource_Load("LOCAL:sounds\\shot.wav", &nSize), pxPack + 192);
    EXPECT_EQ(nSize, 40);
    // A name registered before keeps its first block; the pack's copy is skipped with a warning.
    EXPECT_EQ(Loaded("LOCAL:already.txt"), "disk");
    // One warning for the clashing name alone; the entry with no data must not raise another.
    EXPECT_EQ(ErrorCapture::Warnings().size(), 1u);
    // Entries go only with their pack.
    Resource_Unload("LOCAL:textures/wall.tga");
    EXPECT_TRUE(Resource_IsLoaded("LOCAL:textures/wall.tga"));
    Resource_Unload("LOCAL:game.res");
    EXPECT_FALSE(Resource_IsLoaded("LOCAL:textures/wall.tga"));
    EXPECT_FALSE(Resource_IsLoaded("LOCAL:sounds/shot.wav"));
    EXPECT_TRUE(Resource_IsLoaded("LOCAL:already.txt"));
    // Called without a callback this serves as a count of the blocks held by the file layer: only
    // that of already.txt is left, since the pack's entries never had blocks of their own.
    EXPECT_EQ(File_EnumerateLoadInfo(nullptr, nullptr), 1);
}

TEST_F(ResourceTest, DamagedPacksAreRefusedBeforeAnythingIsRegistered) {
    // The good pack is 160 bytes: entry "a" at 32 with data at 64, entry "b" at 96 with data at
    // 128. Within an entry the data size is at +4 and the name length at +8.
    std::string zGood = MakePack({{"a", "0123456789"}, {"b", "xyz"}});
    // Each case overwrites one word of the good pack. In the last one, 40 bytes from offset 128
    // would end at 168, past the 160 bytes of the file, while the first entry stays intact.
    struct {
        const char* zWhat;
        size_t nOffset;
        uint32 nValue;
    } atDamage[] = {
        {"count beyond the file", 8, 1000000},
        {"name length past the end", 32 + 8, 100000},
        {"name length at the limit", 32 + 8, 512},
        {"data past the end", 32 + 4, 1000},
        {"second entry past the end", 96 + 4, 40},
    };
    for (const auto& tCase : atDamage) {
        std::string zPack = zGood;
        for (int b = 0; b < 4; b++) zPack[tCase.nOffset + b] = (char)(uint8)(tCase.nValue >> (8 * b));
        // Reuses one file name for all cases. That works only because a refused pack is not
        // registered; otherwise the next load would be served from memory and never see the new
        // bytes.
        Put("LOCAL:bad.res", zPack);
        EXPECT_THROW(Resource_Load("LOCAL:bad.res", nullptr), ErrorExit) << tCase.zWhat;
        EXPECT_EQ(ErrorCapture::Fatal().back(), "Fatal error:\n\nError in resource file: 'LOCAL:bad.res'");
        // Matters most for the case with a damaged second entry: "a" itself is fine there, so all
        // entries have to be checked before the first one is registered.
        EXPECT_FALSE(Resource_IsLoaded("a")) << tCase.zWhat;
        EXPECT_FALSE(Resource_IsLoaded("LOCAL:bad.res")) << tCase.zWhat;
    }
}

// Builder helpers for "IRES" files.
static void AddChunk(RGXContainer* ptContainer, uint32 nId, const std::string& zData) {
    RGXChunk* ptChunk = RGX_CreateChunk(nId);
    RGX_SetChunkData(ptChunk, zData.data(), (uint32)zData.size(), 4);
    RGX_AddChunk(ptContainer, ptChunk);
}
// Wraps the source name in a DBUG container holding one CSTR chunk. As with AddChunk, zSource must
// outlive the write.
static void AddDebug(RGXContainer* ptContainer, const std::string& zSource) {
    RGXContainer* ptDebug = RGX_CreateContainer(0, RGX_ID('D', 'B', 'U', 'G'));
    AddChunk(ptDebug, RGX_ID('C', 'S', 'T', 'R'), zSource);
    RGX_AddContainer(ptContainer, ptDebug);
}

TEST_F(ResourceTest, IresFilesRegisterEntriesNestedFilesTextsAndFolders) {
    // Texts keep their terminators: std::string(..., n) holds the zero.
    std::string zName1("LOCAL:Models/Tank.mdl\0", 22), zBody1("tank-data");
    std::string zSrc1("src/tank.max\0", 13);
    std::string zName2("LOCAL:strings/hello\0", 20), zText2("Hello!\0", 7);
    std::string zName3("LOCAL:sub.ires\0", 15);
    std::string zName4("LOCAL:sub/inner.bin\0", 20), zBody4("inner");
    // Unlike the names above, this list is stored without a terminating zero, so its end has to
    // come from the chunk size. It also holds one name that is registered nowhere and uses a
    // different case for another.
    std::string zName5("LOCAL:folder\0", 13), zList5("LOCAL:models/tank.mdl;LOCAL:none;LOCAL:SUB/INNER.BIN");
    RGXContainer* ptFile = RGX_CreateContainer(0, RGX_ID('I', 'R', 'E', 'S'));
    std::string zIgnored("ignored\0", 8);  // the builder keeps pointers: the data must outlive it
    // A DBUG container ahead of the first NAME belongs to no entry; the load must step over it
    // without taking its text as an original file name.
    AddDebug(ptFile, zIgnored);
    AddChunk(ptFile, RGX_ID('N', 'A', 'M', 'E'), zName1);
    AddChunk(ptFile, RGX_ID('B', 'O', 'D', 'Y'), zBody1);
    // Debug data follows the body it describes, so this source name goes to Tank.mdl. The hello
    // entry gets none.
    AddDebug(ptFile, zSrc1);
    AddChunk(ptFile, RGX_ID('N', 'A', 'M', 'E'), zName2);
    AddChunk(ptFile, RGX_ID('C', 'S', 'T', 'R'), zText2);
    AddChunk(ptFile, RGX_ID('N', 'A', 'M', 'E'), zName3);
    // Here the body of an entry is itself an IRES container, whose own entries are registered next
    // to the outer ones.
    RGXContainer* ptNested = RGX_CreateContainer(0, RGX_ID('I', 'R', 'E', 'S'));
    AddChunk(ptNested, RGX_ID('N', 'A', 'M', 'E'), zName4);
    AddChunk(ptNested, RGX_ID('B', 'O', 'D', 'Y'), zBody4);
    RGX_AddContainer(ptFile, ptNested);
    AddChunk(ptFile, RGX_ID('N', 'A', 'M', 'E'), zName5);
    AddChunk(ptFile, RGX_ID('P', 'A', 'T', 'H'), zList5);
    ASSERT_EQ(RGX_WriteContainer(ptFile, "LOCAL:pack.ires"), 1);
    // Deleted only after the write. The nested containers were handed over when added and get no
    // delete call of their own.
    RGX_DeleteContainer(ptFile);

    int32 nSize = -1;
    void* pxPack = Resource_Load("LOCAL:PACK.IRES", &nSize);
    ASSERT_NE(pxPack, nullptr);
    EXPECT_EQ(Loaded("LOCAL:models/tank.MDL"), "tank-data");
    EXPECT_STREQ(Resource_GetOriginalFilename("LOCAL:models/tank.mdl"), "src/tank.max");
    EXPECT_STREQ((const char*)Resource_Load("LOCAL:strings/hello", &nSize), "Hello!");
    // Six letters and the terminator: the size of a text entry includes its zero.
    EXPECT_EQ(nSize, 7);
    // A registered entry without debug data gives null; only an unregistered name is fatal.
    EXPECT_EQ(Resource_GetOriginalFilename("LOCAL:strings/hello"), nullptr);
    EXPECT_EQ(Loaded("LOCAL:sub/inner.bin"), "inner");
    Resource* ptNestedResource;
    ASSERT_TRUE(Resource_Find("LOCAL:sub.ires", &ptNestedResource));
    // The entry for a nested file reports size 0 although its data pointer leads to a complete
    // container, so its extent has to be read from the container itself.
    EXPECT_EQ(ptNestedResource->nSize, 0);
    EXPECT_EQ(RGX_GetContainerType(ptNestedResource->pxData), RGX_ID('I', 'R', 'E', 'S'));

    std::vector<std::string> tListed;
    // For an entry with a PATH body the listing walks the stored list instead of a disk folder.
    // Names come back as spelled in the list, sizes come from the registered entries, and
    // LOCAL:none is left out because nothing is registered under it.
    Resource_DirList(
        "LOCAL:folder",
        [](const FileDirEntry* ptEntry, void* pxContext) {
            ((std::vector<std::string>*)pxContext)->push_back(ptEntry->zFilename + std::string(":") +
                                                              std::to_string(ptEntry->nSize));
        },
        &tListed);
    EXPECT_EQ(tListed, (std::vector<std::string>{"LOCAL:models/tank.mdl:9", "LOCAL:SUB/INNER.BIN:5"}));
    EXPECT_EQ(Resource_DirList("LOCAL:", nullptr, nullptr), 1);  // an ordinary folder

    int nCount = 0;
    Resource_Enumerate([](const ResourceInfo*, void* pxContext) { ++*(int*)pxContext; }, &nCount);
    // The pack itself, the model, the string, the nested file, its inner entry and the folder.
    EXPECT_EQ(nCount, 6);
    Resource_PrintLog();
#if Q_CHECKING
    EXPECT_EQ(ErrorCapture::Debug().at(2), "  Resource:   LOCAL:PACK.IRES contains:");
#endif
    Resource_Unload("LOCAL:pack.ires");
    // Unloading the outer pack also removes what the nested file registered, as all of it points
    // into the same block.
    EXPECT_FALSE(Resource_IsLoaded("LOCAL:sub/inner.bin"));
    EXPECT_FALSE(Resource_IsLoaded("LOCAL:folder"));
}

TEST_F(ResourceTest, IresLayoutErrorsAreFatal) {
    // The explicit length of 8 counts the terminator, 7 characters and the zero. The last case
    // below uses the same text without it to trigger the error.
    std::string zName("LOCAL:x\0", 8);
    // Apart from the last case, these break the rule that every NAME is followed by one body of a
    // known type and every body is preceded by a NAME.
    struct {
        const char* zWhat;
        std::vector<std::pair<uint32, std::string>> tChildren;
    } atCases[] = {
        {"last child is a name", {{RGX_ID('N', 'A', 'M', 'E'), zName}}},
        {"unknown body", {{RGX_ID('N', 'A', 'M', 'E'), zName}, {RGX_ID('J', 'U', 'N', 'K'), "x"}}},
        {"entry without a name", {{RGX_ID('B', 'O', 'D', 'Y'), "x"}}},
        {"name without terminator", {{RGX_ID('N', 'A', 'M', 'E'), "LOCAL:x"}, {RGX_ID('B', 'O', 'D', 'Y'), "x"}}},
    };
    for (const auto& tCase : atCases) {
        RGXContainer* ptFile = RGX_CreateContainer(0, RGX_ID('I', 'R', 'E', 'S'));
        // The chunks point into the strings of atCases, which live through the whole loop and so
        // outlast the write.
        for (const auto& tChild : tCase.tChildren) AddChunk(ptFile, tChild.first, tChild.second);
        ASSERT_EQ(RGX_WriteContainer(ptFile, "LOCAL:bad.ires"), 1);
        RGX_DeleteContainer(ptFile);
        EXPECT_THROW(Resource_Load("LOCAL:bad.ires", nullptr), ErrorExit) << tCase.zWhat;
        EXPECT_EQ(ErrorCapture::Fatal().back(), "Fatal error:\n\nError in resource file: 'LOCAL:bad.ires'");
        // Nothing of the refused file may stay behind, or the next case, which uses the same file
        // name, would be answered from memory.
        EXPECT_FALSE(Resource_IsLoaded("LOCAL:bad.ires"));
        EXPECT_FALSE(Resource_IsLoaded("LOCAL:x"));
    }
}

TEST_F(ResourceTest, RomBlocksAliasesAndLongNames) {
    // Registered by address and not copied, as the pointer comparison below shows, so the array
    // must stay valid while it is registered; static storage ensures that.
    static char azVersion[] = "1.0 build 7";
    Resource_AddROM("GLOBAL:version", sizeof(azVersion), azVersion);
    int32 nSize = 0;
    EXPECT_EQ(Resource_Load("global:VERSION", &nSize), azVersion);
    Resource_Unload("GLOBAL:version");  // ROM blocks are only freed as ROM
    EXPECT_TRUE(Resource_IsLoaded("GLOBAL:version"));
    Resource_UnloadROM("GLOBAL:version");
    EXPECT_FALSE(Resource_IsLoaded("GLOBAL:version"));
    // Unloading an unknown ROM name is silently accepted.
    Resource_UnloadROM("GLOBAL:none");

    // The alias names two folders in search order. The file exists only in the second one, so the
    // load has to go on after missing it in m1.
    File_RegisterAlias("MISSION:", "LOCAL:m1/;LOCAL:m2/");
    Put("LOCAL:m2/brief.txt", "second");
    EXPECT_EQ(Loaded("MISSION:brief.txt"), "second");
    // The block is registered under the path where the file was found. The alias spelling reaches
    // the same entry because it is resolved again at lookup.
    EXPECT_TRUE(Resource_IsLoaded("LOCAL:M2/BRIEF.TXT"));
    EXPECT_TRUE(Resource_IsLoaded("MISSION:Brief.txt"));
    // An entry without data gets its own Resource as data pointer, so the pointer is never null
    // and still identifies the entry. With no such file in either folder, the name resolves to the
    // first one, m1.
    Resource* ptNoData = Resource_Add("MISSION:marker", nullptr, nullptr, 0, RESOURCE_ROM, nullptr);
    ASSERT_NE(ptNoData, nullptr);
    EXPECT_EQ(ptNoData->pxData, ptNoData);
    EXPECT_STREQ(ptNoData->zName, "LOCAL:M1/MARKER");

    // At 606 characters the name is too long to register. The refusal is a null result and not a
    // fatal error, so callers of Resource_Add have to check for it.
    std::string zLong = "LOCAL:" + std::string(600, 'n');
    EXPECT_EQ(Resource_Add(zLong.c_str(), nullptr, azVersion, 1, RESOURCE_ROM, nullptr), nullptr);
    EXPECT_FALSE(Resource_IsLoaded(zLong.c_str()));
    int nOther;
    // A pointer that was never registered is fatal, while asking for the file time of an unknown
    // name just returns -1.
    EXPECT_THROW(Resource_GetFilenameByPointer(&nOther), ErrorExit);
    EXPECT_THROW(Resource_GetOriginalFilename("LOCAL:none"), ErrorExit);
    FileTime tTime = 5;
    EXPECT_EQ(Resource_GetFileTime(&tTime, "GLOBAL:none"), -1);
}

TEST_F(ResourceTest, AsyncLoadsOfRegisteredNamesAreOneAtATime) {
    Put("LOCAL:a.txt", "aaa");
    int32 nSize = 0;
    // An asynchronous load is started, may be polled for completion and size, and has to be
    // finished with the same handle. Finishing returns the data and is what leaves the name
    // registered.
    File* hLoad = Resource_LoadAsync("LOCAL:a.txt", &nSize);
    ASSERT_NE(hLoad, nullptr);
    EXPECT_TRUE(Resource_IsAsyncLoadDone(hLoad));
    EXPECT_EQ(Resource_GetAsyncLoadedSize(hLoad), 3);
    void* pxData = Resource_FinishAsyncLoad(hLoad);
    EXPECT_TRUE(Resource_IsLoaded("LOCAL:A.TXT"));
    // The name is already in memory, so there is nothing to read, yet the caller still gets a
    // handle that must be finished. Only one such handle may be open, which makes the next call
    // fatal.
    File* hFirst = Resource_LoadAsync("LOCAL:a.txt", &nSize);
    ASSERT_NE(hFirst, nullptr);
    EXPECT_THROW(Resource_LoadAsync("LOCAL:a.txt", &nSize), ErrorExit);
    EXPECT_EQ(ErrorCapture::Fatal().back(), "Fatal error:\n\nToo many simultaneous async resources.");
    EXPECT_EQ(Resource_FinishAsyncLoad(hFirst), pxData);
    // Finishing the first handle freed the single place, so another request works again and yields
    // the same block.
    File* hSecond = Resource_LoadAsync("LOCAL:a.txt", &nSize);
    EXPECT_EQ(Resource_FinishAsyncLoad(hSecond), pxData);
}

TEST_F(ResourceTest, AsyncLoadFinishedAfterTheNameWasLoadedServesTheRegisteredBlock) {
    Put("LOCAL:a.txt", "aaa");
    File* hLoad = Resource_LoadAsync("LOCAL:a.txt", nullptr);
    ASSERT_NE(hLoad, nullptr);
    // The same name is loaded and registered before the asynchronous load is finished.
    void* pxLoaded = Resource_Load("LOCAL:a.txt", nullptr);
    EXPECT_EQ(Resource_FinishAsyncLoad(hLoad), pxLoaded);
    // The second copy is not left behind as a block nobody can free.
    EXPECT_EQ(File_EnumerateLoadInfo(nullptr, nullptr), 1);
    Resource_Unload("LOCAL:a.txt");
    // Zero shows that one unload released everything, including whatever the overtaken
    // asynchronous load had read.
    EXPECT_EQ(File_EnumerateLoadInfo(nullptr, nullptr), 0);
}

// The pack the converter built from tests/fixtures/testpack/testpack.qsc, loaded as the game
// loads its packs: every entry by name with its bytes and alignment, the string and the listing.
TEST_F(ResourceTest, PackBuiltByTheConverterIsServedEntryByEntry) {
    // ZUL_TESTPACK comes from the build and holds the path of the converted pack. It is copied
    // into the working folder so that a LOCAL: name can reach it.
    fs::copy_file(ZUL_TESTPACK, "testpack.res");
    int32 nSize = 0;
    const uint8* pnPack = (const uint8*)Resource_Load("LOCAL:testpack.res", &nSize);
    EXPECT_EQ(Loaded("GAME:readme.txt"), "A pack made by the converter for the game-side tests.\n");
    EXPECT_EQ(Loaded("levels:LEVEL1.TXT"), "level one\n");
    EXPECT_EQ(Loaded("LEVELS:level2.txt"), "level two\n");
    // The alignment is measured from the start of the pack, not as an absolute address, because it
    // describes the position inside the file.
    EXPECT_EQ(((const uint8*)Resource_Load("LEVELS:level1.txt", nullptr) - pnPack) % 64, 0);
    EXPECT_STREQ((const char*)Resource_Load("STRING:TITLE", nullptr), "ZUL2 - Tarnwake");
    std::string zListed;
    // The lambda captures nothing and gets the string through the context pointer, as the
    // callback's signature demands.
    auto pfList = [](const FileDirEntry* ptEntry, void* px) {
        *(std::string*)px += std::string(ptEntry->zFilename) + ";";
    };
    Resource_DirList("LEVELS:", pfList, &zListed);
    // No folder was set up for LEVELS:, so the listing comes from the pack, with the names in the
    // spelling stored there and not in upper case.
    EXPECT_EQ(zListed, "LEVELS:level1.txt;LEVELS:level2.txt;");
    Resource_Unload("LOCAL:testpack.res");
    EXPECT_FALSE(Resource_IsLoaded("GAME:readme.txt"));
}
