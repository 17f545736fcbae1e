// Model objects: setting a model, re-parenting and moving with attached children, the detail level
// by distance (explicit and implicit tables, the bias, lightmapped models) and the culling sphere.
#include "modelobj_fixture.h"

#include "render/d3d/d3dmeshdraw.h"

namespace {

// A copy of a model's slot with its own level-of-detail table.
LODVirModel LodCopy(const char* zModel, int16 nLod, int32 isExplicit, std::vector<float> avDistance) {
    LODVirModel t = *MTP_GetVirModel(zModel);
    for (int16 i = 1; i < nLod; i++) t.aptLod[i] = t.aptLod[0];
    t.nLod = nLod;
    t.isExplicitLod = isExplicit;
    for (size_t i = 0; i < avDistance.size(); i++) t.avLodDistance[i] = avDistance[i];
    return t;
}

}  // namespace

TEST_F(ModelObjTest, SameModelTwiceKeepsTheMagicObjectsAnotherDropsThem) {
    RigidDynCubeObj* ptWall = Rigid("wall", 0, 0, 10);
    ModelObj* m = &ptWall->tModelObj;
    QTask* ptContainer = QTask_New(nullptr, QTask_GetBaseType(), nullptr, __FILE__, __LINE__);
    m->ptMagicObjContainer = ptContainer;
    ptWall->aptLightmap[0] = ptContainer;
    int32 nTasks = QTask_GetNumberOfQTasks();
    RigidDynCubeObj_SelectModel(ptWall, MTP_GetVirModel("wall"));
    EXPECT_EQ(m->ptMagicObjContainer, ptContainer);
    EXPECT_EQ(ptWall->aptLightmap[0], ptContainer);
    EXPECT_EQ(QTask_GetNumberOfQTasks(), nTasks);
    RigidDynCubeObj_SelectModel(ptWall, MTP_GetVirModel("pane"));
    EXPECT_EQ(m->ptModel, MTP_GetVirModel("pane"));
    EXPECT_EQ(m->ptMagicObjContainer, nullptr);
    EXPECT_EQ(ptWall->aptLightmap[0], nullptr);
    EXPECT_EQ(QTask_GetNumberOfQTasks(), nTasks - 1);
}

TEST_F(ModelObjTest, ReparentingKeepsThePlacementAndChildrenFollowTheirParent) {
    RigidDynCubeObj* ptParent = Rigid("wall", 1, 0, 10, 90);
    RigidDynCubeObj* ptChild = Rigid("pane", 3, 1, 12, 30);
    ModelObj* c = &ptChild->tModelObj;
    EXPECT_EQ(c->tAttachment.pvParentPosition, nullptr);
    QTask_ChangeParent(T(ptChild), T(ptParent));
    const Vector3d* p = &c->tDynCubeObj.tQObj.tPosition;
    EXPECT_EQ(c->tAttachment.pvParentPosition, &ptParent->tModelObj.tDynCubeObj.tQObj.tPosition);
    EXPECT_DOUBLE_EQ(p->vX, 3 * M_UNITS);
    EXPECT_DOUBLE_EQ(p->vZ, 12 * M_UNITS);
    // Relative to a parent turned 90 degrees about y: (2, 1, 2) m in the world is (-2, 1, 2) m.
    EXPECT_NEAR(c->tRelativePos.vX, -2 * M_UNITS, 0.01);
    EXPECT_NEAR(c->tRelativePos.vY, 1 * M_UNITS, 0.01);
    EXPECT_NEAR(c->tRelativePos.vZ, 2 * M_UNITS, 0.01);
    // The parent moves and turns back: the child keeps its place relative to it.
    ModelPlacement tPlacement{At(0, 0, 20), TurnY(0.0f)};
    QTask_TriggerQTaskEvent(T(ptParent), QTASK_EVENT_SETPOSITION, &tPlacement);
    EXPECT_NEAR(p->vX, -2 * M_UNITS, 0.01);
    EXPECT_NEAR(p->vY, 1 * M_UNITS, 0.01);
    EXPECT_NEAR(p->vZ, 22 * M_UNITS, 0.01);
    Matrix3 tExpected = TurnY(-60.0f);
    for (int i = 0; i < 9; i++) EXPECT_NEAR(c->tOrientation.avM[i], tExpected.avM[i], 1e-5f);
    EXPECT_EQ(c->tOrientation.nCount, 2);  // parent's 0 + relative 1 + 1
    // Registered: the octree knows the child at its new place.
    EXPECT_TRUE(DynCubeObj_IsRegistered(&c->tDynCubeObj));
    // Removing the parent removes its subtree from the octree; registering brings both back.
    DynCubeObjRemoveContext tRemove{ptWorld};
    QTask_TriggerQTaskEvent(T(ptParent), DynCubeObj_GetRemoveEvent(), &tRemove);
    EXPECT_FALSE(DynCubeObj_IsRegistered(&c->tDynCubeObj));
    DynCubeObjRegisterContext tRegister{0, ptWorld, 2};
    QTask_TriggerQTaskEvent(T(ptParent), DynCubeObj_GetRegisterEvent(), &tRegister);
    EXPECT_TRUE(DynCubeObj_IsRegistered(&c->tDynCubeObj));
    EXPECT_TRUE(DynCubeObj_IsRegistered(&ptParent->tModelObj.tDynCubeObj));
}

// A model object leaves the world that holds it whatever record the caller sends: a caller
// without a world (or with a record meant for another event) does not crash it or leave it behind.
TEST_F(ModelObjTest, RemovalTakesTheObjectOutOfItsOwnWorld) {
    RigidDynCubeObj* ptParent = Rigid("wall", 0, 0, 10);
    RigidDynCubeObj* ptChild = Rigid("pane", 1, 0, 10);
    QTask_ChangeParent(T(ptChild), T(ptParent));
    ASSERT_TRUE(DynCubeObj_IsRegistered(&ptChild->tModelObj.tDynCubeObj));
    DynCubeObjRemoveContext tNoWorld{nullptr};
    QTask_TriggerQTaskEvent(T(ptParent), DynCubeObj_GetRemoveEvent(), &tNoWorld);
    EXPECT_FALSE(DynCubeObj_IsRegistered(&ptParent->tModelObj.tDynCubeObj));
    EXPECT_FALSE(DynCubeObj_IsRegistered(&ptChild->tModelObj.tDynCubeObj));
    // The tree holds neither: both come back, once each.
    DynCubeObjRegisterContext tRegister{0, ptWorld, 2};
    QTask_TriggerQTaskEvent(T(ptParent), DynCubeObj_GetRegisterEvent(), &tRegister);
    EXPECT_TRUE(DynCubeObj_IsRegistered(&ptChild->tModelObj.tDynCubeObj));
    DynCubeObjRemoveContext tRemove{ptWorld};
    QTask_TriggerQTaskEvent(T(ptParent), DynCubeObj_GetRemoveEvent(), &tRemove);
    EXPECT_FALSE(DynCubeObj_IsRegistered(&ptParent->tModelObj.tDynCubeObj));
}

TEST_F(ModelObjTest, DetailLevelFollowsTheDistanceTables) {
    RigidDynCubeObj* ptObject = Rigid("wall", 0, 0, 0);
    ModelObj* m = &ptObject->tModelObj;
    const MeshHeader* H = ModelObj_GetFirstHeader(MTP_GetVirModel("wall"));
    float R = H->tFile.vRadius * MODELOBJ_DEFAULT_CUTOFF;
    LODVirModel tExplicit = LodCopy("wall", 2, 1, {10 * 4096.0f, 0, 0, 0, 30 * 4096.0f});
    LODVirModel tImplicit = LodCopy("wall", 4, 0, {});
    LODVirModel tLightmap = LodCopy("room", 2, 1, {10 * 4096.0f, 0, 0, 0, 30 * 4096.0f});
    struct Case {
        const char* zName;
        LODVirModel* ptModel;
        float vBias, vScale;
        double z;  // world units
        int32 nLevel;
    } atCases[] = {
        {"explicit, near", &tExplicit, 0, 1, 5 * M_UNITS, 0},
        {"explicit, middle", &tExplicit, 0, 1, 20 * M_UNITS, 1},
        {"explicit, beyond the cut-off", &tExplicit, 0, 1, 40 * M_UNITS, -1},
        {"explicit, scale 2 doubles the distances", &tExplicit, 0, 2, 15 * M_UNITS, 0},
        {"explicit, the bias on the first comparison", &tExplicit, 1, 1, 5 * M_UNITS, 1},
        {"explicit, the bias not on the cut-off", &tExplicit, 1, 1, 20 * M_UNITS, 1},
        {"lightmapped ignores the bias", &tLightmap, 1, 1, 5 * M_UNITS, 0},
        {"implicit, first quarter", &tImplicit, 0, 1, 0.2 * R, 0},
        {"implicit, second quarter", &tImplicit, 0, 1, 0.3 * R, 1},
        {"implicit, third quarter", &tImplicit, 0, 1, 0.6 * R, 2},
        {"implicit, last quarter", &tImplicit, 0, 1, 0.9 * R, 3},
        {"implicit, beyond", &tImplicit, 0, 1, 1.1 * R, -1},
    };
    for (const Case& c : atCases) {
        SCOPED_TRACE(c.zName);
        ModelObj_SetLodBias(c.vBias);
        m->ptModel = c.ptModel;
        m->vScale = Vector3{c.vScale, c.vScale, c.vScale};
        // The distance is the bounding sphere's centre's.
        const float* tCentre = c.ptModel->aptLod[0]->ptMesh->ptHeader->tFile.tSphereCentre;
        m->tDynCubeObj.tQObj.tPosition = Vector3d{-tCentre[0], -tCentre[1], c.z - tCentre[2]};
        EXPECT_EQ(ModelObj_SelectLod(m), c.nLevel);
        // The rigid mesh drawing takes the same level (beyond the cut-off: nothing).
        const MeshDrawObject* ptDrawn = ModelObj_GetDrawObject(m);
        EXPECT_TRUE(ptDrawn->isLodChosen);
        EXPECT_EQ(ptDrawn->nChosenLod, c.nLevel);
    }
    ModelObj_SetLodBias(0.0f);
    EXPECT_FLOAT_EQ(ModelObj_GetLodBias(), 0.0f);
    m->ptModel = MTP_GetVirModel("wall");
}

TEST_F(ModelObjTest, CullingSphereFollowsTheView) {
    RigidDynCubeObj* ptFront = Rigid("wall", 0, 0, 20);
    RigidDynCubeObj* ptBehind = Rigid("wall", 0, 0, -20);
    RigidDynCubeObj* ptAside = Rigid("wall", 60, 0, 20);
    EXPECT_EQ(ModelObj_IsCulled(&ptFront->tModelObj, nullptr), 0);
    EXPECT_NE(ModelObj_IsCulled(&ptBehind->tModelObj, nullptr), 0);
    EXPECT_NE(ModelObj_IsCulled(&ptAside->tModelObj, nullptr), 0);
    // Scaled up, the sphere reaches into the view.
    ptAside->tModelObj.vScale = Vector3{20, 20, 20};
    EXPECT_EQ(ModelObj_IsCulled(&ptAside->tModelObj, nullptr), 0);
}
