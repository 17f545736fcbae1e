// The application context: one global record through which the engine learns about its host
// (instance and window, command line, file names, run-mode flags, multiplayer start values, the
// locale's country). The host fills it at start-up; engine modules read it through these calls.
// The record is zero at program start.
#pragma once

#include "base/qtypes.h"
#include "platform/win32/win32.h"

// Called by AppContext_SetActive with the new flag and the user data given with the callback.
typedef void (*AppContextActivateCallback)(int isActive, void* pUserData);

// Field sizes, terminating zero included; longer texts are cut to fit.
#define APPCONTEXT_COUNTRY_SIZE 256
#define APPCONTEXT_IP_SIZE 16
#define APPCONTEXT_PLAYER_SIZE 64
#define APPCONTEXT_PASSWORD_SIZE 64

// Fills the country from the user's locale (checking flavour: only while it is empty, and sets
// the Germany flag for "Germany"; game flavour: always, never the flag); clears the activation callback.
void AppContext_Init(void);
// Clears the activation callback.
void AppContext_Exit(void);

// Reads the string value zKey of the local-machine key zDir into zBuffer (nLength bytes, at
// least 1). There is no registry here: the read always fails, leaving zBuffer empty.
void AppContext_ReadRegistryString(const char* zDir, const char* zKey, char* zBuffer, size_t nLength);

// The module instance and the main window (null while there is none).
HINSTANCE AppContext_GetInstance(void);
void AppContext_SetInstance(HINSTANCE hInstance);
HWND AppContext_GetWindow(void);
void AppContext_SetWindow(HWND hWnd);

// The command line; null until the host sets it. The text is not copied: it must outlive its use.
const char* AppContext_GetCmdLine(void);
void AppContext_SetCmdLine(const char* zCmdLine);
// The file-system configuration file name (stored, read by nobody). Not copied.
const char* AppContext_GetConfigFile(void);
void AppContext_SetConfigFile(const char* zFileConfig);
// The log file that debug output goes to (null: none). Not copied.
const char* AppContext_GetLogFile(void);
void AppContext_SetLogFile(const char* zLogFile);
// The application name: the caption of error boxes, and the main window's title once a window
// is known (the setter retitles it through the title function). Not copied.
const char* AppContext_GetAppName(void);
void AppContext_SetAppName(const char* zAppName);
// How the main window is retitled. The engine base has no window layer: the program that owns
// the window installs its layer's function (the game program: SetWindowTextA). Null: the name
// is only stored.
typedef int (*AppContextSetTitle)(HWND hWnd, const char* zTitle);
void AppContext_SetTitleFunction(AppContextSetTitle pfSetTitle);

// The locale's country is Germany (converter). The game program keeps its "WinInput" switch in
// this slot instead; AppContext_IsWinInput / AppContext_SetWinInput name the same flag.
int AppContext_IsGermany(void);
void AppContext_SetGermany(int isGermany);
int AppContext_IsWinInput(void);
void AppContext_SetWinInput(int isWinInput);

// Two switches, each on while it is allowed and not switched off.
int AppContext_IsLightmapCalcOn(void);
void AppContext_SetLightmapCalcAllowed(int isAllowed);
void AppContext_SetLightmapCalcOff(int isOff);
int AppContext_IsTerrainLightmapCalcOn(void);
void AppContext_SetTerrainLightmapCalcAllowed(int isAllowed);
void AppContext_SetTerrainLightmapCalcOff(int isOff);

// Scripts are compiled to and loaded from bytecode files.
int AppContext_UseCompiledScripts(void);
void AppContext_SetUseCompiledScripts(int isUseCompiledScripts);
// Only bytecode programs may be loaded.
int AppContext_IsQVMOnly(void);
void AppContext_SetQVMOnly(int isQVMOnly);
// The default exit handler stops in the debugger first.
int AppContext_IsDebugBreak(void);
void AppContext_SetDebugBreak(int isDebugBreak);
// The main window is active; the setter calls the activation callback, when set, with the new flag.
int AppContext_IsActive(void);
void AppContext_SetActive(int isActive);
// Sets the activation callback and its user data (both null: none).
void AppContext_SetActivateCallback(AppContextActivateCallback pfCallback, void* pUserData);
int AppContext_IsFullscreen(void);
void AppContext_SetFullscreen(int isFullscreen);
int AppContext_IsEditor(void);
void AppContext_SetEditor(int isEditor);
// The game starts with its intro.
int AppContext_IsIntro(void);
void AppContext_SetIntro(int isIntro);
// The display is on unless switched off (the record holds the inverse, so zero means "on").
int AppContext_IsDisplayEnabled(void);
void AppContext_SetDisplayEnabled(int isEnabled);
int AppContext_IsServer(void);
void AppContext_SetServer(int isServer);
// Switching the dedicated server on also switches the display off.
int AppContext_IsDedicatedServer(void);
void AppContext_SetDedicatedServer(int isDedicatedServer);
// The renderer's depth-bias mode.
int32 AppContext_GetZbias(void);
void AppContext_SetZbias(int32 nZbias);

// The locale's English country name; the setter keeps at most 255 characters.
const char* AppContext_GetCountry(void);
void AppContext_SetCountry(const char* zCountry);
// The country is "USA", letters compared without case (the game program: always false).
int AppContext_IsUSA(void);

// Multiplayer start values. Texts are copied and cut to their fields: zIP 15, zPlayer and
// zPassword 63 characters; a null text empties the field.
const char* AppContext_GetIP(void);
void AppContext_SetIP(const char* zIP);
const char* AppContext_GetPlayerName(void);
void AppContext_SetPlayerName(const char* zPlayer);
const char* AppContext_GetPassword(void);
void AppContext_SetPassword(const char* zPassword);
int32 AppContext_GetPort(void);
void AppContext_SetPort(int32 nPort);
// A server to join was given: a port of at least 1 and an address.
int AppContext_IsClient(void);

#if !Q_CHECKING
// The CD track number (game program only; option "Track").
int32 AppContext_GetTrack(void);
void AppContext_SetTrack(int32 nTrack);
#endif
