// What the game task calls in the subsystems built on top of it (humans, weapons, level objects,
// menus, multiplayer) and in the parts of lower subsystems that are not built yet (lightmaps,
// cut scenes, save games): one table of slots, filled by the program at start-up
// (programs/zul2/startup.cpp) and by tests with fakes. An empty slot skips its step of the level
// load or unload; the first level load names every empty slot once on stderr, so the gap between
// this program and the whole game is visible in one line and in this one table.
#pragma once

#include "base/qtypes.h"

struct QTask;

struct GameNeighbours {
    // ---- multiplayer ---------------------------------------------------------------------------
    int32 (*pfGetFirstMapId)(void);      // first id of the network manager's active map list, 0 none
    void (*pfPushNetState)(int32 nState);  // the network manager's busy-state stack
    void (*pfPopNetState)(void);
    void (*pfNetLog)(const char* zText);   // the multiplayer log
    // ---- scene and level data ------------------------------------------------------------------
    void (*pfSetAnimStepPerTick)(int32 nStep);
    uint16 (*pfGetTimedActivationType)(void);  // "GenericTBA": exempt from explosion occlusion
    void (*pfLoadLightmaps)(void);
    void (*pfFreeLightmaps)(void);
    void (*pfSetCutSceneContext)(QTask* ptGame, int32 nTickRate);
    // ---- weapons and humans ------------------------------------------------------------------
    void (*pfInitWeaponHandlers)(int32 eGameMode);
    void (*pfBuildWeaponAnimTables)(void);
    uint16 (*pfGetHumanUpdateAfterCarryoverEvent)(void);  // named event, QTASK_MAX_EVENTS for none
    uint16 (*pfGetHumanType)(void);        // "Human"
    uint16 (*pfGetHumanPlayerType)(void);  // "HumanPlayer"
    int (*pfIsHumanDead)(QTask* ptHuman);
    void (*pfSetPlayerInputDisabled)(QTask* ptPlayer, int isDisabled);  // clears both input records
    // The player's camera under ptGame, offered as the frame's camera and following ptPlayer
    // (may be null); the camera task.
    QTask* (*pfNewPlayerCamera)(QTask* ptGame, QTask* ptPlayer);
    // The game screen's viewport camera the listener follows: its position (3 doubles),
    // orientation (10 floats: a 3 x 3 matrix and its change counter) and zone.
    void (*pfGetListenerSources)(const double** ppvPosition, const float** ppvOrientation, const int32** ppnZone);
    // ---- menus ---------------------------------------------------------------------------------
    void (*pfAdvanceLoadingScreen)(void* ptLoadingScreen);  // step counter + one redraw
    void (*pfRedrawLoadingScreen)(void* ptLoadingScreen);
    void (*pfLoadComputerMenu)(void);
    void (*pfFreeComputerMenu)(void);
    QTask* (*pfNewGameScreen)(QTask* ptScreen);
    void (*pfFreeStatusMessages)(void);
    void (*pfTakeBestScore)(QTask* ptPlayer);  // the player's mission score into the profile
    QTask* (*pfNewScoreScreen)(QTask* ptPlayer, const char* zFont);  // mode 2, the player's record
    void (*pfRemoveStatusMessages)(void);  // every status-message slot in use
    void (*pfClearComputerLog)(void);
    void (*pfShowStatusMessage)(const char* zText);  // on the status message screen, sent once
    void (*pfAddScrollListBoxLine)(int32 nKey, const char* zText, int isLanguageKey);  // the box being built
    // ---- shell and save games ------------------------------------------------------------------
    QTask* (*pfLoadDebugConsole)(QTask* ptScreen);
    void (*pfLoadGame)(int32 nSlot);
    int32 (*pfGetMissionTime)(QTask* ptPlayer);  // the player's mission-time counter, 30 Hz ticks
    // What a loaded save brings back is cleared first: each one of these (save games).
    void (*pfFlushDeletedMissiles)(void);
    void (*pfRemoveBulletHoles)(void);
    void (*pfDeleteMines)(void);
    void (*pfDeleteGunshotEffect)(void);
    void (*pfDeletePickups)(void);
    // Carry-over scripts: writes the weapon-handler subtree of ptHuman to zFile (header version
    // 63, mission, time 0, valid, carry-over mode on); 1 when written.
    int (*pfWriteCarryOver)(const char* zFile, QTask* ptHuman, int32 nMission);
    // Runs zFile into ptHuman when its header is valid; 1 when it ran.
    int (*pfReadCarryOver)(const char* zFile, QTask* ptHuman);
    int (*pfIsWeaponsCarryOver)(QTask* ptPlayer);   // the player's parameter "isWeaponsCarryOver"
    void (*pfAfterCarryOverLoad)(QTask* ptHuman);   // current weapon value and selection updated
    QTask* (*pfGetClientHuman)(QTask* ptClient);    // the human a network client's player names
};

// The table stays the caller's and must live while the game runs; null empties every slot.
void Game_SetNeighbours(const GameNeighbours* ptNeighbours);
// Never null: an empty table until one is handed in.
const GameNeighbours* Game_GetNeighbours(void);
// Calls a slot when it is filled; an empty slot skips its step and gives a zero result.
template <typename R, typename... A, typename... B>
inline R Game_CallSlot(R (*pfSlot)(A...), B... tArgs) {
    return pfSlot ? pfSlot(tArgs...) : R();
}

// Calls pfCallback with the name of every empty slot, in table order; returns their count.
int32 Game_EnumerateEmptySlots(void (*pfCallback)(const char* zSlot, void* pxUser), void* pxUser);
