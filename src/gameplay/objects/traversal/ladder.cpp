// The ladder task type (see ladder.h): the list of ladders, the rung count, the offers from below
// and from above with the line-of-sight check, and the magic-object form. The list keeps creation
// order; a deleted ladder's followers move down one place.
#include "gameplay/objects/traversal/ladder.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "app/tasktypedesc.h"
#include "base/error.h"
#include "base/qmath.h"
#include "game/gameservices.h"
#include "gameplay/objects/frame/levelobject.h"
#include "gameplay/objects/lifts/placedmodel.h"
#include "gameplay/objects/traversal/sightfilter.h"
#include "script/script.h"
#include "world/world.h"
#include "world/worldquery.h"

// Offers ladders to an activation search and keeps them in a list where each ladder's nIndex is
// its position. Setting the model places the ladder and recounts its rungs, which decides whether
// it is offered at all. The evaluate handler tests the searcher from below and then from above,
// and Ladder_Choose writes the ladder into the search and the direction into isClimbDown.
// Ladder_RegisterTaskType makes the list and Ladder_UnregisterTaskType frees it, so ladders must
// be created and deleted between the two.
static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
    ParamList* ptList = nullptr;
    std::vector<Ladder*>* ptLadders = nullptr;
} ladder;

uint16 Ladder_GetTypeId(void) { return ladder.eType; }

static Ladder* Of(QTask* ptQTask) { return reinterpret_cast<Ladder*>(ptQTask); }
static QTask* T(Ladder* l) { return &l->tMagic.tRigid.tModelObj.tDynCubeObj.tQObj.tQTask; }
static ModelObj* M(Ladder* l) { return &l->tMagic.tRigid.tModelObj; }

// The order of the heights does not matter. A span of 8000 gives 6.51 and so 6 rungs, just enough
// to climb; 6000 gives 4.88 and so 4, too few.
int32 Ladder_CountRungs(float vHeight2, float vHeight3) {
    return Q_TruncToInt(fabsf(vHeight2 - vHeight3) / LADDER_RUNG_HEIGHT);
}

Ladder* Ladder_Get(int32 nIndex) {
    // The cast turns a negative index into a huge one, so a single comparison rejects both ends.
    // The list itself is null before registration and after unregistration.
    if (!ladder.ptLadders || (uint32)nIndex >= ladder.ptLadders->size()) return nullptr;
    return (*ladder.ptLadders)[(size_t)nIndex];
}
int32 Ladder_GetCount(void) { return ladder.ptLadders ? (int32)ladder.ptLadders->size() : 0; }

void Ladder_UpdateRungs(Ladder* l) {
    const Vector3 p2 = PlacedModel_GetPoint(&l->tMagic.tRigid, 2), p3 = PlacedModel_GetPoint(&l->tMagic.tRigid, 3);
    l->nRungs = Ladder_CountRungs(p2.vZ, p3.vZ);
    // Ladder_EvaluateActivateHandler reads this result through isClimbable and makes no offer when
    // it is 0.
    const int isClimbable = l->nRungs >= LADDER_MIN_RUNGS;
    // Only a ladder that shows a model is worth the warning: one still without is being made.
    if (!isClimbable && M(l)->ptModel)
        Error_Warning("Ladder: model '%.16s' has %d rungs (at least %d are climbed); the ladder is not climbable",
                      l->zModel, (int)l->nRungs, LADDER_MIN_RUNGS);
    l->isClimbable = (uint8)isClimbable;
}

/*
==============================================================================
HANDLERS
==============================================================================
*/
static void Ladder_CreateHandler(QTask* ptQTask, void* pxContext) {
    Ladder* l = Of(ptQTask);
    const MagicObjCreateInfo* R = static_cast<const MagicObjCreateInfo*>(pxContext);
    // Zeroed first because the copy below adds no terminator.
    memset(l->zModel, 0, sizeof(l->zModel));
    // Remembered because deletion and the enter event treat the two forms differently.
    l->isMagicForm = R ? 1 : 0;
    if (R) {
        // Kept as parameters so that Ladder_UpdateInternalDataHandler puts the ladder back in the
        // same place.
        l->tPositionParam = R->vWorldPosition;
        l->tOrientationParam = R->tWorldOrientation;
        // Takes at most 16 characters. A name of exactly 16 fills the field with no terminator, so
        // readers must pass the size along, as the warning's %.16s and PlacedModel_SetModel do.
        if (R->pzModel) memcpy(l->zModel, R->pzModel, strnlen(R->pzModel, LADDER_MODEL_SIZE));
        PlacedModel_CallTypeHandler(MagicObj_GetType(), QTASK_EVENT_CREATE, ptQTask, pxContext);
    } else {
        Matrix3_Identity(&l->tOrientationParam);
        l->tPositionParam = Vector3d{0, 0, 0};
        l->tMagic.ptOwner = nullptr;
        PlacedModel_Init(&l->tMagic.tRigid);
    }
    l->isClimbable = 1;  // until the model says otherwise
    l->isClimbDown = 0;
    LevelObject_JoinLists(ptQTask, LEVELOBJECT_LIST(OBJECTLIST_ACTIVATABLE));
    // Read before the push, when the size is still the place the new ladder will take.
    l->nIndex = (int32)ladder.ptLadders->size();
    ladder.ptLadders->push_back(l);
    Ladder_UpdateRungs(l);
}

static void Ladder_UpdateInternalDataHandler(QTask* ptQTask, void*) {
    Ladder* l = Of(ptQTask);
    // The model comes first because the rungs are measured between its points. The attachments
    // follow once position and orientation are both set, and the rungs are counted last.
    PlacedModel_SetModel(&l->tMagic.tRigid, l->zModel, LADDER_MODEL_SIZE, 1);
    PlacedModel_Move(&l->tMagic.tRigid, &l->tPositionParam);
    M(l)->tOrientation = l->tOrientationParam;
    RigidDynCubeObj_VisitAttachments(&l->tMagic.tRigid);
    ModelObj_Reattach(M(l));
    Ladder_UpdateRungs(l);
}

static void Ladder_DeleteHandler(QTask* ptQTask) {
    Ladder* l = Of(ptQTask);
    LevelObject_LeaveLists(ptQTask, LEVELOBJECT_LIST(OBJECTLIST_ACTIVATABLE));
    std::vector<Ladder*>& v = *ladder.ptLadders;
    for (size_t i = 0; i < v.size(); i++)
        if (v[i] == l) {
            v.erase(v.begin() + (ptrdiff_t)i);
            break;
        }
    // Restores nIndex as the position in the list: when ladder 1 of 0, 1, 2 goes, the former 2
    // becomes 1. An index kept elsewhere across a deletion may therefore name another ladder.
    for (size_t i = 0; i < v.size(); i++) v[i]->nIndex = (int32)i;
    // Mirrors the choice made on creation: only the magic form was set up by the MagicObj type.
    if (l->isMagicForm)
        PlacedModel_CallTypeHandlerNoContext(MagicObj_GetType(), QTASK_EVENT_DELETE, ptQTask);
    else
        PlacedModel_Delete(&l->tMagic.tRigid);
}

// A ladder blocks the AI's sight, unless it is one of the two tasks the trace leaves out.
static void Ladder_SightHandler(QTask* ptQTask, void* pxContext) {
    SightFilterRecord* ptRecord = static_cast<SightFilterRecord*>(pxContext);
    ptRecord->bResult = ptQTask != ptRecord->aptLeaveOut[0] && ptQTask != ptRecord->aptLeaveOut[1];
}

// Nothing between the activator's eye and the ladder's foot.
static int Ladder_IsInSight(Ladder* l, const Vector3d* ptEye) {
    World* ptWorld = M(l)->ptWorld;
    // Without a world there is nothing to trace against, so the ladder counts as in sight.
    if (!ptWorld) return 1;
    // The ladder leaves itself out; otherwise Ladder_SightHandler would have it block the trace to
    // its own position.
    SightFilterRecord tFilter = {1, {nullptr, T(l)}};
    LineOfSightResult tOut = {1.0f, nullptr};
    const int isFree = World_LineOfSight(ptWorld, ptEye, &M(l)->tDynCubeObj.tQObj.tPosition, SightFilter_GetEvent(),
                                         &tFilter, 0xFFFFFFFFu, 2, &tOut);
    // Full transmission is required as well: a trace that reports free but comes back below 1.0
    // counts as blocked.
    return isFree && tOut.vTransmission == 1.0f;
}

static void Ladder_Choose(Ladder* l, GameActivateSearch* q, int isClimbDown) {
    if (!Ladder_IsInSight(l, &q->tPosition)) {
        q->ptBest = nullptr;
        return;
    }
    q->ptBest = T(l);
    // Zero is the smallest angle there can be; it is written in place of the angle actually
    // measured.
    q->vBestAngle = 0.0f;
    // Changed only when the offer stands, so a blocked one leaves the earlier direction as it was.
    l->isClimbDown = (uint8)isClimbDown;
}

static void Ladder_EvaluateActivateHandler(QTask* ptQTask, void* pxContext) {
    Ladder* l = Of(ptQTask);
    GameActivateSearch* q = static_cast<GameActivateSearch*>(pxContext);
    if (!l->isClimbable) return;
    const float* m = M(l)->tOrientation.avM;  // axis j is column j
    const Vector3d& o = M(l)->tDynCubeObj.tQObj.tPosition;
    const double dx = q->tPosition.vX - o.vX, dy = q->tPosition.vY - o.vY, dz = q->tPosition.vZ - o.vZ;
    // The offset is split along the ladder's own axes: a is sideways and b is in front when
    // positive, behind when negative. With an identity orientation, an offset of (1000, 3000, 500)
    // gives a = 1000 and b = 3000. Lengths are 4096 units to the metre, so the 6144 below is 1.5
    // m.
    const double a = m[0] * dx + m[3] * dy + m[6] * dz;
    const double b = m[1] * dx + m[4] * dy + m[7] * dz;
    const Vector3d tTop = PlacedModel_GetPointPosition(&l->tMagic.tRigid, 1);
    // From below: in front (up to 1.5 m) or just behind (0.75 m), at most 0.7 m sideways, facing
    // the ladder within 45 degrees, between its foot and its top.
    if (((b >= 0.0 && b < 6144.0) || (b > -3072.0 && b < 0.0)) && fabs(b) < q->vMaxDistance && a > -2867.2 &&
        a < 2867.2) {
        // Behind the ladder the view is reversed, so one test serves both sides: from the front
        // the searcher must look against axis 1, from behind along it. Looking straight at the
        // ladder gives an angle of 0 either way.
        const float s = b < 0.0 ? -1.0f : 1.0f;
        const float* v = q->avOrientation;
        const double vx = s * v[1], vy = s * v[4], vz = s * v[7];
        const double vDot = -(vx * m[1] + vy * m[4] + vz * m[7]);
        const double vLength = sqrt(vx * vx + vy * vy + vz * vz);
        // Rounding can push the quotient slightly past 1, where acos has no result, hence the
        // clamp. A view of zero length gets the angle pi and so fails the 45 degree test.
        const double vAngle = vLength > 0.0 ? acos(fmax(-1.0, fmin(1.0, vDot / vLength))) : M_PI;
        if (vAngle < M_PI / 4.0 && q->tPosition.vZ < tTop.vZ && q->tPosition.vZ > o.vZ) {
            // Once the test from below has matched, the one from above is not tried, even if the
            // sight turns out to be blocked.
            Ladder_Choose(l, q, 0);
            return;
        }
    }
    // From above: behind the top point, offered like any point.
    const double vBehind = m[1] * (q->tPosition.vX - tTop.vX) + m[4] * (q->tPosition.vY - tTop.vY) +
                           m[7] * (q->tPosition.vZ - tTop.vZ);
    if (vBehind < 0.0 && Math_VectorOp(&tTop, q, ptQTask)) Ladder_Choose(l, q, 1);
}

static void Ladder_GetActivateHandler(QTask*, void* pxContext) {
    *static_cast<int32*>(pxContext) = LEVELOBJECT_ACTIVATE_LADDER;
}
static void Ladder_ActivateHandler(QTask*, void*) {}

// A ladder at a magic point is drawn with its owner, not by itself.
static void Ladder_EnterHandler(QTask* ptQTask, void* pxContext) {
    if (Of(ptQTask)->isMagicForm) return;
    // Goes to the RigidDynCubeObj handler directly, passing over MagicObj, the type named in the
    // ladder's descriptor.
    PlacedModel_CallTypeHandler(RigidDynCubeObj_GetType(), QTASK_EVENT_ENTER, ptQTask, pxContext);
}

/*
==============================================================================
REGISTRATION
==============================================================================
*/
void Ladder_RegisterTaskType(void) {
    // Made before the type is registered, since the create handler appends to it without a test.
    ladder.ptLadders = new std::vector<Ladder*>();
    // Room to start with, not a limit; the list grows beyond 32.
    ladder.ptLadders->reserve(32);
    static const ParamField atFields[] = {
        PARAM_FIELD("Model", String16, Ladder, zModel, PARAM_FLAGS_ALL),
        PARAM_FIELD("Position", ObjectPos, Ladder, tPositionParam, PARAM_FLAGS_ALL),
        PARAM_FIELD("Orientation", Real32x9, Ladder, tOrientationParam, PARAM_FLAGS_ALL),
    };
    // Built on each registration because the event ids are looked up at run time, unlike the fixed
    // field table above.
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, Ladder_CreateHandler},
        {QTASK_EVENT_DELETE, Ladder_DeleteHandler},
        {TaskParams_GetUpdateInternalDataEvent(), Ladder_UpdateInternalDataHandler},
        {ObjectEvents_GetEvent(OBJECTEVENT_EVALUATE_ACTIVATE), Ladder_EvaluateActivateHandler},
        {ObjectEvents_GetEvent(OBJECTEVENT_GET_ACTIVATE), Ladder_GetActivateHandler},
        {ObjectEvents_GetEvent(OBJECTEVENT_ACTIVATE), Ladder_ActivateHandler},
        {SightFilter_GetEvent(), Ladder_SightHandler},
        {QTASK_EVENT_ENTER, Ladder_EnterHandler},
    };
    const TaskTypeDesc tDesc = {"Ladder", (int32)sizeof(Ladder), MagicObj_GetType(), TASKTYPEDESC_TABLE(atFields),
                                TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_ALL, &ladder.ptList};
    ladder.eType = TaskTypeDesc_Register(&tDesc);
    Script_RegisterIntConstant("TASKTYPE_LADDER", ladder.eType);
}

void Ladder_UnregisterTaskType(void) {
    Script_UnregisterSymbol("TASKTYPE_LADDER");
    TaskTypeDesc_Unregister(&ladder.eType);
    // Frees only the list: it holds plain pointers and does not own the ladders.
    delete ladder.ptLadders;
    // Makes Ladder_Get answer null and Ladder_GetCount 0 from here on.
    ladder.ptLadders = nullptr;
}
