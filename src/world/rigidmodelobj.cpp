// Rigid model objects: creation from a creation record, octree registration with the scaled model
// radius, moving, the Enter (draw) handler and the camera-target and bounding-sphere answers; the
// collision answers are rigidcollision.cpp's. Main thread only; the drawn state is refreshed from
// the object's fields each time it is handed to the renderer.
#include "world/rigidmodelobj.h"

#include <cstring>

#include "app/tasktypedesc.h"
#include "base/error.h"
#include "render/d3d/d3dmeshdraw.h"
#include "render/lightsource.h"
#include "render/meshmethods.h"
#include "render/objecttransform.h"
#include "render/renderqueue.h"
#include "render/rendermode.h"
#include "render/texture.h"
#include "world/anim/animcontroller.h"
#include "world/cameracube.h"
#include "world/rigidcollision.h"
#include "world/sector.h"
#include "world/world.h"
#include "world/worldslots.h"

// Gives an object with one unskinned model its place in the world and gets it drawn. Registration
// fills the shared ids below and links the handlers; a creation record then puts the object into
// the octree and selects its model. On Enter, visibility is decided by a plain view test or
// through the portal rectangles that sector.cpp leaves in the rooms, and a draw record with lights
// and lightmap pages goes to the current render mode. The octree radius depends on both scale and
// model, so adding and moving an object compute it afresh.
static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
    uint16 eRenderStart = 0;
    uint16 eEnumerateEnvmap = QTASK_MAX_EVENTS;
} rigidobj;

uint16 RigidDynCubeObj_GetType(void) { return rigidobj.eType; }
uint16 RigidDynCubeObj_GetRenderStartEvent(void) { return rigidobj.eRenderStart; }

// Leaves isSimpleCulling alone: the create handlers here and in sector.cpp set that flag
// themselves, so a new caller has to do the same.
void RigidDynCubeObj_InitInstance(RigidDynCubeObj* ptObject, World* ptWorld) {
    ModelObj_InitInstance(&ptObject->tModelObj, ptWorld);
    ptObject->nCollisionLod = 0;
    ptObject->nRegisterKind = 2;
    for (void*& p : ptObject->aptLightmap) p = nullptr;
}

void RigidDynCubeObj_SelectModel(RigidDynCubeObj* ptObject, LODVirModel* ptModel) {
    // Selecting the same model again must be a no-op, otherwise the lightmaps already assigned to
    // it would be lost.
    if (ptModel == ptObject->tModelObj.ptModel) return;
    ModelObj_SetModel(ptModel, &ptObject->tModelObj, 0);
    // The slots are indexed by the model's detail levels, so what they held for the old model
    // means nothing for the new one.
    for (void*& p : ptObject->aptLightmap) p = nullptr;
}

float RigidDynCubeObj_GetRadius(const RigidDynCubeObj* ptObject) {
    const MeshHeader* H = ModelObj_GetFirstHeader(ptObject->tModelObj.ptModel);
    // With a largest scale of 2 and a model radius of 3 the result is 6; without a header the
    // radius counts as 1 and the result is the scale itself, 2.
    return ModelObj_GetLargestScale(&ptObject->tModelObj) * (H ? H->tFile.vModelRadius : 1.0f);
}

int32 RigidDynCubeObj_CallRenderMethod(RigidDynCubeObj* ptObject) {
    int32 nMode = RenderMode_GetCurrent();
    // Outside a render mode there is no method to ask, and the answer is the same as for a model
    // without transparent parts.
    if (nMode < 0) return 0;
    MeshTransparentRequest tRequest{ModelObj_GetDrawObject(&ptObject->tModelObj), 0, 0};
    RenderMode_CallMethod(nMode, MeshMethods_GetIds()->nIsTransparent, &tRequest);
    return tRequest.nResult;
}

void RigidDynCubeObj_VisitAttachments(RigidDynCubeObj* ptObject) {
    ModelObj_VisitAttachments(&ptObject->tModelObj.tDynCubeObj.tQObj.tQTask);
}

/*
==============================================================================
HANDLERS
==============================================================================
*/

void RigidDynCubeObj_CreateHandler(QTask* ptQTask, void* pxContext) {
    RigidDynCubeObj* ptObject = reinterpret_cast<RigidDynCubeObj*>(ptQTask);
    const RigidCreateInfo* R = static_cast<const RigidCreateInfo*>(pxContext);
    // Set before the test for a record, so that an object created bare also starts with the full
    // visibility test in Draw. The rest of the setup is skipped for it and is left to whoever
    // created it.
    ptObject->isSimpleCulling = 0;
    if (!R) return;
    LODVirModel* ptModel = MTP_GetVirModel(R->pzModel);
    // A record that names an unknown model ends the program here, so the code below can count on
    // ptModel.
    if (!ptModel) Error_FatalExit("VirModel \"%s\" not available", R->pzModel);
    // Has to come before World_AddObject, which is handed the nRegisterKind set here.
    RigidDynCubeObj_InitInstance(ptObject, R->ptWorld);
    ModelObj* m = &ptObject->tModelObj;
    // The radius is worked out from the local ptModel and not by GetRadius, because the object
    // receives its model only in the last step of this handler.
    const MeshHeader* H = ModelObj_GetFirstHeader(ptModel);
    World_AddObject(R->ptWorld, &m->tDynCubeObj, &R->vWorldPosition,
                    ModelObj_GetLargestScale(m) * (H ? H->tFile.vModelRadius : 1.0f), ptObject->nRegisterKind);
    m->tOrientation = R->tWorldOrientation;
    ModelAttachment tSource{};
    tSource.nAttachIndex = R->nParentBone;
    tSource.nAttachSubIndex = R->nBone;
    ModelObj_Attach(m, &tSource, &R->vLocalPosition, &R->tLocalOrientation);
    RigidDynCubeObj_SelectModel(ptObject, ptModel);
}

static void RigidDynCubeObj_DeleteHandler(QTask* ptQTask) {
    RigidDynCubeObj* ptObject = reinterpret_cast<RigidDynCubeObj*>(ptQTask);
    ModelObj* m = &ptObject->tModelObj;
    // Going through SelectModel with null also empties the lightmap slots, which a direct
    // ModelObj_SetModel would leave filled.
    if (m->ptModel) RigidDynCubeObj_SelectModel(ptObject, nullptr);
    // The test is needed because the object may have been created bare or may have left the octree
    // earlier.
    if (DynCubeObj_IsRegistered(&m->tDynCubeObj)) World_RemoveObject(m->ptWorld, &m->tDynCubeObj);
    ModelObj_FreeDrawn(m);
}

static void RigidDynCubeObj_DynCubeObjRegisterHandler(QTask* ptQTask, void* pxContext) {
    RigidDynCubeObj* ptObject = reinterpret_cast<RigidDynCubeObj*>(ptQTask);
    ModelObj* m = &ptObject->tModelObj;
    // A repeated register event stops here and is not passed on to the children either, so an
    // object is not entered in the octree twice.
    if (DynCubeObj_IsRegistered(&m->tDynCubeObj)) return;
    const DynCubeObjRegisterContext* ptContext = static_cast<const DynCubeObjRegisterContext*>(pxContext);
    m->ptWorld = ptContext->ptWorld;
    // The kind comes from the event's context here, not from the object's own nRegisterKind as it
    // does at creation.
    World_AddObject(m->ptWorld, &m->tDynCubeObj, &m->tDynCubeObj.tQObj.tPosition, RigidDynCubeObj_GetRadius(ptObject),
                    ptContext->nRegisterKind);
    if (m->ptMagicObjContainer)
        QTask_TriggerOptionalEventOnEachChild(m->ptMagicObjContainer, DynCubeObj_GetRegisterEvent(), pxContext);
    QTask_TriggerOptionalEventOnEachChild(ptQTask, DynCubeObj_GetRegisterEvent(), pxContext);
}

static void RigidDynCubeObj_SetPositionHandler(QTask* ptQTask, void* pxContext) {
    RigidDynCubeObj* ptObject = reinterpret_cast<RigidDynCubeObj*>(ptQTask);
    const ModelPlacement* ptPlacement = static_cast<const ModelPlacement*>(pxContext);
    ModelObj* m = &ptObject->tModelObj;
    // Moved in the level's current world, not in the object's own.
    if (World_ptCurrentWorld && DynCubeObj_IsRegistered(&m->tDynCubeObj))
        World_MoveObject(World_ptCurrentWorld, &m->tDynCubeObj, &ptPlacement->tPosition, RigidDynCubeObj_GetRadius(ptObject));
    else
        m->tDynCubeObj.tQObj.tPosition = ptPlacement->tPosition;
    // The orientation is stored before the attachments are visited, so that they find position and
    // orientation both at their new values.
    m->tOrientation = ptPlacement->tOrientation;
    ModelObj_Attach(m, nullptr, nullptr, nullptr);
    ModelObj_VisitAttachments(ptQTask);
}

static void RigidDynCubeObj_GetCameraTargetHandler(QTask* ptQTask, void* pxContext) {
    RigidDynCubeObj* ptObject = reinterpret_cast<RigidDynCubeObj*>(ptQTask);
    CameraTargetRecord* ptRecord = static_cast<CameraTargetRecord*>(pxContext);
    ModelObj* m = &ptObject->tModelObj;
    ptRecord->tPosition = m->tDynCubeObj.tQObj.tPosition;
    for (float& v : ptRecord->avCleared) v = 0.0f;
    ptRecord->tOrientation = m->tOrientation;
    // This is the scaled octree radius, so a camera aimed at the object takes its scale into
    // account.
    ptRecord->vRadius = RigidDynCubeObj_GetRadius(ptObject);
    static const char zText[] = "Rigid Object";
    // Copies 13 bytes, the 12 letters and the closing zero, so a caller that supplies a name
    // buffer must provide at least that much. A null pointer means that no name is wanted.
    if (ptRecord->zName) memcpy(ptRecord->zName, zText, sizeof(zText));
}

static void RigidDynCubeObj_GetBoundingSphereHandler(QTask* ptQTask, void* pxContext) {
    RigidDynCubeObj* ptObject = reinterpret_cast<RigidDynCubeObj*>(ptQTask);
    QObjBoundingSphere* ptSphere = static_cast<QObjBoundingSphere*>(pxContext);
    ModelObj* m = &ptObject->tModelObj;
    const MeshHeader* H = ModelObj_GetFirstHeader(m->ptModel);
    // Without a model the caller's sphere stays as it was, so callers should fill in a default
    // before they ask.
    if (!H) return;
    Vector3 c{H->tFile.tSphereCentre[0], H->tFile.tSphereCentre[1], H->tFile.tSphereCentre[2]}, w;
    // The file's sphere centre is relative to the model's origin. It is turned with the object
    // first and added to the position afterwards; the other order would swing the object around
    // the world's origin.
    ModelObj_MulVector(&w, &m->tOrientation, &c);
    const Vector3d* p = &m->tDynCubeObj.tQObj.tPosition;
    ptSphere->tCentre = Vector3d{p->vX + w.vX, p->vY + w.vY, p->vZ + w.vZ};
    ptSphere->vRadius = H->tFile.vRadius;
}

MeshDrawObject* RigidDynCubeObj_GetDrawObject(RigidDynCubeObj* ptObject) {
    MeshDrawObject* ptDrawn = ModelObj_GetDrawObject(&ptObject->tModelObj);
    // Without a lightmap page function the lists are still cleared below, and the object is drawn
    // without lightmaps.
    const auto pfPage = World_GetSlots()->pfGetLightmapPage;
    for (int32 i = 0; i < MTP_MAX_LOD; i++) {
        std::vector<IDirect3DBaseTexture8*>& aptPages = ptDrawn->aptLightmap[i];
        // The draw record is used again from one draw to the next, so pages of the previous draw
        // have to go before new ones are added.
        aptPages.clear();
        if (!pfPage || !ptObject->aptLightmap[i]) continue;
        // Pages are numbered from 0 without gaps. The loop has no other limit than the first null
        // page or page without a device texture, so the page function must end its sequence with
        // one of these.
        for (uint16 n = 0;; n++) {
            const Texture* ptPage = pfPage(ptObject->aptLightmap[i], n);
            if (!ptPage || !ptPage->ptDeviceTexture) break;
            // The list takes plain pointers and no reference of its own, so the textures must stay
            // alive until the draw is done.
            aptPages.push_back((IDirect3DBaseTexture8*)(IDirect3DTexture8*)ptPage->ptDeviceTexture);
        }
    }
    return ptDrawn;
}

// DrawRigidMesh for the object with the lights that touch it now.
static void RigidDynCubeObj_CallDraw(RigidDynCubeObj* ptObject, int32 nPass, int32 isSorted) {
    // Without a current render mode nothing is prepared and nothing is drawn.
    int32 nMode = RenderMode_GetCurrent();
    if (nMode < 0) return;
    MeshDrawRequest tRequest{};
    tRequest.ptObject = RigidDynCubeObj_GetDrawObject(ptObject);
    tRequest.pnLights = Lightsource_Snapshot(&tRequest.nLights);
    tRequest.nPass = nPass;
    tRequest.isSorted = isSorted;
    tRequest.isVisibilityKnown = 1;
    RenderMode_CallMethod(nMode, MeshMethods_GetIds()->nDrawRigidMesh, &tRequest);
}

void RigidDynCubeObj_DrawEnvmapHandler(QTask* ptQTask, void* pxContext) {
    (void)pxContext;
    // Pass 2, unsorted, and without the view test of Draw, since that test belongs to the camera's
    // view and not to the capture's.
    RigidDynCubeObj_CallDraw(reinterpret_cast<RigidDynCubeObj*>(ptQTask), 2, 0);
}

void RigidDynCubeObj_EnumerateEnvmapHandler(QTask* ptQTask, void* pxContext) {
    RigidDynCubeObj* ptObject = reinterpret_cast<RigidDynCubeObj*>(ptQTask);
    RigidEnvmapEnumeration* ptRecord = static_cast<RigidEnvmapEnumeration*>(pxContext);
    // Without this flag the whole subtree is skipped: neither the magic objects nor the children
    // are asked.
    if (!(ptRecord->nFlags & 4)) return;
    // A missing vector leaves out just this object's entry; the event still travels on below.
    if (ptRecord->ptEntries) {
        RigidEnvmapEntry* ptEntry = static_cast<RigidEnvmapEntry*>(QObjectVector_Add(ptRecord->ptEntries));
        ptEntry->ptObject = ptQTask;
        ptEntry->nKind = RigidDynCubeObj_CallRenderMethod(ptObject) ? 3 : 2;
    }
    // The event is forwarded under the id that registration looked up, the same one this handler
    // is linked to, so nested rigid objects arrive here again.
    uint16 eEvent = rigidobj.eEnumerateEnvmap;
    if (ptObject->tModelObj.ptMagicObjContainer)
        QTask_TriggerOptionalEventOnEachChild(ptObject->tModelObj.ptMagicObjContainer, eEvent, pxContext);
    QTask_TriggerOptionalEventOnEachChild(ptQTask, eEvent, pxContext);
}

// Objects of these types are tested against the plain view even when they stand in interiors.
static int RigidDynCubeObj_IsPlainlyCulledType(uint16 eType) {
    // The comparison is by exact name, so a type derived from one of these two but named
    // differently does not match. A type without a name counts as not listed.
    const char* zName = QTaskType_GetName(eType);
    return zName && (strcmp(zName, "ConveyorBelt") == 0 || strcmp(zName, "Mine") == 0);
}

// An interior object is seen through the rectangles of its room (or, outside all rooms, through
// those of the outside seen from the camera's room); each is made the view rectangle in turn and
// the one before is put back afterwards. -1: not to be drawn at all this frame.
static int32 RigidDynCubeObj_PortalCulled(ModelObj* m) {
    const DynCubeObj* d = &m->tDynCubeObj;
    const QObjectVector* ptRects;
    if (d->ptSector) {
        const Sector* ptRoom = static_cast<const Sector*>(d->ptSector);
        // The flag is reset and set by the building's Enter in sector.cpp, so it is meaningful
        // only after the building has been handled for this view.
        if (!ptRoom->isVisited) return -1;
        ptRects = ptRoom->ptClipRects;
    } else {
        ptRects = ObjectTransform_GetOutdoorRectangles();
        // No outdoor rectangles have two meanings. With the camera in a room the outside cannot be
        // seen and the answer is -1; with the camera outside, the ordinary view test decides.
        if (!ptRects) return CameraCube_GetCameraSector() ? -1 : ModelObj_IsCulled(m, nullptr);
    }
    RenderView* ptView = RenderQueue_GetCurrentView();
    // Kept as a copy, because SetClipRect changes the view's own clip in the loop below.
    const RenderViewClip tSaved = ptView->tClipNode;
    // Starts as culled, so an empty rectangle list means not visible. The loop ends at the first
    // rectangle that shows the object.
    int32 isCulled = 1;
    for (int32 i = 0; i < QObjectVector_GetSize(ptRects) && isCulled; i++) {
        const float* r = static_cast<const SectorRect*>(QObjectVector_GetElement(ptRects, i))->avRect;
        RenderViewPoint tTopLeft{r[0], r[1]}, tBottomRight{r[2], r[3]};
        RenderView_SetClipRect(ptView, &tTopLeft, &tBottomRight);
        isCulled = ModelObj_IsCulled(m, nullptr) ? 1 : 0;
    }
    // Everything drawn later uses the same view, so its rectangle has to be restored whether or
    // not the object was found visible.
    RenderViewPoint tTopLeft{tSaved.vLeft, tSaved.vTop}, tBottomRight{tSaved.vRight, tSaved.vBottom};
    RenderView_SetClipRect(ptView, &tTopLeft, &tBottomRight);
    return isCulled;
}

void RigidDynCubeObj_Draw(QTask* ptQTask, void* pxContext) {
    RigidDynCubeObj* ptObject = reinterpret_cast<RigidDynCubeObj*>(ptQTask);
    ModelObj* m = &ptObject->tModelObj;
    const int32* pnVisible = static_cast<const int32*>(pxContext);
    // Undefined until the sector types are registered; the chain below then falls back to the
    // plain view test.
    uint16 eInterior = SectorInteriorObject_GetTypeId();
    int32 isCulled;
    if (ptObject->isSimpleCulling)
        isCulled = ModelObj_IsCulled(m, nullptr);
    else if (pnVisible && *pnVisible)
        isCulled = 0;  // an owner that was drawn vouches for its magic objects
    else if (eInterior == QTASK_TYPE_UNDEFINED || !QTask_IsQTaskTypeDerived(QTask_GetType(ptQTask), eInterior) ||
             RigidDynCubeObj_IsPlainlyCulledType(QTask_GetType(ptQTask)))
        isCulled = ModelObj_IsCulled(m, nullptr);
    else
        isCulled = RigidDynCubeObj_PortalCulled(m);
    // Both 1 and -1 stop here, and with them the magic objects, which are entered only after their
    // owner has been drawn.
    if (isCulled) return;
    RigidDynCubeObj_CallDraw(ptObject, 0, 1);
    ModelObj_EnterMagicObjs(m);
}

/*
==============================================================================
REGISTRATION
==============================================================================
*/

void RigidDynCubeObj_RegisterTaskType(void) {
    static const TaskTypeEvent atEvents[] = {{&rigidobj.eRenderStart, "RenderStartEvent", 1}};
    // Built at run time because some event ids exist only after the cube and model object types
    // were registered; those modules must therefore come first.
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_ENTER, RigidDynCubeObj_Draw},
        {QTASK_EVENT_GETCAMERATARGET, RigidDynCubeObj_GetCameraTargetHandler},
        {QTASK_EVENT_GETNEXTZ, RigidDynCubeObj_TraceLinesHandler},
        {QTASK_EVENT_TRACELINES, RigidDynCubeObj_TraceLinesHandler},
        {QTASK_EVENT_GETMATERIAL, RigidDynCubeObj_GetMaterialHandler},
        {QTASK_EVENT_LINEOFSIGHT, RigidDynCubeObj_LineOfSightHandler},
        {QTASK_EVENT_COLLISIONEVAL, RigidDynCubeObj_CollisionEvalHandler},
        {QTASK_EVENT_CREATE, RigidDynCubeObj_CreateHandler},
        {QTASK_EVENT_DELETE, RigidDynCubeObj_DeleteHandler},
        {DynCubeObj_GetRegisterEvent(), RigidDynCubeObj_DynCubeObjRegisterHandler},
        {DynCubeObj_GetRemoveEvent(), ModelObj_DynCubeObjRemoveHandler},
        {QTASK_EVENT_SETPOSITION, RigidDynCubeObj_SetPositionHandler},
    };
    QTask_AllocGroupBits(RIGIDOBJ_GROUP_BIT);
    const TaskTypeDesc tDesc = {"RigidDynCubeObj", (int32)sizeof(RigidDynCubeObj), ModelObj_GetType(),
                                TASKTYPEDESC_NONE, TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_INHERITED, nullptr,
                                TASKTYPEDESC_TABLE(atEvents), RIGIDOBJ_GROUP_BIT};
    rigidobj.eType = TaskTypeDesc_Register(&tDesc);
}

void RigidDynCubeObj_UnregisterTaskType(void) {
    QTask_FreeGroupBits(RIGIDOBJ_GROUP_BIT);
    TaskTypeDesc_Unregister(&rigidobj.eType);
}

void RigidDynCubeObj_RegisterRender(void) {
    // The type has to exist before a handler can be linked to it.
    RigidDynCubeObj_RegisterTaskType();
    // The camera cubes' question, when they are there.
    uint16 eClosest = AnimController_FindEvent("GetClosestVertex", 1);
    if (eClosest != QTASK_MAX_EVENTS)
        QTask_LinkQTaskEventHandler(rigidobj.eType, eClosest, RigidDynCubeObj_GetClosestVertex, __FILE__, __LINE__);
    QTask_LinkQTaskEventHandler(rigidobj.eType, QObj_GetBoundingSphereEvent(), RigidDynCubeObj_GetBoundingSphereHandler,
                                __FILE__, __LINE__);
    // The environment-map capture's events, when the engine made them.
    uint16 eDraw = AnimController_FindEvent("DrawEnvmap", 1);
    if (eDraw != QTASK_MAX_EVENTS)
        QTask_LinkQTaskEventHandler(rigidobj.eType, eDraw, RigidDynCubeObj_DrawEnvmapHandler, __FILE__, __LINE__);
    // The BSP tree's generation events, when the BSP module made them.
    uint16 eBspSize = AnimController_FindEvent("BspGenerationSize", 1);
    uint16 eBspList = AnimController_FindEvent("BspGenerationList", 1);
    // The two events work as a pair, so neither handler is linked when one of the events is
    // missing.
    if (eBspSize != QTASK_MAX_EVENTS && eBspList != QTASK_MAX_EVENTS) {
        QTask_LinkQTaskEventHandler(rigidobj.eType, eBspSize, RigidDynCubeObj_BspGenerationSizeHandler, __FILE__, __LINE__);
        QTask_LinkQTaskEventHandler(rigidobj.eType, eBspList, RigidDynCubeObj_BspGenerationListHandler, __FILE__, __LINE__);
    }
    // Kept in the shared state, unlike the other ids looked up here, because the handler needs it
    // to pass the event on.
    rigidobj.eEnumerateEnvmap = AnimController_FindEvent("EnumerateEnvmap", 1);
    if (rigidobj.eEnumerateEnvmap != QTASK_MAX_EVENTS)
        QTask_LinkQTaskEventHandler(rigidobj.eType, rigidobj.eEnumerateEnvmap, RigidDynCubeObj_EnumerateEnvmapHandler,
                                    __FILE__, __LINE__);
}

void RigidDynCubeObj_UnregisterRender(void) { RigidDynCubeObj_UnregisterTaskType(); }
