// The demo mission's score in the running program: the player draws his pistol and fires it into
// the sky, then the terminal counts as hacked and the mission completes. The score panel that
// shows over the game is his own record: the ticks he spent in the level, the rounds he fired (no
// hit among them, so 0% in red and no rank), his whole health and no time spotted, beside the
// lowest rank's targets; the profile keeps that record as the mission's best once the mission ends.
#include "gameplay/demoflow_fixture.h"

#include <cstring>
#include <string>

#include "app/flow.h"
#include "app/input.h"
#include "game/data/weapontype.h"
#include "game/gameslots.h"
#include "game/options/config.h"
#include "game/savegame.h"
#include "gameplay/humans/human.h"
#include "gameplay/humans/player/humanplayer.h"
#include "gameplay/objects/interact/terminal.h"
#include "gameplay/weapons/handler/weaponhandler.h"
#include "menus/hud/missionscorescreen.h"

namespace {

int g_nTick = 0;
// The sidearm's category key on the third tick, then the trigger pressed for two ticks in every
// eight from the thirtieth to the hundredth, the view pitched up to the sky.
void FireIntoTheSky(InputRecord* r, QTask*) {
    r->vX = 0.0f;
    r->vY = g_nTick < 20 ? -0.3f : 0.0f;
    r->nFlags = r->nBits = 0;
    if (g_nTick == 2) r->nBits |= 0x2;
    if (g_nTick >= 30 && g_nTick < 100 && g_nTick % 8 < 2) r->nFlags |= 0x80000;
    g_nTick++;
}

MissionScoreScreen* ScorePanel() {
    for (QTask* c = QTask_GetFirstChild(Flow_GetScreen()); c; c = QTask_GetNextSibling(c))
        if (QTask_GetType(c) == MissionScoreScreen_GetTaskType()) return reinterpret_cast<MissionScoreScreen*>(c);
    return nullptr;
}

class DemoScore : public DemoFlow {};

TEST_F(DemoScore, TheMissionsEndShowsThePlayersOwnRecordAndTheProfileKeepsIt) {
    ASSERT_TRUE(IsLevelLoaded());
    LevelFlow* ptFlow = LevelFlow_Get();
    HumanPlayer* p = HumanPlayer_GetCurrent();
    ASSERT_TRUE(ptFlow && p);
    Human* h = &p->tHuman;
    g_nTick = 0;
    InputPort_Get(0)->tRecord.pfHandler = FireIntoTheSky;
    RunTicks(ptFlow, 120);
    WeaponHandler* ptGun = Weapon_FindHandlerOf(LevelQTaskID_GetTask(0));
    ASSERT_TRUE(ptGun && ptGun->ptActiveItem);
    ASSERT_STREQ(ptGun->ptActiveItem->ptWeaponType->tId.zId, "WEAPON_ID_PISTOL");
    // The shots his trigger fired count for the accuracy (not more than the rounds gone).
    const int32 nFired = h->nShots;
    ASSERT_GT(nFired, 3) << "no shots counted";
    EXPECT_LE(nFired, 15 - ptGun->ptActiveItem->anLoaded[0]);
    EXPECT_EQ(h->nHits, 0);
    EXPECT_EQ(ScorePanel(), nullptr) << "a score before the mission's end";

    Terminal* ptTerminal = Terminal_From(LevelQTaskID_GetTask(64));
    ASSERT_NE(ptTerminal, nullptr);
    ptTerminal->isHacked = 1;
    MissionScoreScreen* s = nullptr;
    int32 nTime = 0;
    for (int i = 0; i < 10 && !s; i++) {
        nTime = h->nTime;
        RunTicks(ptFlow, 1);
        s = ScorePanel();
    }
    ASSERT_NE(s, nullptr) << "no score panel at the mission's end";
    EXPECT_FALSE(s->isPanel) << "the panel over the game has no background";
    // The tick that completed the mission counted in the player's time or not yet.
    char zTime[32], zTimeAfter[32];
    Game_FormatTicks(nTime, zTime, (int32)sizeof(zTime));
    Game_FormatTicks(nTime + 1, zTimeAfter, (int32)sizeof(zTimeAfter));
    const std::string zShown = s->atCells[1][1].zText;
    EXPECT_TRUE(zShown == zTime || zShown == zTimeAfter) << zShown << " for " << nTime << " ticks";
    EXPECT_FALSE(s->atCells[1][1].isRed) << "well inside the 15 minutes";
    const struct {
        int nRow, nColumn;
        std::string zText;
        bool isRed;
    } atCells[] = {
        {2, 1, "0", false},                        // no time spotted
        {3, 1, "100%", false},                     // unhurt
        {4, 1, "0%", true},                        // every shot missed
        {5, 1, "Unranked", false},
        {1, 2, "0:15:00", false},                  // the lowest rank's targets
        {2, 2, "10", false},
        {3, 2, "10%", false},
        {4, 2, "10%", false},
    };
    EXPECT_GE(nTime, 120) << "the player's time counts the ticks he spent in the level";
    for (const auto& c : atCells) {
        EXPECT_EQ(s->atCells[c.nRow][c.nColumn].zText, c.zText) << "row " << c.nRow << " column " << c.nColumn;
        EXPECT_EQ(s->atCells[c.nRow][c.nColumn].isRed != 0, c.isRed) << "row " << c.nRow << " column " << c.nColumn;
    }
    EXPECT_EQ(s->nRank, -1);

    // The mission is the demo's last: the game ends, the profile keeps the record, and the panel
    // stays over what follows.
    const int32 nMission = h->iMissionID;
    for (int i = 0; i < 200 && App_IsRunning() && Game_ptGame; i++) {
        nNow += 10;
        App_Frame();
    }
    EXPECT_EQ(Game_ptGame, nullptr) << "the game went on after its last mission";
    const ConfigMissionStats* ptStored = Config_GetMissionStats(nMission);
    ASSERT_NE(ptStored, nullptr) << "the profile kept no record of the mission";
    EXPECT_EQ(ptStored->anResult[1], nMission);
    EXPECT_GE(ptStored->anResult[2], nTime);
    EXPECT_EQ(ptStored->anResult[4], nFired);
    EXPECT_EQ(ptStored->anResult[5], 0);
    EXPECT_EQ(ptStored->anResult[6], 100);
    EXPECT_NE(ScorePanel(), nullptr) << "the panel went with the game";
}

}  // namespace
