// The assembler: push encodings, tables, branches and calls, the program file it writes, and the
// errors it counts (a failed assembly leaves no program behind).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/file.h"
#include "base/resource.h"
#include "platform/win32/win32_system.h"
#include "script/qvmfile.h"
#include "support/error_capture.h"
#include "qvmtest.h"

namespace fs = std::filesystem;

namespace {

void CollectError(const char* zText, void* pxContext) {
    static_cast<std::vector<std::string>*>(pxContext)->push_back(zText);
}

class QVMAsmTest : public ::testing::Test {
protected:
    void SetUp() override {
        Script_Init();
        QVMAsm_SetErrorCallback(CollectError, &azErrors);
    }
    void TearDown() override { Script_Exit(); }
    // Assembles a text expecting failure; the errors reported.
    int32 Fail(const std::string& zText) {
        std::vector<uint8> anImage;
        int32 nErrors = QVMAsm_AssembleText(zText.data(), (int32)zText.size(), nullptr, &anImage);
        EXPECT_TRUE(anImage.empty()) << zText;
        return nErrors;
    }
    ErrorCapture tCapture;
    std::vector<std::string> azErrors;
};

typedef std::vector<uint8> Bytes;

}  // namespace

TEST_F(QVMAsmTest, PushEncodingFollowsTheOperandWhateverPushWasWritten) {
    struct Case {
        const char* zText;
        Bytes anCode;
    };
    const Case atCase[] = {
        {"PUSH 0", {21}},
        {"PUSH 1", {22}},
        {"PUSH -1", {23}},
        {"PUSH 127", {9, 0x7F}},
        {"PUSH -128", {9, 0x80}},
        {"PUSH 128", {10, 0x80, 0x00}},
        {"PUSH -129", {10, 0x7F, 0xFF}},
        {"PUSH 32767", {10, 0xFF, 0x7F}},
        {"PUSH 32768", {8, 0x00, 0x80, 0x00, 0x00}},
        {"PUSH -32769", {8, 0xFF, 0x7F, 0xFF, 0xFF}},
        {"PUSH 2147483647", {8, 0xFF, 0xFF, 0xFF, 0x7F}},
        // Beyond 32 bits the low 32 bits count, also past 64 bits.
        {"PUSH 4294967296", {21}},
        {"PUSH 18446744073709551617", {22}},
        {"PUSH -18446744073709551617", {23}},
        {"PUSH 100000000000000000000", {8, 0x00, 0x00, 0x10, 0x63}},
        {"push 5", {9, 5}},
        {"PUSHF 5", {9, 5}},
        {"PUSHS 5", {9, 5}},
        {"PUSH 1.0", {22}},
        {"PUSHF 1.0", {22}},
        {"PUSHF 0.000000", {21}},
        {"PUSHF -1.000000", {23}},
        {"PUSHF 2.5", {11, 0x00, 0x00, 0x20, 0x40}},
        {"PUSHS \"a\"", {15, 0}},
        {"PUSHI name", {19, 0}},
        {"PUSH name", {19, 0}},
    };
    for (const Case& c : atCase) EXPECT_EQ(QVMTest_Code(c.zText), c.anCode) << c.zText;
}

TEST_F(QVMAsmTest, StringsAndIdentifiersAreNumberedOnceInOrderOfFirstUse) {
    EXPECT_EQ(QVMTest_Code("PUSHS \"x\" PUSHS \"y\" PUSHS \"x\" PUSHI a PUSHI b PUSHI a"),
              (Bytes{15, 0, 15, 1, 15, 0, 19, 0, 19, 1, 19, 0}));
    // String number 255 still fits the byte form; 256 needs the word form, as does 65536 the long.
    std::string zText;
    for (int i = 0; i < 257; i++) zText += "PUSHS \"s" + std::to_string(i) + "\"\n";
    Bytes anCode = QVMTest_Code(zText);
    ASSERT_EQ(anCode.size(), 255u * 2 + 2 + 3);
    EXPECT_EQ(Bytes(anCode.end() - 5, anCode.end()), (Bytes{15, 255, 16, 0, 1}));
    // Escapes: \n \r \t, and a backslash before anything else gives that character.
    QVMProgram tProgram;
    QVMTest_Assemble(&tProgram, "PUSHS \"a\\\"b\\\\c\\n\\r\\t\\q\"");
    ASSERT_TRUE(tProgram.Load());
    EXPECT_STREQ(QVMStringTable_Get(&tProgram.ptQVM->tStringTable, 0), "a\"b\\c\n\r\tq");
}

TEST_F(QVMAsmTest, StringsMayHoldLineBreaks) {
    // As written and after a backslash; the lines of a string still count for later messages.
    QVMProgram tProgram;
    QVMTest_Assemble(&tProgram, "PUSHS \"a\nb\\\r\nc\" BRK");
    ASSERT_TRUE(tProgram.Load());
    EXPECT_STREQ(QVMStringTable_Get(&tProgram.ptQVM->tStringTable, 0), "a\nb\r\nc");
    EXPECT_EQ(Fail("PUSHS \"a\nb\"\nPUSH 0x1"), 1);
    EXPECT_EQ(azErrors, (std::vector<std::string>{"Bad operand for PUSH in line 3 at PC:00000002\n"}));
}

TEST_F(QVMAsmTest, BranchesPatchOffsetsFromTheNextInstruction) {
    // Forward: BF at 0 to L at 6 (after BF and NOP): offset 1. Backward: BRA at 6 to 0: -11.
    EXPECT_EQ(QVMTest_Code("top: BF end NOP end: BRA top"),
              (Bytes{4, 1, 0, 0, 0, 1, 3, 0xF5, 0xFF, 0xFF, 0xFF}));
    // An address operand: BRA @10 at 0 is the offset 0x10 - 5.
    EXPECT_EQ(QVMTest_Code("BRA @10"), (Bytes{3, 11, 0, 0, 0}));
    // A label to its own address.
    EXPECT_EQ(QVMTest_Code("NOP self: BT self"), (Bytes{1, 5, 0xFB, 0xFF, 0xFF, 0xFF}));
}

TEST_F(QVMAsmTest, CallListsItsArgumentCountAndAbsoluteAddresses) {
    EXPECT_EQ(QVMTest_Code("PUSHI f CALL (a1, a2, a3) BRA done a1: PUSH0 BRK a2: PUSH1 BRK a3: PUSHM BRK done:"),
              (Bytes{19, 0, 7, 3, 0, 0, 0, 24, 0, 0, 0, 26, 0, 0, 0, 28, 0, 0, 0, 3, 6, 0, 0, 0, 21, 0, 22, 0, 23, 0}));
    EXPECT_EQ(QVMTest_Code("CALL ()"), (Bytes{7, 0, 0, 0, 0}));
    EXPECT_EQ(QVMTest_Code("CALL(@20,@0)"), (Bytes{7, 2, 0, 0, 0, 0x20, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(QVMAsmTest, TokensFollowTheirClasses) {
    // x.y is one identifier; an address label (as in a listing) is skipped; a label is defined.
    EXPECT_EQ(QVMTest_Code("PUSHI x.y"), (Bytes{19, 0}));
    EXPECT_EQ(QVMTest_Code("00000000:  NOP\r\n1A: NOP"), (Bytes{1, 1}));
    EXPECT_EQ(QVMTest_Code("L1: BRA L1 // a comment BRK\n NOP"), (Bytes{3, 0xFB, 0xFF, 0xFF, 0xFF, 1}));
    // Stray numbers, strings and punctuation where a mnemonic is expected are skipped.
    EXPECT_EQ(QVMTest_Code("5 \"text\" , ( ) BRK"), (Bytes{0}));
    // An empty text is an empty program.
    QVMProgram tProgram;
    QVMTest_Assemble(&tProgram, "");
    EXPECT_EQ(tProgram.anImage.size(), (size_t)QVM_HEADER_SIZE);
}

TEST_F(QVMAsmTest, EveryErrorIsReportedCountedAndGivesNoProgram) {
    struct Case {
        const char* zText;
        const char* zError;
    };
    const Case atCase[] = {
        {"BRK foo", "Unknown opcode: FOO\n"},
        {"PUSH 0x10", "Bad operand for PUSH in line 1 at PC:00000000\n"},
        {"NOP\nPUSHI _Script_SetWarningLevel", "Bad operand for PUSHI in line 2 at PC:00000001\n"},
        {"PUSH", "Bad operand for PUSH in line 1 at PC:00000000\n"},
        {"BRA 5", "Bad operand for BRA in line 1 at PC:00000000\n"},
        {"CALL a", "Bad operand for CALL in line 1 at PC:00000000\n"},
        {"CALL (a b)", "Bad operand for CALL in line 1 at PC:00000000\n"},
        {"CALL (a,)", "Bad operand for CALL in line 1 at PC:00000000\n"},
        {"CALL (a", "Bad operand for CALL in line 1 at PC:00000000\n"},
        {"BRA L9", "Unknown label 'L9' at PC:00000001\n"},
        {"L1: NOP L1: NOP", "Duplicate label: 'L1'"},
        {"NOP\n# BRK", "Unexpected character '#' in line 2\n"},
    };
    for (const Case& c : atCase) {
        azErrors.clear();
        EXPECT_EQ(Fail(c.zText), 1) << c.zText;
        ASSERT_EQ(azErrors.size(), 1u) << c.zText;
        EXPECT_EQ(azErrors[0], c.zError);
    }
}

TEST_F(QVMAsmTest, NamesAndStringsBeyondTheRecordSizesAreKeptWhole) {
    // Longer than 127 (names) and 2047 (strings) characters: kept whole, nothing cut or overrun.
    std::string zLabel(300, 'L'), zName(300, 'v'), zString(5000, 's');
    QVMProgram tProgram;
    QVMTest_Assemble(&tProgram, "BRA " + zLabel + " NOP " + zLabel + ": PUSHI " + zName + " PUSHS \"" + zString + "\" BRK");
    ASSERT_TRUE(tProgram.Load(16384));
    EXPECT_EQ(QVMStringTable_Get(&tProgram.ptQVM->tIdentifierTable, 0), zName);
    EXPECT_EQ(QVMStringTable_Get(&tProgram.ptQVM->tStringTable, 0), zString);
    EXPECT_EQ(tProgram.Code()[1], 1);  // the branch skips the NOP
}

// Temporary name nTry of this process beside a program in zFolder ("" or ending in a separator).
static std::string TemporaryName(const std::string& zFolder, int nTry) {
    return zFolder + "qvmbin." + std::to_string(GetCurrentProcessId()) + "." + std::to_string(nTry) + ".tmp";
}

TEST_F(QVMAsmTest, TheTemporaryFileLiesBesideTheProgramUnderANameOfItsOwn) {
    struct Case {
        const char* zDestination;
        const char* zFolder;
    };
    for (Case c : {Case{"a.qvm", ""}, Case{"LOCAL:a.qvm", "LOCAL:"}, Case{"LOCAL:scripts/a.qvm", "LOCAL:scripts/"},
                   Case{"MISSION:ai\\sub/x.qvm", "MISSION:ai\\sub/"}, Case{"scripts/a.b/c.qvm", "scripts/a.b/"}}) {
        char zOut[FILE_MAXPATH];
        for (int nTry : {0, 7}) {
            QVMAsm_GetTemporaryName(zOut, sizeof(zOut), c.zDestination, nTry);
            EXPECT_EQ(zOut, TemporaryName(c.zFolder, nTry)) << c.zDestination;
        }
    }
}

namespace {

class QVMAsmFileTest : public QVMAsmTest {
protected:
    void SetUp() override {
        zOld = fs::current_path();
        char zTemplate[] = "/tmp/zulqvmasm.XXXXXX";
        ASSERT_NE(mkdtemp(zTemplate), nullptr);
        zDir = zTemplate;
        fs::current_path(zDir);
        fs::create_directory("scripts");
        File_Init();
        Resource_Init();
        QVMAsmTest::SetUp();
    }
    void TearDown() override {
        QVMAsmTest::TearDown();
        Resource_Exit();
        File_Exit();
        fs::current_path(zOld);
        fs::remove_all(zDir);
    }
    static void Put(const std::string& zPath, const std::string& zData) { std::ofstream(zPath, std::ios::binary) << zData; }
    static std::string Get(const std::string& zPath) {
        std::ifstream tIn(zPath, std::ios::binary);
        std::stringstream tText;
        tText << tIn.rdbuf();
        return tText.str();
    }
    // The temporary files of any compile left in a folder.
    static std::vector<std::string> Leftovers(const std::string& zFolder) {
        std::vector<std::string> azName;
        for (const auto& tEntry : fs::directory_iterator(zFolder)) {
            std::string zName = tEntry.path().filename().string();
            if (zName.rfind("qvmbin", 0) == 0) azName.push_back(zName);
        }
        return azName;
    }
    fs::path zOld, zDir;
};

}  // namespace

TEST_F(QVMAsmFileTest, AssembleWritesTheProgramAndRemovesItsTemporaryFile) {
    Put("scripts/a.qas", "PUSH 300\nPUSHS \"hi\"\nBRK\n");
    EXPECT_EQ(QVMAsm_Assemble("LOCAL:scripts/a.qvm", "LOCAL:scripts/a.qas", "Hello, world!"), 0);
    std::string zProgram = Get("scripts/a.qvm");
    std::vector<uint8> anExpected;
    const char* zText = "PUSH 300\nPUSHS \"hi\"\nBRK\n";
    ASSERT_EQ(QVMAsm_AssembleText(zText, (int32)strlen(zText), "Hello, world!", &anExpected), 0);
    EXPECT_EQ(zProgram, std::string(anExpected.begin(), anExpected.end()));
    EXPECT_TRUE(Leftovers("scripts").empty());
    EXPECT_TRUE(Leftovers(".").empty());
}

// A program compiled from a source ends in the stamp of that text, behind every section, so the
// program reads as before; bytes that only look like a stamp inside a section are none.
TEST_F(QVMAsmFileTest, StampOfTheSourceFollowsTheProgramAndIsFoundOnlyBehindItsSections) {
    Put("scripts/a.qas", "PUSH 300\nBRK\n");
    const std::string zSource = "n = 300;";
    QVMSourceStamp tStamp, tRead = {};
    QVMStamp_Make(&tStamp, zSource.data(), (int32)zSource.size());
    ASSERT_EQ(QVMAsm_AssembleStamped("LOCAL:scripts/a.qvm", "LOCAL:scripts/a.qas", "Hello, world!", &tStamp), 0);
    std::string zProgram = Get("scripts/a.qvm");
    std::vector<uint8> anPlain;
    ASSERT_EQ(QVMAsm_AssembleText("PUSH 300\nBRK\n", 13, "Hello, world!", &anPlain), 0);
    ASSERT_EQ(zProgram.size(), anPlain.size() + QVM_STAMP_SIZE);
    EXPECT_EQ(zProgram.substr(0, anPlain.size()), std::string(anPlain.begin(), anPlain.end()));
    const uint8* pnProgram = (const uint8*)zProgram.data();
    ASSERT_EQ(QVMStamp_Read(&tRead, pnProgram, (int32)zProgram.size()), 1);
    EXPECT_EQ(tRead.nSize, zSource.size());
    EXPECT_EQ(tRead.nHash, tStamp.nHash);
    QVMSourceStamp tOther;
    QVMStamp_Make(&tOther, "n = 301;", 8);
    EXPECT_NE(tOther.nHash, tStamp.nHash);
    EXPECT_EQ(QVMStamp_Read(&tRead, anPlain.data(), (int32)anPlain.size()), 0);
    // The same 16 bytes as the last of the comment or of the code are text and code.
    std::vector<uint8> anTail(zProgram.end() - QVM_STAMP_SIZE, zProgram.end());
    std::vector<uint8> anImage;
    QVMFile_Build(&anImage, {}, {}, anTail, nullptr);
    EXPECT_EQ(QVMStamp_Read(&tRead, anImage.data(), (int32)anImage.size()), 0);
    std::string zComment(anTail.begin(), anTail.end());
    std::replace(zComment.begin(), zComment.end(), '\0', 'x');
    QVMFile_Build(&anImage, {}, {}, {1}, zComment.c_str());
    anImage.pop_back();  // no NUL: the comment runs to the end
    EXPECT_EQ(QVMStamp_Read(&tRead, anImage.data(), (int32)anImage.size()), 0);
}

TEST_F(QVMAsmFileTest, FilesAndFoldersInTheWayOfTheTemporaryFileChangeNothing) {
    // Another compile's temporary file (the old shared name, or this process's first names) is
    // neither used nor touched, whether a file or a folder, and the program comes out the same.
    const std::string zText = "PUSH 300\nBRK\n";
    std::vector<uint8> anExpected;
    ASSERT_EQ(QVMAsm_AssembleText(zText.data(), (int32)zText.size(), nullptr, &anExpected), 0);
    struct Case {
        std::vector<std::string> azFile, azFolder;
    };
    const Case atCase[] = {{{"qvmbin.tmp"}, {}},
                           {{}, {"qvmbin.tmp"}},
                           {{TemporaryName("", 0), TemporaryName("", 2)}, {TemporaryName("", 1)}}};
    for (const Case& c : atCase) {
        fs::remove_all("scripts");
        fs::create_directory("scripts");
        Put("scripts/a.qas", zText);
        for (const std::string& zName : c.azFile) Put("scripts/" + zName, "another script's code");
        for (const std::string& zName : c.azFolder) fs::create_directory("scripts/" + zName);
        ASSERT_EQ(QVMAsm_Assemble("LOCAL:scripts/a.qvm", "LOCAL:scripts/a.qas", nullptr), 0);
        EXPECT_EQ(Get("scripts/a.qvm"), std::string(anExpected.begin(), anExpected.end()));
        for (const std::string& zName : c.azFile) EXPECT_EQ(Get("scripts/" + zName), "another script's code");
        for (const std::string& zName : c.azFolder) EXPECT_TRUE(fs::is_directory("scripts/" + zName));
        EXPECT_EQ(Leftovers("scripts").size(), c.azFile.size() + c.azFolder.size());
    }
}

TEST_F(QVMAsmFileTest, FailedAssemblyLeavesNoProgram) {
    for (const char* zText : {"PUSHI _Script_SetWarningLevel\nBRK\n", "BRA nowhere\n", "FOO\n"}) {
        Put("scripts/a.qvm", "an older program");
        Put("scripts/a.qas", zText);
        EXPECT_GE(QVMAsm_Assemble("LOCAL:scripts/a.qvm", "LOCAL:scripts/a.qas", nullptr), 1) << zText;
        EXPECT_FALSE(fs::exists("scripts/a.qvm")) << zText;
        EXPECT_TRUE(Leftovers("scripts").empty()) << zText;
    }
    azErrors.clear();
    EXPECT_EQ(QVMAsm_Assemble("LOCAL:scripts/b.qvm", "LOCAL:scripts/missing.qas", nullptr), 1);
    EXPECT_EQ(azErrors, (std::vector<std::string>{"Failed to load assembler source file: 'LOCAL:scripts/missing.qas'"}));
    // A destination inside a plain file: the temporary file cannot be made beside it.
    Put("scripts/a.qas", "BRK\n");
    EXPECT_EQ(QVMAsm_Assemble("LOCAL:scripts/a.qas/b.qvm", "LOCAL:scripts/a.qas", nullptr), 1);
}

TEST_F(QVMAsmFileTest, ATemporaryNameBeyondThePathLimitIsNeverUsed) {
    // The program's name fits the path limit, its folder followed by the temporary name does not: cut to
    // the limit, that name would be another file beside the program, written over and removed.
    const std::string zDir = std::string(200, 'd') + "/" + std::string(45, 'e');
    const std::string zDestination = "LOCAL:" + zDir + "/a.qvm";
    ASSERT_LT(zDestination.size(), (size_t)FILE_MAXPATH);
    fs::create_directories(zDir);
    Put(zDir + "/qvmbin", "keep me");
    Put("scripts/a.qas", "BRK\n");
    azErrors.clear();
    EXPECT_EQ(QVMAsm_Assemble(zDestination.c_str(), "LOCAL:scripts/a.qas", nullptr), 1);
    EXPECT_EQ(azErrors, (std::vector<std::string>{"Failed to create temporary file '" + TemporaryName("LOCAL:" + zDir + "/", 0) + "'."}));
    EXPECT_EQ(Get(zDir + "/qvmbin"), "keep me");
    EXPECT_FALSE(fs::exists(zDir + "/a.qvm"));
}

TEST_F(QVMAsmFileTest, AProgramThatCannotBeWrittenIsNamedInTheError) {
    Put("scripts/a.qas", "BRK\n");
    // A place no file can be made (inside a plain file): said before the source is looked at.
    const std::vector<std::string> azNoPlace{"Failed to open file 'LOCAL:scripts/a.qas/b.qvm' for writing."};
    for (const char* zSource : {"LOCAL:scripts/a.qas", "LOCAL:scripts/none.qas"}) {
        azErrors.clear();
        EXPECT_EQ(QVMAsm_Assemble("LOCAL:scripts/a.qas/b.qvm", zSource, nullptr), 1) << zSource;
        EXPECT_EQ(azErrors, azNoPlace) << zSource;
    }
    // A full disk shows only when the written bytes go out: still an error, not a success.
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    fs::create_symlink("/dev/full", "scripts/full.qvm");
    azErrors.clear();
    EXPECT_EQ(QVMAsm_Assemble("LOCAL:scripts/full.qvm", "LOCAL:scripts/a.qas", nullptr), 1);
    EXPECT_EQ(azErrors, (std::vector<std::string>{"Failed to write file 'LOCAL:scripts/full.qvm'."}));
}
