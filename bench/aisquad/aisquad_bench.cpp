// Squad benchmark. Prints each figure next to its reference from the same run:
//  - 8 squads of 8 guards (fake soldier bodies with scripted brains, tests/support) on a 40 x 50
//    graph of 4 m steps (2,000 nodes): four squads search areas round changing points
//    (SearchArea: two groups, the leaders' node goals, formation orders on the cycle), four move
//    in formation to changing nodes (Move); a state that ends is started again elsewhere;
//  - the squad's own part of each tick (members, voices, timers, targets, events, the state and
//    its orders), timed apart from the members' brain ticks, which run right after it as in the
//    game: the layer's cost per squad and tick, and the same as a share of its members' cost.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "../bench_alloc.h"
#include "../bench_process.h"
#include "app/levelqtaskid.h"
#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "base/appcontext.h"
#include "base/file.h"
#include "gameplay/ai/brain/humanai.h"
#include "gameplay/ai/graph/graph.h"
#include "gameplay/ai/graph/graphtask.h"
#include "gameplay/ai/squad/aisquad.h"
#include "script/script.h"
#include "support/fake_soldier.h"
#include "support/startup_prefix.h"
#include "task/qtask.h"
#include "world/world.h"

namespace {

const int kSquads = 8;
const int kMembers = 8;
const int kTicks = 3000;
const int kRoundTicks = 300;
const int kWarmTicks = 100;
const int kWidth = 40, kHeight = 50;
const double kStep = 4.0 * 4096.0;

int32 NodeAt(int x, int y) { return y * kWidth + x; }

void MakeGraph(Graph* g) {
    for (int y = 0; y < kHeight; y++)
        for (int x = 0; x < kWidth; x++) {
            const Vector3d p = {x * kStep, y * kStep, 0.0};
            Graph_AddNode(g, NodeAt(x, y), &p, 0.0f, 2.0f, nullptr, 0.0f, 1, "");
        }
    for (int y = 0; y < kHeight; y++)
        for (int x = 0; x < kWidth; x++) {
            if (x + 1 < kWidth) Graph_AddLink(g, NodeAt(x, y), NodeAt(x + 1, y), 0);
            if (y + 1 < kHeight) Graph_AddLink(g, NodeAt(x, y), NodeAt(x, y + 1), 0);
        }
}

uint32 g_nRandom = 12345u;
int32 Next(int32 nRange) {
    g_nRandom = g_nRandom * 1103515245u + 12345u;
    return (int32)((g_nRandom >> 8) % (uint32)nRange);
}

// A new search point or move goal for the squad once its state has ended.
void Restart(AISquad* s, int i) {
    if (AISquad_GetCurrentState(s) != AISquadState_Idle) return;
    if (i % 2 == 0) {
        AISquadEvent e{};
        e.eType = AIEVENT_GUNSHOT;
        e.tPosition = {(5 + Next(kWidth - 10)) * kStep, (5 + Next(kHeight - 10)) * kStep, 0.0};
        // Through the script: the event pass is part of the squad's cost.
        AISquad_ReceiveEvent(s, &e);
    } else {
        AISquadEvent e{};
        e.eType = AIEVENT_DOOR;
        e.anSpecific[0] = NodeAt(Next(kWidth), Next(kHeight));
        AISquad_ReceiveEvent(s, &e);
    }
}

}  // namespace

int main() {
    const std::filesystem::path tWork = std::filesystem::temp_directory_path() / ("aisquad_bench." + std::to_string(getpid()));
    std::filesystem::create_directories(tWork / "AI");
    std::filesystem::current_path(tWork);
    if (!StartupPrefix::Start("TelnetDaemon_RegisterTaskType", "quiet")) return 1;
    AppContext_SetUseCompiledScripts(0);
    AppContext_SetQVMOnly(0);
    BrainTypes::Register(true);
    int nResult = 0;
    {
        FakeSoldierType tSoldiers;
        World_ptCurrentWorld = World_Create(64);
        File_RegisterAlias("MISSION:", "LOCAL:");
        QTask* ptRoot = QTask_New(nullptr, QTask_GetBaseType(), nullptr, __FILE__, __LINE__);
        QTask* ptGraphTask = QTask_New(ptRoot, AIGraph_GetTaskType(), nullptr, __FILE__, __LINE__);
        LevelQTaskID_Set(7, ptGraphTask);
        MakeGraph(reinterpret_cast<Graph*>(ptGraphTask));
        std::ofstream(tWork / "AI" / "brain.qsc")
            << "if (AIFunction_GetCurrentEventType() == AIEVENT_CREATE) {\n"
               "  AIFunction_SetEventPriority(AIEVENT_SQUADCOMMAND);\n"
               "  AIFunction_SetEventPriority(AIEVENT_IDLE);\n"
               "}\n"
               "if (AIFunction_GetCurrentEventType() == AIEVENT_IDLE) AIAction_Idle(AIACTIONFLAG_PUSHABLE);\n";
        std::vector<AISquad*> aptSquad;
        std::vector<QTask*> aptMembers;
        for (int i = 0; i < kSquads; i++) {
            const int32 nId = 100 + i;
            std::ofstream(tWork / "AI" / ("Squad_" + std::to_string(nId) + ".qsc"))
                << "if (AISquad_GetEvent() == AIEVENT_GUNSHOT) AISquad_SwitchState(AISquadState_SearchArea);\n"
                   "if (AISquad_GetEvent() == AIEVENT_DOOR) AISquad_MoveToNode(AISquad_GetEventSpecificInt32());\n";
            QTask* t = QTask_New(ptRoot, AISquad_GetType(), nullptr, __FILE__, __LINE__);
            LevelQTaskID_Set(nId, t);
            QTask_TriggerQTaskEvent(t, TaskParams_GetUpdateInternalDataEvent(), nullptr);
            for (int k = 0; k < kMembers; k++) {
                FakeSoldier* b = FakeSoldierType::New(t);
                b->tPosition = {(4 * (i % 4) + k % 4) * 2.0 * kStep, (12 * (i / 4) + k / 4) * 2.0 * kStep, 0.0};
                QTask* ptBrain = QTask_New(&b->tQTask, HumanAI_GetType(), nullptr, __FILE__, __LINE__);
                const int32 nBrain = 1000 + 10 * i + k;
                std::filesystem::copy_file(tWork / "AI" / "brain.qsc", tWork / "AI" / (std::to_string(nBrain) + ".qsc"));
                LevelQTaskID_Set(nBrain, ptBrain);
                reinterpret_cast<HumanAI*>(ptBrain)->nGraphID = 7;
                QTask_TriggerQTaskEvent(ptBrain, TaskParams_GetUpdateInternalDataEvent(), nullptr);
                QTask_TriggerOptionalQTaskEventNoContext(ptBrain, TaskFiles_GetUpdateInternalDataAfterLoadEvent());
                aptMembers.push_back(&b->tQTask);
            }
            QTask_TriggerOptionalQTaskEventNoContext(t, TaskFiles_GetUpdateInternalDataAfterLoadEvent());
            AISquad* s = AISquad_From(t);
            if (!s->ptScript || AISquad_MemberCount(s) != kMembers) {
                fprintf(stderr, "aisquad_bench: squad %d has no script or not all members\n", i);
                return 1;
            }
            aptSquad.push_back(s);
        }
        // The timed ticks in rounds: in every tick the squad thinks and its members' brains run right
        // after it, the game's order, so a round's two figures come from the same ticks; ns per
        // squad and tick of each round.
        double vSquads = 0.0, vBrains = 0.0;
        std::vector<double> avSquad, avMembers;
        int32 nStarts = 0, nOrders = 0;
        for (int t = 0; t < kWarmTicks + kTicks; t++) {
            for (int i = 0; i < kSquads; i++) {
                AISquad* s = aptSquad[i];
                const bool isIdle = AISquad_GetCurrentState(s) == AISquadState_Idle;
                Restart(s, i);
                nStarts += isIdle;
                const double a = NowNs();
                AISquad_Think(s);
                const double b = NowNs();
                QTask_TriggerOptionalEventOnEachChildNoContext(&s->tQTask, QTASK_EVENT_RUN);
                const double c = NowNs();
                if (t >= kWarmTicks) {
                    vSquads += b - a;
                    vBrains += c - b;
                }
            }
            for (QTask* m : aptMembers) {
                HumanAI* ptAI = HumanAI_From(m);
                nOrders += ptAI->ptActionTop && ptAI->ptActionTop->nWord != 0;
            }
            if (t >= kWarmTicks && (t - kWarmTicks + 1) % kRoundTicks == 0) {
                avSquad.push_back(vSquads / ((double)kRoundTicks * kSquads));
                avMembers.push_back(vBrains / ((double)kRoundTicks * kSquads));
                vSquads = vBrains = 0.0;
            }
        }
        const double vSquad = Median(avSquad);
        const double vMembers = Median(avMembers);
        printf("AI squads, %d squads of %d guards over a %d-node graph (search areas and formation moves), %d rounds of %d ticks:\n",
               kSquads, kMembers, kWidth * kHeight, kTicks / kRoundTicks, kRoundTicks);
        printf("  squad layer (members, targets, events, state, orders): %8.0f ns per squad and tick (median)\n", vSquad);
        printf("  reference: its %d members' brain ticks:                %8.0f ns per squad and tick (median)\n", kMembers,
               vMembers);
        printf("  added by the squad: %.1f %% (medians; aim: under 25 %%, a ratio below 0.25); %d state starts, %.1f members on orders a tick\n",
               vMembers > 0.0 ? 100.0 * vSquad / vMembers : 0.0, (int)nStarts,
               (double)nOrders / (double)(kWarmTicks + kTicks));
        PrintPair("  squad layer / its members' brain ticks", avSquad, avMembers, "ns per squad and tick");
        if (nStarts < kSquads) nResult = 1;
        QTask_Delete(ptRoot);
        LevelQTaskID_ClearAll();
        File_UnregisterAlias("MISSION:");
        World_Delete(World_ptCurrentWorld);
        World_ptCurrentWorld = nullptr;
    }
    BrainTypes::Unregister();
    StartupPrefix::Stop();
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    std::filesystem::remove_all(tWork);
    return nResult;
}
