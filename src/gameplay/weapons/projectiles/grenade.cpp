// Thrown grenades, their parameters, the 'UPGR' update and flash-bangs (see grenade.h). A grenade
// is in the grenade list and the explosives list from Create to Delete; the throw refuses a
// grenade that neither list has room for.
#include "gameplay/weapons/projectiles/grenade.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/datascript.h"
#include "app/levelqtaskid.h"
#include "app/serialize.h"
#include "app/tagitem.h"
#include "app/taskparams.h"
#include "app/tasktypedesc.h"
#include "app/timer.h"
#include "base/error.h"
#include "base/qmath.h"
#include "base/qreference.h"
#include "game/data/weapontype.h"
#include "game/game.h"
#include "game/gameservices.h"
#include "game/gameslots.h"
#include "gameplay/ai/brain/aievent.h"
#include "gameplay/humans/human.h"
#include "gameplay/objects/effects/smoke.h"
#include "gameplay/weapons/effects/bulletholerequest.h"
#include "gameplay/weapons/fire/firetype.h"
#include "gameplay/weapons/fire/projectilelauncher.h"
#include "gameplay/weapons/handler/weaponhandler.h"
#include "gameplay/weapons/handler/weaponnet.h"
#include "gameplay/weapons/projectiles/explosion.h"
#include "gameplay/weapons/projectiles/grenadeupdate.h"
#include "gameplay/weapons/projectiles/impactgrenade.h"
#include "render/mtp.h"
#include "script/script.h"
#include "sound/soundsys.h"
#include "task/qtasklist.h"
#include "world/particle2d.h"
#include "world/physics/physicsobjtype.h"
#include "world/world.h"
#include "world/worldquery.h"

// The AI events of a grenade in flight and of its landing (the brain's numbering).
#ifndef AIEVENT_GRENADETHROWN
#define AIEVENT_GRENADETHROWN 16
#endif
#ifndef AIEVENT_GRENADELAND
#define AIEVENT_GRENADELAND 17
#endif

SLOTS_DEFINE(GrenadeNet, GrenadeNetSlots, GRENADENET_SLOTS)

// The cloud of a smoke grenade: a slow grey column of 30 particles that drift out over a metre.
static const SmokeSettings grenade_tSmoke = {
    0.5f, 0.0f, 30, 1.0f, 3.1415927f, 0.1f, 0.5f, {0.5f, 0.5f, 0.5f}, 4.0f, 2.0f, 0, 3, 1.0f, 0.6f, 0.0f, 0.0f, 1.0f, 6.0};

static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
    uint16 eParameters = QTASK_TYPE_UNDEFINED;
    uint16 eHeldTime = QTASK_TYPE_UNDEFINED;
    uint16 eSmokeArea = QTASK_TYPE_UNDEFINED;
    uint16 eUpdateEvent = QTASK_TYPE_UNDEFINED;
    QTaskList* ptList = nullptr;
    ParamList* ptParameterList = nullptr;
    uint8 nNextNetId = 0;
} grenade;

static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
    uint16 eEvent = QTASK_TYPE_UNDEFINED;
    GameSprite* ptSprite = nullptr;
    GameTexture* ptBurn = nullptr;
} flashbang;

uint16 Grenade_GetTaskType(void) { return grenade.eType; }
uint16 GrenadeParameters_GetTaskType(void) { return grenade.eParameters; }
uint16 Grenade_GetHeldTimeEvent(void) { return grenade.eHeldTime; }
uint16 Grenade_GetSmokeAreaEvent(void) { return grenade.eSmokeArea; }
uint16 FlashBang_GetTaskType(void) { return flashbang.eType; }
uint16 FlashBang_GetEvent(void) { return flashbang.eEvent; }

static Grenade* AsGrenade(QTask* ptQTask) { return reinterpret_cast<Grenade*>(ptQTask); }
static QTask* GrenadeTask(Grenade* g) { return &g->tPhysics.tRigid.tModelObj.tDynCubeObj.tQObj.tQTask; }
static ModelObj* GrenadeModel(Grenade* g) { return &g->tPhysics.tRigid.tModelObj; }
static Vector3d* GrenadePosition(Grenade* g) { return &g->tPhysics.tRigid.tModelObj.tDynCubeObj.tQObj.tPosition; }
static World* Grenade_World(void) { return Game_GetWorld() ? Game_GetWorld() : World_ptCurrentWorld; }
static int32 Grenade_Now(void) { return (int32)Timer_GetTime(); }
static const WeaponNetSlots* Net(void) { return WeaponNet_GetSlots(); }

static void Grenade_Log(const char* zText) {
    if (Net()->pfLog)
        Net()->pfLog(zText);
    else
        Error_Warning("%s", zText);
}

uint8 Grenade_NextNetId(void) {
    const uint8 n = grenade.nNextNetId;
    grenade.nNextNetId = (uint8)((n + 1) % GRENADE_NET_IDS);
    return n;
}
void Grenade_ResetNetId(void) { grenade.nNextNetId = 0; }

int32 Grenade_GetCount(void) { return grenade.ptList ? grenade.ptList->nCount : 0; }

Grenade* Grenade_FindByNetId(int32 nNetId) {
    if (!grenade.ptList) return nullptr;
    for (int32 i = 0; i < grenade.ptList->nCount; i++) {
        Grenade* g = AsGrenade(grenade.ptList->aptQTask[i]);
        if (g->nNetId == nNetId) return g;
    }
    return nullptr;
}

void Grenade_FlushAll(void) {
    while (grenade.ptList && grenade.ptList->nCount > 0) QTask_Delete(grenade.ptList->aptQTask[grenade.ptList->nCount - 1]);
    ImpactGrenade_FlushAll();
}

/*
==============================================================================
THE THROW
==============================================================================
*/
float Grenade_ThrowFactor(const Matrix3* ptAim, float vIdealAngle, float vGamma) {
    const float vPi = 3.14159265f;
    const float ideal = vIdealAngle / 180.0f;
    float a = 0.0f, vBeta = 0.0f, vGammaAngle = 0.0f;
    Math_MatrixToAngles(ptAim, &a, &vBeta, &vGammaAngle);
    // Folded so that b is the aim's angle from straight down, in half turns.
    if (a >= vPi / 2.0f && a < vPi)
        a = vPi - a;
    else if (a >= vPi && a < 3.0f * vPi / 2.0f)
        a = 2.0f * vPi - (a - vPi);
    if (a <= vPi / 2.0f) a = a + 2.0f * vPi;
    const float b = (a - 3.0f * vPi / 2.0f) / vPi;
    if (ideal <= 0.0f) return 1.0f;
    const float c = b < 0.0f ? 0.0f : std::fmin(b, ideal);
    return std::pow(c / ideal, vGamma);
}

// The grenade list and the explosives list must both have room; a throw beyond them is refused
// (a long round or an automatic launcher reaches the limits) instead of ending the program.
static int Grenade_HasRoom(void) {
    const QTaskList* ptExplosives = ObjectEvents_GetExplosivesList();
    if (grenade.ptList && grenade.ptList->nCount >= grenade.ptList->nCapacity) {
        Grenade_Log("Grenade refused: 255 grenades are already live\n");
        return 0;
    }
    if (ptExplosives && ptExplosives->nCount >= ptExplosives->nCapacity) {
        Grenade_Log("Grenade refused: 128 explosives are already live\n");
        return 0;
    }
    return grenade.ptList != nullptr;
}

static const char* Grenade_ModelName(WeaponType* ptWeaponType) {
    if (!ptWeaponType) return "";
    TagItem* ptTag = TagItem_Find(&ptWeaponType->tQTask, "ProjectileModel");
    if (!ptTag) return "";
    return ptTag->uValue.zValue256[0] ? ptTag->uValue.zValue256 : ptWeaponType->zFixedModel;
}

Grenade* Grenade_CreateProjectile(QTask* ptParent, uint8 nNetId, QTask* ptThrower, const double* pvOrigin,
                                  const Matrix3* ptOrientation, const float* pvVelocity, WeaponType* ptWeaponType,
                                  int32 nFuse) {
    if (!ptParent || grenade.eType == QTASK_TYPE_UNDEFINED || !Grenade_HasRoom()) return nullptr;
    Grenade* g = AsGrenade(QTask_New(ptParent, grenade.eType, nullptr, __FILE__, __LINE__));
    g->nNetId = nNetId;
    g->ptWeaponType = ptWeaponType;
    const double avTangent[3] = {pvVelocity[0] / 1000.0, pvVelocity[1] / 1000.0, pvVelocity[2] / 1000.0};
    Spline_Initialize(&g->tSpline, pvOrigin, avTangent, pvOrigin, avTangent, 100, Grenade_Now());
    g->ptThrowerRef = ptThrower ? QTaskRef_New(ptThrower, __FILE__, __LINE__) : nullptr;
    ModelObj* m = GrenadeModel(g);
    const char* zModel = Grenade_ModelName(ptWeaponType);
    LODVirModel* ptModel = zModel[0] ? MTP_GetVirModel(zModel) : nullptr;
    if (ptModel) ModelObj_SetModel(ptModel, m, 0);
    PhysicsObj_InitBody(&g->tPhysics);
    g->nFuse = nFuse < 0 ? 0 : nFuse;
    const Vector3d tOrigin = {pvOrigin[0], pvOrigin[1], pvOrigin[2]};
    World* ptWorld = Grenade_World();
    m->tDynCubeObj.tQObj.tPosition = tOrigin;
    if (ptWorld && DynCubeObj_IsRegistered(&m->tDynCubeObj))
        World_MoveObject(ptWorld, &m->tDynCubeObj, &tOrigin, RigidDynCubeObj_GetRadius(&g->tPhysics.tRigid));
    PhysicsObj_SetPhysicsType(ptWeaponType ? PhysicsObjType_Find(ptWeaponType->zFixedModel) : nullptr, &g->tPhysics);
    g->tPhysics.tBody.vVelocity = Vector3{pvVelocity[0], pvVelocity[1], pvVelocity[2]};
    if (ptOrientation) m->tOrientation = *ptOrientation;
    g->tPhysics.tLastPosition = tOrigin;
    if (Game_GetGameMode() == GAME_GAMEMODE_MULTIPLAYER) {
        for (int32 i = 0; i < 3; i++) {
            g->avSplinePos[i] = g->avUpdatePos[i] = pvOrigin[i];
            g->avSplineVelocity[i] = g->avPrevVelocity[i] = g->avUpdateVelocity[i] = 4.5 * pvVelocity[i];
        }
    }
    return g;
}

// "Weapon_CreateProjectile": the launcher's throw, its speed by the aim's angle.
static void Grenade_OnCreateProjectile(QTask*, void* pxContext) {
    const WeaponProjectileRequest* r = static_cast<const WeaponProjectileRequest*>(pxContext);
    if (!r || !r->pvOrigin || !r->ptAim) return;
    const GrenadeParameters* p = reinterpret_cast<const GrenadeParameters*>(r->ptParameters);
    const float vIdeal = p ? p->vIdealAngle : 120.0f, vGamma = p ? p->vGamma : 1.0f;
    const float vSpeed = Grenade_ThrowFactor(r->ptAim, vIdeal, vGamma) * r->vSpeed * 4096.0f / 30.0f;
    float av[3];
    Vector3 tForward;
    Matrix3_GetColumnY(&tForward, r->ptAim);
    av[0] = vSpeed * tForward.vX + (r->pvMotion ? r->pvMotion[0] : 0.0f);
    av[1] = vSpeed * tForward.vY + (r->pvMotion ? r->pvMotion[1] : 0.0f);
    av[2] = vSpeed * tForward.vZ + (r->pvMotion ? r->pvMotion[2] : 0.0f);
    const uint8 nId = r->nItemId >= 0 && r->nItemId < GRENADE_NET_IDS ? (uint8)r->nItemId : Grenade_NextNetId();
    Grenade_CreateProjectile(Level_GetCurrentDynamic(), nId, r->ptWeaponObject, r->pvOrigin, r->ptAim, av,
                             r->ptWeaponType, r->nFuse);
}

/*
==============================================================================
DETONATION
==============================================================================
*/
// The kind of the grenade's physics object type (normal without one).
static int32 Grenade_Kind(Grenade* g) {
    const PhysicsObjType* t = g->tPhysics.ptPhysicsType;
    if (!t || !t->pxTypeBlock) return GRENADE_EXPLOSIONTYPE_NORMAL;
    return static_cast<const GrenadePhysicsType*>(t->pxTypeBlock)->eKind;
}

// The parameters of the weapon type's primary fire slot when it is a launcher of grenades.
static const GrenadeParameters* Grenade_Parameters(const WeaponType* ptType) {
    if (!ptType || ptType->atSlot[0].eFireType != ProjectileLauncher_GetTaskType()) return nullptr;
    QTask* ptLauncher = ptType->atSlot[0].ptParameters ? static_cast<QTask*>(QReference_GetObjectOrNull(ptType->atSlot[0].ptParameters)) : nullptr;
    const ProjectileLauncher* l = reinterpret_cast<const ProjectileLauncher*>(ptLauncher);
    if (!l || l->eProjectileType != grenade.eType) return nullptr;
    QTask* ptParameters = ProjectileLauncher_GetProjectileParameters(l);
    if (!ptParameters || QTask_GetType(ptParameters) != grenade.eParameters) return nullptr;
    return reinterpret_cast<const GrenadeParameters*>(ptParameters);
}

static QTask* Grenade_Thrower(Grenade* g) {
    return g->ptThrowerRef ? static_cast<QTask*>(QReference_GetObjectOrNull(g->ptThrowerRef)) : nullptr;
}

static void Grenade_AIEvent(Grenade* g, int32 eType, int32 nPriority, float vRange) {
    AIEvent tEvent{};
    tEvent.eType = eType;
    tEvent.eSenderTeam = -1;
    tEvent.nPriority = nPriority;
    tEvent.vRange = vRange;
    tEvent.tPosition = *GrenadePosition(g);
    tEvent.ptPayload = GrenadeTask(g);
    HumanAI_BroadcastEvent(&tEvent);
}

static void Grenade_PlaySound(const char* zName, const Vector3d* ptPosition) {
    QTask* ptSound = SoundSys_CreateSound(zName, Level_GetCurrentDynamic());
    if (ptSound) Sound_SetPosition(ptSound, &ptPosition->vX);
}

// At 0: the ground under the grenade, then its kind's effect. 1 when the grenade is gone.
static int Grenade_Detonate(Grenade* g) {
    World* ptWorld = Grenade_World();
    TraceResult tGround{};
    const Vector3d tAt = *GrenadePosition(g);
    if (ptWorld) {
        const double vLength = -5.5 * 4096.0;
        PhysicsObjFilterContext tFilter = {0, GrenadeTask(g)};
        World_ProbeNextZ2(ptWorld, &tAt, &vLength, &tGround, 1, ObjectEvents_GetEvent(OBJECTEVENT_GET_NEXT_Z_EVALUATE),
                          &tFilter, 0xFFFFFFFFu);
    }
    const TraceResult* ptGround = tGround.isHit ? &tGround : nullptr;
    switch (Grenade_Kind(g)) {
        case GRENADE_EXPLOSIONTYPE_NORMAL: {
            const GrenadeParameters* p = Grenade_Parameters(g->ptWeaponType);
            ExplosionParams e{};
            e.ptPosition = &tAt;
            e.nExplosions = 1;
            e.nDelay = 1;
            e.vDamage = p ? p->vDamage : 1.0f;
            e.vRadius = p ? p->vRadius * 4096.0f : 20480.0f;
            e.vFalloff = p ? p->vFalloff * 4096.0f : 0.0f;
            e.vScorchSize = 6144.0f;
            e.nFragments = 3;
            e.nFireballs = 1;
            e.ptHit = ptGround;
            e.zFragmentModel = "1009_01_1";
            e.zSound = "explo_grenade";
            e.eAIEvent = AIEVENT_EXPLOSION;
            e.nAIPriority = 1026;
            e.vAIRange = 204800.0f;
            e.ptSource = Grenade_Thrower(g);
            e.eFalloffType = 1;
            Explosion_Create(&e);
            QTask_Delete(GrenadeTask(g));
            return 1;
        }
        case GRENADE_EXPLOSIONTYPE_FLASHBANG: {
            QTask* ptThrower = Grenade_Thrower(g);
            const int32 eTeam = ptThrower && Human_IsHuman(ptThrower) ? Human_From(ptThrower)->eTeam : -1;
            FlashBang_Create(&tAt.vX, ptGround, GRENADE_FLASH_RANGE, GRENADE_FLASH_RANGE, eTeam);
            QTask_Delete(GrenadeTask(g));
            return 1;
        }
        case GRENADE_EXPLOSIONTYPE_SMOKE: {
            if (!g->ptSmokeRef && g->nSmokeTicks == 0) {
                Grenade_PlaySound("explo_smoke", &tAt);
                QTask* ptSmoke = Smoke_Create(GrenadeTask(g), &tAt, &grenade_tSmoke);
                g->ptSmokeRef = ptSmoke ? QTaskRef_New(ptSmoke, __FILE__, __LINE__) : nullptr;
                g->nSmokeTicks = 1;
                return 0;
            }
            g->nSmokeTicks++;
            if (g->nSmokeTicks % 30 == 0 && ptWorld)
                World_QuerySphere(ptWorld, &tAt, 12288.0f, grenade.eSmokeArea, GrenadeTask(g), 0x20000000u);
            QTask* ptSmoke = g->ptSmokeRef ? static_cast<QTask*>(QReference_GetObjectOrNull(g->ptSmokeRef)) : nullptr;
            if (g->nSmokeTicks == GRENADE_SMOKE_STOP_TICKS && ptSmoke) Smoke_SetGenerateFactor(ptSmoke, 0.0);
            if (g->nSmokeTicks >= GRENADE_SMOKE_END_TICKS) {
                if (ptSmoke) QTask_Delete(ptSmoke);
                QTask_Delete(GrenadeTask(g));
                return 1;
            }
            return 0;
        }
        default: return 0;  // lies there
    }
}

/*
==============================================================================
NETWORK
==============================================================================
*/
void Grenade_MakeUpdate(const Grenade* g, const Vector3d* ptChange, GrenadeUpdate* u) {
    memset(u, 0, sizeof(*u));
    u->nTime = Net()->pfGetNetTime ? (int32)Net()->pfGetNetTime() : 0;
    const Vector3d& p = g->tPhysics.tRigid.tModelObj.tDynCubeObj.tQObj.tPosition;
    u->avPosition[0] = p.vX, u->avPosition[1] = p.vY, u->avPosition[2] = p.vZ;
    u->avVelocity[0] = (float)(ptChange->vX * 30.0);
    u->avVelocity[1] = (float)(ptChange->vY * 30.0);
    u->avVelocity[2] = (float)(ptChange->vZ * 30.0);
    u->nNetId = (uint8)g->nNetId;
    u->nFuse = (uint16)(g->nFuse < 0 ? 0 : (g->nFuse > 0xFFFF ? 0xFFFF : g->nFuse));
    u->nContact = g->tPhysics.nContactsLastStep ? 1 : 0;
}

int Grenade_ReceiveUpdate(const uint8* pBody, int32 nSize, int32 nNow) {
    GrenadeUpdate u;
    if (!GrenadeUpdate_Read(pBody, nSize, &u)) return 0;
    Grenade* g = Grenade_FindByNetId(u.nNetId);
    if (!g) {
        Grenade_Log("Received GrenadeUpdatePacket with unknown TaskID, throwing it...\n");
        return 0;
    }
    const int32 nLocal = Net()->pfGetNetTime ? (int32)Net()->pfGetNetTime() : u.nTime;
    double vAge = (double)(nLocal - u.nTime) / 1000.0;
    if (vAge < 0.0) vAge = 0.0;
    double avStart[3], avStartTangent[3], avEndTangent[3];
    for (int32 i = 0; i < 3; i++) {
        g->avPrevVelocity[i] = g->avSplineVelocity[i];
        g->avUpdatePos[i] = u.avPosition[i] + (double)u.avVelocity[i] * (vAge + 0.15);
        g->avUpdateVelocity[i] = u.avVelocity[i];
        avEndTangent[i] = u.avVelocity[i] / 1000.0;
    }
    if (g->tSpline.nDuration > 0) {
        Spline_Read(&g->tSpline, nNow, SPLINE_READ_AUTOMATIC, avStart, avStartTangent);
    } else {
        for (int32 i = 0; i < 3; i++) avStart[i] = g->avUpdatePos[i], avStartTangent[i] = avEndTangent[i];
    }
    Spline_Initialize(&g->tSpline, avStart, avStartTangent, g->avUpdatePos, avEndTangent, GRENADE_UPDATE_MS, nNow);
    g->nFuse = u.nFuse;
    g->tPhysics.nContactsLastStep = u.nContact;
    g->nUpdateTime = u.nTime;
    return 1;
}

// The manager raises the message's event on itself with the transport's record.
static void Grenade_OnNetMessage(QTask*, void* pxContext) {
    int32 nSender = -1, nLength = 0;
    const uint8* pMessage = nullptr;
    if (!Net()->pfReadEvent || !Net()->pfReadEvent(pxContext, &nSender, &pMessage, &nLength)) return;
    // The message from its sender field: 8 bytes of head, then the body.
    if (nLength <= 8) return;
    Grenade_ReceiveUpdate(pMessage + 8, nLength - 8, Grenade_Now());
}

static void Grenade_IgnoreNetMessage(QTask*, void*) {}

static void Grenade_SendUpdate(Grenade* g) {
    const GrenadeNetSlots* s = GrenadeNet_GetSlots();
    if (!s->pfSendToClients) return;
    GrenadeUpdate u;
    Grenade_MakeUpdate(g, &g->tPhysics.vMotionDelta, &u);
    uint8 aBody[GRENADEUPDATE_SIZE];
    GrenadeUpdate_Write(&u, aBody);
    s->pfSendToClients(aBody, GRENADEUPDATE_SIZE);
}

/*
==============================================================================
HANDLERS
==============================================================================
*/
static void Grenade_CreateHandler(QTask* ptQTask, void*) {
    Grenade* g = AsGrenade(ptQTask);
    g->isBounceSounded = 0;
    g->nBounceTick = Level_GetTicks();
    g->ptThrowerRef = g->ptSmokeRef = nullptr;
    g->ptWeaponType = nullptr;
    g->nSmokeTicks = 0;
    g->nUpdateTime = -1;
    g->nContactTime = 0;
    g->nNextUpdateTime = Grenade_Now() + GRENADE_UPDATE_MS;
    Spline_Reset(&g->tSpline);
    World* ptWorld = Grenade_World();
    RigidDynCubeObj_InitInstance(&g->tPhysics.tRigid, ptWorld);
    PhysicsObj_InitBody(&g->tPhysics);
    const Vector3d tOrigin = {0.0, 0.0, 0.0};
    if (ptWorld)
        World_AddObject(ptWorld, &g->tPhysics.tRigid.tModelObj.tDynCubeObj, &tOrigin,
                        RigidDynCubeObj_GetRadius(&g->tPhysics.tRigid), g->tPhysics.tRigid.nRegisterKind);
    QTaskList_Add(grenade.ptList, ptQTask);
    QTaskList_Add(ObjectEvents_GetExplosivesList(), ptQTask);
}

static void Grenade_DeleteHandler(QTask* ptQTask) {
    Grenade* g = AsGrenade(ptQTask);
    QReference_DeleteAndClear(&g->ptThrowerRef, &QTask_tQTaskRefMemPool);
    QReference_DeleteAndClear(&g->ptSmokeRef, &QTask_tQTaskRefMemPool);
    PhysicsObj_Release(&g->tPhysics);
    ModelObj* m = GrenadeModel(g);
    if (m->ptWorld && DynCubeObj_IsRegistered(&m->tDynCubeObj)) World_RemoveObject(m->ptWorld, &m->tDynCubeObj);
    QTaskList_Remove(grenade.ptList, ptQTask);
    QTaskList_Remove(ObjectEvents_GetExplosivesList(), ptQTask);
}

static void Grenade_Move(Grenade* g, const double* pvPosition) {
    ModelObj* m = GrenadeModel(g);
    const Vector3d t = {pvPosition[0], pvPosition[1], pvPosition[2]};
    if (m->ptWorld && DynCubeObj_IsRegistered(&m->tDynCubeObj))
        World_MoveObject(m->ptWorld, &m->tDynCubeObj, &t, RigidDynCubeObj_GetRadius(&g->tPhysics.tRigid));
    else
        m->tDynCubeObj.tQObj.tPosition = t;
}

static void Grenade_RunHandler(QTask* ptQTask) {
    Grenade* g = AsGrenade(ptQTask);
    const int32 eKind = Grenade_Kind(g);
    if (g->nFuse < 0) g->nFuse = 0;
    if (g->nFuse != 0) {
        g->nFuse--;
    } else if (Grenade_Detonate(g)) {
        return;
    }
    // 4. The AI's warning, every fifth tick of the fuse.
    if (eKind == GRENADE_EXPLOSIONTYPE_NORMAL && g->nFuse % 5 == 0) Grenade_AIEvent(g, AIEVENT_GRENADETHROWN, 1, -1.0f);
    // 5. The bounce sound, once a contact.
    const int isContact = g->tPhysics.nContactsLastStep != 0;
    if (isContact && !g->isBounceSounded) {
        Grenade_PlaySound("grenade_bnc_1", GrenadePosition(g));
        if (eKind == GRENADE_EXPLOSIONTYPE_NORMAL) Grenade_AIEvent(g, AIEVENT_GRENADELAND, 2, 20480.0f);
        g->isBounceSounded = 1;
        g->nBounceTick = Level_GetTicks();
    } else if (!isContact && Level_GetTicks() - g->nBounceTick > 10) {
        g->isBounceSounded = 0;
    }
    // 6, 7. Motion.
    const int isMultiplayer = Game_GetGameMode() == GAME_GAMEMODE_MULTIPLAYER;
    const GrenadeNetSlots* s = GrenadeNet_GetSlots();
    const int isClient = isMultiplayer && s->pfIsClient && s->pfIsClient();
    if (isClient) {
        if (g->nUpdateTime != -1) {
            double avPos[3], avVel[3];
            Spline_Read(&g->tSpline, Grenade_Now(), SPLINE_READ_AUTOMATIC, avPos, avVel);
            for (int32 i = 0; i < 3; i++) g->avSplinePos[i] = avPos[i], g->avSplineVelocity[i] = avVel[i] * 1000.0;
            Grenade_Move(g, avPos);
        }
    } else {
        World* ptWorld = Grenade_World();
        if (ptWorld && !PhysicsObj_IsAtRest(&g->tPhysics)) {
            PhysicsObjFilterContext tFilter = {0, ptQTask};
            PhysicsObj_Step(&g->tPhysics, PHYSICSOBJ_GRAVITY, 1.0f, 0.92f, ptWorld,
                            ObjectEvents_GetEvent(OBJECTEVENT_OBJECT_COLLISION_EVALUATE), &tFilter);
            const int32 nNow = Grenade_Now();
            if (g->tPhysics.nContactsLastStep && nNow - g->nContactTime > GRENADE_UPDATE_MS)
                g->nContactTime = g->nNextUpdateTime = nNow;
        }
        if (isMultiplayer && Grenade_Now() >= g->nNextUpdateTime) {
            g->nNextUpdateTime = Grenade_Now() + GRENADE_UPDATE_MS;
            Grenade_SendUpdate(g);
        }
    }
    // 8. The smoke follows.
    QTask* ptSmoke = g->ptSmokeRef ? static_cast<QTask*>(QReference_GetObjectOrNull(g->ptSmokeRef)) : nullptr;
    if (ptSmoke) Smoke_SetPosition(ptSmoke, GrenadePosition(g));
    // 9.
    QTask_TriggerOptionalEventOnEachChildNoContext(ptQTask, QTASK_EVENT_RUN);
}

// A bullet sets it off on its next tick.
static void Grenade_WeaponHitHandler(QTask* ptQTask, void*) { AsGrenade(ptQTask)->nFuse = 0; }

// Nothing collides with a grenade's own traces.
static void Grenade_NoCollision(QTask*, void* pxContext) {
    if (pxContext) static_cast<PhysicsObjFilterContext*>(pxContext)->bResult = 0;
}

static void Grenade_ParseTypeHandler(QTask*, void* pxContext) {
    DataScriptParseRequest* R = static_cast<DataScriptParseRequest*>(pxContext);
    GrenadePhysicsType* t = static_cast<GrenadePhysicsType*>(R->pxBlock);
    R->nConsumed = 0;
    if (!t || !Script_IsArgumentValid(R->ptArgs, R->nIndex + 1)) return;
    t->vUnused = (float)Script_GetFloatArg(R->ptArgs, R->nIndex);
    t->eKind = Script_GetIntArg(R->ptArgs, R->nIndex + 1);
    R->nConsumed = 2;
}

static void Grenade_TypeSizeHandler(QTask*, void* pxContext) { *static_cast<int32*>(pxContext) = (int32)sizeof(GrenadePhysicsType); }

static void Grenade_DeSerializeDoneHandler(QTask* ptQTask, void*) { QTask_Delete(ptQTask); }

/*
==============================================================================
PARAMETERS
==============================================================================
*/
static float Grenade_TagFloat(QTask* ptContainer, const char* zName, float vDefault, int isRange, float vLow, float vHigh) {
    TagItem* t = ptContainer ? TagItem_Find(ptContainer, zName) : nullptr;
    if (!t && ptContainer) {
        QTask* p = isRange ? TagItem_CreateReal32Ex(zName, ptContainer, vDefault, vLow, vHigh)
                           : TagItem_CreateReal32(zName, ptContainer, vDefault);
        t = reinterpret_cast<TagItem*>(p);
    }
    return t ? t->uValue.vValue : vDefault;
}

static void GrenadeParameters_CreateHandler(QTask* ptQTask, void*) {
    GrenadeParameters* p = reinterpret_cast<GrenadeParameters*>(ptQTask);
    p->eExplosionType = 0;
    p->vIdealAngle = 120.0f;
    p->vGamma = 1.0f;
    p->vDamage = 1.0f;
    p->vRadius = 5.0f;
    p->vFalloff = 0.0f;
}

// "WeaponType-CreateParameters" of `Grenade`: a parameter task without parent from the tags.
static void Grenade_CreateParametersHandler(QTask*, void* pxContext) {
    WeaponTypeParametersRequest* r = static_cast<WeaponTypeParametersRequest*>(pxContext);
    GrenadeParameters* p = reinterpret_cast<GrenadeParameters*>(QTask_New(nullptr, grenade.eParameters, nullptr, __FILE__, __LINE__));
    r->ptResult = &p->tQTask;
    QTask* c = r->ptContainer;
    if (!c) return;
    TagItem* t = TagItem_Find(c, "Explosion Type");
    if (!t) t = reinterpret_cast<TagItem*>(TagItem_CreateInt32Ex("Explosion Type", c, 0, 0, 2));
    p->eExplosionType = t ? t->uValue.nValue : 0;
    p->vIdealAngle = Grenade_TagFloat(c, "Throw Ideal Angle (degrees)", 120.0f, 1, 1.0f, 180.0f);
    p->vGamma = Grenade_TagFloat(c, "Throw Gamma Exponent", 1.0f, 1, 0.01f, 10.0f);
    p->vDamage = Grenade_TagFloat(c, "Explosion Damage Factor", 1.0f, 1, 0.0f, 1.0f);
    p->vRadius = Grenade_TagFloat(c, "Explosion Radius (meters)", 5.0f, 0, 0.0f, 0.0f);
    p->vFalloff = Grenade_TagFloat(c, "Explosion Falloff (meters)", 0.0f, 0, 0.0f, 0.0f);
}

/*
==============================================================================
FLASH-BANGS
==============================================================================
*/
FlashBang* FlashBang_Create(const double* pvPosition, const TraceResult* ptGround, float vRange, float vRange2, int32 eTeam) {
    QTask* ptDynamic = Level_GetCurrentDynamic();
    if (!ptDynamic || flashbang.eType == QTASK_TYPE_UNDEFINED) return nullptr;
    FlashBang* f = reinterpret_cast<FlashBang*>(QTask_New(ptDynamic, flashbang.eType, nullptr, __FILE__, __LINE__));
    memcpy(f->avPosition, pvPosition, sizeof(f->avPosition));
    f->vRange = vRange;
    f->vRange2 = vRange2;
    f->eTeam = eTeam;
    FlashBangRecord tRecord = {f->avPosition, vRange, eTeam};
    QTaskList* ptHumans = Human_GetHumanList();
    // The list is read anew for each human: a handler may change it.
    for (int32 i = 0; ptHumans && i < ptHumans->nCount; i++)
        QTask_TriggerOptionalQTaskEvent(ptHumans->aptQTask[i], flashbang.eEvent, &tRecord);
    if (ptGround) {
        const BulletHoleRequest tScorch = {ptGround, 0, flashbang.ptBurn, 2048.0f};
        BulletHole_Request(&tScorch);
    }
    return f;
}

static void FlashBang_CreateHandler(QTask* ptQTask, void*) {
    FlashBang* f = reinterpret_cast<FlashBang*>(ptQTask);
    f->eTeam = -1;
    const Vector3 tZero = {0.0f, 0.0f, 0.0f}, tColour = {127.0f, 127.0f, 127.0f};
    const Font* ptFont = flashbang.ptSprite ? flashbang.ptSprite->ptFont : nullptr;
    f->ptSparks = reinterpret_cast<QTask*>(Particle2D_CreateSystem(Level_GetCurrentDynamic(), Grenade_World(), ptFont, &tZero,
                                                                   &tColour, 2457.6f, 2457.6f, 819200.0f, 0x1000008u, 20,
                                                                   0.014583333f, 0.0f, 1, nullptr));
}

static void FlashBang_RunHandler(QTask* ptQTask) {
    FlashBang* f = reinterpret_cast<FlashBang*>(ptQTask);
    Particle2DDynCubeObjTask* p = reinterpret_cast<Particle2DDynCubeObjTask*>(f->ptSparks);
    const Vector3d tAt = {f->avPosition[0], f->avPosition[1], f->avPosition[2]};
    for (int32 i = 0; i < 3 && p; i++) {
        const float r1 = (float)(Game_Random() & 0xFFFF) / 65536.0f;
        const float r2 = (float)(Game_Random() & 0xFFFF) / 65536.0f;
        const float r3 = (float)(Game_Random() & 0xFFFF) / 65536.0f;
        const Vector3 tUp = {0.0f, 0.0f, (r1 + 1.0f) * 1.5f * 37.925926f};
        Particle2D_AddParticle(&tUp, p, &tAt, (r2 + 1.0f) * 0.25f, (r3 - 0.5f) * 2.0f * 0.043633234f + 0.020362176f, 0.0f,
                               1.0f, 90, 30);
    }
    Grenade_PlaySound("explo_flash", &tAt);
    QTask_Delete(ptQTask);
}

/*
==============================================================================
REGISTRATION
==============================================================================
*/
static const GameSlots grenade_tGameSlots = [] {
    GameSlots t{};
    t.pfFlushDeletedMissiles = Grenade_FlushAll;
    return t;
}();

void FlashBang_RegisterTaskType(void) {
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, FlashBang_CreateHandler},
        {QTASK_EVENT_RUN, FlashBang_RunHandler},
    };
    static const TaskTypeEvent atEvents[] = {{&flashbang.eEvent, "FlashBang", 1}};
    TaskTypeDesc tDesc = {"FlashBang", (int32)sizeof(FlashBang), QTask_GetBaseType(), TASKTYPEDESC_NONE,
                          TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_NONE, nullptr, TASKTYPEDESC_TABLE(atEvents)};
    tDesc.nPoolBlocks = 4;
    flashbang.eType = TaskTypeDesc_Register(&tDesc);
    flashbang.ptBurn = GameTexture_Request("burn1.tex");
    flashbang.ptSprite = GameSprite_Request("smoke1.spr");
}

void FlashBang_UnregisterTaskType(void) {
    TaskTypeDesc_Unregister(&flashbang.eType);
    flashbang.ptBurn = nullptr;
    flashbang.ptSprite = nullptr;
}

void Grenade_RegisterTaskTypes(void) {
    grenade.ptList = QTaskList_New(GRENADE_MAX);
    grenade.nNextNetId = 0;
    const uint16 eBase = QTaskType_Find("WeaponTypeParameters");
    static const ParamField atFields[] = {
        PARAM_FIELD("Explosion Type", Int32, GrenadeParameters, eExplosionType, PARAM_FLAGS_ALL),
        PARAM_FIELD("Throw Ideal Angle (degrees)", Real32, GrenadeParameters, vIdealAngle, PARAM_FLAGS_ALL),
        PARAM_FIELD("Throw Gamma Exponent", Real32, GrenadeParameters, vGamma, PARAM_FLAGS_ALL),
        PARAM_FIELD("Explosion Damage Factor", Real32, GrenadeParameters, vDamage, PARAM_FLAGS_ALL),
        PARAM_FIELD("Explosion Radius (meters)", Real32, GrenadeParameters, vRadius, PARAM_FLAGS_ALL),
        PARAM_FIELD("Explosion Falloff (meters)", Real32, GrenadeParameters, vFalloff, PARAM_FLAGS_ALL),
    };
    const QTaskHandlerRow atParameterRows[] = {{QTASK_EVENT_CREATE, GrenadeParameters_CreateHandler}};
    const TaskTypeDesc tParameters = {"GrenadeParameters", (int32)sizeof(GrenadeParameters),
                                      eBase != QTASK_TYPE_UNDEFINED ? eBase : QTask_GetBaseType(),
                                      TASKTYPEDESC_TABLE(atFields), TASKTYPEDESC_TABLE(atParameterRows),
                                      TASKFILES_SAVE_NO_CHILDREN, &grenade.ptParameterList};
    static const TaskTypeEvent atEvents[] = {
        {&grenade.eHeldTime, "GetGrenadeHeldTime", 1},
        {&grenade.eSmokeArea, "SmokeArea", 1},
    };
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, Grenade_CreateHandler},
        {QTASK_EVENT_RUN, Grenade_RunHandler},
        {QTASK_EVENT_DELETE, Grenade_DeleteHandler},
        {ObjectEvents_GetEvent(OBJECTEVENT_WEAPON_HIT), Grenade_WeaponHitHandler},
        {ObjectEvents_GetEvent(OBJECTEVENT_OBJECT_COLLISION_EVALUATE), Grenade_NoCollision},
        {ObjectEvents_GetEvent(OBJECTEVENT_GET_NEXT_Z_EVALUATE), Grenade_NoCollision},
        {PhysicsObjType_GetParseEvent(), Grenade_ParseTypeHandler},
        {PhysicsObjType_GetSizeEvent(), Grenade_TypeSizeHandler},
        {WeaponType_GetCreateParametersEvent(), Grenade_CreateParametersHandler},
        {Weapon_GetCreateProjectileEvent(), Grenade_OnCreateProjectile},
        {Serialize_GetDeSerializeDoneEvent(), Grenade_DeSerializeDoneHandler},
    };
    const TaskTypeDesc tGrenade = {"Grenade", (int32)sizeof(Grenade), PhysicsObj_GetTaskType(), TASKTYPEDESC_NONE,
                                   TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_NONE, nullptr, TASKTYPEDESC_TABLE(atEvents)};
    grenade.eType = TaskTypeDesc_Register(&tGrenade);
    grenade.eParameters = TaskTypeDesc_Register(&tParameters);
    Script_RegisterIntConstant("TASKTYPE_GRENADE", grenade.eType);
    Script_RegisterIntConstant("GRENADE_EXPLOSIONTYPE_NORMAL", GRENADE_EXPLOSIONTYPE_NORMAL);
    Script_RegisterIntConstant("GRENADE_EXPLOSIONTYPE_FLASHBANG", GRENADE_EXPLOSIONTYPE_FLASHBANG);
    Script_RegisterIntConstant("GRENADE_EXPLOSIONTYPE_SMOKE", GRENADE_EXPLOSIONTYPE_SMOKE);
    // The update arrives as the event of its code that the session's manager raises on itself
    // (the manager registers the code; the grenades answer it).
    const uint16 eManager = QTaskType_Find("NetManager");
    const int32 nEvent = QTask_FindEvent("NetManager-GMGrenadeUpdate", 1);
    grenade.eUpdateEvent = nEvent >= 0 ? (uint16)nEvent : QTASK_TYPE_UNDEFINED;
    if (eManager != QTASK_TYPE_UNDEFINED && nEvent >= 0)
        QTask_LinkQTaskEventHandler(eManager, grenade.eUpdateEvent, Grenade_OnNetMessage, __FILE__, __LINE__);
    Game_InstallSlots(&grenade_tGameSlots);
}

void Grenade_UnregisterTaskTypes(void) {
    Game_RemoveSlots(&grenade_tGameSlots);
    const uint16 eManager = QTaskType_Find("NetManager");
    if (eManager != QTASK_TYPE_UNDEFINED && grenade.eUpdateEvent != QTASK_TYPE_UNDEFINED)
        QTask_LinkQTaskEventHandler(eManager, grenade.eUpdateEvent, Grenade_IgnoreNetMessage, __FILE__, __LINE__);
    grenade.eUpdateEvent = QTASK_TYPE_UNDEFINED;
    Script_UnregisterSymbol("GRENADE_EXPLOSIONTYPE_SMOKE");
    Script_UnregisterSymbol("GRENADE_EXPLOSIONTYPE_FLASHBANG");
    Script_UnregisterSymbol("GRENADE_EXPLOSIONTYPE_NORMAL");
    Script_UnregisterSymbol("TASKTYPE_GRENADE");
    TaskTypeDesc_Unregister(&grenade.eParameters);
    TaskTypeDesc_Unregister(&grenade.eType);
    QTaskList_Free(grenade.ptList);
    grenade.ptList = nullptr;
}
