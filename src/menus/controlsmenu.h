// The key binding table of the controls page: a menu widget of 53 rows (action, first key, second
// key), ten shown at a time from "%s.nOffset" (a child slide bar scrolls it), in which the player
// clicks a key cell and presses a key or mouse button; the key is taken from any other action that
// held it. "ChangeDataEvent" writes the table into the active profile's binding list; setting
// "%s.isReset" writes the default bindings into the profile at the next tick.
//
// Life cycle: ControlsMenu_RegisterTaskType at the game's registration row registers the type and
// its two natives (the slide bar's value 0..1 to the first row shown 0..43 and back).
#pragma once

#include "base/qtypes.h"
#include "menus/menuwindow.h"
#include "app/levelqtaskid.h"

struct ScreenText;

enum {
    CONTROLSMENU_ROWS = 128,    // the table's size; rows 0 to 52 are used
    CONTROLSMENU_SHOWN = 10,    // rows shown at a time
    CONTROLSMENU_MAX_OFFSET = 43,
    CONTROLSMENU_ROW_HEIGHT = 20,
};

struct ControlsMenu {
    MenuWindow tWindow;
    ScreenText* aptNameTexts[CONTROLSMENU_ROWS];
    ScreenText* aptKey1Texts[CONTROLSMENU_ROWS];
    ScreenText* aptKey2Texts[CONTROLSMENU_ROWS];
    int32 anKey1[CONTROLSMENU_ROWS];  // key table index, -1 for none
    int32 anKey2[CONTROLSMENU_ROWS];
    int32 nOffset;  // "%s.nOffset": first row shown; any script may write it, so it is held to
                    // 0..43 wherever it is read
    uint8 aisHeader[CONTROLSMENU_ROWS];
    uint8 isSymbolsRegistered;
    uint8 isWaitingForKey;
    uint8 isReset;  // "%s.isReset"
    int32 nSelectedRow;  // -1 when none
    int32 isSecondColumn;
    uint32 anKeySound[3];  // the key-sound generator s0, s1, s2
    // Our own: the mouse buttons have been up once since the wait began (the click that began it
    // is no binding), and the names of the two script variables.
    uint8 isMouseUpSinceClick;
    char zOffsetVariable[TASKNAME_SIZE + 16];
    char zResetVariable[TASKNAME_SIZE + 16];
};

void ControlsMenu_RegisterTaskType(void);
void ControlsMenu_UnregisterTaskType(void);
uint16 ControlsMenu_GetTaskType(void);

// The first row shown, nOffset held to 0..43.
int32 ControlsMenu_GetOffset(const ControlsMenu* ptMenu);
// One tick of the wait for a key, on the devices' state as given: the text-input queue's next code
// (0 when empty), the keyboard state (bit 7 down, by DirectInput code) and the mouse button word
// (a mouse button counts once every button has been up since the click on the cell).
// Nothing while no cell waits. 1 when the wait ended (a key assigned, or Escape cleared the cell).
int ControlsMenu_TakeKey(ControlsMenu* ptMenu, int32 nQueued, const uint8* anKeyboard, uint32 nMouseButtons);
// The next sample of the key-sound sequence, 1 to 7 ("menu_k01" .. "menu_k07").
int32 ControlsMenu_NextKeySound(ControlsMenu* ptMenu);
