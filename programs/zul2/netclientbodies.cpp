/*
 * Carries out on a player's body what his network record asks for: rounds and weapons given or
 * taken, the start weapons, and the weapon in hand. A call arrives with a NetworkClient, whose
 * body comes from NetGameBodies_GetHuman and whose weapon handler is then looked up from that
 * body; without them the call does nothing or answers -1 or 0. Weapons are named by type index on
 * the session's side and by the type's zId on the handler's side, and WeaponType_Get translates
 * between the two. The functions reach the session as one table, installed together with the
 * activation and bomb slots and removed with them.
 */
#include "zul2/netclientbodies.h"

#include "game/data/weapontype.h"
#include "gameplay/humans/humanpickups.h"
#include "gameplay/humans/player/humanplayer.h"
#include "gameplay/weapons/handler/weaponhandler.h"
#include "gameplay/weapons/handler/weaponinventory.h"
#include "gameplay/weapons/pickups/ammopickup.h"
#include "gameplay/weapons/pickups/gunpickup.h"
#include "net/netclient.h"
#include "net/netgameslots.h"
#include "task/qtask.h"
#include "zul2/netactbodies.h"
#include "zul2/netgamebodies.h"

static int32 NetClientBodies_WeaponId(const char* zName) {
    WeaponType* ptType = WeaponType_GetByName(zName);
    return ptType ? ptType->tId.nIndex : -1;
}

static WeaponHandler* NetClientBodies_Handler(NetworkClient* ptClient) {
    QTask* ptHuman = NetGameBodies_GetHuman(ptClient);
    return ptHuman ? Weapon_FindHandlerOf(ptHuman) : nullptr;
}

// The -1 covers three cases alike: no body, no handler, and no active weapon.
static int32 NetClientBodies_HeldWeapon(NetworkClient* ptClient) {
    WeaponHandler* ptHandler = NetClientBodies_Handler(ptClient);
    WeaponType* ptType = ptHandler ? Weapon_GetActiveWeaponType(ptHandler) : nullptr;
    return ptType ? ptType->tId.nIndex : -1;
}

// The local player's last displacement per second in metres, as world units per tick.
static int NetClientBodies_GetDisplacement(NetworkClient* ptClient, float avOut[3]) {
    // For another player the answer is 0 and avOut is left unwritten, so the caller must test the
    // result first.
    HumanPlayer* ptPlayer = NetworkClient_IsLocal(ptClient) ? HumanPlayer_GetCurrent() : nullptr;
    if (!ptPlayer) return 0;
    HumanPlayerNetState tState{};
    HumanPlayer_GetNetState(ptPlayer, &tState);
    // A metre is 4096 units and a second has 30 ticks: 3 m/s gives 3 * 4096 / 30 = 409.6 units per
    // tick.
    for (int i = 0; i < 3; i++) avOut[i] = tState.avVelocity[i] * (4096.0f / 30.0f);
    return 1;
}

// What the server gives goes to the body as a pickup would: rounds or a medipack, or a weapon.
static void NetClientBodies_Equip(NetworkClient* ptClient, int32 eClass, int32 nItem, int32 nAmount) {
    QTask* ptHuman = NetGameBodies_GetHuman(ptClient);
    if (!ptHuman) return;
    // Class 1 is ammunition; any other class falls through to the weapon branch below.
    if (eClass == 1) {
        int32 anRecord[3] = {nItem, nAmount, 0};
        // The pickup event follows only when the body took the rounds, so a refused amount raises
        // no event.
        if (Human_TakeAmmo(ptHuman, nItem, nAmount, 0)) QTask_TriggerOptionalQTaskEvent(ptHuman, AmmoPickup_GetEvent(), anRecord);
        return;
    }
    // The initialiser is positional and relies on the field order of GunPickupRecord. The weapon
    // arrives without spare rounds, and its event is raised whatever Human_TakeWeapon returns.
    GunPickupRecord r = {nAmount, {0, 0}, nItem, 0, 0};
    Human_TakeWeapon(ptHuman, r.nWeaponID, r.nAmmoInClip, r.anSpare, r.isAllowDead);
    QTask_TriggerOptionalQTaskEvent(ptHuman, GunPickup_GetEvent(), &r);
}

static void NetClientBodies_RemoveWeapon(NetworkClient* ptClient, int32 nWeapon) {
    WeaponHandler* ptHandler = NetClientBodies_Handler(ptClient);
    WeaponType* ptType = WeaponType_Get(nWeapon);
    if (ptHandler && ptType) Weapon_Remove(ptType->tId.zId, ptHandler, 0);
}

// A weapon granted while another is in the local player's hands waits for his change to the knife.
static void NetClientBodies_SetPendingWeapon(NetworkClient* ptClient, int32 nWeapon, int32 nAmount) {
    if (!NetworkClient_IsLocal(ptClient)) return;
    if (HumanPlayer* p = HumanPlayer_From(NetGameBodies_GetHuman(ptClient))) HumanPlayer_SetEquipAnswer(p, nWeapon, nAmount);
}

// The start weapons: nothing carried or loaded is left, a weapon comes with its first rounds, and
// the weapon in hand changes on this machine alone (every machine's record of the player does it).
static void NetClientBodies_ClearInventory(NetworkClient* ptClient) {
    if (WeaponHandler* ptHandler = NetClientBodies_Handler(ptClient)) {
        Weapon_SetZoomMode(0, ptHandler);
        Weapon_ClearInventory(ptHandler);
    }
}

static void NetClientBodies_AddWeapon(NetworkClient* ptClient, int32 nWeapon) {
    WeaponHandler* ptHandler = NetClientBodies_Handler(ptClient);
    WeaponType* ptType = WeaponType_Get(nWeapon);
    if (ptHandler && ptType) Weapon_Add(ptHandler, ptType->tId.zId, 1);
}

static void NetClientBodies_ActivateWeapon(NetworkClient* ptClient, int32 nWeapon) {
    WeaponHandler* ptHandler = NetClientBodies_Handler(ptClient);
    WeaponType* ptType = WeaponType_Get(nWeapon);
    // A weapon that is not carried is never requested, so in a sequence of slot calls the weapon
    // has to be added before it is activated.
    if (ptHandler && ptType && Weapon_IsCarried(ptType->tId.zId, ptHandler))
        Weapon_RequestActivate(ptType->tId.zId, ptHandler, 1);
}

// The value initialisation leaves the other members null; the table in netgamebodies.cpp sets a
// separate group of them and is installed through the same function.
static const NetGameSlots netclientbodies_tSlots = [] {
    NetGameSlots t{};
    t.pfBodyOf = NetGameBodies_GetHuman;
    t.pfWeaponId = NetClientBodies_WeaponId;
    t.pfHeldWeapon = NetClientBodies_HeldWeapon;
    t.pfGetDisplacement = NetClientBodies_GetDisplacement;
    t.pfEquipBody = NetClientBodies_Equip;
    t.pfRemoveWeapon = NetClientBodies_RemoveWeapon;
    t.pfSetPendingWeapon = NetClientBodies_SetPendingWeapon;
    t.pfClearInventory = NetClientBodies_ClearInventory;
    t.pfAddWeapon = NetClientBodies_AddWeapon;
    t.pfActivateWeapon = NetClientBodies_ActivateWeapon;
    return t;
}();

void NetClientBodies_ProvideSlots(void) {
    NetGame_InstallSlots(&netclientbodies_tSlots);
    NetActBodies_ProvideSlots();
}
// Withdraws in the reverse order of the installation, with the same table address that was
// installed.
void NetClientBodies_WithdrawSlots(void) {
    NetActBodies_WithdrawSlots();
    NetGame_RemoveSlots(&netclientbodies_tSlots);
}
