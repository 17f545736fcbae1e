// Times a player's activation query over 512 objects of the activation list - doors, switches and
// terminals in turn, spread over a 16 m square round the player - against, in the same run and in
// turn, a plain loop over the same points doing only the candidate test (Math_VectorOp). What the
// query costs beyond the test is the event dispatch and each type's own reach test. Then 200 doors
// swinging open and shut, ns per door per tick. The objects carry no model here: their activation
// point is their position, so the figures are those of the query's walk and tests alone.
#include <chrono>
#include <cstdio>
#include <vector>

#include "../bench_process.h"

#include "app/taskparams.h"
#include "base/appcontext.h"
#include "game/gameservices.h"
#include "gameplay/objects/doors/door.h"
#include "gameplay/objects/doors/explodeobject.h"
#include "gameplay/objects/frame/levelobject.h"
#include "gameplay/objects/interact/generictba.h"
#include "gameplay/objects/interact/switch.h"
#include "gameplay/objects/interact/terminal.h"
#include "support/startup_prefix.h"
#include "task/qtask.h"
#include "world/world.h"

#define BENCH_OBJECTS 512
#define BENCH_QUERIES 2000
#define BENCH_DOORS 200
#define BENCH_TICKS 300
#define BENCH_PAIRS 21

static const float bench_avView[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};  // looking along +x

static double Bench_Ns(std::chrono::steady_clock::time_point tStart, double vCount) {
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - tStart).count() / vCount;
}

int main() {
    if (!StartupPrefix::Start("TelnetDaemon_RegisterTaskType", "quiet")) {
        fprintf(stderr, "activation_bench: the start-up did not reach the end of the engine's types\n");
        return 1;
    }
    AppContext_SetUseCompiledScripts(0);
    ObjectEvents_Register();
    ExplodeObject_RegisterTaskType();
    Door_RegisterTaskType();
    Switch_RegisterTaskType();
    Terminal_RegisterTaskType();
    World_ptCurrentWorld = World_Create(1024);
    QTask* ptRoot = QTask_New(nullptr, QTask_GetBaseType(), nullptr, __FILE__, __LINE__);

    // Doors, switches and terminals in turn on a 16 m square grid round the origin; each stands at
    // its place, turned to face the player at the origin.
    std::vector<Vector3d> atPoints;
    const uint16 aeTypes[3] = {Door_GetTaskType(), Switch_GetTaskType(), Terminal_GetTaskType()};
    for (int32 i = 0; i < BENCH_OBJECTS; i++) {
        const Vector3d tAt{(double)(i % 23 - 11) * 4096.0 * 0.7, (double)(i / 23 - 11) * 4096.0 * 0.7, 0.0};
        QTask* p = QTask_New(ptRoot, aeTypes[i % 3], nullptr, __FILE__, __LINE__);
        if (Door* d = Door_From(p)) d->tStartPosition = tAt;
        if (Switch* s = Switch_From(p)) s->tPositionParam = tAt;
        if (Terminal* t = Terminal_From(p)) t->tExplode.tPositionParam = tAt;
        QTask_TriggerQTaskEvent(p, TaskParams_GetUpdateInternalDataEvent(), nullptr);
        atPoints.push_back(Game_GetObjectPointPosition(p, 0));
    }
    const Vector3d tEye{-1024.0, 0.0, 0.0};

    PinToOneProcessor();
    std::vector<double> avQuery, avLoop;
    volatile intptr_t nSink = 0;
    int32 nChosen = 0;
    for (int32 nPair = 0; nPair < BENCH_PAIRS + 1; nPair++) {
        auto tStart = std::chrono::steady_clock::now();
        for (int32 i = 0; i < BENCH_QUERIES; i++) {
            GameActivateSearch q;
            LevelObject_InitActivateQuery(&q, &tEye, bench_avView);
            QTask* ptBest = LevelObject_FindActivation(&q);
            nChosen += ptBest != nullptr;
            nSink = nSink + (intptr_t)ptBest;
        }
        const double vQuery = Bench_Ns(tStart, BENCH_QUERIES);
        tStart = std::chrono::steady_clock::now();
        for (int32 i = 0; i < BENCH_QUERIES; i++) {
            GameActivateSearch q;
            LevelObject_InitActivateQuery(&q, &tEye, bench_avView);
            for (const Vector3d& t : atPoints) Math_VectorOp(&t, &q, ptRoot);
            nSink = nSink + (intptr_t)q.ptBest;
        }
        const double vLoop = Bench_Ns(tStart, BENCH_QUERIES);
        if (nPair == 0) continue;
        avQuery.push_back(vQuery);
        avLoop.push_back(vLoop);
    }
    QTask_Delete(ptRoot);

    // 200 doors swinging: each toggled whenever it comes to rest, so every tick moves every door.
    ptRoot = QTask_New(nullptr, QTask_GetBaseType(), nullptr, __FILE__, __LINE__);
    std::vector<Door*> aptDoors;
    for (int32 i = 0; i < BENCH_DOORS; i++) {
        Door* d = reinterpret_cast<Door*>(QTask_New(ptRoot, Door_GetTaskType(), nullptr, __FILE__, __LINE__));
        d->tStartPosition = Vector3d{(double)(i % 20) * 8192.0, (double)(i / 20) * 8192.0, 0.0};
        QTask_TriggerQTaskEvent(&d->tRigid.tModelObj.tDynCubeObj.tQObj.tQTask, TaskParams_GetUpdateInternalDataEvent(),
                                nullptr);
        aptDoors.push_back(d);
    }
    std::vector<double> avDoors;
    for (int32 nRun = 0; nRun < BENCH_PAIRS + 1; nRun++) {
        auto tStart = std::chrono::steady_clock::now();
        for (int32 i = 0; i < BENCH_TICKS; i++) {
            for (Door* d : aptDoors)
                if (d->vSlider == d->vTarget) Door_ToggleOpen(d, nullptr);
            QTask_TriggerOptionalEventOnEachChildNoContext(ptRoot, QTASK_EVENT_RUN);
        }
        const double v = Bench_Ns(tStart, (double)BENCH_TICKS * BENCH_DOORS);
        if (nRun > 0) avDoors.push_back(v);
    }
    QTask_Delete(ptRoot);
    World_Delete(World_ptCurrentWorld);
    World_ptCurrentWorld = nullptr;
    Terminal_UnregisterTaskType();
    Switch_UnregisterTaskType();
    Door_UnregisterTaskType();
    ExplodeObject_UnregisterTaskType();
    ObjectEvents_Unregister();
    StartupPrefix::Stop();

    printf("activation: %d objects (doors, switches, terminals), %d queries a run, %d runs in turn (%d chosen)\n",
           BENCH_OBJECTS, BENCH_QUERIES, BENCH_PAIRS, nChosen);
    printf("  activation query        %10.1f ns per query (median; min %.1f)\n", Median(avQuery),
           SpreadOf(avQuery).vMin);
    printf("  plain Math_VectorOp loop %9.1f ns per query (median; min %.1f)\n", Median(avLoop), SpreadOf(avLoop).vMin);
    PrintPair("query / plain loop (aim: below 3)", avQuery, avLoop, "ns");
    printf("doors: %d doors swinging, %d ticks a run\n", BENCH_DOORS, BENCH_TICKS);
    printf("  door tick               %10.1f ns per door per tick (median; min %.1f)\n", Median(avDoors),
           SpreadOf(avDoors).vMin);
    return 0;
}
