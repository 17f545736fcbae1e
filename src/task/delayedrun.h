// Delayed runs: a task asks, during its Run handler, to be called once more with the event
// "RunDelayed" after the level's tasks have all run in this tick. Requests are served in the
// order they were made; a task deleted before its turn is skipped.
#pragma once

#include "base/qtypes.h"

struct QTask;

// Allocates "RunDelayed" and creates the empty queue.
void DelayedRun_Init(void);
// Deletes the event and frees the queue (and any request still in it).
void DelayedRun_Exit(void);
// The id of "RunDelayed" (no context), for QTask_LinkQTaskEventHandlerNoContext.
uint16 DelayedRun_GetEvent(void);
// Queues one request for the task; a task queued twice is called twice.
void DelayedRun_Add(QTask* ptQTask);
// Runs every request, including those queued by handlers during the flush, then empties the queue.
void DelayedRun_Flush(void);
// Requests waiting now.
int32 DelayedRun_GetCount(void);
