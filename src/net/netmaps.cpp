// Map rotation and map changes (see netmaps.h). Main thread only. A change runs on the server
// first: it raises the loading flag and sends it (TSCR) before it asks the clients to change, so
// that a client finds the flag already raised when the request arrives in order behind it.
#include "net/netmaps.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/app.h"
#include "app/random.h"
#include "game/carryover.h"
#include "game/game.h"
#include "game/missionlist.h"
#include "game/options/netconfig.h"
#include "menus/listbox.h"
#include "net/mapcontrol.h"
#include "net/netcommand.h"
#include "net/netflow.h"
#include "net/netlog.h"
#include "net/netmanager.h"
#include "net/teammanager.h"
#include "script/script.h"

// State shared by the whole module. The order of tRotation is the order of play.
// NetManager_AddToRotation keeps ids unique, but NetManager_PutFirstInRotation does not, so code
// that walks the list has to cope with an id that stands in it twice.
static struct {
    std::vector<int32> tRotation;
    RandomState tRandom;  // the per-map generator
    // Result of the last NetManager_StepRandom. Scripts read it under the name
    // NetManager_RandomInt through its address, so it has to stay in place between
    // NetMaps_Register and NetMaps_Unregister.
    int32 nRandomInt;
} netmaps;

SLOTS_DEFINE(NetMaps, NetMapSlots, NETMAP_SLOTS)

static void ShowLoading(const char* zText) {
    NetManager_Log(zText);
    Slots_Call(NetMaps_GetSlots()->pfShowLoading, zText);
}

/*
==============================================================================
LISTS
==============================================================================
*/
int NetManager_IsMultiplayerMap(int32 nMapId) {
    int32 nId;
    const char* zName;
    uint32 nKind;
    // Mission_GetEntry returns zero past the last entry, which ends the walk. An id that is listed
    // under another kind counts as no multiplayer map.
    for (int32 i = 0; Mission_GetEntry(i, &nId, &zName, &nKind); i++)
        if (nId == nMapId && nKind == NETMAPS_MULT_KIND) return 1;
    return 0;
}

// Matches the id alone, whatever the kind. An unknown id gives null, so a caller needs a fallback,
// as NetMaps_ListActive has.
const char* NetManager_GetMapName(int32 nMapId) {
    int32 nId;
    const char* zName;
    uint32 nKind;
    for (int32 i = 0; Mission_GetEntry(i, &nId, &zName, &nKind); i++)
        if (nId == nMapId) return zName;
    return nullptr;
}

int32 NetManager_GetCurrentMap(void) { return NetManager_GetSession()->nMapId; }

void NetManager_SetCurrentMap(int32 nMapId) {
    NetManager_GetSession()->nMapId = nMapId;
    // On a client only the local session changes; the server hands the id on to
    // NetManager_SetMapId as well.
    if (NetManager_IsServer()) NetManager_SetMapId(nMapId);
}

// The entry after the current map, wrapping at the end. With a rotation of 4, 7, 9: current 7
// gives 9, current 9 gives 4, and current 5, which is not listed, gives 4. An empty rotation gives
// -1. The search stops at the first match, so for an id listed twice the entry after its first
// place is used.
int32 NetManager_NextMap(void) {
    const std::vector<int32>& t = netmaps.tRotation;
    if (t.empty()) return -1;
    int32 nCurrent = NetManager_GetCurrentMap();
    for (size_t i = 0; i < t.size(); i++)
        if (t[i] == nCurrent) return i + 1 < t.size() ? t[i + 1] : t[0];
    return t[0];
}

int NetManager_IsInRotation(int32 nMapId) {
    for (int32 n : netmaps.tRotation)
        if (n == nMapId) return 1;
    return 0;
}

// Returns 0 both for a duplicate and for an id that is no multiplayer map. The caller can't tell
// the two apart, which is why the console text of activatemap names both reasons.
int NetManager_AddToRotation(int32 nMapId) {
    if (NetManager_IsInRotation(nMapId) || !NetManager_IsMultiplayerMap(nMapId)) return 0;
    netmaps.tRotation.push_back(nMapId);
    return 1;
}

int NetManager_RemoveFromRotation(int32 nMapId) {
    for (size_t i = 0; i < netmaps.tRotation.size(); i++)
        if (netmaps.tRotation[i] == nMapId) {
            // Takes out the first match only and returns at once, so the shifted indices are not
            // used again.
            netmaps.tRotation.erase(netmaps.tRotation.begin() + (ptrdiff_t)i);
            return 1;
        }
    return 0;
}

// Inserts without the checks of NetManager_AddToRotation: an id already in the list then stands
// there twice, and an id unknown to the mission list is kept too.
void NetManager_PutFirstInRotation(int32 nMapId) { netmaps.tRotation.insert(netmaps.tRotation.begin(), nMapId); }

int32 NetManager_GetRotationCount(void) { return (int32)netmaps.tRotation.size(); }
int32 NetManager_GetRotationEntry(int32 nIndex) {
    // An index out of range gives -1, the same "no map" value that NetManager_NextMap returns.
    return nIndex >= 0 && (size_t)nIndex < netmaps.tRotation.size() ? netmaps.tRotation[(size_t)nIndex] : -1;
}
void NetManager_ClearRotation(void) { netmaps.tRotation.clear(); }

// Up means towards the front: in 4, 7, 9, moving 9 up gives 4, 9, 7. An entry already at the end
// it moves towards stays where it is, and an unknown id changes nothing.
void NetManager_MoveRotationEntry(int32 nMapId, int isUp) {
    std::vector<int32>& t = netmaps.tRotation;
    for (size_t i = 0; i < t.size(); i++) {
        if (t[i] != nMapId) continue;
        if (isUp && i > 0) std::swap(t[i], t[i - 1]);
        if (!isUp && i + 1 < t.size()) std::swap(t[i], t[i + 1]);
        // Stopping here matters for a move down: the id now sits at i + 1, and a loop that went on
        // would find it again and carry it to the end of the list.
        return;
    }
}

// Emits one console line for each entry in rotation order, so that running the lines rebuilds the
// order. With the command activatemap and map 7 the line is "lo activatemap 7". The buffer lives
// for one pass of the loop, so pfAppend must copy the text and not keep the pointer.
void NetConfig_WriteMapList(const char* zCommand, void (*pfAppend)(void*, const char*), void* pxText) {
    for (int32 n : netmaps.tRotation) {
        char z[96];
        snprintf(z, sizeof(z), "lo %s %d\r\n", zCommand, n);
        pfAppend(pxText, z);
    }
}

/*
==============================================================================
THE PER-MAP RANDOM VALUE
==============================================================================
*/
int32 NetManager_GetRandomValue(void) { return netmaps.nRandomInt; }

// Runs once for each map change or restart, from NetMaps_CommonSettings. Between two steps the
// value stands still, so NetManager_GetRandom gives the same answer for the same n during the
// whole map.
void NetManager_StepRandom(void) {
    int32 n = (int32)Random_Next(&netmaps.tRandom);
    // INT32_MIN has no positive counterpart and negating it would overflow, so it is mapped to
    // INT32_MAX. A drawn -5 becomes 5, and 0 stays 0.
    netmaps.nRandomInt = n == INT32_MIN ? INT32_MAX : n < 0 ? -n : n;  // |a|, kept positive
}

// Maps the current value to 1..n without drawing a new one: with the value 17 and n = 5, 17 % 5 is
// 2 and the result is 3. An n of zero or less gives -1, which also keeps the modulo from dividing
// by zero.
int32 NetManager_GetRandom(int32 n) {
    if (n <= 0) return -1;
    return 1 + netmaps.nRandomInt % n;
}

/*
==============================================================================
CHANGES
==============================================================================
*/
// A client whose server does not go on with the map it changes or restarts ends the session, and
// the player is told why. A wait cut short because the program is told to stop is no fault of the
// server: the program ends as asked, without a reason of failure.
static void NetMaps_Leave(const char* zLine) {
    if (App_IsStopRequested()) {
        NetManager_Log("NetMaps: the program stops while the map loads\n");
        return;
    }
    // zLine goes to the log only; the player sees the reason built below. The callers return right
    // after this function and must not touch the level any more.
    NetManager_Log(zLine);
    char zServer[32], zReason[96];
    NetManager_FormatServerAddress(zServer, sizeof(zServer));
    snprintf(zReason, sizeof(zReason), "the server at %s did not finish loading its map", zServer);
    NetFlow_EndSession("mp/load_server_map_failed", nullptr, zReason);
}

// Shared by restart and change, so that each of them steps the generator exactly once. An extra or
// a skipped step on one machine would put its random value out of line with the others.
static void NetMaps_CommonSettings(void) {
    Slots_Call(NetMaps_GetSlots()->pfResetNetMission);
    NetManager_StepRandom();
    ShowLoading("Initiating common settings...\n");
}

// The part of a restart that server and clients both run. A client brackets it with two waits: for
// the server's loading flag to go up before it starts, and to go down before it marks the game as
// started. The server skips both, because NetManager_ServerRestartMap sets the flag around this
// call.
void NetManager_LocalRestartMap(void) {
    bool isClient = !NetManager_IsServer();
    if (isClient) {
        NetManager_Log("Waiting for server to start loading...\n");
        if (!NetManager_WaitUntilState(1, 2.0f, 0.15f, 50)) {
            NetMaps_Leave("NetManager_LocalRestartMap: Server did not send map finished, exiting game...\n");
            return;
        }
        NetManager_SetGameStarted(0);
    }
    // Pushed after the first wait and popped before the second, so each early return leaves the
    // buffering balanced.
    NetManager_PushBuffering(1);
    ShowLoading("Netmission restarting...\n");
    NetMaps_CommonSettings();
    Game_RestartLevel();
    // The restart wrote every player's weapons before it reloaded the objects; they go back now.
    ShowLoading("Loading carry over...\n");
    // Has to follow Game_RestartLevel, which both writes the weapons read here and reloads the
    // objects they are given back to.
    CarryOver_LoadAllPlayers(Game_GetMission());
    ShowLoading("\nNotifying update settings...\n");
    NetManager_PopBuffering();
    if (isClient) {
        NetManager_Log("Waiting for server to finish loading...\n");
        if (!NetManager_WaitUntilState(0, 2.0f, 0.15f, 50)) {
            NetMaps_Leave("NetManager_LocalRestartMap: Server did not send map finished, exiting game...\n");
            return;
        }
        NetManager_SetGameStarted(1);
    }
}

// Like the restart, a client first waits for the server's loading flag. Unlike the restart, this
// returns without waiting for the flag to drop and without marking the game as started.
void NetManager_ChangeLocalMap(int32 nMapId) {
    if (!NetManager_IsServer()) {
        NetManager_Log("Waiting for server to start loading map...\n");
        if (!NetManager_WaitUntilState(1, 2.0f, 0.15f, 50)) {
            NetMaps_Leave("NetManager_ChangeLocalMap: Server did not send map finished, exiting game...\n");
            return;
        }
    }
    NetManager_PushBuffering(1);
    ShowLoading("Netmission restarting...\n");
    NetMaps_CommonSettings();
    // From here on NetManager_NextMap counts from the new map, so anything that needs the old id
    // has to read it earlier.
    NetManager_SetCurrentMap(nMapId);
    ShowLoading("Initiating data...\n");
    if (NetManager_IsServer()) NetManager_FillSessionInfo();
    Game_ChangeLevel(nMapId);
    NetManager_PopBuffering();
}

// The order is the protocol. The flag is raised and sent before the clients get the command, since
// they wait for it first. It is lowered and sent again only after the server's own restart, and
// that second send releases the clients waiting at the end of NetManager_LocalRestartMap.
void NetManager_ServerRestartMap(void) {
    NetManager_SetGameStarted(0);
    MapControl_SetLoading(1);
    NetManager_SendTeamScores();
    TeamManager_Rebalance();
    // Names the script function from the command table, so on each client it ends up in
    // NetMaps_Restart, which takes the client branch there.
    NetworkCommand_RemoteEval("NetManager_RestartMap()", NETWORKCOMMAND_TO_ALL_BUT, 0);
    NetManager_LocalRestartMap();
    NetManager_FillSessionInfo();
    MapControl_SetLoading(0);
    NetManager_SendTeamScores();
    NetManager_SetGameStarted(1);
}

void NetManager_ServerGotoMap(int32 nMapId) {
    // The start money is raised to at least 0 and then limited by the cap: a start of 5000 with a
    // cap of 4000 gives 4000, and -1 gives 0.
    int32 nMoney = NetConfig_tSettings.nMoneyStart < 0 ? 0 : NetConfig_tSettings.nMoneyStart;
    if (nMoney > NetConfig_tSettings.nMoneyCap) nMoney = NetConfig_tSettings.nMoneyCap;
    for (NetworkClient* p = NetManager_GetClient(); p; p = NetManager_GetNextClient(p)) {
        // Compared before the assignment, because the message must say whether the account really
        // changed.
        bool isChanged = p->nMoney != nMoney;
        p->nMoney = nMoney;
        // An entry with network id 0 gets no message, but its money and statistics are reset like
        // the others.
        if (p->nNetworkId != 0)
            NetworkCommand_SendAccountText(p->nNetworkId, nMoney, isChanged ? "SET: ACCOUNT CHANGED" : "SET: ACCOUNT UNCHANGED");
        p->tStats.nKills = p->tStats.nDeaths = p->tStats.nObjectives = 0;
    }
    MapControl_SetLoading(1);
    NetManager_SendTeamScores();
    NetManager_SetGameStarted(0);
    TeamManager_Rebalance();
    char z[48];
    // The clients receive the resolved id, for example NetManager_GotoMap(7), and run it through
    // NetMaps_Goto. The longest int32 has 11 characters, so the text fits the buffer.
    snprintf(z, sizeof(z), "NetManager_GotoMap(%d)", nMapId);
    NetworkCommand_RemoteEval(z, NETWORKCOMMAND_TO_ALL_BUT, 0);
    NetManager_ChangeLocalMap(nMapId);
    // The game's flow clears the loading flag and starts the game once the new level is loaded.
}

void NetManager_ServerGotoNext(void) {
    int32 nMap = NetManager_NextMap();
    // With an empty rotation nothing happens and the current map goes on.
    if (nMap >= 0) NetManager_ServerGotoMap(nMap);
}

/*
==============================================================================
COMMANDS
==============================================================================
*/
static double Result(const char* zText) {
    // Returning 0.0 lets a handler set its text and leave in one statement. Success texts pass
    // through here too, so a value of 0 alone does not mean failure.
    NetworkCommand_SetResultText(zText);
    return 0.0;
}

// A result with one number, and the value.
static double ResultOf(const char* zFormat, int32 n, double vValue) {
    char z[NETWORKCOMMAND_RESULT_SIZE + 16];
    snprintf(z, sizeof(z), zFormat, n);
    NetworkCommand_SetResultText(z);
    return vValue;
}

// restartmap, gotomap, gotonext: the server's own console or an rcon player on the server; only
// the server on a client.
static bool NetMaps_MayChange(bool isRestart) {
    // On refusal the result text is already set, so the caller just returns 0.0. The flag
    // isRestart only selects the wording, not the rule.
    if (!NetworkCommand_IsRemote()) {
        Result(isRestart ? "Not remote or not authorized" : "Must be called using 'sv'");
        return false;
    }
    if (NetworkCommand_IsAuthorized()) return true;
    Result(isRestart ? "Not remote or not authorized" : "Not authorized to change map");
    return false;
}

static double NetMaps_SetActive(int32 nArgs, char** azArgs) {
    if (NetworkCommand_IsRemote()) return Result("Available to local only");
    if (nArgs != 2) {
        NetManager_Log("NetManager_SetMapActiveCB: Invalid parameters\n");
        return Result("activatemap: Invalid parameters");
    }
    // Text that is no number becomes 0 through atoi and then has to pass the same map check as any
    // other id.
    return Result(NetManager_AddToRotation(atoi(azArgs[1])) ? "Map added to list" : "Map already active or does not exist");
}

static double NetMaps_SetInactive(int32 nArgs, char** azArgs) {
    if (NetworkCommand_IsRemote()) return Result("Available to local only");
    if (nArgs != 2) {
        NetManager_Log("NetManager_SetMapActiveCB: Invalid parameters\n");
        return Result("deactivatemap: Invalid parameters");
    }
    return Result(NetManager_RemoveFromRotation(atoi(azArgs[1])) ? "Map removed from list" : "Map already inactive");
}

static double NetMaps_ListMaps(int32, char**) {
    // The list is sent back to the caller over the network, so the command makes sense only on the
    // server and for a remote call.
    if (!NetManager_IsServer() || !NetworkCommand_IsRemote()) return Result("Not on server or not remote eval");
    std::vector<GMList::Line> tLines;
    int32 nId;
    const char* zName;
    uint32 nKind;
    for (int32 i = 0; Mission_GetEntry(i, &nId, &zName, &nKind); i++) {
        if (nKind != NETMAPS_MULT_KIND) continue;
        GMList::Line t{};
        t.nIndex = nId;
        // The name is padded on the left and cut to exactly 20 characters so that the marks line
        // up: a name of 7 letters gets 13 spaces in front.
        snprintf(t.zText, sizeof(t.zText), NetManager_IsInRotation(nId) ? "%20.20s [ACTIVE]" : "%20.20s", zName);
        tLines.push_back(t);
    }
    NetworkCommand_SendTextList(NetworkCommand_GetCaller(), tLines.data(), (int32)tLines.size());
    return ResultOf("%d multiplayer map(s)", (int32)tLines.size(), 0.0);
}

static double NetMaps_Restart(int32, char**) {
    if (!NetMaps_MayChange(true)) return 0.0;
    // The same command serves both ends. On the server it starts the restart for everyone; on a
    // client it is the server's request and runs the local part only.
    if (NetManager_IsServer()) {
        NetManager_ServerRestartMap();
        return ResultOf("Map [%d] restarted", NetManager_GetCurrentMap(), 1.0);
    }
    NetManager_LocalRestartMap();
    return Result("Restartmap received");
}

static double NetMaps_Goto(int32 nArgs, char** azArgs) {
    if (!NetMaps_MayChange(false)) return 0.0;
    if (nArgs != 2) {
        NetManager_Log("NetManager_GotoMap: Invalid parameters\n");
        return Result("gotomap: Invalid parameters");
    }
    int32 nMap = atoi(azArgs[1]);
    // Checked on clients as well: a client whose own mission list lacks the map refuses here and
    // does not begin to load it.
    if (!NetManager_IsMultiplayerMap(nMap)) {
        NetManager_Log("NetManager_GotoMap: Invalid map number\n");
        return ResultOf("gotomap: No such map, id=%d", nMap, 0.0);
    }
    if (NetManager_IsServer()) {
        NetManager_ServerGotoMap(nMap);
        return ResultOf("Changing to map [%d]", nMap, 1.0);
    }
    NetManager_ChangeLocalMap(nMap);
    return Result("Restartmap received");
}

static double NetMaps_GotoNext(int32, char**) {
    if (!NetMaps_MayChange(false)) return 0.0;
    int32 nMap = NetManager_NextMap();
    NetManager_Logf("Next map is id=%d\n", nMap);
    if (nMap < 0) return Result("No next map: the rotation is empty");
    if (!NetManager_IsServer()) {
        NetManager_ChangeLocalMap(nMap);
        return Result("Restartmap received");
    }
    // Passes on the chosen id and not the command itself, so the clients follow the server even if
    // their own rotation differs.
    NetManager_ServerGotoMap(nMap);
    return ResultOf("Changing to map [%d]", nMap, 1.0);
}

static double NetMaps_GetRandom(int32 nArgs, char** azArgs) {
    // A wrong number of arguments gives -1, as does an n that is not positive.
    return NetworkCommand_ReturnInt(nArgs == 2 ? NetManager_GetRandom(atoi(azArgs[1])) : -1);
}
// The two map lists into the menu's scroll list box being filled (key the map id, text its name),
// as many as the box holds.
static double NetMaps_ListAvailable(int32, char**) {
    int32 nId;
    const char* zName;
    uint32 nKind;
    for (int32 i = 0; !ScrollListBox_IsFull() && Mission_GetEntry(i, &nId, &zName, &nKind); i++)
        if (nKind == NETMAPS_MULT_KIND) ScrollListBox_AddLine(nId, zName, 0);
    return 1;
}
static double NetMaps_ListActive(int32, char**) {
    for (size_t i = 0; i < netmaps.tRotation.size() && !ScrollListBox_IsFull(); i++) {
        const char* zName = NetManager_GetMapName(netmaps.tRotation[i]);
        char zNumber[16];
        snprintf(zNumber, sizeof(zNumber), "%d", netmaps.tRotation[i]);
        // An id without a mission entry can be in the rotation, so its number stands in for the
        // missing name.
        ScrollListBox_AddLine(netmaps.tRotation[i], zName ? zName : zNumber, 0);
    }
    return 1;
}
static double NetMaps_Count(int32, char**) { return NetManager_GetRotationCount(); }
static double NetMaps_Append(int32 nArgs, char** azArgs) {
    // In the list functions for the menu the map id is the second argument, at index 2; the one at
    // index 1 is ignored.
    return nArgs == 3 ? NetManager_AddToRotation(atoi(azArgs[2])) : 0;
}
static double NetMaps_Remove(int32 nArgs, char** azArgs) {
    if (nArgs != 3) return 0;
    // Repeats until no match is left, so an id listed twice disappears entirely. The result is 1
    // even if the map was not listed.
    while (NetManager_RemoveFromRotation(atoi(azArgs[2]))) {
    }
    return 1;
}
static double NetMaps_Clear(int32, char**) {
    NetManager_ClearRotation();
    return 1;
}
static double NetMaps_Up(int32 nArgs, char** azArgs) {
    if (nArgs == 3) NetManager_MoveRotationEntry(atoi(azArgs[2]), 1);
    return 0;
}
static double NetMaps_Down(int32 nArgs, char** azArgs) {
    if (nArgs == 3) NetManager_MoveRotationEntry(atoi(azArgs[2]), 0);
    return 0;
}

#define FP NETWORKCOMMAND_FROM_PLAYERS
#define FS NETWORKCOMMAND_FROM_SERVER
// The second column must match the names in the strings that NetManager_ServerRestartMap and
// NetManager_ServerGotoMap send. Those two commands and gotonext are the ones that also carry FS,
// the flag for calls from the server.
static const NetworkCommandEntry netmaps_atCommands[] = {
    {"activatemap", "NetManager_SetMapActive", "[map id]",
     "On this machine, without 'sv' (or with 'lo'): adds a map to the rotation.", NetMaps_SetActive, FP},
    {"deactivatemap", "NetManager_SetMapInActive", "[map id]",
     "On this machine, without 'sv' (or with 'lo'): removes a map from the rotation.", NetMaps_SetInactive, FP},
    {"listmaps", "NetManager_ListMaps", "", "'sv listmaps' lists the multiplayer maps, those of the rotation ACTIVE.",
     NetMaps_ListMaps, FP},
    {"restartmap", "NetManager_RestartMap", "",
     "'sv restartmap' restarts the current map (the server's consoles, or a player after rcon).", NetMaps_Restart,
     FP | FS},
    {"gotomap", "NetManager_GotoMap", "[map id]",
     "'sv gotomap <id>' changes to a map (the server's consoles, or a player after rcon).", NetMaps_Goto, FP | FS},
    {"gotonext", "NetManager_GotoNext", "",
     "'sv gotonext' changes to the next map of the rotation (the server's consoles, or a player after rcon).",
     NetMaps_GotoNext, FP | FS},
    {nullptr, "NetManager_GetRandom", "[n]", "", NetMaps_GetRandom, 0},
    {nullptr, "NetManager_ListAvailableItems", "", "", NetMaps_ListAvailable, 0},
    {nullptr, "NetManager_ListActiveItems", "", "", NetMaps_ListActive, 0},
    {nullptr, "NetManager_GetActiveMapCount", "", "", NetMaps_Count, 0},
    {nullptr, "NetManager_GetNumberOfMissionsInActiveList", "", "", NetMaps_Count, 0},
    {nullptr, "NetManager_MoveItemToActiveList", "", "", NetMaps_Append, 0},
    {nullptr, "NetManager_MoveItemToAvailableList", "", "", NetMaps_Remove, 0},
    {nullptr, "NetManager_ClearActiveList", "", "", NetMaps_Clear, 0},
    {nullptr, "NetManager_MoveActiveListItemUp", "", "", NetMaps_Up, 0},
    {nullptr, "NetManager_MoveActiveListItemDown", "", "", NetMaps_Down, 0},
};
#undef FP
#undef FS

// Empties the rotation and restarts the random sequence, so maps have to be added after this call.
void NetMaps_Register(void) {
    netmaps.tRotation.clear();
    // Seeded once at program start: machines that went through the same changes agree.
    netmaps.tRandom = RandomState{0xAC387CB3u, 0xDA6E799Du, 0x1C1C8ECBu};
    // The value that holds until the first change or restart; the generator is not stepped here.
    netmaps.nRandomInt = NETMAPS_RANDOM_START;
    Script_RegisterIntVariable("NetManager_RandomInt", &netmaps.nRandomInt);
    NetworkCommand_AddCommands(netmaps_atCommands, (int32)Q_ARRAYSIZE(netmaps_atCommands));
}

// Takes back both registrations but leaves the rotation and the random state as they are; the next
// NetMaps_Register resets them.
void NetMaps_Unregister(void) {
    NetworkCommand_RemoveCommands(netmaps_atCommands, (int32)Q_ARRAYSIZE(netmaps_atCommands));
    Script_UnregisterSymbol("NetManager_RandomInt");
}
