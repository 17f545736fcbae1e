// Task types and tasks: the type registry, the tree, moves, deletion of subtrees, lookups and the
// checking flavour's bookkeeping.
#include <cstring>
#include <deque>

#include "base/mem.h"
#include "task_fixture.h"

namespace {

// Like the other loggers here, this appends to the one log HandlerLog() returns, and tests compare
// it as a whole through JoinLog, so the order of entries matters as much as their text.
void LogPrepareDelete(QTask* t) { HandlerLog().push_back("Prep:" + TagOf(t)); }
void LogDelete(QTask* t) { HandlerLog().push_back("Del:" + TagOf(t)); }
// The event's context is the address of a variable holding the former parent, not the parent
// itself, hence the double pointer. The former parent may be null.
void LogParentChanged(QTask* t, void* pxContext) {
    HandlerLog().push_back("Moved:" + TagOf(t) + "<-" + TagOf(*(QTask**)pxContext));
}
// Create sees the task already linked: it records how many siblings it has and its context.
void LogCreate(QTask* t, void* pxContext) {
    // The count includes the new task itself: a root logs 0, a first child 1, a second child 2.
    int32 n = 0;
    if (t->ptParent)
        for (QTask* c = QTask_GetFirstChild(t->ptParent); c; c = QTask_GetNextSibling(c)) n++;
    // The context is read as a C string, so a test that links this handler must create its tasks
    // with null or text as the context.
    HandlerLog().push_back("Create:" + std::to_string(n) + ":" + (pxContext ? (const char*)pxContext : "-"));
}

}  // namespace

TEST_F(TaskTest, TypeZeroIsQTaskAndLookupsAreCaseSensitive) {
    EXPECT_EQ(QTask_GetBaseType(), 0);
    EXPECT_STREQ(QTaskType_GetName(0), "QTask");
    EXPECT_EQ(QTaskType_Find("QTask"), 0);
    EXPECT_EQ(QTaskType_Find("qtask"), QTASK_TYPE_UNDEFINED);
    EXPECT_EQ(QTaskType_Find("Door"), QTASK_TYPE_UNDEFINED);
    EXPECT_FALSE(QTaskType_IsUsed(1));
    // Ids past the end of the table and the undefined marker must get a plain "unused" answer, so
    // callers need no range check of their own.
    EXPECT_FALSE(QTaskType_IsUsed(QTASK_MAX_QTASK_TYPES));
    EXPECT_FALSE(QTaskType_IsUsed(QTASK_TYPE_UNDEFINED));
    EXPECT_EQ(QTaskType_GetGroup(0), QTASK_GROUP_ALWAYS);
    ScriptSymbol* ptSymbol = nullptr;
    ASSERT_TRUE(Symbol_Find("QTASK_TYPE_UNDEFINED", &ptSymbol));
    EXPECT_EQ(ptSymbol->eKind, SCRIPTSYMBOL_KIND_CONSTANT);
    // A constant keeps its value in the pointer field itself; the field is cast, not dereferenced.
    EXPECT_EQ((intptr_t)ptSymbol->pxData, QTASK_TYPE_UNDEFINED);
}

TEST_F(TaskTest, TypeIdsAreReusedLowestFirst) {
    uint16 a = NewType("A"), b = NewType("B"), c = NewType("C");
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(c, 3);
    // Ids 1 and 3 stay in use, so 2 is the lowest gap and "D" must get it rather than 4.
    QTaskType_Delete(b);
    EXPECT_FALSE(QTaskType_IsUsed(b));
    EXPECT_EQ(NewType("D"), 2);
    EXPECT_EQ(QTaskType_FindOrFail("D"), 2);
    // With no callback, Enumerate only counts: QTask, A, D and C make 4.
    EXPECT_EQ(QTaskType_Enumerate(nullptr, nullptr), 4);
}

TEST_F(TaskTest, The512thTypeIsFatal) {
    // A deque leaves its elements in place when it grows at the end. A vector would move the
    // strings, and the c_str pointers handed to the registry would dangle.
    std::deque<std::string> azNames;  // the registry keeps the callers' strings
    // The loop starts at 1 because QTask already holds id 0, so it fills the table exactly.
    for (int i = 1; i < QTASK_MAX_QTASK_TYPES; i++) {
        azNames.push_back("T" + std::to_string(i));
        NewType(azNames.back().c_str());
    }
    EXPECT_EQ(QTaskType_Enumerate(nullptr, nullptr), QTASK_MAX_QTASK_TYPES);
    EXPECT_THROW(QTaskType_New("OneTooMany", (int32)sizeof(TestTask), 0, 0, 0), ErrorExit);
    EXPECT_EQ(ErrorCapture::Fatal().back(), "Fatal error:\n\nUnable to allocate task type");
}

TEST_F(TaskTest, MissingOrDoubledTypeNames) {
    EXPECT_THROW(QTaskType_FindOrFail("Nowhere"), ErrorExit);
    EXPECT_TRUE(Contains(ErrorCapture::Fatal(), "QTask type \"Nowhere\" not defined"));
    uint16 a = NewType("Twin");
    EXPECT_EQ(QTaskType_FindOrFail("Twin"), a);
#if Q_CHECKING
    EXPECT_THROW(NewType("Twin"), ErrorExit);
    EXPECT_TRUE(Contains(ErrorCapture::Fatal(), "QTask type name \"Twin\" not unique"));
#else
    // The game program makes no such check: the lower id wins every lookup.
    uint16 b = NewType("Twin");
    // Both registrations succeed and have ids of their own; only the name lookups hide the second.
    EXPECT_NE(a, b);
    EXPECT_EQ(QTaskType_Find("Twin"), a);
    EXPECT_EQ(QTaskType_FindOrFail("Twin"), a);
#endif
}

TEST_F(TaskTest, DerivationFollowsTheChainOfBases) {
    // The chain is C, B, A, QTask, with X beside it. A type counts as derived from itself, and the
    // relation holds only upwards.
    uint16 a = NewType("A"), b = NewType("B", a), c = NewType("C", b), x = NewType("X");
    EXPECT_TRUE(QTask_IsQTaskTypeDerived(c, a));
    EXPECT_TRUE(QTask_IsQTaskTypeDerived(c, c));
    EXPECT_TRUE(QTask_IsQTaskTypeDerived(c, 0));
    EXPECT_FALSE(QTask_IsQTaskTypeDerived(a, c));
    EXPECT_FALSE(QTask_IsQTaskTypeDerived(c, x));
    EXPECT_FALSE(QTask_IsQTaskTypeDerived(0, a));

    std::vector<QTaskTypeInfo> atInfo;
    // The lambda captures nothing, so it converts to a plain function pointer; the vector travels
    // through the user pointer. Each info is copied because only the copy is read after the call.
    int32 n = QTaskType_Enumerate(
        [](const QTaskTypeInfo* p, void* pxUser) { ((std::vector<QTaskTypeInfo>*)pxUser)->push_back(*p); }, &atInfo);
    ASSERT_EQ(n, 5);
    ASSERT_EQ(atInfo.size(), 5u);
    // Rows come in id order with QTask at 0, so here the index equals the id: A 1, B 2, C 3, X 4.
    EXPECT_STREQ(atInfo[3].zName, "C");
    EXPECT_EQ(atInfo[3].eBaseQTaskType, b);
    EXPECT_EQ(atInfo[3].eQTaskType, c);
    EXPECT_EQ(atInfo[0].eBaseQTaskType, QTASK_TYPE_UNDEFINED);
}

TEST_F(TaskTest, ATypeSmallerThanItsBaseIsRefused) {
    uint16 a = NewType("A");
    EXPECT_THROW(QTaskType_New("Small", (int32)sizeof(QTask), a, 0, 0), ErrorExit);
    // Naming no base does not lift the size check: 8 bytes cannot hold even a QTask.
    EXPECT_THROW(QTaskType_New("Tiny", 8, QTASK_TYPE_UNDEFINED, 0, 0), ErrorExit);
}

TEST_F(TaskTest, NewInstancesReadZeroAlsoFromReusedPoolBlocks) {
    // A pool of one block forces the second round to reuse the block the first round gave back.
    uint16 a = NewType("A", QTASK_TYPE_UNDEFINED, 1);
    for (int nRound = 0; nRound < 2; nRound++) {
        QTask* t = QTask_New(nullptr, a, nullptr, __FILE__, __LINE__);
        EXPECT_TRUE(t->isFromMemPool);
        TestTask* p = AsTest(t);
        EXPECT_EQ(p->zTag, nullptr);
        for (int32 n : p->anField) EXPECT_EQ(n, 0);
        EXPECT_EQ(t->ptParent, nullptr);
        EXPECT_EQ(t->eQTaskType, a);
        EXPECT_TRUE(List_IsEmpty(&t->tQTaskChildren));
        // Dirties the block before its release; the zero checks of the next round fail if creation
        // does not clear it.
        memset(p->anField, 0x5A, sizeof(p->anField));
        QTask_Delete(t);
    }
}

TEST_F(TaskTest, AnExhaustedPoolFallsBackToTheHeap) {
    uint16 a = NewType("A", QTASK_TYPE_UNDEFINED, 2);
    QTask* t1 = New(nullptr, a, "1");
    QTask* t2 = New(nullptr, a, "2");
    // Taken once both pool blocks are in use, so the difference below is the heap block of the
    // third task alone.
    int32 nBlocks = Mem_GetLiveBlockCount();
    QTask* t3 = New(nullptr, a, "3");
    EXPECT_TRUE(t1->isFromMemPool);
    EXPECT_TRUE(t2->isFromMemPool);
    EXPECT_FALSE(t3->isFromMemPool);
    EXPECT_EQ(Mem_GetLiveBlockCount(), nBlocks + 1);
    QTask_Delete(t3);
    EXPECT_EQ(Mem_GetLiveBlockCount(), nBlocks);
    QTask_Delete(t1);
    QTask* t4 = New(nullptr, a, "4");
    EXPECT_EQ(t4, t1);  // the freed pool block is handed out again
    EXPECT_TRUE(t4->isFromMemPool);
    QTask_Delete(t4);
    QTask_Delete(t2);
}

TEST_F(TaskTest, ChildrenKeepTheirOrderAndCreateSeesTheTree) {
    uint16 a = NewType("A");
    QTask_LinkQTaskEventHandler(a, QTASK_EVENT_CREATE, LogCreate, __FILE__, __LINE__);
    QTask* p = New(nullptr, a, "P");
    New(p, a, "B");
    New(p, a, "C");
    // NewFirst links at the head, so the child made last comes first. The tag is set by hand,
    // since the call knows nothing of tags and Children reads them.
    QTask* f = QTask_NewFirst(p, a, (void*)"first", __FILE__, __LINE__);
    AsTest(f)->zTag = "A";
    EXPECT_EQ(Children(p), "ABC");
    EXPECT_EQ(JoinLog(), "Create:0:- Create:1:- Create:2:- Create:3:first");
    EXPECT_EQ(QTask_GetNumberOfQTasks(), 4);
    QTask_Delete(p);
    EXPECT_EQ(QTask_GetNumberOfQTasks(), 0);
    // The maximum is a high-water mark and stays at 4 after the tasks are gone.
    EXPECT_EQ(QTask_GetMaxNumberOfQTasks(), 4);
}

TEST_F(TaskTest, DeletionRunsChildrenLastFirstBetweenPrepareDeleteAndDelete) {
    uint16 a = NewType("A");
    QTask_LinkQTaskEventHandlerNoContext(a, QTASK_EVENT_PREPAREDELETE, LogPrepareDelete, __FILE__, __LINE__);
    QTask_LinkQTaskEventHandlerNoContext(a, QTASK_EVENT_DELETE, LogDelete, __FILE__, __LINE__);
    QTask* p = New(nullptr, a, "P");
    New(p, a, "A");
    QTask* b = New(p, a, "B");
    New(b, a, "b");
    New(p, a, "C");
    // P is prepared while its children still exist and deleted after them. Children go last to
    // first, each with its whole subtree, so b's two entries lie between those of B.
    QTask_Delete(p);
    EXPECT_EQ(JoinLog(), "Prep:P Prep:C Del:C Prep:B Prep:b Del:b Del:B Prep:A Del:A Del:P");
    EXPECT_EQ(QTask_GetNumberOfQTasks(), 0);
    QTask_Delete(nullptr);  // ignored

    HandlerLog().clear();
    p = New(nullptr, a, "P");
    New(p, a, "A");
    New(p, a, "B");
    // P itself gets neither event, as it stays alive and only loses its children.
    QTask_DeleteChildren(p);
    EXPECT_EQ(JoinLog(), "Prep:B Del:B Prep:A Del:A");
    EXPECT_EQ(QTask_GetFirstChild(p), nullptr);
    QTask_Delete(p);
}

TEST_F(TaskTest, ParentChangedOnlyOnARealChange) {
    uint16 a = NewType("A");
    QTask_LinkQTaskEventHandler(a, QTASK_EVENT_PARENTCHANGED, LogParentChanged, __FILE__, __LINE__);
    QTask* p = New(nullptr, a, "P");
    QTask* q = New(nullptr, a, "Q");
    QTask* x = New(p, a, "X");
    QTask* y = New(p, a, "Y");
    QTask* z = New(q, a, "Z");

    QTask_ChangeParent(x, p);  // same parent: nothing, not even a move to the end
    EXPECT_EQ(Children(p), "XY");
    QTask_InsertAfter(x, y);  // same parent: moved, no event
    EXPECT_EQ(Children(p), "YX");
    EXPECT_EQ(JoinLog(), "");

    // A move to another parent appends at the end, which puts Y after Z.
    QTask_ChangeParent(y, q);
    EXPECT_EQ(Children(q), "ZY");
    EXPECT_EQ(y->ptParent, q);
    // The new parent is taken from the sibling: Z lies under Q, so X leaves P and lands in front
    // of Z.
    QTask_InsertBefore(x, z);
    EXPECT_EQ(Children(q), "XZY");
    EXPECT_EQ(Children(p), "");
    EXPECT_EQ(JoinLog(), "Moved:Y<-P Moved:X<-P");

    HandlerLog().clear();
    QTask_ChangeParent(z, nullptr);  // a root task now
    EXPECT_EQ(z->ptParent, nullptr);
    EXPECT_EQ(Children(q), "XY");
    QTask_ChangeParent(z, p);
    // Z was a root before the second move, so its former parent is null and is logged as "?".
    EXPECT_EQ(JoinLog(), "Moved:Z<-Q Moved:Z<-?");
    // Z is under P again, and X and Y are under Q, so these two calls delete all five tasks.
    QTask_Delete(p);
    QTask_Delete(q);
}

TEST_F(TaskTest, DetachAndUnlink) {
    uint16 a = NewType("A");
    QTask* p = New(nullptr, a, "P");
    QTask* x = New(p, a, "X");
    QTask* y = New(p, a, "Y");
    QTask_Unlink(x);
    EXPECT_EQ(Children(p), "Y");
    EXPECT_EQ(x->ptParent, p);  // the parent pointer stays
    QTask_Detach(y);
    EXPECT_EQ(Children(p), "");
    EXPECT_EQ(y->ptParent, nullptr);
    // P's child list no longer reaches X or Y, so each needs its own delete. X goes while P, which
    // its parent pointer still names, is alive.
    QTask_Delete(x);  // an unlinked task can still be deleted
    QTask_Delete(y);
    QTask_Delete(p);
    EXPECT_EQ(QTask_GetNumberOfQTasks(), 0);
}

TEST_F(TaskTest, LookupsByType) {
    // The tree is R (C) over P (A); P has children 1 (A), 2 (B), 3 (A), 4 (B), and L (C) lies
    // under 4.
    uint16 a = NewType("A"), b = NewType("B", a), c = NewType("C");
    QTask* r = New(nullptr, c, "R");
    QTask* p = New(r, a, "P");
    QTask* a1 = New(p, a, "1");
    QTask* b1 = New(p, b, "2");
    QTask* a2 = New(p, a, "3");
    QTask* b2 = New(p, b, "4");
    QTask* leaf = New(b2, c, "L");
    EXPECT_EQ(QTask_GetFirstChildOfType(p, b), b1);
    // Child 4 comes later and its type derives from A, but the match is on the exact type, so 3 is
    // the answer.
    EXPECT_EQ(QTask_GetLastChildOfType(p, a), a2);
    EXPECT_EQ(QTask_GetNextSiblingOfType(a1, a), a2);
    EXPECT_EQ(QTask_GetNextSiblingOfType(b2, b), nullptr);
    EXPECT_EQ(QTask_GetPrevSiblingOfType(b2, b), b1);
    EXPECT_EQ(QTask_GetPrevSiblingOfType(a1, a), nullptr);
    // Only direct children are searched; the one C below P is a grandchild.
    EXPECT_EQ(QTask_GetFirstChildOfType(p, c), nullptr);
    EXPECT_EQ(QTask_GetParentOfType(leaf, a), p);  // exact type: b2 is a B
    EXPECT_EQ(QTask_GetParentOfType(leaf, c), r);
    EXPECT_EQ(QTask_GetParentDerivedFrom(leaf, a), b2);
    // The search starts above the task, so R does not find itself although it is a C.
    EXPECT_EQ(QTask_GetParentOfType(r, c), nullptr);
    QTask_Delete(r);
}

TEST_F(TaskTest, TypeTreeListingIsSortedByName) {
    uint16 m = NewType("Mover");
    // Zebra is registered before Ant, so a listing in id order would fail the comparison.
    NewType("Zebra", m);
    NewType("Ant", m);
    NewType("Beacon");
    ErrorCapture::Debug().clear();
    QTask_PrintQTaskTypeTree(QTASK_TYPE_UNDEFINED, 0);
    std::vector<std::string> az = ErrorCapture::Debug();
    std::vector<std::string> azExpected = {"QTask", "|  Beacon", "|  Mover", "|  |  Ant", "|  |  Zebra"};
    EXPECT_EQ(az, azExpected);

    QTask* r = New(nullptr, m, "R");
    New(New(r, m, "C"), m, "D");
    ErrorCapture::Debug().clear();
    // This listing shows type names, not tags, and keeps the order of the tree; its indent is one
    // space narrower than that of the type tree.
    QTask_PrintQTaskTree(r, 0);
    azExpected = {"Mover", "| Mover", "| | Mover"};
    EXPECT_EQ(ErrorCapture::Debug(), azExpected);
    QTask_Delete(r);
}

#if Q_CHECKING
TEST_F(TaskTest, CheckingCountsTasksPerTypeAndReportsMemory) {
    uint16 a = NewType("Crate", QTASK_TYPE_UNDEFINED, 3);
    QTask* t1 = New(nullptr, a, "1");
    QTask* t2 = New(nullptr, a, "2");
    EXPECT_EQ(QTaskType_GetTasksNow(a), 2);
    QTask_Delete(t1);
    EXPECT_EQ(QTaskType_GetTasksNow(a), 1);
    EXPECT_EQ(QTaskType_GetTasksMax(a), 2);
    ErrorCapture::Debug().clear();
    QTask_PrintMemoryUsage();
    char zRow[128];
    int32 nSize = (int32)sizeof(TestTask);
    // The columns are tasks now, most at once, pool bytes and instance size. Pool bytes count the
    // three reserved blocks, although one task is alive.
    snprintf(zRow, sizeof(zRow), "%-32s  %9d  %9d  %7d  %7d", "Crate", 1, 2, 3 * nSize, nSize);
    EXPECT_TRUE(Contains(ErrorCapture::Debug(), zRow));
    EXPECT_TRUE(Contains(ErrorCapture::Debug(), "Total memusage: " + std::to_string(3 * nSize)));
    QTask_Delete(t2);
}

TEST_F(TaskTest, CheckingRefusesTheTaskBeyondTheLimit) {
    uint16 a = NewType("A");
    QTask* r = New(nullptr, a, "R");
    // Starts at 1 because the root R takes up one place of the limit too.
    for (int i = 1; i < QTASK_MAX_QTASKS; i++) QTask_New(r, a, nullptr, __FILE__, __LINE__);
    EXPECT_EQ(QTask_GetNumberOfQTasks(), QTASK_MAX_QTASKS);
    EXPECT_THROW(QTask_New(r, a, nullptr, __FILE__, __LINE__), ErrorExit);
    EXPECT_TRUE(Contains(ErrorCapture::Fatal(), "Too many tasks"));
    QTask_Delete(r);
    EXPECT_EQ(QTask_GetNumberOfQTasks(), 0);
    QTask_Delete(New(nullptr, a, "again"));  // the table's entries are free again
}
#endif

namespace {
// The handler receives nothing but the task, so the count has to live outside the test.
int32 nNotDeallocated;
void CountNotDeallocated(QTask*) { nNotDeallocated++; }
}  // namespace

TEST_F(TaskTest, LeakedTasksAreReportedAtExitInTheCheckingFlavour) {
    uint16 a = NewType("Leaky");
    QTask_LinkQTaskEventHandlerNoContext(a, FindEvent("QTaskNotDeallocated"), CountNotDeallocated, __FILE__, __LINE__);
    // A fixed file and line are passed instead of the macros, so the expected report text does not
    // change when this test is edited.
    QTask* t = QTask_New(nullptr, a, nullptr, "door.cpp", 42);
    nNotDeallocated = 0;
    ErrorCapture::Debug().clear();
    // Keep the type so the report can name it.
    aeTypes.clear();
    // Called with the task still alive, which is the leak under test; the counter and the debug
    // log were reset just before, so what they hold comes from this call.
    QTask_Exit();
    isRunning = false;
#if Q_CHECKING
    EXPECT_TRUE(Contains(ErrorCapture::Debug(), "Task of type \"Leaky\" not deallocated (created in door.cpp/42)"));
    EXPECT_EQ(nNotDeallocated, 1);
    EXPECT_TRUE(Contains(ErrorCapture::Warnings(), "QTasktype \"Leaky\" not deallocated"));
#else
    // In the other flavour the leak passes silently: no event to the task and no warning about its
    // type.
    EXPECT_EQ(nNotDeallocated, 0);
    EXPECT_TRUE(ErrorCapture::Warnings().empty());
#endif
    // The task system has already ended, so the task's memory is given back directly instead of
    // through QTask_Delete.
    Mem_Free(t);  // the report leaves the task alone
}
