// Water bodies: which points are in the water, ripples and their memory, splash columns, the
// traces that stop at the water plane, and the depth fade at the high quality.
#include "environment/water.h"

#include <cmath>

#include "environment/waterrender.h"
#include "platform/d3d8/d3d8.h"
#include "platform/d3d8/d3d8_null.h"
#include "sky_fixture.h"
#include "water_device.h"

namespace {

constexpr double kMetre = 4096.0;

class WaterTest : public SkyTest {
protected:
    void SetUp() override {
        SkyTest::SetUp();
        Use(Water_RegisterTaskTypes, Water_UnregisterTaskTypes);
        Water_ForgetRipples();
        Water_ResetRandom();
        WaterRender_SetQualityOn(nullptr, 0);
    }
    // A body at (x, y, z) metres with a half side of vSize metres.
    Water* NewWater(double x, double y, double z, float vSize) {
        Water* p = New<Water>(Water_GetType());
        p->tObj.tQObj.tPosition = {x * kMetre, y * kMetre, z * kMetre};
        p->vSize = vSize;
        Update(p);
        return p;
    }
    WaterLayer* NewLayer(Water* p, float vWavelength, float vAmplitude, float vAngle) {
        WaterLayer* l = New<WaterLayer>(WaterLayer_GetType(), &p->tObj.tQObj.tQTask);
        l->vFrequency = vWavelength, l->vAmplitude = vAmplitude, l->vAngle = vAngle, l->vSpeed = 0.0f;
        Update(l);
        return l;
    }
    static void Run(Water* p, int n) {
        for (int i = 0; i < n; i++) QTask_TriggerQTaskEvent(&p->tObj.tQObj.tQTask, QTASK_EVENT_RUN, nullptr);
    }
};

TEST_F(WaterTest, FindAtPositionIsStrictAtEdgesSurfaceAndTenMetresUp) {
    Water* p = NewWater(0, 0, 0, 60);
    // One wave 20 m high and 100 m long along y (phase offset 120 m): crest at y = 5 m, trough at
    // y = 55 m.
    NewLayer(p, 100.0f, 20.0f, 0.0f);
    const float vCrest = 20.0f * 4096.0f, S = 60.0f * 4096.0f;
    struct Case {
        double x, y, z;
        int isIn;
    } atCase[] = {
        {0, 20480, 40959, 1},          // under the crest, just below 10 m
        {0, 20480, 40960, 0},          // 10 m above the centre: never in water
        {0, 225280, -vCrest, 0},       // exactly at the trough's surface
        {0, 225280, -vCrest - 4, 1},   //
        {S, 20480, 0, 0},              // on the edge of the square
        {S - 1, 20480, 0, 1},          //
        {-S, 20480, 0, 0},             //
        {0, 20480, -100000, 1},        // deep below
    };
    for (const Case& c : atCase) {
        Vector3d v = {c.x, c.y, c.z};
        float vDepth = -1.0f;
        int32 nIndex = 99;
        EXPECT_EQ(Water_FindAtPosition(&v, &vDepth, &nIndex), c.isIn) << c.x << " " << c.z;
        EXPECT_EQ(nIndex, c.isIn ? 0 : -1);
        if (c.isIn && c.y == 20480) {
            EXPECT_NEAR(vDepth, vCrest - c.z, 2.0);
        }
    }
}

TEST_F(WaterTest, OverlappingBodiesTheFirstCreatedWins) {
    NewWater(0, 0, 0, 10);
    NewWater(5, 0, 1, 10);
    Vector3d v = {4.0 * kMetre, 0, -kMetre};
    int32 nIndex = -1;
    ASSERT_TRUE(Water_FindAtPosition(&v, nullptr, &nIndex));
    EXPECT_EQ(nIndex, 0);
    EXPECT_EQ(Water_GetCount(), 2);
}

TEST_F(WaterTest, SixthRippleReplacesTheOldestAndBoundsFollow) {
    Water* p = NewWater(0, 0, 0, 100);
    for (int i = 0; i < 6; i++) {
        Vector3d v = {i * 10.0 * kMetre, 0, 0};
        EXPECT_EQ(Water_AddRipple(p, &v, 400.0f, 1000.0f * (float)(i + 1), 0.0f), 150);
        Run(p, 1);
    }
    ASSERT_EQ(p->nRipples, 5);
    for (int i = 0; i < 5; i++) EXPECT_NE(p->atRipple[i].nStartTick, 0) << "the oldest is gone";
    EXPECT_FLOAT_EQ(p->avRippleBounds[0], 10.0f * 4096.0f - 2000.0f);  // ripple 1 is the leftmost now
    EXPECT_FLOAT_EQ(p->avRippleBounds[2], 50.0f * 4096.0f + 6000.0f);
    EXPECT_FLOAT_EQ(p->avRippleBounds[1], -6000.0f);
    EXPECT_FLOAT_EQ(p->avRippleBounds[3], 6000.0f);
}

TEST_F(WaterTest, RippleRingRaisesTheSurfaceAndDiesAfterItsLifetime) {
    Water* p = NewWater(0, 0, 0, 10);
    Vector3d v = {0, 0, 0};
    Water_AddRipple(p, &v, 400.0f, 10000.0f, 0.0f);
    Run(p, 76);  // aged at tick 75: half its life
    const WaterRipple* r = &p->atRipple[0];
    EXPECT_FLOAT_EQ(r->vAmplitude, 200.0f);
    EXPECT_FLOAT_EQ(r->vOuterRadius, 2000.0f + 0.5f * 8000.0f);
    EXPECT_FLOAT_EQ(r->vInnerRadius, r->vOuterRadius - 4000.0f);
    Water_CollectLayers(p);
    float vDepth, vFade;
    Vector3 n;
    // The crest of the raised cosine lies half-way through the ring.
    Water_SampleSurface(&vDepth, &vFade, &n, r->vInnerRadius + 2000.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_NEAR(vDepth, 2.0f * 200.0f, 0.01f);
    Water_SampleSurface(&vDepth, &vFade, &n, r->vOuterRadius + 10.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(vDepth, 0.0f);
    Run(p, 74);
    EXPECT_EQ(p->nRipples, 1);
    Run(p, 1);  // aged at tick 150: gone
    EXPECT_EQ(p->nRipples, 0);
}

TEST_F(WaterTest, SplashMemoryKeepsOneRippleForHalfItsLifetimeWithinThreeMetres) {
    struct Case {
        int nTicks;
        double vApart;  // metres
        int nRipples;
    } atCase[] = {{74, 0, 1}, {75, 0, 1}, {76, 0, 2}, {10, 2.9, 1}, {10, 3.0, 2}};
    for (const Case& c : atCase) {
        Water_ForgetRipples();
        Water* p = NewWater(0, 0, 0, 10);
        Vector3d a = {0, 0, 0}, b = {c.vApart * kMetre, 0, 0};
        Water_AddSplash(&a, Water_GetCount() - 1, 0);
        Run(p, c.nTicks);
        Water_AddSplash(&b, Water_GetCount() - 1, 1);
        EXPECT_EQ(p->nRipples, c.nRipples) << c.nTicks << " ticks, " << c.vApart << " m";
        if (c.nRipples == 2) {
            EXPECT_FLOAT_EQ(p->atRipple[1].vStartAmplitude, 2 * 204.8f);
            EXPECT_FLOAT_EQ(p->atRipple[1].vMaxRadius, 2 * 16384.0f);
            EXPECT_FLOAT_EQ(p->atRipple[1].vDeadRadius, 6144.0f);
        }
        QTask_Delete(&p->tObj.tQObj.tQTask);
    }
    Vector3d v = {0, 0, 0};
    Water_AddSplash(&v, 7, 0);  // no such body: nothing happens
}

TEST_F(WaterTest, ExplosionMakesSevenColumnsAndARippleBySize) {
    for (float vSize : {10.0f, 10.5f}) {
        Water* p = NewWater(0, 0, 2, vSize);
        Vector3d v = {kMetre, kMetre, 2 * kMetre};
        Water_AddImpactSplash(1, &v, nullptr, 0.0f, nullptr, Water_GetCount() - 1);
        ASSERT_EQ(Water_GetParticleCount(p), 7);
        ASSERT_EQ(p->nRipples, 1);
        EXPECT_FLOAT_EQ(p->atRipple[0].vMaxRadius, vSize > 10.0f ? 81920.0f : 40960.0f);
        EXPECT_FLOAT_EQ(p->atRipple[0].vStartAmplitude, vSize > 10.0f ? 6144.0f : 1228.8f);
        for (int i = 0; i < 7; i++) {
            const WaterSplashParticle* s = Water_GetParticle(p, i);
            EXPECT_EQ(s->vFade, i < 6 ? 1.0f : 0.0f);
            EXPECT_EQ(s->nStartTick, 8 * i);
            EXPECT_FLOAT_EQ(s->z, 2.0f * 4096.0f - 2048.0f);
            EXPECT_GT(s->vRiseSpeed, 16.0f * 0.85f);
            EXPECT_LT(s->vRiseSpeed, 16.0f * 1.15f);
        }
        // The seventh column (started 48 ticks later) lives and moves like the others.
        Run(p, 56);
        const WaterSplashParticle* ptLast = nullptr;
        for (int i = 0; i < Water_GetParticleCount(p); i++)
            if (Water_GetParticle(p, i)->nStartTick == 48) ptLast = Water_GetParticle(p, i);
        ASSERT_NE(ptLast, nullptr);
        EXPECT_GT(ptLast->vHeight, 0.0f);
        EXPECT_GT(ptLast->vWidth, 3.0f);
        QTask_Delete(&p->tObj.tQObj.tQTask);
    }
}

TEST_F(WaterTest, ShotSplashAColumnAndARippleAboveStrengthTwo) {
    Water* p = NewWater(0, 0, 0, 10);
    TraceResult tHit{};
    tHit.ptHitTask = &p->tObj.tQObj.tQTask;
    tHit.tHitPoint = {100, 100, 0};
    Water_AddImpactSplash(0, &tHit.tHitPoint, &tHit, 2.0f, nullptr, 5);
    EXPECT_EQ(Water_GetParticleCount(p), 1);
    EXPECT_EQ(p->nRipples, 0);
    Water_AddImpactSplash(0, &tHit.tHitPoint, &tHit, 4.0f, nullptr, 5);
    EXPECT_EQ(p->nRipples, 1);
    Water_AddImpactSplash(0, &tHit.tHitPoint, &tHit, 4.0f, nullptr, 5);  // the memory holds it back
    EXPECT_EQ(p->nRipples, 1);
    // A strength of 0 gives no rise: the column goes under on its first advanced tick.
    Water_AddImpactSplash(0, &tHit.tHitPoint, &tHit, 0.0f, nullptr, 5);
    EXPECT_EQ(Water_GetParticleCount(p), 4);
    Run(p, 1);  // not advanced yet: its age is 0
    EXPECT_EQ(Water_GetParticleCount(p), 4);
    Run(p, 2);  // 0.05 - 4.905 x (2 / 15)^2 < 0
    EXPECT_EQ(Water_GetParticleCount(p), 3);
    // A hit on anything but water has no water to splash.
    tHit.ptHitTask = ptRoot;
    Water_AddImpactSplash(0, &tHit.tHitPoint, &tHit, 4.0f, nullptr, 0);
    EXPECT_EQ(Water_GetParticleCount(p), 3);
}

TEST_F(WaterTest, TracesStopAtThePlaneInsideTheSquare) {
    Water* p = NewWater(0, 0, 0, 10);
    // Slanted segments: the world sends vertical ones as ground probes, which water does not answer.
    const double d = std::sqrt(2048.0 * 2048.0 + 4096.0 * 4096.0);
    struct Case {
        Vector3d a, b;
        int isHit;
        double vDistance;
    } atCase[] = {
        {{0, 0, 4096}, {4096, 0, -4096}, 1, d},
        {{0, 0, 4096}, {2048, 0, 0}, 1, d},                   // ends on the plane
        {{-8192, 0, 0}, {8192, 0, 0}, 0, 0},                  // in the plane
        {{0, 0, 4096}, {2048, 0, 1}, 0, 0},                   // above it
        {{38912, 0, 4096}, {43008, 0, -4096}, 1, d},          // crosses on the edge
        {{38913, 0, 4096}, {43009, 0, -4096}, 0, 0},
    };
    for (const Case& c : atCase) {
        TraceResult r{};
        World_TraceLines(ptWorld, &c.a, &c.b, &r, 1, WORLD_NO_FILTER_EVENT, nullptr, 0xFFFFFFFFu);
        EXPECT_EQ(r.isHit, c.isHit) << c.a.vX << " " << c.b.vZ;
        if (!c.isHit) continue;
        EXPECT_EQ(r.ptHitTask, &p->tObj.tQObj.tQTask);
        EXPECT_NEAR(r.vDistance, c.vDistance, 1e-6);
        EXPECT_EQ(r.tNormal.vZ, 1.0f);
    }
}

TEST_F(WaterTest, DepthFadeOnlyAtHighQuality) {
    Water* p = NewWater(0, 0, 0, 10);
    float vDepth, vFade;
    Vector3 n;
    Water_CollectLayers(p);
    Water_SampleSurface(&vDepth, &vFade, &n, 0, 0, -100, 0);
    EXPECT_EQ(vFade, 0.0f);
    EXPECT_EQ(n.vZ, 1.0f);
    IDirect3D8* ptD3D = nullptr;
    IDirect3DDevice8* d = nullptr;
    ASSERT_TRUE(WaterDevice_Open(&ptD3D, &d));
    EXPECT_EQ(WaterRender_SetQualityOn(d, 2), 1);
    EXPECT_EQ(WaterRender_GetQuality(), 1);
    // No terrain: the ground is at 0, so the water over it is 0 deep, the shore: fade 1.
    Water_SampleSurface(&vDepth, &vFade, &n, 0, 0, -100, 0);
    EXPECT_EQ(vFade, 1.0f);
    p->tObj.tQObj.tPosition.vZ = 2.0 * kMetre;  // 2 m of water over 3.5 m of absorption
    Water_SampleSurface(&vDepth, &vFade, &n, 0, 0, -100, 0);
    EXPECT_NEAR(vFade, 1.0f - 2.0f / 3.5f, 1e-6);
    p->tObj.tQObj.tPosition.vZ = 4.0 * kMetre;
    Water_SampleSurface(&vDepth, &vFade, &n, 0, 0, -100, 0);
    EXPECT_EQ(vFade, 0.0f);
    WaterRender_SetQualityOn(nullptr, 0);
    d->Release();
    ptD3D->Release();
    D3D8_SetBackend(nullptr);
}

}  // namespace
