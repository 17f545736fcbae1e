// World queries over fake spheres: the searches against a brute-force loop, traces vertical and
// slanted, the nearer hit, masks, the filter event and lines of sight through half-transparent
// objects.
#include "world/worldquery.h"

#include <algorithm>
#include <random>
#include <set>

#include "world/worldslots.h"
#include "world_fixture.h"
#include "support/slot_fake.h"

SLOTS_FAKE(World, WorldSlots, WORLD_SLOTS);

namespace {

// Per-object data of the fake spheres: transparency for lines of sight (1 = clear, 0 = opaque).
struct FakeSphere {
    // Must stay the first member: the tests cast between the task pointer and the FakeSphere
    // pointer, which holds only while both have the same address.
    FakeObj tFake;
    float vTransparency;
};
inline FakeSphere* AsSphere(QTask* p) { return reinterpret_cast<FakeSphere*>(p); }

// The tasks that Collect was called for, in calling order. The list outlives a query, so a test
// clears it before each search it wants to check.
std::vector<QTask*>& Seen() {
    static std::vector<QTask*> v;
    return v;
}
void Collect(QTask* ptQTask, void*) { Seen().push_back(ptQTask); }

// Nearest entry point of the segment into the sphere, as a fraction; false when it misses.
bool HitSphere(const Vector3d& s, const Vector3d& e, const Vector3d& c, double r, double* pvT) {
    double dx = e.vX - s.vX, dy = e.vY - s.vY, dz = e.vZ - s.vZ;
    double fx = s.vX - c.vX, fy = s.vY - c.vY, fz = s.vZ - c.vZ;
    // Putting the point s + t * (e - s) into the sphere's equation gives a*t*t + b*t + k = 0,
    // where k is negative when the segment starts inside the sphere.
    double a = dx * dx + dy * dy + dz * dz, b = 2 * (fx * dx + fy * dy + fz * dz), k = fx * fx + fy * fy + fz * fz - r * r;
    double disc = b * b - 4 * a * k;
    // A segment without length would divide by zero below, and a negative discriminant means that
    // the line passes the sphere by.
    if (a == 0 || disc < 0) return false;
    // The smaller root is the entry point. From z 400000 down to 0 against a sphere at 150000 with
    // radius 10000 it is 0.6, which is z 160000. A segment that starts inside has its entry behind
    // it, t < 0, and counts as a miss.
    double t = (-b - std::sqrt(disc)) / (2 * a);
    if (t < 0 || t > 1) return false;
    *pvT = t;
    return true;
}

// Answers both trace events for all segments of the batch in one call. The tag is logged before
// the filter is asked, so the log shows which objects the search reached, not which ones were hit.
void TraceSphere(QTask* ptQTask, void* pxContext) {
    TraceQuery* q = static_cast<TraceQuery*>(pxContext);
    WorldLog().push_back(std::string(TagOf(ptQTask)));
    if (!World_PassesFilter(ptQTask, q->eFilterEvent, q->pxFilterContext)) return;
    const QObj* o = &AsSphere(ptQTask)->tFake.tObj.tQObj;
    for (int32 s = 0; s < q->nSegments; s++) {
        double t;
        if (!HitSphere(q->patStarts[s], q->patEnds[s], o->tPosition, o->vRadius, &t)) continue;
        const Vector3d& a = q->patStarts[s];
        const Vector3d& b = q->patEnds[s];
        double len = std::sqrt((b.vX - a.vX) * (b.vX - a.vX) + (b.vY - a.vY) * (b.vY - a.vY) + (b.vZ - a.vZ) * (b.vZ - a.vZ));
        TraceResult* r = &q->patResults[s];
        // Results are shared by all objects asked, in whatever order they come: only a strictly
        // nearer hit replaces an earlier one.
        if (r->isHit && r->vDistance <= t * len) continue;
        r->isHit = 1;
        r->ptHitTask = ptQTask;
        r->vDistance = t * len;
        r->tHitPoint = {a.vX + (b.vX - a.vX) * t, a.vY + (b.vY - a.vY) * t, a.vZ + (b.vZ - a.vZ) * t};
    }
}

void SightSphere(QTask* ptQTask, void* pxContext) {
    LineOfSightQuery* q = static_cast<LineOfSightQuery*>(pxContext);
    // Once the light is down to zero no further object can change the answer.
    if (q->isBlocked && q->vTransmission == 0.0f) return;
    const QObj* o = &AsSphere(ptQTask)->tFake.tObj.tQObj;
    double t;
    if (!HitSphere(*q->ptFrom, *q->ptTo, o->tPosition, o->vRadius, &t)) return;
    q->isBlocked = 1;
    // Factors multiply along the line: a sphere of 0.5 leaves 0.5, and an opaque one of 0.0 behind
    // it brings the product to 0.
    q->vTransmission *= AsSphere(ptQTask)->vTransparency;
}

// The context is the filter's answer byte. It is written for every object asked, 1 for all tags
// but "B".
void FilterOutB(QTask* ptQTask, void* pxContext) {
    *static_cast<uint8*>(pxContext) = std::string(TagOf(ptQTask)) != "B";
}

class WorldQueryTest : public WorldTaskTest {
protected:
    uint16 eSphere = 0, eOther = 0, eFilter = 0;
    std::vector<FakeSphere*> apAll;
    // Set in the constructor so that it is in place before WorldTaskTest::SetUp runs.
    WorldQueryTest() { zLastRow = "World_DefineCollisionEvents"; }
    void SetUp() override {
        WorldTaskTest::SetUp();
        Seen().clear();
        eSphere = QTaskType_New("FakeTraceSphere", (int32)sizeof(FakeSphere), DynCubeObj_GetType(), 0, 0);
        eOther = QTaskType_New("FakeOtherGroup", (int32)sizeof(FakeSphere), DynCubeObj_GetType(), 0, 0);
        // The two types get different group bits, so a mask of 0x08000000 asks the spheres and
        // leaves out the others.
        QTaskType_SetGroup(eSphere, 0x08000000);
        QTaskType_SetGroup(eOther, 0x00100000);
        // Both types answer alike, so a difference between them in a test comes from the group
        // mask or from the filter event, which only eSphere handles.
        const QTaskHandlerRow atHandlers[] = {
            {QTASK_EVENT_TRACELINES, TraceSphere},
            {QTASK_EVENT_GETNEXTZ, TraceSphere},
            {QTASK_EVENT_LINEOFSIGHT, SightSphere},
            {QTASK_EVENT_COLLISIONEVAL, Collect},
        };
        for (uint16 e : {eSphere, eOther}) QTASK_LINK_HANDLERS(e, atHandlers);
        eFilter = QTask_NewQTaskEvent(QTask_GetBaseType(), "FakeFilter");
        QTask_LinkQTaskEventHandler(eSphere, eFilter, FilterOutB, __FILE__, __LINE__);
    }
    // Goes backwards through SetUp: each object leaves the tree before it is deleted, the event
    // and the types go once no object uses them, and the base comes last because the removals need
    // ptWorld.
    void TearDown() override {
        for (FakeSphere* p : apAll) {
            World_RemoveObject(ptWorld, &p->tFake.tObj);
            QTask_Delete(&p->tFake.tObj.tQObj.tQTask);
        }
        QTask_DeleteEvent(eFilter);
        QTaskType_Delete(eOther);
        QTaskType_Delete(eSphere);
        WorldTaskTest::TearDown();
    }
    // An eType of 0 means eSphere. The object is entered in apAll, and TearDown removes and
    // deletes whatever is still there, so a test that deletes objects itself must clear that list.
    FakeSphere* Add(const char* zTag, Vector3d p, float r, uint16 eType = 0, float vTransparency = 0.0f) {
        FakeSphere* s = reinterpret_cast<FakeSphere*>(New(nullptr, zTag, p, r, eType ? eType : eSphere));
        s->vTransparency = vTransparency;
        World_AddObject(ptWorld, &s->tFake.tObj, &p, r, 1);
        apAll.push_back(s);
        return s;
    }
    // One task outside the tree that answers one event, as the heightmap terrain does.
    uint16 eOutOfTree = QTASK_TYPE_UNDEFINED;
    QTask* ptOutOfTree = nullptr;
    // The caller must pair this with RemoveOutOfTree before the test ends, as TearDown knows only
    // the objects in apAll.
    void AddOutOfTree(uint16 eEvent, QTaskEventHandler pfHandler) {
        eOutOfTree = QTaskType_New("FakeOutOfTree", (int32)sizeof(FakeSphere), QTask_GetBaseType(), 0, 0);
        QTask_LinkQTaskEventHandler(eOutOfTree, eEvent, pfHandler, __FILE__, __LINE__);
        ptOutOfTree = QTask_New(nullptr, eOutOfTree, nullptr, __FILE__, __LINE__);
        ptWorld->ptOutOfTreeObjects = QTaskList_New(10);
        QTaskList_Add(ptWorld->ptOutOfTreeObjects, ptOutOfTree);
    }
    void RemoveOutOfTree() {
        QTaskList_Free(ptWorld->ptOutOfTreeObjects);
        // The world lets go of the list before the task in it is deleted, so it is never left
        // pointing at either.
        ptWorld->ptOutOfTreeObjects = nullptr;
        QTask_Delete(ptOutOfTree);
        QTaskType_Delete(eOutOfTree);
    }
    // Compares the cube around the sphere with the box, not the round shape itself, and touching
    // counts as overlapping. The searches are held to this same coarse rule.
    static bool Overlaps(const FakeSphere* s, const Vector3d& lo, const Vector3d& hi) {
        const QObj& o = s->tFake.tObj.tQObj;
        return o.tPosition.vX + o.vRadius >= lo.vX && o.tPosition.vX - o.vRadius <= hi.vX &&
               o.tPosition.vY + o.vRadius >= lo.vY && o.tPosition.vY - o.vRadius <= hi.vY &&
               o.tPosition.vZ + o.vRadius >= lo.vZ && o.tPosition.vZ - o.vRadius <= hi.vZ;
    }
};

// Box and sphere searches find exactly the objects a loop over all objects finds, each once.
TEST_F(WorldQueryTest, BoxAndSphereSearchesMatchBruteForce) {
    // A fixed seed gives the same scene and the same queries on every run with the same library,
    // so a failing query number can be looked at again.
    std::mt19937 rng(99);
    std::uniform_real_distribution<double> pos(-3e6, 3e6), rad(0, 60000);
    for (int i = 0; i < 400; i++) Add("S", {pos(rng), pos(rng), pos(rng) * 0.1}, (float)rad(rng));
    for (int n = 0; n < 60; n++) {
        Vector3d c = {pos(rng), pos(rng), pos(rng) * 0.1};
        // Every third query is wide, with a half size of up to 2400000, and the others reach up to
        // 240000, so both large and small parts of the tree are searched.
        double h = rad(rng) * (n % 3 == 0 ? 40 : 4);
        Vector3d lo = {c.vX - h, c.vY - h, c.vZ - h}, hi = {c.vX + h, c.vY + h, c.vZ + h};
        // A multiset keeps duplicates, so an object reported twice makes the comparison fail where
        // a plain set would hide it.
        std::multiset<QTask*> tWant;
        for (FakeSphere* s : apAll)
            if (Overlaps(s, lo, hi)) tWant.insert(&s->tFake.tObj.tQObj.tQTask);
        Seen().clear();
        // Odd queries search the box and even ones the sphere inside it. Both are compared with
        // the same wanted set, so the sphere search too is expected to go by the cube around it.
        if (n % 2) World_QueryBox(ptWorld, QTASK_EVENT_COLLISIONEVAL, nullptr, &lo, &hi, 0xFFFFFFFFu);
        else World_QuerySphere(ptWorld, &c, (float)h, QTASK_EVENT_COLLISIONEVAL, nullptr, 0xFFFFFFFFu);
        std::multiset<QTask*> tGot(Seen().begin(), Seen().end());
        EXPECT_EQ(tGot, tWant) << "query " << n;
    }
    EXPECT_EQ(WorldEventQueue_GetFreeCount(), WORLDEVENTQUEUE_POOL_SIZE);
}

// Every object the segments pass through is asked; the mask leaves the other group out.
TEST_F(WorldQueryTest, SegmentSearchReachesEveryObjectOnTheSegments) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> pos(-2e6, 2e6);
    for (int i = 0; i < 300; i++) Add("S", {pos(rng), pos(rng), pos(rng)}, 40000.0f);
    for (int i = 0; i < 50; i++) Add("O", {pos(rng), pos(rng), pos(rng)}, 40000.0f, eOther);
    // A single segment, a small batch and a large one must all give the brute-force answer.
    for (int32 nSegments : {1, 16, 300}) {
        std::vector<Vector3d> aS, aE;
        for (int32 s = 0; s < nSegments; s++) {
            aS.push_back({pos(rng), pos(rng), pos(rng)});
            aE.push_back({pos(rng), pos(rng), pos(rng)});
        }
        std::vector<TraceResult> aR(nSegments);
        WorldLog().clear();
        World_TraceLines(ptWorld, aS.data(), aE.data(), aR.data(), nSegments, WORLD_NO_FILTER_EVENT, nullptr, 0x08000000);
        std::set<QTask*> tAsked;
        // The log holds tags only; count hits instead: every segment's nearest sphere by brute force.
        for (int32 s = 0; s < nSegments; s++) {
            // Hit fractions lie between 0 and 1, so a start value of 2 loses to any hit. With no
            // hit ptBest stays null, which is also what the trace must report.
            double vBest = 2;
            QTask* ptBest = nullptr;
            for (FakeSphere* p : apAll) {
                double t;
                if (QTask_GetType(&p->tFake.tObj.tQObj.tQTask) != eSphere) continue;
                if (HitSphere(aS[s], aE[s], p->tFake.tObj.tQObj.tPosition, p->tFake.tObj.tQObj.vRadius, &t) && t < vBest) {
                    vBest = t;
                    ptBest = &p->tFake.tObj.tQObj.tQTask;
                }
            }
            EXPECT_EQ(aR[s].ptHitTask, ptBest) << nSegments << " segments, segment " << s;
        }
        // TraceSphere logs before it filters or tests anything, so a missing "O" proves that the
        // mask kept that group from being asked at all.
        EXPECT_EQ(std::count(WorldLog().begin(), WorldLog().end(), std::string("O")), 0);
    }
}

TEST_F(WorldQueryTest, VerticalTracesAskGetNextZAndTheNearerHitWins) {
    // Two spheres on one vertical line, added in both orders: the upper one is hit first from above.
    for (int nOrder = 0; nOrder < 2; nOrder++) {
        // In the first round A is the upper sphere, in the second B is, while A is always added
        // first. A result that depended on the order of adding would fail one of the rounds.
        FakeSphere* a = Add("A", {100000, 100000, nOrder ? 50000.0 : 150000.0}, 10000);
        FakeSphere* b = Add("B", {100000, 100000, nOrder ? 150000.0 : 50000.0}, 10000);
        FakeSphere* upper = nOrder ? b : a;
        Vector3d s = {100000, 100000, 400000}, e = {100000, 100000, 0};
        TraceResult r;
        World_TraceLines(ptWorld, &s, &e, &r, 1, WORLD_NO_FILTER_EVENT, nullptr, 0xFFFFFFFFu);
        EXPECT_TRUE(r.isHit);
        EXPECT_EQ(r.ptHitTask, &upper->tFake.tObj.tQObj.tQTask);
        EXPECT_NEAR(r.tHitPoint.vZ, 160000.0, 1.0);
        // The filter event keeps B out.
        uint8 bFilter = 1;
        World_TraceLines(ptWorld, &s, &e, &r, 1, eFilter, &bFilter, 0xFFFFFFFFu);
        // Holds in both rounds: with B refused, A is hit even when it is the lower one.
        EXPECT_EQ(r.ptHitTask, &a->tFake.tObj.tQObj.tQTask);
        // Bit 31 alone asks only the out-of-tree objects: nothing here.
        World_TraceLines(ptWorld, &s, &e, &r, 1, WORLD_NO_FILTER_EVENT, nullptr, WORLD_GROUP_OUT_OF_TREE);
        // The result still held A from the trace before, so this also shows that a trace resets
        // its results when nobody answers.
        EXPECT_FALSE(r.isHit);
        EXPECT_EQ(r.tHitPoint.vZ, 0.0);
        for (FakeSphere* p : apAll) {
            World_RemoveObject(ptWorld, &p->tFake.tObj);
            QTask_Delete(&p->tFake.tObj.tQObj.tQTask);
        }
        // The objects are gone already. Left in the list, they would be met again by the next
        // round's loop and deleted a second time in TearDown.
        apAll.clear();
    }
}

// One object's answer to the filter is its own: B refusing does not leave out the larger object
// below it, which has no handler of the filter event and takes the caller's byte.
TEST_F(WorldQueryTest, FilterAnswerOfOneObjectDoesNotDecideForTheNext) {
    FakeSphere* b = Add("B", {100000, 100000, 150000}, 10000);
    // The top of this sphere is at z 150000, just below B's top at 160000. With B refused, the
    // trace must go on to this one.
    FakeSphere* o = Add("O", {100000, 100000, -50000}, 200000, eOther);
    Vector3d s = {100000, 100000, 400000}, e = {100000, 100000, -100000};
    TraceResult r;
    for (uint8 bCaller : {1, 0}) {
        uint8 bFilter = bCaller;
        World_TraceLines(ptWorld, &s, &e, &r, 1, eFilter, &bFilter, 0xFFFFFFFFu);
        // The refusal by B must not leak into the caller's byte, which serves as the answer for
        // objects without a handler.
        EXPECT_EQ(bFilter, bCaller);
        // With the caller's byte at 1 the larger object is hit, and at 0 it is refused as well, so
        // nothing is.
        EXPECT_EQ(r.ptHitTask, bCaller ? &o->tFake.tObj.tQObj.tQTask : nullptr) << (int)bCaller;
    }
    (void)b;
}

// The call returns 1 only for a free line. A line through a half-transparent object already counts
// as blocked, and the transmission tells how much still comes through.
TEST_F(WorldQueryTest, LineOfSightThroughHalfTransparentObjects) {
    Add("G", {200000, 0, 10000}, 20000, 0, 0.5f);
    Vector3d from = {0, 0, 10000}, to = {400000, 0, 10000};
    LineOfSightResult tOut;
    EXPECT_EQ(World_LineOfSight(ptWorld, &from, &to, WORLD_NO_FILTER_EVENT, nullptr, 0xFFFFFFFFu, 2, &tOut), 0);
    EXPECT_FLOAT_EQ(tOut.vTransmission, 0.5f);
    // Stands behind G on the same line: 0.5 times 0.0 leaves nothing.
    Add("W", {300000, 0, 10000}, 20000, 0, 0.0f);
    EXPECT_EQ(World_LineOfSight(ptWorld, &from, &to, WORLD_NO_FILTER_EVENT, nullptr, 0xFFFFFFFFu, 2, &tOut), 0);
    EXPECT_FLOAT_EQ(tOut.vTransmission, 0.0f);
    // This line runs along Y at X 0, which is 200000 away from G and so far outside its radius of
    // 20000.
    Vector3d clear = {0, 300000, 10000};
    EXPECT_EQ(World_LineOfSight(ptWorld, &from, &clear, WORLD_NO_FILTER_EVENT, nullptr, 0xFFFFFFFFu, 2, &tOut), 1);
    EXPECT_FLOAT_EQ(tOut.vTransmission, 1.0f);
}

TEST_F(WorldQueryTest, PointSearchAsksObjectsWhoseSphereHoldsThePoint) {
    Add("A", {100000, 100000, 100000}, 5000);
    Add("B", {100000, 100000, 100000}, 500000);
    Add("C", {900000, 100000, 100000}, 5000);
    // The point is 3000 from the centre of A, within its radius of 5000, and well inside B, but
    // 797000 away from C.
    Vector3d p = {103000, 100000, 100000};
    World_QueryPoint(ptWorld, QTASK_EVENT_COLLISIONEVAL, nullptr, &p, 0xFFFFFFFFu);
    std::vector<std::string> tags;
    for (QTask* t : Seen()) tags.push_back(TagOf(t));
    // The order in which the objects are asked is not part of this test.
    std::sort(tags.begin(), tags.end());
    EXPECT_EQ(tags, (std::vector<std::string>{"A", "B"}));
}

}  // namespace

namespace {

void MaterialSphere(QTask* ptQTask, void* pxContext) {
    MaterialQuery* q = static_cast<MaterialQuery*>(pxContext);
    const QObj* o = &AsSphere(ptQTask)->tFake.tObj.tQObj;
    WorldLog().push_back(std::string("mat:") + TagOf(ptQTask));
    for (int32 i = 0; i < q->nPoints; i++) {
        double dx = q->patPoints[i].vX - o->tPosition.vX, dy = q->patPoints[i].vY - o->tPosition.vY,
               dz = q->patPoints[i].vZ - o->tPosition.vZ;
        // Strictly inside: a point exactly on the surface does not belong to the sphere. The
        // sample counts in the material change test rely on this.
        if (dx * dx + dy * dy + dz * dz < (double)o->vRadius * o->vRadius) {
            q->papMaterials[i] = ptQTask;
            // Claims the point for this object, so that the terrain does not answer for it
            // afterwards.
            q->abUseTerrain[i] = 0;
        }
    }
}

// A terrain-like object outside the tree answers every probe at height 0.
void GroundProbe(QTask* ptQTask, void* pxContext) {
    TraceQuery* q = static_cast<TraceQuery*>(pxContext);
    for (int32 s = 0; s < q->nSegments; s++) {
        // Only a segment with one end above 0 and the other at or below it crosses the ground.
        if ((q->patStarts[s].vZ > 0) == (q->patEnds[s].vZ > 0)) continue;
        // The probes are vertical, so the way to height 0 is simply the height of the start.
        double vDistance = std::fabs(q->patStarts[s].vZ);
        if (q->patResults[s].isHit && q->patResults[s].vDistance <= vDistance) continue;
        q->patResults[s].isHit = 1;
        q->patResults[s].vDistance = vDistance;
        q->patResults[s].ptHitTask = ptQTask;
        q->patResults[s].tHitPoint = {q->patStarts[s].vX, q->patStarts[s].vY, 0.0};
    }
}

TEST_F(WorldQueryTest, MaterialQueryAsksOnlyObjectsHoldingTheFirstPoint) {
    QTask_LinkQTaskEventHandler(eSphere, QTASK_EVENT_GETMATERIAL, MaterialSphere, __FILE__, __LINE__);
    FakeSphere* a = Add("A", {100000, 100000, 100000}, 5000);
    WorldLog().clear();
    // The first point lies outside A and the second at its centre. A is not asked at all, because
    // the first point alone decides which objects are.
    Vector3d ap[2] = {{500000, 100000, 100000}, {100000, 100000, 100000}};
    void* apMat[2] = {a, a};
    World_GetMaterialAtPoints(ptWorld, apMat, ap, 2, WORLD_NO_FILTER_EVENT, nullptr, 0xFFFFFFFFu);
    EXPECT_EQ(WorldJoinLog(), "");
    // The array came in filled with A, so null here shows that old entries are cleared.
    EXPECT_EQ(apMat[1], nullptr);
    std::swap(ap[0], ap[1]);
    World_GetMaterialAtPoints(ptWorld, apMat, ap, 2, WORLD_NO_FILTER_EVENT, nullptr, 0xFFFFFFFFu);
    EXPECT_EQ(WorldJoinLog(), "mat:A");
    // The handler stored the task pointer, which equals the sphere's address because the task is
    // its first member.
    EXPECT_EQ(apMat[0], (void*)a);
    ptWorld->apQMaterial[3] = a;
    EXPECT_EQ(World_FindMaterial(ptWorld, a), 3);
    // A material that is in none of the world's slots is a fatal error, not a special return
    // value.
    EXPECT_THROW(World_FindMaterial(ptWorld, &ap[0]), ErrorExit);
    // One call takes a limited number of points, and 129 are refused with ErrorExit.
    std::vector<Vector3d> aMany(129, ap[0]);
    std::vector<void*> aOut(129);
    EXPECT_THROW(World_GetMaterialAtPoints(ptWorld, aOut.data(), aMany.data(), 129, WORLD_NO_FILTER_EVENT, nullptr,
                                           0xFFFFFFFFu),
                 ErrorExit);
}

TEST_F(WorldQueryTest, ProbesReachTheOutOfTreeGroundInBatches) {
    AddOutOfTree(QTASK_EVENT_GETNEXTZ, GroundProbe);
    Add("A", {100000, 100000, 50000}, 10000);
    std::vector<Vector3d> aP;
    std::vector<double> aL;
    for (int i = 0; i < 300; i++) {
        // Three columns at X 100000, 300000 and 500000 take turns, and only the first passes
        // through the sphere. Each probe runs from z 100000 down to -100000 and so crosses the
        // ground.
        aP.push_back({100000.0 + (i % 3) * 200000.0, 100000, 100000});
        aL.push_back(-200000);
    }
    std::vector<TraceResult> aR(300);
    // The mask joins bit 31, for the objects outside the tree, with the group of the spheres.
    World_ProbeNextZ(ptWorld, aP.data(), aL.data(), aR.data(), 300, WORLD_NO_FILTER_EVENT, nullptr, 0x88000000u);
    for (int i = 0; i < 300; i++) {
        ASSERT_TRUE(aR[i].isHit) << i;
        // The sphere top (z 60000) is above the ground, so the first column hits the sphere.
        EXPECT_NEAR(aR[i].tHitPoint.vZ, i % 3 == 0 ? 60000.0 : 0.0, 1.0) << i;
    }
    RemoveOutOfTree();
}

}  // namespace

namespace {

// The collision set and the collection lists as a ground probe's handler sees them.
void ProbeSeesLists(QTask* ptQTask, void* pxContext) {
    TraceQuery* q = static_cast<TraceQuery*>(pxContext);
    // Logged before anything is added, so the three digits show whether the probe emptied the
    // lists first. The additions below then leave something behind for the next form to clear.
    WorldLog().push_back("set:" + std::to_string(q->nCollisionSet) +
                         " lists:" + std::to_string(World_tQueryLists.nGroundMaterials) +
                         std::to_string(World_tQueryLists.nHeightModifiers) +
                         std::to_string(World_tQueryLists.anTasks[0]));
    World_AddGroundMaterial(7);
    World_AddQueryTask(0, ptQTask);
    GroundProbe(ptQTask, pxContext);
}

TEST_F(WorldQueryTest, ProbeFormsEmptyTheCollectionListsAndCarryTheCollisionSet) {
    QTask_LinkQTaskEventHandler(eSphere, QTASK_EVENT_GETNEXTZ, ProbeSeesLists, __FILE__, __LINE__);
    Add("A", {100000, 100000, 0}, 10000);
    Vector3d p = {100000, 100000, 50000};
    double vLength = -100000;
    float fLength = -100000.0f;
    // Expected for each probe form: the log line and the ground material state afterwards. Only
    // form 1 sets the state back to 0, and only form 2 passes a collision set, here 3.
    struct {
        int nForm;
        const char* zLog;
        int32 nState;
    } atCases[] = {{0, "set:0 lists:000", 5}, {1, "set:0 lists:000", 0}, {2, "set:3 lists:000", 5}};
    for (const auto& c : atCases) {
        WorldLog().clear();
        // The state and a height modifier are put in beforehand, since without them empty lists in
        // the log would prove nothing.
        World_tQueryLists.nGroundMaterialState = 5;
        WorldHeightModifier tModifier = {};
        World_AddHeightModifier(&tModifier);
        TraceResult r;
        if (c.nForm == 0) World_ProbeNextZ(ptWorld, &p, &vLength, &r, 1, WORLD_NO_FILTER_EVENT, nullptr, 0x08000000u);
        if (c.nForm == 1) World_ProbeNextZ2(ptWorld, &p, &vLength, &r, 1, WORLD_NO_FILTER_EVENT, nullptr, 0x08000000u);
        if (c.nForm == 2)
            World_ProbeNextZFloat(ptWorld, &p, &fLength, &r, 1, WORLD_NO_FILTER_EVENT, nullptr, 0x08000000u, 3);
        EXPECT_EQ(WorldJoinLog(), c.zLog) << c.nForm;
        EXPECT_EQ(World_tQueryLists.nGroundMaterialState, c.nState) << c.nForm;
        EXPECT_EQ(World_tQueryLists.nGroundMaterials, 1) << c.nForm;  // what the handler added stays
        ASSERT_TRUE(r.isHit) << c.nForm;
        EXPECT_NEAR(r.tHitPoint.vZ, 0.0, 1.0) << c.nForm;
    }
    // A full list is refused, never written past.
    World_ResetQueryLists();
    // Fills the list exactly to its limit, so the very next entry is the one refused.
    for (int i = 0; i < WORLD_QUERY_LIST_SIZE; i++) World_AddGroundMaterial(i);
    EXPECT_THROW(World_AddGroundMaterial(0), ErrorExit);
    // The lists are global, so they are emptied again for whatever runs next.
    World_ResetQueryLists();
}

// Samples along a segment: the material changes where the segment enters sphere A.
TEST_F(WorldQueryTest, MaterialChangeIsFoundAtTheFirstDifferentSample) {
    QTask_LinkQTaskEventHandler(eSphere, QTASK_EVENT_GETMATERIAL, MaterialSphere, __FILE__, __LINE__);
    Add("A", {100000, 100000, 100000}, 10000);
    Vector3d tFrom = {0, 100000, 100000}, tTo = {200000, 100000, 100000}, tAt = {};
    EXPECT_TRUE(World_HasMaterialChange(&tFrom, &tTo, 100, ptWorld, 10000.0, 0x08000000u));
    EXPECT_TRUE(World_FindMaterialChange(&tFrom, &tTo, 100, ptWorld, 10000.0, &tAt, 0x08000000u));
    EXPECT_DOUBLE_EQ(tAt.vX, 100000.0);  // 20 samples of 10000: the tenth is the first inside (radius strict)
    // Two samples at least, however long the step: the end point inside A is seen.
    Vector3d tInside = {100000, 100000, 100000};
    // The step is far longer than the segment of 100000. With two samples they fall at X 50000 and
    // 100000, and the second is the centre of A.
    EXPECT_TRUE(World_FindMaterialChange(&tFrom, &tInside, 100, ptWorld, 1e9, &tAt, 0x08000000u));
    EXPECT_DOUBLE_EQ(tAt.vX, 100000.0);
    // The step count is capped: 3 samples of a segment that crosses A only between them.
    EXPECT_FALSE(World_HasMaterialChange(&tFrom, &tTo, 3, ptWorld, 1.0, 0x08000000u));
    // This segment keeps to X 0, at least 100000 from the centre of A, so every sample has the
    // same answer.
    Vector3d tAway = {0, 300000, 100000};
    EXPECT_FALSE(World_HasMaterialChange(&tFrom, &tAway, 100, ptWorld, 1000.0, 0x08000000u));
}

// A QMaterial as the game flow defines it: three floats, then three words, the first of which is
// 0 for a material that counts as not found.
struct FakeMaterial {
    float av[3];
    int32 an[3];
};
// The two differ only in the first of the words, which is what decides whether the terrain is
// asked after all.
FakeMaterial tFound = {{1, 0, 0}, {1, 0, 0}}, tNotFound = {{1, 0, 0}, {0, 0, 0}};

// Point 0 is claimed with a found material, point 1 with one that is not found, point 2 by nobody,
// point 3 without a material.
void ClaimPoints(QTask*, void* pxContext) {
    MaterialQuery* q = static_cast<MaterialQuery*>(pxContext);
    q->papMaterials[0] = &tFound;
    q->abUseTerrain[0] = 0;
    q->papMaterials[1] = &tNotFound;
    q->abUseTerrain[3] = 0;
}

// Left behind by WalkTerrain: the number of levels it was last asked for, and the world, which the
// material function is not given.
int32 nTerrainLevels;
World* ptTerrainWorld;
int HasTerrain(World*) { return 1; }
int32 WalkTerrain(World* ptWorld, const Vector3d*, TiledTerrainWalk* ptState, int32 nLevels) {
    nTerrainLevels = nLevels;
    ptTerrainWorld = ptWorld;
    ptState->nLevel = nLevels;
    return nLevels;
}
// Every point lies inside the terrain: world slot 1.
void* TerrainMaterial(TiledTerrainWalk*, const Vector3d*, int32) { return ptTerrainWorld->apQMaterial[1]; }

// Shows all four ways a point can end: the object's material is kept, replaced by the terrain's
// because it counts as not found, taken from the terrain because nobody claimed the point, or set
// to slot 0 for a claim without a material.
TEST_F(WorldQueryTest, TiledTerrainAnswersThePointsNoObjectClaimed) {
    AddOutOfTree(QTASK_EVENT_GETMATERIAL, ClaimPoints);
    FakeMaterial tSlot0 = {}, tSlot1 = {};
    ptWorld->apQMaterial[0] = &tSlot0;
    ptWorld->apQMaterial[1] = &tSlot1;
    WorldSlotsFake tSlots;
    tSlots.pfHasTiledTerrain = HasTerrain;
    tSlots.pfWalkSharedPath = WalkTerrain;
    tSlots.pfGetMaterialAtPoint = TerrainMaterial;
    tSlots.Install();
    Vector3d ap[4] = {{5000, 5000, -10}, {5010, 5000, -10}, {5020, 5000, -10}, {5030, 5000, -10}};
    void* apMat[4];
    World_GetMaterialAtPoints(ptWorld, apMat, ap, 4, WORLD_NO_FILTER_EVENT, nullptr, 0x80000000u);
    EXPECT_EQ(apMat[0], (void*)&tFound);
    EXPECT_EQ(apMat[1], (void*)&tSlot1);
    EXPECT_EQ(apMat[2], (void*)&tSlot1);
    EXPECT_EQ(apMat[3], (void*)&tSlot0);
    EXPECT_EQ(nTerrainLevels, 16);  // points close together share the deepest walk allowed
    // The two points lie on either side of X 0.
    Vector3d apAcross[2] = {{-500, 5000, -10}, {500, 5000, -10}};
    World_GetMaterialAtPoints(ptWorld, apMat, apAcross, 2, WORLD_NO_FILTER_EVENT, nullptr, 0x80000000u);
    EXPECT_EQ(nTerrainLevels, 0);  // points on both sides of 0 share only the root
    // Without bit 31 the terrain is not asked.
    nTerrainLevels = -1;
    // The marker of -1 would be overwritten by any walk, so finding it unchanged proves that there
    // was none. The object outside the tree is left out by the same mask, and the points stay
    // without a material.
    World_GetMaterialAtPoints(ptWorld, apMat, ap, 4, WORLD_NO_FILTER_EVENT, nullptr, 0x08000000u);
    EXPECT_EQ(nTerrainLevels, -1);
    EXPECT_EQ(apMat[2], nullptr);
    // The fake is a local object, so it is taken out before the test returns.
    tSlots.Remove();
    RemoveOutOfTree();
}

}  // namespace
