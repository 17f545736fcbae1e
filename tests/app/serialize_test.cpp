#include <cstring>

#include "app/debugconsole.h"
#include "app/leveldata_fixture.h"

// A small saved part of a door: one value, written relative to the door (it has no id), and
// created again by a save when it is missing.
struct Knob {
    QTask tQTask;
    int32 nValue;
};

class SaveGameTest : public LevelDataTest {
protected:
    uint16 eKnob = 0, eFixed = 0;
    static ParamList*& KnobList() { static ParamList* p; return p; }

    void SetUp() override {
        LevelDataTest::SetUp();
        KnobList() = ParamList_New(1);
        ParamList_Add(KnobList(), ParamType_Int32(), "Value", (int32)offsetof(Knob, nValue), PARAM_FLAGS_ALL, nullptr);
        eKnob = QTaskType_New("Knob", (int32)sizeof(Knob), QTask_GetBaseType(), 0, 0);
        eFixed = QTaskType_New("Fixed", (int32)sizeof(Knob), QTask_GetBaseType(), 0, 0);
        for (uint16 e : {eKnob, eFixed})
            QTask_LinkQTaskEventHandler(e, Serialize_GetSerializeParameterListEvent(),
                                        [](QTask*, void* px) { *(ParamList**)px = KnobList(); }, __FILE__, __LINE__);
        QTask_LinkQTaskEventHandler(eKnob, Serialize_GetSerializeInfoEvent(),
                                    [](QTask*, void* px) { *(SerializeTypeInfo*)px = SerializeTypeInfo{1, 1}; },
                                    __FILE__, __LINE__);
        QTask_LinkQTaskEventHandler(eDoor, Serialize_GetDeSerializeDoneEvent(),
                                    [](QTask*, void*) { LevelLog().push_back("DeSerializeDone"); }, __FILE__, __LINE__);
    }
    void TearDown() override {
        LevelQTaskID_Exit();
        for (QTask* p : aptRoots) QTask_Delete(p);
        aptRoots.clear();
        QTaskType_Delete(eFixed);
        QTaskType_Delete(eKnob);
        ParamList_Free(KnobList());
        LevelDataTest::TearDown();
    }
    static Knob* AsKnob(QTask* p) { return reinterpret_cast<Knob*>(p); }
    QTask* NewKnob(QTask* ptParent, int32 nValue, uint16 eType = 0) {
        QTask* p = QTask_New(ptParent, eType ? eType : eKnob, nullptr, __FILE__, __LINE__);
        AsKnob(p)->nValue = nValue;
        return p;
    }
    static void AddNote(Door* ptDoor, int32 nValue) {
        DoorNote* ptNote = (DoorNote*)Mem_Alloc((int32)sizeof(DoorNote), 8, __FILE__, __LINE__);
        ptNote->nValue = nValue;
        List_AddTail(&ptDoor->tNotes, &ptNote->tNode);
    }
    static std::string Notes(Door* ptDoor) {
        std::string z;
        for (Node* p = List_First(&ptDoor->tNotes); p; p = List_Next(p))
            z += std::to_string(((DoorNote*)p)->nValue) + ";";
        return z;
    }
    static std::string Save(QTask* ptRoot) {
        Serialize_Serialize("save.qsc", ptRoot);
        return ScratchFolder::Get("save.qsc");
    }
};

TEST_F(SaveGameTest, StatementsAreWrittenChildrenFirst) {
    QTask* ptRoot = NewRoot(Level_GetLevelType());
    Door* ptDoor = AsDoor(NewDoor(ptRoot, 12));
    NewKnob(&ptDoor->tQTask, 5);
    NewKnob(&ptDoor->tQTask, 3);
    NewKnob(&ptDoor->tQTask, 4, eFixed);  // no id, not relative: not saved
    ptDoor->nCount = 2;
    const uint8 anBlock[6] = {1, 2, 3, 4, 5, 6};
    memcpy(ptDoor->anBlock, anBlock, 6);
    EXPECT_EQ(Save(ptRoot),
              "DefineTaskState(12, \"Door\", 1, \"Knob\", 0, -1, 5);\n"
              "DefineTaskState(12, \"Door\", 1, \"Knob\", 1, -1, 3);\n"
              "DefineTaskState(12, \"Door\", 0, 12, 2, 1, 2, 0x01020304, 0x05, 0x06, -1, 0);\n");
}

TEST_F(SaveGameTest, ASavedTreeReadsBackEqual) {
    QTask* ptRoot = NewRoot(Level_GetLevelType());
    Door* ptDoor = AsDoor(NewDoor(ptRoot, 12));
    QTask* ptOther = NewDoor(ptRoot, 7);
    QTask* ptLight = NewKnob(NewKnob(ptOther, 1), 2);  // two steps below its anchor
    ptDoor->ptTarget = QTaskRef_New(ptLight, __FILE__, __LINE__);
    AddNote(ptDoor, 4);
    AddNote(ptDoor, 5);
    ptDoor->anBlock[5] = 0xFE;
    ptDoor->nCount = -9;
    std::string zSaved = Save(ptRoot);
    EXPECT_NE(zSaved.find("7, \"Door\", 2, \"Knob\", 0, \"Knob\", 0, -1, 2, 4, 5"), std::string::npos) << zSaved;
    // Change everything, then load the save over it.
    QReference_DeleteAndClear(&ptDoor->ptTarget, &QTask_tQTaskRefMemPool);
    while (Node* p = List_RemoveHead(&ptDoor->tNotes)) Mem_Free(p);
    AddNote(ptDoor, 99);
    memset(ptDoor->anBlock, 0, 6);
    ptDoor->nCount = 0;
    AsKnob(ptLight)->nValue = 0;
    LevelLog().clear();
    ASSERT_TRUE(Serialize_DeSerialize("save.qsc", ptRoot)) << Serialize_GetLastError();
    EXPECT_EQ(ptDoor->nCount, -9);
    EXPECT_EQ(ptDoor->anBlock[5], 0xFE);
    EXPECT_EQ(QReference_GetObjectOrNull(ptDoor->ptTarget), ptLight);
    EXPECT_EQ(Notes(ptDoor), "4;5;");
    EXPECT_EQ(AsKnob(ptLight)->nValue, 2);
    EXPECT_EQ(LevelLog(), (std::vector<std::string>{"DeSerializeDone", "DeSerializeDone"}));
    EXPECT_EQ(Save(ptRoot), zSaved);
}

TEST_F(SaveGameTest, GoneReferencesAndEmptyListsReadBackEmpty) {
    QTask* ptRoot = NewRoot(Level_GetLevelType());
    Door* ptDoor = AsDoor(NewDoor(ptRoot, 3));
    QTask* ptGone = NewDoor(ptRoot, 4);
    ptDoor->ptTarget = QTaskRef_New(ptGone, __FILE__, __LINE__);
    QTask_Delete(ptGone);
    std::string zSaved = Save(ptRoot);
    EXPECT_NE(zSaved.find(", -1, 0);"), std::string::npos) << zSaved;
    AddNote(ptDoor, 1);
    ptDoor->ptTarget = QTaskRef_New(ptRoot, __FILE__, __LINE__);
    ASSERT_TRUE(Serialize_DeSerialize("save.qsc", ptRoot));
    EXPECT_EQ(QReference_GetObjectOrNull(ptDoor->ptTarget), nullptr);
    EXPECT_EQ(Notes(ptDoor), "");
}

// The statement is reported on the active console, where an operator at the console or over
// telnet sees it.
TEST_F(SaveGameTest, AStatementForAnotherTypeChangesNothing) {
    // The start-up prefix made the output channels and with them the debug consoles.
    std::string zConsole;
    DebugConsole_SetHook([](const char* zText, void* px) { *static_cast<std::string*>(px) += zText; }, &zConsole);
    QTask* ptRoot = NewRoot(Level_GetLevelType());
    Door* ptDoor = AsDoor(NewDoor(ptRoot, 12));
    ScratchFolder::Put("save.qsc", "DefineTaskState(12, \"Knob\", 0, 12, 5);\n");
    ASSERT_TRUE(Serialize_DeSerialize("save.qsc", ptRoot));
    EXPECT_EQ(ptDoor->nCount, 0);
    DebugConsole_ClearHook();
    EXPECT_EQ(zConsole, "Failed to de-serialize task (or child of task) id 12 (Knob), task does not exist or has changed.\n");
}

TEST_F(SaveGameTest, AMissingLastStepIsCreatedWhenTheTypeAllows) {
    QTask* ptRoot = NewRoot(Level_GetLevelType());
    QTask* ptDoor = NewDoor(ptRoot, 12);
    NewKnob(ptDoor, 0);
    NewKnob(ptDoor, 0);
    ScratchFolder::Put("save.qsc",
                       "DefineTaskState(12, \"Door\", 1, \"Knob\", 2, 40, 8);\n"
                       "DefineTaskState(12, \"Door\", 2, \"Knob\", 5, \"Knob\", 0, -1, 9);\n"
                       "DefineTaskState(12, \"Door\", 1, \"Fixed\", 0, -1, 9);\n");
    ASSERT_TRUE(Serialize_DeSerialize("save.qsc", ptRoot));
    EXPECT_EQ(CountChildren(ptDoor), 3);
    EXPECT_EQ(AsKnob(QTask_GetLastChild(ptDoor))->nValue, 8);
    EXPECT_EQ(LevelQTaskID_GetTask(40), QTask_GetLastChild(ptDoor));
    EXPECT_EQ(CountChildren(QTask_GetFirstChild(ptDoor)), 0);  // a missing first of two steps creates nothing
}

TEST_F(SaveGameTest, CountsThatDoNotFitRefuseTheWholeSave) {
    QTask* ptRoot = NewRoot(Level_GetLevelType());
    Door* ptDoor = AsDoor(NewDoor(ptRoot, 12));
    QTask* ptKnob = NewKnob(&ptDoor->tQTask, 1);
    const char* azDamage[] = {
        "2, 0, 0x01020304, 0x05060708, -1, 0",   // 8 bytes for a field of 6
        "-1, 2, 1, 2, -1, 0",                   // a negative count
        "1, 2, 0x01020304, -1, 0",              // fewer bytes than announced
        "1, 2, 0x01020304, 5, 6, -1, 2000000000",  // a list longer than its statement
        "1, 2, 0x01020304, 5, 6, 7, \"Door\", 50, -1",  // a path longer than its statement
        "1, 2, 0x01020304, 5, 6",               // values missing
    };
    for (const char* zDamage : azDamage) {
        ScratchFolder::Put("save.qsc", std::string("DefineTaskState(12, \"Door\", 1, \"Knob\", 0, -1, 77);\n"
                                                   "DefineTaskState(12, \"Door\", 0, 12, 5, ") + zDamage + ");\n");
        EXPECT_FALSE(Serialize_DeSerialize("save.qsc", ptRoot)) << zDamage;
        EXPECT_NE(std::string(Serialize_GetLastError()).find("Damaged save 'save.qsc'"), std::string::npos);
        EXPECT_EQ(ptDoor->nCount, 0) << zDamage;
        EXPECT_EQ(AsKnob(ptKnob)->nValue, 1) << zDamage;  // the statement before it did not run either
        EXPECT_EQ(Notes(ptDoor), "");
    }
}

// A path depth far past the arguments (near the 32-bit limit, where doubling it would overflow)
// is refused like any other path longer than its statement.
TEST_F(SaveGameTest, AHugePathDepthRefusesTheSave) {
    QTask* ptRoot = NewRoot(Level_GetLevelType());
    NewDoor(ptRoot, 12);
    for (const char* zDepth : {"1073741824", "2147483647", "1"}) {
        ScratchFolder::Put("save.qsc", std::string("DefineTaskState(12, \"Door\", ") + zDepth + ", \"Knob\", 0);\n");
        EXPECT_FALSE(Serialize_DeSerialize("save.qsc", ptRoot)) << zDepth;
        EXPECT_NE(std::string(Serialize_GetLastError()).find("is longer than the statement"), std::string::npos)
            << zDepth;
    }
}

// A reference whose path depth is huge is held to the statement's arguments before anything is
// computed from it, as the statement's own path is.
TEST_F(SaveGameTest, AHugeReferenceDepthRefusesTheSave) {
    QTask* ptRoot = NewRoot(Level_GetLevelType());
    Door* ptDoor = AsDoor(NewDoor(ptRoot, 12));
    for (const char* zDepth : {"1073741824", "2147483647"}) {
        ScratchFolder::Put("save.qsc", std::string("DefineTaskState(12, \"Door\", 0, 12, 2, 1, 2, 0x01020304, 0x05, "
                                                   "0x06, 12, \"Door\", ") +
                                           zDepth + ", 0);\n");
        EXPECT_FALSE(Serialize_DeSerialize("save.qsc", ptRoot)) << zDepth;
        EXPECT_EQ(ptDoor->nCount, 0) << zDepth;
    }
}

// Carry-over mode: a subtree is named from its owner, tasks without a level task id of their own
// too, and is read back into another owner of the type whatever its id; a task of that type
// elsewhere keeps its values.
TEST_F(SaveGameTest, CarryOverNamesTheSubtreeFromItsOwner) {
    QTask* ptRoot = NewRoot(Level_GetLevelType());
    QTask* ptOwner = NewDoor(ptRoot);  // no id: a network player's body
    QTask* ptHandler = NewKnob(ptOwner, 3, eFixed);
    NewKnob(ptHandler, 7, eFixed);
    EXPECT_EQ(Save(ptHandler), "");  // no id anywhere: nothing to name them by
    Serialize_SetCarryOver(ptOwner);
    const std::string zSaved = Save(ptHandler);
    Serialize_SetCarryOver(nullptr);
    EXPECT_EQ(zSaved,
              "DefineTaskState(-1, \"Door\", 2, \"Fixed\", 0, \"Fixed\", 0, -1, 7);\n"
              "DefineTaskState(-1, \"Door\", 1, \"Fixed\", 0, -1, 3);\n");
    QTask* ptOther = NewDoor(ptRoot, 5);
    QTask* ptOtherItem = NewKnob(NewKnob(ptOther, 0, eFixed), 0, eFixed);
    QTask* ptNext = NewDoor(ptRoot, 0);  // the next level's player
    QTask* ptNextHandler = NewKnob(ptNext, 0, eFixed);
    QTask* ptNextItem = NewKnob(ptNextHandler, 0, eFixed);
    Serialize_SetCarryOver(ptNext);
    EXPECT_TRUE(Serialize_DeSerialize("save.qsc", ptNext)) << Serialize_GetLastError();
    Serialize_SetCarryOver(nullptr);
    EXPECT_EQ(AsKnob(ptNextHandler)->nValue, 3);
    EXPECT_EQ(AsKnob(ptNextItem)->nValue, 7);
    EXPECT_EQ(AsKnob(ptOtherItem)->nValue, 0);
}

TEST_F(SaveGameTest, ArraysAreWrittenByWordsAndBytes) {
    uint8 anBytes[6] = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(Write(ParamType_SerializeArray(), anBytes, (void*)(intptr_t)6), "1, 2, 0x01020304, 0x05, 0x06");
    uint8 anOdd[3] = {0xAB, 0, 0xCD};
    EXPECT_EQ(Write(ParamType_SerializeArray(), anOdd, (void*)(intptr_t)3), "0, 3, 0xAB, 0x00, 0xCD");
}

TEST_F(SaveGameTest, ARecordIsWrittenAsItsFields) {
    Door tRecord = {};
    tRecord.nCount = 4;
    tRecord.vSpeed = 0.5f;
    ParamList* ptFields = ParamList_New(2);
    ParamList_Add(ptFields, ParamType_Int32(), "Count", (int32)offsetof(Door, nCount), PARAM_FLAGS_ALL, nullptr);
    ParamList_Add(ptFields, ParamType_Real32(), "Speed", (int32)offsetof(Door, vSpeed), PARAM_FLAGS_ALL, nullptr);
    EXPECT_EQ(Write(ParamType_SerializeStruct(), &tRecord, ptFields), "4, 0.5");
    ParamList_Free(ptFields);
}

TEST_F(SaveGameTest, AStatementLongerThanTheBufferIsWrittenWhole) {
    QTask* ptRoot = NewRoot(Level_GetLevelType());
    Door* ptDoor = AsDoor(NewDoor(ptRoot, 12));
    for (int32 i = 0; i < 5000; i++) AddNote(ptDoor, 100000 + i);
    std::string zSaved = Save(ptRoot);
    EXPECT_GT(zSaved.size(), (size_t)SERIALIZE_BUFFER_SIZE);
    std::string zNotes = Notes(ptDoor);
    while (Node* p = List_RemoveHead(&ptDoor->tNotes)) Mem_Free(p);
    ASSERT_TRUE(Serialize_DeSerialize("save.qsc", ptRoot)) << Serialize_GetLastError();
    EXPECT_EQ(Notes(ptDoor), zNotes);
}
