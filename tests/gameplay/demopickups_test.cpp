// The demo mission's weapons in the running program: a rifle and a box of its rounds lie on the
// floor of the house's west room, and when the player comes to the rifle he takes it: his
// inventory holds it and the rifle is gone from the floor; his first-person hands hold the weapon
// he holds. The program runs on a clock of the
// test's own.
#include "game/demolevel_fixture.h"


#include "app/timer.h"
#include "gameplay/humans/human.h"
#include "gameplay/humans/humanmove.h"
#include "gameplay/humans/player/humanplayer.h"
#include "gameplay/objects/level/levelflow.h"
#include "gameplay/weapons/handler/weaponhandler.h"
#include "gameplay/weapons/handler/weaponinventory.h"
#include "gameplay/weapons/pickups/ammopickup.h"
#include "gameplay/weapons/pickups/gunpickup.h"
#include "gameplay/weapons/pickups/weaponmagicobj.h"
#include "gameplay/humans/view/humanview.h"
#include "game/data/weapontype.h"
#include "render/mtp.h"
#include "world/anim/animres.h"
#include "world/bonemodelobj.h"
#include "world/magicobj.h"
#include "world/modelobj.h"
#include "sound/soundsys.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

int64 demopickups_nNow;

class DemoPickups : public DemoLevel {
protected:
    void SetUp() override {
        demopickups_nNow = 1000;
        App_SetSleepFunction([](uint32 nMilliseconds) { demopickups_nNow += nMilliseconds; });
        Timer_SetClock([]() -> int64 { return demopickups_nNow; });
        DemoLevel::SetUp();
    }
    void TearDown() override {
        DemoLevel::TearDown();
        Timer_SetClock(nullptr);
        App_SetSleepFunction(nullptr);
    }
    // Frames, each 10 ms of the clock later, until the level has made nTicks more ticks.
    static void RunTicks(LevelFlow* ptFlow, int32 nTicks) {
        const int32 nEnd = ptFlow->nTick + nTicks;
        for (int32 i = 0; i < nTicks * 20 && App_IsRunning() && ptFlow->nTick < nEnd; i++) {
            demopickups_nNow += 10;
            App_Frame();
        }
    }
};

TEST_F(DemoPickups, ThePlayerTakesTheRifleFromTheFloor) {
    ASSERT_TRUE(IsLevelLoaded());
    LevelFlow* ptFlow = LevelFlow_Get();
    ASSERT_NE(ptFlow, nullptr);
    QTask* ptPlayer = LevelQTaskID_GetTask(0);
    ASSERT_TRUE(ptPlayer && Human_IsHuman(ptPlayer));
    Human* h = reinterpret_cast<Human*>(ptPlayer);
    WeaponHandler* ptHandler = Weapon_FindHandlerOf(ptPlayer);
    ASSERT_NE(ptHandler, nullptr);
    RunTicks(ptFlow, 5);
    EXPECT_FALSE(Weapon_IsCarried("WEAPON_ID_RIFLE", ptHandler));

    GunPickup* ptRifle = GunPickup_From(LevelQTaskID_GetTask(110));
    ASSERT_NE(ptRifle, nullptr);
    EXPECT_STREQ(ptRifle->zWeaponID, "WEAPON_ID_RIFLE");
    EXPECT_NE(ptRifle->tInterior.tRigid.tModelObj.ptModel, nullptr) << "the rifle's pickup model";
    EXPECT_EQ(ptRifle->nAmmoInClip, 30);
    AmmoPickup* ptBox = AmmoPickup_From(LevelQTaskID_GetTask(111));
    ASSERT_NE(ptBox, nullptr);
    EXPECT_EQ(ptBox->nAmmo, 60);

    // The player comes to the rifle (placed beside it: the walk itself is the body states').
    QTaskRef* ptRifleRef = QTaskRef_New(LevelQTaskID_GetTask(110), __FILE__, __LINE__);
    Vector3d tAt = ptRifle->Position;
    tAt.vX -= 0.5 * 4096.0;
    Human_SetPosition(h, &tAt);
    RunTicks(ptFlow, 10);
    EXPECT_TRUE(Weapon_IsCarried("WEAPON_ID_RIFLE", ptHandler));
    EXPECT_EQ(Weapon_FindWeaponItem("WEAPON_ID_RIFLE", ptHandler)->anLoaded[0], 30);
    EXPECT_EQ(QReference_GetObjectOrNull(ptRifleRef), nullptr) << "the rifle is gone from the floor";
    QReference_DeleteAndClear(&ptRifleRef, &QTask_tQTaskRefMemPool);
}

// What the pickups play is in the level's sounds: the take and the two landings.
TEST_F(DemoPickups, ThePickupSoundsAreDefined) {
    ASSERT_TRUE(IsLevelLoaded());
    for (const char* zName : {"weaponpickup_1", "weapondrop_01", "weapondrop_02"})
        EXPECT_NE(SoundSys_FindDef(zName), nullptr) << zName;
}

}  // namespace

namespace {

// The model the first-person hands show: the first-person model's weapon point (the first
// WeaponMagicObj of its magic objects), or null when the view has none.
const LODVirModel* HandsModel(Human* h) {
    HumanView* v = HumanView_FromHuman(h);
    QTask* ptPoints = v ? v->tBoneDynCubeObj.tModelObj.ptMagicObjContainer : nullptr;
    for (QTask* c = ptPoints ? QTask_GetFirstChild(ptPoints) : nullptr; c; c = QTask_GetNextSibling(c))
        if (QTask_GetType(c) == WeaponMagicObj_GetTaskType()) return reinterpret_cast<ModelObj*>(c)->ptModel;
    return nullptr;
}

}  // namespace

// The first-person hands hold what the player holds: his pistol drawn, and the rifle once he has
// taken it from the floor and drawn it.
TEST_F(DemoPickups, TheFirstPersonHandsHoldTheWeaponThePlayerHolds) {
    ASSERT_TRUE(IsLevelLoaded());
    LevelFlow* ptFlow = LevelFlow_Get();
    Human* h = reinterpret_cast<Human*>(LevelQTaskID_GetTask(0));
    ASSERT_NE(h, nullptr);
    WeaponHandler* ptHandler = Weapon_FindHandlerOf(&h->tBoneDynCubeObj.tModelObj.tDynCubeObj.tQObj.tQTask);
    ASSERT_NE(ptHandler, nullptr);
    Weapon_RequestActivate("WEAPON_ID_PISTOL", ptHandler, 1);
    RunTicks(ptFlow, 60);
    ASSERT_EQ(Weapon_GetActiveWeaponType(ptHandler), WeaponType_GetByName("WEAPON_ID_PISTOL"));
    const LODVirModel* ptPistol = MTP_GetVirModel("pistol_world");
    const LODVirModel* ptRifle = MTP_GetVirModel("rifle_world");
    ASSERT_NE(ptPistol, nullptr);
    ASSERT_NE(ptRifle, nullptr);
    EXPECT_EQ(HandsModel(h), ptPistol);

    Vector3d tAt = GunPickup_From(LevelQTaskID_GetTask(110))->Position;
    tAt.vX -= 0.5 * 4096.0;
    Human_SetPosition(h, &tAt);
    RunTicks(ptFlow, 10);
    ASSERT_TRUE(Weapon_IsCarried("WEAPON_ID_RIFLE", ptHandler));
    Weapon_RequestActivate("WEAPON_ID_RIFLE", ptHandler, 1);
    RunTicks(ptFlow, 60);
    ASSERT_EQ(Weapon_GetActiveWeaponType(ptHandler), WeaponType_GetByName("WEAPON_ID_RIFLE"));
    EXPECT_EQ(HandsModel(h), ptRifle);
}

// A rifle slung on a guard's back (a "PrimaryMagicObj" point of his model on his chest bone,
// 15 cm behind its joint) shows the rifle he carries and rides on that bone while he walks his
// round: wherever the bone has gone and however it has turned, the rifle keeps its place from the
// bone's joint.
TEST_F(DemoPickups, ARifleSlungOnAGuardsBackRidesOnHisChestBoneAsHeWalks) {
    ASSERT_TRUE(IsLevelLoaded());
    LevelFlow* ptFlow = LevelFlow_Get();
    Human* h = Human_From(LevelQTaskID_GetTask(150));
    ASSERT_NE(h, nullptr);
    BoneDynCubeObj* b = &h->tBoneDynCubeObj;
    ModelObj* m = &b->tModelObj;
    QTask* ptHuman = &m->tDynCubeObj.tQObj.tQTask;
    ASSERT_TRUE(Weapon_IsCarried("WEAPON_ID_RIFLE", Weapon_FindHandlerOf(ptHuman)));
    const int32 nBone = AnimRes_FindBone(b->ptSkeleton, "upper body");
    Vector3 vJoint;
    ASSERT_TRUE(BoneDynCubeObj_GetRestBonePosition(b, nBone, &vJoint));
    const Vector3 vOffset{0.0f, -0.15f * 4096.0f, 0.0f};
    MagicPoint tPoint{};
    snprintf(tPoint.zName, sizeof(tPoint.zName), "%s", "PrimaryMagicObj");
    tPoint.tPosition[0] = vJoint.vX + vOffset.vX, tPoint.tPosition[1] = vJoint.vY + vOffset.vY;
    tPoint.tPosition[2] = vJoint.vZ + vOffset.vZ;
    tPoint.tMatrix[0] = tPoint.tMatrix[4] = tPoint.tMatrix[8] = 1.0f;
    tPoint.iBone = nBone;
    const bool isOwnContainer = !m->ptMagicObjContainer;
    if (isOwnContainer) m->ptMagicObjContainer = MagicObjContainer_New(nullptr, ptHuman);
    QTask* ptSlung = ModelObj_CreateMagicObj(m, m->ptMagicObjContainer, ptHuman, &tPoint, 1, 0);
    ASSERT_NE(ptSlung, nullptr);
    EXPECT_EQ(QTask_GetType(ptSlung), QTaskType_Find("PrimaryMagicObj"));
    ModelObj* ptRifle = reinterpret_cast<ModelObj*>(ptSlung);
    EXPECT_EQ(ptRifle->ptModel, MTP_GetVirModel("rifle_world")) << "the carried rifle's model";
    Vector3d tFirst{};
    Matrix3 tFirstTurn{};
    double vMoved = 0.0, vTurned = 0.0;
    for (int32 nStep = 0; nStep < 4; nStep++) {
        SCOPED_TRACE(nStep);
        RunTicks(ptFlow, 20);
        ModelObj_VisitAttachments(ptHuman);
        Vector3d tAt;
        Matrix3 tTurn;
        BoneDynCubeObj_GetBonePosition(nBone, b, &tAt);
        BoneDynCubeObj_GetBoneMatrix(nBone, b, &tTurn);
        const float* R = tTurn.avM;
        const Vector3d tWant{tAt.vX + R[0] * vOffset.vX + R[1] * vOffset.vY + R[2] * vOffset.vZ,
                             tAt.vY + R[3] * vOffset.vX + R[4] * vOffset.vY + R[5] * vOffset.vZ,
                             tAt.vZ + R[6] * vOffset.vX + R[7] * vOffset.vY + R[8] * vOffset.vZ};
        const Vector3d& p = ptRifle->tDynCubeObj.tQObj.tPosition;
        EXPECT_NEAR(p.vX, tWant.vX, 4.0);
        EXPECT_NEAR(p.vY, tWant.vY, 4.0);
        EXPECT_NEAR(p.vZ, tWant.vZ, 4.0);
        for (int32 k = 0; k < 9; k++) EXPECT_NEAR(ptRifle->tOrientation.avM[k], R[k], 1e-4f) << k;
        if (nStep == 0) {
            tFirst = tAt, tFirstTurn = tTurn;
        } else {
            vMoved = std::max(vMoved, std::hypot(tAt.vX - tFirst.vX, tAt.vY - tFirst.vY));
            for (int32 k = 0; k < 9; k++) vTurned = std::max(vTurned, (double)std::fabs(R[k] - tFirstTurn.avM[k]));
        }
    }
    EXPECT_GT(vMoved + 4096.0 * vTurned, 0.2 * 4096.0) << "the guard neither walked nor turned";
    QTask_Delete(ptSlung);
    if (isOwnContainer) {
        QTask_Delete(m->ptMagicObjContainer);
        m->ptMagicObjContainer = nullptr;
    }
}
