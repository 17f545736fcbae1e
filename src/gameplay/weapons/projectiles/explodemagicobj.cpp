// The exploding magic object: damage collected from "WeaponHit" and "ExplosionHit", the swap to the
// damaged model and one explosion on the Run after the limit was reached.
#include "gameplay/weapons/projectiles/explodemagicobj.h"

#include <cstring>

#include "app/tagitem.h"
#include "app/tasktypedesc.h"
#include "base/mem.h"
#include "base/error.h"
#include "game/data/magicobjconfig.h"
#include "game/gameservices.h"
#include "gameplay/objects/frame/levelobject.h"
#include "gameplay/objects/lifts/placedmodel.h"
#include "gameplay/weapons/fire/firetype.h"
#include "gameplay/weapons/projectiles/explosion.h"
#include "gameplay/weapons/projectiles/explosionhit.h"
#include "render/meshmethods.h"
#include "render/mtp.h"
#include "script/script.h"

// Runs a magic object that blows up once from collected damage. Registration fills the shared
// defaults and hooks the handlers onto the magic object type, so it has to come before the first
// object is made. A definition's parameter block is filled by the script parser or rebuilt from
// editor tag items, and Create points the object at that block or at the defaults. The two hit
// handlers do no more than add to vDamageTaken; Run compares the total with the limit, swaps the
// model and hands a blast to Explosion_Create. Radii stay in metres until Run scales them to world
// units.
static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
    // An object created without a parameter block points straight at this copy, so it has to stay
    // filled for as long as such an object lives.
    ExplodeMagicObjParameters tDefaults;
} explodemagicobj;

uint16 ExplodeMagicObj_GetTaskType(void) { return explodemagicobj.eType; }
static ExplodeMagicObj* X(QTask* p) { return reinterpret_cast<ExplodeMagicObj*>(p); }

void ExplodeMagicObj_SetDefaults(ExplodeMagicObjParameters* r) {
    memset(r, 0, sizeof(*r));
    strncpy(r->zDamagedModel, "603_03_1", sizeof(r->zDamagedModel) - 1);
    r->vMaxDamage = 3.0f;
    r->vExplosionRadius = 5.0f;
    r->vExplosionFalloff = 5.0f;
    r->vExplosionDamage = 3.0f;
    r->vDelay = 0.0f;
    r->nFragments = 5;
    r->nFireballs = 6;
    strncpy(r->zSound, "explosion0", sizeof(r->zSound) - 1);
}

static void ExplodeMagicObj_CreateHandler(QTask* ptQTask, void* pxContext) {
    ExplodeMagicObj* x = X(ptQTask);
    const MagicObjCreateInfo* R = static_cast<const MagicObjCreateInfo*>(pxContext);
    // Two ways of building: with create info the magic object type's own handler does the work,
    // without it the owner is cleared and the model starts as a plain rigid object. DeleteHandler
    // tells the two apart by the owner, so the null set here matters later.
    if (R) {
        PlacedModel_CallTypeHandler(MagicObj_GetType(), QTASK_EVENT_CREATE, ptQTask, pxContext);
    } else {
        x->tMagic.ptOwner = nullptr;
        PlacedModel_Init(&x->tMagic.tRigid);
    }
    LevelObject_JoinLists(ptQTask, LEVELOBJECT_LIST(OBJECTLIST_EXPLOSION));
    // The block is borrowed, not copied: Run still reads names, radii and counts from it, so it
    // must stay valid while the object lives.
    x->ptParameters = R && R->pxParameters ? static_cast<const ExplodeMagicObjParameters*>(R->pxParameters)
                                           : &explodemagicobj.tDefaults;
    x->vDamageTaken = 0.0f;
    // The limit and the blast damage are copied per object, so they can differ from the shared
    // block afterwards.
    x->vMaxDamage = x->ptParameters->vMaxDamage;
    x->vExplosionDamage = x->ptParameters->vExplosionDamage;
    x->isExploded = 0;
}

static void ExplodeMagicObj_DeleteHandler(QTask* ptQTask) {
    ExplodeMagicObj* x = X(ptQTask);
    // Off the explosion list first, so that no blast can find the object while its model is being
    // taken down.
    LevelObject_LeaveLists(ptQTask, LEVELOBJECT_LIST(OBJECTLIST_EXPLOSION));
    // Mirrors the choice in CreateHandler: a null owner means the plain path built the model, and
    // the matching plain call deletes it.
    if (x->tMagic.ptOwner)
        PlacedModel_CallTypeHandlerNoContext(MagicObj_GetType(), QTASK_EVENT_DELETE, ptQTask);
    else
        PlacedModel_Delete(&x->tMagic.tRigid);
}

static void ExplodeMagicObj_RunHandler(QTask* ptQTask) {
    ExplodeMagicObj* x = X(ptQTask);
    // Reaching the limit exactly is enough: with a limit of 3.0, three hits of 1.0 give 3.0, which
    // is not below 3.0, so the object goes off. A limit of 0 sets it off on its first Run.
    if (x->isExploded || x->vDamageTaken < x->vMaxDamage) return;
    const ExplodeMagicObjParameters* r = x->ptParameters;
    // One byte longer than the name fields and zeroed, so the copies end in a null even when a
    // field uses all 16 bytes.
    char zModel[EXPLODEMAGICOBJ_NAME_SIZE + 1] = {}, zSound[EXPLODEMAGICOBJ_NAME_SIZE + 1] = {};
    memcpy(zModel, r->zDamagedModel, EXPLODEMAGICOBJ_NAME_SIZE);
    memcpy(zSound, r->zSound, EXPLODEMAGICOBJ_NAME_SIZE);
    LODVirModel* ptModel = MTP_GetVirModel(zModel);
    if (!ptModel) Error_FatalExit("VirModel \"%s\" not available", zModel);
    RigidDynCubeObj_SelectModel(&x->tMagic.tRigid, ptModel);
    // The children hear of the new model right after the swap, before the blast is made.
    QTask_TriggerOptionalEventOnEachChildNoContext(ptQTask, MeshMethods_GetIds()->eChangeModel);
    // A local copy is enough for the blast, which copies the position and the sound name while it
    // is being created.
    const Vector3d tAt = x->tMagic.tRigid.tModelObj.tDynCubeObj.tQObj.tPosition;
    // Zeroed first, so the blast has no source and no start delay: its hits carry a null source
    // and team -1, and it goes off on its own first Run.
    ExplosionParams p{};
    p.ptPosition = &tAt;
    p.nExplosions = 1;
    p.vDamage = x->vExplosionDamage;
    // Metres to world units, 4096 to the metre: the default 5.0 becomes 20480, and the same for
    // the falloff.
    p.vRadius = r->vExplosionRadius * 4096.0f;
    p.vFalloff = r->vExplosionFalloff * 4096.0f;
    p.vScorchSize = 6144.0f;
    p.nFragments = r->nFragments;
    p.nFireballs = r->nFireballs;
    p.zFragmentModel = "1009_01_1";
    p.zSound = zSound;
    p.eAIEvent = 20;  // AIEVENT_EXPLOSION
    p.nAIPriority = 1026;
    p.vAIRange = 307200.0f;
    Explosion_Create(&p);
    // Explosion_Create sends no hits itself, so this flag is already set when the blast's own hit
    // comes back through the explosion list, and ExplosionHitHandler ignores it.
    x->isExploded = 1;
}

// Adds the shot's damage factor and leaves the decision to Run; hits that arrive after the
// explosion still add up but change nothing, because Run tests isExploded first.
static void ExplodeMagicObj_WeaponHitHandler(QTask* ptQTask, void* pxContext) {
    const WeaponHitRecord* h = static_cast<const WeaponHitRecord*>(pxContext);
    if (h) X(ptQTask)->vDamageTaken += h->vDamageFactor;
}

static void ExplodeMagicObj_ExplosionHitHandler(QTask* ptQTask, void* pxContext) {
    ExplodeMagicObj* x = X(ptQTask);
    const ExplosionHitRecord* h = static_cast<const ExplosionHitRecord*>(pxContext);
    if (!h || x->isExploded) return;
    // Repacks the hit for the shared distance formula, which also takes the object's own radius,
    // so the damage added depends on where the object stands in the blast.
    const GameEffect tEffect = {h->ptSource, h->ptPosition, h->vDamage, h->vRadius, h->vFalloff, h->eFalloffType};
    x->vDamageTaken += Game_ObjectDistanceFactor(&tEffect, &x->tMagic.tRigid.tModelObj.tDynCubeObj.tQObj.tPosition,
                                                 ptQTask, RigidDynCubeObj_GetRadius(&x->tMagic.tRigid));
}

// The definition's nine arguments: damaged model, sound, damage limit, fireballs, fragments,
// delay, falloff, explosion damage, radius.
static void ExplodeMagicObj_ParseHandler(QTask*, void* pxContext) {
    // The nine values sit at n to n + 8 in the script's order, which is not the order of the
    // fields in the block, so the two lists have to be matched by hand when one changes.
    MagicObjParseInfo* ptInfo = static_cast<MagicObjParseInfo*>(pxContext);
    if (!ptInfo || !ptInfo->pxParameters || !ptInfo->ptArguments) return;
    ExplodeMagicObjParameters* r = static_cast<ExplodeMagicObjParameters*>(ptInfo->pxParameters);
    ScriptArgList* a = ptInfo->ptArguments;
    const int32 n = ptInfo->nFirstArgument;
    char zText[64];
    // Clearing first and copying at most 15 characters keeps the name terminated; a longer script
    // name is cut. The text buffer can be shared by both names because the first is copied out
    // before the second is read.
    memset(r->zDamagedModel, 0, sizeof(r->zDamagedModel));
    strncpy(r->zDamagedModel, Script_GetStringArg(a, n, zText, sizeof(zText)), sizeof(r->zDamagedModel) - 1);
    memset(r->zSound, 0, sizeof(r->zSound));
    strncpy(r->zSound, Script_GetStringArg(a, n + 1, zText, sizeof(zText)), sizeof(r->zSound) - 1);
    r->vMaxDamage = (float)Script_GetFloatArg(a, n + 2);
    r->nFireballs = Script_GetIntArg(a, n + 3);
    r->nFragments = Script_GetIntArg(a, n + 4);
    r->vDelay = (float)Script_GetFloatArg(a, n + 5);
    r->vExplosionFalloff = (float)Script_GetFloatArg(a, n + 6);
    r->vExplosionDamage = (float)Script_GetFloatArg(a, n + 7);
    r->vExplosionRadius = (float)Script_GetFloatArg(a, n + 8);
}

/*
==============================================================================
EDITOR ITEMS
==============================================================================
*/
// Each reads the tag item of that name below the owner, made with the default (and the editor's
// range) when it is missing; one that can be neither found nor made reads as 0 or empty.
static float ExplodeMagicObj_TagReal(QTask* o, const char* zName, float vDefault) {
    TagItem* t = TagItem_Find(o, zName);
    // The range handed to the editor is 0 to 1000 for numbers; the integer version below uses 0 to
    // 10.
    if (!t) t = reinterpret_cast<TagItem*>(TagItem_CreateReal32Ex(zName, o, vDefault, 0.0f, 1000.0f));
    return t ? t->uValue.vValue : 0.0f;
}

static int32 ExplodeMagicObj_TagInt(QTask* o, const char* zName, int32 nDefault) {
    TagItem* t = TagItem_Find(o, zName);
    if (!t) t = reinterpret_cast<TagItem*>(TagItem_CreateInt32Ex(zName, o, nDefault, 0, 10));
    return t ? t->uValue.nValue : 0;
}

static void ExplodeMagicObj_TagText(QTask* o, const char* zName, const char* zDefault, char* zOut) {
    TagItem* t = TagItem_Find(o, zName);
    if (!t) t = reinterpret_cast<TagItem*>(TagItem_CreateString16(zName, o, zDefault));
    memset(zOut, 0, EXPLODEMAGICOBJ_NAME_SIZE);
    if (t) memcpy(zOut, t->uValue.zValue16, EXPLODEMAGICOBJ_NAME_SIZE - 1);  // always terminated
}

// A magic-object definition being edited: its parameter block made anew from its tag items, each
// missing item created with the default (texts of 16, numbers within their editor ranges).
static void ExplodeMagicObj_UpdateTagItemsHandler(QTask*, void* pxContext) {
    const MagicObjTagInfo* ptInfo = static_cast<const MagicObjTagInfo*>(pxContext);
    if (!ptInfo || !ptInfo->ptConfig || !ptInfo->ptTagOwner) return;
    MagicObjConfig* c = reinterpret_cast<MagicObjConfig*>(ptInfo->ptConfig);
    // The old block goes before the new one is made. Nothing clears the new memory, so the lines
    // below must write all nine fields; a field added to the struct needs its line here too.
    Mem_Free(c->pxParameters);
    ExplodeMagicObjParameters* r =
        static_cast<ExplodeMagicObjParameters*>(MEM_ALLOC((int32)sizeof(ExplodeMagicObjParameters), 4));
    c->pxParameters = r;
    const ExplodeMagicObjParameters& d = explodemagicobj.tDefaults;
    QTask* o = ptInfo->ptTagOwner;
    // The tag names are lookup keys: under a changed name the search misses the existing item and
    // a new one with the default is made instead.
    ExplodeMagicObj_TagText(o, "EXPLODEMAGICOBJ - Damaged model", d.zDamagedModel, r->zDamagedModel);
    r->vMaxDamage = ExplodeMagicObj_TagReal(o, "EXPLODEMAGICOBJ - Max damage before destruction", d.vMaxDamage);
    r->vExplosionRadius = ExplodeMagicObj_TagReal(o, "EXPLODEMAGICOBJ - Explosion radius", d.vExplosionRadius);
    r->vExplosionFalloff = ExplodeMagicObj_TagReal(o, "EXPLODEMAGICOBJ - Explosion falloff radius", d.vExplosionFalloff);
    r->vExplosionDamage = ExplodeMagicObj_TagReal(o, "EXPLODEMAGICOBJ - Explosion damage", d.vExplosionDamage);
    r->vDelay = ExplodeMagicObj_TagReal(o, "EXPLODEMAGICOBJ - Delay", d.vDelay);
    r->nFragments = ExplodeMagicObj_TagInt(o, "EXPLODEMAGICOBJ - Fragments", d.nFragments);
    r->nFireballs = ExplodeMagicObj_TagInt(o, "EXPLODEMAGICOBJ - Fireballs", d.nFireballs);
    ExplodeMagicObj_TagText(o, "EXPLODEMAGICOBJ - Sound", d.zSound, r->zSound);
}

// Answers with the size of the parameter block, 60 bytes, through the integer the context points
// to.
static void ExplodeMagicObj_ParameterSizeHandler(QTask*, void* pxContext) {
    if (pxContext) *static_cast<int32*>(pxContext) = (int32)sizeof(ExplodeMagicObjParameters);
}

void ExplodeMagicObj_RegisterTaskType(void) {
    // Filled before the type exists, so that the first object created can already fall back on the
    // defaults.
    ExplodeMagicObj_SetDefaults(&explodemagicobj.tDefaults);
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, ExplodeMagicObj_CreateHandler},
        {QTASK_EVENT_RUN, ExplodeMagicObj_RunHandler},
        {QTASK_EVENT_DELETE, ExplodeMagicObj_DeleteHandler},
        {MagicObj_GetParseParametersEvent(), ExplodeMagicObj_ParseHandler},
        {MagicObj_GetParameterSizeEvent(), ExplodeMagicObj_ParameterSizeHandler},
        {ObjectEvents_GetEvent(OBJECTEVENT_WEAPON_HIT), ExplodeMagicObj_WeaponHitHandler},
        {ObjectEvents_GetEvent(OBJECTEVENT_EXPLOSION_HIT), ExplodeMagicObj_ExplosionHitHandler},
    };
    const TaskTypeDesc tDesc = {"ExplodeMagicObj", (int32)sizeof(ExplodeMagicObj), MagicObj_GetType(),
                                TASKTYPEDESC_NONE, TASKTYPEDESC_TABLE(atRows)};
    explodemagicobj.eType = TaskTypeDesc_Register(&tDesc);
    // Needs the id from the registration above. The same name is given to the editor's choices
    // below and removed in ExplodeMagicObj_UnregisterTaskType, so the three strings must stay
    // equal.
    Script_RegisterIntConstant("TASKTYPE_EXPLODEMAGICOBJ", explodemagicobj.eType);
    // The editor's magic-object definitions may choose it and fill it from their tag items.
    if (MagicObjConfig_GetUpdateTagItemsEvent() != QTASK_MAX_EVENTS) {
        const QTaskHandlerRow atEditor[] = {{MagicObjConfig_GetUpdateTagItemsEvent(), ExplodeMagicObj_UpdateTagItemsHandler}};
        QTASK_LINK_HANDLERS(explodemagicobj.eType, atEditor);
    }
    MagicObj_AddConfigChoice("TASKTYPE_EXPLODEMAGICOBJ");
}

void ExplodeMagicObj_UnregisterTaskType(void) {
    Script_UnregisterSymbol("TASKTYPE_EXPLODEMAGICOBJ");
    TaskTypeDesc_Unregister(&explodemagicobj.eType);
}
