// The action row and the PSG1's scope drawn through the gl backend in a window of SDL's offscreen
// driver, with the game's own icons and the levels' own scope pictures: the row's icons at their
// places along the bottom left with the selection box round the first at the blink's colour, and
// the scope's four mirrored vignette quads, its ring at 0.4 of the height, its arms, hairlines and
// range dots at pixel positions computed here, at 640 x 480 and 1024 x 768; against reference
// pictures and by probe pixels of the presented frame.
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "game/gameservices.h"
#include "gameplay/weapons/fire/sniperoverlay.h"
#include "menus/hud/actionmenu.h"
#include "menus/hud/psg1sniperoverlay.h"
#include "render/display.h"
#include "render/font.h"
#include "render/font_fixture.h"
#include "render/renderqueue.h"
#include "render/transcontext.h"
#include "support/png_file.h"
#include "support/weapon_rows.h"

namespace {

// An offerer that draws one of the row's icons with the menu's common icon drawer.
struct RowOfferer {
    QTask tQTask;
    int32 nIcon;
};

class HudObjectsGlTest : public RenderFontTest {
protected:
    void SetUp() override {
        hWnd = RenderTest_OpenGlWindow("HudObjectsGlTest");
        if (!hWnd) GTEST_SKIP() << "no offscreen video driver";
        zBackend = "gl";
        zLastRow = "TelnetDaemon_RegisterTaskType";  // the screen's "Draw" among them
        RenderFontTest::SetUp();
        SetMode(640, 480);
        WeaponRows_Register();
        SniperOverlay_RegisterTaskType();
        Psg1SniperOverlay_RegisterTaskType();
        ActionMenuScreen_RegisterTaskType();
        isRegistered = true;
        LoadScopeSprites();
        RenderView_Init(&tView, 8);
        eDraw = QTask_FindEvent("Draw", 1);
        ASSERT_GE(eDraw, 0);
    }
    void TearDown() override {
        if (hWnd) {
            DeleteRow();
            RenderView_Free(&tView);
            for (GameSprite* g : aptLoaded) Font_Free(g->ptFont), g->ptFont = nullptr;
            for (Font* f : aptIcons) Font_Free(f);
            if (isRegistered) {
                ActionMenuScreen_UnregisterTaskType();
                Psg1SniperOverlay_UnregisterTaskType();
                SniperOverlay_UnregisterTaskType();
                WeaponRows_Unregister();
            }
            RenderFontTest::TearDown();
        }
        RenderTest_CloseGlWindow(hWnd, "HudObjectsGlTest");
    }
    // The scope's pictures, loaded again for a new mode (its textures are the mode's).
    void LoadScopeSprites() {
        for (GameSprite* g : aptLoaded) Font_Free(g->ptFont), g->ptFont = nullptr;
        aptLoaded.clear();
        for (const char* zName : {PSG1SNIPEROVERLAY_SIGHT, PSG1SNIPEROVERLAY_DOT}) {
            GameSprite* g = GameSprite_Request(zName);
            ASSERT_NE(g, nullptr);
            g->ptFont = Font_Load((std::string(ZUL_LEVEL_CONTENT "/common/sprites/") + zName).c_str());
            ASSERT_NE(g->ptFont, nullptr) << zName;
            aptLoaded.push_back(g);
        }
    }
    // A shown action row of offerers that each draw one of the game's own icons zNames (loaded into
    // aptIcons, in that order) with the menu's common drawer; nullptr when an icon is missing.
    ActionMenuScreen* OfferIcons(const std::vector<const char*>& azNames) {
        static const Font* s_aptIcon[ACTIONMENU_SLOTS_COUNT];
        for (const char* zName : azNames) {
            Font* f = Font_Load((std::string(ZUL_GAME_CONTENT "/screens/game/status/") + zName + ".spr").c_str());
            EXPECT_NE(f, nullptr) << zName;
            if (!f) return nullptr;
            s_aptIcon[aptIcons.size()] = f;
            aptIcons.push_back(f);
        }
        eOfferer = QTaskType_New("RowOfferer", (int32)sizeof(RowOfferer), QTask_GetBaseType(), 0, 0);
        const QTaskHandlerRow atRows[] = {
            {ActionMenuScreen_GetDrawEvent(), static_cast<QTaskEventHandler>([](QTask* p, void* px) {
                 ActionMenuScreen_DrawItem(s_aptIcon[reinterpret_cast<RowOfferer*>(p)->nIcon],
                                           static_cast<ActionMenuDrawRecord*>(px));
             })},
        };
        QTASK_LINK_HANDLERS(eOfferer, atRows);
        for (size_t i = 0; i < azNames.size(); i++) {
            aptOfferers.push_back(QTask_New(nullptr, eOfferer, nullptr, __FILE__, __LINE__));
            reinterpret_cast<RowOfferer*>(aptOfferers.back())->nIcon = (int32)i;
        }
        ptMenu = QTask_New(nullptr, ActionMenuScreen_GetTaskType(), nullptr, __FILE__, __LINE__);
        ActionMenuScreen* m = reinterpret_cast<ActionMenuScreen*>(ptMenu);
        EXPECT_EQ(ActionMenuScreen_Get(), m);
        for (QTask* p : aptOfferers) ActionMenuScreen_SetItem(m, p, p, 0);
        ActionMenuScreen_Update(m);
        return m;
    }
    void DeleteRow() {
        if (ptMenu) QTask_Delete(ptMenu);
        for (QTask* p : aptOfferers) QTask_Delete(p);
        if (eOfferer) QTaskType_Delete(eOfferer);
        ptMenu = nullptr, aptOfferers.clear(), eOfferer = 0;
    }
    int W() const { return Display_GetMode()->nWidth; }
    int H() const { return Display_GetMode()->nHeight; }
    // One frame on white with pfDraw's drawing, seen from the origin looking along +y.
    template <typename F>
    std::vector<uint8> Frame(F pfDraw) {
        return RenderTest_Frame(&tView, W(), H(), 255, 255, 255, pfDraw);
    }
    // B, G, R of a pixel, rows from the top.
    const uint8* Pixel(const std::vector<uint8>& an, int x, int y) const { return &an[((size_t)y * W() + x) * 3]; }
    static int Sum(const uint8* pn) { return pn[0] + pn[1] + pn[2]; }
    // The darkest pixel within r of a point (a thin line may fall either side).
    const uint8* Darkest(const std::vector<uint8>& an, int x, int y, int r = 1) const {
        const uint8* ptBest = Pixel(an, x, y);
        for (int dy = -r; dy <= r; dy++)
            for (int dx = -r; dx <= r; dx++)
                if (Sum(Pixel(an, x + dx, y + dy)) < Sum(ptBest)) ptBest = Pixel(an, x + dx, y + dy);
        return ptBest;
    }
    HWND hWnd = nullptr;
    RenderView tView{};
    int32 eDraw = -1;
    std::vector<GameSprite*> aptLoaded;
    std::vector<Font*> aptIcons;
    std::vector<QTask*> aptOfferers;
    QTask* ptMenu = nullptr;
    uint16 eOfferer = 0;
    bool isRegistered = false;
};

TEST_F(HudObjectsGlTest, ThePsg1ScopeAtTwoSizes) {
    for (const auto& an : std::vector<std::array<int, 2>>{{640, 480}, {1024, 768}}) {
        SetMode(an[0], an[1]);
        if (W() != an[0] || H() != an[1]) {
            ADD_FAILURE() << "no " << an[0] << " x " << an[1] << " mode";
            continue;
        }
        SCOPED_TRACE(std::to_string(W()) + " x " + std::to_string(H()));
        LoadScopeSprites();
        QTask* ptScope = QTask_New(nullptr, Psg1SniperOverlay_GetTaskType(), nullptr, __FILE__, __LINE__);
        ASSERT_NE(ptScope, nullptr);
        const std::vector<uint8> anShot = Frame([&] { QTask_TriggerOptionalQTaskEvent(ptScope, (uint16)eDraw, nullptr); });
        QTask_Delete(ptScope);
        const std::string zReference = std::string(ZUL_FIXTURES) + "/menus/psg1scope_" + std::to_string(W()) + ".png";
        PngImage tReference;
        ASSERT_TRUE(Png_Reference(zReference, Png_FromSnapshot(anShot, W(), W(), H()), &tReference)) << zReference;
        EXPECT_LE(Png_CountOff(Png_FromSnapshot(anShot, W(), W(), H()), tReference), 60) << zReference;
        const double cx = W() / 2, cy = H() / 2, r = 0.4 * H();
        const double l = std::floor(0.18 * H()), g = std::floor(0.025 * H()), u = std::floor(0.2 * H()) * 0.2;
        // The vignette: the four corners black (each quad mirrored into its quarter), the field clear.
        for (const auto& p : std::vector<std::array<int, 2>>{{3, 3}, {W() - 4, 3}, {3, H() - 4}, {W() - 4, H() - 4}})
            EXPECT_LT(Sum(Pixel(anShot, p[0], p[1])), 60) << "corner " << p[0] << "," << p[1];
        EXPECT_GT(Sum(Pixel(anShot, (int)(cx + 0.25 * r), (int)(cy - 0.3 * r))), 700) << "the clear field";
        // The ring: dark at 0.4 H along the 45-degree directions, clear a little inside it.
        for (double a : {0.785398, 2.356194, 3.926991, 5.497787}) {
            const int x = (int)(cx + r * std::cos(a)), y = (int)(cy + r * std::sin(a));
            EXPECT_LT(Sum(Darkest(anShot, x, y, 2)), 200) << "ring at " << x << "," << y;
            EXPECT_GT(Sum(Pixel(anShot, (int)(cx + 0.9 * r * std::cos(a)), (int)(cy + 0.9 * r * std::sin(a)))), 700);
        }
        // The arms: thick along their length from the ring inward, their ends l + g/2 inside it.
        const double vArm = r - g / 2 - l / 2;  // the middle of an arm
        for (const auto& d : std::vector<std::array<int, 2>>{{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
            const int x = (int)(cx + d[0] * vArm), y = (int)(cy + d[1] * vArm);
            EXPECT_LT(Sum(Pixel(anShot, x + d[1] * (int)(g / 2 - 2), y + d[0] * (int)(g / 2 - 2))), 60)
                << "arm at " << x << "," << y;
            // Beside the arm, past its half thickness, the field is clear (the thin hairline aside).
            EXPECT_GT(Sum(Pixel(anShot, x + d[1] * (int)(g / 2 + 3) + d[0] * 0, y + d[0] * (int)(g / 2 + 3))), 700);
        }
        // The range dots: dark squares at k x 0.2 x (0.2 H) along the hairlines; clear beside them.
        for (int k = 1; k <= 4; k++) {
            const int x = (int)(cx + k * u), y = (int)cy;
            EXPECT_LT(Sum(Darkest(anShot, x, y - 1, 1)), 120) << "dot " << k;
            EXPECT_GT(Sum(Pixel(anShot, x, y - (int)(0.005 * W()) - 3)), 700) << "beside dot " << k;
            EXPECT_LT(Sum(Darkest(anShot, (int)cx - 1, (int)(cy - k * u), 1)), 120) << "upper dot " << k;
        }
        // The thin hairlines: across the field between the dots and the arms.
        EXPECT_LT(Sum(Darkest(anShot, (int)(cx - 0.5 * (4 * u + r - g / 2 - l)), (int)cy, 1)), 200) << "hairline";
        EXPECT_LT(Sum(Darkest(anShot, (int)cx, (int)(cy + 0.5 * (4 * u + r - g / 2 - l)), 1)), 200) << "hairline";
    }
}

TEST_F(HudObjectsGlTest, TheActionRowDrawsItsIconsWithTheSelectionBoxAtTheBlinksColour) {
    // The game's own ladder and wire icons, drawn by offerers of their own (they are no ladders).
    ActionMenuScreen* m = OfferIcons({"a_ladder", "a_wire"});
    ASSERT_NE(m, nullptr);
    const FontGlyph* ptGlyph = Font_GetGlyph(aptIcons[0], 1);
    ASSERT_NE(ptGlyph, nullptr);
    const int w = ptGlyph->nWidth, h = ptGlyph->nHeight, y = H() - 90;
    for (int32 nBlink : {8, -4}) {
        SCOPED_TRACE(nBlink);
        ActionMenuScreen_SetBlink(nBlink);
        const std::vector<uint8> an = Frame([&] { ActionMenuScreen_Draw(m); });
        if (nBlink == 8) {
            PngImage tReference;
            const std::string zPath = std::string(ZUL_FIXTURES) + "/menus/actionrow.png";
            ASSERT_TRUE(Png_Reference(zPath, Png_FromSnapshot(an, W(), W(), H()), &tReference)) << zPath;
            EXPECT_LE(Png_CountOff(Png_FromSnapshot(an, W(), W(), H()), tReference), 40);
        }
        // The box round the first icon: from x 175 - 34, 68 wide, from y - 2, the icon's height + 4
        // high, in (15.36, 35.84, 98.56) of 128 times b with alpha b (b = |blink| / 8) over white:
        // the colour is weighed by b twice.
        const double b = std::abs(nBlink) / 8.0;
        const double avWant[3] = {98.56 / 128 * 255 * b * b + 255 * (1 - b), 35.84 / 128 * 255 * b * b + 255 * (1 - b),
                                  15.36 / 128 * 255 * b * b + 255 * (1 - b)};  // B, G, R
        const uint8* pn = Pixel(an, 175 - 32, y + h / 2);
        for (int c = 0; c < 3; c++) EXPECT_NEAR(pn[c], avWant[c], 10) << "box channel " << c;
        // Outside the box, and round the second icon, white.
        EXPECT_EQ(Sum(Pixel(an, 175 - 36, y + h / 2)), 765);
        EXPECT_EQ(Sum(Pixel(an, 175 + 35, y + h / 2)), 765) << "the box ends";
        EXPECT_EQ(Sum(Pixel(an, 239 - w / 2 + 2, y + h - 2)), 765) << "no box round the second";
        // The icons' light ink at their places: centred on x 175 and 239, from y down.
        int nInk0 = 0, nInk1 = 0;  // the ladder's over the box, the wire's over white
        for (int yy = y; yy < y + h; yy++)
            for (int xx = -w / 2; xx < w / 2; xx++) {
                const uint8* p0 = Pixel(an, 175 + xx, yy);
                const uint8* p1 = Pixel(an, 239 + xx, yy);
                nInk0 += p0[0] > 200 && p0[2] < 220 && p0[0] > p0[2] + 30;
                nInk1 += p1[0] > 200 && p1[2] < 220 && p1[0] > p1[2] + 30;
            }
        EXPECT_GT(nInk1, 40) << "the wire's ink";
        EXPECT_GT(nInk0, 40) << "the ladder's ink over its box";
        EXPECT_EQ(Sum(Pixel(an, 239 + w, y + h / 2)), 765) << "nothing past the second icon";
    }
}

// The switch's button and the bomb area's charge, the pictures of those objects' actions, are in the
// game's icons and show their ink in the row.
TEST_F(HudObjectsGlTest, TheButtonAndTheChargeIconsShowInTheRow) {
    ActionMenuScreen* m = OfferIcons({"action_pressbutton", "a_c4"});
    ASSERT_NE(m, nullptr);
    ActionMenuScreen_SetBlink(0);
    const std::vector<uint8> an = Frame([&] { ActionMenuScreen_Draw(m); });
    for (int i = 0; i < 2; i++) {
        const FontGlyph* ptGlyph = Font_GetGlyph(aptIcons[i], 1);
        ASSERT_NE(ptGlyph, nullptr);
        const int w = ptGlyph->nWidth, h = ptGlyph->nHeight, y = H() - 90, x = 175 + 64 * i;
        int nInk = 0;
        for (int yy = y; yy < y + h; yy++)
            for (int xx = -w / 2; xx < w / 2; xx++) {
                const uint8* pn = Pixel(an, x + xx, yy);
                nInk += pn[0] > 200 && pn[2] < 220 && pn[0] > pn[2] + 30;
            }
        EXPECT_GT(nInk, 200) << "icon " << i;
    }
}

}  // namespace
