// Stand-ins for the game flow and the options' display mode until their modules arrive (see
// standins.h); each does for the shell what the missing module does, and no
// more. Removing one is part of building its module: the start-up table then names the module.
#include "zul2/standins.h"

#include <cstdlib>

#include "app/enginehub.h"
#include "app/flow.h"
#include "app/levelqtaskid.h"
#include "app/taskfiles.h"
#include "base/appcontext.h"
#include "base/appmain.h"
#include "game/config.h"
#include "game/language.h"
#include "game/netconfig.h"
#include "menus/menus.h"
#include "menus/screen.h"
#include "net/netmanager.h"
#include "render/display.h"
#include "sound/soundsys.h"
#include "task/qtask.h"

// Game flow, options and game data: not built. The shell's stand-in does what the game's
// registration hub does for the shell: the engine's hubs, the option "Level", the intro skipped
// for a network start, the root type Flow and the multiplayer types; the map id is the option's.
static int32 standins_nMissionId;

// The options' display mode is not built either. Its stand-in: the game window's mode is 640 x
// 480 at 32 bits, the nearest the display lists.
static void StandIns_GameApplyDisplayMode(void) { Screen_SetMenuDisplayMode(32, 0); }

static void StandIns_GameDisplayUnsetMode(void) { Display_UnsetMode(nullptr); }

static void StandIns_LevelOption(const char* zValue) {
    standins_nMissionId = atoi(zValue);
    AppContext_SetIntro(0);
}

// A client, a server and a dedicated server start without the intro.
static void StandIns_GameRegisterAllTaskTypes(void) {
    Engine_RegisterAllTaskTypes();
    AppMain_ParseOption("Level", StandIns_LevelOption);
    if (AppContext_GetPort() > 0 || AppContext_IsServer() || AppContext_IsDedicatedServer()) AppContext_SetIntro(0);
    NetManager_RegisterTaskType();
    NetManager_SetMapId(standins_nMissionId);
    Flow_RegisterTaskType();
    Menus_RegisterTaskTypes();
    Config_RegisterNatives();
    ServerConfig_RegisterNatives();
}

static void StandIns_GameUnregisterAllTaskTypes(void) {
    ServerConfig_UnregisterNatives();
    Config_Shutdown();
    Menus_UnregisterTaskTypes();
    Flow_UnregisterTaskType();
    NetManager_UnregisterTaskType();
    Engine_UnregisterAllTaskTypes();
}

static int32 StandIns_GameGetMapId(void) { return standins_nMissionId; }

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
}

constexpr AppGameServices StandIns_tGame = [] {
    AppGameServices tGame{};
    tGame.pfRegisterAllTaskTypes = StandIns_GameRegisterAllTaskTypes;
    tGame.pfUnregisterAllTaskTypes = StandIns_GameUnregisterAllTaskTypes;
    tGame.pfGetMapId = StandIns_GameGetMapId;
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

