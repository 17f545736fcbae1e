// What a player's record does with what the server tells it, on a client joined to a bare server
// transport on 127.0.0.1 (simulated, in virtual time): equipment, activations, the bomb, and the
// client's own position update at its bandwidth's rate. And on
// a hosting network manager with bare players: a player's position update is taken from its own
// connection alone, and its activations and bomb acts run only when the server lets them pass.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/app.h"
#include "app/input.h"
#include "base/appcontext.h"
#include "game/options/language.h"
#include "net/netclient.h"
#include "net/netlobbynatives.h"
#include "net/netmanager.h"
#include "net/networkserver.h"
#include "net/teammanager.h"
#include "netengine.h"
#include "netserver.h"
#include "netsim.h"
#include "support/bare_server.h"
#include "support/netgame_fake.h"
#include "support/offscreen_window.h"
#include "support/scratch_folder.h"
#include "support/slot_fake.h"
#include "task/qtask.h"

SLOTS_FAKE(LobbyGame, LobbyGameSlots, LOBBYGAME_SLOTS);

namespace {

std::vector<std::string> g_tLines;
int Count(const std::string& z) {
    int n = 0;
    for (const std::string& s : g_tLines) n += s.find(z) != std::string::npos;
    return n;
}

template <class T>
std::vector<uint8> Body(const T& t, const char* zCode) {
    std::vector<uint8> a(400);
    a.resize((size_t)GameMsg_Encode(t, NETCODE(zCode), a.data(), (int32)a.size()));
    return a;
}

// What the bodies were told, as "slot id values...".
struct BodyLog {
    std::vector<std::string> t;
    void Add(const std::string& z) { t.push_back(z); }
    static std::string Id(const NetworkClient* p) { return p ? std::to_string(p->nNetworkId) : "-"; }
};

void BindBodies(NetGameSlotsFake& g, BodyLog& tLog, int32& nHeld) {
    g.pfWeaponId = [](const char* z) {
        std::string s = z;
        return (int32)(s == "WEAPON_ID_BINOCULARS" ? 9 : s == "WEAPON_ID_C4BOMB" ? 11 : s == "WEAPON_ID_KNIFE" ? 1 : -1);
    };
    g.pfIsAlive = [](NetworkClient*) { return 1; };
    g.pfHeldWeapon = [&nHeld](NetworkClient*) { return nHeld; };
    g.pfWeaponCategory = [](int32 n) { return n; };
    g.pfHeldOfCategory = [](NetworkClient*, int32 c) { return (int32)(c == 7 ? 3 : -1); };
    g.pfEquipBody = [&tLog](NetworkClient* p, int32 c, int32 i, int32 n) {
        tLog.Add("equip " + BodyLog::Id(p) + " " + std::to_string(c) + " " + std::to_string(i) + " " + std::to_string(n));
    };
    g.pfSetPendingWeapon = [&tLog](NetworkClient* p, int32 i, int32 n) {
        tLog.Add("pending " + BodyLog::Id(p) + " " + std::to_string(i) + " " + std::to_string(n));
    };
    g.pfRemoveWeapon = [&tLog](NetworkClient* p, int32 i) { tLog.Add("remove " + BodyLog::Id(p) + " " + std::to_string(i)); };
    g.pfActivate = [&tLog](NetworkClient* p, const GMActivate* t) {
        tLog.Add("activate " + BodyLog::Id(p) + " " + std::to_string(t->eKind) + " " + std::to_string(t->nTask));
    };
    g.pfArmBomb = [&tLog](NetworkClient* p, const GMBomb* t) {
        tLog.Add("arm " + BodyLog::Id(p) + " " + t->zArea + " " + std::to_string((int32)t->vBombTime));
    };
    g.pfDefuseBomb = [&tLog](NetworkClient* p, const GMBomb* t) { tLog.Add("defuse " + BodyLog::Id(p) + " " + t->zArea); };
    g.pfScroll = [&tLog](const char* z) { tLog.Add(std::string("say ") + z); };
    g.pfPrint = [&tLog](int32, const char* z) { tLog.Add(std::string("say ") + z); };
}

// The server's side: a bare transport that lets one client in and keeps the bodies it sends.
struct UpdateServer : BareServer {
    std::vector<GMUpdate> Updates() const {
        std::vector<GMUpdate> t;
        for (const auto& a : tReceived) {
            GMUpdate u;
            if (GameMsg_GetCode(a.data()) == NETCODE("HNUP") && GameMsg_Decode(&u, a.data(), (int32)a.size())) t.push_back(u);
        }
        return t;
    }
};

class ClientEvents : public ::testing::Test {
protected:
    ScratchFolder tFolder;
    NetSim tSim;
    UpdateServer tServer;
    NetGameSlotsFake tGame;
    BodyLog tBodies;
    int32 nHeld = -1;

    void SetUp() override {
        g_tLines.clear();
        Network_InitSockLib();
        NetEngine::Start([](const char* z) { g_tLines.push_back(z); }, 3);
        NetSession tSession{};
        snprintf(tSession.zVersion, sizeof(tSession.zVersion), "%s", App_GetVersionString());
        tSession.nMapId = 3, tSession.nMaxPlayers = 16, tSession.nServerTime = 500000;
        NetSession_Write(&tSession, tServer.aSession);
        NetworkHooks tHooks{};
        tHooks.pfCallback = BareServer::Callback;
        tHooks.pxUser = static_cast<BareServer*>(&tServer);
        tServer.ptContext = Network_StartServer(nullptr, NETWORK_SERVER_PORT, tServer.aSession, GAMEMSG_SESSION_SIZE, &tHooks);
        tSim.pfOnSleep = [](void* p) {
            Network_ServerReceive(((ClientEvents*)p)->tServer.ptContext);
            NetManager_RunNetwork();
        };
        tSim.pxOnSleep = this;
        BindBodies(tGame, tBodies, nHeld);
        tGame.Install();
        NetManager_ResetForSearch();
        ASSERT_TRUE(NetManager_FindSession("127.0.0.1", NETWORK_SERVER_PORT, 5000));
        NetManager_InitClockSync();
        NetManager_StartClientInterface();
        ASSERT_TRUE(NetManager_ClientConnect(50, 4500));
        ASSERT_EQ(NetManager_GetLocalId(), 1);
        NetManager_SetGameStarted(1);
        GMCreatePlayer t{};
        t.nNetworkId = 2, t.nTeam = 1, t.nBandwidth = 500;
        snprintf(t.zName, sizeof(t.zName), "Bob");
        Send(Body(t, "CRPL"));
        ASSERT_TRUE(NetManager_FindClientById(2));
        tBodies.t.clear();
    }
    void TearDown() override {
        NetEngine::Stop();
        Network_Stop(tServer.ptContext);
    }
    // The client's passes and the server's reading, nMs of them.
    void Run(int64 nMs) {
        for (int64 t = 0; t < nMs && NetManager_GetLocalId() > 0; t += 10) {
            NetManager_RunPass();
            Network_ServerReceive(tServer.ptContext);
            tSim.nNow += 10;
        }
    }
    // A body from the server (id 0) to the client.
    void Send(const std::vector<uint8>& a, int isNonGuaranteed = 0, int32 nSeq = 0) {
        std::vector<uint8> tMessage(GAMEMSG_HEAD + a.size());
        GameMsg_PutU32(tMessage.data() + 4, (uint32)nSeq);
        memcpy(tMessage.data() + GAMEMSG_HEAD, a.data(), a.size());
        Network_AddPacketToQueue(tServer.ptContext, (int32)tMessage.size(), 1, isNonGuaranteed, tMessage.data());
        Network_HandleSendQueues(tServer.ptContext);
        Run(100);
    }
    std::vector<std::string> Told(const std::vector<uint8>& a) {
        tBodies.t.clear();
        Send(a);
        return tBodies.t;
    }
    using Lines = std::vector<std::string>;
};

GMEquip Equip(int32 nId, uint8 eClass, int32 nItem, int32 nAmount) {
    GMEquip t{};
    t.nNetworkId = nId, t.eClass = eClass, t.nItem = nItem, t.nAmount = nAmount;
    return t;
}

TEST_F(ClientEvents, EquipmentReachesTheNamedBodyAndANewWeaponWaitsForTheKnife) {
    const struct {
        int32 nId;
        uint8 eClass;
        int32 nItem, nHeld;
        std::vector<std::string> tTold;
    } atCases[] = {
        {1, 1, 4, 5, {"equip 1 1 4 30"}},              // ammunition or a medipack
        {1, 0, 7, 5, {"pending 1 7 30"}},              // another weapon in hand: the knife first
        {1, 0, 9, 5, {"equip 1 0 9 30"}},              // binoculars come at once
        {1, 0, 7, -1, {"equip 1 0 7 30", "remove 1 3"}},  // empty hands: the old one of its kind goes
        {2, 0, 7, 5, {"equip 2 0 7 30"}},              // another player's body takes it as it is
        {1, 5, 7, 5, {}},                              // a type nobody knows
    };
    for (const auto& c : atCases) {
        SCOPED_TRACE(std::to_string(c.nId) + " " + std::to_string(c.eClass) + " " + std::to_string(c.nItem));
        nHeld = c.nHeld;
        EXPECT_EQ(Told(Body(Equip(c.nId, c.eClass, c.nItem, 30), "EQUI")), c.tTold);
    }
    EXPECT_EQ(Count("Client_EquipHandler[1] got pickuptype=1, pickupid=4,ammo=30"), 1);
    EXPECT_EQ(Count("Client_EquipHandler: Unknown pickuptype=5 dropped"), 1);
    EXPECT_GT(NetManager_GetLocalId(), 0) << "an unknown type does not stop the client";
}

TEST_F(ClientEvents, ActivationsRunOnceWithoutAnActorAndOnlyOfKnownKinds) {
    const struct {
        int32 eKind;
        Lines tTold;
    } atCases[] = {{2, {"activate - 2 77"}}, {14, {"activate - 14 77"}}, {11, {"activate - 11 77"}}, {3, {}}, {99, {}}};
    for (const auto& c : atCases) {
        SCOPED_TRACE(c.eKind);
        GMActivate t{};
        t.eKind = c.eKind, t.nTask = 77, t.anValues[1] = 1;
        EXPECT_EQ(Told(Body(t, "ACTI")), c.tTold);
    }
}

TEST_F(ClientEvents, BombIsArmedOrDefusedForTheNamedPlayer) {
    GMBomb t{};
    t.nNetworkId = 2, t.vBombTime = 45.0;
    snprintf(t.zArea, sizeof(t.zArea), "BombAreaA");
    EXPECT_EQ(Told(Body(t, "BOMB")), (Lines{"say mp/BOMB_PLACED", "arm 2 BombAreaA 45", "remove 2 11"}));
    t.isDefused = 1, t.nNetworkId = 1;
    EXPECT_EQ(Told(Body(t, "BOMB")), (Lines{"say mp/BOMB_DISARMED", "defuse 1 BombAreaA"}));
}

TEST(OwnUpdate, IsDueByTheBandwidthsIntervalsAndTheMoveThreshold) {
    NetworkClient p{};
    p.nBandwidth = 300;  // near 70 ms, far 800 ms, threshold 100
    const struct {
        int64 nElapsed;
        int isSeen;
        float vChange;
        int isForced, isDue;
    } atCases[] = {
        {-1, 0, 0, 0, 1},  {0, 1, 500, 1, 0}, {50, 1, 0, 0, 0},  {50, 1, 99, 0, 0}, {50, 1, 100, 0, 1},
        {50, 1, 0, 1, 1},  {70, 1, 0, 0, 1},  {500, 0, 0, 0, 0}, {50, 0, 150, 0, 0}, {800, 0, 0, 0, 1},
    };
    for (const auto& c : atCases) {
        SCOPED_TRACE(c.nElapsed);
        p.isForceOwnUpdate = c.isForced;
        EXPECT_EQ(NetworkClient_IsOwnUpdateDue(&p, c.nElapsed, c.isSeen, c.vChange), c.isDue);
    }
}

TEST_F(ClientEvents, OwnPositionUpdateGoesToTheServerAtTheBandwidthsRate) {
    NetworkClient* p = NetManager_FindClientById(1);
    ASSERT_TRUE(p && NetworkClient_IsLocal(p));
    p->nBandwidth = 300;
    bool isSeen = true;
    float vStep = 0.0f;
    tGame.pfIsInWorld = [](NetworkClient*) { return 1; };
    tGame.pfPackEntry = [](NetworkClient* c, GMHumanEntry* e) {
        e->anPosition[0] = 4096 * c->nNetworkId;
        return 1;
    };
    tGame.pfIsVisible = [&](NetworkClient*, NetworkClient*, float, float) { return (int)isSeen; };
    tGame.pfGetDisplacement = [&](NetworkClient*, float av[3]) {
        av[0] = vStep;
        return 1;
    };
    tGame.Install();
    auto Ticks = [&](int32 n) {
        for (int32 i = 0; i < n; i++) {
            QTask_TriggerQTaskEventNoContext(&p->tQTask, QTASK_EVENT_RUN);
            Run(10);
        }
    };
    tServer.tReceived.clear();
    Ticks(70);  // 700 ms in sight: one at once, then one each 70 ms
    std::vector<GMUpdate> t = tServer.Updates();
    EXPECT_GE(t.size(), 9u);
    EXPECT_LE(t.size(), 11u);
    ASSERT_FALSE(t.empty());
    EXPECT_EQ(t[0].nCount, 1);
    EXPECT_EQ(t[0].atEntries[0].nNetworkId, 1);
    EXPECT_EQ(t[0].atEntries[0].anPosition[0], 4096);
    // Out of everyone's sight: the far interval.
    isSeen = false;
    tServer.tReceived.clear();
    Ticks(170);
    EXPECT_EQ(tServer.Updates().size(), 2u);
    // In sight again, a sudden change of pace goes at once.
    isSeen = true;
    Ticks(8);
    tServer.tReceived.clear();
    int32 nDiff = p->nOwnDiffSends;
    vStep = 150.0f;
    Ticks(1);
    EXPECT_EQ(tServer.Updates().size(), 1u);
    EXPECT_EQ(p->nOwnDiffSends, nDiff + 1);
}

// A joining client learns the game as it stands from INIT; a player is found by his body; the
// local player who changes teams is out of play; before a map loads the players stay.
TEST_F(ClientEvents, InitLookupsByBodyAndTheLocalPlayersState) {
    static char s_aBodies[3];
    std::vector<std::string> tMission;
    tGame.pfBodyOf = [](NetworkClient* c) { return (QTask*)(void*)&s_aBodies[c->nNetworkId]; };
    tGame.pfRemoveZoomOverlay = [&](NetworkClient* c) { tBodies.Add("unzoom " + BodyLog::Id(c)); };
    tGame.pfApplySessionMission = [&](const NetSession* s) {
        tBodies.Add("mission " + std::to_string(s->nObjectives) + " " + std::to_string(s->anMission[1]));
    };
    tGame.Install();
    NetSession tSession{};
    snprintf(tSession.zVersion, sizeof(tSession.zVersion), "%s", App_GetVersionString());
    tSession.nMapId = 3, tSession.nObjectives = 2, tSession.anMission[1] = 1, tSession.anScore[0] = 3, tSession.anScore[1] = 5;
    GMInitGameSettings tInit{};
    NetSession_Write(&tSession, tInit.aSession);
    EXPECT_EQ(Told(Body(tInit, "INIT")), (Lines{"mission 2 1", "unzoom 1"}));
    EXPECT_EQ(TeamManager_GetScore(0), 3);
    EXPECT_EQ(TeamManager_GetScore(1), 5);

    EXPECT_EQ(NetManager_FindClientByHuman((QTask*)(void*)&s_aBodies[2]), NetManager_FindClientById(2));
    EXPECT_EQ(NetManager_GetIdOfHuman((QTask*)(void*)&s_aBodies[1]), 1);
    g_tLines.clear();
    EXPECT_EQ(NetManager_GetIdOfHuman((QTask*)(void*)&s_aBodies[0]), -1);
    EXPECT_EQ(Count("Matching client not found"), 1);

    NetworkClient* p = NetManager_FindClientById(1);
    p->isDead = 0;
    GMSettings tSett{};
    tSett.nNetworkId = 1, tSett.nTeam = p->nTeam == 0 ? 1 : 0, tSett.nModel = 0, tSett.nFace = 1;
    snprintf(tSett.zName, sizeof(tSett.zName), "%s", p->zName);
    EXPECT_EQ(Told(Body(tSett, "SETT")), (Lines{"unzoom 1"}));
    EXPECT_EQ(p->isDead, 1);
    EXPECT_EQ(Told(Body(tSett, "SETT")), Lines{}) << "the same team again changes nothing";

    NetManager_RemoveAllClients();
    EXPECT_EQ(NetManager_CountClients(), 2);
}

// The say key opens the line; what the player types reaches it through the key queue; Enter sends
// it to the server with the player's name before it.
TEST_F(ClientEvents, ChatLineIsTypedFromTheKeyQueueAndSentToTheServer) {
    App_ReadOptions();  // the window procedure's chain, as the program starts it
    OffscreenWindow tWindow("ChatLineTest", App_WindowProc);
    if (!tWindow.ptSdl) GTEST_SKIP() << "no offscreen video driver";
    AppContext_SetWindow(tWindow.hWnd);
    App_SetRunning(1);
    KeyQueue_Install();
    KeyQueue_Clear();
    NetworkClient* p = NetManager_FindClientById(1);
    ASSERT_TRUE(p);
    int32 eKey = 0;
    std::string zShown = "(none)";
    tGame.pfChatKeyPressed = [&](NetworkClient*) { return std::exchange(eKey, 0); };
    tGame.pfShowChatLine = [&](const char* z) { zShown = z ? z : "(none)"; };
    tGame.Install();
    auto Type = [&](const char* z) {
        SDL_Event tEvent{};
        tEvent.type = SDL_TEXTINPUT;
        snprintf(tEvent.text.text, sizeof(tEvent.text.text), "%s", z);
        tWindow.Push(tEvent);
    };
    auto Tick = [&] {
        OffscreenWindow::Pump();
        NetworkClient_ChatInput(p);
    };
    Type("x");
    Tick();
    EXPECT_EQ(zShown, "(none)") << "no line is open";
    eKey = 1;
    Type("early");
    Tick();
    const std::string zPrompt = p->zChatLine;
    EXPECT_EQ(zShown, zPrompt + "_") << "what came before the key is not in the line";
    Type("hi there");
    Tick();
    EXPECT_EQ(zShown, zPrompt + "hi there_");
    tWindow.Key(SDL_SCANCODE_RETURN, true);
    tWindow.Key(SDL_SCANCODE_RETURN, false);
    tServer.tReceived.clear();
    Tick();
    EXPECT_EQ(zShown, "(none)");
    Run(100);
    std::vector<std::string> tTexts;
    for (const auto& a : tServer.tReceived) {
        GMChat t;
        if (GameMsg_GetCode(a.data()) == NETCODE("CHAT") && GameMsg_Decode(&t, a.data(), (int32)a.size()))
            tTexts.push_back(std::string(t.zText) + "|" + std::to_string(t.nTeam));
    }
    EXPECT_EQ(tTexts, (Lines{std::string(p->zName) + ": hi there\n|-1"}));
    KeyQueue_Remove();
    App_SetRunning(0);
    AppContext_SetWindow(nullptr);
}

// The spawn areas a lobby fake offers (level task id and team) and the one shown.
struct AreaChoice {
    std::vector<std::pair<int32, int32>> tAreas{{520, 1}, {521, 0}, {522, 0}, {523, 1}};
    size_t nShown = 0;
    int nResets = 0;
    static AreaChoice*& Current() {
        static AreaChoice* p = nullptr;
        return p;
    }
    void Bind(LobbyGameSlotsFake& g) {
        Current() = this;
        g.pfCurrentSpawnArea = [](int32* pnTeam) {
            AreaChoice* c = Current();
            *pnTeam = c->tAreas[c->nShown].second;
            return c->tAreas[c->nShown].first;
        };
        g.pfStepSpawnArea = [](int isForward, int32 nTeam) {
            AreaChoice* c = Current();
            for (size_t k = 1; k <= c->tAreas.size(); k++) {
                size_t i = (c->nShown + (isForward ? k : c->tAreas.size() * 2 - k)) % c->tAreas.size();
                if (c->tAreas[i].second == nTeam) return c->nShown = i, c->tAreas[i].first;
            }
            return (int32)-1;
        };
        g.pfResetPlayerInput = [] { Current()->nResets++; };
        // "specmode": 1 living team mates, 2 every living player, never oneself; dead 4000 ms at most.
        g.pfMayFollow = [](int32 nMode, int32 nLocalTeam, int32 nTeam, int isAlive, int isLocal) {
            return (int)(isAlive && !isLocal && (nMode == 2 || (nMode == 1 && nTeam == nLocalTeam)));
        };
        g.pfIsFollowKept = [](int isDead, int32 nDeath, int32 nNow) { return (int)(!isDead || nNow - nDeath <= 4000); };
    }
};

// The values of the server's received messages of a code (GMPair bodies).
std::vector<int32> PairValues(const BareServer& tServer, const char* zCode) {
    std::vector<int32> an;
    for (const auto& a : tServer.tReceived) {
        GMPair t;
        if (GameMsg_GetCode(a.data()) == NETCODE(zCode) && GameMsg_Decode(&t, a.data(), (int32)a.size())) an.push_back(t.nValue);
    }
    return an;
}

// A dead player choosing where to spawn: an area of the other team is stepped off at once, Jump
// and Crouch step through his team's areas, Fire asks the server once for the area shown (RQSW)
// and holds the button back from the new body; nothing is asked while alive, in another mode or
// while the spawn costs more than he has ("mp/SPAWN_TOO_EXPENSIVE").
TEST_F(ClientEvents, TheSpawnKeysChooseAnAreaOfTheTeamAndFireAsksTheServerOnce) {
    NetworkClient* p = NetManager_FindClientById(1);
    ASSERT_TRUE(p);
    LobbyGameSlotsFake tLobby;
    AreaChoice tChoice;
    tChoice.Bind(tLobby);
    tLobby.Install();
    p->nTeam = 0, p->isDead = 1, p->isSpawnRequested = 0;
    NetManager_SetLocalMode(7);
    NetManager_RequestSpawn(p, LOBBY_KEY_SPAWN);
    EXPECT_EQ(tChoice.nShown, 0u) << "not choosing";
    NetManager_SetLocalMode(5);
    NetManager_RequestSpawn(p, 0);
    EXPECT_EQ(tChoice.tAreas[tChoice.nShown].first, 521);
    NetManager_RequestSpawn(p, LOBBY_KEY_NEXT_AREA);
    EXPECT_EQ(tChoice.tAreas[tChoice.nShown].first, 522);
    NetManager_RequestSpawn(p, LOBBY_KEY_NEXT_AREA);
    EXPECT_EQ(tChoice.tAreas[tChoice.nShown].first, 521) << "round the team's areas";
    NetManager_RequestSpawn(p, LOBBY_KEY_PREV_AREA);
    EXPECT_EQ(tChoice.tAreas[tChoice.nShown].first, 522);
    // Too expensive: said, and nothing asked.
    p->tStats.nDeaths = 1, p->nMoney = 0, p->nDeathTime = (int32)NetManager_GetNetTime();
    NetManager_GetSession()->nSpawnCost = 1000, NetManager_GetSession()->nSpawnTimer = 10;
    tBodies.t.clear();
    tServer.tReceived.clear();
    NetManager_RequestSpawn(p, LOBBY_KEY_SPAWN);
    Run(100);
    EXPECT_EQ(tBodies.t, (Lines{std::string("say ") + Language_GetText("mp/SPAWN_TOO_EXPENSIVE")}));
    EXPECT_TRUE(PairValues(tServer, "RQSW").empty());
    NetManager_GetSession()->nSpawnCost = 0, NetManager_GetSession()->nSpawnTimer = 0;
    NetManager_RequestSpawn(p, LOBBY_KEY_SPAWN);
    NetManager_RequestSpawn(p, LOBBY_KEY_SPAWN);  // pending: not asked again
    Run(100);
    EXPECT_EQ(PairValues(tServer, "RQSW"), (std::vector<int32>{522}));
    EXPECT_EQ(p->isSpawnRequested, 1);
    EXPECT_EQ(tChoice.nResets, 1);
    p->isSpawnRequested = 0, p->isDead = 0;
    NetManager_RequestSpawn(p, LOBBY_KEY_SPAWN);
    Run(100);
    EXPECT_EQ(PairValues(tServer, "RQSW").size(), 1u) << "alive: nothing asked";
    NetManager_SetLocalMode(-1);
}

// A watching player follows whom "specmode" lets him (the next one for nobody followed, Jump for
// the next), drops a followed player dead for more than 4000 ms and tells the server each change.
TEST_F(ClientEvents, AWatchingPlayerFollowsWhomTheSpectateModeAllowsAndTellsTheServer) {
    NetworkClient* p = NetManager_FindClientById(1);
    NetworkClient* ptBob = NetManager_FindClientById(2);  // team 1
    ASSERT_TRUE(p && ptBob);
    LobbyGameSlotsFake tLobby;
    AreaChoice tChoice;
    tChoice.Bind(tLobby);
    tLobby.Install();
    p->nTeam = 0, p->isDead = 1, ptBob->isDead = 0;
    NetManager_SetLocalMode(2);
    tServer.tReceived.clear();
    NetManager_GetSession()->nSpecMode = 1;  // team mates only: Bob is not one
    NetManager_SpectatorCamera(p, 0);
    EXPECT_EQ(NetManager_GetFollowed(nullptr), -1);
    NetManager_GetSession()->nSpecMode = 2;
    NetManager_SpectatorCamera(p, 0);
    EXPECT_EQ(NetManager_GetFollowed(nullptr), 2);
    NetManager_SpectatorCamera(p, LOBBY_KEY_NEXT_AREA);  // round to Bob again: the only one
    EXPECT_EQ(NetManager_GetFollowed(nullptr), 2);
    int isFirst = 0;
    NetManager_SpectatorCamera(p, LOBBY_KEY_VIEW);
    NetManager_GetFollowed(&isFirst);
    EXPECT_EQ(isFirst, 0) << "behind him";
    NetManager_SpectatorCamera(p, LOBBY_KEY_VIEW);
    NetManager_GetFollowed(&isFirst);
    EXPECT_EQ(isFirst, 1);
    const int32 nNow = (int32)NetManager_GetNetTime();
    ptBob->isDead = 1, ptBob->nDeathTime = nNow - 4000;
    NetManager_SpectatorCamera(p, 0);
    EXPECT_EQ(NetManager_GetFollowed(nullptr), 2) << "dead for exactly 4000 ms: kept";
    ptBob->nDeathTime = nNow - 4001;
    NetManager_SpectatorCamera(p, 0);
    EXPECT_EQ(NetManager_GetFollowed(nullptr), -1);
    Run(100);
    EXPECT_EQ(PairValues(tServer, "SPEC"), (std::vector<int32>{2, -1}));
    NetManager_SetLocalMode(-1);
}

// The hosting side: bare players send their updates and acts.
class ServerTakes : public ServerTest {
protected:
    NetGameSlotsFake tGame;
    BodyLog tBodies;
    int32 nHeld = -1;
    int isAllowed = 1;
    void SetUp() override {
        ServerTest::SetUp();
        BindBodies(tGame, tBodies, nHeld);
        tGame.pfApplyEntry = [this](NetworkClient* p, const GMHumanEntry* e, int32, int32) {
            tBodies.Add("entry " + BodyLog::Id(p) + " " + std::to_string(e->nNetworkId));
        };
        tGame.pfMayActivate = [this](NetworkClient*, const GMActivate*) { return isAllowed; };
        tGame.pfMayPlantBomb = [this](NetworkClient*, const GMBomb*) { return isAllowed; };
        tGame.pfMayDefuseBomb = [this](NetworkClient*, const GMBomb*) { return isAllowed; };
        tGame.Install();
        JoinPlayers(2);
        tBodies.t.clear();
    }
    std::vector<std::string> Told(int32 nPlayer, const std::vector<uint8>& a, int32 nClaimed = -2, int isNonGuaranteed = 0) {
        tBodies.t.clear();
        tPlayers[(size_t)nPlayer].Send(a.data(), (int32)a.size(), nClaimed, isNonGuaranteed, ++nSequence);
        Run(60);
        return tBodies.t;
    }
    int32 nSequence = 0;
    using Lines = std::vector<std::string>;
};

TEST_F(ServerTakes, APositionUpdateOnlyFromThePlayersOwnConnection) {
    GMUpdate* pt = new GMUpdate{};
    pt->nCount = 1;
    pt->atEntries[0].nNetworkId = 1;
    std::vector<uint8> tOwn = Body(*pt, "HNUP");
    pt->atEntries[0].nNetworkId = 2;
    std::vector<uint8> tOther = Body(*pt, "HNUP");
    delete pt;
    EXPECT_EQ(Told(0, tOwn, -2, 1), (Lines{"entry 1 1"}));
    EXPECT_EQ(Told(0, tOther, -2, 1), Lines{});  // player 1 speaks for player 2
    EXPECT_EQ(Told(0, tOther, 2, 1), Lines{});   // and claims to be him
    EXPECT_TRUE(ServerLogged("Dropped message [HNUP] from [1]: check 4"));
    EXPECT_EQ(Told(1, tOther, -2, 1), (Lines{"entry 2 2"}));
}

TEST_F(ServerTakes, APlayersActivationAndBombRunOnTheServerOnlyWhenAllowed) {
    GMActivate a{};
    a.eKind = 2, a.nTask = 77;
    EXPECT_EQ(Told(0, Body(a, "ACTI")), (Lines{"activate 1 2 77"}));
    a.eKind = 14;
    EXPECT_EQ(Told(0, Body(a, "ACTI")), Lines{});  // the server's own kind
    GMBomb b{};
    b.nNetworkId = 1;
    snprintf(b.zArea, sizeof(b.zArea), "BombAreaA");
    NetConfig_tSettings.nBombTime = 35;
    EXPECT_EQ(Told(0, Body(b, "BOMB")), (Lines{"say mp/BOMB_PLACED", "arm 1 BombAreaA 35", "remove 1 11"}));
    isAllowed = 0;
    a.eKind = 2;
    EXPECT_EQ(Told(0, Body(a, "ACTI")), Lines{});
    EXPECT_EQ(Told(0, Body(b, "BOMB")), Lines{});
    EXPECT_TRUE(ServerLogged("a plant that may not happen"));
}

}  // namespace
