// The network manager task (see netmanager.h): its state, the players, the handlers of the
// manager's own messages and the periodic passes; the receive path and the session live in
// netmanagerreceive.cpp and netmanagersession.cpp. Main thread only.
#include "net/netmanagerinternal.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/app.h"
#include "app/appslots.h"
#include "app/flow.h"
#include "app/timer.h"
#include "base/appcontext.h"
#include "base/qreference.h"
#include "net/consoled.h"
#include "net/gamespy.h"
#include "net/mapcontrol.h"
#include "net/netadmin.h"
#include "net/netcommand.h"
#include "net/netdebug.h"
#include "net/netflow.h"
#include "net/netlobbynatives.h"
#include "net/netloadout.h"
#include "net/netlog.h"
#include "net/netgameitem.h"
#include "net/netgameslots.h"
#include "net/netmaps.h"
#include "net/netmodes.h"
#include "net/netshop.h"
#include "net/radiocom.h"
#include "net/networkserver.h"
#include "net/netservices.h"
#include "net/spybrowser.h"
#include "net/teammanager.h"

// Runs the network manager task and holds the state that its server and client sides share. The
// task's run event leads to NetManager_RunPass, which moves packets in NetManager_RunNetwork and,
// at least 16 ms apart, calls NetManager_PeriodicStep for timers, votes, pings, statistics and the
// lost-server check. Received messages arrive as task events at handlers linked from a code table:
// the server decides and tells the other players, a client takes over what it is told. Players are
// child tasks of the manager and are walked by type. The task type must be registered before the
// task is created.
NetManagerState NetManager_tState;

/*
==============================================================================
CONFIGURATION AND THE SESSION RECORD
==============================================================================
*/
void NetManager_SetMapId(int32 nMapId) { NetManager_tState.nMapId = nMapId; }

static const char* NetManager_Version(void) { return App_GetVersionString(); }

// Rebuilds the session record from the settings and the running game, then writes it to
// aSessionBytes, from which the INIT message copies. Call it before using those bytes, or they
// show the state of an earlier call.
void NetManager_FillSessionInfo(void) {
    NetSession& t = NetManager_tState.tSession;
    const NetConfig& c = NetConfig_tSettings;
    // The precision cuts a longer server name to 63 characters.
    snprintf(t.zName, sizeof(t.zName), "%.63s", c.zServerName);
    snprintf(t.zVersion, sizeof(t.zVersion), "%s", NetManager_Version());
    t.nMapId = NetManager_tState.nMapId;
    // The record tells only that a password is set, not what it is.
    t.isPassword = c.zPassword[0] ? 1 : 0;
    t.nPlayers = (uint8)NetManager_CountClients();
    t.nMaxPlayers = (uint8)c.nMaxPlayers;
    t.nLoading = (uint8)(NetManager_tState.ptServer ? NetManager_tState.ptServer->tLoad.size() : 0);
    // Until the game starts the field is forced to 255; afterwards it is left as it stands in the
    // record.
    if (!NetManager_tState.isGameStarted) t.nObjectives = 255;
    t.nObjTime = c.nObjectiveTime, t.nWarmup = c.nWarmup, t.nSpecMode = c.eSpectateMode, t.nAutoKick = c.nAutoKick;
    t.nSpawnTimer = c.nSpawnTimer, t.nSpawnCost = c.nSpawnCost, t.nSpawnSafeTime = c.nSpawnSafeTimer;
    t.nBombRepos = c.nBombReposTime;
    t.nTeamDamage = (uint8)c.isTeamDamage, t.nAutoBalance = (uint8)c.isAutoBalance;
    t.nForceFirstSpec = (uint8)c.isForceFirstSpec, t.isSniperRifles = (uint8)c.isAllowSniperRifles;
    t.nAlwaysOne = 1;
    // The comma joins both assignments into the one statement that the condition guards. Without a
    // team manager the scores already in the record stay.
    if (NetManager_tState.isGameStarted && TeamManager_Find())
        t.anScore[0] = (uint8)TeamManager_GetScore(0), t.anScore[1] = (uint8)TeamManager_GetScore(1);
    if (MapControl_Find()) MapControl_ToSession(&t);
    t.nServerTime = (int32)Timer_GetTime();
    // Writing comes last, so that the bytes include the fields set above and what MapControl
    // added.
    NetSession_Write(&t, NetManager_tState.aSessionBytes);
}

NetSession* NetManager_GetSession(void) { return &NetManager_tState.tSession; }

/*
==============================================================================
PLAYERS
==============================================================================
*/
NetworkClient* NetManager_GetClient(void) {
    // Null before the manager task exists or while the player type is not registered, so the walks
    // that start here simply find nobody.
    if (!NetManager_tState.ptTask || !NetworkClient_GetTaskType()) return nullptr;
    return (NetworkClient*)QTask_GetFirstChildOfType(NetManager_tState.ptTask, NetworkClient_GetTaskType());
}

NetworkClient* NetManager_GetNextClient(NetworkClient* ptClient) {
    return (NetworkClient*)QTask_GetNextSiblingOfType(&ptClient->tQTask, NetworkClient_GetTaskType());
}

NetworkClient* NetManager_FindClientById(int32 nId) {
    for (NetworkClient* p = NetManager_GetClient(); p; p = NetManager_GetNextClient(p))
        if (p->nNetworkId == nId) return p;
    return nullptr;
}

NetworkClient* NetManager_GetPrevClient(NetworkClient* ptClient) {
    return (NetworkClient*)QTask_GetPrevSiblingOfType(&ptClient->tQTask, NetworkClient_GetTaskType());
}

NetworkClient* NetManager_FindClientByTeam(int32 nTeam) {
    for (NetworkClient* p = NetManager_GetClient(); p; p = NetManager_GetNextClient(p))
        if (p->nTeam == nTeam) return p;
    return nullptr;
}

NetworkClient* NetManager_FindClientByHuman(QTask* ptHuman) {
    // The test of ptHuman stands in the loop condition because a player without a body could
    // otherwise match a null human. A null argument ends in the log line and a null result.
    for (NetworkClient* p = NetManager_GetClient(); ptHuman && p; p = NetManager_GetNextClient(p))
        if (Slots_Call(NetGame_GetSlots()->pfBodyOf, p) == ptHuman) return p;
    // Every human of a multiplayer game is a player's: one that is not is this machine's fault,
    // and the caller goes on without a player.
    NetManager_Log("Matching client not found\n");
    return nullptr;
}

int32 NetManager_GetIdOfHuman(QTask* ptHuman) {
    NetworkClient* p = NetManager_FindClientByHuman(ptHuman);
    return p ? p->nNetworkId : -1;
}

// Puts the own player out of play: marked dead and without a zoom overlay. Nothing happens while
// this machine has no id (negative) or no record for it. NetManager_SettingsHandler relies on this
// when the local player changes teams.
void NetManager_ClearLocalPlayerState(void) {
    NetworkClient* p = NetManager_tState.nLocalId >= 0 ? NetManager_FindClientById(NetManager_tState.nLocalId) : nullptr;
    if (!p) return;
    p->isDead = 1;
    Slots_Call(NetGame_GetSlots()->pfRemoveZoomOverlay, p);
}

// Before a map loads: the bodies go with the old level, the players stay.
void NetManager_RemoveAllClients(void) {
    // Only the references to the bodies are dropped. The client tasks stay linked, so the walk can
    // go on from each of them.
    for (NetworkClient* p = NetManager_GetClient(); p; p = NetManager_GetNextClient(p))
        if (p->ptHumanRef) QReference_DeleteAndClear(&p->ptHumanRef, &QTask_tQTaskRefMemPool);
}

// The first player is fetched anew each time, since the one just deleted can no longer lead to its
// sibling. The loop ends because deletion takes the player out of the manager's children.
void NetManager_DeleteAllClients(void) {
    while (NetworkClient* p = NetManager_GetClient()) QTask_Delete(&p->tQTask);
}

int32 NetManager_CountClients(void) {
    int32 n = 0;
    for (NetworkClient* p = NetManager_GetClient(); p; p = NetManager_GetNextClient(p)) n++;
    return n;
}

// Falls back to the manager's own counters while this machine has no player record, so callers get
// a valid pointer in both cases.
NetPlayerStats* NetManager_GetOwnStats(void) {
    NetworkClient* ptOwn = NetManager_tState.nLocalId >= 0 ? NetManager_FindClientById(NetManager_tState.nLocalId) : nullptr;
    return ptOwn ? &ptOwn->tStats : &NetManager_tState.tManagerStats;
}

NetworkClient* NetManager_CreateClient(const GMCreatePlayer* ptCreate) {
    if (!NetManager_tState.ptTask || !NetworkClient_GetTaskType()) return nullptr;
    // The creation event gets a writable copy, so the caller's record stays as it was.
    GMCreatePlayer tCreate = *ptCreate;
    return (NetworkClient*)QTask_New(NetManager_tState.ptTask, NetworkClient_GetTaskType(), &tCreate, __FILE__, __LINE__);
}


/*
==============================================================================
MESSAGE HANDLERS OF THE MANAGER
==============================================================================
*/
static const uint8* Body(const NetManagerGameMessage* ptMessage) { return ptMessage->pMessage + GAMEMSG_HEAD; }
// The body begins after GAMEMSG_HEAD bytes with the message's four-character code, which
// NetManager_UpdateHandler reads to tell its two messages apart.
static int32 BodyLength(const NetManagerGameMessage* ptMessage) { return ptMessage->nLength - GAMEMSG_HEAD; }

// Sends in the name of the local player. Destination 0 is the server; the last argument is 1 for
// messages that may be lost, such as the ping, and 0 for those that must arrive.
void NetManager_SendBody(const uint8* pBody, int32 nLength, int32 nDestination, int isNonGuaranteed) {
    NetManager_SendMessage(NetManager_tState.nLocalId, pBody, nLength, nDestination, isNonGuaranteed);
}

static int32 NetManager_ChooseTeam(int32 nWanted) { return TeamManager_ChooseTeam(nWanted); }

// Serves both sides. On the server the message is a join: the newcomer's data is corrected, the
// others are told, the newcomer gets the existing players and the session, and only then is the
// record created. On a client the message just creates the player it names.
static void NetManager_CreatePlayerHandler(QTask*, void* pxContext) {
    const NetManagerGameMessage* ptMessage = (const NetManagerGameMessage*)pxContext;
    GMCreatePlayer t;
    if (!GameMsg_Decode(&t, Body(ptMessage), BodyLength(ptMessage))) return;
    // One record per network id: a repeated creation is logged and dropped, and the existing
    // player keeps his state.
    if (NetManager_FindClientById(t.nNetworkId)) {
        if (t.nNetworkId == NetManager_tState.nLocalId)
            NetManager_Logf("Host received create message on self[%d]\n", t.nNetworkId);
        else
            NetManager_Logf("Createplayer: Client already exists[%d]\n", t.nNetworkId);
        return;
    }
    if (NetManager_tState.ptServer) {
        // What the others hear of the new player is what the server decided: its id, its team; a
        // joiner comes in dead and unarmed (its body and weapons come with its first spawn), whatever
        // its own message claims.
        bool isArmed = t.nWeaponInHand != -1 || !t.isDead;
        // An empty weapon slot is -1, so one weapon, some ammunition or a life is enough to set
        // the flag. It decides only about the log line; the fields are overwritten below in either
        // case.
        for (int32 i = 0; i < 13; i++) isArmed = isArmed || t.anWeapons[i] != -1 || t.anAmmo[i] > 0;
        if (isArmed && ptMessage->nSenderId != 0)
            NetManager_Logf("Server: refused [CRPL] from [%d]: weapons or a life in a joining player's creation\n",
                            ptMessage->nSenderId);
        t.nTime = (int32)NetManager_GetNetTime();
        t.isDead = 1, t.nWeaponInHand = -1;
        for (int32 i = 0; i < 13; i++) t.anWeapons[i] = -1, t.anAmmo[i] = 0;
        // The team is settled before encoding, so the other players, the local record and the SETT
        // at the end agree on it.
        t.nTeam = NetManager_ChooseTeam(t.nTeam);
        // Skin 0 and face 1 are the starting outfit and match the nModel and nFace sent in SETT
        // below.
        NetworkClient_ModelName(t.nTeam, 0, 1, t.zModel, (int32)sizeof(t.zModel));
        uint8 a[224];
        GameMsg_Encode(t, GAMEMSG_CODE('C', 'R', 'P', 'L'), a, sizeof(a));
        // The newcomer has no record yet, so this walk meets only the earlier players. Id 0 is the
        // server's own player and needs no message.
        for (NetworkClient* p = NetManager_GetClient(); p; p = NetManager_GetNextClient(p))
            if (p->nNetworkId != 0) NetManager_SendBody(a, sizeof(a), p->nNetworkId, 0);
        // The other direction: the newcomer hears of each player already here, this time including
        // id 0.
        for (NetworkClient* p = NetManager_GetClient(); p; p = NetManager_GetNextClient(p)) NetManager_SendCreate(p, t.nNetworkId, 0);
        // Brings aSessionBytes up to date just before they are copied into INIT.
        NetManager_FillSessionInfo();
        GMInitGameSettings tInit{};
        tInit.nTime = (int32)NetManager_GetNetTime();
        memcpy(tInit.aSession, NetManager_tState.aSessionBytes, GAMEMSG_SESSION_SIZE);
        uint8 aInit[216];
        GameMsg_Encode(tInit, GAMEMSG_CODE('I', 'N', 'I', 'T'), aInit, sizeof(aInit));
        NetManager_SendBody(aInit, sizeof(aInit), t.nNetworkId, 0);
    }
    // Creating the record after the sending keeps the newcomer out of the two walks above.
    NetworkClient* ptClient = NetManager_CreateClient(&t);
    if (!ptClient) return;
    NetManager_Logf("Client[%d][%s] created locally\n", t.nNetworkId, t.zName);
    if (NetManager_tState.ptServer) {
        GMSettings tSett{};
        tSett.nTime = (int32)NetManager_GetNetTime();
        // The newcomer was left out when CRPL was passed on, so this is how he learns the team the
        // server chose, which may differ from the one he asked for.
        tSett.nNetworkId = t.nNetworkId, tSett.nTeam = t.nTeam, tSett.nModel = 0, tSett.nFace = 1;
        snprintf(tSett.zName, sizeof(tSett.zName), "%s", t.zName);
        uint8 a[88];
        GameMsg_Encode(tSett, GAMEMSG_CODE('S', 'E', 'T', 'T'), a, sizeof(a));
        NetManager_SendBody(a, sizeof(a), t.nNetworkId, 0);
    }
}

// Tells one destination that a player is gone. The reason travels as a number, and the receiver
// turns it into text through the removal table.
void NetManager_SendDestroy(int32 nId, uint8 eReason, int32 nDestination) {
    GMDestroyPlayer t{};
    t.nTime = (int32)NetManager_GetNetTime();
    t.nNetworkId = nId, t.eReason = eReason;
    uint8 a[16];
    GameMsg_Encode(t, GAMEMSG_CODE('D', 'E', 'P', 'L'), a, sizeof(a));
    NetManager_SendBody(a, sizeof(a), nDestination, 0);
}

// How a player's removal (the reason in DEPL) is told: the language key that the players see it by
// ("[id][name]" put in), and what the shell hears when it is the own player's ("the server at
// <address> " before it).
struct NetManagerRemoval {
    const char* zKey;
    const char* zShell;
};
// The reason number is the index, so the order of the rows is part of the message format: reason 1
// is "mp/left" and reason 4 "mp/idling". A new reason belongs at the end.
static const NetManagerRemoval netmanager_atRemovals[] = {
    {"mp/kicked", "kicked the player"},
    {"mp/left", "removed the player"},
    {"mp/lost", "lost the connection to the player"},
    {"mp/shutdown", "shut down"},
    {"mp/idling", "removed the player for idling"},
};
static const NetManagerRemoval netmanager_tUnknownRemoval = {"mp/goneunknown", "removed the player"};

static const NetManagerRemoval* NetManager_Removal(int32 eReason) {
    // The cast to unsigned catches negative reasons with the same comparison: -1 becomes
    // 4294967295 and gets the unknown entry.
    if ((uint32)eReason >= Q_ARRAYSIZE(netmanager_atRemovals)) return &netmanager_tUnknownRemoval;
    return &netmanager_atRemovals[eReason];
}

// On the server the removal is first passed on to the other players, then carried out locally; a
// client only does the local part. The removed player is among those told, because his record
// still exists during the walk.
static void NetManager_DestroyPlayerHandler(QTask*, void* pxContext) {
    const NetManagerGameMessage* ptMessage = (const NetManagerGameMessage*)pxContext;
    GMDestroyPlayer t;
    if (!GameMsg_Decode(&t, Body(ptMessage), BodyLength(ptMessage))) return;
    if (NetManager_tState.ptServer) {
        Server_FreeClientDR(t.nNetworkId);
        NetManager_ClearVotesFor(t.nNetworkId);
        for (NetworkClient* p = NetManager_GetClient(); p; p = NetManager_GetNextClient(p))
            if (p->nNetworkId != 0) NetManager_SendDestroy(t.nNetworkId, t.eReason, p->nNetworkId);
        NetManager_RunNetwork();
        NetManager_RunNetwork();
    }
    // The player is looked up only after the network passes, since a pointer taken before them
    // could refer to a player deleted while they ran.
    NetworkClient* ptClient = NetManager_FindClientById(t.nNetworkId);
    if (!ptClient) {
        NetManager_Logf("NetManager:DestroyPlayerHandler: No client found for [%d]\n", t.nNetworkId);
        return;
    }
    // Sized like zOwnRemoved, so the copy below loses nothing. The text is built now because the
    // name goes away with the record.
    char zGone[sizeof(NetManager_tState.zOwnRemoved)];
    snprintf(zGone, sizeof(zGone), "[%d][%s]", t.nNetworkId, ptClient->zName);
    NetManager_Logf("%s %s\n", NetManager_Removal(t.eReason)->zKey, zGone);
    char zLine[256];
    NetworkClient_FormatText(NetManager_Removal(t.eReason)->zKey, zLine, sizeof(zLine), zGone, nullptr);
    Slots_Call(NetGame_GetSlots()->pfScroll, (const char*)zLine);
    // The server removed this machine's player: the session is over, and the reason is what the
    // player is told when it ends (the lost-server check).
    if (!NetManager_tState.ptServer && t.nNetworkId == NetManager_tState.nLocalId) {
        // Kept for NetManager_CheckServer, which finds the own player missing at its next check
        // and ends the session with this reason.
        NetManager_tState.eOwnRemoval = t.eReason;
        snprintf(NetManager_tState.zOwnRemoved, sizeof(NetManager_tState.zOwnRemoved), "%s", zGone);
    }
    // Deletion comes last, since the lines above still read the player's name.
    QTask_Delete(&ptClient->tQTask);
}

static void NetManager_InitHandler(QTask*, void* pxContext) {
    const NetManagerGameMessage* ptMessage = (const NetManagerGameMessage*)pxContext;
    GMInitGameSettings t;
    // The server is the source of these settings and ignores them; only a client takes them over.
    if (NetManager_tState.ptServer || !GameMsg_Decode(&t, Body(ptMessage), BodyLength(ptMessage))) return;
    // The record has to be read first, because the map control, the mission and the scores below
    // are all set from it.
    NetSession_Read(&NetManager_tState.tSession, t.aSession, GAMEMSG_SESSION_SIZE);
    const NetSession& s = NetManager_tState.tSession;
    MapControl_FromSession(&s);
    // The game as it stands: the mission's objectives and the team scores.
    Slots_Call(NetGame_GetSlots()->pfApplySessionMission, &s);
    TeamManager_SetScore(0, s.anScore[0]);
    TeamManager_SetScore(1, s.anScore[1]);
    if (NetworkClient* p = NetManager_FindClientById(NetManager_tState.nLocalId))
        Slots_Call(NetGame_GetSlots()->pfRemoveZoomOverlay, p);
    NetManager_Log("Received initial game settings\n");
}

// Takes over a player's name, team, skin and face. The checks come before the first assignment, so
// a refused message leaves the player as he was.
static void NetManager_SettingsHandler(QTask*, void* pxContext) {
    const NetManagerGameMessage* ptMessage = (const NetManagerGameMessage*)pxContext;
    GMSettings t;
    if (!GameMsg_Decode(&t, Body(ptMessage), BodyLength(ptMessage))) return;
    // On the server a player's settings are his own only (the network server logs the others).
    if (NetManager_tState.ptServer && ptMessage->nSenderId != 0 && ptMessage->nSenderId != t.nNetworkId) return;
    NetworkClient* p = NetManager_FindClientById(t.nNetworkId);
    if (!p) return;
    // A team from the network that is no team changes nothing, nor a skin or face outside its table.
    if (!TeamManager_IsValidTeam(t.nTeam)) {
        NetManager_Logf("Unknown team, teamID=%d, player name=%s\n", t.nTeam, p->zName);
        return;
    }
    if (!NetworkClient_IsSettingsValid(&t)) {
        NetManager_Logf("Settings out of range, skin=%d, face=%d, player name=%s\n", t.nModel, t.nFace, p->zName);
        return;
    }
    // The local player who changes teams starts over out of play.
    if (NetworkClient_IsLocal(p) && p->nTeam != t.nTeam) NetManager_ClearLocalPlayerState();
    // The comparison above needs the old team, so the fields are overwritten only after it.
    p->nTeam = t.nTeam, p->nModel = t.nModel, p->nFace = t.nFace;
    snprintf(p->zName, sizeof(p->zName), "%s", t.zName);
    // The model name is worked out here from the numbers; the message does not supply it.
    NetworkClient_ModelName(t.nTeam, t.nModel, t.nFace, p->zModel, (int32)sizeof(p->zModel));
    // Every machine's copy of the body carries the knife and the (new) team's pistol alone.
    NetworkClient_GiveStartWeapons(p, 1);
}

static void NetManager_TeamScoreHandler(QTask*, void* pxContext) {
    const NetManagerGameMessage* ptMessage = (const NetManagerGameMessage*)pxContext;
    GMTeamScore t;
    if (NetManager_tState.ptServer || !GameMsg_Decode(&t, Body(ptMessage), BodyLength(ptMessage))) return;
    // The scores are kept twice, as bytes in the session record and as given in TeamManager. Both
    // are set here so that they agree.
    NetManager_tState.tSession.anScore[0] = (uint8)t.anScore[0];
    NetManager_tState.tSession.anScore[1] = (uint8)t.anScore[1];
    NetManager_tState.tSession.nRounds = (uint8)t.nRounds;
    NetManager_tState.tSession.nRoundEnd = t.nRoundEnd;
    MapControl_FromTeamScores(&t);
    TeamManager_SetScore(0, t.anScore[0]);
    TeamManager_SetScore(1, t.anScore[1]);
    NetManager_tState.tSession.nWarmup = t.nWarmup;
    NetManager_tState.tSession.nObjTime = t.nObjectiveTime;
}

// A player's position update shows that it is playing (the idle check's input time).
// HNUP and ZNUP: each entry goes to the record of the player it names (the local player's own
// entries are never applied to him).
static void NetManager_UpdateHandler(QTask*, void* pxContext) {
    const NetManagerGameMessage* ptMessage = (const NetManagerGameMessage*)pxContext;
    NetworkClient* p = NetManager_FindClientById(ptMessage->nSenderId);
    // Id 0 is left out, as it is in NetManager_KickIdle, which reads this time.
    if (p && ptMessage->nSenderId != 0) p->nLastInput = Timer_GetTime();
    // Allocated by hand, so entries are skipped with continue; a return from inside the loop would
    // miss the delete at the end.
    GMUpdate* pt = new GMUpdate;
    if (GameMsg_Decode(pt, Body(ptMessage), BodyLength(ptMessage))) {
        const bool isZ = GameMsg_GetCode(Body(ptMessage)) == GAMEMSG_CODE('Z', 'N', 'U', 'P');
        for (int32 i = 0; i < pt->nCount; i++) {
            const GMHumanEntry& e = pt->atEntries[i];
            if (e.nNetworkId == NetManager_GetLocalId()) {
                NetManager_Log(isZ ? "Received pos Zupdate to local player\n" : "Received pos update to local player\n");
                continue;
            }
            NetworkClient* ptOwner = NetManager_FindClientById(e.nNetworkId);
            if (!ptOwner) {
                // An unknown player in ZNUP is passed over without a line; only HNUP reports it.
                if (!isZ) NetManager_Logf("Received pos update from server on unknown player[%d]\n", e.nNetworkId);
                continue;
            }
            // A player's own entry on the server: no farther than a body travels.
            if (NetManager_tState.ptServer && ptMessage->nSenderId != 0 && !Server_IsEntryPlausible(ptOwner, &e)) continue;
            NetworkClient_ReceiveHumanEntry(ptOwner, pt->nTime, &e);
        }
    }
    delete pt;
}

static void NetManager_StatsHandler(QTask*, void* pxContext) {
    const NetManagerGameMessage* ptMessage = (const NetManagerGameMessage*)pxContext;
    GMStats* pt = new GMStats;
    // The sender comes from the transport, not from the message body, so a body cannot speak for
    // someone else.
    if (GameMsg_Decode(pt, Body(ptMessage), BodyLength(ptMessage))) NetManager_HandleStats(pt, ptMessage->nSenderId);
    delete pt;
}

// LIST: remote evaluation, text lists and account updates, from the sender the transport knows.
static void NetManager_ListHandler(QTask*, void* pxContext) {
    const NetManagerGameMessage* ptMessage = (const NetManagerGameMessage*)pxContext;
    GMList* pt = new GMList;
    if (GameMsg_Decode(pt, Body(ptMessage), BodyLength(ptMessage))) NetworkCommand_Dispatch(pt, ptMessage->nSenderId, 0);
    delete pt;
}

/*
==============================================================================
PASSES
==============================================================================
*/
void NetManager_RunNetwork(void) {
    int64 nNow = Timer_GetTime();
    // At most one pass per millisecond: a second call within the same one returns without doing
    // anything. A negative nLastPass means that there has been no pass yet.
    if (NetManager_tState.nLastPass >= 0 && nNow - NetManager_tState.nLastPass < 1) return;
    // Longer gaps are normal while buffering. A gap of 350 ms is logged outside buffering but not
    // during it, and the line is the only consequence.
    int64 nLimit = NetManager_IsBuffering() ? 1000 : 200;
    if (NetManager_tState.nLastPass >= 0 && nNow - NetManager_tState.nLastPass > nLimit)
        NetManager_Logf(NetManager_IsBuffering() ? "Late network (> %dms): %dms\n" : "Late network(> %dms): %dms\n",
                        (int32)nLimit, (int32)(nNow - NetManager_tState.nLastPass));
    NetManager_tState.nLastPass = nNow;
    if (NetManager_tState.ptServer) {
        int32 nRead = Network_ServerReceive(NetManager_tState.ptServer);
        if (nRead > 60) NetManager_Logf("High input: %d packets\n", nRead);
        NetworkServer* ptNetServer = Server_Get();
        // Updates are held back during buffering and interrupt passes, while receiving still goes
        // on.
        if (ptNetServer && !NetManager_IsBuffering() && !NetManager_tState.isInterrupt) Server_SendUpdates(ptNetServer);
    } else if (NetManager_tState.ptClient) {
        Network_RunClient(NetManager_tState.ptClient);
    }
    if (NetManager_GetContext()) {
        // Draining comes before the send queues, so what the handlers put there can leave in the
        // same pass.
        NetManager_DrainReceiveBuffer();
        Network_HandleSendQueues(NetManager_GetContext());
    }
}

// One network pass from outside the task's own step. Buffering and the interrupt flag are set just
// for its duration, which makes NetManager_RunNetwork take in traffic without sending updates. The
// buffering test at the top also keeps the function from nesting. Push and pop must stay paired.
void NetManager_RunNetworkInterrupt(void) {
    if (NetManager_GetNetworkMode() != 1 || !NetManager_GetContext() || NetManager_IsBuffering()) return;
    NetManager_PushBuffering(1);
    NetManager_tState.isInterrupt = 1;
    NetManager_RunNetwork();
    NetManager_tState.isInterrupt = 0;
    NetManager_PopBuffering();
}

// Writes the key itself to the log, untranslated, with its number.
static void NetManager_Show(const char* zKey, int32 nValue) { NetManager_Logf("%s [%d]\n", zKey, nValue); }

// Lost-server detection (client).
static void NetManager_CheckServer(void) {
    int64 nNow = Timer_GetTime();
    const NetConfig& c = NetConfig_tSettings;
    NetworkContext* ptClient = NetManager_tState.ptClient;
    if (ptClient->nQuitsReceived == 1) NetManager_Show("mp/QUIT_SIGNAL", 1);
    bool isLost = false;
    // Measured from the last data received; NetManager_CreateHandler sets that time too, so the
    // count does not begin at zero.
    int64 nSilence = nNow - NetManager_tState.nLastReceived;
    // From 20 s after the game start the shorter watch with nIdleMax and warnings applies; before
    // that, as during joining, the plain time-out below does.
    if (NetManager_tState.isGameStarted && NetManager_tState.nGameStart >= 0 && nNow - NetManager_tState.nGameStart > 20000) {
        bool isSilent = nSilence > c.nIdleMax && nNow - NetManager_tState.nLastPass < 2 * (int64)c.nIdleMax;
        if (isSilent) {
            NetManager_Logf("NetManager: No server response.idlemax=%d, idlenow=%d, warn=%d\n", c.nIdleMax,
                            (int32)nSilence, NetManager_tState.nWarnings);
            NetManager_tState.nWarnings++;
            NetManager_Show("mp/NO_SERVER_DATA", c.nIdleMax / 1000);
            // Two silent checks in a row are needed. The checks come more than 2 s apart, so a
            // single gap only warns, and a check that finds recent data sets the count back to 0.
            isLost = NetManager_tState.nWarnings >= 2;
        } else {
            NetManager_tState.nWarnings = 0;
        }
    } else {
        // nTimeOut is in seconds. With 30, the silence must exceed 30000 ms and this machine's own
        // last pass must be less than 15000 ms old.
        isLost = nSilence > (int64)c.nTimeOut * 1000 && nNow - NetManager_tState.nLastPass < (int64)c.nTimeOut * 500;
    }
    // The session ends without the player: what he is shown (a key, a text put in) and what the
    // shell is told.
    char zServer[32], zText[sizeof(NetManager_tState.zOwnRemoved)] = "", zReason[160];
    NetManager_FormatServerAddress(zServer, sizeof(zServer));
    // The key doubles as the flag that the session is over. The first matching case wins: silence,
    // then the missing own player, then the quit signals. Each case that sets the key also fills
    // zReason.
    const char* zKey = nullptr;
    int32 nSilent = (int32)(nSilence / 1000);
    if (isLost) {
        NetManager_Show("mp/NO_INCOMING_DATA", nSilent);
        zKey = "mp/NO_INCOMING_DATA";
        snprintf(zReason, sizeof(zReason), "no data came from the server at %s for %d s", zServer, nSilent);
    } else if (NetManager_tState.nLocalId > 0 && !NetManager_FindClientById(NetManager_tState.nLocalId)) {
        NetManager_Show("mp/lost", NetManager_tState.nLocalId);
        if (NetManager_tState.eOwnRemoval >= 0) {
            // The server said why it removed the player: that is what the player reads.
            zKey = NetManager_Removal(NetManager_tState.eOwnRemoval)->zKey;
            snprintf(zText, sizeof(zText), "%s", NetManager_tState.zOwnRemoved);
            snprintf(zReason, sizeof(zReason), "the server at %s %s", zServer,
                     NetManager_Removal(NetManager_tState.eOwnRemoval)->zShell);
        } else {
            zKey = "mp/lost";
            snprintf(zText, sizeof(zText), "[%d]", NetManager_tState.nLocalId);
            snprintf(zReason, sizeof(zReason), "the connection to the server at %s was lost", zServer);
        }
    } else if (ptClient->nQuitsReceived >= 2) {
        NetManager_Log("Received >= 2 QUIT signals from server\n");
        NetManager_Show("mp/NO_INCOMING_DATA", nSilent);
        zKey = "mp/NO_INCOMING_DATA";
        snprintf(zReason, sizeof(zReason), "the server at %s no longer knows the player", zServer);
    }
    if (!zKey) return;
    // An empty text is passed as null, so the key is shown without anything put in. The session
    // may be gone after this call, which is why the caller looks at ptClient again.
    NetFlow_EndSession(zKey, zText[0] ? zText : nullptr, zReason);
}

// Idle kick (server, every 10 s): the first player without input for longer than the limit.
static void NetManager_KickIdle(void) {
    int32 nLimit = NetConfig_tSettings.nAutoKick;
    // A limit below 1 turns the idle kick off; 1 to 29 are raised to 30. A setting of 5 thus kicks
    // after 30000 ms without input.
    if (nLimit < 1) return;
    if (nLimit < 30) nLimit = 30;
    int64 nNow = Timer_GetTime();
    for (NetworkClient* p = NetManager_GetClient(); p; p = NetManager_GetNextClient(p)) {
        // Id 0 is the server's own player and is not kicked.
        if (p->nNetworkId == 0 || nNow - p->nLastInput <= (int64)nLimit * 1000) continue;
        // A dead player or one still choosing where to spawn is not idling.
        if (!Slots_Call(NetGame_GetSlots()->pfIsAlive, p) || !Slots_Call(NetGame_GetSlots()->pfIsInWorld, p)) continue;
        NetManager_Logf("NetManager: Idle Client[%d]\n", p->nNetworkId);
        NetManager_KickPlayer(p->nNetworkId, NETMANAGER_IDLING);
        // The kick may delete the player the walk stands on, so it ends here; another idle player
        // waits for the next round about 10 s later.
        return;
    }
}

// Ids held by the transport for three minutes without a player are given back.
static void NetManager_RecoverStaleIds(void) {
    // Times before this moment are older than 180000 ms, the three minutes.
    int64 nBefore = Timer_GetTime() - 180000;
    for (int32 i = 1; i < NETWORK_MAX_IDS; i++) {
        // Two kinds of id are skipped: one that has a player, and one for which the transport
        // knows no address.
        if (NetManager_FindClientById(i) || !Network_GetAddressOfId(NetManager_tState.ptServer, i)) continue;
        for (const NetworkIdEntry& t : NetManager_tState.ptServer->tIds) {
            // A younger entry is left alone, since its player may still be on the way to being
            // created.
            if (t.nId != i || t.nTimeAdded >= nBefore) continue;
            Network_RemoveId(NetManager_tState.ptServer, i);
            // The id is offered for reuse only after the transport has dropped it, so a newcomer
            // cannot get one still tied to an old address.
            Server_PushFreeNID(i);
            // Removing the id changes the list being walked, so the loop must not take another
            // step.
            break;
        }
    }
}

// The work between network passes. Each timer stores its own last time, so the 10, 25 and 30 s
// jobs run independently. Two calls in it may end the session or the manager, and the state is
// looked at again after each.
static void NetManager_PeriodicStep(void) {
    // A leave is a session's: one asked for with no session running leaves nothing.
    if (NetManager_tState.isLeaveRequested && !NetManager_GetContext()) NetManager_tState.isLeaveRequested = 0;
    if (NetManager_tState.isLeaveRequested) {
        // Cleared before leaving, so that a step reached while the session closes does not leave a
        // second time.
        NetManager_tState.isLeaveRequested = 0;
        NetManager_LeaveGame();
        NetManager_Quit();
        return;
    }
    int64 nNow = Timer_GetTime();
    Network_GetSendRate(500);
    Network_GetReceiveRate(500);
    // The time is stored as now, not as the old time plus 10 s, so after a stall the job runs once
    // and does not catch up.
    if (nNow - NetManager_tState.n10s > 10000) {
        NetManager_tState.n10s = nNow;
        NetManager_tState.nAnnounces = 0;
        if (NetManager_tState.ptServer) {
            NetManager_KickIdle();
            NetManager_CapBandwidths(NetConfig_tSettings.nBandwidth);
            NetManager_RecoverStaleIds();
        }
    }
    if (nNow - NetManager_tState.n30s > 30000) {
        NetManager_tState.n30s = nNow;
        NetManager_LogPlayers();
    }
    if (nNow - NetManager_tState.n25s > 25000) {
        NetManager_tState.n25s = nNow;
        Network_PrintStatistics(NetManager_Log);
        // Traffic control waits until the game has run for 20 s, and a game not started (-1) is
        // left out.
        if (NetManager_tState.nGameStart >= 0 && nNow - NetManager_tState.nGameStart > 20000) NetManager_TrafficControl();
        // Clearing comes last, so each printout covers the stretch since the one before, about 25
        // s.
        Network_ClearStatistics();
    }
    if (NetManager_tState.ptServer) {
        NetManager_RunVoteCount();
        MapControl_SendScoresIfDue();
    }
    NetDebug_Clear();
    NetModes_PeriodicStep(NetManager_tState.isGameStarted);
    NetManager_SendSettings();
    // The task is remembered because a child's run event may delete the manager, whose delete
    // handler sets ptTask to null. The step then stops, as the rest works on a session that no
    // longer exists.
    QTask* ptTask = NetManager_tState.ptTask;
    QTask_TriggerOptionalEventOnEachChildNoContext(ptTask, QTASK_EVENT_RUN);
    if (NetManager_tState.ptTask != ptTask) return;
    NetDebug_PrintStatistics();
    NetManager_ClosePeriod(NetManager_GetCounters(0), NetManager_Log);
    NetManager_ClosePeriod(NetManager_GetCounters(1), NetManager_Log);
    // The id is -1 after creation, so a client without an id of its own is not checked yet.
    if (NetManager_tState.ptClient && NetManager_tState.nLocalId > 0 && nNow - NetManager_tState.nLastLostCheck > 2000) {
        NetManager_tState.nLastLostCheck = nNow;
        NetManager_CheckServer();
        // The check may have ended the session; without a client there is nobody to ping.
        if (!NetManager_tState.ptClient) return;
    }
    if (NetManager_tState.ptServer) {
        // The server sends the statistics of the game, whereas a client below sends a ping and its
        // own.
        NetManager_SendStats();
    } else if (NetManager_tState.ptClient && NetManager_tState.nLocalId > 0) {
        if (nNow - NetManager_tState.nLastPing > 3000) {
            NetManager_tState.nLastPing = nNow;
            GMPing t{};
            // The time is this machine's own clock, not the network time other messages carry.
            t.nTime = (int32)nNow;
            uint8 a[8];
            GameMsg_Encode(t, GAMEMSG_CODE('P', 'I', 'N', 'G'), a, sizeof(a));
            // Sent without guarantee: a lost ping is made up for by the next one about 3 s later.
            NetManager_SendBody(a, sizeof(a), 0, 1);
        }
        // Once per 60th tick, however many periodic steps fall in that tick.
        int32 nTicks = Flow_GetTicks();
        if (nTicks % 60 == 0 && nTicks != NetManager_tState.nLastStatsTick) {
            NetManager_tState.nLastStatsTick = nTicks;
            NetManager_SendOwnStats();
        }
    }
}

static void NetManager_RunHandler(QTask*) {
    SpyBrowser_Poll();  // the join menu searches outside a multiplayer game
    // Mode 1 is a running network game. In other modes only the search above has work to do.
    if (NetManager_GetNetworkMode() != 1) return;
    NetManager_RunPass();
}

// Traffic is taken in first, so the periodic step works on fresh state, and a second pass then
// carries out what the step queued. During buffering only the first pass runs.
void NetManager_RunPass(void) {
    NetManager_tState.isInterrupt = 0;
    NetManager_RunNetwork();
    if (NetManager_IsBuffering()) return;
    int64 nNow = Timer_GetTime();
    // At 16 ms the step runs about 60 times a second at most; a negative time lets the first one
    // through at once.
    if (NetManager_tState.nLastPeriodic < 0 || nNow - NetManager_tState.nLastPeriodic >= 16) {
        NetManager_tState.nLastPeriodic = nNow;
        NetManager_PeriodicStep();
        NetManager_tState.isInterrupt = 0;
        // If the step took less than a millisecond this call returns at once, and the queued
        // messages wait for the next pass.
        NetManager_RunNetwork();
    }
}

static void NetManager_CreateHandler(QTask* ptQTask, void*) {
    // Stored first, because the player walks and the creation of child tasks depend on it.
    NetManager_tState.ptTask = ptQTask;
    NetManager_tState.isInterrupt = 0;
    NetManager_Logf("ZUL2 v.%s GMT %d\n", NetManager_Version(), (int32)Timer_GetTime());
    Network_StartSockLib();
    // -1 stands for an empty stack of buffering states, the counterpart of the push and pop calls.
    NetManager_tState.nBufferTop = -1;
    NetManager_tState.isLeaveRequested = 0;
    NetManager_tState.nLocalId = -1;
    NetManager_tState.nServerSequence = -1;
    NetManager_tState.nLastReceived = Timer_GetTime();
    // -1 means not run yet, which lets the first pass and the first step through without measuring
    // a gap.
    NetManager_tState.nLastPeriodic = NetManager_tState.nLastPass = -1;
    // Starting these from now makes each job wait a full interval before its first run.
    NetManager_tState.n10s = NetManager_tState.n25s = NetManager_tState.n30s = NetManager_tState.nLastLostCheck = Timer_GetTime();
    NetManager_tState.nLastPing = 0;
    NetManager_tState.nGameStart = -1;
    NetManager_tState.nSelected = -1;
    NetManager_tState.eOwnRemoval = -1;
    NetManager_tState.zOwnRemoved[0] = 0;
    // The map may have been chosen through NetManager_SetMapId before the task existed, so it is
    // taken over here and not reset.
    NetManager_tState.tSession.nMapId = NetManager_tState.nMapId;
    Network_ClearStatistics();
    NetManager_ResetCounters(NetManager_GetCounters(0));
    NetManager_ResetCounters(NetManager_GetCounters(1));
    NetManager_ResetClock();
    NetManager_ResetSpeedHackRing();
    NetManager_tState.eLocalMode = -1;
    MapControl_New(ptQTask);
    // These three helpers are created only when their task type has been registered; without it
    // the manager runs on without them. As children they go away with the manager.
    if (NetworkGameItem_GetTaskType()) QTask_New(ptQTask, NetworkGameItem_GetTaskType(), nullptr, __FILE__, __LINE__);
    if (RadioCom_GetTaskType()) QTask_New(ptQTask, RadioCom_GetTaskType(), nullptr, __FILE__, __LINE__);
    if (Netshop_GetTaskType()) QTask_New(ptQTask, Netshop_GetTaskType(), nullptr, __FILE__, __LINE__);
    // A server started for a map plays it first.
    if ((AppContext_IsServer() || AppContext_IsDedicatedServer()) && NetManager_tState.nMapId > 0 &&
        NetManager_GetRotationEntry(0) != NetManager_tState.nMapId) {
        // Taken out before it is put first, so that the map moves to the front instead of standing
        // in the rotation twice.
        NetManager_RemoveFromRotation(NetManager_tState.nMapId);
        NetManager_PutFirstInRotation(NetManager_tState.nMapId);
    }
    TeamManager_New(ptQTask);
    SpyBrowser_Open();
}

static void NetManager_DeleteHandler(QTask*) {
    SpyBrowser_Close();
    NetManager_ResetSession();
    Network_CloseSockLib();
    NetManager_ClearBuffer();
    // Cleared last, because resetting the session still needs the task to find its players. From
    // here on NetManager_GetClient returns null.
    NetManager_tState.ptTask = nullptr;
}

/*
==============================================================================
REGISTRATION
==============================================================================
*/
struct NetManagerHandler {
    uint32 nCode;
    QTaskEventHandler pfHandler;
};

// Which handler answers which message. HNUP and ZNUP share one, which tells them apart by the
// code. A row takes effect only if its code is among the first NETMANAGER_OWN_CODES messages,
// since registration looks no further.
static const NetManagerHandler netmanager_atHandlers[] = {
    {GAMEMSG_CODE('C', 'R', 'P', 'L'), NetManager_CreatePlayerHandler},
    {GAMEMSG_CODE('D', 'E', 'P', 'L'), NetManager_DestroyPlayerHandler},
    {GAMEMSG_CODE('I', 'N', 'I', 'T'), NetManager_InitHandler},
    {GAMEMSG_CODE('S', 'E', 'T', 'T'), NetManager_SettingsHandler},
    {GAMEMSG_CODE('T', 'S', 'C', 'R'), NetManager_TeamScoreHandler},
    {GAMEMSG_CODE('H', 'N', 'U', 'P'), NetManager_UpdateHandler},
    {GAMEMSG_CODE('Z', 'N', 'U', 'P'), NetManager_UpdateHandler},
    {GAMEMSG_CODE('S', 'T', 'A', 'T'), NetManager_StatsHandler},
    {GAMEMSG_CODE('L', 'I', 'S', 'T'), NetManager_ListHandler},
};

static int NetManager_IsClientMachine(void) { return NetManager_tState.ptClient != nullptr; }
static int NetManager_IsRconPlayer(int32 nId) {
    NetworkClient* p = NetManager_FindClientById(nId);
    // An id without a player counts as not authenticated.
    return p && p->isRcon;
}
// What the settings need of the session: who asks, whether it may, and where results go.
// A line of "networkconfig.cfg": the map rotation as the file's writer puts it ("lo activatemap 5")
// runs as the console runs it (the word names no script function, so the settings module alone
// would drop it and a server would lose its rotation at its next start); every other line is read
// by the settings module.
static void NetManager_ParseConfigLine(const char* zLine) {
    if (NetworkCommand_IsCommandLine(zLine)) NetworkCommand_ParseConfigLine(zLine);
    else NetConfig_ParseSettingLine(zLine);
}

// Filled once during static initialisation. The same object is handed over at installation and at
// removal, so it has to live for the whole program.
static const NetConfigSlots netmanager_tNetConfigSlots = [] {
    NetConfigSlots t{};
    t.pfParseConfigLine = NetManager_ParseConfigLine;
    t.pfGetCaller = NetworkCommand_GetCaller;
    t.pfIsClient = NetManager_IsClientMachine;
    t.pfIsAuthenticated = NetManager_IsRconPlayer;
    t.pfSetResultText = NetworkCommand_SetResultText;
    t.pfSetLocalBandwidth = NetManager_SetLocalBandwidth;
    t.pfWriteMapList = NetConfig_WriteMapList;
    return t;
}();

void NetManager_RegisterTaskType(void) {
    NetManager_tState.nMapId = 0;
    // The task itself is a bare QTask, as the state lives in NetManager_tState; two manager tasks
    // would therefore share and overwrite it. The type comes first because the events below are
    // created for it.
    NetManager_tState.eType = QTaskType_New("NetManager", (int32)sizeof(QTask), QTask_GetBaseType(), 0, 0);
    static const QTaskHandlerRow atManager[] = {
        {QTASK_EVENT_CREATE, NetManager_CreateHandler},
        {QTASK_EVENT_RUN, NetManager_RunHandler},
        {QTASK_EVENT_DELETE, NetManager_DeleteHandler},
    };
    QTASK_LINK_HANDLERS(NetManager_tState.eType, atManager);
    for (int32 i = 0; i < NETMANAGER_OWN_CODES; i++) {
        const GameMessageInfo* ptInfo = GameMsg_Get(i);
        // Each own code gets an event and an entry in the message registry, even when no handler
        // row matches; such a message is then known but not answered here.
        NetManager_tState.anEvents[i] = QTask_NewQTaskEvent(NetManager_tState.eType, ptInfo->zEvent);
        NetManager_RegisterGameMessage(ptInfo->nCode, NetManager_tState.anEvents[i]);
        for (const NetManagerHandler& t : netmanager_atHandlers)
            if (t.nCode == ptInfo->nCode)
                QTask_LinkQTaskEventHandler(NetManager_tState.eType, NetManager_tState.anEvents[i], t.pfHandler, __FILE__, __LINE__);
    }
    NetAdmin_Register();
    NetMaps_Register();
    Lobby_RegisterNatives();
    TeamManager_RegisterCommands();
    NetManager_RegisterBandwidthCommands();
    NetConfig_InstallSlots(&netmanager_tNetConfigSlots);
    NetServices_ProvideSlots();
    NetLog_Open();
    // The forwarder is set after the log is open, and NetManager_UnregisterTaskType removes it
    // before closing the log.
    NetLog_SetForwarder(NetManager_ForwardLog);
}

// Undoes the registration in exactly the reverse order, so that each part goes before those it was
// built on. A step added to one function needs its counterpart at the mirrored place in the other.
void NetManager_UnregisterTaskType(void) {
    NetLog_SetForwarder(nullptr);
    NetLog_Close();
    NetServices_WithdrawSlots();
    NetConfig_RemoveSlots(&netmanager_tNetConfigSlots);
    NetManager_UnregisterBandwidthCommands();
    TeamManager_UnregisterCommands();
    Lobby_UnregisterNatives();
    NetMaps_Unregister();
    NetAdmin_Unregister();
    for (int32 i = 0; i < NETMANAGER_OWN_CODES; i++) {
        // The code leaves the registry before its event is deleted, so a message cannot be matched
        // to an event that no longer exists.
        NetManager_UnregisterGameMessage(GameMsg_Get(i)->nCode);
        QTask_DeleteEvent(NetManager_tState.anEvents[i]);
    }
    QTaskType_Delete(NetManager_tState.eType);
}
