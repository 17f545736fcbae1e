// Every file the built levels ask for is in the built content: the demo mission and the
// multiplayer map run for twenty seconds of game time on the null device (the level's objects and
// the types they stand on ask for their models, sounds, samples, sprites and textures as they load
// and run), and the warning log the program writes at its end names no missing one. Each missing
// file is named.
#include "game/demolevel_fixture.h"

#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "app/timer.h"

namespace {

int64 g_nNow = 0;

struct ContentCase {
    const char* zName;
    const char* zCmdLine;
};

void PrintTo(const ContentCase& t, std::ostream* os) { *os << t.zName; }

class DemoContent : public DemoLevel, public ::testing::WithParamInterface<ContentCase> {
protected:
    void SetUp() override {
        g_nNow = 1000;
        App_SetSleepFunction([](uint32 nMilliseconds) { g_nNow += nMilliseconds; });
        Timer_SetClock([]() -> int64 { return g_nNow; });
        MakeFolder();
        StartGame(GetParam().zCmdLine);
        for (int i = 0; i < 100000 && App_IsRunning() && !IsLevelLoaded(); i++) App_Frame();
    }
    void TearDown() override {
        DemoLevel::TearDown();
        Timer_SetClock(nullptr);
        App_SetSleepFunction(nullptr);
    }
};

TEST_P(DemoContent, EveryFileTheLevelAsksForIsThere) {
    ASSERT_TRUE(IsLevelLoaded());
    for (int i = 0; i < 2000 && App_IsRunning(); i++) {
        g_nNow += 10;
        App_Frame();
    }
    StopGame();
    std::ifstream tLog("warninglog.txt");
    ASSERT_TRUE(tLog.good()) << "the program wrote its warning log";
    std::vector<std::string> tMissing;
    for (std::string zLine; std::getline(tLog, zLine);) {
        if (!zLine.empty() && zLine.back() == '\r') zLine.pop_back();
        if (zLine.rfind("Missing content: ", 0) == 0) tMissing.push_back(zLine.substr(17));
    }
    for (const std::string& z : tMissing) ADD_FAILURE() << GetParam().zName << " asks for the missing " << z;
}

INSTANTIATE_TEST_SUITE_P(Levels, DemoContent,
                         ::testing::Values(ContentCase{"Level1", "Level1 Window quiet WinInput"},
                                           ContentCase{"mp1", "Level2 Window quiet WinInput"}),
                         [](const ::testing::TestParamInfo<ContentCase>& t) { return std::string(t.param.zName); });

}  // namespace
