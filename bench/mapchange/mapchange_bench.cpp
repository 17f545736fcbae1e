// A map change as the network sees it, on real sockets on 127.0.0.1: the network manager hosts a
// session with 24 players (bare client transports in the same process), the server's console runs
// "sv gotomap 5", and the game loads the level at once. Prints the time until every player has
// received the request to change and then the server's lowered loading flag, and the datagrams it
// took, beside the 50 s a player waits for each of those before it gives up; several changes in a
// row, summed up as minimum, median and maximum.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "../bench_process.h"
#include "app/app.h"
#include "base/file.h"
#include "base/resource.h"
#include "game/missionlist.h"
#include "game/options/netconfig.h"
#include "net/mapcontrol.h"
#include "net/netcommand.h"
#include "net/netlog.h"
#include "net/netmanager.h"
#include "net/netmaps.h"
#include "script/script.h"
#include "support/network_rows.h"
#include "task/qtask.h"

#define BENCH_PLAYERS 24
#define BENCH_ROUNDS 5

static double NowMs(void) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Player {
    NetworkContext* ptContext = nullptr;
    int32 nId = -1;
    bool isAsked = false, isDone = false;
    static int32 Callback(void* pxUser, int32 eCode, NetworkEvent* ptEvent) {
        Player* p = (Player*)pxUser;
        if (eCode == NETWORKMESSAGE_CLIENT_CONNECTED) p->nId = ptEvent->nSenderId;
        if (eCode != NETWORKMESSAGE_GUARANTEEDDATA) return 0;
        const uint8* pBody = ptEvent->pPayload + GAMEMSG_HEAD;
        int32 nBody = ptEvent->nLength - GAMEMSG_HEAD;
        uint32 nCode = GameMsg_GetCode(pBody);
        if (nCode == GAMEMSG_CODE('L', 'I', 'S', 'T')) {
            GMList* pt = new GMList;
            if (GameMsg_Decode(pt, pBody, nBody) && pt->eKind == NETWORKCOMMAND_EVAL_REQUEST) p->isAsked = true;
            delete pt;
        } else if (nCode == GAMEMSG_CODE('T', 'S', 'C', 'R') && p->isAsked) {
            GMTeamScore t;
            if (GameMsg_Decode(&t, pBody, nBody) && !t.isLoading) p->isDone = true;
        }
        return 0;
    }
};

static std::vector<Player>* bench_ptPlayers;
// One pass of every host; the waits of the transport run it too, so that the server answers.
static void Pump(void) {
    NetManager_RunNetwork();
    for (Player& p : *bench_ptPlayers)
        if (p.ptContext && p.ptContext->eState == NETWORKSTATE_CONNECTED) Network_RunClient(p.ptContext);
}
static void Rest(uint32 nMs) {
    Pump();
    usleep(nMs * 1000);
}

static int FreePort(void) {
    SOCKET s = ws::socket(AF_INET_WS, SOCK_DGRAM_WS, IPPROTO_UDP_WS);
    SOCKADDR_IN t{};
    t.sin_family = AF_INET_WS;
    t.sin_addr = htonl_ws(INADDR_LOOPBACK_WS);
    ws::bind(s, &t);
    SOCKADDR_IN tBound{};
    int nPort = ws::getsockname(s, &tBound) == 0 ? ntohs_ws(tBound.sin_port) : -1;
    ws::closesocket(s);
    return nPort;
}

int main() {
    NetLog_SetQuiet(1);
    File_Init();
    Resource_Init();  // the players' lines are language texts
    Script_Init();
    QTask_Init();
    Network_InitSockLib();
    NetManager_RegisterTaskType();
    NetworkRows_Register();
    NetManager_SetMapId(3);
    QTask_New(nullptr, NetManager_GetTaskType(), nullptr, __FILE__, __LINE__);
    // The game's one multiplayer map; without a Game task its level loads at once: the game's flow
    // then lowers the flag and tells the players.
    Mission_RegisterNatives();
    Script_EvaluateInt("DefineMission(5, \"M\", \"U\", \"L\", \"T\", \"Docks\", \"\", \"\", \"missions/docks\", \"\", "
                       "\"\", \"\", \"\", \"\")");
    NetConfig_tSettings.nMaxPlayers = 32;
    int nServerPort = FreePort();
    NetManager_InitServerSession();
    NetManager_StartServerInterface(nServerPort);
    if (NetManager_GetLocalId() != 0) {
        fprintf(stderr, "mapchange_bench: the server did not start\n");
        return 1;
    }
    NetManager_SetGameStarted(1);
    std::vector<Player> tPlayers(BENCH_PLAYERS);
    bench_ptPlayers = &tPlayers;
    App_SetSleepFunction(Rest);
    for (Player& p : tPlayers) {
        NetworkHooks tHooks{};
        tHooks.pfCallback = Player::Callback;
        tHooks.pxUser = &p;
        NetworkContext* ptSearch = nullptr;
        while (!ptSearch) ptSearch = Network_FindServer(nullptr, &tHooks, htonl_ws(INADDR_LOOPBACK_WS), nServerPort, FreePort());
        p.ptContext = Network_StartClient(ptSearch, &tHooks);
        Network_PostLoadServerContact(p.ptContext, 3, "");
        GMCreatePlayer t{};
        t.nNetworkId = p.nId, t.nTeam = -1, t.isJoining = 1, t.nBandwidth = 500;
        snprintf(t.zName, sizeof(t.zName), "P%d", p.nId);
        std::vector<uint8> a(GAMEMSG_HEAD + 224);
        GameMsg_PutU32(a.data(), (uint32)p.nId);
        GameMsg_Encode(t, GAMEMSG_CODE('C', 'R', 'P', 'L'), a.data() + GAMEMSG_HEAD, 224);
        Network_AddPacketToQueue(p.ptContext, (int32)a.size(), 0, 0, a.data());
        for (int i = 0; i < 20; i++) Rest(1);
    }
    for (int i = 0; i < 200; i++) Rest(1);
    if (NetManager_CountClients() != BENCH_PLAYERS) {
        fprintf(stderr, "mapchange_bench: %d of %d players joined\n", NetManager_CountClients(), BENCH_PLAYERS);
        return 1;
    }
    // Rounds of one map change each, the players' flags cleared before each; the figure of a round
    // against the time-out a player would wait.
    std::vector<double> avAsked, avDone, avTimeOut;
    int64 nDatagrams = 0;
    for (int nRound = 0; nRound < BENCH_ROUNDS; nRound++) {
        for (Player& p : tPlayers) p.isAsked = p.isDone = false;
        const int64 nSentBefore = Network_GetStatistics()->nSendOk;
        double vStart = NowMs();
        NetworkCommand_ParseConfigLine("sv gotomap 5");
        MapControl_SetLoading(0);
        NetManager_SendTeamScores();
        NetManager_SetGameStarted(1);
        double vAsked = -1, vDone = -1;
        while (NowMs() - vStart < 10000 && vDone < 0) {
            Rest(1);
            bool isAsked = true, isDone = true;
            for (const Player& p : tPlayers) isAsked = isAsked && p.isAsked, isDone = isDone && p.isDone;
            if (isAsked && vAsked < 0) vAsked = NowMs() - vStart;
            if (isDone) vDone = NowMs() - vStart;
        }
        nDatagrams += Network_GetStatistics()->nSendOk - nSentBefore;
        if (vDone < 0) {
            fprintf(stderr, "mapchange_bench: round %d: not every player saw the server finish\n", nRound);
            return 1;
        }
        avAsked.push_back(vAsked);
        avDone.push_back(vDone);
        avTimeOut.push_back(50000.0);
        for (int i = 0; i < 20; i++) Rest(1);  // the last answers settle before the next change
    }
    printf("map change, %d players on 127.0.0.1, %d changes: all asked to change after %.1f ms, all saw the server "
           "finish after %.1f ms (medians), %.0f datagrams sent by the server a change\n",
           BENCH_PLAYERS, BENCH_ROUNDS, Median(avAsked), Median(avDone), (double)nDatagrams / BENCH_ROUNDS);
    const Spread tAsked = SpreadOf(avAsked), tDone = SpreadOf(avDone);
    printf("  all asked %.1f min %.1f median %.1f max ms; all saw the finish %.1f min %.1f median %.1f max ms\n",
           tAsked.vMin, tAsked.vMedian, tAsked.vMax, tDone.vMin, tDone.vMedian, tDone.vMax);
    printf("reference: a player waits up to 50,000 ms for each of the two\n");
    printf("unlike work: that reference is no measured peer but the fixed time-out after which a player gives up\n");
    PrintPair("all asked / the player's time-out", avAsked, avTimeOut, "ms");
    PrintPair("all saw the finish / the player's time-out", avDone, avTimeOut, "ms");
    for (Player& p : tPlayers) Network_Stop(p.ptContext);
    QTask_Delete(NetManager_Get());
    NetworkRows_Unregister();
    NetManager_UnregisterTaskType();
    QTask_Exit();
    Script_Exit();
    File_Exit();
    return 0;
}
