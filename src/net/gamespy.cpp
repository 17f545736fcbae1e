// Server-list reporting (see gamespy.h): the GameSpy and ASE tasks and the answers they give. The
// tasks hold the serverlist layer's state; the answers read the session, the settings and the
// players each time they are asked, so a query always sees the server as it is.
#include "net/gamespy.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/app.h"
#include "app/timer.h"
#include "base/appcontext.h"
#include "game/options/netconfig.h"
#include "net/mapcontrol.h"
#include "net/netlog.h"
#include "net/netmanager.h"
#include "net/netmaps.h"
#include "net/network.h"
#include "net/netservices.h"
#include "net/teammanager.h"
#include "platform/serverlist/asequery.h"
#include "platform/serverlist/qr.h"

// Answers server-browser queries for a running game server through two independent protocols, each
// owned by one task under the network manager. GameSpy queries are pushed in: the transport's hook
// hands each datagram to the query layer, which builds its reply through the four answer
// callbacks. ASE is pulled instead, with its task polling the query object on every run. Both
// share the file's single state record, which the create handlers fill and the delete handlers
// clear, so each kind has at most one live task. A task type must be registered before its task
// can be made.
struct GameSpyTask {
    // Must stay the first member: the handlers cast the QTask pointer they receive straight to the
    // whole task, and so rely on both having the same address.
    QTask tQTask;
    int32 isPublic;
};
struct ASETask {
    QTask tQTask;
    // Becomes 1 only once the query object exists; until then the run handler does nothing.
    int32 isReady;
};

// One record for both protocols. The task pointers double as the "already running" test of the
// NetManager_Create functions, so they have to be cleared on delete or no new task could be made.
static struct {
    uint16 eType, eASEType;
    GameSpyTask* ptTask;
    ASETask* ptASE;
    QRState* ptQR;
    ASEQuery* ptASEQuery;
    // Reported as "gamemode". Deleting the task leaves it at "exiting", which is why the create
    // handler sets it back.
    const char* zGameMode;
    int32 nHostPort;
    // Timer value in milliseconds when the GameSpy task was created, so the reported uptime counts
    // from there and not from the start of the program.
    int64 nStarted;
} gamespy = {0, 0, nullptr, nullptr, nullptr, nullptr, "openplaying", 0, 0};

// Indexed by team number, 0 or 1. GameSpy sends the full names, ASE only their first four
// characters.
static const char* const gamespy_azTeams[2] = {"ZUL", "Deviradiza"};

/*
==============================================================================
ANSWERS
==============================================================================
*/
static void GameSpy_Pairf(std::string* pzOut, const char* zKey, const char* zFormat, ...)
    __attribute__((format(printf, 3, 4)));
// Formats one value and appends it under the key. The text is cut at 255 characters, which is
// ample for the numbers passed here; free text such as the server name goes to QR_AppendPair
// directly and avoids that limit.
static void GameSpy_Pairf(std::string* pzOut, const char* zKey, const char* zFormat, ...) {
    char z[256];
    va_list tArgs;
    va_start(tArgs, zFormat);
    vsnprintf(z, sizeof(z), zFormat, tArgs);
    va_end(tArgs);
    QR_AppendPair(pzOut, zKey, z);
}

const char* GameSpy_GetGameMode(void) { return gamespy.zGameMode; }

// Puts a placeholder in for a map without a name, so that callers never pass a null string on.
static const char* GameSpy_MapName(void) {
    const char* z = NetManager_GetMapName(NetManager_GetCurrentMap());
    return z ? z : "?No map name";
}

// The larger of "fillpercent" / 100 and 0.01, times "choke".
static double GameSpy_MaxOut(void) {
    // Dividing by 100.0 keeps the fraction: 75 gives 0.75, where an integer division would give 0
    // and always end at the 0.01 floor.
    double v = NetConfig_tSettings.nFillPercent / 100.0;
    return (v < 0.01 ? 0.01 : v) * NetConfig_tSettings.nChoke;
}

// Whole minutes, rounded down: 90000 gives 1 and 59999 gives 0. Zero and negative times also give
// 0.
int32 GameSpy_MapTimeMinutes(int32 nMapTimeMs) { return nMapTimeMs > 0 ? nMapTimeMs / 60000 : 0; }

void GameSpy_Basic(std::string* pzOut, void*) {
    QR_AppendPair(pzOut, "gamename", GAMESPY_GAMENAME);
    QR_AppendPair(pzOut, "gamever", App_GetVersionString());
    QR_AppendPair(pzOut, "location", "0");
}

void GameSpy_Info(std::string* pzOut, void*) {
    // Refreshes the session record first, because the player counts below are read from it.
    NetManager_FillSessionInfo();
    const NetSession* ptSession = NetManager_GetSession();
    QR_AppendPair(pzOut, "hostname", NetConfig_tSettings.zServerName);
    GameSpy_Pairf(pzOut, "hostport", "%d", gamespy.nHostPort);
    QR_AppendPair(pzOut, "mapname", GameSpy_MapName());
    QR_AppendPair(pzOut, "gametype", "Team match");
    // Clients still loading count as players here, unlike in the ASE status, which passes nPlayers
    // alone.
    GameSpy_Pairf(pzOut, "numplayers", "%d", ptSession->nPlayers + ptSession->nLoading);
    GameSpy_Pairf(pzOut, "maxplayers", "%d", NetConfig_tSettings.nMaxPlayers);
    QR_AppendPair(pzOut, "gamemode", gamespy.zGameMode);
    GameSpy_Pairf(pzOut, "bwidth", "%d", NetConfig_tSettings.nBandwidth);
    GameSpy_Pairf(pzOut, "maxout", "%.1f", GameSpy_MaxOut());
    // The difference is taken in 64 bits and narrowed only after the division to minutes: 150000
    // ms of running reports 2.
    GameSpy_Pairf(pzOut, "uptime", "%d", (int32)((Timer_GetTime() - gamespy.nStarted) / 60000));
    // The mission's state text belongs to the multiplayer mission, which reports none yet.
    QR_AppendPair(pzOut, "timeleft", "");
    char zRules[128];
    MapControl_RulesText((int32)sizeof(zRules), zRules);
    QR_AppendPair(pzOut, "mapstat", zRules);
}

void GameSpy_Rules(std::string* pzOut, void*) {
    const NetSession* ptSession = NetManager_GetSession();
    const NetConfig& c = NetConfig_tSettings;
    GameSpy_Pairf(pzOut, "timelimit", "%d", GameSpy_MapTimeMinutes(ptSession->nMapTime));
    GameSpy_Pairf(pzOut, "autobalance", "%d", c.isAutoBalance ? 1 : 0);
    GameSpy_Pairf(pzOut, "teamdamage", "%d", c.isTeamDamage ? 1 : 0);
    GameSpy_Pairf(pzOut, "sniper", "%d", c.isAllowSniperRifles ? 1 : 0);
    // Integer division drops the remainder, so a setting of 150 is reported as 2.
    GameSpy_Pairf(pzOut, "bombrepos", "%d", c.nBombReposTime / 60);
    GameSpy_Pairf(pzOut, "specmode", "%d", c.eSpectateMode);
    GameSpy_Pairf(pzOut, "pingmax", "%d", c.nPingMax);
    // The setting is held in tenths: 25 is reported as 2.5.
    GameSpy_Pairf(pzOut, "plossmax", "%.1f", c.nPlossMax / 10.0);
    GameSpy_Pairf(pzOut, "bwidth", "%d", c.nBandwidth);
    GameSpy_Pairf(pzOut, "maxout", "%.1f", GameSpy_MaxOut());
    QR_AppendPair(pzOut, "dedicated", AppContext_IsDedicatedServer() ? "1" : "0");
    // Tells only whether a password is set, never the password itself.
    QR_AppendPair(pzOut, "password", c.zPassword[0] ? "1" : "0");
}

// Makes a name fit for a reply. The backslash separates keys and values in the GameSpy format, so
// one inside a name would break up the pairs after it; "a\b" becomes "a.b". A name of exactly 64
// characters still passes, a longer one is replaced whole.
std::string GameSpy_PlayerName(const char* zName) {
    if (strlen(zName) > 64) return "?BAD NAME";
    std::string z = zName;
    for (char& c : z)
        if (c == '\\') c = '.';
    return z;
}

// Writes the team names and scores, then the per-player keys, which get fewer as the server fills.
// Up to 14 players get name, frags, deaths, ping and team; 15 to 22 lose frags and deaths; above
// 22 only names remain. Keys end in the player's network id and not the loop index, so the numbers
// may have gaps.
void GameSpy_FormatPlayers(std::string* pzOut, const GameSpyPlayer* atPlayers, int32 nCount, int32 nScore0,
                           int32 nScore1) {
    for (int32 i = 0; i < 2; i++) {
        char zKey[16];
        snprintf(zKey, sizeof(zKey), "team_t%d", i);
        QR_AppendPair(pzOut, zKey, gamespy_azTeams[i]);
    }
    GameSpy_Pairf(pzOut, "score_t0", "%d", nScore0);
    GameSpy_Pairf(pzOut, "score_t1", "%d", nScore1);
    for (int32 i = 0; i < nCount; i++) {
        const GameSpyPlayer& p = atPlayers[i];
        char zKey[24];
        snprintf(zKey, sizeof(zKey), "player_%d", p.nId);
        QR_AppendPair(pzOut, zKey, GameSpy_PlayerName(p.zName).c_str());
        if (nCount > 22) continue;
        if (nCount <= 14) {
            snprintf(zKey, sizeof(zKey), "frags_%d", p.nId);
            GameSpy_Pairf(pzOut, zKey, "%d", p.nKills);
            snprintf(zKey, sizeof(zKey), "deaths_%d", p.nId);
            GameSpy_Pairf(pzOut, zKey, "%d", p.nDeaths);
        }
        snprintf(zKey, sizeof(zKey), "ping_%d", p.nId);
        GameSpy_Pairf(pzOut, zKey, "%d", p.nPing);
        snprintf(zKey, sizeof(zKey), "team_%d", p.nId);
        GameSpy_Pairf(pzOut, zKey, "%d", p.nTeam);
    }
}

// The players in client order.
static std::vector<GameSpyPlayer> GameSpy_CollectPlayers(void) {
    // Each entry borrows the client's name pointer without copying the text, so use the list at
    // once and do not keep it beyond the life of the clients.
    std::vector<GameSpyPlayer> t;
    for (NetworkClient* p = NetManager_GetClient(); p; p = NetManager_GetNextClient(p))
        t.push_back({p->nNetworkId, p->zName, p->tStats.nKills, p->tStats.nDeaths, NetManager_GetPing(p->nNetworkId),
                     p->nTeam});
    return t;
}

void GameSpy_Players(std::string* pzOut, void*) {
    std::vector<GameSpyPlayer> t = GameSpy_CollectPlayers();
    // Without a team manager both scores are sent as -1, which sets "no teams" apart from a real
    // score of 0.
    bool isTeams = TeamManager_Find() != nullptr;
    GameSpy_FormatPlayers(pzOut, t.data(), (int32)t.size(), isTeams ? TeamManager_GetScore(0) : -1,
                          isTeams ? TeamManager_GetScore(1) : -1);
}

void ASE_TeamText(int32 nTeam, char zOut[5]) {
    const char* z = nTeam == -1 ? "NONE" : nTeam == 0 ? gamespy_azTeams[0] : nTeam == 1 ? gamespy_azTeams[1] : "???";
    snprintf(zOut, 5, "%.4s", z);  // the service's team field holds four characters
}

/*
==============================================================================
THE GAMESPY TASK
==============================================================================
*/
static void GameSpy_QueryHook(const uint8* pData, int32 nLength, const SOCKADDR_IN* ptFrom) {
    QR_HandleDatagram(gamespy.ptQR, pData, nLength, ptFrom);
}

// Also copes with a null context: the server then counts as private, with port 0 and an invalid
// socket.
static void GameSpy_Create(QTask* ptQTask, void* pxContext) {
    const GameSpyCreate* ptCreate = (const GameSpyCreate*)pxContext;
    GameSpyTask* pt = (GameSpyTask*)ptQTask;
    gamespy.ptTask = pt;
    gamespy.zGameMode = "openplaying";
    gamespy.nStarted = Timer_GetTime();
    pt->isPublic = ptCreate ? ptCreate->isPublic : 0;
    gamespy.nHostPort = ptCreate ? ptCreate->nHostPort : 0;
    // Static because queries call through this table long after the handler has returned.
    static const QRCallbacks tCallbacks = {GameSpy_Basic, GameSpy_Info, GameSpy_Rules, GameSpy_Players};
    gamespy.ptQR = QR_Init(ptCreate ? ptCreate->hSocket : INVALID_SOCKET, (uint16)gamespy.nHostPort, GAMESPY_GAMENAME,
                           GAMESPY_SECRET_KEY, &tCallbacks, nullptr);
    // Installed only after QR_Init has filled ptQR, since the hook passes that pointer on with
    // every datagram.
    Network_SetQueryHook(GameSpy_QueryHook, '\\', ';');
    // The master is contacted only for a public server. A failure is logged and the task carries
    // on, with the query hook still in place.
    if (pt->isPublic && QR_ConnectMaster(gamespy.ptQR, NetConfig_tSettings.zMaster) != 0) NetManager_Log("Error starting Q&R SDK\n");
    NetManager_Log(pt->isPublic ? "Gamespy (public mode) link created\n" : "Gamespy (private mode) link created\n");
}

static void GameSpy_Run(QTask* ptQTask) {
    if (((GameSpyTask*)ptQTask)->isPublic) QR_SendHeartbeat(gamespy.ptQR, QR_STATE_PERIODIC);
    // Queries arrive through the transport's hook, which hands them over as they are read.
}

// The order matters. The hook goes first, so no datagram can reach the query state while it is
// taken down; the exiting heartbeat needs that state and so comes before the shutdown; the
// pointers are cleared last.
static void GameSpy_Delete(QTask*) {
    gamespy.zGameMode = "exiting";
    Network_SetQueryHook(nullptr, 0, 0);
    QR_SendHeartbeat(gamespy.ptQR, QR_STATE_EXITING);
    QR_Shutdown(gamespy.ptQR);
    gamespy.ptQR = nullptr;
    gamespy.ptTask = nullptr;
    NetManager_Log("Gamespy was shut down\n");
}

void GameSpy_RegisterTaskType(void) {
    gamespy.eType = QTaskType_New("GameSpy", (int32)sizeof(GameSpyTask), QTask_GetBaseType(), 0, 0);
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, GameSpy_Create},
        {QTASK_EVENT_RUN, GameSpy_Run},
        {QTASK_EVENT_DELETE, GameSpy_Delete},
    };
    QTASK_LINK_HANDLERS(gamespy.eType, atRows);
}

void GameSpy_UnregisterTaskType(void) { QTaskType_Delete(gamespy.eType); }

// Needs a non-null ptCreate, as it copies the record. The copy lives only for this call, so the
// create handler takes the values it needs and keeps no pointer to it.
QTask* GameSpy_New(QTask* ptParent, const GameSpyCreate* ptCreate) {
    GameSpyCreate t = *ptCreate;
    return QTask_New(ptParent, gamespy.eType, &t, __FILE__, __LINE__);
}

QTask* GameSpy_Find(void) { return gamespy.ptTask ? &gamespy.ptTask->tQTask : nullptr; }

// Safe to call repeatedly: an existing task is returned as it is. The result is null when none
// exists and there is no manager, no network context or this machine is not the server.
QTask* NetManager_CreateGameSpyTask(void) {
    NetworkContext* ptContext = NetManager_GetContext();
    if (!NetManager_Get() || !NetManager_IsServer() || !ptContext || gamespy.ptTask) return GameSpy_Find();
    GameSpyCreate t{ptContext->hSocket, NetManager_GetPort(), 0, NetConfig_tSettings.isPublic};
    return GameSpy_New(NetManager_Get(), &t);
}

/*
==============================================================================
THE ASE TASK
==============================================================================
*/
static void ASE_WantStatus(ASEQuery* ptQuery, void*) {
    // As in the GameSpy info answer, the session must be refreshed before its counts and map time
    // are read.
    NetManager_FillSessionInfo();
    const NetSession* ptSession = NetManager_GetSession();
    ASEQuery_Status(ptQuery, NetConfig_tSettings.zServerName, "teams", GameSpy_MapName(), App_GetVersionString(),
                    NetConfig_tSettings.zPassword[0] ? 1 : 0, ptSession->nPlayers, NetConfig_tSettings.nMaxPlayers);
    char z[16];
    snprintf(z, sizeof(z), "%d", GameSpy_MapTimeMinutes(ptSession->nMapTime));
    ASEQuery_AddRule(ptQuery, "maptime", z);
    snprintf(z, sizeof(z), "%d", NetConfig_tSettings.isAutoBalance);
    ASEQuery_AddRule(ptQuery, "autobalance", z);
    snprintf(z, sizeof(z), "%d", AppContext_IsDedicatedServer() ? 1 : 0);
    ASEQuery_AddRule(ptQuery, "dedicated", z);
    snprintf(z, sizeof(z), "%d", NetConfig_tSettings.isTeamDamage);
    ASEQuery_AddRule(ptQuery, "teamdamage", z);
    for (const GameSpyPlayer& p : GameSpy_CollectPlayers()) {
        char zTeam[5];
        ASE_TeamText(p.nTeam, zTeam);
        ASEQuery_AddPlayer(ptQuery, GameSpy_PlayerName(p.zName).c_str(), zTeam, p.nKills, p.nPing);
    }
}

// The task registers itself before anything can fail. After a failure it stays in place, idle with
// isReady at 0, and ASE_Find still returns it, so NetManager_CreateASETask does not try again
// until it is deleted.
static void ASE_Create(QTask* ptQTask, void* pxContext) {
    const ASECreate* ptCreate = (const ASECreate*)pxContext;
    ASETask* pt = (ASETask*)ptQTask;
    gamespy.ptASE = pt;
    pt->isReady = 0;
    SOCKADDR_IN tLocal{};
    // The game socket serves only to learn the local address; the query object is opened from that
    // address and the port number.
    if (!ptCreate || ws::getsockname(ptCreate->hSocket, &tLocal) != 0) {
        NetManager_Log("ASE_CreateHandler- getsockname\n");
        return;
    }
    const uint8* p = (const uint8*)&tLocal.sin_addr;
    char zAddress[20];
    snprintf(zAddress, sizeof(zAddress), "%d.%d.%d.%d", p[0], p[1], p[2], p[3]);
    char zError[128] = "";
    gamespy.ptASEQuery = ASEQuery_Initialize((uint16)ptCreate->nPort, zAddress, ASE_WantStatus, nullptr, zError,
                                             (int)sizeof(zError));
    if (!gamespy.ptASEQuery) {
        NetManager_Logf("ASE: Error initializing: '%s' at [%s]\n", zError, zAddress);
        return;
    }
    pt->isReady = 1;
    NetManager_Logf("ASE link created at [%s]\n", zAddress);
}

static void ASE_Run(QTask* ptQTask) {
    if (!((ASETask*)ptQTask)->isReady) return;
    char zError[128] = "";
    // A failed check is only logged; the task stays ready and polls again on the next run.
    if (ASEQuery_Check(gamespy.ptASEQuery, zError, (int)sizeof(zError)) != 0)
        NetManager_Logf("ASEQuery_check() error: '%s'\n", zError);
}

static void ASE_Delete(QTask* ptQTask) {
    ASEQuery_Shutdown(gamespy.ptASEQuery);
    gamespy.ptASEQuery = nullptr;
    ((ASETask*)ptQTask)->isReady = 0;
    gamespy.ptASE = nullptr;
    NetManager_Log("ASE was shut down\n");
}

void ASE_RegisterTaskType(void) {
    gamespy.eASEType = QTaskType_New("ASE", (int32)sizeof(ASETask), QTask_GetBaseType(), 0, 0);
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, ASE_Create},
        {QTASK_EVENT_RUN, ASE_Run},
        {QTASK_EVENT_DELETE, ASE_Delete},
    };
    QTASK_LINK_HANDLERS(gamespy.eASEType, atRows);
}

void ASE_UnregisterTaskType(void) { QTaskType_Delete(gamespy.eASEType); }

QTask* ASE_New(QTask* ptParent, const ASECreate* ptCreate) {
    ASECreate t = *ptCreate;
    return QTask_New(ptParent, gamespy.eASEType, &t, __FILE__, __LINE__);
}

QTask* ASE_Find(void) { return gamespy.ptASE ? &gamespy.ptASE->tQTask : nullptr; }

// Follows the same rules as NetManager_CreateGameSpyTask, but tests its own task pointer, so
// either service can run without the other.
QTask* NetManager_CreateASETask(void) {
    NetworkContext* ptContext = NetManager_GetContext();
    if (!NetManager_Get() || !NetManager_IsServer() || !ptContext || gamespy.ptASE) return ASE_Find();
    ASECreate t{ptContext->hSocket, NetManager_GetPort()};
    return ASE_New(NetManager_Get(), &t);
}
