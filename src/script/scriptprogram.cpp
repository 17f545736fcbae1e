// The front end's use of compiled programs: recognising, loading, running and assembling them
// through the bytecode machine and the assembler. Stack sizes come from each program's header.
#include "script/qvm.h"
#include "script/qvmasm.h"
#include "script/qvmfile.h"
#include "script/scriptinternal.h"

int ScriptProgram_IsProgram(const void* pxData, int32 nSize) { return pxData && QVM_IsQVM(pxData, nSize); }

QVM* ScriptProgram_LoadFromData(void* pxData, int32 nSize) {
    QVM* ptQVM = QVM_LoadFromImage(pxData, nSize, 0, 0, Script_ReleaseData);
    if (!ptQVM) Script_ReleaseData(pxData);
    return ptQVM;
}

// Through the resource manager, so that programs inside resource files are found too.
QVM* ScriptProgram_Load(const char* zName) {
    int32 nSize = 0;
    void* pxData = Script_AcquireData(zName, &nSize);
    if (!pxData) return nullptr;
    if (!QVM_IsQVM(pxData, nSize)) {
        Script_ReleaseData(pxData);
        return nullptr;
    }
    return ScriptProgram_LoadFromData(pxData, nSize);
}

int32 ScriptProgram_Run(QVM* ptQVM, const char** pzError) {
    int32 nError = QVM_Run(ptQVM);
    *pzError = QVM_GetErrorText(ptQVM);
    return nError;
}

void ScriptProgram_Free(QVM* ptQVM) { QVM_Free(ptQVM); }

const char* ScriptProgram_GetComment(QVM* ptQVM) { return QVM_GetComment(ptQVM); }

int32 ScriptProgram_Assemble(const char* zProgramName, const char* zQASName, const char* zText, const void* pxSource,
                             int32 nSourceSize) {
    QVMSourceStamp tStamp;
    QVMStamp_Make(&tStamp, pxSource, nSourceSize);
    return QVMAsm_AssembleStamped(zProgramName, zQASName, zText, &tStamp);
}

QVM* ScriptProgram_LoadIfMadeFrom(const char* zName, const void* pxSource, int32 nSourceSize) {
    int32 nSize = 0;
    void* pxData = Script_AcquireData(zName, &nSize);
    if (!pxData) return nullptr;
    QVMSourceStamp tStamp, tSource;
    QVMStamp_Make(&tSource, pxSource, nSourceSize);
    if (!QVM_IsQVM(pxData, nSize) || !QVMStamp_Read(&tStamp, (const uint8*)pxData, nSize) ||
        tStamp.nSize != tSource.nSize || tStamp.nHash != tSource.nHash) {
        Script_ReleaseData(pxData);
        return nullptr;
    }
    return ScriptProgram_LoadFromData(pxData, nSize);
}
