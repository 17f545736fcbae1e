// The library's hub: every command, constant and variable registered at start, the memory
// callbacks, and the script runner's limit on nested scripts.
#include "converter/zvmain.h"

#include <gtest/gtest.h>

#include "converter/zvcommands.h"
#include "converter_fixture.h"

namespace {

using ZvMainTest = ConverterTest;

TEST_F(ZvMainTest, MallocAndFreeGoThroughTheCallbacksWhenSet) {
    void* pxBlock = zvMalloc(100);
    ASSERT_NE(pxBlock, nullptr);
    zvFree(pxBlock);
    // Only lambdas without captures convert to plain function pointers, so the callbacks reach
    // their counters and buffer through static locals. These start at zero, and the 64 bytes cover
    // the 12 asked for below.
    static int nAllocs, nFrees;
    static char aBuffer[64];
    zvSetMallocCallback([](unsigned int nSize) -> void* {
        nAllocs += (int)nSize;
        return aBuffer;
    });
    zvSetFreeCallback([](void* pxFreed) { nFrees += pxFreed == aBuffer; });
    EXPECT_EQ(zvMalloc(12), aBuffer);
    zvFree(aBuffer);
    // nAllocs adds up sizes, not calls, so 12 shows that the request came through once with its
    // size unchanged. nFrees rises only when the pointer handed back is aBuffer itself.
    EXPECT_EQ(nAllocs, 12);
    EXPECT_EQ(nFrees, 1);
}

TEST_F(ZvMainTest, EveryCommandAndConstantIsRegistered) {
    ASSERT_GT(Zarvel_GetCommandCount(), 100);
    for (int32 i = 0; i < Zarvel_GetCommandCount(); i++) {
        int32 nArguments = 0;
        const char* zName = Zarvel_GetCommandName(i, &nArguments);
        ScriptSymbol* ptSymbol = nullptr;
        ASSERT_TRUE(Symbol_Find(zName, &ptSymbol)) << zName;
        EXPECT_EQ(ptSymbol->eKind, SCRIPTSYMBOL_KIND_FUNCTION) << zName;
        EXPECT_EQ(ptSymbol->nSize, nArguments) << zName;
    }
    // The index one past the last command yields a null name, and a null argument pointer is
    // accepted when the count is not wanted.
    EXPECT_EQ(Zarvel_GetCommandName(Zarvel_GetCommandCount(), nullptr), nullptr);
    struct {
        const char* zName;
        int32 nValue;
    } atConstant[] = {{"Palette4", 0}, {"Palette8", 1},    {"RGB16", 2},      {"ARGB16", 2},    {"ARGB1555", 2},
                      {"ARGB32", 3},   {"ARGB8888", 3},    {"ARGB4444", 4},   {"RGB565", 5},    {"Intensity8", 6},
                      {"Bumpmap", 7},  {"PC_Glide", 0},    {"PC_Software", 1}, {"Dreamcast", 2}, {"PSX", 3},
                      {"N64", 4},      {"TRANSPARENCY_FIRSTPIXEL", 2}};
    for (const auto& tConstant : atConstant) {
        ScriptSymbol* ptSymbol = nullptr;
        ASSERT_TRUE(Symbol_Find(tConstant.zName, &ptSymbol)) << tConstant.zName;
        ScriptValue tValue{};
        // A constant is read by calling its symbol's function with a result slot and the symbol's
        // own pxData; the value comes back through the returned pointer.
        EXPECT_EQ(ptSymbol->pfFunction(&tValue, ptSymbol->pxData, nullptr)->nValue, tConstant.nValue);
    }
    for (const char* zVariable : {"Debug", "SemiTransparency", "EqualTileCheck", "FlipTileCheck", "OutputMode",
                                  "InputPath", "TransparencySource", "UpToDateCheck"}) {
        ScriptSymbol* ptSymbol = nullptr;
        ASSERT_TRUE(Symbol_Find(zVariable, &ptSymbol)) << zVariable;
        EXPECT_EQ(ptSymbol->eKind, SCRIPTSYMBOL_KIND_VARIABLE) << zVariable;
    }
}

TEST_F(ZvMainTest, ScriptThatLoadsItselfStopsWithAnErrorInsteadOfOverflowing) {
    Put("self.qsc", "zvTest(1);\nLoadScript(\"self.qsc\");\nzvTest(2);\n");
    zvExecuteScript("LOCAL:self.qsc");
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Errors()[0], "Zarvel: Scripts nested too deeply: 'self.qsc'.");
    // Every level ran its statements before and after the refused load.
    std::string zExpected;
    // Wraps from the innermost level outwards: two rounds give 1, 1, 2, 2. The 32 rounds stand for
    // 32 nested runs of the file; the load that would start a 33rd is refused, and the innermost
    // run still goes on to its zvTest(2).
    for (int i = 0; i < 32; i++) zExpected = "1\r\n" + zExpected + "2\r\n";
    EXPECT_EQ(Messages(), zExpected);
    // The depth is counted down again: the next script runs as usual.
    Put("plain.qsc", "zvTest(3);\n");
    Messages().clear();
    zvExecuteScript("LOCAL:plain.qsc");
    EXPECT_EQ(Messages(), "3\r\n");
}

TEST_F(ZvMainTest, StrayCharacterInAScriptIsCountedLikeAnyScriptWarning) {
    RunScript("zvTest(1);\n# zvTest(2);\n");
    EXPECT_EQ(Messages(), "1\r\n");
    EXPECT_EQ(JoinedErrors(), "Script file LOCAL:run.qsc ends early in line 2 at the character '#': the rest is skipped.\n");
    EXPECT_EQ(zvGetNumberOfErrors(), 1);
}

}  // namespace
