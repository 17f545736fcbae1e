// The switch type: presses, the on/off flip on a press's rising edge, the sound, the five models
// and the destruction by a hit. The sound a switch was given no name for is chosen from its "On
// model" when its data is applied.
#include "gameplay/objects/interact/switch.h"

#include <cstring>

#include "app/serialize.h"
#include "app/taskfiles.h"
#include "app/tasktypedesc.h"
#include "base/mem.h"
#include "base/qmath.h"
#include "game/gameservices.h"
#include "gameplay/objects/doors/placedmodel.h"
#include "gameplay/objects/frame/levelobject.h"
#include "gameplay/objects/interact/interactuse.h"
#include "world/modelobj.h"

// Turns presses into on/off flips and shows the state through one of five models. A press from
// outside only sets a flag and its tick; Run lets old presses expire, flips the switch when a
// press begins, plays the sound and picks the model. The update of internal data applies the
// level's values and places the model, and loading a save picks the model afresh. A weapon hit
// sets isDestroyed, which takes the switch out of the activation search.
#define SWITCH_UNDEFINED_SOUND "$!undefined!$"
// A press lasts up to three ticks.
#define SWITCH_PRESS_TICKS 3

static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
    ParamList* ptList = nullptr;
    ParamList* ptSaveList = nullptr;
} switchtype;

uint16 Switch_GetTaskType(void) { return switchtype.eType; }

static Switch* S(QTask* p) { return reinterpret_cast<Switch*>(p); }
static RigidDynCubeObj* R(Switch* s) { return &s->tInterior.tRigid; }
static ModelObj* M(Switch* s) { return &s->tInterior.tRigid.tModelObj; }

// Null for a null task, before registration or for another type; derived types are accepted.
Switch* Switch_From(QTask* ptQTask) {
    return ptQTask && switchtype.eType != QTASK_TYPE_UNDEFINED &&
                   QTask_IsQTaskTypeDerived(QTask_GetType(ptQTask), switchtype.eType)
               ? S(ptQTask)
               : nullptr;
}

// These strings are the names level expressions use, so they outlive any renaming of the fields.
static const LevelObjectSymbol switch_atSymbols[] = {
    LEVELOBJECT_SYMBOL(Switch, isActive),       LEVELOBJECT_SYMBOL(Switch, isOn),
    LEVELOBJECT_SYMBOL(Switch, isLastOn),       LEVELOBJECT_SYMBOL(Switch, isPressed),
    LEVELOBJECT_SYMBOL(Switch, isLastPressed),  LEVELOBJECT_SYMBOL(Switch, isDestroyed),
    LEVELOBJECT_SYMBOL(Switch, isLastDestroyed), LEVELOBJECT_SYMBOL_AS("nClientID", Switch, nClientId),
};

// Does not flip the switch; Run does that when it sees the press begin. Calling it again while the
// press lasts only renews the tick, so holding the switch gives one flip.
void Switch_SetPressed(Switch* s, int32 nClientId) {
    s->isPressed = 1;
    s->nLastPressedTick = InteractUse_GetTick();
    s->nClientId = nClientId;
}

// Destruction outranks the other states. The +1 relies on each pressed model standing right after
// its unpressed one, in the order of the parameter table: 0 on, 1 on pressed, 2 off, 3 off
// pressed, 4 destroyed. A switch that is off and pressed thus shows number 3.
int32 Switch_GetModelNumber(const Switch* s) {
    if (s->isDestroyed) return SWITCH_MODEL_DESTROYED;
    return (s->isOn ? SWITCH_MODEL_ON : SWITCH_MODEL_OFF) + (s->isPressed ? 1 : 0);
}

static void Switch_ShowModel(Switch* s, int32 n) {
    LODVirModel* ptModel = PlacedModel_Find(s->azModels[n], SWITCH_NAME_SIZE);
    // Two states may share a model, and then nothing is selected anew.
    if (ptModel != M(s)->ptModel) RigidDynCubeObj_SelectModel(R(s), ptModel);
    // Copied even when the model stays, because the lightmaps belong to the state's slot and can
    // differ between two slots with the same model.
    memcpy(R(s)->aptLightmap, s->aaptLightmap[n], sizeof(R(s)->aptLightmap));
}

// After a change of any of the three states, the model that shows them.
static void Switch_SelectModel(Switch* s, int isLastOn, int isLastPressed, int isLastDestroyed) {
    // The earlier states come in as arguments, so a caller can force a new choice by passing one
    // that cannot match.
    if (s->isOn == isLastOn && s->isPressed == isLastPressed && s->isDestroyed == isLastDestroyed) return;
    Switch_ShowModel(s, Switch_GetModelNumber(s));
}

static void Switch_CreateHandler(QTask* ptQTask, void* pxContext) {
    Switch* s = S(ptQTask);
    QTask_CallBaseHandler(ptQTask, switchtype.eType, QTASK_EVENT_CREATE, pxContext);
    PlacedModel_Init(R(s), pxContext);
    LevelObject_JoinLists(ptQTask, LEVELOBJECT_LIST(OBJECTLIST_ACTIVATABLE));
    s->tPositionParam = Vector3d{0, 0, 0};
    s->tOrientationParam = Matrix3{{1, 0, 0, 0, 1, 0, 0, 0, 1}, 0};
    memset(s->azModels, 0, sizeof(s->azModels));
    memset(s->zSound, 0, sizeof(s->zSound));
    // The marker means that no sound was given; the level's data may replace it, and the update of
    // internal data looks for it.
    strncpy(s->zSound, SWITCH_UNDEFINED_SOUND, sizeof(s->zSound) - 1);
    memset(s->aaptLightmap, 0, sizeof(s->aaptLightmap));
    s->isOn = s->isLastOn = s->isDestroyed = s->isLastDestroyed = s->isPressed = s->isLastPressed = 0;
    s->nLastPressedTick = 0;
    s->isSymbolsRegistered = 0;
    s->tActiveExpression = LevelExpression{};
    s->isDestructable = 1;
    s->isActive = 1;
    // The default picture's name is copied to memory of the switch's own, because deletion frees
    // zSprite and the shared table must not be freed.
    const char* zDefault = LevelObject_azActionItems[4];
    const int32 nSize = (int32)strlen(zDefault) + 1;
    s->zSprite = static_cast<char*>(MEM_ALLOC(nSize, 1));
    memcpy(s->zSprite, zDefault, (size_t)nSize);
    s->nSpriteItem = -1;
    s->nClientId = 0;
    // Puts the model at the origin for now; the update of internal data places it again with the
    // level's position.
    PlacedModel_Place(R(s), &s->tPositionParam, 1);
    ModelObj_Reattach(M(s));
}

static void Switch_RunHandler(QTask* ptQTask) {
    Switch* s = S(ptQTask);
    QTask_TriggerOptionalEventOnEachChildNoContext(ptQTask, QTASK_EVENT_RUN);
    if (LevelExpression_IsSet(&s->tActiveExpression))
        s->isActive = (uint8)Q_TruncToInt(LevelExpression_Evaluate(&s->tActiveExpression, ptQTask));
    s->isLastDestroyed = s->isDestroyed;
    // Taken before the flip below, so after a Run isLastOn differs from isOn only in the tick of
    // the flip.
    s->isLastOn = s->isOn;
    // A press at tick 100 still holds in the Run of tick 103 and is dropped in that of 104.
    if (s->nLastPressedTick + SWITCH_PRESS_TICKS < InteractUse_GetTick()) s->isPressed = 0;
    // Only the beginning of a press counts. A second flip needs a Run in between that finds the
    // switch released.
    if (s->isPressed && !s->isLastPressed) {
        s->isOn = !s->isOn;
        PlacedModel_StartSound(s->zSound, SWITCH_NAME_SIZE, ptQTask, &M(s)->tDynCubeObj.tQObj.tPosition);
    }
    // isLastPressed still holds the value of the previous Run here, so both the start and the end
    // of a press change the model.
    Switch_SelectModel(s, s->isLastOn, s->isLastPressed, s->isLastDestroyed);
    // Must stay last: the edge test and the choice of model above both compare with the value of
    // the previous Run.
    s->isLastPressed = s->isPressed;
}

static void Switch_DeleteHandler(QTask* ptQTask) {
    Switch* s = S(ptQTask);
    // Leaving the list comes first, so the activation search no longer finds a switch that is
    // being taken apart.
    LevelObject_LeaveLists(ptQTask, LEVELOBJECT_LIST(OBJECTLIST_ACTIVATABLE));
    LevelObject_SendRemoveSymbols(ptQTask);
    LevelExpression_Free(&s->tActiveExpression);
    PlacedModel_Remove(R(s), 1);
    RigidDynCubeObj_SelectModel(R(s), nullptr);
    // Frees the switch's own copy of the name, allocated at creation.
    Mem_Free(s->zSprite);
    s->zSprite = nullptr;
    QTask_CallBaseHandlerNoContext(ptQTask, switchtype.eType, QTASK_EVENT_DELETE);
}

static void Switch_UpdateInternalDataHandler(QTask* ptQTask, void*) {
    Switch* s = S(ptQTask);
    // "Initial on" may just have set isOn; without this copy, expressions would see a flip that
    // never took place.
    s->isLastOn = s->isOn;
    // Once a name is filled in the marker is gone, so a later update keeps the sound.
    if (strncmp(s->zSound, SWITCH_UNDEFINED_SOUND, SWITCH_NAME_SIZE) == 0) {
        const char* zOn = s->azModels[SWITCH_MODEL_ON];
        // The whole name has to match: "360_14_1" gets "switch_1", while "360_14_2" would get
        // "button_1".
        const int isLever =
            strncmp(zOn, "360_14_1", SWITCH_NAME_SIZE) == 0 || strncmp(zOn, "360_15_1", SWITCH_NAME_SIZE) == 0;
        memset(s->zSound, 0, sizeof(s->zSound));
        strncpy(s->zSound, isLever ? "switch_1" : "button_1", sizeof(s->zSound) - 1);
    }
    s->nSpriteItem = LevelObject_FindActionItem(s->zSprite);
    // Calls Switch_ShowModel directly, because the model names themselves may have changed while
    // the states did not.
    Switch_ShowModel(s, s->isOn ? SWITCH_MODEL_ON : SWITCH_MODEL_OFF);
    // PlacedModel_Place is given only the position, so the orientation is written to the model
    // before it.
    M(s)->tOrientation = s->tOrientationParam;
    PlacedModel_Place(R(s), &s->tPositionParam, 1);
    LevelExpression_Compile(&s->tActiveExpression, ptQTask);
    // The children are told after the switch has its new place, so that they line up with it and
    // not with the old one.
    QTask_TriggerOptionalEventOnEachChildNoContext(ptQTask, ModelObj_GetUpdateAttachmentEvent());
    ModelObj_Reattach(M(s));
}

// A destroyed or inactive switch makes no offer. The point offered is model point 0 itself, as a
// switch has no activation offset.
static void Switch_EvaluateActivateHandler(QTask* ptQTask, void* pxContext) {
    Switch* s = S(ptQTask);
    GameActivateSearch* q = static_cast<GameActivateSearch*>(pxContext);
    if (s->isDestroyed || !s->isActive || !PlacedModel_IsNear(R(s), q)) return;
    const Vector3d P = PlacedModel_Point0(R(s));
    PlacedModel_OfferFront(R(s), &P, q);
}

// The hit's data is not looked at, so a single hit of any strength is enough. With "Destructable"
// off, hits change nothing.
static void Switch_WeaponHitHandler(QTask* ptQTask, void*) {
    Switch* s = S(ptQTask);
    if (s->isDestructable) s->isDestroyed = 1;
}

static void Switch_UpdateAttachmentHandler(QTask* ptQTask) {
    Switch* s = S(ptQTask);
    QTask_CallBaseHandlerNoContext(ptQTask, switchtype.eType, ModelObj_GetUpdateAttachmentEvent());
    // The reverse of the update of internal data: the model's new place is written back to the
    // parameters, so a later update does not return the switch to where it stood before its
    // attachment moved.
    s->tOrientationParam = M(s)->tOrientation;
    s->tPositionParam = M(s)->tDynCubeObj.tQObj.tPosition;
}

static void Switch_GetSaveListHandler(QTask*, void* pxContext) { *(ParamList**)pxContext = switchtype.ptSaveList; }

static void Switch_DeSerializeHandler(QTask* ptQTask, void* pxReader) {
    Switch* s = S(ptQTask);
    Serialize_ReadTask(ptQTask, pxReader);
    // The load changed the states behind Run's back. Passing the opposite of isOn makes the
    // comparison fail, so the model is chosen even when nothing else differs, and a switch saved
    // as destroyed comes back with its destroyed model.
    Switch_SelectModel(s, !s->isOn, s->isPressed, s->isDestroyed);
}

void Switch_RegisterTaskType(void) {
    // The array numbers tie each model to its state and must agree with Switch_GetModelNumber.
    static const ParamField atFields[] = {
        PARAM_FIELD("Position", ObjectPos, Switch, tPositionParam, PARAM_FLAGS_ALL),
        PARAM_FIELD("Orientation", Real32x9, Switch, tOrientationParam, PARAM_FLAGS_ALL),
        PARAM_FIELD("Active", VarString, Switch, tActiveExpression, PARAM_FLAGS_ALL),
        PARAM_FIELD("Initial on", Bool8, Switch, isOn, PARAM_FLAGS_ALL),
        PARAM_FIELD("Sound", String16, Switch, zSound, PARAM_FLAGS_ALL),
        PARAM_FIELD("On model", String16, Switch, azModels[0], PARAM_FLAGS_ALL),
        PARAM_FIELD("On pressed model", String16, Switch, azModels[1], PARAM_FLAGS_ALL),
        PARAM_FIELD("Off model", String16, Switch, azModels[2], PARAM_FLAGS_ALL),
        PARAM_FIELD("Off pressed model", String16, Switch, azModels[3], PARAM_FLAGS_ALL),
        PARAM_FIELD("Destroyed model", String16, Switch, azModels[4], PARAM_FLAGS_ALL),
        PARAM_FIELD("Destructable", Bool8, Switch, isDestructable, PARAM_FLAGS_ALL),
        PARAM_FIELD("Click to select sprite", DropDownCombo, Switch, zSprite, PARAM_FLAGS_ALL),
    };
    // Built when registration runs, as several event ids come from calls.
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, Switch_CreateHandler},
        {QTASK_EVENT_RUN, Switch_RunHandler},
        {QTASK_EVENT_DELETE, Switch_DeleteHandler},
        {TaskParams_GetUpdateInternalDataEvent(), Switch_UpdateInternalDataHandler},
        {ObjectEvents_GetEvent(OBJECTEVENT_EVALUATE_ACTIVATE), Switch_EvaluateActivateHandler},
        {ObjectEvents_GetEvent(OBJECTEVENT_GET_ACTIVATE), static_cast<QTaskEventHandler>([](QTask*, void* px) {
             *static_cast<int32*>(px) = LEVELOBJECT_ACTIVATE_SWITCH;
         })},
        {ObjectEvents_GetEvent(OBJECTEVENT_ACTIVATE), static_cast<QTaskEventHandler>([](QTask*, void*) {})},
        {ObjectEvents_GetEvent(OBJECTEVENT_WEAPON_HIT), Switch_WeaponHitHandler},
        {TaskFiles_GetRegisterLevelScriptSymbolsEvent(), static_cast<QTaskEventHandlerNoContext>([](QTask* p) {
             LevelObject_RegisterSymbols(p, &S(p)->isSymbolsRegistered, TASKTYPEDESC_TABLE(switch_atSymbols));
         })},
        {TaskFiles_GetRemoveLevelScriptSymbolsEvent(), static_cast<QTaskEventHandlerNoContext>([](QTask* p) {
             LevelObject_RemoveSymbols(p, &S(p)->isSymbolsRegistered, TASKTYPEDESC_TABLE(switch_atSymbols));
         })},
        {ModelObj_GetUpdateAttachmentEvent(), Switch_UpdateAttachmentHandler},
        // The chosen picture (none when the name matches no picture).
        {LevelObject_GetDrawActionItemEvent(), static_cast<QTaskEventHandler>([](QTask* p, void* px) {
             LevelObject_DrawActionItem(S(p)->nSpriteItem, px);
         })},
        {Serialize_GetSerializeParameterListEvent(), Switch_GetSaveListHandler},
        {Serialize_GetDeSerializeEvent(), Switch_DeSerializeHandler},
    };
    const TaskTypeDesc tDesc = {"Switch", (int32)sizeof(Switch), SectorInteriorObject_GetTypeId(),
                                TASKTYPEDESC_TABLE(atFields), TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_ALL,
                                &switchtype.ptList};
    switchtype.eType = TaskTypeDesc_Register(&tDesc);
    // The tick is saved along with isPressed, so a press under way at the save still expires on
    // time after loading.
    static const ParamField atSave[] = {
        PARAM_FIELD("isOn", Bool8, Switch, isOn, PARAM_FLAGS_ALL),
        PARAM_FIELD("isLastOn", Bool8, Switch, isLastOn, PARAM_FLAGS_ALL),
        PARAM_FIELD("isDestroyed", Bool8, Switch, isDestroyed, PARAM_FLAGS_ALL),
        PARAM_FIELD("isLastDestroyed", Bool8, Switch, isLastDestroyed, PARAM_FLAGS_ALL),
        PARAM_FIELD("isPressed", Bool8, Switch, isPressed, PARAM_FLAGS_ALL),
        PARAM_FIELD("isLastPressed", Bool8, Switch, isLastPressed, PARAM_FLAGS_ALL),
        PARAM_FIELD("nLastPressedTick", Int32, Switch, nLastPressedTick, PARAM_FLAGS_ALL),
        PARAM_FIELD("isActive", Bool8, Switch, isActive, PARAM_FLAGS_ALL),
    };
    // There is no parent list here, so only the fields above are named for saving.
    switchtype.ptSaveList = LevelObject_NewSaveList(nullptr, TASKTYPEDESC_TABLE(atSave));
}

void Switch_UnregisterTaskType(void) {
    ParamList_Free(switchtype.ptSaveList);
    // Cleared so that a later request for the list gets null instead of freed memory.
    switchtype.ptSaveList = nullptr;
    TaskTypeDesc_Unregister(&switchtype.eType);
}
