// The game's own weapon and ammunition scripts (content/gamedata/make_weapons.py) load into the game
// data as the program loads them: the ammunition first, then the knife, the pistol, the rifle, the
// mounted gun, the C4 charge, the two mines and the two teams' pistols, each found by its id constant with its fields; the
// form the content build lays into the game's folder, and the form with the fire types, where each
// fire slot's parameter task stands under the slot's container. Where the fire types are not part of this build, stand-ins carry the parameter
// lists the scripts write (only what the scripts set).
#include <filesystem>
#include <string>

#include "app/tasktypedesc.h"
#include "gamedata_fixture.h"

namespace {

struct GunParameters {
    QTask tQTask;
    int32 nAmmoTypeID, eAmmoDisplayType, nBulletsPerRound, nRoundsPerClip, nRoundsPerMinute;
    float vEffectiveRange, vReloadTime, vMuzzleVelocity, avKick[4];
    int32 eProjectileType;
    char zCasingModel[32];
    char azFireSound1[3][32];
};
struct KnifeParameters {
    QTask tQTask;
    int32 nTraces;
    float vTraceFOV, vDelay, vDamageFactor;
    char zFireSound[32];
};

// The charges' (C4Bomb) and the mines' (ProximityMine, RemoteMine).
struct ChargeParameters {
    QTask tQTask;
    int32 nAmmoType, nRoundsPerMinute;
    float vEffectiveRange, vTimeBeforeArm, vCountdown, vActivateRadius, vExplosionRadius;
    char zFireAnim1st[32], zFireAnim3rd[32], zFireSound[32];
};

#define GUN(zLabel, Type, field) PARAM_FIELD(zLabel, Type, GunParameters, field, PARAM_FLAGS_ALL)
const ParamField kGunFields[] = {
    GUN("AmmoType ID", Int32, nAmmoTypeID),
    GUN("Ammo Display Type", Int32, eAmmoDisplayType),
    GUN("Bullets Per Round", Int32, nBulletsPerRound),
    GUN("Rounds Per Clip", Int32, nRoundsPerClip),
    GUN("Rounds Per Minute", Int32, nRoundsPerMinute),
    GUN("Effective Range (Meters)", Real32, vEffectiveRange),
    GUN("Reload Time (In Seconds)", Real32, vReloadTime),
    GUN("Muzzle Velocity (m/s)", Real32, vMuzzleVelocity),
    GUN("Min Alpha Kickback (In Degress)", Real32, avKick[0]),
    GUN("Max Alpha Kickback (In Degress)", Real32, avKick[1]),
    GUN("Min Gamma Kickback (In Degress)", Real32, avKick[2]),
    GUN("Max Gamma Kickback (In Degress)", Real32, avKick[3]),
    GUN("Projectile TaskType", Int32, eProjectileType),
    GUN("Bullet casing model", String32, zCasingModel),
    PARAM_FIELD_ARRAY(3, "Fire Sound 1", String32, GunParameters, azFireSound1, PARAM_FLAGS_ALL),
};
#define KNIFE(zLabel, Type, field) PARAM_FIELD(zLabel, Type, KnifeParameters, field, PARAM_FLAGS_ALL)
const ParamField kKnifeFields[] = {
    KNIFE("Traces", Int32, nTraces),
    KNIFE("Trace FOV", Real32, vTraceFOV),
    KNIFE("Delay (seconds)", Real32, vDelay),
    KNIFE("Damage Factor", Real32, vDamageFactor),
    KNIFE("Fire Sound", String32, zFireSound),
};

#define CHARGE(zLabel, Type, field) PARAM_FIELD(zLabel, Type, ChargeParameters, field, PARAM_FLAGS_ALL)
const ParamField kC4Fields[] = {
    CHARGE("AmmoType", Int32, nAmmoType),
    CHARGE("Rounds Per Minute", Int32, nRoundsPerMinute),
    CHARGE("Effective Range (meters)", Real32, vEffectiveRange),
    CHARGE("Time before arming (seconds)", Real32, vTimeBeforeArm),
    CHARGE("Explosion radius (meters)", Real32, vExplosionRadius),
    CHARGE("1st Fire Anim", String32, zFireAnim1st),
    CHARGE("3rd Fire Anim", String32, zFireAnim3rd),
    CHARGE("Fire Sound", String32, zFireSound),
};
const ParamField kMineFields[] = {
    CHARGE("AmmoType", Int32, nAmmoType),
    CHARGE("Rounds Per Minute", Int32, nRoundsPerMinute),
    CHARGE("Effective Range (meters)", Real32, vEffectiveRange),
    CHARGE("Time before arming (seconds)", Real32, vTimeBeforeArm),
    CHARGE("Countdown time (seconds)", Real32, vCountdown),
    CHARGE("Activate radius (meters)", Real32, vActivateRadius),
    CHARGE("Explosion radius (meters)", Real32, vExplosionRadius),
    CHARGE("1st Fire Anim", String32, zFireAnim1st),
    CHARGE("3rd Fire Anim", String32, zFireAnim3rd),
    CHARGE("Fire Sound", String32, zFireSound),
};

class WeaponScriptsTest : public GameDataTest {
protected:
    void SetUp() override {
        GameDataTest::SetUp();
        StandIn("Gun", "TASKTYPE_GUN", sizeof(GunParameters), kGunFields, Q_ARRAYSIZE(kGunFields), &eGunType);
        StandIn("Knife", "TASKTYPE_KNIFE", sizeof(KnifeParameters), kKnifeFields, Q_ARRAYSIZE(kKnifeFields),
                &eKnifeType);
        StandIn("C4Bomb", "TASKTYPE_C4BOMB", sizeof(ChargeParameters), kC4Fields, Q_ARRAYSIZE(kC4Fields), &aeChargeType[0]);
        StandIn("ProximityMine", "TASKTYPE_PROXIMITYMINE", sizeof(ChargeParameters), kMineFields,
                Q_ARRAYSIZE(kMineFields), &aeChargeType[1]);
        StandIn("RemoteMine", "TASKTYPE_REMOTEMINE", sizeof(ChargeParameters), kMineFields, Q_ARRAYSIZE(kMineFields),
                &aeChargeType[2]);
        // The guns' projectile: its type only, by its constant.
        StandIn("GunShot", "TASKTYPE_GUNSHOT", sizeof(QTask), nullptr, 0, &eGunShotType);
    }
    // Loads the scripts of the game's folder, or the ones written with the fire types.
    void Load(bool isFireTypes) {
        if (isFireTypes) {
            const std::string zCommand = "'" ZUL_PYTHON "' '" ZUL_SOURCE "/content/gamedata/make_weapons.py' weapons --fire-types";
            ASSERT_EQ(system(zCommand.c_str()), 0);
        } else {
            for (const char* zFile : {"ammo.qsc", "weapon.qsc"})
                std::filesystem::copy_file(std::string(ZUL_GAME_CONTENT) + "/weapons/" + zFile,
                                           std::string("weapons/") + zFile,
                                           std::filesystem::copy_options::overwrite_existing);
        }
        AmmoType_Load(ptFlow, "LOCAL:weapons/ammo.qsc");
        WeaponType_Load(ptFlow, "weapons/weapon.qsc");
    }
    void TearDown() override {
        for (uint16* pe : {&eGunShotType, &aeChargeType[2], &aeChargeType[1], &aeChargeType[0], &eKnifeType, &eGunType})
            if (*pe != QTASK_TYPE_UNDEFINED) TaskTypeDesc_Unregister(pe);
        for (const char* z : azConstants) Script_UnregisterSymbol(z);
        GameDataTest::TearDown();
    }
    // A fire type's parameter task type with the list the scripts write, unless the build has it.
    void StandIn(const char* zType, const char* zConstant, size_t nSize, const ParamField* atFields, size_t nFields,
                 uint16* peType) {
        if (QTaskType_Find(zType) != QTASK_TYPE_UNDEFINED) return;
        const TaskTypeDesc tDesc = {zType, (int32)nSize, QTask_GetBaseType(), atFields, (int32)nFields, nullptr, 0};
        *peType = TaskTypeDesc_Register(&tDesc);
        Script_RegisterIntConstant(zConstant, *peType);
        azConstants.push_back(zConstant);
    }
    // The parameter task of a weapon's first fire slot: the task in the slot's container.
    static QTask* SlotTask(WeaponType* ptType, const char* zType) {
        QTask* ptContainer = ptType->atSlot[0].ptContainer;
        if (!ptContainer) return nullptr;
        for (QTask* p = QTask_GetFirstChild(ptContainer); p; p = QTask_GetNextSibling(p))
            if (QTask_GetType(p) == QTaskType_Find(zType)) return p;
        return nullptr;
    }
    void ExpectWeapons(bool isFireTypes);
    uint16 eGunType = QTASK_TYPE_UNDEFINED, eKnifeType = QTASK_TYPE_UNDEFINED, eGunShotType = QTASK_TYPE_UNDEFINED;
    uint16 aeChargeType[3] = {QTASK_TYPE_UNDEFINED, QTASK_TYPE_UNDEFINED, QTASK_TYPE_UNDEFINED};
    std::vector<const char*> azConstants;
};

TEST_F(WeaponScriptsTest, AmmunitionTypesLoadByTheirIds) {
    Load(false);
    AmmoType* pt9mm = AmmoType_GetByName("AMMO_ID_9MM");
    AmmoType* pt556 = AmmoType_GetByName("AMMO_ID_556");
    ASSERT_NE(pt9mm, nullptr);
    ASSERT_NE(pt556, nullptr);
    EXPECT_STREQ(pt9mm->zCasingModel, "casing_9mm");
    EXPECT_FALSE(pt9mm->isTracer);
    EXPECT_EQ(pt9mm->nShopAmount, 15);
    EXPECT_TRUE(pt556->isTracer);
    EXPECT_EQ(pt556->anTracerStart[1], 140);
    EXPECT_EQ(pt556->nShopAmount, 30);
    // A charge is its own round: no case, not counted for accuracy.
    AmmoType* ptC4 = AmmoType_GetByName("AMMO_ID_C4BOMB");
    ASSERT_NE(ptC4, nullptr);
    EXPECT_STREQ(ptC4->zCasingModel, "");
    EXPECT_FALSE(ptC4->isAccuracyScore);
    EXPECT_NE(AmmoType_GetByName("AMMO_ID_50"), nullptr);
    EXPECT_TRUE(ErrorCapture::Fatal().empty());
}

TEST_F(WeaponScriptsTest, TheGamesFolderHasEachWeaponWithItsFireModesAndModel) {
    Load(false);
    ExpectWeapons(true);
}

TEST_F(WeaponScriptsTest, WithTheFireTypesEachSlotHoldsItsParameters) {
    Load(true);
    ExpectWeapons(true);
}

TEST_F(WeaponScriptsTest, EachGunFiresAtARateFromAClipAndTheKnifeStabs) {
    Load(true);
    WeaponType* ptRifle = WeaponType_GetByName("WEAPON_ID_RIFLE");
    ASSERT_NE(ptRifle, nullptr);
    // Every gun fires at a rate above 0 from a clip, its own ammunition and its fire sound.
    for (const char* zId : {"WEAPON_ID_PISTOL", "WEAPON_ID_RIFLE", "WEAPON_ID_GLOCK", "WEAPON_ID_MAKAROV"}) {
        SCOPED_TRACE(zId);
        const GunParameters* ptGun = reinterpret_cast<const GunParameters*>(SlotTask(WeaponType_GetByName(zId), "Gun"));
        ASSERT_NE(ptGun, nullptr);
        EXPECT_GT(ptGun->nRoundsPerMinute, 0);
        EXPECT_GT(ptGun->nRoundsPerClip, 0);
        EXPECT_NE(AmmoType_Get(ptGun->nAmmoTypeID), nullptr);
        EXPECT_NE(ptGun->azFireSound1[0][0], 0);
    }
    const GunParameters* ptRifleGun = reinterpret_cast<const GunParameters*>(SlotTask(ptRifle, "Gun"));
    EXPECT_EQ(ptRifleGun->nRoundsPerClip, ptRifle->anRounds[2]) << "automatic fire empties the clip";
    EXPECT_EQ(AmmoType_Get(ptRifleGun->nAmmoTypeID), AmmoType_GetByName("AMMO_ID_556"));
    const KnifeParameters* ptKnife =
        reinterpret_cast<const KnifeParameters*>(SlotTask(WeaponType_GetByName("WEAPON_ID_KNIFE"), "Knife"));
    ASSERT_NE(ptKnife, nullptr);
    EXPECT_EQ(ptKnife->nTraces, 3);
    EXPECT_FLOAT_EQ(ptKnife->vTraceFOV, 30.0f);
    EXPECT_STREQ(ptKnife->zFireSound, "knife_swing");
}

// Each team's pistol is a sidearm of the shop's first page that only its own team buys, in a slot
// of its own beside the pistol both teams buy, firing the pistol's rounds.
TEST_F(WeaponScriptsTest, EachTeamsPistolIsForSaleToThatTeamAlone) {
    Load(true);
    const struct {
        const char* zId;
        uint8 isTeam0, isTeam1;
        int32 nSlot;
    } atCases[] = {{"WEAPON_ID_PISTOL", 1, 1, 1}, {"WEAPON_ID_GLOCK", 1, 0, 2}, {"WEAPON_ID_MAKAROV", 0, 1, 3}};
    for (const auto& c : atCases) {
        SCOPED_TRACE(c.zId);
        WeaponType* ptType = WeaponType_GetByName(c.zId);
        ASSERT_NE(ptType, nullptr);
        EXPECT_EQ(ptType->isBadGuysBuy, c.isTeam0);
        EXPECT_EQ(ptType->isGoodGuysBuy, c.isTeam1);
        EXPECT_EQ(ptType->nShopCategory, 1);
        EXPECT_EQ(ptType->nShopSlot, c.nSlot);
        EXPECT_GT(ptType->nShopPrice, 0);
        const GunParameters* ptGun = reinterpret_cast<const GunParameters*>(SlotTask(ptType, "Gun"));
        ASSERT_NE(ptGun, nullptr);
        EXPECT_EQ(AmmoType_Get(ptGun->nAmmoTypeID), AmmoType_GetByName("AMMO_ID_9MM"));
    }
}

void WeaponScriptsTest::ExpectWeapons(bool isFireTypes) {
    const struct {
        const char* zId;
        int32 nIndex, eType, eCategory, nModes, anRounds[3];
        const char* zFireType;
        const char* zModel;
    } atCases[] = {
        {"WEAPON_ID_KNIFE", 0, 3, 1, 1, {1, 1, 1}, "Knife", "knife_world"},
        {"WEAPON_ID_PISTOL", 1, 1, 2, 1, {1, 1, 1}, "Gun", "pistol_world"},
        {"WEAPON_ID_RIFLE", 2, 0, 3, 3, {1, 3, 30}, "Gun", "rifle_world"},  // single, a burst of three, the whole clip
        {"WEAPON_ID_M2HB", 3, 0, 0, 1, {100, 1, 1}, "Gun", "gunmount_m2hb"},  // the mounted gun: the whole belt
        {"WEAPON_ID_C4BOMB", 4, 8, 9, 1, {1, 1, 1}, "C4Bomb", "113_01_1"},
        {"WEAPON_ID_PROXIMITYMINE", 5, 7, 5, 1, {1, 1, 1}, "ProximityMine", "136_01_1"},
        {"WEAPON_ID_REMOTEMINE", 6, 7, 5, 1, {1, 1, 1}, "RemoteMine", "136_02_1"},
        {"WEAPON_ID_GLOCK", 7, 1, 2, 1, {1, 1, 1}, "Gun", "glock_world"},  // the teams' pistols
        {"WEAPON_ID_MAKAROV", 8, 1, 2, 1, {1, 1, 1}, "Gun", "makarov_world"},
    };
    for (const auto& c : atCases) {
        SCOPED_TRACE(c.zId);
        WeaponType* ptType = WeaponType_GetByName(c.zId);
        ASSERT_NE(ptType, nullptr);
        EXPECT_EQ(ptType->tId.nIndex, c.nIndex);
        EXPECT_TRUE(ptType->isLoaded);
        EXPECT_EQ(ptType->eWeaponType, c.eType);
        EXPECT_EQ(ptType->eCategory, c.eCategory);
        EXPECT_EQ(ptType->nFireModes, c.nModes);
        EXPECT_STREQ(ptType->zFixedModel, c.zModel);
        for (int32 m = 0; m < 3; m++) EXPECT_EQ(ptType->anRounds[m], c.anRounds[m]) << m;
        EXPECT_EQ(ptType->atSlot[0].eFireType, isFireTypes ? (int32)QTaskType_Find(c.zFireType) : TASKTYPE_NONE);
        EXPECT_EQ(ptType->atSlot[1].eFireType, TASKTYPE_NONE);
        EXPECT_EQ(SlotTask(ptType, c.zFireType) != nullptr, isFireTypes) << "the fire type's parameters in slot 0";
        EXPECT_EQ(std::string(ptType->zSprite), std::string("LOCAL:weapons/") + ptType->zName + ".tga");
    }
    WeaponType* ptRifle = WeaponType_GetByName("WEAPON_ID_RIFLE");
    ASSERT_NE(ptRifle, nullptr);
    EXPECT_STREQ(ptRifle->azFireModeName[1], "burst");
    EXPECT_STREQ(ptRifle->azFireModeName[2], "auto");
    EXPECT_TRUE(ErrorCapture::Fatal().empty());
}

}  // namespace
