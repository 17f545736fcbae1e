// The map page over a flat floor: zooming stops at the last level with a noise burst a step, a
// double click on the ground zooms in and glides there, the camera stays 225 m above the ground and
// inside the limit's square under any drag, and a reopened map comes back where it was left.
#include "computer_fixture.h"

#include <cmath>

#include "support/flat_floor.h"
#include "world/world.h"

namespace {

class ComputerMapTest : public ComputerTest {
protected:
    void SetUp() override {
        ComputerTest::SetUp();
        eFloor = FlatFloor_NewType("TestMapFloor");
        ptWorld = World_Create(256);
        ptFloor = reinterpret_cast<FlatFloor*>(QTask_New(ptRoot, eFloor, nullptr, __FILE__, __LINE__));
        DynCubeObj_ResetWorldLinks(&ptFloor->tObj);
        Vector3d tOrigin{0, 0, 0};
        World_AddObject(ptWorld, &ptFloor->tObj, &tOrigin, 1.0e6f, 1);
        ComputerMap_SetWorld(ptWorld);
        ComputerMap_Reset();
        ComputerMap_SetPosition(0.0, 0.0, 1.2e6);  // within the 450 m the probe reaches
    }
    void TearDown() override {
        if (ComputerMenu* m = ComputerMenu_Get()) QTask_Delete(&m->tQTask);
        ComputerMap_SetWorld(nullptr);
        ComputerMapLimit tNone{};
        ComputerMap_SetLimit(&tNone);
        World_RemoveObject(ptWorld, &ptFloor->tObj);
        World_Delete(ptWorld);
        QTask_Delete(reinterpret_cast<QTask*>(ptFloor));
        QTaskType_Delete(eFloor);
        ComputerTest::TearDown();
    }
    static void Click() {
        Input().isLeftHeld = 1;
        Tick();
        Input().isLeftHeld = 0;
        Tick();
    }
    uint16 eFloor = 0;
    World* ptWorld = nullptr;
    FlatFloor* ptFloor = nullptr;
};

}  // namespace

TEST_F(ComputerMapTest, FourZoomInsStopAtTheLastLevelWithABurstEachStep) {
    ComputerMenu_Open(COMPUTER_PAGE_MAP);
    Tick();
    for (int i = 0; i < 4; i++) {
        Input().nPlayerButtons = 0x2000000;
        Tick();
        Input().nPlayerButtons = 0;
        Tick();
    }
    EXPECT_EQ(ComputerMap_GetZoomLevel(), 3);
    EXPECT_EQ(CountSound("mapcomp_03"), 3);
    EXPECT_GT(ComputerMap_Get()->vNoise, 0.8f);
    Input().nMouseButtons = 0x200;  // the wheel down zooms out
    Tick();
    EXPECT_EQ(ComputerMap_GetZoomLevel(), 2);
}

// The test's floor answers the vertical traces of the world's box query: the clicks are at the
// screen's centre, whose ray is straight down.
TEST_F(ComputerMapTest, ADoubleClickOnTheGroundZoomsInAndGlidesThere) {
    ComputerMenu_Open(COMPUTER_PAGE_MAP);
    Tick();
    double x, y, z;
    ComputerMap_GetPosition(&x, &y, &z);
    EXPECT_NEAR(z, COMPUTERMAP_HEIGHT, 1.0);  // 225 m over the floor at 0
    ComputerMap_SetPosition(40960.0, 81920.0, z);
    Click();
    Ticks(3);  // within 13 ticks
    Click();
    EXPECT_EQ(ComputerMap_GetZoomLevel(), 1);
    EXPECT_EQ(CountSound("mapcomp_03"), 1);
    double gx, gy, gz;
    ComputerMap_GetGlideTarget(&gx, &gy, &gz);
    // The point below was the glide target; the map stood on it, so the glide is done at once.
    EXPECT_EQ(gx, 0.0);
    ComputerMap_GetPosition(&x, &y, &z);
    EXPECT_NEAR(x, 40960.0, 1.0);
    EXPECT_NEAR(y, 81920.0, 1.0);
    // Two clicks further apart than 13 ticks do not zoom.
    Click();
    Ticks(20);
    Click();
    EXPECT_EQ(ComputerMap_GetZoomLevel(), 1);
}

TEST_F(ComputerMapTest, TheCameraStaysAboveTheGroundAndInsideTheLimitUnderAnyDrag) {
    ComputerMapLimit tLimit = {1, 40960.0, -20480.0, 150.0 * 4096.0};  // well inside the test floor
    ComputerMap_SetLimit(&tLimit);
    ComputerMenu_Open(COMPUTER_PAGE_MAP);
    Tick();  // the page's first tick settles its tabs (select held then would take the last one)
    uint32 nSeed = 12345u;
    Input().isLeftHeld = 1;
    for (int i = 0; i < 300; i++) {
        nSeed = nSeed * 1103515245u + 12345u;
        Input().vLookX = ((float)(nSeed >> 16 & 0xFFFF) / 65535.0f - 0.5f) * 0.2f;
        Input().vLookY = ((float)(nSeed & 0xFFFF) / 65535.0f - 0.5f) * 0.2f;
        Tick();
        double x, y, z;
        ComputerMap_GetPosition(&x, &y, &z);
        ASSERT_LE(std::fabs(x - tLimit.vCentreX), tLimit.vHalfSize) << i;
        ASSERT_LE(std::fabs(y - tLimit.vCentreY), tLimit.vHalfSize) << i;
        ASSERT_NEAR(z, COMPUTERMAP_HEIGHT, 1.0) << i;
    }
    EXPECT_EQ(ComputerMenu_Get()->isDragging, 1) << ComputerMenu_Get()->vCursorX << "," << ComputerMenu_Get()->vCursorY;
}

TEST_F(ComputerMapTest, AReopenedMapComesBackWhereItWasLeft) {
    ComputerMenu_Open(COMPUTER_PAGE_MAP);
    Input().isCtrlHeld = 1;
    Input().isRightKeyHeld = 1;
    Ticks(10);
    Input() = ComputerMenuInput{};
    double x0, y0, z0;
    ComputerMap_GetPosition(&x0, &y0, &z0);
    EXPECT_GT(x0, 10000.0);
    ComputerMenu_RequestPage(COMPUTER_PAGE_LOG);
    Tick();
    ComputerMap_SetPosition(0.0, 0.0, 0.0);  // elsewhere meanwhile
    ComputerMenu_RequestPage(COMPUTER_PAGE_MAP);
    Tick();
    double x, y, z;
    ComputerMap_GetPosition(&x, &y, &z);
    EXPECT_DOUBLE_EQ(x, x0);
    EXPECT_DOUBLE_EQ(y, y0);
}

// The task to centre on is held weakly: one deleted before the map opens, or before Home is
// pressed, is never read; the map stays where it was.
TEST_F(ComputerMapTest, ACentreTaskDeletedMeanwhileIsNeverRead) {
    QTask* ptTask = QTask_New(ptRoot, QTask_GetBaseType(), nullptr, __FILE__, __LINE__);
    ComputerMap_SetCentreOn(ptTask);
    EXPECT_EQ(ComputerMap_GetCentreOn(), ptTask);
    QTask_Delete(ptTask);
    EXPECT_EQ(ComputerMap_GetCentreOn(), nullptr);
    ComputerMap_SetPosition(40960.0, 8192.0, 1.2e6);
    ComputerMenu_Open(COMPUTER_PAGE_MAP);
    Tick();
    double x, y, z;
    ComputerMap_GetPosition(&x, &y, &z);
    EXPECT_DOUBLE_EQ(x, 40960.0);
    EXPECT_DOUBLE_EQ(y, 8192.0);
    ptTask = QTask_New(ptRoot, QTask_GetBaseType(), nullptr, __FILE__, __LINE__);
    ComputerMap_SetCentreOn(ptTask);
    QTask_Delete(ptTask);
    Input().isHomePressed = 1;
    Tick();
    ComputerMap_GetPosition(&x, &y, &z);
    EXPECT_DOUBLE_EQ(x, 40960.0);
    EXPECT_DOUBLE_EQ(y, 8192.0);
}
