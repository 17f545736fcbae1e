// The explodable object type: damage from "WeaponHit" and "ExplosionHit", the countdown and the
// expression, the explosion through Explosion_Create and the swap to the destroyed model. The
// object is in the explosion list from Create to Delete; its running damage limit is a copy of
// "Damage scale" taken by "UpdateInternalData", so an editor change resets the object.
#include "gameplay/objects/doors/explodeobject.h"

#include <cstddef>
#include <cstring>

#include "app/serialize.h"
#include "app/taskfiles.h"
#include "app/tasktypedesc.h"
#include "base/qmath.h"
#include "game/gameservices.h"
#include "gameplay/objects/doors/placedmodel.h"
#include "gameplay/objects/frame/levelobject.h"
#include "gameplay/weapons/fire/firetype.h"
#include "gameplay/weapons/projectiles/explosion.h"
#include "gameplay/weapons/projectiles/explosionhit.h"
#include "render/meshmethods.h"
#include "world/interiorpos.h"
#include "world/modelobj.h"
#include "world/worldquery.h"

// The constants the object passes to its explosion: the scorch's half side, the AI event
// (AIEVENT_EXPLOSION), its priority bits and its range of 75 m.
#define EXPLODEOBJECT_SCORCH 6144.0f
#define EXPLODEOBJECT_AI_EVENT 20
#define EXPLODEOBJECT_AI_PRIORITY 0x402
#define EXPLODEOBJECT_AI_RANGE 307200.0f

// One record serves the whole type. eType stays undefined until ExplodeObject_RegisterTaskType
// fills it, and the handlers pass it to the base-handler calls to say whose base is meant.
static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
    ParamList* ptList = nullptr;
    ParamList* ptSaveList = nullptr;
} explodeobject;

uint16 ExplodeObject_GetTaskType(void) { return explodeobject.eType; }
ParamList* ExplodeObject_GetParameterList(void) { return explodeobject.ptList; }
ParamList* ExplodeObject_GetSerializeParameterList(void) { return explodeobject.ptSaveList; }

// The cast needs the task to be the very start of the object, so tInterior must stay the first
// member of ExplodeObject. T below goes the other way through the nested structs.
static ExplodeObject* E(QTask* p) { return reinterpret_cast<ExplodeObject*>(p); }
static RigidDynCubeObj* R(ExplodeObject* e) { return &e->tInterior.tRigid; }
static ModelObj* M(ExplodeObject* e) { return &e->tInterior.tRigid.tModelObj; }
static QTask* T(ExplodeObject* e) { return &e->tInterior.tRigid.tModelObj.tDynCubeObj.tQObj.tQTask; }

// The symbol table of this type, with isExploded as its one entry. Registering and removing
// symbols both pass this same table, so an entry added here is covered by both.
static const LevelObjectSymbol explodeobject_atSymbols[] = {
    LEVELOBJECT_SYMBOL(ExplodeObject, isExploded),
};

// Takes radii in metres and the delay in seconds; they are converted where they are used, not
// here. vDamageLimit is left alone, so the Create handler copies it from vDamageScale right after
// this call, and UpdateInternalData copies it again.
void ExplodeObject_SetExplosionParameters(ExplodeObject* e, float vDamageScale, float vRadius, float vFalloff,
                                          float vExplosionDamageScale, float vDelay, int32 nFragments,
                                          int32 nFireballs, const char* zSound) {
    e->vDamageScale = vDamageScale;
    e->vExplosionRadius = vRadius;
    e->vExplosionFalloff = vFalloff;
    // The scale is the configured value and vExplosionDamage the running one that the explosion
    // gets; UpdateInternalData copies the first over the second again.
    e->vExplosionDamageScale = e->vExplosionDamage = vExplosionDamageScale;
    e->vExplosionDelay = vDelay;
    e->nFragments = nFragments;
    e->nFireballs = nFireballs;
    // Clearing the field first and copying at most 15 characters keeps it terminated; a name of 20
    // characters loses its last five. A null name leaves the field empty.
    memset(e->zExplosionSound, 0, sizeof(e->zExplosionSound));
    if (zSound) strncpy(e->zExplosionSound, zSound, sizeof(e->zExplosionSound) - 1);
}

// Shows the model of a name with its lightmap record; the children hear "ChangeModel" when the
// model changed.
static void ExplodeObject_Show(ExplodeObject* e, LODVirModel* ptModel, void* const* aptLightmap, int isTellChildren) {
    // Without a model the object keeps what it shows, lightmaps included. An empty or unknown name
    // therefore never blanks the object.
    if (!ptModel) return;
    // Compared before the selection below, because afterwards the old model can no longer be told
    // from the new one.
    const int isChanged = ptModel != M(e)->ptModel;
    RigidDynCubeObj_SelectModel(R(e), ptModel);
    // The size comes from the destination, since aptLightmap is a bare pointer here; the table
    // passed in must hold at least as many entries. The copy is made even when the model stays the
    // same.
    memcpy(R(e)->aptLightmap, aptLightmap, sizeof(R(e)->aptLightmap));
    if (isChanged && isTellChildren)
        QTask_TriggerOptionalEventOnEachChildNoContext(T(e), MeshMethods_GetIds()->eChangeModel);
}

// Starts no explosion itself, which lets a loaded game use it to restore an exploded object
// without a second blast.
void ExplodeObject_SetDestroyed(ExplodeObject* e) {
    ExplodeObject_Show(e, PlacedModel_Find(e->zDestroyedModel, EXPLODEOBJECT_NAME_SIZE), e->aptDestroyedLightmap, 1);
    e->isExploded = 1;
}

// The state changes before the blast is made. An ExplosionHit that comes back from the object's
// own explosion then finds isExploded set and is ignored.
static void ExplodeObject_Explode(ExplodeObject* e) {
    ExplodeObject_SetDestroyed(e);
    // Without fireballs there is no blast, sound or AI event, but the model swap and isExploded
    // above still count.
    if (e->nFireballs <= 0) return;
    // Read after the swap, when the destroyed model, if there is one, is already selected.
    const Vector3d tAt = Game_GetObjectPointPosition(T(e), 0);
    // The sound field may fill all 16 bytes without a terminator. The local copy has one byte more
    // and starts as zeros, so it ends properly in any case.
    char zSound[EXPLODEOBJECT_NAME_SIZE + 1] = {};
    memcpy(zSound, e->zExplosionSound, EXPLODEOBJECT_NAME_SIZE);
    ExplosionParams p{};
    p.ptPosition = &tAt;
    p.nExplosions = 1;
    p.nDelay = 0;
    p.vDamage = e->vExplosionDamage;
    // Metres to world units, 4096 to the metre: the default radius 2.0 becomes 8192 and the
    // default falloff 1.5 becomes 6144.
    p.vRadius = e->vExplosionRadius * 4096.0f;
    p.vFalloff = e->vExplosionFalloff * 4096.0f;
    p.vScorchSize = EXPLODEOBJECT_SCORCH;
    p.nFragments = e->nFragments;
    p.nFireballs = e->nFireballs;
    p.zFragmentModel = "1009_01_1";
    p.zSound = zSound;
    p.eAIEvent = EXPLODEOBJECT_AI_EVENT;
    p.nAIPriority = EXPLODEOBJECT_AI_PRIORITY;
    p.vAIRange = EXPLODEOBJECT_AI_RANGE;
    p.ptSource = T(e);
    Explosion_Create(&p);
}

// One tick: children first, then the expression, then the explosion test, then the countdown. The
// children run before the isExploded return, so whatever is attached goes on running after the
// explosion.
void ExplodeObject_Run(ExplodeObject* e) {
    QTask_TriggerOptionalEventOnEachChildNoContext(T(e), QTASK_EVENT_RUN);
    if (e->isExploded) return;
    // While an expression is set it overwrites isExplode on each tick, so a value stored there
    // from elsewhere lasts only without one. The result is cut to a whole number: 0.9 counts as
    // not set, 1.0 as set.
    if (LevelExpression_IsSet(&e->tExplosionExpression))
        e->isExplode = (uint8)Q_TruncToInt(LevelExpression_Evaluate(&e->tExplosionExpression, T(e)));
    // Zero means due now and -1 means nothing pending, so the test must be for equality. The test
    // stands before the decrement: a delay of 30 set by a blast is counted down by 30 runs and the
    // explosion comes in the run after them.
    if (e->isExplode || e->nDelay == 0) {
        ExplodeObject_Explode(e);
        if (!PlacedModel_Find(e->zDestroyedModel, EXPLODEOBJECT_NAME_SIZE)) return;
    }
    // Only positive values count down; -1 has to stay -1, or an intact object would never be told
    // from a pending one.
    if (e->nDelay > 0) e->nDelay--;
}

// The isSymbolsRegistered field is handed over by address here and in ExplodeObject_RemoveSymbols;
// both have to use the same field for the pair to match.
void ExplodeObject_RegisterSymbols(ExplodeObject* e) {
    LevelObject_RegisterSymbols(T(e), &e->isSymbolsRegistered, TASKTYPEDESC_TABLE(explodeobject_atSymbols));
}
void ExplodeObject_RemoveSymbols(ExplodeObject* e) {
    LevelObject_RemoveSymbols(T(e), &e->isSymbolsRegistered, TASKTYPEDESC_TABLE(explodeobject_atSymbols));
}

// The radius a blast measures the object by: its model's largest extent (1 without a model).
static float ExplodeObject_Radius(ExplodeObject* e) { return RigidDynCubeObj_GetRadius(R(e)); }

/*
==============================================================================
HANDLERS
==============================================================================
*/
static void ExplodeObject_CreateHandler(QTask* ptQTask, void* pxContext) {
    // The base type goes first, then the fields get their defaults, and the placing comes last
    // because it reads the position parameter set here.
    ExplodeObject* e = E(ptQTask);
    QTask_CallBaseHandler(ptQTask, explodeobject.eType, QTASK_EVENT_CREATE, pxContext);
    PlacedModel_Init(R(e), pxContext);
    // The Delete handler leaves the same list. A list added here must be added there too, or it
    // would keep a pointer to a deleted object.
    LevelObject_JoinLists(ptQTask, LEVELOBJECT_LIST(OBJECTLIST_EXPLOSION));
    memset(e->aptIntactLightmap, 0, sizeof(e->aptIntactLightmap));
    memset(e->aptDestroyedLightmap, 0, sizeof(e->aptDestroyedLightmap));
    e->tPositionParam = Vector3d{0, 0, 0};
    e->tOrientationParam = Matrix3{{1, 0, 0, 0, 1, 0, 0, 0, 1}, 0};
    memset(e->zModel, 0, sizeof(e->zModel));
    memset(e->zDestroyedModel, 0, sizeof(e->zDestroyedModel));
    // Together with the zero damage and the delay of -1 below, this is the intact state.
    e->isExploded = e->isSymbolsRegistered = e->isExplode = 0;
    e->tExplosionExpression = LevelExpression{};
    e->vDamage = 0.0f;
    e->nDelay = -1;
    // Defaults: damage scale 1, radius 2 m, falloff 1.5 m, explosion damage 1, delay 1 second,
    // three fragments, three fireballs and no sound.
    ExplodeObject_SetExplosionParameters(e, 1.0f, 2.0f, 1.5f, 1.0f, 1.0f, 3, 3, "");
    // Must follow the call above, which sets vDamageScale but not the running limit.
    e->vDamageLimit = e->vDamageScale;
    PlacedModel_Place(R(e), &e->tPositionParam, 1);
    ModelObj_Reattach(M(e));
}

static void ExplodeObject_RunHandler(QTask* ptQTask) { ExplodeObject_Run(E(ptQTask)); }

// Undoes Create while the object is still whole: model, lists, symbols and expression go first,
// then the room and octree entries. The base handler comes last because the steps before it still
// use the base type's fields.
static void ExplodeObject_DeleteHandler(QTask* ptQTask) {
    ExplodeObject* e = E(ptQTask);
    RigidDynCubeObj_SelectModel(R(e), nullptr);
    LevelObject_LeaveLists(ptQTask, LEVELOBJECT_LIST(OBJECTLIST_EXPLOSION));
    LevelObject_SendRemoveSymbols(ptQTask);
    LevelExpression_Free(&e->tExplosionExpression);
    PlacedModel_Remove(R(e), 1);
    QTask_CallBaseHandlerNoContext(ptQTask, explodeobject.eType, QTASK_EVENT_DELETE);
}

// Turns the parameters into running state and puts the object back to intact, whatever had
// happened to it. The model is chosen before the placing, since the placing takes its radius from
// the model.
static void ExplodeObject_UpdateInternalDataHandler(QTask* ptQTask, void*) {
    ExplodeObject* e = E(ptQTask);
    LODVirModel* ptIntact = PlacedModel_Find(e->zModel, EXPLODEOBJECT_NAME_SIZE);
    // An exploded object shows its destroyed model, so the two differ and the intact one returns
    // with its lightmaps. If the model is unchanged, its current lightmaps are left in place. The
    // children are not sent "ChangeModel" on this path.
    if (ptIntact != M(e)->ptModel) ExplodeObject_Show(e, ptIntact, e->aptIntactLightmap, 0);
    M(e)->tOrientation = e->tOrientationParam;
    PlacedModel_Place(R(e), &e->tPositionParam, 1);
    // Sent after the object has its new position and orientation, so that attached children can
    // follow it.
    QTask_TriggerOptionalEventOnEachChildNoContext(ptQTask, ModelObj_GetUpdateAttachmentEvent());
    e->isExplode = e->isExploded = 0;
    e->vDamage = 0.0f;
    e->nDelay = -1;
    e->vDamageLimit = e->vDamageScale;
    e->vExplosionDamage = e->vExplosionDamageScale;
    // The expression text is one of the parameters, so it is compiled again after an edit.
    LevelExpression_Compile(&e->tExplosionExpression, ptQTask);
    ModelObj_Reattach(M(e));
}

// Adds up hits until they reach the limit. With a limit of 1.0, two hits of 0.5 are enough. A
// limit of 0 is reached by the first hit of zero or more, while a negative one ignores hits.
static void ExplodeObject_WeaponHitHandler(QTask* ptQTask, void* pxContext) {
    ExplodeObject* e = E(ptQTask);
    const WeaponHitRecord* h = static_cast<const WeaponHitRecord*>(pxContext);
    if (e->isExploded || e->vDamageLimit < 0.0f || !h) return;
    e->vDamage += h->vDamageFactor;
    // Shots skip the configured delay: the object explodes in its next run, even if a blast had
    // already started a longer countdown.
    if (e->vDamage >= e->vDamageLimit) e->nDelay = 0;
}

static void ExplodeObject_ExplosionHitHandler(QTask* ptQTask, void* pxContext) {
    ExplodeObject* e = E(ptQTask);
    const ExplosionHitRecord* h = static_cast<const ExplosionHitRecord*>(pxContext);
    // Unlike a shot, a blast is also ignored while the object is not in the octree.
    if (e->isExploded || !DynCubeObj_IsRegistered(&M(e)->tDynCubeObj) || e->vDamageLimit < 0.0f || !h) return;
    const GameEffect tEffect = {h->ptSource, h->ptPosition, h->vDamage, h->vRadius, h->vFalloff, h->eFalloffType};
    // The damage added depends on the distance between the blast and the object's position, with
    // the object's radius taken into account.
    e->vDamage += Game_ObjectDistanceFactor(&tEffect, &M(e)->tDynCubeObj.tQObj.tPosition, ptQTask,
                                            ExplodeObject_Radius(e));
    // Seconds to ticks at 30 a second: 1.0 gives 30, while 0.02 gives 0 and so explodes in the
    // next run. The damage stays above the limit, so a further blast during the countdown starts
    // it again from the full delay.
    if (e->vDamage >= e->vDamageLimit) e->nDelay = Q_TruncToInt(e->vExplosionDelay * 30.0f);
}

// Projectiles meet the object unless it is the task that asks. The tracers' filter records differ
// in length (a knife's or a mine's holds the asker alone, a gun shot's the weapon object too): only
// the head they all share, the result byte and the asker, is read.
static void ExplodeObject_WeaponCollisionEvaluateHandler(QTask* ptQTask, void* pxContext) {
    WorldFilterRecord* q = static_cast<WorldFilterRecord*>(pxContext);
    q->bResult = q->ptAsking != ptQTask;
}

// The base handler moves the object with its parent; the result is then copied back into the
// parameters. Without the copy the next UpdateInternalData would put the object back at its old
// place.
static void ExplodeObject_UpdateAttachmentHandler(QTask* ptQTask) {
    ExplodeObject* e = E(ptQTask);
    QTask_CallBaseHandlerNoContext(ptQTask, explodeobject.eType, ModelObj_GetUpdateAttachmentEvent());
    e->tOrientationParam = M(e)->tOrientation;
    e->tPositionParam = M(e)->tDynCubeObj.tQObj.tPosition;
}

// Enters the object into its room again from its current position once the level is loaded; the
// octree entry is not touched.
static void ExplodeObject_AfterLoadHandler(QTask* ptQTask) {
    ExplodeObject* e = E(ptQTask);
    Sector_ReaddObject(&M(e)->tDynCubeObj, M(e)->ptWorld, &M(e)->tDynCubeObj.tQObj.tPosition);
}

static void ExplodeObject_GetSaveListHandler(QTask*, void* pxContext) {
    *(ParamList**)pxContext = explodeobject.ptSaveList;
}

// The base handler reads the saved fields first, because the choice of model depends on the
// restored isExploded. Neither branch starts an explosion or sends one to the neighbours.
static void ExplodeObject_DeSerializeHandler(QTask* ptQTask, void* pxReader) {
    ExplodeObject* e = E(ptQTask);
    QTask_CallBaseHandler(ptQTask, explodeobject.eType, Serialize_GetDeSerializeEvent(), pxReader);
    if (!e->isExploded)
        ExplodeObject_Show(e, PlacedModel_Find(e->zModel, EXPLODEOBJECT_NAME_SIZE), e->aptIntactLightmap, 0);
    else
        ExplodeObject_SetDestroyed(e);
}

// Empty on purpose of the table below: the event gets an answer of this type that changes nothing,
// and the position comes from the parameter and the attachment update.
static void ExplodeObject_SetPositionHandler(QTask*, void*) {}

/*
==============================================================================
REGISTRATION
==============================================================================
*/
void ExplodeObject_RegisterTaskType(void) {
    // The damage scale runs from 0 to 100 here, so the negative values that make an object immune
    // to hits lie outside the editor's range.
    static const ParamField atFields[] = {
        PARAM_FIELD("Position", ObjectPos, ExplodeObject, tPositionParam, PARAM_FLAGS_ALL),
        PARAM_FIELD("Orientation", Real32x9, ExplodeObject, tOrientationParam, PARAM_FLAGS_ALL),
        PARAM_FIELD("Model", String16, ExplodeObject, zModel, PARAM_FLAGS_ALL),
        PARAM_FIELD("Destroyed model", String16, ExplodeObject, zDestroyedModel, PARAM_FLAGS_ALL),
        PARAM_FIELD_RANGE("Damage scale", Real32, ExplodeObject, vDamageScale, PARAM_FLAGS_ALL, 0, 100),
        PARAM_FIELD_RANGE("Explosion radius", Real32, ExplodeObject, vExplosionRadius, PARAM_FLAGS_ALL, 0, 100),
        PARAM_FIELD_RANGE("Explosion falloff radius", Real32, ExplodeObject, vExplosionFalloff, PARAM_FLAGS_ALL, 0,
                          100),
        PARAM_FIELD_RANGE("Explosion damage scale", Real32, ExplodeObject, vExplosionDamageScale, PARAM_FLAGS_ALL,
                          0, 100),
        PARAM_FIELD_RANGE("Explosion delay", Real32, ExplodeObject, vExplosionDelay, PARAM_FLAGS_ALL, 0, 100),
        PARAM_FIELD_RANGE("Explosion fragments", Int32, ExplodeObject, nFragments, PARAM_FLAGS_ALL, 0, 1000),
        PARAM_FIELD_RANGE("Explosion fireballs", Int32, ExplodeObject, nFireballs, PARAM_FLAGS_ALL, 0, 1000),
        PARAM_FIELD("Explosion expression", VarString, ExplodeObject, tExplosionExpression, PARAM_FLAGS_ALL),
        PARAM_FIELD("Explosion sound", String16, ExplodeObject, zExplosionSound, PARAM_FLAGS_ALL),
    };
    // Built on each call and not static, since many of the event numbers are looked up at run time
    // and must exist before this type is registered.
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, ExplodeObject_CreateHandler},
        {QTASK_EVENT_RUN, ExplodeObject_RunHandler},
        {QTASK_EVENT_DELETE, ExplodeObject_DeleteHandler},
        {TaskParams_GetUpdateInternalDataEvent(), ExplodeObject_UpdateInternalDataHandler},
        {ObjectEvents_GetEvent(OBJECTEVENT_WEAPON_HIT), ExplodeObject_WeaponHitHandler},
        {ObjectEvents_GetEvent(OBJECTEVENT_EXPLOSION_HIT), ExplodeObject_ExplosionHitHandler},
        {TaskFiles_GetRegisterLevelScriptSymbolsEvent(),
         static_cast<QTaskEventHandlerNoContext>([](QTask* p) { ExplodeObject_RegisterSymbols(E(p)); })},
        {TaskFiles_GetRemoveLevelScriptSymbolsEvent(),
         static_cast<QTaskEventHandlerNoContext>([](QTask* p) { ExplodeObject_RemoveSymbols(E(p)); })},
        {QTASK_EVENT_SETPOSITION, ExplodeObject_SetPositionHandler},
        {ModelObj_GetUpdateAttachmentEvent(), ExplodeObject_UpdateAttachmentHandler},
        {TaskFiles_GetUpdateInternalDataAfterLoadEvent(), ExplodeObject_AfterLoadHandler},
        {ObjectEvents_GetEvent(OBJECTEVENT_WEAPON_COLLISION_EVALUATE), ExplodeObject_WeaponCollisionEvaluateHandler},
        {Serialize_GetSerializeParameterListEvent(), ExplodeObject_GetSaveListHandler},
        {Serialize_GetDeSerializeEvent(), ExplodeObject_DeSerializeHandler},
    };
    const TaskTypeDesc tDesc = {"ExplodeObject", (int32)sizeof(ExplodeObject), SectorInteriorObject_GetTypeId(),
                                TASKTYPEDESC_TABLE(atFields), TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_ALL,
                                &explodeobject.ptList};
    explodeobject.eType = TaskTypeDesc_Register(&tDesc);
    // Only what changes during play is saved here. Radii, names, damage scale and the other
    // settings are parameters and are not repeated.
    static const ParamField atSave[] = {
        PARAM_FIELD("isExploded", Bool8, ExplodeObject, isExploded, PARAM_FLAGS_ALL),
        PARAM_FIELD("isExplode", Bool8, ExplodeObject, isExplode, PARAM_FLAGS_ALL),
        PARAM_FIELD("vDamage", Real32, ExplodeObject, vDamage, PARAM_FLAGS_ALL),
        PARAM_FIELD("nDelay", Int32, ExplodeObject, nDelay, PARAM_FLAGS_ALL),
    };
    // Starts from the list of InteriorPos and adds the four entries above, so that list has to
    // exist before this type is registered.
    explodeobject.ptSaveList = LevelObject_NewSaveList(InteriorPos_GetParameterList(), TASKTYPEDESC_TABLE(atSave));
}

// The save list was made by this type and is freed here. The pointer is cleared so that the getter
// returns null afterwards and not a freed list.
void ExplodeObject_UnregisterTaskType(void) {
    ParamList_Free(explodeobject.ptSaveList);
    explodeobject.ptSaveList = nullptr;
    TaskTypeDesc_Unregister(&explodeobject.eType);
}
