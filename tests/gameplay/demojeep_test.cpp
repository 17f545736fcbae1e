// The demo mission's jeep as the content build makes it: its physics type (four wheels on springs,
// the front two steered and all four driven, three explosion points and a wreck), a wheel and a
// door on each of its magic points, its engine loop playing (and playing again when it has gone),
// its driver under it taking it round the road past each corner, and its wreck coming back from a
// save.
#include "gameplay/demoflow_fixture.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

#include "game/savegame.h"
#include "gameplay/objects/vehicles/car.h"
#include "gameplay/objects/vehicles/carai.h"
#include "gameplay/objects/vehicles/carparts.h"
#include "world/physics/physicsobjtype.h"

namespace {

class DemoJeep : public DemoFlow {};

int32 CountParts(QTask* ptContainer, uint16 eType) {
    int32 n = 0;
    for (QTask* p = ptContainer ? QTask_GetFirstChildOfType(ptContainer, eType) : nullptr; p;
         p = QTask_GetNextSiblingOfType(p, eType))
        n++;
    return n;
}

TEST_F(DemoJeep, TheJeepHasItsPartsAndItsDriverTakesItAlongTheRoad) {
    ASSERT_TRUE(IsLevelLoaded());
    QTask* ptTask = LevelQTaskID_GetTask(240);
    ASSERT_NE(ptTask, nullptr);
    ASSERT_EQ(QTask_GetType(ptTask), Car_GetTaskType());
    Car* c = reinterpret_cast<Car*>(ptTask);
    const CarPhysicsType* t = Car_GetPhysicsType(c);
    ASSERT_NE(t, nullptr) << "the jeep's physics type";
    EXPECT_EQ(t->nWheels, 4);
    EXPECT_EQ(c->nSteeredWheels, 2);
    EXPECT_EQ(c->nDrivenWheels, 4);
    EXPECT_EQ(t->nExplosionPoints, 3);
    EXPECT_STREQ(t->zDestroyedModel, "jeepwreck");
    EXPECT_NEAR(c->tVehicle.tPhysics.ptPhysicsType->vValue2, 1500.0f, 0.5f);
    QTask* ptParts = c->tVehicle.tPhysics.tRigid.tModelObj.ptMagicObjContainer;
    EXPECT_EQ(CountParts(ptParts, Wheel_GetTaskType()), 4);
    EXPECT_EQ(CountParts(ptParts, CarDoor_GetTaskType()), 2);
    ASSERT_NE(QTask_GetFirstChildOfType(ptTask, CarAI_GetTaskType()), nullptr) << "the driver";

    LevelFlow* ptFlow = LevelFlow_Get();
    ASSERT_NE(ptFlow, nullptr);
    const Vector3d tStart = c->tVehicle.tPhysics.tRigid.tModelObj.tDynCubeObj.tQObj.tPosition;
    RunTicks(ptFlow, 150);
    EXPECT_NE(c->ptEngineSoundRef, nullptr) << "the engine loop";
    const Vector3d& tNow = c->tVehicle.tPhysics.tRigid.tModelObj.tDynCubeObj.tQObj.tPosition;
    // The first leg runs east: in 5 s the jeep has gone some metres that way, and it still stands
    // on its wheels, its up axis within 30 degrees of the world's.
    EXPECT_GT((tNow.vX - tStart.vX) / 4096.0, 3.0);
    EXPECT_GT(c->tVehicle.tPhysics.tRigid.tModelObj.tOrientation.avM[8], std::cos(30.0 * M_PI / 180.0));
}

// The round's corners (metres), in the order the driver takes them from its start at the first.
const double kCorner[4][2] = {{-24.0, -12.0}, {24.0, -12.0}, {24.0, 12.0}, {-24.0, 12.0}};

// Two whole rounds in 80 s: every corner passed within 6 m, in order, and the jeep never more than
// 8 m off the road's rectangle. The track is logged (every second) when it goes wrong.
TEST_F(DemoJeep, TheJeepKeepsItsRoundPassingEachCornerInTurn) {
    ASSERT_TRUE(IsLevelLoaded());
    Car* c = reinterpret_cast<Car*>(LevelQTaskID_GetTask(240));
    ASSERT_NE(c, nullptr);
    LevelFlow* ptFlow = LevelFlow_Get();
    ASSERT_NE(ptFlow, nullptr);
    std::string zTrack;
    int32 nNext = 1, nPassed = 0;
    double vStray = 0.0;
    for (int32 t = 0; t < 2400 && nPassed < 8; t += 10) {
        RunTicks(ptFlow, 10);
        const Vector3d& p = c->tVehicle.tPhysics.tRigid.tModelObj.tDynCubeObj.tQObj.tPosition;
        const double x = p.vX / 4096.0, y = p.vY / 4096.0;
        if (t % 30 == 0) zTrack += "\n  tick " + std::to_string(t) + ": " + std::to_string(x) + ", " + std::to_string(y);
        vStray = std::max(vStray, std::max(std::fabs(x) - 24.0, std::fabs(y) - 12.0));
        if (std::hypot(x - kCorner[nNext][0], y - kCorner[nNext][1]) < 6.0) {
            nNext = (nNext + 1) % 4;
            nPassed++;
        }
    }
    EXPECT_EQ(nPassed, 8) << "corners passed in turn; the track:" << zTrack;
    EXPECT_LT(vStray, 8.0) << "metres off the round; the track:" << zTrack;
    EXPECT_GT(c->tVehicle.tPhysics.tRigid.tModelObj.tOrientation.avM[8], std::cos(30.0 * M_PI / 180.0)) << "upright";
}

// The jeep has no "Play sound" expression: when its engine loop has gone, the next tick plays it
// again.
TEST_F(DemoJeep, AnEmptyPlaySoundRestartsTheEngineLoop) {
    ASSERT_TRUE(IsLevelLoaded());
    Car* c = reinterpret_cast<Car*>(LevelQTaskID_GetTask(240));
    ASSERT_NE(c, nullptr);
    LevelFlow* ptFlow = LevelFlow_Get();
    RunTicks(ptFlow, 5);
    ASSERT_NE(QReference_GetObjectOrNull(c->ptEngineSoundRef), nullptr) << "the engine loop";
    QTaskRef_DeleteTask(&c->ptEngineSoundRef);
    ASSERT_EQ(QReference_GetObjectOrNull(c->ptEngineSoundRef), nullptr);
    RunTicks(ptFlow, 2);
    QTask* ptSound = static_cast<QTask*>(QReference_GetObjectOrNull(c->ptEngineSoundRef));
    ASSERT_NE(ptSound, nullptr) << "played again";
    EXPECT_EQ(QTask_GetParent(ptSound), reinterpret_cast<QTask*>(c)) << "under the car";
}

// A jeep blown up before the game is saved comes back from the save as its wreck: exploded, the
// wreck standing, no engine loop.
TEST_F(DemoJeep, AnExplodedJeepIsLoadedFromASaveAsItsWreck) {
    ASSERT_TRUE(IsLevelLoaded());
    Car* c = reinterpret_cast<Car*>(LevelQTaskID_GetTask(240));
    ASSERT_NE(c, nullptr);
    LevelFlow* ptFlow = LevelFlow_Get();
    RunTicks(ptFlow, 5);
    c->isDestroyed = 1;
    RunTicks(ptFlow, 40);
    ASSERT_EQ(c->isExploded, 1);
    ASSERT_NE(QReference_GetObjectOrNull(c->ptWreckRef), nullptr) << "the wreck";
    std::filesystem::create_directories("savegames");
    char zFile[64];
    SaveGame_MakeSlotFileName(zFile, sizeof(zFile), Game_GetMission(), 0);
    Game_SaveGame(0);
    ASSERT_TRUE(std::filesystem::exists(zFile)) << zFile;
    ASSERT_TRUE(Game_LoadGame(0));
    RunTicks(LevelFlow_Get(), 5);
    c = reinterpret_cast<Car*>(LevelQTaskID_GetTask(240));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->isExploded, 1);
    EXPECT_NE(QReference_GetObjectOrNull(c->ptWreckRef), nullptr) << "the wreck again";
    EXPECT_EQ(QReference_GetObjectOrNull(c->ptEngineSoundRef), nullptr) << "no engine";
}

}  // namespace
