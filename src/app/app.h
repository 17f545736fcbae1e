// The game program's shell: its entry, the main cycle, start-up and shutdown, the window
// procedure with its callback chain, and the command-line options of the program.
//
// The idea. The shell is the part of the game program that runs before and around every
// subsystem: it reads the command line into the application context, opens the window (or none for
// a dedicated server), runs the engine's start-up hubs, creates the root task Flow and then calls
// the Flow once per pass until the program is told to close. Everything the game does happens in
// tasks under the Flow; the shell itself knows the subsystems above it only through the program's
// start-up table (the hub rows, which name each module's init, exit and registration functions)
// and its slot record (AppSlots, app/appslots.h: game flow, menus, multiplayer), which each of
// those subsystems fills with its own part. A subsystem that is not built yet is a stub row or an
// empty slot there, and the shell does without it and says so once ("zul2: ... is not built yet").
//
// Records. The Flow (flow.h) holds the game clock (flowclock.h: 30 ticks per second, frames in
// between) and the top-level state, switched by flow requests (flowrequest.h) taken at the end of a
// pass. The hubs (enginehub.h) are tables of rows run in order at start and in reverse at stop.
//
// Life cycle. WinMain: options, single-instance lock, window, App_Init (the hubs: systems, script
// machine, task system, then the registration of every task type), the Flow, App_Frame until the
// running flag drops (window close, Ctrl+C, SIGTERM or a quit request), App_Shutdown (the hubs in
// reverse, the warning log written, files closed). App_AbortFrame unwinds a pass that cannot go on.
#pragma once

#include "base/qtypes.h"
#include "platform/window/window.h"

// Program entry: reads the command line, makes sure only one interactive copy runs, opens the
// window, starts the system, runs frame passes until told to stop and takes everything down.
// The game program has installed its part of the shell's slots first (the registration hub and
// the game flow: App_InstallSlots). Returns the
// process exit code.
int WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, const char* zCmdLine, int nShowCmd);
// The engine's error box in the window layer (installed by WinMain as the base's box handler): the
// cursor is shown while a modal box with the error icon shows the text under the caption.
int App_ErrorBox(const char* zText, const char* zCaption);

// Starts the system; returns true (the running flag).
int App_Init(void);
// One pass of the main cycle: the root Flow's Run handler.
void App_Frame(void);
// Ends the current frame pass and the main cycle in order: the stack unwinds (destructors run)
// back to App_Frame, which clears the running flag. Never returns.
[[noreturn]] void App_AbortFrame(void);
// Takes the system down.
void App_Shutdown(void);
int App_IsRunning(void);
// Sets the running flag (WinMain sets it from App_Init; tests drive App_Frame themselves).
void App_SetRunning(int isRunning);

// The window-procedure chain: up to 16 callbacks, called in the order they were added; one that
// returns 0 consumes the message.
typedef int (*AppWinProcCallback)(HWND hWnd, UINT nMessage, WPARAM wParam, LPARAM lParam);
#define APP_WINPROC_CALLBACKS 16
void App_AddWinProcCallback(AppWinProcCallback pfCallback);
void App_RemoveWinProcCallback(AppWinProcCallback pfCallback);
LRESULT App_WindowProc(HWND hWnd, UINT nMessage, WPARAM wParam, LPARAM lParam);

// "0.0" until App_Init has read the version block, then "major.minor".
const char* App_GetVersionString(void);
// Reads "%d, %d" from a version block text into "major.minor" (zOut of nOutSize bytes); false
// when the text does not scan.
int App_FormatVersion(const char* zFileVersion, char* zOut, size_t nOutSize);

// A save file on the command line ("...\0-0-3-1.zuv2avuv": profile, unused, mission, slot)
// starts that mission with that slot for that profile, from the program's own directory.
void App_LoadSaveGameFromCommandLine(void);
// Reads the save file's name from a command line: 1 with its profile, mission and slot when the
// first word (quotes removed) names one, 0 when the line names no save game.
int App_ReadSaveGameName(const char* zCmdLine, int32* pnProfile, int32* pnMission, int32* pnSlot);
// The save slot to load, -1 when none was given (read by the game).
int32 App_GetPendingSaveSlot(void);
// The same, given once: the first game loads it, later ones do not.
int32 App_TakePendingSaveSlot(void);
int32 App_GetPendingProfile(void);

// The first flow request of App_Init: the intro, joining the server of the command line, or the game.
int32 App_GetFirstRequest(void);

// A failure of the network game that leaves the program nothing to do when it has no menu to go
// back to (a server that cannot open its port, a join that is refused): App_SetFailure keeps the
// reason (null forgets it); App_EndWithFailure, called where the program then ends, says it on
// stderr ("zul2: <reason>") and makes the exit code 1. Nothing happens without a reason.
void App_SetFailure(const char* zReason);
void App_EndWithFailure(void);

// The two window styles handed to the display layer for its mode changes.
DWORD App_GetWindowStyle(int isFullscreen);

// Non-zero while a stop (SIGTERM, Ctrl+C) waits for the main cycle to take it: long waits inside a
// frame (joining a server) check it and give up.
int App_IsStopRequested(void);
// Sleeps (Sleep(0) yields); used by the main cycle and the Flow. A stop request ends the sleep at
// once (none starts while one waits). Tests replace the sleep with their own (null restores it) so
// that waits run in virtual time.
void App_Sleep(uint32 nMilliseconds);
typedef void (*AppSleepFunction)(uint32 nMilliseconds);
void App_SetSleepFunction(AppSleepFunction pfSleep);

// Option handlers of the command line.
void App_OptionServerDedicated(const char* zValue);
void App_OptionWindow(const char* zValue);
void App_OptionWinInput(const char* zValue);
void App_OptionTrack(const char* zValue);
void App_OptionEditor(const char* zValue);
void App_OptionServer(const char* zValue);
void App_OptionPort(const char* zValue);
void App_OptionIP(const char* zValue);
void App_OptionPlayer(const char* zValue);
void App_OptionPassword(const char* zValue);
void App_OptionZbias(const char* zValue);
// Sets the application context's defaults and parses the options above (WinMain steps 5 and 6);
// 0 when a value was refused (its message shown), else 1.
int App_ReadOptions(void);
