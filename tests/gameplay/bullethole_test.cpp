// Bullet-hole decals: one decal for two shots into one spot, a decal over a table's edge kept but
// not drawn, the ring of 200 decals per object and the 100 decorated objects, the least recently
// decorated one cleared first.
#include "gameplay/weapons/effects/bullethole.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "game/game.h"
#include "support/startup_prefix.h"
#include "world/qobj.h"
#include "task/qtasklist.h"
#include "world/world.h"
#include "world/worldquery.h"

namespace {

// A table top: the plane z = 0 over |x|, |y| < 1 m, met by segments that cross it either way.
void Table_Trace(QTask* ptQTask, void* pxContext) {
    TraceQuery* q = static_cast<TraceQuery*>(pxContext);
    for (int32 s = 0; s < q->nSegments; s++) {
        const Vector3d &a = q->patStarts[s], &b = q->patEnds[s];
        if ((a.vZ < 0.0) == (b.vZ < 0.0)) continue;
        double t = a.vZ / (a.vZ - b.vZ);
        double x = a.vX + (b.vX - a.vX) * t, y = a.vY + (b.vY - a.vY) * t;
        if (std::fabs(x) >= 4096.0 || std::fabs(y) >= 4096.0) continue;
        TraceResult* r = &q->patResults[s];
        r->isHit = 1;
        r->ptHitTask = ptQTask;
        r->tHitPoint = {x, y, 0.0};
    }
}

class BulletHoleTest : public ::testing::Test {
protected:
    QTask* ptRoot = nullptr;
    World* ptWorld = nullptr;
    Game tGame{};
    DynCubeObj* ptTable = nullptr;
    QTaskList* ptList = nullptr;
    const Vector3d P = {0, 0, 0};
    Matrix3 M;

    void SetUp() override {
        ASSERT_TRUE(StartupPrefix::Start("TelnetDaemon_RegisterTaskType", "quiet"));
        BulletHole_RegisterTaskType();
        ptRoot = QTask_New(nullptr, QTask_GetBaseType(), nullptr, __FILE__, __LINE__);
        ptWorld = World_Create(64);
        tGame.ptWorld = ptWorld;
        Game_ptGame = &tGame;
        uint16 eTable = QTaskType_New("TestTable", (int32)sizeof(DynCubeObj), DynCubeObj_GetType(), 0, 0);
        const QTaskHandlerRow atRows[] = {{QTASK_EVENT_TRACELINES, Table_Trace}};
        QTASK_LINK_HANDLERS(eTable, atRows);
        ptTable = reinterpret_cast<DynCubeObj*>(QTask_New(ptRoot, eTable, nullptr, __FILE__, __LINE__));
        ptWorld->ptOutOfTreeObjects = ptList = QTaskList_New(1);
        QTaskList_Add(ptList, &ptTable->tQObj.tQTask);
        Matrix3_Identity(&M);
    }
    void TearDown() override {
        QTask_Delete(ptRoot);
        ptWorld->ptOutOfTreeObjects = nullptr;
        QTaskList_Free(ptList);
        World_Delete(ptWorld);
        Game_ptGame = nullptr;
        BulletHole_UnregisterTaskType();
        StartupPrefix::Stop();
    }
    // A 2 cm hole at (x, y) cm on the table top, facing up.
    void Shoot(QTask* ptOwner, double x, double y) {
        TraceResult h;
        memset(&h, 0, sizeof(h));
        h.ptHitTask = ptOwner;
        h.tHitPoint = {x * 40.96, y * 40.96, 0.0};
        h.tNormal = {0.0f, 0.0f, 1.0f};
        h.vBrightness = 0.8f;
        const BulletHoleRecord r = {&h, 0, nullptr, 40.96f};
        BulletHole_Add(ptOwner, &r, &P, &M);
    }
    QTask* Owner() { return QTask_New(ptRoot, QTask_GetBaseType(), nullptr, __FILE__, __LINE__); }
};

TEST_F(BulletHoleTest, TwoShotsIntoOneSpotLeaveOneDecal) {
    QTask* ptOwner = Owner();
    Shoot(ptOwner, 10, 10);
    Shoot(ptOwner, 11, 10);  // within 1.5 half-sizes
    BulletHole* ptSet = BulletHole_Find(ptOwner);
    ASSERT_NE(ptSet, nullptr);
    EXPECT_EQ(ptSet->nCount, 1);
    Shoot(ptOwner, 14, 10);  // 4 cm off: a hole of its own
    EXPECT_EQ(ptSet->nCount, 2);
    EXPECT_EQ(ptSet->atDecal[0].eState, 0);
    EXPECT_FLOAT_EQ(ptSet->atDecal[0].avColour[0], 0.4f);  // half the ground's brightness
    EXPECT_FLOAT_EQ(ptSet->atDecal[0].aavCorner[0][2], BULLETHOLE_LIFT);
}

TEST_F(BulletHoleTest, DecalOverTheTablesEdgeIsKeptButNotDrawn) {
    QTask* ptOwner = Owner();
    Shoot(ptOwner, 99, 0);  // 1 cm from the edge: the outer corners hang in the air
    BulletHole* ptSet = BulletHole_Find(ptOwner);
    ASSERT_NE(ptSet, nullptr);
    EXPECT_EQ(ptSet->nCount, 1);
    EXPECT_EQ(ptSet->atDecal[0].eState, -1);
    Shoot(ptOwner, 99, 0);  // an undrawn decal covers nothing
    EXPECT_EQ(ptSet->nCount, 2);
}

TEST_F(BulletHoleTest, TwoHundredAndFirstDecalReplacesTheFirst) {
    QTask* ptOwner = Owner();
    for (int i = 0; i < 201; i++) Shoot(ptOwner, -90 + (i % 20) * 9, -90 + (i / 20) * 9);
    BulletHole* ptSet = BulletHole_Find(ptOwner);
    ASSERT_NE(ptSet, nullptr);
    EXPECT_EQ(ptSet->nCount, 200);
    EXPECT_EQ(ptSet->nNewest, 0);
    EXPECT_EQ(ptSet->nRingPos, 1);
    EXPECT_NEAR(ptSet->atDecal[0].avCentre[0], -90 * 40.96, 1e-2);  // the 201st: (-90, 0) cm
    EXPECT_NEAR(ptSet->atDecal[0].avCentre[1], 0.0, 1e-2);
}

TEST_F(BulletHoleTest, HundredAndFirstObjectClearsTheLeastRecentlyDecorated) {
    std::vector<QTask*> aptOwners;
    for (int i = 0; i < 100; i++) {
        aptOwners.push_back(Owner());
        Shoot(aptOwners.back(), 0, 0);
    }
    Shoot(aptOwners[0], 50, 50);  // the first is decorated again: the second is now the least recent
    EXPECT_EQ(BulletHole_GetSetCount(), 100);
    QTask* ptNew = Owner();
    Shoot(ptNew, 0, 0);
    EXPECT_EQ(BulletHole_GetSetCount(), 100);
    EXPECT_NE(BulletHole_Find(aptOwners[0]), nullptr);
    EXPECT_EQ(BulletHole_Find(aptOwners[1]), nullptr);
    EXPECT_NE(BulletHole_Find(ptNew), nullptr);
    BulletHole_RemoveAll();
    EXPECT_EQ(BulletHole_GetSetCount(), 0);
}

}  // namespace
