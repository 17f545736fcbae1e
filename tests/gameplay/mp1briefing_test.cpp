// The multiplayer map's briefing as the built content gives it: loaded on the null device, its
// mission (number 2) has a name and a description of its own, and its two objective definitions
// hold each team's three objectives, ZUL's the active one before a team is chosen, each text in
// the language packs and each with its complete and failed expressions, which read the mission's
// objectives.
#include "game/demolevel_fixture.h"

#include <fstream>
#include <string>

#include "game/options/language.h"
#include "gameplay/objects/mission/netmission.h"
#include "menus/computer/computerobjectives.h"

namespace {

class Mp1Briefing : public DemoLevel {
protected:
    void SetUp() override {
        MakeFolder();
        StartGame("Level2 Window quiet WinInput");
        for (int i = 0; i < 100000 && App_IsRunning() && !IsLevelLoaded(); i++) App_Frame();
    }
};

TEST_F(Mp1Briefing, TheMapHasItsNameDescriptionAndBothTeamsObjectives) {
    ASSERT_TRUE(IsLevelLoaded());
    for (int i = 0; i < 10 && App_IsRunning(); i++) App_Frame();
    EXPECT_EQ(Game_nMission, 2);
    EXPECT_STREQ(Language_GetText("Mission 02 Name"), "Two Hills");
    EXPECT_NE(std::string(Language_GetText("Mission 02 Desc")).find("ZUL attacks"), std::string::npos)
        << Language_GetText("Mission 02 Desc");
    for (int32 k = 0; k < 3; k++) {
        const ComputerObjective* o = DefineComputerObjective_GetObjective(k);
        const ComputerObjective* d = DefineComputerObjective_GetOtherObjective(k);
        ASSERT_NE(o, nullptr);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(std::string(o->zTextKey), "objectives/mp1/zul/" + std::to_string(k + 1));
        EXPECT_EQ(std::string(d->zTextKey), "objectives/mp1/deviradiza/" + std::to_string(k + 1));
        EXPECT_NE(Language_FindString(o->zTextKey), nullptr) << o->zTextKey;
        EXPECT_NE(Language_FindString(d->zTextKey), nullptr) << d->zTextKey;
        EXPECT_TRUE(LevelExpression_IsSet(&o->tComplete) && LevelExpression_IsSet(&o->tFailed)) << o->zTextKey;
        EXPECT_TRUE(LevelExpression_IsSet(&d->tComplete) && LevelExpression_IsSet(&d->tFailed)) << d->zTextKey;
        EXPECT_FALSE(o->isComplete || o->isFailed) << "a stage is decided before the round";
    }
    EXPECT_EQ(DefineComputerObjective_GetObjective(3)->zTextKey[0], 0) << "a fourth objective";
    // The first stage won: ZUL's first objective reads complete from the mission's objective.
    NetObjective* ptFirst = NetMission_FindObjective(1);
    ASSERT_NE(ptFirst, nullptr);
    ptFirst->isObjectiveComplete = 1;
    for (int i = 0; i < 3 && App_IsRunning(); i++) App_Frame();
    EXPECT_TRUE(DefineComputerObjective_GetObjective(0)->isComplete);
    EXPECT_FALSE(DefineComputerObjective_GetObjective(0)->isFailed);
    EXPECT_FALSE(DefineComputerObjective_GetObjective(1)->isComplete);
    StopGame();
    std::ifstream tLog("warninglog.txt");
    for (std::string zLine; std::getline(tLog, zLine);)
        EXPECT_EQ(zLine.find("Unknown identifier"), std::string::npos) << zLine;
}

}  // namespace
