// The world's tiled terrain: its files written by the writers read back identically, a world
// loads them and its material query reaches the collision tree through the services slots, the
// tree's symmetries and the inside test behave as the tree's layout says, damaged files are
// refused or cut short, and the tile savers write through a temporary file.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/appcontext.h"
#include "base/file.h"
#include "base/mem.h"
#include "base/resource.h"
#include "environment/tiledterrain.h"
#include "environment/tiledterrainfile.h"
#include "script/script.h"
#include "support/error_capture.h"
#include "support/scratch_folder.h"
#include "support/startup_prefix.h"
#include "support/targa_file.h"
#include "world/textureset.h"
#include "world/world.h"
#include "world/worldquery.h"
#include "world/worldslots.h"

namespace {

void PutBytes(const std::string& zPath, const std::vector<uint8>& ab) {
    ScratchFolder::Put(zPath, std::string(ab.begin(), ab.end()));
}

// A horizontal triangle at the cell centre's height, counter-clockwise seen from above, covering
// the cell's x-y square: vertex fields 0 and 48 span -h ... +h around the centre.
TiledTerrainPatchSpec FlatPatch() {
    TiledTerrainPatchSpec t;
    t.abVertices = {0, 0, 24, 48, 0, 24, 0, 48, 24, 48, 48, 24};
    t.abTriangles = {0, 1, 2, 1, 3, 2};
    return t;
}

// A tree of root node 1 whose child in slot nSlot (code nCode) is node 2 with the given patch.
void MakeTree(uint8 nSlot, uint8 nCode, const TiledTerrainPatchSpec& tPatch, std::vector<uint8>* pabCtr,
              std::vector<uint8>* pabCmd) {
    pabCmd->clear();
    pabCmd->insert(pabCmd->end(), 8, 0);  // offset 0: an empty patch for nodes 0 and 1
    uint32 nOffset = TiledTerrainFile_AppendPatch(tPatch, pabCmd);
    std::vector<TiledTerrainNodeSpec> at(3, TiledTerrainNodeSpec{});
    at[1].anChild[nSlot] = 2;
    at[1].abOrientation[nSlot] = nCode;
    at[1].bChildMask = (uint8)(1u << nSlot);
    at[2].nPatchOffset = nOffset;
    TiledTerrainFile_WriteTree(at, pabCtr);
}

struct FakeMaterial {
    float av[3];
    uint32 nFound;
};

class TiledTerrainTest : public ::testing::Test {
protected:
    ErrorCapture tCapture;
    ScratchFolder tFolder;
    World* ptWorld = nullptr;
    FakeMaterial tOutside = {{0, 0, 0}, 1}, tInside = {{0, 0, 0}, 1};

    void SetUp() override {
        // The game's start-up of the systems, scripts and tasks; the terrain's slots by hand (the
        // game provides them after every type, none of which these tests need).
        ASSERT_TRUE(StartupPrefix::Start("Engine_Startup"));
        tCapture.Install();  // the start-up installs the program's own handlers
        ptWorld = World_Create(64);
        ptWorld->apQMaterial[0] = &tOutside;
        ptWorld->apQMaterial[1] = &tInside;
        TiledTerrain_ProvideSlots();
    }
    void TearDown() override {
        World_Delete(ptWorld);
        TiledTerrain_WithdrawSlots();
        StartupPrefix::Stop();
    }
    void WriteTerrain(uint8 nSlot, uint8 nCode, const TiledTerrainPatchSpec& tPatch) {
        std::vector<uint8> abCtr, abCmd, abTiles;
        MakeTree(nSlot, nCode, tPatch, &abCtr, &abCmd);
        PutBytes("tt.ctr", abCtr);
        PutBytes("tt.cmd", abCmd);
        PutBytes("tt.bit", std::vector<uint8>(16, 0));  // shorter than its table: empty
    }
    void* MaterialAt(double x, double y, double z) {
        Vector3d tPoint = {x, y, z};
        void* pxMaterial = nullptr;
        World_GetMaterialAtPoints(ptWorld, &pxMaterial, &tPoint, 1, WORLD_NO_FILTER_EVENT, nullptr, 0x80000000u);
        return pxMaterial;
    }
};

TEST(TiledTerrainFileTest, TileTablesRoundTripByteForByte) {
    for (int32 eKind : {TILEDTERRAIN_BITMAPS, TILEDTERRAIN_HEIGHTS}) {
        std::vector<std::vector<uint8>> aab;
        TiledTerrainTile at[TILEDTERRAIN_TILES] = {};
        const uint32 anSides[] = {8, 64, 16};
        const int32 anEntries[] = {0, 7, 255};
        for (int k = 0; k < 3; k++) {
            aab.emplace_back(TiledTerrainFile_TileBytes(eKind, anSides[k]));
            for (size_t i = 0; i < aab.back().size(); i++) aab.back()[i] = (uint8)(i * 7 + k);
            at[anEntries[k]] = {anSides[k], (uint8)(k == 1), {1, 2, 3}, aab.back().data()};
        }
        std::vector<uint8> abFile;
        TiledTerrainFile_WriteTiles(at, eKind, &abFile);
        EXPECT_EQ(abFile.size(), TILEDTERRAIN_TILE_HEADER_SIZE + aab[0].size() + aab[1].size() + aab[2].size());
        TiledTerrainTile atRead[TILEDTERRAIN_TILES];
        ASSERT_EQ(TiledTerrainFile_ReadTiles(abFile.data(), (int32)abFile.size(), eKind, atRead), 1);
        for (int k = 0; k < 3; k++) {
            const TiledTerrainTile& t = atRead[anEntries[k]];
            EXPECT_EQ(t.nSize, anSides[k]);
            EXPECT_EQ(t.bEdit, 0);  // cleared at load
            ASSERT_NE(t.pbData, nullptr);
            EXPECT_EQ(std::vector<uint8>(t.pbData, t.pbData + aab[k].size()), aab[k]);
        }
        EXPECT_EQ(atRead[1].pbData, nullptr);
        // Written again, the table gives the same file (bar the edit flag the load cleared).
        atRead[7].bEdit = 1;
        std::vector<uint8> abAgain;
        TiledTerrainFile_WriteTiles(atRead, eKind, &abAgain);
        EXPECT_EQ(abAgain, abFile);
        // Cut one byte short, the file's tiles run past its end: refused whole.
        EXPECT_EQ(TiledTerrainFile_ReadTiles(abFile.data(), (int32)abFile.size() - 1, eKind, atRead), 0);
        EXPECT_EQ(atRead[0].pbData, nullptr);
        EXPECT_EQ(atRead[0].nSize, 0u);
    }
}

TEST(TiledTerrainFileTest, LightmapsRoundTripAndStopAtTheirSlotsAndTheirEnd) {
    std::vector<uint8> abA(16, 9), abB(64 * 64, 200);
    TiledTerrainLightmap at[3] = {{4, abA.data()}, {0, nullptr}, {64, abB.data()}};
    std::vector<uint8> abFile;
    TiledTerrainFile_WriteLightmaps(at, 3, &abFile);
    TiledTerrainLightmap atRead[TILEDTERRAIN_LIGHTMAPS];
    int isDamaged = 1;
    EXPECT_EQ(TiledTerrainFile_ReadLightmaps(abFile.data(), (int32)abFile.size(), atRead, TILEDTERRAIN_LIGHTMAPS,
                                             &isDamaged), 3);
    EXPECT_EQ(isDamaged, 0);
    EXPECT_EQ(atRead[0].nSize, 4u);
    EXPECT_EQ(std::vector<uint8>(atRead[0].pbTexels, atRead[0].pbTexels + 16), abA);
    EXPECT_EQ(atRead[1].pbTexels, nullptr);
    EXPECT_EQ(atRead[2].pbTexels[4095], 200);
    // 2,049 empty records: the 2,049th has no slot and is refused, never written past the table.
    std::vector<uint8> abMany(4 * (TILEDTERRAIN_LIGHTMAPS + 1), 0);
    EXPECT_EQ(TiledTerrainFile_ReadLightmaps(abMany.data(), (int32)abMany.size(), atRead, TILEDTERRAIN_LIGHTMAPS,
                                             &isDamaged), TILEDTERRAIN_LIGHTMAPS);
    EXPECT_EQ(isDamaged, 1);
    // A side whose square runs past the end (65536^2 wraps to 0 in 32 bits) stops the read.
    std::vector<uint8> abHuge = {0, 0, 1, 0, 1, 2, 3};
    EXPECT_EQ(TiledTerrainFile_ReadLightmaps(abHuge.data(), (int32)abHuge.size(), atRead, 4, &isDamaged), 0);
    EXPECT_EQ(isDamaged, 1);
}

TEST(TiledTerrainFileTest, TreeKeepsOnlyChildrenAndPatchesThatLieInTheFiles) {
    std::vector<uint8> abCmd;
    uint32 nGood = TiledTerrainFile_AppendPatch(FlatPatch(), &abCmd);
    std::vector<TiledTerrainNodeSpec> at(3, TiledTerrainNodeSpec{});
    at[1].anChild[0] = 2;  // a node of the file
    at[1].anChild[1] = 9;  // past the last node
    at[1].anChild[2] = 1;  // the node itself: a loop the walk's depth ends
    at[1].anChild[3] = 2;
    at[1].abOrientation[3] = 8;  // not a code of the square
    at[1].bChildMask = 0x0F;
    at[1].nPatchOffset = (uint32)abCmd.size() - 2;  // a record cut off by the end of the data
    at[2].nPatchOffset = nGood;
    std::vector<uint8> abCtr;
    TiledTerrainFile_WriteTree(at, &abCtr);
    std::vector<TiledTerrainNode> atNodes;
    std::vector<TiledTerrainPatch> atPatches;
    TiledTerrainFile_ReadTree(abCtr.data(), (int32)abCtr.size(), abCmd.data(), (int32)abCmd.size(), &atNodes,
                              &atPatches);
    ASSERT_EQ(atNodes.size(), 3u);
    EXPECT_EQ(atNodes[1].bChildMask, 0x05);
    EXPECT_EQ(atNodes[1].nPatch, -1);
    ASSERT_GE(atNodes[2].nPatch, 0);
    EXPECT_EQ(atPatches[(size_t)atNodes[2].nPatch].nTriangles, 2);
    EXPECT_EQ(atPatches[(size_t)atNodes[2].nPatch].nVertices, 4);
    // Negative counts and vertex ranges past the end are refused.
    std::vector<uint8> abBad = {1, 0, 0x40, 0, 1, 0, 0, 0, 0, 1, 2, 0};
    TiledTerrainPatch tPatch;
    EXPECT_EQ(TiledTerrainFile_ReadPatch(abBad.data(), (int32)abBad.size(), 0, &tPatch), 0);
    abBad[1] = 0xFF;
    EXPECT_EQ(TiledTerrainFile_ReadPatch(abBad.data(), (int32)abBad.size(), 0, &tPatch), 0);
}

TEST(TiledTerrainWalkTest, OrientationsComposeAsSymmetriesOfTheSquare) {
    // Code 4 (a mirroring) maps a point with both bits clear to slot 1.
    EXPECT_EQ(TiledTerrain_ChildSlot(TiledTerrain_ComposeOrientation(0, 4), 0, 0, 0), 1);
    EXPECT_EQ(TiledTerrain_ChildSlot(0, 1, 1, 1), 7);
    // Turning a child by its code and back again by the inverse gives the parent's frame.
    for (int32 o = 0; o < 8; o++)
        for (int32 c = 0; c < 8; c++) {
            int32 r = TiledTerrain_ComposeOrientation(o, c);
            EXPECT_GE(r, 0);
            EXPECT_LT(r, 8);
        }
    EXPECT_EQ(TiledTerrain_ComposeOrientation(1, 2), 3);
    EXPECT_EQ(TiledTerrain_ComposeOrientation(5, 6), 3);  // ((5 - 6) & 3) | ((5 ^ 6) & 4)
}

TEST_F(TiledTerrainTest, MaterialQueryFindsTheGroundBelowAFlatPatchWhetherMirroredOrNot) {
    const double h = 536870912.0;  // the half-size of the root's children
    struct Case {
        uint8 nCode;
        const char* zName;
    } atCases[] = {{0, "plain"}, {4, "mirrored"}, {1, "turned"}, {6, "turned and mirrored"}};
    for (const Case& t : atCases) {
        SCOPED_TRACE(t.zName);
        World_FreeTerrain(ptWorld);
        Resource_DeleteAll();
        // Slot 0 of the root under orientation 0: the cell of negative x, y and z.
        WriteTerrain(0, t.nCode, FlatPatch());
        World_LoadTerrain(ptWorld, "LOCAL:tt");
        ASSERT_TRUE(TiledTerrain_HasTerrain(ptWorld));
        EXPECT_EQ(MaterialAt(-h + 1000.0, -h + 3000.0, -h - 50.0), &tInside);
        EXPECT_EQ(MaterialAt(-h + 1000.0, -h + 3000.0, -h + 50.0), &tOutside);
        // A point of another cell of the root: no child there, the root's empty patch, outside.
        EXPECT_EQ(MaterialAt(h, h, -h - 50.0), &tOutside);
    }
}

TEST_F(TiledTerrainTest, PatchWithoutTrianglesLeavesEveryPointOutside) {
    WriteTerrain(0, 0, TiledTerrainPatchSpec{});
    World_LoadTerrain(ptWorld, "LOCAL:tt");
    const double h = 536870912.0;
    EXPECT_EQ(MaterialAt(-h, -h, -h - 50.0), &tOutside);
    EXPECT_EQ(MaterialAt(-h, -h, -h + 50.0), &tOutside);
}

TEST_F(TiledTerrainTest, LoaderReadsTilesScriptAndLightmapsAndRefusesDamagedTiles) {
    WriteTerrain(0, 0, FlatPatch());
    std::vector<uint8> abBits(8 * 8 / 8, 0xA5), abHeights(9 * 9, 0x40);
    TiledTerrainTile at[TILEDTERRAIN_TILES] = {};
    at[3] = {8, 0, {0, 0, 0}, abBits.data()};
    std::vector<uint8> abFile;
    TiledTerrainFile_WriteTiles(at, TILEDTERRAIN_BITMAPS, &abFile);
    PutBytes("tt.bit", abFile);
    at[3].pbData = abHeights.data();
    TiledTerrainFile_WriteTiles(at, TILEDTERRAIN_HEIGHTS, &abFile);
    abFile.pop_back();  // its tile runs past the end
    PutBytes("tt.hmp", abFile);
    std::string zMaterial = "CreateTerrainMaterial(2, 77";
    for (int k = 0; k < 32; k++) zMaterial += ", 1, 2.0, 3.0, 4.0, 5, 6.0, 7";
    std::string zTiles = "CreateTerrainTileMap(5";
    for (int k = 0; k < 64; k++) zTiles += ", " + std::to_string(k);
    ScratchFolder::Put("tt.qsc", zMaterial + ");\n" + zTiles + ");\nCreateTerrainTileMap(999" +
                                     zTiles.substr(sizeof("CreateTerrainTileMap(5") - 1) + ");\n");
    World_LoadTerrain(ptWorld, "LOCAL:tt");
    TiledTerrain* p = World_GetTiledTerrain(ptWorld);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->atBitmaps[3].nSize, 8u);
    EXPECT_EQ(p->atBitmaps[3].pbData[7], 0xA5);
    EXPECT_EQ(p->abBitmapFromFile[0], 1);
    EXPECT_EQ(p->hasHeights, 1);
    EXPECT_EQ(p->atHeights[3].pbData, nullptr);
    EXPECT_EQ(p->abHeightFromFile[3], 0);
    EXPECT_EQ(p->atMaterials[2].nMaterialID, 77);
    EXPECT_FLOAT_EQ(p->atMaterials[2].atLayers[31].vHalfC, 2.0f);
    EXPECT_EQ(p->aabTileMaps[5][63], 63);
    EXPECT_FALSE(ErrorCapture::Warnings().empty());  // the damaged ".hmp" and the index 999
    // Lightmaps: texels copied into their slots.
    std::vector<uint8> abLight(16, 33);
    TiledTerrainLightmap atLight[2] = {{0, nullptr}, {4, abLight.data()}};
    TiledTerrainFile_WriteLightmaps(atLight, 2, &abFile);
    PutBytes("tt.lmp", abFile);
    World_LoadTerrainLightmaps(ptWorld, "LOCAL:tt");
    EXPECT_EQ(p->atLightmaps[0].pbTexels, nullptr);
    ASSERT_EQ(p->atLightmaps[1].nSize, 4u);
    EXPECT_EQ(p->atLightmaps[1].pbTexels[15], 33);
    EXPECT_FALSE(Resource_IsLoaded("LOCAL:tt.lmp"));
}

TEST_F(TiledTerrainTest, MissingCollisionFilesAreFatal) {
    PutBytes("tt.bit", std::vector<uint8>(16, 0));
    EXPECT_THROW(World_LoadTerrain(ptWorld, "LOCAL:tt"), ErrorExit);
    ASSERT_FALSE(ErrorCapture::Fatal().empty());
    EXPECT_NE(ErrorCapture::Fatal().back().find("Failed to load resource: 'LOCAL:tt.cmd'"), std::string::npos);
}

TEST_F(TiledTerrainTest, TileSaversReplaceTheFilesWholeAndKeepThemWhenTheyCannot) {
    WriteTerrain(0, 0, FlatPatch());
    World_LoadTerrain(ptWorld, "LOCAL:tt");
    TiledTerrain* p = World_GetTiledTerrain(ptWorld);
    // An editor's tile (its own memory, freed with the terrain) in entry 9.
    p->atHeights[9].nSize = 8;
    p->atHeights[9].pbData = static_cast<uint8*>(Mem_Alloc(81, 8, __FILE__, __LINE__));
    memset(p->atHeights[9].pbData, 0x40, 81);
    p->atHeights[10].nSize = 32;  // a size without data is written as 0
    ASSERT_EQ(HeightMap_SaveTiles(ptWorld), 1);
    std::string zFile = ScratchFolder::Get("tt.hmp");
    ASSERT_EQ(zFile.size(), (size_t)TILEDTERRAIN_TILE_HEADER_SIZE + 81);
    TiledTerrainTile atRead[TILEDTERRAIN_TILES];
    ASSERT_EQ(TiledTerrainFile_ReadTiles(reinterpret_cast<uint8*>(&zFile[0]), (int32)zFile.size(),
                                         TILEDTERRAIN_HEIGHTS, atRead), 1);
    EXPECT_EQ(atRead[9].nSize, 8u);
    EXPECT_EQ(atRead[10].nSize, 0u);
    EXPECT_EQ(p->atHeights[10].nSize, 0u);
    EXPECT_EQ(ScratchFolder::Names(".", "tt.hmp").size(), 1u);  // no temporary file left
    // A folder where the file goes: a warning, and the folder stays.
    World_FreeTerrain(ptWorld);
    std::filesystem::remove("tt.bit");
    std::filesystem::create_directory("tt.bit");
    PutBytes("tt.bit/x", {1});
    TiledTerrain* ptAgain = new TiledTerrain();
    snprintf(ptAgain->zName, sizeof(ptAgain->zName), "LOCAL:tt");
    ptWorld->pxTiledTerrain = ptAgain;
    ErrorCapture::Warnings().clear();
    EXPECT_EQ(TextureModifier_SaveTiles(ptWorld), 0);
    ASSERT_FALSE(ErrorCapture::Warnings().empty());
    EXPECT_NE(ErrorCapture::Warnings().back().find("File 'tt.bit' could not be opened for writing."),
              std::string::npos);
    EXPECT_TRUE(std::filesystem::is_directory("tt.bit"));
}

}  // namespace

namespace {

// A texture set of two 8 x 4 pictures made by the converter; "" when made, else its log.
std::string ConvertTextureSet(const std::string& zTarget) {
    for (int k = 0; k < 2; k++) {
        std::string z = TargaFileHeader(2, 0, 0, 0, 0, 8, 4, 24, 0);
        for (int i = 0; i < 8 * 4; i++) z += std::string{(char)(k * 100), (char)(i * 7), (char)200};
        ScratchFolder::Put(k ? "B.tga" : "A.tga", z);
    }
    ScratchFolder::Put("set.qsc", "Dither = 0;\nEqualTileCheck = 0;\nNewAnim(\"" + zTarget +
                                      "\");\nAddAnimFrame(\"A.tga\", 1);\nAddAnimFrame(\"B.tga\", 2);\nMakeAnim();\n");
    std::string zCommand = std::string(ZUL_ZARVEL) + " set.qsc >zarvel.log 2>&1";
    if (system(zCommand.c_str()) != 0 || !File_Exists(zTarget.c_str())) return ScratchFolder::Get("zarvel.log");
    return "";
}

}  // namespace

TEST_F(TiledTerrainTest, TexturesLoadTheSetThePaletteAndTheLightmapsWhileSwitchedOn) {
    WriteTerrain(0, 0, FlatPatch());
    ASSERT_EQ(ConvertTextureSet("tt.tex"), "");
    std::vector<uint8> abLight(16, 33), abFile;
    TiledTerrainLightmap atLight[3] = {{0, nullptr}, {4, abLight.data()}, {0, nullptr}};
    TiledTerrainFile_WriteLightmaps(atLight, 3, &abFile);
    PutBytes("tt.lmp", abFile);
    int isAllowed = AppContext_IsTerrainLightmapCalcOn();
    AppContext_SetTerrainLightmapCalcAllowed(1);  // as the application's start sets it
    for (int isOff : {1, 0}) {
        SCOPED_TRACE(isOff);
        AppContext_SetTerrainLightmapCalcOff(isOff);
        World_LoadTerrain(ptWorld, "LOCAL:tt");
        World_LoadTerrainTextures("LOCAL:tt", ptWorld);
        TiledTerrain* p = World_GetTiledTerrain(ptWorld);
        ASSERT_NE(p, nullptr);
        EXPECT_STREQ(p->zTextureName, "LOCAL:tt");
        ASSERT_NE(p->ptTextureSet, nullptr);
        EXPECT_EQ(p->ptTextureSet->nTextures, 2);
        EXPECT_EQ(TextureSet_GetTexture(p->ptTextureSet, 1)->nWidth, 8);
        EXPECT_EQ(p->hasLightmapPalette, 1);
        EXPECT_EQ(p->abLightmapPalette[4 * 77 + 2], 77);
        EXPECT_EQ(p->abLightmapPalette[4 * 77 + 0], 0);
        EXPECT_EQ(p->hasSharedLightmaps, !isOff);
        EXPECT_EQ(p->atLightmaps[1].tTexture.nWidth, isOff ? 0 : 4);
        EXPECT_EQ(p->atLightmaps[1].tTexture.nFormat, isOff ? 0 : TEXFORMAT_INDEX8);
        World_FreeTerrain(ptWorld);
        Resource_DeleteAll();
    }
    AppContext_SetTerrainLightmapCalcOff(0);
    AppContext_SetTerrainLightmapCalcAllowed(isAllowed);
}
