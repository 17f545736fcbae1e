// The scoreboard benchmark. Prints, from the same run: the CPU time of the scoreboard's work of a
// frame with a full session of 35 players (the table refreshed from the session, sorted, the rows
// of both teams formatted with the statistics percentiles, the radar's zoom step and the frame-rate
// count) against the network manager's pass of a frame over the same session; and the allocations
// of a scoreboard frame; and the whole record of a frame the status screen draws from (the same
// work plus the team mates, both packet rings and their rates), with its allocations. Aim: under
// 0.5 ms a frame added, no allocation. Rounds of 2000 frames, the three kinds in turn (the one that
// goes first rotating from round to round); each figure is printed as ours, the reference and the
// ratio's min / median / max over the rounds.
//
// Then the drawing: the game screen's frame on the null device at 1024 x 768 (swap, the status
// screen's draw pass, render) with the status screen drawing the scoreboard of 35 players and the
// "netstats" graph with both packet rings full, against the same frame with the status screen off,
// in interleaved rounds; min, median and max of each and of the time added, and the allocations of
// a drawing frame. The radar stands on the local player's body and is left out of this frame.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "../bench_alloc.h"
#include "../bench_process.h"
#include "../bench_statusscreen.h"
#include "base/mem.h"
#include "net/netengine.h"
#include "net/netfps.h"
#include "net/netmanager.h"
#include "net/netscoreboard.h"
#include "net/netstatusstate.h"
#include "menus/hud/statusscreen.h"
#include "menus/hud/statusscreennet.h"
#include "app/input.h"
#include "game/game.h"
#include "menus/menus.h"
#include "menus/screen.h"
#include "render/display.h"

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

// ---- the drawing ----
enum { DRAW_FRAMES = 300, DRAW_ROUNDS = 9 };

// The session's record of a frame: 35 players on the scoreboard (18 and 17), both packet rings of
// the graph full and inside its span.
static int Bench_FillStatus(StatusScreenNet* n) {
    n->eMode = STATUSNET_MODE_PLAY, n->isLocalPlayer = 1, n->nMoney = 15000, n->nSpawnCost = 500;
    snprintf(n->zMapState, sizeof(n->zMapState), "%s", "Map control: 3 of 5");
    n->anTeamScore[0] = 4, n->anTeamScore[1] = 3;
    for (int32 i = 0; i < BENCH_PLAYERS; i++) {
        const int32 nTeam = i % 2, k = n->anRows[nTeam]++;
        StatusNetRow* r = &n->aatRows[nTeam][k];
        snprintf(r->zId, sizeof(r->zId), "%s[%d]", i % 5 == 0 ? "S " : "  ", i);
        snprintf(r->zName, sizeof(r->zName), "Player %d", i);
        if (i % 3) snprintf(r->zObjectives, sizeof(r->zObjectives), "%d", i % 3);
        snprintf(r->zScore, sizeof(r->zScore), "%d/%d", (i * 7) % 11, i % 4);
        snprintf(r->zPing, sizeof(r->zPing), "%d/%d", 40 + i, i % 3);
        r->eColour = i == 0 ? STATUSNET_ROW_LOCAL : i % 5 == 0 ? STATUSNET_ROW_DEAD : STATUSNET_ROW_ALIVE;
    }
    for (int32 d = 0; d < 2; d++) {
        n->anPackets[d] = STATUSNET_RING;
        for (int32 i = 0; i < STATUSNET_RING; i++)
            n->aatPackets[d][i] = {i * (STATUSNET_GRAPH_MS / STATUSNET_RING), 60 + (i * 37) % 1200, i % 50 == 0};
    }
    n->vInRate = 12.5f, n->vOutRate = 8.25f, n->vOutPeak = 20.0f;
    snprintf(n->zFps, sizeof(n->zFps), "%s", "60 fps");
    return 1;
}

static void Bench_DrawFrame(QTask* ptStatus) {
    Display_SwapBuffers();
    if (ptStatus) {
        QTask_TriggerOptionalQTaskEventNoContext(ptStatus, QTASK_EVENT_RUN);
        QTask_TriggerOptionalQTaskEvent(ptStatus, Screen_GetDrawEvent(), nullptr);
    }
    Display_RenderFrame();
}

static double Bench_DrawRound(QTask* ptStatus) {
    double vStart = NowNs();
    for (int32 i = 0; i < DRAW_FRAMES; i++) Bench_DrawFrame(ptStatus);
    return (NowNs() - vStart) / DRAW_FRAMES;
}

static void Bench_PrintSpread(const char* zWhat, std::vector<double> av) {
    std::sort(av.begin(), av.end());
    printf("%s: min %.4f, median %.4f, max %.4f ms a frame\n", zWhat, av.front(), Median(av), av.back());
}

static int Bench_Drawing() {
    BenchStatusScreen tStart;
    if (!tStart.Start("scoreboard_bench", 1024, 768)) return 1;
    StatusScreen_RegisterMultiplayer();
    StatusScreen_SetNetStats(1);
    static MenuSlots s_tSlots{};
    s_tSlots.pfGetStatusNet = Bench_FillStatus;
    Menus_InstallSlots(&s_tSlots);
    const int32 eGameMode = Game_eGameMode;
    Game_eGameMode = GAME_GAMEMODE_MULTIPLAYER;
    InputPort_Get(0)->tRecord.nBits |= 0x10000u;  // the "Scores" key held

    QTask* ptRoot = QTask_New(nullptr, QTask_GetBaseType(), nullptr, __FILE__, __LINE__);
    QTask* ptStatus = StatusScreen_New(ptRoot);
    for (int32 i = 0; i < 60; i++) Bench_DrawFrame(ptStatus);
    const StatusScreen* ptScreen = reinterpret_cast<const StatusScreen*>(ptStatus);
    const int32 nTexts = ptScreen->nTextsUsed;

    long nNews = g_nBenchNews;
    uint32 nMem = Mem_GetNextAllocID();
    for (int32 i = 0; i < 100; i++) Bench_DrawFrame(ptStatus);
    const double vNews = (double)(g_nBenchNews - nNews) / 100.0, vMem = (double)(Mem_GetNextAllocID() - nMem) / 100.0;

    std::vector<double> avOurs, avRef, avAdded;
    for (int32 r = 0; r < DRAW_ROUNDS; r++) {
        double vOurs, vRef;
        if (r % 2 == 0) vOurs = Bench_DrawRound(ptStatus), vRef = Bench_DrawRound(nullptr);
        else vRef = Bench_DrawRound(nullptr), vOurs = Bench_DrawRound(ptStatus);
        avOurs.push_back(vOurs / 1e3), avRef.push_back(vRef / 1e3), avAdded.push_back((vOurs - vRef) / 1e6);
    }
    printf("game screen's frame on the null device at 1024 x 768, the status screen drawing the scoreboard of %d "
           "players and the netstats graph (%d texts a frame), %d rounds of %d frames:\n",
           BENCH_PLAYERS, nTexts, DRAW_ROUNDS, DRAW_FRAMES);
    // The frame without the status screen is the floor: ours draws the table and the graph on top.
    PrintPair("  status screen drawing / screen off", avOurs, avRef, "us a frame");
    Bench_PrintSpread("  added (aim: under 0.5)", avAdded);
    printf("allocations a drawing frame: %.2f through new, %.2f through the engine's allocator (aim: 0)\n", vNews,
           vMem);

    QTask_Delete(ptRoot);
    InputPort_Get(0)->tRecord.nBits &= ~0x10000u;
    Game_eGameMode = eGameMode;
    Menus_RemoveSlots(&s_tSlots);
    StatusScreen_UnregisterMultiplayer();
    tStart.Stop();
    return 0;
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
    std::vector<double> avBoard, avPass, avStatus;
    for (int32 r = 0; r < BENCH_ROUNDS; r++) {
        for (int32 k = 0; k < 3; k++) {
            const int eKind = (r + k) % 3;
            const double v = Bench_Round(eKind) / 1e3;
            (eKind == 0 ? avPass : eKind == 1 ? avBoard : avStatus).push_back(v);
        }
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
    printf("%d rounds of %d frames; reference: the network manager's pass of a frame over the same session (the "
           "frame's floor: none of the table's work, which ours does on top; the aim is under 500 us)\n",
           (int)BENCH_ROUNDS, (int)BENCH_FRAMES);
    PrintPair("  scoreboard (35 players, rows, radar, fps)", avBoard, avPass, "us a frame");
    PrintPair("  status screen's record (rows, mates, rings)", avStatus, avPass, "us a frame");
    printf("allocations a scoreboard frame: %.2f through new, %.2f through the engine's allocator (aim: 0)\n", vNews, vMem);
    printf("allocations a status record: %.2f through new, %.2f through the engine's allocator (aim: 0)\n", vStatusNews,
           vStatusMem);
    NetEngine::Stop();
    return Bench_Drawing();
}
