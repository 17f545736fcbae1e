// The scoreboard benchmark. Prints, from the same run: the CPU time of the scoreboard's work of a
// frame with a full session of 35 players (the table refreshed from the session, sorted, the rows
// of both teams formatted with the statistics percentiles, the radar's zoom step and the frame-rate
// count) against the network manager's pass of a frame over the same session; and the allocations
// of a scoreboard frame; and the whole record of a frame the status screen draws from (the same
// work plus the team mates, both packet rings and their rates), with its allocations. Aim: under
// 0.5 ms a frame added, no allocation. Figures are the best of several rounds of 2000 frames, the
// three kinds in turn.
#include <cstdio>

#include "../bench_alloc.h"
#include "base/mem.h"
#include "net/netengine.h"
#include "net/netfps.h"
#include "net/netmanager.h"
#include "net/netscoreboard.h"
#include "net/netstatusstate.h"
#include "menus/hud/statusscreen.h"
#include "menus/hud/statusscreennet.h"

enum { BENCH_PLAYERS = 35, BENCH_FRAMES = 2000, BENCH_ROUNDS = 7 };

static NetScoreboardRow bench_atRows[NETSCOREBOARD_MAX_PLAYERS];
static volatile int32 bench_nSink;

static void Bench_ScoreboardFrame(int32 nFrame) {
    NetScoreboard_Refresh();
    NetScoreboard_Sort();
    int32 n = NetScoreboard_TeamRows(0, 3, 1, bench_atRows) + NetScoreboard_TeamRows(1, 3, 1, bench_atRows);
    static float vRange = NETSCOREBOARD_RADAR_MIN;
    vRange = NetScoreboard_StepRadar(vRange, nFrame & 1);
    static char zFps[32];
    n += NetManager_MeasureFps(zFps, (int32)sizeof(zFps));
    bench_nSink = n + (int32)vRange;
}

// The whole record the status screen draws a frame from, the statistics graph on.
static StatusScreenNet bench_tStatus;
static void Bench_StatusFrame(int32) { bench_nSink = NetManager_GetStatusNet(&bench_tStatus) + bench_tStatus.anRows[0]; }

static double Bench_Round(int eKind) {
    double vStart = NowNs();
    for (int32 i = 0; i < BENCH_FRAMES; i++) {
        if (eKind == 1) Bench_ScoreboardFrame(i);
        else if (eKind == 2) Bench_StatusFrame(i);
        else NetManager_RunNetwork();
    }
    return (NowNs() - vStart) / BENCH_FRAMES;
}

int main() {
    NetEngine::Start([](const char*) {}, 3);
    for (int32 i = 0; i < BENCH_PLAYERS; i++) {
        GMCreatePlayer t{};
        t.nNetworkId = i, t.nTeam = i % 2, t.isDead = (uint8)(i % 5 == 0);
        snprintf(t.zName, sizeof(t.zName), "Player %d", i);
        NetworkClient* p = NetManager_CreateClient(&t);
        p->tStats.nKills = (i * 7) % 11, p->tStats.nObjectives = i % 3, p->tStats.nPing = 40 + i;
    }
    StatusScreen_SetNetStats(1);
    Bench_Round(1);
    double vBoard = 1e30, vPass = 1e30, vStatus = 1e30;
    for (int32 r = 0; r < BENCH_ROUNDS; r++) {
        double v = Bench_Round(0);
        vPass = v < vPass ? v : vPass;
        v = Bench_Round(1);
        vBoard = v < vBoard ? v : vBoard;
        v = Bench_Round(2);
        vStatus = v < vStatus ? v : vStatus;
    }
    long nBefore = g_nBenchNews;
    uint32 nMem = Mem_GetNextAllocID();
    for (int32 i = 0; i < 100; i++) Bench_ScoreboardFrame(i);
    double vNews = (double)(g_nBenchNews - nBefore) / 100.0;
    double vMem = (double)(Mem_GetNextAllocID() - nMem) / 100.0;
    nBefore = g_nBenchNews, nMem = Mem_GetNextAllocID();
    for (int32 i = 0; i < 100; i++) Bench_StatusFrame(i);
    double vStatusNews = (double)(g_nBenchNews - nBefore) / 100.0;
    double vStatusMem = (double)(Mem_GetNextAllocID() - nMem) / 100.0;
    printf("scoreboard (35 players, both teams' rows, radar step, fps): %.4f ms a frame\n", vBoard / 1e6);
    printf("status screen's record (the rows, the mates, both packet rings, the rates): %.4f ms a frame\n",
           vStatus / 1e6);
    printf("reference: the network manager's pass of a frame, same session: %.4f ms\n", vPass / 1e6);
    printf("allocations a scoreboard frame: %.2f through new, %.2f through the engine's allocator (aim: 0)\n", vNews, vMem);
    printf("allocations a status record: %.2f through new, %.2f through the engine's allocator (aim: 0)\n", vStatusNews,
           vStatusMem);
    NetEngine::Stop();
    return 0;
}
