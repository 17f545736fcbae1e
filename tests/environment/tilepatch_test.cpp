// The tiled terrain's height and texture patches: a patch takes a tile of the world's table of
// the size it rounds to, clamps its ID, adopts a tile another patch owns, edits one tile of a kind
// at a time, publishes its record, moves the last patch into its place when deleted, and keeps
// the active stacks (with the texture modifiers' packed register) within their ends.
#include <cstring>
#include <vector>

#include "app/taskparams.h"
#include "environment/tiledterrain.h"
#include "environment/tilepatch.h"
#include "terrain_fixture.h"
#include "world/cameracube.h"
#include "world/worldslots.h"

namespace {

class TilePatchTest : public TerrainTest {
protected:
    TiledTerrain* ptTiled = nullptr;

    void SetUp() override {
        TerrainTest::SetUp();
        CameraCube_Init();
        HeightMap_RegisterTaskType();
        TextureModifier_RegisterTaskType();
        TiledTerrain_ProvideSlots();
        ptTiled = new TiledTerrain();
        ptWorld->pxTiledTerrain = ptTiled;
        TilePatch_ResetStacks();
    }
    void TearDown() override {
        QTask_DeleteChildren(ptRoot);
        TextureModifier_UnregisterTaskType();
        HeightMap_UnregisterTaskType();
        CameraCube_Shutdown();
        TerrainTest::TearDown();
        TiledTerrain_WithdrawSlots();
    }
    // A patch of the kind's type at (x, y) with its parameters, updated once. Without "MULTIPLE
    // HEIGHT" it makes no copies.
    TilePatch* NewPatch(uint16 eType, int32 nSize, int32 nBitmapID, int32 nLevel = 12, uint8 isEdit = 0) {
        QTask* q = QTask_New(ptRoot, eType, nullptr, __FILE__, __LINE__);
        TilePatch* p = reinterpret_cast<TilePatch*>(q);
        p->tPosition = {1000.0, 2000.0, 0.0};
        p->nSize = nSize;
        p->nBitmapID = nBitmapID;
        p->nLevel = nLevel;
        p->isEdit = isEdit;
        p->isMultipleHeight = 0;
        Update(p);
        return p;
    }
    static void Update(TilePatch* p) {
        QTask_TriggerQTaskEvent(&p->tObj.tQObj.tQTask, TaskParams_GetUpdateInternalDataEvent(), nullptr);
    }
    static void Trigger(TilePatch* p, uint16 e) { QTask_TriggerQTaskEvent(&p->tObj.tQObj.tQTask, e, nullptr); }
};

TEST_F(TilePatchTest, HeightMapOfSize100GetsA64TexelTileAndItsRecord) {
    TilePatch* p = NewPatch(HeightMap_GetType(), 100, 255);
    // Entry 255 is empty: the first empty entry is taken.
    ASSERT_EQ(p->nBitmapID, 0);
    const TiledTerrainTile& t = ptTiled->atHeights[0];
    ASSERT_EQ(t.nSize, 64u);
    std::vector<uint8> abExpected(65 * 65, 0x40);
    EXPECT_EQ(std::vector<uint8>(t.pbData, t.pbData + 65 * 65), abExpected);
    EXPECT_EQ(p->nLevelShift, 3);
    EXPECT_EQ(p->nShift, 30 - 12 - 5);
    const TilePatchRecord* r = TilePatch_GetRecord(TILEPATCH_HEIGHTMAP, p->nListIndex);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->nShift, 13);
    EXPECT_EQ(r->nLevelShift, 3);
    EXPECT_FLOAT_EQ(r->vTexelScale, 1.0f / 8192.0f);
    EXPECT_EQ(r->pbData, t.pbData);
    EXPECT_DOUBLE_EQ(r->vOriginX, 1000.0 - 262144.0);
    EXPECT_EQ(ptTiled->isHeightPatchesChanged, 1);
    // The box is the level-12 cell that holds the position.
    EXPECT_DOUBLE_EQ(p->tBoxMin.vX, 0.0);
    EXPECT_DOUBLE_EQ(p->tBoxMax.vX, 524288.0);
    EXPECT_TRUE(DynCubeObj_IsRegistered(&p->tObj));
}

TEST_F(TilePatchTest, SizesRoundDownToPatchSides) {
    const struct {
        int32 nSize, nSide;
    } at[] = {{300, 256}, {256, 256}, {255, 128}, {100, 64}, {32, 32}, {16, 16}, {15, 8}, {0, 8}, {-5, 8}};
    for (const auto& t : at) EXPECT_EQ(TilePatch_RoundSize(t.nSize), t.nSide) << t.nSize;
}

TEST_F(TilePatchTest, SecondPatchOfAnIdAdoptsItsSizeAndEditFlag) {
    TilePatch* a = NewPatch(HeightMap_GetType(), 32, 0, 12, 1);
    ASSERT_EQ(a->nBitmapID, 0);
    EXPECT_EQ(ptTiled->atHeights[0].bEdit, 1);
    TilePatch* b = NewPatch(HeightMap_GetType(), 128, 0);
    EXPECT_EQ(b->nBitmapID, 0);
    EXPECT_EQ(b->nSize, 32);
    EXPECT_EQ(b->isEdit, 1);
    // Editing a second tile clears the first one's flag: one tile of a kind is edited at a time.
    TilePatch* c = NewPatch(HeightMap_GetType(), 16, 255, 12, 1);
    EXPECT_EQ(c->nBitmapID, 1);
    EXPECT_EQ(ptTiled->atHeights[0].bEdit, 0);
    EXPECT_EQ(ptTiled->atHeights[1].bEdit, 1);
}

TEST_F(TilePatchTest, BitmapIdsBeyondTheTableAreClampedTo255) {
    // Entry 255 holds a tile from the level's files: ID 300 means it.
    std::vector<uint8> abBits(16 * 16 / 8, 0x5A);
    ptTiled->atBitmaps[255] = {16, 0, {0, 0, 0}, abBits.data()};
    ptTiled->abBitmapFromFile[255] = 1;
    TilePatch* p = NewPatch(TextureModifier_GetType(), 64, 300);
    EXPECT_EQ(p->nBitmapID, 255);
    EXPECT_EQ(p->nSize, 16);
    const TilePatchRecord* r = TilePatch_GetRecord(TILEPATCH_TEXTUREMODIFIER, p->nListIndex);
    EXPECT_EQ(r->pbData, abBits.data());
    EXPECT_FLOAT_EQ(r->vTexelScale, (15.0f / 16.0f) / 32768.0f);  // Level 12, 16 texels: shift 15
    TilePatch* q = NewPatch(HeightMap_GetType(), 8, 300);
    EXPECT_EQ(q->nBitmapID, 0);  // entry 255 of the height table was empty
    // Deleting the texture modifier leaves the file's tile in place.
    QTask_Delete(&p->tObj.tQObj.tQTask);
    EXPECT_EQ(ptTiled->atBitmaps[255].pbData, abBits.data());
}

TEST_F(TilePatchTest, DeletingMovesTheLastPatchIntoTheFreedPlace) {
    TilePatch* a = NewPatch(HeightMap_GetType(), 8, 255);
    TilePatch* b = NewPatch(HeightMap_GetType(), 16, 255);
    TilePatch* c = NewPatch(HeightMap_GetType(), 32, 255);
    ASSERT_EQ(TilePatch_GetCount(TILEPATCH_HEIGHTMAP), 3);
    uint8* pbC = ptTiled->atHeights[c->nBitmapID].pbData;
    QTask_Delete(&a->tObj.tQObj.tQTask);
    EXPECT_EQ(ptTiled->atHeights[0].pbData, nullptr);  // the deleted height map's tile is freed
    EXPECT_EQ(TilePatch_GetCount(TILEPATCH_HEIGHTMAP), 2);
    EXPECT_EQ(c->nListIndex, 0);
    EXPECT_EQ(b->nListIndex, 1);
    EXPECT_EQ(TilePatch_GetRecord(TILEPATCH_HEIGHTMAP, 0)->pbData, pbC);
    EXPECT_EQ(TilePatch_GetRecord(TILEPATCH_HEIGHTMAP, 2), nullptr);
}

TEST_F(TilePatchTest, PackedRegisterKeepsTheFourNewestModifiers) {
    std::vector<TilePatch*> ap;
    for (int i = 0; i < 5; i++) ap.push_back(NewPatch(TextureModifier_GetType(), 8, 255));
    for (TilePatch* p : ap) Trigger(p, QTASK_EVENT_ENTERIMMEDIATELY);
    EXPECT_EQ(TilePatch_tStacks.nModifiers, 5);
    EXPECT_EQ(TilePatch_tStacks.nPackedModifiers, 0x02030405u);
    Trigger(ap[4], QTASK_EVENT_LEAVEIMMEDIATELY);
    EXPECT_EQ(TilePatch_tStacks.nPackedModifiers, 0x01020304u);
    Trigger(ap[3], QTASK_EVENT_LEAVEIMMEDIATELY);
    EXPECT_EQ(TilePatch_tStacks.nPackedModifiers, 0x00010203u);
}

TEST_F(TilePatchTest, StacksStayWithinTheirEnds) {
    TilePatch* h = NewPatch(HeightMap_GetType(), 8, 255);
    TilePatch* g = NewPatch(HeightMap_GetType(), 8, 255);
    // 30 nested height patches: the stack holds 24, the count follows every push and pop.
    for (int i = 0; i < 30; i++) Trigger(i % 2 ? g : h, QTASK_EVENT_ENTERIMMEDIATELY);
    EXPECT_EQ(TilePatch_tStacks.nHeightDepth, 30);
    for (int i = 0; i < 6; i++) Trigger(h, QTASK_EVENT_LEAVEIMMEDIATELY);
    EXPECT_EQ(TilePatch_tStacks.nCurrentHeightPatch, g->nListIndex + 1);  // entry 24 is g's
    for (int i = 0; i < 24; i++) Trigger(h, QTASK_EVENT_LEAVEIMMEDIATELY);
    EXPECT_EQ(TilePatch_tStacks.nCurrentHeightPatch, 0);
    // The 21st nested texture modifier is fatal.
    TilePatch* m = NewPatch(TextureModifier_GetType(), 8, 255);
    for (int i = 0; i < TILEPATCH_MODIFIER_STACK; i++) Trigger(m, QTASK_EVENT_ENTERIMMEDIATELY);
    EXPECT_THROW(Trigger(m, QTASK_EVENT_ENTERIMMEDIATELY), ErrorExit);
    EXPECT_NE(ErrorCapture::Fatal().back().find("Too many items in texture modifier stack!"), std::string::npos);
    EXPECT_EQ(TilePatch_tStacks.nModifiers, TILEPATCH_MODIFIER_STACK);
}

TEST_F(TilePatchTest, The257thPatchOfAKindIsFatal) {
    for (int i = 0; i < TILEPATCH_MAX_PATCHES; i++) NewPatch(TextureModifier_GetType(), 8, -1);
    EXPECT_THROW(NewPatch(TextureModifier_GetType(), 8, -1), ErrorExit);
    EXPECT_NE(ErrorCapture::Fatal().back().find("Too many texturemodfiers"), std::string::npos);
}

}  // namespace
