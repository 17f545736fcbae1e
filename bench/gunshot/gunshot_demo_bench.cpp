// The gun shot through the demo level's house and terrain, beside the same segments through
// World_TraceLines alone, in the same run.
//
// The program's start-up table and Flow load "Level1" in this process on the null device (as the
// demo frame benchmark does); a weapon handler under the level's dynamic container then fires
// 1,000 bullets a tick from 14 m south of the house northwards through it, falling 2 cm a metre,
// so that each passes what of the house's walls its power allows and ends in the terrain beyond.
// The reference follows each bullet's segments itself: a trace, and after each hit the next from
// 1 cm past it, as many as the shot's bullet made. Prints us per bullet, the traces a bullet
// made and the engine allocations of the shot. The materials' impact effects are switched off for
// the run (their effect types cleared, as the detail setting would): debris, decals and dust are
// the effects' cost, not the traces'.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/levelqtaskid.h"
#include "base/mem.h"
#include "environment/terrain.h"
#include "game/data/material.h"
#include "game/game.h"
#include "game/gameservices.h"
#include "gameplay/weapons/fire/firetype.h"
#include "gameplay/weapons/handler/weaponhandler.h"
#include "gameplay/weapons/projectiles/gunshot.h"
#include "task/qtask.h"
#include "world/worldquery.h"
#include "../bench_alloc.h"
#include "../bench_demolevel.h"
#include "../bench_process.h"

#define BENCH_TICKS 100
#define BENCH_PER_TICK 1000
#define BENCH_ROUNDS 10
#define BENCH_METRE 4096.0

// One bullet's segments through the world alone, at most nMost of them (where the shot's bullet
// ran out of power); the number traced.
static int32 FollowAlone(World* ptWorld, const Vector3d& tStart, const Vector3d& tEnd, const Vector3& d, int32 nMost) {
    Vector3d c = tStart;
    const uint16 eTerrain = Terrain_GetType();
    for (int32 n = 1;; n++) {
        TraceResult tHit;
        uint8 abFilter[24] = {1};
        World_TraceLines(ptWorld, &c, &tEnd, &tHit, 1, ObjectEvents_GetEvent(OBJECTEVENT_WEAPON_COLLISION_EVALUATE),
                         abFilter, GUNSHOT_TRACE_MASK);
        if (!tHit.isHit || n == nMost || !tHit.ptHitTask ||
            (eTerrain != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeDerived(QTask_GetType(tHit.ptHitTask), eTerrain)))
            return n;
        c = {tHit.tHitPoint.vX + d.vX * GUNSHOT_STEP, tHit.tHitPoint.vY + d.vY * GUNSHOT_STEP,
             tHit.tHitPoint.vZ + d.vZ * GUNSHOT_STEP};
    }
}

int main() {
    char zFolder[] = "/tmp/zulgunshotdemo.XXXXXX";
    if (int nFailed = DemoLevel_Load("gunshot_demo_bench", zFolder)) return nFailed;
    World* ptWorld = Game_GetWorld();
    QTask* ptDynamic = Level_GetCurrentDynamic();
    if (!ptWorld || !ptDynamic) {
        fprintf(stderr, "gunshot_demo_bench: the demo level has no world or no dynamic container\n");
        return 1;
    }
    WeaponHandler* ptHandler = Weapon_NewHandler(ptDynamic, -1);
    GunShot* ptShot = ptHandler ? reinterpret_cast<GunShot*>(Weapon_GetGunShot(ptHandler)) : nullptr;
    if (!ptShot) {
        fprintf(stderr, "gunshot_demo_bench: no gun shot\n");
        return 1;
    }
    GunShotParameters* ptParams = reinterpret_cast<GunShotParameters*>(
        QTask_New(ptDynamic, GunShot_GetParametersType(), nullptr, __FILE__, __LINE__));
    // From 14 m south of the house's middle, 1.5 m up, northwards and 2 cm down a metre.
    const double avOrigin[3] = {4.0 * BENCH_METRE, 20.0 * BENCH_METRE, 1.5 * BENCH_METRE};
    Vector3 d = {0.0f, 1.0f, -0.02f};
    const float vLength = sqrtf(d.vY * d.vY + d.vZ * d.vZ);
    d.vY /= vLength, d.vZ /= vLength;
    Matrix3 tAim;
    const float a[9] = {1, 0, 0, 0, d.vY, -d.vZ, 0, d.vZ, d.vY};
    memcpy(tAim.avM, a, sizeof(a));
    tAim.nCount = 0;
    WeaponProjectileRequest tRequest{};
    tRequest.ptHandler = ptHandler;
    tRequest.pvOrigin = avOrigin;
    tRequest.ptAim = tRequest.ptAim2 = &tAim;
    tRequest.vRange = 100.0f;
    tRequest.ptParameters = &ptParams->tQTask;

    uint16 aeEffect[64][2];
    for (int32 i = 0; i < 64; i++)
        if (GameMaterial* m = Material_Get(i))
            for (int k = 0; k < 2; k++) aeEffect[i][k] = m->atEffect[k].eType, m->atEffect[k].eType = 0;

    // ---- the shot: a round's share of the ticks
    const int64 nBullets = (int64)BENCH_TICKS * BENCH_PER_TICK, nRoundBullets = nBullets / BENCH_ROUNDS;
    uint32 nAllocs = 0;
    long nNews = 0;
    int64 nShotTraces = 0;
    auto Shots = [&] {
        const int32 nTracesBefore = World_tQueryStats.nTraceCalls;
        const uint32 nAllocBefore = Mem_GetNextAllocID();
        const long nNewsBefore = g_nBenchNews;
        for (int64 n = 0; n < nRoundBullets;) {
            for (int k = 0; k < GUNSHOT_MAX_TRACES && n < nRoundBullets; k++, n++)
                QTaskType_TriggerOptionalEvent(GunShot_GetTaskType(), Weapon_GetCreateProjectileEvent(), &tRequest);
            QTask_TriggerOptionalQTaskEventNoContext(&ptShot->tQTask, QTASK_EVENT_RUN);
        }
        nAllocs += Mem_GetNextAllocID() - nAllocBefore;
        nNews += g_nBenchNews - nNewsBefore;
        nShotTraces += World_tQueryStats.nTraceCalls - nTracesBefore;
    };

    // ---- the reference: each bullet's segments through the world alone (every bullet takes the
    // same path, so the shot's traces a bullet, from its first round, bound the reference's)
    int32 nPerBullet = 0;
    const Vector3d tStart = {avOrigin[0], avOrigin[1], avOrigin[2]};
    const Vector3d tEnd = {tStart.vX, tStart.vY + d.vY * 100.0 * BENCH_METRE, tStart.vZ + d.vZ * 100.0 * BENCH_METRE};
    int64 nAloneTraces = 0;
    auto Alone = [&] {
        for (int64 n = 0; n < nRoundBullets; n++) nAloneTraces += FollowAlone(ptWorld, tStart, tEnd, d, nPerBullet);
    };

    // The two in turn, the shot first in the first round and the one that goes first alternating,
    // us per bullet.
    auto BulletUs = [&](auto&& pfRun) {
        const double t0 = NowNs();
        pfRun();
        return (NowNs() - t0) / 1000.0 / (double)nRoundBullets;
    };
    std::vector<double> avShot, avAlone;
    for (int r = 0; r < BENCH_ROUNDS; r++) {
        if (r % 2 == 0) {
            avShot.push_back(BulletUs(Shots));
            if (r == 0) nPerBullet = (int32)(nShotTraces / nRoundBullets);
            avAlone.push_back(BulletUs(Alone));
        } else {
            avAlone.push_back(BulletUs(Alone));
            avShot.push_back(BulletUs(Shots));
        }
    }

    printf("gun shot through the demo level's house and terrain: %d bullets a tick for %d ticks in %d rounds\n",
           BENCH_PER_TICK, BENCH_TICKS, BENCH_ROUNDS);
    printf("  gun shot          %8.2f us per bullet   (%.2f traces a bullet; %u engine allocations, %ld new)\n",
           Median(avShot), (double)nShotTraces / (double)nBullets, nAllocs, nNews);
    printf("  World_TraceLines  %8.2f us per bullet   (%.2f traces a bullet, the same segments)\n", Median(avAlone),
           (double)nAloneTraces / (double)nBullets);
    printf("  aim: within 1.3\n");
    PrintPair("  gun shot / World_TraceLines", avShot, avAlone, "us/bullet");
    for (int32 i = 0; i < 64; i++)
        if (GameMaterial* m = Material_Get(i))
            for (int k = 0; k < 2; k++) m->atEffect[k].eType = aeEffect[i][k];
    DemoLevel_Unload("gunshot_demo_bench", zFolder);
    return 0;
}
