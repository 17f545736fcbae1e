// The lift and floor task types (see lift.h): the start floor, requests while standing, the trip
// step with its slow-down over the last tenth, the placement between the trip's two floors, the
// sounds and the level script symbols. A lift only ever refers to Floor tasks: the start floor
// named by level task id must be one.
#include "gameplay/objects/lifts/lift.h"

#include <cmath>
#include <cstring>

#include "app/levelqtaskid.h"
#include "app/serialize.h"
#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "app/tasktypedesc.h"
#include "base/qmath.h"
#include "base/qreference.h"
#include "base/quaternion.h"
#include "gameplay/objects/frame/levelobject.h"
#include "gameplay/objects/lifts/liftclock.h"
#include "gameplay/objects/lifts/placedmodel.h"
#include "render/mtp.h"
#include "sound/soundsys.h"
#include "world/editorrigidobj.h"
#include "world/world.h"

// Moves a platform along a row of marker tasks. A run on a new tick evaluates three level
// expressions, may turn a request into a trip between neighbouring floors, and advances vPos, from
// which the placement is interpolated. The floor reference, the two trip ends and vPos are the
// shared state: loading sets them to a lift standing at its start floor, a request rewrites them
// and the step works them off. Comparing the moving flag with its value from the tick before gives
// the start and stop flags, which choose the sound. Registration must fill the type ids before a
// handler looks for floors.
static struct {
    uint16 eLift = QTASK_TYPE_UNDEFINED;
    uint16 eFloor = QTASK_TYPE_UNDEFINED;
    ParamList* ptList = nullptr;
    ParamList* ptFloorList = nullptr;
    // Stays null when registration finds no serialize event; otherwise it is built there and freed
    // in Lift_UnregisterTaskType.
    ParamList* ptSaveList = nullptr;
} lift;

// Gives QTASK_TYPE_UNDEFINED until Lift_RegisterTaskType has run.
uint16 Lift_GetTypeId(void) { return lift.eLift; }
uint16 LiftFloor_GetTypeId(void) { return lift.eFloor; }

// The cast needs the task to sit at the very start of Lift, so tRigid has to stay its first
// member.
static Lift* L(QTask* ptQTask) { return reinterpret_cast<Lift*>(ptQTask); }
static QTask* T(Lift* l) { return &l->tRigid.tModelObj.tDynCubeObj.tQObj.tQTask; }
static ModelObj* M(Lift* l) { return &l->tRigid.tModelObj; }

// The register and the remove handler both walk this one table, so a symbol added here is covered
// on both sides.
static const LevelObjectSymbol lift_atSymbols[] = {
    LEVELOBJECT_SYMBOL(Lift, nInactive), LEVELOBJECT_SYMBOL(Lift, nCurrentFloor), LEVELOBJECT_SYMBOL(Lift, isMoving),
    LEVELOBJECT_SYMBOL(Lift, isStart),   LEVELOBJECT_SYMBOL(Lift, isStop),
};

// The floor is held through a reference, not a raw pointer, so the result can be null even when
// ptActiveFloor is set. Callers test the returned floor, not the field.
LiftFloor* Lift_GetActiveFloor(const Lift* ptLift) {
    if (!ptLift->ptActiveFloor) return nullptr;
    return static_cast<LiftFloor*>(QReference_GetObjectOrNull(ptLift->ptActiveFloor));
}

// Gives up the old reference before storing a new one, so the lift holds at most one. Only the
// reference is released, the floor task itself stays; passing null just clears.
static void Lift_SetActiveFloor(Lift* l, LiftFloor* ptFloor) {
    if (l->ptActiveFloor) QReference_DeleteAndClear(&l->ptActiveFloor, &QTask_tQTaskRefMemPool);
    if (ptFloor) l->ptActiveFloor = QTaskRef_New(&ptFloor->tQTask, __FILE__, __LINE__);
}

static void Lift_DeleteSound(Lift* l) {
    if (l->ptRunningSound) QTaskRef_DeleteTask(&l->ptRunningSound);
}

// Overwrites ptRunningSound without releasing it, so callers run Lift_DeleteSound first. zName
// must point at a full LIFT_SOUND_SIZE field, because that many bytes are copied whatever the
// length of the name.
static void Lift_PlaySound(Lift* l, const char* zName) {
    // The extra zero byte ends a name that fills all 32 bytes of its field.
    char z[LIFT_SOUND_SIZE + 1] = {};
    memcpy(z, zName, LIFT_SOUND_SIZE);
    // An empty name creates no sound and leaves the reference as it was, which is null after
    // Lift_DeleteSound.
    QTask* ptSound = z[0] ? SoundSys_CreateSound(z, T(l)) : nullptr;
    if (ptSound) l->ptRunningSound = QTaskRef_New(ptSound, __FILE__, __LINE__);
}

// Between the trip's two floors at vPos; at "Start Position" without an active floor.
static void Lift_Place(Lift* l) {
    // These values stand when there is no active floor; they then come from the object file, as no
    // floor has written over them.
    Vector3d tPosition = l->tStartPos;
    Matrix3 tOrientation = l->tStartOrientation;
    if (Lift_GetActiveFloor(l)) {
        const double v = l->vPos;
        // Linear blend in doubles: with vPos 0.25, a start Z of 0 and a stop Z of 8192 the lift is
        // at Z 2048.
        tPosition = Vector3d{l->tStartPos.vX + (l->tStopPos.vX - l->tStartPos.vX) * v,
                             l->tStartPos.vY + (l->tStopPos.vY - l->tStartPos.vY) * v,
                             l->tStartPos.vZ + (l->tStopPos.vZ - l->tStartPos.vZ) * v};
        // The turn is blended as quaternions by the same vPos, so turning and travelling begin and
        // end together.
        Quaternion a, b, q;
        Math_QuatFromMatrix(&a, &l->tStartOrientation);
        Math_QuatFromMatrix(&b, &l->tStopOrientation);
        Math_QuatSlerp(&q, &a, &b, l->vPos);
        q.nCount = 0;
        Matrix3_FromQuaternion(&tOrientation, &q);
    }
    // PlacedModel_Move takes just a position, so the orientation has to be written here
    // separately.
    M(l)->tOrientation = tOrientation;
    PlacedModel_Move(&l->tRigid, &tPosition);
}

// Also runs while the lift stands at a floor. There vPos is 1, the speed drops to 0.001, the clamp
// puts vPos back to 1 and the result is 0, which is how the run handler learns that the trip is
// over.
int Lift_TripStep(Lift* l) {
    const double dx = l->tStopPos.vX - l->tStartPos.vX, dy = l->tStopPos.vY - l->tStartPos.vY,
                 dz = l->tStopPos.vZ - l->tStartPos.vZ;
    // The length turns metres per second into a fraction of the trip per tick, with 4096 units to
    // the metre and 30 ticks to the second. For 5 m/s over 40960 units that is 5 * 4096 / 30 /
    // 40960, about 0.0167, or some 60 ticks at full speed.
    const double vLength = sqrt(dx * dx + dy * dy + dz * dz);
    // Two floors at one place are a trip of one tick (the target would be infinite).
    const float vTarget = vLength > 0.0 ? (float)(l->vMaxSpeed * 4096.0 * (1.0 / 30.0) / vLength) : 1.0f;
    const float vRest = fabsf(1.0f - l->vPos);
    if (vRest < 0.1f) {
        // The factor 10 makes the slow-down join the cruising speed: at a rest of 0.1 it gives
        // vTarget, at 0.05 half of it.
        l->vSpeed = vRest * vTarget * 10.0f;
        // Without this lower limit the speed would shrink along with the rest and vPos would creep
        // towards 1 without a proper arrival.
        if (l->vSpeed < 0.001f) l->vSpeed = 0.001f;
    } else if (vTarget > l->vSpeed) {
        // The default step of 0.99 is far above a usual target such as 0.0167, so the clamp below
        // brings the lift to full speed on its first tick. A small step, say 0.001, gives a
        // gradual start.
        l->vSpeed += l->vSpeedInertia;
        // Stops the speed from overshooting; otherwise a large step would make it swing above and
        // below the target from tick to tick.
        if (l->vSpeed > vTarget) l->vSpeed = vTarget;
    } else if (vTarget < l->vSpeed) {
        l->vSpeed -= l->vSpeedInertia;
        if (l->vSpeed < vTarget) l->vSpeed = vTarget;
    }
    const float vBefore = l->vPos;
    l->vPos += l->vSpeed;
    // The exact 1 matters: the next step ends on the same value, so the comparison at the end sees
    // no change.
    if (l->vPos > 1.0f) l->vPos = 1.0f;
    Lift_Place(l);
    // Comes after the placement, so the attachments are visited with the lift at its new position.
    RigidDynCubeObj_VisitAttachments(&l->tRigid);
    return l->vPos != vBefore;
}

// The value of an expression truncated, or the default when it is not set.
static int32 Lift_Value(LevelExpression* ptExpression, QTask* ptOwner, int32 nDefault) {
    // Truncation means a result of 0.9 counts as 0, so an expression has to reach 1 to be taken as
    // yes.
    return LevelExpression_IsSet(ptExpression) ? Q_TruncToInt(LevelExpression_Evaluate(ptExpression, ptOwner)) : nDefault;
}

/*
==============================================================================
LIFT HANDLERS
==============================================================================
*/
static void Lift_CreateHandler(QTask* ptQTask, void*) {
    Lift* l = L(ptQTask);
    // Must be null before the first Lift_SetActiveFloor, which releases whatever it finds here.
    l->ptActiveFloor = nullptr;
    // Has to come before the position and orientation are read below as the last placement.
    PlacedModel_Init(&l->tRigid);
    l->tStartPos = l->tStopPos = Vector3d{0, 0, 0};
    Matrix3_Identity(&l->tOriginalOrientation);
    l->tStartOrientation = l->tStopOrientation = l->tOriginalOrientation;
    memset(l->zModel, 0, sizeof(l->zModel));
    l->vPos = l->vSpeed = 0.0f;
    l->vMaxSpeed = 5.0f;
    l->vSpeedInertia = 0.99f;
    l->nInactive = 0;
    l->tFloorUp = l->tFloorDown = l->tCanStart = LevelExpression{};
    l->tLastPosition = M(l)->tDynCubeObj.tQObj.tPosition;
    l->tLastOrientation = M(l)->tOrientation;
    l->isSymbolsRegistered = 0;
    l->isMovingLastFrame = l->isMoving = l->isStart = l->isStop = 0;
    // Matches the value an unset "Can start" yields, so the first run does not see a change of
    // permission.
    l->isLastCanStart = 1;
    memset(l->zStartSound, 0, sizeof(l->zStartSound));
    memset(l->zStopSound, 0, sizeof(l->zStopSound));
    memset(l->zMoveSound, 0, sizeof(l->zMoveSound));
    l->ptRunningSound = nullptr;
    // Differs from tick 0, so a first run on that tick is still taken as new.
    l->nLastRunTick = -1;
    l->nStartFloorTaskId = 0;
    l->nCurrentFloor = l->nFloorCache = 0;
    ModelObj_Reattach(M(l));
}

// The start floor: the first Floor child, or the Floor the level task id names (none when the id
// names nothing or a task of another type).
static LiftFloor* Lift_FindStartFloor(Lift* l, int32* pnIndex) {
    *pnIndex = 0;
    // The default id 0 ends up here, with index 0 for the first Floor child.
    if (l->nStartFloorTaskId < 1)
        return reinterpret_cast<LiftFloor*>(QTask_GetFirstChildOfType(T(l), lift.eFloor));
    // Level task ids from 1 to 4095 are looked up; anything larger counts as naming nothing.
    QTask* ptTask = l->nStartFloorTaskId < 4096 ? LevelQTaskID_GetTask(l->nStartFloorTaskId) : nullptr;
    if (!ptTask || QTask_GetType(ptTask) != lift.eFloor) return nullptr;
    // The index is the number of Floor siblings before the named one, so naming the third floor
    // gives 2.
    for (QTask* p = QTask_GetPrevSiblingOfType(ptTask, lift.eFloor); p; p = QTask_GetPrevSiblingOfType(p, lift.eFloor))
        (*pnIndex)++;
    return reinterpret_cast<LiftFloor*>(ptTask);
}

// Puts the lift into its standing state from the loaded parameters. It does not read its context,
// which lets the floor handler call it directly with null.
static void Lift_UpdateInternalDataHandler(QTask* ptQTask, void*) {
    Lift* l = L(ptQTask);
    // The final 0 means that a model name which finds nothing clears the model instead of keeping
    // the old one.
    PlacedModel_SetModel(&l->tRigid, l->zModel, LIFT_MODEL_SIZE, 0);
    l->nInactive = 0;
    l->vSpeed = 0.0f;
    // The three expressions are compiled here, before the run handler evaluates them.
    LevelExpression_Compile(&l->tFloorDown, ptQTask);
    LevelExpression_Compile(&l->tFloorUp, ptQTask);
    LevelExpression_Compile(&l->tCanStart, ptQTask);
    int32 nIndex = 0;
    LiftFloor* ptStart = Lift_FindStartFloor(l, &nIndex);
    l->nCurrentFloor = ptStart ? nIndex : 0;
    Lift_SetActiveFloor(l, ptStart);
    l->nFloorCache = l->nCurrentFloor;
    if (ptStart) {
        // Both trip ends on one floor together with vPos 1 describe a finished trip, so the next
        // step leaves the lift where it is. This replaces the "Start Position" read from the file.
        l->tStartPos = l->tStopPos = ptStart->tPosition;
        l->tStartOrientation = l->tStopOrientation = ptStart->tOrientation;
        l->vPos = 1.0f;
    }
    Lift_Place(l);
    // Taken after the placement, so putting the lift on its floor does not show up as movement
    // since the last tick.
    l->tLastPosition = M(l)->tDynCubeObj.tQObj.tPosition;
    l->tLastOrientation = M(l)->tOrientation;
    l->isStart = l->isStop = 0;
    l->isLastCanStart = 1;
    ModelObj_Reattach(M(l));
    RigidDynCubeObj_VisitAttachments(&l->tRigid);
}

// Requests are taken only while standing. When "Floor up" and "Floor down" are both set on one
// tick, "Floor up" wins: the trip goes up when there is a floor above, and only otherwise down.
static void Lift_TakeRequest(Lift* l, int32 nUp, int32 nDown) {
    // The floor number catches up here, on the first standing tick after a trip. Going up from
    // floor 1, nFloorCache becomes 2 at once while nCurrentFloor stays 1 until this line runs
    // again.
    l->nCurrentFloor = l->nFloorCache;
    LiftFloor* ptActive = Lift_GetActiveFloor(l);
    if (!ptActive) return;
    QTask* ptDestination = nullptr;
    if (nUp) {
        // Up means the next Floor sibling and down the previous one; heights are not compared, so
        // the order of the children decides the route.
        ptDestination = QTask_GetNextSiblingOfType(&ptActive->tQTask, lift.eFloor);
        if (ptDestination) l->nFloorCache++;
    }
    // With three floors and both requests set at floor 2, no next floor exists and the lift goes
    // to floor 1. With just "Floor up" set there, nothing happens.
    if (!ptDestination && nDown) {
        ptDestination = QTask_GetPrevSiblingOfType(&ptActive->tQTask, lift.eFloor);
        if (ptDestination) l->nFloorCache--;
    }
    if (!ptDestination) return;
    LiftFloor* ptStop = reinterpret_cast<LiftFloor*>(ptDestination);
    // The trip's ends are copied from the floors once, at departure, so the step does not look at
    // the floors' positions again.
    l->tStartPos = ptActive->tPosition;
    l->tStartOrientation = ptActive->tOrientation;
    Lift_SetActiveFloor(l, ptStop);
    l->tStopPos = ptStop->tPosition;
    l->tStopOrientation = ptStop->tOrientation;
    // Starts the trip; with vPos left at 1 the step would take the lift as already arrived.
    l->vPos = 0.0f;
}

static void Lift_RunHandler(QTask* ptQTask) {
    Lift* l = L(ptQTask);
    // A repeated run in the same tick ends here; otherwise the trip would advance twice and the
    // one-tick start and stop flags would be lost.
    if (!LiftClock_IsNewTick(&l->nLastRunTick)) return;
    QTask_TriggerOptionalEventOnEachChildNoContext(ptQTask, QTASK_EVENT_RUN);
    // Unset expressions yield 1 here and 0 for the two requests, so a lift without expressions may
    // move but is not asked to.
    const int32 nCanStart = Lift_Value(&l->tCanStart, ptQTask, 1);
    const int32 nUp = Lift_Value(&l->tFloorUp, ptQTask, 0);
    const int32 nDown = Lift_Value(&l->tFloorDown, ptQTask, 0);
    // isMoving still holds the result of the previous tick. A request that comes during a trip is
    // evaluated and dropped, not queued.
    if (!l->isMoving) Lift_TakeRequest(l, nUp, nDown);
    // The old state and placement must be saved before the step below changes them.
    l->isMovingLastFrame = l->isMoving;
    l->tLastPosition = M(l)->tDynCubeObj.tQObj.tPosition;
    l->tLastOrientation = M(l)->tOrientation;
    // Without an active floor there is no trip: the lift sits at its start placement.
    l->isMoving = nCanStart && Lift_GetActiveFloor(l) ? (uint8)Lift_TripStep(l) : 0;
    // Both flags last one tick. The arriving step still counts as moving because vPos changed, so
    // isStop is set on the tick after it.
    l->isStop = l->isMovingLastFrame && !l->isMoving;
    l->isStart = !l->isMovingLastFrame && l->isMoving;
    if (l->isStart) {
        Lift_DeleteSound(l);
        Lift_PlaySound(l, l->zStartSound);
    } else if (l->isMoving) {
        // The start sound is left to play out: the move sound begins once the reference is empty
        // or its sound is gone, and begins again the same way when it ends.
        if (!l->ptRunningSound || !QReference_GetObjectOrNull(l->ptRunningSound)) {
            Lift_DeleteSound(l);
            Lift_PlaySound(l, l->zMoveSound);
        }
    } else if (l->isStop) {
        Lift_DeleteSound(l);
        Lift_PlaySound(l, l->zStopSound);
    }
    // A lift that has arrived has vPos 1, so the count stays 0 there. It rises at vPos 0, for
    // example for a lift without floors.
    if (l->vPos == 0.0f && !l->isMoving && nCanStart == l->isLastCanStart)
        l->nInactive++;
    else
        l->nInactive = 0;
    l->isLastCanStart = (uint8)nCanStart;
}

static void Lift_DeleteHandler(QTask* ptQTask) {
    Lift* l = L(ptQTask);
    // Drops the reference only; the floor is a task of its own and is not deleted here.
    Lift_SetActiveFloor(l, nullptr);
    Lift_DeleteSound(l);
    LevelObject_SendRemoveSymbols(ptQTask);
    LevelExpression_Free(&l->tFloorUp);
    LevelExpression_Free(&l->tFloorDown);
    LevelExpression_Free(&l->tCanStart);
    PlacedModel_Delete(&l->tRigid);
}

static void Lift_UpdateAttachmentHandler(QTask* ptQTask) {
    QTask_TriggerOptionalEventOnEachChildNoContext(ptQTask, ModelObj_GetUpdateAttachmentEvent());
    // Recomputes the placement from vPos without advancing it, so this event may come several
    // times in one tick without speeding up the trip.
    Lift_Place(L(ptQTask));
}

static void Lift_DeSerializeHandler(QTask* ptQTask, void* pxContext) {
    // The handler linked for this type calls the base type's one itself, so the base part is read
    // before the lift acts.
    PlacedModel_CallTypeHandler(RigidDynCubeObj_GetType(), Serialize_GetDeSerializeEvent(), ptQTask, pxContext);
    // The sound is not in the save list. Dropping the one from before the load lets the next run
    // start a move sound if the restored lift keeps moving.
    Lift_DeleteSound(L(ptQTask));
}

static void Lift_GetSaveListHandler(QTask*, void* pxContext) { *static_cast<ParamList**>(pxContext) = lift.ptSaveList; }

static void Lift_RegisterSymbolsHandler(QTask* ptQTask) {
    LevelObject_RegisterSymbols(ptQTask, &L(ptQTask)->isSymbolsRegistered, TASKTYPEDESC_TABLE(lift_atSymbols));
}
static void Lift_RemoveSymbolsHandler(QTask* ptQTask) {
    LevelObject_RemoveSymbols(ptQTask, &L(ptQTask)->isSymbolsRegistered, TASKTYPEDESC_TABLE(lift_atSymbols));
}

/*
==============================================================================
FLOOR HANDLERS
==============================================================================
*/
static void LiftFloor_CreateHandler(QTask* ptQTask, void*) {
    LiftFloor* f = reinterpret_cast<LiftFloor*>(ptQTask);
    f->tPosition = Vector3d{0, 0, 0};
    Matrix3_Identity(&f->tOrientation);
}

// A floor holds plain values and has nothing of its own to release.
static void LiftFloor_DeleteHandler(QTask*) {}

// Editing a floor puts its lift back on the start floor.
static void LiftFloor_UpdateInternalDataHandler(QTask* ptQTask, void*) {
    QTask* ptLift = QTask_GetParentDerivedFrom(ptQTask, lift.eLift);
    // A floor that is not below a lift is left alone.
    if (ptLift) Lift_UpdateInternalDataHandler(ptLift, nullptr);
}

/*
==============================================================================
REGISTRATION
==============================================================================
*/
static int32 Lift_TaskRefType(void) { return ParamType_Find("SerializeQTaskRef"); }

void Lift_RegisterTaskType(void) {
    static const ParamField atFields[] = {
        PARAM_FIELD("Model", String16, Lift, zModel, PARAM_FLAGS_ALL),
        PARAM_FIELD("Start floor task ID", Int32, Lift, nStartFloorTaskId, PARAM_FLAGS_ALL),
        PARAM_FIELD_RANGE("Max speed", Real32, Lift, vMaxSpeed, PARAM_FLAGS_ALL, 0, 10000),
        PARAM_FIELD_RANGE("Speed inertia", Real32, Lift, vSpeedInertia, PARAM_FLAGS_ALL, 0, 1),
        PARAM_FIELD("Floor down", VarString, Lift, tFloorDown, PARAM_FLAGS_ALL),
        PARAM_FIELD("Floor up", VarString, Lift, tFloorUp, PARAM_FLAGS_ALL),
        PARAM_FIELD("Can start", VarString, Lift, tCanStart, PARAM_FLAGS_ALL),
        PARAM_FIELD("Start sound", String32, Lift, zStartSound, PARAM_FLAGS_ALL),
        PARAM_FIELD("Stop sound", String32, Lift, zStopSound, PARAM_FLAGS_ALL),
        PARAM_FIELD("Move sound", String32, Lift, zMoveSound, PARAM_FLAGS_ALL),
        PARAM_FIELD("Start Position", ObjectPos, Lift, tStartPos, PARAM_FLAG_FILE),
        PARAM_FIELD("Start Orientation", Real32x9, Lift, tStartOrientation, PARAM_FLAG_FILE),
    };
    // Built anew on every call because the event ids come from functions, so registering again
    // uses the ids valid then.
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, Lift_CreateHandler},
        {QTASK_EVENT_RUN, Lift_RunHandler},
        {QTASK_EVENT_DELETE, Lift_DeleteHandler},
        {TaskParams_GetUpdateInternalDataEvent(), Lift_UpdateInternalDataHandler},
        {TaskFiles_GetRegisterLevelScriptSymbolsEvent(), Lift_RegisterSymbolsHandler},
        {TaskFiles_GetRemoveLevelScriptSymbolsEvent(), Lift_RemoveSymbolsHandler},
        {ModelObj_GetUpdateAttachmentEvent(), Lift_UpdateAttachmentHandler},
    };
    const TaskTypeDesc tLift = {"Lift", (int32)sizeof(Lift), RigidDynCubeObj_GetType(), TASKTYPEDESC_TABLE(atFields),
                                TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_ALL, &lift.ptList};
    lift.eLift = TaskTypeDesc_Register(&tLift);

    static const ParamField atFloorFields[] = {
        PARAM_FIELD("Position", ObjectPos, LiftFloor, tPosition, PARAM_FLAGS_ALL),
        PARAM_FIELD("Orientation", Real32x9, LiftFloor, tOrientation, PARAM_FLAGS_ALL),
    };
    const QTaskHandlerRow atFloorRows[] = {
        {QTASK_EVENT_CREATE, LiftFloor_CreateHandler},
        {QTASK_EVENT_DELETE, LiftFloor_DeleteHandler},
        {TaskParams_GetUpdateInternalDataEvent(), LiftFloor_UpdateInternalDataHandler},
    };
    const uint16 eFloorParent = EditorRigidObj_GetType();
    const TaskTypeDesc tFloor = {"Floor", (int32)sizeof(LiftFloor), eFloorParent, TASKTYPEDESC_TABLE(atFloorFields),
                                 TASKTYPEDESC_TABLE(atFloorRows), TASKFILES_SAVE_ALL, &lift.ptFloorList};
    lift.eFloor = TaskTypeDesc_Register(&tFloor);

    // The save list, where the save games are there: the parent's rows, then the trip's state.
    if (Serialize_GetSerializeEvent() > QTASK_EVENT_CREATE) {
        // The floor reference must stay the first row, since it is the one left out when its
        // parameter type is not found.
        const ParamField atSave[] = {
            PARAM_FIELD_OF("ptActiveFloor", Lift_TaskRefType, offsetof(Lift, ptActiveFloor), PARAM_FLAGS_ALL),
            PARAM_FIELD("tStartPos", ObjectPos, Lift, tStartPos, PARAM_FLAGS_ALL),
            PARAM_FIELD("tStopPos", ObjectPos, Lift, tStopPos, PARAM_FLAGS_ALL),
            PARAM_FIELD("tLastPosition", ObjectPos, Lift, tLastPosition, PARAM_FLAGS_ALL),
            PARAM_FIELD("tOriginalOrientation", Real32x9, Lift, tOriginalOrientation, PARAM_FLAGS_ALL),
            PARAM_FIELD("tStartOrientation", Real32x9, Lift, tStartOrientation, PARAM_FLAGS_ALL),
            PARAM_FIELD("tStopOrientation", Real32x9, Lift, tStopOrientation, PARAM_FLAGS_ALL),
            PARAM_FIELD("tLastOrientation", Real32x9, Lift, tLastOrientation, PARAM_FLAGS_ALL),
            PARAM_FIELD("vSpeed", Real32, Lift, vSpeed, PARAM_FLAGS_ALL),
            PARAM_FIELD("vPos", Real32, Lift, vPos, PARAM_FLAGS_ALL),
            PARAM_FIELD("nInactive", Int32, Lift, nInactive, PARAM_FLAGS_ALL),
            PARAM_FIELD("isMovingLastFrame", Bool8, Lift, isMovingLastFrame, PARAM_FLAGS_ALL),
            PARAM_FIELD("isMoving", Bool8, Lift, isMoving, PARAM_FLAGS_ALL),
            PARAM_FIELD("isStart", Bool8, Lift, isStart, PARAM_FLAGS_ALL),
            PARAM_FIELD("isStop", Bool8, Lift, isStop, PARAM_FLAGS_ALL),
            PARAM_FIELD("nCurrentFloor", Int32, Lift, nCurrentFloor, PARAM_FLAGS_ALL),
            PARAM_FIELD("nFloorCache", Int32, Lift, nFloorCache, PARAM_FLAGS_ALL),
            PARAM_FIELD("isLastCanStart", Bool8, Lift, isLastCanStart, PARAM_FLAGS_ALL),
        };
        // A program without the task-reference type saves the rest.
        const int32 nFirst = Lift_TaskRefType() >= 0 ? 0 : 1;
        // The start and the count shift together: of the 18 rows, nFirst 1 passes the last 17.
        lift.ptSaveList = LevelObject_NewSaveList(PlacedModel_GetParentSaveList(RigidDynCubeObj_GetType()), atSave + nFirst,
                                                  (int32)Q_ARRAYSIZE(atSave) - nFirst);
        // Linked after the type is registered, since lift.eLift has to be valid.
        QTask_LinkQTaskEventHandler(lift.eLift, Serialize_GetSerializeParameterListEvent(), Lift_GetSaveListHandler,
                                    __FILE__, __LINE__);
        QTask_LinkQTaskEventHandler(lift.eLift, Serialize_GetDeSerializeEvent(), Lift_DeSerializeHandler, __FILE__,
                                    __LINE__);
    }
}

void Lift_UnregisterTaskType(void) {
    ParamList_Free(lift.ptSaveList);
    // Cleared so that no handler can hand out the freed list.
    lift.ptSaveList = nullptr;
    TaskTypeDesc_Unregister(&lift.eFloor);
    TaskTypeDesc_Unregister(&lift.eLift);
}
