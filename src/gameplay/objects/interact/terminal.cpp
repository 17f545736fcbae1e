// The terminal type: an explodable object with a hack request, an "Active" expression and the
// in-use trio. The hack itself is the player's (it counts the hack time and sets the request); the
// terminal only turns the request into isHacked at its next Run.
#include "gameplay/objects/interact/terminal.h"

#include <cstring>

#include "app/serialize.h"
#include "app/taskfiles.h"
#include "app/tasktypedesc.h"
#include "base/qmath.h"
#include "game/gameservices.h"
#include "gameplay/objects/doors/placedmodel.h"
#include "gameplay/objects/interact/interactuse.h"

// The module state is shared by all terminals: eType stays QTASK_TYPE_UNDEFINED until
// registration, and ptSaveList belongs to this module, which frees it in
// Terminal_UnregisterTaskType.
static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
    ParamList* ptList = nullptr;
    ParamList* ptSaveList = nullptr;
} terminal;

uint16 Terminal_GetTaskType(void) { return terminal.eType; }
ParamList* Terminal_GetSerializeParameterList(void) { return terminal.ptSaveList; }

static Terminal* Tm(QTask* p) { return reinterpret_cast<Terminal*>(p); }

// Types derived from Terminal are accepted too. The test for an undefined type comes first, so a
// call before registration gives null instead of comparing against a type that does not exist yet.
Terminal* Terminal_From(QTask* ptQTask) {
    return ptQTask && terminal.eType != QTASK_TYPE_UNDEFINED &&
                   QTask_IsQTaskTypeDerived(QTask_GetType(ptQTask), terminal.eType)
               ? Tm(ptQTask)
               : nullptr;
}

// These are the values level scripts can read. The _AS form is used where the script name differs
// from the field: the in-use flags sit inside tInUse, and "nClientID" is spelled differently from
// nClientId.
static const LevelObjectSymbol terminal_atSymbols[] = {
    LEVELOBJECT_SYMBOL_AS("isInUse", Terminal, tInUse.isInUse),
    LEVELOBJECT_SYMBOL_AS("isLastInUse", Terminal, tInUse.isLastInUse),
    LEVELOBJECT_SYMBOL(Terminal, isActive),
    LEVELOBJECT_SYMBOL(Terminal, isHacked),
    LEVELOBJECT_SYMBOL(Terminal, isHackedThisTick),
    LEVELOBJECT_SYMBOL_AS("nClientID", Terminal, nClientId),
};

// Only records the request, so isHacked does not change until Terminal_RunHandler sees it. A
// second call before that Run replaces the client id, and the two requests count as one hack.
void Terminal_SetHackRequest(Terminal* t, int32 nClientId) {
    t->isHackRequest = 1;
    t->nClientId = nClientId;
}

// The default of 4.0 seconds from Terminal_CreateHandler gives 4.0 x 30 = 120 ticks.
int32 Terminal_GetHackTicks(const Terminal* t) { return InteractUse_Ticks(t->vHackTime); }

static void Terminal_CreateHandler(QTask* ptQTask, void* pxContext) {
    Terminal* t = Tm(ptQTask);
    LevelObject_JoinLists(ptQTask, LEVELOBJECT_LIST(OBJECTLIST_ACTIVATABLE));
    // The base Create runs before the explosion parameters are set, so the terminal's values are
    // the ones that remain.
    QTask_CallBaseHandler(ptQTask, terminal.eType, QTASK_EVENT_CREATE, pxContext);
    ExplodeObject_SetExplosionParameters(&t->tExplode, 1.0f, 0.5f, 0.5f, 1.0f, 0.0f, 5, 4, "explo_02_m");
    t->isSymbolsRegistered = 0;
    t->vHackTime = 4.0f;
    memset(t->zActivateSound, 0, sizeof(t->zActivateSound));
    // Copying at most size - 1 characters into the zeroed buffer keeps the last byte 0, so the
    // name stays terminated even if a longer default is put here.
    strncpy(t->zActivateSound, "tba_hackcomp", sizeof(t->zActivateSound) - 1);
    t->tActiveExpression = LevelExpression{};
    t->tInUse = LevelObjectInUse{};
    t->isHackRequest = 0;
    // Usable from the start. With no "Active" expression set, Run leaves this value alone until
    // the terminal explodes.
    t->isActive = 1;
    t->isHacked = t->isHackedThisTick = 0;
    t->nHackedThisFrameTick = 0;
    t->nClientId = 0;
}

// The order matters: last tick's pulse is cleared, the request is taken, the explosion is run, and
// only then is isActive decided from the results.
static void Terminal_RunHandler(QTask* ptQTask) {
    Terminal* t = Tm(ptQTask);
    // Clearing before the request is looked at makes the pulse last from one Run to the next. A
    // request taken at Run 10 sets the flag there and Run 11 clears it; clearing after the request
    // would wipe the flag before scripts could read it.
    if (t->isHackedThisTick) t->isHackedThisTick = 0;
    if (t->isHackRequest) {
        t->isHacked = t->isHackedThisTick = 1;
        t->isHackRequest = 0;
        t->nHackedThisFrameTick = InteractUse_GetTick();
    }
    // Runs before isExploded is tested, so an explosion recorded during this call disables the
    // terminal in the same tick.
    ExplodeObject_Run(&t->tExplode);
    // The explosion wins over the expression: once isExploded is set the expression is no longer
    // evaluated and cannot make the terminal usable again. Otherwise the result is truncated, so
    // 0.9 counts as not active and 1.0 as active.
    if (t->tExplode.isExploded)
        t->isActive = 0;
    else if (LevelExpression_IsSet(&t->tActiveExpression))
        t->isActive = (uint8)Q_TruncToInt(LevelExpression_Evaluate(&t->tActiveExpression, ptQTask));
    InteractUse_Tick(&t->tInUse);
}

// Undoes Create and the symbol registration while the terminal's fields are still valid; the base
// Delete comes last because the steps before it use the task.
static void Terminal_DeleteHandler(QTask* ptQTask) {
    Terminal* t = Tm(ptQTask);
    LevelObject_LeaveLists(ptQTask, LEVELOBJECT_LIST(OBJECTLIST_ACTIVATABLE));
    LevelObject_SendRemoveSymbols(ptQTask);
    LevelExpression_Free(&t->tActiveExpression);
    QTask_CallBaseHandlerNoContext(ptQTask, terminal.eType, QTASK_EVENT_DELETE);
}

// The base handler goes first, then the terminal's own "Active" text is compiled. Send this event
// again after the text changes, since Run evaluates the expression as it was compiled.
static void Terminal_UpdateInternalDataHandler(QTask* ptQTask, void* pxContext) {
    QTask_CallBaseHandler(ptQTask, terminal.eType, TaskParams_GetUpdateInternalDataEvent(), pxContext);
    LevelExpression_Compile(&Tm(ptQTask)->tActiveExpression, ptQTask);
}

static void Terminal_RegisterSymbolsHandler(QTask* ptQTask) {
    Terminal* t = Tm(ptQTask);
    // The flag makes a repeated event harmless: the symbols are registered once, and the remove
    // handler below does nothing unless they are.
    if (t->isSymbolsRegistered) return;
    ExplodeObject_RegisterSymbols(&t->tExplode);
    LevelObject_RegisterSymbols(ptQTask, &t->isSymbolsRegistered, TASKTYPEDESC_TABLE(terminal_atSymbols));
}
static void Terminal_RemoveSymbolsHandler(QTask* ptQTask) {
    Terminal* t = Tm(ptQTask);
    if (!t->isSymbolsRegistered) return;
    ExplodeObject_RemoveSymbols(&t->tExplode);
    LevelObject_RemoveSymbols(ptQTask, &t->isSymbolsRegistered, TASKTYPEDESC_TABLE(terminal_atSymbols));
}

// Offers the terminal to the search for something to activate. An inactive or too distant terminal
// returns without touching the search, so it cannot be picked; a near one is offered by point 0 of
// its model.
static void Terminal_EvaluateActivateHandler(QTask* ptQTask, void* pxContext) {
    Terminal* t = Tm(ptQTask);
    GameActivateSearch* q = static_cast<GameActivateSearch*>(pxContext);
    if (!t->isActive || !PlacedModel_IsNear(&t->tExplode.tInterior.tRigid, q)) return;
    const Vector3d P = PlacedModel_Point0(&t->tExplode.tInterior.tRigid);
    PlacedModel_OfferFront(&t->tExplode.tInterior.tRigid, &P, q);
}

// The context must point to a ParamList pointer, which receives the module's own list. The
// receiver must not free it.
static void Terminal_GetSaveListHandler(QTask*, void* pxContext) { *(ParamList**)pxContext = terminal.ptSaveList; }

void Terminal_RegisterTaskType(void) {
    static const ParamField atFields[] = {
        PARAM_FIELD("Active", VarString, Terminal, tActiveExpression, PARAM_FLAGS_ALL),
        PARAM_FIELD("Hack Time (s)", Real32, Terminal, vHackTime, PARAM_FLAGS_ALL),
        PARAM_FIELD("Activate Sound", String32, Terminal, zActivateSound, PARAM_FLAGS_ALL),
    };
    // This table is not static, unlike the fields, because several event numbers come from calls
    // and are known only at run time.
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, Terminal_CreateHandler},
        {QTASK_EVENT_RUN, Terminal_RunHandler},
        {QTASK_EVENT_DELETE, Terminal_DeleteHandler},
        {TaskParams_GetUpdateInternalDataEvent(), Terminal_UpdateInternalDataHandler},
        {TaskFiles_GetRegisterLevelScriptSymbolsEvent(), Terminal_RegisterSymbolsHandler},
        {TaskFiles_GetRemoveLevelScriptSymbolsEvent(), Terminal_RemoveSymbolsHandler},
        {ObjectEvents_GetEvent(OBJECTEVENT_EVALUATE_ACTIVATE), Terminal_EvaluateActivateHandler},
        {ObjectEvents_GetEvent(OBJECTEVENT_GET_ACTIVATE), static_cast<QTaskEventHandler>([](QTask*, void* px) {
             *static_cast<int32*>(px) = LEVELOBJECT_ACTIVATE_TERMINAL;
         })},
        {ObjectEvents_GetEvent(OBJECTEVENT_ACTIVATE),
         static_cast<QTaskEventHandler>([](QTask* p, void*) { LevelObject_BeginUse(&Tm(p)->tInUse); })},
        {Serialize_GetSerializeParameterListEvent(), Terminal_GetSaveListHandler},
    };
    // ExplodeObject must be registered before this, as its type is read here as the parent and its
    // save list is read below.
    TaskTypeDesc tDesc = {"Terminal", (int32)sizeof(Terminal), ExplodeObject_GetTaskType(),
                          TASKTYPEDESC_TABLE(atFields), TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_ALL,
                          &terminal.ptList};
    tDesc.isParentList = 1;
    terminal.eType = TaskTypeDesc_Register(&tDesc);
    static const ParamField atSave[] = {
        LEVELOBJECT_INUSE_SAVE_FIELDS(Terminal, tInUse),
        PARAM_FIELD("isActive", Bool8, Terminal, isActive, PARAM_FLAGS_ALL),
        PARAM_FIELD("isHacked", Bool8, Terminal, isHacked, PARAM_FLAGS_ALL),
        PARAM_FIELD("isHackedThisTick", Bool8, Terminal, isHackedThisTick, PARAM_FLAGS_ALL),
        PARAM_FIELD("nHackedThisFrameTick", Int32, Terminal, nHackedThisFrameTick, PARAM_FLAGS_ALL),
    };
    // The terminal's saved fields are added to those of ExplodeObject, so one list covers both
    // levels of the type.
    terminal.ptSaveList =
        LevelObject_NewSaveList(ExplodeObject_GetSerializeParameterList(), TASKTYPEDESC_TABLE(atSave));
}

void Terminal_UnregisterTaskType(void) {
    ParamList_Free(terminal.ptSaveList);
    terminal.ptSaveList = nullptr;
    TaskTypeDesc_Unregister(&terminal.eType);
}
