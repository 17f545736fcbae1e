// The demo mission's three oil barrels beside the house, as the content build makes them: each a
// loose physics object with a physics type of its own, standing upright where it was placed, at
// rest on the ground.
#include <cmath>

#include "app/levelqtaskid.h"
#include "gameplay/demoflow_fixture.h"
#include "gameplay/objects/vehicles/physicsobjects.h"
#include "world/physics/physicsobjtype.h"

namespace {

class DemoBarrels : public DemoFlow {};

TEST_F(DemoBarrels, TheBarrelsStandAtRestBesideTheHouseEachWithItsType) {
    ASSERT_TRUE(IsLevelLoaded());
    const struct {
        int32 nId;
        const char* zModel;
        float vMass;
    } at[] = {{248, "oilbarrel1", 180.0f}, {249, "oilbarrel2", 180.0f}, {250, "oilbarrel3", 40.0f}};
    Vector3d atStart[3];
    for (int32 i = 0; i < 3; i++) {
        QTask* p = LevelQTaskID_GetTask(at[i].nId);
        ASSERT_NE(p, nullptr) << at[i].nId;
        ASSERT_EQ(QTask_GetType(p), GenericPhysicsObj_GetTaskType());
        GenericPhysicsObj* g = reinterpret_cast<GenericPhysicsObj*>(p);
        ASSERT_EQ(g->tPhysics.ptPhysicsType, PhysicsObjType_Find(at[i].zModel)) << "a type of its own";
        EXPECT_FLOAT_EQ(g->tPhysics.tBody.vMass, at[i].vMass);
        atStart[i] = g->tPhysics.tRigid.tModelObj.tDynCubeObj.tQObj.tPosition;
    }
    RunTicks(LevelFlow_Get(), 90);
    for (int32 i = 0; i < 3; i++) {
        GenericPhysicsObj* g = reinterpret_cast<GenericPhysicsObj*>(LevelQTaskID_GetTask(at[i].nId));
        const Vector3d& p = g->tPhysics.tRigid.tModelObj.tDynCubeObj.tQObj.tPosition;
        EXPECT_LT(std::hypot(p.vX - atStart[i].vX, p.vY - atStart[i].vY), 0.2 * 4096.0) << at[i].zModel << " stays";
        EXPECT_NEAR(p.vZ, atStart[i].vZ, 0.3 * 4096.0) << at[i].zModel << " on the ground";
        EXPECT_GT(g->tPhysics.tRigid.tModelObj.tOrientation.avM[8], 0.95f) << at[i].zModel << " upright";
        EXPECT_LT(g->tPhysics.tBody.vSpeed, 2.0f) << at[i].zModel << " at rest";
    }
}

}  // namespace
