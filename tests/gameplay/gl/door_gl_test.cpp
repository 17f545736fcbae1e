// A door in the generated house's inner doorway through the gl backend: from the first room the
// closed door hides the second room (its portal is shut, so only the first room and the leaf are
// drawn); opened, the second room is seen past it. Both frames match reference pictures
// (tests/fixtures/render; ZUL_WRITE_FIXTURES=1 writes them anew).
#include "gameplay/doors_fixture.h"
#include "render/gl/meshdraw_gl_fixture.h"

namespace {

const Matrix3 kAlongX{{0, 1, 0, -1, 0, 0, 0, 0, 1}, 0};

class DoorGlTest : public GlBackendTest<DoorsTest> {
protected:
    DoorGlTest() : GlBackendTest("DoorGlTest") {}
};

TEST_F(DoorGlTest, ClosedDoorHidesTheFarRoomAndOpenShowsIt) {
    SectorObject* b = Building("house");
    Door* d = New<Door>(Door_GetTaskType());
    d->tStartPosition = At(0, 0, 1);
    d->tOrientationParam = kAlongX;
    Name(d->zModel, "thin", sizeof(d->zModel));
    Apply(d);
    ASSERT_TRUE(Door_IsLinked(d));
    Look(-3, 0, 1.5, 0);  // in the first room, facing the door
    PngImage tClosed = Shot();
    EXPECT_EQ(Room(b, 1)->isVisited, 0);
    ExpectReference(tClosed, "door_portal_closed.png");
    Door_ToggleOpen(d, nullptr);
    Tick(15);
    Look(-3, 0, 1.5, 0);
    PngImage tOpen = Shot();
    EXPECT_EQ(Room(b, 1)->isVisited, 1);
    ExpectReference(tOpen, "door_portal_open.png");
    EXPECT_GT(Png_CountOff(tOpen, tClosed), 1000);
}

}  // namespace
