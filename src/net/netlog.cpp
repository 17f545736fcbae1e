// The multiplayer log (see netlog.h). The files are opened once at registration; a line written
// before (or after) that goes to standard output only. A log file belongs to the program that
// opened it first: another program started in the same folder (a second server that then fails on
// its port) leaves it alone, so the running program's log keeps every line.
#include "net/netlog.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/file.h"
#include "platform/hostfs/hostfs.h"
#include "platform/win32/win32.h"

static FILE* netlog_ptFile;
static FILE* netlog_ptMonitor;
static NetLogSink netlog_pfSink;
static NetLogSink netlog_pfForward;
static int netlog_isForwarding;
static int netlog_isQuiet;

// The log file of the working folder for this program alone; null (said once on stderr) when
// another program writes it.
static FILE* NetLog_OpenFile(const char* zName) {
    char zHost[FILE_MAXPATH * 2];
    HostFs_FindPath(zHost, sizeof(zHost), zName);
    bool isHeldElsewhere = false;
    FILE* ptFile = zHost[0] ? HostFs_OpenHeld(zHost, &isHeldElsewhere) : nullptr;
    if (isHeldElsewhere) {
        fprintf(stderr, "zul2: \"%s\" is written by another program in this folder: this one leaves it alone "
                        "and writes its multiplayer lines to standard output only.\n", zName);
    }
    return ptFile;
}

void NetLog_Open(void) {
    if (!netlog_ptFile) netlog_ptFile = NetLog_OpenFile("Multiplayer.log");
    if (!netlog_ptMonitor) netlog_ptMonitor = NetLog_OpenFile("MultiMonitor.log");
}

void NetLog_Close(void) {
    if (netlog_ptFile) fclose(netlog_ptFile);
    if (netlog_ptMonitor) fclose(netlog_ptMonitor);
    netlog_ptFile = netlog_ptMonitor = nullptr;
}

const char* NetLog_GetPlace(void) { return netlog_ptFile ? "Multiplayer.log" : "standard output"; }

void NetLog_SetSink(NetLogSink pfSink) { netlog_pfSink = pfSink; }
void NetLog_SetForwarder(NetLogSink pfForward) { netlog_pfForward = pfForward; }
void NetLog_SetQuiet(int isQuiet) { netlog_isQuiet = isQuiet; }

// The text as the log shows it: each of its lines behind the time stamp, and a line end after the
// last, so that a text given without one ("Network_RunClient: Unknown network state") does not run
// into the next. Line breaks that open the text (the socket error lines) come before the stamp.
static void NetLog_StampLines(const char* zText, char* zLine, size_t nSize) {
    SYSTEMTIME tNow;
    GetLocalTime(&tNow);
    char zStamp[32];
    snprintf(zStamp, sizeof(zStamp), "[%02d:%02d:%02d] ", tNow.wHour, tNow.wMinute, tNow.wSecond);
    size_t nUsed = 0;
    zLine[0] = 0;
    for (const char* pc = zText; *pc && nUsed + 1 < nSize;) {
        const char* pcEnd = strchr(pc, '\n');
        size_t nLength = pcEnd ? (size_t)(pcEnd - pc) : strlen(pc);
        int n = nLength ? snprintf(zLine + nUsed, nSize - nUsed, "%s%.*s\n", zStamp, (int)nLength, pc)
                        : snprintf(zLine + nUsed, nSize - nUsed, "\n");
        nUsed = n < 0 ? nSize : std::min(nUsed + (size_t)n, nSize - 1);
        pc += nLength + (pcEnd ? 1 : 0);
    }
    // A cut line still ends the line.
    if (nUsed > 0 && zLine[nUsed - 1] != '\n') zLine[nUsed - 1] = '\n';
}

void NetManager_Log(const char* zText) {
    char zLine[1024 + 64];
    NetLog_StampLines(zText, zLine, sizeof(zLine));
    // Line by line: a program killed later keeps every line it wrote (stdout to a file is buffered).
    if (!netlog_isQuiet) {
        fputs(zLine, stdout);
        fflush(stdout);
    }
    if (netlog_ptFile) {
        fputs(zLine, netlog_ptFile);
        fflush(netlog_ptFile);
    }
    if (netlog_pfSink) netlog_pfSink(zText);
    // Sending the line may log (the transport does): those lines are not sent again.
    if (netlog_pfForward && !netlog_isForwarding) {
        netlog_isForwarding = 1;
        netlog_pfForward(zText);
        netlog_isForwarding = 0;
    }
}

void NetManager_Logf(const char* zFormat, ...) {
    char zText[1024];
    va_list tArgs;
    va_start(tArgs, zFormat);
    vsnprintf(zText, sizeof(zText), zFormat, tArgs);
    va_end(tArgs);
    NetManager_Log(zText);
}
