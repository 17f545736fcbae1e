// Command-line option reader. Options have no separator of their own: the value follows the
// prefix directly ("Port26001"), so a word matches every option name it begins with.
#include "base/appmain.h"

#include <cstring>

#include "base/appcontext.h"
#include "base/error.h"
#include "base/qstring.h"

// The command line is first copied into a fixed work buffer, with quotes removed and unquoted
// blanks turned into the character 1; a walker then cuts that copy into words and hands each one
// to a callable. Option parsing and the search for unread words share this walker and one
// case-insensitive prefix test. AppMain_ParseOption also records its prefix in a static list,
// which the two query functions read, so their answers cover only the options registered before
// the call.
void AppMain_SplitCommandLine(const char* zCommandline, char* zBuffer, size_t nBufferSize) {
    if (nBufferSize == 0) return;
    int isQuoted = 0;
    size_t nOut = 0;
    // One byte is held back for the terminating zero, so a buffer of size 1 receives just the
    // empty text.
    for (const char* pc = zCommandline; *pc && nOut + 1 < nBufferSize; pc++) {
        if (*pc == '"') {
            isQuoted = !isQuoted;
            continue;
        }
        zBuffer[nOut++] = (*pc == ' ' && !isQuoted) ? '\x01' : *pc;
    }
    zBuffer[nOut] = 0;
}

// The words of a command line as the option reader sees them, each handed to pfWord.
template <typename F>
static void AppMain_ForEachWord(const char* zCommandline, F pfWord) {
    char zBuffer[APPMAIN_CMDLINE_SIZE] = {0};
    AppMain_SplitCommandLine(zCommandline, zBuffer, sizeof(zBuffer));
    char* pc = zBuffer;
    while (*pc) {
        // Tabs reach this point unchanged by the splitter, so a tab ends a word even inside
        // quotes, while a quoted blank stays part of it.
        if (*pc == '\x01' || *pc == '\t') {
            pc++;
            continue;
        }
        char* zWord = pc;
        while (*pc && *pc != '\x01' && *pc != '\t') pc++;
        // The separator is saved before the zero overwrites it; a saved zero means the text ended
        // here, and stepping on would pass its end.
        char cEnd = *pc;
        *pc = 0;
        // The word lies in this function's stack buffer, so a handler that keeps the text must
        // copy it.
        pfWord(zWord);
        if (!cEnd) break;
        pc++;
    }
}

// True when zWord begins with zPrefix, letters compared case-insensitively.
static bool AppMain_BeginsWith(const char* zWord, const char* zPrefix) {
    size_t nPrefix = strlen(zPrefix);
    if (strlen(zWord) < nPrefix) return false;
    size_t i = 0;
    while (i < nPrefix && String_UpperChar(zWord[i]) == String_UpperChar(zPrefix[i])) i++;
    return i == nPrefix;
}

void AppMain_ParseCommandLine(const char* zCommandline, const char* zPrefix, AppMainOptionHandler pfParseCmdLineArg) {
    QASSERT(zCommandline);
    QASSERT(zPrefix);
    QASSERT(pfParseCmdLineArg);
    if (!zCommandline || !zPrefix || !pfParseCmdLineArg) return;
    size_t nPrefix = strlen(zPrefix);
    AppMain_ForEachWord(zCommandline, [&](const char* zWord) {
        if (AppMain_BeginsWith(zWord, zPrefix)) pfParseCmdLineArg(zWord + nPrefix);
    });
}

// Every prefix a module registered, once each.
static std::vector<std::string> appmain_azOptions;

void AppMain_ParseOption(const char* zPrefix, AppMainOptionHandler pfParseCmdLineArg) {
    if (zPrefix) {
        bool isKnown = false;
        // Equal length plus a matching beginning means equality without regard to case: "port" is
        // not added after "Port", but "Por" is.
        for (const std::string& z : appmain_azOptions)
            isKnown = isKnown || (z.size() == strlen(zPrefix) && AppMain_BeginsWith(z.c_str(), zPrefix));
        if (!isKnown) appmain_azOptions.push_back(zPrefix);
    }
    const char* zCmdLine = AppContext_GetCmdLine();
    AppMain_ParseCommandLine(zCmdLine ? zCmdLine : "", zPrefix, pfParseCmdLineArg);
}

std::vector<std::string> AppMain_GetUnknownWords(void) {
    std::vector<std::string> azUnknown;
    const char* zCmdLine = AppContext_GetCmdLine();
    AppMain_ForEachWord(zCmdLine ? zCmdLine : "", [&](const char* zWord) {
        // The return leaves only the lambda, so the walk goes on with the next word.
        for (const std::string& zOption : appmain_azOptions)
            if (AppMain_BeginsWith(zWord, zOption.c_str())) return;
        azUnknown.push_back(zWord);
    });
    return azUnknown;
}

std::string AppMain_GetOptionNames(void) {
    std::string zNames;
    for (const std::string& z : appmain_azOptions) zNames += (zNames.empty() ? "" : ", ") + z;
    return zNames;
}
