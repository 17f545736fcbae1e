// Two measurements of the multiplayer transport on real loopback sockets.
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
// on one channel, the same loss through its receive hook). Prints, for each, the bytes on the wire
// per delivered message (both directions, headers included) and the delivery latency (median,
// 95th percentile), and checks that every message arrived once and in order.
#include <enet/enet.h>

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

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

static void Bench_Relay(uint32 nCode, const char* zLabel, int32 nPort) {
    BenchHost tServer;
    std::vector<BenchHost> tClients(BENCH_CLIENTS);
    if (!Bench_StartServer(&tServer, nPort)) {
        printf("relay: no server socket\n");
        return;
    }
    for (int32 i = 0; i < BENCH_CLIENTS; i++)
        if (!Bench_Connect(&tClients[(size_t)i], nPort, nPort + 100 + i * (NETWORK_CLIENT_PORTS + 1))) {
            printf("relay: client %d did not connect\n", i);
            return;
        }
    GMHumanEntry atHumans[BENCH_CLIENTS + 1] = {};
    std::mt19937 tRandom(7);
    double vServerCpu = 0;
    int64 nServerBytes = 0;
    for (int32 nTick = 0; nTick < BENCH_TICKS; nTick++) {
        // Every client moves a little and reports.
        for (int32 i = 0; i < BENCH_CLIENTS; i++) {
            BenchHost& c = tClients[(size_t)i];
            GMUpdate tOwn{};
            tOwn.nCount = 1;
            GMHumanEntry& e = tOwn.atEntries[0];
            e.nNetworkId = (uint8)c.nId;
            for (int k = 0; k < 3; k++) e.anPosition[k] = 4096 * 50 + (int32)(tRandom() % (4096 * 40));
            uint8 aMessage[8 + 64];
            memset(aMessage, 0, 8);
            int32 n = GameMsg_Encode(tOwn, GAMEMSG_CODE('H', 'N', 'U', 'P'), aMessage + 8, 64);
            Network_AddPacketToQueue(c.ptContext, n + 8, 0, 1, aMessage);
        }
        usleep(2000);
        double vStart = CpuMs();
        int64 nBytesBefore = bench_nWireBytes;
        tServer.tReceived.clear();
        Network_ServerReceive(tServer.ptContext);
        for (const std::vector<uint8>& t : tServer.tReceived) {
            GMUpdate tIn;
            if (t.size() < 8 || !GameMsg_Decode(&tIn, t.data() + 8, (int32)t.size() - 8) || tIn.nCount != 1) continue;
            atHumans[tIn.atEntries[0].nNetworkId] = tIn.atEntries[0];
        }
        GMUpdate* ptOut = new GMUpdate{};
        for (int32 i = 0; i < BENCH_CLIENTS; i++) {
            int32 nTo = tClients[(size_t)i].nId;
            ptOut->nCount = 0;
            for (int32 k = 1; k <= BENCH_CLIENTS; k++)
                if (k != nTo) ptOut->atEntries[ptOut->nCount++] = atHumans[k];
            uint8 aMessage[8 + 2048];
            memset(aMessage, 0, 8);
            int32 n = GameMsg_Encode(*ptOut, nCode, aMessage + 8, 2048);
            Network_AddPacketToQueue(tServer.ptContext, n + 8, nTo, 1, aMessage);
        }
        delete ptOut;
        vServerCpu += CpuMs() - vStart;
        nServerBytes += bench_nWireBytes - nBytesBefore;
        for (BenchHost& c : tClients) {
            c.tReceived.clear();
            Network_RunClient(c.ptContext);
        }
    }
    printf("relay %s: server CPU %.3f ms per tick, %.0f bytes per client per second (32 clients, 30 Hz)\n", zLabel,
           vServerCpu / BENCH_TICKS, (double)nServerBytes / BENCH_TICKS / BENCH_CLIENTS * 30.0);
    for (BenchHost& c : tClients) Network_Stop(c.ptContext);
    Network_Stop(tServer.ptContext);
}

/*
==============================================================================
GUARANTEED DELIVERY UNDER LOSS
==============================================================================
*/
#define BENCH_MESSAGES 1000
#define BENCH_INTERVAL_MS 5.0
#define BENCH_MESSAGE_SIZE 64
// Our transport's first resend comes after 100 ms at the least (twice the ping, held to 100..1000).
#define BENCH_SHORTEST_RESEND_MS 100.0

struct BenchResult {
    double vBytesPerMessage, vMedian, vP95, vP99;
    // Shares of the messages by latency: delivered on arrival (under one send interval), held
    // behind an earlier message that was lost (under the shortest resend interval), later still.
    double vDirect, vHeld, vLate;
    int32 nDelivered;
    bool isInOrder;
};

static void Bench_Summarise(const std::vector<double>& tSentAt, const std::vector<std::vector<uint8>>& tGot,
                            const std::vector<double>& tGotAt, int64 nBytes, BenchResult* ptResult) {
    std::vector<double> tLatency;
    ptResult->isInOrder = true;
    for (size_t i = 0; i < tGot.size(); i++) {
        uint32 nIndex;
        memcpy(&nIndex, tGot[i].data(), 4);
        ptResult->isInOrder = ptResult->isInOrder && nIndex == i;
        if (nIndex < tSentAt.size()) tLatency.push_back(tGotAt[i] - tSentAt[nIndex]);
    }
    std::sort(tLatency.begin(), tLatency.end());
    ptResult->nDelivered = (int32)tGot.size();
    ptResult->vBytesPerMessage = tGot.empty() ? 0 : (double)nBytes / (double)tGot.size();
    ptResult->vMedian = tLatency.empty() ? 0 : tLatency[tLatency.size() / 2];
    ptResult->vP95 = tLatency.empty() ? 0 : tLatency[tLatency.size() * 95 / 100];
    ptResult->vP99 = tLatency.empty() ? 0 : tLatency[tLatency.size() * 99 / 100];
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

static BenchResult Bench_Ours(int32 nPort) {
    BenchResult tResult{};
    BenchHost tServer, tClient;
    if (!Bench_StartServer(&tServer, nPort) || !Bench_Connect(&tClient, nPort, nPort + 100)) {
        printf("guaranteed: could not connect\n");
        return tResult;
    }
    bench_nWireBytes = 0;
    bench_nLossPerMille = 100;
    Network_ClearStatistics();
    std::vector<double> tSentAt;
    double vStart = NowMs();
    while ((tServer.tReceived.size() < BENCH_MESSAGES) && NowMs() - vStart < 60000) {
        if (tSentAt.size() < BENCH_MESSAGES && NowMs() - vStart >= (double)tSentAt.size() * BENCH_INTERVAL_MS) {
            uint8 a[BENCH_MESSAGE_SIZE] = {0};
            uint32 nIndex = (uint32)tSentAt.size();
            memcpy(a, &nIndex, 4);
            tSentAt.push_back(NowMs());
            Network_AddPacketToQueue(tClient.ptContext, sizeof(a), 0, 0, a);
            Network_HandleSendQueues(tClient.ptContext);
        }
        Network_ServerReceive(tServer.ptContext);
        Network_RunClient(tClient.ptContext);
        usleep(500);
    }
    bench_nLossPerMille = 0;
    Bench_Summarise(tSentAt, tServer.tReceived, tServer.tReceivedAt, bench_nWireBytes, &tResult);
    const NetworkStatistics* ptStats = Network_GetStatistics();
    printf("  ours sent: %d new, %d resent, %d acknowledgements\n", ptStats->anSent[NETWORK_SEND_NEW],
           ptStats->anSent[NETWORK_SEND_RESENT], ptStats->anSent[NETWORK_SEND_ACK]);
    Network_Stop(tClient.ptContext);
    Network_Stop(tServer.ptContext);
    return tResult;
}

static int Bench_EnetIntercept(ENetHost*, ENetEvent*) {
    return (int32)(bench_tRandom() % 1000) < bench_nLossPerMille ? 1 : 0;
}

static BenchResult Bench_Enet(int32 nPort) {
    BenchResult tResult{};
    ENetAddress tAddress;
    tAddress.host = ENET_HOST_ANY;
    tAddress.port = (enet_uint16)nPort;
    ENetHost* ptServer = enet_host_create(&tAddress, 4, 1, 0, 0);
    ENetHost* ptClient = enet_host_create(nullptr, 1, 1, 0, 0);
    if (!ptServer || !ptClient) {
        printf("enet: no hosts\n");
        return tResult;
    }
    enet_address_set_host(&tAddress, "127.0.0.1");
    ENetPeer* ptPeer = enet_host_connect(ptClient, &tAddress, 1, 0);
    ENetEvent tEvent;
    bool isConnected = false;
    for (int i = 0; i < 200 && !isConnected; i++) {
        while (enet_host_service(ptServer, &tEvent, 0) > 0) {
        }
        while (enet_host_service(ptClient, &tEvent, 0) > 0) isConnected = isConnected || tEvent.type == ENET_EVENT_TYPE_CONNECT;
        usleep(5000);
    }
    if (!isConnected) {
        printf("enet: did not connect\n");
        return tResult;
    }
    ptServer->intercept = Bench_EnetIntercept;
    ptClient->intercept = Bench_EnetIntercept;
    uint32 nSentBefore = ptServer->totalSentData + ptClient->totalSentData;
    uint32 nPacketsBefore = ptServer->totalSentPackets + ptClient->totalSentPackets;
    bench_nLossPerMille = 100;
    std::vector<double> tSentAt, tGotAt;
    std::vector<std::vector<uint8>> tGot;
    double vStart = NowMs();
    while (tGot.size() < BENCH_MESSAGES && NowMs() - vStart < 60000) {
        if (tSentAt.size() < BENCH_MESSAGES && NowMs() - vStart >= (double)tSentAt.size() * BENCH_INTERVAL_MS) {
            uint8 a[BENCH_MESSAGE_SIZE] = {0};
            uint32 nIndex = (uint32)tSentAt.size();
            memcpy(a, &nIndex, 4);
            tSentAt.push_back(NowMs());
            enet_peer_send(ptPeer, 0, enet_packet_create(a, sizeof(a), ENET_PACKET_FLAG_RELIABLE));
            enet_host_flush(ptClient);
        }
        while (enet_host_service(ptServer, &tEvent, 0) > 0) {
            if (tEvent.type != ENET_EVENT_TYPE_RECEIVE) continue;
            tGot.emplace_back(tEvent.packet->data, tEvent.packet->data + tEvent.packet->dataLength);
            tGotAt.push_back(NowMs());
            enet_packet_destroy(tEvent.packet);
        }
        while (enet_host_service(ptClient, &tEvent, 0) > 0) {
        }
        usleep(500);
    }
    bench_nLossPerMille = 0;
    int64 nBytes = (int64)(ptServer->totalSentData + ptClient->totalSentData - nSentBefore) +
                   28 * (int64)(ptServer->totalSentPackets + ptClient->totalSentPackets - nPacketsBefore);
    Bench_Summarise(tSentAt, tGot, tGotAt, nBytes, &tResult);
    enet_host_destroy(ptClient);
    enet_host_destroy(ptServer);
    return tResult;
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

static void Bench_ServerUpdates(int32 nPort) {
    File_Init();
    Resource_Init();
    Script_Init();
    QTask_Init();
    NetManager_RegisterTaskType();
    NetworkRows_Register();
    static NetGameSlots s_tSlots{};
    s_tSlots.pfIsInWorld = Bench_InWorld, s_tSlots.pfIsVisible = Bench_Visible, s_tSlots.pfPackEntry = Bench_Pack;
    NetGame_InstallSlots(&s_tSlots);
    QTask_New(nullptr, NetManager_GetTaskType(), nullptr, __FILE__, __LINE__);
    NetConfig_tSettings.nMaxPlayers = 40;
    NetConfig_tSettings.nFillPercent = 100, NetConfig_tSettings.nChoke = 100000;  // no choking
    NetManager_InitServerSession();
    NetManager_StartServerInterface(nPort);
    NetworkServer* ptServer = Server_Get();
    BenchHost tServerHost;
    tServerHost.ptContext = NetManager_GetContext();
    bench_ptServer = &tServerHost;
    std::vector<BenchHost> tClients(BENCH_PLAYERS);
    bool isReady = ptServer != nullptr;
    for (int32 i = 0; isReady && i < BENCH_PLAYERS; i++) {
        isReady = Bench_Connect(&tClients[(size_t)i], nPort, nPort + 200 + i * (NETWORK_CLIENT_PORTS + 1));
        GMCreatePlayer t{};
        t.nNetworkId = tClients[(size_t)i].nId, t.nTeam = i % 2, t.nBandwidth = 500;
        snprintf(t.zName, sizeof(t.zName), "B%d", i);
        if (isReady) isReady = NetManager_CreateClient(&t) != nullptr;
    }
    if (!isReady) {
        printf("server updates: the players did not join\n");
    } else {
        Timer_SetClock(Bench_VirtualClock);
        bench_nVirtualNow = (int64)NowMs();
        double vCpu = 0;
        int64 nBytes = 0;
        for (int32 nPass = 0; nPass < BENCH_TICKS; nPass++) {
            bench_nVirtualNow += 33;
            double vStart = CpuMs();
            int64 nBefore = bench_nWireBytes;
            Server_SendUpdates(ptServer);
            vCpu += CpuMs() - vStart;
            nBytes += bench_nWireBytes - nBefore;
            for (BenchHost& c : tClients) Network_RunClient(c.ptContext);
        }
        Timer_SetClock(Bench_Clock);
        printf("server updates (Server_SendUpdates, %d players in view): server CPU %.3f ms per pass, %.0f bytes per "
               "client per second (30 passes a second)\n",
               BENCH_PLAYERS, vCpu / BENCH_TICKS, (double)nBytes / BENCH_TICKS / BENCH_PLAYERS * 30.0);
    }
    for (BenchHost& c : tClients) Network_Stop(c.ptContext);
    QTask_Delete(NetManager_Get());
    NetGame_RemoveSlots(&s_tSlots);
    NetworkRows_Unregister();
    NetManager_UnregisterTaskType();
    QTask_Exit();
    Script_Exit();
    Resource_Exit();
    File_Exit();
}

int main(void) {
    NetLog_SetQuiet(1);
    Network_SetSocketOps(&bench_tOps);
    WSADATA tData;
    WSAStartup(MAKEWORD_WS(1, 1), &tData);
    App_SetSleepFunction(Bench_Sleep);
    Timer_SetClock(Bench_Clock);
    int32 nPort = 31000 + (int32)(getpid() % 1000) * 8;

    Bench_Relay(GAMEMSG_CODE('Z', 'N', 'U', 'P'), "packed (ZNUP)", nPort);
    Bench_Relay(GAMEMSG_CODE('H', 'N', 'U', 'P'), "unpacked (HNUP, reference)", nPort + 1);
    Bench_ServerUpdates(nPort + 4);

    enet_initialize();
    BenchResult tOurs = Bench_Ours(nPort + 2);
    BenchResult tEnet = Bench_Enet(nPort + 3);
    enet_deinitialize();
    printf("guaranteed, %d messages of %d bytes every %.0f ms, 10%% of datagrams lost on receive:\n", BENCH_MESSAGES,
           BENCH_MESSAGE_SIZE, BENCH_INTERVAL_MS);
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
    printf("  (ours resends a lost message after 100 ms at the least and delivers in order, so every message sent "
           "behind a lost one waits for its resend; ENet resends after about its round trip)\n");
    return 0;
}
