// The demo mission's mounted gun on the house's roof: its barrel is the machine gun's model, turned
// about the mount's pivot with the muzzle 1.3 m ahead along the barrel, and manned by the player it
// fires, the flash standing at that muzzle; a guard who mans it and leaves it sets it free, and one
// saved at it stands free of it when the game loads.
#include "gameplay/demoflow_fixture.h"

#include <cmath>
#include <filesystem>

#include "game/data/weapontype.h"
#include "game/gameservices.h"
#include "game/savegame.h"
#include "gameplay/humans/soldier/humansoldier.h"
#include "gameplay/humans/soldier/humansoldierstates.h"
#include "gameplay/weapons/effects/muzzleflash.h"
#include "gameplay/weapons/fire/stationarygun.h"
#include "gameplay/weapons/handler/weaponhandler.h"
#include "render/mtp.h"
#include "world/modelobj.h"
#include "world/rigidmodelobj.h"

namespace {

class DemoRoofGun : public DemoFlow {};

TEST_F(DemoRoofGun, TheRoofGunHasItsBarrelAndFiresFromItsMuzzle) {
    ASSERT_TRUE(IsLevelLoaded());
    QTask* ptGunTask = LevelQTaskID_GetTask(130);
    StationaryGun* g = ptGunTask ? StationaryGun_From(ptGunTask) : nullptr;
    ASSERT_NE(g, nullptr);
    ASSERT_NE(g->ptHandler, nullptr);
    EXPECT_EQ(Weapon_GetActiveWeaponType(g->ptHandler), WeaponType_GetByName("WEAPON_ID_M2HB"));
    ASSERT_NE(g->ptWeaponModel, nullptr) << "the barrel";
    ModelObj* ptBarrel = &g->ptWeaponModel->tModelObj;
    EXPECT_EQ(ptBarrel->ptModel, MTP_GetVirModel("gunmount_m2hb"));

    // The muzzle: 1.3 m (4096 units a metre) from the pivot along the barrel's second axis.
    Vector3d tMuzzle;
    ModelObj_GetPointPosition(ptBarrel, 2, &tMuzzle);
    const float* b = g->tBarrelOrientation.avM;
    const double avAhead[3] = {tMuzzle.vX - g->tBarrelPosition.vX, tMuzzle.vY - g->tBarrelPosition.vY,
                               tMuzzle.vZ - g->tBarrelPosition.vZ};
    EXPECT_NEAR(avAhead[0] * b[1] + avAhead[1] * b[4] + avAhead[2] * b[7], 1.3 * 4096.0, 4.0);
    EXPECT_NEAR(std::sqrt(avAhead[0] * avAhead[0] + avAhead[1] * avAhead[1] + avAhead[2] * avAhead[2]), 1.3 * 4096.0,
                4.0);

    // Manned by the player (his level task id 0), a pull fires a round and the flash stands at the muzzle.
    LevelFlow* ptFlow = LevelFlow_Get();
    ASSERT_NE(ptFlow, nullptr);
    RunTicks(ptFlow, 60);
    StationaryGunActivation tActivation = {LevelQTaskID_GetTask(0), 0};
    ASSERT_NE(tActivation.ptHuman, nullptr);
    QTask_TriggerQTaskEvent(ptGunTask, ObjectEvents_GetEvent(OBJECTEVENT_ACTIVATE), &tActivation);
    EXPECT_EQ(g->ptUser, tActivation.ptHuman);
    Weapon_RequestFire(0, g->ptHandler);
    EXPECT_EQ(g->ptHandler->eStatus, 1) << "a round fired";
    MuzzleFlash* f = reinterpret_cast<MuzzleFlash*>(QTask_GetFirstChildOfType(&g->ptHandler->tQTask, MuzzleFlash_GetTaskType()));
    ASSERT_NE(f, nullptr) << "the shot's flash";
    ModelObj_GetPointPosition(ptBarrel, 2, &tMuzzle);
    const Vector3d& tFlash = f->tPolyList.tObj.tQObj.tPosition;
    EXPECT_NEAR(tFlash.vX, tMuzzle.vX, 1.0);
    EXPECT_NEAR(tFlash.vY, tMuzzle.vY, 1.0);
    EXPECT_NEAR(tFlash.vZ, tMuzzle.vZ, 1.0);
}

TEST_F(DemoRoofGun, AGuardWhoLeavesTheRoofGunSetsItFree) {
    ASSERT_TRUE(IsLevelLoaded());
    QTask* ptGunTask = LevelQTaskID_GetTask(130);
    StationaryGun* g = ptGunTask ? StationaryGun_From(ptGunTask) : nullptr;
    ASSERT_NE(g, nullptr);
    HumanSoldier* s = HumanSoldier_From(LevelQTaskID_GetTask(150));
    ASSERT_NE(s, nullptr);
    Human* h = &s->tHuman;
    StationaryGunActivation tActivation = {LevelQTaskID_GetTask(150), 0};
    QTask_TriggerQTaskEvent(ptGunTask, ObjectEvents_GetEvent(OBJECTEVENT_ACTIVATE), &tActivation);
    ASSERT_EQ(g->ptUser, tActivation.ptHuman);
    Human_SetUseObject(h, ptGunTask);
    HumanSoldier_SetState(s, HUMANSOLDIER_STATE_STATIONARY_GUN);
    float avChannels[HUMAN_CHANNELS] = {};
    HumanSoldier_Update(s, avChannels);
    EXPECT_EQ(h->State.nStateState, HUMANSOLDIER_STATE_STATIONARY_GUN);
    EXPECT_EQ(g->ptUser, tActivation.ptHuman) << "still manned";
    avChannels[26] = 1.0f;  // the brain's word to leave the gun
    HumanSoldier_Update(s, avChannels);
    EXPECT_NE(h->State.nStateState, HUMANSOLDIER_STATE_STATIONARY_GUN);
    EXPECT_EQ(g->ptUser, nullptr);
    EXPECT_EQ(g->isInUse, 0) << "free for the next user";
    EXPECT_EQ(Human_GetUseObject(h), nullptr);
}


TEST_F(DemoRoofGun, AGuardSavedAtTheRoofGunLeavesItWhenTheGameLoadsAndCanManItAgain) {
    ASSERT_TRUE(IsLevelLoaded());
    QTask* ptGunTask = LevelQTaskID_GetTask(130);
    ASSERT_NE(StationaryGun_From(ptGunTask), nullptr);
    HumanSoldier* s = HumanSoldier_From(LevelQTaskID_GetTask(150));
    ASSERT_NE(s, nullptr);
    StationaryGunActivation tActivation = {LevelQTaskID_GetTask(150), 0};
    QTask_TriggerQTaskEvent(ptGunTask, ObjectEvents_GetEvent(OBJECTEVENT_ACTIVATE), &tActivation);
    Human_SetUseObject(&s->tHuman, ptGunTask);
    HumanSoldier_SetState(s, HUMANSOLDIER_STATE_STATIONARY_GUN);
    float avChannels[HUMAN_CHANNELS] = {};
    HumanSoldier_Update(s, avChannels);
    ASSERT_EQ(s->tHuman.State.nStateState, HUMANSOLDIER_STATE_STATIONARY_GUN);
    ASSERT_EQ(s->tHuman.ptAttachObject, ptGunTask);
    ASSERT_EQ(s->tHuman.isShadow, 1) << "attached to the gun";
    std::filesystem::create_directory("savegames");
    Game_SaveGame(2);
    ASSERT_EQ(Game_LoadGame(2), 1);

    ptGunTask = LevelQTaskID_GetTask(130);
    StationaryGun* g = StationaryGun_From(ptGunTask);
    ASSERT_NE(g, nullptr);
    s = HumanSoldier_From(LevelQTaskID_GetTask(150));
    ASSERT_NE(s, nullptr);
    Human* h = &s->tHuman;
    EXPECT_NE(h->State.nStateState, HUMANSOLDIER_STATE_STATIONARY_GUN);
    EXPECT_EQ(Human_GetUseObject(h), nullptr);
    EXPECT_EQ(h->ptAttachObject, nullptr);
    EXPECT_EQ(h->isLockOrientation, 0);
    EXPECT_EQ(h->isShadow, 0) << "his shadow his own again";
    EXPECT_EQ(h->isFlatShadowOn, 1);
    EXPECT_EQ(g->ptUser, nullptr);
    EXPECT_EQ(g->isInUse, 0);
    // Free, the gun takes the guard again.
    tActivation = {LevelQTaskID_GetTask(150), 0};
    QTask_TriggerQTaskEvent(ptGunTask, ObjectEvents_GetEvent(OBJECTEVENT_ACTIVATE), &tActivation);
    EXPECT_EQ(g->ptUser, tActivation.ptHuman);
    Human_SetUseObject(h, ptGunTask);
    HumanSoldier_SetState(s, HUMANSOLDIER_STATE_STATIONARY_GUN);
    HumanSoldier_Update(s, avChannels);
    EXPECT_EQ(h->State.nStateState, HUMANSOLDIER_STATE_STATIONARY_GUN);
    EXPECT_EQ(h->ptAttachObject, ptGunTask);
}

}  // namespace
