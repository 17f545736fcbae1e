// The session's part of the status screen: once a frame it fills the record the HUD draws
// (menus/hud/statusscreennet.h) from the local player's record, the scoreboard's table, the
// teams' scores, the map control and the transport's packet rings. Main thread only.
#include "net/netstatusstate.h"

#include <cstdio>
#include <cstring>

#include "app/timer.h"
#include "menus/hud/statusscreen.h"
#include "menus/hud/statusscreennet.h"
#include "net/mapcontrol.h"
#include "net/netclient.h"
#include "net/netfps.h"
#include "net/netgameslots.h"
#include "net/netmanager.h"
#include "net/netscoreboard.h"
#include "net/netshop.h"
#include "net/network.h"
#include "net/teammanager.h"

#define NETSTATUS_C4_CATEGORY 9  // the weapon category of the C4 charge

static NetworkClient* NetStatus_LocalClient(void) {
    for (NetworkClient* p = NetManager_GetClient(); p; p = NetManager_GetNextClient(p))
        if (NetworkClient_IsLocal(p)) return p;
    return nullptr;
}

static int NetStatus_IsBombCarrier(NetworkClient* p) {
    const NetGameSlots* g = NetGame_GetSlots();
    return g->pfHeldOfCategory && g->pfHeldOfCategory(p, NETSTATUS_C4_CATEGORY) >= 0;
}

// One direction of the graph: the ring's packets by age, and the rate over the graph's span (the
// age of the oldest packet when the whole ring is younger than the span, else the span).
static void NetStatus_FillPackets(int isSent, StatusNetPacket* atOut, int32* pnCount, float* pvRate) {
    static NetworkRingEntry s_atRing[STATUSNET_RING];
    const int32 n = Network_CopyRing(isSent, s_atRing, STATUSNET_RING);
    const int64 nNow = Timer_GetTime();
    int64 nSum = 0, nOldest = 0;
    int32 k = 0;
    for (int32 i = 0; i < n; i++) {
        const int64 nAge = nNow - s_atRing[i].nTime;
        if (nAge < 0) continue;
        if (nAge > nOldest) nOldest = nAge;
        if (nAge >= STATUSNET_GRAPH_MS) continue;
        nSum += s_atRing[i].nBytes;
        atOut[k++] = {(int32)nAge, s_atRing[i].nBytes, s_atRing[i].nStatus != 0};
    }
    *pnCount = k;
    const int64 nSpan = n == STATUSNET_RING && nOldest > 0 && nOldest < STATUSNET_GRAPH_MS ? nOldest : STATUSNET_GRAPH_MS;
    *pvRate = (float)((double)nSum / 1024.0 / ((double)nSpan / 1000.0));
}

static void NetStatus_FillRows(StatusScreenNet* n, int32 nBombCarrier, int isNetStats) {
    NetScoreboard_Refresh();
    NetScoreboard_Sort();
    for (int32 nTeam = 0; nTeam < 2; nTeam++)
        n->anRows[nTeam] = NetScoreboard_TeamRows(nTeam, nBombCarrier, isNetStats, n->aatRows[nTeam]);
}

int NetManager_GetStatusNet(StatusScreenNet* n) {
    if (!NetManager_Get()) return 0;
    const NetGameSlots* g = NetGame_GetSlots();
    NetworkClient* ptLocal = NetStatus_LocalClient();
    n->eMode = NetManager_GetLocalMode();
    n->isLocalPlayer = ptLocal != nullptr;
    n->nLocalTeam = ptLocal ? ptLocal->nTeam : -1;
    n->isAttacker = ptLocal && g->pfIsDefendingTeam ? !g->pfIsDefendingTeam(ptLocal->nTeam) : 0;
    if (ptLocal) {
        n->isLocalDead = ptLocal->isDead;
        n->nMoney = ptLocal->nMoney;
        n->nSpawnCost = NetworkClient_GetSpawnCost(ptLocal);
        n->isShopOpen = Netshop_IsOpenFor(ptLocal);
        n->isBombCarrier = NetStatus_IsBombCarrier(ptLocal);
        if (NetworkClient* t = NetManager_FindClientById(ptLocal->nSpectateTarget))
            snprintf(n->zSpectated, sizeof(n->zSpectated), "%s", t->zName);
    }
    n->isMapOver = MapControl_IsMapOver();
    MapControl_StateText((int32)sizeof(n->zMapState), n->zMapState);
    n->anTeamScore[0] = TeamManager_GetScore(0);
    n->anTeamScore[1] = TeamManager_GetScore(1);
    // The bomb's carrier is marked for the attacking team only.
    int32 nBombCarrier = -1;
    if (n->isAttacker)
        for (NetworkClient* p = NetManager_GetClient(); p && nBombCarrier < 0; p = NetManager_GetNextClient(p))
            if (p->nTeam == n->nLocalTeam && NetStatus_IsBombCarrier(p)) nBombCarrier = p->nNetworkId;
    const int isNetStats = StatusScreen_IsNetStats();
    NetStatus_FillRows(n, nBombCarrier, isNetStats);
    for (NetworkClient* p = NetManager_GetClient(); p && n->nMates < STATUSNET_MAX_PLAYERS; p = NetManager_GetNextClient(p)) {
        if (p == ptLocal || !ptLocal || p->nTeam != ptLocal->nTeam) continue;
        QTask* ptHuman = g->pfBodyOf ? g->pfBodyOf(p) : nullptr;
        if (ptHuman) n->atMates[n->nMates++] = {ptHuman};
    }
    static char s_zFps[32] = "";
    NetManager_MeasureFps(s_zFps, (int32)sizeof(s_zFps));
    snprintf(n->zFps, sizeof(n->zFps), "%s", s_zFps);
    if (isNetStats) {
        NetStatus_FillPackets(0, n->aatPackets[0], &n->anPackets[0], &n->vInRate);
        NetStatus_FillPackets(1, n->aatPackets[1], &n->anPackets[1], &n->vOutRate);
        n->vOutPeak = (float)Network_GetStatistics()->nMaxOut100 * 10.0f / 1024.0f;
    }
    return 1;
}
