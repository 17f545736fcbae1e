// The terrain loader: an update loads the tiled terrain named by "Terrain filename" (its files, its
// texture set and its lightmaps) and every update loads it anew; a name without a texture file
// loads nothing and reads "file not found"; deleting the loader takes the tiled terrain and every
// height and texture patch of its tree with it, but never a patch that holds the loader.
#include <cstring>
#include <string>
#include <vector>

#include "app/taskparams.h"
#include "base/appcontext.h"
#include "environment/oleloader.h"
#include "environment/tiledterrain.h"
#include "environment/tiledterrainfile.h"
#include "environment/tilepatch.h"
#include "render/texture.h"
#include "support/param_list_expect.h"
#include "terrain_fixture.h"
#include "world/cameracube.h"
#include "world/textureset.h"
#include "world/worldslots.h"

namespace {

void PutBytes(const std::string& zPath, const std::vector<uint8>& ab) {
    ScratchFolder::Put(zPath, std::string(ab.begin(), ab.end()));
}

// A texture set (version 9, no palette) of one 2 x 2 texture in 565.
std::vector<uint8> TextureSetFile() {
    std::vector<uint8> ab(88, 0);
    memcpy(ab.data(), "VARK", 4);
    ab[4] = 9;
    ab[32] = 1;       // one texture
    ab[48 + 4] = 80;  // its pixels
    ab[48 + 8] = TEXFORMAT_565;
    ab[48 + 12] = 4;  // bytes a row
    ab[48 + 14] = 2;  // width
    ab[48 + 16] = 2;  // height
    for (int i = 80; i < 88; i++) ab[(size_t)i] = (uint8)i;
    return ab;
}

// The files of a tiled terrain "<zBase>.*": a root with one child cell whose patch is a flat
// square, no tiles, and one 4 x 4 lightmap in slot 1.
void WriteTerrain(const std::string& zBase) {
    std::vector<uint8> abCmd(8, 0), abCtr, ab;
    TiledTerrainPatchSpec tPatch;
    tPatch.abVertices = {0, 0, 24, 48, 0, 24, 0, 48, 24, 48, 48, 24};
    tPatch.abTriangles = {0, 1, 2, 1, 3, 2};
    uint32 nOffset = TiledTerrainFile_AppendPatch(tPatch, &abCmd);
    std::vector<TiledTerrainNodeSpec> at(3, TiledTerrainNodeSpec{});
    at[1].anChild[0] = 2;
    at[1].bChildMask = 1;
    at[2].nPatchOffset = nOffset;
    TiledTerrainFile_WriteTree(at, &abCtr);
    PutBytes(zBase + ".cmd", abCmd);
    PutBytes(zBase + ".ctr", abCtr);
    TiledTerrainTile atTiles[TILEDTERRAIN_TILES] = {};
    TiledTerrainFile_WriteTiles(atTiles, TILEDTERRAIN_BITMAPS, &ab);
    PutBytes(zBase + ".bit", ab);
    std::vector<uint8> abLight(16, 77);
    TiledTerrainLightmap atLight[2] = {{0, nullptr}, {4, abLight.data()}};
    TiledTerrainFile_WriteLightmaps(atLight, 2, &ab);
    PutBytes(zBase + ".lmp", ab);
    PutBytes(zBase + ".tex", TextureSetFile());
}

class OLELoaderTest : public TerrainTest {
protected:

    void SetUp() override {
        TerrainTest::SetUp();
        CameraCube_Init();
        HeightMap_RegisterTaskType();
        TextureModifier_RegisterTaskType();
        OLELoader_RegisterTaskType();
        TiledTerrain_ProvideSlots();
        TilePatch_ResetStacks();
        AppContext_SetTerrainLightmapCalcAllowed(1);  // as the program's start does
    }
    void TearDown() override {
        QTask_DeleteChildren(ptRoot);
        AppContext_SetTerrainLightmapCalcAllowed(0);
        AppContext_SetTerrainLightmapCalcOff(0);
        OLELoader_UnregisterTaskType();
        TextureModifier_UnregisterTaskType();
        HeightMap_UnregisterTaskType();
        CameraCube_Shutdown();
        TerrainTest::TearDown();
        TiledTerrain_WithdrawSlots();
    }
    OLELoader* NewLoader(const char* zName, QTask* ptParent = nullptr) {
        QTask* q = QTask_New(ptParent ? ptParent : ptRoot, OLELoader_GetType(), nullptr, __FILE__, __LINE__);
        OLELoader* p = reinterpret_cast<OLELoader*>(q);
        snprintf(p->zTerrainFilename, sizeof(p->zTerrainFilename), "%s", zName);
        return p;
    }
    static void Update(void* pxTask) {
        QTask_TriggerQTaskEvent(static_cast<QTask*>(pxTask), TaskParams_GetUpdateInternalDataEvent(), nullptr);
    }
    QTask* NewPatch(uint16 eType, QTask* ptParent) {
        QTask* q = QTask_New(ptParent, eType, nullptr, __FILE__, __LINE__);
        TilePatch* p = reinterpret_cast<TilePatch*>(q);
        p->nSize = 16;
        p->isMultipleHeight = 0;
        Update(q);
        return q;
    }
    TiledTerrain* Tiled() const { return World_GetTiledTerrain(ptWorld); }
};

TEST_F(OLELoaderTest, EveryUpdateLoadsTheNamedTerrainAnew) {
    WriteTerrain("tt");
    OLELoader* p = NewLoader("LOCAL:tt");
    EXPECT_EQ(p->isAutoLoad, 1);
    EXPECT_EQ(p->isCreated, 1);
    EXPECT_EQ(Tiled(), nullptr);  // nothing before the first update
    Update(p);
    ASSERT_NE(Tiled(), nullptr);
    EXPECT_TRUE(TiledTerrain_HasTerrain(ptWorld));
    ASSERT_NE(Tiled()->ptTextureSet, nullptr);
    ASSERT_EQ(Tiled()->ptTextureSet->nTextures, 1);
    EXPECT_EQ(Tiled()->ptTextureSet->atTexture[0].nWidth, 2);
    ASSERT_EQ(Tiled()->atLightmaps[1].nSize, 4u);
    EXPECT_EQ(Tiled()->atLightmaps[1].pbTexels[15], 77);
    // The ground answers the material query: inside below the flat patch, outside above it.
    const double h = 536870912.0;
    void* pxMaterial = nullptr;
    static int anMaterial[2];
    ptWorld->apQMaterial[0] = &anMaterial[0];
    ptWorld->apQMaterial[1] = &anMaterial[1];
    Vector3d tBelow = {-h + 100.0, -h + 100.0, -h - 50.0};
    World_GetMaterialAtPoints(ptWorld, &pxMaterial, &tBelow, 1, WORLD_NO_FILTER_EVENT, nullptr, 0x80000000u);
    EXPECT_EQ(pxMaterial, &anMaterial[1]);
    // An update that changes nothing still loads again: what was changed in memory is gone.
    Tiled()->atMaterials[0].nMaterialID = 99;
    Update(p);
    ASSERT_NE(Tiled(), nullptr);
    EXPECT_EQ(Tiled()->atMaterials[0].nMaterialID, 0);
    EXPECT_STREQ(p->zTerrainFilename, "LOCAL:tt");
    // With the terrain lightmaps switched off the lightmaps stay out.
    AppContext_SetTerrainLightmapCalcOff(1);
    Update(p);
    ASSERT_NE(Tiled(), nullptr);
    EXPECT_EQ(Tiled()->atLightmaps[1].nSize, 0u);
}

TEST_F(OLELoaderTest, ANameWithoutTextureFileLoadsNothingAndSaysSo) {
    WriteTerrain("tt");
    OLELoader* p = NewLoader("LOCAL:tt");
    Update(p);
    ASSERT_NE(Tiled(), nullptr);
    // Another name whose collision files are all there but not its ".tex": the old terrain goes,
    // no new one comes, and the editor shows why.
    WriteTerrain("other");
    std::filesystem::remove("other.tex");
    snprintf(p->zTerrainFilename, sizeof(p->zTerrainFilename), "LOCAL:other");
    Update(p);
    EXPECT_EQ(Tiled(), nullptr);
    EXPECT_STREQ(p->zTerrainFilename, "file not found");
    // A name as long as the field takes ("<name>.tex" still fits the path).
    std::string zLong = "LOCAL:" + std::string(OLELOADER_NAME_SIZE - 7, 'a');
    snprintf(p->zTerrainFilename, sizeof(p->zTerrainFilename), "%s", zLong.c_str());
    Update(p);
    EXPECT_EQ(Tiled(), nullptr);
    EXPECT_STREQ(p->zTerrainFilename, "file not found");
}

TEST_F(OLELoaderTest, DeletingTheLoaderTakesTheTerrainAndEveryPatchOfItsTree) {
    WriteTerrain("tt");
    OLELoader* p = NewLoader("LOCAL:tt");
    Update(p);
    QTask* ptGroup = QTask_New(ptRoot, QTask_GetBaseType(), nullptr, __FILE__, __LINE__);
    NewPatch(HeightMap_GetType(), ptGroup);
    NewPatch(TextureModifier_GetType(), ptRoot);
    NewPatch(HeightMap_GetType(), ptRoot);
    QTask* ptKept = QTask_New(ptRoot, QTask_GetBaseType(), nullptr, __FILE__, __LINE__);
    ASSERT_EQ(TilePatch_GetCount(TILEPATCH_HEIGHTMAP), 2);
    ASSERT_EQ(TilePatch_GetCount(TILEPATCH_TEXTUREMODIFIER), 1);
    // An update unloads first: the patches go, the terrain comes back.
    Update(p);
    EXPECT_EQ(TilePatch_GetCount(TILEPATCH_HEIGHTMAP), 0);
    EXPECT_EQ(TilePatch_GetCount(TILEPATCH_TEXTUREMODIFIER), 0);
    EXPECT_EQ(QTask_GetFirstChild(ptGroup), nullptr);
    ASSERT_NE(Tiled(), nullptr);
    NewPatch(HeightMap_GetType(), ptGroup);
    NewPatch(TextureModifier_GetType(), ptRoot);
    QTask_Delete(&p->tQTask);
    EXPECT_EQ(Tiled(), nullptr);
    EXPECT_EQ(TilePatch_GetCount(TILEPATCH_HEIGHTMAP), 0);
    EXPECT_EQ(TilePatch_GetCount(TILEPATCH_TEXTUREMODIFIER), 0);
    // What is not a patch stays.
    EXPECT_EQ(QTask_GetFirstChild(ptRoot), ptGroup);
    EXPECT_EQ(QTask_GetNextSibling(ptGroup), ptKept);
    EXPECT_EQ(QTask_GetNextSibling(ptKept), nullptr);
}

TEST_F(OLELoaderTest, ALoaderInsideAPatchKeepsThatPatch) {
    WriteTerrain("tt");
    Update(NewLoader("LOCAL:tt"));
    QTask* ptOuter = NewPatch(TextureModifier_GetType(), ptRoot);
    NewPatch(HeightMap_GetType(), ptRoot);
    OLELoader* p = NewLoader("LOCAL:tt", ptOuter);
    Update(p);
    // The other patch went; the one holding the loader stays (deleting it would delete the loader
    // in its own update).
    EXPECT_EQ(QTask_GetFirstChild(ptOuter), &p->tQTask);
    EXPECT_EQ(QTask_GetNextSibling(ptOuter), nullptr);
    EXPECT_EQ(TilePatch_GetCount(TILEPATCH_HEIGHTMAP), 0);
    ASSERT_NE(Tiled(), nullptr);
}

TEST_F(OLELoaderTest, EditorListNamesItsFourFields) {
    ExpectParamList(OLELoader_GetType(),
                    {{"Terrain filename", ParamType_String256(), (int32)offsetof(OLELoader, zTerrainFilename), 7},
                     {"AutoLoad", ParamType_Bool8(), (int32)offsetof(OLELoader, isAutoLoad), 7},
                     {"Load", ParamType_PushButton(), (int32)offsetof(OLELoader, isLoad), 6},
                     {"Unload", ParamType_PushButton(), (int32)offsetof(OLELoader, isUnload), 6}});
}

}  // namespace
