// The menus' share of the game's registration hub, the menus' slot record, and the menus' part of
// the shell's slots: the main menu's manager (loaded below the Screen task, so that it draws
// inside the frame's pass), the screen the flow opens, and the loading screen of the flow and the
// level load.
#include "menus/menus.h"

#include "app/appslots.h"
#include "app/flow.h"
#include "game/gameslots.h"
#include "menus/backgroundfx.h"
#include "menus/columnview.h"
#include "menus/controlsmenu.h"
#include "menus/cursor.h"
#include "menus/hintsscreen.h"
#include "menus/inputbox.h"
#include "menus/introscreen.h"
#include "menus/listbox.h"
#include "menus/loadingscreen.h"
#include "menus/menumanager.h"
#include "menus/menures.h"
#include "menus/menuscreen.h"
#include "menus/menustats.h"
#include "menus/menutext.h"
#include "menus/menuwindow.h"
#include "menus/modelviewbox.h"
#include "menus/slidebar.h"
#include "menus/slotselector.h"
#include "menus/hud/statusmessagescreen.h"
#include "menus/textboxes.h"
#include "menus/togglebox.h"

SLOTS_DEFINE(Menus, MenuSlots, MENU_SLOTS)

void Menus_RegisterTaskTypes(void) {
    Menus_ProvideSlots();
    MenuWindow_RegisterTaskType();
    MenuManager_RegisterTaskType();
    Cursor_RegisterTaskType();
    MenuScreen_RegisterTaskType();
    MenuFrame_RegisterTaskType();
    DialogWindow_RegisterTaskType();
    BackgroundFX_RegisterTaskType();
    MenuButton_RegisterTaskType();
    MenuText_RegisterTaskTypes();
    InputBox_RegisterTaskType();
    ToggleBox_RegisterTaskType();
    ControlsMenu_RegisterTaskType();
    SlideBar_RegisterTaskType();
    ListBox_RegisterTaskType();
    ScrollListBox_RegisterTaskType();
    PictureBox_RegisterTaskType();
    TextBox_RegisterTaskType();
    SlotSelector_RegisterTaskType();
    ColumnView_RegisterTaskType();
    ColumnViewColumn_RegisterTaskType();
    AsciiBox_RegisterTaskType();
    TypeWriterBox_RegisterTaskType();
    ModelViewBox_RegisterTaskType();
    MenuStatsScreen_RegisterTaskType();
    SlotCategory_RegisterTaskType();
    MenuLoader_RegisterTaskType();
    HintsScreen_RegisterTaskType();
    IntroScreen_RegisterTaskType();
}

void Menus_UnregisterTaskTypes(void) {
    BackgroundFX_UnregisterTaskType();
    IntroScreen_UnregisterTaskType();
    HintsScreen_UnregisterTaskType();
    MenuLoader_UnregisterTaskType();
    MenuStatsScreen_UnregisterTaskType();
    ModelViewBox_UnregisterTaskType();
    TypeWriterBox_UnregisterTaskType();
    AsciiBox_UnregisterTaskType();
    ColumnViewColumn_UnregisterTaskType();
    ColumnView_UnregisterTaskType();
    SlotCategory_UnregisterTaskType();
    SlotSelector_UnregisterTaskType();
    TextBox_UnregisterTaskType();
    PictureBox_UnregisterTaskType();
    ScrollListBox_UnregisterTaskType();
    ListBox_UnregisterTaskType();
    SlideBar_UnregisterTaskType();
    ControlsMenu_UnregisterTaskType();
    ToggleBox_UnregisterTaskType();
    InputBox_UnregisterTaskType();
    MenuText_UnregisterTaskTypes();
    MenuButton_UnregisterTaskType();
    DialogWindow_UnregisterTaskType();
    MenuFrame_UnregisterTaskType();
    MenuScreen_UnregisterTaskType();
    Cursor_UnregisterTaskType();
    MenuManager_UnregisterTaskType();
    MenuWindow_UnregisterTaskType();
    Menus_WithdrawSlots();
}

/*
==============================================================================
SHELL SLOTS
==============================================================================
*/
// The flow's loading screen: the one shown last, which the print and colour slots act on.
static LoadingScreen* menus_ptLoadingScreen;

static void* Menus_ShowLoadingScreen(int32 nSteps, int32 nMapId, int32 isMapText) {
    menus_ptLoadingScreen = LoadingScreen_Show(nSteps, nMapId, isMapText);
    return menus_ptLoadingScreen;
}

static void Menus_SetLoadingTextColour(float vRed, float vGreen, float vBlue) {
    LoadingScreen_SetTextColour(menus_ptLoadingScreen, vRed, vGreen, vBlue);
}

static void Menus_PrintLoading(const char* zText) { LoadingScreen_Print(menus_ptLoadingScreen, zText); }

static void Menus_FreeLoadingScreen(void* ptLoadingScreen) {
    if (ptLoadingScreen == menus_ptLoadingScreen) menus_ptLoadingScreen = nullptr;
    LoadingScreen_Free(static_cast<LoadingScreen*>(ptLoadingScreen));
}

static int Menus_HasMenuManager(void) { return MenuManager_Get() != nullptr; }

// Every task that draws during play is below the Screen task: a manager loaded for the Flow goes
// under the Flow's Screen, whose draw pass then reaches it inside the frame.
static int Menus_LoadMainMenu(QTask* ptParent, const char* zScript) {
    QTask* ptScreen = Flow_GetScreen();
    if (ptScreen && ptParent == Flow_GetFlow()) ptParent = ptScreen;
    return MenuManager_Load(ptParent, zScript, 1, 1, 1) != nullptr;
}

static void Menus_GotoScreen(int32 nScreen, int32 eState) { MenuManager_GotoScreen(nScreen, eState, 0); }

static const AppSlots menus_tAppSlots = [] {
    AppSlots t{};
    t.pfLoadStatusMessages = StatusMessageScreen_LoadMessages;
    t.pfFreeStatusMessages = StatusMessageScreen_FreeMessages;
    t.pfShowLoadingScreen = Menus_ShowLoadingScreen;
    t.pfSetLoadingTextColour = Menus_SetLoadingTextColour;
    t.pfPrintLoading = Menus_PrintLoading;
    t.pfFreeLoadingScreen = Menus_FreeLoadingScreen;
    t.pfHasMenuManager = Menus_HasMenuManager;
    t.pfLoadMenuManager = Menus_LoadMainMenu;
    t.pfGotoScreen = Menus_GotoScreen;
    t.pfSetMenuManagerGameFlag = MenuManager_SetGameFlag;
    return t;
}();

// The level load's steps: one step of the bar and one frame, or a frame alone.
static void Menus_AdvanceLoadingScreen(void* ptLoadingScreen) {
    LoadingScreen_Advance(static_cast<LoadingScreen*>(ptLoadingScreen), 1);
}

static void Menus_RedrawLoadingScreen(void* ptLoadingScreen) {
    LoadingScreen_Draw(static_cast<LoadingScreen*>(ptLoadingScreen));
}

// The game's slots of the menus: the loading screen the level load steps through, and the status
// messages, whose texts a level's end frees.
static const GameSlots menus_tGameSlots = [] {
    GameSlots t{};
    t.pfAdvanceLoadingScreen = Menus_AdvanceLoadingScreen;
    t.pfRedrawLoadingScreen = Menus_RedrawLoadingScreen;
    t.pfFreeStatusMessages = StatusMessageScreen_FreeMessages;
    return t;
}();

void Menus_ProvideSlots(void) {
    App_InstallSlots(&menus_tAppSlots);
    Game_InstallSlots(&menus_tGameSlots);
}
void Menus_WithdrawSlots(void) {
    Game_RemoveSlots(&menus_tGameSlots);
    App_RemoveSlots(&menus_tAppSlots);
}
