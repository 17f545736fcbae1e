// One search of the world tree shared by several batches: random scenes of boxes of all sizes,
// random trace batches and ground probes of a body's contact points, traced once through the
// tree and once over the candidates of one search around them: every result is the same, and the
// hits are written by the same objects in the same order.
#include <random>

#include "world_fixture.h"
#include "world/worldquery.h"

namespace {

struct BoxObj {
    DynCubeObj tObj;
    int32 nId;
    double vHalf;  // the box lies inside the object's bounds
};

std::vector<std::string>& HitLog() {
    static std::vector<std::string> v;
    return v;
}

// The segment against the axis-aligned box round the object's position (slabs); the nearest hit
// is kept, an equal one leaves the earlier.
void Box_Trace(QTask* ptQTask, void* pxContext) {
    TraceQuery* q = static_cast<TraceQuery*>(pxContext);
    if (!World_PassesFilter(ptQTask, q->eFilterEvent, q->pxFilterContext)) return;
    const BoxObj* b = reinterpret_cast<const BoxObj*>(ptQTask);
    const double* c = &b->tObj.tQObj.tPosition.vX;
    for (int32 s = 0; s < q->nSegments; s++) {
        const double* a = &q->patStarts[s].vX;
        const double* e = &q->patEnds[s].vX;
        double t0 = 0.0, t1 = 1.0;
        int nAxis = -1;
        bool isMiss = false;
        for (int k = 0; k < 3 && !isMiss; k++) {
            double d = e[k] - a[k], lo = c[k] - b->vHalf, hi = c[k] + b->vHalf;
            if (d == 0.0) {
                isMiss = a[k] < lo || a[k] > hi;
                continue;
            }
            double u = (lo - a[k]) / d, v = (hi - a[k]) / d;
            if (u > v) std::swap(u, v);
            if (u > t0) t0 = u, nAxis = k;
            t1 = std::min(t1, v);
            isMiss = t0 > t1;
        }
        if (isMiss) continue;
        double len = 0.0;
        for (int k = 0; k < 3; k++) len += (e[k] - a[k]) * (e[k] - a[k]);
        len = std::sqrt(len);
        TraceResult* r = &q->patResults[s];
        if (r->isHit && r->vDistance <= t0 * len) continue;
        r->isHit = 1;
        r->ptHitTask = ptQTask;
        r->vDistance = t0 * len;
        r->tHitPoint = {a[0] + (e[0] - a[0]) * t0, a[1] + (e[1] - a[1]) * t0, a[2] + (e[2] - a[2]) * t0};
        Vector3 n{0.0f, 0.0f, 0.0f};
        if (nAxis >= 0) (&n.vX)[nAxis] = (e[nAxis] - a[nAxis]) > 0.0 ? -1.0f : 1.0f;
        r->tNormal = n;
        char z[96];
        snprintf(z, sizeof(z), "%d@%.3f,%.3f,%.3f", b->nId, a[0], a[1], a[2]);
        HitLog().push_back(z);
    }
}

// Every third box answers the filter with no: the traces pass it.
void Box_Eval(QTask* ptQTask, void* pxContext) {
    static_cast<WorldFilterRecord*>(pxContext)->bResult = reinterpret_cast<BoxObj*>(ptQTask)->nId % 3 != 0;
}

struct Outcome {
    std::vector<TraceResult> atResult;
    std::vector<std::string> azLog;
};

void ExpectSame(const Outcome& a, const Outcome& b, int32 nCase) {
    ASSERT_EQ(a.atResult.size(), b.atResult.size());
    for (size_t i = 0; i < a.atResult.size(); i++) {
        const TraceResult &x = a.atResult[i], &y = b.atResult[i];
        EXPECT_EQ(x.isHit, y.isHit) << "case " << nCase << " segment " << i;
        EXPECT_EQ(x.ptHitTask, y.ptHitTask) << "case " << nCase << " segment " << i;
        EXPECT_EQ(x.vDistance, y.vDistance) << "case " << nCase << " segment " << i;
        EXPECT_EQ(x.tHitPoint.vX, y.tHitPoint.vX);
        EXPECT_EQ(x.tHitPoint.vY, y.tHitPoint.vY);
        EXPECT_EQ(x.tHitPoint.vZ, y.tHitPoint.vZ);
        EXPECT_EQ(x.tNormal.vX, y.tNormal.vX);
        EXPECT_EQ(x.tNormal.vY, y.tNormal.vY);
        EXPECT_EQ(x.tNormal.vZ, y.tNormal.vZ);
    }
    EXPECT_EQ(a.azLog, b.azLog) << "case " << nCase;
}

}  // namespace

class WorldCandidatesTest : public WorldTaskTest {
protected:
    uint16 eBox = QTASK_TYPE_UNDEFINED;
    QTask* ptRoot = nullptr;
    void SetUp() override {
        WorldTaskTest::SetUp();
        eBox = QTaskType_New("CandidateBox", (int32)sizeof(BoxObj), DynCubeObj_GetType(), 0, 0);
        const QTaskHandlerRow atRows[] = {
            {QTASK_EVENT_TRACELINES, Box_Trace},
            {QTASK_EVENT_GETNEXTZ, Box_Trace},
            {QTASK_EVENT_COLLISIONEVAL, Box_Eval},
        };
        QTASK_LINK_HANDLERS(eBox, atRows);
        ptRoot = QTask_New(nullptr, QTask_GetBaseType(), nullptr, __FILE__, __LINE__);
    }
    void TearDown() override {
        QTask_Delete(ptRoot);
        QTaskType_Delete(eBox);
        WorldTaskTest::TearDown();
    }
    BoxObj* NewBox(int32 nId, const Vector3d& tAt, double vHalf) {
        BoxObj* b = reinterpret_cast<BoxObj*>(QTask_New(ptRoot, eBox, nullptr, __FILE__, __LINE__));
        DynCubeObj_ResetWorldLinks(&b->tObj);
        b->nId = nId;
        b->vHalf = vHalf;
        Vector3d p = tAt;
        World_AddObject(ptWorld, &b->tObj, &p, (float)(vHalf * 1.7320508 + 1.0), 1);
        return b;
    }
};

TEST_F(WorldCandidatesTest, BatchesOverTheCandidatesMeetWhatTheTreeMeets) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> place(-60000.0, 60000.0), unit(0.0, 1.0);
    // A floor of wide flat boxes, crates and small things scattered over and above it.
    int32 nId = 0;
    for (int32 i = 0; i < 6; i++) NewBox(nId++, {place(rng), place(rng), -30000.0}, 30000.0);
    for (int32 i = 0; i < 120; i++) {
        double vHalf = 200.0 + 6000.0 * unit(rng) * unit(rng);
        NewBox(nId++, {place(rng), place(rng), place(rng) * 0.2}, vHalf);
    }
    int32 nCovered = 0;
    for (int32 nCase = 0; nCase < 400; nCase++) {
        // A body somewhere with up to 22 contact points within 2 m, moving up to 1 m a tick.
        Vector3d c{place(rng), place(rng), place(rng) * 0.2};
        int32 n = 1 + (int32)(unit(rng) * 22);
        double vReach = 8192.0 * unit(rng);
        Vector3d v{(unit(rng) - 0.5) * 8192.0, (unit(rng) - 0.5) * 8192.0, (unit(rng) - 0.7) * 8192.0};
        std::vector<Vector3d> atStart, atEnd, atProbe;
        std::vector<double> avLength;
        for (int32 k = 0; k < n; k++) {
            Vector3d p{c.vX + (unit(rng) - 0.5) * vReach, c.vY + (unit(rng) - 0.5) * vReach,
                       c.vZ + (unit(rng) - 0.5) * vReach};
            atStart.push_back(p);
            atEnd.push_back({p.vX + v.vX * unit(rng), p.vY + v.vY * unit(rng), p.vZ + v.vZ * unit(rng)});
            atProbe.push_back({p.vX, p.vY, p.vZ + 2048.0});
            avLength.push_back(-2048.0);
        }
        // The candidates of one search round the body: usually wide enough for both batches
        // (with the probes' reach up and down), sometimes too narrow, when the batches search the
        // tree themselves.
        double vMargin = vReach + 8192.0 + (nCase % 5 == 4 ? -12000.0 : 20000.0 * unit(rng));
        Vector3d tMin{c.vX - vMargin, c.vY - vMargin, c.vZ - vMargin - 16387.0 - 2048.0};
        Vector3d tMax{c.vX + vMargin, c.vY + vMargin, c.vZ + vMargin + 16387.0 + 2048.0};
        WorldCandidates tNear;
        World_CollectCandidates(ptWorld, &tMin, &tMax, 0xFFFFFFFFu, &tNear);
        if (tNear.nCount >= 0 && nCase % 5 != 4) nCovered++;
        WorldFilterRecord tFilter{1, nullptr};
        uint16 eFilter = nCase % 2 ? QTASK_EVENT_COLLISIONEVAL : WORLD_NO_FILTER_EVENT;
        Outcome aTree[2], aNear[2];
        for (int32 nWay = 0; nWay < 2; nWay++) {
            Outcome* o = nWay ? aNear : aTree;
            for (int32 nBatch = 0; nBatch < 2; nBatch++) {
                HitLog().clear();
                o[nBatch].atResult.assign((size_t)n, TraceResult{});
                TraceResult* r = o[nBatch].atResult.data();
                if (nBatch == 0 && nWay == 0)
                    World_TraceLines(ptWorld, atStart.data(), atEnd.data(), r, n, eFilter, &tFilter, 0xFFFFFFFFu);
                if (nBatch == 0 && nWay == 1)
                    World_TraceLinesAmong(&tNear, atStart.data(), atEnd.data(), r, n, eFilter, &tFilter, 0xFFFFFFFFu);
                if (nBatch == 1 && nWay == 0)
                    World_ProbeNextZ2(ptWorld, atProbe.data(), avLength.data(), r, n, eFilter, &tFilter, 0xFFFFFFFFu);
                if (nBatch == 1 && nWay == 1)
                    World_ProbeNextZ2Among(&tNear, atProbe.data(), avLength.data(), r, n, eFilter, &tFilter,
                                           0xFFFFFFFFu);
                o[nBatch].azLog = HitLog();
            }
        }
        ExpectSame(aTree[0], aNear[0], nCase);
        ExpectSame(aTree[1], aNear[1], nCase);
        if (HasFailure()) break;
    }
    EXPECT_GT(nCovered, 200) << "most cases are answered from the candidates";
}

TEST_F(WorldCandidatesTest, MoreObjectsThanRoomLeaveTheSearchToTheTree) {
    for (int32 i = 0; i < WORLD_MAX_CANDIDATES + 1; i++) NewBox(i, {i * 100.0, 0.0, 0.0}, 10.0);
    Vector3d tMin{-1000.0, -1000.0, -1000.0}, tMax{10000.0, 1000.0, 1000.0};
    WorldCandidates tNear;
    World_CollectCandidates(ptWorld, &tMin, &tMax, 0xFFFFFFFFu, &tNear);
    EXPECT_EQ(tNear.nCount, -1);
    // Still answered: the batch searches the tree.
    Vector3d a{6400.0, 0.0, 500.0}, b{6400.0, 0.0, -500.0};
    TraceResult r{};
    World_TraceLinesAmong(&tNear, &a, &b, &r, 1, WORLD_NO_FILTER_EVENT, nullptr, 0xFFFFFFFFu);
    EXPECT_TRUE(r.isHit);
    EXPECT_NEAR(r.vDistance, 490.0, 1e-9);
}

namespace {

// The tree's own order, found the slow way: every node whose cell reaches the box, its children
// (in increasing index) before its own objects (newest first); in a cell wholly inside the box
// every object counts, elsewhere those whose bounds reach it.
void ReferenceWalk(const World* ptWorld, const WorldNode* ptNode, const Vector3d& tCentre, const int64* anMin,
                   const int64* anMax, const Vector3d& tMin, const Vector3d& tMax, int isInside,
                   std::vector<DynCubeObj*>* paptOut) {
    for (int32 i = 0; i < 8; i++) {
        const WorldNode* ptChild = ptNode->aptChild[i];
        if (!ptChild) continue;
        Vector3d c;
        WorldNode_ChildCentre(ptNode, &tCentre, i, &c);
        const int64 h = ptChild->nHalfSize;
        bool isReached = true, isWithin = true;
        for (int32 a = 0; a < 3; a++) {
            const int64 v = (int64)(&c.vX)[a] + ptWorld->anOffset[a];
            isReached = isReached && anMax[a] >= v - h && anMin[a] <= v + h - 1;
            isWithin = isWithin && anMin[a] <= v - h && anMax[a] >= v + h - 1;
        }
        if (isReached) ReferenceWalk(ptWorld, ptChild, c, anMin, anMax, tMin, tMax, isInside || isWithin, paptOut);
    }
    for (DynCubeObj* p = ptNode->ptObjects; p; p = p->ptNextInNode) {
        const double* av = &p->tQObj.tPosition.vX;
        const double r = p->tQObj.vRadius;
        bool isOver = true;
        for (int32 a = 0; a < 3; a++) isOver = isOver && av[a] + r >= (&tMin.vX)[a] && av[a] - r <= (&tMax.vX)[a];
        if (isInside || isOver) paptOut->push_back(p);
    }
}

}  // namespace

// Bodies searching round themselves tick after tick while the objects round them move, go and
// come (cells made and freed under them, objects relinked): each search finds what the tree's
// own order gives at that moment.
TEST_F(WorldCandidatesTest, RepeatedSearchesFollowTheTreeAsItChanges) {
    std::mt19937 rng(23);
    std::uniform_real_distribution<double> place(-200000.0, 200000.0), unit(0.0, 1.0);
    std::vector<BoxObj*> aptBox;
    int32 nId = 0;
    NewBox(nId++, {0.0, 0.0, -30000.0}, 30000.0);  // straddles the root's planes: held by the root
    for (int32 i = 0; i < 60; i++) aptBox.push_back(NewBox(nId++, {place(rng), place(rng), place(rng) * 0.1}, 300.0));
    // Each body has an object of its own beside it that now and then leaves the world and comes
    // back, so that the cells on the body's way down the tree go and come anew.
    std::vector<Vector3d> atBody;
    std::vector<BoxObj*> aptOwn;
    for (int32 i = 0; i < 8; i++) {
        atBody.push_back({place(rng), place(rng), place(rng) * 0.1});
        aptOwn.push_back(NewBox(nId++, atBody.back(), 150.0));
    }
    int32 nCompared = 0;
    for (int32 nTick = 0; nTick < 300; nTick++) {
        // A few objects move a little, one jumps far, now and then one goes and another comes.
        for (int32 k = 0; k < 4; k++) {
            BoxObj* b = aptBox[(size_t)(unit(rng) * (double)aptBox.size()) % aptBox.size()];
            Vector3d p = b->tObj.tQObj.tPosition;
            p.vX += (unit(rng) - 0.5) * 3000.0, p.vY += (unit(rng) - 0.5) * 3000.0;
            World_MoveObject(ptWorld, &b->tObj, &p, b->tObj.tQObj.vRadius);
        }
        BoxObj* ptJump = aptBox[(size_t)nTick % aptBox.size()];
        const Vector3d tFar{place(rng), place(rng), place(rng) * 0.1};
        World_MoveObject(ptWorld, &ptJump->tObj, &tFar, ptJump->tObj.tQObj.vRadius);
        if (nTick % 7 == 3) {
            BoxObj* ptGone = aptBox.front();
            aptBox.erase(aptBox.begin());
            World_RemoveObject(ptWorld, &ptGone->tObj);
            QTask_Delete(&ptGone->tObj.tQObj.tQTask);
            aptBox.push_back(NewBox(nId++, atBody[(size_t)nTick % atBody.size()], 200.0 + 2000.0 * unit(rng)));
        }
        for (size_t k = 0; k < aptOwn.size(); k++) {
            DynCubeObj* ptOwn = &aptOwn[k]->tObj;
            const Vector3d tHome{atBody[k].vX + 600.0, atBody[k].vY, atBody[k].vZ};
            if (((size_t)nTick + k) % 5 == 0) {
                // Away: its cells are freed, and an object placed far off takes them over.
                World_RemoveObject(ptWorld, ptOwn);
                aptBox.push_back(NewBox(nId++, {-atBody[k].vX, -atBody[k].vY, atBody[k].vZ}, 100.0));
            } else if (!DynCubeObj_IsRegistered(ptOwn)) {
                World_AddObject(ptWorld, ptOwn, &tHome, ptOwn->tQObj.vRadius, 1);
            } else {
                World_MoveObject(ptWorld, ptOwn, &tHome, ptOwn->tQObj.vRadius);
            }
        }
        for (Vector3d& c : atBody) {
            c.vX += (unit(rng) - 0.5) * 400.0, c.vY += (unit(rng) - 0.5) * 400.0;
            const double vMargin = 1000.0 + 3000.0 * unit(rng);
            const Vector3d tMin{c.vX - vMargin, c.vY - vMargin, c.vZ - vMargin - 16387.0};
            const Vector3d tMax{c.vX + vMargin, c.vY + vMargin, c.vZ + vMargin + 16387.0};
            WorldCandidates tNear;
            World_CollectCandidates(ptWorld, &tMin, &tMax, 0xFFFFFFFFu, &tNear);
            int64 anMin[3], anMax[3];
            for (int32 a = 0; a < 3; a++) {
                anMin[a] = World_ToCellCoord(ptWorld, a, (&tMin.vX)[a]);
                anMax[a] = World_ToCellCoord(ptWorld, a, (&tMax.vX)[a]);
            }
            std::vector<DynCubeObj*> aptExpected;
            const Vector3d tRootCentre{-(double)ptWorld->anOffset[0], -(double)ptWorld->anOffset[1],
                                       -(double)ptWorld->anOffset[2]};
            ReferenceWalk(ptWorld, ptWorld->ptRoot, tRootCentre, anMin, anMax, tMin, tMax, 0, &aptExpected);
            ASSERT_GE(tNear.nCount, 0) << "tick " << nTick;
            const std::vector<DynCubeObj*> aptFound(tNear.aptObject, tNear.aptObject + tNear.nCount);
            ASSERT_EQ(aptFound, aptExpected) << "tick " << nTick;
            nCompared++;
        }
    }
    EXPECT_EQ(nCompared, 300 * 8);
}
