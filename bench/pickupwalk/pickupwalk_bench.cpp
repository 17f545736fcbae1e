// Times the player's pickup walk of one tick over a full pickup list - 256 weapons lying at rest
// on a grid round the player, none within reach, so that every tick walks them all - against, in
// the same run and in turn, a plain loop over the same positions doing only the horizontal and
// vertical distance test. What the walk costs beyond the test is the event dispatch, the
// inventory look-ups and each pickup's own reach test.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "../bench_process.h"

#include "app/levelqtaskid.h"
#include "base/appcontext.h"
#include "game/game.h"
#include "game/gameservices.h"
#include "gameplay/humans/human.h"
#include "gameplay/humans/player/humanplayer.h"
#include "gameplay/humans/player/states/humanplayeraction.h"
#include "gameplay/humans/view/humanview.h"
#include "gameplay/weapons/handler/weaponinventory.h"
#include "gameplay/weapons/pickups/gunpickup.h"
#include "support/startup_prefix.h"
#include "support/weapon_rows.h"
#include "support/weapon_scripts.h"
#include "task/qtask.h"
#include "task/qtasklist.h"
#include "world/world.h"

#define BENCH_PICKUPS 256
#define BENCH_TICKS 2000
#define BENCH_PAIRS 21

static double Bench_Us(std::chrono::steady_clock::time_point tStart, double vCount) {
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - tStart).count() / vCount;
}

int main() {
    if (!StartupPrefix::Start("TelnetDaemon_RegisterTaskType", "quiet")) {
        fprintf(stderr, "pickupwalk_bench: the start-up did not reach the end of the engine's types\n");
        return 1;
    }
    AppContext_SetUseCompiledScripts(0);
    AppContext_SetQVMOnly(0);
    WeaponRows_Register();
    HumanView_RegisterTaskType();
    Human_RegisterTaskTypes();
    HumanPlayer_RegisterTaskType();
    GunPickup_RegisterTaskType();
    Game_SetGameMode(GAME_GAMEMODE_SINGLEPLAYER);
    Weapon_SetGameMode(0);
    Weapon_InitHandlers(0);
    World_ptCurrentWorld = World_Create(1024);
    static Game tGame{};
    tGame.ptWorld = World_ptCurrentWorld;
    tGame.anRandom[0] = 1, tGame.anRandom[1] = 2, tGame.anRandom[2] = 3;
    Game_ptGame = &tGame;
    QTask* ptRoot = QTask_New(nullptr, QTask_GetBaseType(), nullptr, __FILE__, __LINE__);
    WeaponScripts_Load(ptRoot);
    QTask_New(ptRoot, Level_GetDynamicType(), nullptr, __FILE__, __LINE__);
    HumanPlayer* p = HumanPlayer_From(QTask_New(ptRoot, HumanPlayer_GetTaskType(), nullptr, __FILE__, __LINE__));
    if (!p) {
        fprintf(stderr, "pickupwalk_bench: no player\n");
        return 1;
    }
    p->tHuman.Damage.vLimit = 100.0f;
    WeaponHandler* ptHandler = Weapon_FindHandlerOf(&p->tHuman.tBoneDynCubeObj.tModelObj.tDynCubeObj.tQObj.tQTask);
    Weapon_Add(ptHandler, "WEAPON_ID_RIFLE", 1);

    // The weapons of the scripts in turn, 1.5 m apart on a 16 by 16 grid whose middle is left
    // open round the player, all at rest.
    static const char* const azWeapons[] = {"WEAPON_ID_RIFLE", "WEAPON_ID_PISTOL", "WEAPON_ID_SHOTGUN", "WEAPON_ID_GRENADE"};
    Matrix3 tIdentity;
    Matrix3_Identity(&tIdentity);
    std::vector<Vector3d> atPoints;
    for (int32 i = 0; i < BENCH_PICKUPS; i++) {
        double x = (i % 16 - 7.5) * 1.5 * 4096.0, y = (i / 16 - 7.5) * 1.5 * 4096.0;
        if (std::fabs(x) < 1.5 * 4096.0 && std::fabs(y) < 1.5 * 4096.0) x += x < 0 ? -12288.0 : 12288.0;
        const Vector3d tAt = {x, y, 0.0};
        GunPickup_Create(WeaponType_GetByName(azWeapons[i % 4]), &tAt, &tIdentity, 0.0f, 0, 0, 10, nullptr);
        atPoints.push_back(tAt);
    }
    QTaskList* ptList = ObjectEvents_GetList(OBJECTLIST_PICKUPS);
    const int32 nListed = ptList ? ptList->nCount : 0;

    PinToOneProcessor();
    std::vector<double> avWalk, avLoop;
    volatile double vSink = 0.0;
    const Vector3d tEye = *Human_GetPosition(&p->tHuman);
    for (int32 nPair = 0; nPair < BENCH_PAIRS + 1; nPair++) {
        auto tStart = std::chrono::steady_clock::now();
        for (int32 i = 0; i < BENCH_TICKS; i++) HumanPlayer_UpdatePickups(p);
        const double vWalk = Bench_Us(tStart, BENCH_TICKS);
        tStart = std::chrono::steady_clock::now();
        for (int32 i = 0; i < BENCH_TICKS; i++) {
            int32 nNear = 0;
            for (const Vector3d& t : atPoints) {
                const double dx = t.vX - tEye.vX, dy = t.vY - tEye.vY, dz = t.vZ - tEye.vZ;
                nNear += std::sqrt(dx * dx + dy * dy) < 4096.0 && dz > -12288.0 && dz < 12288.0;
            }
            vSink = vSink + nNear;
        }
        const double vLoop = Bench_Us(tStart, BENCH_TICKS);
        if (nPair == 0) continue;
        avWalk.push_back(vWalk);
        avLoop.push_back(vLoop);
    }
    const int32 nLeft = ptList ? ptList->nCount : 0;
    QTask_Delete(ptRoot);
    Game_ptGame = nullptr;
    World_Delete(World_ptCurrentWorld);
    World_ptCurrentWorld = nullptr;
    GunPickup_UnregisterTaskType();
    HumanPlayer_UnregisterTaskType();
    Human_UnregisterTaskTypes();
    HumanView_UnregisterTaskType();
    WeaponRows_Unregister();
    StartupPrefix::Stop();

    printf("pickupwalk: %d pickups listed (%d after the runs), %d ticks a run, %d runs in turn\n", nListed, nLeft,
           BENCH_TICKS, BENCH_PAIRS);
    printf("  pickup walk             %10.2f us per tick (median; min %.2f)\n", Median(avWalk), SpreadOf(avWalk).vMin);
    printf("  plain distance loop     %10.2f us per tick (median; min %.2f)\n", Median(avLoop), SpreadOf(avLoop).vMin);
    PrintPair("walk / plain loop (aim: below 2)", avWalk, avLoop, "us");
    return 0;
}
