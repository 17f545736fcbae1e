// Model lightmaps: ".olm" files made here are accepted or refused against the model's layout
// (tag, version, dates, page count, texels), objects name their files with the variant letter,
// the mission folder and the base-name index are fallbacks, a missing or refused file gives a
// white set, a forced reload always gives one, and the texel count adds up.
#include "environment/lightmap.h"

#include <filesystem>
#include <string>

#include "app/appslots.h"
#include "olm_file.h"
#include "sky_fixture.h"
#include "support/scratch_folder.h"
#include "support/slot_fake.h"

// Exercises the lightmap code on three levels: plain calls that format a name, parse file bytes in
// memory or build a form-factor buffer, and fixture tests that put real files into a scratch
// folder. In the fixture tests an item is first added by name with the model's layout, then
// Lightmap_LoadSet attaches a set to it, and the test reads isFile and ptSet to see where that set
// came from. Items exist only between Lightmaps_Load and Lightmaps_Free, so the fixture brackets
// each of its tests with that pair. The mission id is shared through a file-level variable.
SLOTS_FAKE(App, AppSlots, APP_SLOTS);

namespace {

// anSize holds width and height in turn, one pair per page: the default {4, 2, 2, 2} is a 4 x 2
// and a 2 x 2 page, 8 + 4 = 12 texels. Tests that expect 2 pages or 12 texels depend on it.
LightmapDescription Model(std::vector<uint16> anSize = {4, 2, 2, 2}) {
    LightmapDescription t;
    t.vVersion = 0.16f;
    t.tDate = kModelDate;
    t.anSize = std::move(anSize);
    return t;
}

// Kept outside the fixture because the slot takes a plain function, which cannot reach a fixture
// member. SetUp puts it back to 0 so that one test's mission does not carry over to the next.
int32 lightmap_nMission = 0;
int32 GetMission() { return lightmap_nMission; }

class LightmapTest : public SkyTest {
protected:
    ScratchFolder tFolder;
    AppSlotsFake tApp;
    void SetUp() override {
        SkyTest::SetUp();
        tApp.pfGetMapId = GetMission;
        tApp.InstallAlone();
        lightmap_nMission = 0;
        std::filesystem::create_directories("lightmaps");
        File_RegisterAlias("MISSION:", "LOCAL:mission/");
        Lightmaps_Load();
    }
    // Undoes SetUp in reverse, so the items are freed while the alias and the faked slots are
    // still in place.
    void TearDown() override {
        Lightmaps_Free();
        File_UnregisterAlias("MISSION:");
        tApp.Remove();
        SkyTest::TearDown();
    }
    // Gives the existing item when the name is already known, and null when no level is loaded.
    LightmapItem* Item(const char* zName, std::vector<uint16> anSize = {4, 2, 2, 2}) {
        LightmapDescription t = Model(std::move(anSize));
        return Lightmap_AddItem(zName, &t, 0, 1);
    }
    // A page without texels passes too, and a set read from a file keeps none. The result
    // therefore means something only for a set known to be blank, which is why callers also check
    // isFile or the texel count.
    static bool IsWhite(const LightmapSet* p) {
        for (const LightmapPage& t : p->atPage)
            for (uint32 n : t.anTexel)
                if (n != LIGHTMAP_WHITE) return false;
        return true;
    }
};

TEST(LightmapName, ObjectsNameTheirFilesWithTheVariantLetter) {
    const struct {
        int32 nId, nVariant, nCounter, iLod;
        const char* zWant;
    } at[] = {
        {12, 0, 0, 0, "0012_0000_1.olm"},  {12, 1, 0, 0, "0012a_0000_1.olm"}, {12, 2, 3, 1, "0012b_0003_2.olm"},
        {4095, 26, 9999, 2, "4095z_9999_3.olm"}, {-1, -1, -1, 0, "-001_-001_1.olm"},  // a walk without an id
        {12, 27, 0, 0, "0012_0000_1.olm"},     {1234567, 0, 1234567, 0, "1234567_1234567_1.o"},  // cut to 19
    };
    // {12, 2, 3, 1} gives "0012", "b" for variant 2, "_0003" and "_2", since the level of detail
    // is written from 1. Variants outside 1 to 26 get no letter, so 27 produces the same name as
    // 0. The padding to four characters includes the minus sign, hence "-001".
    for (const auto& c : at) {
        char z[LIGHTMAP_NAME_SIZE];
        Lightmap_FormatName(z, c.nId, c.nVariant, c.nCounter, c.iLod);
        EXPECT_STREQ(z, c.zWant);
    }
}

TEST(LightmapFile, AcceptAndRefuseTable) {
    LightmapDescription tModel = Model();
    // Starts from a spec that is accepted as it stands and lets the row change it, so a refusal
    // can be traced to that change.
    auto With = [](auto f) {
        OlmSpec s;
        f(&s);
        return s;
    };
    // Dates must be strictly newer than the model's, down to the millisecond, and the tag must
    // match exactly: one float step above 0.12f is refused. The page count must match but the page
    // sizes need not. The 32767 x 32767 page needs 4,294,705,156 bytes, more than a signed 32-bit
    // count can hold, and the file carries no texels behind that claim.
    const struct {
        const char* zName;
        OlmSpec tSpec;
        int isAccepted;
    } at[] = {
        {"a set newer than the model by a millisecond", OlmSpec(), 1},
        {"a set a year newer", With([](OlmSpec* s) { s->tDate = {2027, 1, 1, 0, 0, 0, 0}; }), 1},
        {"equal dates", With([](OlmSpec* s) { s->tDate = kModelDate; }), 0},
        {"an older set", With([](OlmSpec* s) { s->tDate = {2026, 5, 4, 10, 20, 29, 999}; }), 0},
        {"another tag", With([](OlmSpec* s) { s->vTag = 0.11f; }), 0},
        {"the tag as a double would round", With([](OlmSpec* s) { s->vTag = std::nextafter(0.12f, 1.0f); }), 0},
        {"another version", With([](OlmSpec* s) { s->vVersion = 0.15f; }), 0},
        {"3 pages where the model has 2", With([](OlmSpec* s) { s->atSize.push_back({1, 1}); }), 0},
        {"1 page where the model has 2", With([](OlmSpec* s) { s->atSize.pop_back(); }), 0},
        {"the file's own page sizes", With([](OlmSpec* s) { s->atSize = {{8, 8}, {1, 3}}; }), 1},
        {"a texel short", With([](OlmSpec* s) { s->nCut = 1; }), 0},
        {"no texels", With([](OlmSpec* s) { s->nCut = 4 * 12; }), 0},
        {"a page record short", With([](OlmSpec* s) { s->nCut = 4 * 12 + 1; }), 0},
        {"a page of width 0", With([](OlmSpec* s) { s->atSize = {{0, 2}, {2, 2}}; }), 0},
        {"a page of negative height", With([](OlmSpec* s) { s->atSize = {{2, -2}, {2, 2}}; }), 0},
        {"a page claiming 32767 x 32767 texels", With([](OlmSpec* s) { s->atSize = {{32767, 32767}, {2, 2}}, s->isTexels = false; }), 0},
    };
    for (const auto& c : at) {
        // The bytes can include zeros, so the length is passed along with the pointer.
        std::string z = MakeOlm(c.tSpec);
        LightmapFileInfo tInfo;
        char zReason[64] = "";
        EXPECT_EQ(Lightmap_ReadFile(z.data(), (int32)z.size(), &tModel, &tInfo, zReason, sizeof(zReason)), c.isAccepted)
            << c.zName << ": " << zReason;
    }
    // Shorter than the header, and no data at all.
    LightmapFileInfo tInfo;
    char zReason[64];
    // The data itself is a valid file; only the length given below is too small, so nothing else
    // can cause the refusal.
    std::string z = MakeOlm(OlmSpec());
    EXPECT_EQ(Lightmap_ReadFile(z.data(), 59, &tModel, &tInfo, zReason, sizeof(zReason)), 0);
    EXPECT_EQ(Lightmap_ReadFile(nullptr, 0, &tModel, &tInfo, zReason, sizeof(zReason)), 0);
}

TEST_F(LightmapTest, AcceptedFileGivesItsPagesAndKeepsNoTexelCopy) {
    OlmSpec s;
    // Differs from the model's 4 x 2 and 2 x 2 on purpose: the sizes seen below can only have come
    // from the file.
    s.atSize = {{8, 4}, {2, 1}};
    ScratchFolder::Put("lightmaps/0012_0000_1.olm", MakeOlm(s));
    LightmapItem* p = Item("0012_0000_1.olm");
    Lightmap_LoadSet(0, p, "Building", 0);
    ASSERT_NE(p->ptSet, nullptr);
    EXPECT_EQ(p->isFile, 1);
    EXPECT_EQ(p->ptSet->nPages, 2);
    EXPECT_EQ(p->ptSet->atPage[0].nWidth, 8);
    EXPECT_EQ(p->ptSet->atPage[1].nHeight, 1);
    EXPECT_EQ(p->ptSet->atPage[0].tTexture.nWidth, 8);
    EXPECT_TRUE(p->ptSet->atPage[0].anTexel.empty());
    EXPECT_EQ(p->ptSet->anCounter[0], 7);
    EXPECT_EQ(p->ptSet->anCounter[1], 8);
    EXPECT_EQ(p->ptSet->isLoaded, 1);
    // 8 x 4 + 2 x 1 = 34, counted although the pages no longer hold their texels.
    EXPECT_EQ(Lightmap_CountTexels(p->ptSet), 34);
}

TEST_F(LightmapTest, MissingOrRefusedFileGivesAWhiteSetOfTheModelsLayout) {
    OlmSpec s;
    s.tDate = kModelDate;  // equal dates: refused
    ScratchFolder::Put("lightmaps/0001_0000_1.olm", MakeOlm(s));
    const char* azNames[] = {"0001_0000_1.olm", "0002_0000_1.olm"};
    for (const char* zName : azNames) {
        LightmapItem* p = Item(zName);
        // Index -1 rules out the numbered "Building" file, so the blank set is the only outcome
        // left.
        Lightmap_LoadSet(0, p, "Building", -1);
        ASSERT_NE(p->ptSet, nullptr) << zName;
        EXPECT_EQ(p->isFile, 0);
        EXPECT_EQ(p->ptSet->vVersion, LIGHTMAP_BLANK_VERSION);
        EXPECT_EQ(p->ptSet->vTag, LIGHTMAP_TAG);
        EXPECT_EQ(p->ptSet->anCounter[0], 0);
        ASSERT_EQ(p->ptSet->atPage.size(), 2u);
        // Checked before IsWhite, which would also pass on an empty page: 4 x 2 = 8 texels.
        EXPECT_EQ(p->ptSet->atPage[0].anTexel.size(), 8u);
        EXPECT_TRUE(IsWhite(p->ptSet)) << zName;
        EXPECT_EQ(Lightmap_CountTexels(p->ptSet), 12);
    }
}

TEST_F(LightmapTest, MissionFolderAndBaseNameIndexAreFallbacks) {
    // Set after SetUp has already loaded the lightmaps, so the mission must be asked for when a
    // set is loaded. Mission 12 leads to location1/level2.
    lightmap_nMission = 12;
    std::filesystem::create_directories("missions/location1/level2/lightmaps");
    ScratchFolder::Put("missions/location1/level2/lightmaps/0005_0000_1.olm", MakeOlm(OlmSpec()));
    LightmapItem* p = Item("0005_0000_1.olm");
    Lightmap_LoadSet(0, p, "Building", -1);
    EXPECT_EQ(p->isFile, 1);
    // The base name with the index: only when the index is not -1.
    ScratchFolder::Put("lightmaps/Building_00003.olm", MakeOlm(OlmSpec()));
    // The numbered file is already on disk here, so a miss shows that -1 suppresses the fallback.
    // Each case takes a new name because an item that has a set keeps it.
    LightmapItem* q = Item("0006_0000_1.olm");
    Lightmap_LoadSet(0, q, "Building", -1);
    EXPECT_EQ(q->isFile, 0);
    LightmapItem* r = Item("0007_0000_1.olm");
    Lightmap_LoadSet(0, r, "Building", 3);
    EXPECT_EQ(r->isFile, 1);
}

TEST_F(LightmapTest, ForcedReloadGivesBlankSetsAndASecondFindKeepsTheSet) {
    ScratchFolder::Put("lightmaps/0012_0000_1.olm", MakeOlm(OlmSpec()));
    LightmapItem* p = Item("0012_0000_1.olm");
    Lightmap_LoadSet(0, p, "", -1);
    EXPECT_EQ(p->isFile, 1);
    // Found again by name: the same item and the same set.
    EXPECT_EQ(Item("0012_0000_1.olm"), p);
    EXPECT_EQ(Lightmap_GetItemCount(), 1);
    LightmapSet* ptSet = p->ptSet;
    Lightmap_LoadSet(0, p, "", -1);
    EXPECT_EQ(p->ptSet, ptSet);
    // The matching file stays on disk throughout, so a white set shows that a forced load does not
    // use it. The second round repeats this from a set that is already blank.
    for (int i = 0; i < 2; i++) {
        Lightmap_LoadSet(1, p, "", -1);
        EXPECT_EQ(p->isFile, 0);
        EXPECT_TRUE(IsWhite(p->ptSet));
    }
    Lightmap_LoadSet(0, p, "", -1);  // an update keeps the blank set
    EXPECT_EQ(p->isFile, 0);
}

TEST_F(LightmapTest, ItemsLiveFromTheLevelLoadToItsFree) {
    Lightmap_LoadSet(0, Item("0012_0000_1.olm"), "", -1);
    EXPECT_EQ(Lightmap_GetItemCount(), 1);
    Lightmaps_Free();  // no pack: nothing else to release
    EXPECT_EQ(Lightmap_GetItemCount(), 0);
    EXPECT_EQ(Lightmap_FindItem("0012_0000_1.olm"), nullptr);
    EXPECT_EQ(Item("0012_0000_1.olm"), nullptr);  // outside a level
    // A new level must start without the old items, and TearDown again has a loaded level to free.
    Lightmaps_Load();
    EXPECT_EQ(Lightmap_FindItem("0012_0000_1.olm"), nullptr);
}

TEST(LightmapBuffer, FormFactorsOfTheFiveFacesSumToTheHemisphere) {
    // 150 covers a size that is not a power of two. Side faces are half as high as the front: for
    // n = 8 the front has 64 texels and a side 32.
    for (int32 n : {8, 64, 150}) {
        LightmapBuffer* p = Lightmap_NewBuffer(n);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->nHalf, n / 2);
        EXPECT_EQ(p->aanFace[1][0].size(), (size_t)(n * n));
        EXPECT_EQ(p->aanFace[1][4].size(), (size_t)(n / 2 * n));
        double vFront = 0, vSide = 0;
        for (float v : p->avFront) vFront += v;
        for (float v : p->avSide) vSide += v;
        // One side table serves all four side faces, hence the factor 4. The tolerance allows for
        // a finite grid standing in for the whole hemisphere.
        EXPECT_NEAR(vFront + 4 * vSide, 1.0, 0.01) << n;
        // The centre of the front face weighs most, a side face's row at the horizon least.
        float vCentre = p->avFront[(size_t)(n / 2 * n + n / 2)];
        for (float v : p->avFront) EXPECT_LE(v, vCentre);
        // Rows run from the edge next to the front face down to the horizon: for n = 8 the last
        // row is 3 and starts at index 24.
        EXPECT_LT(p->avSide[(size_t)(n / 2 - 1) * n], p->avSide[0]);
        Lightmap_FreeBuffer(p);
    }
    // A size of 1 would leave half faces with no rows, as 1 / 2 is 0 in integers.
    EXPECT_EQ(Lightmap_NewBuffer(1), nullptr);
    EXPECT_EQ(Lightmap_NewBuffer(-64), nullptr);
}

}  // namespace
