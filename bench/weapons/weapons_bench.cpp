// Two measurements of the weapons, each in turn with its reference over rounds, the ratio printed
// with its min / median / max.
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
#include "../bench_process.h"
#include "../bench_turns.h"
#include "support/startup_prefix.h"
#include "support/weapon_owner_fake.h"
#include "support/weapon_rows.h"
#include "support/weapon_scripts.h"

static WeaponOwnerFake bench_tOwner;

#define BENCH_HANDLERS 32
#define BENCH_ROUNDS 20000
#define BENCH_BODIES 10000
#define BENCH_TURNS 5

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

    // ---- shots: ours and the plain counters in turn, BENCH_TURNS rounds of BENCH_ROUNDS / BENCH_TURNS
    // volleys each, the side that starts alternating.
    static volatile BenchCounters atPlain[BENCH_HANDLERS];
    for (volatile BenchCounters& t : atPlain) t.nLoaded = 1 << 30;
    const int nVolleys = BENCH_ROUNDS / BENCH_TURNS;
    uint32 nAllocs = 0;
    long nNews = 0;
    auto Shots = [&] {
        uint32 nAllocBefore = Mem_GetNextAllocID();
        long nNewsBefore = g_nBenchNews;
        for (int r = 0; r < nVolleys; r++)
            for (WeaponHandler* pt : aptHandler) Weapon_RequestFire(0, pt);
        nAllocs += Mem_GetNextAllocID() - nAllocBefore;
        nNews += g_nBenchNews - nNewsBefore;
    };
    // The reference: the same counters, the same number of times.
    auto Plain = [&] {
        for (int r = 0; r < nVolleys; r++)
            for (volatile BenchCounters& t : atPlain) {
                int32 n = t.nLoaded - 1;
                t.nLoaded = n < 0 ? 0 : n;
                t.nRoundsInPull = t.nRoundsInPull + 1;
                t.nRoundsFired = t.nRoundsFired + 1;
                t.nFireDelay = 0;
                t.eStatus = 1;
            }
    };
    TurnFigures tShots = InTurn(BENCH_TURNS, 1e9 / ((double)nVolleys * BENCH_HANDLERS), Shots, Plain);
    int64 nShots = 0;
    for (WeaponHandler* pt : aptHandler) nShots += pt->nRoundsFired;
    if (nShots != (int64)BENCH_HANDLERS * nVolleys * BENCH_TURNS || (int64)bench_tOwner.atShots.size() != nShots) {
        fprintf(stderr, "weapons_bench: %lld shots booked, %zu projectiles, expected %d\n", (long long)nShots,
                bench_tOwner.atShots.size(), BENCH_HANDLERS * nVolleys * BENCH_TURNS);
        return 1;
    }
    printf("shots: %d handlers x %d rounds, %d turns with plain counters on %d records\n", BENCH_HANDLERS,
           nVolleys * BENCH_TURNS, BENCH_TURNS, BENCH_HANDLERS);
    PrintPair("  weapon handler / plain counters", tShots.avOurs, tShots.avTheirs, "ns/shot");
    printf("  (%u engine allocations, %ld new, over %lld shots)\n", nAllocs, nNews, (long long)nShots);

    // ---- messages: all the bodies built and read back, and the memcpy of their bytes, in turn.
    std::vector<uint8> tBodies((size_t)BENCH_BODIES * WEAPONMSG_FIRE_SIZE), tCopy(tBodies.size());
    WeaponMsgFire tMsg{};
    tMsg.tHeader.nOwnerLevelId = 5;
    int64 nSum = 0;
    auto Messages = [&] {
        for (int i = 0; i < BENCH_BODIES; i++) {
            tMsg.nTicksHeld = (uint8)i;
            tMsg.anOrigin[0] = i;
            uint8* p = &tBodies[(size_t)i * WEAPONMSG_FIRE_SIZE];
            WeaponMsg_WriteFire(p, &tMsg);
            WeaponMsgFire tBack;
            if (WeaponMsg_ReadFire(p, WEAPONMSG_FIRE_SIZE, &tBack) == WEAPONMSG_OK) nSum += tBack.anOrigin[0];
        }
    };
    auto Copy = [&] {
        for (int i = 0; i < BENCH_BODIES; i++)
            memcpy(&tCopy[(size_t)i * WEAPONMSG_FIRE_SIZE], &tBodies[(size_t)i * WEAPONMSG_FIRE_SIZE], WEAPONMSG_FIRE_SIZE);
        nSum += tCopy[tCopy.size() - 1];
    };
    TurnFigures tMessages = InTurn(BENCH_TURNS, 1e9 / BENCH_BODIES, Messages, Copy);
    printf("messages: %d 'WSFR' bodies, %d turns (check %lld)\n", BENCH_BODIES, BENCH_TURNS, (long long)nSum);
    PrintPair("  build and read / memcpy", tMessages.avOurs, tMessages.avTheirs, "ns/body");

    QTask_Delete(ptRoot);
    Game_RemoveSlots(WeaponOwnerFake::HumanSlots());
    bench_tOwner.Unregister();
    WeaponRows_Unregister();
    StartupPrefix::Stop();
    return 0;
}
