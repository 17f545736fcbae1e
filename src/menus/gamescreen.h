// The screen of a running level: the task type "GameScreen", which the game task creates under the
// Flow's Screen when a level loads. It owns the game viewport (the whole display, showing the game's
// camera choice over the game's world), the in-game menu (a menu set loaded from
// "LOCAL:menusystem/ingamemenu.qsc", idle until Escape opens it) and the two screen fades that
// bracket what the viewport draws, and the status screen (the HUD: messages, text lines, the
// camera human's own display). It also registers the area criterion "CRITERIA_CAMERA": areas that
// hold the game's camera count it. Main thread only.
#pragma once

#include "base/qtypes.h"
#include "base/qreference.h"
#include "task/qtask.h"

struct ViewportQTask;
struct MenuManager;

#define GAMESCREEN_MENU_SCRIPT "LOCAL:menusystem/ingamemenu.qsc"

struct GameScreen {
    QTask tQTask;
    QTask* ptStatusScreen;    // the HUD, a child; null when its type is not registered
    ViewportQTask* ptViewport;  // null when there is no running game to show
    QTaskRef* ptMenuRef;      // the in-game menu manager
};

void GameScreen_RegisterTaskType(void);
void GameScreen_UnregisterTaskType(void);
uint16 GameScreen_GetTaskType(void);
// A game screen under ptParent: its viewport shows the running game's camera choice and world; the
// in-game menu is loaded (fatal "Failed to load menumanager: ..." when its script is missing).
QTask* GameScreen_New(QTask* ptParent);
ViewportQTask* GameScreen_GetViewport(const GameScreen* ptScreen);
// The in-game menu manager, or null once it is gone.
MenuManager* GameScreen_GetMenu(const GameScreen* ptScreen);
// The sources a level's listener follows: the position (3 doubles) and the orientation (the matrix
// and its count: 10 words) of the camera that the running game's game screen shows; left as given
// when there is no game screen. Viewports keep no sound zone: *ppnZone is left as given.
void GameScreen_GetListenerSources(const double** ppvPosition, const float** ppvOrientation, const int32** ppnZone);
