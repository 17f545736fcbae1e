// Three small services of the task module: task references (weak pointers that read null once
// their task is deleted), property bits (a 16-bit summary per type of which chosen events it
// handles, so hot code tests one bit) and group bits (module-defined tags on types).
// Invariant: bit i < 15 of a type's stored properties is set exactly when an event is bound to
// bit i and the type has a handler for it; bit 15 is always set.
#include "base/error.h"
#include "base/qreference.h"
#include "base/warninglog.h"
#include "task/qtaskprivate.h"

// References are both allocated from this pool and deleted back into it, so the same pool has to
// be passed to each QReference call that creates or frees one.
MemPool QTask_tQTaskRefMemPool;
// References whose task was deleted and whose holders have not freed them yet.
static List QTask_tQTaskRefList;

#define QTASK_PROPERTY_BITS 16
#define QTASK_FIRST_DYNAMIC_BIT 12
#define QTASK_NO_EVENT QTASK_TYPE_UNDEFINED
// This table maps a bit to its event and the next one maps an event to its bit. They mirror each
// other, so binding and freeing change both together.
static uint16 QTask_aePropertyBitAllocated[QTASK_PROPERTY_BITS];
static uint8 QTask_anEventBit[QTASK_MAX_EVENTS];
// Union of the group bits now handed out, whether picked by the module or by the caller.
static uint32 QTask_bQTaskGroup;

/*
=====================================================================
TASK REFERENCES
=====================================================================
*/

void QTaskRef_Init(void) {
    MemPool_Init(&QTask_tQTaskRefMemPool, (int32)sizeof(QReference), QTASK_MAX_QTASKREFS, 0,
                 (int32)alignof(QReference));
    List_Init(&QTask_tQTaskRefList);
}

void QTaskRef_Exit(void) {
#if Q_CHECKING
    int32 nLeaked = 0;
    // The head is read anew on each pass because deleting a reference has to take it off this
    // list, which is also what ends the loop. The cast needs the list node to sit at the start of
    // QReference.
    while (Node* ptNode = List_First(&QTask_tQTaskRefList)) {
        QReference* ptRef = (QReference*)ptNode;
        Error_Debug("QTaskRef not deallocated: File %s, line %d", ptRef->zFile ? ptRef->zFile : "", (int)ptRef->nLine);
        QReference_Delete(ptRef, &QTask_tQTaskRefMemPool);
        nLeaked++;
    }
    if (nLeaked > 0) WarningLog_Printf("%d QTaskRef%s not been deallocated.", (int)nLeaked, nLeaked == 1 ? " has" : "s have");
#endif
    // The pool goes last, as the deletions above still return their blocks to it.
    MemPool_Exit(&QTask_tQTaskRefMemPool);
}

QTaskRef* QTaskRef_New(QTask* ptQTask, const char* zFile, int32 nLine) {
    // A null task gives a null reference, which QTaskRef_DeleteTask in turn accepts and ignores.
    if (!ptQTask) return nullptr;
#if Q_CHECKING
    // Hooking the reference into the task's own list is what lets QTaskRef_InvalidateAll find it
    // later. File and line are kept for the leak report in QTaskRef_Exit.
    return QReference_New(ptQTask, &ptQTask->tQTaskRefList, &QTask_tQTaskRefMemPool, zFile, nLine);
#else
    (void)zFile;
    (void)nLine;
    return QReference_New(ptQTask, &ptQTask->tQTaskRefList, &QTask_tQTaskRefMemPool);
#endif
}

void QTaskRef_DeleteTask(QTaskRef** pptQTaskRef) {
    QASSERT(pptQTaskRef);
    if (!*pptQTaskRef) return;
    // Deleting the task moves this reference to the dead list first; it is freed from there.
    QTask_Delete((QTask*)QReference_GetObject(*pptQTaskRef));
    QReference_DeleteAndClear(pptQTaskRef, &QTask_tQTaskRefMemPool);
}

void QTaskRef_Set(QTaskRef* ptQTaskRef, QTask* ptQTask) {
    QASSERT(ptQTaskRef && ptQTask);
    // The new task's list is handed over so that the reference is invalidated with the task it now
    // points at, not with the earlier one.
    QReference_Set(ptQTaskRef, ptQTask, &ptQTask->tQTaskRefList);
}

void QTaskRef_InvalidateAll(QTask* ptQTask) {
    // The references are relinked to the dead list rather than freed, because their holders still
    // keep pointers to them and free them later.
    QReference_InvalidateAll(&ptQTask->tQTaskRefList, &QTask_tQTaskRefList);
}

/*
=====================================================================
PROPERTY BITS
=====================================================================
*/

void QTaskBits_Reset(void) {
    for (uint16& eEvent : QTask_aePropertyBitAllocated) eEvent = QTASK_NO_EVENT;
    // Bit 0 is a real bit, so a zero-filled table cannot stand for "no bit" and the marker has to
    // be written before the first binding. The types' stored properties are not recomputed here.
    for (uint8& nBit : QTask_anEventBit) nBit = QTASK_NO_PROPERTY_BIT;
    QTask_bQTaskGroup = 0;
}

void QTaskBits_CheckExit(void) {
    for (int32 nBit = 0; nBit < QTASK_PROPERTY_ALWAYS; nBit++)
        QASSERT_TEXT(QTask_aePropertyBitAllocated[nBit] == QTASK_NO_EVENT, "Property bit %d not freed", (int)nBit);
}

// Expects an event and a bit that the caller has range-checked. The tables are written before
// QTask_UpdateProperties, which reads the bit table to recompute each used type.
static void QTask_BindPropertyBit(uint16 eQTaskEvent, int32 nBit) {
    QASSERT_TEXT(QTask_aePropertyBitAllocated[nBit] == QTASK_NO_EVENT, "Property bit %d already bound", (int)nBit);
    QTask_aePropertyBitAllocated[nBit] = eQTaskEvent;
    QTask_anEventBit[eQTaskEvent] = (uint8)nBit;
    QTask_UpdateProperties();
}

void QTask_SetPropertyBit(uint16 eQTaskEvent, int32 nBit) {
    QCHECK(QTaskEvent_IsInRange(eQTaskEvent), "QTask_SetPropertyBit: Event out of range (value = %d)", (int)eQTaskEvent);
    // Callers choose among bits 0 to 11; QTask_AllocPropertyBit hands out those from 12 up, so the
    // two ways of binding cannot collide.
    QCHECK(nBit >= 0 && nBit < QTASK_FIRST_DYNAMIC_BIT, "QTask_SetPropertyBit: bit %d is not a fixed bit", (int)nBit);
    QTask_BindPropertyBit(eQTaskEvent, nBit);
}

int32 QTask_AllocPropertyBit(uint16 eQTaskEvent) {
    QCHECK(QTaskEvent_IsInRange(eQTaskEvent), "QTask_AllocPropertyBit: Event out of range (value = %d)", (int)eQTaskEvent);
    // Takes the lowest free bit from 12 to 14: with 12 bound and 13 free the result is 13. Bit 15
    // is excluded because it is set for every type, so at most three dynamic bits exist at once.
    int32 nBit = QTASK_FIRST_DYNAMIC_BIT;
    while (nBit < QTASK_PROPERTY_ALWAYS && QTask_aePropertyBitAllocated[nBit] != QTASK_NO_EVENT) nBit++;
    QCHECK(nBit < QTASK_PROPERTY_ALWAYS, "QTask_AllocPropertyBit: no free property bit");
    QTask_BindPropertyBit(eQTaskEvent, nBit);
    return nBit;
}

void QTask_FreePropertyBit(uint16 eQTaskEvent) {
    QCHECK(QTaskEvent_IsInRange(eQTaskEvent), "QTask_FreePropertyBit: Event out of range (value = %d)", (int)eQTaskEvent);
    int32 nBit = QTask_anEventBit[eQTaskEvent];
    QASSERT_TEXT(nBit != QTASK_NO_PROPERTY_BIT, "Trying to deallocate bit not allocated");
    // Keeps the "no bit" marker from being used as an index below, should the assertion let
    // execution go on.
    if (nBit == QTASK_NO_PROPERTY_BIT) return;
    QTask_aePropertyBitAllocated[nBit] = QTASK_NO_EVENT;
    QTask_anEventBit[eQTaskEvent] = QTASK_NO_PROPERTY_BIT;
    // Has to follow the clearing of the tables, or the types would keep the freed bit.
    QTask_UpdateProperties();
}

int32 QTask_GetPropertyBit(uint16 eQTaskEvent) {
    QCHECK(QTaskEvent_IsInRange(eQTaskEvent), "QTask_GetPropertyBit: Event out of range (value = %d)", (int)eQTaskEvent);
    // An unbound event yields QTASK_NO_PROPERTY_BIT, so test the result before shifting by it.
    return QTask_anEventBit[eQTaskEvent];
}

// Works the mask out from the tables without looking at the stored copy. If bit 3 is bound to an
// event the type handles and bit 12 to one it does not, the result is 0x0008 | 0x8000 = 0x8008.
uint16 QTask_GetPropertiesStaticFn(uint16 eQTaskType) {
    QCHECK(QTaskType_IsInRange(eQTaskType), "Task type out of range (value = %d)", (int)eQTaskType);
    uint16 bProperties = 0;
    for (int32 nBit = 0; nBit < QTASK_PROPERTY_BITS; nBit++) {
        uint16 eQTaskEvent = QTask_aePropertyBitAllocated[nBit];
        if (eQTaskEvent != QTASK_NO_EVENT && QTask_apfHandler[eQTaskType][eQTaskEvent]) bProperties |= 1u << nBit;
    }
    return (uint16)(bProperties | (1u << QTASK_PROPERTY_ALWAYS));
}

uint16 QTask_GetProperties(uint16 eQTaskType) {
    QCHECK(QTaskType_IsInRange(eQTaskType), "Task type out of range (value = %d)", (int)eQTaskType);
    // Compares the stored mask with a fresh computation: code that changes a handler or a binding
    // must refresh the stored properties before they are next read.
    QASSERT(QTask_atQTaskType[eQTaskType].bQTaskProperties == QTask_GetPropertiesStaticFn(eQTaskType));
    return QTask_atQTaskType[eQTaskType].bQTaskProperties;
}

// Covers the types in use at the time of the call; a slot whose isUsed is set later still needs
// its properties computed.
void QTask_UpdateProperties(void) {
    for (uint16 e = 0; e < QTASK_MAX_QTASK_TYPES; e++)
        if (QTask_atQTaskType[e].isUsed) QTask_atQTaskType[e].bQTaskProperties = QTask_GetPropertiesStaticFn(e);
}

/*
=====================================================================
GROUPS
=====================================================================
*/

uint32 QTask_AllocQTaskGroup(void) {
    // Searches upwards for the lowest free bit: with 0x5 in use the result is 0x2. The return
    // value is the mask, not the bit number, and 0 means that all 32 are taken.
    for (int32 nBit = 0; nBit < 32; nBit++) {
        uint32 bBit = 1u << nBit;
        if (!(QTask_bQTaskGroup & bBit)) {
            QTask_bQTaskGroup |= bBit;
            return bBit;
        }
    }
    QASSERT_TEXT(0, "Unable to allocate QTaskGroup");
    return 0;
}

void QTask_AllocGroupBits(uint32 bGroupBits) {
    // Claims bits of the caller's choice, several at once if wanted, from the mask that
    // QTask_AllocQTaskGroup searches, so that function then skips them.
    QASSERT_TEXT(!(QTask_bQTaskGroup & bGroupBits), "Group bit already allocated");
    QTask_bQTaskGroup |= bGroupBits;
}

void QTask_FreeGroupBits(uint32 bGroupBits) {
    QASSERT_TEXT((QTask_bQTaskGroup & bGroupBits) == bGroupBits, "Cannot free group bit (not previously allocted)");
    // Changes the allocation mask alone: types tagged with these bits keep them until
    // QTaskType_SetGroup is called again.
    QTask_bQTaskGroup &= ~bGroupBits;
}

void QTaskGroups_CheckExit(void) {
    QASSERT_TEXT(QTask_bQTaskGroup == 0, "All group bits not deallocated upon shutdown");
}

void QTaskType_SetGroup(uint16 eQTaskType, uint32 bGroupBits) {
    QCHECK(QTaskType_IsInRange(eQTaskType), "Task type out of range (value = %d)", (int)eQTaskType);
    // Replaces the earlier group instead of adding to it: 0x2 set after 0x4 leaves 0x2 |
    // QTASK_GROUP_ALWAYS.
    QTask_atQTaskType[eQTaskType].bQTaskGroup = bGroupBits | QTASK_GROUP_ALWAYS;
}

uint32 QTaskType_GetGroup(uint16 eQTaskType) {
    QCHECK(QTaskType_IsInRange(eQTaskType), "Task type out of range (value = %d)", (int)eQTaskType);
    return QTask_atQTaskType[eQTaskType].bQTaskGroup;
}
