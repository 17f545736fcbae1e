// The map computer task: it opens the asked page (the objectives otherwise), one replaces the one
// before, and closing it (or deleting its carrier) takes the menu away.
#include "computer_fixture.h"

#include "base/qreference.h"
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
