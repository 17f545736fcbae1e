// The player record (see netclient.h): creation and removal, the update rates, the spawn cost,
// the score of a kill, the chat input line and the handlers of the messages that concern one
// player. Every handler is called on every record (the event reaches each child of the manager)
// and first checks that the message is this record's.
#include "net/netclient.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/input.h"
#include "net/netlobbynatives.h"
#include "app/timer.h"
#include "base/qreference.h"
#include "game/options/language.h"
#include "game/options/netconfig.h"
#include "net/netdebug.h"
#include "net/netcommand.h"
#include "net/netgameitem.h"
#include "net/netgameslots.h"
#include "net/nethandlerrows.h"
#include "net/netloadout.h"
#include "net/netlog.h"
#include "net/netmanager.h"
#include "net/networkserver.h"
#include "net/teammanager.h"

// Id of the record's task type: 0 until Client_RegisterTaskType has run, and 0 again after
// Client_UnregisterTaskType.
static uint16 netclient_eType;

uint16 NetworkClient_GetTaskType(void) { return netclient_eType; }

/*
==============================================================================
RATES AND COSTS
==============================================================================
*/
struct NetClientRate {
    // The rows must stay in ascending order, because the lookup takes the first row whose limit is
    // not below the bandwidth. INT32_MAX in the last row catches whatever is above 499.
    int32 nUpTo;  // bandwidths up to this one
    // Milliseconds between own updates when another player may see this one, the same when nobody
    // does, and the displacement change that lets an update go before the near interval is over.
    int32 nNear, nFar, nThreshold;
};
static const NetClientRate netclient_atRates[] = {
    {0, 30, 450, 3},      {100, 150, 1000, 400}, {150, 110, 900, 200}, {200, 90, 900, 200},
    {250, 80, 800, 200},  {299, 70, 800, 200},   {300, 70, 800, 100},  {350, 60, 700, 100},
    {400, 50, 700, 100},  {450, 45, 600, 100},   {499, 40, 600, 100},  {INT32_MAX, 30, 550, 50},
};

// Takes the first row that covers the bandwidth: 225 passes over the row for 200 and stops at the
// one for 250, which gives near 80, far 800 and threshold 200. Bandwidth 0 has a row of its own,
// with the shortest intervals and a threshold of 3. The reference points into a static table, so
// it stays valid.
static const NetClientRate& NetworkClient_Rate(const NetworkClient* p) {
    for (const NetClientRate& t : netclient_atRates)
        if (p->nBandwidth <= t.nUpTo) return t;
    return netclient_atRates[0];
}
int32 NetworkClient_GetUpdateInterval(const NetworkClient* p) { return NetworkClient_Rate(p).nNear; }
int32 NetworkClient_GetFarUpdateInterval(const NetworkClient* p) { return NetworkClient_Rate(p).nFar; }
int32 NetworkClient_GetMoveThreshold(const NetworkClient* p) { return NetworkClient_Rate(p).nThreshold; }

// Both ends are allowed values: 1000 passes unchanged, 1200 becomes 1000 and -5 becomes 0, and
// only a changed value is logged.
int32 NetworkClient_ClampBandwidth(int32 nBandwidth) {
    if (nBandwidth < 0) {
        NetManager_Log("Bandwidth param out of range - clamped to 0\n");
        return 0;
    }
    if (nBandwidth > 1000) {
        NetManager_Log("Bandwidth param out of range - clamped to 1000\n");
        return 1000;
    }
    return nBandwidth;
}

// The price of a spawn falls in a straight line from the base at the moment of death to nothing
// when the spawn timer has run out. With a base of 1000, a timer of 30 s, no penalty and 10 s
// since death: 1000 - 10000 * 1000 / 30000 = 667, rounded down to 650.
int32 NetworkClient_GetSpawnCost(const NetworkClient* p) {
    const NetSession* ptSession = NetManager_GetSession();
    // The penalty multiplies both the base and the waiting time: one team kill turns 1000 over 30
    // s into 2000 over 60 s. The price then falls at the same speed but starts higher and takes
    // longer to reach zero.
    int64 nPenalty = (int64)p->nTeamKillPenalty + 1;
    int64 nBase = (int64)ptSession->nSpawnCost * nPenalty;
    // 0.7 as a float, the product in double: a base of 1000 gives 699.
    if (Slots_Call(NetGame_GetSlots()->pfIsDefendingTeam, p->nTeam)) nBase = (int64)((double)nBase * (double)0.7f);
    // A player who has not died yet spawns for nothing. A negative base is returned as it is,
    // without any reduction over time.
    if (p->tStats.nDeaths == 0 || nBase <= 0) return nBase < 0 ? (int32)nBase : 0;
    int64 nElapsed = NetManager_GetNetTime() - p->nDeathTime;
    int64 nWindow = (int64)ptSession->nSpawnTimer * nPenalty * 1000;
    if (nWindow <= 0 || nElapsed > nWindow) return 0;
    // A death time ahead of the present net time counts as a death just now, so the price never
    // rises above the base.
    if (nElapsed < 0) nElapsed = 0;
    // The product is formed in 64 bits before the division; elapsed milliseconds times money could
    // overflow 32 bits.
    int64 nCost = nBase - nElapsed * nBase / nWindow;
    // Rounding down to steps of 50 also keeps the value still between steps, which
    // Client_RunHandler relies on to play its sound once per step and not on every tick.
    nCost -= nCost % 50;
    if (nCost < 0) nCost = 0;
    if (nCost > nBase) nCost = nBase;
    return (int32)nCost;
}

// The answer can change from no to yes by waiting alone, since the cost falls with the time since
// death.
int NetworkClient_CanAffordSpawn(const NetworkClient* p) { return p->nMoney >= NetworkClient_GetSpawnCost(p); }

void NetworkClient_SpawnInfo(const NetworkClient* p, const char* zText) {
    NetManager_Logf("SpawnInfo: %s: nID=%d, sinceDead=%d, nDeaths=%d, cost=%d\n", zText, p->nNetworkId,
                    p->nDeathTime < 0 ? -1 : (int32)(NetManager_GetNetTime() - p->nDeathTime), p->tStats.nDeaths,
                    NetworkClient_GetSpawnCost(p));
}

/*
==============================================================================
SETTINGS
==============================================================================
*/
static const char* const netclient_azSkins[2][NETCLIENT_SKINS] = {{"holst", "zulagent", "csf"}, {"resg", "les", "chn"}};

// The model counts from 0 but the face from 1, up to and including NETCLIENT_FACES. The name must
// hold a terminator inside its own array, otherwise reading it as a string would run past the end.
int NetworkClient_IsSettingsValid(const GMSettings* t) {
    return TeamManager_IsValidTeam(t->nTeam) && t->nModel >= 0 && t->nModel < NETCLIENT_SKINS && t->nFace >= 1 &&
           t->nFace <= NETCLIENT_FACES && memchr(t->zName, 0, sizeof(t->zName)) != nullptr;
}

// Joins the skin of the team with the face: team 0, skin 1, face 2 gives "zulagent2_1". A team or
// skin outside the table gives an empty string; the face is not checked here, so callers must
// bring a valid one.
void NetworkClient_ModelName(int32 nTeam, int32 nSkin, int32 nFace, char* zOut, int32 nSize) {
    if (nTeam < 0 || nTeam > 1 || nSkin < 0 || nSkin >= NETCLIENT_SKINS) {
        if (nSize > 0) zOut[0] = 0;
        return;
    }
    snprintf(zOut, (size_t)nSize, "%s%d_1", netclient_azSkins[nTeam][nSkin], nFace);
}

/*
==============================================================================
UPDATE ENTRIES
==============================================================================
*/
int32 NetworkClient_GetExpectedInterval(const NetworkClient* p) {
    // nArrivalIndex is the slot written next, so it holds the oldest of the five times, and the
    // slot before it (+4 modulo 5) the newest.
    const int32 nNewest = p->anArrivalTimes[(p->nArrivalIndex + 4) % 5];
    const int32 nOldest = p->anArrivalTimes[p->nArrivalIndex % 5];
    for (int32 n : p->anArrivalTimes)
        if (n == -1) return 90;
    // Five arrivals span four gaps: times from 1000 to 1400 give 100 ms. Until all five slots are
    // filled, or when the times do not advance, 90 ms is assumed.
    const int32 nInterval = (nNewest - nOldest) / 4;
    return nInterval > 0 ? nInterval : 90;
}

// Takes in one movement entry for this player. An entry older than the last accepted one is
// dropped, while one with the same time is still applied. The arrival is recorded before the
// expected interval is computed, so the interval handed to pfApplyEntry already includes this
// entry.
void NetworkClient_ReceiveHumanEntry(NetworkClient* p, int32 nTime, const GMHumanEntry* ptEntry) {
    if (p->nLastEntryTime >= 0 && nTime < p->nLastEntryTime) return;
    p->nLastEntryTime = nTime;
    // Brings the index into 0..4 even if it was negative, since % keeps the sign in C++; -1
    // becomes 4.
    p->nArrivalIndex = ((p->nArrivalIndex % 5) + 5) % 5;
    p->anArrivalTimes[p->nArrivalIndex] = nTime;
    p->nArrivalIndex = (p->nArrivalIndex + 1) % 5;
    Slots_Call(NetGame_GetSlots()->pfApplyEntry, p, ptEntry, nTime, NetworkClient_GetExpectedInterval(p));
}

/*
==============================================================================
THE OWN POSITION UPDATE
==============================================================================
*/
int NetworkClient_IsOwnUpdateDue(const NetworkClient* p, int64 nElapsed, int isSeen, float vChange) {
    if (nElapsed < 0) return 1;
    if (nElapsed == 0) return 0;
    if (!isSeen && nElapsed < NetworkClient_GetFarUpdateInterval(p)) return 0;
    if (nElapsed < NetworkClient_GetUpdateInterval(p))
        return vChange >= (float)NetworkClient_GetMoveThreshold(p) || p->isForceOwnUpdate;
    return 1;
}

// Whether another player may see this one. Without a visibility test every player may: the
// update then goes at the near rate, never slower than it should.
static int NetworkClient_IsSeen(NetworkClient* p) {
    const NetGameSlots* g = NetGame_GetSlots();
    if (!g->pfIsVisible) return 1;
    // The test is made from the other player's side, with his ranges; one player who may see this
    // one is enough.
    for (NetworkClient* o = NetManager_GetClient(); o; o = NetManager_GetNextClient(o))
        if (o != p && g->pfIsVisible(o, p, o->vNearRange, o->vFarRange)) return 1;
    return 0;
}

// Runs only on a client, for the local player, once he has an id and is in the world. The rate
// state changes only after a message has gone out, so a failed packing or encoding leaves the
// update due and the next call tries again.
void NetworkClient_SendOwnUpdate(NetworkClient* p) {
    const NetGameSlots* g = NetGame_GetSlots();
    if (!NetworkClient_IsLocal(p) || NetManager_IsServer() || p->nNetworkId <= 0 || !Slots_Call(g->pfIsInWorld, p)) return;
    const int64 nNow = Timer_GetTime();
    const int64 nElapsed = p->nLastOwnUpdate < 0 ? -1 : nNow - p->nLastOwnUpdate;
    float av[3] = {0.0f, 0.0f, 0.0f};
    Slots_Call(g->pfGetDisplacement, p, (float*)av);
    double vChange = 0.0;
    // Measures the distance from the displacement last sent, not from the last tick, so slow
    // movement adds up until it passes the threshold.
    for (int i = 0; i < 3; i++) vChange += (double)(av[i] - p->avLastSentDisplacement[i]) * (av[i] - p->avLastSentDisplacement[i]);
    if (!NetworkClient_IsOwnUpdateDue(p, nElapsed, NetworkClient_IsSeen(p), (float)sqrt(vChange))) return;
    GMUpdate* pt = new GMUpdate{};
    pt->nTime = (int32)NetManager_GetNetTime();
    pt->nCount = 1;
    int isPacked = Slots_Call(g->pfPackEntry, p, &pt->atEntries[0]);
    // Set after packing, so the id in the entry is this record's whatever pfPackEntry wrote there.
    pt->atEntries[0].nNetworkId = (uint8)p->nNetworkId;
    uint8 a[48];
    int32 n = isPacked ? GameMsg_Encode(*pt, GAMEMSG_CODE('H', 'N', 'U', 'P'), a, sizeof(a)) : 0;
    delete pt;
    if (n <= 0) return;
    NetManager_SendMessage(p->nNetworkId, a, n, 0, 1);
    // Separates updates that went early because of a change or a forced send from those that the
    // elapsed time made due; the first update of all counts among the latter.
    if (nElapsed >= 0 && nElapsed < NetworkClient_GetUpdateInterval(p)) p->nOwnDiffSends++;
    else p->nOwnTimeSends++;
    p->isForceOwnUpdate = 0;
    p->nLastOwnUpdate = nNow;
    for (int i = 0; i < 3; i++) p->avLastSentDisplacement[i] = av[i];
}

/*
==============================================================================
DEAD RECKONING, SCORE, KILL LINES
==============================================================================
*/
uint8* NetworkClient_GetDR(NetworkClient* p, int32 nId) {
    if ((uint32)nId >= NETCLIENT_MAX_IDS) return nullptr;
    if (!p->apDR[nId]) p->apDR[nId] = new uint8[NETCLIENT_DR_SIZE]();
    return p->apDR[nId];
}

void Client_FreeDR(int32 nId, NetworkClient* p) {
    if ((uint32)nId >= NETCLIENT_MAX_IDS || !p->apDR[nId]) return;
    // The two log lines report blocks that are not expected, one for the player's own id or one on
    // a client; the block is freed in either case.
    if (nId == p->nNetworkId) NetManager_Logf("Client_FreeDR: Found DR data to self[%d]\n", nId);
    if (!NetManager_IsServer()) NetManager_Log("Client_FreeDR: Found DR data on a client host\n");
    delete[] p->apDR[nId];
    p->apDR[nId] = nullptr;
}

// K may be null when no player did the killing, but V must not be. A suicide counts as a death
// alone. Killing a team mate or a freshly spawned player costs a kill and raises the killer's
// penalty, which makes his next spawns dearer through NetworkClient_GetSpawnCost.
void NetworkClient_ScoreKill(NetworkClient* K, NetworkClient* V, int isSpawnKill) {
    if (K && K != V) {
        if (K->nTeam == V->nTeam || isSpawnKill) {
            K->tStats.nKills--;
            K->nTeamKillPenalty++;
            K->isTeamKiller = 1;
        } else {
            K->tStats.nKills++;
        }
    }
    V->tStats.nDeaths++;
    // The penalty outlives the death that ends a life with a team kill in it. Client_SpawnHandler
    // then clears isTeamKiller, so if the next life has no such kill, its death sets the penalty
    // back to 0.
    if (!V->isTeamKiller) V->nTeamKillPenalty = 0;
    V->nDeathTime = (int32)NetManager_GetNetTime();
}

// The order of the tests decides the line: a spawn kill wins over everything, then a
// self-inflicted death, then explosion, knife and blow, and only then the hit zone. With a killer
// and kind 0, zone 16 gives the head line, zone 4 the arm and zone 7 the leg. A knife weapon of -1
// switches the knife test off.
const char* NetworkClient_KillMessageKey(const GMKill* t, int32 nWeaponKnife) {
    if (t->isSpawnKill) return "mp/spawnkilled";
    if (t->nKiller == t->nVictim) return t->eDeathKind == 2 ? "mp/felldeath" : "mp/suicided";
    if (t->nKiller >= 0) {
        if (t->eDeathKind == 1) return "mp/was_blown";
        if (t->nWeapon == nWeaponKnife && nWeaponKnife >= 0) return "mp/was_stabbed";
        if (t->eDeathKind == 3) return "mp/was_pummeled_to_death_by";
        int32 z = t->nHitZone;
        if ((z >= 3 && z <= 5) || (z >= 9 && z <= 11)) return "mp/was_shot_arm";
        if (z == 12 || z == 13) return "mp/was_shot_chest";
        if (z == 14) return "mp/was_shot_back";
        if (z == 15) return "mp/was_shot_groin";
        if (z == 16) return "mp/was_shot_head";
        return z > 16 ? "mp/maimed" : "mp/was_shot_leg";
    }
    // No player is the killer here, so the kind of death alone picks the line.
    switch (t->eDeathKind) {
        case 0: return "mp/sentrygun";
        case 1: return "mp/blown";
        case 4: return "mp/mine";
        default: return "mp/felldeath";
    }
}

void NetworkClient_FormatText(const char* zKey, char* zOut, int32 nSize, const char* zFirst, const char* zSecond) {
    Language_FormatString(zKey, zOut, nSize, zFirst, zSecond, nullptr);
}

// A line for the HUD's scroller and the log.
void NetworkClient_Say(const char* zKey, const char* zFirst, const char* zSecond) {
    char z[LANGUAGE_TEXT_SIZE];
    NetworkClient_FormatText(zKey, z, sizeof(z), zFirst, zSecond);
    Slots_Call(NetGame_GetSlots()->pfScroll, (const char*)z);
    NetManager_Logf("%s\n", z);
}

/*
==============================================================================
CHAT INPUT
==============================================================================
*/
static const char* NetworkClient_Prompt(int isTeam) {
    const char* zKey = isTeam ? "mp/SAY_TEAM" : "mp/SAY_ALL";
    return Language_GetText(zKey);
}

// The prompt is part of the chat line, and this length marks where the typed text begins. It
// depends on isTypingTeam, so the flag must be set before the call and must not change while the
// line is open.
static int32 NetworkClient_PromptLength(const NetworkClient* p) {
    int32 n = (int32)strlen(NetworkClient_Prompt(p->isTypingTeam));
    return n < NETCLIENT_CHAT_SIZE - 2 ? n : NETCLIENT_CHAT_SIZE - 2;
}

void NetworkClient_StartChat(NetworkClient* p, int isTeam) {
    p->isTypingTeam = (uint8)(isTeam != 0);
    p->isTypingAll = (uint8)(isTeam == 0);
    snprintf(p->zChatLine, sizeof(p->zChatLine), "%s", NetworkClient_Prompt(isTeam));
    // Comes after the flags above, since the length is that of the prompt for the chosen audience.
    p->nChatCursor = NetworkClient_PromptLength(p);
    // The length may have been limited below what was copied; cutting the text here keeps the
    // cursor at its end.
    p->zChatLine[p->nChatCursor] = 0;
}

// Also the way out for an empty message and for deleting past the prompt; the player sees the
// cancel text each time.
void NetworkClient_CancelChat(NetworkClient* p) {
    p->isTypingAll = p->isTypingTeam = 0;
    p->zChatLine[0] = 0;
    p->nChatCursor = 0;
    NetworkClient_Say("mp/MESSAGE_CANCELED", nullptr, nullptr);
}

static void NetworkClient_SendChat(NetworkClient* p) {
    // Taken while isTypingTeam still holds its value; clearing the flags first could pick the
    // other prompt's length and cut the message in the wrong place.
    const char* zMessage = p->zChatLine + NetworkClient_PromptLength(p);
    if (!zMessage[0]) {
        NetworkClient_CancelChat(p);
        return;
    }
    GMChat t{};
    t.nTime = (int32)NetManager_GetNetTime();
    snprintf(t.zText, sizeof(t.zText), "%s: %s\n", p->zName, zMessage);
    // -1 addresses everybody; a team number limits the line to that team, which Client_ChatHandler
    // checks on arrival.
    t.nTeam = p->isTypingTeam ? p->nTeam : -1;
    uint8 a[272];
    GameMsg_Encode(t, GAMEMSG_CODE('C', 'H', 'A', 'T'), a, sizeof(a));
    NetManager_SendMessage(NetManager_GetLocalId(), a, sizeof(a), 0, 0);
    // The server passes the line to the others alone: the sender sees his own at once (its print
    // goes to the log as well).
    if (!NetManager_IsServer()) {
        const NetGameSlots* g = NetGame_GetSlots();
        if (g->pfPrint) g->pfPrint(t.nTeam == -1 ? NETCLIENT_PRINT_ALL : NETCLIENT_PRINT_TEAM, t.zText);
        else NetManager_Logf("%s", t.zText);
    }
    p->isTypingAll = p->isTypingTeam = 0;
    p->zChatLine[0] = 0;
    p->nChatCursor = 0;
}

// Handles one key of an open line: -8 cancels, -5 removes the last character, -7 sends, and
// printable codes from 32 to 255 except 127 are appended. Other keys are ignored. The first three
// can close the line, so the caller has to test for that after each key.
void NetworkClient_ChatKey(NetworkClient* p, int32 nKey) {
    if (!p->isTypingAll && !p->isTypingTeam) return;
    int32 nPrompt = NetworkClient_PromptLength(p);
    if (nKey == -8) {
        NetworkClient_CancelChat(p);
    } else if (nKey == -5) {
        // With nothing typed after the prompt, deleting closes the line and leaves the prompt
        // itself whole.
        if (p->nChatCursor <= nPrompt) {
            NetworkClient_CancelChat(p);
            return;
        }
        p->zChatLine[--p->nChatCursor] = 0;
    } else if (nKey == -7) {
        NetworkClient_SendChat(p);
    } else if (nKey >= 32 && nKey < 256 && nKey != 127) {
        // The line keeps room for its cursor mark and its terminator.
        if (p->nChatCursor > NETCLIENT_CHAT_SIZE - 3) return;
        p->zChatLine[p->nChatCursor++] = (char)nKey;
        p->zChatLine[p->nChatCursor] = 0;
    }
}

void NetworkClient_ChatInput(NetworkClient* p) {
    const NetGameSlots* g = NetGame_GetSlots();
    if (!NetworkClient_IsLocal(p)) return;
    if (!NetworkClient_IsTyping(p)) {
        // 1 opens a line to everybody, 2 one to the team.
        const int32 eKey = Slots_Call(g->pfChatKeyPressed, p);
        if (eKey != 1 && eKey != 2) return;
        NetworkClient_StartChat(p, eKey == 2);
        p->nChatTicks = 0;
        KeyQueue_Clear();  // what was typed before the line opened is not in it
    }
    // Empties the key queue, where 0 means no more keys. If a key closes the line, the loop stops
    // and the keys behind it stay in the queue.
    for (int32 nKey = KeyQueue_Pop(); nKey != 0; nKey = KeyQueue_Pop()) {
        NetworkClient_ChatKey(p, nKey);
        if (!NetworkClient_IsTyping(p)) break;
    }
    if (!NetworkClient_IsTyping(p)) {
        // Null tells the display that no line is open; this is repeated on every call while the
        // player is not typing.
        Slots_Call(g->pfShowChatLine, (const char*)nullptr);
        return;
    }
    // One byte longer than the line itself, for the cursor mark added below.
    char z[NETCLIENT_CHAT_SIZE + 1];
    // The mark is shown for 15 calls and hidden for the next 15; StartChat's caller sets the count
    // to 0, so a new line begins with it visible.
    snprintf(z, sizeof(z), "%s%s", p->zChatLine, (p->nChatTicks / 15) % 2 == 0 ? "_" : "");
    p->nChatTicks++;
    Slots_Call(g->pfShowChatLine, (const char*)z);
}

/*
==============================================================================
ACCOUNT TEXT
==============================================================================
*/
void NetworkClient_SendAccountText(NetworkClient* p, const char* zText) {
    GMList* pt = new GMList{};
    pt->nTime = (int32)NetManager_GetNetTime();
    pt->nSender = NetManager_GetLocalId();
    pt->eKind = 10;
    pt->nAnswerer = p->nMoney;
    pt->nCount = 1;
    snprintf(pt->atLines[0].zText, sizeof(pt->atLines[0].zText), "%s", zText);
    uint8 a[96];
    int32 n = GameMsg_Encode(*pt, GAMEMSG_CODE('L', 'I', 'S', 'T'), a, sizeof(a));
    delete pt;
    if (n > 0 && p->nNetworkId != NetManager_GetLocalId()) NetManager_SendMessage(NetManager_GetLocalId(), a, n, p->nNetworkId, 0);
}

/*
==============================================================================
TASK HANDLERS
==============================================================================
*/
static void Client_CreateHandler(QTask* ptQTask, void* pxContext) {
    NetworkClient* p = (NetworkClient*)ptQTask;
    const GMCreatePlayer* ptCreate = (const GMCreatePlayer*)pxContext;
    p->nNetworkId = ptCreate->nNetworkId;
    p->nTeam = ptCreate->nTeam;
    p->nSocketFlags = ptCreate->nNetworkId == NetManager_GetLocalId() ? NETCLIENT_LOCAL : 0;
    // Id 0 has the rcon right from the start; other players begin without it.
    p->isRcon = (uint8)(p->nNetworkId == 0);
    p->nSpectateTarget = -1;
    p->nMoney = NetConfig_tSettings.nMoneyStart;
    p->nBandwidth = NetworkClient_ClampBandwidth(ptCreate->nBandwidth);
    snprintf(p->zName, sizeof(p->zName), "%s", ptCreate->zName);
    snprintf(p->zModel, sizeof(p->zModel), "%s", ptCreate->zModel);
    p->nFace = 1;
    p->isDead = ptCreate->isDead;
    p->nCreated = p->nLastHeard = p->nLastInput = Timer_GetTime();
    p->nLastPingTime = p->nLastPongTime = (int32)NetManager_GetNetTime();
    p->nLastStats = -100000;
    p->nLastSequence = -1;
    // -1 stands for no vote, since 0 is a valid player id.
    p->nVoteKick = p->nVoteMap = -1;
    memset(&p->tStats, 0, sizeof(p->tStats));
    p->tStats.nNetworkId = p->nNetworkId;
    p->tStats.nBandwidth = p->nBandwidth;
    p->nDeathTime = -1;
    p->nLastGameItemSend = p->nLastNearUpdate = p->nLastFarUpdate = -1;
    p->nLastEntryTime = -1;
    p->nLastSpawnCost = -1;
    // -1 marks an unused slot; NetworkClient_GetExpectedInterval falls back to 90 ms as long as
    // one is left.
    for (int32& n : p->anArrivalTimes) n = -1;
    p->vNearRange = NETCLIENT_NEAR_RANGE;
    p->vFarRange = NETCLIENT_FAR_RANGE;
    p->ptHumanRef = nullptr;
    p->nLastOwnUpdate = -1;
    // Comes after the fields are set, so that pfCreateHuman finds the id, team and model in place.
    Slots_Call(NetGame_GetSlots()->pfCreateHuman, p);
    // A record created without isJoining appears silently; only a real join is announced.
    if (!ptCreate->isJoining) return;
    char zName[80];
    snprintf(zName, sizeof(zName), "%s", p->zName);
    NetworkClient_Say("mp/has_joined_the_game", zName, nullptr);
}

static void Client_DeleteHandler(QTask* ptQTask) {
    NetworkClient* p = (NetworkClient*)ptQTask;
    NetManager_Logf("Client_Deletehandler: Removing [%d]%s\n", p->nNetworkId, p->zName);
    NetworkContext* ptServer = NetManager_IsServer() ? NetManager_GetContext() : nullptr;
    // Only the server manages the queues and ids, and id 0 is left out, so it is never put back
    // among the free ones.
    if (ptServer && p->nNetworkId > 0 && p->nNetworkId < NETWORK_MAX_IDS) {
        Network_FreeQueuesTo(ptServer, p->nNetworkId);
        if (Network_RemoveId(ptServer, p->nNetworkId))
            NetManager_Logf("Client_DeleteHandler: Removed from network queues,id=%d\n", p->nNetworkId);
        else
            NetManager_Logf("Client_DeleteHandler: Tried removed but not found in network queues,id=%d\n", p->nNetworkId);
        // The id is given back last, after the messages queued for it are gone, so that the next
        // player to get it does not inherit them.
        Server_PushFreeNID(p->nNetworkId);
    }
    // The blocks were created on demand by NetworkClient_GetDR, so many entries may be null, which
    // delete[] accepts.
    for (int32 i = 0; i < NETCLIENT_MAX_IDS; i++) {
        delete[] p->apDR[i];
        p->apDR[i] = nullptr;
    }
    Slots_Call(NetGame_GetSlots()->pfDeleteHuman, p);
    if (p->ptHumanRef) QReference_DeleteAndClear(&p->ptHumanRef, &QTask_tQTaskRefMemPool);
}

// Runs once per tick for every record. The part common to all comes first; spending, input, chat
// and camera concern only the local player.
static void Client_RunHandler(QTask* ptQTask) {
    NetworkClient* p = (NetworkClient*)ptQTask;
    Slots_Call(NetGame_GetSlots()->pfUpdatePresence, p);
    // Counts ticks, not milliseconds; Client_SpawnHandler sets it.
    if (p->nSpawnProtection > 0) p->nSpawnProtection--;
    int64 nNow = Timer_GetTime();
    // The server sends every other player the game-item table every 3 s.
    if (NetManager_IsServer() && p->nNetworkId != NetManager_GetLocalId() &&
        (p->nLastGameItemSend < 0 || nNow - p->nLastGameItemSend > 3000)) {
        NetworkGameItem_SendAll(p->nNetworkId);
        p->nLastGameItemSend = nNow;
    }
    if (NetworkClient_IsLocal(p)) {
        int32 nCost = NetworkClient_GetSpawnCost(p);
        // Plays a sound each time the price drops a step while it is above zero, a different one
        // once the player can pay. At 1000 over 30 s a step of 50 comes every 1.5 s.
        if (nCost > 0 && nCost != p->nLastSpawnCost)
            Slots_Call(NetGame_GetSlots()->pfPlaySample, p, NetworkClient_CanAffordSpawn(p) ? "respawn_02" : "respawn_01");
        // Stored on every tick, also when the cost is 0, so that the first price after the next
        // death counts as a change.
        p->nLastSpawnCost = nCost;
        NetworkClient_SendOwnUpdate(p);
        NetworkClient_ChatInput(p);
        NetManager_RequestSpawn(p, InputPort_Get(0)->tRecord.nPressedFlags);
        NetManager_SpectatorCamera(p, InputPort_Get(0)->tRecord.nPressedFlags);
    }
    NetDebug_PrintPlayer(p);
}

// The message of an event, null when it is not this record's.
static const NetManagerGameMessage* Message(void* pxContext) { return (const NetManagerGameMessage*)pxContext; }

// Starts a new life for the player named in the message. The body is created before the start
// weapons are handed out, and the death time is cleared, which marks him as no longer waiting.
static void Client_SpawnHandler(QTask* ptQTask, void* pxContext) {
    NetworkClient* p = (NetworkClient*)ptQTask;
    GMPair t;
    if (!GameMsg_Decode(&t, NetMessage_Body(Message(pxContext)), NetMessage_BodyLength(Message(pxContext))) ||
        t.nNetworkId != p->nNetworkId)
        return;
    p->isSpawnRequested = 0;
    // Seconds into ticks at 30 a second: 5 s become 150, which the run handler counts down by one
    // each tick.
    p->nSpawnProtection = NetManager_GetSession()->nSpawnSafeTime * 30;
    p->nDeathTime = -1;
    // Ends the mark of the previous life; the penalty itself stays until a death without a new
    // team kill.
    p->isTeamKiller = 0;
    p->isDead = 0;
    if (NetworkClient_IsLocal(p)) p->nSpectateTarget = -1;
    Slots_Call(NetGame_GetSlots()->pfSpawnBody, p, t.nValue);
    NetworkClient_GiveStartWeapons(p, 0);
    NetManager_Logf(NetworkClient_IsLocal(p) ? "Client: Local spawned[%d][%s]\n" : "Client: Remote spawned[%d][%s]\n",
                    p->nNetworkId, p->zName);
}

// Marks the victim dead, announces the death and starts the clock that the spawn cost is measured
// by. It acts on the victim's record alone, so one message is announced and scored once although
// every record receives it.
static void Client_KillHandler(QTask* ptQTask, void* pxContext) {
    NetworkClient* p = (NetworkClient*)ptQTask;
    const NetManagerGameMessage* ptMessage = Message(pxContext);
    GMKill t;
    if (!GameMsg_Decode(&t, NetMessage_Body(ptMessage), NetMessage_BodyLength(ptMessage)) || t.nVictim != p->nNetworkId)
        return;
    // On the server only its own decision counts (a client's report comes back from id 0 checked).
    if (NetManager_IsServer() && ptMessage->nSenderId != 0) return;
    p->isDead = 1;
    // An unfinished chat line is dropped without the cancel text. The cursor needs no reset, as
    // StartChat sets it.
    if (NetworkClient_IsLocal(p) && (p->isTypingAll || p->isTypingTeam)) {
        p->isTypingAll = p->isTypingTeam = 0;
        p->zChatLine[0] = 0;
    }
    // The killer may be absent, or may have left by now; K is then null, and both the line and the
    // score allow for that.
    NetworkClient* K = t.nKiller >= 0 ? NetManager_FindClientById(t.nKiller) : nullptr;
    NetworkClient_Say(NetworkClient_KillMessageKey(&t, -1), p->zName, K ? K->zName : "");
    if (!NetManager_IsServer()) NetworkClient_ScoreKill(K, p, t.isSpawnKill);
    // What he bought goes with his life: the next one starts with the knife and the team's pistol.
    NetworkClient_GiveStartWeapons(p, 1);
    NetManager_Logf("\nClient: Set death timer on client %d\n", p->nNetworkId);
    // On a client the scoring above has set this already; on the server, which skips it here, this
    // line does.
    p->nDeathTime = (int32)NetManager_GetNetTime();
}

// Answers the server's ping from the local player's record. The answer carries this machine's own
// timer as an echo, together with the time read from the ping.
static void Client_PingHandler(QTask* ptQTask, void* pxContext) {
    NetworkClient* p = (NetworkClient*)ptQTask;
    const NetManagerGameMessage* ptMessage = Message(pxContext);
    if (!NetworkClient_IsLocal(p) || NetManager_IsServer() || ptMessage->nSenderId != 0) return;
    p->nLastPingTime = (int32)NetManager_GetNetTime();
    GMPong t{};
    t.nEcho = (int32)Timer_GetTime();
    t.nTime = GameMsg_GetTime(NetMessage_Body(ptMessage));
    uint8 a[12];
    GameMsg_Encode(t, GAMEMSG_CODE('P', 'O', 'N', 'G'), a, sizeof(a));
    NetManager_SendMessage(NetManager_GetLocalId(), a, sizeof(a), 0, 1);
}

// Receives the echo back and measures the round trip. Both times come from this machine's timer,
// so the result does not depend on the clocks agreeing.
static void Client_Pong(QTask* ptQTask, void* pxContext) {
    NetworkClient* p = (NetworkClient*)ptQTask;
    const NetManagerGameMessage* ptMessage = Message(pxContext);
    GMPong t;
    if (!NetworkClient_IsLocal(p) || NetManager_IsServer() ||
        !GameMsg_Decode(&t, NetMessage_Body(ptMessage), NetMessage_BodyLength(ptMessage)))
        return;
    // The echo was sent as 32 bits, so the present time is cut to 32 bits as well before the
    // difference is taken.
    int64 nRtt = (int64)(int32)Timer_GetTime() - t.nEcho;
    // Accepts 0 to 2999 ms. A value outside leaves the last pong time and the clock as they were.
    if (nRtt < 0 || nRtt >= 3000) {
        NetManager_Logf("Client_Pong: Skipping round trip value out of range: %d ms\n", (int32)nRtt);
        return;
    }
    p->nLastPongTime = (int32)NetManager_GetNetTime();
    NetManager_SyncClock(&t, &p->tStats);
}

static void Client_SpectateHandler(QTask* ptQTask, void* pxContext) {
    NetworkClient* p = (NetworkClient*)ptQTask;
    // The server's handler judged and stored a client's request already.
    if (NetManager_IsServer() && Message(pxContext)->nSenderId != 0) return;
    GMPair t;
    if (GameMsg_Decode(&t, NetMessage_Body(Message(pxContext)), NetMessage_BodyLength(Message(pxContext))) &&
        t.nNetworkId == p->nNetworkId)
        p->nSpectateTarget = t.nValue;
}

static void Client_ObjectiveHandler(QTask* ptQTask, void* pxContext) {
    NetworkClient* p = (NetworkClient*)ptQTask;
    const NetManagerGameMessage* m = Message(pxContext);
    GMObjective t;
    if (!NetworkClient_IsLocal(p) || NetManager_IsServer() || m->nSenderId != 0 ||
        !GameMsg_Decode(&t, NetMessage_Body(m), NetMessage_BodyLength(m)))
        return;
    // The local player's team goes along, so the game can judge the objective from his side.
    Slots_Call(NetGame_GetSlots()->pfApplyObjective, t.nTask, (int32)t.isCompleted, t.nWhoDidIt, p->nTeam);
}

// Only the local player's record prints, otherwise a line would appear once for every player in
// the game.
static void Client_ChatHandler(QTask* ptQTask, void* pxContext) {
    NetworkClient* p = (NetworkClient*)ptQTask;
    const NetManagerGameMessage* ptMessage = Message(pxContext);
    GMChat t;
    if (!NetworkClient_IsLocal(p) || !GameMsg_Decode(&t, NetMessage_Body(ptMessage), NetMessage_BodyLength(ptMessage)))
        return;
    // The server shows what it passes on (the sender's line as it rebuilt it), not the raw request.
    if (NetManager_IsServer() && ptMessage->nSenderId != 0) return;
    if (t.isAnnounce) {
        Slots_Call(NetGame_GetSlots()->pfPrint, (int32)NETCLIENT_PRINT_ALL, (const char*)t.zText);
        if (!NetManager_IsServer()) NetManager_Logf("SERVER ANNOUNCE: %s\n", t.zText);
        return;
    }
    // A team line is shown only to players of that team; -1 passes for everybody.
    if (t.nTeam != -1 && t.nTeam != p->nTeam) return;
    Slots_Call(NetGame_GetSlots()->pfPrint, (int32)(t.nTeam == -1 ? NETCLIENT_PRINT_ALL : NETCLIENT_PRINT_TEAM),
               (const char*)t.zText);
}

// On a client the local player takes the damage as the victim or hears a hit sound as the
// attacker; the other records ignore it. The victim is tested first, so damage to himself is
// applied without the sound.
static void Client_DamageHandler(QTask* ptQTask, void* pxContext) {
    NetworkClient* p = (NetworkClient*)ptQTask;
    const NetManagerGameMessage* ptMessage = Message(pxContext);
    GMDamage t;
    if (!NetworkClient_IsLocal(p) || !GameMsg_Decode(&t, NetMessage_Body(ptMessage), NetMessage_BodyLength(ptMessage)))
        return;
    if (NetManager_IsServer()) return;  // the server applied it when it decided it
    if (t.nVictim == p->nNetworkId) Slots_Call(NetGame_GetSlots()->pfApplyDamage, p, t.nHitZone, t.vDamage);
    else if (t.nAttacker == p->nNetworkId) {
        static const char* const azHits[] = {"player_hit_1", "player_hit_2", "player_hit_3"};
        // The cast to unsigned keeps the remainder within 0..2; a negative random number would
        // otherwise index before the table.
        Slots_Call(NetGame_GetSlots()->pfPlaySample, p, azHits[(uint32)Network_Random() % 3]);
    }
}

static void Client_DropHandler(QTask* ptQTask, void* pxContext) {
    NetworkClient* p = (NetworkClient*)ptQTask;
    GMDrop t;
    if (GameMsg_Decode(&t, NetMessage_Body(Message(pxContext)), NetMessage_BodyLength(Message(pxContext))) &&
        t.nNetworkId == p->nNetworkId && !NetManager_IsServer())
        Slots_Call(NetGame_GetSlots()->pfDropWeapon, p, t.nWeapon, (const GMDrop*)&t);
}

// Carries out the server's verdict on a pickup, on clients only: the value -1 refuses it, any
// other value gives the item to this player.
static void Client_PickupHandler(QTask* ptQTask, void* pxContext) {
    NetworkClient* p = (NetworkClient*)ptQTask;
    GMPickup t;
    if (!GameMsg_Decode(&t, NetMessage_Body(Message(pxContext)), NetMessage_BodyLength(Message(pxContext))) ||
        t.nNetworkId != p->nNetworkId || NetManager_IsServer())
        return;
    // Item ids are 16 bits wide and start at 1. Checking the range first stops a larger number
    // from being cut down to the id of another item: 65537 would become 1.
    QTask* ptItem = (t.nItem > 0 && t.nItem <= 0xFFFF) ? NetworkGameItem_Find((uint16)t.nItem) : nullptr;
    if (t.nValue == -1) {
        // A refusal for an item this client does not have needs no action and is not logged.
        if (ptItem) Slots_Call(NetGame_GetSlots()->pfPickupRefused, ptItem);
        return;
    }
    if (!ptItem) {
        NetManager_Logf("Warning: Client picked up weapon that did not exist locally, ePickupID=%d", t.nItem);
        return;
    }
    Slots_Call(NetGame_GetSlots()->pfGivePickup, p, ptItem);
}

/*
==============================================================================
REGISTRATION
==============================================================================
*/
static const NetHandlerRow netclient_atHandlers[] = {
    {"NetManager-GMPickup", Client_PickupHandler},     {"NetManager-GMDrop", Client_DropHandler},
    {"NetManager-GMChat", Client_ChatHandler},         {"NetManager-GMKill", Client_KillHandler},
    {"NetManager-GMPing", Client_PingHandler},         {"NetManager-GMPong", Client_Pong},
    {"NetManager-GMDamage", Client_DamageHandler},     {"NetManager-GMSpawn", Client_SpawnHandler},
    {"NetManager-GMSpectate", Client_SpectateHandler},
    {"NetManager-GMObjective", Client_ObjectiveHandler},
};

// The type must be created first, because every link below needs its id. The create handler
// receives a context, the message with the player's data, while run and delete are linked without
// one.
void Client_RegisterTaskType(void) {
    netclient_eType = QTaskType_New("NetworkClient", (int32)sizeof(NetworkClient), QTask_GetBaseType(), 0, 0);
    QTask_LinkQTaskEventHandler(netclient_eType, QTASK_EVENT_CREATE, Client_CreateHandler, __FILE__, __LINE__);
    QTask_LinkQTaskEventHandlerNoContext(netclient_eType, QTASK_EVENT_RUN, Client_RunHandler, __FILE__, __LINE__);
    QTask_LinkQTaskEventHandlerNoContext(netclient_eType, QTASK_EVENT_DELETE, Client_DeleteHandler, __FILE__, __LINE__);
    NetHandlerRows_Link(netclient_eType, netclient_atHandlers, __FILE__);
    NetworkClient_LinkEventHandlers(netclient_eType);
}

void Client_UnregisterTaskType(void) {
    QTaskType_Delete(netclient_eType);
    // Back to 0, so that NetworkClient_GetTaskType no longer returns the id of a deleted type.
    netclient_eType = 0;
}
