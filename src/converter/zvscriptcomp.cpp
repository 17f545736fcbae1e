// Script compilation commands. The library itself runs its scripts from source; these commands
// switch compiled scripts on for one load at a time, which makes the script system compile the
// source and write its program, and restore the setting afterwards.
#include "converter/zvscriptcomp.h"

#include <cstdio>

#include "base/appcontext.h"
#include "base/file.h"
#include "base/pattern.h"
#include "base/resource.h"
#include "converter/zvargs.h"
#include "converter/zvfile.h"
#include "converter/zvreport.h"
#include "script/script.h"

// A source name: the device, any text, a dot and at least one character. "/" escapes in the
// engine's patterns, so "/." is a plain dot.
#define ZVSCRIPTCOMP_NAME_PATTERN "LOCAL:{.*}/..*"
#define ZVSCRIPTCOMP_PROGRAM_TEMPLATE "LOCAL:/0.qvm"
#define ZVSCRIPTCOMP_WILDCARD "*.qsc"

// Compiles one script, given by its full path, unless its program is current.
static void ZvScriptComp_Compile(const char* zSource) {
    const char* zShortName = Zarvel_ShortName(zSource);
    if (!Pattern_CompileAndMatch(nullptr, nullptr, ZVSCRIPTCOMP_NAME_PATTERN, zSource, 0)) {
        zvError("Illegal filename: '%s'", zShortName);
        return;
    }
    char zProgram[ZVFILE_PATH_SIZE];
    Pattern_Substitute(zProgram, sizeof(zProgram), ZVSCRIPTCOMP_PROGRAM_TEMPLATE, zSource);
    if (!Resource_Exists(zSource)) {
        zvError("The script file '%s' doesn't exist.", zShortName);
        return;
    }
    // A program that exists but does not load is made again, however new it is.
    if (File_Exists(zProgram)) {
        if (QVM* ptQVM = ScriptProgram_Load(zProgram)) {
            ScriptProgram_Free(ptQVM);
            if (ZvFile_IsUpToDate(zSource, zProgram)) {
                zvMessage(ZARVEL_LEVEL_UPTODATE, "Script file '%s' is up-to-date\n", zShortName);
                return;
            }
        }
    }
    File_Remove(zProgram);
    int isCompiled = AppContext_UseCompiledScripts();
    AppContext_SetUseCompiledScripts(1);
    // Compile errors reach the error channel through the script system. They belong to the
    // compiled script alone: the converter script that asked goes on with its next statement.
    int isError = Script_GetErrorFlag();
    if (Script* ptScript = Script_Load(zSource)) Script_Free(ptScript);
    if (!isError) Script_ClearErrorFlag();
    AppContext_SetUseCompiledScripts(isCompiled);
    if (File_Exists(zProgram)) {
        zvMessage(ZARVEL_LEVEL_PROGRESS, "Compiled script file '%s'\n", Zarvel_ShortName(zProgram));
    } else {
        zvError("The script file '%s' could not be compiled.", zShortName);
    }
}

void ZvScriptComp_CompileScript(const char* zName) {
    char zSource[ZVFILE_PATH_SIZE];
    snprintf(zSource, sizeof(zSource), "%s", zName ? zName : "");
    if (ZvFile_MakeInputPath(zSource)) ZvScriptComp_Compile(zSource);
}

// Every source in the folder is compiled, every subfolder walked; a failed script does not
// stop the walk.
static void ZvScriptComp_WalkEntry(const FileDirEntry* ptEntry, void* pxContext) {
    if (ptEntry->isDirectory) {
        File_DirList(ptEntry->zFilename, ZvScriptComp_WalkEntry, pxContext);
        return;
    }
    char zName[FILE_MAXPATH];
    File_GetFilename(zName, sizeof(zName), ptEntry->zFilename);
    if (Pattern_MatchWildcard(nullptr, nullptr, ZVSCRIPTCOMP_WILDCARD, zName, 1)) ZvScriptComp_Compile(ptEntry->zFilename);
}

void ZvScriptComp_CompileScriptsRecursive(const char* zFolder) {
    char zPath[ZVFILE_PATH_SIZE];
    snprintf(zPath, sizeof(zPath), "%s", zFolder ? zFolder : "");
    if (ZvFile_MakeInputPath(zPath)) File_DirList(zPath, ZvScriptComp_WalkEntry, nullptr);
}

void ZvScriptComp_Register(void) {
    Zarvel_RegisterNameCommand("CompileScript", ZvScriptComp_CompileScript);
    Zarvel_RegisterNameCommand("CompileScriptsRecursive", ZvScriptComp_CompileScriptsRecursive);
}

void ZvScriptComp_Exit(void) { Script_UnregisterSymbol("CompileScript"); }
