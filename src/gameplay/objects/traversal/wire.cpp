// The zip wire task type (see wire.h): its placement between the two positions, the offered point
// clamped to the wire's ends, its slope, its use flags and level script symbols.
#include "gameplay/objects/traversal/wire.h"

#include <cmath>
#include <cstring>

#include "app/serialize.h"
#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "app/tasktypedesc.h"
#include "game/gameservices.h"
#include "gameplay/objects/frame/levelobject.h"
#include "gameplay/objects/lifts/placedmodel.h"
#include "base/qmath.h"
#include "script/script.h"

// Turns two end positions into a placed model and answers the activation events for it. The
// parameters arrive first; the update-internal-data handler converts them into an orientation, a
// position and a compiled expression. The slide direction, the slope test and the activation
// search then read the model's points 0 and 1 as placed, not tStart and tStop, so they depend on
// that placement having run. The static record keeps the type id and the parameter lists between
// registration and unregistration.
static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
    ParamList* ptList = nullptr;
    ParamList* ptSaveList = nullptr;
} wire;

// Gives QTASK_TYPE_UNDEFINED until Wire_RegisterTaskType has run.
uint16 Wire_GetTypeId(void) { return wire.eType; }

// The cast holds because tRigid is the first member of Wire; a member placed before it would break
// each handler here.
static Wire* W(QTask* ptQTask) { return reinterpret_cast<Wire*>(ptQTask); }
static ModelObj* M(Wire* w) { return &w->tRigid.tModelObj; }

// One table serves both registering and removing the symbols, so a field added here is covered on
// both sides.
static const LevelObjectSymbol wire_atSymbols[] = {
    LEVELOBJECT_SYMBOL(Wire, isInUse),
    LEVELOBJECT_SYMBOL(Wire, isLastInUse),
};

// Each difference is taken in double and only then narrowed to float, which keeps the direction
// exact for ends far from the origin.
void Wire_GetSlidePosition(Wire* w, Matrix3* ptOut) {
    const Vector3d p0 = PlacedModel_GetPointPosition(&w->tRigid, 0), p1 = PlacedModel_GetPointPosition(&w->tRigid, 1);
    Vector3 d = {(float)(p1.vX - p0.vX), (float)(p1.vY - p0.vY), (float)(p1.vZ - p0.vZ)};
    const float vLength = sqrtf(d.vX * d.vX + d.vY * d.vY + d.vZ * d.vZ);
    Matrix3_Identity(ptOut);
    if (vLength <= 0.0f) return;  // a wire without length keeps the identity
    d = Vector3{d.vX / vLength, d.vY / vLength, d.vZ / vLength};
    Math_OrientationFromDirection(&d, ptOut->avM);
}

int Wire_IsMoving(Wire* w) {
    Matrix3 m;
    Wire_GetSlidePosition(w, &m);
    // The slope is the angle of the forward axis above the horizontal, either way (the Euler
    // angles come in [0, 2 pi), so a slope down reads as nearly 2 pi).
    const float vHorizontal = sqrtf(m.avM[1] * m.avM[1] + m.avM[4] * m.avM[4]);
    // With a horizontal part that cannot be negative, atan2f stays within a quarter turn either
    // way, and a vertical wire needs no division by zero.
    const float vSlope = atan2f(m.avM[7], vHorizontal);
    return fabsf(vSlope) > WIRE_SLIDE_SLOPE;
}

/*
==============================================================================
HANDLERS
==============================================================================
*/
static void Wire_CreateHandler(QTask* ptQTask, void*) {
    Wire* w = W(ptQTask);
    // Joined here and left again in the delete handler with the same list mask; the two must stay
    // in step.
    LevelObject_JoinLists(ptQTask, LEVELOBJECT_LIST(OBJECTLIST_ACTIVATABLE));
    PlacedModel_Init(&w->tRigid);
    w->tStart = w->tStop = Vector3d{0, 0, 0};
    memset(w->zModel, 0, sizeof(w->zModel));
    w->isInUse = w->isLastInUse = w->isSymbolsRegistered = 0;
    w->tUseable = LevelExpression{};
}

static void Wire_UpdateInternalDataHandler(QTask* ptQTask, void*) {
    Wire* w = W(ptQTask);
    // Runs on the parameters as they stand, so a changed start, stop, model or expression takes
    // effect only when this event is sent again.
    Vector3 d = {(float)(w->tStop.vX - w->tStart.vX), (float)(w->tStop.vY - w->tStart.vY),
                 (float)(w->tStop.vZ - w->tStart.vZ)};
    const float vLength = sqrtf(d.vX * d.vX + d.vY * d.vY + d.vZ * d.vZ);
    // Coinciding ends have no direction; the test avoids dividing by zero and leaves the
    // orientation as it was.
    if (vLength > 0.0f) {
        d = Vector3{d.vX / vLength, d.vY / vLength, d.vZ / vLength};
        Math_OrientationFromDirection(&d, M(w)->tOrientation.avM);
    }
    PlacedModel_SetModel(&w->tRigid, w->zModel, WIRE_MODEL_SIZE, 1);
    // The model sits halfway: ends at x 0 and 4096 put it at 2048.
    const Vector3d tMiddle = {(w->tStart.vX + w->tStop.vX) * 0.5, (w->tStart.vY + w->tStop.vY) * 0.5,
                              (w->tStart.vZ + w->tStop.vZ) * 0.5};
    PlacedModel_Move(&w->tRigid, &tMiddle);
    LevelExpression_Compile(&w->tUseable, ptQTask);
}

// The copy trails by one run: after an activation isInUse is 1 while isLastInUse stays 0 until
// this handler runs, which lets a script notice the change.
static void Wire_RunHandler(QTask* ptQTask) { W(ptQTask)->isLastInUse = W(ptQTask)->isInUse; }

static void Wire_EvaluateActivateHandler(QTask* ptQTask, void* pxContext) {
    Wire* w = W(ptQTask);
    GameActivateSearch* q = static_cast<GameActivateSearch*>(pxContext);
    // A wire without an expression is always offered. The value is truncated, so 0.5 counts as 0
    // and takes the wire out too.
    if (LevelExpression_IsSet(&w->tUseable) && Q_TruncToInt(LevelExpression_Evaluate(&w->tUseable, ptQTask)) == 0) return;
    Matrix3 m;
    Wire_GetSlidePosition(w, &m);
    const Vector3d& o = M(w)->tDynCubeObj.tQObj.tPosition;
    // Since the forward axis has unit length, this dot product is the distance along the wire from
    // the model's position to the foot of the perpendicular from the search position.
    double s = m.avM[1] * (q->tPosition.vX - o.vX) + m.avM[4] * (q->tPosition.vY - o.vY) +
               m.avM[7] * (q->tPosition.vZ - o.vZ);
    // The ends in the wire's own axes: points 0 and 1 along its forward axis.
    const Vector3d p0 = PlacedModel_GetPointPosition(&w->tRigid, 0), p1 = PlacedModel_GetPointPosition(&w->tRigid, 1);
    const double s0 = m.avM[1] * (p0.vX - o.vX) + m.avM[4] * (p0.vY - o.vY) + m.avM[7] * (p0.vZ - o.vZ);
    const double s1 = m.avM[1] * (p1.vX - o.vX) + m.avM[4] * (p1.vY - o.vY) + m.avM[7] * (p1.vZ - o.vZ);
    // The axis runs from point 0 to point 1, so s0 cannot lie beyond s1 and two tests are enough.
    // With ends at -2048 and 2048, a search at 3000 is pulled back to 2048.
    if (s < s0) s = s0;
    if (s > s1) s = s1;
    // The point lies on the line through the model's position, so points 0 and 1 must lie on the
    // model's forward axis for it to fall on the wire.
    const Vector3d P = {o.vX + m.avM[1] * s, o.vY + m.avM[4] * s, o.vZ + m.avM[7] * s};
    Math_VectorOp(&P, q, ptQTask);
}

static void Wire_GetActivateHandler(QTask*, void* pxContext) { *static_cast<int32*>(pxContext) = LEVELOBJECT_ACTIVATE_WIRE; }
static void Wire_ActivateHandler(QTask* ptQTask, void*) { W(ptQTask)->isInUse = 1; }
// Objects pass through a wire.
static void Wire_ObjectCollisionHandler(QTask*, void* pxContext) {
    if (pxContext) *static_cast<uint8*>(pxContext) = 0;
}

static void Wire_DeleteHandler(QTask* ptQTask) {
    Wire* w = W(ptQTask);
    // The lists and the script symbols let go of the wire before its model and expression are
    // released.
    LevelObject_LeaveLists(ptQTask, LEVELOBJECT_LIST(OBJECTLIST_ACTIVATABLE));
    LevelObject_SendRemoveSymbols(ptQTask);
    PlacedModel_Delete(&w->tRigid);
    LevelExpression_Free(&w->tUseable);
}

static void Wire_RegisterSymbolsHandler(QTask* ptQTask) {
    // The flag is shared with the remove handler, so both sides agree on whether the symbols are
    // currently registered.
    LevelObject_RegisterSymbols(ptQTask, &W(ptQTask)->isSymbolsRegistered, TASKTYPEDESC_TABLE(wire_atSymbols));
}
static void Wire_RemoveSymbolsHandler(QTask* ptQTask) {
    LevelObject_RemoveSymbols(ptQTask, &W(ptQTask)->isSymbolsRegistered, TASKTYPEDESC_TABLE(wire_atSymbols));
}
static void Wire_GetSaveListHandler(QTask*, void* pxContext) { *static_cast<ParamList**>(pxContext) = wire.ptSaveList; }

/*
==============================================================================
REGISTRATION
==============================================================================
*/
void Wire_RegisterTaskType(void) {
    static const ParamField atFields[] = {
        PARAM_FIELD("Start position", ObjectPos, Wire, tStart, PARAM_FLAGS_ALL),
        PARAM_FIELD("Stop position", ObjectPos, Wire, tStop, PARAM_FLAGS_ALL),
        PARAM_FIELD("Model", String16, Wire, zModel, PARAM_FLAGS_ALL),
        PARAM_FIELD("Useable expression", VarString, Wire, tUseable, PARAM_FLAGS_ALL),
    };
    // Not static, unlike the field table: several event ids are asked for at run time, and a later
    // registration must read them afresh.
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, Wire_CreateHandler},
        {QTASK_EVENT_RUN, Wire_RunHandler},
        {QTASK_EVENT_DELETE, Wire_DeleteHandler},
        {TaskParams_GetUpdateInternalDataEvent(), Wire_UpdateInternalDataHandler},
        {ObjectEvents_GetEvent(OBJECTEVENT_EVALUATE_ACTIVATE), Wire_EvaluateActivateHandler},
        {ObjectEvents_GetEvent(OBJECTEVENT_GET_ACTIVATE), Wire_GetActivateHandler},
        {ObjectEvents_GetEvent(OBJECTEVENT_ACTIVATE), Wire_ActivateHandler},
        {ObjectEvents_GetEvent(OBJECTEVENT_OBJECT_COLLISION_EVALUATE), Wire_ObjectCollisionHandler},
        {TaskFiles_GetRegisterLevelScriptSymbolsEvent(), Wire_RegisterSymbolsHandler},
        {TaskFiles_GetRemoveLevelScriptSymbolsEvent(), Wire_RemoveSymbolsHandler},
        {QTASK_EVENT_LINEOFSIGHT, (QTaskEventHandler) nullptr},
    };
    const TaskTypeDesc tDesc = {"Wire", (int32)sizeof(Wire), RigidDynCubeObj_GetType(), TASKTYPEDESC_TABLE(atFields),
                                TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_ALL, &wire.ptList};
    wire.eType = TaskTypeDesc_Register(&tDesc);
    // A negative result means there is no such event, and the link is skipped.
    const int32 eHole = QTask_FindEvent("CreateBulletHole", 1);
    if (eHole >= 0) QTask_LinkQTaskEventHandler(wire.eType, (uint16)eHole, (QTaskEventHandler) nullptr, __FILE__, __LINE__);
    if (Serialize_GetSerializeEvent() > QTASK_EVENT_CREATE) {
        static const ParamField atSave[] = {
            PARAM_FIELD("isInUse", Bool8, Wire, isInUse, PARAM_FLAGS_ALL),
            PARAM_FIELD("isLastInUse", Bool8, Wire, isLastInUse, PARAM_FLAGS_ALL),
        };
        // The parent's list is passed in so that the rigid model's saved fields go together with
        // the two use flags.
        wire.ptSaveList = LevelObject_NewSaveList(PlacedModel_GetParentSaveList(RigidDynCubeObj_GetType()),
                                                  TASKTYPEDESC_TABLE(atSave));
        QTask_LinkQTaskEventHandler(wire.eType, Serialize_GetSerializeParameterListEvent(), Wire_GetSaveListHandler,
                                    __FILE__, __LINE__);
    }
    Script_RegisterIntConstant("TASKTYPE_WIRE", wire.eType);
}

void Wire_UnregisterTaskType(void) {
    Script_UnregisterSymbol("TASKTYPE_WIRE");
    ParamList_Free(wire.ptSaveList);
    // Cleared so that no freed list is left behind if a later registration skips building one.
    wire.ptSaveList = nullptr;
    TaskTypeDesc_Unregister(&wire.eType);
}
