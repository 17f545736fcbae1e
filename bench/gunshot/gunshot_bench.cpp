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
#include <vector>

#include "base/mem.h"
#include "game/game.h"
#include "game/gameslots.h"
#include "gameplay/weapons/projectiles/gunshot.h"
#include "../bench_alloc.h"
#include "../bench_process.h"
#include "support/startup_prefix.h"
#include "support/test_wall.h"
#include "support/weapon_owner_fake.h"
#include "support/weapon_rows.h"
#include "support/weapon_scripts.h"


#define BENCH_TICKS 200
#define BENCH_PER_TICK 1000
#define BENCH_ROUNDS 10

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

    // ---- the shot: a round's share of the ticks
    const int64 nBullets = (int64)BENCH_TICKS * BENCH_PER_TICK, nRoundBullets = nBullets / BENCH_ROUNDS;
    uint32 nAllocs = 0;
    long nNews = 0;
    int64 nTraces = 0;
    auto Shots = [&] {
        int32 nTracesBefore = World_tQueryStats.nTraceCalls;
        uint32 nAllocBefore = Mem_GetNextAllocID();
        long nNewsBefore = g_nBenchNews;
        for (int64 n = 0; n < nRoundBullets;) {
            for (int k = 0; k < GUNSHOT_MAX_TRACES && n < nRoundBullets; k++, n++)
                QTaskType_TriggerOptionalEvent(GunShot_GetTaskType(), Weapon_GetCreateProjectileEvent(), &tRequest);
            QTask_TriggerOptionalQTaskEventNoContext(&ptShot->tQTask, QTASK_EVENT_RUN);
        }
        nAllocs += Mem_GetNextAllocID() - nAllocBefore;
        nNews += g_nBenchNews - nNewsBefore;
        nTraces += World_tQueryStats.nTraceCalls - nTracesBefore;
    };

    // ---- the reference: the same three segments a bullet traces, through the world alone
    const Vector3d atStarts[3] = {{0, 0, 4096.0}, {10.0 * 4096.0 + GUNSHOT_STEP, 0, 4096.0},
                                  {20.0 * 4096.0 + GUNSHOT_STEP, 0, 4096.0}};
    const Vector3d tEnd = {100.0 * 4096.0, 0, 4096.0};
    int64 nHits = 0;
    auto Traces = [&] {
        for (int64 n = 0; n < nRoundBullets; n++)
            for (const Vector3d& tStart : atStarts) {
                TraceResult tHit;
                uint8 abFilter[24] = {1};
                World_TraceLines(ptWorld, &tStart, &tEnd, &tHit, 1,
                                 ObjectEvents_GetEvent(OBJECTEVENT_WEAPON_COLLISION_EVALUATE), abFilter, GUNSHOT_TRACE_MASK);
                nHits += tHit.isHit;
            }
    };

    // The two in turn, the one that goes first alternating, ns per bullet.
    auto BulletNs = [&](auto&& pfRun) {
        double t0 = NowNs();
        pfRun();
        return (NowNs() - t0) / (double)nRoundBullets;
    };
    std::vector<double> avShot, avTrace;
    for (int r = 0; r < BENCH_ROUNDS; r++) {
        if (r % 2 == 0) {
            avShot.push_back(BulletNs(Shots));
            avTrace.push_back(BulletNs(Traces));
        } else {
            avTrace.push_back(BulletNs(Traces));
            avShot.push_back(BulletNs(Shots));
        }
    }
    if (nTraces != nBullets * 3) {
        fprintf(stderr, "gunshot_bench: %lld traces for %lld bullets, expected three each\n", (long long)nTraces,
                (long long)nBullets);
        return 1;
    }
    printf("gun shot: %d bullets a tick for %d ticks in %d rounds, two penetrations each (%lld reference hits)\n",
           BENCH_PER_TICK, BENCH_TICKS, BENCH_ROUNDS, (long long)nHits);
    printf("  gun shot          %8.1f ns per bullet   (%u engine allocations, %ld new, over %lld bullets)\n", Median(avShot),
           nAllocs, nNews, (long long)nBullets);
    printf("  World_TraceLines  %8.1f ns per bullet   (the same 3 segments)\n", Median(avTrace));
    printf("  aim: within 1.3\n");
    PrintPair("  gun shot / World_TraceLines", avShot, avTrace, "ns/bullet");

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
