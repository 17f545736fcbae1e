// The player's head-up display drawn through the gl backend in a window of SDL's offscreen driver,
// at 640 x 480 and 1024 x 768, with white meter fills made by the converter: the health fill
// tinted blue at full health and gone at the limit, the visibility fill HUD blue at 0.5 filling
// half the meter and red at 1.0 filling all of it, the white-out of a flash bang never opaque and
// the damage flash red in the corner it was given; through a sight only the weapon's panel and the
// white-out; probe pixels of the presented frame.
#include <algorithm>
#include <cstring>
#include <vector>

#include "gameplay/humans/player/humanplayer.h"
#include "gameplay/humans/player/humanplayerhud.h"
#include "game/data/weapontype.h"
#include "game/options/config.h"
#include "gameplay/weapons/fire/firetype.h"
#include "gameplay/weapons/handler/weaponhandler.h"
#include "menus/hud/weapontypehud.h"
#include "render/display.h"
#include "render/font_fixture.h"
#include "render/renderqueue.h"

namespace {

class PlayerHudGlTest : public RenderFontTest {
protected:
    void SetUp() override {
        hWnd = RenderTest_OpenGlWindow("PlayerHudGlTest");
        if (!hWnd) GTEST_SKIP() << "no offscreen video driver";
        zBackend = "gl";
        RenderFontTest::SetUp();
        // A white 16 x 32 picture: the fills take the HUD's tint.
        std::vector<uint8> an(16 * 32 * 4, 0xFF);
        TGA_Write("LOCAL:white.tga", 16, an.data(), 32);
        ASSERT_EQ(Convert("Dither = 0;\nTransparency = 0;\nMakeSprite(\"white.tga\", \"white.spr\");\n"), "");
        ptWhite = Font_Load("LOCAL:white.spr");
        ASSERT_NE(ptWhite, nullptr);
        const Font* apt[HUDSPRITE_COUNT] = {};
        apt[HUDSPRITE_HEALTH_FILL] = apt[HUDSPRITE_VISIBILITY_FILL] = ptWhite;
        HumanPlayer_SetHudSprites(apt);
        memset(&tPlayer, 0, sizeof(tPlayer));
        tPlayer.tHuman.Damage.vLimit = 100.0f;
        tPlayer.nChangeWeaponID = -1;
        RenderView_Init(&tView, 8);
    }
    void TearDown() override {
        if (hWnd) {
            RenderView_Free(&tView);
            HumanPlayer_SetHudSprites(nullptr);
            if (ptWhite) Font_Free(ptWhite);
            RenderFontTest::TearDown();
        }
        RenderTest_CloseGlWindow(hWnd, "PlayerHudGlTest");
    }
    // One drawn frame of the display on black; the presented frame, B,G,R rows from the top.
    std::vector<uint8> Draw(int W, int H) {
        Display_SetClearColour(0, 0, 0);
        Display_Clear();
        RenderQueue_Reset();
        RenderViewRect tRect = {0.0f, 0.0f, (float)W, (float)H};
        RenderView_SetViewport(&tView, &tRect);
        RenderQueue_InitLists(tView.ptLists, tView.nLists);
        RenderView_Queue(&tView, 1);
        HumanPlayer_StatusDisplay(&tPlayer, (float)W, (float)H);
        Display_RenderFrame();
        Display_Swap();
        std::vector<uint8> an((size_t)W * H * 3);
        Display_Snapshot(an.data());
        return an;
    }
    static const uint8* Pixel(const std::vector<uint8>& an, int W, int x, int y) {
        return &an[((size_t)y * W + x) * 3];
    }
    static void ExpectRgb(const uint8* pn, int r, int g, int b, const char* zWhat) {
        EXPECT_NEAR(pn[2], r, 6) << zWhat;
        EXPECT_NEAR(pn[1], g, 6) << zWhat;
        EXPECT_NEAR(pn[0], b, 6) << zWhat;
    }
    HWND hWnd = nullptr;
    Font* ptWhite = nullptr;
    HumanPlayer tPlayer;
    RenderView tView{};
};

TEST_F(PlayerHudGlTest, MetersFlashesAndWhiteOutAtBothScreenSizes) {
    for (const int* pnSize : {(const int[]){640, 480}, (const int[]){1024, 768}}) {
        const int W = pnSize[0], H = pnSize[1];
        SetMode(W, H);
        SCOPED_TRACE(W);
        Human* h = &tPlayer.tHuman;
        // Full health, half visible: the health fill (x 30..46, y H-68..H-36) in (0.28, 0.42, 0.9)
        // and the lower half of the visibility fill (x 52..68, y H-40..H-8) in HUD blue.
        h->Damage.vTotal = 0.0f;
        h->vVisibilityFactor = 0.5f;
        std::vector<uint8> an = Draw(W, H);
        ExpectRgb(Pixel(an, W, 38, H - 52), 71, 107, 229, "health fill at full health");
        ExpectRgb(Pixel(an, W, 60, H - 16), 102, 153, 255, "visibility fill at 0.5");
        ExpectRgb(Pixel(an, W, 60, H - 32), 0, 0, 0, "the meter's empty upper half");
        // At the limit the health fill is gone; fully visible fills the meter in red.
        h->Damage.vTotal = 100.0f;
        h->vVisibilityFactor = 1.0f;
        an = Draw(W, H);
        ExpectRgb(Pixel(an, W, 38, H - 52), 0, 0, 0, "no health fill at the limit");
        ExpectRgb(Pixel(an, W, 60, H - 32), 204, 51, 51, "visibility fill at 1.0, top");
        ExpectRgb(Pixel(an, W, 60, H - 12), 204, 51, 51, "visibility fill at 1.0, bottom");
        // A strong white-out stays below full white; a damage flash in the top-left corner only.
        tPlayer.vFlashBangFlash = 5.0f;
        an = Draw(W, H);
        EXPECT_GE(Pixel(an, W, W / 2, H / 4)[1], 245);
        EXPECT_LT(Pixel(an, W, W / 2, H / 4)[1], 255) << "the white-out is never opaque";
        tPlayer.vFlashBangFlash = 0.0f;
        tPlayer.avDamageFlash0 = 1.0f;
        an = Draw(W, H);
        EXPECT_GT(Pixel(an, W, 2, 2)[2], 240) << "red at the flashed corner";
        EXPECT_LT(Pixel(an, W, W - 3, H - 3)[2], 12) << "nothing in the opposite corner";
        tPlayer.avDamageFlash0 = 0.0f;
    }
}

TEST_F(PlayerHudGlTest, ThroughASightOnlyTheWhiteOutIsDrawn) {
    SetMode(640, 480);
    WeaponHandler tHandler{};  // a handler of the root type: its own display draws nothing here
    tHandler.tQTask.eQTaskType = QTask_GetBaseType();
    tHandler.eZoomMode = 2;
    tPlayer.tHuman.ptWeaponHandler = &tHandler.tQTask;
    tPlayer.tHuman.isHandsFree = 1;
    tPlayer.tHuman.vVisibilityFactor = 1.0f;
    tPlayer.avDamageFlash0 = 1.0f;
    std::vector<uint8> an = Draw(640, 480);
    ExpectRgb(Pixel(an, 640, 38, 480 - 52), 0, 0, 0, "no health panel");
    ExpectRgb(Pixel(an, 640, 60, 480 - 32), 0, 0, 0, "no visibility meter");
    ExpectRgb(Pixel(an, 640, 2, 2), 0, 0, 0, "no damage flash");
    tPlayer.vFlashBangFlash = 0.5f;
    an = Draw(640, 480);
    EXPECT_NEAR(Pixel(an, 640, 320, 240)[1], 127, 8) << "the white-out at half strength";
    tPlayer.tHuman.ptWeaponHandler = nullptr;
}

// The inventory's columns from the left edge: a carried primary in the first (120 wide), a
// sidearm in the next one after a pixel's gap, the grenade family's members sharing one; each
// weapon's icon centred at the top of its column, the header shaded behind it.
TEST_F(PlayerHudGlTest, InventoryColumnsCentreEachCarriedWeaponsIcon) {
    SetMode(640, 480);
    WeaponHandler tHandler{};
    tHandler.tQTask.eQTaskType = QTask_GetBaseType();
    List_Init(&tHandler.tWeaponTypeList);
    struct Carried {
        int32 eCategory;
        WeaponType tType;
        WeaponItem tItem;
    };
    static Carried at[4];
    const int32 aeCategory[4] = {3, 2, 4, 6};  // primary, sidearm, grenade, flash-bang
    for (int i = 0; i < 4; i++) {
        memset(&at[i], 0, sizeof(at[i]));
        at[i].tType.eCategory = aeCategory[i];
        at[i].tType.tSprite.tFont = *ptWhite;  // a 16 x 32 white icon
        at[i].tType.tSprite.isLoaded = 1;
        at[i].tItem.ptWeaponType = &at[i].tType;
        at[i].tItem.isActive = 1;
        List_AddTail(&tHandler.tWeaponTypeList, &at[i].tItem.tNode);
    }
    tHandler.ptShownItem = &at[3].tItem;  // the flash-bang leads the family's column
    tPlayer.tHuman.ptWeaponHandler = &tHandler.tQTask;
    std::vector<uint8> an = Draw(640, 480);
    // Primary: x 5..125, icon 57..73; sidearm: x 126..198, icon 154..170; family: 199..263, icon 223..239.
    for (const int x : {65, 162, 231}) EXPECT_GT(Pixel(an, 640, x, 20)[1], 40) << "an icon at x " << x;
    for (const int x : {50, 140, 215, 290}) EXPECT_LT(Pixel(an, 640, x, 20)[1], 12) << "nothing at x " << x;
    // No inventory without a shown weapon.
    tHandler.ptShownItem = nullptr;
    an = Draw(640, 480);
    EXPECT_LT(Pixel(an, 640, 65, 20)[1], 12);
    tPlayer.tHuman.ptWeaponHandler = nullptr;
}

// The texts on a font of the test's own: the visibility scale's "50m" and "0m" left of the meter,
// and a knife's column with its digit in the header and its name in the lighter colour of the shown
// weapon on the shaded row under it; nothing of them without a font.
TEST_F(PlayerHudGlTest, TheScaleLabelsAndTheInventorysDigitAndNameAreWritten) {
    SetMode(640, 480);
    ASSERT_EQ(MakeDemoFont(), "");
    Font* ptFont = Font_Load("LOCAL:demo.fnt");
    ASSERT_NE(ptFont, nullptr);
    WeaponHandler tHandler{};
    tHandler.tQTask.eQTaskType = QTask_GetBaseType();
    List_Init(&tHandler.tWeaponTypeList);
    static WeaponType tKnife;
    static WeaponItem tItem;
    memset(&tKnife, 0, sizeof(tKnife));
    memset(&tItem, 0, sizeof(tItem));
    tKnife.eCategory = 1;  // no count
    strcpy(tKnife.zName, "KNIFE");
    tItem.ptWeaponType = &tKnife;
    tItem.isActive = 1;
    List_AddTail(&tHandler.tWeaponTypeList, &tItem.tNode);
    tHandler.ptShownItem = &tItem;
    tPlayer.tHuman.ptWeaponHandler = &tHandler.tQTask;
    tPlayer.tHuman.Damage.vTotal = 100.0f;  // no health fill beside the scale
    // How many pixels of the rectangle are lit (any channel above 60).
    auto Lit = [](const std::vector<uint8>& an, int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++) n += std::max({an[((size_t)y * 640 + x) * 3], an[((size_t)y * 640 + x) * 3 + 1],
                                                         an[((size_t)y * 640 + x) * 3 + 2]}) > 60;
        return n;
    };
    const struct {
        const char* zWhat;
        int x0, y0, x1, y1;  // the frame has no meter frame sprite: the meter's left edge is x 52
    } atRegion[] = {{"the scale's 50m", 0, 480 - 52, 45, 480 - 28}, {"the column's digit", 6, 6, 20, 30},
                    {"the knife's name", 6, 63, 120, 90}};
    for (Font* f : {(Font*)nullptr, ptFont}) {
        HumanPlayer_SetHudFont(f);
        std::vector<uint8> an = Draw(640, 480);
        for (const auto& r : atRegion) {
            if (f) EXPECT_GT(Lit(an, r.x0, r.y0, r.x1, r.y1), 8) << r.zWhat;
            else EXPECT_EQ(Lit(an, r.x0, r.y0, r.x1, r.y1), 0) << r.zWhat << " without a font";
        }
    }
    HumanPlayer_SetHudFont(nullptr);
    tPlayer.tHuman.ptWeaponHandler = nullptr;
    tPlayer.tHuman.Damage.vTotal = 0.0f;
    Font_Free(ptFont);
}

// The crosshair drawn from the player's answer: with the pistol's ticks in white, the ticks stand
// farther from the centre while the player walks (3 degrees) than while he stands (1 degree).
TEST_F(PlayerHudGlTest, TheCrosshairIsWiderWalkingThanStanding) {
    SetMode(640, 480);
    ConfigProfile* ptProfile = Config_GetActiveProfile();
    ptProfile->vCrossHairThickness = 1.0f;
    ptProfile->avCrossHairColour[0] = ptProfile->avCrossHairColour[1] = ptProfile->avCrossHairColour[2] = 1.0f;
    ptProfile->vCrossHairAlpha = 1.0f;
    static WeaponType tPistol;
    static WeaponItem tItem;
    memset(&tPistol, 0, sizeof(tPistol));
    memset(&tItem, 0, sizeof(tItem));
    tPistol.eSightDisplay = SIGHTDISPLAYTYPE_PISTOL;
    const float avPrecision[7] = {1.0f, 5.0f, 3.0f, 0.5f, 2.5f, 0.3f, 4.0f};
    for (int i = 0; i < 7; i++) tPistol.avPrecision[i] = avPrecision[i];
    tItem.ptWeaponType = &tPistol;
    tItem.isActive = 1;
    WeaponHandler tHandler{};
    tHandler.tQTask.eQTaskType = QTask_GetBaseType();
    tHandler.ptActiveItem = &tItem;
    tPlayer.tHuman.ptWeaponHandler = &tHandler.tQTask;
    // The lit pixels on the crosshair's axes (a band 5 pixels wide through the centre): the nearest
    // and the farthest distance from the centre.
    auto Extent = [&](int32 ePrecisionType, int* pnNear, int* pnFar) {
        HumanPlayer_SetPrecisionType(&tPlayer, ePrecisionType);
        tPlayer.vActualModifiedPrecision = tPlayer.vIdealModifiedPrecision;  // as after a few ticks
        WeaponPrecisionRequest tAnswer = {0.0f, 1.0f};
        HumanPlayer_GetPrecision(&tPlayer, &tAnswer);
        WeaponTypeStatusRequest tRequest{};
        tRequest.isWeaponInHand = 1;
        tRequest.vPrecision = tAnswer.vPrecision;
        tRequest.vZoom = tAnswer.vZoom;
        Display_SetClearColour(0, 0, 0);
        Display_Clear();
        RenderQueue_Reset();
        RenderViewRect tRect = {0.0f, 0.0f, 640.0f, 480.0f};
        RenderView_SetViewport(&tView, &tRect);
        RenderQueue_InitLists(tView.ptLists, tView.nLists);
        RenderView_Queue(&tView, 1);
        WeaponType_StatusDisplay(&tPistol, &tRequest);
        Display_RenderFrame();
        Display_Swap();
        std::vector<uint8> an((size_t)640 * 480 * 3);
        Display_Snapshot(an.data());
        *pnNear = 1000, *pnFar = -1;
        for (int d = 0; d < 100; d++)
            for (int w = -2; w <= 2; w++) {
                const int anAt[4][2] = {{320 + w, 240 - d}, {320 + w, 240 + d}, {320 - d, 240 + w}, {320 + d, 240 + w}};
                for (const int* pn : anAt)
                    if (Pixel(an, 640, pn[0], pn[1])[1] > 60) {
                        *pnNear = std::min(*pnNear, d);
                        *pnFar = std::max(*pnFar, d);
                    }
            }
    };
    int nStandNear, nStandFar, nWalkNear, nWalkFar;
    Extent(0, &nStandNear, &nStandFar);
    Extent(2, &nWalkNear, &nWalkFar);
    // r = 480 x angle x pi / 240: about 6 pixels standing, 19 walking; each tick 8 pixels long.
    EXPECT_NEAR(nStandNear, 6, 2);
    EXPECT_NEAR(nStandFar, 14, 2);
    EXPECT_NEAR(nWalkNear, 19, 2);
    EXPECT_NEAR(nWalkFar, 27, 2);
    EXPECT_GT(nWalkFar, nStandFar + 8) << "walking widens the crosshair";
    tPlayer.tHuman.ptWeaponHandler = nullptr;
}

}  // namespace
