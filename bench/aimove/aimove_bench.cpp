// AI movement benchmark. Prints each figure next to its reference from the same run:
//  - 32 guards (fake soldier bodies, tests/support) walk patrol paths of eight WALKTO commands
//    each over a 13 x 13 graph of 6 m steps, with a house of two rooms whose three doorways are
//    door-node pairs (no door objects: a doorway is passed as soon as it is reached); each tick
//    the level is ticked: brain, patrol action, route following, stepping and the body;
//  - the floor: every route search the guards made in the timed ticks, run again alone on one
//    route state, in the same order.
// Detection is not part of this (the brain without perception sees nothing). The timed ticks must
// allocate nothing (operator new and the engine's allocator both counted).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "../bench_alloc.h"
#include "../bench_process.h"
#include "../bench_turns.h"
#include "app/levelqtaskid.h"
#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "base/appcontext.h"
#include "base/file.h"
#include "base/mem.h"
#include "gameplay/ai/brain/humanai.h"
#include "gameplay/ai/graph/airoute.h"
#include "gameplay/ai/graph/graph.h"
#include "gameplay/ai/graph/graphtask.h"
#include "gameplay/ai/nav/patrolpath.h"
#include "script/script.h"
#include "support/fake_soldier.h"
#include "support/startup_prefix.h"
#include "task/qtask.h"
#include "world/world.h"

namespace {

const int kGuards = 32;
const int kRounds = 10;
const int kRoundTicks = 600;
const int kWarmTicks = 100;
const int kSide = 13;
const double kStep = 6.0 * 4096.0;

int32 NodeAt(int x, int y) { return y * kSide + x; }

void MakeGraph(Graph* g) {
    const int32 nDoor = AIGraph_GetDoorCriteria();
    for (int y = 0; y < kSide; y++)
        for (int x = 0; x < kSide; x++) {
            const Vector3d p = {x * kStep, y * kStep, 0.0};
            // The house: the nodes of columns 5 to 7 of rows 5 and 6 are its doorway pairs.
            const bool isDoor = (y == 5 || y == 6) && x >= 5 && x <= 7;
            Graph_AddNode(g, NodeAt(x, y), &p, 0.0f, 3.0f, nullptr, 0.0f, 1, isDoor ? "NODECRITERIA_DOOR" : "");
            (void)nDoor;
        }
    for (int y = 0; y < kSide; y++)
        for (int x = 0; x < kSide; x++) {
            if (x + 1 < kSide) Graph_AddLink(g, NodeAt(x, y), NodeAt(x + 1, y), 0);
            if (y + 1 < kSide) Graph_AddLink(g, NodeAt(x, y), NodeAt(x, y + 1), 0);
        }
}

// A path of eight walks round a rectangle of the grid, for guard i.
void MakePath(QTask* ptRoot, int32 nId, int i) {
    QTask* p = QTask_New(ptRoot, PatrolPath_GetTaskType(), nullptr, __FILE__, __LINE__);
    LevelQTaskID_Set(nId, p);
    const int x0 = i % 4, y0 = (i / 4) % 4, x1 = x0 + 8, y1 = y0 + 8;
    const int ax[8] = {x0, (x0 + x1) / 2, x1, x1, x1, (x0 + x1) / 2, x0, x0};
    const int ay[8] = {y0, y0, y0, (y0 + y1) / 2, y1, y1, y1, (y0 + y1) / 2};
    for (int k = 0; k < 8; k++) {
        QTask* c = QTask_New(p, PatrolPathCommand_GetTaskType(), nullptr, __FILE__, __LINE__);
        PatrolPathCommand* x = PatrolPathCommand_From(c);
        x->eCommand = PATROLPATHCOMMAND_WALKTO;
        x->nCommandParameter = NodeAt(ax[(k + i) % 8], ay[(k + i) % 8]);
        QTask_TriggerQTaskEvent(c, TaskParams_GetUpdateInternalDataEvent(), nullptr);
    }
    QTask_TriggerQTaskEvent(p, TaskParams_GetUpdateInternalDataEvent(), nullptr);
}

}  // namespace

int main() {
    const std::filesystem::path tWork = std::filesystem::temp_directory_path() / ("aimove_bench." + std::to_string(getpid()));
    std::filesystem::create_directories(tWork / "AI");
    std::filesystem::current_path(tWork);
    if (!StartupPrefix::Start("TelnetDaemon_RegisterTaskType", "quiet")) return 1;
    AppContext_SetUseCompiledScripts(0);
    AppContext_SetQVMOnly(0);
    BrainTypes::Register();
    PatrolPathCommand_RegisterTaskType();
    PatrolPath_RegisterTaskType();
    int nResult = 0;
    {
        FakeSoldierType tSoldiers;
        World_ptCurrentWorld = World_Create(64);
        File_RegisterAlias("MISSION:", "LOCAL:");
        QTask* ptRoot = QTask_New(nullptr, QTask_GetBaseType(), nullptr, __FILE__, __LINE__);
        QTask* ptGraphTask = QTask_New(ptRoot, AIGraph_GetTaskType(), nullptr, __FILE__, __LINE__);
        LevelQTaskID_Set(7, ptGraphTask);
        Graph* ptGraph = reinterpret_cast<Graph*>(ptGraphTask);
        MakeGraph(ptGraph);
        std::vector<HumanAI*> aptAI;
        for (int i = 0; i < kGuards; i++) {
            MakePath(ptRoot, 1000 + 10 * i, i);
            std::ofstream(tWork / "AI" / (std::to_string(200 + i) + ".qsc"))
                << "if (AIFunction_GetCurrentEventType() == AIEVENT_CREATE) {\n"
                   "  AIFunction_SetEventPriority(AIEVENT_IDLE);\n"
                   "  AIAction_Patrol(" << 1000 + 10 * i << ", 0, AIACTIONFLAG_PUSHABLE);\n}\n";
            FakeSoldier* s = FakeSoldierType::New(ptRoot);
            s->tPosition = {(i % 4) * kStep, ((i / 4) % 4) * kStep, 0.0};
            QTask* b = QTask_New(&s->tQTask, HumanAI_GetType(), nullptr, __FILE__, __LINE__);
            LevelQTaskID_Set(200 + i, b);
            HumanAI* ptAI = reinterpret_cast<HumanAI*>(b);
            ptAI->nGraphID = 7;
            QTask_TriggerQTaskEvent(b, TaskParams_GetUpdateInternalDataEvent(), nullptr);
            QTask_TriggerOptionalQTaskEventNoContext(b, TaskFiles_GetUpdateInternalDataAfterLoadEvent());
            if (!ptAI->ptScript) {
                fprintf(stderr, "aimove_bench: guard %d has no script\n", i);
                return 1;
            }
            aptAI.push_back(ptAI);
        }
        auto Tick = [&] { QTask_TriggerOptionalEventOnEachChildNoContext(ptRoot, QTASK_EVENT_RUN); };
        for (int t = 0; t < kWarmTicks; t++) Tick();
        // The searches of a round's ticks, noted as they start (a route state's start and goal change).
        std::vector<std::pair<int32, int32>> atSearch;
        atSearch.reserve(kRoundTicks * kGuards / 10);
        std::vector<std::pair<int32, int32>> atLast(kGuards, {-1, -1});
        AIRoute tRoute;
        AIRoute_Init(&tRoute);
        const int32 nGraphID = Graph_GetLevelTaskID(ptGraph);
        // The guards and the floor in turn over rounds, the first of a pair alternating: the floor
        // replays the searches of the latest round of the guards, so a pair led by the floor replays
        // the round before it (the patrols repeat, a round's searches are alike). ns per guard and
        // tick; allocations summed over every round of the guards.
        long nNews = 0;
        uint32 nAllocs = 0;
        size_t nSearches = 0, nReplayed = 0;
        std::vector<double> avTick, avFloor;
        auto GuardRound = [&](int) {
            atSearch.clear();
            long n = g_nBenchNews;
            uint32 m = Mem_GetNextAllocID();
            double vMoving = 0.0;
            for (int t = 0; t < kRoundTicks; t++) {
                const double a = NowNs();
                Tick();
                vMoving += NowNs() - a;
                for (int i = 0; i < kGuards; i++) {
                    const AIRoute& r = aptAI[i]->tRoute;
                    const std::pair<int32, int32> k = {r.nStartNode, r.nGoalNode};
                    if (k.first >= 0 && k != atLast[i]) atSearch.push_back(k);
                    atLast[i] = k;
                }
            }
            nNews += g_nBenchNews - n;
            nAllocs += Mem_GetNextAllocID() - m;
            nSearches += atSearch.size();
            avTick.push_back(vMoving / ((double)kRoundTicks * kGuards));
        };
        auto FloorRound = [&](int) {
            const double t1 = NowNs();
            for (const auto& k : atSearch) {
                AIGraph_ResetRoute(&tRoute);
                AIGraph_FindRouteIn(ptGraph, k.first, &tRoute, nGraphID, k.second, 0xFFFFFFFFu);
            }
            avFloor.push_back((NowNs() - t1) / ((double)kRoundTicks * kGuards));
            nReplayed += atSearch.size();
        };
        InTurns(kRounds, GuardRound, FloorRound);
        AIGraph_ResetRoute(&tRoute);
        const int kTicks = kRounds * kRoundTicks;
        const double vTick = Median(avTick), vFloor = Median(avFloor);
        int32 nPatrolling = 0;
        for (HumanAI* a : aptAI) nPatrolling += a->ptActionTop && a->nPatrolPathStackPos == 1;

        printf("AI movement, %d guards patrolling a %d-node graph with doorways, %d rounds of %d ticks a side (%d still patrolling):\n",
               kGuards, kSide * kSide, kRounds, kRoundTicks, (int)nPatrolling);
        printf("  brain tick with patrol, route following, stepping and the body: %8.0f ns per guard and tick (median)\n", vTick);
        printf("  floor: the route searches they made (%zu in %d ticks; %zu replayed), run alone: %8.0f ns per guard and tick (median)\n",
               nSearches, kTicks, nReplayed, vFloor);
        printf("  aim: a ratio under 2\n");
        PrintPair("  guards' tick / their route searches", avTick, avFloor, "ns per guard and tick");
        printf("  allocations in the timed ticks: %ld by new, %u by the engine's allocator\n", nNews, (unsigned)nAllocs);
        if (nPatrolling != kGuards) nResult = 1;
        QTask_Delete(ptRoot);
        LevelQTaskID_ClearAll();
        File_UnregisterAlias("MISSION:");
        World_Delete(World_ptCurrentWorld);
        World_ptCurrentWorld = nullptr;
    }
    PatrolPath_UnregisterTaskType();
    PatrolPathCommand_UnregisterTaskType();
    BrainTypes::Unregister();
    StartupPrefix::Stop();
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    std::filesystem::remove_all(tWork);
    return nResult;
}
