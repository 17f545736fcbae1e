// Wind: the wind in force, its sampled waves and clamps, and the displacement of a tree's vertices
// over time (linear along the wind between the samples at the tree's two ends).
#include "environment/wind.h"

#include <cmath>

#include "sky_fixture.h"

namespace {

class WindTest : public SkyTest {
protected:
    void SetUp() override {
        SkyTest::SetUp();
        Use(Wind_RegisterTaskType, Wind_UnregisterTaskType);
    }
};

// The wind's generator from its registration seed: the first two draws.
void FirstDraws(uint32_t* an) {
    uint32_t x = 3371702302u, y = 3136747350u, z = 2045577933u;
    for (int i = 0; i < 2; i++) {
        z ^= x >> 7, y ^= z, x += y;
        an[i] = x & 0xFFFFu;
    }
}

constexpr float kTwoPi = 6.2831855f;

TEST_F(WindTest, FirstWindTakesDefaultsAndDrawsItsSecondFrequenciesOnce) {
    Wind* p = New<Wind>(Wind_GetType());
    ASSERT_EQ(Wind_GetInForce(), p);
    Update(p);
    uint32_t an[2];
    FirstDraws(an);
    EXPECT_FLOAT_EQ(p->vSecondMainFrequency, ((float)an[0] / 65536.0f + 1.0f) * 0.4f * 0.3f);
    EXPECT_FLOAT_EQ(p->vSecondGustFrequency, ((float)an[1] / 65536.0f + 1.0f) * 0.4f * 0.1f);
    EXPECT_FLOAT_EQ(p->vWavelength, 1.5f * 0.001f * 81920.0f);
    float vMain = p->vSecondMainFrequency;
    Update(p);
    EXPECT_EQ(p->vSecondMainFrequency, vMain);
    // Both amplitudes 0: the wavelength stays.
    p->vGustAmplitude = p->vMainAmplitude = 0.0f;
    Update(p);
    EXPECT_FLOAT_EQ(p->vWavelength, 1.5f * 0.001f * 81920.0f);
}

TEST_F(WindTest, SecondWindIsNeverInForce) {
    Wind* p = New<Wind>(Wind_GetType());
    Wind* q = New<Wind>(Wind_GetType());
    EXPECT_EQ(Wind_GetInForce(), p);
    EXPECT_EQ(q->vMainAmplitude, 0.0f);  // no defaults: only its parameters
    QTask_Delete(&p->tQTask);
    EXPECT_EQ(Wind_GetInForce(), nullptr);
    Vector3 v = {1, 2, 3}, d = {9, 9, 9};
    Wind_Displacement(&d, &v, 0);
    EXPECT_EQ(d.vX, 0.0f);
    EXPECT_EQ(d.vY, 0.0f);
    EXPECT_EQ(d.vZ, 0.0f);
}

TEST_F(WindTest, GustIsClampedLowerBoundFirst) {
    Wind* p = New<Wind>(Wind_GetType());
    Update(p);
    p->vMainAmplitude = 0.0f;
    p->vGustLowerClamp = 0.6f, p->vGustUpperClamp = 0.4f;  // crossed: the upper one wins
    const float at[] = {0.0f, 1.3f, 2.7f, 4.1f};
    for (float t : at) {
        float av[2];
        Wind_Sample(av, t);
        EXPECT_FLOAT_EQ(av[0], 0.4f) << t;
        EXPECT_FLOAT_EQ(av[1], 0.4f) << t;
    }
}

TEST_F(WindTest, SampleFollowsItsTwoSinesPerChannel) {
    Wind* p = New<Wind>(Wind_GetType());
    Update(p);
    p->vGustAmplitude = 0.0f;
    p->vConstantStrength = 0.25f;
    float m = p->vMainFrequency, m2 = p->vSecondMainFrequency;
    for (float t : {0.5f, 1.25f, 3.0f}) {
        float av[2];
        Wind_Sample(av, t);
        EXPECT_NEAR(av[1], (std::sin(kTwoPi * t * m) + std::sin(kTwoPi * t * m2)) * 0.1f + 0.25f, 1e-5);
        // Channel 0's second wave runs at the product of the two frequencies (kept as it is).
        EXPECT_NEAR(av[0], (std::sin(kTwoPi * t * m + 0.2f) + std::sin(kTwoPi * t * m * m2)) * 0.1f + 0.25f, 1e-5);
    }
}

TEST_F(WindTest, DisplacementIsLinearAlongTheWindAndMovesWithTheClock) {
    Wind* p = New<Wind>(Wind_GetType());
    p->vDirection = 0.0f;  // along +x
    Update(p);
    const Vector3d tTree = {8192.0, 4096.0, 0.0};
    const float h = 2048.0f;
    float vPrevious = 1e9f;
    int nChanged = 0;
    for (int nTick = 0; nTick < 45; nTick++) {
        Wind_Prepare(&tTree, h);
        float avNear[2], avFar[2];
        float c = Wind_GetClock();
        Wind_Sample(avNear, (8192.0f - h) / p->vWavelength + c);
        Wind_Sample(avFar, (8192.0f + h) / p->vWavelength + c);
        for (int k = 0; k < 2; k++) {
            Vector3 a = {8192.0f - h, 0.0f, 100.0f}, b = {8192.0f + h, 0.0f, 0.0f}, m = {8192.0f, 50.0f, 0.0f};
            Vector3 da, db, dm;
            Wind_Displacement(&da, &a, k);
            Wind_Displacement(&db, &b, k);
            Wind_Displacement(&dm, &m, k);
            EXPECT_NEAR(da.vX, avNear[k], 1e-4);
            EXPECT_NEAR(db.vX, avFar[k], 1e-3);
            EXPECT_NEAR(dm.vX, (avNear[k] + avFar[k]) * 0.5f, 1e-3);
            EXPECT_EQ(da.vY, 0.0f);
            EXPECT_EQ(da.vZ, 0.0f);
        }
        Vector3 v = {8192.0f, 0.0f, 0.0f}, d;
        Wind_Displacement(&d, &v, 1);
        if (d.vX != vPrevious) nChanged++;
        vPrevious = d.vX;
        QTask_TriggerQTaskEventNoContext(&p->tQTask, QTASK_EVENT_RUN);
    }
    EXPECT_NEAR(Wind_GetClock(), 1.5f, 1e-5);
    EXPECT_GT(nChanged, 40);  // the wind moves every tick
    // A direction of 90 degrees displaces along +y.
    p->vDirection = 1.5707964f;
    Update(p);
    Wind_Prepare(&tTree, h);
    Vector3 v = {0.0f, 4096.0f, 0.0f}, d;
    Wind_Displacement(&d, &v, 0);
    EXPECT_NEAR(d.vX, 0.0f, 1e-5 + std::fabs(d.vY) * 1e-6);
}

}  // namespace
