// Trace batches through the octree: each object found is handed only the segments whose boxes
// reach it, and every hit, its order and every result stay those of handing each object found the
// whole batch (the reference below sends the batch whole, through the same octree search).
#include <random>
#include <tuple>

#include "world/worldquery.h"
#include "world_fixture.h"

namespace {

// One hit as a handler saw it: the object, the segment (by its ends) and the fraction.
using SeenHit = std::tuple<QTask*, double, double, double, double, double, double, double>;

struct Seen {
    std::vector<SeenHit> atHits;
    long nCalls = 0, nPartCalls = 0;  // calls, and calls with fewer segments than the batch
    int32 nBatch = 0;
};
Seen& TheSeen() {
    static Seen t;
    return t;
}

void TraceBall(QTask* ptQTask, void* pxContext) {
    TraceQuery* q = static_cast<TraceQuery*>(pxContext);
    Seen& tSeen = TheSeen();
    tSeen.nCalls++;
    if (q->nSegments < tSeen.nBatch) tSeen.nPartCalls++;
    const QObj* o = &reinterpret_cast<FakeObj*>(ptQTask)->tObj.tQObj;
    for (int32 s = 0; s < q->nSegments; s++) {
        const Vector3d& a = q->patStarts[s];
        const Vector3d& b = q->patEnds[s];
        double dx = b.vX - a.vX, dy = b.vY - a.vY, dz = b.vZ - a.vZ;
        double fx = a.vX - o->tPosition.vX, fy = a.vY - o->tPosition.vY, fz = a.vZ - o->tPosition.vZ;
        double A = dx * dx + dy * dy + dz * dz, B = 2 * (fx * dx + fy * dy + fz * dz);
        double C = fx * fx + fy * fy + fz * fz - (double)o->vRadius * o->vRadius;
        double vDisc = B * B - 4 * A * C;
        if (A == 0 || vDisc < 0) continue;
        double t = (-B - std::sqrt(vDisc)) / (2 * A);
        if (t < 0 || t > 1) continue;
        tSeen.atHits.emplace_back(ptQTask, a.vX, a.vY, a.vZ, b.vX, b.vY, b.vZ, t);
        TraceResult* r = &q->patResults[s];
        if (r->isHit && r->vDistance <= t) continue;  // the first of equal hits stays
        r->isHit = 1;
        r->ptHitTask = ptQTask;
        r->vDistance = t;
        r->tHitPoint = {a.vX + dx * t, a.vY + dy * t, a.vZ + dz * t};
    }
}

class TraceBatchTest : public WorldTaskTest {
protected:
    uint16 eBall = 0;
    std::vector<FakeObj*> apBalls;
    TraceBatchTest() { zLastRow = "World_DefineCollisionEvents"; }
    void SetUp() override {
        WorldTaskTest::SetUp();
        eBall = QTaskType_New("FakeTraceBall", (int32)sizeof(FakeObj), DynCubeObj_GetType(), 0, 0);
        QTaskType_SetGroup(eBall, 0x08000000);
        QTask_LinkQTaskEventHandler(eBall, QTASK_EVENT_TRACELINES, TraceBall, __FILE__, __LINE__);
    }
    void TearDown() override {
        for (FakeObj* p : apBalls) {
            World_RemoveObject(ptWorld, &p->tObj);
            QTask_Delete(&p->tObj.tQObj.tQTask);
        }
        QTaskType_Delete(eBall);
        WorldTaskTest::TearDown();
    }
    // Whole batches to every object the octree search finds: the results as the trace clears them.
    void TraceWhole(const Vector3d* patStarts, const Vector3d* patEnds, TraceResult* patResults, int32 n) {
        for (int32 s = 0; s < n; s++) {
            patResults[s].ptHitTask = nullptr;
            patResults[s].isHit = 0;
            patResults[s].tHitPoint = patEnds[s];
        }
        TraceQuery tQuery = {patStarts, patEnds, n, WORLD_NO_FILTER_EVENT, nullptr, 0, 0, 0, WORLD_TRACE_MAGIC,
                             patResults};
        World_QuerySegments(ptWorld, QTASK_EVENT_TRACELINES, &tQuery, patStarts, patEnds, n, 0x08000000);
    }
};

TEST_F(TraceBatchTest, EveryHitOfRandomBatchesMatchesTheWholeBatchHandOut) {
    std::mt19937 rng(101);
    // Balls of 0.1 to 5 m in clusters of 50 m over 1 km, some inside others.
    std::uniform_real_distribution<double> far(-2e6, 2e6), near(-100000, 100000), rad(400, 20000);
    std::vector<Vector3d> atCentres(30);
    for (Vector3d& c : atCentres) c = {far(rng), far(rng), far(rng) * 0.05};
    for (const Vector3d& c : atCentres)
        for (int i = 0; i < 25; i++) {
            Vector3d p = {c.vX + near(rng), c.vY + near(rng), c.vZ + near(rng) * 0.2};
            FakeObj* o = New(nullptr, "B", p, (float)rad(rng), eBall);
            World_AddObject(ptWorld, &o->tObj, &p, o->tObj.tQObj.vRadius, 1);
            apBalls.push_back(o);
        }
    std::uniform_int_distribution<int> which(0, (int)atCentres.size() - 1), count(1, 128);
    std::uniform_real_distribution<double> reach(-250000, 250000);
    long nHits = 0, nPartCalls = 0;
    for (int nBatch = 0; nBatch < 10000; nBatch++) {
        // Sight lines from one place, or (every 500th batch) more segments than the octree tests
        // one by one.
        int32 n = nBatch % 500 == 499 ? 300 : count(rng);
        const Vector3d& k = atCentres[which(rng)];
        Vector3d c = {k.vX + near(rng), k.vY + near(rng), k.vZ + 7000};
        std::vector<Vector3d> atS(n, c), atE(n);
        for (Vector3d& e : atE) e = {c.vX + reach(rng), c.vY + reach(rng), c.vZ + reach(rng) * 0.1};
        if (nBatch % 3 == 0)  // scattered starts too
            for (Vector3d& s : atS) s = {c.vX + near(rng), c.vY + near(rng), c.vZ + near(rng) * 0.1};
        std::vector<TraceResult> atGot(n), atWant(n);
        Seen& tSeen = TheSeen();
        tSeen = Seen{};
        tSeen.nBatch = n;
        World_TraceLines(ptWorld, atS.data(), atE.data(), atGot.data(), n, WORLD_NO_FILTER_EVENT, nullptr, 0x08000000);
        std::vector<SeenHit> atGotHits = tSeen.atHits;
        nPartCalls += tSeen.nPartCalls;
        tSeen = Seen{};
        tSeen.nBatch = n;
        TraceWhole(atS.data(), atE.data(), atWant.data(), n);
        ASSERT_EQ(atGotHits, tSeen.atHits) << "batch " << nBatch;
        for (int32 s = 0; s < n; s++) {
            const TraceResult& g = atGot[s];
            const TraceResult& w = atWant[s];
            ASSERT_EQ(g.isHit, w.isHit) << "batch " << nBatch << " segment " << s;
            ASSERT_EQ(g.ptHitTask, w.ptHitTask) << "batch " << nBatch << " segment " << s;
            ASSERT_EQ(g.vDistance, w.vDistance) << "batch " << nBatch << " segment " << s;
            ASSERT_EQ(g.tHitPoint.vX, w.tHitPoint.vX);
            ASSERT_EQ(g.tHitPoint.vY, w.tHitPoint.vY);
            ASSERT_EQ(g.tHitPoint.vZ, w.tHitPoint.vZ);
            nHits += g.isHit;
        }
    }
    // The batches hit things, and objects were handed parts of batches.
    EXPECT_GT(nHits, 20000);
    EXPECT_GT(nPartCalls, 10000);
}

}  // namespace
