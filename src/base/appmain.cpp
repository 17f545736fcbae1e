// Command-line option reader. Options have no separator of their own: the value follows the
// prefix directly ("Port26001"), so a word matches every option name it begins with.
#include "base/appmain.h"

#include <cstring>

#include "base/appcontext.h"
#include "base/error.h"
#include "base/qstring.h"

void AppMain_SplitCommandLine(const char* zCommandline, char* zBuffer, size_t nBufferSize) {
    if (nBufferSize == 0) return;
    int isQuoted = 0;
    size_t nOut = 0;
    for (const char* pc = zCommandline; *pc && nOut + 1 < nBufferSize; pc++) {
        if (*pc == '"') {
            isQuoted = !isQuoted;
            continue;
        }
        zBuffer[nOut++] = (*pc == ' ' && !isQuoted) ? '\x01' : *pc;
    }
    zBuffer[nOut] = 0;
}

void AppMain_ParseCommandLine(const char* zCommandline, const char* zPrefix, AppMainOptionHandler pfParseCmdLineArg) {
    QASSERT(zCommandline);
    QASSERT(zPrefix);
    QASSERT(pfParseCmdLineArg);
    if (!zCommandline || !zPrefix || !pfParseCmdLineArg) return;
    char zBuffer[APPMAIN_CMDLINE_SIZE] = {0};
    AppMain_SplitCommandLine(zCommandline, zBuffer, sizeof(zBuffer));
    size_t nPrefix = strlen(zPrefix);
    char* pc = zBuffer;
    while (*pc) {
        if (*pc == '\x01' || *pc == '\t') {
            pc++;
            continue;
        }
        char* zWord = pc;
        while (*pc && *pc != '\x01' && *pc != '\t') pc++;
        char cEnd = *pc;
        *pc = 0;
        if (strlen(zWord) >= nPrefix) {
            size_t i = 0;
            while (i < nPrefix && String_UpperChar(zWord[i]) == String_UpperChar(zPrefix[i])) i++;
            if (i == nPrefix) pfParseCmdLineArg(zWord + nPrefix);
        }
        if (!cEnd) break;
        pc++;
    }
}

void AppMain_ParseOption(const char* zPrefix, AppMainOptionHandler pfParseCmdLineArg) {
    const char* zCmdLine = AppContext_GetCmdLine();
    AppMain_ParseCommandLine(zCmdLine ? zCmdLine : "", zPrefix, pfParseCmdLineArg);
}
