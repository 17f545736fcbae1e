// Area activation: the criteria table, the AreaActivate level task (parameters, its tick, its
// script variables) and the script native "AreaActivate_IdInArea". Criteria are registered once at
// start-up by the modules that own them and unregistered at shutdown; main thread only.
#include "world/areaactivate.h"

#include <algorithm>
#include <cfloat>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "app/levelqtaskid.h"
#include "app/serialize.h"
#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "app/tasktypedesc.h"
#include "base/error.h"
#include "base/mem.h"
#include "script/script.h"
#include "world/qobj.h"

// Turns a table of registered criteria into a per-tick count for oriented boxes placed in a level.
// A registered criterion's slot number is its bit, and that bit is also published as a script
// constant, so evaluating an area's expression gives a mask that selects slots. The parameter
// update derives this mask, the half sizes and the enclosing box, and the run handler then relies
// on the mask to call the counting functions. Results sit in the task itself, where scripts reach
// them by name between the register and remove events. The criteria table and the type number are
// shared by all areas.
#define AREAACTIVATE_NAME_SIZE 64
#define AREAACTIVATE_MAX_LEVEL_ID 4095

struct AreaActivateCriteria {
    // Zero marks a free slot. The table has static storage, so every slot starts free.
    uint8 isUsed;
    // Own copy of the name, cut to 63 characters. The same copy is used to register and to
    // unregister the script constant, so the two match even after a cut.
    char zName[AREAACTIVATE_NAME_SIZE];
    AreaActivateCriteriaFunction pfCount;
};

static struct {
    // Stays undefined until the task type is registered; the script native compares tasks against
    // it.
    uint16 eType = QTASK_TYPE_UNDEFINED;
    uint16 eEvent = 0;
    ParamList* ptList = nullptr;
    ParamList* ptSaveList = nullptr;
    AreaActivateCriteria atCriteria[AREAACTIVATE_MAX_CRITERIA];
} areaactivate;

uint16 AreaActivate_GetTaskType(void) { return areaactivate.eType; }
uint16 AreaActivate_GetEvent(void) { return areaactivate.eEvent; }

/*
==============================================================================
CRITERIA
==============================================================================
*/

uint32 AreaActivate_RegisterCriteria(const char* zName, AreaActivateCriteriaFunction pfCount) {
    // The slot index becomes the bit: slot 0 gives 1, slot 2 gives 4, slot 30 gives 1073741824.
    // Stopping at slot 30 keeps the constant positive when it is cast to int32.
    for (int32 i = 0; i < AREAACTIVATE_MAX_CRITERIA; i++) {
        AreaActivateCriteria* c = &areaactivate.atCriteria[i];
        if (c->isUsed) continue;
        c->isUsed = 1;
        snprintf(c->zName, sizeof(c->zName), "%s", zName);
        c->pfCount = pfCount;
        Script_RegisterIntConstant(c->zName, (int32)(1u << i));
        return 1u << i;
    }
    Error_FatalExit("Unable to register AreaActivate criteria");
}

// Passing 6 frees slot 1 only, because the loop returns at the first match; passing 0 changes
// nothing. A freed slot goes to the next registration, so a mask evaluated earlier would then
// select the new criterion.
void AreaActivate_UnregisterCriteria(uint32 nBit) {
    for (int32 i = 0; i < AREAACTIVATE_MAX_CRITERIA; i++) {
        if (!(nBit & (1u << i))) continue;
        AreaActivateCriteria* c = &areaactivate.atCriteria[i];
        if (c->isUsed) Script_UnregisterSymbol(c->zName);
        c->isUsed = 0;
        c->pfCount = nullptr;
        return;
    }
}

/*
==============================================================================
THE AREA
==============================================================================
*/

int AreaActivate_IsPointInside(const Vector3d* ptPoint, const AreaActivate* ptArea) {
    // The offset from the centre is taken in double, the precision of the positions, before it
    // meets the float axes.
    double d[3] = {ptPoint->vX - ptArea->tPosition.vX, ptPoint->vY - ptArea->tPosition.vY,
                   ptPoint->vZ - ptArea->tPosition.vZ};
    for (int32 a = 0; a < 3; a++) {
        // Row a of the orientation is one box axis, so the dot product is the point's distance
        // from the centre along it. With a size of 4096, values from -2048 to 2048 pass. The rows
        // must have unit length for the sizes to hold.
        const float* r = &ptArea->tOrientation.avM[3 * a];
        double v = d[0] * r[0] + d[1] * r[1] + d[2] * r[2];
        double h = ptArea->avHalfDimensions[a];
        if (v < -h || v > h) return 0;
    }
    return 1;
}

uint32 AreaActivate_GetCriteriaMask(const AreaActivate* ptArea) { return ptArea->nCriteriaMask; }
int32 AreaActivate_GetActive(const AreaActivate* ptArea) { return ptArea->nActive; }

// The next tick replaces the count unless keep-active is set. The client id has no such
// protection: a criterion that finds something still overwrites it.
AreaActivate* AreaActivate_SetActive(AreaActivate* ptArea, int32 nClientID, int32 nCount) {
    ptArea->nClientID = nClientID;
    ptArea->nActive = nCount;
    return ptArea;
}

void AreaActivate_SetKeepActive(AreaActivate* ptArea, uint8 isKeep) { ptArea->isKeepActive = isKeep; }

static void AreaActivate_CreateHandler(QTask* ptQTask, void* pxContext) {
    (void)pxContext;
    AreaActivate* A = reinterpret_cast<AreaActivate*>(ptQTask);
    A->isScriptSymbolsRegistered = 0;
    A->nActive = 0;
    A->nClientID = 0;
    A->nCriteriaMask = 0;
    // Null means no expression: the parameter update then gives an empty mask, and the area counts
    // nothing.
    A->zCriteria = nullptr;
    Matrix3_Identity(&A->tOrientation);
    for (int32 k = 0; k < 3; k++) {
        A->avDimensions[k] = 4096.0f;
        A->avHalfDimensions[k] = 2048.0f;
    }
}

// Must run again after a change to position, orientation, dimensions or criteria, since the tick
// and the inside test read only derived values for size and mask.
static void AreaActivate_UpdateInternalDataHandler(QTask* ptQTask, void* pxContext) {
    (void)pxContext;
    AreaActivate* A = reinterpret_cast<AreaActivate*>(ptQTask);
    // The criteria constants must be registered by the time this is evaluated. An expression that
    // joins the constants of slots 0 and 2 gives mask 5.
    A->nCriteriaMask = A->zCriteria ? (uint32)Script_EvaluateInt(A->zCriteria) : 0;
    for (int32 k = 0; k < 3; k++) A->avHalfDimensions[k] = A->avDimensions[k] * 0.5f;
    // The eight corners position + R^T (+-hx, +-hy, +-hz): the rows are the box's axes.
    double lo[3] = {DBL_MAX, DBL_MAX, DBL_MAX}, hi[3] = {-DBL_MAX, -DBL_MAX, -DBL_MAX};
    const double c[3] = {A->tPosition.vX, A->tPosition.vY, A->tPosition.vZ};
    // The three low bits of n pick the sign on each axis, so n = 5 is the corner (+hx, -hy, +hz).
    // Unrotated, with centre x 100 and size 4096, the box spans x from -1948 to 2148.
    for (int32 n = 0; n < 8; n++) {
        float s[3] = {(n & 1) ? A->avHalfDimensions[0] : -A->avHalfDimensions[0],
                      (n & 2) ? A->avHalfDimensions[1] : -A->avHalfDimensions[1],
                      (n & 4) ? A->avHalfDimensions[2] : -A->avHalfDimensions[2]};
        for (int32 k = 0; k < 3; k++) {
            double v = c[k] + (double)s[0] * A->tOrientation.avM[k] + (double)s[1] * A->tOrientation.avM[3 + k] +
                       (double)s[2] * A->tOrientation.avM[6 + k];
            lo[k] = std::min(lo[k], v);
            hi[k] = std::max(hi[k], v);
        }
    }
    A->tBoxMin = Vector3d{lo[0], lo[1], lo[2]};
    A->tBoxMax = Vector3d{hi[0], hi[1], hi[2]};
}

static void AreaActivate_RunHandler(QTask* ptQTask) {
    AreaActivate* A = reinterpret_cast<AreaActivate*>(ptQTask);
    int32 nSum = 0;
    for (int32 i = 0; i < AREAACTIVATE_MAX_CRITERIA; i++) {
        const AreaActivateCriteria* c = &areaactivate.atCriteria[i];
        // The slot check matters because a mask can outlive the criterion it was evaluated with.
        if (!(A->nCriteriaMask & (1u << i)) || !c->isUsed || !c->pfCount) continue;
        AreaActivateCount tCount{A, 0, 0};
        c->pfCount(&tCount);
        // Counts are added per criterion, so an object that two selected criteria both report
        // counts twice. With mask 5 and counts 2 and 1, the sum is 3 and the client id comes from
        // slot 2. If nothing is found, the previous client id stays.
        nSum += tCount.nCount;
        if (tCount.nCount > 0) A->nClientID = tCount.nClientID;
    }
    if (!A->isKeepActive) A->nActive = nSum;
    // Children run after the count is stored, so they see this tick's value.
    QTask_TriggerOptionalEventOnEachChildNoContext(ptQTask, QTASK_EVENT_RUN);
}

// Builds names such as "Gate.nActive". Removal builds the name afresh, so the task's name must not
// change while its symbols are registered.
static void AreaActivate_SymbolName(QTask* ptQTask, const char* zField, char* zOut, size_t nSize) {
    char zName[TASKNAME_SIZE + 1];
    snprintf(zOut, nSize, "%s.%s", Task_GetName(ptQTask, zName), zField);
}

static void AreaActivate_RegisterSymbolsHandler(QTask* ptQTask) {
    AreaActivate* A = reinterpret_cast<AreaActivate*>(ptQTask);
    if (A->isScriptSymbolsRegistered) return;
    char zName[TASKNAME_SIZE + 16];
    AreaActivate_SymbolName(ptQTask, "nActive", zName, sizeof(zName));
    // The script system is given the address of a field inside the task, so the symbol has to go
    // before the task's memory does.
    Script_RegisterDynamicIntVariable(zName, &A->nActive);
    AreaActivate_SymbolName(ptQTask, "nClientID", zName, sizeof(zName));
    Script_RegisterDynamicIntVariable(zName, &A->nClientID);
    A->isScriptSymbolsRegistered = 1;
}

static void AreaActivate_RemoveSymbolsHandler(QTask* ptQTask) {
    AreaActivate* A = reinterpret_cast<AreaActivate*>(ptQTask);
    if (!A->isScriptSymbolsRegistered) return;
    char zName[TASKNAME_SIZE + 16];
    AreaActivate_SymbolName(ptQTask, "nActive", zName, sizeof(zName));
    Script_UnregisterDynamicVariable(zName);
    AreaActivate_SymbolName(ptQTask, "nClientID", zName, sizeof(zName));
    Script_UnregisterDynamicVariable(zName);
    A->isScriptSymbolsRegistered = 0;
}

static void AreaActivate_DeleteHandler(QTask* ptQTask) {
    AreaActivate* A = reinterpret_cast<AreaActivate*>(ptQTask);
    // The remove handler returns at once when the symbols are already gone, so deletion after the
    // level's remove event does not unregister them twice.
    if (LevelQTaskID_Find(ptQTask) >= 0) AreaActivate_RemoveSymbolsHandler(ptQTask);
    Mem_Free(A->zCriteria);
    A->zCriteria = nullptr;
}

static void AreaActivate_GetCameraTargetHandler(QTask* ptQTask, void* pxContext) {
    AreaActivate* A = reinterpret_cast<AreaActivate*>(ptQTask);
    CameraTargetRecord* r = static_cast<CameraTargetRecord*>(pxContext);
    r->tPosition = A->tPosition;
    for (float& v : r->avCleared) v = 0.0f;
    r->tOrientation = A->tOrientation;
    // This is the full first dimension, not the half: 4096 for a newly created area.
    r->vRadius = A->avDimensions[0];
    // The label is longer than the record's 16 characters: it is cut to fit, never written past.
    static const char zLabel[] = "AreaActivate Task";
    if (r->zName) {
        // With a 16-character record, n is 15 and the name reads "AreaActivate Ta", leaving one
        // byte for the terminator.
        size_t n = std::min(sizeof(zLabel) - 1, (size_t)CAMERATARGET_NAME_SIZE - 1);
        memcpy(r->zName, zLabel, n);
        r->zName[n] = 0;
    }
}

static void AreaActivate_GetSaveListHandler(QTask*, void* pxContext) {
    *static_cast<ParamList**>(pxContext) = areaactivate.ptSaveList;
}

// "AreaActivate_IdInArea"(area id, task id): 1 when both name live level tasks, the first an area
// and the second an object whose position lies inside it.
static ScriptValue* AreaActivate_NativeIdInArea(ScriptValue* ptResult, void* pxContext, ScriptArgList* ptArgs) {
    (void)pxContext;
    int32 nArea = Script_GetIntArg(ptArgs, 0), nTask = Script_GetIntArg(ptArgs, 1);
    // The cast turns negative ids into huge values, so one comparison per id rejects both -1 and
    // 4096.
    if ((uint32)nArea > AREAACTIVATE_MAX_LEVEL_ID || (uint32)nTask > AREAACTIVATE_MAX_LEVEL_ID)
        return ScriptValue_SetInt(ptResult, 0);
    QTask* ptArea = LevelQTaskID_GetTask(nArea);
    QTask* ptTask = LevelQTaskID_GetTask(nTask);
    // The type tests must come before the casts below, which read area and object fields straight
    // from the task pointers.
    if (!ptArea || !ptTask || !QTask_IsQTaskTypeDerived(QTask_GetType(ptArea), areaactivate.eType) ||
        !QTask_IsQTaskTypeDerived(QTask_GetType(ptTask), QObj_GetType()))
        return ScriptValue_SetInt(ptResult, 0);
    const QObj* ptObj = reinterpret_cast<const QObj*>(ptTask);
    return ScriptValue_SetInt(ptResult,
                              AreaActivate_IsPointInside(&ptObj->tPosition, reinterpret_cast<AreaActivate*>(ptArea)));
}

/*
==============================================================================
REGISTRATION
==============================================================================
*/

void AreaActivate_RegisterTaskType(void) {
    // The bare editor placeholder is the parent where it exists; it holds no fields and answers no
    // object events, so the base task type stands in for it otherwise.
    uint16 eParent = QTaskType_Find("EditorRigidObj");
    if (eParent == QTASK_TYPE_UNDEFINED) eParent = QTask_GetBaseType();
    static const TaskTypeEvent atEvents[] = {{&areaactivate.eEvent, "AreaActivate", 1}};
    static const ParamField atFields[] = {
        PARAM_FIELD("Position", ObjectPos, AreaActivate, tPosition, PARAM_FLAGS_ALL),
        PARAM_FIELD("Orientation", Real32x9, AreaActivate, tOrientation, PARAM_FLAGS_ALL),
        PARAM_FIELD("Dimensions", Real32x3, AreaActivate, avDimensions, PARAM_FLAGS_ALL),
        PARAM_FIELD("Criteria", VarString, AreaActivate, zCriteria, PARAM_FLAGS_ALL),
    };
    // Built at run time because several event numbers come from function calls; the modules behind
    // them must have their events ready first.
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, AreaActivate_CreateHandler},
        {QTASK_EVENT_DELETE, AreaActivate_DeleteHandler},
        {TaskParams_GetUpdateInternalDataEvent(), AreaActivate_UpdateInternalDataHandler},
        {QTASK_EVENT_RUN, AreaActivate_RunHandler},
        {TaskFiles_GetRegisterLevelScriptSymbolsEvent(), AreaActivate_RegisterSymbolsHandler},
        {TaskFiles_GetRemoveLevelScriptSymbolsEvent(), AreaActivate_RemoveSymbolsHandler},
        {QTASK_EVENT_GETCAMERATARGET, AreaActivate_GetCameraTargetHandler},
        {Serialize_GetSerializeParameterListEvent(), AreaActivate_GetSaveListHandler},
    };
    const TaskTypeDesc tDesc = {"AreaActivate", (int32)sizeof(AreaActivate), eParent, TASKTYPEDESC_TABLE(atFields),
                                TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_INHERITED, &areaactivate.ptList,
                                TASKTYPEDESC_TABLE(atEvents)};
    areaactivate.eType = TaskTypeDesc_Register(&tDesc);
    static const ParamField atSaveFields[] = {
        PARAM_FIELD("nActive", Int32, AreaActivate, nActive, PARAM_FLAGS_ALL),
    };
    // Only the count is in the save list; the mask, half sizes and enclosing box are derived from
    // the parameters again.
    areaactivate.ptSaveList = PARAMLIST_ADD_FIELDS(ParamList_New(1), atSaveFields);
    Script_RegisterIntFunction("AreaActivate_IdInArea", AreaActivate_NativeIdInArea, nullptr, 2);
}

// The script native goes first, while the type number it checks is still valid.
void AreaActivate_UnregisterTaskType(void) {
    Script_UnregisterSymbol("AreaActivate_IdInArea");
    ParamList_Free(areaactivate.ptSaveList);
    areaactivate.ptSaveList = nullptr;
    TaskTypeDesc_Unregister(&areaactivate.eType);
}
