// Lightmap patches of the tiled terrain: the record of a patch's level and size, its texture from
// the terrain's shared lightmaps or from its own file next to the terrain's, the slot table (last
// slot moved into a freed one, the 2048th fatal), the visible list and the illegal sizes.
#include "environment/terrainlightmap.h"

#include <filesystem>
#include <string>

#include "environment/tiledterrain.h"
#include "terrain_fixture.h"
#include "world/cameracube.h"

namespace {

// Each test gets a fresh TiledTerrain hooked to the world and the patch type registered. Patches
// are made through NewPatch as children of ptRoot. The tests then compare the patch's own fields
// with its record in the slot table, which is global and shared by all patches, so leftovers of
// one test would shift the slot numbers of the next.
class TerrainLightMapTest : public TerrainTest {
protected:
    // The fixture never deletes this itself; TearDown calls World_FreeTerrain on the world that
    // points to it.
    TiledTerrain* ptTiled = nullptr;

    void SetUp() override {
        TerrainTest::SetUp();
        CameraCube_Init();  // the visit's events
        TerrainLightMap_RegisterTaskType();
        ptTiled = new TiledTerrain();
        ptWorld->pxTiledTerrain = ptTiled;
    }
    // Patches go first: their type must still be registered, and a patch's ptTexture may point
    // into the tiled terrain's atLightmaps.
    void TearDown() override {
        QTask_DeleteChildren(ptRoot);
        TerrainLightMap_UnregisterTaskType();
        World_FreeTerrain(ptWorld);
        CameraCube_Shutdown();
        TerrainTest::TearDown();
    }
    // The defaults are checked before the fields are overwritten. The update event then derives
    // slot, record, texture and box from them, so an illegal size throws from the trigger and the
    // task stays under ptRoot. The checks are EXPECT because ASSERT cannot be used in a function
    // that returns a value.
    TerrainLightMap* NewPatch(int32 nLevel, int32 nSize, int32 nTextureIndex = -1, double x = 1000.0, double y = 2000.0) {
        QTask* q = QTask_New(ptRoot, TerrainLightMap_GetType(), nullptr, __FILE__, __LINE__);
        TerrainLightMap* p = reinterpret_cast<TerrainLightMap*>(q);
        EXPECT_EQ(p->nLevel, 10);
        EXPECT_EQ(p->nSize, 64);
        EXPECT_EQ(p->nTextureIndex, -1);
        p->tPosition = {x, y, 0.0};
        p->nLevel = nLevel;
        p->nSize = nSize;
        p->nTextureIndex = nTextureIndex;
        QTask_TriggerQTaskEvent(q, TaskParams_GetUpdateInternalDataEvent(), nullptr);
        return p;
    }
    static QTask* Task(TerrainLightMap* p) { return &p->tObj.tQObj.tQTask; }
};

// The box is 2^21 units wide, so 64 texels of 2^15 units fill it, which is nShift 15. The record's
// scale is the inverse of its own shift: 2^13 = 8192. The box is snapped to the cell grid (x =
// 1000 falls in the cell starting at 0), while the record's origin is the unsnapped position less
// half the width, 2^20.
TEST_F(TerrainLightMapTest, Level10Size64GivesItsShiftsScalesAndCell) {
    TerrainLightMap* p = NewPatch(10, 64);
    EXPECT_EQ(p->nSlot, 0);
    EXPECT_EQ(p->nShift, 15);
    const TerrainLightmapRecord* r = TerrainLightMap_GetRecord(0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->nShift, 13);
    EXPECT_FLOAT_EQ(r->vScale, 1.0f / 8192.0f);
    EXPECT_FLOAT_EQ(r->vTexelScale, 2.0f);
    EXPECT_DOUBLE_EQ(r->vOriginX, 1000.0 - 1048576.0);
    EXPECT_EQ(r->ptTexture, nullptr);  // "TextureIndex" -1
    EXPECT_DOUBLE_EQ(p->tBoxMax.vX - p->tBoxMin.vX, 2097152.0);  // 512 m
    EXPECT_DOUBLE_EQ(p->tBoxMin.vX, 0.0);
    EXPECT_TRUE(DynCubeObj_IsRegistered(&p->tObj));
    // Without a texture the patch never enters the visible list.
    TerrainLightMap_ResetVisible();
    QTask_TriggerQTaskEvent(Task(p), QTASK_EVENT_ENTERIMMEDIATELY, nullptr);
    EXPECT_EQ(TerrainLightMap_tVisible.nCount, 0);
}

// The name is split after its last slash or backslash and "lightmap/" goes in between, so a
// backslash path keeps its own separators before it. An empty base gives a false result and an
// empty string.
TEST_F(TerrainLightMapTest, OwnFileNameIsBuiltFromTheTerrainPath) {
    const struct {
        const char *zBase, *zName;
        int32 n;
    } at[] = {{"LOCAL:missions/m1/terrain", "LOCAL:missions/m1/lightmap/terrain7.lmp", 7},
              {"terrain", "lightmap/terrain0.lmp", 0},
              {"C:a\\b\\ground", "C:a\\b\\lightmap/ground12.lmp", 12},
              {"", "", 3}};
    for (const auto& t : at) {
        char z[256];
        EXPECT_EQ(TerrainLightMap_FileName(z, sizeof(z), t.zBase, t.n), t.zBase[0] != 0);
        EXPECT_STREQ(z, t.zName);
    }
}

TEST_F(TerrainLightMapTest, OwnFileGivesTheTextureAShortFileNone) {
    snprintf(ptTiled->zName, sizeof(ptTiled->zName), "%s", "LOCAL:missions/m1/terrain");
    std::filesystem::create_directories("missions/m1/lightmap");
    // The file is bare texels, one byte each with no header: 32 x 32 = 1024 bytes. One byte less
    // is refused with a warning that names the file.
    ScratchFolder::Put("missions/m1/lightmap/terrain7.lmp", std::string(32 * 32, '\x80'));
    ScratchFolder::Put("missions/m1/lightmap/terrain8.lmp", std::string(32 * 32 - 1, '\x80'));
    TerrainLightMap* p = NewPatch(12, 32, 7);
    ASSERT_EQ(p->ptTexture, &p->tOwnTexture);
    EXPECT_EQ(p->tOwnTexture.nWidth, 32);
    EXPECT_EQ(p->tOwnTexture.nFormat, TEXFORMAT_INDEX8);
    EXPECT_EQ(TerrainLightMap_GetRecord(p->nSlot)->ptTexture, &p->tOwnTexture);
    EXPECT_TRUE(ptTiled->hasLightmapPalette);
    // Entries are four bytes with red third: entry 200 has its red at 4 * 200 + 2 = 802.
    EXPECT_EQ(ptTiled->abLightmapPalette[4 * 200 + 2], 200);  // entry i: i in the red byte
    TerrainLightMap* q = NewPatch(12, 32, 8);
    EXPECT_EQ(q->ptTexture, nullptr);
    ASSERT_FALSE(ErrorCapture::Warnings().empty());
    EXPECT_NE(ErrorCapture::Warnings().back().find("terrain8.lmp"), std::string::npos);
    TerrainLightMap* r = NewPatch(12, 32, 9);  // no such file
    EXPECT_EQ(r->ptTexture, nullptr);
    // The visible list: a patch with a texture enters it; past 64 entries nothing is written.
    TerrainLightMap_ResetVisible();
    // nCount counts enter events, not stored entries, so it can exceed the table and a reader of
    // anSlot must stop at 64. Counting past the end lets the same number of leave events bring it
    // back to 0.
    for (int i = 0; i < 70; i++) QTask_TriggerQTaskEvent(Task(p), QTASK_EVENT_ENTERIMMEDIATELY, nullptr);
    EXPECT_EQ(TerrainLightMap_tVisible.nCount, 70);
    EXPECT_EQ(TerrainLightMap_tVisible.anSlot[63], p->nSlot);
    for (int i = 0; i < 70; i++) QTask_TriggerQTaskEvent(Task(p), QTASK_EVENT_LEAVEIMMEDIATELY, nullptr);
    EXPECT_EQ(TerrainLightMap_tVisible.nCount, 0);
}

TEST_F(TerrainLightMapTest, SharedLightmapIsUsedAndNotFreed) {
    static uint8 abTexels[16 * 16] = {};
    ptTiled->hasSharedLightmaps = 1;
    ptTiled->atLightmaps[5] = {16, abTexels, {}};
    // A recognisable width, checked again after the patch is deleted to show that the shared
    // texture was left alone.
    ptTiled->atLightmaps[5].tTexture.nWidth = 16;
    TerrainLightMap* p = NewPatch(10, 16, 5);
    EXPECT_EQ(p->ptTexture, &ptTiled->atLightmaps[5].tTexture);
    TerrainLightMap* q = NewPatch(10, 16, 6);  // an empty shared entry
    EXPECT_EQ(q->ptTexture, nullptr);
    TerrainLightMap* r = NewPatch(10, 16, 5000);  // past the table
    EXPECT_EQ(r->ptTexture, nullptr);
    QTask_Delete(Task(p));
    EXPECT_EQ(ptTiled->atLightmaps[5].tTexture.nWidth, 16);
    // Emptied so that TearDown's World_FreeTerrain does not meet a pointer to the static texels.
    ptTiled->atLightmaps[5] = {};
}

// Slots stay dense: with slot 3 of 0 to 9 freed, the patch of slot 9 takes over 3 along with its
// record. A slot number kept elsewhere can therefore go stale whenever another patch is deleted.
TEST_F(TerrainLightMapTest, DeletingMovesTheLastSlotsPatchIntoTheFreedSlot) {
    TerrainLightMap* ap[10];
    // The step of 4096 * 1024 units is two box widths, so no two patches share a cell.
    for (int i = 0; i < 10; i++) ap[i] = NewPatch(10, 64, -1, 1000.0 + 4096.0 * 1024.0 * i);
    EXPECT_EQ(TerrainLightMap_GetCount(), 10);
    // The origin identifies the record, and must be read now because slot 9 is gone after the
    // deletion.
    double vOrigin9 = TerrainLightMap_GetRecord(9)->vOriginX;
    QTask_Delete(Task(ap[3]));
    EXPECT_EQ(TerrainLightMap_GetCount(), 9);
    EXPECT_EQ(ap[9]->nSlot, 3);
    EXPECT_DOUBLE_EQ(TerrainLightMap_GetRecord(3)->vOriginX, vOrigin9);
    EXPECT_EQ(TerrainLightMap_GetRecord(9), nullptr);
}

TEST_F(TerrainLightMapTest, IllegalSizeAndThe2048thSlotAreFatal) {
    for (int32 nSize : {64, 256, 8}) EXPECT_NO_THROW(NewPatch(10, nSize)) << nSize;
    // 100 is no power of two; 512 and 4 lie just outside the accepted 8 to 256.
    for (int32 nSize : {100, 512, 4, 0}) {
        EXPECT_THROW(NewPatch(10, nSize), ErrorExit) << nSize;
        EXPECT_NE(ErrorCapture::Fatal().back().find("Illegal shift size"), std::string::npos);
    }
    QTask_DeleteChildren(ptRoot);
    ASSERT_EQ(TerrainLightMap_GetCount(), 0);
    // Each patch in a cell of its own, so that no probe meets the others, in a world of room.
    World* ptLarge = World_Create(16384);
    World_ptCurrentWorld = ptLarge;
    // A grid of 64 columns by 32 rows, one box width (2097152) apart and shifted by 32 columns and
    // 16 rows to centre it on the world's origin.
    for (int i = 0; i < TERRAINLIGHTMAP_SLOTS - 1; i++)
        NewPatch(10, 64, -1, 1000.0 + (i % 64) * 2097152.0 - 67108864.0, 1000.0 + (i / 64) * 2097152.0 - 33554432.0);
    EXPECT_EQ(TerrainLightMap_GetCount(), TERRAINLIGHTMAP_SLOTS - 1);
    EXPECT_THROW(NewPatch(10, 64), ErrorExit);
    EXPECT_NE(ErrorCapture::Fatal().back().find("Too many lightmaps whene generated"), std::string::npos);
    // The patches go while their world is still current, and ptWorld is restored before ptLarge is
    // deleted, so the global never points to a freed world.
    QTask_DeleteChildren(ptRoot);
    World_ptCurrentWorld = ptWorld;
    World_Delete(ptLarge);
}

}  // namespace

namespace {

// One patch covers one cell in height, so ground that spans several cells of the column gets
// copies under ptCopyHolder, differing in z only. They borrow the original's slot, which is why
// the count stays 1.
TEST_F(TerrainLightMapTest, CopiesOverBumpyGroundShareSlotTextureAndRecord) {
    // Bumps of up to 1.6 m every 0.625 m under quarter-metre cells: the ground spans several cells of the column.
    ASSERT_NE(Load(TerrainLevel(0, 0, 0, 10, MapLine(0, 16, 16, 0, 0, 10, 10))), nullptr);
    static uint8 abTexels[8 * 8] = {};
    ptTiled->hasSharedLightmaps = 1;
    ptTiled->atLightmaps[2] = {8, abTexels, {}};
    // Level 21 is eleven halvings below level 10: 2^21 / 2^11 = 1024 units, a quarter of a metre.
    TerrainLightMap* p = NewPatch(21, 8, 2, 1000.0, 1000.0);
    ASSERT_NE(p->ptCopyHolder, nullptr);
    int32 nCopies = 0;
    TerrainLightMap* ptCopy = nullptr;
    for (QTask* c = QTask_GetFirstChild(p->ptCopyHolder); c; c = QTask_GetNextSibling(c), nCopies++) {
        ptCopy = reinterpret_cast<TerrainLightMap*>(c);
        EXPECT_EQ(ptCopy->isCopy, 1);
        EXPECT_EQ(ptCopy->nSlot, p->nSlot);
        EXPECT_EQ(ptCopy->ptTexture, p->ptTexture);
        EXPECT_DOUBLE_EQ(ptCopy->tBoxMax.vX, p->tBoxMax.vX);
        EXPECT_NE(ptCopy->tBoxMin.vZ, p->tBoxMin.vZ);
        EXPECT_TRUE(DynCubeObj_IsRegistered(&ptCopy->tObj));
    }
    EXPECT_GT(nCopies, 0);
    EXPECT_EQ(TerrainLightMap_GetCount(), 1);
    // Deleting a copy must release neither the slot nor the texture, as the original still uses
    // both.
    QTask_Delete(&ptCopy->tObj.tQObj.tQTask);
    EXPECT_EQ(TerrainLightMap_GetCount(), 1);
    EXPECT_EQ(TerrainLightMap_GetRecord(p->nSlot)->ptTexture, &ptTiled->atLightmaps[2].tTexture);
    // The patches must be gone before the entry their ptTexture points into is cleared.
    QTask_DeleteChildren(ptRoot);
    ptTiled->atLightmaps[2] = {};
}

}  // namespace
