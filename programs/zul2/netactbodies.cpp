#include "zul2/netactbodies.h"

#include <cstring>

#include "app/levelqtaskid.h"
#include "base/qreference.h"
#include "gameplay/humans/human.h"
#include "gameplay/humans/humanareanet.h"
#include "gameplay/humans/remote/humanremote.h"
#include "game/game.h"
#include "gameplay/objects/doors/door.h"
#include "gameplay/objects/doors/doornet.h"
#include "gameplay/objects/frame/levelobject.h"
#include "gameplay/objects/interact/generictba.h"
#include "gameplay/objects/interact/switch.h"
#include "gameplay/objects/interact/terminal.h"
#include "gameplay/objects/mission/netmission.h"
#include "gameplay/objects/traversal/ladder.h"
#include "gameplay/objects/traversal/traversalslots.h"
#include "gameplay/weapons/fire/c4bomb.h"
#include "gameplay/weapons/projectiles/bomb.h"
#include "net/netclient.h"
#include "net/netgameitem.h"
#include "net/netgameslots.h"
#include "net/netmanager.h"
#include "net/networkserver.h"
#include "sound/soundsys.h"
#include "world/areaactivate.h"
#include "world/qobj.h"
#include "zul2/netgamebodies.h"

// The activation kinds a client's machine sends: the end of a use (0), a switch, a door, a
// terminal, a ladder, a timed object and a bomb area.
enum { NETACT_END = 0, NETACT_BOMBAREA = 11 };

static Human* NetActBodies_Human(NetworkClient* ptClient) {
    QTask* ptHuman = NetGameBodies_GetHuman(ptClient);
    return ptHuman ? Human_From(ptHuman) : nullptr;
}

static bool NetActBodies_IsOfType(QTask* ptTask, uint16 eType) {
    return ptTask && eType != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeDerived(QTask_GetType(ptTask), eType);
}

static double NetActBodies_Distance2(const Vector3d& a, const Vector3d& b) {
    const double x = a.vX - b.vX, y = a.vY - b.vY, z = a.vZ - b.vZ;
    return x * x + y * y + z * z;
}

// The placed object within reach of the body: its origin, or for a door the handle it is used by.
static bool NetActBodies_IsInReach(const Vector3d& tBody, QTask* ptTask) {
    const double vReach2 = NETACT_REACH * NETACT_REACH;
    if (NetActBodies_Distance2(tBody, reinterpret_cast<QObj*>(ptTask)->tPosition) <= vReach2) return true;
    Door* d = Door_From(ptTask);
    return d && NetActBodies_Distance2(tBody, Door_GetActivationPoint(d)) <= vReach2;
}

// Whether the object of the kind may be used now: a switch that is active and whole, a door at
// rest or a locked one that may be picked, a terminal not hacked, a timed object not finished, a
// ladder; *pisOfKind false when the task is not of the kind's type.
static bool NetActBodies_IsUsable(int32 eKind, QTask* ptTask, bool* pisOfKind) {
    *pisOfKind = true;
    switch (eKind) {
        case LEVELOBJECT_ACTIVATE_SWITCH:
            if (Switch* s = Switch_From(ptTask)) return s->isActive && !s->isDestroyed;
            break;
        case LEVELOBJECT_ACTIVATE_DOOR:
            if (Door* d = Door_From(ptTask)) {
                if (d->isLocked && !d->isPicked) return Door_IsUsable(d) != 0;
                const int32 eState = Door_GetState(d);
                return eState == DOOR_STATE_OPEN || eState == DOOR_STATE_CLOSED;
            }
            break;
        case LEVELOBJECT_ACTIVATE_TERMINAL:
            if (Terminal* t = Terminal_From(ptTask)) return t->isActive && !t->isHacked;
            break;
        case LEVELOBJECT_ACTIVATE_GENERICTBA:
            if (GenericTBA* g = GenericTBA_From(ptTask)) return g->isActive && !g->isFinished;
            break;
        case LEVELOBJECT_ACTIVATE_LADDER:
            if (NetActBodies_IsOfType(ptTask, Ladder_GetTypeId())) return true;
            break;
        default: break;
    }
    *pisOfKind = false;
    return false;
}

// A client's activation: of a player who names himself as its actor; the end of a use (also at
// his death) changes nothing anywhere and needs no more. Any other kind: of a living player, of a
// kind a player's machine sends, naming a level task of that kind's type that may be used now and
// that his body reaches.
int NetActBodies_MayActivate(NetworkClient* p, const GMActivate* t) {
    if (!p || t->anValues[0] != p->nNetworkId) return 0;
    if (t->eKind == NETACT_END) return 1;
    Human* h = NetActBodies_Human(p);
    if (!h || p->isDead || h->isDead) return 0;
    QTask* ptTask = LevelQTaskID_GetTask(t->nTask);
    if (!ptTask) return 0;
    const Vector3d tBody = *Human_GetPosition(h);
    if (t->eKind == NETACT_BOMBAREA) {
        C4BombArea* a = C4BombArea_From(ptTask);
        return a && a->isActive && !a->isExploded && !a->isDisarmed && NetGameBodies_IsNearBombArea(p, a);
    }
    bool isOfKind = false;
    return NetActBodies_IsUsable(t->eKind, ptTask, &isOfKind) && isOfKind && NetActBodies_IsInReach(tBody, ptTask);
}

static AreaActivate* NetActBodies_Area(QTask* ptTask) {
    return NetActBodies_IsOfType(ptTask, AreaActivate_GetTaskType()) ? reinterpret_cast<AreaActivate*>(ptTask) : nullptr;
}

// A remote body keeps the value of its player's last activation, and the ladder he climbs: the
// ladder's level task id from its use on, -1 again once a use ends.
static void NetActBodies_RememberOnRemoteBody(NetworkClient* ptActor, const GMActivate* t) {
    QTask* ptHuman = NetGameBodies_GetHuman(ptActor);
    HumanRemote* r = ptHuman ? HumanRemote_From(ptHuman) : nullptr;
    if (!r) return;
    r->nActivationValue = t->anValues[1];
    if (t->eKind == LEVELOBJECT_ACTIVATE_LADDER) r->nLadder = t->nTask;
    else if (t->eKind == NETACT_END) r->nLadder = -1;
}

// The sound of each player's use as the other machines hear it at his body, by network id: a
// start of a use (any value but 1) sounds the object's own sound (a door's lock, a terminal, a
// timed object) or "tba_placec4_2" at a bomb area; each activation of the player ends the last.
// His own machine sounds his uses itself.
static QTaskRef* netactbodies_aptUseSound[NETWORK_MAX_IDS];

static const char* NetActBodies_StartSound(int32 eKind, QTask* ptTask) {
    switch (eKind) {
        case LEVELOBJECT_ACTIVATE_DOOR:
            if (Door* d = Door_From(ptTask)) return d->zActivateSound;
            break;
        case LEVELOBJECT_ACTIVATE_TERMINAL:
            if (Terminal* m = Terminal_From(ptTask)) return m->zActivateSound;
            break;
        case LEVELOBJECT_ACTIVATE_GENERICTBA:
            if (GenericTBA* g = GenericTBA_From(ptTask)) return g->zActivateSound;
            break;
        case NETACT_BOMBAREA: return "tba_placec4_2";
        default: break;
    }
    return nullptr;
}

static void NetActBodies_SoundUse(NetworkClient* ptActor, const GMActivate* t, QTask* ptTask) {
    if (!ptActor || NetworkClient_IsLocal(ptActor) || ptActor->nNetworkId < 0 || ptActor->nNetworkId >= NETWORK_MAX_IDS)
        return;
    QTaskRef*& ptSound = netactbodies_aptUseSound[ptActor->nNetworkId];
    if (ptSound) QTaskRef_DeleteTask(&ptSound);
    if (t->anValues[1] == 1) return;
    const char* zSound = NetActBodies_StartSound(t->eKind, ptTask);
    QTask* ptHuman = NetGameBodies_GetHuman(ptActor);
    if (!zSound || !zSound[0] || !ptHuman) return;
    if (QTask* s = SoundSys_CreateSound(zSound, ptHuman)) ptSound = QTaskRef_New(s, __FILE__, __LINE__);
}

QTask* NetActBodies_GetUseSound(int32 nNetworkId) {
    if (nNetworkId < 0 || nNetworkId >= NETWORK_MAX_IDS || !netactbodies_aptUseSound[nNetworkId]) return nullptr;
    return static_cast<QTask*>(QReference_GetObjectOrNull(netactbodies_aptUseSound[nNetworkId]));
}

// An activation as the server told it, on every machine: the acting player's body uses the object.
// A client hears every activation from the server; its actor is the player the body names, whom
// the server held to be its sender (null when this machine does not know him). A switch is pressed, a door's completed use opens or
// closes it away from him, a terminal's and a timed object's completed use ask them to finish, with
// the player's id. The starts of uses sound at the player's body on the other machines;
// the server's own activations (kind 14) are the counts of its areas: the count and the last
// counted player, which the client's area shows.
static void NetActBodies_Activate(NetworkClient* ptActor, const GMActivate* t) {
    QTask* ptTask = LevelQTaskID_GetTask(t->nTask);
    if (t->eKind == 14) {
        if (AreaActivate* a = NetActBodies_Area(ptTask)) AreaActivate_SetActive(a, t->anValues[1], t->anValues[0]);
        return;
    }
    if (!ptActor) ptActor = NetManager_FindClientById(t->anValues[0]);
    NetActBodies_RememberOnRemoteBody(ptActor, t);
    NetActBodies_SoundUse(ptActor, t, ptTask);
    if (!ptTask || t->anValues[1] != 1) return;
    const int32 nActor = ptActor ? ptActor->nNetworkId : 0;
    Human* h = NetActBodies_Human(ptActor);
    switch (t->eKind) {
        case LEVELOBJECT_ACTIVATE_SWITCH:
            if (Switch* s = Switch_From(ptTask)) Switch_SetPressed(s, nActor);
            break;
        case LEVELOBJECT_ACTIVATE_DOOR:
            if (Door* d = Door_From(ptTask)) Door_ApplyUse(d, h ? Human_GetPosition(h) : nullptr);
            break;
        case LEVELOBJECT_ACTIVATE_TERMINAL:
            if (Terminal* m = Terminal_From(ptTask)) Terminal_SetHackRequest(m, nActor);
            break;
        case LEVELOBJECT_ACTIVATE_GENERICTBA:
            if (GenericTBA* g = GenericTBA_From(ptTask)) GenericTBA_SetFinishRequest(g, nActor);
            break;
        default: break;
    }
}

/*
==============================================================================
THE BOMB
==============================================================================
*/
static uint32 NetActBodies_Bits(float v) {
    uint32 n;
    memcpy(&n, &v, sizeof(n));
    return n;
}
static float NetActBodies_Float(int32 n) {
    float v;
    memcpy(&v, &n, sizeof(v));
    return v;
}

// The mission's bomb record as the server passes it on: the charge's arming time and its blast
// radius (seconds and metres, as 32-bit floats); the bomb time travels beside them.
static void NetActBodies_BombWords(int32 anOut[2]) {
    const C4Bomb* c = C4Bomb_GetCurrentParameters();
    anOut[0] = (int32)NetActBodies_Bits(c ? c->vTimeBeforeArm : 0.0f);
    anOut[1] = (int32)NetActBodies_Bits(c ? c->vExplosionRadius : 0.0f);
}

// The time a client's use must take on the server: a locked door's lock picking, until picked.
static float NetActBodies_UseSeconds(int32 eKind, int32 nTask) {
    Door* d = eKind == LEVELOBJECT_ACTIVATE_DOOR ? Door_From(LevelQTaskID_GetTask(nTask)) : nullptr;
    return d && d->isLocked && !d->isPicked ? d->vPickTime : 0.0f;
}

static void NetActBodies_CreditObjective(NetworkClient* p) {
    NetObjective* o = NetMission_FindObjective(NetMission_GetCurrentObjective());
    if (o && p) o->nWhoDidIt = p->nNetworkId;
}

// A plant: the bomb of the body (its model, place and facing) armed in its area with the times of
// the server's record; the charge's range is the game data's, alike on every machine.
static void NetActBodies_ArmBomb(NetworkClient* p, const GMBomb* t) {
    BombRecord r{};
    r.nTime = t->nTime, r.nSenderId = t->nNetworkId, r.nAreaId = t->nArea, r.eKind = BOMBRECORD_PLACED;
    memcpy(r.zName, t->zArea, BOMBRECORD_NAME_SIZE);
    r.zName[BOMBRECORD_NAME_SIZE] = 0;
    r.tPosition = Vector3d{t->avPosition[0], t->avPosition[1], t->avPosition[2]};
    memcpy(r.tOrientation.avM, t->avMatrix, sizeof(r.tOrientation.avM));
    r.vArmSeconds = NetActBodies_Float(t->nBomb1);
    r.vExplodeSeconds = (float)t->vBombTime;
    r.vFalloff = NetActBodies_Float(t->nBomb2);
    const C4Bomb* c = C4Bomb_GetCurrentParameters();
    r.vRange = c ? c->vEffectiveRange : 0.0f;
    if (C4Bomb_ArmInArea(&r)) NetActBodies_CreditObjective(p);
}

static void NetActBodies_DefuseBomb(NetworkClient* p, const GMBomb* t) {
    C4BombArea* a = C4BombArea_From(LevelQTaskID_GetTask(t->nArea));
    if (!a || !C4BombArea_GetLiveBomb(a)) return;
    C4Bomb_Disarm(a);
    NetActBodies_CreditObjective(p);
}

/*
==============================================================================
THE DOORS' GAME ITEMS
==============================================================================
*/
// In a multiplayer game each door holds an entry of the game-item table, taken as the level makes
// it: every machine makes the level's doors in one order, so a door has one item id everywhere.
static int NetActBodies_IsMultiplayer(void) { return Game_GetGameMode() == GAME_GAMEMODE_MULTIPLAYER; }
static int32 NetActBodies_AllocGameItem(QTask* ptObject, int32, int32 nSize) {
    const uint16 nId = NetworkGameItem_Create(0, ptObject, nSize);
    return nId ? (int32)nId : -1;
}
static void NetActBodies_FreeGameItem(int32 nId) { NetworkGameItem_Free((uint16)nId); }

static const DoorNetSlots netactbodies_tDoorSlots = [] {
    DoorNetSlots t{};
    t.pfIsMultiplayer = NetActBodies_IsMultiplayer;
    t.pfAllocGameItem = NetActBodies_AllocGameItem;
    t.pfFreeGameItem = NetActBodies_FreeGameItem;
    return t;
}();

// The panes hold theirs the same way: the table's GMIM carries whether each one is broken.
static const TraversalSlots netactbodies_tPaneSlots = [] {
    TraversalSlots t{};
    t.pfTakeGameItem = NetActBodies_AllocGameItem;
    t.pfFreeGameItem = NetActBodies_FreeGameItem;
    return t;
}();

/*
==============================================================================
THE AREAS' COUNTS
==============================================================================
*/
static int NetActBodies_IsServer(void) { return NetManager_IsServer(); }
static void NetActBodies_SendAreaCount(QTask* ptArea, int32 nCount, int32 nNetworkId) {
    Server_SendActivate(LevelQTaskID_Find(ptArea), nCount, nNetworkId);
}

static const HumanAreaNetSlots netactbodies_tAreaSlots = [] {
    HumanAreaNetSlots t{};
    t.pfIsServer = NetActBodies_IsServer;
    t.pfNetworkIdOf = NetManager_GetIdOfHuman;
    t.pfSendAreaCount = NetActBodies_SendAreaCount;
    return t;
}();

static const NetGameSlots netactbodies_tSlots = [] {
    NetGameSlots t{};
    t.pfMayActivate = NetActBodies_MayActivate;
    t.pfUseSeconds = NetActBodies_UseSeconds;
    t.pfActivate = NetActBodies_Activate;
    t.pfBombWords = NetActBodies_BombWords;
    t.pfArmBomb = NetActBodies_ArmBomb;
    t.pfDefuseBomb = NetActBodies_DefuseBomb;
    return t;
}();

void NetActBodies_ProvideSlots(void) {
    NetGame_InstallSlots(&netactbodies_tSlots);
    DoorNet_InstallSlots(&netactbodies_tDoorSlots);
    Traversal_InstallSlots(&netactbodies_tPaneSlots);
    HumanAreaNet_InstallSlots(&netactbodies_tAreaSlots);
}
void NetActBodies_WithdrawSlots(void) {
    HumanAreaNet_RemoveSlots(&netactbodies_tAreaSlots);
    Traversal_RemoveSlots(&netactbodies_tPaneSlots);
    DoorNet_RemoveSlots(&netactbodies_tDoorSlots);
    NetGame_RemoveSlots(&netactbodies_tSlots);
}
