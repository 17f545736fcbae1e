// The turning gun of an AI gun position: its carrier's parameter block and sight, the wanted
// angles of the first enemy in sight, the hold after losing it, the turn within speeds and
// limits, the fire decision, the rotation sound, and where its weapon fires from.
#include "gameplay/ai/guns/aistationarygun.h"
#include "gameplay/ai/guns/aigunnet.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/levelqtaskid.h"
#include "app/serialize.h"
#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "app/tasktypedesc.h"
#include "base/qmath.h"
#include "base/qreference.h"
#include "game/data/weapontype.h"
#include "gameplay/humans/human.h"
#include "gameplay/objects/doors/placedmodel.h"
#include "gameplay/objects/lifts/placedmodel.h"
#include "gameplay/weapons/effects/muzzleflash.h"
#include "game/data/ammotype.h"
#include "gameplay/objects/traversal/sightfilter.h"
#include "gameplay/weapons/fire/firetype.h"
#include "gameplay/weapons/handler/weaponhandler.h"
#include "gameplay/weapons/handler/weaponinventory.h"
#include "gameplay/weapons/handler/weaponmsg.h"
#include "render/mtp.h"
#include "script/script.h"
#include "world/modelobj.h"
#include "world/world.h"

// Drives an AI gun from its carrier's detection list. On creation the gun asks the carrier for its
// parameter block, and a later data update converts that block into limits in radians per tick;
// until both exist, a run only passes on to the children. A full run picks an enemy, expresses its
// position as two angles in the base frame, turns by at most one step, rebuilds the pose and then
// decides on fire from the angles actually reached. Weapon actions go through a replaceable table
// of functions that all guns share, so the aiming code never calls the weapon handler directly.
#define AIGUN_DEGREE 0.017453292f
// Speeds are given per second and applied once per run, at 30 runs a second. A speed of 90 degrees
// per second thus becomes 3 degrees, about 0.052 radians, per run.
#define AIGUN_PER_TICK (1.0f / 30.0f)
#define AIGUN_TWO_PI 6.2831855f
#define AIGUN_PI 3.1415927f
// In degrees this threshold is about 358.2, so a block value of 360 (6.283 radians) passes it in
// spite of float rounding.
#define AIGUN_ALL_ROUND 6.251769f        // 2 pi less 0.0314: a limit this wide turns all round
#define AIGUN_FIRE_TOLERANCE (5.0f * AIGUN_DEGREE)  // a target 5 degrees off or more is not fired at
// 2 degrees in radians. Within this distance of the reachable goal on both axes the gun counts as
// at rest and its rotation sound ends.
#define AIGUN_SOUND_TOLERANCE 0.034906585f
// Status values are compared for equality, not tested as bits.
#define AIGUN_STATUS_TRIGGER_DOWN 2
#define AIGUN_STATUS_EMPTY 4
#define AIGUN_DEFAULT_WEAPON "WEAPON_ID_M2HB"

// One record serves all guns: replacing tSlot changes how every gun in the level fires. eType
// stays undefined until registration, and AIStationaryGun_From returns null for everything until
// then.
static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
    QTaskKeptEvent tGetGunParams;  // shared with the holder, kept for this start only
    ParamList* ptList = nullptr;
    AIStationaryGunFireSlot tSlot{};
} aigun;

SLOTS_DEFINE(AIGunNet, AIGunNetSlots, AIGUNNET_SLOTS)

static AIStationaryGun* G(QTask* p) { return reinterpret_cast<AIStationaryGun*>(p); }
// The way back from the cast in G. Both hold only while the QTask lies at the very start of the
// gun through all the nested bases; a field placed ahead of tMagic would break every handler here.
static QTask* T(AIStationaryGun* g) { return &g->tMagic.tRigid.tModelObj.tDynCubeObj.tQObj.tQTask; }
static ModelObj* M(AIStationaryGun* g) { return &g->tMagic.tRigid.tModelObj; }

uint16 AIStationaryGun_GetType(void) { return aigun.eType; }

uint16 AIStationaryGun_GetGunParamsEvent(void) {
    return QTask_GetKeptEvent(&aigun.tGetGunParams, 0, "AIStationaryGunGetGunParams", 1);
}

// Accepts types derived from the gun as well. Null, a task of another type, or a call before
// registration gives null, which the public getters below rely on as their only type check.
AIStationaryGun* AIStationaryGun_From(QTask* p) {
    return p && aigun.eType != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeDerived(QTask_GetType(p), aigun.eType) ? G(p)
                                                                                                               : nullptr;
}

/*
==============================================================================
FIRE SLOT
==============================================================================
*/
static void AIGun_GiveWeapon(AIStationaryGun* g, const char* zWeaponID, int32 nAmmo, float vAccuracy) {
    // The aim factor is set even when the weapon name turns out to be unknown; in that case
    // nothing is added and the handler keeps the weapons it had.
    WeaponHandler* w = g->ptHandler;
    if (!w) return;
    Weapon_SetAimFactor(w, vAccuracy);
    if (!WeaponType_GetByName(zWeaponID)) return;
    Weapon_Add(w, zWeaponID, 1);
    // Zero or a negative count means unlimited ammunition, not an empty gun. A count of 200
    // switches the unlimited flag off and adds 200 rounds of the weapon's own ammo type.
    if (nAmmo <= 0) {
        Weapon_SetUnlimitedAmmo(w, 1);
    } else {
        Weapon_SetUnlimitedAmmo(w, 0);
        // The weapon must already have been added, since its item is looked up in the handler to
        // learn the ammo type. The record starts zeroed, so a weapon with no ammo type leaves a
        // null pointer and no rounds are added.
        WeaponFireTypeInfo tInfo{};
        Weapon_GetFireTypeInfo(0, w, Weapon_FindWeaponItem(zWeaponID, w), &tInfo);
        if (tInfo.ptAmmoType) Weapon_AddAmmo(tInfo.ptAmmoType->tId.zId, w, nAmmo);
    }
    Weapon_RequestActivate(zWeaponID, w, 1);
}
// A gun without a handler reports 0, which is neither the trigger-down nor the empty status, so
// the run loop asks for neither a reload nor a release on its account.
static int32 AIGun_GetStatus(AIStationaryGun* g) { return g->ptHandler ? Weapon_GetStatus(g->ptHandler) : 0; }
static void AIGun_RequestFire(AIStationaryGun* g) {
    if (g->ptHandler) Weapon_RequestFire(0, g->ptHandler);
}
static void AIGun_RequestReload(AIStationaryGun* g) {
    uint8 abBody[20] = {};
    if (g->ptHandler) Weapon_SendEvent(WEAPONMSG_RELOAD, abBody, g->ptHandler, (int32)sizeof(abBody));
}
static void AIGun_LetGo(AIStationaryGun* g) {
    if (!g->ptHandler) return;
    // Marks the first trigger for release and resets the status. The run loop sends its release
    // request later in the same tick, so the mark is in place by then.
    g->ptHandler->atTrigger[0].isReleaseDue = 1;
    Weapon_SetStatus(g->ptHandler, 0);
}
static void AIGun_RequestRelease(AIStationaryGun* g) {
    if (g->ptHandler) Weapon_RequestRelease(g->ptHandler);
}
static void AIGun_SetTeam(AIStationaryGun* g, int32 nTeam) {
    if (g->ptHandler) Weapon_SetOwnerTeam(g->ptHandler, nTeam);
}

static const AIStationaryGunFireSlot aigun_tHandlerSlot = {AIGun_GiveWeapon, AIGun_GetStatus, AIGun_RequestFire,
                                                           AIGun_RequestReload, AIGun_LetGo, AIGun_RequestRelease,
                                                           AIGun_SetTeam};

// The record is copied, so the caller need not keep it. Null restores the weapon handler's
// functions. A replacement must fill every field, because the run and create handlers call them
// without checking for null.
void AIStationaryGun_SetFireSlot(const AIStationaryGunFireSlot* ptSlot) {
    aigun.tSlot = ptSlot ? *ptSlot : aigun_tHandlerSlot;
}

/*
==============================================================================
AIMING
==============================================================================
*/
void AIStationaryGun_WantedAngles(const AIStationaryGun* g, const Vector3d* ptPoint, float* pvAlpha, float* pvBeta) {
    // The base's matrix is used, not the gun's current orientation: the angles are absolute within
    // the mounting and do not depend on how far the gun has already turned.
    const float* m = g->tBaseOrientation.avM;
    const double ox = ptPoint->vX - g->tBasePosition.vX, oy = ptPoint->vY - g->tBasePosition.vY,
                 oz = ptPoint->vZ - g->tBasePosition.vZ;
    // Into the base frame: the offset against each column (side, forward, up).
    const double x = m[0] * ox + m[3] * oy + m[6] * oz, y = m[1] * ox + m[4] * oy + m[7] * oz,
                 z = m[2] * ox + m[5] * oy + m[8] * oz;
    // Beta comes from the horizontal part alone. acos gives only 0 to pi, so the side decides the
    // sign: a point at x = 1, y = 1 gives acos(0.707) = 0.785, made -0.785 because x is positive.
    // A point exactly above or below has no heading and yields 0.
    const double h = std::sqrt(x * x + y * y);
    double vBeta = 0.0;
    if (h > 0.0) {
        double c = y / h;
        // Rounding can push the ratio slightly past 1, where acos would return NaN; the clamp
        // keeps NaN out of the stored angles. The sine below is clamped for the same reason.
        c = c > 1.0 ? 1.0 : c < -1.0 ? -1.0 : c;
        vBeta = std::acos(c);
        if (x > 0.0) vBeta = -vBeta;
    }
    // Alpha is the elevation above the base's horizontal plane. With y = 3 and z = 4 the distance
    // is 5, the sine 0.8 and alpha about 0.93 radians. At 0.1 world units or nearer the direction
    // means nothing, and alpha stays 0.
    const double d = std::sqrt(h * h + z * z);
    double vAlpha = 0.0;
    if (d > 0.1) {
        double s = z / d;
        s = s > 1.0 ? 1.0 : s < -1.0 ? -1.0 : s;
        vAlpha = std::asin(s);
    }
    *pvAlpha = (float)vAlpha;
    *pvBeta = (float)vBeta;
}

// Moves by at most vStep and lands exactly on the goal once it is within reach, so the gun does
// not swing around it. From 0 towards 0.25 with a step of 0.1 the values are 0.1, 0.2, 0.25.
static float AIGun_Towards(float v, float vGoal, float vStep) {
    const float d = vGoal - v;
    return v + (d > vStep ? vStep : d < -vStep ? -vStep : d);
}

// Used on differences as well as on angles. Headings of 3.1 and -3.1 differ by 6.2, which wraps to
// about -0.08, the true gap across the back.
static float AIGun_Wrap(float v) {
    while (v > AIGUN_PI) v -= AIGUN_TWO_PI;
    while (v < -AIGUN_PI) v += AIGUN_TWO_PI;
    return v;
}

// vMaxGamma is the reach to each side of forward, not the whole arc. A limit between 180 degrees
// and the threshold clamps nothing, yet such a gun still swings past the front rather than across
// the back.
static int AIGun_IsAllRound(const AIStationaryGunLimits* l) { return l->vMaxGamma >= AIGUN_ALL_ROUND; }

// Beta into -pi..pi, then both angles within the limits (beta only for a gun that does not turn
// all round).
static void AIGun_Limit(const AIStationaryGunLimits* l, float* pvAlpha, float* pvBeta) {
    const float b = AIGun_Wrap(*pvBeta);
    *pvAlpha = *pvAlpha < l->vMinAlpha ? l->vMinAlpha : *pvAlpha > l->vMaxAlpha ? l->vMaxAlpha : *pvAlpha;
    *pvBeta = AIGun_IsAllRound(l) ? b : b < -l->vMaxGamma ? -l->vMaxGamma : b > l->vMaxGamma ? l->vMaxGamma : b;
}

void AIStationaryGun_Turn(AIStationaryGun* g, float vWantedAlpha, float vWantedBeta) {
    const AIStationaryGunLimits* l = &g->tLimits;
    // An all-round gun takes the short way: a wanted angle more than half a turn away is reached
    // across the back.
    if (AIGun_IsAllRound(l)) {
        // With beta at 3.0 and a wanted -3.0 the difference is 6.0, so the goal becomes 3.28 and
        // the gun keeps turning the same way. It may step past pi here; AIGun_Limit then wraps the
        // stored beta back into range.
        if (vWantedBeta - g->vBeta > AIGUN_PI) vWantedBeta -= AIGUN_TWO_PI;
        else if (g->vBeta - vWantedBeta > AIGUN_PI) vWantedBeta += AIGUN_TWO_PI;
    }
    // Limits are applied after the step and to the gun's own angles. The caller's wanted angles
    // stay unlimited, and the fire decision depends on that.
    g->vAlpha = AIGun_Towards(g->vAlpha, vWantedAlpha, l->vAlphaSpeed);
    g->vBeta = AIGun_Towards(g->vBeta, vWantedBeta, l->vGammaSpeed);
    AIGun_Limit(l, &g->vAlpha, &g->vBeta);
}

// The gun turned by beta about the base's up axis; the barrel by alpha and beta; the barrel
// object at the muzzle.
static void AIGun_UpdatePose(AIStationaryGun* g) {
    // Pitch is applied inside yaw, and both inside the base. The gun body receives the yaw only,
    // while tAimOrientation holds the full turn used by the barrel and by the shots.
    Matrix3 tYaw, tPitch, tTurn;
    Math_MatrixRotationZ(&tYaw, g->vBeta);
    Math_MatrixRotationX(&tPitch, g->vAlpha);
    Matrix3_Mul(&M(g)->tOrientation, &g->tBaseOrientation, &tYaw);
    Matrix3_Mul(&tTurn, &tYaw, &tPitch);
    Matrix3_Mul(&g->tAimOrientation, &g->tBaseOrientation, &tTurn);
    // Asked for after the body's new orientation is stored, so that the muzzle belongs to this
    // turn. A gun without a model uses its base position instead.
    if (M(g)->ptModel) ModelObj_GetPointPosition(M(g), 0, &g->tMuzzlePosition);
    else g->tMuzzlePosition = g->tBasePosition;
    if (RigidDynCubeObj* b = g->ptBarrel) {
        b->tModelObj.tOrientation = g->tAimOrientation;
        PlacedModel_Place(b, &g->tMuzzlePosition, 0);
    }
}

void AIStationaryGun_GetMuzzlePosition(Vector3d* ptPoint, QTask* ptGun) {
    AIStationaryGun* g = AIStationaryGun_From(ptGun);
    if (!g) return;
    // Shots leave from point 2 of the barrel model if there is one, otherwise from the muzzle
    // point on the gun body. For a task that is not a gun the output is left unwritten, so callers
    // must pass a gun or preset the value.
    if (g->ptBarrel && g->ptBarrel->tModelObj.ptModel) ModelObj_GetPointPosition(&g->ptBarrel->tModelObj, 2, ptPoint);
    else *ptPoint = g->tMuzzlePosition;
}

void AIStationaryGun_GetAimOrientation(Matrix3* ptOut, QTask* ptGun) {
    if (AIStationaryGun* g = AIStationaryGun_From(ptGun)) *ptOut = g->tAimOrientation;
}

WeaponHandler* AIStationaryGun_GetWeaponHandler(QTask* ptGun) {
    AIStationaryGun* g = AIStationaryGun_From(ptGun);
    return g ? g->ptHandler : nullptr;
}

/*
==============================================================================
RUN
==============================================================================
*/
// The first enemy with a point in sight whose task still exists, and where to aim at it.
static QTask* AIGun_Target(AIDetectionList* ptList, Vector3d* ptAim) {
    // The list's order decides, not distance: the first usable entry wins. One of the three sight
    // flags is enough, but a human is aimed at by point 2 whichever flag is set. Other objects are
    // aimed at by their position, and a target that is neither is passed over.
    for (AIDetectionEntry* e = AIDetection_FirstEntry(ptList, AIDETECTION_ENEMY_LIST); e; e = AIDetection_NextEntry(e)) {
        if (!e->isInUse || !(e->aisInSight[0] || e->aisInSight[1] || e->aisInSight[2])) continue;
        QTask* t = AIDetection_GetTarget(e);
        if (!t) continue;
        AIDetectionInfo tInfo;
        if (Human_From(t) && AIDetection_GetInfo(t, &tInfo)) *ptAim = tInfo.atPoint[2];
        else if (QTask_IsQTaskTypeDerived(QTask_GetType(t), QObj_GetType())) *ptAim = reinterpret_cast<QObj*>(t)->tPosition;
        else continue;
        return t;
    }
    return nullptr;
}

static void AIGun_StopSound(AIStationaryGun* g) {
    if (g->ptRotationSound) QTaskRef_DeleteTask(&g->ptRotationSound);
}

static void AIGun_RotationSound(AIStationaryGun* g, float vWantedAlpha, float vWantedBeta) {
    float a = vWantedAlpha, b = vWantedBeta;
    // Works on limited copies of the goal. A gun resting against its limit with the target beyond
    // it has arrived as far as it can, and so falls silent.
    AIGun_Limit(&g->tLimits, &a, &b);
    if (std::fabs(g->vAlpha - a) < AIGUN_SOUND_TOLERANCE && std::fabs(AIGun_Wrap(g->vBeta - b)) < AIGUN_SOUND_TOLERANCE) {
        AIGun_StopSound(g);
        return;
    }
    // A live sound is left to play on. If the reference outlived its sound, it is dropped and a
    // new sound started, so a short sound repeats for as long as the gun turns.
    if (g->ptRotationSound && QReference_GetObjectOrNull(g->ptRotationSound)) return;
    if (g->ptRotationSound) QReference_DeleteAndClear(&g->ptRotationSound, &QTask_tQTaskRefMemPool);
    if (!g->ptParams || !g->ptParams->zRotationSound[0]) return;
    if (QTask* s = PlacedModel_StartSound(g->ptParams->zRotationSound, AISTATIONARYGUN_NAME_SIZE, T(g), &g->tBasePosition))
        g->ptRotationSound = QTaskRef_New(s, __FILE__, __LINE__);
}

static void AIGun_RunHandler(QTask* ptQTask) {
    AIStationaryGun* g = G(ptQTask);
    // The carrier answers by filling this record. With no carrier or no answer the list stays null
    // and the gun keeps its angles and hold state as they were, while its children still run.
    AIDetectionSource tSource = {nullptr, nullptr};
    if (g->ptCarrier) QTask_TriggerOptionalQTaskEvent(g->ptCarrier, AIDetection_GetAIDetectionEvent(), &tSource);
    if (!tSource.ptList || !g->ptParams || !g->hasLimits) {
        QTask_TriggerOptionalEventOnEachChildNoContext(ptQTask, QTASK_EVENT_RUN);
        return;
    }
    const AIStationaryGunFireSlot& f = aigun.tSlot;
    f.pfSetTeam(g, tSource.ptList->nTeam);
    Vector3d tAim{};
    const int hasTarget = AIGun_Target(tSource.ptList, &tAim) != nullptr;
    // Zero on both axes is the rest direction, straight along the base. With no target and no hold
    // left, the gun turns back to it at its normal speed.
    float vAlpha = 0.0f, vBeta = 0.0f;
    if (hasTarget) AIStationaryGun_WantedAngles(g, &tAim, &vAlpha, &vBeta);
    // The hold starts only on the tick the target is lost, which is why hadTarget must be updated
    // at the end of the run. While it counts down, the last wanted angles replace the zeros, so a
    // gun still turning finishes its move; a target in sight cancels it at once.
    if (g->hadTarget && !hasTarget) g->nHoldCounter = AISTATIONARYGUN_HOLD_TICKS;
    if (hasTarget) g->nHoldCounter = 0;
    if (g->nHoldCounter > 0) {
        g->nHoldCounter--;
        vAlpha = g->vLastWantedAlpha;
        vBeta = g->vLastWantedBeta;
    } else {
        g->vLastWantedAlpha = vAlpha;
        g->vLastWantedBeta = vBeta;
    }
    AIStationaryGun_Turn(g, vAlpha, vBeta);
    AIGun_UpdatePose(g);
    int isFire = 0;
    if (hasTarget) {
        // Compares the angles reached with the unlimited wanted ones. If alpha is limited to 30
        // degrees and the target stands at 40, the gun stops 10 degrees short and does not fire;
        // at 33 degrees it does.
        isFire = std::fabs(g->vAlpha - vAlpha) < AIGUN_FIRE_TOLERANCE &&
                 std::fabs(AIGun_Wrap(g->vBeta - vBeta)) < AIGUN_FIRE_TOLERANCE;
        // Only the shot is held back: the gun goes on tracking and reloading. Clearing isFire also
        // makes the step below let go of a trigger pressed on the tick before.
        if (isFire && Slots_Call(AIGunNet_GetSlots()->pfIsHoldFire)) isFire = 0;
        if (f.pfGetStatus(g) == AIGUN_STATUS_EMPTY) {
            f.pfRequestReload(g);
        } else if (isFire) {
            f.pfRequestFire(g);
            g->vBarrelSpin += g->tLimits.vBetaSpeed;
        }
    }
    // Lets go when firing ends, whether through a lost target, a poor angle or held fire. The
    // status is read again here because the requests above may have changed it.
    if ((g->hasFired && !isFire) || f.pfGetStatus(g) == AIGUN_STATUS_TRIGGER_DOWN) f.pfLetGo(g);
    AIGun_RotationSound(g, vAlpha, vBeta);
    f.pfRequestRelease(g);
    g->hadTarget = (uint8)hasTarget;
    g->hasFired = (uint8)isFire;
    QTask_TriggerOptionalEventOnEachChildNoContext(ptQTask, QTASK_EVENT_RUN);
}

/*
==============================================================================
LIFE CYCLE
==============================================================================
*/
static void AIGun_NewBarrel(AIStationaryGun* g) {
    // The old barrel goes first, so repeated data updates leave one barrel at most.
    if (g->ptBarrel) QTask_Delete(&g->ptBarrel->tModelObj.tDynCubeObj.tQObj.tQTask);
    g->ptBarrel = nullptr;
    // The extra byte keeps the name terminated even when it fills its whole field in the block. An
    // empty name or an unknown model leaves ptBarrel null, which the other methods accept.
    char zModel[AISTATIONARYGUN_NAME_SIZE + 1] = {};
    memcpy(zModel, g->ptParams->zBarrelModel, AISTATIONARYGUN_NAME_SIZE);
    if (!zModel[0] || !MTP_GetVirModel(zModel)) return;
    RigidCreateInfo tInfo{};
    tInfo.pzModel = zModel;
    tInfo.ptWorld = M(g)->ptWorld ? M(g)->ptWorld : World_ptCurrentWorld;
    tInfo.vWorldPosition = g->tMuzzlePosition;
    Matrix3_Identity(&tInfo.tWorldOrientation);
    tInfo.tLocalOrientation = tInfo.tWorldOrientation;
    tInfo.nParentBone = -1;
    // The new barrel is a child of the gun and takes no part in collision. Its identity
    // orientation is provisional: AIGun_UpdatePose, called next by the data update, gives it the
    // real one.
    tInfo.isNoCollision = 1;
    g->ptBarrel = reinterpret_cast<RigidDynCubeObj*>(
        QTask_New(T(g), SectorInteriorObject_GetTypeId(), &tInfo, __FILE__, __LINE__));
}

static void AIGun_CreateHandler(QTask* ptQTask, void* pxContext) {
    AIStationaryGun* g = G(ptQTask);
    // The base type is created first, since its owner, position and world are read below.
    PlacedModel_CallTypeHandler(MagicObj_GetType(), QTASK_EVENT_CREATE, ptQTask, pxContext);
    const RigidCreateInfo* I = static_cast<const RigidCreateInfo*>(pxContext);
    g->ptCarrier = g->tMagic.ptOwner ? g->tMagic.ptOwner : QTask_GetParent(ptQTask);
    g->ptParams = nullptr;
    // The carrier writes the address of its block into ptParams. The gun keeps that pointer rather
    // than a copy, so the block must stay valid as long as the gun uses it.
    if (g->ptCarrier) QTask_TriggerOptionalQTaskEvent(g->ptCarrier, AIStationaryGun_GetGunParamsEvent(), &g->ptParams);
    g->tBasePosition = I ? I->vWorldPosition : M(g)->tDynCubeObj.tQObj.tPosition;
    if (I) g->tBaseOrientation = I->tWorldOrientation;
    else Matrix3_Identity(&g->tBaseOrientation);
    g->tMuzzlePosition = g->tBasePosition;
    g->tAimOrientation = g->tBaseOrientation;
    g->vAlpha = g->vBeta = g->vLastWantedAlpha = g->vLastWantedBeta = g->vBarrelSpin = 0.0f;
    g->tLimits = AIStationaryGunLimits{};
    // Holds the run handler back until the block has been converted; zeroed limits would pin the
    // gun at angle 0 with no speed.
    g->hasLimits = 0;
    g->ptRotationSound = nullptr;
    g->nHoldCounter = 0;
    g->hadTarget = g->hasFired = 0;
    g->ptBarrel = nullptr;
    const int32 nId = g->ptCarrier ? LevelQTaskID_Find(g->ptCarrier) : -1;
    // Comes before the default weapon is given, because that step does nothing without a handler.
    // Where weapons are not registered the handler stays null and the functions of the default
    // table return quietly.
    g->ptHandler = Weapon_GetTaskTypeID() != QTASK_TYPE_UNDEFINED ? Weapon_NewHandler(ptQTask, nId) : nullptr;
    // A carrier without a block gives the gun its default weapon, and the gun never turns.
    if (!g->ptParams) aigun.tSlot.pfGiveWeapon(g, AIGUN_DEFAULT_WEAPON, 0, 0.3f);
}

static void AIGun_DeleteHandler(QTask* ptQTask) {
    AIStationaryGun* g = G(ptQTask);
    // The sound task is ended and any remaining reference released before the base type's delete
    // handler runs.
    AIGun_StopSound(g);
    if (g->ptRotationSound) QReference_DeleteAndClear(&g->ptRotationSound, &QTask_tQTaskRefMemPool);
    PlacedModel_CallTypeHandlerNoContext(MagicObj_GetType(), QTASK_EVENT_DELETE, ptQTask);
}

// The block converted for the gun: degrees to radians, degrees per second to radians per tick.
// The block itself stays in editor units, so a second update converts the same values again.
static void AIGun_Convert(AIStationaryGun* g) {
    const AIStationaryGunParams* p = g->ptParams;
    AIStationaryGunLimits* l = &g->tLimits;
    l->vMaxAlpha = p->vMaxAlpha * AIGUN_DEGREE;
    l->vMinAlpha = p->vMinAlpha * AIGUN_DEGREE;
    l->vMaxGamma = p->vMaxGamma * AIGUN_DEGREE;
    l->vAlphaSpeed = p->vAlphaSpeed * AIGUN_DEGREE * AIGUN_PER_TICK;
    l->vGammaSpeed = p->vGammaSpeed * AIGUN_DEGREE * AIGUN_PER_TICK;
    l->vBetaSpeed = p->vBetaSpeed * AIGUN_DEGREE * AIGUN_PER_TICK;
    // Accuracy is brought into 0 to 1, so a block value of 1.4 counts as 1.
    l->vAccuracy = p->vAccuracy < 0.0f ? 0.0f : p->vAccuracy > 1.0f ? 1.0f : p->vAccuracy;
    g->hasLimits = 1;
}

static void AIGun_UpdateInternalDataHandler(QTask* ptQTask, void*) {
    AIStationaryGun* g = G(ptQTask);
    if (!g->ptParams) return;
    // Conversion comes first because the weapon takes its accuracy from the limits. The pose
    // follows the new barrel so that the barrel is placed at once and not only on the next run.
    AIGun_Convert(g);
    AIGun_NewBarrel(g);
    AIGun_UpdatePose(g);
    char zWeapon[AISTATIONARYGUN_NAME_SIZE + 1] = {};
    memcpy(zWeapon, g->ptParams->zWeaponID, AISTATIONARYGUN_NAME_SIZE);
    aigun.tSlot.pfGiveWeapon(g, zWeapon[0] ? zWeapon : AIGUN_DEFAULT_WEAPON, g->ptParams->nAmmo, g->tLimits.vAccuracy);
}

static void AIGun_UpdateAttachmentHandler(QTask* ptQTask, void* pxContext) {
    AIStationaryGun* g = G(ptQTask);
    // The base type must handle the move first. The position and orientation it leaves become the
    // new mounting, and AIGun_UpdatePose adds the current turn on top, so alpha and beta survive a
    // moving carrier.
    PlacedModel_CallTypeHandler(MagicObj_GetType(), MagicObj_GetUpdateEvent(), ptQTask, pxContext);
    g->tBasePosition = M(g)->tDynCubeObj.tQObj.tPosition;
    g->tBaseOrientation = M(g)->tOrientation;
    AIGun_UpdatePose(g);
}

// Where the gun's weapon fires from: the muzzle, along the barrel.
static void AIGun_ParentParametersHandler(QTask* ptQTask, void* pxContext) {
    // Answers the weapon handler's question with the same orientation the aiming code computed, so
    // a shot follows the barrel even while the gun is still turning towards its target.
    WeaponParentParameters* r = static_cast<WeaponParentParameters*>(pxContext);
    if (!r) return;
    Vector3d p;
    AIStationaryGun_GetMuzzlePosition(&p, ptQTask);
    r->avPosition[0] = p.vX;
    r->avPosition[1] = p.vY;
    r->avPosition[2] = p.vZ;
    r->tOrientation = G(ptQTask)->tAimOrientation;
}

// Places the barrel again at the stored muzzle position without computing a new pose. It also
// serves as the handler run after a level's files are loaded.
static void AIGun_ReenterBarrel(QTask* ptQTask, void*) {
    AIStationaryGun* g = G(ptQTask);
    if (g->ptBarrel) PlacedModel_Place(g->ptBarrel, &g->tMuzzlePosition, 0);
}

static void AIGun_DeSerializeDoneHandler(QTask* ptQTask, void* pxContext) {
    // A sound from before the load is ended; the next run starts one again if the gun still has to
    // turn.
    AIGun_StopSound(G(ptQTask));
    AIGun_ReenterBarrel(ptQTask, pxContext);
}

void AIStationaryGun_RegisterTaskType(void) {
    // Fills the table only when it is empty, so a replacement installed before registration is
    // kept.
    if (aigun.tSlot.pfRequestFire == nullptr) aigun.tSlot = aigun_tHandlerSlot;
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, AIGun_CreateHandler},
        {QTASK_EVENT_RUN, AIGun_RunHandler},
        {QTASK_EVENT_DELETE, AIGun_DeleteHandler},
        {MagicObj_GetUpdateEvent(), AIGun_UpdateAttachmentHandler},
        {MagicObj_GetParameterSizeEvent(), static_cast<QTaskEventHandler>([](QTask*, void* px) {
             // Reports the size of the carrier's block, not of the gun itself.
             if (px) *static_cast<int32*>(px) = (int32)sizeof(AIStationaryGunParams);
         })},
        // The gun never blocks anyone's sight.
        {AIDetection_GetLineOfSightEvent(), static_cast<QTaskEventHandler>([](QTask*, void* px) {
             if (px) static_cast<SightFilterRecord*>(px)->bResult = 0;
         })},
        {TaskParams_GetUpdateInternalDataEvent(), AIGun_UpdateInternalDataHandler},
        {Serialize_GetDeSerializeDoneEvent(), AIGun_DeSerializeDoneHandler},
        {TaskFiles_GetUpdateInternalDataAfterLoadEvent(), AIGun_ReenterBarrel},
    };
    const TaskTypeDesc tDesc = {"AIStationaryGun", (int32)sizeof(AIStationaryGun), MagicObj_GetType(), TASKTYPEDESC_NONE,
                                TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_NO_CHILDREN, &aigun.ptList};
    aigun.eType = TaskTypeDesc_Register(&tDesc);
    // The weapon's questions exist only once the weapons are registered (a tool without them has
    // guns that never fire).
    if (Weapon_GetTaskTypeID() != QTASK_TYPE_UNDEFINED) {
        // Linked separately because these event ids are asked for only with weapons present, and
        // because the rows need the type id obtained just above.
        const QTaskHandlerRow atWeaponRows[] = {
            {Weapon_GetParentParametersEvent(), AIGun_ParentParametersHandler},
            {Weapon_GetWeaponObjectEvent(), static_cast<QTaskEventHandler>([](QTask* p, void* px) {
                 // A gun without a barrel leaves the request's object as it was.
                 if (px && G(p)->ptBarrel) static_cast<WeaponObjectRequest*>(px)->ptObject = &G(p)->ptBarrel->tModelObj;
             })},
        };
        QTASK_LINK_HANDLERS(aigun.eType, atWeaponRows);
    }
    // Scripts and the base type's configuration refer to the gun by this name, so it is published
    // only after eType has its value.
    Script_RegisterIntConstant("TASKTYPE_AISTATIONARYGUN", aigun.eType);
    MagicObj_AddConfigChoice("TASKTYPE_AISTATIONARYGUN");
}

void AIStationaryGun_UnregisterTaskType(void) {
    Script_UnregisterSymbol("TASKTYPE_AISTATIONARYGUN");
    TaskTypeDesc_Unregister(&aigun.eType);
}
