// Task types declared by descriptor: one call makes the type, its own events, its list (after a
// copy of its parent's), its rows of both kinds and its save mode; the list answers with and
// without a task and reaches derived types; the object files write what the flags and the save
// mode say; one call undoes it all, and the id can be registered again.
#include "app/tasktypedesc.h"

#include <string>
#include <vector>

#include "app/leveldata_fixture.h"

namespace {

struct Crate {
    QTask tQTask;
    double avPosition[3];
    float vMass;
    int32 anSlot[3];
    uint8 isOpen;
    uint8 isRefresh;  // a push button: shown and pressed in the editor, never written
};

struct BigCrate {
    Crate tCrate;
    char zLabel[32];
};

const ParamField g_atCrate[] = {
    PARAM_FIELD("Position", ObjectPos, Crate, avPosition, PARAM_FLAGS_ALL),
    PARAM_FIELD_RANGE("Mass", Real32, Crate, vMass, PARAM_FLAGS_ALL, 0.5, 80.0),
    PARAM_FIELD_ARRAY(3, "Slot", Int32, Crate, anSlot, PARAM_FLAG_FILE),
    PARAM_FIELD("Open", Bool8, Crate, isOpen, PARAM_FLAG_FILE | PARAM_FLAG_SHOWN),
    PARAM_FIELD("Refresh", PushButton, Crate, isRefresh, PARAM_FLAGS_EDITOR),
};
const ParamField g_atBigCrate[] = {
    PARAM_FIELD("Label", String32, BigCrate, zLabel, PARAM_FLAGS_ALL),
};

class TaskTypeDescTest : public LevelDataTest {
protected:
    uint16 eCrate = QTASK_TYPE_UNDEFINED, eBig = QTASK_TYPE_UNDEFINED, eSmall = QTASK_TYPE_UNDEFINED;
    uint16 eOpened = 0, eShaken = 0;
    ParamList* ptCrateList = nullptr;
    ParamList* ptBigList = nullptr;
    std::vector<QTask*> aptMine;

    // The crate with the save mode, a big crate with a list of its own after the crate's, a small
    // crate with none of its own.
    void Register(int32 eSaveMode) {
        static const TaskTypeEvent atEvents[] = {
            {&s_eOpened, "CrateOpened", 1,
             [](QTask*, void* px) { s_azLog.push_back(std::string("opened ") + (const char*)px); }},
            {&s_eShaken, "CrateShaken", 0, nullptr, [](QTask*) { s_azLog.push_back("shaken"); }},
        };
        s_azLog.clear();
        s_eOpened = s_eShaken = 0;
        const QTaskHandlerRow atRows[] = {
            {QTASK_EVENT_CREATE, [](QTask*, void*) { s_azLog.push_back("create"); }},
            {QTASK_EVENT_DELETE, [](QTask*) { s_azLog.push_back("delete"); }},
        };
        const TaskTypeDesc tCrate = {"Crate", (int32)sizeof(Crate), QTask_GetBaseType(),
                                     TASKTYPEDESC_TABLE(g_atCrate), TASKTYPEDESC_TABLE(atRows),
                                     eSaveMode, &ptCrateList, TASKTYPEDESC_TABLE(atEvents)};
        eCrate = TaskTypeDesc_Register(&tCrate);
        eOpened = s_eOpened;
        eShaken = s_eShaken;
        // The crate's own events exist once it is registered: the big crate's rows may name them.
        const QTaskHandlerRow atBigRows[] = {
            {eShaken, [](QTask*) { s_azLog.push_back("big shaken"); }},
        };
        const TaskTypeDesc tBig = {"BigCrate", (int32)sizeof(BigCrate), eCrate, TASKTYPEDESC_TABLE(g_atBigCrate),
                                   TASKTYPEDESC_TABLE(atBigRows), TASKFILES_SAVE_INHERITED, &ptBigList,
                                   TASKTYPEDESC_NONE, 0, 1};
        eBig = TaskTypeDesc_Register(&tBig);
        const TaskTypeDesc tSmall = {"SmallCrate", (int32)sizeof(Crate), eCrate, TASKTYPEDESC_NONE,
                                     TASKTYPEDESC_NONE};
        eSmall = TaskTypeDesc_Register(&tSmall);
    }
    void Unregister() {
        for (QTask* p : aptMine) QTask_Delete(p);
        aptMine.clear();
        TaskTypeDesc_Unregister(&eSmall);
        TaskTypeDesc_Unregister(&eBig);
        TaskTypeDesc_Unregister(&eCrate);
    }
    void TearDown() override {
        Unregister();
        LevelDataTest::TearDown();
    }
    QTask* New(uint16 eType, QTask* ptParent = nullptr) {
        QTask* p = QTask_New(ptParent, eType, nullptr, __FILE__, __LINE__);
        if (!ptParent) aptMine.push_back(p);
        return p;
    }
    static std::vector<std::string> Labels(const ParamList* ptList) {
        std::vector<std::string> az;
        for (int32 i = 0; ptList && i < ptList->nCount; i++) az.push_back(ptList->ptEntries[i].zLabel);
        return az;
    }
    static size_t Count(const std::string& zText, const std::string& zPart) {
        size_t n = 0;
        for (size_t i = zText.find(zPart); i != std::string::npos; i = zText.find(zPart, i + 1)) n++;
        return n;
    }
    static std::vector<std::string> s_azLog;
    static uint16 s_eOpened, s_eShaken;
};
std::vector<std::string> TaskTypeDescTest::s_azLog;
uint16 TaskTypeDescTest::s_eOpened, TaskTypeDescTest::s_eShaken;

TEST_F(TaskTypeDescTest, TheListIsBuiltFromTheRowsAfterTheParentsAndAnsweredWithOrWithoutATask) {
    Register(TASKFILES_SAVE_ALL);
    ASSERT_NE(eCrate, QTASK_TYPE_UNDEFINED);
    EXPECT_STREQ(QTaskType_GetName(eCrate), "Crate");
    EXPECT_EQ(QTaskType_GetSize(eBig), (int32)sizeof(BigCrate));
    EXPECT_EQ(QTaskType_GetBase(eBig), eCrate);
    ASSERT_NE(ptCrateList, nullptr);
    EXPECT_EQ(TaskParams_GetList(eCrate), ptCrateList);
    EXPECT_EQ(TaskTypeDesc_GetList(eCrate), ptCrateList);
    ParamList* ptAsked = nullptr;
    QTask_TriggerQTaskEvent(New(eCrate), TaskParams_GetParameterListEvent(), &ptAsked);
    EXPECT_EQ(ptAsked, ptCrateList);
    EXPECT_EQ(Labels(ptCrateList),
              (std::vector<std::string>{"Position", "Mass", "Slot", "Slot1", "Slot2", "Open", "Refresh"}));
    struct Expected {
        int32 eType;
        int32 nOffset;
        int32 bFlags;
    } atExpected[] = {
        {ParamType_ObjectPos(), (int32)offsetof(Crate, avPosition), 7},
        {ParamType_Real32(), (int32)offsetof(Crate, vMass), 7},
        {ParamType_Int32(), (int32)offsetof(Crate, anSlot[0]), 1},
        {ParamType_Int32(), (int32)offsetof(Crate, anSlot[1]), 1},
        {ParamType_Int32(), (int32)offsetof(Crate, anSlot[2]), 1},
        {ParamType_Bool8(), (int32)offsetof(Crate, isOpen), 3},
        {ParamType_PushButton(), (int32)offsetof(Crate, isRefresh), 6},
    };
    for (int32 i = 0; i < ptCrateList->nCount; i++) {
        EXPECT_EQ(ptCrateList->ptEntries[i].eType, atExpected[i].eType) << i;
        EXPECT_EQ(ptCrateList->ptEntries[i].nOffset, atExpected[i].nOffset) << i;
        EXPECT_EQ(ptCrateList->ptEntries[i].bFlags, atExpected[i].bFlags) << i;
    }
    const ParamRange* ptMass = static_cast<const ParamRange*>(ptCrateList->ptEntries[1].pxExtra);
    ASSERT_NE(ptMass, nullptr);
    EXPECT_EQ(ptMass->vLowest, 0.5);
    EXPECT_EQ(ptMass->vHighest, 80.0);
    EXPECT_EQ(ptCrateList->ptEntries[2].pxExtra, nullptr);
    // The big crate: the crate's entries, then its own; the small crate answers with the crate's.
    ASSERT_NE(ptBigList, nullptr);
    EXPECT_EQ(TaskParams_GetList(eBig), ptBigList);
    EXPECT_EQ(Labels(ptBigList), (std::vector<std::string>{"Position", "Mass", "Slot", "Slot1", "Slot2", "Open",
                                                           "Refresh", "Label"}));
    EXPECT_EQ(ptBigList->ptEntries[7].nOffset, (int32)offsetof(BigCrate, zLabel));
    EXPECT_EQ(TaskParams_GetList(eSmall), ptCrateList);
    EXPECT_EQ(TaskTypeDesc_GetList(eSmall), nullptr);
}

TEST_F(TaskTypeDescTest, RowsOfBothKindsAnswerAndTheTypesOwnEventsExist) {
    Register(TASKFILES_SAVE_ALL);
    EXPECT_EQ(QTask_FindEvent("CrateOpened", 1), eOpened);
    EXPECT_EQ(QTask_FindEvent("CrateShaken", 0), eShaken);
    QTask* ptCrate = New(eCrate);
    QTask* ptBig = New(eBig);
    char zWho[] = "by hand";
    QTask_TriggerQTaskEvent(ptBig, eOpened, zWho);  // the crate's handler, inherited
    QTask_TriggerQTaskEventNoContext(ptCrate, eShaken);
    QTask_TriggerQTaskEventNoContext(ptBig, eShaken);  // the big crate's own row
    QTask_Delete(ptBig);
    QTask_Delete(ptCrate);
    aptMine.clear();
    EXPECT_EQ(s_azLog, (std::vector<std::string>{"create", "create", "opened by hand", "shaken", "big shaken",
                                                 "delete", "delete"}));
}

// A crate holding a crate: what a level file writes of it under each save mode. The derived big
// crate inherits the crate's answer; entries without the file bit are neither declared nor written.
TEST_F(TaskTypeDescTest, TheSaveModeAndTheFlagsDecideWhatAFileWrites) {
    const struct {
        int32 eSaveMode;
        size_t nCrates;  // statements of crates written
    } atCases[] = {
        {TASKFILES_SAVE_ALL, 2}, {TASKFILES_SAVE_NO_CHILDREN, 1}, {TASKFILES_SAVE_NONE, 0},
        {TASKFILES_SAVE_FIRST_FLAG, 0}, {TASKFILES_SAVE_INHERITED, 0},
    };
    for (const auto& c : atCases) {
        Register(c.eSaveMode);
        QTask* ptRoot = New(QTask_GetBaseType());
        New(eCrate, New(eCrate, ptRoot));
        const std::string zText = Format(ptRoot);
        EXPECT_EQ(Count(zText, "Task_New(-1, \"Crate\""), c.nCrates) << c.eSaveMode << "\n" << zText;
        EXPECT_NE(zText.find("Task_DeclareParameters(\"Crate\", \"Position\", \"ObjectPos\", \"Mass\", \"Real32\", "
                             "\"Slot\", \"Int32\", \"Slot1\", \"Int32\", \"Slot2\", \"Int32\", \"Open\", \"bool8\");"),
                  std::string::npos)
            << zText;
        Unregister();
    }
    Register(TASKFILES_SAVE_NO_CHILDREN);
    QTask* ptRoot = New(QTask_GetBaseType());
    New(eBig, ptRoot);
    EXPECT_EQ(Count(Format(ptRoot), "Task_New(-1, \"BigCrate\""), 1u);
}

// A type that names its list pointer has a list, empty or not, and files declare it; a row that
// names no type is refused with its label instead of being called.
TEST_F(TaskTypeDescTest, AnEmptyListIsAListAndARowWithoutATypeIsRefused) {
    ParamList* ptEmpty = nullptr;
    uint16 eEmpty = QTASK_TYPE_UNDEFINED;
    const TaskTypeDesc tEmpty = {"EmptyCrate", (int32)sizeof(Crate), QTask_GetBaseType(), TASKTYPEDESC_NONE,
                                 TASKTYPEDESC_NONE, TASKFILES_SAVE_ALL, &ptEmpty};
    eEmpty = TaskTypeDesc_Register(&tEmpty);
    ASSERT_NE(ptEmpty, nullptr);
    EXPECT_EQ(ptEmpty->nCount, 0);
    EXPECT_EQ(TaskParams_GetList(eEmpty), ptEmpty);
    QTask* ptRoot = New(QTask_GetBaseType());
    New(eEmpty, ptRoot);
    EXPECT_NE(Format(ptRoot).find("Task_DeclareParameters(\"EmptyCrate\");"), std::string::npos);
    QTask_Delete(ptRoot);
    aptMine.clear();
    TaskTypeDesc_Unregister(&eEmpty);
    EXPECT_EQ(ptEmpty, nullptr);
    const ParamField atBroken[] = {{"Broken", nullptr, 0, PARAM_FLAGS_ALL, 0, 1, 0, 0.0, 0.0, nullptr}};
    ParamList* ptList = ParamList_New(1);
    try {
        PARAMLIST_ADD_FIELDS(ptList, atBroken);
        ADD_FAILURE() << "the row was added";
    } catch (const ErrorExit& tExit) {
        EXPECT_NE(tExit.zLast.find("'Broken'"), std::string::npos) << tExit.zLast;
    }
    EXPECT_EQ(ptList->nCount, 0);
    ParamList_Free(ptList);
}

TEST_F(TaskTypeDescTest, UnregistrationFreesTheListEventsAndTypeAndTheIdServesAgain) {
    Register(TASKFILES_SAVE_ALL);
    const uint16 eFirst = eCrate;
    const int32 nEvents = QTask_GetNumberOfQTaskEvents();
    Unregister();
    EXPECT_EQ(eCrate, QTASK_TYPE_UNDEFINED);
    EXPECT_EQ(eBig, QTASK_TYPE_UNDEFINED);
    EXPECT_EQ(ptCrateList, nullptr);
    EXPECT_EQ(ptBigList, nullptr);
    EXPECT_EQ(QTaskType_Find("Crate"), QTASK_TYPE_UNDEFINED);
    EXPECT_EQ(QTask_FindEvent("CrateOpened", 1), -1);
    EXPECT_EQ(QTask_FindEvent("CrateShaken", 0), -1);
    // The module's variables forget the deleted events' numbers, which the next events made take.
    EXPECT_EQ(s_eOpened, QTASK_MAX_EVENTS);
    EXPECT_EQ(s_eShaken, QTASK_MAX_EVENTS);
    EXPECT_EQ(QTask_GetNumberOfQTaskEvents(), nEvents - 2);
    EXPECT_EQ(TaskTypeDesc_GetList(eFirst), nullptr);
    TaskTypeDesc_Unregister(&eCrate);  // once more: nothing is left to undo
    Register(TASKFILES_SAVE_ALL);
    EXPECT_EQ(eCrate, eFirst);
    EXPECT_EQ(TaskParams_GetList(eCrate), ptCrateList);
    EXPECT_EQ(Labels(ptCrateList).size(), 7u);
}

}  // namespace
