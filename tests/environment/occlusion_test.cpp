// Occlusion mask: the render visit resets it and takes the view's projection through the world's
// occluder slot; a building's cell covers its faces and hides a cell behind it; rectangles clamp
// and span the word boundary; triangles, coincident or degenerate, fill exactly their bits.
#include "environment/occlusion.h"

#include <cmath>
#include <string>

#include "sky_fixture.h"
#include "world/cameracube.h"
#include "world/worldslots.h"

namespace {

class OcclusionTest : public SkyTest {
protected:
    void SetUp() override {
        SkyTest::SetUp();
        Use(Occlusion_Init, Occlusion_Exit);
        Use(CameraCube_Init, CameraCube_Shutdown);
        SetCamera(0, 0, 0, 1.0f);  // looking along +x, a 90 degree view
    }
    void TearDown() override {
        SkyTest::TearDown();
    }
    static int32 CountCovered() {
        int32 n = 0;
        for (int32 y = 0; y < OCCLUSION_ROWS; y++)
            for (int32 x = 0; x < OCCLUSION_COLUMNS; x++) n += Occlusion_IsCovered(x, y);
        return n;
    }
    static std::string Row(int32 y) {
        std::string z;
        for (int32 x = 0; x < OCCLUSION_COLUMNS; x++) z += Occlusion_IsCovered(x, y) ? '#' : '.';
        return z;
    }
};

// Camera-space centres (x right, y down, z forward) in world units; level 20 cells are 0.5 m wide.
TEST_F(OcclusionTest, BuildingInFrontHidesCellsBehindItInTheRenderVisit) {
    EXPECT_NE(QTask_FindEvent("OcclusionDraw", 1), -1);
    World_Render(ptWorld, 1, nullptr);
    const double avBuilding[3] = {0, 0, 4096}, avBehind[3] = {0, 0, 40960}, avBeside[3] = {40960, 0, 40960};
    // Nothing is covered yet: the cell behind is visible.
    EXPECT_EQ(Occlusion_TestCell(18, 0, 0, avBehind), 1);
    EXPECT_EQ(CountCovered(), 0);
    // The building's cell is visible and covers its six solid faces.
    EXPECT_EQ(Occlusion_TestCell(20, 0, 63, avBuilding), 1);
    EXPECT_GT(CountCovered(), 0);
    EXPECT_EQ(Occlusion_TestCell(18, 0, 0, avBehind), 0);   // hidden behind it
    EXPECT_EQ(Occlusion_TestCell(18, 0, 0, avBeside), 1);   // off to the side
    const double avTooNear[3] = {0, 0, 4.0};
    EXPECT_EQ(Occlusion_TestCell(18, 0, 0, avTooNear), 1);  // at the camera: always visible
    // The next frame starts with an empty mask.
    World_Render(ptWorld, 1, nullptr);
    EXPECT_EQ(CountCovered(), 0);
    EXPECT_EQ(Occlusion_TestCell(18, 0, 0, avBehind), 1);
}

TEST_F(OcclusionTest, CellWithoutSolidFacesCoversNothingAndBigCellsSeeAroundTheBuilding) {
    World_Render(ptWorld, 1, nullptr);
    const double avBuilding[3] = {0, 0, 4096}, avHuge[3] = {0, 0, 40960};
    EXPECT_EQ(Occlusion_TestCell(20, 0, 0, avBuilding), 1);
    EXPECT_EQ(CountCovered(), 0);
    Occlusion_TestCell(20, 0, 63, avBuilding);
    // A cell of 64 m behind it reaches past the covered rectangle.
    EXPECT_EQ(Occlusion_TestCell(12, 0, 0, avHuge), 1);
    // A cell with a corner behind the camera covers nothing.
    int32 n = CountCovered();
    const double avStraddling[3] = {0, 0, 1000};
    EXPECT_EQ(Occlusion_TestCell(20, 0, 63, avStraddling), 1);
    EXPECT_EQ(CountCovered(), n);
}

TEST_F(OcclusionTest, RectanglesClampToTheGridAndSpanTheWordBoundary) {
    World_Render(ptWorld, 1, nullptr);
    const int32 anCols[4] = {30, 34, 30, 34}, anRows[4] = {10, 10, 12, 12};
    Occlusion_CoverBox(anCols, anRows);
    EXPECT_EQ(Row(10), std::string(30, '.') + "####" + std::string(30, '.'));
    EXPECT_EQ(Row(12), std::string(64, '.'));  // the maximum row is excluded
    const struct {
        int32 x0, x1, y0, y1, nWant;
    } at[] = {
        {30, 34, 10, 12, 0},   // all covered
        {29, 34, 10, 12, 1},   // one clear column
        {30, 34, 10, 13, 1},   // one clear row
        {31, 33, 11, 12, 0},   // inside
        {34, 34, 10, 12, 0},   // empty
        {-100, -1, 10, 12, 0}, // clamped to nothing
        {60, 1000, 40, 1000, 1},
    };
    for (const auto& c : at)
        EXPECT_EQ(Occlusion_TestRect(c.x0, c.x1, c.y0, c.y1), c.nWant) << c.x0 << " " << c.x1 << " " << c.y0;
    // Corners far outside (and the integer extremes) cover the whole grid and nothing beyond it.
    const int32 anAll[4] = {-5000, 5000, INT32_MIN, INT32_MAX}, anAllRows[4] = {-7, 99, 0, 3};
    Occlusion_CoverBox(anAll, anAllRows);
    EXPECT_EQ(Occlusion_TestRect(0, 64, 0, 48), 0);
    EXPECT_EQ(CountCovered(), 64 * 48);
    EXPECT_EQ(Occlusion_IsCovered(64, 0) + Occlusion_IsCovered(0, 48) + Occlusion_IsCovered(-1, 0), 0);
}

TEST_F(OcclusionTest, CoincidentTrianglesFillTheSameBitsAsOne) {
    World_Render(ptWorld, 1, nullptr);
    const float a[2] = {2, 2}, b[2] = {12, 2}, c[2] = {2, 8}, d[2] = {12, 8};
    Occlusion_FillTriangle(a, b, c);
    int32 nOnce = CountCovered();
    EXPECT_GT(nOnce, 0);
    Occlusion_FillTriangle(c, a, b);  // the same triangle, other winding and start
    EXPECT_EQ(CountCovered(), nOnce);
    // The second half of the quad shares the diagonal: the quad's 10 x 6 bits, no gap.
    Occlusion_FillTriangle(b, d, c);
    EXPECT_EQ(CountCovered(), 60);
    for (int32 y = 2; y < 8; y++) EXPECT_EQ(Row(y), "..##########" + std::string(52, '.')) << y;
}

TEST_F(OcclusionTest, DegenerateTrianglesAreSafe) {
    World_Render(ptWorld, 1, nullptr);
    const struct {
        const char* zName;
        float a[2], b[2], c[2];
        int32 nWant;
    } at[] = {
        {"three coincident points off centres", {5.2f, 5.2f}, {5.2f, 5.2f}, {5.2f, 5.2f}, 0},
        {"three coincident points on a centre", {5.5f, 5.5f}, {5.5f, 5.5f}, {5.5f, 5.5f}, 1},
        {"a horizontal line through centres", {1.0f, 7.5f}, {4.0f, 7.5f}, {2.0f, 7.5f}, 3},
        {"two coincident points: a line", {10.5f, 0.5f}, {10.5f, 0.5f}, {10.5f, 3.5f}, 4},
        {"far outside the grid", {-1e30f, -1e30f}, {1e30f, -1e30f}, {0.0f, 1e30f}, 64 * 48},
        {"not a number", {NAN, 0}, {10, 10}, {0, 10}, 0},
        {"infinite", {INFINITY, 0}, {10, 10}, {0, 10}, 0},
    };
    for (const auto& t : at) {
        World_Render(ptWorld, 1, nullptr);
        Occlusion_FillTriangle(t.a, t.b, t.c);
        EXPECT_EQ(CountCovered(), t.nWant) << t.zName;
    }
}

}  // namespace
