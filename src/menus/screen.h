// The screen manager: the task type "Screen", root of the draw pass. The Flow creates one Screen
// task among its children; every task that draws itself during play is below it (or below the
// Flow) and handles the named event "Draw" that this module defines. Once a frame the Screen task
// applies a pending display-mode change, begins the frame, sends "Draw" to its children, draws the
// tasks of its manual redraw list in ascending key order and renders the queued views.
#pragma once

#include "base/qtypes.h"
#include "task/qtask.h"

struct DisplayMode;

void Screen_RegisterTaskType(void);
void Screen_UnregisterTaskType(void);

// The "Draw" event (its context is null; 512 while unregistered) and the type.
uint16 Screen_GetDrawEvent(void);
uint16 Screen_GetTaskType(void);
QTask* Screen_New(QTask* ptParent);

// Records a display-mode change for the start of the next draw pass; 0 and nothing changed when
// one is pending already.
int32 Screen_RequestDisplayMode(const DisplayMode* ptMode, uint8 nFlag);
int Screen_IsDisplayModePending(void);
// A display mode of 640 x 480 at nDepth bits on the current render mode, set at once (the nearest
// mode the display lists); with isRecord also recorded as the pending change when none is pending.
// Nothing without a display. The menus and the intro use 16 bits.
void Screen_SetMenuDisplayMode(int32 nDepth, int isRecord);

// The manual redraw list: tasks whose "Draw" handler the screen calls after its children, sorted
// by key. A task may be in it more than once; removing a task not in it is fatal.
void Screen_AddManualRedraw(QTask* ptQTask, int32 nKey);
void Screen_RemoveManualRedraw(QTask* ptQTask);
void Screen_SortManualRedraw(void);
int32 Screen_GetManualRedrawCount(void);

void Screen_RunHandler(QTask* ptQTask);
void Screen_DrawHandler(QTask* ptQTask, void* pxContext);
