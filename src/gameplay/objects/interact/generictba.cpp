// The timed-activation type: an explodable object with a finish request, an "Active" expression, an
// action-menu picture chosen by name and the in-use trio. Its level script symbols come after the
// explodable object's one.
#include "gameplay/objects/interact/generictba.h"

#include <cstdlib>
#include <cstring>

#include "app/serialize.h"
#include "app/taskfiles.h"
#include "app/tasktypedesc.h"
#include "base/mem.h"
#include "base/qmath.h"
#include "game/gameservices.h"
#include "game/gameslots.h"
#include "gameplay/objects/doors/placedmodel.h"
#include "gameplay/objects/interact/interactuse.h"
#include "world/modelobj.h"

// Runs objects that are used for a span of time and then count as finished. Registration stores
// the type id and the save list in the static below, which all objects of the type share. Creation
// sets defaults, the update of internal data looks up the picture and compiles the "Active"
// expression, and from then on Run does the work. A finished use only leaves a request; the next
// Run turns it into flags, swaps a non-explodable object to its finished state and recomputes
// isActive, which decides whether the activation search gets an offer.
static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
    ParamList* ptList = nullptr;
    ParamList* ptSaveList = nullptr;
} generictba;

uint16 GenericTBA_GetTaskType(void) { return generictba.eType; }

// Does no type check, unlike GenericTBA_From, so the task must already be known to be of this
// type.
static GenericTBA* G(QTask* p) { return reinterpret_cast<GenericTBA*>(p); }

// Gives null for a null task, before registration and for a task of another type. Derived types
// pass, so a PlaceExplosiveTBA comes through as well. The eType test stands before the derivation
// test so that an undefined id is never compared.
GenericTBA* GenericTBA_From(QTask* ptQTask) {
    return ptQTask && generictba.eType != QTASK_TYPE_UNDEFINED &&
                   QTask_IsQTaskTypeDerived(QTask_GetType(ptQTask), generictba.eType)
               ? G(ptQTask)
               : nullptr;
}

// The strings are what level expressions write, so they must stay as they are even when a field is
// renamed: "isFinishedThisTick" reads isFinishedThisFrame.
static const LevelObjectSymbol generictba_atSymbols[] = {
    LEVELOBJECT_SYMBOL_AS("isInUse", GenericTBA, tInUse.isInUse),
    LEVELOBJECT_SYMBOL_AS("isLastInUse", GenericTBA, tInUse.isLastInUse),
    LEVELOBJECT_SYMBOL(GenericTBA, isActive),
    LEVELOBJECT_SYMBOL(GenericTBA, isFinished),
    LEVELOBJECT_SYMBOL_AS("isFinishedThisTick", GenericTBA, isFinishedThisFrame),
    LEVELOBJECT_SYMBOL_AS("nClientID", GenericTBA, nClientId),
};

// Changes no state that expressions can act on except the client id; Run does the rest. Two
// requests before the same Run finish the object once, and the later client id stands.
void GenericTBA_SetFinishRequest(GenericTBA* g, int32 nClientId) {
    g->isFinishRequest = 1;
    g->nClientId = nClientId;
}

// The default of 4 seconds gives 120 ticks.
int32 GenericTBA_GetActivateTicks(const GenericTBA* g) { return InteractUse_Ticks(g->vActivateTime); }

Vector3d GenericTBA_GetActivationPoint(GenericTBA* g) {
    ModelObj* m = &g->tExplode.tInterior.tRigid.tModelObj;
    Vector3d P = PlacedModel_Point0(&g->tExplode.tInterior.tRigid);
    // The offset is in metres and positions are in units of 1/4096 metre, so 0.5 becomes 2048. It
    // is scaled first and then turned with the model, so the point keeps its place on a rotated
    // object.
    const Vector3 tOffset{(float)(g->tActivationOffset.vX * 4096.0), (float)(g->tActivationOffset.vY * 4096.0),
                          (float)(g->tActivationOffset.vZ * 4096.0)};
    Vector3 w;
    ModelObj_MulVector(&w, &m->tOrientation, &tOffset);
    return Vector3d{P.vX + w.vX, P.vY + w.vY, P.vZ + w.vZ};
}

static void GenericTBA_CreateHandler(QTask* ptQTask, void* pxContext) {
    GenericTBA* g = G(ptQTask);
    LevelObject_JoinLists(ptQTask, LEVELOBJECT_LIST(OBJECTLIST_ACTIVATABLE));
    // The base creation goes before the defaults below, so that it cannot overwrite them.
    QTask_CallBaseHandler(ptQTask, generictba.eType, QTASK_EVENT_CREATE, pxContext);
    ExplodeObject_SetExplosionParameters(&g->tExplode, 1.0f, 0.5f, 0.5f, 1.0f, 0.0f, 5, 4, "explo_02_m");
    // No explosion unless the level's data asks for fireballs.
    g->tExplode.nFireballs = 0;
    g->tActivationOffset = Vector3d{0, 0, 0};
    g->isExplodable = 0;
    memset(g->zActivateAnim, 0, sizeof(g->zActivateAnim));
    memset(g->zActivateSound, 0, sizeof(g->zActivateSound));
    // The buffer was cleared and one byte is held back, so the name ends in a zero at any length.
    strncpy(g->zActivateSound, "tba_codepad", sizeof(g->zActivateSound) - 1);
    g->vActivateTime = 4.0f;
    g->zSprite = nullptr;
    g->nSpriteItem = -1;
    g->tActiveExpression = LevelExpression{};
    g->isSymbolsRegistered = 0;
    g->tInUse = LevelObjectInUse{};
    g->isFinishRequest = 0;
    // Without an "Active" expression Run leaves this value alone until the object is destroyed.
    g->isActive = 1;
    g->isFinished = g->isFinishedThisFrame = 0;
    g->nFinishedThisFrameTick = 0;
    g->nClientId = 0;
}

static void GenericTBA_RunHandler(QTask* ptQTask) {
    GenericTBA* g = G(ptQTask);
    ExplodeObject* e = &g->tExplode;
    // Cleared before the request is looked at, so the flag stands from one Run to the next: a
    // request made before Run 10 shows after Run 10 and is gone after Run 11, unless another
    // request came in between.
    if (g->isFinishedThisFrame) g->isFinishedThisFrame = 0;
    if (g->isFinishRequest) {
        g->isFinished = g->isFinishedThisFrame = 1;
        g->isFinishRequest = 0;
        g->nFinishedThisFrameTick = InteractUse_GetTick();
    }
    // Finishing does not by itself destroy an explodable object here; it gets its ordinary Run.
    // The other branch destroys a finished object once, as isExploded keeps it from being entered
    // again.
    if (g->isExplodable) {
        ExplodeObject_Run(e);
    } else if (!e->isExploded && g->isFinished) {
        // The children of a non-explodable object run on this one tick only.
        ExplodeObject_SetDestroyed(e);
        QTask_TriggerOptionalEventOnEachChildNoContext(ptQTask, QTASK_EVENT_RUN);
    }
    // Comes after the branch above, so an object destroyed in this tick is inactive in the same
    // tick, and destruction outranks the expression. The expression's value is truncated: 0.5
    // gives 0, inactive.
    if (e->isExploded)
        g->isActive = 0;
    else if (LevelExpression_IsSet(&g->tActiveExpression))
        g->isActive = (uint8)Q_TruncToInt(LevelExpression_Evaluate(&g->tActiveExpression, ptQTask));
    InteractUse_Tick(&g->tInUse);
}

// What this type holds itself, the sprite name, the list entry and the expression, is given back
// before the base type deletes its part.
static void GenericTBA_DeleteHandler(QTask* ptQTask) {
    GenericTBA* g = G(ptQTask);
    Mem_Free(g->zSprite);
    g->zSprite = nullptr;
    LevelObject_LeaveLists(ptQTask, LEVELOBJECT_LIST(OBJECTLIST_ACTIVATABLE));
    LevelExpression_Free(&g->tActiveExpression);
    QTask_CallBaseHandlerNoContext(ptQTask, generictba.eType, QTASK_EVENT_DELETE);
}

// The level's values are in the fields by now. The picture is looked up here once, so drawing
// needs only the number, and the expression's text must be compiled before Run can evaluate it.
static void GenericTBA_UpdateInternalDataHandler(QTask* ptQTask, void* pxContext) {
    GenericTBA* g = G(ptQTask);
    QTask_CallBaseHandler(ptQTask, generictba.eType, TaskParams_GetUpdateInternalDataEvent(), pxContext);
    g->nSpriteItem = LevelObject_FindActionItem(g->zSprite);
    LevelExpression_Compile(&g->tActiveExpression, ptQTask);
}

// One flag covers both sets of symbols, the explodable object's and this type's, so a repeated
// event does nothing and the two sets come and go together.
static void GenericTBA_RegisterSymbolsHandler(QTask* ptQTask) {
    GenericTBA* g = G(ptQTask);
    if (g->isSymbolsRegistered) return;
    ExplodeObject_RegisterSymbols(&g->tExplode);
    LevelObject_RegisterSymbols(ptQTask, &g->isSymbolsRegistered, TASKTYPEDESC_TABLE(generictba_atSymbols));
}
static void GenericTBA_RemoveSymbolsHandler(QTask* ptQTask) {
    GenericTBA* g = G(ptQTask);
    if (!g->isSymbolsRegistered) return;
    ExplodeObject_RemoveSymbols(&g->tExplode);
    LevelObject_RemoveSymbols(ptQTask, &g->isSymbolsRegistered, TASKTYPEDESC_TABLE(generictba_atSymbols));
}

// The cheap refusals come first. The point offered is the one with the activation offset, so a use
// can be aimed at a part of the model away from point 0.
static void GenericTBA_EvaluateActivateHandler(QTask* ptQTask, void* pxContext) {
    GenericTBA* g = G(ptQTask);
    GameActivateSearch* q = static_cast<GameActivateSearch*>(pxContext);
    if (!g->isActive || !PlacedModel_IsNear(&g->tExplode.tInterior.tRigid, q)) return;
    const Vector3d P = GenericTBA_GetActivationPoint(g);
    PlacedModel_OfferFront(&g->tExplode.tInterior.tRigid, &P, q);
}

static void GenericTBA_GetSaveListHandler(QTask*, void* pxContext) {
    *(ParamList**)pxContext = generictba.ptSaveList;
}

// Blasts reach a timed activation without the cover of what stands between.
static const GameSlots generictba_tGameSlots = [] {
    GameSlots t = {};
    // The slot holds the function and not the id, because this table is filled at start-up, before
    // registration has given the type its id.
    t.pfGetTimedActivationType = GenericTBA_GetTaskType;
    return t;
}();

void GenericTBA_RegisterTaskType(void) {
    static ParamField atFields[] = {
        PARAM_FIELD("Explodable", Bool8, GenericTBA, isExplodable, PARAM_FLAGS_ALL),
        PARAM_FIELD("Active", VarString, GenericTBA, tActiveExpression, PARAM_FLAGS_ALL),
        PARAM_FIELD("Activate Anim", String32, GenericTBA, zActivateAnim, PARAM_FLAGS_ALL),
        PARAM_FIELD("Activate Time (s)", Real32, GenericTBA, vActivateTime, PARAM_FLAGS_ALL),
        PARAM_FIELD("Click to select sprite", DropDownCombo, GenericTBA, zSprite, PARAM_FLAGS_ALL),
        PARAM_FIELD("Activate Sound", String32, GenericTBA, zActivateSound, PARAM_FLAGS_ALL),
    };
    // Built when registration runs, because several of the event ids come from calls.
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, GenericTBA_CreateHandler},
        {QTASK_EVENT_RUN, GenericTBA_RunHandler},
        {QTASK_EVENT_DELETE, GenericTBA_DeleteHandler},
        {TaskParams_GetUpdateInternalDataEvent(), GenericTBA_UpdateInternalDataHandler},
        {TaskFiles_GetRegisterLevelScriptSymbolsEvent(), GenericTBA_RegisterSymbolsHandler},
        {TaskFiles_GetRemoveLevelScriptSymbolsEvent(), GenericTBA_RemoveSymbolsHandler},
        {ObjectEvents_GetEvent(OBJECTEVENT_EVALUATE_ACTIVATE), GenericTBA_EvaluateActivateHandler},
        {ObjectEvents_GetEvent(OBJECTEVENT_GET_ACTIVATE), static_cast<QTaskEventHandler>([](QTask*, void* px) {
             *static_cast<int32*>(px) = LEVELOBJECT_ACTIVATE_GENERICTBA;
         })},
        {ObjectEvents_GetEvent(OBJECTEVENT_ACTIVATE),
         static_cast<QTaskEventHandler>([](QTask* p, void*) { LevelObject_BeginUse(&G(p)->tInUse); })},
        // The chosen picture (none when the name matches no picture).
        {LevelObject_GetDrawActionItemEvent(), static_cast<QTaskEventHandler>([](QTask* p, void* px) {
             LevelObject_DrawActionItem(G(p)->nSpriteItem, px);
         })},
        {Serialize_GetSerializeParameterListEvent(), GenericTBA_GetSaveListHandler},
    };
    // The parent's id is read here, so the explodable object's type has to be registered before
    // this one.
    TaskTypeDesc tDesc = {"GenericTBA", (int32)sizeof(GenericTBA), ExplodeObject_GetTaskType(),
                          TASKTYPEDESC_TABLE(atFields), TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_ALL,
                          &generictba.ptList};
    tDesc.isParentList = 1;
    generictba.eType = TaskTypeDesc_Register(&tDesc);
    static const ParamField atSave[] = {
        LEVELOBJECT_INUSE_SAVE_FIELDS(GenericTBA, tInUse),
        PARAM_FIELD("isActive", Bool8, GenericTBA, isActive, PARAM_FLAGS_ALL),
        PARAM_FIELD("isFinished", Bool8, GenericTBA, isFinished, PARAM_FLAGS_ALL),
        PARAM_FIELD("isFinishedThisFrame", Bool8, GenericTBA, isFinishedThisFrame, PARAM_FLAGS_ALL),
        PARAM_FIELD("nFinishedThisFrameTick", Int32, GenericTBA, nFinishedThisFrameTick, PARAM_FLAGS_ALL),
    };
    // Starts from the explodable object's list, so its saved fields are kept along with the ones
    // above.
    generictba.ptSaveList =
        LevelObject_NewSaveList(ExplodeObject_GetSerializeParameterList(), TASKTYPEDESC_TABLE(atSave));
    // Installed last, when the type id and the save list are both in place.
    Game_InstallSlots(&generictba_tGameSlots);
}

// Undoes registration from the end: the slot goes first, so the type is no longer offered while
// its list and id are taken away.
void GenericTBA_UnregisterTaskType(void) {
    Game_RemoveSlots(&generictba_tGameSlots);
    ParamList_Free(generictba.ptSaveList);
    generictba.ptSaveList = nullptr;
    TaskTypeDesc_Unregister(&generictba.eType);
}
