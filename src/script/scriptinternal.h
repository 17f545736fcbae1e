// Links between the front end and the modules behind it (interpreter, compiler, bytecode machine).
// Not for use outside the script folder.
#pragma once

#include "script/compiler.h"
#include "script/expression.h"
#include "script/script.h"

// The reader of 32-bit integer variables, which the interpreter reads in place.
ScriptValue* Script_ReadInt32(ScriptValue* ptResult, void* pxData, ScriptArgList* ptArgList);

// Starting and ending the bytecode machine, assembler and disassembler (scriptqvm.cpp), the
// machine with the front end as its host.
struct QVMHost;
void ScriptQVM_Init(const QVMHost* ptHost);
void ScriptQVM_Exit(void);
void ScriptQVM_SetErrorCallback(ScriptCallback pfCallback, void* pxContext);
void ScriptQVM_SetMessageCallback(ScriptCallback pfCallback, void* pxContext);
void ScriptQVM_SetDebugCallback(ScriptCallback pfCallback, void* pxContext);

// After a parse whose last Token_Next gave 0 between statements: a warning naming the file, the
// line and the character when that character, not the end of the source, ended the text.
void Script_WarnEarlyEnd(ParseContext* ptContext, const char* zName);

// Sources and program images come from the resource manager, which serves one block per name; a
// count per block keeps it loaded while any script still uses it (scriptload.cpp). Acquire gives
// null when the name is unknown.
void* Script_AcquireData(const char* zName, int32* pnSize);
void Script_ReleaseData(void* pxData);

// Compiled programs (scriptprogram.cpp).
// True when the data is a program image.
int ScriptProgram_IsProgram(const void* pxData, int32 nSize);
// A machine on a program image from Script_AcquireData; the machine owns the data (released with
// it), and on failure it is released at once.
QVM* ScriptProgram_LoadFromData(void* pxData, int32 nSize);
// Runs the program once; 0, or the machine's error code with its text in *pzError.
int32 ScriptProgram_Run(QVM* ptQVM, const char** pzError);
// The comment text stored in the program, or null.
const char* ScriptProgram_GetComment(QVM* ptQVM);
// Assembles zQASName into zProgramName with the comment zText (may be null) and the stamp of the
// source text it was compiled from (pxSource, nSourceSize); returns the errors.
int32 ScriptProgram_Assemble(const char* zProgramName, const char* zQASName, const char* zText, const void* pxSource,
                             int32 nSourceSize);
// A machine for the program file when it carries the stamp of exactly this source text (so it
// was compiled from it, whatever the file times say); null otherwise, with nothing kept loaded.
QVM* ScriptProgram_LoadIfMadeFrom(const char* zName, const void* pxSource, int32 nSourceSize);
