// The graphics options on the null device: the natives change only the scratch settings, Apply
// only the profile, and only the detail settings' apply reaches the forests and the water; a
// profile's fourteen options-file lines and the whole file read back as the script it is; the list
// boxes hold what the device supports.
#include "widgets_fixture.h"

#include "environment/forestrender.h"
#include "environment/waterrender.h"
#include "game/options/configinternal.h"
#include "menus/gfxoptions.h"
#include "menus/listbox.h"
#include "render/d3d/d3dmodel.h"

namespace {

// Carries one number out of a script: Test_Record writes it and Value reads it back. It keeps the
// last recorded number until the next recording.
double g_vRecorded;
// A script native with the signature the registration asks for. It stores its first argument as a
// real, so flags and integers arrive as doubles too, and it hands the script 1 in return.
ScriptValue* Test_Record(ScriptValue* ptResult, void* pxData, ScriptArgList* ptArgs) {
    (void)pxData;
    g_vRecorded = Script_GetFloatArg(ptArgs, 0);
    return ScriptValue_SetInt(ptResult, 1);
}

// The line sink passed to GfxOptions_WriteConfig, with a std::string behind the void pointer. It
// adds nothing of its own, so each line break in the collected text comes from the writer.
void Append(void* pxText, const char* zLine) { static_cast<std::string*>(pxText)->append(zLine); }

// Each test starts from default settings with the config and graphics natives known to the script
// engine, plus Test_Record for reading values back. GfxOptionsListTest builds on this and must
// configure the null device before this SetUp runs.
class GfxOptionsTest : public WidgetsTest {
protected:
    void SetUp() override {
        WidgetsTest::SetUp();
        Config_RegisterNatives();
        Config_SetDefaults();
        GfxOptions_RegisterNatives();
        Script_RegisterIntFunction("Test_Record", Test_Record, nullptr, 1);
    }
    // Removes this fixture's script symbols while the base fixture is still up, in the reverse of
    // the order in which SetUp added them.
    void TearDown() override {
        Script_UnregisterSymbol("Test_Record");
        GfxOptions_UnregisterNatives();
        WidgetsTest::TearDown();
    }
    // Runs script text as a menu runs its scripts.
    static void Run(const std::string& zText) {
        // A static counter gives each script its own file, gfx0.qsc, gfx1.qsc and so on, across
        // all the tests of one process, so no run can pick up another's text.
        static int nScript = 0;
        std::string zName = "gfx" + std::to_string(nScript++) + ".qsc";
        ScratchFolder::Put(zName, zText + "\n");
        Script* ptScript = Script_Load(("LOCAL:" + zName).c_str());
        // ASSERT leaves the enclosing function only, and that is why Run returns void. After a
        // failed load the calling test carries on, and Value would then return the number recorded
        // before.
        ASSERT_NE(ptScript, nullptr) << zText;
        Script_Run(ptScript);
        Script_Free(ptScript);
    }
    // Wraps a script call as the argument of Test_Record: "GfxOptions_IsCustomDetail()" becomes
    // "Test_Record(GfxOptions_IsCustomDetail());". The getter is thereby tested through the script
    // engine and not by a direct C++ call.
    static double Value(const std::string& zCall) {
        Run("Test_Record(" + zCall + ");");
        return g_vRecorded;
    }
    // Compares the records byte for byte, so the reals must match exactly. Values that went
    // through text with rounding need a tolerance instead.
    static bool Same(const ConfigDetail& a, const ConfigDetail& b) { return memcmp(&a, &b, sizeof(a)) == 0; }
};

// A stored record unlike every built-in block.
const ConfigDetail kStored = {2, 0.5f, 0, 1, 0, 1, 0, 1, 2, 0.3f};

TEST_F(GfxOptionsTest, NativesChangeTheScratchSettingsOnly) {
    Config_GetActiveProfile()->tDetail = kStored;
    // A level above the range ends at Custom, and Custom takes its settings from the profile's
    // stored record, hence kStored in the scratch settings.
    Run("GfxOptions_SetDetailLevelFromScript(7);");
    EXPECT_EQ(GfxOptions_GetCurrentLevel(), GFXOPTIONS_CUSTOM);
    EXPECT_TRUE(Same(*GfxOptions_GetCurrentSettings(), kStored));
    EXPECT_EQ(Value("GfxOptions_IsCustomDetail()"), 1.0);
    // Below the range the level is held to the first one: -2 gives High, whose settings are
    // built-in block 0.
    Run("GfxOptions_SetDetailLevelFromScript(-2);");
    EXPECT_EQ(GfxOptions_GetCurrentLevel(), GFXOPTIONS_HIGH);
    EXPECT_TRUE(Same(*GfxOptions_GetCurrentSettings(), *Config_GetDetailPreset(0)));
    // Level 9 becomes Custom as before, yet the settings stay at block 0. In an options file the
    // lines after this one carry the values, so the level line has no need to load any.
    Run("GfxOptions_SetDetailLevelFromConfigFile(9);");  // the level only
    EXPECT_EQ(GfxOptions_GetCurrentLevel(), GFXOPTIONS_CUSTOM);
    EXPECT_TRUE(Same(*GfxOptions_GetCurrentSettings(), *Config_GetDetailPreset(0)));

    // A reference into the live scratch settings, so each check below sees what the preceding
    // script has just changed.
    const ConfigDetail& t = *GfxOptions_GetCurrentSettings();
    // The bias runs opposite to the detail: 0.25 is stored as 1 - 0.25 = 0.75.
    Run("GfxOptions_SetLODBias(0.25);");
    EXPECT_FLOAT_EQ(t.vModelDetail, 0.75f);
    // Terrain detail is cut to 1.0 when it is set. Model detail, next, is stored as 1.5 and cut to
    // 1.0 only by its getter.
    Run("GfxOptions_SetTerrainDetailLevel(1.5);");
    EXPECT_FLOAT_EQ(t.vTerrainDetail, 1.0f);
    Run("GfxOptions_SetModelDetail(1.5);");
    EXPECT_FLOAT_EQ(t.vModelDetail, 1.5f);
    EXPECT_DOUBLE_EQ(Value("GfxOptions_GetModelDetail()"), 1.0);
    Run("GfxOptions_SetTextureDetailFromScript(7); GfxOptions_SetWaterQualityLevel(-3);");
    EXPECT_EQ(t.eTextureDetail, 7);  // stored as given, held to the range where applied
    EXPECT_EQ(t.eWaterQuality, -3);

    // Six flags, one Set and one Is body each: every Set reaches its own field only.
    static const char* const azFlags[] = {"StencilShadows", "TextureCompression", "HighQualityForests",
                                          "WindOnForests",  "LensFlares",         "BulletHitEffects"};
    // Walks the six flags as an array starting at isStencilShadows, so the names in azFlags must
    // stay in the order of the fields in ConfigDetail.
    for (int i = 0; i < 6; i++) {
        ConfigDetail tBefore = t;
        // Picks the opposite of the present value, so each Set has to make a real change. On is
        // passed as 5 and must be stored as 1, which shows that any non-zero argument is not kept
        // as given.
        int32 isOn = (&tBefore.isStencilShadows)[i] ? 0 : 1;
        Run(std::string("GfxOptions_Set") + azFlags[i] + "(" + (isOn ? "5" : "0") + ");");
        EXPECT_EQ((&t.isStencilShadows)[i], isOn) << azFlags[i];
        EXPECT_EQ(Value(std::string("GfxOptions_Is") + azFlags[i] + "()"), (double)isOn) << azFlags[i];
        // Puts the old flag back into a copy. If the Set touched nothing else, the copy then
        // equals the record taken before the call.
        ConfigDetail tOthers = t;
        (&tOthers.isStencilShadows)[i] = (&tBefore.isStencilShadows)[i];
        EXPECT_TRUE(Same(tOthers, tBefore)) << azFlags[i] << " changed another field";
    }
    EXPECT_EQ(Config_GetActiveProfile()->eDetailLevel, 0) << "nothing reaches the profile before Apply";
    EXPECT_TRUE(Same(Config_GetActiveProfile()->tDetail, kStored));
}

TEST_F(GfxOptionsTest, ApplyReachesTheProfileAndOnlyTheDetailApplyTheRenderers) {
    // Starts the forests with both features on, the opposite of what Low asks for, so that a
    // change made by the wrong call would show.
    ForestRender_SetHighQuality(1);
    ForestRender_SetWind(1);
    WaterRender_IsSupported(1);
    // Remembers the water quality as it stands before Apply, for comparison afterwards.
    int32 eWater = WaterRender_GetQuality();
    Run("GfxOptions_SetDetailLevelFromScript(GFXOPTIONS_DETAIL_LOW); GfxOptions_SetAntialiasingMode(2);"
        "GfxOptions_SetTextureFilteringMode(DIRECT3DRENDER_FILTERINGTYPE_ANISOTROPIC); GfxOptions_ApplyCurrentOptions();");
    const ConfigProfile* pt = Config_GetActiveProfile();
    EXPECT_EQ(pt->eDetailLevel, GFXOPTIONS_LOW);
    EXPECT_TRUE(Same(pt->tDetail, *Config_GetDetailPreset(GFXOPTIONS_LOW)));
    EXPECT_EQ(pt->nAntialiasing, 2);
    EXPECT_EQ(pt->nTextureFilter, 2);
    // The profile already says Low, but the renderers still hold the values from the start of the
    // test.
    EXPECT_EQ(ForestRender_IsHighQuality(), 1);
    EXPECT_EQ(ForestRender_IsWind(), 1);
    EXPECT_EQ(WaterRender_GetQuality(), eWater);
    // Takes the active profile's level and pushes its settings on: Low turns off both forest
    // features and sets the water to 0.
    Config_ApplyDetailSettings();
    EXPECT_EQ(ForestRender_IsHighQuality(), 0);
    EXPECT_EQ(ForestRender_IsWind(), 0);
    EXPECT_EQ(WaterRender_GetQuality(), 0);
    // Getting the settings back from the profile: its level's block, its record for Custom.
    Run("GfxOptions_SetDetailLevelFromScript(0); GfxOptions_GetGfxOptionsFromActivePlayerProfile();");
    // The script first moved the scratch settings to High, so finding Low here means they were
    // fetched from the profile.
    EXPECT_EQ(GfxOptions_GetCurrentLevel(), GFXOPTIONS_LOW);
    EXPECT_TRUE(Same(*GfxOptions_GetCurrentSettings(), *Config_GetDetailPreset(GFXOPTIONS_LOW)));
}

// Hand-edited values out of range are held to their range where they meet the renderer's tables.
TEST_F(GfxOptionsTest, AppliedDetailValuesAreHeldToTheirRange) {
    // In each case n is used for both the texture detail and the water quality, and v for the
    // model detail; the other members are the expected results. For example, 7 gives texture 2,
    // water 1 and model 1.0, while -2 gives 0 for all three.
    const struct {
        int32 n;
        float v;
        int32 eTexture, eWater;
        float vModel;
    } atCases[] = {{7, 7.0f, 2, 1, 1.0f}, {-2, -2.0f, 0, 0, 0.0f}};
    for (const auto& c : atCases) {
        ConfigProfile* pt = Config_GetActiveProfile();
        // Level 3 is Custom, which makes the apply use the profile's own record; with a built-in
        // level the values set below would play no part.
        pt->eDetailLevel = 3;
        pt->tDetail.eTextureDetail = c.n;
        pt->tDetail.vModelDetail = c.v;
        pt->tDetail.eWaterQuality = c.n;
        Config_ApplyDetailSettings();
        // The held values land in the store's current detail record, separate from the profile's.
        const ConfigDetail& t = Config_tStore.tCurrentDetail;
        EXPECT_EQ(t.eTextureDetail, c.eTexture) << c.n;
        EXPECT_FLOAT_EQ(t.vModelDetail, c.vModel) << c.n;
        EXPECT_EQ(t.eWaterQuality, c.eWater) << c.n;  // the null device gives high at most
        EXPECT_EQ(pt->tDetail.eTextureDetail, c.n) << "the profile keeps what the file said";
    }
}

TEST_F(GfxOptionsTest, FourteenLinesOfAProfile) {
    ConfigProfile tProfile{};
    tProfile.eDetailLevel = 3;
    // The flags alternate so that two swapped lines would show in the text. The water quality 5
    // and the antialiasing mode 9 below are out of range on purpose: the first is written as the
    // highest quality, the second as disabled.
    tProfile.tDetail = {1, 0.75f, 1, 0, 1, 0, 1, 0, 5, 0.25f};
    tProfile.nAntialiasing = 9;
    tProfile.nTextureFilter = 2;
    std::string z;
    GfxOptions_WriteConfig(&tProfile, Append, &z);
    // The order matters as well as the text: the level comes first, the single values follow, and
    // the closing apply call hands the collected settings to the profile read last.
    EXPECT_EQ(z,
              "GfxOptions_SetDetailLevelFromConfigFile(GFXOPTIONS_DETAIL_CUSTOM);\r\n"
              "GfxOptions_SetTextureDetailFromScript(GFXOPTIONS_TEXTUREDETAIL_LOW);\r\n"
              "GfxOptions_SetModelDetail(0.75);\r\n"
              "GfxOptions_SetStencilShadows(TRUE);\r\n"
              "GfxOptions_SetTextureCompression(FALSE);\r\n"
              "GfxOptions_SetHighQualityForests(TRUE);\r\n"
              "GfxOptions_SetWindOnForests(FALSE);\r\n"
              "GfxOptions_SetLensFlares(TRUE);\r\n"
              "GfxOptions_SetBulletHitEffects(FALSE);\r\n"
              "GfxOptions_SetWaterQualityLevel(WATERRENDER_QUALITY_HIGHEST);\r\n"
              "GfxOptions_SetTerrainDetailLevel(0.25);\r\n"
              "GfxOptions_ConfigSetAntialiasingMode(GFXOPTIONS_ANTIALIASING_DISABLED);\r\n"
              "GfxOptions_ConfigSetTextureFilteringMode(DIRECT3DRENDER_FILTERINGTYPE_ANISOTROPIC);\r\n"
              "GfxOptions_ApplyCurrentOptionsToLastPlayerProfile();\r\n");
}

// Three profiles of different levels written and read back: every level, stored record and mode
// as it was (the reals to two decimals).
TEST_F(GfxOptionsTest, OptionsFileReadsBackEveryProfilesGraphics) {
    // The profiles at levels 0 and 2 also carry a record that differs from what their level would
    // use. It must survive the file although only Custom draws on it.
    const struct {
        int32 eLevel;
        ConfigDetail tDetail;
        int32 nAntialiasing, nFilter;
    } atProfiles[] = {
        {0, {2, 0.33f, 0, 1, 0, 1, 0, 1, 0, 0.66f}, 1, 0},
        {2, {0, 1.0f, 1, 1, 1, 1, 1, 1, 2, 0.5f}, 3, 2},
        {3, {1, 0.75f, 1, 0, 1, 0, 1, 0, 1, 0.25f}, 0, 1},
    };
    Config_GetActiveProfile()->eDetailLevel = atProfiles[0].eLevel;
    // The defaults already provide profile 0, so creating P1 and P2 makes the three that the table
    // describes.
    for (int i = 1; i < 3; i++) ASSERT_TRUE(Config_CreateNewPlayerProfile(("P" + std::to_string(i)).c_str(), 1));
    for (int i = 0; i < 3; i++) {
        ConfigProfile* pt = Config_GetProfile(i);
        pt->eDetailLevel = atProfiles[i].eLevel;
        pt->tDetail = atProfiles[i].tDetail;
        pt->nAntialiasing = atProfiles[i].nAntialiasing;
        pt->nTextureFilter = atProfiles[i].nFilter;
    }
    ASSERT_TRUE(Config_WriteConfigScript("LOCAL:config.qsc"));
    // Clears the values just written, so that what the checks find afterwards was read from the
    // file.
    Config_SetDefaults();
    Config_ExecuteConfigScript("LOCAL:config.qsc");
    ASSERT_EQ(Config_GetProfileCount(), 3);
    for (int i = 0; i < 3; i++) {
        const ConfigProfile* pt = Config_GetProfile(i);
        const ConfigDetail& a = pt->tDetail;
        const ConfigDetail& b = atProfiles[i].tDetail;
        EXPECT_EQ(pt->eDetailLevel, atProfiles[i].eLevel) << i;
        EXPECT_EQ(pt->nAntialiasing, atProfiles[i].nAntialiasing) << i;
        EXPECT_EQ(pt->nTextureFilter, atProfiles[i].nFilter) << i;
        // Half a step of the second decimal, the most that rounding to two decimals can change a
        // value.
        EXPECT_NEAR(a.vModelDetail, b.vModelDetail, 0.005f) << i;
        EXPECT_NEAR(a.vTerrainDetail, b.vTerrainDetail, 0.005f) << i;
        // Takes over the two reals, already checked with a tolerance, from the expected record, so
        // the remaining eight fields can be compared exactly.
        ConfigDetail tRest = a;
        tRest.vModelDetail = b.vModelDetail;
        tRest.vTerrainDetail = b.vTerrainDetail;
        EXPECT_TRUE(Same(tRest, b)) << i;
    }
}

}  // namespace

// The list boxes on null devices of three kinds: the water and filtering lists hold what the device
// supports, and filling the water list leaves the renderer's setting as it was.
struct DeviceCase {
    // Becomes the last part of the test's name, so it must be unique and made of characters
    // GoogleTest accepts there.
    const char* zName;
    bool isCube;
    DWORD nFilterCaps;
    DWORD nMaxAnisotropy;
    int32 nWaterItems, nFilterItems;
};

class GfxOptionsListTest : public ::testing::WithParamInterface<DeviceCase>, public GfxOptionsTest {
protected:
    // The device is described before the base SetUp, so its capabilities already stand when the
    // base fixtures start. Each case begins from the default configuration and changes only the
    // capabilities that the two device-dependent lists turn on.
    void SetUp() override {
        D3D8NullConfig tConfig = D3D8Null_DefaultConfig();
        if (!GetParam().isCube) tConfig.tCaps.TextureCaps &= ~(DWORD)D3DPTEXTURECAPS_CUBEMAP;
        tConfig.tCaps.TextureFilterCaps = GetParam().nFilterCaps;
        tConfig.tCaps.MaxAnisotropy = GetParam().nMaxAnisotropy;
        // Anisotropic filtering is announced in two places, a maximum above 1 and this raster
        // capability, so both are set together.
        if (GetParam().nMaxAnisotropy > 1) tConfig.tCaps.RasterCaps |= D3DPRASTERCAPS_ANISOTROPY;
        D3D8Null_Configure(tConfig);
        GfxOptionsTest::SetUp();
    }
    void TearDown() override {
        GfxOptionsTest::TearDown();
        // The configuration outlives the fixture, so the default is put back for the tests that
        // follow, after the base has shut down.
        D3D8Null_Configure(D3D8Null_DefaultConfig());
    }
};

// Linear filtering within a mip level but only point selection between levels. The linear mip
// filter added below is what makes trilinear filtering possible.
static const DWORD kBilinear = D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MAGFLINEAR | D3DPTFILTERCAPS_MIPFPOINT;
static const DWORD kTrilinear = kBilinear | D3DPTFILTERCAPS_MIPFLINEAR;

TEST_P(GfxOptionsListTest, ListsHoldWhatTheDeviceSupports) {
    // Declares the list box's parameters as pairs of name and type. The values that Line writes
    // after the task's name must follow this order: sprite, font, width, fill script, then four
    // scripts left empty.
    std::string zList = "Task_DeclareParameters(\"ListBox\", \"Sprite Resource\", \"String32\", \"Font Resource\", "
                        "\"String32\", \"Width\", \"Int32\", \"Collect Items Script\", \"VarString\", \"Get Data "
                        "Script\", \"VarString\", \"Set Data Script\", \"VarString\", \"Modify Data Script\", "
                        "\"VarString\", \"isEnabled Expression\", \"VarString\");\n";
    // Builds one menu row with a list box inside. Rows are 50 apart, so 902 stands at 150, and the
    // box's id is the row's plus 10, so row 902 holds list box 912.
    auto Line = [](int nId, const char* zFill) {
        return MenuFrameLine(nId, "Row" + std::to_string(nId), 100, 100 + (nId - 901) * 50, 300, 40, 1,
                             ", Task_New(" + std::to_string(nId + 10) + ", \"ListBox\", \"List" + std::to_string(nId) +
                                 "\", \"arrow\", \"font1.fnt\", 120, \"" + zFill + "\", \"\", \"\", \"\", \"\")");
    };
    WaterRender_IsSupported(0);
    OpenScreen(zList, Line(901, "GfxOptions_FillWaterQualityLevelListBox()") + ", " +
                          Line(902, "GfxOptions_FillTextureFilteringModeListBox()") + ", " +
                          Line(903, "GfxOptions_FillDetailLevelListBox()"));
    // The boxes are found by the ids Line gave them, and opening the screen must already have run
    // their fill scripts for the counts below to hold.
    ListBox* ptWater = reinterpret_cast<ListBox*>(LevelQTaskID_GetTask(911));
    ListBox* ptFilter = reinterpret_cast<ListBox*>(LevelQTaskID_GetTask(912));
    ListBox* ptLevels = reinterpret_cast<ListBox*>(LevelQTaskID_GetTask(913));
    ASSERT_TRUE(ptWater && ptFilter && ptLevels);
    ASSERT_EQ(ptWater->nItems, GetParam().nWaterItems);
    EXPECT_STREQ(ptWater->atItems[0].zText, "Normal Water Quality");
    EXPECT_EQ(WaterRender_GetQuality(), 0) << "filling leaves the water renderer's setting";
    // Asserted, not just expected: the loop below indexes azFilters, which has three entries, by
    // the item count.
    ASSERT_EQ(ptFilter->nItems, GetParam().nFilterItems);
    static const char* const azFilters[] = {"Bilinear Filtering", "Trilinear Filtering", "Anisotropic Filtering"};
    for (int32 i = 0; i < ptFilter->nItems; i++) {
        // The key equals the position, so a list for a weaker device is the same list cut short at
        // its end.
        EXPECT_EQ(ptFilter->atItems[i].nKey, i);
        EXPECT_STREQ(ptFilter->atItems[i].zText, azFilters[i]);
    }
    // The detail levels do not depend on the device: four in each case, with Custom last at index
    // 3.
    ASSERT_EQ(ptLevels->nItems, 4);
    EXPECT_STREQ(ptLevels->atItems[3].zText, "Custom Detail");
}

// Without cube maps the water list has one entry, with them two. The filter list grows from one to
// three as the linear mip filter and then an anisotropy of 8 are added. The lambda names each test
// after its device.
INSTANTIATE_TEST_SUITE_P(Devices, GfxOptionsListTest,
                         ::testing::Values(DeviceCase{"BilinearWithoutCubes", false, kBilinear, 1, 1, 1},
                                           DeviceCase{"Trilinear", true, kTrilinear, 1, 2, 2},
                                           DeviceCase{"Anisotropic", true, kTrilinear, 8, 2, 3}),
                         [](const ::testing::TestParamInfo<DeviceCase>& t) { return std::string(t.param.zName); });
