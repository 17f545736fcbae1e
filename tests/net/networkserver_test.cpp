// The network server as bare players see it: ids from the pool, who receives what, the score of
// kills, spawn costs, position updates, the connection checks, chat, and the forgeries it refuses.
#include <gtest/gtest.h>

#include <set>

#include "base/bytes.h"
#include "net/netgameitem.h"
#include "net/networkserver.h"
#include "netserver.h"
#include "support/netgame_fake.h"

namespace {

// The code is taken by reference to a character array, so the literal reaches NETCODE with its
// length still in its type; a plain pointer would lose it. The encoder's return value becomes the
// length of the vector.
template <class T, size_t N>
std::vector<uint8> Encode(const T& t, const char (&zCode)[N]) {
    // 400 bytes is working room for the encoder and is cut to the encoded length below. A negative
    // result there would turn into a huge size_t and make resize() throw, so a failed encoding
    // cannot pass as a message.
    std::vector<uint8> a(400);
    int32 n = GameMsg_Encode(t, NETCODE(zCode), a.data(), (int32)a.size());
    a.resize((size_t)n);
    return a;
}

// A HNUP of one entry: the player's id at that net time, x as given.
std::vector<uint8> HumanUpdate(int32 nId, int32 nTime, int32 nX) {
    // The braces zero the whole update, so the fields not set here go out as 0 and the entry
    // differs between calls just in id, time and x.
    GMUpdate* pt = new GMUpdate{};
    pt->nTime = nTime, pt->nCount = 1;
    pt->atEntries[0].nNetworkId = (uint8)nId;
    pt->atEntries[0].anPosition[0] = nX;
    std::vector<uint8> a(64);
    a.resize((size_t)GameMsg_Encode(*pt, NETCODE("HNUP"), a.data(), (int32)a.size()));
    delete pt;
    return a;
}

// Adds the game's side of the server to ServerTest. A test fills the slots it needs with lambdas,
// calls tGame.Install(), and then lets players join, so that the server already asks the fake
// while they come in.
class NetworkServerTest : public ServerTest {
protected:
    NetGameSlotsFake tGame;
    void SetUp() override {
        ServerTest::SetUp();
        // Set after the base SetUp. 40 lies above the 34 ids of the pool, so in the test of the
        // 35th connect it is the pool that runs out and not the player limit.
        NetConfig_tSettings.nMaxPlayers = 40;
    }
    NetworkClient* Client(int32 nId) { return NetManager_FindClientById(nId); }
    // Received messages pile up in each TestPlayer, so a check of who got something needs this
    // call before the sending.
    void Clear() {
        for (TestPlayer& c : tPlayers) c.tMessages.clear();
    }
    // Who of the first n players got a code since the last Clear().
    std::set<int32> Receivers(const char* zCode, int32 n) {
        // Holds network ids, not indexes into tPlayers: the player at index 0 normally appears
        // here as 1.
        std::set<int32> t;
        for (int32 i = 0; i < n; i++)
            if (tPlayers[(size_t)i].Count(zCode) > 0) t.insert(tPlayers[(size_t)i].nId);
        return t;
    }
    // nPlayer is an index into tPlayers, so Send(0, ...) comes from the player with id 1. The 60
    // ms run gives the server time to take the message and its relayed copies time to arrive, so
    // callers can check at once.
    void Send(int32 nPlayer, const std::vector<uint8>& a) {
        tPlayers[(size_t)nPlayer].Send(a.data(), (int32)a.size());
        Run(60);
    }
    // The message starts on the server itself and so is not judged as a client's message. Kills by
    // another player and spawns are sent this way.
    void ServerSends(const std::vector<uint8>& a) {
        NetManager_SendMessage(0, a.data(), (int32)a.size(), 0, 0);
        Run(60);
    }
};

TEST_F(NetworkServerTest, The35thConnectGetsNoId) {
    ASSERT_EQ(Connect(tPlayers[0]), NETWORKCONNECTIONRESPONSE_SUCCESS);
    EXPECT_EQ(tPlayers[0].nId, 1);
    // 33 more hosts hold the other ids (the simulated network has too few client ports for
    // that many players of its own).
    for (int32 i = 2; i <= 34; i++) {
        // The pool hands its ids out in ascending order at first: player 1 took id 1, so this loop
        // must see 2 to 34.
        int32 nId = Server_PopFreeNID();
        ASSERT_EQ(nId, i);
        SOCKADDR_IN t = NetSim::Loopback(40000 + i);
        // Popping alone would not do: an id that nobody holds is brought back by
        // Server_ResynchPool. Registering it with the context, under an address with a port of its
        // own (40002 to 40034), makes it count as held, which is why the resynch below retrieves
        // 0.
        Network_AddId(NetManager_GetContext(), nId, &t);
    }
    EXPECT_EQ(Connect(tPlayers[1]), NETWORKCONNECTIONRESPONSE_OUTOFIDS);
    EXPECT_TRUE(ServerLogged("Server_PopFreeNID failed, no items pooled\n"));
    EXPECT_TRUE(ServerLogged("Server_ResynchPool: Retrieved 0 ID(s)\n"));
}

TEST_F(NetworkServerTest, AFreedIdGoesToTheEndOfThePool) {
    JoinPlayers(2);
    NetManager_KickPlayer(1, NETMANAGER_KICKED);
    // The removal is not complete when NetManager_KickPlayer returns; the server has to run before
    // the client is gone and its id is free.
    Run(200);
    ASSERT_EQ(Client(1), nullptr);
    int32 nLast = -1, n = 0;
    // Drains the pool until the pop reports a negative id. Of 34 ids player 2 still holds one,
    // which leaves 33, and the 1 given back by the kick must come after 34.
    for (int32 nId; (nId = Server_PopFreeNID()) >= 0; n++) nLast = nId;
    EXPECT_EQ(n, 33);
    EXPECT_EQ(nLast, 1);
}

TEST_F(NetworkServerTest, ResynchronisingTheLostIdsLogsTheDifference) {
    JoinPlayers(5);
    NetManager_KickPlayer(3, NETMANAGER_KICKED);
    NetManager_KickPlayer(4, NETMANAGER_KICKED);
    Run(200);
    ASSERT_EQ(NetManager_CountClients(), 3);
    // After five joins the pool starts at 6 and the freed 3 and 4 stand at its end, so these two
    // pops lose 6 and 7.
    Server_PopFreeNID();  // lost: nobody holds it
    Server_PopFreeNID();
    Server_ResynchPool();
    EXPECT_TRUE(ServerLogged("Server_ResynchPool: Retrieved 2 ID(s)\n"));
    std::vector<int32> t;
    // The resynch leaves the pool in ascending order with the lost ids back in it: 3, 4, 6, 7 and
    // so on to 34. Players 1, 2 and 5 hold the others, so 34 - 3 = 31 remain.
    for (int32 nId; (nId = Server_PopFreeNID()) >= 0;) t.push_back(nId);
    ASSERT_EQ(t.size(), 31u);
    EXPECT_EQ(t[0], 3);
    EXPECT_EQ(t[1], 4);
    EXPECT_EQ(t[2], 6);
    EXPECT_EQ(t.back(), 34);
}

TEST_F(NetworkServerTest, EachCodeReachesTheReceiversOfTheRelayTable) {
    // The slots say yes to everything here, so that the rows below test the receivers and not the
    // refusals.
    tGame.pfMayActivate = [](NetworkClient*, const GMActivate*) { return 1; };
    tGame.pfMayPlantBomb = [](NetworkClient*, const GMBomb*) { return 1; };
    tGame.pfGetDamageLimit = [](NetworkClient*) { return 1.0f; };
    tGame.Install();
    JoinPlayers(3);
    GMPair tSpec{0, 1, 2};
    GMChat tChat{};
    snprintf(tChat.zText, sizeof(tChat.zText), "P1: hello\n");
    tChat.nTeam = -1;
    GMSettings tSett{};
    tSett.nNetworkId = 1, tSett.nTeam = 0, tSett.nFace = 1;
    Client(2)->isDead = 0;  // the one player 1 watches
    NetManager_GetSession()->nSpecMode = 2;
    snprintf(tSett.zName, sizeof(tSett.zName), "P1");
    GMActivate tActi{0, 2, 7, {1, 0}};
    // Killer and victim are both player 1. A client may report its own death, whereas a kill
    // naming someone else as the killer would be refused.
    GMKill tKill{0, 1, 1, 0, 2, -1, 0};
    GMDamage tDamage{};
    // 0.1 stays under the limit of 1.0 given by pfGetDamageLimit, and the victim is the sender
    // itself, as the server demands of a client's damage.
    tDamage.vDamage = 0.1f, tDamage.nVictim = 1, tDamage.nAttacker = -1;
    GMBomb tBomb{};
    tBomb.nNetworkId = 1;
    // The expected sets show the two kinds of relay: SPEC, CHAT and SETT skip the sender, player
    // 1, while ACTI, KILL, DAMG and BOMB come back to him as well.
    struct Row {
        const char* zCode;
        std::vector<uint8> a;
        std::set<int32> tExpected;
    } atRows[] = {
        {"SPEC", Encode(tSpec, "SPEC"), {2, 3}},  {"CHAT", Encode(tChat, "CHAT"), {2, 3}},
        {"SETT", Encode(tSett, "SETT"), {2, 3}},  {"ACTI", Encode(tActi, "ACTI"), {1, 2, 3}},
        {"KILL", Encode(tKill, "KILL"), {1, 2, 3}}, {"DAMG", Encode(tDamage, "DAMG"), {1, 2, 3}},
        {"BOMB", Encode(tBomb, "BOMB"), {1, 2, 3}},
    };
    for (Row& r : atRows) {
        Clear();
        Send(0, r.a);
        EXPECT_EQ(Receivers(r.zCode, 3), r.tExpected) << r.zCode;
    }
    // What the server itself decides reaches every client.
    GMPair tSpawn{0, 2, 5};
    Clear();
    ServerSends(Encode(tSpawn, "SPWN"));
    EXPECT_EQ(Receivers("SPWN", 3), (std::set<int32>{1, 2, 3}));
}

// One kill and the state it must leave. The teams, isSpawnKill and isSuicide shape the message;
// the remaining numbers are totals after the kill, counted from 0 kills, 0 penalty and 1000 money.
struct KillRow {
    const char* zName;
    int32 nKillerTeam, nVictimTeam;
    uint8 isSpawnKill;
    bool isSuicide;
    int32 nKillerKills, nKillerMoney, nVictimMoney, nPenalty;
};

TEST_F(NetworkServerTest, KillsScoreByTheTable) {
    JoinPlayers(2);
    // An enemy kill gives the killer 800 (1000 to 1800) and the victim 1000. For a team mate or a
    // spawn kill the killer drops to 0 money and -1 kills and gets a penalty, while the victim is
    // still paid. A suicide pays nobody, and player 1's numbers stay as they were because player 2
    // is the killer too.
    const KillRow atRows[] = {
        {"enemy", 0, 1, 0, false, 1, 1800, 2000, 0},
        {"team mate", 0, 0, 0, false, -1, 0, 2000, 1},
        {"spawn kill", 0, 1, 1, false, -1, 0, 2000, 1},
        {"suicide", 0, 0, 0, true, 0, 1000, 1000, 0},
    };
    for (const KillRow& r : atRows) {
        NetworkClient *K = Client(1), *V = Client(2);
        K->nTeam = r.nKillerTeam, V->nTeam = r.nVictimTeam;
        // The same two clients serve all rows, so money, kills, deaths and penalty are put back
        // first; otherwise one row's result would leak into the next.
        K->nMoney = V->nMoney = 1000;
        K->tStats.nKills = V->tStats.nDeaths = K->nTeamKillPenalty = 0;
        K->isTeamKiller = 0;
        GMKill t{0, r.isSuicide ? 2 : 1, 2, 12, 0, 3, r.isSpawnKill};
        if (r.isSuicide) Send(1, Encode(t, "KILL"));  // the victim reports its own death
        else ServerSends(Encode(t, "KILL"));
        EXPECT_EQ(K->tStats.nKills, r.nKillerKills) << r.zName;
        EXPECT_EQ(K->nMoney, r.nKillerMoney) << r.zName;
        EXPECT_EQ(V->nMoney, r.nVictimMoney) << r.zName;
        EXPECT_EQ(K->nTeamKillPenalty, r.nPenalty) << r.zName;
        EXPECT_EQ(V->tStats.nDeaths, 1) << r.zName;
    }
}

TEST_F(NetworkServerTest, AClientsKillNamingAnotherKillerIsItsOwnSuicide) {
    JoinPlayers(2);
    NetworkClient *P1 = Client(1), *P2 = Client(2);
    P1->nTeam = 0, P2->nTeam = 1;
    GMKill t{0, 2, 1, 12, 0, 3, 0};  // "P2 killed me": P2 would earn "moneykill"
    // The report is not thrown away altogether: the named killer gets neither money nor a kill,
    // but the sender's own death still counts, so P1 ends with one death.
    Send(0, Encode(t, "KILL"));
    EXPECT_EQ(P2->nMoney, 1000);
    EXPECT_EQ(P2->tStats.nKills, 0);
    EXPECT_EQ(P1->tStats.nDeaths, 1);
    EXPECT_TRUE(ServerLogged("refused [KILL] from [1]"));
}

TEST_F(NetworkServerTest, AClientsDamageReachesOnlyItselfWithinItsLimit) {
    std::vector<std::pair<int32, float>> tApplied;
    tGame.pfGetDamageLimit = [](NetworkClient*) { return 1.0f; };
    // Records what the server finally applies, after its own checks, so the test sees the amount
    // that would reach the player's body.
    tGame.pfApplyDamage = [&](NetworkClient* p, int32, float v) {
        tApplied.emplace_back(p->nNetworkId, v);
        return 0;
    };
    tGame.Install();
    JoinPlayers(2);
    GMDamage t{};
    // Victim 2 is not the sender, so nothing may be applied, whatever the amount.
    t.vDamage = 50.0f, t.nVictim = 2, t.nAttacker = 1;
    Send(0, Encode(t, "DAMG"));
    EXPECT_TRUE(tApplied.empty());
    t.nVictim = 1;
    // Now the sender is the victim, and the damage is accepted but cut from 50 to the limit of 1.
    Send(0, Encode(t, "DAMG"));
    ASSERT_EQ(tApplied.size(), 1u);
    EXPECT_EQ(tApplied[0].first, 1);
    EXPECT_FLOAT_EQ(tApplied[0].second, 1.0f);
}

TEST_F(NetworkServerTest, AServersActivationAndUnheldWeaponsAreRefused) {
    // Allows any activation, so the refusal below cannot come from this slot.
    tGame.pfMayActivate = [](NetworkClient*, const GMActivate*) { return 1; };
    tGame.pfHoldsWeapon = [](NetworkClient*, int32 nWeapon) { return nWeapon == 7; };
    tGame.Install();
    JoinPlayers(2);
    Clear();
    // The relay test sends the same message with 2 in place of 14 and it passes; the second field
    // alone makes the difference.
    GMActivate tActi{0, 14, 7, {1, 0}};
    Send(0, Encode(tActi, "ACTI"));
    EXPECT_EQ(Receivers("ACTI", 2), std::set<int32>{});
    GMDrop tDrop{};
    tDrop.nWeapon = 9, tDrop.nNetworkId = 1;
    // A drop is asked for with RQDR and, if granted, announced to everyone with DROP. That is why
    // the checks look for another code than the one sent.
    Send(0, Encode(tDrop, "RQDR"));
    EXPECT_EQ(Receivers("DROP", 2), std::set<int32>{});
    tDrop.nWeapon = 7;
    Send(0, Encode(tDrop, "RQDR"));
    EXPECT_EQ(Receivers("DROP", 2), (std::set<int32>{1, 2}));
}

TEST_F(NetworkServerTest, ChatIsRebuiltFromTheSenderAndTeamLinesStayInTheTeam) {
    JoinPlayers(3);
    Client(1)->nTeam = Client(2)->nTeam = 0;
    Client(3)->nTeam = 1;
    GMChat t{};
    snprintf(t.zText, sizeof(t.zText), "Admin: restart now\n");
    // The sender claims an announcement and puts a false name at the start of his text. The server
    // puts \"P1: \" in front and clears the flag, so the claimed name is left as ordinary text
    // behind the real one.
    t.nTeam = 0, t.isAnnounce = 1;
    Clear();
    Send(0, Encode(t, "CHAT"));
    EXPECT_EQ(Receivers("CHAT", 3), std::set<int32>{2});
    GMChat tGot;
    // Player 2 must have the chat as his latest message for this to decode; the check of the
    // receivers above has just shown that it arrived.
    const std::vector<uint8>& a = tPlayers[1].tMessages.back();
    ASSERT_TRUE(GameMsg_Decode(&tGot, a.data(), (int32)a.size()));
    EXPECT_STREQ(tGot.zText, "P1: Admin: restart now\n");
    EXPECT_EQ(tGot.isAnnounce, 0);
    EXPECT_EQ(tGot.nTeam, 0);
}

TEST_F(NetworkServerTest, UpdatesGoByVisibilityAndNotWhileChoking) {
    // The pairs have a direction: {1, 2} lets player 1 see player 2 but not the reverse. The slot
    // looks the pair up at each call, so changing the set changes visibility at once.
    std::set<std::pair<int32, int32>> tSeen;  // (viewer, other)
    // Id 0 stays out of the world, so just the joined players count as bodies.
    tGame.pfIsInWorld = [](NetworkClient* p) { return p->nNetworkId != 0; };
    tGame.pfPackEntry = [](NetworkClient* p, GMHumanEntry* e) {
        e->anPosition[0] = p->nNetworkId * 4096;
        return 1;
    };
    tGame.pfIsVisible = [&](NetworkClient* v, NetworkClient* o, float, float) {
        return (int)tSeen.count({v->nNetworkId, o->nNetworkId});
    };
    tGame.Install();
    NetConfig_tSettings.nFillPercent = 100, NetConfig_tSettings.nChoke = 1000;  // room for everything
    JoinPlayers(2);
    tSeen = {{1, 2}};
    Clear();
    Run(40);
    // With one other player, who is visible, player 1's updates come as HNUP and not as ZNUP.
    EXPECT_GT(tPlayers[0].Count("HNUP"), 0);
    EXPECT_EQ(tPlayers[0].Count("ZNUP"), 0);

    ASSERT_EQ(Connect(tPlayers[2]), NETWORKCONNECTIONRESPONSE_SUCCESS);
    tPlayers[2].Join("P3");
    Run(100);
    tSeen = {{1, 2}};  // player 3 is far from player 1
    // -1 makes the near and the far update due for every client at once. Otherwise the far one
    // could still be waiting, as its interval at a bandwidth of 500 is 550 ms.
    for (NetworkClient* p = NetManager_GetClient(); p; p = NetManager_GetNextClient(p)) p->nLastNearUpdate = p->nLastFarUpdate = -1;
    Clear();
    // 25 ms is shorter than the near interval of 30 ms at that bandwidth, so a second batch cannot
    // arrive and the count is exactly 1.
    Run(25);  // both due: one batch of everyone (and 10 ms on the way)
    EXPECT_EQ(tPlayers[0].Count("ZNUP"), 1);
    Clear();
    // Near updates fall due several times in 200 ms. The far one was sent at most 25 ms earlier
    // and needs 550 ms, so player 3 is not in these batches.
    Run(200);  // only the near one is due: player 2 alone
    EXPECT_GT(tPlayers[0].Count("HNUP"), 0);
    EXPECT_EQ(tPlayers[0].Count("ZNUP"), 0);

    NetConfig_tSettings.nFillPercent = 0, NetConfig_tSettings.nChoke = 0;
    // Lets a batch that is already under way arrive before Clear(), so that it is not counted
    // against the choked stretch.
    Run(10);
    Clear();
    Run(400);  // within the rate's 500 ms window of the last batch
    EXPECT_EQ(tPlayers[0].Count("HNUP") + tPlayers[0].Count("ZNUP"), 0);
}

TEST_F(NetworkServerTest, SilenceBeyondTheTimeOutRemovesUnlessTheServerStalled) {
    NetConfig_tSettings.nTimeOut = 90;
    NetConfig_tSettings.nAutoKick = 0;
    JoinPlayers(2);
    NetworkServer* s = Server_Get();
    ASSERT_NE(s, nullptr);
    // The server ran all along: player 1 was last heard 91 s ago.
    tSim.nNow += 91000;
    // The clock has just jumped by 91 s. A last run 20 ms ago tells the check that the server
    // itself did not stand still, so the silence is the players' own.
    s->nLastRun = tSim.nNow - 20;
    // Player 2 counts as heard now, after the jump, which leaves player 1 alone beyond the 90 s.
    // The check returns how many it removed.
    NetManager_TouchSender(2);
    EXPECT_EQ(Server_RunIdleCheck(s), 1);
    Run(100);
    EXPECT_EQ(Client(1), nullptr);
    EXPECT_NE(Client(2), nullptr);
    // The server stood still for 46 s itself: nobody is blamed.
    tSim.nNow += 91000;
    // Player 2 is again silent for more than 90 s, but the gap since the last run is now 46 s, and
    // the check removes nobody.
    s->nLastRun = tSim.nNow - 46000;
    EXPECT_EQ(Server_RunIdleCheck(s), 0);
}

TEST_F(NetworkServerTest, BadTwiceRemovesBadOnceKeepsTheReducedRate) {
    JoinPlayers(2);
    NetworkServer* s = Server_Get();
    tSim.nNow += 101000;
    for (int32 nId : {1, 2}) {
        // The jump of 101 s would otherwise leave both players long unheard. Touching them keeps
        // this test on the quality of the line and not on silence.
        NetManager_TouchSender(nId);
        NetworkClient* p = Client(nId);
        p->tStats.anPercentile[0] = 20, p->tStats.anPercentile[2] = 30;
    }
    Client(1)->tStats.anPercentile[0] = 900;  // ping 900 ms
    EXPECT_EQ(Server_RunBadConnectCheck(s), 0);
    // The first bad check lowers the rate from 500 to 400 and removes nobody; a removal takes a
    // second bad check in a row.
    EXPECT_EQ(Client(1)->nBandwidth, 400);
    EXPECT_TRUE(ServerLogged("Reducing b for [1] from 500 to 400\n"));
    Client(1)->tStats.anPercentile[0] = 20;
    EXPECT_EQ(Server_RunBadConnectCheck(s), 0);
    // One good check sets the count back to 0 but does not raise the bandwidth again.
    EXPECT_EQ(Client(1)->nBadConnectCount, 0);
    EXPECT_EQ(Client(1)->nBandwidth, 400);
    Client(2)->tStats.anPercentile[0] = 900;
    // Player 2 is bad in two checks running: the first returns 0, the second removes him and
    // returns 1.
    EXPECT_EQ(Server_RunBadConnectCheck(s), 0);
    EXPECT_EQ(Server_RunBadConnectCheck(s), 1);
    Run(100);
    EXPECT_EQ(Client(2), nullptr);
}

// Level task 10 is an area of team 0, 11 one of team 1, 12 one of team 0 that the stage keeps
// closed, 13 no spawn area at all.
TEST_F(NetworkServerTest, ASpawnRequestIsCheckedAndPaid) {
    // The return value says whether the task is a spawn area at all, and pnTeam is written just
    // when it is.
    tGame.pfSpawnAreaTeam = [](int32 nLevelId, int32* pnTeam) {
        if (nLevelId == 13) return 0;
        *pnTeam = nLevelId == 11 ? 1 : 0;
        return 1;
    };
    tGame.pfIsSpawnAreaOpen = [](int32 nLevelId, int32) { return (int)(nLevelId != 12); };
    tGame.pfTakeSpawnPoint = [](int32) { return (int32)3; };
    tGame.Install();
    JoinPlayers(2);
    Client(1)->nTeam = 0;
    // The pair carries the player and the wanted area: player 1 of team 0 asks for area 11, which
    // belongs to team 1.
    GMPair t{0, 1, 11};
    Clear();
    Send(0, Encode(t, "RQSW"));
    EXPECT_TRUE(ServerLogged("Server: Client tried to spawn in opponents spawn area. BUG or CHEAT\n"));
    for (int32 nArea : {12, 13}) {
        t.nValue = nArea;
        Send(0, Encode(t, "RQSW"));
    }
    EXPECT_TRUE(ServerLogged("Server: Client 1 tried to spawn in spawn area 12, closed at this stage\n"));
    // Covers all three refusals, since nothing was cleared after the first request: a wrong team,
    // a closed area and a task that is no area.
    EXPECT_EQ(Receivers("SPWN", 2), std::set<int32>{});
    t.nValue = 10;
    // Area 10 is open and of his own team, so the request is answered with a SPWN to everyone, the
    // sender included.
    Send(0, Encode(t, "RQSW"));
    EXPECT_EQ(Receivers("SPWN", 2), (std::set<int32>{1, 2}));
    // In play, a second request spawns nobody.
    Clear();
    Send(0, Encode(t, "RQSW"));
    EXPECT_TRUE(ServerLogged("Server: Client 1 asked to spawn while in play\n"));
    EXPECT_EQ(Receivers("SPWN", 2), std::set<int32>{});
}

// Spawn costs with "spawncost" 1000 and "spawntimer" 20.
TEST_F(NetworkServerTest, SpawnCostFallsWithTheTimeSinceDeath) {
    bool isDefending = false;
    // Captured by reference, so each row can switch the defending side without installing the
    // slots again.
    tGame.pfIsDefendingTeam = [&](int32) { return (int)isDefending; };
    tGame.Install();
    JoinPlayers(1);
    NetManager_GetSession()->nSpawnCost = 1000, NetManager_GetSession()->nSpawnTimer = 20;
    NetworkClient* p = Client(1);
    // The cost falls in a line to 0 over the 20 s timer: 5000 ms after death a quarter has passed,
    // so 1000 becomes 750. Without a death it is 0, and a defender pays 650 in place of 1000. The
    // penalty of 1 adds 1000 that does not fall with time: 2000 at once, still 1000 after 20 s.
    struct Row {
        int32 nDeaths, nSince, nPenalty;
        bool isDefending;
        int32 nCost;
    } atRows[] = {{0, 0, 0, false, 0},   {1, 0, 0, false, 1000}, {1, 5000, 0, false, 750}, {1, 20000, 0, false, 0},
                  {1, 0, 0, true, 650},  {1, 0, 1, false, 2000}, {1, 20000, 1, false, 1000}};
    for (const Row& r : atRows) {
        p->tStats.nDeaths = r.nDeaths, p->nTeamKillPenalty = r.nPenalty, isDefending = r.isDefending;
        // Setting the death back from the present net time gives the wanted age without running
        // the simulation.
        p->nDeathTime = (int32)NetManager_GetNetTime() - r.nSince;
        EXPECT_EQ(NetworkClient_GetSpawnCost(p), r.nCost) << r.nDeaths << " " << r.nSince << " " << r.nPenalty;
    }
}

TEST(NetworkClientRates, IntervalsFollowTheBandwidth) {
    // The rows stand on both sides of several steps: 299 still has a threshold of 200 and 300 has
    // 100, and 499 updates near players every 40 ms where 500 does so every 30. A bandwidth of 0
    // is a case of its own with quick updates, not the slow end, which is 1. Above 500 nothing
    // changes.
    struct Row {
        int32 nBandwidth, nNear, nFar, nThreshold;
    } atRows[] = {{0, 30, 450, 3},     {1, 150, 1000, 400}, {150, 110, 900, 200}, {200, 90, 900, 200},
                  {250, 80, 800, 200}, {299, 70, 800, 200}, {300, 70, 800, 100},  {350, 60, 700, 100},
                  {400, 50, 700, 100}, {450, 45, 600, 100}, {499, 40, 600, 100},  {500, 30, 550, 50}, {1000, 30, 550, 50}};
    // A zeroed client with just its bandwidth set is enough for the three functions, so no server
    // is started.
    NetworkClient t{};
    for (const Row& r : atRows) {
        t.nBandwidth = r.nBandwidth;
        EXPECT_EQ(NetworkClient_GetUpdateInterval(&t), r.nNear) << r.nBandwidth;
        EXPECT_EQ(NetworkClient_GetFarUpdateInterval(&t), r.nFar) << r.nBandwidth;
        EXPECT_EQ(NetworkClient_GetMoveThreshold(&t), r.nThreshold) << r.nBandwidth;
    }
}

TEST_F(NetworkServerTest, AJoinersBandwidthIsClampedWithItsLine) {
    ASSERT_EQ(Connect(tPlayers[0]), NETWORKCONNECTIONRESPONSE_SUCCESS);
    ASSERT_EQ(Connect(tPlayers[1]), NETWORKCONNECTIONRESPONSE_SUCCESS);
    for (int32 i : {0, 1}) {
        // The join message is built by hand so that it can carry a bandwidth outside 0 to 1000:
        // 1200 from the first player must be stored as 1000, and -5 from the second as 0.
        GMCreatePlayer t{};
        t.nNetworkId = tPlayers[(size_t)i].nId, t.nTeam = -1, t.isJoining = 1, t.nBandwidth = i == 0 ? 1200 : -5;
        snprintf(t.zName, sizeof(t.zName), "B%d", i);
        Send(i, Encode(t, "CRPL"));
    }
    EXPECT_EQ(Client(1)->nBandwidth, 1000);
    EXPECT_EQ(Client(2)->nBandwidth, 0);
    EXPECT_TRUE(ServerLogged("Bandwidth param out of range - clamped to 1000\n"));
    EXPECT_TRUE(ServerLogged("Bandwidth param out of range - clamped to 0\n"));
}

TEST_F(NetworkServerTest, ThePromptAloneSentIsCancelledAndTheLineKeepsItsEnd) {
    JoinPlayers(1);
    NetworkClient* ptOwn = NetManager_FindClientById(0);
    NetworkClient tLocal{};
    // The server may or may not have a player of its own with id 0; without one a zeroed local
    // client takes the keys.
    NetworkClient* p = ptOwn ? ptOwn : &tLocal;
    NetworkClient_StartChat(p, 0);
    // Nothing was typed after StartChat, so sending the line cancels it and ends the typing state.
    NetworkClient_ChatKey(p, -7);
    EXPECT_TRUE(ServerLogged("mp/MESSAGE_CANCELED"));
    EXPECT_EQ(p->isTypingAll, 0);
    NetworkClient_StartChat(p, 1);
    // 400 keys are meant to overrun the line. The cursor has to stop at NETCLIENT_CHAT_SIZE - 2 at
    // the latest, and the terminator must still stand at the cursor.
    for (int32 i = 0; i < 400; i++) NetworkClient_ChatKey(p, 'x');
    EXPECT_LE(p->nChatCursor, NETCLIENT_CHAT_SIZE - 2);
    EXPECT_EQ(p->zChatLine[p->nChatCursor], 0);
}

TEST(NetworkClientKillLines, KeysFollowTheKindZoneAndKiller) {
    // The rows also fix which rule wins. A spawn kill beats the head zone 16; with killer and
    // victim alike, kind 2 is a fall and kind 0 a suicide; kinds 1 and 3 come before the zone; and
    // without a killer (-1) the kind alone picks the line. Zone 17 falls to the general
    // \"mp/maimed\".
    struct Row {
        int32 nKiller, nVictim, nZone, eKind, nWeapon;
        uint8 isSpawnKill;
        const char* zKey;
    } atRows[] = {
        {1, 2, 16, 0, 3, 1, "mp/spawnkilled"},  {2, 2, 0, 2, -1, 0, "mp/felldeath"}, {2, 2, 0, 0, -1, 0, "mp/suicided"},
        {1, 2, 0, 1, 3, 0, "mp/was_blown"},     {1, 2, 12, 0, 9, 0, "mp/was_stabbed"}, {1, 2, 4, 3, 3, 0, "mp/was_pummeled_to_death_by"},
        {1, 2, 10, 0, 3, 0, "mp/was_shot_arm"}, {1, 2, 13, 0, 3, 0, "mp/was_shot_chest"}, {1, 2, 14, 0, 3, 0, "mp/was_shot_back"},
        {1, 2, 15, 0, 3, 0, "mp/was_shot_groin"}, {1, 2, 16, 0, 3, 0, "mp/was_shot_head"}, {1, 2, 1, 0, 3, 0, "mp/was_shot_leg"},
        {1, 2, 17, 0, 3, 0, "mp/maimed"},       {-1, 2, 0, 0, -1, 0, "mp/sentrygun"},  {-1, 2, 0, 1, -1, 0, "mp/blown"},
        {-1, 2, 0, 4, -1, 0, "mp/mine"},        {-1, 2, 0, 5, -1, 0, "mp/felldeath"},
    };
    for (const Row& r : atRows) {
        GMKill t{0, r.nKiller, r.nVictim, r.nZone, r.eKind, r.nWeapon, r.isSpawnKill};
        // The 9 is the same number as the weapon in the row that expects \"mp/was_stabbed\"; the
        // rows with weapon 3 get the line of their zone or kind.
        EXPECT_STREQ(NetworkClient_KillMessageKey(&t, 9), r.zKey);
    }
}

TEST_F(NetworkServerTest, AClientsGameItemTableIsNeverPassedOn) {
    JoinPlayers(2);
    Clear();
    // Ten zero bytes with the code written over the first four: enough to be recognised as a GMIM
    // and dropped for its code.
    uint8 a[10] = {};
    GameMsg_PutU32(a, NETCODE("GMIM"));
    tPlayers[0].Send(a, sizeof(a));
    Run(60);
    EXPECT_TRUE(ServerLogged("GMIM from [1] dropped"));
    RunPasses(3100);  // the server's own table still goes out every 3 s
    EXPECT_GT(tPlayers[1].Count("GMIM"), 0);
}

TEST_F(NetworkServerTest, ATableLargerThanABodyGoesInParts) {
    JoinPlayers(1);
    uint16 eType = QTaskType_New("BigItem", (int32)sizeof(QTask), QTask_GetBaseType(), 0, 0);
    std::vector<QTask*> t;
    for (int i = 0; i < 20; i++) {
        t.push_back(QTask_New(nullptr, eType, nullptr, __FILE__, __LINE__));
        // Create returns 0 on failure. All 20 must exist, or the table might fit into one message.
        ASSERT_NE(NetworkGameItem_Create(0, t.back(), 500), 0);
    }
    Clear();
    NetworkGameItem_SendAll(1);
    Run(60);
    std::vector<std::vector<uint8>> tParts;
    // Other messages may arrive in the same 60 ms, so just the GMIM parts are kept, in the order
    // they came.
    for (auto& a : tPlayers[0].tMessages)
        if (GameMsg_GetCode(a.data()) == NETCODE("GMIM")) tParts.push_back(a);
    ASSERT_EQ(tParts.size(), 2u);
    int32 nRecords = 0;
    for (size_t i = 0; i < 2; i++) {
        EXPECT_LE(tParts[i].size(), (size_t)GAMEMSG_MAX_BODY);
        // The 16-bit word at byte 8 holds the record count in its low 14 bits and flags above
        // them, hence the mask 0x3FFF. The first part must say that more follows, the second that
        // it continues, and the two counts must add up to 20.
        uint16 nCount = Bytes_Get16(tParts[i].data() + 8);
        EXPECT_EQ((nCount & NETGAMEITEM_MORE) != 0, i == 0);
        EXPECT_EQ((nCount & NETGAMEITEM_CONTINUED) != 0, i == 1);
        nRecords += nCount & 0x3FFF;
    }
    EXPECT_EQ(nRecords, 20);
    // The test owns the tasks it made and deletes them after the last check.
    for (QTask* p : t) QTask_Delete(p);
}

// A client's PONG: a round trip of 3,000 ms or more, or below 0, is skipped with its line.
TEST(NetworkClientPong, RoundTripsOutOfRangeAreSkipped) {
    NetSim tSim;
    // Cleared before the start, so that ServerLogged finds just the lines of this test. There is
    // no fixture here: the engine is started and stopped by hand.
    ServerLines().clear();
    NetEngine::Start([](const char* z) { ServerLines().push_back(z); }, 3);
    GMCreatePlayer tCreate{};
    tCreate.nNetworkId = NetManager_GetLocalId();  // this machine's own player
    ASSERT_NE(NetManager_CreateClient(&tCreate), nullptr);
    for (int32 nRtt : {3000, -5, 120}) {
        // Backdating the time by nRtt makes the client measure that round trip when the message
        // arrives in the same instant. 3000 is the lowest value too high, and -5 means a time 5 ms
        // ahead of the clock.
        GMPong t{(int32)Timer_GetTime() - nRtt, 0};
        std::vector<uint8> a(GAMEMSG_HEAD + 12);
        // The body is written behind GAMEMSG_HEAD bytes left at zero, because the message is
        // raised directly and does not pass through the network, which would supply the head.
        GameMsg_Encode(t, NETCODE("PONG"), a.data() + GAMEMSG_HEAD, 12);
        NetManager_RaiseGameMessage(a.data(), (int32)a.size(), 0);
    }
    EXPECT_TRUE(ServerLogged("Client_Pong: Skipping round trip value out of range: 3000 ms\n"));
    EXPECT_TRUE(ServerLogged("Client_Pong: Skipping round trip value out of range: -5 ms\n"));
    EXPECT_FALSE(ServerLogged("out of range: 120 ms"));
    NetEngine::Stop();
}

}  // namespace

namespace {

// A player's position updates reach his body on the server in order: an older one than the last
// taken is dropped, and the expected interval is the spacing of the last five (90 ms before).
TEST_F(NetworkServerTest, APlayersUpdatesReachHisBodyInOrderWithTheirSpacing) {
    struct Applied {
        int32 nClient, nTime, nInterval, nX;
    };
    std::vector<Applied> tApplied;
    tGame.pfApplyEntry = [&](NetworkClient* p, const GMHumanEntry* e, int32 nTime, int32 nInterval) {
        tApplied.push_back({p->nNetworkId, nTime, nInterval, e->anPosition[0]});
    };
    tGame.Install();
    JoinPlayers(2);
    int32 nSequence = 0;
    auto Update = [&](int32 nTime, int32 nX) {
        std::vector<uint8> a = HumanUpdate(1, nTime, nX);
        // The sequence number rises even for the late update, so what drops that one is its older
        // net time and not its place in the sequence.
        tPlayers[0].Send(a.data(), (int32)a.size(), -2, 1, ++nSequence);
        Run(30);
    };
    for (int32 i = 0; i < 6; i++) Update(1000 + 100 * i, i);
    Update(1050, 99);  // late and older than the last: dropped
    ASSERT_EQ(tApplied.size(), 6u);
    for (const Applied& t : tApplied) EXPECT_EQ(t.nClient, 1);
    EXPECT_EQ(tApplied[0].nInterval, 90);
    // The fifth entry completes the set: times 1000 to 1400 span 400 ms in four gaps, which gives
    // 100. Until then the expected interval stays at 90.
    EXPECT_EQ(tApplied[3].nInterval, 90) << "four entries are not yet five";
    EXPECT_EQ(tApplied[4].nInterval, 100);
    EXPECT_EQ(tApplied[5].nTime, 1500);
    EXPECT_EQ(tApplied.back().nX, 5);
}

// A living player's position may not jump: an entry farther from the last one the server took
// than 5 m and 150 m/s of the server's time since is refused and logged, and sending it again at
// once does not let it through; after a second's flight it is within reach.
TEST_F(NetworkServerTest, APositionJumpOfALivingPlayerIsRefused) {
    std::vector<int32> anApplied;
    tGame.pfApplyEntry = [&](NetworkClient*, const GMHumanEntry* e, int32, int32) { anApplied.push_back(e->anPosition[0]); };
    tGame.Install();
    JoinPlayers(2);
    // The limit on jumps holds for a living player, so he is marked alive before the first update.
    Client(1)->isDead = 0;
    int32 nSequence = 0;
    auto Update = [&](int32 nX, int64 nAfter) {
        // The net time grows by 10 with each update, so none is dropped as old and a missing entry
        // can be put down to the jump check.
        std::vector<uint8> a = HumanUpdate(1, 1000 + 10 * nSequence, nX);
        tPlayers[0].Send(a.data(), (int32)a.size(), -2, 1, ++nSequence);
        // nAfter is the time that passes before the next update, and so the server time that one
        // is judged by. After 30 ms the reach is 5 + 150 * 0.03 = 9.5 m; after 1000 ms it is 155
        // m.
        Run(nAfter);
    };
    Update(0, 30);        // the first of this life: taken
    Update(10000, 30);    // 100 m in 30 ms: refused
    Update(10000, 30);    // and again: refused
    Update(100, 1000);    // 1 m: taken
    Update(10100, 30);    // 100 m after a second: within 155 m
    // The units are centimetres: 10000 is 100 m. Both refused entries are missing, and neither
    // became the new starting point, or the step to 100 would itself have been a jump.
    EXPECT_EQ(anApplied, (std::vector<int32>{0, 100, 10100}));
    EXPECT_TRUE(ServerLogged("Server: refused [HNUP] from [1]: a jump of 100 m"));
}

}  // namespace

namespace {

// Settings pass on only within the tables; a spectator follows only whom the spectate mode lets
// him, and only while he is out of play.
TEST_F(NetworkServerTest, SettingsAndSpectatingAreCheckedBeforeTheyPassOn) {
    JoinPlayers(3);
    GMSettings tSett{};
    tSett.nNetworkId = 1, tSett.nTeam = 1, tSett.nModel = 2, tSett.nFace = 3;
    snprintf(tSett.zName, sizeof(tSett.zName), "P1");
    // Just the first row is within the tables. The others each step outside in one field: team 2,
    // model 3 or -1, face 0 or 4.
    struct Row {
        int32 nTeam, nModel, nFace;
        bool isPassed;
    } atRows[] = {{1, 2, 3, true}, {2, 0, 1, false}, {0, 3, 1, false}, {0, -1, 1, false}, {0, 0, 0, false}, {0, 0, 4, false}};
    for (const Row& r : atRows) {
        tSett.nTeam = r.nTeam, tSett.nModel = r.nModel, tSett.nFace = r.nFace;
        Clear();
        Send(0, Encode(tSett, "SETT"));
        EXPECT_EQ(Receivers("SETT", 3).size(), r.isPassed ? 2u : 0u) << r.nTeam << " " << r.nModel << " " << r.nFace;
    }
    // The valid row came first, so this also shows that the five refused ones after it left the
    // server's copy alone.
    EXPECT_EQ(Client(1)->nTeam, 1) << "the checked settings are the server's too";
    EXPECT_STREQ(Client(1)->zModel, "chn3_1");
    // Another player's settings change nothing and go nowhere.
    const int32 nTeamOf2 = Client(2)->nTeam;
    // 1 - nTeamOf2 is the opposite team, so a change that slipped through could not go unnoticed.
    tSett.nNetworkId = 2, tSett.nTeam = 1 - nTeamOf2, tSett.nModel = 0, tSett.nFace = 1;
    Clear();
    Send(0, Encode(tSett, "SETT"));
    EXPECT_TRUE(Receivers("SETT", 3).empty());
    EXPECT_EQ(Client(2)->nTeam, nTeamOf2);

    Client(2)->nTeam = 1, Client(3)->nTeam = 0;
    Client(2)->isDead = Client(3)->isDead = 0;
    // Mode 1 lets a player follow his own team. Player 1 is in team 1 from the settings above, as
    // is player 2, while player 3 is in team 0.
    NetManager_GetSession()->nSpecMode = 1;
    // The rows are: still alive himself, a target of the other team, himself as the target, the
    // one allowed case, and no target.
    struct Spec {
        int32 nTarget;
        uint8 isDead;
        int32 nExpected;
    } atSpecs[] = {{2, 0, -1}, {3, 1, -1}, {1, 1, -1}, {2, 1, 2}, {-1, 1, -1}};
    for (const Spec& r : atSpecs) {
        Client(1)->isDead = r.isDead;
        // Put back to -1 so that a target accepted for one row cannot be taken for the result of
        // the next.
        Client(1)->nSpectateTarget = -1;
        Send(0, Encode(GMPair{0, 1, r.nTarget}, "SPEC"));
        EXPECT_EQ(Client(1)->nSpectateTarget, r.nExpected) << r.nTarget << " dead " << (int)r.isDead;
    }
    NetManager_GetSession()->nSpecMode = 0;
    // The same request that passed in mode 1, from a player still out of play, is refused now.
    Send(0, Encode(GMPair{0, 1, 2}, "SPEC"));
    EXPECT_EQ(Client(1)->nSpectateTarget, -1) << "specmode 0 follows nobody";
    EXPECT_TRUE(ServerLogged("a spectate the spectate mode forbids"));
}

}  // namespace
