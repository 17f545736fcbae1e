// The front end's use of compiled programs: recognising, loading, running and assembling them.
// Until the bytecode machine is part of the build, programs are recognised by their magic but
// neither made nor run.
#include <cstring>

#include "base/file.h"
#include "script/scriptinternal.h"

int ScriptProgram_IsProgram(const void* pxData, int32 nSize) {
    return pxData && nSize >= 4 && memcmp(pxData, "VARK", 4) == 0;
}

QVM* ScriptProgram_Load(const char*) { return nullptr; }

QVM* ScriptProgram_LoadFromData(void* pxData, int32) {
    File_Free(pxData);
    return nullptr;
}

int32 ScriptProgram_Run(QVM*, const char** pzError) {
    *pzError = "";
    return 0;
}

void ScriptProgram_Free(QVM*) {}

const char* ScriptProgram_GetComment(QVM*) { return nullptr; }

int32 ScriptProgram_Assemble(const char*, const char*, const char*) { return 1; }
