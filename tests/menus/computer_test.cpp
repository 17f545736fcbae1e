// The map computer task: it opens the asked page (the objectives otherwise), one replaces the one
// before, and closing it (or deleting its carrier) takes the menu away; the player's computer keys
// reach it through his hands' slots.
#include "computer_fixture.h"

#include "base/qreference.h"
#include "gameplay/humans/player/states/humanplayeraction.h"
#include "menus/computer/computer.h"
#include "menus/computer/computerpages.h"

namespace {

class ComputerTaskTest : public ComputerTest {
protected:
    void SetUp() override {
        ComputerTest::SetUp();
        Computer_RegisterTaskType();
        ptCarrier = QTask_New(ptRoot, QTask_GetBaseType(), nullptr, __FILE__, __LINE__);
    }
    void TearDown() override {
        Computer_SetPage(0);
        Computer_UnregisterTaskType();
        ComputerTest::TearDown();
    }
    static int32 PageType(void) {
        ComputerMenu* m = ComputerMenu_Get();
        QTask* ptPage = m ? QTask_GetFirstChild(&m->tQTask) : nullptr;
        return ptPage ? QTask_GetType(ptPage) : -1;
    }
    QTask* ptCarrier = nullptr;
};

}  // namespace

TEST_F(ComputerTaskTest, ItOpensTheAskedPageAndTheObjectivesOtherwise) {
    const struct {
        int32 nPage;
        uint16 (*pfType)(void);
    } atCases[] = {
        {0, ComputerObjectives_GetTaskType},   {COMPUTER_PAGE_MAP, ComputerObjectives_GetTaskType},
        {COMPUTER_PAGE_LOG, ComputerLog_GetTaskType}, {COMPUTER_PAGE_HQ, ComputerSaveMenu_GetTaskType},
        {7, ComputerObjectives_GetTaskType},
    };
    for (const auto& c : atCases) {
        SCOPED_TRACE(c.nPage);
        Computer_SetPage(c.nPage);
        QTask* ptComputer = Computer_New(ptCarrier);
        EXPECT_EQ(Computer_Get(), ptComputer);
        ASSERT_NE(ComputerMenu_Get(), nullptr);
        EXPECT_EQ(PageType(), c.pfType());
        Computer_Close();
        EXPECT_EQ(Computer_Get(), nullptr);
        EXPECT_EQ(ComputerMenu_Get(), nullptr);
    }
}

TEST_F(ComputerTaskTest, ASecondComputerReplacesTheFirstAndTheCarrierTakesItAlong) {
    QTask* ptFirst = Computer_New(ptCarrier);
    QTaskRef* ptRef = QTaskRef_New(ptFirst, __FILE__, __LINE__);
    QTask* ptSecond = Computer_New(ptCarrier);
    EXPECT_EQ(QReference_GetObjectOrNull(ptRef), nullptr);
    EXPECT_EQ(Computer_Get(), ptSecond);
    EXPECT_NE(ComputerMenu_Get(), nullptr);
    QReference_Delete(ptRef, &QTask_tQTaskRefMemPool);
    QTask_Delete(ptCarrier);
    ptCarrier = nullptr;
    EXPECT_EQ(Computer_Get(), nullptr);
    EXPECT_EQ(ComputerMenu_Get(), nullptr);
}

// The player's computer keys reach the computer through the slots its registration gives his
// hands: the key's page, the computer made as his child on it, a key's page while it is up (1 when
// shown: he puts it away), and putting it away closes computer and menu.
TEST_F(ComputerTaskTest, ThePlayersKeysOpenSwitchAndCloseTheComputerThroughHisHandsSlots) {
    const PlayerHandsSlots* s = PlayerHands_GetSlots();
    ASSERT_NE(s->pfSetComputerPage, nullptr);
    ASSERT_NE(s->pfNewComputer, nullptr);
    ASSERT_NE(s->pfRequestComputerPage, nullptr);
    ASSERT_NE(s->pfCloseComputer, nullptr);
    EXPECT_EQ(s->pfRequestComputerPage(COMPUTER_PAGE_LOG), 1) << "no computer: the key puts it away";
    s->pfSetComputerPage(COMPUTER_PAGE_LOG);
    s->pfNewComputer(ptCarrier);
    ASSERT_NE(Computer_Get(), nullptr);
    EXPECT_EQ(QTask_GetParent(Computer_Get()), ptCarrier);
    EXPECT_EQ(PageType(), ComputerLog_GetTaskType());
    EXPECT_EQ(s->pfRequestComputerPage(COMPUTER_PAGE_LOG), 1) << "the shown page's key";
    EXPECT_EQ(s->pfRequestComputerPage(COMPUTER_PAGE_OBJECTIVES), 0) << "another page's key";
    s->pfCloseComputer();
    EXPECT_EQ(Computer_Get(), nullptr);
    EXPECT_EQ(ComputerMenu_Get(), nullptr);
    s->pfCloseComputer();  // nothing up: nothing happens
    Computer_UnregisterTaskType();
    EXPECT_EQ(PlayerHands_GetSlots()->pfNewComputer, nullptr) << "the slots go with the type";
    Computer_RegisterTaskType();
}
