// Mines (arming, the proximity test, the countdown) and mine fields (an explosion at a task while
// an expression holds, then a cool-down). The explosion of a mine is its explodable object's; a
// mine field calls Explosion_Create itself, with itself as the source.
#include "gameplay/weapons/projectiles/mine.h"

#include <cmath>
#include <cstring>

#include "app/levelqtaskid.h"
#include "app/serialize.h"
#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "app/tasktypedesc.h"
#include "base/error.h"
#include "base/qmath.h"
#include "game/gameservices.h"
#include "game/gameslots.h"
#include "gameplay/humans/human.h"
#include "gameplay/humans/humanmove.h"
#include "gameplay/objects/frame/levelobject.h"
#include "gameplay/weapons/projectiles/explosion.h"
#include "script/script.h"
#include "sound/soundsys.h"
#include "task/qtasklist.h"
#include "world/editorrigidobj.h"
#include "world/modelobj.h"
#include "world/qobj.h"

// Runs two task types through the handler tables registered at the end of the file; both keep
// their type ids and parameter lists in this one static record, which also holds the live mines.
// Two handlers move a mine along: Notify marks a human in range and may trigger the mine, while
// Run counts its delays down, reads that mark and clears it again as its last step. An explosion
// is requested by setting isExplode on the explodable object, and the mine is deleted once
// isExploded is seen. A mine field needs no notifications: its Run evaluates an expression,
// explodes at a target and then sits out a cool-down.
static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
    uint16 eField = QTASK_TYPE_UNDEFINED;
    ParamList* ptList = nullptr;
    ParamList* ptSaveList = nullptr;
    ParamList* ptFieldList = nullptr;
    ParamList* ptFieldSaveList = nullptr;
    Mine* aptMines[MINE_MAX];
    int32 nMines = 0;
} mine;

uint16 Mine_GetTaskType(void) { return mine.eType; }
uint16 MineField_GetTaskType(void) { return mine.eField; }
// Null for a null task, for a task of another type, and for any task while the Mine type is not
// registered.
Mine* Mine_From(QTask* p) {
    return p && mine.eType != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeDerived(QTask_GetType(p), mine.eType)
               ? reinterpret_cast<Mine*>(p)
               : nullptr;
}
QTask* Mine_Task(Mine* m) { return reinterpret_cast<QTask*>(m); }
static Mine* M(QTask* p) { return reinterpret_cast<Mine*>(p); }
static const Vector3d& Mine_Position(Mine* m) { return m->tExplode.tInterior.tRigid.tModelObj.tDynCubeObj.tQObj.tPosition; }
static const Matrix3& Mine_Orientation(Mine* m) { return m->tExplode.tInterior.tRigid.tModelObj.tOrientation; }

int32 Mine_GetCount(void) { return mine.nMines; }
// An index is good only until the next deletion, because Mine_LeaveMineList moves the last mine
// into the gap.
Mine* Mine_Get(int32 i) { return i >= 0 && i < mine.nMines ? mine.aptMines[i] : nullptr; }

static void Mine_JoinMineList(Mine* m) {
    // The test comes before the write because aptMines has no spare slot: the 65th live mine ends
    // the game instead of writing past the array.
    if (mine.nMines >= MINE_MAX) Error_FatalExit("QTaskList is full");
    mine.aptMines[mine.nMines++] = m;
}
static void Mine_LeaveMineList(Mine* m) {
    for (int32 i = 0; i < mine.nMines; i++)
        if (mine.aptMines[i] == m) {
            // Keeps the live entries packed at the front without shifting them. With A, B, C in
            // the list, removing A puts C in slot 0 and leaves a count of 2, so the order of the
            // list means nothing.
            mine.aptMines[i] = mine.aptMines[--mine.nMines];
            return;
        }
}

// Skips the arming delay and isArmable altogether. The ninth Run after this call brings the
// countdown to 0 and asks for the explosion; calling it again before then starts the 9 ticks
// afresh.
void Mine_TriggerRemote(Mine* m) {
    if (!m || !m->isRemoteMine) return;
    m->isArmed = 1;
    m->nTimeBeforeExplode = 9;
}

// The loop ends only because Mine_DeleteHandler takes the mine out of the list during
// QTask_Delete. A delete that left nMines unchanged would keep it here forever.
void Mine_DeleteAll(void) {
    while (mine.nMines > 0) QTask_Delete(Mine_Task(mine.aptMines[mine.nMines - 1]));
}

// The parameters every mine explodes with, its radius aside.
static void Mine_SetExplosion(Mine* m, float vRadius) {
    ExplodeObject_SetExplosionParameters(&m->tExplode, 1.0f, vRadius, 0.0f, 1.0f, 0.0f, 5, 1, "explo_proxy");
}

// Works in three steps whose order matters: QTask_New runs the Create handler and its defaults,
// the arguments then overwrite them, and the update event at the end derives the values that
// depend on them. A null position or orientation keeps what creation left there.
Mine* Mine_New(QTask* ptParent, const Vector3d* ptPosition, const Matrix3* ptOrientation, const char* zModel,
               int32 nArmTicks, float vSecondsBeforeExplode, float vDetectionRadius, float vExplosionRadius,
               int isRemote) {
    if (mine.eType == QTASK_TYPE_UNDEFINED) return nullptr;
    Mine* m = M(QTask_New(ptParent, mine.eType, nullptr, __FILE__, __LINE__));
    if (!m) return nullptr;
    ExplodeObject* e = &m->tExplode;
    if (ptPosition) e->tPositionParam = *ptPosition;
    if (ptOrientation) e->tOrientationParam = *ptOrientation;
    // Wipes the default name set by Create, so a null zModel gives an empty name and not
    // "136_01_1". Copying at most one byte less than the size keeps the final zero.
    memset(e->zModel, 0, sizeof(e->zModel));
    if (zModel) strncpy(e->zModel, zModel, sizeof(e->zModel) - 1);
    // A negative delay has to become 0: Run counts down for as long as the value is not 0, so a
    // negative one would move away from it and the mine would not arm.
    m->nTimeBeforeArm = nArmTicks > 0 ? nArmTicks : 0;
    m->vTimeBeforeExplode = vSecondsBeforeExplode;
    m->vDetectionRadius = vDetectionRadius;
    m->isRemoteMine = (uint8)(isRemote != 0);
    Mine_SetExplosion(m, vExplosionRadius);
    // Has to follow the assignments above, since this event turns vTimeBeforeExplode into the tick
    // count nTimeBeforeExplode.
    QTask_TriggerQTaskEvent(Mine_Task(m), TaskParams_GetUpdateInternalDataEvent(), nullptr);
    return m;
}

/*
==============================================================================
MINE HANDLERS
==============================================================================
*/
static void Mine_CreateHandler(QTask* ptQTask, void* pxContext) {
    Mine* m = M(ptQTask);
    // The lists joined here and the mine list are left again in Mine_DeleteHandler; a list added
    // in one place needs adding in the other, or it keeps a pointer to a deleted mine.
    LevelObject_JoinLists(ptQTask, LEVELOBJECT_LIST(OBJECTLIST_PROXIMITY) | LEVELOBJECT_LIST(OBJECTLIST_EXPLOSIVES));
    Mine_JoinMineList(m);
    QTask_CallBaseHandler(ptQTask, mine.eType, QTASK_EVENT_CREATE, pxContext);
    // Written after the base handler, so the mine's own defaults replace whatever the explodable
    // object set up. Mine_New later overwrites several of them.
    Mine_SetExplosion(m, 2.0f);
    strncpy(m->tExplode.zModel, "136_01_1", sizeof(m->tExplode.zModel) - 1);
    m->bFlags = 0;
    m->nTimeBeforeArm = m->nTimeBeforeExplode = 0;
    m->vTimeBeforeExplode = 0.75f;
    m->vDetectionRadius = 3.0f;
    m->isArmed = m->isArmable = m->isRemoteMine = 0;
    m->nGameItemId = -1;
}

// One tick of the mine: the explodable object first, then arming, countdown, deletion and the
// reset of the range flag. Since isExplode is set after ExplodeObject_Run, that call can first see
// it on the next Run.
static void Mine_RunHandler(QTask* ptQTask) {
    Mine* m = M(ptQTask);
    ExplodeObject_Run(&m->tExplode);
    // The Run that takes the delay to 0 does nothing more about arming. With a delay of 2, two
    // Runs count down and the third is the first that can make the mine armable, provided
    // MINE_IN_RANGE is clear; a human standing in front puts it off further.
    if (m->nTimeBeforeArm != 0) {
        m->nTimeBeforeArm--;
    } else if (!(m->bFlags & MINE_IN_RANGE)) {
        // The sound belongs to the change from 0 to 1 only. Without this test it would start again
        // on each tick with nobody in range.
        if (!m->isArmable) {
            QTask* ptSound = SoundSys_CreateSound("proxy_arm", Level_GetCurrentDynamic());
            if (ptSound) Sound_SetPosition(ptSound, &Mine_Position(m).vX);
        }
        m->isArmable = 1;
    }
    if (m->isArmed) {
        // The second test is separate so that a countdown of 1 explodes in the Run that uses it
        // up, and one already at 0 explodes at once. The default of 22 ticks therefore ends on the
        // 22nd Run after triggering.
        if (m->nTimeBeforeExplode != 0) m->nTimeBeforeExplode--;
        if (m->nTimeBeforeExplode == 0) m->tExplode.isExplode = 1;
    }
    if (m->tExplode.isExploded) {
        // Return straight after the delete, as the flag reset below would write to a mine that is
        // gone.
        QTask_Delete(ptQTask);
        return;
    }
    // Cleared last so that a Notify arriving before the next Run can set it anew. Clearing it
    // above the arming test would let the mine become armable with a human in front of it.
    m->bFlags &= ~MINE_IN_RANGE;
}

static void Mine_DeleteHandler(QTask* ptQTask) {
    LevelObject_LeaveLists(ptQTask, LEVELOBJECT_LIST(OBJECTLIST_PROXIMITY) | LEVELOBJECT_LIST(OBJECTLIST_EXPLOSIVES));
    Mine_LeaveMineList(M(ptQTask));
    QTask_CallBaseHandlerNoContext(ptQTask, mine.eType, QTASK_EVENT_DELETE);
}

static void Mine_UpdateInternalDataHandler(QTask* ptQTask, void* pxContext) {
    Mine* m = M(ptQTask);
    QTask_CallBaseHandler(ptQTask, mine.eType, TaskParams_GetUpdateInternalDataEvent(), pxContext);
    // Seconds become ticks at 30 a second, rounded down: 0.75 s is 22.5 and gives 22. Run leaves
    // the value alone until isArmed is set, but sending this event to a triggered mine refills its
    // countdown.
    m->nTimeBeforeExplode = Q_TruncToInt(m->vTimeBeforeExplode * 30.0f);
}

// Tests the sender of the notification against the half-space the mine faces and then against a
// sphere. The range flag and the trigger are separate results: the first holds off arming, the
// second starts the countdown.
static void Mine_NotifyHandler(QTask* ptQTask, void* pxContext) {
    Mine* m = M(ptQTask);
    const HumanNotifyRecord* r = static_cast<const HumanNotifyRecord*>(pxContext);
    if (!r || m->isRemoteMine) return;
    const Vector3d& P = Mine_Position(m);
    const double dx = r->tPosition.vX - P.vX, dy = r->tPosition.vY - P.vY, dz = r->tPosition.vZ - P.vZ;
    const float* a = Mine_Orientation(m).avM;  // row-major: the facing is the second column
    // The dot product of the offset and the facing must be above 0, so a human behind the mine, or
    // exactly in its plane, is ignored.
    if (!(dx * a[1] + dy * a[4] + dz * a[7] > 0.0)) return;
    // In range: the reach exceeds the distance (compared squared; a reach of 0 or less never does).
    const double vReach = (double)(m->vDetectionRadius * 4096.0f + r->vRadius);
    // The default 3 m is 12288 units, to which the human's own radius is added; a distance equal
    // to the reach is still outside. The sign is tested first because squaring would turn a
    // negative reach into a positive one.
    if (!(vReach > 0.0) || !(vReach * vReach > dx * dx + dy * dy + dz * dz)) return;
    // Set even while the mine is not yet armable, since that is what makes Run wait for the human
    // to leave.
    m->bFlags |= MINE_IN_RANGE;
    // isArmed is not cleared when the human walks away, so the countdown, once begun, runs to its
    // end.
    if (m->isArmable && m->nTimeBeforeArm == 0 && !m->isArmed) m->isArmed = 1;
}

static void Mine_GetSaveListHandler(QTask*, void* pxContext) { *(ParamList**)pxContext = mine.ptSaveList; }
static void Mine_SerializeInfoHandler(QTask*, void* pxContext) {
    SerializeTypeInfo* t = static_cast<SerializeTypeInfo*>(pxContext);
    t->isRelative = t->isCreate = 1;
}

/*
==============================================================================
MINE FIELD
==============================================================================
*/
static MineField* F(QTask* p) { return reinterpret_cast<MineField*>(p); }

// A cool-down of 0 lets the expression be tried on the first Run.
static void MineField_CreateHandler(QTask* ptQTask, void*) {
    MineField* f = F(ptQTask);
    f->tPosition = Vector3d{0, 0, 0};
    f->tExplode = LevelExpression{};
    f->vRadius = 3.0f;
    f->vFalloff = 1.5f;
    f->vDamage = 3.0f;
    f->vDelay = 0.0f;
    f->nFragments = 3;
    f->nFireballs = 3;
    memset(f->zSound, 0, sizeof(f->zSound));
    f->nTargetId = 0;
    f->vRepeatDelay = 5.0f;
    f->isSnapToGround = 1;
    f->nDelayBetweenExplosions = 0;
}

// The target's camera-target point, or 0 when the field cannot explode there.
static int MineField_FindTarget(MineField* f, Vector3d* ptAt) {
    // An id of -1 stands for no target, and the field then does not explode.
    if (f->nTargetId < 0 || f->nTargetId > 4095) return 0;
    QTask* t = LevelQTaskID_GetTask(f->nTargetId);
    if (!t) return 0;
    Human* h = Human_IsHuman(t) ? Human_From(t) : nullptr;
    if (h && h->isDead) return 0;
    // Without a handler the event would leave r at its zeros and the explosion would go off at the
    // world origin.
    if (!QTask_GetQTaskEventHandler(QTask_GetType(t), QTASK_EVENT_GETCAMERATARGET)) return 0;
    CameraTargetRecord r{};
    QTask_TriggerQTaskEvent(t, QTASK_EVENT_GETCAMERATARGET, &r);
    *ptAt = r.tPosition;
    return 1;
}

// Does nothing when there is no usable target. The record handed on points at the locals tAt and
// zSound, which live only until this function returns.
static void MineField_Explode(MineField* f) {
    Vector3d tAt;
    if (!MineField_FindTarget(f, &tAt)) return;
    if (f->isSnapToGround) Game_GetGroundHeight(&f->tQTask, &tAt);
    // One byte longer than the field and zeroed, so a name that fills the whole of f->zSound still
    // ends in a zero.
    char zSound[EXPLODEOBJECT_NAME_SIZE + 1] = {};
    memcpy(zSound, f->zSound, EXPLODEOBJECT_NAME_SIZE);
    ExplosionParams p{};
    p.ptPosition = &tAt;
    p.nExplosions = 1;
    // Seconds become ticks and, below, metres become world units: a delay of 0.5 gives 15 ticks,
    // the default radius of 3 gives 12288 units and the falloff of 1.5 gives 6144.
    p.nDelay = Q_TruncToInt(f->vDelay * 30.0f);
    p.vDamage = f->vDamage;
    p.vRadius = f->vRadius * 4096.0f;
    p.vFalloff = f->vFalloff * 4096.0f;
    p.vScorchSize = 6144.0f;
    p.nFragments = f->nFragments;
    p.nFireballs = f->nFireballs;
    p.zFragmentModel = "1009_01_1";
    p.zSound = zSound;
    p.eAIEvent = -1;
    p.nAIPriority = 0;
    p.vAIRange = 307200.0f;
    p.ptSource = &f->tQTask;
    Explosion_Create(&p);
}

static void MineField_RunHandler(QTask* ptQTask) {
    MineField* f = F(ptQTask);
    if (f->nDelayBetweenExplosions == -1) return;
    // Cooling down, the field does not evaluate its expression. The default 5 s is 150 ticks, so
    // the next 150 Runs only count and the one after them tries again.
    if (f->nDelayBetweenExplosions != 0) {
        f->nDelayBetweenExplosions--;
        return;
    }
    // The value of the expression is tested, not its change: while it keeps holding, the field
    // explodes again after each cool-down.
    if (!LevelExpression_IsSet(&f->tExplode) || LevelExpression_Evaluate(&f->tExplode, ptQTask) == 0.0f) return;
    MineField_Explode(f);
    // The cool-down starts whether or not a target was found, so a missed attempt costs the full
    // delay too. A repeat delay of -1 gives -30, which Run counts away from 0 and not towards it,
    // so the expression is not tried again.
    f->nDelayBetweenExplosions = Q_TruncToInt(f->vRepeatDelay * 30.0f);
}

static void MineField_DeleteHandler(QTask* ptQTask) { LevelExpression_Free(&F(ptQTask)->tExplode); }
static void MineField_UpdateInternalDataHandler(QTask* ptQTask, void*) {
    LevelExpression_Compile(&F(ptQTask)->tExplode, ptQTask);
}
static void MineField_GetSaveListHandler(QTask*, void* pxContext) { *(ParamList**)pxContext = mine.ptFieldSaveList; }

/*
==============================================================================
REGISTRATION
==============================================================================
*/
static const GameSlots mine_tGameSlots = [] {
    // Game_InstallSlots and Game_RemoveSlots are given the address of this one table, so it needs
    // static storage.
    GameSlots t = {};
    t.pfDeleteMines = Mine_DeleteAll;
    return t;
}();

void Mine_RegisterTaskType(void) {
    static const ParamField atFields[] = {
        PARAM_FIELD("Arm Radius (m)", Real32, Mine, vDetectionRadius, PARAM_FLAGS_ALL),
        PARAM_FIELD("Time Before Explode (s)", Real32, Mine, vTimeBeforeExplode, PARAM_FLAGS_ALL),
    };
    // Built on each call and not static, because several event ids are known only at run time.
    // ExplodeObject has to be registered earlier, as its type id is read below as the parent.
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, Mine_CreateHandler},
        {QTASK_EVENT_RUN, Mine_RunHandler},
        {QTASK_EVENT_DELETE, Mine_DeleteHandler},
        {TaskParams_GetUpdateInternalDataEvent(), Mine_UpdateInternalDataHandler},
        {ObjectEvents_GetEvent(OBJECTEVENT_NOTIFY), Mine_NotifyHandler},
        {Serialize_GetSerializeParameterListEvent(), Mine_GetSaveListHandler},
        {Serialize_GetSerializeInfoEvent(), Mine_SerializeInfoHandler},
    };
    TaskTypeDesc tDesc = {"Mine", (int32)sizeof(Mine), ExplodeObject_GetTaskType(), TASKTYPEDESC_TABLE(atFields),
                          TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_NO_CHILDREN, &mine.ptList};
    tDesc.isParentList = 1;
    mine.eType = TaskTypeDesc_Register(&tDesc);
    // Saves the progress of a mine, its flags and both countdowns, next to the two settings, so a
    // triggered mine can carry on from the tick it had reached.
    static const ParamField atSave[] = {
        PARAM_FIELD("bFlags", Int32, Mine, bFlags, PARAM_FLAGS_ALL),
        PARAM_FIELD("nTimeBeforeArm", Int32, Mine, nTimeBeforeArm, PARAM_FLAGS_ALL),
        PARAM_FIELD("nTimeBeforeExplode", Int32, Mine, nTimeBeforeExplode, PARAM_FLAGS_ALL),
        PARAM_FIELD("vTimeBeforeExplode", Real32, Mine, vTimeBeforeExplode, PARAM_FLAGS_ALL),
        PARAM_FIELD("vDetectionRadius", Real32, Mine, vDetectionRadius, PARAM_FLAGS_ALL),
        PARAM_FIELD("isArmed", Bool8, Mine, isArmed, PARAM_FLAGS_ALL),
        PARAM_FIELD("isArmable", Bool8, Mine, isArmable, PARAM_FLAGS_ALL),
        PARAM_FIELD("isRemoteMine", Bool8, Mine, isRemoteMine, PARAM_FLAGS_ALL),
    };
    mine.ptSaveList = LevelObject_NewSaveList(nullptr, TASKTYPEDESC_TABLE(atSave));
    mine.nMines = 0;
    Script_RegisterIntConstant("TASKTYPE_MINE", mine.eType);
    Game_InstallSlots(&mine_tGameSlots);
}

void Mine_UnregisterTaskType(void) {
    Game_RemoveSlots(&mine_tGameSlots);
    Script_UnregisterSymbol("TASKTYPE_MINE");
    ParamList_Free(mine.ptSaveList);
    mine.ptSaveList = nullptr;
    TaskTypeDesc_Unregister(&mine.eType);
}

void MineField_RegisterTaskType(void) {
    static const ParamField atFields[] = {
        PARAM_FIELD("Position", ObjectPos, MineField, tPosition, PARAM_FLAGS_ALL),
        PARAM_FIELD("Explode", VarString, MineField, tExplode, PARAM_FLAGS_ALL),
        PARAM_FIELD_RANGE("Explosion radius (meter)", Real32, MineField, vRadius, PARAM_FLAGS_ALL, 0, 100),
        PARAM_FIELD_RANGE("Explosion falloff radius (meter)", Real32, MineField, vFalloff, PARAM_FLAGS_ALL, 0, 100),
        PARAM_FIELD_RANGE("Explosion damage scale", Real32, MineField, vDamage, PARAM_FLAGS_ALL, 0, 10),
        PARAM_FIELD_RANGE("Explosion delay (seconds)", Real32, MineField, vDelay, PARAM_FLAGS_ALL, 0, 60),
        PARAM_FIELD_RANGE("Explosion fragments", Int32, MineField, nFragments, PARAM_FLAGS_ALL, 0, 1000),
        PARAM_FIELD_RANGE("Explosion fireballs", Int32, MineField, nFireballs, PARAM_FLAGS_ALL, 0, 100),
        PARAM_FIELD("Explosion sound", String16, MineField, zSound, PARAM_FLAGS_ALL),
        PARAM_FIELD_RANGE("Explode close to task ID", Int32, MineField, nTargetId, PARAM_FLAGS_ALL, -1, 4096),
        PARAM_FIELD_RANGE("Explosion delay between explosions (seconds) -1: explode once", Real32, MineField,
                          vRepeatDelay, PARAM_FLAGS_ALL, -1, 10000),
        PARAM_FIELD("Snap explosion to ground", Bool8, MineField, isSnapToGround, PARAM_FLAGS_ALL),
    };
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, MineField_CreateHandler},
        {QTASK_EVENT_RUN, MineField_RunHandler},
        {QTASK_EVENT_DELETE, MineField_DeleteHandler},
        {TaskParams_GetUpdateInternalDataEvent(), MineField_UpdateInternalDataHandler},
        {Serialize_GetSerializeParameterListEvent(), MineField_GetSaveListHandler},
    };
    // Falls back to the plain task type when the editor object is not registered. MineField starts
    // with a bare QTask, so its layout suits either parent.
    uint16 eParent = EditorRigidObj_GetType();
    if (eParent == QTASK_TYPE_UNDEFINED) eParent = QTask_GetBaseType();
    const TaskTypeDesc tDesc = {"MineField", (int32)sizeof(MineField), eParent, TASKTYPEDESC_TABLE(atFields),
                                TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_ALL, &mine.ptFieldList};
    mine.eField = TaskTypeDesc_Register(&tDesc);
    // The cool-down is the one field that Run changes, hence the only entry here.
    static const ParamField atSave[] = {
        PARAM_FIELD("nDelayBetweenExplosions", Int32, MineField, nDelayBetweenExplosions, PARAM_FLAGS_ALL),
    };
    mine.ptFieldSaveList = LevelObject_NewSaveList(nullptr, TASKTYPEDESC_TABLE(atSave));
}

void MineField_UnregisterTaskType(void) {
    ParamList_Free(mine.ptFieldSaveList);
    mine.ptFieldSaveList = nullptr;
    TaskTypeDesc_Unregister(&mine.eField);
}
