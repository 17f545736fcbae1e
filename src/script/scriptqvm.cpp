// The front end's link to the bytecode machine, assembler and disassembler. Until the machine is
// part of the build, compiled programs are neither made nor run, and no argument list can come
// from bytecode.
#include "base/error.h"
#include "script/scriptinternal.h"

void ScriptQVM_Init(void) {}
void ScriptQVM_Exit(void) {}
void ScriptQVM_SetErrorCallback(ScriptCallback, void*) {}
void ScriptQVM_SetMessageCallback(ScriptCallback, void*) {}
void ScriptQVM_SetDebugCallback(ScriptCallback, void*) {}

[[noreturn]] static void ScriptQVM_NoMachine(void) { Error_FatalExit("Script: no bytecode machine in this build."); }

int32 ScriptQVM_GetIntArgument(ScriptArgList*, int32) {
    ScriptQVM_NoMachine();
}
double ScriptQVM_GetFloatArgument(ScriptArgList*, int32) {
    ScriptQVM_NoMachine();
}
char* ScriptQVM_GetStringArgument(ScriptArgList*, int32, char*, int32) {
    ScriptQVM_NoMachine();
}
int32 ScriptQVM_GetArgumentLine(ScriptArgList*, int32) { return 0; }
