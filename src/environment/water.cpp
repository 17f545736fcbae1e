// Water bodies: the task types, the wave surface, ripples and splash columns, and the game's
// queries (is a point in water, where does a trace cross a body). Invariant: a body holds at most
// WATER_MAX_RIPPLES ripples, and its ripple bounds cover every live ripple's disc.
#include "environment/water.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "app/flow.h"
#include "app/random.h"
#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "app/tasktypedesc.h"
#include "base/appcontext.h"
#include "base/error.h"
#include "base/file.h"
#include "base/objectvector.h"
#include "base/resource.h"
#include "environment/terrainquery.h"
#include "environment/waterenvmap.h"
#include "environment/waterrender.h"
#include "environment/surfacepass.h"
#include "render/rendermode.h"
#include "render/sortrender.h"
#include "render/transcontext.h"
#include "task/qtasklist.h"
#include "world/world.h"
#include "world/worldquery.h"

// World units in a metre; body sizes, wave amplitudes and splash sizes are given in metres and
// multiplied by this.
#define WATER_UNIT 4096.0f
#define WATER_MAX_ABOVE 40960.0  // 10 m: a point this far above the centre is never in the water
// Nothing halves here: for this many ticks after a remembered ripple, a new one close to it is
// suppressed.
#define WATER_HALF_LIFE 75
#define WATER_RENDER_LIST 14
#define WATER_NO_LAYER_STEP 409.6f  // 10 cm: the normals' step of a body without layers
#define WATER_BIG 3.4028235e38f

// The place and time of the last ripple of one kind (splash or shot), kept to hold back a burst of
// ripples at one spot. Position and tick count for nothing until isSet is 1.
struct WaterRippleMemory {
    Vector3d tPosition;
    int32 nTick;
    int32 nHalfLife;
    int32 isSet;
};

// The sampling part (ptCurrent, aptLayer, nLayers, vStep, vTime) is filled by Water_CollectLayers
// and read by the height functions, so a body must be collected before it is sampled, and
// collecting another body replaces it all.
static struct {
    uint16 eWater, eLayer;
    ParamList *ptWaterList, *ptLayerList;
    QTaskList* ptBodies;
    Water* ptCurrent;  // of surface sampling
    WaterLayer* aptLayer[WATER_MAX_LAYERS];
    int32 nLayers;
    float vStep, vTime;
    RandomState tRandom;  // the ripples' own sequence
    WaterRippleMemory tSplash, tShot;
} water = {};

uint16 Water_GetType(void) { return water.eWater; }
uint16 WaterLayer_GetType(void) { return water.eLayer; }
int32 Water_GetCount(void) { return water.ptBodies ? water.ptBodies->nCount : 0; }
Water* Water_Get(int32 n) {
    // The unsigned compare rejects negative indices too, so the -1 that Water_FindAtPosition
    // reports for no water gives null here.
    if (!water.ptBodies || (uint32)n >= (uint32)water.ptBodies->nCount) return nullptr;
    return reinterpret_cast<Water*>(water.ptBodies->aptQTask[n]);
}

// A fixed starting state makes the explosion columns' variations repeat in the same order after
// each reset.
void Water_ResetRandom(void) { water.tRandom = RandomState{0xC8CFD964u, 0x9B9BF756u, 0x166A76CDu}; }
static uint32 Water_Random(void) { return Random_Next(&water.tRandom) & 0xFFFFu; }
void Water_ForgetRipples(void) { water.tSplash.isSet = water.tShot.isSet = 0; }

/*
==============================================================================
SURFACE
==============================================================================
*/

void Water_CollectLayers(Water* p) {
    // From here on the sampler answers for p. The layer pointers are borrowed from the child list,
    // so collect again after children change.
    water.ptCurrent = p;
    water.nLayers = 0;
    float vSum = 0.0f;
    for (QTask* c = QTask_GetFirstChild(&p->tObj.tQObj.tQTask); c && water.nLayers < WATER_MAX_LAYERS;
         c = QTask_GetNextSibling(c)) {
        if (QTask_GetType(c) != water.eLayer) continue;
        WaterLayer* l = reinterpret_cast<WaterLayer*>(c);
        water.aptLayer[water.nLayers++] = l;
        // vFrequency acts as a wavelength in metres, as WaterLayer_Derive shows. Layers of 100 and
        // 50 have a mean of 75, so the step becomes 75 * 40.96 = 3072 units, a hundredth of the
        // mean wavelength.
        vSum += l->vFrequency;
    }
    // Ticks over 60; a layer's vSpeed is the phase in radians gained per unit of this time.
    water.vTime = (float)Flow_GetTicks() / 60.0f;
    // No layer: no mean wavelength; a fixed small step keeps the ripples' normals defined.
    water.vStep = water.nLayers ? vSum / (float)water.nLayers * 40.96f : WATER_NO_LAYER_STEP;
    // Written as a negation so that NaN is caught along with zero and negative steps; a zero step
    // would leave the normal without length.
    if (!(water.vStep > 0.0f)) water.vStep = WATER_NO_LAYER_STEP;
}

// Sums one sine per layer over the distance along the layer's direction. The factor a scales the
// amplitudes only, so distant waves flatten without shifting.
static float Water_WaveHeight(const Water* p, float x, float y, float a) {
    float h = 0.0f;
    for (int32 i = 0; i < water.nLayers; i++) {
        const WaterLayer* l = water.aptLayer[i];
        h += l->vAmplitudeUnits * a *
             std::sin(l->vWaveNumber * (x * l->vDirX + y * l->vDirY + p->vPhaseOffset) + l->vSpeed * water.vTime);
    }
    return h;
}

// A raised cosine across the ring: height and slope are zero at both edges, so it joins the waves
// smoothly, and the crest midway is twice vAmplitude. With inner radius 300 and half width 100, d
// = 400 gives an angle of pi and 1 - cos = 2.
static float Water_RingHeight(const WaterRipple* r, float x, float y) {
    float dx = x - r->tRelative.vX, dy = y - r->tRelative.vY;
    float d = std::sqrt(dx * dx + dy * dy);
    // The inner radius is negative while the ripple is young, so the ring then covers its centre.
    // The dead radius keeps a disc around the centre flat whatever the ring does.
    if (!(d > r->vInnerRadius && d < r->vOuterRadius && d > r->vDeadRadius)) return 0.0f;
    return (1.0f - std::cos((d - r->vInnerRadius) * 6.2831855f / (2.0f * r->vHalfWidth))) * r->vAmplitude;
}

// The three heights (at (x, y), one step along x and one along y) of the current body.
static void Water_Heights(float* avH, float x, float y, float vViewDistance) {
    const Water* p = water.ptCurrent;
    const float e = water.vStep;
    // Waves keep full height until distance times fade rate passes 1, then shrink inversely. A
    // fadeout of 0.005 per metre reaches 1 at 200 m, and at 400 m the waves have half height. The
    // floor of 1 also prevents division by zero at distance 0.
    float vFar = vViewDistance * p->vFadeRate;
    float a = 1.0f / (vFar > 1.0f ? vFar : 1.0f);
    avH[0] = Water_WaveHeight(p, x, y, a);
    avH[1] = Water_WaveHeight(p, x + e, y, a);
    avH[2] = Water_WaveHeight(p, x, y + e, a);
    const float* b = p->avRippleBounds;
    // The low sides are tested with x + e and y + e because the neighbour samples can lie inside a
    // ripple while (x, y) is still outside. Ripples are not reduced by the distance factor.
    if (p->nRipples == 0 || x + e < b[0] || y + e < b[1] || x > b[2] || y > b[3]) return;
    for (int32 i = 0; i < p->nRipples; i++) {
        const WaterRipple* r = &p->atRipple[i];
        // The same test against this ripple's present outer radius, which is tighter than the
        // bounds made from its final one.
        if (x + e < r->tRelative.vX - r->vOuterRadius || x > r->tRelative.vX + r->vOuterRadius ||
            y + e < r->tRelative.vY - r->vOuterRadius || y > r->tRelative.vY + r->vOuterRadius)
            continue;
        avH[0] += Water_RingHeight(r, x, y);
        avH[1] += Water_RingHeight(r, x + e, y);
        avH[2] += Water_RingHeight(r, x, y + e);
    }
}

// x, y and z are relative to the body's centre; the depth is positive below the surface. Uses the
// body and layers last collected by Water_CollectLayers.
void Water_SampleSurface(float* pvDepth, float* pvFade, Vector3* ptNormal, float x, float y, float z,
                         float vViewDistance) {
    const Water* p = water.ptCurrent;
    // Without a collected body, for example after the current one was deleted, the answer is a
    // flat surface at height zero.
    if (!p) {
        *pvDepth = -z, *pvFade = 0.0f, *ptNormal = {0.0f, 0.0f, 1.0f};
        return;
    }
    float h[3];
    Water_Heights(h, x, y, vViewDistance);
    *pvDepth = h[0] - z;
    *pvFade = 0.0f;
    // The terrain lookup is made only from high quality upwards; below that the fade stays 0.
    if (WaterRender_GetQuality() >= WATERRENDER_QUALITY_HIGH) {
        const Vector3d& c = p->tObj.tQObj.tPosition;
        double G = 0.0;
        Terrain_GetHeightAt(&G, c.vX + x, c.vY + y);
        // w is the distance between surface and ground. The fade falls from 1 at the shoreline to
        // 0 at the absorption length: 3.5 m is 14336 units, so w = 3584 gives 1 - 0.25 = 0.75.
        float w = (float)std::fabs(h[0] + c.vZ - G);
        float A = p->vAbsorption * WATER_UNIT;
        *pvFade = w <= A && A > 0.0f ? 1.0f - w / A : 0.0f;
    }
    const float e = water.vStep;
    // The cross product of the tangents (e, 0, h1 - h0) and (0, e, h2 - h0); its z part e * e is
    // positive, so the normal points up.
    Vector3 n = {-e * (h[1] - h[0]), -e * (h[2] - h[0]), e * e};
    float L = std::sqrt(n.vX * n.vX + n.vY * n.vY + n.vZ * n.vZ);
    if (L > 0.0f) n = {n.vX / L, n.vY / L, n.vZ / L};
    *ptNormal = n;
}

// The surface height above the centre at (x, y) relative to it, for the game (no fade, no view).
static float Water_HeightAt(Water* p, float x, float y) {
    // This replaces the shared sampling state even for a game query, so drawing code has to
    // collect its own body again before it samples.
    Water_CollectLayers(p);
    float h[3];
    Water_Heights(h, x, y, 0.0f);
    return h[0];
}

// The first body in list order that covers the point wins when bodies overlap. A null pvDepth or
// pnIndex is skipped.
int32 Water_FindAtPosition(const Vector3d* ptPosition, float* pvDepth, int32* pnIndex) {
    for (int32 i = 0; i < Water_GetCount(); i++) {
        Water* p = Water_Get(i);
        const Vector3d& c = p->tObj.tQObj.tPosition;
        double S = (double)p->vSize * WATER_UNIT;
        double x = ptPosition->vX - c.vX, y = ptPosition->vY - c.vY;
        // vSize is half the side of the square, in metres. Points exactly on the edge are outside,
        // and the negated form drops NaN as well.
        if (!(x > -S && x < S && y > -S && y < S)) continue;
        // A cheap test before the waves are summed. There is no lower limit: a point any distance
        // below the surface is in the water.
        if (!(c.vZ + WATER_MAX_ABOVE > ptPosition->vZ)) continue;
        // Both heights are taken from the centre: a surface 500 units above it and a point 300
        // below it give a depth of 800.
        float vDepth = Water_HeightAt(p, (float)x, (float)y) - (float)(ptPosition->vZ - c.vZ);
        if (!(vDepth > 0.0f)) continue;
        if (pvDepth) *pvDepth = vDepth;
        if (pnIndex) *pnIndex = i;
        return 1;
    }
    // On a miss the index is set to -1 but *pvDepth is left as it was.
    if (pnIndex) *pnIndex = -1;
    return 0;
}

/*
==============================================================================
RIPPLES AND SPLASHES
==============================================================================
*/

static void Water_RecomputeBounds(Water* p) {
    float* b = p->avRippleBounds;
    // An inside-out box: the first ripple replaces all four sides through fmin and fmax.
    b[0] = b[1] = WATER_BIG;
    b[2] = b[3] = -WATER_BIG;
    for (int32 i = 0; i < p->nRipples; i++) {
        const WaterRipple* r = &p->atRipple[i];
        // The final radius is used, not the present one, so the bounds stay valid while a ripple
        // grows and need no update as it ages.
        b[0] = std::fmin(b[0], r->tRelative.vX - r->vMaxRadius);
        b[1] = std::fmin(b[1], r->tRelative.vY - r->vMaxRadius);
        b[2] = std::fmax(b[2], r->tRelative.vX + r->vMaxRadius);
        b[3] = std::fmax(b[3], r->tRelative.vY + r->vMaxRadius);
    }
}

static void Water_RemoveRipple(Water* p, int32 i) {
    // The last ripple fills the gap, so order is not kept and a loop must look at index i again.
    // The rebuild lets the bounds shrink.
    p->atRipple[i] = p->atRipple[--p->nRipples];
    Water_RecomputeBounds(p);
}

// Ages ripple i; 0 when it died (another ripple may then be in its place).
static int Water_AgeRipple(Water* p, int32 i) {
    WaterRipple* r = &p->atRipple[i];
    if (p->nTick >= r->nStartTick + r->nLifetime) {
        Water_RemoveRipple(p, i);
        return 0;
    }
    // g runs from 0 towards 1 over the lifetime; the amplitude falls linearly while the ring moves
    // out. With a maximum radius of 20480 and half width 4096, g = 0.5 gives an outer radius of
    // 12288, an inner one of 4096 and half the starting amplitude.
    float g = (float)(p->nTick - r->nStartTick) / (float)r->nLifetime;
    float w = r->vHalfWidth;
    r->vAmplitude = (1.0f - g) * r->vStartAmplitude;
    r->vOuterRadius = w + g * (r->vMaxRadius - w);
    r->vInnerRadius = r->vOuterRadius - 2.0f * w;
    return 1;
}

int32 Water_AddRipple(Water* p, const Vector3d* ptPosition, float vAmplitude, float vMaxRadius, float vDeadRadius) {
    // A full body gives up its oldest ripple rather than refusing the new one, which keeps the
    // count within the array.
    if (p->nRipples == WATER_MAX_RIPPLES) {
        int32 nOldest = 0;
        for (int32 i = 1; i < p->nRipples; i++)
            if (p->atRipple[i].nStartTick < p->atRipple[nOldest].nStartTick) nOldest = i;
        Water_RemoveRipple(p, nOldest);
    }
    // Starts from the empty box, so the fmin and fmax below do not stretch bounds left from
    // earlier.
    if (p->nRipples == 0) Water_RecomputeBounds(p);
    WaterRipple* r = &p->atRipple[p->nRipples++];
    const Vector3d& c = p->tObj.tQObj.tPosition;
    r->tPosition = *ptPosition;
    // Subtracted in double before narrowing: world coordinates can be too large for a float to
    // hold fine detail, while offsets within a body are small.
    r->tRelative = {(float)(ptPosition->vX - c.vX), (float)(ptPosition->vY - c.vY), (float)(ptPosition->vZ - c.vZ)};
    r->vDeadRadius = vDeadRadius;
    r->vStartAmplitude = vAmplitude;
    r->vMaxRadius = vMaxRadius;
    r->vHalfWidth = 0.2f * vMaxRadius;
    r->nStartTick = p->nTick;
    r->nLifetime = WATER_RIPPLE_LIFETIME;
    // Sets amplitude and radii for age 0; the slot may still hold those of a removed ripple, and
    // the surface can be sampled before the next run.
    Water_AgeRipple(p, p->nRipples - 1);
    float* b = p->avRippleBounds;
    b[0] = std::fmin(b[0], r->tRelative.vX - vMaxRadius);
    b[1] = std::fmin(b[1], r->tRelative.vY - vMaxRadius);
    b[2] = std::fmax(b[2], r->tRelative.vX + vMaxRadius);
    b[3] = std::fmax(b[3], r->tRelative.vY + vMaxRadius);
    return WATER_RIPPLE_LIFETIME;
}

static double Water_Distance(const Vector3d* a, const Vector3d* b) {
    double x = a->vX - b->vX, y = a->vY - b->vY, z = a->vZ - b->vZ;
    return std::sqrt(x * x + y * y + z * z);
}

static void Water_Remember(WaterRippleMemory* m, const Vector3d* ptPosition, int32 nTick) {
    m->tPosition = *ptPosition;
    m->nTick = nTick;
    m->nHalfLife = WATER_HALF_LIFE;
    m->isSet = 1;
}

// Makes a ripple at the point, unless the last splash ripple was less than 3 m away (12288 units)
// and at most 75 ticks ago. A suppressed call does not renew the memory, so steady splashing still
// makes a new ripple once that time is over.
void Water_AddSplash(const Vector3d* ptPosition, int32 nIndex, int32 nStrength) {
    Water* p = Water_Get(nIndex);
    if (!p) return;  // no such body: nothing to ripple
    const WaterRippleMemory* m = &water.tSplash;
    if (m->isSet && Water_Distance(ptPosition, &m->tPosition) < 12288.0 && p->nTick <= m->nTick + m->nHalfLife)
        return;
    // The 1 added gives strength 0 a ripple too: amplitude 204.8 units (5 cm) and radius 16384 (4
    // m). Strength 2 triples both, while the dead radius stays at 1.5 m.
    float s = (float)nStrength + 1.0f;
    Water_AddRipple(p, ptPosition, s * 204.8f, s * 16384.0f, 6144.0f);
    Water_Remember(&water.tSplash, ptPosition, p->nTick);
}

static WaterSplashParticle* Water_NewParticle(Water* p) {
    WaterSplashParticle* s = static_cast<WaterSplashParticle*>(QObjectVector_Add(p->ptParticles));
    // Clearing matters: a shot's column never sets vViewerOffset or isApexFade and relies on both
    // being 0.
    memset(s, 0, sizeof(*s));
    return s;
}

// Two separate paths: an explosion finds its body by nIndex and ignores ptHit, a shot takes the
// body from ptHit and ignores nIndex. ptTexture is used for shots only.
void Water_AddImpactSplash(int32 isExplosion, const Vector3d* ptPosition, const TraceResult* ptHit, float vStrength,
                           Texture* ptTexture, int32 nIndex) {
    if (isExplosion) {
        Water* p = Water_Get(nIndex);
        if (!p) return;
        const Vector3d& c = p->tObj.tQObj.tPosition;
        // The columns start half a metre (2048 units) below the wave surface at that point. The
        // sampled height is relative to the centre, hence the added c.vZ.
        float vFoot = Water_HeightAt(p, (float)(ptPosition->vX - c.vX), (float)(ptPosition->vY - c.vY)) +
                      (float)c.vZ - 2048.0f;
        // The columns share one spot but start 8 ticks apart, and each is drawn 819.2 units (0.2
        // m) nearer the viewer than the one before it.
        for (int32 i = 0; i < 7; i++) {
            WaterSplashParticle* s = Water_NewParticle(p);
            s->x = (float)ptPosition->vX, s->y = (float)ptPosition->vY, s->z = vFoot;
            s->vViewerOffset = (float)i * 819.2f;
            s->nStartTick = p->nTick + 8 * i;
            // Both values lie in 0 to 65535. The growth speed therefore varies by up to a quarter
            // around 0.05, and the rise speed by up to 15 percent around 16, about 13.6 to 18.4.
            float r = (float)Water_Random(), r2 = (float)Water_Random();
            s->vGrowthSpeed = ((0.5f - r / 65536.0f) * 0.5f + 1.0f) * 0.05f;
            s->vRiseSpeed = ((0.5f - r2 / 65536.0f) * 0.3f + 1.0f) * 16.0f;
            s->vStartWidth = s->vWidth = 3.0f;
            s->vStartHeight = s->vHeight = 0.0f;
            s->vAlpha1 = s->vAlpha2 = 1.0f;
            s->vFade = (float)(1 - i / 6);
            s->isApexFade = 1;
            s->ptTexture = WaterRender_GetSplashTexture();
        }
        // Bodies above size 10 get a ripple of 1.5 m amplitude and 20 m radius, others 0.3 m and
        // 10 m; the default size of exactly 10 takes the smaller. Explosion ripples neither
        // consult nor set the memories.
        if (p->vSize > 10.0f) Water_AddRipple(p, ptPosition, 6144.0f, 81920.0f, 0.0f);
        else Water_AddRipple(p, ptPosition, 1228.8f, 40960.0f, 0.0f);
        return;
    }
    // A shot: the splash belongs to the body the trace hit; a hit on anything else has no water.
    if (!ptHit || !ptHit->ptHitTask || QTask_GetType(ptHit->ptHitTask) != water.eWater) return;
    // The cast relies on the type check just above.
    Water* p = reinterpret_cast<Water*>(ptHit->ptHitTask);
    WaterSplashParticle* s = Water_NewParticle(p);
    s->x = (float)ptPosition->vX, s->y = (float)ptPosition->vY, s->z = (float)ptPosition->vZ;
    s->nStartTick = p->nTick;
    s->vStartWidth = s->vWidth = 0.005f;
    s->vStartHeight = s->vHeight = 0.05f;
    s->vAlpha1 = s->vAlpha2 = s->vFade = 1.0f;
    s->ptTexture = ptTexture;
    // Clamping keeps a negative strength from giving NaN. Strength 4 gives a rise speed of 2.4 and
    // a growth speed of 0.048.
    float v = std::sqrt(vStrength > 0.0f ? vStrength : 0.0f) * 1.2f;
    s->vRiseSpeed = v;
    s->vGrowthSpeed = v * 0.02f;
    // Weaker shots raise a column but no ripple.
    if (!(vStrength > 2.0f)) return;
    const WaterRippleMemory* m = &water.tShot;
    // The same hold-back as for splashes, with its own memory and a reach of 1.5 m (6144 units); a
    // distance of exactly that is still held back.
    if (m->isSet && !(Water_Distance(&ptHit->tHitPoint, &m->tPosition) > 6144.0) && p->nTick <= m->nTick + m->nHalfLife)
        return;
    Water_AddRipple(p, &ptHit->tHitPoint, 409.6f, 20480.0f, 0.0f);
    Water_Remember(&water.tShot, &ptHit->tHitPoint, p->nTick);
}

int32 Water_GetParticleCount(const Water* p) { return p->ptParticles ? QObjectVector_GetSize(p->ptParticles) : 0; }
WaterSplashParticle* Water_GetParticle(const Water* p, int32 n) {
    // The unsigned compare rejects negative indices, and a body without a particle vector has
    // count 0.
    if ((uint32)n >= (uint32)Water_GetParticleCount(p)) return nullptr;
    return static_cast<WaterSplashParticle*>(QObjectVector_GetElement(p->ptParticles, n));
}

/*
==============================================================================
WATER HANDLERS
==============================================================================
*/

static void Water_CreateHandler(QTask* ptQTask, void*) {
    Water* p = reinterpret_cast<Water*>(ptQTask);
    p->vSize = 10.0f;
    p->vDetail = 0.2f;
    p->vAlpha = 1.0f;
    p->vUVScale = 1.0f;
    p->vEnvScale = 0.5f;
    p->vFadeout = 0.005f;
    p->avDiffuse[0] = p->avDiffuse[1] = 0.1f, p->avDiffuse[2] = 0.0f;
    p->avSpecular[0] = p->avSpecular[1] = 0.1f, p->avSpecular[2] = 0.0f;
    p->vAbsorption = 3.5f;
    p->vReflectionLimit = 0.0f;
    p->isCubemap = 1;
    p->tEditorMap.nResolution = 128;
    p->tEditorMap.tOrientation = {{1, 0, 0, 0, 1, 0, 0, 0, 1}, 0};
    p->tEditorMap.vFov = 1.0f;
    p->tEditorMap.nKind = ENVMAP_CUBE;
    p->isSky = 1;
    // Makes the first internal-data update load the pack and the environment maps.
    p->isLoadRequest = 1;
    // The derived values follow the same formulas as the update handler, so they fit the defaults
    // before the first update. Repeat any change to a formula in both places.
    p->vFadeRate = p->vFadeout / WATER_UNIT;
    // The full side of the square in units: size 10 gives 81920.
    p->vPhaseOffset = p->vSize * 8192.0f;
    p->vTextureScale = 1.0f / (p->vUVScale * WATER_UNIT);
    p->tObj.nRenderList = WATER_RENDER_LIST;
    p->ptWorld = World_ptCurrentWorld;
    Water_RecomputeBounds(p);
    QTaskList_Add(water.ptBodies, ptQTask);  // fatal "QTaskList is full" past 32 bodies
    // Without a current world the body is listed but not placed in a world; later handlers test
    // ptWorld for this.
    if (p->ptWorld) World_AddObject(p->ptWorld, &p->tObj, &p->tObj.tQObj.tPosition, p->vSize * WATER_UNIT, 1);
    p->ptParticles = QObjectVector_New((int32)sizeof(WaterSplashParticle), 8, WATER_PARTICLE_GROWTH,
                                       WATER_PARTICLE_GROWTH, 1);
}

// One texture slot at the normal quality: the name is looked for under "MISSION:textures/" by its
// bare file name; a name that does not open shows "File not found" and is not retried.
static void Water_UpdateSlot(WaterTextureSlot* s) {
    // Dropping all folders before adding the prefix makes the result stable: a name that already
    // carries the prefix comes out unchanged at the next update, so the comparison below can
    // detect that nothing changed.
    const char* zBare = s->zName;
    for (const char* pc = s->zName; *pc; pc++)
        if (*pc == '/' || *pc == '\\') zBare = pc + 1;
    char zPath[WATER_NAME_SIZE * 2];
    snprintf(zPath, sizeof(zPath), "MISSION:textures/%s", zBare);
    zPath[WATER_NAME_SIZE - 1] = '\0';  // at most 255 characters: cut, never written past the field
    if (s->zName[0]) memcpy(s->zName, zPath, WATER_NAME_SIZE);
    if (!s->zName[0] || strcmp(s->zName, s->zLoadedName) == 0) return;
    // The stored message also gets the prefix at the next update and so differs from zLoadedName;
    // looking for it within the name catches that case before any file is sought.
    if (strstr(s->zName, "File not found") || (!Resource_IsLoaded(s->zName) && !File_Exists(s->zName))) {
        snprintf(s->zName, sizeof(s->zName), "File not found");
    } else {
        // The old texture must go before the load writes over its struct.
        if (s->isLoaded) Texture_Free(&s->tTexture);
        // A dedicated server loads no texture but still records the name below, so it does not
        // come back here for the same name.
        s->isLoaded = !AppContext_IsDedicatedServer() && Texture_Load(s->zName, &s->tTexture, nullptr) ? 1 : 0;
    }
    memcpy(s->zLoadedName, s->zName, sizeof(s->zLoadedName));
}

static void Water_UpdateInternalDataHandler(QTask* ptQTask, void*) {
    Water* p = reinterpret_cast<Water*>(ptQTask);
    if (WaterRender_GetQuality() == WATERRENDER_QUALITY_NORMAL)
        for (WaterTextureSlot& s : p->atSlot) Water_UpdateSlot(&s);
    // A one-time request: clearing the flag keeps later parameter updates from loading everything
    // again.
    if (p->isLoadRequest) {
        Water_LoadPack(p);
        Water_LoadEnvmaps(p);
        p->isLoadRequest = 0;
    }
    Water_EditorButtons(p);
    // The sampler and renderer read these derived values, so they are refreshed whenever
    // parameters may have changed.
    p->vFadeRate = p->vFadeout / WATER_UNIT;
    p->vPhaseOffset = p->vSize * 8192.0f;
    p->vTextureScale = 1.0f / (p->vUVScale * WATER_UNIT);
    // Passes the size too, since an edit can change the extent as well as the position.
    if (p->ptWorld && DynCubeObj_IsRegistered(&p->tObj))
        World_MoveObject(p->ptWorld, &p->tObj, &p->tObj.tQObj.tPosition, p->vSize * WATER_UNIT);
    LevelExpression_Compile(&p->tEnvmapIndex, ptQTask);
}

static void Water_RunHandler(QTask* ptQTask) {
    Water* p = reinterpret_cast<Water*>(ptQTask);
    // i advances only past a live ripple: when one dies, another may have moved into its place and
    // still needs ageing this tick.
    for (int32 i = 0; i < p->nRipples;)
        if (Water_AgeRipple(p, i)) i++;
    for (int32 i = 0; i < Water_GetParticleCount(p);) {
        WaterSplashParticle* s = Water_GetParticle(p, i);
        // Time counts in steps of 15 ticks. A column whose start tick lies ahead has t <= 0 and
        // keeps its start values; explosion column 3, for example, waits 24 ticks.
        float t = (float)(p->nTick - s->nStartTick) / 15.0f;
        if (t > 0.0f) {
            s->vWidth = s->vGrowthSpeed * t + s->vStartWidth;
            // A throw under gravity: 4.905 is half of 9.81, with the height in metres.
            s->vHeight = s->vRiseSpeed * t - 4.905f * t * t + s->vStartHeight;
            // The factor is 1 / 9.81, so this is the time of the highest point: a rise speed of 16
            // gives about 1.63, some 24 ticks.
            float vApex = s->vRiseSpeed * 0.101936795f;
            if (s->isApexFade && vApex > 0.0f) {
                // The top stays opaque up to the apex, then fades to 0 at 5/3 of the apex time,
                // before a column that started at height 0 falls back at twice that time.
                float a = 1.0f - 1.5f * std::fmax(0.0f, t - vApex) / vApex;
                s->vAlpha2 = a > 0.0f ? a : 0.0f;
            }
            // A column ends when it has sunk below its foot. Waiting columns do not reach this
            // test. After the removal, i is looked at again rather than advanced.
            if (s->vHeight < 0.0f) {
                QObjectVector_Remove(p->ptParticles, i);
                continue;
            }
        }
        i++;
    }
    // With no usable expression the slot keeps its last value. A result outside the slots is
    // harmless, since Water_ChooseEnvmap checks the range.
    if (p->tEnvmapIndex.zSource && p->tEnvmapIndex.zSource[0] && LevelExpression_IsSet(&p->tEnvmapIndex)) {
        LevelExpression_CheckTasks(&p->tEnvmapIndex);
        p->nEnvmapSlot = (int32)LevelExpression_Evaluate(&p->tEnvmapIndex, ptQTask);
    }
    // Counted last, so all ageing in one run sees the same tick and a ripple added between two
    // runs has age 0 in the next.
    p->nTick++;
}

static void Water_DeleteHandler(QTask* ptQTask) {
    Water* p = reinterpret_cast<Water*>(ptQTask);
    LevelExpression_Free(&p->tEnvmapIndex);
    QTaskList_RemoveIfPresent(water.ptBodies, ptQTask);
    // Keeps the sampler from reading a deleted body; Water_SampleSurface then takes its flat
    // fallback.
    if (water.ptCurrent == p) water.ptCurrent = nullptr;
    if (p->ptParticles) QObjectVector_Delete(p->ptParticles);
    p->ptParticles = nullptr;
    // The world is told only if the body is registered there, as creation may have found no world.
    if (p->ptWorld && DynCubeObj_IsRegistered(&p->tObj)) World_RemoveObject(p->ptWorld, &p->tObj);
    for (WaterTextureSlot& s : p->atSlot)
        if (s.isLoaded) Texture_Free(&s.tTexture), s.isLoaded = 0;
    Water_FreeEnvmaps(p);
}

// The body is a horizontal plane at its centre height; a segment crossing it inside the square
// (edges included) hits it unless something nearer was hit.
static void Water_TraceLinesHandler(QTask* ptQTask, void* pxContext) {
    Water* p = reinterpret_cast<Water*>(ptQTask);
    TraceQuery* q = static_cast<TraceQuery*>(pxContext);
    const Vector3d& c = p->tObj.tQObj.tPosition;
    const double S = (double)p->vSize * WATER_UNIT;
    for (int32 i = 0; i < q->nSegments; i++) {
        const Vector3d* a = &q->patStarts[i];
        const Vector3d* b = &q->patEnds[i];
        double dz = b->vZ - a->vZ;
        // A horizontal segment never hits, even when it lies in the plane; this also keeps the
        // division below defined.
        if (dz == 0.0) continue;
        // Rejects segments with both ends strictly on one side. What remains crosses or touches
        // the plane, from above or below, so t lies between 0 and 1.
        if ((a->vZ > c.vZ && b->vZ > c.vZ) || (a->vZ < c.vZ && b->vZ < c.vZ)) continue;
        // From 300 above the centre to 100 below it, dz is -400 and t = -300 / -400 = 0.75.
        double t = (c.vZ - a->vZ) / dz;
        Vector3d h = {a->vX + (b->vX - a->vX) * t, a->vY + (b->vY - a->vY) * t, c.vZ};
        if (std::fabs(h.vX - c.vX) > S || std::fabs(h.vY - c.vY) > S) continue;
        double vDistance = Water_Distance(&h, a);
        TraceResult* r = &q->patResults[i];
        // At equal distance the earlier hit stays.
        if (r->isHit && !(vDistance < r->vDistance)) continue;
        // Water_AddImpactSplash finds the body of a shot through this task pointer.
        r->ptHitTask = ptQTask;
        r->tHitPoint = h;
        r->tLocalHitPoint = {(float)(h.vX - c.vX), (float)(h.vY - c.vY), 0.0f};
        // The normal points up whatever the waves do and from whichever side the segment comes.
        r->tNormal = r->tLocalNormal = {0.0f, 0.0f, 1.0f};
        r->ptFrontMaterial = p->ptWorld ? p->ptWorld->apQMaterial[2] : nullptr;
        r->isHit = 1;
        r->vDistance = vDistance;
    }
}

// Each splash column as a sorted quad of the surface pass, keyed by its depth along the view.
static void Water_QueueParticles(Water* p, const TransContext* v) {
    const float* f = &v->afAxes[6];
    const Vector3d& c = v->tPosition;
    for (int32 i = 0; i < Water_GetParticleCount(p); i++) {
        const WaterSplashParticle* s = Water_GetParticle(p, i);
        // The offset pulls the column back along the view in x and y only. Positions are made
        // relative to the view before narrowing to float.
        float x = (float)(s->x - s->vViewerOffset * f[0] - c.vX), y = (float)(s->y - s->vViewerOffset * f[1] - c.vY);
        float z = (float)(s->z - c.vZ);
        float vDepth = x * f[0] + y * f[1] + z * f[2];
        uint32 nKey;
        // The bits of non-negative floats order as unsigned integers just as the values do, so the
        // depth can serve directly as an integer key.
        memcpy(&nKey, &vDepth, 4);
        SurfaceQuad* q = static_cast<SurfaceQuad*>(SortRender_Add(SurfacePass_DrawQuad, (int32)sizeof(SurfaceQuad), nKey));
        if (!q) return;  // no sorted drawing now, or its area is full
        const float w = TRANSCONTEXT_RENDER_SCALE;
        q->avAnchor[0] = x * w, q->avAnchor[1] = y * w, q->avAnchor[2] = z * w;
        q->vHalfWidth = s->vWidth * WATER_UNIT;
        q->vHeight = s->vHeight * WATER_UNIT;
        q->nTexture = SurfacePass_TextureHandle(s->ptTexture);
        q->avColour[0] = q->avColour[1] = q->avColour[2] = 1.0f;
        // vFade scales the whole column, while the fade after the apex lowers only vAlpha2, so the
        // top vanishes before the foot.
        q->vBottomAlpha = s->vAlpha1 * s->vFade;
        q->vTopAlpha = s->vAlpha2 * s->vFade;
    }
}

// Prefers the slot chosen by the expression, then the editor's map, then slot 0. The result is
// never null, but slot 0 is returned without a validity test, so callers have to check isValid
// themselves.
Envmap* Water_ChooseEnvmap(Water* p) {
    if ((uint32)p->nEnvmapSlot < WATER_ENVMAP_SLOTS && p->atEnvmap[p->nEnvmapSlot].isValid)
        return &p->atEnvmap[p->nEnvmapSlot];
    if (p->tEditorMap.isValid) return &p->tEditorMap;
    return &p->atEnvmap[0];
}

// The record borrows pointers into the body (colours, textures, environment map), so use it only
// while the body lives and stays unchanged.
void Water_FillRenderInfo(Water* p, WaterRenderInfo* t, const Vector3d* ptCamera) {
    const Vector3d& c = p->tObj.tQObj.tPosition;
    t->pfSample = Water_SampleSurface;
    t->ptEnvmap = Water_ChooseEnvmap(p);
    t->avDiffuse = p->avDiffuse;
    t->avSpecular = p->avSpecular;
    // The camera is subtracted in double, so a body far from the world's origin keeps its
    // precision as a float.
    t->avCentre[0] = (float)(c.vX - ptCamera->vX);
    t->avCentre[1] = (float)(c.vY - ptCamera->vY);
    t->avCentre[2] = (float)(c.vZ - ptCamera->vZ);
    t->vTextureScale = p->vTextureScale;
    t->vEnvScale = p->vEnvScale;
    t->vDetail = p->vDetail;
    t->vAlpha = p->vAlpha;
    t->vReflectionLimit = p->vReflectionLimit;
    t->vHalfSize = p->vSize * WATER_UNIT;
    for (int k = 0; k < 2; k++) t->aptTexture[k] = p->atSlot[k].isLoaded ? &p->atSlot[k].tTexture : nullptr;
}

// The render visit: the surface through "DrawWater" at once, then the splash columns as sorted
// quads of the surface pass.
static void Water_EnterHandler(QTask* ptQTask, void*) {
    Water* p = reinterpret_cast<Water*>(ptQTask);
    // Visits outside rendering carry no view and draw nothing.
    if (!TransContext_IsActive()) return;
    const TransContext* v = TransContext_GetActive();
    WaterRenderInfo t{};
    Water_FillRenderInfo(p, &t, &v->tPosition);
    // Has to come before the draw call, which samples the surface through pfSample and so reads
    // the state collected here.
    Water_CollectLayers(p);
    const int32 nMethod = WaterRender_GetMethodIndex();
    // Without a live method the surface is skipped, but the splash columns are still queued.
    if (nMethod >= 0 && RenderMode_GetLiveMethod(nMethod)) RenderMode_CallLive(nMethod, &t);
    Water_QueueParticles(p, v);
}

/*
==============================================================================
WATER LAYERS
==============================================================================
*/

static void WaterLayer_Derive(WaterLayer* l) {
    // Degrees to radians. Angle 0 points along +y and 90 along +x, since x takes the sine.
    float a = l->vAngle * 0.017453292f;
    l->vDirX = std::sin(a);
    l->vDirY = std::cos(a);
    // Radians per unit for a wave vFrequency metres long: 100 gives 2 pi / 409600, about
    // 0.0000153.
    l->vWaveNumber = 6.2831855f / (l->vFrequency * WATER_UNIT);
    l->vAmplitudeUnits = l->vAmplitude * WATER_UNIT;
}

static void WaterLayer_CreateHandler(QTask* ptQTask, void*) {
    WaterLayer* l = reinterpret_cast<WaterLayer*>(ptQTask);
    l->vFrequency = 100.0f;
    // A new layer adds no height until edited, yet its wavelength already counts in the mean that
    // sets the normals' step.
    l->vAmplitude = 0.0f;
    l->vSpeed = 1.0f;
    l->vAngle = 0.0f;
    WaterLayer_Derive(l);
}
static void WaterLayer_UpdateInternalDataHandler(QTask* ptQTask, void*) {
    WaterLayer_Derive(reinterpret_cast<WaterLayer*>(ptQTask));
}
// A layer holds plain values only, so there is nothing to release.
static void WaterLayer_DeleteHandler(QTask*) {}
/*
==============================================================================
REGISTRATION
==============================================================================
*/

#define WATER_FIELD(zLabel, Type, field) PARAM_FIELD(zLabel, Type, Water, field, PARAM_FLAGS_ALL)
// Every entry is written, the push buttons as well.
static const ParamField water_atWaterFields[] = {
    WATER_FIELD("Position", ObjectPos, tObj.tQObj.tPosition),
    WATER_FIELD("Size", Real32, vSize),
    WATER_FIELD("Detail", Real32, vDetail),
    WATER_FIELD("Alpha", Real32, vAlpha),
    WATER_FIELD("UV Scale", Real32, vUVScale),
    WATER_FIELD("Env Scale", Real32, vEnvScale),
    WATER_FIELD("Fadeout", Real32, vFadeout),
    WATER_FIELD("Texture", String256, atSlot[0].zName),
    WATER_FIELD("Envmap", String256, atSlot[1].zName),
    WATER_FIELD("Diffuse Color", RGB, avDiffuse),
    WATER_FIELD("Specular Color", RGB, avSpecular),
    WATER_FIELD("Absorption length (depth) (m)", Real32, vAbsorption),
    WATER_FIELD("Max Reflection Angle (cos)", Real32, vReflectionLimit),
    WATER_FIELD("Cubemap", Bool8, isCubemap),
    WATER_FIELD("Plain env. map file", String16, zPlainFile),
    WATER_FIELD("Resolution of the environmental map", Int32, tEditorMap.nResolution),
    WATER_FIELD("Camera position", ObjectPos, tEditorMap.tCamera),
    WATER_FIELD("Camera orientation", Real32x9, tEditorMap.tOrientation),
    WATER_FIELD("FOV", Real32, tEditorMap.vFov),
    WATER_FIELD("Sky", Bool8, isSky),
    WATER_FIELD("Terrain", Bool8, isTerrain),
    WATER_FIELD("Rigid objects", Bool8, isRigid),
    WATER_FIELD("Forests", Bool8, isForests),
    WATER_FIELD("Spline objects", Bool8, isSplines),
    WATER_FIELD("Rebuild env. map", PushButton, isRebuild),
    WATER_FIELD("Environmental map number", Int32, nEnvmapNumber),
    WATER_FIELD("Save env. map", PushButton, isSave),
    WATER_FIELD("Resource list", String16, zResourceList),
    WATER_FIELD("Make resource file", PushButton, isMakeResource),
    WATER_FIELD("Environmental map index", VarString, tEnvmapIndex),
};
#undef WATER_FIELD

// Only the edited values are parameters; direction, wave number and amplitude in units are worked
// out again by the update handler.
static const ParamField water_atLayerFields[] = {
    PARAM_FIELD("Frequency", Real32, WaterLayer, vFrequency, PARAM_FLAGS_ALL),
    PARAM_FIELD("Amplitude", Real32, WaterLayer, vAmplitude, PARAM_FLAGS_ALL),
    PARAM_FIELD("Speed", Real32, WaterLayer, vSpeed, PARAM_FLAGS_ALL),
    PARAM_FIELD("Angle", Real32, WaterLayer, vAngle, PARAM_FLAGS_ALL),
};

void Water_RegisterTaskTypes(void) {
    // This event's number is obtained at run time, which is why the handler tables are built here
    // instead of as constants.
    const uint16 eUpdate = TaskParams_GetUpdateInternalDataEvent();
    const QTaskHandlerRow atWater[] = {
        {QTASK_EVENT_CREATE, Water_CreateHandler},
        {QTASK_EVENT_ENTER, Water_EnterHandler},
        {eUpdate, Water_UpdateInternalDataHandler},
        {QTASK_EVENT_TRACELINES, Water_TraceLinesHandler},
        {QTASK_EVENT_RUN, Water_RunHandler},
        {QTASK_EVENT_DELETE, Water_DeleteHandler},
    };
    const TaskTypeDesc tWater = {"Water", (int32)sizeof(Water), DynCubeObj_GetType(),
                                 TASKTYPEDESC_TABLE(water_atWaterFields), TASKTYPEDESC_TABLE(atWater),
                                 TASKFILES_SAVE_ALL, &water.ptWaterList, TASKTYPEDESC_NONE, 0x40000000u};
    water.eWater = TaskTypeDesc_Register(&tWater);
    // The list must exist before the first body is created, because the create handler adds to it.
    water.ptBodies = QTaskList_New(WATER_MAX_BODIES);
    const QTaskHandlerRow atLayer[] = {
        {QTASK_EVENT_CREATE, WaterLayer_CreateHandler},
        {eUpdate, WaterLayer_UpdateInternalDataHandler},
        {QTASK_EVENT_DELETE, WaterLayer_DeleteHandler},
    };
    const TaskTypeDesc tLayer = {"WaterLayer", (int32)sizeof(WaterLayer), QTask_GetBaseType(),
                                 TASKTYPEDESC_TABLE(water_atLayerFields), TASKTYPEDESC_TABLE(atLayer),
                                 TASKFILES_SAVE_NO_CHILDREN, &water.ptLayerList};
    water.eLayer = TaskTypeDesc_Register(&tLayer);
    Water_ResetRandom();
}

void Water_UnregisterTaskTypes(void) {
    TaskTypeDesc_Unregister(&water.eLayer);
    TaskTypeDesc_Unregister(&water.eWater);
    // Freed after the types are gone, because the delete handler still takes bodies out of it. The
    // null pointer then makes Water_GetCount return 0 and Water_Get null.
    QTaskList_Free(water.ptBodies);
    water.ptBodies = nullptr;
    water.ptCurrent = nullptr;
}
