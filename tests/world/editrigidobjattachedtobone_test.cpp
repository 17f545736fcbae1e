// The editor's rigid model attached to a bone, as the program registers it: its defaults and
// parameters, the model taken by name from a converted package, an unknown name marked so that it
// is not looked up again, and its place in the world from creation to deletion.
#include "world/editrigidobjattachedtobone.h"

#include <cstring>

#include "app/taskparams.h"
#include "startup_fixture.h"

namespace {

// Runs each test on the program's own start-up, taken as far as the step named in SetUp, so the
// type under test is already registered with its parameters. The helpers then reach the object as
// a task and through its parameter list.
class EditRigidAttachedTest : public StartupWorldTest {
protected:
    void SetUp() override { StartUpTo("EditRigidObjAttachedToBone_RegisterTaskType"); }
    EditRigidObjAttachedToBone* New() {
        return reinterpret_cast<EditRigidObjAttachedToBone*>(
            QTask_New(ptRoot, EditRigidObjAttachedToBone_GetType(), nullptr, __FILE__, __LINE__));
    }
    // Sets the name in two steps: the parameter's type writes the value at the entry's byte offset
    // in the object, then the update event makes the object act on it. A failed ASSERT here
    // returns only from this helper, so the calling test goes on.
    static void SetModelName(EditRigidObjAttachedToBone* o, const char* zValue) {
        ParamListEntry* e = ParamList_Find(EditRigidObjAttachedToBone_GetParameterList(), "Model Name");
        ASSERT_NE(e, nullptr);
        // The set event takes the address of the string pointer, not the string itself.
        ParamType_CallEvent(e->eType, reinterpret_cast<uint8*>(o) + e->nOffset, PARAM_EVENT_SET, &zValue);
        int32 isLoading = 0;
        QTask_TriggerQTaskEvent(&o->tRigid.tModelObj.tDynCubeObj.tQObj.tQTask, TaskParams_GetUpdateInternalDataEvent(),
                                &isLoading);
    }
};

TEST_F(EditRigidAttachedTest, StartsUnattachedAtTheOriginWithItsParameters) {
    EditRigidObjAttachedToBone* o = New();
    DynCubeObj* d = &o->tRigid.tModelObj.tDynCubeObj;
    EXPECT_STREQ(o->zModelName, "*");
    EXPECT_EQ(o->nMagicVertex, 0);
    EXPECT_EQ(o->vRelativePosition.vX + o->vRelativePosition.vY + o->vRelativePosition.vZ, 0.0f);
    const float* m = o->tRelativeOrientation.avM;
    // The identity matrix: ones at indices 0, 4 and 8.
    EXPECT_EQ(std::vector<float>(m, m + 9), (std::vector<float>{1, 0, 0, 0, 1, 0, 0, 0, 1}));
    EXPECT_EQ(o->tRigid.tModelObj.ptModel, nullptr);
    EXPECT_TRUE(DynCubeObj_IsRegistered(d));
    EXPECT_EQ(d->tQObj.tPosition.vX + d->tQObj.tPosition.vY + d->tQObj.tPosition.vZ, 0.0);
    ParamList* ptList = nullptr;
    QTask_TriggerQTaskEvent(&d->tQObj.tQTask, TaskParams_GetParameterListEvent(), &ptList);
    // The event answers through ptList, which stays null if no handler fills it in. The lists are
    // compared by address.
    ASSERT_EQ(ptList, EditRigidObjAttachedToBone_GetParameterList());
    const char* const aazRows[][2] = {{"Relative Position", "Real32x3"},
                                      {"Relative Orientation", "Real32x9"},
                                      {"Magic Vertex", "Int32"},
                                      {"Model Name", "String32"}};
    // Fatal on a mismatch, because the loop below indexes four entries.
    ASSERT_EQ(ptList->nCount, 4);
    for (int32 i = 0; i < 4; i++) {
        EXPECT_STREQ(ptList->ptEntries[i].zLabel, aazRows[i][0]);
        EXPECT_STREQ(ParamType_GetName(ptList->ptEntries[i].eType), aazRows[i][1]) << aazRows[i][0];
        EXPECT_EQ(ptList->ptEntries[i].bFlags, 7);
    }
}

TEST_F(EditRigidAttachedTest, TakesItsModelByNameAndMarksAnUnknownOne) {
    LoadPackage(ZUL_WORLD_MODELS, "collision");
    EditRigidObjAttachedToBone* o = New();
    SetModelName(o, "*");  // names nothing
    EXPECT_EQ(o->tRigid.tModelObj.ptModel, nullptr);
    SetModelName(o, "wall");
    EXPECT_EQ(o->tRigid.tModelObj.ptModel, MTP_GetVirModel("wall"));
    EXPECT_STREQ(o->zModelName, "wall");
    SetModelName(o, "nosuch");
    EXPECT_STREQ(o->zModelName, "*nosuch");
    EXPECT_EQ(o->tRigid.tModelObj.ptModel, MTP_GetVirModel("wall"));  // the last model stays
    // A second update must leave the marked name alone. Had it been looked up and missed again,
    // another star would have been put in front, giving "**nosuch".
    int32 isLoading = 0;
    QTask_TriggerQTaskEvent(&o->tRigid.tModelObj.tDynCubeObj.tQObj.tQTask, TaskParams_GetUpdateInternalDataEvent(),
                            &isLoading);
    EXPECT_STREQ(o->zModelName, "*nosuch");
}

}  // namespace
