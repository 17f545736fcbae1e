// Environment maps and their files: faces made from bitmap files and saved again, a face that is
// short or of another size refused, the water body's slots filled from its resource list, and the
// editor's buttons (rebuild, save, the merge script).
#include "environment/waterenvmap.h"

#include <cstring>
#include <string>
#include <vector>

#include "environment/envmap.h"
#include "world/magicobj.h"
#include "environment/water.h"
#include "environment/waterrender.h"
#include "platform/d3d8/d3d8.h"
#include "platform/d3d8/d3d8_null.h"
#include "sky_fixture.h"
#include "water_device.h"
#include "support/scratch_folder.h"
#include "world/worldslots.h"
#include "support/slot_fake.h"
#include "world/worldslots.h"

// Checks environment maps with real files in a scratch folder and a Direct3D 8 device opened for
// each test. Tests either hand bitmaps straight to the Envmap functions, or set fields on a water
// body and call Update, which does the loading, rebuilding or saving. Bitmap puts the face's seed,
// the column and the row into each pixel's colour, so Texel can show that a pixel arrived where it
// belongs. Mission number and renderer quality outlive a test, so TearDown resets both. The last
// test uses no map and follows an event down the object tree.
SLOTS_FAKE(World, WorldSlots, WORLD_SLOTS);

namespace {

// A 24-bit bottom-up bitmap of edge n whose pixel (x, y) is (r, g, b) = (seed, 16 x, 16 y).
std::string Bitmap(int n, int nSeed) {
    // Bitmap rows are padded to a multiple of four bytes: edge 4 needs 12 and keeps 12, edge 1
    // needs 3 and gets 4.
    const int nRow = (n * 3 + 3) & ~3;
    std::string z(54 + nRow * n, '\0');
    auto Put = [&](int at, uint32_t v, int nBytes) {
        for (int i = 0; i < nBytes; i++) z[at + i] = (char)(v >> (8 * i));
    };
    z[0] = 'B', z[1] = 'M';
    // The pixels start at 54, after a 14-byte file header and a 40-byte info header; a positive
    // height marks the rows as bottom-up.
    Put(2, (uint32_t)z.size(), 4), Put(10, 54, 4), Put(14, 40, 4), Put(18, n, 4), Put(22, n, 4);
    Put(26, 1, 2), Put(28, 24, 2), Put(34, nRow * n, 4);
    for (int y = 0; y < n; y++)
        for (int x = 0; x < n; x++) {
            // The top row is stored last: with edge 8, y = 5 lands in stored row 2.
            size_t at = 54 + (size_t)(n - 1 - y) * nRow + x * 3;
            // Stored order is blue, green, red. 16 * x and 16 * y fit a byte up to 15, so colours
            // stay distinct up to edge 16.
            z[at] = (char)(16 * y), z[at + 1] = (char)(16 * x), z[at + 2] = (char)nSeed;
        }
    return z;
}

// TestMission reads this at each call, so a test can change the mission after the slots are
// installed, as long as it does so before the body loads its maps.
int32 g_nMission = -1;
int32 TestMission(void) { return g_nMission; }

class EnvmapTest : public SkyTest {
protected:
    ScratchFolder tFolder;
    IDirect3D8* ptD3D = nullptr;
    IDirect3DDevice8* ptDevice = nullptr;
    WorldSlotsFake tWorld;

    void SetUp() override {
        SkyTest::SetUp();
        File_RegisterAlias("MISSION:", "LOCAL:mission/");
        ASSERT_TRUE(WaterDevice_Open(&ptD3D, &ptDevice));
        WaterRender_CreateDeviceObjectsOn(ptDevice);
        tWorld.pfGetMission = TestMission;
        tWorld.Install();
        Use(Water_RegisterTaskTypes, Water_UnregisterTaskTypes);
    }
    void TearDown() override {
        File_UnregisterAlias("MISSION:");
        SkyTest::TearDown();  // the bodies release their maps while the device lives
        tWorld.Remove();
        WaterRender_ReleaseDeviceObjects();
        // The quality is held by the renderer, not by the fixture; without this a later test that
        // sets none would inherit high quality.
        WaterRender_SetQualityOn(nullptr, 0);
        if (ptDevice) ptDevice->Release();
        if (ptD3D) ptD3D->Release();
        D3D8_SetBackend(nullptr);
        g_nMission = -1;
    }
    // The six faces of map n of body id under a folder.
    static void PutFaces(const std::string& zFolder, int nId, int n, int nEdge) {
        std::filesystem::create_directories(zFolder);
        for (int f = 0; f < 6; f++)
            ScratchFolder::Put(zFolder + "/cubemap_" + std::to_string(nId) + "_" + (n < 10 ? "00" : "0") +
                                   std::to_string(n) + "_" + std::to_string(f) + ".bmp",
                               Bitmap(nEdge, 10 * n + f));
    }
    // The texel (x, y) of face f as 0xRRGGBB.
    static uint32_t Texel(const Envmap* m, int f, int x, int y) {
        D3DLOCKED_RECT t{};
        // No pixel from Bitmap can equal this value: its green would be 0xDE, and Bitmap writes
        // only multiples of 16 there.
        if (m->aptFace[f]->LockRect(0, &t, nullptr, D3DLOCK_READONLY) != D3D_OK) return 0xDEADu;
        uint32_t n;
        // Rows are stepped by the locked pitch, which may be wider than edge * 4. The mask below
        // drops the fourth byte, which a 24-bit file does not supply.
        memcpy(&n, static_cast<const uint8_t*>(t.pBits) + y * t.Pitch + x * 4, 4);
        m->aptFace[f]->UnlockRect(0);
        return n & 0xFFFFFFu;
    }
    Water* NewWater(const char* zList) {
        Water* p = New<Water>(Water_GetType());
        // The list has to be in place before Update, since callers look at the slots as soon as
        // this returns.
        snprintf(p->zResourceList, sizeof(p->zResourceList), "%s", zList);
        Update(p);
        return p;
    }
};

TEST_F(EnvmapTest, CubeMapRoundTripsThroughItsSixBitmapFiles) {
    std::vector<std::string> az;
    const void* apx[6];
    int32 anSize[6];
    for (int f = 0; f < 6; f++) az.push_back(Bitmap(8, 40 + f));
    // Pointers are taken only once the vector has stopped growing, because growth may move the
    // strings.
    for (int f = 0; f < 6; f++) apx[f] = az[f].data(), anSize[f] = (int32)az[f].size();
    Envmap m{};
    m.nKind = ENVMAP_CUBE;
    ASSERT_TRUE(Envmap_LoadFromMemory(&m, ptDevice, apx, anSize));
    EXPECT_EQ(Envmap_GetEdge(&m), 8);
    EXPECT_EQ(m.aptFace[5]->GetLevelCount(), 1u);
    // Face 3 has seed 40 + 3 = 43 as red, x = 2 gives green 32 and y = 5 gives blue 80.
    EXPECT_EQ(Texel(&m, 3, 2, 5), (43u << 16) | (32u << 8) | 80u);
    std::filesystem::create_directories("missions/m1/envmaps");
    EXPECT_EQ(Envmap_Save("missions/m1/envmaps/cubemap_3_001", &m), 6);
    std::vector<std::string> azNames = ScratchFolder::Names("missions/m1/envmaps");
    ASSERT_EQ(azNames.size(), 6u);  // no temporary file left
    for (int f = 0; f < 6; f++) EXPECT_EQ(azNames[f], "cubemap_3_001_" + std::to_string(f) + ".bmp");
    // Read back, the files give the same texels.
    Envmap b{};
    b.nKind = ENVMAP_CUBE;
    for (int f = 0; f < 6; f++) {
        az[f] = ScratchFolder::Get("missions/m1/envmaps/" + azNames[f]);
        apx[f] = az[f].data(), anSize[f] = (int32)az[f].size();
    }
    ASSERT_TRUE(Envmap_LoadFromMemory(&b, ptDevice, apx, anSize));
    // Column 7, row 1 is off both diagonals, so swapped axes or flipped rows would show: a
    // vertical flip would read row 6, blue 96 instead of 16.
    for (int f = 0; f < 6; f++) EXPECT_EQ(Texel(&b, f, 7, 1), Texel(&m, f, 7, 1));
    // A plain map writes nothing.
    Envmap_Free(&b);
    b.nKind = ENVMAP_PLAIN;
    ASSERT_TRUE(Envmap_LoadFromMemory(&b, ptDevice, apx, anSize));
    EXPECT_EQ(Envmap_Save("plain", &b), 0);
    EXPECT_FALSE(std::filesystem::exists("plain_0.bmp"));
    // Set by hand so that the check after Envmap_Free sees the flag being cleared.
    m.isValid = b.isValid = 1;
    Envmap_Free(&m);
    Envmap_Free(&b);
    EXPECT_EQ(m.isValid, 0);
    EXPECT_EQ(m.aptFace[0], nullptr);
}

TEST_F(EnvmapTest, EachFaceIsReadWithinItsOwnSize) {
    std::vector<std::string> az;
    for (int f = 0; f < 6; f++) az.push_back(Bitmap(8, f));
    az[4] = Bitmap(4, 4);                  // smaller than the first
    // 54 header bytes and 6 more make two pixels, where the header announces 8 x 8.
    std::string zShort = az[2].substr(0, 60);  // headers, then too few pixels
    struct Case {
        int nFace;
        const std::string* pz;
    } atCase[] = {{4, &az[4]}, {2, &zShort}};
    for (const Case& c : atCase) {
        const void* apx[6];
        int32 anSize[6];
        std::vector<std::string> azUsed;
        for (int f = 0; f < 6; f++) azUsed.push_back(f == c.nFace ? *c.pz : Bitmap(8, f));
        // Each face in a block of exactly its size: a read past it is a fault the sanitizer sees.
        std::vector<std::vector<char>> aab;
        // A vector holds just the file's bytes, while a string keeps a terminator behind them that
        // would hide a read one byte too far.
        for (int f = 0; f < 6; f++) aab.emplace_back(azUsed[f].begin(), azUsed[f].end());
        for (int f = 0; f < 6; f++) apx[f] = aab[f].data(), anSize[f] = (int32)aab[f].size();
        Envmap m{};
        m.nKind = ENVMAP_CUBE;
        EXPECT_FALSE(Envmap_LoadFromMemory(&m, ptDevice, apx, anSize)) << c.nFace;
        // Good faces come before the bad one in both cases, so this also shows that a refused map
        // keeps none of them.
        EXPECT_FALSE(Envmap_HasTexture(&m));
    }
}

TEST_F(EnvmapTest, ResourceListFillsOneSlotPerNumberAtHighQuality) {
    // Must come before the body is made: slots are filled only at high quality, as
    // NormalQualityLoadsNoSlot shows.
    WaterRender_SetQualityOn(ptDevice, 1);
    PutFaces("mission/envmaps", -1, 3, 8);
    // A different edge from map 3: the faces of one map must agree in size, but the maps of one
    // body need not.
    PutFaces("mission/envmaps", -1, 7, 4);
    Water* p = NewWater("3 7");
    EXPECT_TRUE(p->atEnvmap[0].isValid);
    EXPECT_TRUE(p->atEnvmap[1].isValid);
    EXPECT_FALSE(p->atEnvmap[2].isValid);
    EXPECT_EQ(Envmap_GetEdge(&p->atEnvmap[1]), 4);
    EXPECT_EQ(Texel(&p->atEnvmap[1], 0, 0, 0) >> 16, 70u);  // map 007, face 0
    p->nEnvmapSlot = 1;
    EXPECT_EQ(Water_ChooseEnvmap(p), &p->atEnvmap[1]);
    p->nEnvmapSlot = 2;  // not filled: the editor map is not valid either, so slot 0
    EXPECT_EQ(Water_ChooseEnvmap(p), &p->atEnvmap[0]);
    p->nEnvmapSlot = 9;
    EXPECT_EQ(Water_ChooseEnvmap(p), &p->atEnvmap[0]);
}

TEST_F(EnvmapTest, FacesAreFoundInTheLocationFolderAndAMissingFaceLeavesTheSlotEmpty) {
    WaterRender_SetQualityOn(ptDevice, 1);
    // Mission 31 stands for location 3, level 1, the folder where map 5 is put.
    g_nMission = 31;
    PutFaces("missions/location3/level1/envmaps", -1, 5, 4);
    PutFaces("mission/envmaps", -1, 6, 4);
    // Five of the six faces stay on disk; a partial set must leave the slot invalid and without a
    // texture.
    std::filesystem::remove("mission/envmaps/cubemap_-1_006_3.bmp");
    Water* p = NewWater("5 6");
    EXPECT_TRUE(p->atEnvmap[0].isValid);
    EXPECT_FALSE(p->atEnvmap[1].isValid);
    EXPECT_FALSE(Envmap_HasTexture(&p->atEnvmap[1]));
}

TEST_F(EnvmapTest, NormalQualityLoadsNoSlot) {
    // The files are there, so an empty slot can only come from the quality, which is 0 when no
    // test has raised it.
    PutFaces("mission/envmaps", -1, 3, 4);
    Water* p = NewWater("3");
    EXPECT_FALSE(p->atEnvmap[0].isValid);
}

TEST_F(EnvmapTest, RebuildRoundsTheResolutionDownToAPowerOfTwo) {
    Water* p = NewWater("");
    // Pairs of requested and resulting resolution. 200 falls to 128 because 256 would exceed it;
    // zero and negative values end at 1.
    const int32 an[][2] = {{200, 128}, {256, 256}, {128, 128}, {1, 1}, {0, 1}, {-5, 1}};
    for (const auto& a : an) {
        p->tEditorMap.nResolution = a[0];
        // The result is written back into the requested field, so each pass sets the resolution
        // and the request anew.
        p->isRebuild = 1;
        p->isCubemap = 0, p->isTerrain = 1;
        Update(p);
        EXPECT_EQ(p->tEditorMap.nResolution, a[1]) << a[0];
        EXPECT_EQ(p->tEditorMap.nKind, ENVMAP_PLAIN);
        // Only terrain was asked for; the sky is part of the content regardless.
        EXPECT_EQ(p->tEditorMap.nContent, ENVMAP_SKY | ENVMAP_TERRAIN);
    }
}

TEST_F(EnvmapTest, SaveWithoutATextureWritesNothing) {
    Water* p = NewWater("");
    p->nEnvmapNumber = 7;
    p->isSave = 1;
    // The folder exists and a map number is set, so the missing texture is the one reason left for
    // writing nothing.
    std::filesystem::create_directories("mission/envmaps");
    Update(p);
    EXPECT_TRUE(ScratchFolder::Names("mission/envmaps").empty());
}

TEST_F(EnvmapTest, MergeScriptNamesEveryFaceOfTheList) {
    // No face files are made here: the script is written from the numbers in the list alone.
    Water* p = NewWater("1 2");
    p->isMakeResource = 1;
    Update(p);
    std::string z = ScratchFolder::Get("WaterMergeScript.tmp");
    const std::string zHead =
        "// This file is generated by Water and can safely be deleted\n\nBeginResource(\"mission/envmaps/water_-1.res\");\n\n";
    // An ASSERT, because the next check uses the header's length as the position of the first
    // entry.
    ASSERT_EQ(z.substr(0, zHead.size()), zHead);
    EXPECT_EQ(z.find("AddResource(\"mission/envmaps/cubemap_-1_001_0.bmp\", \"cubemap_-1_001_0.bmp\");\n"),
              zHead.size());
    size_t n = 0;
    for (size_t at = z.find("AddResource"); at != std::string::npos; at = z.find("AddResource", at + 1)) n++;
    // Two maps with six faces each.
    EXPECT_EQ(n, 12u);
    EXPECT_EQ(z.substr(z.size() - 16), "\nEndResource();\n");
    EXPECT_EQ(ScratchFolder::Names(".", "WaterMergeScript").size(), 1u);  // no temporary file left
}

// A test object that answers "EnumerateEnvmap" by adding itself to the collection.
void AddSelf(QTask* ptQTask, void* pxContext) { static_cast<std::vector<QTask*>*>(pxContext)->push_back(ptQTask); }

TEST_F(EnvmapTest, EnumerationFromTheRootReachesEveryObjectBelowIt) {
    const int32 eEvent = QTask_NewQTaskEvent(QTask_GetBaseType(), "EnumerateEnvmap");
    // Makes plain objects pass the event on to their children; ptGroup relies on it, having no
    // answer of its own.
    Envmap_LinkEnumerateChildren();
    const uint16 eType = QTaskType_New("EnvmapTestObject", (int32)sizeof(QTask), QTask_GetBaseType(), 0, 0);
    // This handler takes the place of passing on, so the object below a is not reached and is
    // absent from the expected list.
    const QTaskHandlerRow at[] = {{(uint16)eEvent, AddSelf}};
    QTASK_LINK_HANDLERS(eType, at);
    QTask* ptGroup = New<QTask>(QTask_GetBaseType());
    QTask* a = New<QTask>(eType, ptGroup);
    QTask* b = New<QTask>(eType);
    New<QTask>(eType, a);  // below an answering object: it answers for itself
    std::vector<QTask*> aptFound;
    QTask_TriggerQTaskEvent(ptRoot, (uint16)eEvent, &aptFound);
    EXPECT_EQ(aptFound, (std::vector<QTask*>{a, b}));
    // Objects go before their type, and the event goes last, once the handlers that use it are
    // gone.
    QTask_Delete(ptGroup);
    QTask_Delete(b);
    QTaskType_Delete(eType);
    Envmap_UnlinkEnumerateChildren();
    QTask_DeleteEvent((uint16)eEvent);
}

}  // namespace
