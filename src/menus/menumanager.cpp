// The menu manager task: loads a menu set, opens, fades, stacks and pops its screens and popups,
// copies the cursor into menu coordinates for the widgets, runs the idle time-out and the in-game
// menu's Escape, and posts the flow requests that leave the menus. The highlight and the tab focus
// live in menunav.cpp, the resource tables in menures.cpp. At most one manager exists.
#include "menus/menumanager.h"

#include <cstdio>
#include <cstring>

#include "app/flow.h"
#include "app/input.h"
#include "app/levelqtaskid.h"
#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "app/tasktypedesc.h"
#include "base/appcontext.h"
#include "base/error.h"
#include "base/file.h"
#include "base/mem.h"
#include "game/options/config.h"
#include "game/game.h"
#include "game/options/language.h"
#include "gameplay/objects/level/levelflow.h"
#include "menus/cursor.h"
#include "menus/menus.h"
#include "menus/menures.h"
#include "menus/menuscreen.h"
#include "menus/menuwindow.h"
#include "menus/screen.h"
#include "render/display.h"
#include "script/script.h"
#include "sound/sounddevice.h"

// The DirectInput code of Escape in the keyboard state.
#define MENUMANAGER_DIK_ESCAPE 0x01

// The state shared by the handlers, the natives and the operations for other modules. Those
// operations take no manager argument and go through ptCurrent, which is null from the manager's
// deletion until the next creation. isFullNoted limits the "table full" message to one per
// manager.
static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
    MenuManager* ptCurrent;
    ParamList* ptParams;
    int isFullNoted;
} menumanager;

// The cast holds because the task header is the first part of MenuManager; MenuManager_Create
// relies on the same layout when it clears everything after the header.
static MenuManager* MenuManager_Of(QTask* ptQTask) { return reinterpret_cast<MenuManager*>(ptQTask); }

// After one table has been reported full, a second full table is not reported. MenuManager_Create
// clears the flag, so a newly loaded menu set can report again.
void MenuManager_NoteFull(const char* zTable) {
    if (menumanager.isFullNoted) return;
    menumanager.isFullNoted = 1;
    fprintf(stderr, "Menu: the %s are full; the rest is left out\n", zTable);
}

// The task of a level task id in 0..4095, or null.
static QTask* MenuManager_TaskOfId(int32 nId) {
    // The check lets -1, which this code uses for "no screen", go through the lookups and come
    // back as null.
    if (nId < 0 || nId >= LEVELQTASKID_MAX) return nullptr;
    return LevelQTaskID_GetTask(nId);
}

// A task that is not a window gives null as well, so a wrong id from a script ends up as "no
// window" and not as a bad cast.
static MenuWindow* MenuManager_WindowOfId(int32 nId) {
    QTask* ptQTask = MenuManager_TaskOfId(nId);
    return MenuWindow_IsWindow(ptQTask) ? reinterpret_cast<MenuWindow*>(ptQTask) : nullptr;
}

// A script expression of a parameter: its value, or nDefault when empty.
static int32 MenuManager_EvaluateInt(const char* zExpression, int32 nDefault) {
    // An expression that evaluates to 0 returns 0, not nDefault; the default stands in for a null
    // or empty text alone.
    if (!zExpression || !zExpression[0]) return nDefault;
    return Script_EvaluateInt(zExpression);
}

/*
==============================================================================
STACK, SCREENS AND POPUPS
==============================================================================
*/
int MenuManager_PushStack(MenuManager* ptManager, int32 nScreen) {
    // nStackDepth is both the number of stored screens and the index of the next free place, so
    // the test must come before the write. At depth 2 a push writes place 2 and makes the depth 3.
    // A full stack is left unchanged and 0 is returned.
    if (ptManager->nStackDepth >= MENUMANAGER_STACK) {
        MenuManager_NoteFull("screen stack's 16 places");
        return 0;
    }
    ptManager->anScreenStack[ptManager->nStackDepth++] = nScreen;
    return 1;
}

// Undoes the last push: at depth 3 the depth becomes 2 and place 2 is read. With an empty stack 0
// is returned and *pnScreen keeps the caller's value.
int MenuManager_PopStack(MenuManager* ptManager, int32* pnScreen) {
    if (ptManager->nStackDepth <= 0) return 0;
    *pnScreen = ptManager->anScreenStack[--ptManager->nStackDepth];
    return 1;
}

// Accepts a null window, so callers can pass ptScreen straight on even when the current id named
// no window.
static void MenuManager_SendOptional(MenuWindow* ptWindow, uint16 eEvent) {
    if (ptWindow) QTask_TriggerOptionalQTaskEventNoContext(&ptWindow->tQTask, eEvent);
}

// Each direct child that handles "ChangeLanguageEvent" hears of the new language; the shown
// screen is laid out again.
static void MenuManager_TellLanguage(MenuManager* ptManager) {
    // The children get the language event before the layout event goes out, so the screen is laid
    // out after its windows have had the chance to take the new language.
    QTask_TriggerOptionalEventOnEachChildNoContext(&ptManager->tQTask, MenuWindow_GetChangeLanguageEvent());
    MenuManager_SendOptional(ptManager->ptScreen, MenuWindow_GetSizeEvent());
}

// Clears the button state and leaves the position, so the widgets see no click but still know
// where the cursor was.
static void MenuManager_ClearMouse(MenuManager* ptManager) {
    ptManager->isMouseDown = ptManager->isMousePressed = ptManager->isMouseReleased = 0;
}

// Runs a newly opened window once, outside the normal widget run. The buttons are cleared first,
// so the click that opened the window cannot also hit a widget of the new one. isFirstRun is set
// for the length of this call, which lets widgets tell it from a normal tick.
static void MenuManager_RunOnce(MenuManager* ptManager, MenuWindow* ptWindow) {
    MenuManager_ClearMouse(ptManager);
    ptManager->isFirstRun = 1;
    QTask_TriggerOptionalQTaskEventNoContext(&ptWindow->tQTask, QTASK_EVENT_RUN);
    ptManager->isFirstRun = 0;
}

// Turns nCurrentScreen into the shown window. isInitData is 1 for a fresh open and 0 when the
// menus come back to a screen, which then gets no init data event and no language check. The
// caller sets the state and the fade counters.
static void MenuManager_OpenScreen(MenuManager* ptManager, int isInitData) {
    ptManager->ptScreen = MenuManager_WindowOfId(ptManager->nCurrentScreen);
    MenuWindow* ptScreen = ptManager->ptScreen;
    // With no window behind the id, ptScreen stays null. The state machine still goes through its
    // fade, and the draw handler skips the drawing while it counts the frames.
    if (!ptScreen) return;
    MenuManager_SendOptional(ptScreen, MenuWindow_GetSizeEvent());
    if (isInitData) {
        MenuManager_SendOptional(ptScreen, MenuWindow_GetInitDataEvent());
        int32 nLanguage = Config_GetLanguage();
        // The configuration's language wins here: a language chosen with
        // MenuManager_NativeSetLanguage but not applied is replaced when a screen is opened with
        // init data. The comparison spares the children the language event when nothing changed.
        if (nLanguage != ptManager->nLanguage) {
            ptManager->nLanguage = nLanguage;
            MenuManager_TellLanguage(ptManager);
        }
    }
    // The item table must belong to the new screen before the first run, because the widgets that
    // run there may use the highlight.
    MenuManager_RebuildItems(ptManager, &ptScreen->tQTask);
    MenuManager_RunOnce(ptManager, ptScreen);
}

// Opens nCurrentScreen at once, without the init data event. The state and fade counters stay as
// they are, so this starts no fade.
void MenuManager_OpenScreenNow(MenuManager* ptManager) { MenuManager_OpenScreen(ptManager, 0); }

// Opens nPopupScreen above the current screen. ptScreen is kept, so the screen goes on being drawn
// under the popup, but the item table now holds the popup's items until MenuManager_ClosePopup
// rebuilds it.
static void MenuManager_OpenPopup(MenuManager* ptManager) {
    MenuWindow* ptPopup = MenuManager_WindowOfId(ptManager->nPopupScreen);
    ptManager->ptPopup = reinterpret_cast<DialogWindow*>(ptPopup);
    if (!ptPopup) return;
    MenuManager_SendOptional(ptPopup, MenuWindow_GetInitDataEvent());
    MenuManager_SendOptional(ptPopup, MenuWindow_GetSizeEvent());
    MenuManager_RebuildItems(ptManager, &ptPopup->tQTask);
    // The highlight starts on the popup's last item: with 3 items the index becomes 2. The old
    // item's flag is cleared first, or two items could be highlighted together. An empty popup
    // skips this, since the index would be -1.
    if (ptManager->nItems > 0) {
        if (ptManager->ptActiveItem) ptManager->ptActiveItem->isHighlighted = 0;
        ptManager->nActiveIndex = ptManager->nItems - 1;
        ptManager->ptActiveItem = ptManager->aptItems[ptManager->nActiveIndex];
        ptManager->ptActiveItem->isHighlighted = 1;
    }
    MenuManager_RunOnce(ptManager, ptPopup);
}

// Hands the item table back to the screen below. The screen gets a layout event but no init data
// event. Without the rebuild the highlight would still point at the closed popup's items.
static void MenuManager_ClosePopup(MenuManager* ptManager) {
    ptManager->ptPopup = nullptr;
    if (!ptManager->ptScreen) return;
    MenuManager_SendOptional(ptManager->ptScreen, MenuWindow_GetSizeEvent());
    MenuManager_RebuildItems(ptManager, &ptManager->ptScreen->tQTask);
}

// The widgets write their values back, and the language the menus show becomes the profile's.
static void MenuManager_Apply(MenuManager* ptManager) {
    // The write-back goes first, then the old language is read, so the comparison below covers
    // just the change made by Config_SetLanguage. With 0 stored and 2 chosen in the menus, nOld is
    // 0, the configuration then returns 2 and the windows are told; with 2 in both places they are
    // not.
    MenuManager_SendOptional(ptManager->ptScreen, MenuWindow_GetChangeDataEvent());
    int32 nOld = Config_GetLanguage();
    Config_SetLanguage(ptManager->nLanguage);
    Language_Mount();
    if (Config_GetLanguage() != nOld) MenuManager_TellLanguage(ptManager);
}

// Starts the fade and leaves nFadeCounter alone, so a fade-out begun halfway through a fade-in
// goes down from the level reached. MenuManager_Run takes eNextState when the fade is over.
static void MenuManager_FadeOutTo(MenuManager* ptManager, int32 eNextState) {
    ptManager->eState = MENUMANAGER_FADE_OUT;
    ptManager->eNextState = eNextState;
}

/*
==============================================================================
NATIVES
==============================================================================
*/
#define MENUMANAGER_NATIVE(name) static ScriptValue* name(ScriptValue* ptResult, void* pxData, ScriptArgList* ptArgs)

// Replaces the current screen without stacking it, so a later pop does not return to it. Only the
// id changes now: ptScreen still points at the old window, which is needed for the fade-out, and
// MENUMANAGER_OPEN looks up the new one.
MENUMANAGER_NATIVE(MenuManager_NativeRequestScreen) {
    MenuManager* ptManager = static_cast<MenuManager*>(pxData);
    if (Script_GetIntArg(ptArgs, 1)) MenuManager_Apply(ptManager);
    ptManager->nCurrentScreen = Script_GetIntArg(ptArgs, 0);
    MenuManager_FadeOutTo(ptManager, MENUMANAGER_OPEN);
    return ScriptValue_SetInt(ptResult, 1);
}

// A full stack keeps the screen where it is: the menus cannot come back to it otherwise.
MENUMANAGER_NATIVE(MenuManager_NativePushScreen) {
    MenuManager* ptManager = static_cast<MenuManager*>(pxData);
    int32 nScreen = Script_GetIntArg(ptArgs, 0);
    // The current screen must be stacked before its id is overwritten. With screen 10 shown,
    // pushing 12 puts 10 on the stack and makes 12 current; a pop then brings 10 back.
    if (!MenuManager_PushStack(ptManager, ptManager->nCurrentScreen)) return ScriptValue_SetInt(ptResult, 0);
    ptManager->nCurrentScreen = nScreen;
    MenuManager_FadeOutTo(ptManager, MENUMANAGER_OPEN);
    return ScriptValue_SetInt(ptResult, 1);
}

// An empty stack has nothing to go back to: the screen stays.
MENUMANAGER_NATIVE(MenuManager_NativePopScreen) {
    MenuManager* ptManager = static_cast<MenuManager*>(pxData);
    // The values are applied before the stack is looked at, so they are written back even when
    // there is no screen to return to.
    if (Script_GetIntArg(ptArgs, 0)) MenuManager_Apply(ptManager);
    int32 nScreen = 0;
    if (!MenuManager_PopStack(ptManager, &nScreen)) return ScriptValue_SetInt(ptResult, 0);
    ptManager->nCurrentScreen = nScreen;
    // MENUMANAGER_REOPEN differs from MENUMANAGER_OPEN in one point: the screen gets no init data
    // event when the menus return to it.
    MenuManager_FadeOutTo(ptManager, MENUMANAGER_REOPEN);
    return ScriptValue_SetInt(ptResult, 1);
}

MENUMANAGER_NATIVE(MenuManager_NativeClearStack) {
    (void)ptArgs;
    // Setting the depth is enough, because places at or above it are never read. An empty stack is
    // also one of the conditions for the idle time-out.
    static_cast<MenuManager*>(pxData)->nStackDepth = 0;
    return ScriptValue_SetInt(ptResult, 1);
}

MENUMANAGER_NATIVE(MenuManager_NativeLeaveMenus) {
    (void)pxData;
    int32 nScreen = Script_GetIntArg(ptArgs, 0);
    int32 eState = Script_GetIntArg(ptArgs, 1);
    int isApply = Script_GetIntArg(ptArgs, 2);
    // The script passes screen, state, apply, while MenuManager_Back takes them in the opposite
    // order.
    return ScriptValue_SetInt(ptResult, MenuManager_Back(isApply, eState, nScreen));
}

// Changes the language of the menus alone; the configuration keeps its own until MenuManager_Apply
// runs. The switch itself waits for MENUMANAGER_LANGUAGE, after the fade-out, so the texts do not
// change in view.
MENUMANAGER_NATIVE(MenuManager_NativeSetLanguage) {
    MenuManager* ptManager = static_cast<MenuManager*>(pxData);
    ptManager->nLanguage = Script_GetIntArg(ptArgs, 0);
    MenuManager_FadeOutTo(ptManager, MENUMANAGER_LANGUAGE);
    return ScriptValue_SetInt(ptResult, 1);
}

// Works on a task of any type, not just windows, through the optional event. The result is 1 even
// when the id names no task.
MENUMANAGER_NATIVE(MenuManager_NativeForceUpdateWindow) {
    (void)pxData;
    QTask* ptQTask = MenuManager_TaskOfId(Script_GetIntArg(ptArgs, 0));
    if (ptQTask) QTask_TriggerOptionalQTaskEventNoContext(ptQTask, MenuWindow_GetInitDataEvent());
    return ScriptValue_SetInt(ptResult, 1);
}

// The screen below is not faded out: the next run goes straight to MENUMANAGER_POPUP_OPEN. The id
// is checked there, not here.
MENUMANAGER_NATIVE(MenuManager_NativeActivatePopupScreen) {
    MenuManager* ptManager = static_cast<MenuManager*>(pxData);
    ptManager->nPopupScreen = Script_GetIntArg(ptArgs, 0);
    ptManager->eState = MENUMANAGER_POPUP_OPEN;
    return ScriptValue_SetInt(ptResult, 1);
}

// The popup stays in ptPopup and is drawn until its fade-out has ended; MenuManager_Run then
// closes it and goes on to MENUMANAGER_POPUP_CLOSED.
MENUMANAGER_NATIVE(MenuManager_NativeDeactivatePopupScreen) {
    (void)ptArgs;
    MenuManager* ptManager = static_cast<MenuManager*>(pxData);
    ptManager->eState = MENUMANAGER_POPUP_FADE_OUT;
    ptManager->eNextState = MENUMANAGER_POPUP_CLOSED;
    return ScriptValue_SetInt(ptResult, 1);
}

MENUMANAGER_NATIVE(MenuManager_NativeSetEnabled) {
    MenuManager* ptManager = static_cast<MenuManager*>(pxData);
    // Exactly 1 enables; any other value, such as 2, disables. While disabled, the manager does
    // not look at Escape, so the in-game menu cannot be opened. MENUMANAGER_ENABLED lasts one run
    // and turns into MENUMANAGER_IDLE.
    ptManager->eState = Script_GetIntArg(ptArgs, 0) == 1 ? MENUMANAGER_ENABLED : MENUMANAGER_DISABLED;
    return ScriptValue_SetInt(ptResult, 1);
}

MENUMANAGER_NATIVE(MenuManager_NativeGetActiveMenuScreen) {
    (void)pxData;
    (void)ptArgs;
    // This native is registered with the task type and gets no manager as its data, so it goes
    // through ptCurrent. It can be called while no manager exists and then returns -1, as it does
    // when no screen is shown.
    MenuManager* ptManager = menumanager.ptCurrent;
    int32 nId = ptManager && ptManager->ptScreen ? LevelQTaskID_Find(&ptManager->ptScreen->tQTask) : -1;
    return ScriptValue_SetInt(ptResult, nId);
}

// These names are what scripts call, so changing a string breaks the scripts that use it. Creation
// and deletion both walk this table, so a new row is registered and removed without further code.
// The argument count must cover the highest index the native reads.
static const struct {
    const char* zName;
    ScriptFunction pfNative;
    int32 nArguments;
} menumanager_atNatives[] = {
    {"MenuManager_RequestScreen", MenuManager_NativeRequestScreen, 2},
    {"MenuManager_PushScreen", MenuManager_NativePushScreen, 1},
    {"MenuManager_PopScreen", MenuManager_NativePopScreen, 1},
    {"MenuManager_ClearStack", MenuManager_NativeClearStack, 0},
    {"MenuManager_LeaveMenus", MenuManager_NativeLeaveMenus, 3},
    {"MenuManager_SetLanguage", MenuManager_NativeSetLanguage, 1},
    {"MenuManager_ForceUpdateWindow", MenuManager_NativeForceUpdateWindow, 1},
    {"MenuManager_ActivatePopupScreen", MenuManager_NativeActivatePopupScreen, 1},
    {"MenuManager_DeactivatePopuScreen", MenuManager_NativeDeactivatePopupScreen, 0},
    {"MenuManager_SetEnabled", MenuManager_NativeSetEnabled, 1},
};

// The states a script may name, mainly as the second argument of MenuManager_LeaveMenus. The
// states for fading and opening are left out, so scripts reach those through the natives.
static const struct {
    const char* zName;
    int32 nValue;
} menumanager_atConstants[] = {
    {"MENUMANAGER_IDLE", MENUMANAGER_IDLE},
    {"MENUMANAGER_QUIT", MENUMANAGER_QUIT},
    {"MENUMANAGER_QUITTOMAINMENU", MENUMANAGER_QUITTOMAINMENU},
    {"MENUMANAGER_RESTARTLEVEL", MENUMANAGER_RESTARTLEVEL},
    {"MENUMANAGER_STARTGAME", MENUMANAGER_STARTGAME},
    {"MENUMANAGER_JOINGAME", MENUMANAGER_JOINGAME},
};

/*
==============================================================================
HANDLERS
==============================================================================
*/
static void MenuManager_Create(QTask* ptQTask, void* pxContext) {
    (void)pxContext;
    MenuManager* ptManager = MenuManager_Of(ptQTask);
    // The header is the task system's; everything after it starts cleared.
    memset(reinterpret_cast<char*>(ptManager) + sizeof(QTask), 0, sizeof(MenuManager) - sizeof(QTask));
    // Set before the natives and the cursor are made, so code reached from them already finds this
    // manager.
    menumanager.ptCurrent = ptManager;
    menumanager.isFullNoted = 0;
    // The manager itself is the data of each native, so the natives must be unregistered before
    // its memory goes away; MenuManager_DeleteHandler does that.
    for (const auto& tNative : menumanager_atNatives)
        Script_RegisterIntFunction(tNative.zName, tNative.pfNative, ptManager, tNative.nArguments);
    for (const auto& tConstant : menumanager_atConstants) Script_RegisterIntConstant(tConstant.zName, tConstant.nValue);
    // The menus' own input port: the profile's bindings with quicker axes than the game's.
    if (Keyboard_IsAvailable()) {
        int32 nCount = 0;
        int isMouse = 0;
        // Without bindings the port is set up with a count of 0, whatever nCount holds. isMouse
        // decides whether the axes are read from the mouse or not at all.
        const InputMapping* ptBindings = Config_GetInputBindings(&nCount, &isMouse);
        const float v = 1.0f / 300.0f;
        InputPort_Setup(ptBindings ? nCount : 0, 0, ptBindings, isMouse ? INPUT_AXIS_MOUSE : INPUT_AXIS_NONE, 0.05f, v, v,
                        0.25f, v, v, 0.05f, v, v, 0.25f, v, v);
        InputPort_Get(0)->isInUse = 1;
    }
    // Emptied before the hook goes in, so keys left from earlier are not taken as menu input.
    // isKeyHookInstalled makes the delete handler remove the hook.
    KeyQueue_Clear();
    KeyQueue_Install();
    ptManager->isKeyHookInstalled = 1;
    RenderView_Init(&ptManager->tView, 1);
    RenderViewRect tRect = {0.0f, 0.0f, (float)Display_GetMode()->nWidth, (float)Display_GetMode()->nHeight};
    RenderView_SetViewport(&ptManager->tView, &tRect);
    // Clearing the record left these at 0, which is a valid task id and passes the ">= 0" test on
    // the tick rate in the delete handler, so "none" has to be written as -1.
    ptManager->nCurrentScreen = -1;
    ptManager->nPopupScreen = -1;
    ptManager->eSavedState = -1;
    ptManager->nSavedTickRate = -1;
    ptManager->ptCursor = Cursor_New(nullptr, ptManager);
    ptManager->isInputEnabled = 1;
}

// Gives back what creation and loading took. The input owner and the capture go first, while the
// cursor and the resources they may refer to still exist.
static void MenuManager_DeleteHandler(QTask* ptQTask) {
    MenuManager* ptManager = MenuManager_Of(ptQTask);
    MenuManager_SetInputOwner(ptManager, nullptr);
    MenuManager_SetCaptureTask(ptManager, nullptr);
    // isMusic is set for a manager with its own display. The in-game menu leaves it 0, so closing
    // that one does not silence the level's sounds.
    if (ptManager->isMusic) SoundSys_StopAll();
    if (ptManager->isKeyHookInstalled) KeyQueue_Remove();
    Cursor_Delete(ptManager->ptCursor);
    ptManager->ptCursor = nullptr;
    MenuRes_Free(ptManager);
    RenderView_Free(&ptManager->tView);
    // True when MenuManager_Load saved a rate, which it does for a manager with its own display.
    // The screen is then cleared to black so the last menu picture does not stay, and the clear
    // colour in use before is put back.
    if (ptManager->nSavedTickRate >= 0) {
        if (Display_IsSet()) {
            uint8 nRed, nGreen, nBlue;
            Display_GetClearColour(&nRed, &nGreen, &nBlue);
            Display_SetClearColour(0, 0, 0);
            Display_Clear();
            Display_SetClearColour(nRed, nGreen, nBlue);
        }
        Flow_SetTickRate(ptManager->nSavedTickRate);
    }
    // A manager without a level task id skips the event.
    if (LevelQTaskID_Find(ptQTask) >= 0)
        QTask_TriggerOptionalQTaskEventNoContext(ptQTask, TaskFiles_GetRemoveLevelScriptSymbolsEvent());
    Mem_Free(ptManager->zDemoExpression);
    Mem_Free(ptManager->zDefaultScreenExpression);
    ptManager->zDemoExpression = ptManager->zDefaultScreenExpression = nullptr;
    // After this no script can reach a native whose data is the deleted manager.
    for (const auto& tNative : menumanager_atNatives) Script_UnregisterSymbol(tNative.zName);
    for (const auto& tConstant : menumanager_atConstants) Script_UnregisterSymbol(tConstant.zName);
    // The test keeps a manager that has since become current from being forgotten when an older
    // one is deleted.
    if (menumanager.ptCurrent == ptManager) menumanager.ptCurrent = nullptr;
}

// Serves two cases through the context: a non-zero number, as MenuManager_Load passes, loads the
// resources; null or 0 means that parameters changed and the screen is just laid out again.
static void MenuManager_UpdateInternalData(QTask* ptQTask, void* pxContext) {
    MenuManager* ptManager = MenuManager_Of(ptQTask);
    ptManager->ptScreen = MenuManager_WindowOfId(ptManager->nCurrentScreen);
    if (pxContext && *static_cast<int32*>(pxContext) != 0)
        MenuRes_Load(ptManager);
    else
        MenuManager_SendOptional(ptManager->ptScreen, MenuWindow_GetSizeEvent());
    // Must follow MenuRes_Load, since the sprite is looked up among the resources loaded there.
    Cursor_SetSprite(ptManager->ptCursor, MenuManager_FindSprite(ptManager, "pointer.spr"));
    ptManager->nLanguage = Config_GetLanguage();
}

// MenuManager_Load sends this event after the whole subtree has handled the update event. It picks
// the start screen but does not open it; that is left to MENUMANAGER_OPEN. An empty expression, or
// one that gives no window, keeps the screen set by the parameters.
static void MenuManager_AfterLoad(QTask* ptQTask) {
    MenuManager* ptManager = MenuManager_Of(ptQTask);
    if (!ptManager->zDefaultScreenExpression || !ptManager->zDefaultScreenExpression[0]) return;
    int32 nId = MenuManager_EvaluateInt(ptManager->zDefaultScreenExpression, -1);
    MenuWindow* ptScreen = MenuManager_WindowOfId(nId);
    if (!ptScreen) return;
    ptManager->nCurrentScreen = nId;
    ptManager->ptScreen = ptScreen;
}

static void MenuManager_RegisterSymbols(QTask* ptQTask) { MenuManager_Of(ptQTask)->isScriptSymbols = 1; }
static void MenuManager_RemoveSymbols(QTask* ptQTask) { MenuManager_Of(ptQTask)->isScriptSymbols = 0; }

// The music voice of "menu_music" (looping) is started under a key of its own and kept alive
// every tick while the main menu shows; a voice no longer asked for stops.
static void MenuManager_KeepMusic(MenuManager* ptManager) {
    // The sample is looked up while there is no voice key. With the sound off the key stays 0, so
    // the lookup is repeated on later ticks until the sound is on.
    if (ptManager->nMusicVoice == 0) {
        ptManager->ptMusicSample = SoundDevice_FindSample("menu_music");
        ptManager->nMusicFlags = SOUND_FLAG_REPEAT | SOUND_FLAG_MUSIC;
        SoundParams_Init(&ptManager->tMusicParams);
    }
    if (SoundSys_IsOff()) return;
    if (ptManager->nMusicVoice == 0) ptManager->nMusicVoice = (int32)SoundSys_NewKey();
    SoundSys_PlayVoice((uint32)ptManager->nMusicVoice, ptManager->ptMusicSample, (uint32)ptManager->nMusicFlags,
                       &ptManager->tMusicParams);
}

// Returns 1 when the manager deleted itself for the demo.
static int MenuManager_RunIdleTimeout(MenuManager* ptManager) {
    // The snapshot is compared as a block of memory. A field added to MenuInputSnapshot must also
    // be filled here, or it stays 0 and changes to it never count as activity.
    MenuInputSnapshot tNow{};
    tNow.isMouseDown = ptManager->isMouseDown;
    tNow.isMousePressed = ptManager->isMousePressed;
    tNow.isMouseReleased = ptManager->isMouseReleased;
    tNow.isFirstRun = ptManager->isFirstRun;
    tNow.isEscapePressed = ptManager->isEscapePressed;
    tNow.nWheel = ptManager->nWheel;
    tNow.nMouseX = ptManager->nMouseX;
    tNow.nMouseY = ptManager->nMouseY;
    // Any difference in input, highlight or screen, a waiting key or a reported activity restarts
    // the count. A stacked screen does so too, so the demo starts from a screen opened with an
    // empty stack and not from a submenu.
    int isSame = memcmp(&tNow, &ptManager->tLastInput, sizeof(tNow)) == 0 &&
                 ptManager->ptActiveItem == ptManager->ptLastActive && ptManager->ptScreen == ptManager->ptLastScreen &&
                 !KeyQueue_Any() && !ptManager->isActivity && ptManager->nStackDepth == 0;
    ptManager->nIdleCount = isSame ? ptManager->nIdleCount + 1 : 0;
    // The expression is evaluated only after the time has passed, as && stops at the first false
    // part. An empty one counts as 0, so no demo starts. If it gives 0, the count runs on and it
    // is asked again on the next quiet tick.
    if (ptManager->nIdleCount > MENUMANAGER_IDLE_TICKS && MenuManager_EvaluateInt(ptManager->zDemoExpression, 0) != 0) {
        ptManager->nIdleCount = 0;
        // After the delete the manager must not be touched. The request goes to the flow, and the
        // result 1 makes MenuManager_Run return at once.
        QTask_Delete(&ptManager->tQTask);
        Flow_SetRequest(MENUMANAGER_FLOW_INTRO_AGAIN);
        return 1;
    }
    ptManager->tLastInput = tNow;
    ptManager->ptLastActive = ptManager->ptActiveItem;
    ptManager->ptLastScreen = ptManager->ptScreen;
    // A report through MenuManager_SetActivity counts for one check and has to be repeated to hold
    // the time-out off for longer.
    ptManager->isActivity = 0;
    return 0;
}

// State 10: Escape, or the end of a single-player level, opens the in-game menu.
static void MenuManager_RunIdle(MenuManager* ptManager) {
    const MenuSlots* ptSlots = Menus_GetSlots();
    const uint8* pnKeys = Keyboard_GetState();
    const uint8* pnPrevious = Keyboard_GetPreviousState();
    // Bit 0x80 means the key is down. Down now and up before opens the menu; down in both states
    // is a held key and does nothing, so the Escape that closed the menu does not open it again.
    // Without a keyboard state this is 0.
    int isFreshEscape = pnKeys && pnPrevious && (pnKeys[MENUMANAGER_DIK_ESCAPE] & 0x80) &&
                        !(pnPrevious[MENUMANAGER_DIK_ESCAPE] & 0x80);
    int isOpen;
    // After the level's end the menu opens by itself once the count has passed the limit. With a
    // limit of 2 the count goes 1, 2, 3 on three idle ticks and the fourth opens the menu. Escape
    // works during the wait too.
    if (LevelFlow_IsLevelEnded() && !Slots_Call(ptSlots->pfIsLocalPlayerOnServer)) {
        if (ptManager->nLevelEndCount > MENUMANAGER_LEVEL_END_TICKS) {
            ptManager->nLevelEndCount = 0;
            isOpen = 1;
        } else {
            ptManager->nLevelEndCount++;
            isOpen = isFreshEscape;
        }
    } else {
        isOpen = isFreshEscape;
    }
    int isPaused = Game_IsPaused();
    // An idle menu does not leave the game paused: a pause still set after the menu has closed is
    // lifted here.
    if (!isOpen) {
        if (isPaused) Game_SetPaused(0);
        return;
    }
    // The old window is dropped so that a draw before the next run does not show it. Input is
    // switched on again because MenuManager_Back switched it off when the menus were left.
    ptManager->ptScreen = nullptr;
    ptManager->isInputEnabled = 1;
    int32 nScreen = MenuManager_EvaluateInt(ptManager->zDefaultScreenExpression, -1);
    // An id without a task becomes -1, and MENUMANAGER_OPEN then finds no window to show.
    ptManager->nCurrentScreen = MenuManager_TaskOfId(nScreen) ? nScreen : -1;
    ptManager->eState = MENUMANAGER_OPEN;
    if (!isPaused) Game_SetPaused(1);
}

// Moves the cursor position without scaling, so that the middle of the display becomes 320, 240.
// At 800 x 600 the pixel 400, 300 gives 320, 240 and the pixel 0, 0 gives -80, -60, so values
// outside 640 x 480 occur.
static void MenuManager_CopyCursor(MenuManager* ptManager) {
    Cursor* ptCursor = ptManager->ptCursor;
    int32 nW = Display_GetMode()->nWidth, nH = Display_GetMode()->nHeight;
    ptManager->nMouseX = ptCursor->nX - nW / 2 + 320;
    ptManager->nMouseY = ptCursor->nY - nH / 2 + 240;
    ptManager->isMouseDown = ptCursor->isDown;
    // Pressed and released are edges and last one tick: down now and up before is pressed, the
    // reverse is released, and a held button is neither.
    ptManager->isMousePressed = (uint8)(ptCursor->isDown && !ptCursor->isPrevDown);
    ptManager->isMouseReleased = (uint8)(!ptCursor->isDown && ptCursor->isPrevDown);
}

static void MenuManager_Run(QTask* ptQTask) {
    MenuManager* ptManager = MenuManager_Of(ptQTask);
    // Nothing advances while suspended or while the application is inactive: no fade, no idle
    // count, no music upkeep.
    if (ptManager->eState == MENUMANAGER_SUSPENDED || !AppContext_IsActive()) return;
    if (ptManager->ptScreen) MenuManager_RefreshItems(ptManager);
    if (ptManager->isMusic && ptManager->isSoundBankLoaded) MenuManager_KeepMusic(ptManager);
    if (ptManager->ptExtraTask) QTask_TriggerOptionalQTaskEventNoContext(ptManager->ptExtraTask, QTASK_EVENT_RUN);
    Cursor_Run(ptManager->ptCursor);
    if (ptManager->isIdleTimeout && MenuManager_RunIdleTimeout(ptManager)) return;
    // The level-end wait counts consecutive idle ticks, so any other state starts it over.
    if (ptManager->eState != MENUMANAGER_IDLE) ptManager->nLevelEndCount = 0;
    // One state is handled per run. A case that returns skips the widgets; a case that breaks goes
    // on to run the shown window below. That keeps the widgets still during opening and fading.
    switch (ptManager->eState) {
        case MENUMANAGER_OPEN:
        case MENUMANAGER_REOPEN:
            // The state must be compared before the next line overwrites it: a reopened screen
            // passes 0 and gets no init data event.
            MenuManager_OpenScreen(ptManager, ptManager->eState == MENUMANAGER_OPEN);
            ptManager->eState = MENUMANAGER_FADE_IN;
            ptManager->nFadeCounter = ptManager->nFadeSeen1 = ptManager->nFadeSeen2 = 0;
            return;
        case MENUMANAGER_OPEN_NOW:
            MenuManager_OpenScreen(ptManager, 1);
            ptManager->eState = MENUMANAGER_FADE_IN;
            // With all three counters full the fade-in is over at the next run, so the screen
            // appears at full level without a visible fade.
            ptManager->nFadeCounter = ptManager->nFadeSeen1 = ptManager->nFadeSeen2 = MENUMANAGER_FADE_FULL;
            return;
        case MENUMANAGER_INTERACTIVE:
            MenuManager_ReadKeys(ptManager);
            // With input disabled the mouse fields keep their last values, and the draw handler
            // hides the cursor.
            if (ptManager->isInputEnabled) MenuManager_CopyCursor(ptManager);
            break;
        // The window's widgets run, but without any click reaching them.
        case MENUMANAGER_SHOWN: MenuManager_ClearMouse(ptManager); break;
        case MENUMANAGER_LANGUAGE:
            // Only the shown screen is told, and it is not opened again. The seen counters need no
            // reset: this state follows a fade-out, which ends with them at 0.
            MenuManager_SendOptional(ptManager->ptScreen, MenuWindow_GetChangeLanguageEvent());
            MenuManager_SendOptional(ptManager->ptScreen, MenuWindow_GetSizeEvent());
            ptManager->eState = MENUMANAGER_FADE_IN;
            ptManager->nFadeCounter = 0;
            return;
        case MENUMANAGER_FADE_IN:
        case MENUMANAGER_POPUP_FADE_IN:
            if (ptManager->nFadeCounter != MENUMANAGER_FADE_FULL) {
                // One step a run on the menus' own display, two in the game: from 0 to 16 that is
                // 16 or 8 runs. The clamp is needed when a fade starts from an odd level, as 15 +
                // 2 would pass the full level and the test for equality would miss it.
                ptManager->nFadeCounter += ptManager->isOwnDisplay ? 1 : 2;
                if (ptManager->nFadeCounter > MENUMANAGER_FADE_FULL) ptManager->nFadeCounter = MENUMANAGER_FADE_FULL;
            }
            // nFadeSeen2 lags two draws behind the counter, so the state changes after the full
            // level has been drawn twice. Keys pressed during the fade are dropped, or they would
            // act on the screen as soon as it accepts input.
            if (ptManager->nFadeSeen2 == MENUMANAGER_FADE_FULL) {
                ptManager->eState = MENUMANAGER_INTERACTIVE;
                KeyQueue_Clear();
            }
            return;
        case MENUMANAGER_FADE_OUT:
        case MENUMANAGER_POPUP_FADE_OUT:
            if (ptManager->nFadeCounter != 0) {
                ptManager->nFadeCounter -= ptManager->isOwnDisplay ? 1 : 2;
                if (ptManager->nFadeCounter < 0) ptManager->nFadeCounter = 0;
            }
            // Waits until level 0 has been drawn twice. Any fade-out closes an open popup here,
            // the screen's own included, and the item table then returns to the screen.
            if (ptManager->nFadeSeen2 == 0) {
                ptManager->eState = ptManager->eNextState;
                if (ptManager->ptPopup) MenuManager_ClosePopup(ptManager);
            }
            return;
        case MENUMANAGER_IDLE: MenuManager_RunIdle(ptManager); return;
        case MENUMANAGER_QUIT:
            // The manager is gone after this, so the case posts its request and returns without
            // reaching the code below, which reads it. The start and join cases do the same.
            QTask_Delete(ptQTask);
            Flow_SetRequest(MENUMANAGER_FLOW_QUIT);
            return;
        case MENUMANAGER_QUITTOMAINMENU:
            // The manager outlives this state and goes back to idle, ready for the next Escape.
            // The same holds for a restart of the level.
            Slots_Call(Menus_GetSlots()->pfLeaveGame);
            ptManager->eState = MENUMANAGER_IDLE;
            break;
        case MENUMANAGER_RESTARTLEVEL:
            Flow_SetRequest(MENUMANAGER_FLOW_RESTART);
            ptManager->eState = MENUMANAGER_IDLE;
            break;
        case MENUMANAGER_STARTGAME:
            QTask_Delete(ptQTask);
            Flow_SetRequest(MENUMANAGER_FLOW_GAME);
            return;
        case MENUMANAGER_JOINGAME:
            QTask_Delete(ptQTask);
            Flow_SetRequest(MENUMANAGER_FLOW_JOIN);
            return;
        case MENUMANAGER_POPUP_OPEN:
            MenuManager_OpenPopup(ptManager);
            ptManager->eState = MENUMANAGER_POPUP_FADE_IN;
            // The frames seen start again too: left at the screen's 16, they would end the fade at
            // its first step and leave the popup drawn at fade level 1, all but invisible.
            ptManager->nFadeCounter = ptManager->nFadeSeen1 = ptManager->nFadeSeen2 = 0;
            return;
        case MENUMANAGER_POPUP_CLOSED:
            ptManager->eState = MENUMANAGER_INTERACTIVE;
            // The popup's fade-out left the counter at 0. The screen below was shown at full level
            // all the time, so the counters are set to full or it would now be drawn at level 0.
            ptManager->nFadeCounter = ptManager->nFadeSeen1 = ptManager->nFadeSeen2 = MENUMANAGER_FADE_FULL;
            return;
        case MENUMANAGER_DISABLED: return;
        case MENUMANAGER_ENABLED: ptManager->eState = MENUMANAGER_IDLE; return;
        default: break;
    }
    // An open popup takes the run in place of the screen, so the widgets below it do not react.
    MenuWindow* ptShown = ptManager->ptPopup ? reinterpret_cast<MenuWindow*>(ptManager->ptPopup) : ptManager->ptScreen;
    if (ptShown) QTask_TriggerOptionalQTaskEventNoContext(&ptShown->tQTask, QTASK_EVENT_RUN);
    // The widgets may have deleted the manager (a script that leaves the menus for good).
    if (menumanager.ptCurrent == ptManager) Cursor_ClearMoved(ptManager->ptCursor);
}

static void MenuManager_DrawHandler(QTask* ptQTask, void* pxContext) {
    MenuManager* ptManager = MenuManager_Of(ptQTask);
    // Returns before the seen counters move, so a fade goes on after a resume from where it
    // stopped.
    if (ptManager->eState == MENUMANAGER_SUSPENDED) return;
    if (ptManager->ptScreen && ptManager->eState != MENUMANAGER_IDLE) {
        RenderView* ptView = &ptManager->tView;
        // Read from the display mode at every draw, so the view follows a change of resolution.
        RenderViewRect tRect = {0.0f, 0.0f, (float)Display_GetMode()->nWidth, (float)Display_GetMode()->nHeight};
        RenderView_SetViewport(ptView, &tRect);
        RenderQueue_InitLists(ptView->ptLists, ptView->nLists);
        RenderView_Queue(ptView, 1);
        if (ptManager->eState == MENUMANAGER_INTERACTIVE && ptManager->isInputEnabled) Cursor_Draw(ptManager->ptCursor);
        if (ptManager->ptPopup) {
            // nFadeLevel is what MenuManager_GetFadeLevel returns while a window draws, so it must
            // be set before each of the two draw events.
            ptManager->nFadeLevel = ptManager->nFadeCounter;
            QTask_TriggerOptionalQTaskEvent(reinterpret_cast<QTask*>(ptManager->ptPopup), Screen_GetDrawEvent(),
                                            pxContext);
        }
        int32 e = ptManager->eState;
        // While a popup fades, the screen below stays at full level: at counter 6 the popup gets 6
        // and the screen 16. MENUMANAGER_POPUP_CLOSED belongs here because a draw can come before
        // the run that refills the counter, and the screen would go dark for that frame.
        ptManager->nFadeLevel = e == MENUMANAGER_POPUP_FADE_IN || e == MENUMANAGER_POPUP_FADE_OUT ||
                                        e == MENUMANAGER_POPUP_CLOSED
                                    ? MENUMANAGER_FADE_FULL
                                    : ptManager->nFadeCounter;
        QTask_TriggerOptionalQTaskEvent(&ptManager->ptScreen->tQTask, Screen_GetDrawEvent(), pxContext);
    }
    // The older value moves first; in the other order both would hold the current counter. With 16
    // in the counter and 14 and 12 seen, the result is 16 and 14. This runs even when nothing is
    // drawn, or a fade without a window would never end.
    ptManager->nFadeSeen2 = ptManager->nFadeSeen1;
    ptManager->nFadeSeen1 = ptManager->nFadeCounter;
}

/*
==============================================================================
OPERATIONS FOR OTHER MODULES
==============================================================================
*/
MenuManager* MenuManager_Load(QTask* ptParent, const char* zScript, int isOwnDisplay, int isOpenNow,
                              int isIdleTimeout) {
    // The display mode and detail settings are in place before the script creates the tasks and
    // the resources are loaded.
    if (isOwnDisplay) {
        Screen_SetMenuDisplayMode(16, 1);
        Config_ApplyDetailSettings();
    }
    QTask* ptFirst = Level_RunScript(zScript, ptParent, 0);
    // A script that returns no task is not an error by itself. It is fatal when an error text was
    // left or the script does not exist; otherwise the search for the manager below decides.
    if (!ptFirst && (Level_GetLastError()[0] || !Script_Exists(zScript))) {
        // Why, for whoever wrote the script; the fatal text itself names only the script.
        if (Level_GetLastError()[0]) fprintf(stderr, "%s\n", Level_GetLastError());
        Error_FatalExit("Failed to load menumanager: '%s'", zScript);
    }
    // The script must create the manager as a direct child of ptParent, since only the first child
    // of this type is looked for.
    QTask* ptQTask = QTask_GetFirstChildOfType(ptParent, menumanager.eType);
    if (!ptQTask) Error_FatalExit("Failed to load menumanager: '%s'", zScript);
    MenuManager* ptManager = MenuManager_Of(ptQTask);
    snprintf(ptManager->zTaskPath, sizeof(ptManager->zTaskPath), "%s", zScript);
    // The menu set's own subtree: the parent's other children (the Flow's) have no menu resources
    // to load.
    int32 nLoading = 1;
    QTask_TriggerEventRecursive(ptQTask, TaskParams_GetUpdateInternalDataEvent(), &nLoading);
    QTask_TriggerEventRecursiveNoContext(ptQTask, TaskFiles_GetUpdateInternalDataAfterLoadEvent());
    ptManager->eState = isOpenNow ? MENUMANAGER_OPEN : MENUMANAGER_IDLE;
    if (isOwnDisplay) {
        // The old rate must be read before 60 is set; the delete handler puts it back.
        ptManager->nSavedTickRate = Flow_GetTickRate();
        Flow_SetTickRate(60);
        ptManager->isMusic = 1;
    } else {
        // -1 tells the delete handler that there is no rate to restore and no screen to clear.
        ptManager->nSavedTickRate = -1;
        ptManager->isMusic = 0;
    }
    // The comparison reduces the argument to 0 or 1 before the cast; 256 cast directly to uint8
    // would become 0. The argument replaces the value the script gave this field.
    ptManager->isOwnDisplay = (uint8)(isOwnDisplay != 0);
    ptManager->isIdleTimeout = (uint8)(isIdleTimeout != 0);
    ptManager->nMusicVoice = 0;
    return ptManager;
}

// Unlike MenuManager_NativePushScreen this starts no fade of its own and goes on to the new screen
// even when the stack is full. eNextState matters when eState is one of the fade-outs.
void MenuManager_GotoScreen(int32 nScreen, int32 eState, int32 eNextState) {
    MenuManager* ptManager = menumanager.ptCurrent;
    if (!ptManager) return;
    MenuManager_PushStack(ptManager, ptManager->nCurrentScreen);
    ptManager->nCurrentScreen = nScreen;
    ptManager->eState = eState;
    ptManager->eNextState = eNextState;
}

// Goes back one screen or, with an empty stack, leaves the menus. eState and nScreen are used in
// the second case alone. The result is 1 on every path, also without a manager.
int32 MenuManager_Back(int isApply, int32 eState, int32 nScreen) {
    MenuManager* ptManager = menumanager.ptCurrent;
    if (!ptManager) return 1;
    if (isApply) MenuManager_Apply(ptManager);
    int32 nBack = 0;
    if (MenuManager_PopStack(ptManager, &nBack)) {
        ptManager->nCurrentScreen = nBack;
        MenuManager_FadeOutTo(ptManager, MENUMANAGER_REOPEN);
        return 1;
    }
    int isLevelEnded = LevelFlow_IsLevelEnded();
    int isSession = Slots_Call(Menus_GetSlots()->pfIsSessionRunning);
    // Leaving for the idle state is ignored when the level has ended and no session is running, so
    // the menu stays open.
    if (isLevelEnded && eState == MENUMANAGER_IDLE && !isSession) return 1;
    ptManager->nCurrentScreen = nScreen;
    ptManager->eNextState = eState;
    // The flag skips the fade and goes to idle at once, whatever eState asks for. It is cleared
    // here and so serves one leave.
    if (ptManager->isLeaveDirectly) {
        ptManager->eState = MENUMANAGER_IDLE;
        ptManager->nFadeCounter = 0;
        ptManager->isLeaveDirectly = 0;
    } else {
        ptManager->eState = MENUMANAGER_FADE_OUT;
    }
    // Input stays off until MenuManager_RunIdle opens the menu again or
    // MenuManager_SetInputEnabled turns it on.
    ptManager->isInputEnabled = 0;
    return 1;
}

MenuManager* MenuManager_Get(void) { return menumanager.ptCurrent; }
uint16 MenuManager_GetTaskType(void) { return menumanager.eType; }
// -1 means that there is no manager.
int32 MenuManager_GetState(void) { return menumanager.ptCurrent ? menumanager.ptCurrent->eState : -1; }
// Every state but idle counts as open, so a suspended or disabled manager does too.
int MenuManager_IsOpen(void) { return menumanager.ptCurrent && menumanager.ptCurrent->eState != MENUMANAGER_IDLE; }
int32 MenuManager_GetCurrentScreen(void) {
    return menumanager.ptCurrent ? menumanager.ptCurrent->nCurrentScreen : -1;
}
int32 MenuManager_GetLanguage(void) { return menumanager.ptCurrent ? menumanager.ptCurrent->nLanguage : 0; }
int32 MenuManager_GetFadeLevel(void) { return menumanager.ptCurrent ? menumanager.ptCurrent->nFadeLevel : 0; }
int MenuManager_IsInputEnabled(void) { return menumanager.ptCurrent && menumanager.ptCurrent->isInputEnabled; }
void MenuManager_SetInputEnabled(int isEnabled) {
    if (menumanager.ptCurrent) menumanager.ptCurrent->isInputEnabled = (uint8)(isEnabled != 0);
}
void MenuManager_SetLeaveDirectly(int isLeave) {
    if (menumanager.ptCurrent) menumanager.ptCurrent->isLeaveDirectly = (uint8)(isLeave != 0);
}
void MenuManager_SetGameFlag(void) { MenuManager_SetLeaveDirectly(1); }
void MenuManager_SetActivity(void) {
    if (menumanager.ptCurrent) menumanager.ptCurrent->isActivity = 1;
}
int MenuManager_IsCursorMoved(MenuManager* ptManager) { return Cursor_IsMoved(ptManager->ptCursor); }
void MenuManager_ClearCursorMoved(MenuManager* ptManager) { Cursor_ClearMoved(ptManager->ptCursor); }
void MenuManager_Relayout(void) {
    if (menumanager.ptCurrent) MenuManager_SendOptional(menumanager.ptCurrent->ptScreen, MenuWindow_GetSizeEvent());
}
// A second call must do nothing: it would save MENUMANAGER_SUSPENDED as the state to return to,
// and MenuManager_Resume could not leave it.
void MenuManager_Suspend(void) {
    MenuManager* ptManager = menumanager.ptCurrent;
    if (!ptManager || ptManager->eState == MENUMANAGER_SUSPENDED) return;
    ptManager->eSavedState = ptManager->eState;
    ptManager->eState = MENUMANAGER_SUSPENDED;
}
void MenuManager_Resume(void) {
    MenuManager* ptManager = menumanager.ptCurrent;
    if (!ptManager || ptManager->eState != MENUMANAGER_SUSPENDED) return;
    ptManager->eState = ptManager->eSavedState;
}
// Sets the state without touching the fade counters, so the screen is drawn at the level they
// hold. MenuManager_SetShown does the same for a screen whose widgets run without clicks.
void MenuManager_SetInteractive(void) {
    if (menumanager.ptCurrent) menumanager.ptCurrent->eState = MENUMANAGER_INTERACTIVE;
}
void MenuManager_SetShown(void) {
    if (menumanager.ptCurrent) menumanager.ptCurrent->eState = MENUMANAGER_SHOWN;
}

/*
==============================================================================
REGISTRATION
==============================================================================
*/
void MenuManager_RegisterTaskType(void) {
    File_RegisterAlias("MENUSYS:", "LOCAL:menusystem/");
    static const ParamField atFields[] = {
        PARAM_FIELD("Save", PushButton, MenuManager, isSave, PARAM_FLAGS_NONE),
        PARAM_FIELD("Default menuscreen expression", VarString, MenuManager, zDefaultScreenExpression, PARAM_FLAG_FILE),
        PARAM_FIELD("Current menuscreen", Int32, MenuManager, nCurrentScreen, PARAM_FLAG_FILE),
        PARAM_FIELD("Resource path", String256, MenuManager, zResourcePath, PARAM_FLAG_FILE),
        PARAM_FIELD("Task path", String256, MenuManager, zTaskPath, PARAM_FLAGS_NONE),
        PARAM_FIELD("isOwnDisplay", Bool8, MenuManager, isOwnDisplay, PARAM_FLAG_FILE),
        PARAM_FIELD("Enable demo expression", VarString, MenuManager, zDemoExpression, PARAM_FLAG_FILE),
    };
    // The table is built at each call because several event ids come from functions and are not
    // constants.
    const QTaskHandlerRow atHandlers[] = {
        {QTASK_EVENT_CREATE, MenuManager_Create},
        {QTASK_EVENT_DELETE, MenuManager_DeleteHandler},
        {TaskParams_GetUpdateInternalDataEvent(), MenuManager_UpdateInternalData},
        {QTASK_EVENT_RUN, MenuManager_Run},
        {Screen_GetDrawEvent(), MenuManager_DrawHandler},
        {TaskFiles_GetUpdateInternalDataAfterLoadEvent(), MenuManager_AfterLoad},
        {TaskFiles_GetRegisterLevelScriptSymbolsEvent(), MenuManager_RegisterSymbols},
        {TaskFiles_GetRemoveLevelScriptSymbolsEvent(), MenuManager_RemoveSymbols},
    };
    const TaskTypeDesc tDesc = {"MenuManager", (int32)sizeof(MenuManager), QTask_GetBaseType(),
                                TASKTYPEDESC_TABLE(atFields), TASKTYPEDESC_TABLE(atHandlers), TASKFILES_SAVE_ALL,
                                &menumanager.ptParams};
    menumanager.eType = TaskTypeDesc_Register(&tDesc);
    LevelQTaskID_AddRange(menumanager.eType, 900, 1001);
    // Registered with the type and not with a manager, so scripts can ask for the active screen
    // before a manager is created. MenuManager_UnregisterTaskType removes it.
    Script_RegisterIntFunction("MenuManager_GetActiveMenuScreen", MenuManager_NativeGetActiveMenuScreen, nullptr, 0);
}

void MenuManager_UnregisterTaskType(void) {
    Script_UnregisterSymbol("MenuManager_GetActiveMenuScreen");
    TaskTypeDesc_Unregister(&menumanager.eType);
    File_UnregisterAlias("MENUSYS:");
}
