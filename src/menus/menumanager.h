// The menu manager: the task type MenuManager runs one set of menu screens (the main menu with a
// display of its own, or the in-game menu that waits for Escape). A menu set is a level object
// script that makes one MenuManager and, below it, MenuScreen tasks holding the widgets; screens
// are addressed by level task id (menu tasks take ids 900 to 1000). The manager owns the screen
// shown, an optional popup over it, a stack of screens to go back to, the keyboard and mouse state
// its widgets read, the fades between screens, the menu set's sprites, pictures and fonts
// (menures.h), the highlight and the tab focus (navigation, menunav.cpp), and the requests that
// leave the menus. At most one manager exists; a module variable holds it.
//
// States (eState): 0 open and init, 1 open (back from the stack), 2 open at once, 3 interactive,
// 4 shown without clicks, 5 language changed, 6 fade in, 7 fade out then eNextState, 8 popup fade
// in, 9 popup fade out then eNextState, 10 idle, 11 quit, 12 leave the multiplayer game, 13 restart
// the level, 14 start a game, 15 join a game, 16 open the popup, 17 popup closed, 18 disabled,
// 19 enabled again, 20 suspended.
#pragma once

#include "base/qtypes.h"
#include "render/renderqueue.h"
#include "sound/soundsys.h"
#include "task/qtask.h"

struct Font;
struct ScreenImage;
struct Resource;
struct MenuWindow;
struct DialogWindow;
struct Cursor;

enum {
    MENUMANAGER_OPEN = 0,
    MENUMANAGER_REOPEN = 1,
    MENUMANAGER_OPEN_NOW = 2,
    MENUMANAGER_INTERACTIVE = 3,
    MENUMANAGER_SHOWN = 4,
    MENUMANAGER_LANGUAGE = 5,
    MENUMANAGER_FADE_IN = 6,
    MENUMANAGER_FADE_OUT = 7,
    MENUMANAGER_POPUP_FADE_IN = 8,
    MENUMANAGER_POPUP_FADE_OUT = 9,
    MENUMANAGER_IDLE = 10,
    MENUMANAGER_QUIT = 11,
    MENUMANAGER_QUITTOMAINMENU = 12,
    MENUMANAGER_RESTARTLEVEL = 13,
    MENUMANAGER_STARTGAME = 14,
    MENUMANAGER_JOINGAME = 15,
    MENUMANAGER_POPUP_OPEN = 16,
    MENUMANAGER_POPUP_CLOSED = 17,
    MENUMANAGER_DISABLED = 18,
    MENUMANAGER_ENABLED = 19,
    MENUMANAGER_SUSPENDED = 20,
};

#define MENUMANAGER_ITEMS 32
#define MENUMANAGER_STACK 16
#define MENUMANAGER_FONTS 16
#define MENUMANAGER_SPRITES 64
#define MENUMANAGER_PICTURES 32
#define MENUMANAGER_LANGUAGE_RESOURCES 32
#define MENUMANAGER_FILE_NAME 64
#define MENUMANAGER_PATH 256
#define MENUMANAGER_FADE_FULL 16
// Ticks without input before the demo starts again (one minute at the main menu's 60 a second).
#define MENUMANAGER_IDLE_TICKS 3600
// Ticks in state 10 after a single-player level ended before the menu opens by itself.
#define MENUMANAGER_LEVEL_END_TICKS 150
// Flow requests the manager posts.
#define MENUMANAGER_FLOW_QUIT 1
#define MENUMANAGER_FLOW_GAME 4
#define MENUMANAGER_FLOW_RESTART 5
#define MENUMANAGER_FLOW_INTRO_AGAIN 9
#define MENUMANAGER_FLOW_JOIN 10

struct MenuFontEntry {
    char zName[MENUMANAGER_FILE_NAME];
    Font* ptFont;
    uint8 isHeld;  // a reference of the font cache taken by this manager
};
struct MenuSpriteEntry {
    char zName[MENUMANAGER_FILE_NAME];
    Font* ptSprite;
};
struct MenuPictureEntry {
    char zName[MENUMANAGER_FILE_NAME];
    ScreenImage* ptPicture;
};

// What the idle time-out compares from one tick to the next.
struct MenuInputSnapshot {
    uint8 isMouseDown, isMousePressed, isMouseReleased, isFirstRun, isEscapePressed;
    int32 nWheel, nMouseX, nMouseY;
};

struct MenuManager {
    QTask tQTask;
    int32 nCurrentScreen;  // "Current menuscreen"; -1 at creation
    int32 nPopupScreen;
    int32 eSavedState;
    int32 eState;
    int32 eNextState;
    MenuWindow* ptScreen;
    DialogWindow* ptPopup;
    MenuWindow* ptActiveItem;
    MenuWindow* aptItems[MENUMANAGER_ITEMS];
    MenuWindow* aptTabItems[MENUMANAGER_ITEMS];
    int32 nItems, nTabItems;
    int32 nActiveIndex;
    int32 nTabIndex;
    int32 nFadeSeen1, nFadeSeen2;  // the fade counter as the last two draws saw it (2 the older)
    int32 nFadeCounter;            // 0 invisible to 16 fully shown
    int32 nFadeLevel;              // the level the widget being drawn uses
    char* zDemoExpression;           // "Enable demo expression"
    char* zDefaultScreenExpression;  // "Default menuscreen expression"
    char zResourcePath[MENUMANAGER_PATH];
    void* ptMenuResource;
    void* ptSpriteResource;
    void* aptLanguageResources[MENUMANAGER_LANGUAGE_RESOURCES];
    int32 nLanguageResources;
    MenuFontEntry atFonts[MENUMANAGER_FONTS];
    MenuSpriteEntry atSprites[MENUMANAGER_SPRITES];
    MenuPictureEntry atPictures[MENUMANAGER_PICTURES];
    uint16 nSprites, nFonts, nPictures;
    RenderView tView;
    int32 nSavedTickRate;  // -1 when the tick rate was not changed
    uint8 isSave;
    uint8 isKeyHookInstalled;
    uint8 isSoundBankLoaded;
    uint8 isOwnDisplay;
    uint8 isIdleTimeout;
    uint8 isActivity;
    uint8 isInputEnabled;
    uint8 isLeaveDirectly;
    char zTaskPath[MENUMANAGER_PATH];
    Cursor* ptCursor;
    uint8 isMouseDown, isMousePressed, isMouseReleased, isFirstRun;
    uint8 isEscapePressed;
    int32 nWheel;
    int32 nMouseX, nMouseY;
    QTask* ptExtraTask;
    int32 nLanguage;
    int32 nStackDepth;
    int32 anScreenStack[MENUMANAGER_STACK];
    uint8 isMusic;
    SoundSample* ptMusicSample;  // "menu_music", looked up when the music starts
    int32 nMusicVoice, nMusicFlags;
    SoundParams tMusicParams;
    QTaskRef* ptInputOwner;
    QTaskRef* ptCaptureTask;
    // Our own bookkeeping beside the record: the idle and level-end counts and what the idle
    // time-out compared at the previous tick.
    int32 nIdleCount;
    int32 nLevelEndCount;
    MenuInputSnapshot tLastInput;
    MenuWindow* ptLastActive;
    MenuWindow* ptLastScreen;
    uint8 isLastPressedEscape;
    uint8 isMouseHeldBefore;
    uint8 isScriptSymbols;
};


void MenuManager_RegisterTaskType(void);
void MenuManager_UnregisterTaskType(void);
uint16 MenuManager_GetTaskType(void);

// Loads a menu set: the script's Task_New calls run under ptParent; fatal "Failed to load
// menumanager: '%s'" when it cannot be loaded. Returns the manager.
MenuManager* MenuManager_Load(QTask* ptParent, const char* zScript, int isOwnDisplay, int isOpenNow,
                              int isIdleTimeout);
// Opens the current screen at once: no data read, no fade, the state kept (a screen's time-out).
void MenuManager_OpenScreenNow(MenuManager* ptManager);
// Pushes the current screen, then sets the screen and both states of the current manager.
void MenuManager_GotoScreen(int32 nScreen, int32 eState, int32 eNextState);
// Goes back one screen when the stack holds one, else leaves the menus towards eState (unless a
// single-player level has ended and eState is idle). Returns 1.
int32 MenuManager_Back(int isApply, int32 eState, int32 nScreen);
// Pushes a screen id; 0 and nothing pushed when the stack is full. Pops one; 0 when empty.
int MenuManager_PushStack(MenuManager* ptManager, int32 nScreen);
int MenuManager_PopStack(MenuManager* ptManager, int32* pnScreen);

// The current manager, or null.
MenuManager* MenuManager_Get(void);
int32 MenuManager_GetState(void);
int MenuManager_IsOpen(void);  // a manager exists and is not idle
int32 MenuManager_GetCurrentScreen(void);
int32 MenuManager_GetLanguage(void);
int32 MenuManager_GetFadeLevel(void);
int MenuManager_IsInputEnabled(void);
void MenuManager_SetInputEnabled(int isEnabled);
void MenuManager_SetLeaveDirectly(int isLeave);
void MenuManager_SetActivity(void);
QTask* MenuManager_GetInputOwner(MenuManager* ptManager);
void MenuManager_SetInputOwner(MenuManager* ptManager, QTask* ptWidget);
QTask* MenuManager_GetCaptureTask(MenuManager* ptManager);
int MenuManager_IsCursorMoved(MenuManager* ptManager);
void MenuManager_ClearCursorMoved(MenuManager* ptManager);
void MenuManager_Relayout(void);
void MenuManager_Suspend(void);
void MenuManager_Resume(void);
void MenuManager_SetInteractive(void);  // state 3
void MenuManager_SetShown(void);        // state 4
// The game flag of a multiplayer start: the menus are closed directly when the game needs the player.
void MenuManager_SetGameFlag(void);

// Navigation and tab focus (menunav.cpp).
void MenuManager_SelectItem(MenuManager* ptManager, MenuWindow* ptWidget);
void MenuManager_NextTabItem(MenuManager* ptManager);
void MenuManager_LeaveTabItems(MenuManager* ptManager);
void MenuManager_SetCaptureTask(MenuManager* ptManager, QTask* ptWidget);
// Rebuilds both lists from a screen or popup; item 0 becomes active.
void MenuManager_RebuildItems(MenuManager* ptManager, QTask* ptRoot);
// The per-tick refresh of the selectable widgets.
void MenuManager_RefreshItems(MenuManager* ptManager);
// Reads the text-input key queue in the interactive state.
void MenuManager_ReadKeys(MenuManager* ptManager);
// A slot table overflowed: said once per manager, the widget is left out.
void MenuManager_NoteFull(const char* zTable);
