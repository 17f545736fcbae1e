/*
 * Connects the session's player records with the game's bodies, weapons, spawn areas, mission and
 * lobby, through tables of functions that each side calls without knowing the other. Nearly all
 * work on a player starts at NetGameBodies_GetHuman, which turns a NetworkClient into his body or
 * null. Bodies are made on demand, put into and taken out of the world by the presence update,
 * placed by the spawn, and moved by entries that PackEntry writes and ApplyEntry reads. The
 * server's judgements on pickups, planting and defusing use the same lookups.
 * NetGameBodies_ProvideSlots must run before any of this is reachable, and
 * NetGameBodies_WithdrawSlots undoes it in reverse.
 */
#include "zul2/netgamebodies.h"

#include <cmath>
#include <cstring>

#include "app/levelqtaskid.h"
#include "app/timer.h"
#include "base/appcontext.h"
#include "base/qreference.h"
#include "game/game.h"
#include "game/gameslots.h"
#include "game/options/netconfig.h"
#include "gameplay/humans/human.h"
#include "gameplay/humans/humanmove.h"
#include "gameplay/humans/player/humanplayer.h"
#include "gameplay/humans/player/humanplayerdamage.h"
#include "gameplay/humans/player/humanplayerinput.h"
#include "gameplay/humans/remote/humanremote.h"
#include "gameplay/objects/mission/netlobby.h"
#include "gameplay/objects/mission/netmission.h"
#include "gameplay/objects/mission/spawnarea.h"
#include "gameplay/weapons/handler/weaponhandler.h"
#include "gameplay/weapons/handler/weaponmsg.h"
#include "gameplay/weapons/handler/weaponrequest.h"
#include "gameplay/weapons/pickups/gunpickup.h"
#include "gameplay/weapons/pickups/pickupnet.h"
#include "gameplay/weapons/projectiles/bomb.h"
#include "game/data/weapontype.h"
#include "net/netclient.h"
#include "net/netgameitem.h"
#include "net/netgameslots.h"
#include "net/netlobbynatives.h"
#include "net/netlog.h"
#include "net/mapcontrol.h"
#include "net/netadmin.h"
#include "net/netmanager.h"
#include "net/netmaps.h"
#include "net/teammanager.h"
#include "net/networkserver.h"
#include "world/world.h"
#include "zul2/netclientbodies.h"
#include "zul2/nettagbodies.h"
#include "zul2/netvisibility.h"

// The local player's body is the game's player; another player's is the remote body his record
// keeps a reference to.
QTask* NetGameBodies_GetHuman(NetworkClient* ptClient) {
    // Null is accepted, so the result of a client lookup can be passed straight in, as
    // NetGameBodies_FollowedBody does.
    if (!ptClient) return nullptr;
    // The record holds a reference rather than a plain pointer, so a remote body deleted along
    // with its level reads as null here and NetGameBodies_CreateHuman knows to make another.
    if (!NetworkClient_IsLocal(ptClient))
        return ptClient->ptHumanRef ? static_cast<QTask*>(QReference_GetObjectOrNull(ptClient->ptHumanRef)) : nullptr;
    HumanPlayer* ptPlayer = HumanPlayer_GetCurrent();
    return reinterpret_cast<QTask*>(ptPlayer);
}

static HumanRemote* NetGameBodies_Remote(NetworkClient* ptClient) { return HumanRemote_From(NetGameBodies_GetHuman(ptClient)); }

static Human* NetGameBodies_Human(NetworkClient* ptClient) {
    QTask* ptHuman = NetGameBodies_GetHuman(ptClient);
    return ptHuman ? Human_From(ptHuman) : nullptr;
}

static WeaponHandler* NetGameBodies_Handler(NetworkClient* ptClient) {
    QTask* ptHuman = NetGameBodies_GetHuman(ptClient);
    return ptHuman ? Weapon_FindHandlerOf(ptHuman) : nullptr;
}

// True as soon as the player has a body. Whether that body is registered in the world is another
// state, isInWorld, which NetGameBodies_UpdatePresence looks after.
static int NetGameBodies_IsInWorld(NetworkClient* ptClient) { return NetGameBodies_Human(ptClient) != nullptr; }

// A player lives while his record says so (he has spawned and not died since) and his body does.
static int NetGameBodies_IsAlive(NetworkClient* ptClient) {
    Human* ptHuman = NetGameBodies_Human(ptClient);
    return ptHuman && !ptClient->isDead && !ptHuman->isDead;
}

// On 0 the output is left unwritten. NetGameBodies_IsNearBombArea depends on the result to avoid
// measuring from an unset position.
static int NetGameBodies_GetPosition(NetworkClient* ptClient, double avOut[3]) {
    Human* ptHuman = NetGameBodies_Human(ptClient);
    if (!ptHuman) return 0;
    const Vector3d* p = Human_GetPosition(ptHuman);
    avOut[0] = p->vX, avOut[1] = p->vY, avOut[2] = p->vZ;
    return 1;
}

// Carried is enough; the weapon need not be the one in the player's hands.
static int NetGameBodies_HoldsWeapon(NetworkClient* ptClient, int32 nWeapon) {
    WeaponType* ptType = WeaponType_Get(nWeapon);
    WeaponHandler* ptHandler = NetGameBodies_Handler(ptClient);
    return ptType && ptHandler && Weapon_IsCarried(ptType->tId.zId, ptHandler);
}

static int32 NetGameBodies_HeldOfCategory(NetworkClient* ptClient, int32 eCategory) {
    WeaponHandler* ptHandler = NetGameBodies_Handler(ptClient);
    if (!ptHandler) return -1;
    // The inventory is walked without a count: the first index that yields no item ends the
    // search. The first active item of the category wins, and -1 means there is none or the player
    // has no handler.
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

// A weapon request as the weapon side reads it (every field by its body's reader, an unknown weapon
// refused), in the server's record.
static int NetGameBodies_DecodeWeaponRequest(const uint8* pBody, int32 nLength, NetWeaponRequest* ptOut) {
    WeaponRequestInfo t;
    // A message that does not read cleanly is refused before ptOut is touched, so the caller never
    // sees a half-filled request.
    if (WeaponRequest_Read(pBody, nLength, &t) != WEAPONMSG_OK) return 0;
    ptOut->nActor = t.nActor;
    ptOut->nWeapon = t.nWeapon;
    ptOut->eWeaponType = t.eWeaponType;
    ptOut->eCategory = t.eCategory;
    ptOut->nFireMode = t.nFireMode;
    ptOut->nRoundsInSuccession = t.nRoundsInSuccession;
    ptOut->vEffectiveRange = t.vEffectiveRange;
    ptOut->nItemAt = t.nItemAt;
    ptOut->isAtSet = t.isAtSet;
    for (int i = 0; i < 3; i++) ptOut->avAt[i] = t.avAt[i];
    return 1;
}

static int NetGameBodies_PickupAccepts(QTask* ptItem, const double avPosition[3], float vReach, int32 nTeam) {
    GunPickup* ptPickup = GunPickup_From(ptItem);
    // Any task that is not a gun pickup is refused, whatever its distance.
    if (!ptPickup) return 0;
    const Vector3d tAt = {avPosition[0], avPosition[1], avPosition[2]};
    return GunPickup_IsInReach(ptPickup, &tAt, vReach, nTeam);
}

// The pickup goes from the world whoever takes it; only a body on this machine gets the weapon.
static void NetGameBodies_GivePickup(NetworkClient* ptClient, QTask* ptItem) {
    GunPickup* ptPickup = GunPickup_From(ptItem);
    if (!ptPickup) return;
    PickupRecord tRecord{};
    // ptHuman stays null for a player who has no body on this machine; the record is handed on all
    // the same, because the pickup has to go in that case too.
    tRecord.ptHuman = NetGameBodies_GetHuman(ptClient);
    tRecord.isTake = 1;
    GunPickup_GiveToHuman(&tRecord, ptPickup);
}

static void NetGameBodies_PickupRefused(QTask* ptItem) {
    // Clears the mark of an outstanding request, which would otherwise stay set after the server's
    // refusal.
    if (GunPickup* ptPickup = GunPickup_From(ptItem)) ptPickup->isPickupRequested = 0;
}

static QTask* NetGameBodies_CreateItem(uint16 eTaskType, const uint8* pData, int32 nSize, uint16 nId) {
    // Gun pickups are the one item type built here; null tells the caller that nothing was made.
    if (eTaskType == GunPickup_GetTaskType()) return GunPickup_CreateFromNetItem(pData, nSize, nId);
    return nullptr;
}

// A pickup's entry of the game-item table; an id some living item holds already is not taken twice.
static uint16 NetGameBodies_CreatePickupItem(uint16 nId, QTask* ptPickup, int32 nSize) {
    // Id 0 is not looked up and goes straight to the table. For a taken id the return of 0 means
    // that no entry was made, and the existing item keeps its place.
    if (nId && NetworkGameItem_Find(nId)) return 0;
    return NetworkGameItem_Create(nId, ptPickup, nSize);
}

static const PickupNetSlots netgamebodies_tPickupSlots = [] {
    PickupNetSlots t{};
    t.pfCreateGameItem = NetGameBodies_CreatePickupItem;
    t.pfFreeGameItem = NetworkGameItem_Free;
    return t;
}();

/*
==============================================================================
THE PLAYERS' BODIES
==============================================================================
*/
// The local player's body: the level's own player when it has one (it takes the player's model
// and team), else a player made for him under the level, out of play until he spawns.
static void NetGameBodies_CreateLocalHuman(NetworkClient* p, QTask* ptLevel) {
    // A dedicated server has nobody playing at it, so it gets no local body. The test for an
    // existing player makes repeated calls harmless, which matters as the presence update calls
    // this each time.
    if (HumanPlayer_GetCurrent() || !ptLevel || AppContext_IsDedicatedServer()) return;
    const Vector3d tOrigin{0, 0, 0};
    // The origin is only a placeholder: NetGameBodies_SpawnBody writes the real position and
    // heading later.
    HumanPlayer* ptPlayer = HumanPlayer_Create(ptLevel, &tOrigin, p->zModel, 0.0f, p->nTeam);
    if (!ptPlayer) return;
    Game_AdoptPlayer(reinterpret_cast<QTask*>(ptPlayer));
    NetManager_Logf("NetGameBodies: local player [%d] made with model %s\n", p->nNetworkId, p->zModel);
}

// A remote body is made under the running level (so a map load takes it away and the next tick
// makes it anew); without a level no body is made.
static void NetGameBodies_CreateHuman(NetworkClient* p) {
    QTask* ptLevel = Game_ptGame ? Game_ptGame->ptLevelTask : nullptr;
    if (NetworkClient_IsLocal(p)) {
        NetGameBodies_CreateLocalHuman(p, ptLevel);
        return;
    }
    // A player who still has his body keeps it, so this can be called on every update and before
    // every spawn.
    if (NetGameBodies_GetHuman(p)) return;
    // An undefined task type means the remote body class is not registered, and nothing can be
    // created from it.
    if (!ptLevel || HumanRemote_GetTaskType() == QTASK_TYPE_UNDEFINED) return;
    const Vector3d tOrigin{0, 0, 0};
    HumanRemote* r = HumanRemote_New(ptLevel, &tOrigin, p->zModel, p->nTeam, p->nNetworkId);
    if (!r) return;
    // The old reference can outlive its body. It is released before the new one is stored, since
    // overwriting the pointer would leak it.
    if (p->ptHumanRef) QReference_DeleteAndClear(&p->ptHumanRef, &QTask_tQTaskRefMemPool);
    p->ptHumanRef = QTaskRef_New(reinterpret_cast<QTask*>(r), __FILE__, __LINE__);
    NetManager_Logf("NetGameBodies: remote player [%d] made with model %s\n", p->nNetworkId, p->zModel);
}

static void NetGameBodies_DeleteHuman(NetworkClient* p) {
    // The local body is the game's own player and does not belong to the session record, so it is
    // left alone.
    if (NetworkClient_IsLocal(p)) return;
    // The record's reference is not released here; NetGameBodies_SpawnBody or the next
    // NetGameBodies_CreateHuman does that.
    if (QTask* ptHuman = NetGameBodies_GetHuman(p)) QTask_Delete(ptHuman);
}

// Alive bodies are in the world; a dead one leaves it 5 s after its death.
static void NetGameBodies_UpdatePresence(NetworkClient* p) {
    // Creation comes first, so a body lost with the previous level is back before its place in the
    // world is decided.
    NetGameBodies_CreateHuman(p);
    if (NetworkClient_IsLocal(p)) {
        // The local player enters the world once he has spawned (his spawn placed him).
        HumanPlayer* ptPlayer = HumanPlayer_GetCurrent();
        // A null ptWorldNode means the player is not registered in a world. Testing it keeps the
        // register event from being sent again on each update.
        DynCubeObj* ptObj = ptPlayer ? &ptPlayer->tHuman.tBoneDynCubeObj.tModelObj.tDynCubeObj : nullptr;
        if (ptObj && !p->isDead && !ptPlayer->tHuman.isDead && !ptObj->ptWorldNode && World_ptCurrentWorld) {
            DynCubeObjRegisterContext tRegister{0, World_ptCurrentWorld, 2};
            QTask_TriggerQTaskEvent(reinterpret_cast<QTask*>(ptPlayer), DynCubeObj_GetRegisterEvent(), &tRegister);
        }
        // The local player never reaches the timed removal below, which is for remote bodies.
        return;
    }
    QTask* ptHuman = NetGameBodies_GetHuman(p);
    Human* h = ptHuman ? Human_From(ptHuman) : nullptr;
    if (!h) return;
    World* ptWorld = World_ptCurrentWorld;
    if (!ptWorld) return;
    // Times are in milliseconds, and a negative nDeathTime counts as no known time of death. A
    // player who died at 12000 is still in the world at 17000, since 5000 is not greater than
    // 5000, and leaves it at 17001. The isInWorld test makes the removal happen once.
    if (p->isDead && h->isInWorld && p->nDeathTime >= 0 && NetManager_GetNetTime() - p->nDeathTime > 5000) {
        DynCubeObjRemoveContext tRemove{ptWorld};
        QTask_TriggerQTaskEvent(ptHuman, DynCubeObj_GetRemoveEvent(), &tRemove);
    } else if (!p->isDead && !h->isInWorld) {
        DynCubeObjRegisterContext tRegister{0, ptWorld, 2};
        QTask_TriggerQTaskEvent(ptHuman, DynCubeObj_GetRegisterEvent(), &tRegister);
    }
}

static void NetGameBodies_SpawnBody(NetworkClient* p, int32 nSpawnPoint) {
    SpawnPoint* ptPoint = SpawnPoint_FindById(nSpawnPoint);
    Vector3d tPosition{0, 0, 0};
    float vGamma = 0.0f;
    if (ptPoint) SpawnPoint_GetPosition(ptPoint, &vGamma, &tPosition);
    if (NetworkClient_IsLocal(p)) {
        HumanPlayer* ptPlayer = HumanPlayer_GetCurrent();
        if (!ptPlayer) return;
        HumanPlayer_Spawn(-1, ptPlayer);
        Human* h = &ptPlayer->tHuman;
        // Written after HumanPlayer_Spawn so that the spawn point's values are the ones that
        // stand. The ideal heading is set along with the actual one, which leaves no turn to be
        // completed from before the spawn.
        h->vGamma = h->vIdealGamma = vGamma;
        Human_SetPosition(h, &tPosition);
        return;
    }
    // A body in another skin than the player's settings name (they changed since it was made) is
    // made anew in his own: its skin is also what the server's shots meet.
    Human* ptOld = NetGameBodies_Human(p);
    if (ptOld && strcmp(ptOld->Model, p->zModel) != 0) {
        NetGameBodies_DeleteHuman(p);
        // With the reference gone NetGameBodies_GetHuman returns null, so the
        // NetGameBodies_CreateHuman below builds a new body and does not return early on the old
        // one. The reference is certainly set here, because ptOld was found through it.
        QReference_DeleteAndClear(&p->ptHumanRef, &QTask_tQTaskRefMemPool);
    }
    NetGameBodies_CreateHuman(p);
    HumanRemote* r = NetGameBodies_Remote(p);
    if (!r) return;
    // A remote body is kept through death and used again, so its death state and its summed damage
    // are cleared before it is placed.
    Human_ResetAfterDeath(&r->tHuman);
    r->tHuman.Damage.vTotal = 0.0f;
    HumanRemote_Place(r, &tPosition, vGamma);
}

// Unpacks the message's general-purpose arrays into named fields. The index of each value must
// agree with NetGameBodies_ToEntry, which does the opposite, so the two have to be changed
// together.
static void NetGameBodies_ApplyEntry(NetworkClient* p, const GMHumanEntry* ptEntry, int32 nTime, int32 nInterval) {
    HumanRemote* r = NetGameBodies_Remote(p);
    if (!r) return;
    HumanRemoteEntry e{};
    for (int i = 0; i < 3; i++) e.anPosition[i] = ptEntry->anPosition[i], e.anVelocity[i] = ptEntry->anBytes[i];
    // The angles travel as signed shorts but are unsigned 16-bit values: 49152 is sent as -16384,
    // and this cast brings back 49152.
    e.nPitch = (uint16)ptEntry->anShorts[0], e.nYaw = (uint16)ptEntry->anShorts[1];
    e.nPitchRate = ptEntry->anFlags[0], e.nYawRate = ptEntry->anFlags[1];
    e.nMoveState = ptEntry->anFlags[2], e.nWeaponState = ptEntry->anFlags[3], e.isInGame = ptEntry->anFlags[4];
    // Three times go along: the one stamped on the entry, the session's time now, and this
    // machine's own timer. The last is also the clock by which NetGameBodies_PackEntry samples a
    // remote body.
    HumanRemote_ApplyUpdate(r, &e, nTime, (int32)NetManager_GetNetTime(), (int32)Timer_GetTime(), nInterval,
                            NetConfig_tSettings.nSmooth);
}

// The outgoing half of the mapping in NetGameBodies_ApplyEntry; the same indices must be used in
// both.
static void NetGameBodies_ToEntry(const HumanRemoteEntry& e, GMHumanEntry* ptOut) {
    for (int i = 0; i < 3; i++) ptOut->anPosition[i] = e.anPosition[i], ptOut->anBytes[i] = e.anVelocity[i];
    ptOut->anShorts[0] = (int16)e.nPitch, ptOut->anShorts[1] = (int16)e.nYaw;
    ptOut->anFlags[0] = e.nPitchRate, ptOut->anFlags[1] = e.nYawRate;
    ptOut->anFlags[2] = e.nMoveState, ptOut->anFlags[3] = e.nWeaponState, ptOut->anFlags[4] = e.isInGame;
}

// The entry of a body: a remote body's splines, or the local player's own state.
static int NetGameBodies_PackEntry(NetworkClient* p, GMHumanEntry* ptOut) {
    HumanRemoteEntry e{};
    // The remote body is tried first, and the local player's state is read only when there is
    // none. With neither, the result is 0 and ptOut stays unwritten.
    if (HumanRemote* r = NetGameBodies_Remote(p)) {
        HumanRemote_PackState(r, (int32)Timer_GetTime(), &e);
    } else if (NetworkClient_IsLocal(p) && HumanPlayer_GetCurrent()) {
        HumanPlayerNetState tState{};
        HumanPlayer_GetNetState(HumanPlayer_GetCurrent(), &tState);
        HumanRemoteState s{};
        for (int i = 0; i < 3; i++) {
            // Positions are sent as whole hundredths with the rest cut off toward zero: 12.347
            // becomes 1234 and -12.347 becomes -1234.
            e.anPosition[i] = Q_TruncToInt(tState.avPosition[i] * 100.0);
            s.avVelocity[i] = tState.avVelocity[i];
        }
        s.vPitch = tState.vPitch, s.vYaw = tState.vYaw, s.vPitchRate = tState.vPitchSpeed, s.vYawRate = tState.vYawSpeed;
        // Velocity, angles and turn rates go through the packer, which squeezes them into the
        // entry's small fields. The position above and the states below are stored directly.
        NetState_PackHumanSmall(&s, &e);
        e.nMoveState = tState.nBodyState, e.nWeaponState = tState.nUpperBody, e.isInGame = tState.isDisplayPlayer;
    } else {
        return 0;
    }
    NetGameBodies_ToEntry(e, ptOut);
    return 1;
}

/*
==============================================================================
SPAWN AREAS AND THE MISSION
==============================================================================
*/
// Only a level task that is a spawn area has a team to spawn with.
static int NetGameBodies_SpawnAreaTeam(int32 nLevelId, int32* pnTeam) {
    // The task id comes from a level or a message and may name a task of another kind; the cast
    // sorts those out, and pnTeam is then left unwritten.
    SpawnArea* a = SpawnArea_From(LevelQTaskID_GetTask(nLevelId));
    if (!a) return 0;
    *pnTeam = SpawnArea_GetTeam(a);
    return 1;
}

static int NetGameBodies_IsSpawnAreaOpen(int32 nLevelId, int32 nTeam) {
    return SpawnArea_IsOpenFor(SpawnArea_From(LevelQTaskID_GetTask(nLevelId)), nTeam);
}

static int32 NetGameBodies_TakeSpawnPoint(int32 nLevelId) {
    SpawnArea* a = SpawnArea_From(LevelQTaskID_GetTask(nLevelId));
    SpawnPoint* ptPoint = a ? SpawnArea_TakeSpawnPoint(a) : nullptr;
    // The id returned is the one NetGameBodies_SpawnBody later looks up with SpawnPoint_FindById.
    // The -1 stands for both a task that is no spawn area and an area that gave no point.
    return ptPoint ? ptPoint->nSpawnPointID : -1;
}

// The server's result of an objective on a client: the stage moves on as it did on the server,
// and the outcome's line goes to the HUD.
static void NetGameBodies_ApplyObjective(int32 nLevelId, int32 isComplete, int32 nWho, int32 nLocalTeam) {
    NetObjective* o = NetObjective_From(LevelQTaskID_GetTask(nLevelId));
    // An objective already decided is left as it is, so a result that arrives twice neither moves
    // the stage again nor prints a second line.
    if (!o || o->isObjectiveComplete || o->isObjectiveFailed) return;
    // Copied before NetObjective_SetResult, which moves the stage on, so that the announcement
    // names the objective as it stood when it was decided.
    const int32 nTeam = o->nTeam, nOrder = o->nOrder;
    NetObjective_SetResult(o, nWho, isComplete);
    char z[96];
    NetMission_AnnounceObjective(nTeam, nOrder, isComplete, nLocalTeam, z, sizeof(z));
    // The scroll slot is optional and is tested before use. A negative local team means this
    // machine has no side, and it gets no line.
    if (nLocalTeam >= 0 && NetGame_GetSlots()->pfScroll) NetGame_GetSlots()->pfScroll(z);
}

// Tests the body against the area's own box widened by 2 m on each side, so that a player standing
// beside the area can still work on the bomb.
int NetGameBodies_IsNearBombArea(NetworkClient* p, const C4BombArea* a) {
    double avAt[3];
    if (!NetGameBodies_GetPosition(p, avAt)) return 0;
    const double d[3] = {avAt[0] - a->tPosition.vX, avAt[1] - a->tPosition.vY, avAt[2] - a->tPosition.vZ};
    const float avHalf[3] = {a->tHalfSize.vX, a->tHalfSize.vY, a->tHalfSize.vZ};
    for (int i = 0; i < 3; i++) {
        const float* r = &a->tOrientation.avM[3 * i];
        // Each row of the orientation matrix is one axis of the box, and the dot product is the
        // body's distance from the centre along it. With a half size of 4096 the limit is 12288,
        // so an offset of 12000 passes and 12300 fails. A single axis out of range is enough to
        // refuse.
        if (std::fabs(d[0] * r[0] + d[1] * r[1] + d[2] * r[2]) > avHalf[i] + 8192.0) return 0;
    }
    return 1;
}

// A plant: a living attacker with the C4 bomb at an open area that holds no bomb, the bomb inside it.
static int NetGameBodies_MayPlantBomb(NetworkClient* p, const GMBomb* ptBomb) {
    C4BombArea* a = C4BombArea_From(LevelQTaskID_GetTask(ptBomb->nArea));
    const WeaponType* ptC4 = WeaponType_GetByName("WEAPON_ID_C4BOMB");
    if (!a || !ptC4 || !NetGameBodies_IsAlive(p) || !NetGameBodies_HoldsWeapon(p, ptC4->tId.nIndex)) return 0;
    // An area that has exploded or been disarmed is finished for planting, and one with a live
    // bomb takes no second.
    if (!a->isActive || a->isExploded || a->isDisarmed || C4BombArea_GetLiveBomb(a)) return 0;
    const Vector3d tAt{ptBomb->avPosition[0], ptBomb->avPosition[1], ptBomb->avPosition[2]};
    // The two tests concern different points: the bomb's position from the message must lie in the
    // area itself, while the player's body, as this machine knows it, may stand up to 2 m outside.
    return C4BombArea_IsInside(a, &tAt) && NetGameBodies_IsNearBombArea(p, a);
}

// A defuse: a living defender at an area that holds a live bomb.
static int NetGameBodies_MayDefuseBomb(NetworkClient* p, const GMBomb* ptBomb) {
    C4BombArea* a = C4BombArea_From(LevelQTaskID_GetTask(ptBomb->nArea));
    if (!a || !NetGameBodies_IsAlive(p) || !C4BombArea_GetLiveBomb(a)) return 0;
    // The mission is tested first, so without one there is no defending team and no defuse. The
    // position in the message plays no part; only its area number and the player's body count.
    return NetMission_Get() && p->nTeam == NetMission_GetDefendingTeam() && NetGameBodies_IsNearBombArea(p, a);
}

static int NetGameBodies_IsDefendingTeam(int32 nTeam) { return NetMission_Get() && nTeam == NetMission_GetDefendingTeam(); }

// The members for equipment and weapon changes are left null here, because the table of
// netclientbodies.cpp sets them.
static const NetGameSlots netgamebodies_tSlots = [] {
    NetGameSlots t{};
    t.pfIsInWorld = NetGameBodies_IsInWorld;
    t.pfIsAlive = NetGameBodies_IsAlive;
    t.pfGetPosition = NetGameBodies_GetPosition;
    t.pfHoldsWeapon = NetGameBodies_HoldsWeapon;
    t.pfHeldOfCategory = NetGameBodies_HeldOfCategory;
    t.pfWeaponCategory = NetGameBodies_WeaponCategory;
    t.pfDecodeWeaponRequest = NetGameBodies_DecodeWeaponRequest;
    t.pfPickupAccepts = NetGameBodies_PickupAccepts;
    t.pfGivePickup = NetGameBodies_GivePickup;
    t.pfPickupRefused = NetGameBodies_PickupRefused;
    t.pfCreateItem = NetGameBodies_CreateItem;
    t.pfCreateHuman = NetGameBodies_CreateHuman;
    t.pfDeleteHuman = NetGameBodies_DeleteHuman;
    t.pfSpawnBody = NetGameBodies_SpawnBody;
    t.pfUpdatePresence = NetGameBodies_UpdatePresence;
    t.pfApplyEntry = NetGameBodies_ApplyEntry;
    t.pfPackEntry = NetGameBodies_PackEntry;
    t.pfIsVisible = NetVisibility_IsPlayerVisible;
    t.pfSpawnAreaTeam = NetGameBodies_SpawnAreaTeam;
    t.pfIsSpawnAreaOpen = NetGameBodies_IsSpawnAreaOpen;
    t.pfTakeSpawnPoint = NetGameBodies_TakeSpawnPoint;
    t.pfIsDefendingTeam = NetGameBodies_IsDefendingTeam;
    t.pfApplyObjective = NetGameBodies_ApplyObjective;
    t.pfMayPlantBomb = NetGameBodies_MayPlantBomb;
    t.pfMayDefuseBomb = NetGameBodies_MayDefuseBomb;
    return t;
}();

/*
==============================================================================
WHAT THE REMOTE BODIES ASK OF THE SESSION
==============================================================================
*/
static NetworkClient* NetGameBodies_ClientOf(QTask* ptHuman) {
    // Compares bodies, since a body is all the caller has. ptHuman must not be null, or the first
    // player without a body would match.
    for (NetworkClient* p = NetManager_GetClient(); p; p = NetManager_GetNextClient(p))
        if (NetGameBodies_GetHuman(p) == ptHuman) return p;
    return nullptr;
}

static int NetGameBodies_IsServer(void) { return NetManager_IsServer(); }

static int NetGameBodies_IsSpawnProtected(QTask* ptHuman) {
    NetworkClient* p = NetGameBodies_ClientOf(ptHuman);
    // A body that belongs to no player counts as unprotected.
    return p && p->nSpawnProtection > 0;
}

static void NetGameBodies_ReportHit(const HumanRemoteHit* ptHit) {
    GMDamage t{};
    t.vDamage = ptHit->vDamage, t.nHitZone = ptHit->nZone, t.eKind = ptHit->eKind;
    t.nVictim = ptHit->nVictim, t.nAttacker = ptHit->nAttacker;
    t.avPosition[0] = ptHit->tPosition.vX, t.avPosition[1] = ptHit->tPosition.vY, t.avPosition[2] = ptHit->tPosition.vZ;
    t.avDirection[0] = ptHit->tDirection.vX, t.avDirection[1] = ptHit->tDirection.vY, t.avDirection[2] = ptHit->tDirection.vZ;
    // The flag is reduced to 0 or 1 before the cast, as a plain narrowing to eight bits would turn
    // a value such as 256 into 0.
    Server_ReportHit(&t, ptHit->isKill, ptHit->nWeapon, (uint8)(ptHit->isSpawnKill != 0));
}

static void NetGameBodies_Log(const char* zText) { NetManager_Log(zText); }

static QTask* NetGameBodies_GetClientHuman(QTask* ptClient) {
    // The game layer carries the client under the type QTask without looking inside it. The
    // pointer must really be a NetworkClient, for nothing here can check it.
    return NetGameBodies_GetHuman(reinterpret_cast<NetworkClient*>(ptClient));
}

static const RemoteNetSlots netgamebodies_tRemoteSlots = [] {
    RemoteNetSlots t{};
    t.pfIsServer = NetGameBodies_IsServer;
    t.pfIsSpawnProtected = NetGameBodies_IsSpawnProtected;
    t.pfReportHit = NetGameBodies_ReportHit;
    t.pfLog = NetGameBodies_Log;
    return t;
}();

static const GameSlots netgamebodies_tGameSlots = [] {
    GameSlots t{};
    t.pfGetClientHuman = NetGameBodies_GetClientHuman;
    return t;
}();

/*
==============================================================================
WHAT THE MISSION ASKS OF THE SESSION
==============================================================================
*/
static int32 NetGameBodies_NetTime(void) { return (int32)NetManager_GetNetTime(); }
static int32 NetGameBodies_ObjectiveMinutes(void) { return NetManager_GetSession()->nObjTime; }
static int32 NetGameBodies_WarmupSeconds(void) { return NetManager_GetSession()->nWarmup; }
// The mission names the team first and the amount second, while the shop function for teams takes
// them the other way round. The call for a single player below keeps the order.
static void NetGameBodies_PayTeam(int32 nTeam, int32 nAmount) { Netshop_AddMoneyTeam(nAmount, nTeam); }
static void NetGameBodies_PayPlayer(int32 nId, int32 nAmount) { Netshop_AddMoney(nId, nAmount); }
static void NetGameBodies_AddTeamScore(int32 nTeam) { TeamManager_AddScore(1, nTeam); }
static void NetGameBodies_CountObjective(int32 nId) {
    // The player may have left since he completed the objective; an id without a client is
    // ignored.
    if (NetworkClient* p = NetManager_FindClientById(nId)) p->tStats.nObjectives++;
}
static void NetGameBodies_SendObjective(int32 nLevelId, int32 isComplete, int32 nWho) {
    GMObjective t{};
    t.nTime = (int32)NetManager_GetNetTime();
    t.nTask = nLevelId, t.isCompleted = (uint8)(isComplete != 0), t.nWhoDidIt = nWho;
    uint8 a[20];
    // The array's size serves as both the encoder's limit and the length sent, so it has to follow
    // any change in the size of the message.
    GameMsg_Encode(t, GAMEMSG_CODE('O', 'B', 'J', 'T'), a, sizeof(a));
    NetManager_SendMessage(0, a, sizeof(a), 0, 0);
}
static int32 NetGameBodies_CountTeamPlayers(int32 nTeam) {
    int32 n = 0;
    // Counts everyone on the team, the dead and those without a body included.
    for (NetworkClient* p = NetManager_GetClient(); p; p = NetManager_GetNextClient(p)) n += p->nTeam == nTeam;
    return n;
}
// The bomb (EQUI from the server, amount 2) to every player, and on a dedicated server to itself:
// only for a living player, and the server's own player only while he plays.
static int NetGameBodies_GiveBomb(int32 nTeam, int32 nIndex) {
    NetworkClient* p = NetManager_GetClient();
    for (; p; p = NetManager_GetNextClient(p))
        if (p->nTeam == nTeam && nIndex-- == 0) break;
    const WeaponType* ptBomb = WeaponType_GetByName("WEAPON_ID_C4BOMB");
    // The result 0 means that nothing was sent, so the mission still has to find a carrier.
    if (!p || !ptBomb || !NetGameBodies_IsAlive(p)) return 0;
    if (NetworkClient_IsLocal(p) && NetManager_GetLocalMode() != 7) return 0;
    GMEquip t{};
    t.nTime = (int32)NetManager_GetNetTime();
    // Class 0 takes the weapon branch when the message reaches NetClientBodies_Equip, with the
    // amount as the rounds in the clip.
    t.eClass = 0, t.nItem = ptBomb->tId.nIndex, t.nAmount = 2, t.nNetworkId = p->nNetworkId;
    uint8 a[24];
    GameMsg_Encode(t, GAMEMSG_CODE('E', 'Q', 'U', 'I'), a, sizeof(a));
    // Every player is told, and not just the carrier, since each machine keeps its own body for
    // him; nNetworkId in the message says whose body gets the bomb.
    for (NetworkClient* q = NetManager_GetClient(); q; q = NetManager_GetNextClient(q))
        NetManager_SendMessage(0, a, sizeof(a), q->nNetworkId, 0);
    if (AppContext_IsDedicatedServer()) NetManager_SendMessage(0, a, sizeof(a), 0, 0);
    NetManager_Logf("NetMission: the bomb goes to player %d\n", p->nNetworkId);
    return 1;
}
static void NetGameBodies_NextRound(void) { MapControl_NextRound(); }
static void NetGameBodies_RestartMap(void) { NetManager_ServerRestartMap(); }
static void NetGameBodies_GotoNextMap(void) { NetManager_ServerGotoNext(); }
static int NetGameBodies_IsMapOver(void) { return MapControl_IsMapOver(); }

static const MissionNetSlots netgamebodies_tMissionSlots = [] {
    MissionNetSlots t{};
    t.pfIsServer = NetGameBodies_IsServer;
    t.pfGetNetTime = NetGameBodies_NetTime;
    t.pfGetObjectiveMinutes = NetGameBodies_ObjectiveMinutes;
    t.pfGetWarmupSeconds = NetGameBodies_WarmupSeconds;
    t.pfPayTeam = NetGameBodies_PayTeam;
    t.pfPayPlayer = NetGameBodies_PayPlayer;
    t.pfAddTeamScore = NetGameBodies_AddTeamScore;
    t.pfSendObjective = NetGameBodies_SendObjective;
    t.pfCountObjective = NetGameBodies_CountObjective;
    t.pfNextRound = NetGameBodies_NextRound;
    t.pfRestartMap = NetGameBodies_RestartMap;
    t.pfGotoNextMap = NetGameBodies_GotoNextMap;
    t.pfIsMapOver = NetGameBodies_IsMapOver;
    t.pfSuicide = NetManager_SendSuicide;
    t.pfLog = NetGameBodies_Log;
    t.pfCountTeamPlayers = NetGameBodies_CountTeamPlayers;
    t.pfGiveBomb = NetGameBodies_GiveBomb;
    return t;
}();

/*
==============================================================================
WHAT THE LOBBY ASKS OF THE SESSION
==============================================================================
*/
static int32 NetGameBodies_LocalMode(void) { return NetManager_GetNetworkMode() ? NetManager_GetLocalMode() : -2; }

static int NetGameBodies_ChooseTeamArea(int32 nTeam) {
    SpawnArea* a = NetLobby_FindTeamArea(nTeam);
    // When the team has no area the current choice stays, and the 0 returned tells the lobby so.
    if (a) NetLobby_SetCurrentArea(a);
    return a != nullptr;
}

// Spawn areas cross to the lobby as level task ids, with -1 for none.
static int32 NetGameBodies_AreaId(SpawnArea* a) { return a ? LevelQTaskID_Find(&a->tQTask) : -1; }

static int32 NetGameBodies_CurrentSpawnArea(int32* pnTeam) {
    SpawnArea* a = NetLobby_GetCurrentArea();
    *pnTeam = SpawnArea_GetTeam(a);
    return NetGameBodies_AreaId(a);
}

static int32 NetGameBodies_StepSpawnArea(int isForward, int32 nTeam) {
    SpawnArea* a = NetLobby_GetCurrentArea();
    const int isDefender = NetMission_GetDefendingTeam() == nTeam;
    SpawnArea* n = NetLobby_StepSpawnArea(a, isForward, nTeam, isDefender, NetMission_GetCurrentObjective());
    // A step that ends at another team's area is refused before anything is stored, so the current
    // area remains selected.
    if (!n || n->nTeam != nTeam) return -1;
    // The area is set only when the step really moved. If it stayed where it was, the same id is
    // returned, which is not a failure.
    if (n != a) NetLobby_SetCurrentArea(n);
    return NetGameBodies_AreaId(n);
}

// A face or outfit chosen in the lobby shows on the local player's own body at once.
static void NetGameBodies_SetLocalModel(const char* zModel, int32 nTeam) {
    if (HumanPlayer* p = HumanPlayer_GetCurrent()) Human_SetModel(&p->tHuman, zModel, nTeam);
}

static const LobbyGameSlots netgamebodies_tLobbyGameSlots = [] {
    LobbyGameSlots t{};
    t.pfChooseTeamArea = NetGameBodies_ChooseTeamArea;
    t.pfCheckMap = NetLobby_CheckMap;
    t.pfSetLocalModel = NetGameBodies_SetLocalModel;
    t.pfCurrentSpawnArea = NetGameBodies_CurrentSpawnArea;
    t.pfStepSpawnArea = NetGameBodies_StepSpawnArea;
    t.pfResetPlayerInput = HumanPlayerInput_SetResetFlag;
    t.pfMayFollow = NetLobby_MayFollow;
    t.pfIsFollowKept = NetLobby_IsFollowKept;
    t.pfIsWarmup = NetMission_IsWarmup;
    return t;
}();

static Human* NetGameBodies_FollowedBody(int* pisFirstPerson) {
    const int32 nFollowed = NetManager_GetFollowed(pisFirstPerson);
    // A negative id means nobody is followed. An id whose player has gone gives a null client,
    // which the lookup turns into a null body.
    return nFollowed >= 0 ? NetGameBodies_Human(NetManager_FindClientById(nFollowed)) : nullptr;
}

static const LobbyNetSlots netgamebodies_tLobbySlots = [] {
    LobbyNetSlots t{};
    t.pfGetFollowedBody = NetGameBodies_FollowedBody;
    t.pfGetLocalMode = NetGameBodies_LocalMode;
    t.pfLog = NetGameBodies_Log;
    return t;
}();

// Each table is static and is passed by address, so it stays valid for as long as it is installed.
// The client and tag bodies come last, after the tables of this layer, whose lookups they build
// on.
void NetGameBodies_ProvideSlots(void) {
    LobbyNet_InstallSlots(&netgamebodies_tLobbySlots);
    LobbyGame_InstallSlots(&netgamebodies_tLobbyGameSlots);
    MissionNet_InstallSlots(&netgamebodies_tMissionSlots);
    NetGame_InstallSlots(&netgamebodies_tSlots);
    RemoteNet_InstallSlots(&netgamebodies_tRemoteSlots);
    Game_InstallSlots(&netgamebodies_tGameSlots);
    PickupNet_InstallSlots(&netgamebodies_tPickupSlots);
    NetClientBodies_ProvideSlots();
    NetTagBodies_ProvideSlots();
}
// The exact reverse of the installation: the dependent tables go first and each is named by the
// same address it was installed with.
void NetGameBodies_WithdrawSlots(void) {
    NetTagBodies_WithdrawSlots();
    NetClientBodies_WithdrawSlots();
    PickupNet_RemoveSlots(&netgamebodies_tPickupSlots);
    Game_RemoveSlots(&netgamebodies_tGameSlots);
    RemoteNet_RemoveSlots(&netgamebodies_tRemoteSlots);
    NetGame_RemoveSlots(&netgamebodies_tSlots);
    MissionNet_RemoveSlots(&netgamebodies_tMissionSlots);
    LobbyGame_RemoveSlots(&netgamebodies_tLobbyGameSlots);
    LobbyNet_RemoveSlots(&netgamebodies_tLobbySlots);
}
