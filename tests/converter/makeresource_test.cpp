// Resource files as converter scripts build them and the resource manager reads them back:
// entries by name with their bytes and alignments, nested packs, folder listings, the listing
// of DumpResource, extraction and rebuilding, and the refusals of the builder.
#include "converter/resource/makeresource.h"

#include <gtest/gtest.h>

#include <cstring>

#include "base/resource.h"
#include "converter_fixture.h"

namespace {

using MakeResourceTest = ConverterTest;

// Offset of a loaded entry's data inside its loaded pack.
static ptrdiff_t OffsetIn(const void* pxPack, const char* zEntry) {
    // The result means something only while pxPack is the loaded pack that holds zEntry, since the
    // two pointers must lie in one block. An offset, unlike the address, tests the layout of the
    // pack itself, wherever it was loaded.
    void* pxEntry = Resource_Load(zEntry, nullptr);
    return (const uint8*)pxEntry - (const uint8*)pxPack;
}

TEST_F(MakeResourceTest, PackIsLoadedEntryByEntryByTheResourceManager) {
    Put("data/a.txt", "alpha");
    // The length is given because the data starts with a zero byte; without it std::string would
    // stop there and the entry would be empty.
    Put("data/sub/b.bin", std::string("\0\1\2\3\4", 5));
    RunScript("BeginResource(\"pack.res\");\n"
        "AddResource(\"data/a.txt\", \"TEXT:a.txt\");\n"
        "AddResource(\"data/sub/b.bin\", \"TEXT:sub/b.bin\", 64);\n"
        "AddStringResource(\"STRING:HELLO\", \"Hello, world\");\n"
        "AddDirectoryResource(\"TEXT:\");\n"
        "EndResource();\n");
    ASSERT_EQ(zvGetNumberOfErrors(), 0) << JoinedErrors();
    EXPECT_NE(Messages().find("Created resource file 'pack.res'\n"), std::string::npos);

    int32 nSize = 0;
    // The pack has to be loaded first: the calls below find entries by their own names, without
    // naming the pack. The returned pointer is also the base that OffsetIn measures from.
    void* pxPack = Resource_Load("LOCAL:pack.res", nullptr);
    const char* zA = (const char*)Resource_Load("TEXT:a.txt", &nSize);
    EXPECT_EQ(std::string(zA, (size_t)nSize), "alpha");
    // The name differs in letter case from the one in the script, so this also proves that looking
    // up an entry ignores case.
    const char* zB = (const char*)Resource_Load("text:SUB/b.bin", &nSize);
    EXPECT_EQ(std::string(zB, (size_t)nSize), std::string("\0\1\2\3\4", 5));
    // 64 is the third argument of AddResource; the entry below was added without one and must
    // still lie on a multiple of 4.
    EXPECT_EQ(OffsetIn(pxPack, "TEXT:sub/b.bin") % 64, 0);
    EXPECT_EQ(OffsetIn(pxPack, "TEXT:a.txt") % 4, 0);
    // A string entry is stored with its terminating zero, so it can be compared as a C string,
    // while file entries need the size that Resource_Load returns.
    EXPECT_STREQ((const char*)Resource_Load("STRING:HELLO", nullptr), "Hello, world");
    std::string zListed;
    // A lambda without captures converts to a plain function pointer, so the string to fill has to
    // travel through the user pointer.
    auto pfList = [](const FileDirEntry* ptEntry, void* px) { *(std::string*)px += std::string(ptEntry->zFilename) + ";"; };
    Resource_DirList("TEXT:", pfList, &zListed);
    // Entries come in the order they were added, and "STRING:HELLO" is left out because it lacks
    // the prefix.
    EXPECT_EQ(zListed, "TEXT:a.txt;TEXT:sub/b.bin;");
}

TEST_F(MakeResourceTest, NestedPackIsCopiedAndListedWithItsEntries) {
    Put("a.txt", "alpha");
    Put("b.txt", "beta!");
    // The inner pack is ended before the outer one begins, because only one pack can be open at a
    // time and AddResource needs the finished file.
    RunScript("BeginResource(\"inner.res\");\n"
        "AddResource(\"a.txt\", \"IN:a\");\n"
        "EndResource();\n"
        "BeginResource(\"outer.res\");\n"
        "AddResource(\"inner.res\", \"OUT:inner\");\n"
        "AddResource(\"b.txt\", \"OUT:b\", 0);\n"
        "AddStringResource(\"OUT:s\", \"text\");\n"
        "AddDirectoryResource(\"IN:\");\n"
        "AddDirectoryResource(\"OUT:\");\n"
        "AddDirectoryResource(\"in:\");\n"
        "EndResource();\n"
        "DumpResource(\"outer.res\");\n");
    ASSERT_EQ(zvGetNumberOfErrors(), 0) << JoinedErrors();
    std::string zInner = Get("inner.res"), zOuter = Get("outer.res");
    // The size in the heading must equal that of the file on disk. The position found here marks
    // where the dump begins, after the messages of the build.
    size_t nAt = Messages().find("Resource file 'outer.res', alignment: 4, size: " + std::to_string(zOuter.size()));
    ASSERT_NE(nAt, std::string::npos) << Messages();
    // Stepping back one character from the brace takes in the line break before it. The total of 7
    // counts the nested pack, the file inside it, one file, one string and three directories, the
    // empty one included.
    EXPECT_EQ(Messages().substr(Messages().find('{', nAt) - 1),
              "\n{\n"
              "  Resource file 'OUT:inner', alignment: 4, size: " +
                  std::to_string(zInner.size()) +
                  "\n"
                  "  {\n"
                  "    File: 'IN:a', alignment: 4, size: 5\n"
                  "  }\n"
                  "  File: 'OUT:b', alignment: 4, size: 5\n"
                  "  String: OUT:s = \"text\"\n"
                  "  Directory: IN:\n"
                  "   Entry: \"IN:a\"\n"
                  "  Directory: OUT:\n"
                  "   Entry: \"OUT:inner\"\n"
                  "   Entry: \"OUT:b\"\n"
                  "   Entry: \"OUT:s\"\n"
                  "  Directory: in:\n"
                  "}\n"
                  "Total files: 7\n");
    // The prefix compares letter case: "in:" lists nothing. The nested container is the inner
    // pack's bytes, placed as they were.
    EXPECT_NE(zOuter.find(zInner.substr(20)), std::string::npos);
    // Loading the outer pack alone is enough to reach "IN:a", an entry of the pack nested in it.
    Resource_Load("LOCAL:outer.res", nullptr);
    // File data has no terminator to rely on, so exactly the five bytes of "alpha" are taken.
    EXPECT_STREQ(std::string((const char*)Resource_Load("IN:a", nullptr), 5).c_str(), "alpha");
}

TEST_F(MakeResourceTest, ExtractedPackRebuildsToTheSameBytes) {
    Put("a.txt", "alpha");
    Put("deep/b.bin", std::string(1000, 'x'));
    // Quotes, backslashes and line breaks are escaped twice here, once for C++ and once for the
    // script, so that the string entry checks that extraction writes the escapes back.
    RunScript("BeginResource(\"pack.res\");\n"
        "AddResource(\"a.txt\", \"a.txt\");\n"
        "AddResource(\"deep/b.bin\", \"GAME:deep/b.bin\");\n"
        "AddStringResource(\"S:q\", \"say \\\"hi\\\" \\\\ now\\r\\n\");\n"
        "AddDirectoryResource(\"GAME:\");\n"
        "EndResource();\n"
        "OutputPath = \"out\";\n"
        "ExtractResource(\"pack.res\");\n");
    ASSERT_EQ(zvGetNumberOfErrors(), 0) << JoinedErrors();
    EXPECT_EQ(Get("out/a.txt"), "alpha");
    // The "GAME:" prefix is dropped from the path on disk, while the folder "deep" is kept and
    // created.
    EXPECT_EQ(Get("out/deep/b.bin"), std::string(1000, 'x'));
    EXPECT_EQ(Get("out/pack.qsc"),
              "BeginResource(\"pack.res\");\r\n"
              "AddResource(\"a.txt\", \"a.txt\");\r\n"
              "AddResource(\"deep/b.bin\", \"GAME:deep/b.bin\");\r\n"
              "AddStringResource(\"S:q\", \"say \\\"hi\\\" \\\\ now\\r\\n\");\r\n"
              "AddDirectoryResource(\"GAME:\");\r\n"
              "EndResource();\r\n");
    // With both paths set to "out", the script takes the extracted files as its sources and writes
    // out/pack.res, leaving the first pack untouched for the comparison.
    RunScript("InputPath = \"out\";\nOutputPath = \"out\";\nLoadScript(\"pack.qsc\");\n");
    ASSERT_EQ(zvGetNumberOfErrors(), 0) << JoinedErrors();
    EXPECT_EQ(Get("out/pack.res"), Get("pack.res"));
}

TEST_F(MakeResourceTest, ExtractRefusesNamesThatLeaveTheOutputFolder) {
    Put("a.txt", "alpha");
    // Six entries are added and five must be refused. "ok..txt" is the counterexample: its two
    // dots are part of a file name, not a step to the parent folder.
    RunScript("BeginResource(\"pack.res\");\n"
        "AddResource(\"a.txt\", \"../escaped.txt\");\n"
        "AddResource(\"a.txt\", \"X:sub/../../escaped2.txt\");\n"
        "AddResource(\"a.txt\", \"/tmp/abs.txt\");\n"
        "AddResource(\"a.txt\", \"C:\\\\abs2.txt\");\n"
        "AddResource(\"a.txt\", \"A:B:c.txt\");\n"
        "AddResource(\"a.txt\", \"ok..txt\");\n"
        "EndResource();\n"
        "OutputPath = \"out/inner\";\n"
        "ExtractResource(\"pack.res\");\n");
    ASSERT_EQ(Errors().size(), 5u) << JoinedErrors();
    for (const std::string& zError : Errors()) EXPECT_NE(zError.find("leaves the output folder"), std::string::npos);
    EXPECT_EQ(Get("out/inner/ok..txt"), "alpha");
    // Relative to out/inner, "../escaped.txt" would land here. "sub/../../escaped2.txt", once its
    // "X:" is removed, goes down one folder and up two, so it would land in "out" as well.
    EXPECT_FALSE(std::filesystem::exists("out/escaped.txt"));
    EXPECT_FALSE(std::filesystem::exists("escaped2.txt"));
    EXPECT_FALSE(std::filesystem::exists("out/escaped2.txt"));
    // Dropping "C:" as if it were a resource prefix would leave a path from the root.
    EXPECT_FALSE(std::filesystem::exists("/abs2.txt"));
    // A second colon is refused too, even though removing both prefixes would give a name inside
    // the folder.
    EXPECT_FALSE(std::filesystem::exists("out/inner/c.txt"));
    // The refused entries stay out of the rebuilding script too.
    EXPECT_EQ(Get("out/inner/pack.qsc"),
              "BeginResource(\"pack.res\");\r\nAddResource(\"ok..txt\", \"ok..txt\");\r\nEndResource();\r\n");
}

// An alignment of 3 comes out as 4 in the first pack and as 8 under DefaultAlignment = 8, and 0
// gives 4. The pack takes the largest alignment of its entries, 32 and 8 here. Both debug switches
// are set after the entries were added and still cover them, so they count when the pack is ended.
TEST_F(MakeResourceTest, AlignmentsDebugContainersAndApostrophes) {
    Put("a.txt", "alpha");
    RunScript("\xEF\xBB\xBFVerbosity = 1;\n"  // a UTF-8 script
        "BeginResource(\"pack.res\");\n"
        "AddResource(\"a.txt\", \"three\", 3);\n"
        "AddResource(\"a.txt\", \"zero\", 0);\n"
        "AddResource(\"a.txt\", \"big\", 32);\n"
        "AddStringResource(\"quote\", \"it\xE2\x80\x99s\");\n"
        "IncludeResourceDebug = ON;\n"
        "EndResource();\n"
        "ReplaceApostrophes = OFF;\n"
        "DefaultAlignment = 8;\n"
        "BeginResource(\"pack2.res\");\n"
        "AddResource(\"a.txt\", \"three\", 3);\n"
        "AddStringResource(\"quote\", \"it\xE2\x80\x99s\");\n"
        "StripResourceDebug = ON;\n"
        "EndResource();\n"
        "DumpResource(\"pack.res\");\n"
        "DumpResource(\"pack2.res\");\n");
    ASSERT_EQ(zvGetNumberOfErrors(), 0) << JoinedErrors();
    // The messages are compared whole, so this run must not print the "Created resource file" line
    // that the first test expects; its script, unlike this one, leaves Verbosity alone. Original
    // filenames add nothing to the total of files.
    EXPECT_EQ(Messages(),
              "Resource file 'pack.res', alignment: 32, size: " + std::to_string(Get("pack.res").size()) +
                  "\n{\n"
                  "  File: 'three', alignment: 4, size: 5\n"
                  "    Original filename: 'a.txt'\n"
                  "  File: 'zero', alignment: 4, size: 5\n"
                  "    Original filename: 'a.txt'\n"
                  "  File: 'big', alignment: 32, size: 5\n"
                  "    Original filename: 'a.txt'\n"
                  "  String: quote = \"it's\"\n"
                  "}\nTotal files: 4\n"
                  "Resource file 'pack2.res', alignment: 8, size: " +
                  std::to_string(Get("pack2.res").size()) +
                  "\n{\n"
                  "  File: 'three', alignment: 8, size: 5\n"
                  "  String: quote = \"it\xE2\x80\x99s\"\n"
                  "}\nTotal files: 2\n");
    // Searching the raw bytes shows that the debug data is missing from the file itself, not just
    // from the listing.
    EXPECT_EQ(Get("pack2.res").find("DBUG"), std::string::npos);
}

// Texts are UTF-8: only the typographic apostrophe U+2019 becomes "'", whether the script was
// written in UTF-8 or in the code page (whose 0x92 the reader turns into U+2019); a byte 0x92
// inside another character (Cyrillic "\xD0\x92") is left whole.
TEST_F(MakeResourceTest, ApostrophesAreReplacedAndOtherCharactersStayWhole) {
    // The last case holds U+2018, U+201D and U+201A, whose UTF-8 forms share their first two bytes
    // with U+2019 and differ in the third, so a match on fewer than three bytes would damage them.
    const struct {
        const char* zEncoding;  // the script file's start: a UTF-8 byte order mark or nothing (code page)
        std::string zText, zStored;
    } atCases[] = {
        {"\xEF\xBB\xBF", "it\xE2\x80\x99s", "it's"},
        {"\xEF\xBB\xBF", "\xD0\x92\xD0\xB0\xD1\x81\xD1\x8F \xE2\x80\x99\xE2\x80\x99", "\xD0\x92\xD0\xB0\xD1\x81\xD1\x8F ''"},
        {"", "it\x92s", "it's"},
        {"\xEF\xBB\xBF", "\xE2\x80\x98quoted\xE2\x80\x9D \xE2\x80\x9A", "\xE2\x80\x98quoted\xE2\x80\x9D \xE2\x80\x9A"},
    };
    for (const auto& c : atCases) {
        RunScript(std::string(c.zEncoding) + "BeginResource(\"pack.res\");\nAddStringResource(\"S:t\", \"" + c.zText + "\");\nEndResource();\n");
        ASSERT_EQ(zvGetNumberOfErrors(), 0) << JoinedErrors();
        std::string zPack = Get("pack.res");
        // The added zero byte makes the match end where the stored string ends, so leftover bytes
        // after the expected text would fail the test.
        EXPECT_NE(zPack.find(c.zStored + std::string(1, '\0')), std::string::npos) << c.zText;
    }
}

TEST_F(MakeResourceTest, RefusalsAreReportedAndEndCallbacksStillRun) {
    // Being static, the counter outlives the test, so the pointer given to the callback stays
    // valid even if the callback is still registered afterwards.
    static int nEnds;
    // A static is initialised only once, so the count is reset here in case the test runs again in
    // the same process.
    nEnds = 0;
    MakeResource_AddEndResourceCallback([](void* px) { *(int*)px += 1; }, &nEnds);
    Put("a.txt", "alpha");
    // The first four commands run with no pack open. The refused BeginResource must leave
    // "pack.res" open, because the later AddResource calls and the final EndResource work on it.
    RunScript("EndResource();\n"
        "AddResource(\"a.txt\", \"a\");\n"
        "AddStringResource(\"s\", \"t\");\n"
        "AddDirectoryResource(\"d\");\n"
        "BeginResource(\"pack.res\");\n"
        "BeginResource(\"other.res\");\n"
        "AddResource(\"a.txt\");\n"
        "AddResource(\"missing.txt\", \"m\");\n"
        "AddDirectoryResource();\n"
        "DefaultAlignment = 6;\n"
        "AddResource(\"a.txt\", \"a\");\n"
        "EndResource();\n");
    EXPECT_EQ(JoinedErrors(),
              "No resource!\n"
              "No resource to add: 'a'\n"
              "No resource to add: \"s\"\n"
              "No resource to add: 'd'\n"
              "Cannot define resources recursively.\n"
              "Error in arguments to AddResource() function.\n"
              "Failed to open file 'missing.txt' for reading.\n"
              "Error in arguments to AddDirectory() function.\n"
              "DefaultAlignment 6 is not 0 or a power of two up to 65536; 4 is used.\n");
    // EndResource is called twice, once with no pack open and once to finish "pack.res"; the
    // callback runs both times.
    EXPECT_EQ(nEnds, 2);
    EXPECT_FALSE(std::filesystem::exists("other.res"));
    Resource_Load("LOCAL:pack.res", nullptr);
    // The unusable DefaultAlignment is replaced by 4 rather than stopping the build, so this entry
    // is still added and readable.
    EXPECT_EQ(std::string((const char*)Resource_Load("a", nullptr), 5), "alpha");
}

// The pack is written under another name and replaces the old one when complete, so the old
// pack is whole while the new one is built: even a build that takes the old pack as a source.
TEST_F(MakeResourceTest, OldPackStaysWholeUntilTheNewOneIsComplete) {
    Put("a.txt", "alpha");
    // In the second build "pack.res" is both source and target. Writing straight to the target
    // would destroy the source before it was copied.
    RunScript("BeginResource(\"pack.res\");\nAddResource(\"a.txt\", \"A:a\");\nEndResource();\n"
        "BeginResource(\"pack.res\");\nAddResource(\"pack.res\", \"A:old\");\nEndResource();\n");
    ASSERT_EQ(zvGetNumberOfErrors(), 0) << JoinedErrors();
    Resource_Load("LOCAL:pack.res", nullptr);
    // The new pack has no entry "A:a" of its own; it is found in the old pack, now nested as
    // "A:old", which proves that the old one was copied complete.
    EXPECT_EQ(std::string((const char*)Resource_Load("A:a", nullptr), 5), "alpha");
    EXPECT_TRUE(Resource_IsLoaded("A:old"));
    for (const auto& tEntry : std::filesystem::directory_iterator("."))
        EXPECT_NE(tEntry.path().extension(), ".zvtmp") << tEntry.path();
}

TEST_F(MakeResourceTest, DamagedPacksAreReportedNotRead) {
    Put("a.txt", "alpha");
    RunScript("BeginResource(\"pack.res\");\nAddResource(\"a.txt\", \"a\");\nEndResource();\n");
    std::string zPack = Get("pack.res");
    // Each case overwrites bytes in place at nOffset. The entry's name "a" and its terminator lie
    // at 36 and 37, so writing "aa" there takes the terminator away.
    struct Case {
        const char* zWhat;
        size_t nOffset;
        std::string zBytes;
    } atCase[] = {
        {"top size past the end", 4, "\xFF\xFF"},
        {"first chunk no NAME", 20, "XXXX"},
        {"name without terminator", 36, "aa"},
    };
    for (const Case& tCase : atCase) {
        // Every case starts from a fresh copy, so the damage does not add up, and replacing equal
        // lengths keeps the file size unchanged.
        std::string zBad = zPack;
        zBad.replace(tCase.nOffset, tCase.zBytes.size(), tCase.zBytes);
        Put("bad.res", zBad);
        // Errors from the previous case are cleared, since the comparison below expects exactly
        // one message.
        Errors().clear();
        RunScript("DumpResource(\"bad.res\");\n");
        EXPECT_EQ(JoinedErrors(), "Error in resource file.\n") << tCase.zWhat;
    }
}

}  // namespace
