// Spawn areas and points as a level makes them under the mission's objectives: the areas' numbers
// per team, a rotated box's bounds, the stage rule, the server's choice of points in turn, and the
// heading of a point that stands under no objective.
#include <gtest/gtest.h>

#include <vector>

#include "app/taskparams.h"
#include "gameplay/objects/mission/netmission.h"
#include "gameplay/objects/mission/spawnarea.h"
#include "support/startup_prefix.h"
#include "task/qtask.h"

namespace {

// Builds the task tree by hand: a mission under the root, objectives under the mission, areas
// under objectives and points under areas. The helpers make a task, write its fields and then send
// the update event through Apply(), so that derived values such as area numbers and bounds come
// from the fields just set. Mission() has to run before Objective(), which uses ptMission as its
// parent. The tests then ask the area functions which areas are open and which point comes next.
class SpawnAreaTest : public ::testing::Test {
protected:
    QTask* ptRoot = nullptr;
    QTask* ptMission = nullptr;
    void SetUp() override {
        ASSERT_TRUE(StartupPrefix::Start("TelnetDaemon_RegisterTaskType", "quiet"));
        NetMission_RegisterTaskType();
        SpawnArea_RegisterTaskType();
        SpawnPoint_RegisterTaskType();
        ptRoot = QTask_New(nullptr, QTask_GetBaseType(), nullptr, __FILE__, __LINE__);
    }
    void TearDown() override {
        // The tasks go while their types are still registered; the types then leave in the reverse
        // order of their registration.
        QTask_Delete(ptRoot);
        SpawnPoint_UnregisterTaskType();
        SpawnArea_UnregisterTaskType();
        NetMission_UnregisterTaskType();
        StartupPrefix::Stop();
    }
    // Setting a field directly does not tell the task about it, so this has to follow the last
    // change.
    static void Apply(QTask* p) { QTask_TriggerQTaskEvent(p, TaskParams_GetUpdateInternalDataEvent(), nullptr); }
    QTask* Mission() {
        ptMission = QTask_New(ptRoot, NetMission_GetTaskType(), nullptr, __FILE__, __LINE__);
        return ptMission;
    }
    QTask* Objective(int32 nTeam) {
        QTask* p = QTask_New(ptMission, NetObjective_GetTaskType(), nullptr, __FILE__, __LINE__);
        NetObjective_From(p)->nTeam = nTeam;
        Apply(p);
        return p;
    }
    SpawnArea* Area(QTask* ptObjective, int32 nTeam, Vector3d tAt = {0, 0, 0}) {
        QTask* p = QTask_New(ptObjective, SpawnArea_GetTaskType(), nullptr, __FILE__, __LINE__);
        SpawnArea* a = SpawnArea_From(p);
        a->nTeam = nTeam;
        a->tPosition = tAt;
        Apply(p);
        return a;
    }
    // The parent may be any task, which lets a test place a point outside an area or an objective.
    SpawnPoint* Point(QTask* ptParent, float vGamma = 0.0f) {
        QTask* p = QTask_New(ptParent, SpawnPoint_GetTaskType(), nullptr, __FILE__, __LINE__);
        SpawnPoint* s = reinterpret_cast<SpawnPoint*>(p);
        s->vGamma = vGamma;
        Apply(p);
        return s;
    }
};

TEST_F(SpawnAreaTest, AreasAreNumberedPerTeamWithinEachObjective) {
    Mission();
    QTask* o1 = Objective(0);
    std::vector<int32> an;
    // Two areas of team 0 get 1 and 2, and the first of team 1 starts at 1 again.
    for (int32 nTeam : {0, 0, 1}) an.push_back(Area(o1, nTeam)->nAreaNumber);
    EXPECT_EQ(an, (std::vector<int32>{1, 2, 1}));
    QTask* o2 = Objective(0);
    EXPECT_EQ(Area(o2, 1)->nAreaNumber, 1) << "a new objective starts the numbers again";
}

TEST_F(SpawnAreaTest, ARotatedBoxHasTheBoundsOfItsTurnedExtents) {
    Mission();
    QTask* o = Objective(0);
    // Made without Area() because the dimensions and the orientation must be in place before the
    // update computes the bounds.
    QTask* p = QTask_New(o, SpawnArea_GetTaskType(), nullptr, __FILE__, __LINE__);
    SpawnArea* a = SpawnArea_From(p);
    a->tPosition = Vector3d{10000, 20000, 30000};
    // These are full extents, so the half extents are 1024, 2048 and 4096. The quarter turn swaps
    // the first two, which gives 2048 along x and 1024 along y.
    a->tDimensions = Vector3{2048, 4096, 8192};
    a->tOrientation = Matrix3{{0, -1, 0, 1, 0, 0, 0, 0, 1}, 0};  // 90 degrees about the vertical
    Apply(p);
    EXPECT_NEAR(a->tBoundsMax.vX - 10000, 2048, 1e-3);
    EXPECT_NEAR(a->tBoundsMax.vY - 20000, 1024, 1e-3);
    EXPECT_NEAR(a->tBoundsMax.vZ - 30000, 4096, 1e-3);
    EXPECT_NEAR(10000 - a->tBoundsMin.vX, 2048, 1e-3);
    EXPECT_NEAR(20000 - a->tBoundsMin.vY, 1024, 1e-3);
    // A point on a face is inside, one just past it is not.
    const Vector3d tFace{12048, 20000, 30000}, tPast{12049, 20000, 30000};
    // The face lies at 10000 + 2048 = 12048 and the bound is inclusive.
    EXPECT_TRUE(SpawnArea_IsInside(a, &tFace));
    EXPECT_FALSE(SpawnArea_IsInside(a, &tPast));
}

TEST_F(SpawnAreaTest, TheStageRuleOpensTheAreasUpToTheCurrentObjective) {
    const Vector3d tNear{0, 0, 0}, tFar{100000, 0, 0};
    EXPECT_FALSE(SpawnArea_IsPositionInside(-1, &tNear)) << "no area: nothing is admitted";
    Mission();
    QTask* o1 = Objective(0);
    QTask* o2 = Objective(0);
    SpawnArea* a1 = Area(o1, 0, tNear);
    SpawnArea* a2 = Area(o2, 0, tFar);
    // Stages count from 1, so this makes o1 the current objective and leaves o2 ahead of it.
    NetMission_SetCurrentObjective(1);
    EXPECT_TRUE(SpawnArea_IsOpenFor(a1, 0));
    EXPECT_FALSE(SpawnArea_IsOpenFor(a2, 0)) << "stage 2 is closed at stage 1";
    EXPECT_FALSE(SpawnArea_IsOpenFor(a1, 1)) << "another team's area";
    EXPECT_TRUE(SpawnArea_IsPositionInside(0, &tNear));
    // The far point lies in a2, which is still closed, and a1 does not reach it.
    EXPECT_FALSE(SpawnArea_IsPositionInside(0, &tFar));
    EXPECT_TRUE(SpawnArea_IsPositionInsideAny(0, &tFar)) << "without the stage rule";
    NetMission_SetAllStagesTeam(0);
    EXPECT_TRUE(SpawnArea_IsOpenFor(a2, 0)) << "the team of every stage";
    // Taking the exception back with -1 leaves the current objective as the only reason for a2 to
    // be open below.
    NetMission_SetAllStagesTeam(-1);
    NetMission_SetCurrentObjective(2);
    EXPECT_TRUE(SpawnArea_IsOpenFor(a2, 0));
    // Moving on to stage 2 does not close the areas of stage 1.
    EXPECT_TRUE(SpawnArea_IsOpenFor(a1, 0));
    // The root is still the first area made, even though the second objective is now current.
    EXPECT_EQ(SpawnArea_GetMissionRoot(), a1);
}

TEST_F(SpawnAreaTest, PointsAreTakenInTurnANewOneFirst) {
    Mission();
    SpawnArea* a = Area(Objective(0), 0);
    std::vector<SpawnPoint*> apPoints = {Point(&a->tQTask), Point(&a->tQTask), Point(&a->tQTask)};
    std::vector<SpawnPoint*> apTaken;
    // Four calls on three points show the turn wrapping round to the first.
    for (int i = 0; i < 4; i++) apTaken.push_back(SpawnArea_TakeSpawnPoint(a));
    EXPECT_EQ(apTaken, (std::vector<SpawnPoint*>{apPoints[0], apPoints[1], apPoints[2], apPoints[0]}));
    SpawnPoint* ptNew = Point(&a->tQTask);
    // The new point is the area's last child, yet it goes ahead of the three that were already
    // taken.
    EXPECT_EQ(SpawnArea_TakeSpawnPoint(a), ptNew);
    // Point 0 was taken again by the fourth call, so point 1 is now the one taken longest ago.
    EXPECT_EQ(SpawnArea_TakeSpawnPoint(a), apPoints[1]);
    EXPECT_EQ(SpawnPoint_FindById(ptNew->nSpawnPointID), ptNew);
    EXPECT_EQ(SpawnPoint_FindById(-5), nullptr);
    SpawnArea* ptEmpty = Area(Objective(1), 1);
    // An area without points yields null, which a caller has to check for.
    EXPECT_EQ(SpawnArea_TakeSpawnPoint(ptEmpty), nullptr);
}

TEST_F(SpawnAreaTest, APointUnderNoObjectiveKeepsItsGamma) {
    // The area hangs directly under the root and no mission exists, so having an area as parent is
    // not enough to change the heading.
    QTask* ptArea = QTask_New(ptRoot, SpawnArea_GetTaskType(), nullptr, __FILE__, __LINE__);
    SpawnPoint* p = Point(ptArea, 1.25f);
    EXPECT_FLOAT_EQ(p->vGamma, 1.25f);
    // The second case has no area above the point either.
    SpawnPoint* ptLoose = Point(ptRoot, -0.5f);
    EXPECT_FLOAT_EQ(ptLoose->vGamma, -0.5f);
}

}  // namespace
