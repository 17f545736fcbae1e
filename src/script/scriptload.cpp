// Loading, running, compiling and listing scripts. A script is found by name; when compiled scripts
// are in use its program (".qvm") is preferred while it is not older than the source (".qsc") or
// carries the stamp of that very source text, else the source is compiled on demand; otherwise
// the source is interpreted statement by statement.
#include <cstring>
#include <unordered_map>

#include "base/appcontext.h"
#include "base/error.h"
#include "base/file.h"
#include "base/mem.h"
#include "base/pattern.h"
#include "base/resource.h"
#include "script/scriptinternal.h"

// The comment stored in programs made by Script_Compile.
static const char* const Script_zCompileComment = "Hello, world!";

// Users of each block handed out by the resource manager. The manager keeps one block per name and
// frees it on the first unload, so a script loaded twice (or run from a native of itself) must not
// lose its text when the other copy is freed.
static std::unordered_map<void*, int32> Script_aDataUsers;

// The data of a script that is known to exist, counted as a user.
static void* Script_LoadData(const char* zName, int32* pnSize) {
    void* pxData = Resource_Load(zName, pnSize);
    if (pxData) Script_aDataUsers[pxData]++;
    return pxData;
}

void* Script_AcquireData(const char* zName, int32* pnSize) {
    *pnSize = 0;
    if (!Resource_Exists(zName)) return nullptr;
    return Script_LoadData(zName, pnSize);
}

void Script_ReleaseData(void* pxData) {
    if (!pxData) return;
    auto it = Script_aDataUsers.find(pxData);
    if (it != Script_aDataUsers.end() && --it->second > 0) return;
    if (it != Script_aDataUsers.end()) Script_aDataUsers.erase(it);
    Resource_UnloadByPointer(pxData);
}

void Script_ChangeExtension(char* zOut, size_t nOutSize, const char* zName, const char* zExtension) {
    // From the last '.', or the whole name when it has none.
    size_t nStem = (size_t)(File_GetExtension(nullptr, 0, zName) - zName);
    snprintf(zOut, nOutSize, "%.*s%s", (int)nStem, zName, zExtension);
}

int Script_Exists(const char* zName) {
    if (AppContext_UseCompiledScripts()) {
        char zProgram[FILE_MAXPATH];
        Script_ChangeExtension(zProgram, sizeof(zProgram), zName, ".qvm");
        if (Resource_Exists(zProgram)) return 1;
    }
    return Resource_Exists(zName);
}

static Script* Script_NewRecord(void) {
    Script* ptScript = (Script*)MEM_ALLOC((int32)sizeof(Script), 8);
    memset(ptScript, 0, sizeof(Script));
    return ptScript;
}

// Callers check the length first; a name is never cut to a different one.
static void Script_SetName(Script* ptScript, const char* zName) {
    size_t nLength = strnlen(zName, sizeof(ptScript->zName) - 1);
    memcpy(ptScript->zName, zName, nLength);
    ptScript->zName[nLength] = 0;
}

// The program, unless it is older than the source (equal times count as up to date).
static int Script_IsProgramUpToDate(const char* zSource, const char* zProgram) {
    FileTime tSource, tProgram;
    if (Resource_GetFileTime(&tSource, zSource) != 0 || Resource_GetFileTime(&tProgram, zProgram) != 0) return 1;
    return Resource_CompareFileTime(&tProgram, &tSource) >= 0;
}

// A record around a freshly compiled program; null after "Failed to load QVM file: %s".
static Script* Script_LoadCompiled(const char* zProgram) {
    QVM* ptQVM = ScriptProgram_Load(zProgram);
    if (!ptQVM) {
        Script_Warning("Failed to load QVM file: %s", zProgram);
        return nullptr;
    }
    Script* ptScript = Script_NewRecord();
    ptScript->isCompiled = 1;
    ptScript->ptQVM = ptQVM;
    Script_SetName(ptScript, zProgram);
    return ptScript;
}

/*
==============================================================================
WHY A LOAD FAILED
==============================================================================
*/
// Why the last Script_Load gave null, when the callers' "Couldn't load script" alone would leave
// the user guessing; a line break in front, "" when there is nothing to add.
static char Script_zLoadFailure[3 * FILE_MAXPATH + 512];

enum ScriptRefusal {
    SCRIPT_REFUSED_STALE,      // the program is older than its source and was not made from it
    SCRIPT_REFUSED_NOPROGRAM,  // a source without a program, and only programs run
    SCRIPT_REFUSED_DAMAGED,    // a program that does not load, with a source to make it from
    SCRIPT_REFUSED_ORPHAN,     // a program that does not load, without a source
    SCRIPT_REFUSED_SOURCE,     // a source read as text (compiled scripts off), and only programs run
};

// A name as the user finds the file: an alias ("MISSION:") resolved to its first path, one "/"
// between names.
static void Script_ShownPath(char* zOut, const char* zName) {
    char zPath[FILE_MAXPATH];
    File_ResolveAlias(zPath, zName, 0, 0);
    if (!zPath[0]) snprintf(zPath, sizeof(zPath), "%s", zName);
    size_t n = 0;
    for (const char* pc = zPath; *pc; pc++)
        if (!(*pc == '/' && n > 0 && zOut[n - 1] == '/')) zOut[n++] = *pc;
    zOut[n] = 0;
}

// The reason and what to do: where the compiled form is made again from its source, the
// converter's CompileScript line that does it, by the path in the game's folder.
static void Script_SetRefusal(ScriptRefusal eRefusal, const char* zName, const char* zProgramName) {
    char zPath[FILE_MAXPATH], zProgram[FILE_MAXPATH];
    Script_ShownPath(zPath, zName);
    Script_ShownPath(zProgram, zProgramName);
    const char* zLocal = strncmp(zPath, "LOCAL:", 6) == 0 ? zPath + 6 : zPath;
    char zAdvice[FILE_MAXPATH + 256];
    snprintf(zAdvice, sizeof(zAdvice),
             "Compile it again in the game's folder: put the line CompileScript(\"%s\"); in a file such as "
             "compile.qsc and run the converter there (zarvel compile.qsc).",
             zLocal);
    const char* zFormat = "%s";
    switch (eRefusal) {
        case SCRIPT_REFUSED_STALE:
            zFormat = "\nThe compiled script \"%s\" is older than its source and was compiled from another text (the "
                      "source was changed), and the game runs compiled scripts only. %s";
            break;
        case SCRIPT_REFUSED_NOPROGRAM:
            zFormat = "\nThe script has no compiled form \"%s\", and the game runs compiled scripts only. %s";
            break;
        case SCRIPT_REFUSED_DAMAGED:
            zFormat = "\nThe compiled script \"%s\" is damaged or is no program. %s";
            break;
        case SCRIPT_REFUSED_ORPHAN:
            zFormat = "\nThe compiled script \"%s\" is damaged or is no program, and there is no source beside it "
                      "to compile it from: put a good copy in its place.%s";
            zAdvice[0] = 0;
            break;
        case SCRIPT_REFUSED_SOURCE:
            zFormat = "\nThe script \"%s\" is source text and compiled scripts are switched off, but the game runs "
                      "compiled scripts only.%s";
            zAdvice[0] = 0;
            break;
    }
    snprintf(Script_zLoadFailure, sizeof(Script_zLoadFailure), zFormat, zProgram, zAdvice);
}

const char* Script_GetLoadFailure(void) { return Script_zLoadFailure; }

Script* Script_Load(const char* zName) {
    Script_zLoadFailure[0] = 0;
    int isCompiledScripts = AppContext_UseCompiledScripts();
    char zProgram[FILE_MAXPATH];
    Script_ChangeExtension(zProgram, sizeof(zProgram), zName, ".qvm");
    // Names longer than the record holds are refused rather than cut to a different name.
    if (strlen(zName) >= SCRIPT_NAME_SIZE || strlen(zProgram) >= SCRIPT_NAME_SIZE) {
        Script_Warning("Script name too long: %s", zName);
        return nullptr;
    }
    QVM* ptQVM = nullptr;
    void* pxData = nullptr;
    int32 nSize = 0;
    int isSource = Resource_Exists(zName);
    int isProgram = 0, isStale = 0;

    if (isCompiledScripts) {
        if (!isSource) {
            ptQVM = ScriptProgram_Load(zProgram);
            if (!ptQVM) {
                if (Resource_Exists(zProgram)) Script_SetRefusal(SCRIPT_REFUSED_ORPHAN, zName, zProgram);
                return nullptr;
            }
        } else if (Resource_Exists(zProgram)) {
            isProgram = 1;
            if (Script_IsProgramUpToDate(zName, zProgram)) {
                ptQVM = ScriptProgram_Load(zProgram);
            } else {
                // Older by its time; but a copy that kept no file times is no edit: a program that
                // carries the stamp of this very text was compiled from it.
                pxData = Script_LoadData(zName, &nSize);
                if (pxData) ptQVM = ScriptProgram_LoadIfMadeFrom(zProgram, pxData, nSize);
                if (ptQVM) {
                    Script_ReleaseData(pxData);
                    pxData = nullptr;
                } else {
                    isStale = 1;
#if Q_CHECKING
                    Error_Debug("Compiling script file '%s'", zName);
#endif
                }
            }
        }
    }

    // The source was found above: asking again would open the file once more.
    if (!ptQVM && isSource && !pxData) pxData = Script_LoadData(zName, &nSize);
    if (!ptQVM && !pxData) return nullptr;
    Script_EnableBreak(0);

    if (pxData && ScriptProgram_IsProgram(pxData, nSize)) {
        ptQVM = ScriptProgram_LoadFromData(pxData, nSize);
        pxData = nullptr;
        if (!ptQVM) return nullptr;
    }
    if (ptQVM) {
        Script* ptScript = Script_NewRecord();
        ptScript->isCompiled = 1;
        ptScript->ptQVM = ptQVM;
        Script_SetName(ptScript, isCompiledScripts ? zProgram : zName);
        return ptScript;
    }
    if (AppContext_IsQVMOnly()) {
        Script_ReleaseData(pxData);
        if (isCompiledScripts && strcmp(zName, zProgram) == 0) {
            // The program asked for by its own name (a listing's entry): its source is the ".qsc".
            char zSource[FILE_MAXPATH];
            Script_ChangeExtension(zSource, sizeof(zSource), zName, ".qsc");
            Script_SetRefusal(Resource_Exists(zSource) ? SCRIPT_REFUSED_DAMAGED : SCRIPT_REFUSED_ORPHAN, zSource, zProgram);
        } else if (isCompiledScripts) {
            Script_SetRefusal(isStale     ? SCRIPT_REFUSED_STALE
                              : isProgram ? SCRIPT_REFUSED_DAMAGED
                                          : SCRIPT_REFUSED_NOPROGRAM,
                              zName, zProgram);
        } else {
            Script_SetRefusal(SCRIPT_REFUSED_SOURCE, zName, zName);
        }
        return nullptr;
    }

    Script* ptScript = Script_NewRecord();
    ptScript->pxData = pxData;
    ptScript->nSize = nSize;
    Script_SetName(ptScript, zName);
    if (!isCompiledScripts) return ptScript;

    char zAssembly[FILE_MAXPATH];
    Script_ChangeExtension(zAssembly, sizeof(zAssembly), zName, ".qas");
    File_Remove(zProgram);
    File_Remove(zAssembly);
    if (ScriptCompiler_Compile(zAssembly, ptScript) != 0) {
        Script_Free(ptScript);
        Script_Warning("An error occured when compiling file: %s", zName);
        return nullptr;
    }
    if (ScriptProgram_Assemble(zProgram, zAssembly, nullptr, ptScript->pxData, ptScript->nSize) != 0) {
        // The source stays: the script is interpreted.
        Script_Warning("An error occured when compiling file: %s", zName);
        return ptScript;
    }
    File_Remove(zAssembly);
    Script_Free(ptScript);
    return Script_LoadCompiled(zProgram);
}

void Script_WarnEarlyEnd(ParseContext* ptContext, const char* zName) {
    char zCharacter[16];
    int32 nLine = Token_GetStopLine(ptContext, zCharacter, sizeof(zCharacter));
    if (nLine == 0) return;
    // A character no token starts with still ends the text, as it always has; the warning says
    // why the rest of the file did nothing. It is not a failure of what ran before it.
    Script_Warning("Script file %s ends early in line %d at the character %s: the rest is skipped.", zName, (int)nLine,
                   zCharacter);
    Script_ClearErrorFlag();
}

// The interpreter: one top-level statement at a time is read, run and freed.
static void Script_Interpret(Script* ptScript) {
    InputStream tStream;
    ParseContext tContext;
    char zToken[SCRIPT_TOKEN_BUFFER_SIZE];
    InputStream_New(&tStream, ptScript->pxData, ptScript->nSize);
    Token_Init(&tContext, &tStream, zToken, sizeof(zToken));
    int isFailed = 0;
    for (;;) {
        if (Script_IsBreakEnabled() && Script_IsBreakRequested()) break;
        if (!Token_Next(&tContext, &tContext.tToken)) break;
        ScriptStatementBlock* ptBlock = nullptr;
        if (!ScriptControl_ParseBlock(&tContext, &ptBlock)) {
            isFailed = 1;
            break;
        }
        ScriptControl_Execute(&ptBlock->tControlBlock);
        ScriptControl_Free(&ptBlock->tControlBlock);
        if (Script_GetErrorFlag()) break;
    }
    // The flag also covers a text that ended early on a line too long to read.
    if (isFailed || Script_GetErrorFlag()) {
        if (Script_GetWarningLevel() != SCRIPT_WARNINGLEVEL_NO_WARNINGS) {
            Script_Warning("An error occured in script file: %s", ptScript->zName);
        }
        Script_ClearErrorFlag();
    } else {
        Script_WarnEarlyEnd(&tContext, ptScript->zName);
    }
    Token_Exit(&tContext);
    InputStream_Free(&tStream);
}

void Script_Run(Script* ptScript) {
    QASSERT(ptScript);
    Script_ClearBreakRequest();
    Script_ClearErrorFlag();
    if (ptScript->isCompiled) {
        const char* zError = "";
        if (ScriptProgram_Run(ptScript->ptQVM, &zError) != 0) {
            Script_Warning("Error in QVM program: %s\r\n%s", ptScript->zName, zError);
        }
    } else {
        Script_Interpret(ptScript);
    }
    Script_ClearBreakRequest();
}

void Script_Free(Script* ptScript) {
    if (!ptScript) return;
    if (ptScript->isCompiled) {
        ScriptProgram_Free(ptScript->ptQVM);
    } else {
        Script_ReleaseData(ptScript->pxData);
    }
    Mem_Free(ptScript);
}

void Script_Compile(const char* zName) {
    char zProgram[FILE_MAXPATH];
    Script_ChangeExtension(zProgram, sizeof(zProgram), zName, ".qvm");
    Script_CompileFile(zName, zProgram, Script_zCompileComment);
}

void Script_CompileFile(const char* zFileName, const char* zProgramName, const char* zText) {
    if (strlen(zFileName) >= SCRIPT_NAME_SIZE) return;
    Script tScript = {};
    tScript.pxData = Script_AcquireData(zFileName, &tScript.nSize);
    if (!tScript.pxData) return;
    if (!ScriptProgram_IsProgram(tScript.pxData, tScript.nSize)) {
        char zAssembly[FILE_MAXPATH];
        Script_ChangeExtension(zAssembly, sizeof(zAssembly), zFileName, ".qas");
        File_Remove(zProgramName);
        File_Remove(zAssembly);
        Script_SetName(&tScript, zFileName);
        if (ScriptCompiler_Compile(zAssembly, &tScript) != 0) {
            Script_Warning("An error occured when compiling file: %s", zFileName);
        } else if (ScriptProgram_Assemble(zProgramName, zAssembly, zText, tScript.pxData, tScript.nSize) != 0) {
            // The assembly text stays for a look at what failed.
            Script_Warning("An error occured when compiling file: %s", zFileName);
        } else {
            File_Remove(zAssembly);
        }
    }
    Script_ReleaseData(tScript.pxData);
}

void Script_DeleteCompiledFiles(const char* zName) {
    char zPath[FILE_MAXPATH];
    File_Remove(zName);
    Script_ChangeExtension(zPath, sizeof(zPath), zName, ".qvm");
    File_Remove(zPath);
    Script_ChangeExtension(zPath, sizeof(zPath), zName, ".qas");
    File_Remove(zPath);
}

const char* Script_GetProgramComment(Script* ptScript) {
    return ptScript->isCompiled ? ScriptProgram_GetComment(ptScript->ptQVM) : "";
}

/*
==============================================================================
EXPRESSIONS FROM TEXT
==============================================================================
*/

Expression* Script_ParseExpression(const char* zText) {
    InputStream tStream;
    ParseContext tContext;
    char zToken[SCRIPT_TOKEN_BUFFER_SIZE];
    InputStream_New(&tStream, zText, (int32)strlen(zText));
    Token_Init(&tContext, &tStream, zToken, sizeof(zToken));
    Expression* ptExpression = nullptr;
    if (!Expression_ParseNext(&tContext, &ptExpression)) Script_ClearErrorFlag();
    Token_Exit(&tContext);
    InputStream_Free(&tStream);
    return ptExpression;
}

Expression* Script_ParseWholeExpression(const char* zText, char* zStop, size_t nStopSize) {
    InputStream tStream;
    ParseContext tContext;
    char zToken[SCRIPT_TOKEN_BUFFER_SIZE];
    InputStream_New(&tStream, zText, (int32)strlen(zText));
    Token_Init(&tContext, &tStream, zToken, sizeof(zToken));
    zStop[0] = 0;
    int isEndOfText = 0;
    Expression* ptExpression = nullptr;
    int isParsed = Expression_ParseNextToEnd(&tContext, &ptExpression, &isEndOfText);
    // A ";" may close the text, as it closes a statement; anything after it is left over.
    if (isParsed && !isEndOfText && tContext.tToken.eOperator == QSCRIPT_TOKEN_SEMICOLON &&
        !Token_Next(&tContext, &tContext.tToken)) {
        isEndOfText = 1;
    }
    if (isEndOfText || !isParsed) {
        // The tokens ran out: at the end of the text, or at a character no token begins with,
        // which the reader takes for the end and would otherwise drop with the rest silently.
        if (Token_GetStopLine(&tContext, zStop, nStopSize) == 0) zStop[0] = 0;
    } else {
        snprintf(zStop, nStopSize, "'%s'", tContext.tToken.zToken);
    }
    if (!isParsed || zStop[0]) {
        Expression_Free(ptExpression);
        ptExpression = nullptr;
        Script_ClearErrorFlag();
    }
    Token_Exit(&tContext);
    InputStream_Free(&tStream);
    return ptExpression;
}

int32 Script_EvaluateInt(const char* zText) {
    Expression* ptExpression = Script_ParseExpression(zText);
    int32 nValue = ptExpression ? Expression_EvaluateInt(ptExpression) : 0;
    Expression_Free(ptExpression);
    Script_ClearErrorFlag();
    return nValue;
}

double Script_EvaluateFloat(const char* zText) {
    Expression* ptExpression = Script_ParseExpression(zText);
    double vValue = ptExpression ? Expression_EvaluateFloat(ptExpression) : 0.0;
    Expression_Free(ptExpression);
    Script_ClearErrorFlag();
    return vValue;
}

int Script_EvaluateReal(const char* zText, double* pvResult) {
    Script_PushWarningLevel(SCRIPT_WARNINGLEVEL_NO_WARNINGS);
    Expression* ptExpression = Script_ParseExpression(zText);
    if (ptExpression) *pvResult = Expression_EvaluateFloat(ptExpression);
    Expression_Free(ptExpression);
    Script_ClearErrorFlag();
    Script_PopWarningLevel();
    return ptExpression != nullptr;
}

char* Script_EvaluateString(char* zBuffer, int32 nSize, const char* zText) {
    Expression* ptExpression = Script_ParseExpression(zText);
    if (ptExpression) Expression_EvaluateString(ptExpression, zBuffer, nSize);
    Expression_Free(ptExpression);
    Script_ClearErrorFlag();
    return zBuffer;
}

/*
==============================================================================
DIRECTORY LISTING
==============================================================================
*/

struct ScriptDirListContext {
    ScriptDirListCallback pfCallback;
    void* pxContext;
};

static int Script_MatchesWildcard(const char* zWildcard, const char* zPath) {
    char zFilename[FILE_MAXPATH];
    File_GetFilename(zFilename, sizeof(zFilename), zPath);
    int32 nStart = 0, nEnd = 0;
    return Pattern_SearchWildcard(&nStart, &nEnd, nullptr, zWildcard, zFilename, 1);
}

int Script_DirListCallback(const FileDirEntry* ptEntry) {
    if (ptEntry->isDirectory) return 1;
    int isQVMOnly = AppContext_IsQVMOnly();
    if (Script_MatchesWildcard("*.qsc", ptEntry->zFilename)) return !isQVMOnly;
    if (Script_MatchesWildcard("*.qvm", ptEntry->zFilename)) {
        if (isQVMOnly) return 1;
        char zSource[FILE_MAXPATH];
        Script_ChangeExtension(zSource, sizeof(zSource), ptEntry->zFilename, ".qsc");
        return !File_Exists(zSource);
    }
    return 0;
}

static void Script_DirListEntry(const FileDirEntry* ptEntry, void* pxContext) {
    ScriptDirListContext* ptContext = static_cast<ScriptDirListContext*>(pxContext);
    if (Script_DirListCallback(ptEntry)) ptContext->pfCallback(ptEntry, ptContext->pxContext);
}

int32 Script_DirList(const char* zPath, ScriptDirListCallback pfCallback, void* pxContext) {
    QASSERT(pfCallback);
    ScriptDirListContext tContext = {pfCallback, pxContext};
    return File_DirList(zPath, Script_DirListEntry, &tContext);
}
