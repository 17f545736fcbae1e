// Scripted cameras: the task type, its editor parameters and the two geometric operations. The
// link frame is refreshed on every "UpdateInternalData", so a linked camera keeps the offset and
// turn it had to its link at that moment.
#include "world/editcamera.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "app/enumtype.h"
#include "app/levelqtaskid.h"
#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "render/mtp.h"
#include "script/script.h"
#include "world/modelobj.h"
#include "world/qobj.h"

#define EDITCAMERA_FLAGS 7

static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
    ParamList* ptList = nullptr;
    ParamEnum tFilters{};
    int isFiltersMade = 0;
} editcamera;

static const Matrix3 editcamera_tIdentity = {{1, 0, 0, 0, 1, 0, 0, 0, 1}, 0};

uint16 EditCamera_GetType(void) { return editcamera.eType; }

/*
==============================================================================
LINK AND TARGET
==============================================================================
*/

// The camera target of a level task, when the id names a task whose type answers GetCameraTarget.
static int EditCamera_GetTarget(int32 nId, CameraTargetRecord* ptRecord, QTask** pptTask) {
    if (nId < 0 || nId > EDITCAMERA_MAX_LEVEL_ID) return 0;
    QTask* ptTask = LevelQTaskID_GetTask(nId);
    if (!ptTask) return 0;
    QTaskEventHandler pf = QTask_GetQTaskEventHandler(QTask_GetType(ptTask), QTASK_EVENT_GETCAMERATARGET);
    if (!pf) return 0;
    if (pptTask) *pptTask = ptTask;
    if (ptRecord) {
        *ptRecord = CameraTargetRecord{};
        pf(ptTask, ptRecord);
    }
    return 1;
}

static void Matrix_Transposed(Matrix3* ptOut, const Matrix3* m) {
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) ptOut->avM[r * 3 + c] = m->avM[c * 3 + r];
    ptOut->nCount = m->nCount;
}

void EditCamera_FollowTarget(int32 nLinkId, Vector3d* ptPosition, Matrix3* ptOrientation, const Vector3d* ptLinkPosition,
                             const Matrix3* ptLinkOrientation) {
    CameraTargetRecord tLink;
    if (!EditCamera_GetTarget(nLinkId, &tLink, nullptr)) return;
    const Matrix3& N = tLink.tOrientation;
    const Matrix3& Mo = *ptLinkOrientation;
    double d[3] = {ptPosition->vX - ptLinkPosition->vX, ptPosition->vY - ptLinkPosition->vY, ptPosition->vZ - ptLinkPosition->vZ};
    double e[3], p[3];
    for (int r = 0; r < 3; r++) e[r] = Mo.avM[r] * d[0] + Mo.avM[3 + r] * d[1] + Mo.avM[6 + r] * d[2];
    for (int r = 0; r < 3; r++) p[r] = N.avM[r * 3] * e[0] + N.avM[r * 3 + 1] * e[1] + N.avM[r * 3 + 2] * e[2];
    *ptPosition = Vector3d{tLink.tPosition.vX + p[0], tLink.tPosition.vY + p[1], tLink.tPosition.vZ + p[2]};
    Matrix3 tBack, tRelative;
    Matrix_Transposed(&tBack, &Mo);
    ModelObj_MulOrientation(&tRelative, &tBack, ptOrientation);
    ModelObj_MulOrientation(ptOrientation, &N, &tRelative);
}

static void Vector_Normalise(float* v) {
    float l = sqrtf(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (l == 0.0f) return;
    for (int k = 0; k < 3; k++) v[k] /= l;
}

void EditCamera_LookAtTarget(int32 nTargetId, const Vector3d* ptPosition, Matrix3* ptOrientation) {
    CameraTargetRecord tTarget;
    if (!EditCamera_GetTarget(nTargetId, &tTarget, nullptr)) return;
    double vX = tTarget.tPosition.vX - ptPosition->vX;
    float f[3] = {(float)vX, (float)(tTarget.tPosition.vY - ptPosition->vY), (float)(tTarget.tPosition.vZ - ptPosition->vZ)};
    if (f[0] == 0.0f && f[1] == 0.0f && f[2] == 0.0f)
        f[0] = 1.0f;
    else
        Vector_Normalise(f);
    float r[3] = {f[1], -f[0], 0.0f};
    Vector_Normalise(r);
    float u[3] = {r[1] * f[2] - r[2] * f[1], r[2] * f[0] - r[0] * f[2], r[0] * f[1] - r[1] * f[0]};
    Vector_Normalise(u);
    for (int k = 0; k < 3; k++) {
        ptOrientation->avM[k * 3] = r[k];
        ptOrientation->avM[k * 3 + 1] = -u[k];
        ptOrientation->avM[k * 3 + 2] = f[k];
    }
}

/*
==============================================================================
HANDLERS
==============================================================================
*/

static void EditCamera_CreateHandler(QTask* ptQTask, void*) {
    EditCamera* c = reinterpret_cast<EditCamera*>(ptQTask);
    c->tPosition = Vector3d{0, 0, 0};
    c->vDuration = c->vAlpha = c->vBeta = c->vGamma = 0.0f;
    c->tLinkPosition = Vector3d{0, 0, 0};
    c->tLinkOrientation = editcamera_tIdentity;
    c->vFov = 1.0f;
    c->nLinkId = c->nTargetId = -1;
    c->isSmoothToNext = c->isUpdateLink = c->isUpdateTarget = 1;
    c->vTimeOfDay = -1.0f;
    for (QTaskRef*& p : c->aptOwned) p = nullptr;
    c->bReserved = 0;
    memset(c->zFilter, 0, sizeof(c->zFilter));
    strcpy(c->zFilter, "CAMERAFILTER_TYPE_NONE");
    c->nFilterType = 0;
    c->vNoise = 0.5f;
    for (float& v : c->avFilterColour) v = 0.0f;
    c->vCameraShake = 0.0f;
}

static void EditCamera_DeleteHandler(QTask* ptQTask) {
    EditCamera* c = reinterpret_cast<EditCamera*>(ptQTask);
    if (LevelQTaskID_Find(ptQTask) >= 0) {
        uint16 eRemove = TaskFiles_GetRemoveLevelScriptSymbolsEvent();
        if (QTaskEventHandlerNoContext pf = QTask_GetQTaskEventHandlerNoContext(QTask_GetType(ptQTask), eRemove)) pf(ptQTask);
    }
    for (QTaskRef*& p : c->aptOwned)
        if (p) QTaskRef_DeleteTask(&p);
}

static void EditCamera_GetParameterListHandler(QTask*, void* pxContext) {
    *static_cast<ParamList**>(pxContext) = editcamera.ptList;
}

static void EditCamera_UpdateInternalDataHandler(QTask* ptQTask, void* pxContext) {
    EditCamera* c = reinterpret_cast<EditCamera*>(ptQTask);
    char zName[EDITCAMERA_FILTER_SIZE + 1] = {};
    memcpy(zName, c->zFilter, EDITCAMERA_FILTER_SIZE);
    c->nFilterType = Script_EvaluateInt(zName);
    if (!(c->vFov >= EDITCAMERA_MIN_FOV)) c->vFov = EDITCAMERA_MIN_FOV;
    if (c->vFov > EDITCAMERA_MAX_FOV) c->vFov = EDITCAMERA_MAX_FOV;
    QTask* ptTarget = nullptr;
    if (c->nTargetId >= 0 && c->nTargetId <= EDITCAMERA_MAX_LEVEL_ID) ptTarget = LevelQTaskID_GetTask(c->nTargetId);
    if (ptTarget == ptQTask) c->nTargetId = -1;
    c->tLinkPosition = Vector3d{0, 0, 0};
    c->tLinkOrientation = editcamera_tIdentity;
    QTask* ptLink = nullptr;
    if (c->nLinkId >= 0 && c->nLinkId <= EDITCAMERA_MAX_LEVEL_ID) ptLink = LevelQTaskID_GetTask(c->nLinkId);
    if (ptLink) {
        if (QTask_GetQTaskEventHandler(QTask_GetType(ptLink), QTASK_EVENT_GETCAMERATARGET)) {
            QTask_TriggerOptionalQTaskEvent(ptLink, TaskParams_GetUpdateInternalDataEvent(), pxContext);
            CameraTargetRecord tLink;
            EditCamera_GetTarget(c->nLinkId, &tLink, nullptr);
            c->tLinkPosition = tLink.tPosition;
            c->tLinkOrientation = tLink.tOrientation;
        } else {
            c->nLinkId = -1;
        }
    }
    if (!pxContext || *static_cast<const int32*>(pxContext) == 0)
        QTask_TriggerOptionalEventOnEachChild(ptQTask, TaskParams_GetUpdateInternalDataEvent(), nullptr);
}

static void EditCamera_RunHandler(QTask* ptQTask) { QTask_TriggerOptionalEventOnEachChildNoContext(ptQTask, QTASK_EVENT_RUN); }

/*
==============================================================================
REGISTRATION
==============================================================================
*/

void EditCamera_RegisterTaskType(void) {
    EnumType_Init(&editcamera.tFilters);
    EnumType_AddPattern(&editcamera.tFilters, "CAMERAFILTER_TYPE_.*");
    editcamera.isFiltersMade = 1;
    MTP_DeclareVirModel("1717_01_1");
    // The bare editor placeholder is the parent where it exists; it answers no object events, and
    // the rows below say "none" for those the camera must not inherit from the base task type.
    uint16 eParent = QTaskType_Find("EditorRigidObj");
    if (eParent == QTASK_TYPE_UNDEFINED) eParent = QTask_GetBaseType();
    editcamera.eType = QTaskType_New("EditCamera", (int32)sizeof(EditCamera), eParent, 0, 0);
    const QTaskEventHandler pfNone = nullptr;
    const QTaskHandlerRow atRows[] = {
        {TaskFiles_GetAllowSaveTaskEvent(), TaskFiles_AllowSaveAll},
        {QTASK_EVENT_CREATE, EditCamera_CreateHandler},
        {QTASK_EVENT_DELETE, EditCamera_DeleteHandler},
        {TaskParams_GetParameterListEvent(), EditCamera_GetParameterListHandler},
        {TaskParams_GetUpdateInternalDataEvent(), EditCamera_UpdateInternalDataHandler},
        {QTASK_EVENT_TRACELINES, pfNone},
        {QTASK_EVENT_LINEOFSIGHT, pfNone},
        {QTASK_EVENT_RUN, EditCamera_RunHandler},
        {DynCubeObj_GetRegisterEvent(), pfNone},
        {DynCubeObj_GetRemoveEvent(), pfNone},
        {QTASK_EVENT_ENTER, pfNone},
    };
    QTASK_LINK_HANDLERS(editcamera.eType, atRows);
    ParamList* L = ParamList_New(16);
    ParamList_Add(L, ParamType_ObjectPos(), "Position", (int32)offsetof(EditCamera, tPosition), EDITCAMERA_FLAGS, nullptr);
    ParamList_Add(L, ParamType_Angle(), "Alpha", (int32)offsetof(EditCamera, vAlpha), EDITCAMERA_FLAGS, nullptr);
    ParamList_Add(L, ParamType_Angle(), "Beta", (int32)offsetof(EditCamera, vBeta), EDITCAMERA_FLAGS, nullptr);
    ParamList_Add(L, ParamType_Angle(), "Gamma", (int32)offsetof(EditCamera, vGamma), EDITCAMERA_FLAGS, nullptr);
    ParamList_Add(L, ParamType_Real32(), "FOV", (int32)offsetof(EditCamera, vFov), EDITCAMERA_FLAGS, nullptr);
    ParamList_Add(L, ParamType_Real32(), "Duration", (int32)offsetof(EditCamera, vDuration), EDITCAMERA_FLAGS, nullptr);
    ParamList_Add(L, ParamType_Int32(), "Link task ID", (int32)offsetof(EditCamera, nLinkId), EDITCAMERA_FLAGS, nullptr);
    ParamList_Add(L, ParamType_Bool8(), "Update link continously", (int32)offsetof(EditCamera, isUpdateLink),
                  EDITCAMERA_FLAGS, nullptr);
    ParamList_Add(L, ParamType_Int32(), "Target task ID", (int32)offsetof(EditCamera, nTargetId), EDITCAMERA_FLAGS, nullptr);
    ParamList_Add(L, ParamType_Bool8(), "Update target continously", (int32)offsetof(EditCamera, isUpdateTarget),
                  EDITCAMERA_FLAGS, nullptr);
    ParamList_Add(L, ParamType_Bool8(), "Smooth to next", (int32)offsetof(EditCamera, isSmoothToNext), EDITCAMERA_FLAGS,
                  nullptr);
    ParamList_Add(L, ParamType_Real32(), "Time of day (-1 means use default)", (int32)offsetof(EditCamera, vTimeOfDay),
                  EDITCAMERA_FLAGS, nullptr);
    ParamList_Add(L, ParamType_EnumString32(), "FILTER", (int32)offsetof(EditCamera, zFilter), EDITCAMERA_FLAGS,
                  &editcamera.tFilters);
    ParamList_AddEx(L, (int32)offsetof(EditCamera, vNoise), ParamType_Real32(), "Noise", EDITCAMERA_FLAGS, 0.0, 1.0);
    ParamList_Add(L, ParamType_RGB(), "Filter color", (int32)offsetof(EditCamera, avFilterColour), EDITCAMERA_FLAGS, nullptr);
    ParamList_AddEx(L, (int32)offsetof(EditCamera, vCameraShake), ParamType_Real32(), "Camera shake", EDITCAMERA_FLAGS, 0.0,
                    1.0);
    editcamera.ptList = L;
    Script_RegisterIntConstant("TASKTYPE_EDITCAMERA", editcamera.eType);
    QTaskType_SetGroup(editcamera.eType, EDITCAMERA_GROUP_BIT);
}

void EditCamera_UnregisterTaskType(void) {
    ParamList_Free(editcamera.ptList);
    editcamera.ptList = nullptr;
    Script_UnregisterSymbol("TASKTYPE_EDITCAMERA");
    QTaskType_Delete(editcamera.eType);
    editcamera.eType = QTASK_TYPE_UNDEFINED;
    if (editcamera.isFiltersMade) EnumType_FreeList(&editcamera.tFilters);
    editcamera.isFiltersMade = 0;
}
