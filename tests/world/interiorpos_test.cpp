// Save-game restore of the octree registration, over the world's rigid model objects and sector
// interiors: an object saved registered comes back registered where it was saved, one saved
// unregistered stays out, and a sector interior always re-enters.
#include "world/interiorpos.h"

#include <cstddef>
#include <cstring>

#include "app/levelqtaskid.h"
#include "app/serialize.h"
#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "sector_fixture.h"

namespace {

void GetPlacementList(QTask*, void* px) { *(ParamList**)px = InteriorPos_GetParameterList(); }

class InteriorPosTest : public SectorTest {
protected:
    // The game's start-up on to the placement parameters, past the parameter, task-file and
    // serialize modules.
    InteriorPosTest() { zLastRow = "InteriorPos_RegisterParameters"; }
    void SetUp() override {
        SectorTest::SetUp();
        if (IsSkipped()) return;
        for (uint16 eType : {RigidDynCubeObj_GetType(), SectorInteriorObject_GetTypeId()}) {
            QTask_LinkQTaskEventHandler(eType, Serialize_GetSerializeParameterListEvent(), GetPlacementList, __FILE__,
                                        __LINE__);
            TaskFiles_LinkAllowSaveAll(eType);
        }
        isReady = true;
    }
    void TearDown() override {
        if (isReady) LevelQTaskID_Exit();
        SectorTest::TearDown();
    }
    static ModelObj* Model(void* p) { return static_cast<ModelObj*>(p); }
    static DynCubeObj* Dyn(void* p) { return &Model(p)->tDynCubeObj; }
    // A rigid object x metres along the axis with its level id, registered or not.
    RigidDynCubeObj* Place(int32 nId, double x, bool isRegistered) {
        RigidDynCubeObj* p = Rigid("pane", x, 0, 0);
        Model(p)->tRelativePos = {1, 2, 3};
        if (!isRegistered && DynCubeObj_IsRegistered(Dyn(p))) World_RemoveObject(ptWorld, Dyn(p));
        LevelQTaskID_Set(nId, &Dyn(p)->tQObj.tQTask);
        return p;
    }
    // Saves, moves every object elsewhere and changes its registration, and loads the save.
    void SaveMoveAndRestore(std::initializer_list<void*> apObjects) {
        Serialize_Serialize("save.qsc", ptRoot);
        Vector3d tElsewhere = At(-100, -100, -100);
        for (void* p : apObjects) {
            DynCubeObj* o = Dyn(p);
            if (DynCubeObj_IsRegistered(o)) World_RemoveObject(ptWorld, o);
            else World_AddObject(ptWorld, o, &tElsewhere, o->tQObj.vRadius, 1);
            World_MoveObject(ptWorld, o, &tElsewhere, o->tQObj.vRadius);
            Model(p)->tRelativePos = {0, 0, 0};
        }
        ASSERT_TRUE(Serialize_DeSerialize("save.qsc", ptRoot)) << Serialize_GetLastError();
    }
    bool isReady = false;
};

TEST_F(InteriorPosTest, ListHoldsTheFivePlacementParametersInOrder) {
    ParamList* ptList = InteriorPos_GetParameterList();
    ASSERT_EQ(ptList->nCount, 5);
    const struct {
        const char* zLabel;
        int32 nOffset;
    } atWant[] = {
        {"tPos", (int32)offsetof(QObj, tPosition)},
        {"tOrientation", (int32)offsetof(ModelObj, tOrientation)},
        {"tRelativeOrientation", (int32)offsetof(ModelObj, tRelativeOrientation)},
        {"tRelativePos", (int32)offsetof(ModelObj, tRelativePos)},
        {"isRegisteredInWorldHack", (int32)offsetof(DynCubeObj, ptWorldNode)},
    };
    for (int i = 0; i < 5; i++) {
        EXPECT_STREQ(ptList->ptEntries[i].zLabel, atWant[i].zLabel);
        EXPECT_EQ(ptList->ptEntries[i].nOffset, atWant[i].nOffset) << atWant[i].zLabel;
        EXPECT_EQ(ptList->ptEntries[i].bFlags, 7);
    }
    EXPECT_EQ(SectorInteriorObject_GetType(), SectorInteriorObject_GetTypeId());
}

TEST_F(InteriorPosTest, ObjectsComeBackRegisteredWhereTheyWereSaved) {
    RigidDynCubeObj* a = Place(10, 10, true);
    RigidDynCubeObj* b = Place(11, 20, false);
    ASSERT_TRUE(DynCubeObj_IsRegistered(Dyn(a)));
    const uint32 nHalf = Dyn(a)->ptWorldNode->nHalfSize;
    SaveMoveAndRestore({a, b});
    EXPECT_TRUE(DynCubeObj_IsRegistered(Dyn(a)));
    EXPECT_FALSE(DynCubeObj_IsRegistered(Dyn(b)));
    EXPECT_EQ(Dyn(a)->tQObj.tPosition.vX, At(10, 0, 0).vX);
    EXPECT_EQ(Dyn(b)->tQObj.tPosition.vX, At(20, 0, 0).vX);
    EXPECT_EQ(Model(a)->tRelativePos.vZ, 3.0f);
    // Registered in the cell of its saved place.
    EXPECT_EQ(Dyn(a)->ptWorldNode->nHalfSize, nHalf);
}

TEST_F(InteriorPosTest, SectorInteriorsAlwaysComeBackRegistered) {
    SectorInteriorObject* s = Interior(30, 0, 0);
    if (DynCubeObj_IsRegistered(Dyn(s))) World_RemoveObject(ptWorld, Dyn(s));
    LevelQTaskID_Set(12, &Dyn(s)->tQObj.tQTask);
    SaveMoveAndRestore({s});
    // Saved unregistered, the model handler leaves it out; the sector's DeSerializeDone brings it in.
    EXPECT_TRUE(DynCubeObj_IsRegistered(Dyn(s)));
    EXPECT_EQ(Dyn(s)->tQObj.tPosition.vX, At(30, 0, 0).vX);
}

}  // namespace
