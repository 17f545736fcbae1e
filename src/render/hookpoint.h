// The game's hook points for a hook library (the localised edition's text hook). At start-up the
// game loads the library that the environment variable GAMEHOOK_LIBRARY_VARIABLE names (the
// Chinese launcher sets it) and hands it the record of sites (platform/process/hooksites.h); from
// then on the game calls each site the library filled where the event happens:
//   status message added       the status-message list, when a message is added (menus/HUD)
//   multiplayer status text    the multiplayer status screen, for each text it takes
//   computer text page         the mission computer's pages, for each page of text they draw
//   end of the 2-D pass        Display_RenderFrame, once a frame after the render queue's flush,
//                              with the Direct3D mode's device (skipped while there is none)
// Without a library every hook point does nothing. Texts stay the game's: the library reads them
// during the call only. The life cycle is the engine hub's: HookPoint_Load after the display
// opens, HookPoint_Unload before it closes. Whenever the device goes (a mode change, and the
// program's end, which releases the device before the hubs unload the library) the library lets go
// of what it made on it first.
#pragma once

#include "base/qtypes.h"
#include "platform/process/hooksites.h"

// Loads and attaches the library the environment names; nothing when none is named. A library
// that does not load or refuses the sites is reported as a warning, and the game goes on without.
void HookPoint_Load(void);
// Detaches and unloads the library.
void HookPoint_Unload(void);
int32 HookPoint_IsLoaded(void);

void HookPoint_StatusMessageAdded(const char* zText);
void HookPoint_MultiplayerStatusText(const char* zText);
void HookPoint_ComputerTextPage(GameHookPage ePage, float vX, float vY, const char* zText);
// The frame's 2-D pass has ended: the library draws over it on the Direct3D mode's device; nothing
// happens while there is no device.
void HookPoint_End2DPass(void);
