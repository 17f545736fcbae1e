/*
 * Answers the remote bodies' tags from the client list. The tags know a body and the session knows
 * clients, so the name and spectator questions first go back from the human to its client through
 * NetTagBodies_ClientOf.
 */
#include "zul2/nettagbodies.h"

#include "gameplay/humans/remote/humanremotetags.h"
#include "menus/hud/statusscreen.h"
#include "net/netclient.h"
#include "net/netlobbynatives.h"
#include "net/netmanager.h"
#include "zul2/netgamebodies.h"

static NetworkClient* NetTagBodies_ClientOf(QTask* ptHuman) {
    // Compares each client's human in turn. The human passed in must not be null, since null would
    // equal the answer for the first client without a body.
    for (NetworkClient* p = NetManager_GetClient(); p; p = NetManager_GetNextClient(p))
        if (NetGameBodies_GetHuman(p) == ptHuman) return p;
    return nullptr;
}

static const char* NetTagBodies_GetName(QTask* ptHuman) {
    const NetworkClient* p = NetTagBodies_ClientOf(ptHuman);
    return p ? p->zName : nullptr;
}

static int32 NetTagBodies_GetLocalTeam(void) {
    const NetworkClient* p = NetManager_FindClientById(NetManager_GetLocalId());
    return p ? p->nTeam : -1;
}

static int NetTagBodies_IsSpectated(QTask* ptHuman) {
    const NetworkClient* p = NetTagBodies_ClientOf(ptHuman);
    // The call wants somewhere to put this flag; its value is not used.
    int isFirstPerson = 0;
    return p && NetManager_GetFollowed(&isFirstPerson) == p->nNetworkId;
}

static const RemoteTagSlots nettagbodies_tSlots = [] {
    RemoteTagSlots t{};
    t.pfGetName = NetTagBodies_GetName;
    t.pfGetLocalTeam = NetTagBodies_GetLocalTeam;
    t.pfIsSpectated = NetTagBodies_IsSpectated;
    t.pfDrawLabel = StatusScreen_DrawLabel;
    return t;
}();

void NetTagBodies_ProvideSlots(void) { RemoteTag_InstallSlots(&nettagbodies_tSlots); }
void NetTagBodies_WithdrawSlots(void) { RemoteTag_RemoveSlots(&nettagbodies_tSlots); }
