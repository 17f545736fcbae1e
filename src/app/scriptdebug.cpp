// Script debugger commands: one step per symbol over the whole symbol table, with a wildcard, a
// show-value flag and an assign flag. Assignments and values go through the script front end, so
// a variable changes exactly as a script assigning it would change it.
#include "app/scriptdebug.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/console.h"
#include "app/debugconsole.h"
#include "base/pattern.h"
#include "script/script.h"
#include "script/symbol.h"

// Runs the list, inspect, set and watch work through one callback over the script symbol table. A
// command packs its pattern, flags and arguments into a ScriptDebugStep, and
// ScriptDebug_PrintSymbol filters each symbol by kind and name, then assigns, prints or does both.
// The eval command bypasses the table and hands its text to the script evaluator. The struct below
// holds the two channel ids and the watch list, which exist between ScriptDebug_RegisterCommands
// and ScriptDebug_UnregisterCommands.
static struct {
    int32 nDebuggerId = -1;
    int32 nWatchId = -1;
    // Null outside registration, which the watch commands and ScriptDebug_PrintWatches test before
    // use.
    std::vector<std::string>* ptWatches;
} scriptdebug;

int32 ScriptDebug_GetDebuggerId(void) { return scriptdebug.nDebuggerId; }
int32 ScriptDebug_GetWatchId(void) { return scriptdebug.nWatchId; }

// The context of one enumeration. It borrows its pointers, so it must not outlive the call that
// built it; nArgs and azArgs are read only when isAssign is set.
struct ScriptDebugStep {
    const char* zPattern;
    int isShowValue;
    int isAssign;
    int32 nArgs;
    char** azArgs;
};

// Builds a script assignment in the form the symbol's type needs and evaluates it. With fewer than
// three arguments there is no value and nothing changes.
static void ScriptDebug_Assign(const char* zName, ScriptSymbol* ptSymbol, const ScriptDebugStep* ptStep) {
    if (ptStep->nArgs < 3) return;
    int32 nValue = 2;
    // The equals sign is optional: "set x = 5" has four arguments and takes its value from index
    // 3, "set x 5" has three and takes it from index 2.
    if (ptStep->azArgs[2][0] == '=') {
        if (ptStep->nArgs < 4) return;
        nValue = 3;
    }
    const char* zValue = ptStep->azArgs[nValue];
    char zText[512];
    if (ptSymbol->eType == SCRIPTSYMBOL_TYPE_INT)
        snprintf(zText, sizeof(zText), "%s = %d", zName, atoi(zValue));
    else if (ptSymbol->eType == SCRIPTSYMBOL_TYPE_FLOAT)
        snprintf(zText, sizeof(zText), "%s = %f", zName, atof(zValue));
    else
        snprintf(zText, sizeof(zText), "%s = \"%s\"", zName, zValue);
    Script_EvaluateInt(zText);
}

static void ScriptDebug_PrintSymbol(const char* zName, ScriptSymbol* ptSymbol, void* pxContext) {
    const ScriptDebugStep* ptStep = (const ScriptDebugStep*)pxContext;
    int32 eKind = ptSymbol->eKind;
    if (eKind != SCRIPTSYMBOL_KIND_VARIABLE && eKind != SCRIPTSYMBOL_KIND_FUNCTION && eKind != SCRIPTSYMBOL_KIND_CONSTANT)
        return;
    int32 nEnd = 0;
    if (!Pattern_MatchWildcard(&nEnd, nullptr, ptStep->zPattern, zName, 1)) return;
    // Assignment comes before printing, so set shows the value the variable has afterwards. A
    // matching constant gets the error and its unchanged value.
    if (ptStep->isAssign) {
        if (eKind != SCRIPTSYMBOL_KIND_VARIABLE)
            DebugConsole_Print("ERROR: Can't assign to function or constant.\n");
        else
            ScriptDebug_Assign(zName, ptSymbol, ptStep);
    }
    // Functions have no value to show, so inspect, set and the watch window pass over them; ls
    // prints their names in the branch below.
    if (ptStep->isShowValue && eKind != SCRIPTSYMBOL_KIND_FUNCTION) {
        if (ptSymbol->eType == SCRIPTSYMBOL_TYPE_INT) {
            DebugConsole_Printf("%s = %d\n", zName, (int)Script_EvaluateInt(zName));
        } else if (ptSymbol->eType == SCRIPTSYMBOL_TYPE_FLOAT) {
            DebugConsole_Printf("%s = %f\n", zName, Script_EvaluateFloat(zName));
        } else if (ptSymbol->eType == SCRIPTSYMBOL_TYPE_STRING) {
            char zValue[256] = "";
            Script_EvaluateString(zValue, sizeof(zValue), zName);
            DebugConsole_Printf("%s = \"%s\"\n", zName, zValue);
        }
    } else if (!ptStep->isShowValue) {
        DebugConsole_Printf("%s\n", zName);
    }
}

static void ScriptDebug_Enumerate(int32 nArgs, char** azArgs, int isShowValue, int isAssign) {
    // Without a pattern every symbol name is matched. A bare "set" still assigns nothing, because
    // ScriptDebug_Assign wants at least three arguments.
    ScriptDebugStep tStep = {nArgs > 1 ? azArgs[1] : "*", isShowValue, isAssign, nArgs, azArgs};
    Symbol_Enumerate(ScriptDebug_PrintSymbol, &tStep);
}

static void ScriptDebug_CmdList(int32 nArgs, char** azArgs, void*) {
    DebugConsole_Print("\n");
    ScriptDebug_Enumerate(nArgs, azArgs, 0, 0);
}

static void ScriptDebug_CmdInspect(int32 nArgs, char** azArgs, void*) {
    DebugConsole_Print("\n");
    ScriptDebug_Enumerate(nArgs, azArgs, 1, 0);
}

static void ScriptDebug_CmdSet(int32 nArgs, char** azArgs, void*) {
    DebugConsole_Print("\n");
    ScriptDebug_Enumerate(nArgs, azArgs, 1, 1);
}

static void ScriptDebug_CmdEval(int32 nArgs, char** azArgs, void*) {
    DebugConsole_Print("\n");
    if (nArgs < 2) return;
    std::string zText;
    // The arguments are joined without spaces, so "eval 1 + 2" evaluates "1+2".
    for (int32 i = 1; i < nArgs; i++) zText += azArgs[i];
    double vResult = 0.0;
    Script_EvaluateReal(zText.c_str(), &vResult);
    DebugConsole_Printf("%f\n", vResult);
}

static void ScriptDebug_CmdWatch(int32 nArgs, char** azArgs, void*) {
    if (nArgs < 2 || !scriptdebug.ptWatches) return;
    // Only identical pattern text counts as a duplicate: "a*" and "ab" can both be watched, and a
    // symbol matching both is then printed twice.
    for (const std::string& z : *scriptdebug.ptWatches)
        if (z == azArgs[1]) return;
    scriptdebug.ptWatches->push_back(azArgs[1]);
}

static void ScriptDebug_CmdUnwatch(int32 nArgs, char** azArgs, void*) {
    if (!scriptdebug.ptWatches) return;
    std::vector<std::string>& tWatches = *scriptdebug.ptWatches;
    if (nArgs < 2) {
        tWatches.clear();
        return;
    }
    // Goes from the end so that an erase does not shift entries still to be visited. The argument
    // is compared as plain text, not as a wildcard: "unwatch a*" removes the entry "a*" but leaves
    // "ab".
    for (size_t i = tWatches.size(); i-- > 0;)
        if (tWatches[i] == azArgs[1]) tWatches.erase(tWatches.begin() + (long)i);
}

void ScriptDebug_PrintWatches(void) {
    if (!scriptdebug.ptWatches || scriptdebug.nWatchId < 0) return;
    DebugConsole_Push(scriptdebug.nWatchId);
    DebugConsole_Clear(scriptdebug.nWatchId, 1);
    for (const std::string& z : *scriptdebug.ptWatches) {
        // No arguments are needed, since isAssign is 0. The pattern points into the watch list,
        // which must not change during the enumeration.
        ScriptDebugStep tStep = {z.c_str(), 1, 0, 0, nullptr};
        Symbol_Enumerate(ScriptDebug_PrintSymbol, &tStep);
    }
    DebugConsole_Pop();
}

static const char* const scriptdebug_zWatchHelp = "Watch script symbols matching [pattern]. Use * as wildcard.";
static const char* const scriptdebug_zUnwatchHelp = "Remove [pattern] from watch list. No [pattern] will remove all.";

// Each Console_AddCommand follows the push of the channel it is meant for; watch and unwatch are
// added under both. Call it once before each ScriptDebug_UnregisterCommands, as a repeated call
// would overwrite the ids and the list pointer.
void ScriptDebug_RegisterCommands(void) {
    scriptdebug.nDebuggerId = DebugConsole_Alloc("ScriptDebugger", 100);
    scriptdebug.nWatchId = DebugConsole_Alloc("Watch Window", 100);
    DebugConsole_Push(scriptdebug.nDebuggerId);
    Console_AddCommand("ls", "[pattern]", "Display a list of script symbols matching [pattern]. Use * as wildcard.",
                       ScriptDebug_CmdList, nullptr);
    Console_AddCommand("inspect", "[pattern]", "Inspect script symbols matching [pattern]. Use * as wildcard.",
                       ScriptDebug_CmdInspect, nullptr);
    Console_AddCommand("set", "[pattern] = [value]", "Set script symbols matching [pattern]. Use * as wildcard.",
                       ScriptDebug_CmdSet, nullptr);
    Console_AddCommand("eval", "[expression]", "Evaluate expression.", ScriptDebug_CmdEval, nullptr);
    Console_AddCommand("watch", "[pattern]", scriptdebug_zWatchHelp, ScriptDebug_CmdWatch, nullptr);
    Console_AddCommand("unwatch", "[pattern]", scriptdebug_zUnwatchHelp, ScriptDebug_CmdUnwatch, nullptr);
    DebugConsole_Pop();
    DebugConsole_Push(scriptdebug.nWatchId);
    Console_AddCommand("watch", "[pattern]", scriptdebug_zWatchHelp, ScriptDebug_CmdWatch, nullptr);
    Console_AddCommand("unwatch", "[pattern]", scriptdebug_zUnwatchHelp, ScriptDebug_CmdUnwatch, nullptr);
    DebugConsole_Pop();
    scriptdebug.ptWatches = new std::vector<std::string>();
}

void ScriptDebug_UnregisterCommands(void) {
    // An argument count of 1 means "remove all", so the null argument array is never read.
    ScriptDebug_CmdUnwatch(1, nullptr, nullptr);
    delete scriptdebug.ptWatches;
    scriptdebug.ptWatches = nullptr;
    DebugConsole_Push(scriptdebug.nDebuggerId);
    // These names must match those added at registration, channel by channel, and they are removed
    // while the channel ids are still valid.
    for (const char* zName : {"ls", "inspect", "set", "eval", "watch", "unwatch"}) Console_RemoveCommand(zName);
    DebugConsole_Pop();
    DebugConsole_Push(scriptdebug.nWatchId);
    for (const char* zName : {"watch", "unwatch"}) Console_RemoveCommand(zName);
    DebugConsole_Pop();
    DebugConsole_DeAlloc(scriptdebug.nWatchId);
    DebugConsole_DeAlloc(scriptdebug.nDebuggerId);
    // With the ids back at -1 and the list null, a later ScriptDebug_PrintWatches returns at once.
    scriptdebug.nWatchId = -1;
    scriptdebug.nDebuggerId = -1;
}
