// Runs arbitrary ".qvm" images twice on fresh machines: once with a host handler on every opcode
// (so each instruction goes through its own handler, bounded to a number of instructions), then,
// when that run ended inside the bound, with the machine's own handlers (the fast cases and fused
// sequences of the execution cycle). Both runs must end alike: the same error code, program
// counters, stack contents, variables and native calls. An input that is not a program is run as
// the code of one with a fixed identifier and string table.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/mem.h"
#include "fuzz_support.h"
#include "script/qvm.h"
#include "script/qvmfile.h"
#include "script/qvmdisasm.h"
#include "qvm_bounded.h"
#include "script/script.h"

static int32 nVariable, nOther;
static int16 nShort;
static int8 nChar;
static double vDouble;
static char zVariable[16];
static std::string zCalls;  // what the natives saw, in order

// Reads every argument in every type, some twice, and notes the values. Sums wrap (they are
// unsigned) and a float becomes an integer through the engine's truncation, defined for NaN and
// any size, and is noted by its bits: the native's own arithmetic must not be what the
// sanitizers stop at.
static ScriptValue* ReadAll(ScriptValue* ptResult, void*, ScriptArgList* ptArgs) {
    uint32 nSum = 0;
    char zBuffer[8];
    for (int32 i = 0; i < Script_GetNumberOfArguments(ptArgs) && i < 4; i++) {
        int32 nInt = Script_GetIntArg(ptArgs, i);
        double vFloat = Script_GetFloatArg(ptArgs, i);
        const char* zText = Script_GetStringArg(ptArgs, i, zBuffer, sizeof(zBuffer));
        uint64_t nBits;
        memcpy(&nBits, &vFloat, sizeof(nBits));
        zCalls += "R" + std::to_string(nInt) + "," + std::to_string(nBits) + "," + zText + ";";
        nSum += (uint32)nInt + ((uint32)Q_TruncToInt(vFloat) & 1) + (uint32)strlen(zText);
    }
    return ScriptValue_SetInt(ptResult, (int32)nSum);
}

// Changes a variable its arguments may read, between two reads of the same argument.
static ScriptValue* Bump(ScriptValue* ptResult, void*, ScriptArgList* ptArgs) {
    int32 nFirst = Script_IsArgumentValid(ptArgs, 0) ? Script_GetIntArg(ptArgs, 0) : 0;
    nVariable = (int32)((uint32)nVariable + 7);
    int32 nSecond = Script_IsArgumentValid(ptArgs, 0) ? Script_GetIntArg(ptArgs, 0) : 0;
    zCalls += "B" + std::to_string(nFirst) + "," + std::to_string(nSecond) + ";";
    return ScriptValue_SetInt(ptResult, (int32)((uint32)nFirst - (uint32)nSecond));
}

static ScriptValue* Text(ScriptValue* ptResult, void*, ScriptArgList*) { return ScriptValue_SetString(ptResult, "text"); }
static ScriptValue* Half(ScriptValue* ptResult, void*, ScriptArgList* ptArgs) {
    return ScriptValue_SetFloat(ptResult, Script_IsArgumentValid(ptArgs, 0) ? Script_GetFloatArg(ptArgs, 0) / 2 : 0.5);
}

static void Setup(void) {
    Mem_Init();
    Script_Init();
    QVMBounded_SaveHandlers();
    Script_RegisterIntFunction("ReadAll", ReadAll, nullptr, -1);
    Script_RegisterIntFunction("Bump", Bump, nullptr, -1);
    Script_RegisterStringFunction("Text", Text, nullptr, 0);
    Script_RegisterFloatFunction("Half", Half, nullptr, 1);
    Script_RegisterIntVariable("n", &nVariable);
    Script_RegisterIntVariable("m", &nOther);
    Script_RegisterShortVariable("h", &nShort);
    Script_RegisterCharVariable("c", &nChar);
    Script_RegisterDoubleVariable("d", &vDouble);
    Script_RegisterStringVariable("s", zVariable, sizeof(zVariable));
    Script_RegisterDynamicIntVariable("dyn", &nVariable);
    Script_RegisterIntConstant("K", 1000);
}

// What a run leaves behind.
struct Outcome {
    int32 eError, nErrorPC, nPC, nSP, nVSP, nVariable, nOther;
    int16 nShort;
    int8 nChar;
    double vDouble;
    std::string zVariable, zCalls, zErrorText;
    std::vector<uint32> anStack;
    std::vector<uint8> anType;
    bool operator==(const Outcome& o) const {
        return eError == o.eError && nErrorPC == o.nErrorPC && nPC == o.nPC && nSP == o.nSP && nVSP == o.nVSP &&
               nVariable == o.nVariable && nOther == o.nOther && nShort == o.nShort && nChar == o.nChar &&
               memcmp(&vDouble, &o.vDouble, sizeof(double)) == 0 && zVariable == o.zVariable && zCalls == o.zCalls &&
               zErrorText == o.zErrorText && anStack == o.anStack && anType == o.anType;
    }
};

// Runs the image on a fresh machine from a fresh state; false when it does not load.
static bool RunOnce(const std::vector<uint8>& anImage, Outcome* ptOutcome) {
    nVariable = 3;
    nOther = -5;
    nShort = 300;
    nChar = 9;
    vDouble = 2.5;
    strcpy(zVariable, "abc");
    zCalls.clear();
    Script_ClearBreakRequest();
    QVM* ptQVM = QVM_LoadFromImage(anImage.data(), (int32)anImage.size(), 256, 64, nullptr);
    if (!ptQVM) return false;
    ptOutcome->eError = QVM_Run(ptQVM);
    ptOutcome->nErrorPC = ptQVM->nErrorPC;
    ptOutcome->nPC = ptQVM->nPC;
    ptOutcome->nSP = ptQVM->nSP;
    ptOutcome->nVSP = ptQVM->nVSP;
    ptOutcome->anStack.assign(ptQVM->anOperandStack + ptQVM->nVSP, ptQVM->anOperandStack + ptQVM->nStackSize);
    ptOutcome->anType.assign(ptQVM->anOperandStackDataType + ptQVM->nSP,
                             ptQVM->anOperandStackDataType + ptQVM->nDataTypeStackSize);
    ptOutcome->zErrorText = QVM_GetErrorText(ptQVM);
    ptOutcome->nVariable = nVariable;
    ptOutcome->nOther = nOther;
    ptOutcome->nShort = nShort;
    ptOutcome->nChar = nChar;
    ptOutcome->vDouble = vDouble;
    ptOutcome->zVariable = zVariable;
    ptOutcome->zCalls = zCalls;
    QVM_Free(ptQVM);
    return true;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pnData, size_t nSize) {
    static bool isSetUp = (Setup(), true);
    (void)isSetUp;
    if (!FuzzAccept(nSize) || nSize > 1 << 16) return 0;
    std::vector<uint8> anImage(pnData, pnData + nSize);
    if (!QVM_IsQVM(anImage.data(), (int32)anImage.size())) {
        std::vector<uint8> anCode(pnData, pnData + nSize);
        QVMFile_Build(&anImage,
                      {"ReadAll", "Text", "Half", "n", "s", "dyn", "missing", "K", "m", "h", "c", "d", "Bump", "BreakScript"},
                      {"", "a", "bc"}, anCode, nullptr);
    }
    // The stop request is honoured in half of the runs.
    Script_EnableBreak(nSize & 1);
    Outcome tGeneral, tFast;
    bool isLoaded = false;
    QVMBounded_Install(true);
    QVMBounded_nBudget = 20000;
    try {
        isLoaded = RunOnce(anImage, &tGeneral);
    } catch (const FuzzErrorExit&) {
        isLoaded = false;  // a fatal error: the fast run is not compared
    }
    QVMBounded_Install(false);
    // A run cut short by the bound says nothing about the unbounded one.
    if (!isLoaded || QVMBounded_nBudget < 0) return 0;
    try {
        RunOnce(anImage, &tFast);
    } catch (const FuzzErrorExit&) {
        fprintf(stderr, "the fast cycle ended in a fatal error, the handlers did not\n");
        abort();
    }
    if (!(tGeneral == tFast)) {
        fprintf(stderr, "the fast cycle differs: error %d/%d at %d/%d, pc %d/%d, sp %d/%d, vsp %d/%d, n %d/%d, calls \"%s\"/\"%s\"\n",
                tGeneral.eError, tFast.eError, tGeneral.nErrorPC, tFast.nErrorPC, tGeneral.nPC, tFast.nPC, tGeneral.nSP,
                tFast.nSP, tGeneral.nVSP, tFast.nVSP, tGeneral.nVariable, tFast.nVariable, tGeneral.zCalls.c_str(),
                tFast.zCalls.c_str());
        for (const Outcome* pt : {&tGeneral, &tFast}) {
            fprintf(stderr, "  m %d h %d c %d d %g s \"%s\" text \"%s\" stack", pt->nOther, pt->nShort, pt->nChar, pt->vDouble,
                    pt->zVariable.c_str(), pt->zErrorText.c_str());
            for (size_t i = 0; i < pt->anStack.size(); i++) fprintf(stderr, " %08x", pt->anStack[i]);
            fprintf(stderr, " types");
            for (size_t i = 0; i < pt->anType.size(); i++) fprintf(stderr, " %d", pt->anType[i]);
            fprintf(stderr, "\n");
        }
        QVM* ptDbg = QVM_LoadFromImage(anImage.data(), (int32)anImage.size(), 256, 64, nullptr);
        fprintf(stderr, "%s\n", QVMDisasm_List(ptDbg, 0, ptDbg->nProgamSize).c_str());
        abort();
    }
    return 0;
}
