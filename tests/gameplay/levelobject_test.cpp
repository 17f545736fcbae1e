// The level-object frame on a small family of types: a crate that offers itself for use at its
// position, a big crate derived from it that links nothing of its own, a quiet crate that silences
// the tick and a child of that. Handlers are inherited and silenced down the family; level script
// symbols are defined once and removed once, and only for a task with a level task id; among
// equal offers the later wins, the edge of reach and the side are refused, the AI keeps the
// nearest; a derived save list begins with its parent's and round-trips, a type without one saves nothing; the object lists end
// with a fatal error one past their capacity.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/serialize.h"
#include "gameplay/levelobjects_fixture.h"
#include "gameplay/objects/frame/levelobject.h"
#include "task/qtasklist.h"
#include "world/modelobj.h"

namespace {

struct Crate {
    QTask tQTask;
    Vector3d tPosition;
    uint8 isOpen;
    int32 nTicks;
    uint8 isSymbolsRegistered;
    LevelObjectInUse tInUse;
};

// "RemoveLevelScriptSymbols" received by crates so far.
int32& RemovalsSeen() {
    static int32 n;
    return n;
}

const LevelObjectSymbol crate_atSymbols[] = {
    LEVELOBJECT_SYMBOL(Crate, isOpen),
    LEVELOBJECT_SYMBOL(Crate, nTicks),
};

Crate* AsCrate(QTask* p) { return reinterpret_cast<Crate*>(p); }

class LevelObjectTest : public LevelObjectsTest {
protected:
    static uint16& Type(int i) {
        static uint16 ae[4];
        return ae[i];
    }
    static ParamList*& SaveList(int i) {
        static ParamList* ap[2];
        return ap[i];
    }
    void SetUp() override {
        LevelObjectsTest::SetUp();
        const ParamField atFields[] = {
            PARAM_FIELD("Position", ObjectPos, Crate, tPosition, PARAM_FLAGS_ALL),
            PARAM_FIELD("Open", Bool8, Crate, isOpen, PARAM_FLAGS_ALL),
        };
        const QTaskHandlerRow atRows[] = {
            {QTASK_EVENT_CREATE, static_cast<QTaskEventHandler>([](QTask* p, void*) {
                 LevelObject_JoinLists(p, LEVELOBJECT_LIST(OBJECTLIST_ACTIVATABLE));
             })},
            {QTASK_EVENT_DELETE, static_cast<QTaskEventHandlerNoContext>([](QTask* p) {
                 LevelObject_LeaveLists(p, LEVELOBJECT_LIST(OBJECTLIST_ACTIVATABLE));
                 LevelObject_SendRemoveSymbols(p);
             })},
            {QTASK_EVENT_RUN, static_cast<QTaskEventHandlerNoContext>([](QTask* p) { AsCrate(p)->nTicks++; })},
            {TaskFiles_GetRegisterLevelScriptSymbolsEvent(), static_cast<QTaskEventHandlerNoContext>([](QTask* p) {
                 LevelObject_RegisterSymbols(p, &AsCrate(p)->isSymbolsRegistered, TASKTYPEDESC_TABLE(crate_atSymbols));
             })},
            {TaskFiles_GetRemoveLevelScriptSymbolsEvent(), static_cast<QTaskEventHandlerNoContext>([](QTask* p) {
                 RemovalsSeen()++;
                 LevelObject_RemoveSymbols(p, &AsCrate(p)->isSymbolsRegistered, TASKTYPEDESC_TABLE(crate_atSymbols));
             })},
            {ObjectEvents_GetEvent(OBJECTEVENT_EVALUATE_ACTIVATE), static_cast<QTaskEventHandler>([](QTask* p, void* px) {
                 Math_VectorOp(&AsCrate(p)->tPosition, static_cast<GameActivateSearch*>(px), p);
             })},
            {LevelObject_GetFindActivateEvent(), static_cast<QTaskEventHandler>([](QTask* p, void* px) {
                 LevelObject_OfferNearest(static_cast<LevelObjectNearestQuery*>(px), &AsCrate(p)->tPosition, p);
             })},
            {ObjectEvents_GetEvent(OBJECTEVENT_ACTIVATE),
             static_cast<QTaskEventHandler>([](QTask* p, void*) { LevelObject_BeginUse(&AsCrate(p)->tInUse); })},
            {Serialize_GetSerializeParameterListEvent(),
             static_cast<QTaskEventHandler>([](QTask*, void* px) { *(ParamList**)px = SaveList(0); })},
        };
        const TaskTypeDesc tCrate = {"Crate", (int32)sizeof(Crate), QTask_GetBaseType(), TASKTYPEDESC_TABLE(atFields),
                                     TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_ALL};
        Type(0) = TaskTypeDesc_Register(&tCrate);
        // The big crate links only its own save list; the quiet crate silences the tick.
        const QTaskHandlerRow atBigRows[] = {
            {Serialize_GetSerializeParameterListEvent(),
             static_cast<QTaskEventHandler>([](QTask*, void* px) { *(ParamList**)px = SaveList(1); })},
        };
        TaskTypeDesc tBig = {"BigCrate", (int32)sizeof(Crate), Type(0), TASKTYPEDESC_NONE, TASKTYPEDESC_TABLE(atBigRows)};
        tBig.isParentList = 1;
        Type(1) = TaskTypeDesc_Register(&tBig);
        const QTaskEventHandlerNoContext pfSilent = nullptr;
        const QTaskHandlerRow atQuietRows[] = {{QTASK_EVENT_RUN, pfSilent}};
        TaskTypeDesc tQuiet = {"QuietCrate", (int32)sizeof(Crate), Type(0), TASKTYPEDESC_NONE,
                               TASKTYPEDESC_TABLE(atQuietRows)};
        tQuiet.isParentList = 1;
        Type(2) = TaskTypeDesc_Register(&tQuiet);
        TaskTypeDesc tQuieter = {"QuietCrateChild", (int32)sizeof(Crate), Type(2), TASKTYPEDESC_NONE, TASKTYPEDESC_NONE};
        tQuieter.isParentList = 1;
        Type(3) = TaskTypeDesc_Register(&tQuieter);
        const ParamField atSave[] = {
            LEVELOBJECT_INUSE_SAVE_FIELDS(Crate, tInUse),
            PARAM_FIELD("isOpen", Bool8, Crate, isOpen, PARAM_FLAGS_ALL),
        };
        SaveList(0) = LevelObject_NewSaveList(nullptr, TASKTYPEDESC_TABLE(atSave));
        const ParamField atBigSave[] = {PARAM_FIELD("nTicks", Int32, Crate, nTicks, PARAM_FLAGS_ALL)};
        SaveList(1) = LevelObject_NewSaveList(SaveList(0), TASKTYPEDESC_TABLE(atBigSave));
    }
    void TearDown() override {
        if (ptRoot) QTask_DeleteChildren(ptRoot);
        LevelQTaskID_ClearAll();
        for (int i = 3; i >= 0; i--) TaskTypeDesc_Unregister(&Type(i));
        ParamList_Free(SaveList(1));
        ParamList_Free(SaveList(0));
        LevelObjectsTest::TearDown();
    }
    // A crate line: id (-1 for none), type, position.
    static std::string CrateAt(int32 nId, const char* zType, double x, double y) {
        return "Task_New(" + std::to_string(nId) + ", \"" + zType + "\", \"\", " + std::to_string(x) + ", " +
               std::to_string(y) + ", 0, 0);\n";
    }
    QTask* RunCrates(const std::string& zText) {
        return Run({"Crate", "BigCrate", "QuietCrate", "QuietCrateChild"}, zText);
    }
};

TEST_F(LevelObjectTest, ADerivedTypeInheritsWhatItDoesNotLinkAndANullHandlerSilencesItsChildrenToo) {
    ASSERT_NE(RunCrates(CrateAt(1, "Crate", 0, 0) + CrateAt(2, "BigCrate", 0, 0) + CrateAt(3, "QuietCrate", 0, 0) +
                        CrateAt(4, "QuietCrateChild", 0, 0)),
              nullptr);
    for (int i = 1; i <= 4; i++) QTask_TriggerOptionalQTaskEventNoContext(LevelQTaskID_GetTask(i), QTASK_EVENT_RUN);
    EXPECT_EQ(AsCrate(LevelQTaskID_GetTask(1))->nTicks, 1);
    EXPECT_EQ(AsCrate(LevelQTaskID_GetTask(2))->nTicks, 1);
    EXPECT_EQ(AsCrate(LevelQTaskID_GetTask(3))->nTicks, 0);
    EXPECT_EQ(AsCrate(LevelQTaskID_GetTask(4))->nTicks, 0);
    // The derived lists are copies of the parent's: the files of all four carry the same values.
    EXPECT_EQ(TaskParams_GetList(Type(3))->nCount, 2);
}

TEST_F(LevelObjectTest, SymbolsAreDefinedOnceRemovedOnceAndOnlyWithALevelTaskId) {
    ASSERT_NE(RunCrates(CrateAt(5, "Crate", 0, 0) + CrateAt(-1, "Crate", 0, 0)), nullptr);
    QTask* ptNamed = LevelQTaskID_GetTask(5);
    QTask* ptPlain = QTask_GetNextSibling(ptNamed);
    AsCrate(ptNamed)->isOpen = 1;
    EXPECT_EQ(Script_EvaluateInt("Crate_5.isOpen"), 1);
    // A second registration defines nothing twice (the symbol table would refuse it).
    QTask_TriggerQTaskEventNoContext(ptNamed, TaskFiles_GetRegisterLevelScriptSymbolsEvent());
    EXPECT_EQ(AsCrate(ptPlain)->isSymbolsRegistered, 0);
    // Removal without a registration removes nothing (an unknown name would be fatal).
    QTask_TriggerQTaskEventNoContext(ptPlain, TaskFiles_GetRemoveLevelScriptSymbolsEvent());
    // Deleted, only the task with an id is told to remove its symbols.
    RemovalsSeen() = 0;
    QTask_Delete(ptPlain);
    EXPECT_EQ(RemovalsSeen(), 0);
    QTask_Delete(ptNamed);
    EXPECT_EQ(RemovalsSeen(), 1);
    EXPECT_EQ(Script_EvaluateInt("Crate_5.isOpen"), 0);
    // The name is free again.
    ASSERT_NE(RunCrates(CrateAt(5, "Crate", 0, 0)), nullptr);
    EXPECT_EQ(AsCrate(LevelQTaskID_GetTask(5))->isSymbolsRegistered, 1);
}

TEST_F(LevelObjectTest, TheActivatorChoosesTheLaterOfEqualOffersAndRefusesTheEdgeAndTheSide) {
    const float avForward[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};  // forward is +y
    const Vector3d tEye = {0, 0, 0};
    const struct {
        const char* zCase;
        std::string zCrates;
        int32 nChosen;  // level task id, 0 for none
    } atCases[] = {
        {"equal angles", CrateAt(1, "Crate", -1000, 1000) + CrateAt(2, "Crate", 1000, 1000), 2},
        {"equal angles, other order", CrateAt(2, "Crate", 1000, 1000) + CrateAt(1, "Crate", -1000, 1000), 1},
        {"the narrower", CrateAt(1, "Crate", 0, 4000) + CrateAt(2, "Crate", 1000, 1000), 1},
        {"exactly at the reach", CrateAt(1, "Crate", 0, LEVELOBJECT_ACTIVATE_DISTANCE), 0},
        {"just inside the reach", CrateAt(1, "Crate", 0, LEVELOBJECT_ACTIVATE_DISTANCE - 1), 1},
        {"exactly beside", CrateAt(1, "Crate", 1000, 0), 0},
        {"behind", CrateAt(1, "Crate", 0, -1000), 0},
    };
    for (const auto& t : atCases) {
        ASSERT_NE(RunCrates(t.zCrates), nullptr) << t.zCase;
        GameActivateSearch tQuery;
        LevelObject_InitActivateQuery(&tQuery, &tEye, avForward);
        QTask* ptChosen = LevelObject_FindActivation(&tQuery);
        EXPECT_EQ(ptChosen ? LevelQTaskID_Find(ptChosen) : 0, t.nChosen) << t.zCase;
        QTask_DeleteChildren(ptRoot);
        LevelQTaskID_ClearAll();
    }
    EXPECT_EQ(ObjectEvents_GetList(OBJECTLIST_ACTIVATABLE)->nCount, 0);  // every crate left the list
}

TEST_F(LevelObjectTest, TheAIKeepsTheNearestObject) {
    ASSERT_NE(RunCrates(CrateAt(1, "Crate", 3000, 0) + CrateAt(2, "Crate", 0, 1000) + CrateAt(3, "Crate", 0, -1000) +
                        CrateAt(4, "Crate", 2000, 0)),
              nullptr);
    LevelObjectNearestQuery tQuery = {{0, 0, 0}, -1.0, nullptr};
    for (int i = 1; i <= 4; i++)
        QTask_TriggerQTaskEvent(LevelQTaskID_GetTask(i), LevelObject_GetFindActivateEvent(), &tQuery);
    // Of the two at an equal distance the first keeps its place.
    EXPECT_EQ(tQuery.ptBest, LevelQTaskID_GetTask(2));
    EXPECT_DOUBLE_EQ(tQuery.vBestSquared, 1000.0 * 1000.0);
    EXPECT_EQ(LevelObject_GetFindActivateEvent(), (uint16)QTask_FindEvent("HumanAIFindActivate", 1));
}

TEST_F(LevelObjectTest, ASaveGameRoundTripsADerivedSaveListThatBeginsWithItsParents) {
    const ParamList* ptBig = SaveList(1);
    ASSERT_EQ(ptBig->nCount, 5);
    const char* const azOrder[] = {"isInUse", "isLastInUse", "nLastInUseTick", "isOpen", "nTicks"};
    for (int i = 0; i < 5; i++) EXPECT_STREQ(ptBig->ptEntries[i].zLabel, azOrder[i]);
    // The probe beside it has no save list: the save holds nothing of it.
    ASSERT_NE(Run({"Crate", "BigCrate", "Probe"}, CrateAt(6, "BigCrate", 0, 0) + "Task_New(7, \"Probe\", \"\");\n"),
              nullptr);
    Crate* c = AsCrate(LevelQTaskID_GetTask(6));
    c->isOpen = 1;
    c->nTicks = 77;
    QTask_TriggerQTaskEvent(&c->tQTask, ObjectEvents_GetEvent(OBJECTEVENT_ACTIVATE), nullptr);
    LevelObject_TickInUse(&c->tInUse, 1);
    c->tInUse.nLastInUseTick = 33;
    Serialize_Serialize("LOCAL:save.qsc", ptRoot);
    const std::string zSave = ScratchFolder::Get("save.qsc");
    size_t nStatements = 0;
    for (size_t i = zSave.find("DefineTaskState"); i != std::string::npos; i = zSave.find("DefineTaskState", i + 1))
        nStatements++;
    EXPECT_EQ(nStatements, 1u) << zSave;
    c->isOpen = 0;
    c->nTicks = 0;
    c->tInUse = LevelObjectInUse{};
    ASSERT_EQ(Serialize_DeSerialize("LOCAL:save.qsc", ptRoot), 1) << Serialize_GetLastError();
    EXPECT_EQ(c->isOpen, 1);
    EXPECT_EQ(c->nTicks, 77);
    EXPECT_EQ(c->tInUse.isInUse, 1);
    EXPECT_EQ(c->tInUse.isLastInUse, 1);
    EXPECT_EQ(c->tInUse.nLastInUseTick, 33);
}

TEST_F(LevelObjectTest, InUseLastsWhileTheUserGoesOnAndTheLastCopyTrailsByATick) {
    LevelObjectInUse t{};
    LevelObject_BeginUse(&t);
    EXPECT_EQ(t.isInUse, 1);
    EXPECT_EQ(t.nLastInUseTick, 0);  // no level flow: tick 0
    LevelObject_TickInUse(&t, 1);
    EXPECT_EQ(t.isLastInUse, 1);
    LevelObject_TickInUse(&t, 0);
    EXPECT_EQ(t.isInUse, 0);
    EXPECT_EQ(t.isLastInUse, 1);
    LevelObject_TickInUse(&t, 0);
    EXPECT_EQ(t.isLastInUse, 0);
    EXPECT_EQ(LevelObject_FindActionItem("STATUSSCREEN:action_searchcab.spr"), 0);
    EXPECT_EQ(LevelObject_FindActionItem("STATUSSCREEN:a_drag.spr"), 20);
    EXPECT_EQ(LevelObject_FindActionItem("STATUSSCREEN:a_none.spr"), -1);
}

TEST_F(LevelObjectTest, AnObjectPointFollowsTheModelKindOfItsObject) {
    // A model object without a model: every point is its origin, in the world and in its own space.
    QTask* ptModel = QTask_New(ptRoot, ModelObj_GetType(), nullptr, __FILE__, __LINE__);
    reinterpret_cast<ModelObj*>(ptModel)->tDynCubeObj.tQObj.tPosition = Vector3d{100, 200, 300};
    const Vector3d tWorld = Game_GetObjectPointPosition(ptModel, 3);
    EXPECT_EQ(tWorld.vX, 100);
    EXPECT_EQ(tWorld.vY, 200);
    EXPECT_EQ(tWorld.vZ, 300);
    Vector3 tLocal = {1, 1, 1};
    Game_GetObjectPointLocal(3, &tLocal, ptModel);
    EXPECT_EQ(tLocal.vX, 0.0f);
    // A task that shows no model has none.
    ASSERT_NE(RunCrates(CrateAt(1, "Crate", 5, 5)), nullptr);
    const Vector3d tNone = Game_GetObjectPointPosition(LevelQTaskID_GetTask(1), 0);
    EXPECT_EQ(tNone.vX, 0);
    EXPECT_EQ(tNone.vY, 0);
    tLocal = Vector3{1, 1, 1};
    Game_GetObjectPointLocal(0, &tLocal, LevelQTaskID_GetTask(1));
    EXPECT_EQ(tLocal.vY, 0.0f);
}

using LevelObjectDeathTest = LevelObjectTest;

TEST_F(LevelObjectDeathTest, AnObjectListEndsOnePastItsCapacity) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct {
        ObjectList eList;
        int32 nCapacity;
    } atCases[] = {{OBJECTLIST_ACTIVATABLE, 512}, {OBJECTLIST_PROXIMITY, 64}, {OBJECTLIST_PICKUPS, 256}};
    for (const auto& t : atCases) {
        QTaskList* ptList = ObjectEvents_GetList(t.eList);
        EXPECT_EQ(ptList->nCapacity, t.nCapacity);
        for (int32 i = 0; i < t.nCapacity; i++) LevelObject_JoinLists(ptRoot, LEVELOBJECT_LIST(t.eList));
        EXPECT_EQ(ptList->nCount, t.nCapacity);
        EXPECT_DEATH(LevelObject_JoinLists(ptRoot, LEVELOBJECT_LIST(t.eList)), "QTaskList is full");
        while (ptList->nCount) LevelObject_LeaveLists(ptRoot, LEVELOBJECT_LIST(t.eList));
    }
}

}  // namespace
