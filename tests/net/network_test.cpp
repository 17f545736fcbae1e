// The transport over the simulated network: the handshake, guaranteed delivery once and in order
// under loss, duplication, reordering and cut or joined datagrams, resend intervals, early packets,
// refusals, server info, the loss simulation and bans.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/options/netconfig.h"
#include "net/netlog.h"
#include "netsim.h"

namespace {

// One host's view: what its session callback was told.
struct Host {
    NetworkContext* ptContext = nullptr;
    // Pairs of sender id and text in the order the callback got them, so tests can check order and
    // duplicates, not just arrival.
    std::vector<std::pair<int32, std::string>> tGuaranteed, tPlain;
    // The two answers this host gives when it is the server: to a connect request and to a request
    // for server info. Tests change them to force refusals or silence.
    int32 eConnectResult = NETWORKCONNECTIONRESPONSE_SUCCESS;
    int32 nInfoAnswer = 1;
    // nConnected holds the id given to this client, and stays -1 until then.
    int32 nConnected = -1, nFailed = 0, nInfos = 0;
    int32 nPing = -1;
    // A negative value stands for "heard just now"; see LastHeard().
    int64 nLastHeard = -1;

    // Only the two request codes return an answer that a test can set; for the rest the event is
    // recorded and the result is 0. The payload is copied into a string, so it can be compared
    // long after the network pass is over.
    static int32 Callback(void* pxUser, int32 eCode, NetworkEvent* ptEvent) {
        Host* p = (Host*)pxUser;
        std::string zPayload((const char*)ptEvent->pPayload, ptEvent->pPayload ? (size_t)ptEvent->nLength : 0);
        switch (eCode) {
            case NETWORKMESSAGE_SERVER_CONNECTREQUEST: return p->eConnectResult;
            case NETWORKMESSAGE_SERVER_SERVERINFOREQUEST: return p->nInfoAnswer;
            case NETWORKMESSAGE_CLIENT_CONNECTED: p->nConnected = ptEvent->nSenderId; break;
            case NETWORKMESSAGE_CLIENT_CONNECTIONFAILED: p->nFailed++; break;
            case NETWORKMESSAGE_CLIENT_SERVERINFO: p->nInfos++; break;
            case NETWORKMESSAGE_DATA: p->tPlain.emplace_back(ptEvent->nSenderId, zPayload); break;
            case NETWORKMESSAGE_GUARANTEEDDATA: p->tGuaranteed.emplace_back(ptEvent->nSenderId, zPayload); break;
        }
        return 0;
    }
    static int32 Ping(void* pxUser, int32) { return ((Host*)pxUser)->nPing; }
    static int64 LastHeard(void* pxUser, int32) {
        Host* p = (Host*)pxUser;
        return p->nLastHeard >= 0 ? p->nLastHeard : Timer_GetTime();
    }
    NetworkHooks Hooks() {
        NetworkHooks t{};
        t.pfCallback = Callback;
        t.pfGetPing = Ping;
        t.pfGetLastHeard = LastHeard;
        t.pxUser = this;
        // The hooks carry the address of this Host, so it must stay where it is for as long as a
        // context uses them.
        return t;
    }
};

class Transport : public ::testing::Test {
protected:
    // Declared first, so it is built before the hosts. The contexts are stopped in TearDown, while
    // the simulated sockets still exist.
    NetSim tSim;
    Host tServer;
    // Never resized, because the hooks of running contexts point at the elements.
    std::vector<Host> tClients = std::vector<Host>(3);
    uint8 aInfo[204] = {0};

    void SetUp() override {
        NetLog_SetQuiet(1);
        // Statistics, loss setting and ban list belong to no context and outlive a test, so each
        // test clears them first.
        Network_ClearStatistics();
        NetConfig_tSettings.nPacketLoss = 0;
        Network_FreeBanList();
        aInfo[81] = 0;   // players
        aInfo[82] = 16;  // maximum
        StartServer();
        // Lets the server answer while a client sleeps inside a blocking call. Without it the
        // handshake in Connect() would wait for a server that gets no turn.
        tSim.pfOnSleep = [](void* p) { Network_ServerReceive(((Transport*)p)->tServer.ptContext); };
        tSim.pxOnSleep = this;
    }
    void TearDown() override {
        // Clients that a test did not connect have a null context here, as the server has at its
        // first start.
        for (Host& t : tClients) Network_Stop(t.ptContext);
        Network_Stop(tServer.ptContext);
        NetLog_SetQuiet(0);
    }

    void StartServer() {
        // The old context has to go first: it still holds the server's port, and the simulation
        // refuses a second bind to it. The assignment then clears what the old server recorded but
        // keeps the address of tServer.
        Network_Stop(tServer.ptContext);
        tServer = Host();
        NetworkHooks tHooks = tServer.Hooks();
        tServer.ptContext = Network_StartServer(nullptr, NETWORK_SERVER_PORT, aInfo, sizeof(aInfo), &tHooks);
        ASSERT_TRUE(tServer.ptContext);
    }
    // Opens a search context on the client side. A test either hands it to Network_StartClient or
    // stops it itself, and the Host given here has to live as long as the context.
    NetworkContext* Search(Host& tClient) {
        NetworkHooks tHooks = tClient.Hooks();
        return Network_FindServer(nullptr, &tHooks, htonl_ws(INADDR_LOOPBACK_WS), NETWORK_SERVER_PORT,
                                  NETWORK_CLIENT_PORT);
    }
    void Connect(Host& tClient, const char* zPassword = "") {
        NetworkHooks tHooks = tClient.Hooks();
        tClient.ptContext = Network_StartClient(Search(tClient), &tHooks);
        ASSERT_TRUE(tClient.ptContext);
        // Blocks in virtual time until the handshake is decided, so a test can check nConnected
        // right after Connect().
        Network_PostLoadServerContact(tClient.ptContext, 3, zPassword);
    }
    // Runs every host for the given virtual time, in steps of 5 ms.
    void Run(int64 nMs) {
        for (int64 t = 0; t < nMs; t += 5) {
            // Time moves on after all hosts had their turn. With a latency of 10 a datagram sent
            // in one step is read two steps later.
            Network_ServerReceive(tServer.ptContext);
            for (Host& c : tClients)
                if (c.ptContext) Network_RunClient(c.ptContext);
            tSim.nNow += 5;
        }
    }
};

TEST_F(Transport, ClientsConnectAndGetTheirIds) {
    Connect(tClients[0]);
    Connect(tClients[1]);
    // Ids are given in the order of connecting and start at 1; 0 stands for the server.
    EXPECT_EQ(tClients[0].nConnected, 1);
    EXPECT_EQ(tClients[1].nConnected, 2);
    EXPECT_EQ(tClients[1].ptContext->eState, NETWORKSTATE_CONNECTED);
    EXPECT_EQ(Network_GetLastConnectResult(), NETWORKCONNECTIONRESPONSE_SUCCESS);
    char zText[32];
    Network_GetAddressText(tServer.ptContext, 2, sizeof(zText), zText);
    EXPECT_STREQ(zText, "127.0.0.1:26016");
    // The server knows no host 9, and the text says so instead of staying empty.
    Network_GetAddressText(tServer.ptContext, 9, sizeof(zText), zText);
    EXPECT_STREQ(zText, "[NO ITEM]");
}

TEST_F(Transport, RefusalsReachTheClientWithTheirResult) {
    for (int32 eResult : {1, 2, 3, 4, 5, 6}) {
        tServer.eConnectResult = eResult;
        // A fresh host for each result, so that nFailed counts this refusal alone.
        Host tClient;
        NetworkHooks tHooks = tClient.Hooks();
        tClient.ptContext = Network_StartClient(Search(tClient), &tHooks);
        Network_PostLoadServerContact(tClient.ptContext, 3, "");
        // Read before the stop below, which sets the result back to NONE.
        EXPECT_EQ(Network_GetLastConnectResult(), eResult);
        EXPECT_EQ(tClient.nFailed, 1);
        EXPECT_EQ(tClient.ptContext->eState, NETWORKSTATE_IDLE);
        Network_Stop(tClient.ptContext);
        EXPECT_EQ(Network_GetLastConnectResult(), NETWORKCONNECTIONRESPONSE_NONE);
    }
}

TEST_F(Transport, SecondRequestFromAKnownAddressGetsTheSameId) {
    Connect(tClients[0]);
    // The callback would now refuse any new host. That the client still gets id 1 shows that the
    // server answers an address it knows from its own list.
    tServer.eConnectResult = NETWORKCONNECTIONRESPONSE_ALREADY_UP;
    // Puts the client back into the state of one that never got the answer to its first request,
    // so that it asks again.
    tClients[0].ptContext->eState = NETWORKSTATE_CONNECTING;
    tClients[0].nConnected = -1;
    Network_PostLoadServerContact(tClients[0].ptContext, 3, "");
    EXPECT_EQ(tClients[0].nConnected, 1);
}

// Shares per mille, in the order of the fields of NetSim they are copied to.
struct Faults {
    int32 nLoss, nDuplicate, nReorder, nSplit, nJoin;
};

// Guaranteed messages both ways arrive once each and in order, whatever the network does to them.
TEST_F(Transport, GuaranteedDeliveredOnceAndInOrderUnderFaults) {
    // The first case is a loss of 10 percent alone; the other two mix all five faults.
    const Faults atCases[] = {{100, 0, 0, 0, 0}, {300, 100, 200, 100, 100}, {200, 300, 300, 200, 200}};
    for (const Faults& f : atCases) {
        // Each case starts from new hosts, so that the ids are 1 and 2 again and no message of the
        // case before is counted.
        for (Host& c : tClients) Network_Stop(c.ptContext), c = Host();
        StartServer();
        Network_ClearStatistics();
        // The clients connect while all shares are still zero; the faults start only after both
        // have their ids.
        Connect(tClients[0]);
        Connect(tClients[1]);
        ASSERT_EQ(tClients[1].nConnected, 2);
        tSim.nLoss = f.nLoss, tSim.nDuplicate = f.nDuplicate, tSim.nReorder = f.nReorder;
        tSim.nSplit = f.nSplit, tSim.nJoin = f.nJoin;
        const int32 nCount = 150;
        for (int32 i = 0; i < nCount; i++) {
            // Each message is its number followed by 0 to 299 filler bytes, so that packets of
            // many lengths get cut and joined. Number 12 becomes "m12" and 84 fillers, number 50
            // gets 350 % 300 = 50.
            std::string z = "m" + std::to_string(i) + std::string((size_t)(i * 7) % 300, '\xBA');
            for (int c = 0; c < 2; c++) {
                // The third argument is the receiver, 0 being the server. The fourth is 0 for
                // guaranteed messages; the tests of the loss simulation pass 1 for plain ones.
                Network_AddPacketToQueue(tClients[c].ptContext, (int32)z.size(), 0, 0, (const uint8*)z.data());
                Network_HandleSendQueues(tClients[c].ptContext);
            }
            // The server writes to client 1 only, so only that client's list is checked below.
            Network_AddPacketToQueue(tServer.ptContext, (int32)z.size(), 1, 0, (const uint8*)z.data());
            Network_HandleSendQueues(tServer.ptContext);
            Run(10);
        }
        // A minute of virtual time lets the resends finish, whose intervals grow with each try.
        Run(60000);
        // More than 7 resends are required; otherwise the case would pass without having tested
        // anything.
        EXPECT_GT(Network_GetStatistics()->anSent[NETWORK_SEND_RESENT], nCount / 20) << "the faults did not bite";
        tSim.nLoss = tSim.nDuplicate = tSim.nReorder = tSim.nSplit = tSim.nJoin = 0;
        std::vector<std::string> tFrom[3];
        // Sorted by sender: 1 and 2 are the clients as the server heard them, 0 is the server as
        // client 1 heard it. Cutting at the first filler leaves the number; message 0 has no
        // filler and stays whole.
        for (auto& [nId, z] : tServer.tGuaranteed) tFrom[nId].push_back(z.substr(0, z.find('\xBA')));
        for (auto& [nId, z] : tClients[0].tGuaranteed) tFrom[0].push_back(z.substr(0, z.find('\xBA')));
        for (int32 h = 0; h < 3; h++) {
            // The exact count shows up a message delivered twice as well as a lost one, and the
            // loop below relies on it for its indices.
            ASSERT_EQ(tFrom[h].size(), (size_t)nCount) << "loss " << f.nLoss << " host " << h;
            for (int32 i = 0; i < nCount; i++) EXPECT_EQ(tFrom[h][(size_t)i], "m" + std::to_string(i));
        }
        // An empty queue means that the acknowledgements came back too; a message without one
        // would still be waiting to be sent again.
        EXPECT_TRUE(tClients[0].ptContext->tQueue.empty());
        EXPECT_TRUE(tServer.ptContext->tQueue.empty());
    }
}

TEST_F(Transport, ResendIntervalsFollowPingOrSilence) {
    Host tClient;
    NetworkContext* ptSearch = Search(tClient);
    tClient.nPing = 30;
    // With the peer heard just now and a ping of 30, the first try goes out at once, the second
    // after 100 ms, and from there each wait is 1.7 times the one before: 170, then 289.
    const int64 anHeard[] = {0, 100, 170, 289};
    for (int32 n = 0; n < 4; n++) EXPECT_EQ(Network_GetResendInterval(ptSearch, 0, n), anHeard[n]) << n;
    // After a second without a word from the peer the ping of 30 no longer counts: the wait starts
    // at 1000 and doubles with each try up to 128000, where it stays.
    tClient.nLastHeard = Timer_GetTime() - 1000;
    const int64 anSilent[] = {0, 1000, 2000, 4000, 8000, 16000, 32000, 64000, 128000, 128000};
    for (int32 n = 0; n < 10; n++) EXPECT_EQ(Network_GetResendInterval(ptSearch, 0, n), anSilent[n]) << n;
    tServer.nPing = 200;
    EXPECT_EQ(Network_GetResendInterval(tServer.ptContext, 1, 2), 440);
    Network_Stop(ptSearch);
}

// Raw packets from a host the server knows as id 5, and the acknowledgements it gets back.
class RawPeer : public Transport {
protected:
    // Two bare sockets that the server will know as ids 5 and 6. There is no transport behind
    // them, so a test picks sequence numbers freely and nothing is sent again by itself.
    SOCKET hRaw[2];
    void SetUp() override {
        Transport::SetUp();
        for (int i = 0; i < 2; i++) {
            hRaw[i] = NetSim::Open();
            SOCKADDR_IN t = NetSim::Loopback(40000 + i);
            NetSim::Bind(hRaw[i], &t);
            // Enters the address directly in place of a handshake, so that the server accepts
            // guaranteed packets from it.
            Network_AddId(tServer.ptContext, 5 + i, &t);
        }
    }
    // Sends one guaranteed packet with the given sequence number and runs one server pass. The 20
    // ms are more than the latency of 10, so the packet has arrived by then.
    void Send(int i, uint32 nSequence, const std::string& z) {
        uint8 a[128];
        int32 n = NetworkPacket_Write(a, sizeof(a), NETWORKPACKET_TYPE_GUARANTEEDDATA, nSequence, 0,
                                      (const uint8*)z.data(), (int32)z.size());
        SOCKADDR_IN tTo = NetSim::Loopback(NETWORK_SERVER_PORT);
        NetSim::SendTo(hRaw[i], a, n, &tTo);
        tSim.nNow += 20;
        Network_ServerReceive(tServer.ptContext);
    }
    // Nothing reads the raw sockets, so their inboxes collect all that the server sent, one
    // datagram per acknowledgement. Those still on their way count as well.
    size_t Acks(int i) { return tSim.tSockets[hRaw[i]].tInbox.size(); }
};

TEST_F(RawPeer, EarlyPacketsWaitForTheirTurnAndDuplicatesAreAcknowledgedAgain) {
    // Sequence numbers start at 1 for each peer and are followed separately. "b2" waits for "b1"
    // and "three" for "two", but a gap at one peer does not hold up the other. The second "two" is
    // not delivered again.
    Send(0, 1, "one");
    Send(1, 2, "b2");
    Send(0, 3, "three");
    Send(1, 1, "b1");
    Send(0, 2, "two");
    Send(0, 2, "two");
    std::vector<std::pair<int32, std::string>> tExpected = {{5, "one"}, {6, "b1"}, {6, "b2"}, {5, "two"}, {5, "three"}};
    EXPECT_EQ(tServer.tGuaranteed, tExpected);
    // Every arrival is acknowledged, the second copy of 2 too; a kept packet not again at delivery.
    EXPECT_EQ(Acks(0), 4u);
    EXPECT_EQ(Acks(1), 2u);
}

TEST_F(RawPeer, PacketFarAheadIsNeitherKeptNorAcknowledged) {
    // The server still expects number 1, so this packet lies beyond the window. It must stay
    // unacknowledged, or its sender would stop repeating a packet the server has dropped.
    Send(0, NETWORK_KEPT_WINDOW + 2, "far");
    EXPECT_EQ(Network_CountKeptFrom(tServer.ptContext, 5), 0);
    EXPECT_EQ(Acks(0), 0u);
    // Within the window the packet is kept and acknowledged at once, though it cannot be delivered
    // before the ones ahead of it.
    Send(0, NETWORK_KEPT_WINDOW, "near");
    EXPECT_EQ(Network_CountKeptFrom(tServer.ptContext, 5), 1);
    EXPECT_EQ(Acks(0), 1u);
}

TEST_F(Transport, ServerInfoIsAnsweredAndTheHostWaitsInTheLoadQueue) {
    Host tClient;
    NetworkContext* ptSearch = Search(tClient);
    Network_SendServerInfoRequest(ptSearch);
    Run(50);
    // Run() serves only the contexts in tClients, so the answer to a search is read here.
    EXPECT_TRUE(Network_RunEnumeration(ptSearch) || tClient.nInfos == 1);
    EXPECT_EQ(tClient.nInfos, 1);
    EXPECT_EQ(tServer.ptContext->tLoad.size(), 1u);
    // Many requests from one host hold one place.
    for (int i = 0; i < 5; i++) Network_SendServerInfoRequest(ptSearch);
    Run(50);
    Network_RunEnumeration(ptSearch);
    EXPECT_EQ(tServer.ptContext->tLoad.size(), 1u);
    int32 nInfos = tClient.nInfos;
    // Five seconds pass without a server pass, which is beyond the limit of 1500 ms; the result is
    // the number of hosts removed.
    tSim.nNow += 5000;
    EXPECT_EQ(Network_CheckLoadQueueTimeOut(tServer.ptContext, 1500), 1);
    EXPECT_EQ(tServer.ptContext->tLoad.size(), 0u);
    // Before the game has started no answer goes out.
    tServer.nInfoAnswer = -1;
    Network_SendServerInfoRequest(ptSearch);
    Run(50);
    Network_RunEnumeration(ptSearch);
    EXPECT_EQ(tClient.nInfos, nInfos);
    Network_Stop(ptSearch);
}

// Two players behind one address (their searches on two ports of it) are two loading hosts; the
// connect request of one takes only its own place out of the queue.
TEST_F(Transport, TwoHostsBehindOneAddressHoldTwoPlacesInTheLoadQueue) {
    Host tFirst, tSecond;
    NetworkContext* ptFirst = Search(tFirst);
    NetworkContext* ptSecond = Search(tSecond);
    // Both searches ask for the same client port. The second cannot have it and moves to another,
    // and only the port tells the two hosts apart for the server.
    ASSERT_NE(ptFirst->tBound.sin_port, ptSecond->tBound.sin_port);
    Network_SendServerInfoRequest(ptFirst);
    Network_SendServerInfoRequest(ptSecond);
    Run(50);
    Network_RunEnumeration(ptFirst);
    Network_RunEnumeration(ptSecond);
    EXPECT_EQ(tFirst.nInfos + tSecond.nInfos, 2);
    ASSERT_EQ(tServer.ptContext->tLoad.size(), 2u);
    NetworkHooks tHooks = tSecond.Hooks();
    // The search context becomes the client's, keeping its port, so the server can match the
    // connect request to the place of the second host.
    tClients[1].ptContext = Network_StartClient(ptSecond, &tHooks);
    Network_PostLoadServerContact(tClients[1].ptContext, 3, "");
    ASSERT_EQ(tServer.ptContext->tLoad.size(), 1u);
    EXPECT_EQ(tServer.ptContext->tLoad[0].tAddress.sin_port, ptFirst->tBound.sin_port);
    // Only the first search is stopped here; the second now belongs to tClients[1] and is stopped
    // in TearDown.
    Network_Stop(ptFirst);
}

TEST_F(Transport, FullLossDropsAllButPacketsToTheOwnAddress) {
    Connect(tClients[0]);
    // This is the loss simulation of the transport itself, not that of NetSim. 1000 per mille
    // drops each packet it applies to.
    NetConfig_tSettings.nPacketLoss = 1000;
    NetworkStatistics tBefore = *Network_GetStatistics();
    Network_AddPacketToQueue(tClients[0].ptContext, 3, 0, 1, (const uint8*)"abc");
    // The server writes to id 0, which is itself. This packet passes, so only the client's is
    // counted as lost.
    Network_AddPacketToQueue(tServer.ptContext, 3, 0, 1, (const uint8*)"own");
    // Plain messages go out when they are queued, so the setting can be put back before the hosts
    // run.
    NetConfig_tSettings.nPacketLoss = 0;
    EXPECT_EQ(Network_GetStatistics()->nLost - tBefore.nLost, 1);
    Run(20);
    ASSERT_EQ(tServer.tPlain.size(), 1u);
    EXPECT_EQ(tServer.tPlain[0].second, "own");
}

TEST_F(Transport, LossSimulationGeneratorIsTheThreeWordSequence) {
    Network_ResetRandom();
    // The test computes the sequence a second time, from the state that Network_ResetRandom()
    // sets. The order of the three steps matters: c uses the old a, b the new c, and a the new b.
    // The words are unsigned, so the shift brings in zeros and overflow wraps.
    uint32 a = 0xD1CA0312u, b = 0xC674F756u, c = 0x1DBF12CDu;
    for (int i = 0; i < 5; i++) {
        c ^= a >> 7;
        b ^= c;
        a += b;
        EXPECT_EQ(Network_Random(), (int32)a);
    }
}

TEST_F(Transport, EmptyConsoleTextSendsNothing) {
    SOCKADDR_IN tTo = NetSim::Loopback(40000);
    int64 nBefore = tSim.nDatagramsSent;
    Network_SendConsoleText(tServer.ptContext, "", &tTo);
    EXPECT_EQ(tSim.nDatagramsSent, nBefore);
    Network_SendConsoleText(tServer.ptContext, "hi", &tTo);
    EXPECT_EQ(tSim.nDatagramsSent, nBefore + 1);
}

TEST_F(Transport, BansAreKeptByAddress) {
    Connect(tClients[0]);
    // Bans the address behind id 1. The four bytes hold no port, so the ban covers every host at
    // that address.
    EXPECT_EQ(Network_BanPlayer(tServer.ptContext, 1), 1);
    const uint8 aLoopback[4] = {127, 0, 0, 1};
    EXPECT_TRUE(Network_IsBanned(aLoopback));
    // An address already in the list is not added twice, and a ban of the unknown id 9 adds
    // nothing. So there is one entry, and the second Network_Unban(0) finds none.
    EXPECT_EQ(Network_AddToBannedList(aLoopback), 0);
    EXPECT_EQ(Network_BanPlayer(tServer.ptContext, 9), 0);
    EXPECT_TRUE(Network_Unban(0));
    EXPECT_FALSE(Network_Unban(0));
    EXPECT_FALSE(Network_IsBanned(aLoopback));
}

TEST_F(Transport, GuaranteedMessagesToALeftHostAreDeleted) {
    Connect(tClients[0]);
    // With everything lost no acknowledgement can come back, so the message stays in the queue
    // after it was sent.
    tSim.nLoss = 1000;
    Network_AddPacketToQueue(tServer.ptContext, 3, 1, 0, (const uint8*)"abc");
    Network_HandleSendQueues(tServer.ptContext);
    EXPECT_EQ(Network_CountQueuedTo(tServer.ptContext, 1), 1);
    Network_RemoveId(tServer.ptContext, 1);
    // Removing the id does not have to empty the queue by itself; the next pass over it drops
    // messages whose receiver is gone. They would otherwise be repeated without end.
    Network_HandleSendQueues(tServer.ptContext);
    EXPECT_EQ(Network_CountQueuedTo(tServer.ptContext, 1), 0);
}

// A handler that runs a network pass of its own context (to send at once) must not read into the
// datagram being scanned: the nested pass sends, and the rest of the datagram is still found.
TEST_F(RawPeer, PassFromInsideAHandlerOnlySends) {
    // Static, because the callback is a plain function pointer and its lambda cannot capture
    // anything. They are set anew below, as statics keep their values between runs.
    static NetworkContext* s_ptServer;
    static int s_nNested;
    s_ptServer = tServer.ptContext;
    s_nNested = 0;
    tServer.ptContext->tHooks.pfCallback = [](void* pxUser, int32 eCode, NetworkEvent* ptEvent) -> int32 {
        // Counts the nested passes that report nothing read. The event then goes on to
        // Host::Callback, so the messages are recorded as usual.
        if (eCode == NETWORKMESSAGE_GUARANTEEDDATA) s_nNested += Network_ServerReceive(s_ptServer) == 0;
        return Host::Callback(pxUser, eCode, ptEvent);
    };
    uint8 a[256];
    int32 n = NetworkPacket_Write(a, sizeof(a), NETWORKPACKET_TYPE_GUARANTEEDDATA, 1, 0, (const uint8*)"one", 3);
    // The second packet is written right behind the first into the same datagram, so the outer
    // pass still has data to scan when the handler of "one" runs.
    n += NetworkPacket_Write(a + n, (int32)sizeof(a) - n, NETWORKPACKET_TYPE_GUARANTEEDDATA, 2, 0, (const uint8*)"two", 3);
    SOCKADDR_IN tTo = NetSim::Loopback(NETWORK_SERVER_PORT);
    NetSim::SendTo(hRaw[0], a, n, &tTo);
    Send(0, 3, "three");  // waiting in the network while the first datagram is handled
    // One nested pass for each of the three messages, and none of them read, although "three" was
    // already due during the first.
    EXPECT_EQ(s_nNested, 3);
    std::vector<std::pair<int32, std::string>> tExpected = {{5, "one"}, {5, "two"}, {5, "three"}};
    EXPECT_EQ(tServer.tGuaranteed, tExpected);
}

// A handler that waits for its peers (reading while handling on) reads the next datagram in its own
// pass, into a buffer of its own: the early packet is kept, the rest of the outer datagram is still
// found, and the order holds.
TEST_F(RawPeer, PassFromInsideAWaitingHandlerReadsAsWell) {
    static NetworkContext* s_ptServer;
    static int s_nRead;
    s_ptServer = tServer.ptContext;
    s_nRead = 0;
    tServer.ptContext->tHooks.pfCallback = [](void* pxUser, int32 eCode, NetworkEvent* ptEvent) -> int32 {
        if (eCode == NETWORKMESSAGE_GUARANTEEDDATA) s_nRead += Network_ServerReceive(s_ptServer);
        return Host::Callback(pxUser, eCode, ptEvent);
    };
    // The setting is not tied to a context and would carry over into other tests, so the old value
    // is kept and put back after the pass.
    int isWas = Network_SetReadWhileHandling(1);
    uint8 a[256];
    int32 n = NetworkPacket_Write(a, sizeof(a), NETWORKPACKET_TYPE_GUARANTEEDDATA, 1, 0, (const uint8*)"one", 3);
    n += NetworkPacket_Write(a + n, (int32)sizeof(a) - n, NETWORKPACKET_TYPE_GUARANTEEDDATA, 2, 0, (const uint8*)"two", 3);
    SOCKADDR_IN tTo = NetSim::Loopback(NETWORK_SERVER_PORT);
    NetSim::SendTo(hRaw[0], a, n, &tTo);
    Send(0, 3, "three");  // read by the handler of "one"
    Network_SetReadWhileHandling(isWas);
    // Only the handler of "one" finds a datagram. It holds number 3 while 2 is still unread in the
    // outer buffer, so "three" is kept and delivered after "two".
    EXPECT_EQ(s_nRead, 1);
    std::vector<std::pair<int32, std::string>> tExpected = {{5, "one"}, {5, "two"}, {5, "three"}};
    EXPECT_EQ(tServer.tGuaranteed, tExpected);
    EXPECT_EQ(Acks(0), 3u) << "each packet acknowledged once";
}

}  // namespace
