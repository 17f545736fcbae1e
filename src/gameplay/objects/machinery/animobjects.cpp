// Objects moved by keyframe animations, scaled animation tasks and animation sounds (see
// animobjects.h).
#include "gameplay/objects/machinery/animobjects.h"

#include <cstring>
#include <vector>

#include "app/datascript.h"
#include "app/levelqtaskid.h"
#include "app/tasktypedesc.h"
#include "base/qmath.h"
#include "game/data/animtrigger.h"
#include "game/gameservices.h"
#include "gameplay/objects/lifts/placedmodel.h"
#include "script/script.h"
#include "sound/soundsys.h"
#include "world/modelobj.h"

// Drives objects and sounds from animation data. An animation sends its channel array to a rigid
// object, which integrates velocities, spin and accelerations in that array and moves itself by
// the result, relative to a parent if a channel names one. The scaled task decides how many ticks
// its animation advances per run, and the sound type turns trigger arguments into a parameter
// block that it later plays. The three types share just the table of type ids, each filled by its
// own registration.
#define ANIMRIGID_SPIN_UNIT (3.14159265f / (1024.0f * 4096.0f))

static struct {
    uint16 eRigid = QTASK_TYPE_UNDEFINED;
    uint16 eScale = QTASK_TYPE_UNDEFINED;
    uint16 eSound = QTASK_TYPE_UNDEFINED;
} animobjects;

// The three ids read QTASK_TYPE_UNDEFINED until their types are registered.
uint16 AnimRigidDynCubeObj_GetTaskType(void) { return animobjects.eRigid; }
uint16 AnimScaleTask_GetTaskType(void) { return animobjects.eScale; }
uint16 AnimSound_GetTaskType(void) { return animobjects.eSound; }

/*
==============================================================================
ANIMATED RIGID OBJECT
==============================================================================
*/
static AnimRigidDynCubeObj* Ar(QTask* p) { return reinterpret_cast<AnimRigidDynCubeObj*>(p); }

// The nine floats are read row by row and multiplied by a column vector, with the result stored in
// doubles for use with world positions.
static void AnimRigid_MulVector(const Matrix3* m, const float* v, double* pvOut) {
    const float* a = m->avM;
    pvOut[0] = a[0] * v[0] + a[1] * v[1] + a[2] * v[2];
    pvOut[1] = a[3] * v[0] + a[4] * v[1] + a[5] * v[2];
    pvOut[2] = a[6] * v[0] + a[7] * v[1] + a[8] * v[2];
}

// The placement of a parent: a model object's position and orientation, any other object's
// position with no turn.
static int AnimRigid_ParentFrame(QTask* p, Vector3d* ptPosition, Matrix3* ptOrientation) {
    // On 0 the two outputs are left unset, so a caller may read them only after a 1. A null task
    // is allowed.
    if (!p || !QTask_IsQTaskTypeDerived(QTask_GetType(p), DynCubeObj_GetType())) return 0;
    *ptPosition = reinterpret_cast<DynCubeObj*>(p)->tQObj.tPosition;
    if (QTask_IsQTaskTypeDerived(QTask_GetType(p), ModelObj_GetType()))
        *ptOrientation = reinterpret_cast<ModelObj*>(p)->tOrientation;
    else
        Matrix3_Identity(ptOrientation);
    return 1;
}

// Advances the channels in place by one tick, so calling it twice with the same array moves the
// object twice.
void AnimRigidDynCubeObj_Step(AnimRigidDynCubeObj* o, float* c, int isFirst) {
    ModelObj* m = &o->tRigid.tModelObj;
    QTask* ptSelf = &m->tDynCubeObj.tQObj.tQTask;
    // The first tick resets both orientations but keeps the position; the start orientation serves
    // as the one relative to a parent if there is one.
    if (isFirst) {
        m->tOrientation = o->tStartOrientation;
        o->tRelativeOrientation = o->tStartOrientation;
        PlacedModel_Move(&o->tRigid, &m->tDynCubeObj.tQObj.tPosition);
    }
    // Copied before the loops below change the array, so this tick moves with the velocity from
    // before the acceleration.
    const float avWorld[3] = {c[3], c[4], c[5]};
    for (int32 i = 0; i < 3; i++) c[ANIMRIGID_WORLD_VELOCITY + i] += c[ANIMRIGID_WORLD_ACCEL + i];
    double d[3];
    // The object's own velocity is turned by the orientation it had before this tick's spin.
    AnimRigid_MulVector(&m->tOrientation, &c[ANIMRIGID_OBJECT_VELOCITY], d);
    for (int32 i = 0; i < 3; i++) {
        // Velocities count in 1/1024 units per tick: a world velocity of 2048 with no object
        // velocity moves the object by 2 units.
        d[i] = (d[i] + avWorld[i]) / 1024.0;
        c[ANIMRIGID_POSITION + i] += (float)d[i];
        c[ANIMRIGID_OBJECT_VELOCITY + i] += c[ANIMRIGID_OBJECT_ACCEL + i];
        // The spin takes its acceleration before it is used below, whereas the object velocity was
        // used before its own was added.
        c[ANIMRIGID_SPIN + i] += c[ANIMRIGID_SPIN_ACCEL + i];
    }
    Matrix3 M;
    // A spin channel of 4194304, which is 1024 * 4096, turns the object by pi, half a turn, in one
    // tick.
    Math_MatrixRotation(&M, c[ANIMRIGID_SPIN] * ANIMRIGID_SPIN_UNIT, c[ANIMRIGID_SPIN + 1] * ANIMRIGID_SPIN_UNIT,
                        c[ANIMRIGID_SPIN + 2] * ANIMRIGID_SPIN_UNIT);
    // The parent is a level task id held in a float channel; 0 or a value outside 1 to 4095 means
    // no parent.
    const int32 nParent = Q_TruncToInt(c[ANIMRIGID_PARENT]);
    QTask* ptParent = nParent >= 1 && nParent <= 4095 ? LevelQTaskID_GetTask(nParent) : nullptr;
    Vector3d P;
    Matrix3 O;
    Vector3d tAt;
    // An object that names itself is treated as having no parent; otherwise its own placement
    // would be fed back into it every tick.
    if (ptParent != ptSelf && AnimRigid_ParentFrame(ptParent, &P, &O)) {
        // The position channels hold the place relative to the parent: the step went into them once
        // above, so the object moves as far as its channels say.
        Matrix3 R;
        // The product goes through R because it replaces one of its own factors.
        Matrix3_Mul(&R, &M, &o->tRelativeOrientation);
        // The count is carried on by hand as the sum of both factors' counts plus one for this
        // product.
        R.nCount = M.nCount + o->tRelativeOrientation.nCount + 1;
        o->tRelativeOrientation = R;
        // The spin works on the relative orientation, and the parent's is applied on top, so the
        // object follows when its parent turns.
        Matrix3_Mul(&m->tOrientation, &O, &o->tRelativeOrientation);
        m->tOrientation.nCount = O.nCount + o->tRelativeOrientation.nCount + 1;
        double r[3];
        // The offset is turned with the parent: the position channels give a place in the parent's
        // frame, not a world position.
        AnimRigid_MulVector(&O, &c[ANIMRIGID_POSITION], r);
        tAt = {P.vX + r[0], P.vY + r[1], P.vZ + r[2]};
    } else {
        Matrix3 R;
        Matrix3_Mul(&R, &M, &m->tOrientation);
        R.nCount = M.nCount + m->tOrientation.nCount + 1;
        m->tOrientation = R;
        const Vector3d& p = m->tDynCubeObj.tQObj.tPosition;
        // Without a parent the step is added to the current world position, and the position
        // channels do not set the place.
        tAt = {p.vX + d[0], p.vY + d[1], p.vZ + d[2]};
    }
    PlacedModel_Move(&o->tRigid, &tAt);
}

static void AnimRigid_UpdateAnimDataHandler(QTask* ptQTask, void* pxContext) {
    AnimDataUpdate* u = static_cast<AnimDataUpdate*>(pxContext);
    // Tick 0 counts as the first step, so an animation that starts over also resets the
    // orientation.
    if (u && u->avChannel) AnimRigidDynCubeObj_Step(Ar(ptQTask), u->avChannel, u->nTick == 0);
}

static void AnimRigid_KeyframeSizeHandler(QTask*, void* pxContext) {
    // Must stay the size of what the save handler writes, as both rest on AnimRigidKeyframe.
    if (pxContext) *static_cast<int32*>(pxContext) = (int32)sizeof(AnimRigidKeyframe);
}

static void AnimRigid_SaveKeyframeHandler(QTask* ptQTask, void* pxContext) {
    if (!pxContext) return;
    ModelObj* m = &Ar(ptQTask)->tRigid.tModelObj;
    AnimRigidKeyframe k{m->tDynCubeObj.tQObj.tPosition, m->tOrientation};
    // Copied bytewise, so the buffer needs no particular alignment; it must hold a whole
    // AnimRigidKeyframe.
    memcpy(pxContext, &k, sizeof(k));
}

static void AnimRigid_RestoreKeyframeHandler(QTask* ptQTask, void* pxContext) {
    const AnimKeyframeRestore* r = static_cast<const AnimKeyframeRestore*>(pxContext);
    if (!r || !r->pxBuffer) return;
    AnimRigidKeyframe k;
    memcpy(&k, r->pxBuffer, sizeof(k));
    AnimRigidDynCubeObj* o = Ar(ptQTask);
    o->tRigid.tModelObj.tOrientation = k.tOrientation;
    // The orientation is set directly and the position goes through the world, which keeps the
    // object's entry there right.
    PlacedModel_Move(&o->tRigid, &k.tPosition);
}

// Two empty forms are needed because create handlers take a context and run and delete handlers do
// not. The object moves on the animation event, not on run.
static void AnimRigid_NothingHandler(QTask*) {}
static void AnimRigid_NothingContextHandler(QTask*, void*) {}

void AnimRigidDynCubeObj_RegisterTaskType(void) {
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_RUN, AnimRigid_NothingHandler},
        {QTASK_EVENT_CREATE, AnimRigid_NothingContextHandler},
        {QTASK_EVENT_DELETE, AnimRigid_NothingHandler},
        {AnimTask_GetUpdateAnimDataEvent(), AnimRigid_UpdateAnimDataHandler},
        {AnimTask_GetKeyframeSizeEvent(), AnimRigid_KeyframeSizeHandler},
        {AnimTask_GetSaveKeyframeEvent(), AnimRigid_SaveKeyframeHandler},
        {AnimTask_GetRestoreKeyframeEvent(), AnimRigid_RestoreKeyframeHandler},
    };
    const TaskTypeDesc tDesc = {"AnimRigidDynCubeObj", (int32)sizeof(AnimRigidDynCubeObj), RigidDynCubeObj_GetType(),
                                TASKTYPEDESC_NONE, TASKTYPEDESC_TABLE(atRows)};
    animobjects.eRigid = TaskTypeDesc_Register(&tDesc);
}

void AnimRigidDynCubeObj_UnregisterTaskType(void) { TaskTypeDesc_Unregister(&animobjects.eRigid); }

/*
==============================================================================
SCALED ANIMATION TASK
==============================================================================
*/
static AnimScaleTask* As(QTask* p) { return reinterpret_cast<AnimScaleTask*>(p); }

int32 AnimScaleTask_Advance(AnimScaleTask* t) {
    t->vAccumulator += t->vScale;
    int32 n = 0;
    while (t->vAccumulator >= 0.1f) {
        t->vAccumulator -= 0.1f;
        n++;
    }
    return n;
}

static void AnimScaleTask_CreateHandler(QTask* ptQTask, void* pxContext) {
    // The base handler runs first, so the animation part is set up before the two fields of this
    // type.
    QTask_CallBaseHandler(ptQTask, animobjects.eScale, QTASK_EVENT_CREATE, pxContext);
    As(ptQTask)->vScale = 1.0f;
    As(ptQTask)->vAccumulator = 0.0f;
}

static void AnimScaleTask_RunHandler(QTask* ptQTask) {
    AnimScaleTask* t = As(ptQTask);
    AnimTask* a = &t->tAnimTask;
    // A set expression decides isRun anew on every run; without one the flag keeps the value it
    // has.
    if (LevelExpression_IsSet(&a->tRunExpression))
        a->isRun = (int8)Q_TruncToInt(LevelExpression_Evaluate(&a->tRunExpression, ptQTask));
    if (!a->isRun) return;
    const int32 n = AnimScaleTask_Advance(t);
    // All ticks due are taken in one jump, from 10 to 12 for two of them, and a run with none due
    // leaves the animation untouched.
    if (n > 0) AnimTask_SetTick(a, a->nTick + n);
}

static AnimScaleTask* AnimScaleTask_Of(int32 nLevelId) {
    QTask* p = LevelQTaskID_GetTask(nLevelId);
    // The type check protects the cast: an id that belongs to another kind of task gives null,
    // just like an unknown one.
    return p && QTask_IsQTaskTypeDerived(QTask_GetType(p), animobjects.eScale) ? As(p) : nullptr;
}

float AnimScaleTask_GetScale(int32 nLevelId) {
    AnimScaleTask* t = AnimScaleTask_Of(nLevelId);
    // A missing task reads as 0, which a caller cannot tell from a task whose scale is 0.
    return t ? t->vScale : 0.0f;
}

void AnimScaleTask_SetScale(int32 nLevelId, float vScale) {
    if (AnimScaleTask* t = AnimScaleTask_Of(nLevelId)) t->vScale = vScale;
}

void AnimScaleTask_RegisterTaskType(void) {
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, AnimScaleTask_CreateHandler},
        {QTASK_EVENT_RUN, AnimScaleTask_RunHandler},
    };
    const TaskTypeDesc tDesc = {"AnimScaleTask", (int32)sizeof(AnimScaleTask), AnimTask_GetType(), TASKTYPEDESC_NONE,
                                TASKTYPEDESC_TABLE(atRows)};
    animobjects.eScale = TaskTypeDesc_Register(&tDesc);
}

void AnimScaleTask_UnregisterTaskType(void) { TaskTypeDesc_Unregister(&animobjects.eScale); }

/*
==============================================================================
ANIMATION SOUND
==============================================================================
*/
// The trigger's arguments: the sound's name, then the attach flag.
static void AnimSound_ParseHandler(QTask*, void* pxContext) {
    DataScriptParseRequest* r = static_cast<DataScriptParseRequest*>(pxContext);
    // A request that is not complete leaves the block and nConsumed as they were.
    if (!r || !r->pxBlock || !r->ptArgs) return;
    AnimSoundParameters* p = static_cast<AnimSoundParameters*>(r->pxBlock);
    char zText[sizeof(p->zSound)] = {};
    memset(p->zSound, 0, sizeof(p->zSound));
    // The field was cleared first and its last byte is left out of the copy, so a name that is too
    // long is cut and still terminated.
    strncpy(p->zSound, Script_GetStringArg(r->ptArgs, r->nIndex, zText, sizeof(zText)), sizeof(p->zSound) - 1);
    p->isAttach = (uint8)(Script_GetIntArg(r->ptArgs, r->nIndex + 1) & 0xFF);
    // Two arguments are reported as used: the name and the flag.
    r->nConsumed = 2;
}

// The size must match the block that the parse handler fills and the trigger handler reads.
static void AnimSound_SizeHandler(QTask*, void* pxContext) {
    if (pxContext) *static_cast<int32*>(pxContext) = (int32)sizeof(AnimSoundParameters);
}

static void AnimSound_TriggerHandler(QTask*, void* pxContext) {
    const AnimTriggerRequest* r = static_cast<const AnimTriggerRequest*>(pxContext);
    if (!r || !r->pxParameters) return;
    const AnimSoundParameters* p = static_cast<const AnimSoundParameters*>(r->pxParameters);
    char zName[sizeof(p->zSound) + 1] = {};
    memcpy(zName, p->zSound, sizeof(p->zSound));
    if (!zName[0]) return;
    if (p->isAttach) {
        // An attached sound is created on the triggering task; without such a task none is played.
        if (r->ptQTask) SoundSys_CreateSound(zName, r->ptQTask);
        return;
    }
    // An unattached sound goes under the level's current dynamic task and takes the position in
    // pxData, if there is one.
    QTask* ptSound = SoundSys_CreateSound(zName, Level_GetCurrentDynamic());
    if (ptSound && r->pxData) Sound_SetPosition(ptSound, static_cast<const double*>(r->pxData));
}

void AnimSound_RegisterTaskType(void) {
    std::vector<QTaskHandlerRow> atRows = {
        {QTASK_EVENT_CREATE, AnimRigid_NothingContextHandler},
        {QTASK_EVENT_DELETE, AnimRigid_NothingHandler},
    };
    // The trigger rows are added only when the parse event has a usable id; otherwise the type is
    // registered without them.
    if (AnimTrigger_GetParseEvent() < QTASK_MAX_EVENTS && AnimTrigger_GetParseEvent() > QTASK_EVENT_CREATE) {
        atRows.push_back(QTaskHandlerRow(AnimTrigger_GetParseEvent(), AnimSound_ParseHandler));
        atRows.push_back(QTaskHandlerRow(AnimTrigger_GetParameterSizeEvent(), AnimSound_SizeHandler));
        atRows.push_back(QTaskHandlerRow(AnimTrigger_GetTriggerEvent(), AnimSound_TriggerHandler));
    }
    const TaskTypeDesc tDesc = {"AnimSound", (int32)sizeof(QTask), QTask_GetBaseType(), TASKTYPEDESC_NONE,
                                atRows.data(), (int32)atRows.size()};
    animobjects.eSound = TaskTypeDesc_Register(&tDesc);
    // Comes after the registration, since the constant given to scripts is the new type id.
    Script_RegisterIntConstant("TASKTYPE_ANIMSOUND", animobjects.eSound);
}

void AnimSound_UnregisterTaskType(void) {
    // The script constant goes first, so it does not outlast the type id it names.
    Script_UnregisterSymbol("TASKTYPE_ANIMSOUND");
    TaskTypeDesc_Unregister(&animobjects.eSound);
}
