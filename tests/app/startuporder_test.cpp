// The game program's registration order as its start-up table runs it: every task type made by a
// row of the engine's hubs or of the game's hub stands on a base type that an earlier row (or the
// same row, before it) made and that still exists under the same name, and every type but the
// root has a base. The rows of the game's hub that are still stubs are listed; only those of the
// work still open may be, so the table below shrinks as that work lands.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/enginehub.h"
#include "app/timer.h"
#include "base/error.h"
#include "game/gamehub.h"
#include "task/qtask.h"
#include "app/app_fixture.h"
#include "zul2/startup.h"

namespace {

// One task type as the start-up made it: the row that was running, and the order of its making.
struct MadeType {
    std::string zName;
    std::string zRow;
    int32 nOrder;
    uint16 eBase;
};

// Every type seen so far by its id (a type gone and another made in its slot is a new entry).
std::map<uint16, MadeType> g_tTypes;
std::vector<MadeType> g_tAll;
std::string g_zRow = "(before any row)";
int32 g_nOrder = 0;

void CollectType(const QTaskTypeInfo* ptInfo, void* pxSeen) {
    auto* ptSeen = static_cast<std::set<uint16>*>(pxSeen);
    ptSeen->insert(ptInfo->eQTaskType);
    auto it = g_tTypes.find(ptInfo->eQTaskType);
    if (it != g_tTypes.end() && it->second.zName == ptInfo->zName) return;
    MadeType t{ptInfo->zName, g_zRow, g_nOrder++, ptInfo->eBaseQTaskType};
    g_tTypes[ptInfo->eQTaskType] = t;
    g_tAll.push_back(t);
}

// The types made since the last look belong to the row that ran then.
void LookAtTypes() {
    std::set<uint16> tSeen;
    QTaskType_Enumerate(CollectType, &tSeen);
    for (auto it = g_tTypes.begin(); it != g_tTypes.end();) it = tSeen.count(it->first) ? std::next(it) : g_tTypes.erase(it);
}

void TraceRow(const char* zEvent) {
    LookAtTypes();
    if (zEvent[0] == '+') g_zRow = zEvent + 1;
}

void CollectRow(const char*, const char* zRow, void* pxRows) {
    static_cast<std::vector<std::string>*>(pxRows)->push_back(zRow);
}

int64 g_nNow;

class StartupOrder : public ::testing::Test {
protected:
    void SetUp() override {
        g_nNow = 1000;
        App_SetSleepFunction([](uint32 nMilliseconds) { g_nNow += nMilliseconds; });
        Timer_SetClock([]() -> int64 { return g_nNow; });
        g_tTypes.clear();
        g_tAll.clear();
        g_zRow = "(before any row)";
        g_nOrder = 0;
    }
    void TearDown() override {
        EngineHub_SetTrace(nullptr);
        Timer_SetClock(nullptr);
        App_SetSleepFunction(nullptr);
        Error_ClearHandlers();
    }
    ScopedWorkFolder tFolder;
};

TEST_F(StartupOrder, EveryTypeStandsOnABaseMadeBeforeIt) {
    EngineHub_SetTrace(TraceRow);
    StartProgram("");
    LookAtTypes();
    EngineHub_SetTrace(nullptr);
    ASSERT_GT(g_tAll.size(), 300u) << "the whole registration ran";
    // A row that looks its base up by name before that base's row ran gets no base.
    int32 nRoots = 0;
    for (const auto& [eType, t] : g_tTypes) {
        if (t.eBase == QTASK_TYPE_UNDEFINED) {
            nRoots++;
            EXPECT_EQ(t.zName, "QTask") << "\"" << t.zName << "\" (row " << t.zRow << ") has no base type";
            continue;
        }
        auto itBase = g_tTypes.find(t.eBase);
        ASSERT_NE(itBase, g_tTypes.end()) << "\"" << t.zName << "\" (row " << t.zRow << ") stands on a type that is gone";
        // The base in that slot now is the one the type was made on: made before it.
        EXPECT_LT(itBase->second.nOrder, t.nOrder)
            << "\"" << t.zName << "\" (row " << t.zRow << ") stands on \"" << itBase->second.zName << "\" (row "
            << itBase->second.zRow << "), made after it in the same slot";
        EXPECT_STREQ(QTaskType_GetName(t.eBase), itBase->second.zName.c_str());
    }
    EXPECT_EQ(nRoots, 1);
    App_Shutdown();
    EXPECT_EQ(QTask_GetNumberOfQTasks(), 0);
}

TEST_F(StartupOrder, NoRowOfTheGamesHubIsStillAStub) {
    std::vector<std::string> tRows;
    EngineHub_EnumerateNotBuilt(Startup_tGameHub.aptBlocks, GAMEHUB_BLOCKS, CollectRow, &tRows);
    for (const std::string& z : tRows) ADD_FAILURE() << z << " is a stub row of the game's hub: build it";
}

}  // namespace
