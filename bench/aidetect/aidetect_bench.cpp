// AI detection benchmark. Prints each figure next to its reference from the same run:
//  - 32 guards (fake soldier bodies with brains, tests/support) stand around a 60 m courtyard
//    crossed by eight walls (sight boxes) and watch 64 Humans that walk up and down it; each tick
//    every guard's perception runs (its eye, the detection list's refresh on its phase, the
//    reaction times and detection events, the target tracking);
//  - the reference (the floor): the same scene without the phases and countdowns, one sight
//    trace from every guard's eye to every human's eye every tick.
// Aim: the perception at least 4 times below the floor. The timed ticks must allocate nothing
// (operator new and the engine's allocator both counted).
#include <cmath>
#include <cstdio>
#include <vector>

#include "../bench_alloc.h"
#include "../bench_courtyard.h"
#include "../bench_process.h"
#include "../bench_tickrounds.h"
#include "../bench_turns.h"
#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "base/mem.h"
#include "gameplay/ai/brain/humanai.h"
#include "gameplay/ai/senses/aidetection.h"
#include "gameplay/ai/senses/aiperception.h"
#include "gameplay/humans/human.h"
#include "support/fake_soldier.h"
#include "support/sight_room.h"
#include "support/startup_prefix.h"
#include "task/qtask.h"
#include "world/world.h"
#include "world/worldquery.h"

namespace {

const int kGuards = 32;
const int kHumans = 64;
const int kRounds = 10;
const int kRoundTicks = 300;
const int kWarmTicks = 40;
const double kMetre = 4096.0;

int32 g_nClock = 0;
int32 ReadClock() { return g_nClock; }

}  // namespace

int main() {
    if (!StartupPrefix::Start("TelnetDaemon_RegisterTaskType", "quiet")) return 1;
    BrainTypes::Register();
    AIDetection_Register();
    AIDetection_RegisterHuman(Human_GetTaskType());
    AIDetection_SetClocks(ReadClock, ReadClock);
    {
        FakeSoldierType tSoldiers;
        SightRoom tRoom;
        tRoom.Register();
        World_ptCurrentWorld = World_Create(64);
        QTask* ptRoot = QTask_New(nullptr, QTask_GetBaseType(), nullptr, __FILE__, __LINE__);
        QTask* ptPeople = QTask_New(nullptr, QTask_GetBaseType(), nullptr, __FILE__, __LINE__);
        std::vector<Human*> aptHuman;
        BenchCourtyard_Build(&tRoom, ptRoot, ptPeople, kHumans, true, &aptHuman);
        std::vector<HumanAI*> aptAI;
        for (int i = 0; i < kGuards; i++) {
            FakeSoldier* s = FakeSoldierType::New(ptRoot);
            const double a = 2.0 * M_PI * i / kGuards;
            s->tPosition = {32.0 * std::cos(a) * kMetre, 32.0 * std::sin(a) * kMetre, 0.0};
            s->vYaw = (float)(a + M_PI / 2.0);  // facing the middle
            const float c = std::cos(s->vYaw), n = std::sin(s->vYaw);
            s->tOrientation = Matrix3{{c, -n, 0.0f, n, c, 0.0f, 0.0f, 0.0f, 1.0f}, 0};
            QTask* b = QTask_New(&s->tQTask, HumanAI_GetType(), nullptr, __FILE__, __LINE__);
            HumanAI* ptAI = reinterpret_cast<HumanAI*>(b);
            QTask_TriggerQTaskEvent(b, TaskParams_GetUpdateInternalDataEvent(), nullptr);
            float* av = ptAI->tSettings.avValue;
            av[AISETTINGS_DETECTION_TIME_DISTANCE] = 0.5f;
            ptAI->atCone[0] = {0.8, 0.8, 50.0 * kMetre};
            ptAI->atCone[1] = {1.4, 1.4, 15.0 * kMetre};
            aptAI.push_back(ptAI);
        }
        auto Walk = [&](int nTick) { BenchCourtyard_Walk(aptHuman, nTick); };
        auto Perceive = [&](int nTick) {
            Walk(nTick);
            for (HumanAI* a : aptAI) {
                HumanAI_ReadBody(a);
                HumanAI_UpdateCombat(a);
            }
            g_nClock++;
        };
        for (int t = 0; t < kWarmTicks; t++) Perceive(t);
        int nEntries = 0, nInSight = 0;
        for (HumanAI* a : aptAI)
            for (AIDetectionEntry* e = AIDetection_FirstEntry(&a->tDetection, AIDETECTION_ENEMY_LIST); e;
                 e = AIDetection_NextEntry(e)) {
                nEntries++;
                nInSight += e->aisInSight[0] || e->aisInSight[1] || e->aisInSight[2];
            }

        // The floor: every guard's eye to every human's eye, every tick.
        int nSeen = 0;
        auto Floor = [&](int nTick) {
            Walk(nTick);
            for (HumanAI* a : aptAI) {
                HumanAI_ReadBody(a);
                const AIDetectionView* v = &a->tDetectorView;
                for (Human* h : aptHuman) {
                    const Vector3d tEye = {Human_GetPosition(h)->vX, Human_GetPosition(h)->vY, 1.69 * kMetre};
                    void* pBlocker;
                    nSeen += AIDetection_LineOfSightToPoint(a->tBody.ptHuman, v, &tEye, &h->tBoneDynCubeObj.tModelObj.tDynCubeObj.tQObj.tQTask, &pBlocker);
                }
            }
        };

        // The perception and the floor in turn over rounds (the first of a pair alternating), the
        // humans walking on through both; ns per guard and tick, sight traces and allocations
        // summed over every round of each side.
        AllocCount tCount, tFloorCount;
        int32 nSightCalls = 0;
        int nTick = kWarmTicks;
        std::vector<double> avPerceive, avFloor;
        auto PerceiveRound = [&](int) {
            const int32 nCalls = World_tQueryStats.nLineOfSightCalls;
            TimedTicks(kRoundTicks, kGuards, &avPerceive, &tCount, [&] { Perceive(nTick++); });
            nSightCalls += World_tQueryStats.nLineOfSightCalls - nCalls;
        };
        auto FloorRound = [&](int) { TimedTicks(kRoundTicks, kGuards, &avFloor, &tFloorCount, [&] { Floor(nTick++); }); };
        InTurns(kRounds, PerceiveRound, FloorRound);
        const int kTicks = kRounds * kRoundTicks;
        const double vSightCalls = nSightCalls / ((double)kTicks * kGuards);
        const double vPerceive = Median(avPerceive), vFloor = Median(avFloor);

        printf("AI detection, %d guards, %d humans, a courtyard with 8 walls, %d rounds of %d ticks a side:\n", kGuards,
               kHumans, kRounds, kRoundTicks);
        printf("  detection + perception (phases, countdowns, events):  %8.0f ns per guard and tick (median)\n", vPerceive);
        printf("  floor: every pair's sight trace every tick:           %8.0f ns per guard and tick (median)\n", vFloor);
        printf("  sight traces per guard and tick: %.2f (floor: %d)\n", vSightCalls, kHumans);
        printf("  medians: %.1f x below the floor (aim: at least 4 x, a ratio at most 0.25)\n", vFloor / vPerceive);
        PrintPair("  perception / every pair's sight trace", avPerceive, avFloor, "ns per guard and tick");
        printf("  entries after warm-up: %d (%d with a point in sight); floor lines free: %.1f %%\n", nEntries, nInSight,
               100.0 * nSeen / ((double)kTicks * kGuards * kHumans));
        printf("  allocations in the timed ticks: %ld by new, %u by the engine's allocator (floor: %ld by new)\n", tCount.nNews,
               (unsigned)tCount.nAllocs, tFloorCount.nNews);
        QTask_Delete(ptPeople);
        QTask_Delete(ptRoot);
        World_Delete(World_ptCurrentWorld);
        World_ptCurrentWorld = nullptr;
        tRoom.Unregister();
    }
    AIDetection_SetClocks(nullptr, nullptr);
    AIDetection_Unregister();
    BrainTypes::Unregister();
    StartupPrefix::Stop();
    return 0;
}
