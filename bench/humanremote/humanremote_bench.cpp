// Remote bodies benchmark: 34 other players' bodies (HumanRemote) each apply one update entry per
// tick (30 entries a second at 30 ticks a second), walking in circles with turning view angles,
// and run their delayed pass (the splines read, the body placed and turned). The reference, in the
// same run and in turn: 34 plain humans standing in the same world, placed and turned directly
// each tick. Figures in microseconds per tick for all 34; the aim is within 1.5 times the
// reference.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "game/game.h"
#include "game/gameservices.h"
#include "gameplay/humans/human.h"
#include "gameplay/humans/humanmove.h"
#include "gameplay/humans/remote/humanremote.h"
#include "support/startup_prefix.h"
#include "task/delayedrun.h"
#include "task/qtask.h"
#include "world/world.h"

namespace {

const int kBodies = 34;
const int kTicks = 3000;

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

int main() {
    if (!StartupPrefix::Start("TelnetDaemon_RegisterTaskType", "quiet")) return 1;
    ObjectEvents_Register();
    Human_RegisterTaskTypes();
    HumanRemote_RegisterTaskType();
    Game_SetGameMode(GAME_GAMEMODE_MULTIPLAYER);
    World_ptCurrentWorld = World_Create(64);
    QTask* ptRoot = QTask_New(nullptr, QTask_GetBaseType(), nullptr, __FILE__, __LINE__);
    std::vector<HumanRemote*> aptRemote;
    std::vector<Human*> aptPlain;
    for (int i = 0; i < kBodies; i++) {
        const Vector3d tAt{i * 4096.0, 0, 0};
        aptRemote.push_back(HumanRemote_New(ptRoot, &tAt, "", i & 1, i + 1));
        aptPlain.push_back(Human_From(QTask_New(ptRoot, Human_GetTaskType(), nullptr, __FILE__, __LINE__)));
    }
    const uint16 eDelayed = DelayedRun_GetEvent();
    double vRemote = 0.0, vPlain = 0.0;
    for (int t = 0; t < kTicks; t++) {
        const int32 nNow = 1000 + t * 33;
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < kBodies; i++) {
            const float a = 0.02f * (float)t + (float)i;
            HumanRemoteState s{};
            s.avVelocity[0] = std::cos(a) * 8000.0, s.avVelocity[1] = std::sin(a) * 8000.0;
            s.vPitch = 0.3f * std::sin(a), s.vYaw = std::remainder(a, 6.2831853f), s.vYawRate = 0.6f;
            HumanRemoteEntry e{};
            NetState_PackHumanSmall(&s, &e);
            e.anPosition[0] = (int32)(i * 100 + 300 * std::cos(a)), e.anPosition[1] = (int32)(300 * std::sin(a));
            e.nMoveState = (uint8)(t / 60 % 4), e.nWeaponState = 0, e.isInGame = 1;
            HumanRemote_ApplyUpdate(aptRemote[(size_t)i], &e, nNow - 40, nNow, nNow, 33, 50);
            QTask_TriggerQTaskEventNoContext(reinterpret_cast<QTask*>(aptRemote[(size_t)i]), eDelayed);
        }
        auto t1 = std::chrono::steady_clock::now();
        for (int i = 0; i < kBodies; i++) {
            const float a = 0.02f * (float)t + (float)i;
            const Vector3d p{i * 4096.0 + 12288.0 * std::cos(a), 12288.0 * std::sin(a), 0};
            Human_SetYaw(aptPlain[(size_t)i], a);
            Human_SetPosition(aptPlain[(size_t)i], &p);
        }
        auto t2 = std::chrono::steady_clock::now();
        vRemote += Seconds(t1 - t0), vPlain += Seconds(t2 - t1);
    }
    const double vRemoteUs = vRemote / kTicks * 1e6, vPlainUs = vPlain / kTicks * 1e6;
    printf("humanremote_bench: %d remote bodies, one entry and the delayed pass a tick: %.2f us per tick\n", kBodies,
           vRemoteUs);
    printf("humanremote_bench: %d plain humans placed and turned a tick (reference): %.2f us per tick\n", kBodies,
           vPlainUs);
    printf("humanremote_bench: ratio %.2f (aim: within 1.5)\n", vPlainUs > 0 ? vRemoteUs / vPlainUs : 0.0);
    QTask_Delete(ptRoot);
    World_Delete(World_ptCurrentWorld);
    World_ptCurrentWorld = nullptr;
    HumanRemote_UnregisterTaskType();
    Human_UnregisterTaskTypes();
    ObjectEvents_Unregister();
    StartupPrefix::Stop();
    return 0;
}
