// The server browser's model as the join menu uses it: a list service and three servers on
// 127.0.0.1, the rows of the column view, the filter, sorting, the version check and the targets
// a player types.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "base/appcontext.h"
#include "base/file.h"
#include "game/options/netconfig.h"
#include "net/spybrowser.h"
#include "platform/serverlist/listservice.h"
#include "script/script.h"
#include "script/symbol.h"
#include "support/error_capture.h"
#include "support/lan_game_ports.h"
#include "support/list_reporter.h"

namespace {

// Runs the server browser against a list service and fake game servers on the loopback address.
// The fixture registers three servers with the service and then opens the browser; Search turns
// the service, the servers and the browser in one thread until the browser is idle, and Fill reads
// the result through callbacks into rows of strings. Settings, browser and AppContext are shared
// by the whole process, so TearDown closes the browser and puts the settings back. The last tests
// do without the fixture and check manual targets, the ping limit and the script natives.
typedef std::vector<std::string> Row;

// Collects what the browser shows: the view carries a pointer to this object as px, and the static
// functions cast it back, so plain function pointers can fill a C++ object.
struct Rows {
    std::vector<Row> t;
    bool isSelectionCleared = false;
    static void Clear(void* px) { ((Rows*)px)->t.clear(); }
    // Copies the column texts into strings at once, so a row does not depend on the browser's
    // pointers later. No column may be null, since each one builds a std::string.
    static void Add(void* px, const char* const az[SPYBROWSER_COLUMNS]) {
        ((Rows*)px)->t.push_back(Row(az, az + SPYBROWSER_COLUMNS));
    }
    static void ClearSelection(void* px) { ((Rows*)px)->isSelectionCleared = true; }
};

// Everything goes as text, as a server reports it. The hostport pair is missing here because the
// port is known only once the reporter exists; SetUp appends it.
std::vector<std::pair<std::string, std::string>> Values(const std::string& zName, const std::string& zVersion,
                                                        const std::string& zPlayers, const std::string& zMax) {
    return {{"hostname", zName}, {"gamever", zVersion},   {"mapname", "Pinecrest"}, {"numplayers", zPlayers},
            {"maxplayers", zMax}, {"teamdamage", "1"},    {"password", "0"},        {"dedicated", "1"}};
}

class SpyBrowserTest : public ::testing::Test {
protected:
    void SetUp() override {
        NetConfig_SetDefaults();
        uint16_t nPort = FreePort_Take();
        ptService = ListService_Open(htonl_ws(INADDR_LOOPBACK_WS), nPort);
        ASSERT_NE(ptService, nullptr);
        // The reporters register at this address, so it must be written before QR_ConnectMaster
        // below.
        snprintf(NetConfig_tSettings.zMaster, sizeof(NetConfig_tSettings.zMaster), "127.0.0.1:%d", nPort);
        const std::string zVersion = App_GetVersionString();
        // Each server stands for one case: Alpha can be joined, Bravo has a 66-character name and
        // a foreign version, and Charlie has no player slots.
        tServers.emplace_back(new ListReporter(Values("Alpha", zVersion, "3", "16")));
        tServers.emplace_back(new ListReporter(Values("Bravo " + std::string(60, 'b'), "0.9-other", "1", "8")));
        tServers.emplace_back(new ListReporter(Values("Charlie", zVersion, "0", "0")));
        for (auto& p : tServers) {
            p->tPairs.push_back({"hostport", std::to_string(p->nPort)});
            ASSERT_EQ(QR_ConnectMaster(p->ptQR, NetConfig_tSettings.zMaster), 0);
        }
        // Registration needs the service to be polled. At most 500 polls are made, and the browser
        // opens only after all three servers are counted, so a search cannot meet a half-filled
        // list.
        for (int i = 0; i < 500 && ListService_Count(ptService) < 3; i++) ListService_Poll(ptService, 5);
        ASSERT_EQ(ListService_Count(ptService), 3);
        SpyBrowser_Open();
    }
    // Closes in reverse order of use: the browser first, then the servers, and the service they
    // registered with last.
    void TearDown() override {
        SpyBrowser_Close();
        tServers.clear();
        ListService_Close(ptService);
        NetConfig_SetDefaults();
    }
    // Runs the service, the servers and the browser's poll until the search has ended (bounded).
    void Search() {
        // A failed ASSERT leaves only this function; the test that called Search goes on.
        ASSERT_EQ(SpyBrowser_MasterList(), 0);
        // No party may wait for another, as all share this thread, so each round gives every one a
        // turn. The 3000 rounds of 2 ms allow at least 6 seconds before the search counts as
        // stuck.
        for (int i = 0; i < 3000 && SpyBrowser_GetSearchState() != SPYBROWSER_IDLE; i++) {
            ListService_Poll(ptService, 0);
            for (auto& p : tServers) p->Pump();
            SpyBrowser_Poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_EQ(SpyBrowser_GetSearchState(), SPYBROWSER_IDLE);
    }
    std::vector<Row> Fill() {
        Rows tRows;
        // The view and its rows live only for this call; the caller gets its own copy of the rows.
        SpyBrowserView tView{&tRows, Rows::Clear, Rows::Add, Rows::ClearSelection};
        SpyBrowser_FillColumnView(&tView);
        return tRows.t;
    }
    // Owned by the fixture. A test may close it and put another in its place, and TearDown closes
    // the current one.
    ListService* ptService = nullptr;
    std::vector<std::unique_ptr<ListReporter>> tServers;
};

TEST_F(SpyBrowserTest, InternetSearchListsTheAnsweringServersWithTheirColumns) {
    Search();
    // Sorting by name fixes the order, Alpha in row 0 and Bravo in row 1, which the indexes below
    // rely on.
    SpyBrowser_Sort(SPYBROWSER_SORT_HOSTNAME);
    std::vector<Row> t = Fill();
    // Charlie offers no player slot: filtered out.
    ASSERT_EQ(t.size(), 2u);
    // The version column holds 8 characters, so the expected text is cut the same way; "0.9-other"
    // shows as "0.9-othe".
    const std::string zVersion = std::string(App_GetVersionString()).substr(0, 8);
    // The eighth column differs from run to run, so it is left out of the comparison and only
    // checked not to be "-".
    EXPECT_EQ((Row(t[0].begin(), t[0].end() - 1)), (Row{"D", "", "Alpha", zVersion, "Pinecrest", "1", "3/16"}));
    EXPECT_NE(t[0][7], "-");
    EXPECT_EQ(t[1][2], "Bravo " + std::string(29, 'b'));  // host names are cut at 35 characters
    EXPECT_EQ(t[1][6], "1/8");
    char z[160];
    SpyBrowser_ServersOnline(z, sizeof(z));
    EXPECT_STREQ(z, "2 / 2");
    SpyBrowser_PlayersOnline(z, sizeof(z));
    // Alpha's 3 players and Bravo's 1.
    EXPECT_STREQ(z, "4");
    SpyBrowser_SearchStatus(z, sizeof(z));
    EXPECT_STREQ(z, "");

    // Another version is listed but cannot be joined.
    EXPECT_EQ(SpyBrowser_IsItemEnabled(0), 1);
    EXPECT_EQ(SpyBrowser_IsItemEnabled(1), 0);
    // Row 2 is past the two listed servers and answers 0 like a server that cannot be joined.
    EXPECT_EQ(SpyBrowser_IsItemEnabled(2), 0);

    SpyBrowser_Sort(SPYBROWSER_SORT_VERSION);
    // The program's own version is not fixed here, so the smaller of the two cut texts is expected
    // first.
    EXPECT_EQ(Fill()[0][3], zVersion < "0.9-othe" ? zVersion : "0.9-othe");
    SpyBrowser_Sort(SPYBROWSER_SORT_NUMPLAYERS);
    // The fuller server comes first: 3 players before 1.
    EXPECT_EQ(Fill()[0][2], "Alpha");

    // Row 0 is Alpha after the sort by players, hence the port of tServers[0] below.
    SpyBrowser_SetSelected(0);
    SpyBrowser_ServerDetails(z, sizeof(z));
    const std::string zAddress = "127.0.0.1:" + std::to_string(tServers[0]->nPort);
    // The reporters send none of these settings, and a missing one shows as "?".
    EXPECT_EQ(std::string(z), "roundtime_?  ?  balance_?  snipers_?  spectate_?  IP_" + zAddress);
    snprintf(NetConfig_tSettings.zPlayerName, sizeof(NetConfig_tSettings.zPlayerName), "Anna");
    SpyBrowser_SetSocket();
    EXPECT_STREQ(AppContext_GetIP(), "127.0.0.1");
    EXPECT_EQ(AppContext_GetPort(), tServers[0]->nPort);
    EXPECT_STREQ(AppContext_GetPlayerName(), "Anna");  // the join's name is the settings' player name
}

TEST_F(SpyBrowserTest, ServerWithoutPlayerSlotsDisappearsAtTheNextFilterPass) {
    Search();
    ASSERT_EQ(SpyBrowser_CountServers(), 2);
    // The changed value reaches the browser only through the second search, which must drop a
    // server that the first one listed.
    tServers[0]->Set("maxplayers", "0");
    Search();
    SpyBrowser_Sort(SPYBROWSER_SORT_HOSTNAME);
    std::vector<Row> t = Fill();
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0][2].substr(0, 5), "Bravo");
}

// The LAN search asks the game ports 26001-26011 at the setting's address (127.0.0.1 here): a server
// on one of them is listed, one elsewhere is not.
TEST_F(SpyBrowserTest, LanSearchFindsAServerOnTheGamePorts) {
    LanGamePortsLock tPorts;  // its answers would be a row of another test's browser
    ASSERT_TRUE(tPorts.isHeld) << "the LAN game ports stayed held by another test";
    // Declared after the lock, so it is destroyed first: the game port is free again before
    // another test can take the lock.
    std::unique_ptr<ListReporter> ptLan;
    // Takes the first game port that can be bound; a reporter that failed to bind is dropped so
    // that the loop tries the next.
    for (uint16_t n = SPYBROWSER_FIRST_PORT; n <= SPYBROWSER_LAST_PORT && !ptLan; n++) {
        ptLan.reset(new ListReporter(Values("Lan", App_GetVersionString(), "2", "8"), n));
        if (!ptLan->isBound) ptLan.reset();
    }
    if (!ptLan) GTEST_SKIP() << "every game port from 26001 to 26011 is taken on this machine";
    snprintf(NetConfig_tSettings.zLanAddress, sizeof(NetConfig_tSettings.zLanAddress), "127.0.0.1");
    ASSERT_EQ(SpyBrowser_SearchLanSessions(), 0);
    for (int i = 0; i < 3000 && SpyBrowser_GetSearchState() != SPYBROWSER_IDLE; i++) {
        ptLan->Pump();
        // The fixture's servers are served too, so that one asked by mistake would answer and show
        // up in the rows.
        for (auto& p : tServers) p->Pump();
        SpyBrowser_Poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(SpyBrowser_GetSearchState(), SPYBROWSER_IDLE);
    // (A game of another test on one of the ports may answer too: only ours is looked for.)
    std::vector<std::string> tFound;
    // Joins host name and players, giving "Lan 2/8" for the server above.
    for (const Row& r : Fill()) tFound.push_back(r[2] + " " + r[6]);
    EXPECT_NE(std::find(tFound.begin(), tFound.end(), "Lan 2/8"), tFound.end());
    for (const std::string& z : tFound) EXPECT_EQ(z.find("Alpha"), std::string::npos) << "not on a searched port";
}

TEST_F(SpyBrowserTest, UnknownSortMethodIsFatal) {
    ErrorCapture tErrors;
    // The sort constants run from 0 to 7, so 8 is the first value outside them.
    EXPECT_THROW(SpyBrowser_Sort(8), ErrorExit);
    ASSERT_EQ(tErrors.Fatal().size(), 1u);
    EXPECT_NE(tErrors.Fatal()[0].find("Bad sort method"), std::string::npos);
}

TEST_F(SpyBrowserTest, ListServiceThatDoesNotAnswerEndsTheSearchEmpty) {
    // The settings still name the closed service's port, and nobody registers with the new one.
    // Search must still start and come back to idle within its bound.
    ListService_Close(ptService);
    ptService = ListService_Open(htonl_ws(INADDR_LOOPBACK_WS), FreePort_Take());
    Search();
    EXPECT_EQ(Fill().size(), 0u);
}

TEST(SpyBrowserManualTarget, FourDottedNumbersAndAPortAboveZero) {
    struct Case {
        const char *zAddress, *zPort;
        int32 isValid;
    };
    for (const Case& c : {Case{"127.0.0.1", "26001", 1}, Case{"127.0.0.1", "0", 0}, Case{"127.0.0", "26001", 0},
                          Case{"127.0.0.1", "port", 0}, Case{"", "26001", 0}})
        EXPECT_EQ(SpyBrowser_IsManualSocketValid(c.zAddress, c.zPort), c.isValid) << c.zAddress << " " << c.zPort;
    SpyBrowser_SetManualSocket("127.0.0.1", "26001");
    EXPECT_STREQ(AppContext_GetIP(), "127.0.0.1");
    EXPECT_EQ(AppContext_GetPort(), 26001);
}

TEST(SpyBrowserMaxPing, ReadsANumberThatIsNotNegative) {
    SpyBrowser_Open();
    char z[16];
    // Only "250" is taken; the negative number and the word that follow must leave it standing.
    for (const char* zText : {"250", "-5", "fast"}) SpyBrowser_SetMaxPing(zText);
    SpyBrowser_GetMaxPing(z, sizeof(z));
    EXPECT_STREQ(z, "250");
}

// The menus reach the browser through its natives and sort constants; unregistering takes every
// name away again.
TEST(SpyBrowserNatives, TheMenuScriptsCallTheBrowserByItsNatives) {
    File_Init();
    Script_Init();
    SpyBrowser_Open();
    // The names must be registered before any script text below can use them.
    SpyBrowser_RegisterTaskType();
    // Each text is evaluated as a script expression. The constants' values are pinned because
    // SpyBrowser_Sort takes the number. In the selection case, with 2 read back, the setting call
    // itself has to add 1 to reach 3.
    const struct {
        const char* zText;
        int32 nResult;
    } atCases[] = {
        {"SPYBROWSER_SORT_PING", 0},
        {"SPYBROWSER_SORT_NUMPLAYERS", 1},
        {"SPYBROWSER_SORT_FF", 2},
        {"SPYBROWSER_SORT_HOSTNAME", 3},
        {"SPYBROWSER_SORT_MAPNAME", 4},
        {"SPYBROWSER_SORT_VERSION", 5},
        {"SPYBROWSER_SORT_PASSWORD", 6},
        {"SPYBROWSER_SORT_DEDICATED", 7},
        {"SpyBrowser_IsManualSocketValidCB(\"127.0.0.1\", \"26001\")", 1},
        {"SpyBrowser_IsManualSocketValidCB(\"127.0.0.1\", \"0\")", 0},
        {"SpyBrowser_SetSelected(2) + SpyBrowser_GetSelected()", 3},
        {"SpyBrowser_IsItemEnabled(2)", 0},  // an empty list has no server to join
        {"SpyBrowser_IsSearchError()", 0},
    };
    for (const auto& c : atCases) EXPECT_EQ(Script_EvaluateInt(c.zText), c.nResult) << c.zText;
    Script_EvaluateInt("SpyBrowser_SetManualSocket(\"127.0.0.1\", \"26003\")");
    EXPECT_STREQ(AppContext_GetIP(), "127.0.0.1");
    EXPECT_EQ(AppContext_GetPort(), 26003);
    {
        // The inner block ends the capture before the cleanup below. The sum is 7 + 1, the same
        // bad value as in the C++ test.
        ErrorCapture tErrors;
        EXPECT_THROW(Script_EvaluateInt("SpyBrowser_Sort(SPYBROWSER_SORT_DEDICATED + 1)"), ErrorExit);
    }
    SpyBrowser_UnregisterTaskType();
    // A constant and two functions stand for the registered names.
    for (const char* zName : {"SPYBROWSER_SORT_DEDICATED", "SpyBrowser_GetSelected", "SpyBrowser_ServerDetails"})
        EXPECT_EQ(Symbol_Find(zName, nullptr), nullptr) << zName;
    SpyBrowser_Close();
    Script_Exit();
    File_Exit();
    // The target set by the script would otherwise stay for later tests in this process.
    AppContext_SetIP("");
    AppContext_SetPort(-1);
}

}  // namespace
