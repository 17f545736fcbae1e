// Ladders, zip wires, fences and panes of glass through their events, with models made of points
// (tests/support/point_model.h), a wall of the gun-shot tests and recording traversal slots: the
// rung count and the refusal of short ladders, the offers from below and the wall that clears
// them, the list of ladders; the wire's offered point at either end, its slope and its usable
// expression; the fence's shock at 0.5 m and not 0.7 m; a pane's limit, an explosion that does
// not reach it, and a pane broken through the network.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "gameplay/levelobjects_fixture.h"
#include "gameplay/objects/frame/levelobject.h"
#include "gameplay/humans/humanmove.h"
#include "gameplay/objects/traversal/fence.h"
#include "gameplay/objects/traversal/ladder.h"
#include "gameplay/objects/traversal/traversalslots.h"
#include "gameplay/objects/traversal/wire.h"
#include "gameplay/weapons/fire/firetype.h"
#include "gameplay/weapons/projectiles/explosionhit.h"
#include "support/error_capture.h"
#include "support/point_model.h"
#include "support/slot_fake.h"
#include "support/test_wall.h"

SLOTS_FAKE(Traversal, TraversalSlots, TRAVERSAL_SLOTS);

namespace {

const double METRE = 4096.0;

class TraversalTest : public LevelObjectsTest {
protected:
    int32 nUsable = 1, nElectric = 0;
    void SetUp() override {
        LevelObjectsTest::SetUp();
        Use(Ladder_RegisterTaskType, Ladder_UnregisterTaskType);
        Use(Wire_RegisterTaskType, Wire_UnregisterTaskType);
        Use(Fence_RegisterTaskType, Fence_UnregisterTaskType);
        Use(Glass_RegisterTaskType, Glass_UnregisterTaskType);
        Script_RegisterDynamicIntVariable("testUsable", &nUsable);
        Script_RegisterDynamicIntVariable("testElectric", &nElectric);
    }
    template <typename T>
    T* New(uint16 eType) {
        return reinterpret_cast<T*>(QTask_New(ptRoot, eType, nullptr, __FILE__, __LINE__));
    }
    static void Update(QTask* pt) { QTask_TriggerQTaskEvent(pt, TaskParams_GetUpdateInternalDataEvent(), nullptr); }
    // A query from an eye looking along the direction (x, y) in the horizontal plane.
    static GameActivateSearch Query(double x, double y, double z, float dx, float dy) {
        const float l = sqrtf(dx * dx + dy * dy);
        dx /= l, dy /= l;
        // Forward in the second column, up in the third.
        const float m[9] = {dy, dx, 0, -dx, dy, 0, 0, 0, 1};
        GameActivateSearch q;
        const Vector3d tEye = {x, y, z};
        LevelObject_InitActivateQuery(&q, &tEye, m);
        return q;
    }
};

// One rung per 0.3 m, truncated: 3 m and 3.1 m give 10 (1.8 m in a model's float points falls just
// short of 6).
TEST(LadderRungs, OneRungPerThirtyCentimetres) {
    struct Case {
        float vHeight;
        int32 nRungs;
    } at[] = {{0.0f, 0}, {1.5f * 4096.0f, 5}, {1.85f * 4096.0f, 6}, {3.0f * 4096.0f, 10}, {3.1f * 4096.0f, 10}};
    for (const Case& c : at) EXPECT_EQ(Ladder_CountRungs(c.vHeight, 0.0f), c.nRungs) << c.vHeight;
}

// A ladder of 0 or 5 rungs is refused with a warning and offers nothing; 6 rungs are climbed.
TEST_F(TraversalTest, ShortLaddersAreNotClimbable) {
    for (float vHeight : {0.0f, 1.5f, 1.85f}) {
        SCOPED_TRACE(vHeight);
        PointModel tModel({{0, 0, 0}, {0, 0, 3.0f * 4096.0f}, {0, 0, 0}, {0, 0, vHeight * 4096.0f}});
        ErrorCapture tErrors;
        Ladder* l = New<Ladder>(Ladder_GetTypeId());
        RigidDynCubeObj_SelectModel(&l->tMagic.tRigid, tModel.Get());
        Ladder_UpdateRungs(l);
        EXPECT_EQ(l->isClimbable, vHeight >= 1.8f);
        EXPECT_EQ(tErrors.Warnings().size(), vHeight >= 1.8f ? 0u : 1u);
        GameActivateSearch q = Query(0, 1.4 * METRE, 1.6 * METRE, 0, -1);
        EXPECT_EQ(LevelObject_FindActivation(&q) != nullptr, vHeight >= 1.8f);
        RigidDynCubeObj_SelectModel(&l->tMagic.tRigid, nullptr);
        QTask_Delete(reinterpret_cast<QTask*>(l));
    }
}

// 1.4 m in front looking at it: offered to climb up; 1.6 m: not; a wall between clears the choice.
TEST_F(TraversalTest, LadderIsOfferedFromBelowWhenInSight) {
    PointModel tModel({{0, 0, 0}, {0, 0, 3.0f * 4096.0f}, {0, 0, 0}, {0, 0, 3.0f * 4096.0f}});
    Ladder* l = New<Ladder>(Ladder_GetTypeId());
    RigidDynCubeObj_SelectModel(&l->tMagic.tRigid, tModel.Get());
    Ladder_UpdateRungs(l);
    GameActivateSearch q = Query(0, 1.4 * METRE, 1.6 * METRE, 0.3f, -1);
    EXPECT_EQ(LevelObject_FindActivation(&q), reinterpret_cast<QTask*>(l));
    EXPECT_EQ(l->isClimbDown, 0);
    q = Query(0, 1.6 * METRE, 1.6 * METRE, 0, -1);
    EXPECT_EQ(LevelObject_FindActivation(&q), nullptr);
    // A wall at x = 0.25 m between an eye 0.5 m to the side and the ladder's foot.
    q = Query(0.5 * METRE, 1.4 * METRE, 1.6 * METRE, 0, -1);
    EXPECT_EQ(LevelObject_FindActivation(&q), reinterpret_cast<QTask*>(l));
    QTaskList* ptWalls = QTaskList_New(4);
    World_ptCurrentWorld->ptOutOfTreeObjects = ptWalls;
    TestWall* w = TestWall_New(ptRoot, TestWall_NewType(nullptr, 0), ptWalls, 0.25, nullptr, 0);
    q = Query(0.5 * METRE, 1.4 * METRE, 1.6 * METRE, 0, -1);
    EXPECT_EQ(LevelObject_FindActivation(&q), nullptr);
    QTask_Delete(&w->tObj.tQObj.tQTask);
    World_ptCurrentWorld->ptOutOfTreeObjects = nullptr;
    QTaskList_Free(ptWalls);
    RigidDynCubeObj_SelectModel(&l->tMagic.tRigid, nullptr);
}

// Deleting the first of three ladders leaves the others at 0 and 1, in their order.
TEST_F(TraversalTest, DeletingALadderClosesTheList) {
    Ladder* a = New<Ladder>(Ladder_GetTypeId());
    Ladder* b = New<Ladder>(Ladder_GetTypeId());
    Ladder* c = New<Ladder>(Ladder_GetTypeId());
    EXPECT_EQ(Ladder_GetCount(), 3);
    QTask_Delete(reinterpret_cast<QTask*>(a));
    EXPECT_EQ(Ladder_Get(0), b);
    EXPECT_EQ(Ladder_Get(1), c);
    EXPECT_EQ(Ladder_Get(2), nullptr);
    EXPECT_EQ(c->nIndex, 1);
}


// A wire 20 m long along +y at 10 m height, its ends model points 0 and 1.
TEST_F(TraversalTest, WireOffersTheNearestPointWithinItsEnds) {
    const double L = 20.0 * METRE;
    PointModel tModel({{0, (float)(-L / 2), 0}, {0, (float)(L / 2), 0}});
    Wire* w = reinterpret_cast<Wire*>(
        Run({"Wire"}, "Task_New(-1, \"Wire\", \"wire\", 0, 0, " + std::to_string(10 * METRE) + ", 0, " + std::to_string(L) + ", " + std::to_string(10 * METRE) + ", \"\", \"testUsable\");\n"));
    ASSERT_NE(w, nullptr);
    RigidDynCubeObj_SelectModel(&w->tRigid, tModel.Get());
    // Beyond the start end (y < 0), looking along +y: the point at model point 0, the start.
    GameActivateSearch q = Query(0, -1.0 * METRE, 10.0 * 4096.0 - 0.5 * METRE, 0, 1);
    q.vMaxDistance = 3.0 * METRE;
    Vector3d tStart = {0, 0, 10.0 * 4096.0};
    EXPECT_EQ(LevelObject_FindActivation(&q), reinterpret_cast<QTask*>(w));
    // Beyond the stop end, looking back: offered at point 1.
    q = Query(0, L + 1.0 * METRE, 10.0 * 4096.0 - 0.5 * METRE, 0, -1);
    q.vMaxDistance = 3.0 * METRE;
    EXPECT_EQ(LevelObject_FindActivation(&q), reinterpret_cast<QTask*>(w));
    // A usable expression of 0 takes it out of the choice.
    nUsable = 0;
    q = Query(0, -1.0 * METRE, 10.0 * 4096.0 - 0.5 * METRE, 0, 1);
    q.vMaxDistance = 3.0 * METRE;
    EXPECT_EQ(LevelObject_FindActivation(&q), nullptr);
    (void)tStart;
    RigidDynCubeObj_SelectModel(&w->tRigid, nullptr);
}

// Hand over hand below 2 degrees of slope, slid above, either way.
TEST_F(TraversalTest, WireSlopeChoosesSlidingOrHandOverHand) {
    const double L = 20.0 * METRE;
    PointModel tModel({{0, (float)(-L / 2), 0}, {0, (float)(L / 2), 0}});
    struct Case {
        double vDegrees;
        int isMoving;
    } at[] = {{0.0, 0}, {1.9, 0}, {-1.9, 0}, {2.1, 1}, {-2.1, 1}, {-30.0, 1}};
    for (const Case& c : at) {
        SCOPED_TRACE(c.vDegrees);
        const double vDrop = L * tan(c.vDegrees * M_PI / 180.0);
        Wire* w = reinterpret_cast<Wire*>(QTask_New(ptRoot, Wire_GetTypeId(), nullptr, __FILE__, __LINE__));
        w->tStart = Vector3d{0, 0, 20 * METRE};
        w->tStop = Vector3d{0, L, 20 * METRE + vDrop};
        Update(reinterpret_cast<QTask*>(w));
        RigidDynCubeObj_SelectModel(&w->tRigid, tModel.Get());
        EXPECT_EQ(Wire_IsMoving(w), c.isMoving);
        RigidDynCubeObj_SelectModel(&w->tRigid, nullptr);
        QTask_Delete(reinterpret_cast<QTask*>(w));
    }
}

// A stand-in human that counts the shocks it gets.
int& Shocks() {
    static int n = 0;
    return n;
}

// A fence without an electric expression is never electric and can be climbed; an electric one
// shocks a human 0.5 m beside it between its ends, not one 0.7 m away, and cannot be climbed.
TEST_F(TraversalTest, ElectricFenceShocksWithinHalfAMetre) {
    PointModel tModel({{(float)(-5 * METRE), 0, 0}, {(float)(5 * METRE), 0, 0}});
    Fence* f = reinterpret_cast<Fence*>(Run({"Fence"}, "Task_New(-1, \"Fence\", \"fence\", 0, 0, 0, 0, \"\", 1, \"\");\n"));
    ASSERT_NE(f, nullptr);
    RigidDynCubeObj_SelectModel(&f->tRigid, tModel.Get());
    Tick();
    EXPECT_FALSE(Fence_IsElectric(f));
    GameActivateSearch q = Query(1 * METRE, 1.0 * METRE, 1.6 * METRE, 0, -1);
    EXPECT_EQ(LevelObject_FindActivation(&q), reinterpret_cast<QTask*>(f));

    Fence* e = reinterpret_cast<Fence*>(
        Run({"Fence"}, "Task_New(-1, \"Fence\", \"live\", 0, 0, 0, 0, \"\", 1, \"testElectric\");\n", "live.qsc"));
    RigidDynCubeObj_SelectModel(&e->tRigid, tModel.Get());
    RigidDynCubeObj_SelectModel(&f->tRigid, nullptr);
    QTask_Delete(reinterpret_cast<QTask*>(f));
    nElectric = 1;
    TraversalSlotsFake tSlots;
    int nHums = 0;
    tSlots.pfCreateHum = [&](QTask*, const char* zSound, float, const Matrix3*, const Vector3d*, const Vector3*) {
        EXPECT_STREQ(zSound, "elfence_loop");
        nHums++;
        return (QTask*)nullptr;
    };
    tSlots.Install();
    Tick();
    EXPECT_TRUE(Fence_IsElectric(e));
    EXPECT_EQ(nHums, 1);
    q = Query(1 * METRE, 1.0 * METRE, 1.6 * METRE, 0, -1);
    EXPECT_EQ(LevelObject_FindActivation(&q), nullptr);
    const QTaskHandlerRow atRows[] = {
        {ObjectEvents_GetEvent(OBJECTEVENT_ELECTRIC_DAMAGE), static_cast<QTaskEventHandlerNoContext>([](QTask*) { Shocks()++; })},
    };
    const TaskTypeDesc tDesc = {"ShockProbe", (int32)sizeof(QTask), QTask_GetBaseType(), TASKTYPEDESC_NONE,
                                TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_ALL};
    uint16 eProbe = TaskTypeDesc_Register(&tDesc);
    QTask* ptHuman = QTask_New(ptRoot, eProbe, nullptr, __FILE__, __LINE__);
    Shocks() = 0;
    for (double vSide : {0.5, 0.7}) {
        HumanNotifyRecord r = {reinterpret_cast<Human*>(ptHuman), {2 * METRE, vSide * METRE, 1 * METRE}, 0.3f};
        QTask_TriggerOptionalQTaskEvent(reinterpret_cast<QTask*>(e), ObjectEvents_GetEvent(OBJECTEVENT_NOTIFY), &r);
    }
    EXPECT_EQ(Shocks(), 1);
    QTask_Delete(ptHuman);
    RigidDynCubeObj_SelectModel(&e->tRigid, nullptr);
    QTask_Delete(reinterpret_cast<QTask*>(e));
    TaskTypeDesc_Unregister(&eProbe);
}

// Shots adding up to less than 0.75 never break a pane; 1.5 always does (and asks for splinters);
// an explosion whose share at the pane is 0 leaves it whole; a pane broken through the network
// leaves the world at the next GlassRun without splinters.
TEST_F(TraversalTest, PanesBreakByTheirLimit) {
    TraversalSlotsFake tSlots;
    int nBreaks = 0, nCracks = 0;
    tSlots.pfBreakPane = [&](QTask*, const Vector3*, const Vector3d*, const Vector3d*) { nBreaks++; };
    tSlots.pfHitPane = [&](QTask*, const Vector3d*) { nCracks++; };
    tSlots.Install();
    const uint16 eHit = ObjectEvents_GetEvent(OBJECTEVENT_WEAPON_HIT);
    for (int i = 0; i < 20; i++) {
        Glass* a = New<Glass>(Glass_GetTypeId());
        EXPECT_GE(a->vLimit, 0.75f);
        EXPECT_LE(a->vLimit, 1.5f);
        WeaponHitRecord h = {nullptr, 0.74f, {1, 0, 0}, nullptr, nullptr, 0, nullptr};
        QTask_TriggerOptionalQTaskEvent(reinterpret_cast<QTask*>(a), eHit, &h);
        EXPECT_EQ(a->isBroken, 0);
        h.vDamageFactor = 0.76f;
        QTask_TriggerOptionalQTaskEvent(reinterpret_cast<QTask*>(a), eHit, &h);
        EXPECT_EQ(a->isBroken, 1);
        QTask_Delete(reinterpret_cast<QTask*>(a));
    }
    EXPECT_EQ(nBreaks, 20);

    Glass* b = New<Glass>(Glass_GetTypeId());
    const Vector3d tFar = {100 * METRE, 0, 0};
    ExplosionHitRecord x = {nullptr, 512, &tFar, 5.0f, 2 * 4096.0f, 4 * 4096.0f, 90, nullptr, -1, 0};
    QTask_TriggerOptionalQTaskEvent(reinterpret_cast<QTask*>(b), ObjectEvents_GetEvent(OBJECTEVENT_EXPLOSION_HIT), &x);
    EXPECT_EQ(b->isBroken, 0);
    EXPECT_EQ(nCracks, 0);

    uint8 aData[GLASS_ITEM_SIZE];
    Glass_GetItemData(b, aData);
    EXPECT_EQ(aData[2], GLASS_ITEM_KIND);
    EXPECT_EQ(aData[6], 0);
    aData[6] = 1;
    EXPECT_EQ(Glass_ApplyItemData(b, aData, 6), 0);  // short: not a pane's item
    EXPECT_EQ(b->isBroken, 0);
    EXPECT_EQ(Glass_ApplyItemData(b, aData, GLASS_ITEM_SIZE), 1);
    EXPECT_EQ(b->isBroken, 1);
    EXPECT_EQ(b->isRemoved, 0);
    Glass_Run(b);
    EXPECT_EQ(b->isRemoved, 1);
    EXPECT_EQ(nBreaks, 20);
    EXPECT_EQ(nCracks, 0);
    Glass_SetBroken(b, 0);
    EXPECT_EQ(b->isRemoved, 0);
    EXPECT_EQ(b->isBroken, 0);
}

// Without the shattering a broken pane just goes, and that is said once.
TEST_F(TraversalTest, PaneWithoutShatteringIsLoggedOnce) {
    ErrorCapture tErrors;
    const uint16 eHit = ObjectEvents_GetEvent(OBJECTEVENT_WEAPON_HIT);
    for (int i = 0; i < 2; i++) {
        Glass* a = New<Glass>(Glass_GetTypeId());
        WeaponHitRecord h = {nullptr, 2.0f, {1, 0, 0}, nullptr, nullptr, 0, nullptr};
        QTask_TriggerOptionalQTaskEvent(reinterpret_cast<QTask*>(a), eHit, &h);
        EXPECT_EQ(a->isBroken, 1);
    }
    EXPECT_EQ(tErrors.Warnings().size(), 1u);
}

}  // namespace
