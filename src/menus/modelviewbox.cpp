// The model box: its world, camera and viewport made at creation, the model object made (again)
// on "UpdateInternalData", the viewport laid over the box and drawn after the highlight, and the
// object, the viewport and the world taken down with the box.
#include "menus/modelviewbox.h"

#include <cmath>
#include <cstddef>

#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "app/tasktypedesc.h"
#include "base/qreference.h"
#include "menus/menumanager.h"
#include "menus/menutext.h"
#include "menus/screen.h"
#include "render/display.h"
#include "render/lightsource.h"
#include "render/mtp.h"
#include "world/rigidmodelobj.h"
#include "world/world.h"

// Shows a model inside a menu by giving the box a private world, with a viewport that looks into
// it through the box's own camera. Creation makes the world, camera and viewport, while each data
// update replaces the model object in that world. Drawing first recomputes the viewport's
// rectangle from the box's menu position, so layout and display changes are followed. The viewport
// hangs outside the box's subtree and is therefore held through a reference and deleted
// explicitly. Teardown must remove the object and viewport before the world they use.
static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
    ParamList* ptParams = nullptr;
} modelviewbox;

uint16 ModelViewBox_GetTaskType(void) { return modelviewbox.eType; }

static ModelViewBox* ModelViewBox_Of(QTask* ptQTask) { return reinterpret_cast<ModelViewBox*>(ptQTask); }

// The viewport is owned by another branch of the task tree and can go before the box, so callers
// must fetch it anew and handle null instead of keeping the pointer.
ViewportQTask* ModelViewBox_GetViewport(ModelViewBox* ptBox) {
    return ptBox->ptViewportRef ? static_cast<ViewportQTask*>(QReference_GetObjectOrNull(ptBox->ptViewportRef)) : nullptr;
}

// The object leaves the world's list before it goes.
static void ModelViewBox_DeleteObject(ModelViewBox* ptBox) {
    // Clearing ptObject at the end makes a second call do nothing, which the update and both
    // delete handlers rely on.
    if (!ptBox->ptObject) return;
    World_RemoveAlwaysDrawn(&ptBox->ptObject->tModelObj.tDynCubeObj, ptBox->ptWorld);
    QTask_Delete(&ptBox->ptObject->tModelObj.tDynCubeObj.tQObj.tQTask);
    ptBox->ptObject = nullptr;
}

/*
==============================================================================
HANDLERS
==============================================================================
*/

static void ModelViewBox_Create(QTask* ptQTask, void* pxContext) {
    // The base handler zeroes the window part, so the box's default size and centring can only be
    // set after it.
    MenuWindow_Create(ptQTask, pxContext);
    ModelViewBox* ptBox = ModelViewBox_Of(ptQTask);
    MenuWindow* w = &ptBox->tWindow;
    w->nWidth = 300;
    w->nHeight = 200;
    w->eAlignModeX = ALIGNMODE_CENTRE;
    w->eAlignModeY = 1;
    // The base creation clears just the MenuWindow, so the box's own fields are initialised one by
    // one.
    ptBox->isSymbolsRegistered = 0;
    ptBox->ptModel = nullptr;
    ptBox->ptObject = nullptr;
    ptBox->ptViewportRef = nullptr;
    ptBox->ptWorld = World_Create(MODELVIEWBOX_WORLD_SIZE);
    ptBox->tCamera = CameraChoice{};
    Camera_ResetCandidate(&ptBox->tCamera);
    Matrix3 tIdentity;
    Matrix3_Identity(&tIdentity);
    Vector3d tOrigin{0.0, 0.0, 0.0};
    // The field of view is passed as the tangent of the half angle: tan(45 degrees) = 1. The
    // camera is offered once here and is not moved afterwards by this code.
    Camera_OfferCandidate(&ptBox->tCamera, 0, &tOrigin, &tIdentity, (float)tan(M_PI / 4.0), 1.0f, MODELVIEWBOX_CAMERA_SCORE,
                          ptQTask, -1.0f, 0);
    // The viewport is created next to the manager, not below the box, so deleting the box's
    // children would not remove it.
    QTask* ptParent = w->ptManager ? QTask_GetParent(&w->ptManager->tQTask) : nullptr;
    // ptViewportRef stays null on this path; drawing then skips the model and teardown skips the
    // viewport, while the world is still deleted with the box.
    if (!ptParent) return;  // a box outside a menu shows nothing
    // The full-display rectangle is only a start value; each draw replaces it with the box's own.
    ViewportQTask* v = Viewport_Create(ptParent, 0.0f, 0.0f, 1.0f, 1.0f, ptBox->ptWorld, &ptBox->tCamera, nullptr, 1.0f);
    ptBox->ptViewportRef = QTaskRef_New(&v->tQTask, __FILE__, __LINE__);
}

static void ModelViewBox_UpdateInternalData(QTask* ptQTask, void* pxContext) {
    ModelViewBox* ptBox = ModelViewBox_Of(ptQTask);
    // The renderer's global light at half strength: the model is lit in the menus too.
    static const float avHalf[3] = {0.5f, 0.5f, 0.5f};
    Lightsource_AddGlobal(avHalf);
    MenuWindow_UpdateInternalData(ptQTask, pxContext);
    // Again: the object of the last update goes first.
    ModelViewBox_DeleteObject(ptBox);
    // The lookup may give null. The object is then still created and listed, just without a model,
    // so the teardown needs no special case.
    ptBox->ptModel = MTP_GetVirModel(MODELVIEWBOX_MODEL);
    RigidDynCubeObj* ptObject =
        reinterpret_cast<RigidDynCubeObj*>(QTask_New(ptQTask, RigidDynCubeObj_GetType(), nullptr, __FILE__, __LINE__));
    // The object is bound to the world before it gets its model and joins the always-drawn list of
    // that same world, from which ModelViewBox_DeleteObject later removes it.
    RigidDynCubeObj_InitInstance(ptObject, ptBox->ptWorld);
    if (ptBox->ptModel) RigidDynCubeObj_SelectModel(ptObject, ptBox->ptModel);
    World_AddAlwaysDrawn(ptBox->ptWorld, &ptObject->tModelObj.tDynCubeObj);
    ptBox->ptObject = ptObject;
}

// The viewport over the box's rectangle, in fractions of the display.
static void ModelViewBox_PlaceViewport(ModelViewBox* ptBox, ViewportQTask* v) {
    const DisplayMode* ptMode = Display_GetMode();
    // Without a usable display size the viewport keeps its last rectangle, and the divisions below
    // never see zero.
    if (!ptMode || ptMode->nWidth <= 0 || ptMode->nHeight <= 0) return;
    const MenuWindow* w = &ptBox->tWindow;
    float W = (float)ptMode->nWidth, H = (float)ptMode->nHeight;
    // On an 800 by 600 display a box 300 wide at menu x 170 covers pixels 250 to 550, which gives
    // fractions 0.3125 to 0.6875.
    v->vX0 = (float)MenuWindow_ToScreenX(w->nX) / W;
    v->vY0 = (float)MenuWindow_ToScreenY(w->nY) / H;
    v->vX1 = (float)MenuWindow_ToScreenX(w->nX + w->nWidth) / W;
    v->vY1 = (float)MenuWindow_ToScreenY(w->nY + w->nHeight) / H;
}

static void ModelViewBox_Draw(QTask* ptQTask, void* pxContext) {
    ModelViewBox* ptBox = ModelViewBox_Of(ptQTask);
    // Shade alpha 0 leaves out the dark background, and the border is drawn in its inactive look.
    MenuWindow_DrawHighlight(&ptBox->tWindow, 0.0f, MenuText_FadeAlpha(&ptBox->tWindow), 0);
    QTask_TriggerOptionalEventOnEachChild(ptQTask, Screen_GetDrawEvent(), pxContext);
    // The menus' draw pass does not reach the viewport: the box draws it.
    if (ViewportQTask* v = ModelViewBox_GetViewport(ptBox)) {
        // Placing the viewport right before drawing it means a new layout or display mode takes
        // effect in the same frame.
        ModelViewBox_PlaceViewport(ptBox, v);
        ViewportQTask_Draw(&v->tQTask);
    }
}

// Deletes what refers to the world but leaves the world itself to ModelViewBox_Delete.
static void ModelViewBox_PrepareDelete(QTask* ptQTask) {
    ModelViewBox* ptBox = ModelViewBox_Of(ptQTask);
    ModelViewBox_DeleteObject(ptBox);
    if (ptBox->ptViewportRef) QTaskRef_DeleteTask(&ptBox->ptViewportRef);
}

static void ModelViewBox_Delete(QTask* ptQTask) {
    ModelViewBox* ptBox = ModelViewBox_Of(ptQTask);
    // Repeats the preparation so that a delete without a prior prepare event still clears the
    // object and viewport. World_Delete has to follow it, since both use the world.
    ModelViewBox_PrepareDelete(ptQTask);
    if (ptBox->ptWorld) World_Delete(ptBox->ptWorld);
    ptBox->ptWorld = nullptr;
    ptBox->isSymbolsRegistered = 0;
}

static void ModelViewBox_SetSymbols(QTask* ptQTask) { ModelViewBox_Of(ptQTask)->isSymbolsRegistered = 1; }
static void ModelViewBox_ClearSymbols(QTask* ptQTask) { ModelViewBox_Of(ptQTask)->isSymbolsRegistered = 0; }

/*
==============================================================================
REGISTRATION
==============================================================================
*/

void ModelViewBox_RegisterTaskType(void) {
    // The two values are the box's width and height.
    static const ParamField atFields[] = {
        PARAM_FIELD_RANGE("X-Pos", Int32, MenuWindow, nWidth, PARAM_FLAG_FILE, 0.0, 640.0),
        PARAM_FIELD_RANGE("Y-Pos", Int32, MenuWindow, nHeight, PARAM_FLAG_FILE, 0.0, 640.0),
    };
    // The event ids are copied into the table at this point, so the modules that define them must
    // be registered earlier.
    const QTaskHandlerRow atHandlers[] = {
        {QTASK_EVENT_RUN, MenuWindow_Run},
        {Screen_GetDrawEvent(), ModelViewBox_Draw},
        {QTASK_EVENT_DELETE, ModelViewBox_Delete},
        {QTASK_EVENT_CREATE, ModelViewBox_Create},
        {TaskParams_GetUpdateInternalDataEvent(), ModelViewBox_UpdateInternalData},
        {TaskFiles_GetRegisterLevelScriptSymbolsEvent(), ModelViewBox_SetSymbols},
        {TaskFiles_GetRemoveLevelScriptSymbolsEvent(), ModelViewBox_ClearSymbols},
        {QTASK_EVENT_PREPAREDELETE, ModelViewBox_PrepareDelete},
    };
    // MenuWindow is the parent type and has to be registered before this one.
    const TaskTypeDesc tDesc = {"ModelViewBox", (int32)sizeof(ModelViewBox), MenuWindow_GetTaskType(),
                                TASKTYPEDESC_TABLE(atFields), TASKTYPEDESC_TABLE(atHandlers), TASKFILES_SAVE_ALL,
                                &modelviewbox.ptParams};
    modelviewbox.eType = TaskTypeDesc_Register(&tDesc);
}

void ModelViewBox_UnregisterTaskType(void) {
    TaskTypeDesc_Unregister(&modelviewbox.eType);
}
