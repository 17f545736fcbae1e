// Gun pickups (gunpickup.h): the type, the throw, the fall, the reach, the hand-over and the
// client copy of a server's pickup.
#include "gameplay/weapons/pickups/gunpickup.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "app/levelqtaskid.h"
#include "app/serialize.h"
#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "app/tasktypedesc.h"
#include "base/qmath.h"
#include "environment/forest.h"
#include "environment/terrain.h"
#include "environment/water.h"
#include "game/data/ammotype.h"
#include "game/game.h"
#include "game/gameslots.h"
#include "game/options/language.h"
#include "game/options/netconfig.h"
#include "gameplay/humans/human.h"
#include "gameplay/humans/humanpickups.h"
#include "gameplay/humans/player/humanplayer.h"
#include "gameplay/humans/player/states/humanplayeraction.h"
#include "game/gameservices.h"
#include "gameplay/objects/doors/placedmodel.h"
#include "gameplay/objects/frame/levelobject.h"
#include "gameplay/objects/mission/netmission.h"
#include "gameplay/objects/mission/spawnarea.h"
#include "gameplay/weapons/handler/weaponhandler.h"
#include "gameplay/weapons/handler/weaponinventory.h"
#include "gameplay/weapons/pickups/pickupnet.h"
#include "gameplay/weapons/pickups/pickuprequest.h"
#include "script/script.h"
#include "sound/soundsys.h"
#include "task/qtasklist.h"
#include "world/interiorpos.h"
#include "world/modelobj.h"
#include "world/sector.h"
#include "world/worldquery.h"

#define GUNPICKUP_C4 "WEAPON_ID_C4BOMB"
#define GUNPICKUP_GRAVITY 44.600887f     // 9.8 m/s2 at 30 ticks a second
#define GUNPICKUP_TERMINAL (-1228.8f)    // 9 m/s
#define GUNPICKUP_THROW 614.4f           // 4.5 m/s forward
#define GUNPICKUP_THROW_UP 273.06668f    // 2 m/s up
#define GUNPICKUP_GROUND_GAP 122.88      // 3 cm above the ground
#define GUNPICKUP_LAND_HEIGHT 819.2      // the ground within 20 cm below is landed on
#define GUNPICKUP_SLOW_HEIGHT 2048.0     // within 50 cm of the ground the fall is slowed ...
#define GUNPICKUP_SLOW_SPEED (-409.6f)   // ... to 3 m/s at most, and never goes up
#define GUNPICKUP_PROBE_DOWN 8192.0      // the ground is looked for 2 m down
#define GUNPICKUP_PROBE_UP 20480.0       // and a floor sunk through 5 m up
#define GUNPICKUP_FLOAT_HEIGHT 2048.0    // lifted 50 cm over a floor sunk through (the bomb over water)
#define GUNPICKUP_MAX_BOMB_REPOS 1000000  // seconds: 30 T stays an int32
#define GUNPICKUP_DAMPING (1.0f - 1.0f / 120.0f)
#define GUNPICKUP_TRACE_MASK (0xD8000000u | FOREST_GROUP_BIT)  // terrain, water, buildings, their objects, forests

static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
    uint16 eEvent = QTASK_MAX_EVENTS;
    ParamList* ptList = nullptr;
    ParamList* ptSaveList = nullptr;
    uint32 nDropSerial = 0;
    uint16 eGetItemData = QTASK_MAX_EVENTS;
    uint16 nPendingItemId = 0;  // the server's id of the copy being made, 0 for the next free one
} gunpickup;

SLOTS_DEFINE(PickupNet, PickupNetSlots, PICKUPNET_SLOTS)

uint16 GunPickup_GetTaskType(void) { return gunpickup.eType; }
uint16 GunPickup_GetEvent(void) { return gunpickup.eEvent; }

GunPickup* GunPickup_From(QTask* ptQTask) {
    if (!ptQTask || gunpickup.eType == QTASK_TYPE_UNDEFINED) return nullptr;
    const uint16 eType = QTask_GetType(ptQTask);
    if (eType != gunpickup.eType && !QTask_IsQTaskTypeDerived(eType, gunpickup.eType)) return nullptr;
    return reinterpret_cast<GunPickup*>(ptQTask);
}

static QTask* T(GunPickup* g) { return &g->tInterior.tRigid.tModelObj.tDynCubeObj.tQObj.tQTask; }
static RigidDynCubeObj* R(GunPickup* g) { return &g->tInterior.tRigid; }
static ModelObj* M(GunPickup* g) { return &g->tInterior.tRigid.tModelObj; }

WeaponType* GunPickup_GetWeaponType(const GunPickup* g) { return WeaponType_Get(g->iWeaponID); }
static int IsC4(const GunPickup* g) { return strcmp(g->zWeaponID, GUNPICKUP_C4) == 0; }

float GunPickup_GetRadius(GunPickup* g) {
    const ModelObj* m = M(g);
    if (!m->ptModel) return 1.0f;
    return RigidDynCubeObj_GetRadius(R(g));
}

static Vector3d ObjectPosition(const GunPickup* g) {
    return Vector3d{g->Position.vX + g->tModelOffset.vX, g->Position.vY + g->tModelOffset.vY,
                    g->Position.vZ + g->tModelOffset.vZ};
}

static void Place(GunPickup* g) {
    g->vReach = std::fmax(GunPickup_GetRadius(g), 4096.0f);
    const Vector3d tAt = ObjectPosition(g);
    PlacedModel_Place(R(g), &tAt, 1);
    QTask_TriggerOptionalEventOnEachChildNoContext(T(g), ModelObj_GetUpdateAttachmentEvent());
}

/*
==============================================================================
THE PICKUP LIST
==============================================================================
*/
// Room for one more: a full list gives up its oldest dropped gun pickup (it goes at its next Run).
// 0 when every entry is a placed pickup.
static int MakeRoom(QTaskList* ptList) {
    if (ptList->nCount < ptList->nCapacity) return 1;
    GunPickup* ptOldest = nullptr;
    for (int32 i = 0; i < ptList->nCount; i++) {
        GunPickup* g = GunPickup_From(ptList->aptQTask[i]);
        if (g && g->nDropSerial && (!ptOldest || g->nDropSerial < ptOldest->nDropSerial)) ptOldest = g;
    }
    if (!ptOldest) return 0;
    QTaskList_Remove(ptList, T(ptOldest));
    ptOldest->isDelete = 1;
    return 1;
}

static void JoinPickupList(GunPickup* g) {
    QTaskList* ptList = ObjectEvents_GetList(OBJECTLIST_PICKUPS);
    if (!ptList) return;
    if (MakeRoom(ptList)) QTaskList_Add(ptList, T(g));
    else fprintf(stderr, "GunPickup: the pickup list is full of placed pickups; %s is not offered\n", g->zWeaponID);
}

void GunPickup_DeleteAll(void) {
    QTaskList* ptList = ObjectEvents_GetList(OBJECTLIST_PICKUPS);
    while (ptList && ptList->nCount > 0) QTask_Delete(ptList->aptQTask[ptList->nCount - 1]);
}

/*
==============================================================================
CREATION
==============================================================================
*/
QTask* GunPickup_Create(WeaponType* ptType, const Vector3d* ptPosition, const Matrix3* ptOrientation, float vYaw,
                        int isMoving, int isShortThrow, int32 nLoaded, const int32* anSpare) {
    if (!ptType || gunpickup.eType == QTASK_TYPE_UNDEFINED) return nullptr;
    QTask* ptParent = Level_GetCurrentDynamic();
    if (!ptParent) ptParent = Level_GetCurrentLevel();
    QTask* ptTask = QTask_New(ptParent, gunpickup.eType, nullptr, __FILE__, __LINE__);
    GunPickup* g = GunPickup_From(ptTask);
    if (!g) return nullptr;
    g->Position = *ptPosition;
    snprintf(g->zWeaponID, sizeof(g->zWeaponID), "%s", ptType->tId.zId);
    g->tModelOffset = IsC4(g) ? Vector3{0.0f, 0.0f, 614.4f} : Vector3{0.0f, 0.0f, 0.0f};
    g->isMoving = (uint8)(isMoving != 0);
    // A weapon lies on its side, the bomb flat.
    float vAlpha = 0.0f, vBeta = 0.0f, vGamma = 0.0f;
    Math_MatrixToAngles(ptOrientation, &vAlpha, &vBeta, &vGamma);
    if (IsC4(g)) {
        vBeta = 0.0f;
    } else {
        vAlpha = vAlpha < -1.5707964f || vAlpha > 1.5707964f ? 3.14159265f : 0.0f;
        vBeta = vBeta < 0.0f ? -1.5707964f : 1.5707964f;
    }
    Math_MatrixRotation(&M(g)->tOrientation, vAlpha, vBeta, vGamma);
    Matrix3 tYaw;
    Math_MatrixRotation(&tYaw, 0.0f, 0.0f, vYaw);
    float dx = tYaw.avM[1], dy = tYaw.avM[4];
    const float vLength = std::sqrt(dx * dx + dy * dy);
    if (vLength > 0.0f) dx /= vLength, dy /= vLength;
    const float vScale = isShortThrow ? 0.25f : 1.0f;
    g->tVelocity = Vector3{GUNPICKUP_THROW * vScale * dx, GUNPICKUP_THROW * vScale * dy, GUNPICKUP_THROW_UP * vScale};
    if (isMoving) g->nDropSerial = ++gunpickup.nDropSerial;
    QTask_TriggerOptionalQTaskEvent(ptTask, TaskParams_GetUpdateInternalDataEvent(), nullptr);
    g->nAmmoInClip = nLoaded;
    if (anSpare) g->anAmmoForFiretype[0] = anSpare[0], g->anAmmoForFiretype[1] = anSpare[1];
    return ptTask;
}

QTask* GunPickup_DropWeapon(WeaponType* ptType, WeaponHandler* ptHandler, const Vector3d* ptPosition,
                            const Matrix3* ptOrientation, float vYaw, int isWithSpareAmmo) {
    if (!ptType || !ptHandler) return nullptr;
    WeaponItem* ptItem = Weapon_FindWeaponItem(ptType->tId.zId, ptHandler);
    if (!ptItem) return nullptr;
    int32 anSpare[2] = {0, 0};
    WeaponTypeAmmoInfo tInfo;
    WeaponType_GetAmmoInfo(&tInfo, ptType);
    for (int i = 0; i < 2; i++) {
        AmmoType* ptAmmo = static_cast<AmmoType*>(tInfo.atSlot[i].pxAmmoType);
        AmmoItem* ptPool = ptAmmo && isWithSpareAmmo ? Weapon_FindAmmoItemOfType(ptAmmo, ptHandler) : nullptr;
        anSpare[i] = ptPool ? ptPool->nAmmoCount : 0;
    }
    return GunPickup_Create(ptType, ptPosition, ptOrientation, vYaw, 1, 0, ptItem->anLoaded[0], anSpare);
}

static int32 ReadI32(const uint8* p) { return (int32)((uint32)p[0] | (uint32)p[1] << 8 | (uint32)p[2] << 16 | (uint32)p[3] << 24); }
static double ReadF64(const uint8* p) {
    uint64 n = 0;
    for (int i = 7; i >= 0; i--) n = n << 8 | p[i];
    double v;
    memcpy(&v, &n, sizeof(v));
    return v;
}
static void WriteU16(uint8* p, uint32 n) { p[0] = (uint8)n, p[1] = (uint8)(n >> 8); }
static void WriteI32(uint8* p, int32 v) {
    const uint32 n = (uint32)v;
    for (int i = 0; i < 4; i++) p[i] = (uint8)(n >> (8 * i));
}
static void WriteF64(uint8* p, double v) {
    uint64 n;
    memcpy(&n, &v, sizeof(n));
    for (int i = 0; i < 8; i++) p[i] = (uint8)(n >> (8 * i));
}

// The item's data: weapon id, rounds loaded, spare rounds of both fire types, the position.
static void GunPickup_WriteNetItemData(const GunPickup* g, uint8* p) {
    WriteI32(p, g->iWeaponID);
    WriteI32(p + 4, g->nAmmoInClip);
    WriteI32(p + 8, g->anAmmoForFiretype[0]);
    WriteI32(p + 12, g->anAmmoForFiretype[1]);
    WriteF64(p + 16, g->Position.vX);
    WriteF64(p + 24, g->Position.vY);
    WriteF64(p + 32, g->Position.vZ);
}

void GunPickup_WriteNetItem(const GunPickup* g, uint8* p) {
    WriteU16(p, g->iGameItemID);
    WriteU16(p + 2, GUNPICKUP_ITEM_DATA_SIZE);
    WriteU16(p + 4, gunpickup.eType);
    GunPickup_WriteNetItemData(g, p + 6);
}

// The data from the weapon id on: 4 + 12 + 24 bytes. A record of another size, an unknown weapon id
// or a position that is no number is refused: the server's data never names a weapon this game
// does not have.
QTask* GunPickup_CreateFromNetItem(const uint8* pData, int32 nSize, uint16 iGameItemID) {
    if (!pData || nSize != GUNPICKUP_ITEM_DATA_SIZE) return nullptr;
    WeaponType* ptType = WeaponType_Get(ReadI32(pData));
    if (!ptType) return nullptr;
    const Vector3d tAt = {ReadF64(pData + 16), ReadF64(pData + 24), ReadF64(pData + 32)};
    if (!std::isfinite(tAt.vX) || !std::isfinite(tAt.vY) || !std::isfinite(tAt.vZ)) return nullptr;
    const int32 anSpare[2] = {ReadI32(pData + 8), ReadI32(pData + 12)};
    Matrix3 tIdentity;
    Matrix3_Identity(&tIdentity);
    // The copy takes the server's id in the table as it is made.
    gunpickup.nPendingItemId = iGameItemID;
    QTask* ptTask = GunPickup_Create(ptType, &tAt, &tIdentity, 0.0f, 0, 0, ReadI32(pData + 4), anSpare);
    gunpickup.nPendingItemId = 0;
    if (GunPickup* g = GunPickup_From(ptTask)) g->iGameItemID = iGameItemID;
    return ptTask;
}

/*
==============================================================================
THE FALL
==============================================================================
*/
static void Land(GunPickup* g) {
    if (g->isLanded) return;
    const uint32 n = Game_GetRandomState() ? Game_Random() : 0;
    QTask* ptSound = SoundSys_CreateSound((n & 0xffff) / 65536.0f > 0.5f ? "weapondrop_01" : "weapondrop_02",
                                          Level_GetCurrentDynamic() ? Level_GetCurrentDynamic() : T(g));
    if (ptSound) QTask_TriggerOptionalQTaskEvent(ptSound, SoundSys_GetSetSoundPositionEvent(), &g->Position);
    g->isLanded = 1;
}

// The hit task is of the type or derived from it. A type whose module is not registered reads as
// undefined or as the root type: it matches nothing (every task derives from the root).
static int IsHitOf(const TraceResult& t, uint16 eType) {
    if (!t.isHit || !t.ptHitTask || eType == QTASK_TYPE_UNDEFINED || eType == QTask_GetBaseType()) return 0;
    const uint16 eHit = QTask_GetType(t.ptHitTask);
    return eHit == eType || QTask_IsQTaskTypeDerived(eHit, eType);
}

static Vector3 Unit(Vector3 m) {
    const float l = std::sqrt(m.vX * m.vX + m.vY * m.vY + m.vZ * m.vZ);
    return l > 0.0f ? Vector3{m.vX / l, m.vY / l, m.vZ / l} : m;
}
static float Dot(const Vector3& a, const Vector3& b) { return a.vX * b.vX + a.vY * b.vY + a.vZ * b.vZ; }
static Vector3 Scaled(const Vector3& a, float f) { return Vector3{a.vX * f, a.vY * f, a.vZ * f}; }

// The weapon laid onto the ground: the normal in the orientation's own axes gives the two turns.
static void TiltOnto(GunPickup* g, const Vector3& n) {
    Matrix3& O = M(g)->tOrientation;
    const float l0 = n.vX * O.avM[0] + n.vY * O.avM[3] + n.vZ * O.avM[6];
    const float l1 = n.vX * O.avM[1] + n.vY * O.avM[4] + n.vZ * O.avM[7];
    const float l2 = n.vX * O.avM[2] + n.vY * O.avM[5] + n.vZ * O.avM[8];
    Matrix3 R, tOld = O;
    Math_MatrixRotation(&R, 0.0f, l0 != 0.0f ? -std::atan(l2 / l0) : 0.0f, l0 != 0.0f ? std::atan(l1 / l0) : 0.0f);
    Matrix3_Mul(&O, &tOld, &R);
}

// One tick: gravity; four probes in the ground plane that slide the pickup along walls, one down
// that lands it (water lets every weapon but the bomb sink) and one up that lifts it back over a
// floor it has sunk through (or the bomb over the water it is under); then the terminal speed and
// the move. Every probe is traced from where the pickup stood at the start of the tick.
void GunPickup_Simulate(GunPickup* g) {
    Vector3d& P = g->Position;
    Vector3& v = g->tVelocity;
    const Vector3 n = g->tGroundNormal;
    v.vZ -= GUNPICKUP_GRAVITY;
    const float s = GunPickup_GetRadius(g);
    const Vector3 ao[4] = {{0, s, 0}, {0, 0, 819.2f}, {0, -s, 0}, {0, 0, -819.2f}};
    Vector3d atStart[6], atEnd[6];
    for (int i = 0; i < 6; i++) atStart[i] = P;
    for (int i = 0; i < 4; i++) {
        const Vector3 o = ao[i];
        const float d = Dot(n, o);
        atEnd[i] = Vector3d{P.vX + v.vX + (o.vX - n.vX * d), P.vY + v.vY + (o.vY - n.vY * d), P.vZ + v.vZ + (o.vZ - n.vZ * d)};
    }
    atEnd[4] = Vector3d{P.vX, P.vY, P.vZ - GUNPICKUP_PROBE_DOWN};
    atEnd[5] = Vector3d{P.vX, P.vY, P.vZ + GUNPICKUP_PROBE_UP};
    TraceResult at[6];
    memset(at, 0, sizeof(at));
    if (World* ptWorld = Game_GetWorld()) {
        WorldFilterRecord tFilter{1, T(g)};
        World_TraceLines(ptWorld, atStart, atEnd, at, 6, ObjectEvents_GetEvent(OBJECTEVENT_OBJECT_COLLISION_EVALUATE),
                         &tFilter, GUNPICKUP_TRACE_MASK);
    }
    const uint16 eWater = Water_GetType(), eTerrain = Terrain_GetType();
    const int isC4 = IsC4(g);
    // Walls: the speed into the wall is taken away, the rest damped, and the pickup put back by the
    // mean overshoot of the probes that hit.
    Vector3d tSum = {0, 0, 0};
    int nHits = 0;
    for (int i = 0; i < 4; i++) {
        if (!at[i].isHit || IsHitOf(at[i], eTerrain) || IsHitOf(at[i], eWater)) continue;
        const Vector3 m = Unit(at[i].tNormal);
        const float k = Dot(m, v);
        const float vSigma = k < 0.0f ? 1.0f : -1.0f;
        v = Scaled(Vector3{v.vX - vSigma * k * m.vX, v.vY - vSigma * k * m.vY, v.vZ - vSigma * k * m.vZ}, GUNPICKUP_DAMPING);
        tSum.vX += at[i].tHitPoint.vX - atEnd[i].vX;
        tSum.vY += at[i].tHitPoint.vY - atEnd[i].vY;
        tSum.vZ += at[i].tHitPoint.vZ - atEnd[i].vZ;
        nHits++;
    }
    if (nHits > 1) tSum = Vector3d{tSum.vX / nHits, tSum.vY / nHits, tSum.vZ / nHits};
    if (nHits) {
        P.vX += tSum.vX;
        P.vY += tSum.vY;
        P.vZ = (double)((float)P.vZ + (float)tSum.vZ);  // z in single precision, as the slide always was
    }
    const TraceResult& d = at[4];
    const int isDown = d.isHit && (!IsHitOf(d, eWater) || isC4);
    if (isDown) {
        const Vector3 m = Unit(d.tNormal);
        g->tGroundNormal = m;
        const double h = atStart[4].vZ - d.tHitPoint.vZ;
        if (h < GUNPICKUP_SLOW_HEIGHT) v.vZ = std::fmin(std::fmax(v.vZ, GUNPICKUP_SLOW_SPEED), 0.0f);
        if (h <= GUNPICKUP_LAND_HEIGHT) {
            Land(g);
            if (m.vZ > 0.8f) {
                v = Vector3{0.0f, 0.0f, 0.0f};
                // Resting on a building or the terrain ends the fall; on any other object it goes on
                // and so follows that object's surface.
                if (IsHitOf(d, Sector_GetType()) || IsHitOf(d, eTerrain)) g->isMoving = 0;
            } else {
                v = Scaled(Vector3{v.vX - Dot(m, v) * m.vX, v.vY - Dot(m, v) * m.vY, v.vZ - Dot(m, v) * m.vZ}, GUNPICKUP_DAMPING);
            }
            P.vZ = d.tHitPoint.vZ + GUNPICKUP_GROUND_GAP;
            if (!isC4) TiltOnto(g, m);
        }
    }
    const TraceResult& u = at[5];
    if (u.isHit && Unit(u.tNormal).vZ > 0.0f) {
        if (IsHitOf(u, eWater)) {
            if (isC4) g->isMoving = 1, P.vZ = u.tHitPoint.vZ + GUNPICKUP_FLOAT_HEIGHT;
        } else if (!isDown || Unit(d.tNormal).vZ <= 0.0f) {
            P.vZ = u.tHitPoint.vZ + GUNPICKUP_FLOAT_HEIGHT;
        }
    }
    if (v.vZ < GUNPICKUP_TERMINAL) v.vZ = GUNPICKUP_TERMINAL;
    P = Vector3d{P.vX + v.vX, P.vY + v.vY, P.vZ + v.vZ};
}

/*
==============================================================================
REACH AND HAND-OVER
==============================================================================
*/
int GunPickup_IsInReach(GunPickup* g, const Vector3d* q, float vExtraReach, int32 eTeam) {
    (void)eTeam;  // the bomb's team rule is the multiplayer objective game's
    // The distance first: it reads only the fields kept together for it.
    const float s = g->vReach > 0.0f ? g->vReach : std::fmax(GunPickup_GetRadius(g), 4096.0f);
    const Vector3d p = ObjectPosition(g);
    const double dx = p.vX - q->vX, dy = p.vY - q->vY, dz = p.vZ - q->vZ;
    const double vReach = (double)vExtraReach + s;
    if (!(vReach * vReach > dx * dx + dy * dy)) return 0;  // the horizontal length against the reach
    if (!(-(8192.0 + s) < dz && dz < 8192.0 + s)) return 0;
    if (g->isMoving && !g->isLanded) return 0;
    return !g->isDelete;
}

void GunPickup_GiveToHuman(PickupRecord* e, GunPickup* g) {
    GunPickupRecord r = {g->nAmmoInClip, {g->anAmmoForFiretype[0], g->anAmmoForFiretype[1]}, g->iWeaponID, 0, 0};
    if (Game_GetGameMode() == GAME_GAMEMODE_MULTIPLAYER) g->nTicksToRespawn = g->nRespawnTime;
    if (e->ptHuman) {
        Human_TakeWeapon(e->ptHuman, r.nWeaponID, r.nAmmoInClip, r.anSpare, r.isAllowDead);
        QTask_TriggerOptionalQTaskEvent(e->ptHuman, gunpickup.eEvent, &r);
    }
    g->isDelete = 1;
}

static void GunPickup_PickupHandler(QTask* ptQTask, void* pxContext) {
    GunPickup* g = GunPickup_From(ptQTask);
    PickupRecord* e = static_cast<PickupRecord*>(pxContext);
    if (!g || !e || !GunPickup_IsInReach(g, &e->tPosition, 0.0f, 0)) return;
    WeaponType* ptType = GunPickup_GetWeaponType(g);
    if (!ptType) return;
    WeaponHandler* ptHandler = e->ptHuman ? Weapon_FindHandlerOf(e->ptHuman) : nullptr;
    if (ptType->eCategory >= 4 && ptType->eCategory <= 8 && ptHandler) {
        WeaponTypeAmmoInfo tInfo;
        WeaponType_GetAmmoInfo(&tInfo, ptType);
        AmmoType* ptAmmo = static_cast<AmmoType*>(tInfo.atSlot[0].pxAmmoType);
        AmmoItem* ptPool = ptAmmo ? Weapon_FindAmmoItemOfType(ptAmmo, ptHandler) : nullptr;
        if (ptPool && ptPool->nAmmoCount == ptPool->nAmmoLimit) return;
    }
    e->isOffered = 1;
    if (!e->isTake) return;
    if (Game_GetGameMode() != GAME_GAMEMODE_MULTIPLAYER) {
        GunPickup_GiveToHuman(e, g);
        return;
    }
    // In a multiplayer game the server decides; only the local player asks.
    HumanPlayer* p = HumanPlayer_From(e->ptHuman);
    if (p && p == HumanPlayer_GetCurrent()) PickupRequest_Take(p, g);
}

/*
==============================================================================
HANDLERS
==============================================================================
*/
static void GunPickup_CreateHandler(QTask* ptQTask, void* pxContext) {
    GunPickup* g = reinterpret_cast<GunPickup*>(ptQTask);
    QTask_CallBaseHandler(ptQTask, gunpickup.eType, QTASK_EVENT_CREATE, pxContext);
    PlacedModel_Init(R(g), pxContext);
    g->isDelete = g->isMoving = g->isLanded = 0;
    g->nBombTicks = 0;
    g->tGroundNormal = Vector3{0.0f, 0.0f, 1.0f};
    g->Position = g->tFallPos = Vector3d{0, 0, 0};
    g->tVelocity = g->tModelOffset = Vector3{0.0f, 0.0f, 0.0f};
    g->vAcceleration = 0.0;
    g->iWeaponID = 12;
    g->zWeaponID[0] = 0;
    snprintf(g->zRespawnTime, sizeof(g->zRespawnTime), "%s", "10 * GAME_FREQUENCY");
    g->nRespawnTime = g->nTicksToRespawn = 0;
    g->iGameItemID = 0;
    // In a multiplayer game every pickup is an item of the session's table from here to its Delete.
    if (Game_GetGameMode() == GAME_GAMEMODE_MULTIPLAYER)
        g->iGameItemID = Slots_Call(PickupNet_GetSlots()->pfCreateGameItem, gunpickup.nPendingItemId, ptQTask,
                                    (int32)GUNPICKUP_ITEM_DATA_SIZE);
    gunpickup.nPendingItemId = 0;
    g->nAmmoInClip = 0;
    g->anAmmoForFiretype[0] = g->anAmmoForFiretype[1] = 0;
    g->isPickupRequested = 0;
    g->nDropSerial = 0;
}

// The pickup joins the list the first time it is set up (by its object file or GunPickup_Create).
static void GunPickup_UpdateInternalDataHandler(QTask* ptQTask, void*) {
    GunPickup* g = reinterpret_cast<GunPickup*>(ptQTask);
    g->iWeaponID = g->zWeaponID[0] ? Script_EvaluateInt(g->zWeaponID) : WEAPON_ID_UNDEFINED;
    if (g->nRespawnTime != -1) g->nRespawnTime = Script_EvaluateInt(g->zRespawnTime);
    g->tFallPos = g->Position;
    WeaponType* w = WeaponType_Get(g->iWeaponID);
    if (w) {
        WeaponTypeAmmoInfo tInfo;
        WeaponType_GetAmmoInfo(&tInfo, w);
        if (w->eCategory == 4 || w->eCategory == 8) {
            g->nAmmoInClip = 1;
            g->anAmmoForFiretype[0] = 1;
        } else {
            g->nAmmoInClip = tInfo.atSlot[0].nAmount;
            g->anAmmoForFiretype[0] = 0;
        }
        g->anAmmoForFiretype[1] = tInfo.atSlot[1].nAmount;
        LODVirModel* ptModel = PlacedModel_Find(w->zFixedModel, (int32)sizeof(w->zFixedModel));
        if (ptModel != M(g)->ptModel) RigidDynCubeObj_SelectModel(R(g), ptModel);
    }
    Place(g);
    QTaskList* ptList = ObjectEvents_GetList(OBJECTLIST_PICKUPS);
    if (ptList && !QTaskList_Find(ptList, ptQTask, nullptr) && !g->isDelete) JoinPickupList(g);
}

// Where the bomb goes back to: the first spawn point of the attacking team's first spawn area
// under objective 1.
static int FindBombSpawn(Vector3d* ptOut) {
    NetObjective* ptObjective = NetMission_FindObjective(1);
    if (!ptObjective) return 0;
    const int32 nTeam = NetMission_GetAttackingTeam();
    for (QTask* c = QTask_GetFirstChild(&ptObjective->tQTask); c; c = QTask_GetNextSibling(c)) {
        SpawnArea* a = SpawnArea_From(c);
        if (!a || SpawnArea_GetTeam(a) != nTeam) continue;
        for (QTask* p = QTask_GetFirstChild(c); p; p = QTask_GetNextSibling(p)) {
            if (QTask_GetType(p) != SpawnPoint_GetTaskType()) continue;
            SpawnPoint_GetPosition(reinterpret_cast<SpawnPoint*>(p), nullptr, ptOut);
            return 1;
        }
        return 0;  // the first area of the team has no point
    }
    return 0;
}

// The multiplayer bomb lying (or falling) for the server's "bombrepostime" seconds goes back to
// the attackers once: the count stops one past the moment, so it never comes round again.
void GunPickup_RunBombRules(GunPickup* g) {
    if (Game_GetGameMode() != GAME_GAMEMODE_MULTIPLAYER || !IsC4(g)) return;
    // The C4 charge's marker stands over it where it lies.
    NetMission_PlaceBombMarker(&M(g)->tDynCubeObj.tQObj.tPosition);
    const int32 T = NetConfig_tSettings.nBombReposTime;
    if (T <= 0 || T > GUNPICKUP_MAX_BOMB_REPOS) return;
    const int32 nMoment = 30 * T;
    if (g->nBombTicks < nMoment + 1) g->nBombTicks++;
    if (g->nBombTicks != nMoment) return;
    Vector3d tSpawn;
    if (!FindBombSpawn(&tSpawn)) {
        // The game used to end here; the bomb stays where it lies instead.
        fprintf(stderr, "GunPickup: no spawn area for the attacking team on objective 1; the bomb stays\n");
        return;
    }
    g->Position = Vector3d{tSpawn.vX, tSpawn.vY, tSpawn.vZ + 4096.0};
    g->isMoving = 1;
    Place(g);
    Slots_Call(Game_GetSlots()->pfShowStatusMessage, Language_GetText("mp/Bomb repositioned to spawn area on objective 1"));
}

static void GunPickup_RunHandler(QTask* ptQTask) {
    GunPickup* g = reinterpret_cast<GunPickup*>(ptQTask);
    GunPickup_RunBombRules(g);
    if (g->isMoving) GunPickup_Simulate(g);
    Place(g);
    if (g->isDelete) QTask_Delete(ptQTask);
}

static void GunPickup_DeleteHandler(QTask* ptQTask) {
    GunPickup* g = reinterpret_cast<GunPickup*>(ptQTask);
    if (QTaskList* ptList = ObjectEvents_GetList(OBJECTLIST_PICKUPS)) QTaskList_RemoveIfPresent(ptList, ptQTask);
    if (g->iGameItemID) Slots_Call(PickupNet_GetSlots()->pfFreeGameItem, g->iGameItemID);
    g->iGameItemID = 0;
    RigidDynCubeObj_SelectModel(R(g), nullptr);
    PlacedModel_Remove(R(g), 1);
    QTask_CallBaseHandlerNoContext(ptQTask, gunpickup.eType, QTASK_EVENT_DELETE);
}

static void GunPickup_AnswerZero(QTask*, void* pxContext) {
    if (pxContext) *static_cast<uint8*>(pxContext) = 0;
}

static void GunPickup_UpdateAttachmentHandler(QTask* ptQTask) {
    GunPickup* g = reinterpret_cast<GunPickup*>(ptQTask);
    QTask_CallBaseHandlerNoContext(ptQTask, gunpickup.eType, ModelObj_GetUpdateAttachmentEvent());
    const Vector3d& p = M(g)->tDynCubeObj.tQObj.tPosition;
    g->Position = Vector3d{p.vX - g->tModelOffset.vX, p.vY - g->tModelOffset.vY, p.vZ - g->tModelOffset.vZ};
}

static void GunPickup_GetSaveListHandler(QTask*, void* pxContext) { *(ParamList**)pxContext = gunpickup.ptSaveList; }

static void GunPickup_DeSerializeHandler(QTask* ptQTask, void* pxReader) {
    GunPickup* g = reinterpret_cast<GunPickup*>(ptQTask);
    QTask_CallBaseHandler(ptQTask, gunpickup.eType, Serialize_GetDeSerializeEvent(), pxReader);
    g->Position = M(g)->tDynCubeObj.tQObj.tPosition;
    g->vReach = 0.0f;  // measured again at the next placing
    if (WeaponType* w = WeaponType_Get(g->iWeaponID)) {
        LODVirModel* ptModel = PlacedModel_Find(w->zFixedModel, (int32)sizeof(w->zFixedModel));
        if (ptModel != M(g)->ptModel) RigidDynCubeObj_SelectModel(R(g), ptModel);
    }
}

static void GunPickup_SetPositionHandler(QTask*, void*) {}

// "NetworkGI-GetItemData": the pickup's data for the server's table.
static void GunPickup_GetItemDataHandler(QTask* ptQTask, void* pxContext) {
    const PickupNetItemBytes* b = static_cast<const PickupNetItemBytes*>(pxContext);
    if (!b || !b->pData || b->nSize < GUNPICKUP_ITEM_DATA_SIZE) return;
    GunPickup_WriteNetItemData(reinterpret_cast<GunPickup*>(ptQTask), b->pData);
}

// An event the session also uses: found by name, else made here.
static uint16 GunPickup_SharedEvent(const char* zName) {
    const int32 n = QTask_FindEvent(zName, 1);
    return n >= 0 ? (uint16)n : QTask_NewQTaskEvent(0, zName);
}

/*
==============================================================================
REGISTRATION
==============================================================================
*/
// The player's pickup walk of every tick, and the pickups cleared before a saved game loads.
static const PlayerStepSlots gunpickup_tPlayerSlots = [] {
    PlayerStepSlots t = {};
    t.pfUpdatePickups = HumanPlayer_UpdatePickups;
    return t;
}();
static const GameSlots gunpickup_tGameSlots = [] {
    GameSlots t = {};
    t.pfDeletePickups = GunPickup_DeleteAll;
    return t;
}();

void GunPickup_RegisterTaskType(void) {
    gunpickup.eGetItemData = GunPickup_SharedEvent("NetworkGI-GetItemData");
    static const ParamField atFields[] = {
        PARAM_FIELD("Position", ObjectPos, GunPickup, Position, PARAM_FLAGS_ALL),
        PARAM_FIELD("Orientation", Real32x9, GunPickup, tInterior.tRigid.tModelObj.tOrientation, PARAM_FLAGS_ALL),
        PARAM_FIELD("ID", String32, GunPickup, zWeaponID, PARAM_FLAGS_ALL),
        PARAM_FIELD("Respawn Time", String32, GunPickup, zRespawnTime, PARAM_FLAGS_ALL),
    };
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, GunPickup_CreateHandler},
        {QTASK_EVENT_RUN, GunPickup_RunHandler},
        {QTASK_EVENT_DELETE, GunPickup_DeleteHandler},
        {TaskParams_GetUpdateInternalDataEvent(), GunPickup_UpdateInternalDataHandler},
        {ObjectEvents_GetEvent(OBJECTEVENT_OBJECT_COLLISION_EVALUATE), GunPickup_AnswerZero},
        {ObjectEvents_GetEvent(OBJECTEVENT_GET_NEXT_Z_EVALUATE), GunPickup_AnswerZero},
        {ObjectEvents_GetEvent(OBJECTEVENT_PICKUP), GunPickup_PickupHandler},
        {QTASK_EVENT_SETPOSITION, GunPickup_SetPositionHandler},
        {ModelObj_GetUpdateAttachmentEvent(), GunPickup_UpdateAttachmentHandler},
        {Serialize_GetSerializeParameterListEvent(), GunPickup_GetSaveListHandler},
        {Serialize_GetDeSerializeEvent(), GunPickup_DeSerializeHandler},
        {gunpickup.eGetItemData, GunPickup_GetItemDataHandler},
    };
    static const TaskTypeEvent atEvents[] = {{&gunpickup.eEvent, "GunPickup", 1}};
    const TaskTypeDesc tDesc = {"GunPickup", (int32)sizeof(GunPickup), SectorInteriorObject_GetTypeId(),
                                TASKTYPEDESC_TABLE(atFields), TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_NO_CHILDREN,
                                &gunpickup.ptList, TASKTYPEDESC_TABLE(atEvents)};
    gunpickup.eType = TaskTypeDesc_Register(&tDesc);
    static const ParamField atSave[] = {
        PARAM_FIELD("nAmmoInClip", Int32, GunPickup, nAmmoInClip, PARAM_FLAGS_ALL),
        PARAM_FIELD_ARRAY(2, "anAmmoForFiretype", Int32, GunPickup, anAmmoForFiretype, PARAM_FLAGS_ALL),
        PARAM_FIELD("tFallPos", ObjectPos, GunPickup, tFallPos, PARAM_FLAGS_ALL),
        PARAM_FIELD("tVelocity", Real32x3, GunPickup, tVelocity, PARAM_FLAGS_ALL),
        PARAM_FIELD("vAcceleration", Real64, GunPickup, vAcceleration, PARAM_FLAGS_ALL),
        PARAM_FIELD("iWeaponID", Int32, GunPickup, iWeaponID, PARAM_FLAGS_ALL),
        PARAM_FIELD("zWeaponID", String32, GunPickup, zWeaponID, PARAM_FLAGS_ALL),
        PARAM_FIELD("iGameItemID", Int16, GunPickup, iGameItemID, PARAM_FLAGS_ALL),
        PARAM_FIELD("zRespawnTime", String32, GunPickup, zRespawnTime, PARAM_FLAGS_ALL),
        PARAM_FIELD("nRespawnTime", Int32, GunPickup, nRespawnTime, PARAM_FLAGS_ALL),
        PARAM_FIELD("nTicksToRespawn", Int32, GunPickup, nTicksToRespawn, PARAM_FLAGS_ALL),
        PARAM_FIELD("isDelete", Bool8, GunPickup, isDelete, PARAM_FLAGS_ALL),
        PARAM_FIELD("isMoving", Bool8, GunPickup, isMoving, PARAM_FLAGS_ALL),
        PARAM_FIELD("isLanded", Bool8, GunPickup, isLanded, PARAM_FLAGS_ALL),
    };
    gunpickup.ptSaveList = LevelObject_NewSaveList(InteriorPos_GetParameterList(), TASKTYPEDESC_TABLE(atSave));
    PlayerStep_InstallSlots(&gunpickup_tPlayerSlots);
    Game_InstallSlots(&gunpickup_tGameSlots);
}

void GunPickup_UnregisterTaskType(void) {
    Game_RemoveSlots(&gunpickup_tGameSlots);
    PlayerStep_RemoveSlots(&gunpickup_tPlayerSlots);
    ParamList_Free(gunpickup.ptSaveList);
    gunpickup.ptSaveList = nullptr;
    TaskTypeDesc_Unregister(&gunpickup.eType);
}
