// Shadow volumes and the shadow layer: the task types that place a shadow-volume resource after
// its parent, cut it by distance and view, and hand its parts to the Direct3D mode's shadow buffer;
// the layer darkens the stenciled pixels once a frame. Nothing happens without shadows enabled, a
// shadow light or a resource.
#include "world/shadowvolume.h"

#include <cmath>
#include <cstdio>

#include "app/tasktypedesc.h"
#include "render/d3d/d3dshadow.h"
#include "render/d3d/shadowmask.h"
#include "render/display.h"
#include "render/draw2d.h"
#include "render/meshmethods.h"
#include "render/mtp.h"
#include "render/qvertex.h"
#include "render/renderqueue.h"
#include "render/transcontext.h"
#include "script/script.h"
#include "task/qtask.h"
#include "world/bonemodelobj.h"
#include "world/cameracube.h"
#include "world/modelobj.h"
#include "world/world.h"
#include "world/worldquery.h"

// Ties a shadow volume to an object and carries it from placement to the darkened pixels.
// Attaching creates a volume task under the object; its create handler finds the resource and the
// parent's frame, and each placement asks the parents whether and how far to cast. When a volume
// is drawn it passes the distance and view cuts, queues the shared layer and hands over its parts,
// following bones where there are any. The layer then darkens the view once for all volumes. The
// queued flag links the two and is cleared at each frame start, so the frame callbacks must be
// installed along with the types.
static uint16 shadowvolume_eType = QTASK_TYPE_UNDEFINED;
static uint16 shadowlayer_eType = QTASK_TYPE_UNDEFINED;
static uint16 shadowvolume_eInfo = QTASK_TYPE_UNDEFINED;
// Set by the first volume that survives the cuts in a frame, so that the layer is queued once
// however many volumes follow.
static int32 shadowvolume_isLayerQueued;
// The one ShadowLayer record: a static record of its type, never in the octree nor in the task tree.
static DynCubeObj shadowvolume_tLayer;
// Null until the types are registered and again once they are unregistered; the volumes' enter
// handler tests it before queueing.
static DynCubeObj* shadowvolume_ptLayer;
// Signed and wider than an event number, so that -1 can mean "no such event"; it is cast to uint16
// when triggered.
static int32 shadowvolume_eAttach = -1;  // the engine hub's "Attach", found by name

uint16 ShadowVolume_GetType(void) { return shadowvolume_eType; }
uint16 ShadowVolume_GetInfoEvent(void) { return shadowvolume_eInfo; }
int32 ShadowVolume_IsEnabled(void) { return D3DShadow_IsEnabled(); }
float ShadowVolume_GetIntensity(void) { return D3DShadow_GetIntensity(); }
int32 ShadowVolume_IsSupported(void) { return D3DShadow_IsSupported(); }
int32 ShadowVolume_IsLayerQueued(void) { return shadowvolume_isLayerQueued; }
void ShadowVolume_SetLight(const Vector3* ptDirection) { D3DShadow_SetLight(ptDirection); }
void ShadowVolume_Flush(void) { D3DShadow_Flush(); }

void ShadowVolume_SetEnabled(int32 isWanted, float vIntensity) {
    D3DShadow_SetEnabled(isWanted && D3DShadow_IsSupported(), vIntensity);
}

// Clamps the wanted length, then traces from the point against the light vector and shortens the
// result to the first hit. A hit offset of (300, 400, 0) gives 500, raised to the minimum if that
// is larger. Without a light, a world or a hit the clamped length is returned.
float ShadowVolume_GetExtrusionLength(const Vector3d* ptPoint, World* ptWorld, float vWanted) {
    if (vWanted < SHADOWVOLUME_MIN_EXTRUSION) vWanted = SHADOWVOLUME_MIN_EXTRUSION;
    if (vWanted > SHADOWVOLUME_MAX_EXTRUSION) vWanted = SHADOWVOLUME_MAX_EXTRUSION;
    const Vector3* D = D3DShadow_GetLight();
    if (!D || !ptWorld) return vWanted;
    Vector3d tEnd{ptPoint->vX - D->vX * vWanted, ptPoint->vY - D->vY * vWanted, ptPoint->vZ - D->vZ * vWanted};
    TraceResult tResult{};
    World_TraceLines(ptWorld, ptPoint, &tEnd, &tResult, 1, WORLD_NO_FILTER_EVENT, nullptr, 0x98000000u);
    if (!tResult.isHit) return vWanted;
    double dx = tResult.tHitPoint.vX - ptPoint->vX, dy = tResult.tHitPoint.vY - ptPoint->vY,
           dz = tResult.tHitPoint.vZ - ptPoint->vZ;
    float vDistance = (float)sqrt(dx * dx + dy * dy + dz * dz);
    return vDistance < SHADOWVOLUME_MIN_EXTRUSION ? SHADOWVOLUME_MIN_EXTRUSION : vDistance;
}

/*
==============================================================================
PLACEMENT
==============================================================================
*/
void ShadowVolume_Place(ShadowVolume* ptVolume, int32 isAdd) {
    if (!D3DShadow_IsEnabled() || !ptVolume->ptResource) return;
    ShadowInfo* ptInfo = &ptVolume->tInfo;
    ptInfo->ptBoneModel = nullptr;
    // Cleared before each query, so a parent has to confirm casting every time. Without a light
    // nobody is asked and the volume counts as not casting.
    ptInfo->isCasting = 0;
    if (D3DShadow_GetLight()) {
        QTask_TriggerParentEvent(&ptVolume->tObj.tQObj.tQTask, shadowvolume_eInfo, ptInfo);
        // The enter handler sets this when the volume is drawn near enough. The parents see it
        // during the query above, and clearing it afterwards makes the next request depend on a
        // new draw.
        ptInfo->isUpdateRequested = 0;
    }
    if (!ptInfo->isCasting && !isAdd) return;
    const AttachmentRecord* ptAttach = &ptVolume->tAttach;
    Vector3d* ptPosition = &ptVolume->tObj.tQObj.tPosition;
    if (ptAttach->ptParentOrientation) {
        const Matrix3* P = ptAttach->ptParentOrientation;
        Matrix3_Mul(&ptVolume->tOrientation, P, &ptVolume->tRelativeOrientation);
        if (ptAttach->ptParentPosition) {
            const float* m = P->avM;
            // The relative position is turned by the parent's rows and added to the parent's
            // position. With rows (0,-1,0), (1,0,0), (0,0,1), a parent at (100,0,0) and an offset
            // of (10,0,0), the volume stands at (100,10,0).
            const Vector3& r = ptVolume->tRelativePos;
            *ptPosition = Vector3d{ptAttach->ptParentPosition->vX + (m[0] * r.vX + m[1] * r.vY + m[2] * r.vZ),
                                   ptAttach->ptParentPosition->vY + (m[3] * r.vX + m[4] * r.vY + m[5] * r.vZ),
                                   ptAttach->ptParentPosition->vZ + (m[6] * r.vX + m[7] * r.vY + m[8] * r.vZ)};
        }
    }
    if (!ptVolume->ptWorld) return;
    // An add request for a volume already in the world falls through to the move, and a plain
    // update never adds one. The extrusion length is passed as the object's size in both cases.
    if (isAdd && !DynCubeObj_IsRegistered(&ptVolume->tObj))
        World_AddObject(ptVolume->ptWorld, &ptVolume->tObj, ptPosition, ptInfo->vExtrusion, 1);
    else if (DynCubeObj_IsRegistered(&ptVolume->tObj))
        World_MoveObject(ptVolume->ptWorld, &ptVolume->tObj, ptPosition, ptInfo->vExtrusion);
}

static inline ShadowVolume* ShadowVolume_Of(QTask* ptQTask) { return reinterpret_cast<ShadowVolume*>(ptQTask); }

static void ShadowVolume_Remove(ShadowVolume* ptVolume) {
    // The registration test lets the remove and delete handlers both come here without taking the
    // volume out twice.
    if (ptVolume->ptWorld && DynCubeObj_IsRegistered(&ptVolume->tObj)) World_RemoveObject(ptVolume->ptWorld, &ptVolume->tObj);
}

/*
==============================================================================
VOLUMES OF A MODEL
==============================================================================
*/
int32 ShadowVolume_AttachToModel(const LODVirModel* ptModel, QTask* ptObject, const Vector3d* ptPosition,
                                 const Matrix3* ptOrientation) {
    if (!ptObject || shadowvolume_eType == QTASK_TYPE_UNDEFINED) return 0;
    // The earlier set goes: a level loaded again, or a model changed, must not leave two.
    for (QTask* q = QTask_GetFirstChild(ptObject); q;) {
        // The sibling is read first because deleting q would invalidate its links.
        QTask* ptNext = QTask_GetNextSibling(q);
        if (QTask_GetType(q) == shadowvolume_eType) QTask_Delete(q);
        q = ptNext;
    }
    // The old volumes are already gone here, so a null or unnamed model serves to detach the
    // shadow.
    if (!ptModel || !ptModel->zName[0]) return 0;
    char zResource[MTP_NAME_SIZE + sizeof(SHADOWVOLUME_MODEL_SUFFIX)];
    // The precision limits the model name to MTP_NAME_SIZE - 1 characters, and the buffer has room
    // for that plus the suffix and its terminator, so the suffix is never cut off.
    snprintf(zResource, sizeof(zResource), "%.*s%s", MTP_NAME_SIZE - 1, ptModel->zName, SHADOWVOLUME_MODEL_SUFFIX);
    if (!MTP_FindShadowVolume(zResource)) return 0;
    const uint16 eModel = ModelObj_GetType();
    const int isModel = eModel != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeDerived(QTask_GetType(ptObject), eModel);
    ShadowVolumeCreateInfo tInfo{};
    tInfo.zResource = zResource;
    // An owner that is no ModelObj gives no world, and placement then stops before it touches the
    // octree.
    tInfo.ptWorld = isModel ? reinterpret_cast<ModelObj*>(ptObject)->ptWorld : nullptr;
    tInfo.tStartOrientation = *ptOrientation;
    Matrix3_Identity(&tInfo.tRelativeOrientation);
    tInfo.ptOwner = ptObject;
    tInfo.isValid = 1;
    // If the owner is not in the world yet, the volume waits for its register event to be added.
    tInfo.isAddNow = isModel && DynCubeObj_IsRegistered(&reinterpret_cast<ModelObj*>(ptObject)->tDynCubeObj);
    ShadowVolume* ptVolume = ShadowVolume_Of(QTask_New(ptObject, shadowvolume_eType, &tInfo, __FILE__, __LINE__));
    if (!ptVolume) return 0;
    if (!ptVolume->ptResource) {  // an owner drawn in the first list has no list before it
        QTask_Delete(&ptVolume->tObj.tQObj.tQTask);
        return 0;
    }
    // Nothing above it gave a frame: it stands where it was asked to.
    if (!ptVolume->tAttach.ptParentPosition) {
        ptVolume->tObj.tQObj.tPosition = *ptPosition;
        // The create handler may have added the volume before this position was known, so its
        // world entry has to move too.
        if (ptVolume->ptWorld && DynCubeObj_IsRegistered(&ptVolume->tObj))
            World_MoveObject(ptVolume->ptWorld, &ptVolume->tObj, ptPosition, ptVolume->tInfo.vExtrusion);
    }
    return 1;
}

/*
==============================================================================
HANDLERS
==============================================================================
*/
static void ShadowVolume_CreateHandler(QTask* ptQTask, void* pxContext) {
    ShadowVolume* ptVolume = ShadowVolume_Of(ptQTask);
    DynCubeObj_ResetWorldLinks(&ptVolume->tObj);
    ptVolume->tObj.nRenderList = DYNCUBEOBJ_DEFAULT_RENDER_LIST;
    ptVolume->tInfo = ShadowInfo{SHADOWVOLUME_MIN_EXTRUSION, SHADOWVOLUME_MAX_EXTRUSION, 1, 1, nullptr};
    ptVolume->ptResource = nullptr;
    const ShadowVolumeCreateInfo* ptCreate = static_cast<const ShadowVolumeCreateInfo*>(pxContext);
    if (!ptCreate || ptCreate->isValid != 1) return;
    ptVolume->ptWorld = ptCreate->ptWorld;
    ptVolume->tRelativeOrientation = ptCreate->tRelativeOrientation;
    ptVolume->tRelativePos = ptCreate->tRelativePos;
    ptVolume->tOrientation = ptCreate->tStartOrientation;
    ptVolume->tAttach = AttachmentRecord{-1, 0, nullptr, nullptr, nullptr, nullptr, 0};
    // The parents fill in the record; the frame pointers stay null if none answers, and placement
    // then leaves position and orientation alone.
    if (shadowvolume_eAttach >= 0) QTask_TriggerParentEvent(ptQTask, (uint16)shadowvolume_eAttach, &ptVolume->tAttach);
    MTPShadowVolume* ptResource = ptCreate->zResource ? MTP_FindShadowVolume(ptCreate->zResource) : nullptr;
    if (!ptResource) return;
    // One list before the owner's: an owner in list 5 gives 4, while one in list 0 gives -1 and is
    // refused, as is a missing owner. The owner must begin with a DynCubeObj, since it is cast
    // without a check.
    int32 nList = ptCreate->ptOwner ? reinterpret_cast<DynCubeObj*>(ptCreate->ptOwner)->nRenderList - 1 : -1;
    if (nList < 0) return;
    ptVolume->tObj.nRenderList = nList;
    // Must be set before the placement below, which returns at once without a resource.
    ptVolume->ptResource = ptResource;
    ShadowVolume_Place(ptVolume, ptCreate->isAddNow);
}

static void ShadowVolume_UpdateAttachmentHandler(QTask* ptQTask) { ShadowVolume_Place(ShadowVolume_Of(ptQTask), 0); }
static void ShadowVolume_DeleteHandler(QTask* ptQTask) { ShadowVolume_Remove(ShadowVolume_Of(ptQTask)); }
static void ShadowVolume_RegisterHandler(QTask* ptQTask, void*) { ShadowVolume_Place(ShadowVolume_Of(ptQTask), 1); }
static void ShadowVolume_RemoveHandler(QTask* ptQTask, void*) { ShadowVolume_Remove(ShadowVolume_Of(ptQTask)); }

// The world frame of one bone of the bone model that carries the volume; 0 when the task is no
// bone model or has no such bone (the part then stays in the volume's frame).
static int ShadowVolume_GetBoneFrame(QTask* ptBoneModel, int32 iBone, Vector3d* ptPosition, Matrix3* ptMatrix) {
    if (!QTask_IsQTaskTypeDerived(QTask_GetType(ptBoneModel), BoneDynCubeObj_GetType())) return 0;
    BoneDynCubeObj* ptObject = reinterpret_cast<BoneDynCubeObj*>(ptBoneModel);
    if (iBone >= ptObject->nBones || !ptObject->ptBones) return 0;
    BoneDynCubeObj_GetBonePosition(iBone, ptObject, ptPosition);
    BoneDynCubeObj_GetBoneMatrix(iBone, ptObject, ptMatrix);
    return 1;
}

// One part in its frame: a boned part follows its bone.
static void ShadowVolume_BuildParts(ShadowVolume* ptVolume, const D3DShadowFrame* ptVolumeFrame) {
    const ModelFileMesh* ptMesh = &ptVolume->ptResource->ptHeader->tFile;
    QTask* ptBoneModel = ptVolume->tInfo.ptBoneModel;
    for (const ModelFileShadowMesh& tPart : ptMesh->atShadowMesh) {
        // Each part starts again from the volume's frame, so a bone frame never carries over to
        // the next part.
        const D3DShadowFrame* ptFrame = ptVolumeFrame;
        D3DShadowFrame tBoneFrame;
        Vector3d tBonePosition;
        Matrix3 tBoneMatrix;
        if (ptBoneModel && tPart.iBone >= 0 &&
            ShadowVolume_GetBoneFrame(ptBoneModel, tPart.iBone, &tBonePosition, &tBoneMatrix)) {
            D3DShadow_SetObjectFrame(&tBoneFrame, &tBonePosition, &tBoneMatrix);
            ptFrame = &tBoneFrame;
        }
        D3DShadow_BuildPart(ptMesh, &tPart, ptFrame, ptVolume->tInfo.vExtrusion);
    }
}

// Runs the cheap tests first and builds geometry only for a casting volume that is near enough and
// in view.
static void ShadowVolume_EnterHandler(QTask* ptQTask, void*) {
    ShadowVolume* ptVolume = ShadowVolume_Of(ptQTask);
    if (!D3DShadow_IsEnabled() || !ptVolume->tInfo.isCasting || !ptVolume->ptResource) return;
    const TransContext* ptCamera = TransContext_GetActive();
    if (!ptCamera) return;
    const Vector3d& p = ptVolume->tObj.tQObj.tPosition;
    // The subtraction is done in doubles and narrowed to float only after the rotation, which
    // keeps precision far from the world's origin.
    double d[3] = {p.vX - ptCamera->tPosition.vX, p.vY - ptCamera->tPosition.vY, p.vZ - ptCamera->tPosition.vZ};
    if (d[0] * d[0] + d[1] * d[1] + d[2] * d[2] >= SHADOWVOLUME_CUT_DISTANCE_SQUARED) return;
    // Set after the distance cut but before the view cut: a near volume that is off screen still
    // asks its parent for updates, a distant one does not.
    ptVolume->tInfo.isUpdateRequested = 1;
    const float* R = ptCamera->afAxes;
    float afCentre[3];
    // Each component is the dot product of one camera axis row with the offset, which gives the
    // centre in view coordinates.
    for (int32 k = 0; k < 3; k++) afCentre[k] = (float)(R[3 * k] * d[0] + R[3 * k + 1] * d[1] + R[3 * k + 2] * d[2]);
    // A non-zero result drops the volume, with its extrusion length as the radius of the tested
    // sphere.
    if (MeshDraw_RefreshViewCache(afCentre, ptVolume->tInfo.vExtrusion, nullptr)) return;
    if (!shadowvolume_isLayerQueued && shadowvolume_ptLayer) {
        shadowvolume_isLayerQueued = 1;
        DynCubeObj_QueueEnter(shadowvolume_ptLayer);
    }
    D3DShadowFrame tFrame;
    D3DShadow_SetObjectFrame(&tFrame, &p, &ptVolume->tOrientation);
    ShadowVolume_BuildParts(ptVolume, &tFrame);
}

// The queued shadow masks clear the stencil on lit static faces; then every pixel whose stencil is
// above 0 is multiplied by 1 - intensity.
static void ShadowLayer_EnterHandler(QTask*, void*) {
    if (!D3DShadow_IsEnabled()) return;
    // Has to precede the rectangle, which darkens whatever the stencil still marks.
    ShadowMask_DrawQueued();
    const RenderView* ptView = RenderQueue_GetCurrentView();
    if (!ptView) return;
    // 128 is the neutral factor of the multiply blend: an intensity of 0.25 gives 96, and 96 / 128
    // leaves 0.75 of the pixel's colour.
    float vGrey = (1.0f - D3DShadow_GetIntensity()) * 128.0f;
    const RenderViewClip& c = ptView->tClipNode;
    Draw2D_Rect(c.vX, c.vY, c.vWidth, c.vHeight, vGrey, vGrey, vGrey, QVERTEX_MULTIPLY | QVERTEX_STENCIL, -1);
}

static void ShadowVolume_FrameStart(void) {
    D3DShadow_ResetCounts();
    shadowvolume_isLayerQueued = 0;
}

// Masks are drawn from the layer's handler, which may not run in a frame; clearing here keeps
// leftovers out of the next one.
static void ShadowVolume_FrameEnd(void) { ShadowMask_ClearQueue(); }

/*
==============================================================================
REGISTRATION
==============================================================================
*/
void ShadowVolume_RegisterTaskTypes(void) {
    const QTaskHandlerRow atVolume[] = {
        {QTASK_EVENT_CREATE, ShadowVolume_CreateHandler},
        {QTASK_EVENT_DELETE, ShadowVolume_DeleteHandler},
        {QTASK_EVENT_ENTER, ShadowVolume_EnterHandler},
        {DynCubeObj_GetRegisterEvent(), ShadowVolume_RegisterHandler},
        {DynCubeObj_GetRemoveEvent(), ShadowVolume_RemoveHandler},
    };
    const TaskTypeDesc tVolume = {"ShadowVolume", (int32)sizeof(ShadowVolume), DynCubeObj_GetType(),
                                  TASKTYPEDESC_NONE, TASKTYPEDESC_TABLE(atVolume)};
    shadowvolume_eType = TaskTypeDesc_Register(&tVolume);
    // The attachment events are the engine hub's, found by name.
    shadowvolume_eAttach = QTask_FindEvent("Attach", 1);
    int32 eUpdate = QTask_FindEvent("UpdateAttachment", 0);
    // Without this event the volumes still register and draw, but are not placed again when their
    // parent moves.
    if (eUpdate >= 0)
        QTask_LinkQTaskEventHandlerNoContext(shadowvolume_eType, (uint16)eUpdate, ShadowVolume_UpdateAttachmentHandler,
                                             __FILE__, __LINE__);
    // The layer is never in the octree: its type answers neither register nor remove.
    const QTaskEventHandler pfNone = nullptr;
    const QTaskHandlerRow atLayer[] = {
        {QTASK_EVENT_ENTER, ShadowLayer_EnterHandler},
        {DynCubeObj_GetRegisterEvent(), pfNone},
        {DynCubeObj_GetRemoveEvent(), pfNone},
    };
    const TaskTypeDesc tLayer = {"ShadowLayer", (int32)sizeof(DynCubeObj), DynCubeObj_GetType(), TASKTYPEDESC_NONE,
                                 TASKTYPEDESC_TABLE(atLayer)};
    shadowlayer_eType = TaskTypeDesc_Register(&tLayer);
    // Must exist before the first volume is placed, as placement triggers it on the parents.
    shadowvolume_eInfo = QTask_NewQTaskEvent(QTask_GetBaseType(), "GetShadowInfoEvent");
    Display_AddFrameStartCallback(ShadowVolume_FrameStart);
    Display_AddFrameEndCallback(ShadowVolume_FrameEnd);
    D3DShadow_Register();
    Script_RegisterIntConstant("TASKTYPE_SHADOWVOLUME", shadowvolume_eType);
    // The record does not come from QTask_New, so its type, its empty lists and its world links
    // are set by hand before anything can queue it.
    shadowvolume_tLayer = DynCubeObj{};
    shadowvolume_ptLayer = &shadowvolume_tLayer;
    shadowvolume_ptLayer->tQObj.tQTask.eQTaskType = shadowlayer_eType;
    List_Init(&shadowvolume_ptLayer->tQObj.tQTask.tQTaskChildren);
    List_Init(&shadowvolume_ptLayer->tQObj.tQTask.tQTaskRefList);
    DynCubeObj_ResetWorldLinks(shadowvolume_ptLayer);
    // This list has to be drawn after those of the volumes, because the layer reads the stencil
    // that their parts mark.
    shadowvolume_ptLayer->nRenderList = SHADOWLAYER_RENDER_LIST;
    shadowvolume_isLayerQueued = 0;
}

void ShadowVolume_UnregisterTaskTypes(void) {
    // Cleared first, so that no volume can queue the layer while its type is being taken down; the
    // rest is undone roughly in reverse order.
    shadowvolume_ptLayer = nullptr;
    Script_UnregisterSymbol("TASKTYPE_SHADOWVOLUME");
    D3DShadow_Unregister();
    Display_RemoveFrameEndCallback(ShadowVolume_FrameEnd);
    Display_RemoveFrameStartCallback(ShadowVolume_FrameStart);
    QTask_DeleteEvent(shadowvolume_eInfo);
    TaskTypeDesc_Unregister(&shadowlayer_eType);
    TaskTypeDesc_Unregister(&shadowvolume_eType);
    shadowvolume_eInfo = QTASK_TYPE_UNDEFINED;
}
