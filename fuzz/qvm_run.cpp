// Loads and runs arbitrary ".qvm" images on the bytecode machine, with harmless natives and a
// bound on the instructions executed, and lists each program with the disassembler. An input that
// is not a program is run as the code of one with a fixed identifier and string table. The source
// stamp at a program's end is read from every image.
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/mem.h"
#include "script/qvm.h"
#include "script/qvmdisasm.h"
#include "script/qvmfile.h"
#include "qvm_bounded.h"
#include "script/script.h"

static int32 nVariable;
static char zVariable[16];

// Reads every argument in every type, some twice. The sum wraps (it is unsigned) and a float
// becomes an integer through the engine's truncation, defined for NaN and any size: the native's
// own arithmetic must not be what the sanitizers stop at.
static ScriptValue* ReadAll(ScriptValue* ptResult, void*, ScriptArgList* ptArgs) {
    uint32 nSum = 0;
    char zBuffer[8];
    for (int32 i = 0; i < Script_GetNumberOfArguments(ptArgs) && i < 4; i++) {
        nSum += (uint32)Script_GetIntArg(ptArgs, i);
        nSum += (uint32)Q_TruncToInt(Script_GetFloatArg(ptArgs, i)) & 1;
        nSum += (uint32)strlen(Script_GetStringArg(ptArgs, i, zBuffer, sizeof(zBuffer)));
    }
    return ScriptValue_SetInt(ptResult, (int32)nSum);
}

static ScriptValue* Text(ScriptValue* ptResult, void*, ScriptArgList*) { return ScriptValue_SetString(ptResult, "text"); }
static ScriptValue* Half(ScriptValue* ptResult, void*, ScriptArgList* ptArgs) {
    return ScriptValue_SetFloat(ptResult, Script_IsArgumentValid(ptArgs, 0) ? Script_GetFloatArg(ptArgs, 0) / 2 : 0.5);
}

static void Setup(void) {
    Mem_Init();
    Script_Init();
    QVMBounded_SaveHandlers();
    QVMBounded_Install(true);
    Script_RegisterIntFunction("ReadAll", ReadAll, nullptr, -1);
    Script_RegisterStringFunction("Text", Text, nullptr, 0);
    Script_RegisterFloatFunction("Half", Half, nullptr, 1);
    Script_RegisterIntVariable("n", &nVariable);
    Script_RegisterStringVariable("s", zVariable, sizeof(zVariable));
    Script_RegisterDynamicIntVariable("dyn", &nVariable);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pnData, size_t nSize) {
    static bool isSetUp = (Setup(), true);
    (void)isSetUp;
    if (nSize > 1 << 20) return 0;
    std::vector<uint8> anImage(pnData, pnData + nSize);
    if (anImage.empty() || !QVM_IsQVM(anImage.data(), (int32)anImage.size())) {
        std::vector<uint8> anCode(pnData, pnData + nSize);
        QVMFile_Build(&anImage, {"ReadAll", "Text", "Half", "n", "s", "dyn", "missing", "TRUE"}, {"", "a", "bc"},
                      anCode, nullptr);
    }
    // The source stamp is looked for in any image, before its header is checked.
    QVMSourceStamp tStamp;
    QVMStamp_Read(&tStamp, anImage.data(), (int32)anImage.size());
    QVM* ptQVM = QVM_LoadFromImage(anImage.data(), (int32)anImage.size(), 0, 0, nullptr);
    if (!ptQVM) return 0;
    QVMBounded_nBudget = 100000;
    QVM_Run(ptQVM);
    QVMBounded_nBudget = 100000;
    QVM_Run(ptQVM);  // a second run starts clean and finds the cached symbols
    QVMDisasm_List(ptQVM, 0, ptQVM->nProgamSize);
    QVM_Free(ptQVM);
    return 0;
}
