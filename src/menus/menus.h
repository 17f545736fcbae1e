// Menus, loading screen and intro (subsystem 13). Every menu is a set of tasks made by a menu
// script: a MenuManager (menumanager.h) runs MenuScreen pages of MenuWindow widgets (menuwindow.h,
// menuscreen.h) with their resources (menures.h) and the cursor (cursor.h); the code-built menus
// are MenuItem tasks in a MenuItemTask (menuitem.h). The Screen task (screen.h) roots the draw
// pass and defines "Draw"; the loading screen (loadingscreen.h) draws whole frames during loads;
// the intro (introscreen.h, video.h) shows the logos before the main menu; the status messages'
// texts are a language pack of their own (statusmessagescreen.h).
//
// Life cycle: the engine's hubs register Screen, MenuItem and MenuItemTask and the game's hub the
// rest, each type at its row (Menus_RegisterTaskTypes registers them all, for tests); the menus'
// part of the shell's slots (the main menu, the loading screen, the status messages) and of the
// game's goes in at its own row (Menus_ProvideSlots).
//
// The menus call the game and the gameplay below them directly (the pause, the game screen, the
// level flow's end); what they need of the multiplayer session above them is the slot record
// MenuSlots, which the session installs.
#pragma once

#include "base/qtypes.h"
#include "base/slots.h"

struct StatusScreenNet;

// SLOT(name, what an empty slot means, function type)
#define MENU_SLOTS(SLOT)                                                                                               \
    /* The local player's server-side flag. */                                                                         \
    SLOT(pfIsLocalPlayerOnServer, "the end of a level always opens the in-game menu", int(void))                       \
    SLOT(pfIsSessionRunning, "the menus see no multiplayer session", int(void))                                        \
    /* LeaveGame, then the network manager's quit. */                                                                  \
    SLOT(pfLeaveGame, "leaving a game does not leave the multiplayer session", void(void))                             \
    SLOT(pfNetLog, "the menus write nothing to the multiplayer log", void(const char* zText))                          \
    /* The local player's session mode (10: the mission briefing). */                                                  \
    SLOT(pfGetLocalSessionMode, "the HUD's lines are added during the briefing too", int32(void))                    \
    /* This frame's multiplayer state of the status screen; 0 when there is none to show. */                           \
    SLOT(pfGetStatusNet, "the status screen shows no multiplayer state", int(StatusScreenNet * ptOut))

struct MenuSlots {
    MENU_SLOTS(SLOT_FIELD)
};
// Menus_GetSlots (never null), Menus_InstallSlots and Menus_RemoveSlots (a provider's part),
// Menus_GetSlotTable.
SLOTS_DECLARE(Menus, MenuSlots);

void Menus_RegisterTaskTypes(void);
void Menus_UnregisterTaskTypes(void);

// The menus' part of the shell's and the game's slots (the main menu, the loading screen, the
// status messages), installed at the menus' start-up row and withdrawn at its stop.
void Menus_ProvideSlots(void);
void Menus_WithdrawSlots(void);
