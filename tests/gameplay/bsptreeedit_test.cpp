// The editor's BSP object: a new one names "ChangeThis.bsp" and becomes the current tree; an update
// loads the tree the BSP module saved under "LOCAL:<FileName>" node for node; a file that is not
// there or is damaged leaves the tree empty without ending the program; its editor list.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "environment/bsptree.h"
#include "environment/sky_fixture.h"
#include "gameplay/objects/editor/bsptreeedit.h"
#include "support/param_list_expect.h"
#include "support/scratch_folder.h"

namespace {

// Builds a small box with the BSP module, saves it as room.bsp and uses that file to test the
// editor's tree object. Each test starts from the same saved box, and ptSaved stays in memory as
// the reference for what a load should give. The tests go through the object's own path: create
// it, write zFileName, then send the update event, which does the loading. Objects made by New
// have no parent, so each test that makes one deletes it itself.
class BspTreeEditTest : public SkyTest {
protected:
    ScratchFolder tFolder;
    BspTree* ptSaved = nullptr;

    void SetUp() override {
        SkyTest::SetUp();
        Use(BspTree_RegisterTaskType, BspTree_UnregisterTaskType);
        Use(BspTreeEdit_RegisterTaskType, BspTreeEdit_UnregisterTaskType);
        // A box of twelve triangles, 1 m a side, saved by the BSP module.
        ptSaved = BspTree_New(ptRoot);
        // Bit 0 of a corner's index selects x, bit 1 y and bit 2 z: corner 5 is (4096, 0, 4096).
        const Vector3d at[8] = {{0, 0, 0},          {4096, 0, 0},          {0, 4096, 0},          {4096, 4096, 0},
                                {0, 0, 4096},       {4096, 0, 4096},       {0, 4096, 4096},       {4096, 4096, 4096}};
        // Two triangles a side, wound so that (b - a) x (c - a) points out of the box. For 0, 2, 1
        // that is +y x +x = -z, the first normal below. Indices, normals and materials must keep
        // the same triangle order.
        const int32 an[36] = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                              2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
        const Vector3 atNormal[12] = {{0, 0, -1}, {0, 0, -1}, {0, 0, 1},  {0, 0, 1}, {0, -1, 0}, {0, -1, 0},
                                      {0, 1, 0},  {0, 1, 0},  {-1, 0, 0}, {-1, 0, 0}, {1, 0, 0}, {1, 0, 0}};
        const uint8 anMaterial[12] = {1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6};
        BspTree_AddTriangles(ptSaved, at, 8, an, 12, atNormal, anMaterial);
        // A failed save ends SetUp here, and the test body is then not run.
        ASSERT_TRUE(BspTree_SaveFile(ptSaved, "LOCAL:room.bsp"));
    }
    static BspTreeEdit* New(void) {
        return reinterpret_cast<BspTreeEdit*>(QTask_New(nullptr, BspTreeEdit_GetType(), nullptr, __FILE__, __LINE__));
    }
    static void Update(BspTreeEdit* p) {
        QTask_TriggerQTaskEvent(&p->tTree.tObj.tQObj.tQTask, TaskParams_GetUpdateInternalDataEvent(), nullptr);
    }
    static void Delete(BspTreeEdit* p) { QTask_Delete(&p->tTree.tObj.tQObj.tQTask); }
};

TEST_F(BspTreeEditTest, ANewObjectNamesTheDefaultFileAndBecomesTheCurrentTree) {
    BspTreeEdit* p = New();
    EXPECT_STREQ(p->zFileName, "ChangeThis.bsp");
    EXPECT_EQ(p->tTree.nNodes, 0u);
    EXPECT_EQ(BspTree_GetCurrent(), &p->tTree);
    // Deleting the current tree leaves none: ptSaved still exists but does not take its place.
    Delete(p);
    EXPECT_EQ(BspTree_GetCurrent(), nullptr);
}

TEST_F(BspTreeEditTest, AnUpdateLoadsTheSavedTreeNodeForNode) {
    BspTreeEdit* p = New();
    snprintf(p->zFileName, sizeof(p->zFileName), "room.bsp");
    Update(p);
    const BspTree& t = p->tTree;
    // The counts must match before the loop and memcmp below, which would otherwise read past the
    // end of the saved arrays.
    ASSERT_EQ(t.nNodes, ptSaved->nNodes);
    ASSERT_EQ(t.nVertices, ptSaved->nVertices);
    EXPECT_EQ(t.tOrigin.vX, ptSaved->tOrigin.vX);
    for (uint32 i = 0; i < t.nNodes; i++) {
        EXPECT_EQ(t.atNodes[i].nFront, ptSaved->atNodes[i].nFront) << i;
        EXPECT_EQ(t.atNodes[i].nBack, ptSaved->atNodes[i].nBack) << i;
        EXPECT_EQ(memcmp(t.atNodes[i].anCorner, ptSaved->atNodes[i].anCorner, sizeof(t.atNodes[i].anCorner)), 0) << i;
        EXPECT_EQ(t.atNodes[i].nMaterial, ptSaved->atNodes[i].nMaterial) << i;
    }
    EXPECT_EQ(memcmp(t.avVertices, ptSaved->avVertices, 12 * (size_t)t.nVertices), 0);
    EXPECT_EQ(BspTree_GetCurrent(), &t);
    // A segment into the box stops at its near face, 1 m in.
    Vector3d a = {-4096.0, 1000.0, 1500.0}, b = {2048.0, 1000.0, 1500.0};
    TraceResult r;
    // The segment runs 6144 units along x, at a y and z within the box, and meets the side at x =
    // 0 after 4096 of them.
    ASSERT_TRUE(BspTree_TraceSegment(&t, &a, &b, &r));
    EXPECT_NEAR(r.tHitPoint.vX, 0.0, 1e-3);
    EXPECT_NEAR(r.vDistance, 4096.0, 1e-3);
    Delete(p);
}

TEST_F(BspTreeEditTest, AFileThatCannotBeLoadedLeavesTheTreeEmpty) {
    ScratchFolder::Put("bad.bsp", "RGXF but not a tree");
    BspTreeEdit* p = New();
    for (const char* zName : {"ChangeThis.bsp", "bad.bsp"}) {
        // Each round loads the good box first, so an empty tree afterwards shows that the failed
        // load threw the old one away.
        snprintf(p->zFileName, sizeof(p->zFileName), "room.bsp");
        Update(p);
        ASSERT_GT(p->tTree.nNodes, 1u);
        snprintf(p->zFileName, sizeof(p->zFileName), "%s", zName);
        // Cleared after the good load, so that a warning found below comes from the failing one.
        ErrorCapture::Warnings().clear();
        Update(p);  // no fatal error: the program goes on
        EXPECT_EQ(p->tTree.nNodes, 0u) << zName;
        EXPECT_EQ(p->tTree.atNodes, nullptr) << zName;
        EXPECT_FALSE(ErrorCapture::Warnings().empty()) << zName;
        Vector3d a = {-4096.0, 1000.0, 1500.0}, b = {2048.0, 1000.0, 1500.0};
        TraceResult r;
        // The same segment that hits the loaded box must pass through the emptied tree.
        EXPECT_FALSE(BspTree_TraceSegment(&p->tTree, &a, &b, &r)) << zName;
    }
    EXPECT_TRUE(ErrorCapture::Fatal().empty());
    Delete(p);
}

TEST_F(BspTreeEditTest, EditorListNamesItsFourFieldsAndSavesNoChildren) {
    ExpectParamList(BspTreeEdit_GetType(),
                    {{"Pos", ParamType_ObjectPos(), (int32)offsetof(BspTreeEdit, tPos), -1},
                     {"Size", ParamType_Real32x3(), (int32)offsetof(BspTreeEdit, avSize), -1},
                     {"Generate", ParamType_PushButton(), (int32)offsetof(BspTreeEdit, isGenerate), -1},
                     {"FileName", ParamType_String32(), (int32)offsetof(BspTreeEdit, zFileName), -1}});
    // Compares the installed handler's address without calling it.
    EXPECT_EQ(QTask_GetQTaskEventHandler(BspTreeEdit_GetType(), TaskFiles_GetAllowSaveTaskEvent()),
              &TaskFiles_AllowSaveNoChildren);
}

}  // namespace
