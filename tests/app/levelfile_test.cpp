// A level object file of a few dozen objects (tests/fixtures/level/objects.qsc: three containers of
// tag items) loaded, changed and saved, the result compared with objects_changed.qsc. To try the
// format by hand: ZUL_LEVEL_IN names another file to load (of containers and tag items), and
// ZUL_LEVEL_OUT a path where the re-saved file is written; the comparison is then left out.
#include <cstdlib>
#include <filesystem>

#include "app/leveldata_fixture.h"

using LevelFileTest = LevelDataTest;

TEST_F(LevelFileTest, AFileOfAFewDozenObjectsIsLoadedChangedAndSaved) {
    const char* zIn = getenv("ZUL_LEVEL_IN");
    const char* zOut = getenv("ZUL_LEVEL_OUT");
    std::string zSource = zIn && *zIn ? std::string(zIn) : std::string(ZUL_FIXTURES "/level/objects.qsc");
    std::filesystem::copy_file(std::filesystem::absolute(zSource), "objects.qsc");
    TaskFiles_LinkAllowSaveAll(Level_GetStaticType());
    QTask* ptLevel = NewRoot(Level_GetLevelType());
    ASSERT_TRUE(Level_RunScript("objects.qsc", ptLevel, 0)) << Level_GetLastError();
    // Every count grows by 1000, the first container loses its last switch, the last gets a note.
    for (QTask* ptStatic = QTask_GetFirstChild(ptLevel); ptStatic; ptStatic = QTask_GetNextSibling(ptStatic)) {
        for (QTask* ptItem = QTask_GetFirstChild(ptStatic); ptItem; ptItem = QTask_GetNextSibling(ptItem)) {
            TagItem* ptTag = (TagItem*)ptItem;
            if (ptTag->eValueType == ParamType_Int32()) ptTag->uValue.nValue += 1000;
        }
    }
    if (TagItem* ptOpen = TagItem_Find(QTask_GetFirstChild(ptLevel), "Open7")) QTask_Delete(&ptOpen->tQTask);
    TagItem_CreateString16("Note", QTask_GetLastChild(ptLevel), "changed \"by\" hand");
    ASSERT_TRUE(ObjectFile_Save("LOCAL:saved/objects.qsc.out", ptLevel, 0, 0) ||
                (std::filesystem::create_directory("saved") &&
                 ObjectFile_Save("LOCAL:saved/objects.qsc.out", ptLevel, 0, 0)))
        << ObjectFile_GetLastError();
    std::string zSaved = ScratchFolder::Get("saved/objects.qsc.out");
    if (zOut && *zOut) ScratchFolder::Put(zOut, zSaved);
    if (zIn && *zIn) return;
    EXPECT_EQ(zSaved, ScratchFolder::Get(ZUL_FIXTURES "/level/objects_changed.qsc"));
    // The saved file loads again into the changed tree.
    QTask* ptCopy = NewRoot(Level_GetLevelType());
    LevelQTaskID_ClearAll();
    ASSERT_TRUE(Level_RunScript("saved/objects.qsc.out", ptCopy, 0)) << Level_GetLastError();
    EXPECT_EQ(Format(ptCopy), zSaved);
}

// Compiled scripts switched off while the program-only switch stays on (the game turns it on at
// its start): the level's objects file is read as text and refused. The load makes no task and
// says why, naming the file, where a missing file leaves no reason; with both switched off the
// same file loads.
TEST_F(LevelFileTest, AnObjectsFileRefusedAsSourceSaysWhyAndMakesNothing) {
    std::filesystem::create_directory("lvl");
    ScratchFolder::Put("lvl/objects.qsc", "Task_New(3, \"Door\", \"\");\n");
    QTask* ptLevel = NewRoot(Level_GetLevelType());
    AppContext_SetQVMOnly(1);
    Level_LoadObjects("lvl", 30);
    EXPECT_EQ(QTask_GetFirstChild(ptLevel), nullptr);
    const std::string zWhy = Level_GetLastError();
    EXPECT_NE(zWhy.find("lvl/objects.qsc\" is source text and compiled scripts are switched off"), std::string::npos)
        << zWhy;
    Level_LoadObjects("nowhere", 30);
    EXPECT_STREQ(Level_GetLastError(), "");
    AppContext_SetQVMOnly(0);
    Level_LoadObjects("lvl", 30);
    EXPECT_STREQ(Level_GetLastError(), "");
    EXPECT_NE(QTask_GetFirstChild(ptLevel), nullptr);
}
