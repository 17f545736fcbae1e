// Menus, loading screen and intro (subsystem 13). Every menu is a set of tasks made by a menu
// script: a MenuManager (menumanager.h) runs MenuScreen pages of MenuWindow widgets (menuwindow.h,
// menuscreen.h) with their resources (menures.h) and the cursor (cursor.h); the code-built menus
// are MenuItem tasks in a MenuItemTask (menuitem.h). The Screen task (screen.h) roots the draw
// pass and defines "Draw"; the loading screen (loadingscreen.h) draws whole frames during loads;
// the intro (introscreen.h, video.h) shows the logos before the main menu; the status messages'
// texts are a language pack of their own (statusmessagescreen.h).
//
// Life cycle: the engine's hubs register Screen, MenuItem and MenuItemTask; the game's hub calls
// Menus_RegisterTaskTypes for the rest once the Flow's type exists, and the program hands the
// shell Menus_tServices, through which the flow loads the main menu and the loading screen.
#pragma once

#include "app/neighbours.h"

void Menus_RegisterTaskTypes(void);
void Menus_UnregisterTaskTypes(void);

// The shell's menu services bound to this subsystem (of the status messages, their language pack).
extern const AppMenuServices Menus_tServices;
