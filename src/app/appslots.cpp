// The shell's slot record, as the subsystems above it installed their parts, the values the
// shell reads through it, and its notes on what is not built yet.
#include "app/appslots.h"

#include <cstdio>
#include <set>
#include <string>

SLOTS_DEFINE(App, AppSlots, APP_SLOTS)

int32 App_GetNetworkMode(void) { return Slots_Call(App_GetSlots()->pfGetNetworkMode); }

int32 App_GetMissionId(void) { return Slots_Call(App_GetSlots()->pfGetMapId); }

void App_NotBuilt(const char* zWhat) {
    static std::set<std::string> tSaid;
    if (!tSaid.insert(zWhat).second) return;
    fprintf(stderr, "zul2: %s is not built yet\n", zWhat);
}
