// AI gun position benchmark. Prints each figure next to its reference from the same run:
//  - 32 gun positions (holders, switched on, each with its gun) stand around a 60 m courtyard
//    crossed by eight walls (sight boxes) and watch 64 Humans that walk up and down it; each tick
//    every holder runs: its expressions, its eye at the gun's muzzle, its detection list's refresh,
//    then its gun: the first enemy in sight, the wanted angles, the hold, the turn, the fire decision
//    (through a counting fire slot) and the pose;
//  - the reference: the same holders' sight alone (the eye placed and the list refreshed) each tick.
// Aim: the gun adds under 25 % to its holder's sight. The timed ticks must allocate nothing
// (operator new and the engine's allocator both counted).
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "../bench_alloc.h"
#include "../bench_courtyard.h"
#include "../bench_process.h"
#include "../bench_tickrounds.h"
#include "../bench_turns.h"
#include "app/taskparams.h"
#include "base/mem.h"
#include "gameplay/ai/guns/aistationarygun.h"
#include "gameplay/ai/senses/aidetection.h"
#include "gameplay/humans/human.h"
#include "support/fake_soldier.h"
#include "support/sight_room.h"
#include "support/startup_prefix.h"
#include "task/qtask.h"
#include "world/world.h"

namespace {

const int kGuns = 32;
const int kHumans = 64;
const int kRounds = 10;
const int kRoundTicks = 300;
const int kWarmTicks = 40;
const double kMetre = 4096.0;

int32 g_nClock = 0;
int32 ReadClock() { return g_nClock; }
long g_nFired = 0;

const AIStationaryGunFireSlot kCounter = {
    [](AIStationaryGun*, const char*, int32, float) {}, [](AIStationaryGun*) { return (int32)0; },
    [](AIStationaryGun*) { g_nFired++; },               [](AIStationaryGun*) {},
    [](AIStationaryGun*) {},                            [](AIStationaryGun*) {},
    [](AIStationaryGun*, int32) {},
};

}  // namespace

int main() {
    if (!StartupPrefix::Start("TelnetDaemon_RegisterTaskType", "quiet")) return 1;
    BrainTypes::Register();
    AIDetection_Register();
    AIDetection_RegisterHuman(Human_GetTaskType());
    AIDetection_SetClocks(ReadClock, ReadClock);
    AIStationaryGun_RegisterTaskType();
    AIStationaryGunHolder_RegisterTaskType();
    AIStationaryGun_SetFireSlot(&kCounter);
    {
        SightRoom tRoom;
        tRoom.Register();
        World_ptCurrentWorld = World_Create(64);
        QTask* ptRoot = QTask_New(nullptr, QTask_GetBaseType(), nullptr, __FILE__, __LINE__);
        QTask* ptPeople = QTask_New(nullptr, QTask_GetBaseType(), nullptr, __FILE__, __LINE__);
        std::vector<Human*> aptHuman;
        BenchCourtyard_Build(&tRoom, ptRoot, ptPeople, kHumans, false, &aptHuman);
        std::vector<QTask*> aptHolder;
        for (int i = 0; i < kGuns; i++) {
            QTask* p = QTask_New(ptRoot, AIStationaryGunHolder_GetType(), nullptr, __FILE__, __LINE__);
            AIStationaryGunHolder* h = AIStationaryGunHolder_From(p);
            const double a = 2.0 * M_PI * i / kGuns;
            h->tPosition = {32.0 * std::cos(a) * kMetre, 32.0 * std::sin(a) * kMetre, 0.0};
            Math_MatrixRotationZ(&h->tOrientation, (float)(a + M_PI / 2.0));  // facing the middle
            h->vViewAlpha = h->vViewGamma = 45.0f;
            h->vViewLength = 50.0f;
            h->tParams.vMinAlpha = -20.0f;
            h->tParams.vMaxAlpha = 20.0f;
            h->tParams.vMaxGamma = 60.0f;
            h->tParams.vGammaSpeed = 90.0f;
            h->tOnExpression.zSource = static_cast<char*>(MEM_ALLOC(2, 1));
            strcpy(h->tOnExpression.zSource, "1");
            QTask_TriggerQTaskEvent(p, TaskParams_GetUpdateInternalDataEvent(), nullptr);
            aptHolder.push_back(p);
        }
        auto Walk = [&](int nTick) { BenchCourtyard_Walk(aptHuman, nTick); };
        auto Run = [&](int nTick) {
            Walk(nTick);
            for (QTask* p : aptHolder) QTask_TriggerOptionalQTaskEventNoContext(p, QTASK_EVENT_RUN);
            g_nClock++;
        };
        // The reference: the holder's sight as its Run does it, without the gun.
        auto See = [&](int nTick) {
            Walk(nTick);
            for (QTask* p : aptHolder) {
                AIStationaryGunHolder* h = AIStationaryGunHolder_From(p);
                QTask* ptGun = AIStationaryGunHolder_GetGun(p);
                AIStationaryGun_GetMuzzlePosition(&h->tView.tEye, ptGun);
                AIStationaryGun_GetAimOrientation(&h->tView.tOrientation, ptGun);
                AIDetection_Update(&h->tDetection, &h->tView, p, h->nTeam);
            }
            g_nClock++;
        };
        for (int t = 0; t < kWarmTicks; t++) Run(t);

        // The holders with their guns and their sight alone in turn over rounds (the first of a pair
        // alternating), the humans walking on through both; ns per gun and tick, trigger pulls and
        // allocations summed over every round of the guns.
        AllocCount tCount;
        long nFired = 0;
        int nTick = kWarmTicks;
        std::vector<double> avGun, avSight;
        auto GunRound = [&](int) {
            const long f = g_nFired;
            TimedTicks(kRoundTicks, kGuns, &avGun, &tCount, [&] { Run(nTick++); });
            nFired += g_nFired - f;
        };
        auto SightRound = [&](int) { TimedTicks(kRoundTicks, kGuns, &avSight, nullptr, [&] { See(nTick++); }); };
        InTurns(kRounds, GunRound, SightRound);
        const int kTicks = kRounds * kRoundTicks;
        const double vGun = Median(avGun), vSight = Median(avSight);
        const double vFired = nFired / ((double)kTicks * kGuns);

        printf("AI gun positions, %d guns, %d humans, a courtyard with 8 walls, %d rounds of %d ticks a side:\n", kGuns,
               kHumans, kRounds, kRoundTicks);
        printf("  holder and gun (sight, target, turn, fire decision):  %8.0f ns per gun and tick (median)\n", vGun);
        printf("  reference: the holder's sight alone:                   %8.0f ns per gun and tick (median)\n", vSight);
        printf("  the gun adds %.1f %% (medians; aim: under 25 %%, a ratio below 1.25); trigger pulls per gun and tick: %.2f\n",
               100.0 * (vGun - vSight) / vSight, vFired);
        PrintPair("  holder and gun / the sight alone", avGun, avSight, "ns per gun and tick");
        printf("  allocations in the timed ticks: %ld by new, %u by the engine's allocator\n", tCount.nNews, (unsigned)tCount.nAllocs);
        QTask_Delete(ptPeople);
        QTask_Delete(ptRoot);
        World_Delete(World_ptCurrentWorld);
        World_ptCurrentWorld = nullptr;
        tRoom.Unregister();
    }
    AIStationaryGun_SetFireSlot(nullptr);
    AIStationaryGunHolder_UnregisterTaskType();
    AIStationaryGun_UnregisterTaskType();
    AIDetection_SetClocks(nullptr, nullptr);
    AIDetection_Unregister();
    BrainTypes::Unregister();
    StartupPrefix::Stop();
    return 0;
}
