// The one table of the neighbouring subsystems' services, as the program handed it in, and the
// values the shell reads through it.
#include "app/neighbours.h"

#include <cstdio>
#include <set>
#include <string>

#include "base/error.h"

static const AppNeighbours* neighbours_ptTable;

void App_SetNeighbours(const AppNeighbours* ptNeighbours) { neighbours_ptTable = ptNeighbours; }

const AppNeighbours* App_GetNeighbours(void) {
    QASSERT(neighbours_ptTable);
    return neighbours_ptTable;
}

int32 App_GetNetworkMode(void) {
    const AppNetServices* ptNet = App_GetNeighbours()->ptNet;
    return ptNet->pfGetNetworkMode ? ptNet->pfGetNetworkMode() : 0;
}

int32 App_GetMissionId(void) {
    const AppGameServices* ptGame = App_GetNeighbours()->ptGame;
    return ptGame->pfGetMapId ? ptGame->pfGetMapId() : 0;
}

void App_NotBuilt(const char* zWhat) {
    static std::set<std::string> tSaid;
    if (!tSaid.insert(zWhat).second) return;
    fprintf(stderr, "zul2: %s is not built yet\n", zWhat);
}
