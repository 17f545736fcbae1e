// Another player's body (see humanremote.h): the entry's quantisation, applying received entries
// to the two splines, packing the body's state for the other players, the delayed tick that places
// and animates the body, and the hits the server decides on it.
#include "gameplay/humans/remote/humanremote.h"
#include "gameplay/humans/remote/humanremotetags.h"

#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/levelqtaskid.h"
#include "app/tasktypedesc.h"
#include "app/timer.h"
#include "base/qmath.h"
#include "game/data/weapontype.h"
#include "game/gameservices.h"
#include "game/options/netconfig.h"
#include "gameplay/humans/humanaimbones.h"
#include "gameplay/humans/humanmove.h"
#include "gameplay/humans/player/states/humanplayerstates.h"
#include "gameplay/objects/lifts/placedmodel.h"
#include "gameplay/objects/mission/spawnarea.h"
#include "gameplay/objects/traversal/ladder.h"
#include "gameplay/weapons/fire/firetype.h"
#include "gameplay/weapons/handler/weaponhandler.h"
#include "gameplay/weapons/handler/weaponinventory.h"
#include "gameplay/weapons/handler/weaponnet.h"
#include "gameplay/weapons/projectiles/explosionhit.h"
#include "gameplay/weapons/projectiles/mine.h"
#include "task/delayedrun.h"
#include "world/anim/humananim.h"
#include "world/world.h"

SLOTS_DEFINE(RemoteNet, RemoteNetSlots, REMOTENET_SLOTS)

static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
} humanremote;

static_assert(HUMANREMOTE_MOVE_STATES == HUMANPLAYER_BODY_STATES, "a movement state indexes the player's body states");

static const double humanremote_vPi = 3.14159265358979323846;
static const float humanremote_vPiF = 3.14159265f;

uint16 HumanRemote_GetTaskType(void) { return humanremote.eType; }

HumanRemote* HumanRemote_From(QTask* ptQTask) {
    if (!ptQTask || humanremote.eType == QTASK_TYPE_UNDEFINED) return nullptr;
    return QTask_IsQTaskTypeDerived(QTask_GetType(ptQTask), humanremote.eType) ? reinterpret_cast<HumanRemote*>(ptQTask)
                                                                                : nullptr;
}

static QTask* T(HumanRemote* r) { return reinterpret_cast<QTask*>(r); }

static void HumanRemote_Logf(const char* zFormat, ...) __attribute__((format(printf, 1, 2)));
static void HumanRemote_Logf(const char* zFormat, ...) {
    char z[256];
    va_list ap;
    va_start(ap, zFormat);
    vsnprintf(z, sizeof(z), zFormat, ap);
    va_end(ap);
    Slots_Call(RemoteNet_GetSlots()->pfLog, (const char*)z);
}

/*
==============================================================================
TIMES AND QUANTISATION
==============================================================================
*/
int32 HumanRemote_GetSmoothTime(int32 nInterval, int32 nSmooth) {
    if (nSmooth >= 100) return nInterval;
    if (nSmooth <= 0) return 1;
    // 0.01 as a float lies just below 0.01, so this is smooth x interval / 100 rounded up.
    const int32 n = 1 + Q_TruncToInt((double)nSmooth * (double)nInterval * (double)0.01f);
    return n < nInterval ? n : nInterval;
}

int32 HumanRemote_GetAge(int32 nNetTime, int32 nNetNow) {
    const int32 nAge = (int32)((int64)nNetNow - nNetTime);
    if (nAge >= 0) return nAge;
    if (nAge < -99) HumanRemote_Logf("nNetTime == %d\n", nAge);
    return 0;
}

void NetState_PackHumanSmall(const HumanRemoteState* s, HumanRemoteEntry* e) {
    for (int i = 0; i < 3; i++) e->anVelocity[i] = Quantize_Float8((float)s->avVelocity[i], HUMANREMOTE_VELOCITY_RANGE);
    e->nPitch = Quantize_Float16(s->vPitch, humanremote_vPiF * 0.5f);
    e->nYaw = Quantize_Float16(s->vYaw, humanremote_vPiF);
    e->nPitchRate = Quantize_Float8(s->vPitchRate, HUMANREMOTE_PITCH_RATE_RANGE);
    e->nYawRate = Quantize_Float8(s->vYawRate, HUMANREMOTE_YAW_RATE_RANGE);
}

void NetState_UnpackHumanSmall(const HumanRemoteEntry* e, HumanRemoteState* s) {
    for (int i = 0; i < 3; i++) {
        s->avPosition[i] = e->anPosition[i] * (4096.0 / 100.0);
        s->avVelocity[i] = Dequantize_Float8(e->anVelocity[i], HUMANREMOTE_VELOCITY_RANGE);
    }
    s->vPitch = Dequantize_Float16(e->nPitch, humanremote_vPiF * 0.5f);
    s->vYaw = Dequantize_Float16(e->nYaw, humanremote_vPiF);
    s->vPitchRate = Dequantize_Float8(e->nPitchRate, HUMANREMOTE_PITCH_RATE_RANGE);
    s->vYawRate = Dequantize_Float8(e->nYawRate, HUMANREMOTE_YAW_RATE_RANGE);
    s->nMoveState = e->nMoveState == 255 ? HUMANREMOTE_STATE_NONE : e->nMoveState;
    s->nWeaponState = e->nWeaponState == 255 ? HUMANREMOTE_STATE_NONE : e->nWeaponState;
    s->isInGame = e->isInGame;
}

/*
==============================================================================
APPLYING AN ENTRY
==============================================================================
*/
static double Clamp(double v, double vLimit) { return v < -vLimit ? -vLimit : v > vLimit ? vLimit : v; }

// A position past the map, or (on the server, which bounds what a client sends) a step longer
// than the body could have moved since the last entry or placement by this machine's own clock,
// never the sender's times, is cut back and logged. A client takes the server's steps as they come.
static void HumanRemote_BoundStep(HumanRemote* r, double avPosition[3], int32 nLocalNow, int isServer) {
    const double vLimit = (double)WORLD_ROOT_HALFSIZE - 1.0;
    int isClamped = 0;
    for (int i = 0; i < 3; i++) {
        const double v = Clamp(avPosition[i], vLimit);
        isClamped |= v != avPosition[i];
        avPosition[i] = v;
    }
    if (isServer && r->isStepBound) {
        int32 nElapsed = nLocalNow - r->nLastApplyLocal;
        if (nElapsed < 0) nElapsed = 0;
        const double vMax = HUMANREMOTE_MAX_SPEED * nElapsed / 1000.0 + HUMANREMOTE_STEP_SLACK;
        double avStep[3], vLength2 = 0.0;
        for (int i = 0; i < 3; i++) {
            avStep[i] = avPosition[i] - r->atLastPosition[i];
            vLength2 += avStep[i] * avStep[i];
        }
        const double vLength = std::sqrt(vLength2);
        if (vLength > vMax) {
            for (int i = 0; i < 3; i++) avPosition[i] = r->atLastPosition[i] + avStep[i] * (vMax / vLength);
            isClamped = 1;
        }
    }
    if (!isClamped) return;
    r->nClampedSteps++;
    HumanRemote_Logf("HumanRemote: a step past what a body can move was clamped (%d so far)\n", r->nClampedSteps);
}

static void HumanRemote_ReadOrientation(const HumanRemote* r, int32 nNow, double avOut[3]) {
    double avVelocity[3];
    if (Spline_IsValid(&r->tOrientationSpline))
        Spline_Read(&r->tOrientationSpline, nNow, SPLINE_READ_AUTOMATIC, avOut, avVelocity);
    else
        for (int i = 0; i < 3; i++) avOut[i] = r->atLastOrientation[i];
}

static void HumanRemote_Steer(MotionSpline* ptSpline, int32 nNow, const double avTarget[3], const double avRate[3],
                              int32 nDuration) {
    if (Spline_IsValid(ptSpline)) Spline_Restart(SPLINE_READ_AUTOMATIC, ptSpline, nNow, avTarget, avRate, nDuration);
    else Spline_Initialize(ptSpline, avTarget, avRate, avTarget, avRate, nDuration, nNow);
}

void HumanRemote_ApplyUpdate(HumanRemote* r, const HumanRemoteEntry* ptEntry, int32 nEntryTime, int32 nNetNow,
                             int32 nLocalNow, int32 nInterval, int32 nSmooth) {
    const int32 nSmoothTime = HumanRemote_GetSmoothTime(nInterval, nSmooth);
    const int32 nAge = HumanRemote_GetAge(nEntryTime, nNetNow);
    // The orientation now, read once: the yaw target turns the short way from it and the spline
    // restarts from it.
    double avCurrent[3], avCurrentRate[3];
    const int isOriented = Spline_IsValid(&r->tOrientationSpline);
    if (isOriented) Spline_Read(&r->tOrientationSpline, nLocalNow, SPLINE_READ_AUTOMATIC, avCurrent, avCurrentRate);
    else HumanRemote_ReadOrientation(r, nLocalNow, avCurrent);

    HumanRemoteState s;
    NetState_UnpackHumanSmall(ptEntry, &s);
    HumanRemote_BoundStep(r, s.avPosition, nLocalNow, Slots_Call(RemoteNet_GetSlots()->pfIsServer));
    for (int i = 0; i < 3; i++) r->atLastPosition[i] = s.avPosition[i];
    r->nLastApplyLocal = nLocalNow;
    const double vSpeed = std::sqrt(s.avVelocity[0] * s.avVelocity[0] + s.avVelocity[1] * s.avVelocity[1] +
                                    s.avVelocity[2] * s.avVelocity[2]);
    if (r->nLastUpdateTime < 0 || vSpeed > 0.1 || std::fabs(s.vPitchRate) > 0.01f || std::fabs(s.vYawRate) > 0.01f)
        r->nLastMoveTime = nLocalNow;

    // The position: ahead along the velocity by the entry's age and the smoothing time.
    double avTarget[3], avVelocity[3];
    for (int i = 0; i < 3; i++) {
        avVelocity[i] = s.avVelocity[i] / 1000.0;
        avTarget[i] = s.avPosition[i] + avVelocity[i] * (double)(nAge + nSmoothTime);
    }
    HumanRemote_Steer(&r->tPositionSpline, nLocalNow, avTarget, avVelocity, nSmoothTime);

    // The orientation: pitch stops at 85 degrees, yaw takes the short way round.
    r->atLastOrientation[0] = s.vPitch;
    r->atLastOrientation[1] = 0.0;
    r->atLastOrientation[2] = s.vYaw + humanremote_vPi;
    r->avLastRates[0] = s.vPitchRate, r->avLastRates[1] = s.vYawRate;
    const double vPitchRate = Clamp(s.vPitchRate / 1000.0, humanremote_vPi);
    const double vYawRate = Clamp(s.vYawRate / 1000.0, humanremote_vPi);
    const double vPitch = Clamp(s.vPitch + vPitchRate * nAge, (double)HUMANREMOTE_PITCH_LIMIT);
    double vYaw = s.vYaw + humanremote_vPi + vYawRate * nAge;
    const double vTurn = 2.0 * humanremote_vPi;
    vYaw -= vTurn * std::floor((vYaw - avCurrent[2] + humanremote_vPi) / vTurn);
    const double avOrientation[3] = {vPitch, 0.0, vYaw}, avRates[3] = {vPitchRate, 0.0, vYawRate};
    // From the state read above, as Spline_Restart would read it again.
    if (isOriented)
        Spline_Initialize(&r->tOrientationSpline, avCurrent, avCurrentRate, avOrientation, avRates, nSmoothTime, nLocalNow);
    else
        HumanRemote_Steer(&r->tOrientationSpline, nLocalNow, avOrientation, avRates, nSmoothTime);

    // A movement state past the body states would index outside their table: none instead.
    if (s.nMoveState >= HUMANREMOTE_MOVE_STATES) {
        HumanRemote_Logf("HumanRemote: movement state %d out of range ignored\n", s.nMoveState);
        s.nMoveState = HUMANREMOTE_STATE_NONE;
    }
    r->nMoveState = s.nMoveState;
    r->nWeaponState = s.nWeaponState;
    r->isLowStance = (uint8)(s.nMoveState >= 19 && s.nMoveState <= 21);
    r->nLastUpdateTime = nEntryTime;
    r->isInGame = (uint8)(s.isInGame != 0);
}

/*
==============================================================================
PACKING THE STATE
==============================================================================
*/
void HumanRemote_PackState(HumanRemote* r, int32 nLocalNow, HumanRemoteEntry* e) {
    Human* h = &r->tHuman;
    double avPosition[3], avVelocity[3] = {0, 0, 0};
    if (Spline_IsValid(&r->tPositionSpline)) {
        Spline_Read(&r->tPositionSpline, nLocalNow, SPLINE_READ_EXTRAPOLATE_AFTER, avPosition, avVelocity);
    } else {
        const Vector3d* p = Human_GetPosition(h);
        avPosition[0] = p->vX, avPosition[1] = p->vY, avPosition[2] = p->vZ;
    }
    double avOrientation[3] = {0, 0, 0}, avRates[3] = {0, 0, 0};
    if (Spline_IsValid(&r->tOrientationSpline))
        Spline_Read(&r->tOrientationSpline, nLocalNow, SPLINE_READ_EXTRAPOLATE_AFTER, avOrientation, avRates);
    HumanRemoteState s{};
    for (int i = 0; i < 3; i++) {
        const double vCentimetres = Clamp(avPosition[i] / 4096.0 * 100.0, 2147483520.0);
        e->anPosition[i] = Q_TruncToInt(vCentimetres);
        s.avVelocity[i] = avVelocity[i] * 1000.0;
    }
    const double vTurn = 2.0 * humanremote_vPi;
    double vYaw = std::isfinite(avOrientation[2]) ? std::fmod(avOrientation[2], vTurn) : 0.0;
    if (vYaw < 0.0) vYaw += vTurn;
    s.vPitch = (float)avOrientation[0];
    s.vYaw = (float)(vYaw - humanremote_vPi);
    // The spline reads turns slower than a radian a millisecond as none, so the rates it steers
    // with are the last entry's.
    (void)avRates;
    s.vPitchRate = r->avLastRates[0];
    s.vYawRate = r->avLastRates[1];
    e->nMoveState = (uint8)(r->nMoveState < 0 ? 255 : r->nMoveState);
    e->nWeaponState = (uint8)(r->nWeaponState < 0 || r->nWeaponState > 254 ? 255 : r->nWeaponState);
    e->isInGame = r->isInGame;
    const float avErrors[6] = {Quantize_Float8Error((float)s.avVelocity[0], HUMANREMOTE_VELOCITY_RANGE),
                               Quantize_Float8Error((float)s.avVelocity[1], HUMANREMOTE_VELOCITY_RANGE),
                               Quantize_Float8Error((float)s.avVelocity[2], HUMANREMOTE_VELOCITY_RANGE),
                               Quantize_Float16Error(s.vPitch, humanremote_vPiF * 0.5f),
                               Quantize_Float16Error(s.vYaw, humanremote_vPiF),
                               Quantize_Float8Error(s.vYawRate, HUMANREMOTE_YAW_RATE_RANGE)};
    for (int i = 0; i < 6; i++)
        if (avErrors[i] > 0.0f) r->anQuantStats[i]++;
    NetState_PackHumanSmall(&s, e);
}

/*
==============================================================================
PLACING
==============================================================================
*/
static void HumanRemote_StartSplines(HumanRemote* r, const Vector3d* ptPosition, float vGamma, int32 nNow) {
    if (nNow < 1) nNow = 1;
    const double avPosition[3] = {ptPosition->vX, ptPosition->vY, ptPosition->vZ}, avZero[3] = {0, 0, 0};
    const double avOrientation[3] = {0.0, 0.0, (double)vGamma};
    Spline_Initialize(&r->tPositionSpline, avPosition, avZero, avPosition, avZero, 100, nNow);
    Spline_Initialize(&r->tOrientationSpline, avOrientation, avZero, avOrientation, avZero, 100, nNow);
    for (int i = 0; i < 3; i++) {
        r->atLastPosition[i] = avPosition[i];
        r->atLastOrientation[i] = avOrientation[i];
    }
    r->nLastApplyLocal = nNow;
    r->nLastMoveTime = nNow;
}

void HumanRemote_Place(HumanRemote* r, const Vector3d* ptPosition, float vGamma) {
    const int32 nNow = (int32)Timer_GetTime();
    HumanRemote_StartSplines(r, ptPosition, vGamma, nNow);
    r->nLastUpdateTime = -1;
    r->isStepBound = 1;
    Human_SetYaw(&r->tHuman, vGamma);
    Human_SetPosition(&r->tHuman, ptPosition);
}

HumanRemote* HumanRemote_New(QTask* ptParent, const Vector3d* ptPosition, const char* zFace, int32 eTeam,
                             int32 nNetworkId) {
    if (humanremote.eType == QTASK_TYPE_UNDEFINED) return nullptr;
    QTask* ptQTask = QTask_New(ptParent, humanremote.eType, nullptr, __FILE__, __LINE__);
    if (!ptQTask) return nullptr;
    HumanRemote* r = reinterpret_cast<HumanRemote*>(ptQTask);
    Human* h = &r->tHuman;
    h->Position = *ptPosition;
    snprintf(h->Model, sizeof(h->Model), "%s", zFace ? zFace : "");
    h->eTeam = eTeam;
    (void)nNetworkId;  // the session keeps the id with its player record
    QTask_TriggerEventRecursive(ptQTask, TaskParams_GetUpdateInternalDataEvent(), nullptr);
    HumanRemote_StartSplines(r, ptPosition, h->Gamma, (int32)Timer_GetTime());
    return r;
}

/*
==============================================================================
THE DELAYED TICK
==============================================================================
*/
// The pose a movement state stands for, and whether it runs.
static int32 HumanRemote_PoseOf(int32 nMoveState) {
    if ((nMoveState >= 23 && nMoveState <= 35) || nMoveState == 68) return HUMAN_POSE_CROUCH;
    if ((nMoveState >= 75 && nMoveState <= 82) || nMoveState == 90 || nMoveState == 91) return HUMAN_POSE_PRONE;
    return HUMAN_POSE_STAND;
}

static void HumanRemote_ApplyWeaponState(HumanRemote* r) {
    Human* h = &r->tHuman;
    h->ePose = HumanRemote_PoseOf(r->nMoveState);
    h->isRunning = (uint8)(r->nMoveState >= 3 && r->nMoveState <= 10);
    if (!h->tAnimState.ptFullBody) return;
    if (r->nWeaponState == 0) HumanAnim_BlendOutUpperBody(T(r), 0.4f);
    if (h->ePose == HUMAN_POSE_PRONE) return;
    int32 nAnim = 0;
    switch (r->nWeaponState) {
        case 6: nAnim = 83; break;
        case 8: nAnim = 84; break;
        case 9: nAnim = 85; break;
        case 10: nAnim = 86; break;
        case 11: nAnim = 88; break;
        case 12: nAnim = 87; break;
        default: nAnim = 0; break;
    }
    if (r->nWeaponState > 0) HumanAnim_PlayUpperBodyByIndex(T(r), nAnim, 0, 0.2f);
}

// The movement state plays its animation of the player's table (getting on a ladder at the top
// from its end).
static void HumanRemote_ApplyMoveState(HumanRemote* r) {
    Human* h = &r->tHuman;
    if (h->tAnimState.ptFullBody && h->pStateAnimTable) {
        const int32 nAnim = h->pStateAnimTable[r->nMoveState];
        if (r->nMoveState == HUMANREMOTE_MOVE_ENTER_LADDER_TOP) {
            HumanAnim_PlayFullBodyFromEnd(T(r), nAnim, 0.2f);
            if (h->tAnimState.ptFullBody->ptAnim) h->tAnimState.ptFullBody->nSpeed = -ANIMCONTROLLER_DEFAULT_SPEED;
        } else {
            HumanAnim_PlayFullBodyByIndex(T(r), nAnim, 0, 0.2f);
        }
    }
    if (r->nMoveState == 36) Human_PlaySound("jump_1", h, nullptr);
}

// Placing: the body goes where its splines say now, facing their yaw; the spine's pitch follows
// the view pitch through a low-pass filter while the body stands or aims.
static void HumanRemote_SetPose(HumanRemote* r, int32 nNow) {
    Human* h = &r->tHuman;
    if (h->ePose < HUMAN_POSE_STAND || h->ePose > HUMAN_POSE_PRONE) h->ePose = HUMAN_POSE_STAND;
    if (!Spline_IsValid(&r->tPositionSpline)) return;
    double avPosition[3], avVelocity[3], avOrientation[3];
    Spline_Read(&r->tPositionSpline, nNow, SPLINE_READ_AUTOMATIC, avPosition, avVelocity);
    HumanRemote_ReadOrientation(r, nNow, avOrientation);
    const Vector3d tPosition = {avPosition[0], avPosition[1], avPosition[2]};
    // A body where its splines already hold it, facing their yaw, is not placed again: placing
    // moves it in the world and its attachments along.
    const Vector3d* ptAt = Human_GetPosition(h);
    const float vYaw = (float)avOrientation[2];
    const int isTurned = !h->isDead && h->vGamma != vYaw;
    if (isTurned || ptAt->vX != tPosition.vX || ptAt->vY != tPosition.vY || ptAt->vZ != tPosition.vZ) {
        if (isTurned) Human_SetYaw(h, vYaw);
        Human_SetPosition(h, &tPosition);
    }
    const float vTarget = (r->nMoveState == 0 || r->nMoveState == 83) ? (float)avOrientation[0] : 0.0f;
    r->vSmoothedPitch += (vTarget - r->vSmoothedPitch) * 0.2f;
}

int32 HumanRemote_GetLadderFrame(double vZ, double vFootZ, int32 nLastFrame, int32 nCurrent) {
    if (nLastFrame <= 0) return 0;
    int32 nFrame = Q_TruncToInt((vZ - vFootZ) * nLastFrame / HUMANREMOTE_LADDER_CYCLE);
    if (nFrame < 0) nFrame = 0;
    nFrame %= nLastFrame;
    const int32 nDistance = std::abs(nFrame - nCurrent);
    if (std::abs(nFrame + nLastFrame - nCurrent) < nDistance) return nFrame + nLastFrame;
    if (std::abs(nFrame - nLastFrame - nCurrent) < nDistance) return nFrame - nLastFrame;
    return nFrame;
}

// The ladder the body's player climbs, while his use of it holds.
static Ladder* HumanRemote_ClimbedLadder(HumanRemote* r) {
    if (r->nLadder < 0 || Ladder_GetTypeId() == QTASK_TYPE_UNDEFINED) return nullptr;
    QTask* ptTask = LevelQTaskID_GetTask(r->nLadder);
    if (!ptTask || !QTask_IsQTaskTypeDerived(QTask_GetType(ptTask), Ladder_GetTypeId())) return nullptr;
    return reinterpret_cast<Ladder*>(ptTask);
}

// On a ladder the climbing animation does not run by the clock: its frame follows the body's
// height above the ladder's foot, one cycle per 0.6 m, so that it plays forwards while the body
// goes up, backwards while it goes down and stands still while the body does. Whether it did.
static int HumanRemote_FollowLadder(HumanRemote* r) {
    AnimController* ptController = r->tHuman.tAnimState.ptFullBody;
    if (r->nMoveState != HUMANREMOTE_MOVE_CLIMB_LADDER || r->nLastMoveState != r->nMoveState || !ptController ||
        !ptController->ptAnim)
        return 0;
    Ladder* l = HumanRemote_ClimbedLadder(r);
    if (!l) return 0;
    const double vFootZ = PlacedModel_GetPointPosition(&l->tMagic.tRigid, 2).vZ;
    const int32 nCurrent = ptController->nTime < 0 ? 0 : ptController->nTime;
    AnimController_RunEvents(ptController, HumanRemote_GetLadderFrame(Human_GetPosition(&r->tHuman)->vZ, vFootZ,
                                                                      ptController->ptAnim->nLastFrame, nCurrent));
    return 1;
}

static void HumanRemote_RunDelayedHandler(QTask* ptQTask) {
    HumanRemote* r = reinterpret_cast<HumanRemote*>(ptQTask);
    // A body whose skin did not load is kept (its player is still in the game): the human's own
    // pass would delete it. Its children still run, so that its weapon handler fires and traces
    // the player's shots.
    if (r->tHuman.tBoneDynCubeObj.tModelObj.ptModel) QTask_CallBaseHandlerNoContext(ptQTask, humanremote.eType, QTASK_EVENT_RUN);
    else QTask_TriggerOptionalEventOnEachChildNoContext(ptQTask, QTASK_EVENT_RUN);
    HumanRemote_SetPose(r, (int32)Timer_GetTime());
    if (r->tHuman.tAnimState.ptFullBody && !HumanRemote_FollowLadder(r)) HumanAnim_AdvanceFullBody(ptQTask);
    // No movement state (255 on the wire) changes nothing: the last animation goes on.
    if (r->nMoveState != r->nLastMoveState && r->nMoveState != HUMANREMOTE_STATE_NONE) {
        HumanRemote_ApplyMoveState(r);
        r->nLastMoveState = r->nMoveState;
    }
    if (r->nWeaponState != r->nLastWeaponState) HumanRemote_ApplyWeaponState(r);
    r->nLastWeaponState = r->nWeaponState;
    if (r->nRadioTicks > 0) r->nRadioTicks--;
}

// The body's work runs after every other task has moved in this tick.
static void HumanRemote_RunHandler(QTask* ptQTask) {
    if (DelayedRun_GetEvent() < QTASK_MAX_EVENTS) DelayedRun_Add(ptQTask);
}

/*
==============================================================================
THE SKIN AND THE SPINE
==============================================================================
*/
// The three spine bones bend by shares of the smoothed view pitch (down, up): the lower spine
// most, the chest less, the shoulders least.
static const struct {
    const char* zBone;
    float vDownShare, vUpShare;
} humanremote_atSpine[] = {
    {"lower body", 0.5f, 0.32352942f},
    {"upper body", 0.31111112f, 0.33529413f},
    {"shoulders", 0.17777778f, 0.24705882f},
};

static void HumanRemote_SpineHook(QTask* ptObject, Bone*, Bone* ptBone) {
    HumanRemote* r = HumanRemote_From(ptObject);
    if (!r || r->tHuman.isDead) return;
    Human* h = &r->tHuman;
    const int32 nBone = HumanAimBones_IndexOf(h, ptBone);
    for (const auto& b : humanremote_atSpine) {
        if (nBone < 0 || nBone != HumanAimBones_Find(h, b.zBone)) continue;
        HumanAimBones_Turn(ptBone, 0.0f, HumanAimBones_PitchShare(r->vSmoothedPitch, b.vDownShare, b.vUpShare), 1);
        return;
    }
}

int32 HumanRemote_GetSetNumber(QTask* ptHuman, int32 nIndex) {
    if (!HumanRemote_From(ptHuman) || nIndex < 0 || nIndex >= HUMANANIM_SET_SIZE) return -1;
    return nIndex;
}

// The skin (the model of the player's skin and face) loads with the human's own data; a model
// with a skeleton gets its two animation channels and the spine's hooks.
static void HumanRemote_UpdateInternalDataHandler(QTask* ptQTask, void* pxContext) {
    QTask_CallBaseHandler(ptQTask, humanremote.eType, TaskParams_GetUpdateInternalDataEvent(), pxContext);
    Human* h = &reinterpret_cast<HumanRemote*>(ptQTask)->tHuman;
    if (h->tBoneDynCubeObj.ptSkeleton && !h->tAnimState.ptFullBody) HumanAnim_Init(ptQTask, 1);
    for (const auto& b : humanremote_atSpine) HumanAimBones_Hook(h, HumanAimBones_Find(h, b.zBone), HumanRemote_SpineHook);
}

/*
==============================================================================
HITS ON THE SERVER
==============================================================================
*/
static int32 HumanRemote_ClientOf(QTask* ptHuman) {
    const WeaponNetSlots* n = WeaponNet_GetSlots();
    return ptHuman && n->pfGetHumanClientId ? n->pfGetHumanClientId(ptHuman) : -1;
}

static int HumanRemote_IsSpawnKill(HumanRemote* r) {
    return Human_IsInSpawnArea(&r->tHuman) && Slots_Call(RemoteNet_GetSlots()->pfIsSpawnProtected, T(r));
}

static void HumanRemote_WeaponHitHandler(QTask* ptQTask, void* pxContext) {
    HumanRemote* r = reinterpret_cast<HumanRemote*>(ptQTask);
    Human* h = &r->tHuman;
    const WeaponHitRecord* ptHit = static_cast<const WeaponHitRecord*>(pxContext);
    if (!ptHit || !ptHit->ptTrace || !Slots_Call(RemoteNet_GetSlots()->pfIsServer) || h->isDead || !h->isInWorld) return;
    QTask* ptShooter = Human_From(ptHit->ptOwner) ? ptHit->ptOwner : nullptr;
    if (ptShooter && Human_From(ptShooter)->eTeam == h->eTeam && !NetConfig_tSettings.isTeamDamage) return;
    const Vector3 tShot{ptHit->avDirection[0], ptHit->avDirection[1], ptHit->avDirection[2]};
    const int32 eZone = Human_GetHitZone(h, ptHit->ptTrace, &tShot);
    const float vBefore = h->Damage.vTotal;
    if (!Human_AddDamage(h, eZone, ptHit->vDamageFactor)) return;
    Human_CheckDeath(h);
    HumanRemoteHit t{};
    t.nVictim = HumanRemote_ClientOf(ptQTask);
    t.nAttacker = HumanRemote_ClientOf(ptShooter);
    t.vDamage = h->Damage.vTotal - vBefore;
    t.nZone = eZone;
    t.eKind = ptHit->ptAmmoType ? 0 : 3;
    t.tPosition = ptHit->ptTrace->tHitPoint;
    t.tDirection = tShot;
    t.isKill = h->Damage.vTotal >= h->Damage.vLimit;
    t.nWeapon = ptHit->ptWeaponType ? ptHit->ptWeaponType->tId.nIndex : -1;
    if (t.isKill) {
        HumanRemote_Logf("HumanRemote.WeaponHitHandler: Setting up kill message on client %d\n", t.nVictim);
        t.isSpawnKill = HumanRemote_IsSpawnKill(r);
    }
    Slots_Call(RemoteNet_GetSlots()->pfReportHit, (const HumanRemoteHit*)&t);
}

// An explosion near a living remote body, on the server: its share of the blast goes to the chest;
// the killer is the player whose human caused it, the kind of death a blast (1), a mine (4) or a
// mine field (5).
static void HumanRemote_ExplosionHitHandler(QTask* ptQTask, void* pxContext) {
    HumanRemote* r = reinterpret_cast<HumanRemote*>(ptQTask);
    Human* h = &r->tHuman;
    const ExplosionHitRecord* e = static_cast<const ExplosionHitRecord*>(pxContext);
    if (!e || !e->ptPosition || !Slots_Call(RemoteNet_GetSlots()->pfIsServer) || h->isDead || !h->isInWorld) return;
    const GameEffect tEffect = {e->ptSource, e->ptPosition, e->vDamage, e->vRadius, e->vFalloff, e->eFalloffType};
    const float vRadius = BoneDynCubeObj_GetBoundingRadius(&h->tBoneDynCubeObj) / 3.0f;
    const float vEffect = Game_ObjectDistanceFactor(&tEffect, Human_GetPosition(h), ptQTask, vRadius);
    if (vEffect == 0.0f) return;
    const float vBefore = h->Damage.vTotal;
    if (!Human_AddDamage(h, BODYZONE_CHEST, vEffect)) return;
    Human_CheckDeath(h);
    QTask* ptCause = Human_From(e->ptSource) ? e->ptSource : nullptr;
    HumanRemoteHit t{};
    t.nVictim = HumanRemote_ClientOf(ptQTask);
    t.nAttacker = HumanRemote_ClientOf(ptCause);
    t.vDamage = h->Damage.vTotal - vBefore;
    t.nZone = BODYZONE_CHEST;
    t.eKind = 1;
    if (e->eSourceType != QTASK_TYPE_UNDEFINED && e->eSourceType == Mine_GetTaskType()) t.eKind = 4;
    else if (e->eSourceType != QTASK_TYPE_UNDEFINED && e->eSourceType == MineField_GetTaskType()) t.eKind = 5;
    t.tPosition = *e->ptPosition;
    t.isKill = h->Damage.vTotal >= h->Damage.vLimit;
    WeaponHandler* ptHandler = ptCause ? Weapon_FindHandlerOf(ptCause) : nullptr;
    const WeaponType* ptWeapon = ptHandler ? Weapon_GetActiveWeaponType(ptHandler) : nullptr;
    t.nWeapon = ptWeapon ? ptWeapon->tId.nIndex : -1;
    if (t.isKill) {
        HumanRemote_Logf("HumanRemote.WeaponHitHandler: Setting up kill message on client %d\n", t.nVictim);
        t.isSpawnKill = HumanRemote_IsSpawnKill(r);
    }
    Slots_Call(RemoteNet_GetSlots()->pfReportHit, (const HumanRemoteHit*)&t);
}

// Remote bodies are not blinded: their own machine shows the flash.
static void HumanRemote_NothingHandler(QTask*, void*) {}

/*
==============================================================================
LIFE CYCLE AND REGISTRATION
==============================================================================
*/
static void HumanRemote_CreateHandler(QTask* ptQTask, void* pxContext) {
    HumanRemote* r = reinterpret_cast<HumanRemote*>(ptQTask);
    memset(reinterpret_cast<uint8*>(r) + sizeof(Human), 0, sizeof(HumanRemote) - sizeof(Human));
    QTask_CallBaseHandler(ptQTask, humanremote.eType, QTASK_EVENT_CREATE, pxContext);
    // The movement states received are the player's body states: his table gives their animations.
    r->tHuman.pStateAnimTable = HumanPlayer_GetBodyAnimTable();
    Spline_Reset(&r->tPositionSpline);
    Spline_Reset(&r->tOrientationSpline);
    r->nMoveState = r->nLastMoveState = HUMANREMOTE_STATE_NONE;
    r->nWeaponState = r->nLastWeaponState = HUMANREMOTE_STATE_NONE;
    r->nLastUpdateTime = -1;
    r->nLastMoveTime = (int32)Timer_GetTime();
    r->nLadder = -1;
    r->nActivationValue = -1;
    // Multiplayer damage is normalised.
    r->tHuman.Damage.vLimit = 1.0f;
    r->tHuman.Damage.vTotal = 0.0f;
    // Every body carries the knife; a client's copy of another player never runs out of its strokes.
    if (WeaponHandler* ptHandler = Weapon_FindHandlerOf(ptQTask)) {
        Weapon_Add(ptHandler, "WEAPON_ID_KNIFE", 0);
        WeaponItem* ptKnife = Weapon_FindWeaponItem("WEAPON_ID_KNIFE", ptHandler);
        if (ptKnife && !Slots_Call(RemoteNet_GetSlots()->pfIsServer)) {
            ptKnife->anLoaded[0] = 100;
            Weapon_SetUnlimitedAmmo(ptHandler, 1);
        }
    }
}

void HumanRemote_RegisterTaskType(void) {
    std::vector<QTaskHandlerRow> atRows = {
        {QTASK_EVENT_CREATE, HumanRemote_CreateHandler},
        {QTASK_EVENT_RUN, HumanRemote_RunHandler},
        {TaskParams_GetUpdateInternalDataEvent(), HumanRemote_UpdateInternalDataHandler},
        {ObjectEvents_GetEvent(OBJECTEVENT_WEAPON_HIT), HumanRemote_WeaponHitHandler},
        {ObjectEvents_GetEvent(OBJECTEVENT_EXPLOSION_HIT), HumanRemote_ExplosionHitHandler},
        {QTASK_EVENT_ENTER, HumanRemote_EnterHandler},
    };
    if (DelayedRun_GetEvent() < QTASK_MAX_EVENTS)
        atRows.push_back(QTaskHandlerRow(DelayedRun_GetEvent(), HumanRemote_RunDelayedHandler));
    const int32 eFlash = QTask_FindEvent("FlashBang", 1);
    if (eFlash >= 0) atRows.push_back(QTaskHandlerRow((uint16)eFlash, HumanRemote_NothingHandler));
    const TaskTypeDesc tDesc = {"HumanRemote", (int32)sizeof(HumanRemote), Human_GetTaskType(), TASKTYPEDESC_NONE,
                                atRows.data(), (int32)atRows.size(), TASKFILES_SAVE_INHERITED};
    humanremote.eType = TaskTypeDesc_Register(&tDesc);
    HumanRemote_LinkComputerObject(humanremote.eType);
}

void HumanRemote_UnregisterTaskType(void) { TaskTypeDesc_Unregister(&humanremote.eType); }
