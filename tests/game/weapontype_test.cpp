// Ammunition and weapon types: the fixture scripts load through the container tasks, ids resolve
// through their constants and the cache, the UNDEFINED ids, bounded caches, fire slots and their
// parameter tasks and the animation tables (what the types draw on the HUD: tests/menus).
#include <cmath>
#include <cstring>
#include <string>

#include "gamedata_fixture.h"
#include "app/enumtype.h"
#include "base/qreference.h"
#include "platform/d3d8/d3d8_null.h"
#include "game/data/weaponsprite.h"
#include "render/screentext.h"
#include "render/texture.h"
#include "support/null_display.h"
#include "support/targa_file.h"

namespace {

class WeaponTypeTest : public GameDataTest {
protected:
    void Load() {
        AmmoType_Load(ptFlow, "LOCAL:weapons/ammo.qsc");
        WeaponType_Load(ptFlow, "weapons/weapon.qsc");
    }
};

TEST_F(WeaponTypeTest, AmmunitionResolvesByIdConstantAndIndex) {
    Load();
    AmmoType* pt556 = AmmoType_GetByName("AMMO_ID_556");
    ASSERT_NE(pt556, nullptr);
    EXPECT_STREQ(pt556->zCasingModel, "casing_556");
    EXPECT_EQ(pt556->anTracerStart[0], 200);
    EXPECT_EQ(pt556->anTracerStart[1], 128);  // the default of a value the file leaves out
    EXPECT_EQ(pt556->nShopPrice, 35);
    EXPECT_EQ(pt556->nShopAmount, 10);
    EXPECT_EQ(AmmoType_Get(1), AmmoType_GetByName("AMMO_ID_9MM"));
    // The third keeps the undefined id: no constant, still found by its index.
    AmmoType* ptMisc = AmmoType_Get(2);
    ASSERT_NE(ptMisc, nullptr);
    EXPECT_STREQ(ptMisc->zPickupModel, "pickup_misc");
    EXPECT_FALSE(ptMisc->tId.isRegistered);
    EXPECT_EQ(AmmoType_Get(AMMO_ID_UNDEFINED), nullptr);
    EXPECT_EQ(AmmoType_GetByName("AMMO_ID_UNDEFINED"), nullptr);
    EXPECT_EQ(AmmoType_Get(4), nullptr);
    int32 nCount = 0;
    AmmoType_EnumerateTypes([](AmmoType*, void* px) { ++*static_cast<int32*>(px); }, &nCount);
    EXPECT_EQ(nCount, 4);
}

TEST_F(WeaponTypeTest, AmmunitionDuplicatesCompareExactly) {
    Load();
    EXPECT_FALSE(AmmoType_IsDuplicate(AmmoType_Get(1)));  // "ammo_id_9mm" differs in letter case
    AmmoType* ptLast = AmmoType_Get(3);
    snprintf(ptLast->tId.zId, sizeof(ptLast->tId.zId), "AMMO_ID_9MM");
    EXPECT_TRUE(AmmoType_IsDuplicate(AmmoType_Get(1)));
}

TEST_F(WeaponTypeTest, DeletedTypesAreAskedForAgainAndCachesAreBounded) {
    Load();
    AmmoType* ptType = AmmoType_Get(1);
    ASSERT_NE(ptType, nullptr);
    QTask_Delete(&ptType->tQTask);
    EXPECT_EQ(AmmoType_Get(1), nullptr);  // not the stale pointer
    EXPECT_EQ(Script_EvaluateInt("AMMO_ID_9MM"), 0);  // its constant went with it
    // Indices beyond the caches: types are made and deleted, and no look-up reaches past the end.
    QTask* ptContainer = QTask_GetParent(&AmmoType_Get(0)->tQTask);
    for (int32 i = 0; i < AMMOTYPE_CACHE_SIZE + 10; i++)
        QTask_Delete(QTask_New(ptContainer, AmmoType_GetType(), nullptr, __FILE__, __LINE__));
    QTask* ptLate = QTask_New(ptContainer, AmmoType_GetType(), nullptr, __FILE__, __LINE__);
    EXPECT_GE(reinterpret_cast<AmmoType*>(ptLate)->tId.nIndex, AMMOTYPE_CACHE_SIZE);
    EXPECT_EQ(AmmoType_Get(reinterpret_cast<AmmoType*>(ptLate)->tId.nIndex), nullptr);
    EXPECT_EQ(AmmoType_Get(AMMOTYPE_CACHE_SIZE), nullptr);
    EXPECT_EQ(AmmoType_Get(-7), nullptr);
    QTask* ptWeapons = QTask_GetParent(&WeaponType_Get(0)->tQTask);
    for (int32 i = 0; i < WEAPONTYPE_CACHE_SIZE + 10; i++)
        QTask_Delete(QTask_New(ptWeapons, WeaponType_GetType(), nullptr, __FILE__, __LINE__));
    EXPECT_EQ(WeaponType_Get(WEAPONTYPE_CACHE_SIZE + 5), nullptr);
    EXPECT_NE(WeaponType_Get(0), nullptr);
}

TEST_F(WeaponTypeTest, WeaponsResolveByIdModelAndName) {
    Load();
    WeaponType* ptRifle = WeaponType_GetByName("WEAPON_ID_RIFLE");
    ASSERT_NE(ptRifle, nullptr);
    EXPECT_EQ(ptRifle->tId.nIndex, 0);
    EXPECT_STREQ(ptRifle->zName, "rifle");
    EXPECT_EQ(ptRifle->eSightDisplay, SIGHTDISPLAYTYPE_ASSAULTRIFLE);
    EXPECT_EQ(ptRifle->anRounds[1], 3);
    EXPECT_EQ(ptRifle->anRounds[2], 1);
    EXPECT_STREQ(ptRifle->azFireModeName[0], "single");
    EXPECT_EQ(ptRifle->eCategory, 1);
    EXPECT_FLOAT_EQ(ptRifle->vTracerVelocity, 75.0f);
    EXPECT_EQ(ptRifle->nShopPrice, 90);
    EXPECT_TRUE(ptRifle->isLoaded);
    EXPECT_EQ(WeaponType_Get(1), WeaponType_GetByName("WEAPON_ID_PISTOL"));
    WeaponType* ptBinoculars = WeaponType_Get(2);
    ASSERT_NE(ptBinoculars, nullptr);
    EXPECT_FALSE(ptBinoculars->tId.isRegistered);
    EXPECT_EQ(WeaponType_Get(WEAPON_ID_UNDEFINED), nullptr);
    // The model look-up counts letter case.
    EXPECT_EQ(WeaponType_GetByModel("rifle_world"), ptRifle);
    EXPECT_EQ(WeaponType_GetByModel("Rifle_World"), ptBinoculars);
    EXPECT_EQ(WeaponType_GetByModel("none"), nullptr);
    EXPECT_EQ(Script_EvaluateInt("SIGHTDISPLAYTYPE_SNIPERRIFLE"), 8);
    EXPECT_EQ(Script_EvaluateInt("WEAPONCATEGORY_RPG"), 0);
    EXPECT_EQ(Script_EvaluateInt("TASKTYPE_NONE"), 512);
}

// The weapon type's list as level files, save games and the editor know it, entry by entry:
// label, type, field, flags (7: written, shown and edited; none of its entries differs) and extra
// data (an editor range, or the choice list named by its pattern). A copy taken from the list
// before its declaration moved to a table; any change here changes the files.
struct GoldenEntry {
    const char* zLabel;
    const char* zType;
    int32 nOffset;
    int32 nFlags;
    const char* zExtra;  // "", "range lo hi" or "choice PATTERN"
};
#define WT(field) (int32)offsetof(WeaponType, field)
const GoldenEntry g_atWeaponTypeGolden[] = {
    {"Weapon ID", "String32", WT(tId.zId), 7, ""},
    {"Weapon Name", "String256", WT(zName), 7, ""},
    {"Weapon Animation Name", "String256", WT(zAnimName), 7, ""},
    {"Weapon Sprite", "String256", WT(zSprite), 7, ""},
    {"Weapon Type", "EnumInt32", WT(eWeaponType), 7, "choice WEAPONTYPE_.*"},
    {"Weapon Category", "EnumInt32", WT(eCategory), 7, "choice WEAPONCATEGORY_.*"},
    {"Sight Display Type", "EnumInt32", WT(eSightDisplay), 7, "choice SIGHTDISPLAYTYPE_.*"},
    {"Fixed Model (Used by GunPickup)", "String32", WT(zFixedModel), 7, ""},
    {"Available FireModes", "Int32", WT(nFireModes), 7, "range 0 3"},
    {"Firemode Rounds In Succession", "Int32", WT(anRounds[0]), 7, "range 0 100000"},
    {"Firemode Rounds In Succession1", "Int32", WT(anRounds[1]), 7, "range 0 100000"},
    {"Firemode Rounds In Succession2", "Int32", WT(anRounds[2]), 7, "range 0 100000"},
    {"Firemode Name", "String32", WT(azFireModeName[0]), 7, ""},
    {"Firemode Name1", "String32", WT(azFireModeName[1]), 7, ""},
    {"Firemode Name2", "String32", WT(azFireModeName[2]), 7, ""},
    {"Firemode Firesound Stop Time", "Real32", WT(avFireSoundStop[0]), 7, ""},
    {"Firemode Firesound Stop Time1", "Real32", WT(avFireSoundStop[1]), 7, ""},
    {"Firemode Firesound Stop Time2", "Real32", WT(avFireSoundStop[2]), 7, ""},
    {"Standing Precision (Degrees)", "Degrees", WT(avPrecision[0]), 7, ""},
    {"Running Precision (Degrees)", "Degrees", WT(avPrecision[1]), 7, ""},
    {"Walking Precision (Degrees)", "Degrees", WT(avPrecision[2]), 7, ""},
    {"Crouching Precision (Degrees)", "Degrees", WT(avPrecision[3]), 7, ""},
    {"Crouch Walking Precision (Degrees)", "Degrees", WT(avPrecision[4]), 7, ""},
    {"Lying Flat Precision (Degrees)", "Degrees", WT(avPrecision[5]), 7, ""},
    {"Crawling Precision (Degrees)", "Degrees", WT(avPrecision[6]), 7, ""},
    {"Jumping Precision Modifier", "Real32", WT(vJumpPrecision), 7, "range 0 5"},
    {"Turning Precision Modifier", "Real32", WT(vTurnPrecision), 7, "range 0 5"},
    {"Movement Speed Modifier", "Real32", WT(vMoveSpeed), 7, "range 0 1"},
    {"(De)Activate Time", "Real32", WT(vActivateTime), 7, "range 0 30"},
    {"1st Person Stand Anim", "String32", WT(azAnim[0]), 7, ""},
    {"1st Person Move Anim", "String32", WT(azAnim[1]), 7, ""},
    {"1st Person Activate Anim", "String32", WT(azAnim[2]), 7, ""},
    {"1st Person DeActivate Anim", "String32", WT(azAnim[3]), 7, ""},
    {"3rd Person Stand Anim", "String32", WT(azAnim[4]), 7, ""},
    {"3rd Person Walk Anim", "String32", WT(azAnim[5]), 7, ""},
    {"3rd Person Run Anim", "String32", WT(azAnim[6]), 7, ""},
    {"3rd Person Crouch Stand Anim", "String32", WT(azAnim[7]), 7, ""},
    {"3rd Person Crouch Walk Anim", "String32", WT(azAnim[8]), 7, ""},
    {"3rd Person Activate Anim", "String32", WT(azAnim[9]), 7, ""},
    {"3rd Person DeActivate Anim", "String32", WT(azAnim[10]), 7, ""},
    {"Activate Sound", "String32", WT(azAnim[11]), 7, ""},
    {"DeActivate Sound", "String32", WT(azAnim[12]), 7, ""},
    {"TracerTexture", "String16", WT(zTracerTexture), 7, ""},
    {"TracerVelocity(m/s)", "Real32", WT(vTracerVelocity), 7, ""},
    {"Primary Fire TaskType", "EnumInt32", WT(atSlot[0].eFireType), 7, "choice TASKTYPE_.*"},
    {"Primary Force Reload", "bool8", WT(atSlot[0].isForceReload), 7, ""},
    {"Primary Reload rounds individiually", "bool8", WT(atSlot[0].isReloadIndividually), 7, ""},
    {"Secondary Fire TaskType", "EnumInt32", WT(atSlot[1].eFireType), 7, "choice TASKTYPE_.*"},
    {"Secondary Force Reload", "bool8", WT(atSlot[1].isForceReload), 7, ""},
    {"Secondary Reload rounds individiually", "bool8", WT(atSlot[1].isReloadIndividually), 7, ""},
    {"Selectable When Empty", "bool8", WT(isSelectableWhenEmpty), 7, ""},
    {"Pickup sprite", "String256", WT(zPickupSprite), 7, ""},
    {"Laser Dot", "bool8", WT(isLaserDot), 7, ""},
    {"Laser Dot Always On", "bool8", WT(isLaserDotAlwaysOn), 7, ""},
    {"Netshop price", "Int32", WT(nShopPrice), 7, ""},
    {"Bad Guys can buy", "bool8", WT(isBadGuysBuy), 7, ""},
    {"Good Guys can buy", "bool8", WT(isGoodGuysBuy), 7, ""},
    {"Netshop category", "Int32", WT(nShopCategory), 7, ""},
    {"Netshop slot position", "Int32", WT(nShopSlot), 7, ""},
    {"Smoke Particle Size", "Real32", WT(vSmokeSize), 7, "range 0.04 10"},
    {"Can weapon be dropped in 1P game", "bool8", WT(isDroppable), 7, ""},
};
#undef WT

// An entry's extra data in the golden copy's words.
std::string ExtraText(const ParamListEntry& t) {
    if (!t.pxExtra) return "";
    if (strncmp(ParamType_GetName(t.eType), "Enum", 4) == 0) {
        ParamEnum* ptEnum = static_cast<ParamEnum*>(t.pxExtra);
        Node* ptFirst = List_First(&ptEnum->tPatterns);
        return std::string("choice ") + (ptFirst ? reinterpret_cast<ParamEnumPattern*>(ptFirst)->zPattern : "?");
    }
    const ParamRange* ptRange = static_cast<const ParamRange*>(t.pxExtra);
    char z[96];
    snprintf(z, sizeof(z), "range %g %g", ptRange->vLowest, ptRange->vHighest);
    return z;
}

// Runs of blanks and line breaks as one blank: the writer re-flows long lines.
std::string OneLine(const std::string& z) {
    std::string zOut;
    for (char c : z) {
        const bool isBlank = c == ' ' || c == '\r' || c == '\n';
        if (isBlank && (zOut.empty() || zOut.back() == ' ')) continue;
        zOut += isBlank ? ' ' : c;
    }
    return zOut;
}

TEST_F(WeaponTypeTest, ParameterListIsItsGoldenCopy) {
    const ParamList* ptList = TaskParams_GetList(WeaponType_GetType());
    ASSERT_NE(ptList, nullptr);
    ASSERT_EQ(ptList->nCount, (int32)Q_ARRAYSIZE(g_atWeaponTypeGolden));
    for (int32 i = 0; i < ptList->nCount; i++) {
        const ParamListEntry& t = ptList->ptEntries[i];
        const GoldenEntry& g = g_atWeaponTypeGolden[i];
        EXPECT_STREQ(t.zLabel, g.zLabel) << i;
        EXPECT_STREQ(ParamType_GetName(t.eType), g.zType) << g.zLabel;
        EXPECT_EQ(t.nOffset, g.nOffset) << g.zLabel;
        EXPECT_EQ(t.bFlags, g.nFlags) << g.zLabel;
        EXPECT_EQ(ExtraText(t), g.zExtra) << g.zLabel;
    }
}

// What a level file declares for a weapon type: every written entry of the golden copy, in order.
TEST_F(WeaponTypeTest, ObjectFilesDeclareTheGoldenEntries) {
    Load();
    std::string zExpected = "Task_DeclareParameters(\"WeaponType\"";
    for (const GoldenEntry& g : g_atWeaponTypeGolden)
        if (g.nFlags & 1) zExpected += std::string(", \"") + g.zLabel + "\", \"" + g.zType + "\"";
    zExpected += ");";
    int32 nSize = 0;
    char* pcText = ObjectFile_Format(&WeaponType_Get(0)->tQTask, 1, 0, &nSize);
    ASSERT_NE(pcText, nullptr);
    const std::string zText = OneLine(pcText);
    Mem_Free(pcText);
    const size_t nAt = zText.find("Task_DeclareParameters(\"WeaponType\"");
    ASSERT_NE(nAt, std::string::npos);
    EXPECT_EQ(zText.substr(nAt, zText.find(");", nAt) + 2 - nAt), zExpected);
}

TEST_F(WeaponTypeTest, FireSlotsHoldTheFireTypesParameters) {
    Load();
    WeaponType* ptRifle = WeaponType_Get(0);
    WeaponTypeFireSlot* ptSlot = &ptRifle->atSlot[0];
    ASSERT_NE(ptSlot->ptContainer, nullptr);
    ASSERT_NE(ptSlot->ptParameters, nullptr);
    QTask* ptParameters = static_cast<QTask*>(ptSlot->ptParameters->pxObject);
    EXPECT_EQ(QTask_GetType(ptParameters), eGunParams);
    EXPECT_EQ(QTask_GetParent(ptParameters), ptSlot->ptContainer);
    EXPECT_EQ(ptRifle->atSlot[1].ptParameters, nullptr);  // TASKTYPE_NONE gives none
    WeaponTypeAmmoInfo tInfo;
    WeaponType_GetAmmoInfo(&tInfo, ptRifle);
    EXPECT_EQ(tInfo.atSlot[0].ptParameters, ptParameters);
    EXPECT_EQ(tInfo.atSlot[0].nAmount, 30);
    int32 anScaled[2];
    WeaponType_GetScaledAmmoInfo(ptRifle, anScaled, 0.5f);
    EXPECT_EQ(anScaled[0], 15);
    EXPECT_EQ(anScaled[1], 1);  // at least one
    // The editor changes the fire type: the old parameters go, the new type's come in the same container.
    GameDataLog().clear();
    ptSlot->eFireType = TASKTYPE_NONE;
    QTask_TriggerQTaskEvent(&ptRifle->tQTask, TaskParams_GetUpdateInternalDataEvent(), nullptr);
    EXPECT_EQ(GameDataLog(), std::vector<std::string>({"delete parameters"}));
    EXPECT_EQ(ptSlot->ptParameters, nullptr);
    ptSlot->eFireType = eGun;
    QTask_TriggerQTaskEvent(&ptRifle->tQTask, TaskParams_GetUpdateInternalDataEvent(), nullptr);
    ASSERT_NE(ptSlot->ptParameters, nullptr);
    EXPECT_EQ(QTask_GetParent(static_cast<QTask*>(ptSlot->ptParameters->pxObject)), ptSlot->ptContainer);
}

TEST_F(WeaponTypeTest, AnimationsComeByNameAndFromTheFireType) {
    Load();
    WeaponType* ptRifle = WeaponType_Get(0);
    struct Case {
        float vActivateTime;
        int32 eKind, nSlot;
        float vSpeed;
        const char* zLog;
    } atCases[] = {
        {0.5f, 2, -1, 4.0f, nullptr},  // two seconds played in half a second
        {0.0f, 2, -1, 1.0f, nullptr},  // no activate time: speed 1
        {0.5f, 0, 0, 1.0f, "fire type anim"},  // no stand animation: the fire type's
        {0.5f, 0, -1, 1.0f, nullptr},
    };
    for (const Case& c : atCases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.eKind << " slot " << c.nSlot);
        GameDataLog().clear();
        ptRifle->vActivateTime = c.vActivateTime;
        WeaponTypeAnimRequest tRequest{};
        tRequest.eKind = c.eKind;
        tRequest.nFireSlot = c.nSlot;
        QTask_TriggerQTaskEvent(&ptRifle->tQTask, WeaponType_GetAnimEvent(), &tRequest);
        EXPECT_FLOAT_EQ(tRequest.vSpeed, c.vSpeed);
        EXPECT_EQ(tRequest.pxAnim == nullptr, c.zLog == nullptr && c.eKind != 2);
        EXPECT_EQ(GameDataLog().size(), c.zLog ? 1u : 0u);
    }
}

TEST_F(WeaponTypeTest, AnimationTablesBindToTheTwoModels) {
    Load();
    WeaponType* ptRifle = WeaponType_Get(0);
    ASSERT_NE(ptRifle->aptAnimTable[0], nullptr);
    EXPECT_EQ(WeaponType_FindAnim(FakeSkeleton(1), ptRifle, 223, nullptr), nullptr);  // not bound yet
    WeaponType_BindAnimations();
    EXPECT_TRUE(Fakes().tBound[ptRifle->aptAnimTable[0]] == FakeSkeleton(0));
    EXPECT_TRUE(Fakes().tBound[ptRifle->aptAnimTable[1]] == FakeSkeleton(1));
    EXPECT_EQ(WeaponType_FindAnim(FakeSkeleton(1), ptRifle, 223, nullptr), FakeAnimEntry(233));
    EXPECT_EQ(WeaponType_FindAnimIndex(FakeSkeleton(0), ptRifle, "fire"), 12);
    int nOther;
    EXPECT_EQ(WeaponType_FindAnimIndex(&nOther, ptRifle, "fire"), 0);
    // Kinds 15 and 16 are entries 233 and 234, played in the (de)activate time.
    WeaponTypeAnimRequest tRequest{};
    tRequest.pxSkeleton = FakeSkeleton(1);
    tRequest.eKind = 16;
    tRequest.nFireSlot = -1;
    WeaponType_GetAnim(ptRifle, &tRequest);
    EXPECT_EQ(tRequest.pxAnim, FakeAnimEntry(234));
    EXPECT_FLOAT_EQ(tRequest.vSpeed, 1.0f / 0.5f);
    // Without the soldier's model the first tables are bound to no skeleton, which empties them of
    // the earlier level's animations.
    Fakes().tBound.clear();
    Fakes().isSoldierModel = false;
    WeaponType_BindAnimations();
    ASSERT_EQ(Fakes().tBound.count(ptRifle->aptAnimTable[0]), 1u);
    EXPECT_EQ(Fakes().tBound[ptRifle->aptAnimTable[0]], nullptr);
    EXPECT_EQ(Fakes().tBound.count(ptRifle->aptAnimTable[1]), 1u);
    // Neither model (a level without people): both tables are emptied and the game goes on.
    Fakes().isPlayerModel = false;
    Fakes().tBound.clear();
    WeaponType_BindAnimations();
    EXPECT_EQ(Fakes().tBound[ptRifle->aptAnimTable[0]], nullptr);
    EXPECT_EQ(Fakes().tBound[ptRifle->aptAnimTable[1]], nullptr);
    // The soldiers' model without the player's: the program cannot go on.
    Fakes().isSoldierModel = true;
    EXPECT_NE(FatalOf([] { WeaponType_BindAnimations(); }).find("No holst_1 model found"), std::string::npos);
}

TEST_F(WeaponTypeTest, MissingWeaponPackEndsTheProgram) {
    std::filesystem::remove("weapons/weapons.res");
    EXPECT_NE(FatalOf([&] { WeaponType_Load(ptFlow, "weapons/weapon.qsc"); })
                  .find("Failed to load resource: 'LOCAL:weapons/weapons.res'"),
              std::string::npos);
}

// A weapon or ammunition script whose load is refused (everything it made is taken back) would
// leave the game without weapons: it ends the program with a message naming the file and why.
TEST_F(WeaponTypeTest, ABrokenScriptEndsTheProgramNamingIt) {
    struct Case {
        const char* zFile;  // as the loader is given it
        const char* zPath;  // in the scratch folder
        const char* zText;
        const char* zReason;
    } atCase[] = {
        {"weapons/weapon.qsc", "weapons/weapon.qsc", "Task_New(-1, \"NoSuchWeaponType\", \"\");\n",
         "Unknown task type 'NoSuchWeaponType'"},
        {"LOCAL:weapons/ammo.qsc", "weapons/ammo.qsc", "Task_New(-1, \"NoSuchAmmoType\", \"\");\n",
         "Unknown task type 'NoSuchAmmoType'"},
    };
    for (const Case& c : atCase) {
        ScratchFolder::Put(c.zPath, c.zText);
        const std::string zFatal = FatalOf([&] {
            if (strstr(c.zFile, "ammo")) AmmoType_Load(ptFlow, c.zFile);
            else WeaponType_Load(ptFlow, c.zFile);
        });
        EXPECT_NE(zFatal.find(std::string("Couldn't load script \"") + c.zFile + "\""), std::string::npos) << zFatal;
        EXPECT_NE(zFatal.find(c.zReason), std::string::npos) << zFatal;
    }
}

}  // namespace
