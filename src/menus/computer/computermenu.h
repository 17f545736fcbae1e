// The mission computer: the hand-held device that shows the level's map, the objectives, the log
// and the headquarters save page over the game view.
//
// Idea. One ComputerMenu task owns the device's pointer, turns the mouse and the keys into menu-item
// input once a tick and draws the frame, overlay, pointer and lamp. Its only child is the page
// shown (1 map or plan, 2 objectives, 3 log, 4 headquarters); every page builds its items under one
// MenuItemTask through Computer_DrawScreenFrame, which also makes the tab buttons to the other
// pages. A page switch is a request taken at the start of the next tick: the old page and all
// under it go, the new page is made.
//
// Records. ComputerMenu; the two item types ComputerTextItem and ComputerButtonItem (MenuItem
// records with a text, or a sprite and a label); the colour table of the computer's texts.
//
// Life cycle. The device's packs, fonts and sprites load with the level (ComputerMenu_LoadResources)
// and go when the game task goes. ComputerMenu_Open makes the menu (under the game viewport) and a
// page; whoever opened it deletes it. Main thread only.
#pragma once

#include "base/qtypes.h"
#include "menus/menuitem.h"
#include "render/font.h"
#include "render/renderqueue.h"
#include "task/qtask.h"

struct ScreenText;

enum { COMPUTER_PAGE_MAP = 1, COMPUTER_PAGE_OBJECTIVES = 2, COMPUTER_PAGE_LOG = 3, COMPUTER_PAGE_HQ = 4 };
enum { COMPUTER_COLOURS = 5, COMPUTER_MAP_SYMBOLS = 20 };

#define COMPUTER_TEXT_FLAGS 0x40000
#define COMPUTER_TEXT_DEPTH 522.48f
#define COMPUTER_PAGE_DEPTH 2.0625f  // the black page behind the texts
// The device's rectangles, lines and sprites are drawn in the order they are made (the strip flag
// that keeps them out of the sorted drawing): the page first, the tabs' box, then what lies on it.
#define COMPUTER_STRIPS 0x40000000u

struct ComputerMenu {
    QTask tQTask;
    QTaskRef* ptItemTaskRef;  // the MenuItemTask of the current page's items
    float vCursorX, vCursorY;  // screen pixels
    uint8 isDragging;  // the map is dragged: the pointer stands still and shows the hand
    int32 nButtons, nPressed, nReleased;  // MENUITEM_INPUT_* bits of this tick, went on, went off
    int32 nRequestedPage;  // taken at the next tick, 0 none
    int32 nHotItem;  // the item last under the pointer
    RenderView tView;  // the device's 2-D pass over the game view
};

struct ComputerTextItem {
    MenuItem tItem;
    MenuItemHitBox tBox;
    ScreenText* ptText;
    int32 nColour, nHighlightColour;  // indices into the colour table
    float vX, vY;
};

struct ComputerButtonItem {
    MenuItem tItem;
    MenuItemHitBox tBox;
    ScreenText* ptText;  // the label, or none
    uint8 isPressed;  // the page's callback keeps here whether select is held
    Font* aptSprite[3];  // normal, highlighted, pressed
    float vX, vY;
};

// What the device reads from the player and the devices once a tick. The game fills it from the
// current player's look channels, the mouse and the keyboard; tests install a reader of their own.
struct ComputerMenuInput {
    float vLookX, vLookY;  // the player's horizontal and vertical look input
    uint8 isLeftHeld, isRightHeld;  // mouse buttons
    uint8 isEnterPressed;  // went down this tick
    uint8 isUpPressed, isDownPressed, isLeftPressed, isRightPressed;  // arrow keys that went down
    uint8 isUpHeld, isDownHeld, isLeftKeyHeld, isRightKeyHeld;  // arrow keys held (the map scrolls)
    uint8 isCtrlHeld;
    uint8 isHomePressed;
    uint32 nMouseButtons;  // bits 0-7 buttons, 0x100 wheel up, 0x200 wheel down
    uint32 nPlayerButtons;  // the player's first word of action bits
};
typedef void (*ComputerMenuInputReader)(ComputerMenuInput* ptInput);

void ComputerMenu_RegisterTaskType(void);
void ComputerMenu_UnregisterTaskType(void);
void ComputerTextItem_RegisterTaskType(void);
void ComputerTextItem_UnregisterTaskType(void);
void ComputerButtonItem_RegisterTaskType(void);
void ComputerButtonItem_UnregisterTaskType(void);
uint16 ComputerMenu_GetTaskType(void);
uint16 ComputerTextItem_GetTaskType(void);
uint16 ComputerButtonItem_GetTaskType(void);

// Makes the menu when there is none and the page's task under it; returns the page. Pages outside
// 1..4 are fatal.
QTask* ComputerMenu_Open(int32 nPage);
// 1 when the page is the current one; the map without a map: whether the objectives are shown (no
// request); otherwise the page is requested for the next tick and 0 returned.
int32 ComputerMenu_RequestPage(int32 nPage);
void ComputerMenu_SetRequestedPage(int32 nPage);
ComputerMenu* ComputerMenu_Get(void);
int32 ComputerMenu_GetCurrentPage(void);
QTask* ComputerMenu_GetItemTask(void);
void ComputerMenu_SetItemTask(QTask* ptItemTask);
int32 ComputerMenu_GetButtons(void);
int32 ComputerMenu_GetPressed(void);
int32 ComputerMenu_GetReleased(void);
void ComputerMenu_ClearPressed(void);
// Whether the level offers the map page (true at start).
int ComputerMenu_IsMapAvailable(void);
void ComputerMenu_SetMapAvailable(int isAvailable);
// The parent a new menu goes under: the game viewport when null (tests give a root of their own).
void ComputerMenu_SetParent(QTask* ptParent);
// The input reader (null: the devices and the current player).
void ComputerMenu_SetInputReader(ComputerMenuInputReader pfReader);
// The player the pages read and ask (battery, save and load requests): the current player when
// null (tests give a record of their own).
struct HumanPlayer;
void ComputerMenu_SetPlayer(HumanPlayer* ptPlayer);
HumanPlayer* ComputerMenu_GetPlayer(void);
// The input of the tick now being run (what the pages read beside the menu's bits).
const ComputerMenuInput* ComputerMenu_GetInput(void);
// The last mouse movement values (horizontal, vertical), kept between ticks.
float ComputerMenu_GetMoveX(void);
float ComputerMenu_GetMoveY(void);

// Resources: the three packs, four fonts and the sprites; a pack that cannot be loaded is fatal.
void ComputerMenu_LoadResources(void);
void ComputerMenu_FreeResources(void);
// The pack "LANGUAGE:objectives.res" (null until loaded).
void* ComputerMenu_GetSpriteResource(void);
// Font 1..4 ("font1.fnt" ...), a sprite by its file name ("COMPUTER:battery.spr"), map symbol n;
// null when not loaded.
Font* Computer_GetFont(int32 nFont);
Font* Computer_GetSprite(const char* zName);
Font* Computer_GetMapSymbol(int32 n);
// The colour of index n (r, g, b on 0..128); indices outside the table read colour 3.
const float* Computer_GetColour(int32 n);
// The device's random step (the game's second generator; a fixed one without a game).
uint32 Computer_Random(void);

// Builds the tab buttons of a page and returns the item task (made under the page when the menu
// has none); *pptLast and *pptFirst receive the last and first tab (may be null).
QTask* Computer_DrawScreenFrame(QTask* ptPage, QTask** pptLast, QTask** pptFirst, int32 nPage);
// The tab buttons' activation callback.
void Computer_TabButtonCallback(QTask* ptItem, const MenuItemActivation* ptActivation);
// 1 when a hit box of the current items holds the pointer.
int Computer_IsItemUnderPointer(void);
// Plays a sample of the device; the trace (tests) hears each name first.
void Computer_PlaySound(const char* zName);
void Computer_SetSoundTrace(void (*pfTrace)(const char* zName));
// Plays "mapcomp_05" when the item just became highlighted by this event.
void Computer_PlayHighlightSound(QTask* ptItem);
// 1 when the event is for this item and select went on this tick.
int Computer_IsSelected(QTask* ptItem, const MenuItemActivation* ptActivation);

void ComputerTextItem_Setup(QTask* ptItem, int32 nItemId, int32 nUpId, int32 nDownId, int32 nLeftId, int32 nRightId,
                            int isDisabled, float vX, float vY, Font* ptFont, const char* zText, int32 nColour,
                            int32 nHighlightColour, MenuItemCallback pfCallback);
QTask* ComputerTextItem_New(QTask* ptParent, int32 nItemId, int32 nUpId, int32 nDownId, int32 nLeftId,
                            int32 nRightId, int isDisabled, float vX, float vY, Font* ptFont, const char* zText,
                            int32 nColour, int32 nHighlightColour, MenuItemCallback pfCallback);
// Replaces the text (the hit box follows).
void ComputerTextItem_SetText(QTask* ptItem, const char* zText);
QTask* ComputerButtonItem_New(QTask* ptParent, int32 nItemId, int32 nUpId, int32 nDownId, int32 nLeftId,
                              int32 nRightId, int isDisabled, float vX, float vY, int isPressed, Font* ptFont,
                              const char* zLabel, Font* ptNormal, Font* ptHighlighted, Font* ptPressed,
                              MenuItemCallback pfCallback);
// Moves a button and its hit box.
void ComputerButtonItem_SetPosition(QTask* ptItem, float vX, float vY);

// A screen text on the computer's font at (x, y) with the computer's flag and depth.
ScreenText* Computer_NewText(Font* ptFont, float vX, float vY, const char* zText, int32 nColour);
// The screen size in pixels (640 x 480 without a mode).
float Computer_ScreenWidth(void);
float Computer_ScreenHeight(void);
// A full-screen black rectangle at the page depth (the menu draws it under the text pages).
void Computer_DrawBlackPage(void);
