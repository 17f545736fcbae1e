// State shared by the task module's source files (types and tasks, events and triggers, references
// and bits). Nothing outside src/task includes this.
#pragma once

#include "base/mempool.h"
#include "task/qtask.h"

struct QTaskType {
    const char* zName;      // the caller's string, not copied
    int32 nSize;            // instance size, QTask record included
    uint16 eBaseQTaskType;  // QTASK_TYPE_UNDEFINED for a root type
    MemPool tMemPool;       // instance pool, valid when hasMemPool
    uint8 hasMemPool;
    uint8 isUsed;
    uint16 bQTaskProperties;
    uint32 bQTaskGroup;
#if Q_CHECKING
    int32 nTasksNow;
    int32 nTasksMax;
    int32 nPoolBlocks;
#endif
};

struct QTaskEventType {
    uint16 eOwnerType;  // informational
    uint8 isUsed;
    uint8 isContext;
    uint8 isContextUsed;  // triggered once with a non-null context
    uint8 isTriggered;    // a handler lookup was made once
    const char* zName;
};

// Both handler forms live in one table; the event's isContext says which form an entry has.
typedef void (*QTaskHandlerAny)(void);

extern QTaskType QTask_atQTaskType[QTASK_MAX_QTASK_TYPES];
extern QTaskEventType QTask_atQTaskEventType[QTASK_MAX_EVENTS];
extern QTaskHandlerAny QTask_apfHandler[QTASK_MAX_QTASK_TYPES][QTASK_MAX_EVENTS];
extern uint16 QTask_eQTaskNotDeallocated;

// qtaskevent.cpp: clears the event and handler tables and the protected stack.
void QTaskEvent_Reset(void);
// Gives a new type its base's handlers (or none).
void QTaskEvent_InheritColumn(uint16 eQTaskType, uint16 eBaseQTaskType);
// Warns about every event still defined (checking flavour).
void QTaskEvent_ReportDefined(void);

// qtaskref.cpp: references, property bits and groups.
void QTaskRef_Init(void);
void QTaskRef_Exit(void);
void QTaskBits_Reset(void);
// Checking flavour: every property bit and every group bit must have been given back.
void QTaskBits_CheckExit(void);
void QTaskGroups_CheckExit(void);
// Clears the task's references (they read null from now on).
void QTaskRef_InvalidateAll(QTask* ptQTask);

inline int QTaskType_IsInRange(uint32 eQTaskType) { return eQTaskType < QTASK_MAX_QTASK_TYPES; }
inline int QTaskEvent_IsInRange(uint32 eQTaskEvent) { return eQTaskEvent < QTASK_MAX_EVENTS; }
