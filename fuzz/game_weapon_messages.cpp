// The five weapon-message receivers on arbitrary bodies: the first byte picks the code, the second
// the sender (0 the server, 1 to 3 players), the rest is the body after the code. Every body goes
// through the receive check and, when it passes, to the handler of the stand-in human at level
// task 5, which holds a rifle and a pistol: nothing may read past the body or index past a table.
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/bytes.h"
#include "fuzz_support.h"
#include "game/gameslots.h"
#include "gameplay/weapons/handler/weaponinventory.h"
#include "../tests/support/startup_prefix.h"
#include "../tests/support/weapon_owner_fake.h"
#include "../tests/support/weapon_rows.h"
#include "../tests/support/weapon_scripts.h"

static WeaponOwnerFake fuzz_tOwner;
static WeaponHandler* fuzz_ptHandler;

static void Fuzz_Setup(void) {
    if (!StartupPrefix::Start("TelnetDaemon_RegisterTaskType", "quiet")) abort();
    FuzzInstallErrorHandlers();
    AppContext_SetUseCompiledScripts(0);
    AppContext_SetQVMOnly(0);
    WeaponRows_Register();
    fuzz_tOwner.Register();
    Game_InstallSlots(WeaponOwnerFake::HumanSlots());
    Weapon_SetGameMode(0);
    Weapon_InitHandlers(0);
    QTask* ptRoot = QTask_New(nullptr, QTask_GetBaseType(), nullptr, __FILE__, __LINE__);
    WeaponScripts_Load(ptRoot);
    fuzz_ptHandler = Weapon_FindHandlerOf(fuzz_tOwner.NewHuman(ptRoot, 5));
    if (!fuzz_ptHandler) abort();
}

FUZZ_INITIALIZE_IN_SCRATCH_FOLDER("/tmp/zulfuzz.weapon.XXXXXX", Fuzz_Setup)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    if (!FuzzAccept(nSize) || nSize < 2 || nSize > WEAPONMSG_MAX_SIZE + 64) return 0;
    static const uint32 anCodes[5] = {WEAPONMSG_FIRE, WEAPONMSG_RELEASE, WEAPONMSG_RELOAD, WEAPONMSG_ZOOM,
                                      WEAPONMSG_ACTIVATE};
    // Each input starts from the same inventory.
    Weapon_ClearInventory(fuzz_ptHandler);
    Weapon_Add(fuzz_ptHandler, "WEAPON_ID_PISTOL", 1);
    Weapon_Add(fuzz_ptHandler, "WEAPON_ID_RIFLE", 1);
    fuzz_tOwner.atShots.clear();
    // An exact-size copy, so that a read past the message is a read past the allocation.
    std::vector<uint8> tMessage(WEAPONMSG_TRANSPORT_HEAD + 4 + (nSize - 2));
    Bytes_Put32(tMessage.data() + WEAPONMSG_TRANSPORT_HEAD, anCodes[pData[0] % 5]);
    memcpy(tMessage.data() + WEAPONMSG_TRANSPORT_HEAD + 4, pData + 2, nSize - 2);
    try {
        Weapon_ReceiveMessage(pData[1] % 4, tMessage.data(), (int32)tMessage.size());
        for (int i = 0; i < 4; i++) Weapon_RunDelayed(fuzz_ptHandler);
    } catch (const FuzzErrorExit&) {
    }
    return 0;
}
