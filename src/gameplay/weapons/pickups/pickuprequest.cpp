// The client's pickup and drop requests to the server. Called by the gun pickups' Pickup handler
// and the player's change of weapons; the answers come back through the session.
#include "gameplay/weapons/pickups/pickuprequest.h"

#include <cstring>

#include "base/bytes.h"
#include "game/gameservices.h"
#include "gameplay/humans/player/humanplayer.h"
#include "gameplay/weapons/handler/weaponhandler.h"
#include "gameplay/weapons/handler/weaponnet.h"
#include "gameplay/weapons/pickups/gunpickup.h"
#include "task/qtasklist.h"

#define PICKUPREQUEST_CODE(a, b, c, d) (((uint32)(a) << 24) | ((uint32)(b) << 16) | ((uint32)(c) << 8) | (uint32)(d))

static void PickupRequest_Head(uint8* a, uint32 nCode) {
    const WeaponNetSlots* s = WeaponNet_GetSlots();
    Bytes_Put32(a, nCode);
    Bytes_Put32(a + 4, s->pfGetNetTime ? s->pfGetNetTime() : 0);
}

static int32 PickupRequest_LocalId(void) {
    const WeaponNetSlots* s = WeaponNet_GetSlots();
    return s->pfGetLocalId ? s->pfGetLocalId() : 0;
}

static void PickupRequest_Send(const uint8* a, int32 nSize) {
    const WeaponNetSlots* s = WeaponNet_GetSlots();
    if (s->pfSendToServer) s->pfSendToServer(a, nSize);
}

int PickupRequest_SendPickup(GunPickup* g) {
    if (!g || g->isPickupRequested) return 0;
    uint8 a[PICKUPREQUEST_RQPU_SIZE];
    PickupRequest_Head(a, PICKUPREQUEST_CODE('R', 'Q', 'P', 'U'));
    Bytes_Put32(a + 8, (uint32)g->iGameItemID);
    Bytes_Put32(a + 12, (uint32)g->iWeaponID);
    Bytes_Put32(a + 16, (uint32)PickupRequest_LocalId());
    PickupRequest_Send(a, PICKUPREQUEST_RQPU_SIZE);
    g->isPickupRequested = 1;
    return 1;
}

void PickupRequest_Take(HumanPlayer* p, GunPickup* g) {
    WeaponType* w = GunPickup_GetWeaponType(g);
    WeaponHandler* ptHandler = reinterpret_cast<WeaponHandler*>(p->tHuman.ptWeaponHandler);
    WeaponType* ptHeld = ptHandler ? Weapon_GetActiveWeaponType(ptHandler) : nullptr;
    if (w && ptHeld && ptHeld != w && ptHeld->eCategory == w->eCategory) {
        // The held weapon goes away first: the change of weapons sends the request.
        p->atPickupRequest[0] = g->iGameItemID;
        p->atPickupRequest[1] = g->iWeaponID;
        p->isPickupRequest = 1;
        return;
    }
    PickupRequest_SendPickup(g);
}

GunPickup* PickupRequest_FindItem(int32 nGameItemID) {
    QTaskList* ptList = ObjectEvents_GetList(OBJECTLIST_PICKUPS);
    if (!ptList || nGameItemID <= 0) return nullptr;
    for (int32 i = 0; i < ptList->nCount; i++) {
        GunPickup* g = GunPickup_From(ptList->aptQTask[i]);
        if (g && g->iGameItemID == nGameItemID) return g;
    }
    return nullptr;
}

void PickupRequest_SendDrop(int32 nWeaponID) {
    uint8 a[PICKUPREQUEST_RQDR_SIZE];
    memset(a, 0, sizeof(a));
    PickupRequest_Head(a, PICKUPREQUEST_CODE('R', 'Q', 'D', 'R'));
    Bytes_Put32(a + 48, (uint32)nWeaponID);
    Bytes_Put32(a + 68, (uint32)PickupRequest_LocalId());
    PickupRequest_Send(a, PICKUPREQUEST_RQDR_SIZE);
}

void PickupRequest_ServeWaiting(HumanPlayer* p) {
    if (!p->isPickupRequest) return;
    GunPickup* g = PickupRequest_FindItem(p->atPickupRequest[0]);
    // An item gone (taken by another player) is not asked for; one asked for already is not again.
    if (!g || g->isPickupRequested) return;
    PickupRequest_SendPickup(g);
    p->isPickupRequest = 0;
}
