// One explosion with 64 receivers on the explosion list, beside its reference in the same run.
//
// Explosion: 64 humans stand in a ring 1 to 8 m around the centre of a blast of radius 2 m and
// falloff 6 m, without fireballs or fragments; each explosion is created and goes off on its first
// tick, sending "ExplosionHit" to the 64, each of which books its share through the falloff-and-
// cover rule. Prints us per explosion and the engine allocations per explosion, beside the same
// 64 falloff-and-cover calls made directly, the two in turn over rounds (min / median / max ratio).
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "app/levelqtaskid.h"
#include "base/mem.h"
#include "game/game.h"
#include "game/gameservices.h"
#include "gameplay/ai/brain/aievent.h"
#include "gameplay/humans/human.h"
#include "gameplay/weapons/projectiles/explosion.h"
#include "support/scratch_folder.h"
#include "support/startup_prefix.h"
#include "task/qtask.h"
#include "world/world.h"
#include "../bench_process.h"

#define BENCH_RECEIVERS 64
#define BENCH_EXPLOSIONS 20000

static double NowUs(void) {
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

int main() {
    ScratchFolder tFolder;
    if (!StartupPrefix::Start("TelnetDaemon_RegisterTaskType", "quiet")) return 1;
    ObjectEvents_Register();
    Human_RegisterTaskTypes();
    Explosion_RegisterTaskTypes();
    World_ptCurrentWorld = World_Create(64);
    std::unique_ptr<Game> ptGame(new Game());
    ptGame->anRandom[0] = 1, ptGame->anRandom[1] = 2, ptGame->anRandom[2] = 3;
    ptGame->ptWorld = World_ptCurrentWorld;
    Game_ptGame = ptGame.get();
    QTask* ptRoot = QTask_New(nullptr, QTask_GetBaseType(), nullptr, __FILE__, __LINE__);
    QTask* ptDynamic = QTask_New(nullptr, Level_GetDynamicType(), nullptr, __FILE__, __LINE__);
    Human* aptHuman[BENCH_RECEIVERS];
    for (int i = 0; i < BENCH_RECEIVERS; i++) {
        aptHuman[i] = reinterpret_cast<Human*>(QTask_New(ptRoot, Human_GetTaskType(), nullptr, __FILE__, __LINE__));
        aptHuman[i]->isInWorld = 1;
        aptHuman[i]->Damage.vLimit = 1.0e30f;  // nobody dies during the run
        const double a = 2.0 * M_PI * i / BENCH_RECEIVERS, r = (1.0 + 7.0 * i / BENCH_RECEIVERS) * 4096.0;
        *Human_GetPosition(aptHuman[i]) = {r * cos(a), r * sin(a), 0.0};
    }
    const Vector3d tCentre = {0.0, 0.0, 0.0};
    ExplosionParams p{};
    p.ptPosition = &tCentre;
    p.nExplosions = 1;
    p.vDamage = 1.0f;
    p.vRadius = 2.0f * 4096.0f;
    p.vFalloff = 6.0f * 4096.0f;
    p.zFragmentModel = "1009_01_1";
    p.zSound = "";
    p.eAIEvent = AIEVENT_NO_EVENT;

    // The reference: the same 64 falloff-and-cover calls. The two in turn, in 10 rounds.
    const GameEffect tEffect = {nullptr, &tCentre, p.vDamage, p.vRadius, p.vFalloff, 0};
    volatile float vSum = 0.0f;
    const int nRounds = 10, nPerRound = BENCH_EXPLOSIONS / nRounds;
    uint32 nAllocs = 0;
    std::vector<double> avOurs, avReference;
    for (int nRound = 0; nRound < nRounds; nRound++) {
        const uint32 nAllocBefore = Mem_GetNextAllocID();
        const double t0 = NowUs();
        for (int n = 0; n < nPerRound; n++) {
            Explosion_Create(&p);
            QTask_TriggerOptionalEventOnEachChildNoContext(ptDynamic, QTASK_EVENT_RUN);
        }
        const double t1 = NowUs();
        nAllocs += Mem_GetNextAllocID() - nAllocBefore;
        for (int n = 0; n < nPerRound; n++)
            for (Human* h : aptHuman)
                vSum = vSum + Game_ObjectDistanceFactor(&tEffect, Human_GetPosition(h), reinterpret_cast<QTask*>(h), 0.0f);
        const double t2 = NowUs();
        avOurs.push_back((t1 - t0) / nPerRound);
        avReference.push_back((t2 - t1) / nPerRound);
    }
    double vBooked = 0.0;
    for (Human* h : aptHuman) vBooked += h->Damage.vTotal;

    printf("explosion: %d receivers on the list, %d explosions (damage booked %.1f)\n", BENCH_RECEIVERS,
           nRounds * nPerRound, vBooked);
    printf("  explosion          %8.2f us per explosion   (%.1f engine allocations per explosion)\n", Median(avOurs),
           (double)nAllocs / (nRounds * nPerRound));
    printf("  falloff and cover  %8.2f us per 64 calls\n", Median(avReference));
    PrintPair("  explosion / falloff and cover", avOurs, avReference, "us");

    QTask_Delete(ptDynamic);
    QTask_Delete(ptRoot);
    Game_ptGame = nullptr;
    World_Delete(World_ptCurrentWorld);
    World_ptCurrentWorld = nullptr;
    Explosion_UnregisterTaskTypes();
    Human_UnregisterTaskTypes();
    ObjectEvents_Unregister();
    StartupPrefix::Stop();
    return vSum >= 0.0f ? 0 : 1;
}
