// Spline objects as level objects, with the converted collision boxes of modelobj_fixture.h as
// segment models (the wall: 4 x 4 x 0.5 m, x from -2 to 2 m; the pane: 2 x 2 x 0.05 m and half
// see-through): bent vertices against their expected places (either end, reversed), traces with
// the near tie and the mirrored normals, a straight segment's shear, a line of sight, the BSP
// lists, drawing on the null device, and the waypoints' editing rules and path queries.
#include <cmath>

#include "app/levelqtaskid.h"
#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "modelobj_fixture.h"
#include "world/splineobj.h"

namespace {

const double M = M_UNITS;

class SplineObjTaskTest : public ModelObjTest {
protected:
    // The game's start-up on to the spline object's type, past its segments' type and the
    // parameter and task-file modules.
    SplineObjTaskTest() { zLastRow = "SplineObj_RegisterTaskType"; }
    void SetUp() override {
        ModelObjTest::SetUp();
        if (IsSkipped()) return;
        ptSpline = reinterpret_cast<SplineObj*>(QTask_New(ptRoot, SplineObj_GetType(), nullptr, __FILE__, __LINE__));
        LevelQTaskID_Set(7, &ptSpline->tQTask);
    }
    void TearDown() override {
        if (ptSpline) {
            LevelQTaskID_ClearAll();
            QTask_Delete(&ptSpline->tQTask);
        }
        ModelObjTest::TearDown();
    }
    static void Update(QTask* pt) { QTask_TriggerQTaskEvent(pt, TaskParams_GetUpdateInternalDataEvent(), nullptr); }
    // A waypoint at (x, y, z) metres, its frame turned a degrees about z, with the segment model.
    SplineObjWaypoint* Add(double x, double y, double z, float a = 0.0f, const char* zModel = "wall", int32 nAreas = 4) {
        QTask* pt = QTask_New(&ptSpline->tQTask, SplineObjWaypoint_GetType(), nullptr, __FILE__, __LINE__);
        SplineObjWaypoint* w = reinterpret_cast<SplineObjWaypoint*>(pt);
        w->vPosition = At(x, y, z);
        Math_MatrixRotationZ(&w->tOrientation, a * 3.14159265f / 180.0f);
        memset(w->zSegmentModel, 0, sizeof w->zSegmentModel);
        memcpy(w->zSegmentModel, zModel, strnlen(zModel, sizeof w->zSegmentModel));
        w->nNumAreas = nAreas;
        Update(pt);
        return w;
    }
    static QTask* T(SplineObjWaypoint* w) { return &w->tRigid.tModelObj.tDynCubeObj.tQObj.tQTask; }
    static QTask* T(SplineObjSegment* s) { return &s->tRigid.tModelObj.tDynCubeObj.tQObj.tQTask; }
    static TraceResult Trace(SplineObjSegment* s, const Vector3d* atS, const Vector3d* atE, int32 n = 1) {
        TraceResult ar[2] = {};
        TraceQuery q{atS, atE, n, WORLD_NO_FILTER_EVENT, nullptr, 0, 0, -1, WORLD_TRACE_MAGIC, ar};
        SplineObjSegment_TraceHandler(T(s), &q);
        return ar[n - 1];
    }
    SplineObj* ptSpline = nullptr;
};

#define EXPECT_AT(ex, ey, ez, v, tol)  \
    do {                               \
        EXPECT_NEAR(ex, (v).vX, tol);  \
        EXPECT_NEAR(ey, (v).vY, tol);  \
        EXPECT_NEAR(ez, (v).vZ, tol);  \
    } while (0)

}  // namespace

// The wall bent from a waypoint facing +x to one 40 m on facing +y (a quarter turn): each corner of
// its collision set lands on the end frame of its x end, carried by that frame's y and z axes;
// reversed, the ends swap. The bend buffer holds the whole set however often it is asked.
TEST_F(SplineObjTaskTest, BentVerticesLandOnTheFramesOfTheirEnds) {
    for (int isFlip = 0; isFlip < 2; isFlip++) {
        SCOPED_TRACE(isFlip);
        SplineObjWaypoint* a = Add(0, 0, 0, 0);
        SplineObjWaypoint* b = Add(40, 0, 0, 90);
        b->isFlip = (uint8)isFlip;
        Update(T(b));
        SplineObjSegment* s = b->ptSegment;
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(a->ptSegment, nullptr);
        EXPECT_EQ(4, s->tCurve.nAreas);
        int32 n = 0;
        const float* av = SplineObjSegment_BendMesh(s, 0, 0, &n);
        ASSERT_EQ(8, n);
        const Vector3d& o = s->tRigid.tModelObj.tDynCubeObj.tQObj.tPosition;
        EXPECT_AT(20 * M, 0.0, 0.0, o, 1e-6);
        for (int32 i = 0; i < n; i++) {
            Vector3 v;
            CollisionSetView tSet;
            ASSERT_TRUE(RigidCollision_GetSet(ModelObj_GetFirstHeader(MTP_GetVirModel("wall")), 0, &tSet));
            RigidCollision_GetVertex(&tSet, (uint32)i, &v);
            int isStart = (v.vX < 0.0f) != (isFlip != 0);
            // Start frame: identity at (0, 0, 0); end frame: (0,1,0),(-1,0,0),(0,0,1) at (40 m, 0, 0).
            double ex = isStart ? 0.0 : 40 * M - v.vY, ey = isStart ? v.vY : 0.0;
            EXPECT_NEAR(ex, o.vX + av[3 * i], 0.05);
            EXPECT_NEAR(ey, o.vY + av[3 * i + 1], 0.05);
            EXPECT_NEAR(v.vZ, o.vZ + av[3 * i + 2], 0.05);
        }
        QTask_Delete(T(b));
        QTask_Delete(T(a));
    }
}

// Traces straight down onto the bent wall 10 m along: the top face 0.25 m above the axis, found by
// the second query segment when the first lies far outside; every hit is a near tie, and the
// reversed model reports the same outward normal.
TEST_F(SplineObjTaskTest, TracesHitTheBentModelWithMirroredNormals) {
    for (int isFlip = 0; isFlip < 2; isFlip++) {
        SCOPED_TRACE(isFlip);
        Add(0, 0, 0);
        SplineObjWaypoint* b = Add(40, 0, 0);
        b->isFlip = (uint8)isFlip;
        Update(T(b));
        Vector3d atS[2] = {At(500, 500, 5), At(10, 0.5, 5)}, atE[2] = {At(501, 500, -5), At(10, 0.5, -5)};
        TraceResult r = Trace(b->ptSegment, atS, atE, 2);
        ASSERT_TRUE(r.isHit);
        EXPECT_EQ(r.ptHitTask, T(b->ptSegment));
        EXPECT_EQ(r.isNearTie, 1);
        EXPECT_NEAR(r.vDistance, 4.75 * M, 0.5);
        EXPECT_AT(10 * M, 0.5 * M, 0.25 * M, r.tHitPoint, 0.5);
        EXPECT_AT(0.0f, 0.0f, 1.0f, r.tNormal, 1e-4);
        EXPECT_EQ(r.ptFrontMaterial, avWall);
        EXPECT_FALSE(Trace(b->ptSegment, &atS[0], &atE[0]).isHit);
        QTask_Delete(&ptSpline->tQTask);
        ptSpline = reinterpret_cast<SplineObj*>(QTask_New(ptRoot, SplineObj_GetType(), nullptr, __FILE__, __LINE__));
    }
}

// Straight up a slope of 10 m in 40 m: the wall is stretched along the slope and sheared, its
// top face staying 0.25 m above the slope line straight above every point of it.
TEST_F(SplineObjTaskTest, StraightSegmentIsShearedUpTheSlope) {
    ptSpline->isLinearSegments = 1;
    Add(0, 0, 0);
    SplineObjWaypoint* b = Add(40, 0, 10);
    SplineObjSegment* s = b->ptSegment;
    ASSERT_TRUE(s->tCurve.isStraight);
    EXPECT_EQ(1, s->tCurve.nAreas);
    for (double x : {5.0, 20.0, 35.0}) {
        Vector3d S = At(x, 1, 20), E = At(x, 1, -20);
        TraceResult r = Trace(s, &S, &E);
        ASSERT_TRUE(r.isHit);
        EXPECT_NEAR(r.tHitPoint.vZ, (x / 4 + 0.25) * M, 1.0);
        EXPECT_NEAR(r.vDistance, (20 - x / 4 - 0.25) * M, 1.0);
        EXPECT_EQ(r.isNearTie, 1);
    }
    // Waypoints on one spot: a zero-length segment along +x, nothing divided by zero.
    SplineObjWaypoint* c = Add(40, 0, 10);
    EXPECT_EQ(0.0f, c->ptSegment->tCurve.vLength);
    EXPECT_FLOAT_EQ(c->ptSegment->tCurve.tObjectMatrix.avM[0] * 16384.0f, 1.0f);
}

// A line of sight down through the pane segment enters its top face once (half the light passes)
// and leaves through the bottom without a change; from inside the pane only the way out is met.
TEST_F(SplineObjTaskTest, LineOfSightMultipliesOncePerFaceEntered) {
    Add(0, 0, 0, 0, "pane");
    SplineObjWaypoint* b = Add(8, 0, 0, 0, "pane");
    struct Case {
        double vFrom, vTo;
        int isBlocked;
        float vTransmission;
    } atCases[] = {{5, -5, 1, 0.5f}, {-5, 5, 1, 0.5f}, {0, 5, 0, 1.0f}};
    for (const Case& c : atCases) {
        Vector3d S = At(3, 0.2, c.vFrom), E = At(3, 0.2, c.vTo);
        LineOfSightQuery q{&S, &E, WORLD_NO_FILTER_EVENT, nullptr, ptWorld, 0, nullptr, 1.0f, 1.0f};
        SplineObjSegment_LineOfSightHandler(T(b->ptSegment), &q);
        EXPECT_EQ(q.isBlocked, c.isBlocked);
        EXPECT_FLOAT_EQ(q.vTransmission, c.vTransmission);
        if (c.isBlocked) {
            EXPECT_EQ(q.ptNearestMaterial, avPane);
        }
    }
}

TEST_F(SplineObjTaskTest, BspListsHoldTheBentVertices) {
    Add(0, 0, 0);
    SplineObjWaypoint* b = Add(40, 0, 0, 90);
    BspGenerationSize tSize{};
    SplineObjSegment_BspSizeHandler(T(b->ptSegment), &tSize);
    EXPECT_EQ(tSize.nVertices, 8);
    EXPECT_EQ(tSize.nIndices, 36);
    std::vector<Vector3d> atVertices(9);
    std::vector<int32> anIndices(36);
    std::vector<uint8> abFlags(12);
    std::vector<Vector3> atNormals(12);
    BspGenerationList tList{atVertices.data(), anIndices.data(), abFlags.data(), atNormals.data(), {0, 0}, 1, 0};
    SplineObjSegment_BspListHandler(T(b->ptSegment), &tList);
    EXPECT_EQ(tList.nVertices, 9);
    for (int32 i : anIndices) EXPECT_TRUE(i >= 1 && i < 9);
    EXPECT_EQ(abFlags[0], 3);
    // The corners at the start lie across x = 0, those at the end across y = 0 at x = 40 m.
    for (int32 v = 1; v < 9; v++)
        EXPECT_TRUE(std::fabs(atVertices[(size_t)v].vX) < 1.0 || std::fabs(atVertices[(size_t)v].vY) < 1.0);
    for (const Vector3& n : atNormals) EXPECT_NEAR(Vector3_Length(&n), 1.0f, 1e-4f);
}

TEST_F(SplineObjTaskTest, SegmentsDrawThroughTheSplineMeshMethod) {
    Add(-10, 0, 20);
    SplineObjWaypoint* b = Add(10, 0, 20, 30);
    QTask_TriggerQTaskEvent(T(b->ptSegment), QTASK_EVENT_ENTER, nullptr);
    EXPECT_GT(D3D8_CountCalls(D3D8OP_DRAWINDEXED), 0);
    // Behind the camera nothing is drawn; a missing model is neither drawn nor hit.
    D3D8_ClearCalls();
    SplineObjWaypoint* c = Add(10, 0, -20);
    SplineObjWaypoint* d = Add(12, 0, 20, 0, "nosuch");
    QTask_TriggerQTaskEvent(T(c->ptSegment), QTASK_EVENT_ENTER, nullptr);
    QTask_TriggerQTaskEvent(T(d->ptSegment), QTASK_EVENT_ENTER, nullptr);
    EXPECT_EQ(D3D8_CountCalls(D3D8OP_DRAWINDEXED), 0);
    Vector3d S = At(11, 0, 25), E = At(11, 0, 15);
    EXPECT_FALSE(Trace(d->ptSegment, &S, &E).isHit);
}

// A waypoint added after the last lands one wall length on along its direction with its models;
// the total length follows; deleting the first waypoint deletes the second's segment.
TEST_F(SplineObjTaskTest, WaypointsJoinAndRejoinTheirSegments) {
    SplineObjWaypoint* a = Add(0, 0, 0);
    SplineObjWaypoint* b = Add(40, 0, 0);
    QTask* ptNew = QTask_New(&ptSpline->tQTask, SplineObjWaypoint_GetType(), nullptr, __FILE__, __LINE__);
    SplineObjWaypoint* c = reinterpret_cast<SplineObjWaypoint*>(ptNew);
    EXPECT_AT(44 * M, 0.0, 0.0, c->vPosition, 1e-3);
    EXPECT_STREQ(c->zSegmentModel, "wall");
    Update(ptNew);
    EXPECT_NEAR(ptSpline->vTotalLength, 44 * M, 1.0);
    EXPECT_EQ(SplineObj_GetWaypointCount(7), 3);
    EXPECT_NEAR(SplineObj_GetLength(7, 1), 40 * M, 1.0);
    EXPECT_NEAR(SplineObj_GetTotalLength(7), 44 * M, 1.0);
    char* pz = nullptr;
    QTask_TriggerQTaskEvent(ptNew, TaskFiles_GetPrintQTaskInfoEvent(), &pz);
    ASSERT_NE(pz, nullptr);
    float vSegment = 0.0f, vModel = 0.0f;
    ASSERT_EQ(2, sscanf(pz, "Segment length: %f meter\nModel length: %f meter\n", &vSegment, &vModel)) << pz;
    EXPECT_NEAR(vSegment, 4.0f, 1e-4f);
    EXPECT_EQ(vModel, 4.0f);
    QTask_Delete(T(a));
    EXPECT_EQ(b->ptSegment, nullptr);
    EXPECT_NE(c->ptSegment, nullptr);
    EXPECT_NEAR(ptSpline->vTotalLength, 4 * M, 1.0);
    // Deleting a middle waypoint joins its neighbours.
    SplineObjWaypoint* d = Add(48, 0, 0);
    QTask_Delete(T(c));
    EXPECT_NEAR(d->ptSegment->tCurve.vLength, 8 * M, 1.0);
}

// The path queries by level task id: the main point wraps onto the closed spline, extra points
// clamp at the ends, ids outside the level files' range hold no spline.
TEST_F(SplineObjTaskTest, PathQueriesWrapAndClamp) {
    Add(0, 0, 0);
    Add(60, 0, 0);
    Add(100, 0, 0);
    float L = SplineObj_GetTotalLength(7);
    ASSERT_NEAR(L, 100 * M, 2.0);
    struct Case {
        float vDistance;
        double vX;
    } atCases[] = {{-10 * (float)M, 90}, {250 * (float)M, 50}, {0, 0}, {1e30f, -1}};
    for (const Case& c : atCases) {
        Vector3d v{};
        Matrix3 m{};
        uint8 isValid = 0;
        SplineObj_Evaluate(7, &m, &v, &isValid, c.vDistance, 0, nullptr, nullptr);
        EXPECT_EQ(isValid, 1);
        if (c.vX >= 0) {
            EXPECT_NEAR(v.vX, c.vX * M, 2.0);
        }
        EXPECT_TRUE(std::isfinite(v.vX));
    }
    Vector3d av[3];
    Matrix3 am[3];
    float avSpacing[2] = {30 * (float)M, 30 * (float)M};
    uint8 isValid = 0;
    Vector3 tOffset{0, 0, 2 * (float)M};
    SplineObj_Evaluate(7, am, av, &isValid, 50 * (float)M, 2, avSpacing, &tOffset);
    EXPECT_EQ(isValid, 1);
    EXPECT_NEAR(av[1].vX, 80 * M, 2.0);
    EXPECT_NEAR(av[2].vX, 100 * M, 2.0);  // past the end: the last sample
    EXPECT_NEAR(av[2].vZ, 2 * M, 1.0);
    Vector3d p{};
    SplineObj_GetWaypointPosition(7, 1, &p);
    EXPECT_EQ(p.vX, 60 * M);
    SplineObj_Evaluate(4096, am, av, &isValid, 0, 0, nullptr, nullptr);
    EXPECT_EQ(isValid, 0);
    EXPECT_EQ(SplineObj_GetTotalLength(-1), 0.0f);
    EXPECT_EQ(SplineObj_GetWaypointCount(3), 0);
}

// Turning the spline's gamma handle by 90 degrees twice equals one turn of 180 about the first
// waypoint, each turn counted in the frames; moving the position handle moves every waypoint.
TEST_F(SplineObjTaskTest, GammaAndPositionHandlesMoveTheWholeSpline) {
    SplineObjWaypoint* a = Add(1, 1, 0);
    SplineObjWaypoint* b = Add(11, 1, 0);
    float vGamma = ptSpline->vGamma;
    for (int k = 1; k <= 2; k++) {
        ptSpline->vGamma = vGamma + k * 1.5707964f;
        Update(&ptSpline->tQTask);
    }
    EXPECT_AT(-9 * M, 1 * M, 0.0, b->vPosition, 1.0);
    EXPECT_EQ(b->tOrientation.nCount, 2);
    EXPECT_NEAR(b->tOrientation.avM[0], -1.0f, 1e-5f);
    ptSpline->vPosition = Vector3{0, 0, 4096};
    Update(&ptSpline->tQTask);
    EXPECT_NEAR(a->vPosition.vZ, 4096.0, 1e-3);
    EXPECT_NEAR(b->ptSegment->tRigid.tModelObj.tDynCubeObj.tQObj.tPosition.vZ, 4096.0, 1e-3);
}

// The editing rules: a snapped waypoint is pulled to one model length from its predecessor, an
// automatic frame follows the neighbours, and an aligned run is evened out on the line from its
// first to its last waypoint with every frame along that line.
TEST_F(SplineObjTaskTest, SnapAutomaticOrientationAndAlignment) {
    ptSpline->isSnapLength = 1;
    ptSpline->isAutoOrientation = 1;
    SplineObjWaypoint* a = Add(0, 0, 0);
    SplineObjWaypoint* b = Add(10, 10, 0);
    Update(T(b));
    const double h = 4 * M / std::sqrt(2.0);
    EXPECT_AT(h, h, 0.0, b->vPosition, 1.0);
    const float r = 1.0f / std::sqrt(2.0f);
    EXPECT_NEAR(b->tOrientation.avM[0], r, 1e-5f);
    EXPECT_NEAR(b->tOrientation.avM[3], r, 1e-5f);
    EXPECT_NEAR(b->tOrientation.avM[1], r, 1e-5f);   // (d.y, -d.x, 0) normalised
    EXPECT_NEAR(b->tOrientation.avM[4], -r, 1e-5f);
    ptSpline->isSnapLength = ptSpline->isAutoOrientation = 0;
    QTask_Delete(T(b));
    QTask_Delete(T(a));

    SplineObjWaypoint* w[4] = {Add(0, 0, 0), Add(10, 3, 0), Add(20, 0, 5), Add(30, 0, 0)};
    w[1]->isAlign = w[2]->isAlign = 1;
    Update(T(w[1]));
    EXPECT_AT(10 * M, 0.0, 2.5 * M, w[1]->vPosition, 1e-3);
    EXPECT_AT(20 * M, 0.0, 5 * M, w[2]->vPosition, 1e-3);
    EXPECT_TRUE(w[1]->isStraight);
    const float l = std::sqrt(20.0f * 20.0f + 5.0f * 5.0f);
    for (int i = 0; i < 3; i++) {
        EXPECT_NEAR(w[i]->tOrientation.avM[0], 20.0f / l, 1e-5f) << i;
        EXPECT_NEAR(w[i]->tOrientation.avM[6], 5.0f / l, 1e-5f) << i;
    }
    // The segment after the run starts from the run's last waypoint as it is now.
    EXPECT_NEAR(w[3]->ptSegment->tCurve.tPosition.vZ, 2.5 * M, 1.0);
}
