// The human view (see humanview.h): the eyes of a human and its first-person model. Its owner calls
// HumanView_Update and HumanView_ComputeCamera once a tick; a drawn frame only reads the picture.
// Invariant: only the tick draws random numbers or changes a field of the view; the frame's
// reader and the draw visit change nothing of the game.
#include "gameplay/humans/view/humanview.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "app/serialize.h"
#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "app/tasktypedesc.h"
#include "game/data/weapontype.h"
#include "game/game.h"
#include "game/gameservices.h"
#include "gameplay/humans/human.h"
#include "gameplay/humans/player/humanplayer.h"
#include "gameplay/humans/view/humancamera.h"
#include "gameplay/objects/traversal/sightfilter.h"
#include "gameplay/weapons/handler/weaponhandler.h"
#include "gameplay/weapons/pickups/weaponmagicobj.h"
#include "render/mtp.h"
#include "script/script.h"
#include "sound/soundsys.h"
#include "world/anim/animcontroller.h"
#include "world/anim/animres.h"
#include "world/magicobj.h"
#include "world/viewport.h"
#include "world/world.h"
#include "world/worldquery.h"

// The module's shared state. HumanView_RegisterTaskType fills the type and the parameter list;
// while eType is undefined, HumanView_From and HumanView_New answer null. eWeaponMagicObj is a
// cache that HumanView_FindWeaponPoint fills at its first use.
static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
    ParamList* ptList = nullptr;
    uint16 eWeaponMagicObj = QTASK_TYPE_UNDEFINED;
} humanview;

uint16 HumanView_GetTaskType(void) { return humanview.eType; }

// A checked cast: null for a null task, for a task of another type and while the view type is not
// registered. The type is tested before the derivation is asked, so an undefined type never
// reaches that call.
HumanView* HumanView_From(QTask* ptQTask) {
    return ptQTask && humanview.eType != QTASK_TYPE_UNDEFINED &&
                   QTask_IsQTaskTypeDerived(QTask_GetType(ptQTask), humanview.eType)
               ? reinterpret_cast<HumanView*>(ptQTask)
               : nullptr;
}

// The human's link is a plain task pointer, so it goes through the same type check; callers need
// only one null test for "no human", "no view" and "not a view".
HumanView* HumanView_FromHuman(Human* ptHuman) { return ptHuman ? HumanView_From(ptHuman->ptHumanView) : nullptr; }

// The task is the innermost first part of the nested object structs. The handlers cast a QTask
// pointer straight to HumanView, which needs this nesting to stay at the start of the struct.
static QTask* HumanView_Task(HumanView* v) { return &v->tBoneDynCubeObj.tModelObj.tDynCubeObj.tQObj.tQTask; }
static ModelObj* HumanView_Model(HumanView* v) { return &v->tBoneDynCubeObj.tModelObj; }
static DynCubeObj* HumanView_Obj(HumanView* v) { return &v->tBoneDynCubeObj.tModelObj.tDynCubeObj; }

// Moves x towards a target by a step, never past it.
static float HumanView_Approach(float x, float vTarget, float vStep) {
    // The result is the target itself once a step would reach it: 0.9 towards 1 by 0.25 gives
    // exactly 1. The exact float comparisons elsewhere rely on that. A step of 0 never arrives.
    if (x < vTarget) return x + vStep < vTarget ? x + vStep : vTarget;
    if (x > vTarget) return x - vStep > vTarget ? x - vStep : vTarget;
    return x;
}

static float HumanView_Clamp(float x, float vLimit) { return x < -vLimit ? -vLimit : x > vLimit ? vLimit : x; }

// A draw of the game's generator in [-1, 1).
static float HumanView_Signed(void) { return (Weapon_RandomFloat() - 0.5f) * 2.0f; }

/*
==============================================================================
MODEL
==============================================================================
*/
// A skinned model: at least one level of detail whose first mesh has bones.
static LODVirModel* HumanView_FindModel(const char* zName) {
    // Null is the answer for every kind of unusable name, so the create handler can try one name
    // after the other.
    if (!zName || !zName[0]) return nullptr;
    LODVirModel* ptModel = MTP_GetVirModel(zName);
    const MeshHeader* H = ModelObj_GetFirstHeader(ptModel);
    return H && H->tFile.nBones > 0 ? ptModel : nullptr;
}

static float HumanView_Radius(HumanView* v) { return BoneDynCubeObj_GetBoundingRadius(&v->tBoneDynCubeObj); }

// The field holds the controller as a task. A view without a usable model has none, so callers
// must test for null.
AnimController* HumanView_GetAnimController(HumanView* ptView) {
    return reinterpret_cast<AnimController*>(ptView->ptAnimController);
}

// The step is added to the controller's time at each HumanView_ComputeCamera that advances the
// model; a negative step plays backwards.
void HumanView_SetPlaybackStep(HumanView* ptView, int32 nStep) { ptView->nPlaybackStep = nStep; }

// The first weapon point of the model: a magic object of exactly that type in the model's
// magic-object container (where the model's points are made), or a child of the animation
// controller.
static QTask* HumanView_FindWeaponPoint(HumanView* v) {
    // The type is looked up by name at first use, and again if the remembered number is no longer
    // in use, since the weapon point's type is registered elsewhere and may come later than the
    // view's.
    if (humanview.eWeaponMagicObj == QTASK_TYPE_UNDEFINED || !QTaskType_IsUsed(humanview.eWeaponMagicObj))
        humanview.eWeaponMagicObj = QTaskType_Find("WeaponMagicObj");
    if (humanview.eWeaponMagicObj == QTASK_TYPE_UNDEFINED) return nullptr;
    // The model's own container is searched first, so its point wins over one below the
    // controller. Either holder may be null, and only direct children are looked at.
    for (QTask* ptHolder : {HumanView_Model(v)->ptMagicObjContainer, v->ptAnimController}) {
        for (QTask* c = ptHolder ? QTask_GetFirstChild(ptHolder) : nullptr; c; c = QTask_GetNextSibling(c))
            if (QTask_GetType(c) == humanview.eWeaponMagicObj) return c;
    }
    return nullptr;
}

// isObjectEnabled says that the model is wanted in the world, isObjectRegistered that it is there.
// Without a world or a model only the first is set. The registration test keeps a second call from
// adding the object twice.
void HumanView_EnableObject(HumanView* ptView) {
    ptView->isObjectEnabled = 1;
    ModelObj* m = HumanView_Model(ptView);
    if (m->ptWorld && m->ptModel && !DynCubeObj_IsRegistered(HumanView_Obj(ptView)))
        World_AddObject(m->ptWorld, HumanView_Obj(ptView), &ptView->tPos, HumanView_Radius(ptView), 2);
    // Adding the object announces nothing to it: it is in the world from now on.
    if (DynCubeObj_IsRegistered(HumanView_Obj(ptView))) ptView->isObjectRegistered = 1;
}

// Puts the model at the eye itself, without the retract and bump offsets that
// HumanView_ComputeCamera adds. The attachments are visited after the move so that they see the
// new place. A view not in the world is left alone.
void HumanView_SyncWorldObject(HumanView* ptView) {
    if (!ptView->isObjectRegistered) return;
    ModelObj* m = HumanView_Model(ptView);
    if (m->ptWorld && DynCubeObj_IsRegistered(HumanView_Obj(ptView)))
        World_MoveObject(m->ptWorld, HumanView_Obj(ptView), &ptView->tPos, HumanView_Radius(ptView));
    ModelObj_VisitAttachments(HumanView_Task(ptView));
}

/*
==============================================================================
THE TICK
==============================================================================
*/
void HumanView_Update(HumanView* v, Human* h) {
    // Pitch input only; the yaw of the view has no input here. The average smooths a jump: inputs
    // of 0.04 and then 0.08 count as 0.06.
    float p = h->avChannel[HUMANVIEW_CHANNEL_PITCH];
    // Unzoomed, the input of two ticks is averaged; zoomed it is taken as it is.
    if (v->vFOV == HUMANVIEW_FOV) p = (h->avChannel[HUMANVIEW_CHANNEL_PITCH] + h->avLastChannel[HUMANVIEW_CHANNEL_PITCH]) * 0.5f;
    // A lock drops only the player's input. Breath and recoil offsets still move the view below.
    if (v->isLockOrientation) p = 0.0f;
    // The turn scales with the field of view, so a zoomed picture turns slower in the same
    // proportion. The zoom channels are read further down, so a zoom changes the turn speed from
    // the next tick on.
    float d = 3.14159265358979f * p * v->vFOV;
    // Taken from the input, not from the scaled turn, so the slow zone is the same at every zoom.
    // An input of 0.03 divides the turn by 1.5, one of 0.06 would divide it by 1.
    const float a = fabsf(p);
    // Half speed at rest rising to full speed at 0.06, without a jump in between.
    if (a < 0.06f) d = d / (2.0f - a * 16.666666666666668f);
    // The held angle is limited as it is summed up. Input beyond the limit is not stored, so
    // turning back answers at once.
    v->vIdealViewAlpha = HumanView_Clamp(v->vIdealViewAlpha + d, HUMANVIEW_MAX_ALPHA);
    // The shown pitch is rebuilt from its parts each tick. Breath and recoil thus never leak into
    // the angle the player holds, and taking an offset away brings the aim back by itself.
    v->vViewAlpha = v->vBreathAlpha + v->vOffsetViewAlpha + v->vIdealViewAlpha;
    v->vViewGamma = v->vOffsetViewGamma + v->vIdealViewGamma;
    // The factors are reciprocal, 1 / 0.96 being about 1.0416667, so one tick in and one tick out
    // cancel but for rounding. View and model zoom together.
    if (h->avChannel[HUMANVIEW_CHANNEL_ZOOM_IN] != 0.0f) v->vFOV *= 0.96f, v->vObjectFOV *= 0.96f;
    if (h->avChannel[HUMANVIEW_CHANNEL_ZOOM_OUT] != 0.0f) v->vFOV *= 1.0416667f, v->vObjectFOV *= 1.0416667f;
    // The reset assigns the constants themselves; the test for averaged input above compares vFOV
    // with HUMANVIEW_FOV exactly.
    if (h->avChannel[HUMANVIEW_CHANNEL_ZOOM_RESET] != 0.0f) v->vFOV = HUMANVIEW_FOV, v->vObjectFOV = HUMANVIEW_OBJECT_FOV;
    // A second limit is needed because breath and recoil can push the sum past what the held angle
    // alone may reach.
    v->vViewAlpha = HumanView_Clamp(v->vViewAlpha, HUMANVIEW_MAX_ALPHA);
    v->vViewGamma = HumanView_Clamp(v->vViewGamma, HUMANVIEW_MAX_GAMMA);
}

// The eye stands straight above the human's position, at a height chosen by the pose. Any pose
// other than standing or crouching gets the prone height.
Vector3d HumanView_GetEyeOffset(const Human* h) {
    const Vector3d& p = h->tBoneDynCubeObj.tModelObj.tDynCubeObj.tQObj.tPosition;
    const float vEye = h->ePose == HUMAN_POSE_STAND    ? HUMANVIEW_EYE_STAND
                       : h->ePose == HUMAN_POSE_CROUCH ? HUMANVIEW_EYE_CROUCH
                                                       : HUMANVIEW_EYE_PRONE;
    return Vector3d{p.vX, p.vY, p.vZ + vEye};
}

// One line from a to b, the human excluded; the distance of the hit, or -1.
static double HumanView_Trace(Human* h, const Vector3d& a, const Vector3d& b, TraceResult* ptHit) {
    World* ptWorld = h->tBoneDynCubeObj.tModelObj.ptWorld;
    // Without a world nothing can be in the way, which is the same answer as a clear line.
    if (!ptWorld) return -1.0;
    memset(ptHit, 0, sizeof(*ptHit));
    // The line starts inside the human, so it would hit him at once if he were not excluded. The
    // view's own model answers zero to the collision question and is not hit either.
    WorldFilterRecord tFilter{1, &h->tBoneDynCubeObj.tModelObj.tDynCubeObj.tQObj.tQTask};
    World_TraceLines(ptWorld, &a, &b, ptHit, 1, ObjectEvents_GetEvent(OBJECTEVENT_OBJECT_COLLISION_EVALUATE), &tFilter,
                     0xFFFFFFFFu);
    // A miss is -1 and not 0 because a hit at distance 0 is a real hit; callers must test for >=
    // 0.
    return ptHit->isHit ? ptHit->vDistance : -1.0;
}

// Builds the picture in a fixed order: angles, orientation, eye, local offsets, wall test, then
// the model placed relative to the finished eye. It uses the angles of the last HumanView_Update,
// so that must run first in the tick. Each call moves shake, bump, retraction and hand angles one
// step on, so a second call in a tick would make them run faster.
void HumanView_ComputeCamera(HumanView* v, Human* h, int isAdvanceModel) {
    // The body's angles plus the view's own: the view turns relative to the human.
    float vPitch = h->vAlpha + v->vViewAlpha, vYaw = h->vGamma + v->vViewGamma, vRoll = 0.0f;
    // An extra offset in world axes for the model alone; the eye does not get it.
    Vector3 o = {0, 0, 0};
    // The draw order is part of the behaviour: the generator is the game's.
    if (v->vShakeFactor != 0.0f) {
        // The shake angle is the largest swing, scaled by what is left of the shake: 0.1 at a
        // factor of 0.5 gives at most 0.05 each way.
        const float s = v->vShakeAngle * v->vShakeFactor;
        vPitch += HumanView_Signed() * s;
        vRoll = HumanView_Signed() * s;
        vYaw += HumanView_Signed() * s;
    }
    Math_MatrixRotation(&v->tOrientation, vPitch, vRoll, vYaw);
    const Vector3d tEye = HumanView_GetEyeOffset(h);
    // The offset from the eye in view axes: x to the right, y forward, z up. It starts from the
    // peek, and shake and bump add to a copy, so the peek itself stays as set.
    Vector3 L = v->tPeekOffset;
    if (v->vShakeFactor != 0.0f) {
        const float s = v->vShakeRange * v->vShakeFactor;
        L.vX += HumanView_Signed() * s;
        L.vZ += HumanView_Signed() * s;
        // The factor falls only after both shake blocks have used it, so a tick draws either five
        // numbers or none.
        v->vShakeFactor = HumanView_Approach(v->vShakeFactor, 0.0f, v->vShakeTime);
    }
    // A bump is half a sine wave: it starts at 0, peaks at the full height and ends when the angle
    // reaches pi, where the offset is cleared. The model moves 7.5% further than the eye: with a
    // height of 100, the eye rises 100 at the peak and the model 107.5.
    if (v->vImpactOffset != 0.0f) {
        const float s = sinf(v->vImpactAngle);
        L.vZ += v->vImpactOffset * s;
        o.vZ = v->vImpactOffset * 0.075f * s;
        v->vImpactAngle += HUMANVIEW_BUMP_STEP;
        if (v->vImpactAngle >= 3.14159265f) v->vImpactOffset = 0.0f;
    }
    Vector3d tPos = tEye;
    if (L.vX != 0.0f || L.vY != 0.0f || L.vZ != 0.0f) {
        const float* M = v->tOrientation.avM;
        // The sideways and forward parts use only the horizontal components of the view's axes,
        // and the height is added along the world's up. Leaning while looking down therefore does
        // not sink the eye.
        const Vector3d tTarget = {tEye.vX + L.vX * M[0] + L.vY * M[1], tEye.vY + L.vX * M[3] + L.vY * M[4], tEye.vZ + L.vZ};
        TraceResult tHit;
        // The offset could carry the eye through a wall, so the way from the unshifted eye is
        // tested first.
        if (HumanView_Trace(h, tEye, tTarget, &tHit) >= 0.0) {
            const double dx = tHit.tHitPoint.vX - tEye.vX, dy = tHit.tHitPoint.vY - tEye.vY, dz = tHit.tHitPoint.vZ - tEye.vZ;
            const double t = sqrt(dx * dx + dy * dy + dz * dz);
            // Stops the eye short of the hit by the margin. With a hit 500 away and a margin of
            // 100, f is 0.8; a hit nearer than the margin leaves the eye where it was, and a
            // length of 0 is caught before the division.
            const double f = t > 0.0 ? (t - HUMANVIEW_PROBE_MARGIN > 0.0 ? t - HUMANVIEW_PROBE_MARGIN : 0.0) / t : 0.0;
            tPos = Vector3d{tEye.vX + dx * f, tEye.vY + dy * f, tEye.vZ + dz * f};
        } else {
            tPos = tTarget;
        }
    }
    v->tPos = tPos;
    v->tEyeAtTick = tEye;
    const Vector3 F = HumanView_GetDirection(v);
    // Keeps the weapon out of walls: a line ahead of the eye measures the free room, and the model
    // is drawn back by what is missing.
    if (v->isObjectRegistered) {
        const Vector3d tEnd = {tPos.vX + F.vX * HUMANVIEW_RETRACT_PROBE, tPos.vY + F.vY * HUMANVIEW_RETRACT_PROBE,
                               tPos.vZ + F.vZ * HUMANVIEW_RETRACT_PROBE};
        TraceResult tHit;
        const double t = HumanView_Trace(h, tPos, tEnd, &tHit);
        // With a probe of 1000 and a hit at 700 the target is -300, that is 300 back along the
        // view direction. A clear line makes it 0.
        v->vRetractIdeal = t >= 0.0 ? -(HUMANVIEW_RETRACT_PROBE - (float)t) : 0.0f;
        // Drawing back and coming home have speeds of their own, chosen by whether anything is in
        // the way now.
        v->vRetractReal = HumanView_Approach(v->vRetractReal, v->vRetractIdeal,
                                             v->vRetractIdeal != 0.0f ? HUMANVIEW_RETRACT_BACK : HUMANVIEW_RETRACT_HOME);
        o.vX += v->vRetractReal * F.vX;
        o.vY += v->vRetractReal * F.vY;
        o.vZ += v->vRetractReal * F.vZ;
    }
    // The hands turn towards their target one step a tick, each axis at its own speed, so one may
    // arrive before the other.
    if (v->vObjectAlpha != v->vIdealObjectAlpha || v->vObjectGamma != v->vIdealObjectGamma) {
        v->vObjectAlpha = HumanView_Approach(v->vObjectAlpha, v->vIdealObjectAlpha, v->vStepAlpha);
        v->vObjectGamma = HumanView_Approach(v->vObjectGamma, v->vIdealObjectGamma, v->vStepGamma);
    }
    // The picture is finished here and holds for any view. What follows concerns only a model that
    // is in the world.
    if (!v->isObjectRegistered) return;
    ModelObj* m = HumanView_Model(v);
    Matrix3 R;
    Math_MatrixRotation(&R, v->vObjectAlpha, 0.0f, v->vObjectGamma);
    // The hand angles are a rotation relative to the view, so the model follows every turn of the
    // eyes and keeps its own tilt.
    Matrix3_Mul(&m->tOrientation, &v->tOrientation, &R);
    // The controller's own running is switched off at creation, so the animation moves on here. A
    // caller passing 0 places the model without advancing it.
    if (isAdvanceModel && v->ptAnimController) {
        AnimController* c = HumanView_GetAnimController(v);
        AnimController_RunEvents(c, AnimController_GetTime(c) + v->nPlaybackStep);
    }
    const Vector3d tModelPos = {tPos.vX + o.vX, tPos.vY + o.vY, tPos.vZ + o.vZ};
    // A registered object has to be moved through the world, with its bounding radius; otherwise
    // the position is simply written.
    if (m->ptWorld && DynCubeObj_IsRegistered(HumanView_Obj(v)))
        World_MoveObject(m->ptWorld, HumanView_Obj(v), &tModelPos, HumanView_Radius(v));
    else
        HumanView_Obj(v)->tQObj.tPosition = tModelPos;
    // Comes last, so that the attachments see this tick's position, orientation and animation.
    ModelObj_VisitAttachments(HumanView_Task(v));
}

/*
==============================================================================
THE FRAME
==============================================================================
*/
void HumanView_GetFramePicture(const HumanView* v, const Human* h, const Vector3d* ptDrawPosition, Vector3d* ptPos,
                               Matrix3* ptOrientation) {
    *ptPos = v->tPos;
    *ptOrientation = v->tOrientation;
    // Without a draw position the picture stays exactly that of the tick.
    if (!ptDrawPosition) return;
    // The body moved between its tick position and its draw position: the eye moves with it.
    const Vector3d& p = h->tBoneDynCubeObj.tModelObj.tDynCubeObj.tQObj.tPosition;
    // Only the difference is added, which keeps peek, shake and bump in the picture. A body at x
    // 100 in the tick and drawn at 96 moves the eye by -4. The orientation stays that of the tick.
    ptPos->vX += ptDrawPosition->vX - p.vX;
    ptPos->vY += ptDrawPosition->vY - p.vY;
    ptPos->vZ += ptDrawPosition->vZ - p.vZ;
}

/*
==============================================================================
ACCESSORS
==============================================================================
*/
void HumanView_ResetFov(HumanView* v) {
    // Zoom mode has to go off as well, or the run handler would keep moving vFOV towards the
    // zoom's value.
    v->isZoomMode = 0;
    v->vFOV = HUMANVIEW_FOV;
    v->vObjectFOV = HUMANVIEW_OBJECT_FOV;
}
void HumanView_LockOrientation(HumanView* v) { v->isLockOrientation = 1; }
void HumanView_UnlockOrientation(HumanView* v) { v->isLockOrientation = 0; }
// Clears the parts along with the sums; a part left over would bring the old angle back at the
// next update. The orientation matrix still shows the old angles until HumanView_ComputeCamera
// runs.
void HumanView_ClearAngles(HumanView* v) {
    v->vViewAlpha = v->vIdealViewAlpha = v->vOffsetViewAlpha = 0.0f;
    v->vViewGamma = v->vIdealViewGamma = v->vOffsetViewGamma = 0.0f;
    v->vBreathAlpha = v->vSmoothViewAlpha = 0.0f;
}
// The steps are in angle per HumanView_ComputeCamera call and have to be positive, since their
// direction comes from the target.
void HumanView_SetObjectTarget(HumanView* v, float vAlpha, float vGamma, float vStepAlpha, float vStepGamma) {
    v->vIdealObjectAlpha = vAlpha;
    v->vIdealObjectGamma = vGamma;
    v->vStepAlpha = vStepAlpha;
    v->vStepGamma = vStepGamma;
}
// Sets the present angles and the target together, so the hands jump there and no turn is left to
// do.
void HumanView_SetObjectAngles(HumanView* v, float vAlpha, float vGamma) {
    v->vObjectAlpha = v->vIdealObjectAlpha = vAlpha;
    v->vObjectGamma = v->vIdealObjectGamma = vGamma;
}
// Exact equality is right here: HumanView_Approach returns the target itself when it arrives.
int HumanView_IsObjectAtTarget(const HumanView* v) {
    return v->vObjectAlpha == v->vIdealObjectAlpha && v->vObjectGamma == v->vIdealObjectGamma;
}
// Points into the view, so what is read through it changes with the next HumanView_ComputeCamera.
const Vector3d* HumanView_GetPos(const HumanView* v) { return &v->tPos; }
const Matrix3* HumanView_GetOrientation(const HumanView* v) { return &v->tOrientation; }
// The forward axis is the middle column of a matrix stored row by row, hence elements 1, 4 and 7.
Vector3 HumanView_GetDirection(const HumanView* v) {
    const float* M = v->tOrientation.avM;
    return Vector3{M[1], M[4], M[7]};
}
void HumanView_SetOverride(HumanView* v, const Vector3d* ptPos, const Matrix3* ptOrientation) {
    v->tOverridePos = *ptPos;
    v->tOverrideOrientation = *ptOrientation;
    v->isOverride = 1;
}
void HumanView_ClearOverride(HumanView* v) { v->isOverride = 0; }
// A new shake replaces one still running and starts at full strength. It fades evenly over vTicks
// calls of HumanView_ComputeCamera: 20 ticks give a step of 0.05.
void HumanView_StartShake(HumanView* v, float vRange, float vAngle, float vTicks) {
    v->vShakeFactor = 1.0f;
    v->vShakeRange = vRange;
    v->vShakeAngle = vAngle;
    v->vShakeTime = vTicks > 0.0f ? 1.0f / vTicks : 1.0f;  // a shake of no duration ends at once
}
// Starts the wave again from its beginning, also in the middle of an earlier bump. A negative
// height dips the view, and 0 means no bump.
void HumanView_StartBump(HumanView* v, float vHeight) {
    v->vImpactOffset = vHeight;
    v->vImpactAngle = 0.0f;
}
// Zoom mode hides the first-person model and lets the run handler move vFOV towards vIdealFOV.
void HumanView_SetZoomMode(HumanView* v, int isOn) { v->isZoomMode = (uint8)(isOn != 0); }

// The owner of the view: its parent, when that is a human.
static Human* HumanView_Owner(HumanView* v) { return Human_From(QTask_GetParent(HumanView_Task(v))); }

// The arms are drawn only when the picture on the screen is really this human's own eyes. Each
// test rules out one way in which it is not, and the enter handler asks anew at each visit.
int HumanView_IsModelShown(HumanView* v) {
    Human* h = HumanView_Owner(v);
    if (!h || v->isZoomMode || h->isThirdPerson) return 0;
    QTask* ptCamera = HumanCamera_GetGameCamera();
    if (!ptCamera || HumanCamera_GetTarget(ptCamera) != &h->tBoneDynCubeObj.tModelObj.tDynCubeObj.tQObj.tQTask)
        return 0;
    // Mode 4 also looks through the eyes but without a model, so only mode 1 passes.
    if (HumanCamera_GetMode(ptCamera) != 1) return 0;
    // Another camera won the choice the game's camera offers to (the level's scripted camera bids
    // higher): the picture is not this human's eyes.
    CameraChoice* ptChoice = HumanCamera_GetChoice(ptCamera);
    if (!ptChoice || ptChoice->ptSubject != ptCamera) return 0;
    // The renderer draws another camera's picture (a viewport of its own): no arms there.
    CameraChoice* ptCurrent = Viewport_GetCurrentCamera();
    // No current camera is no objection; only a different one hides the arms.
    if (ptCurrent && ptCurrent != ptChoice) return 0;
    return !HumanCamera_IsComputerOpen();
}

/*
==============================================================================
WEAPON ANIMATION
==============================================================================
*/
int HumanView_PlayWeaponAnimation(HumanView* v, WeaponHandler* ptHandler, int32 eKind, int32 nFireType,
                                  int32 nStartFrame, int isReversed) {
    // Returns 0 only when the weapon has no animation of the asked kind. The animation is fetched
    // for this view's skeleton and then stepped by HumanView_ComputeCamera.
    AnimController* c = HumanView_GetAnimController(v);
    WeaponType* ptType = ptHandler ? Weapon_GetActiveWeaponType(ptHandler) : nullptr;
    if (!ptType || !c) return 1;  // nothing to play and nothing waits on it
    WeaponTypeAnimRequest tRequest{};
    tRequest.pxSkeleton = const_cast<uint8*>(v->tBoneDynCubeObj.ptSkeleton);
    tRequest.eKind = eKind;
    tRequest.nFireSlot = nFireType;
    WeaponType_GetAnim(ptType, &tRequest);
    AnimHeader* ptAnim = static_cast<AnimHeader*>(tRequest.pxAnim);
    if (!ptAnim) {
        // No animation will run to its end here, so the controller is marked as ended by hand;
        // otherwise the state of the previous animation would stand.
        c->tAnimator.nFlags |= ANIMCONTROLLER_ENDED;
        return 0;
    }
    // A reversed request turns the sign round, so a weapon speed that is already negative then
    // plays forwards.
    float vSpeed = isReversed ? -tRequest.vSpeed : tRequest.vSpeed;
    // Backward play counts the start frame from the end: with a last frame of 30, a start frame of
    // 5 becomes 25.
    if (vSpeed < 0.0f) nStartFrame = ptAnim->nLastFrame - nStartFrame;
    AnimController_SetAnimation(c, ptAnim, nStartFrame);
    // Speed 1 is a step of 160 and -0.5 one of -80. A speed below 1/160 truncates to 0 and the
    // animation stands still.
    v->nPlaybackStep = (int32)(160.0f * vSpeed);  // truncated toward zero, as everywhere
    return 1;
}

/*
==============================================================================
HANDLERS
==============================================================================
*/
static void HumanView_CreateHandler(QTask* ptQTask, void* pxContext) {
    HumanView* v = reinterpret_cast<HumanView*>(ptQTask);
    BoneDynCubeObj_InitInstance(&v->tBoneDynCubeObj, World_ptCurrentWorld);
    // The creation context is the model's name. A name that gives no skinned model falls back to
    // the default one; if that fails too, the view still works as a pair of eyes without a model.
    LODVirModel* ptModel = HumanView_FindModel(static_cast<const char*>(pxContext));
    if (!ptModel) ptModel = HumanView_FindModel(HUMAN_VIEW_MODEL);
    HumanView_Obj(v)->nRenderList = 9;
    BoneDynCubeObj_SetBoneModel(&v->tBoneDynCubeObj, ptModel);
    // The controller needs the skeleton that setting the model has just provided, so it cannot be
    // made earlier.
    if (ptModel && AnimController_GetType() != QTASK_TYPE_UNDEFINED) {
        AnimController* c = AnimController_New(ptQTask, ptQTask, v->tBoneDynCubeObj.ptSkeleton);
        if (c) {
            AnimController_SetRepeat(c, 0);
            AnimController_SetAutoRun(c, 0);  // the view steps it itself
            AnimController_SetSmooth(c, 1);
            AnimController_SetHideAttached(c, 1);
            v->ptAnimController = &c->tAnimator.tQTask;
        }
    }
    // The task memory is zeroed: only the fields with other values are set.
    v->isCropOffset = 1;
    // A zeroed matrix is no rotation. Identity gives readers a usable orientation before the first
    // HumanView_ComputeCamera.
    Matrix3_Identity(&v->tOrientation);
    Matrix3_Identity(&v->tOverrideOrientation);
    Matrix3_Identity(&v->tWeaponMagicOrientation);
    // The zoom target starts at the same value, so zoom mode switched on before a target is set
    // does not change the field of view.
    v->vFOV = v->vIdealFOV = HUMANVIEW_FOV;
    v->vObjectFOV = HUMANVIEW_OBJECT_FOV;
    v->nPlaybackStep = ANIMCONTROLLER_DEFAULT_SPEED;
}

static void HumanView_RunHandler(QTask* ptQTask) {
    HumanView* v = reinterpret_cast<HumanView*>(ptQTask);
    // The base type's run is for a model in the world; the weapon point and the zoom below are
    // kept up in any case.
    if (v->isObjectRegistered) QTask_CallBaseHandlerNoContext(ptQTask, humanview.eType, QTASK_EVENT_RUN);
    // Kept before it is overwritten, as the movement since the last run is measured from it.
    const Vector3d tOld = v->tWeaponMagicPos;
    QTask* ptPoint = HumanView_FindWeaponPoint(v);
    // The hands hold the weapon the human holds: the point's model follows the active weapon
    // (a model already shown is kept, so this costs a name lookup a tick for the one registered
    // view).
    if (ptPoint && v->isObjectRegistered) WeaponMagicObj_UpdateModel(QTask_GetParent(ptPoint));
    if (ptPoint) {
        ModelObj* p = reinterpret_cast<ModelObj*>(ptPoint);
        v->tWeaponMagicPos = p->tDynCubeObj.tQObj.tPosition;
        v->tWeaponMagicOrientation = p->tOrientation;
    } else {
        // Without a weapon point the model's own place stands in, so readers of these fields need
        // no special case.
        v->tWeaponMagicPos = HumanView_Obj(v)->tQObj.tPosition;
        v->tWeaponMagicOrientation = HumanView_Model(v)->tOrientation;
    }
    // Subtracted in double and only then narrowed: world positions can be large, and narrowing
    // them first would lose a small movement.
    v->tWeaponMagicDelta = Vector3{(float)(v->tWeaponMagicPos.vX - tOld.vX), (float)(v->tWeaponMagicPos.vY - tOld.vY),
                                   (float)(v->tWeaponMagicPos.vZ - tOld.vZ)};
    if (v->isZoomMode) v->vFOV = HumanView_Approach(v->vFOV, v->vIdealFOV, v->vStepFOV);
}

static void HumanView_DeleteHandler(QTask* ptQTask) {
    HumanView* v = reinterpret_cast<HumanView*>(ptQTask);
    // The object leaves the world while its model is still set, and the base handler runs last,
    // after everything here that still uses the object.
    if (DynCubeObj_IsRegistered(HumanView_Obj(v))) World_RemoveObjectFromItsWorld(HumanView_Obj(v));
    BoneDynCubeObj_SetBoneModel(&v->tBoneDynCubeObj, nullptr);
    v->isObjectRegistered = 0;
    QTask_CallBaseHandlerNoContext(ptQTask, humanview.eType, QTASK_EVENT_DELETE);
}

static void HumanView_EnterHandler(QTask* ptQTask, void* pxContext) {
    HumanView* v = reinterpret_cast<HumanView*>(ptQTask);
    // Returning before the base handler hides the whole model, and the controller with what hangs
    // on it is not visited either.
    if (!HumanView_IsModelShown(v)) return;
    QTask_CallBaseHandler(ptQTask, humanview.eType, QTASK_EVENT_ENTER, pxContext);
    if (v->ptAnimController) QTask_TriggerOptionalQTaskEvent(v->ptAnimController, QTASK_EVENT_ENTER, pxContext);
}

static void HumanView_RegisterHandler(QTask* ptQTask, void* pxContext) {
    HumanView* v = reinterpret_cast<HumanView*>(ptQTask);
    // Being put into the world counts only for a view that has been enabled. The children are told
    // in either case.
    if (v->isObjectEnabled) v->isObjectRegistered = 1;
    QTask_TriggerOptionalEventOnEachChild(ptQTask, DynCubeObj_GetRegisterEvent(), pxContext);
}

static void HumanView_RemoveHandler(QTask* ptQTask, void* pxContext) {
    HumanView* v = reinterpret_cast<HumanView*>(ptQTask);
    // isObjectEnabled stays as it is, so a later register event makes the view registered again.
    v->isObjectRegistered = 0;
    QTask_TriggerOptionalEventOnEachChild(ptQTask, DynCubeObj_GetRemoveEvent(), pxContext);
}

// A view is never hit, never collides and is never ground.
static void HumanView_AnswerZeroHandler(QTask*, void* pxContext) {
    // The answer is the first byte of the context; a question without a context has nowhere to put
    // it.
    if (pxContext) *static_cast<uint8*>(pxContext) = 0;
}

static void HumanView_NothingHandler(QTask*, void*) {}

// Sounds attached to a view play at the camera.
static void HumanView_SoundParametersHandler(QTask* ptQTask, void* pxContext) {
    HumanView* v = reinterpret_cast<HumanView*>(ptQTask);
    SoundParamListData* ptList = static_cast<SoundParamListData*>(pxContext);
    // Hands out pointers into the view, not copies, so they hold only as long as the view lives.
    ptList->pvPosition = &v->tPos.vX;
    ptList->pvOrientation = v->tOrientation.avM;
}

static void HumanView_SerializeListHandler(QTask*, void* pxContext) {
    *static_cast<ParamList**>(pxContext) = humanview.ptList;
}

/*
==============================================================================
REGISTRATION
==============================================================================
*/
static const ParamField humanview_atFields[] = {
    PARAM_FIELD("isObjectEnabled", Bool8, HumanView, isObjectEnabled, PARAM_FLAGS_ALL),
    PARAM_FIELD("isObjectRegistered", Bool8, HumanView, isObjectRegistered, PARAM_FLAGS_ALL),
    PARAM_FIELD("tPos", Real64x3, HumanView, tPos, PARAM_FLAGS_ALL),
    PARAM_FIELD("tOrientation", Real32x9, HumanView, tOrientation, PARAM_FLAGS_ALL),
    PARAM_FIELD("vViewAlpha", Real32, HumanView, vViewAlpha, PARAM_FLAGS_ALL),
    PARAM_FIELD("vIdealViewAlpha", Real32, HumanView, vIdealViewAlpha, PARAM_FLAGS_ALL),
    PARAM_FIELD("vOffsetViewAlpha", Real32, HumanView, vOffsetViewAlpha, PARAM_FLAGS_ALL),
    PARAM_FIELD("vViewGamma", Real32, HumanView, vViewGamma, PARAM_FLAGS_ALL),
    PARAM_FIELD("vIdealViewGamma", Real32, HumanView, vIdealViewGamma, PARAM_FLAGS_ALL),
    PARAM_FIELD("vOffsetViewGamma", Real32, HumanView, vOffsetViewGamma, PARAM_FLAGS_ALL),
    PARAM_FIELD("isLockOrientation", Bool8, HumanView, isLockOrientation, PARAM_FLAGS_ALL),
    PARAM_FIELD("isCropOffset", Bool8, HumanView, isCropOffset, PARAM_FLAGS_ALL),
    PARAM_FIELD("isOverride", Bool8, HumanView, isOverride, PARAM_FLAGS_ALL),
    PARAM_FIELD("tOverridePos", Real64x3, HumanView, tOverridePos, PARAM_FLAGS_ALL),
    PARAM_FIELD("tPeekOffset", Real32x3, HumanView, tPeekOffset, PARAM_FLAGS_ALL),
    PARAM_FIELD("tPeekSpeed", Real32x3, HumanView, tPeekSpeed, PARAM_FLAGS_ALL),
    PARAM_FIELD("vShakeFactor", Real32, HumanView, vShakeFactor, PARAM_FLAGS_ALL),
    PARAM_FIELD("vShakeRange", Real32, HumanView, vShakeRange, PARAM_FLAGS_ALL),
    PARAM_FIELD("vShakeAngle", Real32, HumanView, vShakeAngle, PARAM_FLAGS_ALL),
    PARAM_FIELD("vShakeTime", Real32, HumanView, vShakeTime, PARAM_FLAGS_ALL),
    PARAM_FIELD("vImpactOffset", Real32, HumanView, vImpactOffset, PARAM_FLAGS_ALL),
    PARAM_FIELD("vImpactAngle", Real32, HumanView, vImpactAngle, PARAM_FLAGS_ALL),
    PARAM_FIELD("vObjectAlpha", Real32, HumanView, vObjectAlpha, PARAM_FLAGS_ALL),
    PARAM_FIELD("vIdealObjectAlpha", Real32, HumanView, vIdealObjectAlpha, PARAM_FLAGS_ALL),
    PARAM_FIELD("vStepAlpha", Real32, HumanView, vStepAlpha, PARAM_FLAGS_ALL),
    PARAM_FIELD("vObjectGamma", Real32, HumanView, vObjectGamma, PARAM_FLAGS_ALL),
    PARAM_FIELD("vIdealObjectGamma", Real32, HumanView, vIdealObjectGamma, PARAM_FLAGS_ALL),
    PARAM_FIELD("vStepGamma", Real32, HumanView, vStepGamma, PARAM_FLAGS_ALL),
    PARAM_FIELD("vFOV", Real32, HumanView, vFOV, PARAM_FLAGS_ALL),
    PARAM_FIELD("vObjectFOV", Real32, HumanView, vObjectFOV, PARAM_FLAGS_ALL),
    PARAM_FIELD("isZoomMode", Bool8, HumanView, isZoomMode, PARAM_FLAGS_ALL),
    PARAM_FIELD("tTranslation", Real32x3, HumanView, tTranslation, PARAM_FLAGS_ALL),
    PARAM_FIELD("tDeltaTranslation", Real32x3, HumanView, tDeltaTranslation, PARAM_FLAGS_ALL),
    PARAM_FIELD("vRetractIdeal", Real32, HumanView, vRetractIdeal, PARAM_FLAGS_ALL),
    PARAM_FIELD("vRetractReal", Real32, HumanView, vRetractReal, PARAM_FLAGS_ALL),
};

/*
==============================================================================
THE PLAYER'S TICK
==============================================================================
*/
// The view's part of the player's tick: without these the player's eyes stay where the view was
// made and the camera that follows the player looks from there.
static void HumanView_PlayerUpdateView(Human* h) {
    // A human without a view is passed over without harm, as in all of these player steps.
    if (HumanView* v = HumanView_FromHuman(h)) HumanView_Update(v, h);
}
// The player's view is the one whose first-person model goes into the world: a view the level
// made (or remade, loading a game) is attached at the player's next tick, before it is placed.
static void HumanView_PlayerComputeCamera(Human* h) {
    HumanView* v = HumanView_FromHuman(h);
    if (!v) return;
    // Enabled before the camera is computed, so the model is placed at the eye, turned and
    // animated in the same tick.
    if (!v->isObjectEnabled) HumanView_EnableObject(v);
    HumanView_ComputeCamera(v, h, 1);
}
static int HumanView_PlayerGetCamera(Human* h, Vector3d* ptPos, Matrix3* ptOrientation) {
    HumanView* v = HumanView_FromHuman(h);
    // On 0 the outputs are not written, so the caller has to test the result before using them.
    if (!v) return 0;
    *ptPos = v->tPos;
    *ptOrientation = v->tOrientation;
    return 1;
}
// The view's own pitch only; the body's vAlpha is not part of it.
static float HumanView_PlayerGetViewPitch(Human* h) {
    HumanView* v = HumanView_FromHuman(h);
    return v ? v->vViewAlpha : 0.0f;
}

// A shot's kick raises the view's pitch and yaw offsets; each tick they lose the fraction the last
// shot set as the recovery, so the aim comes back to where the player holds it.
static void HumanView_PlayerRecoverRecoil(Human* h) {
    HumanView* v = HumanView_FromHuman(h);
    if (!v) return;
    // With a recovery of 0.2 an offset of 0.1 becomes 0.08 and then 0.064: fast at first, then
    // ever slower. 1 clears it at once, 0 keeps it. The next HumanView_Update takes it into the
    // angles.
    v->vOffsetViewAlpha -= v->vOffsetViewAlpha * v->vKickRecovery;
    v->vOffsetViewGamma -= v->vOffsetViewGamma * v->vKickRecovery;
}

// Static because its address is handed over at registration and used again to remove the same
// slots. Slots not named here stay null.
static const PlayerStepSlots humanview_tPlayerSlots = [] {
    PlayerStepSlots t = {};
    t.pfUpdateView = HumanView_PlayerUpdateView;
    t.pfRecoverRecoil = HumanView_PlayerRecoverRecoil;
    t.pfComputeCamera = HumanView_PlayerComputeCamera;
    t.pfGetCamera = HumanView_PlayerGetCamera;
    t.pfGetViewPitch = HumanView_PlayerGetViewPitch;
    return t;
}();

void HumanView_RegisterTaskType(void) {
    std::vector<QTaskHandlerRow> atRows = {
        {QTASK_EVENT_CREATE, HumanView_CreateHandler},
        {QTASK_EVENT_RUN, HumanView_RunHandler},
        {QTASK_EVENT_DELETE, HumanView_DeleteHandler},
        {ModelObj_GetUpdateAttachmentEvent(), HumanView_NothingHandler},
        {QTASK_EVENT_ENTER, HumanView_EnterHandler},
        {DynCubeObj_GetRemoveEvent(), HumanView_RemoveHandler},
        {DynCubeObj_GetRegisterEvent(), HumanView_RegisterHandler},
        {QTASK_EVENT_GETCAMERATARGET, HumanView_NothingHandler},
        {ObjectEvents_GetEvent(OBJECTEVENT_WEAPON_COLLISION_EVALUATE), HumanView_AnswerZeroHandler},
        {ObjectEvents_GetEvent(OBJECTEVENT_OBJECT_COLLISION_EVALUATE), HumanView_AnswerZeroHandler},
        {ObjectEvents_GetEvent(OBJECTEVENT_GET_NEXT_Z_EVALUATE), HumanView_AnswerZeroHandler},
        // The first-person model stands inside its human's head: it never hides him from an eye.
        {SightFilter_GetEvent(), HumanView_AnswerZeroHandler},
    };
    // The sound system's question, when the sound system is there.
    const int32 eSound = QTask_FindEvent("UpdateSoundParameterList", 1);
    // Has to be added before the description below takes the row pointer and count, as a growing
    // vector may move its rows.
    if (eSound >= 0) atRows.push_back(QTaskHandlerRow((uint16)eSound, HumanView_SoundParametersHandler));
    const TaskTypeDesc tDesc = {"HumanView", (int32)sizeof(HumanView), BoneDynCubeObj_GetType(),
                                TASKTYPEDESC_TABLE(humanview_atFields), atRows.data(), (int32)atRows.size(),
                                TASKFILES_SAVE_ALL, &humanview.ptList};
    humanview.eType = TaskTypeDesc_Register(&tDesc);
    if (Serialize_GetSerializeEvent() > QTASK_EVENT_CREATE)
        QTask_LinkQTaskEventHandler(humanview.eType, Serialize_GetSerializeParameterListEvent(),
                                    HumanView_SerializeListHandler, __FILE__, __LINE__);
    Script_RegisterIntConstant("TASKTYPE_HUMANVIEW", humanview.eType);
    // Installed once the type exists, since the slots find their view by that type.
    PlayerStep_InstallSlots(&humanview_tPlayerSlots);
}

void HumanView_UnregisterTaskType(void) {
    // The slots go first, so the player's tick no longer calls into a type being taken down. The
    // cached weapon point type is dropped as well, so a later registration looks it up afresh.
    PlayerStep_RemoveSlots(&humanview_tPlayerSlots);
    Script_UnregisterSymbol("TASKTYPE_HUMANVIEW");
    TaskTypeDesc_Unregister(&humanview.eType);
    humanview.eWeaponMagicObj = QTASK_TYPE_UNDEFINED;
}

HumanView* HumanView_New(QTask* ptParent, const char* zModel) {
    // Without a registered type no view can be made, so callers must expect null. A null model
    // name is replaced before it is passed on, so the create handler gets a string from here.
    if (humanview.eType == QTASK_TYPE_UNDEFINED) return nullptr;
    return reinterpret_cast<HumanView*>(
        QTask_New(ptParent, humanview.eType, const_cast<char*>(zModel ? zModel : ""), __FILE__, __LINE__));
}
