// The demo mission's alarm brings the guards (null sound device, the whole level): the security
// camera sees the player on the path to the lake and raises the alarm; every guard of the squad
// hears it, and all three run to the path the camera watches, even when the player has slipped
// away: guard 2 leaves the round his script starts on his creation, as guard 1 leaves his.
#include <cmath>
#include <cstdio>

#include "gameplay/ai/brain/aievent.h"
#include "gameplay/ai/brain/humanai.h"
#include "gameplay/ai/graph/graph.h"
#include "gameplay/demoflow_fixture.h"
#include "gameplay/humans/human.h"
#include "gameplay/humans/humanmove.h"
#include "gameplay/objects/alarm/alarmcontrol.h"
#include "gameplay/objects/alarm/scamera.h"

namespace {

constexpr double kMetre = 4096.0;
constexpr int32 kCamera = 213;
// The squad's soldiers and their brains: the two guards on their rounds and the one at the door.
constexpr int32 kSoldiers[3] = {150, 151, 191}, kBrains[3] = {152, 153, 192};

class DemoAlarm : public DemoFlow {
protected:
    static LevelFlow* Flow() { return LevelFlow_Get(); }
    static Human* HumanOf(int32 nId) { return Human_From(LevelQTaskID_GetTask(nId)); }
    // A point on the ground nMetres down the camera's resting line.
    static Vector3d DownTheLine(const SCamera* c, double vMetres) {
        const Vector3d* h = &c->tHolderPosition;
        return {h->vX - std::sin(c->vHolderGamma) * vMetres * kMetre, h->vY + std::cos(c->vHolderGamma) * vMetres * kMetre,
                0.0};
    }
    static double GroundMetres(const Vector3d* a, const Vector3d& b) {
        return std::hypot(a->vX - b.vX, a->vY - b.vY) / kMetre;
    }
};

TEST_F(DemoAlarm, TheGuardsRunToThePathTheCameraWatchesWhenItRaisesTheAlarm) {
    ASSERT_TRUE(IsLevelLoaded());
    SCamera* c = SCamera_From(LevelQTaskID_GetTask(kCamera));
    Human* ptPlayer = Human_From(LevelQTaskID_GetTask(0));
    ASSERT_TRUE(c && c->ptLens && ptPlayer && AlarmControl_Get());
    Human* aptGuard[3];
    HumanAI* aptBrain[3];
    for (int32 g = 0; g < 3; g++) {
        aptGuard[g] = HumanOf(kSoldiers[g]);
        aptBrain[g] = HumanAI_From(LevelQTaskID_GetTask(kBrains[g]));
        ASSERT_TRUE(aptGuard[g] && aptBrain[g]) << "guard " << g + 1;
    }
    RunTicks(Flow(), 2);
    const Vector3d tHidden = *Human_GetPosition(ptPlayer);
    // The guards run to the graph's node nearest the point 8 m down the camera's line.
    const Vector3d tLine = DownTheLine(c, 8.0);
    Vector3d tSpot{};
    double vBest = 1e9;
    for (int32 n = 0; n < 2000; n++)
        if (const GraphNodeData* ptNode = Graph_GetNode(n, aptBrain[0]->ptGraph)) {
            Vector3d t;
            Graph_GetNodeWorldPosition(ptNode, &t);
            if (GroundMetres(&t, tLine) < vBest) vBest = GroundMetres(&t, tLine), tSpot = t;
        }
    ASSERT_LT(vBest, 6.0) << "no node by the watched path";
    // The player steps onto the path 16 m down the camera's line, beyond the guards' eyes, until the
    // alarm comes on.
    const Vector3d tSeen = DownTheLine(c, 16.0);
    Human_SetPosition(ptPlayer, &tSeen);
    int32 nAlarm = -1;
    int32 anHeard[3] = {0, 0, 0};
    for (int32 t = 0; t < 600 && nAlarm < 0; t++) {
        RunTicks(Flow(), 1);
        for (int32 g = 0; g < 3; g++) anHeard[g] += aptBrain[g]->anEventCount[AIEVENT_ALARMON];
        if (AlarmControl_Get()->isAlarm) nAlarm = t;
    }
    ASSERT_GE(nAlarm, 0) << "the camera never raised the alarm";
    // He slips back to the far shore, out of every sight: the guards come for the alarm alone.
    Human_SetPosition(ptPlayer, &tHidden);
    double avStart[3], avNearest[3];
    for (int32 g = 0; g < 3; g++) avStart[g] = avNearest[g] = GroundMetres(Human_GetPosition(aptGuard[g]), tSpot);
    int32 nArrived = -1;
    for (int32 t = 0; t < 900 && nArrived < 0; t++) {
        RunTicks(Flow(), 1);
        int32 nThere = 0;
        for (int32 g = 0; g < 3; g++) {
            anHeard[g] += aptBrain[g]->anEventCount[AIEVENT_ALARMON];
            avNearest[g] = std::fmin(avNearest[g], GroundMetres(Human_GetPosition(aptGuard[g]), tSpot));
            nThere += avNearest[g] < 6.0;
        }
        if (nThere == 3) nArrived = t;
    }
    for (int32 g = 0; g < 3; g++)
        printf("guard %d: %.1f m from the watched path when the alarm came on, %.1f m at the nearest\n", (int)g + 1,
               avStart[g], avNearest[g]);
    printf("the alarm came on on tick %d; the three guards were there %d ticks later\n", (int)nAlarm, (int)nArrived);
    EXPECT_EQ(AlarmControl_Get()->isAlarm, 1) << "the alarm stays on";
    for (int32 g = 0; g < 3; g++) {
        EXPECT_EQ(anHeard[g], 1) << "guard " << g + 1 << " heard the alarm once";
        EXPECT_LT(avNearest[g], 6.0) << "guard " << g + 1 << " never came to the watched path";
        EXPECT_GT(avStart[g] - avNearest[g], 4.0) << "guard " << g + 1 << " did not run there";
    }
    EXPECT_GE(nArrived, 0);
}

// Once the alarm is on, the camera that sees the player anew tells the guards where he stands.
TEST_F(DemoAlarm, ACameraThatSeesThePlayerWhileTheAlarmIsOnTellsTheGuardsWhere) {
    ASSERT_TRUE(IsLevelLoaded());
    SCamera* c = SCamera_From(LevelQTaskID_GetTask(kCamera));
    Human* ptPlayer = Human_From(LevelQTaskID_GetTask(0));
    HumanAI* ptBrain = HumanAI_From(LevelQTaskID_GetTask(kBrains[2]));
    ASSERT_TRUE(c && c->ptLens && ptPlayer && ptBrain && AlarmControl_Get());
    RunTicks(Flow(), 2);
    const Vector3d tHidden = *Human_GetPosition(ptPlayer);
    const Vector3d tSeen = DownTheLine(c, 16.0);
    int32 nTold = 0, nDetections = 0;
    // Seen, the alarm comes on; hidden until the camera has lost him; seen again.
    for (int32 nRound = 0; nRound < 2; nRound++) {
        Human_SetPosition(ptPlayer, &tSeen);
        int32 t = 0;
        for (; t < 600 && !c->isDetection; t++) {
            RunTicks(Flow(), 1);
            nTold += ptBrain->anEventCount[AIEVENT_CAMERAALARMUPDATE];
        }
        ASSERT_TRUE(c->isDetection) << "round " << nRound;
        nDetections++;
        for (t = 0; t < 3; t++) {
            RunTicks(Flow(), 1);
            nTold += ptBrain->anEventCount[AIEVENT_CAMERAALARMUPDATE];
        }
        ASSERT_EQ(AlarmControl_Get()->isAlarm, 1);
        if (nRound == 0) {
            EXPECT_EQ(nTold, 0) << "the camera that raises the alarm tells no place";
        }
        Human_SetPosition(ptPlayer, &tHidden);
        for (t = 0; t < 30 && c->isDetection; t++) RunTicks(Flow(), 1);
        ASSERT_FALSE(c->isDetection);
    }
    printf("the camera detected the player %d times and told guard 3 %d times\n", (int)nDetections, (int)nTold);
    EXPECT_EQ(nTold, 1) << "the second detection tells the guards where he is";
}

}  // namespace
