// The Game task: its registration (option "Level", game mode, constants and natives), the Create,
// Run and Delete handlers around the level load of gameload.cpp, the network pump of long steps,
// the multiplayer change of map and the accessors every game module reaches the level through.
// Invariant: Game_ptGame is the one Game task between the first step of its Create handler and the
// last step of its Delete handler, and null otherwise.
#include "game/game.h"

#include <cstdio>
#include <cstring>

#include "app/app.h"
#include "app/appslots.h"
#include "app/debugconsole.h"
#include "app/flow.h"
#include "app/input.h"
#include "app/levelqtaskid.h"
#include "app/timer.h"
#include "base/appcontext.h"
#include "base/appmain.h"
#include "base/error.h"
#include "base/qreference.h"
#include "base/warninglog.h"
#include "game/carryover.h"
#include "game/gameslots.h"
#include "game/options/config.h"
#include "game/savegame.h"
#include "game/gameservices.h"
#include "game/missionlist.h"
#include "game/positionlog.h"
#include "game/options/netconfig.h"
#include "script/script.h"
#include "sound/sounddevice.h"
#include "task/qtasklist.h"
#include "world/worldslots.h"

Game* Game_ptGame;
int32 Game_eGameMode;
int32 Game_nMission;
int32 Game_nLoadSlot = -1;
uint8 Game_isMusicEnabled;
MTPFile* Game_ptLevelMTP;

static struct {
    uint16 eTaskType = QTASK_TYPE_UNDEFINED;
    void (*pfTrace)(const char* zLine);
    int isEmptySlotsSaid;
    int isConsoleKeyOpened;      // the console key opened the console and is still held
    int32 nConsoleChannel = -1;  // the network console's channel when the game made it
    int32 anAmmoLimits[GAME_AMMO_LIMITS][2];  // {ammunition type id, limit}
    int32 nAmmoLimits;
} game;

// DirectInput key codes of the debug keys.
enum { GAME_KEY_LCONTROL = 0x1D, GAME_KEY_LSHIFT = 0x2A, GAME_KEY_F12 = 0x58 };
// The console key's channel of the input record (bits word), and the channel the console shows.
#define GAME_INPUT_CONSOLE 0x20000u
#define GAME_CONSOLE_CHANNEL "ZUL2 Console"

/*
==============================================================================
SLOTS, TRACE AND STATUS LINES
==============================================================================
*/
SLOTS_DEFINE(Game, GameSlots, GAME_SLOTS)

static void Game_NoteEmptySlot(const char* zRecord, const SlotInfo* ptSlot, void*) {
    char zLine[256];
    snprintf(zLine, sizeof(zLine), "Empty slot %s.%s: %s", zRecord, ptSlot->zName, ptSlot->zEmpty);
    WarningLog_Add(zLine, 0);
}

// The first level load of a program says once, in one short line on stderr, how many of its own
// steps it skips, and names every empty slot of every slot record of the program, with what its
// emptiness means, in the warning log ("warninglog.txt"), a line each. The line on stderr stays
// short: a program whose output files are limited in size must still have room for its warnings.
static void Game_SayEmptySlots(void) {
    if (game.isEmptySlotsSaid) return;
    game.isEmptySlotsSaid = 1;
    int32 nEmpty = Slots_EnumerateEmpty(Game_GetSlotTable(), nullptr, nullptr);
    if (nEmpty > 0) {
        char zWhat[64];
        snprintf(zWhat, sizeof(zWhat), "part of the level load (%d steps)", nEmpty);
        App_NotBuilt(zWhat);
    }
    Slots_EnumerateEmpty(nullptr, Game_NoteEmptySlot, nullptr);
}

void Game_SetTrace(void (*pfTrace)(const char* zLine)) { game.pfTrace = pfTrace; }

void Game_Trace(const char* zKind, const char* zText) {
    if (!game.pfTrace) return;
    char zLine[256];
    snprintf(zLine, sizeof(zLine), "%s%s%s", zKind, zText ? ":" : "", zText ? zText : "");
    game.pfTrace(zLine);
}

// In multiplayer a step's text goes to the loading screen, redrawn three times; in single player
// the screen is redrawn only when its counter advances.
void Game_ScreenText(void* ptLoadingScreen, const char* zText) {
    Game_Trace("text", zText);
    if (Game_eGameMode != GAME_GAMEMODE_MULTIPLAYER) return;
    const AppSlots* ptMenu = App_GetSlots();
    Slots_Call(ptMenu->pfPrintLoading, zText);
    for (int i = 0; i < 3; i++) Slots_Call(Game_GetSlots()->pfRedrawLoadingScreen, ptLoadingScreen);
}

void Game_Advance(void* ptLoadingScreen) {
    Game_Trace("advance", nullptr);
    Slots_Call(Game_GetSlots()->pfAdvanceLoadingScreen, ptLoadingScreen);
}

int32 Game_GetFlowTime(void) {
    FlowClock* ptClock = Flow_GetClock();
    return ptClock ? (int32)(Timer_GetTime() - ptClock->nStart) : 0;
}

/*
==============================================================================
NETWORK PUMP
==============================================================================
*/
// The network manager runs once, through the task system's handler table, so that the connection
// keeps being served while a long step blocks the tick cycle.
void Game_PumpNetworkWhileLoading(const char* zLabel) {
    Game_Trace("pump", zLabel);
    if (Game_eGameMode != GAME_GAMEMODE_MULTIPLAYER || !Game_ptGame) return;
    QTask* ptManager = Flow_GetNetManager();
    if (!ptManager) return;
    if (!AppContext_IsDedicatedServer()) {
        uint16 eClient = QTaskType_Find("NetworkClient");
        if (eClient == QTASK_TYPE_UNDEFINED || !QTask_GetFirstChildOfType(ptManager, eClient)) return;
    }
    Game_ptGame->nLoadStartTime = Game_GetFlowTime();
    QTaskEventHandlerNoContext pfRun = QTask_GetQTaskEventHandlerNoContext(QTask_GetType(ptManager), QTASK_EVENT_RUN);
    if (pfRun) pfRun(ptManager);
}

/*
==============================================================================
HANDLERS
==============================================================================
*/
static void Game_CreateHandler(QTask* ptQTask, void* pxContext) {
    Game* ptGame = reinterpret_cast<Game*>(ptQTask);
    Game_ptGame = ptGame;
    // A save named on the command line is loaded once the first level is up.
    if (Game_nLoadSlot < 0) Game_nLoadSlot = App_TakePendingSaveSlot();
    Game_SayEmptySlots();
    Game_LoadLevel(ptGame, pxContext);
}

static void Game_DeleteHandler(QTask* ptQTask) {
    Game* ptGame = reinterpret_cast<Game*>(ptQTask);
    Game_FreePlayerView();
    Game_UnloadLevel(ptGame);
}

// Debug keys of single player: Ctrl+Shift+F12, freshly pressed, ends the level without its score.
static void Game_CheckDebugKeys(Game* ptGame) {
    if (Game_eGameMode != GAME_GAMEMODE_SINGLEPLAYER) return;
    const uint8* pbNow = Keyboard_GetState();
    const uint8* pbBefore = Keyboard_GetPreviousState();
    if (!pbNow || !pbBefore) return;
    if ((pbNow[GAME_KEY_F12] & 0x80) && !(pbBefore[GAME_KEY_F12] & 0x80) && (pbNow[GAME_KEY_LCONTROL] & 0x80) &&
        (pbNow[GAME_KEY_LSHIFT] & 0x80)) {
        ptGame->isLevelComplete = 1;
        ptGame->isSkipScore = 1;
    }
}

// The network console's channel: the one of that name, else made now (100 lines, as the network
// commands make it) and freed with the game's registration.
static int32 Game_GetConsoleChannel(void) {
    for (int32 nId = DebugConsole_FirstId(); nId >= 0; nId = DebugConsole_NextId(nId))
        if (strcmp(DebugConsole_Find(nId)->zName, GAME_CONSOLE_CHANNEL) == 0) return nId;
    game.nConsoleChannel = DebugConsole_Alloc(GAME_CONSOLE_CHANNEL, 100);
    return game.nConsoleChannel;
}

// The key of the input port's console channel ("Console" of the control profile; the grave accent
// by default); 0 when no key is bound to it.
static int32 Game_GetConsoleKey(const InputPort* ptPort) {
    for (int32 i = 0; i < ptPort->nMappings; i++) {
        const InputMapping& t = ptPort->ptMappings[i];
        if (t.eKind == INPUT_KIND_KEY && (t.nActionBits & GAME_INPUT_CONSOLE)) return (int32)t.nCode;
    }
    return 0;
}

// The multiplayer console key: pressed while the console is not open from it, the debug console
// shows the network console's channel and opens, its close key the console key; released, the
// next press opens it again. The key is the player's in the game's design; until the player's task
// exists, the game reads it from the input port.
static void Game_CheckConsoleKey(void) {
    const InputPort* ptPort = InputPort_Get(0);
    if (Game_eGameMode != GAME_GAMEMODE_MULTIPLAYER || !ptPort || !ptPort->isInUse) return;
    if (!(ptPort->tRecord.nBits & GAME_INPUT_CONSOLE)) {
        game.isConsoleKeyOpened = 0;
        return;
    }
    if (game.isConsoleKeyOpened || !Game_GetSlots()->pfOpenDebugConsole) return;
    game.isConsoleKeyOpened = 1;
    Game_GetSlots()->pfOpenDebugConsole(Game_GetConsoleChannel(), Game_GetConsoleKey(ptPort));
}

// The end of a single-player mission: the next one of the ordered list, or the end of the campaign.
static void Game_EndSinglePlayerMission(Game* ptGame) {
    if (!ptGame->isSkipScore) {
        QTask* ptPlayer = Game_GetLevelPlayer(Game_GetHumanType());
        if (ptPlayer) Slots_Call(Game_GetSlots()->pfTakeBestScore, ptPlayer);
    }
    ptGame->isSkipScore = 0;
    MissionListItem* ptItem = Mission_FindListItem(Game_nMission);
    MissionListItem* ptNext = ptItem ? Mission_GetListItem(Mission_GetListIndex(ptItem) + 1) : nullptr;
    if (!ptNext) {
        Flow_SetRequest(FLOW_EVENT_CREDITS);
        QTask_Delete(&ptGame->tQTask);
        return;
    }
    Game_nMission = ptNext->nMissionID;
    Config_UnlockMission(Game_nMission);
    Config_WriteConfigScript("LOCAL:config.qsc");
    CarryOver_SavePlayer(Game_nMission);
    Flow_SetRequest(FLOW_EVENT_GAME);
    const AppSlots* ptMenu = App_GetSlots();
    void* ptScreen = Slots_Call(ptMenu->pfShowLoadingScreen, (int32)1, Game_nMission, (int32)1);
    QTask_Delete(&ptGame->tQTask);
    if (ptScreen) Slots_Call(ptMenu->pfFreeLoadingScreen, ptScreen);
}

static void Game_RunHandler(QTask* ptQTask) {
    Game* ptGame = reinterpret_cast<Game*>(ptQTask);
    Game_CheckDebugKeys(ptGame);
    Game_CheckConsoleKey();
    if (ptGame->isLevelComplete == 1) {
        if (Game_eGameMode == GAME_GAMEMODE_MULTIPLAYER) {
            Slots_Call(Game_GetSlots()->pfPushNetState, (int32)1);
            CarryOver_SaveAllPlayers(Game_nMission);
            Game_MPChangeMap(ptQTask);
            Slots_Call(Game_GetSlots()->pfPopNetState);
        } else {
            Game_EndSinglePlayerMission(ptGame);
        }
        return;
    }
    if (!ptGame->isPaused) QTask_TriggerOptionalEventOnEachChildNoContext(ptQTask, QTASK_EVENT_RUN);
    if (Game_ptGame != ptGame) return;  // a child ended the game
    if (!ptGame->isPaused) PositionLog_Tick();
    if (Game_isMusicEnabled)
        SoundSys_PlayHandle(&ptGame->tMusic);
    else
        ptGame->tMusic.nKey = 0;
}

void Game_MPChangeMap(QTask* ptQTask) {
    Game* ptGame = reinterpret_cast<Game*>(ptQTask);
    const GameSlots* ptSlots = Game_GetSlots();
    const AppSlots* ptMenu = App_GetSlots();
    ptGame->nLoadStartTime = Game_GetFlowTime();
    Slots_Call(ptSlots->pfNetLog, "GAME_MPCHANGEMAP\n");
    Game_PumpNetworkWhileLoading("Game_MPChangeMap...");
    void* ptScreen = Slots_Call(ptMenu->pfShowLoadingScreen, (int32)1, Game_nMission, (int32)1);
    Slots_Call(ptMenu->pfSetLoadingTextColour, 128.0f, 128.0f, 128.0f);
    Game_PumpNetworkWhileLoading("Saving config...");
    Game_ScreenText(ptScreen, "Saving config...");
    Config_WriteConfigScript("LOCAL:config.qsc");
    Game_PumpNetworkWhileLoading("Saving network config...");
    Game_ScreenText(ptScreen, "Saving network config...");
    NetConfig_Save(NETCONFIG_FILE);
    Flow_SetRequest(FLOW_EVENT_GAME);
    Game_PumpNetworkWhileLoading("Deleting game...\n");
    Game_ScreenText(ptScreen, "Deleting game...");
    QTask_Delete(ptQTask);
    if (ptScreen) Slots_Call(ptMenu->pfFreeLoadingScreen, ptScreen);
}

// Not at once: the order comes in the middle of a network pass (a console command, a server's
// evaluation), and the level's tasks may be running; the Run handler ends the level at the next
// tick, when nothing of it is on the stack.
void Game_ChangeLevel(int32 nMapId) {
    Game_nMission = nMapId;
    if (Game_ptGame) Game_ptGame->isLevelComplete = 1;
}

QTask* Game_New(QTask* ptParent, void* ptLoadingScreen) {
    QTask* ptQTask = QTask_New(ptParent, game.eTaskType, ptLoadingScreen, __FILE__, __LINE__);
    Game* ptGame = reinterpret_cast<Game*>(ptQTask);
    if (ptGame && ptGame->isLoadRefused) {
        // A level that a subsystem refused is not left half-built: everything it took goes again.
        QTask_Delete(ptQTask);
        Error_Warning("The mission %d could not be loaded.", Game_nMission);
        Flow_SetRequest(FLOW_EVENT_MAINMENU);
        return nullptr;
    }
    return &Game_ptGame->tQTask;
}

void Game_NewForFlow(void* ptLoadingScreen, QTask* ptParent) { Game_New(ptParent, ptLoadingScreen); }

/*
==============================================================================
NATIVES
==============================================================================
*/
static ScriptValue* Game_NativeSetGameMode(ScriptValue* ptResult, void*, ScriptArgList* ptArgs) {
    Game_eGameMode = Script_GetIntArg(ptArgs, 0);
    return ScriptValue_SetInt(ptResult, 1);
}
static ScriptValue* Game_NativeGetGameMode(ScriptValue* ptResult, void*, ScriptArgList*) {
    return ScriptValue_SetInt(ptResult, Game_eGameMode);
}
static ScriptValue* Game_NativeSetMission(ScriptValue* ptResult, void*, ScriptArgList* ptArgs) {
    Game_nMission = Script_GetIntArg(ptArgs, 0);
    return ScriptValue_SetInt(ptResult, 1);
}
static ScriptValue* Game_NativeUpdateVolume(ScriptValue* ptResult, void*, ScriptArgList*) {
    Config_ApplySoundSettings();
    return ScriptValue_SetInt(ptResult, 1);
}
static ScriptValue* Game_NativeDisablePlayerInput(ScriptValue* ptResult, void*, ScriptArgList*) {
    for (int32 i = 0; i < GAME_PLAYERS; i++)
        if (QTask* ptPlayer = Game_GetPlayer(i)) Slots_Call(Game_GetSlots()->pfSetPlayerInputDisabled, ptPlayer, 1);
    return ScriptValue_SetInt(ptResult, 1);
}
static ScriptValue* Game_NativeEnablePlayerInput(ScriptValue* ptResult, void*, ScriptArgList*) {
    for (int32 i = 0; i < GAME_PLAYERS; i++)
        if (QTask* ptPlayer = Game_GetPlayer(i)) Slots_Call(Game_GetSlots()->pfSetPlayerInputDisabled, ptPlayer, 0);
    return ScriptValue_SetInt(ptResult, 1);
}
static ScriptValue* Game_NativeSetMusicVolume(ScriptValue* ptResult, void*, ScriptArgList* ptArgs) {
    float v = (float)Script_GetFloatArg(ptArgs, 0);
    SoundDevice_SetMixerVolume(v, v);
    return ScriptValue_SetInt(ptResult, 1);
}
static ScriptValue* Game_NativeSetSFXVolume(ScriptValue* ptResult, void*, ScriptArgList* ptArgs) {
    SoundDevice_SetVoiceVolume((float)Script_GetFloatArg(ptArgs, 0));
    return ScriptValue_SetInt(ptResult, 1);
}
static ScriptValue* Game_NativeEnableMusic(ScriptValue* ptResult, void*, ScriptArgList*) {
    if (!AppContext_IsDedicatedServer()) Game_isMusicEnabled = 1;
    return ScriptValue_SetInt(ptResult, 1);
}
static ScriptValue* Game_NativeDisableMusic(ScriptValue* ptResult, void*, ScriptArgList*) {
    Game_isMusicEnabled = 0;
    return ScriptValue_SetInt(ptResult, 1);
}
// Nothing may go off during a cut scene: every live bomb, mine and grenade goes.
static ScriptValue* Game_NativeCutsceneDelete(ScriptValue* ptResult, void*, ScriptArgList*) {
    QTaskList* ptList = ObjectEvents_GetExplosivesList();
    while (ptList && ptList->nCount > 0) {
        QTask* ptQTask = ptList->aptQTask[ptList->nCount - 1];
        int32 nBefore = ptList->nCount;
        QTask_Delete(ptQTask);
        // A task that does not leave the list by itself must not hold the loop.
        if (ptList->nCount == nBefore) QTaskList_RemoveIfPresent(ptList, ptQTask);
    }
    return ScriptValue_SetInt(ptResult, 1);
}

static const struct {
    const char* zName;
    ScriptFunction pfNative;
    int32 nArguments;
} game_atNatives[] = {
    {"Game_SetGameMode", Game_NativeSetGameMode, 1},
    {"Game_GetGameMode", Game_NativeGetGameMode, 0},
    {"Game_SetMission", Game_NativeSetMission, 1},
    {"Game_UpdateVolume", Game_NativeUpdateVolume, 0},
    {"Game_DisablePlayerInput", Game_NativeDisablePlayerInput, 0},
    {"Game_EnablePlayerInput", Game_NativeEnablePlayerInput, 0},
    {"Game_SetMusicVolume", Game_NativeSetMusicVolume, 1},
    {"Game_SetSFXVolume", Game_NativeSetSFXVolume, 1},
    {"Game_EnableMusic", Game_NativeEnableMusic, 0},
    {"Game_DisableMusic", Game_NativeDisableMusic, 0},
    {"Game_CutsceneDelete", Game_NativeCutsceneDelete, 1},
};

static const struct {
    const char* zName;
    int32 nValue;
} game_atIntConstants[] = {
    {"GAME_FREQUENCY", GAME_TICK_RATE},
    {"GAME_GAMEMODE_SINGLEPLAYER", GAME_GAMEMODE_SINGLEPLAYER},
    {"GAME_GAMEMODE_MULTIPLAYER", GAME_GAMEMODE_MULTIPLAYER},
};

// Float constants are read-only double variables of the module.
static double game_vWorldMeter = 4096.0;
static double game_vPi;

static void Game_OptionLevel(const char* zValue) {
    Game_nMission = atoi(zValue);
    AppContext_SetIntro(0);
}

// The world's slots of the game: the water's envmaps are per location, and a long level file
// keeps the network alive.
static const WorldSlots game_tWorldSlots = [] {
    WorldSlots t{};
    t.pfGetMission = Game_GetMission;
    t.pfPumpNetworkWhileLoading = Game_PumpNetworkWhileLoading;
    return t;
}();

void Game_RegisterTaskType(void) {
    World_InstallSlots(&game_tWorldSlots);
    AppMain_ParseOption("Level", Game_OptionLevel);
    PositionLog_RegisterOption();
    if (AppContext_GetPort() > 0 || AppContext_IsDedicatedServer() || AppContext_IsServer()) {
        Game_eGameMode = GAME_GAMEMODE_MULTIPLAYER;
        AppContext_SetIntro(0);
    } else {
        Game_eGameMode = GAME_GAMEMODE_SINGLEPLAYER;
    }
    game.eTaskType = QTaskType_New("Game", (int32)sizeof(Game), QTask_GetBaseType(), 1, 0);
    game.isEmptySlotsSaid = 0;  // once per program start
    const QTaskHandlerRow atHandlers[] = {
        {QTASK_EVENT_CREATE, Game_CreateHandler},
        {QTASK_EVENT_RUN, Game_RunHandler},
        {QTASK_EVENT_DELETE, Game_DeleteHandler},
    };
    QTASK_LINK_HANDLERS(game.eTaskType, atHandlers);
    for (const auto& t : game_atIntConstants) Script_RegisterIntConstant(t.zName, t.nValue);
    // The bits 0x400921FB54442D1B: three units in the last place above the double nearest to pi.
    const uint64 nPiBits = 0x400921FB54442D1Bull;
    memcpy(&game_vPi, &nPiBits, sizeof(game_vPi));
    Script_RegisterDoubleVariable("WORLD_METER", &game_vWorldMeter);
    Script_RegisterDoubleVariable("MATH_PI", &game_vPi);
    for (const auto& t : game_atNatives) Script_RegisterIntFunction(t.zName, t.pfNative, nullptr, t.nArguments);
    SaveGame_RegisterNatives();
}

void Game_UnregisterTaskType(void) {
    // The last mission's score panel outlives the game; its reference must not outlive the tasks.
    Game_FreeScoreScreen();
    SaveGame_UnregisterNatives();
    for (const auto& t : game_atNatives) Script_UnregisterSymbol(t.zName);
    Script_UnregisterSymbol("MATH_PI");
    Script_UnregisterSymbol("WORLD_METER");
    for (const auto& t : game_atIntConstants) Script_UnregisterSymbol(t.zName);
    QTaskType_Delete(game.eTaskType);
    game.eTaskType = QTASK_TYPE_UNDEFINED;
    World_RemoveSlots(&game_tWorldSlots);
    if (game.nConsoleChannel >= 0 && DebugConsole_Exists(game.nConsoleChannel)) DebugConsole_DeAlloc(game.nConsoleChannel);
    game.nConsoleChannel = -1;
    game.isConsoleKeyOpened = 0;
}

/*
==============================================================================
ACCESSORS
==============================================================================
*/
uint16 Game_GetTaskType(void) { return game.eTaskType; }
QTask* Game_GetGameTask(void) { return Game_ptGame ? &Game_ptGame->tQTask : nullptr; }

QTask* Game_GetPlayer(int32 nSlot) {
    if (!Game_ptGame || (uint32)nSlot >= GAME_PLAYERS || !Game_ptGame->aptPlayerRef[nSlot]) return nullptr;
    return (QTask*)QReference_GetObjectOrNull(Game_ptGame->aptPlayerRef[nSlot]);
}

int Game_IsPaused(void) { return Game_ptGame && Game_ptGame->isPaused; }
QTask* Game_GetGameScreen(void) {
    return Game_ptGame && Game_ptGame->ptGameScreenRef
               ? static_cast<QTask*>(QReference_GetObjectOrNull(Game_ptGame->ptGameScreenRef))
               : nullptr;
}
void Game_SetPaused(int isPaused) {
    if (Game_ptGame && Game_eGameMode != GAME_GAMEMODE_MULTIPLAYER) Game_ptGame->isPaused = (uint8)(isPaused != 0);
}
int32 Game_GetGameMode(void) { return Game_eGameMode; }
void Game_SetGameMode(int32 eMode) { Game_eGameMode = eMode; }
int32 Game_GetMission(void) { return Game_nMission; }
void Game_SetMission(int32 nMission) { Game_nMission = nMission; }
int32 Game_IsLevelComplete(void) { return Game_ptGame ? Game_ptGame->isLevelComplete : 0; }
void Game_SetAmmoLimits(const int32* anPairs, int32 nValues) {
    game.nAmmoLimits = 0;
    for (int32 i = 0; anPairs && i + 1 < nValues && game.nAmmoLimits < GAME_AMMO_LIMITS; i += 2) {
        game.anAmmoLimits[game.nAmmoLimits][0] = anPairs[i];
        game.anAmmoLimits[game.nAmmoLimits][1] = anPairs[i + 1];
        game.nAmmoLimits++;
    }
}

int32 Game_GetAmmoLimitCount(void) { return game.nAmmoLimits; }

int Game_GetAmmoLimit(int32 i, int32* pnAmmoTypeId, int32* pnLimit) {
    if ((uint32)i >= (uint32)game.nAmmoLimits) return 0;
    *pnAmmoTypeId = game.anAmmoLimits[i][0];
    *pnLimit = game.anAmmoLimits[i][1];
    return 1;
}

void Game_SetLevelComplete(int32 isComplete) {
    if (Game_ptGame) Game_ptGame->isLevelComplete = isComplete;
}
World* Game_GetWorld(void) { return Game_ptGame ? Game_ptGame->ptWorld : nullptr; }
uint32* Game_GetRandomState(void) { return Game_ptGame ? Game_ptGame->anRandom : nullptr; }
uint32* Game_GetRandomState2(void) { return Game_ptGame ? Game_ptGame->anRandom2 : nullptr; }

uint16 Game_GetHumanType(void) {
    return Game_GetSlots()->pfGetHumanType ? Game_GetSlots()->pfGetHumanType() : QTASK_TYPE_UNDEFINED;
}

QTask* Game_GetLevelPlayer(uint16 eBaseType) {
    if (eBaseType == QTASK_TYPE_UNDEFINED) return nullptr;
    QTask* ptQTask = LevelQTaskID_GetTask(0);
    return ptQTask && QTask_IsQTaskTypeDerived(QTask_GetType(ptQTask), eBaseType) ? ptQTask : nullptr;
}
