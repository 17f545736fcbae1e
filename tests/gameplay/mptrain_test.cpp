// The multiplayer map's train in the built content: a locomotive with its two wagons on the rail
// across the map, driven by its AnimTask's steady thrust, runs along the rail with its wagons
// coupled behind it, its running loop (the one of a train with wagons) sounding.
#include <cmath>

#include "app/levelqtaskid.h"
#include "gameplay/mpmap_fixture.h"
#include "gameplay/objects/vehicles/train.h"
#include "render/mtp.h"
#include "sound/sounddefs.h"
#include "sound/soundsys.h"
#include "world/modelobj.h"
#include "world/splineobj.h"

namespace {

class MPTrain : public MPMap {
protected:
    static const Vector3d& At(Train* t) { return t->tVehicle.tPhysics.tRigid.tModelObj.tDynCubeObj.tQObj.tPosition; }
};

TEST_F(MPTrain, TheTrainRunsAlongItsRailWithItsWagonsAndItsLoop) {
    ASSERT_TRUE(IsLevelLoaded());
    Train* L = reinterpret_cast<Train*>(LevelQTaskID_GetTask(241));
    ASSERT_NE(L, nullptr);
    ASSERT_EQ(QTask_GetType(reinterpret_cast<QTask*>(L)), Train_GetTaskType());
    EXPECT_EQ(L->nWagons, 2);
    EXPECT_EQ(L->tVehicle.tPhysics.tRigid.tModelObj.ptModel, MTP_GetVirModel("trainloco"));
    EXPECT_NEAR(L->vLength, 10.0f * 4096.0f, 1.0f) << "the locomotive's points 0 and 1";
    ASSERT_GT(SplineObj_GetTotalLength(240), 150.0f * 4096.0f) << "the rail across the map";
    Train* w[2] = {reinterpret_cast<Train*>(LevelQTaskID_GetTask(242)), reinterpret_cast<Train*>(LevelQTaskID_GetTask(243))};
    for (Train* t : w) {
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(QTask_GetParent(reinterpret_cast<QTask*>(t)), reinterpret_cast<QTask*>(L));
        EXPECT_NEAR(t->vLength, 8.0f * 4096.0f, 1.0f);
    }

    RunTwoSeconds();
    const float vPos0 = L->vPos;
    const Vector3d tAt0 = At(L);
    RunTwoSeconds();
    // 20 km/h at the thrust of 0.5 on a top speed of 40: 11 m in two seconds once up to speed.
    EXPECT_GT(L->vPos - vPos0, 5.0f * 4096.0f) << "it runs along the rail";
    EXPECT_GT(std::hypot(At(L).vX - tAt0.vX, At(L).vY - tAt0.vY), 5.0 * 4096.0) << "and moves in the world";
    // The wagons stay coupled: each a car's length behind the one before it.
    const double d1 = std::sqrt(std::pow(At(w[0]).vX - At(L).vX, 2) + std::pow(At(w[0]).vY - At(L).vY, 2) +
                                std::pow(At(w[0]).vZ - At(L).vZ, 2));
    const double d2 = std::sqrt(std::pow(At(w[1]).vX - At(w[0]).vX, 2) + std::pow(At(w[1]).vY - At(w[0]).vY, 2) +
                                std::pow(At(w[1]).vZ - At(w[0]).vZ, 2));
    EXPECT_NEAR(d1, 10.0 * 4096.0, 1.5 * 4096.0);
    EXPECT_NEAR(d2, 8.0 * 4096.0, 1.5 * 4096.0);
    QTask* ptSound = static_cast<QTask*>(QReference_GetObjectOrNull(L->ptSoundRef));
    ASSERT_NE(ptSound, nullptr) << "the running loop";
    EXPECT_STREQ(reinterpret_cast<SoundDefSound*>(ptSound)->zName, "train_loop_1") << "a train with wagons";
    EXPECT_NE(SoundSys_FindDef("train_loop_2"), nullptr) << "the loop of one alone";
}

}  // namespace
