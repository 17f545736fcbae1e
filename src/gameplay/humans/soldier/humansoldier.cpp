// The HumanSoldier task type: registration, creation, the brain's "HumanUpdate" tick, the delayed
// run, the head offset, the seen-dead bits, the animation triggers and the muzzle frame. Called by
// the task machinery, the game's registration hub and level load, and the AI through the accessors.
// Invariant: the body machine's tables are the soldier's own for every soldier from its Create on.
#include "gameplay/humans/soldier/humansoldier.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/serialize.h"
#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "app/tasktypedesc.h"
#include "base/error.h"
#include "game/data/animtrigger.h"
#include "game/data/gamedata.h"
#include "game/data/weapontype.h"
#include "game/game.h"
#include "game/gameservices.h"
#include "game/gameslots.h"
#include "gameplay/ai/brain/humanai.h"
#include "gameplay/ai/graph/graph.h"
#include "gameplay/ai/nav/waypoints.h"
#include "gameplay/humans/humanaimbones.h"
#include "gameplay/humans/humanmove.h"
#include "gameplay/humans/humanprivate.h"
#include "gameplay/humans/player/humaninputrecord.h"
#include "gameplay/humans/player/humanplayerinput.h"
#include "gameplay/humans/remote/humanremote.h"
#include "gameplay/humans/soldier/humansoldierdamage.h"
#include "gameplay/humans/soldier/humansoldierstates.h"
#include "gameplay/humans/view/humananswers.h"
#include "gameplay/humans/view/humanview.h"
#include "gameplay/humans/weapontypeanim.h"
#include "gameplay/objects/frame/levelobject.h"
#include "gameplay/objects/traversal/sightfilter.h"
#include "gameplay/weapons/fire/firetype.h"
#include "gameplay/weapons/fire/stationarygun.h"
#include "gameplay/weapons/handler/weaponhandler.h"
#include "script/script.h"
#include "task/delayedrun.h"
#include "world/anim/humananim.h"
#include "world/bonemodelobj.h"
#include "world/shadowvolume.h"
#include "world/worldquery.h"

static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
    uint16 eFlashBang = QTASK_MAX_EVENTS;
    ParamList* ptList = nullptr;
    ParamList* ptSaveList = nullptr;
} humansoldier;

static HumanSoldier* S(QTask* ptQTask) { return reinterpret_cast<HumanSoldier*>(ptQTask); }
static Human* H(HumanSoldier* s) { return &s->tHuman; }
static WeaponHandler* Handler(HumanSoldier* s) { return reinterpret_cast<WeaponHandler*>(s->tHuman.ptWeaponHandler); }

uint16 HumanSoldier_GetTaskType(void) { return humansoldier.eType; }
QTask* HumanSoldier_Task(HumanSoldier* s) { return &s->tHuman.tBoneDynCubeObj.tModelObj.tDynCubeObj.tQObj.tQTask; }
HumanSoldier* HumanSoldier_From(QTask* ptQTask) {
    if (!ptQTask || humansoldier.eType == QTASK_TYPE_UNDEFINED) return nullptr;
    return QTask_IsQTaskTypeDerived(QTask_GetType(ptQTask), humansoldier.eType) ? S(ptQTask) : nullptr;
}

static uint32 humansoldier_anOwnRandom[3] = {0x12345678u, 0x9ABCDEF0u, 0x0F1E2D3Cu};

uint32 HumanSoldier_Random(void) {
    return Game_GetRandomState() ? Game_Random() : Game_RandomStep(humansoldier_anOwnRandom);
}
float HumanSoldier_RandomFloat(void) { return (float)(HumanSoldier_Random() & 0xFFFF) / 65536.0f; }
void HumanSoldier_SeedRandom(uint32 nSeed) {
    humansoldier_anOwnRandom[0] = 0x12345678u ^ nSeed;
    humansoldier_anOwnRandom[1] = 0x9ABCDEF0u;
    humansoldier_anOwnRandom[2] = 0x0F1E2D3Cu;
}

/*
==============================================================================
ACCESSORS
==============================================================================
*/
void HumanSoldier_GetHeadOffset(HumanSoldier* s, Vector3d* ptWorld, Vector3* ptLocal) {
    const int32 n = s->tHuman.State.nStateState;
    Vector3 t{0.0f, 0.0f, 6758.4f};  // 1.65 m up
    if (n == 20 || n == 27 || (n >= 32 && n <= 35)) t = Vector3{-409.6f, 0.0f, 4915.2f};  // kneeling
    else if (n == 22 || (n >= 36 && n <= 38)) t = Vector3{0.0f, 8192.0f, 1228.8f};        // prone
    if (ptLocal) *ptLocal = t;
    if (!ptWorld) return;
    const Vector3d* p = Human_GetPosition(H(s));
    const Matrix3* R = Human_GetOrientation(H(s));
    ptWorld->vX = p->vX + R->avM[0] * t.vX + R->avM[1] * t.vY + R->avM[2] * t.vZ;
    ptWorld->vY = p->vY + R->avM[3] * t.vX + R->avM[4] * t.vY + R->avM[5] * t.vZ;
    ptWorld->vZ = p->vZ + R->avM[6] * t.vX + R->avM[7] * t.vY + R->avM[8] * t.vZ;
}

int HumanSoldier_IsSeenDeadBySquad(const HumanSoldier* s, int32 nSquad) {
    if ((uint32)nSquad >= HUMANSOLDIER_SQUADS) return 0;
    const uint32 b = nSquad < 32 ? s->abSeenDeadBySquadBitField0 : s->abSeenDeadBySquadBitField1;
    return (b >> (nSquad & 31)) & 1u;
}

void HumanSoldier_SetSeenDeadBySquad(HumanSoldier* s, int32 nSquad) {
    if ((uint32)nSquad >= HUMANSOLDIER_SQUADS) return;
    uint32& b = nSquad < 32 ? s->abSeenDeadBySquadBitField0 : s->abSeenDeadBySquadBitField1;
    b |= 1u << (nSquad & 31);
}

/*
==============================================================================
THE TICK
==============================================================================
*/
// The upper body's aim toward the brain's target, in the soldier's own axes: straight ahead
// without a target or for one less than 1 m ahead; the side angle within 60 degrees.
static void HumanSoldier_UpdateAim(HumanSoldier* s) {
    Human* h = H(s);
    if (!h->ptHumanAI || h->isDead || (s->isUpperBodyLocked & 1)) return;
    Vector3d tTarget;
    float vDistance = 0.0f;
    float x = 0.0f, y = 4096.0f, z = 0.0f;
    if (HumanAI_GetTargetDistance(h->ptHumanAI, &tTarget, &vDistance)) {
        Vector3d tEye;
        HumanSoldier_GetHeadOffset(s, &tEye, nullptr);
        const Matrix3* R = Human_GetOrientation(h);
        const float dx = (float)(tTarget.vX - tEye.vX), dy = (float)(tTarget.vY - tEye.vY), dz = (float)(tTarget.vZ - tEye.vZ);
        const float lx = dx * R->avM[0] + dy * R->avM[3] + dz * R->avM[6];
        const float ly = dx * R->avM[1] + dy * R->avM[4] + dz * R->avM[7];
        const float lz = dx * R->avM[2] + dy * R->avM[5] + dz * R->avM[8];
        if (ly >= 4096.0f) x = lx, y = ly, z = lz;
    }
    float vYaw = Math_AngleFromVectorYX(x, y);
    if (vYaw > HUMANSOLDIER_MAX_AIM_YAW) vYaw = HUMANSOLDIER_MAX_AIM_YAW;
    if (vYaw < -HUMANSOLDIER_MAX_AIM_YAW) vYaw = -HUMANSOLDIER_MAX_AIM_YAW;
    s->vAimYaw = vYaw;
    s->vAimPitch = Math_AngleFromVectorXY(sqrtf(x * x + y * y), z);
}

void HumanSoldier_Update(HumanSoldier* s, const float* avChannels) {
    Human* h = H(s);
    QTask* ptQTask = HumanSoldier_Task(s);
    if (!h->isLockChannel) {
        memcpy(h->avLastChannel, h->avChannel, sizeof(h->avChannel));
        if (avChannels) memcpy(h->avChannel, avChannels, sizeof(h->avChannel));
        else memset(h->avChannel, 0, sizeof(h->avChannel));
    }
    s->vAim = avChannels ? avChannels[HUMANSOLDIER_AIM_WORD] : 0.0f;
    StateMachine_Run(&h->State, ptQTask);
    // The brain toggles walking by raising channel 23 for one tick; this tick's signal still
    // shows the old mode.
    if (h->avChannel[23] != 0.0f) s->isWalkMode = !s->isWalkMode;
    if (s->pfWeaponState) s->pfWeaponState(s);
    h->State.bStateSignal &= ~HUMANSOLDIER_SIGNAL_HIT;
    Human_UpdateOrientation(h);
    HumanView* ptView = HumanView_FromHuman(h);
    if (ptView) HumanView_Update(ptView, h);
    if (h->tAnimState.ptFullBody) HumanAnim_AdvanceFullBody(ptQTask);
    if (h->ptAttachObject) Human_MoveAttached(h);
    else Human_Move(h);
    if (ptView) HumanView_ComputeCamera(ptView, h, 1);
    if (Handler(s)) Weapon_RequestRelease(Handler(s));
    Human_NotifyProximityObjects(h);
    HumanSoldier_UpdateAim(s);
}

/*
==============================================================================
HANDLERS
==============================================================================
*/
static void HumanSoldier_CreateHandler(QTask* ptQTask, void* pxContext) {
    HumanSoldier* s = S(ptQTask);
    memset(reinterpret_cast<uint8*>(s) + sizeof(Human), 0, sizeof(HumanSoldier) - sizeof(Human));
    QTask_CallBaseHandler(ptQTask, humansoldier.eType, QTASK_EVENT_CREATE, pxContext);
    Human* h = H(s);
    Math_QuatIdentity(&h->tUpperBodyOrientation);
    StateMachine* m = &h->State;
    m->pfPreUpdate = HumanSoldier_PreUpdate;
    m->pInitTable = HumanSoldier_GetInitTable();
    m->pExitTable = HumanSoldier_GetExitTable();
    m->bStateSignal = 0;
    m->nStatePreviousState = -1;
    m->nStateState = HUMANSOLDIER_STATE_STAND;
    m->pfCurrent = m->pInitTable[HUMANSOLDIER_STATE_STAND];  // Stand's init runs on the first tick
    m->nStateCompletedSequence = -1;
    m->ptSequenceTable = HumanSoldier_GetSequences(&m->nStateSequence);
    memset(m->atStateSequenceWork, 0, sizeof(m->atStateSequenceWork));
    h->pStateAnimTable = HumanSoldier_GetAnimTable();
    h->vObjectProbeOffset = 0.0f;
    h->vGroundProbeOffset = 4096.0f;
    h->isObjectCollision = 0;
    s->nBoneHierarchy = 1;
    s->nStandAnimation = -1;
    s->isWalkMode = 1;
    s->vHeavyHitThreshold = HUMANSOLDIER_HEAVY_HIT_THRESHOLD;
    s->vSpeedFactor = 1.0f;
    s->pfWeaponState = HumanSoldier_WeaponLowered;
    // Soldiers never run out of spare rounds.
    if (Handler(s)) Handler(s)->isUnlimitedAmmo = 1;
    // Without a brain's table the soldier takes hits unscaled until its brain sets it up.
    HumanSoldier_SetUpDamage(s);
    // The activate search asks it for the silent kill.
    LevelObject_JoinLists(ptQTask, LEVELOBJECT_LIST(OBJECTLIST_ACTIVATABLE));
}

// The soldier's work is done in the delayed run of the same tick.
static void HumanSoldier_RunHandler(QTask* ptQTask) {
    if (DelayedRun_GetEvent() < QTASK_MAX_EVENTS) DelayedRun_Add(ptQTask);
    else QTask_CallBaseHandlerNoContext(ptQTask, humansoldier.eType, QTASK_EVENT_RUN);
}

static void HumanSoldier_RunDelayedHandler(QTask* ptQTask) {
    HumanSoldier* s = S(ptQTask);
    Human* h = H(s);
    if (h->tAnimState.ptFullBody) HumanAnim_SetSpeed(ptQTask, 1.0f);
    h->vVisibilityFactor = h->vGroundLight * (h->ePose == HUMAN_POSE_CROUCH ? 0.8f : h->ePose == HUMAN_POSE_PRONE ? 0.6f : 1.0f);
    s->vSpeedFactor = 1.0f;
    h->ptSector = h->ptHumanAI ? HumanAI_GetSector(h->ptHumanAI) : nullptr;
    QTask_CallBaseHandlerNoContext(ptQTask, humansoldier.eType, QTASK_EVENT_RUN);
}

// The aim bends the spine chain, the lower, middle and upper spine bones by their shares of the
// pitch (down and up shares differ) and each by a third of the yaw, so that the shoulders face the
// whole side angle; the neck follows the brain's head turn. A dead, brainless or locked body
// stands as its animation has it.
static const struct {
    const char* zBone;
    float vDownShare, vUpShare, vYawShare;
    int32 nCountStep;
} humansoldier_atAimBones[] = {
    {"lower body", 0.17777778f, 0.24705882f, 1.0f / 3.0f, 3},
    {"upper body", 0.5f, 0.32352942f, 1.0f / 3.0f, 1},
    {"shoulders", 0.31111112f, 0.33529413f, 1.0f / 3.0f, 3},
};
#define HUMANSOLDIER_NECK_BONE "head"

static void HumanSoldier_AimBoneHook(QTask* ptObject, Bone*, Bone* ptBone) {
    HumanSoldier* s = HumanSoldier_From(ptObject);
    if (!s) return;
    Human* h = H(s);
    if (!h->ptHumanAI || h->isDead || (s->isUpperBodyLocked & 1)) return;
    const int32 nBone = HumanAimBones_IndexOf(h, ptBone);
    if (nBone < 0) return;
    if (nBone == HumanAimBones_Find(h, HUMANSOLDIER_NECK_BONE)) {
        HumanAimBones_Turn(ptBone, HumanAI_GetHeadTurn(h->ptHumanAI), 0.0f, 1);
        return;
    }
    for (const auto& b : humansoldier_atAimBones) {
        if (nBone != HumanAimBones_Find(h, b.zBone)) continue;
        HumanAimBones_Turn(ptBone, s->vAimYaw * b.vYawShare, HumanAimBones_PitchShare(s->vAimPitch, b.vDownShare, b.vUpShare),
                           b.nCountStep);
        return;
    }
}

void HumanSoldier_InstallAimBones(HumanSoldier* s) {
    Human* h = H(s);
    for (const auto& b : humansoldier_atAimBones) HumanAimBones_Hook(h, HumanAimBones_Find(h, b.zBone), HumanSoldier_AimBoneHook);
    HumanAimBones_Hook(h, HumanAimBones_Find(h, HUMANSOLDIER_NECK_BONE), HumanSoldier_AimBoneHook);
}

static void HumanSoldier_UpdateInternalDataHandler(QTask* ptQTask, void* pxContext) {
    QTask_CallBaseHandler(ptQTask, humansoldier.eType, TaskParams_GetUpdateInternalDataEvent(), pxContext);
    Human* h = H(S(ptQTask));
    // A model with a skeleton is animated by its two channels (full body and upper body).
    if (h->tBoneDynCubeObj.ptSkeleton && !h->tAnimState.ptFullBody) HumanAnim_Init(ptQTask, 1);
    HumanSoldier_InstallAimBones(S(ptQTask));
}

static void HumanSoldier_AfterLoadHandler(QTask* ptQTask) {
    HumanSoldier* s = S(ptQTask);
    if (H(s)->ptHumanAI) HumanSoldier_SetUpDamage(s);
    // A living soldier of the bad team is not a detection target (the body joins at its death).
    if (!H(s)->isDead && H(s)->eTeam == HUMAN_TEAM_BAD) {
        const int32 nMission = Game_GetMission();
        if (nMission != 21 && nMission != 22) HumanAI_SetDetectable(ptQTask, 0);
    }
}

static void HumanHumanUpdateHandler(QTask* ptQTask, void* pxContext) {
    const HumanUpdateContext* ptContext = static_cast<const HumanUpdateContext*>(pxContext);
    HumanSoldier_Update(S(ptQTask), ptContext ? ptContext->avChannels : nullptr);
}

// Trigger 11 lets the grenade go, 12 deals the close-combat blow; the soldier knows no others.
static void HumanSoldier_TriggerAnimTriggerHandler(QTask* ptQTask, void* pxContext) {
    const AnimTriggerRequest* ptRequest = static_cast<const AnimTriggerRequest*>(pxContext);
    if (!ptRequest) return;
    HumanSoldier* s = HumanSoldier_From(ptRequest->ptQTask);
    if (!s) s = S(ptQTask);
    if (ptRequest->nKey == HUMANANIM_TRIGGER_THROWGRENADE_RELEASE)
        s->tHuman.State.bStateSignal |= HUMANSOLDIER_SIGNAL_TRIGGER_RELEASE;
    else if (ptRequest->nKey == HUMANANIM_TRIGGER_CLOSECOMBAT_DEALDAMAGE)
        s->tHuman.State.bStateSignal |= HUMANSOLDIER_SIGNAL_TRIGGER_BLOW;
    else if (ptRequest->nKey == HUMANANIM_TRIGGER_FEETSOUND || ptRequest->nKey == HUMANANIM_TRIGGER_DEADBODY_SOUND)
        Human_TriggerAnimTriggerHandler(ptQTask, pxContext);  // the steps and the falling body are the Human's
    else
        Error_FatalExit("Unknown animtrigger for humansoldier: %d", ptRequest->nKey);
}

// The muzzle frame: from the brain's copy of the eye toward its aim point; the brain's copy of
// the orientation where the direction has no side (straight up or down, or at the eye).
static void HumanSoldier_WeaponParentParametersHandler(QTask* ptQTask, void* pxContext) {
    HumanSoldier* s = S(ptQTask);
    WeaponParentParameters* ptOut = static_cast<WeaponParentParameters*>(pxContext);
    QTask* ptBrain = H(s)->ptHumanAI;
    Vector3d tEye;
    Matrix3 tOrientation = *Human_GetOrientation(H(s));
    if (!ptBrain || !HumanAI_GetEyeCopy(ptBrain, &tEye, &tOrientation)) HumanSoldier_GetHeadOffset(s, &tEye, nullptr);
    ptOut->avPosition[0] = tEye.vX;
    ptOut->avPosition[1] = tEye.vY;
    ptOut->avPosition[2] = tEye.vZ;
    ptOut->tOrientation = tOrientation;
    Vector3d tAim;
    if (!ptBrain || !HumanAI_GetAimPoint(ptBrain, &tAim)) return;
    Vector3 f{(float)(tAim.vX - tEye.vX), (float)(tAim.vY - tEye.vY), (float)(tAim.vZ - tEye.vZ)};
    const float vLength = sqrtf(f.vX * f.vX + f.vY * f.vY + f.vZ * f.vZ);
    if (vLength <= 0.0f) return;
    f = Vector3{f.vX / vLength, f.vY / vLength, f.vZ / vLength};
    Vector3 r{f.vY, -f.vX, 0.0f};
    const float vSide = sqrtf(r.vX * r.vX + r.vY * r.vY);
    if (vSide <= 0.0f) return;
    r = Vector3{r.vX / vSide, r.vY / vSide, 0.0f};
    // up = forward x side, normalised (both are unit and at right angles).
    const Vector3 u{f.vY * r.vZ - f.vZ * r.vY, f.vZ * r.vX - f.vX * r.vZ, f.vX * r.vY - f.vY * r.vX};
    // Columns right, forward, up; the side vector points to the right of forward.
    ptOut->tOrientation = Matrix3{{r.vX, f.vX, -u.vX, r.vY, f.vY, -u.vY, r.vZ, f.vZ, -u.vZ}, 0};
}

// The silent-kill offer: a living bad-team soldier in the world offers itself to an activator
// that stands behind it (negative along its forward axis), less than 0.75 m to either side of that
// axis, with a free line between the soldier's root bone and the activator. The offer then goes
// through the activate search's own rule (within reach, ahead of the activator, the narrowest angle).
static void HumanSoldier_EvaluateActivateHandler(QTask* ptQTask, void* pxContext) {
    HumanSoldier* s = S(ptQTask);
    Human* h = H(s);
    GameActivateSearch* q = static_cast<GameActivateSearch*>(pxContext);
    if (!q || !h->isInWorld || h->isDead || h->eTeam != HUMAN_TEAM_BAD) return;
    Vector3d tRoot;
    BoneDynCubeObj_GetRootBonePosition(&h->tBoneDynCubeObj, &tRoot);
    const Matrix3* R = Human_GetOrientation(h);
    const double dx = q->tPosition.vX - tRoot.vX, dy = q->tPosition.vY - tRoot.vY, dz = q->tPosition.vZ - tRoot.vZ;
    const double vAhead = dx * R->avM[1] + dy * R->avM[4] + dz * R->avM[7];
    const double vSide = dx * R->avM[0] + dy * R->avM[3] + dz * R->avM[6];
    if (!(vAhead < 0.0) || std::fabs(vSide) >= HUMANSOLDIER_SILENT_KILL_SIDE) return;
    if (World* ptWorld = World_ptCurrentWorld) {
        SightFilterRecord tFilter = {1, {ptQTask, nullptr}};
        LineOfSightResult tOut = {1.0f, nullptr};
        if (!World_LineOfSight(ptWorld, &tRoot, &q->tPosition, SightFilter_GetEvent(), &tFilter,
                               HUMANSOLDIER_SILENT_KILL_MASK, 2, &tOut))
            return;
    }
    Math_VectorOp(&tRoot, q, ptQTask);
}

// Whether the soldier stands inside, by its brain's graph: the node it stands on or, while it
// walks a link, either end of it lies in a sector. Without a brain or a graph it counts as inside.
static int HumanSoldier_IsInside(HumanSoldier* s) {
    HumanAI* ptAI = HumanAI_From(H(s)->ptHumanAI);
    if (!ptAI || !ptAI->ptGraph) return 1;
    auto IsInSector = [ptAI](int32 nNode) {
        const GraphNodeData* ptNode = nNode >= 0 ? Graph_GetNode(nNode, ptAI->ptGraph) : nullptr;
        return ptNode && ptNode->ptSector;
    };
    if (IsInSector(ptAI->CurrentNode)) return 1;
    const AIWaypoint* ptNext = ptAI->tReservedNodes.ptFirst;
    return ptNext && ptNext->nNode != ptAI->CurrentNode && IsInSector(ptNext->nNode);
}

// "GetShadowInfoEvent": as a human's answer, inside by the graph, and lying changes nothing.
static void HumanSoldier_ShadowInfoHandler(QTask* ptQTask, void* pxContext) {
    HumanSoldier* s = S(ptQTask);
    Human_AnswerShadowInfo(H(s), static_cast<ShadowInfo*>(pxContext), HumanSoldier_IsInside(s), 0);
}

// A silent kill takes a living bad-team soldier from behind.
static void HumanSoldier_GetActivateHandler(QTask*, void* pxContext) {
    if (pxContext) *static_cast<int32*>(pxContext) = 13;
}
static void HumanSoldier_NothingHandler(QTask*, void*) {}

static void HumanSoldier_DeleteHandler(QTask* ptQTask) {
    LevelObject_LeaveLists(ptQTask, LEVELOBJECT_LIST(OBJECTLIST_ACTIVATABLE));
    QTask_CallBaseHandlerNoContext(ptQTask, humansoldier.eType, QTASK_EVENT_DELETE);
}

static void HumanSoldier_GetSerializeListHandler(QTask*, void* pxContext) {
    *static_cast<ParamList**>(pxContext) = humansoldier.ptSaveList;
}

// After a game is loaded: the machine's functions are set again (only its words are saved), and a
// dead soldier lies as it was while a living one stands.
static void HumanSoldier_DeSerializeDoneHandler(QTask* ptQTask, void* pxContext) {
    HumanSoldier* s = S(ptQTask);
    Human* h = H(s);
    // A soldier saved at a stationary gun leaves it: the gun is free and the soldier stands
    // beside it (shadow and orientation his own again), and his brain mans it again when it
    // still wants to. The save keeps no reference to the gun; the loaded state says he was at one.
    QTask* ptUse = Human_GetUseObject(h);
    if ((ptUse && StationaryGun_From(ptUse)) || h->State.nStateState == HUMANSOLDIER_STATE_STATIONARY_GUN)
        HumanSoldier_LeaveStationaryGun(s);
    if (QTask_GetQTaskEventHandler(Human_GetTaskType(), Serialize_GetDeSerializeDoneEvent()))
        QTask_CallBaseHandler(ptQTask, humansoldier.eType, Serialize_GetDeSerializeDoneEvent(), pxContext);
    StateMachine* m = &h->State;
    m->pfPreUpdate = HumanSoldier_PreUpdate;
    m->pInitTable = HumanSoldier_GetInitTable();
    m->pExitTable = HumanSoldier_GetExitTable();
    m->ptSequenceTable = HumanSoldier_GetSequences(&m->nStateSequence);
    h->pStateAnimTable = HumanSoldier_GetAnimTable();
    if (WeaponHandler* ptHandler = Handler(s)) {
        if (ptHandler->eStatus != WEAPONSTATUS_IDLE) {
            ptHandler->atTrigger[0].isReleaseDue = ptHandler->atTrigger[1].isReleaseDue = 1;
            ptHandler->eStatus = WEAPONSTATUS_IDLE;
        }
        Weapon_ReleaseObjects(ptHandler);
    }
    s->isWalkMode = 0;
    s->isUpperBodyLocked = 0;
    s->pfWeaponState = HumanSoldier_WeaponLowered;
    s->vDamageTaken = 0.0f;
    h->tDeadBodyPush = Vector3{0, 0, 0};
    h->isDisableDeltaTranslation = 0;
    if (h->isDead) {
        h->isBloodPoolDone = 1;
        h->isLockOrientation = 1;
        h->isRotateUpperBody = 0;
        s->eDeathStage = HUMANSOLDIER_DEAD;
        h->isBodyAtRest = 1;
        HumanSoldier_SetState(s, HUMANSOLDIER_STATE_DEAD_LOADED);
    } else {
        h->isBloodPoolDone = 0;
        h->isLockOrientation = 0;
        h->isRotateUpperBody = 1;
        h->isBodyAtRest = 0;
        s->eDeathStage = HUMANSOLDIER_ALIVE;
        if (h->tAnimState.ptFullBody) HumanAnim_PlayFullBodyByIndex(ptQTask, 0, 0, 0.0f);
        HumanSoldier_SetState(s, HUMANSOLDIER_STATE_STAND);
    }
}

/*
==============================================================================
THE ANIMATION NUMBERS
==============================================================================
*/
// A soldier's animation number is a weapon animation slot through its table; a remote body's is
// the set number itself; other humans have no numbers here.
static int32 HumanSoldier_GetSetNumber(QTask* ptHuman, int32 nIndex) {
    if (HumanRemote_From(ptHuman)) return HumanRemote_GetSetNumber(ptHuman, nIndex);
    if (!HumanSoldier_From(ptHuman) || (uint32)nIndex >= HUMANSOLDIER_STATES) return -1;
    return HumanSoldier_GetAnimTable()[nIndex];
}

// The held weapon's two tables as animation sets, rebuilt per call (animations start rarely).
static void HumanSoldier_GetWeaponSets(QTask* ptHuman, const HumanAnimSet** pptFirst, const HumanAnimSet** pptSecond) {
    static HumanAnimSet atSets[2];
    *pptFirst = *pptSecond = nullptr;
    HumanSoldier* s = HumanSoldier_From(ptHuman);
    WeaponHandler* ptHandler = s ? Handler(s) : HumanRemote_From(ptHuman) ? Weapon_FindHandlerOf(ptHuman) : nullptr;
    WeaponType* ptType = ptHandler ? Weapon_GetActiveWeaponType(ptHandler) : nullptr;
    if (!ptType) return;
    for (int32 i = 0; i < 2; i++) {
        QTask* pt = ptType->aptAnimTable[i];
        if (!pt || QTask_GetType(pt) != WeaponTypeAnim_GetType()) continue;
        const WeaponTypeAnim* ptTable = reinterpret_cast<const WeaponTypeAnim*>(pt);
        static_assert(WEAPONTYPEANIM_SLOTS == HUMANANIM_SET_SIZE, "one slot per set entry");
        memcpy(atSets[i].aptAnim, ptTable->apSlotAnimation, sizeof(atSets[i].aptAnim));
        atSets[i].ptSkeleton = ptTable->pModelAnimKey;
        (i == 0 ? *pptFirst : *pptSecond) = &atSets[i];
    }
}

static const HumanAnimSlots humansoldier_tAnimSlots = [] {
    HumanAnimSlots t = {};
    t.pfGetSetNumber = HumanSoldier_GetSetNumber;
    t.pfGetWeaponSets = HumanSoldier_GetWeaponSets;
    return t;
}();

static const GameDataSlots humansoldier_tDataSlots = [] {
    GameDataSlots t = {};
    t.pfHumanSoldierSetDamageTable = HumanSoldier_SetDamageTable;
    return t;
}();

static const GameSlots humansoldier_tGameSlots = [] {
    GameSlots t = {};
    t.pfBuildSoldierHitTables = HumanSoldier_BuildHitTables;
    return t;
}();

/*
==============================================================================
REGISTRATION
==============================================================================
*/
static const ParamField humansoldier_atFields[] = {
    PARAM_FIELD("Bone Heirachy", Int32, HumanSoldier, nBoneHierarchy, PARAM_FLAGS_ALL),
    PARAM_FIELD("Stand Animation", Int32, HumanSoldier, nStandAnimation, PARAM_FLAGS_ALL),
};

static const ParamField humansoldier_atSaveFields[] = {
    PARAM_FIELD("iStateLastUsedToSetMainAnimation", Int32, HumanSoldier, tHuman.tAnimState.nFullBodyAnimIndex,
                PARAM_FLAGS_ALL),
    PARAM_FIELD("abSeenDeadBySquadBitField0", Int32, HumanSoldier, abSeenDeadBySquadBitField0, PARAM_FLAGS_ALL),
    PARAM_FIELD("abSeenDeadBySquadBitField1", Int32, HumanSoldier, abSeenDeadBySquadBitField1, PARAM_FLAGS_ALL),
    PARAM_FIELD("isSeenDeadByCamera", Bool8, HumanSoldier, isSeenDeadByCamera, PARAM_FLAGS_ALL),
};

// The brain reads its body: the soldier's own fields (team, death, damage and limit, visibility,
// body state, position and eye).
static void HumanSoldier_GetBodyHandler(QTask* ptQTask, void* pxContext) {
    HumanAIBody* b = static_cast<HumanAIBody*>(pxContext);
    Human* h = Human_From(ptQTask);
    if (!b || !h) return;
    b->ptHuman = ptQTask;
    b->eTeam = h->eTeam;
    b->isDead = h->isDead;
    b->isActive = !h->isDead;
    b->isBodyAtRest = h->isBodyAtRest;
    b->vDamage = h->Damage.vTotal;
    b->vDamageLimit = h->Damage.vLimit;
    b->vVisibilityFactor = h->vVisibilityFactor;
    b->nBodyState = Human_GetStateState(h);
    b->tPosition = *Human_GetPosition(h);
    b->tOrientation = *Human_GetOrientation(h);
    b->vAim = S(ptQTask)->vAim;
}

// The brain gives its body its hit points.
static void HumanSoldier_SetDamageLimitHandler(QTask* ptQTask, void* pxContext) {
    Human* h = Human_From(ptQTask);
    if (h && pxContext) h->Damage.vLimit = *static_cast<const float*>(pxContext);
}

// "DrawActionItem": the silent-kill symbol ("STATUSSCREEN:a_silent.spr") through the action menu.
#define HUMANSOLDIER_SILENT_KILL_ITEM 19
static void HumanSoldier_DrawActionItemHandler(QTask*, void* pxContext) {
    LevelObject_DrawActionItem(HUMANSOLDIER_SILENT_KILL_ITEM, pxContext);
}

static uint16 HumanSoldier_FindOrNewEvent(const char* zName) {
    const int32 e = QTask_FindEvent(zName, 1);
    return e >= 0 ? (uint16)e : QTask_NewQTaskEvent(0, zName);
}

void HumanSoldier_RegisterTaskType(void) {
    HumanSoldier_InitAnimTable();
    HumanSoldier_InitStateTables();
    std::vector<QTaskHandlerRow> atRows = {
        {QTASK_EVENT_CREATE, HumanSoldier_CreateHandler},
        {QTASK_EVENT_RUN, HumanSoldier_RunHandler},
        {QTASK_EVENT_DELETE, HumanSoldier_DeleteHandler},
        {TaskParams_GetUpdateInternalDataEvent(), HumanSoldier_UpdateInternalDataHandler},
        {TaskFiles_GetUpdateInternalDataAfterLoadEvent(), HumanSoldier_AfterLoadHandler},
        {Human_GetUpdateEvent(), HumanHumanUpdateHandler},
        {ObjectEvents_GetEvent(OBJECTEVENT_WEAPON_HIT), HumanSoldier_WeaponHitHandler},
        {ObjectEvents_GetEvent(OBJECTEVENT_EXPLOSION_HIT), HumanSoldier_ExplosionHitHandler},
        {Human_GetCloseCombatDamageEvent(), HumanSoldier_CloseCombatDamageHandler},
        {AnimTrigger_GetTriggerEvent(), HumanSoldier_TriggerAnimTriggerHandler},
        {ObjectEvents_GetEvent(OBJECTEVENT_EVALUATE_ACTIVATE), HumanSoldier_EvaluateActivateHandler},
        {ObjectEvents_GetEvent(OBJECTEVENT_GET_ACTIVATE), HumanSoldier_GetActivateHandler},
        {ObjectEvents_GetEvent(OBJECTEVENT_ACTIVATE), HumanSoldier_NothingHandler},
        // A soldier answers no ground-height probe.
        {ObjectEvents_GetEvent(OBJECTEVENT_GET_NEXT_Z_EVALUATE), HumanSoldier_NothingHandler},
    };
    const int32 eFlash = QTask_FindEvent("FlashBang", 1);
    humansoldier.eFlashBang = eFlash >= 0 ? (uint16)eFlash : QTask_NewQTaskEvent(0, "FlashBang");
    atRows.push_back(QTaskHandlerRow(humansoldier.eFlashBang, HumanSoldier_FlashBangHandler));
    atRows.push_back(QTaskHandlerRow(HumanSoldier_FindOrNewEvent("HumanAIGetBody"), HumanSoldier_GetBodyHandler));
    atRows.push_back(QTaskHandlerRow(HumanSoldier_FindOrNewEvent("HumanAISetDamageLimit"), HumanSoldier_SetDamageLimitHandler));
    atRows.push_back(QTaskHandlerRow(LevelObject_GetDrawActionItemEvent(), HumanSoldier_DrawActionItemHandler));
    const int32 eShadow = QTask_FindEvent("GetShadowInfoEvent", 1);
    if (eShadow >= 0) atRows.push_back(QTaskHandlerRow((uint16)eShadow, HumanSoldier_ShadowInfoHandler));
    if (DelayedRun_GetEvent() < QTASK_MAX_EVENTS) atRows.push_back(QTaskHandlerRow(DelayedRun_GetEvent(), HumanSoldier_RunDelayedHandler));
    if (Weapon_GetParentParametersEvent() > QTASK_EVENT_CREATE && Weapon_GetParentParametersEvent() < QTASK_MAX_EVENTS)
        atRows.push_back(QTaskHandlerRow(Weapon_GetParentParametersEvent(), HumanSoldier_WeaponParentParametersHandler));
    if (Serialize_GetDeSerializeDoneEvent() > QTASK_EVENT_CREATE && Serialize_GetDeSerializeDoneEvent() < QTASK_MAX_EVENTS)
        atRows.push_back(QTaskHandlerRow(Serialize_GetDeSerializeDoneEvent(), HumanSoldier_DeSerializeDoneHandler));
    const TaskTypeDesc tDesc = {"HumanSoldier", (int32)sizeof(HumanSoldier), Human_GetTaskType(),
                                TASKTYPEDESC_TABLE(humansoldier_atFields), atRows.data(), (int32)atRows.size(),
                                TASKFILES_SAVE_ALL, &humansoldier.ptList, TASKTYPEDESC_NONE, 1, 1};
    humansoldier.eType = TaskTypeDesc_Register(&tDesc);
    HumanSoldier_InitAnimTable();

    const ParamList* ptHumanSave = Human_GetSaveFieldList();
    const int32 nMore = ParamField_CountEntries(TASKTYPEDESC_TABLE(humansoldier_atSaveFields));
    humansoldier.ptSaveList = ptHumanSave ? ParamList_Copy(nMore, ptHumanSave) : ParamList_New(nMore);
    PARAMLIST_ADD_FIELDS(humansoldier.ptSaveList, humansoldier_atSaveFields);
    if (Serialize_GetSerializeEvent() > QTASK_EVENT_CREATE)
        QTask_LinkQTaskEventHandler(humansoldier.eType, Serialize_GetSerializeParameterListEvent(),
                                    HumanSoldier_GetSerializeListHandler, __FILE__, __LINE__);
    Script_RegisterIntConstant("TASKTYPE_HUMANSOLDIER", humansoldier.eType);
    HumanAnim_InstallSlots(&humansoldier_tAnimSlots);
    GameData_InstallSlots(&humansoldier_tDataSlots);
    Game_InstallSlots(&humansoldier_tGameSlots);
}

void HumanSoldier_UnregisterTaskType(void) {
    Game_RemoveSlots(&humansoldier_tGameSlots);
    GameData_RemoveSlots(&humansoldier_tDataSlots);
    HumanAnim_RemoveSlots(&humansoldier_tAnimSlots);
    Script_UnregisterSymbol("TASKTYPE_HUMANSOLDIER");
    ParamList_Free(humansoldier.ptSaveList);
    humansoldier.ptSaveList = nullptr;
    TaskTypeDesc_Unregister(&humansoldier.eType);
}
