// The generated house through the gl backend: from the first room, facing the door, the second room
// is seen through the doorway; with the door's portal closed only the first room is drawn and the
// doorway shows the clear colour. Both frames match reference pictures (tests/fixtures/render;
// ZUL_WRITE_FIXTURES=1 writes them anew).
#include "render/gl/meshdraw_gl_fixture.h"
#include "world/sector_fixture.h"

// (The program's leak check is turned off in animdraw_gl_test.cpp; the null-device sector tests
// run under it.)

namespace {

class SectorGlTest : public GlBackendTest<SectorTest> {
protected:
    SectorGlTest() : GlBackendTest("SectorGlTest") {}
    static const uint8* Pixel(const PngImage& t, int x, int y) { return &t.anRgb[((size_t)y * 640 + (size_t)x) * 3]; }
};

TEST_F(SectorGlTest, ClosedDoorHidesTheSecondRoom) {
    SectorObject* b = Building("house");
    Look(-3, 0, 1.5, 0);  // in the first room, facing the door
    PngImage tOpen = Shot();
    EXPECT_EQ(Room(b, 1)->isVisited, 1);
    ExpectReference(tOpen, "sector_door_open.png");
    SectorObject_SetPortalOpen(0, &b->tSector, 1);
    PngImage tClosed = Shot();
    EXPECT_EQ(Room(b, 1)->isVisited, 0);
    ExpectReference(tClosed, "sector_door_closed.png");
    // The middle of the doorway: the far room's wall when open, the clear colour when closed.
    const uint8* pnClosed = Pixel(tClosed, 320, 250);
    EXPECT_EQ(pnClosed[0], 0);
    EXPECT_EQ(pnClosed[1], 0);
    EXPECT_EQ(pnClosed[2], 64);
    const uint8* pnOpen = Pixel(tOpen, 320, 250);
    EXPECT_NE(pnOpen[0] + pnOpen[1], 0);
    // Around the doorway the first room looks the same in both.
    EXPECT_GT(Png_CountOff(tOpen, tClosed), 1000);
    EXPECT_LT(Png_CountOff(tOpen, tClosed), 640 * 480 / 8);
}

}  // namespace
