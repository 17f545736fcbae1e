// Times a level of 50 elevators, each on a spline of 10 waypoints of its own, and 50 lifts of two
// floors, all travelling: the elevators are called to their last floor and back, the lifts sent
// up and down, by level script variables the bench flips. Beside it, in the same run and in turn,
// one spline evaluation per elevator at its distance: the floor of what an elevator's tick must
// cost. Figures are ns per object per tick; the aim is the tick below 2x the floor.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
#include "gameplay/objects/lifts/elevator.h"
#include "gameplay/objects/lifts/lift.h"
#include "gameplay/objects/lifts/liftclock.h"
#include "script/script.h"
#include "support/startup_prefix.h"
#include "task/qtask.h"
#include "world/splineobj.h"
#include "world/world.h"

namespace fs = std::filesystem;

#define BENCH_ELEVATORS 50
#define BENCH_LIFTS 50
#define BENCH_WAYPOINTS 10
#define BENCH_TICKS 300
#define BENCH_PAIRS 21

// Advanced only by the tick loop in main, and never reset between runs, so a run continues from
// the state the last one left.
static int32 bench_nTick = 0;
static int32 Bench_GetTick(void) { return bench_nTick; }
// Registered with the script by address in main, so the expressions in the object file see each
// new value without a reload.
static int32 bench_nFar = 0, bench_nUp = 0, bench_nDown = 0;


// Spline n (level task id 1 + n): 10 waypoints 4 m apart, winding upwards.
static void Bench_NewSpline(QTask* ptRoot, int32 n) {
    SplineObj* s = reinterpret_cast<SplineObj*>(QTask_New(ptRoot, SplineObj_GetType(), nullptr, __FILE__, __LINE__));
    // The id ties three places together: the object file gives elevator n the spline 1 + n, and
    // the reference loop evaluates the same id. Splines hold 1 to 50, elevators 100 to 149 and
    // lifts 200 to 249, so raising a count past its gap would make ids collide.
    LevelQTaskID_Set(1 + n, &s->tQTask);
    for (int32 i = 0; i < BENCH_WAYPOINTS; i++) {
        QTask* pt = QTask_New(&s->tQTask, SplineObjWaypoint_GetType(), nullptr, __FILE__, __LINE__);
        SplineObjWaypoint* w = reinterpret_cast<SplineObjWaypoint*>(pt);
        // The x offset sets the splines apart and the i % 2 term makes the zigzag: waypoint 1 of
        // spline 3 is at x = 3 * 40960 + 8192 = 131072, y = 4096, z = 16384.
        w->vPosition = Vector3d{n * 40960.0 + (i % 2) * 8192.0, i * 4096.0, i * 16384.0};
        memset(w->zSegmentModel, 0, sizeof w->zSegmentModel);
        // Sent once the waypoint's fields are filled in; the spline's own update follows after the
        // loop, when all its waypoints exist.
        QTask_TriggerQTaskEvent(pt, TaskParams_GetUpdateInternalDataEvent(), nullptr);
    }
    QTask_TriggerQTaskEvent(&s->tQTask, TaskParams_GetUpdateInternalDataEvent(), nullptr);
}

static std::string Bench_ObjectFile(void) {
    std::string z = BenchObjectFile_Declare("Elevator") + BenchObjectFile_Declare("Lift") + BenchObjectFile_Declare("Floor");
    char zLine[2048];
    for (int32 n = 0; n < BENCH_ELEVATORS; n++) {
        // The two conditions on benchFar exclude each other, so one flip of it reverses the call
        // for every elevator. Elevator 7 gets id 107 and spline 8.
        snprintf(zLine, sizeof(zLine),
                 "Task_New(%d, \"Elevator\", \"\", 0, 0, 0, 0, 0, 0, \"\", %d, 0, 0, 0, 5, 0.99, "
                 "\"\", \"\", \"\", \"benchFar == 0\", \"\", \"\", \"\", \"\", \"\", \"\", \"\", \"\", \"benchFar\", "
                 "\"\", \"\", \"\");\n",
                 100 + n, 1 + n);
        z += zLine;
    }
    for (int32 n = 0; n < BENCH_LIFTS; n++) {
        // The floors are nested in the lift's own Task_New, share its x and lie 40960 apart in
        // height.
        snprintf(zLine, sizeof(zLine),
                 "Task_New(%d, \"Lift\", \"\", \"\", 0, 5, 0.99, \"benchDown\", \"benchUp\", \"\", \"\", \"\", \"\", "
                 "0, 0, 0, 0, 0, 0, "
                 "Task_New(-1, \"Floor\", \"\", %d, 0, 0, 0, 0, 0), "
                 "Task_New(-1, \"Floor\", \"\", %d, 0, 40960, 0, 0, 0));\n",
                 200 + n, n * 8192, n * 8192);
        z += zLine;
    }
    return z;
}

int main() {
    fs::path zOld = fs::current_path();
    char zTemplate[] = "/tmp/liftsbench.XXXXXX";
    if (!mkdtemp(zTemplate)) return 1;
    fs::current_path(zTemplate);
    if (!StartupPrefix::Start("TelnetDaemon_RegisterTaskType", "quiet")) {
        fprintf(stderr, "lifts_bench: the start-up did not reach the end of the engine's types\n");
        return 1;
    }
    // The object file is written as source text and no compile step follows, so scripts must run
    // uncompiled.
    AppContext_SetUseCompiledScripts(0);
    AppContext_SetQVMOnly(0);
    ObjectEvents_Register();
    Lift_RegisterTaskType();
    Elevator_RegisterTaskType();
    LiftClock_SetSource(Bench_GetTick);
    // These names must exist before the object file runs, as its expressions refer to them.
    Script_RegisterDynamicIntVariable("benchFar", &bench_nFar);
    Script_RegisterDynamicIntVariable("benchUp", &bench_nUp);
    Script_RegisterDynamicIntVariable("benchDown", &bench_nDown);
    World_ptCurrentWorld = World_Create(64);

    QTask* ptRoot = &Container_New(nullptr)->tQTask;
    for (int32 n = 0; n < BENCH_ELEVATORS; n++) Bench_NewSpline(ptRoot, n);
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before the script runs.
    std::ofstream("lifts.qsc", std::ios::binary) << Bench_ObjectFile();
    // The run event goes to this container and not to the root, which keeps the spline tasks
    // beside it out of the timed tick.
    QTask* ptLevel = &Container_New(ptRoot)->tQTask;
    int isLoaded = Level_RunScript("LOCAL:lifts.qsc", ptLevel, 0) != nullptr;
    std::vector<Elevator*> aptElevator;
    for (int32 n = 0; isLoaded && n < BENCH_ELEVATORS; n++)
        if (QTask* p = LevelQTaskID_GetTask(100 + n)) aptElevator.push_back(reinterpret_cast<Elevator*>(p));
    // Each elevator is looked up, since the reference loop indexes them by n; for the lifts and
    // splines one sample stands for the rest.
    if (!isLoaded || (int32)aptElevator.size() != BENCH_ELEVATORS || !LevelQTaskID_GetTask(200 + BENCH_LIFTS - 1) ||
        SplineObj_GetWaypointCount(1) != BENCH_WAYPOINTS) {
        fprintf(stderr, "lifts_bench: the level did not load whole: %s\n", Level_GetLastError());
        return 1;
    }

    PinToOneProcessor();
    std::vector<double> avTick, avFloor;
    volatile double vSink = 0.0;
    int32 nTrips = 0;
    double vTravelled = 0.0;
    // One pair more than is reported. State carries over: 300 ticks hold two elevator calls, so
    // every run starts with the same call, while the lifts' 120-tick cycle makes runs start with
    // up and down alternately.
    for (int32 nPair = 0; nPair < BENCH_PAIRS + 1; nPair++) {
        auto tStart = std::chrono::steady_clock::now();
        for (int32 i = 0; i < BENCH_TICKS; i++) {
            // Every 150 ticks the elevators are called to the other end; the lifts go up and down.
            if (bench_nTick % 150 == 0) bench_nFar = !bench_nFar, nTrips++;
            // Up for ticks 0 to 59, down for 60 to 119, and so on; exactly one of the two flags is
            // set.
            bench_nUp = (bench_nTick / 60) % 2 == 0;
            bench_nDown = !bench_nUp;
            bench_nTick++;
            QTask_TriggerOptionalQTaskEventNoContext(ptLevel, QTASK_EVENT_RUN);
        }
        const double vTick = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - tStart).count() /
                             ((double)(BENCH_ELEVATORS + BENCH_LIFTS) * BENCH_TICKS);
        tStart = std::chrono::steady_clock::now();
        for (int32 i = 0; i < BENCH_TICKS; i++) {
            for (int32 n = 0; n < BENCH_ELEVATORS; n++) {
                Matrix3 tFrame;
                Vector3d tPosition;
                uint8 isValid = 0;
                // The elevators stand still during this loop, so adding i moves the evaluated
                // point along a little each time instead of repeating it.
                SplineObj_Evaluate(1 + n, &tFrame, &tPosition, &isValid, aptElevator[(size_t)n]->vDistance + (float)i,
                                   0, nullptr, nullptr);
                // The volatile sum keeps the compiler from dropping the evaluations.
                vSink = vSink + tPosition.vZ;
            }
        }
        // Divided by the elevators alone (50 * 300 = 15000), whereas the tick is divided by
        // elevators and lifts together (30000).
        const double vFloor = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - tStart).count() /
                              ((double)BENCH_ELEVATORS * BENCH_TICKS);
        // Outside both timed spans and ahead of the warm-up's skip, so the printed sum covers all
        // 22 pairs, as does the call count (44).
        for (Elevator* e : aptElevator) vTravelled += e->vFloor;
        if (nPair == 0) continue;  // warm-up
        avTick.push_back(vTick);
        avFloor.push_back(vFloor);
    }

    // Takes the splines and the level with it, so the pointers in aptElevator are dead from here
    // on. The tasks go before the world and before their types are unregistered.
    QTask_Delete(ptRoot);
    LevelQTaskID_ClearAll();
    World_Delete(World_ptCurrentWorld);
    World_ptCurrentWorld = nullptr;
    LiftClock_SetSource(nullptr);
    Elevator_UnregisterTaskType();
    Lift_UnregisterTaskType();
    ObjectEvents_Unregister();
    StartupPrefix::Stop();
    // The working folder is left before it is removed.
    fs::current_path(zOld);
    fs::remove_all(zTemplate);

    printf("lifts: %d elevators on splines of %d waypoints and %d lifts travelling, %d ticks a run, %d runs in turn "
           "(%d calls, floors summed %.0f)\n",
           BENCH_ELEVATORS, BENCH_WAYPOINTS, BENCH_LIFTS, BENCH_TICKS, BENCH_PAIRS, nTrips, vTravelled);
    printf("  tick of the level            %8.1f ns per object per tick (median; min %.1f)\n", Median(avTick),
           SpreadOf(avTick).vMin);
    printf("  one spline evaluation        %8.1f ns per elevator per tick (median; min %.1f)\n", Median(avFloor),
           SpreadOf(avFloor).vMin);
    PrintPair("tick / spline evaluation (aim: below 2)", avTick, avFloor, "ns");
    return 0;
}
