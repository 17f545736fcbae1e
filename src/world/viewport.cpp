// Viewports and the camera choice: the task that draws the world from the best offered camera
// into a rectangle of the screen, the frame's list of drawn viewports, the pre-draw hooks and the
// sort layers the viewports hold. All of it is module state of the main thread, not re-entrant.
#include "world/viewport.h"

#include "app/tasktypedesc.h"
#include "render/d3d/d3dmodel.h"
#include "render/display.h"
#include "render/rendermode.h"
#include "task/qtasklist.h"
#include "world/world.h"
#include "world/worldquery.h"

struct ViewportFrameEntry {
    ViewportRect tRect;
    CameraChoice* ptCamera;
};

static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
    int32 eDraw = -1;  // the draw tree's event linked at registration, -1 when none
    int isDrawContext = 0;  // that event is the form with a context (the screens' own)
    ViewportQTask* ptCurrent;
    ViewportRect tCurrentRect;
    ViewportFrameEntry atFrame[VIEWPORT_MAX_FRAME];
    int32 nFrame;
    ViewportPreDrawHook apfHook[VIEWPORT_MAX_HOOKS];
    int32 aisSortLayerUsed[VIEWPORT_SORT_LAYERS];
    int32 nCount;
    int32 eFirstPerson = -1;  // the engine hub's "FirstPerson", -1 when it does not exist
    QTaskList* ptFirstPerson;
} viewport;

static inline ViewportQTask* Viewport_Of(QTask* ptQTask) { return reinterpret_cast<ViewportQTask*>(ptQTask); }

/*
==============================================================================
CAMERA CHOICE
==============================================================================
*/
void Camera_ResetCandidate(CameraChoice* ptCamera) {
    Matrix3_Identity(&ptCamera->tOrientation);
    ptCamera->tOrientation.nCount = 0;
    ptCamera->tPosition = Vector3d{0.0, 0.0, 0.0};
    ptCamera->vNear = CAMERA_DEFAULT_NEAR;
    ptCamera->vScore = -1.0f;
    ptCamera->nOffers = 0;
}

void Camera_OfferCandidate(CameraChoice* ptCamera, int32 nFrame, const Vector3d* ptPosition, const Matrix3* ptOrientation,
                           float vViewSlope, float vVerticalFactor, float vScore, QTask* ptSubject, float vTimeOfDay,
                           int32 nCallerWord) {
    ptCamera->nOffers++;
    if (nFrame > ptCamera->nFrame) {
        ptCamera->nFrame = nFrame;
        ptCamera->vScore = -1.0f;
    }
    if (vScore < ptCamera->vScore) return;
    // An equal score replaces the choice: the later offer wins.
    ptCamera->tPosition = *ptPosition;
    ptCamera->tOrientation = *ptOrientation;
    ptCamera->vViewSlope = vViewSlope;
    ptCamera->vVerticalFactor = vVerticalFactor;
    ptCamera->vScore = vScore;
    ptCamera->ptSubject = ptSubject;
    ptCamera->vTimeOfDay = vTimeOfDay;
    ptCamera->nCallerWord = nCallerWord;
    if (!viewport.ptFirstPerson || viewport.eFirstPerson < 0) return;
    for (int32 i = 0; i < viewport.ptFirstPerson->nCount; i++)
        QTask_TriggerOptionalQTaskEvent(viewport.ptFirstPerson->aptQTask[i], (uint16)viewport.eFirstPerson,
                                        &ptCamera->nCallerWord);
}

int32 Camera_GetFirstPersonEvent(void) { return viewport.eFirstPerson; }
QTaskList* Camera_GetFirstPersonList(void) { return viewport.ptFirstPerson; }

/*
==============================================================================
DRAWING
==============================================================================
*/
// The camera's sector: asked of every object whose sphere holds the camera, only when the world
// is drawn.
static void Viewport_FindCameraSector(ViewportQTask* ptViewport) {
    CameraSectorRecord* ptRecord = &ptViewport->tSector;
    *ptRecord = CameraSectorRecord{};
    ptRecord->ptCameraPosition = &ptViewport->ptCamera->tPosition;
    if (!ptViewport->isDrawWorld || !ptViewport->ptWorld) return;
    World_QueryPoint(ptViewport->ptWorld, CameraCube_GetSectorEvent(), ptRecord, ptRecord->ptCameraPosition, 0xFFFFFFFFu);
}

// The pixel rectangle: the vertical factor scales the rectangle about its centre row; every
// value is truncated as the game's conversions are.
static void Viewport_ComputeRect(ViewportQTask* v) {
    const DisplayMode* ptMode = Display_GetMode();
    float W = ptMode ? (float)ptMode->nWidth : 0.0f, H = ptMode ? (float)ptMode->nHeight : 0.0f;
    float k = v->ptCamera->vVerticalFactor;
    float cy = (v->vY0 + v->vY1) * 0.5f;
    float vTop = (cy + (v->vY0 - cy) * k) * H, vBottom = (cy + (v->vY1 - cy) * k) * H;
    v->tPixels = ViewportRect{(float)Q_TruncToInt(v->vX0 * W), (float)Q_TruncToInt(vTop), (float)Q_TruncToInt(v->vX1 * W - v->vX0 * W),
                              (float)Q_TruncToInt(vBottom - vTop)};
}

void ViewportQTask_Draw(QTask* ptQTask) {
    ViewportQTask* v = Viewport_Of(ptQTask);
    if (!v->ptCamera) return;
    viewport.ptCurrent = v;
    Viewport_ComputeRect(v);
    viewport.tCurrentRect = v->tPixels;
    RenderViewRect tRect{v->tPixels.vLeft, v->tPixels.vTop, v->tPixels.vWidth, v->tPixels.vHeight};
    RenderView_SetViewport(&v->tView, &tRect);
    RenderView_Queue(&v->tView, 1);
    const CameraChoice* c = v->ptCamera;
    TransContext_Build(&v->tContext, &c->tOrientation, &c->tPosition, c->vViewSlope * v->vFovFactor);
    TransContext_SetActive(&v->tContext);
    int32 nMode = RenderMode_GetCurrent(), nNear = TransContext_GetNearPlaneMethod();
    if (nMode >= 0 && nNear >= 0 && RenderMode_InvokeMethod(nMode, nNear)) {
        TransContextNearPlane tNear{c->vNear, 0};
        RenderMode_CallMethod(nMode, nNear, &tNear);
    }
    // The viewport's fog switch holds for its draws (the hooks may set the world's fog itself).
    Direct3DRender_SetFogSwitch(v->isFogEnabled);
    for (ViewportPreDrawHook pfHook : viewport.apfHook)
        if (pfHook) pfHook(v->ptCamera);
    // The world's transparent things (sorted strips, polygon lists, sorted meshes) go into this
    // viewport's sort buffer and are drawn back to front once the world is in. Without the
    // sorted-drawing method (a program or test that did not register it) there is no buffer to fill.
    const bool isSorted = SortRender_GetMethod() >= 0 && v->ptSortList;
    if (isSorted) SortRender_SetList(v->ptSortList);
    Viewport_FindCameraSector(v);
    if (v->ptWorld) World_Render(v->ptWorld, v->isDrawWorld, &v->tSector);
    if (isSorted) SortRender_Flush(v->ptSortList);
    if (viewport.eDraw >= 0 && viewport.isDrawContext)
        QTask_TriggerOptionalEventOnEachChild(ptQTask, (uint16)viewport.eDraw, nullptr);
    else if (viewport.eDraw >= 0)
        QTask_TriggerOptionalEventOnEachChildNoContext(ptQTask, (uint16)viewport.eDraw);
    TransContext_Queue(&v->tContext);
    if (viewport.nFrame < VIEWPORT_MAX_FRAME)
        viewport.atFrame[viewport.nFrame++] = ViewportFrameEntry{viewport.tCurrentRect, v->ptCamera};
    viewport.ptCurrent = nullptr;
    RenderQueue_Flush();
}

static void ViewportQTask_RunHandler(QTask* ptQTask) { QTask_TriggerOptionalEventOnEachChildNoContext(ptQTask, QTASK_EVENT_RUN); }

static void ViewportQTask_DeleteHandler(QTask* ptQTask) {
    ViewportQTask* v = Viewport_Of(ptQTask);
    viewport.nCount--;
    RenderView_Free(&v->tView);
    SortRender_FreeList(v->ptSortList);
    v->ptSortList = nullptr;
    if ((uint32)v->nSortLayer < VIEWPORT_SORT_LAYERS) viewport.aisSortLayerUsed[v->nSortLayer] = 0;
    if (viewport.ptCurrent == v) viewport.ptCurrent = nullptr;
}

static void ViewportQTask_FrameStart(void) { viewport.nFrame = 0; }

/*
==============================================================================
REGISTRATION AND ACCESS
==============================================================================
*/
static void ViewportQTask_DrawHandler(QTask* ptQTask, void*) { ViewportQTask_Draw(ptQTask); }

// The draw tree's event belongs to the screens, which may register after the viewport type: it is
// looked for at registration and again at each creation until found. The screens define it with a
// context; a draw tree without the screens may define it without one.
static void Viewport_LinkDrawEvent(void) {
    if (viewport.eDraw >= 0) return;
    viewport.eDraw = QTask_FindEvent("Draw", 1);
    viewport.isDrawContext = viewport.eDraw >= 0;
    if (viewport.isDrawContext) {
        QTask_LinkQTaskEventHandler(viewport.eType, (uint16)viewport.eDraw, ViewportQTask_DrawHandler, __FILE__, __LINE__);
        return;
    }
    viewport.eDraw = QTask_FindEvent("Draw", 0);
    if (viewport.eDraw >= 0)
        QTask_LinkQTaskEventHandlerNoContext(viewport.eType, (uint16)viewport.eDraw, ViewportQTask_Draw, __FILE__, __LINE__);
}

void ViewportQTask_RegisterTaskType(void) {
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_RUN, ViewportQTask_RunHandler},
        {QTASK_EVENT_DELETE, ViewportQTask_DeleteHandler},
    };
    const TaskTypeDesc tDesc = {"ViewportQTask", (int32)sizeof(ViewportQTask), QTask_GetBaseType(), TASKTYPEDESC_NONE,
                                TASKTYPEDESC_TABLE(atRows)};
    viewport.eType = TaskTypeDesc_Register(&tDesc);
    viewport.eDraw = -1;
    Viewport_LinkDrawEvent();
    Display_AddFrameStartCallback(ViewportQTask_FrameStart);
    // Nothing adds tasks to the first-person list yet; it is kept for those that will.
    viewport.eFirstPerson = QTask_FindEvent("FirstPerson", 1);
    viewport.ptFirstPerson = QTaskList_New(FIRSTPERSON_LIST_SIZE);
    for (ViewportPreDrawHook& pf : viewport.apfHook) pf = nullptr;
    viewport.nFrame = 0;
}

void ViewportQTask_UnregisterTaskType(void) {
    Display_RemoveFrameStartCallback(ViewportQTask_FrameStart);
    QTaskList_Free(viewport.ptFirstPerson);
    viewport.ptFirstPerson = nullptr;
    viewport.eFirstPerson = -1;
    TaskTypeDesc_Unregister(&viewport.eType);
    viewport.eDraw = -1;
}

uint16 ViewportQTask_GetType(void) { return viewport.eType; }

ViewportQTask* Viewport_Create(QTask* ptParent, float vX0, float vY0, float vX1, float vY1, World* ptWorld,
                               CameraChoice* ptCamera, const int32* anReserved, float vFovFactor) {
    Viewport_LinkDrawEvent();
    ViewportQTask* v = Viewport_Of(QTask_New(ptParent, viewport.eType, nullptr, __FILE__, __LINE__));
    v->vX0 = vX0, v->vY0 = vY0, v->vX1 = vX1, v->vY1 = vY1;
    v->ptWorld = ptWorld;
    v->ptCamera = ptCamera;
    for (int32 i = 0; i < 3; i++) v->anReserved[i] = anReserved ? anReserved[i] : 0;
    v->vFovFactor = vFovFactor;
    v->isDrawWorld = 1;
    v->isFogEnabled = 1;
    v->tSector = CameraSectorRecord{};
    v->tSector.ptCameraPosition = &ptCamera->tPosition;
    // Past eight viewports the last layer is shared (sorted drawing of the two then mixes).
    v->nSortLayer = VIEWPORT_SORT_LAYERS - 1;
    for (int32 i = 0; i < VIEWPORT_SORT_LAYERS; i++)
        if (!viewport.aisSortLayerUsed[i]) {
            v->nSortLayer = i;
            break;
        }
    viewport.aisSortLayerUsed[v->nSortLayer] = 1;
    viewport.nCount++;
    RenderView_Init(&v->tView, VIEWPORT_NODE_LISTS);
    v->ptSortList = SortRender_CreateList(VIEWPORT_SORT_CAPACITY);
    return v;
}

ViewportQTask* Viewport_GetCurrent(void) { return viewport.ptCurrent; }
World* Viewport_GetCurrentWorld(void) { return viewport.ptCurrent ? viewport.ptCurrent->ptWorld : nullptr; }
CameraChoice* Viewport_GetCurrentCamera(void) { return viewport.ptCurrent ? viewport.ptCurrent->ptCamera : nullptr; }
const ViewportRect* Viewport_GetCurrentRect(void) { return &viewport.tCurrentRect; }
int32 Viewport_GetCurrentSortLayer(void) { return viewport.ptCurrent ? viewport.ptCurrent->nSortLayer : -1; }
int32 Viewport_GetFrameCount(void) { return viewport.nFrame; }
const ViewportRect* Viewport_GetFrameRect(int32 i) { return &viewport.atFrame[i].tRect; }
CameraChoice* Viewport_GetFrameCamera(int32 i) { return viewport.atFrame[i].ptCamera; }
const ViewportRect* Viewport_GetRect(const ViewportQTask* v) { return &v->tPixels; }
CameraChoice* Viewport_GetCamera(const ViewportQTask* v) { return v->ptCamera; }
int32 Viewport_GetSortLayer(const ViewportQTask* v) { return v->nSortLayer; }
void Viewport_SetDrawWorld(ViewportQTask* v, int32 isOn) { v->isDrawWorld = isOn; }
int32 Viewport_GetDrawWorld(const ViewportQTask* v) { return v->isDrawWorld; }
void Viewport_SetFog(ViewportQTask* v, int32 isOn) { v->isFogEnabled = isOn; }
int32 Viewport_GetFog(const ViewportQTask* v) { return v->isFogEnabled; }
int32 Viewport_GetCount(void) { return viewport.nCount; }

void Viewport_RemovePreDrawHook(ViewportPreDrawHook pfHook) {
    for (ViewportPreDrawHook& pf : viewport.apfHook)
        if (pf == pfHook) pf = nullptr;
}

int32 Viewport_AddPreDrawHook(ViewportPreDrawHook pfHook) {
    for (ViewportPreDrawHook& pf : viewport.apfHook)
        if (!pf) {
            pf = pfHook;
            return 1;
        }
    return 0;
}
