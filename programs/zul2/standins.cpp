// The game flow's services for the shell, with stand-ins for the options' display mode and the
// configuration scripts until their modules arrive (see standins.h); each stand-in does for the
// shell what the missing module does, and no more. Removing one is part of building its module:
// the start-up table then names the module.
#include "zul2/standins.h"

#include "zul2/startup.h"

#include "app/debugconsole.h"
#include "app/enginehub.h"
#include "app/flow.h"
#include "app/levelqtaskid.h"
#include "app/taskfiles.h"
#include "app/telnet.h"
#include "base/appcontext.h"
#include "base/file.h"
#include "game/config.h"
#include "game/game.h"
#include "game/gamehub.h"
#include "game/language.h"
#include "game/netconfig.h"
#include "menus/screen.h"
#include "net/netlog.h"
#include "net/netmanager.h"
#include "render/display.h"
#include "sound/soundsys.h"
#include "task/qtask.h"

// The options' display mode is not built yet. Its stand-in: the game window's mode is 640 x 480
// at 32 bits, the nearest the display lists.
static void StandIns_GameApplyDisplayMode(void) { Screen_SetMenuDisplayMode(32, 0); }

static void StandIns_GameDisplayUnsetMode(void) { Display_UnsetMode(nullptr); }

// The game's registration hub (the game module) over the program's rows, with the game's slots
// handed in first; the server hosts the map of the option "Level" it read.
static void StandIns_GameRegisterAllTaskTypes(void) {
    Game_SetNeighbours(&Startup_tGameNeighbours);
    Game_SetRegistrationHub(&Startup_tGameHub);
    Game_RegisterAllTaskTypes();
    NetManager_SetMapId(Game_GetMission());
    // The remote administrator's console: the settings' commands ("?" lists them), and logins
    // and refusals in the server's log.
    DebugConsole_Push(Telnet_GetConsoleId());
    ServerConfig_AddConsoleCommands();
    DebugConsole_Pop();
    Telnet_SetServerLog(NetManager_Log);
}

static void StandIns_GameUnregisterAllTaskTypes(void) {
    Telnet_SetServerLog(nullptr);
    DebugConsole_Push(Telnet_GetConsoleId());
    ServerConfig_RemoveConsoleCommands();
    DebugConsole_Pop();
    Game_UnregisterAllTaskTypes();
}

// Of the game's share of the Flow's creation, the configuration scripts that need only the shell:
// each runs under the Flow, an empty container stands in when it made nothing (once its type is
// built), and what it made holds no level task id.
static void StandIns_RunConfigScript(QTask* ptFlow, const char* zFile) {
    QTask* ptResult = Level_RunScript(zFile, ptFlow, 0);
    if (!ptResult) {
        uint16 eContainer = QTaskType_Find("MagicObjConfigContainer");
        if (eContainer != QTASK_TYPE_UNDEFINED) ptResult = QTask_New(ptFlow, eContainer, nullptr, __FILE__, __LINE__);
    }
    if (ptResult) LevelQTaskID_ClearTask(ptResult);
}

// The options file is written when the Flow goes, as the game's share of its deletion.
static void StandIns_GameFlowDelete(QTask* ptFlow) {
    (void)ptFlow;
    Config_WriteConfigScript("LOCAL:config.qsc");
}

static void StandIns_GameFormatText(char* zOut, int32 nSize, const char* zKey, const char* zText1, const char* zText2,
                                   const char* zText3) {
    Language_FormatString(zKey, zOut, nSize, zText1, zText2, zText3);
}

static void StandIns_GameNetConfigSave(const char* zFile) { NetConfig_Save(zFile); }

static void StandIns_GameFlowCreate(QTask* ptFlow) {
    StandIns_GameApplyDisplayMode();
    StandIns_RunConfigScript(ptFlow, "magicobjconfig.qsc");
    StandIns_RunConfigScript(ptFlow, "editormagicobjconfig.qsc");
    // A telnet account set up for a server whose configuration starts no TelnetDaemon (none
    // there, or not compiled): say why nobody can log in.
    if (AppContext_IsDedicatedServer() && !Telnet_IsRunning() && File_Exists("LOCAL:telnetd.cfg"))
        NetManager_Log(
            "Telnet: not listening: the configuration (magicobjconfig.qsc, compiled) creates no TelnetDaemon\n");
}

constexpr AppGameServices StandIns_tGame = [] {
    AppGameServices tGame{};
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
    tGame.pfApplyDisplayMode = StandIns_GameApplyDisplayMode;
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

