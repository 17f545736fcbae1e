// Shared set-up of the script tests: the script module with a few natives and variables, and a
// runner that interprets a text and collects what the script printed and every script error.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "script/script.h"
#include "support/error_capture.h"

// Gives each test a running script module whose natives and variables report back into the
// fixture. SetUp registers the natives with the fixture as context, and those that keep state turn
// that pointer back into the object to write zOutput and nCount. A test calls Run with a source,
// which goes to Script_Run as an in-memory script, then reads the output, the bound variables and
// aErrors. Run clears none of these, so a second Run in one test adds to what the first left.
// TearDown takes the symbols out before Script_Exit closes the module.
class ScriptTest : public ::testing::Test {
protected:
    void SetUp() override {
        Script_Init();
        Script_SetErrorCallback(&ScriptTest::OnError, this);
        // The last argument is the number of arguments; Print and Args pass -1 and ask for the
        // number when called.
        Script_RegisterFunction("Print", &ScriptTest::Print, this, -1);
        Script_RegisterIntFunction("PrintInt", &ScriptTest::PrintInt, this, 1);
        Script_RegisterFunction("PrintFloat", &ScriptTest::PrintFloat, this, 1);
        Script_RegisterIntFunction("Count", &ScriptTest::Count, this, 0);
        Script_RegisterIntFunction("Add3", &ScriptTest::Add3, this, 3);
        Script_RegisterStringFunction("Str", &ScriptTest::Str, this, 0);
        Script_RegisterFloatFunction("Half", &ScriptTest::Half, this, 1);
        Script_RegisterIntFunction("Args", &ScriptTest::Args, this, -1);
        Script_RegisterIntFunction("Line", &ScriptTest::Line, this, 1);
        // Variables are registered by address, so a script's assignment can be read from the
        // fixture's field after Run.
        Script_RegisterIntVariable("n", &n);
        Script_RegisterIntVariable("m", &m);
        Script_RegisterShortVariable("s16", &s16);
        Script_RegisterCharVariable("c8", &c8);
        Script_RegisterDoubleVariable("d", &d);
        Script_RegisterStringVariable("str", str, sizeof(str));
        Script_RegisterIntConstant("K", 42);
    }
    void TearDown() override {
        // This list has to follow the registrations in SetUp. The Symbol_Find check lets a test
        // remove one of the names itself beforehand.
        for (const char* zName : {"Print", "PrintInt", "PrintFloat", "Count", "Add3", "Str", "Half", "Args", "Line", "n",
                                  "m", "s16", "c8", "d", "str", "K"}) {
            if (Symbol_Find(zName, nullptr)) Script_UnregisterSymbol(zName);
        }
        Script_Exit();
    }

    // Interprets zText as the script "test.qsc".
    void Run(const std::string& zText) {
        Script tScript = {};
        strcpy(tScript.zName, "test.qsc");
        // The script points into zText without a copy, and the size comes from the string, so
        // sources with zero bytes inside, such as UTF-16, are passed on whole.
        tScript.pxData = const_cast<char*>(zText.data());
        tScript.nSize = (int32)zText.size();
        Script_Run(&tScript);
    }

    // The first error, or "" when there was none.
    std::string FirstError() const { return aErrors.empty() ? std::string() : aErrors[0]; }

    ErrorCapture tCapture;
    std::vector<std::string> aErrors;
    std::string zOutput;
    int32 nCount = 0;
    int32 n = 0, m = 0;
    int16 s16 = 0;
    int8 c8 = 0;
    double d = 0.0;
    char str[8] = "";

private:
    static void OnError(const char* zText, void* pxContext) {
        static_cast<ScriptTest*>(pxContext)->aErrors.push_back(zText);
    }
    static ScriptTest* Self(void* pxContext) { return static_cast<ScriptTest*>(pxContext); }
    static ScriptValue* Print(ScriptValue* ptResult, void* pxContext, ScriptArgList* ptArgList) {
        char zBuffer[256];
        // The text is taken from the return value and appended before the next pass reuses
        // zBuffer. Nothing separates the arguments: "a" and "b" give "ab".
        for (int32 i = 0; i < Script_GetNumberOfArguments(ptArgList); i++) {
            Self(pxContext)->zOutput += Script_GetStringArg(ptArgList, i, zBuffer, sizeof(zBuffer));
        }
        return ScriptValue_SetInt(ptResult, 0);
    }
    static ScriptValue* PrintInt(ScriptValue* ptResult, void* pxContext, ScriptArgList* ptArgList) {
        // The semicolon keeps neighbouring numbers apart: 1 and then 23 read "1;23;".
        Self(pxContext)->zOutput += std::to_string(Script_GetIntArg(ptArgList, 0)) + ";";
        return ScriptValue_SetInt(ptResult, 0);
    }
    static ScriptValue* PrintFloat(ScriptValue* ptResult, void* pxContext, ScriptArgList* ptArgList) {
        char zBuffer[64];
        snprintf(zBuffer, sizeof(zBuffer), "%g;", Script_GetFloatArg(ptArgList, 0));
        Self(pxContext)->zOutput += zBuffer;
        return ScriptValue_SetInt(ptResult, 0);
    }
    static ScriptValue* Count(ScriptValue* ptResult, void* pxContext, ScriptArgList*) {
        // Counts before returning, so the first call yields 1; nCount shows how often a script
        // really made the call.
        return ScriptValue_SetInt(ptResult, ++Self(pxContext)->nCount);
    }
    static ScriptValue* Add3(ScriptValue* ptResult, void*, ScriptArgList* ptArgList) {
        return ScriptValue_SetInt(ptResult, Script_GetIntArg(ptArgList, 0) + Script_GetIntArg(ptArgList, 1) +
                                                Script_GetIntArg(ptArgList, 2));
    }
    static ScriptValue* Str(ScriptValue* ptResult, void*, ScriptArgList*) { return ScriptValue_SetString(ptResult, "abc"); }
    static ScriptValue* Half(ScriptValue* ptResult, void*, ScriptArgList* ptArgList) {
        return ScriptValue_SetFloat(ptResult, Script_GetFloatArg(ptArgList, 0) / 2);
    }
    static ScriptValue* Args(ScriptValue* ptResult, void*, ScriptArgList* ptArgList) {
        return ScriptValue_SetInt(ptResult, Script_GetNumberOfArguments(ptArgList));
    }
    static ScriptValue* Line(ScriptValue* ptResult, void*, ScriptArgList* ptArgList) {
        return ScriptValue_SetInt(ptResult, Script_GetArgumentLine(ptArgList, 0));
    }
};
