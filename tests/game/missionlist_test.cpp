// The mission list as the game builds it at start-up: mission scripts in the folders below
// "LOCAL:missions" define the missions, the scripts directly in it order the campaign.
#include "game/missionlist.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "game_fixture.h"

namespace {

struct MissionListTest : GameTest {
    // Writes the scripts (path, text) and compiles them, as the converter would for the game.
    void Put(const std::vector<std::pair<std::string, std::string>>& tScripts) {
        for (const auto& t : tScripts) {
            std::filesystem::create_directories(std::filesystem::path(t.first).parent_path());
            ScratchFolder::Put(t.first, t.second);
            Script_Compile(("LOCAL:" + t.first).c_str());
        }
    }
    void TearDown() override {
        Mission_FreeAll();
        GameTest::TearDown();
    }
    static std::string Define(int nId, const std::string& zCode = "\"A\", \"B\", \"C\", \"D\"",
                              const std::string& zName = "Name") {
        return "DefineMission(" + std::to_string(nId) + ", " + zCode + ", \"" + zName +
               "\", \"Text\", \"Short\", \"missions/m\", \"loc\", \"lev\", \"locmtp\", \"levmtp\", \"extra\");\n";
    }
};

TEST_F(MissionListTest, ScriptsDefineMissionsAndTheListOrdersThem) {
    Put({{"missions/one/mission.qsc", Define(1, "\"Q\", \"RS\", \"T\", \"U\"", std::string(40, 'n'))},
         {"missions/two/deeper/MISSION.qsc", Define(2)},
         {"missions/three/mymission.txt.qsc", Define(3)},
         {"missions/four/other.qsc", Define(4)},
         {"missions/list.qsc", "DefineMissionListItem(3);\nDefineMissionListItem(9);\nDefineMissionListItem(1);\n"
                               "DefineMissionListItem(3);\n"}});
    Mission_RegisterNatives();
    // Any depth, any letter case, a longer name ending in "mission." counts; other names do not.
    EXPECT_EQ(Mission_GetCount(), 3);
    ASSERT_NE(Mission_Find(1), nullptr);
    EXPECT_NE(Mission_Find(2), nullptr);
    EXPECT_NE(Mission_Find(3), nullptr);
    EXPECT_EQ(Mission_Find(4), nullptr);
    const Mission* ptOne = Mission_Find(1);
    EXPECT_EQ(ptOne->nCode, ((uint32)'Q' << 24) | ((uint32)'R' << 16) | ((uint32)'T' << 8) | 'U');
    EXPECT_EQ(std::string(ptOne->zName), std::string(31, 'n'));  // cut to its field
    EXPECT_STREQ(ptOne->zMissionFolder, "missions/m");
    EXPECT_STREQ(ptOne->zLocationFolder, "loc");
    EXPECT_STREQ(ptOne->zLevelFolder, "lev");
    EXPECT_STREQ(ptOne->zLocationMTP, "locmtp");
    EXPECT_STREQ(ptOne->zLevelMTP, "levmtp");
    EXPECT_STREQ(ptOne->zExtraText, "extra");
    // The list: shorter than the missions, in its own order, unknown ids dropped, doubles kept.
    ASSERT_NE(Mission_GetListItem(0), nullptr);
    EXPECT_EQ(Mission_GetListItem(0)->nMissionID, 3);
    EXPECT_EQ(Mission_GetListItem(1)->ptMission, ptOne);
    EXPECT_EQ(Mission_GetListItem(2)->nMissionID, 3);
    EXPECT_EQ(Mission_GetListItem(3), nullptr);
    EXPECT_EQ(Mission_GetListItem(-1), nullptr);
    EXPECT_EQ(Mission_FindListItem(3), Mission_GetListItem(0));
    EXPECT_EQ(Mission_FindListItem(2), nullptr);  // loadable by id, not in the campaign
    EXPECT_EQ(Mission_GetListIndex(Mission_GetListItem(2)), 2);
    EXPECT_EQ(Mission_GetListIndex(nullptr), -1);
    int nWithCode = 0;
    Mission_ForEachWithCode(0x41424344u, [](Mission*, void* px) { ++*(int*)px; }, &nWithCode);
    EXPECT_EQ(nWithCode, 2);
    // Every mission by its position in the definition order, with its name and code.
    std::vector<int32> anIds;
    int32 nId = 0;
    const char* zName = nullptr;
    uint32 nCode = 0;
    for (int32 i = 0; Mission_GetEntry(i, &nId, &zName, &nCode); i++) {
        anIds.push_back(nId);
        if (nId == 1) {
            EXPECT_EQ(nCode, ptOne->nCode);
        }
        EXPECT_EQ(zName, Mission_Find(nId)->zName);
    }
    std::sort(anIds.begin(), anIds.end());
    EXPECT_EQ(anIds, std::vector<int32>({1, 2, 3}));
    EXPECT_EQ(Mission_GetEntry(-1, &nId, &zName, &nCode), 0);
}

TEST_F(MissionListTest, FatalErrorsNameTheirCause) {
    const struct {
        std::vector<std::pair<std::string, std::string>> tScripts;
        const char* zFatal;
    } atCases[] = {
        {{{"missions/a/mission.qsc", Define(5)}, {"missions/b/mission.qsc", Define(5)}}, "Mission ID 5 not unique"},
        // A mission script in the root runs in both passes.
        {{{"missions/mission.qsc", Define(6)}}, "Mission ID 6 not unique"},
    };
    for (const auto& t : atCases) {
        std::filesystem::remove_all("missions");
        Put(t.tScripts);
        EXPECT_THROW(Mission_RegisterNatives(), ErrorExit);
        ASSERT_FALSE(ErrorCapture::Fatal().empty());
        EXPECT_EQ(ErrorCapture::Fatal().back(), std::string("Fatal error:\n\n") + t.zFatal);
        Mission_FreeAll();
    }
    // A program that cannot be loaded, and no source to make it from: the reason follows.
    std::filesystem::remove_all("missions");
    std::filesystem::create_directories("missions/c");
    ScratchFolder::Put("missions/c/mission.qvm", "not a program");
    EXPECT_THROW(Mission_RegisterNatives(), ErrorExit);
    EXPECT_EQ(ErrorCapture::Fatal().back(),
              "Fatal error:\n\nMission_Open(): Couldn't load script: LOCAL:missions/c/mission.qvm\nThe compiled script "
              "\"LOCAL:missions/c/mission.qvm\" is damaged or is no program, and there is no source beside it to compile "
              "it from: put a good copy in its place.");
}

TEST_F(MissionListTest, NoMissionFolderGivesAnEmptyList) {
    Mission_RegisterNatives();
    EXPECT_EQ(Mission_GetCount(), 0);
    EXPECT_EQ(Mission_GetListItem(0), nullptr);
    EXPECT_EQ(Mission_Find(1), nullptr);
}

}  // namespace
