// Perception of a guard riding a vehicle (his squad of the on-vehicle type) beside the same guard
// on foot: on the vehicle he reacts to an enemy at once, without the reaction time and without a
// glimpse first, and the last seen position of a target gone out of sight follows the target.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "game/options/config.h"
#include "gameplay/ai/squad/aisquad.h"
#include "senses_fixture.h"
#include "support/wave_capture.h"

namespace {

class AIVehiclePerceptionTest : public SensesTest {
protected:
    static void SetUpTestSuite() { WaveCapture_Setup(); }
    bool IsWithSquads() const override { return true; }
    QTask* ptSquad = nullptr;
    // A guard at the origin facing +Y in a squad of the type, whose script logs the detection
    // events; a first cone of 45 degrees and 60 m, a second of 80 degrees and 10 m.
    HumanAI* Rider(int32 eSquadType) {
        QTask* t = ptSquad = QTask_New(ptRoot, AISquad_GetType(), nullptr, __FILE__, __LINE__);
        QTask_TriggerQTaskEvent(t, TaskParams_GetUpdateInternalDataEvent(), nullptr);
        AISquad* s = AISquad_From(t);
        s->eSquadType = eSquadType;
        HumanAI* ptAI = Guard(9, Script({"AIEVENT_ENEMYDETECTION", "AIEVENT_ENEMYDETECTION_NO_LOF", "AIEVENT_SEENSOMETHING"}),
                              0.0, 0.0, 7, t);
        QTask_TriggerOptionalQTaskEventNoContext(t, TaskFiles_GetUpdateInternalDataAfterLoadEvent());
        WatcherCones(ptAI);
        return ptAI;
    }
};

struct RiderCase {
    int32 eSquadType;
    bool isGlimpseFirst;
    int32 nMinTicks, nMaxTicks;
};

TEST_F(AIVehiclePerceptionTest, OnAVehicleTheGuardReactsAtOnce) {
    const int32 eSaved = Config_GetActiveProfile()->eDifficulty;
    Config_GetActiveProfile()->eDifficulty = 2;
    // 20 m off in the shadow: 45 ticks of reaction on foot; on the vehicle the first look.
    const RiderCase atCases[] = {{AIType_Defensive, true, 44, 61}, {AIType_OnVehicle, false, 1, 6}};
    for (const RiderCase& c : atCases) {
        SCOPED_TRACE(c.eSquadType);
        BrainLog().clear();
        HumanAI* ptAI = Rider(c.eSquadType);
        Human* h = Target(0, 20);
        h->vVisibilityFactor = 0.5f;
        const int32 nDetected = TicksUntil(AIEVENT_ENEMYDETECTION, 120);
        EXPECT_GE(nDetected, c.nMinTicks);
        EXPECT_LE(nDetected, c.nMaxTicks);
        EXPECT_EQ(std::count(BrainLog().begin(), BrainLog().end(), AIEVENT_SEENSOMETHING) > 0, c.isGlimpseFirst);
        // Not the player: the entry is not kept beyond the list's filters.
        const AIDetectionEntry* e = HumanAI_GetDetectionEntry(ptAI, T(h));
        ASSERT_NE(e, nullptr);
        EXPECT_FALSE(e->isKeep);
        QTask_Delete(T(h));
        QTask_Delete(ptSquad);
    }
    Config_GetActiveProfile()->eDifficulty = eSaved;
}

TEST_F(AIVehiclePerceptionTest, OnAVehicleTheLastSeenPositionFollowsATargetOutOfSight) {
    HumanAI* ptAI = Rider(AIType_OnVehicle);
    Human* h = Target(0, 5);
    ASSERT_GT(TicksUntil(AIEVENT_ENEMYDETECTION, 10), 0);
    // A wall comes between them and the target walks on behind it.
    Box({-5, 3, -1}, {5, 3.2, 4});
    *Human_GetPosition(h) = {4.0 * kMetre, 8.0 * kMetre, 0.0};
    Tick(40);
    const AIDetectionEntry* e = HumanAI_GetDetectionEntry(ptAI, T(h));
    ASSERT_NE(e, nullptr);
    EXPECT_FALSE(e->aisInSight[0] || e->aisInSight[1] || e->aisInSight[2]);
    AIDetectionInfo tInfo{};
    ASSERT_TRUE(AIDetection_GetInfo(T(h), &tInfo));
    EXPECT_NEAR(e->tLastSeen.vX, tInfo.atPoint[0].vX, 1.0);
    EXPECT_NEAR(e->tLastSeen.vY, tInfo.atPoint[0].vY, 1.0);
}

}  // namespace
