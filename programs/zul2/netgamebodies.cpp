#include "zul2/netgamebodies.h"

#include "gameplay/humans/human.h"
#include "gameplay/humans/player/humanplayer.h"
#include "gameplay/weapons/handler/weaponhandler.h"
#include "gameplay/weapons/pickups/gunpickup.h"
#include "game/data/weapontype.h"
#include "net/netclient.h"
#include "net/netgameslots.h"

QTask* NetGameBodies_GetHuman(NetworkClient* ptClient) {
    if (!ptClient || !NetworkClient_IsLocal(ptClient)) return nullptr;
    HumanPlayer* ptPlayer = HumanPlayer_GetCurrent();
    return reinterpret_cast<QTask*>(ptPlayer);
}

static Human* NetGameBodies_Human(NetworkClient* ptClient) {
    QTask* ptHuman = NetGameBodies_GetHuman(ptClient);
    return ptHuman ? Human_From(ptHuman) : nullptr;
}

static WeaponHandler* NetGameBodies_Handler(NetworkClient* ptClient) {
    QTask* ptHuman = NetGameBodies_GetHuman(ptClient);
    return ptHuman ? Weapon_FindHandlerOf(ptHuman) : nullptr;
}

static int NetGameBodies_IsInWorld(NetworkClient* ptClient) { return NetGameBodies_Human(ptClient) != nullptr; }

static int NetGameBodies_IsAlive(NetworkClient* ptClient) {
    Human* ptHuman = NetGameBodies_Human(ptClient);
    return ptHuman && !ptHuman->isDead;
}

static int NetGameBodies_GetPosition(NetworkClient* ptClient, double avOut[3]) {
    Human* ptHuman = NetGameBodies_Human(ptClient);
    if (!ptHuman) return 0;
    const Vector3d* p = Human_GetPosition(ptHuman);
    avOut[0] = p->vX, avOut[1] = p->vY, avOut[2] = p->vZ;
    return 1;
}

static int NetGameBodies_HoldsWeapon(NetworkClient* ptClient, int32 nWeapon) {
    WeaponType* ptType = WeaponType_Get(nWeapon);
    WeaponHandler* ptHandler = NetGameBodies_Handler(ptClient);
    return ptType && ptHandler && Weapon_IsCarried(ptType->tId.zId, ptHandler);
}

static int32 NetGameBodies_HeldOfCategory(NetworkClient* ptClient, int32 eCategory) {
    WeaponHandler* ptHandler = NetGameBodies_Handler(ptClient);
    if (!ptHandler) return -1;
    for (int32 i = 0;; i++) {
        WeaponItem* ptItem = Weapon_GetItemByIndex(ptHandler, i);
        if (!ptItem) return -1;
        if (ptItem->isActive && ptItem->ptWeaponType && ptItem->ptWeaponType->eCategory == eCategory)
            return ptItem->ptWeaponType->tId.nIndex;
    }
}

static int32 NetGameBodies_WeaponCategory(int32 nWeapon) {
    WeaponType* ptType = WeaponType_Get(nWeapon);
    return ptType ? ptType->eCategory : -1;
}

static int NetGameBodies_PickupAccepts(QTask* ptItem, const double avPosition[3], float vReach, int32 nTeam) {
    GunPickup* ptPickup = GunPickup_From(ptItem);
    if (!ptPickup) return 0;
    const Vector3d tAt = {avPosition[0], avPosition[1], avPosition[2]};
    return GunPickup_IsInReach(ptPickup, &tAt, vReach, nTeam);
}

// The pickup goes from the world whoever takes it; only a body on this machine gets the weapon.
static void NetGameBodies_GivePickup(NetworkClient* ptClient, QTask* ptItem) {
    GunPickup* ptPickup = GunPickup_From(ptItem);
    if (!ptPickup) return;
    PickupRecord tRecord{};
    tRecord.ptHuman = NetGameBodies_GetHuman(ptClient);
    tRecord.isTake = 1;
    GunPickup_GiveToHuman(&tRecord, ptPickup);
}

static QTask* NetGameBodies_CreateItem(uint16 eTaskType, const uint8* pData, int32 nSize, uint16 nId) {
    if (eTaskType == GunPickup_GetTaskType()) return GunPickup_CreateFromNetItem(pData, nSize, nId);
    return nullptr;
}

static const NetGameSlots netgamebodies_tSlots = [] {
    NetGameSlots t{};
    t.pfIsInWorld = NetGameBodies_IsInWorld;
    t.pfIsAlive = NetGameBodies_IsAlive;
    t.pfGetPosition = NetGameBodies_GetPosition;
    t.pfHoldsWeapon = NetGameBodies_HoldsWeapon;
    t.pfHeldOfCategory = NetGameBodies_HeldOfCategory;
    t.pfWeaponCategory = NetGameBodies_WeaponCategory;
    t.pfPickupAccepts = NetGameBodies_PickupAccepts;
    t.pfGivePickup = NetGameBodies_GivePickup;
    t.pfCreateItem = NetGameBodies_CreateItem;
    return t;
}();

void NetGameBodies_ProvideSlots(void) { NetGame_InstallSlots(&netgamebodies_tSlots); }
void NetGameBodies_WithdrawSlots(void) { NetGame_RemoveSlots(&netgamebodies_tSlots); }
