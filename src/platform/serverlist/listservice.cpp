// The list service's table of servers and its answers (see listservice.h). One socket, polled by
// its owner; nothing here blocks longer than the poll's time-out.
#include "platform/serverlist/listservice.h"

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/serverlist/qr.h"
#include "platform/serverlist/slwire.h"

// Keeps a table of game servers in memory, fed by their heartbeats and read out to browsers, over
// one non-blocking UDP socket. ListService_Poll reads the datagrams and passes each by its first
// key to the heartbeat or the list handler, then drops the servers that have been silent too long.
// An entry is identified by sender address and port together, so two servers on one machine are
// two entries. The work happens inside the caller's calls, with static buffers shared by all
// services, so polls must not run at the same time on several threads.
struct ListServiceEntry {
    SLWireAddress tAddress;
    char zGame[SLWIRE_VALUE_SIZE];
    // Milliseconds on the steady clock, which a change of the system's date does not move.
    int64_t nLastHeard;
};

struct ListService {
    SOCKET hSocket;
    std::vector<ListServiceEntry> tServers;
    // Counts list requests only; heartbeats are not limited.
    QRLimiter tLimiter;
    void (*pfLog)(const char* zLine);
};

static int64_t ListService_Now(void) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

static void ListService_Log(ListService* pt, const char* zWhat, const SLWireAddress& t) {
    if (!pt->pfLog) return;
    // The address is in network order, so its bytes in memory are already the dotted form: 127, 0,
    // 0, 1 for 127.0.0.1.
    const uint8_t* p = (const uint8_t*)&t.nAddress;
    char z[96];
    snprintf(z, sizeof(z), "%s %d.%d.%d.%d:%d\n", zWhat, p[0], p[1], p[2], p[3], t.nPort);
    pt->pfLog(z);
}

// The port is taken in host order, unlike the address. The new service is zeroed, so it logs
// nothing until ListService_SetLog is called.
ListService* ListService_Open(uint32_t nAddress, uint16_t nPort) {
    WSADATA tData;
    if (WSAStartup(MAKEWORD_WS(1, 1), &tData) != 0) return nullptr;
    SOCKET h = ws::socket(AF_INET_WS, SOCK_DGRAM_WS, IPPROTO_UDP_WS);
    SOCKADDR_IN tAt{};
    tAt.sin_family = AF_INET_WS;
    tAt.sin_port = htons_ws(nPort);
    tAt.sin_addr = nAddress;
    unsigned long nOn = 1;
    if (h == INVALID_SOCKET || ws::bind(h, &tAt) == SOCKET_ERROR || ws::ioctlsocket(h, FIONBIO_WS, &nOn) != 0) {
        if (h != INVALID_SOCKET) ws::closesocket(h);
        WSACleanup();
        return nullptr;
    }
    ListService* pt = new ListService();
    pt->hSocket = h;
    return pt;
}

void ListService_Close(ListService* pt) {
    if (!pt) return;
    ws::closesocket(pt->hSocket);
    WSACleanup();
    delete pt;
}

void ListService_SetLog(ListService* pt, void (*pfLog)(const char* zLine)) { pt->pfLog = pfLog; }

static void ListService_Expire(ListService* pt) {
    int64_t nNow = ListService_Now();
    // Walks from the end, so that an erase moves only entries already looked at.
    for (size_t i = pt->tServers.size(); i-- > 0;) {
        // Silence of exactly 180000 ms is still allowed; 180001 drops the server.
        if (nNow - pt->tServers[i].nLastHeard <= LISTSERVICE_EXPIRY) continue;
        // Logged before the erase, because the address is a reference into the entry about to go.
        ListService_Log(pt, "expired", pt->tServers[i].tAddress);
        pt->tServers.erase(pt->tServers.begin() + (ptrdiff_t)i);
    }
}

static void ListService_Heartbeat(ListService* pt, const SLWirePair* atPairs, int nPairs, const SLWireAddress& tFrom) {
    const char* zGame = SLWire_Find(atPairs, nPairs, "gamename");
    const char* zState = SLWire_Find(atPairs, nPairs, "statechanged");
    // This holds for the exit notice too: without a game name it is ignored.
    if (!zGame || !zGame[0]) return;
    // The table's size stands for "not found" in the tests below.
    size_t nFound = pt->tServers.size();
    for (size_t i = 0; i < pt->tServers.size(); i++)
        if (pt->tServers[i].tAddress.nAddress == tFrom.nAddress && pt->tServers[i].tAddress.nPort == tFrom.nPort) nFound = i;
    // "2" is the text of QR_STATE_EXITING as QR_SendHeartbeat writes it. An exit from a server
    // that is not listed changes nothing.
    if (zState && strcmp(zState, "2") == 0) {
        if (nFound == pt->tServers.size()) return;
        pt->tServers.erase(pt->tServers.begin() + (ptrdiff_t)nFound);
        ListService_Log(pt, "exiting", tFrom);
        return;
    }
    if (nFound == pt->tServers.size()) {
        // A full table turns new servers away, while those already in it go on refreshing their
        // entries.
        if (pt->tServers.size() >= LISTSERVICE_MAX_SERVERS) return;
        pt->tServers.push_back(ListServiceEntry{tFrom, {}, 0});
        ListService_Log(pt, "registered", tFrom);
    }
    // Taken only after push_back, which may move the entries. The name is rewritten on each
    // heartbeat, so a server that changes its game moves to the other list.
    ListServiceEntry& t = pt->tServers[nFound];
    snprintf(t.zGame, sizeof(t.zGame), "%s", zGame);
    t.nLastHeard = ListService_Now();
}

static void ListService_List(ListService* pt, const SLWirePair* atPairs, int nPairs, const SOCKADDR_IN* ptFrom) {
    if (!QR_Admit(&pt->tLimiter, ptFrom->sin_addr, LISTSERVICE_REPLIES, 1000)) return;
    // The request's first pair is the key "list" with the game's name as its value; the match is
    // exact, case included.
    const char* zGame = nPairs > 0 ? atPairs[0].zValue : "";
    static SLWireAddress atList[SLWIRE_MAX_SERVERS];
    int nCount = 0;
    for (const ListServiceEntry& t : pt->tServers)
        if (strcmp(t.zGame, zGame) == 0 && nCount < SLWIRE_MAX_SERVERS) atList[nCount++] = t.tAddress;
    static uint8_t aOut[SLWIRE_DATAGRAM];
    int nLength = SLWire_WriteList(atList, nCount, aOut, (int)sizeof(aOut));
    if (nLength > 0) ws::sendto(pt->hSocket, aOut, nLength, ptFrom);
}

int ListService_Poll(ListService* pt, int nTimeoutMs) {
    int nHandled = 0;
    static uint8_t aBuffer[SLWIRE_DATAGRAM];
    // Only the first look waits; later ones use 0, so the call drains what has arrived and
    // returns. With nTimeoutMs 50 and three datagrams queued, it handles the three without
    // sleeping.
    for (int nWait = nTimeoutMs; Sock_PollRead(pt->hSocket, nWait) == 1; nWait = 0) {
        SOCKADDR_IN tFrom{};
        int n = ws::recvfrom(pt->hSocket, aBuffer, (int)sizeof(aBuffer), &tFrom);
        if (n == SOCKET_ERROR) {
            // A reset only tells that an earlier reply met a closed port, so reading goes on;
            // other errors end this round.
            if (WSAGetLastError() == WSAECONNRESET) continue;
            break;
        }
        SLWireAddress tAddress{tFrom.sin_addr, ntohs_ws(tFrom.sin_port)};
        if (n <= 0 || !SLWire_IsListable(tAddress.nAddress, tAddress.nPort)) continue;
        SLWirePair atPairs[8];
        int nPairs = SLWire_ReadPairs(aBuffer, n, atPairs, 8, nullptr);
        if (nPairs < 1) continue;
        // Counts each datagram with at least one pair, even when its key is neither of the two
        // below.
        nHandled++;
        if (strcmp(atPairs[0].zKey, "heartbeat") == 0) ListService_Heartbeat(pt, atPairs, nPairs, tAddress);
        else if (strcmp(atPairs[0].zKey, "list") == 0) ListService_List(pt, atPairs, nPairs, &tFrom);
    }
    ListService_Expire(pt);
    return nHandled;
}

int ListService_Count(ListService* pt) {
    // Expires here as well, so the count is right even when no poll has run for a while.
    ListService_Expire(pt);
    return (int)pt->tServers.size();
}
