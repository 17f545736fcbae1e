// The demo mission's squad in the running program (null sound device): a shot heard near one of
// the guards brings the squad of the two patrolling guards and the guard who holds the house into
// its search, and all three guards make for the noise. Their positions are logged.
#include <cmath>
#include <cstdio>

#include "game/game.h"
#include "gameplay/ai/brain/humanai.h"
#include "gameplay/ai/squad/aisquad.h"
#include "gameplay/demoflow_fixture.h"
#include "gameplay/humans/human.h"

namespace {

class DemoSquad : public DemoFlow {
protected:
    static HumanAI* Brain(int32 nId) { return HumanAI_From(LevelQTaskID_GetTask(nId)); }
    static double Distance(const HumanAI* a, const Vector3d& p) {
        const double dx = a->tBody.tPosition.vX - p.vX, dy = a->tBody.tPosition.vY - p.vY;
        return std::sqrt(dx * dx + dy * dy) / 4096.0;
    }
};

TEST_F(DemoSquad, AShotNearOneGuardBringsTheSquadToSearchAndTheGuardsConvergeOnIt) {
    ASSERT_TRUE(IsLevelLoaded());
    AISquad* s = AISquad_From(LevelQTaskID_GetTask(190));
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->ptScript, nullptr);
    HumanAI* aptGuard[3] = {Brain(152), Brain(153), Brain(192)};
    for (HumanAI* a : aptGuard) ASSERT_NE(a, nullptr);
    RunTicks(LevelFlow_Get(), 60);
    ASSERT_EQ(AISquad_MemberCount(s), 3);
    EXPECT_FALSE(s->Dead);
    EXPECT_EQ(AISquad_GetCurrentState(s), AISquadState_Idle);

    // A shot 5 m south of guard 1, heard 60 m round.
    const Vector3d tShot = {aptGuard[0]->tBody.tPosition.vX, aptGuard[0]->tBody.tPosition.vY - 5.0 * 4096.0,
                            aptGuard[0]->tBody.tPosition.vZ + 1.5 * 4096.0};
    AIEvent e{};
    e.eType = AIEVENT_GUNSHOT;
    e.nTeam = HUMAN_TEAM_GOOD;
    e.eFlags = AIEVENT_FLAG_RANGE | AIEVENT_FLAG_HEARING;
    e.vRange = 60.0f * 4096.0f;
    e.tPosition = tShot;
    HumanAI_BroadcastEvent(&e);
    double avStart[3], avNearest[3];
    for (int32 g = 0; g < 3; g++) avStart[g] = avNearest[g] = Distance(aptGuard[g], tShot);
    bool isSearching = false, isFollowing = false;
    for (int32 t = 0; t < 1500; t++) {
        RunTicks(LevelFlow_Get(), 1);
        isSearching = isSearching || AISquad_GetCurrentState(s) == AISquadState_SearchArea;
        for (int32 g = 0; g < 3; g++) avNearest[g] = std::fmin(avNearest[g], Distance(aptGuard[g], tShot));
        // The follower of the search's first group goes with its leader in formation.
        const HumanAI* f = AISquad_GetMember(s, 1);
        isFollowing = isFollowing || (f && f->ptActionTop && f->ptActionTop->nWord == AISQUADCMD_FORMATION);
        if (t % 150 == 0)
            printf("tick %4d state %d: guard 1 (%.1f, %.1f) guard 2 (%.1f, %.1f) guard 3 (%.1f, %.1f) m\n", (int)t,
                   (int)AISquad_GetCurrentState(s), aptGuard[0]->tBody.tPosition.vX / 4096.0,
                   aptGuard[0]->tBody.tPosition.vY / 4096.0, aptGuard[1]->tBody.tPosition.vX / 4096.0,
                   aptGuard[1]->tBody.tPosition.vY / 4096.0, aptGuard[2]->tBody.tPosition.vX / 4096.0,
                   aptGuard[2]->tBody.tPosition.vY / 4096.0);
    }
    for (int32 g = 0; g < 3; g++)
        printf("guard %d: %.1f m from the shot at first, %.1f m at the nearest\n", (int)g + 1, avStart[g], avNearest[g]);
    EXPECT_TRUE(isSearching);
    // The two group leaders (guard 1 and the house's guard) come to the shot; guard 2 follows guard 1
    // in formation and comes with him.
    EXPECT_LT(avNearest[0], 4.0);
    EXPECT_LT(avNearest[2], std::fmin(4.0, avStart[2] - 5.0));
    EXPECT_TRUE(isFollowing);
    EXPECT_LT(avNearest[1], std::fmin(4.0, avStart[1] - 5.0));
    for (HumanAI* a : aptGuard) EXPECT_EQ(a->tBody.isDead, 0);
}

}  // namespace

namespace {

// The player's spotted count grows once for the first squad that takes him as its target, not
// again for a second squad while the first still holds him.
TEST_F(DemoSquad, ASecondSquadSpottingTheHeldPlayerDoesNotRaiseTheSpottedCount) {
    ASSERT_TRUE(IsLevelLoaded());
    AISquad* s = AISquad_From(LevelQTaskID_GetTask(190));
    QTask* ptPlayer = Game_GetPlayer(0);
    ASSERT_NE(s, nullptr);
    ASSERT_NE(ptPlayer, nullptr);
    Human* h = Human_From(ptPlayer);
    ASSERT_NE(h, nullptr);
    RunTicks(LevelFlow_Get(), 2);
    AISquad* t = AISquad_From(QTask_New(QTask_GetParent(&s->tQTask), AISquad_GetType(), nullptr, __FILE__, __LINE__));
    ASSERT_NE(t, nullptr);
    const int32 nBefore = h->nSpotted;
    const Vector3d tAt = *Human_GetPosition(h);
    AISquad_ReceiveMemberEvent(s, AISquad_GetMember(s, 0), AIEVENT_ENEMYDETECTION, 0, ptPlayer, &tAt, nullptr);
    EXPECT_EQ(h->nSpotted, nBefore + 1);
    EXPECT_TRUE(s->Flags & AISQUAD_FLAG_SPOTTED);
    AISquad_ReceiveMemberEvent(t, nullptr, AIEVENT_ENEMYDETECTION, 0, ptPlayer, &tAt, nullptr);
    EXPECT_EQ(t->nTargets, 1);
    EXPECT_FALSE(t->Flags & AISQUAD_FLAG_SPOTTED);
    EXPECT_EQ(h->nSpotted, nBefore + 1);
    QTask_Delete(&t->tQTask);
}

}  // namespace
