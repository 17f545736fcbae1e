// The local player out of play: his choice of a spawn area, his request to spawn there and whom he
// watches meanwhile (see netlobbynatives.h).
#include <cstdio>
#include <vector>

#include "app/input.h"
#include "game/options/language.h"
#include "menus/menumanager.h"
#include "net/gamemsg.h"
#include "net/netclient.h"
#include "net/netgameslots.h"
#include "net/netlobbynatives.h"
#include "net/netlog.h"
#include "net/netmanager.h"

// Two entry points serve the local player while he is out of play, both fed with the keys just
// pressed. One steps through the spawn areas offered to his team and sends the server a spawn
// request; the other picks the player he watches and tells the server when that choice changes.
// Both work on the local player's NetworkClient record, where isSpawnRequested and nSpectateTarget
// carry state from call to call, and ask the game through the LobbyGame slots.
#define NETSPAWN_MODE_SPAWN 5

void NetManager_RequestSpawn(NetworkClient* p, uint32 nPressed) {
    if (!p || !NetworkClient_IsLocal(p) || NetManager_GetLocalMode() != NETSPAWN_MODE_SPAWN) return;
    if (MenuManager_IsOpen() || !p->isDead) return;
    const LobbyGameSlots* g = LobbyGame_GetSlots();
    int32 nTeam = -1;
    int32 nArea = Slots_Call(g->pfCurrentSpawnArea, &nTeam);
    int isStep = (nPressed & (LOBBY_KEY_NEXT_AREA | LOBBY_KEY_PREV_AREA)) != 0;
    // A step forced below by a missing or foreign area goes forward, and so does a press of both
    // keys at once.
    int isForward = (nPressed & LOBBY_KEY_NEXT_AREA) != 0 || !isStep;
    // An area of the other team (a fresh join, a changed team) is never the one offered.
    if (isStep || nArea < 0 || nTeam != p->nTeam) nArea = Slots_Call(g->pfStepSpawnArea, isForward, p->nTeam);
    // isSpawnRequested holds back a second request while the first is open; with no area to offer,
    // nArea stays below 0 and nothing is sent.
    if (!(nPressed & LOBBY_KEY_SPAWN) || p->isSpawnRequested || nArea < 0) return;
    if (!NetworkClient_CanAffordSpawn(p)) {
        Slots_Call(NetGame_GetSlots()->pfScroll, Language_GetText("mp/SPAWN_TOO_EXPENSIVE"));
        NetworkClient_SpawnInfo(p, "NetManager_UpdateSpawnDENIED");
        return;
    }
    GMPair t{};
    t.nTime = (int32)NetManager_GetNetTime();
    t.nNetworkId = p->nNetworkId, t.nValue = nArea;
    uint8 a[16];
    GameMsg_Encode(t, GAMEMSG_CODE('R', 'Q', 'S', 'W'), a, sizeof(a));
    NetManager_SendMessage(p->nNetworkId, a, sizeof(a), 0, 0);
    p->isSpawnRequested = 1;
    Slots_Call(g->pfResetPlayerInput);
    NetManager_ResetRoundTrips();
    NetManager_Logf("NetManager_RequestSpawn: Client %d asks to spawn in area %d\n", p->nNetworkId, nArea);
}

/*
==============================================================================
WHOM A WATCHING PLAYER FOLLOWS
==============================================================================
*/
static struct {
    int isThirdPerson = 0;
    int32 nToldTarget = -1;  // the followed player the server knows of
} netwatch;

int32 NetManager_GetFollowed(int* pisFirstPerson) {
    NetworkClient* p = NetManager_FindClientById(NetManager_GetLocalId());
    const int isForced = NetManager_GetSession()->nForceFirstSpec != 0;
    if (pisFirstPerson) *pisFirstPerson = isForced || !netwatch.isThirdPerson;
    return p ? p->nSpectateTarget : -1;
}

static int NetManager_MayFollow(const NetworkClient* ptLocal, const NetworkClient* q) {
    return Slots_Call(LobbyGame_GetSlots()->pfMayFollow, NetManager_GetSession()->nSpecMode, ptLocal->nTeam, q->nTeam,
                      !q->isDead, q == ptLocal);
}

// The next (or previous) player after the one followed that may be followed, round the list;
// -1 for none.
static int32 NetManager_NextSpectated(const NetworkClient* ptLocal, int isForward) {
    std::vector<const NetworkClient*> tAll;
    for (NetworkClient* q = NetManager_GetClient(); q; q = NetManager_GetNextClient(q)) tAll.push_back(q);
    const int32 n = (int32)tAll.size();
    // Stays -1 when the followed player is not in the list; the search then starts at the end of
    // the list that suits the direction.
    int32 nFrom = -1;
    for (int32 i = 0; i < n; i++)
        if (tAll[(size_t)i]->nNetworkId == ptLocal->nSpectateTarget) nFrom = i;
    for (int32 k = 1; k <= n; k++) {
        // Adding n before the second remainder keeps a backward step in range: with n 4, nFrom 0
        // and k 1, -1 % 4 is -1, and -1 + 4 gives 3. At k == n the followed player himself comes
        // up last, so he is kept when nobody else may be followed.
        int32 i = nFrom < 0 ? (isForward ? k - 1 : n - k) : ((nFrom + (isForward ? k : -k)) % n + n) % n;
        if (NetManager_MayFollow(ptLocal, tAll[(size_t)i])) return tAll[(size_t)i]->nNetworkId;
    }
    return -1;
}

void NetManager_SpectatorCamera(NetworkClient* p, uint32 nPressed) {
    if (!p || !NetworkClient_IsLocal(p)) return;
    const int32 eMode = NetManager_GetLocalMode();
    // In modes 0, 1, 2 and 10 he watches only while dead, in mode 9 always.
    const int isWatching = (eMode == 0 || eMode == 1 || eMode == 2 || eMode == 10) ? p->isDead : eMode == 9;
    if (isWatching) {
        if (nPressed & (LOBBY_KEY_NEXT_AREA | LOBBY_KEY_PREV_AREA))
            p->nSpectateTarget = NetManager_NextSpectated(p, (nPressed & LOBBY_KEY_NEXT_AREA) != 0);
        else if (p->nSpectateTarget < 0)
            p->nSpectateTarget = NetManager_NextSpectated(p, 1);
        if (nPressed & LOBBY_KEY_VIEW) netwatch.isThirdPerson = !netwatch.isThirdPerson;
        NetworkClient* q = NetManager_FindClientById(p->nSpectateTarget);
        // The followed player's record is gone; the next watching call finds -1 and looks for
        // someone else.
        if (p->nSpectateTarget >= 0 && !q) p->nSpectateTarget = -1;
        if (q && eMode == 2 &&
            !Slots_Call(LobbyGame_GetSlots()->pfIsFollowKept, q->isDead, q->nDeathTime, (int32)NetManager_GetNetTime()))
            p->nSpectateTarget = -1;
    }
    // Compared outside the watching branch, so a target changed elsewhere is told too, and an
    // unchanged one costs no message.
    if (p->nSpectateTarget == netwatch.nToldTarget) return;
    netwatch.nToldTarget = p->nSpectateTarget;
    GMPair t{};
    t.nTime = (int32)NetManager_GetNetTime();
    t.nNetworkId = p->nNetworkId, t.nValue = p->nSpectateTarget;
    uint8 a[16];
    GameMsg_Encode(t, GAMEMSG_CODE('S', 'P', 'E', 'C'), a, sizeof(a));
    NetManager_SendMessage(p->nNetworkId, a, sizeof(a), 0, 0);
}
