// Task lists and delayed runs.
#include "base/mempool.h"
#include "task/delayedrun.h"
#include "task/qtasklist.h"
#include "task_fixture.h"

TEST_F(TaskTest, TaskListsKeepAFixedCapacity) {
    uint16 a = NewType("A");
    QTask* ta = New(nullptr, a, "A");
    QTask* tb = New(nullptr, a, "B");
    QTask* tc = New(nullptr, a, "C");
    QTaskList* ptList = QTaskList_New(2);
    QTaskList_Add(ptList, ta);
    QTaskList_Add(ptList, tb);
    QTaskList_AddUnique(ptList, tb);  // already there: no change, no error
    EXPECT_EQ(ptList->nCount, 2);
    // Starts at a value that is no index, so the 1 below can only have been written by
    // QTaskList_Find.
    int32 i = -1;
    EXPECT_TRUE(QTaskList_Find(ptList, tb, &i));
    EXPECT_EQ(i, 1);
    QTaskList_Remove(ptList, ta);
    EXPECT_EQ(ptList->nCount, 1);
    EXPECT_EQ(ptList->aptQTask[0], tb);  // the last entry took the gap
    QTaskList_Remove(ptList, ta);        // absent: nothing
    EXPECT_FALSE(QTaskList_RemoveIfPresent(ptList, ta));
    QTaskList_Add(ptList, tc);
    // B and C fill both places. Unlike QTaskList_AddUnique with a task already listed, adding to a
    // full list is fatal.
    EXPECT_THROW(QTaskList_Add(ptList, ta), ErrorExit);
    EXPECT_EQ(ErrorCapture::Fatal().back(), "Fatal error:\n\nQTaskList is full");
    EXPECT_TRUE(QTaskList_RemoveIfPresent(ptList, tb));
    EXPECT_FALSE(QTaskList_Find(ptList, tb, nullptr));
    QTaskList_Free(ptList);
    QTaskList_Free(nullptr);
    for (QTask* t : {ta, tb, tc}) QTask_Delete(t);
}

class DelayedRunTest : public TaskTest {
protected:
    // Delayed runs use an event of the task system, so they start after it and are shut down
    // before it.
    void SetUp() override {
        TaskTest::SetUp();
        DelayedRun_Init();
    }
    void TearDown() override {
        DelayedRun_Exit();
        TaskTest::TearDown();
    }
};

TEST_F(DelayedRunTest, RequestsRunInOrderOncePerRequest) {
    uint16 a = NewType("A"), silent = NewType("Silent");
    QTask_LinkQTaskEventHandlerNoContext(a, DelayedRun_GetEvent(), LogAndAct, __FILE__, __LINE__);
    QTask* r = New(nullptr, a, "r");
    QTask* x = New(r, a, "x");
    QTask* y = New(r, a, "y");
    QTask* gone = New(r, a, "gone");
    QTask* s = New(r, silent, "s");
    DelayedRun_Add(y);
    DelayedRun_Add(gone);
    DelayedRun_Add(x);
    DelayedRun_Add(s);  // no handler: skipped
    DelayedRun_Add(y);
    // The request stays in the queue when its task is deleted, which is why the count below is
    // still 5. It is dropped only when the flush reaches it.
    QTask_Delete(gone);
    EXPECT_EQ(DelayedRun_GetCount(), 5);
    DelayedRun_Flush();
    // y was asked for twice and runs twice, since requests for the same task are not merged.
    EXPECT_EQ(JoinLog(), "y x y");
    EXPECT_EQ(DelayedRun_GetCount(), 0);
    EXPECT_EQ(QTask_tQTaskRefMemPool.nAllocatedBlocks, 0);
    QTask_Delete(r);
}

TEST_F(DelayedRunTest, AFlushServesRequestsMadeDuringItAndSkipsTasksDeletedDuringIt) {
    uint16 a = NewType("A");
    QTask_LinkQTaskEventHandlerNoContext(a, DelayedRun_GetEvent(), LogAndAct, __FILE__, __LINE__);
    QTask* r = New(nullptr, a, "r");
    QTask* x = New(r, a, "x");
    QTask* y = New(r, a, "y");
    QTask* z = New(r, a, "z");
    // Changes the queue while it is being served: y dies before its turn and must be skipped, and
    // z joins behind it and must still run in the same flush.
    HandlerAction() = [&](QTask* t) {
        if (t == x) {
            QTask_Delete(y);  // y is queued behind x
            DelayedRun_Add(z);
        }
    };
    DelayedRun_Add(x);
    DelayedRun_Add(y);
    DelayedRun_Flush();
    EXPECT_EQ(JoinLog(), "x z");
    EXPECT_EQ(QTask_tQTaskRefMemPool.nAllocatedBlocks, 0);
    QTask_Delete(r);
}

TEST_F(DelayedRunTest, RequestsLeftAtExitAreFreed) {
    uint16 a = NewType("A");
    QTask* r = New(nullptr, a, "r");
    DelayedRun_Add(r);
    QTask_Delete(r);
    // The request outlived its task and was never flushed, so the exit has to release its
    // reference; the pool count below shows whether it did.
    DelayedRun_Exit();
    EXPECT_EQ(QTask_tQTaskRefMemPool.nAllocatedBlocks, 0);
    // Started again because TearDown calls DelayedRun_Exit once more.
    DelayedRun_Init();
}
