// Simulated point objects: the container that steps its group each tick and the objects that count
// down their life. Created by the level objects' point generator and by explosion fragments; main
// thread only, in the game tick. Objects sit in the world's always-drawn list from Create to Delete.
#include "world/simpoint.h"

#include <cmath>
#include <cstring>

#include "app/taskfiles.h"
#include "app/tasktypedesc.h"
#include "base/error.h"
#include "render/mtp.h"
#include "world/world.h"

// Both ids stay QTASK_TYPE_UNDEFINED until Simpoint_RegisterTaskTypes fills them; making a group
// and recognising its children depend on them, so registration has to come first.
static struct {
    uint16 eContainer = QTASK_TYPE_UNDEFINED;
    uint16 eObject = QTASK_TYPE_UNDEFINED;
} simpoint;

uint16 Simpoint_GetContainerType(void) { return simpoint.eContainer; }
uint16 Simpoint_GetObjectType(void) { return simpoint.eObject; }

// Copies a name into its field; a longer one is cut and reported.
static void Simpoint_CopyName(char* zField, const char* zName) {
    // A null name is replaced before strlen, which must not be given a null pointer.
    if (!zName) zName = "";
    size_t n = strlen(zName);
    // The last byte is kept for the terminator: with a field of 16 a 15-character name fits, while
    // one of 16 is already cut to 15.
    if (n >= SIMPOINT_NAME_SIZE) {
        Error_Warning("Simpoint: the name \"%s\" is longer than %d characters; cut", zName, SIMPOINT_NAME_SIZE - 1);
        n = SIMPOINT_NAME_SIZE - 1;
    }
    memcpy(zField, zName, n);
    zField[n] = 0;
}

SimpointObjContainer* Simpoint_New(const char* zModel, int32 nLifetime, const char* zSecondName, float vDamping,
                                   int32 nExtra, float vGravityA, float vGravityB, const Vector3* pvAngularVelocity,
                                   uint8 isDeleteWhenEmpty) {
    // The root is checked before anything is created, so a failed call leaves nothing behind and
    // the caller has to test for null.
    QTask* ptRoot = ObjectFile_GetRootTask();
    if (!ptRoot) {
        Error_Warning("Simpoint_New: there is no level object root; the group of \"%s\" is not made", zModel);
        return nullptr;
    }
    // The cast relies on tQTask being the first member. The container's Create handler does
    // nothing, so all the parameters are written here.
    SimpointObjContainer* C = reinterpret_cast<SimpointObjContainer*>(
        QTask_New(ptRoot, simpoint.eContainer, nullptr, __FILE__, __LINE__));
    C->nLifetime = nLifetime;
    Simpoint_CopyName(C->zModel, zModel);
    Simpoint_CopyName(C->zSecondName, zSecondName);
    C->vDamping = vDamping;
    C->nExtra = nExtra;
    C->vGravityA = vGravityA;
    C->vGravityB = vGravityB;
    // The vector is copied, so the caller's may be a temporary, but it must not be null.
    C->vAngularVelocity = *pvAngularVelocity;
    C->isDeleteWhenEmpty = isDeleteWhenEmpty;
    return C;
}

SimpointObj* Simpoint_CreateObject(uint16 eType, SimpointObjContainer* ptContainer, const Vector3d* ptPosition,
                                   const Matrix3* ptOrientation, const Vector3* pvVelocity) {
    // The object becomes a child of the container, which is how Simpoint_ContainerRun finds it.
    // eType must be SimpointObj or derived from it, because the fields of SimpointObj are written
    // below.
    SimpointObj* O = reinterpret_cast<SimpointObj*>(QTask_New(&ptContainer->tQTask, eType, nullptr, __FILE__, __LINE__));
    ModelObj* M = &O->tRigid.tModelObj;
    LODVirModel* ptModel = MTP_GetVirModel(ptContainer->zModel);
    // The model is set only when it differs from the one the new object already has. The lightmap
    // pointers are cleared along with it, so none from the former model stays with the new one.
    if (ptModel != M->ptModel) {
        ModelObj_SetModel(ptModel, M, 1);
        for (void*& p : O->tRigid.aptLightmap) p = nullptr;
    }
    // SimpointObj_Create ignores its context, so the placement and velocity are written after
    // creation.
    M->tDynCubeObj.tQObj.tPosition = *ptPosition;
    M->tOrientation = *ptOrientation;
    O->vVelocity = *pvVelocity;
    // The lifetime is copied: a later change of the container's nLifetime affects only objects
    // created after it.
    O->nTicksLeft = ptContainer->nLifetime;
    return O;
}

// The flag is read only when the container runs without children, so a group can be kept with 0
// while it waits to be filled and released later with 1.
void Simpoint_SetDeleteWhenEmpty(SimpointObjContainer* ptContainer, uint8 isDeleteWhenEmpty) {
    ptContainer->isDeleteWhenEmpty = isDeleteWhenEmpty;
}

/*
==============================================================================
THE CONTAINER
==============================================================================
*/

static void Simpoint_Nothing(QTask* ptQTask, void* pxContext) {
    (void)ptQTask;
    (void)pxContext;
}
static void Simpoint_NothingNoContext(QTask* ptQTask) { (void)ptQTask; }

// The rows of an orientation made orthonormal again after many products (count 0).
static void Simpoint_Reorthonormalise(Matrix3* R) {
    float* m = R->avM;
    Vector3 r0{m[0], m[1], m[2]}, r2{m[6], m[7], m[8]}, r1;
    Vector3_Normalize(&r0);
    Vector3_Cross(&r1, &r2, &r0);
    Vector3_Normalize(&r1);
    Vector3_Cross(&r2, &r1, &r0);
    Vector3_Normalize(&r2);
    const Vector3 aRows[3] = {r0, r1, r2};
    for (int32 r = 0; r < 3; r++) {
        m[3 * r] = aRows[r].vX;
        m[3 * r + 1] = aRows[r].vY;
        m[3 * r + 2] = aRows[r].vZ;
    }
    // The product count starts again from 0, which puts off the next clean-up until it has passed
    // MATRIX3_MAX_COUNT once more.
    R->nCount = 0;
}

// One tick of the group: every object is moved and turned first, and only then do the children get
// their own Run, which counts down their life.
static void Simpoint_ContainerRun(QTask* ptQTask) {
    SimpointObjContainer* C = reinterpret_cast<SimpointObjContainer*>(ptQTask);
    if (!QTask_GetFirstChild(ptQTask)) {
        // Nothing of the container may be touched after its deletion, hence the return. With the
        // flag at 0 an empty container just idles.
        if (C->isDeleteWhenEmpty) QTask_Delete(ptQTask);
        return;
    }
    // With the damping included, the new vertical velocity equals (vZ - A * B) * damping. For A *
    // B = 10, damping 0.5 and vZ = 20, vFall is 5 and vZ becomes 20 * 0.5 - 5 = 5.
    float vFall = C->vGravityA * C->vGravityB * C->vDamping;
    // The spin decays in the container itself, by 1% in each tick that has children; about 37% is
    // left after 100 ticks. Objects added later therefore start with the slower spin.
    Vector3_Scale(&C->vAngularVelocity, 0.99f);
    Matrix3 R;
    Math_MatrixRotation(&R, C->vAngularVelocity.vX, C->vAngularVelocity.vY, C->vAngularVelocity.vZ);
    for (QTask* ptChild = QTask_GetFirstChild(ptQTask); ptChild; ptChild = QTask_GetNextSibling(ptChild)) {
        // Other kinds of children are not moved here but still get the Run event below.
        if (!QTask_IsQTaskTypeDerived(QTask_GetType(ptChild), simpoint.eObject)) continue;
        SimpointObj* O = reinterpret_cast<SimpointObj*>(ptChild);
        ModelObj* M = &O->tRigid.tModelObj;
        // The velocity is updated before the position, so damping and gravity already act on this
        // tick's step.
        O->vVelocity.vX *= C->vDamping;
        O->vVelocity.vY *= C->vDamping;
        O->vVelocity.vZ = O->vVelocity.vZ * C->vDamping - vFall;
        Vector3d* p = &M->tDynCubeObj.tQObj.tPosition;
        p->vX += O->vVelocity.vX;
        p->vY += O->vVelocity.vY;
        p->vZ += O->vVelocity.vZ;
        // The count is taken before the product overwrites the orientation. It adds up the
        // multiplications behind both factors plus this one, as a measure of accumulated rounding.
        int32 nCount = M->tOrientation.nCount + R.nCount + 1;
        ModelObj_MulOrientation(&M->tOrientation, &M->tOrientation, &R);
        M->tOrientation.nCount = nCount;
        if (nCount > MATRIX3_MAX_COUNT) Simpoint_Reorthonormalise(&M->tOrientation);
    }
    // This comes after the walk because an object may delete itself in its Run, and the loop above
    // still needs each child to reach its next sibling.
    QTask_TriggerOptionalEventOnEachChildNoContext(ptQTask, QTASK_EVENT_RUN);
}

/*
==============================================================================
THE OBJECTS
==============================================================================
*/

static void SimpointObj_Create(QTask* ptQTask, void* pxContext) {
    (void)pxContext;
    SimpointObj* O = reinterpret_cast<SimpointObj*>(ptQTask);
    RigidDynCubeObj_InitInstance(&O->tRigid, World_ptCurrentWorld);
    O->tRigid.isSimpleCulling = 0;
    // Without a current world the object is created but not listed for drawing.
    if (World_ptCurrentWorld) World_AddAlwaysDrawn(World_ptCurrentWorld, &O->tRigid.tModelObj.tDynCubeObj);
}

static void SimpointObj_Delete(QTask* ptQTask) {
    SimpointObj* O = reinterpret_cast<SimpointObj*>(ptQTask);
    ModelObj* M = &O->tRigid.tModelObj;
    // The object's own world is used, not World_ptCurrentWorld, which may have changed since
    // Create.
    if (M->ptWorld) World_RemoveAlwaysDrawn(&M->tDynCubeObj, M->ptWorld);
    // The links are cleared before the base Delete handler runs, so that it finds the object in no
    // list.
    M->tDynCubeObj.ptPrevInNode = M->tDynCubeObj.ptNextInNode = nullptr;
    QTask_CallBaseHandlerNoContext(ptQTask, simpoint.eObject, QTASK_EVENT_DELETE);
}

static void SimpointObj_Run(QTask* ptQTask) {
    SimpointObj* O = reinterpret_cast<SimpointObj*>(ptQTask);
    // The test precedes the decrement: with a lifetime of 3 the count falls to 0 over three runs
    // and the fourth deletes the object, after the container has moved it a fourth time.
    if (O->nTicksLeft <= 0) {
        QTask_Delete(ptQTask);
        return;
    }
    O->nTicksLeft--;
}

// These objects never collide.
static void SimpointObj_CollisionEval(QTask* ptQTask, void* pxContext) {
    (void)ptQTask;
    *static_cast<uint8*>(pxContext) = 0;
}

void Simpoint_RegisterTaskTypes(void) {
    const QTaskHandlerRow atContainer[] = {
        {QTASK_EVENT_CREATE, Simpoint_Nothing},
        {QTASK_EVENT_DELETE, Simpoint_NothingNoContext},
        {QTASK_EVENT_RUN, Simpoint_ContainerRun},
    };
    TaskTypeDesc tContainer = {"SimpointObjContainer", (int32)sizeof(SimpointObjContainer), QTask_GetBaseType(),
                               TASKTYPEDESC_NONE, TASKTYPEDESC_TABLE(atContainer)};
    tContainer.nPoolBlocks = SIMPOINT_CONTAINER_POOL;
    simpoint.eContainer = TaskTypeDesc_Register(&tContainer);
    const QTaskHandlerRow atObject[] = {
        {QTASK_EVENT_CREATE, SimpointObj_Create},
        {QTASK_EVENT_DELETE, SimpointObj_Delete},
        {QTASK_EVENT_RUN, SimpointObj_Run},
        {QTASK_EVENT_COLLISIONEVAL, SimpointObj_CollisionEval},
    };
    // The base type's id is read here, so RigidDynCubeObj must be registered earlier.
    const TaskTypeDesc tObject = {"SimpointObj", (int32)sizeof(SimpointObj), RigidDynCubeObj_GetType(),
                                  TASKTYPEDESC_NONE, TASKTYPEDESC_TABLE(atObject)};
    simpoint.eObject = TaskTypeDesc_Register(&tObject);
}

void Simpoint_UnregisterTaskTypes(void) {
    // The types go in the reverse order of their registration.
    TaskTypeDesc_Unregister(&simpoint.eObject);
    TaskTypeDesc_Unregister(&simpoint.eContainer);
}
