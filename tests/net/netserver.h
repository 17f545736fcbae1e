// Test support: the network manager hosting a session in virtual time over the simulated network,
// with players made of a bare client transport that send game messages and keep what they get,
// and a console tool (a plain socket) that speaks to the server's game socket.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/options/netconfig.h"
#include "net/netcommand.h"
#include "net/netlog.h"
#include "net/netmanager.h"
#include "netengine.h"
#include "netsim.h"
#include "support/scratch_folder.h"

#define NETCODE(s) GAMEMSG_CODE(s[0], s[1], s[2], s[3])

inline std::vector<std::string>& ServerLines() {
    static std::vector<std::string> t;
    return t;
}
inline bool ServerLogged(const std::string& z) {
    for (const std::string& s : ServerLines())
        if (s.find(z) != std::string::npos) return true;
    return false;
}

// A player without a session above it: it records the game messages it gets.
struct TestPlayer {
    NetworkContext* ptContext = nullptr;
    int32 nId = -1;
    std::vector<std::vector<uint8>> tMessages;  // bodies, from the code on

    static int32 Callback(void* pxUser, int32 eCode, NetworkEvent* ptEvent) {
        TestPlayer* p = (TestPlayer*)pxUser;
        if (eCode == NETWORKMESSAGE_CLIENT_CONNECTED) p->nId = ptEvent->nSenderId;
        if (eCode == NETWORKMESSAGE_DATA || eCode == NETWORKMESSAGE_GUARANTEEDDATA)
            p->tMessages.emplace_back(ptEvent->pPayload + GAMEMSG_HEAD, ptEvent->pPayload + ptEvent->nLength);
        return 0;
    }
    int32 Count(const char* zCode) const {
        int32 n = 0;
        for (auto& t : tMessages) n += GameMsg_GetCode(t.data()) == NETCODE(zCode);
        return n;
    }
    // The LIST messages of one kind, decoded, in order.
    std::vector<GMList> Lists(int32 eKind) const {
        std::vector<GMList> t;
        for (auto& a : tMessages) {
            if (GameMsg_GetCode(a.data()) != NETCODE("LIST")) continue;
            GMList* p = new GMList;
            if (GameMsg_Decode(p, a.data(), (int32)a.size()) && p->eKind == eKind) t.push_back(*p);
            delete p;
        }
        return t;
    }
    // The texts of every line of the lists of one kind.
    std::vector<std::string> Texts(int32 eKind) const {
        std::vector<std::string> t;
        for (const GMList& l : Lists(eKind))
            for (int32 i = 0; i < l.nCount; i++) t.push_back(l.atLines[i].zText);
        return t;
    }
    // Sends a body as this player, claiming the sender id given (its own unless a test lies).
    void Send(const uint8* pBody, int32 nLength, int32 nClaimedId = -2, int isNonGuaranteed = 0, int32 nSequence = 0) {
        std::vector<uint8> t((size_t)nLength + GAMEMSG_HEAD);
        GameMsg_PutU32(t.data(), (uint32)(nClaimedId == -2 ? nId : nClaimedId));
        GameMsg_PutU32(t.data() + 4, (uint32)nSequence);
        memcpy(t.data() + GAMEMSG_HEAD, pBody, (size_t)nLength);
        Network_AddPacketToQueue(ptContext, (int32)t.size(), 0, isNonGuaranteed, t.data());
        Network_HandleSendQueues(ptContext);
    }
    void Join(const char* zName, int32 nTeam = -1) {
        GMCreatePlayer t{};
        t.nNetworkId = nId, t.nTeam = nTeam, t.isJoining = 1, t.nBandwidth = 500;
        snprintf(t.zName, sizeof(t.zName), "%s", zName);
        uint8 a[224];
        GameMsg_Encode(t, NETCODE("CRPL"), a, sizeof(a));
        Send(a, sizeof(a));
    }
    // "sv <expression>" as a player's machine sends it: an evaluation request.
    void Eval(const char* zExpression, int32 nRequester = -2) {
        GMList* pt = new GMList{};
        pt->nSender = nId, pt->eKind = NETWORKCOMMAND_EVAL_REQUEST, pt->nRequester = nRequester == -2 ? nId : nRequester;
        pt->nCount = 1;
        snprintf(pt->atLines[0].zText, sizeof(pt->atLines[0].zText), "%s", zExpression);
        uint8 a[96];
        GameMsg_Encode(*pt, NETCODE("LIST"), a, sizeof(a));
        delete pt;
        Send(a, sizeof(a));
    }
    // The result texts of the evaluation answers received so far.
    std::vector<std::string> Answers() const { return Texts(NETWORKCOMMAND_EVAL_ANSWER); }
    std::string LastAnswer() const {
        std::vector<std::string> t = Answers();
        return t.empty() ? "" : t.back();
    }
};

// A console tool: a socket of its own on 127.0.0.1 that sends '/' lines to the server's port and
// reads the console packets that come back.
struct TestConsole {
    SOCKET hSocket = INVALID_SOCKET;
    explicit TestConsole(int32 nPort) {
        hSocket = NetSim::Open();
        SOCKADDR_IN t = NetSim::Loopback(nPort);
        NetSim::Bind(hSocket, &t);
    }
    ~TestConsole() { NetSim::Close(hSocket); }
    void Line(const std::string& zLine) {
        std::string z = "/" + zLine + "\n";
        SOCKADDR_IN tTo = NetSim::Loopback(NETWORK_SERVER_PORT);
        NetSim::SendTo(hSocket, (const uint8*)z.data(), (int)z.size(), &tTo);
    }
    // The texts of the console packets received since the last call.
    std::vector<std::string> Read() {
        std::vector<std::string> t;
        std::vector<uint8> a(NETWORK_RECEIVE_SIZE);
        SOCKADDR_IN tFrom;
        NetworkReassembler* ptAsm = new NetworkReassembler;
        NetworkReassembler_Reset(ptAsm);
        for (;;) {
            int n = NetSim::RecvFrom(hSocket, a.data(), (int)a.size(), &tFrom);
            if (n <= 0) break;
            NetworkReassembler_Feed(ptAsm, 1, a.data(), n, Packet, &t);
        }
        delete ptAsm;
        return t;
    }
    static void Packet(void* pxUser, const NetworkPacket* ptPacket) {
        if (ptPacket->eKind != NETWORKPACKET_TYPE_CONSOLE || ptPacket->nLength < 4) return;
        ((std::vector<std::string>*)pxUser)->emplace_back((const char*)ptPacket->pPayload + 4, (size_t)(ptPacket->nLength - 4));
    }
};

class ServerTest : public ::testing::Test {
protected:
    ScratchFolder tFolder;
    NetSim tSim;
    std::vector<TestPlayer> tPlayers = std::vector<TestPlayer>(9);

    void SetUp() override {
        ServerLines().clear();
        Network_FreeBanList();
        NetEngine::Start([](const char* z) { ServerLines().push_back(z); }, 3);
        NetManager_InitServerSession();
        NetManager_StartServerInterface(NETWORK_SERVER_PORT);
        ASSERT_EQ(NetManager_GetLocalId(), 0);
        NetManager_SetGameStarted(1);
        tSim.pfOnSleep = [](void* p) { ((ServerTest*)p)->Step(); };
        tSim.pxOnSleep = this;
    }
    void TearDown() override {
        for (TestPlayer& c : tPlayers) Network_Stop(c.ptContext);
        NetEngine::Stop();
    }
    void Step() {
        NetManager_RunNetwork();
        for (TestPlayer& c : tPlayers)
            if (c.ptContext && c.ptContext->eState == NETWORKSTATE_CONNECTED) Network_RunClient(c.ptContext);
    }
    int32 Connect(TestPlayer& c, const char* zPassword = "") {
        NetworkHooks tHooks{};
        tHooks.pfCallback = TestPlayer::Callback;
        tHooks.pxUser = &c;
        NetworkContext* ptSearch = Network_FindServer(nullptr, &tHooks, htonl_ws(INADDR_LOOPBACK_WS), NETWORK_SERVER_PORT,
                                                      NETWORK_CLIENT_PORT);
        c.ptContext = Network_StartClient(ptSearch, &tHooks);
        Network_PostLoadServerContact(c.ptContext, NetManager_GetSession()->nMapId, zPassword);
        return Network_GetLastConnectResult();
    }
    void Run(int64 nMs) {
        for (int64 t = 0; t < nMs; t += 5) {
            Step();
            tSim.nNow += 5;
        }
    }
    // The periodic steps too (vote counts, time-outs), nMs of them.
    void RunPasses(int64 nMs) {
        for (int64 t = 0; t < nMs; t += 20) {
            NetManager_RunPass();
            for (TestPlayer& c : tPlayers)
                if (c.ptContext && c.ptContext->eState == NETWORKSTATE_CONNECTED) Network_RunClient(c.ptContext);
            tSim.nNow += 20;
        }
    }
    // n players joined, named "P1".. with ids 1..n.
    void JoinPlayers(int32 n, int32 nTeam = -1) {
        for (int32 i = 0; i < n; i++) {
            ASSERT_EQ(Connect(tPlayers[(size_t)i]), NETWORKCONNECTIONRESPONSE_SUCCESS);
            tPlayers[(size_t)i].Join(("P" + std::to_string(i + 1)).c_str(), nTeam);
            Run(60);
        }
        ASSERT_EQ(NetManager_CountClients(), n);
    }
    // A line of the server's own console ("sv ..." or "lo ...").
    static void ServerLine(const char* zLine) { NetworkCommand_ParseConfigLine(zLine); }
};
