// Haze layers: the fog of a table of rays through one slab, the colour blend of two layers, the
// logarithmic depth bucket, the bounded active list and frame store, and the editor object's box.
#include "environment/hazinglayers.h"

#include <cmath>

#include "sky_fixture.h"

namespace {

class HazeTest : public SkyTest {
protected:
    void SetUp() override {
        SkyTest::SetUp();
        Use(Hazinglayers_RegisterTaskType, Hazinglayers_UnregisterTaskType);
        Use(EditHazinglayer_RegisterTaskType, EditHazinglayer_UnregisterTaskType);
    }
    Hazinglayers* Layer(double lo, double hi, float vDensity, const float* avColour = nullptr) {
        Vector3d a = {-65536, -65536, -65536}, b = {65536, 65536, 65536};
        return Hazinglayers_New(&a, &b, avColour, vDensity, lo, hi);
    }
};

double FastLength(const Vector3d& a, const Vector3d& b) {
    Vector3 d = {(float)(b.vX - a.vX), (float)(b.vY - a.vY), (float)(b.vZ - a.vZ)};
    return Math_Vec3fFastLength(&d);
}

struct RayCase {
    const char* zName;
    Vector3d tEye, tPoint;
    double vPath;  // the path inside the slab 1000 .. 2000 as a share of the fast length (-1: e applies)
    double vSoftness;
};

TEST_F(HazeTest, FogOfRaysThroughOneSlab) {
    Hazinglayers* p = Layer(1000.0, 2000.0, 0.5f);
    // k = 1 / (0.3 * 1000) for the soft edge of a ray that leaves the slab.
    const RayCase at[] = {
        {"below to above, slanted: the slab's crossing", {0, 0, 0}, {3000, 0, 3000}, 1000.0 / 3000.0, 1.0},
        {"above to below, straight down", {0, 0, 2500}, {0, 0, 500}, 1000.0 / 2000.0, 1.0},
        {"horizontal inside: the whole length", {0, 0, 1500}, {5000, 0, 1500}, 1.0, 1.0},
        {"horizontal above: nothing", {0, 0, 2500}, {5000, 0, 2500}, 0.0, 1.0},
        {"both below: nothing", {0, 0, 0}, {100, 0, 999}, 0.0, 1.0},
        {"eye inside, point above: softened", {0, 0, 1900}, {400, 0, 2300}, 100.0 / 400.0, 100.0 / 300.0},
        {"eye inside, point below: softened", {0, 0, 1100}, {0, 0, 0}, 100.0 / 1100.0, 100.0 / 300.0},
        {"point inside, eye above", {0, 0, 3000}, {1000, 0, 1500}, 500.0 / 1500.0, 1.0},
        {"point inside, eye below", {0, 0, 0}, {0, 0, 1250}, 250.0 / 1250.0, 1.0},
    };
    for (const RayCase& c : at) {
        float vAmount = -1, av[3];
        Hazinglayers* const ap[] = {p};
        Hazinglayers_AccumulateFog(&c.tEye, &c.tPoint, ap, 1, &vAmount, av);
        double vExpected = FastLength(c.tEye, c.tPoint) * c.vPath * 0.5 * c.vSoftness;
        EXPECT_NEAR(vAmount, vExpected, 1e-3 * (1.0 + vExpected)) << c.zName;
    }
}

TEST_F(HazeTest, TwoLayersOfEqualWeightBlendTheirColours) {
    const float avRed[3] = {1, 0, 0}, avBlue[3] = {0, 0, 1};
    Hazinglayers* const ap[] = {Layer(0, 1000, 1.0f, avRed), Layer(0, 1000, 1.0f, avBlue), Layer(0, 1000, 0.0f)};
    Vector3d e = {0, 0, 500}, q = {2000, 0, 500};
    float vAmount, av[3];
    Hazinglayers_AccumulateFog(&e, &q, ap, 3, &vAmount, av);
    EXPECT_FLOAT_EQ(vAmount, 4000.0f);
    // The third layer adds nothing and leaves the colour alone.
    EXPECT_FLOAT_EQ(av[0], 0.5f);
    EXPECT_FLOAT_EQ(av[1], 0.0f);
    EXPECT_FLOAT_EQ(av[2], 0.5f);
}

TEST_F(HazeTest, LogTwoBucketHasEightBucketsPerDoubling) {
    const struct {
        float v;
        int32 n;
    } at[] = {{1.0f, 0}, {std::nextafter(1.0f, 2.0f), 0}, {1.5f, 4}, {2.0f, 8}, {3.0f, 12},      {4096.0f, 96},
              {65536.0f, 128}, {0.5f, 0}, {-8.0f, 0}, {0.0f, 0}, {NAN, 0}, {-INFINITY, 0}};
    for (const auto& c : at) EXPECT_EQ(Float_Log2Bucket(c.v), c.n) << c.v;
}

TEST_F(HazeTest, ComputeFogAddsTheDepthTermAndScalesNarrowViews) {
    Hazinglayers* const ap[] = {Layer(0.0, 8192.0, 1.0f)};
    SetCamera(0, 0, 4096, 1.0f);
    Vector3d q = {65536, 0, 4096};
    // 65536 units inside the slab: amount 65536 gives 1.0 before the depth term (bucket 128 - 130).
    EXPECT_NEAR(Hazinglayers_ComputeFog(ap, 1, &q, 65536.0f, 0.0f), 1.0f, 1e-6);
    EXPECT_NEAR(Hazinglayers_ComputeFog(ap, 1, &q, 65536.0f, -16384.0f), 1.0f, 1e-6);
    Vector3d r = {1024, 0, 4096};
    float vBase = 1024.0f / 65536.0f;
    // Bucket 128 takes 2000 / 65536 off, more than the haze: clamped to 0.
    EXPECT_EQ(Hazinglayers_ComputeFog(ap, 1, &r, 65536.0f, 1000.0f), 0.0f);
    EXPECT_NEAR(Hazinglayers_ComputeFog(ap, 1, &r, 4096.0f * 1024.0f, 1000.0f), vBase + 1000.0f * 46 / 65536.0f, 1e-5);
    // A narrow view (tangent 0.5) multiplies the depth by 0.585: 2^22 becomes bucket 169 instead of 176.
    SetCamera(0, 0, 4096, 0.5f);
    EXPECT_NEAR(Hazinglayers_ComputeFog(ap, 1, &r, 4096.0f * 1024.0f, 1000.0f),
                vBase + 1000.0f * (Float_Log2Bucket(4096.0f * 1024.0f * 0.585f) - 130) / 65536.0f, 1e-5);
}

TEST_F(HazeTest, ActiveListAndFrameStoreAreBounded) {
    Hazinglayers* ap[12];
    for (auto*& p : ap) {
        p = Layer(0, 1, 1.0f);
        QTask_TriggerQTaskEvent(&p->tObj.tQObj.tQTask, QTASK_EVENT_ENTERCAMERACUBE, nullptr);
    }
    EXPECT_EQ(Hazinglayers_GetActiveCount(), HAZINGLAYERS_MAX_ACTIVE);
    // A visit of a layer already in through its camera cube pushes nothing.
    QTask_TriggerQTaskEvent(&ap[0]->tObj.tQObj.tQTask, QTASK_EVENT_ENTER, nullptr);
    Hazinglayers* const* aptCopy = nullptr;
    int32 nCount = 0, nTotal = 0;
    for (int i = 0; i < 1001; i++) {
        Hazinglayers_CollectActive(&aptCopy, &nCount);
        nTotal += nCount;
    }
    EXPECT_EQ(nTotal, HAZINGLAYERS_FRAME_STORE);
    EXPECT_EQ(nCount, 0);
    EXPECT_EQ(Hazinglayers_GetFrameCount(), HAZINGLAYERS_FRAME_STORE);
    Hazinglayers_ResetFrame();
    Hazinglayers_CollectActive(&aptCopy, &nCount);
    ASSERT_EQ(nCount, HAZINGLAYERS_MAX_ACTIVE);
    EXPECT_EQ(aptCopy[9], ap[9]);
    // Twelve pops undo twelve pushes; the two refused ones remove nothing stored.
    for (int i = 0; i < 2; i++) QTask_TriggerQTaskEvent(&ap[11 - i]->tObj.tQObj.tQTask, QTASK_EVENT_LEAVECAMERACUBE, nullptr);
    EXPECT_EQ(Hazinglayers_GetActiveCount(), HAZINGLAYERS_MAX_ACTIVE);
    for (int i = 2; i < 13; i++) QTask_TriggerQTaskEvent(&ap[i % 12]->tObj.tQObj.tQTask, QTASK_EVENT_LEAVECAMERACUBE, nullptr);
    EXPECT_EQ(Hazinglayers_GetActiveCount(), 0);
    for (auto* p : ap) Hazinglayers_Delete(p);
}

TEST_F(HazeTest, EditorObjectSnapsItsBoxAndKeepsOneLayer) {
    auto* p = New<EditHazinglayer>(EditHazinglayer_GetType());
    EXPECT_FLOAT_EQ(p->vDensity, 100.0f);
    p->tPosition = {70000.7, -70000.2, 5000.0};
    p->nLevel = 16;  // side 2^15
    p->vMinZ = -100.0, p->vMaxZ = 300.0;
    Update(p);
    ASSERT_NE(p->ptHaze, nullptr);
    EXPECT_EQ(p->tBoxMin.vX, 65536.0);
    EXPECT_EQ(p->tBoxMin.vY, -98304.0);
    EXPECT_EQ(p->tBoxMin.vZ, 0.0);
    EXPECT_EQ(p->tBoxMax.vX, 98304.0);
    EXPECT_EQ(p->ptHaze->vMinZ, 4900.0);
    EXPECT_EQ(p->ptHaze->vMaxZ, 5300.0);
    EXPECT_TRUE(DynCubeObj_IsRegistered(&p->ptHaze->tObj));
    Hazinglayers* ptFirst = p->ptHaze;
    p->nLevel = 0;  // a side of 2^31 units does not fit 32 bits
    p->vDensity = 3.0f;
    Update(p);
    EXPECT_EQ(p->ptHaze, ptFirst);
    EXPECT_EQ(p->ptHaze->vDensity, 3.0f);
    EXPECT_EQ(p->tBoxMax.vX - p->tBoxMin.vX, 2147483648.0);
}

}  // namespace
