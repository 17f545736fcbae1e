// The level load and unload of the Game task: the load's steps in their fixed order with their
// screen texts and network pumps, and the unload in the mirrored order. Each step remembers what
// it took in the Game record, so that the unload frees exactly that, also after a load that a
// subsystem refused half-way. Steps of subsystems not built yet go through the game's slot table.
#include <cstdio>
#include <cstring>

#include "app/appslots.h"
#include "app/flow.h"
#include "app/input.h"
#include "app/levelqtaskid.h"
#include "app/taskfiles.h"
#include "base/appcontext.h"
#include "base/error.h"
#include "base/file.h"
#include "base/qreference.h"
#include "base/resource.h"
#include "environment/lightmap.h"
#include "game/gameslots.h"
#include "game/options/config.h"
#include "game/cutscene.h"
#include "game/game.h"
#include "game/data/gamedata.h"
#include "game/gameservices.h"
#include "game/data/material.h"
#include "game/missionlist.h"
#include "game/savegame.h"
#include "game/data/weapontype.h"
#include "render/d3d/d3dmodel.h"
#include "render/mtp.h"
#include "render/rendermode.h"
#include "game/carryover.h"
#include "sound/sounddevice.h"
#include "sound/soundsys.h"
#include "world/lensflare.h"
#include "world/world.h"

// Paths built from a mission folder (itself up to 255 characters) and a device and file name.
#define GAME_PATH_SIZE (2 * FILE_MAXPATH)
// Both common packs are loaded and later freed through the resource pointer kept in the Game
// record. The heightmap pack keeps none, so the unload names it again by this same path, and the
// MISSION: alias must be registered at both times.
#define GAME_SPRITES "LOCAL:common/sprites/sprites.res"
#define GAME_TEXTURES "LOCAL:common/textures/textures.res"
#define GAME_HEIGHTMAPS "MISSION:heightmaps/heightmaps.res"

static const GameSlots* Slots(void) { return Game_GetSlots(); }

static int Game_IsDedicated(void) { return AppContext_IsDedicatedServer(); }

// A step: its pump (when it has a label) and its screen text (when it has one).
static void Game_Step(void* ptLoadingScreen, const char* zPump, const char* zText) {
    // The pump runs before the text, and the step's own work begins only after this function
    // returns. Label and text therefore name what is about to start, not what has just finished.
    if (zPump) Game_PumpNetworkWhileLoading(zPump);
    if (zText) Game_ScreenText(ptLoadingScreen, zText);
}

// One function serves both directions, and the callback alone decides whether the files are loaded
// or freed. The trace word follows from comparing that pointer, so a callback other than
// SoundSys_LoadFileCallback is traced as "free sounds".
static void Game_ListSounds(const char* zFolder, FileDirCallback pfCallback) {
    Game_Trace(pfCallback == SoundSys_LoadFileCallback ? "sounds" : "free sounds", zFolder);
    Resource_DirList(zFolder, pfCallback, nullptr);
}

// A sound folder and, when asked, its language folder (loaded and freed alike).
static void Game_ForSoundFolder(const char* zFolder, int isLanguage, FileDirCallback pfCallback) {
    // The plain folder comes first and its language folder second, when loading and when freeing.
    // Of the callers here only the common folder asks for the language folder; location and
    // mission pass 0, and load and free must keep passing the same value for a folder.
    Game_ListSounds(zFolder, pfCallback);
    if (isLanguage) Game_ListSounds(Sound_GetLanguageFolder(zFolder), pfCallback);
}

// Archives are named without a path, so this must run before the Game_LoadMTP call it is meant
// for. A folder "a/b" becomes "LOCAL:a/b/", and that base stays in force for later archives until
// it is set again.
static void Game_MTPDirectory(const char* zFolder) {
    char zDirectory[GAME_PATH_SIZE];
    snprintf(zDirectory, sizeof(zDirectory), "LOCAL:%s/", zFolder);
    MTP_SetBaseDirectory(zDirectory);
}

// A resource archive: one that cannot be read ends the program with the resource loader's text.
static MTPFile* Game_LoadMTP(const char* zName) { return MTP_LoadFile(zName); }

// The render mode's model method (InitModels, DeinitModels) with 0, when the mode has it.
static void Game_CallModelsMethod(int32 nMethod) {
    // A negative number skips the lookup and a mode without that method skips the call, so load
    // and unload need not know which render mode is running.
    if (nMethod >= 0 && RenderMode_GetLiveMethod(nMethod)) RenderMode_CallLive(nMethod, nullptr);
}

// The profile's input port again, steered by the DirectInput mouse unless the program reads its
// input from window messages; a program without input devices (a dedicated server) keeps its own.
static void Game_SetupMouseInput(void) {
    if (!Keyboard_IsAvailable()) return;
    int32 nCount = 0;
    int isMouse = 0;
    const InputMapping* ptBindings = Config_GetInputBindings(&nCount, &isMouse);
    const int32 eAxis = AppContext_IsWinInput() ? INPUT_AXIS_NONE : INPUT_AXIS_MOUSE;
    // This one value fills all eight step arguments of the setup below, so a change here moves all
    // of them together.
    const float vStep = 0.036666665f;  // float bits 0x3D162FC9
    InputPort_Setup(nCount, 0, ptBindings, eAxis, 0.1f, vStep, vStep, 0.1f, vStep, vStep, 0.1f, vStep, vStep, 0.1f,
                    vStep, vStep);
    // Marked after the setup of port 0, so that the setup cannot overwrite the mark.
    InputPort_Get(0)->isInUse = 1;
}

/*
==============================================================================
LEVEL LOAD
==============================================================================
*/
// The steps up to the resource archives: the camera, the weapons, the world and its materials.
static void Game_LoadWorld(Game* ptGame, void* ptLoadingScreen) {
    // Used without a null test: Game_LoadLevel comes here only after Mission_Find gave a mission,
    // and relies on Error_FatalExit not returning when it gave none.
    const Mission* ptMission = ptGame->ptMission;
    char zAlias[GAME_PATH_SIZE];
    snprintf(zAlias, sizeof(zAlias), "LOCAL:%s/", ptMission->zMissionFolder);
    // Must come before the later steps, since the mission sounds, the heightmaps and the level's
    // objects are all named through MISSION:. The flag set next tells the unload that there is an
    // alias to take back.
    File_RegisterAlias("MISSION:", zAlias);
    ptGame->isAliasRegistered = 1;
    // This base serves two archives, "common" and "new"; Game_LoadArchives changes it only when it
    // reaches the location archive.
    MTP_SetBaseDirectory("LOCAL:common/");
    ptGame->isLevelComplete = 0;

    Game_ScreenText(ptLoadingScreen, "Initiating camera...");
    Camera_ResetCandidate(&ptGame->tCamera);
    Config_ApplyDetailSettings();

    Game_ScreenText(ptLoadingScreen, "Initiating weapon handlers...");
    Slots_Call(Slots()->pfInitWeaponHandlers, Game_eGameMode);

    Game_ScreenText(ptLoadingScreen, "Creating new world...");
    // The world has to exist before the material table can be filled into it, and it becomes the
    // current world only after that, so code reading World_ptCurrentWorld does not meet this world
    // with an unfilled table.
    ptGame->ptWorld = World_Create(GAME_WORLD_NODES);
    ptGame->nClearedWord = 0;

    Game_ScreenText(ptLoadingScreen, "Registering game materials...");
    Material_FillWorldTable(ptGame->ptWorld);
    World_ptCurrentWorld = ptGame->ptWorld;

    Game_ScreenText(ptLoadingScreen, "Initiating LOD Virtual Model System...");
    // Runs before Game_LoadArchives reads this level's archives, so nothing of the new level can
    // be among what is released here.
    MTP_ReleaseLevelVirModels();
}

// Loads from the most general archive to the most specific: common, new, location, level. The
// first three pointers live in the Game record, the level's in the global Game_ptLevelMTP. The
// unload frees them in the opposite order and skips the ones that are null.
static void Game_LoadArchives(Game* ptGame, void* ptLoadingScreen) {
    const Mission* ptMission = ptGame->ptMission;
    Game_Step(ptLoadingScreen, "Loading COMMON...", "Loading common resource archive...");
    ptGame->ptCommonMTP = Game_LoadMTP("common");
    Game_Step(ptLoadingScreen, "Loading new...", "Loading new resource archive...");
    ptGame->ptNewMTP = Game_LoadMTP("new");
    Game_Advance(ptLoadingScreen);
    Game_Step(ptLoadingScreen, "Loading LOCATION...", "Loading location resources...");
    // The base directory has to be switched before each of the next two loads; otherwise the
    // archive would be looked for in the folder of the one before it.
    Game_MTPDirectory(ptMission->zLocationFolder);
    ptGame->ptLocationMTP = Game_LoadMTP(ptMission->zLocationMTP);
    Game_Advance(ptLoadingScreen);
    Game_Step(ptLoadingScreen, "Loading LEVEL MTP...", "Loading level resources...");
    Game_MTPDirectory(ptMission->zLevelFolder);
    Game_ptLevelMTP = Game_LoadMTP(ptMission->zLevelMTP);
    Game_Advance(ptLoadingScreen);
    // Called once all four archives are in. The unload keeps the mirror of this by calling the
    // deinit method before it frees the first archive.
    Game_CallModelsMethod(MTP_GetInitModelsMethod());
}

// On a dedicated server this returns before any flag is set, so this load gives Game_FreeSamples
// nothing to free. Elsewhere each flag is set right after its folder has been listed, one flag for
// each folder.
static void Game_LoadSamples(Game* ptGame, void* ptLoadingScreen) {
    if (Game_IsDedicated()) return;
    char zFolder[GAME_PATH_SIZE];
    Game_Step(ptLoadingScreen, "Loading common sounds...", "Loading common sounds...");
    Game_ForSoundFolder("LOCAL:common/sounds", 1, SoundSys_LoadFileCallback);
    ptGame->isCommonSoundsLoaded = 1;
    Game_Step(ptLoadingScreen, "Loading location sounds...", "Loading location sounds...");
    snprintf(zFolder, sizeof(zFolder), "LOCAL:%s/sounds", ptGame->ptMission->zLocationFolder);
    Game_ForSoundFolder(zFolder, 0, SoundSys_LoadFileCallback);
    ptGame->isLocationSoundsLoaded = 1;
    Game_Step(ptLoadingScreen, "Loading mission sounds...", "Loading mission sounds...");
    Game_ForSoundFolder("MISSION:sounds", 0, SoundSys_LoadFileCallback);
    ptGame->isMissionSoundsLoaded = 1;
}

// The sprite pack is needed by every level: a pack that cannot be read ends the program.
static void Game_LoadSpritesAndTextures(Game* ptGame, void* ptLoadingScreen) {
    Game_Advance(ptLoadingScreen);
    Game_Step(ptLoadingScreen, "Loading game sprites...", "Loading game sprites...");
    // Only a pack that is not in memory yet has to be read, so the extra pump is spent just before
    // that longer wait.
    if (!Resource_IsLoaded(GAME_SPRITES)) Game_PumpNetworkWhileLoading("Resource_Load...");
    // The pack goes in before GameSprite_LoadAll, which loads its sprites from the same
    // LOCAL:common/sprites folder. The unload reverses this: first the sprites, then the pack.
    ptGame->ptSpriteResource = Resource_Load(GAME_SPRITES, nullptr);
    GameSprite_LoadAll();
    ptGame->isSpritesLoaded = 1;
    Game_Advance(ptLoadingScreen);

    // A dedicated server has its sprites by now but takes no textures. The texture pointer and the
    // two flags below are then not set by this load, and the unload passes over their steps.
    if (Game_IsDedicated()) return;
    Game_Step(ptLoadingScreen, "Loading game texture resource...", "Loading game texture resources...");
    ptGame->ptTextureResource = Resource_Load(GAME_TEXTURES, nullptr);
    Game_Step(ptLoadingScreen, "Loading effect textures...", "Loading effect textures...");
    Direct3DRender_LoadEffectTextures();
    Game_Step(ptLoadingScreen, "Loading lensflare textures...", "Loading lensflare textures...");
    Lensflare_LoadTextures("LOCAL:common/textures/lens0");
    // One flag stands for two things, the effect textures and the lens flare textures. The unload
    // tests it at two separate places and may clear it only after the second.
    ptGame->isEffectsLoaded = 1;
    Game_Step(ptLoadingScreen, "Loading game textures...", "Loading game textures...");
    GameTexture_LoadAll();
    ptGame->isTexturesLoaded = 1;
    Game_Advance(ptLoadingScreen);
}

static void Game_LoadSoundDefinitions(Game* ptGame, void* ptLoadingScreen) {
    if (Game_IsDedicated()) return;
    QTask* ptTask = &ptGame->tQTask;
    char zFolder[GAME_PATH_SIZE];
    Game_Step(ptLoadingScreen, "Starting sound system...", "Starting sound system...");
    // Sound is unmuted before the definitions are read. These then go from general to specific:
    // common, location, mission.
    SoundSys_SetMute(0);
    Game_Step(ptLoadingScreen, "Generic game sounddefs...", "Generic game sounddefs...");
    SoundSys_LoadDefinitions(ptTask, "LOCAL:common/sounds/");
    Game_Step(ptLoadingScreen, "Location specific sounddefs (LOCATION)...", "Location specific sounddefs...");
    snprintf(zFolder, sizeof(zFolder), "LOCAL:%s/sounds", ptGame->ptMission->zLocationFolder);
    SoundSys_LoadDefinitions(ptTask, zFolder);
    Game_Step(ptLoadingScreen, "Level specific sounddefs (MISSION)...", "Level specific sounddefs...");
    SoundSys_LoadDefinitions(ptTask, "MISSION:sounds/");
}

// The level task, its objects, carry-over, music and the debug console.
static void Game_LoadObjects(Game* ptGame, void* ptLoadingScreen) {
    QTask* ptTask = &ptGame->tQTask;
    Game_Step(ptLoadingScreen, "Starting level task...", "Starting level task...");
    // The level task is made before the sound definitions and the objects. The raw pointer is kept
    // beside a counted reference, and the unload works through the reference, because that can
    // tell when the task has already gone.
    ptGame->ptLevelTask = QTask_New(ptTask, Level_GetLevelType(), nullptr, __FILE__, __LINE__);
    ptGame->ptLevelTaskRef = QTaskRef_New(ptGame->ptLevelTask, __FILE__, __LINE__);
    Game_Advance(ptLoadingScreen);

    Game_LoadSoundDefinitions(ptGame, ptLoadingScreen);

    Game_ScreenText(ptLoadingScreen, "Lightmaps...");
    Lightmaps_Load();
    ptGame->isLightmapsLoaded = 1;
    // A level without a heightmap pack has no heightmap terrain: the step is skipped.
    if (Resource_IsLoaded(GAME_HEIGHTMAPS) || File_Exists(GAME_HEIGHTMAPS)) Resource_Load(GAME_HEIGHTMAPS, nullptr);

    // Cleared for each load, as the unload deletes whatever task this field holds, and an old
    // pointer would be deleted again.
    ptGame->ptLevelExtraTask = nullptr;
    Slots_Call(Slots()->pfSetAnimStepPerTick, (int32)GAME_ANIM_STEP);
    Game_SetupMouseInput();

    // The game-wide and mission settings, and the profile's difficulty for the soldiers the
    // objects bring: set before the objects load, as each soldier takes its values when made.
    Game_Step(ptLoadingScreen, "Updating lod settings...", "Updating LOD settings...");
    GameData_ApplyMission(Config_GetDifficulty());
    CutScene_SetGameContext(ptTask, GAME_TICK_RATE);
    Slots_Call(Slots()->pfStartLevel);
    // The weapons' animation tables, once per load from the models now in (the gameplay layer's).
    Slots_Call(Slots()->pfBuildWeaponAnimTables);
    // The soldiers' hit tables from the AI settings, before the soldiers take them.
    Slots_Call(Slots()->pfBuildSoldierHitTables);

    Game_Step(ptLoadingScreen, "Loading objects...", "Loading objects...");
    Level_LoadObjects("MISSION:", GAME_TICK_RATE);
    // Level_LoadObjects reports failure only through this text: an empty string means that the
    // objects are in.
    if (Level_GetLastError()[0]) {
        Error_Warning("Game: the level's objects could not be loaded: %s", Level_GetLastError());
        // A refusal is not fatal. Returning here leaves out carry-over, music and the console, and
        // the flag makes Game_LoadLevel stop as well. What was taken up to this point stays
        // recorded for Game_UnloadLevel.
        ptGame->isLoadRefused = 1;
        return;
    }

    Game_Step(ptLoadingScreen, "Loading carry over...", "Loading carry over...");
    CarryOver_LoadPlayer(Game_nMission);
    // The slot is tested by hand because a zero result would pass the check below as a real event
    // number. An empty slot gives QTASK_MAX_EVENTS instead, the same value the slot itself uses
    // for "none".
    uint16 eAfterCarryover = Slots()->pfGetHumanUpdateAfterCarryoverEvent
                                 ? Slots()->pfGetHumanUpdateAfterCarryoverEvent()
                                 : (uint16)QTASK_MAX_EVENTS;
    if (eAfterCarryover < QTASK_MAX_EVENTS) QTask_TriggerEventRecursiveNoContext(ptTask, eAfterCarryover);
    Game_Advance(ptLoadingScreen);

    if (!Game_IsDedicated()) {
        Game_Step(ptLoadingScreen, "Setting up music...", "Setting up music...");
        SoundSys_InitHandle("game_music", &ptGame->tMusic, SOUND_FLAG_REPEAT | SOUND_FLAG_MUSIC);
        // Set after SoundSys_InitHandle, so the key is 0 whatever the initialisation left in it.
        ptGame->tMusic.nKey = 0;
    }
    Game_Step(ptLoadingScreen, "Loading debugconsole task...", "Loading debugconsole task...");
    // The console is optional: an empty slot gives null, no reference is made, and the unload then
    // has no console to delete.
    QTask* ptConsole = Slots_Call(Slots()->pfLoadDebugConsole, Flow_GetScreen());
    if (ptConsole) ptGame->ptDebugConsoleRef = QTaskRef_New(ptConsole, __FILE__, __LINE__);
    Game_FreeScoreScreen();
}

// Runs the whole load with game time paused: world, archives, samples, sprites and textures, fonts
// and menus, then the objects and, if one was asked for, a saved game. The order matters, because
// later steps use the alias, the world and the archives that earlier ones set up.
void Game_LoadLevel(Game* ptGame, void* ptLoadingScreen) {
    ptGame->isSkipScore = 0;
    Game_ScreenText(ptLoadingScreen, "Setting 3D Sound provider...");
    SoundDevice_Select3DProvider(Config_GetActiveProfile()->n3DProvider);
    Flow_SetTickRate(GAME_TICK_RATE);
    Game_ScreenText(ptLoadingScreen, "Suspending timing...");
    Flow_PauseTime();
    // The flag covers the whole span until Flow_ResumeTime below. If the load stops in between,
    // the unload sees it and resumes the time instead.
    ptGame->isTimePaused = 1;

    if (Game_eGameMode == GAME_GAMEMODE_MULTIPLAYER) {
        ptGame->nLoadStartTime = Game_GetFlowTime();
        Game_ScreenText(ptLoadingScreen, "Finding mission...");
        // Mission 0 means that none was chosen, and the first map of the configured list is taken.
        // The result is stored in Game_nMission, so the lookup below and the carry-over step both
        // use it.
        if (Game_nMission == 0) {
            int32 nFirst = Slots_Call(Slots()->pfGetFirstMapId);
            // Both values mean that there is no map. Without one a multiplayer game cannot go on,
            // so the program ends here.
            if (nFirst == -1 || nFirst == 0)
                Error_FatalExit("No map found on command line and no map found in config file.");
            Game_nMission = nFirst;
            char zLine[96];
            // The fixed text has 41 characters and an int32 at most 11, so the longest line needs
            // 53 bytes with its terminator and fits the 96.
            snprintf(zLine, sizeof(zLine), "Launching map [%d] found in configuration.\n", nFirst);
            Slots_Call(Slots()->pfNetLog, (const char*)zLine);
        }
    }
    ptGame->ptMission = Mission_Find(Game_nMission);
    if (!ptGame->ptMission) Error_FatalExit("The mission ID %d does not exist.", Game_nMission);

    Game_LoadWorld(ptGame, ptLoadingScreen);
    Game_LoadArchives(ptGame, ptLoadingScreen);
    Game_LoadSamples(ptGame, ptLoadingScreen);
    Game_LoadSpritesAndTextures(ptGame, ptLoadingScreen);

    Game_Step(ptLoadingScreen, "Loading fonts...", "Loading fonts...");
    // These fonts serve the load itself and are dropped again near its end. The flag is for loads
    // that stop before then.
    Game_LoadFonts(nullptr);
    ptGame->isFontsLoaded = 1;
    Game_Step(ptLoadingScreen, "Loading computer menu resource...", "Loading computer menu resource...");
    Slots_Call(Slots()->pfLoadComputerMenu);
    ptGame->isComputerMenuLoaded = 1;
    Game_Advance(ptLoadingScreen);
    Game_Advance(ptLoadingScreen);
    Game_Step(ptLoadingScreen, "Starting game screen task...", "Starting game screen task...");
    ptGame->ptGameScreen = Slots_Call(Slots()->pfNewGameScreen, Flow_GetScreen());
    // An empty slot gives no screen, and then no reference is made. The unload looks at the
    // reference, not at the plain pointer.
    if (ptGame->ptGameScreen) ptGame->ptGameScreenRef = QTaskRef_New(ptGame->ptGameScreen, __FILE__, __LINE__);

    Game_LoadObjects(ptGame, ptLoadingScreen);
    // Leaves with the time still paused, the fonts still loaded and Game_nLoadSlot unchanged.
    // Game_UnloadLevel puts the first two right from their flags.
    if (ptGame->isLoadRefused) return;

    // A saved game is applied on top of the freshly loaded level, so it has to follow
    // Game_LoadObjects. A negative slot means none, and the reset to -1 keeps the next level load
    // from restoring the same save again.
    if (Game_nLoadSlot >= 0) {
        Game_ScreenText(ptLoadingScreen, "Loading savegame...");
        Game_LoadGame(Game_nLoadSlot);
        Game_nLoadSlot = -1;
    }
    Game_ScreenText(ptLoadingScreen, "Unloading Font Resource...");
    Game_UnloadFonts();
    ptGame->isFontsLoaded = 0;
    if (Game_eGameMode == GAME_GAMEMODE_SINGLEPLAYER) {
        QTask* ptPlayer = Game_GetLevelPlayer(Game_GetHumanType());
        if (ptPlayer) Slots_Call(Slots()->pfTakeBestScore, ptPlayer);
    }
    // Time runs again only when everything is in place. Clearing the flag keeps the unload from
    // resuming a second time.
    Flow_ResumeTime();
    ptGame->isTimePaused = 0;
    Game_ScreenText(ptLoadingScreen, "Game has been created...");
}

/*
==============================================================================
LEVEL UNLOAD
==============================================================================
*/
// The sound folders go in the mirror of the load: each with exactly the language folder it was
// loaded with, so a language change between two levels leaves no old speech behind.
static void Game_FreeSamples(Game* ptGame) {
    char zFolder[GAME_PATH_SIZE];
    Game_PumpNetworkWhileLoading("Freeing mission sounds...");
    // Needs the MISSION: alias, so the samples have to be freed before Game_UnloadLevel
    // unregisters it.
    if (ptGame->isMissionSoundsLoaded) Game_ForSoundFolder("MISSION:sounds", 0, SoundSys_FreeFileCallback);
    Game_PumpNetworkWhileLoading("Freeing location sounds...");
    if (ptGame->isLocationSoundsLoaded) {
        // The folder is built anew from the mission, which is why the caller runs this function
        // only when ptMission is set.
        snprintf(zFolder, sizeof(zFolder), "LOCAL:%s/sounds", ptGame->ptMission->zLocationFolder);
        Game_ForSoundFolder(zFolder, 0, SoundSys_FreeFileCallback);
    }
    Game_PumpNetworkWhileLoading("Freeing common sounds...");
    if (ptGame->isCommonSoundsLoaded) Game_ForSoundFolder("LOCAL:common/sounds", 1, SoundSys_FreeFileCallback);
    ptGame->isMissionSoundsLoaded = ptGame->isLocationSoundsLoaded = ptGame->isCommonSoundsLoaded = 0;
}

// Takes the address of the owner's pointer so that it can be cleared as well. A second unload, or
// one after a load that never reached this archive, then finds null and frees nothing.
static void Game_FreeMTP(MTPFile** pptMTP) {
    if (*pptMTP) MTP_FreeFile(*pptMTP);
    *pptMTP = nullptr;
}

void Game_UnloadLevel(Game* ptGame) {
    // Read once at the start, so that the push here and the pop at the very end always match, even
    // if the game mode changes in between.
    const int isMultiplayer = Game_eGameMode == GAME_GAMEMODE_MULTIPLAYER;
    if (isMultiplayer) {
        ptGame->nLoadStartTime = Game_GetFlowTime();
        Slots_Call(Slots()->pfPushNetState, (int32)1);
    }
    Game_PumpNetworkWhileLoading("Deleting debugconsole...");
    if (ptGame->ptDebugConsoleRef) QTaskRef_DeleteTask(&ptGame->ptDebugConsoleRef);
    Game_PumpNetworkWhileLoading("Clearing play list...");
    // Playback stops before Game_FreeSamples further down releases the samples that may still be
    // sounding.
    SoundSys_StopAll();
    Game_PumpNetworkWhileLoading("Freeing level objects...");
    if (ptGame->ptLevelTaskRef) {
        // The reference gives null if the level task has already been deleted, and then there are
        // no children left to remove. Only the children are deleted here; the level task itself is
        // not. The reference is given back in either case.
        if (QTask* ptLevel = (QTask*)QReference_GetObjectOrNull(ptGame->ptLevelTaskRef)) QTask_DeleteChildren(ptLevel);
        QReference_DeleteAndClear(&ptGame->ptLevelTaskRef, &QTask_tQTaskRefMemPool);
    }
    ptGame->ptLevelTask = nullptr;
    // Follows the deletion of the level's objects, so they can still find their identifiers while
    // they are being taken down.
    LevelQTaskID_ClearAll();
    if (ptGame->ptLevelExtraTask) QTask_Delete(ptGame->ptLevelExtraTask);
    ptGame->ptLevelExtraTask = nullptr;
    GameData_EndMission();
    Resource_Unload(GAME_HEIGHTMAPS);
    Game_PumpNetworkWhileLoading("Freeing lightmaps...");
    if (ptGame->isLightmapsLoaded) Lightmaps_Free();
    ptGame->isLightmapsLoaded = 0;
    Game_PumpNetworkWhileLoading("Deleting game screen...");
    if (ptGame->ptGameScreenRef) QTaskRef_DeleteTask(&ptGame->ptGameScreenRef);
    ptGame->ptGameScreen = nullptr;
    Game_PumpNetworkWhileLoading("Freeing lense flare resouce...");
    // The flag is left set on purpose, because the effect textures freed further down are guarded
    // by the same one.
    if (ptGame->isEffectsLoaded) Lensflare_FreeTextures();
    Game_PumpNetworkWhileLoading("Freeing game sprites...");
    if (ptGame->isSpritesLoaded) GameSprite_FreeAll();
    ptGame->isSpritesLoaded = 0;
    if (ptGame->ptSpriteResource) Resource_UnloadByPointer(ptGame->ptSpriteResource);
    ptGame->ptSpriteResource = nullptr;
    Game_PumpNetworkWhileLoading("Freeing effect textures...");
    if (ptGame->isEffectsLoaded) Direct3DRender_FreeEffectTextures();
    ptGame->isEffectsLoaded = 0;
    Game_PumpNetworkWhileLoading("Freeing game textures...");
    if (ptGame->isTexturesLoaded) GameTexture_FreeAll();
    ptGame->isTexturesLoaded = 0;
    Game_PumpNetworkWhileLoading("Flushing game textures...");
    if (ptGame->ptTextureResource) Resource_UnloadByPointer(ptGame->ptTextureResource);
    ptGame->ptTextureResource = nullptr;
    Game_PumpNetworkWhileLoading("Freeing computer menu resources...");
    if (ptGame->isComputerMenuLoaded) Slots_Call(Slots()->pfFreeComputerMenu);
    ptGame->isComputerMenuLoaded = 0;
    Slots_Call(Slots()->pfFreeStatusMessages);
    // The models are taken down while the archives are still loaded, before the first Game_FreeMTP
    // below.
    Game_CallModelsMethod(MTP_GetDeinitModelsMethod());
    // Fonts are unloaded at the end of a load; a load that stopped before that still holds them.
    if (ptGame->isFontsLoaded) Game_UnloadFonts();
    ptGame->isFontsLoaded = 0;
    Game_PumpNetworkWhileLoading("Freeing level MTP...");
    Game_FreeMTP(&Game_ptLevelMTP);
    // Without a mission no sample step of this load can have run, and the location folder's name
    // would be missing.
    if (ptGame->ptMission) Game_FreeSamples(ptGame);
    Game_PumpNetworkWhileLoading("Freeing location MTP");
    Game_FreeMTP(&ptGame->ptLocationMTP);
    Game_PumpNetworkWhileLoading("Freeing common/new MTP");
    Game_FreeMTP(&ptGame->ptNewMTP);
    Game_PumpNetworkWhileLoading("Freeing common");
    Game_FreeMTP(&ptGame->ptCommonMTP);
    Game_PumpNetworkWhileLoading("Deleting world");
    if (ptGame->ptWorld) {
        // The global is cleared only if it still names this world, and before the deletion, so it
        // neither points at freed memory nor loses another world.
        if (World_ptCurrentWorld == ptGame->ptWorld) World_ptCurrentWorld = nullptr;
        World_Delete(ptGame->ptWorld);
    }
    ptGame->ptWorld = nullptr;
    // Comes after the heightmaps and the mission sounds, the last steps here that use MISSION:
    // paths.
    if (ptGame->isAliasRegistered) File_UnregisterAlias("MISSION:");
    ptGame->isAliasRegistered = 0;
    // True only when the load stopped between its pause and its resume; a completed load has
    // cleared the flag itself.
    if (ptGame->isTimePaused) Flow_ResumeTime();
    ptGame->isTimePaused = 0;
    // The last step on the record. The pop below needs only the local flag and no longer the game
    // pointer.
    Game_ptGame = nullptr;
    if (isMultiplayer) Slots_Call(Slots()->pfPopNetState);
}
