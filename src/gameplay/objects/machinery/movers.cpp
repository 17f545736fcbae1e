// Conveyor belts, noise values and two-pose objects (see movers.h).
#include "gameplay/objects/machinery/movers.h"

#include <cmath>
#include <cstring>

#include "app/levelqtaskid.h"
#include "app/serialize.h"
#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "app/tasktypedesc.h"
#include "base/qmath.h"
#include "base/qreference.h"
#include "game/data/material.h"
#include "gameplay/objects/frame/levelobject.h"
#include "gameplay/objects/lifts/placedmodel.h"
#include "render/mtp.h"
#include "script/script.h"
#include "world/editorrigidobj.h"
#include "world/magicobj.h"
#include "world/modelobj.h"
#include "world/worldquery.h"

// The register function copies these words over the generator state, so the random sequence starts
// from the same point after each registration of the noise type.
static const uint32 noise_anSeed[3] = {0x6C078965u, 0x2F1B3C4Du, 0x1234ABCDu};

// State shared by the four task types. The ids stay QTASK_TYPE_UNDEFINED until the matching
// register function stores a real one, so the getters below return that value before registration.
static struct {
    uint16 eBelt = QTASK_TYPE_UNDEFINED;
    uint16 ePush = QTASK_TYPE_UNDEFINED;
    uint16 eNoise = QTASK_TYPE_UNDEFINED;
    uint16 eMove = QTASK_TYPE_UNDEFINED;
    uint16 eRotate = QTASK_TYPE_UNDEFINED;
    ParamList* ptRotateList = nullptr;
    QTask* ptCurrentRotator = nullptr;  // while a RotateAttachment runs its children
    ParamList* ptBeltList = nullptr;
    ParamList* ptBeltSave = nullptr;
    ParamList* ptNoiseList = nullptr;
    ParamList* ptMoveList = nullptr;
    // One generator serves all noise tasks, so the numbers a task draws depend on how many draws
    // the others made before it.
    RandomState tNoiseRandom = {0, 0, 0};
} movers;

uint16 ConveyorBelt_GetTaskType(void) { return movers.eBelt; }
uint16 ConveyorBelt_GetPushEvent(void) { return movers.ePush; }
uint16 NoiseQTask_GetTaskType(void) { return movers.eNoise; }
uint16 MoveRigidObj_GetTaskType(void) { return movers.eMove; }

// Limits a speed to the range from -CONVEYORBELT_MAX_SPEED to CONVEYORBELT_MAX_SPEED. Both the
// parameter update and the script function go through it, so neither can store a faster belt.
static float Movers_ClampSpeed(float v) {
    return v < -CONVEYORBELT_MAX_SPEED ? -CONVEYORBELT_MAX_SPEED : (v > CONVEYORBELT_MAX_SPEED ? CONVEYORBELT_MAX_SPEED : v);
}

/*
==============================================================================
CONVEYOR BELT
==============================================================================
*/
static ConveyorBelt* Cb(QTask* p) { return reinterpret_cast<ConveyorBelt*>(p); }

// A trace that names its material pushes only on the belt's own surface; a pusher that keeps no
// trace is pushed by the belt under it.
void ConveyorBelt_Push(ConveyorBelt* b, ConveyorBeltPush* p) {
    // The result is cleared before the material test, so a pusher standing on another surface gets
    // a zero push from the early return rather than an old value.
    p->avPush[0] = p->avPush[1] = p->avPush[2] = 0.0f;
    if (p->ptGround) {
        // The front material decides when the trace has one; the back material is only the
        // fallback. A trace with neither gives no push.
        const void* m = p->ptGround->ptFrontMaterial ? p->ptGround->ptFrontMaterial : p->ptGround->ptBackMaterial;
        const GameMaterial* ptMaterial = static_cast<const GameMaterial*>(m);
        if (!ptMaterial || strncmp(ptMaterial->zName, "ConveyorBelt", sizeof(ptMaterial->zName)) != 0) return;
    }
    // Scales the belt speed to the units of the push, by about 136.5: a speed of 1.5 becomes
    // 204.8.
    const float k = 4096.0f / 30.0f;
    const float x = b->vXSpeed * k, y = b->vYSpeed * k;
    const float* o = b->tEdit.tInterior.tRigid.tModelObj.tOrientation.avM;
    // The first two columns of the orientation are the belt's own X and Y axes in the world, so
    // the push follows the belt when it is turned or tilted. The third column is left out because
    // a belt has no speed along its own Z. With an identity orientation the push is simply (x, y,
    // 0).
    p->avPush[0] = o[0] * x + o[1] * y;
    p->avPush[1] = o[3] * x + o[4] * y;
    p->avPush[2] = o[6] * x + o[7] * y;
}

static void ConveyorBelt_CreateHandler(QTask* ptQTask, void* pxContext) {
    // The inherited part is set up by the base handler first; only the two fields the belt adds
    // are set here.
    QTask_CallBaseHandler(ptQTask, movers.eBelt, QTASK_EVENT_CREATE, pxContext);
    Cb(ptQTask)->vXSpeed = Cb(ptQTask)->vYSpeed = 0.0f;
}

static void ConveyorBelt_PushHandler(QTask* ptQTask, void* pxContext) {
    // The caller owns the context block and reads the push back from it. An event sent without a
    // block is ignored.
    if (pxContext) ConveyorBelt_Push(Cb(ptQTask), static_cast<ConveyorBeltPush*>(pxContext));
}

// Writes the clamped speeds back into the fields, so a value typed out of range is corrected in
// the parameters themselves, and then leaves the rest to the base type.
static void ConveyorBelt_UpdateInternalDataHandler(QTask* ptQTask, void* pxContext) {
    ConveyorBelt* b = Cb(ptQTask);
    b->vXSpeed = Movers_ClampSpeed(b->vXSpeed);
    b->vYSpeed = Movers_ClampSpeed(b->vYSpeed);
    EditRigidObj_UpdateInternalDataHandler(ptQTask, pxContext);
}

// ConveyorBelt_SetSpeed(level task id, x speed, y speed)
static ScriptValue* ConveyorBelt_SetSpeedNative(ScriptValue* ptResult, void*, ScriptArgList* a) {
    // With fewer than three arguments nothing changes, and further arguments are ignored. The
    // script gets 0 back in either case, so the result does not tell whether a belt was found.
    if (Script_GetNumberOfArguments(a) > 2) {
        QTask* p = LevelQTaskID_GetTask(Script_GetIntArg(a, 0));
        // The id may name a task of another type, and Cb is an unchecked cast, so the type test
        // must come before the speeds are written. Types derived from the belt are accepted too.
        if (p && QTask_IsQTaskTypeDerived(QTask_GetType(p), movers.eBelt)) {
            Cb(p)->vXSpeed = Movers_ClampSpeed((float)Script_GetFloatArg(a, 1));
            Cb(p)->vYSpeed = Movers_ClampSpeed((float)Script_GetFloatArg(a, 2));
        }
    }
    return ScriptValue_SetInt(ptResult, 0);
}

void ConveyorBelt_RegisterTaskType(void) {
    static const ParamField atFields[] = {
        PARAM_FIELD("X Speed", Real32, ConveyorBelt, vXSpeed, PARAM_FLAGS_ALL),
        PARAM_FIELD("Y Speed", Real32, ConveyorBelt, vYSpeed, PARAM_FLAGS_ALL),
    };
    // The same two fields as above under names without a space, kept as a separate list for the
    // serialize event. Renaming one table does not rename the other.
    static const ParamField atSave[] = {
        PARAM_FIELD("XSpeed", Real32, ConveyorBelt, vXSpeed, PARAM_FLAGS_ALL),
        PARAM_FIELD("YSpeed", Real32, ConveyorBelt, vYSpeed, PARAM_FLAGS_ALL),
    };
    // The table is not static because event ids are known only at run time; this way they are
    // asked for again at each registration.
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, ConveyorBelt_CreateHandler},
        {TaskParams_GetUpdateInternalDataEvent(), ConveyorBelt_UpdateInternalDataHandler},
    };
    // Registers the belt's own event. Its id goes to movers.ePush, which is what
    // ConveyorBelt_GetPushEvent returns.
    const TaskTypeEvent atEvents[] = {{&movers.ePush, "PushObject", 1, ConveyorBelt_PushHandler}};
    TaskTypeDesc tDesc = {"ConveyorBelt", (int32)sizeof(ConveyorBelt), EditRigidObj_GetType(),
                          TASKTYPEDESC_TABLE(atFields), TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_ALL,
                          &movers.ptBeltList};
    tDesc.atEvents = atEvents;
    tDesc.nEvents = 1;
    tDesc.isParentList = 1;
    movers.eBelt = TaskTypeDesc_Register(&tDesc);
    // The save list and its handler exist only when the serialize event has an id above
    // QTASK_EVENT_CREATE. Otherwise ptBeltSave stays null, which is why the unregister function
    // tests it.
    if (Serialize_GetSerializeEvent() > QTASK_EVENT_CREATE) {
        movers.ptBeltSave = LevelObject_NewSaveList(nullptr, TASKTYPEDESC_TABLE(atSave));
        // The handler answers by writing the list pointer through the context. The list remains
        // owned by movers, so the receiver must not free it.
        QTask_LinkQTaskEventHandler(movers.eBelt, Serialize_GetSerializeParameterListEvent(),
                                    [](QTask*, void* px) { *static_cast<ParamList**>(px) = movers.ptBeltSave; },
                                    __FILE__, __LINE__);
    }
    Script_RegisterIntConstant("TASKTYPE_CONVEYORBELT", movers.eBelt);
    Script_RegisterFunction("ConveyorBelt_SetSpeed", ConveyorBelt_SetSpeedNative, nullptr, -1);
}

// The script symbols go first, while the type still exists. The save list is freed here and its
// pointer cleared, so a later registration starts without a stale one.
void ConveyorBelt_UnregisterTaskType(void) {
    Script_UnregisterSymbol("ConveyorBelt_SetSpeed");
    Script_UnregisterSymbol("TASKTYPE_CONVEYORBELT");
    if (movers.ptBeltSave) ParamList_Free(movers.ptBeltSave);
    movers.ptBeltSave = nullptr;
    TaskTypeDesc_Unregister(&movers.eBelt);
}

/*
==============================================================================
NOISE VALUE
==============================================================================
*/
static NoiseQTask* Nq(QTask* p) { return reinterpret_cast<NoiseQTask*>(p); }

// vValue, the result of the run handler, is the one field offered to level scripts under a symbol.
static const LevelObjectSymbol noise_atSymbols[] = {LEVELOBJECT_SYMBOL(NoiseQTask, vValue)};

static void NoiseQTask_CreateHandler(QTask* ptQTask, void*) {
    NoiseQTask* n = Nq(ptQTask);
    // Clears everything behind the QTask header, which must stay intact because the task is
    // already set up. The fields whose starting value is not zero are set after this.
    memset(reinterpret_cast<char*>(n) + sizeof(QTask), 0, sizeof(NoiseQTask) - sizeof(QTask));
    Matrix3_Identity(&n->tOrientation);
    // With the minimum at 0 and the step at 1, a new task can only give the values 0 and 1 until
    // its parameters are changed.
    n->vMaxFinal = 1.0;
    n->vStep = 1.0;
    n->tExpression = LevelExpression{};
}

// Computes vValue once a run: the ideal value is found, the real value moves towards it by a
// limited amount, and the result is rounded to a step and clamped. The children run first, so
// anything they change is seen by the expression in the same run.
static void NoiseQTask_RunHandler(QTask* ptQTask) {
    NoiseQTask* n = Nq(ptQTask);
    QTask_TriggerOptionalEventOnEachChildNoContext(ptQTask, QTASK_EVENT_RUN);
    n->vIdeal = LevelExpression_IsSet(&n->tExpression) ? LevelExpression_Evaluate(&n->tExpression, ptQTask)
                                                        : n->vInitialIdeal;
    // Moves the real value towards the ideal without overshooting, with separate rates for rising
    // and falling. From 0 towards 1 with an increment of 0.4 it goes 0.4, 0.8, 1.0. A rate of 0
    // leaves it where it is in that direction.
    if (n->vReal < n->vIdeal) {
        n->vReal += n->vIncrement;
        if (n->vReal > n->vIdeal) n->vReal = n->vIdeal;
    } else if (n->vReal > n->vIdeal) {
        n->vReal -= n->vDecrement;
        if (n->vReal < n->vIdeal) n->vReal = n->vIdeal;
    }
    // The run that finds the countdown at 0 draws again and reloads it. With both limits at 5, the
    // next five runs count down and the sixth draws, so the draws are six runs apart.
    if (n->nSwitchCountdown > 0) {
        n->nSwitchCountdown--;
    } else {
        n->nSwitchCountdown = n->nMinSwitchTicks;
        if (n->nMaxSwitchTicks != n->nMinSwitchTicks) {
            // The range includes both limits: 10 and 14 give 5, so the countdown starts between 10
            // and 14. The test for zero covers a maximum one below the minimum, which would
            // otherwise divide by zero.
            const uint32 nRange = (uint32)(n->nMaxSwitchTicks - n->nMinSwitchTicks + 1);
            if (nRange != 0) n->nSwitchCountdown += (int32)(Random_Next(&movers.tNoiseRandom) % nRange);
        }
        // Without a spread between the limits the offset is exactly the minimum, and no number is
        // drawn for it.
        n->vRandomOffset = n->vMinRandom;
        if (n->vMaxRandom - n->vMinRandom > 0.0)
            n->vRandomOffset += Random_GetFloat(&movers.tNoiseRandom) * (n->vMaxRandom - n->vMinRandom);
    }
    // The random offset shows only in captured frames, which no part of this program records.
    double v = n->vReal;
    // Drops to a multiple of the step by cutting off the fraction, so it rounds towards zero: 0.9
    // with a step of 0.25 gives 3.6, then 3, then 0.75. A step of 0 means no rounding and also
    // avoids the division.
    if (n->vStep != 0.0) v = n->vStep * (double)Q_TruncToInt(v / n->vStep);
    // The limits come after the rounding, so they hold even when they are not multiples of the
    // step. If they cross, the maximum wins because it is applied last.
    if (v < n->vMinFinal) v = n->vMinFinal;
    if (v > n->vMaxFinal) v = n->vMaxFinal;
    n->vValue = v;
}

static void NoiseQTask_UpdateInternalDataHandler(QTask* ptQTask, void* pxContext) {
    NoiseQTask* n = Nq(ptQTask);
    // A context pointing to a non-zero number means this task only; otherwise the event is passed
    // on to the children.
    if (!(pxContext && *static_cast<const int32*>(pxContext) != 0))
        QTask_TriggerOptionalEventOnEachChild(ptQTask, TaskParams_GetUpdateInternalDataEvent(), pxContext);
    LevelExpression_Compile(&n->tExpression, ptQTask);
    // Raises a maximum below the minimum, so the spread used by the run handler is not negative.
    if (n->vMaxRandom < n->vMinRandom) n->vMaxRandom = n->vMinRandom;
    // A parameter change restarts the real value. The ideal needs no reset here, as the run
    // handler computes it afresh.
    n->vReal = n->vInitialReal;
}

// The symbols are withdrawn before the expression is freed, while the task is still whole.
static void NoiseQTask_DeleteHandler(QTask* ptQTask) {
    LevelObject_SendRemoveSymbols(ptQTask);
    LevelExpression_Free(&Nq(ptQTask)->tExpression);
}

void NoiseQTask_RegisterTaskType(void) {
    memcpy(&movers.tNoiseRandom, noise_anSeed, sizeof(movers.tNoiseRandom));
    static const ParamField atFields[] = {
        PARAM_FIELD("Position", ObjectPos, NoiseQTask, tPosition, PARAM_FLAGS_ALL),
        PARAM_FIELD("Orientation", Real32x9, NoiseQTask, tOrientation, PARAM_FLAGS_ALL),
        PARAM_FIELD("Value", VarString, NoiseQTask, tExpression, PARAM_FLAGS_ALL),
        PARAM_FIELD("Initial ideal value", Real64, NoiseQTask, vInitialIdeal, PARAM_FLAGS_ALL),
        PARAM_FIELD("Initial real value", Real64, NoiseQTask, vInitialReal, PARAM_FLAGS_ALL),
        PARAM_FIELD("Increment value", Real64, NoiseQTask, vIncrement, PARAM_FLAGS_ALL),
        PARAM_FIELD("Decrement value", Real64, NoiseQTask, vDecrement, PARAM_FLAGS_ALL),
        PARAM_FIELD("Minimum random value", Real64, NoiseQTask, vMinRandom, PARAM_FLAGS_ALL),
        PARAM_FIELD("Maximum random value", Real64, NoiseQTask, vMaxRandom, PARAM_FLAGS_ALL),
        PARAM_FIELD("Minimum time between random switches", Int32, NoiseQTask, nMinSwitchTicks, PARAM_FLAGS_ALL),
        PARAM_FIELD("Maximum time between random switches", Int32, NoiseQTask, nMaxSwitchTicks, PARAM_FLAGS_ALL),
        PARAM_FIELD("Minimum final value", Real64, NoiseQTask, vMinFinal, PARAM_FLAGS_ALL),
        PARAM_FIELD("Maximum final value", Real64, NoiseQTask, vMaxFinal, PARAM_FLAGS_ALL),
        PARAM_FIELD("Step value", Real64, NoiseQTask, vStep, PARAM_FLAGS_ALL),
    };
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, NoiseQTask_CreateHandler},
        {QTASK_EVENT_RUN, NoiseQTask_RunHandler},
        {QTASK_EVENT_DELETE, NoiseQTask_DeleteHandler},
        {TaskParams_GetUpdateInternalDataEvent(), NoiseQTask_UpdateInternalDataHandler},
        {TaskFiles_GetRegisterLevelScriptSymbolsEvent(), static_cast<QTaskEventHandlerNoContext>([](QTask* p) {
             LevelObject_RegisterSymbols(p, &Nq(p)->isSymbolsRegistered, TASKTYPEDESC_TABLE(noise_atSymbols));
         })},
        {TaskFiles_GetRemoveLevelScriptSymbolsEvent(), static_cast<QTaskEventHandlerNoContext>([](QTask* p) {
             LevelObject_RemoveSymbols(p, &Nq(p)->isSymbolsRegistered, TASKTYPEDESC_TABLE(noise_atSymbols));
         })},
    };
    const TaskTypeDesc tDesc = {"NoiseQTask", (int32)sizeof(NoiseQTask), EditorRigidObj_GetType(),
                                TASKTYPEDESC_TABLE(atFields), TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_ALL,
                                &movers.ptNoiseList};
    movers.eNoise = TaskTypeDesc_Register(&tDesc);
    Script_RegisterIntConstant("TASKTYPE_NOISEQTASK", movers.eNoise);
}

void NoiseQTask_UnregisterTaskType(void) {
    Script_UnregisterSymbol("TASKTYPE_NOISEQTASK");
    TaskTypeDesc_Unregister(&movers.eNoise);
}

/*
==============================================================================
TWO-POSE OBJECT
==============================================================================
*/
static MoveRigidObj* Mr(QTask* p) { return reinterpret_cast<MoveRigidObj*>(p); }

static const LevelObjectSymbol move_atSymbols[] = {LEVELOBJECT_SYMBOL(MoveRigidObj, vValue)};

// Brings a value into the range 0 to 1. Negative values rise by 2 until they are not negative,
// then values above 1 fall by 1: -0.25 becomes 1.75, then 0.75. Exactly 1 is kept, since it stands
// for the second pose; 2 also ends at 1 and not at 0.
double MoveRigidObj_Wrap(double v) {
    while (v < 0.0) v += 2.0;
    while (v > 1.0) v -= 1.0;
    return v;
}

// Blends the two poses at v, which the callers wrap to 0..1 first. For 0.25, i is 0 and f is 0.25,
// giving three quarters of pose 0 and one quarter of pose 1. For exactly 1, i is 1 and f is 0, so
// pose 1 is used unblended.
void MoveRigidObj_Place(MoveRigidObj* o, double v) {
    const int32 i = Q_TruncToInt(v);
    const int32 j = (i + 1) % 2;
    const double f = v - (double)i;
    const MoveRigidPose& a = o->atPose[i & 1];
    const MoveRigidPose& b = o->atPose[j & 1];
    const Vector3d P = {f * b.tPosition.vX + (1.0 - f) * a.tPosition.vX, f * b.tPosition.vY + (1.0 - f) * a.tPosition.vY,
                        f * b.tPosition.vZ + (1.0 - f) * a.tPosition.vZ};
    const float g = (float)f;
    ModelObj* m = &o->tRigid.tModelObj;
    // Each angle is blended on its own as a plain number and does not take the shorter way round:
    // halfway from 6.0 to 0.2 is 3.1.
    Math_MatrixRotation(&m->tOrientation, g * b.vAlpha + (1.0f - g) * a.vAlpha, g * b.vBeta + (1.0f - g) * a.vBeta,
                        g * b.vGamma + (1.0f - g) * a.vGamma);
    PlacedModel_Move(&o->tRigid, &P);
    // Remembers what is shown, so the run handler can skip the placing while the value stays the
    // same.
    o->vApplied = v;
}

// The comparison is exact on purpose: it is there to notice an edited parameter, so even the
// smallest change must count.
static int MoveRigidObj_SamePose(const MoveRigidPose& a, const MoveRigidPose& b) {
    return a.tPosition.vX == b.tPosition.vX && a.tPosition.vY == b.tPosition.vY && a.tPosition.vZ == b.tPosition.vZ &&
           a.vAlpha == b.vAlpha && a.vBeta == b.vBeta && a.vGamma == b.vGamma;
}

static void MoveRigidObj_CreateHandler(QTask* ptQTask, void*) {
    MoveRigidObj* o = Mr(ptQTask);
    PlacedModel_Init(&o->tRigid);
    memset(o->atPose, 0, sizeof(o->atPose));
    memset(o->atSeen, 0, sizeof(o->atSeen));
    // Angles of -1 make the remembered poses differ from the zeroed ones, so the first update
    // treats both as changed.
    for (MoveRigidPose& p : o->atSeen) p.vAlpha = p.vBeta = p.vGamma = -1.0f;
    memset(o->zModel, 0, sizeof(o->zModel));
    o->vValue = 0.0;
    // Outside the range that MoveRigidObj_Wrap returns, so it matches no wrapped value and the
    // first placing cannot be skipped.
    o->vApplied = -1.0;
    o->isAnimate = o->isSymbolsRegistered = 0;
    o->tMorph = LevelExpression{};
}

static void MoveRigidObj_RunHandler(QTask* ptQTask) {
    MoveRigidObj* o = Mr(ptQTask);
    QTask_TriggerOptionalEventOnEachChildNoContext(ptQTask, QTASK_EVENT_RUN);
    // Without an expression vValue keeps what was last stored in it, by a parameter for example,
    // and only the wrapping below is applied.
    if (LevelExpression_IsSet(&o->tMorph)) o->vValue = LevelExpression_Evaluate(&o->tMorph, ptQTask);
    o->vValue = MoveRigidObj_Wrap(o->vValue);
    if (o->vValue != o->vApplied) MoveRigidObj_Place(o, o->vValue);
}

static void MoveRigidObj_UpdateInternalDataHandler(QTask* ptQTask, void* pxContext) {
    MoveRigidObj* o = Mr(ptQTask);
    // Shows the pose that was just edited by setting the value to its index. Going from 1 down to
    // 0 makes pose 0 win when both have changed, as on the first update.
    for (int32 k = 1; k >= 0; k--)
        if (!MoveRigidObj_SamePose(o->atPose[k], o->atSeen[k])) {
            o->atSeen[k] = o->atPose[k];
            o->vValue = (double)k;
        }
    // The parameter holds up to 16 characters and may have no terminator, so it is copied into a
    // longer zeroed buffer before being used as a string.
    char zName[17] = {};
    memcpy(zName, o->zModel, 16);
    LODVirModel* ptModel = zName[0] ? MTP_GetVirModel(zName) : nullptr;
    // The model is selected again only when it is a different one. A blank name gives null, which
    // takes the model away.
    if (ptModel != o->tRigid.tModelObj.ptModel) RigidDynCubeObj_SelectModel(&o->tRigid, ptModel);
    // Places the object without looking at vApplied: an edited pose moves it even when the value
    // is the same as before.
    MoveRigidObj_Place(o, MoveRigidObj_Wrap(o->vValue));
    if (!(pxContext && *static_cast<const int32*>(pxContext) != 0))
        QTask_TriggerOptionalEventOnEachChild(ptQTask, TaskParams_GetUpdateInternalDataEvent(), pxContext);
    LevelExpression_Compile(&o->tMorph, ptQTask);
}

static void MoveRigidObj_DeleteHandler(QTask* ptQTask) {
    MoveRigidObj* o = Mr(ptQTask);
    LevelObject_SendRemoveSymbols(ptQTask);
    LevelExpression_Free(&o->tMorph);
    PlacedModel_Delete(&o->tRigid);
}

void MoveRigidObj_RegisterTaskType(void) {
    static const ParamField atFields[] = {
        PARAM_FIELD("Position 0", ObjectPos, MoveRigidObj, atPose[0].tPosition, PARAM_FLAGS_ALL),
        PARAM_FIELD("Alpha 0", Angle, MoveRigidObj, atPose[0].vAlpha, PARAM_FLAGS_ALL),
        PARAM_FIELD("Beta 0", Angle, MoveRigidObj, atPose[0].vBeta, PARAM_FLAGS_ALL),
        PARAM_FIELD("Gamma 0", Angle, MoveRigidObj, atPose[0].vGamma, PARAM_FLAGS_ALL),
        PARAM_FIELD("Position 1", ObjectPos, MoveRigidObj, atPose[1].tPosition, PARAM_FLAGS_ALL),
        PARAM_FIELD("Alpha 1", Angle, MoveRigidObj, atPose[1].vAlpha, PARAM_FLAGS_ALL),
        PARAM_FIELD("Beta 1", Angle, MoveRigidObj, atPose[1].vBeta, PARAM_FLAGS_ALL),
        PARAM_FIELD("Gamma 1", Angle, MoveRigidObj, atPose[1].vGamma, PARAM_FLAGS_ALL),
        PARAM_FIELD("Model", String16, MoveRigidObj, zModel, 3),
        PARAM_FIELD("Morph value", VarString, MoveRigidObj, tMorph, PARAM_FLAGS_ALL),
        PARAM_FIELD("Value", Real64, MoveRigidObj, vValue, 3),
        PARAM_FIELD("Animate", Bool8, MoveRigidObj, isAnimate, 3),
    };
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, MoveRigidObj_CreateHandler},
        {QTASK_EVENT_RUN, MoveRigidObj_RunHandler},
        {QTASK_EVENT_DELETE, MoveRigidObj_DeleteHandler},
        {TaskParams_GetUpdateInternalDataEvent(), MoveRigidObj_UpdateInternalDataHandler},
        {TaskFiles_GetRegisterLevelScriptSymbolsEvent(), static_cast<QTaskEventHandlerNoContext>([](QTask* p) {
             LevelObject_RegisterSymbols(p, &Mr(p)->isSymbolsRegistered, TASKTYPEDESC_TABLE(move_atSymbols));
         })},
        {TaskFiles_GetRemoveLevelScriptSymbolsEvent(), static_cast<QTaskEventHandlerNoContext>([](QTask* p) {
             LevelObject_RemoveSymbols(p, &Mr(p)->isSymbolsRegistered, TASKTYPEDESC_TABLE(move_atSymbols));
         })},
    };
    // Being derived from RigidDynCubeObj, the object can also serve as the holder a
    // RotateAttachment looks for among its parents.
    const TaskTypeDesc tDesc = {"MoveRigidObj", (int32)sizeof(MoveRigidObj), RigidDynCubeObj_GetType(),
                                TASKTYPEDESC_TABLE(atFields), TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_ALL,
                                &movers.ptMoveList};
    movers.eMove = TaskTypeDesc_Register(&tDesc);
    Script_RegisterIntConstant("TASKTYPE_MOVERIGIDOBJ", movers.eMove);
}

void MoveRigidObj_UnregisterTaskType(void) {
    Script_UnregisterSymbol("TASKTYPE_MOVERIGIDOBJ");
    TaskTypeDesc_Unregister(&movers.eMove);
}

/*
==============================================================================
ATTACHMENT ROTATOR
==============================================================================
*/
uint16 RotateAttachment_GetTaskType(void) { return movers.eRotate; }
static RotateAttachment* Ra(QTask* p) { return reinterpret_cast<RotateAttachment*>(p); }

// Gives null both for a reference that was not made and for one whose task is gone, so callers
// need a single test.
static QTask* Movers_RefTask(QTaskRef* r) { return r ? static_cast<QTask*>(QReference_GetObjectOrNull(r)) : nullptr; }
QTask* RotateAttachment_GetMagicObj(const RotateAttachment* r) { return Movers_RefTask(r->ptMagicRef); }

// The task owns both references. They are cleared as they are deleted, so calling this again does
// nothing.
static void RotateAttachment_Release(RotateAttachment* r) {
    if (r->ptMagicRef) QReference_DeleteAndClear(&r->ptMagicRef, &QTask_tQTaskRefMemPool);
    if (r->ptHolderRef) QReference_DeleteAndClear(&r->ptHolderRef, &QTask_tQTaskRefMemPool);
}

static void RotateAttachment_CreateHandler(QTask* ptQTask, void*) {
    RotateAttachment* r = Ra(ptQTask);
    memset(reinterpret_cast<char*>(r) + sizeof(QTask), 0, sizeof(RotateAttachment) - sizeof(QTask));
}

static void RotateAttachment_DeleteHandler(QTask* ptQTask) {
    // A rotator can be deleted while its children run. Clearing the pointer keeps a later script
    // call from writing into the deleted task.
    if (movers.ptCurrentRotator == ptQTask) movers.ptCurrentRotator = nullptr;
    RotateAttachment_Release(Ra(ptQTask));
}

// Finds the attachment to turn: the nearest parent that is a rigid object, then the chosen match
// among its magic objects. The old references are released first, so a search that fails leaves
// none behind and the run handler turns nothing.
static void RotateAttachment_UpdateInternalDataHandler(QTask* ptQTask, void*) {
    RotateAttachment* r = Ra(ptQTask);
    RotateAttachment_Release(r);
    // Parameters take effect at once, without a ramp. A step left from an earlier ramp does no
    // harm, because the run handler clamps the speed back to the target.
    for (int32 i = 0; i < 3; i++) r->avSpeed[i] = r->avTarget[i];
    QTask* ptHolder = QTask_GetParent(ptQTask);
    while (ptHolder && !QTask_IsQTaskTypeDerived(QTask_GetType(ptHolder), RigidDynCubeObj_GetType()))
        ptHolder = QTask_GetParent(ptHolder);
    if (!ptHolder) return;
    QTask* ptContainer = reinterpret_cast<ModelObj*>(ptHolder)->ptMagicObjContainer;
    // Counts the matches to pass over: 0 takes the first object with the model, 2 takes the third.
    int32 nSkip = r->nInstance;
    char zName[17] = {};
    memcpy(zName, r->zModel, 16);
    for (QTask* q = ptContainer ? QTask_GetFirstChild(ptContainer) : nullptr; q; q = QTask_GetNextSibling(q)) {
        // The type is tested before the cast below, because the container may hold tasks that are
        // not model objects.
        if (!QTask_IsQTaskTypeDerived(QTask_GetType(q), MagicObj_GetType())) continue;
        const LODVirModel* m = reinterpret_cast<ModelObj*>(q)->ptModel;
        if (!m || strncmp(m->zName, zName, sizeof(m->zName)) != 0) continue;
        if (nSkip-- > 0) continue;
        r->ptMagicRef = QTaskRef_New(q, __FILE__, __LINE__);
        r->ptHolderRef = QTaskRef_New(ptHolder, __FILE__, __LINE__);
        return;
    }
}

// The first axis normalised, the third perpendicular to the first and second, the second rebuilt.
static void RotateAttachment_Orthonormalise(Matrix3* m) {
    // The axes are the columns of the matrix, so they are read and written three elements apart.
    float* a = m->avM;
    float x[3] = {a[0], a[3], a[6]}, y[3] = {a[1], a[4], a[7]};
    auto Normalise = [](float* v) {
        const float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        // A vector of zero length is left alone, as dividing by its length would spoil the matrix.
        if (l > 0.0f) v[0] /= l, v[1] /= l, v[2] /= l;
    };
    Normalise(x);
    // z is x cross y and w is z cross x, which keeps the matrix right-handed. With x (1, 0, 0) and
    // a skewed y (0.1, 1, 0), z is (0, 0, 1) and w is (0, 1, 0), so the skew is gone and x keeps
    // its direction.
    float z[3] = {x[1] * y[2] - x[2] * y[1], x[2] * y[0] - x[0] * y[2], x[0] * y[1] - x[1] * y[0]};
    Normalise(z);
    float w[3] = {z[1] * x[2] - z[2] * x[1], z[2] * x[0] - z[0] * x[2], z[0] * x[1] - z[1] * x[0]};
    Normalise(w);
    for (int32 i = 0; i < 3; i++) a[3 * i] = x[i], a[3 * i + 1] = w[i], a[3 * i + 2] = z[i];
}

static void RotateAttachment_RunHandler(QTask* ptQTask) {
    RotateAttachment* r = Ra(ptQTask);
    // Rotators can be nested, so the outer one is remembered and put back once the children are
    // done. Scripts run by the children set the speed of the rotator directly above them, and
    // their change is used in this same run.
    QTask* ptWas = movers.ptCurrentRotator;
    movers.ptCurrentRotator = ptQTask;
    QTask_TriggerOptionalEventOnEachChildNoContext(ptQTask, QTASK_EVENT_RUN);
    movers.ptCurrentRotator = ptWas;
    QTask* ptMagic = RotateAttachment_GetMagicObj(r);
    if (!ptMagic) return;
    for (int32 i = 0; i < 3; i++) {
        r->avSpeed[i] += r->avStep[i];
        // Which side counts as past the target depends on the sign of the step. Ramping from 0 to
        // 0.1 in 4 ticks adds 0.025 a run, and later runs are held at 0.1.
        if (r->avStep[i] >= 0.0f ? r->avSpeed[i] > r->avTarget[i] : r->avSpeed[i] < r->avTarget[i])
            r->avSpeed[i] = r->avTarget[i];
    }
    Matrix3 R;
    Math_MatrixRotation(&R, r->avSpeed[0], r->avSpeed[1], r->avSpeed[2]);
    ModelObj* m = reinterpret_cast<ModelObj*>(ptMagic);
    Matrix3 tTurned;
    Matrix3_Mul(&tTurned, &m->tRelativeOrientation, &R);
    // The orientation is built on the result of the previous run, so rounding errors would add up
    // and slowly distort the model without this.
    RotateAttachment_Orthonormalise(&tTurned);
    // The count has to continue from the old matrix, because the assignment below replaces the
    // whole matrix, count included.
    tTurned.nCount = m->tRelativeOrientation.nCount + 1;
    m->tRelativeOrientation = tTurned;
    QTask_TriggerOptionalQTaskEventNoContext(ptMagic, ModelObj_GetUpdateAttachmentEvent());
}

// RotateAttachment_SetTargetSpeed(axis, ticks, speed)
static ScriptValue* RotateAttachment_SetTargetSpeedNative(ScriptValue* ptResult, void*, ScriptArgList* a) {
    // The function has no task argument; it acts on the rotator whose children are running and
    // does nothing at any other time.
    QTask* p = movers.ptCurrentRotator;
    if (p && Script_GetNumberOfArguments(a) == 3) {
        RotateAttachment* r = Ra(p);
        const int32 nAxis = Script_GetIntArg(a, 0);
        int32 nTicks = Script_GetIntArg(a, 1);
        // At least one tick, so the division below cannot be by zero; 0 or less reaches the target
        // in the next step.
        if (nTicks < 1) nTicks = 1;
        const float v = (float)Script_GetFloatArg(a, 2);
        if (nAxis >= 0 && nAxis <= 2) {
            r->avTarget[nAxis] = v;
            // The step comes from the current speed and not the old target, so a new call in the
            // middle of a ramp continues smoothly: from 0.2 to -0.1 in 3 ticks it is -0.1.
            r->avStep[nAxis] = (v - r->avSpeed[nAxis]) / (float)nTicks;
        }
    }
    return ScriptValue_SetInt(ptResult, 0);
}

void RotateAttachment_RegisterTaskType(void) {
    // The declared speed limits are a quarter of pi either way, an eighth of a turn a run. The
    // script function sets the same targets without applying them.
    static const ParamField atFields[] = {
        PARAM_FIELD_RANGE("AlphaRotationSpeed", Real32, RotateAttachment, avTarget[0], PARAM_FLAGS_ALL, -0.78539816, 0.78539816),
        PARAM_FIELD_RANGE("BetaRotationSpeed", Real32, RotateAttachment, avTarget[1], PARAM_FLAGS_ALL, -0.78539816, 0.78539816),
        PARAM_FIELD_RANGE("GammaRotationSpeed", Real32, RotateAttachment, avTarget[2], PARAM_FLAGS_ALL, -0.78539816, 0.78539816),
        PARAM_FIELD("Attachment model", String16, RotateAttachment, zModel, PARAM_FLAGS_ALL),
        PARAM_FIELD_RANGE("Attachment model instance", Int32, RotateAttachment, nInstance, PARAM_FLAGS_ALL, 0.0, 10.0),
    };
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, RotateAttachment_CreateHandler},
        {QTASK_EVENT_DELETE, RotateAttachment_DeleteHandler},
        {QTASK_EVENT_RUN, RotateAttachment_RunHandler},
        {TaskParams_GetUpdateInternalDataEvent(), RotateAttachment_UpdateInternalDataHandler},
    };
    const TaskTypeDesc tDesc = {"RotateAttachment", (int32)sizeof(RotateAttachment), QTask_GetBaseType(),
                                TASKTYPEDESC_TABLE(atFields), TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_ALL,
                                &movers.ptRotateList};
    movers.eRotate = TaskTypeDesc_Register(&tDesc);
    Script_RegisterFunction("RotateAttachment_SetTargetSpeed", RotateAttachment_SetTargetSpeedNative, nullptr, -1);
}

void RotateAttachment_UnregisterTaskType(void) {
    Script_UnregisterSymbol("RotateAttachment_SetTargetSpeed");
    movers.ptCurrentRotator = nullptr;
    TaskTypeDesc_Unregister(&movers.eRotate);
}
