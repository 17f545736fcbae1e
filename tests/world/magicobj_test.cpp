// Magic objects: the definition table and DefineMagicObj, the objects made for the magic points of
// a converted model (the "holder" box of the collision package: "door90" turned 90 degrees about z,
// "arm" (a bone model's name), "pane" (a rigid model's name), "nomodel", "skip" and "gate"), following the
// owner, the collision rule, the placement track and the shadow question. "gate" names a model with
// a portal.
#include <cmath>

#include "modelobj_fixture.h"
#include "script/script.h"
#include "world/anim/animres.h"
#include "world/magicobj.h"
#include "world/sector.h"
#include "world/shadowvolume.h"

namespace {

class MagicObjTest : public ModelObjTest {
protected:
    void SetUp() override {
        ModelObjTest::SetUp();
    }
    void TearDown() override {
        if (ptWorld) {
            QTask_Delete(ptRoot);
            ptRoot = QTask_New(nullptr, QTask_GetBaseType(), nullptr, __FILE__, __LINE__);
            ModelObj_ClearMagicObjExclusions();
        }
        ModelObjTest::TearDown();
    }
    static int32 Define(const char* zText) { return Script_EvaluateInt(zText); }
    // The container's entries by point name.
    static QTask* Entry(RigidDynCubeObj* ptOwner, const char* zModelOrNone, uint16 eType, int nSkip = 0) {
        QTask* ptContainer = ptOwner->tModelObj.ptMagicObjContainer;
        for (QTask* t = ptContainer ? QTask_GetFirstChild(ptContainer) : nullptr; t; t = QTask_GetNextSibling(t)) {
            if (QTask_GetType(t) != eType) continue;
            const LODVirModel* M = reinterpret_cast<ModelObj*>(t)->ptModel;
            bool isMatch = zModelOrNone ? M == MTP_GetVirModel(zModelOrNone) : M == nullptr;
            if (isMatch && nSkip-- == 0) return t;
        }
        return nullptr;
    }
    static int32 Children(QTask* t) {
        int32 n = 0;
        for (QTask* c = t ? QTask_GetFirstChild(t) : nullptr; c; c = QTask_GetNextSibling(c)) n++;
        return n;
    }
    static uint8 Collides(QTask* ptObject, QTask* ptOther) {
        struct {
            uint8 bResult;
            QTask* ptOther;
        } tRecord{7, ptOther};
        QTask_TriggerQTaskEvent(ptObject, QTASK_EVENT_COLLISIONEVAL, &tRecord);
        return tRecord.bResult;
    }
    static void ExpectPlacedAt(QTask* t, const Vector3d& tWhere) {
        const Vector3d* p = &reinterpret_cast<ModelObj*>(t)->tDynCubeObj.tQObj.tPosition;
        EXPECT_NEAR(p->vX, tWhere.vX, 0.05);
        EXPECT_NEAR(p->vY, tWhere.vY, 0.05);
        EXPECT_NEAR(p->vZ, tWhere.vZ, 0.05);
    }
};

}  // namespace

TEST_F(MagicObjTest, FirstDefinitionWinsAndSlotsAreReused) {
    EXPECT_EQ(Define("DefineMagicObj(\"door90\", \"pane\", TASKTYPE_MAGICOBJ)"), 1);
    EXPECT_EQ(Define("DefineMagicObj(\"door90\", \"wall\", TASKTYPE_BONEMAGICOBJ)"), 1);
    MagicObjDefinition* ptFirst = MagicObj_FindDefinition("door90");
    ASSERT_NE(ptFirst, nullptr);
    EXPECT_STREQ(ptFirst->zModel, "pane");
    EXPECT_EQ(ptFirst->eTaskType, MagicObj_GetType());
    EXPECT_EQ(ptFirst->pxParameters, nullptr);  // the type asks for no block
    EXPECT_EQ(MagicObj_GetDefinitionCount(), 2);
    EXPECT_EQ(MagicObj_FindDefinition("Door90"), nullptr);  // exact names
    // A set definition replaces its name's; a cleared entry is the next one taken.
    MagicObjDefinition* ptSet = MagicObj_SetDefinition("gear", "wall", MagicObj_GetType(), nullptr);
    EXPECT_EQ(MagicObj_GetDefinitionCount(), 3);
    MagicObj_ClearDefinition(ptFirst);
    EXPECT_STREQ(MagicObj_FindDefinition("door90")->zModel, "wall");
    EXPECT_EQ(MagicObj_SetDefinition("hatch", "pane", MagicObj_GetType(), nullptr), ptFirst);
    EXPECT_EQ(MagicObj_SetDefinition("gear", "pane", MagicObj_GetType(), nullptr), ptSet);
    EXPECT_EQ(MagicObj_GetDefinitionCount(), 3);
    EXPECT_EQ(MagicObj_SetDefinition("", "pane", MagicObj_GetType(), nullptr), nullptr);
    // The table holds 1024: the next definition is refused, nothing is written past it.
    for (int32 i = MagicObj_GetDefinitionCount(); i < MAGICOBJ_MAX_DEFINITIONS; i++)
        ASSERT_EQ(Define("DefineMagicObj(\"filler\", \"pane\", TASKTYPE_MAGICOBJ)"), 1);
    EXPECT_EQ(Define("DefineMagicObj(\"late\", \"pane\", TASKTYPE_MAGICOBJ)"), 0);
    EXPECT_EQ(MagicObj_SetDefinition("late", "pane", MagicObj_GetType(), nullptr), nullptr);
    EXPECT_EQ(MagicObj_FindDefinition("late"), nullptr);
    // A new start-up begins with an empty table.
    MagicObj_Shutdown();
    MagicObj_Init();
    EXPECT_EQ(MagicObj_GetDefinitionCount(), 0);
    EXPECT_EQ(MagicObj_FindDefinition("gear"), nullptr);
}

TEST_F(MagicObjTest, EveryPointGetsTheObjectOfItsDefinitionOrModel) {
    Define("DefineMagicObj(\"door90\", \"pane\", TASKTYPE_MAGICOBJ)");
    ASSERT_EQ(ModelObj_AddMagicObjExclusion("skip"), 1);
    RigidDynCubeObj* ptHolder = Rigid("holder", 0, 0, 10, 90);
    ModelObj_ClearMagicObjExclusions();
    QTask* ptContainer = ptHolder->tModelObj.ptMagicObjContainer;
    ASSERT_NE(ptContainer, nullptr);
    EXPECT_EQ(QTask_GetParent(ptContainer), nullptr);
    EXPECT_EQ(Children(ptContainer), 5);  // "skip" was excluded
    QTask* ptDoor = Entry(ptHolder, "pane", MagicObj_GetType(), 0);
    QTask* ptPane = Entry(ptHolder, "pane", MagicObj_GetType(), 1);
    QTask* ptArm = Entry(ptHolder, "arm", BoneMagicObj_GetType());
    QTask* ptNoModel = Entry(ptHolder, nullptr, MagicObj_GetType());
    ASSERT_TRUE(ptDoor && ptPane && ptArm && ptNoModel);
    // Placed at their points: the holder is turned 90 degrees about y, so its +z is the world's +x.
    ExpectPlacedAt(ptDoor, At(1, 0, 10));
    ExpectPlacedAt(ptArm, At(0, 0, 9));
    ExpectPlacedAt(ptPane, At(0, 1, 10));
    // The door's point is turned 90 degrees about z (its third row made from the first two).
    Matrix3 tTurnZ{{0, -1, 0, 1, 0, 0, 0, 0, 1}, 0}, tExpected;
    ModelObj_MulOrientation(&tExpected, &ptHolder->tModelObj.tOrientation, &tTurnZ);
    const ModelObj* d = reinterpret_cast<ModelObj*>(ptDoor);
    for (int i = 0; i < 9; i++) EXPECT_NEAR(d->tOrientation.avM[i], tExpected.avM[i], 1e-5f) << i;
    EXPECT_EQ(d->tOrientation.nCount, 1);
    // Registered with their owner; the plain object without a model has the radius 1.
    EXPECT_TRUE(DynCubeObj_IsRegistered(&d->tDynCubeObj));
    EXPECT_FLOAT_EQ(reinterpret_cast<ModelObj*>(ptNoModel)->tDynCubeObj.tQObj.vRadius, 1.0f);
    EXPECT_EQ(reinterpret_cast<MagicObj*>(ptDoor)->ptOwner, T(ptHolder));
    EXPECT_EQ(reinterpret_cast<BoneMagicObj*>(ptArm)->ptOwner, T(ptHolder));
    EXPECT_EQ(reinterpret_cast<MagicObj*>(ptDoor)->tRigid.nCollisionLod, 0);
    // The same model again keeps them; another model takes them away with the container.
    int32 nTasks = QTask_GetNumberOfQTasks();
    RigidDynCubeObj_SelectModel(ptHolder, MTP_GetVirModel("holder"));
    EXPECT_EQ(ptHolder->tModelObj.ptMagicObjContainer, ptContainer);
    EXPECT_EQ(QTask_GetNumberOfQTasks(), nTasks);
    RigidDynCubeObj_SelectModel(ptHolder, MTP_GetVirModel("wall"));
    EXPECT_EQ(ptHolder->tModelObj.ptMagicObjContainer, nullptr);
    EXPECT_EQ(QTask_GetNumberOfQTasks(), nTasks - 6);
    // Back to the holder, now without the exclusion: six objects.
    RigidDynCubeObj_SelectModel(ptHolder, MTP_GetVirModel("holder"));
    EXPECT_EQ(Children(ptHolder->tModelObj.ptMagicObjContainer), 6);
}

TEST_F(MagicObjTest, ExclusionListIsBounded) {
    static const char* const azNames[] = {"a", "b", "c", "d", "e", "f", "g", "h",
                                          "i", "j", "k", "l", "m", "n", "o", "p"};
    for (int32 i = 0; i < MODELOBJ_MAX_EXCLUSIONS; i++) EXPECT_EQ(ModelObj_AddMagicObjExclusion(azNames[i]), i + 1);
    EXPECT_EQ(ModelObj_AddMagicObjExclusion("skip"), MODELOBJ_MAX_EXCLUSIONS);
    EXPECT_FALSE(ModelObj_IsMagicObjExcluded("skip"));
    EXPECT_TRUE(ModelObj_IsMagicObjExcluded("p"));
    ModelObj_ClearMagicObjExclusions();
    EXPECT_FALSE(ModelObj_IsMagicObjExcluded("a"));
}

TEST_F(MagicObjTest, MagicObjectsFollowTheirOwnerAndNeverHitIt) {
    RigidDynCubeObj* ptHolder = Rigid("holder", 0, 0, 10);
    QTask* ptPane = Entry(ptHolder, "pane", MagicObj_GetType());
    QTask* ptArm = Entry(ptHolder, "arm", BoneMagicObj_GetType());
    ASSERT_TRUE(ptPane && ptArm);
    RigidDynCubeObj* ptOther = Rigid("wall", 5, 0, 10);
    for (QTask* t : {ptPane, ptArm}) {
        EXPECT_EQ(Collides(t, t), 0);
        EXPECT_EQ(Collides(t, T(ptHolder)), 0);
        EXPECT_EQ(Collides(t, T(ptOther)), 1);
    }
    // The owner moves and turns: its objects follow (through the attachment update).
    ModelPlacement tPlacement{At(3, 0, 20), TurnY(90.0f)};
    QTask_TriggerQTaskEvent(T(ptHolder), QTASK_EVENT_SETPOSITION, &tPlacement);
    ExpectPlacedAt(ptPane, At(3, 1, 20));
    ExpectPlacedAt(ptArm, At(3, 0, 19));
    // "UpdateMagicObj" from a sender somewhere else: the object takes the sender's frame.
    Vector3d tSender = At(-4, 0, 0);
    Matrix3 tIdentity = TurnY(0.0f);
    MagicObjUpdateInfo tInfo{&tSender, &tIdentity, T(ptOther)};
    QTask_TriggerQTaskEvent(ptPane, MagicObj_GetUpdateEvent(), &tInfo);
    ExpectPlacedAt(ptPane, At(-4, 1, 0));
    QTask_TriggerQTaskEvent(ptArm, MagicObj_GetUpdateEvent(), &tInfo);
    ExpectPlacedAt(ptArm, At(-3, 0, 0));
    // Removing the owner from the octree takes them out too; the owner's deletion deletes them.
    DynCubeObjRemoveContext tRemove{ptWorld};
    QTask_TriggerQTaskEvent(T(ptHolder), DynCubeObj_GetRemoveEvent(), &tRemove);
    EXPECT_FALSE(DynCubeObj_IsRegistered(&reinterpret_cast<ModelObj*>(ptPane)->tDynCubeObj));
    int32 nTasks = QTask_GetNumberOfQTasks();
    QTask_Delete(T(ptHolder));
    EXPECT_EQ(QTask_GetNumberOfQTasks(), nTasks - 8);  // owner, container, six objects
}

TEST_F(MagicObjTest, BoneOwnersGiveObjectsWithoutCollision) {
    BoneDynCubeObj* ptArm = reinterpret_cast<BoneDynCubeObj*>(QTask_New(ptRoot, BoneDynCubeObj_GetType(), nullptr, __FILE__, __LINE__));
    BoneDynCubeObj_InitInstance(ptArm, ptWorld);
    BoneDynCubeObj_SetBoneModel(ptArm, MTP_GetVirModel("arm"));
    // The arm has no points; give a rigid object without collision the holder instead.
    RigidDynCubeObj* ptHolder = Rigid("wall", 0, 0, 10);
    ptHolder->nCollisionLod = -1;
    RigidDynCubeObj_SelectModel(ptHolder, MTP_GetVirModel("holder"));
    QTask* ptPane = Entry(ptHolder, "pane", MagicObj_GetType());
    ASSERT_NE(ptPane, nullptr);
    EXPECT_EQ(reinterpret_cast<MagicObj*>(ptPane)->tRigid.nCollisionLod, -1);
    EXPECT_EQ(ptArm->tModelObj.ptMagicObjContainer, nullptr);
    QTask_Delete(T(ptArm));
}

TEST_F(MagicObjTest, PlacementTrackInterpolatesBetweenKeys) {
    RigidDynCubeObj* ptHolder = Rigid("holder", 0, 0, 10);
    QTask* ptPane = Entry(ptHolder, "pane", MagicObj_GetType());
    ASSERT_NE(ptPane, nullptr);
    ModelObj* m = reinterpret_cast<ModelObj*>(ptPane);
    // Two keys: at 0 the identity at the origin, at 160 a half turn about z at (4096, 0, 0).
    AnimEvent atKey[2]{};
    atKey[0].nType = atKey[1].nType = ANIMEVENT_TYPE_PLACEMENTKEY;
    atKey[0].nTime = 0;
    atKey[0].ptNext = &atKey[1];
    atKey[0].tValue = Quaternion{0, 0, 0, 1, 3};
    atKey[1].nTime = 160;
    atKey[1].tVector = Vector3{4096, 0, 0};
    atKey[1].tValue = Quaternion{0, 0, 1, 0, 5};
    m->tAttachment.pxPlacementTrack = &atKey[0];
    uint16 eInterpolate = BoneDynCubeObj_GetInterpolateEvent();
    struct Case {
        int32 nTime;
        float x, vCos;
        int32 nCount;
    } atCases[] = {{0, 0, 1, 3}, {80, 2048, 0, 5}, {160, 4096, -1, 5}, {400, 4096, -1, 5}};
    int32 nSaved = AnimController_nCurrentTime;
    for (const Case& c : atCases) {
        SCOPED_TRACE(c.nTime);
        AnimController_nCurrentTime = c.nTime;
        QTask_TriggerQTaskEventNoContext(ptPane, eInterpolate);
        EXPECT_NEAR(m->tRelativePos.vX, c.x, 0.01f);
        EXPECT_NEAR(m->tRelativeOrientation.avM[0], c.vCos, 1e-3f);
        EXPECT_NEAR(m->tRelativeOrientation.avM[8], 1.0f, 1e-5f);
        EXPECT_EQ(m->tRelativeOrientation.nCount, c.nCount);
    }
    AnimController_nCurrentTime = nSaved;
    m->tAttachment.pxPlacementTrack = nullptr;
}

TEST_F(MagicObjTest, ShadowQuestionGivesTheLengthAndNoBoneModel) {
    uint16 eShadow = QTask_NewQTaskEvent(QTask_GetBaseType(), "GetShadowInfoEvent");
    QTask_LinkQTaskEventHandler(ModelObj_GetType(), eShadow, ModelObj_GetShadowInfoHandler, __FILE__, __LINE__);
    RigidDynCubeObj* ptHolder = Rigid("holder", 0, 0, 10);
    float vRadius = ModelObj_GetFirstHeader(MTP_GetVirModel("holder"))->tFile.vModelRadius;
    ShadowInfo tInfo{12288.0f, 5.0f, 0, 0, T(ptHolder)};
    QTask_TriggerQTaskEvent(T(ptHolder), eShadow, &tInfo);
    EXPECT_FLOAT_EQ(tInfo.vExtrusion, 5.0f);  // not asked for
    EXPECT_EQ(tInfo.ptBoneModel, nullptr);
    tInfo.isUpdateRequested = 1;
    // Without a shadow light the length is the longest the volumes take.
    QTask_TriggerQTaskEvent(T(ptHolder), eShadow, &tInfo);
    EXPECT_FLOAT_EQ(tInfo.vExtrusion, SHADOWVOLUME_MAX_EXTRUSION + vRadius);
    QTask_DeleteEvent(eShadow);
}

TEST_F(MagicObjTest, EnvmapEnumerationWalksTheWholeTree) {
    QTask* ptGroup = QTask_New(ptRoot, QTask_GetBaseType(), nullptr, __FILE__, __LINE__);
    RigidDynCubeObj* ptWall = Rigid("wall", 0, 0, 10, 0, ptGroup);
    Rigid("holder", 0, 0, 20, 0, ptGroup);
    QObjectVector* ptEntries = QObjectVector_New((int32)sizeof(RigidEnvmapEntry), 8, 4, 4, 0);
    RigidEnvmapEnumeration tRecord{ptEntries, 0, 4};
    QTask_TriggerQTaskEvent(ptRoot, eEnumerateEnvmap, &tRecord);
    // The wall, the holder and the holder's five rigid magic objects (not the bone one).
    EXPECT_EQ(QObjectVector_GetSize(ptEntries), 7);
    EXPECT_EQ(static_cast<RigidEnvmapEntry*>(QObjectVector_GetElement(ptEntries, 0))->ptObject, T(ptWall));
    QObjectVector_Delete(ptEntries);
}

TEST_F(MagicObjTest, PortalModelsGiveSectorsOnlyOnSectorObjects) {
    // The sector types of the interiors, which the start-up registered: a building takes its
    // model's rooms from its magic objects into its interior container.
    uint16 eSector = Sector_GetType();
    RigidDynCubeObj* ptPlain = Rigid("holder", 0, 0, 10);
    EXPECT_NE(Entry(ptPlain, "gate", MagicObj_GetType()), nullptr);
    SectorObject* b =
        reinterpret_cast<SectorObject*>(QTask_New(ptRoot, SectorObject_GetType(), nullptr, __FILE__, __LINE__));
    RigidDynCubeObj* ptBuilding = &b->tSector.tRigid;
    ptBuilding->tModelObj.tDynCubeObj.tQObj.tPosition = At(0, 0, 20);
    SectorObject_SetModel(MTP_GetVirModel("holder"), b);
    EXPECT_EQ(Entry(ptBuilding, "gate", MagicObj_GetType()), nullptr);
    int nRooms = 0;
    for (QTask* q = b->ptInteriorContainer ? QTask_GetFirstChild(b->ptInteriorContainer) : nullptr; q;
         q = QTask_GetNextSibling(q))
        if (QTask_GetType(q) == eSector && reinterpret_cast<ModelObj*>(q)->ptModel == MTP_GetVirModel("gate")) nRooms++;
    EXPECT_EQ(nRooms, 1);
    QTask_Delete(T(ptBuilding));
    QTask_Delete(T(ptPlain));
}

TEST_F(MagicObjTest, AnAnimationsAttachObjectFollowsItsTrackUnderTheController) {
    RigidDynCubeObj* ptHolder = Rigid("holder", 0, 0, 10);
    QTask* ptController = QTask_New(T(ptHolder), QTask_GetBaseType(), nullptr, __FILE__, __LINE__);
    AnimEvent tKey{};
    tKey.nType = ANIMEVENT_TYPE_PLACEMENTKEY;
    tKey.tValue = Quaternion{0, 0, 0, 1, 0};
    AnimAttachObject tAttach{};
    memcpy(tAttach.axMagicPoint, "pane", 4);
    const float avPoint[12] = {4096, 0, 0, 1, 0, 9, 0, 1, 9, 0, 0, 9};  // position, then the columns
    memcpy(tAttach.axMagicPoint + 16, avPoint, sizeof(avPoint));
    tAttach.nBone = -1;
    tAttach.ptFirstKey = &tKey;
    QTask* ptPane = MagicObj_CreateAttachedObject(ptController, T(ptHolder), &tAttach, 1);
    ASSERT_NE(ptPane, nullptr);
    EXPECT_EQ(QTask_GetParent(ptPane), ptController);
    EXPECT_EQ(reinterpret_cast<MagicObj*>(ptPane)->ptOwner, ptController);
    EXPECT_EQ(reinterpret_cast<MagicObj*>(ptPane)->tRigid.nCollisionLod, -1);
    EXPECT_EQ(reinterpret_cast<ModelObj*>(ptPane)->tAttachment.pxPlacementTrack, &tKey);
    ExpectPlacedAt(ptPane, At(1, 0, 10));
    EXPECT_EQ(MagicObj_CreateAttachedObject(ptController, ptController, &tAttach, 1), nullptr);  // not a model
    QTask_Delete(T(ptHolder));
}

TEST_F(MagicObjTest, DrawnOnlyThroughTheirOwner) {
    RigidDynCubeObj* ptHolder = Rigid("holder", 0, 0, 4);  // within its cut-off distance
    QTask* ptPane = Entry(ptHolder, "pane", MagicObj_GetType());
    QTask* ptArm = Entry(ptHolder, "arm", BoneMagicObj_GetType());
    ASSERT_TRUE(ptPane && ptArm);
    // The octree walk's Enter draws neither of them.
    for (QTask* t : {ptPane, ptArm}) {
        D3D8_ClearCalls();
        QTask_TriggerOptionalQTaskEvent(t, QTASK_EVENT_ENTER, nullptr);
        EXPECT_EQ(D3D8_CountCalls(D3D8OP_DRAWINDEXED), 0);
    }
    // Their owner's drawing draws them: more draw calls than the owner alone makes.
    D3D8_ClearCalls();
    QTask_TriggerQTaskEvent(T(ptHolder), QTASK_EVENT_ENTER, nullptr);
    int32 nWithObjects = D3D8_CountCalls(D3D8OP_DRAWINDEXED);
    QTask* ptContainer = ptHolder->tModelObj.ptMagicObjContainer;
    ptHolder->tModelObj.ptMagicObjContainer = nullptr;  // as if it had none, for one draw
    D3D8_ClearCalls();
    QTask_TriggerQTaskEvent(T(ptHolder), QTASK_EVENT_ENTER, nullptr);
    int32 nAlone = D3D8_CountCalls(D3D8OP_DRAWINDEXED);
    ptHolder->tModelObj.ptMagicObjContainer = ptContainer;
    EXPECT_GT(nAlone, 0);
    EXPECT_GT(nWithObjects, nAlone);
    // A bone magic object whose model is missing ends the program.
    Define("DefineMagicObj(\"arm\", \"nosuch\", TASKTYPE_BONEMAGICOBJ)");
    EXPECT_EQ(FatalText(FatalOf([&] { Rigid("holder", 0, 0, 30); })), "VirModel \"nosuch\" not available");
}
