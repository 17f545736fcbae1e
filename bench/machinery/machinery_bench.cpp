// Times 10 smoke emitters that keep 300 particles each alive (200 particles a second, 1.5 s of
// life) against the floor: 10 particle systems of the same settings fed the same particles
// directly, in the same run and in turn. Then 200 rotating objects turning on three axes, spun up
// and down by an expression. Figures are microseconds per tick and ns per object per tick; the aim
// is the smoke within 1.5x of the floor.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "../bench_process.h"

#include "app/random.h"
#include "app/taskparams.h"
#include "base/appcontext.h"
#include "base/mem.h"
#include "game/gameservices.h"
#include "gameplay/objects/effects/smoke.h"
#include "gameplay/objects/level/container.h"
#include "gameplay/objects/machinery/rotatingobject.h"
#include "script/script.h"
#include "support/startup_prefix.h"
#include "task/qtask.h"
#include "world/particle2d.h"
#include "world/world.h"

namespace fs = std::filesystem;

// The smoke loop and the rotor loop each run BENCH_PAIRS + 1 times and drop the first as warm-up,
// so 15 runs of 300 ticks count.
#define BENCH_SMOKES 10
#define BENCH_PARTICLES 300
#define BENCH_ROTORS 200
#define BENCH_TICKS 300
#define BENCH_PAIRS 15

// The script variable "benchOn" is bound to this address, so a write here is how the timed loop
// switches the rotors on and off.
static int32 bench_nOn = 1;

// The update event goes last, once the fields hold their final values. The smokes stand 40960
// units apart along X.
static Smoke* Bench_NewSmoke(QTask* ptRoot, int32 n) {
    Smoke* s = reinterpret_cast<Smoke*>(QTask_New(ptRoot, Smoke_GetTaskType(), nullptr, __FILE__, __LINE__));
    s->tPosition = Vector3d{n * 40960.0, 0.0, 0.0};
    s->nParticles = BENCH_PARTICLES;
    s->vGenerateFactor = 200.0;
    s->vRadius = 1.0f;
    s->vGravity = 0.1f;
    QTask_TriggerQTaskEvent(&s->tQTask, TaskParams_GetUpdateInternalDataEvent(), nullptr);
    return s;
}

int main() {
    fs::path zOld = fs::current_path();
    // An array and not a pointer to a literal, because mkdtemp writes the chosen name over the
    // X's.
    char zTemplate[] = "/tmp/machinerybench.XXXXXX";
    if (!mkdtemp(zTemplate)) return 1;
    fs::current_path(zTemplate);
    if (!StartupPrefix::Start("TelnetDaemon_RegisterTaskType", "quiet")) {
        fprintf(stderr, "machinery_bench: the start-up did not reach the end of the engine's types\n");
        return 1;
    }
    AppContext_SetUseCompiledScripts(0);
    AppContext_SetQVMOnly(0);
    // Types must be registered before QTask_New asks for them; the teardown at the end undoes
    // these steps in reverse order.
    ObjectEvents_Register();
    Smoke_RegisterTaskType();
    RotatingObject_RegisterTaskType();
    Script_RegisterDynamicIntVariable("benchOn", &bench_nOn);
    World_ptCurrentWorld = World_Create(64);

    // The smokes, and the floor: systems of the same settings with the same emission.
    QTask* ptSmokes = &Container_New(nullptr)->tQTask;
    QTask* ptFloor = &Container_New(nullptr)->tQTask;
    std::vector<Smoke*> aptSmoke;
    std::vector<Particle2DDynCubeObjTask*> aptFloor;
    for (int32 n = 0; n < BENCH_SMOKES; n++) {
        Smoke* s = Bench_NewSmoke(ptSmokes, n);
        aptSmoke.push_back(s);
        const Vector3 vAcceleration = {0.0f, 0.0f, -20.48f};
        const Vector3 vColour = {126.0f, 126.0f, 126.0f};
        // The size change is read from the smoke made just above, so the smoke has to exist first.
        // The capacity is the smoke's own particle limit.
        Particle2DDynCubeObjTask* p =
            Particle2D_CreateSystem(ptFloor, World_ptCurrentWorld, nullptr, &vAcceleration, &vColour, 2048.0f, 2048.0f,
                                    409600.0f, 0x1080000u, 0, s->vSizeDelta / 30.0f, 0.0f, BENCH_PARTICLES, nullptr);
        // The first Particle2D_Run comes before the first emission, while the system is still
        // empty, and aptFloor keeps the raw pointer for the whole run.
        Particle2D_SetDeleteWhenEmpty(p, 0);
        aptFloor.push_back(p);
    }
    RandomState tRandom;
    Random_Init(&tRandom);
    // What is left of each budget carries over from tick to tick and from one pair to the next.
    float avBudget[BENCH_SMOKES] = {};

    PinToOneProcessor();
    std::vector<double> avSmoke, avFloor;
    int64 nLive = 0, nFloorLive = 0;
    // The systems are kept between pairs, so the warm-up pair also fills them with particles
    // before anything is counted.
    for (int32 nPair = 0; nPair < BENCH_PAIRS + 1; nPair++) {
        auto tStart = std::chrono::steady_clock::now();
        for (int32 i = 0; i < BENCH_TICKS; i++) QTask_TriggerOptionalEventOnEachChildNoContext(ptSmokes, QTASK_EVENT_RUN);
        const double vSmoke =
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - tStart).count() / BENCH_TICKS;
        tStart = std::chrono::steady_clock::now();
        for (int32 i = 0; i < BENCH_TICKS; i++)
            for (int32 n = 0; n < BENCH_SMOKES; n++) {
                Particle2DDynCubeObjTask* p = aptFloor[(size_t)n];
                Particle2D_Run(&p->tObj.tQObj.tQTask);
                const Smoke* s = aptSmoke[(size_t)n];
                // Spreads 200 particles a second over 30 ticks without fractions. The first tick
                // emits 6 and leaves 20, the second starts at 220, emits 7 and leaves 10, the
                // third starts at 210, emits 6 and stops at exactly 30. From there the ticks give
                // 7, 7 and 6, which is 20 in three ticks.
                for (avBudget[n] += 200.0f; avBudget[n] > 30.0f; avBudget[n] -= 30.0f) {
                    // The distance is drawn evenly, not by area, so particles lie denser near the
                    // centre of the circle.
                    const float a = Random_GetFloat(&tRandom) * 6.2831855f, d = Random_GetFloat(&tRandom) * 4096.0f;
                    const Vector3d tAt = {s->tWorkPosition.vX + d * cosf(a), s->tWorkPosition.vY + d * sinf(a),
                                          s->tWorkPosition.vZ};
                    (void)Random_GetFloat(&tRandom);
                    // Axis, angle and speeds come from the smoke of the same index, which keeps
                    // both sides on the same settings.
                    Particle2D_EmitBurst(&s->vAxis, p, &tAt, s->vRandomAngle, s->vMinVelocity * 136.0f,
                                         s->vMaxVelocity * 136.0f, 1.0f, 0.0f, 0.0f, 1.0f, 15, 30);
                }
            }
        const double vFloor =
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - tStart).count() / BENCH_TICKS;
        if (nPair == 0) continue;  // warm-up
        // Counts are sampled once per pair, after both sides have run their ticks, so this stays
        // outside the timed spans.
        for (int32 n = 0; n < BENCH_SMOKES; n++) {
            nLive += Smoke_GetSystem(aptSmoke[(size_t)n])->nCount;
            nFloorLive += aptFloor[(size_t)n]->nCount;
        }
        avSmoke.push_back(vSmoke);
        avFloor.push_back(vFloor);
    }

    // The rotating objects: three axes each, spun down and up again by the expression.
    QTask* ptRotors = &Container_New(nullptr)->tQTask;
    for (int32 n = 0; n < BENCH_ROTORS; n++) {
        RotatingObject* o =
            reinterpret_cast<RotatingObject*>(QTask_New(ptRotors, RotatingObject_GetTaskType(), nullptr, __FILE__, __LINE__));
        // A grid of 20 columns and 10 rows. The integer division picks the row: n = 45 gives
        // column 5, row 2, so (40960, 16384).
        o->tPosition = Vector3d{(n % 20) * 8192.0, (n / 20) * 8192.0, 0.0};
        // Full speeds are 30, 40 and 50 with one shared acceleration, so the axes do not reach
        // full speed together.
        for (int32 k = 0; k < 3; k++) o->avFullSpeed[k] = 30.0f + 10.0f * k, o->avAcceleration[k] = 20.0f;
        const char zOn[] = "benchOn";
        // The size counts the closing zero, 8 bytes for "benchOn", so the memcpy leaves a
        // terminated string.
        o->tOnExpression.zSource = static_cast<char*>(MEM_ALLOC((int32)sizeof(zOn), 1));
        memcpy(o->tOnExpression.zSource, zOn, sizeof(zOn));
        QTask_TriggerQTaskEvent(reinterpret_cast<QTask*>(o), TaskParams_GetUpdateInternalDataEvent(), nullptr);
    }
    std::vector<double> avRotor;
    for (int32 nRun = 0; nRun < BENCH_PAIRS + 1; nRun++) {
        auto tStart = std::chrono::steady_clock::now();
        for (int32 i = 0; i < BENCH_TICKS; i++) {
            // On for ticks 0 to 99, off for 100 to 199, on again for 200 to 299. It is set before
            // the event so that the same tick sees it.
            bench_nOn = (i / 100) % 2 == 0;
            QTask_TriggerOptionalEventOnEachChildNoContext(ptRotors, QTASK_EVENT_RUN);
        }
        // Divides by 60,000 object ticks, 200 objects times 300 ticks.
        const double v = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - tStart).count() /
                         ((double)BENCH_ROTORS * BENCH_TICKS);
        if (nRun > 0) avRotor.push_back(v);
    }

    // Tasks go before the world they were created in, and before their types and the script
    // variable are unregistered.
    QTask_Delete(ptRotors);
    QTask_Delete(ptFloor);
    QTask_Delete(ptSmokes);
    World_Delete(World_ptCurrentWorld);
    World_ptCurrentWorld = nullptr;
    Script_UnregisterDynamicVariable("benchOn");
    RotatingObject_UnregisterTaskType();
    Smoke_UnregisterTaskType();
    ObjectEvents_Unregister();
    StartupPrefix::Stop();
    // Steps out of the temporary directory before it is removed.
    fs::current_path(zOld);
    fs::remove_all(zTemplate);

    // The live figures are totals over all ten systems, so full systems would show 3000, not 300.
    printf("machinery: %d smokes of %d particles (%.0f live on average, floor %.0f), %d ticks a run, %d runs in turn\n",
           BENCH_SMOKES, BENCH_PARTICLES, (double)nLive / BENCH_PAIRS, (double)nFloorLive / BENCH_PAIRS, BENCH_TICKS,
           BENCH_PAIRS);
    printf("  smokes' tick                 %8.1f us per tick (median; min %.1f)\n", Median(avSmoke), SpreadOf(avSmoke).vMin);
    printf("  particle systems fed directly %7.1f us per tick (median; min %.1f)\n", Median(avFloor),
           SpreadOf(avFloor).vMin);
    // Entry i of both lists comes from the same turn, so the ratios compare runs made next to each
    // other.
    PrintPair("smoke / particle systems (aim: below 1.5)", avSmoke, avFloor, "us");
    printf("  %d rotating objects          %8.1f ns per object per tick (median; min %.1f)\n", BENCH_ROTORS,
           Median(avRotor), SpreadOf(avRotor).vMin);
    return 0;
}
