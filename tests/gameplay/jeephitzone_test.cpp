// The demo's jeep in the built content carries its hit zone over the engine: a marker with its
// two damage values, which collision queries pass through.
#include "app/levelqtaskid.h"
#include "game/demolevel_fixture.h"
#include "gameplay/objects/vehicles/car.h"
#include "gameplay/objects/vehicles/vehiclezones.h"
#include "world/modelobj.h"

namespace {

using DemoJeepHitZone = DemoLevel;

TEST_F(DemoJeepHitZone, TheJeepCarriesItsHitZoneOverItsEngine) {
    ASSERT_TRUE(IsLevelLoaded());
    QTask* ptCar = LevelQTaskID_GetTask(240);
    ASSERT_NE(ptCar, nullptr);
    ASSERT_TRUE(QTask_IsQTaskTypeDerived(QTask_GetType(ptCar), ModelObj_GetType()));
    QTask* c = reinterpret_cast<ModelObj*>(ptCar)->ptMagicObjContainer;
    ASSERT_NE(c, nullptr);
    QTask* z = QTask_GetFirstChildOfType(c, HitZone_GetTaskType());
    ASSERT_NE(z, nullptr) << "the hit zone over the engine";
    EXPECT_EQ(QTask_GetNextSiblingOfType(z, HitZone_GetTaskType()), nullptr);
    const HitZone* h = reinterpret_cast<const HitZone*>(z);
    ASSERT_NE(h->ptParameters, nullptr);
    EXPECT_FLOAT_EQ(h->ptParameters->vMaxDamage, 5.0f);
    EXPECT_FLOAT_EQ(h->ptParameters->vSmokeDamageLevel, 2.0f);
}

}  // namespace
