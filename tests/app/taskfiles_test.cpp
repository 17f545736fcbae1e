/*
 * Writes trees of tasks as script text, runs such text to build trees again, and checks that both
 * directions agree. Format and ObjectFile_Save turn the tasks under a root into
 * Task_DeclareParameters and Task_New lines; RunLevelText and Level_RunScript make tasks from such
 * lines under the root they are given. The table of task ids is shared by the trees of a test, so
 * a copy loaded beside its original takes the ids over. Further tests cover saves that fail, where
 * the old file has to survive, and the level's clock and current containers.
 */
#include <cstring>
#include <filesystem>

#include "app/leveldata_fixture.h"
#include "base/appcontext.h"
#include "support/file_size_limit.h"
#include "support/two_writers.h"

using ObjectFileTest = LevelDataTest;

TEST_F(ObjectFileTest, SavedBytesFollowTheWrittenForm) {
    QTask* ptRoot = NewRoot(Level_GetLevelType());
    QTask* ptStatic = QTask_New(ptRoot, Level_GetStaticType(), nullptr, __FILE__, __LINE__);
    TaskFiles_LinkAllowSaveAll(Level_GetStaticType());
    LevelQTaskID_Set(12, ptStatic);
    TagItem_CreateInt32("Count", ptStatic, 3);
    // Format with one argument leaves the root out, so the text begins with its child. The tag
    // item has no id and is written with -1. The declaration ends in a bare \n, the task lines in
    // \r\n; the comparison is byte for byte.
    EXPECT_EQ(Format(ptRoot),
              "Task_DeclareParameters(\"TagItemInt32\", \"Name\", \"String256\", \"Value\", \"Int32\");\n"
              "Task_New(12, \"Static\", \"\",\r\n"
              "  Task_New(-1, \"TagItemInt32\", \"\", \"Count\", 3));\r\n");
}

TEST_F(ObjectFileTest, LabelsMatchInAnyOrderAndUnknownLabelsAreSkipped) {
    QTask* ptRoot = NewRoot(Level_GetLevelType());
    // Values are dealt out by the declaration, not by the type's own order: Gone takes 1, 2 and 3,
    // locked takes TRUE, Count 42 and Name 9.5. A label the type doesn't know must still use up
    // its three values, or everything behind it would shift.
    QTask* ptFirst = RunLevelText(
        "Task_DeclareParameters(\"Door\", \"Gone\", \"Real32x3\", \"locked\", \"bool8\", \"Count\", \"Int32\","
        " \"Name\", \"Real32\");\n"
        "Task_New(7, \"Door\", \"whatever\", 1, 2, 3, TRUE, 42, 9.5);\n",
        ptRoot);
    ASSERT_TRUE(ptFirst) << Level_GetLastError();
    Door* ptDoor = AsDoor(ptFirst);
    EXPECT_EQ(ptDoor->isLocked, 1);
    EXPECT_EQ(ptDoor->nCount, 42);
    EXPECT_STREQ(ptDoor->zName, "");  // declared with an incompatible type: skipped
    EXPECT_EQ(LevelQTaskID_GetTask(7), ptFirst);
    EXPECT_EQ(CountChildren(ptFirst), 0);
}

TEST_F(ObjectFileTest, TheLaterTaskWithAnIdTakesItOver) {
    QTask* ptRoot = NewRoot(Level_GetLevelType());
    ASSERT_TRUE(RunLevelText("Task_New(3, \"Door\", \"\");\nTask_New(3, \"Door\", \"\");\n", ptRoot));
    // A repeated id is no error when loading. The second door holds 3 afterwards and the first is
    // left with -1, which shows in the names built from type and id.
    EXPECT_EQ(LevelQTaskID_GetTask(3), QTask_GetLastChild(ptRoot));
    char zName[TASKNAME_SIZE + 1];
    EXPECT_STREQ(Task_GetName(QTask_GetLastChild(ptRoot), zName), "Door_3");
    EXPECT_STREQ(Task_GetName(QTask_GetFirstChild(ptRoot), zName), "Door_-1");
}

TEST_F(ObjectFileTest, SavingAndLoadingGiveTheSameTree) {
    QTask* ptRoot = NewRoot(Level_GetLevelType());
    for (int32 i = 0; i < 30; i++) {
        // Doors 0, 3, 6 and so on go without an id, so the file mixes both kinds.
        QTask* ptDoor = NewDoor(ptRoot, i % 3 ? i : -1);
        AsDoor(ptDoor)->nCount = i * 7;
        // Sevenths have no exact decimal form, so the text needs enough digits to give back the
        // same float.
        AsDoor(ptDoor)->vSpeed = (float)i / 7.0f;
        snprintf(AsDoor(ptDoor)->zText, 256, "door %d with a \"quote\" and  two blanks", i);
        if (i % 4 == 0) TagItem_CreateString16("Tag", ptDoor, "t");
        // Every fifth door gets a door of its own; these six are grandchildren of the root and
        // don't count among the 30 children checked below.
        if (i % 5 == 0) NewDoor(ptDoor);
    }
    std::filesystem::create_directory("level");
    ASSERT_TRUE(ObjectFile_Save("LOCAL:level/objects.qsc", ptRoot, 0, 0)) << ObjectFile_GetLastError();
    // The path without LOCAL: reaches the same file.
    std::string zFirst = ScratchFolder::Get("level/objects.qsc");
    QTask* ptCopy = NewRoot(Level_GetLevelType());
    ASSERT_TRUE(Level_RunScript("level/objects.qsc", ptCopy, 0)) << Level_GetLastError();
    // The copy is saved over the first file, so the comparison below is between the bytes of the
    // original tree and those of the loaded one.
    ASSERT_TRUE(ObjectFile_Save("LOCAL:level/objects.qsc", ptCopy, 0, 0));
    EXPECT_EQ(ScratchFolder::Get("level/objects.qsc"), zFirst);
    EXPECT_EQ(CountChildren(ptCopy), 30);
    EXPECT_STREQ(AsDoor(QTask_GetLastChild(ptCopy))->zText, "door 29 with a \"quote\" and  two blanks");
    // The folder holds the target alone: neither save left a temporary file behind.
    EXPECT_EQ(ScratchFolder::Names("level"), std::vector<std::string>{"objects.qsc"});
}

TEST_F(ObjectFileTest, PermissionsDecideWhatIsWritten) {
    QTask* ptRoot = NewRoot(eDoor);
    NewDoor(ptRoot);
    QTask_New(ptRoot, eDoorNoSave, nullptr, __FILE__, __LINE__);
    // This permission covers the root, which is a door itself, but not what hangs below it.
    TaskFiles_LinkAllowSaveNoChildren(eDoor);
    // The second argument 1 has the root written too.
    std::string z = Format(ptRoot, 1);
    // Equal first and last positions mean that the text does not occur twice.
    EXPECT_EQ(z.find("Task_New("), z.rfind("Task_New("));  // the root alone
    EXPECT_NE(z.find("Task_DeclareParameters(\"Lamp\""), std::string::npos);  // declared, not written
}

TEST_F(ObjectFileTest, LongLinesAreBrokenBehindTheWordThatReaches255) {
    std::string zLine;
    // 300 words of one letter with 299 blanks between them: 599 characters.
    for (int i = 0; i < 300; i++) zLine += i ? " x" : "x";
    std::vector<char> acOut(4096);
    // The last argument is the indentation of the continued rows, four blanks here.
    ObjectFile_Reflow(acOut.data(), (int32)acOut.size(), zLine.c_str(), 4);
    std::string zOut(acOut.data());
    std::string zRow(255, 'x');
    // An x on each even position and a blank on each odd one: 128 words in 255 characters.
    for (size_t i = 1; i < zRow.size(); i += 2) zRow[i] = ' ';
    // Each break replaces one blank, so 599 - 2 * 255 - 2 = 87 characters are left for the last
    // row.
    std::string zLast = zRow.substr(0, 87);
    EXPECT_EQ(zOut, zRow + "\r\n    " + zRow + "\r\n    " + zLast);
    // Runs of blanks shrink to one outside quotes; inside them they belong to the value and stay.
    ObjectFile_Reflow(acOut.data(), (int32)acOut.size(), "a  \"b  c\"   d", 0);
    EXPECT_STREQ(acOut.data(), "a \"b  c\" d");
}

TEST_F(ObjectFileTest, ADamagedFileLeavesTheTreeAsItWas) {
    QTask* ptRoot = NewRoot(Level_GetLevelType());
    NewDoor(ptRoot, 1);
    // Each file fails at another point: an unknown type after two good tasks, one value too few
    // (Count takes 1, which leaves a single value for the three of an RGB), a nested task where
    // the value of Count should be, and an id above 4095, the highest that LevelQTaskID_Assign
    // hands out in the test further down.
    const char* azFile[] = {
        "Task_New(5, \"Door\", \"\", Task_New(6, \"Door\", \"\"));\nTask_New(9, \"Nothing\", \"\");\n",
        "Task_DeclareParameters(\"Door\", \"Count\", \"Int32\", \"Colour\", \"RGB\");\nTask_New(5, \"Door\", \"\", 1, 2);\n",
        "Task_DeclareParameters(\"Door\", \"Count\", \"Int32\");\nTask_New(5, \"Door\", \"\", Task_New(6, \"Door\", \"\"));\n",
        "Task_New(5000, \"Door\", \"\");\n",
    };
    for (const char* zFile : azFile) {
        EXPECT_EQ(RunLevelText(zFile, ptRoot), nullptr) << zFile;
        // Comparing pointers is enough here, as zFile is a copy of the array's element.
        if (zFile == azFile[1]) {
            EXPECT_EQ(std::string(Level_GetLastError()), "Too few parameters in line 2 of file 'level.qsc'");
        }
        EXPECT_NE(std::string(Level_GetLastError()), "") << zFile;
        // Only the door made before the loop may remain: tasks that the file had already made are
        // removed again when a later line fails.
        EXPECT_EQ(CountChildren(ptRoot), 1) << zFile;
        EXPECT_EQ(LevelQTaskID_GetTask(5), nullptr);
        // The id must be released along with its task, or loading a corrected file would find it
        // taken.
        EXPECT_FALSE(LevelQTaskID_IsInUse(5));
    }
    // The last file of the loop was the one with id 5000, so its message is still the current one.
    EXPECT_NE(std::string(Level_GetLastError()).find("5000"), std::string::npos);
    std::string zDeep;
    // 40 levels, well over the limit of 32 that the message names.
    for (int i = 0; i < 40; i++) zDeep += "Task_New(-1, \"Door\", \"\", ";
    zDeep += std::string(40, ')') + ";\n";
    EXPECT_EQ(RunLevelText(zDeep, ptRoot), nullptr);
    EXPECT_NE(std::string(Level_GetLastError()).find("nested deeper than 32"), std::string::npos);
    EXPECT_EQ(CountChildren(ptRoot), 1);
}

// A full disk: the old file is kept, no temporary file is left, and the message names the
// temporary file that could not be written.
TEST_F(ObjectFileTest, ASaveThatCannotBeWrittenKeepsTheOldFile) {
    QTask* ptRoot = NewRoot(Level_GetLevelType());
    NewDoor(ptRoot);
    std::filesystem::create_directory("save");
    ScratchFolder::Put("save/old.qsc", "old");
    {
        // With files limited to 8 bytes the object text cannot be written out. The block ends the
        // limit before the results are read.
        FileSizeLimit tFull(8);
        EXPECT_FALSE(ObjectFile_Save("save/old.qsc", ptRoot, 0, 0));
    }
    std::string zError = ObjectFile_GetLastError();
    // rfind with position 0 tests for a prefix. The temporary name is the target's name, the
    // process id, a further part that is not checked, and .tmp.
    EXPECT_EQ(zError.rfind("Failed to write to temporary file: 'save/old.qsc." + std::to_string(getpid()) + ".", 0), 0u)
        << zError;
    EXPECT_NE(zError.find(".tmp'. \nObject file 'save/old.qsc' not saved."), std::string::npos) << zError;
    EXPECT_EQ(ScratchFolder::Get("save/old.qsc"), "old");
    EXPECT_EQ(ScratchFolder::Names("save"), std::vector<std::string>{"old.qsc"});
}

// A folder where the file should be: the complete new contents stay in a file of their own beside
// the target (not at the device's root), and the message names both.
TEST_F(ObjectFileTest, ASaveThatCannotReplaceItsTargetKeepsTheNewContentsBesideIt) {
    QTask* ptRoot = NewRoot(Level_GetLevelType());
    NewDoor(ptRoot);
    std::filesystem::create_directories("save/objects.qsc");
    // The same tree saved under a free name gives the bytes that the backup file is compared with.
    ASSERT_TRUE(ObjectFile_Save("save/copy.qsc", ptRoot, 0, 0));
    EXPECT_FALSE(ObjectFile_Save("save/objects.qsc", ptRoot, 0, 0));
    std::string zError = ObjectFile_GetLastError();
    const std::string zStart = "Failed to write to file 'save/objects.qsc'\nSaved to backup file: '";
    ASSERT_EQ(zError.rfind(zStart, 0), 0u) << zError;
    ASSERT_EQ(zError.back(), '\'');
    // Cuts the backup's name out of the message: what stands between the fixed beginning and the
    // closing quote.
    std::string zBackup = zError.substr(zStart.size(), zError.size() - zStart.size() - 1);
    // The backup's path starts with the full path of the target, which puts it in the same folder.
    EXPECT_EQ(zBackup.rfind("save/objects.qsc.", 0), 0u) << zBackup;
    EXPECT_EQ(ScratchFolder::Get(zBackup), ScratchFolder::Get("save/copy.qsc"));
    EXPECT_TRUE(std::filesystem::is_directory("save/objects.qsc"));
}

// Writers saving one file at once, in one program or in two, and a temporary file an old
// version left under the fixed name: every save succeeds, the file holds one whole version, and
// no temporary file of theirs is left.
TEST_F(ObjectFileTest, SavesOfOneFileAtOnceLeaveOneWholeVersion) {
    const std::string azVersion[2] = {"first version\r\n", std::string(5000, 'x') + "\r\n"};
    // A folder occupies the fixed name t.qsc.tmp, so a save that used this name for its temporary
    // file could not open it.
    std::filesystem::create_directories("save/t.qsc.tmp");
    char zTemp[TEMPFILE_NAME_SIZE];
    // The first writer's temporary file stays open while a second save runs from start to end.
    // Both need names of their own, or the second would overwrite what the first has written.
    File* ptFirst = TaskFiles_OpenTemp("save/t.qsc", zTemp);
    ASSERT_NE(ptFirst, nullptr);
    ASSERT_TRUE(File_Write(ptFirst, azVersion[0].data(), (int32)azVersion[0].size()));
    EXPECT_TRUE(TaskFiles_WriteWhole("save/t.qsc", azVersion[1].data(), (int32)azVersion[1].size()));
    EXPECT_EQ(ScratchFolder::Get("save/t.qsc"), azVersion[1]);
    // The commit that comes last decides the contents, so the first version replaces the second
    // although it was begun earlier.
    EXPECT_TRUE(TaskFiles_CommitTemp(ptFirst, zTemp, "save/t.qsc", 1));
    EXPECT_EQ(ScratchFolder::Get("save/t.qsc"), azVersion[0]);

    EXPECT_TRUE(TwoWritersSaveAtOnce(
        [&](int nWriter) {
            const std::string& zText = azVersion[nWriter];
            return TaskFiles_WriteWhole("save/t.qsc", zText.data(), (int32)zText.size()) == 1;
        },
        200));
    std::string zSaved = ScratchFolder::Get("save/t.qsc");
    // Which writer finishes last is left open, so either version passes. They are 15 and 5002
    // bytes long, so a mixed or cut file matches neither.
    EXPECT_TRUE(zSaved == azVersion[0] || zSaved == azVersion[1]) << zSaved.size();
    // The t.qsc.tmp still there is the folder made at the start.
    EXPECT_EQ(ScratchFolder::Names("save"), (std::vector<std::string>{"t.qsc", "t.qsc.tmp"}));
}

TEST_F(ObjectFileTest, TagItemsReportToTheirOwnerAfterTheFile) {
    QTask* ptRoot = NewRoot(Level_GetLevelType());
    QTask* ptDoor = NewDoor(ptRoot, 4);
    TagItem_CreateInt32("Count", ptDoor, 3);
    std::string zText = Format(ptRoot);
    // Clears what building the first tree may have logged, so the log below holds the reports of
    // the load alone.
    LevelLog().clear();
    QTask* ptCopy = NewRoot(Level_GetLevelType());
    // The first door is still alive and holds id 4; the table is emptied before the text brings
    // the same id again.
    LevelQTaskID_ClearAll();
    ASSERT_TRUE(RunLevelText(zText, ptCopy));
    EXPECT_EQ(LevelLog(), std::vector<std::string>{"UpdateTagItem:Count"});
    TagItem* ptItem = TagItem_Find(QTask_GetFirstChild(ptCopy), "Count");
    ASSERT_TRUE(ptItem);
    EXPECT_EQ(ptItem->uValue.nValue, 3);
    // Labels of tag items are compared with case, unlike those of ParamList_Find.
    EXPECT_EQ(TagItem_Find(QTask_GetFirstChild(ptCopy), "count"), nullptr);
}

TEST_F(ObjectFileTest, AssignedIdsComeFromRangesOrFromTheTop) {
    QTask* ptRoot = NewRoot(Level_GetLevelType());
    // The upper bound is exclusive and ids are given from the top down: the two lamps get 199 and
    // 198. The door's type has no range, so its search starts at 4095.
    LevelQTaskID_AddRange(eDoorNoSave, 100, 200);
    QTask* ptLamp1 = QTask_New(ptRoot, eDoorNoSave, nullptr, __FILE__, __LINE__);
    QTask* ptLamp2 = QTask_New(ptRoot, eDoorNoSave, nullptr, __FILE__, __LINE__);
    QTask* ptDoor = NewDoor(ptRoot);
    LevelQTaskID_Assign(ptLamp1);
    LevelQTaskID_Assign(ptLamp2);
    LevelQTaskID_Assign(ptDoor);
    EXPECT_EQ(LevelQTaskID_Find(ptLamp1), 199);
    EXPECT_EQ(LevelQTaskID_Find(ptLamp2), 198);
    EXPECT_EQ(LevelQTaskID_Find(ptDoor), 4095);
    // A task that holds an id in use keeps it.
    LevelQTaskID_Set(9, ptDoor);
    EXPECT_EQ(LevelQTaskID_Find(ptDoor), 4095);
    EXPECT_EQ(LevelQTaskID_GetTask(9), nullptr);
}

TEST_F(ObjectFileTest, TheIdOfADeletedTaskIsFreeAgain) {
    QTask* ptRoot = NewRoot(Level_GetLevelType());
    for (int32 i = 0; i < 8; i++) NewDoor(ptRoot, i);
    QTask_Delete(LevelQTaskID_GetTask(7));
    EXPECT_EQ(LevelQTaskID_GetTask(7), nullptr);
    // Ids 0 to 6 are still in use, so the search from below arrives at the freed 7.
    EXPECT_EQ(LevelQTaskID_FindFree(), 7);
    QTask* ptDoor = NewDoor(ptRoot);
    LevelQTaskID_Set(7, ptDoor);
    EXPECT_EQ(LevelQTaskID_GetTask(7), ptDoor);
    // Taking over an id is for loading; setting one that a living task holds is a fatal error,
    // which the test sees as an ErrorExit exception.
    EXPECT_THROW(LevelQTaskID_Set(7, NewDoor(ptRoot)), ErrorExit);
    EXPECT_NE(ErrorCapture::Fatal().back().find("LevelQTaskID 7 already defined"), std::string::npos);
}

TEST_F(ObjectFileTest, ContainersBecomeCurrentAndTheLevelKeepsTime) {
    QTask* ptLevel = NewRoot(Level_GetLevelType());
    QTask* ptStatic1 = QTask_New(ptLevel, Level_GetStaticType(), nullptr, __FILE__, __LINE__);
    QTask* ptStatic2 = QTask_New(ptLevel, Level_GetStaticType(), nullptr, __FILE__, __LINE__);
    QTask* ptDynamic = QTask_New(ptLevel, Level_GetDynamicType(), nullptr, __FILE__, __LINE__);
    // The first container of its kind becomes current, and a second one does not displace it.
    EXPECT_EQ(Level_GetCurrentStatic(), ptStatic1);
    EXPECT_EQ(Level_GetCurrentDynamic(), ptDynamic);
    // Deleting a static container clears the current one even though ptStatic2 wasn't it. The next
    // one made then becomes current, while ptStatic1 still exists.
    QTask_Delete(ptStatic2);
    EXPECT_EQ(Level_GetCurrentStatic(), nullptr);
    QTask* ptStatic3 = QTask_New(ptLevel, Level_GetStaticType(), nullptr, __FILE__, __LINE__);
    EXPECT_EQ(Level_GetCurrentStatic(), ptStatic3);
    // 30 ticks a second make 1000 / 30 = 33 ms a tick in whole numbers, so two run events bring
    // the time to 66 and not 67.
    Level_ResetClock(30);
    QTask_TriggerQTaskEventNoContext(ptLevel, QTASK_EVENT_RUN);
    QTask_TriggerQTaskEventNoContext(ptLevel, QTASK_EVENT_RUN);
    EXPECT_EQ(Level_GetTicks(), 2);
    EXPECT_EQ(Level_GetTime(), 66);
    std::filesystem::create_directory("objs");
    ScratchFolder::Put("objs/objects.qsc", "Task_New(2, \"Door\", \"\");\n");
    // Loading sets the clock anew: 10 ticks a second are 100 ms each, and the two ticks counted so
    // far are gone.
    Level_LoadObjects("objs", 10);
    // Two static containers, the dynamic one and the loaded door.
    EXPECT_EQ(CountChildren(ptLevel), 4);
    EXPECT_EQ(LevelQTaskID_GetTask(2), QTask_GetLastChild(ptLevel));
    EXPECT_EQ(Level_GetMsPerTick(), 100);
    EXPECT_EQ(Level_GetTicks(), 0);
}

TEST_F(ObjectFileTest, ACompiledFileLoadsTheSameTree) {
    QTask* ptRoot = NewRoot(Level_GetLevelType());
    for (int32 i = 0; i < 5; i++) {
        Door* ptDoor = AsDoor(NewDoor(ptRoot, i));
        // Reals that six decimals hold: the script compiler writes its constants so.
        ptDoor->avPosition[0] = 0.25 * i;
        snprintf(ptDoor->zName, sizeof(ptDoor->zName), "d%d", i);
        // Powers of two down to 1/16 = 0.0625 fit in six decimals; the sevenths used for the text
        // file would not.
        TagItem_CreateReal32("Speed", &ptDoor->tQTask, 1.0f / (float)(1 << i));
    }
    // While this is on, saving the script also writes objects.qvm beside it.
    AppContext_SetUseCompiledScripts(1);
    ASSERT_TRUE(ObjectFile_Save("objects.qsc", ptRoot, 0, 0));
    EXPECT_TRUE(std::filesystem::exists("objects.qvm"));
    QTask* ptCopy = NewRoot(Level_GetLevelType());
    QTask* ptFirst = Level_RunScript("objects.qsc", ptCopy, 0);
    // Switched off ahead of the ASSERT, which would leave the test at once on failure and skip
    // this line.
    AppContext_SetUseCompiledScripts(0);
    ASSERT_TRUE(ptFirst) << Level_GetLastError();
    EXPECT_EQ(Format(ptCopy), ScratchFolder::Get("objects.qsc"));
}

TEST_F(ObjectFileTest, ATaskWhoseLineDoesNotFitIsNotSavedCut) {
    QTask* ptRoot = NewRoot(Level_GetLevelType());
    Door* ptDoor = AsDoor(NewDoor(ptRoot));
    ptDoor->zLabel = (char*)Mem_Alloc(TASKFILES_LINE_SIZE + 1, 1, __FILE__, __LINE__);
    // The label alone fills a whole line, so with its quotes and the Task_New around it the task
    // cannot fit.
    memset(ptDoor->zLabel, 'x', TASKFILES_LINE_SIZE);
    ptDoor->zLabel[TASKFILES_LINE_SIZE] = 0;
    ScratchFolder::Put("big.qsc", "old");
    EXPECT_FALSE(ObjectFile_Save("big.qsc", ptRoot, 0, 0));
    EXPECT_NE(std::string(ObjectFile_GetLastError()).find("longer than 262144 bytes"), std::string::npos);
    // The save is refused as a whole, and the target keeps its old contents.
    EXPECT_EQ(ScratchFolder::Get("big.qsc"), "old");
}
