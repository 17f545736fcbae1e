// A use that takes time on the server, as bare players see it: a locked door's lock (level task
// 661, four seconds) counts as picked only when the same player started picking it at least its
// time before, by the game's ticks (a third of a second of lag allowed); otherwise the completion is
// refused and logged, carried out nowhere and passed on to no one. A use that takes no time (the
// plain door 660) needs no start.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/flow.h"
#include "net/networkserver.h"
#include "netserver.h"
#include "support/netgame_fake.h"

namespace {

const int32 PLAIN = 660, LOCKED = 661, DOOR = 2;

int32 g_nTicks = 0;
std::vector<int32> g_tCarriedOut;  // the tasks of the completions carried out on the server

// One message of a player (index into the players), after the ticks given.
struct UseStep {
    int32 nPlayer, eKind, nTask, nValue, nTicksBefore;
};
struct UseCase {
    const char* zName;
    std::vector<UseStep> tSteps;  // the last is the completion judged
    bool isTaken;
    const char* zLogged;  // the refusal's reason, "" when taken
};

void PrintTo(const UseCase& c, std::ostream* os) { *os << c.zName; }

class ServerUseTime : public ServerTest, public ::testing::WithParamInterface<UseCase> {
protected:
    NetGameSlotsFake tGame;
    void SetUp() override {
        ServerTest::SetUp();
        g_nTicks = 0;
        g_tCarriedOut.clear();
        Flow_SetTickSource([] { return g_nTicks; });
        tGame.pfMayActivate = [](NetworkClient*, const GMActivate*) { return 1; };
        tGame.pfUseSeconds = [](int32 eKind, int32 nTask) { return eKind == DOOR && nTask == LOCKED ? 4.0f : 0.0f; };
        tGame.pfActivate = [](NetworkClient*, const GMActivate* t) {
            if (t->anValues[1] == 1) g_tCarriedOut.push_back(t->nTask);
        };
        tGame.Install();
    }
    void TearDown() override {
        Flow_SetTickSource(nullptr);
        ServerTest::TearDown();
    }
    void Use(const UseStep& s) {
        TestPlayer& c = tPlayers[(size_t)s.nPlayer];
        GMActivate t{0, s.eKind, s.nTask, {c.nId, s.nValue}};
        uint8 a[24];
        GameMsg_Encode(t, NETCODE("ACTI"), a, sizeof(a));
        c.Send(a, sizeof(a));
        Run(60);
    }
    // The completions of the task the other player (index 1) heard from the server.
    int32 HeardCompletions(int32 nTask) {
        int32 n = 0;
        for (auto& a : tPlayers[1].tMessages) {
            GMActivate t;
            if (GameMsg_GetCode(a.data()) == NETCODE("ACTI") && GameMsg_Decode(&t, a.data(), (int32)a.size()) &&
                t.nTask == nTask && t.anValues[1] == 1)
                n++;
        }
        return n;
    }
};

TEST_P(ServerUseTime, ACompletionIsTakenOnlyAfterItsStartAndTime) {
    const UseCase& c = GetParam();
    JoinPlayers(2);
    for (TestPlayer& p : tPlayers) p.tMessages.clear();
    ServerLines().clear();
    for (const UseStep& s : c.tSteps) {
        g_nTicks += s.nTicksBefore;
        Use(s);
    }
    const int32 nTask = c.tSteps.back().nTask;
    EXPECT_EQ(HeardCompletions(nTask), c.isTaken ? 1 : 0);
    EXPECT_EQ(g_tCarriedOut, c.isTaken ? std::vector<int32>{nTask} : std::vector<int32>{});
    const std::string zRefusal = "refused [ACTI] from [" + std::to_string(tPlayers[(size_t)c.tSteps.back().nPlayer].nId) + "]";
    EXPECT_EQ(ServerLogged(zRefusal), !c.isTaken);
    if (!c.isTaken) {
        EXPECT_TRUE(ServerLogged(zRefusal + ": " + c.zLogged)) << c.zLogged;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ServerUseTime,
    ::testing::Values(
        UseCase{"picked in its time", {{0, DOOR, LOCKED, 0, 0}, {0, DOOR, LOCKED, 1, 120}}, true, ""},
        UseCase{"picked within the lag", {{0, DOOR, LOCKED, 0, 0}, {0, DOOR, LOCKED, 1, 110}}, true, ""},
        UseCase{"picked in a second", {{0, DOOR, LOCKED, 0, 0}, {0, DOOR, LOCKED, 1, 30}}, false,
                "a use finished in 1.00 s of its 4.00 s"},
        UseCase{"picked without a start", {{0, DOOR, LOCKED, 1, 200}}, false, "a use finished that never started"},
        UseCase{"started by the other player", {{1, DOOR, LOCKED, 0, 0}, {0, DOOR, LOCKED, 1, 200}}, false,
                "a use finished that never started"},
        UseCase{"started on the other door", {{0, DOOR, PLAIN, 0, 0}, {0, DOOR, LOCKED, 1, 200}}, false,
                "a use finished that never started"},
        UseCase{"its use ended before", {{0, DOOR, LOCKED, 0, 0}, {0, 0, -1, 0, 10}, {0, DOOR, LOCKED, 1, 200}},
                false, "a use finished that never started"},
        UseCase{"a plain door at once", {{0, DOOR, PLAIN, 1, 0}}, true, ""}),
    [](const ::testing::TestParamInfo<UseCase>& t) {
        std::string z;
        for (const char* p = t.param.zName; *p; p++)
            if (isalnum((unsigned char)*p)) z += *p;
        return z;
    });

}  // namespace
