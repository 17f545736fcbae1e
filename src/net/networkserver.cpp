// The network server task (see netserver.h): the id pool, the relays and decisions of the
// messages players send, the position updates and the connection checks. A client's message is
// judged by the sender the transport knows; what it may not do is logged and dropped, and what the
// server decides it sends from id 0 to itself so that every machine runs the same handler.
#include "net/networkserver.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/flow.h"
#include "app/timer.h"
#include "game/options/language.h"
#include "game/options/netconfig.h"
#include "net/netgameitem.h"
#include "net/netgameslots.h"
#include "net/nethandlerrows.h"
#include "net/netlog.h"
#include "net/netmanager.h"

// Runs the server's side of a game as one task under the network manager. Server_RegisterTaskType
// links message handlers by event name, plus a run handler for the timed checks. A handler that
// judges a message decodes it, looks up the sender's client record and asks the game through the
// slot table behind Game(), then relays the body or sends one built from server data. Handlers
// share the free id pool in the task, and the last positions and timed use starts held per network
// id. The type must be registered before Server_New, and Server_InitPool fills the pool that
// creation leaves empty.
SLOTS_DEFINE(NetGame, NetGameSlots, NETGAME_SLOTS)

static uint16 netserver_eType;
static const NetGameSlots* Game(void) { return NetGame_GetSlots(); }

uint16 Server_GetTaskType(void) { return netserver_eType; }

NetworkServer* Server_Get(void) {
    // The type is 0 before registration and after unregistration, so a lookup then gives null
    // instead of searching for type 0. The pool functions below test for that null.
    if (!netserver_eType || !NetManager_Get()) return nullptr;
    return (NetworkServer*)QTask_GetFirstChildOfType(NetManager_Get(), netserver_eType);
}

NetworkServer* Server_New(QTask* ptManager) {
    // The task becomes a child of the manager, which is where Server_Get looks for it. Null comes
    // back when the type is not registered or there is no manager.
    if (!netserver_eType || !ptManager) return nullptr;
    return (NetworkServer*)QTask_New(ptManager, netserver_eType, nullptr, __FILE__, __LINE__);
}

// The last position the server took of each player (hundredths of a metre) and when (local ms);
// cleared while the player is dead, so that his next life starts from its spawn point.
struct ServerEntryRef {
    // Zero means there is no earlier position to measure from, so Server_IsEntryPlausible compares
    // the next entry with the body's place in the game instead.
    int isSet;
    int32 anPosition[3];
    int64 nTime;
};
// Indexed by network id. Server_RequestSpawnHandler and Server_IsEntryPlausible both clear an
// entry, and only an accepted position sets it.
static ServerEntryRef netserver_atEntryRefs[NETCLIENT_MAX_IDS];

/*
==============================================================================
THE ID POOL
==============================================================================
*/
static void Pool_Append(NetworkServer* s, int32 nId) {
    // The first growth makes room for SERVER_POOL_IDS + 1 ids and later ones double. This function
    // does not look for duplicates: its callers either start from an empty pool or check first, so
    // the count stays within the first allocation.
    if (s->nFreeCount == s->nFreeSize) {
        int32 nSize = s->nFreeSize ? s->nFreeSize * 2 : SERVER_POOL_IDS + 1;
        int32* pn = new int32[(size_t)nSize];
        if (s->nFreeCount) memcpy(pn, s->pnFreeIds, sizeof(int32) * (size_t)s->nFreeCount);
        // The old array is freed only after its ids are copied. On the first growth the pointer is
        // null, as Server_CreateHandler left it, and delete[] accepts that.
        delete[] s->pnFreeIds;
        s->pnFreeIds = pn;
        s->nFreeSize = nSize;
    }
    s->pnFreeIds[s->nFreeCount++] = nId;
}

// Closes the gap and keeps the order of the other ids. An id that is not in the pool changes
// nothing, which Server_ResynchPool needs because it may take out the same id twice.
static void Pool_Remove(NetworkServer* s, int32 nId) {
    for (int32 i = 0; i < s->nFreeCount; i++)
        if (s->pnFreeIds[i] == nId) {
            // The two ranges overlap, so this has to be memmove. With [3,4,5,6] and i = 1, the two
            // ids after the gap move down and give [3,5,6].
            memmove(s->pnFreeIds + i, s->pnFreeIds + i + 1, sizeof(int32) * (size_t)(s->nFreeCount - i - 1));
            s->nFreeCount--;
            return;
        }
}

int32 Server_PopFreeNID(void) {
    NetworkServer* s = Server_Get();
    if (!s || s->nFreeCount == 0) {
        NetManager_Log("Server_PopFreeNID failed, no items pooled\n");
        // -1 is the answer the transport's pfPopFreeId hook defines for an empty pool. No server
        // task gives the same answer.
        return -1;
    }
    // Ids leave at the front and return at the back, so a freed id is reused as late as possible.
    // From [3,4,5] this hands out 3, and pushing 3 back gives [4,5,3].
    int32 nId = s->pnFreeIds[0];
    Pool_Remove(s, nId);
    return nId;
}

void Server_PushFreeNID(int32 nId) {
    NetworkServer* s = Server_Get();
    // Id 0 is the server's own and never enters the pool, nor does one above SERVER_POOL_IDS.
    if (!s || nId <= 0 || nId > SERVER_POOL_IDS) return;
    for (int32 i = 0; i < s->nFreeCount; i++)
        if (s->pnFreeIds[i] == nId) return;  // an id is in the pool once
    Pool_Append(s, nId);
}

void Server_InitPool(NetworkServer* s) {
    s->nFreeCount = 0;
    for (int32 i = 1; i <= SERVER_POOL_IDS; i++) Pool_Append(s, i);
    NetManager_Logf("Added IDs to the pool, [1]-[%d]\n", SERVER_POOL_IDS);
}

// Rebuilds the pool from nothing: every id goes in, then those in use come out. The result is in
// ascending order, so the order in which ids had been returned is lost.
void Server_ResynchPool(void) {
    NetworkServer* s = Server_Get();
    if (!s) return;
    // Kept for the log line at the end, which prints the difference. That number is negative when
    // the old pool held more ids than are really free.
    int32 nBefore = s->nFreeCount;
    s->nFreeCount = 0;
    for (int32 i = 1; i <= SERVER_POOL_IDS; i++) Pool_Append(s, i);
    for (NetworkClient* p = NetManager_GetClient(); p; p = NetManager_GetNextClient(p))
        if (p->nNetworkId != 0) Pool_Remove(s, p->nNetworkId);
    // An id the transport handed to a joining host is not free either, client task or not.
    if (NetworkContext* ptContext = NetManager_IsServer() ? NetManager_GetContext() : nullptr)
        for (const NetworkIdEntry& t : ptContext->tIds)
            if (t.nId > 0) Pool_Remove(s, t.nId);
    NetManager_Logf("Server_ResynchPool: Retrieved %d ID(s)\n", s->nFreeCount - nBefore);
}

/*
==============================================================================
RELAYS
==============================================================================
*/
enum {
    RELAY_NOT_OWN = 1,       // not to the server's own player
    RELAY_NOT_SENDER = 2,    // not back to the sender
    RELAY_NONZERO = 4,       // every client with a non-zero id
    RELAY_NOT_LOCAL = 8,     // every client that is not this machine's
};

// nTeam other than -1: only that team's players.
static void Server_Relay(const uint8* pBody, int32 nLength, int32 nSender, int32 eRule, int32 nTeam = -1) {
    // The rule bits add up: a client is skipped as soon as one set bit excludes it. With local id
    // 0, sender 3 and players 0, 3 and 5, RELAY_NOT_OWN with RELAY_NOT_SENDER reaches 5 alone.
    int32 nOwn = NetManager_GetLocalId();
    for (NetworkClient* p = NetManager_GetClient(); p; p = NetManager_GetNextClient(p)) {
        if (nTeam != -1 && p->nTeam != nTeam) continue;
        if ((eRule & RELAY_NOT_OWN) && p->nNetworkId == nOwn) continue;
        if ((eRule & RELAY_NOT_SENDER) && p->nNetworkId == nSender) continue;
        if ((eRule & RELAY_NONZERO) && p->nNetworkId == 0) continue;
        if ((eRule & RELAY_NOT_LOCAL) && NetworkClient_IsLocal(p)) continue;
        // The message goes out under nSender's id, so receivers see who it came from rather than
        // the server. The last argument 0 asks for guaranteed delivery.
        NetManager_SendMessage(nSender, pBody, nLength, p->nNetworkId, 0);
    }
}

// Sender and destination are both 0. The message returns through the handlers as the server's own,
// which lets it pass the tests that apply only to other senders.
static void Server_SendToSelf(const uint8* pBody, int32 nLength) { NetManager_SendMessage(0, pBody, nLength, 0, 0); }

static const NetManagerGameMessage* Message(void* pxContext) { return (const NetManagerGameMessage*)pxContext; }

// Null when no client record has the sender's id. The judging handlers test for this before they
// use the record.
static NetworkClient* Server_Sender(const NetManagerGameMessage* ptMessage) {
    return NetManager_FindClientById(ptMessage->nSenderId);
}

// A refusal: the log says who asked for what.
static void Server_Refuse(const NetManagerGameMessage* ptMessage, const char* zWhat) {
    char zCode[5];
    GameMsg_CodeText(GameMsg_GetCode(NetMessage_Body(ptMessage)), zCode);
    NetManager_Logf("Server: refused [%s] from [%d]: %s\n", zCode, ptMessage->nSenderId, zWhat);
}

// Sends the body on byte for byte under the sender's id, so whatever must be checked or corrected
// has to be dealt with before this call.
static void Server_PlainRelay(void* pxContext, int32 eRule) {
    const NetManagerGameMessage* m = Message(pxContext);
    Server_Relay(NetMessage_Body(m), NetMessage_BodyLength(m), m->nSenderId, eRule);
}

static void Server_ObjectiveHandler(QTask*, void* pxContext) { Server_PlainRelay(pxContext, RELAY_NOT_OWN); }
static void Server_SpawnHandler(QTask*, void* pxContext) { Server_PlainRelay(pxContext, RELAY_NOT_OWN); }
// A player's settings pass on only within the tables: one of the two teams, a skin of three, a
// face of its skin and a name with its end.
static void Server_SettingsHandler(QTask*, void* pxContext) {
    const NetManagerGameMessage* m = Message(pxContext);
    GMSettings t;
    if (!Server_Sender(m) || !GameMsg_Decode(&t, NetMessage_Body(m), NetMessage_BodyLength(m))) return;
    // Sender 0 may pass on the settings of any player. Any other sender may name only itself in
    // the message.
    if (m->nSenderId != 0 && t.nNetworkId != m->nSenderId) {
        Server_Refuse(m, "settings of another player");
        return;
    }
    if (!NetworkClient_IsSettingsValid(&t)) {
        Server_Refuse(m, "settings outside the team, skin or face tables");
        return;
    }
    Server_PlainRelay(pxContext, RELAY_NOT_OWN | RELAY_NOT_SENDER);
}

// Only a player out of play watches, and only whom "specmode" lets him follow: nobody (0), the
// living of his team (1) or any living player (2); never himself. -1 stops following.
static void Server_SpectateHandler(QTask*, void* pxContext) {
    const NetManagerGameMessage* m = Message(pxContext);
    GMPair t;
    NetworkClient* p = Server_Sender(m);
    if (!p || !GameMsg_Decode(&t, NetMessage_Body(m), NetMessage_BodyLength(m))) return;
    // Stopping skips every test below, so a player can drop his target whether he is alive or
    // dead.
    if (t.nValue != -1) {
        NetworkClient* ptTarget = NetManager_FindClientById(t.nValue);
        const int32 eMode = NetManager_GetSession()->nSpecMode;
        // Stays null while nothing forbids the request. The tests below run in order, so ptTarget
        // is known to exist before its team is read.
        const char* zWhy = nullptr;
        if (!p->isDead) zWhy = "a spectate while in play";
        else if (!ptTarget || ptTarget == p || ptTarget->isDead) zWhy = "a spectate of nobody living";
        else if (eMode != 2 && !(eMode == 1 && ptTarget->nTeam == p->nTeam)) zWhy = "a spectate the spectate mode forbids";
        if (zWhy) {
            Server_Refuse(m, zWhy);
            return;
        }
    }
    // The server's record is set here because the relay leaves out the server's own player and the
    // sender.
    p->nSpectateTarget = t.nValue;
    Server_PlainRelay(pxContext, RELAY_NOT_OWN | RELAY_NOT_SENDER);
}

static void Server_PingHandler(QTask*, void* pxContext) {
    const NetManagerGameMessage* m = Message(pxContext);
    // The server's own ping needs no answer, and an unknown sender has no client to send one to.
    if (m->nSenderId == 0 || !Server_Sender(m)) return;
    GMPong t{};
    // The sender's own time goes back unchanged, so he can measure the round trip on his own clock
    // without the two clocks agreeing. The server's net time travels beside it.
    t.nEcho = GameMsg_GetTime(NetMessage_Body(m));
    t.nTime = (int32)NetManager_GetNetTime();
    uint8 a[12];
    GameMsg_Encode(t, GAMEMSG_CODE('P', 'O', 'N', 'G'), a, sizeof(a));
    // Sent without guarantee: a pong delivered by a resend would add the resend delay to the time
    // being measured.
    NetManager_SendMessage(0, a, sizeof(a), m->nSenderId, 1);
}

// The line a client sends is rebuilt from what the server knows: its name as the prefix, no
// announcement, to all or to its own team.
static void Server_ChatHandler(QTask*, void* pxContext) {
    const NetManagerGameMessage* m = Message(pxContext);
    GMChat t;
    if (!GameMsg_Decode(&t, NetMessage_Body(m), NetMessage_BodyLength(m))) return;
    NetworkClient* p = Server_Sender(m);
    if (!p) {
        NetManager_Logf("Chat from unknown sender [%d]: %s\n", m->nSenderId, t.zText);
        return;
    }
    // Lines from sender 0 skip the rebuilding and keep their own prefix, announcement flag and
    // team.
    if (m->nSenderId != 0) {
        const char* zMessage = t.zText;
        size_t nOwnName = strlen(p->zName);
        // Drops a prefix the client already wrote, so the name does not appear twice. For the name
        // Ann, "Ann: hi" is cut to "hi" and rebuilt as "Ann: hi".
        if (strncmp(zMessage, p->zName, nOwnName) == 0 && strncmp(zMessage + nOwnName, ": ", 2) == 0) zMessage += nOwnName + 2;
        char zLine[256];
        // 253 characters are shared by name and message. With the two of ": " they make at most
        // 255, which leaves the last byte of zLine for the terminator.
        int32 nRoom = (int32)sizeof(zLine) - 3;  // ": " and the terminator
        int32 nName = (int32)std::min<size_t>(strlen(p->zName), (size_t)nRoom);
        memcpy(zLine, p->zName, (size_t)nName);
        memcpy(zLine + nName, ": ", 2);
        // The precision is what the name left over: a 10 character name allows 243 characters of
        // message, and longer text is cut.
        snprintf(zLine + nName + 2, sizeof(zLine) - (size_t)nName - 2, "%.*s", nRoom - nName, zMessage);
        size_t n = strlen(zLine);
        if (n == 0 || zLine[n - 1] != '\n') {
            // A full line has no room for the newline, so its last character gives way: with n =
            // 255 the newline goes to index 254 and the terminator to 255.
            if (n == sizeof(zLine) - 1) n--;
            zLine[n] = '\n';
            zLine[n + 1] = 0;
        }
        if (t.isAnnounce || (t.nTeam != -1 && t.nTeam != p->nTeam))
            NetManager_Logf("Server: chat of [%d] corrected (announce %d, team %d)\n", m->nSenderId, t.isAnnounce, t.nTeam);
        memcpy(t.zText, zLine, sizeof(zLine));
        t.isAnnounce = 0;
        // A line for all stays so; any other team value becomes the sender's own team, so a client
        // cannot write to the other side.
        if (t.nTeam != -1) t.nTeam = p->nTeam;
    }
    uint8 a[272];
    GameMsg_Encode(t, GAMEMSG_CODE('C', 'H', 'A', 'T'), a, sizeof(a));
    // A team line goes to that team alone: the other team's machines never see it.
    Server_Relay(a, sizeof(a), m->nSenderId, RELAY_NOT_OWN | RELAY_NOT_SENDER, t.nTeam);
    // The server's own player reads the line as it was passed on.
    NetworkClient* ptOwn = NetManager_FindClientById(NetManager_GetLocalId());
    // The relay above left out the server's own player, so the line is printed for him here, and a
    // team line only if it is for his team. His own lines, from sender 0, are not printed here.
    if (m->nSenderId != 0 && ptOwn && (t.nTeam == -1 || t.nTeam == ptOwn->nTeam))
        Slots_Call(Game()->pfPrint, (int32)(t.nTeam == -1 ? NETCLIENT_PRINT_ALL : NETCLIENT_PRINT_TEAM), (const char*)t.zText);
}

/*
==============================================================================
DAMAGE AND KILLS
==============================================================================
*/
static void Server_SendKill(int32 nKiller, int32 nVictim, int32 nZone, int32 eKind, int32 nWeapon, uint8 isSpawnKill) {
    // Nothing is scored here. The message goes to the server itself, and Server_KillHandler does
    // the scoring, the money and the relay when it arrives from sender 0.
    GMKill t{};
    t.nTime = (int32)NetManager_GetNetTime();
    t.nKiller = nKiller, t.nVictim = nVictim, t.nHitZone = nZone, t.eDeathKind = eKind, t.nWeapon = nWeapon;
    t.isSpawnKill = isSpawnKill;
    uint8 a[32];
    GameMsg_Encode(t, GAMEMSG_CODE('K', 'I', 'L', 'L'), a, sizeof(a));
    Server_SendToSelf(a, sizeof(a));
}

void Server_ReportHit(const GMDamage* ptDamage, int isKill, int32 nWeapon, uint8 isSpawnKill) {
    uint8 a[72];
    // Works on a copy, so stamping the server's time leaves the caller's record alone.
    GMDamage t = *ptDamage;
    t.nTime = (int32)NetManager_GetNetTime();
    GameMsg_Encode(t, GAMEMSG_CODE('D', 'A', 'M', 'G'), a, sizeof(a));
    const int32 nLocal = NetManager_GetLocalId();
    // Damage goes only to the two players concerned, and only when they are on other machines and
    // still have a client record. The local player is left out.
    if (t.nVictim != nLocal && NetManager_FindClientById(t.nVictim)) NetManager_SendMessage(0, a, sizeof(a), t.nVictim, 0);
    // A negative nAttacker means nobody caused the damage. A player who hurt himself was already
    // told as the victim, so he is not told twice.
    if (t.nAttacker >= 0 && t.nAttacker != t.nVictim && t.nAttacker != nLocal && NetManager_FindClientById(t.nAttacker))
        NetManager_SendMessage(0, a, sizeof(a), t.nAttacker, 0);
    // The kill follows the damage, so a victim on another machine is sent the hit before the death
    // it caused.
    if (isKill) Server_SendKill(t.nAttacker, t.nVictim, t.nHitZone, t.eKind, nWeapon, isSpawnKill);
}

// A client reports only damage to itself (a fall, its own grenade); hits on others are decided
// by the server from the shots it sees.
static void Server_DamageHandler(QTask*, void* pxContext) {
    const NetManagerGameMessage* m = Message(pxContext);
    // Damage sent by the server itself is left alone here, since Server_ReportHit has already
    // addressed it to the players concerned.
    if (m->nSenderId == 0 || NetManager_GetLocalMode() == 6) return;
    GMDamage t;
    NetworkClient* V = Server_Sender(m);
    if (!V || !GameMsg_Decode(&t, NetMessage_Body(m), NetMessage_BodyLength(m))) return;
    if (t.nVictim != m->nSenderId) {
        Server_Refuse(m, "damage to another player");
        return;
    }
    // The limit is asked for per player, and a reported value above it is cut down to it rather
    // than refused.
    float vLimit = Slots_Call(Game()->pfGetDamageLimit, V);
    if (!(t.vDamage >= 0.0f)) t.vDamage = 0.0f;  // NaN and negatives heal nobody
    if (t.vDamage > vLimit) t.vDamage = vLimit;
    // Whoever the client named as the cause is dropped, so nobody else is charged with this
    // damage.
    t.nAttacker = -1;
    // A non-zero answer means the damage killed him. He is then entered as both killer and victim,
    // with no weapon (-1), and Server_KillHandler gives no money for that.
    if (Slots_Call(Game()->pfApplyDamage, V, t.nHitZone, t.vDamage))
        Server_SendKill(V->nNetworkId, V->nNetworkId, t.nHitZone, 2, -1, 0);
    uint8 a[72];
    GameMsg_Encode(t, GAMEMSG_CODE('D', 'A', 'M', 'G'), a, sizeof(a));
    // Sends the corrected values, not the body that came in. The sender is among the receivers and
    // so learns what the server really applied.
    Server_Relay(a, sizeof(a), m->nSenderId, RELAY_NONZERO);
}

static void Server_KillHandler(QTask*, void* pxContext) {
    const NetManagerGameMessage* m = Message(pxContext);
    if (NetManager_GetLocalMode() == 6) return;
    GMKill t;
    if (!GameMsg_Decode(&t, NetMessage_Body(m), NetMessage_BodyLength(m))) return;
    if (m->nSenderId != 0) {
        // A client reports its own death only: it is killer and victim, and the server tells everyone.
        if (!Server_Sender(m)) return;
        if (t.nKiller != m->nSenderId || t.nVictim != m->nSenderId) Server_Refuse(m, "a kill of or by another player");
        // Both ids are taken from the sender, whatever the message held. The new message comes
        // back from sender 0 and takes the scoring path below, so the death is counted once.
        Server_SendKill(m->nSenderId, m->nSenderId, t.nHitZone, t.eDeathKind, -1, 0);
        return;
    }
    NetworkClient* V = NetManager_FindClientById(t.nVictim);
    // The victim may have left since the message was sent, and without a record there is nothing
    // to score or relay.
    if (!V) return;
    // K stays null when nobody did it (-1) or the killer has left. The lines below must allow for
    // that: the victim is still scored and paid, and nobody is rewarded.
    NetworkClient* K = t.nKiller != -1 ? NetManager_FindClientById(t.nKiller) : nullptr;
    // A spawn kill is paid like a team kill even when the two are on different teams. Killing
    // oneself is neither.
    bool isTeamKill = K && K != V && (K->nTeam == V->nTeam || t.isSpawnKill);
    NetworkClient_ScoreKill(K, V, t.isSpawnKill);
    // The killer's reward and the victim's nMoneyStart are both left out when K and V are the same
    // player, so a suicide moves no money.
    if (K && K != V) Netshop_AddMoney(K->nNetworkId, isTeamKill ? NetConfig_tSettings.nMoneyTeamKill : NetConfig_tSettings.nMoneyKill);
    if (V != K) Netshop_AddMoney(V->nNetworkId, NetConfig_tSettings.nMoneyStart);
    // The relay skips the server's own player, so his view is set here. He follows his killer if
    // the mode is 2 or both are on one team, and otherwise nobody.
    if (NetworkClient_IsLocal(V) && K) {
        int32 nTarget = (NetManager_GetSession()->nSpecMode == 2 || K->nTeam == V->nTeam) ? K->nNetworkId : -1;
        V->nSpectateTarget = nTarget;
    }
    Server_Relay(NetMessage_Body(m), NetMessage_BodyLength(m), 0, RELAY_NOT_OWN);
}

/*
==============================================================================
ACTIVATIONS, BOMBS, SPAWNS, PICKUPS, DROPS
==============================================================================
*/
// The starts of timed uses the server saw, by sender id: whose (the client record), the level
// task and the game tick. A use that must take time (a lock picked) counts as completed only when
// the same player started it on the same task at least its time before, less the lag between his
// two messages; the end of a use forgets its start. The server and the sender's record on it both
// judge each activation: a judgement changes nothing that a second one of the same message reads
// otherwise (a completed lock is picked, and takes no time after).
#define SERVER_USE_LAG_SECONDS 0.35f
static struct {
    // Only compared with the sender's record, never read through. Null means no use is running.
    const NetworkClient* ptClient;
    int32 nTask, nTick;
} server_atUseStart[NETWORK_MAX_IDS];

static const char* Server_RefusesTimedUse(NetworkClient* p, const GMActivate* t) {
    if (p->nNetworkId < 0 || p->nNetworkId >= NETWORK_MAX_IDS) return nullptr;
    auto& s = server_atUseStart[p->nNetworkId];
    // Kind 0 ends a use, so a later completion needs a new start.
    if (t->eKind == 0) {
        s.ptClient = nullptr;
        return nullptr;
    }
    const float vSeconds = Slots_Call(Game()->pfUseSeconds, t->eKind, t->nTask);
    if (!(vSeconds > 0.0f)) return nullptr;
    const int32 nNow = Flow_GetTicks();
    // Any value but 1 is a start. Sending it again restarts the clock, so repeated starts only
    // make the player wait longer.
    if (t->anValues[1] != 1) {
        s.ptClient = p, s.nTask = t->nTask, s.nTick = nNow;
        return nullptr;
    }
    const bool isStarted = s.ptClient == p && s.nTask == t->nTask;
    if (!isStarted) return "a use finished that never started";
    // Falls back to 30 ticks a second when the flow gives no rate, which also prevents a division
    // by zero.
    const int32 nRate = Flow_GetTickRate() > 0 ? Flow_GetTickRate() : 30;
    const float vTaken = (float)(nNow - s.nTick) / (float)nRate;
    // For a use of 3 s at 30 ticks a second, a finish 80 ticks after the start took 2.67 s and
    // passes the bound of 2.65 s, while 79 ticks give 2.63 s and are refused. The start is kept,
    // so a second judgement of the same message reads the same.
    if (vTaken >= vSeconds - SERVER_USE_LAG_SECONDS) return nullptr;
    // Static because the text outlives the call. The next refusal of this kind overwrites it, so a
    // caller must use it before judging another message.
    static char zWhy[80];
    snprintf(zWhy, sizeof(zWhy), "a use finished in %.2f s of its %.2f s", (double)vTaken, (double)vSeconds);
    return zWhy;
}

// Null means allowed; any other answer is the reason for the log. The timed test comes last
// because it records a start, and an activation refused by the first two tests must not set a
// clock.
const char* Server_RefusesActivate(NetworkClient* p, const GMActivate* t) {
    if (t->eKind == 14) return "a server activation";
    if (!Slots_Call(Game()->pfMayActivate, p, t)) return "an activation out of reach or of the wrong kind";
    return Server_RefusesTimedUse(p, t);
}

static void Server_ActivateHandler(QTask*, void* pxContext) {
    const NetManagerGameMessage* m = Message(pxContext);
    GMActivate t;
    if (!GameMsg_Decode(&t, NetMessage_Body(m), NetMessage_BodyLength(m))) return;
    if (m->nSenderId != 0) {
        NetworkClient* p = Server_Sender(m);
        if (!p) return;
        if (const char* zWhy = Server_RefusesActivate(p, &t)) {
            Server_Refuse(m, zWhy);
            return;
        }
    }
    Server_PlainRelay(pxContext, RELAY_NOT_OWN);
}

void Server_SendActivate(int32 nLevelId, int32 nValue, int32 nValue2) {
    GMActivate t{};
    t.nTime = (int32)NetManager_GetNetTime();
    // Kind 14 is the one Server_RefusesActivate turns down from a client, so receivers get it only
    // from the server.
    t.eKind = 14, t.nTask = nLevelId, t.anValues[0] = nValue, t.anValues[1] = nValue2;
    uint8 a[24];
    GameMsg_Encode(t, GAMEMSG_CODE('A', 'C', 'T', 'I'), a, sizeof(a));
    // Goes straight to the clients with a non-zero id. No message is sent to the server itself, so
    // its own side of the activation is not run from here.
    Server_Relay(a, sizeof(a), 0, RELAY_NONZERO);
}

const char* Server_RefusesBomb(NetworkClient* p, const GMBomb* t) {
    if (t->isDefused) return Slots_Call(Game()->pfMayDefuseBomb, p, t) ? nullptr : "a defuse that may not happen";
    return Slots_Call(Game()->pfMayPlantBomb, p, t) ? nullptr : "a plant that may not happen";
}

static void Server_BombHandler(QTask*, void* pxContext) {
    const NetManagerGameMessage* m = Message(pxContext);
    GMBomb* pt = new GMBomb;
    bool isOk = GameMsg_Decode(pt, NetMessage_Body(m), NetMessage_BodyLength(m));
    // A null p stands for every reason not to relay: a bad body, an unknown sender or, below, a
    // refusal. All of them still reach the delete at the end.
    NetworkClient* p = isOk ? Server_Sender(m) : nullptr;
    if (p && m->nSenderId != 0) {
        if (const char* zWhy = Server_RefusesBomb(p, pt)) {
            Server_Refuse(m, zWhy);
            p = nullptr;
        }
    }
    if (p) {
        int32 anWords[2] = {0, 0};
        Slots_Call(Game()->pfBombWords, anWords);
        // The two words and the bomb time are always overwritten with the server's values, so what
        // a client put in those fields never reaches the others.
        pt->nBomb1 = anWords[0], pt->nBomb2 = anWords[1];
        pt->vBombTime = (double)NetConfig_tSettings.nBombTime;
        uint8 a[136];
        GameMsg_Encode(*pt, GAMEMSG_CODE('B', 'O', 'M', 'B'), a, sizeof(a));
        Server_Relay(a, sizeof(a), m->nSenderId, RELAY_NOT_OWN);
    }
    delete pt;
}

static void Server_RequestSpawnHandler(QTask*, void* pxContext) {
    const NetManagerGameMessage* m = Message(pxContext);
    GMPair t;
    if (!GameMsg_Decode(&t, NetMessage_Body(m), NetMessage_BodyLength(m))) return;
    NetworkClient* p = Server_Sender(m);
    if (!p) {
        NetManager_Log("Server_GameMessageRequestSpawnHandler: No client found at input networkID\n");
        return;
    }
    // Only a player out of play spawns, and only in an area of his team that the stage opens.
    if (!p->isDead) {
        NetManager_Logf("Server: Client %d asked to spawn while in play\n", p->nNetworkId);
        return;
    }
    // Stays -1 if the slot does not fill it in, and the comparison with the player's team then
    // fails.
    int32 nTeam = -1;
    if (t.nValue < 0 || t.nValue > 4095 || !Slots_Call(Game()->pfSpawnAreaTeam, t.nValue, &nTeam) || nTeam != p->nTeam) {
        NetManager_Log("Server: Client tried to spawn in opponents spawn area. BUG or CHEAT\n");
        return;
    }
    if (!Slots_Call(Game()->pfIsSpawnAreaOpen, t.nValue, p->nTeam)) {
        NetManager_Logf("Server: Client %d tried to spawn in spawn area %d, closed at this stage\n", p->nNetworkId, t.nValue);
        return;
    }
    // The cost is compared first because Netshop_AddMoney stops at 0: without this test a player
    // with 100 could take a spawn costing 500 and pay only 100.
    int32 nCost = NetworkClient_GetSpawnCost(p);
    if (p->nMoney < nCost) {
        NetManager_Log("Server: Client could not afford spawning\n");
        return;
    }
    // Taken only after every other test has passed, so a refused request uses up no spawn point.
    // The charge comes after it, so an area without a point costs the player nothing.
    int32 nPoint = Slots_Call(Game()->pfTakeSpawnPoint, t.nValue);
    if (nPoint < 0) {
        NetManager_Logf("Server: spawn area %d has no spawn point\n", t.nValue);
        return;
    }
    Netshop_AddMoney(p->nNetworkId, -nCost);
    netserver_atEntryRefs[p->nNetworkId % NETCLIENT_MAX_IDS].isSet = 0;  // the new life starts at its spawn point
    GMPair s{};
    s.nTime = (int32)NetManager_GetNetTime();
    // The request named an area, but the answer names the point the server chose in it.
    s.nNetworkId = p->nNetworkId, s.nValue = nPoint;
    uint8 a[16];
    GameMsg_Encode(s, GAMEMSG_CODE('S', 'P', 'W', 'N'), a, sizeof(a));
    Server_SendToSelf(a, sizeof(a));
}

static void Server_RequestPickupHandler(QTask*, void* pxContext) {
    const NetManagerGameMessage* m = Message(pxContext);
    GMPickup t;
    NetworkClient* p = Server_Sender(m);
    if (!p || !GameMsg_Decode(&t, NetMessage_Body(m), NetMessage_BodyLength(m))) return;
    // The sender's id replaces whatever the body named, so a player can ask only for himself.
    t.nNetworkId = p->nNetworkId;
    double avPosition[3] = {0, 0, 0};
    // The range is tested before the cast to 16 bits. Without it, item 65537 would wrap to 1 and
    // find a different item.
    QTask* ptItem = (t.nItem > 0 && t.nItem <= 0xFFFF) ? NetworkGameItem_Find((uint16)t.nItem) : nullptr;
    // The order matters: pfGetPosition has to fill avPosition before pfPickupAccepts reads it, and
    // nothing is asked about a null item. The 20480 world units are 5 m, at the 4096 units a metre
    // used for positions below.
    bool isGranted = ptItem && Slots_Call(Game()->pfIsAlive, p) && Slots_Call(Game()->pfGetPosition, p, avPosition) &&
                     Slots_Call(Game()->pfPickupAccepts, ptItem, (const double*)avPosition, 20480.0f, p->nTeam);
    uint8 a[20];
    if (!isGranted) {
        Server_Refuse(m, ptItem ? "a pickup out of reach, of a dead player or of another team" : "a pickup of no item");
        // A value of -1 marks the refusal. It goes to the asking player alone, since nothing
        // changed for the others.
        t.nValue = -1;
        GameMsg_Encode(t, GAMEMSG_CODE('P', 'I', 'C', 'K'), a, sizeof(a));
        NetManager_SendMessage(0, a, sizeof(a), p->nNetworkId, 0);
        return;
    }
    // The item is given on the server first, then announced to every client with a non-zero id,
    // the asking player included.
    Slots_Call(Game()->pfGivePickup, p, ptItem);
    GameMsg_Encode(t, GAMEMSG_CODE('P', 'I', 'C', 'K'), a, sizeof(a));
    Server_Relay(a, sizeof(a), 0, RELAY_NONZERO);
}

static void Server_RequestDropHandler(QTask*, void* pxContext) {
    const NetManagerGameMessage* m = Message(pxContext);
    GMDrop t;
    NetworkClient* p = Server_Sender(m);
    if (!p || !GameMsg_Decode(&t, NetMessage_Body(m), NetMessage_BodyLength(m))) return;
    if (!Slots_Call(Game()->pfHoldsWeapon, p, t.nWeapon)) {
        Server_Refuse(m, "a drop of a weapon the player does not hold");
        return;
    }
    Slots_Call(Game()->pfDropWeapon, p, t.nWeapon, (const GMDrop*)&t);
    // Id and time are set by the server before the relay, so the others see the drop under the
    // sender's real id.
    t.nNetworkId = p->nNetworkId;
    t.nTime = (int32)NetManager_GetNetTime();
    uint8 a[72];
    GameMsg_Encode(t, GAMEMSG_CODE('D', 'R', 'O', 'P'), a, sizeof(a));
    Server_Relay(a, sizeof(a), 0, RELAY_NONZERO);
}

/*
==============================================================================
WEAPON REQUESTS
==============================================================================
*/
// A shot or a throw leaves from the shooter's hands: within this reach of where the server has
// his body (world units; his eyes, the lag of his updates and a leaning body in it).
#define SERVER_SHOT_REACH (4.0 * 4096.0)

const char* Server_RefusesWeaponRequest(NetworkClient* ptSender, int32 nSenderId, const uint8* pBody, int32 nLength,
                                        NetWeaponRequest* ptOut) {
    *ptOut = NetWeaponRequest{};
    // -1 says the body has no item id to replace, and Server_WeaponHandler tests for it before
    // writing into the body.
    ptOut->nItemAt = -1;
    // The decode comes before every other test because they read its result, even for sender 0: a
    // body that cannot be decoded is refused whoever sent it.
    if (nLength < 12 || !Slots_Call(Game()->pfDecodeWeaponRequest, pBody, nLength, ptOut))
        return "a weapon request that is not one (a bad body or an unknown weapon)";
    // What the server's own player does (sender 0) is this machine's own.
    if (nSenderId == 0) return nullptr;
    if (!ptSender || ptOut->nActor != nSenderId) return "a weapon request for another player";
    const uint32 nCode = GameMsg_GetCode(pBody);
    // Only these two codes are tested for a living shooter and for distance. The other weapon
    // requests need just the right player and a weapon he holds.
    const bool isShot = nCode == GAMEMSG_CODE('W', 'S', 'F', 'R') || nCode == GAMEMSG_CODE('W', 'S', 'R', 'S');
    if (isShot && !Slots_Call(Game()->pfIsAlive, ptSender)) return "a shot by a dead player";
    // A negative weapon means the request names none, so there is nothing to look up.
    if (ptOut->nWeapon >= 0 && !Slots_Call(Game()->pfHoldsWeapon, ptSender, ptOut->nWeapon)) return "a weapon not held";
    double avBody[3] = {0, 0, 0};
    if (isShot && ptOut->isAtSet && Slots_Call(Game()->pfGetPosition, ptSender, avBody)) {
        double vDistance = 0.0;
        for (int k = 0; k < 3; k++) vDistance += (ptOut->avAt[k] - avBody[k]) * (ptOut->avAt[k] - avBody[k]);
        // Written as a negated "within reach" so that a NaN position is refused too; a plain
        // "greater than" would let it through.
        if (!(std::sqrt(vDistance) <= SERVER_SHOT_REACH)) return "a shot from away from the shooter's body";
    }
    return nullptr;
}

static void Server_WeaponHandler(QTask*, void* pxContext) {
    const NetManagerGameMessage* m = Message(pxContext);
    const uint8* pBody = NetMessage_Body(m);
    int32 nLength = NetMessage_BodyLength(m);
    NetworkClient* S = Server_Sender(m);
    if (!S) {
        NetManager_Logf("Server: weapon request from unknown sender [%d] dropped\n", m->nSenderId);
        return;
    }
    NetWeaponRequest r;
    if (const char* zWhy = Server_RefusesWeaponRequest(S, m->nSenderId, pBody, nLength, &r)) {
        Server_Refuse(m, zWhy);
        return;
    }
    // A copy, because the message body is read-only here and an item id may have to be written
    // into it.
    std::vector<uint8> tBody(pBody, pBody + nLength);
    bool isFire = GameMsg_GetCode(pBody) == GAMEMSG_CODE('W', 'S', 'F', 'R');
    float vFar = NETCLIENT_FAR_RANGE;
    if (isFire) {
        // For these types the range in metres, times 4096, limits who is told about the shot. The
        // others keep NETCLIENT_FAR_RANGE.
        if (r.eWeaponType >= 0 && r.eWeaponType <= 2) vFar = r.vEffectiveRange * 4096.0f;
        if (r.eWeaponType == 4) return;  // a thrown grenade travels by its own updates
        // The id is taken once, before the loop, so that every receiver knows the new item by the
        // same number.
        if (r.eWeaponType == 7 && r.nItemAt >= 0 && r.nItemAt < nLength) tBody[(size_t)r.nItemAt] = (uint8)NetworkGameItem_NextId();
    }
    for (NetworkClient* R = NetManager_GetClient(); R; R = NetManager_GetNextClient(R)) {
        if (NetworkClient_IsLocal(R)) continue;
        int isNonGuaranteed = 0;
        if (isFire) {
            bool isThrown = r.eCategory >= 4 && r.eCategory <= 7;
            // Asked in both directions: a shot is sent if either player can see the other, so
            // someone who is shot at from out of his view still hears of it.
            bool isSeen = Slots_Call(Game()->pfIsVisible, R, S, NETCLIENT_NEAR_RANGE, vFar) ||
                          Slots_Call(Game()->pfIsVisible, S, R, NETCLIENT_NEAR_RANGE, vFar);
            // Fire mode 1 goes to everyone. Otherwise the shooter gets his own request back only
            // for a thrown weapon, and other players only when one of the two sees the other.
            // Requests that are not fire skip this test and reach every client not on this
            // machine.
            if (!(r.nFireMode == 1 || (R == S && isThrown) || (R != S && isSeen))) continue;
            isNonGuaranteed = r.eCategory == 2 && r.nRoundsInSuccession == 1 && r.nFireMode != 1;
        }
        NetManager_SendMessage(0, tBody.data(), (int32)tBody.size(), R->nNetworkId, isNonGuaranteed);
    }
}

/*
==============================================================================
POSITION UPDATES
==============================================================================
*/
#define SERVER_JUMP_SLACK_CM 500.0
#define SERVER_JUMP_SPEED_CM 15000.0  // a second
#define SERVER_SPAWN_REACH_CM 1600.0
// Positions in the game are in world units and entries in centimetres: 4096 units divided by this
// are 100 cm.
#define SERVER_UNITS_PER_CM (4096.0 / 100.0)

int Server_IsEntryPlausible(NetworkClient* p, const GMHumanEntry* ptEntry) {
    // The unsigned cast turns a negative id into a very large one, so a single comparison guards
    // both ends of the array.
    if ((uint32)p->nNetworkId >= NETCLIENT_MAX_IDS) return 0;
    ServerEntryRef& r = netserver_atEntryRefs[p->nNetworkId];
    const int64 nNow = Timer_GetTime();
    if (p->isDead) {
        // A dead player's entry is accepted but not remembered, because his next life may begin
        // far away.
        r.isSet = 0;
        return 1;
    }
    double vDistance = 0.0, vAllowed = 0.0;
    if (r.isSet) {
        for (int k = 0; k < 3; k++) {
            // Converted to double before subtracting, since the difference of two distant int32
            // positions could overflow.
            double d = (double)ptEntry->anPosition[k] - (double)r.anPosition[k];
            vDistance += d * d;
        }
        vDistance = std::sqrt(vDistance);
        // An entry 200 ms after the last may be 500 + 15000 * 0.2 = 3500 cm away. The max keeps a
        // clock that went back from shrinking the allowance below the fixed part.
        vAllowed = SERVER_JUMP_SLACK_CM + SERVER_JUMP_SPEED_CM * (double)std::max<int64>(0, nNow - r.nTime) / 1000.0;
    } else {
        // The first entry of a life: across the ground from where the server placed the body.
        double avBody[3] = {0, 0, 0};
        if (Slots_Call(Game()->pfGetPosition, p, avBody)) {
            // Height is left out: only the first two coordinates are compared, within 16 m.
            for (int k = 0; k < 2; k++) {
                double d = (double)ptEntry->anPosition[k] - avBody[k] / SERVER_UNITS_PER_CM;
                vDistance += d * d;
            }
            vDistance = std::sqrt(vDistance);
            vAllowed = SERVER_SPAWN_REACH_CM;
        }
    }
    if (vDistance > vAllowed) {
        // The clock of the reference moves on: a jump is not let through by sending it again and again.
        if (r.isSet) r.nTime = nNow;
        char zCode[5];
        GameMsg_CodeText(GAMEMSG_CODE('H', 'N', 'U', 'P'), zCode);
        NetManager_Logf("Server: refused [%s] from [%d]: a jump of %.0f m\n", zCode, p->nNetworkId, vDistance / 100.0);
        return 0;
    }
    // Reached only by an accepted entry. A refused one leaves the old position in place, so the
    // next is still measured from the last place the server believed.
    r.isSet = 1;
    memcpy(r.anPosition, ptEntry->anPosition, sizeof(r.anPosition));
    r.nTime = nNow;
    return 1;
}

static void Server_SendUpdateBatch(NetworkClient* R, const std::vector<GMHumanEntry>& tBatch) {
    if (tBatch.empty()) return;
    GMUpdate* pt = new GMUpdate{};
    pt->nTime = (int32)NetManager_GetNetTime();
    // One message holds at most GMUPDATE_MAX entries, and the copy below stops at this count.
    pt->nCount = (int32)std::min<size_t>(tBatch.size(), GMUPDATE_MAX);
    for (int32 i = 0; i < pt->nCount; i++) pt->atEntries[i] = tBatch[(size_t)i];
    std::vector<uint8> a(16 + 32 * GMUPDATE_MAX + 64);
    // A single entry travels under its own code and several under another, though both are encoded
    // from the same structure.
    uint32 nCode = pt->nCount == 1 ? GAMEMSG_CODE('H', 'N', 'U', 'P') : GAMEMSG_CODE('Z', 'N', 'U', 'P');
    int32 n = GameMsg_Encode(*pt, nCode, a.data(), (int32)a.size());
    delete pt;
    // Not guaranteed: newer positions follow soon, so a lost batch is not worth a resend. An
    // encode that returns nothing sends nothing.
    if (n > 0) NetManager_SendMessage(0, a.data(), n, R->nNetworkId, 1);
}

static void Server_SendClientUpdates(NetworkClient* R, int isChoking, int64 nNow) {
    // A negative time means no update was sent yet, so the first one is due at once.
    bool isNear = R->nLastNearUpdate < 0 || nNow - R->nLastNearUpdate > NetworkClient_GetUpdateInterval(R);
    bool isFar = R->nLastFarUpdate < 0 || nNow - R->nLastFarUpdate > NetworkClient_GetFarUpdateInterval(R);
    bool isAll;
    if (isChoking) {
        // The near clock moves on although nothing is sent, so after the line clears the player
        // waits for his next interval.
        if (isNear) R->nLastNearUpdate = nNow;
        isAll = isFar;
        isNear = isFar = false;  // nothing leaves while the line is full
    } else {
        // With both due, everyone goes into a single batch and the visibility tests are skipped.
        isAll = isNear && isFar;
    }
    if (!isNear && !isFar) return;
    std::vector<GMHumanEntry> tNear, tFar;
    for (NetworkClient* S = NetManager_GetClient(); S; S = NetManager_GetNextClient(S)) {
        // A player gets no update about himself, and players with no body in the world have no
        // position to send.
        if (S == R || !Slots_Call(Game()->pfIsInWorld, S)) continue;
        NetworkClient_GetDR(R, S->nNetworkId);
        GMHumanEntry e{};
        if (!Slots_Call(Game()->pfPackEntry, S, &e)) continue;
        e.nNetworkId = (uint8)S->nNetworkId;
        if (isAll) {
            tNear.push_back(e);
            continue;
        }
        // Splits the others by whether R can see them within his own ranges: those he sees follow
        // the near interval, the rest the far one.
        bool isVisible = Slots_Call(Game()->pfIsVisible, R, S, R->vNearRange, R->vFarRange) != 0;
        if (isNear && isVisible) tNear.push_back(e);
        if (isFar && !isVisible) tFar.push_back(e);
    }
    if (isNear) {
        Server_SendUpdateBatch(R, tNear);
        R->nLastNearUpdate = nNow;
    }
    if (isFar && !isAll) {
        Server_SendUpdateBatch(R, tFar);
        R->nLastFarUpdate = nNow;
    }
}

void Server_SendUpdates(NetworkServer* s) {
    int isChoking = NetManager_IsChoking();
    if (isChoking) s->nChokedPasses++;
    else s->nNormalPasses++;
    NetManager_AddUpdatePass(isChoking);
    // Read once, so every receiver's intervals are measured against the same moment.
    int64 nNow = Timer_GetTime();
    for (NetworkClient* R = NetManager_GetClient(); R; R = NetManager_GetNextClient(R))
        if (R->nNetworkId != 0) Server_SendClientUpdates(R, isChoking, nNow);
}

void Server_FreeClientDR(int32 nId) {
    // Each client can hold a DR for the departing id, so all of them are visited and not just the
    // one that leaves.
    for (NetworkClient* p = NetManager_GetClient(); p; p = NetManager_GetNextClient(p)) Client_FreeDR(nId, p);
}

/*
==============================================================================
CONNECTION CHECKS
==============================================================================
*/
void Server_SendDestroyPlayer(NetworkClient* p, int32 eReason) {
    GMDestroyPlayer t{};
    t.nTime = (int32)NetManager_GetNetTime();
    t.nNetworkId = p->nNetworkId, t.eReason = (uint8)eReason;
    uint8 a[16];
    GameMsg_Encode(t, GAMEMSG_CODE('D', 'E', 'P', 'L'), a, sizeof(a));
    // Removes nothing itself; it only sends the server the order to do so. Both checks below
    // return right after calling it, so they do not walk on from a client that may be going.
    Server_SendToSelf(a, sizeof(a));
}

// zReason is always filled and must have room for 256 characters. Limits are exceeded only by a
// larger value, not an equal one.
int Server_IsConnectionGood(NetworkClient* p, char zReason[256]) {
    if (p->nNetworkId == 0) {
        snprintf(zReason, 256, "SERVER_ALWAYS_OK");
        return 1;
    }
    const NetConfig& c = NetConfig_tSettings;
    int32 n25 = p->tStats.anPercentile[2];
    // With 0, 3000 or -1 in that percentile the ping is taken as unknown. It becomes -1, which a
    // limit of zero or more never counts as too high.
    int32 nPing = (n25 == 0 || n25 == 3000 || n25 == -1) ? -1 : p->tStats.anPercentile[0];
    // Percent to per mille, rounded: a loss of 2.34 gives 23.4 + 0.5, cut to 23, and the reason
    // text prints it as 2.3%.
    int32 nLoss = (int32)(p->tStats.vLoss * 10.0f + 0.5f);
    int64 nIdle = Timer_GetTime() - NetManager_GetLastHeard(p->nNetworkId);
    NetworkContext* ptContext = NetManager_GetContext();
    int32 nQueue = ptContext ? Network_CountQueuedTo(ptContext, p->nNetworkId) : 0;
    bool isPing = nPing > c.nPingMax, isLoss = nLoss > c.nPlossMax, isIdle = nIdle > c.nIdleMax, isQueue = nQueue > c.nGoutMax;
    if (!isPing && !isLoss && !isIdle && !isQueue) {
        snprintf(zReason, 256, "OK");
        return 1;
    }
    NetManager_Logf("Server_IsConnectionGood: Connection not good[%d]:\n", p->nNetworkId);
    NetManager_Logf("  IDLE : now %dms max %dms\n", (int32)nIdle, c.nIdleMax);
    NetManager_Logf("  PING : now %dms max %dms\n", nPing, c.nPingMax);
    NetManager_Logf("  PLOSS: now %d pr1000 max %d pr1000\n", nLoss, c.nPlossMax);
    NetManager_Logf("  GOUT : now %d max %d\n", nQueue, c.nGoutMax);
    // When several limits are broken the player is told only the first, in the order ping, loss,
    // idle, queue. The log above shows all four.
    if (isPing) snprintf(zReason, 256, "PING: %dms>%dms", nPing, c.nPingMax);
    else if (isLoss) snprintf(zReason, 256, "PLOSS: %.1f%% > %.1f%%", nLoss / 10.0, c.nPlossMax / 10.0);
    else if (isIdle) snprintf(zReason, 256, "IDLE: %dms > %dms", (int32)nIdle, c.nIdleMax);
    else snprintf(zReason, 256, "QUEUE: %d > %d", nQueue, c.nGoutMax);
    return 0;
}

int Server_RunBadConnectCheck(NetworkServer* s) {
    if (!NetManager_IsGameStarted()) {
        NetManager_Log("Server_RunBadConnectCheck: No strict regime: Game not started\n");
        return 0;
    }
    int64 nNow = Timer_GetTime();
    // Twice the check interval plus the whole timeout, since 500 ms a second doubled is 1000. With
    // an interval of 5000 ms and a timeout of 30 s this is 40000 ms. It applies to the game's
    // start and then to each player's own.
    int64 nGrace = 2 * ((int64)s->nConnectionCheckInterval + (int64)NetConfig_tSettings.nTimeOut * 500);
    if (nNow - NetManager_GetGameStartTime() <= nGrace) return 0;
    for (NetworkClient* p = NetManager_GetClient(); p; p = NetManager_GetNextClient(p)) {
        if (p->nNetworkId == 0 || nNow - p->nCreated <= nGrace) continue;
        char zReason[256];
        if (Server_IsConnectionGood(p, zReason)) {
            // One good check clears the count, so only two bad checks in a row remove a player.
            p->nBadConnectCount = 0;
            continue;
        }
        p->nBadConnectCount++;
        char zWarning[LANGUAGE_TEXT_SIZE];
        NetworkClient_FormatText("mp/SERVER_WARNING", zWarning, sizeof(zWarning), zReason, nullptr);
        GMChat t{};
        t.nTime = (int32)NetManager_GetNetTime();
        t.nTeam = -1, t.isAnnounce = 1;
        snprintf(t.zText, sizeof(t.zText), "%s", zWarning);
        uint8 a[272];
        GameMsg_Encode(t, GAMEMSG_CODE('C', 'H', 'A', 'T'), a, sizeof(a));
        // The warning is sent before the count is tested, so a player about to be removed is also
        // told why. It goes to him alone.
        NetManager_SendMessage(0, a, sizeof(a), p->nNetworkId, 0);
        // The first bad check warns and lowers his bandwidth, which may be enough to cure a full
        // line. The second one removes him and ends the pass.
        if (p->nBadConnectCount > 1) {
            Server_SendDestroyPlayer(p, 2);
            return 1;
        }
        NetManager_Logf("Server reducing bandwidth for [%d]\n", p->nNetworkId);
        NetManager_ReduceBandwidth(p, 0.8f, 200, 500);
    }
    return 0;
}

// Silence beyond "timeout" removes a player at once, unless the server itself stood still.
int Server_RunIdleCheck(NetworkServer* s) {
    int64 nNow = Timer_GetTime();
    if (!NetManager_IsGameStarted() || nNow - NetManager_GetGameStartTime() <= 3000) return 0;
    int64 nLimit = (int64)NetConfig_tSettings.nTimeOut * 1000;
    // After a gap of half the limit since the last run, the silence may be the server's own: with
    // a timeout of 30 s, 15 s without a run is enough. Nobody is removed in that pass.
    bool isServerStalled = s->nLastRun >= 0 && nNow - s->nLastRun >= nLimit / 2;
    for (NetworkClient* p = NetManager_GetClient(); p; p = NetManager_GetNextClient(p)) {
        if (p->nNetworkId == 0 || isServerStalled) continue;
        if (nNow - NetManager_GetLastHeard(p->nNetworkId) <= nLimit) continue;
        char zId[96];
        snprintf(zId, sizeof(zId), "[%d][%s]", p->nNetworkId, p->zName);
        char zSeconds[16];
        snprintf(zSeconds, sizeof(zSeconds), "%d", NetConfig_tSettings.nTimeOut);
        char zLine[LANGUAGE_TEXT_SIZE];
        NetworkClient_FormatText("mp/NO_INCOMING_DATA_ONSERVER", zLine, sizeof(zLine), zId, zSeconds);
        Slots_Call(Game()->pfScroll, (const char*)zLine);
        NetManager_Logf("%s\r\n", zLine);
        Server_SendDestroyPlayer(p, 2);
        // At most one player is removed for each check, and the caller then skips the connection
        // check.
        return 1;
    }
    return 0;
}

static void Server_RunHandler(QTask* ptQTask) {
    NetworkServer* s = (NetworkServer*)ptQTask;
    int64 nNow = Timer_GetTime();
    if (s->nLastConnectionCheck < 0 || nNow - s->nLastConnectionCheck >= s->nConnectionCheckInterval) {
        // The connection check runs only if the idle check removed nobody, so a pass sends at most
        // one removal.
        if (!Server_RunIdleCheck(s)) Server_RunBadConnectCheck(s);
        // Each call drops one host at most and answers 1 if it did, so it is repeated until it
        // answers 0. Hosts still loading get one and a half times the player timeout: 45 s for 30.
        if (NetworkContext* ptContext = NetManager_GetContext())
            while (Network_CheckLoadQueueTimeOut(ptContext, (int64)NetConfig_tSettings.nTimeOut * 1500)) {
            }
        s->nLastConnectionCheck = nNow;
    }
    // Has to stay after the checks: Server_RunIdleCheck measures the gap since the previous run
    // from it, and setting it earlier would always make that gap zero.
    s->nLastRun = nNow;
}

/*
==============================================================================
ACCOUNTS
==============================================================================
*/
static void Netshop_Change(NetworkClient* p, int64 nNew, const char* zChanged, const char* zUnchanged) {
    int64 nCap = NetConfig_tSettings.nMoneyCap;
    // Keeps every balance between 0 and the cap. With a cap of 10000, adding 500 to 9900 gives
    // 10000, and adding more then counts as unchanged.
    nNew = std::max<int64>(0, std::min<int64>(nNew, nCap));
    bool isChanged = nNew != p->nMoney;
    p->nMoney = (int32)nNew;
    // The player is sent a text even when the balance stayed the same, for example at the cap.
    NetworkClient_SendAccountText(p, isChanged ? zChanged : zUnchanged);
}

void Netshop_AddMoney(int32 nId, int32 nAmount) {
    NetworkClient* p = NetManager_FindClientById(nId);
    // The sum is made in 64 bits, so a large amount cannot wrap round before Netshop_Change limits
    // it. A negative amount is a charge.
    if (p) Netshop_Change(p, (int64)p->nMoney + nAmount, "ADD: ACCOUNT CHANGED", "ADD: ACCOUNT UNCHANGED");
}

// The amount comes first here and the id second, the reverse of Netshop_AddMoney. Both are int32,
// so swapped arguments compile without a warning.
void Netshop_SetMoney(int32 nAmount, int32 nId) {
    NetworkClient* p = NetManager_FindClientById(nId);
    if (p) Netshop_Change(p, nAmount, "SET: ACCOUNT CHANGED", "SET: ACCOUNT UNCHANGED");
}

void Netshop_AddMoneyTeam(int32 nAmount, int32 nTeam) {
    for (NetworkClient* p = NetManager_GetClient(); p; p = NetManager_GetNextClient(p))
        if (p->nTeam == nTeam) Netshop_AddMoney(p->nNetworkId, nAmount);
}

void Netshop_AddMoneyToAll(int32 nAmount) {
    for (NetworkClient* p = NetManager_GetClient(); p; p = NetManager_GetNextClient(p)) Netshop_AddMoney(p->nNetworkId, nAmount);
}

/*
==============================================================================
REGISTRATION
==============================================================================
*/
static void Server_CreateHandler(QTask* ptQTask, void*) {
    NetworkServer* s = (NetworkServer*)ptQTask;
    // Pool_Append relies on a null pointer and a zero size to make its first allocation. Until
    // Server_InitPool runs, Server_PopFreeNID answers -1.
    s->pnFreeIds = nullptr;
    s->nFreeCount = s->nFreeSize = 0;
    s->nConnectionCheckInterval = SERVER_CHECK_INTERVAL;
    s->nVoteCountInterval = SERVER_VOTE_INTERVAL;
    // -1 means never, which makes the first run do its checks at once.
    s->nLastConnectionCheck = s->nLastVoteCount = -1;
    s->nChokedPasses = s->nNormalPasses = 0;
    // Negative until the first run ends, so that run is not mistaken for one after a stall.
    s->nLastRun = -1;
}

static void Server_DeleteHandler(QTask* ptQTask) {
    NetworkServer* s = (NetworkServer*)ptQTask;
    delete[] s->pnFreeIds;
    s->pnFreeIds = nullptr;
    s->nFreeCount = s->nFreeSize = 0;
}

// Ties each event name to its handler when the type is registered. The five weapon events share
// one handler, which tells them apart by the code in the body.
static const NetHandlerRow netserver_atHandlers[] = {
    {"NetManager-GMPing", Server_PingHandler},
    {"NetManager-GMObjective", Server_ObjectiveHandler},
    {"NetManager-GMBomb", Server_BombHandler},
    {"NetManager-GMSpawn", Server_SpawnHandler},
    {"NetManager-GMSpectate", Server_SpectateHandler},
    {"NetManager-GMRequestSpawn", Server_RequestSpawnHandler},
    {"NetManager-GMRequestPickup", Server_RequestPickupHandler},
    {"NetManager-GMRequestDrop", Server_RequestDropHandler},
    {"NetManager-GMActivate", Server_ActivateHandler},
    {"NetManager-GMChat", Server_ChatHandler},
    {"NetManager-GMDamage", Server_DamageHandler},
    {"NetManager-GMKill", Server_KillHandler},
    {"NetManager-GMSettings", Server_SettingsHandler},
    {"Weapon_Fire", Server_WeaponHandler},
    {"Weapon_Release", Server_WeaponHandler},
    {"Weapon_Reload", Server_WeaponHandler},
    {"Weapon_Zoom", Server_WeaponHandler},
    {"Weapon_Activate", Server_WeaponHandler},
};

void Server_RegisterTaskType(void) {
    // The type has to exist before anything is linked to it, and its number is also what
    // Server_Get and Server_New test for.
    netserver_eType = QTaskType_New("NetworkServer", (int32)sizeof(NetworkServer), QTask_GetBaseType(), 0, 0);
    QTask_LinkQTaskEventHandler(netserver_eType, QTASK_EVENT_CREATE, Server_CreateHandler, __FILE__, __LINE__);
    QTask_LinkQTaskEventHandlerNoContext(netserver_eType, QTASK_EVENT_RUN, Server_RunHandler, __FILE__, __LINE__);
    QTask_LinkQTaskEventHandlerNoContext(netserver_eType, QTASK_EVENT_DELETE, Server_DeleteHandler, __FILE__, __LINE__);
    NetHandlerRows_Link(netserver_eType, netserver_atHandlers, __FILE__);
}

void Server_UnregisterTaskType(void) {
    QTaskType_Delete(netserver_eType);
    // Back to 0, so Server_Get and Server_New answer null instead of using a deleted type.
    netserver_eType = 0;
}
