// Impact grenades (see impactgrenade.h): the launch, the ballistic tick with its smoke trail, and
// the explosion at the first hit.
#include "gameplay/weapons/projectiles/impactgrenade.h"

#include <cstdio>
#include <cstring>

#include "app/levelqtaskid.h"
#include "app/serialize.h"
#include "app/tagitem.h"
#include "app/taskparams.h"
#include "app/tasktypedesc.h"
#include "base/error.h"
#include "base/qreference.h"
#include "game/data/weapontype.h"
#include "game/game.h"
#include "game/gameservices.h"
#include "gameplay/ai/brain/aievent.h"
#include "gameplay/weapons/fire/firetype.h"
#include "gameplay/weapons/handler/weaponhandler.h"
#include "gameplay/weapons/handler/weaponnet.h"
#include "gameplay/weapons/projectiles/explosion.h"
#include "render/mtp.h"
#include "script/script.h"
#include "task/qtasklist.h"
#include "world/particle2d.h"
#include "world/world.h"
#include "world/worldquery.h"

// The gravity of the path: 0.8 x 9.8 m/s^2 in world units a tick squared.
#define IMPACTGRENADE_GRAVITY 35.68071f
// The share of speed kept each tick: after 30 ticks about 86 percent is left. Together with
// gravity it limits the fall to about 7100 world units a tick, where 35.68 gained equals what the
// drag takes.
#define IMPACTGRENADE_DRAG 0.995f

// State shared by all impact grenades. nLive is raised and lowered only by the create and delete
// handlers, so it follows the tasks however they are made or removed.
static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
    uint16 eParameters = QTASK_TYPE_UNDEFINED;
    ParamList* ptParameterList = nullptr;
    GameSprite* ptSmoke = nullptr;
    int32 nLive = 0;
} impact;

uint16 ImpactGrenade_GetTaskType(void) { return impact.eType; }
uint16 ImpactGrenadeParameters_GetTaskType(void) { return impact.eParameters; }
int32 ImpactGrenade_GetCount(void) { return impact.nLive; }

static ImpactGrenade* AsImpact(QTask* ptQTask) { return reinterpret_cast<ImpactGrenade*>(ptQTask); }
// Prefers the game's own world and falls back to the current one when the game has none.
static World* Impact_World(void) { return Game_GetWorld() ? Game_GetWorld() : World_ptCurrentWorld; }
// Accepts a null reference, so fields that were never filled can be passed straight in.
static QTask* Impact_Ref(QTaskRef* r) { return r ? static_cast<QTask*>(QReference_GetObjectOrNull(r)) : nullptr; }

// The filter of the grenade's trace: the answer byte first, then who is never hit.
struct ImpactGrenadeFilter {
    // 1 lets the trace hit the task being asked, 0 makes it pass through.
    uint8 bResult;
    QTask* ptHandler;
    QTask* ptOwner;
};

// Walks backwards because deleting a grenade takes it off this same list. If one deletion removes
// several entries, say 5 down to 3 at index 4, index 3 is skipped and the walk goes on at 2. The
// list is shared with other explosives, hence the type check.
void ImpactGrenade_FlushAll(void) {
    QTaskList* ptList = ObjectEvents_GetExplosivesList();
    for (int32 i = ptList ? ptList->nCount - 1 : -1; i >= 0; i--) {
        if (i >= ptList->nCount) continue;
        QTask* t = ptList->aptQTask[i];
        if (QTask_GetType(t) == impact.eType) QTask_Delete(t);
    }
}

// Makes the task first and then fills it in, since the create handler sets up the object at the
// world origin with empty references. A level, a registered type, an origin and an aim are
// required; handler, body, owner and parameters may be null. Returns null when refused.
ImpactGrenade* ImpactGrenade_Launch(QTask* ptHandler, QTask* ptBody, QTask* ptOwner, const double* pvOrigin,
                                    const Matrix3* ptAim, float vSpeed, const ImpactGrenadeParameters* p) {
    QTask* ptDynamic = Level_GetCurrentDynamic();
    const QTaskList* ptExplosives = ObjectEvents_GetExplosivesList();
    if (!ptDynamic || impact.eType == QTASK_TYPE_UNDEFINED || !pvOrigin || !ptAim) return nullptr;
    // Tested before the task is made, because the create handler adds the grenade to this list
    // without looking at its capacity.
    if (ptExplosives && ptExplosives->nCount >= ptExplosives->nCapacity) {
        const WeaponNetSlots* s = WeaponNet_GetSlots();
        // The message goes to the network log if one is installed, otherwise to the general
        // warnings.
        if (s->pfLog)
            s->pfLog("Impact grenade refused: 128 explosives are already live\n");
        else
            Error_Warning("Impact grenade refused: 128 explosives are already live");
        return nullptr;
    }
    Vector3 d;
    Matrix3_GetColumnY(&d, ptAim);
    // Metres a second to world units a tick: 4096 units to the metre over 30 ticks a second. A
    // speed of 30 becomes 4096 units a tick.
    const float v = vSpeed * 136.53334f;
    ImpactGrenade* g = AsImpact(QTask_New(ptDynamic, impact.eType, nullptr, __FILE__, __LINE__));
    // A reference is made only for tasks that were given; a field left null simply excludes
    // nothing and names no source later on.
    g->ptHandlerRef = ptHandler ? QTaskRef_New(ptHandler, __FILE__, __LINE__) : nullptr;
    g->ptOwnerRef = ptOwner ? QTaskRef_New(ptOwner, __FILE__, __LINE__) : nullptr;
    g->ptBodyRef = ptBody ? QTaskRef_New(ptBody, __FILE__, __LINE__) : nullptr;
    g->tPosition = Vector3d{pvOrigin[0], pvOrigin[1], pvOrigin[2]};
    g->tRigid.tModelObj.tOrientation = *ptAim;
    g->tVelocity = Vector3{d.vX * v, d.vY * v, d.vZ * v};
    ModelObj* m = &g->tRigid.tModelObj;
    if (p && p->zModel[0]) {
        // The buffer is one byte longer than the stored name and starts zeroed, so a name that
        // fills its field completely still ends in a zero.
        char zModel[IMPACTGRENADE_MODEL_SIZE + 1] = {};
        memcpy(zModel, p->zModel, IMPACTGRENADE_MODEL_SIZE);
        LODVirModel* ptModel = MTP_GetVirModel(zModel);
        // The model is changed only if the named one was found and differs; otherwise the grenade
        // keeps what it was created with.
        if (ptModel && ptModel != m->ptModel) ModelObj_SetModel(ptModel, m, 0);
    }
    // Without parameters both factors are 1.0, the same values a new parameter task gets.
    g->vRadius = p ? p->vRadius : 1.0f;
    g->vDamage = p ? p->vDamage : 1.0f;
    m->tDynCubeObj.tQObj.tPosition = g->tPosition;
    // The create handler placed the object at the world origin, so the world must be told of the
    // real position. This follows the model change so that the radius is taken from the final
    // model.
    if (m->ptWorld && DynCubeObj_IsRegistered(&m->tDynCubeObj))
        World_MoveObject(m->ptWorld, &m->tDynCubeObj, &g->tPosition, RigidDynCubeObj_GetRadius(&g->tRigid));
    return g;
}

static void ImpactGrenade_OnCreateProjectile(QTask*, void* pxContext) {
    const WeaponProjectileRequest* r = static_cast<const WeaponProjectileRequest*>(pxContext);
    if (!r) return;
    // Parameters of another type are not read as grenade parameters: the exact type is compared
    // before the cast, and a mismatch launches with the defaults.
    const ImpactGrenadeParameters* p = r->ptParameters && QTask_GetType(r->ptParameters) == impact.eParameters
                                           ? reinterpret_cast<const ImpactGrenadeParameters*>(r->ptParameters)
                                           : nullptr;
    ImpactGrenade_Launch(r->ptHandler ? &r->ptHandler->tQTask : nullptr, r->ptWeaponObject, r->ptOwner, r->pvOrigin,
                         r->ptAim, r->vSpeed, p);
}

/*
==============================================================================
HANDLERS
==============================================================================
*/
static void ImpactGrenade_CreateHandler(QTask* ptQTask, void*) {
    ImpactGrenade* g = AsImpact(ptQTask);
    ObjectEvents_AddToList(OBJECTLIST_EXPLOSIVES, ptQTask);
    impact.nLive++;
    World* ptWorld = Impact_World();
    RigidDynCubeObj_InitInstance(&g->tRigid, ptWorld);
    const Vector3d tOrigin = {0.0, 0.0, 0.0};
    if (ptWorld)
        World_AddObject(ptWorld, &g->tRigid.tModelObj.tDynCubeObj, &tOrigin, RigidDynCubeObj_GetRadius(&g->tRigid),
                        g->tRigid.nRegisterKind);
    // Cleared before the trail is made, so each field is either null or a reference the delete
    // handler may release.
    g->ptHandlerRef = g->ptBodyRef = g->ptOwnerRef = g->ptTrailRef = nullptr;
    const Vector3 tZero = {0.0f, 0.0f, 0.0f}, tColour = {127.0f, 127.0f, 127.0f};
    const Font* ptFont = impact.ptSmoke ? impact.ptSmoke->ptFont : nullptr;
    // The trail is made under the level's dynamic task, not under the grenade, so smoke already in
    // the air is not tied to the grenade's end. A missing trail is accepted; the run handler then
    // adds no smoke.
    Particle2DDynCubeObjTask* p = Particle2D_CreateSystem(Level_GetCurrentDynamic(), ptWorld, ptFont, &tZero, &tColour,
                                                          614.4f, 614.4f, 819200.0f, 0x1000008u, 20, 0.1f, 0.0f, 1, nullptr);
    if (p) g->ptTrailRef = QTaskRef_New(reinterpret_cast<QTask*>(p), __FILE__, __LINE__);
}

// Undoes the create handler: list entry, count, world object, then references. The tasks behind
// the references are left alone, including the trail.
static void ImpactGrenade_DeleteHandler(QTask* ptQTask) {
    ImpactGrenade* g = AsImpact(ptQTask);
    ModelObj* m = &g->tRigid.tModelObj;
    QTaskList_Remove(ObjectEvents_GetExplosivesList(), ptQTask);
    impact.nLive--;
    // Removal is skipped for an object that never got into a world or has already left it.
    if (m->ptWorld && DynCubeObj_IsRegistered(&m->tDynCubeObj)) World_RemoveObject(m->ptWorld, &m->tDynCubeObj);
    QReference_DeleteAndClear(&g->ptHandlerRef, &QTask_tQTaskRefMemPool);
    QReference_DeleteAndClear(&g->ptBodyRef, &QTask_tQTaskRefMemPool);
    QReference_DeleteAndClear(&g->ptOwnerRef, &QTask_tQTaskRefMemPool);
    QReference_DeleteAndClear(&g->ptTrailRef, &QTask_tQTaskRefMemPool);
}

// Gives a value from 0 up to, but not including, 1: the highest is 65535 / 65536.
static float Impact_Draw(void) { return (float)(Game_Random() & 0xFFFF) / 65536.0f; }

// One tick of flight: new velocity, new position, a trace between the old and new positions, then
// either the explosion or the move with its puff of smoke. Velocity is in world units a tick, so
// it is added to the position without a time factor.
static void ImpactGrenade_RunHandler(QTask* ptQTask) {
    ImpactGrenade* g = AsImpact(ptQTask);
    g->tVelocity.vX *= IMPACTGRENADE_DRAG;
    g->tVelocity.vY *= IMPACTGRENADE_DRAG;
    // Gravity is added before the drag, so it is damped too. From level flight the first tick
    // gives (0 - 35.68) * 0.995, about -35.50, and the grenade drops by that much in the same
    // tick.
    g->tVelocity.vZ = (g->tVelocity.vZ - IMPACTGRENADE_GRAVITY) * IMPACTGRENADE_DRAG;
    const Vector3d tOld = g->tPosition;
    const Vector3d tNew = {tOld.vX + g->tVelocity.vX, tOld.vY + g->tVelocity.vY, tOld.vZ + g->tVelocity.vZ};
    World* ptWorld = Impact_World();
    TraceResult tHit{};
    // Without a world there is nothing to hit, and the grenade only flies on.
    if (ptWorld) {
        // References are resolved anew each tick, as handler or owner may be gone by now; a null
        // entry matches no task.
        ImpactGrenadeFilter tFilter = {1, Impact_Ref(g->ptHandlerRef), Impact_Ref(g->ptOwnerRef)};
        World_TraceLines(ptWorld, &tNew, &tOld, &tHit, 1, ObjectEvents_GetEvent(OBJECTEVENT_WEAPON_COLLISION_EVALUATE),
                         &tFilter, 0xFFFFFFFFu);
    }
    if (tHit.isHit) {
        ExplosionParams e{};
        e.ptPosition = &tHit.tHitPoint;
        e.nExplosions = 1;
        e.nDelay = 1;
        e.vDamage = g->vDamage;
        // A radius factor of 1.0 is 2048 world units, half a metre, and damage falls off over the
        // same distance. A factor of 6 gives 12288 units, or 3 metres.
        e.vRadius = e.vFalloff = g->vRadius * 2048.0f;
        e.vScorchSize = 4096.0f;
        e.nFragments = 3;
        e.nFireballs = 1;
        e.ptHit = &tHit;
        e.zFragmentModel = "1009_01_1";
        e.zSound = "explo_proxy";
        e.eAIEvent = AIEVENT_EXPLOSION;
        e.nAIPriority = 1026;
        // 75 metres at 4096 units to the metre.
        e.vAIRange = 307200.0f;
        // Resolved before the deletion below, which releases the reference to the body.
        e.ptSource = Impact_Ref(g->ptBodyRef);
        e.eFalloffType = 0;
        Explosion_Create(&e);
        QTask_Delete(ptQTask);
        // The grenade must not be touched after its deletion, so the move and the smoke are
        // skipped.
        return;
    }
    g->tPosition = tNew;
    ModelObj* m = &g->tRigid.tModelObj;
    // A registered object has to be moved through the world; for one that is not, writing the
    // position is enough.
    if (m->ptWorld && DynCubeObj_IsRegistered(&m->tDynCubeObj))
        World_MoveObject(m->ptWorld, &m->tDynCubeObj, &tNew, RigidDynCubeObj_GetRadius(&g->tRigid));
    else
        m->tDynCubeObj.tQObj.tPosition = tNew;
    // The trail is a task of its own and may end before the grenade does, so it is looked up
    // through its reference every tick.
    Particle2DDynCubeObjTask* p = reinterpret_cast<Particle2DDynCubeObjTask*>(Impact_Ref(g->ptTrailRef));
    if (p) {
        // Drawn in separate variables, which fixes the order of the random numbers; inside the
        // call's arguments the order would be up to the compiler.
        const float r1 = Impact_Draw(), r2 = Impact_Draw(), r3 = Impact_Draw();
        // The upward vector is between about 5.7 and 34.1 units long. In the call below, r2 gives
        // a value from 0.35 to just under 0.7, and r3 spreads evenly by 0.0524 to either side of
        // 0.0128.
        const Vector3 tUp = {0.0f, 0.0f, (r1 * 0.75f + 0.15f) * 37.925926f};
        Particle2D_AddParticle(&tUp, p, &tNew, (r2 + 1.0f) * 0.35f, (r3 - 0.5f) * 2.0f * 0.05235988f + 0.012799081f, 0.0f,
                               1.0f, 7, 7);
    }
}

// The three-task exclusion: the handler's and the owner's tasks are never hit.
static void ImpactGrenade_CollisionHandler(QTask* ptQTask, void* pxContext) {
    ImpactGrenadeFilter* f = static_cast<ImpactGrenadeFilter*>(pxContext);
    // Answers for the task being asked, ptQTask, and leaves the filter's start value of 1 alone if
    // there is no context.
    if (f) f->bResult = ptQTask != f->ptHandler && ptQTask != f->ptOwner;
}

// A grenade in flight does not survive the loading of a saved state. The trail is cleared first,
// while the reference to it still exists, because deleting the grenade releases that reference.
static void ImpactGrenade_DeSerializeDoneHandler(QTask* ptQTask, void*) {
    Particle2DDynCubeObjTask* p = reinterpret_cast<Particle2DDynCubeObjTask*>(Impact_Ref(AsImpact(ptQTask)->ptTrailRef));
    if (p) Particle2D_Clear(p);
    QTask_Delete(ptQTask);
}

static void ImpactGrenadeParameters_CreateHandler(QTask* ptQTask, void*) {
    ImpactGrenadeParameters* p = reinterpret_cast<ImpactGrenadeParameters*>(ptQTask);
    p->zModel[0] = 0;
    p->vDamage = 1.0f;
    p->vRadius = 1.0f;
}

// Answers with a new parameter task filled from the container's tags. A tag that is not there yet
// is created with its default, so the container ends up with all three settings and the values
// read below come from one place.
static void ImpactGrenade_CreateParametersHandler(QTask*, void* pxContext) {
    WeaponTypeParametersRequest* r = static_cast<WeaponTypeParametersRequest*>(pxContext);
    ImpactGrenadeParameters* p =
        reinterpret_cast<ImpactGrenadeParameters*>(QTask_New(nullptr, impact.eParameters, nullptr, __FILE__, __LINE__));
    // Stored before the container is looked at, so a request without one still gets the default
    // parameters.
    r->ptResult = &p->tQTask;
    QTask* c = r->ptContainer;
    if (!c) return;
    TagItem* t = TagItem_Find(c, "Model Name");
    if (!t) t = reinterpret_cast<TagItem*>(TagItem_CreateString16("Model Name", c, ""));
    // snprintf cuts a name that is too long and always ends it with a zero.
    if (t) snprintf(p->zModel, sizeof(p->zModel), "%s", t->uValue.zValue16);
    t = TagItem_Find(c, "Explosion Damage");
    if (!t) t = reinterpret_cast<TagItem*>(TagItem_CreateReal32Ex("Explosion Damage", c, 1.0f, 0.0f, 1.0f));
    if (t) p->vDamage = t->uValue.vValue;
    t = TagItem_Find(c, "Explosion Radius");
    if (!t) t = reinterpret_cast<TagItem*>(TagItem_CreateReal32("Explosion Radius", c, 1.0f));
    if (t) p->vRadius = t->uValue.vValue;
}

void ImpactGrenade_RegisterTaskTypes(void) {
    // Unlike the gun shot, a missing parent type is not fatal here; the parameters then derive
    // from the base task type.
    const uint16 eBase = QTaskType_Find("WeaponTypeParameters");
    static const ParamField atFields[] = {
        PARAM_FIELD("Model Name", String16, ImpactGrenadeParameters, zModel, PARAM_FLAGS_ALL),
        PARAM_FIELD("Explosion Damage", Real32, ImpactGrenadeParameters, vDamage, PARAM_FLAGS_ALL),
        PARAM_FIELD("Explosion Radius", Real32, ImpactGrenadeParameters, vRadius, PARAM_FLAGS_ALL),
    };
    const QTaskHandlerRow atParameterRows[] = {{QTASK_EVENT_CREATE, ImpactGrenadeParameters_CreateHandler}};
    const TaskTypeDesc tParameters = {"ImpactGrenadeParameters", (int32)sizeof(ImpactGrenadeParameters),
                                      eBase != QTASK_TYPE_UNDEFINED ? eBase : QTask_GetBaseType(),
                                      TASKTYPEDESC_TABLE(atFields), TASKTYPEDESC_TABLE(atParameterRows),
                                      TASKFILES_SAVE_NO_CHILDREN, &impact.ptParameterList};
    // The event ids are asked for at this point, so the modules that provide them have to be
    // registered earlier, as does the rigid object type the grenade derives from.
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, ImpactGrenade_CreateHandler},
        {QTASK_EVENT_RUN, ImpactGrenade_RunHandler},
        {QTASK_EVENT_DELETE, ImpactGrenade_DeleteHandler},
        {ObjectEvents_GetEvent(OBJECTEVENT_WEAPON_COLLISION_EVALUATE), ImpactGrenade_CollisionHandler},
        {WeaponType_GetCreateParametersEvent(), ImpactGrenade_CreateParametersHandler},
        {Weapon_GetCreateProjectileEvent(), ImpactGrenade_OnCreateProjectile},
        {Serialize_GetDeSerializeDoneEvent(), ImpactGrenade_DeSerializeDoneHandler},
    };
    const TaskTypeDesc tType = {"ImpactGrenade", (int32)sizeof(ImpactGrenade), RigidDynCubeObj_GetType(),
                                TASKTYPEDESC_NONE, TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_NONE};
    impact.eType = TaskTypeDesc_Register(&tType);
    impact.eParameters = TaskTypeDesc_Register(&tParameters);
    // Requested once and shared: each grenade's trail takes its font from this sprite, or a null
    // font if the request gave nothing.
    impact.ptSmoke = GameSprite_Request("smoke1.spr");
    impact.nLive = 0;
    Script_RegisterIntConstant("TASKTYPE_IMPACTGRENADE", impact.eType);
}

void ImpactGrenade_UnregisterTaskTypes(void) {
    Script_UnregisterSymbol("TASKTYPE_IMPACTGRENADE");
    // The parameter type goes first, the reverse of the registration order.
    TaskTypeDesc_Unregister(&impact.eParameters);
    TaskTypeDesc_Unregister(&impact.eType);
    impact.ptSmoke = nullptr;
}
