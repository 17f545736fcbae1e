// Model objects: the model and scale, the attachment protocol, octree registration of an object with
// its attached children, the detail level and the visibility test. Main thread only; invariants: an
// object is attached exactly while tAttachment.pvParentPosition is set, and ptMagicObjContainer is
// null whenever ptModel is.
#include "world/modelobj.h"

#include <cmath>
#include <cstring>

#include "app/tasktypedesc.h"
#include "base/mem.h"
#include "render/d3d/d3dmeshdraw.h"
#include "render/meshmethods.h"
#include "render/transcontext.h"
#include "base/error.h"
#include "world/anim/animcontroller.h"
#include "world/bonemodelobj.h"
#include "world/magicobj.h"
#include "world/rigidmodelobj.h"
#include "world/shadowvolume.h"
#include "world/world.h"

// Places objects relative to a parent, keeps them and their attached objects in a world's octree,
// and picks how they are drawn. An UpdateAttachment event fetches the parent's frame if there is
// none yet, computes the object's placement from it and then goes on to the attached objects, so a
// parent is placed before what hangs on it. The detail and cull tests read that placement against
// the active view. This struct is the state the functions share: the ids hold their undefined
// values until ModelObj_RegisterTaskType has run, and the detail settings apply to all model
// objects at once.
static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
    uint16 eAttach = QTASK_MAX_EVENTS, eUpdateAttachment = QTASK_MAX_EVENTS;
    float vLodBias = 0.0f;
    float vLodFactor = 1.0f;
    float vCutoff = MODELOBJ_DEFAULT_CUTOFF;
    uint16 eShadowInfo = QTASK_MAX_EVENTS;
    // Pointers only, not copies: a string passed to ModelObj_AddMagicObjExclusion must stay alive
    // and unchanged until the list is cleared.
    const char* azExcluded[MODELOBJ_MAX_EXCLUSIONS];
    int32 nExcluded = 0;
} modelobj;

uint16 ModelObj_GetType(void) { return modelobj.eType; }
uint16 ModelObj_GetAttachEvent(void) { return modelobj.eAttach; }
uint16 ModelObj_GetUpdateAttachmentEvent(void) { return modelobj.eUpdateAttachment; }
// Gives the live position, not a copy. A write through it skips World_MoveObject, which
// ModelObj_Update uses for an object that sits in the tree.
Vector3d* ModelObj_GetPositionPointer(ModelObj* ptObject) { return &ptObject->tDynCubeObj.tQObj.tPosition; }

/*
==============================================================================
ORIENTATIONS
==============================================================================
*/

void ModelObj_MulOrientation(Matrix3* ptDest, const Matrix3* a, const Matrix3* b) {
    // The product is held in registers and stored element by element (ptDest may be a or b):
    // storing it into a temporary and copying that whole stalled on the copy's wide load.
    const float* A = a->avM;
    const float* B = b->avM;
    // Row by column, with the elements stored row after row: t1 is row 0 of a times column 1 of b.
    // The result applies b first, then a.
    const float t0 = A[0] * B[0] + A[1] * B[3] + A[2] * B[6], t1 = A[0] * B[1] + A[1] * B[4] + A[2] * B[7],
                t2 = A[0] * B[2] + A[1] * B[5] + A[2] * B[8], t3 = A[3] * B[0] + A[4] * B[3] + A[5] * B[6],
                t4 = A[3] * B[1] + A[4] * B[4] + A[5] * B[7], t5 = A[3] * B[2] + A[4] * B[5] + A[5] * B[8],
                t6 = A[6] * B[0] + A[7] * B[3] + A[8] * B[6], t7 = A[6] * B[1] + A[7] * B[4] + A[8] * B[7],
                t8 = A[6] * B[2] + A[7] * B[5] + A[8] * B[8];
    // Counts the products behind a matrix: both inputs' counts plus this one, so counts 3 and 2
    // give 6.
    const int32 nCount = a->nCount + b->nCount + 1;
    float* D = ptDest->avM;
    D[0] = t0, D[1] = t1, D[2] = t2, D[3] = t3, D[4] = t4, D[5] = t5, D[6] = t6, D[7] = t7, D[8] = t8;
    ptDest->nCount = nCount;
}

// Rotates v by m. The result is built in a temporary, so ptOut may be the same vector as v.
void ModelObj_MulVector(Vector3* ptOut, const Matrix3* m, const Vector3* v) {
    Vector3 t;
    t.vX = m->avM[0] * v->vX + m->avM[1] * v->vY + m->avM[2] * v->vZ;
    t.vY = m->avM[3] * v->vX + m->avM[4] * v->vY + m->avM[5] * v->vZ;
    t.vZ = m->avM[6] * v->vX + m->avM[7] * v->vY + m->avM[8] * v->vZ;
    *ptOut = t;
}

// Multiplies by the transpose of m, which for a pure rotation is its inverse: it takes a world
// direction back into the frame of m. Here too ptOut may be v.
void ModelObj_MulVectorTransposed(Vector3* ptOut, const Matrix3* m, const Vector3* v) {
    Vector3 t;
    t.vX = m->avM[0] * v->vX + m->avM[3] * v->vY + m->avM[6] * v->vZ;
    t.vY = m->avM[1] * v->vX + m->avM[4] * v->vY + m->avM[7] * v->vZ;
    t.vZ = m->avM[2] * v->vX + m->avM[5] * v->vY + m->avM[8] * v->vZ;
    *ptOut = t;
}

static void ModelObj_Identity(Matrix3* m) {
    *m = Matrix3{};
    m->avM[0] = m->avM[4] = m->avM[8] = 1.0f;
}

/*
==============================================================================
MODEL
==============================================================================
*/

const MeshHeader* ModelObj_GetLodHeader(const LODVirModel* ptModel, int32 nLevel) {
    // The null test comes first because the later ones read the model. The level is checked
    // against both the model's own count and the array size, so a bad count cannot lead past
    // aptLod.
    if (!ptModel || nLevel < 0 || nLevel >= ptModel->nLod || nLevel >= MTP_MAX_LOD) return nullptr;
    const MTPVirModelInstance* ptInstance = ptModel->aptLod[nLevel];
    // A level may have no instance or no mesh; the caller gets null then and must test for it.
    return ptInstance && ptInstance->ptMesh ? ptInstance->ptMesh->ptHeader : nullptr;
}

const MeshHeader* ModelObj_GetFirstHeader(const LODVirModel* ptModel) { return ModelObj_GetLodHeader(ptModel, 0); }

// A bounding sphere under uneven scale must cover the longest axis: scale (1, 2, 1) turns a radius
// of 5 into 10.
float ModelObj_GetLargestScale(const ModelObj* ptObject) {
    float v = ptObject->vScale.vX;
    if (ptObject->vScale.vY > v) v = ptObject->vScale.vY;
    if (ptObject->vScale.vZ > v) v = ptObject->vScale.vZ;
    return v;
}

// Brings the object to a known state: no model, no container, unit scale, not attached. The world
// is only remembered here; the object enters its tree through the register event.
void ModelObj_InitInstance(ModelObj* ptObject, World* ptWorld) {
    DynCubeObj_ResetWorldLinks(&ptObject->tDynCubeObj);
    ptObject->ptWorld = ptWorld;
    ptObject->ptModel = nullptr;
    ptObject->ptMagicObjContainer = nullptr;
    ModelObj_Identity(&ptObject->tOrientation);
    ModelObj_Identity(&ptObject->tRelativeOrientation);
    ptObject->tRelativePos = Vector3{0.0f, 0.0f, 0.0f};
    ptObject->vScale = Vector3{1.0f, 1.0f, 1.0f};
    for (int32& n : ptObject->anSpare) n = 0;
    ptObject->nRenderWord = 1;
    ptObject->nWord = 0;
    ptObject->isVertexQuery = 1;
    // With the parent position cleared, the first UpdateAttachment event asks the parent for its
    // frame and takes the relative placement from where the object stands then.
    ptObject->tAttachment = ModelAttachment{};
}

void ModelObj_SetModel(LODVirModel* ptModel, ModelObj* ptObject, int isNoContainer) {
    // Setting the same model again leaves the existing magic objects as they are instead of
    // rebuilding them.
    if (ptModel == ptObject->ptModel) return;
    // Handed on to the creation of the magic objects, so that they are registered only if their
    // owner already is.
    int isRegistered = DynCubeObj_IsRegistered(&ptObject->tDynCubeObj);
    ptObject->ptModel = ptModel;
    // The magic objects of the old model go with their container.
    if (ptObject->ptMagicObjContainer) {
        QTask_Delete(ptObject->ptMagicObjContainer);
        // Cleared at once, because the returns below can leave the object without a new container
        // and the other functions test this pointer before using it.
        ptObject->ptMagicObjContainer = nullptr;
    }
    const MeshHeader* H = ModelObj_GetFirstHeader(ptModel);
    // A null model, a model without a first mesh and a mesh without attachment entries all end
    // here, with the new model set and no container.
    if (!H || H->tFile.atAttach.empty()) return;
    QTask* ptQTask = &ptObject->tDynCubeObj.tQObj.tQTask;
    QTask* ptParent = ptQTask;
    // Without the container type there is nowhere to keep them: the objects are not made.
    if (!isNoContainer) {
        if (MagicObjContainer_GetType() == QTASK_TYPE_UNDEFINED) return;
        // The container gets no parent task, so events sent to the object's children do not reach
        // it. That is why registering, removing, updating and entering each address the container
        // separately.
        ptObject->ptMagicObjContainer = MagicObjContainer_New(nullptr, ptQTask);
        ptParent = ptObject->ptMagicObjContainer;
    }
    uint16 eType = QTask_GetType(ptQTask);
    // Either type may not be registered; each id is compared with the undefined value before it is
    // used in a derivation test.
    uint16 eBone = BoneDynCubeObj_GetType(), eRigid = RigidDynCubeObj_GetType();
    // Bone objects make their magic objects without collision. Rigid objects do so only when their
    // collision level is negative, and other types leave collision on.
    int isNoCollision = 0;
    if (eBone != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeDerived(eType, eBone))
        isNoCollision = 1;
    else if (eRigid != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeDerived(eType, eRigid))
        isNoCollision = reinterpret_cast<RigidDynCubeObj*>(ptObject)->nCollisionLod < 0;
    ModelObj_CreateMagicObjs(ptObject, ptParent, ptQTask, isNoCollision, isRegistered);
}

// Returns the number of names now in the list. When the list is full the count comes back
// unchanged. Duplicates are not looked for, so a repeated name uses up another place.
int32 ModelObj_AddMagicObjExclusion(const char* zName) {
    if (modelobj.nExcluded >= MODELOBJ_MAX_EXCLUSIONS) {
        Error_Warning("ModelObj_AddMagicObjExclusion: the list holds %d names; \"%s\" is not excluded",
                      MODELOBJ_MAX_EXCLUSIONS, zName ? zName : "");
        return modelobj.nExcluded;
    }
    modelobj.azExcluded[modelobj.nExcluded++] = zName;
    return modelobj.nExcluded;
}

// Only the count is reset; the strings belong to whoever added them and are not freed.
void ModelObj_ClearMagicObjExclusions(void) { modelobj.nExcluded = 0; }

// The comparison is exact, including case. zName must not be null, since strcmp reads it as soon
// as the list holds a name.
int ModelObj_IsMagicObjExcluded(const char* zName) {
    for (int32 i = 0; i < modelobj.nExcluded; i++)
        if (modelobj.azExcluded[i] && strcmp(modelobj.azExcluded[i], zName) == 0) return 1;
    return 0;
}

void ModelObj_EnterMagicObjs(ModelObj* ptObject) {
    uint16 eEnter = MagicObj_GetEnterEvent();
    // The event id keeps this value while the event is undefined, and then there is nothing to
    // send.
    if (eEnter == QTASK_MAX_EVENTS) return;
    // A copy of the owner's placement, valid for the two calls below; a handler must not keep its
    // address. The flag is always 1, so call this only for an owner that is to be drawn.
    MagicObjEnterInfo tInfo{ptObject->tDynCubeObj.tQObj.tPosition, ptObject->tOrientation, 1};
    if (ptObject->ptMagicObjContainer) QTask_TriggerOptionalEventOnEachChild(ptObject->ptMagicObjContainer, eEnter, &tInfo);
    // Magic objects made without a container are direct children of the object, so the children
    // get the event as well.
    QTask_TriggerOptionalEventOnEachChild(&ptObject->tDynCubeObj.tQObj.tQTask, eEnter, &tInfo);
}

void ModelObj_GetShadowInfoHandler(QTask* ptQTask, void* pxContext) {
    ModelObj* ptObject = reinterpret_cast<ModelObj*>(ptQTask);
    ShadowInfo* ptInfo = static_cast<ShadowInfo*>(pxContext);
    // The extrusion length is worked out only on request; otherwise the value already in the
    // record stays.
    if (ptInfo->isUpdateRequested) {
        const MeshHeader* H = ModelObj_GetFirstHeader(ptObject->ptModel);
        // The model's radius is added to the length measured from the object's position, as the
        // model reaches beyond that point. Without a mesh, 1 stands in for the radius.
        ptInfo->vExtrusion = ShadowVolume_GetExtrusionLength(&ptObject->tDynCubeObj.tQObj.tPosition, ptObject->ptWorld, 204800.0f) +
                             (H ? H->tFile.vModelRadius : 1.0f);
    }
    // Tells the asker that there is no bone model here; set whether or not an update was
    // requested.
    ptInfo->ptBoneModel = nullptr;
}

/*
==============================================================================
ATTACHMENT
==============================================================================
*/

static void ModelObj_AskParentFrame(ModelObj* ptObject) {
    // The parent answers by writing pointers to its frame into tAttachment. The attach indices
    // must be set before this call, as they travel to the parent in the same record.
    QTask_TriggerParentEvent(&ptObject->tDynCubeObj.tQObj.tQTask, ModelObj_GetAttachEvent(), &ptObject->tAttachment);
}

// Attaches to the parent as a whole (index -1) and keeps the object where it stands: the relative
// placement is recomputed from the present one.
void ModelObj_Reattach(ModelObj* ptObject) {
    ptObject->tAttachment.nAttachIndex = -1;
    ptObject->tAttachment.nAttachSubIndex = 0;
    ModelObj_AskParentFrame(ptObject);
    ModelObj_UpdateRelativePlacement(ptObject);
}

// With a source, the attach indices come from it and the local placement from the caller; a null
// position or orientation keeps the stored one. Without a source it attaches to the parent as a
// whole and derives the local placement from where the object is now. The object itself does not
// move until the next ModelObj_Update.
void ModelObj_Attach(ModelObj* ptObject, const ModelAttachment* ptSource, const Vector3* pvLocalPosition,
                     const Matrix3* ptLocalOrientation) {
    if (ptSource) {
        ptObject->tAttachment.nAttachIndex = ptSource->nAttachIndex;
        ptObject->tAttachment.nAttachSubIndex = ptSource->nAttachSubIndex;
        if (pvLocalPosition) ptObject->tRelativePos = *pvLocalPosition;
        if (ptLocalOrientation) ptObject->tRelativeOrientation = *ptLocalOrientation;
    } else {
        ptObject->tAttachment.nAttachIndex = -1;
        ptObject->tAttachment.nAttachSubIndex = 0;
    }
    ModelObj_AskParentFrame(ptObject);
    if (!ptSource) ModelObj_UpdateRelativePlacement(ptObject);
}

// The inverse of ModelObj_Update for an object attached without a point frame: it expresses the
// current world placement in the parent's frame. Does nothing while there is no parent position.
void ModelObj_UpdateRelativePlacement(ModelObj* ptObject) {
    const ModelAttachment* ptA = &ptObject->tAttachment;
    if (!ptA->pvParentPosition) return;
    const Matrix3* P = ptA->ptParentOrientation;
    Matrix3 tPT;
    Matrix3_Transpose(&tPT, P);
    // The transpose carries the parent's product count on, so the count stored with the relative
    // orientation includes it.
    tPT.nCount = P->nCount;
    ModelObj_MulOrientation(&ptObject->tRelativeOrientation, &tPT, &ptObject->tOrientation);
    const Vector3d* p = &ptObject->tDynCubeObj.tQObj.tPosition;
    // Subtracted in double and only then cut to float: far from the origin, casting each position
    // first would lose the small offset between them.
    Vector3 d{(float)(p->vX - ptA->pvParentPosition->vX), (float)(p->vY - ptA->pvParentPosition->vY),
              (float)(p->vZ - ptA->pvParentPosition->vZ)};
    ModelObj_MulVectorTransposed(&ptObject->tRelativePos, P, &d);
}

// Computes the world placement from the parent's frame, the optional point frame and the relative
// placement. The parent must already be up to date, since its position and orientation are read
// through pointers.
void ModelObj_Update(ModelObj* ptObject) {
    const ModelAttachment* ptA = &ptObject->tAttachment;
    if (!ptA->pvParentPosition) return;
    const Matrix3* P = ptA->ptParentOrientation;
    Vector3 v;
    Matrix3 M;
    // With a point frame the offset is turned by the point, shifted by the point's offset and then
    // turned by the parent; the orientations multiply in the same order: parent, point, relative.
    // The shift has to come before the parent's rotation because it is given in the parent's
    // frame.
    if (ptA->ptPointOrientation) {
        Vector3 q;
        ModelObj_MulVector(&q, ptA->ptPointOrientation, &ptObject->tRelativePos);
        if (ptA->pvPointOffset) q = Vector3{q.vX + ptA->pvPointOffset->vX, q.vY + ptA->pvPointOffset->vY, q.vZ + ptA->pvPointOffset->vZ};
        ModelObj_MulVector(&v, P, &q);
        Matrix3 PQ;
        ModelObj_MulOrientation(&PQ, P, ptA->ptPointOrientation);
        ModelObj_MulOrientation(&M, &PQ, &ptObject->tRelativeOrientation);
    } else {
        ModelObj_MulVector(&v, P, &ptObject->tRelativePos);
        ModelObj_MulOrientation(&M, P, &ptObject->tRelativeOrientation);
    }
    ptObject->tOrientation = M;
    Vector3d tNew{ptA->pvParentPosition->vX + v.vX, ptA->pvParentPosition->vY + v.vY, ptA->pvParentPosition->vZ + v.vZ};
    DynCubeObj* ptDyn = &ptObject->tDynCubeObj;
    // An object held in a tree node must be moved through the world, so that the tree can follow
    // the new position. Outside a tree the position is simply stored.
    if (ptObject->ptWorld && ptDyn->ptWorldNode)
        World_MoveObject(ptObject->ptWorld, ptDyn, &tNew, ptDyn->tQObj.vRadius);
    else
        ptDyn->tQObj.tPosition = tNew;
}

// UpdateAttachment to the container's entries, then to the children.
static void ModelObj_PassToAttached(QTask* ptQTask, uint16 eEvent, void* pxContext, int isNoContext) {
    ModelObj* ptObject = reinterpret_cast<ModelObj*>(ptQTask);
    if (ptObject->ptMagicObjContainer) {
        // UpdateAttachment carries no context while the register event does, so the two kinds go
        // through different trigger functions.
        if (isNoContext)
            QTask_TriggerOptionalEventOnEachChildNoContext(ptObject->ptMagicObjContainer, eEvent);
        else
            QTask_TriggerOptionalEventOnEachChild(ptObject->ptMagicObjContainer, eEvent, pxContext);
    }
    if (isNoContext)
        QTask_TriggerOptionalEventOnEachChildNoContext(ptQTask, eEvent);
    else
        QTask_TriggerOptionalEventOnEachChild(ptQTask, eEvent, pxContext);
}

void ModelObj_VisitAttachments(QTask* ptQTask) { ModelObj_PassToAttached(ptQTask, ModelObj_GetUpdateAttachmentEvent(), nullptr, 1); }

void ModelObj_ParentChangedHandler(QTask* ptQTask, void* pxContext) {
    (void)pxContext;
    ModelObj* ptObject = reinterpret_cast<ModelObj*>(ptQTask);
    // The old pointer serves only to tell whether the frame has changed; it is not dereferenced,
    // since the old parent may be gone.
    const Vector3d* pvOld = ptObject->tAttachment.pvParentPosition;
    ptObject->tAttachment = ModelAttachment{};
    ModelObj_AskParentFrame(ptObject);
    // A different frame means a new parent, or none. The relative placement is then recomputed so
    // that the object keeps its place in the world; with no parent that call returns at once.
    if (ptObject->tAttachment.pvParentPosition != pvOld) {
        ptObject->tAttachment.nAttachIndex = -1;
        ptObject->tAttachment.nAttachSubIndex = 0;
        ModelObj_UpdateRelativePlacement(ptObject);
    }
}

// A model object's answer to a child asking for its frame. The child gets the addresses of the
// live position and orientation, so it follows later moves without asking again, and must not use
// them once this object is gone.
void ModelObj_AttachHandler(QTask* ptQTask, void* pxContext) {
    ModelObj* ptObject = reinterpret_cast<ModelObj*>(ptQTask);
    ModelAttachment* ptRecord = static_cast<ModelAttachment*>(pxContext);
    ptRecord->pvParentPosition = &ptObject->tDynCubeObj.tQObj.tPosition;
    ptRecord->ptParentOrientation = &ptObject->tOrientation;
    // A plain model object offers no attach points, so both point fields are cleared and
    // ModelObj_Update takes its shorter path.
    ptRecord->pvPointOffset = nullptr;
    ptRecord->ptPointOrientation = nullptr;
}

void ModelObj_UpdateAttachmentHandler(QTask* ptQTask) {
    ModelObj* ptObject = reinterpret_cast<ModelObj*>(ptQTask);
    // Without a world the event stops here: neither this object nor anything attached to it is
    // updated.
    if (!ptObject->ptWorld) return;
    if (!ptObject->tAttachment.pvParentPosition) {
        ptObject->tAttachment.nAttachIndex = -1;
        ptObject->tAttachment.nAttachSubIndex = 0;
        ModelObj_AskParentFrame(ptObject);
        // Taken before the ModelObj_Update below, so the first attachment leaves the object where
        // it was instead of throwing it to a stale relative placement.
        ModelObj_UpdateRelativePlacement(ptObject);
    }
    if (ptObject->tAttachment.pvParentPosition) ModelObj_Update(ptObject);
    // Comes after the object's own update, because the attached objects read its new position and
    // orientation through their pointers.
    ModelObj_VisitAttachments(ptQTask);
}

void ModelObj_DynCubeObjRegisterHandler(QTask* ptQTask, void* pxContext) {
    ModelObj* ptObject = reinterpret_cast<ModelObj*>(ptQTask);
    DynCubeObjRegisterContext* ptContext = static_cast<DynCubeObjRegisterContext*>(pxContext);
    DynCubeObj* ptDyn = &ptObject->tDynCubeObj;
    // Guards against adding the object twice. An object already in a tree also does not pass the
    // event on.
    if (DynCubeObj_IsRegistered(ptDyn)) return;
    World_AddObject(ptContext->ptWorld, ptDyn, &ptDyn->tQObj.tPosition, ptDyn->tQObj.vRadius, ptContext->nRegisterKind);
    // The same context goes on, so the attached objects join the same world with the same kind.
    ModelObj_PassToAttached(ptQTask, DynCubeObj_GetRegisterEvent(), pxContext, 0);
}

// The object leaves the world whose tree holds it, not the caller's: a registered object knows
// its world, and a caller without one (or with another world) must not leave it half removed.
void ModelObj_DynCubeObjRemoveHandler(QTask* ptQTask, void* pxContext) {
    ModelObj* ptObject = reinterpret_cast<ModelObj*>(ptQTask);
    DynCubeObj* ptDyn = &ptObject->tDynCubeObj;
    if (!DynCubeObj_IsRegistered(ptDyn)) return;
    // Children first, then the container's entries, then the object itself.
    QTask_TriggerOptionalEventOnEachChild(ptQTask, DynCubeObj_GetRemoveEvent(), pxContext);
    if (ptObject->ptMagicObjContainer)
        QTask_TriggerOptionalEventOnEachChild(ptObject->ptMagicObjContainer, DynCubeObj_GetRemoveEvent(), pxContext);
    World_RemoveObjectFromItsWorld(ptDyn);
}

/*
==============================================================================
DETAIL LEVEL AND VISIBILITY
==============================================================================
*/

void ModelObj_SetLodBias(float vBias) {
    modelobj.vLodBias = vBias;
    // The factor multiplies squared distances, hence the square. Bias 0 gives 1; bias 0.25 gives
    // 4, so the levels are chosen as if the object were twice as far away.
    modelobj.vLodFactor = (4.0f * vBias + 1.0f) * (4.0f * vBias + 1.0f);
}
float ModelObj_GetLodBias(void) { return modelobj.vLodBias; }
void ModelObj_SetCutoffFactor(float vFactor) { modelobj.vCutoff = vFactor; }

// Distance from the point to the centre of the model's sphere, turned into the world. The model is
// handed out even when it has no mesh; the distance is then 0.
float ModelObj_GetSquaredCentreDistance(const ModelObj* ptObject, const Vector3d* pvPoint, LODVirModel** pptModel) {
    if (pptModel) *pptModel = ptObject->ptModel;
    const MeshHeader* ptHeader = ModelObj_GetFirstHeader(ptObject->ptModel);
    if (!ptHeader) return 0.0f;
    const float* c = ptHeader->tFile.tSphereCentre;
    Vector3 tCentre{c[0], c[1], c[2]}, tWorld;
    ModelObj_MulVector(&tWorld, &ptObject->tOrientation, &tCentre);
    const Vector3d* p = &ptObject->tDynCubeObj.tQObj.tPosition;
    double dx = p->vX + tWorld.vX - pvPoint->vX, dy = p->vY + tWorld.vY - pvPoint->vY, dz = p->vZ + tWorld.vZ - pvPoint->vZ;
    return (float)(dx * dx + dy * dy + dz * dz);
}

// Takes a square root; where only a comparison is needed, as in ModelObj_SelectLod, the squared
// form does.
float ModelObj_GetCentreDistance(const ModelObj* ptObject, const Vector3d* pvPoint, LODVirModel** pptModel) {
    return std::sqrt(ModelObj_GetSquaredCentreDistance(ptObject, pvPoint, pptModel));
}

// Returns the level to draw, 0 being the nearest, or -1 when the object is too far away to be
// drawn. Without a mesh or an active view it returns 0.
int32 ModelObj_SelectLod(const ModelObj* ptObject) {
    const LODVirModel* M = ptObject->ptModel;
    const MeshHeader* H = ModelObj_GetFirstHeader(M);
    if (!H || !TransContext_IsActive()) return 0;
    const TransContext* ptContext = TransContext_GetActive();
    // A narrow view magnifies, so distances shrink by the tangent and more detail is kept. The
    // limit of 1 keeps a wide view from lowering the detail.
    float z = ptContext->vTanX < 1.0f ? ptContext->vTanX : 1.0f;
    // Lightmapped buildings keep their detail whatever the player's detail setting.
    float f = H->tFile.eType == 3 ? 1.0f : modelobj.vLodFactor;
    float s = ModelObj_GetLargestScale(ptObject);
    float d2 = ModelObj_GetSquaredCentreDistance(ptObject, &ptContext->tPosition, nullptr) * z * z;
    // At least 1 here, because a first header exists only when nLod is above 0; the division below
    // relies on it.
    int32 n = M->nLod;
    if (!M->isExplicitLod) {
        float R = s * H->tFile.vRadius * modelobj.vCutoff;
        // Tested with the distance before the detail factor, so the detail setting changes the
        // level but not the range at which the object disappears.
        if (R * R < d2) return -1;
        float d2f = d2 * f, vStep = R / (float)n;
        // Splits the range into equal rings, tested from the outside in. With R = 400, four levels
        // and a factor of 1, the limits are 300, 200 and 100: a distance of 250 fails the first,
        // passes the second and gives level 2; anything up to 100 gives level 0.
        for (int32 i = n - 1; i >= 1; i--) {
            R -= vStep;
            if (R * R < d2f) return i;
        }
        return 0;
    }
    float d2f = d2 * f;
    // Explicit distances are upper limits, scaled with the object. With three levels, limits 50
    // and 120 and scale 2, a distance of 200 is beyond 100 but under 240 and gives level 1.
    for (int32 j = 0; j <= n - 2; j++) {
        float D = s * M->avLodDistance[j];
        if (d2f < D * D) return j;
    }
    // Entry 4 is the distance at which drawing ends, whatever the number of levels. Like the
    // cut-off above, it ignores the detail factor.
    float D4 = s * M->avLodDistance[4];
    return d2 < D4 * D4 ? n - 1 : -1;
}

// Tests the object's bounding sphere against the active view. With no active view nothing is
// culled.
int32 ModelObj_IsCulled(const ModelObj* ptObject, int32* pxViewData) {
    if (!TransContext_IsActive()) return 0;
    const TransContext* ptContext = TransContext_GetActive();
    const Vector3d* p = &ptObject->tDynCubeObj.tQObj.tPosition;
    // Relative to the viewer, subtracted in double first to keep precision far from the origin.
    Vector3 rel{(float)(p->vX - ptContext->tPosition.vX), (float)(p->vY - ptContext->tPosition.vY),
                (float)(p->vZ - ptContext->tPosition.vZ)};
    // Used when there is no mesh: a unit sphere around the object's position is tested instead.
    float vRadius = 1.0f;
    if (const MeshHeader* H = ModelObj_GetFirstHeader(ptObject->ptModel)) {
        Vector3 c{H->tFile.tSphereCentre[0], H->tFile.tSphereCentre[1], H->tFile.tSphereCentre[2]}, w;
        ModelObj_MulVector(&w, &ptObject->tOrientation, &c);
        rel.vX += w.vX * ptObject->vScale.vX;
        rel.vY += w.vY * ptObject->vScale.vY;
        rel.vZ += w.vZ * ptObject->vScale.vZ;
        vRadius = ModelObj_GetLargestScale(ptObject) * H->tFile.vRadius;
    }
    float tCentre[3];
    for (int32 i = 0; i < 3; i++)
        tCentre[i] = ptContext->afAxes[3 * i] * rel.vX + ptContext->afAxes[3 * i + 1] * rel.vY + ptContext->afAxes[3 * i + 2] * rel.vZ;
    // Takes the place of the caller's view data when that is null; its value is dropped on return.
    int32 isInside = 0;
    int32 nCulled = MeshDraw_RefreshViewCache(tCentre, vRadius, pxViewData ? pxViewData : &isInside);
    return nCulled;
}

/*
==============================================================================
MODEL POINTS AND DRAWN STATE
==============================================================================
*/

void ModelObj_GetPoint(const ModelObj* ptObject, uint32 nIndex, Vector3* pvOut) {
    *pvOut = Vector3{0.0f, 0.0f, 0.0f};
    const MeshHeader* H = ModelObj_GetFirstHeader(ptObject->ptModel);
    // Each point takes four floats, of which three are read: point 2 starts at float 8. An index
    // past the last complete group leaves the zero vector in pvOut.
    if (!H || nIndex >= H->tFile.avMagic.size() / 4) return;
    const float* p = &H->tFile.avMagic[4 * (size_t)nIndex];
    *pvOut = Vector3{p[0] * ptObject->vScale.vX, p[1] * ptObject->vScale.vY, p[2] * ptObject->vScale.vZ};
}

// The point is scaled in the model frame, then turned and moved into the world. For a missing
// point the result is the object's own position.
void ModelObj_GetPointPosition(const ModelObj* ptObject, uint32 nIndex, Vector3d* pvOut) {
    Vector3 p, w;
    ModelObj_GetPoint(ptObject, nIndex, &p);
    ModelObj_MulVector(&w, &ptObject->tOrientation, &p);
    const Vector3d* t = &ptObject->tDynCubeObj.tQObj.tPosition;
    *pvOut = Vector3d{t->vX + w.vX, t->vY + w.vY, t->vZ + w.vZ};
}

// Refreshes one draw record per object from its current state. The record is made on first use,
// stays owned by the object and is overwritten by the next call; ModelObj_FreeDrawn releases it.
MeshDrawObject* ModelObj_GetDrawObject(ModelObj* ptObject) {
    if (!ptObject->ptDrawn) ptObject->ptDrawn = new MeshDrawObject{};
    MeshDrawObject* ptDrawn = ptObject->ptDrawn;
    ptDrawn->ptModel = ptObject->ptModel;
    ptDrawn->tPosition = ptObject->tDynCubeObj.tQObj.tPosition;
    ptDrawn->tOrientation = ptObject->tOrientation;
    ptDrawn->tScale[0] = ptObject->vScale.vX;
    ptDrawn->tScale[1] = ptObject->vScale.vY;
    ptDrawn->tScale[2] = ptObject->vScale.vZ;
    ptDrawn->isVertexQuery = ptObject->isVertexQuery;
    ptDrawn->nWord = ptObject->nRenderWord;
    // Rigid models are drawn at the detail level of the model objects' own rule (distance against
    // the model's radius and the cut-off factor, or its explicit distances).
    ptDrawn->isLodChosen = ptObject->ptModel ? 1 : 0;
    // May be -1 when the object is beyond its range.
    ptDrawn->nChosenLod = ptObject->ptModel ? ModelObj_SelectLod(ptObject) : 0;
    return ptDrawn;
}

void ModelObj_FreeDrawn(ModelObj* ptObject) {
    // Deleting null is harmless and the pointer is cleared, so this may be called twice, and a
    // later ModelObj_GetDrawObject makes a new record.
    delete ptObject->ptDrawn;
    ptObject->ptDrawn = nullptr;
}

/*
==============================================================================
REGISTRATION
==============================================================================
*/

void ModelObj_RegisterTaskType(void) {
    // The attachment events are the engine's, made before the object types under these names.
    modelobj.eAttach = AnimController_FindEvent("Attach", 1);
    // Both ids must be known before the table below is built, because its rows copy their values.
    modelobj.eUpdateAttachment = AnimController_FindEvent("UpdateAttachment", 0);
    if (modelobj.eAttach == QTASK_MAX_EVENTS || modelobj.eUpdateAttachment == QTASK_MAX_EVENTS)
        Error_FatalExit("ModelObj: the events \"Attach\" and \"UpdateAttachment\" are not defined");
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_PARENTCHANGED, ModelObj_ParentChangedHandler},
        {modelobj.eAttach, ModelObj_AttachHandler},
        {modelobj.eUpdateAttachment, ModelObj_UpdateAttachmentHandler},
        {DynCubeObj_GetRegisterEvent(), ModelObj_DynCubeObjRegisterHandler},
        {DynCubeObj_GetRemoveEvent(), ModelObj_DynCubeObjRemoveHandler},
    };
    const TaskTypeDesc tDesc = {"ModelObj", (int32)sizeof(ModelObj), DynCubeObj_GetType(), TASKTYPEDESC_NONE,
                                TASKTYPEDESC_TABLE(atRows)};
    // The type id has to exist before the optional shadow handler can be linked to it.
    modelobj.eType = TaskTypeDesc_Register(&tDesc);
    // The shadow volumes' question, when they are there.
    modelobj.eShadowInfo = AnimController_FindEvent("GetShadowInfoEvent", 1);
    if (modelobj.eShadowInfo != QTASK_MAX_EVENTS)
        QTask_LinkQTaskEventHandler(modelobj.eType, modelobj.eShadowInfo, ModelObj_GetShadowInfoHandler, __FILE__, __LINE__);
}

void ModelObj_UnregisterTaskType(void) {
    TaskTypeDesc_Unregister(&modelobj.eType);
    // Back to the undefined value, so the getters no longer return ids from the ended
    // registration.
    modelobj.eAttach = modelobj.eUpdateAttachment = QTASK_MAX_EVENTS;
}
