// Remote bodies benchmark on the demo level (null device, a copy of the built game folder, the
// program's start-up table in this process): 34 other players' bodies (HumanRemote) in the
// multiplayer skins, each applying one update entry per tick (30 entries a second at 30 ticks a
// second) and running their delayed pass - the human's own tick, the splines read, the body
// placed and turned, its animation advanced - once walking in circles with turning view angles
// and once (34 more) standing at rest. The reference, in the same run: 34 standing Human tasks in
// the same skins at the same places, each running its own tick. The game's clock advances 33 ms
// a tick. The three sides run in turn, round by round; the figures are microseconds per tick for
// all 34 of a side, printed as ours, the reference and the ratio's min / median / max over the
// rounds. The aim is within 1.5 times the reference.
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

// The game's clock in the run: 33 ms a tick, as the game's ticks follow each other.
int64 nClockMs = 100000;
int64 BenchClock() { return nClockMs; }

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

// The entry body n sends at tick t: walking a circle of 3 m at 2 m/s, looking round; or, for a
// body at rest, standing at its place facing one way.
HumanRemoteEntry EntryOf(int n, int t, bool isWalking) {
    const float a = isWalking ? 0.02f * (float)t + (float)n : (float)n;
    HumanRemoteState s{};
    if (isWalking) {
        s.avVelocity[0] = -std::sin(a) * 8192.0, s.avVelocity[1] = std::cos(a) * 8192.0;
        s.vPitch = 0.3f * std::sin(a), s.vYawRate = 0.6f;
    }
    s.vYaw = std::remainder(a, 6.2831853f);
    HumanRemoteEntry e{};
    NetState_PackHumanSmall(&s, &e);
    const Vector3d p = PlaceOf(n);
    const double r = isWalking ? 12288.0 : 0.0;
    e.anPosition[0] = (int32)((p.vX + r * std::cos(a)) * (100.0 / 4096.0));
    e.anPosition[1] = (int32)((p.vY + r * std::sin(a)) * (100.0 / 4096.0));
    e.anPosition[2] = 0;
    e.nMoveState = (uint8)(isWalking && t / 60 % 2 ? 5 : 0), e.nWeaponState = 0, e.isInGame = 1;
    return e;
}

// One side of the run: bodies that each run a tick; remote ones first take their entry.
struct Side {
    const char* zLabel;
    std::vector<QTask*> aptBodies;
    bool isRemote, isWalking;
    std::vector<double> avUs;  // per tick for all bodies, one figure a round
};

void RunRound(Side* ptSide, int nTick, std::vector<HumanRemoteEntry>* ptEntries) {
    const size_t nBodies = ptSide->aptBodies.size();
    // The round's entries as they arrive, packed by their senders before the round.
    if (ptSide->isRemote)
        for (int t = 0; t < kTicksPerRound; t++)
            for (size_t n = 0; n < nBodies; n++) (*ptEntries)[t * nBodies + n] = EntryOf((int)n, nTick + t, ptSide->isWalking);
    const double v0 = NowUs();
    for (int t = 0; t < kTicksPerRound; t++) {
        nClockMs += 33;
        const int32 nNet = 1000 + (nTick + t) * 33, nLocal = (int32)Timer_GetTime();
        for (size_t n = 0; n < nBodies; n++) {
            if (ptSide->isRemote)
                HumanRemote_ApplyUpdate(HumanRemote_From(ptSide->aptBodies[n]), &(*ptEntries)[t * nBodies + n], nNet - 40,
                                        nNet, nLocal, 33, 50);
            QTask_TriggerQTaskEventNoContext(ptSide->aptBodies[n], QTASK_EVENT_RUN);
        }
        // The tick's delayed pass: the remote bodies' own work, and their children's.
        DelayedRun_Flush();
    }
    ptSide->avUs.push_back((NowUs() - v0) / kTicksPerRound);
}

}  // namespace

int main(int nArgs, char** azArgs) {
    const int nRounds = nArgs > 1 ? std::max(4, atoi(azArgs[1])) : 40;
    char zFolder[] = "/tmp/zulremotebench.XXXXXX";
    const int nLoad = DemoLevel_Load("humanremote_bench", zFolder);
    if (nLoad == 2) return 2;
    Side atSides[3] = {{"remote bodies walking: an entry each, the delayed pass", {}, true, true, {}},
                       {"remote bodies at rest: an entry each, the delayed pass", {}, true, false, {}},
                       {"standing humans: their own tick (reference)", {}, false, false, {}}};
    if (nLoad == 0) {
        Game_SetGameMode(GAME_GAMEMODE_MULTIPLAYER);
        Timer_SetClock(BenchClock);
        QTask* ptLevel = Game_ptGame->ptLevelTask;
        for (int n = 0; n < kBodies; n++) {
            const Vector3d tAt = PlaceOf(n);
            for (int i = 0; i < 2; i++) {
                HumanRemote* r = HumanRemote_New(ptLevel, &tAt, kSkins[n % 3], n & 1, n + 1);
                if (r && r->tHuman.tBoneDynCubeObj.tModelObj.ptModel) atSides[i].aptBodies.push_back(reinterpret_cast<QTask*>(r));
            }
            Human* h = NewStanding(ptLevel, n);
            if (h && h->tBoneDynCubeObj.tModelObj.ptModel) atSides[2].aptBodies.push_back(reinterpret_cast<QTask*>(h));
        }
    }
    bool isLoaded = true;
    for (const Side& t : atSides) isLoaded = isLoaded && t.aptBodies.size() == kBodies;
    if (isLoaded) {
        std::vector<HumanRemoteEntry> atEntries((size_t)(kTicksPerRound * kBodies));
        // Two rounds of warming up (the animations' first frames, the caches), then the timed
        // rounds; the order of the sides turns round by round.
        for (int k = 0; k < nRounds + 2; k++) {
            for (int i = 0; i < 3; i++) RunRound(&atSides[(k + i) % 3], k * kTicksPerRound, &atEntries);
            if (k < 2)
                for (Side& t : atSides) t.avUs.clear();
        }
    }
    Timer_SetClock(nullptr);
    DemoLevel_Unload("humanremote_bench", zFolder);
    if (!isLoaded) {
        fprintf(stderr, "humanremote_bench: the demo level or the bodies in their skins did not load\n");
        return 1;
    }
    printf("humanremote_bench: %d bodies a side on the demo level, null device, %d rounds of %d ticks, the sides in turn:\n",
           kBodies, nRounds, kTicksPerRound);
    printf("  reference: %s\n", atSides[2].zLabel);
    PrintPair("  walking / standing humans (aim: 1.5)", atSides[0].avUs, atSides[2].avUs, "us a tick");
    PrintPair("  at rest / standing humans (aim: 1.5)", atSides[1].avUs, atSides[2].avUs, "us a tick");
    return 0;
}
