// The front end's use of compiled programs: recognising, loading, running and assembling them
// through the bytecode machine and the assembler. Stack sizes come from each program's header.
#include "base/file.h"
#include "script/qvm.h"
#include "script/qvmasm.h"
#include "script/qvmfile.h"
#include "script/scriptinternal.h"

int ScriptProgram_IsProgram(const void* pxData, int32 nSize) { return pxData && QVM_IsQVM(pxData, nSize); }

QVM* ScriptProgram_Load(const char* zName) { return QVM_Load(zName, 0, 0); }

QVM* ScriptProgram_LoadFromData(void* pxData, int32 nSize) {
    QVM* ptQVM = QVM_LoadFromBuffer(pxData, nSize, 0, 0);
    if (!ptQVM) File_Free(pxData);
    return ptQVM;
}

int32 ScriptProgram_Run(QVM* ptQVM, const char** pzError) {
    int32 nError = QVM_Run(ptQVM);
    *pzError = QVM_GetErrorText(ptQVM);
    return nError;
}

void ScriptProgram_Free(QVM* ptQVM) { QVM_Free(ptQVM); }

const char* ScriptProgram_GetComment(QVM* ptQVM) { return QVM_GetComment(ptQVM); }

int32 ScriptProgram_Assemble(const char* zProgramName, const char* zQASName, const char* zText) {
    return QVMAsm_Assemble(zProgramName, zQASName, zText);
}
