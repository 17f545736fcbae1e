// The multiplayer map's ground in the built content: the tower, its spawn points and its belt stand
// on the level floor round the middle of the map, not under the hills, and so does the rifle lying
// between the attackers' first area and the tower.
#include <cmath>

#include "app/levelqtaskid.h"
#include "environment/terrainquery.h"
#include "gameplay/mpmap_fixture.h"
#include "gameplay/objects/mission/spawnarea.h"
#include "gameplay/weapons/pickups/gunpickup.h"

namespace {

class MPGround : public MPMap {};

constexpr double kMetre = 4096.0;

TEST_F(MPGround, EverySpawnPointAndTheTowerStandOnTheGround) {
    ASSERT_TRUE(IsLevelLoaded());
    int32 nPoints = 0;
    for (int32 nId = 320; nId <= 337; nId++) {
        QTask* q = LevelQTaskID_GetTask(nId);
        ASSERT_NE(q, nullptr) << "spawn point " << nId;
        ASSERT_EQ(QTask_GetType(q), SpawnPoint_GetTaskType()) << nId;
        float vGamma = 0.0f;
        Vector3d t{};
        SpawnPoint_GetPosition(reinterpret_cast<SpawnPoint*>(q), &vGamma, &t);
        double vGround = 0.0;
        Terrain_GetHeightAt(&vGround, t.vX, t.vY);
        EXPECT_NEAR(t.vZ, vGround, 0.5 * kMetre) << "spawn point " << nId << " at " << t.vX / kMetre << ", "
                                                 << t.vY / kMetre;
        nPoints++;
    }
    EXPECT_EQ(nPoints, 18);
    // The rifle lying on the open ground north of the attackers' first area.
    GunPickup* ptRifle = GunPickup_From(LevelQTaskID_GetTask(610));
    ASSERT_NE(ptRifle, nullptr);
    double vRifleGround = 1.0;
    Terrain_GetHeightAt(&vRifleGround, ptRifle->Position.vX, ptRifle->Position.vY);
    EXPECT_NEAR(ptRifle->Position.vZ, vRifleGround, 0.5 * kMetre);
    // The tower's foot (the map's middle) and the belt's.
    for (const auto& at : {std::pair<double, double>{0.0, 0.0}, {6.0, -6.0}}) {
        double vGround = 1.0;
        Terrain_GetHeightAt(&vGround, at.first * kMetre, at.second * kMetre);
        EXPECT_NEAR(vGround, 0.0, 0.1 * kMetre) << at.first << ", " << at.second;
    }
}

}  // namespace
