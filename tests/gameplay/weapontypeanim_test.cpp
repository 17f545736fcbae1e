// The weapon animation tables over skeletons and animations of the test's own, registered in the
// animation cache as the model loader registers a package's: the name a slot resolves to (the
// weapon's own, its kind's, the slot's, then the lower body's stand), the look-up by name, and the
// level load's build of both tables of every weapon type from the soldiers' and the hero's models.
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "base/error.h"
#include "game/data/gamedata.h"
#include "gameplay/humans/weapontypeanim.h"
#include "gameplay/weapons_fixture.h"
#include "world/anim/animres.h"

SLOTS_FAKE(GameData, GameDataSlots, GAMEDATA_SLOTS);

namespace {

// A skeleton of the animation cache with named animations, as a loaded model package leaves it.
// Each has its own bone count, so that each is its own cache entry.
struct FakeModel {
    std::vector<uint8> aHierarchy;
    const uint8* ptKey = nullptr;
    std::vector<AnimHeader*> aptAnims;

    FakeModel(int32 nBones, const std::vector<std::string>& azAnims) : aHierarchy((size_t)nBones, 0) {
        aHierarchy[0] = (uint8)(nBones - 1);
        ptKey = AnimRes_Acquire(nullptr, aHierarchy.data(), nullptr);
        for (const std::string& z : azAnims) {
            AnimHeader* pt = new AnimHeader();
            pt->zName = z;
            pt->nLastFrame = 4800;
            pt->ptSkeleton = AnimRes_Acquire(pt, aHierarchy.data(), nullptr);
            aptAnims.push_back(pt);
        }
    }
    // Unloaded as a level's models are: the animations out of the cache and freed, the entry gone.
    void Unload() {
        for (AnimHeader* pt : aptAnims) {
            AnimRes_Release(pt);
            AnimRes_FreeHeader(pt);
        }
        aptAnims.clear();
        if (ptKey) AnimRes_ReleaseEntry(ptKey);
        ptKey = nullptr;
    }
    ~FakeModel() { Unload(); }
};

class WeaponTypeAnimTest : public WeaponsTest {
protected:
    void RegisterBeforeWeapons() override { WeaponTypeAnim_RegisterTaskType(); }
    void UnregisterBeforeWeapons() override { WeaponTypeAnim_UnregisterTaskType(); }

    static WeaponType* Weapon(const char* zId) { return WeaponType_GetByName(zId); }
    static WeaponTypeAnim* Table(WeaponType* ptType, int n) {
        return reinterpret_cast<WeaponTypeAnim*>(ptType->aptAnimTable[n]);
    }
    static std::string Slot(WeaponTypeAnim* ptTable, int32 n) {
        AnimHeader* pt = WeaponTypeAnim_GetSlot(ptTable, n);
        return pt ? pt->zName : "(none)";
    }
    // The models the level load finds by name: the test's skeletons, or none.
    void Models(std::map<std::string, const uint8*> tModels) {
        tModelKeys = std::move(tModels);
        tData.pfFindModelSkeleton = [this](const char* z) -> void* {
            auto it = tModelKeys.find(z);
            return it == tModelKeys.end() ? nullptr : const_cast<uint8*>(it->second);
        };
        tData.Install();
    }
    std::map<std::string, const uint8*> tModelKeys;
    GameDataSlotsFake tData;
};

TEST_F(WeaponTypeAnimTest, CapitalAnimationNameFindsLowerCaseNames) {
    FakeModel tModel(3, {"fire", "fire_rifle", "fire_smg2", "stand_lowerbody"});
    WeaponType* ptRifle = Weapon("WEAPON_ID_RIFLE");
    snprintf(ptRifle->zAnimName, sizeof(ptRifle->zAnimName), "Smg2");
    WeaponTypeAnim_Build(Table(ptRifle, 0), tModel.ptKey);
    EXPECT_EQ(Slot(Table(ptRifle, 0), 78), "fire_smg2");
    EXPECT_EQ(WeaponTypeAnim_GetKey(Table(ptRifle, 0)), tModel.ptKey);
}

// Slot 79 ("reload") of the pistol, whose own animation name gives nothing: its kind's, the
// slot's own, the lower body's stand, or none.
TEST_F(WeaponTypeAnimTest, PistolReloadFallsBackToKindThenDefaultThenLowerBody) {
    const struct {
        std::vector<std::string> azAnims;
        const char* zExpected;
    } atCases[] = {
        {{"reload_pistol", "reload", "stand_lowerbody"}, "reload_pistol"},
        {{"reload", "stand_lowerbody", "reload_rifle"}, "reload"},
        {{"stand_lowerbody", "reload_rifle"}, "stand_lowerbody"},
        {{"stand"}, "(none)"},
    };
    WeaponType* ptPistol = Weapon("WEAPON_ID_PISTOL");
    snprintf(ptPistol->zAnimName, sizeof(ptPistol->zAnimName), "Deagle");
    int32 nBones = 2;
    for (const auto& c : atCases) {
        SCOPED_TRACE(c.zExpected);
        FakeModel tModel(nBones++, c.azAnims);
        WeaponTypeAnim_Build(Table(ptPistol, 1), tModel.ptKey);
        EXPECT_EQ(Slot(Table(ptPistol, 1), 79), c.zExpected);
    }
}

TEST_F(WeaponTypeAnimTest, SlotsSharingADefaultNameHoldTheSameAnimation) {
    FakeModel tModel(4, {"stand_run_forward", "stand_run_forward_rifle", "crawl", "stand"});
    WeaponTypeAnim* ptTable = Table(Weapon("WEAPON_ID_RIFLE"), 0);
    WeaponTypeAnim_Build(ptTable, tModel.ptKey);
    for (auto tPair : {std::pair<int, int>{5, 62}, {0, 56}, {128, 131}}) {
        EXPECT_NE(WeaponTypeAnim_GetSlot(ptTable, tPair.first), nullptr) << tPair.first;
        EXPECT_EQ(WeaponTypeAnim_GetSlot(ptTable, tPair.first), WeaponTypeAnim_GetSlot(ptTable, tPair.second))
            << tPair.first << " and " << tPair.second;
    }
    EXPECT_EQ(Slot(ptTable, 5), "stand_run_forward_rifle");
    // By name: the names found, not the slots' names; a match in slot 0 and no match are both 0.
    EXPECT_EQ(WeaponTypeAnim_FindAnim("stand_run_forward_rifle", ptTable), 5);
    EXPECT_EQ(WeaponTypeAnim_FindAnim("crawl", ptTable), 128);
    EXPECT_EQ(WeaponTypeAnim_FindAnim("stand", ptTable), 0);
    EXPECT_EQ(WeaponTypeAnim_FindAnim("stand_run_forward", ptTable), 0) << "the rifle's own took its slots";
    EXPECT_EQ(WeaponTypeAnim_FindAnim("Crawl", ptTable), 0) << "case counts";
}

// A weapon animation name too long for a candidate is not tried cut short: it would name the
// kind's animation that the truncation happens to spell.
TEST_F(WeaponTypeAnimTest, OverlongAnimationNameIsNotTriedCutShort) {
    FakeModel tModel(5, {"fire_rifle"});
    WeaponType* ptRifle = Weapon("WEAPON_ID_RIFLE");
    memset(ptRifle->zAnimName, 'x', sizeof(ptRifle->zAnimName) - 1);
    ptRifle->zAnimName[sizeof(ptRifle->zAnimName) - 1] = 0;
    WeaponTypeAnim_Build(Table(ptRifle, 0), tModel.ptKey);
    EXPECT_EQ(Slot(Table(ptRifle, 0), 78), "fire_rifle");
}

TEST_F(WeaponTypeAnimTest, LevelLoadBuildsBothTablesAndMissingSoldierModelUsesTheSecond) {
    FakeModel tSoldier(6, {"stand", "fire_rifle"});
    FakeModel tHero(7, {"stand", "fire"});
    WeaponType* ptRifle = Weapon("WEAPON_ID_RIFLE");
    Models({{"000_01_1", tSoldier.ptKey}, {"holst_1", tHero.ptKey}});
    Game_GetSlots()->pfBuildWeaponAnimTables();
    EXPECT_EQ(Slot(Table(ptRifle, 0), 78), "fire_rifle");
    EXPECT_EQ(Slot(Table(ptRifle, 1), 78), "fire");
    EXPECT_EQ(WeaponType_FindAnimIndex(const_cast<uint8*>(tSoldier.ptKey), ptRifle, "fire_rifle"), 78);
    EXPECT_EQ(WeaponType_FindAnimIndex(const_cast<uint8*>(tHero.ptKey), ptRifle, "fire"), 78);

    Models({{"holst_1", tHero.ptKey}});
    Game_GetSlots()->pfBuildWeaponAnimTables();
    EXPECT_EQ(WeaponTypeAnim_GetKey(Table(ptRifle, 0)), nullptr);
    EXPECT_EQ(WeaponType_FindAnimIndex(const_cast<uint8*>(tSoldier.ptKey), ptRifle, "fire_rifle"), 0);
    EXPECT_EQ(WeaponType_FindAnimIndex(const_cast<uint8*>(tHero.ptKey), ptRifle, "fire"), 78);
}

// The first level's models go with it; the second level has no soldiers' model: no first table
// may still hold their animations (under the address sanitizer a stale one is a read of freed
// memory as soon as the look-up by name compares its name).
TEST_F(WeaponTypeAnimTest, SecondLevelHoldsNothingOfTheFirstLevelsModels) {
    WeaponType* ptRifle = Weapon("WEAPON_ID_RIFLE");
    {
        FakeModel tSoldier(8, {"stand", "fire_rifle", "stand_lowerbody"});
        FakeModel tHero(9, {"stand"});
        Models({{"000_01_1", tSoldier.ptKey}, {"holst_1", tHero.ptKey}});
        Game_GetSlots()->pfBuildWeaponAnimTables();
        ASSERT_EQ(Slot(Table(ptRifle, 0), 78), "fire_rifle");
    }
    FakeModel tHero(10, {"stand", "reload"});
    Models({{"holst_1", tHero.ptKey}});
    Game_GetSlots()->pfBuildWeaponAnimTables();
    for (const char* zId : {"WEAPON_ID_RIFLE", "WEAPON_ID_PISTOL", "WEAPON_ID_KNIFE"}) {
        WeaponTypeAnim* ptFirst = Table(Weapon(zId), 0);
        EXPECT_EQ(WeaponTypeAnim_FindAnim("fire_rifle", ptFirst), 0) << zId;
        for (int32 s = 0; s < WEAPONTYPEANIM_SLOTS; s++) EXPECT_EQ(WeaponTypeAnim_GetSlot(ptFirst, s), nullptr) << s;
        EXPECT_EQ(WeaponTypeAnim_FindAnim("reload", Table(Weapon(zId), 1)), 79) << zId;
    }
}

static int WeaponTypeAnimTest_FatalToStderr(const char* zText) {
    fputs(zText, stderr);
    return 0;
}

TEST_F(WeaponTypeAnimTest, NoHeroModelEndsTheProgram) {
    FakeModel tSoldier(11, {"stand"});
    Models({{"000_01_1", tSoldier.ptKey}});
    EXPECT_DEATH(
        {
            Error_SetFatalHandler(WeaponTypeAnimTest_FatalToStderr);
            Error_SetExitHandler(nullptr);
            Game_GetSlots()->pfBuildWeaponAnimTables();
        },
        "No holst_1 model found");
}

TEST_F(WeaponTypeAnimTest, UnknownWeaponTypeEndsTheProgram) {
    FakeModel tHero(12, {"stand"});
    WeaponType* ptRifle = Weapon("WEAPON_ID_RIFLE");
    ptRifle->eWeaponType = 10;
    EXPECT_DEATH(
        {
            Error_SetFatalHandler(WeaponTypeAnimTest_FatalToStderr);
            Error_SetExitHandler(nullptr);
            WeaponTypeAnim_Build(Table(ptRifle, 1), tHero.ptKey);
        },
        "Unknown weapontype RIFLE");
}

}  // namespace
