// Breaking glass and bird flocks, beside their reference in the same run.
//
// Glass: a square pane of 14 m cut around a hit near its middle into 1000 shards (the most a break
// makes); prints us per break with the engine and new allocations per break (all shards live in
// the one task record: none per shard), and us per tick of the 1000 falling shards. Reference: the
// polygon-list object drawing 1000 prepared triangles on the null device.
// Birds: 20 flocks of 100 birds, each tick moving every bird; us per tick of all 20, and the
// allocations per tick (none). The three run in turn over rounds.
#include <cmath>
#include <cstdio>
#include <vector>

#include "app/levelqtaskid.h"
#include "app/taskparams.h"
#include "base/mem.h"
#include "../bench_alloc.h"
#include "../bench_process.h"
#include "game/game.h"
#include "gameplay/objects/effects/birdflock.h"
#include "gameplay/weapons/effects/glassshatter.h"
#include "support/null_display.h"
#include "support/scratch_folder.h"
#include "support/startup_prefix.h"
#include "task/qtask.h"
#include "world/polylist.h"
#include "world/world.h"

#define BENCH_BREAKS 200
#define BENCH_FLOCKS 20
#define BENCH_FLOCK_TICKS 2000
#define BENCH_ROUNDS 10

int main() {
    ScratchFolder tFolder;
    // The engine's display on the null device, for the reference's drawing.
    D3D8_SetBackend("null");
    if (!StartupPrefix::Start("TelnetDaemon_RegisterTaskType", "quiet")) return 1;
    GlassShatter_RegisterTaskType();
    BirdFlock_RegisterTaskType();
    World_ptCurrentWorld = World_Create(64);
    QTask* ptRoot = QTask_New(nullptr, QTask_GetBaseType(), nullptr, __FILE__, __LINE__);

    // The pane, 14 m square in its x-z plane, its front facing +y.
    const float h = 7.0f * 4096.0f;
    std::vector<float> avVertex;
    const float at[4][3] = {{-h, 0, -h}, {h, 0, -h}, {h, 0, h}, {-h, 0, h}};
    for (const auto& v : at) avVertex.insert(avVertex.end(), {v[0], v[1], v[2], 0, 0, 0, 0, 0});
    const uint16 anIndex[6] = {0, 1, 2, 0, 2, 3};
    const GlassMesh tMesh = {avVertex.data(), 8, 4, anIndex, 2};
    GlassBreak k{};
    Matrix3_Identity(&k.tOrientation);
    k.tHitDirection = {0.0f, -10.0f, 0.0f};
    k.tCentre = k.tOrigin = {300.0f, 0.0f, 200.0f};
    k.tPlane = {0.0f, 1.0f, 0.0f};
    k.vSpeed = 10.0f;
    k.isCull = 1;

    // The flocks.
    std::vector<BirdFlock*> aptFlock;
    for (int f = 0; f < BENCH_FLOCKS; f++) {
        BirdFlock* p = reinterpret_cast<BirdFlock*>(QTask_New(ptRoot, BirdFlock_GetTaskType(), nullptr, __FILE__, __LINE__));
        p->nIndividuals = 100;
        QTask_TriggerQTaskEvent(&p->tDynCubeObj.tQObj.tQTask, TaskParams_GetUpdateInternalDataEvent(), nullptr);
        aptFlock.push_back(p);
    }
    // The reference's pane: the same 1000 triangles drawn by a polygon-list object on the null device.
    NullDisplay_SetMode(640, 480);
    GlassShatter* ptDrawn = GlassShatter_Break(ptRoot, &tMesh, &k, nullptr);

    // Each round: its share of the breaks (each followed by its falling ticks), as many reference
    // draws, and its share of the flock ticks, the three in turn, the one that goes first rotating.
    std::vector<double> avBreakUs, avTickUs, avDrawUs, avFlockUs;
    long nNews = 0, nFlockNews = 0;
    uint32 nAllocs = 0, nFlockAllocs = 0;
    int32 nShards = 0;
    const int nBreaks = BENCH_BREAKS / BENCH_ROUNDS, nFlockTicks = BENCH_FLOCK_TICKS / BENCH_ROUNDS;
    auto Breaks = [&] {
        double vBreakNs = 0.0, vTickNs = 0.0;
        for (int n = 0; n < nBreaks; n++) {
            const long nNewsBefore = g_nBenchNews;
            const uint32 nAllocBefore = Mem_GetNextAllocID();
            const double t0 = NowNs();
            GlassShatter* g = GlassShatter_Break(ptRoot, &tMesh, &k, nullptr);
            const double t1 = NowNs();
            nNews += g_nBenchNews - nNewsBefore;
            nAllocs += Mem_GetNextAllocID() - nAllocBefore;
            vBreakNs += t1 - t0;
            nShards = g->nShards;
            const double t2 = NowNs();
            for (int i = 0; i < GLASSSHATTER_TICKS - 1; i++) QTask_TriggerQTaskEventNoContext(&g->tQTask, QTASK_EVENT_RUN);
            vTickNs += NowNs() - t2;
            QTask_Delete(&g->tQTask);
        }
        avBreakUs.push_back(vBreakNs / nBreaks / 1000.0);
        avTickUs.push_back(vTickNs / nBreaks / (GLASSSHATTER_TICKS - 1) / 1000.0);
    };
    auto Draws = [&] {
        const double t0 = NowNs();
        for (int n = 0; n < nBreaks; n++) PolyListDynCubeObj_Draw(ptDrawn->ptPolyList);
        avDrawUs.push_back((NowNs() - t0) / nBreaks / 1000.0);
    };
    auto Flocks = [&] {
        const long nFlockNewsBefore = g_nBenchNews;
        const uint32 nFlockAllocBefore = Mem_GetNextAllocID();
        const double t0 = NowNs();
        for (int n = 0; n < nFlockTicks; n++)
            for (BirdFlock* p : aptFlock) QTask_TriggerQTaskEventNoContext(&p->tDynCubeObj.tQObj.tQTask, QTASK_EVENT_RUN);
        const double vNs = NowNs() - t0;
        nFlockNews += g_nBenchNews - nFlockNewsBefore;
        nFlockAllocs += Mem_GetNextAllocID() - nFlockAllocBefore;
        avFlockUs.push_back(vNs / nFlockTicks / 1000.0);
    };
    for (int r = 0; r < BENCH_ROUNDS; r++)
        for (int j = 0; j < 3; j++) switch ((r + j) % 3) {
                case 0: Breaks(); break;
                case 1: Draws(); break;
                default: Flocks(); break;
            }
    QTask_Delete(&ptDrawn->tQTask);
    double vSum = 0.0;
    for (BirdFlock* p : aptFlock) vSum += p->atBird[99].tPosition.vX;

    printf("glass: a 14 m pane broken into %d shards, %d breaks in %d rounds\n", nShards, nBreaks * BENCH_ROUNDS, BENCH_ROUNDS);
    printf("  break                  %8.1f us per break   (%.1f engine and %.1f new allocations per break; aim: under 2000 us)\n",
           Median(avBreakUs), (double)nAllocs / (nBreaks * BENCH_ROUNDS), (double)nNews / (nBreaks * BENCH_ROUNDS));
    printf("  falling tick           %8.1f us per tick of %d shards\n", Median(avTickUs), nShards);
    printf("  reference: draw        %8.1f us per 1000 prepared triangles (polygon-list object, null device)\n",
           Median(avDrawUs));
    printf("birds: %d flocks of 100 birds\n", BENCH_FLOCKS);
    printf("  tick                   %8.1f us per tick of all flocks   (%ld new, %u engine allocations in %d ticks; sum %.0f)\n",
           Median(avFlockUs), nFlockNews, nFlockAllocs, nFlockTicks * BENCH_ROUNDS, vSum);
    printf("the reference draws the 1000 triangles of a pane already cut; ours does other work: the break cuts the\n"
           "  pane and builds its shards, the tick moves 1000 shards, the flock tick moves 2000 birds (no bird reference)\n");
    PrintPair("  break / reference draw", avBreakUs, avDrawUs, "us");
    PrintPair("  falling tick / reference draw", avTickUs, avDrawUs, "us");
    PrintPair("  flock tick / reference draw", avFlockUs, avDrawUs, "us");

    QTask_Delete(ptRoot);
    World_Delete(World_ptCurrentWorld);
    World_ptCurrentWorld = nullptr;
    BirdFlock_UnregisterTaskType();
    GlassShatter_UnregisterTaskType();
    StartupPrefix::Stop();
    return 0;
}
