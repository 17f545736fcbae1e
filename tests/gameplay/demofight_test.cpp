// The player against a guard of the demo mission, the guards' brains running: put a few metres
// south of a guard, he draws his pistol (the sidearm's category key), keeps his view on the guard's
// chest and fires once it is on it, at most every sixth tick. The guard dies within a few shots:
// each shot's kick raises the view and the view comes back down before the next. The player starts
// the level with his knife in his hands: without the key his presses of the trigger stab the air,
// and the guard takes no harm.
#include "gameplay/demoaim_fixture.h"
#include "gameplay/demoflow_fixture.h"

#include "gameplay/humans/humanmove.h"
#include "gameplay/weapons/handler/weaponhandler.h"
#include "game/data/weapontype.h"

namespace {

const double DEMOFIGHT_METRE = 4096.0;
// The presses of the trigger: from the tick the pistol is in hand, at most so many.
const int DEMOFIGHT_FIRE_FROM = 20, DEMOFIGHT_PRESSES = 4;

struct FightCase {
    int32 nGuard;
    double vMetres;     // how far south of the guard the player stands
    bool isDrawPistol;  // the sidearm's key pressed at the start
};

struct {
    int nTick;
    FightCase tCase;
    DemoAim tAim;
} g_tFight;

void FightInput(InputRecord* r, QTask*) {
    r->vX = r->vY = 0.0f;
    r->nFlags = r->nBits = 0;
    Human* g = Human_From(LevelQTaskID_GetTask(g_tFight.tCase.nGuard));
    if (!HumanPlayer_GetCurrent() || !g) return;
    const int t = g_tFight.nTick++;
    if (t == 2 && g_tFight.tCase.isDrawPistol) r->nBits |= 0x2;
    if (t >= DEMOFIGHT_FIRE_FROM && g_tFight.tAim.nPresses < DEMOFIGHT_PRESSES) g_tFight.tAim.Steer(r, g);
}

class DemoFight : public DemoFlow, public ::testing::WithParamInterface<FightCase> {};

TEST_P(DemoFight, ThePlayersPistolKillsAGuardAFewMetresAheadInAFewShots) {
    const FightCase c = GetParam();
    ASSERT_TRUE(IsLevelLoaded() && LevelFlow_Get());
    HumanPlayer* p = HumanPlayer_GetCurrent();
    Human* g = Human_From(LevelQTaskID_GetTask(c.nGuard));
    ASSERT_TRUE(p && g);
    const Vector3d* G = Human_GetPosition(g);
    const Vector3d tAt = {G->vX, G->vY - c.vMetres * DEMOFIGHT_METRE, G->vZ};
    Human_SetPosition(&p->tHuman, &tAt);
    g_tFight.nTick = 0;
    g_tFight.tCase = c;
    g_tFight.tAim = DemoAim{};
    InputPort_Get(0)->tRecord.pfHandler = FightInput;
    WeaponHandler* ptHandler = Weapon_FindHandlerOf(LevelQTaskID_GetTask(0));
    ASSERT_NE(ptHandler, nullptr);
    for (int t = 0; t < 150 && !g->isDead && g_tFight.tAim.nPresses < DEMOFIGHT_PRESSES; t++)
        RunTicks(LevelFlow_Get(), 1);
    RunTicks(LevelFlow_Get(), 3);  // the last shot's trace
    ASSERT_NE(ptHandler->ptActiveItem, nullptr);
    const char* zHeld = ptHandler->ptActiveItem->ptWeaponType->tId.zId;
    if (c.isDrawPistol) {
        EXPECT_STREQ(zHeld, "WEAPON_ID_PISTOL");
        EXPECT_TRUE(g->isDead) << "after " << g_tFight.tAim.nPresses << " shots: " << g->Damage.vTotal << " of "
                               << g->Damage.vLimit;
    } else {
        EXPECT_STREQ(zHeld, "WEAPON_ID_KNIFE");
        EXPECT_EQ(g_tFight.tAim.nPresses, DEMOFIGHT_PRESSES);
        EXPECT_FALSE(g->isDead);
        EXPECT_EQ(g->Damage.vTotal, 0.0f) << "the knife's stabs reach no guard metres away";
    }
}

INSTANTIATE_TEST_SUITE_P(Guards, DemoFight,
                         ::testing::Values(FightCase{191, 3.5, true}, FightCase{191, 5.0, true},
                                           FightCase{151, 4.0, true}, FightCase{191, 3.5, false}));

// A shot's kick raises the player's view; over the ticks that follow the view comes back down to
// where he holds it.
TEST_F(DemoFight, TheViewComesBackDownAfterAShotsKick) {
    ASSERT_TRUE(IsLevelLoaded() && LevelFlow_Get());
    HumanPlayer* p = HumanPlayer_GetCurrent();
    ASSERT_NE(p, nullptr);
    HumanView* v = HumanView_FromHuman(&p->tHuman);
    ASSERT_NE(v, nullptr);
    g_tFight.nTick = 0;
    g_tFight.tCase = FightCase{-1, 0.0, true};
    InputPort_Get(0)->tRecord.pfHandler = [](InputRecord* r, QTask*) {
        r->vX = r->vY = 0.0f;
        r->nFlags = r->nBits = 0;
        const int t = g_tFight.nTick++;
        if (t == 2) r->nBits |= 0x2;
        if (t == DEMOFIGHT_FIRE_FROM) r->nFlags |= 0x80000;
    };
    RunTicks(LevelFlow_Get(), DEMOFIGHT_FIRE_FROM);
    const float vBefore = HumanView_GetDirection(v).vZ;
    float vHighest = vBefore;
    for (int t = 0; t < 10; t++) {
        RunTicks(LevelFlow_Get(), 1);
        vHighest = std::max(vHighest, HumanView_GetDirection(v).vZ);
    }
    EXPECT_GT(vHighest, vBefore + 0.01f) << "the shot kicked the view up";
    RunTicks(LevelFlow_Get(), 60);
    EXPECT_NEAR(HumanView_GetDirection(v).vZ, vBefore, 0.001f) << "two seconds later the kick is gone";
}

}  // namespace
