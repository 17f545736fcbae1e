// The bytecode machine: the program file and its checks, every instruction's effect on the operand
// and data-type stacks, every error code, assignment, and natives with their lazy arguments.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/file.h"
#include "base/resource.h"
#include "script/qvmfile.h"
#include "script/symbol.h"
#include "support/error_capture.h"
#include "qvmtest.h"

namespace {

// The variables below are registered with the script engine by address, so a test seeds one before
// a run and reads it back afterwards, with no call in between. SetUp resets them for each test,
// all but nDynamic, which the one test that registers it sets itself.
int32 nCounter;
int8 nChar;
int16 nShort;
int32 nInt;
double vDouble;
// zU is four bytes on purpose: assigning "wxyz" to it must store "wxy" and the NUL, while zS and
// zT have room to spare for their two letters.
char zS[8], zT[8], zU[4];
int32 nDynamic;

// Counts before it returns, so the first call gives 1. The result tells which evaluation it came
// from, and nCounter tells how many there were.
ScriptValue* Count(ScriptValue* ptResult, void*, ScriptArgList*) { return ScriptValue_SetInt(ptResult, ++nCounter); }
// Reads its first argument twice, as an integer.
ScriptValue* Twice(ScriptValue* ptResult, void*, ScriptArgList* ptArgs) {
    // The two reads must stay separate calls, since each one runs the argument's code again. C++
    // leaves open which of them runs first, but the sum is the same either way.
    return ScriptValue_SetInt(ptResult, Script_GetIntArg(ptArgs, 0) + Script_GetIntArg(ptArgs, 0));
}
ScriptValue* StrArg(ScriptValue* ptResult, void*, ScriptArgList* ptArgs) {
    // Static, so that the text handed to ScriptValue_SetString still exists once this function has
    // returned. One buffer serves every call, so a later call may overwrite it.
    static char zBuffer[64];
    return ScriptValue_SetString(ptResult, Script_GetStringArg(ptArgs, 0, zBuffer, sizeof(zBuffer)));
}
ScriptValue* IntArg(ScriptValue* ptResult, void*, ScriptArgList* ptArgs) {
    return ScriptValue_SetInt(ptResult, Script_GetIntArg(ptArgs, 0));
}
ScriptValue* FloatArg(ScriptValue* ptResult, void*, ScriptArgList* ptArgs) {
    // The doubling makes the result differ from the argument, so a value merely left on the stack
    // can't pass for the native's own. 1.25 and 2.5 are both exact in binary.
    return ScriptValue_SetFloat(ptResult, 2 * Script_GetFloatArg(ptArgs, 0));
}
// Sums its arguments, read from the last to the first.
ScriptValue* Sum(ScriptValue* ptResult, void*, ScriptArgList* ptArgs) {
    int32 n = 0;
    // Reading backwards makes b the first argument evaluated in a call (a, b). The test of a
    // failing argument relies on that order: b fails first, and a would raise nCounter if its code
    // still ran.
    for (int32 i = Script_GetNumberOfArguments(ptArgs) - 1; i >= 0; i--) n += Script_GetIntArg(ptArgs, i);
    return ScriptValue_SetInt(ptResult, n);
}
ScriptValue* Nothing(ScriptValue* ptResult, void*, ScriptArgList*) { return ScriptValue_SetInt(ptResult, 0); }

// Fixture for the machine. A test puts an image into tProgram from assembly text, raw code bytes
// or a hand-made header, loads it, runs it, and then inspects the error code, the top of the stack
// and the registered variables. The symbols are registered anew for each test, so what one test
// adds or removes doesn't reach the next.
class QVMTest : public ::testing::Test {
protected:
    void SetUp() override {
        Script_Init();
        nCounter = 0;
        nChar = 0;
        nShort = 0;
        nInt = 0;
        vDouble = 0;
        strcpy(zS, "ab");
        strcpy(zT, "cd");
        zU[0] = 0;
        // The last number is the count of arguments the native takes. Sum is registered with -1
        // and is called with two, three and seven arguments in the tests below.
        Script_RegisterIntFunction("Count", Count, nullptr, 0);
        Script_RegisterIntFunction("Twice", Twice, nullptr, 1);
        Script_RegisterStringFunction("StrArg", StrArg, nullptr, 1);
        Script_RegisterIntFunction("IntArg", IntArg, nullptr, 1);
        Script_RegisterFloatFunction("FloatArg", FloatArg, nullptr, 1);
        Script_RegisterIntFunction("Sum", Sum, nullptr, -1);
        // Registered without a result type, though the native still sets an integer 0; a call to
        // it therefore leaves an INT on the stack.
        Script_RegisterFunction("Nothing", Nothing, nullptr, 0);
        Script_RegisterCharVariable("c8", &nChar);
        Script_RegisterShortVariable("s16", &nShort);
        Script_RegisterIntVariable("n", &nInt);
        Script_RegisterDoubleVariable("d", &vDouble);
        Script_RegisterStringVariable("s", zS, sizeof(zS));
        Script_RegisterStringVariable("t", zT, sizeof(zT));
        Script_RegisterStringVariable("u", zU, sizeof(zU));
        Script_RegisterIntConstant("K", 42);
    }
    void TearDown() override {
        // The program goes before Script_Exit because it holds references to symbols until it is
        // freed. A test that frees the program itself sets ptQVM to null, so that it isn't freed a
        // second time here.
        QVM_Free(tProgram.ptQVM);
        tProgram.ptQVM = nullptr;
        Script_Exit();
    }
    // Assembles and runs a text; the error code.
    int32 Run(const std::string& zText, int32 nStackBytes = 0, int32 nStackEntries = 0) {
        // Several tests call Run in a loop on the one tProgram, so the image of the previous text
        // is dropped first. Stack sizes of 0 leave the choice to the header or, when that holds 0
        // too, to the defaults.
        tProgram.anImage.clear();
        QVMTest_Assemble(&tProgram, zText);
        // ASSERT_TRUE can't be used in a function that returns a value. If the load fails, the -1
        // below matches no error code the tests expect, so the caller's own comparison fails as
        // well instead of running a null program.
        EXPECT_TRUE(tProgram.Load(nStackBytes, nStackEntries));
        return tProgram.ptQVM ? tProgram.Run() : -1;
    }
    // Runs a code image built from raw bytes (no tables).
    int32 RunCode(const std::vector<uint8>& anCode) {
        // Both tables are empty, so the raw code has to carry its texts inline; an instruction
        // that names a table entry would find none.
        QVMFile_Build(&tProgram.anImage, {}, {}, anCode, nullptr);
        EXPECT_TRUE(tProgram.Load());
        return tProgram.Run();
    }
    ErrorCapture tCapture;
    QVMProgram tProgram;
};

// Builds an image by hand, field by field: a header and the given bytes after it.
std::vector<uint8> Image(const QVMHeader& tHeader, const std::vector<uint8>& anBody) {
    // The header takes the first 64 bytes and its offsets count from the start of the image, so
    // the first byte of anBody is at offset 64. Nothing is computed here: offsets and sizes stay
    // exactly as the caller set them, wrong ones included.
    std::vector<uint8> an(QVM_HEADER_SIZE);
    QVMHeader_Write(an.data(), &tHeader);
    an.insert(an.end(), anBody.begin(), anBody.end());
    return an;
}

// The smallest header that is recognized as a program. All sections are empty, and the zero stack
// fields select the default sizes. The magic is four bytes without a NUL, hence memcpy.
QVMHeader Header() {
    QVMHeader t = {};
    memcpy(t.acMagic, "VARK", 4);
    t.nVersion = 8;
    t.nVersion2 = 7;
    return t;
}

}  // namespace

/*
==============================================================================
PROGRAM FILE
==============================================================================
*/

TEST_F(QVMTest, IsQVMAcceptsExactlyTheHeaderItNames) {
    struct Case {
        int32 nSize;
        const char* zMagic;
        uint32 nVersion;
        int32 nVersion2;
        int isQVM;
    };
    // The size must be at least the 64 header bytes and the first version exactly 8, while the
    // second version may be 7 or more: 100 passes and 6 doesn't. The -1 case pins a signed
    // comparison, since read as unsigned it would be a huge version and pass.
    for (Case c : {Case{64, "VARK", 8, 7, 1}, Case{63, "VARK", 8, 7, 0}, Case{64, "VARK", 9, 7, 0},
                   Case{64, "VARK", 8, 6, 0}, Case{64, "VARK", 8, 100, 1}, Case{64, "VARK", 8, -1, 0},
                   Case{64, "VARX", 8, 7, 0}, Case{1000, "VARK", 8, 7, 1}}) {
        QVMHeader t = Header();
        memcpy(t.acMagic, c.zMagic, 4);
        t.nVersion = c.nVersion;
        t.nVersion2 = c.nVersion2;
        // The buffer is 1000 bytes in every case and only the size passed to QVM_IsQVM changes, so
        // the 63-byte case is refused for the size alone.
        std::vector<uint8> an = Image(t, std::vector<uint8>(1000 - 64));
        EXPECT_EQ(QVM_IsQVM(an.data(), c.nSize), c.isQVM) << c.nSize << " " << c.nVersion << " " << c.nVersion2;
    }
}

// Pins the file format. Sections follow one another without padding: 64 + 8 = 72, + 5 = 77, + 4 =
// 81, + 4 = 85, + 7 = 92. Table lengths are in bytes, four for each entry, and an entry counts
// from the start of its own text area, so "c" is at 3, after "ab" and its NUL. In the code, 19 and
// 15 push an identifier and a string by a one-byte index, and the closing 0 is BRK.
TEST_F(QVMTest, AssembledProgramHasTheLayoutByteForByte) {
    QVMTest_Assemble(&tProgram, "PUSHI ab PUSHS \"xyz\" PUSHI c BRK", "Hi");
    const std::vector<uint8> anExpected = {
        'V', 'A', 'R', 'K', 8, 0, 0, 0, 7, 0, 0, 0,
        64, 0, 0, 0,   // identifier offset table
        72, 0, 0, 0,   // identifier texts
        8, 0, 0, 0,    // two identifiers
        5, 0, 0, 0,    // "ab\0c\0"
        77, 0, 0, 0,   // string offset table
        81, 0, 0, 0,   // string texts
        4, 0, 0, 0,    // one string
        4, 0, 0, 0,    // "xyz\0"
        85, 0, 0, 0,   // code
        7, 0, 0, 0,    // code bytes
        0, 0, 0, 0, 0, 0, 0, 0,  // stack fields: defaults
        92, 0, 0, 0,   // comment
        0, 0, 0, 0, 3, 0, 0, 0, 'a', 'b', 0, 'c', 0,
        0, 0, 0, 0, 'x', 'y', 'z', 0,
        19, 0, 15, 0, 19, 1, 0,
        'H', 'i', 0};
    EXPECT_EQ(tProgram.anImage, anExpected);
    ASSERT_TRUE(tProgram.Load());
    EXPECT_STREQ(QVM_GetComment(tProgram.ptQVM), "Hi");
    EXPECT_STREQ(QVMStringTable_Get(&tProgram.ptQVM->tIdentifierTable, 1), "c");
    // nStackSize counts four-byte words, so 512 is 2048 bytes; the data-type stack counts entries.
    EXPECT_EQ(tProgram.ptQVM->nStackSize, 512);
    EXPECT_EQ(tProgram.ptQVM->nDataTypeStackSize, 256);
}

TEST_F(QVMTest, StackSizesComeFromTheLoaderTheHeaderOrTheDefaults) {
    QVMHeader t = Header();
    t.nCodeOffset = 64;
    t.nCodeSize = 1;
    t.nStackBytes = 10;
    t.nStackEntries = 5;
    tProgram.anImage = Image(t, {0});
    ASSERT_TRUE(tProgram.Load());
    // Bytes are rounded up to whole words: 10 bytes give 3. The sizes passed to Load win over
    // those in the header, so 16 and 9 below give 4 words and 9 entries although the header still
    // says 10 and 5.
    EXPECT_EQ(tProgram.ptQVM->nStackSize, 3);
    EXPECT_EQ(tProgram.ptQVM->nDataTypeStackSize, 5);
    ASSERT_TRUE(tProgram.Load(16, 9));
    EXPECT_EQ(tProgram.ptQVM->nStackSize, 4);
    EXPECT_EQ(tProgram.ptQVM->nDataTypeStackSize, 9);
}

TEST_F(QVMTest, LoaderRefusesSectionsOutsideTheImage) {
    struct Case {
        const char* zWhat;
        void (*pfDamage)(QVMHeader*);
    };
    // Each entry spoils one header field of an otherwise sound program. Some values are near the
    // top of the 32-bit range to catch a check that adds offset and length: 0xFFFFFFFC plus the
    // string table's 4 bytes is 0, which would look like an end inside the image.
    const Case atCase[] = {
        {"code past the end", [](QVMHeader* t) { t->nCodeSize = 100; }},
        {"code offset wraps", [](QVMHeader* t) { t->nCodeOffset = 0xFFFFFFF0u; }},
        {"identifier table past the end", [](QVMHeader* t) { t->nIdentifierTableLength = 400; }},
        {"identifier texts past the end", [](QVMHeader* t) { t->nIdentifierTextSize = 400; }},
        {"string table past the end", [](QVMHeader* t) { t->nStringTableOffset = 0xFFFFFFFCu; }},
        {"string texts past the end", [](QVMHeader* t) { t->nStringTextSize = 0x80000000u; }},
        {"comment past the end", [](QVMHeader* t) { t->nCommentOffset = 500; }},
        {"comment without its end", [](QVMHeader* t) { t->nCommentOffset = t->nCodeOffset + t->nCodeSize - 1; }},
        {"stack too large", [](QVMHeader* t) { t->nStackBytes = 0xFFFFFFFFu; }},
        {"entries too large", [](QVMHeader* t) { t->nStackEntries = 0x7FFFFFFFu; }},
    };
    for (const Case& c : atCase) {
        QVMProgram tCopy;
        QVMTest_Assemble(&tCopy, "PUSHI a PUSHS \"b\" BRK");
        QVMHeader t;
        QVMHeader_Read(&t, tCopy.anImage.data());
        c.pfDamage(&t);
        QVMHeader_Write(tCopy.anImage.data(), &t);
        // BRK is opcode 0 and would itself serve as the NUL that ends a comment starting on it.
        // With a 1 in its place, a comment there runs to the end of the image unterminated; the
        // length of the image doesn't change.
        tCopy.anImage.pop_back();  // the code's last byte is a BRK, not a NUL: no comment end
        tCopy.anImage.push_back(1);
        EXPECT_FALSE(tCopy.Load()) << c.zWhat;
    }
}

TEST_F(QVMTest, TableEntriesOutsideTheirTextAreaAreIndexErrors) {
    // Identifier 0 stored at offset 9 of a 3-byte area; string 0 without its NUL.
    QVMHeader t = Header();
    // The sections lie back to back: identifier table 64 to 67, its texts 68 to 70, string table
    // 71 to 74, its texts 75 and 76, code 77 to 83. All are inside the image, so the header alone
    // gives the loader no reason to refuse it.
    t.nIdentifierTableOffset = 64;
    t.nIdentifierTableLength = 4;
    t.nIdentifierTextOffset = 68;
    t.nIdentifierTextSize = 3;
    t.nStringTableOffset = 71;
    t.nStringTableLength = 4;
    t.nStringTextOffset = 75;
    t.nStringTextSize = 2;
    t.nCodeOffset = 77;
    t.nCodeSize = 7;
    std::vector<uint8> anBody = {9, 0, 0, 0, 'a', 'b', 0, 0, 0, 0, 0, 'x', 'y'};
    for (std::vector<uint8> anCode : {std::vector<uint8>{19, 0, 0}, {15, 0, 0}, {19, 1, 0}, {14, 0, 1, 0, 0, 0}}) {
        // Padded with zeros, which are BRK, to the seven bytes that nCodeSize promises; otherwise
        // the code section would reach past the image and the load would fail instead of the run.
        anCode.resize(7, 0);
        std::vector<uint8> an = anBody;
        an.insert(an.end(), anCode.begin(), anCode.end());
        tProgram.anImage = Image(t, an);
        // The load must succeed: a bad table entry is found only when an instruction uses it, and
        // it ends the run with an error code.
        ASSERT_TRUE(tProgram.Load());
        EXPECT_EQ(tProgram.Run(), QVM_ERROR_INDEX_RANGE);
        EXPECT_STREQ(QVM_GetErrorText(tProgram.ptQVM), "Index out of range");
    }
}

TEST_F(QVMTest, SaveWritesAProgramThatLoadsWithTheSameTables) {
    QVMTest_Assemble(&tProgram, "PUSHI n PUSHS \"one\" PUSHS \"two\" ASSIGN BRK");
    ASSERT_TRUE(tProgram.Load());
    // mkdtemp writes the folder's name over the X characters, so this has to be a writable array
    // and not a pointer to a literal.
    char zTemplate[] = "/tmp/zulqvmsave.XXXXXX";
    ASSERT_NE(mkdtemp(zTemplate), nullptr);
    std::string zFile = std::string(zTemplate) + "/saved.qvm";
    // The fixture starts neither the file nor the resource layer, because the other tests load
    // from memory. They are started here for saving and loading by name, and stopped in reverse
    // order at the end.
    File_Init();
    Resource_Init();
    ASSERT_EQ(QVM_Save(tProgram.ptQVM, zFile.c_str(), 100, 7, "note"), 0);
    QVM* ptSaved = QVM_Load(zFile.c_str(), 0, 0);
    ASSERT_NE(ptSaved, nullptr);
    EXPECT_EQ(std::vector<uint8>(ptSaved->anInstruction, ptSaved->anInstruction + ptSaved->nProgamSize),
              tProgram.Code());
    EXPECT_STREQ(QVMStringTable_Get(&ptSaved->tStringTable, 1), "two");
    EXPECT_STREQ(QVMStringTable_Get(&ptSaved->tIdentifierTable, 0), "n");
    EXPECT_STREQ(QVM_GetComment(ptSaved), "note");
    // The 100 bytes and 7 entries given to QVM_Save went into the header, and loading with 0, 0
    // takes them from there: 100 / 4 = 25 words.
    EXPECT_EQ(ptSaved->nStackSize, 25);
    EXPECT_EQ(ptSaved->nDataTypeStackSize, 7);
    QVM_Free(ptSaved);
    // A folder in place of the file cannot be written.
    EXPECT_EQ(QVM_Save(tProgram.ptQVM, zTemplate, 0, 0, nullptr), -1);
    // A device that takes the bytes but fails the flush (a full disk) is a failure too.
    if (std::filesystem::exists("/dev/full")) {
        std::string zFull = std::string(zTemplate) + "/full.qvm";
        // The link gives the device an ordinary program path inside the scratch folder. remove_all
        // deletes the link and doesn't follow it to the device.
        std::filesystem::create_symlink("/dev/full", zFull);
        EXPECT_EQ(QVM_Save(tProgram.ptQVM, zFull.c_str(), 0, 0, nullptr), -1);
    }
    Resource_Exit();
    File_Exit();
    std::filesystem::remove_all(zTemplate);
}

/*
==============================================================================
INSTRUCTIONS
==============================================================================
*/

TEST_F(QVMTest, OperatorsLeaveTheirResultOnTop) {
    struct Case {
        const char* zText;
        // A double holds every int32 exactly, so one field serves both result types.
        uint8 eType;
        double vValue;  // integer or float result
    };
    // The right operand is on top, so 7 then 2 SUB is 5. Integer division truncates towards zero
    // and gives 0 for a zero divisor; the lowest integer divided by -1 or negated stays itself,
    // and sums and products wrap. Shift counts are taken modulo 32: 1 SHL 33 is 1 SHL 1, so 2. One
    // float operand makes arithmetic float, while comparisons and logic still give an integer.
    // With n = 10, d = 1.5 and K = 42, the identifier cases come to 13 and 63.
    const Case atCase[] = {
        {"PUSH 7 PUSH 2 SUB", QVM_DATATYPE_INT, 5},
        {"PUSH 7 PUSH 2 DIV", QVM_DATATYPE_INT, 3},
        {"PUSH -7 PUSH 2 DIV", QVM_DATATYPE_INT, -3},
        {"PUSH 7 PUSH 0 DIV", QVM_DATATYPE_INT, 0},
        {"PUSH -2147483648 PUSH -1 DIV", QVM_DATATYPE_INT, -2147483648.0},
        {"PUSH 2147483647 PUSH 1 ADD", QVM_DATATYPE_INT, -2147483648.0},
        {"PUSH 65536 PUSH 65536 MUL", QVM_DATATYPE_INT, 0},
        {"PUSH -2 PUSH 1 SHR", QVM_DATATYPE_INT, -1},
        {"PUSH 1 PUSH 33 SHL", QVM_DATATYPE_INT, 2},
        {"PUSH -1 PUSH 31 SHL", QVM_DATATYPE_INT, -2147483648.0},
        {"PUSH 12 PUSH 10 AND", QVM_DATATYPE_INT, 8},
        {"PUSH 12 PUSH 10 OR", QVM_DATATYPE_INT, 14},
        {"PUSH 12 PUSH 10 XOR", QVM_DATATYPE_INT, 6},
        {"PUSH 2 PUSH 0 LAND", QVM_DATATYPE_INT, 0},
        {"PUSH 2 PUSH 0 LOR", QVM_DATATYPE_INT, 1},
        {"PUSH 3 PUSH 3 EQ", QVM_DATATYPE_INT, 1},
        {"PUSH 3 PUSH 3 NE", QVM_DATATYPE_INT, 0},
        {"PUSH -3 PUSH 3 LT", QVM_DATATYPE_INT, 1},
        {"PUSH 3 PUSH 3 LE", QVM_DATATYPE_INT, 1},
        {"PUSH 3 PUSH 3 GT", QVM_DATATYPE_INT, 0},
        {"PUSH 3 PUSH 4 GE", QVM_DATATYPE_INT, 0},
        {"PUSH 1 PUSHF 2.5 ADD", QVM_DATATYPE_FLOAT, 3.5},
        {"PUSHF 2.5 PUSH 2 SUB", QVM_DATATYPE_FLOAT, 0.5},
        {"PUSHF 2.5 PUSH 2 MUL", QVM_DATATYPE_FLOAT, 5},
        {"PUSH 1 PUSHF 0.5 DIV", QVM_DATATYPE_FLOAT, 2},
        {"PUSH 1 PUSHF 0.000000 DIV", QVM_DATATYPE_INT, 0},  // 0.0 assembles to the integer 0
        {"PUSH 3 PUSHF 3.5 LT", QVM_DATATYPE_INT, 1},
        {"PUSHF 3.5 PUSHF 3.5 EQ", QVM_DATATYPE_INT, 1},
        {"PUSHF 0.5 PUSH 0 LOR", QVM_DATATYPE_INT, 1},
        {"PUSHF 0.5 PUSH 0 LAND", QVM_DATATYPE_INT, 0},
        {"PUSH 5 PLUS", QVM_DATATYPE_INT, 5},
        {"PUSH 5 MINUS", QVM_DATATYPE_INT, -5},
        {"PUSH -2147483648 MINUS", QVM_DATATYPE_INT, -2147483648.0},
        {"PUSH 5 INV", QVM_DATATYPE_INT, -6},
        {"PUSH 0 NOT", QVM_DATATYPE_INT, 1},
        {"PUSH 7 NOT", QVM_DATATYPE_INT, 0},
        {"PUSHF 2.5 MINUS", QVM_DATATYPE_FLOAT, -2.5},
        {"PUSHF 2.5 PLUS", QVM_DATATYPE_FLOAT, 2.5},
        {"PUSHI n PUSH 3 ADD", QVM_DATATYPE_INT, 13},
        {"PUSHI K PUSHI d MUL", QVM_DATATYPE_FLOAT, 63},
        {"PUSHS \"b\" PUSHS \"a\" GT", QVM_DATATYPE_INT, 1},
        {"PUSHS \"a\" PUSHS \"a\" EQ", QVM_DATATYPE_INT, 1},
        {"PUSHS \"a\" PUSHS \"ab\" LT", QVM_DATATYPE_INT, 1},
        {"PUSHI s PUSHS \"ab\" EQ", QVM_DATATYPE_INT, 1},
        {"PUSHI s PUSHI t GE", QVM_DATATYPE_INT, 0},
    };
    for (const Case& c : atCase) {
        nInt = 10;
        vDouble = 1.5;
        std::string zText = std::string(c.zText) + " BRK";
        ASSERT_EQ(Run(zText), 0) << c.zText;
        // A depth of one shows that the operands were consumed and nothing but the result was left
        // behind.
        EXPECT_EQ(tProgram.Depth(), 1) << c.zText;
        EXPECT_EQ(tProgram.TopType(), c.eType) << c.zText;
        if (c.eType == QVM_DATATYPE_INT) EXPECT_EQ(tProgram.TopInt(), (int32)c.vValue) << c.zText;
        else EXPECT_FLOAT_EQ(tProgram.TopFloat(), (float)c.vValue) << c.zText;
    }
}

TEST_F(QVMTest, StringsJoinAndVariablesJoinAsStrings) {
    struct Case {
        const char* zText;
        const char* zResult;
    };
    for (Case c : {Case{"PUSHS \"ab\" PUSHS \"cd\" ADD", "abcd"}, Case{"PUSHI s PUSHI t ADD", "abcd"},
                   Case{"PUSHS \"x\" PUSHI s ADD", "xab"}, Case{"PUSHS \"\" PUSHS \"\" ADD", ""}}) {
        ASSERT_EQ(Run(std::string(c.zText) + " BRK"), 0) << c.zText;
        EXPECT_EQ(tProgram.TopType(), QVM_DATATYPE_STRING);
        EXPECT_EQ(tProgram.TopString(), c.zResult) << c.zText;
    }
    // A join longer than the fixed buffer.
    std::string zLong(3000, 'q');
    // Texts live on the stack itself, and the default 2048 bytes couldn't hold even one of these.
    // 8192 bytes have room for both operands, or for their join of 6000 characters.
    ASSERT_EQ(Run("PUSHS \"" + zLong + "\" PUSHS \"" + zLong + "\" ADD BRK", 8192), 0);
    EXPECT_EQ(tProgram.TopString(), zLong + zLong);
}

TEST_F(QVMTest, EveryErrorCodeHasItsCauseAndText) {
    struct Case {
        const char* zText;
        // Written as plain numbers, so that renumbering the error codes fails this test.
        int32 eError;
        const char* zErrorText;
        // The offset of the failing instruction's first byte, not of the one after it. For code 16
        // it is the address that lies outside: 1 after a lone NOP, and 0x100, the target, for the
        // branch.
        int32 nErrorPC;
    };
    // The offsets follow from the short forms the assembler picks: PUSH 0 and PUSH 1 take one
    // byte, PUSH 5 two, PUSHF 1.5 five, and PUSHI or PUSHS by index two. In PUSH 5 PUSHF 1.5 AND,
    // the AND is therefore at 2 + 5 = 7. A change of encoding moves these numbers.
    const Case atCase[] = {
        {"PUSH0 POP POP BRK", 1, "Stack underflow", 2},
        {"ADD BRK", 1, "Stack underflow", 0},
        {"RET", 5, "Illegal instruction", 0},
        {"NOP JSR", 5, "Illegal instruction", 1},
        {"ILLEGAL", 5, "Illegal instruction", 0},
        {"PUSH 5 PUSHF 1.5 AND BRK", 6, "Illegal operand(s) for instruction", 7},
        {"PUSHS \"a\" PUSHS \"b\" SUB BRK", 6, "Illegal operand(s) for instruction", 4},
        {"PUSHS \"a\" PUSH 1 ADD BRK", 6, "Illegal operand(s) for instruction", 3},
        {"PUSHF 1.5 INV BRK", 6, "Illegal operand(s) for instruction", 5},
        {"PUSHS \"a\" MINUS BRK", 6, "Illegal operand(s) for instruction", 2},
        {"PUSHI missing BRK", 7, "Unknown identifier: missing", 0},
        {"PUSHI K PUSH 2 ASSIGN BRK", 8, "Identifier not a variable", 4},
        {"PUSHI Count PUSH 2 ASSIGN BRK", 8, "Identifier not a variable", 4},
        {"PUSHI n CALL () BRK", 9, "Identifier not a function", 2},
        {"PUSH 3 CALL () BRK", 10, "No function on stack", 2},
        {"PUSH 3 PUSH 2 ASSIGN BRK", 11, "Syntax error", 4},
        {"PUSHI n PUSHS \"x\" ASSIGN BRK", 11, "Syntax error", 4},
        {"PUSHI s PUSH 1 ASSIGN BRK", 11, "Syntax error", 3},
        {"PUSHI n PUSHI Count ASSIGN BRK", 11, "Syntax error", 4},
        {"PUSHS \"a\" BF x x: BRK", 12, "Undefined error", 2},
        {"NOP", 16, "Program counter outside the code", 1},
        {"BRA @100", 16, "Program counter outside the code", 0x100},
    };
    for (const Case& c : atCase) {
        EXPECT_EQ(Run(c.zText), c.eError) << c.zText;
        EXPECT_STREQ(QVM_GetErrorText(tProgram.ptQVM), c.zErrorText) << c.zText;
        EXPECT_EQ(tProgram.ptQVM->nErrorPC, c.nErrorPC) << c.zText;
    }
}

TEST_F(QVMTest, CodesNoInstructionRaisesStillHaveTheirTexts) {
    // This run supplies a loaded program to attach errors to. Its CALL with three arguments is at
    // offset 2, after the two bytes of PUSHI Sum, and the overflow text below takes its "3
    // arguments" from that place through nErrorPC.
    ASSERT_EQ(Run("PUSHI Sum CALL (a, b, c) BRK a: b: c: PUSH0 BRK"), 0);
    QVM* ptQVM = tProgram.ptQVM;
    // A handler reached for an opcode outside its range.
    ptQVM->nPC = 0;
    // Hands ADD's handler the opcode of NOP, a mismatch that running a program doesn't produce.
    QVM_GetOpcodeHandler(QVM_OP_ADD, QVM_OPCODE_EVENT_EXECUTE)(ptQVM, nullptr, QVM_OP_NOP, QVM_OPCODE_EVENT_EXECUTE);
    EXPECT_EQ(ptQVM->eError, QVM_ERROR_INTERNAL);
    QVM_SetErrorText(ptQVM);
    EXPECT_STREQ(QVM_GetErrorText(ptQVM), "Internal error (read: BUG!!!).");
    struct Case {
        int32 eError;
        int32 nErrorPC;
        const char* zText;
    };
    // Codes without a text of their own, such as 4 and 99, fall back to "Undefined error", so a
    // lookup beyond the known codes still gives a string.
    for (Case c : {Case{13, 2, "Function argument overflow: 3 arguments."}, Case{14, 0, "Datablock not present"},
                   Case{4, 0, "Undefined error"}, Case{99, 0, "Undefined error"}}) {
        ptQVM->eError = c.eError;
        ptQVM->nErrorPC = c.nErrorPC;
        QVM_SetErrorText(ptQVM);
        EXPECT_STREQ(QVM_GetErrorText(ptQVM), c.zText);
    }
}

TEST_F(QVMTest, CodeTheAssemblerNeverWritesStillRunsOrStopsCleanly) {
    // PUSHS/PUSHI inline texts, BLK, PUSHA and an opcode byte beyond the table.
    EXPECT_EQ(RunCode({13, 'h', 'i', 0, 17, 'n', 0, 0}), 0);
    EXPECT_EQ(tProgram.Depth(), 2);
    // A pushed identifier stays an identifier on the stack; its value is fetched when an
    // instruction needs it, as the addition to K (42 + 1 = 43) does below.
    EXPECT_EQ(tProgram.TopType(), QVM_DATATYPE_IDENTIFIER);
    EXPECT_EQ(RunCode({17, 'K', 0, 22, 25, 0}), 0);
    EXPECT_EQ(tProgram.TopInt(), 43);
    EXPECT_EQ(RunCode({17, 'n', 'o', 0, 22, 25, 0}), QVM_ERROR_UNKNOWN_IDENTIFIER);
    EXPECT_EQ(RunCode({47, 2, 0, 0, 0, 0xFF, 0xFF, 21, 0}), 0);
    // The block's length is 2, low byte first, so both 0xFF bytes are skipped and not executed;
    // the run goes on at 21, which pushes 0.
    EXPECT_EQ(tProgram.TopInt(), 0);
    EXPECT_EQ(RunCode({12, 0x78, 0x56, 0x34, 0x12, 0}), 0);
    EXPECT_EQ(tProgram.TopType(), QVM_DATATYPE_ADDRESS);
    EXPECT_EQ(RunCode({200}), QVM_ERROR_ILLEGAL_INSTRUCTION);
    // Operands cut off by the end of the code, texts without their end, blocks and branches
    // leading out: machine errors, never a read outside the code.
    for (std::vector<uint8> anCode : {std::vector<uint8>{8, 1, 2}, {13, 'a'}, {47, 9, 0, 0, 0},
                                      {47, 0xF0, 0xFF, 0xFF, 0x7F}, {3, 0xF0, 0xFF, 0xFF, 0xFF},
                                      {7, 1, 0, 0, 0}, {19}}) {
        // For example, {47, 9, 0, 0, 0} announces nine bytes of block with none following, and
        // {19} lacks its index byte. The opcode printed on failure names the case.
        EXPECT_EQ(RunCode(anCode), QVM_ERROR_OUTSIDE_CODE) << (int)anCode[0];
    }
}

TEST_F(QVMTest, StacksHoldWhatTheirSizesAllow) {
    std::string zText;
    for (int i = 0; i < 256; i++) zText += "PUSH 1000\n";
    // The entry count is the limit here: 256 integers fill the default data-type stack, while its
    // 512 words would hold more. Each PUSH 1000 takes three bytes, so the one too many is at 256 *
    // 3.
    EXPECT_EQ(Run(zText + "BRK"), 0);
    EXPECT_EQ(tProgram.Depth(), 256);
    EXPECT_EQ(Run(zText + "PUSH 1000 BRK"), QVM_ERROR_STACK_OVERFLOW);
    EXPECT_EQ(tProgram.ptQVM->nErrorPC, 256 * 3);
    // 16 bytes: the lowest word is never used, so three one-word items fit.
    EXPECT_EQ(Run("PUSH0 PUSH0 PUSH0 BRK", 16), 0);
    EXPECT_EQ(Run("PUSH0 PUSH0 PUSH0 PUSH0 BRK", 16), QVM_ERROR_STACK_OVERFLOW);
    // A string needs its words and the count word.
    EXPECT_EQ(Run("PUSHS \"1234567\" BRK", 16), 0);
    // The NUL counts: "1234567" is 8 bytes, two words, and makes three with the count word, just
    // what fits. One more character needs a third word of text, four in all.
    EXPECT_EQ(Run("PUSHS \"12345678\" BRK", 16), QVM_ERROR_STACK_OVERFLOW);
    // A program of BRK alone leaves both stacks empty.
    EXPECT_EQ(Run("BRK"), 0);
    EXPECT_EQ(tProgram.Depth(), 0);
    // The stack grows downwards, so an empty one has its pointer at the full size.
    EXPECT_EQ(tProgram.ptQVM->nVSP, tProgram.ptQVM->nStackSize);
}

TEST_F(QVMTest, BranchesTestIntegersAndFloats) {
    // BF branches on zero, BT on non-zero; a float 0.5 is not zero.
    EXPECT_EQ(Run("PUSH0 BF yes PUSH 1 BRK yes: PUSH 2 BRK"), 0);
    EXPECT_EQ(tProgram.TopInt(), 2);
    EXPECT_EQ(Run("PUSHF 0.5 BT yes PUSH 1 BRK yes: PUSH 2 BRK"), 0);
    EXPECT_EQ(tProgram.TopInt(), 2);
    EXPECT_EQ(Run("PUSHF 0.5 BF yes PUSH 1 BRK yes: PUSH 2 BRK"), 0);
    EXPECT_EQ(tProgram.TopInt(), 1);
    // A loop counting n down: backward and forward branches.
    nInt = 5;
    // ASSIGN leaves the stored value on the stack, so the loop has to POP it in each round.
    // Without the POP, five values would remain and the depth check below would fail.
    EXPECT_EQ(Run("WL: PUSHI n PUSH0 GT BF WE PUSHI n PUSHI n PUSH1 SUB ASSIGN POP BRA WL WE: BRK"), 0);
    EXPECT_EQ(nInt, 0);
    EXPECT_EQ(tProgram.Depth(), 0);
}

TEST_F(QVMTest, AssignmentStoresInTheVariablesWidthAndPushesTheStoredValue) {
    struct Case {
        const char* zText;
        int32 nStored;
        int32 nPushed;
    };
    // Storing keeps the low bits: 300 - 256 = 44, 200 - 256 = -56 and 70000 - 65536 = 4464. A
    // float is cut towards zero, so 2.9 gives 2 and -2.9 gives -2.
    for (Case c : {Case{"PUSHI c8 PUSH 300", 44, 44}, Case{"PUSHI c8 PUSH 200", -56, -56},
                   Case{"PUSHI s16 PUSH 70000", 4464, 4464}, Case{"PUSHI n PUSHF 2.9", 2, 2},
                   Case{"PUSHI n PUSHF -2.9", -2, -2}, Case{"PUSHI n PUSHI K", 42, 42}}) {
        nChar = 0;
        nShort = 0;
        nInt = 0;
        ASSERT_EQ(Run(std::string(c.zText) + " ASSIGN BRK"), 0) << c.zText;
        // The variable to look at is found from the name in the text. All three were zeroed above,
        // so a value left by the previous case can't pass for this one.
        int32 nStored = strstr(c.zText, "c8") ? nChar : strstr(c.zText, "s16") ? nShort : nInt;
        EXPECT_EQ(nStored, c.nStored) << c.zText;
        EXPECT_EQ(tProgram.TopType(), QVM_DATATYPE_INT);
        EXPECT_EQ(tProgram.TopInt(), c.nPushed) << c.zText;
    }
    ASSERT_EQ(Run("PUSHI d PUSH 3 ASSIGN BRK"), 0);
    EXPECT_EQ(vDouble, 3.0);
    EXPECT_EQ(tProgram.TopType(), QVM_DATATYPE_FLOAT);
    ASSERT_EQ(Run("PUSHI d PUSHF 0.25 ASSIGN BRK"), 0);
    EXPECT_EQ(vDouble, 0.25);
    // A string variable takes at most its size - 1 characters; the value stays on the stack.
    ASSERT_EQ(Run("PUSHI u PUSHI s ASSIGN BRK"), 0);
    EXPECT_STREQ(zU, "ab");
    EXPECT_EQ(tProgram.TopString(), "ab");
    ASSERT_EQ(Run("PUSHI u PUSHS \"wxyz\" ASSIGN BRK"), 0);
    EXPECT_STREQ(zU, "wxy");
    EXPECT_EQ(tProgram.TopString(), "wxyz");
    EXPECT_EQ(tProgram.Depth(), 1);
}

// An argument is a label in the same program: its code runs when the native asks for it and ends
// at its own BRK, which returns the value to the native and doesn't end the caller. The caller's
// code has to branch around the argument code or stop before it, hence the BRA after each CALL.
TEST_F(QVMTest, NativesReadTheirArgumentsLazilyEachTimeAgain) {
    // Twice reads its argument twice: Count runs twice (1 + 2).
    ASSERT_EQ(Run("PUSHI Twice CALL (a) BRA e a: PUSHI Count CALL () BRK e: BRK"), 0);
    EXPECT_EQ(tProgram.TopInt(), 3);
    EXPECT_EQ(nCounter, 2);
    EXPECT_EQ(tProgram.Depth(), 1);
    // Sum reads its arguments from the last; a call with seven arguments.
    ASSERT_EQ(Run("PUSHI Sum CALL (a,b,c,d,e,f,g) BRA x a: PUSH 1 BRK b: PUSH 2 BRK c: PUSH 3 BRK d: PUSH 4 BRK "
                  "e: PUSH 5 BRK f: PUSH 6 BRK g: PUSHI n BRK x: BRK"),
              0);
    // The six constants add up to 21, and g reads the variable n.
    EXPECT_EQ(tProgram.TopInt(), 21 + nInt);
    // Type mismatches give the empty string and 0; floats come through the 32-bit float.
    ASSERT_EQ(Run("PUSHI StrArg CALL (a) BRA x a: PUSH 5 BRK x: BRK"), 0);
    EXPECT_EQ(tProgram.TopType(), QVM_DATATYPE_STRING);
    EXPECT_EQ(tProgram.TopString(), "");
    ASSERT_EQ(Run("PUSHI StrArg CALL (a) BRA x a: PUSHI s PUSHS \"!\" ADD BRK x: BRK"), 0);
    EXPECT_EQ(tProgram.TopString(), "ab!");
    ASSERT_EQ(Run("PUSHI IntArg CALL (a) BRA x a: PUSHS \"7\" BRK x: BRK"), 0);
    EXPECT_EQ(tProgram.TopInt(), 0);
    ASSERT_EQ(Run("PUSHI FloatArg CALL (a) BRA x a: PUSHF 1.25 BRK x: BRK"), 0);
    EXPECT_EQ(tProgram.TopType(), QVM_DATATYPE_FLOAT);
    EXPECT_FLOAT_EQ(tProgram.TopFloat(), 2.5f);
    ASSERT_EQ(Run("PUSHI Nothing CALL () BRK"), 0);
    EXPECT_EQ(tProgram.TopType(), QVM_DATATYPE_INT);
    // Once an argument failed, reading another runs none of its code.
    nCounter = 0;
    EXPECT_EQ(Run("PUSHI Sum CALL (a, b) BRK a: PUSHI Count CALL () BRK b: PUSHI nobody BRK"),
              QVM_ERROR_UNKNOWN_IDENTIFIER);
    EXPECT_EQ(nCounter, 0);
    // An argument that fails ends the call without a result.
    EXPECT_EQ(Run("PUSHI IntArg CALL (a) BRA x a: PUSHI nobody BRK x: PUSH 9 BRK"), QVM_ERROR_UNKNOWN_IDENTIFIER);
    // An argument that calls its own native again and again stops as a stack overflow.
    EXPECT_EQ(Run("a: PUSHI IntArg CALL (a) BRK"), QVM_ERROR_STACK_OVERFLOW);
    // With 262144 words and as many entries the same error is still due. Each level also nests a
    // native call and a run of the machine on the C++ stack, so large script stacks mustn't be
    // what allows the recursion to go on.
    EXPECT_EQ(Run("a: PUSHI IntArg CALL (a) BRK", 1 << 20, 1 << 18), QVM_ERROR_STACK_OVERFLOW);
}

namespace {
int32 nHostCalls;
QVMOpcodeHandler pfOriginalAdd;
// Counts and then passes everything on unchanged, so programs behave as before. pfOriginalAdd has
// to be filled in before this is installed; fetched afterwards, it would be this function and call
// itself without end.
void CountingAdd(void* pxMachine, void* pxSecond, int32 eOpCode, int32 eEvent) {
    nHostCalls++;
    pfOriginalAdd(pxMachine, pxSecond, eOpCode, eEvent);
}
}  // namespace

TEST_F(QVMTest, HandlersInstalledByTheHostRunInPlaceOfTheMachines) {
    pfOriginalAdd = QVM_GetOpcodeHandler(QVM_OP_ADD, QVM_OPCODE_EVENT_EXECUTE);
    QVM_SetOpcodeHandler(QVM_OP_ADD, QVM_OPCODE_EVENT_EXECUTE, CountingAdd);
    nHostCalls = 0;
    nInt = 5;
    EXPECT_EQ(Run("WL: PUSHI n PUSH0 GT BF WE PUSHI n PUSHI n PUSHM ADD ASSIGN POP BRA WL WE: PUSH 2 PUSH 3 ADD BRK"), 0);
    // Five rounds of the loop add -1 to n once each, and the final 2 + 3 makes six.
    EXPECT_EQ(nHostCalls, 6);
    EXPECT_EQ(nInt, 0);
    EXPECT_EQ(tProgram.TopInt(), 5);
    // A handler taken away makes its instruction illegal.
    QVM_SetOpcodeHandler(QVM_OP_ADD, QVM_OPCODE_EVENT_EXECUTE, nullptr);
    EXPECT_EQ(Run("PUSH 2 PUSH 3 ADD BRK"), QVM_ERROR_ILLEGAL_INSTRUCTION);
    // The setter takes no machine, so the original is put back before the test ends. The count
    // still being 6 afterwards shows that CountingAdd is out of the way again.
    QVM_SetOpcodeHandler(QVM_OP_ADD, QVM_OPCODE_EVENT_EXECUTE, pfOriginalAdd);
    EXPECT_EQ(Run("PUSH 2 PUSH 3 ADD BRK"), 0);
    EXPECT_EQ(nHostCalls, 6);
}

namespace {
// A host of the machine's own: it counts the host functions the machine calls, lets the machine
// read no variable in place, and keeps its own stop request.
int32 nSymbolCalls;
// The machine looks at this flag through the pointer in the host, and RequestStop sets it from
// inside the running script.
int isStopRequested;
ScriptValue* CountingCall(ScriptSymbol* ptSymbol, ScriptValue* ptResult, ScriptArgList* ptArgList) {
    nSymbolCalls++;
    return ptSymbol->pfFunction(ptResult, ptSymbol->pxData, ptArgList);
}
// Without an address to read from, the machine has to fetch an integer variable by calling its
// symbol's function, which makes those reads visible to CountingCall.
int32* NoAddress(const ScriptSymbol*) { return nullptr; }
ScriptValue* RequestStop(ScriptValue* ptResult, void*, ScriptArgList*) {
    isStopRequested = 1;
    return ScriptValue_SetInt(ptResult, 0);
}
}  // namespace

TEST_F(QVMTest, MachineReachesNativesVariablesAndStopRequestsThroughItsHost) {
    QVMHost tHost = {};
    tHost.pfCall = CountingCall;
    tHost.pfGetIntAddress = NoAddress;
    tHost.pisBreakRequested = &isStopRequested;
    QVM_SetHost(&tHost);
    Script_RegisterFunction("RequestStop", RequestStop, nullptr, 0);
    nInt = 5;
    nShort = 2;
    nSymbolCalls = 0;
    isStopRequested = 0;
    EXPECT_EQ(Run("PUSHI IntArg CALL (a) BRA x a: PUSHI n BRK x: PUSHI s16 ADD BRK"), 0);
    EXPECT_EQ(tProgram.TopInt(), 7);
    EXPECT_EQ(nSymbolCalls, 3);  // the native, then the readers of n and s16
    // The loop has no exit of its own, so the run returns only because the flag is noticed. A
    // requested stop is no error, hence 0.
    EXPECT_EQ(Run("PUSHI RequestStop CALL () POP loop: BRA loop"), 0);
    EXPECT_EQ(isStopRequested, 1);
}

TEST_F(QVMTest, DynamicNamesAreFoundAgainAfterTheyCameBack) {
    Script_RegisterDynamicIntVariable("dyn", &nDynamic);
    nDynamic = 4;
    // Loaded once and run three times: the same program has to notice that the name went away and
    // came back. The second variable is another one with the value 10, so a remembered address
    // would give 5 and not 11.
    QVMTest_Assemble(&tProgram, "PUSHI dyn PUSH1 ADD BRK");
    ASSERT_TRUE(tProgram.Load());
    ASSERT_EQ(tProgram.Run(), 0);
    EXPECT_EQ(tProgram.TopInt(), 5);
    Script_UnregisterDynamicVariable("dyn");
    EXPECT_EQ(tProgram.Run(), QVM_ERROR_UNKNOWN_IDENTIFIER);
    int32 nOther = 10;
    Script_RegisterDynamicIntVariable("dyn", &nOther);
    ASSERT_EQ(tProgram.Run(), 0);
    EXPECT_EQ(tProgram.TopInt(), 11);
    // The loaded program holds one reference to the symbol, and freeing it gives that back. The
    // pointer is then cleared so that TearDown doesn't free the program again.
    EXPECT_EQ(Symbol_GetReferenceCount(), 1);
    QVM_Free(tProgram.ptQVM);
    tProgram.ptQVM = nullptr;
    EXPECT_EQ(Symbol_GetReferenceCount(), 0);
    // nOther is local to this test, so its name is taken out before the variable ends.
    Script_UnregisterDynamicVariable("dyn");
}

TEST_F(QVMTest, BreakRequestEndsALongRunWithoutError) {
    QVMTest_Assemble(&tProgram, "PUSHI BreakScript CALL () POP loop: BRA loop");
    ASSERT_TRUE(tProgram.Load());
    Script_EnableBreak(1);
    EXPECT_EQ(tProgram.Run(), 0);
    // The request is cleared and breaking switched off again, so neither outlasts this test.
    Script_ClearBreakRequest();
    Script_EnableBreak(0);
}

TEST_F(QVMTest, FailedRunReportsAndDumpsTheStackInTheCheckingFlavour) {
    // PUSHI z is at 2 + 5 + 2 = 9, the address in the report. The dump runs from the newest entry
    // to the oldest: of 256 entries the first push takes the last, 0xFF, so the string pushed
    // third is at 0xFD.
    EXPECT_EQ(Run("PUSH 5 PUSHF 1.5 PUSHS \"t\" PUSHI z BRK"), QVM_ERROR_UNKNOWN_IDENTIFIER);
#if Q_CHECKING
    std::string zAll;
    for (const std::string& z : ErrorCapture::Debug()) zAll += z + "\n";  // one line a text
    EXPECT_NE(zAll.find(" : Unknown identifier: z at PC:0x00000009."), std::string::npos) << zAll;
    EXPECT_NE(zAll.find("Stack size: 2048 bytes, 256 elements."), std::string::npos);
    EXPECT_NE(zAll.find("000000FD: \"t\"\n000000FE: 1.500000\n000000FF: 5\n"), std::string::npos) << zAll;
#else
    EXPECT_TRUE(ErrorCapture::Debug().empty());
#endif
}

TEST_F(QVMTest, AnArgumentBeyondTheCallIsKnownByItsAssertion) {
    // A bare list with no machine behind it is enough, because the index is checked before
    // anything else is used. With one argument only index 0 is valid, and -1 and 1 are its two
    // neighbours. Both must fail the same expression, so the comparison can't be a signed one,
    // which would let -1 through.
    ScriptArgList tList = {};
    tList.isQVM = 1;
    tList.nArguments = 1;
    for (int32 nArg : {-1, 1}) {
        EXPECT_THROW(QVM_GetArgumentType(&tList, nArg), ErrorExit) << nArg;
#if Q_CHECKING
        // rfind with position 0 compares the beginning only; what follows the opening bracket is
        // left unchecked.
        EXPECT_EQ(ErrorCapture::Fatal().back().rfind("Assertion failed:\n\nExpression 'nArg < ptArgList->nArguments' (", 0), 0u)
            << ErrorCapture::Fatal().back();
#else
        EXPECT_EQ(ErrorCapture::Fatal().back(), "Fatal error:\n\nnArg < ptArgList->nArguments");
#endif
    }
}
