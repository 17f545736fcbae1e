// Code-built menus: a MenuItemTask holds MenuItem tasks, each with an id, the ids of its four
// neighbours for the arrow keys, a disabled flag and a callback. Every tick the holder collects
// the items' hit boxes, takes the input record given to it (mouse position and buttons, navigation
// keys) and decides which item is active: by keys through the neighbour ids, by the mouse through
// the hit boxes (edges inclusive). Activation takes two steps: the matching "ActivateMenuItem"
// sets isActivated, the next "UpdateActiveMenuItem" makes the item active.
#pragma once

#include "base/list.h"
#include "base/qtypes.h"
#include "task/qtask.h"

struct MenuItemActivation;
typedef void (*MenuItemCallback)(QTask* ptItem, const MenuItemActivation* ptActivation);

// Input record flags.
enum {
    MENUITEM_INPUT_UP = 1 << 0,
    MENUITEM_INPUT_DOWN = 1 << 1,
    MENUITEM_INPUT_LEFT = 1 << 2,
    MENUITEM_INPUT_RIGHT = 1 << 3,
    MENUITEM_INPUT_SELECT = 1 << 4,  // left mouse button or Return
    MENUITEM_INPUT_SECOND = 1 << 5,  // second mouse button
    MENUITEM_INPUT_MOUSE = 0x70,     // bits 4 to 6 count as mouse buttons
};
// Directions of MenuItem_Move (the key queue's codes); positive values are item ids.
enum { MENUITEM_LEFT = -1, MENUITEM_RIGHT = -2, MENUITEM_UP = -3, MENUITEM_DOWN = -4 };

struct MenuItemInput {
    int32 nX, nY;  // screen pixels
    int32 nFlags;
};

struct MenuItemActivation {
    int32 nItemId;
    int32 nDX, nDY;
    int32 nX, nY;
    int32 nFlags;
    int32 nPressed;  // flags newly pressed this tick
};

// A hit box: a node of the holder's list, the box in screen pixels, its owner.
struct MenuItemHitBox {
    Node tNode;
    float vX, vY, vWidth, vHeight;
    QTask* ptOwner;
};

// The item's fields. They come right after the task header, and a derived type places its own
// fields after the MenuItem record (so every item is read the same way).
struct MenuItemFields {
    int32 nItemId;
    int32 nUpId, nDownId, nLeftId, nRightId;
    uint8 isDisabled;
    uint8 isActivated;
    uint8 isActive;
    MenuItemCallback pfCallback;
};

// The base item: the fields right after the task header.
struct MenuItem {
    QTask tQTask;
    MenuItemFields tItem;
};

struct MenuItemTask {
    QTask tQTask;
    List tHitBoxes;
    int32 nInputX, nInputY, nInputFlags;
    int32 nPrevX, nPrevY, nPrevFlags;
    int32 isChanged;
};

void MenuItem_RegisterTaskType(void);
void MenuItem_UnregisterTaskType(void);
void MenuItemTask_RegisterTaskType(void);
void MenuItemTask_UnregisterTaskType(void);

uint16 MenuItem_GetTaskType(void);
uint16 MenuItemTask_GetTaskType(void);
uint16 MenuItem_GetMenuItemEvent(void);
uint16 MenuItem_GetActivateEvent(void);
uint16 MenuItem_GetUpdateActiveEvent(void);
uint16 MenuItem_GetInputEvent(void);    // created when first asked for
uint16 MenuItem_GetHitboxEvent(void);   // created when first asked for

// The item fields of a task that answers "GetMenuItem", or null.
MenuItemFields* MenuItem_GetFields(QTask* ptItem);
void MenuItem_Init(QTask* ptItem, int32 nItemId, int32 nUpId, int32 nDownId, int32 nLeftId, int32 nRightId,
                   int isDisabled, MenuItemCallback pfCallback);
QTask* MenuItem_New(QTask* ptHolder);
QTask* MenuItemTask_New(QTask* ptParent);
// Appends the box to the holder's list of this tick.
void MenuItem_AddHitBox(List* ptList, MenuItemHitBox* ptBox, QTask* ptOwner, float vX, float vY, float vWidth,
                        float vHeight);

// 1 when an item was activated. A direction other than -1..-4 while an item is active is fatal.
int32 MenuItem_Move(int32 nDirection, QTask* ptHolder);
void MenuItem_SendMenuEvent(QTask* ptItem, int32 nItemId);
void MenuItem_SendInput(QTask* ptQTask, const MenuItemInput* ptInput);
void MenuItem_ForEachChild(QTask* ptHolder, void* pxContext, void (*pfVisit)(QTask* ptItem, void* pxContext));
QTask* MenuItem_FindFirst(QTask* ptHolder);
QTask* MenuItem_FindById(QTask* ptHolder, int32 nItemId);
QTask* MenuItem_FindActive(QTask* ptHolder);
void MenuItem_SetDisabled(QTask* ptHolder, int32 nItemId, int isDisabled);
