// The sights (see zoom.h): the Zoom fire type's toggle, steps and reload, the ThermoSight's
// infravision and the ZoomOverlay parameter record. They act on the owner's HumanView; an owner
// that is no human (a mounted gun) is left alone.
#include "gameplay/weapons/fire/zoom.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/tagitem.h"
#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "app/tasktypedesc.h"
#include "base/qreference.h"
#include "game/data/weapontype.h"
#include "game/game.h"
#include "gameplay/humans/human.h"
#include "gameplay/humans/view/humanview.h"
#include "gameplay/weapons/fire/firetype.h"
#include "gameplay/weapons/handler/weaponhandler.h"
#include "gameplay/weapons/handler/weaponnet.h"
#include "render/meshmethods.h"
#include "script/script.h"
#include "sound/soundsys.h"

// Runs a weapon's sight as a parameter task that fire, zoom and reload events act through. Pulling
// the trigger switches the owner's view and the handler's zoom mode together and puts an overlay
// under the handler; zoom events then narrow or widen the target field of view. Fields of view are
// compared and stepped as tangents of the half angle, worked out from the degrees when parameters
// are updated. The thermal sight wraps the same toggle and copies its result into a shared
// infravision flag. A separate path makes an overlay for a human who is being watched and keeps a
// reference to it.
#define ZOOM_NO_TYPE 512

// State shared by all sights: there is one infravision flag and one watched overlay at a time, not
// one per weapon.
static struct {
    uint16 eZoom = QTASK_TYPE_UNDEFINED, eThermo = QTASK_TYPE_UNDEFINED, eOverlay = QTASK_TYPE_UNDEFINED;
    ParamList* ptZoomList = nullptr;
    ParamList* ptThermoList = nullptr;
    ParamList* ptOverlayList = nullptr;
    int32 isInfravisionOn = 0;
    QReference* ptWatchedOverlay = nullptr;  // the overlay made for a watched human
} zoom;

uint16 Zoom_GetTaskType(void) { return zoom.eZoom; }
uint16 ThermoSight_GetTaskType(void) { return zoom.eThermo; }
uint16 ZoomOverlay_GetTaskType(void) { return zoom.eOverlay; }

int32 Zoom_IsInfravisionOn(void) { return zoom.isInfravisionOn; }
void Zoom_SetInfravision(int32 isOn) { zoom.isInfravisionOn = isOn ? 1 : 0; }

static Zoom* AsZoom(QTask* ptQTask) { return reinterpret_cast<Zoom*>(ptQTask); }

// Null for an owner that is no human, which the event handlers below take as their sign to do
// nothing.
static HumanView* Zoom_OwnerView(QTask* ptOwner) {
    Human* h = Human_From(ptOwner);
    return h ? HumanView_FromHuman(h) : nullptr;
}

// The range is tested before the id is narrowed to 16 bits; a parameter of -1 would otherwise turn
// into 65535. ZOOM_NO_TYPE is the value of a sight without an overlay.
static int Zoom_IsTypeUsed(int32 eType) {
    return eType != ZOOM_NO_TYPE && eType >= 0 && eType < QTASK_TYPE_UNDEFINED && QTaskType_IsUsed((uint16)eType);
}

/*
==============================================================================
ZOOM
==============================================================================
*/
static void Zoom_Create(QTask* ptQTask, void*) {
    Zoom* z = AsZoom(ptQTask);
    // Clears everything behind the task header, which already belongs to the task system and must
    // survive. The ThermoSight uses this handler too, as it shares the struct.
    memset(reinterpret_cast<uint8*>(z) + sizeof(QTask), 0, sizeof(Zoom) - sizeof(QTask));
    z->vMinFOV = 5.0f;
    z->vMaxFOV = 90.0f;
    z->vZoomStep = 2.0f;
    z->eOverlayType = z->eOverlayTypeInUse = ZOOM_NO_TYPE;
}

static void Zoom_UpdateInternalData(QTask* ptQTask, void*) {
    Zoom* z = AsZoom(ptQTask);
    // Multiplying by pi/360 halves the angle and converts it in one step: 90 degrees give a
    // tangent of 1, and 5 degrees about 0.0437. The smaller angle has the smaller tangent, so the
    // order of the limits is kept.
    const float vRad = 3.14159265358979f / 360.0f;  // half the angle, in radians
    z->vTanMinFOV = tanf(z->vMinFOV * vRad);
    z->vTanMaxFOV = tanf(z->vMaxFOV * vRad);
}

// Resets the type in use along with the task, so the next Zoom_MakeOverlayParameters cannot
// mistake the old type for a current one.
static void Zoom_DeleteOverlayParameters(Zoom* z) {
    WeaponType_DeleteParameters(&z->ptOverlayParameters);
    z->eOverlayTypeInUse = ZOOM_NO_TYPE;
}

// Whose tags the overlay's parameters read ("Infrared on/off", "Sprite filename"): the weapon type
// the sight belongs to (its slot's container is between them), or the sight itself outside one.
static QTask* Zoom_TagOwner(Zoom* z) {
    const uint16 eWeaponType = WeaponType_GetType();
    // Without a registered weapon type the walk does not start and the sight itself is returned.
    for (QTask* p = QTask_GetParent(&z->tQTask); p && eWeaponType != QTASK_TYPE_UNDEFINED; p = QTask_GetParent(p))
        if (QTask_IsQTaskTypeDerived(QTask_GetType(p), eWeaponType)) return p;
    return &z->tQTask;
}

// The overlay parameter task of the overlay type, made anew when the type changed.
static void Zoom_MakeOverlayParameters(Zoom* z) {
    // Reused while the task exists and its type still matches, so repeated calls are cheap. If an
    // earlier attempt produced no task, the next call tries again.
    if (z->ptOverlayParameters && z->eOverlayTypeInUse == z->eOverlayType) return;
    Zoom_DeleteOverlayParameters(z);
    // A sight with no overlay, or with a type that is not registered, ends up with no parameter
    // task and ZOOM_NO_TYPE in use.
    if (!Zoom_IsTypeUsed(z->eOverlayType)) return;
    // The tags are read from the owning weapon type, so the sight should already be in its place
    // under that weapon when this runs.
    z->ptOverlayParameters = WeaponType_CreateParameters(Zoom_TagOwner(z), z->eOverlayType);
    z->eOverlayTypeInUse = z->eOverlayType;
}

// Brings the derived values into line with the loaded ones: the tangents, then the overlay's
// parameters.
static void Zoom_AfterLoad(QTask* ptQTask) {
    Zoom_UpdateInternalData(ptQTask, nullptr);
    Zoom_MakeOverlayParameters(AsZoom(ptQTask));
}

static void Zoom_Delete(QTask* ptQTask) { Zoom_DeleteOverlayParameters(AsZoom(ptQTask)); }

// Shared by both sights, which differ here in the type created. A sight made on request does not
// come from a level file, so the step that follows a load is done by hand; a null result is passed
// over.
static void Zoom_AnswerCreateOf(uint16 eType, void* pxContext) {
    FireType_AnswerCreate(eType, pxContext);
    QTask* ptZoom = static_cast<WeaponTypeParametersRequest*>(pxContext)->ptResult;
    if (ptZoom) Zoom_AfterLoad(ptZoom);
}

static void Zoom_CreateParameters(QTask*, void* pxContext) { Zoom_AnswerCreateOf(zoom.eZoom, pxContext); }
// Frees the overlay's parameters but not the sight itself.
static void Zoom_DeleteParameters(QTask* ptQTask, void*) { Zoom_DeleteOverlayParameters(AsZoom(ptQTask)); }

static void Zoom_ResetView(HumanView* v) { HumanView_ResetFov(v); }

// Whether this machine shows the owner's overlay: single player, or the local player's human.
static int Zoom_IsOverlayShownHere(QTask* ptOwner) {
    if (Game_GetGameMode() != GAME_GAMEMODE_MULTIPLAYER) return 1;
    const WeaponNetSlots* ptNet = WeaponNet_GetSlots();
    // Without a way to ask for the local id it counts as 0, and without a way to ask for the
    // human's client id the overlay is not shown.
    const int32 nLocal = ptNet->pfGetLocalId ? ptNet->pfGetLocalId() : 0;
    return ptNet->pfGetHumanClientId && ptNet->pfGetHumanClientId(ptOwner) == nLocal;
}

// The overlay of a zoom under the handler, with the zoom's overlay parameters.
static QTask* Zoom_NewOverlay(Zoom* z, WeaponHandler* ptHandler) {
    // The parameter task is held by reference, so one deleted in the meantime yields null and the
    // overlay is created without parameters.
    QTask* ptParameters = z->ptOverlayParameters ? static_cast<QTask*>(QReference_GetObjectOrNull(z->ptOverlayParameters)) : nullptr;
    QTask* ptOverlay = QTask_New(&ptHandler->tQTask, (uint16)z->eOverlayType, ptParameters, __FILE__, __LINE__);
    // The handler has to know the overlay, because setting its zoom mode to 0 is what deletes it
    // later.
    Weapon_SetOverlay(ptHandler, ptOverlay);
    return ptOverlay;
}

// The sight of the handler's active weapon: the first of its fire slots that is a Zoom.
static Zoom* Zoom_OfActiveWeapon(WeaponHandler* ptHandler) {
    WeaponType* ptType = Weapon_GetActiveWeaponType(ptHandler);
    if (!ptType || zoom.eZoom == QTASK_TYPE_UNDEFINED) return nullptr;
    for (const WeaponTypeFireSlot& t : ptType->atSlot) {
        // Empty slots and references whose task is gone are skipped. The test includes derived
        // types, so a ThermoSight is found here as well.
        QTask* p = t.ptParameters ? static_cast<QTask*>(QReference_GetObjectOrNull(t.ptParameters)) : nullptr;
        if (p && QTask_IsQTaskTypeDerived(QTask_GetType(p), zoom.eZoom)) return AsZoom(p);
    }
    return nullptr;
}

// Null both when no overlay was made and when the one made has since been deleted, for instance by
// its handler on zooming out.
QTask* Zoom_GetWatchedOverlay(void) {
    return zoom.ptWatchedOverlay ? static_cast<QTask*>(QReference_GetObjectOrNull(zoom.ptWatchedOverlay)) : nullptr;
}

static void Zoom_RemoveWatchedOverlay(void) {
    // The task is fetched first, since it can no longer be reached once the reference is deleted.
    QTask* ptOverlay = Zoom_GetWatchedOverlay();
    if (zoom.ptWatchedOverlay) QReference_DeleteAndClear(&zoom.ptWatchedOverlay, &QTask_tQTaskRefMemPool);
    if (!ptOverlay) return;
    WeaponHandler* ptHandler = reinterpret_cast<WeaponHandler*>(QTask_GetParent(ptOverlay));
    // The handler's pointer is cleared only if it still names this overlay; a different overlay
    // set since then is left alone.
    if (ptHandler && Weapon_GetOverlay(ptHandler) == ptOverlay) Weapon_SetOverlay(ptHandler, nullptr);
    QTask_Delete(ptOverlay);
}

// Brings the overlay into line with the human now being watched, and can be called repeatedly: an
// overlay already present is kept. With isShown at 0, no owner or no handler, the one made earlier
// is removed.
void Zoom_ShowWatchedOverlay(QTask* ptOwner, int isShown) {
    WeaponHandler* ptHandler = isShown && ptOwner ? Weapon_FindHandlerOf(ptOwner) : nullptr;
    QTask* ptMade = Zoom_GetWatchedOverlay();
    // Another human watched, or none: the overlay made for the last one goes.
    if (ptMade && (!ptHandler || QTask_GetParent(ptMade) != &ptHandler->tQTask)) Zoom_RemoveWatchedOverlay();
    // The overlay died by another path and left its reference behind. It is freed here so that the
    // assignment at the end does not overwrite a live reference.
    if (!ptMade && zoom.ptWatchedOverlay) QReference_DeleteAndClear(&zoom.ptWatchedOverlay, &QTask_tQTaskRefMemPool);
    // Mode 2 is the zoom with an overlay; mode 1, without one, has nothing to show. An overlay the
    // handler already has, whoever made it, is enough.
    if (!ptHandler || Weapon_GetZoomMode(ptHandler) != 2 || Weapon_GetOverlay(ptHandler)) return;
    Zoom* z = Zoom_OfActiveWeapon(ptHandler);
    if (!z || !Zoom_IsTypeUsed(z->eOverlayType)) return;
    // The watched human's sight may not have its overlay parameters yet, so they are made sure of
    // before the overlay is created.
    Zoom_MakeOverlayParameters(z);
    if (QTask* ptOverlay = Zoom_NewOverlay(z, ptHandler))
        zoom.ptWatchedOverlay = QTaskRef_New(ptOverlay, __FILE__, __LINE__);
}

// The trigger toggles between normal and zoomed.
// Fire types are called with a null task: the sight is the record's parameter task.
static void Zoom_Fire(QTask*, void* pxContext) {
    WeaponFireRecord* r = static_cast<WeaponFireRecord*>(pxContext);
    Zoom* z = AsZoom(r->ptParameters);
    HumanView* v = Zoom_OwnerView(r->ptOwner);
    if (!z || !v || !r->ptHandler) return;
    // Toggling the sight is not a shot, so it adds no waiting time before the next pull.
    r->nFireDelay = 0;
    // The view's own flag decides the direction of the toggle, not the handler's mode.
    if (v->isZoomMode) {
        Zoom_ResetView(v);
        Weapon_SetZoomMode(0, r->ptHandler);  // deletes the overlay
        return;
    }
    // The view is zoomed for either type, but the overlay below needs the configured one, a viewer
    // on this machine and a handler that has none yet.
    if (Zoom_IsTypeUsed(z->eOverlayTypeInUse) || Zoom_IsTypeUsed(z->eOverlayType)) {
        HumanView_SetZoomMode(v, 1);
        if (Zoom_IsOverlayShownHere(r->ptOwner) && !Weapon_GetOverlay(r->ptHandler) && Zoom_IsTypeUsed(z->eOverlayType))
            Zoom_NewOverlay(z, r->ptHandler);
        Weapon_SetZoomMode(2, r->ptHandler);
    } else {
        // Without an overlay the view stays unzoomed: the next pull takes this branch again.
        Weapon_SetZoomMode(1, r->ptHandler);
    }
    // Zooming in starts at the widest angle of the sight, and Zoom_Zoom narrows it from there.
    v->vIdealFOV = z->vTanMaxFOV;
    // A third of the distance, so the change is spread over three steps: from 1.0 to 0.4 the step
    // is 0.2. The absolute value leaves the direction to whoever applies it.
    v->vStepFOV = fabsf((v->vFOV - v->vIdealFOV) / 3.0f);
}

// One step in (non-zero) or out (0), kept within the two limits.
static void Zoom_Zoom(QTask*, void* pxContext) {
    WeaponZoomRecord* r = static_cast<WeaponZoomRecord*>(pxContext);
    Zoom* z = AsZoom(r->ptParameters);
    HumanView* v = Zoom_OwnerView(r->ptOwner);
    // Ignored while the weapon is not zoomed. A step factor of 0 would divide by zero and is
    // treated as a sight with a fixed zoom.
    if (!z || !v || !r->ptHandler || Weapon_GetZoomMode(r->ptHandler) == 0 || z->vZoomStep == 0.0f) return;
    // The step starts from the target and not from the current value, so quick presses add up
    // while the view is still moving.
    const float t = r->nZoom ? v->vIdealFOV / z->vZoomStep : v->vIdealFOV * z->vZoomStep;
    // A step that would cross a limit is dropped, not shortened. With the default values the
    // tangent goes 1, 0.5, 0.25, 0.125, 0.0625; the next, 0.03125, lies under 0.0437 and is
    // refused without a sound.
    if (t < z->vTanMinFOV || t > z->vTanMaxFOV) return;
    v->vIdealFOV = t;
    v->vStepFOV = fabsf((v->vFOV - t) / 3.0f);
    if (z->zSound[0]) {
        // The extra zero byte terminates a name that fills the whole field.
        char zName[ZOOM_SOUND_SIZE + 1] = {};
        memcpy(zName, z->zSound, ZOOM_SOUND_SIZE);
        SoundSys_CreateSound(zName, &v->tBoneDynCubeObj.tModelObj.tDynCubeObj.tQObj.tQTask);
    }
}

// A reload resets the view; the zoom mode and the overlay stay.
static void Zoom_Reload(QTask*, void* pxContext) {
    WeaponReloadRecord* r = static_cast<WeaponReloadRecord*>(pxContext);
    HumanView* v = Zoom_OwnerView(r->ptOwner);
    if (v) Zoom_ResetView(v);
}

static void Zoom_UpdateTagItem(QTask*, void*) {}

// Used by both registrations. The upper bound of 90 degrees keeps the half angle at 45 or less, so
// the tangents stay between 0 and 1.
static const ParamField zoom_atFields[] = {
    PARAM_FIELD_RANGE("Minimum FOV", Real32, Zoom, vMinFOV, PARAM_FLAGS_ALL, 0, 90),
    PARAM_FIELD_RANGE("Maximum FOV", Real32, Zoom, vMaxFOV, PARAM_FLAGS_ALL, 0, 90),
    PARAM_FIELD_RANGE("Zoom Step Factor", Real32, Zoom, vZoomStep, PARAM_FLAGS_ALL, 0, 10),
    PARAM_FIELD("Overlay QTaskType", Int32, Zoom, eOverlayType, PARAM_FLAGS_ALL),
    PARAM_FIELD("Sound Looped", Bool8, Zoom, isSoundLooped, PARAM_FLAGS_ALL),
    PARAM_FIELD("Sound", String32, Zoom, zSound, PARAM_FLAGS_ALL),
    PARAM_FIELD_RANGE("Stand Breath Offset (degrees)", Real32, Zoom, vBreathStand, PARAM_FLAGS_ALL, 0, 10),
    PARAM_FIELD_RANGE("Crouch Breath Offset (degrees)", Real32, Zoom, vBreathCrouch, PARAM_FLAGS_ALL, 0, 10),
    PARAM_FIELD_RANGE("Flat Breath Offset (degrees)", Real32, Zoom, vBreathFlat, PARAM_FLAGS_ALL, 0, 10),
};

void Zoom_RegisterTaskType(void) {
    // The event ids and the parent type are fetched here, so the fire type and the weapon events
    // must be registered earlier.
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, Zoom_Create},
        {QTASK_EVENT_DELETE, Zoom_Delete},
        {TaskFiles_GetUpdateInternalDataAfterLoadEvent(), Zoom_AfterLoad},
        {TaskParams_GetUpdateInternalDataEvent(), Zoom_UpdateInternalData},
        {WeaponType_GetCreateParametersEvent(), Zoom_CreateParameters},
        {WeaponType_GetDeleteParametersEvent(), Zoom_DeleteParameters},
        {Weapon_GetFireEvent(), Zoom_Fire},
        {Weapon_GetReloadEvent(), Zoom_Reload},
        {Weapon_GetZoomEvent(), Zoom_Zoom},
        {TagItem_GetUpdateTagItemEvent(), Zoom_UpdateTagItem},
    };
    const TaskTypeDesc tType = {"Zoom", (int32)sizeof(Zoom), FireType_GetTaskType(), TASKTYPEDESC_TABLE(zoom_atFields),
                                TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_ALL, &zoom.ptZoomList};
    zoom.eZoom = TaskTypeDesc_Register(&tType);
    Script_RegisterIntConstant("TASKTYPE_ZOOM", zoom.eZoom);
}

void Zoom_UnregisterTaskType(void) {
    // Frees the reference, not the overlay it points to, which still belongs to its handler.
    if (zoom.ptWatchedOverlay) QReference_DeleteAndClear(&zoom.ptWatchedOverlay, &QTask_tQTaskRefMemPool);
    Script_UnregisterSymbol("TASKTYPE_ZOOM");
    TaskTypeDesc_Unregister(&zoom.eZoom);
}

/*
==============================================================================
THERMOSIGHT
==============================================================================
*/
static void ThermoSight_CreateParameters(QTask*, void* pxContext) { Zoom_AnswerCreateOf(zoom.eThermo, pxContext); }

// Runs the ordinary toggle first and then reads the handler's mode, so infravision follows what
// really happened. If the toggle backed out because the owner has no view, the mode is unchanged.
// Modes 1 and 2 both count as on.
static void ThermoSight_Fire(QTask* ptQTask, void* pxContext) {
    Zoom_Fire(ptQTask, pxContext);
    WeaponFireRecord* r = static_cast<WeaponFireRecord*>(pxContext);
    if (!r->ptHandler) return;
    const int32 isOn = Weapon_GetZoomMode(r->ptHandler) != 0;
    Zoom_SetInfravision(isOn);
    // The handler keeps its own copy next to the shared flag, so the state can be told for this
    // particular weapon.
    r->ptHandler->isThermoVisionOn = isOn;
}

static void ThermoSight_DeActivate(QTask*, void* pxContext) {
    WeaponDeActivateRecord* r = static_cast<WeaponDeActivateRecord*>(pxContext);
    // Switched off before the handler is tested, so putting the sight away ends infravision even
    // when the record carries no handler.
    Zoom_SetInfravision(0);
    if (r->ptHandler) {
        r->ptHandler->isThermoVisionOn = 0;
        // Mode 0 also removes the overlay, as it does when the trigger zooms out.
        Weapon_SetZoomMode(0, r->ptHandler);
    }
}

void ThermoSight_RegisterTaskType(void) {
    // The Zoom type is the parent, so it must be registered first. Creation and deletion are
    // shared with it; firing, deactivation and the parameter request are the sight's own.
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, Zoom_Create},
        {QTASK_EVENT_DELETE, Zoom_Delete},
        {WeaponType_GetCreateParametersEvent(), ThermoSight_CreateParameters},
        {Weapon_GetFireEvent(), ThermoSight_Fire},
        {Weapon_GetDeActivateEvent(), ThermoSight_DeActivate},
    };
    // Its parameters are the Zoom's, in a list of its own.
    const TaskTypeDesc tType = {"ThermoSight", (int32)sizeof(Zoom), zoom.eZoom, TASKTYPEDESC_TABLE(zoom_atFields),
                                TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_NO_CHILDREN, &zoom.ptThermoList};
    zoom.eThermo = TaskTypeDesc_Register(&tType);
    Script_RegisterIntConstant("TASKTYPE_THERMOSIGHT", zoom.eThermo);
}

void ThermoSight_UnregisterTaskType(void) {
    Script_UnregisterSymbol("TASKTYPE_THERMOSIGHT");
    TaskTypeDesc_Unregister(&zoom.eThermo);
    // The flag outlives any single sight, so it is cleared here and cannot stay on after the type
    // is gone.
    zoom.isInfravisionOn = 0;
}

/*
==============================================================================
ZOOMOVERLAY
==============================================================================
*/
static void ZoomOverlay_Create(QTask* ptQTask, void*) {
    reinterpret_cast<ZoomOverlay*>(ptQTask)->zSpriteFilename[0] = 0;
}

// The sprite from the tag "Sprite filename" of the weapon script's tags (made empty when missing).
static void ZoomOverlay_CreateParameters(QTask*, void* pxContext) {
    WeaponTypeParametersRequest* r = static_cast<WeaponTypeParametersRequest*>(pxContext);
    ZoomOverlay* o = reinterpret_cast<ZoomOverlay*>(QTask_New(nullptr, zoom.eOverlay, nullptr, __FILE__, __LINE__));
    // Answered before the container is tested, so a request without one still receives a record,
    // with an empty sprite name.
    r->ptResult = &o->tQTask;
    if (!r->ptContainer) return;
    TagItem* ptTag = TagItem_Find(r->ptContainer, "Sprite filename");
    // Creating the missing tag puts it into the container, where the next search by the same name
    // will find it.
    if (!ptTag) ptTag = reinterpret_cast<TagItem*>(TagItem_CreateString256("Sprite filename", r->ptContainer, ""));
    // A name longer than the field is cut and still terminated.
    if (ptTag) snprintf(o->zSpriteFilename, sizeof(o->zSpriteFilename), "%s", ptTag->uValue.zValue256);
}

static void ZoomOverlay_StatusDisplay(QTask*, void*) {}

void ZoomOverlay_RegisterTaskType(void) {
    static const ParamField atFields[] = {
        PARAM_FIELD("Sprite filename", String256, ZoomOverlay, zSpriteFilename, PARAM_FLAGS_ALL),
    };
    // A vector and not a fixed table, because the status display row is added only when that event
    // exists; QTASK_MAX_EVENTS as its id means it does not.
    std::vector<QTaskHandlerRow> atRows = {
        {QTASK_EVENT_CREATE, ZoomOverlay_Create},
        {WeaponType_GetCreateParametersEvent(), ZoomOverlay_CreateParameters},
    };
    if (WeaponType_GetStatusDisplayEvent() != QTASK_MAX_EVENTS)
        atRows.push_back(QTaskHandlerRow(WeaponType_GetStatusDisplayEvent(), ZoomOverlay_StatusDisplay));
    // Looked up by name, so the order of registration matters: if the parent is not there yet, the
    // record is placed under the root task type.
    const uint16 eParent = QTaskType_Find("WeaponTypeParameters");
    const TaskTypeDesc tType = {"ZoomOverlay", (int32)sizeof(ZoomOverlay),
                                eParent != QTASK_TYPE_UNDEFINED ? eParent : QTask_GetBaseType(),
                                TASKTYPEDESC_TABLE(atFields), atRows.data(), (int32)atRows.size(),
                                TASKFILES_SAVE_NO_CHILDREN, &zoom.ptOverlayList};
    zoom.eOverlay = TaskTypeDesc_Register(&tType);
    Script_RegisterIntConstant("TASKTYPE_ZOOMOVERLAY", zoom.eOverlay);
}

void ZoomOverlay_UnregisterTaskType(void) {
    // Same order as for the other types: the script constant goes before the type id it was made
    // from.
    Script_UnregisterSymbol("TASKTYPE_ZOOMOVERLAY");
    TaskTypeDesc_Unregister(&zoom.eOverlay);
}
