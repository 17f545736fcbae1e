// The demo mission loads to the task tree it has always loaded to: started as the game ships (its
// scripts compiled) in virtual time, the level's tasks, their names, level ids and every parameter
// value, written as text, are the checked-in dump (tests/fixtures/demotree.txt; rewritten with
// ZUL_WRITE_FIXTURES=1 when the level's content changes on purpose).
#include "demolevel_fixture.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "app/levelqtaskid.h"
#include "app/taskparams.h"
#include "app/timer.h"

namespace {

int64 g_nVirtualNow;

// The level's tree as text: one line per task (depth, type, name, level id), then one line per
// parameter of its list as the object file writer writes it.
void DumpTask(QTask* ptQTask, int32 nDepth, std::string* pzOut) {
    char zName[TASKNAME_SIZE + 1];
    *pzOut += std::string((size_t)nDepth * 2, ' ') + QTaskType_GetName(QTask_GetType(ptQTask)) + " \"" +
              Task_GetName(ptQTask, zName) + "\" " + std::to_string(LevelQTaskID_Find(ptQTask)) + "\n";
    ParamList* ptList = nullptr;
    QTask_TriggerOptionalQTaskEvent(ptQTask, TaskParams_GetParameterListEvent(), &ptList);
    static char zValue[1 << 16];
    for (int32 i = 0; ptList && i < ptList->nCount; i++) {
        ParamListEntry* ptEntry = &ptList->ptEntries[i];
        ParamType_Write(ptEntry->eType, (char*)ptQTask + ptEntry->nOffset, ptEntry, 1, zValue, sizeof(zValue));
        *pzOut += std::string((size_t)nDepth * 2 + 2, ' ') + ptEntry->zLabel + " = " + zValue + "\n";
    }
    for (QTask* ptChild = QTask_GetFirstChild(ptQTask); ptChild; ptChild = QTask_GetNextSibling(ptChild))
        DumpTask(ptChild, nDepth + 1, pzOut);
}

class DemoTree : public DemoLevel {
protected:
    void SetUp() override {
        // The clock moves one tick a frame, so that every start runs the same ticks before the dump.
        g_nVirtualNow = 100000;
        Timer_SetClock([] { return g_nVirtualNow; });
        MakeFolder();
    }
    void TearDown() override {
        DemoLevel::TearDown();
        Timer_SetClock(nullptr);
    }
    // Starts the game, runs it until the level is loaded, and returns the level's tree; the game
    // is stopped again.
    std::string LoadAndDump() {
        std::string zTree;
        StartGame("Level1 Window quiet WinInput");
        for (int i = 0; i < 100000 && App_IsRunning() && !IsLevelLoaded(); i++) {
            g_nVirtualNow += 33;
            App_Frame();
        }
        if (IsLevelLoaded()) DumpTask(Game_ptGame->ptLevelTask, 0, &zTree);
        StopGame();
        return zTree;
    }
};

TEST_F(DemoTree, TheDemoMissionLoadsToTheCheckedInTree) {
    const std::string zTree = LoadAndDump();
    ASSERT_FALSE(zTree.empty());
    // The placed objects are there with their values (not a tree left empty).
    EXPECT_NE(zTree.find("EditRigidObj"), std::string::npos);
    EXPECT_NE(zTree.find("Position = "), std::string::npos);
    const std::string zFixture = std::string(ZUL_FIXTURES) + "/demotree.txt";
    if (getenv("ZUL_WRITE_FIXTURES")) std::ofstream(zFixture, std::ios::binary) << zTree;
    std::ifstream tFile(zFixture, std::ios::binary);
    ASSERT_TRUE(tFile) << zFixture << " is missing: run with ZUL_WRITE_FIXTURES=1";
    std::stringstream tText;
    tText << tFile.rdbuf();
    const std::string zExpected = tText.str();
    // Line by line, so that a difference shows where it is.
    std::istringstream tGot(zTree), tWant(zExpected);
    std::string zGot, zWant;
    for (int nLine = 1; std::getline(tWant, zWant); nLine++) {
        ASSERT_TRUE(std::getline(tGot, zGot)) << "the tree ends before line " << nLine << ": " << zWant;
        ASSERT_EQ(zGot, zWant) << "line " << nLine;
    }
    EXPECT_FALSE(std::getline(tGot, zGot)) << "the tree goes on past the dump: " << zGot;
}

// Two starts in the same folder (the second on the programs the first compiled) load the same tree.
TEST_F(DemoTree, ASecondStartLoadsTheSameTree) {
    const std::string zFirst = LoadAndDump();
    ASSERT_FALSE(zFirst.empty());
    EXPECT_EQ(LoadAndDump(), zFirst);
}

}  // namespace
