// Light sources: the dynamic-light pool and its two render methods, and the per-frame light stack
// with its point and spot records. Objects drawn while a light is on the stack record its id
// through a snapshot; Lightsource_Collect turns ids back into contributions at a point.
#include "render/lightsource.h"

#include <cmath>

#include "base/appcontext.h"
#include "base/error.h"
#include "render/display.h"
#include "render/rendermode.h"

// Two separate paths run through this code. Dynamic lights sit in a fixed pool and, like global
// ones, are passed straight to the render mode through two methods, whose ids are -1 until
// registration. Point and spot lights go into per-frame records instead: a push stores the record
// and puts its id on a stack, a snapshot copies the stack for an object, and the collect step
// later reads the records back through those ids. Lightsource_BeginFrame empties the records, so a
// snapshot is good only within its own frame.
static int32 lightsource_nAddMethod = -1;
static int32 lightsource_nRemoveMethod = -1;
static Lightsource lightsource_atPool[LIGHTSOURCE_DYNAMIC_POOL];
static uint8 lightsource_abUsed[LIGHTSOURCE_DYNAMIC_POOL];

struct LightsourcePoint {
    Vector3d tPosition;
    Vector3 tColour;
    float vRange;
};
struct LightsourceSpot {
    Vector3d tPosition;
    Vector3 tColour;
    float vRange;
    Vector3 tDirection;
    // Cosine of half the cone angle, so that the cone test compares cosines without an arc cosine
    // for each point.
    float vCosHalfAngle;
};

static LightsourcePoint lightsource_atPoint[LIGHTSOURCE_MAX_POINT];
static LightsourceSpot lightsource_atSpot[LIGHTSOURCE_MAX_SPOT];
// Records used this frame. A pop does not lower these counts, so the limits apply to pushes per
// frame, and a snapshot taken earlier still finds its light after the pop.
static int32 lightsource_nPoints, lightsource_nSpots;
static uint32 lightsource_anStack[LIGHTSOURCE_MAX_STACK];
// The active count is the number of ids on the stack; the depth also counts refused pushes, so the
// two part once a push is refused.
static int32 lightsource_nActive, lightsource_nDepth;
static uint32 lightsource_anSnapshot[LIGHTSOURCE_SNAPSHOT_SIZE];
static int32 lightsource_nSnapshotUsed;
static LightContribution lightsource_atCollected[LIGHTSOURCE_MAX_STACK];

// ============================================================================================
// DYNAMIC AND GLOBAL LIGHTS
// ============================================================================================

void Lightsource_Register(void) {
    lightsource_nAddMethod = RenderMode_CreateMethod("AddLightsource");
    lightsource_nRemoveMethod = RenderMode_CreateMethod("RemoveLightsource");
    for (int32 i = 0; i < LIGHTSOURCE_DYNAMIC_POOL; i++) lightsource_abUsed[i] = 0;
}

void Lightsource_Unregister(void) {
    if (lightsource_nRemoveMethod >= 0) RenderMode_FreeMethod(lightsource_nRemoveMethod);
    if (lightsource_nAddMethod >= 0) RenderMode_FreeMethod(lightsource_nAddMethod);
    lightsource_nAddMethod = lightsource_nRemoveMethod = -1;
}

int32 Lightsource_GetAddMethod(void) { return lightsource_nAddMethod; }
int32 Lightsource_GetRemoveMethod(void) { return lightsource_nRemoveMethod; }

// A dedicated server opens its display on the null device: that is no display to light. (A lost
// device is still a display: a light added before it keeps its pool record until removed.)
static bool Lightsource_HasDisplay(void) { return Display_IsOpen() && !AppContext_IsDedicatedServer(); }

// A method the current mode leaves empty is skipped.
static void Lightsource_Call(int32 nMethod, uint32 nKind, void* pxData, int32 nIndex) {
    // The id is -1 before registration and after unregistration; the request is then dropped.
    if (nMethod < 0) return;
    LightRequest tRequest = {nKind, pxData, nIndex};
    if (RenderMode_GetLiveMethod(nMethod)) RenderMode_CallLive(nMethod, &tRequest);
}

Lightsource* Lightsource_AddDynamic(const Vector3* ptDirection, const Vector3* ptDiffuse, const Vector3* ptSecond,
                                    uint8 bFlag1, uint8 bFlag2) {
    if (!Lightsource_HasDisplay()) return nullptr;
    for (int32 i = 0; i < LIGHTSOURCE_DYNAMIC_POOL; i++) {
        if (lightsource_abUsed[i]) continue;
        lightsource_abUsed[i] = 1;
        Lightsource* p = &lightsource_atPool[i];
        p->tDirection = *ptDirection;
        p->tDiffuse = *ptDiffuse;
        p->tSecond = *ptSecond;
        p->bFlag1 = bFlag1;
        p->bFlag2 = bFlag2;
        // The pool index goes along with the record, so a mode can tell the three lights apart.
        Lightsource_Call(lightsource_nAddMethod, LIGHTSOURCE_TYPE_DYNAMIC << 16, p, i);
        return p;
    }
    return nullptr;
}

// The caller changes the record in place and then calls this, which sends it through the add
// method again under the same index. The pointer must come from Lightsource_AddDynamic, because
// the index is its offset in the pool.
void Lightsource_UpdateDynamic(Lightsource* ptLight) {
    if (!Lightsource_HasDisplay() || !ptLight) return;
    Lightsource_Call(lightsource_nAddMethod, LIGHTSOURCE_TYPE_DYNAMIC << 16, ptLight, (int32)(ptLight - lightsource_atPool));
}

void Lightsource_RemoveDynamic(Lightsource* ptLight) {
    if (!Lightsource_HasDisplay() || !ptLight) return;
    int32 i = (int32)(ptLight - lightsource_atPool);
    Lightsource_Call(lightsource_nRemoveMethod, LIGHTSOURCE_TYPE_DYNAMIC << 16, ptLight, i);
    lightsource_abUsed[i] = 0;
}

void Lightsource_AddGlobal(const float* avColour) {
    if (!Lightsource_HasDisplay()) return;
    // Takes no pool slot: index 0 is told from dynamic light 0 by the kind alone. The cast is
    // needed because the request's data pointer is not const.
    Lightsource_Call(lightsource_nAddMethod, LIGHTSOURCE_TYPE_GLOBAL << 16, const_cast<float*>(avColour), 0);
}

// ============================================================================================
// THE LIGHT STACK
// ============================================================================================

void Lightsource_PushPoint(const Vector3d* ptPosition, float vRange, const Vector3* ptColour) {
    // Counted before the limit test, so that a refused push still has a pop to match. With ten
    // points active, an eleventh push gives depth 11 and active 10, and its pop only brings the
    // depth back to 10.
    lightsource_nDepth++;
    if (lightsource_nPoints >= LIGHTSOURCE_MAX_POINT || lightsource_nDepth > LIGHTSOURCE_MAX_STACK) return;
    LightsourcePoint* p = &lightsource_atPoint[lightsource_nPoints];
    p->tPosition = *ptPosition;
    p->tColour = *ptColour;
    p->vRange = vRange;
    // The id holds the type in the upper 16 bits and the record index in the lower 16: the fourth
    // point light is 0x10003.
    lightsource_anStack[lightsource_nActive++] = (LIGHTSOURCE_TYPE_POINT << 16) + (uint32)lightsource_nPoints++;
}

void Lightsource_PushSpot(const Vector3d* ptPosition, float vRange, float vConeAngle, const Vector3* ptColour,
                          const Vector3* ptDirection) {
    lightsource_nDepth++;
    if (lightsource_nSpots >= LIGHTSOURCE_MAX_SPOT || lightsource_nDepth > LIGHTSOURCE_MAX_STACK) return;
    LightsourceSpot* p = &lightsource_atSpot[lightsource_nSpots];
    p->tPosition = *ptPosition;
    p->tColour = *ptColour;
    p->vRange = vRange;
    p->tDirection = *ptDirection;
    p->vCosHalfAngle = std::cos(vConeAngle * 0.5f);
    lightsource_anStack[lightsource_nActive++] = (LIGHTSOURCE_TYPE_SPOT << 16) + (uint32)lightsource_nSpots++;
}

// A refused push left the stack as it was, so only a depth that matches the active count pops an id.
void Lightsource_Pop(void) {
    // A pop without a push is ignored, which keeps both counts from going negative.
    if (lightsource_nDepth <= 0) return;
    if (lightsource_nDepth == lightsource_nActive) lightsource_nActive--;
    lightsource_nDepth--;
}

void Lightsource_BeginFrame(void) {
    lightsource_nPoints = 0;
    lightsource_nSpots = 0;
    lightsource_nSnapshotUsed = 0;
    lightsource_nActive = 0;
    lightsource_nDepth = 0;
}

int32 Lightsource_GetActiveCount(void) { return lightsource_nActive; }

// The ids stay in place until the next frame begins to reuse the buffer. An empty stack also gives
// a count of 0, but with a pointer that is not null, so callers should go by the count.
const uint32* Lightsource_Snapshot(int32* pnCount) {
    if (lightsource_nSnapshotUsed + lightsource_nActive > LIGHTSOURCE_SNAPSHOT_SIZE) {
        // Objects drawn after the buffer filled go unlit this frame rather than past its end.
        *pnCount = 0;
        return nullptr;
    }
    uint32* an = &lightsource_anSnapshot[lightsource_nSnapshotUsed];
    for (int32 i = 0; i < lightsource_nActive; i++) an[i] = lightsource_anStack[i];
    lightsource_nSnapshotUsed += lightsource_nActive;
    *pnCount = lightsource_nActive;
    return an;
}

// ============================================================================================
// CONTRIBUTIONS
// ============================================================================================

const LightContribution* Lightsource_Collect(int32* pnCount, const Vector3d* ptPoint, const uint32* anIds,
                                             int32 nIds) {
    int32 n = 0;
    for (int32 k = 0; k < nIds && n < LIGHTSOURCE_MAX_STACK; k++) {
        uint32 nType = anIds[k] >> 16, nIndex = anIds[k] & 0xFFFF;
        const Vector3d* ptPos;
        const Vector3* ptColour;
        float vRange;
        if (nType == LIGHTSOURCE_TYPE_POINT && nIndex < LIGHTSOURCE_MAX_POINT) {
            ptPos = &lightsource_atPoint[nIndex].tPosition;
            ptColour = &lightsource_atPoint[nIndex].tColour;
            vRange = lightsource_atPoint[nIndex].vRange;
        } else if (nType == LIGHTSOURCE_TYPE_SPOT && nIndex < LIGHTSOURCE_MAX_SPOT) {
            ptPos = &lightsource_atSpot[nIndex].tPosition;
            ptColour = &lightsource_atSpot[nIndex].tColour;
            vRange = lightsource_atSpot[nIndex].vRange;
        } else {
            // An unknown type or an index beyond the tables ends the program, since no record
            // could be read for it.
            Error_FatalExit("Invalid lightsource type");
        }
        // Subtracts before narrowing to float, so that large world coordinates lose less
        // precision.
        float dx = (float)(ptPos->vX - ptPoint->vX), dy = (float)(ptPos->vY - ptPoint->vY),
              dz = (float)(ptPos->vZ - ptPoint->vZ);
        float u = std::sqrt(dx * dx + dy * dy + dz * dz);
        // Drops lights out of range and a point exactly at the light, where the divisions by the
        // distance below would fail.
        if (!(u > 0.0f && u < vRange)) continue;
        float s;
        if (nType == LIGHTSOURCE_TYPE_POINT) {
            // The division by the distance normalises the offset, leaving a length of 1 - u /
            // range. An offset of (3, 4, 0) with range 10 has u = 5 and s = 0.1, giving (0.3, 0.4,
            // 0) of length 0.5.
            s = (1.0f - u / vRange) / u;
        } else {
            const LightsourceSpot* p = &lightsource_atSpot[nIndex];
            // The offset runs from the point to the light, so the spot's direction must also point
            // back towards the light, and have unit length for this to be a cosine.
            float c = (dx * p->tDirection.vX + dy * p->tDirection.vY + dz * p->tDirection.vZ) / u;
            if (!(c > p->vCosHalfAngle)) continue;
            // The middle factor rises from 0 at the cone's edge to 1 on its axis. With a
            // half-angle cosine of 0.5 and c = 0.75 it is 0.5, and the angular part comes to
            // 0.375.
            s = c * ((c - p->vCosHalfAngle) / (1.0f - p->vCosHalfAngle)) * (1.0f - u / vRange) / u;
        }
        LightContribution* e = &lightsource_atCollected[n++];
        e->tDirection = {dx * s, dy * s, dz * s};
        e->tColour = *ptColour;
        e->avZero[0] = e->avZero[1] = e->avZero[2] = 0.0f;
    }
    *pnCount = n;
    // The array is shared by all calls: the next one overwrites it, so use or copy the result
    // first.
    return lightsource_atCollected;
}
