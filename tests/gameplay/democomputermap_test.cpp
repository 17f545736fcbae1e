// The mission computer over the demo mission: its plan page shows the valley's plan picture; and
// the map (the page of levels without plans, so the tests take the demo's plan away): a zoom-in
// over a guard follows him, a drag started over the security camera picks it, a click on a remote
// mine sets it off in single player and does nothing in multiplayer, and while the player holds
// the computer up the map follows him.
#include <cmath>

#include "game/game.h"
#include "gameplay/demoflow_fixture.h"
#include "gameplay/humans/human.h"
#include "gameplay/humans/player/humanplayer.h"
#include "gameplay/humans/player/states/humanplayeraction.h"
#include "gameplay/objects/alarm/scamera.h"
#include "gameplay/weapons/projectiles/mine.h"
#include "menus/computer/computermap.h"
#include "menus/computer/computermenu.h"
#include "menus/computer/computerpages.h"
#include "task/qtasklist.h"
#include "world/world.h"
#include "world/worldquery.h"

namespace {

class DemoComputerMap : public DemoFlow {
protected:
    void SetUp() override {
        DemoFlow::SetUp();
        tInput = ComputerMenuInput{};
        ComputerMenu_SetInputReader(ReadInput);
    }
    void TearDown() override {
        Game_SetGameMode(GAME_GAMEMODE_SINGLEPLAYER);
        if (ComputerMenu* m = ComputerMenu_Get()) QTask_Delete(&m->tQTask);
        ComputerMenu_SetInputReader(nullptr);
        DemoFlow::TearDown();
    }
    // The buttons of tInput for one tick; the pointer stays where the test put it.
    static void ReadInput(ComputerMenuInput* ptInput) {
        *ptInput = tInput;
        tInput.nPlayerButtons = 0;
    }
    static void WithoutPlans() {
        while (ComputerPlan_GetCount() > 0) QTask_Delete(&ComputerPlan_Get(0)->tQTask);
    }
    static void OpenMap() {
        WithoutPlans();
        ComputerMenu_Open(COMPUTER_PAGE_MAP);
        RunTicks(LevelFlow_Get(), 2);
    }
    // The map 225 m over a point, the pointer at the screen's centre (its ray is straight down).
    static void Over(const Vector3d& p) {
        ComputerMap_SetPosition(p.vX, p.vY, p.vZ + COMPUTERMAP_HEIGHT);
        ComputerMenu_Get()->vCursorX = 0.5f * Computer_ScreenWidth();
        ComputerMenu_Get()->vCursorY = 0.5f * Computer_ScreenHeight();
    }
    static void ZoomIn() {
        tInput.nPlayerButtons = 0x2000000;
        RunTicks(LevelFlow_Get(), 1);
    }
    // A press of select: the drag starts (and picks) on its first tick.
    static void Press() {
        tInput.isLeftHeld = 1;
        RunTicks(LevelFlow_Get(), 1);
        tInput.isLeftHeld = 0;
        RunTicks(LevelFlow_Get(), 1);
    }
    static QTask* Followed() {
        ComputerMap* m = ComputerMap_Get();
        return m && m->ptFollowRef ? static_cast<QTask*>(QReference_GetObjectOrNull(m->ptFollowRef)) : nullptr;
    }
    // The ground below a point (the map's own trace, straight down).
    static Vector3d Ground(const Vector3d& p) {
        Vector3d s = {p.vX, p.vY, p.vZ + 100.0 * 4096.0}, e = {p.vX, p.vY, p.vZ - 100.0 * 4096.0};
        TraceResult r{};
        World_TraceLines(Game_GetWorld(), &s, &e, &r, 1, WORLD_NO_FILTER_EVENT, nullptr, 0xFFFFFFFFu);
        return r.isHit ? r.tHitPoint : p;
    }
    static inline ComputerMenuInput tInput{};
};

}  // namespace

TEST_F(DemoComputerMap, ThePlanPageShowsTheValleysPlan) {
    ASSERT_TRUE(IsLevelLoaded());
    ASSERT_EQ(ComputerPlan_GetCount(), 1);
    EXPECT_NE(ComputerPlan_Get(0)->ptImage, nullptr) << ComputerPlan_Get(0)->zFileName;
    ComputerMenu_Open(COMPUTER_PAGE_MAP);
    RunTicks(LevelFlow_Get(), 2);
    EXPECT_EQ(ComputerMap_Get(), nullptr) << "a level with a plan shows it on page 1";
    ASSERT_NE(ComputerMenu_Get(), nullptr);
    EXPECT_NE(QTask_GetFirstChildOfType(&ComputerMenu_Get()->tQTask, ComputerPlanMenu_GetTaskType()), nullptr);
}

TEST_F(DemoComputerMap, AZoomInOverAGuardFollowsHim) {
    ASSERT_TRUE(IsLevelLoaded());
    Human* ptGuard = nullptr;
    QTaskList* ptHumans = Human_GetHumanList();
    for (int32 i = 0; ptHumans && i < ptHumans->nCount && !ptGuard; i++) {
        Human* h = Human_From(ptHumans->aptQTask[i]);
        if (h && h->eTeam == HUMAN_TEAM_BAD) ptGuard = h;
    }
    ASSERT_NE(ptGuard, nullptr) << "the demo has guards";
    OpenMap();
    ASSERT_NE(ComputerMap_Get(), nullptr);
    Over(*Human_GetPosition(ptGuard));
    ZoomIn();
    EXPECT_EQ(ComputerMap_GetZoomLevel(), 1);
    EXPECT_EQ(Followed(), reinterpret_cast<QTask*>(ptGuard));
    // The map keeps over him as he walks.
    RunTicks(LevelFlow_Get(), 60);
    double x, y, z;
    ComputerMap_GetPosition(&x, &y, &z);
    const Vector3d g = *Human_GetPosition(ptGuard);
    EXPECT_LT(std::hypot(x - g.vX, y - g.vY), 2.0 * 4096.0);
    // A drag lets him go.
    Press();
    EXPECT_EQ(Followed(), nullptr);
}

TEST_F(DemoComputerMap, ADragStartedOverTheSecurityCameraPicksIt) {
    ASSERT_TRUE(IsLevelLoaded());
    QTaskList* ptLenses = SCamera_GetLensList();
    ASSERT_TRUE(ptLenses && ptLenses->nCount > 0) << "the demo has a camera";
    QTask* ptLens = ptLenses->aptQTask[0];
    OpenMap();
    EXPECT_EQ(ComputerMap_GetPickedCamera(), nullptr);
    // Far from it nothing is picked.
    Over({reinterpret_cast<QObj*>(ptLens)->tPosition.vX + 40.0 * 4096.0, reinterpret_cast<QObj*>(ptLens)->tPosition.vY,
          reinterpret_cast<QObj*>(ptLens)->tPosition.vZ});
    Press();
    EXPECT_EQ(ComputerMap_GetPickedCamera(), nullptr);
    Over(reinterpret_cast<QObj*>(ptLens)->tPosition);
    Press();
    EXPECT_EQ(ComputerMap_GetPickedCamera(), ptLens);
}

TEST_F(DemoComputerMap, AClickOnARemoteMineSetsItOffInSinglePlayerOnly) {
    ASSERT_TRUE(IsLevelLoaded());
    HumanPlayer* p = HumanPlayer_GetCurrent();
    ASSERT_NE(p, nullptr);
    const Vector3d tAt = Ground(*Human_GetPosition(&p->tHuman));
    Vector3d tFar = tAt;
    tFar.vX += 30.0 * 4096.0;
    tFar = Ground(tFar);
    Matrix3 tAxes;
    Matrix3_Identity(&tAxes);
    Mine* ptMine = Mine_New(QTask_GetParent(reinterpret_cast<QTask*>(p)), &tFar, &tAxes, "", 0, 5.0f, 1.0f, 2.0f, 1);
    ASSERT_NE(ptMine, nullptr);
    ASSERT_TRUE(ptMine->isRemoteMine);
    OpenMap();
    Game_SetGameMode(GAME_GAMEMODE_MULTIPLAYER);
    Over(tFar);
    Press();
    EXPECT_FALSE(ptMine->isArmed) << "multiplayer: a click on a mine does nothing";
    Game_SetGameMode(GAME_GAMEMODE_SINGLEPLAYER);
    Over(tFar);
    Press();
    EXPECT_TRUE(ptMine->isArmed);
    EXPECT_LE(ptMine->nTimeBeforeExplode, 9);
}

TEST_F(DemoComputerMap, TheMapFollowsThePlayerWhileHeHoldsTheComputerUp) {
    ASSERT_TRUE(IsLevelLoaded());
    HumanPlayer* p = HumanPlayer_GetCurrent();
    ASSERT_NE(p, nullptr);
    WithoutPlans();
    HumanPlayer_OpenComputer(p);  // no page key held: the computer opens on its objectives
    RunTicks(LevelFlow_Get(), 4);
    ASSERT_NE(ComputerMenu_Get(), nullptr);
    ComputerMenu_RequestPage(COMPUTER_PAGE_MAP);  // as the map key asks, the computer being up
    RunTicks(LevelFlow_Get(), 4);
    ASSERT_NE(ComputerMap_Get(), nullptr);
    EXPECT_EQ(Followed(), reinterpret_cast<QTask*>(p));
    RunTicks(LevelFlow_Get(), 30);  // a third of the way a tick
    double x, y, z;
    ComputerMap_GetPosition(&x, &y, &z);
    const Vector3d& h = *Human_GetPosition(&p->tHuman);
    EXPECT_LT(std::hypot(x - h.vX, y - h.vY), 0.5 * 4096.0);
    p->isQuitComputer = 1;
    RunTicks(LevelFlow_Get(), 4);
    EXPECT_EQ(ComputerMenu_Get(), nullptr) << "the computer is put away";
    // A map opened afterwards stays where it is.
    OpenMap();
    EXPECT_EQ(Followed(), nullptr);
}
