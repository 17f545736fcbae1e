// The slots of the neighbouring subsystems, and the shell's stand-ins for the two services it
// cannot start without: the game's registration hub and the network mode. Until the game-flow
// module exists, its registration is the engine's hubs plus what the game hub does for the shell:
// the option "Level", the network mode from the command line, and the root type Flow.
#include "app/neighbours.h"

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "app/enginehub.h"
#include "app/flow.h"
#include "base/appcontext.h"
#include "base/appmain.h"

static int32 neighbours_nNetworkMode;
static int32 neighbours_nMissionId;

static void Neighbours_LevelOption(const char* zValue) {
    neighbours_nMissionId = atoi(zValue);
    AppContext_SetIntro(0);
}

// A client, a server and a dedicated server start without the intro, in network mode 1.
static void Neighbours_GameRegisterAllTaskTypes(void) {
    Engine_RegisterAllTaskTypes();
    AppMain_ParseOption("Level", Neighbours_LevelOption);
    if (AppContext_GetPort() > 0 || AppContext_IsServer() || AppContext_IsDedicatedServer()) {
        App_SetNetworkMode(1);
        AppContext_SetIntro(0);
    } else {
        App_SetNetworkMode(0);
    }
    Flow_RegisterTaskType();
}

static void Neighbours_GameUnregisterAllTaskTypes(void) {
    Flow_UnregisterTaskType();
    Engine_UnregisterAllTaskTypes();
}

static AppNeighbours neighbours_tSlots = [] {
    AppNeighbours tSlots{};
    tSlots.tGame.pfRegisterAllTaskTypes = Neighbours_GameRegisterAllTaskTypes;
    tSlots.tGame.pfUnregisterAllTaskTypes = Neighbours_GameUnregisterAllTaskTypes;
    return tSlots;
}();

AppNeighbours* App_GetNeighbours(void) { return &neighbours_tSlots; }

int32 App_GetNetworkMode(void) {
    AppNetServices* ptNet = &neighbours_tSlots.tNet;
    return ptNet->pfGetNetworkMode ? ptNet->pfGetNetworkMode() : neighbours_nNetworkMode;
}
void App_SetNetworkMode(int32 nMode) { neighbours_nNetworkMode = nMode; }

int32 App_GetMissionId(void) {
    AppGameServices* ptGame = &neighbours_tSlots.tGame;
    return ptGame->pfGetMapId ? ptGame->pfGetMapId() : neighbours_nMissionId;
}

void App_NotBuilt(const char* zWhat) {
    static std::set<std::string> tSaid;
    if (!tSaid.insert(zWhat).second) return;
    fprintf(stderr, "zul2: %s is not built yet\n", zWhat);
}
