// Menus: every menu widget (screens, frames, texts, buttons, boxes, lists) is a task of a type
// derived from MenuWindow. A window has a rectangle in menu coordinates (a 640 by 480 space
// centred on the display: menu point (x, y) is drawn at (x - 320 + W/2, y - 240 + H/2)), lays out
// its children in rows or columns by their line-up and align modes, fans the menu events out to its
// children, and learns each tick from its manager (menumanager.h) whether the mouse hovers, presses
// or clicks it. A derived widget links its own handlers and calls the MenuWindow handler of the same
// event for the rest of the work.
#pragma once

#include "base/qtypes.h"
#include "task/qtask.h"

struct MenuManager;

// Line-up modes (how a window places its children) and align modes (how a child sits in its parent).
enum {
    LINEUPMODE_NONE = 0,
    LINEUPMODE_VERT_TOP = 1,
    LINEUPMODE_VERT_CENTRE = 2,
    LINEUPMODE_VERT_BOTTOM = 3,
    LINEUPMODE_HOR_LEFT = 4,
    LINEUPMODE_HOR_CENTRE = 5,
    LINEUPMODE_HOR_RIGHT = 6,
    LINEUPMODE_VERT_FILLOUT = 7,
    LINEUPMODE_HOR_FILLOUT = 8,
};
enum { ALIGNMODE_NONE = 0, ALIGNMODE_CENTRE = 1, ALIGNMODE_LEFT = 2 };

// Pending keys the manager leaves for the highlighted window (the text-input queue's codes).
enum { MENUWINDOW_KEY_LEFT = -1, MENUWINDOW_KEY_RIGHT = -2, MENUWINDOW_KEY_RETURN = -7 };

struct MenuWindow {
    QTask tQTask;
    int32 nX, nY;            // left and top edge in menu coordinates
    int32 nWidth, nHeight;   // size in menu units
    int32 nSpaceX, nSpaceY;  // spacing of the line-up modes; 4 and 4 at creation
    int32 eLineUpMode;
    int32 eAlignModeX;
    int32 eAlignModeY;       // 1 centres, other values leave nY
    MenuManager* ptManager;  // the manager that runs this window, or null
    uint8 wasHovered;
    uint8 isHovered;
    uint8 isPressed;
    uint8 isClicked;
    uint8 isSelectable;
    uint8 isHighlighted;
    uint8 isTabStop;
    uint8 isTabFocused;
    int32 nPendingKey;  // Return -7, Left -1, Right -2; 0 when none
};

// The record of "SetPosEvent".
struct MenuWindowPos {
    uint8 isRunX;
    uint8 isRunY;
    uint8 isPlaced;
    int32 nRunX, nRunY;
    int32 nGapX, nGapY;
    MenuWindow* ptParent;
};

// The record of "FormatEvent": a window that answers sets isAnswered and its size.
struct MenuWindowFormat {
    uint8 isAnswered;
    int32 nWidth, nHeight;
};

void MenuWindow_RegisterTaskType(void);
void MenuWindow_UnregisterTaskType(void);

uint16 MenuWindow_GetTaskType(void);
uint16 MenuWindow_GetSizeEvent(void);        // no data: lay out the subtree
uint16 MenuWindow_GetSetPosEvent(void);      // MenuWindowPos
uint16 MenuWindow_GetFormatEvent(void);      // MenuWindowFormat
uint16 MenuWindow_GetInitDataEvent(void);    // no data
uint16 MenuWindow_GetChangeDataEvent(void);  // no data
uint16 MenuWindow_GetChangeLanguageEvent(void);  // no data

// The task is a MenuWindow or of a type derived from it.
int MenuWindow_IsWindow(QTask* ptQTask);
QTask* MenuWindow_New(QTask* ptParent, MenuManager* ptManager);
void MenuWindow_Delete(QTask* ptQTask);

// Updates the four mouse flags of the window for the rectangle given and, when the pointers are
// given, returns the manager's cursor position. Nothing without a manager. Edges are outside.
void MenuWindow_UpdateMouse(int32 nX, int32 nY, MenuWindow* ptWindow, int32 nWidth, int32 nHeight, int32* pnMouseX,
                            int32* pnMouseY);
// The highlight box over the window's rectangle: a border and a dark shade behind it.
void MenuWindow_DrawHighlight(MenuWindow* ptWindow, float vShadeAlpha, float vAlpha, int isActive);

// A menu point in screen pixels of the current display, and back.
int32 MenuWindow_ToScreenX(int32 nX);
int32 MenuWindow_ToScreenY(int32 nY);

// The handlers a derived type calls to reach the base work (the same ones the type links).
void MenuWindow_Create(QTask* ptQTask, void* pxContext);
void MenuWindow_UpdateInternalData(QTask* ptQTask, void* pxContext);
void MenuWindow_Run(QTask* ptQTask);
void MenuWindow_Draw(QTask* ptQTask, void* pxContext);
void MenuWindow_InitData(QTask* ptQTask);
void MenuWindow_ChangeData(QTask* ptQTask);
void MenuWindow_ChangeLanguage(QTask* ptQTask);
void MenuWindow_GetSize(QTask* ptQTask);
