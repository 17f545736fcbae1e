/*
 * Fills two slot records, one for the shop and one for the mission, with answers taken from the
 * gameplay layer. The shop callbacks start from NetGameBodies_GetHuman and go on from that human
 * to its position, weapon handler or remote body. A player who has no human gets a refusal from
 * the yes-or-no questions. Both records are static constants installed by address, and they are
 * withdrawn in the reverse order of their installation.
 */
#include "zul2/netshopbodies.h"

#include "game/data/weapontype.h"
#include "gameplay/humans/human.h"
#include "gameplay/humans/remote/humanremote.h"
#include "gameplay/objects/mission/netmission.h"
#include "gameplay/objects/mission/spawnarea.h"
#include "gameplay/weapons/handler/weaponhandler.h"
#include "gameplay/weapons/handler/weaponinventory.h"
#include "net/netclient.h"
#include "net/netmanager.h"
#include "net/netshopslots.h"
#include "net/radiocom.h"
#include "zul2/netgamebodies.h"

static WeaponHandler* NetShopBodies_Handler(NetworkClient* ptClient) {
    QTask* ptHuman = NetGameBodies_GetHuman(ptClient);
    return ptHuman ? Weapon_FindHandlerOf(ptHuman) : nullptr;
}

static int NetShopBodies_IsInOwnSpawnArea(NetworkClient* ptClient) {
    QTask* ptHuman = NetGameBodies_GetHuman(ptClient);
    Human* ptBody = ptHuman ? Human_From(ptHuman) : nullptr;
    return ptBody && SpawnArea_IsPositionInside(ptClient->nTeam, Human_GetPosition(ptBody));
}

// The inventory's category of the weapon is not full of it (a sidearm or primary weapon of
// another kind may take its place; grenades and the like while their pool has room).
static int NetShopBodies_CanTakeWeapon(NetworkClient* ptClient, int32 nWeapon) {
    WeaponHandler* ptHandler = NetShopBodies_Handler(ptClient);
    WeaponType* ptType = WeaponType_Get(nWeapon);
    // A nonzero answer of Weapon_GetCategoryInfo counts as a refusal here, hence the negation. The
    // third argument is 0 when asking about a weapon and 1 when asking about ammunition.
    return ptHandler && ptType && !Weapon_GetCategoryInfo(ptHandler, ptType, 0, 0);
}

static int NetShopBodies_CanTakeAmmo(NetworkClient* ptClient, int32 nWeapon, int32 nFireMode) {
    WeaponHandler* ptHandler = NetShopBodies_Handler(ptClient);
    WeaponType* ptType = WeaponType_Get(nWeapon);
    return ptHandler && ptType && !Weapon_GetCategoryInfo(ptHandler, ptType, 1, nFireMode);
}

static void NetShopBodies_RemoveOthersOfCategory(NetworkClient* ptClient, int32 nWeapon) {
    WeaponHandler* ptHandler = NetShopBodies_Handler(ptClient);
    WeaponType* ptType = WeaponType_Get(nWeapon);
    if (!ptHandler || !ptType) return;
    for (int32 i = 0;; i++) {
        WeaponItem* ptItem = Weapon_GetItemByIndex(ptHandler, i);
        if (!ptItem) return;
        WeaponType* ptHeld = ptItem->ptWeaponType;
        // Another item of the very type being bought is kept, so only its rivals in the category
        // go.
        if (ptItem->isActive && ptHeld && ptHeld != ptType && ptHeld->eCategory == ptType->eCategory)
            Weapon_Remove(ptHeld->tId.zId, ptHandler, 0);
    }
}

static int NetShopBodies_InventoryText(NetworkClient* ptClient, int32 nSlot, char* zOut, int32 nSize) {
    WeaponHandler* ptHandler = NetShopBodies_Handler(ptClient);
    // On 0 the text buffer has not been written, so the caller must not read it.
    if (!ptHandler) return 0;
    Weapon_FormatInventory(nSlot, ptHandler, zOut, nSize);
    return 1;
}

static void NetShopBodies_StartRadio(NetworkClient* ptClient, int32 nTicks) {
    // The running count and its maximum start out equal. A human that is not a remote body is left
    // alone.
    if (HumanRemote* r = HumanRemote_From(NetGameBodies_GetHuman(ptClient))) r->nRadioTicks = r->nRadioTicksMax = nTicks;
}

static const ShopNetSlots netshopbodies_tSlots = [] {
    ShopNetSlots t{};
    t.pfIsInOwnSpawnArea = NetShopBodies_IsInOwnSpawnArea;
    t.pfCanTakeWeapon = NetShopBodies_CanTakeWeapon;
    t.pfCanTakeAmmo = NetShopBodies_CanTakeAmmo;
    t.pfRemoveOthersOfCategory = NetShopBodies_RemoveOthersOfCategory;
    t.pfInventoryText = NetShopBodies_InventoryText;
    t.pfStartRadio = NetShopBodies_StartRadio;
    return t;
}();

// The mission's objectives and rounds are told by mission control.
static void NetShopBodies_Radio(int32 eEvent, int32 nTeam, int32 nPlayer) {
    // The team goes before the event in this call, the other way round from the slot's own
    // parameters.
    RadioCom_SendAutomaticEvent(-1, nTeam, eEvent, nPlayer);
}

// The local player's team, for the C4 charge's marker.
static int NetShopBodies_LocalTeam(int32* pnTeam) {
    for (NetworkClient* p = NetManager_GetClient(); p; p = NetManager_GetNextClient(p))
        if (NetworkClient_IsLocal(p)) {
            *pnTeam = p->nTeam;
            return 1;
        }
    // Without a local client, as on a server that has no player, *pnTeam keeps its old value.
    return 0;
}

static const MissionNetSlots netshopbodies_tMissionSlots = [] {
    // The braces zero the record, so a slot that is not named below stays null.
    MissionNetSlots t{};
    t.pfRadio = NetShopBodies_Radio;
    t.pfGetLocalTeam = NetShopBodies_LocalTeam;
    return t;
}();

void NetShopBodies_ProvideSlots(void) {
    ShopNet_InstallSlots(&netshopbodies_tSlots);
    MissionNet_InstallSlots(&netshopbodies_tMissionSlots);
}
void NetShopBodies_WithdrawSlots(void) {
    MissionNet_RemoveSlots(&netshopbodies_tMissionSlots);
    ShopNet_RemoveSlots(&netshopbodies_tSlots);
}
