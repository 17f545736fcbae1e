// Push buttons: a menu item that shows a screen text and registers the text's rectangle as its hit
// box, so that the menu holder can activate it by the mouse as well as by the keys.
#pragma once

#include "base/qtypes.h"
#include "menus/menuitem.h"

struct ScreenText;

struct PushButton {
    MenuItem tItem;
    ScreenText* ptText;  // shown; null: nothing drawn, an empty box
    MenuItemHitBox tHitBox;
};

void PushButton_RegisterTaskType(void);
void PushButton_UnregisterTaskType(void);
uint16 PushButton_GetType(void);
// A push button under the holder with the item's values and the text it shows (kept, not owned).
PushButton* PushButton_Create(QTask* ptHolder, int32 nItemId, int32 nUpId, int32 nDownId, int32 nLeftId,
                              int32 nRightId, int isDisabled, MenuItemCallback pfCallback, ScreenText* ptText);
