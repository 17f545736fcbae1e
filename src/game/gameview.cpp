// The operations of the Game task outside its load and unload: the level restart in place, the
// player's view (camera and listener) at the start and end of a level, the mission score screen,
// the in-game fonts chosen by screen width, the loading-screen font names and the language folder
// of the sounds. The Flow, the level flow, the network manager and the loading screen call them.
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "app/app.h"
#include "app/appslots.h"
#include "app/flow.h"
#include "app/levelqtaskid.h"
#include "app/taskfiles.h"
#include "base/error.h"
#include "base/file.h"
#include "base/pattern.h"
#include "base/qreference.h"
#include "base/resource.h"
#include "game/carryover.h"
#include "game/gameslots.h"
#include "game/options/config.h"
#include "game/game.h"
#include "game/options/language.h"
#include "game/data/lodsettings.h"
#include "render/display.h"
#include "render/font.h"
#include "sound/sounddefs.h"
#include "sound/soundsys.h"
#include "game/savegame.h"

#define GAME_FONT_FOLDER "LOCAL:common/fonts"

static struct {
    char zFontResource[FILE_MAXPATH];  // the pack Game_LoadFonts chose, empty when none
    char zLanguageFolder[FILE_MAXPATH];
    QTaskRef* ptScoreScreen;
} gameview;

// Where a listener without a viewport camera stands: the origin, facing along the axes (a
// listener's orientation is a 3 x 3 matrix and its change counter).
static const double gameview_avOrigin[3] = {0.0, 0.0, 0.0};
static const float gameview_avIdentity[10] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
static const int32 gameview_nNoZone = 0;

static int32 Game_GetScreenWidth(void) {
    const DisplayMode* ptMode = Display_GetMode();
    return ptMode ? ptMode->nWidth : 0;
}

static void Game_ReleaseRef(QTaskRef** pptRef) {
    if (*pptRef) QReference_DeleteAndClear(pptRef, &QTask_tQTaskRefMemPool);
}

static void Game_DeleteRefTask(QTaskRef** pptRef) {
    if (*pptRef) QTaskRef_DeleteTask(pptRef);
}

/*
==============================================================================
LEVEL RESTART
==============================================================================
*/
void Game_RestartLevel(void) {
    Game* ptGame = Game_ptGame;
    if (!ptGame) return;
    const GameSlots* ptSlots = Game_GetSlots();
    const AppSlots* ptMenu = App_GetSlots();
    Flow_PauseTime();
    if (Game_eGameMode == GAME_GAMEMODE_MULTIPLAYER) {
        ptGame->nLoadStartTime = Game_GetFlowTime();
        CarryOver_SaveAllPlayers(Game_nMission);
    } else if (Game_nLoadSlot >= 0) {
        // A pending save slot replaces the reload of the objects.
        Game_LoadGame(Game_nLoadSlot);
        Game_nLoadSlot = -1;
        Flow_ResumeTime();
        return;
    }
    void* ptScreen = Slots_Call(ptMenu->pfShowLoadingScreen, (int32)5, Game_nMission, (int32)1);
    Slots_Call(ptMenu->pfSetLoadingTextColour, 128.0f, 128.0f, 128.0f);
    Game_PumpNetworkWhileLoading("Clearing sounds...");
    Game_ScreenText(ptScreen, "Clearing sounds...");
    SoundSys_StopAll();
    Game_Advance(ptScreen);
    Game_PumpNetworkWhileLoading("Removing status messages...");
    Game_ScreenText(ptScreen, "Removing status messages...");
    Slots_Call(ptSlots->pfRemoveStatusMessages);
    Game_PumpNetworkWhileLoading("Clearing computer log...");
    Game_ScreenText(ptScreen, "Clearing computer log...");
    Slots_Call(ptSlots->pfClearComputerLog);
    Game_Advance(ptScreen);
    Game_PumpNetworkWhileLoading("Freeing objects...");
    Game_ScreenText(ptScreen, "Freeing objects...");
    if (ptGame->ptLevelTask) QTask_DeleteChildren(ptGame->ptLevelTask);
    LevelQTaskID_ClearAll();
    Game_Advance(ptScreen);
    Game_PumpNetworkWhileLoading("Updating LOD settings...");
    Game_ScreenText(ptScreen, "Updating LOD settings...");
    LOD_ApplyAll();
    Game_PumpNetworkWhileLoading("Loading level objects...");
    Game_ScreenText(ptScreen, "Loading level objects...");
    Slots_Call(ptSlots->pfStartLevel);
    Level_LoadObjects("MISSION:", GAME_TICK_RATE);
    // An objects file that is there but cannot run says why; no player is carried into the
    // empty level.
    const int isRefused = Level_GetLastError()[0] != 0;
    if (isRefused) Error_Warning("Game: the level's objects could not be loaded: %s", Level_GetLastError());
    if (!isRefused && Game_eGameMode == GAME_GAMEMODE_SINGLEPLAYER) CarryOver_LoadPlayer(Game_nMission);
    uint16 eAfter = ptSlots->pfGetHumanUpdateAfterCarryoverEvent ? ptSlots->pfGetHumanUpdateAfterCarryoverEvent()
                                                                 : (uint16)QTASK_MAX_EVENTS;
    if (eAfter < QTASK_MAX_EVENTS) QTask_TriggerEventRecursiveNoContext(&ptGame->tQTask, eAfter);
    Game_Advance(ptScreen);
    Game_Advance(ptScreen);
    Game_ScreenText(ptScreen, "Deleting loading picture...");
    if (ptScreen) Slots_Call(ptMenu->pfFreeLoadingScreen, ptScreen);
    Flow_ResumeTime();
}

/*
==============================================================================
PLAYER VIEW AND SCORE SCREEN
==============================================================================
*/
void Game_InitPlayerView(void) {
    Game* ptGame = Game_ptGame;
    if (!ptGame) return;
    const GameSlots* ptSlots = Game_GetSlots();
    // Every level starts the same random sequence.
    const uint32 anSeed[3] = {0xD1EA0316u, 0xC672F756u, 0x5DBF1ACDu};
    memcpy(ptGame->anRandom, anSeed, sizeof(anSeed));
    memcpy(ptGame->anRandom2, anSeed, sizeof(anSeed));
    ptGame->isPaused = 0;
    for (int32 i = 0; i < GAME_PLAYERS; i++) Game_ReleaseRef(&ptGame->aptPlayerRef[i]);
    memset(ptGame->anPlayerWords, 0, sizeof(ptGame->anPlayerWords));
    QTask* ptPlayer = LevelQTaskID_GetTask(0);
    if (ptPlayer) ptGame->aptPlayerRef[0] = QTaskRef_New(ptPlayer, __FILE__, __LINE__);
    Game_ReleaseRef(&ptGame->ptSpareRef);
    ptGame->ptSpareRef = QTaskRef_New(nullptr, __FILE__, __LINE__);
    QTask* ptCamera = Slots_Call(ptSlots->pfNewPlayerCamera, &ptGame->tQTask, ptPlayer);
    Game_DeleteRefTask(&ptGame->ptCameraRef);
    if (ptCamera) ptGame->ptCameraRef = QTaskRef_New(ptCamera, __FILE__, __LINE__);
    const double* pvPosition = gameview_avOrigin;
    const float* pvOrientation = gameview_avIdentity;
    const int32* pnZone = &gameview_nNoZone;
    Slots_Call(ptSlots->pfGetListenerSources, &pvPosition, &pvOrientation, &pnZone);
    Game_DeleteRefTask(&ptGame->ptMicrophoneRef);
    QTask* ptMicrophone = SoundSysMicrophone_Create(&ptGame->tQTask, pvPosition, pvOrientation, pnZone);
    if (ptMicrophone) ptGame->ptMicrophoneRef = QTaskRef_New(ptMicrophone, __FILE__, __LINE__);
    Slots_Call(ptSlots->pfSetEnvironmentListener, pvPosition, pvOrientation);
    Config_ApplySoundSettings();
}

void Game_AdoptPlayer(QTask* ptPlayer) {
    Game* ptGame = Game_ptGame;
    if (!ptGame || !ptPlayer) return;
    Game_ReleaseRef(&ptGame->aptPlayerRef[0]);
    ptGame->aptPlayerRef[0] = QTaskRef_New(ptPlayer, __FILE__, __LINE__);
    QTask* ptCamera = Slots_Call(Game_GetSlots()->pfNewPlayerCamera, &ptGame->tQTask, ptPlayer);
    Game_DeleteRefTask(&ptGame->ptCameraRef);
    if (ptCamera) ptGame->ptCameraRef = QTaskRef_New(ptCamera, __FILE__, __LINE__);
}

void Game_FreePlayerView(void) {
    Game* ptGame = Game_ptGame;
    if (!ptGame) return;
    Slots_Call(Game_GetSlots()->pfRemoveStatusMessages);
    Game_DeleteRefTask(&ptGame->ptSpareRef);
    Game_DeleteRefTask(&ptGame->ptCameraRef);
    Game_DeleteRefTask(&ptGame->ptMicrophoneRef);
    Slots_Call(Game_GetSlots()->pfSetEnvironmentListener, (const double*)nullptr, (const float*)nullptr);
    for (int32 i = 0; i < GAME_PLAYERS; i++) Game_ReleaseRef(&ptGame->aptPlayerRef[i]);
}

void Game_FreeScoreScreen(void) { Game_DeleteRefTask(&gameview.ptScoreScreen); }

QTask* Game_GetScoreScreen(void) {
    return gameview.ptScoreScreen ? static_cast<QTask*>(QReference_GetObjectOrNull(gameview.ptScoreScreen)) : nullptr;
}

// The level flow asks on every tick its mission stands complete: a panel shown again replaces the
// one before, so that no earlier panel is left behind under the new one with no owner.
void Game_ShowMissionScoreScreen(void) {
    Game_DeleteRefTask(&gameview.ptScoreScreen);
    if (Game_eGameMode != GAME_GAMEMODE_SINGLEPLAYER) return;
    QTask* ptPlayer = Game_GetLevelPlayer(Game_GetHumanType());
    if (!ptPlayer) return;
    char zFont[FILE_MAXPATH];
    LoadingScreen_MakeFontName("big", zFont, sizeof(zFont));
    QTask* ptScreen = Slots_Call(Game_GetSlots()->pfNewScoreScreen, ptPlayer, (const char*)zFont);
    if (ptScreen) gameview.ptScoreScreen = QTaskRef_New(ptScreen, __FILE__, __LINE__);
}

/*
==============================================================================
FONTS AND NAMES
==============================================================================
*/
void LoadingScreen_MakeFontName(const char* zSuffix, char* zOut, int32 nSize) {
    int32 nWidth = Game_GetScreenWidth();
    const char* zResolution = nWidth >= 1280 ? "1280" : nWidth >= 1024 ? "1024" : nWidth >= 800 ? "800" : "640";
    snprintf(zOut, (size_t)nSize, "common/fonts/loadfont%s%s.fnt", zSuffix, zResolution);
}

const char* Sound_GetLanguageFolder(const char* zFolder) {
    char zProbe[FILE_MAXPATH];
    const char* zLanguage = Config_GetLanguageFolderName(Config_GetLanguage());
    snprintf(zProbe, sizeof(zProbe), "%s/%s/sounds.res", zFolder, zLanguage);
    File* ptFile = zLanguage[0] ? File_New(zProbe, "r") : nullptr;
    if (ptFile) File_Delete(ptFile);
    snprintf(gameview.zLanguageFolder, sizeof(gameview.zLanguageFolder), "%s/%s", zFolder,
             ptFile ? zLanguage : "ENGLISH");
    return gameview.zLanguageFolder;
}

// The localised edition's text hook keeps its glyph picture in the same folder under this name; it
// is no font of the game's.
#define GAME_HOOK_GLYPH_FILE "local.fnt"

// A font of the folder: any entry but a folder, a pack (the font packs lie in the same folder, and
// the one not chosen for this screen is listed as a file) or the text hook's glyph picture.
static int Game_IsFontEntry(const FileDirEntry* ptEntry) {
    int32 nEnd = 0;
    const char* zName = ptEntry->zFilename;
    for (const char* pc = zName; *pc; pc++)
        if (*pc == '/' || *pc == '\\' || *pc == ':') zName = pc + 1;
    return !ptEntry->isDirectory && !Pattern_MatchWildcard(&nEnd, nullptr, "*.res", ptEntry->zFilename, 1) &&
           strcasecmp(zName, GAME_HOOK_GLYPH_FILE) != 0;
}

static void Game_TakeFont(const FileDirEntry* ptEntry, void* pxContext) {
    (void)pxContext;
    if (Game_IsFontEntry(ptEntry)) FontCache_Get(ptEntry->zFilename);
}

static void Game_DropFont(const FileDirEntry* ptEntry, void* pxContext) {
    (void)pxContext;
    if (Game_IsFontEntry(ptEntry)) FontCache_ReleaseByName(ptEntry->zFilename);
}

// A pack that is absent is no error (the folder's own fonts are taken); one that exists and
// cannot be read ends the program.
void Game_LoadFonts(const char* zName) {
    if (!zName) {
        int32 nWidth = Game_GetScreenWidth();
        zName = nWidth <= 800    ? "LOCAL:common/fonts/fonts_lo.res"
                : nWidth < 1280 ? "LOCAL:common/fonts/fonts_med.res"
                                : "LOCAL:common/fonts/fonts_hi.res";
    }
    snprintf(gameview.zFontResource, sizeof(gameview.zFontResource), "%s", zName);
    if (Resource_IsLoaded(zName)) {
        Resource_Load(zName, nullptr);  // flags it as kept
    } else if (File_Exists(zName)) {
        Game_PumpNetworkWhileLoading("Resource_Load...");
        Resource_Load(zName, nullptr);
    } else {
        gameview.zFontResource[0] = 0;
    }
    Resource_DirList(GAME_FONT_FOLDER, Game_TakeFont, nullptr);
}

void Game_UnloadFonts(void) {
    Resource_DirList(GAME_FONT_FOLDER, Game_DropFont, nullptr);
    if (gameview.zFontResource[0]) Resource_Unload(gameview.zFontResource);
    gameview.zFontResource[0] = 0;
}

void Game_LoadFontsForFlow(void) { Game_LoadFonts(nullptr); }
