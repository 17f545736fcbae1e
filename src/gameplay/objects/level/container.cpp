// The two grouping types. Container forwards its structural events to its children through the
// task system's protected child walk, which survives the deletion of the visited child.
// ConditionalContainer keeps isChildrenRegistered equal to whether its children are in the world:
// it registers them before they run and removes them when its condition fails, when the group
// itself leaves the world, and after a save game whose state had them out.
#include "gameplay/objects/level/container.h"

#include "app/levelqtaskid.h"
#include "app/serialize.h"
#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "app/tasktypedesc.h"
#include "base/qmath.h"
#include "environment/lightmapgather.h"
#include "game/game.h"
#include "gameplay/objects/frame/levelobject.h"
#include "world/magicobj.h"
#include "world/modelobj.h"
#include "world/qobj.h"
#include "world/world.h"

// What the containers answer with a level's world: the world a game runs in, else the editor's.
static World* Container_GetWorld(void) { return Game_GetWorld() ? Game_GetWorld() : World_ptCurrentWorld; }

// Registration state shared by both types. Each type number stays undefined until its register
// call has run. eDrawComputer stays 0 unless the event is found, and the one handler that reads it
// is linked only in that case, so the 0 is not sent to the children.
static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
    uint16 eConditionalType = QTASK_TYPE_UNDEFINED;
    uint16 eDrawComputer = 0;  // the map computer's "DrawComputerObject", when it is there
    ParamList* ptList = nullptr;
    ParamList* ptConditionalList = nullptr;
    ParamList* ptConditionalSaveList = nullptr;
} container;

uint16 Container_GetTypeId(void) { return container.eType; }
uint16 ConditionalContainer_GetTypeId(void) { return container.eConditionalType; }

// The Container type must be registered first, since the type number is read here at the moment of
// the call.
Container* Container_New(QTask* ptParent) {
    return reinterpret_cast<Container*>(QTask_New(ptParent, container.eType, nullptr, __FILE__, __LINE__));
}

static Container* Container_Of(QTask* ptQTask) { return reinterpret_cast<Container*>(ptQTask); }
// The cast works because a ConditionalContainer begins with a Container, which begins with a
// QTask. For the same reason Container_Of may be used on a conditional container, as its create
// handler does through Container_CreateHandler.
static ConditionalContainer* ConditionalContainer_Of(QTask* ptQTask) {
    return reinterpret_cast<ConditionalContainer*>(ptQTask);
}

/*
==============================================================================
CONTAINER
==============================================================================
*/
static void Container_CreateHandler(QTask* ptQTask, void*) { Container_Of(ptQTask)->isExcludeFromLightmaps = 0; }
// The walk goes one level down. A container nested in this one gets the event as a child and
// passes it on from its own handler, so a deep group is reached step by step.
static void Container_RunHandler(QTask* ptQTask) {
    QTask_TriggerOptionalEventOnEachChildNoContext(ptQTask, QTASK_EVENT_RUN);
}
static void Container_MagicObjEnterHandler(QTask* ptQTask, void* pxContext) {
    QTask_TriggerOptionalEventOnEachChild(ptQTask, MagicObj_GetEnterEvent(), pxContext);
}
// The sender's context goes on unchanged, so the children leave the world that the sender named
// and not the one Container_GetWorld would give.
static void Container_DynCubeObjRemoveHandler(QTask* ptQTask, void* pxContext) {
    QTask_TriggerOptionalEventOnEachChild(ptQTask, DynCubeObj_GetRemoveEvent(), pxContext);
}
static void Container_DynCubeObjRegisterHandler(QTask* ptQTask, void* pxContext) {
    QTask_TriggerOptionalEventOnEachChild(ptQTask, DynCubeObj_GetRegisterEvent(), pxContext);
}
// The children's old parent is still the container itself: they are told with no data.
static void Container_ParentChangedHandler(QTask* ptQTask, void*) {
    QTask_TriggerOptionalEventOnEachChild(ptQTask, QTASK_EVENT_PARENTCHANGED, nullptr);
}
static void Container_UpdateAttachmentHandler(QTask* ptQTask) {
    QTask_TriggerOptionalEventOnEachChildNoContext(ptQTask, ModelObj_GetUpdateAttachmentEvent());
}
// The flag is tested on each enumeration and stops the walk at this node, so whatever is reached
// only through this container is left out as well.
static void Container_EnumerateLightmapHandler(QTask* ptQTask, void* pxContext) {
    if (!Container_Of(ptQTask)->isExcludeFromLightmaps)
        QTask_TriggerOptionalEventOnEachChild(ptQTask, Lightmap_GetEnumerateEvent(), pxContext);
}

/*
==============================================================================
CONDITIONAL CONTAINER
==============================================================================
*/
static const LevelObjectSymbol conditionalcontainer_atSymbols[] = {
    LEVELOBJECT_SYMBOL(ConditionalContainer, isRun),
};

// Does not look at isChildrenRegistered itself. Callers test the flag first, so that children are
// not entered twice; the handler that runs after a save game calls it regardless, on purpose.
static void ConditionalContainer_RegisterChildren(QTask* ptQTask) {
    DynCubeObjRegisterContext tRegister = {0, Container_GetWorld(), 2};
    // Without a world there is nothing to enter; the flag still follows the group's state.
    if (tRegister.ptWorld) QTask_TriggerOptionalEventOnEachChild(ptQTask, DynCubeObj_GetRegisterEvent(), &tRegister);
    ConditionalContainer_Of(ptQTask)->isChildrenRegistered = 1;
}

// The counterpart of ConditionalContainer_RegisterChildren: the flag turns 0 even when there is no
// world to leave, so that the next start registers the children again.
static void ConditionalContainer_RemoveChildren(QTask* ptQTask) {
    DynCubeObjRemoveContext tRemove = {Container_GetWorld()};
    if (tRemove.ptWorld) QTask_TriggerOptionalEventOnEachChild(ptQTask, DynCubeObj_GetRemoveEvent(), &tRemove);
    ConditionalContainer_Of(ptQTask)->isChildrenRegistered = 0;
}

static void ConditionalContainer_CreateHandler(QTask* ptQTask, void* pxContext) {
    Container_CreateHandler(ptQTask, pxContext);
    ConditionalContainer* c = ConditionalContainer_Of(ptQTask);
    c->tCondition = c->tRunAtStart = c->tRunAtStop = LevelExpression{};
    c->isRun = 0;
    c->isSymbolsRegistered = 0;
    // The flag starts at 1 while isRun starts at 0. If the condition does not hold on the first
    // tick, the run handler therefore finds children to remove and takes them out once; with a 0
    // here they would stay in the world although the group is inactive.
    c->isChildrenRegistered = 1;
}

// One tick, with the previous state kept in wasRun to find the edges. When isRun goes 0 to 1 the
// children are registered, run, and then "Run at start" is evaluated; 1 to 1 only runs them; 1 to
// 0 removes them and then evaluates "Run at stop"; 0 to 0 does nothing once they are out.
static void ConditionalContainer_RunHandler(QTask* ptQTask) {
    ConditionalContainer* c = ConditionalContainer_Of(ptQTask);
    const uint8 wasRun = c->isRun;
    // Without a condition isRun keeps its value, which is 0 from creation, so such a group stays
    // inactive unless something else sets isRun. The result is narrowed to 8 bits: 1 gives 1 and
    // -1 gives 255, both active, but 256 gives 0.
    if (LevelExpression_IsSet(&c->tCondition))
        c->isRun = (uint8)Q_TruncToInt(LevelExpression_Evaluate(&c->tCondition, ptQTask));
    if (c->isRun) {
        // Registration comes before the run event so that children do not tick while out of the
        // world. The flag limits it to the first active tick.
        if (!c->isChildrenRegistered) ConditionalContainer_RegisterChildren(ptQTask);
        QTask_TriggerOptionalEventOnEachChildNoContext(ptQTask, QTASK_EVENT_RUN);
    } else if (c->isChildrenRegistered) {
        ConditionalContainer_RemoveChildren(ptQTask);
    }
    // Evaluated after the children have entered the world and had their first tick, so the
    // expression sees the group already started.
    if (c->isRun && !wasRun && LevelExpression_IsSet(&c->tRunAtStart))
        (void)LevelExpression_Evaluate(&c->tRunAtStart, ptQTask);
    if (!c->isRun && wasRun && LevelExpression_IsSet(&c->tRunAtStop))
        (void)LevelExpression_Evaluate(&c->tRunAtStop, ptQTask);
}

// The script symbols are withdrawn while the task's fields are still intact; after that the three
// expressions, which belong to this task, are freed.
static void ConditionalContainer_DeleteHandler(QTask* ptQTask) {
    ConditionalContainer* c = ConditionalContainer_Of(ptQTask);
    LevelObject_SendRemoveSymbols(ptQTask);
    LevelExpression_Free(&c->tCondition);
    LevelExpression_Free(&c->tRunAtStart);
    LevelExpression_Free(&c->tRunAtStop);
}

// Compiles the three expressions again whenever the parameters are applied. It evaluates nothing
// and leaves isRun alone, so a changed condition takes effect at the next tick.
static void ConditionalContainer_UpdateInternalDataHandler(QTask* ptQTask, void*) {
    ConditionalContainer* c = ConditionalContainer_Of(ptQTask);
    LevelExpression_Compile(&c->tCondition, ptQTask);
    LevelExpression_Compile(&c->tRunAtStart, ptQTask);
    LevelExpression_Compile(&c->tRunAtStop, ptQTask);
}

// Tests isChildrenRegistered and not isRun: what counts for the map is whether the children are in
// the world, not the latest result of the condition.
static void ConditionalContainer_DrawComputerObjectHandler(QTask* ptQTask, void* pxContext) {
    if (ConditionalContainer_Of(ptQTask)->isChildrenRegistered)
        QTask_TriggerOptionalEventOnEachChild(ptQTask, container.eDrawComputer, pxContext);
}

// Registering and removing must use the same flag and the same table, or the removal would not
// match what was registered.
static void ConditionalContainer_RegisterSymbolsHandler(QTask* ptQTask) {
    LevelObject_RegisterSymbols(ptQTask, &ConditionalContainer_Of(ptQTask)->isSymbolsRegistered,
                                TASKTYPEDESC_TABLE(conditionalcontainer_atSymbols));
}
static void ConditionalContainer_RemoveSymbolsHandler(QTask* ptQTask) {
    LevelObject_RemoveSymbols(ptQTask, &ConditionalContainer_Of(ptQTask)->isSymbolsRegistered,
                              TASKTYPEDESC_TABLE(conditionalcontainer_atSymbols));
}

// The group leaves the world: its registered children go with it, and it is inactive.
static void ConditionalContainer_DynCubeObjRemoveHandler(QTask* ptQTask, void* pxContext) {
    ConditionalContainer* c = ConditionalContainer_Of(ptQTask);
    // Children that a failed condition has already taken out are not sent a second remove event.
    if (c->isChildrenRegistered) {
        QTask_TriggerOptionalEventOnEachChild(ptQTask, DynCubeObj_GetRemoveEvent(), pxContext);
        c->isChildrenRegistered = 0;
    }
    // Makes the next tick start from an inactive group. If the condition then holds, wasRun is 0,
    // so the children are registered again and "Run at start" is evaluated again.
    c->isRun = 0;
}

// The group enters the world: its children enter only while it is active.
static void ConditionalContainer_DynCubeObjRegisterHandler(QTask* ptQTask, void* pxContext) {
    ConditionalContainer* c = ConditionalContainer_Of(ptQTask);
    // After the remove handler isRun is 0, so a group that enters the world again returns here,
    // and its children follow at the next tick on which the condition holds. The second test keeps
    // children that are already in from being registered twice.
    if (!c->isRun || c->isChildrenRegistered) return;
    QTask_TriggerOptionalEventOnEachChild(ptQTask, DynCubeObj_GetRegisterEvent(), pxContext);
    c->isChildrenRegistered = 1;
}

// The context points to the caller's list pointer, which is filled in here. The list still belongs
// to this file and is freed when the type is unregistered.
static void ConditionalContainer_GetSaveListHandler(QTask*, void* pxContext) {
    *(ParamList**)pxContext = container.ptConditionalSaveList;
}

// After a save game: the world is made to match the saved state by registering the children and
// taking them out again when they were out.
static void ConditionalContainer_DeSerializeDoneHandler(QTask* ptQTask, void*) {
    // Read before the children are registered, because that call sets the flag to 1. With a saved
    // 0 the flag goes 0, 1, 0 and the children end up outside; with a saved 1 they stay in.
    const uint8 isSaved = ConditionalContainer_Of(ptQTask)->isChildrenRegistered;
    ConditionalContainer_RegisterChildren(ptQTask);
    if (!isSaved) ConditionalContainer_RemoveChildren(ptQTask);
}

/*
==============================================================================
REGISTRATION
==============================================================================
*/
void Container_RegisterTaskType(void) {
    static const ParamField atFields[] = {
        PARAM_FIELD("Exclude from lightmaps", Bool8, Container, isExcludeFromLightmaps, PARAM_FLAGS_ALL),
    };
    // Some event numbers come from calls and are known only at run time, so this table is filled
    // on each registration, while the field table can be static.
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, Container_CreateHandler},
        {QTASK_EVENT_RUN, Container_RunHandler},
        {MagicObj_GetEnterEvent(), Container_MagicObjEnterHandler},
        {DynCubeObj_GetRemoveEvent(), Container_DynCubeObjRemoveHandler},
        {DynCubeObj_GetRegisterEvent(), Container_DynCubeObjRegisterHandler},
        {QTASK_EVENT_PARENTCHANGED, Container_ParentChangedHandler},
        {ModelObj_GetUpdateAttachmentEvent(), Container_UpdateAttachmentHandler},
        {Lightmap_GetEnumerateEvent(), Container_EnumerateLightmapHandler},
    };
    const TaskTypeDesc tDesc = {"Container", (int32)sizeof(Container), QTask_GetBaseType(), TASKTYPEDESC_TABLE(atFields),
                                TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_ALL, &container.ptList};
    container.eType = TaskTypeDesc_Register(&tDesc);
}

void Container_UnregisterTaskType(void) { TaskTypeDesc_Unregister(&container.eType); }

void ConditionalContainer_RegisterTaskType(void) {
    static const ParamField atFields[] = {
        PARAM_FIELD("Condition", VarString, ConditionalContainer, tCondition, PARAM_FLAGS_ALL),
        PARAM_FIELD("Run at start", VarString, ConditionalContainer, tRunAtStart, PARAM_FLAGS_ALL),
        PARAM_FIELD("Run at stop", VarString, ConditionalContainer, tRunAtStop, PARAM_FLAGS_ALL),
    };
    // The map computer's drawing event, when the map computer is there.
    const int32 eDrawComputer = QTask_FindEvent("DrawComputerObject", 1);
    // Reading a saved task goes straight to Serialize_ReadTask; the handler for the done event
    // then brings the world into line with the flags that were read.
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, ConditionalContainer_CreateHandler},
        {QTASK_EVENT_RUN, ConditionalContainer_RunHandler},
        {QTASK_EVENT_DELETE, ConditionalContainer_DeleteHandler},
        {TaskParams_GetUpdateInternalDataEvent(), ConditionalContainer_UpdateInternalDataHandler},
        {TaskFiles_GetRegisterLevelScriptSymbolsEvent(), ConditionalContainer_RegisterSymbolsHandler},
        {TaskFiles_GetRemoveLevelScriptSymbolsEvent(), ConditionalContainer_RemoveSymbolsHandler},
        {DynCubeObj_GetRemoveEvent(), ConditionalContainer_DynCubeObjRemoveHandler},
        {DynCubeObj_GetRegisterEvent(), ConditionalContainer_DynCubeObjRegisterHandler},
        {Serialize_GetSerializeParameterListEvent(), ConditionalContainer_GetSaveListHandler},
        {Serialize_GetDeSerializeEvent(), Serialize_ReadTask},
        {Serialize_GetDeSerializeDoneEvent(), ConditionalContainer_DeSerializeDoneHandler},
    };
    // The parent type is read from container.eType here, so Container_RegisterTaskType has to be
    // called before this function.
    const TaskTypeDesc tDesc = {"ConditionalContainer", (int32)sizeof(ConditionalContainer), container.eType,
                                TASKTYPEDESC_TABLE(atFields), TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_ALL,
                                &container.ptConditionalList};
    container.eConditionalType = TaskTypeDesc_Register(&tDesc);
    // The sign is tested before the number is narrowed to uint16, where a negative "not found"
    // would turn into a large event number. The link is made only now because it needs the type
    // number just returned.
    if (eDrawComputer >= 0) {
        container.eDrawComputer = (uint16)eDrawComputer;
        QTask_LinkQTaskEventHandler(container.eConditionalType, container.eDrawComputer,
                                    ConditionalContainer_DrawComputerObjectHandler, __FILE__, __LINE__);
    }
    // A save game holds the group's state and not its editor parameters. With isRun back at 1, the
    // next tick sees no rising edge and does not evaluate "Run at start" a second time.
    static const ParamField atSaveFields[] = {
        PARAM_FIELD("isChildrenRegistered", Bool8, ConditionalContainer, isChildrenRegistered, PARAM_FLAGS_ALL),
        PARAM_FIELD("isRun", Bool8, ConditionalContainer, isRun, PARAM_FLAGS_ALL),
    };
    container.ptConditionalSaveList = LevelObject_NewSaveList(nullptr, TASKTYPEDESC_TABLE(atSaveFields));
}

void ConditionalContainer_UnregisterTaskType(void) {
    ParamList_Free(container.ptConditionalSaveList);
    // Cleared so that the save list handler cannot hand out the freed list.
    container.ptConditionalSaveList = nullptr;
    TaskTypeDesc_Unregister(&container.eConditionalType);
}
