// The task system's hot paths against their floors, measured in the same run:
//   Run sent through a tree of mixed task types  vs  a loop of virtual calls over a vector
//   creating and deleting tasks                  vs  operator new / delete of the same records
// Prints nanoseconds per task for each and the ratio to its floor.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "script/script.h"
#include "task/qtask.h"

namespace {

constexpr int kTypes = 8;
constexpr int kFanOut = 8;

// A task of the benchmark: the task record and a counter its Run handler bumps.
struct BenchTask {
    QTask tQTask;
    int64 nCounter;
    int32 anPayload[4];
};

template <int kStep>
void RunHandler(QTask* ptQTask) { reinterpret_cast<BenchTask*>(ptQTask)->nCounter += kStep; }

// The floor: the same work behind a virtual call, one object per task, same size.
struct Object {
    virtual ~Object() = default;
    virtual void Run() = 0;
    int64 nCounter = 0;
    int32 anPayload[4] = {};
};
template <int kStep>
struct ObjectOf final : Object {
    void Run() override { nCounter += kStep; }
};

template <int... kSteps>
struct Kinds {
    static void Link(const uint16* aeType) {
        int i = 0;
        (QTask_LinkQTaskEventHandlerNoContext(aeType[i++], QTASK_EVENT_RUN, RunHandler<kSteps>, __FILE__, __LINE__), ...);
    }
    static Object* Make(int iKind) {
        Object* ptObject = nullptr;
        int i = 0;
        ((i++ == iKind ? (ptObject = new ObjectOf<kSteps>, 0) : 0), ...);
        return ptObject;
    }
};
using AllKinds = Kinds<1, 2, 3, 4, 5, 6, 7, 8>;

// The task system, started once with eight types: four roots and four derived from them, half of
// them with instance pools, every one with its own Run handler.
struct TaskSystem {
    uint16 aeType[kTypes];
    TaskSystem() {
        Error_ClearHandlers();
        Script_Init();
        QTask_Init();
        static const char* azName[kTypes] = {"Door", "Guard", "Light", "Crate", "Door2", "Guard2", "Light2", "Crate2"};
        for (int i = 0; i < kTypes; i++) {
            uint16 eBase = i < 4 ? QTask_GetBaseType() : aeType[i - 4];
            aeType[i] = QTaskType_New(azName[i], (int32)sizeof(BenchTask), eBase, i % 2 ? 4096 : 0, 0);
        }
        AllKinds::Link(aeType);
    }
};
TaskSystem& Tasks() {
    static TaskSystem tSystem;
    return tSystem;
}

// Type of the i-th task made: a fixed mixed sequence.
int KindOf(int i) { return (i * 5 + i / 3) % kTypes; }

// A tree of nTasks tasks, each node with up to kFanOut children, built breadth first.
QTask* BuildTree(int nTasks) {
    std::vector<QTask*> aptQTask;
    QTask* ptRoot = QTask_New(nullptr, Tasks().aeType[0], nullptr, __FILE__, __LINE__);
    aptQTask.push_back(ptRoot);
    for (int i = 1; i < nTasks; i++)
        aptQTask.push_back(QTask_New(aptQTask[(i - 1) / kFanOut], Tasks().aeType[KindOf(i)], nullptr, __FILE__, __LINE__));
    return ptRoot;
}

void SetPerTask(benchmark::State& state, int nTasks) {
    state.counters["ns_per_task"] =
        benchmark::Counter((double)nTasks, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_RunTree(benchmark::State& state) {
    int nTasks = (int)state.range(0);
    QTask* ptRoot = BuildTree(nTasks);
    for (auto _ : state) QTask_TriggerEventRecursiveNoContext(ptRoot, QTASK_EVENT_RUN);
    benchmark::DoNotOptimize(reinterpret_cast<BenchTask*>(ptRoot)->nCounter);
    SetPerTask(state, nTasks);
    QTask_Delete(ptRoot);
}

void BM_VirtualFloor(benchmark::State& state) {
    int nTasks = (int)state.range(0);
    std::vector<std::unique_ptr<Object>> aptObject;
    for (int i = 0; i < nTasks; i++) aptObject.emplace_back(AllKinds::Make(KindOf(i)));
    for (auto _ : state)
        for (auto& ptObject : aptObject) ptObject->Run();
    benchmark::DoNotOptimize(aptObject[0]->nCounter);
    SetPerTask(state, nTasks);
}

// Create a batch of tasks below a root, then delete them (last first, as a subtree deletion does).
void BM_CreateDeleteChurn(benchmark::State& state) {
    int nTasks = (int)state.range(0);
    const uint16* aeType = Tasks().aeType;
    QTask* ptRoot = QTask_New(nullptr, aeType[0], nullptr, __FILE__, __LINE__);
    for (auto _ : state) {
        for (int i = 0; i < nTasks; i++) QTask_New(ptRoot, aeType[KindOf(i)], nullptr, __FILE__, __LINE__);
        QTask_DeleteChildren(ptRoot);
    }
    SetPerTask(state, nTasks);
    QTask_Delete(ptRoot);
}

void BM_NewDeleteFloor(benchmark::State& state) {
    int nTasks = (int)state.range(0);
    std::vector<Object*> aptObject((size_t)nTasks);
    for (auto _ : state) {
        for (int i = 0; i < nTasks; i++) aptObject[(size_t)i] = AllKinds::Make(KindOf(i));
        for (int i = nTasks - 1; i >= 0; i--) delete aptObject[(size_t)i];
        benchmark::ClobberMemory();
    }
    SetPerTask(state, nTasks);
}

BENCHMARK(BM_RunTree)->Arg(1000)->Arg(8000)->Repetitions(5);
BENCHMARK(BM_VirtualFloor)->Arg(1000)->Arg(8000)->Repetitions(5);
BENCHMARK(BM_CreateDeleteChurn)->Arg(1000)->Arg(4000)->Repetitions(5);
BENCHMARK(BM_NewDeleteFloor)->Arg(1000)->Arg(4000)->Repetitions(5);

// Keeps each benchmark's median nanoseconds per task over its repetitions for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> tNsPerTask;
    void ReportRuns(const std::vector<Run>& atRun) override {
        ConsoleReporter::ReportRuns(atRun);
        for (const Run& tRun : atRun) {
            auto it = tRun.counters.find("ns_per_task");
            if (tRun.run_type != Run::RT_Aggregate || tRun.aggregate_name != "median" || it == tRun.counters.end())
                continue;
            tNsPerTask[tRun.run_name.function_name + "/" + tRun.run_name.args] = it->second.value * 1e9;
        }
    }
};

void PrintPair(SummaryReporter& tReporter, const char* zWhat, const std::string& zRun, const std::string& zFloor,
               const char* zFloorName) {
    auto itRun = tReporter.tNsPerTask.find(zRun), itFloor = tReporter.tNsPerTask.find(zFloor);
    if (itRun == tReporter.tNsPerTask.end() || itFloor == tReporter.tNsPerTask.end()) return;
    printf("%-34s %7.2f ns/task   %-30s %7.2f ns/task   ratio %.2f\n", zWhat, itRun->second, zFloorName,
           itFloor->second, itRun->second / itFloor->second);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Tasks();
    SummaryReporter tReporter;
    benchmark::RunSpecifiedBenchmarks(&tReporter);
    printf("\nTask system (%s flavour) against its floors, same run:\n", Q_CHECKING ? "checking" : "game");
    PrintPair(tReporter, "Run through tree of 1000 tasks", "BM_RunTree/1000", "BM_VirtualFloor/1000",
              "virtual calls over vector");
    PrintPair(tReporter, "Run through tree of 8000 tasks", "BM_RunTree/8000", "BM_VirtualFloor/8000",
              "virtual calls over vector");
    PrintPair(tReporter, "create+delete, batches of 1000", "BM_CreateDeleteChurn/1000", "BM_NewDeleteFloor/1000",
              "new+delete of the records");
    PrintPair(tReporter, "create+delete, batches of 4000", "BM_CreateDeleteChurn/4000", "BM_NewDeleteFloor/4000",
              "new+delete of the records");
    benchmark::Shutdown();
    return 0;
}
