// The security camera: the holder's parameters, expression, script symbols and detection answers;
// the lens's sweep, tracking, countdown, beeps, damage and explosion; and the view-cone magic
// object that nothing hits. The lens's drawing is in scameradraw.cpp.
#include "gameplay/objects/alarm/scamera.h"

#include <cmath>
#include <cstring>

#include "app/serialize.h"
#include "app/taskfiles.h"
#include "app/tasktypedesc.h"
#include "base/qmath.h"
#include "base/qreference.h"
#include "game/game.h"
#include "game/gameservices.h"
#include "game/options/config.h"
#include "gameplay/ai/brain/aievent.h"
#include "gameplay/humans/human.h"
#include "gameplay/humans/soldier/humansoldier.h"
#include "gameplay/objects/alarm/alarmcontrol.h"
#include "gameplay/objects/alarm/computerobject.h"
#include "gameplay/objects/alarm/scamera_internal.h"
#include "gameplay/objects/doors/placedmodel.h"
#include "gameplay/objects/frame/levelobject.h"
#include "gameplay/objects/traversal/sightfilter.h"
#include "gameplay/weapons/fire/firetype.h"
#include "gameplay/weapons/projectiles/bombnet.h"
#include "gameplay/weapons/projectiles/explosion.h"
#include "gameplay/weapons/projectiles/explosionhit.h"
#include "script/script.h"
#include "task/qtasklist.h"
#include "world/interiorpos.h"
#include "world/magicobj.h"
#include "world/modelobj.h"

// Runs a security camera as two tasks: a holder that keeps the level's parameters and the
// detection flags, and a lens, its child, that turns, looks and takes damage. On a run event the
// holder runs its children first, so the lens updates its sight lists, follows a target or sweeps,
// and writes the flags back through ptHolder. Hits only add up damage; the lens's next run turns
// the result into an explosion and marks the holder destroyed. The type ids, lens list and save
// lists sit in one static record that registration fills, and it must be filled before a camera is
// created.
#define SCAMERA_PI 3.14159265358979f
#define SCAMERA_TWO_PI 6.28318530717959f
#define SCAMERA_TILT_STEP 0.043633234f     // 2.5 degrees a tick
#define SCAMERA_HANG_ALPHA (-1.3089969f)   // -75 degrees: the lens of a camera that is off
#define SCAMERA_FOLLOW_MIN 0.08726647f     // 5 degrees: nearer the axis is not followed
#define SCAMERA_FOLLOW_STEP 0.01308997f    // 0.75 degrees a tick
// The counter is tested before it is lowered, so calls come 31 ticks apart: one tick that calls
// and sets 30, then 30 ticks that count down to 0.
#define SCAMERA_DESTROYED_CALL_TICKS 30
// 10 m, at the 4096 units to the metre that the view cone's range also uses.
#define SCAMERA_DESTROYED_CALL_RANGE 40960.0f
// Three seconds at 30 ticks a second, before the difficulty factor in SCameraLens_Track is
// applied.
#define SCAMERA_DETECTION_TICKS 90.0f

// The ids stay undefined until registration, and SCamera_IsOfType answers 0 for an undefined id,
// so the cast helpers below return null before then.
static struct {
    uint16 eHolder = QTASK_TYPE_UNDEFINED;
    uint16 eLens = QTASK_TYPE_UNDEFINED;
    uint16 eCone = QTASK_TYPE_UNDEFINED;
    ParamList* ptList = nullptr;
    ParamList* ptHolderSave = nullptr;
    ParamList* ptLensSave = nullptr;
    QTaskList* ptLenses = nullptr;
    // Both sides of detection use this bit: the holder reports it as its own kind, and each lens
    // adds it to the human bit in its filter. That is how one camera can notice another that has
    // been destroyed.
    uint32 bDetectionBit = 0;
    GameSprite* ptLampSprite = nullptr;
} scamera;

uint16 SCamera_GetTaskType(void) { return scamera.eHolder; }
uint16 SCameraLens_GetTaskType(void) { return scamera.eLens; }
uint16 SCameraLensViewCone_GetTaskType(void) { return scamera.eCone; }
QTaskList* SCamera_GetLensList(void) { return scamera.ptLenses; }
uint32 SCamera_GetDetectionTypeBit(void) { return scamera.bDetectionBit; }
GameSprite* SCamera_GetLampSprite(void) { return scamera.ptLampSprite; }

static int SCamera_IsOfType(QTask* p, uint16 eType) {
    return p && eType != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeDerived(QTask_GetType(p), eType);
}
// Accepts either half of the camera and returns the holder, which lets one sight-line handler
// serve both types. Null or any other task gives null.
SCamera* SCamera_From(QTask* p) {
    if (SCamera_IsOfType(p, scamera.eHolder)) return reinterpret_cast<SCamera*>(p);
    if (SCamera_IsOfType(p, scamera.eLens)) return reinterpret_cast<SCameraLens*>(p)->ptHolder;
    return nullptr;
}
SCameraLens* SCameraLens_From(QTask* p) {
    return SCamera_IsOfType(p, scamera.eLens) ? reinterpret_cast<SCameraLens*>(p) : nullptr;
}

int SCamera_IsOn(const SCamera* c) { return c->isOn != 0; }
int SCamera_IsDetection(const SCamera* c) { return c->isDetection != 0; }
int SCamera_IsDestroyed(const SCamera* c) { return c->isDestroyed != 0; }
void SCameraLens_ShowConeThisFrame(SCameraLens* l) { l->isShowConeThisFrame = 1; }

// Null has two causes: there is no reference, or the reference is still there but its object is
// gone. Code that must tell them apart tests ptTrackedTarget itself.
QTask* SCameraLens_GetTrackedTarget(const SCameraLens* l) {
    return l->ptTrackedTarget ? static_cast<QTask*>(l->ptTrackedTarget->pxObject) : nullptr;
}

// These helpers walk down the nested base structs. The handlers cast the other way, from QTask to
// the full struct, so tInterior has to stay the first member all the way down.
static QTask* HT(SCamera* c) { return &c->tInterior.tRigid.tModelObj.tDynCubeObj.tQObj.tQTask; }
static QTask* LT(SCameraLens* l) { return &l->tInterior.tRigid.tModelObj.tDynCubeObj.tQObj.tQTask; }
static ModelObj* LM(SCameraLens* l) { return &l->tInterior.tRigid.tModelObj; }
static ModelObj* HM(SCamera* c) { return &c->tInterior.tRigid.tModelObj; }
Vector3d SCameraLens_GetPosition(SCameraLens* l) { return LM(l)->tDynCubeObj.tQObj.tPosition; }

static int SCamera_IsMultiplayer(void) { return Game_eGameMode == GAME_GAMEMODE_MULTIPLAYER; }
// Single player has the fixed team 1. In multiplayer the defending team is asked for on each call,
// so the lens's detection follows a change of sides without being set up again.
int32 SCamera_GetOwnerTeam(void) {
    if (!SCamera_IsMultiplayer()) return 1;
    const BombNetSlots* s = BombNet_GetSlots();
    return s->pfGetDefendingTeam ? s->pfGetDefendingTeam() : 1;
}

// The cast is unchecked: the task must be a QObj. A null task leaves *ptOut as it was.
void SCamera_GetObjectPosition(QTask* ptQTask, Vector3d* ptOut) {
    if (ptQTask) *ptOut = reinterpret_cast<QObj*>(ptQTask)->tPosition;
}

// Writes *ptOut only for a camera holder or a human whose detection info can be had; otherwise the
// old value stays. The caller must therefore fill it first, as SCameraLens_Track does with the
// lens's own position.
void SCamera_GetAimPoint(QTask* ptQTask, Vector3d* ptOut) {
    if (!ptQTask) return;
    if (SCamera_IsOfType(ptQTask, scamera.eHolder)) {
        *ptOut = reinterpret_cast<SCamera*>(ptQTask)->tHolderPosition;
        return;
    }
    if (!Human_From(ptQTask)) return;
    AIDetectionInfo tInfo{};
    if (AIDetection_GetInfo(ptQTask, &tInfo)) *ptOut = tInfo.atPoint[0];
}

// An angle into [-pi, pi): whole turns taken off by truncation, then one more turn either way.
float SCamera_NormaliseAngle(float x) {
    // Truncation leaves a remainder with the sign of x and less than a whole turn in size, which
    // is why a single correction below is enough. For x = -7.0 the quotient is -1.11, cut to -1,
    // giving -0.717. For x = 4.0 nothing is taken off here and the second test gives -2.283.
    float a = x - (float)Q_TruncToInt(x / SCAMERA_TWO_PI) * SCAMERA_TWO_PI;
    if (a < -SCAMERA_PI) a += SCAMERA_TWO_PI;
    else if (a >= SCAMERA_PI) a -= SCAMERA_TWO_PI;
    return a;
}

// One step towards the target, landing on it exactly; a remainder within a millionth of a radian
// of the step (the rounding of the steps summed) lands too, so a sweep of n steps takes n ticks.
static float SCamera_Approach(float v, float vTarget, float vStep) {
    // The tolerance only widens the test for arrival; the step itself stays vStep. Returning
    // vTarget itself matters, because the sweep compares the angle with its goal for exact
    // equality.
    const float vReach = vStep + 1e-6f;
    if (v < vTarget) return v + vReach >= vTarget ? vTarget : v + vStep;
    if (v > vTarget) return v - vReach <= vTarget ? vTarget : v - vStep;
    return v;
}

/*
==============================================================================
SOUNDS
==============================================================================
*/
static QTask* SCamera_RefTask(QTaskRef* r) { return r ? static_cast<QTask*>(r->pxObject) : nullptr; }
// Frees only the reference and clears the pointer; the task it referred to is left alone.
// SCamera_Stop is the one that deletes the sound's task.
static void SCamera_Release(QTaskRef** pp) {
    if (*pp) QReference_DeleteAndClear(pp, &QTask_tQTaskRefMemPool);
}
static void SCamera_Stop(QTaskRef** pp) {
    if (*pp) QTaskRef_DeleteTask(pp);
}
// Starts the sound at the lens unless its reference still plays.
static void SCamera_Start(SCameraLens* l, QTaskRef** pp, const char* zName) {
    // Makes it fine to call this on every tick: while the sound lives nothing happens, even if
    // zName differs from the name it was started with.
    if (SCamera_RefTask(*pp)) return;
    // A reference whose sound has ended is still allocated, so it is freed before the pointer is
    // overwritten below.
    SCamera_Release(pp);
    const Vector3d P = SCameraLens_GetPosition(l);
    // If no sound could be started the pointer stays null, and the next call tries again.
    if (QTask* s = PlacedModel_StartSound(zName, (int32)strlen(zName), LT(l), &P)) *pp = QTaskRef_New(s, __FILE__, __LINE__);
}
static void SCameraLens_StopSounds(SCameraLens* l) {
    SCamera_Stop(&l->ptMoveSound);
    SCamera_Stop(&l->ptShortBeepSound);
    SCamera_Stop(&l->ptLongBeepSound);
}
// An existing reference is pointed at the new target rather than allocated again, also when its
// old object is gone. Null frees it, and SCameraLens_Track reads that as having no target to lose.
static void SCameraLens_SetTracked(SCameraLens* l, QTask* ptTarget) {
    if (!ptTarget) {
        SCamera_Release(&l->ptTrackedTarget);
        return;
    }
    if (l->ptTrackedTarget) QTaskRef_Set(l->ptTrackedTarget, ptTarget);
    else l->ptTrackedTarget = QTaskRef_New(ptTarget, __FILE__, __LINE__);
}

/*
==============================================================================
HOLDER
==============================================================================
*/
static const LevelObjectSymbol scamera_atSymbols[] = {
    LEVELOBJECT_SYMBOL(SCamera, isDetection),
    LEVELOBJECT_SYMBOL(SCamera, isLastDetection),
    LEVELOBJECT_SYMBOL(SCamera, nDetectionTime),
    LEVELOBJECT_SYMBOL_AS("isExploded", SCamera, isDestroyed),
};

// Hc and Ln cast without a check, so use them only where the type is certain, as in handlers bound
// to that type. For an unknown task use SCamera_From or SCameraLens_From.
static SCamera* Hc(QTask* p) { return reinterpret_cast<SCamera*>(p); }
static SCameraLens* Ln(QTask* p) { return reinterpret_cast<SCameraLens*>(p); }

// Clearing the whole field first and copying one byte less keeps a terminating zero even when the
// name is too long; the rest is cut off.
static void SCamera_SetName(char* z, const char* zName) {
    memset(z, 0, SCAMERA_NAME_SIZE);
    strncpy(z, zName, SCAMERA_NAME_SIZE - 1);
}

// Sets the defaults that level parameters may replace, and creates the lens last.
static void SCamera_CreateHandler(QTask* ptQTask, void* pxContext) {
    SCamera* c = Hc(ptQTask);
    QTask_CallBaseHandler(ptQTask, scamera.eHolder, QTASK_EVENT_CREATE, pxContext);
    PlacedModel_Init(&c->tInterior.tRigid, pxContext);
    c->tHolderPosition = Vector3d{0, 0, 0};
    PlacedModel_Place(&c->tInterior.tRigid, &c->tHolderPosition, 1);
    c->vHolderGamma = 0.0f;
    SCamera_SetName(c->zHolderModel, "335_01_1");
    c->isVisibleOnComputer = 1;
    c->vCameraAlpha = c->vCameraGamma = 0.0f;
    SCamera_SetName(c->zCameraModel, "335_02_1");
    SCamera_SetName(c->zCameraDestroyedModel, "335_03_1");
    // Whole degrees: 45 to each side at 45 degrees a second is 1.5 degrees a tick, so the lens
    // needs 30 ticks from the centre to either end.
    c->nRotateGammaLeft = c->nRotateGammaRight = c->nRotateGammaSpeed = 45;
    c->vGammaDelay = 1.0f;
    c->nViewconeAlpha = c->nViewconeGamma = 90;
    c->vViewconeLength = 10.0f;
    c->isDeadFriend = 0;
    c->isOn = c->isDetection = c->isLastDetection = 0;
    // A countdown of 0 lets the first call for a destroyed camera go out at once.
    c->nDetectionTime = c->nDestroyedCallCountdown = 0;
    c->isDestroyed = c->isSymbolsRegistered = 0;
    c->tOnExpression = LevelExpression{};
    c->vMaxDamageFactor = 0.5f;
    // Paired with AIDetection_RemoveDetectable in the delete handler.
    AIDetection_AddDetectable(ptQTask);
    // Null until QTask_New returns, so a handler that tests ptLens while the child is being
    // created finds no lens.
    c->ptLens = nullptr;
    c->ptLens = Ln(QTask_New(ptQTask, scamera.eLens, nullptr, __FILE__, __LINE__));
}

// The children run before the holder's own state is worked out. A change of isOn therefore reaches
// the lens on the next tick, while a lens that explodes in this call is already seen as destroyed
// just below.
static void SCamera_RunHandler(QTask* ptQTask) {
    SCamera* c = Hc(ptQTask);
    QTask_TriggerOptionalEventOnEachChildNoContext(ptQTask, QTASK_EVENT_RUN);
    if (c->isDestroyed) {
        // A destroyed camera no longer evaluates its expression, so nothing here can switch it on
        // again.
        c->isOn = 0;
        if (c->nDestroyedCallCountdown) {
            c->nDestroyedCallCountdown--;
        } else {
            AIEvent e{};
            e.eType = AIEVENT_DESTROYED_CAMERA;
            e.nTeam = -1;
            e.eFlags = 131;
            e.vRange = SCAMERA_DESTROYED_CALL_RANGE;
            e.tPosition = c->tHolderPosition;
            HumanAI_BroadcastEvent(&e);
            c->nDestroyedCallCountdown = SCAMERA_DESTROYED_CALL_TICKS;
        }
    } else if (LevelExpression_IsSet(&c->tOnExpression)) {
        // The result is cut to a whole number and then to a byte: 0.5 leaves the camera off, and
        // so does 256. With no expression set this line is skipped and isOn keeps the 0 from
        // creation or the value a load restored.
        c->isOn = (uint8)Q_TruncToInt(LevelExpression_Evaluate(&c->tOnExpression, ptQTask));
    }
}

static void SCamera_DeleteHandler(QTask* ptQTask) {
    SCamera* c = Hc(ptQTask);
    // The lens goes first, while its holder is still whole, and ptLens is cleared straight after
    // so that no later step follows it. The base delete comes last because the steps before it
    // still use the object.
    QTask_DeleteChildren(ptQTask);
    c->ptLens = nullptr;
    LevelObject_SendRemoveSymbols(ptQTask);
    LevelExpression_Free(&c->tOnExpression);
    AIDetection_RemoveDetectable(ptQTask);
    RigidDynCubeObj_SelectModel(&c->tInterior.tRigid, nullptr);
    PlacedModel_Remove(&c->tInterior.tRigid, 1);
    QTask_CallBaseHandlerNoContext(ptQTask, scamera.eHolder, QTASK_EVENT_DELETE);
}

static void SCamera_UpdateInternalDataHandler(QTask* ptQTask, void* pxContext) {
    SCamera* c = Hc(ptQTask);
    // A name that finds no model leaves the present one in place, and the same model is not
    // selected twice.
    LODVirModel* ptModel = PlacedModel_Find(c->zHolderModel, SCAMERA_NAME_SIZE);
    if (ptModel && ptModel != HM(c)->ptModel) RigidDynCubeObj_SelectModel(&c->tInterior.tRigid, ptModel);
    Math_MatrixRotationZ(&HM(c)->tOrientation, c->vHolderGamma);
    PlacedModel_Place(&c->tInterior.tRigid, &c->tHolderPosition, 1);
    LevelExpression_Compile(&c->tOnExpression, ptQTask);
    // The lens has no level parameters of its own, so its damage limit is handed down here.
    if (c->ptLens) c->ptLens->vMaxDamage = c->vMaxDamageFactor;
    // Has to come after the holder is turned and placed: the lens takes its position from a point
    // on the holder's model.
    QTask_TriggerOptionalEventOnEachChild(ptQTask, TaskParams_GetUpdateInternalDataEvent(), pxContext);
}

// The opposite direction to the update handler: position and heading are read back from the model
// into the parameters. Only the turn about Z is kept; the matrix is rebuilt from it, so any tilt
// is dropped.
static void SCamera_UpdateAttachmentHandler(QTask* ptQTask) {
    SCamera* c = Hc(ptQTask);
    QTask_CallBaseHandlerNoContext(ptQTask, scamera.eHolder, ModelObj_GetUpdateAttachmentEvent());
    float a, b, g;
    Math_MatrixToAngles(&HM(c)->tOrientation, &a, &b, &g);
    c->vHolderGamma = g;
    Math_MatrixRotationZ(&HM(c)->tOrientation, g);
    c->tHolderPosition = HM(c)->tDynCubeObj.tQObj.tPosition;
}

static void SCamera_AfterLoadHandler(QTask* ptQTask) {
    ModelObj* m = HM(Hc(ptQTask));
    Sector_ReaddObject(&m->tDynCubeObj, m->ptWorld, &m->tDynCubeObj.tQObj.tPosition);
    QTask_TriggerOptionalEventOnEachChildNoContext(ptQTask, TaskFiles_GetUpdateInternalDataAfterLoadEvent());
}

// isAlive follows isDestroyed, so in single player a wrecked camera of the same team passes
// another lens's filter for dead friends. Every detection point is the holder's position.
static void SCamera_GetInfoHandler(QTask* ptQTask, void* pxContext) {
    SCamera* c = Hc(ptQTask);
    AIDetectionInfo* i = static_cast<AIDetectionInfo*>(pxContext);
    i->eTypeBits = scamera.bDetectionBit;
    i->nTeam = SCamera_GetOwnerTeam();
    i->isAlive = (uint8)!c->isDestroyed;
    i->isDetectable = 1;
    for (int32 k = 0; k < AIDETECTION_POINTS; k++) i->atPoint[k] = c->tHolderPosition;
}

// The camera never blocks a sight line of its own lens or holder.
static void SCamera_LineOfSightHandler(QTask* ptQTask, void* pxContext);

static void SCamera_DeSerializeHandler(QTask* ptQTask, void* pxReader) {
    SCamera* c = Hc(ptQTask);
    // The base handler must read the saved fields first, since the choice of lens model below
    // depends on the loaded isDestroyed.
    QTask_CallBaseHandler(ptQTask, scamera.eHolder, Serialize_GetDeSerializeEvent(), pxReader);
    if (!c->ptLens) return;
    LODVirModel* ptModel =
        PlacedModel_Find(c->isDestroyed ? c->zCameraDestroyedModel : c->zCameraModel, SCAMERA_NAME_SIZE);
    if (ptModel) RigidDynCubeObj_SelectModel(&c->ptLens->tInterior.tRigid, ptModel);
}

/*
==============================================================================
LENS
==============================================================================
*/
static void SCameraLens_CreateHandler(QTask* ptQTask, void* pxContext) {
    SCameraLens* l = Ln(ptQTask);
    LevelObject_JoinLists(ptQTask, LEVELOBJECT_LIST(OBJECTLIST_EXPLOSION));
    QTaskList_Add(scamera.ptLenses, ptQTask);
    QTask_CallBaseHandler(ptQTask, scamera.eLens, QTASK_EVENT_CREATE, pxContext);
    PlacedModel_Init(&l->tInterior.tRigid, pxContext);
    const Vector3d O{0, 0, 0};
    PlacedModel_Place(&l->tInterior.tRigid, &O, 1);
    // The cast is unchecked, so a lens may only be created as the child of an SCamera. Nearly
    // every lens function follows this pointer without a test.
    l->ptHolder = Hc(QTask_GetParent(ptQTask));
    l->vAlpha = l->vGamma = l->vIdealGamma = 0.0f;
    // Direction 0 means that no sweep has begun; the first idle tick in SCameraLens_Track turns it
    // into a sweep to the right.
    l->nGammaDelay = l->nRotateDirection = 0;
    const int isMulti = SCamera_IsMultiplayer();
    // Single player looks for live enemies and dead friends. Multiplayer leaves the dead friends
    // out, so fallen team mates and wrecked cameras are not reported there.
    AIDetection_InitDetector(&l->tDetection, SCamera_GetOwnerTeam(),
                             isMulti ? AIDETECTION_FILTER_ENEMIES_ALIVE
                                     : AIDETECTION_FILTER_FRIENDS_DEAD | AIDETECTION_FILTER_ENEMIES_ALIVE,
                             AIDetection_GetHumanBit() | scamera.bDetectionBit, 4, 8);
    l->tDetection.eRunFlags |= AIDETECTION_RUN_IGNORE_VISIBILITY;
    l->tView = AIDetectionView{};
    Matrix3_Identity(&l->tView.tOrientation);
    l->eTeam = 0;
    l->ptTrackedTarget = nullptr;
    l->nTrackTimeOut = 0;
    l->ptMoveSound = l->ptShortBeepSound = l->ptLongBeepSound = nullptr;
    l->vDamage = 0.0f;
    l->isExplode = 0;
    l->nSizeTimer = l->nFrameTimer = 0;
    l->isBig = l->isShowConeThisFrame = 0;
    l->nFrame = 0;
    l->vMaxDamage = 0.5f;
}

// Sounds, the target reference and the detection list are given up before the base delete, and the
// lens leaves both lists it joined on creation, so neither keeps a pointer to it.
static void SCameraLens_DeleteHandler(QTask* ptQTask) {
    SCameraLens* l = Ln(ptQTask);
    SCameraLens_StopSounds(l);
    SCamera_Release(&l->ptTrackedTarget);
    AIDetection_ClearList(&l->tDetection);
    QTaskList_RemoveIfPresent(scamera.ptLenses, ptQTask);
    LevelObject_LeaveLists(ptQTask, LEVELOBJECT_LIST(OBJECTLIST_EXPLOSION));
    RigidDynCubeObj_SelectModel(&l->tInterior.tRigid, nullptr);
    PlacedModel_Remove(&l->tInterior.tRigid, 1);
    QTask_CallBaseHandlerNoContext(ptQTask, scamera.eLens, QTASK_EVENT_DELETE);
}

// vGamma is only the offset of the sweep; the camera's and the holder's own headings are added
// here. With a holder at 90 degrees, a camera gamma of 0 and a sweep of 45, the lens faces 135
// degrees. The left and right limits are thus relative to the camera's rest direction.
static void SCameraLens_Orient(SCameraLens* l) {
    SCamera* c = l->ptHolder;
    Math_MatrixRotation(&LM(l)->tOrientation, l->vAlpha, 0.0f, l->vGamma + c->vHolderGamma + c->vCameraGamma);
}

// Point 0 of the holder's model is where the lens sits, so the holder has to be placed and
// oriented before this is called.
static void SCameraLens_PlaceAtHolder(SCameraLens* l) {
    const Vector3d P = Game_GetObjectPointPosition(HT(l->ptHolder), 0);
    PlacedModel_Place(&l->tInterior.tRigid, &P, 1);
}

static void SCameraLens_UpdateInternalDataHandler(QTask* ptQTask, void*) {
    SCameraLens* l = Ln(ptQTask);
    SCamera* c = l->ptHolder;
    LODVirModel* ptModel = PlacedModel_Find(c->zCameraModel, SCAMERA_NAME_SIZE);
    if (ptModel && ptModel != LM(l)->ptModel) RigidDynCubeObj_SelectModel(&l->tInterior.tRigid, ptModel);
    SCameraLens_PlaceAtHolder(l);
    // Written back to the parameter so that the run handler, which normalises vAlpha, compares two
    // angles from the same range. Otherwise the tilt could go the long way round or never arrive.
    c->vCameraAlpha = SCamera_NormaliseAngle(c->vCameraAlpha);
    l->vAlpha = c->vCameraAlpha;
    Math_MatrixRotation(&LM(l)->tOrientation, c->vCameraAlpha, 0.0f, c->vHolderGamma + c->vCameraGamma);
    // The eye is point 1 of the lens's own model, so it is read only after the model is chosen,
    // placed and turned.
    l->tView.tEye = Game_GetObjectPointPosition(ptQTask, 1);
    l->tView.tOrientation = LM(l)->tOrientation;
    const float vDeg = SCAMERA_PI / 180.0f;
    // The cone is stored as half angles in radians: a view of 90 degrees becomes 45, or about
    // 0.785.
    l->tView.atCone[0].vVertical = (double)c->nViewconeAlpha * 0.5 * vDeg;
    l->tView.atCone[0].vHorizontal = (double)c->nViewconeGamma * 0.5 * vDeg;
    // Metres to world units: the default 10 m becomes 40960.
    l->tView.atCone[0].vRange = (double)c->vViewconeLength * 4096.0;
    // The left limit is negated when used. Keeping both at 0 or more makes the range run from left
    // to right with the rest direction inside it.
    if (c->nRotateGammaLeft < 0) c->nRotateGammaLeft = 0;
    if (c->nRotateGammaRight < 0) c->nRotateGammaRight = 0;
}

// The first fallen friend in sight that may be reported; a soldier's body is reported once.
static QTask* SCameraLens_FindFallenFriend(SCameraLens* l) {
    SCamera* c = l->ptHolder;
    for (AIDetectionEntry* e = AIDetection_FirstEntry(&l->tDetection, AIDETECTION_FRIEND_LIST); e;
         e = AIDetection_NextEntry(e)) {
        // Sight of any one of the three points is enough.
        if (!e->aisInSight[0] && !e->aisInSight[1] && !e->aisInSight[2]) continue;
        QTask* t = AIDetection_GetTarget(e);
        if (!t) continue;
        HumanSoldier* s = HumanSoldier_From(t);
        // A friend that is not a soldier, such as a destroyed camera, carries no mark and is
        // returned for as long as it is seen.
        if (!s) return t;
        // The mark sits on the soldier, so all cameras share it. While this camera's countdown
        // runs a marked body is still returned, otherwise the first tick would end its own report.
        // When the countdown reaches 0 detection is raised, and on the next call the body is
        // passed over.
        if (!s->isSeenDeadByCamera || c->nDetectionTime) {
            s->isSeenDeadByCamera = 1;
            return t;
        }
    }
    return nullptr;
}

static QTask* SCameraLens_FindEnemy(SCameraLens* l) {
    for (AIDetectionEntry* e = AIDetection_FirstEntry(&l->tDetection, AIDETECTION_ENEMY_LIST); e;
         e = AIDetection_NextEntry(e))
        if (e->aisInSight[0] || e->aisInSight[1] || e->aisInSight[2])
            if (QTask* t = AIDetection_GetTarget(e)) return t;
    return nullptr;
}

static float SCamera_Radians(int32 nDegrees) { return (float)nDegrees * SCAMERA_PI / 180.0f; }

// Picks a target from the lists that AIDetection_Update has just filled, then either follows it or
// sweeps. The flags are rebuilt on each call; only nDetectionTime and the tracked reference carry
// over.
static void SCameraLens_Track(SCameraLens* l) {
    SCamera* c = l->ptHolder;
    const float vGammaBefore = l->vGamma;
    c->isDetection = 0;
    c->isDeadFriend = 0;
    QTask* ptTarget = SCameraLens_FindFallenFriend(l);
    if (ptTarget) c->isDeadFriend = 1;
    // An enemy in sight takes the place of a fallen friend found above, and clears isDeadFriend
    // with it.
    if (QTask* ptEnemy = SCameraLens_FindEnemy(l)) {
        ptTarget = ptEnemy;
        c->isDeadFriend = 0;
    }
    if (ptTarget) {
        // Only a change of target restarts the countdown; the same target keeps the time already
        // used up.
        if (ptTarget != SCameraLens_GetTrackedTarget(l)) {
            SCameraLens_SetTracked(l, ptTarget);
            static const float avFactor[3] = {1.25f, 1.0f, 0.75f};
            int32 d = Config_GetDifficulty();
            if (d < 0 || d > 2) d = 1;
            // Truncated, this gives 112, 90 or 67 ticks for difficulty 0, 1 or 2; a value outside
            // that range counts as 1. Multiplayer gets 0, so detection is raised in the same call.
            c->nDetectionTime = SCamera_IsMultiplayer() ? 0 : Q_TruncToInt(SCAMERA_DETECTION_TICKS * avFactor[d]);
        }
        // Lowered before it is tested: with 90 ticks, detection is raised on the 90th tick,
        // counting the one that found the target. It then stays raised while the same target is
        // kept, because the time remains 0.
        if (c->nDetectionTime) c->nDetectionTime--;
        if (!c->nDetectionTime) c->isDetection = 1;
        // A fallback for SCamera_GetAimPoint, which writes nothing for a target it cannot aim at.
        Vector3d A = SCameraLens_GetPosition(l);
        SCamera_GetAimPoint(ptTarget, &A);
        const Vector3d P = SCameraLens_GetPosition(l);
        // Subtracted as doubles and narrowed afterwards, so a position far from the origin does
        // not lose the small difference.
        const float d[3] = {(float)(A.vX - P.vX), (float)(A.vY - P.vY), (float)(A.vZ - P.vZ)};
        const float* m = LM(l)->tOrientation.avM;
        // Dot products with the first two columns of the lens's matrix turn the world offset into
        // sideways and forward parts. The angle from them is 0 straight ahead. The matrix is the
        // one SCameraLens_Orient left on the previous run.
        const float vSide = d[0] * m[0] + d[1] * m[3] + d[2] * m[6];
        const float vForward = d[0] * m[1] + d[1] * m[4] + d[2] * m[7];
        const float g = Math_AngleFromVectorYX(vSide, vForward);
        if (fabsf(g) > SCAMERA_FOLLOW_MIN) {
            // Inside this test the angle is over 5 degrees, so the lens moves a full 0.75 degrees,
            // or 22.5 degrees a second, and rests once the target is within 5 degrees. The limits
            // of the sweep hold here too.
            l->vGamma += g > SCAMERA_FOLLOW_STEP ? SCAMERA_FOLLOW_STEP : g < -SCAMERA_FOLLOW_STEP ? -SCAMERA_FOLLOW_STEP : g;
            const float vLeft = -SCamera_Radians(c->nRotateGammaLeft), vRight = SCamera_Radians(c->nRotateGammaRight);
            if (l->vGamma < vLeft) l->vGamma = vLeft;
            if (l->vGamma > vRight) l->vGamma = vRight;
        }
    } else {
        c->nDetectionTime = 0;
        // Tests the reference and not its object, so a target that was deleted also starts the
        // wait. The lens then holds still for 60 ticks, or 300 in multiplayer, the present tick
        // included.
        if (l->ptTrackedTarget) {
            SCameraLens_SetTracked(l, nullptr);
            l->nTrackTimeOut = SCamera_IsMultiplayer() ? 300 : 60;
        }
        if (l->nTrackTimeOut) {
            l->nTrackTimeOut--;
        } else {
            if (l->nRotateDirection == 0) {
                l->nRotateDirection = 1;
                l->vIdealGamma = SCamera_Radians(c->nRotateGammaRight);
            }
            if (l->nGammaDelay) {
                l->nGammaDelay--;
            } else {
                // Degrees a second into radians a tick: 45 becomes 1.5 degrees, about 0.0262.
                const float vStep = (float)c->nRotateGammaSpeed * SCAMERA_PI / 180.0f / 30.0f;
                l->vGamma = SCamera_Approach(l->vGamma, l->vIdealGamma, vStep);
                // Exact comparison works because SCamera_Approach returns the goal itself on
                // arrival. The pause is then set, 30 ticks for the default of one second, and the
                // goal moves to the other end.
                if (l->vGamma == l->vIdealGamma) {
                    l->nGammaDelay = Q_TruncToInt(c->vGammaDelay * 30.0f);
                    if (l->nRotateDirection == -1) {
                        l->nRotateDirection = 1;
                        l->vIdealGamma = SCamera_Radians(c->nRotateGammaRight);
                    } else {
                        l->nRotateDirection = -1;
                        l->vIdealGamma = -SCamera_Radians(c->nRotateGammaLeft);
                    }
                }
            }
        }
    }
    // Compares the angle over the whole call, so following and sweeping share one sound, and a
    // lens held at its limit or pausing is silent.
    if (l->vGamma != vGammaBefore) SCamera_Start(l, &l->ptMoveSound, "camera_move");
    else SCamera_Stop(&l->ptMoveSound);
}

static void SCameraLens_Beep(SCameraLens* l) {
    SCamera* c = l->ptHolder;
    if (l->ptShortBeepSound && !SCamera_RefTask(l->ptShortBeepSound)) SCamera_Release(&l->ptShortBeepSound);
    if (c->nDetectionTime) {
        // The every-update flag is set only while a countdown is running and taken off again
        // afterwards.
        l->tDetection.eRunFlags |= AIDETECTION_RUN_EVERY_UPDATE;
        SCamera_Start(l, &l->ptShortBeepSound, "camera_beep_s");
    } else {
        l->tDetection.eRunFlags &= ~AIDETECTION_RUN_EVERY_UPDATE;
        SCamera_Stop(&l->ptShortBeepSound);
    }
    // The name is chosen only when the sound starts; a change of isDeadFriend while it plays does
    // not swap it.
    if (c->isDetection) SCamera_Start(l, &l->ptLongBeepSound, c->isDeadFriend ? "camera_beep_al" : "camera_beep_l");
    else SCamera_Stop(&l->ptLongBeepSound);
}

static void SCameraLens_Explode(SCameraLens* l) {
    SCamera* c = l->ptHolder;
    l->isExplode = 0;
    // Set before Explosion_Create so that the camera's own blast, should it reach the lens, is
    // ignored by the hit handlers.
    c->isDestroyed = 1;
    if (LODVirModel* m = PlacedModel_Find(c->zCameraDestroyedModel, SCAMERA_NAME_SIZE))
        RigidDynCubeObj_SelectModel(&l->tInterior.tRigid, m);
    const Vector3d P = SCameraLens_GetPosition(l);
    ExplosionParams p{};
    p.ptPosition = &P;
    p.nExplosions = 1;
    p.vDamage = 0.25f;
    // Half a metre; the range for the AI event below is 12 m.
    p.vRadius = 2048.0f;
    p.nFragments = 7;
    p.nFireballs = 3;
    p.zFragmentModel = "1009_01_1";
    p.zSound = "explo_camera";
    p.eAIEvent = 20;
    p.nAIPriority = 1026;
    p.vAIRange = 49152.0f;
    Explosion_Create(&p);
}

// Order matters here: the alarm update looks at the flags the previous run left, the view is
// refreshed before detection, detection before tracking, and the matrix is built last from the new
// angles.
static void SCameraLens_RunHandler(QTask* ptQTask) {
    SCameraLens* l = Ln(ptQTask);
    SCamera* c = l->ptHolder;
    if (l->nSizeTimer) l->nSizeTimer--;
    else {
        // Counts 7 down to 0 and acts on the tick after, so the size flips every 8 ticks. The
        // frame timer below works the same way.
        l->nSizeTimer = 7;
        l->isBig = (uint8)!l->isBig;
    }
    if (l->nFrameTimer) l->nFrameTimer--;
    else {
        l->nFrameTimer = 7;
        if (++l->nFrame >= SCamera_GetMarkerFrames()) l->nFrame = 0;
    }
    // Read before SCameraLens_Track can change it, so it is the target that belongs to the
    // isDetection tested next.
    QTask* ptTracked = SCameraLens_GetTrackedTarget(l);
    // Sends one event for each rise of isDetection. If tracking raises it on tick N, this test
    // passes on tick N+1 and isLastDetection is set right after, so tick N+2 sends nothing.
    if (c->isDetection && !c->isLastDetection && AlarmControl_Get() && AlarmControl_IsLastAlarm() && ptTracked) {
        AIEvent e{};
        e.eType = AIEVENT_CAMERAALARMUPDATE;
        e.nTeam = l->eTeam;
        e.tPosition = reinterpret_cast<QObj*>(ptTracked)->tPosition;
        HumanAI_BroadcastEvent(&e);
    }
    c->isLastDetection = c->isDetection;
    l->vAlpha = SCamera_NormaliseAngle(l->vAlpha);
    if (c->isOn) {
        // From the hanging -75 degrees to level takes 30 ticks at 2.5 degrees each.
        l->vAlpha = SCamera_Approach(l->vAlpha, c->vCameraAlpha, SCAMERA_TILT_STEP);
        l->tView.tEye = Game_GetObjectPointPosition(ptQTask, 1);
        l->tView.tOrientation = LM(l)->tOrientation;
        l->tView.isSecondCone = 0;
        AIDetection_Update(&l->tDetection, &l->tView, HT(c), SCamera_GetOwnerTeam());
        SCameraLens_Track(l);
        SCameraLens_Beep(l);
    } else {
        l->vAlpha = SCamera_Approach(l->vAlpha, SCAMERA_HANG_ALPHA, SCAMERA_TILT_STEP);
        c->isDetection = 0;
        SCameraLens_StopSounds(l);
    }
    // Outside the on/off choice, so a camera that is switched off can be destroyed too. Several
    // hits between two runs still make one explosion.
    if (l->isExplode) SCameraLens_Explode(l);
    SCameraLens_Orient(l);
    QTask_TriggerOptionalEventOnEachChildNoContext(ptQTask, QTASK_EVENT_RUN);
}

// Damage adds up and does not heal here: with the default limit of 0.5, two hits of 0.25 are
// enough. Only the flag is set; the next run does the rest.
static void SCameraLens_AddDamage(SCameraLens* l, float vDamage) {
    l->vDamage += vDamage;
    if (l->vDamage >= l->vMaxDamage) l->isExplode = 1;
}

static void SCameraLens_WeaponHitHandler(QTask* ptQTask, void* pxContext) {
    SCameraLens* l = Ln(ptQTask);
    const WeaponHitRecord* h = static_cast<const WeaponHitRecord*>(pxContext);
    if (l->ptHolder->isDestroyed || !h) return;
    SCameraLens_AddDamage(l, h->vDamageFactor);
    // Only a human owner with a known weapon type is told of the hit; the damage above counts
    // whoever fired.
    if (h->ptOwner && h->ptWeaponType && Human_From(h->ptOwner))
        QTask_TriggerOptionalQTaskEvent(h->ptOwner, Human_GetHitByYouEvent(), ptQTask);
}

static void SCameraLens_ExplosionHitHandler(QTask* ptQTask, void* pxContext) {
    SCameraLens* l = Ln(ptQTask);
    const ExplosionHitRecord* h = static_cast<const ExplosionHitRecord*>(pxContext);
    if (l->ptHolder->isDestroyed || !h) return;
    const GameEffect tEffect = {h->ptSource, h->ptPosition, h->vDamage, h->vRadius, h->vFalloff, h->eFalloffType};
    // Scales the blast's damage by distance, using the radius of the lens's model, before adding
    // it to the same total as bullets.
    SCameraLens_AddDamage(l, Game_ObjectDistanceFactor(&tEffect, &LM(l)->tDynCubeObj.tQObj.tPosition, ptQTask,
                                                       RigidDynCubeObj_GetRadius(&l->tInterior.tRigid)));
}

static void SCamera_LineOfSightHandler(QTask* ptQTask, void* pxContext) {
    SightFilterRecord* q = static_cast<SightFilterRecord*>(pxContext);
    SCamera* c = SCamera_From(ptQTask);
    QTask* h = c ? HT(c) : nullptr;
    // Leaving out the holder leaves out the lens as well, since both answer with the holder's
    // pointer. This matches SCameraLens_RunHandler, which passes the holder to AIDetection_Update
    // as the one looking.
    q->bResult = (uint8)!(q->aptLeaveOut[0] == h || q->aptLeaveOut[1] == h);
}

// The cone mesh never blocks a sight line.
static void SCameraLensViewCone_LineOfSightHandler(QTask*, void* pxContext) {
    static_cast<SightFilterRecord*>(pxContext)->bResult = 0;
}

static void SCameraLens_DeSerializeHandler(QTask* ptQTask, void* pxReader) {
    SCameraLens* l = Ln(ptQTask);
    QTask_CallBaseHandler(ptQTask, scamera.eLens, Serialize_GetDeSerializeEvent(), pxReader);
    // References from before the load are dropped, not saved. The next run starts whichever sounds
    // the loaded state calls for and fills the detection list again.
    SCamera_Release(&l->ptMoveSound);
    SCamera_Release(&l->ptShortBeepSound);
    SCamera_Release(&l->ptLongBeepSound);
    AIDetection_ClearList(&l->tDetection);
}

static void SCameraLens_AfterLoadHandler(QTask* ptQTask) {
    ModelObj* m = LM(Ln(ptQTask));
    Sector_ReaddObject(&m->tDynCubeObj, m->ptWorld, &m->tDynCubeObj.tQObj.tPosition);
}

static void SCameraLens_RemoveHandler(QTask* ptQTask, void* pxContext) {
    SCameraLens* l = Ln(ptQTask);
    // A second remove does nothing and does not reach the children; the register handler has the
    // mirrored test.
    if (!DynCubeObj_IsRegistered(&LM(l)->tDynCubeObj)) return;
    SCameraLens_StopSounds(l);
    QTask_TriggerOptionalEventOnEachChild(ptQTask, DynCubeObj_GetRemoveEvent(), pxContext);
    PlacedModel_Remove(&l->tInterior.tRigid, 1);
}

static void SCameraLens_RegisterHandler(QTask* ptQTask, void* pxContext) {
    SCameraLens* l = Ln(ptQTask);
    if (DynCubeObj_IsRegistered(&LM(l)->tDynCubeObj)) return;
    // The place is worked out again from the holder, which may have moved while the lens was out
    // of the world.
    SCameraLens_PlaceAtHolder(l);
    QTask_TriggerOptionalEventOnEachChild(ptQTask, DynCubeObj_GetRegisterEvent(), pxContext);
}

/*
==============================================================================
REGISTRATION
==============================================================================
*/
static void SCamera_NoAnswer(QTask*, void*) {}

// Must run after the modules whose events, base types and parameter lists it asks for, because
// their values are copied into the tables at this point. Within it, the lists and save handlers
// need the type ids registered just before them.
void SCamera_RegisterTaskType(void) {
    static const ParamField atFields[] = {
        PARAM_FIELD("Holder Position", ObjectPos, SCamera, tHolderPosition, PARAM_FLAGS_ALL),
        PARAM_FIELD("Holder Gamma", Angle, SCamera, vHolderGamma, PARAM_FLAGS_ALL),
        PARAM_FIELD("Holder Model", String16, SCamera, zHolderModel, PARAM_FLAGS_ALL),
        PARAM_FIELD("Camera Visible on Computer", Bool8, SCamera, isVisibleOnComputer, PARAM_FLAGS_ALL),
        PARAM_FIELD("Camera Alpha", Angle, SCamera, vCameraAlpha, PARAM_FLAGS_ALL),
        PARAM_FIELD("Camera Gamma", Angle, SCamera, vCameraGamma, PARAM_FLAGS_ALL),
        PARAM_FIELD("Camera Model", String16, SCamera, zCameraModel, PARAM_FLAGS_ALL),
        PARAM_FIELD("Camera Destroyed Model", String16, SCamera, zCameraDestroyedModel, PARAM_FLAGS_ALL),
        PARAM_FIELD("Rotate Gamma Left(d)", Int16, SCamera, nRotateGammaLeft, PARAM_FLAGS_ALL),
        PARAM_FIELD("Rotate Gamma Right(d)", Int16, SCamera, nRotateGammaRight, PARAM_FLAGS_ALL),
        PARAM_FIELD("Rotate Gamma Speed (d/s)", Int16, SCamera, nRotateGammaSpeed, PARAM_FLAGS_ALL),
        PARAM_FIELD("Gamma Delay (s)", Real32, SCamera, vGammaDelay, PARAM_FLAGS_ALL),
        PARAM_FIELD("Viewcone Alpha (d)", Int16, SCamera, nViewconeAlpha, PARAM_FLAGS_ALL),
        PARAM_FIELD("Viewcone Gamma (d)", Int16, SCamera, nViewconeGamma, PARAM_FLAGS_ALL),
        PARAM_FIELD("Viewcone length (m)", Real32, SCamera, vViewconeLength, PARAM_FLAGS_ALL),
        PARAM_FIELD("On Expression", VarString, SCamera, tOnExpression, PARAM_FLAGS_ALL),
        PARAM_FIELD_RANGE("Max damage factor", Real32, SCamera, vMaxDamageFactor, PARAM_FLAGS_ALL, 0, 50),
    };
    const QTaskHandlerRow atHolderRows[] = {
        {QTASK_EVENT_CREATE, SCamera_CreateHandler},
        {QTASK_EVENT_RUN, SCamera_RunHandler},
        {QTASK_EVENT_DELETE, SCamera_DeleteHandler},
        {TaskParams_GetUpdateInternalDataEvent(), SCamera_UpdateInternalDataHandler},
        {TaskFiles_GetUpdateInternalDataAfterLoadEvent(), SCamera_AfterLoadHandler},
        {TaskFiles_GetRegisterLevelScriptSymbolsEvent(), static_cast<QTaskEventHandlerNoContext>([](QTask* p) {
             // The flag in the holder is shared with the removal below, so the two calls can keep
             // track of whether this camera's symbols are in place.
             LevelObject_RegisterSymbols(p, &Hc(p)->isSymbolsRegistered, TASKTYPEDESC_TABLE(scamera_atSymbols));
         })},
        {TaskFiles_GetRemoveLevelScriptSymbolsEvent(), static_cast<QTaskEventHandlerNoContext>([](QTask* p) {
             LevelObject_RemoveSymbols(p, &Hc(p)->isSymbolsRegistered, TASKTYPEDESC_TABLE(scamera_atSymbols));
         })},
        {AIDetection_GetDetectionInfoEvent(), SCamera_GetInfoHandler},
        {AIDetection_GetLineOfSightEvent(), SCamera_LineOfSightHandler},
        {ModelObj_GetUpdateAttachmentEvent(), SCamera_UpdateAttachmentHandler},
    };
    const TaskTypeDesc tHolder = {"SCamera", (int32)sizeof(SCamera), SectorInteriorObject_GetTypeId(),
                                  TASKTYPEDESC_TABLE(atFields), TASKTYPEDESC_TABLE(atHolderRows),
                                  TASKFILES_SAVE_ALL, &scamera.ptList};
    scamera.eHolder = TaskTypeDesc_Register(&tHolder);
    const QTaskHandlerRow atLensRows[] = {
        {QTASK_EVENT_CREATE, SCameraLens_CreateHandler},
        {QTASK_EVENT_RUN, SCameraLens_RunHandler},
        {QTASK_EVENT_DELETE, SCameraLens_DeleteHandler},
        {TaskParams_GetUpdateInternalDataEvent(), SCameraLens_UpdateInternalDataHandler},
        {ObjectEvents_GetEvent(OBJECTEVENT_WEAPON_HIT), SCameraLens_WeaponHitHandler},
        {ObjectEvents_GetEvent(OBJECTEVENT_EXPLOSION_HIT), SCameraLens_ExplosionHitHandler},
        {AIDetection_GetLineOfSightEvent(), SCamera_LineOfSightHandler},
        {QTASK_EVENT_ENTER, SCameraLens_DrawHandler},
        {ComputerObject_GetDrawEvent(), SCameraLens_DrawComputerObjectHandler},
        {ComputerObject_GetConeEvent(), SCameraLens_DrawCameraConeHandler},
        {DynCubeObj_GetRemoveEvent(), SCameraLens_RemoveHandler},
        {DynCubeObj_GetRegisterEvent(), SCameraLens_RegisterHandler},
        {TaskFiles_GetUpdateInternalDataAfterLoadEvent(), SCameraLens_AfterLoadHandler},
    };
    const TaskTypeDesc tLens = {"SCameraLens", (int32)sizeof(SCameraLens), SectorInteriorObject_GetTypeId(),
                                TASKTYPEDESC_NONE, TASKTYPEDESC_TABLE(atLensRows), TASKFILES_SAVE_ALL};
    scamera.eLens = TaskTypeDesc_Register(&tLens);
    scamera.ptLampSprite = GameSprite_Request("alarmlight.spr");
    // Needed before the first lens is created, as its create handler adds itself to this list.
    scamera.ptLenses = QTaskList_New(SCAMERA_MAX_LENSES);
    // Binding an empty handler replaces the answer a magic object would inherit, so hits, line
    // traces, ground and collision queries find nothing at the cone.
    const QTaskHandlerRow atConeRows[] = {
        {ObjectEvents_GetEvent(OBJECTEVENT_WEAPON_HIT), SCamera_NoAnswer},
        {ObjectEvents_GetEvent(OBJECTEVENT_EXPLOSION_HIT), SCamera_NoAnswer},
        {AIDetection_GetLineOfSightEvent(), SCameraLensViewCone_LineOfSightHandler},
        {QTASK_EVENT_LINEOFSIGHT, SCamera_NoAnswer},
        {QTASK_EVENT_TRACELINES, SCamera_NoAnswer},
        {QTASK_EVENT_GETNEXTZ, SCamera_NoAnswer},
        {QTASK_EVENT_GETMATERIAL, SCamera_NoAnswer},
        {QTASK_EVENT_COLLISIONEVAL, SCamera_NoAnswer},
    };
    const TaskTypeDesc tCone = {"SCameraLensViewCone", (int32)sizeof(MagicObj), MagicObj_GetType(),
                                TASKTYPEDESC_NONE, TASKTYPEDESC_TABLE(atConeRows), TASKFILES_SAVE_INHERITED};
    scamera.eCone = TaskTypeDesc_Register(&tCone);
    Script_RegisterIntConstant("TASKTYPE_SCAMERALENSVIEWCONE", scamera.eCone);
    scamera.bDetectionBit = AIDetection_RegisterTaskType(scamera.eHolder);
    // nDestroyedCallCountdown is not among these fields, so the wait between a wrecked camera's
    // calls is not carried over by a save.
    static const ParamField atHolderSave[] = {
        PARAM_FIELD("isDeadFriend", Int32, SCamera, isDeadFriend, PARAM_FLAGS_ALL),
        PARAM_FIELD("isOn", Bool8, SCamera, isOn, PARAM_FLAGS_ALL),
        PARAM_FIELD("isDetection", Bool8, SCamera, isDetection, PARAM_FLAGS_ALL),
        PARAM_FIELD("isLastDetection", Bool8, SCamera, isLastDetection, PARAM_FLAGS_ALL),
        PARAM_FIELD("nDetectionTime", Int32, SCamera, nDetectionTime, PARAM_FLAGS_ALL),
        PARAM_FIELD("isDestroyed", Bool8, SCamera, isDestroyed, PARAM_FLAGS_ALL),
    };
    scamera.ptHolderSave = LevelObject_NewSaveList(InteriorPos_GetParameterList(), TASKTYPEDESC_TABLE(atHolderSave));
    // The sweep's angles, goal, direction and pause are saved together, so a loaded lens goes on
    // from the same point. The tracked target is not in the list.
    static const ParamField atLensSave[] = {
        PARAM_FIELD("vAlpha", Real32, SCameraLens, vAlpha, PARAM_FLAGS_ALL),
        PARAM_FIELD("vGamma", Real32, SCameraLens, vGamma, PARAM_FLAGS_ALL),
        PARAM_FIELD("vIdealGamma", Real32, SCameraLens, vIdealGamma, PARAM_FLAGS_ALL),
        PARAM_FIELD("nGammaDelay", Int32, SCameraLens, nGammaDelay, PARAM_FLAGS_ALL),
        PARAM_FIELD("nRotateDirection", Int32, SCameraLens, nRotateDirection, PARAM_FLAGS_ALL),
        PARAM_FIELD("vDamage", Real32, SCameraLens, vDamage, PARAM_FLAGS_ALL),
        PARAM_FIELD("vMaxDamage", Real32, SCameraLens, vMaxDamage, PARAM_FLAGS_ALL),
        PARAM_FIELD("eTeam", Int32, SCameraLens, eTeam, PARAM_FLAGS_ALL),
        PARAM_FIELD("nTrackTimeOut", Int32, SCameraLens, nTrackTimeOut, PARAM_FLAGS_ALL),
        PARAM_FIELD("isExplode", Bool8, SCameraLens, isExplode, PARAM_FLAGS_ALL),
        PARAM_FIELD("nSizeTimer", Int32, SCameraLens, nSizeTimer, PARAM_FLAGS_ALL),
        PARAM_FIELD("nFrameTimer", Int32, SCameraLens, nFrameTimer, PARAM_FLAGS_ALL),
        PARAM_FIELD("isBig", Bool8, SCameraLens, isBig, PARAM_FLAGS_ALL),
        PARAM_FIELD("isShowConeThisFrame", Bool8, SCameraLens, isShowConeThisFrame, PARAM_FLAGS_ALL),
        PARAM_FIELD("nFrame", Int32, SCameraLens, nFrame, PARAM_FLAGS_ALL),
    };
    scamera.ptLensSave = LevelObject_NewSaveList(InteriorPos_GetParameterList(), TASKTYPEDESC_TABLE(atLensSave));
    // The save handlers are linked separately because they hand out lists that are built only
    // after the types exist.
    const QTaskHandlerRow atSaveRows[] = {
        {Serialize_GetSerializeParameterListEvent(),
         static_cast<QTaskEventHandler>([](QTask*, void* px) { *(ParamList**)px = scamera.ptHolderSave; })},
        {Serialize_GetDeSerializeEvent(), SCamera_DeSerializeHandler},
    };
    QTASK_LINK_HANDLERS(scamera.eHolder, atSaveRows);
    const QTaskHandlerRow atLensSaveRows[] = {
        {Serialize_GetSerializeParameterListEvent(),
         static_cast<QTaskEventHandler>([](QTask*, void* px) { *(ParamList**)px = scamera.ptLensSave; })},
        {Serialize_GetDeSerializeEvent(), SCameraLens_DeSerializeHandler},
    };
    QTASK_LINK_HANDLERS(scamera.eLens, atLensSaveRows);
}

// Takes the types down in the reverse order of registration. The lens list is freed after the lens
// type is gone, and the cleared pointers and bit keep stale values from being used.
void SCamera_UnregisterTaskType(void) {
    ParamList_Free(scamera.ptHolderSave);
    ParamList_Free(scamera.ptLensSave);
    scamera.ptHolderSave = scamera.ptLensSave = nullptr;
    Script_UnregisterSymbol("TASKTYPE_SCAMERALENSVIEWCONE");
    TaskTypeDesc_Unregister(&scamera.eCone);
    TaskTypeDesc_Unregister(&scamera.eLens);
    TaskTypeDesc_Unregister(&scamera.eHolder);
    QTaskList_Free(scamera.ptLenses);
    scamera.ptLenses = nullptr;
    scamera.bDetectionBit = 0;
}
