// The Game task: the running game. The root task Flow creates one Game task when a mission starts;
// its Create handler loads the mission's level in a fixed order of steps behind the loading screen
// (resources, sounds, sprites, textures, fonts, the game screen, the level task, sound definitions,
// lightmaps, heightmaps, the level's objects, carry-over, music, a save game), its Run handler runs
// the level's tasks 30 times a second and ends the level, and its Delete handler unloads everything
// in the mirrored order. In multiplayer the network is pumped before every long step so that a
// connection stays served while the load blocks the tick cycle.
//
// Records: Game (the task record), the module state (game mode, current mission, load slot, music
// flag, score screen). Steps of the subsystems above the game go through its slots
// (game/gameslots.h). Life cycle: Game_RegisterTaskType once at start-up; Game_New per level;
// the Delete handler clears Game_ptGame last. Main thread only.
#pragma once

#include "base/qtypes.h"
#include "sound/soundsys.h"
#include "task/qtask.h"
#include "world/viewport.h"

struct Mission;
struct MTPFile;
struct World;
struct Resource;

enum { GAME_GAMEMODE_SINGLEPLAYER = 0, GAME_GAMEMODE_MULTIPLAYER = 1 };
enum { GAME_PLAYERS = 4, GAME_TICK_RATE = 30, GAME_WORLD_NODES = 3500, GAME_ANIM_STEP = 160 };

struct Game {
    QTask tQTask;
    int32 isLevelComplete;
    Mission* ptMission;
    World* ptWorld;
    MTPFile* ptCommonMTP;
    MTPFile* ptNewMTP;
    MTPFile* ptLocationMTP;
    uint32 anRandom[3];   // the game's random generator
    uint32 anRandom2[3];  // the mission computer's drawing
    QTask* ptGameScreen;
    QTask* ptLevelExtraTask;
    QTask* ptLevelTask;
    QTaskRef* ptMicrophoneRef;
    QTaskRef* ptSpareRef;
    QTaskRef* ptCameraRef;
    CameraChoice tCamera;  // the game's camera choice: the game screen's viewport shows it
    QTaskRef* aptPlayerRef[GAME_PLAYERS];
    int32 anPlayerWords[4];  // cleared at player-view set-up
    uint8 isPaused;
    int32 nClearedWord;  // cleared at load
    void* ptSpriteResource;
    void* ptTextureResource;
    SoundHandle tMusic;
    int32 nLoadStartTime;
    int32 isSkipScore;
    // The task system deletes a task's children before its Delete handler runs: the level task
    // is held by a reference, which reads null once it is gone.
    QTaskRef* ptLevelTaskRef;
    QTaskRef* ptDebugConsoleRef;
    QTaskRef* ptGameScreenRef;  // under the Flow's Screen, which may go first at shutdown
    // What this load took, so that a load that stops half-way unloads exactly that.
    uint8 isLoadRefused;  // a step refused: the level is unloaded again
    uint8 isTimePaused;
    uint8 isAliasRegistered;
    uint8 isCommonSoundsLoaded, isLocationSoundsLoaded, isMissionSoundsLoaded;
    uint8 isSpritesLoaded, isTexturesLoaded, isEffectsLoaded, isFontsLoaded, isComputerMenuLoaded;
    uint8 isLightmapsLoaded;
};

// Module state. Game_ptGame is set first thing in Create and cleared last thing in Delete.
extern Game* Game_ptGame;
extern int32 Game_eGameMode;
extern int32 Game_nMission;
extern int32 Game_nLoadSlot;  // -1: none
extern uint8 Game_isMusicEnabled;
extern MTPFile* Game_ptLevelMTP;

// Registers the option "Level", the game mode, the type "Game" with its handlers, the constants
// and natives; Game_UnregisterTaskType undoes it.
void Game_RegisterTaskType(void);
void Game_UnregisterTaskType(void);
uint16 Game_GetTaskType(void);

// Creates the Game task under ptParent (the Flow): the whole level load runs before it returns.
// Returns Game_ptGame, null when the load was refused (then nothing of it is left).
QTask* Game_New(QTask* ptParent, void* ptLoadingScreen);
// For the shell's slot: the same with its argument order.
void Game_NewForFlow(void* ptLoadingScreen, QTask* ptParent);
QTask* Game_GetGameTask(void);

// The network pump of long load steps: in multiplayer, one pass of the network manager.
void Game_PumpNetworkWhileLoading(const char* zLabel);

// The multiplayer end of a map: saves the options and the network settings, asks the Flow for a
// new game and deletes this one.
void Game_MPChangeMap(QTask* ptGame);
// A change of map that the network manager ordered: the map becomes the mission and the running
// level ends at its next tick as a finished multiplayer level does, through Game_MPChangeMap.
void Game_ChangeLevel(int32 nMapId);

// Accessors.
QTask* Game_GetPlayer(int32 nSlot);
int Game_IsPaused(void);
QTask* Game_GetGameScreen(void);  // the running game's GameScreen task, or null
void Game_SetPaused(int isPaused);  // ignored in multiplayer
int32 Game_GetGameMode(void);
void Game_SetGameMode(int32 eMode);
int32 Game_GetMission(void);
void Game_SetMission(int32 nMission);
int32 Game_IsLevelComplete(void);
void Game_SetLevelComplete(int32 isComplete);
World* Game_GetWorld(void);
uint32* Game_GetRandomState(void);
uint32* Game_GetRandomState2(void);

// The level load's steps, texts, pumps and advances as lines ("text:...", "pump:...",
// "advance", "unload:..."), for tests; null stops it.
void Game_SetTrace(void (*pfTrace)(const char* zLine));

/*
==============================================================================
RESTART, PLAYER VIEW, SCORE SCREEN AND FONTS
==============================================================================
*/
// Reloads the level's objects in place (or the pending save slot in single player).
void Game_RestartLevel(void);
void Game_InitPlayerView(void);
// A player made after the level loaded (a multiplayer client's own) becomes the game's player, and
// the game's camera follows him.
void Game_AdoptPlayer(QTask* ptPlayer);
void Game_FreePlayerView(void);
// The in-game fonts: the pack chosen by screen width when zName is null.
void Game_LoadFonts(const char* zName);
void Game_UnloadFonts(void);
void Game_LoadFontsForFlow(void);
// "common/fonts/loadfont" + suffix + "1280" / "1024" / "800" / "640" by screen width + ".fnt".
void LoadingScreen_MakeFontName(const char* zSuffix, char* zOut, int32 nSize);
// "<folder>/<language>" when that folder has "sounds.res", else "<folder>/ENGLISH"; one static
// buffer, valid until the next call.
const char* Sound_GetLanguageFolder(const char* zFolder);

// Level step helpers shared by the load and the restart (gameload.cpp).
void Game_LoadLevel(Game* ptGame, void* ptLoadingScreen);
void Game_UnloadLevel(Game* ptGame);
void Game_ScreenText(void* ptLoadingScreen, const char* zText);
void Game_Advance(void* ptLoadingScreen);
void Game_Trace(const char* zKind, const char* zText);
// Milliseconds on the Flow clock (0 without a Flow).
int32 Game_GetFlowTime(void);
// The task with level task id 0 when it derives from eBaseType, else null.
QTask* Game_GetLevelPlayer(uint16 eBaseType);
uint16 Game_GetHumanType(void);

// The ammunition limits every new human's weapon handler takes: pairs {ammunition type id, limit
// (-1 none)}, at most GAME_AMMO_LIMITS; a call replaces the whole table (an unpaired last value
// is ignored, pairs past the table's size are dropped).
#define GAME_AMMO_LIMITS 64
void Game_SetAmmoLimits(const int32* anPairs, int32 nValues);
int32 Game_GetAmmoLimitCount(void);
// Entry i of the table; 0 when i is outside it.
int Game_GetAmmoLimit(int32 i, int32* pnAmmoTypeId, int32* pnLimit);
// Deletes the score screen of the previous level and releases its reference.
void Game_FreeScoreScreen(void);
void Game_ShowMissionScoreScreen(void);
// The mission score screen still shown (it may outlive the game), null for none.
QTask* Game_GetScoreScreen(void);
