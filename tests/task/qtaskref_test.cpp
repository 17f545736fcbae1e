// Task references, property bits and groups.
#include "base/mempool.h"
#include "base/qreference.h"
#include "task_fixture.h"

namespace {
// Tests run against the fresh task system that the fixture starts, and read its state back through
// counts, bit masks and captured error text. A reference is a block of QTask_tQTaskRefMemPool that
// is also linked into its task's tQTaskRefList, so it can go before the task or outlive it.
// Property bits belong to events, and a type shows an event's bit when it has or inherits a
// handler for it. Group bits are a 32-bit pool that must be empty again when the task system
// exits. The two handlers do nothing, because the tests need just the links to them.
void Handles(QTask*, void*) {}
void HandlesOther(QTask*, void*) {}
}  // namespace

TEST_F(TaskTest, AReferenceReadsNullOnceItsTaskIsDeleted) {
    uint16 a = NewType("A");
    QTask* t = New(nullptr, a, "t");
    QTaskRef* ptEarly = QTaskRef_New(t, __FILE__, __LINE__);
    QTaskRef* ptLate = QTaskRef_New(t, __FILE__, __LINE__);
    EXPECT_EQ(QTaskRef_New(nullptr, __FILE__, __LINE__), nullptr);
    EXPECT_EQ(QReference_GetObjectOrNull(ptEarly), t);
    QReference_DeleteAndClear(&ptEarly, &QTask_tQTaskRefMemPool);  // freed while the task lives
    EXPECT_EQ(ptEarly, nullptr);
    // Freeing ptEarly also unlinked it from the task, so ptLate alone is left in the list.
    EXPECT_EQ(List_Count(&t->tQTaskRefList), 1);
    QTask_Delete(t);
    EXPECT_EQ(QReference_GetObjectOrNull(ptLate), nullptr);
    QReference_Delete(ptLate, &QTask_tQTaskRefMemPool);  // freed after the task died
    EXPECT_EQ(QTask_tQTaskRefMemPool.nAllocatedBlocks, 0);
    // The task system ends inside the test so that its exit warnings can be read before TearDown.
    ExitNow();
    EXPECT_TRUE(ErrorCapture::Warnings().empty());
}

TEST_F(TaskTest, DeleteTaskThroughAReferenceWorksAliveOrDead) {
    uint16 a = NewType("A");
    QTask* t = New(nullptr, a, "t");
    QTaskRef* ptRef = QTaskRef_New(t, __FILE__, __LINE__);
    QTaskRef* ptOther = QTaskRef_New(t, __FILE__, __LINE__);
    QTaskRef_DeleteTask(&ptRef);
    EXPECT_EQ(ptRef, nullptr);
    EXPECT_EQ(QTask_GetNumberOfQTasks(), 0);
    EXPECT_EQ(QReference_GetObjectOrNull(ptOther), nullptr);
    QTaskRef_DeleteTask(&ptOther);  // its task is gone: only the reference is freed
    EXPECT_EQ(ptOther, nullptr);
    QTaskRef_DeleteTask(&ptOther);  // null: nothing
    EXPECT_EQ(QTask_tQTaskRefMemPool.nAllocatedBlocks, 0);
}

TEST_F(TaskTest, SetMovesAReferenceToAnotherTask) {
    uint16 a = NewType("A");
    QTask* t1 = New(nullptr, a, "1");
    QTask* t2 = New(nullptr, a, "2");
    QTaskRef* ptRef = QTaskRef_New(t1, __FILE__, __LINE__);
    QTaskRef_Set(ptRef, t2);
    EXPECT_TRUE(List_IsEmpty(&t1->tQTaskRefList));
    QTask_Delete(t1);
    EXPECT_EQ(QReference_GetObjectOrNull(ptRef), t2);
    QTask_Delete(t2);
    EXPECT_EQ(QReference_GetObjectOrNull(ptRef), nullptr);
    // ptRef kept its block when t2 died, so it can be linked into a new task's list.
    QTaskRef_Set(ptRef, New(nullptr, a, "3"));  // a dead reference can be re-pointed too
    QTaskRef_DeleteTask(&ptRef);
    EXPECT_EQ(QTask_GetNumberOfQTasks(), 0);
}

TEST_F(TaskTest, ForgottenReferencesAreReportedAtExit) {
    uint16 a = NewType("A");
    for (int32 nForgotten : {1, 2}) {
        QTask* t = New(nullptr, a, "t");
        for (int32 i = 0; i < nForgotten; i++) QTaskRef_New(t, "guard.cpp", 10 + i);
        QTask_Delete(t);
        ExitNow();
#if Q_CHECKING
        EXPECT_TRUE(Contains(ErrorCapture::Debug(), "QTaskRef not deallocated: File guard.cpp, line 10"));
        EXPECT_TRUE(Contains(ErrorCapture::Warnings(), nForgotten == 1 ? "1 QTaskRef has not been deallocated."
                                                                       : "2 QTaskRefs have not been deallocated."));
#else
        EXPECT_TRUE(ErrorCapture::Warnings().empty());
#endif
        ErrorCapture::Debug().clear();
        ErrorCapture::Warnings().clear();
        // ExitNow ended the task system and deleted the types, so the next round needs a new
        // start, the flag that makes TearDown exit again, and a new type.
        QTask_Init();
        isRunning = true;
        a = NewType("A");
    }
}

TEST_F(TaskTest, PropertyBitsFollowTheHandlerTable) {
    uint16 eSee = QTask_NewQTaskEvent(0, "See");
    uint16 a = NewType("A"), b = NewType("B", a), x = NewType("X");
    QTask_LinkQTaskEventHandler(a, eSee, Handles, __FILE__, __LINE__);
    const uint16 bAlways = 1u << QTASK_PROPERTY_ALWAYS;
    for (uint16 e : {(uint16)0, a, b, x}) EXPECT_EQ(QTask_GetProperties(e), bAlways);

    // The bit is set after the handler was linked and after b was derived, so both existing types
    // have to be updated. Bit 3 has the mask 1 << 3 = 8.
    QTask_SetPropertyBit(eSee, 3);
    EXPECT_EQ(QTask_GetPropertyBit(eSee), 3);
    EXPECT_EQ(QTask_GetProperties(a), bAlways | 8);
    EXPECT_EQ(QTask_GetProperties(b), bAlways | 8);  // inherited handler
    EXPECT_EQ(QTask_GetProperties(x), bAlways);
    EXPECT_EQ(QTask_GetProperties(0), bAlways);
    // A type made after the bit was set picks it up from its base on creation.
    uint16 c = NewType("C", b);
    EXPECT_EQ(QTask_GetProperties(c), bAlways | 8);
    // Here the order is reversed: the event already has its bit when the handler is linked.
    QTask_LinkQTaskEventHandler(x, eSee, HandlesOther, __FILE__, __LINE__);
    EXPECT_EQ(QTask_GetProperties(x), bAlways | 8);
    EXPECT_EQ(QTask_GetPropertiesStaticFn(x), QTask_GetProperties(x));

    uint16 e1 = QTask_NewQTaskEvent(0, "E1"), e2 = QTask_NewQTaskEvent(0, "E2"), e3 = QTask_NewQTaskEvent(0, "E3"),
           e4 = QTask_NewQTaskEvent(0, "E4");
    EXPECT_EQ(QTask_AllocPropertyBit(e1), 12);
    EXPECT_EQ(QTask_AllocPropertyBit(e2), 13);
    EXPECT_EQ(QTask_AllocPropertyBit(e3), 14);
    // Bits 12, 13 and 14 are taken by now, and a fourth request finds none free.
    EXPECT_THROW(QTask_AllocPropertyBit(e4), ErrorExit);
    QTask_FreePropertyBit(e2);
    EXPECT_EQ(QTask_GetPropertyBit(e2), QTASK_NO_PROPERTY_BIT);
    EXPECT_EQ(QTask_AllocPropertyBit(e4), 13);
    EXPECT_THROW(QTask_SetPropertyBit(e2, 12), ErrorExit);  // not a fixed bit
    // e2 is left out because its bit was freed above and the refused call gave it no new one.
    for (uint16 e : {eSee, e1, e3, e4}) QTask_FreePropertyBit(e);
    EXPECT_EQ(QTask_GetProperties(a), bAlways);
    for (uint16 e : {eSee, e1, e2, e3, e4}) QTask_DeleteEvent(e);
}

TEST_F(TaskTest, GroupBits) {
    uint16 a = NewType("A");
    QTaskType_SetGroup(a, 0);
    EXPECT_EQ(QTaskType_GetGroup(a), QTASK_GROUP_ALWAYS);
    QTaskType_SetGroup(a, 1u << 31);
    EXPECT_EQ(QTaskType_GetGroup(NewType("B", a)), (1u << 31) | QTASK_GROUP_ALWAYS);  // from the base
    EXPECT_EQ(QTaskType_GetGroup(NewType("C")), QTASK_GROUP_ALWAYS);

    QTask_AllocGroupBits(0x3);
    // Bits 0 and 1 are taken, so the lowest free one is 1 << 2 = 4. Once bit 0 is freed, the next
    // call returns 1 and not 8.
    EXPECT_EQ(QTask_AllocQTaskGroup(), 0x4u);
    QTask_FreeGroupBits(0x1);
    EXPECT_EQ(QTask_AllocQTaskGroup(), 0x1u);
#if Q_CHECKING
    EXPECT_THROW(QTask_AllocGroupBits(0x2), ErrorExit);
    EXPECT_TRUE(Contains(ErrorCapture::Fatal(), "Group bit already allocated"));
    EXPECT_THROW(QTask_FreeGroupBits(0x100), ErrorExit);
    EXPECT_TRUE(Contains(ErrorCapture::Fatal(), "Cannot free group bit (not previously allocted)"));
#endif
    // Exactly the bits 1, 2 and 4 are held here; in a checking build, freeing a bit that is not
    // held is an assertion.
    QTask_FreeGroupBits(0x7);
    // This takes the whole 32-bit mask, so one more request has to fail.
    for (int i = 0; i < 32; i++) QTask_AllocQTaskGroup();
#if Q_CHECKING
    EXPECT_THROW(QTask_AllocQTaskGroup(), ErrorExit);
    EXPECT_TRUE(Contains(ErrorCapture::Fatal(), "Unable to allocate QTaskGroup"));
#else
    EXPECT_EQ(QTask_AllocQTaskGroup(), 0u);
#endif
    // Bits still held would make the exit in TearDown assert, as the next test shows.
    QTask_FreeGroupBits(0xFFFFFFFFu);
}

#if Q_CHECKING
TEST_F(TaskTest, GroupBitsStillTakenAtExitAreAnAssertion) {
    QTask_AllocGroupBits(0x10);
    EXPECT_THROW(ExitNow(), ErrorExit);
    EXPECT_TRUE(Contains(ErrorCapture::Fatal(), "All group bits not deallocated upon shutdown"));
    // The exception left ExitNow before it cleared the flag, so it is cleared here to keep
    // TearDown from exiting a second time.
    isRunning = false;
}
#endif
