// Task events and the handler table: inheritance of handlers, the event registry, the triggers and
// what each does without a handler, and walks that survive deletions.
#include "task_fixture.h"

namespace {

// Run handlers that name themselves, to see which one a type ended up with.
void RunA(QTask* t) { HandlerLog().push_back("A:" + TagOf(t)); }
void RunB(QTask* t) { HandlerLog().push_back("B:" + TagOf(t)); }
void LogRun(QTask* t) { HandlerLog().push_back(TagOf(t)); }
// The context is read as a C string, so it must point to text: a null one would be undefined
// behaviour in the concatenation. The tests that trigger with nullptr therefore never have this
// handler linked to the type.
void LogContext(QTask* t, void* pxContext) { HandlerLog().push_back(TagOf(t) + ":" + (const char*)pxContext); }

}  // namespace

class TaskEventTest : public TaskTest {
protected:
    // Empties the log first, so the result holds only the tags of this one walk, in the order the
    // handlers ran and joined by blanks. Calls logged earlier in a test cannot leak into the
    // comparison.
    std::string RunWith(QTask* ptQTask) {
        HandlerLog().clear();
        QTask_TriggerEventRecursiveNoContext(ptQTask, QTASK_EVENT_RUN);
        return JoinLog();
    }
};

TEST_F(TaskEventTest, HandlersFlowDownUntilATypeHasItsOwn) {
    uint16 a = NewType("A"), b = NewType("B", a), c = NewType("C", b);
    // B and C already exist when A is linked, so this checks that a link is carried down to
    // existing types and not just copied when a type is created.
    QTask_LinkQTaskEventHandlerNoContext(a, QTASK_EVENT_RUN, RunA, __FILE__, __LINE__);
    EXPECT_EQ(QTask_GetQTaskEventHandlerNoContext(b, QTASK_EVENT_RUN), RunA);
    EXPECT_EQ(QTask_GetQTaskEventHandlerNoContext(c, QTASK_EVENT_RUN), RunA);
    // Relinking B, which so far only inherited A's handler, works and reaches C.
    QTask_LinkQTaskEventHandlerNoContext(b, QTASK_EVENT_RUN, RunB, __FILE__, __LINE__);
    EXPECT_EQ(QTask_GetQTaskEventHandlerNoContext(b, QTASK_EVENT_RUN), RunB);
    EXPECT_EQ(QTask_GetQTaskEventHandlerNoContext(c, QTASK_EVENT_RUN), RunB);
    // Linking A again stops at B, which has its own.
    QTask_LinkQTaskEventHandlerNoContext(a, QTASK_EVENT_RUN, RunA, __FILE__, __LINE__);
    EXPECT_EQ(QTask_GetQTaskEventHandlerNoContext(a, QTASK_EVENT_RUN), RunA);
    EXPECT_EQ(QTask_GetQTaskEventHandlerNoContext(b, QTASK_EVENT_RUN), RunB);
    EXPECT_EQ(QTask_GetQTaskEventHandlerNoContext(c, QTASK_EVENT_RUN), RunB);
    // A type made afterwards starts with every handler of its base.
    uint16 d = NewType("D", b);
    EXPECT_EQ(QTask_GetQTaskEventHandlerNoContext(d, QTASK_EVENT_RUN), RunB);
    // Type 0 still has no Run handler: none of the links above gave it one.
    EXPECT_EQ(QTask_GetQTaskEventHandlerNoContext(0, QTASK_EVENT_RUN), nullptr);
    // The count goes by link calls, not by types reached or handlers that differ: A, B and A again
    // make 3, while the handlers that C and D inherited add nothing.
    EXPECT_EQ(QTask_GetNumberOfHandlers(), 3);

    QTask* t = New(nullptr, d, "d");
    QTask_TriggerQTaskEventNoContext(t, QTASK_EVENT_RUN);
    // The base is looked up from the type passed in, not from the type of the task. The task is a
    // D, so passing d here would resolve to B and log "B:d" a second time.
    QTask_CallBaseHandlerNoContext(t, b, QTASK_EVENT_RUN);  // B's base is A
    EXPECT_EQ(JoinLog(), "B:d A:d");
    QTask_Delete(t);
}

// Two hierarchies A <- B <- C, one linked call by call and one by tables, end with the same
// handler for every type and event, and a type made afterwards inherits the same.
TEST_F(TaskEventTest, HandlerTableLinksAsTheSameCallsOneByOne) {
    uint16 eAsk = QTask_NewQTaskEvent(0, "Ask");
    // With a property bit on Ask, the comparison of QTask_GetProperties further down covers the
    // properties of the types as well as their handlers.
    QTask_AllocPropertyBit(eAsk);
    uint16 a1 = NewType("A1"), b1 = NewType("B1", a1), c1 = NewType("C1", b1);
    uint16 a2 = NewType("A2"), b2 = NewType("B2", a2), c2 = NewType("C2", b2);

    QTask_LinkQTaskEventHandlerNoContext(a1, QTASK_EVENT_RUN, RunA, __FILE__, __LINE__);
    QTask_LinkQTaskEventHandler(a1, eAsk, LogContext, __FILE__, __LINE__);
    QTask_LinkQTaskEventHandlerNoContext(a1, QTASK_EVENT_DELETE, LogRun, __FILE__, __LINE__);
    QTask_LinkQTaskEventHandlerNoContext(b1, QTASK_EVENT_RUN, RunB, __FILE__, __LINE__);
    // Four links so far, three on A1 and one on B1. The tables below have three rows and one row,
    // so the total has to come to 8.
    int32 nAfterCalls = QTask_GetNumberOfHandlers();

    const QTaskHandlerRow atA[] = {
        {QTASK_EVENT_RUN, RunA},
        {eAsk, LogContext},
        {QTASK_EVENT_DELETE, LogRun},
    };
    QTASK_LINK_HANDLERS(a2, atA);
    const QTaskHandlerRow atB[] = {{QTASK_EVENT_RUN, RunB}};
    QTASK_LINK_HANDLERS(b2, atB);
    // A table counts as many links as it has rows.
    EXPECT_EQ(QTask_GetNumberOfHandlers(), 2 * nAfterCalls);

    // D1 and D2 are made only after all links, so they get their handlers by copying from C1 and
    // C2, which themselves only inherited theirs.
    uint16 d1 = NewType("D1", c1), d2 = NewType("D2", c2);
    const uint16 aeEvent[] = {QTASK_EVENT_CREATE, QTASK_EVENT_RUN, QTASK_EVENT_DELETE, eAsk};
    const uint16 aeType[][2] = {{a1, a2}, {b1, b2}, {c1, c2}, {d1, d2}};
    for (const auto& aePair : aeType) {
        SCOPED_TRACE(QTaskType_GetName(aePair[1]));
        // Run and Delete take no context, yet they are read through the getter for context
        // handlers too. That is enough here because only the addresses are compared and nothing is
        // called. Create has no handler on either side, so null must match null.
        for (uint16 e : aeEvent)
            EXPECT_EQ((void*)QTask_GetQTaskEventHandler(aePair[0], e), (void*)QTask_GetQTaskEventHandler(aePair[1], e));
        EXPECT_EQ(QTask_GetProperties(aePair[0]), QTask_GetProperties(aePair[1]));
    }
    // What the tasks do: the override from B, the rest from A.
    QTask* t = New(nullptr, d2, "d");
    QTask_TriggerQTaskEventNoContext(t, QTASK_EVENT_RUN);
    QTask_TriggerQTaskEvent(t, eAsk, (void*)"asked");
    // Deleting the task triggers Delete, whose handler from A logs the plain "d" that ends the
    // expected text. The log must therefore be read after this call, not before it.
    QTask_Delete(t);
    EXPECT_EQ(JoinLog(), "B:d d:asked d");
    QTask_FreePropertyBit(eAsk);
    QTask_DeleteEvent(eAsk);
}

// A row is refused exactly when the same single call is, with the same message, and the rows
// before it stay linked as the calls before it would.
TEST_F(TaskEventTest, HandlerTableRefusesWhatTheSingleCallRefuses) {
    struct Case {
        const char* zName;
        QTaskHandlerRow tRow;
        // Whether the link must end in a fatal error. An event id outside the table is refused in
        // every build, while a handler whose form does not fit the event is refused only with
        // Q_CHECKING.
        bool isRefused;
    } atCase[] = {
        {"event past the table", {QTASK_MAX_EVENTS, LogRun}, true},
        {"context handler for an event without", {QTASK_EVENT_RUN, LogContext}, Q_CHECKING != 0},
        {"handler without context for an event with", {QTASK_EVENT_CREATE, LogRun}, Q_CHECKING != 0},
        {"context handler for an event never defined", {200, LogContext}, Q_CHECKING != 0},
    };
    // The fatal text a link ends with, empty when it is accepted.
    auto FatalOf = [](const std::function<void()>& fLink) {
        // Cleared before each link, so that the last entry read in the catch block can only come
        // from the link just made.
        ErrorCapture::Fatal().clear();
        try {
            fLink();
        } catch (const ErrorExit&) {
            return ErrorCapture::Fatal().back();
        }
        return std::string();
    };
    for (const Case& tCase : atCase) {
        SCOPED_TRACE(tCase.zName);
        // Each case gets two fresh types, one for single calls and one for the table, so a handler
        // left by an earlier case cannot hide a difference. DeleteTypes removes them at the end of
        // the round.
        uint16 eSingle = NewType("Single"), eTable = NewType("Table");
        const QTaskHandlerRow& tRow = tCase.tRow;
        std::string zSingle = FatalOf([&] {
            // A valid link goes first on both sides. It gives the refused one something to follow,
            // and the check at the end of the round shows that this first link is not taken back.
            QTask_LinkQTaskEventHandlerNoContext(eSingle, QTASK_EVENT_PREPAREDELETE, LogRun, "door.cpp", 7);
            // isContext tells which of the two handler fields the row carries, and so which single
            // call is its counterpart.
            if (tRow.isContext)
                QTask_LinkQTaskEventHandler(eSingle, tRow.eQTaskEvent, tRow.pfHandler, "door.cpp", 7);
            else
                QTask_LinkQTaskEventHandlerNoContext(eSingle, tRow.eQTaskEvent, tRow.pfHandlerNoContext, "door.cpp", 7);
        });
        const QTaskHandlerRow atRows[] = {{QTASK_EVENT_PREPAREDELETE, LogRun}, tRow};
        // File and line are the same as in the single calls because the fatal text can quote the
        // place of the call. With __FILE__ and __LINE__ the two texts would differ even when both
        // sides behave alike.
        std::string zTable = FatalOf([&] { QTask_LinkHandlers(eTable, atRows, 2, "door.cpp", 7); });
        EXPECT_EQ(!zSingle.empty(), tCase.isRefused);
        EXPECT_EQ(zTable, zSingle);
        EXPECT_EQ(QTask_GetQTaskEventHandlerNoContext(eTable, QTASK_EVENT_PREPAREDELETE), LogRun);
        DeleteTypes();
    }
}

TEST_F(TaskEventTest, FixedAndNamedEvents) {
    EXPECT_STREQ(QTask_GetEventName(QTASK_EVENT_CREATE), "Create");
    EXPECT_STREQ(QTask_GetEventNameNoContext(QTASK_EVENT_RUN), "Run");
    EXPECT_STREQ(QTask_GetEventNameNoContext(QTASK_EVENT_DELETE), "Delete");
    EXPECT_STREQ(QTask_GetEventNameNoContext(QTASK_EVENT_PREPAREDELETE), "PrepareDelete");
    EXPECT_STREQ(QTask_GetEventName(QTASK_EVENT_PARENTCHANGED), "ParentChanged");
    EXPECT_TRUE(QTask_IsQTaskEventContext(QTASK_EVENT_CREATE));
    EXPECT_FALSE(QTask_IsQTaskEventContext(QTASK_EVENT_RUN));
    // The task system itself holds the first named id, which is why the first event a test makes
    // gets 33 and not 32.
    EXPECT_EQ(FindEvent("QTaskNotDeallocated"), QTASK_FIRST_NAMED_EVENT);

    // Enter has a fixed id that is not defined at the start, so the test defines it and deletes it
    // again. It takes no named id: First still gets 33.
    QTask_DefineEvent(0, QTASK_EVENT_ENTER, "Enter");
    uint16 eFirst = QTask_NewQTaskEvent(0, "First");
    uint16 eSecond = QTask_NewQTaskEventNoContext(0, "Second");
    EXPECT_EQ(eFirst, 33);
    EXPECT_EQ(eSecond, 34);
    QTask_DeleteEvent(eFirst);
    EXPECT_EQ(QTask_NewQTaskEvent(0, "Third"), 33);  // lowest free id first
    // Nine in all: Create, Run, Delete, PrepareDelete and ParentChanged, then QTaskNotDeallocated,
    // Enter, Second and Third. First is not counted, as its id now belongs to Third. Without a
    // callback the call just counts.
    EXPECT_EQ(QTask_EnumerateQTaskEvents(nullptr, nullptr), 9);
    QTask_DeleteEvent(QTASK_EVENT_ENTER);
    QTask_DeleteEvent(33);
    QTask_DeleteEventNoContext(eSecond);
}

// Fills the named ids until none is free. The call that throws never reaches the increment, so
// nNamed ends as the number of events that exist, including the one the task system made.
TEST_F(TaskEventTest, The480thNamedEventIsFatal) {
    int32 nNamed = 1;  // "QTaskNotDeallocated"
    EXPECT_THROW(
        while (true) {
            QTask_NewQTaskEventNoContext(0, "Named");
            nNamed++;
        },
        ErrorExit);
    EXPECT_EQ(nNamed, QTASK_MAX_EVENTS - QTASK_FIRST_NAMED_EVENT);
    EXPECT_EQ(ErrorCapture::Fatal().back(), "Fatal error:\n\nUnable to allocate event");
    // Starts one past the first named id, because that one belongs to the task system. The loop
    // above filled every id from there to the end of the table.
    for (uint16 e = QTASK_FIRST_NAMED_EVENT + 1; e < QTASK_MAX_EVENTS; e++) QTask_DeleteEventNoContext(e);
}

#if Q_CHECKING
// The two notes tell two kinds of disuse apart. Quiet is never triggered at all, while Bare is
// triggered once but with a null context, which counts as a use of the event and not of its
// context.
TEST_F(TaskEventTest, DeletingAnUnusedEventLeavesADebugNote) {
    uint16 eQuiet = QTask_NewQTaskEventNoContext(0, "Quiet");
    uint16 eBare = QTask_NewQTaskEvent(0, "Bare");
    uint16 a = NewType("A");
    QTask* t = New(nullptr, a, "t");
    QTask_TriggerOptionalQTaskEvent(t, eBare, nullptr);
    QTask_Delete(t);
    // Drops whatever was noted up to here, so that exactly the two notes from the deletions below
    // remain, in the order of the deletions.
    ErrorCapture::Debug().clear();
    QTask_DeleteEventNoContext(eQuiet);
    QTask_DeleteEvent(eBare);
    // The blanks belong to the text: the shorter message is padded so that both names start in the
    // same column.
    std::vector<std::string> azExpected = {"QTask event never used             \"Quiet\"",
                                           "Context never used for QTask event \"Bare\""};
    EXPECT_EQ(ErrorCapture::Debug(), azExpected);
}

TEST_F(TaskEventTest, CheckingRefusesMismatchedForms) {
    uint16 a = NewType("A");
    EXPECT_THROW(QTask_LinkQTaskEventHandler(a, QTASK_EVENT_RUN, LogContext, "door.cpp", 7), ErrorExit);
    EXPECT_TRUE(Contains(ErrorCapture::Fatal(),
                         "Trying incorrectly to link handler with context for event \"Run\" (called from door.cpp/7)"));
    EXPECT_THROW(QTask_LinkQTaskEventHandlerNoContext(a, QTASK_EVENT_CREATE, LogRun, "door.cpp", 8), ErrorExit);
    EXPECT_TRUE(Contains(ErrorCapture::Fatal(),
                         "Trying incorrectly to link handler without context for event \"Create\" (called from door.cpp/8)"));
    QTask* t = New(nullptr, a, "t");
    EXPECT_THROW(QTask_TriggerQTaskEvent(t, QTASK_EVENT_RUN, nullptr), ErrorExit);
    EXPECT_TRUE(Contains(ErrorCapture::Fatal(), "Incorrectly triggering event \"Run\" with context"));
    // Id 200 lies inside the table but was never defined, which is a different refusal from an id
    // past the end. The message names QTask_TriggerQTaskEvent although the form without context
    // was called.
    EXPECT_THROW(QTask_TriggerQTaskEventNoContext(t, 200), ErrorExit);
    EXPECT_TRUE(Contains(ErrorCapture::Fatal(), "QTask_TriggerQTaskEvent: Event not defined (value = 200)"));
    QTask_Delete(t);
}

TEST_F(TaskEventTest, TraceSeesEveryHandlerCall) {
    uint16 a = NewType("A");
    QTask_LinkQTaskEventHandlerNoContext(a, QTASK_EVENT_RUN, LogRun, __FILE__, __LINE__);
    QTask* t = New(nullptr, a, "t");
    std::vector<uint16> aeTraced;
    // The trace callback gets back the pointer registered with it, here the vector. The lambda
    // captures nothing, since it has to convert to a plain function pointer.
    QTask_SetEventTraceCallback([](QTask*, uint16 e, void* u) { ((std::vector<uint16>*)u)->push_back(e); }, &aeTraced);
    QTask_TriggerQTaskEventNoContext(t, QTASK_EVENT_RUN);
    QTask_TriggerOptionalQTaskEventNoContext(t, QTASK_EVENT_PREPAREDELETE);  // no handler: no call, no trace
    // Must come before aeTraced goes out of scope, or later handler calls would write to a dead
    // vector. The Run triggered after it is not recorded, which leaves one entry although the
    // handler ran twice.
    QTask_ClearEventTraceCallback();
    QTask_TriggerQTaskEventNoContext(t, QTASK_EVENT_RUN);
    EXPECT_EQ(aeTraced, std::vector<uint16>{QTASK_EVENT_RUN});
    QTask_Delete(t);
}
#endif

// An optional trigger forgives a missing handler but not a bad id. Both calls use the first value
// past their table, and the test stands outside Q_CHECKING, so the refusal holds with and without
// the checks.
TEST_F(TaskEventTest, EventIdsOutsideTheTableAreRefusedInBothFlavours) {
    uint16 a = NewType("A");
    QTask* t = New(nullptr, a, "t");
    EXPECT_THROW(QTask_TriggerOptionalQTaskEventNoContext(t, QTASK_MAX_EVENTS), ErrorExit);
    EXPECT_THROW(QTaskType_TriggerOptionalEventNoContext(QTASK_MAX_QTASK_TYPES, QTASK_EVENT_RUN), ErrorExit);
    QTask_Delete(t);
}

// What each trigger does when the type has no handler.
TEST_F(TaskEventTest, MissingHandlerBehaviourPerTrigger) {
    uint16 eAsk = QTask_NewQTaskEvent(0, "Ask");
    uint16 eTick = QTask_NewQTaskEventNoContext(0, "Tick");
    uint16 a = NewType("Door");
    QTask* p = New(nullptr, a, "p");
    // The child is needed by the triggers that walk over children, and the parent trigger starts
    // from it. Without it "EachChild" would find nothing to fail on.
    New(p, a, "c");
    // The forms are not symmetrical: for one task the plain trigger with context only warns, while
    // the one without context is fatal. Triggers on a named type and base calls are fatal, and the
    // optional, derived, parent and recursive ones skip. "EachChild" is fatal as soon as it meets
    // a child without a handler.
    struct Case {
        const char* zName;
        std::function<void()> fTrigger;
        // SKIP means no warning and no exit, WARN exactly one warning after which the run goes on,
        // FATAL an ErrorExit without any warning.
        enum { SKIP, WARN, FATAL } eExpected;
    } atCase[] = {
        {"TriggerQTaskEvent", [&] { QTask_TriggerQTaskEvent(p, eAsk, nullptr); }, Case::WARN},
        {"TriggerQTaskEventNoContext", [&] { QTask_TriggerQTaskEventNoContext(p, eTick); }, Case::FATAL},
        {"TriggerOptional", [&] { QTask_TriggerOptionalQTaskEvent(p, eAsk, nullptr); }, Case::SKIP},
        {"TriggerOptionalNoContext", [&] { QTask_TriggerOptionalQTaskEventNoContext(p, eTick); }, Case::SKIP},
        {"TypeTrigger", [&] { QTaskType_TriggerEvent(nullptr, a, eAsk, nullptr); }, Case::FATAL},
        {"TypeTriggerNoContext", [&] { QTaskType_TriggerEventNoContext(p, a, eTick); }, Case::FATAL},
        {"TypeOptional", [&] { QTaskType_TriggerOptionalEvent(a, eAsk, nullptr); }, Case::SKIP},
        {"OnDerived", [&] { QTaskType_TriggerEventOnDerivedNoContext(0, eTick); }, Case::SKIP},
        {"CallBase", [&] { QTask_CallBaseHandler(p, a, eAsk, nullptr); }, Case::FATAL},
        {"Parent", [&] { QTask_TriggerParentEventNoContext(QTask_GetFirstChild(p), eTick); }, Case::SKIP},
        {"EachChildOptional", [&] { QTask_TriggerOptionalEventOnEachChild(p, eAsk, nullptr); }, Case::SKIP},
        {"EachChild", [&] { QTask_TriggerEventOnEachChildNoContext(p, eTick); }, Case::FATAL},
        {"Recursive", [&] { QTask_TriggerEventRecursive(p, eAsk, nullptr); }, Case::SKIP},
        {"OnChildren", [&] { QTask_TriggerEventOnChildrenNoContext(p, eTick); }, Case::SKIP},
        {"OnTypeRecursive", [&] { QTask_TriggerEventOnTypeRecursive(p, eAsk, a, nullptr); }, Case::SKIP},
    };
    for (const Case& tCase : atCase) {
        ErrorCapture::Warnings().clear();
        ErrorCapture::Fatal().clear();
        bool isExit = false;
        try {
            tCase.fTrigger();
        } catch (const ErrorExit&) {
            isExit = true;
        }
        // The walk over children pushed a slot before the fatal error; start the next case clean.
        while (!QTask_IsProtectedStackEmpty()) QTask_PopProtectedQTask();
        SCOPED_TRACE(tCase.zName);
        EXPECT_EQ(isExit, tCase.eExpected == Case::FATAL);
        if (tCase.eExpected == Case::FATAL) {
            ASSERT_FALSE(ErrorCapture::Fatal().empty());
            // The message has no blank between "type" and the quote, and the search text has to
            // match that.
            EXPECT_NE(ErrorCapture::Fatal().back().find("not defined for task type\""), std::string::npos);
        }
        if (tCase.eExpected == Case::WARN) {
            ASSERT_EQ(ErrorCapture::Warnings().size(), 1u);
            EXPECT_NE(ErrorCapture::Warnings()[0].find("Event \"Ask\" not defined for task type\"Door\""),
                      std::string::npos);
        } else {
            EXPECT_TRUE(ErrorCapture::Warnings().empty());
        }
    }
    QTask_Delete(p);
    QTask_DeleteEvent(eAsk);
    QTask_DeleteEventNoContext(eTick);
}

TEST_F(TaskEventTest, ContextReachesHandlersAndTypesTriggerWithoutATask) {
    uint16 eAsk = QTask_NewQTaskEvent(0, "Ask");
    uint16 a = NewType("A"), b = NewType("B", a), c = NewType("C");
    QTask_LinkQTaskEventHandler(a, eAsk, LogContext, __FILE__, __LINE__);
    // A chain in which tasks with and without a handler alternate: r and q are of type C and have
    // none, p is an A, and leaf is a B that inherits from A.
    QTask* r = New(nullptr, c, "r");
    QTask* p = New(r, a, "p");
    QTask* q = New(p, c, "q");
    QTask* leaf = New(q, b, "leaf");
    QTask_TriggerQTaskEvent(leaf, eAsk, (void*)"direct");
    QTask_TriggerParentEvent(q, eAsk, (void*)"up");  // nearest ancestor with a handler: p
    QTask_TriggerParentEvent(r, eAsk, (void*)"root");  // a root task: nothing
    QTaskType_TriggerEventOnDerived(a, eAsk, (void*)"derived");  // A and B, null task
    // The handler comes from the type named, the task is just handed on to it. In the derived
    // trigger above there is no task, which TagOf shows as "?".
    QTaskType_TriggerEvent(leaf, a, eAsk, (void*)"through A");
    // The walk meets r, p, q and leaf, but only leaf is a B. p is passed over although its type
    // has the same handler.
    QTask_TriggerEventOnTypeRecursive(r, eAsk, b, (void*)"only B");
    EXPECT_EQ(JoinLog(), "leaf:direct p:up ?:derived ?:derived leaf:through A leaf:only B");
    QTask_Delete(r);
    QTask_DeleteEvent(eAsk);
}

TEST_F(TaskEventTest, RecursiveTriggerVisitsEachTaskBeforeItsChildren) {
    uint16 a = NewType("A");
    QTask_LinkQTaskEventHandlerNoContext(a, QTASK_EVENT_RUN, LogAndAct, __FILE__, __LINE__);
    QTask* r = New(nullptr, a, "r");
    QTask* x = New(r, a, "x");
    New(x, a, "1");
    New(x, a, "2");
    QTask* y = New(r, a, "y");
    New(y, a, "3");
    EXPECT_EQ(RunWith(r), "r x 1 2 y 3");
    HandlerLog().clear();
    // Leaves out r itself but goes down to all levels below it, whereas the each-child trigger
    // further down stops at the direct children x and y.
    QTask_TriggerEventOnChildrenNoContext(r, QTASK_EVENT_RUN);
    EXPECT_EQ(JoinLog(), "x 1 2 y 3");
    HandlerLog().clear();
    QTask_TriggerOptionalEventOnEachChildNoContext(r, QTASK_EVENT_RUN);
    EXPECT_EQ(JoinLog(), "x y");

    // A task that deletes itself in its Run gets no descent; its siblings still run.
    HandlerAction() = [&](QTask* t) {
        // Deleting x takes 1 and 2 with it, so they must not be visited: the walk goes from x
        // straight to y and then 3.
        if (TagOf(t) == "x") QTask_Delete(t);
    };
    EXPECT_EQ(RunWith(r), "r x y 3");
    // A root task that deletes itself ends the walk.
    HandlerAction() = [&](QTask* t) {
        if (t == r) QTask_Delete(t);
    };
    EXPECT_EQ(RunWith(r), "r");
    // The handler deleted r and with it the whole tree, so this test ends without a QTask_Delete
    // of its own; r is a dangling pointer by now.
    EXPECT_EQ(QTask_GetNumberOfQTasks(), 0);
    EXPECT_TRUE(QTask_IsProtectedStackEmpty());
}

// The handler of child A acts on the walk over A, B, C.
TEST_F(TaskEventTest, WalkOverChildrenSurvivesDeletions) {
    uint16 a = NewType("A");
    QTask_LinkQTaskEventHandlerNoContext(a, QTASK_EVENT_RUN, LogAndAct, __FILE__, __LINE__);
    // zExpected is the order in which handlers run, zLeft the children of P afterwards. The cases
    // rest on one rule: the next sibling is pushed on the protected stack before a handler is
    // called, and a deletion moves that slot on.
    struct Case {
        const char* zAction;
        const char* zExpected;
        const char* zLeft;
    } atCase[] = {
        {"delete next", "A C", "AC"},
        {"delete self", "A B C", "BC"},
        {"delete parent", "A", ""},
        {"append", "A B C D", "ABCD"},
        {"append at last", "A B C", "ABCD"},
        {"move next away", "A B", "AC"},
    };
    for (const Case& tCase : atCase) {
        SCOPED_TRACE(tCase.zAction);
        QTask* p = New(nullptr, a, "P");
        QTask* other = New(nullptr, a, "O");
        QTask* ta = New(p, a, "A");
        QTask* tb = New(p, a, "B");
        QTask* tc = New(p, a, "C");
        // Held as a std::string so that the comparisons in the handler compare text and not
        // pointers.
        std::string zAction = tCase.zAction;
        HandlerAction() = [&](QTask* t) {
            // B is already in the slot when A deletes it. The slot moves on to C, which gives "A
            // C".
            if (zAction == "delete next" && t == ta) QTask_Delete(tb);
            if (zAction == "delete self" && t == ta) QTask_Delete(ta);
            // All the siblings go with P, so the slot runs out to null and the walk ends after A.
            if (zAction == "delete parent" && t == ta) QTask_Delete(p);
            // While A runs, only B is in the slot. C's next sibling is looked up later, when D is
            // already linked, so D is visited too.
            if (zAction == "append" && t == ta) New(p, a, "D");
            // Here D comes too late: the null after C was pushed before C's handler ran, so D
            // becomes a child but is not visited.
            if (zAction == "append at last" && t == tc) New(p, a, "D");
            // A sibling moved elsewhere after being pushed is still visited; the walk then goes on
            // along its new list of siblings (where it is the last).
            if (zAction == "move next away" && t == ta) QTask_ChangeParent(tb, other);
        };
        HandlerLog().clear();
        QTask_TriggerOptionalEventOnEachChildNoContext(p, QTASK_EVENT_RUN);
        EXPECT_EQ(JoinLog(), tCase.zExpected);
        EXPECT_TRUE(QTask_IsProtectedStackEmpty());
        // The action refers to locals of this round, so it is taken away before they die and
        // before the next round makes new ones.
        HandlerAction() = nullptr;
        // In that case P and its children are already gone, and neither may be touched again.
        if (zAction != "delete parent") {
            EXPECT_EQ(Children(p), tCase.zLeft);
            QTask_Delete(p);
        }
        QTask_Delete(other);
        EXPECT_EQ(QTask_GetNumberOfQTasks(), 0);
    }
}

TEST_F(TaskEventTest, ProtectedStackHoldsSixtyFourSlots) {
    uint16 a = NewType("A");
    QTask_LinkQTaskEventHandlerNoContext(a, QTASK_EVENT_RUN, LogRun, __FILE__, __LINE__);
    // A chain of 32 tasks uses 1 + 2 x 31 = 63 slots; one more level needs 65.
    QTask* r = New(nullptr, a, "r");
    QTask* t = r;
    // Starts at 1 because r is already the first of the 32 tasks.
    for (int i = 1; i < 32; i++) t = New(t, a, "c");
    QTask_TriggerEventRecursiveNoContext(r, QTASK_EVENT_RUN);
    EXPECT_EQ(HandlerLog().size(), 32u);
    // The 33rd level: 1 + 2 x 32 = 65 slots, one more than there are. The fatal error leaves the
    // walk halfway with its slots still taken, so they have to be popped before the stack can be
    // tested by itself.
    New(t, a, "deep");
    EXPECT_THROW(QTask_TriggerEventRecursiveNoContext(r, QTASK_EVENT_RUN), ErrorExit);
    while (!QTask_IsProtectedStackEmpty()) QTask_PopProtectedQTask();
    EXPECT_THROW(QTask_PopProtectedQTask(), ErrorExit);
    // Null is a valid entry and takes a slot like a task does, so the stack is full after exactly
    // this many pushes and the next one is fatal.
    for (int i = 0; i < QTASK_PROTECTED_STACK_SIZE; i++) QTask_PushProtectedQTask(nullptr);
    EXPECT_THROW(QTask_PushProtectedQTask(nullptr), ErrorExit);
    while (!QTask_IsProtectedStackEmpty()) QTask_PopProtectedQTask();
    QTask_Delete(r);
}

TEST_F(TaskEventTest, DeletionAdvancesEverySlotHoldingTheTask) {
    uint16 a = NewType("A");
    QTask* p = New(nullptr, a, "P");
    QTask* x = New(p, a, "X");
    QTask* y = New(p, a, "Y");
    QTask_PushProtectedQTask(x);
    QTask_PushProtectedQTask(y);
    QTask_PushProtectedQTask(x);
    // The slots hold x, y, x from the bottom up. Both x slots move on to the next sibling, so all
    // three now hold y; moving just the topmost would leave a dangling pointer at the bottom.
    QTask_Delete(x);
    EXPECT_EQ(QTask_PopProtectedQTask(), y);
    EXPECT_EQ(QTask_GetTopProtectedQTask(), y);
    // y is the last child, so the two slots still on the stack become null. They stay on the stack
    // and have to be popped.
    QTask_Delete(y);
    EXPECT_EQ(QTask_PopProtectedQTask(), nullptr);
    EXPECT_EQ(QTask_PopProtectedQTask(), nullptr);
    QTask_Delete(p);
}

// A kept event is found again when its id was freed and taken by another event, and in a later
// start of the task system, where its old id means something else; found only, it is gone when deleted.
TEST_F(TaskEventTest, AKeptEventNamesItselfAfterItsDeletionAndInALaterStart) {
    static QTaskKeptEvent tKept;
    const uint16 e = QTask_GetKeptEvent(&tKept, 0, "KeptEvent", 1);
    // Asking again while the event exists returns the same id and makes no second event.
    EXPECT_EQ(QTask_GetKeptEvent(&tKept, 0, "KeptEvent", 1), e);
    QTask_DeleteEvent(e);
    const uint16 eOther = QTask_NewQTaskEvent(0, "Other");
    // The rest depends on this: Other must sit on the very id that tKept remembers, or the next
    // call would not show that a remembered id is checked before it is used.
    ASSERT_EQ(eOther, e);
    const uint16 eAgain = QTask_GetKeptEvent(&tKept, 0, "KeptEvent", 1);
    EXPECT_NE(eAgain, eOther);
    EXPECT_STREQ(QTask_GetEventName(eAgain), "KeptEvent");
    QTask_DeleteEvent(eAgain);
    QTask_DeleteEvent(eOther);
    QTask_Exit();
    QTask_Init();
    // Made before the kept event is asked for, so it takes the lowest free id of the new start and
    // KeptEvent has to end up on another.
    const uint16 eFirst = QTask_NewQTaskEvent(0, "FirstOfTheNewStart");
    const uint16 eLater = QTask_GetKeptEvent(&tKept, 0, "KeptEvent", 1);
    EXPECT_NE(eLater, eFirst);
    EXPECT_STREQ(QTask_GetEventName(eLater), "KeptEvent");
    QTask_DeleteEvent(eLater);
    // Finding does not create: with the event deleted it answers -1, where QTask_GetKeptEvent
    // would make the event anew.
    EXPECT_EQ(QTask_FindKeptEvent(&tKept, "KeptEvent", 1), -1);
    QTask_DeleteEvent(eFirst);
}
