// Spline paths and guides: node times from the mean speed, node orientations along the tangents, a
// guide that stops on the last node or loops, a start half-way along, zero-length segments crossed
// without a division by zero, guided-object ids held to the level's range, and a guide's state
// through a save game.
#include <cmath>
#include <fstream>

#include "app/levelqtaskid.h"
#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "app/serialize.h"
#include "base/file.h"
#include "base/resource.h"
#include "support/scratch_folder.h"
#include "world/splinepath.h"
#include "world_fixture.h"

namespace {

class SplinePathTest : public WorldTaskTest {
protected:
    ScratchFolder tFolder;
    SplinePathDynCubeObj* ptPath = nullptr;
    FakeObj* ptObject = nullptr;
    // The world core of the game's start-up, then the parameter, task-file and serialize modules
    // and the spline path types by hand: without the model objects' type that the game registers
    // before them, a guide takes any octree object (the fake spheres here). The saves read back
    // through the interpreter, which keeps every digit written (the compiled path keeps six
    // decimals).
    void SetUp() override {
        WorldTaskTest::SetUp();
        AppContext_SetUseCompiledScripts(0);
        TaskParams_Init();
        TaskFiles_Init();
        Serialize_Init();
        SplinePathDynCubeObj_RegisterTaskType();
        SplinePathGuideQTask_RegisterTaskType();
        World_ptCurrentWorld = ptWorld;
        ptPath = reinterpret_cast<SplinePathDynCubeObj*>(
            QTask_New(nullptr, SplinePathDynCubeObj_GetType(), nullptr, __FILE__, __LINE__));
        LevelQTaskID_Set(1, &ptPath->tDynCubeObj.tQObj.tQTask);
        ptObject = New(nullptr, "guided", {0, 0, 0}, 100.0f);
        LevelQTaskID_Set(0, T(ptObject));  // level files start their ids at 0
    }
    void TearDown() override {
        QTask_Delete(T(ptObject));
        QTask_Delete(&ptPath->tDynCubeObj.tQObj.tQTask);
        World_ptCurrentWorld = nullptr;
        SplinePathGuideQTask_UnregisterTaskType();
        SplinePathDynCubeObj_UnregisterTaskType();
        Serialize_Exit();
        TaskFiles_Exit();
        TaskParams_Exit();
        WorldTaskTest::TearDown();
    }
    SplinePathNodeQTask* AddNode(double vX, double vY, float vKmh) {
        QTask* pt = QTask_New(&ptPath->tDynCubeObj.tQObj.tQTask, SplinePathNodeQTask_GetType(), nullptr, __FILE__, __LINE__);
        SplinePathNodeQTask* p = reinterpret_cast<SplinePathNodeQTask*>(pt);
        p->tPosition = {vX, vY, 0.0};
        p->vSpeed = vKmh;
        QTask_TriggerQTaskEvent(pt, TaskParams_GetUpdateInternalDataEvent(), nullptr);
        return p;
    }
    SplinePathGuideQTask* NewGuide(int isLooping, float vStart) {
        QTask* pt = QTask_New(nullptr, SplinePathGuideQTask_GetType(), nullptr, __FILE__, __LINE__);
        SplinePathGuideQTask* g = reinterpret_cast<SplinePathGuideQTask*>(pt);
        g->nPathID = 1;
        g->nObjectID = 0;
        g->isLooping = isLooping;
        g->isRunFromStart = 1;
        g->vStartPosition = vStart;
        QTask_TriggerQTaskEvent(pt, TaskParams_GetUpdateInternalDataEvent(), nullptr);
        return g;
    }
    // Three nodes ten metres apart along +x, all at 36 km/h.
    void AddStraightPath() {
        for (int i = 0; i < 3; i++) AddNode(i * 10 * 4096.0, 0, 36.0f);
    }
    static void Run(SplinePathGuideQTask* g) { QTask_TriggerQTaskEventNoContext(&g->tQTask, QTASK_EVENT_RUN); }
};

// Ten metres between nodes on a straight line: the computed tangents make each segment linear.
const double METRE = 4096.0;

TEST_F(SplinePathTest, NodeTimesUseTheMeanSpeed) {
    SplinePathNodeQTask* a = AddNode(0, 0, 36.0f);
    SplinePathNodeQTask* b = AddNode(10 * METRE, 0, 36.0f);
    SplinePathNodeQTask* c = AddNode(20 * METRE, 0, -4.0f);  // negative speeds become 0
    EXPECT_EQ(3, SplinePath_GetNodeCount(ptPath));
    EXPECT_EQ(0.0f, c->vSpeed);
    EXPECT_NEAR(10 * METRE, a->vLength, 0.05);
    EXPECT_NEAR(1.0 * METRE, a->avSubLength[4], 0.01);
    EXPECT_EQ(0.0f, c->vLength);
    EXPECT_EQ(0.0f, a->vTimeFromStart);
    EXPECT_NEAR(1.0, b->vTimeFromStart, 1e-4);        // 10 m at 10 m/s
    EXPECT_NEAR(1.0 + 2.0, c->vTimeFromStart, 1e-4);  // 10 m at a mean of 5 m/s
    // The second axis runs along the tangent (+x); the frame stays right-handed.
    EXPECT_NEAR(1.0f, b->tOrientation.avM[1], 1e-6);
    Matrix3 m;
    SplinePath_GetOrientation(ptPath, 0, 0.0f, &m);
    for (int k = 0; k < 9; k++) EXPECT_NEAR(a->tOrientation.avM[k], m.avM[k], 1e-5) << k;
    Vector3d p;
    SplinePath_GetPosition(ptPath, 1, 0.25f, &p);
    EXPECT_NEAR(12.5 * METRE, p.vX, 1e-6);
    // Deleting the middle node joins the outer two.
    QTask_Delete(&b->tQTask);
    EXPECT_EQ(2, SplinePath_GetNodeCount(ptPath));
    EXPECT_EQ(c, SplinePath_GetNode(ptPath, 1));
}

TEST_F(SplinePathTest, NonLoopingGuideStopsOnTheLastNode) {
    AddStraightPath();
    SplinePathGuideQTask* g = NewGuide(0, 0.0f);
    // 36 km/h is 4096000 / 108000 * 36 = 1365.33 units a tick: 20 m take 60 ticks.
    for (int i = 0; i < 59; i++) Run(g);
    EXPECT_TRUE(g->nFlags & SPLINEPATHGUIDE_RUNNING);
    EXPECT_EQ(1, g->nCurrentSegment);
    EXPECT_NEAR(19.667 * METRE, T(ptObject) ? ptObject->tObj.tQObj.tPosition.vX : 0, 0.01 * METRE);
    for (int i = 0; i < 3; i++) Run(g);
    EXPECT_FALSE(g->nFlags & SPLINEPATHGUIDE_RUNNING);
    EXPECT_EQ(1, g->nCurrentSegment);
    EXPECT_EQ(1.0f, g->vT);
    EXPECT_EQ(2.0, g->vPosition);
    EXPECT_NEAR(20 * METRE, ptObject->tObj.tQObj.tPosition.vX, 1e-6);
}

TEST_F(SplinePathTest, LoopingGuideJumpsBackToTheFirstNode) {
    AddStraightPath();
    SplinePathGuideQTask* g = NewGuide(1, 0.0f);
    for (int i = 0; i < 61; i++) Run(g);
    EXPECT_TRUE(g->nFlags & SPLINEPATHGUIDE_RUNNING);
    EXPECT_EQ(0, g->nCurrentSegment);
    EXPECT_EQ(0.0f, g->vT);
    EXPECT_NEAR(0.0, ptObject->tObj.tQObj.tPosition.vX, 1e-6);
}

TEST_F(SplinePathTest, StartHalfWayIsTheEndOfTheFirstOfTwoEqualSegments) {
    AddStraightPath();
    SplinePathGuideQTask* g = NewGuide(0, 0.5f);
    EXPECT_EQ(0, g->nCurrentSegment);
    EXPECT_NEAR(1.0f, g->vT, 1e-5);
    EXPECT_NEAR(1.0, g->vPosition, 1e-5);
}

TEST_F(SplinePathTest, ZeroLengthSegmentIsCrossedWithoutDivisionByZero) {
    // Two nodes on one spot with fixed zero tangents: a segment of length 0.
    SplinePathNodeQTask* a = AddNode(0, 0, 36.0f);
    SplinePathNodeQTask* b = AddNode(0, 0, 36.0f);
    a->isComputedTangent = b->isComputedTangent = 0;
    a->vTangent = b->vTangent = {0, 0, 0};
    AddNode(10 * METRE, 0, 36.0f);
    AddNode(20 * METRE, 0, 36.0f);
    EXPECT_EQ(0.0f, a->vLength);
    EXPECT_EQ(0.0f, SplinePathNode_GetParameterRate(a, 0.5f));
    SplinePathGuideQTask* g = NewGuide(0, 0.0f);
    for (int i = 0; i < 200 && (g->nFlags & SPLINEPATHGUIDE_RUNNING); i++) {
        Run(g);
        ASSERT_TRUE(std::isfinite(g->vT));
        ASSERT_TRUE(std::isfinite(ptObject->tObj.tQObj.tPosition.vX));
    }
    EXPECT_FALSE(g->nFlags & SPLINEPATHGUIDE_RUNNING);
    EXPECT_NEAR(20 * METRE, ptObject->tObj.tQObj.tPosition.vX, 1e-6);
}

TEST_F(SplinePathTest, ObjectIdsOutsideTheLevelRangeAreRefused) {
    AddStraightPath();
    struct Case {
        int32 nId, nKept;
        bool isWarned;
    } atCases[] = {{0, 0, false}, {5, -1, false}, {4095, -1, false}, {4096, -1, true}, {-2, -1, true}, {-1, -1, false}};
    // Id 5 is a task that is not an object; 4095 names nothing.
    QTask* ptPlain = QTask_New(nullptr, QTask_GetBaseType(), nullptr, __FILE__, __LINE__);
    LevelQTaskID_Set(5, ptPlain);
    for (const Case& c : atCases) {
        ErrorCapture::Warnings().clear();
        QTask* pt = QTask_New(nullptr, SplinePathGuideQTask_GetType(), nullptr, __FILE__, __LINE__);
        SplinePathGuideQTask* g = reinterpret_cast<SplinePathGuideQTask*>(pt);
        g->nPathID = 1;
        g->nObjectID = c.nId;
        QTask_TriggerQTaskEvent(pt, TaskParams_GetUpdateInternalDataEvent(), nullptr);
        EXPECT_EQ(c.nKept, g->nObjectID) << c.nId;
        EXPECT_EQ(c.isWarned, !ErrorCapture::Warnings().empty()) << c.nId;
        QTask_Delete(pt);
    }
    QTask_Delete(ptPlain);
}

}  // namespace

// A saved guide comes back at its segment and parameter, running or not; a save that names ids
// outside the level's range or a parameter outside 0..1 loads them held to what the guide can use.
TEST_F(SplinePathTest, GuideStateRoundTripsThroughASave) {
    AddStraightPath();
    SplinePathGuideQTask* g = NewGuide(0, 0.0f);
    LevelQTaskID_Set(2, &g->tQTask);
    for (int i = 0; i < 40; i++) Run(g);
    int32 nSegment = g->nCurrentSegment;
    float vT = g->vT;
    ASSERT_GT(nSegment + vT, 0.0f);
    Serialize_Serialize("guide.qsc", &g->tQTask);
    g->nCurrentSegment = 0;
    g->vT = 0.0f;
    g->nFlags = 0;
    ASSERT_TRUE(Serialize_DeSerialize("guide.qsc", &g->tQTask)) << Serialize_GetLastError();
    EXPECT_EQ(g->nCurrentSegment, nSegment);
    EXPECT_FLOAT_EQ(g->vT, vT);
    EXPECT_DOUBLE_EQ(g->vPosition, nSegment + (double)vT);
    EXPECT_EQ(g->nFlags & SPLINEPATHGUIDE_RUNNING, (uint32)SPLINEPATHGUIDE_RUNNING);
    EXPECT_EQ(g->nPathID, 1);
    // A hand-edited save.
    {
        std::ofstream tOut("edited.qsc");
        tOut << "DefineTaskState(2, \"SplinePathGuideQTask\", 0, 2, 5000, -7, 1, 0, 3.5);\n";
    }
    ASSERT_TRUE(Serialize_DeSerialize("edited.qsc", &g->tQTask)) << Serialize_GetLastError();
    EXPECT_EQ(g->nPathID, -1);
    EXPECT_EQ(g->nObjectID, -1);
    EXPECT_EQ(g->vT, 1.0f);
    EXPECT_DOUBLE_EQ(g->vPosition, 2.0);
    Run(g);  // no path: nothing moves
    EXPECT_EQ(g->nCurrentSegment, 1);
    QTask_Delete(&g->tQTask);
}
