// AI brain benchmark. Prints each figure next to its reference from the same run:
//  - 64 guards (fake soldier bodies, tests/support) whose brains run the default brain
//    (content/ai/common/ai/default.qsc, compiled) as their mission script; each tick every guard
//    is sent four events (an enemy sighting, the alarm, a gunshot and idleness) and the level is
//    ticked: the brain filters and queues them, dispatches (the sighting's run pushes nothing, the
//    alarm's pushes its action and ends the tick's runs), updates its actions and sends its input;
//    the actions are ended again after each tick so that every tick looks the same;
//  - the reference: the same compiled script run straight on the machine for the same two
//    events per guard and tick, with the natives' context set by hand and the pushed action freed.
// The figure that matters is the brain's own share (dispatch, queues, filter, stack, input) beside
// the script runs: the aim is below 50 % of them. The timed ticks must allocate nothing (operator
// new and the engine's allocator both counted).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "../bench_alloc.h"
#include "../bench_process.h"
#include "../bench_tickrounds.h"
#include "../bench_turns.h"
#include "app/levelqtaskid.h"
#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "base/appcontext.h"
#include "base/file.h"
#include "base/mem.h"
#include "game/gameservices.h"
#include "gameplay/ai/brain/actionstack.h"
#include "gameplay/ai/brain/humanai.h"
#include "gameplay/ai/graph/graph.h"
#include "gameplay/ai/graph/graphtask.h"
#include "gameplay/humans/human.h"
#include "gameplay/objects/level/ambientarea.h"
#include "script/script.h"
#include "support/fake_soldier.h"
#include "support/startup_prefix.h"
#include "task/qtask.h"
#include "world/world.h"

namespace {

const int kGuards = 64;
const int kRounds = 10;
const int kRoundTicks = 500;
const int kWarmTicks = 50;
const int32 kEvents[4] = {AIEVENT_ENEMYDETECTION, AIEVENT_ALARMON, AIEVENT_GUNSHOT, AIEVENT_IDLE};

std::string ReadText(const std::string& zPath) {
    std::ifstream tIn(zPath);
    std::stringstream t;
    t << tIn.rdbuf();
    return t.str();
}

void SendEvents(HumanAI* ptAI, int nTick) {
    for (int32 eType : kEvents) {
        AIEvent e{};
        e.eType = eType;
        e.nTeam = HUMAN_TEAM_GOOD;
        e.eFlags = eType == AIEVENT_GUNSHOT ? 0x402u : 0u;  // a gunshot is heard within its range
        e.vRange = 409600.0f;
        e.tPosition = {4096.0 * (nTick % 7), 40960.0, 6922.0};
        HumanAI_SendEvent(&ptAI->tQTask, &e);
    }
}

}  // namespace

int main() {
    const std::filesystem::path tWork = std::filesystem::temp_directory_path() / ("aibrain_bench." + std::to_string(getpid()));
    std::filesystem::create_directories(tWork / "common" / "ai");
    std::filesystem::create_directories(tWork / "AI");
    const std::string zDefault = ReadText(std::string(ZUL_AI_SOURCES) + "/common/ai/default.qsc");
    if (zDefault.empty()) {
        fprintf(stderr, "aibrain_bench: no default brain in %s\n", ZUL_AI_SOURCES);
        return 1;
    }
    std::ofstream(tWork / "common" / "ai" / "default.qsc") << zDefault;
    for (int i = 0; i < kGuards; i++) std::ofstream(tWork / "AI" / (std::to_string(200 + i) + ".qsc")) << zDefault;
    std::filesystem::current_path(tWork);

    if (!StartupPrefix::Start("TelnetDaemon_RegisterTaskType", "quiet")) return 1;
    AppContext_SetUseCompiledScripts(1);
    AppContext_SetQVMOnly(0);
    BrainTypes::Register();
    {
        FakeSoldierType tSoldiers;
        World_ptCurrentWorld = World_Create(64);
        File_RegisterAlias("MISSION:", "LOCAL:");
        QTask* ptRoot = QTask_New(nullptr, QTask_GetBaseType(), nullptr, __FILE__, __LINE__);
        QTask* ptGraphTask = QTask_New(ptRoot, AIGraph_GetTaskType(), nullptr, __FILE__, __LINE__);
        LevelQTaskID_Set(7, ptGraphTask);
        const Vector3d p0 = {0.0, 0.0, 0.0};
        Graph_AddNode(reinterpret_cast<Graph*>(ptGraphTask), 0, &p0, 0.0f, 1.0f, nullptr, 0.0f, 1, "");
        std::vector<HumanAI*> aptAI;
        for (int i = 0; i < kGuards; i++) {
            FakeSoldier* s = FakeSoldierType::New(ptRoot);
            s->eTeam = HUMAN_TEAM_BAD;
            QTask* b = QTask_New(&s->tQTask, HumanAI_GetType(), nullptr, __FILE__, __LINE__);
            LevelQTaskID_Set(200 + i, b);
            HumanAI* ptAI = reinterpret_cast<HumanAI*>(b);
            ptAI->nGraphID = 7;
            QTask_TriggerQTaskEvent(b, TaskParams_GetUpdateInternalDataEvent(), nullptr);
            QTask_TriggerOptionalQTaskEventNoContext(b, TaskFiles_GetUpdateInternalDataAfterLoadEvent());
            if (!ptAI->ptScript || !ptAI->ptScript->isCompiled) {
                fprintf(stderr, "aibrain_bench: guard %d has no compiled script\n", i);
                return 1;
            }
            aptAI.push_back(ptAI);
        }
        auto Tick = [&](int nTick) {
            for (HumanAI* a : aptAI) SendEvents(a, nTick);
            QTask_TriggerOptionalEventOnEachChildNoContext(ptRoot, QTASK_EVENT_RUN);
            for (HumanAI* a : aptAI) HumanAI_ClearActions(a);
        };
        for (int t = 0; t < kWarmTicks; t++) Tick(t);
        int nRuns = 0;
        for (HumanAI* a : aptAI) nRuns += a->anEventCount[AIEVENT_ALARMON] == 1 && a->anEventCount[AIEVENT_GUNSHOT] == 1;
        if (nRuns != kGuards) {
            fprintf(stderr, "aibrain_bench: %d of %d guards took their events\n", nRuns, kGuards);
            return 1;
        }

        // The reference: the script alone for the two events a tick's dispatch runs it for.
        HumanAIScriptRun* r = HumanAI_GetScriptRun();
        HumanAIEventRecord atRecord[2] = {};
        HumanAIEventQueue atQueue[2] = {};
        for (int i = 0; i < 2; i++) {
            atRecord[i].eType = kEvents[i];
            atRecord[i].hasPosition = 1;
            atQueue[i] = {&atRecord[i], &atRecord[i], 1};
        }
        auto ScriptTick = [&] {
            for (HumanAI* a : aptAI) {
                for (int i = 0; i < 2; i++) {
                    r->ptAI = a;
                    r->ptQueue = &atQueue[i];
                    r->nPosition = i + 1;
                    r->nCollected = 0;
                    Script_Run(a->ptScript);
                    for (int32 n = 0; n < r->nCollected; n++) HumanAI_EndAction(r->aptCollected[n], a);
                }
            }
        };

        // The brain and the script alone in turn over rounds (the first of a pair alternating),
        // ns per guard and tick; allocations summed over every round of each side.
        AllocCount tBrainCount, tScriptCount;
        int nTick = kWarmTicks;
        std::vector<double> avBrain, avScript;
        auto BrainRound = [&](int) { TimedTicks(kRoundTicks, kGuards, &avBrain, &tBrainCount, [&] { Tick(nTick++); }); };
        auto ScriptRound = [&](int) { TimedTicks(kRoundTicks, kGuards, &avScript, &tScriptCount, ScriptTick); };
        InTurns(kRounds, BrainRound, ScriptRound);
        r->ptQueue = nullptr;
        r->nCollected = 0;
        const double vBrain = Median(avBrain), vScript = Median(avScript);

        printf("AI brain tick, %d guards, 4 events each a tick, %d rounds of %d ticks a side:\n", kGuards, kRounds,
               kRoundTicks);
        printf("  brain tick (send, filter, queue, dispatch, 2 script runs, stack, input): %8.0f ns per guard and tick (median)\n",
               vBrain);
        printf("  reference: the same 2 script runs straight on the machine:            %8.0f ns per guard and tick (median)\n",
               vScript);
        printf("  the brain's own share (medians): %.0f ns, %.0f %% of the script runs (aim: below 50 %%, a ratio below 1.5)\n",
               vBrain - vScript, 100.0 * (vBrain - vScript) / vScript);
        PrintPair("  brain tick / the script runs alone", avBrain, avScript, "ns per guard and tick");
        printf("  allocations in the timed ticks: %ld by new, %u by the engine's allocator (reference: %ld, %u)\n", tBrainCount.nNews,
               (unsigned)tBrainCount.nAllocs, tScriptCount.nNews, (unsigned)tScriptCount.nAllocs);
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
    return 0;
}
