// Two measurements of the weapons, each beside its reference in the same run.
//
// Shots: 32 weapon handlers, each the stand-in human's with a rifle in automatic mode whose rate
// leaves no fire delay, fire one shot each per round through the request, the routing, the fire
// handler and the gun (one recorded projectile per shot). Prints ns per shot booked and the
// allocations made while firing, beside a plain loop that does the same counter arithmetic on 32
// records (loaded rounds, rounds in the pull, rounds fired, fire delay, status).
//
// Messages: 10,000 'WSFR' bodies built and read back, beside memcpy of the same 480,000 bytes.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

#include "base/mem.h"
#include "base/qreference.h"
#include "game/gameslots.h"
#include "gameplay/weapons/fire/gun.h"
#include "gameplay/weapons/handler/weaponinventory.h"
#include "../bench_alloc.h"
#include "support/startup_prefix.h"
#include "support/weapon_owner_fake.h"
#include "support/weapon_rows.h"
#include "support/weapon_scripts.h"

static WeaponOwnerFake bench_tOwner;

#define BENCH_HANDLERS 32
#define BENCH_ROUNDS 20000
#define BENCH_BODIES 10000

// What the fire handler books per shot, as plain fields.
struct BenchCounters {
    int32 nLoaded, nRoundsInPull, nRoundsFired, nFireDelay, eStatus;
};

int main() {
    ScratchFolder tFolder;
    if (!StartupPrefix::Start("TelnetDaemon_RegisterTaskType", "quiet")) return 1;
    AppContext_SetUseCompiledScripts(0);
    AppContext_SetQVMOnly(0);
    WeaponRows_Register();
    bench_tOwner.Register();
    Game_InstallSlots(WeaponOwnerFake::HumanSlots());
    Weapon_SetGameMode(0);
    Weapon_InitHandlers(0);
    QTask* ptRoot = QTask_New(nullptr, QTask_GetBaseType(), nullptr, __FILE__, __LINE__);
    WeaponScripts_Load(ptRoot);
    WeaponType* ptRifle = WeaponType_GetByName("WEAPON_ID_RIFLE");
    Gun* ptGun = reinterpret_cast<Gun*>(ptRifle->atSlot[0].ptParameters->pxObject);
    ptGun->nRoundsPerMinute = 100000;  // a fire delay of 0 ticks: every request fires
    WeaponHandler* aptHandler[BENCH_HANDLERS];
    for (int i = 0; i < BENCH_HANDLERS; i++) {
        aptHandler[i] = Weapon_FindHandlerOf(bench_tOwner.NewHuman(ptRoot, 10 + i));
        Weapon_Add(aptHandler[i], "WEAPON_ID_RIFLE", 1);
        WeaponItem* ptItem = Weapon_GetActiveItem(aptHandler[i]);
        ptItem->nFireMode = 2;  // automatic
        ptItem->anLoaded[0] = 1 << 30;
    }
    bench_tOwner.atShots.reserve((size_t)BENCH_HANDLERS * BENCH_ROUNDS + 16);

    // ---- shots
    uint32 nAllocBefore = Mem_GetNextAllocID();
    long nNewsBefore = g_nBenchNews;
    double t0 = NowNs();
    for (int r = 0; r < BENCH_ROUNDS; r++)
        for (WeaponHandler* pt : aptHandler) Weapon_RequestFire(0, pt);
    double t1 = NowNs();
    uint32 nAllocs = Mem_GetNextAllocID() - nAllocBefore;
    long nNews = g_nBenchNews - nNewsBefore;
    int64 nShots = 0;
    for (WeaponHandler* pt : aptHandler) nShots += pt->nRoundsFired;
    if (nShots != (int64)BENCH_HANDLERS * BENCH_ROUNDS || (int64)bench_tOwner.atShots.size() != nShots) {
        fprintf(stderr, "weapons_bench: %lld shots booked, %zu projectiles, expected %d\n", (long long)nShots,
                bench_tOwner.atShots.size(), BENCH_HANDLERS * BENCH_ROUNDS);
        return 1;
    }
    // The reference: the same counters, the same number of times.
    static volatile BenchCounters atPlain[BENCH_HANDLERS];
    for (volatile BenchCounters& t : atPlain) t.nLoaded = 1 << 30;
    double t2 = NowNs();
    for (int r = 0; r < BENCH_ROUNDS; r++)
        for (volatile BenchCounters& t : atPlain) {
            int32 n = t.nLoaded - 1;
            t.nLoaded = n < 0 ? 0 : n;
            t.nRoundsInPull = t.nRoundsInPull + 1;
            t.nRoundsFired = t.nRoundsFired + 1;
            t.nFireDelay = 0;
            t.eStatus = 1;
        }
    double t3 = NowNs();
    printf("shots: %d handlers x %d rounds\n", BENCH_HANDLERS, BENCH_ROUNDS);
    printf("  weapon handler   %8.1f ns per shot booked   (%u engine allocations, %ld new, over %lld shots)\n",
           (t1 - t0) / (double)nShots, nAllocs, nNews, (long long)nShots);
    printf("  plain counters   %8.1f ns per shot\n", (t3 - t2) / (double)nShots);

    // ---- messages
    std::vector<uint8> tBodies((size_t)BENCH_BODIES * WEAPONMSG_FIRE_SIZE), tCopy(tBodies.size());
    WeaponMsgFire tMsg{};
    tMsg.tHeader.nOwnerLevelId = 5;
    int64 nSum = 0;
    double t4 = NowNs();
    for (int i = 0; i < BENCH_BODIES; i++) {
        tMsg.nTicksHeld = (uint8)i;
        tMsg.anOrigin[0] = i;
        uint8* p = &tBodies[(size_t)i * WEAPONMSG_FIRE_SIZE];
        WeaponMsg_WriteFire(p, &tMsg);
        WeaponMsgFire tBack;
        if (WeaponMsg_ReadFire(p, WEAPONMSG_FIRE_SIZE, &tBack) == WEAPONMSG_OK) nSum += tBack.anOrigin[0];
    }
    double t5 = NowNs();
    for (int i = 0; i < BENCH_BODIES; i++)
        memcpy(&tCopy[(size_t)i * WEAPONMSG_FIRE_SIZE], &tBodies[(size_t)i * WEAPONMSG_FIRE_SIZE], WEAPONMSG_FIRE_SIZE);
    double t6 = NowNs();
    nSum += tCopy[tCopy.size() - 1];
    printf("messages: %d 'WSFR' bodies (check %lld)\n", BENCH_BODIES, (long long)nSum);
    printf("  build and read   %8.1f ns per body\n", (t5 - t4) / BENCH_BODIES);
    printf("  memcpy           %8.1f ns per body\n", (t6 - t5) / BENCH_BODIES);

    QTask_Delete(ptRoot);
    Game_RemoveSlots(WeaponOwnerFake::HumanSlots());
    bench_tOwner.Unregister();
    WeaponRows_Unregister();
    StartupPrefix::Stop();
    return 0;
}
