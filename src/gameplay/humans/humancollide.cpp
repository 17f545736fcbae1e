// Human collision passes and the settling of dead bodies, run by Human_Move (humanmove.cpp) and by
// the player's states directly. Each pass traces its segments in one batch through the world and
// moves the target it is given; the walls and floors answer for their own shapes, the other humans
// are read from the human list. The passes keep nothing between calls and allocate nothing.
#include "gameplay/humans/humancollide.h"

#include <cmath>
#include <cstring>

#include "game/data/material.h"
#include "game/gameservices.h"
#include "gameplay/ai/brain/humanai.h"
#include "gameplay/humans/human.h"
#include "gameplay/humans/humanmove.h"
#include "task/qtasklist.h"
#include "world/anim/animres.h"
#include "world/physics/vehicle.h"
#include "world/world.h"
#include "world/worldquery.h"

// All lengths here are in units of 4096 to the metre: 409.6 is 0.1 m, and the stand height of
// 7372.8 is 1.8 m.
#define HUMANCOLLIDE_FOOTPRINT 409.6f
#define HUMANCOLLIDE_CEILING_START 11059.2
#define HUMANCOLLIDE_HEADROOM_BASE 409.6
#define HUMANCOLLIDE_HEADROOM_LENGTH 10240.0
#define HUMANCOLLIDE_STAND_HEIGHT 7372.8   // 1.8 m
#define HUMANCOLLIDE_JUMP_HEIGHT 9420.8    // 2.3 m
#define HUMANCOLLIDE_PRONE_LOW 6144.0      // 1.5 m
#define HUMANCOLLIDE_CORNER_DISTANCE 2048.0
#define HUMANCOLLIDE_GROUND_DOWN 40960.0
#define HUMANCOLLIDE_ROOF_UP 8192.0
#define HUMANCOLLIDE_HUMAN_DISTANCE 3072.0  // 0.75 m
#define HUMANCOLLIDE_GRAVITY 44.600887f     // 9.81 m/s^2 in units a tick a tick
#define HUMANCOLLIDE_NEAR_GROUND 2048.0
#define HUMANCOLLIDE_REST_TICKS 150
// A limit per axis and per tick. At the 30 ticks a second the gravity value implies, 27.306667 *
// 30 = 819.2 units, or 0.2 m/s.
#define HUMANCOLLIDE_STOP_SPEED 27.306667f
#define HUMANCOLLIDE_NO_SKELETON_CENTRE 614.4  // a lying body's centre above its position

static inline QObj* HumanCollide_Obj(Human* h) { return &h->tBoneDynCubeObj.tModelObj.tDynCubeObj.tQObj; }
static inline World* HumanCollide_World(Human* h) { return h->tBoneDynCubeObj.tModelObj.ptWorld; }

// The matrix is stored row by row, so a column is every third element. Column 0 is the body's
// right, 1 its forward and 2 its up direction in world space.
static inline Vector3 HumanCollide_Column(const Matrix3* m, int c) {
    return Vector3{m->avM[c], m->avM[3 + c], m->avM[6 + c]};
}

// The normal of a hit scaled to length 1; false for a zero normal.
static inline bool HumanCollide_UnitNormal(const TraceResult* r, Vector3* ptNormal) {
    *ptNormal = r->tNormal;
    float vLength = Vector3_Length(ptNormal);
    // Written as a negated test so that a NaN length is refused together with zero, before the
    // division below.
    if (!(vLength > 0.0f)) return false;
    Vector3_Scale(ptNormal, 1.0f / vLength);
    return true;
}

/*
==============================================================================
OBJECT PASS
==============================================================================
*/

// Footprints around the body axis in the body's horizontal frame (x right, y ahead), in order.
static const float humancollide_aFootprint[8][2] = {{-409.6f, 409.6f}, {0.0f, 409.6f},  {409.6f, 409.6f},
                                                    {409.6f, 0.0f},    {409.6f, -409.6f}, {0.0f, -409.6f},
                                                    {-409.6f, -409.6f}, {-409.6f, 0.0f}};
// A prone human lying in a vehicle.
static const float humancollide_aVehicleFootprint[8][2] = {{-819.2f, 2048.0f}, {0.0f, 2048.0f},  {819.2f, 2048.0f},
                                                           {819.2f, 0.0f},     {819.2f, -2048.0f}, {0.0f, -2048.0f},
                                                           {-819.2f, -2048.0f}, {-819.2f, 0.0f}};
// Ring heights by pose, lowest first.
static const float humancollide_aHeights[3][3] = {
    {1638.4f, 4096.0f, 6963.2f}, {1638.4f, 3276.8f, 4915.2f}, {1024.0f, 1433.6f, 1638.4f}};

// The part of m going into a surface, removed along the surface normal's horizontal part.
static void HumanCollide_RemoveInto(Vector3* m, const Vector3* n) {
    // The whole horizontal move into the surface goes, however steep the surface is. With m =
    // (100, 0) and n = (-0.6, 0, -0.8), nh is (-1, 0), s is -100 and m.vX becomes 0. A nearly
    // level surface has no usable horizontal direction, so it leaves m alone.
    float vLength = std::sqrt(n->vX * n->vX + n->vY * n->vY);
    if (!(vLength > 0.01f)) return;
    Vector3 nh = {n->vX / vLength, n->vY / vLength, 0.0f};
    float s = Vector3_Dot(&nh, m);
    if (s < 0.0f) {
        m->vX -= s * nh.vX;
        m->vY -= s * nh.vY;
    }
}

// The ceiling found by the head-room segment at the height h above the feet: what the pose may
// become, and no rise of the target.
static void HumanCollide_Ceiling(Human* h, double vHeight, const Vector3d* S, Vector3d* T) {
    // Bits are only cleared here, since the object pass has set all four beforehand. A standing or
    // crouching human under a ceiling at 8000 units keeps the stand bit (limit 7372.8) and loses
    // the jump bit (limit 9420.8). The crouch bit is cleared only for a prone human.
    uint8* pn = &h->nCollisionSides;
    if (h->ePose == HUMAN_POSE_PRONE) {
        if (vHeight < HUMANCOLLIDE_PRONE_LOW) *pn &= (uint8) ~(HUMAN_SIDE_STAND | HUMAN_SIDE_CROUCH | HUMAN_SIDE_JUMP);
        else if (vHeight < HUMANCOLLIDE_STAND_HEIGHT) *pn &= (uint8) ~(HUMAN_SIDE_STAND | HUMAN_SIDE_JUMP);
        else *pn &= (uint8)~HUMAN_SIDE_JUMP;
    } else {
        if (vHeight < HUMANCOLLIDE_STAND_HEIGHT) *pn &= (uint8)~HUMAN_SIDE_STAND;
        if (vHeight < HUMANCOLLIDE_JUMP_HEIGHT) *pn &= (uint8)~HUMAN_SIDE_JUMP;
    }
    // Only an upward move is cancelled; a target below the start keeps its height.
    if (T->vZ > S->vZ) T->vZ = S->vZ;
}

// Traces outward from the body axis at three heights, then reworks the horizontal move m hit by
// hit: the part going into each wall is removed, and walls inside the footprint add to a separate
// push. The target is rebuilt from the start, m and the averaged push. Its height changes only
// through the ceiling.
void Human_CollideObjects(Human* h, const Vector3d* S, Vector3d* T, Vector3* ptCorrection, int32* pbSignal) {
    *pbSignal &= ~HUMAN_SIGNAL_WALL;
    // Everything is permitted until the head-room segment finds a ceiling, so without a world or a
    // hit the full mask stays.
    h->nCollisionSides = HUMAN_SIDE_STAND | HUMAN_SIDE_CROUCH | HUMAN_SIDE_PRONE | HUMAN_SIDE_JUMP;
    Vector3 m = {(float)(T->vX - S->vX), (float)(T->vY - S->vY), 0.0f};
    float vMove = std::sqrt(m.vX * m.vX + m.vY * m.vY);

    // The body axes are flattened to the horizontal so that a tilted body still probes level
    // rings. The right axis is derived from the forward one: forward (0, 1) gives right (1, 0). If
    // forward is exactly vertical, the raw columns are used and nothing is divided by zero.
    const Matrix3* O = Human_GetOrientation(h);
    Vector3 fx = HumanCollide_Column(O, 0), fy = HumanCollide_Column(O, 1);
    float vFacing = std::sqrt(fy.vX * fy.vX + fy.vY * fy.vY);
    if (vFacing > 0.0f) {
        fy = Vector3{fy.vX / vFacing, fy.vY / vFacing, 0.0f};
        fx = Vector3{fy.vY, -fy.vX, 0.0f};
    }
    // The unsigned cast turns a negative pose into a huge number, so one comparison catches both
    // ends and the pose can index the table of heights.
    int32 ePose = (uint32)h->ePose <= HUMAN_POSE_PRONE ? h->ePose : HUMAN_POSE_STAND;
    const float(*aFoot)[2] = humancollide_aFootprint;
    if (ePose == HUMAN_POSE_PRONE) {
        QTask* ptGround = Human_GetGroundTask(h);
        // The vehicle type may be undefined, so it is tested before the type comparison; in that
        // case the normal footprint stays.
        uint16 eVehicle = Vehicle_GetTaskType();
        if (ptGround && eVehicle != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeDerived(QTask_GetType(ptGround), eVehicle))
            aFoot = humancollide_aVehicleFootprint;
    }

    Vector3d atStart[HUMANCOLLIDE_OBJECT_SEGMENTS], atEnd[HUMANCOLLIDE_OBJECT_SEGMENTS];
    Vector3d atNominal[HUMANCOLLIDE_OBJECT_SEGMENTS];
    TraceResult atResult[HUMANCOLLIDE_OBJECT_SEGMENTS];
    int32 n = 0;
    for (int32 r = 0; r < 3; r++) {
        Vector3d B = {S->vX, S->vY, S->vZ + humancollide_aHeights[ePose][r]};
        for (int32 i = 0; i < 8; i++) {
            float px = aFoot[i][0], py = aFoot[i][1];
            Vector3 w = {px * fx.vX + py * fy.vX, px * fx.vY + py * fy.vY, px * fx.vZ + py * fy.vZ};
            // Lengthens each spoke by the whole length of the move, whatever its direction, so
            // that walls the step could reach are seen too. For a footprint point at 409.6 and a
            // move of 204.8, e is 1.5 and the trace ends at 614.4. The nominal end stays at 409.6
            // and marks the body's real edge.
            float e = 1.0f + vMove / std::sqrt(px * px + py * py);
            atStart[n] = B;
            atEnd[n] = Vector3d{B.vX + e * w.vX, B.vY + e * w.vY, B.vZ + e * w.vZ};
            atNominal[n] = Vector3d{B.vX + w.vX, B.vY + w.vY, B.vZ + w.vZ};
            n++;
        }
        // A standing human has no move direction, and the division below would fail. The pass then
        // traces 25 segments instead of 28, so later code must use n and not the maximum.
        if (vMove > 0.0f) {
            float k = HUMANCOLLIDE_FOOTPRINT / vMove;
            atStart[n] = B;
            atEnd[n] = atNominal[n] = Vector3d{B.vX + k * m.vX, B.vY + k * m.vY, B.vZ};
            n++;
        }
    }
    // The head-room segment is last, and the hit loop recognises it by this index.
    const int32 nHead = n;
    atStart[n] = atNominal[n] = Vector3d{S->vX, S->vY, S->vZ + HUMANCOLLIDE_HEADROOM_BASE};
    atEnd[n] = Vector3d{S->vX, S->vY, S->vZ + HUMANCOLLIDE_HEADROOM_BASE + HUMANCOLLIDE_HEADROOM_LENGTH};
    n++;
    for (int32 i = 0; i < n; i++) {
        atStart[i].vZ += h->vObjectProbeOffset;
        atEnd[i].vZ += h->vObjectProbeOffset;
    }
    World* ptWorld = HumanCollide_World(h);
    if (!ptWorld) {
        *ptCorrection = Vector3{(float)(T->vX - S->vX), (float)(T->vY - S->vY), (float)(T->vZ - S->vZ)};
        // Without a world the target stays as the caller set it, and only the correction is filled
        // in.
        return;
    }
    WorldFilterRecord tFilter{1, &HumanCollide_Obj(h)->tQTask};
    World_TraceLines(ptWorld, atStart, atEnd, atResult, n, ObjectEvents_GetEvent(OBJECTEVENT_OBJECT_COLLISION_EVALUATE),
                     &tFilter, 0xFFFFFFFFu);

    // Starts at 2.7 m above the feet and drops to the ceiling once the head-room segment has hit
    // one. With a ceiling at 6144 and no probe offset, the standing ring at 6963.2 is then ignored
    // while the one at 4096 still counts.
    double vCeiling = S->vZ + HUMANCOLLIDE_CEILING_START;
    Vector3 tPush = {0, 0, 0};
    int32 nPush = 0;
    Vector3 atBlockNormal[HUMANCOLLIDE_OBJECT_SEGMENTS];
    const Vector3d* apBlockHit[HUMANCOLLIDE_OBJECT_SEGMENTS];
    int32 nBlock = 0;
    // From the head-room segment down to the lowest ring, so that a ceiling found first hides the
    // segments that start above it.
    for (int32 i = n - 1; i >= 0; i--) {
        const TraceResult* r = &atResult[i];
        Vector3 nrm;
        if (!r->isHit || !(atStart[i].vZ < vCeiling) || !HumanCollide_UnitNormal(r, &nrm)) continue;
        // Only a downward-facing surface is a ceiling. A head-room hit with any other normal goes
        // on to the wall handling, though it adds no push because it has no footprint edge.
        if (i == nHead && nrm.vZ < 0.0f) {
            vCeiling = r->tHitPoint.vZ;
            double vHeight = r->tHitPoint.vZ - (S->vZ + h->vObjectProbeOffset);
            HumanCollide_Ceiling(h, vHeight, S, T);
            // A ceiling this low acts as a wall as well. The part of the move into the ground is
            // also taken out, so that the body is not driven into the wedge where floor and
            // ceiling meet. The ground normal comes from an earlier ground pass, because this pass
            // runs before it.
            if (vHeight < h->vGroundProbeOffset + 1228.8) {
                HumanCollide_RemoveInto(&m, &nrm);
                if (h->tCollision.isGroundContact) HumanCollide_RemoveInto(&m, &h->tCollision.tGroundNormal);
            }
            continue;
        }
        if (i != nHead) {
            const Vector3d &a = atStart[i], &q = atNominal[i], &hit = r->tHitPoint;
            // Negative when the hit lies before the nominal end, which means the wall is inside
            // the footprint. With a start at 0, a nominal end at 409.6 and a hit at 300, the
            // product is 409.6 * -109.6, so the body must be pushed out. A hit in the lengthened
            // part of the spoke only limits the move.
            double vBefore = (q.vX - a.vX) * (hit.vX - q.vX) + (q.vY - a.vY) * (hit.vY - q.vY) +
                             (q.vZ - a.vZ) * (hit.vZ - q.vZ);
            if (vBefore < 0.0) {
                // The depth along the wall normal, not along the spoke: in the same example with a
                // normal of -1 it is 109.6, and the push is -109.6 in x. Only x and y are pushed,
                // so a sloping wall doesn't lift the body.
                double d = (hit.vX - q.vX) * nrm.vX + (hit.vY - q.vY) * nrm.vY + (hit.vZ - q.vZ) * nrm.vZ;
                tPush.vX += (float)std::fabs(d) * nrm.vX;
                tPush.vY += (float)std::fabs(d) * nrm.vY;
                nPush++;
            }
        }
        *pbSignal |= HUMAN_SIGNAL_WALL;
        float vHorizontal = std::sqrt(nrm.vX * nrm.vX + nrm.vY * nrm.vY);
        if (vHorizontal > 0.0f) {
            Vector3 nh = {nrm.vX / vHorizontal, nrm.vY / vHorizontal, 0.0f};
            float s = Vector3_Dot(&nh, &m);
            // Only walls the remaining move still runs into are recorded for the corner test. A
            // wall that an earlier hit has already made the move slide along is not counted again.
            if (s < 0.0f) {
                atBlockNormal[nBlock] = nrm;
                apBlockHit[nBlock] = &r->tHitPoint;
                nBlock++;
                m.vX -= s * nh.vX;
                m.vY -= s * nh.vY;
            }
        }
        float s = Vector3_Dot(&nrm, &m);
        if (s < 0.0f) {
            m.vX -= s * nrm.vX;
            m.vY -= s * nrm.vY;
            m.vZ -= s * nrm.vZ;
        }
    }
    // Corners: a second wall at an angle stops the move; walls facing each other stop it only
    // where they are close together.
    for (int32 i = 1; i < nBlock; i++) {
        // Every later wall is compared with the first one. A cosine of 0.9 or more counts as the
        // same wall and lets the slide go on. Walls at a right angle give 0 and stop the move.
        // Facing walls give about -1 and stop it only if the hits are less than 0.5 m apart, so a
        // wider corridor can still be walked.
        float c = Vector3_Dot(&atBlockNormal[i], &atBlockNormal[0]);
        if (c >= 0.9f) continue;
        if (c >= 0.0f || Math_Vec3dDistance(apBlockHit[i], apBlockHit[0]) < HUMANCOLLIDE_CORNER_DISTANCE) {
            m.vX = m.vY = 0.0f;
            break;
        }
    }
    // The average keeps several spokes pressed into one wall from adding up: depths of 100 and 50
    // give a push of 75.
    if (nPush) Vector3_Scale(&tPush, 1.0f / (float)nPush);
    // The push is applied even when a corner has stopped the move, so a body wedged in a corner is
    // still moved out of the walls.
    T->vX = S->vX + m.vX + tPush.vX;
    T->vY = S->vY + m.vY + tPush.vY;
    *ptCorrection = Vector3{(float)(T->vX - S->vX), (float)(T->vY - S->vY), (float)(T->vZ - S->vZ)};
}

/*
==============================================================================
GROUND PASS
==============================================================================
*/

// The ground's light at the hit, through the ground task's own trace; vGroundLight moves half way.
static void HumanCollide_SampleLight(Human* h, QTask* ptGround, const Vector3d* ptHit) {
    // A short vertical trace from 0.4 m above the hit to 0.5 m below it, sent to the ground task
    // alone and not through the world.
    Vector3d tFrom = {ptHit->vX, ptHit->vY, ptHit->vZ + 1638.4}, tTo = {ptHit->vX, ptHit->vY, ptHit->vZ - 2048.0};
    TraceResult tResult;
    // Cleared first, so that a task which leaves the record untouched reads as no hit and the old
    // light stays.
    memset(&tResult, 0, sizeof(tResult));
    tResult.tHitPoint = tTo;
    TraceQuery tQuery = {&tFrom, &tTo, 1, WORLD_NO_FILTER_EVENT, nullptr, 0, 0, 0, WORLD_TRACE_MAGIC, &tResult};
    QTask_TriggerOptionalQTaskEvent(ptGround, QTASK_EVENT_TRACELINES, &tQuery);
    // Moving half way each time softens light edges: from 0.2 towards 1.0 the light goes to 0.6,
    // then 0.8.
    if (tResult.isHit) h->vGroundLight += (tResult.vBrightness - h->vGroundLight) * 0.5f;
}

// Finds ground from the brain's graph or from world probes, then puts both sources through the
// same code for snapping, slope and shadow by filling one trace record. Ground beyond the step
// height is still reported in the result's trace and normal, so isGroundContact is what tells
// whether the feet are on it.
void Human_CollideGround(Human* h, const Vector3d* S, Vector3d* T, HumanCollision* ptResult, int32* pbSignal,
                         float vStepHeight) {
    memset(ptResult, 0, sizeof(*ptResult));
    h->vDistanceToGround = HUMAN_NO_DISTANCE;
    // A living brain-driven human takes its ground from its brain's navigation graph and makes no
    // world probe, so no roof reaches it: a ceiling less than 1.8 m above its probe point (any room
    // under 2.8 m) would kneel a guard that stops under it, and each step forward stand him up
    // again. Without a graph (or a node) it finds its ground in the world, still without the roof.
    World* ptWorld = HumanCollide_World(h);
    // A dead human no longer follows its brain's graph and uses the world probes, including the
    // roof test.
    const int isGraphGround = h->ptHumanAI && !h->isDead;
    int isFound = 0, isFromGraph = 0;
    TraceResult tGround;
    memset(&tGround, 0, sizeof(tGround));
    HumanAIGround tGraph;
    if (isGraphGround && HumanAI_GetGraphGround(h->ptHumanAI, T, &tGraph)) {
        isFound = isFromGraph = 1;
        tGround.isHit = 1;
        tGround.tHitPoint = Vector3d{T->vX, T->vY, tGraph.vHeight};
        tGround.tNormal = Vector3{0.0f, 0.0f, 1.0f};
        tGround.ptHitTask = tGraph.ptGraphTask;
        tGround.ptFrontMaterial = tGraph.ptMaterial;
        // Graph light is taken over at once; only light sampled from the world is eased.
        h->vGroundLight = tGraph.vLight;
        h->vDistanceToRoof = HUMAN_NO_DISTANCE;
    } else if (ptWorld) {
        uint16 eFilter = ObjectEvents_GetEvent(OBJECTEVENT_GET_NEXT_Z_EVALUATE);
        QTask* ptSelf = &HumanCollide_Obj(h)->tQTask;
        Vector3d atPoint[2];
        // Both probes start at the same point, raised above the feet by the probe offset, and the
        // sign of the length gives the direction: 10 m down for ground and 2 m up for a roof.
        atPoint[0] = atPoint[1] = Vector3d{T->vX, T->vY, T->vZ + h->vGroundProbeOffset};
        const double avLength[2] = {-HUMANCOLLIDE_GROUND_DOWN, HUMANCOLLIDE_ROOF_UP};
        TraceResult atResult[2];
        memset(atResult, 0, sizeof(atResult));
        WorldFilterRecord tFilter{1, ptSelf};
        World_ProbeNextZ(ptWorld, atPoint, avLength, atResult, 2, eFilter, &tFilter, 0xFFFFFFFFu);
        h->vDistanceToRoof = HUMAN_NO_DISTANCE;
        // Only a surface facing down is a roof. The distance counts from the raised probe point,
        // not from the feet.
        if (!isGraphGround && atResult[1].isHit && atResult[1].tNormal.vZ < 0.0f) {
            h->vDistanceToRoof = atResult[1].vDistance;
            if (atResult[1].vDistance < HUMANCOLLIDE_STAND_HEIGHT) *pbSignal |= HUMAN_SIGNAL_ROOF;
        }
        if (atResult[0].isHit) {
            tGround = atResult[0];
            isFound = 1;
        } else {
            // Nothing lies below, so the feet may have sunk under the floor. The search goes up to
            // 10 m higher and accepts only an upward-facing surface, so the underside of a ceiling
            // is not taken for ground.
            const double vUp = HUMANCOLLIDE_GROUND_DOWN;
            TraceResult tAbove;
            memset(&tAbove, 0, sizeof(tAbove));
            // The record has already been through the first probe, so its result is set back
            // before it is used again.
            tFilter.bResult = 1;
            World_ProbeNextZ(ptWorld, &atPoint[0], &vUp, &tAbove, 1, eFilter, &tFilter, 0xFFFFFFFFu);
            if (tAbove.isHit && tAbove.tNormal.vZ > 0.0f) {
                tGround = tAbove;
                isFound = 1;
            }
        }
        if (isFound && tGround.ptHitTask) HumanCollide_SampleLight(h, tGround.ptHitTask, &tGround.tHitPoint);
    }
    if (isFound) {
        // Positive while the target is above the ground and negative when it is below. A target at
        // 0 with a floor at 5000 gives -5000, which passes the step test, and the feet are lifted
        // onto the floor.
        h->vDistanceToGround = T->vZ - tGround.tHitPoint.vZ;
        // Graph ground is accepted at any distance, so a brain-driven human is put on its node's
        // height even beyond the step height.
        if (h->vDistanceToGround <= vStepHeight || isFromGraph) {
            // Ground hit from its back side gives a normal pointing down; it is turned so that the
            // slope and shadow code gets an upward one.
            if (tGround.tNormal.vZ < 0.0f) Vector3_Scale(&tGround.tNormal, -1.0f);
            *pbSignal |= HUMAN_SIGNAL_ON_GROUND;
            // A dead body is only raised out of the ground. Its way down is left to the gravity in
            // Human_UpdateDeadBody.
            if (!h->isDead || tGround.tHitPoint.vZ > T->vZ) T->vZ = tGround.tHitPoint.vZ;
            if (tGround.ptHitTask) Human_SetGroundTask(h, tGround.ptHitTask);
            else Human_ForgetPlatform(h);
            double dx = T->vX - S->vX, dy = T->vY - S->vY, dz = T->vZ - S->vZ;
            double vLength = std::sqrt(dx * dx + dy * dy + dz * dz);
            // The slope of the step just made, taken after the snap to the ground. Moving 100
            // across and 100 up gives asin(0.7071) = 0.785, and the factor 2/pi below turns that
            // into 0.5, so the factor runs from -1 to 1. Without horizontal movement the angle is
            // 0, which also avoids dividing by a zero length.
            h->vGroundAngle = (dx != 0.0 || dy != 0.0) ? (float)std::asin(dz / vLength) : 0.0f;
            h->vGroundAngleFactor = h->vGroundAngle * 0.63661975f;
            ptResult->isGroundContact = 1;
        } else {
            *pbSignal &= ~HUMAN_SIGNAL_ON_GROUND;
            Human_ForgetPlatform(h);
        }
    } else {
        *pbSignal &= ~HUMAN_SIGNAL_ON_GROUND;
        Human_ForgetPlatform(h);
    }
    if (isFound) {
        ptResult->tTrace = tGround;
        ptResult->tGroundNormal = tGround.tNormal;
        ptResult->ptSoundSet = static_cast<const GameMaterial*>(tGround.ptFrontMaterial);
        Vector3d tRoot;
        BoneDynCubeObj_GetRootBonePosition(&h->tBoneDynCubeObj, &tRoot);
        // The shadow lies under the root bone, not under the target, but at the height of the
        // ground found at the target.
        h->tShadowPos = Vector3d{tRoot.vX, tRoot.vY, tGround.tHitPoint.vZ};
        h->vShadowDistance = (float)h->vDistanceToGround;
        h->tShadowNormal = tGround.tNormal;
        Vector3_Normalize(&h->tShadowNormal);
        h->isShadowPosValid = 1;
    } else {
        h->tShadowPos = Vector3d{0, 0, 0};
        // The shadow's distance and normal keep their old values here, so they mean something only
        // while this flag is set.
        h->isShadowPosValid = 0;
    }
}

/*
==============================================================================
HUMAN PASS
==============================================================================
*/

// A player held back by another human would also tell the AI (a walk event to the player's team),
// once the brains that hear it exist.
void Human_CollideHumans(Human* h, Vector3d* T, const Vector3d* S, Vector3* ptCorrection) {
    // The list may be null; the loop is then skipped and the correction is still written.
    QTaskList* ptList = Human_GetHumanList();
    const QTask* ptSelf = &HumanCollide_Obj(h)->tQTask;
    const double r2 = HUMANCOLLIDE_HUMAN_DISTANCE * HUMANCOLLIDE_HUMAN_DISTANCE;
    for (int32 i = 0; ptList && i < ptList->nCount; i++) {
        QTask* p = ptList->aptQTask[i];
        if (p == ptSelf) continue;
        Human* o = Human_From(p);
        if (!o || !o->isInWorld || o->isDead) continue;
        const Vector3d* P = &HumanCollide_Obj(o)->tPosition;
        if (!(std::fabs(T->vZ - P->vZ) < HUMANCOLLIDE_STAND_HEIGHT)) continue;
        double tx = T->vX - P->vX, ty = T->vY - P->vY, sx = S->vX - P->vX, sy = S->vY - P->vY;
        double dT = tx * tx + ty * ty;
        // The second condition lets humans who already overlap walk apart. With the other at 0 and
        // the start at 2000, a target at 2500 is allowed although it is inside 3072, while a
        // target at 1500 is refused.
        if (dT < r2 && dT < sx * sx + sy * sy) {
            // From here on the target equals the start in x and y, so no later human in the list
            // can pass the "nearer" test. The height from the ground pass is kept.
            T->vX = S->vX;
            T->vY = S->vY;
        }
    }
    *ptCorrection = Vector3{(float)(T->vX - S->vX), (float)(T->vY - S->vY), (float)(T->vZ - S->vZ)};
}

/*
==============================================================================
DEAD BODIES
==============================================================================
*/

// The bones the bone test pushes out of walls, in segment order; the first four are the legs
// and toes, whose push also lifts the body.
static const char* const humancollide_azBones[11] = {
    "lower left leg",  "left toe end",   "lower right leg", "right toe end",   "head end",           "upper left arm",
    "lower left arm",  "lower left fingers", "upper right arm", "lower right arm", "lower right fingers"};

// A bone of the body's skeleton by name, -1 when the skeleton has no bone of that name: a model
// without the bone leaves its segment out instead of ending the program.
static int32 HumanCollide_FindBone(Human* h, const char* zName) {
    const uint8* ptSkeleton = h->tBoneDynCubeObj.ptSkeleton;
    if (!ptSkeleton || !h->tBoneDynCubeObj.ptBones) return -1;
    return AnimRes_FindBoneOrNone(ptSkeleton, zName);
}

// Traces from a point above the body's centre to its bones and measures how far each bone's end
// lies behind a surface. The result is left in tDeadBodyPush for Human_UpdateDeadBody, which must
// have set tSpeed first.
void Human_PushDeadBodyBones(Human* h) {
    const Vector3d* p = &HumanCollide_Obj(h)->tPosition;
    Vector3d S;
    int32 nCentre = h->tAnimState.nCenterBone;
    if (h->tBoneDynCubeObj.ptBones && nCentre >= 0 && nCentre < h->tBoneDynCubeObj.nBones)
        BoneDynCubeObj_GetBonePosition(nCentre, &h->tBoneDynCubeObj, &S);
    else
        S = Vector3d{p->vX, p->vY, p->vZ + HUMANCOLLIDE_NO_SKELETON_CENTRE};
    // Raised by 0.2 m so that the traces begin above the floor the body lies on.
    S.vZ += 819.2;
    Vector3d atStart[HUMANCOLLIDE_BONE_SEGMENTS], atEnd[HUMANCOLLIDE_BONE_SEGMENTS];
    int32 anSegment[HUMANCOLLIDE_BONE_SEGMENTS];  // the segment's number 1..14
    TraceResult atResult[HUMANCOLLIDE_BONE_SEGMENTS];
    int32 n = 0;
    for (int32 b = 0; b < 11; b++) {
        int32 nBone = HumanCollide_FindBone(h, humancollide_azBones[b]);
        if (nBone < 0) continue;
        atStart[n] = S;
        BoneDynCubeObj_GetBonePosition(nBone, &h->tBoneDynCubeObj, &atEnd[n]);
        // A missing bone leaves a gap, so the array index no longer tells which bone a segment
        // belongs to. The stored number does, and the lift rule below depends on it.
        anSegment[n++] = b + 1;
    }
    atStart[n] = S, atEnd[n] = Vector3d{S.vX, S.vY, S.vZ - 1433.6}, anSegment[n++] = 12;
    atStart[n] = S, atEnd[n] = Vector3d{S.vX, S.vY, S.vZ - 12288.0}, anSegment[n++] = 13;
    atStart[n] = *p, atEnd[n] = Vector3d{p->vX, p->vY, p->vZ + 61440.0}, anSegment[n++] = 14;
    for (int32 i = 0; i < n; i++) {
        // Only the ends are shifted by the speed, so the test sees where the bones will be after
        // this tick.
        atEnd[i].vX += h->tSpeed.vX;
        atEnd[i].vY += h->tSpeed.vY;
        atEnd[i].vZ += h->tSpeed.vZ;
    }
    // Cleared before the world check, so the caller reads a zero push when there is nothing to
    // trace.
    h->tDeadBodyPush = Vector3{0, 0, 0};
    World* ptWorld = HumanCollide_World(h);
    if (!ptWorld) return;
    WorldFilterRecord tFilter{1, &HumanCollide_Obj(h)->tQTask};
    World_TraceLines(ptWorld, atStart, atEnd, atResult, n, ObjectEvents_GetEvent(OBJECTEVENT_OBJECT_COLLISION_EVALUATE),
                     &tFilter, 0xFFFFFFFFu);
    Vector3* ptPush = &h->tDeadBodyPush;
    int32 nHits = 0;
    for (int32 i = 0; i < n; i++) {
        Vector3 nrm;
        // Surfaces facing clearly downwards are left out, so a ceiling does not press the body
        // down.
        if (!atResult[i].isHit || !HumanCollide_UnitNormal(&atResult[i], &nrm) || !(nrm.vZ > -0.5f)) continue;
        const Vector3d &e = atEnd[i], &q = atResult[i].tHitPoint;
        // Negative when the bone's end is behind the surface; -f is then its depth along the
        // normal.
        double f = (e.vX - q.vX) * nrm.vX + (e.vY - q.vY) * nrm.vY + (e.vZ - q.vZ) * nrm.vZ;
        int32 k = anSegment[i];
        if (!(f < 0.0) || k == 13) continue;
        ptPush->vX += (float)(-f * nrm.vX);
        ptPush->vY += (float)(-f * nrm.vY);
        nHits++;
        if (k <= 4 || k == 12) {
            float z = (float)(-f * nrm.vZ);
            // The lift takes the deepest value and not the sum: legs 100 and 300 deep in a level
            // floor raise the body by 300.
            if (z > ptPush->vZ) ptPush->vZ = z;
        }
    }
    // Sideways pushes are averaged over all counted hits, including floor hits that add nothing
    // sideways: a wall push of 200 together with one floor hit gives 100.
    if (nHits > 1) {
        ptPush->vX /= (float)nHits;
        ptPush->vY /= (float)nHits;
    }
}

// Works on the distance to ground left by the ground pass, so that pass must have run first. The
// step actually made and the speed carried to the next tick are worked out separately: the first
// from the passes' corrected move, the second from accumulated gravity.
void Human_UpdateDeadBody(Human* h, const Vector3d* S, Vector3d* T) {
    h->tDeadBodyPush = Vector3{0, 0, 0};
    h->isObjectCollision = 0;
    // Tested before the count goes up. The count is not reset when the body leaves the ground, so
    // the near-ground ticks need not be consecutive.
    h->isBodyAtRest = h->nDeadTicks > HUMANCOLLIDE_REST_TICKS && h->isDeathAnimationDone;
    if (h->vDistanceToGround < HUMANCOLLIDE_NEAR_GROUND) h->nDeadTicks++;
    if (h->isBodyAtRest) {
        h->tSpeed = Vector3{0, 0, 0};
        return;
    }
    // The free-fall speed: last tick's speed with one more tick of gravity.
    Vector3 G = h->tSpeed;
    G.vZ -= HUMANCOLLIDE_GRAVITY;
    Vector3* v = &h->tSpeed;
    *v = Vector3{(float)(T->vX - S->vX), (float)(T->vY - S->vY), (float)(T->vZ - S->vZ)};
    // An upward correction by the passes is not kept as speed; only downward movement is, with
    // gravity added.
    v->vZ = (v->vZ < 0.0f ? v->vZ : 0.0f) - HUMANCOLLIDE_GRAVITY;
    // Must come after tSpeed holds this tick's move, because the bone test shifts its segment ends
    // by it.
    Human_PushDeadBodyBones(h);
    const Vector3* ptPush = &h->tDeadBodyPush;
    *T = Vector3d{S->vX + v->vX + ptPush->vX, S->vY + v->vY + ptPush->vY, S->vZ + v->vZ + ptPush->vZ};
    // The vertical speed comes from the free fall, so it keeps growing from tick to tick, while x
    // and y stay as the passes left them.
    v->vZ = G.vZ;
    if (vector3_ops::IsZero(ptPush)) {
        *v = G;
    } else {
        Vector3 n = *ptPush;
        Vector3_Normalize(&n);
        float s = Vector3_Dot(&n, v);
        // Takes out only the speed going against the push. With a push straight up and a fall of
        // -44.6, s is -44.6 and the vertical speed becomes 0; movement along the surface stays.
        if (s < 0.0f) {
            v->vX -= s * n.vX;
            v->vY -= s * n.vY;
            v->vZ -= s * n.vZ;
        }
    }
    // Both axes must be slow, or a body sliding along one axis would lose its small sideways part
    // and change direction.
    if (std::fabs(v->vX) < HUMANCOLLIDE_STOP_SPEED && std::fabs(v->vY) < HUMANCOLLIDE_STOP_SPEED) v->vX = v->vY = 0.0f;
    if (h->vDistanceToGround < HUMANCOLLIDE_NEAR_GROUND) {
        // Friction per tick near the ground: a speed of 100 falls to 70, then 49.
        v->vX *= 0.7f;
        v->vY *= 0.7f;
    }
    // The push is already part of the target, so it is cleared and not left for a later reader to
    // apply twice.
    h->tDeadBodyPush = Vector3{0, 0, 0};
}

void Human_UpdateGroundNormal(Human* h) {
    World* ptWorld = HumanCollide_World(h);
    if (!ptWorld) return;
    const Matrix3* O = Human_GetOrientation(h);
    const Vector3d* p = &HumanCollide_Obj(h)->tPosition;
    const float* a = O->avM;
    // The probe point is 0.1 m forward and 0.1 m up along the body's own axes, from columns 1 and
    // 2; it looks 3 m down.
    Vector3d tPoint = {p->vX + a[1] * 409.6 + a[2] * 409.6, p->vY + a[4] * 409.6 + a[5] * 409.6,
                       p->vZ + a[7] * 409.6 + a[8] * 409.6};
    const double vLength = -12288.0;
    TraceResult tResult;
    memset(&tResult, 0, sizeof(tResult));
    WorldFilterRecord tFilter{1, &HumanCollide_Obj(h)->tQTask};
    World_ProbeNextZ(ptWorld, &tPoint, &vLength, &tResult, 1, ObjectEvents_GetEvent(OBJECTEVENT_GET_NEXT_Z_EVALUATE),
                     &tFilter, 0xFFFFFFFFu);
    Vector3 n;
    // Without a hit the smoothed normal keeps its last value instead of drifting.
    if (!tResult.isHit || !HumanCollide_UnitNormal(&tResult, &n)) return;
    Vector3* s = &h->tGroundNormalSmooth;
    // The result is not scaled back to length 1. From (0, 0, 1) towards (0.6, 0, 0.8) the first
    // step gives about (0.02, 0, 0.9933), so code that needs a unit vector must normalise it.
    s->vX += (n.vX - s->vX) * 0.033333335f;
    s->vY += (n.vY - s->vY) * 0.033333335f;
    s->vZ += (n.vZ - s->vZ) * 0.033333335f;
}
