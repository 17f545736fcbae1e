// The multiplayer map's AI gun position on the tower's upper floor, in the built content: the post
// and its gun with the barrel model, the machine gun in the gun's handler, switched on by its
// expression, looking out from the barrel's muzzle, and at rest while nobody is in sight.
#include <cmath>

#include "app/levelqtaskid.h"
#include "game/data/weapontype.h"
#include "gameplay/ai/guns/aistationarygun.h"
#include "gameplay/mpmap_fixture.h"
#include "gameplay/weapons/handler/weaponhandler.h"
#include "render/mtp.h"
#include "world/modelobj.h"

namespace {

class MPTowerGun : public MPMap {};

TEST_F(MPTowerGun, TheTowerGunStandsReadyWithItsBarrelAndMachineGun) {
    ASSERT_TRUE(IsLevelLoaded());
    QTask* ptHolderTask = LevelQTaskID_GetTask(230);
    AIStationaryGunHolder* h = AIStationaryGunHolder_From(ptHolderTask);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->tInterior.tRigid.tModelObj.ptModel, MTP_GetVirModel("aigunpost"));
    AIStationaryGun* g = AIStationaryGun_From(AIStationaryGunHolder_GetGun(ptHolderTask));
    ASSERT_NE(g, nullptr);
    ASSERT_NE(g->ptBarrel, nullptr);
    EXPECT_EQ(g->ptBarrel->tModelObj.ptModel, MTP_GetVirModel("aigunbarrel"));
    ASSERT_NE(g->ptHandler, nullptr);
    EXPECT_EQ(Weapon_GetActiveWeaponType(g->ptHandler), WeaponType_GetByName("WEAPON_ID_M2HB"));
    // The limits in radians and radians per tick; the block keeps the editor's degrees.
    EXPECT_NEAR(g->tLimits.vMaxGamma, 40.0 * M_PI / 180.0, 1e-5);
    EXPECT_NEAR(g->tLimits.vGammaSpeed, 3.0 * M_PI / 180.0, 1e-6);
    EXPECT_EQ(h->tParams.vMaxGamma, 40.0f);

    RunTwoSeconds();
    EXPECT_EQ(h->isOn, 1);
    EXPECT_EQ(h->nTeam, 1);
    // The eye at the muzzle, 1.3 m ahead of the pivot along the barrel, which looks south.
    Vector3d tMuzzle;
    AIStationaryGun_GetMuzzlePosition(&tMuzzle, &g->tMagic.tRigid.tModelObj.tDynCubeObj.tQObj.tQTask);
    EXPECT_NEAR(h->tView.tEye.vX, tMuzzle.vX, 1.0);
    EXPECT_NEAR(h->tView.tEye.vY, tMuzzle.vY, 1.0);
    EXPECT_NEAR(tMuzzle.vY - g->tMuzzlePosition.vY, -1.3 * 4096.0, 8.0);
    EXPECT_NEAR(g->tAimOrientation.avM[4], -1.0f, 1e-3);
    EXPECT_EQ(g->vAlpha, 0.0f);
    EXPECT_EQ(g->vBeta, 0.0f);
}

}  // namespace
