// Sub-levels: a task that includes another object file. When its file name is set its tasks are
// created from that file as its children (the old ones go first); it runs them and passes the
// magic-object placement on to them. Level files save it without its children, so the included
// file stays the one place they are written.
#pragma once

#include "base/qtypes.h"
#include "task/qtask.h"

#define SUBLEVEL_NAME_SIZE 256

struct SubLevel {
    QTask tQTask;
    char zFileName[SUBLEVEL_NAME_SIZE];  // "Sublevel filename"
};

void SubLevel_RegisterTaskType(void);
void SubLevel_UnregisterTaskType(void);
uint16 SubLevel_GetTaskType(void);
