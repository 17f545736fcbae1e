// Object base types: tasks enter and leave the octree with their subtrees through their events.
#include <cstring>

#include "render/lightsource.h"
#include "world/pointlight.h"
#include "world/worldquery.h"
#include "world_fixture.h"

namespace {

TEST_F(WorldTaskTest, RegisterEntersParentThenChildrenAndRemoveLeavesChildrenFirst) {
    FakeObj* a = New(nullptr, "A", {100000, 100000, 100000}, 10.0f);
    FakeObj* b = New(T(a), "B", {200000, 100000, 100000}, 10.0f);
    FakeObj* c = New(T(b), "C", {300000, 100000, 100000}, 10.0f);
    // Watch the octree through the order of removals: a child removed before its parent is the
    // newest object in no list any more when the parent goes.
    DynCubeObjRegisterContext tReg = {0, ptWorld, 2};
    QTask_TriggerQTaskEvent(T(a), DynCubeObj_GetRegisterEvent(), &tReg);
    EXPECT_TRUE(DynCubeObj_IsRegistered(&a->tObj));
    EXPECT_TRUE(DynCubeObj_IsRegistered(&b->tObj));
    EXPECT_TRUE(DynCubeObj_IsRegistered(&c->tObj));
    // Registering again changes nothing.
    QTask_TriggerQTaskEvent(T(a), DynCubeObj_GetRegisterEvent(), &tReg);
    EXPECT_EQ(ptWorld->tNodePool.nAllocatedBlocks > 1, true);
    DynCubeObjRemoveContext tRem = {ptWorld};
    QTask_TriggerQTaskEvent(T(b), DynCubeObj_GetRemoveEvent(), &tRem);
    EXPECT_TRUE(DynCubeObj_IsRegistered(&a->tObj));
    EXPECT_FALSE(DynCubeObj_IsRegistered(&b->tObj));
    EXPECT_FALSE(DynCubeObj_IsRegistered(&c->tObj));
    QTask_TriggerQTaskEvent(T(a), DynCubeObj_GetRemoveEvent(), &tRem);
    EXPECT_EQ(ptWorld->tNodePool.nAllocatedBlocks, 1);
    QTask_Delete(T(a));
}

// A child whose handler deletes its next sibling does not stop the walk over the children.
static FakeObj* g_ptVictim;
static void DeletingRemove(QTask* ptQTask, void* pxContext) {
    DynCubeObjRemoveContext* ptContext = static_cast<DynCubeObjRemoveContext*>(pxContext);
    WorldLog().push_back(TagOf(ptQTask));
    if (g_ptVictim) {
        World_RemoveObject(ptContext->ptWorld, &g_ptVictim->tObj);
        QTask_Delete(&g_ptVictim->tObj.tQObj.tQTask);
        g_ptVictim = nullptr;
    }
    World_RemoveObject(ptContext->ptWorld, reinterpret_cast<DynCubeObj*>(ptQTask));
}

TEST_F(WorldTaskTest, DeletionDuringTheChildWalkIsSafe) {
    uint16 eDeleting = QTaskType_New("FakeDeleting", (int32)sizeof(FakeObj), DynCubeObj_GetType(), 0, 0);
    QTask_LinkQTaskEventHandler(eDeleting, DynCubeObj_GetRemoveEvent(), DeletingRemove, __FILE__, __LINE__);
    FakeObj* p = New(nullptr, "P", {50000, 50000, 50000}, 1.0f);
    New(T(p), "X", {60000, 50000, 50000}, 1.0f, eDeleting);
    g_ptVictim = New(T(p), "Y", {70000, 50000, 50000}, 1.0f, eDeleting);
    New(T(p), "Z", {80000, 50000, 50000}, 1.0f, eDeleting);
    DynCubeObjRegisterContext tReg = {0, ptWorld, 2};
    QTask_TriggerQTaskEvent(T(p), DynCubeObj_GetRegisterEvent(), &tReg);
    DynCubeObjRemoveContext tRem = {ptWorld};
    QTask_TriggerQTaskEvent(T(p), DynCubeObj_GetRemoveEvent(), &tRem);
    EXPECT_EQ(WorldJoinLog(), "X Z");
    EXPECT_EQ(ptWorld->tNodePool.nAllocatedBlocks, 1);
    QTask_Delete(T(p));
    QTaskType_Delete(eDeleting);
}

static void LoggingEval(QTask* ptQTask, void*) { WorldLog().push_back(TagOf(ptQTask)); }

// A task deleted while it is still in the world leaves the world with it: a later search of its
// cell meets only the objects that live (under ASan a stale entry would be a read of freed memory),
// and the emptied cells are given back. Objects still in a world that is deleted first keep no link
// into its freed nodes.
TEST_F(WorldTaskTest, DeletingARegisteredTaskTakesItOutOfTheWorld) {
    uint16 eLogging = QTaskType_New("FakeLogging", (int32)sizeof(FakeObj), DynCubeObj_GetType(), 0, 0);
    QTask_LinkQTaskEventHandler(eLogging, QTASK_EVENT_COLLISIONEVAL, LoggingEval, __FILE__, __LINE__);
    QTaskType_SetGroup(eLogging, 0x08000000);
    const Vector3d tAt = {500000, 500000, 500000};
    FakeObj* a = New(nullptr, "A", tAt, 100.0f, eLogging);
    FakeObj* b = New(nullptr, "B", tAt, 100.0f, eLogging);
    World_AddObject(ptWorld, &a->tObj, &tAt, 100.0f, 1);
    World_AddObject(ptWorld, &b->tObj, &tAt, 100.0f, 1);
    QTask_Delete(T(b));
    World_QuerySphere(ptWorld, &tAt, 1000.0f, QTASK_EVENT_COLLISIONEVAL, nullptr, 0xFFFFFFFFu);
    EXPECT_EQ(WorldJoinLog(), "A");
    QTask_Delete(T(a));
    EXPECT_EQ(ptWorld->tNodePool.nAllocatedBlocks, 1);

    FakeObj* c = New(nullptr, "C", tAt, 100.0f, eLogging);
    World_AddObject(ptWorld, &c->tObj, &tAt, 100.0f, 1);
    World_Delete(ptWorld);
    ptWorld = World_Create(256);
    EXPECT_FALSE(DynCubeObj_IsRegistered(&c->tObj));
    QTask_Delete(T(c));
    QTaskType_Delete(eLogging);
}

TEST_F(WorldTaskTest, ResetWorldLinksClearsAndSetsTheDefaultList) {
    FakeObj* a = New(nullptr, "A", {1, 2, 3}, 4.0f);
    a->tObj.isInSector = 1;
    a->tObj.nRenderList = 12;
    DynCubeObj_ResetWorldLinks(&a->tObj);
    EXPECT_EQ(a->tObj.tQObj.tPosition.vX, 0.0);
    EXPECT_EQ(a->tObj.isInSector, 0);
    EXPECT_EQ(a->tObj.nRenderList, 5);
    EXPECT_EQ(a->zTag, std::string("A"));
    QObj_SetEnterContext(a, &a->tObj.tQObj);
    EXPECT_EQ(QObj_GetEnterContext(&a->tObj.tQObj), a);
    QTask_Delete(T(a));
}

}  // namespace

namespace {

// A point light created at the origin registers with its range, pushes itself on Enter and pops
// on Leave; moving it follows it in the octree.
TEST_F(WorldTaskTest, PointLightsPushOnEnterAndPopOnLeave) {
    PointlightDynCubeObj_RegisterTaskTypes();
    Lightsource_BeginFrame();
    Vector3d p = {5, 5, 5};
    Vector3 c = {1, 0, 0};
    PointlightDynCubeObj* l = PointlightDynCubeObj_Create(ptWorld, &p, &c, 300.0f);
    EXPECT_TRUE(DynCubeObj_IsRegistered(&l->tObj));
    EXPECT_EQ(l->tObj.tQObj.tPosition.vX, 0.0);
    EXPECT_EQ(PointlightDynCubeObj_GetCount(), 1);
    PointlightDynCubeObj_Move(ptWorld, l, &p, 200.0f);
    EXPECT_EQ(l->tObj.tQObj.tPosition.vX, 5.0);
    QTask_TriggerQTaskEvent(&l->tObj.tQObj.tQTask, QTASK_EVENT_ENTER, nullptr);
    EXPECT_EQ(Lightsource_GetActiveCount(), 1);
    QTask_TriggerQTaskEvent(&l->tObj.tQObj.tQTask, QTASK_EVENT_LEAVE, nullptr);
    EXPECT_EQ(Lightsource_GetActiveCount(), 0);
    PointlightDynCubeObj_Delete(ptWorld, l);
    EXPECT_EQ(PointlightDynCubeObj_GetCount(), 0);
    EXPECT_EQ(ptWorld->tNodePool.nAllocatedBlocks, 1);
    PointlightDynCubeObj_UnregisterTaskTypes();
}

// Lights answer the camera: their place, no orientation of their own, their range as radius and
// their kind as description when a buffer is given.
TEST_F(WorldTaskTest, LightsAnswerGetCameraTarget) {
    PointlightDynCubeObj_RegisterTaskTypes();
    Vector3d p = {7, 8, 9};
    Vector3 c = {1, 1, 1}, d = {0, 0, -1};
    PointlightDynCubeObj* l = PointlightDynCubeObj_Create(ptWorld, &p, &c, 300.0f);
    SpotlightDynCubeObj* s = SpotlightDynCubeObj_Create(ptWorld, &p, &c, 400.0f, &d, 1.0f);
    PointlightDynCubeObj_Move(ptWorld, l, &p, 300.0f);
    struct {
        QTask* ptLight;
        int isNamed;
        const char* zName;
        float vRadius;
    } atCases[] = {{&l->tObj.tQObj.tQTask, 1, "Pointlight", 300.0f},
                   {&s->tPoint.tObj.tQObj.tQTask, 1, "Spotlight", 400.0f},
                   {&l->tObj.tQObj.tQTask, 0, "", 300.0f}};
    for (const auto& k : atCases) {
        char zName[CAMERATARGET_NAME_SIZE] = "";
        CameraTargetRecord t;
        memset(&t, 0x55, sizeof(t));
        t.zName = k.isNamed ? zName : nullptr;
        QTask_TriggerQTaskEvent(k.ptLight, QTASK_EVENT_GETCAMERATARGET, &t);
        Vector3d tWant = k.ptLight == &l->tObj.tQObj.tQTask ? p : Vector3d{0, 0, 0};
        EXPECT_EQ(t.tPosition.vX, tWant.vX);
        EXPECT_EQ(t.tPosition.vZ, tWant.vZ);
        EXPECT_EQ(t.avCleared[0], 0.0f);
        EXPECT_EQ(t.avCleared[2], 0.0f);
        EXPECT_EQ(t.tOrientation.avM[0], 1.0f);
        EXPECT_EQ(t.tOrientation.avM[1], 0.0f);
        EXPECT_EQ(t.tOrientation.avM[8], 1.0f);
        EXPECT_EQ(t.tOrientation.nCount, 0);
        EXPECT_EQ(t.vRadius, k.vRadius);
        EXPECT_STREQ(zName, k.zName);
    }
    SpotlightDynCubeObj_Delete(ptWorld, s);
    PointlightDynCubeObj_Delete(ptWorld, l);
    PointlightDynCubeObj_UnregisterTaskTypes();
}

}  // namespace
