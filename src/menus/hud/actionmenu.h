// The action menu: the row of action icons at the bottom left of the HUD. Every tick the things
// near the player (a door, a ladder, a cabinet, a terminal, a gun, a dropped weapon) offer their
// action (ActionMenuScreen_SetItem); the update after the offers keeps the row's order stable for
// the actions still offered, appends the new ones and drops the rest; the zoom keys rotate the
// row, whose first item is the selected one. The icons are drawn by whoever offered the action,
// through "DrawActionItem"; the menu draws the standard icons of cabinets, terminals, mounted
// guns, fences, ladders and wires itself and passes the event on for every other type.
//
// There is one menu, made under the Screen task on first use and kept for the program's life;
// the gameplay layer reaches it through the ActionMenu slots (gameplay/objects/frame/
// actionmenuslots.h), which its registration installs. Update and Draw allocate nothing.
#pragma once

#include "base/qtypes.h"
#include "gameplay/objects/frame/actionmenuslots.h"
#include "task/qtask.h"

struct Font;

#define ACTIONMENU_SLOTS_COUNT 6
#define ACTIONMENU_LAYER 3
#define ACTIONMENU_BLEND 0x80000u

struct ActionMenuItem {
    int32 nTickAdded;
    QTaskRef* ptObjectRef;
    QTaskRef* ptDrawerRef;
    ActionMenuAction nAction;
    uint8 isShown;
    uint8 isOffered;
    uint8 isInUse;
};

struct ActionMenuScreen {
    QTask tQTask;
    ActionMenuItem atItem[ACTIONMENU_SLOTS_COUNT];
    int32 anVisible[ACTIONMENU_SLOTS_COUNT];  // slot indices in display order; the first is selected
    int32 nVisible;
    int32 anOrder[ACTIONMENU_SLOTS_COUNT];  // the order before this tick's update
    int32 nOrder;
    int32 nRotate;
    int32 nHideTicks;
};

void ActionMenuScreen_RegisterTaskType(void);
void ActionMenuScreen_UnregisterTaskType(void);
uint16 ActionMenuScreen_GetTaskType(void);
// "DrawActionItem" (context: ActionMenuDrawRecord*).
uint16 ActionMenuScreen_GetDrawEvent(void);
// The current menu, made under the Screen task when there is none (null without a Screen).
ActionMenuScreen* ActionMenuScreen_Get(void);

void ActionMenuScreen_SetItem(ActionMenuScreen* ptMenu, QTask* ptObject, QTask* ptDrawer, ActionMenuAction nAction);
void ActionMenuScreen_Update(ActionMenuScreen* ptMenu);
int ActionMenuScreen_IsSelected(ActionMenuScreen* ptMenu, QTask* ptObject, ActionMenuAction nAction);
int ActionMenuScreen_GetItem(int32 nSlot, QTask** pptObject, QTask** pptDrawer, ActionMenuAction* pnAction);
void ActionMenuScreen_SetRotation(int32 nSteps);
void ActionMenuScreen_SetHidden(int32 nTicks);
// The row for the screen's height H.
void ActionMenuScreen_Draw(ActionMenuScreen* ptMenu);
void ActionMenuScreen_DrawItem(const Font* ptIcon, ActionMenuDrawRecord* ptRecord);
void ActionMenuScreen_Clear(ActionMenuScreen* ptMenu);

// The blink counter, -8 to 8 (stepped by the menu's Run).
int32 ActionMenuScreen_GetBlink(void);
void ActionMenuScreen_SetBlink(int32 nBlink);
// The action-menu picture (LevelObject_azActionItems) the menu draws itself for an offering
// object of that type or a type derived from it; -1 for any other type.
int32 ActionMenuScreen_GetIconOfType(uint16 eType);
