// What a server reports to the list services: the players answer by player count, the names as
// they are reported, the second service's team field and the map's time limit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/gamespy.h"

namespace {

std::vector<GameSpyPlayer> Players(int nCount, const char* zName = "Wren") {
    std::vector<GameSpyPlayer> t;
    for (int i = 1; i <= nCount; i++) t.push_back({i, zName, 7, 2, 40 + i, i % 2});
    return t;
}

bool Has(const std::string& z, const std::string& zPart) { return z.find(zPart) != std::string::npos; }

TEST(GameSpyReport, PlayerRecordsShrinkWithThePlayerCount) {
    struct Case {
        int nPlayers;
        bool isFrags, isPing;
    };
    for (const Case& c : {Case{14, true, true}, Case{15, false, true}, Case{20, false, true}, Case{22, false, true},
                          Case{23, false, false}}) {
        std::string z;
        std::vector<GameSpyPlayer> t = Players(c.nPlayers);
        GameSpy_FormatPlayers(&z, t.data(), (int32)t.size(), 5, -1);
        EXPECT_EQ(z.rfind("\\team_t0\\ZUL\\team_t1\\Deviradiza\\score_t0\\5\\score_t1\\-1\\player_1\\Wren", 0), 0u) << z;
        const std::string zLast = std::to_string(c.nPlayers);
        EXPECT_TRUE(Has(z, "\\player_" + zLast + "\\Wren")) << c.nPlayers;
        EXPECT_EQ(Has(z, "\\frags_1\\7\\deaths_1\\2"), c.isFrags) << c.nPlayers;
        EXPECT_EQ(Has(z, "deaths_"), c.isFrags) << c.nPlayers;
        EXPECT_EQ(Has(z, "\\ping_" + zLast + "\\" + std::to_string(40 + c.nPlayers) + "\\team_" + zLast), c.isPing)
            << c.nPlayers;
    }
}

TEST(GameSpyReport, NamesAreReportedWithoutBackslashesAndBoundedInLength) {
    EXPECT_EQ(GameSpy_PlayerName("Back\\slash\\"), "Back.slash.");
    EXPECT_EQ(GameSpy_PlayerName(std::string(64, 'n').c_str()), std::string(64, 'n'));
    EXPECT_EQ(GameSpy_PlayerName(std::string(65, 'n').c_str()), "?BAD NAME");
    std::string z;
    std::vector<GameSpyPlayer> t = Players(1, "a\\b");
    GameSpy_FormatPlayers(&z, t.data(), 1, 0, 0);
    EXPECT_TRUE(Has(z, "\\player_1\\a.b\\frags_1")) << z;
}

TEST(GameSpyReport, SecondServiceTeamTextIsFourCharacters) {
    struct Case {
        int32 nTeam;
        const char* zText;
    };
    for (const Case& c : {Case{-1, "NONE"}, Case{0, "ZUL"}, Case{1, "Devi"}, Case{2, "???"}}) {
        char z[5];
        ASE_TeamText(c.nTeam, z);
        EXPECT_STREQ(z, c.zText) << c.nTeam;
    }
}

// Both services show the map's time limit in whole minutes; a session without a limit (-1, or a
// negative "maptime" kept as it is) shows 0, as the setting says it.
TEST(GameSpyReport, MapTimeIsReportedInMinutes) {
    struct Case {
        int32 nMapTimeMs, nMinutes;
    };
    for (const Case& c : {Case{1500000, 25}, Case{60000, 1}, Case{0, 0}, Case{-1, 0}, Case{-25, 0}})
        EXPECT_EQ(GameSpy_MapTimeMinutes(c.nMapTimeMs), c.nMinutes) << c.nMapTimeMs;
}

}  // namespace
