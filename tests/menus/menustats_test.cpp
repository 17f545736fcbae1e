// The mission statistics screen: the mission shown is set by its native only with one argument,
// a mission without a stored record gets no page, one with a record gets a page that is drawn only
// once the screen's fade is complete, and a refill of the data deletes the page.
#include "widgets_fixture.h"

#include "game/options/config.h"
#include "menus/menustats.h"

namespace {

int g_nPagesMade;
int g_nPageDraws;
uint16 g_ePageType = QTASK_TYPE_UNDEFINED;

void TestPage_Draw(QTask*, void*) { g_nPageDraws++; }

QTask* TestPage_Make(int32 eMode, QTask* ptParent, ConfigMissionStats* ptRecord, ConfigMissionStats*, int32, int32,
                     int32, int32, const char* zFont, const char* zSecondFont) {
    EXPECT_EQ(eMode, 15);
    EXPECT_EQ(ptRecord->anResult[1], 7);
    EXPECT_STREQ(zFont, "LOCAL:common/fonts/font3.fnt");
    EXPECT_STREQ(zSecondFont, "LOCAL:common/fonts/font4.fnt");
    g_nPagesMade++;
    return QTask_New(ptParent, g_ePageType, nullptr, __FILE__, __LINE__);
}

class MenuStatsTest : public WidgetsTest {
protected:
    void SetUp() override {
        WidgetsTest::SetUp();
        Config_RegisterNatives();
        Config_SetDefaults();
        if (!Config_GetActiveProfile()->ptMissionStats) Config_NewProfileMissionStats(Config_GetActiveProfileIndex());
        g_ePageType = QTaskType_New("TestScorePage", (int32)sizeof(QTask), QTask_GetBaseType(), 0, 0);
        QTask_LinkQTaskEventHandler(g_ePageType, Screen_GetDrawEvent(), TestPage_Draw, __FILE__, __LINE__);
        MenuStatsScreen_SetPageMaker(TestPage_Make);
        g_nPagesMade = g_nPageDraws = 0;
    }
    void TearDown() override {
        MenuStatsScreen_SetPageMaker(nullptr);
        WidgetsTest::TearDown();
    }
};

TEST_F(MenuStatsTest, APageForAMissionWithARecordDrawnOnceFadedIn) {
    int32 anResult[10] = {0, 7, 100, 0, 0, 0, 0, 0, 0, 0};
    ASSERT_NE(Config_SetMissionStats(anResult, nullptr), nullptr);
    MenuManager* ptManager =
        OpenScreen("Task_DeclareParameters(\"MenuStatsScreen\", \"Width\", \"Int32\", \"Height\", \"Int32\", \"Font\", "
                   "\"String32\");\n",
                   "Task_New(911, \"MenuStatsScreen\", \"Stats\", 400, 300, \"LOCAL:common/fonts/font4.fnt\")");
    QTask* ptStats = LevelQTaskID_GetTask(911);
    ASSERT_NE(ptStats, nullptr);
    Script_EvaluateInt("MenuStatsScreen_SetActiveMissionID(3, 4)");  // two arguments: nothing
    EXPECT_EQ(Script_EvaluateInt("MenuStatsScreen_GetActiveMissionID()"), 0);
    Script_EvaluateInt("MenuStatsScreen_SetActiveMissionID(5)");
    Tick(ptManager);
    EXPECT_EQ(Script_EvaluateInt("MenuStatsScreen_GetActiveMissionID()"), 5);
    EXPECT_EQ(g_nPagesMade, 0);  // no record of mission 5
    Script_EvaluateInt("MenuStatsScreen_SetActiveMissionID(7)");
    Tick(ptManager);
    EXPECT_EQ(g_nPagesMade, 1);
    ptManager->nFadeLevel = 12;  // half faded in
    QTask_TriggerOptionalQTaskEvent(ptStats, Screen_GetDrawEvent(), nullptr);
    EXPECT_EQ(g_nPageDraws, 0);
    ptManager->nFadeLevel = 16;
    QTask_TriggerOptionalQTaskEvent(ptStats, Screen_GetDrawEvent(), nullptr);
    EXPECT_EQ(g_nPageDraws, 1);
    QTask_TriggerOptionalQTaskEventNoContext(ptStats, MenuWindow_GetInitDataEvent());
    QTask_TriggerOptionalQTaskEvent(ptStats, Screen_GetDrawEvent(), nullptr);
    EXPECT_EQ(g_nPageDraws, 1);  // the page went with the refill
}

}  // namespace
