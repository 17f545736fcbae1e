// The world event queue: order, prepend, missing handlers, recursive flush and the pool's count.
#include "world_fixture.h"

namespace {

// The plus sign stands for a non-null context, so the log tells apart two entries of the same task
// and event.
static void LogEnter(QTask* ptQTask, void* pxContext) {
    WorldLog().push_back(std::string(TagOf(ptQTask)) + (pxContext ? "+" : ""));
}
static void LogLeave(QTask* ptQTask) { WorldLog().push_back(std::string("L") + TagOf(ptQTask)); }

// Four entries of three tasks go through one queue. The joined log proves the order in which they
// ran, and the free count proves that each entry went back to the pool.
TEST_F(WorldTaskTest, QueueRunsInOrderAndReturnsItsEntries) {
    QTask_LinkQTaskEventHandler(eFake, QTASK_EVENT_ENTER, LogEnter, __FILE__, __LINE__);
    QTask_LinkQTaskEventHandlerNoContext(eFake, QTASK_EVENT_RUN, LogLeave, __FILE__, __LINE__);
    uint16 eBare = QTaskType_New("FakeBare", (int32)sizeof(FakeObj), DynCubeObj_GetType(), 0, 0);
    FakeObj* a = New(nullptr, "A", {0, 0, 0}, 1);
    FakeObj* b = New(nullptr, "B", {0, 0, 0}, 1);
    FakeObj* n = New(nullptr, "N", {0, 0, 0}, 1, eBare);
    WorldEventQueue q;
    WorldEventQueue_Init(&q);
    WorldEventQueue_Append(&q, T(a), QTASK_EVENT_ENTER, nullptr);
    // N's type has no handler for this event, so its entry is used up without a trace in the log.
    WorldEventQueue_Append(&q, T(n), QTASK_EVENT_ENTER, a);
    WorldEventQueue_AppendNoContext(&q, T(b), QTASK_EVENT_RUN);
    // Put in last but ahead of the three appended entries, hence "B+" at the front of the expected
    // log.
    WorldEventQueue_Prepend(&q, T(b), QTASK_EVENT_ENTER, a);
    EXPECT_EQ(WorldEventQueue_GetFreeCount(), WORLDEVENTQUEUE_POOL_SIZE - 4);
    World_FlushEventQueue(&q);
    EXPECT_EQ(WorldJoinLog(), "B+ A LB");
    EXPECT_EQ(WorldEventQueue_GetFreeCount(), WORLDEVENTQUEUE_POOL_SIZE);
    EXPECT_EQ(q.ptHead, nullptr);
    // Discard frees without running; a recursive flush reaches the subtree.
    WorldLog().clear();
    WorldEventQueue_Append(&q, T(a), QTASK_EVENT_ENTER, nullptr);
    WorldEventQueue_Discard(&q);
    // C is a child of A and is not queued itself, so its tag can only come from the recursive
    // flush.
    FakeObj* c = New(T(a), "C", {0, 0, 0}, 1);
    (void)c;
    WorldEventQueue_Append(&q, T(a), QTASK_EVENT_ENTER, nullptr);
    World_FlushEventQueueRecursive(&q);
    EXPECT_EQ(WorldJoinLog(), "A C");
    EXPECT_EQ(WorldEventQueue_GetFreeCount(), WORLDEVENTQUEUE_POOL_SIZE);
    QTask_Delete(T(a));
    QTask_Delete(T(b));
    QTask_Delete(T(n));
    QTaskType_Delete(eBare);
}

// The pool is shared by all queues, so one queue can use it up. The append after the last free
// entry must end in ErrorExit with a message.
TEST_F(WorldTaskTest, UsedUpPoolIsAFatalError) {
    FakeObj* a = New(nullptr, "A", {0, 0, 0}, 1);
    WorldEventQueue q;
    WorldEventQueue_Init(&q);
    for (int i = 0; i < WORLDEVENTQUEUE_POOL_SIZE; i++) WorldEventQueue_Append(&q, T(a), QTASK_EVENT_ENTER, nullptr);
    EXPECT_THROW(WorldEventQueue_Append(&q, T(a), QTASK_EVENT_ENTER, nullptr), ErrorExit);
    ASSERT_FALSE(ErrorCapture::Fatal().empty());
    EXPECT_NE(ErrorCapture::Fatal().back().find("entries are in use"), std::string::npos);
    // Gives the entries back, because later tests count on a full pool.
    WorldEventQueue_Discard(&q);
    QTask_Delete(T(a));
}

// The start-up rows: the object links thread the whole pool, the task list holds 256 tasks.
TEST_F(WorldTaskTest, StartUpMakesTheObjectLinksAndTheTaskList) {
    World_InitObjectLinks();
    EXPECT_EQ(WorldEventQueue_GetFreeCount(), WORLDEVENTQUEUE_POOL_SIZE);
    World_InitTaskList();
    ASSERT_NE(World_GetTaskList(), nullptr);
    EXPECT_EQ(World_GetTaskList()->nCapacity, 256);
    EXPECT_EQ(World_GetTaskList()->nCount, 0);
    World_FreeTaskList();
    EXPECT_EQ(World_GetTaskList(), nullptr);
}

}  // namespace
