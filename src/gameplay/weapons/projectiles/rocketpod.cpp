// The rocket pod (see rocketpod.h): its countdown, its choice of targets and the missiles it
// launches, its placement on the carrier, and its fire delay from the definition or a tag.
#include "gameplay/weapons/projectiles/rocketpod.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/tagitem.h"
#include "app/tasktypedesc.h"
#include "base/qmath.h"
#include "game/game.h"
#include "game/gameservices.h"
#include "gameplay/objects/lifts/placedmodel.h"
#include "script/script.h"
#include "world/world.h"
#include "world/worldquery.h"

static void RocketPod_NoMissile(const char*, const Vector3d*, QTask*, float, QTask*) {
    static int isSaid = 0;
    if (!isSaid) fprintf(stderr, "Missile not built\n");
    isSaid = 1;
}
static int32 RocketPod_NoTargets(QTask*, RocketPodTarget*, int32) {
    static int isSaid = 0;
    if (!isSaid) fprintf(stderr, "carrier target list not built\n");
    isSaid = 1;
    return 0;
}

static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
    uint16 eLineOfSight = QTASK_TYPE_UNDEFINED;
    RocketPodServices tServices = {RocketPod_NoMissile, RocketPod_NoTargets};
    // 15 seconds at 30 ticks a second, 450 ticks, for pods without a parameter block.
    int32 nDefaultDelay = 15 * 30;
} pod;

uint16 RocketPod_GetTaskType(void) { return pod.eType; }
static RocketPod* AsPod(QTask* ptQTask) { return reinterpret_cast<RocketPod*>(ptQTask); }
static QTask* PodTask(RocketPod* p) { return &p->tMagic.tRigid.tModelObj.tDynCubeObj.tQObj.tQTask; }
static const ModelObj* PodModel(const RocketPod* p) { return &p->tMagic.tRigid.tModelObj; }

// Each missing entry falls back by itself, and a null table resets both, so the pointers are never
// null and callers need not test them.
void RocketPod_SetServices(const RocketPodServices* s) {
    pod.tServices.pfLaunchMissile = s && s->pfLaunchMissile ? s->pfLaunchMissile : RocketPod_NoMissile;
    pod.tServices.pfGetTargets = s && s->pfGetTargets ? s->pfGetTargets : RocketPod_NoTargets;
}

// Reads the block afresh on each call. The floor of 1 covers a parsed delay of 0 or less.
int32 RocketPod_GetFireDelay(const RocketPod* p) {
    const int32 n = p->ptParameters ? *p->ptParameters : pod.nDefaultDelay;
    return n < 1 ? 1 : n;
}

static int32 RocketPod_Random(int32 nBelow) { return nBelow > 0 ? (int32)(Game_Random() % (uint32)nBelow) : 0; }

int RocketPod_IsInFront(const RocketPod* p, const Vector3d* ptTarget) {
    const ModelObj* m = PodModel(p);
    const Vector3d& o = m->tDynCubeObj.tQObj.tPosition;
    // Subtracted as doubles and only then narrowed, which keeps the precision of a small offset
    // between two large coordinates.
    const float d[3] = {(float)(ptTarget->vX - o.vX), (float)(ptTarget->vY - o.vY), (float)(ptTarget->vZ - o.vZ)};
    const float* R = m->tOrientation.avM;
    // The offset in the pod's frame: x along its first column, y along its forward (second) one.
    const float x = R[0] * d[0] + R[3] * d[1] + R[6] * d[2];
    const float y = R[1] * d[0] + R[4] * d[1] + R[7] * d[2];
    if (y < 0.0f) return 0;
    // The angle is measured in the pod's own horizontal plane, height ignored, and may reach 1.3
    // radians, about 74 degrees, to either side. An offset of x 3, y 1 gives 1.25 and passes; x 4,
    // y 1 gives 1.33 and fails.
    return std::fabs(std::atan2(x, y)) <= 1.3f;
}

static QTask* RocketPod_Carrier(RocketPod* p) { return p->tMagic.ptOwner; }

// The filter of the pod's line tests: the answer byte first, then who never blocks.
struct RocketPodSight {
    uint8 bResult;
    QTask* ptPod;
    QTask* ptTarget;
    QTask* ptCarrier;
};

static float RocketPod_CarrierSpeed(RocketPod* p) {
    QTask* c = RocketPod_Carrier(p);
    (void)c;
    return 0.0f;  // the carrier's speed comes with the vehicle's target list (not built)
}

// Returns the number of missiles launched. The loop does not stop at the first one, so every
// target that passes the tests gets a missile in the same tick. If none passes, the countdown
// stays below zero and the search is repeated on the next tick.
int32 RocketPod_Tick(RocketPod* p, const RocketPodTarget* atTargets, int32 nTargets) {
    int32 nLaunched = 0;
    if (p->nCountdown < 0) {
        World* ptWorld = Game_GetWorld() ? Game_GetWorld() : World_ptCurrentWorld;
        const ModelObj* m = PodModel(p);
        const Vector3d& o = m->tDynCubeObj.tQObj.tPosition;
        Vector3 f;
        Matrix3_GetColumnY(&f, &m->tOrientation);
        // Missiles start 2048 units, half a metre, ahead of the pod along its forward axis.
        const Vector3d tFrom = {o.vX + f.vX * 2048.0, o.vY + f.vY * 2048.0, o.vZ + f.vZ * 2048.0};
        for (int32 i = 0; i < nTargets; i++) {
            const RocketPodTarget& t = atTargets[i];
            if (!t.ptTask || !(t.aisFlag[0] || t.aisFlag[1] || t.aisFlag[2])) continue;
            // Reads the task as a QObj, so the target service may list only tasks that begin with
            // one.
            const Vector3d* ptAt = &reinterpret_cast<const QObj*>(t.ptTask)->tPosition;
            if (!RocketPod_IsInFront(p, ptAt)) continue;
            RocketPodSight tSight = {1, PodTask(p), t.ptTask, RocketPod_Carrier(p)};
            // The line runs between the target and the pod's origin, not the launch point. The
            // filter starts with the answer 1, which the event handler of a tested object may
            // change. With no world at all the view counts as clear.
            if (ptWorld && !World_LineOfSight(ptWorld, ptAt, &o, pod.eLineOfSight, &tSight, 0xFFFFFFFFu, 2, nullptr))
                continue;
            // 5 metres a second in units a tick: 20480 / 30, about 683.
            const float vSpeed = 5.0f * 4096.0f / 30.0f + RocketPod_CarrierSpeed(p);
            pod.tServices.pfLaunchMissile(ROCKETPOD_MODEL, &tFrom, t.ptTask, vSpeed, PodTask(p));
            nLaunched++;
            const int32 nDelay = RocketPod_GetFireDelay(p);
            // Gives a wait from one delay to just under two: 450 yields 450 to 899. With several
            // launches the last draw stands.
            p->nCountdown = RocketPod_Random(nDelay) + nDelay;
        }
    }
    p->nCountdown--;
    return nLaunched;
}

/*
==============================================================================
HANDLERS
==============================================================================
*/
static void RocketPod_CreateHandler(QTask* ptQTask, void* pxContext) {
    RocketPod* p = AsPod(ptQTask);
    const MagicObjCreateInfo* R = static_cast<const MagicObjCreateInfo*>(pxContext);
    if (R) {
        PlacedModel_CallTypeHandler(MagicObj_GetType(), QTASK_EVENT_CREATE, ptQTask, pxContext);
    } else {
        // RocketPod_DeleteHandler chooses its clean-up by ptOwner, so it has to be null for a pod
        // set up without create info.
        p->tMagic.ptOwner = nullptr;
        PlacedModel_Init(&p->tMagic.tRigid);
    }
    // The pointer is kept, not the value, so the block must outlive the pod. It has to be set
    // before the next line, where the fire delay reads it.
    p->ptParameters = R ? static_cast<int32*>(R->pxParameters) : nullptr;
    p->nCountdown = RocketPod_Random(RocketPod_GetFireDelay(p));
}

static void RocketPod_DeleteHandler(QTask* ptQTask) {
    RocketPod* p = AsPod(ptQTask);
    if (p->tMagic.ptOwner)
        PlacedModel_CallTypeHandlerNoContext(MagicObj_GetType(), QTASK_EVENT_DELETE, ptQTask);
    else
        PlacedModel_Delete(&p->tMagic.tRigid);
}

static void RocketPod_RunHandler(QTask* ptQTask) {
    RocketPod* p = AsPod(ptQTask);
    RocketPodTarget atTargets[ROCKETPOD_MAX_TARGETS];
    QTask* c = RocketPod_Carrier(p);
    const int32 n = c ? pod.tServices.pfGetTargets(c, atTargets, ROCKETPOD_MAX_TARGETS) : 0;
    // Called even with no carrier or no targets, so the countdown goes on. The clamp keeps the
    // loop inside atTargets whatever count the service returns.
    RocketPod_Tick(p, atTargets, n < 0 ? 0 : (n > ROCKETPOD_MAX_TARGETS ? ROCKETPOD_MAX_TARGETS : n));
}

// The pod blocks a line test unless the tested object is the pod, the test's target or the carrier.
static void RocketPod_LineOfSightHandler(QTask* ptQTask, void* pxContext) {
    RocketPodSight* s = static_cast<RocketPodSight*>(pxContext);
    if (s) s->bResult = ptQTask != s->ptPod && ptQTask != s->ptTarget && ptQTask != s->ptCarrier;
}

static void RocketPod_PassWeaponHit(QTask* ptQTask, void* pxContext) {
    QTask* c = RocketPod_Carrier(AsPod(ptQTask));
    // The pod takes no weapon damage itself: the hit goes on to its carrier, or is dropped if
    // there is none.
    if (c) QTask_TriggerOptionalQTaskEvent(c, ObjectEvents_GetEvent(OBJECTEVENT_WEAPON_HIT), pxContext);
}

static void RocketPod_IgnoreExplosion(QTask*, void*) {}

static void RocketPod_ParseParameters(QTask*, void* pxContext) {
    MagicObjParseInfo* r = static_cast<MagicObjParseInfo*>(pxContext);
    // Without a valid argument the block keeps its present value. Otherwise seconds become ticks,
    // so 10 is stored as 300.
    if (!r || !r->pxParameters || !Script_IsArgumentValid(r->ptArguments, r->nFirstArgument)) return;
    *static_cast<int32*>(r->pxParameters) = Script_GetIntArg(r->ptArguments, r->nFirstArgument) * 30;
}

static void RocketPod_ParameterSize(QTask*, void* pxContext) {
    // The size of the single int32 that parsing writes and RocketPod_GetFireDelay reads; another
    // parameter would need all three changed together.
    if (pxContext) *static_cast<int32*>(pxContext) = 4;
}

void RocketPod_RegisterTaskType(void) {
    // Looks the event up by name before creating it, so an id registered elsewhere is shared. It
    // must be settled before the table below, which uses it.
    const int32 nLos = QTask_FindEvent("AIDetection_LineOfSight", 1);
    pod.eLineOfSight = nLos >= 0 ? (uint16)nLos : QTask_NewQTaskEvent(0, "AIDetection_LineOfSight");
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, RocketPod_CreateHandler},
        {QTASK_EVENT_RUN, RocketPod_RunHandler},
        {QTASK_EVENT_DELETE, RocketPod_DeleteHandler},
        {ObjectEvents_GetEvent(OBJECTEVENT_WEAPON_HIT), RocketPod_PassWeaponHit},
        {ObjectEvents_GetEvent(OBJECTEVENT_EXPLOSION_HIT), RocketPod_IgnoreExplosion},
        {MagicObj_GetParseParametersEvent(), RocketPod_ParseParameters},
        {MagicObj_GetParameterSizeEvent(), RocketPod_ParameterSize},
        {pod.eLineOfSight, RocketPod_LineOfSightHandler},
    };
    const TaskTypeDesc tDesc = {"RocketPod", (int32)sizeof(RocketPod), MagicObj_GetType(), TASKTYPEDESC_NONE,
                                TASKTYPEDESC_TABLE(atRows)};
    pod.eType = TaskTypeDesc_Register(&tDesc);
    Script_RegisterIntConstant("TASKTYPE_ROCKETPOD", pod.eType);
}

void RocketPod_UnregisterTaskType(void) {
    Script_UnregisterSymbol("TASKTYPE_ROCKETPOD");
    TaskTypeDesc_Unregister(&pod.eType);
    RocketPod_SetServices(nullptr);
}
