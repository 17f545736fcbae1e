// The multiplayer map's radar dish in the built content: a mast on the tower's north wall whose
// model point holds the dish, turning about the vertical once every ten seconds, and the crate the
// map's belt carries.
#include <cmath>

#include "app/levelqtaskid.h"
#include "gameplay/mpmap_fixture.h"
#include "gameplay/objects/machinery/rotatingobject.h"
#include "render/mtp.h"
#include "world/editrigidobj.h"
#include "world/modelobj.h"

namespace {

class MPRadar : public MPMap {};

constexpr int32 kMast = 261, kCrate = 262;

RadarDish* DishOf(EditRigidObj* ptMast) {
    QTask* q = ptMast->tInterior.tRigid.tModelObj.ptMagicObjContainer;
    for (q = q ? QTask_GetFirstChild(q) : nullptr; q; q = QTask_GetNextSibling(q))
        if (QTask_GetType(q) == RadarDish_GetTaskType()) return reinterpret_cast<RadarDish*>(q);
    return nullptr;
}

TEST_F(MPRadar, TheDishOnTheTowerTurnsOnceInTenSeconds) {
    ASSERT_TRUE(IsLevelLoaded());
    EditRigidObj* ptMast = reinterpret_cast<EditRigidObj*>(LevelQTaskID_GetTask(kMast));
    ASSERT_NE(ptMast, nullptr);
    EXPECT_EQ(ptMast->tInterior.tRigid.tModelObj.ptModel, MTP_GetVirModel("radarmast"));
    RadarDish* d = DishOf(ptMast);
    ASSERT_NE(d, nullptr) << "no dish at the mast's point";
    EXPECT_EQ(d->tMagic.tRigid.tModelObj.ptModel, MTP_GetVirModel("radardish"));
    EXPECT_FLOAT_EQ(d->tParameters.vSpeed, 36.0f);
    // At the top of the mast, 8 m up on the tower's wall and 1.5 m above it.
    EXPECT_NEAR(d->tMagic.tRigid.tModelObj.tDynCubeObj.tQObj.tPosition.vZ, 9.5 * 4096.0, 64.0);
    const float vBefore = d->vAngle;
    RunTwoSeconds();  // about 60 ticks (the clock makes up what the frames lag), 1.2 degrees each
    const float vTurned = std::fmod(d->vAngle - vBefore + 360.0f, 360.0f);
    const float vTicks = std::round(vTurned / 1.2f);
    EXPECT_NEAR(vTurned, vTicks * 1.2f, 0.01f);
    EXPECT_GE(vTicks, 55.0f);
    EXPECT_LE(vTicks, 75.0f);

    QTask* ptCrate = LevelQTaskID_GetTask(kCrate);
    ASSERT_NE(ptCrate, nullptr);
    EXPECT_EQ(reinterpret_cast<EditRigidObj*>(ptCrate)->tInterior.tRigid.tModelObj.ptModel, MTP_GetVirModel("crate"));
}

}  // namespace
