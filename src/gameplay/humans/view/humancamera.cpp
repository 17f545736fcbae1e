// The human camera (see humancamera.h): the modes' pictures, the orbit with its free-direction
// search and push-out, the camera list walk and the offers to the camera choice. The tick's run
// (Run) changes the camera; the frame's run (Flow-DrawInterpolate) computes on a copy.
#include "gameplay/humans/view/humancamera.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "app/flow.h"
#include "app/input.h"
#include "app/tasktypedesc.h"
#include "base/error.h"
#include "base/qreference.h"
#include "game/game.h"
#include "game/gameservices.h"
#include "game/gameslots.h"
#include "gameplay/humans/human.h"
#include "gameplay/humans/view/humanview.h"
#include "gameplay/objects/level/levelflow.h"
#include "platform/win32/win32_system.h"
#include "render/display.h"
#include "render/meshmethods.h"
#include "script/script.h"
#include "world/viewport.h"
#include "world/world.h"
#include "world/worldquery.h"

// Follows one human from a shared list and turns its answer to the camera info event into a
// position, an orientation and a field of view, which it offers to a camera choice. The tick run
// asks the target, compares the mode with the last one, runs the entry actions of a new mode and
// stores both the picture and the orbit state. The frame run repeats the calculation on copies,
// lends its result to the camera for the offer and then restores the tick's values. Registration
// has to come first, because without a registered type no camera is created.
#define HUMANCAMERA_PI 3.14159265358979f
// Elevation is positive above the body's horizontal plane. Both limits stay short of 90 degrees,
// where the azimuth would lose its meaning.
#define HUMANCAMERA_MIN_ELEVATION -1.2426745f  // -71.2 degrees
#define HUMANCAMERA_MAX_ELEVATION 1.553343f    // 89 degrees
// Serves both as the length of a heading spline and as the age after which a new one replaces it.
#define HUMANCAMERA_SPLINE_MS 500

// State shared by all cameras of the program. eType stays undefined until registration, and the
// game camera is held as a reference so that its task can go away without leaving a stale pointer
// here.
static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
    uint16 eInfo = QTASK_MAX_EVENTS;
    QReference* ptGameCameraRef = nullptr;
    HumanCameraClock pfClock = nullptr;
    uint16 eWater = QTASK_TYPE_UNDEFINED;
} humancamera;

uint16 HumanCamera_GetTaskType(void) { return humancamera.eType; }
uint16 HumanCamera_GetInfoEvent(void) { return humancamera.eInfo; }

// The type must match exactly. Null, another type or an unregistered camera type gives null, which
// lets the public getters below take any task.
static HumanCamera* HumanCamera_Of(QTask* ptQTask) {
    return ptQTask && humancamera.eType != QTASK_TYPE_UNDEFINED && QTask_GetType(ptQTask) == humancamera.eType
               ? reinterpret_cast<HumanCamera*>(ptQTask)
               : nullptr;
}

static QTask* HumanCamera_RefTask(QReference* ptRef) {
    return ptRef ? static_cast<QTask*>(QReference_GetObjectOrNull(ptRef)) : nullptr;
}

// A clock that replaces the system tick count must also count milliseconds, because the heading
// spline measures its duration in them.
static int64 HumanCamera_Now(void) {
    return humancamera.pfClock ? humancamera.pfClock() : (int64)GetTickCount64();
}
void HumanCamera_SetClock(HumanCameraClock pfClock) { humancamera.pfClock = pfClock; }

// No mission computer screen exists in this program yet: nothing covers the picture.
int HumanCamera_IsComputerOpen(void) { return 0; }

/*
==============================================================================
CAMERA LIST
==============================================================================
*/
// The list is the humans' follow table; the camera walks its first 128 entries only, so a human
// created while 128 entries are in use is never followed.
static int32 HumanCamera_ListSize(void) {
    const int32 n = Human_GetFollowCameraCount();
    return n < HUMANCAMERA_LIST_SIZE ? n : HUMANCAMERA_LIST_SIZE;
}

static void HumanCamera_ReleaseTarget(HumanCamera* c) {
    QReference_DeleteAndClear(&c->ptTargetRef, &QTask_tQTaskRefMemPool);
}

// Tries the entries from nFrom on in steps of nStep (modulo 128, at most 128 of them); the first
// in use becomes the target. 0 when none is in use.
static int HumanCamera_SelectFrom(HumanCamera* c, int32 nFrom, int32 nStep) {
    // The old target is released before the search, so a failed search leaves the camera without a
    // target while nHumanIndex keeps its old value.
    HumanCamera_ReleaseTarget(c);
    const int32 nSize = HumanCamera_ListSize();
    for (int32 i = 0; i < HUMANCAMERA_LIST_SIZE; i++) {
        // The remainder of a negative number is negative in C++, hence the added size. Stepping
        // back from index 0 starts at -1, which becomes 127; with three humans listed, the entries
        // 127 to 3 are skipped and index 2 is chosen.
        const int32 n = ((nFrom + nStep * i) % HUMANCAMERA_LIST_SIZE + HUMANCAMERA_LIST_SIZE) % HUMANCAMERA_LIST_SIZE;
        if (n >= nSize) continue;
        QTask* ptHuman = Human_GetFollowCameraHuman(n);
        if (!ptHuman) continue;
        c->ptTargetRef = QTaskRef_New(ptHuman, __FILE__, __LINE__);
        c->nHumanIndex = n;
        return 1;
    }
    return 0;
}

// The search begins one past the current index and reaches the current one last, so a lone human
// is simply selected again.
void HumanCamera_SelectNextHuman(HumanCamera* c) { HumanCamera_SelectFrom(c, c->nHumanIndex + 1, 1); }
void HumanCamera_SelectPreviousHuman(HumanCamera* c) { HumanCamera_SelectFrom(c, c->nHumanIndex - 1, -1); }

// Makes a listed human both the target and the attached human. Null or an unlisted human returns 0
// before anything is changed. Stepping through the list later replaces only the target, so the
// attached reference and index still name this human.
int HumanCamera_AttachToHuman(HumanCamera* c, QTask* ptHuman) {
    const int32 nSize = HumanCamera_ListSize();
    int32 n = 0;
    while (n < nSize && (!ptHuman || Human_GetFollowCameraHuman(n) != ptHuman)) n++;
    // A human outside the list cannot be followed; the camera keeps what it follows.
    if (n >= nSize) return 0;
    // A negative duration means there is no spline, so the follow orbit starts at the new body's
    // heading instead of blending over from the previous human's.
    c->tOrbit.tHeadingSpline.nDuration = -1;
    HumanCamera_ReleaseTarget(c);
    QReference_DeleteAndClear(&c->ptAttachedRef, &QTask_tQTaskRefMemPool);
    c->ptTargetRef = QTaskRef_New(ptHuman, __FILE__, __LINE__);
    c->ptAttachedRef = QTaskRef_New(ptHuman, __FILE__, __LINE__);
    c->nHumanIndex = c->nAttachedIndex = n;
    return 1;
}

/*
==============================================================================
PICTURES
==============================================================================
*/
// A human orientation (right, forward, up) as the renderer's (right, -up, forward).
static void HumanCamera_ToRenderer(Matrix3* ptOut, const Matrix3* ptView) {
    Math_MatrixRotateX(ptOut, ptView, -HUMANCAMERA_PI * 0.5f);
}

// Builds forward, right and up by cross products with the world's up axis and hands them to the
// renderer conversion as matrix columns. The subtraction is done in double and only the difference
// is narrowed to float.
static void HumanCamera_LookAt(Matrix3* ptOut, const Vector3d& tFrom, const Vector3d& tTo) {
    Vector3 F = {(float)(tTo.vX - tFrom.vX), (float)(tTo.vY - tFrom.vY), (float)(tTo.vZ - tFrom.vZ)};
    // A target straight above or below would make the cross product with up zero. Forward then
    // becomes +Y, which gives right (1, 0, 0) and up (0, 0, 1).
    if (tTo.vX == tFrom.vX && tTo.vY == tFrom.vY) F = Vector3{0, 1, 0};
    float l = sqrtf(F.vX * F.vX + F.vY * F.vY + F.vZ * F.vZ);
    if (l > 0.0f) F = Vector3{F.vX / l, F.vY / l, F.vZ / l};
    Vector3 R = {F.vY, -F.vX, 0.0f};  // F x (0, 0, 1)
    l = sqrtf(R.vX * R.vX + R.vY * R.vY);
    if (l > 0.0f) R = Vector3{R.vX / l, R.vY / l, 0.0f};
    Vector3 U = {R.vY * F.vZ - R.vZ * F.vY, R.vZ * F.vX - R.vX * F.vZ, R.vX * F.vY - R.vY * F.vX};
    l = sqrtf(U.vX * U.vX + U.vY * U.vY + U.vZ * U.vZ);
    if (l > 0.0f) U = Vector3{U.vX / l, U.vY / l, U.vZ / l};
    Matrix3 M = {{R.vX, F.vX, U.vX, R.vY, F.vY, U.vY, R.vZ, F.vZ, U.vZ}, 0};
    HumanCamera_ToRenderer(ptOut, &M);
}

// The matrix is stored row by row with the axes as its columns, so this takes a vector from the
// body frame to world axes.
static Vector3 HumanCamera_Mul(const Matrix3& M, const Vector3& v) {
    const float* m = M.avM;
    return Vector3{m[0] * v.vX + m[1] * v.vY + m[2] * v.vZ, m[3] * v.vX + m[4] * v.vY + m[5] * v.vZ,
                   m[6] * v.vX + m[7] * v.vY + m[8] * v.vZ};
}

static float HumanCamera_Clamp(float x, float a, float b) { return x < a ? a : x > b ? b : x; }

// What the picture of a run produces.
struct HumanCameraPicture {
    // Callers fill the picture with the camera's current values first, so whatever a mode leaves
    // untouched stays as it was.
    Vector3d tPos;
    Matrix3 tOrientation;
    float vFOV;
};

static void HumanCamera_EyePicture(const HumanCameraInfo& I, HumanCameraOrbit* o, HumanCameraPicture* p) {
    // The smoothed position is set along with the picture, so a later fixed orbit starts its
    // height filter at the eyes.
    p->tPos = o->tSmoothPos = I.tEyePos;
    HumanCamera_ToRenderer(&p->tOrientation, &I.tViewOrientation);
    p->vFOV = I.vViewFOV;
}

// Places the camera behind the smoothed eye point, against the forward column of the orbit
// rotation, and turns that offset with the body.
static void HumanCamera_FixedOrbitPicture(const HumanCameraInfo& I, HumanCameraOrbit* o, HumanCameraPicture* p) {
    Matrix3 R;
    Math_MatrixRotation(&R, o->vElevation, 0.0f, o->vAzimuth);
    const Vector3 tLocal = {-o->vOrbitDistance * R.avM[1], -o->vOrbitDistance * R.avM[4], -o->vOrbitDistance * R.avM[7]};
    const Vector3 w = HumanCamera_Mul(I.tBodyOrientation, tLocal);
    // X and Y follow the eyes at once, while the height takes only 5 percent of the new value per
    // run. If the eyes rise by 100 units, the smoothed height rises by 5 in the first run and by
    // 9.75 after the second.
    o->tSmoothPos = Vector3d{I.tEyePos.vX, I.tEyePos.vY, 0.05 * I.tEyePos.vZ + 0.95 * o->tSmoothPos.vZ};
    p->tPos = Vector3d{o->tSmoothPos.vX + w.vX, o->tSmoothPos.vY + w.vY, o->tSmoothPos.vZ + w.vZ};
    HumanCamera_LookAt(&p->tOrientation, p->tPos, o->tSmoothPos);
    p->vFOV = 1.0f;
}

// The orbit direction in world axes for an elevation and an azimuth in the body frame.
static Vector3 HumanCamera_OrbitDirection(const Matrix3& B, float e, float a) {
    // Azimuth 0 points to the body's right, a quarter turn to its front and minus a quarter turn
    // to its back.
    return HumanCamera_Mul(B, Vector3{cosf(e) * cosf(a), cosf(e) * sinf(a), sinf(e)});
}

static int HumanCamera_IsWater(QTask* ptQTask) {
    // The type is looked up on first use and again once the cached one is no longer in use, so the
    // water type may be registered after the camera.
    if (humancamera.eWater == QTASK_TYPE_UNDEFINED || !QTaskType_IsUsed(humancamera.eWater))
        humancamera.eWater = QTaskType_Find("Water");
    return ptQTask && humancamera.eWater != QTASK_TYPE_UNDEFINED &&
           QTask_IsQTaskTypeDerived(QTask_GetType(ptQTask), humancamera.eWater);
}

// Traces run in the world the human's model belongs to; the current world serves only when the
// target is no human or has no world.
static World* HumanCamera_World(QTask* ptTarget) {
    Human* h = Human_From(ptTarget);
    return h && h->tBoneDynCubeObj.tModelObj.ptWorld ? h->tBoneDynCubeObj.tModelObj.ptWorld : World_ptCurrentWorld;
}

// Entering an orbit: the first free direction of the search table, else the farthest hit.
static void HumanCamera_OrbitStart(const HumanCameraInfo& I, QTask* ptTarget, HumanCameraOrbit* o, float* pvFOV) {
    // The order is the preference: about 33, 11 and 0 degrees, then steeply above at 56 and 78,
    // and last from below at -22, -45 and -67.
    static const float avElevation[8] = {0.5825037f, 0.1941679f, 0.0f, 0.9708394f,
                                         1.3591752f, -0.3883358f, -0.7766715f, -1.1650074f};
    o->vOrbitDistance = HUMANCAMERA_ORBIT_MIN;
    o->vMaxOrbitDistance = HUMANCAMERA_ORBIT_MAX;
    o->vElevation = o->vAzimuth = 0.0f;
    *pvFOV = 1.0f;
    // The trace reaches 2048 units beyond the largest orbit distance, so a direction counts as
    // free only with that much clearance behind the camera.
    const float R = o->vMaxOrbitDistance + 2048.0f;
    float e0 = 0.0f, a0 = -HUMANCAMERA_PI, d0 = 0.0f;
    World* ptWorld = HumanCamera_World(ptTarget);
    WorldFilterRecord tFilter{1, ptTarget};
    for (float e : avElevation) {
        for (int32 k = 0; k < 8; k++) {
            // The first try is behind the body, followed by steps of 45 degrees: k = 2 is its
            // right, k = 4 its front and k = 6 its left. With eight elevations this makes at most
            // 64 traces.
            const float a = -HUMANCAMERA_PI * 0.5f + (float)k * HUMANCAMERA_PI * 0.25f;
            const Vector3 d = HumanCamera_OrbitDirection(I.tBodyOrientation, e, a);
            const Vector3d tEnd = {I.tEyePos.vX + R * d.vX, I.tEyePos.vY + R * d.vY, I.tEyePos.vZ + R * d.vZ};
            TraceResult tHit;
            // A cleared result reads as no hit, so without a world the very first direction is
            // taken.
            memset(&tHit, 0, sizeof(tHit));
            if (ptWorld)
                World_TraceLines(ptWorld, &I.tEyePos, &tEnd, &tHit, 1,
                                 ObjectEvents_GetEvent(OBJECTEVENT_OBJECT_COLLISION_EVALUATE), &tFilter, 0xFFFFFFFFu);
            // Water does not block a direction above the horizontal, but at or below it a water
            // hit counts like any other.
            if (!tHit.isHit || (e > 0.0f && HumanCamera_IsWater(tHit.ptHitTask))) {
                o->vElevation = e, o->vAzimuth = a;
                o->vOrbitDistance = R - 2048.0f;
                return;
            }
            // The comparison is strict, so among equally distant hits the earlier and preferred
            // direction wins.
            if ((float)tHit.vDistance > d0) e0 = e, a0 = a, d0 = (float)tHit.vDistance;
        }
    }
    o->vElevation = e0, o->vAzimuth = a0;
    // The clearance is taken off the farthest hit as well: a hit at 3000 units gives a distance of
    // 952, and one nearer than 2048 puts the camera at the eyes.
    o->vOrbitDistance = d0 - 2048.0f > 0.0f ? d0 - 2048.0f : 0.0f;
}

// The twelve vertex directions of an icosahedron.
static const float humancamera_avIcosahedron[12][3] = {
    {0, 0.525731f, 0.850651f},  {0, 0.525731f, -0.850651f},  {0, -0.525731f, 0.850651f},  {0, -0.525731f, -0.850651f},
    {0.850651f, 0, 0.525731f},  {0.850651f, 0, -0.525731f},  {-0.850651f, 0, 0.525731f},  {-0.850651f, 0, -0.525731f},
    {0.525731f, 0.850651f, 0},  {0.525731f, -0.850651f, 0},  {-0.525731f, 0.850651f, 0},  {-0.525731f, -0.850651f, 0},
};

// Pushes a point out of what the twelve lines around it meet; 1 when a task other than the target
// was among the hits.
static int HumanCamera_PushOut(World* ptWorld, QTask* ptTarget, Vector3d* ptPos) {
    Vector3d atStart[12], atEnd[12];
    TraceResult atHit[12];
    for (int32 i = 0; i < 12; i++) {
        atStart[i] = *ptPos;
        // The directions have unit length, so each line ends exactly HUMANCAMERA_PUSH_LENGTH from
        // the point.
        atEnd[i] = Vector3d{ptPos->vX + humancamera_avIcosahedron[i][0] * HUMANCAMERA_PUSH_LENGTH,
                            ptPos->vY + humancamera_avIcosahedron[i][1] * HUMANCAMERA_PUSH_LENGTH,
                            ptPos->vZ + humancamera_avIcosahedron[i][2] * HUMANCAMERA_PUSH_LENGTH};
    }
    memset(atHit, 0, sizeof(atHit));
    if (!ptWorld) return 0;
    // No filter is passed here, so the target itself can be hit. It then pushes the point like a
    // wall but is not reported as foreign.
    World_TraceLines(ptWorld, atStart, atEnd, atHit, 12, WORLD_NO_FILTER_EVENT, nullptr, 0xFFFFFFFFu);
    Vector3 s = {0, 0, 0};
    int32 nHits = 0;
    int isForeign = 0;
    for (const TraceResult& r : atHit) {
        if (!r.isHit) continue;
        // The unused rest of the line is the push along the surface normal, so nearer surfaces
        // push harder.
        const float f = HUMANCAMERA_PUSH_LENGTH - (float)r.vDistance;
        s.vX += f * r.tNormal.vX, s.vY += f * r.tNormal.vY, s.vZ += f * r.tNormal.vZ;
        nHits++;
        if (r.ptHitTask != ptTarget) isForeign = 1;
    }
    // The pushes are averaged, not summed, so that several lines meeting one wall do not multiply
    // its effect. Two hits on the same wall with 100 and 60 units left move the point by 80.
    if (nHits > 0) ptPos->vX += s.vX / nHits, ptPos->vY += s.vY / nHits, ptPos->vZ += s.vZ / nHits;
    return isForeign;
}

// Turns the orbit by the limited input, pushes the resulting position out of obstacles and derives
// the orbit values again from where the camera ended up. The next step thus continues from the
// pushed position and not from one inside a wall.
static void HumanCamera_OrbitStep(const HumanCameraInfo& I, QTask* ptTarget, HumanCameraOrbit* o, float v, float h,
                                  HumanCameraPicture* p) {
    v = HumanCamera_Clamp(v, -HUMANCAMERA_TURN_LIMIT, HUMANCAMERA_TURN_LIMIT);
    h = HumanCamera_Clamp(h, -HUMANCAMERA_TURN_LIMIT, HUMANCAMERA_TURN_LIMIT);
    o->vElevation = HumanCamera_Clamp(o->vElevation - v, HUMANCAMERA_MIN_ELEVATION, HUMANCAMERA_MAX_ELEVATION);
    o->vAzimuth += h;
    const Vector3 d = HumanCamera_OrbitDirection(I.tBodyOrientation, o->vElevation, o->vAzimuth);
    p->tPos = Vector3d{I.tEyePos.vX + o->vOrbitDistance * d.vX, I.tEyePos.vY + o->vOrbitDistance * d.vY,
                       I.tEyePos.vZ + o->vOrbitDistance * d.vZ};
    const int isForeign = HumanCamera_PushOut(HumanCamera_World(ptTarget), ptTarget, &p->tPos);
    // The orbit values read back from the pushed position, in the body frame.
    const Vector3 w = {(float)(p->tPos.vX - I.tEyePos.vX), (float)(p->tPos.vY - I.tEyePos.vY),
                       (float)(p->tPos.vZ - I.tEyePos.vZ)};
    // Multiplying by the transposed matrix undoes the body rotation, since the inverse of a
    // rotation is its transpose.
    const float* B = I.tBodyOrientation.avM;
    const Vector3 b = {B[0] * w.vX + B[3] * w.vY + B[6] * w.vZ, B[1] * w.vX + B[4] * w.vY + B[7] * w.vZ,
                       B[2] * w.vX + B[5] * w.vY + B[8] * w.vZ};
    const float l = sqrtf(b.vX * b.vX + b.vY * b.vY + b.vZ * b.vZ);
    // With the camera exactly on the eyes there is no direction to read, so the previous angles
    // are kept and the division by zero is avoided.
    if (l > 0.0f) {
        o->vAzimuth = atan2f(b.vY, b.vX);
        // Rounding can carry the quotient slightly past 1, for which asinf returns NaN.
        o->vElevation = asinf(HumanCamera_Clamp(b.vZ / l, -1.0f, 1.0f));
    }
    o->vOrbitDistance = l < o->vMaxOrbitDistance ? l : o->vMaxOrbitDistance;
    HumanCamera_LookAt(&p->tOrientation, p->tPos, I.tEyePos);
    // The distance recovers by HUMANCAMERA_GROW per step, up to the maximum, and only while
    // nothing but the target is near. The picture is already computed, so the growth shows from
    // the next step on.
    if (!isForeign)
        o->vOrbitDistance = o->vOrbitDistance + HUMANCAMERA_GROW < o->vMaxOrbitDistance
                                ? o->vOrbitDistance + HUMANCAMERA_GROW
                                : o->vMaxOrbitDistance;
}

// The look motion of the first input port this tick (vertical, horizontal).
static void HumanCamera_LookInput(float* pv, float* ph) {
    const InputPort* ptPort = InputPort_Get(0);
    *pv = ptPort ? ptPort->tRecord.vY * HUMANCAMERA_LOOK_RATE : 0.0f;
    *ph = ptPort ? ptPort->tRecord.vX * HUMANCAMERA_LOOK_RATE : 0.0f;
}

// Brings an angle into the range from -pi up to but not including pi, so a difference of 1.5 pi
// becomes -0.5 pi, the shorter way round.
static float HumanCamera_Wrap(float d) {
    while (d >= HUMANCAMERA_PI) d -= 2.0f * HUMANCAMERA_PI;
    while (d < -HUMANCAMERA_PI) d += 2.0f * HUMANCAMERA_PI;
    return d;
}

// The spline's value at a time: before its start and after its end extrapolated along the slope.
static float HumanCamera_SplineValue(const HumanCameraSpline& s, int64 nNow) {
    // The subtraction is done on 64-bit integers before the narrowing, because a large absolute
    // time would lose its milliseconds in a float.
    const float t = (float)(nNow - s.nStart);
    const float T = (float)s.nDuration;
    if (t <= 0.0f || T <= 0.0f) return s.vFrom + s.vFromSlope * t;
    if (t >= T) return s.vTo + s.vToSlope * (t - T);
    const float u = t / T, u2 = u * u, u3 = u2 * u;
    // A cubic Hermite curve: u = 0 gives vFrom and u = 1 gives vTo. The slopes are per millisecond
    // and are therefore scaled by the duration.
    return (2 * u3 - 3 * u2 + 1) * s.vFrom + (u3 - 2 * u2 + u) * T * s.vFromSlope + (-2 * u3 + 3 * u2) * s.vTo +
           (u3 - u2) * T * s.vToSlope;
}

// The derivative of the spline value per millisecond, constant outside the curve. A replacement
// spline starts with it so that the turning speed does not jump.
static float HumanCamera_SplineSlope(const HumanCameraSpline& s, int64 nNow) {
    const float t = (float)(nNow - s.nStart), T = (float)s.nDuration;
    if (t <= 0.0f || T <= 0.0f) return s.vFromSlope;
    if (t >= T) return s.vToSlope;
    const float u = t / T, u2 = u * u;
    return ((6 * u2 - 6 * u) * s.vFrom + (3 * u2 - 4 * u + 1) * T * s.vFromSlope + (-6 * u2 + 6 * u) * s.vTo) / T +
           (3 * u2 - 2 * u) * s.vToSlope;
}

// Mode 7: the body heading smoothed through a spline of program time (pictures only), then the
// orbit swung towards the back of the body.
static void HumanCamera_FollowOrbitStep(HumanCameraInfo I, QTask* ptTarget, HumanCameraOrbit* o,
                                        HumanCameraPicture* p) {
    // The info comes by value because its body orientation is overwritten below with the smoothed
    // heading.
    float v, hLook;
    HumanCamera_LookInput(&v, &hLook);
    Human* ptHuman = Human_From(ptTarget);
    // A living human's camera covers a quarter of the remaining angle to the back in each step,
    // before the turn limit applies: from azimuth 0 that is about -0.39 radians. For a dead human
    // the horizontal look input steers instead, while the vertical input counts in both cases.
    float h = ptHuman && ptHuman->isDead ? hLook : HumanCamera_Wrap(-HUMANCAMERA_PI * 0.5f - o->vAzimuth) * 0.25f;
    float vA, vB, vG;
    Math_MatrixToAngles(&I.tBodyOrientation, &vA, &vB, &vG);
    // The half turn taken off here is added back when the matrix is rebuilt, so the spline and
    // vSmoothHeading both hold the shifted angle.
    float vHeading = vG - HUMANCAMERA_PI;
    const int64 nNow = HumanCamera_Now();
    HumanCameraSpline& s = o->tHeadingSpline;
    int isKept = 0;
    if (s.nDuration >= 0) {
        const float vNow = HumanCamera_SplineValue(s, nNow);
        // A spline lives on while it is at most 500 ms old and its value lies within 0.157
        // radians, or 9 degrees, of the real heading.
        isKept = nNow - s.nStart <= HUMANCAMERA_SPLINE_MS &&
                 fabsf(HumanCamera_Wrap(vNow - vHeading)) <= 0.15707964f;
    }
    if (!isKept) {
        if (s.nDuration < 0) {
            o->vSmoothHeading = vHeading;
            // The first spline is constant at the current heading, so entering the mode causes no
            // swing.
            s = HumanCameraSpline{nNow, HUMANCAMERA_SPLINE_MS, vHeading, 0.0f, vHeading, 0.0f};
        } else {
            // The new end is the equivalent of the heading nearest to the last smoothed value.
            // From 3.1 to -3.1 the wrapped difference is about 0.083, so the end becomes 3.183 and
            // the camera does not turn almost a full circle.
            const float vTo = o->vSmoothHeading + HumanCamera_Wrap(vHeading - o->vSmoothHeading);
            const float vFrom = HumanCamera_SplineValue(s, nNow), vFromSlope = HumanCamera_SplineSlope(s, nNow);
            // The end slope, a thousandth of the remaining angle per millisecond, keeps the
            // heading moving if it is read after the spline's end.
            s = HumanCameraSpline{nNow, HUMANCAMERA_SPLINE_MS, vFrom, vFromSlope, vTo, (vTo - o->vSmoothHeading) * 0.001f};
        }
    }
    const float vSmooth = HumanCamera_SplineValue(s, nNow);
    Math_MatrixRotation(&I.tBodyOrientation, vA, vB, vSmooth + HUMANCAMERA_PI);
    o->vSmoothHeading = vSmooth;
    HumanCamera_OrbitStep(I, ptTarget, o, v, h, p);
}

// The picture of a mode; 0 for a mode that computes none (the last picture stands).
static int HumanCamera_Picture(HumanCamera* c, QTask* ptTarget, const HumanCameraInfo& I, int isChanged,
                               HumanCameraOrbit* o, HumanCameraPicture* p) {
    float v, h;
    switch (I.eMode) {
        case HUMANCAMERA_MODE_EYES:
            if (isChanged) o->vOrbitDistance = 0.0f;
            HumanCamera_EyePicture(I, o, p);
            return 1;
        case HUMANCAMERA_MODE_FIXED_ORBIT:
            if (isChanged) o->vOrbitDistance = HUMANCAMERA_ORBIT_MIN, o->vElevation = o->vAzimuth = 0.0f;
            // The orbit state is shared between the modes, so the values are brought into this
            // mode's ranges on each run. Its elevation may go down to -89 degrees, lower than the
            // steered orbit allows.
            o->vOrbitDistance = HumanCamera_Clamp(o->vOrbitDistance, HUMANCAMERA_ORBIT_MIN, HUMANCAMERA_ORBIT_FAR);
            o->vElevation = HumanCamera_Clamp(o->vElevation, -HUMANCAMERA_MAX_ELEVATION, HUMANCAMERA_MAX_ELEVATION);
            HumanCamera_FixedOrbitPicture(I, o, p);
            return 1;
        case HUMANCAMERA_MODE_STEERED_ORBIT:
        case HUMANCAMERA_MODE_DEATH_ORBIT:
            if (isChanged) {
                HumanCamera_OrbitStart(I, ptTarget, o, &p->vFOV);
                if (I.eMode == HUMANCAMERA_MODE_DEATH_ORBIT) o->nCameraFlags |= 1u;
            }
            p->vFOV = 1.0f;
            // The death orbit holds still for its first run while the killer is shown.
            if (I.eMode == HUMANCAMERA_MODE_DEATH_ORBIT && (o->nCameraFlags & 1u)) {
                // The flag is set on entry and consumed in the same run. That first picture uses
                // the found direction without input or push-out, and the next tick continues with
                // the normal orbit step.
                o->nCameraFlags &= ~1u;
                const Vector3 d = HumanCamera_OrbitDirection(I.tBodyOrientation, o->vElevation, o->vAzimuth);
                p->tPos = Vector3d{I.tEyePos.vX + o->vOrbitDistance * d.vX, I.tEyePos.vY + o->vOrbitDistance * d.vY,
                                   I.tEyePos.vZ + o->vOrbitDistance * d.vZ};
                HumanCamera_LookAt(&p->tOrientation, p->tPos, I.tEyePos);
                return 1;
            }
            HumanCamera_LookInput(&v, &h);
            HumanCamera_OrbitStep(I, ptTarget, o, v, h, p);
            return 1;
        case HUMANCAMERA_MODE_EYES_NO_MODEL:
            // Unlike the plain eye mode, this one leaves the orbit distance alone, and the tick
            // does not mark it as first person.
            HumanCamera_EyePicture(I, o, p);
            return 1;
        case HUMANCAMERA_MODE_VIEW_PICTURE: {
            Human* ptHuman = Human_From(ptTarget);
            const HumanView* ptView = ptHuman ? HumanView_FromHuman(ptHuman) : nullptr;
            // A target that is no human or has no view yields no picture, so the previous one
            // stays.
            if (!ptView) return 0;
            p->tPos = ptView->tPos;
            HumanCamera_ToRenderer(&p->tOrientation, &ptView->tOrientation);
            p->vFOV = ptView->vFOV;
            return 1;
        }
        case HUMANCAMERA_MODE_FOLLOW_ORBIT:
            if (isChanged) {
                HumanCamera_OrbitStart(I, ptTarget, o, &p->vFOV);
                o->tHeadingSpline.nDuration = -1;
            }
            p->vFOV = 1.0f;
            HumanCamera_FollowOrbitStep(I, ptTarget, o, p);
            return 1;
        default:
            (void)c;
            return 0;
    }
}

static void HumanCamera_Offer(HumanCamera* c, float vModelFOV) {
    // A camera without a choice still follows its target, but it offers nothing and leaves the
    // first-person zoom untouched.
    if (!c->ptCameraChoice) return;
    Camera_OfferCandidate(c->ptCameraChoice, (int32)Display_GetFrameCount(), &c->tPos, &c->tOrientation, c->vFOV, 1.0f,
                          HUMANCAMERA_PRIORITY, &c->tQTask, LevelFlow_GetTimeOfDay(), c->isFirstPerson);
    MeshDraw_SetFirstPersonZoom(vModelFOV);
}

static QTask* HumanCamera_AskTarget(HumanCamera* c, HumanCameraInfo* ptInfo, int isFramePass) {
    QTask* ptTarget = HumanCamera_RefTask(c->ptTargetRef);
    if (!ptTarget) return nullptr;
    // Set before the event is triggered, so that the answer can tell a frame's question from a
    // tick's.
    ptInfo->isFramePass = isFramePass;
    QTask_TriggerOptionalQTaskEvent(ptTarget, humancamera.eInfo, ptInfo);
    return ptTarget;
}

// One tick: a missing target is replaced and nothing is offered in that run; otherwise the answer
// is fetched, the picture stored and then offered. The offer is made even when the mode computes
// no picture.
void HumanCamera_Run(HumanCamera* c) {
    QTask* ptTarget = HumanCamera_RefTask(c->ptTargetRef);
    if (!ptTarget) {
        // The followed human went: the first listed one is followed from the next run on.
        HumanCamera_SelectFrom(c, 0, 1);
        return;
    }
    HumanCamera_AskTarget(c, &c->tInfo, 0);
    // Must be compared before eLastMode is overwritten. Only the mode counts: a new target in the
    // same mode inherits the orbit as it is.
    const int isChanged = c->tInfo.eMode != c->eLastMode;
    c->eLastMode = c->tInfo.eMode;
    HumanCameraPicture p = {c->tPos, c->tOrientation, c->vFOV};
    if (HumanCamera_Picture(c, ptTarget, c->tInfo, isChanged, &c->tOrbit, &p)) {
        c->tPos = p.tPos;
        c->tOrientation = p.tOrientation;
        c->vFOV = p.vFOV;
        c->isFirstPerson = c->tInfo.eMode == HUMANCAMERA_MODE_EYES;
    }
    HumanCamera_Offer(c, c->tInfo.vModelFOV);
}

void HumanCamera_RunFrame(HumanCamera* c) {
    // The frame's answer goes into a copy, so the stored info, including the mode that
    // HumanCamera_GetMode returns, stays that of the tick.
    HumanCameraInfo tInfo = c->tInfo;
    QTask* ptTarget = HumanCamera_AskTarget(c, &tInfo, 1);
    if (!ptTarget) return;
    // The tick decides the mode and runs its entry actions; a frame of another mode keeps the
    // tick's picture.
    if (tInfo.eMode != c->eLastMode) {
        HumanCamera_Offer(c, c->tInfo.vModelFOV);
        return;
    }
    // Steering, push-out and a restarted heading spline act on this copy and are dropped
    // afterwards; otherwise the orbit would turn faster at higher frame rates.
    HumanCameraOrbit tOrbit = c->tOrbit;
    HumanCameraPicture p = {c->tPos, c->tOrientation, c->vFOV};
    HumanCamera_Picture(c, ptTarget, tInfo, 0, &tOrbit, &p);
    const Vector3d tPos = c->tPos;
    const Matrix3 tOrientation = c->tOrientation;
    const float vFOV = c->vFOV;
    // The offer reads the picture from the camera's own fields, so the frame's values are put
    // there for the duration of the call.
    c->tPos = p.tPos, c->tOrientation = p.tOrientation, c->vFOV = p.vFOV;
    HumanCamera_Offer(c, tInfo.vModelFOV);
    // The offer holds the frame's picture; the camera keeps the tick's.
    c->tPos = tPos, c->tOrientation = tOrientation, c->vFOV = vFOV;
}

/*
==============================================================================
HANDLERS
==============================================================================
*/
static void HumanCamera_CreateHandler(QTask* ptQTask, void* pxContext) {
    HumanCamera* c = reinterpret_cast<HumanCamera*>(ptQTask);
    Matrix3_Identity(&c->tOrientation);
    c->tOrientation.nCount = 0;
    c->vFOV = 1.0f;
    // A duration of 0 would count as an existing spline; -1 makes the follow orbit begin a fresh
    // one.
    c->tOrbit.tHeadingSpline.nDuration = -1;
    // The context is the choice that HumanCamera_New passes on; it may be null.
    c->ptCameraChoice = static_cast<CameraChoice*>(pxContext);
    Flow_AddDrawInterpolate(ptQTask);
}

static void HumanCamera_RunHandler(QTask* ptQTask) { HumanCamera_Run(reinterpret_cast<HumanCamera*>(ptQTask)); }

static void HumanCamera_DrawInterpolateHandler(QTask* ptQTask) {
    HumanCamera_RunFrame(reinterpret_cast<HumanCamera*>(ptQTask));
}

// Gives back both human references and undoes the frame registration made on creation. The game
// camera reference is dropped only if it names this very task.
static void HumanCamera_DeleteHandler(QTask* ptQTask) {
    HumanCamera* c = reinterpret_cast<HumanCamera*>(ptQTask);
    HumanCamera_ReleaseTarget(c);
    QReference_DeleteAndClear(&c->ptAttachedRef, &QTask_tQTaskRefMemPool);
    Flow_RemoveDrawInterpolate(ptQTask);
    if (HumanCamera_RefTask(humancamera.ptGameCameraRef) == ptQTask)
        QReference_DeleteAndClear(&humancamera.ptGameCameraRef, &QTask_tQTaskRefMemPool);
}

HumanCamera* HumanCamera_New(QTask* ptParent, CameraChoice* ptChoice) {
    if (humancamera.eType == QTASK_TYPE_UNDEFINED) return nullptr;
    HumanCamera* c = reinterpret_cast<HumanCamera*>(QTask_New(ptParent, humancamera.eType, ptChoice, __FILE__, __LINE__));
    if (!c) return nullptr;
    // The first picture is offered before the first run.
    c->isFirstPerson = 0;
    // No answer has been received yet, so the model field of view is a fixed default and the
    // picture is the one set up on creation.
    HumanCamera_Offer(c, HUMANVIEW_OBJECT_FOV);
    return c;
}

// Without a player there is no camera: the level's scripted cameras stay the picture (a camera
// following the first listed human would outbid them).
QTask* HumanCamera_NewPlayerCamera(QTask* ptGame, QTask* ptPlayer) {
    if (!ptPlayer || !Human_IsHuman(ptPlayer)) return nullptr;
    // The choice belongs to the current game, so a camera created under another task gets none and
    // never offers a picture.
    CameraChoice* ptChoice = Game_ptGame && ptGame == &Game_ptGame->tQTask ? &Game_ptGame->tCamera : nullptr;
    HumanCamera* c = HumanCamera_New(ptGame, ptChoice);
    if (!c) return nullptr;
    // A player beyond the followed part of the list cannot be attached to, so the first listed
    // human is followed instead.
    if (!HumanCamera_AttachToHuman(c, ptPlayer)) HumanCamera_SelectFrom(c, 0, 1);
    HumanCamera_SetGameCamera(&c->tQTask);
    return &c->tQTask;
}

QTask* HumanCamera_GetGameCamera(void) { return HumanCamera_RefTask(humancamera.ptGameCameraRef); }

// The old reference is dropped first, so passing null or a task that is no human camera leaves the
// game without one.
void HumanCamera_SetGameCamera(QTask* ptCamera) {
    QReference_DeleteAndClear(&humancamera.ptGameCameraRef, &QTask_tQTaskRefMemPool);
    if (HumanCamera_Of(ptCamera)) humancamera.ptGameCameraRef = QTaskRef_New(ptCamera, __FILE__, __LINE__);
}

QTask* HumanCamera_GetTarget(QTask* ptCamera) {
    HumanCamera* c = HumanCamera_Of(ptCamera);
    return c ? HumanCamera_RefTask(c->ptTargetRef) : nullptr;
}
// A task that is no human camera gives 0, as does a camera whose stored mode is 0.
int32 HumanCamera_GetMode(QTask* ptCamera) {
    HumanCamera* c = HumanCamera_Of(ptCamera);
    return c ? c->tInfo.eMode : 0;
}
CameraChoice* HumanCamera_GetChoice(QTask* ptCamera) {
    HumanCamera* c = HumanCamera_Of(ptCamera);
    return c ? c->ptCameraChoice : nullptr;
}
void HumanCamera_ClearOrbitDistance(HumanCamera* c) { c->tOrbit.vOrbitDistance = 0.0f; }
void HumanCamera_ResetOrbit(HumanCamera* c) {
    c->tOrbit.vOrbitDistance = HUMANCAMERA_ORBIT_MIN;
    c->tOrbit.vElevation = c->tOrbit.vAzimuth = 0.0f;
}

/*
==============================================================================
REGISTRATION
==============================================================================
*/
static const GameSlots humancamera_tGameSlots = [] {
    // The slots start out empty and only the one for the player camera is filled. The table is
    // static because it is used again by address for the removal.
    GameSlots t = {};
    t.pfNewPlayerCamera = HumanCamera_NewPlayerCamera;
    return t;
}();

void HumanCamera_RegisterTaskType(void) {
    static const TaskTypeEvent atEvents[] = {{&humancamera.eInfo, "GetHumanCameraInfo", 1}};
    std::vector<QTaskHandlerRow> atRows = {
        {QTASK_EVENT_CREATE, HumanCamera_CreateHandler},
        {QTASK_EVENT_RUN, HumanCamera_RunHandler},
        {QTASK_EVENT_DELETE, HumanCamera_DeleteHandler},
    };
    const TaskTypeDesc tDesc = {"HumanCamera", (int32)sizeof(HumanCamera), QTask_GetBaseType(), TASKTYPEDESC_NONE,
                                atRows.data(), (int32)atRows.size(), TASKFILES_SAVE_NONE, nullptr,
                                TASKTYPEDESC_TABLE(atEvents)};
    // The type number must be known before the frame handler is linked to it and before the game
    // slot can create cameras.
    humancamera.eType = TaskTypeDesc_Register(&tDesc);
    // The root task's frame event exists once the Flow type is registered (not in every tool).
    const int32 eFrame = QTask_FindEvent("Flow-DrawInterpolate", 0);
    if (eFrame >= 0)
        QTask_LinkQTaskEventHandlerNoContext(humancamera.eType, (uint16)eFrame, HumanCamera_DrawInterpolateHandler,
                                             __FILE__, __LINE__);
    Game_InstallSlots(&humancamera_tGameSlots);
}

void HumanCamera_UnregisterTaskType(void) {
    // The slot goes first, so that the game can no longer ask for a camera whose type is about to
    // disappear. The cached event and water type are then reset, which makes the next registration
    // start afresh.
    Game_RemoveSlots(&humancamera_tGameSlots);
    QReference_DeleteAndClear(&humancamera.ptGameCameraRef, &QTask_tQTaskRefMemPool);
    TaskTypeDesc_Unregister(&humancamera.eType);
    humancamera.eInfo = QTASK_MAX_EVENTS;
    humancamera.eWater = QTASK_TYPE_UNDEFINED;
}
