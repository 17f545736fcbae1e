// The server browser's list client: its own non-blocking UDP socket, the list of servers with their
// status values, and the state machine of one search (list transfer or LAN search, then status
// queries, a few at a time). Only the endpoints named in serverlist.h are ever sent to.
#include "platform/serverlist/serverlist.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "platform/sockets/sockets.h"

// Runs one server search at a time over a non-blocking UDP socket, driven by repeated
// ServerList_Think calls. A starting call sends the list request or the LAN queries and sets the
// state; ServerList_Think then hands arriving datagrams to ServerList_Receive, ends late queries,
// sends waiting ones and decides whether the search is over. A server's eQuery goes from 1 to 2
// when its query is sent and back to 0 on an answer or timeout. Server pointers point into the
// tServers vector, so adding, removing or sorting can leave them stale.
struct ServerList {
    SOCKET hSocket;
    int nMaxQueries;
    char zGame[SLWIRE_VALUE_SIZE];
    ServerListStateCallback pfState;
    void* pxUser;
    int eState;
    std::vector<ServerListServer> tServers;
    SLWireAddress tMaster;
    int64_t nStarted;  // of the list request or the LAN search
    uint16_t nLanFirst, nLanLast;
    int nQueryMs, nListMs, nLanMs;
};

// Milliseconds of the steady clock: a change of the system time cannot stretch or cut a timeout.
// Only differences between two values mean anything.
static int64_t ServerList_Now(void) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

static void ServerList_SetState(ServerList* pt, int eState) {
    // The callback hears of changes only, and the new state is stored before it runs, so
    // ServerList_State called from it agrees with its argument.
    if (pt->eState == eState) return;
    pt->eState = eState;
    if (pt->pfState) pt->pfState(pt, eState, pt->pxUser);
}

ServerList* ServerList_New(int nMaxQueries, const char* zQueryGame, const char* zMasterGame, const char* zSecretKey,
                           ServerListStateCallback pfState, void* pxUser) {
    (void)zMasterGame;
    (void)zSecretKey;  // our service answers any browser: the key is kept for its peers
    WSADATA tData;
    if (WSAStartup(MAKEWORD_WS(1, 1), &tData) != 0) return nullptr;
    SOCKET h = ws::socket(AF_INET_WS, SOCK_DGRAM_WS, IPPROTO_UDP_WS);
    SOCKADDR_IN tAny{};
    tAny.sin_family = AF_INET_WS;
    unsigned long nOn = 1;
    // The order matters: the invalid socket is caught before the later calls use it. Binding to
    // address 0 and port 0 lets the system pick a free port, and without the broadcast option the
    // system refuses a LAN search's sends to a broadcast address.
    if (h == INVALID_SOCKET || ws::bind(h, &tAny) == SOCKET_ERROR || ws::ioctlsocket(h, FIONBIO_WS, &nOn) != 0 ||
        ws::Sock_SetBroadcast(h, 1) != 0) {
        if (h != INVALID_SOCKET) ws::closesocket(h);
        WSACleanup();
        return nullptr;
    }
    // The parentheses zero the plain members, so the client starts in SERVERLIST_IDLE (0) without
    // a callback.
    ServerList* pt = new ServerList();
    pt->hSocket = h;
    // With a limit below 1 ServerList_Think would never send a query, and a search with waiting
    // servers would never end.
    pt->nMaxQueries = nMaxQueries < 1 ? 1 : nMaxQueries;
    snprintf(pt->zGame, sizeof(pt->zGame), "%s", zQueryGame ? zQueryGame : "");
    pt->pfState = pfState;
    pt->pxUser = pxUser;
    pt->nQueryMs = 2000;
    pt->nListMs = 5000;
    pt->nLanMs = 1500;
    return pt;
}

void ServerList_Free(ServerList* pt) {
    if (!pt) return;
    ws::closesocket(pt->hSocket);
    WSACleanup();
    delete pt;
}

void ServerList_SetTimes(ServerList* pt, int nQueryMs, int nListMs, int nLanMs) {
    pt->nQueryMs = nQueryMs;
    pt->nListMs = nListMs;
    pt->nLanMs = nLanMs;
}

uint16_t ServerList_GetLocalPort(const ServerList* pt) {
    SOCKADDR_IN t{};
    if (ws::getsockname(pt->hSocket, &t) != 0) return 0;
    return ntohs_ws(t.sin_port);
}

void ServerList_Halt(ServerList* pt) {
    // Values and pings already received stay. An answer that arrives after this is dropped,
    // because its server is no longer at eQuery 2.
    for (ServerListServer& t : pt->tServers) t.eQuery = 0;
    ServerList_SetState(pt, SERVERLIST_IDLE);
}

// The state is left alone: a client in SERVERLIST_QUERYING goes idle in the next ServerList_Think,
// which finds nothing pending.
void ServerList_Clear(ServerList* pt) { pt->tServers.clear(); }
int ServerList_State(const ServerList* pt) { return pt->eState; }

static void ServerList_Send(ServerList* pt, const char* z, uint32_t nAddress, uint16_t nPort) {
    SOCKADDR_IN tTo{};
    tTo.sin_family = AF_INET_WS;
    tTo.sin_port = htons_ws(nPort);
    tTo.sin_addr = nAddress;
    // The result is not looked at: a query that could not be sent ends by its timeout, like one
    // without an answer.
    ws::sendto(pt->hSocket, z, (int)strlen(z), &tTo);
}

static ServerListServer* ServerList_Find(ServerList* pt, uint32_t nAddress, uint16_t nPort) {
    for (ServerListServer& t : pt->tServers)
        if (t.nAddress == nAddress && t.nQueryPort == nPort) return &t;
    return nullptr;
}

// An endpoint already listed keeps its values and ping. The pointer holds only until the list next
// changes.
static ServerListServer* ServerList_Add(ServerList* pt, uint32_t nAddress, uint16_t nPort) {
    if (ServerListServer* p = ServerList_Find(pt, nAddress, nPort)) return p;
    ServerListServer t{};
    t.nAddress = nAddress;
    t.nQueryPort = nPort;
    t.nPing = SERVERLIST_NO_PING;
    pt->tServers.push_back(t);
    return &pt->tServers.back();
}

int ServerList_Update(ServerList* pt, const char* zMaster) {
    if (pt->eState != SERVERLIST_IDLE) return SERVERLIST_BUSY;
    // A host name is resolved here, which can block the caller. On failure tMaster and the state
    // stay as they were.
    if (!SLWire_ParseEndpoint(zMaster, SLWIRE_MASTER_PORT, &pt->tMaster)) return SERVERLIST_DNSERROR;
    // Room for the 6 characters of the head, up to 71 of the game name and the ending zero: 78 of
    // 80 bytes.
    char z[SLWIRE_VALUE_SIZE + 8];
    snprintf(z, sizeof(z), "\\list\\%s", pt->zGame);
    ServerList_Send(pt, z, pt->tMaster.nAddress, pt->tMaster.nPort);
    pt->nStarted = ServerList_Now();
    ServerList_SetState(pt, SERVERLIST_LISTXFER);
    return SERVERLIST_OK;
}

int ServerList_LANUpdate(ServerList* pt, uint32_t nBroadcast, uint16_t nFirstPort, uint16_t nLastPort) {
    if (pt->eState != SERVERLIST_IDLE) return SERVERLIST_BUSY;
    // The counter is wider than a port so that a last port of 65535 ends the loop; 16 bits would
    // wrap to 0 and go on. A first port of 0 sends nothing.
    for (uint32_t n = nFirstPort; n <= nLastPort && n != 0; n++) ServerList_Send(pt, "\\status\\", nBroadcast, (uint16_t)n);
    pt->nLanFirst = nFirstPort;
    pt->nLanLast = nLastPort;
    pt->nStarted = ServerList_Now();
    ServerList_SetState(pt, SERVERLIST_LANSEARCH);
    return SERVERLIST_OK;
}

int ServerList_AuxUpdate(ServerList* pt, uint32_t nAddress, uint16_t nQueryPort) {
    if (!SLWire_IsListable(nAddress, nQueryPort)) return SERVERLIST_SOCKETERROR;
    ServerListServer* ptServer = ServerList_Add(pt, nAddress, nQueryPort);
    // A query already sent (2) is left to run, so asking twice does not restart its clock.
    if (ptServer->eQuery == 0) ptServer->eQuery = 1;
    if (pt->eState == SERVERLIST_IDLE) ServerList_SetState(pt, SERVERLIST_QUERYING);
    return SERVERLIST_OK;
}

// One datagram from outside: a list reply from the service we asked, or a status answer.
static void ServerList_Receive(ServerList* pt, const uint8_t* pData, int nLength, const SOCKADDR_IN* ptFrom) {
    uint16_t nPort = ntohs_ws(ptFrom->sin_port);
    int64_t nNow = ServerList_Now();
    if (pt->eState == SERVERLIST_LISTXFER && ptFrom->sin_addr == pt->tMaster.nAddress && nPort == pt->tMaster.nPort) {
        static SLWireAddress atList[SLWIRE_MAX_SERVERS];
        int nCount = SLWire_ReadList(pData, nLength, atList, SLWIRE_MAX_SERVERS);
        // A malformed reply does not end the wait; a good one may still come before nListMs runs
        // out.
        if (nCount < 0) return;
        // Servers known from before are queued again too, so a second update refreshes them.
        for (int i = 0; i < nCount; i++) ServerList_Add(pt, atList[i].nAddress, atList[i].nPort)->eQuery = 1;
        ServerList_SetState(pt, SERVERLIST_QUERYING);
        return;
    }
    ServerListServer* ptServer = ServerList_Find(pt, ptFrom->sin_addr, nPort);
    int64_t nSent = 0;
    if (ptServer && ptServer->eQuery == 2) {
        nSent = ptServer->nSent;
    } else if (pt->eState == SERVERLIST_LANSEARCH && nPort >= pt->nLanFirst && nPort <= pt->nLanLast &&
               SLWire_IsListable(ptFrom->sin_addr, nPort)) {
        if (ptServer && ptServer->nPing != SERVERLIST_NO_PING) return;  // answered this search already
        // A LAN answer has no query of its own to be timed from, so its ping counts from the start
        // of the search.
        nSent = pt->nStarted;
        if ((int)pt->tServers.size() >= SLWIRE_MAX_SERVERS) return;
        ptServer = ServerList_Add(pt, ptFrom->sin_addr, nPort);
    } else {
        return;
    }
    // Static to keep about 26 KB off the stack. Every client shares it, as it does the buffers of
    // the list reply and of ServerList_Think, so clients must be driven from one thread.
    static SLWirePair atPairs[SLWIRE_MAX_PAIRS];
    int isFinal = 0;
    int nPairs = SLWire_ReadPairs(pData, nLength, atPairs, SLWIRE_MAX_PAIRS, &isFinal);
    if (nPairs < 0) return;
    // Replaces the old values as a whole, so a key missing from the new answer is gone.
    ptServer->tValues.assign(atPairs, atPairs + nPairs);
    int64_t nPing = nNow - nSent;
    // Held within 0 to 9998, so a measured ping never looks like SERVERLIST_NO_PING: 12000 ms is
    // kept as 9998.
    ptServer->nPing = nPing < 0 ? 0 : nPing >= SERVERLIST_NO_PING ? SERVERLIST_NO_PING - 1 : (int32_t)nPing;
    ptServer->eQuery = 0;
}

void ServerList_Think(ServerList* pt) {
    static uint8_t aBuffer[SLWIRE_DATAGRAM];
    // The cap of 1000 reads keeps a stream of datagrams from holding the caller here.
    for (int nRead = 0; nRead < 1000 && Sock_PollRead(pt->hSocket, 0) == 1; nRead++) {
        SOCKADDR_IN tFrom{};
        int n = ws::recvfrom(pt->hSocket, aBuffer, (int)sizeof(aBuffer), &tFrom);
        if (n == SOCKET_ERROR) {
            if (WSAGetLastError() == WSAECONNRESET) continue;  // an earlier query to a closed port
            break;
        }
        if (n > 0) ServerList_Receive(pt, aBuffer, n, &tFrom);
    }
    int64_t nNow = ServerList_Now();
    int nOut = 0;
    // Late queries end before new ones are sent, so their places are reused in the same call: with
    // a limit of 10, 10 out and 3 late, nOut is 7 and 3 more can go.
    for (ServerListServer& t : pt->tServers) {
        if (t.eQuery == 2 && nNow - t.nSent > pt->nQueryMs) {
            t.eQuery = 0;
            t.nPing = SERVERLIST_NO_PING;
        }
        if (t.eQuery == 2) nOut++;
    }
    for (ServerListServer& t : pt->tServers) {
        if (nOut >= pt->nMaxQueries) break;
        if (t.eQuery != 1) continue;
        ServerList_Send(pt, "\\status\\", t.nAddress, t.nQueryPort);
        t.eQuery = 2;
        t.nSent = nNow;
        nOut++;
    }
    bool isPending = false;
    // Checked after the sending, so waiting and sent queries both keep the search open.
    for (const ServerListServer& t : pt->tServers) isPending = isPending || t.eQuery != 0;
    switch (pt->eState) {
        case SERVERLIST_LISTXFER:
            if (nNow - pt->nStarted > pt->nListMs) ServerList_SetState(pt, SERVERLIST_IDLE);
            break;
        case SERVERLIST_LANSEARCH:
            // The number of answers is not known in advance, so a LAN search runs its full time,
            // and longer while a query is still open.
            if (nNow - pt->nStarted > pt->nLanMs && !isPending) ServerList_SetState(pt, SERVERLIST_IDLE);
            break;
        case SERVERLIST_QUERYING:
            // An empty list reply ends here in the same call that read it, unless an older query
            // is open.
            if (!isPending) ServerList_SetState(pt, SERVERLIST_IDLE);
            break;
        default: break;
    }
}

int ServerList_Count(const ServerList* pt) { return (int)pt->tServers.size(); }
ServerListServer* ServerList_Get(ServerList* pt, int nIndex) {
    // The cast turns a negative index into a huge one, so a single comparison covers both ends.
    if ((unsigned)nIndex >= pt->tServers.size()) return nullptr;
    return &pt->tServers[(size_t)nIndex];
}
void ServerList_Remove(ServerList* pt, int nIndex) {
    if ((unsigned)nIndex >= pt->tServers.size()) return;
    // Later servers move down by one index, so a loop that removes several should run from the
    // end.
    pt->tServers.erase(pt->tServers.begin() + nIndex);
}

const char* Server_GetStringValue(const ServerListServer* pt, const char* zKey, const char* zDefault) {
    if (!pt) return zDefault;
    // The text belongs to the server's tValues and is lost with its next answer or when the server
    // leaves the list.
    const char* z = SLWire_Find(pt->tValues.data(), (int)pt->tValues.size(), zKey);
    return z ? z : zDefault;
}

int Server_GetIntValue(const ServerListServer* pt, const char* zKey, int nDefault) {
    // The measured ping hides any "ping" value the server sent. A server without an answer gives
    // 9999, not nDefault.
    if (pt && strcasecmp(zKey, "ping") == 0) return pt->nPing;
    const char* z = Server_GetStringValue(pt, zKey, nullptr);
    if (!z) return nDefault;
    // Text without a leading number gives 0 rather than nDefault, and "16abc" gives 16.
    long n = strtol(z, nullptr, 10);  // a value from outside: clamped, never overflowed
    return n > 0x7FFFFFFFL ? 0x7FFFFFFF : n < -0x7FFFFFFFL ? -0x7FFFFFFF : (int)n;
}

void Server_GetAddress(const ServerListServer* pt, char* zOut, int nSize) {
    // Network order puts the first octet first in memory, so this reads correctly on either byte
    // order.
    const uint8_t* p = (const uint8_t*)&pt->nAddress;
    snprintf(zOut, (size_t)nSize, "%d.%d.%d.%d", p[0], p[1], p[2], p[3]);
}

void ServerList_Sort(ServerList* pt, bool isAscending, const char* zKey, int eCompare) {
    auto fLess = [&](const ServerListServer& a, const ServerListServer& b) {
        int n;
        if (eCompare == SERVERLIST_CMP_INT) {
            int x = Server_GetIntValue(&a, zKey, 0), y = Server_GetIntValue(&b, zKey, 0);
            n = x < y ? -1 : x > y ? 1 : 0;
        } else {
            n = strcasecmp(Server_GetStringValue(&a, zKey, ""), Server_GetStringValue(&b, zKey, ""));
        }
        // Equal servers compare false in both directions, as the sort requires, so ties keep their
        // order in a descending sort too.
        return isAscending ? n < 0 : n > 0;
    };
    std::stable_sort(pt->tServers.begin(), pt->tServers.end(), fLess);
}
