// The gun shot's cost per trace beside the world's traces it makes, in the same run.
//
// Shot: 1,000 bullets a tick from one weapon handler (in batches of 15, the most one tick holds),
// each passing two thin walls and stopping in a third: three traces of the world per bullet, the
// damage, the hits and the surface records. Prints ns per bullet and the allocations made, beside
// the same three segments a bullet traces sent through World_TraceLines alone. The walls stand in
// the world's out-of-tree list; a level's building and terrain would add their own trace cost to
// both figures alike.
#include <cstdio>
#include <cstdlib>

#include "base/mem.h"
#include "game/game.h"
#include "game/gameslots.h"
#include "gameplay/weapons/projectiles/gunshot.h"
#include "../bench_alloc.h"
#include "support/startup_prefix.h"
#include "support/test_wall.h"
#include "support/weapon_owner_fake.h"
#include "support/weapon_rows.h"
#include "support/weapon_scripts.h"


#define BENCH_TICKS 200
#define BENCH_PER_TICK 1000

static WeaponOwnerFake bench_tOwner;

int main() {
    ScratchFolder tFolder;
    if (!StartupPrefix::Start("TelnetDaemon_RegisterTaskType", "quiet")) return 1;
    AppContext_SetUseCompiledScripts(0);
    AppContext_SetQVMOnly(0);
    WeaponRows_Register();
    bench_tOwner.Register();
    Game_InstallSlots(WeaponOwnerFake::HumanSlots());
    QTask* ptRoot = QTask_New(nullptr, QTask_GetBaseType(), nullptr, __FILE__, __LINE__);
    WeaponScripts_Load(ptRoot);
    WeaponHandler* ptHandler = Weapon_FindHandlerOf(bench_tOwner.NewHuman(ptRoot, 5));
    GunShot* ptShot = reinterpret_cast<GunShot*>(Weapon_GetGunShot(ptHandler));
    World* ptWorld = World_Create(256);
    QTaskList* ptWalls = QTaskList_New(4);
    ptWorld->ptOutOfTreeObjects = ptWalls;
    static Game tGame{};
    tGame.ptWorld = ptWorld;
    Game_ptGame = &tGame;
    GameMaterial tThin{}, tThick{};
    tThin.vPenetrationPower = 0.3f;
    tThick.vPenetrationPower = 2.0f;
    uint16 eWall = TestWall_NewType(nullptr, 0);
    TestWall_New(ptRoot, eWall, ptWalls, 10.0, &tThin, 0);
    TestWall_New(ptRoot, eWall, ptWalls, 20.0, &tThin, 0);
    TestWall_New(ptRoot, eWall, ptWalls, 30.0, &tThick, 0);
    GunShotParameters* ptParams = reinterpret_cast<GunShotParameters*>(
        QTask_New(ptRoot, GunShot_GetParametersType(), nullptr, __FILE__, __LINE__));
    const double avOrigin[3] = {0.0, 0.0, 4096.0};
    Matrix3 tAim;
    const float a[9] = {0, 1, 0, 1, 0, 0, 0, 0, 1};
    memcpy(tAim.avM, a, sizeof(a));
    tAim.nCount = 0;
    WeaponProjectileRequest tRequest{};
    tRequest.ptHandler = ptHandler;
    tRequest.pvOrigin = avOrigin;
    tRequest.ptAim = tRequest.ptAim2 = &tAim;
    tRequest.vRange = 100.0f;
    tRequest.ptParameters = &ptParams->tQTask;

    // ---- the shot
    uint32 nAllocBefore = Mem_GetNextAllocID();
    long nNewsBefore = g_nBenchNews;
    World_tQueryStats.nTraceCalls = 0;
    const int64 nBullets = (int64)BENCH_TICKS * BENCH_PER_TICK;
    double t0 = NowNs();
    for (int64 n = 0; n < nBullets;) {
        for (int k = 0; k < GUNSHOT_MAX_TRACES && n < nBullets; k++, n++)
            QTaskType_TriggerOptionalEvent(GunShot_GetTaskType(), Weapon_GetCreateProjectileEvent(), &tRequest);
        QTask_TriggerOptionalQTaskEventNoContext(&ptShot->tQTask, QTASK_EVENT_RUN);
    }
    double t1 = NowNs();
    uint32 nAllocs = Mem_GetNextAllocID() - nAllocBefore;
    long nNews = g_nBenchNews - nNewsBefore;
    int32 nTraces = World_tQueryStats.nTraceCalls;
    if (nTraces != nBullets * 3) {
        fprintf(stderr, "gunshot_bench: %d traces for %lld bullets, expected three each\n", nTraces, (long long)nBullets);
        return 1;
    }

    // ---- the reference: the same three segments a bullet traces, through the world alone
    const Vector3d atStarts[3] = {{0, 0, 4096.0}, {10.0 * 4096.0 + GUNSHOT_STEP, 0, 4096.0},
                                  {20.0 * 4096.0 + GUNSHOT_STEP, 0, 4096.0}};
    const Vector3d tEnd = {100.0 * 4096.0, 0, 4096.0};
    int64 nHits = 0;
    double t2 = NowNs();
    for (int64 n = 0; n < nBullets; n++)
        for (const Vector3d& tStart : atStarts) {
            TraceResult tHit;
            uint8 abFilter[24] = {1};
            World_TraceLines(ptWorld, &tStart, &tEnd, &tHit, 1, ObjectEvents_GetEvent(OBJECTEVENT_WEAPON_COLLISION_EVALUATE),
                             abFilter, GUNSHOT_TRACE_MASK);
            nHits += tHit.isHit;
        }
    double t3 = NowNs();
    printf("gun shot: %d bullets a tick for %d ticks, two penetrations each (%lld reference hits)\n", BENCH_PER_TICK,
           BENCH_TICKS, (long long)nHits);
    printf("  gun shot          %8.1f ns per bullet   (%u engine allocations, %ld new, over %lld bullets)\n",
           (t1 - t0) / (double)nBullets, nAllocs, nNews, (long long)nBullets);
    printf("  World_TraceLines  %8.1f ns per bullet   (the same 3 segments)\n", (t3 - t2) / (double)nBullets);
    printf("  ratio             %8.2f (aim: within 1.3)\n", (t1 - t0) / (t3 - t2));

    QTask_Delete(ptRoot);
    ptWorld->ptOutOfTreeObjects = nullptr;
    QTaskList_Free(ptWalls);
    World_Delete(ptWorld);
    Game_ptGame = nullptr;
    Game_RemoveSlots(WeaponOwnerFake::HumanSlots());
    bench_tOwner.Unregister();
    WeaponRows_Unregister();
    StartupPrefix::Stop();
    return 0;
}
