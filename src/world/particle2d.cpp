// Two-dimensional particles: the system task (create, tick, draw, octree registration), adding
// particles singly or in random bursts, and the batched path traces. Main thread only: Run in the
// game tick, Enter in the frame. Invariant: 0 <= nCount <= nCapacity, and aptLive[0 .. nCount)
// point to distinct records of atParticle.
#include "world/particle2d.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "app/random.h"
#include "app/textgrid.h"
#include "app/tasktypedesc.h"
#include "base/error.h"
#include "base/mem.h"
#include "base/matrix3.h"
#include "render/draw2d.h"
#include "render/font.h"
#include "render/transcontext.h"
#include "world/world.h"
#include "world/worldquery.h"
#include "world/worldslots.h"

// Simulates and draws sprite particles held in arrays of fixed capacity, one set per system task.
// Particle2D_CreateSystem allocates the arrays, and Particle2D_AddParticle takes the next free
// record, directly or through Particle2D_EmitBurst. Each tick Particle2D_Run moves and ages the
// particles, then refits the octree entry and finally traces the paths that are due, while
// Particle2D_Draw projects the survivors as quads. Removal swaps entries of aptLive, so an index
// into it is good only until the next removal. The systems share the random generator, the trace
// stagger and the byte counts kept here.
static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
    uint16 eCollision = 0;
    RandomState tRandom;
    int32 nRoundRobin;  // 0..15: staggers the particles' first path traces
    Particle2DStats tStats;
} particle2d;

// The box stored around the particles may be this much too large on a side before it is renewed.
static const double particle2d_vBoxSlack = 12288.0;
// Added to half the box diagonal for the octree radius.
static const double particle2d_vRadiusMargin = 8192.0;
// The traces of the particles pass every type's group.
static const uint32 particle2d_nTraceGroups = 0x20000000u;

uint16 Particle2D_GetTaskType(void) { return particle2d.eType; }
uint16 Particle2D_GetCollisionEvent(void) { return particle2d.eCollision; }
const Particle2DStats* Particle2D_GetStats(void) { return &particle2d.tStats; }

// One step of the generator: a 16-bit value.
static uint32 Particle2D_Random(void) { return Random_Next(&particle2d.tRandom) & 0xFFFFu; }

// Runs at registration, so the bursts draw the same random sequence after each registration.
static void Particle2D_Seed(void) {
    particle2d.tRandom = RandomState{0xDAC83B54u, 0xCA93F756u, 0x19AE96CDu};
    particle2d.nRoundRobin = 0;
}

// Bytes of the six arrays of a system of nCapacity particles.
static int64 Particle2D_ArrayBytes(int32 nCapacity) {
    // Particle2D_CreateSystem adds this amount and Particle2D_DeleteHandler subtracts it, so the
    // formula has to match the allocations and nCapacity must stay fixed during a system's life.
    // The 64-bit product keeps large capacities from overflowing.
    return (int64)nCapacity * (int64)(sizeof(Particle2D) + sizeof(Particle2D*) + sizeof(TraceResult) +
                                      2 * sizeof(Vector3d) + sizeof(int32));
}

/*
==============================================================================
SYSTEMS AND PARTICLES
==============================================================================
*/

Particle2DDynCubeObjTask* Particle2D_CreateSystem(QTask* ptParent, World* ptWorld, const Font* ptSpriteSet,
                                                  const Vector3* pvAcceleration, const Vector3* pvColour, float vWidth,
                                                  float vHeight, float vDrawDistance, uint32 nStripFlags,
                                                  int32 nFrameStep, float vScaleChange, float vLightFactor,
                                                  int32 nCapacity, Particle2DCollisionFunction pfCollision) {
    Particle2DDynCubeObjTask* S = reinterpret_cast<Particle2DDynCubeObjTask*>(
        QTask_New(ptParent, particle2d.eType, nullptr, __FILE__, __LINE__));
    S->tObj.nRenderList = 5;
    S->ptWorld = ptWorld;
    Vector3d tOrigin{0.0, 0.0, 0.0};
    // The system enters the octree at the origin with a provisional radius; the first tick that
    // has particles moves it to their real box.
    World_AddObject(ptWorld, &S->tObj, &tOrigin, 4096.0f, 1);
    S->ptSpriteSet = ptSpriteSet;
    S->vAcceleration = *pvAcceleration;
    S->vColour = *pvColour;
    S->vSpriteWidth = vWidth;
    S->vSpriteHeight = vHeight;
    S->vDrawDistance = vDrawDistance;
    S->nStripFlags = nStripFlags | PARTICLE2D_STRIP_ALWAYS;
    S->nFrameStep = nFrameStep;
    S->vScaleChange = vScaleChange;
    S->vLightFactor = vLightFactor;
    S->pfCollision = pfCollision;
    // A sprite set with a character map is played as an animation, one map column per frame.
    // Without a map, glyph 0 is drawn.
    S->isAnimated = ptSpriteSet && ptSpriteSet->ptCharMap ? 1 : 0;
    // A negative capacity counts as 0: no arrays are made, and Particle2D_AddParticle then refuses
    // each particle.
    int32 n = std::max(nCapacity, 0);
    S->nCapacity = n;
    S->nCount = 0;
    if (n > 0) {
        S->atParticle = static_cast<Particle2D*>(MEM_ALLOC(n * (int32)sizeof(Particle2D), 8));
        S->aptLive = static_cast<Particle2D**>(MEM_ALLOC(n * (int32)sizeof(Particle2D*), 8));
        S->atTrace = static_cast<TraceResult*>(MEM_ALLOC(n * (int32)sizeof(TraceResult), 8));
        S->atSegmentStart = static_cast<Vector3d*>(MEM_ALLOC(n * (int32)sizeof(Vector3d), 8));
        S->atSegmentEnd = static_cast<Vector3d*>(MEM_ALLOC(n * (int32)sizeof(Vector3d), 8));
        S->anSegmentOwner = static_cast<int32*>(MEM_ALLOC(n * (int32)sizeof(int32), 4));
        // Each entry starts out pointing at its own record. Later code only swaps entries, so no
        // record is lost or listed twice.
        for (int32 i = 0; i < n; i++) S->aptLive[i] = &S->atParticle[i];
    }
    particle2d.tStats.nBytes += Particle2D_ArrayBytes(n);
    particle2d.tStats.nPeakBytes = std::max(particle2d.tStats.nPeakBytes, particle2d.tStats.nBytes);
    return S;
}

void Particle2D_AddParticle(const Vector3* pvVelocity, Particle2DDynCubeObjTask* S, const Vector3d* ptPosition,
                            float vLife, float vSpin, float vAngle, float vScale, int16 nDelay, int32 nLifeTicks) {
    // A full system drops the new particle without notice.
    if (S->nCount >= S->nCapacity) return;
    // The entry just past the live ones is a free record, either unused so far or left there by a
    // removal.
    Particle2D* p = S->aptLive[S->nCount];
    p->tPosition = *ptPosition;
    p->tTraceStart = *ptPosition;
    p->vVelocity = *pvVelocity;
    // Particles added together get different countdowns, which spreads their first traces over
    // several ticks: 0 and 1 are traced on the first tick, 5 on the fifth.
    p->nCollisionCountdown = (int16)particle2d.nRoundRobin;
    particle2d.nRoundRobin = (particle2d.nRoundRobin + 1) & 15;
    p->nDelay = nDelay;
    p->vLife = vLife;
    p->vSpin = vSpin;
    p->vAngle = vAngle;
    p->vScale = vScale;
    p->nFrame = 0;
    p->nFrameTicks = 0;
    // Life falls by this much per tick once the delay is over. With nLifeTicks = 50 it is 0.02, so
    // a life of 1 lasts about 50 ticks and a life of 2 about 100. Zero ticks takes off 1 at a time
    // instead of dividing by zero.
    p->vLifeDecrement = nLifeTicks != 0 ? 1.0f / (float)nLifeTicks : 1.0f;
    S->nCount++;
}

// Adds a single particle per call, so a burst of many takes as many calls. It draws three random
// values, for tilt, azimuth and speed in that order, even when the system is full.
void Particle2D_EmitBurst(const Vector3* pvDirection, Particle2DDynCubeObjTask* S, const Vector3d* ptPosition,
                          float vSpread, float vMinSpeed, float vMaxSpeed, float vLife, float vSpin, float vAngle,
                          float vScale, int16 nDelay, int32 nLifeTicks) {
    Vector3 D = *pvDirection;
    if (!Vector3_IsZero(&D)) Vector3_Normalize(&D);
    // The helper axis must not be parallel to D, or the cross product would vanish. X is used
    // unless D already lies mostly along X, then Y. U and V come out perpendicular to D and to
    // each other.
    Vector3 A = std::fabs(D.vX) > 0.75f ? Vector3{0.0f, 1.0f, 0.0f} : Vector3{1.0f, 0.0f, 0.0f}, U, V;
    Vector3_Cross(&U, &A, &D);
    if (!Vector3_IsZero(&U)) Vector3_Normalize(&U);
    Vector3_Cross(&V, &U, &D);
    // The tilt runs from half the spread down to just above minus half, so vSpread is the full
    // opening angle in radians. For 0.5, a random value of 0 gives 0.25 and 32768 gives 0.
    float vPolar = vSpread * 0.5f - vSpread * (float)Particle2D_Random() / 65536.0f;
    float vAzimuth = (float)M_PI - 2.0f * (float)M_PI * (float)Particle2D_Random() / 65536.0f;
    Matrix3 M;
    Math_MatrixRotation(&M, vPolar, 0.0f, vAzimuth);
    // The rotation's third column, read as coordinates along V, U and D.
    float c0 = M.avM[2], c1 = M.avM[5], c2 = M.avM[8];
    Vector3 W{c0 * V.vX + c1 * U.vX + c2 * D.vX, c0 * V.vY + c1 * U.vY + c2 * D.vY, c0 * V.vZ + c1 * U.vZ + c2 * D.vZ};
    if (!Vector3_IsZero(&W)) Vector3_Normalize(&W);
    // Speeds 100 to 300 with a random value of 32768 give 100 + 0.5 * 200 = 200.
    float vSpeed = vMinSpeed + (float)Particle2D_Random() / 65536.0f * (vMaxSpeed - vMinSpeed);
    Vector3_Scale(&W, vSpeed);
    Particle2D_AddParticle(&W, S, ptPosition, vLife, vSpin, vAngle, vScale, nDelay, nLifeTicks);
}

void Particle2D_SetAll(Particle2DDynCubeObjTask* S, float vLife) {
    for (int32 i = 0; i < S->nCount; i++) S->aptLive[i]->vLife = vLife;
}

// The stored box is not touched here; Particle2D_UpdateBox fits it to the moved particles at the
// next tick.
void Particle2D_Translate(Particle2DDynCubeObjTask* S, const Vector3d* ptOffset) {
    for (int32 i = 0; i < S->nCount; i++) Math_Vec3dAdd(&S->aptLive[i]->tPosition, &S->aptLive[i]->tPosition, ptOffset);
}

void Particle2D_RemoveParticle(Particle2DDynCubeObjTask* S, int32 nIndex) {
    // The unsigned comparison also turns away negative indices.
    if ((uint32)nIndex >= (uint32)S->nCount) return;
    S->nCount--;
    // Swapping keeps the freed record reachable for reuse. Removing index 1 of 5 brings the former
    // entry 4 to index 1 and parks the freed record at index 4, just past the 4 live ones. The
    // order of the particles is not kept.
    std::swap(S->aptLive[nIndex], S->aptLive[S->nCount]);
}

// The records stay in aptLive for reuse. If the system deletes itself when empty, it goes at the
// next tick unless particles are added first.
void Particle2D_Clear(Particle2DDynCubeObjTask* S) { S->nCount = 0; }
void Particle2D_SetDeleteWhenEmpty(Particle2DDynCubeObjTask* S, uint8 isDeleteWhenEmpty) {
    S->isDeleteWhenEmpty = isDeleteWhenEmpty;
}
void Particle2D_SetDrawDistance(Particle2DDynCubeObjTask* S, float vDistance) { S->vDrawDistance = vDistance; }

/*
==============================================================================
THE TICK
==============================================================================
*/

// Renews the stored box when the particles left it or it is much too large, and moves the
// system's octree entry with it.
static void Particle2D_UpdateBox(Particle2DDynCubeObjTask* S) {
    // With no particles there is no box to fit, and aptLive[0] would not be a live one.
    if (S->nCount == 0) return;
    Vector3d lo = S->aptLive[0]->tPosition, hi = lo;
    for (int32 i = 1; i < S->nCount; i++) {
        const Vector3d& p = S->aptLive[i]->tPosition;
        lo = Vector3d{std::min(lo.vX, p.vX), std::min(lo.vY, p.vY), std::min(lo.vZ, p.vZ)};
        hi = Vector3d{std::max(hi.vX, p.vX), std::max(hi.vY, p.vY), std::max(hi.vZ, p.vZ)};
    }
    const double avLo[3] = {lo.vX, lo.vY, lo.vZ}, avHi[3] = {hi.vX, hi.vY, hi.vZ};
    const double avMin[3] = {S->tBoxMin.vX, S->tBoxMin.vY, S->tBoxMin.vZ};
    const double avMax[3] = {S->tBoxMax.vX, S->tBoxMax.vY, S->tBoxMax.vZ};
    int isRenewed = 0;
    for (int32 k = 0; k < 3; k++) {
        // Leaving the box renews it at once, while shrinking waits for the slack, so small changes
        // inside it cost no octree move. With a stored minimum of 0, a lowest particle at 12000
        // keeps the box and one at 13000 renews it.
        if (avLo[k] < avMin[k] || avHi[k] > avMax[k]) isRenewed = 1;
        if (avLo[k] - avMin[k] > particle2d_vBoxSlack || avMax[k] - avHi[k] > particle2d_vBoxSlack) isRenewed = 1;
    }
    if (!isRenewed) return;
    S->tBoxMin = lo;
    S->tBoxMax = hi;
    Vector3d c{(lo.vX + hi.vX) * 0.5, (lo.vY + hi.vY) * 0.5, (lo.vZ + hi.vZ) * 0.5};
    double vHalfDiagonal = 0.5 * Math_Vec3dDistance(&lo, &hi);
    // A box of 6000 by 8000 by 0 has a diagonal of 10000, so the radius is 5000 + 8192 = 13192.
    // Particles that all sit at one point get a radius of 1.
    float vRadius = vHalfDiagonal > 0.0 ? (float)(vHalfDiagonal + particle2d_vRadiusMargin) : 1.0f;
    World_MoveObject(S->ptWorld, &S->tObj, &c, vRadius);
}

// Traces the paths of the particles whose countdown ran out and removes those that hit.
static void Particle2D_Collide(Particle2DDynCubeObjTask* S) {
    int32 n = 0;
    for (int32 i = 0; i < S->nCount; i++) {
        Particle2D* p = S->aptLive[i];
        if (--p->nCollisionCountdown > 0) continue;
        // Each segment begins where the particle's previous one ended, so the traced path has no
        // gaps although a particle is not traced on each tick.
        S->atSegmentStart[n] = p->tTraceStart;
        S->atSegmentEnd[n] = p->tPosition;
        S->anSegmentOwner[n++] = i;
        p->tTraceStart = p->tPosition;
        p->nCollisionCountdown = PARTICLE2D_TRACE_TICKS;
    }
    if (n == 0) return;
    // Each result starts as no hit, so nothing from an earlier tick's batch is carried over.
    memset(S->atTrace, 0, sizeof(TraceResult) * (size_t)n);
    struct {
        uint8 bResult;
        Particle2DDynCubeObjTask* ptSystem;
    } tFilter{0, S};
    World_TraceLines(S->ptWorld, S->atSegmentStart, S->atSegmentEnd, S->atTrace, n, particle2d.eCollision, &tFilter,
                     particle2d_nTraceGroups);
    // Last segment first: a removal swaps in the last live particle, whose own segment (a higher
    // index) has then been dealt with already, so every owner index stays valid.
    for (int32 k = n - 1; k >= 0; k--) {
        if (!S->atTrace[k].isHit) continue;
        Particle2DCollision tHit{&S->atTrace[k], &S->atSegmentStart[k], &S->atSegmentEnd[k]};
        // The callback runs while the particle is still live, and the pointers lead into arrays
        // that later ticks refill, so it has to copy what it wants to keep. It must not remove or
        // reorder this system's particles, because the owner index is used right after.
        S->pfCollision(S, &tHit);
        Particle2D_RemoveParticle(S, S->anSegmentOwner[k]);
    }
}

void Particle2D_Run(QTask* ptQTask) {
    Particle2DDynCubeObjTask* S = reinterpret_cast<Particle2DDynCubeObjTask*>(ptQTask);
    if (S->nCount == 0) {
        // The system must not be touched after this call, hence the return below.
        if (S->isDeleteWhenEmpty) QTask_Delete(ptQTask);
        return;
    }
    int32 nLastFrame = -1;
    if (S->isAnimated) nLastFrame = (int32)S->ptSpriteSet->ptCharMap->nColumns - 1;
    const Vector3 a = S->vAcceleration;
    for (int32 i = 0; i < S->nCount;) {
        Particle2D* p = S->aptLive[i];
        // Velocity is updated before position, both in units per tick: velocity 10 with
        // acceleration -2 becomes 8, and the particle moves by 8 in the same tick.
        p->vVelocity.vX += a.vX;
        p->vVelocity.vY += a.vY;
        p->vVelocity.vZ += a.vZ;
        p->tPosition.vX += p->vVelocity.vX;
        p->tPosition.vY += p->vVelocity.vY;
        p->tPosition.vZ += p->vVelocity.vZ;
        p->vAngle += p->vSpin;
        p->vScale += S->vScaleChange;
        if (S->isAnimated && ++p->nFrameTicks >= S->nFrameStep) {
            p->nFrameTicks = 0;
            // The animation stops at its last frame instead of starting over.
            if (p->nFrame < nLastFrame) p->nFrame++;
        }
        // A delayed particle already moves, spins, scales and animates; only its loss of life and
        // the removal test wait.
        if (p->nDelay > 0) {
            p->nDelay--;
        } else {
            p->vLife -= p->vLifeDecrement;
            if (p->vLife <= 0.0f || p->vScale <= 0.0f) {
                // The last live particle takes this place and is processed next, at the same index.
                Particle2D_RemoveParticle(S, i);
                continue;
            }
        }
        i++;
    }
    Particle2D_UpdateBox(S);
    // Without a callback no paths are traced, and Particle2D_Collide relies on this test because
    // it calls pfCollision unchecked.
    if (S->pfCollision) Particle2D_Collide(S);
}

/*
==============================================================================
DRAWING
==============================================================================
*/

void Particle2D_Draw(QTask* ptQTask, void* pxContext) {
    (void)pxContext;
    Particle2DDynCubeObjTask* S = reinterpret_cast<Particle2DDynCubeObjTask*>(ptQTask);
    const TransContext* ptContext = TransContext_GetActive();
    if (!ptContext || !S->ptSpriteSet) return;
    Vector3 c = S->vColour;
    // Lit systems add the ambient light to their own colour and scale the sum so that its largest
    // component is 127. Black with factor 1 under light (1, 0.5, 0.5) gives (255, 127.5, 127.5),
    // then (127, 63.5, 63.5). The lower bound of 1 prevents a division by zero.
    if (S->vLightFactor > 0.0f) {
        float av[3] = {1.0f, 1.0f, 1.0f};
        if (World_GetSlots()->pfGetAmbientColour) World_GetSlots()->pfGetAmbientColour(av);
        float f = S->vLightFactor * 255.0f;
        c = Vector3{av[0] * f + c.vX, av[1] * f + c.vY, av[2] * f + c.vZ};
        Vector3_Scale(&c, 127.0f / std::max(1.0f, std::max(c.vX, std::max(c.vY, c.vZ))));
    }
    int isLifeAlpha = (S->nStripFlags & PARTICLE2D_STRIP_LIFE_ALPHA) != 0;
    const TextGrid* ptMap = S->ptSpriteSet->ptCharMap;
    for (int32 i = 0; i < S->nCount; i++) {
        const Particle2D* p = S->aptLive[i];
        float sx, sy, vDepth;
        if (!TransContext_ProjectPoint(&p->tPosition, &sx, &sy, ptContext, &vDepth)) continue;
        // Written as negated comparisons, so a depth that is not a number is skipped as well.
        if (!(vDepth > 2048.0f) || !(vDepth < S->vDrawDistance)) continue;
        float w = S->vSpriteWidth, h = S->vSpriteHeight;
        // The particle's own scale affects its size only in systems whose scale changes over time.
        if (S->vScaleChange != 0.0f) {
            w *= p->vScale;
            h *= p->vScale;
        }
        // These are half sizes, so the sprite width is the distance from centre to edge. A width
        // of 1000 with vScaleX 600 at depth 60000 gives 10, a quad 20 across. The floor of 0.5
        // keeps distant sprites at least 1 across.
        float hx = std::max(0.5f, w * ptContext->vScaleX / vDepth), hy = std::max(0.5f, h * ptContext->vScaleY / vDepth);
        // Corners top-left, top-right, bottom-left, bottom-right as offsets from the point.
        float ax[4] = {-hx, hx, -hx, hx}, ay[4] = {-hy, -hy, hy, hy};
        // A particle without spin is drawn upright, whatever its angle.
        if (p->vSpin != 0.0f) {
            float cs = std::cos(p->vAngle), sn = std::sin(p->vAngle);
            for (int32 k = 0; k < 4; k++) {
                float x = ax[k] * cs - ay[k] * sn, y = ax[k] * sn + ay[k] * cs;
                ax[k] = x;
                ay[k] = y;
            }
        }
        float vAlpha = 1.0f, vFade = p->vLife;
        // Life fades the sprite either through its alpha or, by default, by darkening its colour.
        if (isLifeAlpha) {
            vAlpha = p->vLife;
            vFade = 1.0f;
        }
        // Row 0 of the map holds the frames, and its cells are one higher than the glyph index.
        int32 nGlyph = S->isAnimated ? (int32)TextGrid_GetCell(ptMap, p->nFrame, 0) - 1 : 0;
        Draw2D_SpriteQuadZW(S->ptSpriteSet, sx + ax[0], sy + ay[0], sx + ax[1], sy + ay[1], sx + ax[2], sy + ay[2],
                            sx + ax[3], sy + ay[3], c.vX * vFade, c.vY * vFade, c.vZ * vFade, vAlpha, vDepth, nGlyph,
                            S->nStripFlags | 0x1000000u, 0);
    }
}

/*
==============================================================================
HANDLERS AND REGISTRATION
==============================================================================
*/

static void Particle2D_CreateHandler(QTask* ptQTask, void* pxContext) {
    (void)pxContext;
    Particle2DDynCubeObjTask* S = reinterpret_cast<Particle2DDynCubeObjTask*>(ptQTask);
    DynCubeObj_ResetWorldLinks(&S->tObj);
    // The box starts inside out, so the first particle lies outside it and forces a renewal.
    S->tBoxMin = Vector3d{DBL_MAX, DBL_MAX, DBL_MAX};
    S->tBoxMax = Vector3d{-DBL_MAX, -DBL_MAX, -DBL_MAX};
    S->atParticle = nullptr;
    S->aptLive = nullptr;
    S->atTrace = nullptr;
    S->atSegmentStart = S->atSegmentEnd = nullptr;
    S->anSegmentOwner = nullptr;
    S->nCount = S->nCapacity = 0;
    // By default an empty system deletes itself at its next tick, so it needs particles before
    // then, or Particle2D_SetDeleteWhenEmpty with 0.
    S->isDeleteWhenEmpty = 1;
    S->isAnimated = 0;
}

static void Particle2D_DeleteHandler(QTask* ptQTask) {
    Particle2DDynCubeObjTask* S = reinterpret_cast<Particle2DDynCubeObjTask*>(ptQTask);
    Mem_Free(S->atParticle);
    Mem_Free(S->aptLive);
    Mem_Free(S->atTrace);
    Mem_Free(S->atSegmentStart);
    Mem_Free(S->atSegmentEnd);
    Mem_Free(S->anSegmentOwner);
    if (DynCubeObj_IsRegistered(&S->tObj)) World_RemoveObject(S->ptWorld, &S->tObj);
    particle2d.tStats.nBytes -= Particle2D_ArrayBytes(S->nCapacity);
}

static void Particle2D_RegisterHandler(QTask* ptQTask, void* pxContext) {
    Particle2DDynCubeObjTask* S = reinterpret_cast<Particle2DDynCubeObjTask*>(ptQTask);
    // Particle2D_CreateSystem has already entered the system, so this acts after a removal. The
    // children are told in either case.
    if (!DynCubeObj_IsRegistered(&S->tObj)) {
        const DynCubeObjRegisterContext* c = static_cast<const DynCubeObjRegisterContext*>(pxContext);
        S->ptWorld = c->ptWorld;
        Vector3d tCentre = S->tObj.tQObj.tPosition;
        World_AddObject(S->ptWorld, &S->tObj, &tCentre, S->tObj.tQObj.vRadius, c->nRegisterKind);
    }
    QTask_TriggerOptionalEventOnEachChild(ptQTask, DynCubeObj_GetRegisterEvent(), pxContext);
}

static void Particle2D_RemoveHandler(QTask* ptQTask, void* pxContext) {
    Particle2DDynCubeObjTask* S = reinterpret_cast<Particle2DDynCubeObjTask*>(ptQTask);
    // Children leave first and the system last, the reverse of the order used when registering.
    QTask_TriggerOptionalEventOnEachChild(ptQTask, DynCubeObj_GetRemoveEvent(), pxContext);
    if (DynCubeObj_IsRegistered(&S->tObj)) World_RemoveObject(S->ptWorld, &S->tObj);
}

void Particle2D_RegisterTaskType(void) {
    particle2d.eCollision = QTask_NewQTaskEvent(QTask_GetBaseType(), "Particle2DCollisionEvaluate");
    // The table and the description read the DynCubeObj events and type now, so that type has to
    // be registered before this one.
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, Particle2D_CreateHandler},
        {QTASK_EVENT_RUN, Particle2D_Run},
        {QTASK_EVENT_DELETE, Particle2D_DeleteHandler},
        {QTASK_EVENT_ENTER, Particle2D_Draw},
        {DynCubeObj_GetRegisterEvent(), Particle2D_RegisterHandler},
        {DynCubeObj_GetRemoveEvent(), Particle2D_RemoveHandler},
    };
    TaskTypeDesc tDesc = {"Particle2DDynCubeObjTask", (int32)sizeof(Particle2DDynCubeObjTask), DynCubeObj_GetType(),
                          TASKTYPEDESC_NONE, TASKTYPEDESC_TABLE(atRows)};
    tDesc.nPoolBlocks = PARTICLE2D_POOL;
    particle2d.eType = TaskTypeDesc_Register(&tDesc);
    Particle2D_Seed();
    particle2d.tStats = Particle2DStats{0, 0};
}

void Particle2D_UnregisterTaskType(void) {
    QTask_DeleteEvent(particle2d.eCollision);
    TaskTypeDesc_Unregister(&particle2d.eType);
}
