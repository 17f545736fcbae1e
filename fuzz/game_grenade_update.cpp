// The grenade update 'UPGR' on arbitrary bytes, as a client receives it: nothing may be read past
// the bytes; only a body of 56 bytes or more with the code is taken, it writes back to the same
// fields, and applying it to the live grenade it names (or to none) never fails.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz_support.h"
#include "app/levelqtaskid.h"
#include "gameplay/weapons/fire/projectilelauncher.h"
#include "gameplay/weapons/projectiles/explosion.h"
#include "gameplay/weapons/projectiles/grenade.h"
#include "gameplay/weapons/projectiles/grenadeupdate.h"
#include "gameplay/weapons/projectiles/impactgrenade.h"
#include "world/world.h"
#include "../tests/support/startup_prefix.h"
#include "../tests/support/weapon_rows.h"

static QTask* fuzz_ptDynamic;

static void Fuzz_Setup(void) {
    if (!StartupPrefix::Start("TelnetDaemon_RegisterTaskType", "quiet")) abort();
    FuzzInstallErrorHandlers();
    WeaponRows_Register();
    Explosion_RegisterTaskTypes();
    FlashBang_RegisterTaskType();
    ProjectileLauncher_RegisterTaskType();
    Grenade_RegisterTaskTypes();
    ImpactGrenade_RegisterTaskTypes();
    World_ptCurrentWorld = World_Create(64);
    fuzz_ptDynamic = QTask_New(nullptr, Level_GetDynamicType(), nullptr, __FILE__, __LINE__);
}

FUZZ_INITIALIZE_IN_SCRATCH_FOLDER("/tmp/zulfuzz.grenade.XXXXXX", Fuzz_Setup)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    if (!FuzzAccept(nSize) || nSize > 128) return 0;
    // An exact-size copy, so that a read past the body is a read past the allocation.
    std::vector<uint8_t> tBytes(pData, pData + nSize);
    GrenadeUpdate u;
    const int isTaken = GrenadeUpdate_Read(tBytes.data(), (int32)tBytes.size(), &u);
    if (isTaken != (nSize >= GRENADEUPDATE_SIZE && memcmp(tBytes.data(), "RGPU", 4) == 0)) abort();
    if (isTaken) {
        uint8_t aBack[GRENADEUPDATE_SIZE];
        GrenadeUpdate_Write(&u, aBack);
        // Every field but the unused bytes comes back as it came.
        if (memcmp(aBack, tBytes.data(), 45) != 0 || memcmp(aBack + 46, tBytes.data() + 46, 3) != 0) abort();
    }
    const double avAt[3] = {0.0, 0.0, 0.0};
    const float avVelocity[3] = {0.0f, 0.0f, 0.0f};
    Grenade* g = Grenade_CreateProjectile(fuzz_ptDynamic, 5, nullptr, avAt, nullptr, avVelocity, nullptr, 100);
    if (!g) abort();
    const int isApplied = Grenade_ReceiveUpdate(tBytes.data(), (int32)tBytes.size(), 1000);
    if (isApplied && (!isTaken || u.nNetId != 5 || g->nFuse != u.nFuse)) abort();
    QTask_Delete(reinterpret_cast<QTask*>(g));
    return 0;
}
