// The network clock, the speed check, the local bandwidth steps and the report texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/timer.h"
#include "net/netlog.h"
#include "net/netmanager.h"

namespace {

// Checks the network clock, the speed check, the bandwidth steps and the report texts against
// hand-worked values. The clock tests replace the timer with this variable, so time passes only
// when a test adds to it, and log lines land in the vector below for inspection. The manager's
// state outlives a test, so the fixture resets it before each one. The report tests need no
// fixture and collect printed text in a string.
int64 g_nNow;
std::vector<std::string> g_tLines;

class Clock : public ::testing::Test {
protected:
    void SetUp() override {
        g_nNow = 100000;
        g_tLines.clear();
        Timer_SetClock([] { return g_nNow; });
        NetLog_SetQuiet(1);
        NetLog_SetSink([](const char* z) { g_tLines.push_back(z); });
        NetManager_ResetClock();
        NetManager_ResetRoundTrips();
        NetManager_ResetSpeedHackRing();
        NetManager_SetLocalHumanAlive(1);
    }
    // Takes the sink and the clock back out, so that later tests in this process do not run on the
    // frozen time.
    void TearDown() override {
        NetManager_SetLocalHumanAlive(0);
        NetLog_SetSink(nullptr);
        NetLog_SetQuiet(0);
        Timer_SetClock(nullptr);
    }
    // A PONG that took nRtt ms, the server's time being nServer when it answered.
    void Pong(int32 nRtt, int32 nServer) {
        GMPong t{};
        // The echo is the local time at which the PING left: at 100000 with a round trip of 120 it
        // is 99880.
        t.nEcho = (int32)(g_nNow - nRtt);
        t.nTime = nServer;
        NetManager_SyncClock(&t, &tStats);
    }
    // Fresh for each test, but shared by all its pongs, so the ping and percentiles reflect the
    // whole sequence.
    NetPlayerStats tStats{};
};

TEST_F(Clock, NetworkTimeIsTheServersPlusTheTimeSinceTheLastSync) {
    NetManager_StartClock(5000);
    g_nNow += 250;
    EXPECT_EQ(NetManager_GetNetTime(), 5250);
}

// The first round trips always resynchronise (the table starts at 3000 everywhere); once six are
// known, only a round trip no longer than the sixth smallest does.
TEST_F(Clock, RoundTripsResynchroniseUntilTheSixthSmallestIsKnown) {
    const int32 anRtt[] = {100, 120, 80, 90, 110, 130};
    for (int32 n : anRtt) {
        Pong(n, 50000);
        // The answer is taken to have travelled half the round trip, so a trip of 120 gives 50060.
        EXPECT_EQ(NetManager_GetNetTime(), 50000 + n / 2) << n;
        g_nNow += 1000;
    }
    int64 nBefore = NetManager_GetNetTime();
    Pong(200, 90000);  // slower than the sixth smallest (130): the clock stays
    EXPECT_EQ(NetManager_GetNetTime(), nBefore);
    // 100 is within the sixth smallest, so the clock jumps to 90000 + 50.
    Pong(100, 90000);
    EXPECT_EQ(NetManager_GetNetTime(), 90050);
    EXPECT_EQ(tStats.nPing, 100);
    EXPECT_EQ(tStats.anPercentile[0], 120);  // 80 90 100 100 110 120 130 200
}

// Jittered round trips keep the estimate within half a round trip of the server's clock.
TEST_F(Clock, JitteredRoundTripsKeepTimeWithinHalfTheRoundTrip) {
    int64 nServerOffset = 777777;  // the server's clock = local + offset
    uint32 nSeed = 5;
    for (int i = 0; i < 200; i++) {
        nSeed = nSeed * 1103515245u + 12345u;
        int32 nUp = 10 + (int32)((nSeed >> 16) % 90), nDown = 10 + (int32)((nSeed >> 8) % 90);
        // The server stamps its answer nDown ms before it arrives. Adding half the round trip is
        // therefore off by (nUp - nDown) / 2: with 20 up and 80 down the estimate is 30 behind,
        // within the bound of 51.
        int32 nServerAtAnswer = (int32)(g_nNow - nDown + nServerOffset);
        g_nNow += 0;
        GMPong t{};
        t.nEcho = (int32)(g_nNow - nUp - nDown);
        t.nTime = nServerAtAnswer;
        NetManager_SyncClock(&t, &tStats);
        int64 nError = NetManager_GetNetTime() - (g_nNow + nServerOffset);
        EXPECT_LE(std::llabs(nError), (nUp + nDown) / 2 + 1) << i;
        g_nNow += 3000;
    }
}

TEST_F(Clock, SpeedCheckLeavesOnTheFourthDifferenceOf400OrOneOver5000) {
    for (int i = 0; i < 3; i++) NetManager_CheckSpeedHack(400);
    EXPECT_TRUE(g_tLines.empty());
    // The fourth difference brings the total to 1600, an average of 400, and is the first to be
    // logged.
    NetManager_CheckSpeedHack(400);
    ASSERT_EQ(g_tLines.size(), 1u);
    EXPECT_EQ(g_tLines[0], "Speedhack detected! TimeDiff: 400 ms - TotalTimeDiff: 1600 ms\n\r\n");
    NetManager_ResetSpeedHackRing();
    g_tLines.clear();
    NetManager_CheckSpeedHack(-3000);  // counts as -1000
    // The total is -1000 + 3 * 800 = 1400, below the 1600 reported above, so four differences stay
    // silent.
    for (int i = 0; i < 3; i++) NetManager_CheckSpeedHack(800);
    EXPECT_TRUE(g_tLines.empty());
    NetManager_ResetSpeedHackRing();
    // A single difference over 5000 is reported at once, without three others before it.
    NetManager_CheckSpeedHack(5001);
    EXPECT_EQ(g_tLines.size(), 1u);
}

TEST_F(Clock, LocalBandwidthChangesByPercentWithinOneToAThousand) {
    const struct {
        int32 nFrom, nPercent, nTo;
    } atCases[] = {{400, -10, 361}, {1, -10, 1}, {990, 10, 1000}, {500, 20, 600}};
    for (const auto& c : atCases) {
        NetManager_SetLocalBandwidth(c.nFrom);
        NetManager_ChangeLocalBandwidth(c.nPercent);
        EXPECT_EQ(NetManager_GetLocalBandwidth(), c.nTo) << c.nFrom << " " << c.nPercent;
    }
}

TEST(NetReports, RateLabels) {
    // The comparison is exact, so the spaces that pad all labels but the last to nine characters
    // count too.
    const struct {
        double v;
        const char* z;
    } atCases[] = {{0.0, "NO DATA  "},   {200, "300 BAUD "},       {9000, "9600 BAUD"}, {64000, "2xISDN   "},
                   {300 * 1024.0, "384k     "}, {1500 * 1024.0, "2Mb      "}, {20000 * 1024.0, ">10Mb"}};
    for (const auto& c : atCases) EXPECT_STREQ(NetManager_RateText(c.v), c.z) << c.v;
}

// At namespace scope because the printing lambdas capture nothing; cleared before each print,
// since they only append.
std::string g_zReport;
TEST(NetReports, CountersPrintTheirLinesOrNoData) {
    NetCounterTable tTable{"SEND", 100000, 0, {}};
    NetManager_ResetCounters(&tTable);
    g_zReport.clear();
    NetManager_PrintCounters(&tTable, "SEND", [](const char* z) { g_zReport += z; });
    EXPECT_NE(g_zReport.find("-----SEND-----\r\nNO DATA IN COUNTERS\r\n"), std::string::npos) << g_zReport;
    // Two messages of 332 bytes give the 664 bytes and the average of 332.0 expected below.
    NetManager_CountMessage(&tTable, GAMEMSG_CODE('C', 'H', 'A', 'T'), 332);
    NetManager_CountMessage(&tTable, GAMEMSG_CODE('C', 'H', 'A', 'T'), 332);
    g_zReport.clear();
    NetManager_PrintCounters(&tTable, "SEND", [](const char* z) { g_zReport += z; });
    EXPECT_NE(g_zReport.find("[CHAT] count=   2, #bytes=   664\r\n"), std::string::npos) << g_zReport;
    EXPECT_NE(g_zReport.find("MESSAGES  [#2] [ave.size 332.0 ]"), std::string::npos) << g_zReport;
}

TEST(NetReports, TransportStatisticsLines) {
    Network_ClearStatistics();
    NetworkStatistics* ptStats = Network_GetStatistics();
    // "all" is the sum 5 + 2 + 4 = 11 of the kinds sent.
    ptStats->anSent[0] = 5, ptStats->anSent[1] = 2, ptStats->anSent[2] = 4, ptStats->nSendOk = 10, ptStats->nSendFailed = 1;
    g_zReport.clear();
    Network_PrintStatistics([](const char* z) { g_zReport += z; });
    EXPECT_EQ(g_zReport, "\nout [all 11][new 5][re 2][ack 4][ext 0][ok 10][err 1]\n"
                         "out [max50 0][max100 0]  in [max50 0][max100 0]\n");
    // The statistics are shared, so the invented counts must not remain for another test.
    Network_ClearStatistics();
}

}  // namespace
