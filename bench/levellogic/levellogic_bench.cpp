// Times a level of 2,000 placed logic objects ticking: groups of an edit variable, a level timer
// and a sequence command, each object with one level expression that reads another object of its
// group, every group in a container below the level's root. Beside it, in the same run and in
// turn, the same compiled expressions are evaluated in a plain loop: what the tick costs beyond
// evaluating them is the frame's overhead (task walk, handlers, expression checks). Figures are
// ns per object per tick; the aim is the tick below 2x the plain loop.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../bench_objectfile.h"
#include "../bench_process.h"

#include "app/levelqtaskid.h"
#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "base/appcontext.h"
#include "game/gameservices.h"
#include "gameplay/objects/level/container.h"
#include "gameplay/objects/level/editvariable.h"
#include "gameplay/objects/level/leveltimer.h"
#include "gameplay/objects/level/sequencecommand.h"
#include "script/expression.h"
#include "script/script.h"
#include "support/startup_prefix.h"
#include "task/qtask.h"

namespace fs = std::filesystem;

#define BENCH_GROUPS 667  // three objects each: 2,001 objects
#define BENCH_OBJECTS (3 * BENCH_GROUPS)
#define BENCH_TICKS 100
#define BENCH_PAIRS 31

static void Bench_Report(const char* zText, void*) { fprintf(stderr, "script: %s\n", zText); }


// Group g holds ids 3g+1 (EditVariable), 3g+2 (LevelTimer), 3g+3 (SequenceCommand). The variable
// adds the timer's parity, the timer runs while the variable is below a bound, and the command,
// the head of its one-command sequence, tests the two against each other (false, so it evaluates
// its condition alone).
static std::string Bench_ObjectFile(void) {
    std::string z;
    for (const char* zType : {"Container", "EditVariable", "LevelTimer", "SequenceCommand"})
        z += BenchObjectFile_Declare(zType);
    char zLine[1024];
    for (int32 g = 0; g < BENCH_GROUPS; g++) {
        const int32 nVar = 3 * g + 1, nTimer = nVar + 1, nCommand = nVar + 2;
        snprintf(zLine, sizeof(zLine),
                 "Task_New(-1, \"Container\", \"\", 0,\n"
                 "  Task_New(%d, \"EditVariable\", \"\", 0, 0, 0, 0, \"LevelTimer_%d.nTick > 0\", \"\"),\n"
                 "  Task_New(%d, \"LevelTimer\", \"\", 0, 0, 0, 0, 0, 0, \"EditVariable_%d.nValue < 1000000\", \"\", 1),\n"
                 "  Task_New(%d, \"SequenceCommand\", \"\", \"LevelTimer_%d.nTick < EditVariable_%d.nValue\", \"\", "
                 "\"\", \"\"));\n",
                 nVar, nTimer, nTimer, nVar, nCommand, nTimer, nVar);
        z += zLine;
    }
    return z;
}

// The compiled expressions of the level, in tick order.
static void Bench_CollectExpressions(std::vector<Expression*>* paptExpression) {
    for (int32 g = 0; g < BENCH_GROUPS; g++) {
        auto* v = reinterpret_cast<EditVariable*>(LevelQTaskID_GetTask(3 * g + 1));
        auto* t = reinterpret_cast<LevelTimer*>(LevelQTaskID_GetTask(3 * g + 2));
        auto* s = reinterpret_cast<SequenceCommand*>(LevelQTaskID_GetTask(3 * g + 3));
        paptExpression->push_back(v->tAdd.ptExpression);
        paptExpression->push_back(t->tOn.ptExpression);
        paptExpression->push_back(s->tIsRun.ptExpression);
    }
}

static double Bench_NsPerObject(std::chrono::steady_clock::time_point tStart) {
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - tStart).count() /
           ((double)BENCH_OBJECTS * BENCH_TICKS);
}

int main() {
    fs::path zOld = fs::current_path();
    char zTemplate[] = "/tmp/levellogicbench.XXXXXX";
    if (!mkdtemp(zTemplate)) return 1;
    fs::current_path(zTemplate);
    // The engine's registration as the game runs it (the level timer is one of its rows), then the
    // game's level-logic types as the game's hub registers them.
    if (!StartupPrefix::Start("TelnetDaemon_RegisterTaskType", "quiet")) {
        fprintf(stderr, "levellogic_bench: the start-up did not reach the end of the engine's types\n");
        return 1;
    }
    Script_SetErrorCallback(Bench_Report, nullptr);
    AppContext_SetUseCompiledScripts(0);
    AppContext_SetQVMOnly(0);
    ObjectEvents_Register();
    EditVariable_RegisterTaskType();
    SequenceCommand_RegisterTaskType();

    std::ofstream("logic.qsc", std::ios::binary) << Bench_ObjectFile();
    QTask* ptRoot = &Container_New(nullptr)->tQTask;
    int isLoaded = Level_RunScript("LOCAL:logic.qsc", ptRoot, 0) != nullptr;
    std::vector<Expression*> aptExpression;
    if (isLoaded) Bench_CollectExpressions(&aptExpression);
    int isComplete = isLoaded && (int32)aptExpression.size() == BENCH_OBJECTS;
    for (Expression* p : aptExpression) isComplete &= p != nullptr;
    if (!isComplete) {
        fprintf(stderr, "levellogic_bench: the level did not load whole: %s\n", Level_GetLastError());
        return 1;
    }

    // One processor for both sides: a move between processors in the middle of a run would land on
    // one side only.
    PinToOneProcessor();
    std::vector<double> avTick, avLoop;
    volatile double vSink = 0.0;
    for (int32 nPair = 0; nPair < BENCH_PAIRS + 1; nPair++) {
        auto tStart = std::chrono::steady_clock::now();
        for (int32 i = 0; i < BENCH_TICKS; i++) QTask_TriggerOptionalQTaskEventNoContext(ptRoot, QTASK_EVENT_RUN);
        double vTick = Bench_NsPerObject(tStart);
        tStart = std::chrono::steady_clock::now();
        for (int32 i = 0; i < BENCH_TICKS; i++) {
            double vSum = 0.0;
            for (Expression* p : aptExpression) vSum += Expression_EvaluateFloat(p);
            vSink = vSink + vSum;
        }
        double vLoop = Bench_NsPerObject(tStart);
        if (nPair == 0) continue;  // warm-up
        avTick.push_back(vTick);
        avLoop.push_back(vLoop);
    }
    // The level really ran: every timer counted every tick.
    const int32 nTicks = reinterpret_cast<LevelTimer*>(LevelQTaskID_GetTask(2))->nTick;

    QTask_Delete(ptRoot);
    LevelQTaskID_ClearAll();
    SequenceCommand_UnregisterTaskType();
    EditVariable_UnregisterTaskType();
    ObjectEvents_Unregister();
    StartupPrefix::Stop();
    fs::current_path(zOld);
    fs::remove_all(zTemplate);

    printf("level logic: %d objects (%d groups of edit variable, level timer, sequence command), %d ticks a run, "
           "%d runs in turn (timer count %d)\n",
           BENCH_OBJECTS, BENCH_GROUPS, BENCH_TICKS, BENCH_PAIRS, nTicks);
    printf("  tick of the level       %8.1f ns per object per tick (median; min %.1f)\n", Median(avTick),
           SpreadOf(avTick).vMin);
    printf("  plain expression loop   %8.1f ns per object per tick (median; min %.1f)\n", Median(avLoop),
           SpreadOf(avLoop).vMin);
    PrintPair("tick / plain loop (aim: below 2)", avTick, avLoop, "ns");
    return 0;
}
