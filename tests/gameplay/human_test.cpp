// The Human task type in object files and by hand: its creation defaults in single player and in
// multiplayer, a model that does not load, the position history, the level script symbols, the
// statistics events, the area criteria, the ammunition limits, and the list of humans and the
// follow-camera table past their first 128 entries.
#include <gtest/gtest.h>

#include <string>

#include "app/serialize.h"
#include "game/gameslots.h"
#include "game/options/config.h"
#include "gameplay/human_fixture.h"
#include "world/areaactivate.h"

namespace {

TEST_F(HumanTest, ANewHumanHasItsCreationDefaults) {
    Human* h = NewHuman();
    EXPECT_EQ(h->isDead, 0);
    EXPECT_EQ(h->isInWorld, 1);
    EXPECT_EQ(h->eTeam, -1);
    EXPECT_STREQ(h->zViewModel, "005_01_1");
    // 1073741824 is 2 to the power 30, which a float and a double both hold exactly, so an exact
    // comparison works here.
    EXPECT_EQ(h->vDistanceToGround, 1073741824.0);
    EXPECT_EQ(h->vDistanceToRoof, 1073741824.0);
    EXPECT_EQ(h->nLastDrawTick, -1);
    EXPECT_EQ(h->nNextHitTick, -1);
    EXPECT_EQ(h->nNextGunShotMissTick, -1);
    EXPECT_EQ(h->isGroundCollision, 1);
    // The sum stands for four separate checks. On a failure it shows how many flags are set, not
    // which one.
    EXPECT_EQ(h->isObjectCollision + h->isRoofCollision + h->isHumanCollision + h->isDisableCollision, 0);
    EXPECT_EQ(h->nCollisionSides, 15);
    EXPECT_FLOAT_EQ(h->vStepHeight, 819.2f);
    EXPECT_EQ(h->Damage.eLastZone, -1);
    EXPECT_TRUE(DynCubeObj_IsRegistered(&h->tBoneDynCubeObj.tModelObj.tDynCubeObj));
    EXPECT_TRUE(QTaskList_Find(Human_GetHumanList(), T(h), nullptr));
    EXPECT_NE(h->ptShadow, nullptr);
}

TEST_F(HumanTest, AMultiplayerBodyIsDeadAndOutOfTheWorldUntilItIsRegistered) {
    // The mode has to be set before the body is made, because the creation defaults checked below
    // depend on it.
    Game_SetGameMode(GAME_GAMEMODE_MULTIPLAYER);
    Human* h = NewHuman();
    EXPECT_EQ(h->isDead, 1);
    EXPECT_EQ(h->isInWorld, 0);
    EXPECT_FALSE(DynCubeObj_IsRegistered(&h->tBoneDynCubeObj.tModelObj.tDynCubeObj));
    DynCubeObjRegisterContext tRegister{0, World_ptCurrentWorld, 2};
    QTask_TriggerQTaskEvent(T(h), DynCubeObj_GetRegisterEvent(), &tRegister);
    EXPECT_EQ(h->isInWorld, 1);
    EXPECT_TRUE(QTaskList_Find(Human_GetHumanList(), T(h), nullptr));
    // Removal takes the body out of the list of humans but does not delete the task: h is still
    // read afterwards. Being in the list follows the world, not the lifetime of the task.
    DynCubeObjRemoveContext tRemove{World_ptCurrentWorld};
    QTask_TriggerQTaskEvent(T(h), DynCubeObj_GetRemoveEvent(), &tRemove);
    EXPECT_EQ(h->isInWorld, 0);
    EXPECT_FALSE(QTaskList_Find(Human_GetHumanList(), T(h), nullptr));
}

TEST_F(HumanTest, ALevelFileSetsTheParametersAndTheScriptsReadTheHuman) {
    // After the id, the type and an empty string come the position (4096, 8192, 0), the angle, the
    // model name and the team.
    Run({"Human"}, "Task_New(7, \"Human\", \"\", 4096, 8192, 0, 1.5707964, \"nosuchmodel\", 1, \"\");\n");
    Human* h = Human_From(LevelQTaskID_GetTask(7));
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->eTeam, 1);
    EXPECT_FLOAT_EQ(h->vGamma, 1.5707964f);
    // Turned a quarter about the vertical: forward (the second column) points along -x.
    EXPECT_NEAR(Human_GetOrientation(h)->avM[1], -1.0f, 1e-6f);
    EXPECT_EQ(Human_GetPosition(h)->vY, 8192.0);
    // Each slot of the history must start at the spawn point. The position is away from the origin
    // so that a slot left at zero shows up.
    for (const Vector3d& p : h->atPositionHistory) {
        EXPECT_EQ(p.vX, 4096.0);
        EXPECT_EQ(p.vY, 8192.0);
    }
    EXPECT_EQ(Script_EvaluateInt("Human_7.eTeam"), 1);
    EXPECT_EQ(Script_EvaluateInt("Human_7.isDead"), 0);
    // The fields are written directly and no tick follows, so the script symbols must read the
    // live fields and not a copy taken at creation.
    h->isDead = 1;
    h->nSpotted = 3;
    EXPECT_EQ(Script_EvaluateInt("Human_7.isDead"), 1);
    EXPECT_EQ(Script_EvaluateInt("Human_7.nSpotted"), 3);
    // Its model does not load: it is gone after one tick, and so are its symbols.
    Tick();
    // From here h points to a deleted task, so the checks go through the id and the list.
    EXPECT_EQ(LevelQTaskID_GetTask(7), nullptr);
    EXPECT_EQ(Human_GetHumanList()->nCount, 0);
}

TEST_F(HumanTest, ASaveGameBringsTheBodyBack) {
    Run({"Human"}, "Task_New(7, \"Human\", \"\", 4096, 0, 0, 0, \"\", 0, \"\");\n");
    Human* h = Human_From(LevelQTaskID_GetTask(7));
    ASSERT_NE(h, nullptr);
    h->Damage.vTotal = 0.75f;
    h->avChannel[62] = 0.5f;
    // Bits 1 and 17 are set, so a save that kept 16 bits would bring back 2 and fail.
    h->State.bStateSignal = 0x20002;
    h->State.atStateSequenceWork[19].nCountdown = 9;
    h->nKills = 4;
    h->isDead = 1;
    h->tGroundRelativePos = Vector3d{1, 2, 3};
    Serialize_Serialize("LOCAL:save.qsc", ptRoot);
    // The saved fields are overwritten so that the values checked below can come only from the
    // file. A load that did nothing would otherwise pass.
    h->Damage.vTotal = 0.0f;
    h->avChannel[62] = 0.0f;
    h->State.bStateSignal = 0;
    h->State.atStateSequenceWork[19].nCountdown = 0;
    h->nKills = 0;
    h->isDead = 0;
    h->tGroundRelativePos = Vector3d{0, 0, 0};
    ASSERT_EQ(Serialize_DeSerialize("LOCAL:save.qsc", ptRoot), 1) << Serialize_GetLastError();
    // Looked up again by its id, since the pointer from before the load need not still be the
    // body.
    h = Human_From(LevelQTaskID_GetTask(7));
    ASSERT_NE(h, nullptr);
    EXPECT_FLOAT_EQ(h->Damage.vTotal, 0.75f);
    EXPECT_FLOAT_EQ(h->avChannel[62], 0.5f);
    EXPECT_EQ(h->State.bStateSignal, 0x20002);
    EXPECT_EQ(h->State.atStateSequenceWork[19].nCountdown, 9);
    EXPECT_EQ(h->nKills, 4);
    EXPECT_EQ(h->isDead, 1);
    EXPECT_EQ(h->tGroundRelativePos.vZ, 3.0);
}

TEST_F(HumanTest, KillsCountOtherTeamsAndHitsCountAnythingButTheOwnTeam) {
    Human* ptShooter = NewHuman();
    Human* ptFriend = NewHuman();
    Human* ptFoe = NewHuman();
    ptShooter->eTeam = ptFriend->eTeam = 0;
    ptFoe->eTeam = 1;
    // A plain task that is not a Human and so has no team: killing it adds no kill, but hitting it
    // adds a hit.
    QTask* ptThing = QTask_New(ptRoot, QTask_GetBaseType(), nullptr, __FILE__, __LINE__);
    struct {
        uint16 eEvent;
        QTask* ptVictim;
        // Running totals, as the counters are not reset between rows: kills go 0, 1, 1 and stay at
        // 1, hits stay at 0 until the last two rows make them 1 and 2. Reordering the rows changes
        // the expected numbers.
        int32 nKills, nHits;
    } atCases[] = {
        {Human_GetKilledByYouEvent(), T(ptFriend), 0, 0}, {Human_GetKilledByYouEvent(), T(ptFoe), 1, 0},
        {Human_GetKilledByYouEvent(), ptThing, 1, 0},     {Human_GetHitByYouEvent(), T(ptFriend), 1, 0},
        {Human_GetHitByYouEvent(), T(ptFoe), 1, 1},       {Human_GetHitByYouEvent(), ptThing, 1, 2},
    };
    for (auto& c : atCases) {
        QTask* apData[1] = {c.ptVictim};
        // The event goes to the shooter, and the victim travels as the first entry of the data.
        QTask_TriggerQTaskEvent(T(ptShooter), c.eEvent, apData);
        EXPECT_EQ(ptShooter->nKills, c.nKills);
        EXPECT_EQ(ptShooter->nHits, c.nHits);
    }
}

TEST_F(HumanTest, AreaCriteriaCountTheHumansInsideByTeam) {
    struct {
        double x;
        int32 eTeam;
        uint8 isDead, isInWorld;
    } atHumans[] = {{0, 0, 0, 1}, {1000, 1, 0, 1}, {-1000, 1, 1, 1}, {2000, 2, 0, 1}, {0, 1, 0, 0}, {40960, 1, 0, 1}};
    for (auto& a : atHumans) {
        Human* h = NewHuman();
        h->tBoneDynCubeObj.tModelObj.tDynCubeObj.tQObj.tPosition = Vector3d{a.x, 0, 0};
        h->eTeam = a.eTeam;
        h->isDead = a.isDead;
        // Set by hand and not through the remove event, so the fifth human stays in the list of
        // humans although it is out of the world.
        h->isInWorld = a.isInWorld;
    }
    // A dead human with a brain is not counted by team; a team's count does not ask whether the
    // human is in the world, the count of every human does.
    reinterpret_cast<Human*>(Human_GetHumanList()->aptQTask[2])->ptHumanAI = ptRoot;
    // Areas of 2 m around the origin with the criteria of a level's expression.
    const struct {
        // The human at 40960 is 10 m off and outside. CRITERIA_HUMAN takes the first four, the
        // dead one included, and leaves out the fifth, which is not in the world. Team 1 has the
        // second and the fifth, making 2; team 0 adds the first, making 3.
        const char* zCriteria;
        int32 nActive;
    } atAreas[] = {{"CRITERIA_HUMAN", 4}, {"CRITERIA_HUMAN0 | CRITERIA_HUMAN1", 3}, {"CRITERIA_HUMAN1", 2}, {"CRITERIA_HUMAN7", 0}};
    for (auto& c : atAreas) {
        AreaActivate* A = reinterpret_cast<AreaActivate*>(
            QTask_New(ptLevel, AreaActivate_GetTaskType(), nullptr, __FILE__, __LINE__));
        for (float& v : A->avDimensions) v = 8192.0f;
        // The event has to follow the change of the dimensions, so that the area works out its
        // internal data from the new size.
        QTask_TriggerQTaskEvent(&A->tQTask, TaskParams_GetUpdateInternalDataEvent(), nullptr);
        A->nCriteriaMask = (uint32)Script_EvaluateInt(c.zCriteria);
        // The last row expects 0, which an empty mask could give as well, so the expression must
        // first prove to name real criteria.
        ASSERT_NE(A->nCriteriaMask, 0u) << c.zCriteria;
        // Only the area is run, not a whole tick, so the humans keep the positions and flags set
        // above.
        QTask_TriggerQTaskEventNoContext(&A->tQTask, QTASK_EVENT_RUN);
        EXPECT_EQ(AreaActivate_GetActive(A), c.nActive) << c.zCriteria;
    }
}

TEST_F(HumanTest, AmmunitionLimitsClampTheCount) {
    const struct {
        // A limit of -1 means no limit and returns even a count of -1 unchanged. Any other limit
        // here clamps the count to 0..limit: 45 under 30 gives 30, and -1 gives 0.
        int32 nLimit, nCount, nResult;
    } atCases[] = {{-1, 45, 45}, {-1, -1, -1}, {30, 45, 30}, {30, -1, 0}, {30, 12, 12}, {0, 5, 0}};
    // The call takes the count first, while the table lists the limit first.
    for (auto& c : atCases) EXPECT_EQ(Human_ApplyAmmoLimit(c.nCount, c.nLimit), c.nResult) << c.nLimit << " " << c.nCount;
}

TEST_F(HumanTest, TheListOfHumansAndTheFollowCameraTableTakeMoreThan128) {
    std::vector<Human*> aptHumans;
    for (int32 i = 0; i < 200; i++) aptHumans.push_back(NewHuman());
    EXPECT_EQ(Human_GetHumanList()->nCount, 200);
    EXPECT_EQ(Human_GetFollowCameraCount(), 200);
    // Index 128 is the first one past 128 entries. Slots are handed out in order of creation, so
    // it holds the human made at that index.
    EXPECT_EQ(Human_GetFollowCameraHuman(128), T(aptHumans[128]));
    // A freed slot is taken again before the table grows.
    QTask_Delete(T(aptHumans[5]));
    EXPECT_EQ(Human_GetHumanList()->nCount, 199);
    // Deleting leaves a null hole and the later humans keep their indices, so whoever walks the
    // table must expect null entries.
    EXPECT_EQ(Human_GetFollowCameraHuman(5), nullptr);
    Human* h = NewHuman();
    EXPECT_EQ(Human_GetFollowCameraHuman(5), T(h));
    // This is the size of the table, holes included, and not the number of living humans: it is
    // 200 because the new human filled slot 5.
    EXPECT_EQ(Human_GetFollowCameraCount(), 200);
    QTask_DeleteChildren(ptRoot);
    EXPECT_EQ(Human_GetHumanList()->nCount, 0);
}

TEST_F(HumanTest, TheGameAsksThroughItsSlots) {
    Human* h = NewHuman();
    EXPECT_EQ(Game_GetHumanType(), Human_GetTaskType());
    const GameSlots* ptSlots = Game_GetSlots();
    ASSERT_NE(ptSlots->pfIsHumanDead, nullptr);
    EXPECT_EQ(ptSlots->pfIsHumanDead(T(h)), 0);
    h->isDead = 1;
    EXPECT_EQ(ptSlots->pfIsHumanDead(T(h)), 1);
    // A task that is not a Human answers 0, so callers may ask about other tasks too.
    EXPECT_EQ(ptSlots->pfIsHumanDead(ptRoot), 0);
    ASSERT_NE(ptSlots->pfGetHumanUpdateAfterCarryoverEvent, nullptr);
    EXPECT_EQ(ptSlots->pfGetHumanUpdateAfterCarryoverEvent(), Human_GetUpdateAfterCarryoverEvent());
}

TEST_F(HumanTest, ADeadBodyAtRestGetsItsBloodPoolOnce) {
    ConfigProfile* ptProfile = Config_GetActiveProfile();
    ASSERT_NE(ptProfile, nullptr);
    ptProfile->isBlood = 1;
    Human* h = NewHuman();
    // The value 1 merely passes for a loaded model, since a human without one is gone after a
    // tick. Nothing may follow this pointer.
    h->tBoneDynCubeObj.tModelObj.ptModel = reinterpret_cast<LODVirModel*>(1);  // counts as loaded
    h->isDead = 1;
    Tick();
    // Being dead is not enough: the pool waits for isBodyAtRest.
    EXPECT_EQ(h->isBloodPoolDone, 0);
    h->isBodyAtRest = 1;
    Tick();
    EXPECT_EQ(h->isBloodPoolDone, 1);
    EXPECT_EQ(h->isShadow, 1);
    EXPECT_EQ(h->nTime, 2);
    // The made-up pointer is cleared before the human is torn down, so that no cleanup treats it
    // as a real model.
    h->tBoneDynCubeObj.tModelObj.ptModel = nullptr;
}

}  // namespace
