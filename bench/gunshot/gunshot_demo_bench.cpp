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

#define BENCH_TICKS 100
#define BENCH_PER_TICK 1000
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

    // ---- the shot
    const uint32 nAllocBefore = Mem_GetNextAllocID();
    const long nNewsBefore = g_nBenchNews;
    World_tQueryStats.nTraceCalls = 0;
    const int64 nBullets = (int64)BENCH_TICKS * BENCH_PER_TICK;
    const double t0 = NowNs();
    for (int64 n = 0; n < nBullets;) {
        for (int k = 0; k < GUNSHOT_MAX_TRACES && n < nBullets; k++, n++)
            QTaskType_TriggerOptionalEvent(GunShot_GetTaskType(), Weapon_GetCreateProjectileEvent(), &tRequest);
        QTask_TriggerOptionalQTaskEventNoContext(&ptShot->tQTask, QTASK_EVENT_RUN);
    }
    const double t1 = NowNs();
    const uint32 nAllocs = Mem_GetNextAllocID() - nAllocBefore;
    const long nNews = g_nBenchNews - nNewsBefore;
    const int32 nShotTraces = World_tQueryStats.nTraceCalls;

    // ---- the reference: each bullet's segments through the world alone (every bullet takes the
    // same path, so the shot's traces a bullet bound the reference's)
    const int32 nPerBullet = (int32)(nShotTraces / nBullets);
    const Vector3d tStart = {avOrigin[0], avOrigin[1], avOrigin[2]};
    const Vector3d tEnd = {tStart.vX, tStart.vY + d.vY * 100.0 * BENCH_METRE, tStart.vZ + d.vZ * 100.0 * BENCH_METRE};
    int64 nAloneTraces = 0;
    const double t2 = NowNs();
    for (int64 n = 0; n < nBullets; n++) nAloneTraces += FollowAlone(ptWorld, tStart, tEnd, d, nPerBullet);
    const double t3 = NowNs();

    printf("gun shot through the demo level's house and terrain: %d bullets a tick for %d ticks\n", BENCH_PER_TICK,
           BENCH_TICKS);
    printf("  gun shot          %8.2f us per bullet   (%.2f traces a bullet; %u engine allocations, %ld new)\n",
           (t1 - t0) / 1000.0 / (double)nBullets, (double)nShotTraces / (double)nBullets, nAllocs, nNews);
    printf("  World_TraceLines  %8.2f us per bullet   (%.2f traces a bullet, the same segments)\n",
           (t3 - t2) / 1000.0 / (double)nBullets, (double)nAloneTraces / (double)nBullets);
    printf("  ratio             %8.2f (aim: within 1.3)\n", (t1 - t0) / (t3 - t2));
    for (int32 i = 0; i < 64; i++)
        if (GameMaterial* m = Material_Get(i))
            for (int k = 0; k < 2; k++) m->atEffect[k].eType = aeEffect[i][k];
    DemoLevel_Unload("gunshot_demo_bench", zFolder);
    return 0;
}
