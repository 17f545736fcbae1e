// The compiler driver: writes a whole script as assembly text. (The writer follows.)
#include "script/scriptinternal.h"

static ScriptCallback ScriptCompiler_pfError, ScriptCompiler_pfMessage, ScriptCompiler_pfDebug;
static void *ScriptCompiler_pxError, *ScriptCompiler_pxMessage, *ScriptCompiler_pxDebug;

void ScriptCompiler_Init(void) {
    ScriptCompiler_SetErrorCallback(nullptr, nullptr);
    ScriptCompiler_SetMessageCallback(nullptr, nullptr);
    ScriptCompiler_SetDebugCallback(nullptr, nullptr);
}
void ScriptCompiler_Exit(void) {}
void ScriptCompiler_SetErrorCallback(ScriptCallback pfCallback, void* pxContext) {
    ScriptCompiler_pfError = pfCallback;
    ScriptCompiler_pxError = pxContext;
}
void ScriptCompiler_SetMessageCallback(ScriptCallback pfCallback, void* pxContext) {
    ScriptCompiler_pfMessage = pfCallback;
    ScriptCompiler_pxMessage = pxContext;
}
void ScriptCompiler_SetDebugCallback(ScriptCallback pfCallback, void* pxContext) {
    ScriptCompiler_pfDebug = pfCallback;
    ScriptCompiler_pxDebug = pxContext;
}
