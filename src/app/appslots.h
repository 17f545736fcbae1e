// What the shell (start-up, the Flow and its requests) calls in the subsystems built on top of it:
// the game flow, the menus and the multiplayer session. Those live in folders that this one may
// not call, so the shell reaches them through one slot record, declared once below, each
// subsystem filling and installing its own part: the game program's entry before the shell
// starts (its registration hub, the game flow, the options and the game data: the program's
// stand-ins, programs/zul2/standins.cpp), the menus and the session at their start-up rows. An
// empty slot means the service is not there: the shell does without it, as the slot's text says,
// instead of pretending that it ran; the first level load names every empty slot once.
#pragma once

#include "base/qtypes.h"
#include "base/slots.h"

struct QTask;
struct Flow;
struct InputMapping;

// SLOT(name, what an empty slot means, function type)
#define APP_SLOTS(SLOT)                                                                                                \
    /* ---- the game flow, the options and the game data (the game program) ---------------------- */                  \
    /* The two the shell cannot start or stop without; Engine_RegisterAllTaskTypes comes first and */                  \
    /* Engine_UnregisterAllTaskTypes last. */                                                                          \
    SLOT(pfRegisterAllTaskTypes, "nothing registers: the program cannot start", void(void))                            \
    SLOT(pfUnregisterAllTaskTypes, "nothing registers: the program cannot start", void(void))                          \
    SLOT(pfNetConfigLoad, "the network settings keep their defaults", void(const char* zPath))                         \
    SLOT(pfNetConfigSave, "the network settings are not written", void(const char* zPath))                             \
    /* The options script, run by the Flow's creation before the profile of a save file is chosen: */                  \
    /* it holds the profiles to choose from. */                                                                        \
    SLOT(pfExecuteConfigScript, "the options and profiles are not read", void(const char* zPath))                      \
    /* The game's share of the Flow's creation after the profile is chosen: ammunition, weapons, */                    \
    /* materials and the other configuration containers and scripts under the Flow. */                                 \
    SLOT(pfFlowCreate, "the Flow starts without the game data", void(QTask* ptFlow))                                   \
    /* The options file and the physics object types. */                                                               \
    SLOT(pfFlowDelete, "the options are not written when the Flow ends", void(QTask* ptFlow))                          \
    /* A profile given by a save file on the command line. */                                                          \
    SLOT(pfSelectProfile, "a save file's profile is not chosen", void(int32 nProfile))                                 \
    SLOT(pfIsPaused, "the game is never paused", int(void))                                                            \
    /* Per-tick flags: line tests, sound first ticks, cut scenes. */                                                   \
    SLOT(pfBeginTick, "the game's per-tick flags are not set", void(int isFirstTicks))                                 \
    /* The sound module's copies of the tick rate. */                                                                  \
    SLOT(pfSetTickRate, "the sounds keep their tick rate", void(int32 nRate))                                          \
    /* Ctrl+Shift+F9 test and unlock. */                                                                               \
    SLOT(pfUnlockMissionsKey, "the missions' unlock key does nothing", void(void))                                     \
    /* Screen recording or a video: untimed passes. */                                                                 \
    SLOT(pfIsUntimed, "every pass is timed", int(int* pisVideoPlaying))                                                \
    /* The mouse and input port update of an extra frame. */                                                           \
    SLOT(pfInterpolateInput, "extra frames read no input", void(void))                                                 \
    SLOT(pfGetGame, "there is never a running game", QTask*(void))                                                     \
    /* Creates the Game task and loads the level. */                                                                   \
    SLOT(pfNewGame, "no level is ever loaded", void(void* ptLoadingScreen, QTask* ptParent))                           \
    SLOT(pfRestartLevel, "a level is never restarted", void(void))                                                     \
    SLOT(pfApplyDisplayMode, "the display keeps its mode", void(void))                                                 \
    SLOT(pfLoadFonts, "the Flow loads no fonts", void(void))                                                           \
    SLOT(pfUnloadFonts, "the Flow loads no fonts", void(void))                                                         \
    SLOT(pfGetMapId, "the current map is 0", int32(void))                                                              \
    SLOT(pfSetMapId, "the current map is 0", void(int32 nMapId))                                                       \
    /* The localised text of a key, with up to three texts put in (null when absent). */                               \
    SLOT(pfFormatText, "texts are shown by their keys",                                                                \
         void(char* zOut, int32 nSize, const char* zKey, const char* zText1, const char* zText2,                       \
         const char* zText3))                                                                                          \
    /* The renderer's current display mode is unset. */                                                                \
    SLOT(pfDisplayUnsetMode, "the display mode stays set at the end", void(void))                                      \
    /* The active control profile's key bindings for input port 0 (count in *pnCount) and whether the */               \
    /* profile steers with the mouse. */                                                                               \
    SLOT(pfGetInputBindings, "no key is bound", const InputMapping*(int32* pnCount, int* pisMouse))                    \
    /* ---- the menus, the loading screen and the status messages ------------------------------------ */              \
    SLOT(pfLoadStatusMessages, "the Flow loads no status messages", void(void))                                        \
    SLOT(pfFreeStatusMessages, "the Flow loads no status messages", void(void))                                        \
    SLOT(pfShowLoadingScreen, "loads show no loading screen",                                                          \
         void*(int32 nSteps, int32 nMapId, int32 isMapText))                                                           \
    SLOT(pfSetLoadingTextColour, "the loading screen's text keeps its colour",                                         \
         void(float vRed, float vGreen, float vBlue))                                                                  \
    SLOT(pfPrintLoading, "the loading screen shows no step texts", void(const char* zText))                            \
    SLOT(pfFreeLoadingScreen, "loads show no loading screen", void(void* ptLoadingScreen))                             \
    SLOT(pfHasMenuManager, "the Flow sees no menu", int(void))                                                         \
    SLOT(pfLoadMenuManager, "the Flow has no main menu to go back to",                                                 \
         int(QTask* ptParent, const char* zScript))                                                                    \
    SLOT(pfGotoScreen, "the Flow opens no menu page", void(int32 nScreen, int32 nState))                               \
    SLOT(pfSetMenuManagerGameFlag, "the menus are not told that a multiplayer game needs the player",                  \
         void(void))                                                                                                   \
    /* The debug console exists and is active: while it says yes the text-input queue consumes every */                \
    /* window message. */                                                                                              \
    SLOT(pfIsConsoleActive, "no console takes the keyboard", int(void))                                                \
    /* ---- the multiplayer session: what the shell needs of it, and one slot per flow request the ---- */             \
    /* ---- session carries out (its connect-and-load sequence lives with the session, src/net) -------- */            \
    /* 0 none, 1 in a multiplayer game. */                                                                             \
    SLOT(pfGetNetworkMode, "the program never plays in a multiplayer game", int32(void))                               \
    SLOT(pfNetLog, "the shell writes nothing to the multiplayer log", void(const char* zText))                         \
    /* The buffering state, pushed when the Flow is created. */                                                        \
    SLOT(pfPushNetState, "the session is not held busy while the Flow starts", void(int32 nState))                     \
    SLOT(pfClearGameStarted, "the session is not told that a game ends", void(void))                                   \
    SLOT(pfSetGameStarted, "the session is not told that a game starts", void(int isStarted))                          \
    SLOT(pfLeaveGame, "a multiplayer game is not left at the end", void(void))                                         \
    SLOT(pfRunNetworkInterrupt, "the network is not served between frames", void(void))                                \
    /* Waits up to nTimeoutMs for a datagram: 1 one came, 0 none, -1 nothing to wait on. */                            \
    SLOT(pfWaitForDatagram, "the frame cycle sleeps instead of waiting for the network",                               \
         int(int32 nTimeoutMs))                                                                                        \
    /* Request 10: find the server of the command line. */                                                             \
    SLOT(pfNetJoin, "a join request does nothing", void(Flow* ptFlow))                                                 \
    /* Request 4 in a multiplayer game: host or join, then load. */                                                    \
    SLOT(pfNetGame, "a multiplayer game request does nothing", void(Flow* ptFlow))                                     \
    /* The server's log of the telnet administration: logins and refusals. */                                          \
    SLOT(pfTelnetLog, "the telnet administration's logins and refusals are not logged",                                \
         void(const char* zText))

struct AppSlots {
    APP_SLOTS(SLOT_FIELD)
};
// App_GetSlots (never null), App_InstallSlots and App_RemoveSlots (a provider's part),
// App_GetSlotTable (the report and the tests' fakes).
SLOTS_DECLARE(App, AppSlots);

// Network mode (0 none, 1 in a multiplayer game): the session's value, 0 without it.
int32 App_GetNetworkMode(void);

// The current map (mission) id: the game flow's value, 0 without it.
int32 App_GetMissionId(void);

// Notes once, on stderr, that a subsystem the program reached is not built yet.
void App_NotBuilt(const char* zWhat);
