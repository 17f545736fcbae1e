// The task system: every object of a running game is a task, a record of a registered task type
// that sits in one tree of tasks and reacts to events through one dense handler table indexed by
// [event][type]. Types have single inheritance; a type's handler for an event is its own if it
// linked one, else its base's. Main thread only.
//
// Records. A task type (QTaskType_New) has a name, a base type, an instance size and optionally a
// memory pool of its own; the root of every hierarchy is the base type "QTask". A task is a QTask
// record followed by its type's fields, linked into its parent's list of children. An event is a
// number with a name and an owner type; an event either carries a context pointer or not, and the
// two kinds have separate handler tables. A task reference (QTaskRef) is a small pooled record that
// points to a task and is cleared when the task goes, so a module can hold on to a task it does not
// own; groups and property bits mark types for fast filtering.
//
// Life cycle. QTask_Init creates the base type and the fixed events; modules then register their
// types and named events and link their handlers (a table of rows per type, or one call each),
// in the order of the engine's registration hubs (a derived type after its base). QTask_New
// allocates a task, links it under its parent and sends it Create; the Flow's tick sends Run down
// the tree; QTask_Delete sends the task PrepareDelete, deletes its children (last first), sends it
// Delete, clears the references that point to it and frees it. Types and events are deleted in
// the reverse order of their registration, and QTask_Exit takes down what QTask_Init made. The
// checking flavour (Q_CHECKING) keeps a table of live tasks, so the layout of QTask differs
// between the flavours: a program links one flavour only.
#pragma once

#include "base/list.h"
#include "base/qtypes.h"

// ---- limits ---------------------------------------------------------------------------------
#define QTASK_MAX_QTASK_TYPES 511
// No type: the base of a root type, and the result of a failed lookup.
#define QTASK_TYPE_UNDEFINED (QTASK_MAX_QTASK_TYPES + 1)
// Live tasks the checking flavour can track at once.
#define QTASK_MAX_QTASKS 8000
#define QTASK_MAX_EVENTS 511
// Ids below this are fixed ids that modules define by number; named events get the ids above.
#define QTASK_FIRST_NAMED_EVENT 32
// Depth of the protected-iteration stack.
#define QTASK_PROTECTED_STACK_SIZE 64
// Capacity of the task-reference pool.
#define QTASK_MAX_QTASKREFS 8064
// Group bit that every type carries.
#define QTASK_GROUP_ALWAYS (1u << 29)
// Property bit that every type carries.
#define QTASK_PROPERTY_ALWAYS 15
#define QTASK_NO_PROPERTY_BIT 255

// ---- fixed event ids ------------------------------------------------------------------------
// 0-4 belong to the task system; the object, collision and camera-cube modules define the others
// under these numbers when they register.
enum {
    QTASK_EVENT_CREATE = 0,          // context: the creator's pxContext
    QTASK_EVENT_RUN = 1,             // no context
    QTASK_EVENT_DELETE = 2,          // no context
    QTASK_EVENT_PREPAREDELETE = 3,   // no context
    QTASK_EVENT_PARENTCHANGED = 4,   // context: QTask** holding the old parent
    QTASK_EVENT_ENTER = 5,
    QTASK_EVENT_LEAVE = 6,
    QTASK_EVENT_SETPOSITION = 7,
    QTASK_EVENT_GETCAMERATARGET = 8,
    QTASK_EVENT_LINEOFSIGHT = 9,
    QTASK_EVENT_TRACELINES = 10,
    QTASK_EVENT_GETNEXTZ = 11,
    QTASK_EVENT_GETMATERIAL = 12,
    QTASK_EVENT_COLLISIONEVAL = 13,
    QTASK_EVENT_MODIFYGROUNDMATERIAL = 14,
    QTASK_EVENT_ENTERIMMEDIATELY = 15,
    QTASK_EVENT_LEAVEIMMEDIATELY = 16,
    QTASK_EVENT_ENTERCAMERACUBE = 17,
    QTASK_EVENT_LEAVECAMERACUBE = 18,
};

// ---- records --------------------------------------------------------------------------------
// Base record of every task; a type's instance is this record followed by the type's own fields.
// The fields a walk over the tree reads (the link, the parent, the type, the head of the
// children) come first, so that visiting a task touches one cache line.
struct QTask {
    Node tNode;            // link in the parent's children
    QTask* ptParent;       // null for a root task
    uint16 eQTaskType;
    uint8 isFromMemPool;   // memory came from the type's pool (else from Mem_Alloc)
#if Q_CHECKING
    int32 nLiveIndex;      // entry in the live-task table
#endif
    List tQTaskChildren;   // the children, in order
    List tQTaskRefList;    // the QTaskRefs that point to this task
};

// What QTaskType_Enumerate hands its callback.
struct QTaskTypeInfo {
    const char* zName;
    int32 nSize;
    uint16 eBaseQTaskType;
    uint16 eQTaskType;
};

// What QTask_EnumerateQTaskEvents hands its callback.
struct QTaskEventInfo {
    const char* zName;
    uint16 eQTaskEvent;
};

typedef void (*QTaskEventHandler)(QTask* ptQTask, void* pxContext);
typedef void (*QTaskEventHandlerNoContext)(QTask* ptQTask);
typedef void (*QTaskTypeEnumCallback)(const QTaskTypeInfo* ptInfo, void* pxUser);
typedef void (*QTaskEventEnumCallback)(const QTaskEventInfo* ptInfo, void* pxUser);
typedef void (*QTaskTraceCallback)(QTask* ptQTask, uint16 eQTaskEvent, void* pxUser);

// ---- start and end --------------------------------------------------------------------------
// Empties every table, creates type "QTask" (id 0), defines events 0-4, the reference pool and
// the event "QTaskNotDeallocated".
void QTask_Init(void);
// Frees the reference pool and the task system's own events and type; the checking flavour first
// reports every reference, task, type, event and group bit still held.
void QTask_Exit(void);

// ---- type registry --------------------------------------------------------------------------
// A new type of instance size nSize (the QTask record included, at least the base's size) derived
// from eBaseQTaskType (or QTASK_TYPE_UNDEFINED). nPoolBlocks > 0 gives it a fixed instance pool;
// instances beyond it come from the heap. isInheritMemPool must be 0. Fatal when 511 types exist.
uint16 QTaskType_New(const char* zName, int32 nSize, uint16 eBaseQTaskType, int32 nPoolBlocks, int isInheritMemPool);
// Frees the id and its pool; live tasks of the type are not looked for.
void QTaskType_Delete(uint16 eQTaskType);
// First used type of that exact name, or QTASK_TYPE_UNDEFINED.
uint16 QTaskType_Find(const char* zName);
// The same; a missing (or, checking flavour, doubled) name is fatal.
uint16 QTaskType_FindOrFail(const char* zName);
const char* QTaskType_GetName(uint16 eQTaskType);
// False for any id outside 0-510.
int QTaskType_IsUsed(uint16 eQTaskType);
// Calls pfCallback for every used type in id order (when not null); returns their number.
int32 QTaskType_Enumerate(QTaskTypeEnumCallback pfCallback, void* pxUser);
// True when eQTaskType is eBaseQTaskType or has it on its chain of bases.
int QTask_IsQTaskTypeDerived(uint16 eQTaskType, uint16 eBaseQTaskType);
// Id of "QTask".
uint16 QTask_GetBaseType(void);
// The base of a type, QTASK_TYPE_UNDEFINED for a root type.
uint16 QTaskType_GetBase(uint16 eQTaskType);
int32 QTaskType_GetSize(uint16 eQTaskType);

// ---- tasks ----------------------------------------------------------------------------------
// A new zeroed task, the last (QTask_New) or first (QTask_NewFirst) child of ptParent (or a root
// task), after its Create handler has run with pxContext. zFile/nLine name the creating line.
QTask* QTask_New(QTask* ptParent, uint16 eQTaskType, void* pxContext, const char* zFile, int32 nLine);
QTask* QTask_NewFirst(QTask* ptParent, uint16 eQTaskType, void* pxContext, const char* zFile, int32 nLine);
// Deletes the task and its subtree: PrepareDelete, the children last first, Delete, references
// cleared, unlinked, freed. Null is ignored.
void QTask_Delete(QTask* ptQTask);
// Deletes every child subtree (last first) and keeps the task.
void QTask_DeleteChildren(QTask* ptQTask);
// Moves the task to the end of the new parent's children (null: a root task); ParentChanged is
// sent with the old parent only when the parent really changes.
void QTask_ChangeParent(QTask* ptQTask, QTask* ptNewParent);
// Moves ptQTaskToInsert right in front of / behind ptQTask, under ptQTask's parent.
void QTask_InsertBefore(QTask* ptQTaskToInsert, QTask* ptQTask);
void QTask_InsertAfter(QTask* ptQTaskToInsert, QTask* ptQTask);
// Unlinks from the parent's children and clears the parent; no event.
void QTask_Detach(QTask* ptQTask);
// Unlinks from the parent's children when there is a parent; the parent pointer stays.
void QTask_Unlink(QTask* ptQTask);

inline QTask* QTask_GetParent(QTask* ptQTask) { return ptQTask->ptParent; }
inline uint16 QTask_GetType(const QTask* ptQTask) { return ptQTask->eQTaskType; }
// First / last child, null when there is none. The ends of a list are recognised by the
// addresses of its sentinels, so no neighbouring task is read to find them.
inline QTask* QTask_GetFirstChild(QTask* ptQTask) {
    List* ptList = &ptQTask->tQTaskChildren;
    return ptList->ptHead == List_TailSentinel(ptList) ? nullptr : (QTask*)ptList->ptHead;
}
inline QTask* QTask_GetLastChild(QTask* ptQTask) {
    List* ptList = &ptQTask->tQTaskChildren;
    return ptList->ptTail == List_HeadSentinel(ptList) ? nullptr : (QTask*)ptList->ptTail;
}
// Next / previous sibling; null at the end, for a root task and for an unlinked task.
inline QTask* QTask_GetNextSibling(QTask* ptQTask) {
    Node* ptNext = ptQTask->tNode.ptNext;
    if (!ptNext || !ptQTask->ptParent || ptNext == List_TailSentinel(&ptQTask->ptParent->tQTaskChildren)) return nullptr;
    return (QTask*)ptNext;
}
inline QTask* QTask_GetPrevSibling(QTask* ptQTask) {
    Node* ptPrev = ptQTask->tNode.ptPrev;
    if (!ptPrev || !ptQTask->ptParent || ptPrev == List_HeadSentinel(&ptQTask->ptParent->tQTaskChildren)) return nullptr;
    return (QTask*)ptPrev;
}

// Lookups by exact type; null when there is none.
QTask* QTask_GetFirstChildOfType(QTask* ptQTask, uint16 eQTaskType);
QTask* QTask_GetLastChildOfType(QTask* ptQTask, uint16 eQTaskType);
QTask* QTask_GetNextSiblingOfType(QTask* ptQTask, uint16 eQTaskType);
QTask* QTask_GetPrevSiblingOfType(QTask* ptQTask, uint16 eQTaskType);
// Nearest ancestor (from the parent up) of exactly / derived from the type.
QTask* QTask_GetParentOfType(QTask* ptQTask, uint16 eQTaskType);
QTask* QTask_GetParentDerivedFrom(QTask* ptQTask, uint16 eQTaskType);

// Live tasks now / at the peak.
int32 QTask_GetNumberOfQTasks(void);
int32 QTask_GetMaxNumberOfQTasks(void);
// Validity hook called on entry by most operations; does nothing.
inline void QTask_Check(const QTask* ptQTask) { (void)ptQTask; }

// Debug listings through Error_Debug. The memory report exists in the checking flavour only.
void QTask_PrintMemoryUsage(void);
// The task and its subtree; null lists every live root task (checking flavour).
void QTask_PrintQTaskTree(QTask* ptQTask, int32 nLevel);
// The types derived from eBaseQTaskType (QTASK_TYPE_UNDEFINED: the root types), sorted by name.
void QTask_PrintQTaskTypeTree(uint16 eBaseQTaskType, int32 nLevel);

// Per-type statistics of the checking flavour (all 0 in the game flavour).
int32 QTaskType_GetTasksNow(uint16 eQTaskType);
int32 QTaskType_GetTasksMax(uint16 eQTaskType);

// ---- events ---------------------------------------------------------------------------------
// Define a fixed id 0-31 (it must be free), with or without context. zName is not copied.
void QTask_DefineEvent(uint16 eOwnerType, uint16 eQTaskEvent, const char* zName);
void QTask_DefineEventNoContext(uint16 eOwnerType, uint16 eQTaskEvent, const char* zName);
// The lowest free id from 32; fatal "Unable to allocate event" when none is left.
uint16 QTask_NewQTaskEvent(uint16 eOwnerType, const char* zName);
uint16 QTask_NewQTaskEventNoContext(uint16 eOwnerType, const char* zName);
// Frees a defined id; its handler entries stay as they are.
void QTask_DeleteEvent(uint16 eQTaskEvent);
void QTask_DeleteEventNoContext(uint16 eQTaskEvent);
const char* QTask_GetEventName(uint16 eQTaskEvent);
const char* QTask_GetEventNameNoContext(uint16 eQTaskEvent);
int QTask_IsQTaskEventContext(uint16 eQTaskEvent);
int QTask_IsQTaskEventDefined(uint16 eQTaskEvent);
// The defined event of that name and form (with or without context); -1 when there is none.
int32 QTask_FindEvent(const char* zName, int isContext);
// An event a module makes on first use and keeps: QTask_GetKeptEvent answers the kept id while it
// still names zName in this life of the task system, else the defined event of that name and form,
// else a new one. A kept id never outlives QTask_Exit or the event's deletion, so a later start
// never triggers an id that by then means another event.
struct QTaskKeptEvent {
    uint16 eQTaskEvent = QTASK_MAX_EVENTS;
    uint32 nLife = 0;
};
uint16 QTask_GetKeptEvent(QTaskKeptEvent* ptKept, uint16 eOwnerType, const char* zName, int isContext);
// The same without making it: the kept or defined event of that name and form, -1 when none.
int32 QTask_FindKeptEvent(QTaskKeptEvent* ptKept, const char* zName, int isContext);
// The number of QTask_Init calls so far (the task system's life).
uint32 QTask_GetLife(void);
// Calls pfCallback for every defined event in id order (when not null); returns their number.
int32 QTask_EnumerateQTaskEvents(QTaskEventEnumCallback pfCallback, void* pxUser);
// Defined events now / at the peak.
int32 QTask_GetNumberOfQTaskEvents(void);
int32 QTask_GetMaxNumberOfQTaskEvents(void);

// ---- handlers -------------------------------------------------------------------------------
// Links the handler for the type and every derived type that has no handler of its own for the
// event, now or when created later. zFile/nLine name the caller in messages.
void QTask_LinkQTaskEventHandler(uint16 eQTaskType, uint16 eQTaskEvent, QTaskEventHandler pfHandler,
                                 const char* zFile, int32 nLine);
void QTask_LinkQTaskEventHandlerNoContext(uint16 eQTaskType, uint16 eQTaskEventNoContext,
                                          QTaskEventHandlerNoContext pfHandler, const char* zFile, int32 nLine);
// One row of a type's handler table: an event and the handler the type gives it. The constructor
// takes the form from the handler's type, so a row reads {eQTaskEvent, pfHandler} for either kind
// of event (a bare nullptr has no form and does not compile; a null handler variable has one).
struct QTaskHandlerRow {
    uint16 eQTaskEvent;
    uint8 isContext;                                // which of the two handlers the row holds
    QTaskEventHandler pfHandler;                    // with context
    QTaskEventHandlerNoContext pfHandlerNoContext;  // without context
    constexpr QTaskHandlerRow(uint16 eEvent, QTaskEventHandler pf)
        : eQTaskEvent(eEvent), isContext(1), pfHandler(pf), pfHandlerNoContext(nullptr) {}
    constexpr QTaskHandlerRow(uint16 eEvent, QTaskEventHandlerNoContext pf)
        : eQTaskEvent(eEvent), isContext(0), pfHandler(nullptr), pfHandlerNoContext(pf) {}
};
// Links each row in order, exactly as the matching QTask_LinkQTaskEventHandler[NoContext] call
// would (same inheritance, same refusals, zFile/nLine naming this call in messages).
void QTask_LinkHandlers(uint16 eQTaskType, const QTaskHandlerRow* ptRows, int32 nRows, const char* zFile, int32 nLine);
// The same for a local array of rows, naming the calling line.
#define QTASK_LINK_HANDLERS(eQTaskType, atRows) \
    QTask_LinkHandlers(eQTaskType, atRows, (int32)Q_ARRAYSIZE(atRows), __FILE__, __LINE__)
// The table entry, null when none.
QTaskEventHandler QTask_GetQTaskEventHandler(uint16 eQTaskType, uint16 eQTaskEvent);
QTaskEventHandlerNoContext QTask_GetQTaskEventHandlerNoContext(uint16 eQTaskType, uint16 eQTaskEvent);
// Number of link operations so far.
int32 QTask_GetNumberOfHandlers(void);

// ---- triggers -------------------------------------------------------------------------------
// On the task through its type's handler; a missing handler is a warning (context form) or
// fatal (form without context).
void QTask_TriggerQTaskEvent(QTask* ptQTask, uint16 eQTaskEvent, void* pxContext);
void QTask_TriggerQTaskEventNoContext(QTask* ptQTask, uint16 eQTaskEvent);
// The same; a missing handler is skipped.
void QTask_TriggerOptionalQTaskEvent(QTask* ptQTask, uint16 eQTaskEvent, void* pxContext);
void QTask_TriggerOptionalQTaskEventNoContext(QTask* ptQTask, uint16 eQTaskEvent);
// ptQTask (may be null) through the handler of the given type; missing is fatal.
void QTaskType_TriggerEvent(QTask* ptQTask, uint16 eQTaskType, uint16 eQTaskEvent, void* pxContext);
void QTaskType_TriggerEventNoContext(QTask* ptQTask, uint16 eQTaskType, uint16 eQTaskEvent);
// The type's handler with a null task; missing is skipped.
void QTaskType_TriggerOptionalEvent(uint16 eQTaskType, uint16 eQTaskEvent, void* pxContext);
void QTaskType_TriggerOptionalEventNoContext(uint16 eQTaskType, uint16 eQTaskEvent);
// Every used type (id order) that is or derives from eQTaskType and has a handler, null task.
void QTaskType_TriggerEventOnDerived(uint16 eQTaskType, uint16 eQTaskEvent, void* pxContext);
void QTaskType_TriggerEventOnDerivedNoContext(uint16 eQTaskType, uint16 eQTaskEvent);
// From a handler of eQTaskType: the inherited behaviour, the handler of eQTaskType's base.
void QTask_CallBaseHandler(QTask* ptQTask, uint16 eQTaskType, uint16 eQTaskEvent, void* pxContext);
void QTask_CallBaseHandlerNoContext(QTask* ptQTask, uint16 eQTaskType, uint16 eQTaskEvent);
// The nearest ancestor (from the parent up) whose type has a handler; nothing when none has.
void QTask_TriggerParentEvent(QTask* ptQTask, uint16 eQTaskEvent, void* pxContext);
void QTask_TriggerParentEventNoContext(QTask* ptQTask, uint16 eQTaskEvent);
// Each direct child, first to last, protected against deletions; missing skipped / fatal.
void QTask_TriggerOptionalEventOnEachChild(QTask* ptQTask, uint16 eQTaskEvent, void* pxContext);
void QTask_TriggerOptionalEventOnEachChildNoContext(QTask* ptQTask, uint16 eQTaskEvent);
void QTask_TriggerEventOnEachChild(QTask* ptQTask, uint16 eQTaskEvent, void* pxContext);
void QTask_TriggerEventOnEachChildNoContext(QTask* ptQTask, uint16 eQTaskEvent);
// The task, then its subtree depth first (each task before its children), protected; a task
// deleted by its own handler is not descended into. Missing handlers are skipped.
void QTask_TriggerEventRecursive(QTask* ptQTask, uint16 eQTaskEvent, void* pxContext);
void QTask_TriggerEventRecursiveNoContext(QTask* ptQTask, uint16 eQTaskEvent);
// The recursive trigger on each direct child.
void QTask_TriggerEventOnChildren(QTask* ptQTask, uint16 eQTaskEvent, void* pxContext);
void QTask_TriggerEventOnChildrenNoContext(QTask* ptQTask, uint16 eQTaskEvent);
// The recursive walk, sending only to tasks of exactly eQTaskType.
void QTask_TriggerEventOnTypeRecursive(QTask* ptQTask, uint16 eQTaskEvent, uint16 eQTaskType, void* pxContext);

// One trace callback, called before every handler of the single-task triggers (checking flavour).
void QTask_SetEventTraceCallback(QTaskTraceCallback pfTrace, void* pxUser);
void QTask_ClearEventTraceCallback(void);

// ---- protected-iteration stack --------------------------------------------------------------
// A walk over a list of tasks pushes the next task before it sends an event to the current one;
// QTask_Delete advances every slot that holds the task it deletes to that task's next sibling.
void QTask_PushProtectedQTask(QTask* ptQTask);
// The slot's current content (possibly advanced by deletions).
QTask* QTask_PopProtectedQTask(void);
QTask* QTask_GetTopProtectedQTask(void);
int QTask_IsProtectedStackEmpty(void);
void QTask_AdvanceProtectedQTask(QTask* ptQTask);

// ---- references ------------------------------------------------------------------------------
// A weak pointer to a task: reads null once the task is deleted. The holder frees it exactly once
// with QReference_Delete / QReference_DeleteAndClear on &QTask_tQTaskRefMemPool.
struct QReference;
typedef QReference QTaskRef;
struct MemPool;
// A new reference to ptQTask (null for a null task); zFile/nLine name the holder in leak reports.
QTaskRef* QTaskRef_New(QTask* ptQTask, const char* zFile, int32 nLine);
// Deletes the task if it still exists, then frees the reference and clears *pptQTaskRef.
void QTaskRef_DeleteTask(QTaskRef** pptQTaskRef);
// Re-points an existing reference at ptQTask (not null).
void QTaskRef_Set(QTaskRef* ptQTaskRef, QTask* ptQTask);
// The pool every task reference comes from (fixed, QTASK_MAX_QTASKREFS references).
extern MemPool QTask_tQTaskRefMemPool;

// ---- property bits ---------------------------------------------------------------------------
// Bit i of a type's properties (i < 15) is set exactly when an event is bound to bit i and the
// type has a handler for it; bit 15 is always set.
// Binds the event to a fixed bit 0-11, which must be free.
void QTask_SetPropertyBit(uint16 eQTaskEvent, int32 nBit);
// Binds the event to the lowest free bit of 12-14 and returns it.
int32 QTask_AllocPropertyBit(uint16 eQTaskEvent);
// Unbinds the event's bit.
void QTask_FreePropertyBit(uint16 eQTaskEvent);
// The bit bound to the event, QTASK_NO_PROPERTY_BIT when none.
int32 QTask_GetPropertyBit(uint16 eQTaskEvent);
// Stored properties of a type, and the same computed afresh from the handler table.
uint16 QTask_GetProperties(uint16 eQTaskType);
uint16 QTask_GetPropertiesStaticFn(uint16 eQTaskType);
void QTask_UpdateProperties(void);

// ---- groups ----------------------------------------------------------------------------------
// The lowest free group bit as a mask, recorded as taken (0 when all 32 are taken).
uint32 QTask_AllocQTaskGroup(void);
// Records bits as taken (they must be free) / free (they must be taken).
void QTask_AllocGroupBits(uint32 bGroupBits);
void QTask_FreeGroupBits(uint32 bGroupBits);
// Sets a type's group bits (bit 29 is always added) / reads them.
void QTaskType_SetGroup(uint16 eQTaskType, uint32 bGroupBits);
uint32 QTaskType_GetGroup(uint16 eQTaskType);
