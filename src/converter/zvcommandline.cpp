// The converter's command line: "-Name=value" (or "/Name=value") sets an option through the
// script evaluator, plain arguments join into the script name, and the flags ask for help, a run
// without execution, or all or none of the targets. The front end program passes its arguments
// here unchanged.
#include "converter/zvcommandline.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "converter/zarvelapi.h"
#include "converter/zvargs.h"
#include "converter/zvfile.h"
#include "converter/zvreport.h"
#include "converter/zvsettings.h"
#include "platform/hostfs/hostfs.h"
#include "script/script.h"

// The flags of the command line. They live in the library and are added to the option table
// once, so that a front end may parse any number of command lines.
static int32 Zarvel_nAll, Zarvel_nNone, Zarvel_nQuestion, Zarvel_nH, Zarvel_nHelp, Zarvel_nNoExec;
static bool Zarvel_isCommandLineOptionsAdded;
// The order of the usage listing: option numbers sorted by name.
static int32 Zarvel_anSortIndex[ZARVEL_MAXOPTIONS];

#define ZARVEL_USAGE_COLUMNS 75

void ZvCommandLine_Init(void) { Zarvel_isCommandLineOptionsAdded = false; }

static void Zarvel_PrintSeparator(void) {
    char zLine[80];
    memset(zLine, '-', 79);
    zLine[79] = 0;
    zvMessage(ZARVEL_LEVEL_PROGRESS, "%s\r\n", zLine);
}

// The usage listing: every option in name order with its syntax, padded to one width, and its
// help, broken into lines that end before column 75.
static void Zarvel_PrintUsage(void) {
    int32 nOptions = Zarvel_GetOptionCount();
    zvMessage(ZARVEL_LEVEL_ALWAYS, "\r\n%s Usage:\r\nZARVEL [options] <filename>\r\n", ZARVEL_APPNAME);
    int nWidth = 0;
    for (int32 i = 0; i < nOptions; i++) {
        const ZarvelOption& tOption = *ZvSettings_GetOption(i);
        int nLength = (int)(strlen(tOption.zName) + (tOption.zSyntax ? strlen(tOption.zSyntax) : 0));
        nWidth = std::max(nWidth, nLength);
    }
    nWidth += 1;
    for (int32 i = 0; i < nOptions; i++) {
        const ZarvelOption& tOption = *ZvSettings_GetOption(Zarvel_anSortIndex[i]);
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
    const ZarvelOption* ptOption = ZvSettings_FindOption(zName.c_str());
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

// A "/" word that names no option but has the form of a path (a further "/" or a "." before any
// "="): the script the user meant, even where no such file exists, so that its absence is
// reported as a missing script and not passed over as an unknown option.
static bool Zarvel_IsPathLike(const char* zArgument) {
    std::string zName(zArgument + 1);
    zName = zName.substr(0, zName.find('='));
    if (ZvSettings_FindOption(zName.c_str())) return false;
    return zName.find_first_of("/.") != std::string::npos;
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
    int32 nOptions = Zarvel_GetOptionCount();
    for (int32 i = 0; i < nOptions; i++) Zarvel_anSortIndex[i] = i;
    std::stable_sort(Zarvel_anSortIndex, Zarvel_anSortIndex + nOptions, [](int32 a, int32 b) {
        return strcmp(ZvSettings_GetOption(a)->zName, ZvSettings_GetOption(b)->zName) < 0;
    });

    std::string zScript = "LOCAL:";
    bool isScript = false;
    bool isSeparatorPrinted = false;
    for (int i = 1; i < nArgs; i++) {
        const char* zArgument = azArgs[i];
        if (!zArgument) continue;
        bool isOption = zArgument[0] == '-' ||
                        (zArgument[0] == '/' && !Zarvel_IsExistingFile(zArgument) && !Zarvel_IsPathLike(zArgument));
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
        const ZarvelOption* ptOption = ZvSettings_FindOption(zName.c_str());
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
    if (zvGetNumberOfErrors() != 0) zvMessage(ZARVEL_LEVEL_PROGRESS, "Total errors: %d\n", zvGetNumberOfErrors());
    zvMessage(ZARVEL_LEVEL_PROGRESS, "Finished.\r\n");
}
