// Our server-list service end to end over real sockets on 127.0.0.1: servers report to the list
// service and answer status queries, the list client finds them through the service and by a LAN
// search, and nothing from outside makes a side send where it was not asked to.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/serverlist/asequery.h"
#include "platform/serverlist/listservice.h"
#include "platform/serverlist/qr.h"
#include "platform/serverlist/serverlist.h"
#include "platform/serverlist/slwire.h"
#include "platform/sockets/sockets.h"
#include "support/free_port.h"
#include "support/list_reporter.h"

namespace {

const uint32_t kLoopback = htonl_ws(INADDR_LOOPBACK_WS);

SOCKET OpenUdp(uint16_t nPort) {
    SOCKET h = ws::socket(AF_INET_WS, SOCK_DGRAM_WS, IPPROTO_UDP_WS);
    SOCKADDR_IN t{};
    t.sin_family = AF_INET_WS;
    t.sin_port = htons_ws(nPort);
    t.sin_addr = kLoopback;
    unsigned long nOn = 1;
    EXPECT_EQ(ws::bind(h, &t), 0);
    ws::ioctlsocket(h, FIONBIO_WS, &nOn);
    return h;
}

void SendTo(SOCKET h, const std::string& z, uint16_t nPort) {
    SOCKADDR_IN t{};
    t.sin_family = AF_INET_WS;
    t.sin_port = htons_ws(nPort);
    t.sin_addr = kLoopback;
    ws::sendto(h, z.data(), (int)z.size(), &t);
}

// A reporter that answers with its host name and player limit.
struct Reporter : ListReporter {
    explicit Reporter(const std::string& zName, const std::string& zMax = "16")
        : ListReporter({{"hostname", zName}, {"maxplayers", zMax}}) {}
};

class ServerListService : public ::testing::Test {
protected:
    void SetUp() override {
        WSADATA t;
        WSAStartup(MAKEWORD_WS(1, 1), &t);
        nServicePort = FreePort_Take();
        ptService = ListService_Open(kLoopback, nServicePort);
        ASSERT_NE(ptService, nullptr);
        zMaster = "127.0.0.1:" + std::to_string(nServicePort);
        ptList = ServerList_New(10, "zarivazazi2v", "zarivazazi2v", "Zr2Kx9", nullptr, nullptr);
        ASSERT_NE(ptList, nullptr);
        ServerList_SetTimes(ptList, 2000, 3000, 300);
    }
    void TearDown() override {
        ServerList_Free(ptList);
        ListService_Close(ptService);
        WSACleanup();
    }
    // Lets every side work until the client is idle (bounded).
    void RunUntilIdle(const std::vector<Reporter*>& tServers) {
        for (int i = 0; i < 2000; i++) {
            ListService_Poll(ptService, 1);
            for (Reporter* p : tServers) p->Pump();
            ServerList_Think(ptList);
            if (ServerList_State(ptList) == SERVERLIST_IDLE) return;
        }
        ADD_FAILURE() << "the list client never became idle";
    }
    void WaitRegistered(int nCount) {
        for (int i = 0; i < 500 && ListService_Count(ptService) != nCount; i++) ListService_Poll(ptService, 5);
        ASSERT_EQ(ListService_Count(ptService), nCount);
    }
    std::vector<std::string> Names() {
        std::vector<std::string> t;
        for (int i = 0; i < ServerList_Count(ptList); i++)
            t.push_back(Server_GetStringValue(ServerList_Get(ptList, i), "hostname", "-"));
        return t;
    }
    uint16_t nServicePort = 0;
    ListService* ptService = nullptr;
    ServerList* ptList = nullptr;
    std::string zMaster;
};

TEST(ServerListWire, PairsAreReadCutAndStopAtFinal) {
    struct Case {
        std::string zData;
        int nCount;
        int isFinal;
        std::string zFirstValue;
    };
    const std::string zLong(200, 'x');
    const Case atCases[] = {
        {"\\hostname\\Harbour\\maxplayers\\16\\final\\\\junk\\1", 2, 1, "Harbour"},
        {"\\hostname\\" + zLong, 1, 0, std::string(SLWIRE_VALUE_SIZE - 1, 'x')},
        {std::string("\\name\\a\x01") + "b", 1, 0, "a?b"},
        {"\\lonely", 1, 0, ""},
        {"\\", 0, 0, ""},
        {"hostname\\x", -1, 0, ""},
        {"", -1, 0, ""},
    };
    for (const Case& c : atCases) {
        SLWirePair at[4];
        int isFinal = -1;
        int n = SLWire_ReadPairs((const uint8_t*)c.zData.data(), (int)c.zData.size(), at, 4, &isFinal);
        EXPECT_EQ(n, c.nCount) << c.zData;
        EXPECT_EQ(isFinal, c.isFinal) << c.zData;
        if (n > 0) {
            EXPECT_EQ(at[0].zValue, c.zFirstValue) << c.zData;
        }
    }
}

TEST(ServerListWire, ListRoundTripsAndRefusesWrongSizes) {
    SLWireAddress at[3] = {{htonl_ws(INADDR_LOOPBACK_WS), 26001}, {htonl_ws(INADDR_LOOPBACK_WS), 26001},
                           {htonl_ws(INADDR_LOOPBACK_WS), 0}};
    uint8_t a[256];
    int n = SLWire_WriteList(at, 3, a, (int)sizeof(a));
    ASSERT_EQ(n, 6 + 2 + 18 + 7);
    SLWireAddress atOut[3];
    // The repeated endpoint and the one with port 0 are not listed.
    ASSERT_EQ(SLWire_ReadList(a, n, atOut, 3), 1);
    EXPECT_EQ(atOut[0].nPort, 26001);
    for (int nCut : {0, 1, n - 1}) EXPECT_EQ(SLWire_ReadList(a, nCut, atOut, 3), -1) << nCut;
    a[6] = 200;  // a count the bytes do not hold
    EXPECT_EQ(SLWire_ReadList(a, n, atOut, 3), -1);
    EXPECT_EQ(SLWire_WriteList(at, 3, a, 20), 0);
}

TEST(ServerListWire, OnlyTheStatusQueriesAreQueries) {
    for (const char* z : {"\\status\\", "\\basic\\", "\\players\\\\queryid\\1"})
        EXPECT_NE(SLWire_ReadQuery((const uint8_t*)z, (int)strlen(z)), nullptr) << z;
    for (const char* z : {"\\statusx\\", "\\status", "status\\", "\\heartbeat\\1", "\\list\\zarivazazi2v"})
        EXPECT_EQ(SLWire_ReadQuery((const uint8_t*)z, (int)strlen(z)), nullptr) << z;
}

TEST_F(ServerListService, ServersReportingToTheServiceAreFoundWithTheirValues) {
    Reporter a("Alpha"), b("Bravo"), c("Charlie");
    for (Reporter* p : {&a, &b, &c}) ASSERT_EQ(QR_ConnectMaster(p->ptQR, zMaster.c_str()), 0);
    WaitRegistered(3);
    ASSERT_EQ(ServerList_Update(ptList, zMaster.c_str()), SERVERLIST_OK);
    EXPECT_EQ(ServerList_Update(ptList, zMaster.c_str()), SERVERLIST_BUSY);
    RunUntilIdle({&a, &b, &c});
    ServerList_Sort(ptList, true, "hostname", SERVERLIST_CMP_STRICASE);
    EXPECT_EQ(Names(), (std::vector<std::string>{"Alpha", "Bravo", "Charlie"}));
    for (int i = 0; i < 3; i++) EXPECT_LT(ServerList_Get(ptList, i)->nPing, SERVERLIST_NO_PING);
    EXPECT_EQ(Server_GetIntValue(ServerList_Get(ptList, 0), "maxplayers", 0), 16);

    // A server that says it is leaving is no longer listed.
    QR_SendHeartbeat(b.ptQR, QR_STATE_EXITING);
    WaitRegistered(2);
}

TEST_F(ServerListService, LanSearchFindsAServerOnTheSearchedPorts) {
    Reporter a("Lan");
    ASSERT_EQ(ServerList_LANUpdate(ptList, kLoopback, a.nPort, a.nPort), SERVERLIST_OK);
    RunUntilIdle({&a});
    EXPECT_EQ(Names(), (std::vector<std::string>{"Lan"}));
}

TEST_F(ServerListService, ListAndAnswersFromElsewhereAreIgnored) {
    Reporter a("Asked");
    SOCKET hStranger = OpenUdp(FreePort_Take());
    ASSERT_EQ(ServerList_Update(ptList, zMaster.c_str()), SERVERLIST_OK);
    // A stranger's list reply naming itself, and its unasked status answer, while the real service
    // (which knows nobody) has not answered yet.
    SOCKADDR_IN tSelf{};
    ws::getsockname(hStranger, &tSelf);
    SLWireAddress tFake{kLoopback, ntohs_ws(tSelf.sin_port)};
    uint8_t aList[64];
    int nList = SLWire_WriteList(&tFake, 1, aList, (int)sizeof(aList));
    SendTo(hStranger, std::string((const char*)aList, (size_t)nList), ServerList_GetLocalPort(ptList));
    SendTo(hStranger, "\\hostname\\Stranger\\maxplayers\\8\\final\\", ServerList_GetLocalPort(ptList));
    RunUntilIdle({&a});
    EXPECT_EQ(ServerList_Count(ptList), 0);
    uint8_t aBuffer[64];
    SOCKADDR_IN tFrom{};
    EXPECT_EQ(Sock_PollRead(hStranger, 0), 0) << "the client sent to the stranger";
    (void)aBuffer;
    (void)tFrom;
    ws::closesocket(hStranger);
}

int64_t g_nNow = 1000;
int64_t FixedNow(void) { return g_nNow; }

TEST_F(ServerListService, StatusAnswersPerAddressAreLimited) {
    QR_SetClock(FixedNow);
    Reporter a("Limited");
    SOCKET hAsker = OpenUdp(FreePort_Take());
    for (int i = 0; i < 3 * QR_ANSWERS_PER_WINDOW; i++) SendTo(hAsker, "\\status\\", a.nPort);
    for (int i = 0; i < 100 && Sock_PollRead(a.hSocket, 10) == 1; i++) a.Pump();
    EXPECT_EQ(QR_GetAnswerCount(a.ptQR), QR_ANSWERS_PER_WINDOW);
    EXPECT_EQ(QR_GetRefusedCount(a.ptQR), 2 * QR_ANSWERS_PER_WINDOW);
    g_nNow += QR_ANSWER_WINDOW;
    SendTo(hAsker, "\\status\\", a.nPort);
    for (int i = 0; i < 100 && QR_GetAnswerCount(a.ptQR) == QR_ANSWERS_PER_WINDOW; i++) {
        Sock_PollRead(a.hSocket, 10);
        a.Pump();
    }
    EXPECT_EQ(QR_GetAnswerCount(a.ptQR), QR_ANSWERS_PER_WINDOW + 1);
    ws::closesocket(hAsker);
    QR_SetClock(nullptr);
}

void WantStatus(ASEQuery* pt, void*) {
    ASEQuery_Status(pt, "Harbour", "teams", "Pinecrest", "1.0", 0, 1, 16);
    ASEQuery_AddPlayer(pt, "Wren", "Devi", 3, 40);
}

TEST_F(ServerListService, SecondServiceKitAnswersItsQueryAtItsOwnPort) {
    uint16_t nGamePort = 0;
    ASEQuery* pt = nullptr;
    char zError[64];
    // The kit's port is the game port + 123: find a pair that is free.
    for (int i = 0; i < 20 && !pt; i++) {
        nGamePort = (uint16_t)(FreePort_Take() - ASEQUERY_PORT_OFFSET);
        pt = ASEQuery_Initialize(nGamePort, "127.0.0.1", WantStatus, nullptr, zError, (int)sizeof(zError));
    }
    ASSERT_NE(pt, nullptr) << zError;
    SOCKET hAsker = OpenUdp(FreePort_Take());
    SendTo(hAsker, "s", (uint16_t)(nGamePort + ASEQUERY_PORT_OFFSET));
    std::string zAnswer;
    for (int i = 0; i < 200 && zAnswer.empty(); i++) {
        ASSERT_EQ(ASEQuery_Check(pt, zError, (int)sizeof(zError)), 0);
        char a[512];
        SOCKADDR_IN tFrom{};
        if (Sock_PollRead(hAsker, 5) == 1) {
            int n = ws::recvfrom(hAsker, a, (int)sizeof(a), &tFrom);
            if (n > 0) zAnswer.assign(a, (size_t)n);
        }
    }
    EXPECT_NE(zAnswer.find("\\hostname\\Harbour\\gametype\\teams\\mapname\\Pinecrest"), std::string::npos) << zAnswer;
    EXPECT_NE(zAnswer.find("\\name_0\\Wren\\team_0\\Devi\\score_0\\3\\ping_0\\40\\final\\"), std::string::npos) << zAnswer;
    ws::closesocket(hAsker);
    ASEQuery_Shutdown(pt);
}

}  // namespace
