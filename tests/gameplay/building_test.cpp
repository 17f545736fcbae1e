// Buildings placed by object files, over the sector tests' house (its rooms, portals and shadow
// volume "house_shadow") on the null device: a building carried by a moving parent asks it where it
// hangs and writes the place it was moved to back into its parameters; it leaves and enters the
// world with its children inside its own registration; its model's shadow volume stands with it
// once the level is loaded, and a save game loaded over it leaves exactly one; a ground probe
// passes through it only when it is the building's own.
#include <string>
#include <vector>

#include "app/serialize.h"
#include "app/taskfiles.h"
#include "app/tasktypedesc.h"
#include "base/appcontext.h"
#include "game/gameservices.h"
#include "gameplay/objects/level/building.h"
#include "support/scratch_folder.h"
#include "world/sector_fixture.h"
#include "world/shadowvolume.h"

namespace {

// A child that notes whether its building stood in the world when the world event reached it.
struct Witness {
    QTask tQTask;
};
std::vector<std::string>& WitnessLog() {
    static std::vector<std::string> v;
    return v;
}
void Witness_Note(QTask* ptQTask, const char* zEvent) {
    const DynCubeObj* ptParent = reinterpret_cast<const DynCubeObj*>(QTask_GetParent(ptQTask));
    WitnessLog().push_back(std::string(zEvent) + (DynCubeObj_IsRegistered(ptParent) ? " inside" : " outside"));
}

class BuildingTest : public SectorTest {
protected:
    // The engine's start-up to its last type (the task files, save games and sector types), then
    // the game's object events and the building as the game's hub registers them.
    BuildingTest() { zLastRow = "TelnetDaemon_RegisterTaskType"; }
    void SetUp() override {
        SectorTest::SetUp();
        if (IsSkipped()) return;
        ObjectEvents_Register();
        Building_RegisterTaskType();
        isRegistered = true;
        AppContext_SetUseCompiledScripts(0);
        AppContext_SetQVMOnly(0);
        const QTaskHandlerRow atRows[] = {
            {DynCubeObj_GetRegisterEvent(), static_cast<QTaskEventHandler>([](QTask* p, void*) { Witness_Note(p, "in"); })},
            {DynCubeObj_GetRemoveEvent(), static_cast<QTaskEventHandler>([](QTask* p, void*) { Witness_Note(p, "out"); })},
        };
        const TaskTypeDesc tDesc = {"Witness", (int32)sizeof(Witness), QTask_GetBaseType(), TASKTYPEDESC_NONE,
                                    TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_ALL};
        eWitness = TaskTypeDesc_Register(&tDesc);
        WitnessLog().clear();
        ShadowVolume_SetLight(&tLight);
        ShadowVolume_SetEnabled(1, 0.5f);
    }
    void TearDown() override {
        if (eWitness != QTASK_TYPE_UNDEFINED) {
            for (QTask* q = QTask_GetFirstChild(ptRoot); q;) {
                QTask* ptNext = QTask_GetNextSibling(q);
                QTask_Delete(q);
                q = ptNext;
            }
            TaskTypeDesc_Unregister(&eWitness);
            ShadowVolume_SetEnabled(0, 0.5f);
            ShadowVolume_SetLight(nullptr);
        }
        if (isRegistered) {
            Building_UnregisterTaskType();
            ObjectEvents_Unregister();
        }
        SectorTest::TearDown();
    }
    // Loads an object file of the text (after the declarations) below the root; its first task.
    QTask* Load(const std::string& zText) {
        ScratchFolder::Put("objects.qsc",
                           "Task_DeclareParameters(\"Building\", \"Position\", \"ObjectPos\", \"Orientation\", "
                           "\"Real32x9\", \"Model\", \"String16\", \"Inside ambient\", \"RGB\");\n"
                           "Task_DeclareParameters(\"EditRigidObj\", \"Position\", \"ObjectPos\", \"Orientation\", "
                           "\"Real32x9\", \"Model\", \"String16\");\n"
                           "Task_DeclareParameters(\"Witness\");\n" +
                               zText);
        QTask* ptFirst = Level_RunScript("LOCAL:objects.qsc", ptRoot, 0);
        EXPECT_STREQ(Level_GetLastError(), "");
        return ptFirst;
    }
    // A building of the model at (x, y, z) metres, its children after it.
    static std::string House(int32 nId, const char* zModel, double x, double y, double z, const std::string& zChildren = "") {
        char z1[256];
        snprintf(z1, sizeof(z1), "Task_New(%d, \"Building\", \"b%d\", %.1f, %.1f, %.1f, 0.0, 0.0, 0.0, \"%s\", 0.6, 0.55, 0.5",
                 nId, nId, x * M_UNITS, y * M_UNITS, z * M_UNITS, zModel);
        return std::string(z1) + zChildren + ")";
    }
    static ::Building* AsBuilding(QTask* p) { return reinterpret_cast<::Building*>(p); }
    static ModelObj* Model(::Building* b) { return &b->tSectorObject.tSector.tRigid.tModelObj; }
    // The shadow volumes under a task, each with its resource and in the octree.
    static std::vector<ShadowVolume*> Volumes(QTask* ptQTask) {
        std::vector<ShadowVolume*> at;
        for (QTask* q = QTask_GetFirstChild(ptQTask); q; q = QTask_GetNextSibling(q))
            if (QTask_GetType(q) == ShadowVolume_GetType()) at.push_back(reinterpret_cast<ShadowVolume*>(q));
        return at;
    }

    uint16 eWitness = QTASK_TYPE_UNDEFINED;
    bool isRegistered = false;
    Vector3 tLight{0, 0, 1};  // the sun overhead
};

TEST_F(BuildingTest, ACarriedBuildingFollowsItsCarrierAndSavesWhereItWasMoved) {
    // A wall carries a house 8 m east of it; a house of its own stands nowhere in particular.
    QTask* ptWall = Load("Task_New(30, \"EditRigidObj\", \"carrier\", 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, \"wall\",\n  " +
                         House(20, "house", 8, 0, 0) + ");\n" + House(21, "house", -20, 0, 0) + ";\n");
    ASSERT_NE(ptWall, nullptr);
    ::Building* b = AsBuilding(LevelQTaskID_GetTask(20));
    ::Building* ptAlone = AsBuilding(LevelQTaskID_GetTask(21));
    ASSERT_NE(b, nullptr);
    ASSERT_NE(ptAlone, nullptr);
    ModelObj* ptCarrier = reinterpret_cast<ModelObj*>(ptWall);
    // The interior query found the carrier's frame; the other building hangs on nothing.
    EXPECT_EQ(Model(b)->tAttachment.pvParentPosition, &ptCarrier->tDynCubeObj.tQObj.tPosition);
    EXPECT_EQ(Model(b)->tAttachment.ptParentOrientation, &ptCarrier->tOrientation);
    EXPECT_EQ(Model(ptAlone)->tAttachment.pvParentPosition, nullptr);
    EXPECT_NEAR(Model(b)->tRelativePos.vX, 8 * M_UNITS, 0.01);
    // The carrier moves 4 m north and turns a quarter about z: the house goes round with it.
    ptCarrier->tDynCubeObj.tQObj.tPosition = At(0, 4, 0);
    ptCarrier->tOrientation = Matrix3{{0, -1, 0, 1, 0, 0, 0, 0, 1}, 0};
    QTask_TriggerOptionalQTaskEventNoContext(&b->tSectorObject.tSector.tRigid.tModelObj.tDynCubeObj.tQObj.tQTask,
                                             ModelObj_GetUpdateAttachmentEvent());
    const Vector3d& p = Model(b)->tDynCubeObj.tQObj.tPosition;
    EXPECT_NEAR(p.vX, 0.0, 0.01);
    EXPECT_NEAR(p.vY, 12 * M_UNITS, 0.01);
    // Its parameters are where it stands: an object file written now keeps the moved place.
    EXPECT_DOUBLE_EQ(b->vPositionParam.vX, p.vX);
    EXPECT_DOUBLE_EQ(b->vPositionParam.vY, p.vY);
    EXPECT_DOUBLE_EQ(b->vPositionParam.vZ, p.vZ);
    for (int k = 0; k < 9; k++) EXPECT_FLOAT_EQ(b->tOrientationParam.avM[k], Model(b)->tOrientation.avM[k]) << k;
    EXPECT_NEAR(b->tOrientationParam.avM[1], -1.0f, 1e-6f);
}

TEST_F(BuildingTest, ABuildingLeavesAndEntersTheWorldWithItsChildrenInside) {
    ASSERT_NE(Load(House(20, "house", 0, 0, 0, ",\n  Task_New(-1, \"Witness\", \"\")") + ";\n"), nullptr);
    ::Building* b = AsBuilding(LevelQTaskID_GetTask(20));
    ASSERT_NE(b, nullptr);
    DynCubeObj* d = &Model(b)->tDynCubeObj;
    ASSERT_TRUE(DynCubeObj_IsRegistered(d));
    DynCubeObjRegisterContext tContext{0, ptWorld, 2};
    const Vector3d tPosition = d->tQObj.tPosition;
    const float vRadius = d->tQObj.vRadius;
    // The rooms are reached through their building, not through the octree.
    Sector* ptRoom = Room(&b->tSectorObject, 0);
    ASSERT_NE(ptRoom, nullptr);
    WitnessLog().clear();
    DynCubeObjRemoveContext tRemove{ptWorld};
    QTask_TriggerQTaskEvent(&d->tQObj.tQTask, DynCubeObj_GetRemoveEvent(), &tRemove);
    EXPECT_FALSE(DynCubeObj_IsRegistered(d));
    QTask_TriggerQTaskEvent(&d->tQObj.tQTask, DynCubeObj_GetRegisterEvent(), &tContext);
    // The children leave while it still stands and come back once it stands again.
    EXPECT_EQ(WitnessLog(), (std::vector<std::string>{"out inside", "in inside"}));
    EXPECT_TRUE(DynCubeObj_IsRegistered(d));
    EXPECT_DOUBLE_EQ(d->tQObj.tPosition.vX, tPosition.vX);
    EXPECT_DOUBLE_EQ(d->tQObj.tPosition.vY, tPosition.vY);
    EXPECT_FLOAT_EQ(d->tQObj.vRadius, vRadius);
    // The camera in the west room still finds the room: the octree holds it as before.
    Look(-2, 0, 1.5, 0.0f);
    tRecord = CameraSectorRecord{};
    tRecord.ptCameraPosition = &tCamera;
    World_QueryPoint(ptWorld, CameraCube_GetSectorEvent(), &tRecord, &tCamera, 0xFFFFFFFFu);
    EXPECT_EQ(tRecord.ptSector, reinterpret_cast<QTask*>(ptRoom));
}

TEST_F(BuildingTest, TheModelsShadowVolumeStandsWithTheBuildingOnceAfterASaveGameIsLoaded) {
    ASSERT_NE(Load(House(20, "house", 10, 0, 0) + ";\n" + House(21, "hall", -10, 0, 0) + ";\n"), nullptr);
    ::Building* b = AsBuilding(LevelQTaskID_GetTask(20));
    ASSERT_NE(b, nullptr);
    auto ExpectOneVolumeAtTheHouse = [&] {
        std::vector<ShadowVolume*> at = Volumes(&b->tSectorObject.tSector.tRigid.tModelObj.tDynCubeObj.tQObj.tQTask);
        ASSERT_EQ(at.size(), 1u);
        EXPECT_EQ(at[0]->ptResource, MTP_FindShadowVolume("house_shadow"));
        EXPECT_TRUE(DynCubeObj_IsRegistered(&at[0]->tObj));
        EXPECT_DOUBLE_EQ(at[0]->tObj.tQObj.tPosition.vX, 10 * M_UNITS);
        EXPECT_EQ(at[0]->tObj.nRenderList, Model(b)->tDynCubeObj.nRenderList - 1);
    };
    ExpectOneVolumeAtTheHouse();
    // The hall's model has no shadow volume of its name.
    EXPECT_TRUE(Volumes(LevelQTaskID_GetTask(21)).empty());
    // A save game written and read back over the level: still one volume, where the house is.
    Serialize_Serialize("LOCAL:save.qsc", ptRoot);
    ASSERT_EQ(Serialize_DeSerialize("LOCAL:save.qsc", ptRoot), 1) << Serialize_GetLastError();
    ExpectOneVolumeAtTheHouse();
    // The level's objects loaded again (as a save game's load does first): the set is made anew.
    QTask_TriggerEventRecursiveNoContext(&b->tSectorObject.tSector.tRigid.tModelObj.tDynCubeObj.tQObj.tQTask,
                                         TaskFiles_GetUpdateInternalDataAfterLoadEvent());
    ExpectOneVolumeAtTheHouse();
    // The volume is the model's, not the level's: an object file written now does not hold it.
    ASSERT_TRUE(ObjectFile_Save("saved.qsc", ptRoot, 0, 0)) << ObjectFile_GetLastError();
    const std::string zSaved = ScratchFolder::Get("saved.qsc");
    EXPECT_NE(zSaved.find("\"Building\""), std::string::npos) << zSaved;
    EXPECT_EQ(zSaved.find("ShadowVolume"), std::string::npos) << zSaved;
}

TEST_F(BuildingTest, AGroundProbeMeetsTheBuildingUnlessTheBuildingAsks) {
    ASSERT_NE(Load(House(20, "house", 0, 0, 0) + ";\n"), nullptr);
    QTask* ptHouse = LevelQTaskID_GetTask(20);
    ASSERT_NE(ptHouse, nullptr);
    // Straight down onto the roof (its top 3.1 m up) from 10 m above the west room.
    auto Probe = [&](QTask* ptAsking) {
        const Vector3d tFrom = At(-2, 0, 10);
        const double vLength = -20 * M_UNITS;
        TraceResult tResult{};
        WorldFilterRecord tFilter{1, ptAsking};
        World_ProbeNextZ(ptWorld, &tFrom, &vLength, &tResult, 1, ObjectEvents_GetEvent(OBJECTEVENT_GET_NEXT_Z_EVALUATE),
                         &tFilter, 0xFFFFFFFFu);
        return tResult;
    };
    TraceResult tOther = Probe(nullptr);
    ASSERT_TRUE(tOther.isHit);
    EXPECT_EQ(tOther.ptHitTask, ptHouse);
    EXPECT_NEAR(tOther.tHitPoint.vZ, 3.1 * M_UNITS, 1.0);
    // The house's own probe passes its roof; the room below is another task and still counts.
    TraceResult tOwn = Probe(ptHouse);
    EXPECT_NE(tOwn.ptHitTask, ptHouse);
    if (tOwn.isHit) {
        EXPECT_LT(tOwn.tHitPoint.vZ, 3.05 * M_UNITS);
    }
}

}  // namespace
