// The demo mission's jeep as the content build makes it: its physics type (four wheels on springs,
// the front two steered, the rear two driven, three explosion points and a wreck), a wheel and a
// door on each of its magic points, its engine loop playing, and its driver under it taking it
// along the round's first road leg.
#include "gameplay/demoflow_fixture.h"

#include <cmath>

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
    EXPECT_EQ(c->nDrivenWheels, 2);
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

}  // namespace
