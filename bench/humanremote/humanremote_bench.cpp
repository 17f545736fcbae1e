// Remote bodies benchmark on the demo level (null device, a copy of the built game folder, the
// program's start-up table in this process): 34 other players' bodies (HumanRemote) in the
// multiplayer skins, each applying one update entry per tick (30 entries a second at 30 ticks a
// second) while walking in circles with turning view angles, and running their delayed pass - the
// human's own tick, the splines read, the body placed and turned, its animation advanced. The
// reference, in the same run: 34 standing Human tasks in the same skins at the same places, each
// running its own tick. The two sides run in turn, round by round; the figures are microseconds
// per tick for all 34 (median, best, worst over the rounds) and the ratio of each round's pair.
// The aim is within 1.5 times the reference.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "../bench_demolevel.h"
#include "../bench_process.h"
#include "app/taskparams.h"
#include "app/timer.h"
#include "game/game.h"
#include "game/gameservices.h"
#include "gameplay/humans/human.h"
#include "gameplay/humans/remote/humanremote.h"
#include "task/delayedrun.h"
#include "task/qtask.h"

namespace {

const int kBodies = 34;
const int kTicksPerRound = 60;
const char* const kSkins[] = {"holst1_1", "holst2_1", "holst3_1"};

double NowUs() {
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Where body n stands (a grid of 6 x 6 on the valley's floor, 1.5 m apart).
Vector3d PlaceOf(int n) { return Vector3d{(double)(n % 6 - 3) * 6144.0, -40960.0 - (double)(n / 6) * 6144.0, 0.0}; }

// A standing human of the skin, made as an object file makes one: its parameters, then
// UpdateInternalData.
Human* NewStanding(QTask* ptParent, int n) {
    Human* h = Human_From(QTask_New(ptParent, Human_GetTaskType(), nullptr, __FILE__, __LINE__));
    if (!h) return nullptr;
    h->Position = PlaceOf(n);
    snprintf(h->Model, sizeof(h->Model), "%s", kSkins[n % 3]);
    h->eTeam = n & 1;
    QTask_TriggerEventRecursive(reinterpret_cast<QTask*>(h), TaskParams_GetUpdateInternalDataEvent(), nullptr);
    return h;
}

// The entry body n sends at tick t: walking a circle of 3 m at 2 m/s, looking round.
HumanRemoteEntry EntryOf(int n, int t) {
    const float a = 0.02f * (float)t + (float)n;
    HumanRemoteState s{};
    s.avVelocity[0] = -std::sin(a) * 8192.0, s.avVelocity[1] = std::cos(a) * 8192.0;
    s.vPitch = 0.3f * std::sin(a), s.vYaw = std::remainder(a, 6.2831853f), s.vYawRate = 0.6f;
    HumanRemoteEntry e{};
    NetState_PackHumanSmall(&s, &e);
    const Vector3d p = PlaceOf(n);
    e.anPosition[0] = (int32)((p.vX + 12288.0 * std::cos(a)) * (100.0 / 4096.0));
    e.anPosition[1] = (int32)((p.vY + 12288.0 * std::sin(a)) * (100.0 / 4096.0));
    e.anPosition[2] = 0;
    e.nMoveState = (uint8)(t / 60 % 2 ? 5 : 0), e.nWeaponState = 0, e.isInGame = 1;
    return e;
}

}  // namespace

int main(int nArgs, char** azArgs) {
    const int nRounds = nArgs > 1 ? std::max(4, atoi(azArgs[1])) : 42;
    char zFolder[] = "/tmp/zulremotebench.XXXXXX";
    const int nLoad = DemoLevel_Load("humanremote_bench", zFolder);
    if (nLoad == 2) return 2;
    std::vector<HumanRemote*> aptRemote;
    std::vector<Human*> aptStanding;
    if (nLoad == 0) {
        Game_SetGameMode(GAME_GAMEMODE_MULTIPLAYER);
        QTask* ptLevel = Game_ptGame->ptLevelTask;
        for (int n = 0; n < kBodies; n++) {
            const Vector3d tAt = PlaceOf(n);
            HumanRemote* r = HumanRemote_New(ptLevel, &tAt, kSkins[n % 3], n & 1, n + 1);
            Human* h = NewStanding(ptLevel, n);
            if (r && r->tHuman.tBoneDynCubeObj.tModelObj.ptModel) aptRemote.push_back(r);
            if (h && h->tBoneDynCubeObj.tModelObj.ptModel) aptStanding.push_back(h);
        }
    }
    std::vector<double> avRemote, avStanding;
    if (aptRemote.size() == kBodies && aptStanding.size() == kBodies) {
        std::vector<HumanRemoteEntry> atEntries((size_t)(kTicksPerRound * kBodies));
        int nTick = 0;
        for (int k = 0; k < nRounds; k++) {
            // The side that goes first alternates, so that neither always finds the caches warm.
            for (int nSide = 0; nSide < 2; nSide++) {
                const bool isRemote = (nSide == 0) == (k % 2 == 0);
                // The round's entries as they arrive, packed by their senders before the round.
                if (isRemote)
                    for (int t = 0; t < kTicksPerRound; t++)
                        for (int n = 0; n < kBodies; n++) atEntries[(size_t)(t * kBodies + n)] = EntryOf(n, nTick + t);
                const double v0 = NowUs();
                for (int t = 0; t < kTicksPerRound; t++) {
                    if (isRemote) {
                        const int32 nNet = 1000 + (nTick + t) * 33, nLocal = (int32)Timer_GetTime();
                        for (int n = 0; n < kBodies; n++) {
                            const HumanRemoteEntry* e = &atEntries[(size_t)(t * kBodies + n)];
                            HumanRemote_ApplyUpdate(aptRemote[(size_t)n], e, nNet - 40, nNet, nLocal, 33, 50);
                            QTask_TriggerQTaskEventNoContext(reinterpret_cast<QTask*>(aptRemote[(size_t)n]), QTASK_EVENT_RUN);
                        }
                    } else {
                        for (Human* h : aptStanding) QTask_TriggerQTaskEventNoContext(reinterpret_cast<QTask*>(h), QTASK_EVENT_RUN);
                    }
                    // The tick's delayed pass: the remote bodies' own work, their children's.
                    DelayedRun_Flush();
                }
                // The first two rounds warm up (the animations' first frames, the caches).
                if (k >= 2) (isRemote ? avRemote : avStanding).push_back((NowUs() - v0) / kTicksPerRound);
            }
            nTick += kTicksPerRound;
        }
    }
    const size_t nRemote = aptRemote.size(), nStanding = aptStanding.size();
    DemoLevel_Unload("humanremote_bench", zFolder);
    if (avRemote.empty()) {
        fprintf(stderr, "humanremote_bench: the demo level or the skinned bodies did not load (%zu remote, %zu standing)\n",
                nRemote, nStanding);
        return 1;
    }
    printf("humanremote_bench: %d bodies on the demo level, null device, %d rounds of %d ticks in turn:\n", kBodies,
           nRounds - 2, kTicksPerRound);
    const Spread tRemote = SpreadOf(avRemote), tStanding = SpreadOf(avStanding);
    const Spread tRatio = SpreadOf(PairRatios(avRemote, avStanding));
    printf("  %-62s median %8.2f us (min %.2f, max %.2f)\n",
           "remote bodies: an entry each, the delayed pass with their tick", tRemote.vMedian, tRemote.vMin, tRemote.vMax);
    printf("  %-62s median %8.2f us (min %.2f, max %.2f)\n", "standing humans: their own tick (reference)",
           tStanding.vMedian, tStanding.vMin, tStanding.vMax);
    printf("  remote / standing per tick: median %.2f (min %.2f, max %.2f; aim: within 1.5)\n", tRatio.vMedian,
           tRatio.vMin, tRatio.vMax);
    return 0;
}
