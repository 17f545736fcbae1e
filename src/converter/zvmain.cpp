// The converter library's hub: error and message channels with the error count, the exported
// setters, the option table shared by the command line and scripts, the command-line front end
// and its usage text, the script runner, the setting stacks, the library's own commands, the
// table of every converter command, and the start-up and exit of the engine and every module.
// Everything runs on the caller's thread; the library keeps one set of state.
#include "converter/zvmain.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/appcontext.h"
#include "base/error.h"
#include "base/file.h"
#include "base/hashtable.h"
#include "base/mem.h"
#include "base/resource.h"
#include "base/warninglog.h"
#include "converter/zvfile.h"
#include "converter/zvgfximage.h"
#include "converter/zvscriptcomp.h"
#include "converter/zvtga.h"
#include "platform/hostfs/hostfs.h"
#include "platform/process/process.h"
#include "script/script.h"

/*
==============================================================================
LIBRARY STATE
==============================================================================
*/

int32 Zarvel_nOutputMode;
int32 Zarvel_nConversionMode;
int32 Zarvel_nTransparentColour;
int32 Zarvel_nDither;
int32 Zarvel_nTransparency;
int32 Zarvel_nHalfSize;
int32 Zarvel_nIncludePalette;
int32 Zarvel_nTextureScaleFactor;
int32 Zarvel_nVerbosity;
int32 Zarvel_nErrorLevel;
int32 Zarvel_nAutoMipMap;
int32 Zarvel_nDebug;
int32 Zarvel_nSemiTransparency;
int32 Zarvel_nEqualTileCheck;
int32 Zarvel_nFlipTileCheck;

static int32 Zarvel_nErrors;
static ZvPrintCallback Zarvel_pfMessageCallback;
static ZvPrintCallback Zarvel_pfErrorCallback;
static ZvMallocCallback Zarvel_pfMallocCallback;
static ZvFreeCallback Zarvel_pfFreeCallback;

// Sets every setting to its value at start.
static void Zarvel_SetDefaults(void) {
    Zarvel_nOutputMode = ZARVEL_PLATFORM_PC_GLIDE;
    Zarvel_nConversionMode = ZARVEL_FORMAT_ARGB1555;
    Zarvel_nTransparentColour = 0;
    Zarvel_nDither = 1;
    Zarvel_nTransparency = 1;
    Zarvel_nHalfSize = 0;
    Zarvel_nIncludePalette = 1;
    Zarvel_nTextureScaleFactor = 5;
    Zarvel_nVerbosity = 2;
    Zarvel_nErrorLevel = 1;
    Zarvel_nAutoMipMap = 1;
    Zarvel_nDebug = 0;
    Zarvel_nSemiTransparency = 1;
    Zarvel_nEqualTileCheck = 0;
    Zarvel_nFlipTileCheck = 0;
}

/*
==============================================================================
ERRORS AND MESSAGES
==============================================================================
*/

void zvError(const char* zFormat, ...) {
    Zarvel_nErrors++;
    if (Zarvel_nErrorLevel == 0) return;
    va_list tArgs;
    va_start(tArgs, zFormat);
    if (Zarvel_pfErrorCallback) {
        // The callback decides what an error means: the level does nothing more.
        Zarvel_pfErrorCallback(zFormat, tArgs);
        va_end(tArgs);
        return;
    }
    char zText[ZARVEL_ERROR_TEXT_SIZE];
    vsnprintf(zText, sizeof(zText), zFormat, tArgs);
    va_end(tArgs);
    fputs("\r", stdout);
    fflush(stdout);
    fprintf(stderr, "\n**ERROR** %s\n\n", zText);
    if (Zarvel_nErrorLevel > 1) WarningLog_Printf("%s", zText);
    if (Zarvel_nErrorLevel > 2) {
        fputs("Aborting.\n", stderr);
        // No clean-up: the process ends here, whatever it was doing.
        fflush(nullptr);
        _Exit(1);
    }
}

void zvMessage(int nLevel, const char* zFormat, ...) {
    if (nLevel >= Zarvel_nVerbosity) return;
    va_list tArgs;
    va_start(tArgs, zFormat);
    if (Zarvel_pfMessageCallback) {
        Zarvel_pfMessageCallback(zFormat, tArgs);
    } else {
        vprintf(zFormat, tArgs);
    }
    va_end(tArgs);
}

int zvGetNumberOfErrors(void) { return Zarvel_nErrors; }

// The script system's channels: errors count, messages always show, debug output is a detail.
static void Zarvel_ScriptError(const char* zText, void*) { zvError("%s", zText); }
static void Zarvel_ScriptMessage(const char* zText, void*) { zvMessage(ZARVEL_LEVEL_ALWAYS, "%s", zText); }
static void Zarvel_ScriptDebug(const char* zText, void*) { zvMessage(ZARVEL_LEVEL_DETAIL, "%s", zText); }

const char* Zarvel_ShortName(const char* zName) { return File_SkipDevice(zName); }

void Zarvel_AppendScriptString(std::string* pzScript, const char* zText) {
    *pzScript += '"';
    for (const char* p = zText; *p; p++) {
        if (*p == '\\' || *p == '"') *pzScript += '\\';
        *pzScript += *p;
    }
    *pzScript += '"';
}

/*
==============================================================================
EXPORTED SETTERS
==============================================================================
*/

void zvInit(void) {}
void zvSetMessageCallback(ZvPrintCallback pfCallback) { Zarvel_pfMessageCallback = pfCallback; }
void zvSetErrorCallback(ZvPrintCallback pfCallback) { Zarvel_pfErrorCallback = pfCallback; }
void zvSetMallocCallback(ZvMallocCallback pfCallback) { Zarvel_pfMallocCallback = pfCallback; }
void zvSetFreeCallback(ZvFreeCallback pfCallback) { Zarvel_pfFreeCallback = pfCallback; }

void* zvMalloc(unsigned int nSize) {
    if (Zarvel_pfMallocCallback) return Zarvel_pfMallocCallback(nSize);
    QCHECK(nSize <= 0x7FFFFFFFu, "zvMalloc(): %u bytes is more than a block can hold.", nSize);
    return MEM_ALLOC((int32)nSize, 4);
}

void zvFree(void* pxBlock) {
    if (Zarvel_pfFreeCallback) {
        Zarvel_pfFreeCallback(pxBlock);
    } else {
        Mem_Free(pxBlock);
    }
}

void zvSetVerbosity(int nLevel) { Zarvel_nVerbosity = nLevel; }
void zvSetErrorLevel(int nLevel) { Zarvel_nErrorLevel = nLevel; }

void zvSetOutputMode(int nMode) {
    if (nMode < ZARVEL_PLATFORM_PC_GLIDE || nMode > ZARVEL_PLATFORM_DREAMCAST) {
        zvMessage(ZARVEL_LEVEL_DETAIL, "zvSetOutputMode(): Illegal or unsupported output mode ignored.");
        return;
    }
    Zarvel_nOutputMode = nMode;
}

void zvSetTextureFormat(int nFormat) {
    if (nFormat < ZARVEL_FORMAT_PALETTE8 || nFormat > ZARVEL_FORMAT_RGB565) {
        zvMessage(ZARVEL_LEVEL_DETAIL, "zvSetTextureFormat() : Illegal or unsupported texture format ignored.");
        return;
    }
    Zarvel_nConversionMode = nFormat;
}

void zvSetTransparency(int isTransparency) { Zarvel_nTransparency = isTransparency; }
void zvSetTransparentColour(int nColour) { Zarvel_nTransparentColour = nColour; }
void zvSetDithering(int isDither) { Zarvel_nDither = isDither; }
void zvSetAutoMipmap(int isAutoMipMap) { Zarvel_nAutoMipMap = isAutoMipMap; }
// The console texture writer has an option of its own for this.
void zvSetAutoVQ(int) {}

/*
==============================================================================
SETTING STACKS
==============================================================================
*/

// A stack of saved values of one setting; nSP counts down from ZARVEL_STACK_SIZE (empty).
struct ZarvelSettingStack {
    int32* pnSetting;
    int32 anValue[ZARVEL_STACK_SIZE];
    int32 nSP;
};

static ZarvelSettingStack Zarvel_tAutoMipMapStack = {&Zarvel_nAutoMipMap, {}, ZARVEL_STACK_SIZE};
static ZarvelSettingStack Zarvel_tImageConversionModeStack = {&Zarvel_nConversionMode, {}, ZARVEL_STACK_SIZE};
static ZarvelSettingStack Zarvel_tTextureScaleFactorStack = {&Zarvel_nTextureScaleFactor, {}, ZARVEL_STACK_SIZE};
static ZarvelSettingStack Zarvel_tEqualCheckEnabledStack = {&Zarvel_nEqualTileCheck, {}, ZARVEL_STACK_SIZE};

static void Zarvel_Push(ZarvelSettingStack* ptStack, int32 nValue) {
    QCHECK(ptStack->nSP > 0 && ptStack->nSP <= ZARVEL_STACK_SIZE, "Setting stack overflow.");
    ptStack->anValue[--ptStack->nSP] = *ptStack->pnSetting;
    *ptStack->pnSetting = nValue;
}

static void Zarvel_Pop(ZarvelSettingStack* ptStack) {
    QCHECK(ptStack->nSP >= 0 && ptStack->nSP < ZARVEL_STACK_SIZE, "Setting stack underflow.");
    *ptStack->pnSetting = ptStack->anValue[ptStack->nSP++];
}

void Zarvel_PushAutoMipMap(int32 nValue) { Zarvel_Push(&Zarvel_tAutoMipMapStack, nValue); }
void Zarvel_PopAutoMipMap(void) { Zarvel_Pop(&Zarvel_tAutoMipMapStack); }
void Zarvel_PushImageConversionMode(int32 nValue) { Zarvel_Push(&Zarvel_tImageConversionModeStack, nValue); }
void Zarvel_PopImageConversionMode(void) { Zarvel_Pop(&Zarvel_tImageConversionModeStack); }
void Zarvel_PushTextureScaleFactor(int32 nValue) { Zarvel_Push(&Zarvel_tTextureScaleFactorStack, nValue); }
void Zarvel_PopTextureScaleFactor(void) { Zarvel_Pop(&Zarvel_tTextureScaleFactorStack); }
void Zarvel_PushEqualCheckEnabled(int32 nValue) { Zarvel_Push(&Zarvel_tEqualCheckEnabledStack, nValue); }
void Zarvel_PopEqualCheckEnabled(void) { Zarvel_Pop(&Zarvel_tEqualCheckEnabledStack); }

/*
==============================================================================
OPTION TABLE
==============================================================================
*/

struct ZarvelOption {
    const char* zName;    // borrowed; also the script variable's name for types 1 and 2
    const char* zSyntax;  // shown behind the name in the usage, or null
    const char* zHelp;    // one-line help, or null
    int32 eType;
    void* pxData;
    int32 nDataSize;
};

static ZarvelOption Zarvel_atOption[ZARVEL_MAXOPTIONS];
static int32 Zarvel_anSortIndex[ZARVEL_MAXOPTIONS];
static int32 Zarvel_nOptions;

int32 Zarvel_GetOptionCount(void) { return Zarvel_nOptions; }

void zvNewOption(const char* zOptionName, const char* zOptionSyntax, const char* zOptionHelp, int eOptionType,
                 void* pxOptionData, int nOptionDataSize) {
    QCHECK(zOptionName, "zOptionName");
    QCHECK(Zarvel_nOptions < 256, "Zarvel_nOptions < 256");
    QCHECK(pxOptionData, "pxOptionData");
    switch (eOptionType) {
        case ZARVEL_OPTION_FLAG: break;
        case ZARVEL_OPTION_INT: Script_RegisterIntVariable(zOptionName, static_cast<int32*>(pxOptionData)); break;
        case ZARVEL_OPTION_STRING:
            QCHECK(nOptionDataSize != 0, "nOptionDataSize");
            Script_RegisterStringVariable(zOptionName, static_cast<char*>(pxOptionData), nOptionDataSize);
            break;
        default: Error_FatalExit("Illegal option type.");
    }
    Zarvel_atOption[Zarvel_nOptions] = {zOptionName, zOptionSyntax, zOptionHelp, eOptionType, pxOptionData,
                                        nOptionDataSize};
    Zarvel_nOptions++;
}

static ZarvelOption* Zarvel_FindOption(const char* zName) {
    for (int32 i = 0; i < Zarvel_nOptions; i++)
        if (strcmp(Zarvel_atOption[i].zName, zName) == 0) return &Zarvel_atOption[i];
    return nullptr;
}

/*
==============================================================================
COMMAND LINE
==============================================================================
*/

// The flags of the command line. They live in the library and are added to the option table
// once, so that a front end may parse any number of command lines.
static int32 Zarvel_nAll, Zarvel_nNone, Zarvel_nQuestion, Zarvel_nH, Zarvel_nHelp, Zarvel_nNoExec;
static bool Zarvel_isCommandLineOptionsAdded;

#define ZARVEL_USAGE_COLUMNS 75

static void Zarvel_PrintSeparator(void) {
    char zLine[80];
    memset(zLine, '-', 79);
    zLine[79] = 0;
    zvMessage(ZARVEL_LEVEL_PROGRESS, "%s\r\n", zLine);
}

// The usage listing: every option in name order with its syntax, padded to one width, and its
// help, broken into lines that end before column 75.
static void Zarvel_PrintUsage(void) {
    zvMessage(ZARVEL_LEVEL_ALWAYS, "\r\n%s Usage:\r\nZARVEL [options] <filename>\r\n", ZARVEL_APPNAME);
    int nWidth = 0;
    for (int32 i = 0; i < Zarvel_nOptions; i++) {
        const ZarvelOption& tOption = Zarvel_atOption[i];
        int nLength = (int)(strlen(tOption.zName) + (tOption.zSyntax ? strlen(tOption.zSyntax) : 0));
        nWidth = std::max(nWidth, nLength);
    }
    nWidth += 1;
    for (int32 i = 0; i < Zarvel_nOptions; i++) {
        const ZarvelOption& tOption = Zarvel_atOption[Zarvel_anSortIndex[i]];
        std::string zHead = std::string(tOption.zName) + (tOption.zSyntax ? tOption.zSyntax : "");
        zvMessage(ZARVEL_LEVEL_ALWAYS, "  -%-*s", nWidth, zHead.c_str());
        if (!tOption.zHelp) {
            zvMessage(ZARVEL_LEVEL_ALWAYS, "\r\n");
            continue;
        }
        if ((int)strlen(tOption.zHelp) + nWidth < ZARVEL_USAGE_COLUMNS) {
            zvMessage(ZARVEL_LEVEL_ALWAYS, ": %s\r\n", tOption.zHelp);
            continue;
        }
        zvMessage(ZARVEL_LEVEL_ALWAYS, ": ");
        std::string zIndent((size_t)nWidth + 4, ' ');
        std::string zLine;
        bool isFirst = true;
        const char* p = tOption.zHelp;
        while (*p) {
            while (*p == ' ') p++;
            if (!*p) break;
            const char* zEnd = strchr(p, ' ');
            if (!zEnd) zEnd = p + strlen(p);
            std::string zWord(p, (size_t)(zEnd - p));
            p = zEnd;
            std::string zLonger = zLine.empty() ? zWord : zLine + " " + zWord;
            if (!zLine.empty() && (int)zLonger.size() + nWidth > ZARVEL_USAGE_COLUMNS - 1) {
                zvMessage(ZARVEL_LEVEL_ALWAYS, "%s%s\r\n", isFirst ? "" : zIndent.c_str(), zLine.c_str());
                isFirst = false;
                zLine = zWord;
            } else {
                zLine = zLonger;
            }
        }
        zvMessage(ZARVEL_LEVEL_ALWAYS, "%s%s\r\n", isFirst ? "" : zIndent.c_str(), zLine.c_str());
    }
    zvMessage(ZARVEL_LEVEL_ALWAYS, "All options are case-sensitive.\r\n");
}

// Sets one option from the command line; false when no option has the name.
static bool Zarvel_SetOption(const std::string& zName, const std::string& zValue) {
    ZarvelOption* ptOption = Zarvel_FindOption(zName.c_str());
    if (!ptOption) return false;
    if (ptOption->eType == ZARVEL_OPTION_FLAG) {
        *static_cast<int32*>(ptOption->pxData) = 1;
        return true;
    }
    std::string zStatement = zName + "=";
    if (ptOption->eType == ZARVEL_OPTION_INT) {
        // The value is a script expression: a number, a constant such as Dreamcast, ON or OFF.
        zStatement += zValue;
    } else {
        // A path such as c:\data arrives as given.
        Zarvel_AppendScriptString(&zStatement, zValue.c_str());
    }
    zStatement += ";";
    // A bad value is reported by the evaluator as a script error, and so counted.
    Script_EvaluateInt(zStatement.c_str());
    zvMessage(ZARVEL_LEVEL_PROGRESS, "%s\r\n", zStatement.c_str());
    return true;
}

// On this system "/" also begins absolute paths: an argument that names an existing file is
// the script, not an option.
static bool Zarvel_IsExistingFile(const char* zArgument) {
    char zHost[ZVFILE_PATH_SIZE * 2];
    uint64_t nTime = 0;
    return HostFs_FindPath(zHost, sizeof(zHost), zArgument) && HostFs_GetFileTime(zHost, &nTime);
}

void zvParseCommandLine(int nArgs, char** azArgs) {
    Zarvel_nAll = Zarvel_nNone = Zarvel_nQuestion = Zarvel_nH = Zarvel_nHelp = Zarvel_nNoExec = 0;
    if (!Zarvel_isCommandLineOptionsAdded) {
        zvNewOption("all", nullptr, "Make all files.", ZARVEL_OPTION_FLAG, &Zarvel_nAll, 4);
        zvNewOption("none", nullptr, "Make no files, build resources only.", ZARVEL_OPTION_FLAG, &Zarvel_nNone, 4);
        zvNewOption("?", nullptr, "Help.", ZARVEL_OPTION_FLAG, &Zarvel_nQuestion, 4);
        zvNewOption("h", nullptr, "Help.", ZARVEL_OPTION_FLAG, &Zarvel_nH, 4);
        zvNewOption("help", nullptr, "Help.", ZARVEL_OPTION_FLAG, &Zarvel_nHelp, 4);
        zvNewOption("noexec", nullptr, "Don't execute script. (For debugging)", ZARVEL_OPTION_FLAG, &Zarvel_nNoExec,
                    4);
        zvNewOption("debug", nullptr, "Keep temporary files. (For debugging)", ZARVEL_OPTION_FLAG, &Zarvel_nDebug,
                    4);
        Zarvel_isCommandLineOptionsAdded = true;
    }
    for (int32 i = 0; i < Zarvel_nOptions; i++) Zarvel_anSortIndex[i] = i;
    std::stable_sort(Zarvel_anSortIndex, Zarvel_anSortIndex + Zarvel_nOptions, [](int32 a, int32 b) {
        return strcmp(Zarvel_atOption[a].zName, Zarvel_atOption[b].zName) < 0;
    });

    std::string zScript = "LOCAL:";
    bool isScript = false;
    bool isSeparatorPrinted = false;
    for (int i = 1; i < nArgs; i++) {
        const char* zArgument = azArgs[i];
        if (!zArgument) continue;
        bool isOption = zArgument[0] == '-' || (zArgument[0] == '/' && !Zarvel_IsExistingFile(zArgument));
        if (!isOption) {
            zScript += zArgument;
            isScript = true;
            continue;
        }
        std::string zName(zArgument + 1);
        std::string zValue;
        size_t nEquals = zName.find('=');
        if (nEquals != std::string::npos) {
            zValue = zName.substr(nEquals + 1);
            zName.resize(nEquals);
        }
        ZarvelOption* ptOption = Zarvel_FindOption(zName.c_str());
        bool isEchoed = ptOption && ptOption->eType != ZARVEL_OPTION_FLAG;
        if ((isEchoed || !ptOption) && !isSeparatorPrinted) {
            Zarvel_PrintSeparator();
            isSeparatorPrinted = true;
        }
        if (!Zarvel_SetOption(zName, zValue)) {
            zvMessage(ZARVEL_LEVEL_PROGRESS, "Option ignored: -%s%s%s\r\n", zName.c_str(), zValue.empty() ? "" : "=",
                      zValue.c_str());
        }
    }
    if (!isSeparatorPrinted) Zarvel_PrintSeparator();
    if (Zarvel_nAll) zvOverrideUpToDateCheck(1);
    if (Zarvel_nNone) ZvFile_SetBuildNoFiles(1);
    bool isHelp = Zarvel_nQuestion || Zarvel_nH || Zarvel_nHelp;
    if (isScript && !Zarvel_nNoExec) zvExecuteScript(zScript.c_str());
    if (isHelp || (!isScript && !Zarvel_nNoExec)) Zarvel_PrintUsage();
    Zarvel_PrintSeparator();
    if (Zarvel_nErrors != 0) zvMessage(ZARVEL_LEVEL_PROGRESS, "Total errors: %d\n", (int)Zarvel_nErrors);
    zvMessage(ZARVEL_LEVEL_PROGRESS, "Finished.\r\n");
}

/*
==============================================================================
SCRIPTS AND THE LIBRARY'S OWN COMMANDS
==============================================================================
*/

// Scripts that load each other (or themselves) through LoadScript would nest until the stack
// runs out; far deeper than any real set of scripts goes.
#define ZARVEL_MAX_SCRIPT_NESTING 32
static int32 Zarvel_nScriptNesting;

void zvExecuteScript(const char* zFilename) {
    if (!zFilename || !Resource_Exists(zFilename)) {
        zvError("Zarvel: Failed to load script: '%s'.", zFilename ? Zarvel_ShortName(zFilename) : "");
        return;
    }
    if (Zarvel_nScriptNesting >= ZARVEL_MAX_SCRIPT_NESTING) {
        zvError("Zarvel: Scripts nested too deeply: '%s'.", Zarvel_ShortName(zFilename));
        return;
    }
    // A script that fails to load has been reported by the script system.
    Script* ptScript = Script_Load(zFilename);
    if (!ptScript) return;
    Zarvel_nScriptNesting++;
    Script_Run(ptScript);
    Zarvel_nScriptNesting--;
    Script_Free(ptScript);
}

int Zarvel_GetNameArg(ScriptArgList* ptArgList, int32 nArg, char* zBuffer, int32 nSize) {
    zBuffer[0] = 0;
    if (!Script_IsArgumentValid(ptArgList, nArg)) return 0;
    Script_GetStringArg(ptArgList, nArg, zBuffer, nSize);
    return zBuffer[0] != 0;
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

static void Zarvel_LoadScript(const char* zArgument) {
    if (!zArgument[0]) return;
    char zName[ZVFILE_PATH_SIZE];
    snprintf(zName, sizeof(zName), "%s", zArgument);
    ZvFile_MakeInputPath(zName);
    zvExecuteScript(zName);
}

// Starts a program and waits for it; the command line is never given to a shell. One that
// cannot be started is passed over in silence.
static ScriptValue* Zarvel_Exec(ScriptValue* ptResult, void*, ScriptArgList* ptArgList) {
    char zCommandLine[SCRIPT_TOKEN_BUFFER_SIZE];
    if (Zarvel_GetNameArg(ptArgList, 0, zCommandLine, sizeof(zCommandLine))) Process_Run(zCommandLine, nullptr);
    return ScriptValue_SetInt(ptResult, 0);
}

static ScriptValue* Zarvel_Test(ScriptValue* ptResult, void*, ScriptArgList* ptArgList) {
    int32 nArgs = Script_GetNumberOfArguments(ptArgList);
    for (int32 i = 0; i < nArgs; i++) zvMessage(ZARVEL_LEVEL_ALWAYS, "%d\r\n", (int)Script_GetIntArg(ptArgList, i));
    return ScriptValue_SetInt(ptResult, 0);
}

/*
==============================================================================
COMMAND TABLE
==============================================================================
*/

// Every command of the converter scripts with its argument count (-1 any). Modules register the
// commands they build; a command whose module is not part of the library yet answers with an
// error that names it, so a script learns at once what it asked for.
struct ZarvelCommand {
    const char* zName;
    int32 nArguments;
};

static const ZarvelCommand Zarvel_atCommand[] = {
    // Targa files, palettes and sprites, the library's own.
    {"MakeTGA", 2}, {"MakeTGARecursive", 1}, {"MakePalette", 2}, {"MakeSprite", 2},
    {"Exec", 1}, {"LoadScript", 1}, {"zvTest", -1},
    // Images.
    {"SetRawFileSize", 2},
    // Palettes and colour reduction.
    {"ReduceColours", -1}, {"BeginPalette", -1}, {"LoadPalette", -1}, {"RemapImage", -1},
    {"AddPaletteImage", 1}, {"EndPalette", 0},
    // Sprite animations.
    {"NewAnim", 1}, {"BeginAnim", 1}, {"BeginSwappedAnim", 1}, {"AddAnimFrame", 2}, {"MakeAnim", 0},
    {"EndAnim", 0},
    // Outlines and pictures.
    {"MakeOutline", 2}, {"MakePicture", 2}, {"SetTileSize", 2},
    // Script compilation.
    {"CompileScript", 1}, {"CompileScriptsRecursive", 1},
    // Textures.
    {"MakeTexture", 2}, {"MakeMultiTexture", 2},
    // Fonts.
    {"MakeFont", 2}, {"SetCharParts", 2}, {"FontAdjustSpacing", 2}, {"FontSetSpacing", 2},
    {"FontAdjustPosition", 3}, {"DumpFont", 1}, {"SetAsciiTable", 1},
    // Resource files.
    {"BeginResource", 1}, {"AddDirectoryResource", 1}, {"DumpResource", 1}, {"ExtractResource", 1},
    {"AddResource", -1}, {"AddStringResource", 2}, {"EndResource", 0},
    // Sounds.
    {"ConvertSoundFile", -1}, {"ConvertSoundFileToResource", -1}, {"ConvertSoundFileToLipsyncResource", 4},
    // Patches.
    {"PatchIgnoreFile", 1}, {"BuildPatch", 6}, {"CompilePatch", 3},
    // Bone hierarchy and conversion scale.
    {"Bone", 6}, {"BuildHierarchy", 0}, {"SetScale", 1},
    // Mesh converter driver.
    {"CheckTextureAlpha", 1}, {"SetModelDirectory", 1}, {"SetTextureDirectory", 1}, {"SetPaletteDirectory", 1},
    {"SetTempDirectory", 1}, {"SetLightmapResolution", 1}, {"SetLightmapResolutionDivider", 1},
    {"SetTargetPlatform", 1}, {"Set100TransOnlyCollPoly", 1}, {"IncludeSound", 1}, {"DefinePaletteInVirTex", 1},
    {"BuildStatic", 1}, {"LoadCommon", 1}, {"StartTexScript", 1}, {"DefineVirTex", 3}, {"BuildDynamic", 2},
    {"UseEmptyCommon", 0}, {"EndTexScript", 0},
    // Model descriptions.
    {"Vertex", 4}, {"Normal", 8}, {"Face", 8}, {"UV", 7}, {"Glow", 7},
    {"VertexInfluenceRigid", -1}, {"DiffuseTMap", -1}, {"AmbientTMap", -1}, {"BumpTMap", -1},
    {"ReflectionTMap", -1}, {"OpacityTMap", -1}, {"VertexInfluenceType", 6}, {"MagicVertex", 6},
    {"NewObject", 1}, {"Material", 14}, {"AttachObject", 14}, {"MaterialTransparencyType", 2},
    {"MaterialShininess", 2}, {"AttachObjectBoneID", 2}, {"MorphChannel", 2}, {"MorphVertex", 5},
    // Model conversions.
    {"CreateModelRigidNotVirtual", 1}, {"CreateModelBoneNotVirtual", 1}, {"CreateCompleteModelRigid", 1},
    {"CreateCompleteModelBone", 1}, {"CreateCompleteModelLightmap", 1}, {"CreateShadowVolume", 1},
    {"AddToTextureScript", 1}, {"CreateVirtualModel", 2},
    // Animations.
    {"SetAnimDirectory", 1}, {"CreateAnim", 1}, {"CreateAnimRandomAccess", 1}, {"TriggerInit", 1},
    {"AnimInit", 4}, {"RotationKeyFrameInit", 2}, {"TranslationKeyFrameInit", 2},
    {"AttachObjectKeyFrameInit", 2}, {"AnimAttachObjectBoneID", 2}, {"RotationKeyFrameData", -1},
    {"TranslationKeyFrameData", 6}, {"TriggerData", 7}, {"LinkEvent", 15}, {"AttachObjectKeyFrame", 10},
    {"AnimAttachObject", 14},
};

static ScriptValue* Zarvel_NotBuilt(ScriptValue* ptResult, void* pxContext, ScriptArgList*) {
    zvError("%s(): This command is not part of this build of the library.", static_cast<const char*>(pxContext));
    return ScriptValue_SetInt(ptResult, 0);
}

// Gives every command of the table that no module registered its stand-in.
static void Zarvel_RegisterMissingCommands(void) {
    for (const ZarvelCommand& tCommand : Zarvel_atCommand) {
        if (Symbol_Find(tCommand.zName, nullptr)) continue;
        Script_RegisterFunction(tCommand.zName, Zarvel_NotBuilt, const_cast<char*>(tCommand.zName),
                                tCommand.nArguments);
    }
}

int32 Zarvel_GetCommandCount(void) { return (int32)(sizeof(Zarvel_atCommand) / sizeof(Zarvel_atCommand[0])); }

const char* Zarvel_GetCommandName(int32 nCommand, int32* pnArguments) {
    if ((uint32)nCommand >= (uint32)Zarvel_GetCommandCount()) return nullptr;
    if (pnArguments) *pnArguments = Zarvel_atCommand[nCommand].nArguments;
    return Zarvel_atCommand[nCommand].zName;
}

/*
==============================================================================
START-UP AND EXIT
==============================================================================
*/

void Zarvel_Init(void) {
    Zarvel_nOptions = 0;
    Zarvel_nScriptNesting = 0;
    Zarvel_isCommandLineOptionsAdded = false;
    Zarvel_pfMessageCallback = nullptr;
    Zarvel_pfErrorCallback = nullptr;
    Zarvel_pfMallocCallback = nullptr;
    Zarvel_pfFreeCallback = nullptr;
    Zarvel_SetDefaults();

    AppContext_SetWindow(nullptr);
    AppContext_SetCmdLine("");
    AppContext_SetAppName(ZARVEL_APPNAME);
    AppContext_SetUseCompiledScripts(0);
    AppContext_SetLogFile(ZARVEL_LOGFILE);

    WarningLog_Init();
    Error_EnableDebug(1);
    Mem_Init();
    // The converter never opens the warning log: its warnings are shown as they come, and no
    // "warninglog.txt" is left in the user's folder.
    File_Init();
    Script_Init();
    Resource_Init();

    Script_SetErrorCallback(Zarvel_ScriptError, nullptr);
    Script_SetMessageCallback(Zarvel_ScriptMessage, nullptr);
    Script_SetDebugCallback(Zarvel_ScriptDebug, nullptr);
    Script_SetWarningLevel(SCRIPT_WARNINGLEVEL_NO_WARNINGS);
    Script_SetWarningLevel(SCRIPT_WARNINGLEVEL_NORMAL);
    Zarvel_nErrors = 0;

    Script_RegisterIntConstant("Palette4", ZARVEL_FORMAT_PALETTE4);
    Script_RegisterIntConstant("Palette8", ZARVEL_FORMAT_PALETTE8);
    Script_RegisterIntConstant("RGB16", ZARVEL_FORMAT_ARGB1555);
    Script_RegisterIntConstant("ARGB16", ZARVEL_FORMAT_ARGB1555);
    Script_RegisterIntConstant("ARGB1555", ZARVEL_FORMAT_ARGB1555);
    Script_RegisterIntConstant("ARGB32", ZARVEL_FORMAT_ARGB8888);
    Script_RegisterIntConstant("ARGB8888", ZARVEL_FORMAT_ARGB8888);
    Script_RegisterIntConstant("ARGB4444", ZARVEL_FORMAT_ARGB4444);
    Script_RegisterIntConstant("RGB565", ZARVEL_FORMAT_RGB565);
    Script_RegisterIntConstant("Intensity8", ZARVEL_FORMAT_INTENSITY8);
    Script_RegisterIntConstant("Bumpmap", ZARVEL_FORMAT_BUMPMAP);
    Script_RegisterIntConstant("PC_Glide", ZARVEL_PLATFORM_PC_GLIDE);
    Script_RegisterIntConstant("PC_Software", ZARVEL_PLATFORM_PC_SOFTWARE);
    Script_RegisterIntConstant("Dreamcast", ZARVEL_PLATFORM_DREAMCAST);
    Script_RegisterIntConstant("PSX", ZARVEL_PLATFORM_PSX);
    Script_RegisterIntConstant("N64", ZARVEL_PLATFORM_N64);

    zvNewOption("OutputMode", "=<[Dreamcast]|[...]>", "Set default output platform. Default: PC_Glide",
                ZARVEL_OPTION_INT, &Zarvel_nOutputMode, 4);
    zvNewOption("ConversionMode", "=<[ARGB1555]|[...]>", "Set default texture format. Default: ARGB1555",
                ZARVEL_OPTION_INT, &Zarvel_nConversionMode, 4);
    zvNewOption("TransparentColour", "=[colour #]", "Set transparent colour number. Default: 0", ZARVEL_OPTION_INT,
                &Zarvel_nTransparentColour, 4);
    zvNewOption("Dither", "=<[ON]|[OFF]>", "Enable/disable dithering. Default: ON", ZARVEL_OPTION_INT,
                &Zarvel_nDither, 4);
    zvNewOption("Transparency", "=<[ON]|[OFF]>", "Enable/disable texture transparency. Default: ON",
                ZARVEL_OPTION_INT, &Zarvel_nTransparency, 4);
    zvNewOption("HalfSize", "=<[ON]|[OFF]>", "Enable/disable texture reduction. Default: OFF", ZARVEL_OPTION_INT,
                &Zarvel_nHalfSize, 4);
    zvNewOption("IncludePalette", "=<[ON]|[OFF]>", "Enable/disable palette inclusion in texture. Default: ON",
                ZARVEL_OPTION_INT, &Zarvel_nIncludePalette, 4);
    zvNewOption("UpToDateCheck", "=<[ON]|[OFF]>", "Enable/disable up-to-date check on target files. Default: ON",
                ZARVEL_OPTION_INT, &ZvFile_nUpToDateCheck, 4);
    zvNewOption("TextureScaleFactor", "=[1..9]", "Set default texture scaling factor. Default: 5", ZARVEL_OPTION_INT,
                &Zarvel_nTextureScaleFactor, 4);
    zvNewOption("Verbosity", "=[0..5]",
                "Set converter message level. 0 : No messages. 5 : All messages. Default: 2", ZARVEL_OPTION_INT,
                &Zarvel_nVerbosity, 4);
    zvNewOption("ErrorLevel", "=[0..3]",
                "Set converter error level. 0 : Ignore all errors. 1 : Print all errors to (stderr). 2 : Display "
                "error message box. 3 : Abort",
                ZARVEL_OPTION_INT, &Zarvel_nErrorLevel, 4);
    zvNewOption("AutoMipMap", "=<[ON]|[OFF]>", "Enable/disable automatic mipmap generation for textures. Default: ON",
                ZARVEL_OPTION_INT, &Zarvel_nAutoMipMap, 4);

    Script_RegisterIntVariable("Debug", &Zarvel_nDebug);
    Script_RegisterIntVariable("SemiTransparency", &Zarvel_nSemiTransparency);
    Script_RegisterIntVariable("EqualTileCheck", &Zarvel_nEqualTileCheck);
    Script_RegisterIntVariable("FlipTileCheck", &Zarvel_nFlipTileCheck);

    ZvTga_Register();
    Script_RegisterFunction("Exec", Zarvel_Exec, nullptr, 1);
    Zarvel_RegisterNameCommand("LoadScript", Zarvel_LoadScript);
    Script_RegisterFunction("zvTest", Zarvel_Test, nullptr, -1);

    Zarvel_tAutoMipMapStack.nSP = ZARVEL_STACK_SIZE;
    Zarvel_tImageConversionModeStack.nSP = ZARVEL_STACK_SIZE;
    Zarvel_tTextureScaleFactorStack.nSP = ZARVEL_STACK_SIZE;
    Zarvel_tEqualCheckEnabledStack.nSP = ZARVEL_STACK_SIZE;

    ZvFile_Register();
    GfxImage_Register();
    ZvScriptComp_Register();
    Zarvel_RegisterMissingCommands();
}

void Zarvel_ExitModules(void) {
    ZvScriptComp_Exit();
    GfxImage_Exit();
    ZvFile_Exit();
    Resource_Exit();
    Script_Exit();
    File_Exit();
    Mem_Exit();
    WarningLog_Exit();
    // The library may be unloaded while the process goes on: nothing of it may stay behind.
    QHashTable_FreeStepTables();
}
