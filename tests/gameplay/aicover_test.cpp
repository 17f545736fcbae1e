// Cover and grenades: the throw's reach and its fall back from 60 to 45 and 30 degrees under a
// ceiling, no throw straight up, and two guards searching the same cover records at once.
#include <gtest/gtest.h>

#include <cmath>

#include "base/mem.h"
#include "gameplay/ai/senses/aicover.h"
#include "senses_fixture.h"

namespace {

class AICoverTest : public SensesTest {};

struct ThrowCase {
    const char* zName;
    Vector3d tAim;   // metres, thrown from (0, 0, 1.5)
    double vCeiling;  // metres above the ground, 0 for none
    int isThrown;
    double vDegrees;  // the elevation that made it
};

TEST_F(AICoverTest, GrenadeThrowTable) {
    const ThrowCase atCases[] = {
        {"40 m on open ground", {0, 40, 0}, 0, 1, 60},
        {"60 m is never attempted", {0, 60, 0}, 0, 0, 0},
        {"straight above", {0, 0, 10}, 0, 0, 0},
        {"under a ceiling at 4.5 m", {0, 10, 0}, 4.5, 1, 45},
        {"under a ceiling at 3.2 m", {0, 10, 0}, 3.2, 1, 30},
        {"under a ceiling at 2.3 m", {0, 10, 0}, 2.3, 0, 0},
    };
    HumanAI* ptAI = Guard(-1, "");
    for (const ThrowCase& c : atCases) {
        SightBox* ptCeiling = c.vCeiling > 0 ? Box({-5, -1, c.vCeiling}, {5, 15, c.vCeiling + 0.5}) : nullptr;
        ptAI->tAimPoint = {c.tAim.vX * kMetre, c.tAim.vY * kMetre, c.tAim.vZ * kMetre};
        const Vector3d tHand = {0, 0, 1.5 * kMetre};
        Vector3d v{};
        Matrix3 m{};
        int32 nSteps = -1;
        ASSERT_EQ(HumanAI_FindGrenadeThrow(&v, ptAI, &tHand, &m, &nSteps), c.isThrown) << c.zName;
        EXPECT_EQ(m.avM[0] + m.avM[4] + m.avM[8], 3.0f) << c.zName;  // the identity
        if (c.isThrown) {
            EXPECT_NEAR(std::atan2(v.vZ, std::hypot(v.vX, v.vY)) * 180.0 / M_PI, c.vDegrees, 0.01) << c.zName;
            EXPECT_GT(nSteps, 5) << c.zName;
        }
        if (ptCeiling) QTask_Delete(&ptCeiling->tBox.tRigid.tModelObj.tDynCubeObj.tQObj.tQTask);
    }
}

TEST_F(AICoverTest, ArcThroughAWallFails) {
    Box({-5, 5, -1}, {5, 5.2, 10});
    const Vector3d o = {0, 0, 0}, v = {0, 1000, 600}, t = {0, 10 * kMetre, 0};  // meets the wall 0.6 m up
    int32 nSteps = 0;
    EXPECT_FALSE(HumanAI_CheckThrowArc(&o, &v, &t, 6144, &nSteps));
    const Vector3d tNear = {0, 2 * kMetre, 0};
    EXPECT_TRUE(HumanAI_CheckThrowArc(&o, &v, &tNear, 6144, &nSteps));
}

TEST_F(AICoverTest, TwoGuardsNeverShareACoverRecord) {
    AIGraph* g = reinterpret_cast<AIGraph*>(ptGraph);
    // Three spots around the origin, each covered in every direction.
    const Vector3d atSpot[3] = {{1 * kMetre, 1 * kMetre, 0}, {-1 * kMetre, 1 * kMetre, 0}, {0, -1 * kMetre, 0}};
    for (int32 i = 0; i < 3; i++) {
        Graph_AddNode(ptGraph, 2 + i, &atSpot[i], 0.0f, 1.0f, nullptr, 0.0f, 1, "");
        AIGraphCover* c = (AIGraphCover*)MEM_ALLOC((int32)sizeof(AIGraphCover), 8);
        *c = AIGraphCover{};
        c->nNodeID = 2 + i;
        for (int32& w : c->anDirectionMask) w = 0xF;
        List_AddTail(&g->tCoverList, &c->tNode);
    }
    HumanAI* a = Guard(-1, "", 0, 0);
    HumanAI* b = Guard(-1, "", 0, 0.5);
    const Vector3d tThreat = {0, 20 * kMetre, 0};
    int isFoundA = 0, isFoundB = 0;
    for (int32 i = 0; i < 10 && !(isFoundA && isFoundB); i++) {
        isFoundA = isFoundA || HumanAI_FindCover(a, &tThreat);
        isFoundB = isFoundB || HumanAI_FindCover(b, &tThreat);
    }
    ASSERT_TRUE(isFoundA && isFoundB);
    EXPECT_NE(a->nCoverNode, b->nCoverNode);
    EXPECT_EQ(a->eCoverState, HUMANAI_COVER_FOUND);
    EXPECT_NEAR(a->vCoverDistance, std::sqrt(2.0) * kMetre, 1.0);
    // A third guard gets the last spot, a fourth none: the search runs out and starts idle again.
    HumanAI* c = Guard(-1, "", 0, -0.5);
    HumanAI* d = Guard(-1, "", 0, -0.5);
    int isFoundC = 0;
    for (int32 i = 0; i < 10 && !isFoundC; i++) isFoundC = HumanAI_FindCover(c, &tThreat);
    ASSERT_TRUE(isFoundC);
    EXPECT_NE(c->nCoverNode, a->nCoverNode);
    EXPECT_NE(c->nCoverNode, b->nCoverNode);
    for (int32 i = 0; i < 10; i++) EXPECT_FALSE(HumanAI_FindCover(d, &tThreat));
    EXPECT_EQ(d->nCoverNode, -1);
}

}  // namespace
