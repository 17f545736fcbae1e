// Weapons lying in the world as the player meets them: a weapon of a free category is taken on the
// walk, one of a carried category is offered as a swap and taken only on the selected entry and
// Activate (the old one dropped), the carried weapon gives only its ammunition, 300 drops never
// overflow the pickup list, a game item of a wrong size or an unknown weapon makes no pickup, and
// a dropped weapon falls to the floor.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "base/qreference.h"
#include "environment/water.h"
#include "game/options/netconfig.h"
#include "gameplay/objects/frame/actionmenuslots.h"
#include "gameplay/objects/mission/netmission.h"
#include "gameplay/objects/mission/spawnarea.h"
#include "gameplay/weapons/fire/zoom.h"
#include "gameplay/weapons/handler/weaponnet.h"
#include "gameplay/weapons/pickups/pickuprequest.h"
#include "pickups_fixture.h"

namespace {

class PickupsTest : public PlayerPickupsTest {};

TEST_F(PickupsTest, AWeaponOfAFreeCategoryIsTakenOnTheWalk) {
    Tick();
    GunPickup* g = Place("WEAPON_ID_RIFLE", 0.5, 0.0);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->nAmmoInClip, 30) << "a placed weapon comes with a full clip";
    EXPECT_EQ(g->iWeaponID, Id("WEAPON_ID_RIFLE"));
    EXPECT_EQ(GunPickup_IsInReach(g, Human_GetPosition(&P()->tHuman), 0.0f, 0), 1);
    Tick();
    EXPECT_TRUE(Weapon_IsCarried("WEAPON_ID_RIFLE", ptHandler));
    EXPECT_EQ(Item("WEAPON_ID_RIFLE")->anLoaded[0], 30);
    EXPECT_EQ(PickupCount(), 0) << "taken: gone at its Run";
    EXPECT_TRUE(tMenu.atEntries.empty());
}

TEST_F(PickupsTest, AWeaponTooFarAwayOrInFlightIsNotTaken) {
    Tick();
    Place("WEAPON_ID_RIFLE", 3.0, 0.0);
    GunPickup* ptFlying = Place("WEAPON_ID_PISTOL", 0.2, 0.0, 3.0);
    ptFlying->isMoving = 1;
    ptFlying->tVelocity = Vector3{0.0f, 0.0f, 0.0f};
    tSteps.pfUpdatePickups = HumanPlayer_UpdatePickups;
    HumanPlayer_UpdatePickups(P());
    EXPECT_FALSE(Weapon_IsCarried("WEAPON_ID_RIFLE", ptHandler));
    EXPECT_FALSE(Weapon_IsCarried("WEAPON_ID_PISTOL", ptHandler));
}

TEST_F(PickupsTest, AWeaponOfACarriedCategoryIsSwappedOnlyOnTheSelectedEntryAndActivate) {
    Arm("WEAPON_ID_RIFLE");
    Tick();
    GunPickup* g = Place("WEAPON_ID_SHOTGUN", 0.5, 0.0);
    QTask* ptShotgun = &g->tInterior.tRigid.tModelObj.tDynCubeObj.tQObj.tQTask;
    for (int i = 0; i < 3; i++) Tick();
    EXPECT_FALSE(Weapon_IsCarried("WEAPON_ID_SHOTGUN", ptHandler));
    ASSERT_EQ(tMenu.atEntries.size(), 1u) << "offered once";
    EXPECT_EQ(tMenu.atEntries[0].ptPickup, ptShotgun);
    EXPECT_EQ(tMenu.atEntries[0].ptWeapon, WeaponType_GetByName("WEAPON_ID_RIFLE"));
    Tick({{HUMANINPUT_ACTIVATE, 1.0f}});  // Activate without the entry selected
    EXPECT_FALSE(Weapon_IsCarried("WEAPON_ID_SHOTGUN", ptHandler));
    Tick();
    tMenu.nSelected = 0;
    const int32 nSpare = Pool("AMMO_ID_556")->nAmmoCount;
    Tick({{HUMANINPUT_ACTIVATE, 1.0f}});
    EXPECT_TRUE(Weapon_IsCarried("WEAPON_ID_SHOTGUN", ptHandler));
    EXPECT_FALSE(Weapon_IsCarried("WEAPON_ID_RIFLE", ptHandler));
    EXPECT_EQ(P()->nChangeWeaponID, Id("WEAPON_ID_SHOTGUN"));
    GunPickup* ptDropped = LastPickup();
    ASSERT_NE(ptDropped, nullptr);
    EXPECT_STREQ(ptDropped->zWeaponID, "WEAPON_ID_RIFLE");
    EXPECT_EQ(ptDropped->anAmmoForFiretype[0], nSpare) << "other ammunition: the spare rounds go with it";
}

TEST_F(PickupsTest, TheCarriedWeaponGivesOnlyItsRounds) {
    Arm("WEAPON_ID_RIFLE");
    Pool("AMMO_ID_556")->nAmmoLimit = -1;
    const int32 nSpare = Pool("AMMO_ID_556")->nAmmoCount;
    Tick();
    Vector3d tAt = *Human_GetPosition(&P()->tHuman);
    Matrix3 tIdentity;
    Matrix3_Identity(&tIdentity);
    const int32 anSpare[2] = {40, 0};
    GunPickup_Create(WeaponType_GetByName("WEAPON_ID_RIFLE"), &tAt, &tIdentity, 0.0f, 0, 0, 30, anSpare);
    Tick();
    EXPECT_EQ(Pool("AMMO_ID_556")->nAmmoCount, nSpare + 40 + 30) << "the spare rounds and the clip go to the pool";
    EXPECT_EQ(Item("WEAPON_ID_RIFLE")->anLoaded[0], 30);
    EXPECT_TRUE(tMenu.atEntries.empty());
    EXPECT_EQ(PickupCount(), 0);
}

TEST_F(PickupsTest, ThreeHundredDropsGiveUpTheOldestAndNeverOverflowTheList) {
    Tick();
    GunPickup* ptPlaced = Place("WEAPON_ID_PISTOL", 50.0, 0.0);
    Vector3d tAt = *Human_GetPosition(&P()->tHuman);
    tAt.vX += 8 * 4096.0;
    Matrix3 tIdentity;
    Matrix3_Identity(&tIdentity);
    GunPickup* ptFirst = nullptr;
    for (int i = 0; i < 300; i++) {
        GunPickup* g = GunPickup_From(
            GunPickup_Create(WeaponType_GetByName("WEAPON_ID_RIFLE"), &tAt, &tIdentity, 0.0f, 1, 0, 30, nullptr));
        ASSERT_NE(g, nullptr) << i;
        if (!ptFirst) ptFirst = g;
        EXPECT_LE(PickupCount(), 256);
    }
    EXPECT_EQ(PickupCount(), 256);
    EXPECT_EQ(ptFirst->isDelete, 1) << "the oldest drop made room";
    int32 iPlaced = -1;
    EXPECT_TRUE(QTaskList_Find(List(), &ptPlaced->tInterior.tRigid.tModelObj.tDynCubeObj.tQObj.tQTask, &iPlaced))
        << "placed pickups stay";
    RunPickups();
    int32 nChildren = 0;
    for (QTask* p = QTask_GetFirstChild(ptDynamic); p; p = QTask_GetNextSibling(p)) nChildren++;
    EXPECT_EQ(nChildren, 256);
}

TEST_F(PickupsTest, AGameItemOfAWrongSizeOrAnUnknownWeaponMakesNoPickup) {
    GunPickup* ptServer = Place("WEAPON_ID_SHOTGUN", 2.0, 1.0);
    ptServer->iGameItemID = 7;
    ptServer->nAmmoInClip = 5;
    ptServer->anAmmoForFiretype[0] = 16;
    uint8 aItem[GUNPICKUP_ITEM_SIZE];
    GunPickup_WriteNetItem(ptServer, aItem);
    EXPECT_EQ(aItem[2] | aItem[3] << 8, GUNPICKUP_ITEM_DATA_SIZE);
    const struct {
        const char* zCase;
        int32 nSize;
        int32 nWeaponId;
        double vX;
    } atCases[] = {
        {"too short", GUNPICKUP_ITEM_DATA_SIZE - 1, -2, 0.0},
        {"too long", GUNPICKUP_ITEM_DATA_SIZE + 4, -2, 0.0},
        {"no weapon", GUNPICKUP_ITEM_DATA_SIZE, 99, 0.0},
        {"undefined weapon", GUNPICKUP_ITEM_DATA_SIZE, -1, 0.0},
        {"id out of range", GUNPICKUP_ITEM_DATA_SIZE, 100000, 0.0},
        {"position not a number", GUNPICKUP_ITEM_DATA_SIZE, -2, std::numeric_limits<double>::quiet_NaN()},
    };
    const int32 nBefore = PickupCount();
    for (const auto& c : atCases) {
        uint8 aData[GUNPICKUP_ITEM_DATA_SIZE + 4] = {};
        memcpy(aData, aItem + 6, GUNPICKUP_ITEM_DATA_SIZE);
        if (c.nWeaponId != -2)
            for (int i = 0; i < 4; i++) aData[i] = (uint8)((uint32)c.nWeaponId >> (8 * i));
        if (c.vX != 0.0) memcpy(aData + 16, &c.vX, 8);
        EXPECT_EQ(GunPickup_CreateFromNetItem(aData, c.nSize, 8), nullptr) << c.zCase;
    }
    EXPECT_EQ(PickupCount(), nBefore);
    GunPickup* ptClient = GunPickup_From(GunPickup_CreateFromNetItem(aItem + 6, GUNPICKUP_ITEM_DATA_SIZE, 8));
    ASSERT_NE(ptClient, nullptr);
    EXPECT_STREQ(ptClient->zWeaponID, "WEAPON_ID_SHOTGUN");
    EXPECT_EQ(ptClient->iGameItemID, 8);
    EXPECT_EQ(ptClient->nAmmoInClip, 5);
    EXPECT_EQ(ptClient->anAmmoForFiretype[0], 16);
    EXPECT_DOUBLE_EQ(ptClient->Position.vX, ptServer->Position.vX);
    EXPECT_EQ(ptClient->isMoving, 0) << "the client copy does not fall";
}

TEST_F(PickupsTest, ADroppedWeaponFallsAndRestsJustAboveTheFloor) {
    const double m = 4096.0;  // the fixture's floor has its top at z = 0
    Vector3d tAt = {2 * m, 2 * m, 1.5 * m};
    Matrix3 tIdentity;
    Matrix3_Identity(&tIdentity);
    GunPickup* g = GunPickup_From(
        GunPickup_Create(WeaponType_GetByName("WEAPON_ID_RIFLE"), &tAt, &tIdentity, 0.5f, 1, 0, 30, nullptr));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(GunPickup_IsInReach(g, &tAt, 0.0f, 0), 0) << "in flight";
    // Resting on an object that is not a building it keeps simulating (and would follow it).
    int nTicks = 0;
    while (!(g->isLanded && g->tVelocity.vZ == 0.0f) && nTicks < 300) GunPickup_Simulate(g), nTicks++;
    EXPECT_LT(nTicks, 60);
    EXPECT_NEAR(g->Position.vZ, 122.88, 1.0);
    EXPECT_EQ(g->isLanded, 1);
    EXPECT_GT(std::hypot(g->Position.vX - tAt.vX, g->Position.vY - tAt.vY), 0.5 * m) << "thrown forward";
}

// The fall against walls and over water, and the multiplayer bomb's way back: a wall 1 m ahead of
// the throw, a pool whose surface lies 1 m over the floor (the start-up prefix registers the water).
// The bomb is a grenade pickup named as the bomb (the test weapons have none).
class PickupFallTest : public PickupsTest {
protected:
    static constexpr double m = 4096.0;
    GunPickup* Drop(const char* zId, Vector3d tAt, float vYaw, bool isBomb = false) {
        Matrix3 tIdentity;
        Matrix3_Identity(&tIdentity);
        GunPickup* g = GunPickup_From(GunPickup_Create(WeaponType_GetByName(zId), &tAt, &tIdentity, vYaw, 1, 0, 1, nullptr));
        if (g && isBomb) snprintf(g->zWeaponID, sizeof(g->zWeaponID), "%s", "WEAPON_ID_C4BOMB");
        return g;
    }
    // A pool of 6 m by 6 m round (x, y).
    void AddPool(double x, double y, double vSurface) {
        Water* w = reinterpret_cast<Water*>(QTask_New(ptRoot, Water_GetType(), nullptr, __FILE__, __LINE__));
        w->vSize = 3.0f;
        w->tObj.tQObj.tPosition = Vector3d{x, y, vSurface};
        World_MoveObject(World_ptCurrentWorld, &w->tObj, &w->tObj.tQObj.tPosition, w->vSize * 4096.0f);
    }
    void Fall(GunPickup* g, int nTicks) {
        for (int i = 0; i < nTicks; i++) GunPickup_Simulate(g);
    }
};

// Where a thrown weapon comes to rest (it keeps simulating on objects that are not a building).
TEST_F(PickupFallTest, AThrownWeaponComesToRestOnWhatItMeets) {
    const struct {
        const char* zCase;
        bool isWall, isPool, isBomb;
        double vRestZ;     // metres: 3 cm over the floor or over the water
        double vMaxY;      // metres: the wall's face stops the throw (+y)
    } atCases[] = {
        {"floor", false, false, false, 0.03, 6.5},
        {"wall", true, false, false, 0.03, 3.0},
        {"water: the weapon sinks", false, true, false, 0.03, 6.5},
        {"water: the bomb floats", false, true, true, 1.03, 6.5},
    };
    double x = -12 * m;  // each case on a floor of its own 8 m apart
    for (const auto& c : atCases) {
        SCOPED_TRACE(c.zCase);
        x += 8 * m;
        if (c.isWall) tBoxes.Add(ptRoot, World_ptCurrentWorld, Vector3d{x - 2 * m, 3 * m, 0.0}, Vector3d{x + 2 * m, 3.4 * m, 3 * m});
        if (c.isPool) AddPool(x, 4 * m, 1.0 * m);
        GunPickup* g = Drop(c.isBomb ? "WEAPON_ID_GRENADE" : "WEAPON_ID_RIFLE", Vector3d{x, 2 * m, 1.5 * m}, 0.0f, c.isBomb);
        ASSERT_NE(g, nullptr);
        Fall(g, 120);
        EXPECT_NEAR(g->Position.vZ, c.vRestZ * m, 1.0);
        EXPECT_EQ(g->isLanded, 1);
        EXPECT_LT(g->Position.vY, c.vMaxY * m);
        EXPECT_GT(g->Position.vY, 2.5 * m) << "thrown forward";
        EXPECT_FLOAT_EQ(g->tVelocity.vY, 0.0f) << "at rest";
    }
}

TEST_F(PickupFallTest, AWeaponAgainstAWallLosesItsSpeedIntoTheWallAndSlidesDownIt) {
    tBoxes.Add(ptRoot, World_ptCurrentWorld, Vector3d{-1 * m, 2.1 * m, 0.0}, Vector3d{5 * m, 2.6 * m, 3 * m});
    GunPickup* g = Drop("WEAPON_ID_RIFLE", Vector3d{2 * m, 2 * m, 1.5 * m}, 0.0f);
    ASSERT_NE(g, nullptr);
    g->tVelocity = Vector3{100.0f, 614.4f, 0.0f};
    Fall(g, 1);
    EXPECT_FLOAT_EQ(g->tVelocity.vY, 0.0f) << "the speed into the wall is gone";
    // Each probe that meets the wall damps the rest by 1/120: a pickup without a model reaches
    // 1 unit to its sides, so here all four do.
    EXPECT_NEAR(g->tVelocity.vX, 100.0f * std::pow(1.0f - 1.0f / 120.0f, 4.0f), 1e-3f);
    EXPECT_LT(g->Position.vY, 2.1 * m);
    const double vZ = g->Position.vZ;
    Fall(g, 3);
    EXPECT_LT(g->Position.vZ, vZ) << "it goes on falling along the wall";
    Fall(g, 60);
    EXPECT_NEAR(g->Position.vZ, 122.88, 1.0);
    EXPECT_LT(g->Position.vY, 2.1 * m);
}

TEST_F(PickupFallTest, ABombUnderWaterIsLiftedHalfAMetreOverItsSurface) {
    AddPool(2 * m, 2 * m, 1.0 * m);
    GunPickup* g = Drop("WEAPON_ID_GRENADE", Vector3d{2 * m, 2 * m, 0.03 * m}, 0.0f, true);
    GunPickup* w = Drop("WEAPON_ID_RIFLE", Vector3d{2.5 * m, 2 * m, 0.03 * m}, 0.0f);
    g->tVelocity = w->tVelocity = Vector3{0.0f, 0.0f, 0.0f};
    Fall(g, 1);
    Fall(w, 1);
    EXPECT_DOUBLE_EQ(g->Position.vZ, 1.5 * m);
    EXPECT_NEAR(w->Position.vZ, 122.88, 1.0) << "a weapon stays on the bottom";
}

// The server's "bombrepostime" of T seconds: the bomb goes to the first spawn point of the
// attackers' first spawn area on objective 1 (1 m up) once, after 30 T ticks, and the status
// message says so; with T = 0 never. Without such a point it stays where it lies.
TEST_F(PickupFallTest, TheMultiplayerBombGoesBackToTheAttackersOnceAfterItsTime) {
    NetMission_RegisterTaskType();
    SpawnArea_RegisterTaskType();
    SpawnPoint_RegisterTaskType();
    static std::vector<std::string> azShown;
    azShown.clear();
    tSlots.pfShowStatusMessage = [](const char* z) { azShown.push_back(z); };
    tSlots.Install();
    auto New = [](QTask* ptParent, uint16 eType) {
        QTask* p = QTask_New(ptParent, eType, nullptr, __FILE__, __LINE__);
        QTask_TriggerQTaskEvent(p, TaskParams_GetUpdateInternalDataEvent(), nullptr);
        return p;
    };
    QTask* ptMission = New(ptRoot, NetMission_GetTaskType());
    QTask* ptObjective = New(ptMission, NetObjective_GetTaskType());
    NetObjective_From(ptObjective)->nOrder = 1;
    NetObjective_From(ptObjective)->nTeam = 1;  // team 1 attacks
    const int32 nAttackers = NetMission_GetAttackingTeam();
    // A defenders' area first, then the attackers' area with two points: the first one is taken.
    const Vector3d atSpawn[] = {{-20 * m, 0.0, 0.0}, {10 * m, -5 * m, 0.0}, {30 * m, 30 * m, 0.0}};
    const int32 anTeam[] = {1 - nAttackers, nAttackers, nAttackers};
    for (int32 i = 0; i < 3; i++) {
        QTask* ptArea = i < 2 ? New(ptObjective, SpawnArea_GetTaskType()) : QTask_GetLastChild(ptObjective);
        SpawnArea_From(ptArea)->nTeam = anTeam[i];
        reinterpret_cast<SpawnPoint*>(New(ptArea, SpawnPoint_GetTaskType()))->tPosition = atSpawn[i];
    }
    const int32 nSaved = NetConfig_tSettings.nBombReposTime;
    Game_SetGameMode(GAME_GAMEMODE_MULTIPLAYER);
    for (int32 T : {0, 2}) {
        SCOPED_TRACE(T);
        NetConfig_tSettings.nBombReposTime = T;
        GunPickup* g = Drop("WEAPON_ID_GRENADE", Vector3d{2 * m, 2 * m, 0.03 * m}, 0.0f, true);
        g->isMoving = 0;
        int nMoves = 0;
        for (int i = 1; i <= 200; i++) {
            const double vX = g->Position.vX;
            GunPickup_RunBombRules(g);
            if (g->Position.vX != vX) {
                nMoves++;
                EXPECT_EQ(i, 30 * T);
                EXPECT_DOUBLE_EQ(g->Position.vX, atSpawn[1].vX);
                EXPECT_DOUBLE_EQ(g->Position.vY, atSpawn[1].vY);
                EXPECT_DOUBLE_EQ(g->Position.vZ, atSpawn[1].vZ + m);
                EXPECT_EQ(g->isMoving, 1);
                g->Position = Vector3d{2 * m, 2 * m, 0.0};
            }
        }
        EXPECT_EQ(nMoves, T ? 1 : 0);
    }
    ASSERT_EQ(azShown.size(), 1u);
    EXPECT_EQ(azShown[0], "mp/Bomb repositioned to spawn area on objective 1") << "the text's key with no language loaded";
    // The attackers' area gone: the bomb stays.
    QTask_Delete(QTask_GetLastChild(ptObjective));
    GunPickup* g = Drop("WEAPON_ID_GRENADE", Vector3d{2 * m, 2 * m, 0.03 * m}, 0.0f, true);
    g->isMoving = 0;
    for (int i = 0; i < 61; i++) GunPickup_RunBombRules(g);
    EXPECT_DOUBLE_EQ(g->Position.vX, 2 * m);
    EXPECT_EQ(azShown.size(), 1u);
    Game_SetGameMode(GAME_GAMEMODE_SINGLEPLAYER);
    NetConfig_tSettings.nBombReposTime = nSaved;
    QTask_Delete(ptMission);
    SpawnPoint_UnregisterTaskType();
    SpawnArea_UnregisterTaskType();
    NetMission_UnregisterTaskType();
}

// A box of rounds, a document and an AddAmmo from an object file under the dynamic container.
class SmallPickupsTest : public PickupsTest {
protected:
    QTask* Load(const std::string& zDeclare, const std::string& zText, QTask* ptParent = nullptr) {
        ScratchFolder::Put("pickups.qsc", zDeclare + zText);
        QTask* p = Level_RunScript("LOCAL:pickups.qsc", ptParent ? ptParent : ptDynamic, 0);
        EXPECT_STREQ(Level_GetLastError(), "");
        return p;
    }
};

TEST_F(SmallPickupsTest, ABoxOfRoundsIsTakenFromItsReachOnce) {
    Tick();
    Pool("AMMO_ID_556")->nAmmoCount = 0;
    Pool("AMMO_ID_556")->nAmmoLimit = -1;
    QTask* ptTask = Load(LevelObjects_Declare("AmmoPickup"), "Task_New(-1, \"AmmoPickup\", \"\", 0.9, 0, 0, 0, 0, 0, "
                                                             "\"AMMO_ID_556\", 45, \"0\");\n");
    AmmoPickup* a = AmmoPickup_From(ptTask);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->nAmmo, 45);
    // Reach: within 1 m horizontally (the box has no model: 1 m); the box up to 2.8 m above the
    // human and less than 1 m below it.
    const struct {
        double dx, dz;  // the box from the human, metres
        int isInReach;
    } atCases[] = {{0.99, 0.0, 1}, {1.01, 0.0, 0}, {0.0, 2.79, 1}, {0.0, 2.81, 0}, {0.0, -0.99, 1}, {0.0, -1.01, 0}};
    const Vector3d tBox = a->tInterior.tRigid.tModelObj.tDynCubeObj.tQObj.tPosition;
    for (const auto& c : atCases) {
        const Vector3d q = {tBox.vX - c.dx * 4096.0, tBox.vY, tBox.vZ - c.dz * 4096.0};
        EXPECT_EQ(AmmoPickup_IsInReach(a, &q), c.isInReach) << c.dx << " " << c.dz;
    }
    Tick();
    EXPECT_EQ(Pool("AMMO_ID_556")->nAmmoCount, 45);
    EXPECT_EQ(a->isAvailable, 0);
    Tick();
    EXPECT_EQ(Pool("AMMO_ID_556")->nAmmoCount, 45) << "taken once";
}

TEST_F(SmallPickupsTest, ADocumentIsPickedUpAndLeavesTheWorldOnItsNextRun) {
    Tick();
    QTask* ptTask = Load(LevelObjects_Declare("GenericPickup"), "Task_New(-1, \"GenericPickup\", \"\", 0.5, 0, 0, 0, 0, 0, "
                                                                "\"\");\n");
    GenericPickup* g = GenericPickup_From(ptTask);
    ASSERT_NE(g, nullptr);
    int32 iAt = -1;
    EXPECT_TRUE(QTaskList_Find(List(), ptTask, &iAt));
    HumanPlayer_UpdatePickups(P());
    EXPECT_EQ(g->isPickedUp, 1) << "at once";
    EXPECT_TRUE(QTaskList_Find(List(), ptTask, &iAt)) << "the disappearance follows on the next Run";
    RunPickups();
    EXPECT_FALSE(QTaskList_Find(List(), ptTask, &iAt));
    EXPECT_EQ(g->isPickedUp, 1);
}

TEST_F(SmallPickupsTest, AddAmmoGivesItsRoundsToTheHumanItIsPlacedUnderAndGoes) {
    Pool("AMMO_ID_SHELL")->nAmmoCount = 0;
    Pool("AMMO_ID_SHELL")->nAmmoLimit = -1;
    QTask* ptTask = Load(LevelObjects_Declare("AddAmmo"), "Task_New(-1, \"AddAmmo\", \"\", \"AMMO_ID_SHELL\", 12);\n", ptHuman);
    ASSERT_NE(ptTask, nullptr);
    QTaskRef* ptRef = QTaskRef_New(ptTask, __FILE__, __LINE__);
    QTask_TriggerOptionalQTaskEventNoContext(ptTask, QTASK_EVENT_RUN);
    EXPECT_EQ(Pool("AMMO_ID_SHELL")->nAmmoCount, 12);
    EXPECT_EQ(QReference_GetObjectOrNull(ptRef), nullptr);
    QReference_DeleteAndClear(&ptRef, &QTask_tQTaskRefMemPool);
}

// A zoomed sight held steady sways the view's pitch: nothing for 2 s, then growing to the sight's
// breath offset for the pose at 10 s, with a 4 s period; out of the zoom it dies away.
TEST_F(PickupsTest, AZoomedSightHeldSteadySwaysTheViewAfterTwoSeconds) {
    Arm("WEAPON_ID_RIFLE");
    Zoom* z = reinterpret_cast<Zoom*>(QTask_New(ptRoot, Zoom_GetTaskType(), nullptr, __FILE__, __LINE__));
    z->vBreathStand = 2.0f, z->vBreathCrouch = 1.0f;
    WeaponTypeFireSlot& t = WeaponType_GetByName("WEAPON_ID_RIFLE")->atSlot[1];
    QReference* ptSaved = t.ptParameters;
    t.ptParameters = QTaskRef_New(&z->tQTask, __FILE__, __LINE__);
    ptHandler->eZoomMode = 1;
    HumanView* v = HumanView_FromHuman(&P()->tHuman);
    ASSERT_NE(v, nullptr);
    const float vRad = 3.14159265f / 180.0f;
    const struct {
        int32 nTick;  // ticks zoomed
        int32 ePose;
        float vAlpha;
    } atCases[] = {{60, HUMAN_POSE_STAND, 0.0f},           {180, HUMAN_POSE_STAND, 2.0f * vRad * 0.5f},
                   {300, HUMAN_POSE_STAND, 2.0f * vRad},    {330, HUMAN_POSE_STAND, 0.0f},
                   {360, HUMAN_POSE_CROUCH, -1.0f * vRad}, {540, HUMAN_POSE_CROUCH, 1.0f * vRad}};
    int32 nTick = 0;
    for (const auto& c : atCases) {
        P()->tHuman.ePose = c.ePose;
        while (nTick < c.nTick) HumanPlayer_UpdateScopeSway(P()), nTick++;
        EXPECT_NEAR(v->vBreathAlpha, c.vAlpha, 1e-5f) << c.nTick;
    }
    EXPECT_EQ(P()->nZoomTicks, 300) << "capped";
    ptHandler->eZoomMode = 0;
    HumanPlayer_UpdateScopeSway(P());
    EXPECT_EQ(P()->nSwayPhase, 0);
    EXPECT_EQ(P()->nZoomTicks, 298) << "falls by 2 a tick";
    QReference_DeleteAndClear(&t.ptParameters, &QTask_tQTaskRefMemPool);
    t.ptParameters = ptSaved;
    QTask_Delete(&z->tQTask);
}


/*
==============================================================================
A CLIENT ASKS THE SERVER
==============================================================================
*/
namespace asking {
SLOTS_FAKE(WeaponNet, WeaponNetSlots, WEAPONNET_SLOTS);

std::vector<std::vector<uint8>>& Sent() {
    static std::vector<std::vector<uint8>> a;
    return a;
}

// The player of network id 3 in a multiplayer game, whose requests go to a recorder.
class AskingTest : public PickupsTest {
protected:
    WeaponNetSlotsFake tNet;
    void SetUp() override {
        PickupsTest::SetUp();
        Sent().clear();
        tNet.pfSendToServer = [](const uint8* p, int32 n) { Sent().emplace_back(p, p + n); };
        tNet.pfGetLocalId = [] { return (int32)3; };
        tNet.pfGetNetTime = [] { return (uint32)1234; };
        tNet.Install();
    }
    void TearDown() override {
        tNet.Remove();
        Game_SetGameMode(GAME_GAMEMODE_SINGLEPLAYER);
        PickupsTest::TearDown();
    }
    // The requests sent of that code.
    std::vector<std::vector<uint8>> Requests(const char* zCode) {
        std::vector<std::vector<uint8>> a;
        for (const auto& m : Sent())
            if (m.size() >= 4 && Bytes_Get32(m.data()) == (uint32)(zCode[0] << 24 | zCode[1] << 16 | zCode[2] << 8 | zCode[3]))
                a.push_back(m);
        return a;
    }
    // A server's pickup as the client knows it: a game item of that id.
    GunPickup* Item(const char* zId, uint16 nItem, double x) {
        GunPickup* g = Place(zId, x, 0.0);
        if (g) g->iGameItemID = nItem;
        return g;
    }
    using PickupsTest::Item;
};

TEST_F(AskingTest, AWeaponWalkedOverIsAskedForOnceAndTakenOnlyWhenTheServerSays) {
    Tick();
    GunPickup* g = Item("WEAPON_ID_RIFLE", 9, 0.5);
    ASSERT_NE(g, nullptr);
    Game_SetGameMode(GAME_GAMEMODE_MULTIPLAYER);
    for (int i = 0; i < 5; i++) Tick();
    const auto atAsked = Requests("RQPU");
    ASSERT_EQ(atAsked.size(), 1u) << "once while the answer is on its way";
    const std::vector<uint8>& m = atAsked[0];
    ASSERT_EQ(m.size(), (size_t)PICKUPREQUEST_RQPU_SIZE);
    EXPECT_EQ(Bytes_Get32(m.data() + 4), 1234u);
    EXPECT_EQ(Bytes_Get32(m.data() + 8), 9u);
    EXPECT_EQ((int32)Bytes_Get32(m.data() + 12), Id("WEAPON_ID_RIFLE"));
    EXPECT_EQ((int32)Bytes_Get32(m.data() + 16), 3);
    EXPECT_FALSE(Weapon_IsCarried("WEAPON_ID_RIFLE", ptHandler)) << "the server decides";
    EXPECT_EQ(PickupCount(), 1);
    EXPECT_EQ(g->isPickupRequested, 1);
}

TEST_F(AskingTest, ADropAndASwapWaitForTheHeldWeaponToGoAndThenAsk) {
    Arm("WEAPON_ID_RIFLE");
    Weapon_Add(ptHandler, "WEAPON_ID_SHOTGUN", 1);
    Tick();
    Game_SetGameMode(GAME_GAMEMODE_MULTIPLAYER);
    const int32 nBefore = PickupCount();
    Tick({{HUMANINPUT_DROP_WEAPON, 1.0f}});
    EXPECT_EQ(P()->nChangeWeaponID, Id("WEAPON_ID_SHOTGUN"));
    Tick();  // the holster
    Tick();  // holstered: the drop is asked for
    const auto atDrops = Requests("RQDR");
    ASSERT_EQ(atDrops.size(), 1u);
    ASSERT_EQ(atDrops[0].size(), (size_t)PICKUPREQUEST_RQDR_SIZE);
    EXPECT_EQ((int32)Bytes_Get32(atDrops[0].data() + 48), Id("WEAPON_ID_RIFLE"));
    EXPECT_EQ((int32)Bytes_Get32(atDrops[0].data() + 68), 3);
    EXPECT_EQ(PickupCount(), nBefore) << "the server drops it";
    EXPECT_TRUE(Weapon_IsCarried("WEAPON_ID_RIFLE", ptHandler)) << "until the server's answer";
    for (int i = 0; i < 30 && P()->nChangeWeaponID != -1; i++) Tick();
    for (int i = 0; i < 3; i++) Tick();
    ASSERT_EQ(Weapon_GetActiveWeaponType(ptHandler), WeaponType_GetByName("WEAPON_ID_SHOTGUN"));

    // Another weapon of the held one's category waits for the change of weapons.
    Sent().clear();
    GunPickup* g = Item("WEAPON_ID_SMALLCLIP", 11, 3.0);  // out of the walk's reach
    ASSERT_NE(g, nullptr);
    PickupRecord r{};
    r.ptHuman = ptHuman;
    r.tPosition = g->Position;
    r.isTake = 1;
    QTask_TriggerOptionalQTaskEvent(&g->tInterior.tRigid.tModelObj.tDynCubeObj.tQObj.tQTask,
                                    ObjectEvents_GetEvent(OBJECTEVENT_PICKUP), &r);
    EXPECT_EQ(r.isOffered, 1);
    EXPECT_TRUE(Requests("RQPU").empty()) << "not yet: the shotgun is in the hand";
    EXPECT_EQ(P()->isPickupRequest, 1);
    EXPECT_EQ(P()->atPickupRequest[0], 11);
    P()->nChangeWeaponID = Id("WEAPON_ID_RIFLE");
    for (int i = 0; i < 4; i++) Tick();
    const auto atAsked = Requests("RQPU");
    ASSERT_EQ(atAsked.size(), 1u) << "sent once the shotgun is away";
    EXPECT_EQ(Bytes_Get32(atAsked[0].data() + 8), 11u);
    EXPECT_EQ(P()->isPickupRequest, 0);
    EXPECT_EQ(g->isPickupRequested, 1);
}
}  // namespace asking

namespace swapdraw {
SLOTS_FAKE(ActionMenu, ActionMenuSlots, ACTIONMENU_SLOTS);
}

// A swap offer is drawn by the player: the pickup's weapon icon 10 pixels right of the slot's place.
TEST_F(PlayerPickupsTest, TheActionMenuDrawsASwapOfferAsThePickupsWeaponIconShiftedRight) {
    GunPickup* g = Place("WEAPON_ID_RIFLE", 0.5, 0.0);
    ASSERT_NE(g, nullptr);
    WeaponType* w = GunPickup_GetWeaponType(g);
    ASSERT_NE(w, nullptr);
    const int32 isLoaded = w->tSprite.isLoaded;
    w->tSprite.isLoaded = 1;
    QTask* ptPickup = List()->aptQTask[List()->nCount - 1];
    swapdraw::ActionMenuSlotsFake tMenu;
    const Font* ptDrawn = nullptr;
    float vDrawnX = 0.0f;
    tMenu.pfGetItem = [&](int32 nSlot, QTask** pptObject, QTask** pptDrawer, ActionMenuAction*) {
        if (nSlot != 2) return 0;
        *pptObject = ptPickup;
        if (pptDrawer) *pptDrawer = ptHuman;
        return 1;
    };
    tMenu.pfDrawItem = [&](const Font* f, ActionMenuDrawRecord* r) { ptDrawn = f, vDrawnX = r->vX; };
    tMenu.Install();
    ActionMenuDrawRecord r = {2, 239.0f, 390.0f, 0.0f, 0.0f, nullptr};
    QTask_TriggerOptionalQTaskEvent(ptHuman, QTask_FindEvent("DrawActionItem", 1), &r);
    EXPECT_EQ(ptDrawn, &w->tSprite.tFont);
    EXPECT_FLOAT_EQ(vDrawnX, 249.0f);
    EXPECT_EQ(tMenu.pfDrawItem.nCalls, 1);
    // A slot that holds nothing draws nothing.
    r.nSlot = 3;
    QTask_TriggerOptionalQTaskEvent(ptHuman, QTask_FindEvent("DrawActionItem", 1), &r);
    EXPECT_EQ(tMenu.pfDrawItem.nCalls, 1);
    w->tSprite.isLoaded = isLoaded;
}

}  // namespace
