// Delayed runs: one task reference per request in a vector, so a task deleted between its
// request and the flush reads null and is skipped instead of being called after its death.
#include "task/delayedrun.h"

#include "base/error.h"
#include "base/qreference.h"
#include "base/qvector.h"
#include "task/qtask.h"

#define DELAYEDRUN_GROW 32

static uint16 DelayedRun_eRunDelayed;
static Vector* DelayedRun_ptQueue;

void DelayedRun_Init(void) {
    QASSERT(!DelayedRun_ptQueue);
    DelayedRun_eRunDelayed = QTask_NewQTaskEventNoContext(QTask_GetBaseType(), "RunDelayed");
    DelayedRun_ptQueue = Vector_New(0, DELAYEDRUN_GROW, 0);
}

static void DelayedRun_FreeRequests(void) {
    for (uint32 i = 0; i < Vector_GetSize(DelayedRun_ptQueue); i++)
        QReference_Delete((QReference*)Vector_GetElement(DelayedRun_ptQueue, i), &QTask_tQTaskRefMemPool);
    Vector_Clear(DelayedRun_ptQueue);
}

void DelayedRun_Exit(void) {
    QASSERT(DelayedRun_ptQueue);
    // Requests left over (no flush since the last tick) still hold references from the pool.
    DelayedRun_FreeRequests();
    Vector_Delete(DelayedRun_ptQueue);
    DelayedRun_ptQueue = nullptr;
    QTask_DeleteEventNoContext(DelayedRun_eRunDelayed);
}

uint16 DelayedRun_GetEvent(void) { return DelayedRun_eRunDelayed; }

void DelayedRun_Add(QTask* ptQTask) {
    QASSERT(ptQTask && DelayedRun_ptQueue);
    Vector_Add(DelayedRun_ptQueue, QTaskRef_New(ptQTask, __FILE__, __LINE__));
}

void DelayedRun_Flush(void) {
    QASSERT(DelayedRun_ptQueue);
    // The count is read again after every request: handlers may queue more, which run now too.
    for (uint32 i = 0; i < Vector_GetSize(DelayedRun_ptQueue); i++) {
        QReference* ptRef = (QReference*)Vector_GetElement(DelayedRun_ptQueue, i);
        if (QTask* ptQTask = (QTask*)QReference_GetObject(ptRef))
            QTask_TriggerOptionalQTaskEventNoContext(ptQTask, DelayedRun_eRunDelayed);
        QReference_Delete(ptRef, &QTask_tQTaskRefMemPool);
    }
    Vector_Clear(DelayedRun_ptQueue);
}

int32 DelayedRun_GetCount(void) { return DelayedRun_ptQueue ? (int32)Vector_GetSize(DelayedRun_ptQueue) : 0; }
