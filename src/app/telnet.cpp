// The telnet administration server's two halves: the listener thread (sockets, the telnet
// protocol, the login) and the main thread's side (Telnet_Poll, run by the TelnetDaemon task each
// tick). The listener never touches a console: lines and output cross in the server record under
// its mutex, and the main thread only tries that lock, so a tick never waits on the network. The
// main thread holds the lock only to copy in or out, never while a command runs: a command that
// ends the program (a fatal error) must not leave the listener waiting for the lock while the
// program's end waits for the listener. Every way out of the program stops the listener and
// waits for it (Telnet_Stop, or the exit handler for the ways that never reach it).
#include "app/telnet.h"

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <strings.h>
#include <thread>

#include "app/appslots.h"
#include "app/console.h"
#include "app/debugconsole.h"
#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "app/tasktypedesc.h"
#include "base/file.h"
#include "platform/sockets/passhash.h"
#include "platform/sockets/tcp.h"
#include "task/qtask.h"

#define TELNET_DEFAULT_PORT 23
#define TELNET_DEFAULT_TIMEOUT_S 300
#define TELNET_POLL_MS 100
#define TELNET_FAILED_ADDRESSES 16
#define TELNET_FAILURE_MEMORY_MS 60000
#define TELNET_ACCOUNT_SIZE 256

// The server record: shared by the listener thread and the main thread under tMutex (the log,
// the command and its flags, the output); the rest belongs to the listener while it runs.
struct TelnetServer {
    int nClient;
    int nListener;
    int32 nLogPosition;
    char zLog[TELNET_BUFFER_SIZE];
    std::mutex tMutex;
    int32 nPort;
    int32 nOutputLength;
    char zOutput[TELNET_BUFFER_SIZE];
    char zCommand[TELNET_BUFFER_SIZE];
    int isWaiting;
    int isCommandPending;
    int isRunning;
    std::atomic<int> isQuit;
    std::thread tListener;
    volatile int isStop;
    std::atomic<int32> nListeningPort;
    int32 nIdleTimeoutMs;
    char zUser[TELNET_ACCOUNT_SIZE];
    char zPassword[TELNET_ACCOUNT_SIZE];
    char zPasswordHash[TELNET_ACCOUNT_SIZE];  // taken before zPassword when both are set
    // Lines for the server's log (logins, failures), kept until the main thread passes them on.
    std::string zServerLog;
    // The main thread's own: the line being run and its output until it is handed over.
    char zRunning[TELNET_BUFFER_SIZE];
    int32 nCapturedLength;
    char zCaptured[TELNET_BUFFER_SIZE];
    int isHandOverDue;
    // Addresses whose login failed lately, and when.
    struct {
        uint32 nAddress;
        uint64 nTimeMs;
    } atFailed[TELNET_FAILED_ADDRESSES];
    TelnetLink tLink;
};

static TelnetServer telnet_tServer;
static int32 telnet_nConsoleId = -1;
static uint16 telnet_eDaemonType;
static ParamList* telnet_ptDaemonList;

static const char* const telnet_azCommandNames[16] = {
    "TELNET_SE",  "TELNET_NOP", "TELNET_DM",   "TELNET_BRK",  "TELNET_IP",   "TELNET_AO",
    "TELNET_AYT", "TELNET_EC",  "TELNET_EL",   "TELNET_GA",   "TELNET_SB",   "TELNET_WILL",
    "TELNET_WONT", "TELNET_DO", "TELNET_DONT", "TELNET_IAC"};

static const char* Telnet_OptionName(uint8 nOption) {
    switch (nOption) {
        case 1: return "TELNET_OPTION_ECHO";
        case 3: return "TELNET_OPTION_SUPPRESS_GO_AHEAD";
        case 5: return "TELNET_OPTION_STATUS";
        case 6: return "TELNET_OPTION_TIMING_MARK";
        case 24: return "TELNET_OPTION_TERMINAL_TYPE";
        case 31: return "TELNET_OPTION_WINDOW_SIZE";
        case 32: return "TELNET_OPTION_TERMINAL_SPEED";
        case 33: return "TELNET_OPTION_REMOTE_FLOW_CONTROL";
        case 34: return "TELNET_OPTION_LINEMODE";
        case 36: return "TELNET_OPTION_ENVIRONMENT_VARIABLES";
        default: return "TELNET_OPTION_UNKNOWN";
    }
}

static uint64 Telnet_NowMs(void) {
    return (uint64)std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

/*
==============================================================================
LOG
==============================================================================
*/
static void Telnet_Log(const char* zText, int32 nLength) {
    if (nLength >= TELNET_BUFFER_SIZE) nLength = TELNET_BUFFER_SIZE - 1;
    std::lock_guard<std::mutex> tLock(telnet_tServer.tMutex);
    TelnetServer* ptServer = &telnet_tServer;
    if (ptServer->nLogPosition + nLength >= TELNET_BUFFER_SIZE) ptServer->nLogPosition = 0;
    memcpy(ptServer->zLog + ptServer->nLogPosition, zText, (size_t)nLength);
    ptServer->nLogPosition += nLength;
    ptServer->zLog[ptServer->nLogPosition] = 0;
}

// A line for the server's log, from either thread; the main thread writes it (Telnet_Poll).
static void Telnet_ServerLog(const char* zFormat, ...) __attribute__((format(printf, 1, 2)));
static void Telnet_ServerLog(const char* zFormat, ...) {
    char zLine[512];
    va_list tArgs;
    va_start(tArgs, zFormat);
    vsnprintf(zLine, sizeof(zLine), zFormat, tArgs);
    va_end(tArgs);
    std::lock_guard<std::mutex> tLock(telnet_tServer.tMutex);
    // Bounded like the channel's log: lines beyond it are dropped until the next poll.
    if (telnet_tServer.zServerLog.size() + strlen(zLine) < TELNET_BUFFER_SIZE) telnet_tServer.zServerLog += zLine;
}

// Hands lines collected for the server's log (taken out of the record under the mutex) to the
// server's log, one call a line; called without the mutex, the log being another module.
static void Telnet_PassOnServerLog(const std::string& zLines) {
    void (*pfServerLog)(const char*) = App_GetSlots()->pfTelnetLog;
    if (!pfServerLog) return;
    for (size_t nStart = 0; nStart < zLines.size();) {
        size_t nEnd = zLines.find('\n', nStart);
        nEnd = nEnd == std::string::npos ? zLines.size() : nEnd + 1;
        pfServerLog(zLines.substr(nStart, nEnd - nStart).c_str());
        nStart = nEnd;
    }
}

// An IPv4 address in host order as text.
static std::string Telnet_AddressText(uint32 nAddress) {
    char zText[16];
    snprintf(zText, sizeof(zText), "%u.%u.%u.%u", nAddress >> 24, nAddress >> 16 & 0xFF, nAddress >> 8 & 0xFF,
             nAddress & 0xFF);
    return zText;
}

void Telnet_Print(const char* zFormat, ...) {
    char zMessage[TELNET_BUFFER_SIZE];
    va_list tArgs;
    va_start(tArgs, zFormat);
    int nLength = vsnprintf(zMessage, sizeof(zMessage), zFormat, tArgs);
    va_end(tArgs);
    if (nLength < 0) return;
    Telnet_Log(zMessage, nLength < (int)sizeof(zMessage) ? nLength : (int)sizeof(zMessage) - 1);
}

/*
==============================================================================
PROTOCOL
==============================================================================
*/
void TelnetLink_Init(TelnetLink* ptLink) {
    ptLink->pxUser = nullptr;
    ptLink->pfReceive = nullptr;
    ptLink->pfSend = nullptr;
    ptLink->nIdleTimeoutMs = 0;
    ptLink->pisStop = nullptr;
    ptLink->nUnconsumed = 0;
    ptLink->nConsumed = 0;
}

static int Telnet_Send(TelnetLink* ptLink, const void* pxData, int32 nSize) {
    return nSize <= 0 ? 0 : ptLink->pfSend(ptLink->pxUser, pxData, nSize);
}

int Telnet_SendText(TelnetLink* ptLink, const char* zText, int32 nLength) {
    int32 nStart = 0;
    for (int32 i = 0; i < nLength; i++) {
        if (zText[i] != '\n' || (i > 0 && zText[i - 1] == '\r')) continue;
        if (Telnet_Send(ptLink, zText + nStart, i - nStart) != 0 || Telnet_Send(ptLink, "\r\n", 2) != 0) return -1;
        nStart = i + 1;
    }
    return Telnet_Send(ptLink, zText + nStart, nLength - nStart);
}

// The next data byte of a sub-negotiation at *pi (IAC IAC is the byte 255); -1 at an IAC that
// is not doubled or at the end.
static int Telnet_SubByte(const uint8* pn, int32 n, int32* pi) {
    if (*pi >= n) return -1;
    if (pn[*pi] != TELNET_IAC) return pn[(*pi)++];
    if (*pi + 1 < n && pn[*pi + 1] == TELNET_IAC) {
        *pi += 2;
        return TELNET_IAC;
    }
    return -1;
}

static int Telnet_IsEndAt(const uint8* pn, int32 n, int32 i) {
    return i + 1 < n && pn[i] == TELNET_IAC && pn[i + 1] == TELNET_SE;
}

// The bytes after SB: returns how many it used (all of them unless it ends at a correct SE).
static int32 Telnet_SubNegotiation(const uint8* pn, int32 n) {
    int32 i = 0;
    if (n < 1) return 0;
    uint8 nOption = pn[0];
    if (nOption == TELNET_IAC) {
        if (n < 2 || pn[1] != TELNET_IAC) return n;
        i = 2;
    } else {
        i = 1;
    }
    Telnet_Print("%s ", Telnet_OptionName(nOption));
    if (nOption == 24) {
        if (i < n && pn[i] == 1) {
            Telnet_Print("SEND ");
            return Telnet_IsEndAt(pn, n, i + 1) ? i + 3 : n;
        }
        if (i < n && pn[i] == 0) {
            i++;
            char zName[TELNET_TERMINAL_NAME_MAX + 1];
            int32 nName = 0;
            for (;;) {
                if (Telnet_IsEndAt(pn, n, i)) {
                    zName[nName] = 0;
                    Telnet_Print("IS %s ", zName);
                    return i + 2;
                }
                int nByte = Telnet_SubByte(pn, n, &i);
                if (nByte < 0) return n;
                // A name longer than any terminal's is cut; the rest is read to the SE.
                if (nName < TELNET_TERMINAL_NAME_MAX) zName[nName++] = isprint(nByte) ? (char)nByte : '?';
            }
        }
        return n;
    }
    if (nOption == 31) {
        int anByte[4];
        for (int& nByte : anByte) {
            nByte = Telnet_SubByte(pn, n, &i);
            if (nByte < 0) return n;
        }
        if (!Telnet_IsEndAt(pn, n, i)) return n;
        Telnet_Print("%dx%d ", (anByte[0] << 8) | anByte[1], (anByte[2] << 8) | anByte[3]);
        return i + 2;
    }
    Telnet_Print("UNHANDLED OPTION: %02X ", nOption);
    return n;
}

int32 Telnet_HandleCommand(TelnetLink* ptLink, const uint8* pnBytes, int32 nBytes) {
    int32 i = 0;
    while (i < nBytes) {
        uint8 nCommand = pnBytes[i++];
        if (nCommand >= 240) Telnet_Print("%s ", telnet_azCommandNames[nCommand - 240]);
        if (nCommand == TELNET_WILL || nCommand == TELNET_DO || nCommand == TELNET_WONT || nCommand == TELNET_DONT) {
            if (i < nBytes) {
                uint8 nOption = pnBytes[i++];
                Telnet_Print("%s", Telnet_OptionName(nOption));
                if (nCommand == TELNET_WILL || nCommand == TELNET_DO) {
                    uint8 anAnswer[3] = {TELNET_IAC, (uint8)(nCommand == TELNET_WILL ? TELNET_DONT : TELNET_WONT),
                                         nOption};
                    Telnet_Send(ptLink, anAnswer, 3);
                }
            }
        } else if (nCommand == TELNET_SB) {
            i += Telnet_SubNegotiation(pnBytes + i, nBytes - i);
        }
        Telnet_Print("\n");
    }
    return i;
}

// Fills the receive buffer when it is used up: 1, or 0 when the connection failed, closed, stayed
// idle too long or a stop was requested.
static int Telnet_Fill(TelnetLink* ptLink) {
    if (ptLink->nConsumed < ptLink->nUnconsumed) return 1;
    int32 nIdleMs = 0;
    for (;;) {
        if (ptLink->pisStop && *ptLink->pisStop) return 0;
        int nReceived = ptLink->pfReceive(ptLink->pxUser, ptLink->anReceive, TELNET_BUFFER_SIZE, TELNET_POLL_MS);
        if (nReceived > 0) {
            ptLink->nUnconsumed = nReceived;
            ptLink->nConsumed = 0;
            return 1;
        }
        if (nReceived == 0) {
            Telnet_Print("\r\nConnection closed.\r\n");
            return 0;
        }
        if (nReceived != TCP_TIMEOUT) return 0;
        nIdleMs += TELNET_POLL_MS;
        if (ptLink->nIdleTimeoutMs > 0 && nIdleMs >= ptLink->nIdleTimeoutMs) {
            Telnet_Print("\r\nConnection timed out.\r\n");
            return 0;
        }
    }
}

int Telnet_ReadLine(TelnetLink* ptLink, const char* zPrompt, char* zBuffer, int32 nSize, int isHidden) {
    if (zPrompt && *zPrompt && Telnet_Send(ptLink, zPrompt, (int32)strlen(zPrompt)) != 0) return 0;
    static thread_local char zLine[TELNET_LINE_LIMIT + 1];
    int32 nLine = 0;
    for (;;) {
        if (!Telnet_Fill(ptLink)) return 0;
        const uint8* pn = ptLink->anReceive;
        int32 n = ptLink->nUnconsumed;
        int32 i = ptLink->nConsumed;
        char zEcho[TELNET_BUFFER_SIZE * 3 + 1];  // what this receive logs (a backspace logs three)
        int32 nEcho = 0;
        int isEnd = 0;
        while (i < n && !isEnd) {
            uint8 c = pn[i++];
            if (c == TELNET_IAC) {
                if (i < n && pn[i] == TELNET_IAC) {
                    i++;  // the data byte 255, which is neither graphic nor white space
                } else {
                    i += Telnet_HandleCommand(ptLink, pn + i, n - i);
                }
                continue;
            }
            if (c == '\b') {
                if (nLine > 0) nLine--;
                if (!isHidden) {
                    memcpy(zEcho + nEcho, "\b \b", 3);
                    nEcho += 3;
                }
                continue;
            }
            if (c == '\r' || c == '\n') {
                if (!isHidden) zEcho[nEcho++] = (char)c;
                if (c == '\n') isEnd = 1;
                continue;
            }
            if (c < 128 && (isgraph(c) || isspace(c))) {
                zLine[nLine++] = (char)c;
                if (!isHidden) zEcho[nEcho++] = (char)c;
                if (nLine >= TELNET_LINE_LIMIT) isEnd = 1;
            }
        }
        ptLink->nConsumed = i;
        if (nEcho > 0) {
            zEcho[nEcho] = 0;
            Telnet_Log(zEcho, nEcho);
        }
        if (isEnd) {
            int32 nCopy = nLine < nSize - 1 ? nLine : nSize - 1;
            memcpy(zBuffer, zLine, (size_t)nCopy);
            zBuffer[nCopy] = 0;
            return 1;
        }
    }
}

/*
==============================================================================
LISTENER THREAD
==============================================================================
*/
static int Telnet_SocketReceive(void* pxUser, void* pxBuffer, int32 nSize, int32 nTimeoutMs) {
    return Tcp_Receive(*static_cast<int*>(pxUser), pxBuffer, (size_t)nSize, nTimeoutMs);
}

static int Telnet_SocketSend(void* pxUser, const void* pxData, int32 nSize) {
    return Tcp_Send(*static_cast<int*>(pxUser), pxData, (size_t)nSize);
}

static int Telnet_SendString(TelnetServer* ptServer, const char* zText) {
    return Telnet_Send(&ptServer->tLink, zText, (int32)strlen(zText));
}

// Sleeps up to nMs in short steps; 0 when a stop was requested.
static int Telnet_Sleep(TelnetServer* ptServer, int32 nMs) {
    for (int32 nSlept = 0; nSlept < nMs; nSlept += TELNET_POLL_MS) {
        if (ptServer->isStop) return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(nMs - nSlept < TELNET_POLL_MS ? nMs - nSlept : TELNET_POLL_MS));
    }
    return !ptServer->isStop;
}

static int Telnet_FailedLately(TelnetServer* ptServer, uint32 nAddress) {
    uint64 nNow = Telnet_NowMs();
    for (const auto& tFailed : ptServer->atFailed)
        if (tFailed.nTimeMs && tFailed.nAddress == nAddress && nNow - tFailed.nTimeMs < TELNET_FAILURE_MEMORY_MS) return 1;
    return 0;
}

static void Telnet_NoteFailure(TelnetServer* ptServer, uint32 nAddress) {
    auto* ptOldest = &ptServer->atFailed[0];
    for (auto& tFailed : ptServer->atFailed) {
        if (tFailed.nAddress == nAddress || !tFailed.nTimeMs) {
            ptOldest = &tFailed;
            break;
        }
        if (tFailed.nTimeMs < ptOldest->nTimeMs) ptOldest = &tFailed;
    }
    ptOldest->nAddress = nAddress;
    ptOldest->nTimeMs = Telnet_NowMs();
}

// Whether the typed password is the account's, in any letter case: its hash is that of the
// password with A to Z in lower case (a line holds ASCII only), as the set-up script makes it; a
// password kept in clear is compared as it is.
static int Telnet_IsPassword(const TelnetServer* ptServer, char* zTyped) {
    if (ptServer->zPasswordHash[0]) {
        for (char* pc = zTyped; *pc; pc++)
            if (*pc >= 'A' && *pc <= 'Z') *pc = (char)(*pc - 'A' + 'a');
        return PassHash_Matches(zTyped, ptServer->zPasswordHash);
    }
    return ptServer->zPassword[0] && strcasecmp(zTyped, ptServer->zPassword) == 0;
}

// The login: one try, and a wrong one closes the connection (a second try would only help
// someone guessing). Logins and failures go to the server's log with the address, never with the
// password; 1 when the account matched.
static int Telnet_Login(TelnetServer* ptServer, uint32 nAddress) {
    char zUser[TELNET_ACCOUNT_SIZE];
    char zPassword[TELNET_ACCOUNT_SIZE];
    if (!Telnet_ReadLine(&ptServer->tLink, "username:", zUser, sizeof(zUser), 0) ||
        !Telnet_ReadLine(&ptServer->tLink, "password:", zPassword, sizeof(zPassword), 1))
        return 0;
    int isMatched = ptServer->zUser[0] && strcasecmp(zUser, ptServer->zUser) == 0 &&
                    Telnet_IsPassword(ptServer, zPassword);
    memset(zPassword, 0, sizeof(zPassword));
    std::string zAddress = Telnet_AddressText(nAddress);
    if (!isMatched) {
        // The user name is not logged either: it may be a password typed one line early.
        Telnet_ServerLog("Telnet: failed login from %s\n", zAddress.c_str());
        Telnet_NoteFailure(ptServer, nAddress);
        Telnet_SendString(ptServer, "Unknown user/password\r\n");
        return 0;
    }
    Telnet_ServerLog("Telnet: %s logged in from %s\n", ptServer->zUser, zAddress.c_str());
    Telnet_SendString(ptServer, "Welcome, ");
    Telnet_SendString(ptServer, zUser);
    Telnet_SendString(ptServer, "\r\n");
    return 1;
}

// The command cycle of a logged-in client, until it quits or the connection ends.
static void Telnet_CommandCycle(TelnetServer* ptServer) {
    static char zLine[TELNET_BUFFER_SIZE];
    for (;;) {
        if (!Telnet_ReadLine(&ptServer->tLink, ">", zLine, sizeof(zLine), 0)) return;
        {
            std::lock_guard<std::mutex> tLock(ptServer->tMutex);
            size_t nHave = strlen(ptServer->zCommand);
            size_t nLine = strlen(zLine);
            if (nHave + nLine < sizeof(ptServer->zCommand)) memcpy(ptServer->zCommand + nHave, zLine, nLine + 1);
            ptServer->isCommandPending = 1;
            ptServer->isWaiting = 1;
        }
        for (int isWaiting = 1; isWaiting;) {
            if (!Telnet_Sleep(ptServer, TELNET_POLL_MS)) return;
            std::lock_guard<std::mutex> tLock(ptServer->tMutex);
            isWaiting = ptServer->isWaiting;
            if (ptServer->nOutputLength > 0) {
                int isSent = Telnet_SendText(&ptServer->tLink, ptServer->zOutput, ptServer->nOutputLength) == 0;
                ptServer->nOutputLength = 0;
                if (!isSent) return;
            }
        }
        if (ptServer->isQuit) {
            Telnet_SendString(ptServer, "Bye.\r\n");
            ptServer->isQuit = 0;
            return;
        }
    }
}

static void Telnet_ServerThread(TelnetServer* ptServer) {
    char zHostName[1024];
    uint8 anAddress[4];
    if (!Tcp_GetHostAddress(zHostName, sizeof(zHostName), anAddress)) {
        Telnet_ServerLog("Telnet: not listening: the host has no IPv4 address\n");
        return;
    }
    ptServer->nListener = Tcp_Listen((uint16)ptServer->nPort, 5);
    if (ptServer->nListener < 0) {
        Telnet_ServerLog("Telnet: not listening: port %d cannot be used\n", (int)ptServer->nPort);
        return;
    }
    ptServer->nListeningPort = Tcp_GetPort(ptServer->nListener);
    char zAddress[64];
    snprintf(zAddress, sizeof(zAddress), "%d.%d.%d.%d:%d", anAddress[0], anAddress[1], anAddress[2], anAddress[3],
             (int)ptServer->nListeningPort);
    Telnet_Print("Listening on port: (%s) %s\n", zHostName, zAddress);
    while (!ptServer->isStop) {
        uint32 nPeer = 0;
        int nClient = Tcp_Accept(ptServer->nListener, TELNET_POLL_MS, &nPeer);
        if (nClient == TCP_TIMEOUT) continue;
        if (nClient < 0) break;
        ptServer->nClient = nClient;
        TelnetLink* ptLink = &ptServer->tLink;
        TelnetLink_Init(ptLink);
        ptLink->pxUser = &ptServer->nClient;
        ptLink->pfReceive = Telnet_SocketReceive;
        ptLink->pfSend = Telnet_SocketSend;
        ptLink->nIdleTimeoutMs = ptServer->nIdleTimeoutMs;
        ptLink->pisStop = &ptServer->isStop;
        // A login from this address failed lately: make guessing slow.
        int isServed = !Telnet_FailedLately(ptServer, nPeer) || Telnet_Sleep(ptServer, TELNET_LOGIN_DELAY_MS);
        if (isServed && Telnet_SendString(ptServer, "ZUL2 TELNET SERVER\r\n") == 0 && Telnet_Login(ptServer, nPeer))
            Telnet_CommandCycle(ptServer);
        Tcp_Close(ptServer->nClient);
        ptServer->nClient = -1;
        if (!ptServer->isStop) Telnet_Print("Listening on port: (%s) %s\n", zHostName, zAddress);
    }
    Tcp_Close(ptServer->nListener);
    ptServer->nListener = -1;
}

/*
==============================================================================
SETTINGS AND LIFECYCLE
==============================================================================
*/
// "LOCAL:telnetd.cfg": "key value" lines; the value runs to the end of the line.
static void Telnet_ReadSettings(TelnetServer* ptServer) {
    ptServer->nPort = TELNET_DEFAULT_PORT;
    ptServer->nIdleTimeoutMs = TELNET_DEFAULT_TIMEOUT_S * 1000;
    ptServer->zUser[0] = 0;
    ptServer->zPassword[0] = 0;
    ptServer->zPasswordHash[0] = 0;
    int32 nSize = 0;
    char* pcFile = static_cast<char*>(File_Load("LOCAL:telnetd.cfg", &nSize));
    if (!pcFile) return;
    const char* pc = pcFile;
    const char* pcEnd = pcFile + nSize;
    while (pc < pcEnd) {
        const char* pcLineEnd = static_cast<const char*>(memchr(pc, '\n', (size_t)(pcEnd - pc)));
        if (!pcLineEnd) pcLineEnd = pcEnd;
        const char* pcKey = pc;
        while (pcKey < pcLineEnd && isspace((uint8)*pcKey)) pcKey++;
        const char* pcKeyEnd = pcKey;
        while (pcKeyEnd < pcLineEnd && !isspace((uint8)*pcKeyEnd)) pcKeyEnd++;
        const char* pcValue = pcKeyEnd;
        while (pcValue < pcLineEnd && (*pcValue == ' ' || *pcValue == '\t')) pcValue++;
        const char* pcValueEnd = pcLineEnd;
        while (pcValueEnd > pcValue && isspace((uint8)pcValueEnd[-1])) pcValueEnd--;
        std::string zKey(pcKey, pcKeyEnd), zValue(pcValue, pcValueEnd);
        if (zKey == "port") ptServer->nPort = atoi(zValue.c_str()) & 0xffff;
        else if (zKey == "timeout") ptServer->nIdleTimeoutMs = atoi(zValue.c_str()) * 1000;
        else if (zKey == "user") snprintf(ptServer->zUser, sizeof(ptServer->zUser), "%s", zValue.c_str());
        else if (zKey == "password") snprintf(ptServer->zPassword, sizeof(ptServer->zPassword), "%s", zValue.c_str());
        else if (zKey == "passwordhash")
            snprintf(ptServer->zPasswordHash, sizeof(ptServer->zPasswordHash), "%s", zValue.c_str());
        pc = pcLineEnd + 1;
    }
    File_Free(pcFile);
}

void Telnet_Start(void) {
    TelnetServer* ptServer = &telnet_tServer;
    if (ptServer->isRunning) return;
    ptServer->nClient = -1;
    ptServer->nListener = -1;
    ptServer->nLogPosition = 0;
    ptServer->zLog[0] = 0;
    ptServer->nOutputLength = 0;
    ptServer->zCommand[0] = 0;
    ptServer->isWaiting = 0;
    ptServer->isCommandPending = 0;
    ptServer->nCapturedLength = 0;
    ptServer->isHandOverDue = 0;
    ptServer->isQuit = 0;
    ptServer->isStop = 0;
    ptServer->nListeningPort = 0;
    ptServer->zServerLog.clear();
    memset(ptServer->atFailed, 0, sizeof(ptServer->atFailed));
    Telnet_ReadSettings(ptServer);
    if (!ptServer->zUser[0] || (!ptServer->zPassword[0] && !ptServer->zPasswordHash[0])) {
        Telnet_Print("No user and password in telnetd.cfg: remote administration is off.\n");
        Slots_Call(App_GetSlots()->pfTelnetLog, "Telnet: not listening: no user and password in telnetd.cfg\n");
    } else {
        ptServer->tListener = std::thread(Telnet_ServerThread, ptServer);
    }
    ptServer->isRunning = 1;
}

void Telnet_Stop(void) {
    TelnetServer* ptServer = &telnet_tServer;
    if (!ptServer->isRunning) return;
    ptServer->isStop = 1;
    if (ptServer->tListener.joinable()) ptServer->tListener.join();
    std::string zLines;
    {
        std::lock_guard<std::mutex> tLock(ptServer->tMutex);
        zLines.swap(ptServer->zServerLog);
    }
    Telnet_PassOnServerLog(zLines);
    memset(ptServer->zPassword, 0, sizeof(ptServer->zPassword));
    memset(ptServer->zPasswordHash, 0, sizeof(ptServer->zPasswordHash));
    ptServer->nListeningPort = 0;
    ptServer->isRunning = 0;
}

int Telnet_IsRunning(void) { return telnet_tServer.isRunning; }

int32 Telnet_GetListeningPort(void) { return telnet_tServer.nListeningPort; }

// The output of the line being run, kept by the main thread until it is handed over.
static void Telnet_CaptureOutput(const char* zText, void* pxUser) {
    TelnetServer* ptServer = static_cast<TelnetServer*>(pxUser);
    int32 nLength = (int32)strlen(zText);
    if (ptServer->nCapturedLength + nLength >= TELNET_BUFFER_SIZE - 1) return;
    memcpy(ptServer->zCaptured + ptServer->nCapturedLength, zText, (size_t)nLength + 1);
    ptServer->nCapturedLength += nLength;
}

static void Telnet_CmdQuit(int32 nArgs, char** azArgs, void* pxUser) {
    (void)nArgs;
    (void)azArgs;
    static_cast<TelnetServer*>(pxUser)->isQuit = 1;
}

// The output of the line that ran goes to the listener, which stops waiting; the caller holds
// the mutex.
static void Telnet_HandOver(TelnetServer* ptServer) {
    int32 nLength = ptServer->nCapturedLength;
    if (ptServer->nOutputLength + nLength < TELNET_BUFFER_SIZE - 1) {
        memcpy(ptServer->zOutput + ptServer->nOutputLength, ptServer->zCaptured, (size_t)nLength + 1);
        ptServer->nOutputLength += nLength;
    }
    ptServer->nCapturedLength = 0;
    ptServer->zCaptured[0] = 0;
    ptServer->isWaiting = 0;
    ptServer->isHandOverDue = 0;
}

void Telnet_Poll(void) {
    TelnetServer* ptServer = &telnet_tServer;
    std::string zLog, zServerLog;
    bool isCommand = false;
    {
        std::unique_lock<std::mutex> tLock(ptServer->tMutex, std::try_to_lock);
        if (!tLock.owns_lock()) return;
        // The output of a line whose hand-over found the lock taken.
        if (ptServer->isHandOverDue) Telnet_HandOver(ptServer);
        if (ptServer->nLogPosition > 0) {
            zLog.assign(ptServer->zLog, (size_t)ptServer->nLogPosition);
            ptServer->nLogPosition = 0;
            ptServer->zLog[0] = 0;
        }
        zServerLog.swap(ptServer->zServerLog);
        if (ptServer->isCommandPending) {
            memcpy(ptServer->zRunning, ptServer->zCommand, sizeof(ptServer->zRunning));
            ptServer->zCommand[0] = 0;
            ptServer->isCommandPending = 0;  // the listener keeps waiting until the hand-over
            isCommand = true;
        }
    }
    Telnet_PassOnServerLog(zServerLog);
    DebugConsole_Push(telnet_nConsoleId);
    if (!zLog.empty()) DebugConsole_Print(zLog.c_str());  // as "%s", but not cut at the formatter's 1023 characters
    if (isCommand) {
        ptServer->nCapturedLength = 0;
        ptServer->zCaptured[0] = 0;
        Console_AddCommand("quit", "", "terminate connection", Telnet_CmdQuit, ptServer);
        DebugConsole_SetHook(Telnet_CaptureOutput, ptServer);
        Console_Execute(ptServer->zRunning);
        Console_RemoveCommand("quit");
        DebugConsole_ClearHook();
        ptServer->isHandOverDue = 1;
    }
    DebugConsole_Pop();
    if (isCommand) {
        std::unique_lock<std::mutex> tLock(ptServer->tMutex, std::try_to_lock);
        if (tLock.owns_lock()) Telnet_HandOver(ptServer);
    }
}

// The program ends without the engine's shutdown (a fatal error, exit() from anywhere): the
// listener is told to stop and waited for, so that no thread of ours runs into the program's end.
// Nothing is passed on to other modules here: they may be gone already.
static void Telnet_StopAtExit(void) {
    TelnetServer* ptServer = &telnet_tServer;
    ptServer->isStop = 1;
    if (ptServer->tListener.joinable()) ptServer->tListener.join();
}

void Telnet_Init(void) {
    static bool s_isExitHandler;
    if (!s_isExitHandler) s_isExitHandler = atexit(Telnet_StopAtExit) == 0;
    telnet_nConsoleId = DebugConsole_Alloc("telnetd", DEBUGCONSOLE_MAX_LINES);
    DebugConsole_Push(telnet_nConsoleId);
    Console_SetEcho(0);
    DebugConsole_Pop();
}

void Telnet_Exit(void) {
    Telnet_Stop();
    if (telnet_nConsoleId != -1 && DebugConsole_Exists(telnet_nConsoleId)) DebugConsole_DeAlloc(telnet_nConsoleId);
    telnet_nConsoleId = -1;
}

int32 Telnet_GetConsoleId(void) { return telnet_nConsoleId; }

/*
==============================================================================
TASK TYPE
==============================================================================
*/
static void TelnetDaemon_Create(QTask* ptQTask, void* pxContext) {
    (void)ptQTask;
    (void)pxContext;
    if (!Telnet_IsRunning()) Telnet_Start();
}

static void TelnetDaemon_Delete(QTask* ptQTask) {
    (void)ptQTask;
    if (Telnet_IsRunning()) Telnet_Stop();
}

static void TelnetDaemon_Run(QTask* ptQTask) {
    (void)ptQTask;
    if (Telnet_IsRunning()) Telnet_Poll();
}

static void TelnetDaemon_UpdateInternalData(QTask* ptQTask, void* pxContext) {
    (void)ptQTask;
    (void)pxContext;
}

void TelnetDaemon_RegisterTaskType(void) {
    // The parameter events are the parameter module's, made at its start, so the rows are built here;
    // the daemon's list is empty.
    const QTaskHandlerRow atDaemon[] = {
        {QTASK_EVENT_CREATE, TelnetDaemon_Create},
        {QTASK_EVENT_DELETE, TelnetDaemon_Delete},
        {QTASK_EVENT_RUN, TelnetDaemon_Run},
        {TaskParams_GetUpdateInternalDataEvent(), TelnetDaemon_UpdateInternalData},
    };
    const TaskTypeDesc tDesc = {"TelnetDaemon", (int32)sizeof(QTask), QTask_GetBaseType(), TASKTYPEDESC_NONE,
                                TASKTYPEDESC_TABLE(atDaemon), TASKFILES_SAVE_ALL, &telnet_ptDaemonList};
    telnet_eDaemonType = TaskTypeDesc_Register(&tDesc);
}

void TelnetDaemon_UnregisterTaskType(void) { TaskTypeDesc_Unregister(&telnet_eDaemonType); }
