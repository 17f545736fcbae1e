// The network debug console (see netdebug.h). Main thread only. Invariant: netdebug.nConsoleId is
// the channel's id while it exists and -1 otherwise; every print pushes it around its text, so the
// active channel of the caller is the same afterwards.
#include "net/netdebug.h"

#include <cstdarg>
#include <cstdio>

#include "app/debugconsole.h"
#include "app/flow.h"
#include "app/timer.h"
#include "game/options/netconfig.h"
#include "net/netclient.h"
#include "net/netgameslots.h"
#include "net/netmanagerinternal.h"
#include "net/network.h"

// Writes the network manager's live state as text into one debug console channel, whose id is the
// only state kept here. Open has to make the channel before anything shows; until then, and after
// Close, the print functions return without output. The reports draw on the manager's counters,
// the transport's statistics and the client records, and reach the channel through NetDebug_Print
// and NetDebug_Printf. The visibility test is a game slot that may be empty, so it is checked
// before each use.
static struct {
    int32 nConsoleId;
} netdebug = {-1};

void NetDebug_Open(void) {
    // The channel list exists once the engine made "Default"; before that there is nothing to add to.
    if (netdebug.nConsoleId != -1 || DebugConsole_GetDefaultId() == 0) return;
    netdebug.nConsoleId = DebugConsole_Alloc(NETDEBUG_CONSOLE_NAME, NETDEBUG_CONSOLE_LINES);
}

void NetDebug_Close(void) {
    // The id kept here could outlive a channel that was freed elsewhere, so it is checked before
    // DeAlloc gets it.
    if (netdebug.nConsoleId != -1 && DebugConsole_Exists(netdebug.nConsoleId)) DebugConsole_DeAlloc(netdebug.nConsoleId);
    // Reset even when the channel was already gone, since Open does nothing while the id is not
    // -1.
    netdebug.nConsoleId = -1;
}

int32 NetDebug_GetConsoleId(void) { return netdebug.nConsoleId; }

static bool NetDebug_IsUp(void) { return netdebug.nConsoleId != -1 && DebugConsole_Exists(netdebug.nConsoleId); }

void NetDebug_Print(const char* zText) {
    if (!NetDebug_IsUp()) return;
    DebugConsole_Push(netdebug.nConsoleId);
    DebugConsole_Print(zText);
    DebugConsole_Pop();
}

void NetDebug_Printf(const char* zFormat, ...) {
    // Leaves before va_start, so this path needs no va_end.
    if (!NetDebug_IsUp()) return;
    va_list tArgs;
    va_start(tArgs, zFormat);
    DebugConsole_Push(netdebug.nConsoleId);
    DebugConsole_VPrintf(zFormat, tArgs);
    DebugConsole_Pop();
    va_end(tArgs);
}

void NetDebug_Clear(void) {
    if (NetDebug_IsUp()) DebugConsole_Clear(netdebug.nConsoleId, 0);
}

void NetDebug_PrintSend(uint32 nCode, int32 nDestination, int32 nBytes, int isGuaranteed) {
    // NetDebug_Printf tests this too; testing first spares decoding the code on each send while
    // there is no channel.
    if (!NetDebug_IsUp()) return;
    char zCode[5];
    GameMsg_CodeText(nCode, zCode);
    // The destination is printed in hex, so -1 shows as ffffffff.
    NetDebug_Printf("Sending: %d, %c%c%c%c, to %x, %d bytes, %s\n", Flow_GetFrames(), zCode[0], zCode[1], zCode[2],
                    zCode[3], (uint32)nDestination, nBytes, isGuaranteed ? "Guaranteed" : "");
}

// Whether the local player is seen by any other player within the two visibility distances.
static bool NetDebug_IsLocalSeen(void) {
    const NetGameSlots* g = NetGame_GetSlots();
    NetworkClient* ptLocal = NetManager_FindClientById(NetManager_GetLocalId());
    // Without a visibility test or a local player's record the answer is "not seen", which the
    // statistics print as priority L.
    if (!g->pfIsVisible || !ptLocal) return false;
    for (NetworkClient* p = NetManager_GetClient(); p; p = NetManager_GetNextClient(p))
        if (p != ptLocal && g->pfIsVisible(ptLocal, p, NETCLIENT_NEAR_RANGE, NETCLIENT_FAR_RANGE)) return true;
    return false;
}

// The per-code reports end their lines with CR LF for the log file; on the console a CR would
// restart the line and wipe it, so the line ends there with the LF alone.
static void NetDebug_PrintReportLine(const char* zText) {
    char z[256];
    int32 n = 0;
    // Stops at 255 characters to leave room for the terminator; longer text is cut. Only a CR
    // directly before an LF is dropped: "a\r\n" becomes "a\n", while a lone CR is kept. Reading
    // p[1] stays inside the string because p[0] is not its end.
    for (const char* p = zText; *p && n < (int32)sizeof(z) - 1; p++)
        if (!(p[0] == '\r' && p[1] == '\n')) z[n++] = *p;
    z[n] = 0;
    NetDebug_Print(z);
}

void NetDebug_PrintStatistics(void) {
    if (!NetDebug_IsUp()) return;
    NetManager_PrintCounters(NetManager_GetCounters(0), "RECEIVE", NetDebug_PrintReportLine);
    NetManager_PrintCounters(NetManager_GetCounters(1), "SEND", NetDebug_PrintReportLine);
    const NetworkStatistics* ptStats = Network_GetStatistics();
    // The setting counts lost messages per thousand: 50 means one in twenty.
    if (NetConfig_tSettings.nPacketLoss > 0) {
        NetDebug_Print("\nADDED PACKET LOSS ON SEND");
        NetDebug_Printf("\nLosing %d/1000. Sent=%d. Lost=%d\n", NetConfig_tSettings.nPacketLoss, ptStats->nPassed,
                        ptStats->nLost);
    } else {
        NetDebug_Print("\nNO ADDED PACKET LOSS ON SEND");
    }
    NetDebug_Print("\nNO ADDED PACKET LOSS ON RECEIVE");
    Network_PrintStatistics(NetDebug_Print);
    NetDebug_Printf("\nLast received time=%d. Timer=%d", (int32)NetManager_tState.nLastReceived, (int32)Timer_GetTime());
    // Only a pure client has these lines; a machine that also runs a server skips them. The 0 is
    // the server's id.
    if (NetManager_tState.ptClient && !NetManager_tState.ptServer) {
        NetDebug_Printf("\nInbound g-queue from server: %d", Network_CountKeptFrom(NetManager_tState.ptClient, 0));
        NetDebug_Printf("\nOutbound q-queue to server: %d", Network_CountQueuedTo(NetManager_tState.ptClient, 0));
    }
    NetDebug_Printf("\nGlobal priority: %c", NetDebug_IsLocalSeen() ? 'H' : 'L');
    NetDebug_Print("\n");
}

char NetDebug_VisibilityLetter(NetworkClient* p) {
    NetworkClient* ptServerPlayer = NetManager_FindClientById(0);
    // Tested before the slot, so a missing server player gives N even when no visibility test is
    // installed.
    if (!ptServerPlayer) return 'N';
    const NetGameSlots* g = NetGame_GetSlots();
    if (!g->pfIsVisible) return '-';
    return g->pfIsVisible(ptServerPlayer, p, ptServerPlayer->vNearRange, ptServerPlayer->vFarRange) ? 'H' : 'L';
}

void NetDebug_PrintPlayer(NetworkClient* p) {
    if (!NetDebug_IsUp()) return;
    const int64 nNow = Timer_GetTime();
    const char cSeen = NetDebug_VisibilityLetter(p);
    const int32 nNear = NetworkClient_GetUpdateInterval(p), nFar = NetworkClient_GetFarUpdateInterval(p);
    if (NetworkClient_IsLocal(p)) {
        // A negative time means no own update yet and is shown as -1; subtracting it would give a
        // false age, such as 5001 ms for -1 at time 5000.
        int32 nSince = p->nLastOwnUpdate < 0 ? -1 : (int32)(nNow - p->nLastOwnUpdate);
        NetDebug_Printf("L:%c[%d]%s:[posdt= %d ms][b %d %d-%d]\n", cSeen, p->nNetworkId, p->zName, nSince, p->nBandwidth,
                        nNear, nFar);
        return;
    }
    NetworkContext* ptContext = NetManager_GetContext();
    // Stays empty when there is no context or the id has no address, so the line then shows "[]".
    char zAddress[32] = "";
    if (ptContext && Network_GetAddressOfId(ptContext, p->nNetworkId))
        Network_GetAddressText(ptContext, p->nNetworkId, sizeof(zAddress), zAddress);
    NetDebug_Printf("R:%c[%d]%s:[pdt=%3d ms][since=%3d][%s][g_o %d][g_i %d][b %d %d-%d]\n", cSeen, p->nNetworkId,
                    p->zName, NetworkClient_GetExpectedInterval(p), (int32)(nNow - p->nLastHeard), zAddress,
                    ptContext ? Network_CountQueuedTo(ptContext, p->nNetworkId) : 0,
                    ptContext ? Network_CountKeptFrom(ptContext, p->nNetworkId) : 0, p->nBandwidth, nNear, nFar);
}
