// Save-game restore of the octree registration, over a fake model object type and a fake sector
// interior type: an object saved registered comes back registered where it was saved, one saved
// unregistered stays out, and a sector interior always re-enters.
#include "world/interiorpos.h"

#include <cstddef>
#include <cstring>

#include "app/levelqtaskid.h"
#include "app/serialize.h"
#include "app/taskfiles.h"
#include "base/file.h"
#include "base/resource.h"
#include "support/scratch_folder.h"
#include "world/worldservices.h"
#include "world_fixture.h"

namespace {

struct FakeModelObj {
    FakeObj tFake;
    Matrix3 tOrientation;
    Matrix3 tRelativeOrientation;
    Vector3 tRelativePos;
};
inline FakeModelObj* AsModel(QTask* p) { return reinterpret_cast<FakeModelObj*>(p); }

uint16 g_eModel, g_eSector;
uint16 GetModelType() { return g_eModel; }
uint16 GetSectorType() { return g_eSector; }
void VisitAttachments(QTask* ptQTask) { WorldLog().push_back(std::string("attach:") + TagOf(ptQTask)); }
void LogRegister(QTask* ptQTask, void* pxContext) {
    WorldLog().push_back(std::string("register:") + TagOf(ptQTask) + ":" +
                         std::to_string(static_cast<DynCubeObjRegisterContext*>(pxContext)->nRegisterKind));
    World_AddObject(static_cast<DynCubeObjRegisterContext*>(pxContext)->ptWorld, reinterpret_cast<DynCubeObj*>(ptQTask),
                    &reinterpret_cast<DynCubeObj*>(ptQTask)->tQObj.tPosition,
                    reinterpret_cast<DynCubeObj*>(ptQTask)->tQObj.vRadius, 2);
}

class InteriorPosTest : public WorldTaskTest {
protected:
    ScratchFolder tFolder;
    WorldServices tServices = {};
    QTask* ptRoot = nullptr;

    void SetUp() override {
        File_Init();
        Resource_Init();
        WorldTaskTest::SetUp();
        TaskParams_Init();
        TaskFiles_Init();
        Serialize_Init();
        g_eModel = QTaskType_New("FakeModelObj", (int32)sizeof(FakeModelObj), DynCubeObj_GetType(), 0, 0);
        g_eSector = QTaskType_New("FakeSectorInterior", (int32)sizeof(FakeModelObj), g_eModel, 0, 0);
        QTask_LinkQTaskEventHandler(g_eModel, Serialize_GetSerializeParameterListEvent(),
                                    [](QTask*, void* px) { *(ParamList**)px = InteriorPos_GetParameterList(); },
                                    __FILE__, __LINE__);
        QTask_LinkQTaskEventHandler(g_eModel, DynCubeObj_GetRegisterEvent(), LogRegister, __FILE__, __LINE__);
        TaskFiles_LinkAllowSaveAll(g_eModel);
        tServices.pfGetModelObjType = GetModelType;
        tServices.pfGetSectorInteriorObjectType = GetSectorType;
        tServices.pfVisitAttachments = VisitAttachments;
        tServices.nOrientationOffset = (int32)offsetof(FakeModelObj, tOrientation);
        tServices.nRelativeOrientationOffset = (int32)offsetof(FakeModelObj, tRelativeOrientation);
        tServices.nRelativePosOffset = (int32)offsetof(FakeModelObj, tRelativePos);
        World_SetServices(&tServices);
        InteriorPos_RegisterParameters();
        World_ptCurrentWorld = ptWorld;
        ptRoot = QTask_New(nullptr, Level_GetLevelType(), nullptr, __FILE__, __LINE__);
    }
    void TearDown() override {
        LevelQTaskID_Exit();
        for (QTask* p = QTask_GetFirstChild(ptRoot); p; p = QTask_GetNextSibling(p))
            World_RemoveObject(ptWorld, reinterpret_cast<DynCubeObj*>(p));
        QTask_Delete(ptRoot);
        World_ptCurrentWorld = nullptr;
        InteriorPos_UnregisterParameters();
        World_SetServices(nullptr);
        QTaskType_Delete(g_eSector);
        QTaskType_Delete(g_eModel);
        Serialize_Exit();
        TaskFiles_Exit();
        TaskParams_Exit();
        WorldTaskTest::TearDown();
        Resource_Exit();
        File_Exit();
    }
    FakeModelObj* Place(uint16 eType, const char* zTag, int32 nId, Vector3d tPos, bool isRegistered) {
        FakeModelObj* p = reinterpret_cast<FakeModelObj*>(New(ptRoot, zTag, tPos, 100.0f, eType));
        Matrix3_Identity(&p->tOrientation);
        Matrix3_Identity(&p->tRelativeOrientation);
        p->tRelativePos = {1, 2, 3};
        LevelQTaskID_Set(nId, T(&p->tFake));
        if (isRegistered) World_AddObject(ptWorld, &p->tFake.tObj, &tPos, 100.0f, 1);
        return p;
    }
    // Saves, moves every object elsewhere and changes its registration, and loads the save.
    void SaveMoveAndRestore(std::initializer_list<FakeModelObj*> apObjects) {
        Serialize_Serialize("save.qsc", ptRoot);
        Vector3d tElsewhere = {-500000, -500000, -500000};
        for (FakeModelObj* p : apObjects) {
            if (DynCubeObj_IsRegistered(&p->tFake.tObj)) World_RemoveObject(ptWorld, &p->tFake.tObj);
            else World_AddObject(ptWorld, &p->tFake.tObj, &tElsewhere, 100.0f, 1);
            World_MoveObject(ptWorld, &p->tFake.tObj, &tElsewhere, 100.0f);
            p->tRelativePos = {0, 0, 0};
        }
        WorldLog().clear();
        ASSERT_TRUE(Serialize_DeSerialize("save.qsc", ptRoot)) << Serialize_GetLastError();
    }
    // The registered objects whose place has that x.
    std::vector<std::string> RegisteredAt(Vector3d tPoint) {
        std::vector<std::string> az;
        for (QTask* p = QTask_GetFirstChild(ptRoot); p; p = QTask_GetNextSibling(p)) {
            const DynCubeObj* o = reinterpret_cast<DynCubeObj*>(p);
            if (DynCubeObj_IsRegistered(o) && o->tQObj.tPosition.vX == tPoint.vX) az.push_back(TagOf(p));
        }
        return az;
    }
};

TEST_F(InteriorPosTest, ListHoldsTheFivePlacementParametersInOrder) {
    ParamList* ptList = InteriorPos_GetParameterList();
    ASSERT_EQ(ptList->nCount, 5);
    const char* azLabels[] = {"tPos", "tOrientation", "tRelativeOrientation", "tRelativePos",
                              "isRegisteredInWorldHack"};
    for (int i = 0; i < 5; i++) {
        EXPECT_STREQ(ptList->ptEntries[i].zLabel, azLabels[i]);
        EXPECT_EQ(ptList->ptEntries[i].bFlags, 7);
    }
    EXPECT_EQ(SectorInteriorObject_GetType(), g_eSector);
}

TEST_F(InteriorPosTest, ObjectsComeBackRegisteredWhereTheyWereSaved) {
    FakeModelObj* a = Place(g_eModel, "A", 10, {100000, 100000, 100000}, true);
    FakeModelObj* b = Place(g_eModel, "B", 11, {200000, 100000, 100000}, false);
    SaveMoveAndRestore({a, b});
    EXPECT_EQ(WorldJoinLog(), "register:A:2 attach:A");
    EXPECT_TRUE(DynCubeObj_IsRegistered(&a->tFake.tObj));
    EXPECT_FALSE(DynCubeObj_IsRegistered(&b->tFake.tObj));
    EXPECT_EQ(a->tFake.tObj.tQObj.tPosition.vX, 100000.0);
    EXPECT_EQ(b->tFake.tObj.tQObj.tPosition.vX, 200000.0);
    EXPECT_EQ(a->tRelativePos.vZ, 3.0f);
    // Registered in the cell of its saved place.
    EXPECT_EQ(RegisteredAt({100000, 100000, 100000}), std::vector<std::string>{"A"});
    uint32 nHalf = World_CellHalfSize(100000 - 100, 100000 - 100, 100000 - 100, 100000 + 100, 100000 + 100, 100000 + 100);
    EXPECT_EQ(a->tFake.tObj.ptWorldNode->nHalfSize, nHalf);
}

TEST_F(InteriorPosTest, SectorInteriorsAlwaysComeBackRegistered) {
    FakeModelObj* s = Place(g_eSector, "S", 12, {300000, 100000, 100000}, false);
    SaveMoveAndRestore({s});
    // Saved unregistered, the model handler leaves it out; the sector's DeSerializeDone brings it in.
    EXPECT_EQ(WorldJoinLog(), "register:S:2 attach:S");
    EXPECT_TRUE(DynCubeObj_IsRegistered(&s->tFake.tObj));
    EXPECT_EQ(s->tFake.tObj.tQObj.tPosition.vX, 300000.0);
}

}  // namespace
