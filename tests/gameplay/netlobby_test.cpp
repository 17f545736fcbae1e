// The local player out of play: the spawn camera turns at most 54 degrees from its area's view,
// the start camera falls back to the world origin without a mission, whom "specmode" lets him
// follow and for how long after a death, and how the spawn-area choice steps through the
// objectives for attackers and defenders; a map without its mission or a team's area is refused.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/taskparams.h"
#include "gameplay/humans/human.h"
#include "gameplay/objects/mission/netlobby.h"
#include "gameplay/objects/mission/netmission.h"
#include "gameplay/objects/mission/spawnarea.h"
#include "support/slot_fake.h"
#include "support/startup_prefix.h"
#include "task/qtask.h"

SLOTS_FAKE(LobbyNet, LobbyNetSlots, LOBBYNET_SLOTS);

namespace {

class NetLobbyTest : public ::testing::Test {
protected:
    LobbyNetSlotsFake tNet;
    std::vector<std::string> tLog;
    QTask* ptRoot = nullptr;
    QTask* ptMission = nullptr;
    std::vector<SpawnArea*> tAreas;  // objective by objective: team 0, team 1, team 0

    void SetUp() override {
        ASSERT_TRUE(StartupPrefix::Start("TelnetDaemon_RegisterTaskType", "quiet"));
        NetMission_RegisterTaskType();
        SpawnArea_RegisterTaskType();
        tNet.pfLog = [this](const char* z) { tLog.push_back(z); };
        tNet.Install();
        ptRoot = QTask_New(nullptr, QTask_GetBaseType(), nullptr, __FILE__, __LINE__);
    }
    void TearDown() override {
        QTask_Delete(ptRoot);
        SpawnArea_UnregisterTaskType();
        NetMission_UnregisterTaskType();
        StartupPrefix::Stop();
    }
    SpawnArea* Area(QTask* ptParent, int32 nTeam) {
        QTask* p = QTask_New(ptParent, SpawnArea_GetTaskType(), nullptr, __FILE__, __LINE__);
        SpawnArea* a = SpawnArea_From(p);
        a->nTeam = nTeam;
        QTask_TriggerQTaskEvent(p, TaskParams_GetUpdateInternalDataEvent(), nullptr);
        return a;
    }
    // The mission: three objectives of attacking team 0, each with two areas of team 0 around
    // one of team 1.
    void Build() {
        ptMission = QTask_New(ptRoot, NetMission_GetTaskType(), nullptr, __FILE__, __LINE__);
        for (int32 i = 1; i <= 3; i++) {
            QTask* o = QTask_New(ptMission, NetObjective_GetTaskType(), nullptr, __FILE__, __LINE__);
            NetObjective_From(o)->nTeam = 0;
            QTask_TriggerQTaskEvent(o, TaskParams_GetUpdateInternalDataEvent(), nullptr);
            for (int32 nTeam : {0, 1, 0}) tAreas.push_back(Area(o, nTeam));
        }
    }
    // The objectives (1..3) a run of forward steps of the team visits, from the team's first area.
    std::vector<int32> Visits(int32 nTeam, int isDefender, int32 nCurrent, int32 nSteps) {
        std::vector<int32> an;
        SpawnArea* a = NetLobby_StepSpawnArea(nullptr, 1, nTeam, isDefender, nCurrent);
        for (int32 i = 0; i < nSteps && a; i++) {
            EXPECT_EQ(a->nTeam, nTeam);
            an.push_back(NetObjective_From(QTask_GetParent(&a->tQTask))->nOrder);
            a = NetLobby_StepSpawnArea(a, 1, nTeam, isDefender, nCurrent);
        }
        return an;
    }
    // The renderer's forward axis (third column) of an orientation.
    static void Forward(const Matrix3& m, float av[3]) { av[0] = m.avM[2], av[1] = m.avM[5], av[2] = m.avM[8]; }
};

TEST_F(NetLobbyTest, TheSpawnCameraTurnsAtMost54DegreesFromItsArea) {
    NetLobbyTurn t{};
    NetLobby_TurnSpawnCamera(&t, 0.4f, -0.2f, 0);
    EXPECT_FLOAT_EQ(t.vYaw, 0.2f);
    EXPECT_FLOAT_EQ(t.vPitch, 0.1f);
    NetLobby_TurnSpawnCamera(&t, 0.4f, 0.0f, 1);  // an inverted mouse turns the other way
    EXPECT_FLOAT_EQ(t.vYaw, 0.0f);
    for (int i = 0; i < 100; i++) NetLobby_TurnSpawnCamera(&t, 5.0f, 5.0f, 0);
    EXPECT_FLOAT_EQ(t.vYaw, NETLOBBY_TURN_LIMIT);
    EXPECT_FLOAT_EQ(t.vPitch, -NETLOBBY_TURN_LIMIT);
    // The picture's forward axis stays within 54 degrees of the area camera's, however far the
    // mouse went (an area looking north along +y).
    Build();
    SpawnArea* a = tAreas[0];
    a->tCameraPosition = Vector3d{100, 200, 300};
    Matrix3_Identity(&a->tCameraOrientation);
    Vector3d tAt;
    Matrix3 tView;
    for (float vX : {-50.0f, 50.0f}) {
        NetLobbyTurn u{};
        for (int i = 0; i < 10; i++) NetLobby_TurnSpawnCamera(&u, vX, 0.0f, 0);
        NetLobby_SpawnCameraView(a, &u, &tAt, &tView);
        float av[3];
        Forward(tView, av);
        EXPECT_NEAR(av[1], std::cos(0.9424779f), 1e-4f) << vX;
        EXPECT_NEAR(std::fabs(av[0]), std::sin(0.9424779f), 1e-4f) << vX;
    }
    EXPECT_EQ(tAt.vX, 100);
    EXPECT_EQ(tAt.vZ, 300);
}

TEST_F(NetLobbyTest, TheStartCameraIsTheMissionsOrTheWorldOrigin) {
    Vector3d tAt;
    Matrix3 tView;
    NetLobby_StartCameraView(&tAt, &tView);
    EXPECT_EQ(tAt.vX, 0.0);
    EXPECT_EQ(tAt.vY, 0.0);
    ASSERT_EQ(tLog.size(), 1u) << "said once";
    NetLobby_StartCameraView(&tAt, &tView);
    EXPECT_EQ(tLog.size(), 1u);
    Build();
    NetMission_Get()->tStartCameraPosition = Vector3d{5, 6, 7};
    NetLobby_StartCameraView(&tAt, &tView);
    EXPECT_EQ(tAt.vY, 6.0);
    // Which camera a mode shows: the spawn camera while choosing, the start camera in the lobby
    // and while watching or before any mode out of play; none in play.
    const struct {
        int32 eMode;
        int isInPlay, isShown;
        double vY;
    } atCases[] = {{5, 0, 1, 200.0}, {0, 0, 1, 6.0}, {2, 0, 1, 6.0}, {9, 1, 1, 6.0}, {-1, 0, 1, 6.0},
                   {-1, 1, 0, 0.0},  {7, 0, 0, 0.0}, {6, 1, 0, 0.0}};
    tAreas[0]->tCameraPosition = Vector3d{100, 200, 300};
    NetLobby_SetCurrentArea(tAreas[0]);
    for (const auto& c : atCases) {
        tAt = Vector3d{0, 0, 0};
        EXPECT_EQ(NetLobby_GetCameraView(c.eMode, c.isInPlay, &tAt, &tView), c.isShown) << c.eMode;
        EXPECT_EQ(tAt.vY, c.vY) << c.eMode;
    }
}

TEST_F(NetLobbyTest, SpecModeDecidesWhomAWatchingPlayerFollows) {
    const struct {
        int32 nSpecMode, nTeam;
        int isAlive, isLocal, isFollowed;
    } atCases[] = {
        {1, 0, 1, 0, 1}, {1, 1, 1, 0, 0}, {1, 0, 0, 0, 0}, {1, 0, 1, 1, 0},
        {0, 0, 1, 0, 0}, {2, 1, 1, 0, 1}, {2, 1, 0, 0, 0}, {3, 0, 1, 0, 0},
    };
    for (const auto& c : atCases)
        EXPECT_EQ(NetLobby_MayFollow(c.nSpecMode, 0, c.nTeam, c.isAlive, c.isLocal), c.isFollowed)
            << c.nSpecMode << " " << c.nTeam << " " << c.isAlive << " " << c.isLocal;
    EXPECT_EQ(tLog.back(), "Bad spectate mode, set to NO spectating\n");
    EXPECT_TRUE(NetLobby_IsFollowKept(0, -1, 100000));
    EXPECT_TRUE(NetLobby_IsFollowKept(1, 10000, 14000)) << "dead exactly 4,000 ms";
    EXPECT_FALSE(NetLobby_IsFollowKept(1, 10000, 14001));
}

TEST_F(NetLobbyTest, AttackersChooseAmongTheObjectivesReachedDefendersAmongAll) {
    // The step rule itself.
    EXPECT_EQ(NetLobby_NextObjective(2, 1, 0, 2), 1);
    EXPECT_EQ(NetLobby_NextObjective(1, 1, 0, 2), 2);
    EXPECT_EQ(NetLobby_NextObjective(3, 1, 1, 2), 1);
    EXPECT_EQ(NetLobby_NextObjective(2, 1, 1, 2), 3);
    EXPECT_EQ(NetLobby_NextObjective(1, 0, 0, 2), 2);
    EXPECT_EQ(NetLobby_NextObjective(1, 0, 1, 2), 3);
    EXPECT_EQ(NetLobby_NextObjective(3, 0, 1, 2), 2);
    Build();
    // With objective 2 current: an attacker (team 0, two areas an objective) walks objectives 1
    // and 2 only; a defender (team 1) all three.
    EXPECT_EQ(Visits(0, 0, 2, 6), (std::vector<int32>{1, 1, 2, 2, 1, 1}));
    EXPECT_EQ(Visits(1, 1, 2, 4), (std::vector<int32>{1, 2, 3, 1}));
    // Backward from the first area of objective 1 an attacker reaches objective 2's last area.
    SpawnArea* a = NetLobby_StepSpawnArea(tAreas[0], 0, 0, 0, 2);
    EXPECT_EQ(a, tAreas[5]);
}

// A map is played in teams only with its mission and a spawn area of each team; else the check
// says what it lacks.
TEST_F(NetLobbyTest, AMapWithoutItsMissionOrATeamsAreaCannotBePlayed) {
    char z[96];
    EXPECT_EQ(NetLobby_CheckMap(z, (int32)sizeof(z)), 0);
    EXPECT_STREQ(z, "the map has no Network_Mission");
    ptMission = QTask_New(ptRoot, NetMission_GetTaskType(), nullptr, __FILE__, __LINE__);
    QTask* o = QTask_New(ptMission, NetObjective_GetTaskType(), nullptr, __FILE__, __LINE__);
    Area(o, 1);
    EXPECT_EQ(NetLobby_CheckMap(z, (int32)sizeof(z)), 0);
    EXPECT_STREQ(z, "the map has no SpawnArea for team 0");
    Area(o, 0);
    EXPECT_EQ(NetLobby_CheckMap(z, (int32)sizeof(z)), 1);
    EXPECT_STREQ(z, "");
}

// A watching player follows a body in the world: through its eyes along its heading, or from 3 m
// behind it and above, looking down at it; a body out of the world leaves him the start camera.
TEST_F(NetLobbyTest, AWatcherSeesThroughTheFollowedBodysEyesOrFromBehindIt) {
    std::unique_ptr<Human> ptBody(new Human);
    memset(ptBody.get(), 0, sizeof(Human));
    ptBody->tBoneDynCubeObj.tModelObj.tDynCubeObj.tQObj.tPosition = Vector3d{1000, 2000, 0};
    ptBody->isInWorld = 1;
    static Human* g_ptFollowed;
    static int g_isFirst;
    g_ptFollowed = ptBody.get();
    tNet.pfGetFollowedBody = [](int* pisFirst) {
        *pisFirst = g_isFirst;
        return g_ptFollowed;
    };
    tNet.Install();
    Vector3d tAt;
    Matrix3 tView;
    float av[3];
    g_isFirst = 1;
    ASSERT_EQ(NetLobby_GetCameraView(2, 0, &tAt, &tView), 1);
    EXPECT_EQ(tAt.vX, 1000.0);
    EXPECT_EQ(tAt.vY, 2000.0);
    EXPECT_NEAR(tAt.vZ, NETLOBBY_EYE_HEIGHT, 1e-6);
    Forward(tView, av);
    EXPECT_NEAR(av[1], 1.0f, 1e-5f) << "along its heading";
    g_isFirst = 0;
    NetLobby_GetCameraView(2, 0, &tAt, &tView);
    EXPECT_NEAR(tAt.vY, 2000.0 - NETLOBBY_BEHIND, 1e-3);
    EXPECT_NEAR(tAt.vZ, NETLOBBY_EYE_HEIGHT + NETLOBBY_BEHIND / 3.0, 1e-3);
    Forward(tView, av);
    EXPECT_GT(av[1], 0.9f);
    EXPECT_LT(av[2], -0.2f) << "looking down at it";
    ptBody->isInWorld = 0;
    NetLobby_GetCameraView(2, 0, &tAt, &tView);
    EXPECT_EQ(tAt.vY, 0.0) << "the start camera of no mission";
    tNet.pfGetFollowedBody = nullptr;
    tNet.Install();
}

}  // namespace

