// Feeds arbitrary text to the script reader: tokenized, parsed, interpreted with a few harmless
// natives and variables under a bound on executed statements, and compiled to assembly text. No
// input may crash, hang, leak or read outside a buffer; script errors only end the script. The text
// is also evaluated as one expression in each type.
#include <cstdint>
#include <string>

#include "script/compiler.h"
#include "script/control.h"
#include "script/script.h"

namespace {

int32 g_nInt;
int16 g_nShort;
int8 g_nChar;
double g_vDouble;
char g_zString[16];

ScriptValue* Print(ScriptValue* ptResult, void*, ScriptArgList* ptArgList) {
    char zBuffer[64];
    for (int32 i = 0; i < Script_GetNumberOfArguments(ptArgList) && i < 16; i++) {
        Script_GetStringArg(ptArgList, i, zBuffer, sizeof(zBuffer));
    }
    return ScriptValue_SetInt(ptResult, 0);
}

ScriptValue* Add(ScriptValue* ptResult, void*, ScriptArgList* ptArgList) {
    // Reads one argument more than it may have: a missing argument is a script error.
    // The sum wraps: the native's own arithmetic must not be what the sanitizers stop at.
    return ScriptValue_SetInt(ptResult, (int32)((uint32)Script_GetIntArg(ptArgList, 0) + (uint32)Script_GetIntArg(ptArgList, 1)));
}

ScriptValue* Half(ScriptValue* ptResult, void*, ScriptArgList* ptArgList) {
    return ScriptValue_SetFloat(ptResult, Script_GetFloatArg(ptArgList, 0) / 2);
}

ScriptValue* Name(ScriptValue* ptResult, void*, ScriptArgList* ptArgList) {
    (void)Script_GetArgumentLine(ptArgList, 0);
    return ScriptValue_SetString(ptResult, "name");
}

void Quiet(const char*, void*) {}

void Init(void) {
    Script_Init();
    Script_SetErrorCallback(Quiet, nullptr);
    Script_SetMessageCallback(Quiet, nullptr);
    Script_SetDebugCallback(Quiet, nullptr);
    Script_RegisterFunction("Print", Print, nullptr, -1);
    Script_RegisterIntFunction("Add", Add, nullptr, 2);
    Script_RegisterFloatFunction("Half", Half, nullptr, 1);
    Script_RegisterStringFunction("Name", Name, nullptr, 1);
    Script_RegisterIntVariable("i", &g_nInt);
    Script_RegisterShortVariable("s", &g_nShort);
    Script_RegisterCharVariable("c", &g_nChar);
    Script_RegisterDoubleVariable("d", &g_vDouble);
    Script_RegisterStringVariable("z", g_zString, sizeof(g_zString));
    Script_RegisterIntConstant("K", 7);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    static const bool isInitialised = (Init(), true);
    (void)isInitialised;
    if (nSize > 1 << 16) return 0;
    Script tScript = {};
    tScript.pxData = const_cast<uint8_t*>(pData);
    tScript.nSize = (int32)nSize;
    Script_SetWarningLevel(SCRIPT_WARNINGLEVEL_NORMAL);
    Script_EnableBreak(1);
    ScriptControl_SetStepLimit(20000);
    Script_Run(&tScript);
    ScriptControl_SetStepLimit(-1);
    std::string zAssembly;
    ScriptCompiler_CompileText(pData, (int32)nSize, &zAssembly, "fuzz.qsc");
    // The same text as one expression, the way options and level expressions are read.
    std::string zText((const char*)pData, nSize);
    char zValue[32];
    ScriptControl_SetStepLimit(20000);
    (void)Script_EvaluateInt(zText.c_str());
    (void)Script_EvaluateFloat(zText.c_str());
    (void)Script_EvaluateString(zValue, sizeof(zValue), zText.c_str());
    ScriptControl_SetStepLimit(-1);
    return 0;
}
