// Two measurements of the multiplayer transport on real loopback sockets.
//
// The two relays and the server's pass below run in rounds of 30 ticks, the three in turn.
//
// Relay: a server and 32 clients in one process. Each tick (30 Hz) every client sends the server
// its position (HNUP, non-guaranteed); the server reads them all and sends each client the other 31
// humans in one packed update (ZNUP). Prints the server's CPU time per tick and the bytes it sends
// per client per second (IP and UDP headers included), beside the same relay with unpacked
// updates (HNUP) as the reference.
//
// Server updates: the network server's own pass (Server_SendUpdates) with 34 players in view of
// each other (fake humans that move a little every pass), at 30 passes a second: the server's CPU
// time per pass and the bytes it sends each client per second, beside the bare relay above.
//
// Guaranteed delivery: one client sends 64-byte guaranteed messages to the server every 5 ms while
// each side drops 10% of the datagrams it receives; the same run again over ENet (reliable packets
// on one channel, the same loss through its receive hook), in rounds of 200 messages in which the
// two run in turn on their one connection each. Prints, for each, the bytes on the wire per
// delivered message (both directions, headers included) and the delivery latency (median, 95th
// and 99th percentile) over all rounds, the pairs of the rounds' p50, p99 and bytes, and checks
// that every message arrived once and in order.
#include <enet/enet.h>

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "../bench_process.h"
#include "app/app.h"
#include "app/timer.h"
#include "net/gamemsg.h"
#include "net/netlog.h"
#include "net/network.h"
#include "net/netgameslots.h"
#include "net/netmanager.h"
#include "net/networkserver.h"
#include "base/file.h"
#include "base/resource.h"
#include "script/script.h"
#include "support/network_rows.h"
#include "task/qtask.h"

static double NowMs(void) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
static double CpuMs(void) {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double)t.tv_sec * 1000.0 + (double)t.tv_nsec / 1e6;
}

/*
==============================================================================
OUR SOCKETS, COUNTED AND WITH RECEIVE LOSS
==============================================================================
*/
static int64 bench_nWireBytes, bench_nDatagrams;
static int32 bench_nLossPerMille;
static std::mt19937 bench_tRandom(1);

static int Bench_SendTo(SOCKET s, const uint8* p, int n, const SOCKADDR_IN* ptTo) {
    bench_nWireBytes += n + 28;
    bench_nDatagrams++;
    return ws::sendto(s, p, n, ptTo);
}
static int Bench_RecvFrom(SOCKET s, uint8* p, int nSize, SOCKADDR_IN* ptFrom) {
    for (;;) {
        int n = ws::recvfrom(s, p, nSize, ptFrom);
        if (n <= 0 || (int32)(bench_tRandom() % 1000) >= bench_nLossPerMille) return n;
    }
}
static SOCKET Bench_Open(void) {
    SOCKET s = ws::socket(AF_INET_WS, SOCK_DGRAM_WS, IPPROTO_UDP_WS);
    unsigned long nOn = 1;
    ws::ioctlsocket(s, FIONBIO_WS, &nOn);
    return s;
}
static int Bench_PollRead(SOCKET s) { return Sock_PollRead(s, 0); }
static int Bench_PollWrite(SOCKET s) { return Sock_PollWrite(s, 0); }
static const NetworkSocketOps bench_tOps = {Bench_Open,     ws::bind,      ws::closesocket, Bench_SendTo,
                                            Bench_RecvFrom, Bench_PollRead, Bench_PollWrite, WSAGetLastError};

/*
==============================================================================
OUR TRANSPORT: SERVER AND CLIENTS
==============================================================================
*/
struct BenchHost {
    NetworkContext* ptContext = nullptr;
    int32 nId = -1;
    std::vector<std::vector<uint8>> tReceived;
    std::vector<double> tReceivedAt;
    int64 nLastHeard = 0;
};

static int32 Bench_Callback(void* pxUser, int32 eCode, NetworkEvent* ptEvent) {
    BenchHost* p = (BenchHost*)pxUser;
    if (eCode == NETWORKMESSAGE_SERVER_CONNECTREQUEST) return NETWORKCONNECTIONRESPONSE_SUCCESS;
    if (eCode == NETWORKMESSAGE_CLIENT_CONNECTED) p->nId = ptEvent->nSenderId;
    if (eCode == NETWORKMESSAGE_DATA || eCode == NETWORKMESSAGE_GUARANTEEDDATA) {
        p->tReceived.emplace_back(ptEvent->pPayload, ptEvent->pPayload + ptEvent->nLength);
        p->tReceivedAt.push_back(NowMs());
    }
    return 0;
}
static void Bench_Touch(void* pxUser, int32) { ((BenchHost*)pxUser)->nLastHeard = (int64)NowMs(); }
static int64 Bench_LastHeard(void* pxUser, int32) { return ((BenchHost*)pxUser)->nLastHeard; }

static NetworkHooks Bench_Hooks(BenchHost* p) {
    NetworkHooks t{};
    t.pfCallback = Bench_Callback;
    t.pfTouchSender = Bench_Touch;
    t.pfGetLastHeard = Bench_LastHeard;
    t.pxUser = p;
    return t;
}

static BenchHost* bench_ptServer;
static void Bench_Sleep(uint32 n) {
    usleep(n * 1000);
    Network_ServerReceive(bench_ptServer->ptContext);
}

static int64 Bench_Clock(void) { return (int64)NowMs(); }

static bool Bench_StartServer(BenchHost* ptServer, int32 nPort) {
    NetworkHooks tHooks = Bench_Hooks(ptServer);
    ptServer->ptContext = Network_StartServer(nullptr, nPort, nullptr, 0, &tHooks);
    bench_ptServer = ptServer;
    return ptServer->ptContext != nullptr;
}

static bool Bench_Connect(BenchHost* ptClient, int32 nServerPort, int32 nClientPort) {
    NetworkHooks tHooks = Bench_Hooks(ptClient);
    NetworkContext* ptSearch =
        Network_FindServer(nullptr, &tHooks, htonl_ws(INADDR_LOOPBACK_WS), nServerPort, nClientPort);
    ptClient->ptContext = Network_StartClient(ptSearch, &tHooks);
    if (!ptClient->ptContext) return false;
    Network_PostLoadServerContact(ptClient->ptContext, 0, "");
    return ptClient->nId > 0;
}

/*
==============================================================================
RELAY
==============================================================================
*/
#define BENCH_CLIENTS 32
#define BENCH_TICKS 300

// A round's figures of one side: the server's CPU per tick and the bytes it sends per client per
// second.
struct BenchRound {
    std::vector<double> avCpuMs, avBytes;
};

struct BenchRelay {
    uint32 nCode = 0;
    BenchHost tServer;
    std::vector<BenchHost> tClients;
    GMHumanEntry atHumans[BENCH_CLIENTS + 1] = {};
    std::mt19937 tRandom{7};
    BenchRound tFigures;
};

static bool Bench_StartRelay(BenchRelay* r, uint32 nCode, int32 nPort) {
    r->nCode = nCode;
    r->tClients.resize(BENCH_CLIENTS);
    if (!Bench_StartServer(&r->tServer, nPort)) {
        printf("relay: no server socket\n");
        return false;
    }
    for (int32 i = 0; i < BENCH_CLIENTS; i++)
        if (!Bench_Connect(&r->tClients[(size_t)i], nPort, nPort + 100 + i * (NETWORK_CLIENT_PORTS + 1))) {
            printf("relay: client %d did not connect\n", i);
            return false;
        }
    return true;
}

// nTicks ticks of the relay; their server CPU and bytes are one round's figures.
static void Bench_RelayTicks(BenchRelay* r, int32 nTicks) {
    double vServerCpu = 0;
    int64 nServerBytes = 0;
    for (int32 nTick = 0; nTick < nTicks; nTick++) {
        // Every client moves a little and reports.
        for (int32 i = 0; i < BENCH_CLIENTS; i++) {
            BenchHost& c = r->tClients[(size_t)i];
            GMUpdate tOwn{};
            tOwn.nCount = 1;
            GMHumanEntry& e = tOwn.atEntries[0];
            e.nNetworkId = (uint8)c.nId;
            for (int k = 0; k < 3; k++) e.anPosition[k] = 4096 * 50 + (int32)(r->tRandom() % (4096 * 40));
            uint8 aMessage[8 + 64];
            memset(aMessage, 0, 8);
            int32 n = GameMsg_Encode(tOwn, GAMEMSG_CODE('H', 'N', 'U', 'P'), aMessage + 8, 64);
            Network_AddPacketToQueue(c.ptContext, n + 8, 0, 1, aMessage);
        }
        usleep(2000);
        double vStart = CpuMs();
        int64 nBytesBefore = bench_nWireBytes;
        r->tServer.tReceived.clear();
        Network_ServerReceive(r->tServer.ptContext);
        for (const std::vector<uint8>& t : r->tServer.tReceived) {
            GMUpdate tIn;
            if (t.size() < 8 || !GameMsg_Decode(&tIn, t.data() + 8, (int32)t.size() - 8) || tIn.nCount != 1) continue;
            r->atHumans[tIn.atEntries[0].nNetworkId] = tIn.atEntries[0];
        }
        GMUpdate* ptOut = new GMUpdate{};
        for (int32 i = 0; i < BENCH_CLIENTS; i++) {
            int32 nTo = r->tClients[(size_t)i].nId;
            ptOut->nCount = 0;
            for (int32 k = 1; k <= BENCH_CLIENTS; k++)
                if (k != nTo) ptOut->atEntries[ptOut->nCount++] = r->atHumans[k];
            uint8 aMessage[8 + 2048];
            memset(aMessage, 0, 8);
            int32 n = GameMsg_Encode(*ptOut, r->nCode, aMessage + 8, 2048);
            Network_AddPacketToQueue(r->tServer.ptContext, n + 8, nTo, 1, aMessage);
        }
        delete ptOut;
        vServerCpu += CpuMs() - vStart;
        nServerBytes += bench_nWireBytes - nBytesBefore;
        for (BenchHost& c : r->tClients) {
            c.tReceived.clear();
            Network_RunClient(c.ptContext);
        }
    }
    r->tFigures.avCpuMs.push_back(vServerCpu / nTicks);
    r->tFigures.avBytes.push_back((double)nServerBytes / nTicks / BENCH_CLIENTS * 30.0);
}

static void Bench_StopRelay(BenchRelay* r) {
    for (BenchHost& c : r->tClients)
        if (c.ptContext) Network_Stop(c.ptContext);
    if (r->tServer.ptContext) Network_Stop(r->tServer.ptContext);
}

/*
==============================================================================
GUARANTEED DELIVERY UNDER LOSS
==============================================================================
*/
#define BENCH_MESSAGES 1000
#define BENCH_INTERVAL_MS 5.0
#define BENCH_MESSAGE_SIZE 64
#define BENCH_LOSS_ROUNDS 5
// Our transport's first resend comes after 100 ms at the least (twice the ping, held to 100..1000).
#define BENCH_SHORTEST_RESEND_MS 100.0

struct BenchResult {
    double vBytesPerMessage, vMedian, vP95, vP99;
    // Shares of the messages by latency: delivered on arrival (under one send interval), held
    // behind an earlier message that was lost (under the shortest resend interval), later still.
    double vDirect, vHeld, vLate;
    int32 nDelivered;
    bool isInOrder;
    // What the figures are made from: every delivered message's latency (sorted), the wire bytes,
    // our transport's sends (new, resent, acknowledgements).
    std::vector<double> avLatency;
    int64 nBytes;
    int32 anSent[3];
};

// The figures from the latencies, the bytes and the messages delivered.
static void Bench_Figures(BenchResult* ptResult) {
    std::vector<double>& tLatency = ptResult->avLatency;
    std::sort(tLatency.begin(), tLatency.end());
    ptResult->vBytesPerMessage = ptResult->nDelivered ? (double)ptResult->nBytes / ptResult->nDelivered : 0;
    ptResult->vMedian = tLatency.empty() ? 0 : tLatency[tLatency.size() / 2];
    ptResult->vP95 = tLatency.empty() ? 0 : tLatency[tLatency.size() * 95 / 100];
    ptResult->vP99 = tLatency.empty() ? 0 : tLatency[tLatency.size() * 99 / 100];
    ptResult->vDirect = ptResult->vHeld = ptResult->vLate = 0;
    double vShare = tLatency.empty() ? 0.0 : 1.0 / (double)tLatency.size();
    for (double v : tLatency) {
        if (v < BENCH_INTERVAL_MS)
            ptResult->vDirect += vShare;
        else if (v < BENCH_SHORTEST_RESEND_MS)
            ptResult->vHeld += vShare;
        else
            ptResult->vLate += vShare;
    }
}

// The rounds of one side as one run.
static BenchResult Bench_Pool(const std::vector<BenchResult>& atRounds) {
    BenchResult t{};
    t.isInOrder = true;
    for (const BenchResult& r : atRounds) {
        t.avLatency.insert(t.avLatency.end(), r.avLatency.begin(), r.avLatency.end());
        t.nBytes += r.nBytes, t.nDelivered += r.nDelivered, t.isInOrder = t.isInOrder && r.isInOrder;
        for (int k = 0; k < 3; k++) t.anSent[k] += r.anSent[k];
    }
    Bench_Figures(&t);
    return t;
}

// The round's figures from the messages delivered from the nFirst on (the connection's earlier
// rounds delivered the ones before).
static void Bench_Summarise(const std::vector<double>& tSentAt, const std::vector<std::vector<uint8>>& tGot,
                            const std::vector<double>& tGotAt, size_t nFirst, int64 nBytes, BenchResult* ptResult) {
    std::vector<double> tLatency;
    ptResult->isInOrder = true;
    for (size_t i = nFirst; i < tGot.size(); i++) {
        uint32 nIndex;
        memcpy(&nIndex, tGot[i].data(), 4);
        ptResult->isInOrder = ptResult->isInOrder && nIndex == i;
        if (nIndex < tSentAt.size()) tLatency.push_back(tGotAt[i] - tSentAt[nIndex]);
    }
    ptResult->nDelivered = (int32)(tGot.size() - std::min(nFirst, tGot.size()));
    ptResult->nBytes = nBytes;
    ptResult->avLatency = tLatency;
    Bench_Figures(ptResult);
}

// Each side keeps one connection over its rounds; a round sends nMessages more on it, the loss on.
struct BenchOurs {
    BenchHost tServer, tClient;
    std::vector<double> tSentAt;
    bool isConnected = false;
};

static bool Bench_StartOurs(BenchOurs* o, int32 nPort) {
    o->isConnected = Bench_StartServer(&o->tServer, nPort) && Bench_Connect(&o->tClient, nPort, nPort + 100);
    if (!o->isConnected) printf("guaranteed: could not connect\n");
    return o->isConnected;
}

struct BenchEnet;
static void Bench_PumpEnet(BenchEnet* e);

// One pass of both ends (what arrives is recorded).
static void Bench_PumpOurs(BenchOurs* o) {
    if (!o || !o->isConnected) return;
    Network_ServerReceive(o->tServer.ptContext);
    Network_RunClient(o->tClient.ptContext);
}

// A round; the other side's link is kept alive meanwhile (ptIdle, its ends serviced each pass).
static BenchResult Bench_Ours(BenchOurs* o, int32 nMessages, BenchEnet* ptIdle) {
    BenchResult tResult{};
    if (!o->isConnected) return tResult;
    BenchHost& tServer = o->tServer;
    BenchHost& tClient = o->tClient;
    std::vector<double>& tSentAt = o->tSentAt;
    const size_t nFirst = tSentAt.size(), nLast = nFirst + (size_t)nMessages;
    bench_nWireBytes = 0;
    bench_nLossPerMille = 100;
    Network_ClearStatistics();
    double vStart = NowMs();
    while ((tServer.tReceived.size() < nLast) && NowMs() - vStart < 60000) {
        if (tSentAt.size() < nLast && NowMs() - vStart >= (double)(tSentAt.size() - nFirst) * BENCH_INTERVAL_MS) {
            uint8 a[BENCH_MESSAGE_SIZE] = {0};
            uint32 nIndex = (uint32)tSentAt.size();
            memcpy(a, &nIndex, 4);
            tSentAt.push_back(NowMs());
            Network_AddPacketToQueue(tClient.ptContext, sizeof(a), 0, 0, a);
            Network_HandleSendQueues(tClient.ptContext);
        }
        Bench_PumpOurs(o);
        Bench_PumpEnet(ptIdle);
        usleep(500);
    }
    bench_nLossPerMille = 0;
    Bench_Summarise(tSentAt, tServer.tReceived, tServer.tReceivedAt, nFirst, bench_nWireBytes, &tResult);
    const NetworkStatistics* ptStats = Network_GetStatistics();
    tResult.anSent[0] = ptStats->anSent[NETWORK_SEND_NEW], tResult.anSent[1] = ptStats->anSent[NETWORK_SEND_RESENT];
    tResult.anSent[2] = ptStats->anSent[NETWORK_SEND_ACK];
    return tResult;
}

static void Bench_StopOurs(BenchOurs* o) {
    if (o->tClient.ptContext) Network_Stop(o->tClient.ptContext);
    if (o->tServer.ptContext) Network_Stop(o->tServer.ptContext);
}

static int Bench_EnetIntercept(ENetHost*, ENetEvent*) {
    return (int32)(bench_tRandom() % 1000) < bench_nLossPerMille ? 1 : 0;
}

struct BenchEnet {
    ENetHost *ptServer = nullptr, *ptClient = nullptr;
    ENetPeer* ptPeer = nullptr;
    std::vector<double> tSentAt, tGotAt;
    std::vector<std::vector<uint8>> tGot;
    bool isConnected = false;
};

static bool Bench_StartEnet(BenchEnet* e, int32 nPort) {
    ENetAddress tAddress;
    tAddress.host = ENET_HOST_ANY;
    tAddress.port = (enet_uint16)nPort;
    e->ptServer = enet_host_create(&tAddress, 4, 1, 0, 0);
    e->ptClient = enet_host_create(nullptr, 1, 1, 0, 0);
    if (!e->ptServer || !e->ptClient) {
        printf("enet: no hosts\n");
        return false;
    }
    enet_address_set_host(&tAddress, "127.0.0.1");
    e->ptPeer = enet_host_connect(e->ptClient, &tAddress, 1, 0);
    ENetEvent tEvent;
    for (int i = 0; i < 200 && !e->isConnected; i++) {
        while (enet_host_service(e->ptServer, &tEvent, 0) > 0) {
        }
        while (enet_host_service(e->ptClient, &tEvent, 0) > 0)
            e->isConnected = e->isConnected || tEvent.type == ENET_EVENT_TYPE_CONNECT;
        usleep(5000);
    }
    if (!e->isConnected) {
        printf("enet: did not connect\n");
        return false;
    }
    e->ptServer->intercept = Bench_EnetIntercept;
    e->ptClient->intercept = Bench_EnetIntercept;
    return true;
}

// One pass of both ends (what arrives is recorded).
static void Bench_PumpEnet(BenchEnet* e) {
    if (!e || !e->isConnected) return;
    ENetEvent tEvent;
    while (enet_host_service(e->ptServer, &tEvent, 0) > 0) {
        if (tEvent.type != ENET_EVENT_TYPE_RECEIVE) continue;
        e->tGot.emplace_back(tEvent.packet->data, tEvent.packet->data + tEvent.packet->dataLength);
        e->tGotAt.push_back(NowMs());
        enet_packet_destroy(tEvent.packet);
    }
    while (enet_host_service(e->ptClient, &tEvent, 0) > 0) {
    }
}

// A round; the other side's link is kept alive meanwhile.
static BenchResult Bench_Enet(BenchEnet* e, int32 nMessages, BenchOurs* ptIdle) {
    BenchResult tResult{};
    if (!e->isConnected) return tResult;
    ENetHost* ptServer = e->ptServer;
    ENetHost* ptClient = e->ptClient;
    std::vector<double>& tSentAt = e->tSentAt;
    const size_t nFirst = tSentAt.size(), nLast = nFirst + (size_t)nMessages;
    uint32 nSentBefore = ptServer->totalSentData + ptClient->totalSentData;
    uint32 nPacketsBefore = ptServer->totalSentPackets + ptClient->totalSentPackets;
    bench_nLossPerMille = 100;
    double vStart = NowMs();
    while (e->tGot.size() < nLast && NowMs() - vStart < 60000) {
        if (tSentAt.size() < nLast && NowMs() - vStart >= (double)(tSentAt.size() - nFirst) * BENCH_INTERVAL_MS) {
            uint8 a[BENCH_MESSAGE_SIZE] = {0};
            uint32 nIndex = (uint32)tSentAt.size();
            memcpy(a, &nIndex, 4);
            tSentAt.push_back(NowMs());
            enet_peer_send(e->ptPeer, 0, enet_packet_create(a, sizeof(a), ENET_PACKET_FLAG_RELIABLE));
            enet_host_flush(ptClient);
        }
        Bench_PumpEnet(e);
        Bench_PumpOurs(ptIdle);
        usleep(500);
    }
    bench_nLossPerMille = 0;
    int64 nBytes = (int64)(ptServer->totalSentData + ptClient->totalSentData - nSentBefore) +
                   28 * (int64)(ptServer->totalSentPackets + ptClient->totalSentPackets - nPacketsBefore);
    Bench_Summarise(tSentAt, e->tGot, e->tGotAt, nFirst, nBytes, &tResult);
    return tResult;
}

static void Bench_StopEnet(BenchEnet* e) {
    if (e->ptClient) enet_host_destroy(e->ptClient);
    if (e->ptServer) enet_host_destroy(e->ptServer);
}

/*
==============================================================================
THE NETWORK SERVER'S UPDATE PASS
==============================================================================
*/
#define BENCH_PLAYERS 34
static int64 bench_nVirtualNow;
static int64 Bench_VirtualClock(void) { return bench_nVirtualNow; }
static std::mt19937 bench_tMoves(11);
static int Bench_InWorld(NetworkClient* p) { return p->nNetworkId != 0; }
static int Bench_Visible(NetworkClient*, NetworkClient*, float, float) { return 1; }
static int Bench_Pack(NetworkClient* p, GMHumanEntry* e) {
    e->nNetworkId = (uint8)p->nNetworkId;
    for (int k = 0; k < 3; k++) e->anPosition[k] = 4096 * 50 + (int32)(bench_tMoves() % (4096 * 40));
    return 1;
}

struct BenchUpdates {
    NetGameSlots tSlots{};
    NetworkServer* ptServer = nullptr;
    BenchHost tServerHost;
    std::vector<BenchHost> tClients;
    BenchRound tFigures;
};

static bool Bench_StartUpdates(BenchUpdates* u, int32 nPort) {
    File_Init();
    Resource_Init();
    Script_Init();
    QTask_Init();
    NetManager_RegisterTaskType();
    NetworkRows_Register();
    u->tSlots.pfIsInWorld = Bench_InWorld, u->tSlots.pfIsVisible = Bench_Visible, u->tSlots.pfPackEntry = Bench_Pack;
    NetGame_InstallSlots(&u->tSlots);
    QTask_New(nullptr, NetManager_GetTaskType(), nullptr, __FILE__, __LINE__);
    NetConfig_tSettings.nMaxPlayers = 40;
    NetConfig_tSettings.nFillPercent = 100, NetConfig_tSettings.nChoke = 100000;  // no choking
    NetManager_InitServerSession();
    NetManager_StartServerInterface(nPort);
    u->ptServer = Server_Get();
    u->tServerHost.ptContext = NetManager_GetContext();
    bench_ptServer = &u->tServerHost;
    u->tClients.resize(BENCH_PLAYERS);
    bool isReady = u->ptServer != nullptr;
    for (int32 i = 0; isReady && i < BENCH_PLAYERS; i++) {
        isReady = Bench_Connect(&u->tClients[(size_t)i], nPort, nPort + 200 + i * (NETWORK_CLIENT_PORTS + 1));
        GMCreatePlayer t{};
        t.nNetworkId = u->tClients[(size_t)i].nId, t.nTeam = i % 2, t.nBandwidth = 500;
        snprintf(t.zName, sizeof(t.zName), "B%d", i);
        if (isReady) isReady = NetManager_CreateClient(&t) != nullptr;
    }
    if (!isReady) printf("server updates: the players did not join\n");
    bench_nVirtualNow = (int64)NowMs();
    return isReady;
}

// nPasses passes of the server at 30 a second on its own clock (the clock of the passes runs on
// from round to round); their CPU and bytes are one round's figures.
static void Bench_UpdatePasses(BenchUpdates* u, int32 nPasses) {
    Timer_SetClock(Bench_VirtualClock);
    double vCpu = 0;
    int64 nBytes = 0;
    for (int32 nPass = 0; nPass < nPasses; nPass++) {
        bench_nVirtualNow += 33;
        double vStart = CpuMs();
        int64 nBefore = bench_nWireBytes;
        Server_SendUpdates(u->ptServer);
        vCpu += CpuMs() - vStart;
        nBytes += bench_nWireBytes - nBefore;
        for (BenchHost& c : u->tClients) Network_RunClient(c.ptContext);
    }
    Timer_SetClock(Bench_Clock);
    u->tFigures.avCpuMs.push_back(vCpu / nPasses);
    u->tFigures.avBytes.push_back((double)nBytes / nPasses / BENCH_PLAYERS * 30.0);
}

static void Bench_StopUpdates(BenchUpdates* u) {
    for (BenchHost& c : u->tClients)
        if (c.ptContext) Network_Stop(c.ptContext);
    QTask_Delete(NetManager_Get());
    NetGame_RemoveSlots(&u->tSlots);
    NetworkRows_Unregister();
    NetManager_UnregisterTaskType();
    QTask_Exit();
    Script_Exit();
    Resource_Exit();
    File_Exit();
}

#define BENCH_ROUNDS 10

// The packed relay, the unpacked one (the reference) and the server's own pass, in rounds of 30
// ticks in which the three run in turn, the one that goes first rotating.
static void Bench_RelayRounds(int32 nPort) {
    BenchRelay tPacked, tUnpacked;
    BenchUpdates tUpdates;
    const bool isRelay = Bench_StartRelay(&tPacked, GAMEMSG_CODE('Z', 'N', 'U', 'P'), nPort) &&
                         Bench_StartRelay(&tUnpacked, GAMEMSG_CODE('H', 'N', 'U', 'P'), nPort + 1);
    const bool isUpdates = isRelay && Bench_StartUpdates(&tUpdates, nPort + 4);
    for (int32 nRound = 0; isUpdates && nRound < BENCH_ROUNDS; nRound++)
        for (int32 k = 0; k < 3; k++) {
            const int32 nSide = (nRound + k) % 3;
            if (nSide == 2) Bench_UpdatePasses(&tUpdates, BENCH_TICKS / BENCH_ROUNDS);
            else Bench_RelayTicks(nSide ? &tUnpacked : &tPacked, BENCH_TICKS / BENCH_ROUNDS);
        }
    if (isUpdates) {
        // The summary lines first, as they always read; then each figure's pair over the rounds.
        printf("relay packed (ZNUP): server CPU %.3f ms per tick, %.0f bytes per client per second (32 clients, 30 Hz)\n",
               Median(tPacked.tFigures.avCpuMs), Median(tPacked.tFigures.avBytes));
        printf("relay unpacked (HNUP, reference): server CPU %.3f ms per tick, %.0f bytes per client per second (32 "
               "clients, 30 Hz)\n",
               Median(tUnpacked.tFigures.avCpuMs), Median(tUnpacked.tFigures.avBytes));
        printf("server updates (Server_SendUpdates, %d players in view): server CPU %.3f ms per pass, %.0f bytes per "
               "client per second (30 passes a second)\n",
               BENCH_PLAYERS, Median(tUpdates.tFigures.avCpuMs), Median(tUpdates.tFigures.avBytes));
        printf("  %d rounds of %d ticks, the three in turn; the server's pass is its whole update (each player's view "
               "of the others) for 34 players, the bare relay's reference for 32:\n",
               BENCH_ROUNDS, BENCH_TICKS / BENCH_ROUNDS);
        PrintPair("  relay CPU, packed / unpacked", tPacked.tFigures.avCpuMs, tUnpacked.tFigures.avCpuMs, "ms a tick");
        PrintPair("  relay bytes, packed / unpacked", tPacked.tFigures.avBytes, tUnpacked.tFigures.avBytes,
                  "bytes a client a second");
        PrintPair("  server pass CPU / packed relay", tUpdates.tFigures.avCpuMs, tPacked.tFigures.avCpuMs, "ms a tick");
        PrintPair("  server pass bytes / packed relay", tUpdates.tFigures.avBytes, tPacked.tFigures.avBytes,
                  "bytes a client a second");
    }
    Bench_StopRelay(&tPacked);
    Bench_StopRelay(&tUnpacked);
    if (isRelay) Bench_StopUpdates(&tUpdates);
}

int main(void) {
    NetLog_SetQuiet(1);
    Network_SetSocketOps(&bench_tOps);
    WSADATA tData;
    WSAStartup(MAKEWORD_WS(1, 1), &tData);
    App_SetSleepFunction(Bench_Sleep);
    Timer_SetClock(Bench_Clock);
    int32 nPort = 31000 + (int32)(getpid() % 1000) * 8;

    Bench_RelayRounds(nPort);

    enet_initialize();
    // Rounds of the two in turn, the one that goes first alternating, each side on its one connection.
    std::vector<BenchResult> atOurs, atEnet;
    BenchOurs tOursLink;
    BenchEnet tEnetLink;
    Bench_StartOurs(&tOursLink, nPort + 2);
    Bench_StartEnet(&tEnetLink, nPort + 3);
    for (int32 nRound = 0; nRound < BENCH_LOSS_ROUNDS; nRound++)
        for (int32 k = 0; k < 2; k++) {
            if ((nRound + k) % 2 == 0) atOurs.push_back(Bench_Ours(&tOursLink, BENCH_MESSAGES / BENCH_LOSS_ROUNDS, &tEnetLink));
            else atEnet.push_back(Bench_Enet(&tEnetLink, BENCH_MESSAGES / BENCH_LOSS_ROUNDS, &tOursLink));
        }
    Bench_StopOurs(&tOursLink);
    Bench_StopEnet(&tEnetLink);
    enet_deinitialize();
    BenchResult tOurs = Bench_Pool(atOurs), tEnet = Bench_Pool(atEnet);
    printf("  ours sent: %d new, %d resent, %d acknowledgements\n", tOurs.anSent[0], tOurs.anSent[1], tOurs.anSent[2]);
    printf("guaranteed, %d messages of %d bytes every %.0f ms in %d rounds of each side in turn (each on its one "
           "connection, kept alive while the other runs), 10%% of datagrams lost on receive:\n",
           BENCH_MESSAGES, BENCH_MESSAGE_SIZE, BENCH_INTERVAL_MS, BENCH_LOSS_ROUNDS);
    const BenchResult* aptResult[2] = {&tOurs, &tEnet};
    const char* azName[2] = {"ours", "ENet"};
    for (int i = 0; i < 2; i++) {
        const BenchResult& t = *aptResult[i];
        printf("  %s: %d delivered%s, %.1f bytes on the wire per message, latency p50 %.1f ms, p95 %.1f ms, p99 "
               "%.1f ms; %.0f%% under %.0f ms, %.0f%% held under %.0f ms, %.0f%% later\n",
               azName[i], t.nDelivered, t.isInOrder ? " in order" : " OUT OF ORDER", t.vBytesPerMessage, t.vMedian,
               t.vP95, t.vP99, t.vDirect * 100, BENCH_INTERVAL_MS, t.vHeld * 100, BENCH_SHORTEST_RESEND_MS,
               t.vLate * 100);
    }
    std::vector<double> aavFigure[2][3];
    for (int i = 0; i < 2; i++)
        for (const BenchResult& t : i ? atEnet : atOurs)
            aavFigure[i][0].push_back(t.vMedian), aavFigure[i][1].push_back(t.vP99),
                aavFigure[i][2].push_back(t.vBytesPerMessage);
    PrintPair("  latency p50, ours / ENet", aavFigure[0][0], aavFigure[1][0], "ms");
    PrintPair("  latency p99, ours / ENet", aavFigure[0][1], aavFigure[1][1], "ms");
    PrintPair("  bytes on the wire a message, ours / ENet", aavFigure[0][2], aavFigure[1][2], "bytes");
    printf("  (ours resends a lost message after 100 ms at the least and delivers in order, so every message sent "
           "behind a lost one waits for its resend; ENet resends after about its round trip)\n");
    return 0;
}
