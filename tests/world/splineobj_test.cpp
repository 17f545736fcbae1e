// Spline object curves and paths: the model's far end on the last sample, the flipped model, the
// straight segment's shear, waypoints on one spot and models of zero length, sample counts held to
// the table, and distances wrapped onto the closed spline however large they are.
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "world/splineobj.h"
#include "world/splineobjsegment.h"

namespace {

Matrix3 Identity() {
    Matrix3 m;
    Matrix3_Identity(&m);
    return m;
}

SplineObjSegmentCurve Curve(Vector3d a, Vector3d b, int isStraight, int isFlip, int32 nAreas, float vMin = 0.0f,
                            float vMax = 10.0f) {
    SplineObjSegmentCurve c{};
    Matrix3 m = Identity();
    SplineObjSegment_BuildCurve(&c, &a, &b, &m, &m, isStraight, isFlip, nAreas);
    SplineObjSegment_SetModelExtent(&c, vMin, vMax);
    return c;
}

Vector3 Bend(const SplineObjSegmentCurve& c, Vector3 p) {
    Vector3 o;
    SplineObjSegment_BendPoint(&c, &p, &o);
    return o;
}

#define EXPECT_VEC(ex, ey, ez, v)        \
    do {                                 \
        Vector3 tV = (v);                \
        EXPECT_NEAR(ex, tV.vX, 1e-3);    \
        EXPECT_NEAR(ey, tV.vY, 1e-3);    \
        EXPECT_NEAR(ez, tV.vZ, 1e-3);    \
    } while (0)

// A bent segment 100 units along +x with both frames the identity: the curve is the straight line
// and the 4 sub-segments are 25 long; model x 0..10 maps onto it, y and z ride along.
TEST(SplineObjSegment, BentModelRunsAlongTheCurve) {
    SplineObjSegmentCurve c = Curve({0, 0, 0}, {100, 0, 0}, 0, 0, 4);
    EXPECT_EQ(4, c.nAreas);
    EXPECT_NEAR(100.0f, c.vLength, 1e-3);
    EXPECT_NEAR(25.0f, c.aSubLengths[3], 1e-3);
    EXPECT_EQ(0.0f, c.aSubLengths[4]);
    EXPECT_VEC(-50, 2, 3, Bend(c, {0, 2, 3}));
    EXPECT_VEC(0, 2, 3, Bend(c, {5, 2, 3}));
    EXPECT_VEC(50, 2, 3, Bend(c, {10, 2, 3}));  // g = nAreas: last sub-segment at fraction 1
}

TEST(SplineObjSegment, FlipPutsTheModelsFarEndAtTheStart) {
    SplineObjSegmentCurve c = Curve({0, 0, 0}, {100, 0, 0}, 0, 1, 4);
    EXPECT_VEC(-50, 0, 0, Bend(c, {10, 0, 0}));
    EXPECT_VEC(50, 0, 0, Bend(c, {0, 0, 0}));
    SplineObjSegmentCurve s = Curve({0, 0, 0}, {100, 0, 0}, 1, 1, 4);
    EXPECT_VEC(-50, 0, 0, Bend(s, {10, 0, 0}));
}

// Straight up a 45-degree slope: the model's length is stretched along the slope while its z axis
// stays vertical (a shear), so a point 1 above the model's axis stays 1 above the slope line.
TEST(SplineObjSegment, StraightSegmentShearsKeepingZVertical) {
    SplineObjSegmentCurve c = Curve({0, 0, 0}, {100, 0, 100}, 1, 0, 7);
    EXPECT_EQ(1, c.nAreas);
    EXPECT_NEAR(std::sqrt(20000.0f), c.vLength, 1e-2);
    EXPECT_VEC(0, 0, 1, Bend(c, {5, 0, 1}));
    EXPECT_VEC(50, 0, 51, Bend(c, {10, 0, 1}));
    EXPECT_VEC(0, 2, 0, Bend(c, {5, 2, 0}));
    // The stored inverse turns a bent point back into the model frame (x about the model centre).
    const Matrix3& inv = c.aSampleOrientations[SPLINEOBJSEGMENT_MAX_SAMPLES - 1];
    Vector3 p = Bend(c, {10, 0, 1});
    EXPECT_NEAR(5.0f, inv.avM[0] * p.vX + inv.avM[1] * p.vY + inv.avM[2] * p.vZ, 1e-3);
    EXPECT_NEAR(1.0f, inv.avM[6] * p.vX + inv.avM[7] * p.vY + inv.avM[8] * p.vZ, 1e-3);
}

TEST(SplineObjSegment, ZeroLengthsStayFinite) {
    // Two waypoints on one spot: the straight matrix takes +x as the direction.
    SplineObjSegmentCurve s = Curve({7, 7, 7}, {7, 7, 7}, 1, 0, 4);
    EXPECT_EQ(0.0f, s.vLength);
    EXPECT_VEC(0.5f, 0, 0, Bend(s, {10, 0, 0}));
    SplineObjSegmentCurve b = Curve({7, 7, 7}, {7, 7, 7}, 0, 0, 4);
    EXPECT_EQ(0.0f, b.vLength);
    Vector3 p = Bend(b, {10, 1, 1});
    EXPECT_TRUE(std::isfinite(p.vX) && std::isfinite(p.vY) && std::isfinite(p.vZ));
    // A model of zero length.
    for (int isStraight : {0, 1}) {
        SplineObjSegmentCurve z = Curve({0, 0, 0}, {100, 0, 0}, isStraight, 0, 4, 3.0f, 3.0f);
        Vector3 q = Bend(z, {3, 1, 1});
        EXPECT_TRUE(std::isfinite(q.vX) && std::isfinite(q.vY) && std::isfinite(q.vZ)) << isStraight;
    }
}

TEST(SplineObjSegment, AreasAreHeldToTheSampleTable) {
    struct Case {
        int32 nAsked, nKept;
    } atCases[] = {{0, 1}, {-3, 1}, {1, 1}, {20, 20}, {21, 20}, {1000, 20}};
    for (const Case& t : atCases) {
        SplineObjSegmentCurve c = Curve({0, 0, 0}, {100, 0, 0}, 0, 0, t.nAsked);
        EXPECT_EQ(t.nKept, c.nAreas) << t.nAsked;
        EXPECT_NEAR(100.0f, c.vLength, 1e-3) << t.nAsked;
        EXPECT_VEC(50, 0, 0, Bend(c, {10, 0, 0}));
    }
}

TEST(SplineObjPath, DistancesWrapOntoTheClosedSpline) {
    struct Case {
        float vDistance, vWrapped;
    } atCases[] = {{-10.0f, 90.0f}, {250.0f, 50.0f}, {100.0f, 0.0f}, {0.0f, 0.0f}, {1e9f, 0.0f}, {-1e9f, 0.0f},
                   {-1e-6f, 0.0f}};
    for (const Case& c : atCases) EXPECT_NEAR(c.vWrapped, SplineObj_WrapDistance(c.vDistance, 100.0f), 1e-3) << c.vDistance;
    // Far too large for any walk: answered at once, within the spline.
    float v = SplineObj_WrapDistance(3e37f, 100.0f);
    EXPECT_TRUE(v >= 0.0f && v < 100.0f);
    EXPECT_EQ(0.0f, SplineObj_WrapDistance(55.0f, 0.0f));

    SplineObjSegmentCurve c = Curve({0, 0, 0}, {100, 0, 0}, 1, 0, 1);
    const SplineObjSegmentCurve* apt[] = {&c};
    Vector3d first = {0, 0, 0}, p;
    Matrix3 m = Identity(), o;
    for (const Case& t : {Case{-10.0f, 90.0f}, Case{250.0f, 50.0f}, Case{3e37f, v}}) {
        ASSERT_TRUE(SplineObj_EvaluateChain(apt, 1, &first, &m, t.vDistance, &p, &o));
        EXPECT_NEAR(t.vWrapped, p.vX, 1e-3) << t.vDistance;
    }
}

TEST(SplineObjPath, ZeroLengthSplinesAndSegments) {
    Vector3d first = {5, 6, 7}, p;
    Matrix3 m = Identity(), o;
    ASSERT_TRUE(SplineObj_EvaluateChain(nullptr, 0, &first, &m, 123.0f, &p, &o));
    EXPECT_EQ(5.0, p.vX);
    SplineObjSegmentCurve z = Curve({5, 6, 7}, {5, 6, 7}, 0, 0, 4);
    const SplineObjSegmentCurve* aptZero[] = {&z};
    ASSERT_TRUE(SplineObj_EvaluateChain(aptZero, 1, &first, &m, -40.0f, &p, &o));
    EXPECT_EQ(7.0, p.vZ);
    // A segment of zero length ahead of a real one is stepped over.
    SplineObjSegmentCurve r = Curve({5, 6, 7}, {105, 6, 7}, 0, 0, 4);
    const SplineObjSegmentCurve* apt[] = {&z, &r};
    ASSERT_TRUE(SplineObj_EvaluateChain(apt, 2, &first, &m, 30.0f, &p, &o));
    EXPECT_NEAR(35.0, p.vX, 1e-3);
    for (int k = 0; k < 9; k++) EXPECT_NEAR(m.avM[k], o.avM[k], 1e-5);
}

}  // namespace

namespace {

TEST(SplineObjEdit, TwoQuarterTurnsAreOneHalfTurnAndCountUp) {
    Vector3d a[2] = {{10, 10, 3}, {20, 10, 5}}, b[2] = {{10, 10, 3}, {20, 10, 5}};
    Matrix3 ma[2] = {Identity(), Identity()}, mb[2] = {Identity(), Identity()};
    SplineObj_TurnWaypoints(a, ma, 2, 1.5707964f);
    SplineObj_TurnWaypoints(a, ma, 2, 1.5707964f);
    SplineObj_TurnWaypoints(b, mb, 2, 3.1415927f);
    EXPECT_NEAR(0.0, a[1].vX, 1e-4);  // 10 along +x turned half round about (10, 10)
    EXPECT_NEAR(10.0, a[1].vY, 1e-4);
    EXPECT_EQ(5.0, a[1].vZ);
    EXPECT_NEAR(b[1].vX, a[1].vX, 1e-4);
    EXPECT_NEAR(b[1].vY, a[1].vY, 1e-4);
    for (int k = 0; k < 9; k++) EXPECT_NEAR(mb[1].avM[k], ma[1].avM[k], 1e-5) << k;
    EXPECT_EQ(2, ma[1].nCount);
    EXPECT_EQ(1, mb[1].nCount);
    // Past 1000 the frame is orthonormalised and its count starts again.
    ma[0].nCount = 1000;
    SplineObj_TurnWaypoints(a, ma, 1, 0.1f);
    EXPECT_EQ(0, ma[0].nCount);
}

TEST(SplineObjEdit, NewWaypointLandsOneModelLengthAhead) {
    Vector3d p = {100, 0, 0}, q;
    Matrix3 m = Identity();
    Math_MatrixRotationZ(&m, 1.5707964f);  // first column +y
    SplineObj_PlaceAfter(&p, &m, 4096.0f, &q);
    EXPECT_NEAR(100.0, q.vX, 1e-3);
    EXPECT_NEAR(4096.0, q.vY, 1e-3);
    SplineObj_PlaceAfter(&p, &m, SPLINEOBJ_DEFAULT_STEP, &q);
    EXPECT_NEAR(141314.9, q.vY, 0.05);
}

}  // namespace

namespace {

// Two straight segments, (0,0,0) -> (100,0,0) -> (100,100,0), and the main point at 80.
TEST(SplineObjPath, ExtraPointsAtStraightLineSpacings) {
    SplineObjSegmentCurve a = Curve({0, 0, 0}, {100, 0, 0}, 1, 0, 1);
    SplineObjSegmentCurve b = Curve({100, 0, 0}, {100, 100, 0}, 1, 0, 1);
    const SplineObjSegmentCurve* apt[] = {&a, &b};
    Vector3d first = {0, 0, 0};
    Matrix3 m = Identity();
    struct Case {
        float vSpacing;
        double vX, vY;
    } atCases[] = {
        {10.0f, 90.0, 0.0},      // within the first segment
        {-30.0f, 50.0, 0.0},     // backwards
        {50.0f, 100.0, 40.0},    // round the corner: 20^2 + y^2 = 50^2, y = sqrt(2100)
        {1000.0f, 100.0, 100.0}, // past the end: the last sample
        {-1000.0f, 0.0, 0.0},    // before the start: the first sample
    };
    atCases[2].vY = std::sqrt(2100.0);
    for (const Case& c : atCases) {
        Vector3d at[2];
        Matrix3 ao[2];
        ASSERT_TRUE(SplineObj_EvaluateChainExtra(apt, 2, &first, &m, 80.0f, 1, &c.vSpacing, at, ao));
        EXPECT_NEAR(80.0, at[0].vX, 1e-3);
        EXPECT_NEAR(c.vX, at[1].vX, 1e-3) << c.vSpacing;
        EXPECT_NEAR(c.vY, at[1].vY, 1e-3) << c.vSpacing;
    }
    // Chained spacings each measured from the previous point.
    const float av[3] = {10.0f, 10.0f, 10.0f};
    Vector3d at[4];
    ASSERT_TRUE(SplineObj_EvaluateChainExtra(apt, 2, &first, &m, 70.0f, 3, av, at, nullptr));
    EXPECT_NEAR(100.0, at[3].vX, 1e-3);
    EXPECT_NEAR(0.0, at[3].vY, 1e-3);
}

// A collision set larger than the bend buffer's first size is bent whole: the buffer grows, and
// the last vertex (the model's far end) lands on the last sample.
TEST(SplineObjSegment, CollisionSetsLargerThanTheBendBufferAreBentWhole) {
    const uint32 nVertices = SPLINEOBJSEGMENT_BEND_VERTICES + 5000;
    MeshHeader tHeader{};
    tHeader.tFile.eType = MODELFILE_MESH_RIGID;
    tHeader.tFile.isCollision = 1;
    ModelFileCollision& c = tHeader.tFile.atCollision[0];
    c.nVertices = nVertices;
    c.tVertices.anData.assign(20 * (size_t)nVertices, 0);
    for (uint32 i = 0; i < nVertices; i++) {
        float x = (float)i;
        uint32 nBits;
        memcpy(&nBits, &x, 4);
        for (int k = 0; k < 4; k++) c.tVertices.anData[20 * (size_t)i + k] = (uint8)(nBits >> (8 * k));
    }
    MTPMesh tMesh{&tHeader, 0, {}};
    MTPVirModelInstance tInstance{};
    tInstance.ptMesh = &tMesh;
    LODVirModel tModel{};
    tModel.aptLod[0] = &tInstance;
    tModel.nLod = 1;
    SplineObjSegment* s = new SplineObjSegment{};
    s->tRigid.tModelObj.ptModel = &tModel;
    s->tCurve = Curve({0, 0, 0}, {100, 0, 0}, 0, 0, 5, 0.0f, (float)(nVertices - 1));
    for (int nCall = 0; nCall < 2; nCall++) {
        int32 n = 0;
        const float* av = SplineObjSegment_BendMesh(s, 0, 0, &n);
        ASSERT_EQ((int32)nVertices, n);
        EXPECT_NEAR(-50.0f, av[0], 1e-3);
        EXPECT_NEAR(50.0f, av[3 * (size_t)(n - 1)], 1e-3);
    }
    int32 n = -1;
    EXPECT_EQ(nullptr, SplineObjSegment_BendMesh(s, 1, 0, &n));  // no such level
    EXPECT_EQ(0, n);
    delete s;
}

}  // namespace
