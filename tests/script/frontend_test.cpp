// The front end's module state: registration, value readers, warning levels, script errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/script.h"
#include "support/error_capture.h"

namespace {

// Checks the state the script front end keeps between calls: registered symbols, the warning level
// and its stack, the error flag and the output callbacks. Script_Init and Script_Exit around each
// test give it a fresh start. Values are read through the reader function stored in the symbol.
// Logged warnings are picked up by ErrorCapture, and fatal errors arrive as ErrorExit exceptions
// whose text the tests search.
class FrontEndTest : public ::testing::Test {
protected:
    void SetUp() override { Script_Init(); }
    void TearDown() override { Script_Exit(); }
    ErrorCapture tCapture;
};

// Calls the symbol's reader without arguments, which is enough for constants and variables. The
// result is copied through the returned pointer while tValue still exists. For registered names
// only, as the symbol is used straight after the lookup.
ScriptValue Read(const char* zName) {
    ScriptSymbol* ptSymbol = nullptr;
    EXPECT_TRUE(Symbol_Find(zName, &ptSymbol)) << zName;
    ScriptValue tValue{};
    return *ptSymbol->pfFunction(&tValue, ptSymbol->pxData, nullptr);
}

// The context is the vector given when the callback was set. The text is copied, so it need not
// outlive the call.
void CollectError(const char* zText, void* pxContext) {
    static_cast<std::vector<std::string>*>(pxContext)->push_back(zText);
}

}  // namespace

TEST_F(FrontEndTest, InitRegistersTheBuiltInNames) {
    struct Case {
        const char* zName;
        int32 nValue;
    };
    for (Case c : {Case{"TRUE", 1}, Case{"ON", 1}, Case{"FALSE", 0}, Case{"OFF", 0},
                   Case{"SCRIPT_WARNINGLEVEL_NO_WARNINGS", 0}, Case{"SCRIPT_WARNINGLEVEL_NORMAL", 1},
                   Case{"SCRIPT_WARNINGLEVEL_HIGH", 2}}) {
        ScriptValue v = Read(c.zName);
        EXPECT_EQ(v.nValue, c.nValue) << c.zName;
        // A constant fills the integer and the floating-point member alike, TRUE giving 1 and 1.0,
        // and has an empty string rather than null.
        EXPECT_EQ(v.vValue, (double)c.nValue) << c.zName;
        EXPECT_STREQ(v.zValue, "") << c.zName;
    }
    ScriptSymbol* ptSymbol = nullptr;
    ASSERT_TRUE(Symbol_Find("_Script_SetWarningLevel", &ptSymbol));
    EXPECT_EQ(ptSymbol->eKind, SCRIPTSYMBOL_KIND_FUNCTION);
    EXPECT_EQ(ptSymbol->nSize, 1);
    ASSERT_TRUE(Symbol_Find("BreakScript", &ptSymbol));
    EXPECT_EQ(ptSymbol->nSize, 0);
    EXPECT_EQ(Script_GetWarningLevel(), 1);
    EXPECT_EQ(Script_GetLineBufferSize(), 2048);
    EXPECT_EQ(Script_GetMaxArguments(), 8192);
}

TEST_F(FrontEndTest, VariablesOfEveryWidthAndTypeReadThroughTheirReaders) {
    // Each value needs its own width: -70000 does not fit in 16 bits nor -300 in 8, and the
    // negative signs would expose a reader that does not extend the sign.
    int32 n32 = -70000;
    int16 n16 = -300;
    int8 n8 = -5;
    double v = -2.75;
    char z[8] = "abc";
    Script_RegisterIntVariable("n32", &n32);
    Script_RegisterShortVariable("n16", &n16);
    Script_RegisterCharVariable("n8", &n8);
    Script_RegisterDoubleVariable("v", &v);
    Script_RegisterStringVariable("z", z, sizeof(z));
    Script_RegisterDynamicIntVariable("d32", &n32);
    EXPECT_EQ(Read("n32").nValue, -70000);
    EXPECT_EQ(Read("n16").nValue, -300);
    EXPECT_EQ(Read("n8").nValue, -5);
    EXPECT_EQ(Read("n8").vValue, -5.0);
    EXPECT_EQ(Read("v").nValue, -2);  // truncated toward zero
    EXPECT_EQ(Read("v").vValue, -2.75);
    ScriptValue s = Read("z");
    // Compares addresses, not text: the reader hands out the variable's own buffer.
    EXPECT_EQ(s.zValue, z);
    EXPECT_EQ(s.nValue, 0);
    EXPECT_EQ(s.vValue, 0.0);
    ScriptSymbol* ptSymbol = nullptr;
    Symbol_Find("z", &ptSymbol);
    // For a string variable nSize is the size of the buffer, here 8 with the terminating zero.
    EXPECT_EQ(ptSymbol->nSize, 8);
    EXPECT_EQ(ptSymbol->eType, SCRIPTSYMBOL_TYPE_STRING);
    EXPECT_EQ(ptSymbol->nFlag, 0);
    Symbol_Find("d32", &ptSymbol);
    EXPECT_EQ(ptSymbol->nFlag, 1);
    Script_UnregisterDynamicVariable("d32");
    EXPECT_FALSE(Symbol_Find("d32", nullptr));
    // These symbols hold addresses of this test's locals, so they go before it returns.
    for (const char* zName : {"n32", "n16", "n8", "v", "z"}) Script_UnregisterSymbol(zName);
}

TEST_F(FrontEndTest, SetSymbolContextReplacesTheDataWordAndRefusesUnknownNames) {
    Script_RegisterIntConstant("K", 7);
    // A constant's data word is the value itself, not a pointer to it, which is why an integer
    // cast to a pointer turns K from 7 into 9.
    Script_SetSymbolContext("K", (void*)(intptr_t)9);
    EXPECT_EQ(Read("K").nValue, 9);
    try {
        Script_SetSymbolContext("missing", nullptr);
        FAIL();
    } catch (const ErrorExit& e) {
        EXPECT_NE(e.zLast.find("Script_SetSymbolContext(): Symbol not found: missing"), std::string::npos);
    }
}

TEST_F(FrontEndTest, WarningStackSaysOverflowWhenFullAndUnderflowWhenEmpty) {
    try {
        Script_PopWarningLevel();
        FAIL();
    } catch (const ErrorExit& e) {
        EXPECT_NE(e.zLast.find("Script: Stack underflow."), std::string::npos) << e.zLast;
    }
    // Fills the stack exactly, so the next push must fail. With i % 3 neighbouring levels differ,
    // and a pop that is one entry off would be noticed.
    for (int i = 0; i < SCRIPT_WARNINGLEVEL_STACK; i++) Script_PushWarningLevel(i % 3);
    try {
        Script_PushWarningLevel(0);
        FAIL();
    } catch (const ErrorExit& e) {
        EXPECT_NE(e.zLast.find("Script: Stack overflow."), std::string::npos) << e.zLast;
    }
    // Levels come back in reverse order, down to the one before the first push.
    for (int i = SCRIPT_WARNINGLEVEL_STACK - 1; i >= 1; i--) {
        EXPECT_EQ(Script_GetWarningLevel(), i % 3);
        Script_PopWarningLevel();
    }
    // The loop ends with the first pushed level, 0, still in force; this last pop brings back the
    // initial 1.
    Script_PopWarningLevel();
    EXPECT_EQ(Script_GetWarningLevel(), 1);
}

TEST_F(FrontEndTest, WarningGoesToTheCallbackOrTheLogAndLevelZeroOnlySetsTheFlag) {
    std::vector<std::string> aErrors;
    Script_Warning("plain %d%%", 5);
    ASSERT_EQ(ErrorCapture::Warnings().size(), 1u);
    EXPECT_NE(ErrorCapture::Warnings()[0].find("plain 5%"), std::string::npos);
    EXPECT_TRUE(Script_GetErrorFlag());
    Script_ClearErrorFlag();

    Script_SetErrorCallback(CollectError, &aErrors);
    // The argument holds a %d of its own, which would be lost or replaced if the finished message
    // were formatted a second time.
    Script_Warning("%s", "line with %d in it");
    ASSERT_EQ(aErrors.size(), 1u);
    EXPECT_EQ(aErrors[0], "line with %d in it");

    Script_PushWarningLevel(SCRIPT_WARNINGLEVEL_NO_WARNINGS);
    Script_ClearErrorFlag();
    // Level 0 silences the message but still raises the flag, so an error can end a script unseen.
    Script_Warning("hidden");
    EXPECT_TRUE(Script_GetErrorFlag());
    EXPECT_EQ(aErrors.size(), 1u);
    Script_PopWarningLevel();

    std::string zLong(3000, 'x');
    Script_Warning("%s", zLong.c_str());
    // The 3000 characters are cut to what the message buffer holds beside its terminating zero.
    EXPECT_EQ(aErrors.back().size(), (size_t)SCRIPT_MESSAGE_SIZE - 1);
}

TEST_F(FrontEndTest, MessagesAndDebugTextsNeedTheirCallbacks) {
    std::vector<std::string> aMessages, aDebug;
    // Without a callback a message is dropped; unlike Script_Warning it does not fall back to the
    // log, as the last check confirms.
    Script_Message("nobody listens");
    Script_SetMessageCallback(CollectError, &aMessages);
    Script_SetDebugCallback(CollectError, &aDebug);
    Script_Message("m%d", 1);
    Script_Debug("d%d", 2);
    EXPECT_EQ(aMessages, std::vector<std::string>{"m1"});
    EXPECT_EQ(aDebug, std::vector<std::string>{"d2"});
    EXPECT_TRUE(ErrorCapture::Warnings().empty());
}
