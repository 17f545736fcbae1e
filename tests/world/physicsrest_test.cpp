// Dropped crates come to rest on their eight corners: a crate dropped flat, one dropped turned,
// one landing on an edge and a small crate dropped on a big one each sleep within a bounded number
// of ticks, lying on a face, with speed and spin below the type's rest thresholds; the corners
// landing together share the bounce, and the task they hit is asked once.
#include "physics_fixture.h"

namespace {

// The top face of a test crate, for a crate dropped on it: the crate's own type answers the
// traces and ground probes reaching the square 0.5 m above its centre (the lower crate lies flat).
void CrateTop_Trace(QTask* ptQTask, void* pxContext) {
    TraceQuery* q = static_cast<TraceQuery*>(pxContext);
    if (!World_PassesFilter(ptQTask, q->eFilterEvent, q->pxFilterContext)) return;
    const Vector3d& c = reinterpret_cast<PhysicsObj*>(ptQTask)->tRigid.tModelObj.tDynCubeObj.tQObj.tPosition;
    double h = c.vZ + 2048.0;
    for (int32 s = 0; s < q->nSegments; s++) {
        const Vector3d &a = q->patStarts[s], &b = q->patEnds[s];
        if (a.vZ < h - 1.0 || b.vZ > h || a.vZ <= b.vZ) continue;
        double t = std::max(0.0, (a.vZ - h) / (a.vZ - b.vZ));
        Vector3d p{a.vX + (b.vX - a.vX) * t, a.vY + (b.vY - a.vY) * t, h};
        if (std::fabs(p.vX - c.vX) > 2048.0 || std::fabs(p.vY - c.vY) > 2048.0) continue;
        double len = std::sqrt((b.vX - a.vX) * (b.vX - a.vX) + (b.vY - a.vY) * (b.vY - a.vY) +
                               (b.vZ - a.vZ) * (b.vZ - a.vZ));
        TraceResult* r = &q->patResults[s];
        if (r->isHit && r->vDistance <= t * len) continue;
        r->isHit = 1;
        r->ptHitTask = ptQTask;
        r->vDistance = t * len;
        r->tHitPoint = p;
        r->tNormal = {0.0f, 0.0f, 1.0f};
    }
}

struct DropCase {
    const char* zName;
    double vHeight;        // metres, the centre
    float vTurnX, vTurnY;  // radians
};

// Well within the ticks Bullet's boxes of the physics benchmark take to fall asleep.
const int32 kMaxTicks = 150;

}  // namespace

class PhysicsRestTest : public PhysicsTest {
protected:
    // The test's crates have no model: each is kept in the world with the radius of a 1 m cube.
    void Keep(PhysicsObj* p) {
        DynCubeObj* d = &p->tRigid.tModelObj.tDynCubeObj;
        Vector3d tAt = d->tQObj.tPosition;
        World_MoveObject(ptWorld, d, &tAt, 3547.0f);
    }
    // Steps the crates as their owners do (a sleeping one is not stepped) until all sleep; the
    // ticks that took, or -1 after kMaxTicks.
    int32 StepUntilAllRest(const std::vector<PhysicsObj*>& ap) {
        for (int32 nTick = 0; nTick < kMaxTicks; nTick++) {
            int32 nAwake = 0;
            for (PhysicsObj* p : ap) {
                if (PhysicsObj_IsAtRest(p)) continue;
                Step(p);
                Keep(p);
                nAwake++;
            }
            if (nAwake == 0) return nTick;
        }
        return -1;
    }
    // Lying on a face: one of its axes vertical, its centre half a metre above vFloor, within the
    // 1 cm a tick a slow object does not move by and the trace looks ahead; and still.
    void ExpectLyingStill(PhysicsObj* p, double vFloor, double vHalf = 2048.0) {
        const float* m = p->tRigid.tModelObj.tOrientation.avM;
        float vUp = std::max({std::fabs(m[6]), std::fabs(m[7]), std::fabs(m[8])});
        EXPECT_GT(vUp, 0.9995f);  // within 2 degrees
        EXPECT_GE(Z(p), vFloor + vHalf - 1.0);
        EXPECT_LE(Z(p), vFloor + vHalf + 2.0 * PHYSICSOBJ_MIN_MOVE_SPEED);
        EXPECT_LT(p->tBody.vSpeed, PhysicsObjType_GetRestSpeed(&tType));
        const Vector3& w = p->tBody.vAngularVelocity;
        EXPECT_LT(Vector3_Dot(&w, &w), PhysicsObjType_GetRestSpinSquared(&tType));
        EXPECT_GE(p->nContactsLastStep, 1);
    }
    // A crate of the type (1 m unless another is given) turned about x and y, its contact points
    // its eight corners.
    PhysicsObj* NewTurnedCrate(double vHeight, float vTurnX, float vTurnY, PhysicsObjType* ptType = nullptr) {
        if (!ptType) ptType = &tType;
        PhysicsObj* p = NewCrate(vHeight, ptType);
        Math_MatrixRotation(&p->tRigid.tModelObj.tOrientation, vTurnX, vTurnY, 0.0f);
        PhysicsObj_SetPhysicsType(ptType, p);  // the last pose from the turned crate
        float h = ptType->avSize[0] * 2048.0f;
        for (int32 i = 0; i < p->nContactPoints; i++)
            p->atContact[i].vModelPoint = {(i & 1) ? h : -h, (i & 2) ? h : -h, (i & 4) ? h : -h};
        Keep(p);
        return p;
    }
};

class PhysicsDropTest : public PhysicsRestTest, public ::testing::WithParamInterface<DropCase> {};

TEST_P(PhysicsDropTest, DroppedCrateComesToRestOnAFace) {
    const DropCase& d = GetParam();
    PhysicsObj* p = NewTurnedCrate(d.vHeight, d.vTurnX, d.vTurnY);
    int32 nTicks = StepUntilAllRest({p});
    ASSERT_GE(nTicks, 0) << "still moving after " << kMaxTicks << " ticks";
    ExpectLyingStill(p, 0.0);
    // It stays asleep: nothing wakes it on its own.
    for (int32 i = 0; i < 30; i++) EXPECT_TRUE(PhysicsObj_IsAtRest(p));
}

INSTANTIATE_TEST_SUITE_P(Drops, PhysicsDropTest,
                         ::testing::Values(DropCase{"Flat", 2.0, 0.0f, 0.0f}, DropCase{"Turned", 3.0, 0.2f, -0.15f},
                                           DropCase{"OnAnEdge", 2.0, 0.7f, 0.0f}),
                         [](const ::testing::TestParamInfo<DropCase>& i) { return std::string(i.param.zName); });

TEST_F(PhysicsRestTest, SmallCrateDroppedOnACrateRestsOnIt) {
    QTask_LinkQTaskEventHandler(eCrate, QTASK_EVENT_TRACELINES, CrateTop_Trace, __FILE__, __LINE__);
    QTask_LinkQTaskEventHandler(eCrate, QTASK_EVENT_GETNEXTZ, CrateTop_Trace, __FILE__, __LINE__);
    QTask_LinkQTaskEventHandler(eCrate, QTASK_EVENT_COLLISIONEVAL, FlatFloor_Eval, __FILE__, __LINE__);
    // A crate of 0.6 m and 30 kg on the 1 m one: its corners land on the lower crate's top.
    PhysicsObjType tSmall = tType;
    tSmall.vValue2 = 30.0f;
    tSmall.avSize[0] = tSmall.avSize[1] = tSmall.avSize[2] = 0.6f;
    PhysicsObj* ptLower = NewTurnedCrate(0.6, 0.0f, 0.0f);
    PhysicsObj* ptUpper = NewTurnedCrate(2.5, 0.1f, 0.05f, &tSmall);
    int32 nTicks = StepUntilAllRest({ptLower, ptUpper});
    ASSERT_GE(nTicks, 0) << "still moving after " << kMaxTicks << " ticks";
    ExpectLyingStill(ptLower, 0.0);
    ExpectLyingStill(ptUpper, Z(ptLower) + 2048.0, 0.3 * 4096.0);
    const Vector3d& tAt = ptUpper->tRigid.tModelObj.tDynCubeObj.tQObj.tPosition;
    EXPECT_LT(std::fabs(tAt.vX) + 0.3 * 4096.0, 2048.0) << "it stayed on top";
    EXPECT_LT(std::fabs(tAt.vY) + 0.3 * 4096.0, 2048.0) << "it stayed on top";
}

namespace {
int32 nCrateHitsAsked = 0;
void CrateTop_Hit(QTask*, void*) { nCrateHitsAsked++; }
}  // namespace

TEST_F(PhysicsRestTest, ATaskHitByFourCornersIsAskedOnceAStep) {
    QTask_LinkQTaskEventHandler(eCrate, QTASK_EVENT_TRACELINES, CrateTop_Trace, __FILE__, __LINE__);
    QTask_LinkQTaskEventHandler(eCrate, QTASK_EVENT_GETNEXTZ, CrateTop_Trace, __FILE__, __LINE__);
    QTask_LinkQTaskEventHandler(eCrate, QTASK_EVENT_COLLISIONEVAL, FlatFloor_Eval, __FILE__, __LINE__);
    QTask_LinkQTaskEventHandler(eCrate, PhysicsObj_GetHitEvent(), CrateTop_Hit, __FILE__, __LINE__);
    PhysicsObjType tSmall = tType;
    tSmall.avSize[0] = tSmall.avSize[1] = tSmall.avSize[2] = 0.6f;
    PhysicsObj* ptLower = NewTurnedCrate(0.5, 0.0f, 0.0f);
    // Flat, its bottom 30 units above the lower crate's top, coming down at 100 units a tick.
    PhysicsObj* ptUpper = NewTurnedCrate((4096.0 + 0.3 * 4096.0 + 30.0) / 4096.0, 0.0f, 0.0f, &tSmall);
    ptUpper->tBody.vVelocity = {0.0f, 0.0f, -100.0f};
    nCrateHitsAsked = 0;
    Step(ptUpper, 0.0f, 1.0f);
    EXPECT_EQ(ptUpper->nContactsLastStep, 4);
    EXPECT_EQ(nCrateHitsAsked, 1);
    EXPECT_NEAR(ptUpper->tBody.vVelocity.vZ, 10.0f, 0.05f) << "the four share the bounce";
    const Vector3& w = ptUpper->tBody.vAngularVelocity;
    EXPECT_LT(Vector3_Dot(&w, &w), 1e-10f);
    (void)ptLower;
}
