// Bird flocks: the number of birds held to 100, a flock of none that moves and draws nothing, a
// flock beyond its cutoff that freezes, the oscillator periods, the one generator that flocks
// share in creation order, and its new start at every level.
#include <gtest/gtest.h>

#include <vector>

#include "app/levelqtaskid.h"
#include "app/taskparams.h"
#include "gameplay/levelobjects_fixture.h"
#include "base/qmath.h"
#include "gameplay/objects/effects/birdflock.h"

namespace {

class BirdFlockTest : public LevelObjectsTest {
protected:
    QTask* ptLevel = nullptr;
    void SetUp() override {
        LevelObjectsTest::SetUp();
        Use(BirdFlock_RegisterTaskType, BirdFlock_UnregisterTaskType);
        ptLevel = QTask_New(nullptr, Level_GetLevelType(), nullptr, __FILE__, __LINE__);
    }
    void TearDown() override {
        QTask_Delete(ptRoot);
        ptRoot = nullptr;
        QTask_Delete(ptLevel);
        LevelObjectsTest::TearDown();
    }
    // A flock as an object file makes it: Create, the parameters, UpdateInternalData.
    BirdFlock* NewFlock(int32 nIndividuals, float vRadius = 100.0f) {
        BirdFlock* f = reinterpret_cast<BirdFlock*>(QTask_New(ptRoot, BirdFlock_GetTaskType(), nullptr, __FILE__, __LINE__));
        f->nIndividuals = nIndividuals;
        f->vRadius = vRadius;
        QTask_TriggerQTaskEvent(&f->tDynCubeObj.tQObj.tQTask, TaskParams_GetUpdateInternalDataEvent(), nullptr);
        return f;
    }
    static std::vector<int32> Periods(const BirdFlock* f) {
        std::vector<int32> a;
        for (int32 i = 0; i < f->nIndividuals; i++)
            for (const BirdOscillator& o : f->atBird[i].atOsc) a.push_back(o.nPeriod);
        return a;
    }
};

// 150 individuals become 100; 0 or fewer move nothing and draw only degenerate triangles.
TEST_F(BirdFlockTest, TheNumberOfBirdsIsHeldToAHundred) {
    struct Case {
        int32 nAsked, nKept;
    } at[] = {{150, 100}, {100, 100}, {10, 10}, {0, 0}, {-3, -3}};
    for (const Case& c : at) {
        BirdFlock* f = NewFlock(c.nAsked);
        EXPECT_EQ(f->nIndividuals, c.nKept) << c.nAsked;
        for (int i = 0; i < 5; i++) BirdFlock_Tick(f);
        BirdFlock_BuildVertices(f);
        if (c.nKept <= 0) {
            for (const Vector3& v : f->atVertex) EXPECT_TRUE(v.vX == 0 && v.vY == 0 && v.vZ == 0);
            for (const Bird& b : f->atBird) EXPECT_EQ(b.tPosition.vX, 0.0f);
        }
        EXPECT_EQ(f->ptPolyList->nPolygons, BIRDFLOCK_TRIANGLES);
    }
}

// The first periods lie between 40 and 1239 ticks; after the first wrap, with the default radius,
// between 1200 and 3599. The birds stay within twice the radius horizontally and 20 m vertically.
TEST_F(BirdFlockTest, PeriodsAndPathsKeepTheirBounds) {
    BirdFlock* f = NewFlock(100);
    for (int32 n : Periods(f)) {
        EXPECT_GE(n, 40);
        EXPECT_LE(n, 1239);
    }
    for (int i = 0; i < 1300; i++) {
        BirdFlock_Tick(f);
        for (int32 b = 0; b < 100; b++) {
            const Vector3& p = f->atBird[b].tPosition;
            ASSERT_LE(std::fabs(p.vX), 2.0f * 100.0f * 4096.0f + 1.0f);
            ASSERT_LE(std::fabs(p.vZ), 2.0f * 40960.0f + 1.0f);
        }
    }
    for (int32 n : Periods(f)) {
        EXPECT_GE(n, 1200);
        EXPECT_LE(n, 3599);
    }
}

// Beyond the cutoff along the view axis the flock is not drawn and its birds do not move; near
// again, they go on from where they stopped.
TEST_F(BirdFlockTest, AFlockBeyondItsCutoffFreezes) {
    BirdFlock* f = NewFlock(5);
    f->vCutoffDistance = 200.0f;
    BirdFlock_Tick(f);
    const Vector3 tBefore = f->atBird[0].tPosition;
    EXPECT_EQ(BirdFlock_SetDepth(f, 200.0f * 4096.0f + 1.0f), 0);
    for (int i = 0; i < 10; i++) BirdFlock_Tick(f);
    EXPECT_EQ(f->atBird[0].tPosition.vX, tBefore.vX);
    EXPECT_EQ(f->atBird[0].atOsc[0].nTick, 1);
    EXPECT_EQ(BirdFlock_SetDepth(f, 200.0f * 4096.0f), 1);
    BirdFlock_Tick(f);
    EXPECT_EQ(f->atBird[0].atOsc[0].nTick, 2);
    EXPECT_NE(f->atBird[0].tPosition.vX, tBefore.vX);
}

// A bird that has not moved has no direction: its four triangles have no area.
TEST_F(BirdFlockTest, ABirdWithoutMovementShowsNothing) {
    BirdFlock* f = NewFlock(1);
    BirdFlock_BuildVertices(f);
    for (int k = 0; k < 12; k++) {
        EXPECT_EQ(f->atVertex[k].vX, 0.0f);
        EXPECT_EQ(f->atVertex[k].vY, 0.0f);
    }
}

// Two flocks share one generator: the second's periods continue where the first's ended, and the
// first flock of a new level starts the generator again.
TEST_F(BirdFlockTest, FlocksShareOneGeneratorInCreationOrder) {
    const std::vector<int32> aFirst = Periods(NewFlock(4));
    const std::vector<int32> aSecond = Periods(NewFlock(4));
    EXPECT_NE(aFirst, aSecond);
    // The same level again: a flock made now draws on from there.
    EXPECT_NE(Periods(NewFlock(4)), aFirst);
    // A new level: the first flock gets the first flock's periods again.
    QTask_Delete(ptLevel);
    ptLevel = QTask_New(nullptr, Level_GetLevelType(), nullptr, __FILE__, __LINE__);
    EXPECT_EQ(Periods(NewFlock(4)), aFirst);
    EXPECT_EQ(Periods(NewFlock(4)), aSecond);
}

// The table sine of p turns.
TEST(BirdFlockSine, TheTableGivesTheSineOfTurns) {
    Math_InitTables();
    for (float p : {0.0f, 0.125f, 0.25f, 0.6f, 3.1415927f}) EXPECT_NEAR(BirdFlock_TableSine(p), std::sin(p * 2.0 * M_PI), 1e-5) << p;
}

}  // namespace
