// The game flow's part of the shell's slots (standins.h); a stand-in does for the shell what a
// missing module does, and no more. Removing one is part of building its module:
// the start-up table then names the module.
#include "zul2/standins.h"

#include "zul2/startup.h"

#include "app/appslots.h"
#include "app/debugconsole.h"
#include "app/enginehub.h"
#include "app/flow.h"
#include "app/telnet.h"
#include "base/appcontext.h"
#include "base/file.h"
#include "game/options/config.h"
#include "game/game.h"
#include "game/data/gamedata.h"
#include "game/gamehub.h"
#include "game/options/language.h"
#include "game/options/netconfig.h"
#include "net/netlog.h"
#include "net/netmanager.h"
#include "render/display.h"
#include "script/script.h"
#include "sound/soundsys.h"
#include "task/qtask.h"

static void StandIns_GameDisplayUnsetMode(void) { Display_UnsetMode(nullptr); }

// The game's registration hub (the game module) over the program's rows; the server hosts the map
// of the option "Level" it read.
static void StandIns_GameRegisterAllTaskTypes(void) {
    Game_SetRegistrationHub(&Startup_tGameHub);
    Game_RegisterAllTaskTypes();
    NetManager_SetMapId(Game_GetMission());
    // The remote administrator's console: the settings' commands ("?" lists them).
    DebugConsole_Push(Telnet_GetConsoleId());
    ServerConfig_AddConsoleCommands();
    DebugConsole_Pop();
}

static void StandIns_GameUnregisterAllTaskTypes(void) {
    DebugConsole_Push(Telnet_GetConsoleId());
    ServerConfig_RemoveConsoleCommands();
    DebugConsole_Pop();
    Game_UnregisterAllTaskTypes();
}

// The game's share of the Flow's deletion: the options file is written, then the physics object
// types go.
static void StandIns_GameFlowDelete(QTask* ptFlow) {
    Config_WriteConfigScript("LOCAL:config.qsc");
    GameData_FlowDelete(ptFlow);
}

static void StandIns_GameFormatText(char* zOut, int32 nSize, const char* zKey, const char* zText1, const char* zText2,
                                   const char* zText3) {
    Language_FormatString(zKey, zOut, nSize, zText1, zText2, zText3);
}

static void StandIns_GameNetConfigSave(const char* zFile) { NetConfig_Save(zFile); }

// The game's share of the Flow's creation: the game data tables in their one order (a missing
// material script or weapons pack ends the program there).
static void StandIns_GameFlowCreate(QTask* ptFlow) {
    GameData_FlowCreate(ptFlow);
    // A telnet account set up for a server whose configuration starts no TelnetDaemon (none
    // there, or not compiled): say why nobody can log in.
    if (AppContext_IsDedicatedServer() && !Telnet_IsRunning() && File_Exists("LOCAL:telnetd.cfg"))
        NetManager_Log(
            "Telnet: not listening: the configuration (magicobjconfig.qsc, compiled) creates no TelnetDaemon\n");
}

static const AppSlots standins_tAppSlots = [] {
    AppSlots tGame{};
    tGame.pfRegisterAllTaskTypes = StandIns_GameRegisterAllTaskTypes;
    tGame.pfUnregisterAllTaskTypes = StandIns_GameUnregisterAllTaskTypes;
    tGame.pfGetMapId = Game_GetMission;
    tGame.pfSetMapId = Game_SetMission;
    tGame.pfNewGame = Game_NewForFlow;
    tGame.pfGetGame = Game_GetGameTask;
    tGame.pfIsPaused = Game_IsPaused;
    tGame.pfRestartLevel = Game_RestartLevel;
    tGame.pfLoadFonts = Game_LoadFontsForFlow;
    tGame.pfUnloadFonts = Game_UnloadFonts;
    tGame.pfFlowCreate = StandIns_GameFlowCreate;
    tGame.pfSetTickRate = SoundSys_SetTickRate;
    tGame.pfApplyDisplayMode = Config_ApplyDisplayMode;
    tGame.pfDisplayUnsetMode = StandIns_GameDisplayUnsetMode;
    tGame.pfExecuteConfigScript = Config_ExecuteConfigScript;
    tGame.pfFlowDelete = StandIns_GameFlowDelete;
    tGame.pfSelectProfile = Config_SelectProfile;
    tGame.pfFormatText = StandIns_GameFormatText;
    tGame.pfGetInputBindings = Config_GetInputBindings;
    tGame.pfNetConfigLoad = NetConfig_Load;
    tGame.pfNetConfigSave = StandIns_GameNetConfigSave;
    return tGame;
}();

void StandIns_ProvideSlots(void) {
    App_InstallSlots(&standins_tAppSlots);
}
void StandIns_WithdrawSlots(void) {
    App_RemoveSlots(&standins_tAppSlots);
}

