// Task breakpoints for debugging a level: a `BreakPoint` names a task (by level task id) and an
// event; when an event dispatch passes through BreakPoint_Check for that task and event while
// breakpoints are on, a message box stops the game until it is answered (Cancel turns all
// breakpoints off; "Once" disables the breakpoint after it fired). Shift+F2 toggles the switch.
#pragma once

#include "base/qtypes.h"
#include "task/qtask.h"

#define BREAKPOINT_EVENT_SIZE 256

struct BreakPoint {
    QTask tQTask;
    BreakPoint* ptNext;  // the module's list
    BreakPoint* ptPrev;
    QTask* ptOwner;
    uint8 isEnabled;  // default on
    uint8 isOnce;     // default off
    int32 eEvent;     // -1: none
    int32 nTaskID;    // a level task id, -1: none
    char zEvent[BREAKPOINT_EVENT_SIZE];
};

void BreakPoint_RegisterTaskType(void);
void BreakPoint_UnregisterTaskType(void);
uint16 BreakPoint_GetType(void);
// Sets the switch of all breakpoints and says so on the console.
void BreakPoint_SetEnabled(int isEnabled);
int BreakPoint_IsEnabled(void);
// The hook of an event dispatch: 1 when a "Once" breakpoint of this task and event fired.
int BreakPoint_Check(QTask* ptQTask, int32 eEvent);
// The toggle key of one frame (Shift+F2, once per press), from this frame's and the last
// frame's key arrays (bit 7 = down).
void BreakPoint_ReadKeys(const uint8* abKeys, const uint8* abPrevious);
