// The explosives' tick: a full mine list (64 armed proximity mines, the list's capacity) and a mine
// field, with 64 humans walking by. Each tick every human notifies every proximity object (the
// mines test range and side), every mine runs, the field runs (it explodes at a human every 151
// ticks) and its explosions go off. Printed in us per tick beside the same 64 x 64 range-and-side
// tests made as a plain loop over arrays, the two in turn over rounds.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "../bench_process.h"
#include "app/levelqtaskid.h"
#include "app/taskparams.h"
#include "base/mem.h"
#include "game/game.h"
#include "game/gameservices.h"
#include "gameplay/humans/human.h"
#include "gameplay/humans/humanmove.h"
#include "gameplay/objects/doors/explodeobject.h"
#include "gameplay/weapons/projectiles/explosion.h"
#include "gameplay/weapons/projectiles/mine.h"
#include "support/scratch_folder.h"
#include "support/startup_prefix.h"
#include "task/qtask.h"
#include "world/world.h"

#define BENCH_HUMANS 64
#define BENCH_MINES MINE_MAX
#define BENCH_TICKS 3000
#define BENCH_ROUNDS 10

static double NowUs(void) {
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Human i walks along the row of mines, 4 m to its side: always outside the 1.5 m radius.
static Vector3d HumanAt(int i, int nTick) {
    const double x = std::fmod((double)(i * 977 + nTick * 40), 64.0 * 4096.0);
    return Vector3d{x, (i % 2 ? 4.0 : -4.0) * 4096.0 + (i / 2) * 2.0, 0.0};
}

int main() {
    ScratchFolder tFolder;
    if (!StartupPrefix::Start("TelnetDaemon_RegisterTaskType", "quiet")) return 1;
    ObjectEvents_Register();
    Human_RegisterTaskTypes();
    Explosion_RegisterTaskTypes();
    ExplodeObject_RegisterTaskType();
    Mine_RegisterTaskType();
    MineField_RegisterTaskType();
    World_ptCurrentWorld = World_Create(64);
    std::unique_ptr<Game> ptGame(new Game());
    ptGame->anRandom[0] = 1, ptGame->anRandom[1] = 2, ptGame->anRandom[2] = 3;
    ptGame->ptWorld = World_ptCurrentWorld;
    Game_ptGame = ptGame.get();
    QTask* ptRoot = QTask_New(nullptr, QTask_GetBaseType(), nullptr, __FILE__, __LINE__);
    QTask* ptDynamic = QTask_New(nullptr, Level_GetDynamicType(), nullptr, __FILE__, __LINE__);
    Human* aptHuman[BENCH_HUMANS];
    for (int i = 0; i < BENCH_HUMANS; i++) {
        aptHuman[i] = reinterpret_cast<Human*>(QTask_New(ptRoot, Human_GetTaskType(), nullptr, __FILE__, __LINE__));
        aptHuman[i]->isInWorld = 1;
        aptHuman[i]->Damage.vLimit = 1.0e30f;  // nobody dies during the run
        *Human_GetPosition(aptHuman[i]) = HumanAt(i, 0);
    }
    LevelQTaskID_Set(7, reinterpret_cast<QTask*>(aptHuman[0]));
    // The mines face up, one a metre along the x axis; armed before the run.
    const Matrix3 tUp{{1, 0, 0, 0, 0, -1, 0, 1, 0}, 0};
    std::vector<Mine*> aptMines;
    for (int i = 0; i < BENCH_MINES; i++) {
        const Vector3d tAt{i * 4096.0, 0.0, 0.0};
        aptMines.push_back(Mine_New(ptRoot, &tAt, &tUp, "", 0, 0.5f, 1.5f, 3.0f, 0));
    }
    MineField* f = reinterpret_cast<MineField*>(QTask_New(ptRoot, MineField_GetTaskType(), nullptr, __FILE__, __LINE__));
    f->nTargetId = 7;
    f->isSnapToGround = 0;
    f->tExplode.zSource = static_cast<char*>(MEM_ALLOC(2, 1));
    memcpy(f->tExplode.zSource, "1", 2);
    QTask_TriggerQTaskEvent(&f->tQTask, TaskParams_GetUpdateInternalDataEvent(), nullptr);
    QTask_TriggerOptionalEventOnEachChildNoContext(ptRoot, QTASK_EVENT_RUN);  // armable from here on

    // Ours: a round's share of the ticks, the tick count going on from round to round.
    int32 nTriggered = 0;
    int nTick = 0, nPlainTick = 0;
    auto Engine = [&] {
        for (int k = 0; k < BENCH_TICKS / BENCH_ROUNDS; k++) {
            const int n = ++nTick;
            for (int i = 0; i < BENCH_HUMANS; i++) {
                *Human_GetPosition(aptHuman[i]) = HumanAt(i, n);
                Human_NotifyProximityObjects(aptHuman[i]);
            }
            for (Mine* m : aptMines) QTask_TriggerOptionalQTaskEventNoContext(Mine_Task(m), QTASK_EVENT_RUN);
            QTask_TriggerOptionalQTaskEventNoContext(&f->tQTask, QTASK_EVENT_RUN);
            QTask_TriggerOptionalEventOnEachChildNoContext(ptDynamic, QTASK_EVENT_RUN);
        }
    };

    // The reference: the same range-and-side tests over plain arrays.
    struct Plain {
        double x, y, z;
        float fx, fy, fz, vRange;
        int isInRange;
    };
    std::vector<Plain> atPlain;
    for (Mine* m : aptMines) {
        const Vector3d& P = m->tExplode.tInterior.tRigid.tModelObj.tDynCubeObj.tQObj.tPosition;
        const float* a = m->tExplode.tInterior.tRigid.tModelObj.tOrientation.avM;
        atPlain.push_back({P.vX, P.vY, P.vZ, a[1], a[4], a[7], m->vDetectionRadius * 4096.0f, 0});
    }
    volatile int nSum = 0;
    auto PlainLoop = [&] {
        for (int k = 0; k < BENCH_TICKS / BENCH_ROUNDS; k++) {
            const int n = ++nPlainTick;
            for (int i = 0; i < BENCH_HUMANS; i++) {
                const Vector3d h = HumanAt(i, n);
                const double hz = h.vZ + 4096.0;
                for (Plain& m : atPlain) {
                    const double dx = h.vX - m.x, dy = h.vY - m.y, dz = hz - m.z;
                    const double vReach = m.vRange + 1228.8;
                    if (dx * m.fx + dy * m.fy + dz * m.fz > 0.0 && vReach * vReach > dx * dx + dy * dy + dz * dz)
                        m.isInRange = 1;
                }
            }
            for (Plain& m : atPlain) {
                nSum = nSum + m.isInRange;
                m.isInRange = 0;
            }
        }
    };

    // The two in turn, the one that goes first alternating, us per tick.
    auto TickUs = [&](auto&& pfRun) {
        const double t0 = NowUs();
        pfRun();
        return (NowUs() - t0) / (BENCH_TICKS / BENCH_ROUNDS);
    };
    std::vector<double> avEngine, avPlain;
    for (int r = 0; r < BENCH_ROUNDS; r++) {
        if (r % 2 == 0) {
            avEngine.push_back(TickUs(Engine));
            avPlain.push_back(TickUs(PlainLoop));
        } else {
            avPlain.push_back(TickUs(PlainLoop));
            avEngine.push_back(TickUs(Engine));
        }
    }
    for (Mine* m : aptMines) nTriggered += m->isArmed;

    printf("explosives: %d armed mines and a mine field, %d humans walking by, %d ticks in %d rounds (%d mines triggered)\n",
           BENCH_MINES, BENCH_HUMANS, BENCH_TICKS, BENCH_ROUNDS, nTriggered);
    printf("  explosives' tick   %8.2f us per tick\n", Median(avEngine));
    printf("  plain loop         %8.2f us per tick (the same %d range-and-side tests)\n", Median(avPlain),
           BENCH_HUMANS * BENCH_MINES);
    printf("  the reference makes the range-and-side tests alone; ours does more: the notifications through the\n"
           "  humans' proximity lists, every mine's and the field's run, and the field's explosions\n");
    PrintPair("  explosives' tick / plain loop", avEngine, avPlain, "us/tick");

    QTask_Delete(ptDynamic);
    QTask_Delete(ptRoot);
    LevelQTaskID_ClearAll();
    Game_ptGame = nullptr;
    World_Delete(World_ptCurrentWorld);
    World_ptCurrentWorld = nullptr;
    MineField_UnregisterTaskType();
    Mine_UnregisterTaskType();
    ExplodeObject_UnregisterTaskType();
    Explosion_UnregisterTaskTypes();
    Human_UnregisterTaskTypes();
    ObjectEvents_Unregister();
    StartupPrefix::Stop();
    return nSum >= 0 ? 0 : 1;
}
