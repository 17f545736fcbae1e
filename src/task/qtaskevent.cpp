// Task events and the handler table: the event registry, the [type][event] table of handlers with
// its inheritance rule, every way of sending an event (one task, a type, the parent, each child,
// a whole subtree) and the protected-iteration stack that lets those walks survive deletions.
// Inheritance is resolved when handlers are linked and types created, never when an event is
// sent: dispatch is one table access and an indirect call, and no walk allocates.
#include <cstring>

#include "base/error.h"
#include "base/mem.h"
#include "base/warninglog.h"
#include "task/qtaskprivate.h"

QTaskEventType QTask_atQTaskEventType[QTASK_MAX_EVENTS];
// By type first: a new type fills one row of its own instead of touching every page of the table.
QTaskHandlerAny QTask_apfHandler[QTASK_MAX_QTASK_TYPES][QTASK_MAX_EVENTS];
// Set where the type linked the handler itself, clear where it came from its base.
static uint8 QTask_aisOwnHandler[QTASK_MAX_QTASK_TYPES][QTASK_MAX_EVENTS];

static int32 QTask_nQTaskEventType;
static int32 QTask_nMaxQTaskEventType;
static int32 QTask_nHandlers;
// Nesting of the link operations, one per handler form: depth 1 is the caller's own type.
static int32 QTask_anLinkDepth[2];

static QTaskTraceCallback QTask_pfTrace;
static void* QTask_pxTraceUser;
static int QTask_isTypeTreeListed;

static QTask* QTask_aptProtectedQTask[QTASK_PROTECTED_STACK_SIZE];
static int32 QTask_nProtectedQTaskStackOffset;

// The tables start zeroed in static storage: the first reset of the process has nothing to clear,
// and skipping it spares the start of a program touching every page of the handler table.
static int QTask_isTablesUsed;

void QTaskEvent_Reset(void) {
    if (QTask_isTablesUsed) {
        memset(QTask_atQTaskEventType, 0, sizeof(QTask_atQTaskEventType));
        memset(QTask_apfHandler, 0, sizeof(QTask_apfHandler));
        memset(QTask_aisOwnHandler, 0, sizeof(QTask_aisOwnHandler));
    }
    QTask_isTablesUsed = 1;
    QTask_nQTaskEventType = QTask_nMaxQTaskEventType = 0;
    QTask_nHandlers = 0;
    QTask_anLinkDepth[0] = QTask_anLinkDepth[1] = 0;
    QTask_pfTrace = nullptr;
    QTask_pxTraceUser = nullptr;
    QTask_isTypeTreeListed = 0;
    QTask_nProtectedQTaskStackOffset = 0;
}

static const char* QTaskEvent_NameOrEmpty(uint16 eQTaskEvent) {
    const char* zName = QTaskEvent_IsInRange(eQTaskEvent) ? QTask_atQTaskEventType[eQTaskEvent].zName : nullptr;
    return zName ? zName : "";
}

/*
=====================================================================
EVENT REGISTRY
=====================================================================
*/

static void QTaskEvent_Store(uint16 eOwnerType, uint16 eQTaskEvent, const char* zName, int isContext) {
    QTaskEventType* ptEvent = &QTask_atQTaskEventType[eQTaskEvent];
    ptEvent->eOwnerType = eOwnerType;
    ptEvent->isUsed = 1;
    ptEvent->isContext = (uint8)isContext;
    ptEvent->isContextUsed = 0;
    ptEvent->isTriggered = 0;
    ptEvent->zName = zName;
    QTask_nQTaskEventType++;
    if (QTask_nQTaskEventType > QTask_nMaxQTaskEventType) QTask_nMaxQTaskEventType = QTask_nQTaskEventType;
}

static void QTaskEvent_DefineFixed(uint16 eOwnerType, uint16 eQTaskEvent, const char* zName, int isContext) {
    QCHECK(eQTaskEvent < QTASK_FIRST_NAMED_EVENT, "QTask_DefineEvent: fixed event id out of range (value = %d)",
           (int)eQTaskEvent);
    QASSERT_TEXT(!QTask_atQTaskEventType[eQTaskEvent].isUsed, "QTask_DefineEvent: event %d already defined",
                 (int)eQTaskEvent);
    QTaskEvent_Store(eOwnerType, eQTaskEvent, zName, isContext);
}

static uint16 QTaskEvent_NewNamed(uint16 eOwnerType, const char* zName, int isContext) {
    uint16 eQTaskEvent = QTASK_FIRST_NAMED_EVENT;
    while (eQTaskEvent < QTASK_MAX_EVENTS && QTask_atQTaskEventType[eQTaskEvent].isUsed) eQTaskEvent++;
    if (eQTaskEvent == QTASK_MAX_EVENTS) Error_FatalExit("Unable to allocate event");
    QTaskEvent_Store(eOwnerType, eQTaskEvent, zName, isContext);
    return eQTaskEvent;
}

static void QTaskEvent_Free(uint16 eQTaskEvent, int isContext) {
    QCHECK(QTaskEvent_IsInRange(eQTaskEvent), "QTask_DeleteEvent: Event out of range (value = %d)", (int)eQTaskEvent);
    QTaskEventType* ptEvent = &QTask_atQTaskEventType[eQTaskEvent];
    QASSERT_TEXT(ptEvent->isUsed && QTask_nQTaskEventType > 0, "QTask_DeleteEvent: Event not defined (value = %d)",
                 (int)eQTaskEvent);
    QASSERT(ptEvent->isContext == isContext);
    (void)isContext;
    if (!ptEvent->isUsed) return;
    QTask_nQTaskEventType--;
#if Q_CHECKING
    // Both notes are as long before the name, so the names line up in the debug output.
    if (!ptEvent->isTriggered)
        Error_Debug("QTask event never used             \"%s\"", QTaskEvent_NameOrEmpty(eQTaskEvent));
    else if (ptEvent->isContext && !ptEvent->isContextUsed)
        Error_Debug("Context never used for QTask event \"%s\"", QTaskEvent_NameOrEmpty(eQTaskEvent));
#endif
    ptEvent->isUsed = 0;
}

void QTask_DefineEvent(uint16 eOwnerType, uint16 eQTaskEvent, const char* zName) {
    QTaskEvent_DefineFixed(eOwnerType, eQTaskEvent, zName, 1);
}
void QTask_DefineEventNoContext(uint16 eOwnerType, uint16 eQTaskEvent, const char* zName) {
    QTaskEvent_DefineFixed(eOwnerType, eQTaskEvent, zName, 0);
}
uint16 QTask_NewQTaskEvent(uint16 eOwnerType, const char* zName) { return QTaskEvent_NewNamed(eOwnerType, zName, 1); }
uint16 QTask_NewQTaskEventNoContext(uint16 eOwnerType, const char* zName) {
    return QTaskEvent_NewNamed(eOwnerType, zName, 0);
}
void QTask_DeleteEvent(uint16 eQTaskEvent) { QTaskEvent_Free(eQTaskEvent, 1); }
void QTask_DeleteEventNoContext(uint16 eQTaskEvent) { QTaskEvent_Free(eQTaskEvent, 0); }

static const char* QTaskEvent_GetName(uint16 eQTaskEvent, int isContext) {
    QCHECK(QTaskEvent_IsInRange(eQTaskEvent), "QTask_GetEventName: Event out of range (value = %d)", (int)eQTaskEvent);
    QASSERT(QTask_atQTaskEventType[eQTaskEvent].isUsed);
    QASSERT(QTask_atQTaskEventType[eQTaskEvent].isContext == isContext);
    (void)isContext;
    return QTask_atQTaskEventType[eQTaskEvent].zName;
}
const char* QTask_GetEventName(uint16 eQTaskEvent) { return QTaskEvent_GetName(eQTaskEvent, 1); }
const char* QTask_GetEventNameNoContext(uint16 eQTaskEvent) { return QTaskEvent_GetName(eQTaskEvent, 0); }

int QTask_IsQTaskEventContext(uint16 eQTaskEvent) {
    return QTaskEvent_IsInRange(eQTaskEvent) && QTask_atQTaskEventType[eQTaskEvent].isContext;
}

int QTask_IsQTaskEventDefined(uint16 eQTaskEvent) {
    return QTaskEvent_IsInRange(eQTaskEvent) && QTask_atQTaskEventType[eQTaskEvent].isUsed;
}

int32 QTask_FindEvent(const char* zName, int isContext) {
    for (uint16 e = 0; e < QTASK_MAX_EVENTS; e++) {
        const QTaskEventType& t = QTask_atQTaskEventType[e];
        if (t.isUsed && (t.isContext != 0) == (isContext != 0) && t.zName && !strcmp(t.zName, zName)) return e;
    }
    return -1;
}

int32 QTask_FindKeptEvent(QTaskKeptEvent* ptKept, const char* zName, int isContext) {
    const uint16 e = ptKept->eQTaskEvent;
    if (ptKept->nLife == QTask_GetLife() && QTaskEvent_IsInRange(e)) {
        const QTaskEventType& t = QTask_atQTaskEventType[e];
        if (t.isUsed && (t.isContext != 0) == (isContext != 0) && t.zName && !strcmp(t.zName, zName)) return e;
    }
    const int32 nFound = QTask_FindEvent(zName, isContext);
    ptKept->eQTaskEvent = nFound >= 0 ? (uint16)nFound : QTASK_MAX_EVENTS;
    ptKept->nLife = QTask_GetLife();
    return nFound;
}

uint16 QTask_GetKeptEvent(QTaskKeptEvent* ptKept, uint16 eOwnerType, const char* zName, int isContext) {
    const int32 nFound = QTask_FindKeptEvent(ptKept, zName, isContext);
    if (nFound >= 0) return (uint16)nFound;
    ptKept->eQTaskEvent = QTaskEvent_NewNamed(eOwnerType, zName, isContext);
    return ptKept->eQTaskEvent;
}

int32 QTask_EnumerateQTaskEvents(QTaskEventEnumCallback pfCallback, void* pxUser) {
    int32 nDefined = 0;
    for (uint16 e = 0; e < QTASK_MAX_EVENTS; e++) {
        if (!QTask_atQTaskEventType[e].isUsed) continue;
        nDefined++;
        if (pfCallback) {
            QTaskEventInfo tInfo = {QTask_atQTaskEventType[e].zName, e};
            pfCallback(&tInfo, pxUser);
        }
    }
    return nDefined;
}

int32 QTask_GetNumberOfQTaskEvents(void) { return QTask_nQTaskEventType; }
int32 QTask_GetMaxNumberOfQTaskEvents(void) { return QTask_nMaxQTaskEventType; }

void QTaskEvent_ReportDefined(void) {
    for (const QTaskEventType& tEvent : QTask_atQTaskEventType)
        if (tEvent.isUsed) WarningLog_Printf("QTask event \"%s\" not deallocated", tEvent.zName ? tEvent.zName : "");
}

/*
=====================================================================
HANDLER TABLE
=====================================================================
*/

void QTaskEvent_InheritColumn(uint16 eQTaskType, uint16 eBaseQTaskType) {
    for (int32 e = 0; e < QTASK_MAX_EVENTS; e++) {
        QTask_apfHandler[eQTaskType][e] =
            eBaseQTaskType != QTASK_TYPE_UNDEFINED ? QTask_apfHandler[eBaseQTaskType][e] : nullptr;
        QTask_aisOwnHandler[eQTaskType][e] = 0;
    }
}

// Links the handler for the type and lets it flow down to every derived type that has no handler
// of its own for the event; a type with its own handler stops the flow below it. Relinking a
// type that so far only inherited its handler is allowed: that is how a derived type overrides.
static void QTask_Link(uint16 eQTaskType, uint16 eQTaskEvent, QTaskHandlerAny pfHandler, int isContext,
                       const char* zFile, int32 nLine) {
    QCHECK(QTaskType_IsInRange(eQTaskType), "QTask_LinkQTaskEventHandler: Illegal task type");
    QCHECK(QTaskEvent_IsInRange(eQTaskEvent), "QTask_LinkQTaskEventHandler: Event out of range");
    QASSERT_TEXT(QTask_atQTaskEventType[eQTaskEvent].isContext || !isContext,
                 "Trying incorrectly to link handler with context for event \"%s\" (called from %s/%d)",
                 QTaskEvent_NameOrEmpty(eQTaskEvent), zFile ? zFile : "", (int)nLine);
    QASSERT_TEXT(!QTask_atQTaskEventType[eQTaskEvent].isContext || isContext,
                 "Trying incorrectly to link handler without context for event \"%s\" (called from %s/%d)",
                 QTaskEvent_NameOrEmpty(eQTaskEvent), zFile ? zFile : "", (int)nLine);
    (void)zFile;
    (void)nLine;
    int32 nDepth = ++QTask_anLinkDepth[isContext];
    if (nDepth == 1) QTask_nHandlers++;
    QTask_apfHandler[eQTaskType][eQTaskEvent] = pfHandler;
    QTask_aisOwnHandler[eQTaskType][eQTaskEvent] = nDepth == 1;
    for (uint16 e = 0; e < QTASK_MAX_QTASK_TYPES; e++) {
        const QTaskType* ptType = &QTask_atQTaskType[e];
        if (ptType->isUsed && ptType->eBaseQTaskType == eQTaskType && e != eQTaskType &&
            !QTask_aisOwnHandler[e][eQTaskEvent])
            QTask_Link(e, eQTaskEvent, pfHandler, isContext, zFile, nLine);
    }
    // The properties depend only on the final table, so one update after the whole flow will do.
    if (nDepth == 1) QTask_UpdateProperties();
    QTask_anLinkDepth[isContext]--;
}

void QTask_LinkQTaskEventHandler(uint16 eQTaskType, uint16 eQTaskEvent, QTaskEventHandler pfHandler,
                                 const char* zFile, int32 nLine) {
    QTask_Link(eQTaskType, eQTaskEvent, (QTaskHandlerAny)pfHandler, 1, zFile, nLine);
}

void QTask_LinkQTaskEventHandlerNoContext(uint16 eQTaskType, uint16 eQTaskEventNoContext,
                                          QTaskEventHandlerNoContext pfHandler, const char* zFile, int32 nLine) {
    QTask_Link(eQTaskType, eQTaskEventNoContext, (QTaskHandlerAny)pfHandler, 0, zFile, nLine);
}

// Row by row through the one link, so a table behaves as the same calls written one by one: a row
// that is refused stops the table there, as the call on its line would stop the caller.
void QTask_LinkHandlers(uint16 eQTaskType, const QTaskHandlerRow* ptRows, int32 nRows, const char* zFile,
                        int32 nLine) {
    for (int32 i = 0; i < nRows; i++) {
        const QTaskHandlerRow* ptRow = &ptRows[i];
        QTaskHandlerAny pfHandler =
            ptRow->isContext ? (QTaskHandlerAny)ptRow->pfHandler : (QTaskHandlerAny)ptRow->pfHandlerNoContext;
        QTask_Link(eQTaskType, ptRow->eQTaskEvent, pfHandler, ptRow->isContext, zFile, nLine);
    }
}

QTaskEventHandler QTask_GetQTaskEventHandler(uint16 eQTaskType, uint16 eQTaskEvent) {
    QCHECK(QTaskType_IsInRange(eQTaskType) && QTaskEvent_IsInRange(eQTaskEvent),
           "QTask_GetQTaskEventHandler: type %d or event %d out of range", (int)eQTaskType, (int)eQTaskEvent);
    return (QTaskEventHandler)QTask_apfHandler[eQTaskType][eQTaskEvent];
}

QTaskEventHandlerNoContext QTask_GetQTaskEventHandlerNoContext(uint16 eQTaskType, uint16 eQTaskEvent) {
    QCHECK(QTaskType_IsInRange(eQTaskType) && QTaskEvent_IsInRange(eQTaskEvent),
           "QTask_GetQTaskEventHandler: type %d or event %d out of range", (int)eQTaskType, (int)eQTaskEvent);
    return (QTaskEventHandlerNoContext)QTask_apfHandler[eQTaskType][eQTaskEvent];
}

int32 QTask_GetNumberOfHandlers(void) { return QTask_nHandlers; }

void QTask_SetEventTraceCallback(QTaskTraceCallback pfTrace, void* pxUser) {
    QTask_pfTrace = pfTrace;
    QTask_pxTraceUser = pxUser;
}

void QTask_ClearEventTraceCallback(void) {
    QTask_pfTrace = nullptr;
    QTask_pxTraceUser = nullptr;
}

/*
=====================================================================
PROTECTED-ITERATION STACK
=====================================================================
*/

// Overflow or underflow would write or read past the stack, so both flavours check.
static inline void QTask_Push(QTask* ptQTask) {
    QCHECK(QTask_nProtectedQTaskStackOffset < QTASK_PROTECTED_STACK_SIZE, "QTask protected stack overflow");
    QTask_aptProtectedQTask[QTask_nProtectedQTaskStackOffset++] = ptQTask;
}

static inline QTask* QTask_Pop(void) {
    QCHECK(QTask_nProtectedQTaskStackOffset > 0, "QTask protected stack underflow");
    return QTask_aptProtectedQTask[--QTask_nProtectedQTaskStackOffset];
}

static inline QTask* QTask_Top(void) {
    QCHECK(QTask_nProtectedQTaskStackOffset > 0, "QTask protected stack underflow");
    return QTask_aptProtectedQTask[QTask_nProtectedQTaskStackOffset - 1];
}

void QTask_PushProtectedQTask(QTask* ptQTask) { QTask_Push(ptQTask); }
QTask* QTask_PopProtectedQTask(void) { return QTask_Pop(); }
QTask* QTask_GetTopProtectedQTask(void) { return QTask_Top(); }
int QTask_IsProtectedStackEmpty(void) { return QTask_nProtectedQTaskStackOffset == 0; }

void QTask_AdvanceProtectedQTask(QTask* ptQTask) {
    QTask* ptNext = nullptr;
    int isNextKnown = 0;
    for (int32 i = 0; i < QTask_nProtectedQTaskStackOffset; i++) {
        if (QTask_aptProtectedQTask[i] != ptQTask) continue;
        if (!isNextKnown) {
            ptNext = QTask_GetNextSibling(ptQTask);
            isNextKnown = 1;
        }
        QTask_aptProtectedQTask[i] = ptNext;
    }
}

/*
=====================================================================
SENDING ONE EVENT
=====================================================================
*/

enum QTaskMissing { QTASK_MISSING_SKIP, QTASK_MISSING_WARN, QTASK_MISSING_FATAL };

// Cold path of every trigger: what a missing handler means for the variant.
static void QTask_ReportMissing(uint16 eQTaskType, uint16 eQTaskEvent, QTaskMissing eMissing) {
    const char* zType = QTaskType_IsInRange(eQTaskType) && QTask_atQTaskType[eQTaskType].zName
                            ? QTask_atQTaskType[eQTaskType].zName
                            : "";
    if (eMissing == QTASK_MISSING_WARN)
        WarningLog_Printf("Event \"%s\" not defined for task type\"%s\"", QTaskEvent_NameOrEmpty(eQTaskEvent), zType);
    else if (eMissing == QTASK_MISSING_FATAL)
        Error_FatalExit("Event \"%s\" not defined for task type\"%s\"", QTaskEvent_NameOrEmpty(eQTaskEvent), zType);
}

// Every public trigger checks the event id once; the walks below then trust it.
static inline void QTask_CheckEventRange(uint16 eQTaskEvent) {
    QCHECK(QTaskEvent_IsInRange(eQTaskEvent), "QTask_TriggerQTaskEvent: Event out of range (value = %d)",
           (int)eQTaskEvent);
}

#if Q_CHECKING
static void QTask_CheckTrigger(uint16 eQTaskEvent, bool isContext) {
    const QTaskEventType* ptEvent = &QTask_atQTaskEventType[eQTaskEvent];
    QASSERT_TEXT(ptEvent->isUsed, "QTask_TriggerQTaskEvent: Event not defined (value = %d)", (int)eQTaskEvent);
    QASSERT_TEXT(ptEvent->isContext || !isContext, "Incorrectly triggering event \"%s\" with context",
                 QTaskEvent_NameOrEmpty(eQTaskEvent));
    QASSERT_TEXT(!ptEvent->isContext || isContext, "Incorrectly triggering event \"%s\" without context",
                 QTaskEvent_NameOrEmpty(eQTaskEvent));
}

static void QTask_ListTypeTreeOnce(void) {
    if (QTask_isTypeTreeListed) return;
    QTask_isTypeTreeListed = 1;
    QTask_PrintQTaskTypeTree(QTASK_TYPE_UNDEFINED, 0);
}
#endif

template <bool isContext>
static inline void QTask_Call(QTaskHandlerAny pfHandler, QTask* ptQTask, void* pxContext) {
    if constexpr (isContext)
        ((QTaskEventHandler)pfHandler)(ptQTask, pxContext);
    else
        ((QTaskEventHandlerNoContext)pfHandler)(ptQTask);
}

// Looks up the handler of (event, type) and calls it with the task. The checking flavour also
// checks the event, sets its flags and calls the trace callback; the game flavour only dispatches.
template <bool isContext>
static inline void QTask_SendTo(QTask* ptQTask, uint16 eQTaskType, uint16 eQTaskEvent, void* pxContext,
                                QTaskMissing eMissing) {
#if Q_CHECKING
    QTask_CheckTrigger(eQTaskEvent, isContext);
    QTaskHandlerAny pfHandler = QTask_apfHandler[eQTaskType][eQTaskEvent];
    QTask_atQTaskEventType[eQTaskEvent].isTriggered = 1;
    if (!pfHandler) {
        QTask_ReportMissing(eQTaskType, eQTaskEvent, eMissing);
        return;
    }
    if (pxContext) QTask_atQTaskEventType[eQTaskEvent].isContextUsed = 1;
    if (QTask_pfTrace) QTask_pfTrace(ptQTask, eQTaskEvent, QTask_pxTraceUser);
#else
    QTaskHandlerAny pfHandler = QTask_apfHandler[eQTaskType][eQTaskEvent];
    if (!pfHandler) {
        if (eMissing != QTASK_MISSING_SKIP) QTask_ReportMissing(eQTaskType, eQTaskEvent, eMissing);
        return;
    }
#endif
    QTask_Call<isContext>(pfHandler, ptQTask, pxContext);
}

// Sends the event to a task through its own type's handler.
template <bool isContext>
static inline void QTask_Send(QTask* ptQTask, uint16 eQTaskEvent, void* pxContext, QTaskMissing eMissing) {
    QTask_Check(ptQTask);
#if Q_CHECKING
    QTask_ListTypeTreeOnce();
    QASSERT(ptQTask);
#endif
    QTask_SendTo<isContext>(ptQTask, ptQTask->eQTaskType, eQTaskEvent, pxContext, eMissing);
}

void QTask_TriggerQTaskEvent(QTask* ptQTask, uint16 eQTaskEvent, void* pxContext) {
    QTask_CheckEventRange(eQTaskEvent);
    QTask_Send<true>(ptQTask, eQTaskEvent, pxContext, QTASK_MISSING_WARN);
}

void QTask_TriggerQTaskEventNoContext(QTask* ptQTask, uint16 eQTaskEvent) {
    QTask_CheckEventRange(eQTaskEvent);
    QTask_Send<false>(ptQTask, eQTaskEvent, nullptr, QTASK_MISSING_FATAL);
}

void QTask_TriggerOptionalQTaskEvent(QTask* ptQTask, uint16 eQTaskEvent, void* pxContext) {
    QTask_CheckEventRange(eQTaskEvent);
    QTask_Send<true>(ptQTask, eQTaskEvent, pxContext, QTASK_MISSING_SKIP);
}

void QTask_TriggerOptionalQTaskEventNoContext(QTask* ptQTask, uint16 eQTaskEvent) {
    QTask_CheckEventRange(eQTaskEvent);
    QTask_Send<false>(ptQTask, eQTaskEvent, nullptr, QTASK_MISSING_SKIP);
}

/*
=====================================================================
SENDING THROUGH A TYPE
=====================================================================
*/

static inline void QTask_CheckTypeRange(uint16 eQTaskType) {
    QCHECK(QTaskType_IsInRange(eQTaskType), "Task type out of range (value = %d)", (int)eQTaskType);
}

void QTaskType_TriggerEvent(QTask* ptQTask, uint16 eQTaskType, uint16 eQTaskEvent, void* pxContext) {
    QTask_CheckEventRange(eQTaskEvent);
    QTask_CheckTypeRange(eQTaskType);
    QTask_SendTo<true>(ptQTask, eQTaskType, eQTaskEvent, pxContext, QTASK_MISSING_FATAL);
}

void QTaskType_TriggerEventNoContext(QTask* ptQTask, uint16 eQTaskType, uint16 eQTaskEvent) {
    QTask_CheckEventRange(eQTaskEvent);
    QTask_CheckTypeRange(eQTaskType);
    QTask_SendTo<false>(ptQTask, eQTaskType, eQTaskEvent, nullptr, QTASK_MISSING_FATAL);
}

// A type's handler called directly with a null task: no flags, no trace.
template <bool isContext>
static void QTaskType_CallIfAny(uint16 eQTaskType, uint16 eQTaskEvent, void* pxContext) {
    QTaskHandlerAny pfHandler = QTask_apfHandler[eQTaskType][eQTaskEvent];
    if (pfHandler) QTask_Call<isContext>(pfHandler, nullptr, pxContext);
}

void QTaskType_TriggerOptionalEvent(uint16 eQTaskType, uint16 eQTaskEvent, void* pxContext) {
    QTask_CheckEventRange(eQTaskEvent);
    QTask_CheckTypeRange(eQTaskType);
    QTaskType_CallIfAny<true>(eQTaskType, eQTaskEvent, pxContext);
}

void QTaskType_TriggerOptionalEventNoContext(uint16 eQTaskType, uint16 eQTaskEvent) {
    QTask_CheckEventRange(eQTaskEvent);
    QTask_CheckTypeRange(eQTaskType);
    QTaskType_CallIfAny<false>(eQTaskType, eQTaskEvent, nullptr);
}

template <bool isContext>
static void QTaskType_SendOnDerived(uint16 eQTaskType, uint16 eQTaskEvent, void* pxContext) {
    QTask_CheckEventRange(eQTaskEvent);
    QTask_CheckTypeRange(eQTaskType);
    for (uint16 e = 0; e < QTASK_MAX_QTASK_TYPES; e++)
        if (QTask_atQTaskType[e].isUsed && QTask_IsQTaskTypeDerived(e, eQTaskType))
            QTaskType_CallIfAny<isContext>(e, eQTaskEvent, pxContext);
}

void QTaskType_TriggerEventOnDerived(uint16 eQTaskType, uint16 eQTaskEvent, void* pxContext) {
    QTaskType_SendOnDerived<true>(eQTaskType, eQTaskEvent, pxContext);
}

void QTaskType_TriggerEventOnDerivedNoContext(uint16 eQTaskType, uint16 eQTaskEvent) {
    QTaskType_SendOnDerived<false>(eQTaskType, eQTaskEvent, nullptr);
}

// The base of the type whose handler is calling for its inherited behaviour.
static uint16 QTask_GetCallerBase(QTask* ptQTask, uint16 eQTaskType) {
    QASSERT(ptQTask);
    QTask_CheckTypeRange(eQTaskType);
    QASSERT(QTask_IsQTaskTypeDerived(ptQTask->eQTaskType, eQTaskType));
    (void)ptQTask;
    uint16 eBaseQTaskType = QTask_atQTaskType[eQTaskType].eBaseQTaskType;
    QCHECK(eBaseQTaskType != QTASK_TYPE_UNDEFINED, "QTask_CallBaseHandler: type \"%s\" has no base",
           QTask_atQTaskType[eQTaskType].zName ? QTask_atQTaskType[eQTaskType].zName : "");
    return eBaseQTaskType;
}

void QTask_CallBaseHandler(QTask* ptQTask, uint16 eQTaskType, uint16 eQTaskEvent, void* pxContext) {
    QTaskType_TriggerEvent(ptQTask, QTask_GetCallerBase(ptQTask, eQTaskType), eQTaskEvent, pxContext);
}

void QTask_CallBaseHandlerNoContext(QTask* ptQTask, uint16 eQTaskType, uint16 eQTaskEvent) {
    QTaskType_TriggerEventNoContext(ptQTask, QTask_GetCallerBase(ptQTask, eQTaskType), eQTaskEvent);
}

/*
=====================================================================
SENDING ALONG THE TREE
=====================================================================
*/

template <bool isContext>
static void QTask_SendToParent(QTask* ptQTask, uint16 eQTaskEvent, void* pxContext) {
    QASSERT(ptQTask);
    QTask_CheckEventRange(eQTaskEvent);
    for (QTask* ptParent = ptQTask->ptParent; ptParent; ptParent = ptParent->ptParent) {
        if (QTask_apfHandler[ptParent->eQTaskType][eQTaskEvent]) {
            QTask_Send<isContext>(ptParent, eQTaskEvent, pxContext, QTASK_MISSING_SKIP);
            return;
        }
    }
}

void QTask_TriggerParentEvent(QTask* ptQTask, uint16 eQTaskEvent, void* pxContext) {
    QTask_SendToParent<true>(ptQTask, eQTaskEvent, pxContext);
}

void QTask_TriggerParentEventNoContext(QTask* ptQTask, uint16 eQTaskEvent) {
    QTask_SendToParent<false>(ptQTask, eQTaskEvent, nullptr);
}

// Each child, first to last. The next sibling goes into a slot of the protected stack before the
// current child gets the event, so its handler may delete the child, the next sibling or anything
// else: a deletion advances the slot, and the walk goes on with the next sibling that still
// exists. The slot is kept by address and the offset only written: nested walks leave the stack
// as they found it, and reading the one global offset back after every handler would chain every
// step of a walk to the one before.
template <bool isContext>
static void QTask_SendToEachChild(QTask* ptQTask, uint16 eQTaskEvent, void* pxContext, QTaskMissing eMissing) {
    QASSERT(ptQTask);
    QTask_CheckEventRange(eQTaskEvent);
    QTask* ptChild = QTask_GetFirstChild(ptQTask);
    if (!ptChild) return;
    int32 nOffset = QTask_nProtectedQTaskStackOffset;
    QCHECK(nOffset < QTASK_PROTECTED_STACK_SIZE, "QTask protected stack overflow");
    QTask** pptSlot = &QTask_aptProtectedQTask[nOffset];
    while (ptChild) {
        *pptSlot = QTask_GetNextSibling(ptChild);
        QTask_nProtectedQTaskStackOffset = nOffset + 1;
        QTask_Send<isContext>(ptChild, eQTaskEvent, pxContext, eMissing);
        ptChild = *pptSlot;
    }
    QTask_nProtectedQTaskStackOffset = nOffset;
}

void QTask_TriggerOptionalEventOnEachChild(QTask* ptQTask, uint16 eQTaskEvent, void* pxContext) {
    QTask_SendToEachChild<true>(ptQTask, eQTaskEvent, pxContext, QTASK_MISSING_SKIP);
}

void QTask_TriggerOptionalEventOnEachChildNoContext(QTask* ptQTask, uint16 eQTaskEvent) {
    QTask_SendToEachChild<false>(ptQTask, eQTaskEvent, nullptr, QTASK_MISSING_SKIP);
}

void QTask_TriggerEventOnEachChild(QTask* ptQTask, uint16 eQTaskEvent, void* pxContext) {
    QTask_SendToEachChild<true>(ptQTask, eQTaskEvent, pxContext, QTASK_MISSING_FATAL);
}

void QTask_TriggerEventOnEachChildNoContext(QTask* ptQTask, uint16 eQTaskEvent) {
    QTask_SendToEachChild<false>(ptQTask, eQTaskEvent, nullptr, QTASK_MISSING_FATAL);
}

// The subtrees of the task's children, first to last, each task before its children, from stack
// offset nOffset (the same protected walk as above, one level per call). Each level uses two
// slots: the next sibling of the child being served, and the child itself, which tells whether
// the child's handler deleted it (the slot then holds the child's next sibling) and so whether
// its children still exist. Children without children of their own are served here, without a
// call for their (empty) level. eQTaskType is the only type served by the walk by type.
template <bool isContext, bool isTypeFilter>
static void QTask_SendToSubtrees(QTask* ptQTask, uint16 eQTaskEvent, void* pxContext, uint16 eQTaskType, int32 nOffset) {
    QTask* ptChild = QTask_GetFirstChild(ptQTask);
    if (!ptChild) return;
    QCHECK(nOffset + 1 < QTASK_PROTECTED_STACK_SIZE, "QTask protected stack overflow");
    QTask** pptSlot = &QTask_aptProtectedQTask[nOffset];
    while (ptChild) {
        QTask* ptNext = QTask_GetNextSibling(ptChild);
        // Siblings lie apart in memory and each is found through the one before: asking for the
        // next one's cache line now lets it arrive while the current child is being served.
        if (ptNext) __builtin_prefetch(ptNext);
        pptSlot[0] = ptNext;
        pptSlot[1] = ptChild;
        QTask_nProtectedQTaskStackOffset = nOffset + 2;
        if (!isTypeFilter || ptChild->eQTaskType == eQTaskType)
            QTask_Send<isContext>(ptChild, eQTaskEvent, pxContext, QTASK_MISSING_SKIP);
        if (pptSlot[1] == ptChild && QTask_GetFirstChild(ptChild))
            QTask_SendToSubtrees<isContext, isTypeFilter>(ptChild, eQTaskEvent, pxContext, eQTaskType, nOffset + 2);
        ptChild = pptSlot[0];
    }
    QTask_nProtectedQTaskStackOffset = nOffset;
}

// The task, then its subtree depth first; a task deleted by its own handler is not descended into.
template <bool isContext, bool isTypeFilter>
static void QTask_SendRecursive(QTask* ptQTask, uint16 eQTaskEvent, void* pxContext, uint16 eQTaskType) {
    QASSERT(Mem_AllocationEnabled());
    QASSERT(ptQTask);
    QTask_CheckEventRange(eQTaskEvent);
    int32 nOffset = QTask_nProtectedQTaskStackOffset;
    QCHECK(nOffset < QTASK_PROTECTED_STACK_SIZE, "QTask protected stack overflow");
    QTask** pptSlot = &QTask_aptProtectedQTask[nOffset];
    *pptSlot = ptQTask;
    QTask_nProtectedQTaskStackOffset = nOffset + 1;
    if (!isTypeFilter || ptQTask->eQTaskType == eQTaskType)
        QTask_Send<isContext>(ptQTask, eQTaskEvent, pxContext, QTASK_MISSING_SKIP);
    if (*pptSlot == ptQTask)
        QTask_SendToSubtrees<isContext, isTypeFilter>(ptQTask, eQTaskEvent, pxContext, eQTaskType, nOffset + 1);
    QTask_nProtectedQTaskStackOffset = nOffset;
}

void QTask_TriggerEventRecursive(QTask* ptQTask, uint16 eQTaskEvent, void* pxContext) {
    QTask_SendRecursive<true, false>(ptQTask, eQTaskEvent, pxContext, 0);
}

void QTask_TriggerEventRecursiveNoContext(QTask* ptQTask, uint16 eQTaskEvent) {
    QTask_SendRecursive<false, false>(ptQTask, eQTaskEvent, nullptr, 0);
}

void QTask_TriggerEventOnTypeRecursive(QTask* ptQTask, uint16 eQTaskEvent, uint16 eQTaskType, void* pxContext) {
    QTask_SendRecursive<true, true>(ptQTask, eQTaskEvent, pxContext, eQTaskType);
}

// The recursive walk on each child.
template <bool isContext>
static void QTask_SendRecursiveToChildren(QTask* ptQTask, uint16 eQTaskEvent, void* pxContext) {
    QASSERT(Mem_AllocationEnabled());
    QASSERT(ptQTask);
    QTask_CheckEventRange(eQTaskEvent);
    QTask_SendToSubtrees<isContext, false>(ptQTask, eQTaskEvent, pxContext, 0, QTask_nProtectedQTaskStackOffset);
}

void QTask_TriggerEventOnChildren(QTask* ptQTask, uint16 eQTaskEvent, void* pxContext) {
    QTask_SendRecursiveToChildren<true>(ptQTask, eQTaskEvent, pxContext);
}

void QTask_TriggerEventOnChildrenNoContext(QTask* ptQTask, uint16 eQTaskEvent) {
    QTask_SendRecursiveToChildren<false>(ptQTask, eQTaskEvent, nullptr);
}
