// The scoreboard's table, order and row texts, and the radar's range steps (see netscoreboard.h).
#include "net/netscoreboard.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "menus/hud/statusscreen.h"
#include "net/netclient.h"
#include "net/netmanager.h"

// Keeps a table of pointers to the session's clients and turns it into scoreboard rows. Refresh
// brings the table in line with the network manager's client list, Sort orders it in place, and
// TeamRows formats one team's players in that order. Sort and TeamRows read through the stored
// pointers, so departed clients must be taken out first, by RemovePlayer or Refresh.
static NetScoreboard netscoreboard_tTable = {0, {}};

NetScoreboard* NetScoreboard_Get(void) { return &netscoreboard_tTable; }

// A null client, a full table or a client already listed leaves the table as it is, so calling
// this repeatedly is harmless.
void NetScoreboard_AddPlayer(NetworkClient* ptClient) {
    NetScoreboard* s = &netscoreboard_tTable;
    if (!ptClient || s->nPlayerCount >= NETSCOREBOARD_MAX_PLAYERS) return;
    for (int32 i = 0; i < s->nPlayerCount; i++)
        if (s->aptPlayers[i] == ptClient) return;
    s->aptPlayers[s->nPlayerCount++] = ptClient;
}

void NetScoreboard_RemovePlayer(NetworkClient* ptClient) {
    NetScoreboard* s = &netscoreboard_tTable;
    int32 n = 0;
    // Compacts in place: n never passes i, so no unread entry is overwritten and the remaining
    // players keep their order.
    for (int32 i = 0; i < s->nPlayerCount; i++)
        if (s->aptPlayers[i] != ptClient) s->aptPlayers[n++] = s->aptPlayers[i];
    s->nPlayerCount = n;
}

// Only pointers are compared: a player gone from the session may no longer be read.
void NetScoreboard_Refresh(void) {
    NetScoreboard* s = &netscoreboard_tTable;
    int32 n = 0;
    for (int32 i = 0; i < s->nPlayerCount; i++) {
        bool isLive = false;
        for (NetworkClient* p = NetManager_GetClient(); p && !isLive; p = NetManager_GetNextClient(p)) isLive = p == s->aptPlayers[i];
        if (isLive) s->aptPlayers[n++] = s->aptPlayers[i];
    }
    s->nPlayerCount = n;
    // Runs after the departed are dropped, so their places are free for newcomers; AddPlayer skips
    // those already listed.
    for (NetworkClient* p = NetManager_GetClient(); p; p = NetManager_GetNextClient(p)) NetScoreboard_AddPlayer(p);
}

void NetScoreboard_Clear(void) { netscoreboard_tTable.nPlayerCount = 0; }

// Objectives decide and kills only break a tie: 2 objectives with 0 kills beats 1 with 9. Full
// equality is false both ways, which Sort needs in order to end.
static bool NetScoreboard_IsAhead(const NetworkClient* a, const NetworkClient* b) {
    if (a->tStats.nObjectives != b->tStats.nObjectives) return a->tStats.nObjectives > b->tStats.nObjectives;
    return a->tStats.nKills > b->tStats.nKills;
}

void NetScoreboard_Sort(void) {
    NetScoreboard* s = &netscoreboard_tTable;
    // Passes repeat until one makes no swap; equal players are never swapped, so they keep their
    // earlier order.
    for (bool isSwapped = true; isSwapped;) {
        isSwapped = false;
        for (int32 i = 0; i + 1 < s->nPlayerCount; i++)
            if (NetScoreboard_IsAhead(s->aptPlayers[i + 1], s->aptPlayers[i])) {
                std::swap(s->aptPlayers[i], s->aptPlayers[i + 1]);
                isSwapped = true;
            }
    }
}

// Returns the number of rows written; atRows needs room for every player of the team, up to
// NETSCOREBOARD_MAX_PLAYERS.
int32 NetScoreboard_TeamRows(int32 nTeam, int32 nBombCarrier, int isNetStats, NetScoreboardRow* atRows) {
    NetScoreboard* s = &netscoreboard_tTable;
    int32 n = 0;
    for (int32 i = 0; i < s->nPlayerCount && n < NETSCOREBOARD_MAX_PLAYERS; i++) {
        const NetworkClient* p = s->aptPlayers[i];
        if (p->nTeam != nTeam) continue;
        NetScoreboardRow* r = &atRows[n++];
        // Death outranks the bomb: a dead carrier shows S.
        const char* zMark = p->isDead ? "S" : p->nNetworkId == nBombCarrier ? "B" : " ";
        snprintf(r->zId, sizeof(r->zId), "%s [%d]", zMark, p->nNetworkId);
        snprintf(r->zName, sizeof(r->zName), "%s", p->zName);
        // Zero objectives leave the cell empty.
        r->zObjectives[0] = 0;
        if (p->tStats.nObjectives > 0) snprintf(r->zObjectives, sizeof(r->zObjectives), "%d", p->tStats.nObjectives);
        snprintf(r->zScore, sizeof(r->zScore), "%d/%d", p->tStats.nKills, p->tStats.nDeaths);
        const GMPlayerStats* t = &p->tStats;
        // Ping 40 with loss 1.5 gives "40/1.5%"; net statistics put the three percentiles in
        // brackets after the ping.
        if (isNetStats)
            snprintf(r->zPing, sizeof(r->zPing), "%d[%d][%d][%d]/%2.1f%s", t->nPing, t->anPercentile[0], t->anPercentile[1],
                     t->anPercentile[2], (double)t->vLoss, "%");
        else
            snprintf(r->zPing, sizeof(r->zPing), "%d/%2.1f%s", t->nPing, (double)t->vLoss, "%");
        // The local player keeps his own colour even when dead.
        r->eColour = NetworkClient_IsLocal(p) ? NETSCOREBOARD_COLOUR_LOCAL
                     : p->isDead              ? NETSCOREBOARD_COLOUR_DEAD
                                              : NETSCOREBOARD_COLOUR_ALIVE;
    }
    return n;
}

// The status screen steps its own radar; one rule for both.
float NetScoreboard_StepRadar(float vRange, int isZoomIn) { return StatusScreen_StepRadar(vRange, isZoomIn); }
