// The animated camera and the free camera: their types, the animated camera's channels, keyframes,
// modes and recording keys. An object file makes an `AnimCam` without a viewport camera; such a
// camera offers itself to the game's camera choice (the game screen's viewport) while a game runs
// and to nothing otherwise, so it never writes through an empty pointer.
#include "gameplay/objects/editor/animcam.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "app/levelqtaskid.h"
#include "app/input.h"
#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "app/tasktypedesc.h"
#include "base/bytes.h"
#include "game/game.h"
#include "render/display.h"
#include "world/anim/animtask.h"
#include "world/qobj.h"
#include "world/viewport.h"

// Level task ids run from 0 to 4095; a target slot with an id outside that range counts as empty.
#define ANIMCAM_MAX_LEVEL_ID 4095
// Minus half pi in radians, which is -90 degrees.
#define ANIMCAM_QUARTER_TURN (-1.5707964f)
#define ANIMCAM_METRE 4096.0

// DirectInput key codes of the recording keys.
enum {
    ANIMCAM_KEY_1 = 0x02,  // 1 to 9 are 0x02 to 0x0A, 0 is 0x0B
    ANIMCAM_KEY_0 = 0x0B,
    ANIMCAM_KEY_E = 0x12,
    ANIMCAM_KEY_R = 0x13,
    ANIMCAM_KEY_A = 0x1E,
    ANIMCAM_KEY_F = 0x21,
    ANIMCAM_KEY_C = 0x2E,
    ANIMCAM_KEY_V = 0x2F,
    ANIMCAM_KEY_B = 0x30,
    ANIMCAM_KEY_N = 0x31,
    ANIMCAM_KEY_SPACE = 0x39,
    ANIMCAM_KEY_LCONTROL = 0x1D,
    ANIMCAM_KEY_RCONTROL = 0x9D,
    ANIMCAM_KEY_LSHIFT = 0x2A,
    ANIMCAM_KEY_RSHIFT = 0x36,
};

// Shared by both camera types of the file, which are registered and unregistered separately. Each
// number stays undefined until then, and the two Create functions test it.
static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
    uint16 eFreeType = QTASK_TYPE_UNDEFINED;
    ParamList* ptList = nullptr;
} animcam;

uint16 AnimCam_GetType(void) { return animcam.eType; }
uint16 FreeCamera_GetType(void) { return animcam.eFreeType; }

static AnimCam* AnimCam_Of(QTask* ptQTask) { return reinterpret_cast<AnimCam*>(ptQTask); }

// Indexed by the mode number, so the order must follow ANIMCAM_FLYBY to ANIMCAM_NONE.
static const char* const animcam_azModeName[] = {"Flyby", "Circle", "Aim", "Relative", "(None)"};

// One row for each channel, indexed by channel number. The order must match the ANIMCAM_CH_
// indices with which the handlers read and write the values, or a name and its range would
// describe another channel.
static const struct {
    const char* zName;
    float vSecond, vMin, vMax;
} animcam_atChannel[ANIMCAM_CHANNELS] = {
    {"SetMode", 0, 0, 4},
    {"ObjectA", 0, -1, 1000},
    {"ObjectB", 0, -1, 1000},
    {"DisplacementX", 1, -1e30f, 1e30f},
    {"DisplacementY", 1, -1e30f, 1e30f},
    {"DisplacementZ", 1, -1e30f, 1e30f},
    {"dDisplacementX", 1, -1e30f, 1e30f},
    {"dDisplacementY", 1, -1e30f, 1e30f},
    {"dDisplacementZ", 1, -1e30f, 1e30f},
    {"UpdateTargetFactor", 0, 0, 1},
    {"Alpha", 0, -360, 360},
    {"DeltaAlpha", 0, -360, 360},
    {"Beta", 0, -360, 360},
    {"Delta Beta", 0, -360, 360},
    {"Gamma", 0, -360, 360},
    {"Delta Gamma", 0, -360, 360},
    {"Radius", 1, 1, 1000},
    {"Delta Radius", 1, -1000, 1000},
    {"isLockAlpha", 0, 0, 1},
    {"isLockBeta", 0, 0, 1},
    {"isLockGamma", 0, 0, 1},
    {"MatrixMode", 0, 0, 100},
};

float AnimCam_GetChannelSecondValue(int32 nIndex) {
    // The cast turns a negative index into a very large one, so a single comparison refuses both
    // ends: -1 becomes 4294967295.
    if ((uint32)nIndex >= ANIMCAM_CHANNELS) return 0.0f;
    return animcam_atChannel[nIndex].vSecond;
}

/*
==============================================================================
OBJECTS AND OFFERS
==============================================================================
*/

// The camera target of a TargetID slot: 0 when the slot is -1 or out of 0..9, its level task id out
// of 0..4095 or naming no task, or the task answers no GetCameraTarget.
static int AnimCam_GetTarget(const AnimCam* c, int32 nSlot, CameraTargetRecord* ptRecord) {
    if ((uint32)nSlot >= ANIMCAM_TARGETS) return 0;
    int32 nId = c->anTargetID[nSlot];
    if (nId < 0 || nId > ANIMCAM_MAX_LEVEL_ID) return 0;
    QTask* ptTask = LevelQTaskID_GetTask(nId);
    if (!ptTask) return 0;
    // The handler is looked up by the task's type first, because a task without an answer to this
    // event cannot serve as a target.
    QTaskEventHandler pf = QTask_GetQTaskEventHandler(QTask_GetType(ptTask), QTASK_EVENT_GETCAMERATARGET);
    if (!pf) return 0;
    *ptRecord = CameraTargetRecord{};
    // The record starts with zeros and an identity orientation, so a target that fills in only its
    // position still gives a usable frame.
    Matrix3_Identity(&ptRecord->tOrientation);
    pf(ptTask, ptRecord);
    return 1;
}

// The camera choice an offer goes to: the camera's own, else the running game's.
static CameraChoice* AnimCam_CameraOf(CamTask* ptCamTask) {
    // Null when the camera has no choice of its own and no game runs; AnimCam_Offer then drops the
    // offer.
    if (ptCamTask->ptCamera) return ptCamTask->ptCamera;
    return Game_ptGame ? &Game_ptGame->tCamera : nullptr;
}

// Both camera types make their offers through here. The offer carries the current frame number, so
// it has to be made again in each frame in which the camera wants to be considered.
static void AnimCam_Offer(CamTask* ptCamTask, const Vector3d* ptPosition, const Matrix3* ptOrientation, float vFov,
                          float vPriority) {
    CameraChoice* ptCamera = AnimCam_CameraOf(ptCamTask);
    if (!ptCamera) return;
    Camera_OfferCandidate(ptCamera, (int32)Display_GetFrameCount(), ptPosition, ptOrientation, vFov, 1.0f, vPriority,
                          nullptr, 0.0f, 0);
}

// Row-by-row matrix times column vector. It takes a displacement from the matrix's own axes into
// world axes and keeps double precision for the result.
static Vector3d AnimCam_Apply(const Matrix3* m, const Vector3d* v) {
    const float* a = m->avM;
    return Vector3d{a[0] * v->vX + a[1] * v->vY + a[2] * v->vZ, a[3] * v->vX + a[4] * v->vY + a[5] * v->vZ,
                    a[6] * v->vX + a[7] * v->vY + a[8] * v->vZ};
}

static Vector3d AnimCam_Add(const Vector3d& a, const Vector3d& b) { return Vector3d{a.vX + b.vX, a.vY + b.vY, a.vZ + b.vZ}; }

// The camera convention: an object's frame (forward the second column) turned -90 degrees about X.
static void AnimCam_CameraFrame(Matrix3* ptOut, const Matrix3* ptObject) {
    Matrix3 tTurn;
    Math_MatrixRotationX(&tTurn, ANIMCAM_QUARTER_TURN);
    Matrix3_Mul(ptOut, ptObject, &tTurn);
}

/*
==============================================================================
MODES
==============================================================================
*/

static void AnimCam_Relative(AnimCam* c) {
    // Places the camera in the frame of object A. Without a usable object the frame is the
    // world's, with its origin at zero, so the displacement is then a plain world position.
    AnimCamState* s = &c->tState;
    CameraTargetRecord tTarget;
    Vector3d tPoint{0.0, 0.0, 0.0};
    Matrix3 tObject;
    Matrix3_Identity(&tObject);
    if (AnimCam_GetTarget(c, s->nObjectA, &tTarget)) {
        tPoint = tTarget.tPosition;
        tObject = tTarget.tOrientation;
    }
    AnimCam_CameraFrame(&c->tOrientation, &tObject);
    // The displacement is in the object's axes, not the camera's. For an unturned object, (0,
    // -4096, 0) puts the camera 1 m behind it, since forward is the second axis.
    c->tPosition = AnimCam_Add(tPoint, AnimCam_Apply(&tObject, &s->tDisplacement));
    c->vFov = 1.0f;
    // Added after the position is taken, so the first step shows the displacement as it was set.
    // The change is an amount per call and is not scaled by time.
    s->tDisplacement = AnimCam_Add(s->tDisplacement, s->tDisplacementChange);
}

// Scales a vector to length one. A zero length, or one that is not a number, returns 0 and leaves
// the vector unchanged, so callers put in a direction of their own.
static int AnimCam_Normalise(double* v) {
    double l = sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (!(l > 0.0)) return 0;
    for (int k = 0; k < 3; k++) v[k] /= l;
    return 1;
}

// Eye from object A (or the displacement), aim point from object B. A slot that is set but names
// no usable object keeps the last eye or aim point instead of leaving it undefined.
static void AnimCam_Aim(AnimCam* c) {
    AnimCamState* s = &c->tState;
    CameraTargetRecord tTarget;
    // Starting from the present position is what keeps the last eye when object A is set but
    // cannot be found.
    Vector3d tEye = c->tPosition;
    int isEyeFromObject = 0;
    // Without an object A the displacement is the eye itself in world coordinates, so it must not
    // be added again further down; isEyeFromObject stays 0 for that reason.
    if (s->nObjectA < 0) {
        tEye = s->tDisplacement;
    } else if (AnimCam_GetTarget(c, s->nObjectA, &tTarget)) {
        tEye = tTarget.tPosition;
        isEyeFromObject = 1;
    }
    // While the lock is off, the stored eye is refreshed on each step. Turning the lock on
    // therefore freezes the eye of the last unlocked step. A lock that is on before anything was
    // stored takes one eye first and then holds it.
    if (!(s->aisLock[0] && s->isEyeStored)) {
        s->tStoredEye = tEye;
        s->isEyeStored = 1;
    } else {
        tEye = s->tStoredEye;
    }
    // The aim point follows the same pattern as the eye: last value, object B if it is usable,
    // then the second lock.
    Vector3d tAim = c->tLastAim;
    if (AnimCam_GetTarget(c, s->nObjectB, &tTarget)) tAim = tTarget.tPosition;
    if (!(s->aisLock[1] && s->isAimStored)) {
        s->tStoredAim = tAim;
        s->isAimStored = 1;
    } else {
        tAim = s->tStoredAim;
    }
    c->tLastAim = tAim;

    double d[3] = {tAim.vX - tEye.vX, tAim.vY - tEye.vY, tAim.vZ - tEye.vZ};
    // Eye and aim at the same point give no direction, so the camera looks along the world's x
    // axis.
    if (!AnimCam_Normalise(d)) d[0] = 1.0, d[1] = d[2] = 0.0;
    // right = d x (0, 0, 1); straight up or down that is zero, and the world's y axis stands in.
    double r[3] = {d[1], -d[0], 0.0};
    if (!AnimCam_Normalise(r)) r[0] = 0.0, r[1] = 1.0, r[2] = 0.0;
    // Up is right x forward. For d = (0, 1, 0) the right vector is (1, 0, 0) and up comes out as
    // (0, 0, 1), the unturned frame. For a look straight up, right is (0, 1, 0) and up becomes (1,
    // 0, 0).
    double u[3] = {r[1] * d[2] - r[2] * d[1], r[2] * d[0] - r[0] * d[2], r[0] * d[1] - r[1] * d[0]};
    AnimCam_Normalise(u);
    Matrix3 tFrame;
    // The vectors go in as columns in the order right, forward, up, which is the object frame that
    // AnimCam_CameraFrame expects.
    for (int k = 0; k < 3; k++) {
        tFrame.avM[k * 3 + 0] = (float)r[k];
        tFrame.avM[k * 3 + 1] = (float)d[k];
        tFrame.avM[k * 3 + 2] = (float)u[k];
    }
    tFrame.nCount = 0;
    AnimCam_CameraFrame(&c->tOrientation, &tFrame);
    // Here the displacement is in the camera's axes, which is why it waits for the finished
    // orientation. The view direction was taken from the object's own position, so the
    // displacement shifts the picture without turning it. The stored eye is without the
    // displacement, so a locked eye can still be shifted.
    if (isEyeFromObject) tEye = AnimCam_Add(tEye, AnimCam_Apply(&c->tOrientation, &s->tDisplacement));
    c->tPosition = tEye;
    c->vFov = 1.0f;
    s->tDisplacement = AnimCam_Add(s->tDisplacement, s->tDisplacementChange);
}

// The mode step and the offer. Only a step of a playing animation may take the view from the
// player's camera; the camera's own run keeps offering its picture at the bottom.
static void AnimCam_StepAndOffer(AnimCam* c, int isPlayed) {
    // Computes the picture for the mode and offers it in all cases, also when the mode left the
    // last eye and orientation unchanged.
    AnimCamState* s = &c->tState;
    switch (s->eMode) {
    case ANIMCAM_AIM: AnimCam_Aim(c); break;
    case ANIMCAM_RELATIVE: AnimCam_Relative(c); break;
    // Clearing isActive before the priority is chosen makes even a played step of this mode offer
    // at the low priority, which gives the view back.
    case ANIMCAM_NONE: c->isActive = s->isEnabled = 0; break;
    default: break;  // Flyby and Circle keep the last eye and orientation
    }
    s->eLastMode = s->eMode;
    const float vPriority = isPlayed && c->isActive ? ANIMCAM_PLAYING_PRIORITY : ANIMCAM_PRIORITY;
    AnimCam_Offer(&c->tCamTask, &c->tPosition, &c->tOrientation, c->vFov, vPriority);
}

void AnimCam_Step(AnimCam* c) { AnimCam_StepAndOffer(c, 1); }

// Returns the animated state to its defaults: Relative, no objects, no displacement, nothing
// stored or locked. The target ids, the recording settings, the position and the mode's name are
// outside the state and stay as they are.
static void AnimCam_Reset(AnimCam* c) {
    AnimCamState* s = &c->tState;
    c->isActive = 0;
    *s = AnimCamState{};
    s->isEnabled = 1;
    s->eMode = s->eLastMode = ANIMCAM_RELATIVE;
    s->nObjectA = s->nObjectB = -1;
    s->nMatrixMode = 1;
}

// Keeps the number and its name together. The mode must already be in the range of the five names,
// because it is used as an index here; both callers test it first.
static void AnimCam_SetMode(AnimCam* c, int32 eMode) {
    c->tState.eMode = eMode;
    snprintf(c->zModeName, sizeof(c->zModeName), "%s", animcam_azModeName[eMode]);
}

/*
==============================================================================
HANDLERS
==============================================================================
*/

static void AnimCam_Init(AnimCam* c) {
    // -1 marks a slot that names no task.
    for (int32& n : c->anTargetID) n = -1;
    c->nEditObjectA = c->nEditObjectB = -1;
    // Starts without a camera choice. AnimCam_Create stores one afterwards; an object file's
    // camera keeps null and uses the running game's.
    c->tCamTask.ptCamera = nullptr;
    c->tRecording = AnimCamRecording{};
    Matrix3_Identity(&c->tOrientation);
    c->tPosition = c->tLastAim = Vector3d{0.0, 0.0, 0.0};
    c->vFov = 1.0f;
    snprintf(c->zModeName, sizeof(c->zModeName), "%s", "(Default)");
    AnimCam_Reset(c);
}

static void AnimCam_CreateHandler(QTask* ptQTask, void*) { AnimCam_Init(AnimCam_Of(ptQTask)); }

// An exact comparison is right here: ReadKeys writes the marker as a constant, so it is not the
// result of a calculation.
static int AnimCam_IsKept(float v) { return v != ANIMCAM_KEEP; }

// Applies one tick of animation. Channels that hold ANIMCAM_KEEP leave their value as it was, so a
// track needs to name only what changes.
static void AnimCam_UpdateAnimDataHandler(QTask* ptQTask, void* pxContext) {
    AnimDataUpdate* u = static_cast<AnimDataUpdate*>(pxContext);
    if (!u || !u->avChannel) return;
    AnimCam* c = AnimCam_Of(ptQTask);
    AnimCamState* s = &c->tState;
    const float* v = u->avChannel;
    // Set before the step, because the step's priority depends on it.
    c->isActive = s->isEnabled;
    if (AnimCam_IsKept(v[ANIMCAM_CH_SETMODE])) {
        int32 eMode = Q_TruncToInt(v[ANIMCAM_CH_SETMODE]);
        // A number outside the modes is ignored and the current mode goes on.
        if (eMode >= ANIMCAM_FLYBY && eMode <= ANIMCAM_NONE) AnimCam_SetMode(c, eMode);
    }
    if (AnimCam_IsKept(v[ANIMCAM_CH_OBJECTA])) s->nObjectA = Q_TruncToInt(v[ANIMCAM_CH_OBJECTA]);
    if (AnimCam_IsKept(v[ANIMCAM_CH_OBJECTB])) s->nObjectB = Q_TruncToInt(v[ANIMCAM_CH_OBJECTB]);
    // The pointers stand in channel order, X, Y, Z and then the three changes, so that one loop
    // can fill two vectors.
    double* apv[6] = {&s->tDisplacement.vX,       &s->tDisplacement.vY,       &s->tDisplacement.vZ,
                      &s->tDisplacementChange.vX, &s->tDisplacementChange.vY, &s->tDisplacementChange.vZ};
    for (int32 i = 0; i < 6; i++)
        if (AnimCam_IsKept(v[ANIMCAM_CH_DISPLACEMENT + i])) *apv[i] = v[ANIMCAM_CH_DISPLACEMENT + i];
    // Nine consecutive channels go straight into avFloat; their order there is the channel order,
    // and the keyframe uses the same order.
    for (int32 i = 0; i < 9; i++)
        if (AnimCam_IsKept(v[ANIMCAM_CH_FLOATS + i])) s->avFloat[i] = v[ANIMCAM_CH_FLOATS + i];
    for (int32 i = 0; i < 3; i++)
        if (AnimCam_IsKept(v[ANIMCAM_CH_LOCKS + i])) s->aisLock[i] = (uint8)Q_TruncToInt(v[ANIMCAM_CH_LOCKS + i]);
    if (AnimCam_IsKept(v[ANIMCAM_CH_MATRIXMODE])) s->nMatrixMode = Q_TruncToInt(v[ANIMCAM_CH_MATRIXMODE]);
    // The reset comes after the channels are applied, so tick 0 ends in the default state whatever
    // its channels held. Later ticks make a step; a negative tick only stores the values.
    if (u->nTick == 0)
        AnimCam_Reset(c);
    else if (u->nTick > 0)
        AnimCam_Step(c);
}

static void AnimCam_RunHandler(QTask* ptQTask) {
    AnimCam* c = AnimCam_Of(ptQTask);
    const uint8* abKeys = Keyboard_GetState();
    // The high bit of a key's byte means that it is held. Once cleared, isEnabled stays off until
    // a reset or a restored keyframe sets it again.
    if (abKeys && (abKeys[ANIMCAM_KEY_SPACE] & 0x80)) c->tState.isEnabled = 0;
    c->isActive = c->tState.isEnabled;
    // Called as not played, so the offer has the low priority even while the camera is active.
    AnimCam_StepAndOffer(c, 0);
}

static void AnimCam_GetChannelDescriptionHandler(QTask*, void* pxContext) {
    AnimCamChannelDescription* d = static_cast<AnimCamChannelDescription*>(pxContext);
    if (!d) return;
    // An index past the end is answered with a null name, by which the caller can tell that there
    // are no more channels; the range fields are then left as they were.
    if ((uint32)d->nIndex >= ANIMCAM_CHANNELS) {
        d->zName = nullptr;
        return;
    }
    d->zName = animcam_atChannel[d->nIndex].zName;
    d->vMin = animcam_atChannel[d->nIndex].vMin;
    d->vMax = animcam_atChannel[d->nIndex].vMax;
}

// The keyframe, field by field in little-endian order: mode, last mode, objects A and B, the stored
// eye and aim point with their flags, the displacement and its change, the nine floats, the three
// locks, the enabled flag, MatrixMode.
static void AnimCam_PutVector(uint8*& p, const Vector3d& v) {
    // Writes 24 bytes and moves the caller's pointer on, since p is a reference. The reader below
    // must move by the same amount.
    Bytes_PutF64(p, v.vX), Bytes_PutF64(p + 8, v.vY), Bytes_PutF64(p + 16, v.vZ);
    p += 24;
}
static Vector3d AnimCam_GetVector(const uint8*& p) {
    Vector3d v{Bytes_GetF64(p), Bytes_GetF64(p + 8), Bytes_GetF64(p + 16)};
    p += 24;
    return v;
}

// Writes 158 bytes: 16 for the four numbers, 48 for the stored points, 2 flags, 48 for the
// displacements, 36 for the floats, 3 locks, the enabled flag and 4 for MatrixMode. A new field
// has to be added to the restore handler at the same place and counted in ANIMCAM_KEYFRAME_SIZE,
// by which the buffer's size is asked for.
static void AnimCam_SaveKeyframeHandler(QTask* ptQTask, void* pxContext) {
    uint8* p = static_cast<uint8*>(pxContext);
    if (!p) return;
    const AnimCamState* s = &AnimCam_Of(ptQTask)->tState;
    const int32 an[4] = {s->eMode, s->eLastMode, s->nObjectA, s->nObjectB};
    for (int32 n : an) Bytes_Put32(p, (uint32)n), p += 4;
    // The locked points are part of the keyframe, so a seek into a locked stretch shows the frozen
    // eye and aim and not new ones.
    AnimCam_PutVector(p, s->tStoredEye);
    AnimCam_PutVector(p, s->tStoredAim);
    *p++ = s->isEyeStored;
    *p++ = s->isAimStored;
    AnimCam_PutVector(p, s->tDisplacement);
    AnimCam_PutVector(p, s->tDisplacementChange);
    for (float v : s->avFloat) Bytes_PutF32(p, v), p += 4;
    for (uint8 b : s->aisLock) *p++ = b;
    *p++ = s->isEnabled;
    Bytes_Put32(p, (uint32)s->nMatrixMode);
}

// Reads the fields in exactly the order in which they were saved. The position, orientation and
// last aim point are not in the keyframe; a later Aim or Relative step works out the picture from
// the restored state.
static void AnimCam_RestoreKeyframeHandler(QTask* ptQTask, void* pxContext) {
    AnimKeyframeRestore* r = static_cast<AnimKeyframeRestore*>(pxContext);
    if (!r || !r->pxBuffer) return;
    AnimCam* c = AnimCam_Of(ptQTask);
    AnimCamState* s = &c->tState;
    const uint8* p = r->pxBuffer;
    int32 an[4];
    for (int32& n : an) n = (int32)Bytes_Get32(p), p += 4;
    // A mode outside the five keeps the current one: the store is the editor's, but a seek must not
    // index the names with it.
    if (an[0] >= ANIMCAM_FLYBY && an[0] <= ANIMCAM_NONE) AnimCam_SetMode(c, an[0]);
    // The last mode has no name to keep in step, so it is stored directly, with the same range
    // test.
    if (an[1] >= ANIMCAM_FLYBY && an[1] <= ANIMCAM_NONE) s->eLastMode = an[1];
    s->nObjectA = an[2];
    s->nObjectB = an[3];
    s->tStoredEye = AnimCam_GetVector(p);
    s->tStoredAim = AnimCam_GetVector(p);
    s->isEyeStored = *p++;
    s->isAimStored = *p++;
    s->tDisplacement = AnimCam_GetVector(p);
    s->tDisplacementChange = AnimCam_GetVector(p);
    for (float& v : s->avFloat) v = Bytes_GetF32(p), p += 4;
    for (uint8& b : s->aisLock) b = *p++;
    s->isEnabled = *p++;
    s->nMatrixMode = (int32)Bytes_Get32(p);
}

static int AnimCam_IsDown(const uint8* ab, int32 nKey) { return (ab[nKey] & 0x80) != 0; }
// True only in the tick in which the key goes down, so a held key does not record or toggle again
// and again.
static int AnimCam_IsPressed(const uint8* ab, const uint8* abPrev, int32 nKey) {
    return AnimCam_IsDown(ab, nKey) && !AnimCam_IsDown(abPrev, nKey);
}

// The channels a mode key sets: the mode, the objects, the recorded displacement and the locks.
static void AnimCam_PutKeyMode(const AnimCam* c, float* v, int32 eMode, float vObjectA, float vObjectB) {
    // Writes the mode and all the channels that belong to it at once, so the recorded key does not
    // depend on values left by earlier keys.
    v[ANIMCAM_CH_SETMODE] = (float)eMode;
    v[ANIMCAM_CH_OBJECTA] = vObjectA;
    v[ANIMCAM_CH_OBJECTB] = vObjectB;
    const Vector3d& d = c->tRecording.tDisplacement;
    const Vector3d& dd = c->tRecording.tDisplacementChange;
    const double av[6] = {d.vX, d.vY, d.vZ, dd.vX, dd.vY, dd.vZ};
    // The recording keeps doubles and the channels are floats, so large coordinates lose some
    // precision here.
    for (int32 i = 0; i < 6; i++) v[ANIMCAM_CH_DISPLACEMENT + i] = (float)av[i];
    for (int32 i = 0; i < 3; i++) v[ANIMCAM_CH_LOCKS + i] = (float)c->tRecording.aisLock[i];
}

// Turns one tick of the keyboard into channel values and updates the recording settings on the
// way. Both key tables must cover 256 codes, since the right control key has code 0x9D.
void AnimCam_ReadKeys(AnimCam* c, const uint8* ab, const uint8* abPrev, float* v) {
    // All channels start as "keep", so a tick without a mode key records nothing.
    for (int32 i = 0; i < ANIMCAM_CHANNELS; i++) v[i] = ANIMCAM_KEEP;
    c->isActive = c->tState.isEnabled;
    const int isCtrl = AnimCam_IsDown(ab, ANIMCAM_KEY_LCONTROL) || AnimCam_IsDown(ab, ANIMCAM_KEY_RCONTROL);
    const int isShift = AnimCam_IsDown(ab, ANIMCAM_KEY_LSHIFT) || AnimCam_IsDown(ab, ANIMCAM_KEY_RSHIFT);
    // Control with a digit chooses object A, control and shift with a digit object B. The choice
    // alone writes no channel; it is used by the next mode key.
    if (isCtrl)
        for (int32 nDigit = 0; nDigit < 10; nDigit++) {
            // The zero key comes after the nine on the keyboard, so it needs its own case: digit 5
            // is 0x02 + 4 = 0x06, digit 0 is 0x0B.
            int32 nKey = nDigit == 0 ? ANIMCAM_KEY_0 : ANIMCAM_KEY_1 + nDigit - 1;
            if (!AnimCam_IsDown(ab, nKey)) continue;
            (isShift ? c->nEditObjectB : c->nEditObjectA) = c->anTargetID[nDigit];
        }
    // V, B and N switch the eye lock, the aim lock and the third lock of the recording. They come
    // before the mode keys, so a lock switched in the same tick is already part of the recorded
    // mode.
    const int32 anLockKey[3] = {ANIMCAM_KEY_V, ANIMCAM_KEY_B, ANIMCAM_KEY_N};
    for (int32 i = 0; i < 3; i++)
        if (AnimCam_IsPressed(ab, abPrev, anLockKey[i])) c->tRecording.aisLock[i] ^= 1;
    if (AnimCam_IsPressed(ab, abPrev, ANIMCAM_KEY_F)) {
        // Object A is -1, so Aim takes the displacement as the eye's world position. The
        // displacement written by this call is replaced below.
        AnimCam_PutKeyMode(c, v, ANIMCAM_AIM, -1.0f, (float)c->nEditObjectB);
        // The eye 50 m along object B's forward axis and 10 m along its right axis.
        CameraTargetRecord tTarget;
        Vector3d tEye{0.0, 0.0, 0.0};
        // AnimCam_GetTarget wants a slot, while the edit object is a task id, so the slot is
        // searched for. If several slots hold the id the last one is used, and all of them name
        // the same task.
        int32 nSlot = -1;
        for (int32 i = 0; i < ANIMCAM_TARGETS; i++)
            if (c->anTargetID[i] == c->nEditObjectB) nSlot = i;
        if (AnimCam_GetTarget(c, nSlot, &tTarget)) {
            const float* m = tTarget.tOrientation.avM;
            tEye = tTarget.tPosition;
            // Elements 1, 4 and 7 are the forward axis, 0, 3 and 6 the right axis. For an unturned
            // object the eye moves by 40960 in x and 204800 in y.
            tEye.vX += 50.0 * ANIMCAM_METRE * m[1] + 10.0 * ANIMCAM_METRE * m[0];
            tEye.vY += 50.0 * ANIMCAM_METRE * m[4] + 10.0 * ANIMCAM_METRE * m[3];
            tEye.vZ += 50.0 * ANIMCAM_METRE * m[7] + 10.0 * ANIMCAM_METRE * m[6];
        }
        // Without a usable object B the eye is the world's origin. The displacement's change is
        // still the recorded one.
        v[ANIMCAM_CH_DISPLACEMENT + 0] = (float)tEye.vX;
        v[ANIMCAM_CH_DISPLACEMENT + 1] = (float)tEye.vY;
        v[ANIMCAM_CH_DISPLACEMENT + 2] = (float)tEye.vZ;
    }
    // The mode keys are tested one after another and each writes the same channels, so when
    // several go down in one tick the last one tested wins.
    if (AnimCam_IsPressed(ab, abPrev, ANIMCAM_KEY_A))
        AnimCam_PutKeyMode(c, v, ANIMCAM_AIM, (float)c->nEditObjectA, (float)c->nEditObjectB);
    if (AnimCam_IsPressed(ab, abPrev, ANIMCAM_KEY_C))
        AnimCam_PutKeyMode(c, v, ANIMCAM_CIRCLE, (float)c->nEditObjectA, (float)c->nEditObjectB);
    if (AnimCam_IsPressed(ab, abPrev, ANIMCAM_KEY_R))
        AnimCam_PutKeyMode(c, v, ANIMCAM_RELATIVE, (float)c->nEditObjectA, (float)c->nEditObjectB);
    // Works while held, not only on the press, and replaces just the mode, so it also wins over a
    // mode key of the same tick.
    if (AnimCam_IsDown(ab, ANIMCAM_KEY_E)) v[ANIMCAM_CH_SETMODE] = (float)ANIMCAM_NONE;
}

static void AnimCam_ReadChannelsHandler(QTask* ptQTask, void* pxContext) {
    float* v = static_cast<float*>(pxContext);
    const uint8* ab = Keyboard_GetState();
    const uint8* abPrev = Keyboard_GetPreviousState();
    // Without both key tables no press can be found, and the caller's channels are left as they
    // are.
    if (!v || !ab || !abPrev) return;
    AnimCam_ReadKeys(AnimCam_Of(ptQTask), ab, abPrev, v);
}

// Give an event an answer that does nothing; there is one for each of the two handler signatures.
static void AnimCam_NothingHandler(QTask*, void*) {}
static void AnimCam_NothingNoContext(QTask*) {}

/*
==============================================================================
FREE CAMERA
==============================================================================
*/

static void FreeCamera_RunHandler(QTask* ptQTask) {
    // Has no motion of its own: it offers the position, orientation and field of view that were
    // last stored in it, and only while it is active.
    FreeCamera* f = reinterpret_cast<FreeCamera*>(ptQTask);
    if (f->isActive) AnimCam_Offer(&f->tCamTask, &f->tPosition, &f->tOrientation, f->vFov, FREECAMERA_PRIORITY);
}

FreeCamera* FreeCamera_Create(CameraChoice* ptCamera) {
    // Before registration there is no type to make a task of, so the caller gets null.
    if (animcam.eFreeType == QTASK_TYPE_UNDEFINED) return nullptr;
    FreeCamera* f = reinterpret_cast<FreeCamera*>(QTask_New(nullptr, animcam.eFreeType, nullptr, __FILE__, __LINE__));
    if (!f) return nullptr;
    // The type registers no Create handler, so the fields are filled in here. The camera starts
    // inactive and offers nothing until isActive is set.
    f->tCamTask.ptCamera = ptCamera;
    Matrix3_Identity(&f->tOrientation);
    f->tPosition = Vector3d{0.0, 0.0, 0.0};
    f->vFov = 1.0f;
    f->isActive = 0;
    return f;
}

/*
==============================================================================
REGISTRATION
==============================================================================
*/

AnimCam* AnimCam_Create(QTask* ptParent, CameraChoice* ptCamera) {
    if (animcam.eType == QTASK_TYPE_UNDEFINED) return nullptr;
    AnimCam* c = AnimCam_Of(QTask_New(ptParent, animcam.eType, nullptr, __FILE__, __LINE__));
    // Stored after the task is made, because the Create handler sets ptCamera to null.
    if (c) c->tCamTask.ptCamera = ptCamera;
    return c;
}

void AnimCam_RegisterTaskType(void) {
    static const ParamField atFields[] = {
        PARAM_FIELD("TargetID 0", Int32, AnimCam, anTargetID[0], PARAM_FLAGS_ALL),
        PARAM_FIELD("TargetID 1", Int32, AnimCam, anTargetID[1], PARAM_FLAGS_ALL),
        PARAM_FIELD("TargetID 2", Int32, AnimCam, anTargetID[2], PARAM_FLAGS_ALL),
        PARAM_FIELD("TargetID 3", Int32, AnimCam, anTargetID[3], PARAM_FLAGS_ALL),
        PARAM_FIELD("TargetID 4", Int32, AnimCam, anTargetID[4], PARAM_FLAGS_ALL),
        PARAM_FIELD("TargetID 5", Int32, AnimCam, anTargetID[5], PARAM_FLAGS_ALL),
        PARAM_FIELD("TargetID 6", Int32, AnimCam, anTargetID[6], PARAM_FLAGS_ALL),
        PARAM_FIELD("TargetID 7", Int32, AnimCam, anTargetID[7], PARAM_FLAGS_ALL),
        PARAM_FIELD("TargetID 8", Int32, AnimCam, anTargetID[8], PARAM_FLAGS_ALL),
        PARAM_FIELD("TargetID 9", Int32, AnimCam, anTargetID[9], PARAM_FLAGS_ALL),
    };
    // Delete has an empty handler, as the camera's fields hold nothing that must be freed.
    // UpdateInternalData is empty too, since the target ids are read afresh on each step.
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_RUN, AnimCam_RunHandler},
        {QTASK_EVENT_DELETE, AnimCam_NothingNoContext},
        {QTASK_EVENT_CREATE, AnimCam_CreateHandler},
        {TaskParams_GetUpdateInternalDataEvent(), AnimCam_NothingHandler},
        {AnimTask_GetUpdateAnimDataEvent(), AnimCam_UpdateAnimDataHandler},
        {AnimTask_GetKeyframeSizeEvent(), static_cast<QTaskEventHandler>([](QTask*, void* x) {
             if (x) *static_cast<int32*>(x) = ANIMCAM_KEYFRAME_SIZE;
         })},
        {AnimTask_GetSaveKeyframeEvent(), AnimCam_SaveKeyframeHandler},
        {AnimTask_GetRestoreKeyframeEvent(), AnimCam_RestoreKeyframeHandler},
    };
    // The camera task type may not be registered yet; the plain base type then stands in as the
    // parent.
    uint16 eParent = EngineHub_GetCamTaskType();
    if (eParent == QTASK_TYPE_UNDEFINED) eParent = QTask_GetBaseType();
    const TaskTypeDesc tDesc = {"AnimCam", (int32)sizeof(AnimCam), eParent, TASKTYPEDESC_TABLE(atFields),
                                TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_ALL, &animcam.ptList};
    animcam.eType = TaskTypeDesc_Register(&tDesc);
    const struct {
        const char* zEvent;
        QTaskEventHandler pf;
    } atNamed[] = {{"GetChannelDescription", AnimCam_GetChannelDescriptionHandler},
                   {"ReadChannels", AnimCam_ReadChannelsHandler}};
    // These two events are found by name and linked one by one, after the registration above has
    // given the type its number. A negative event number is skipped, which leaves the camera
    // without that answer.
    for (const auto& t : atNamed) {
        int32 e = QTask_FindEvent(t.zEvent, 1);
        if (e >= 0) QTask_LinkQTaskEventHandler(animcam.eType, (uint16)e, t.pf, __FILE__, __LINE__);
    }
}

void AnimCam_UnregisterTaskType(void) { TaskTypeDesc_Unregister(&animcam.eType); }

void FreeCamera_RegisterTaskType(void) {
    // Has no parameter fields and just two handlers, so what is shown is decided entirely by
    // whoever holds the pointer from FreeCamera_Create.
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_RUN, FreeCamera_RunHandler},
        {QTASK_EVENT_DELETE, AnimCam_NothingNoContext},
    };
    // Registered with the system types, before the task files make their events: no save answer.
    const TaskTypeDesc tDesc = {"FreeCamera", (int32)sizeof(FreeCamera), QTask_GetBaseType(), TASKTYPEDESC_NONE,
                                TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_INHERITED};
    animcam.eFreeType = TaskTypeDesc_Register(&tDesc);
}

void FreeCamera_UnregisterTaskType(void) { TaskTypeDesc_Unregister(&animcam.eFreeType); }
