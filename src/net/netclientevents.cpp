// What a player's record does when the server tells every machine of something that player did or
// got: equipment, activations of level objects and the bomb. (Grenade updates and weapon requests
// go from the manager's event straight to the grenades and the weapon handlers.)
// Each message reaches every record; exactly one record acts on it: the named player's, or the
// local record for what names nobody. A client runs what the server sends; the server runs a
// client's own message only when its network server lets it pass, by the same rule.
#include <cstring>

#include "net/netclient.h"
#include "net/netgameslots.h"
#include "net/nethandlerrows.h"
#include "net/netlog.h"
#include "net/netmanager.h"
#include "net/networkserver.h"

static const NetManagerGameMessage* Message(void* pxContext) { return (const NetManagerGameMessage*)pxContext; }
static const NetGameSlots* Game(void) { return NetGame_GetSlots(); }

// Whether this record acts on a message naming the player nNamed: the message is this record's,
// and on the server it comes from the server itself or from that very player.
static int Client_IsOwnMessage(const NetworkClient* p, const NetManagerGameMessage* m, int32 nNamed) {
    if (nNamed != p->nNetworkId) return 0;
    return !NetManager_IsServer() || m->nSenderId == 0 || m->nSenderId == nNamed;
}

/*
==============================================================================
EQUIPMENT
==============================================================================
*/
static void Client_EquipHandler(QTask* ptQTask, void* pxContext) {
    NetworkClient* p = (NetworkClient*)ptQTask;
    const NetManagerGameMessage* m = Message(pxContext);
    GMEquip t;
    if (m->nSenderId != 0 || !GameMsg_Decode(&t, NetMessage_Body(m), NetMessage_BodyLength(m)) ||
        t.nNetworkId != p->nNetworkId)
        return;
    NetManager_Logf("Client_EquipHandler[%d] got pickuptype=%d, pickupid=%d,ammo=%d\n", p->nNetworkId, t.eClass, t.nItem,
                    t.nAmount);
    if (t.eClass == 1) {
        Slots_Call(Game()->pfEquipBody, p, 1, t.nItem, t.nAmount);
        return;
    }
    if (t.eClass != 0) {
        // A type this machine does not know is the sender's fault: the message goes, the game stays.
        NetManager_Logf("Client_EquipHandler: Unknown pickuptype=%d dropped\n", t.eClass);
        return;
    }
    const int isLocal = NetworkClient_IsLocal(p);
    const int32 nHeld = Slots_Call(Game()->pfHeldWeapon, p);
    if (isLocal && Slots_Call(Game()->pfIsAlive, p) && nHeld >= 0 && nHeld != t.nItem &&
        t.nItem != Slots_Call(Game()->pfWeaponId, "WEAPON_ID_BINOCULARS")) {
        Slots_Call(Game()->pfSetPendingWeapon, p, t.nItem, t.nAmount);
        return;
    }
    const int32 nOld = isLocal ? Slots_Call(Game()->pfHeldOfCategory, p, Slots_Call(Game()->pfWeaponCategory, t.nItem)) : -1;
    Slots_Call(Game()->pfEquipBody, p, 0, t.nItem, t.nAmount);
    if (nOld >= 0 && nOld != t.nItem) Slots_Call(Game()->pfRemoveWeapon, p, nOld);
}

/*
==============================================================================
ACTIVATIONS
==============================================================================
*/
static int Client_IsActivationKind(int32 eKind) {
    switch (eKind) {
        case 1: case 2: case 4: case 8: case 10: case 11: case 14: return 1;
        default: return 0;
    }
}

// On the server the acting player's record acts (the server's own player for its own); a client
// hears every activation from the server, which names no actor, so its local record acts alone
// and without a human.
static void Client_ActivateHandler(QTask* ptQTask, void* pxContext) {
    NetworkClient* p = (NetworkClient*)ptQTask;
    const NetManagerGameMessage* m = Message(pxContext);
    GMActivate t;
    if (!GameMsg_Decode(&t, NetMessage_Body(m), NetMessage_BodyLength(m)) || !Client_IsActivationKind(t.eKind)) return;
    NetworkClient* ptActor = nullptr;
    if (NetManager_IsServer()) {
        if (m->nSenderId == 0 ? !NetworkClient_IsLocal(p) : p->nNetworkId != m->nSenderId) return;
        if (m->nSenderId != 0 && Server_RefusesActivate(p, &t)) return;
        ptActor = t.eKind == 14 ? nullptr : p;
    } else if (!NetworkClient_IsLocal(p) || m->nSenderId != 0) {
        return;
    }
    Slots_Call(Game()->pfActivate, ptActor, (const GMActivate*)&t);
}

/*
==============================================================================
THE BOMB
==============================================================================
*/
static void Client_BombHandler(QTask* ptQTask, void* pxContext) {
    NetworkClient* p = (NetworkClient*)ptQTask;
    const NetManagerGameMessage* m = Message(pxContext);
    GMBomb t;
    if (!GameMsg_Decode(&t, NetMessage_Body(m), NetMessage_BodyLength(m)) || !Client_IsOwnMessage(p, m, t.nNetworkId)) return;
    if (NetManager_IsServer()) {
        if (m->nSenderId != 0 && Server_RefusesBomb(p, &t)) return;
        // The server's bomb runs by its mission's words and its own "bombtime".
        int32 anWords[2] = {0, 0};
        Slots_Call(Game()->pfBombWords, (int32*)anWords);
        t.nBomb1 = anWords[0], t.nBomb2 = anWords[1];
        t.vBombTime = (double)NetConfig_tSettings.nBombTime;
    }
    if (t.isDefused) {
        NetworkClient_Say("mp/BOMB_DISARMED", p->zName, nullptr);
        Slots_Call(Game()->pfDefuseBomb, p, (const GMBomb*)&t);
        return;
    }
    NetworkClient_Say("mp/BOMB_PLACED", p->zName, nullptr);
    Slots_Call(Game()->pfArmBomb, p, (const GMBomb*)&t);
    const int32 nC4 = Slots_Call(Game()->pfWeaponId, "WEAPON_ID_C4BOMB");
    if (nC4 >= 0) Slots_Call(Game()->pfRemoveWeapon, p, nC4);
}

/*
==============================================================================
REGISTRATION
==============================================================================
*/
static const NetHandlerRow netclientevents_atHandlers[] = {
    {"NetManager-GMActivate", Client_ActivateHandler},
    {"NetManager-GMEquip", Client_EquipHandler},
    {"NetManager-GMBomb", Client_BombHandler},
};

void NetworkClient_LinkEventHandlers(uint16 eType) { NetHandlerRows_Link(eType, netclientevents_atHandlers, __FILE__); }
