// The fence task type (see fence.h): the electric state from its expression, the hum while
// electric, the shock of humans that come within 0.6 m of the fence line, and the climbing offer
// of a fence that is not electric.
#include "gameplay/objects/traversal/fence.h"

#include <cmath>
#include <cstring>

#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "app/tasktypedesc.h"
#include "base/qmath.h"
#include "base/qreference.h"
#include "game/gameservices.h"
#include "gameplay/humans/humanmove.h"
#include "gameplay/objects/frame/levelobject.h"
#include "gameplay/objects/lifts/placedmodel.h"
#include "gameplay/objects/traversal/traversalslots.h"
#include "script/script.h"

// Runs a fence that either shocks or can be climbed, and defines the traversal slots through which
// it gets its hum. The update handler places the model and compiles the expression; the run
// handler then evaluates that expression into isElectric and starts or ends the hum to match. The
// notify handler shocks only while isElectric is set and the activation search offers a climb only
// while it is clear, so both follow the last run. Both measure in the fence's own axes, where
// model points 0 and 1 mark the ends of the line.
SLOTS_DEFINE(Traversal, TraversalSlots, TRAVERSAL_SLOTS)

// Within 0.6 m of the fence line, from 1 m below to 3 m above its origin.
#define FENCE_SHOCK_SIDE 2457.6
#define FENCE_SHOCK_BELOW -4096.0
#define FENCE_SHOCK_ABOVE 12288.0
#define FENCE_CLIMB_ANGLE 1.0471976  // 60 degrees

static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
    ParamList* ptList = nullptr;
} fence;

uint16 Fence_GetTypeId(void) { return fence.eType; }
int Fence_IsElectric(const Fence* f) { return f->isElectric != 0; }

// An unchecked cast: it relies on the handlers being linked to the Fence type alone.
static Fence* F(QTask* ptQTask) { return reinterpret_cast<Fence*>(ptQTask); }
static ModelObj* M(Fence* f) { return &f->tRigid.tModelObj; }

// A point in the fence's axes (first, second, third) relative to its position.
static void Fence_Local(Fence* f, const Vector3d* p, double* a, double* b, double* c) {
    // Multiplying by the columns undoes the fence's rotation. For a fence turned by 90 degrees, a
    // point 4096 units away along the world's second axis gives a = 4096 and b = 0: it lies 1 m
    // along the line.
    const float* m = M(f)->tOrientation.avM;
    const Vector3d& o = M(f)->tDynCubeObj.tQObj.tPosition;
    const double dx = p->vX - o.vX, dy = p->vY - o.vY, dz = p->vZ - o.vZ;
    *a = m[0] * dx + m[3] * dy + m[6] * dz;
    *b = m[1] * dx + m[4] * dy + m[7] * dz;
    *c = m[2] * dx + m[5] * dy + m[8] * dz;
}

// Builds a pure turn about the third axis, so a tilt in the old orientation is lost.
static void Fence_Turn(Fence* f) {
    Matrix3* m = &M(f)->tOrientation;
    const float c = cosf(f->vGamma), s = sinf(f->vGamma);
    *m = Matrix3{{c, -s, 0, s, c, 0, 0, 0, 1}, 0};
}

static void Fence_StartHum(Fence* f) {
    const TraversalSlots* ptSlots = Traversal_GetSlots();
    // An empty slot means a silent fence; the shock does not depend on the hum.
    if (!ptSlots->pfCreateHum) return;
    const Vector3 p0 = PlacedModel_GetPoint(&f->tRigid, 0), p1 = PlacedModel_GetPoint(&f->tRigid, 1);
    // The middle of the line, 8192 units (2 m) up, still in the fence's axes.
    const Vector3 tLocal = {(p0.vX + p1.vX) * 0.5f, 0.0f, 8192.0f};
    Vector3 w;
    ModelObj_MulVector(&w, &M(f)->tOrientation, &tLocal);
    const Vector3d& o = M(f)->tDynCubeObj.tQObj.tPosition;
    const Vector3d tCentre = {o.vX + w.vX, o.vY + w.vY, o.vZ + w.vZ};
    // Sizes are in metres here, not world units. End points at -8192 and 8192 give a half length
    // of 2 m, and with the margin 3.5. The fabsf makes the order of the two points irrelevant
    // here, while the shock and climb tests need point 0 to have the smaller coordinate.
    const Vector3 tSize = {fabsf(p1.vX - p0.vX) * 0.5f / 4096.0f + 1.5f, 1.75f, 2.0f};
    QTask* ptHum = ptSlots->pfCreateHum(&f->tRigid.tModelObj.tDynCubeObj.tQObj.tQTask, "elfence_loop", 10.0f,
                                        &M(f)->tOrientation, &tCentre, &tSize);
    // When no hum was made ptHum stays null, and the next run tries again while the fence is
    // electric.
    if (ptHum) f->ptHum = QTaskRef_New(ptHum, __FILE__, __LINE__);
}

/*
==============================================================================
HANDLERS
==============================================================================
*/
static void Fence_CreateHandler(QTask* ptQTask, void*) {
    Fence* f = F(ptQTask);
    // Fence_DeleteHandler has to leave the same two lists.
    LevelObject_JoinLists(ptQTask, LEVELOBJECT_LIST(OBJECTLIST_ACTIVATABLE) | LEVELOBJECT_LIST(OBJECTLIST_PROXIMITY));
    PlacedModel_Init(&f->tRigid);
    ModelObj_Reattach(M(f));
    f->tPositionParam = Vector3d{0, 0, 0};
    f->vGamma = 0.0f;
    memset(f->zModel, 0, sizeof(f->zModel));
    f->isElectric = 0;
    f->isClimbable = 1;
    f->tElectric = LevelExpression{};
    f->ptHum = nullptr;
}

static void Fence_UpdateInternalDataHandler(QTask* ptQTask, void*) {
    Fence* f = F(ptQTask);
    PlacedModel_SetModel(&f->tRigid, f->zModel, FENCE_MODEL_SIZE, 1);
    PlacedModel_Move(&f->tRigid, &f->tPositionParam);
    Fence_Turn(f);
    // Reattached last, once model, position and heading are all final.
    ModelObj_Reattach(M(f));
    LevelExpression_Compile(&f->tElectric, ptQTask);
}

static void Fence_RunHandler(QTask* ptQTask) {
    Fence* f = F(ptQTask);
    // A fence without an expression is not electric. The value is truncated before the test, so
    // 0.5 counts as off and 1 or -1 as on.
    f->isElectric = LevelExpression_IsSet(&f->tElectric)
                        ? (uint8)(Q_TruncToInt(LevelExpression_Evaluate(&f->tElectric, ptQTask)) != 0)
                        : 0;
    // The reference can outlive the hum task and then reads null, so both have to be checked.
    const int isHumming = f->ptHum && QReference_GetObjectOrNull(f->ptHum);
    if (f->isElectric && !isHumming) {
        // The dead reference goes back to its pool first, because Fence_StartHum overwrites the
        // pointer.
        if (f->ptHum) QReference_DeleteAndClear(&f->ptHum, &QTask_tQTaskRefMemPool);
        Fence_StartHum(f);
    } else if (!f->isElectric && f->ptHum) {
        // Here the hum task itself is ended, not just the reference to it.
        QTaskRef_DeleteTask(&f->ptHum);
    }
    // The hum is a child of the fence and gets its run event through this call.
    QTask_TriggerOptionalEventOnEachChildNoContext(ptQTask, QTASK_EVENT_RUN);
}

static void Fence_NotifyHandler(QTask* ptQTask, void* pxContext) {
    Fence* f = F(ptQTask);
    const HumanNotifyRecord* ptRecord = static_cast<const HumanNotifyRecord*>(pxContext);
    if (!f->isElectric || !ptRecord || !ptRecord->ptHuman) return;
    double a, b, c;
    Fence_Local(f, &ptRecord->tPosition, &a, &b, &c);
    const Vector3 p0 = PlacedModel_GetPoint(&f->tRigid, 0), p1 = PlacedModel_GetPoint(&f->tRigid, 1);
    // The line is lengthened by the shock distance at both ends: with points at -8192 and 8192 the
    // range is -10649.6 to 10649.6. There is no pause between shocks here; each notification
    // inside the box triggers one.
    if (a > p0.vX - FENCE_SHOCK_SIDE && a < p1.vX + FENCE_SHOCK_SIDE && fabs(b) < FENCE_SHOCK_SIDE &&
        c > FENCE_SHOCK_BELOW && c < FENCE_SHOCK_ABOVE)
        QTask_TriggerOptionalQTaskEventNoContext(reinterpret_cast<QTask*>(ptRecord->ptHuman),
                                                 ObjectEvents_GetEvent(OBJECTEVENT_ELECTRIC_DAMAGE));
}

static void Fence_EvaluateActivateHandler(QTask* ptQTask, void* pxContext) {
    Fence* f = F(ptQTask);
    GameActivateSearch* q = static_cast<GameActivateSearch*>(pxContext);
    if (f->isElectric || !f->isClimbable) return;
    double a, b, c;
    Fence_Local(f, &q->tPosition, &a, &b, &c);
    const Vector3 p0 = PlacedModel_GetPoint(&f->tRigid, 0), p1 = PlacedModel_GetPoint(&f->tRigid, 1);
    // Unlike the shock, the climb has no margin beyond the ends, and the height c is not tested.
    if (!(fabs(b) < q->vMaxDistance) || !(a > p0.vX && a < p1.vX)) return;
    // The fence's second axis, turned to point from the activator towards the fence.
    const float* m = M(f)->tOrientation.avM;
    // A positive b puts the activator on the positive side of the second axis, so the way to the
    // fence is along the negative axis.
    const double s = b > 0.0 ? -1.0 : 1.0;
    const float* v = q->avOrientation;
    const double vDot = s * (v[1] * m[1] + v[4] * m[4] + v[7] * m[7]);
    // Only the activator's axis is normalized, as Fence_Turn already makes the fence's axis unit
    // length.
    const double vLength = sqrt((double)v[1] * v[1] + (double)v[4] * v[4] + (double)v[7] * v[7]);
    // Rounding can push the cosine slightly past 1, where acos gives NaN and the climb would be
    // refused; the clamp prevents that. Facing 45 degrees off the fence passes, looking along it
    // at 90 degrees does not.
    if (vLength <= 0.0 || !(acos(fmax(-1.0, fmin(1.0, vDot / vLength))) < FENCE_CLIMB_ANGLE)) return;
    q->ptBest = ptQTask;
    // Stores 0 instead of the measured angle, and does not compare with a candidate found earlier.
    q->vBestAngle = 0.0f;
}

static void Fence_GetActivateHandler(QTask*, void* pxContext) { *static_cast<int32*>(pxContext) = LEVELOBJECT_ACTIVATE_FENCE; }
// Activation changes nothing in the fence; Fence_GetActivateHandler only reports which kind of
// object it is.
static void Fence_ActivateHandler(QTask*, void*) {}

static void Fence_UpdateAttachmentHandler(QTask* ptQTask) {
    Fence* f = F(ptQTask);
    // The base type's handler goes first, since the heading and position below are read back from
    // the model.
    PlacedModel_CallTypeHandlerNoContext(RigidDynCubeObj_GetType(), ModelObj_GetUpdateAttachmentEvent(), ptQTask);
    const float* m = M(f)->tOrientation.avM;
    // Reads the sine and cosine where Fence_Turn puts them. The angle comes back between -pi and
    // pi, so a Gamma of 3pi/2 returns as -pi/2.
    f->vGamma = atan2f(m[3], m[0]);
    Fence_Turn(f);
    // Keeps the parameter in step, or the next internal update would move the fence back to its
    // old place.
    f->tPositionParam = M(f)->tDynCubeObj.tQObj.tPosition;
}

static void Fence_DeleteHandler(QTask* ptQTask) {
    Fence* f = F(ptQTask);
    LevelObject_LeaveLists(ptQTask, LEVELOBJECT_LIST(OBJECTLIST_ACTIVATABLE) | LEVELOBJECT_LIST(OBJECTLIST_PROXIMITY));
    // The hum is a child and goes with the fence; only the reference is ours.
    if (f->ptHum) QReference_DeleteAndClear(&f->ptHum, &QTask_tQTaskRefMemPool);
    LevelExpression_Free(&f->tElectric);
    PlacedModel_Delete(&f->tRigid);
}

/*
==============================================================================
REGISTRATION
==============================================================================
*/
void Fence_RegisterTaskType(void) {
    static const ParamField atFields[] = {
        PARAM_FIELD("Position", ObjectPos, Fence, tPositionParam, PARAM_FLAGS_ALL),
        PARAM_FIELD("Gamma", Angle, Fence, vGamma, PARAM_FLAGS_ALL),
        PARAM_FIELD("Model", String16, Fence, zModel, PARAM_FLAGS_ALL),
        PARAM_FIELD("Climbable", Bool8, Fence, isClimbable, PARAM_FLAGS_ALL),
        PARAM_FIELD("Electric Expression", VarString, Fence, tElectric, PARAM_FLAGS_ALL),
    };
    // Filled at each registration because the event numbers are only known at run time.
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, Fence_CreateHandler},
        {QTASK_EVENT_RUN, Fence_RunHandler},
        {QTASK_EVENT_DELETE, Fence_DeleteHandler},
        {TaskParams_GetUpdateInternalDataEvent(), Fence_UpdateInternalDataHandler},
        {ObjectEvents_GetEvent(OBJECTEVENT_NOTIFY), Fence_NotifyHandler},
        {ObjectEvents_GetEvent(OBJECTEVENT_EVALUATE_ACTIVATE), Fence_EvaluateActivateHandler},
        {ObjectEvents_GetEvent(OBJECTEVENT_GET_ACTIVATE), Fence_GetActivateHandler},
        {ObjectEvents_GetEvent(OBJECTEVENT_ACTIVATE), Fence_ActivateHandler},
        {ModelObj_GetUpdateAttachmentEvent(), Fence_UpdateAttachmentHandler},
    };
    // RigidDynCubeObj has to be registered before this, as its type number is taken here as the
    // parent.
    const TaskTypeDesc tDesc = {"Fence", (int32)sizeof(Fence), RigidDynCubeObj_GetType(), TASKTYPEDESC_TABLE(atFields),
                                TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_ALL, &fence.ptList};
    fence.eType = TaskTypeDesc_Register(&tDesc);
    Script_RegisterIntConstant("TASKTYPE_FENCE", fence.eType);
}

void Fence_UnregisterTaskType(void) {
    Script_UnregisterSymbol("TASKTYPE_FENCE");
    TaskTypeDesc_Unregister(&fence.eType);
}
