// Discard cubes of the tiled terrain: a cube snaps to its level's octree cell and takes the ground
// material away inside it (a min face keeps it, a max face loses it); an area fills its cube with
// cubes, splitting into octants where the ground is not solid, never past "Max Level".
#include "environment/discardterrain.h"

#include "base/matrix3.h"
#include "terrain_fixture.h"
#include "world/editorrigidobj.h"
#include "world/modelobj.h"
#include "world/rigidmodelobj.h"
#include "world/statesequence.h"

namespace {

class DiscardTerrainTest : public TerrainTest {
protected:
    // Stand-ins for the world's material slots: "found" is the fourth word.
    uint32 anAir[4] = {0, 0, 0, 0}, anGround[4] = {0, 0, 0, 1};

    void SetUp() override {
        TerrainTest::SetUp();
        Attachment_DefineEvents();
        ModelObj_RegisterTaskType();
        RigidDynCubeObj_RegisterTaskType();
        EditorRigidObj_RegisterTaskType();
        DiscardTerrain_RegisterTaskType();
        DiscardTerrainArea_RegisterTaskType();
        ptWorld->apQMaterial[0] = anAir;
        ptWorld->apQMaterial[1] = anGround;
    }
    void TearDown() override {
        QTask_DeleteChildren(ptRoot);
        DiscardTerrainArea_UnregisterTaskType();
        DiscardTerrain_UnregisterTaskType();
        EditorRigidObj_UnregisterTaskType();
        RigidDynCubeObj_UnregisterTaskType();
        ModelObj_UnregisterTaskType();
        Attachment_DeleteEvents();
        TerrainTest::TearDown();
    }
    void* MaterialAt(double x, double y, double z) {
        Vector3d t = {x, y, z};
        void* px = anGround;  // what the ground would answer: the query clears it first
        World_GetMaterialAtPoints(ptWorld, &px, &t, 1, WORLD_NO_FILTER_EVENT, nullptr, 0xFFFFFFFFu);
        return px;
    }
    DiscardTerrainArea* NewArea(int32 nLevel, int32 nMaxLevel) {
        QTask* q = QTask_New(ptRoot, DiscardTerrainArea_GetType(), nullptr, __FILE__, __LINE__);
        DiscardTerrainArea* p = reinterpret_cast<DiscardTerrainArea*>(q);
        EXPECT_EQ(p->nLevel, 12);
        EXPECT_EQ(p->nMaxLevel, 16);
        p->tPosition = {1000.0, -1000.0, 300.0};
        p->nLevel = nLevel;
        p->nMaxLevel = nMaxLevel;
        p->isCreateCubes = 1;
        QTask_TriggerQTaskEvent(q, TaskParams_GetUpdateInternalDataEvent(), nullptr);
        EXPECT_EQ(p->isCreateCubes, 0);
        return p;
    }
    static int32 CountChildren(QTask* q, int32 nLevel) {
        int32 n = 0;
        for (QTask* c = QTask_GetFirstChild(q); c; c = QTask_GetNextSibling(c)) {
            EXPECT_EQ(c->eQTaskType, DiscardTerrain_GetType());
            n += reinterpret_cast<DiscardTerrain*>(c)->nLevel == nLevel;
        }
        return n;
    }
};

TEST_F(DiscardTerrainTest, CubeSnapsToItsCellAndTakesTheMaterialMinFaceExcluded) {
    Vector3d c = {5000.0, -3000.0, 100.0};
    DiscardTerrain* p = DiscardTerrain_Create(ptRoot, &c, 16);  // edge 2 * 2^14 = 32768 units
    EXPECT_DOUBLE_EQ(p->tMin.vX, 0.0);
    EXPECT_DOUBLE_EQ(p->tMax.vX, 32768.0);
    EXPECT_DOUBLE_EQ(p->tMin.vY, -32768.0);
    EXPECT_DOUBLE_EQ(p->tCentre.vZ, 16384.0);
    EXPECT_FLOAT_EQ(p->vModelScale, (float)(32768.0 * 0.00011625745));
    EXPECT_TRUE(DynCubeObj_IsRegistered(&p->tObj));
    const struct {
        double x, y, z;
        bool isDiscarded;
    } at[] = {
        {100.0, -100.0, 100.0, true},     {32768.0, -100.0, 100.0, true},  // a max face loses it
        {0.0, -100.0, 100.0, false},      {100.0, -32768.0, 100.0, false},  // a min face keeps it
        {100.0, -100.0, 0.0, false},      {100.0, -100.0, 32768.0, true},
        {40000.0, -100.0, 100.0, false},
    };
    for (const auto& t : at) EXPECT_EQ(MaterialAt(t.x, t.y, t.z) == anAir, t.isDiscarded) << t.x << " " << t.y << " " << t.z;
    QTask_Delete(&p->tObj.tQObj.tQTask);
    EXPECT_NE(MaterialAt(100.0, -100.0, 100.0), anAir);
}

TEST_F(DiscardTerrainTest, CubeAnswersOnlyItsOwnEvents) {
    Vector3d c = {0.0, 0.0, 0.0};
    DiscardTerrain* p = DiscardTerrain_Create(ptRoot, &c, 10);
    int32 nEval = 1;
    QTask_TriggerQTaskEvent(&p->tObj.tQObj.tQTask, DynCubeObj_GetInGameEvalEvent(), &nEval);
    EXPECT_EQ(nEval, 0);
    CameraTargetRecord r = {};
    QTask_TriggerQTaskEvent(&p->tObj.tQObj.tQTask, QTASK_EVENT_GETCAMERATARGET, &r);
    EXPECT_FLOAT_EQ(r.vRadius, (float)(1 << 20));
    EXPECT_EQ(QTask_GetQTaskEventHandler(DiscardTerrain_GetType(), QTASK_EVENT_GETNEXTZ), nullptr);
    EXPECT_EQ(QTask_GetQTaskEventHandler(DiscardTerrain_GetType(), QTASK_EVENT_TRACELINES), nullptr);
    // Taken out of the octree and put back by its cube.
    DynCubeObjRemoveContext tRemove = {ptWorld};
    QTask_TriggerQTaskEvent(&p->tObj.tQObj.tQTask, DynCubeObj_GetRemoveEvent(), &tRemove);
    EXPECT_FALSE(DynCubeObj_IsRegistered(&p->tObj));
    DynCubeObjRegisterContext tRegister = {0, ptWorld, 2};
    QTask_TriggerQTaskEvent(&p->tObj.tQObj.tQTask, DynCubeObj_GetRegisterEvent(), &tRegister);
    EXPECT_TRUE(DynCubeObj_IsRegistered(&p->tObj));
    EXPECT_EQ(MaterialAt(100.0, 100.0, 100.0), anAir);
}

TEST_F(DiscardTerrainTest, AreaFillsItsCubeDownToMaxLevel) {
    // No ground anywhere: every probe misses, so a cube that has samples splits; level 20 cubes
    // (edge 2048 units) have no 1-metre samples and pass.
    const struct {
        int32 nLevel, nMaxLevel, nCubes, nCubeLevel;
    } at[] = {{13, 12, 0, 0}, {20, 20, 1, 20}, {19, 20, 8, 20}, {19, 19, 0, 0}, {18, 20, 64, 20}};
    for (const auto& t : at) {
        DiscardTerrainArea* p = NewArea(t.nLevel, t.nMaxLevel);
        QTask* q = &p->tRigid.tModelObj.tDynCubeObj.tQObj.tQTask;
        EXPECT_EQ(CountChildren(q, t.nCubeLevel), t.nCubes) << t.nLevel << " " << t.nMaxLevel;
        // The area's box is its own level's cell; the cubes lie inside it.
        double vEdge = 2.0 * (double)(0x40000000u >> t.nLevel);
        EXPECT_DOUBLE_EQ(p->tMax.vX - p->tMin.vX, vEdge);
        for (QTask* c = QTask_GetFirstChild(q); c; c = QTask_GetNextSibling(c)) {
            const DiscardTerrain* d = reinterpret_cast<const DiscardTerrain*>(c);
            EXPECT_GE(d->tMin.vX, p->tMin.vX);
            EXPECT_LE(d->tMax.vZ, p->tMax.vZ);
        }
        // Creating again replaces the cubes.
        p->isCreateCubes = 1;
        QTask_TriggerQTaskEvent(q, TaskParams_GetUpdateInternalDataEvent(), nullptr);
        EXPECT_EQ(CountChildren(q, t.nCubeLevel), t.nCubes);
        // Registered as the objects of a level are, it leaves the octree with its deletion.
        DynCubeObjRegisterContext tRegister = {0, ptWorld, 2};
        QTask_TriggerQTaskEvent(q, DynCubeObj_GetRegisterEvent(), &tRegister);
        EXPECT_TRUE(DynCubeObj_IsRegistered(&p->tRigid.tModelObj.tDynCubeObj));
        QTask_Delete(q);
        EXPECT_EQ(MaterialAt(1000.0, -1000.0, 300.0), nullptr);  // nothing left in the octree to ask
    }
}

}  // namespace
