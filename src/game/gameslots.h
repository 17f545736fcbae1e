// What the game task calls in the subsystems above it (humans, weapons, level objects, menus,
// multiplayer): one slot record, declared once below. The game calls its own modules and those
// below it (the lightmaps, the cut scenes, the save games) directly. Each providing module
// installs its part at its start-up row (the network manager its busy state and log, the game
// screen its screen and listener, the menus the loading screen's steps, the list box its lines,
// the debug console its task); tests put fakes over them (tests/support/slot_fake.h). An empty
// slot skips its step of the level load or unload, as its text says; the first level load names
// every empty slot of the program once on stderr, so the gap between this program and the whole
// game is visible in one place.
#pragma once

#include "base/qtypes.h"
#include "base/slots.h"

struct QTask;

// SLOT(name, what an empty slot means, function type)
#define GAME_SLOTS(SLOT)                                                                                               \
    /* ---- multiplayer ------------------------------------------------------------------------- */                   \
    /* The first id of the network manager's active map list, 0 for none. */                                           \
    SLOT(pfGetFirstMapId, "a multiplayer level started without a mission has no map", int32(void))                     \
    /* The network manager's busy-state stack. */                                                                      \
    SLOT(pfPushNetState, "the session is not held busy while a level loads", void(int32 nState))                       \
    SLOT(pfPopNetState, "the session is not held busy while a level loads", void(void))                                \
    SLOT(pfNetLog, "the level load writes nothing to the multiplayer log", void(const char* zText))                    \
    /* The human a network client's player names. */                                                                   \
    SLOT(pfGetClientHuman, "the clients' humans carry nothing over", QTask*(QTask* ptClient))                          \
    /* ---- scene and level data ---------------------------------------------------------------- */                   \
    SLOT(pfSetAnimStepPerTick, "the animations keep the step per tick they have", void(int32 nStep))                   \
    /* "GenericTBA": exempt from the occlusion of explosions. */                                                       \
    SLOT(pfGetTimedActivationType, "every object's explosion damage is occluded by obstacles", uint16(void))           \
    /* ---- weapons and humans ------------------------------------------------------------------ */                   \
    /* A level's objects are about to load (a new game, the next mission, a restart): the gameplay */                  \
    /* modules set back what they keep for one level. */                                                               \
    SLOT(pfStartLevel, "a level loaded again goes on from what the level before left", void(void))                     \
    SLOT(pfInitWeaponHandlers, "no weapon handlers are set up for the game mode", void(int32 eGameMode))               \
    SLOT(pfBuildWeaponAnimTables, "the weapons' animation tables are not built", void(void))                           \
    SLOT(pfBuildSoldierHitTables, "the soldiers' hit tables are not built", void(void))                               \
    /* The named event a carried-over human updates on, QTASK_MAX_EVENTS for none. */                                  \
    SLOT(pfGetHumanUpdateAfterCarryoverEvent, "the level's humans are not told that the carry-over ran",               \
         uint16(void))                                                                                                 \
    SLOT(pfGetHumanType, "no task is a human (\"Human\")", uint16(void))                                               \
    SLOT(pfGetHumanPlayerType, "no task is a player (\"HumanPlayer\")", uint16(void))                                  \
    SLOT(pfIsHumanDead, "no human is dead: a player always carries over", int(QTask* ptHuman))                         \
    /* Clears both input records of the player. */                                                                     \
    SLOT(pfSetPlayerInputDisabled, "the players' input is not held while the game is paused",                          \
         void(QTask* ptPlayer, int isDisabled))                                                                        \
    /* The player's camera under ptGame, offered as the frame's camera and following ptPlayer (may */                  \
    /* be null); the camera task. */                                                                                   \
    SLOT(pfNewPlayerCamera, "no player camera: the level is seen through its own cameras",                             \
         QTask*(QTask* ptGame, QTask* ptPlayer))                                                                       \
    /* The game screen's viewport camera the listener follows: its position (3 doubles), */                            \
    /* orientation (10 floats: a 3 x 3 matrix and its change counter) and zone. */                                     \
    SLOT(pfGetListenerSources, "the listener does not follow a camera",                                                \
         void(const double** ppvPosition, const float** ppvOrientation, const int32** ppnZone))                        \
    /* The view the level's ambience measures its echo from (the listener's sources above), null */                    \
    /* for none when the view goes. */                                                                                 \
    SLOT(pfSetEnvironmentListener, "the ambience's echo probe has no listener",                                        \
         void(const double* pvPosition, const float* pvOrientation))                                                   \
    /* The player's mission-time counter, 30 Hz ticks. */                                                              \
    SLOT(pfGetMissionTime, "a save game records a mission time of 0", int32(QTask* ptPlayer))                          \
    /* ---- what a loaded save brings back is cleared first: each one of these -------------------- */                 \
    SLOT(pfFlushDeletedMissiles, "deleted missiles are not flushed before a save loads", void(void))                   \
    SLOT(pfRemoveBulletHoles, "bullet holes are not removed before a save loads", void(void))                          \
    SLOT(pfDeleteMines, "mines are not deleted before a save loads", void(void))                                       \
    SLOT(pfDeleteGunshotEffect, "gunshot effects are not deleted before a save loads", void(void))                     \
    SLOT(pfDeletePickups, "pickups are not deleted before a save loads", void(void))                                   \
    /* ---- carry-over scripts ------------------------------------------------------------------ */                   \
    /* The human's weapon-handler task, whose weapons and ammunition are what carries over; with */                    \
    /* isSettle its current weapon is activated again first, so that it is written settled. Null */                   \
    /* when the human has none. */                                                                                     \
    SLOT(pfGetCarryOverHandler, "nothing carries over between missions: the humans have no weapon handler yet",        \
         QTask*(QTask* ptHuman, int isSettle))                                                                         \
    /* The player's parameter "isWeaponsCarryOver". */                                                                 \
    SLOT(pfIsWeaponsCarryOver, "no player carries weapons over", int(QTask* ptPlayer))                                 \
    /* The current weapon value and selection updated. */                                                              \
    SLOT(pfAfterCarryOverLoad, "a client's weapon selection is not updated after its carry-over",                      \
         void(QTask* ptHuman))                                                                                         \
    /* ---- menus ----------------------------------------------------------------------------------- */               \
    /* The step counter and one redraw. */                                                                             \
    SLOT(pfAdvanceLoadingScreen, "the loading screen's bar does not move", void(void* ptLoadingScreen))                \
    SLOT(pfRedrawLoadingScreen, "the loading screen is not redrawn between steps", void(void* ptLoadingScreen))        \
    SLOT(pfLoadComputerMenu, "the level has no mission computer", void(void))                                          \
    SLOT(pfFreeComputerMenu, "the level has no mission computer", void(void))                                          \
    SLOT(pfClearComputerLog, "the mission computer's log is not cleared", void(void))                                  \
    SLOT(pfNewGameScreen, "no game screen: the level is not drawn", QTask*(QTask* ptScreen))                           \
    SLOT(pfLoadDebugConsole, "the level has no debug console", QTask*(QTask* ptScreen))                                \
    /* Shows the channel and opens the console, maximised, nCloseKey closing it. */                                    \
    SLOT(pfOpenDebugConsole, "the console key opens no console", void(int32 nConsoleId, int32 nCloseKey))              \
    SLOT(pfFreeStatusMessages, "the status messages are not freed with the level", void(void))                         \
    /* Every status-message slot in use. */                                                                            \
    SLOT(pfRemoveStatusMessages, "status messages stay up across a load", void(void))                                  \
    /* On the status message screen, sent once. */                                                                     \
    SLOT(pfShowStatusMessage, "the save games' messages are not shown", void(const char* zText))                       \
    /* The player's mission score into the profile. */                                                                 \
    SLOT(pfTakeBestScore, "the profile keeps no mission scores", void(QTask* ptPlayer))                                \
    /* Mode 2, the player's record. */                                                                                 \
    SLOT(pfNewScoreScreen, "no score screen at the end of a level",                                                    \
         QTask*(QTask* ptPlayer, const char* zFont))                                                                   \
    /* A line of the scroll list box being built. */                                                                   \
    SLOT(pfAddScrollListBoxLine, "the save-game list stays empty",                                                     \
         void(int32 nKey, const char* zText, int isLanguageKey))

struct GameSlots {
    GAME_SLOTS(SLOT_FIELD)
};
// Game_GetSlots (never null), Game_InstallSlots and Game_RemoveSlots (a provider's part),
// Game_GetSlotTable (the report and the tests' fakes).
SLOTS_DECLARE(Game, GameSlots);
