// Script arguments in and out for the converter's commands. Commands read their names through
// here so that a missing or over-long argument is handled alike everywhere, and writers of
// scripts escape names here so that no name can change the statement it stands in.
#include "converter/zvargs.h"

#include "converter/zvfile.h"
#include "script/script.h"

int Zarvel_GetNameArg(ScriptArgList* ptArgList, int32 nArg, char* zBuffer, int32 nSize) {
    zBuffer[0] = 0;
    if (!Script_IsArgumentValid(ptArgList, nArg)) return 0;
    Script_GetStringArg(ptArgList, nArg, zBuffer, nSize);
    return zBuffer[0] != 0;
}

int Zarvel_GetSourceAndTarget(ScriptArgList* ptArgList, char* zSource, char* zTarget) {
    if (!Zarvel_GetNameArg(ptArgList, 0, zSource, ZARVEL_NAME_SIZE) ||
        !Zarvel_GetNameArg(ptArgList, 1, zTarget, ZARVEL_NAME_SIZE))
        return 0;
    return ZvFile_MakeInputPath(zSource) && ZvFile_MakeOutputPath(zTarget);
}

static ScriptValue* Zarvel_RunNameCommand(ScriptValue* ptResult, void* pxContext, ScriptArgList* ptArgList) {
    char zName[ZARVEL_NAME_SIZE];
    Zarvel_GetNameArg(ptArgList, 0, zName, sizeof(zName));
    reinterpret_cast<ZarvelNameCommand>(pxContext)(zName);
    return ScriptValue_SetInt(ptResult, 0);
}

void Zarvel_RegisterNameCommand(const char* zCommand, ZarvelNameCommand pfCommand) {
    Script_RegisterFunction(zCommand, Zarvel_RunNameCommand, reinterpret_cast<void*>(pfCommand), 1);
}

void Zarvel_AppendScriptString(std::string* pzScript, const char* zText) {
    *pzScript += '"';
    for (const char* p = zText; *p; p++) {
        // A line end would end the statement in the middle of the string: it goes as an escape.
        if (*p == '\n' || *p == '\r') {
            *pzScript += *p == '\n' ? "\\n" : "\\r";
            continue;
        }
        if (*p == '\\' || *p == '"') *pzScript += '\\';
        *pzScript += *p;
    }
    *pzScript += '"';
}
