// Object base types: tasks enter and leave the octree with their subtrees through their events.
#include "render/lightsource.h"
#include "world/pointlight.h"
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

}  // namespace
