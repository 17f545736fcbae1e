// The remote administration console (see consoled.h): logins, sessions per console address, the
// lines run as "sv" and "lo" evaluations with their answers sent back to the console that typed
// them. Main thread only: the hook runs inside the server's receive pass. There is one Consoled
// task at most, so its sessions live in this module while the task exists.
#include "net/consoled.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "app/app.h"
#include "app/timer.h"
#include "base/bytes.h"
#include "game/options/netconfig.h"
#include "net/netcommand.h"
#include "net/netlog.h"
#include "net/netmanager.h"
#include "net/network.h"

// Turns datagrams into console lines and keeps one session per sender. The hook cuts the text out
// of a datagram and passes it to Consoled_HandleLine, which takes it as a password when the sender
// has no session and evaluates it otherwise. During an evaluation isActive and tActive name the
// console that typed the line, and Consoled_Send and Consoled_ConfigListMessage go by them.
// Creating the task installs the hook, running it removes idle sessions, and deleting it clears
// the state and takes the hook out.
#define CONSOLED_LINE_SIZE 512

struct ConsoledUser {
    SOCKADDR_IN tAddress;
    int64 nLastLine;
};

// Counted by address without the port, so consoles on different ports of one address share their
// wrong tries.
struct ConsoledTries {
    uint32 nAddress;
    int64 nWindowStart;
    int32 nCount;
};

static struct {
    uint16 eType;
    QTask* ptTask;
    std::vector<ConsoledUser> tUsers;
    std::vector<ConsoledTries> tTries;
    int isActive;
    // Meaningful only while isActive is set; afterwards it still holds the last console's address.
    SOCKADDR_IN tActive;
    int64 nLastCheck;
    int32 nCheckPeriod, nIdleTimeOut;
} consoled;

// The port counts too, so two consoles at one address have separate sessions. Comparing field by
// field keeps the other bytes of the structure out of it.
static bool SameAddress(const SOCKADDR_IN* a, const SOCKADDR_IN* b) {
    return a->sin_addr == b->sin_addr && a->sin_port == b->sin_port;
}

static void Consoled_Answer(const char* zText, const SOCKADDR_IN* ptTo) {
    Network_SendConsoleText(NetManager_GetContext(), zText, ptTo);
}

/*
==============================================================================
USERS
==============================================================================
*/
static ConsoledUser* Consoled_FindUser(const SOCKADDR_IN* ptAddress) {
    // The returned pointer leads into the vector and is good only until a user is added or
    // removed.
    for (ConsoledUser& t : consoled.tUsers)
        if (SameAddress(&t.tAddress, ptAddress)) return &t;
    return nullptr;
}

int32 Consoled_CountUsers(void) { return (int32)consoled.tUsers.size(); }

// Removes the first user silent for longer than the idle time-out; whether one was removed.
static bool Consoled_TimeOutUser(void) {
    int64 nNow = Timer_GetTime();
    for (size_t i = 0; i < consoled.tUsers.size(); i++) {
        // With a time-out of 300000 ms a user silent for exactly that long stays, and one silent
        // for 300001 ms goes.
        if (nNow - consoled.tUsers[i].nLastLine <= consoled.nIdleTimeOut) continue;
        // Copied out first, because erase destroys or overwrites the entry and the notice still
        // needs its address.
        SOCKADDR_IN tAddress = consoled.tUsers[i].tAddress;
        consoled.tUsers.erase(consoled.tUsers.begin() + (ptrdiff_t)i);
        Consoled_Answer("Timed out, please log in again", &tAddress);
        NetManager_Log("Consoled: User timed out\n");
        return true;
    }
    return false;
}

bool Consoled_CheckPassword(const char* zLine) {
    const char* zPassword = NetConfig_tSettings.zRConPassword;
    // The test for an empty password comes first: without it an empty line would equal an unset
    // password and log its sender in.
    bool isOk = zPassword[0] && strcmp(zLine, zPassword) == 0;
    NetManager_Log(isOk ? "Authentication OK\n" : "Authentication failed\n");
    return isOk;
}

// Wrong passwords per address: a few a minute, then the address is refused until the window ends.
static ConsoledTries* Consoled_Tries(uint32 nAddress) {
    int64 nNow = Timer_GetTime();
    for (ConsoledTries& t : consoled.tTries)
        if (t.nAddress == nAddress) {
            // The window starts with an address's first attempt and does not slide: one begun at 0
            // still counts a try at 59999 ms, while a try at 60000 ms opens a new window with the
            // count at 0.
            if (nNow - t.nWindowStart >= CONSOLED_PASSWORD_WINDOW) t.nWindowStart = nNow, t.nCount = 0;
            return &t;
        }
    consoled.tTries.push_back(ConsoledTries{nAddress, nNow, 0});
    return &consoled.tTries.back();
}

/*
==============================================================================
LINES
==============================================================================
*/
void Consoled_HandleLine(const char* zLine, const SOCKADDR_IN* ptFrom) {
    ConsoledUser* ptUser = Consoled_FindUser(ptFrom);
    if (!ptUser) {
        // A password attempt: never written to the log.
        ConsoledTries* ptTries = Consoled_Tries(ptFrom->sin_addr);
        // The fifth wrong password brings the count to 5, so a sixth attempt in the same window is
        // turned away before any comparison, even if it is right.
        if (ptTries->nCount >= CONSOLED_PASSWORD_TRIES) {
            NetManager_Log("Consoled: Too many failed logins from one address\n");
            Consoled_Answer("Too many attempts, try again later", ptFrom);
            return;
        }
        if (!Consoled_CheckPassword(zLine)) {
            ptTries->nCount++;
            NetManager_Log("Unauthenticated user accessing console\n");
            Consoled_Answer("Please enter password + <enter>", ptFrom);
            return;
        }
        char zAnswer[96];
        snprintf(zAnswer, sizeof(zAnswer), "Access granted to ZUL2 server (v.%s)", App_GetVersionString());
        Consoled_Answer(zAnswer, ptFrom);
        // The password line only opens the session; evaluation starts with the next line.
        consoled.tUsers.push_back(ConsoledUser{*ptFrom, Timer_GetTime()});
        NetManager_Log("Consoled: User added\n");
        return;
    }
    // The address is in network order, so its bytes in memory are already the four parts in
    // printing order; the port has to be converted.
    const uint8* p = (const uint8*)&ptFrom->sin_addr;
    NetManager_Logf("Consoled: '%s' run from %u.%u.%u.%u:%d\n", zLine, p[0], p[1], p[2], p[3], ntohs_ws(ptFrom->sin_port));
    // Set around the evaluation so that output produced during it finds its way back to this
    // console.
    consoled.isActive = 1;
    consoled.tActive = *ptFrom;
    if (strcmp(zLine, "ilzy") == 0)
        Consoled_Answer("HGUUDJSMR!", ptFrom);
    else
        NetworkCommand_ParseConfigLine(zLine);
    // From here on Consoled_Send drops its text again until another line is run.
    consoled.isActive = 0;
    // The line may have ended the session (a time-out runs only in Run): look the user up again.
    if (ConsoledUser* ptAgain = Consoled_FindUser(ptFrom)) ptAgain->nLastLine = Timer_GetTime();
}

void Consoled_DatagramHook(const uint8* pData, int32 nLength, const SOCKADDR_IN* ptFrom) {
    // The length is tested before the first byte is read, so an empty datagram is never looked
    // into.
    if (nLength < 1 || pData[0] != '/' || !consoled.ptTask) return;
    char zLine[CONSOLED_LINE_SIZE];
    // One byte is kept for the terminator: a datagram of 600 bytes has 599 of text, of which 511
    // are kept.
    int32 n = nLength - 1 < CONSOLED_LINE_SIZE - 1 ? nLength - 1 : CONSOLED_LINE_SIZE - 1;
    memcpy(zLine, pData + 1, (size_t)n);
    zLine[n] = 0;
    size_t nText = strlen(zLine);  // a zero byte inside ends the line
    // A trailing line end would make the whole-text password comparison fail, so one is removed.
    if (nText > 0 && zLine[nText - 1] == '\n') zLine[--nText] = 0;
    Consoled_HandleLine(zLine, ptFrom);
}

int Consoled_IsActive(void) { return consoled.isActive; }
const SOCKADDR_IN* Consoled_GetAddress(void) { return &consoled.tActive; }

void Consoled_Send(const char* zText) {
    if (consoled.isActive) Consoled_Answer(zText, &consoled.tActive);
}

void Consoled_ConfigListMessage(GMList* ptList) {
    // Cleared first, so a list that no console asked for carries zeros, and so do the bytes behind
    // the eight filled below.
    memset(ptList->aConsole, 0, sizeof(ptList->aConsole));
    ptList->isRedirect = (uint8)consoled.isActive;
    if (!consoled.isActive) return;
    NetManager_Log("Consoled_ConfigListMessage: Console eval observed\n");
    // The socket address as it stands on the wire: family, port (network order), address.
    uint16 nFamily = consoled.tActive.sin_family;
    Bytes_Put16(ptList->aConsole, nFamily);
    memcpy(ptList->aConsole + 2, &consoled.tActive.sin_port, 2);
    memcpy(ptList->aConsole + 4, &consoled.tActive.sin_addr, 4);
}

/*
==============================================================================
THE TASK
==============================================================================
*/
static void Consoled_Create(QTask* ptQTask, void* pxContext) {
    const ConsoledCreate* pt = (const ConsoledCreate*)pxContext;
    consoled.ptTask = ptQTask;
    consoled.tUsers.clear();
    consoled.isActive = 0;
    // Without a context the defaults equal the values NetManager_CreateConsoledTask passes.
    consoled.nCheckPeriod = pt ? pt->nCheckPeriod : 20000;
    consoled.nIdleTimeOut = pt ? pt->nIdleTimeOut : 300000;
    consoled.nLastCheck = Timer_GetTime();
    Network_SetConsoleHook(Consoled_DatagramHook, '/');
    NetManager_Log("Consoled created\n");
}

static void Consoled_Run(QTask*) {
    // Sessions are only looked at once per period, so with 20000 and 300000 ms a silent one can
    // last until about 320000 ms.
    if (Timer_GetTime() - consoled.nLastCheck <= consoled.nCheckPeriod) return;
    // Each call removes one user at most, since erasing shifts the entries behind it; the loop
    // repeats until none is left to remove.
    while (Consoled_TimeOutUser()) {
    }
    consoled.nLastCheck = Timer_GetTime();
}

static void Consoled_Delete(QTask*) {
    consoled.tUsers.clear();
    consoled.tTries.clear();
    consoled.isActive = 0;
    // A null task makes the hook ignore datagrams and lets NetManager_CreateConsoledTask make a
    // new one.
    consoled.ptTask = nullptr;
    Network_SetConsoleHook(nullptr, 0);
    NetManager_Log("Consoled was shut down\n");
}

void Consoled_RegisterTaskType(void) {
    // The task is a bare QTask: its state is in the module's structure, which is why a second task
    // at the same time would share it.
    consoled.eType = QTaskType_New("Consoled", (int32)sizeof(QTask), QTask_GetBaseType(), 0, 0);
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, Consoled_Create},
        {QTASK_EVENT_RUN, Consoled_Run},
        {QTASK_EVENT_DELETE, Consoled_Delete},
    };
    QTASK_LINK_HANDLERS(consoled.eType, atRows);
}

void Consoled_UnregisterTaskType(void) { QTaskType_Delete(consoled.eType); }

QTask* Consoled_New(QTask* ptParent, const ConsoledCreate* ptCreate) {
    // Copied because QTask_New takes a context that is not const; ptCreate must not be null.
    ConsoledCreate t = *ptCreate;
    return QTask_New(ptParent, consoled.eType, &t, __FILE__, __LINE__);
}

QTask* Consoled_Find(void) { return consoled.ptTask; }

QTask* NetManager_CreateConsoledTask(void) {
    // Calling this again while the task exists returns that task; without a manager or when not
    // hosting, nothing is created.
    if (!NetManager_Get() || !NetManager_IsServer() || consoled.ptTask) return consoled.ptTask;
    ConsoledCreate t{20000, 300000};
    return Consoled_New(NetManager_Get(), &t);
}
