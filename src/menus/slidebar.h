// The menus' slide bar: a value from 0 to 1, continuous or in a number of steps, moved by its two
// arrow buttons (held: at once, after 30 ticks and then every 4), by dragging its carret, by the
// mouse wheel while it holds the manager's capture, and by Left and Right from a frame around it.
// Scripts reach it as "<name>.vValue" and "<name>.nValue" (the step index). The list widgets use a
// slide bar without a parent as their scroll bar.
#pragma once

#include "app/levelexpression.h"
#include "app/levelqtaskid.h"
#include "menus/menuwindow.h"

struct Font;

#define SLIDEBAR_NAME 64
// Ticks a held button waits before it repeats, and between repeats.
#define SLIDEBAR_REPEAT_FIRST 30
#define SLIDEBAR_REPEAT_NEXT 4

struct SlideBar {
    MenuWindow tWindow;
    char zSpriteName[SLIDEBAR_NAME];
    Font* ptCarret;
    QTask* ptButtonDown;  // MenuButton tasks without a parent
    QTask* ptButtonUp;
    double vValue;  // script variable "<name>.vValue"
    float vStep;
    int32 nSize;
    int32 nValue;   // script variable "<name>.nValue"
    uint8 isHorizontal;
    uint8 isEnabled;
    LevelExpression tIsEnabled;
    LevelExpression tGetData, tSetData, tModifyData, tCarretSpeed, tNumOptions;
    int32 nNumOptions;
    uint8 isHeld;
    int32 nRepeatTicks;
    // Our own: a MenuWindow without a parent for the carret's track (its mouse flags), and the
    // registered variables' names.
    QTask* ptTrack;
    uint8 isSymbolsRegistered;
    char zValueVariable[TASKNAME_SIZE + 8];
    char zStepVariable[TASKNAME_SIZE + 8];
};

void SlideBar_RegisterTaskType(void);
void SlideBar_UnregisterTaskType(void);
uint16 SlideBar_GetTaskType(void);

// A scroll bar for a list widget: "slidevert", vertical, size 50, 3 steps, on the manager given,
// without a parent. Its UpdateInternalData has run when the manager has the sprites.
SlideBar* SlideBar_NewScrollBar(MenuManager* ptManager);
void SlideBar_Delete(SlideBar* ptBar);
// Places a scroll bar at (x, y) with the total height and number of steps; nSize is the height
// less both buttons and 6.
void SlideBar_Place(SlideBar* ptBar, int32 nX, int32 nY, int32 nHeight, int32 nSteps);
// The step index of the value: (steps - 1) x value + 0.5, truncated; 0 when continuous.
int32 SlideBar_GetStep(const SlideBar* ptBar);
// The value of step k: (k + 0.5) / steps.
void SlideBar_SetStep(SlideBar* ptBar, int32 nStep);
// Runs and draws a bar without a parent (the list widgets call these from their own handlers).
void SlideBar_RunBar(SlideBar* ptBar);
void SlideBar_DrawBar(SlideBar* ptBar, void* pxContext);
