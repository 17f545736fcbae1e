// Motion splines: the emergency fixes of a bad duration or start, the Hermite ends, extrapolation
// before the start and at most four durations past the end, and the zero-velocity rule.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/error.h"
#include "support/slot_fake.h"
#include "world/motionspline.h"
#include "world/worldslots.h"

// The macro supplies the WorldSlotsFake that the fixture below holds, so the spline code runs with
// replaceable world slots.
SLOTS_FAKE(World, WorldSlots, WORLD_SLOTS);

namespace {

// Global because the log hook is a plain function pointer and cannot carry a fixture; each line is
// kept as its own string copy.
std::vector<std::string> g_azLines;
void CollectLine(const char* zText) { g_azLines.push_back(zText); }

// The lines go to the world's multiplayer log.
struct MotionSplineTest : ::testing::Test {
    // The collected lines outlive a test, so they are emptied first: the tests check exact line
    // counts.
    void SetUp() override {
        g_azLines.clear();
        tLog.pfNetLog = CollectLine;
        tLog.Install();
    }
    WorldSlotsFake tLog;
};

// Duration 0 and start -5 are both raised to 1, and each fix logs one line, the duration's first.
// The size is asserted before the lines are indexed.
TEST_F(MotionSplineTest, EmergencyFixesDurationAndStart) {
    MotionSpline t;
    double p0[3] = {0, 0, 0}, p1[3] = {10, 0, 0}, m[3] = {0, 0, 0};
    EXPECT_EQ(1, Spline_Initialize(&t, p0, m, p1, m, 0, -5));
    EXPECT_EQ(1, t.nDuration);
    EXPECT_EQ(1, Spline_GetStartTick(&t));
    ASSERT_EQ(2u, g_azLines.size());
    EXPECT_EQ("Spline_Initialize: Emergency fix. a was 0. Set to 1.\n", g_azLines[0]);
    EXPECT_EQ("Spline_Initialize: Emergency fix. t0 was -5. Set to 1\n", g_azLines[1]);
    EXPECT_TRUE(Spline_IsValid(&t));
    Spline_Reset(&t);
    EXPECT_FALSE(Spline_IsValid(&t));
}

// Velocities are in units per tick, so the tangents passed in come back unchanged at ticks 1000
// and 1000 + 40. A valid duration and start log nothing.
TEST_F(MotionSplineTest, EndsMatchPointsAndTangents) {
    MotionSpline t;
    double p0[3] = {100, -50, 7}, p1[3] = {300, 50, 7}, m0[3] = {4, 0, 0}, m1[3] = {0, 3, 0};
    Spline_Initialize(&t, p0, m0, p1, m1, 40, 1000);
    double p[3], v[3];
    Spline_Read(&t, 1000, SPLINE_READ_AUTOMATIC, p, v);
    for (int i = 0; i < 3; i++) EXPECT_NEAR(p0[i], p[i], 1e-9);
    for (int i = 0; i < 3; i++) EXPECT_NEAR(m0[i], v[i], 1e-9);
    Spline_Read(&t, 1040, SPLINE_READ_AUTOMATIC, p, v);
    for (int i = 0; i < 3; i++) EXPECT_NEAR(p1[i], p[i], 1e-9);
    for (int i = 0; i < 3; i++) EXPECT_NEAR(m1[i], v[i], 1e-9);
    EXPECT_EQ(0, g_azLines.size());
}

TEST_F(MotionSplineTest, ExtrapolationBeforeAndCappedAfter) {
    MotionSpline t;
    // A straight line at 2 units per tick: the Hermite curve is linear, so extrapolation is exact.
    double p0[3] = {0, 0, 0}, p1[3] = {20, 0, 0}, m[3] = {2, 0, 0};
    Spline_Initialize(&t, p0, m, p1, m, 10, 100);
    // The spline ends at tick 110 with x = 20. Tick 200 is 90 ticks past that, but the cap allows
    // 4 * 10 = 40, giving 20 + 40 * 2 = 100. At tick 105 the forced types agree: 20 - 5 * 2 from
    // the end and 0 + 5 * 2 from the start.
    struct Case {
        int32 nTick, eReadType;
        double vX;
    } atCases[] = {
        {90, SPLINE_READ_AUTOMATIC, -20.0},          // 10 ticks before the start
        {115, SPLINE_READ_AUTOMATIC, 30.0},          // half a duration past the end
        {200, SPLINE_READ_AUTOMATIC, 20.0 + 4 * 20.0},  // 10 durations past the end: capped at 4
        {105, SPLINE_READ_EXTRAPOLATE_AFTER, 10.0},  // forced after: from the end, backwards
        {105, SPLINE_READ_EXTRAPOLATE_BEFORE, 10.0},
    };
    // The velocity stays 2 in every case, even where the cap holds the position.
    for (const Case& c : atCases) {
        double p[3], v[3];
        Spline_Read(&t, c.nTick, c.eReadType, p, v);
        EXPECT_NEAR(c.vX, p[0], 1e-9) << c.nTick << " type " << c.eReadType;
        EXPECT_NEAR(2.0, v[0], 1e-9);
    }
}

TEST_F(MotionSplineTest, SlowVelocityIsZero) {
    MotionSpline t;
    double p[3] = {5, 5, 5}, zero[3] = {0, 0, 0}, slow[3] = {0.3, 0.4, 0.0};  // length 0.5
    double q0[3], v0[3];
    Spline_Initialize(&t, p, zero, p, zero, 30, 0);
    // These ticks fall before the start, on it, midway, on the end and far beyond it.
    for (int32 nTick : {-10, 0, 15, 30, 500}) {
        double q[3], v[3];
        Spline_GetPosition(&t, nTick, q, v);
        EXPECT_EQ(0.0, v[0]);
        EXPECT_EQ(0.0, v[1]);
        EXPECT_NEAR(5.0, q[0], 1e-9);
    }
    Spline_ReadNow(&t, SPLINE_READ_AUTOMATIC, q0, v0);  // whatever the clock says: still at rest
    EXPECT_NEAR(5.0, q0[2], 1e-9);
    EXPECT_EQ(0.0, v0[2]);
    // Nonzero tangents this time, yet their length of 0.5 still counts as rest, so the components
    // must be exactly 0.
    Spline_Initialize(&t, p, slow, p, slow, 30, 0);
    double v[3];
    Spline_GetVelocity(&t, 0.0, v);
    EXPECT_EQ(0.0, v[0]);
    EXPECT_EQ(0.0, v[1]);
}

TEST_F(MotionSplineTest, RestartContinuesFromTheReadPoint) {
    MotionSpline t;
    double p0[3] = {0, 0, 0}, p1[3] = {20, 0, 0}, m[3] = {2, 0, 0};
    Spline_Initialize(&t, p0, m, p1, m, 10, 100);
    double p2[3] = {40, 0, 0};
    // The old spline is at x = 10 at tick 105. The new one runs from there to 40 in 15 ticks,
    // again 2 per tick, and ends at tick 120.
    Spline_Restart(SPLINE_READ_AUTOMATIC, &t, 105, p2, m, 15);
    EXPECT_EQ(105, Spline_GetStartTick(&t));
    EXPECT_EQ(15, t.nDuration);
    double p[3], v[3];
    Spline_Read(&t, 105, SPLINE_READ_AUTOMATIC, p, v);
    EXPECT_NEAR(10.0, p[0], 1e-9);
    Spline_Read(&t, 120, SPLINE_READ_AUTOMATIC, p, v);
    EXPECT_NEAR(40.0, p[0], 1e-9);
}

TEST_F(MotionSplineTest, UnknownReadTypeIsFatal) {
    MotionSpline t;
    double p[3] = {0, 0, 0};
    Spline_Initialize(&t, p, p, p, p, 10, 0);
    double q[3], v[3];
    // The handler is set inside the death statement, so only the child process gets it. It prints
    // to stderr because that is the output the pattern is matched against.
    EXPECT_DEATH(
        {
            Error_SetFatalHandler([](const char* zText) {
                std::fputs(zText, stderr);
                return 0;
            });
            Spline_Read(&t, 0, 3, q, v);
        },
        "Unknow spline read type used");
}

}  // namespace
