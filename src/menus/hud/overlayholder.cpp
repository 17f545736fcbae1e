// The overlay holder (see overlayholder.h).
#include "menus/hud/overlayholder.h"

#include <vector>

#include "app/enumtype.h"
#include "app/flow.h"
#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "app/tasktypedesc.h"
#include "base/qmath.h"
#include "game/game.h"
#include "gameplay/objects/frame/levelobject.h"
#include "gameplay/weapons/fire/binocularoverlay.h"
#include "gameplay/weapons/fire/laserdesignator.h"
#include "gameplay/weapons/fire/sniperoverlay.h"
#include "gameplay/weapons/fire/zoom.h"
#include "menus/gamescreen.h"
#include "render/meshmethods.h"
#include "world/qobj.h"
#include "world/viewport.h"
#include "script/script.h"

// Puts a view overlay on the screen for as long as a level expression asks for it. Each tick the
// run handler evaluates the visible expression, then either removes the overlay or makes sure that
// one of the chosen type exists, held through a reference. Hiding, deleting and leaving the world
// all end in OverlayHolder_Remove, which also turns infrared off. The names below stand in the
// order of OverlayHolderType, because registration gives each its index as its value.
static const char* const overlayholder_azTypes[] = {"OVERLAY_BINOCULAR", "OVERLAY_ZOOM", "OVERLAY_SNIPER",
                                                    "OVERLAY_LASERDESIGNATOR"};

static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
    ParamList* ptList = nullptr;
    ParamEnum tTypes;  // the editor's choices of "Overlay type"
    QTask* ptParent = nullptr;
} overlayholder;

uint16 OverlayHolder_GetTaskType(void) { return overlayholder.eType; }
void OverlayHolder_SetParent(QTask* ptParent) { overlayholder.ptParent = ptParent; }

static OverlayHolder* Oh(QTask* p) { return reinterpret_cast<OverlayHolder*>(p); }

// The reference can outlast the overlay, so null here means either that none was made or that it
// has since been deleted elsewhere.
QTask* OverlayHolder_GetOverlay(const OverlayHolder* h) {
    return h->ptOverlayRef ? static_cast<QTask*>(QReference_GetObjectOrNull(h->ptOverlayRef)) : nullptr;
}

// Both infrared flags: the game's infravision and the renderer's.
static void SetInfrared(int32 isOn) {
    Zoom_SetInfravision(isOn);
    MeshDraw_SetInfravision(isOn);
}

static void OverlayHolder_Remove(OverlayHolder* h) {
    // The test also guards the infrared flags: a hidden holder comes here every tick, and without
    // it would keep switching off an infrared view that something else had turned on.
    if (!h->ptOverlayRef) return;
    SetInfrared(0);
    QTaskRef_DeleteTask(&h->ptOverlayRef);
}

// Looked up anew for each overlay, so no pointer to an earlier screen is kept. The result may be
// null, which the run handler checks.
static QTask* OverlayHolder_Parent(void) {
    if (overlayholder.ptParent) return overlayholder.ptParent;
    if (QTask* ptScreen = Game_GetGameScreen()) {
        ViewportQTask* ptViewport = GameScreen_GetViewport(reinterpret_cast<GameScreen*>(ptScreen));
        return ptViewport ? &ptViewport->tQTask : ptScreen;
    }
    return Flow_GetScreen();
}

static void OverlayHolder_RunHandler(QTask* ptQTask) {
    OverlayHolder* h = Oh(ptQTask);
    // The value is cut to a whole number, so 0.5 counts as hidden and -1 as visible. Without an
    // expression isVisible keeps the 0 from creation and nothing is shown.
    if (LevelExpression_IsSet(&h->tVisible)) h->isVisible = Q_TruncToInt(LevelExpression_Evaluate(&h->tVisible, ptQTask));
    if (!h->isVisible) {
        OverlayHolder_Remove(h);
        return;
    }
    if (LevelExpression_IsSet(&h->tInfrared)) SetInfrared(Q_TruncToInt(LevelExpression_Evaluate(&h->tInfrared, ptQTask)));
    // An overlay that is still there is left as it is, so a change of eOverlayType takes effect
    // only once the present one has gone.
    if (OverlayHolder_GetOverlay(h)) return;
    // Here the overlay was deleted by something else and only its reference is left. It has to be
    // given back before a new one is stored over the pointer, or it would be lost to the pool.
    if (h->ptOverlayRef) QReference_DeleteAndClear(&h->ptOverlayRef, &QTask_tQTaskRefMemPool);
    uint16 eType = QTASK_TYPE_UNDEFINED;
    switch (h->eOverlayType) {
        case OVERLAY_BINOCULAR: eType = BinocularOverlay_GetTaskType(); break;
        case OVERLAY_ZOOM: eType = ZoomOverlay_GetTaskType(); break;
        case OVERLAY_SNIPER: eType = SniperOverlay_GetTaskTypeID(); break;
        case OVERLAY_LASERDESIGNATOR: eType = LaserDesignatorOverlay_GetTaskType(); break;
        default: return;  // no overlay of any other type
    }
    QTask* ptParent = OverlayHolder_Parent();
    // Nothing has been stored at this point, so the holder simply tries again on the next tick.
    if (eType == QTASK_TYPE_UNDEFINED || !ptParent) return;
    QTask* ptOverlay = QTask_New(ptParent, eType, nullptr, __FILE__, __LINE__);
    if (!ptOverlay) return;
    // Only the binocular overlay is told about Show Distance; for the other types the field has no
    // effect here.
    if (h->eOverlayType == OVERLAY_BINOCULAR)
        BinocularOverlay_SetShowRange(reinterpret_cast<BinocularOverlay*>(ptOverlay), h->isShowDistance ? 1 : 0);
    h->ptOverlayRef = QTaskRef_New(ptOverlay, __FILE__, __LINE__);
}

// The defaults describe binoculars with the distance shown, hidden until a visible expression says
// otherwise.
static void OverlayHolder_CreateHandler(QTask* ptQTask, void*) {
    OverlayHolder* h = Oh(ptQTask);
    h->tVisible = LevelExpression{};
    h->tInfrared = LevelExpression{};
    h->eOverlayType = 0;
    h->isShowDistance = 1;
    h->isVisible = 0;
    h->ptOverlayRef = nullptr;
}

static void OverlayHolder_UpdateInternalDataHandler(QTask* ptQTask, void*) {
    OverlayHolder* h = Oh(ptQTask);
    LevelExpression_Compile(&h->tVisible, ptQTask);
    LevelExpression_Compile(&h->tInfrared, ptQTask);
}

static void OverlayHolder_DeleteHandler(QTask* ptQTask) {
    OverlayHolder* h = Oh(ptQTask);
    // The overlay is a child of the viewport or screen, not of the holder, so it would stay on
    // view if it were not removed here.
    OverlayHolder_Remove(h);
    LevelExpression_Free(&h->tVisible);
    LevelExpression_Free(&h->tInfrared);
}

// The expressions stay compiled, since the holder itself still exists; only its deletion frees
// them.
static void OverlayHolder_RemoveHandler(QTask* ptQTask, void*) { OverlayHolder_Remove(Oh(ptQTask)); }

void OverlayHolder_RegisterTaskType(void) {
    // Scripts get the same numbers as the enum, OVERLAY_SNIPER being 2 for example. The count of 4
    // has to follow the array if a type is added.
    for (int32 i = 0; i < 4; i++) Script_RegisterIntConstant(overlayholder_azTypes[i], i);
    EnumType_Init(&overlayholder.tTypes);
    for (const char* zName : overlayholder_azTypes) EnumType_AddPattern(&overlayholder.tTypes, zName);
    static const ParamField atFields[] = {
        PARAM_FIELD("Visible expression", VarString, OverlayHolder, tVisible, PARAM_FLAGS_ALL),
        PARAM_FIELD("Infrared expression", VarString, OverlayHolder, tInfrared, PARAM_FLAGS_ALL),
        PARAM_FIELD_EXTRA("Overlay type", EnumInt32, OverlayHolder, eOverlayType, PARAM_FLAGS_ALL, &overlayholder.tTypes),
        PARAM_FIELD("Show Distance", Bool8, OverlayHolder, isShowDistance, PARAM_FLAGS_ALL),
    };
    std::vector<QTaskHandlerRow> atRows = {
        QTaskHandlerRow(QTASK_EVENT_CREATE, OverlayHolder_CreateHandler),
        QTaskHandlerRow(QTASK_EVENT_RUN, OverlayHolder_RunHandler),
        QTaskHandlerRow(QTASK_EVENT_DELETE, OverlayHolder_DeleteHandler),
        QTaskHandlerRow(TaskParams_GetUpdateInternalDataEvent(), OverlayHolder_UpdateInternalDataHandler),
    };
    // An id at or beyond QTASK_MAX_EVENTS cannot take a handler, so the row is left out.
    if (DynCubeObj_GetRemoveEvent() < QTASK_MAX_EVENTS)
        atRows.push_back(QTaskHandlerRow(DynCubeObj_GetRemoveEvent(), OverlayHolder_RemoveHandler));
    // The description points into the vector's memory, so every row must be added before this: a
    // later push_back could move the data.
    const TaskTypeDesc tDesc = {"OverlayHolder", (int32)sizeof(OverlayHolder), QTask_GetBaseType(),
                                TASKTYPEDESC_TABLE(atFields), atRows.data(), (int32)atRows.size(),
                                TASKFILES_SAVE_NO_CHILDREN, &overlayholder.ptList};
    overlayholder.eType = TaskTypeDesc_Register(&tDesc);
}

void OverlayHolder_UnregisterTaskType(void) {
    for (const char* zName : overlayholder_azTypes) Script_UnregisterSymbol(zName);
    EnumType_FreeList(&overlayholder.tTypes);
    TaskTypeDesc_Unregister(&overlayholder.eType);
}
