// What the weapon types draw on the HUD: the ammunition rectangle, the weapon panel's text and
// layout, the crosshair of every sight type (as shapes, and drawn on the null device) and the
// sprite sets the panel draws.
#include <cmath>
#include <cstring>

#include "game/data/weaponsprite.h"
#include "game/gamedata_fixture.h"
#include "menus/hud/weapontypehud.h"
#include "platform/d3d8/d3d8_null.h"
#include "render/screentext.h"
#include "render/texture.h"
#include "support/null_display.h"
#include "support/targa_file.h"

namespace {

class WeaponTypeTest : public GameDataTest {
protected:
    void Load() {
        AmmoType_Load(ptFlow, "LOCAL:weapons/ammo.qsc");
        WeaponType_Load(ptFlow, "weapons/weapon.qsc");
    }
};

TEST_F(WeaponTypeTest, AmmunitionRectangleFollowsTheScreen) {
    WeaponTypeAmmoRect tRect = {0, 50, 5, 0, 0, 0, 0};
    WeaponType_GetAmmoDisplayRect(&tRect, 640, 480);
    EXPECT_FLOAT_EQ(tRect.vLeft, 620.0f - 50.0f);  // 63/64 of the width, less 10
    EXPECT_FLOAT_EQ(tRect.vRight, 620.0f - 5.0f);
    EXPECT_FLOAT_EQ(tRect.vTop, 464.0f);
    EXPECT_FLOAT_EQ(tRect.vBottom, 474.0f);
    WeaponTypeAmmoRect tOther = {7, 50, 5, -1, -1, -1, -1};
    WeaponType_GetAmmoDisplayRect(&tOther, 640, 480);
    EXPECT_FLOAT_EQ(tOther.vLeft, -1.0f);
}

TEST_F(WeaponTypeTest, WeaponPanelTextAndLayout) {
    Load();
    static const char zRifle[] = "Assault rifle", zSingle[] = "Single shot";
    Resource_Add("GLOBAL:weapons/strings/rifle", nullptr, (void*)zRifle, (int32)sizeof(zRifle), RESOURCE_ROM, nullptr);
    Resource_Add("GLOBAL:weapons/strings/single", nullptr, (void*)zSingle, (int32)sizeof(zSingle), RESOURCE_ROM,
                 nullptr);
    char zText[600];
    struct Case {
        int32 nWeapon, nFireMode;
        const char* zText;
    } atCases[] = {
        {0, 0, "Assault rifle : Single shot"},  // both by their keys
        {0, 1, "Assault rifle"},                // a fire mode without a name
        {0, 7, "Assault rifle"},                // no such fire mode
        {1, 0, "pistol"},                       // no text for the key: the name itself
    };
    for (const Case& c : atCases) {
        WeaponType_GetIconText(WeaponType_Get(c.nWeapon), c.nFireMode, zText, (int32)sizeof(zText));
        EXPECT_STREQ(zText, c.zText);
    }
    WeaponTypeIconLayout t;
    WeaponType_LayoutIcon(640, 480, 100, 12, 64, 32, &t);
    EXPECT_FLOAT_EQ(t.vTextX, 630.0f - 100.0f);
    EXPECT_FLOAT_EQ(t.vTextY + 12.0f, 480.0f * 0.9583333f - 2.0f);
    EXPECT_FLOAT_EQ(t.vSpriteX, 630.0f - 64.0f);
    EXPECT_LT(t.vSpriteY + 32.0f, t.vLineY);
    EXPECT_LT(t.vLineY, t.vTextY);
    EXPECT_FLOAT_EQ(t.vLineX0, t.vTextX);  // as wide as the wider part
    EXPECT_FLOAT_EQ(t.vLineX1, 630.0f);
}

/*
==============================================================================
CROSSHAIRS
==============================================================================
*/
struct Shapes {
    std::vector<WeaponCrosshairShape> at;
};

static Shapes Build(int32 eSight, float r, int isSight = 0) {
    Shapes t;
    WeaponType_BuildCrosshair(eSight, r, isSight, 640.0f,
                              [](const WeaponCrosshairShape* pt, void* px) { static_cast<Shapes*>(px)->at.push_back(*pt); },
                              &t);
    return t;
}

TEST_F(WeaponTypeTest, CrosshairShapesBySightType) {
    struct Case {
        int32 eSight;
        int isSight;
        size_t nShapes;
        int32 nPoints;  // of the first shape
        float vAlpha;   // of the first shape
    } atCases[] = {
        {SIGHTDISPLAYTYPE_NONE, 0, 0, 0, 0},
        {SIGHTDISPLAYTYPE_PISTOL, 0, 4, 2, 0.8f},
        {SIGHTDISPLAYTYPE_SHOTGUN, 0, 21, 2, 0.5f},  // round(2 pi 20 / 6) dashes
        {SIGHTDISPLAYTYPE_SMG, 0, 8, 16, 0.2f},      // four arcs and four ticks
        {SIGHTDISPLAYTYPE_ASSAULTRIFLE, 0, 4, 2, 0.8f},
        {SIGHTDISPLAYTYPE_MINIMI, 0, 4, 3, 0.8f},
        {SIGHTDISPLAYTYPE_RPG, 0, 4, 2, 0.8f},
        {SIGHTDISPLAYTYPE_GRENADE, 0, 4, 2, 0.8f},
        {SIGHTDISPLAYTYPE_SNIPERRIFLE, 0, 0, 0, 0},
        {SIGHTDISPLAYTYPE_SNIPERRIFLE, 1, 4, 2, 0.8f},
    };
    for (const Case& c : atCases) {
        SCOPED_TRACE(testing::Message() << "sight " << c.eSight << " flag " << c.isSight);
        Shapes t = Build(c.eSight, 20.0f, c.isSight);
        ASSERT_EQ(t.at.size(), c.nShapes);
        if (!c.nShapes) continue;
        EXPECT_EQ(t.at[0].nPoints, c.nPoints);
        EXPECT_FLOAT_EQ(t.at[0].vAlpha, c.vAlpha);
    }
    // The ticks run from r + 8 in to r; the assault rifle's start at a quarter of pi.
    Shapes tPistol = Build(SIGHTDISPLAYTYPE_PISTOL, 20.0f);
    EXPECT_FLOAT_EQ(tPistol.at[0].avPoint[1], 28.0f);
    EXPECT_FLOAT_EQ(tPistol.at[0].avPoint[3], 20.0f);
    EXPECT_FLOAT_EQ(tPistol.at[1].vAngle, 3.14159265f / 2.0f);
    EXPECT_NEAR(Build(SIGHTDISPLAYTYPE_ASSAULTRIFLE, 20.0f).at[0].vAngle, 3.14159265f / 4.0f, 1e-6);
    // The grenade's dot is four strokes of no length, thickness 2.
    Shapes tGrenade = Build(SIGHTDISPLAYTYPE_GRENADE, 20.0f);
    EXPECT_FLOAT_EQ(tGrenade.at[0].vThickness, 2.0f);
    EXPECT_FLOAT_EQ(tGrenade.at[0].avPoint[0], tGrenade.at[0].avPoint[2]);
    // The SMG's arcs span at most a quarter of pi on the circle of radius r.
    Shapes tSmg = Build(SIGHTDISPLAYTYPE_SMG, 20.0f);
    float vSpan = atan2f(tSmg.at[0].avPoint[31], tSmg.at[0].avPoint[30]) - atan2f(tSmg.at[0].avPoint[1], tSmg.at[0].avPoint[0]);
    EXPECT_NEAR(vSpan, 640.0f * 0.0171875f / 20.0f, 1e-4);
    EXPECT_NEAR(hypotf(tSmg.at[0].avPoint[0], tSmg.at[0].avPoint[1]), 20.0f, 1e-4);
    EXPECT_EQ(Build(SIGHTDISPLAYTYPE_SHOTGUN, 0.1f).at.size(), 1u);  // at least one dash
}

class CrosshairDrawTest : public WeaponTypeTest {
protected:
    // The game data's start-up opened the display on the null device with the textures and fonts;
    // the mode is set here, windowed.
    void SetUp() override {
        D3D8_SetBackend("null");
        WeaponTypeTest::SetUp();
        WeaponType_LinkHudHandlers();
        AppContext_SetFullscreen(0);
        NullDisplay_SetMode(640, 480);
        ConfigProfile* ptProfile = Config_GetActiveProfile();
        ptProfile->vCrossHairThickness = 1.0f;
        ptProfile->avCrossHairColour[0] = ptProfile->avCrossHairColour[1] = ptProfile->avCrossHairColour[2] = 1.0f;
        ptProfile->vCrossHairAlpha = 1.0f;
        D3D8_SetRecording(1);  // the strips are read from the null device's record
        D3D8_ClearCalls();
    }
    void TearDown() override {
        D3D8_SetRecording(0);
        D3D8_ClearCalls();
        WeaponType_UnloadAllSprites();
        Display_UnsetMode(nullptr);
        WeaponTypeTest::TearDown();
        D3D8_SetBackend(nullptr);
    }
    // The strips drawn: {primitive, count} in order.
    static std::vector<std::pair<uint32, uint32>> Strips() {
        std::vector<std::pair<uint32, uint32>> a;
        for (const D3D8Call& c : D3D8_GetCalls())
            if (c.eOp == D3D8OP_DRAWUP) a.push_back({c.a, c.c});
        return a;
    }
};

TEST_F(CrosshairDrawTest, EachSightTypeDrawsItsStrips) {
    Load();
    WeaponType* ptRifle = WeaponType_Get(0);
    // Every segment of a polyline is a strip of its own: a line of thickness 1, a quad otherwise.
    using Strip = std::pair<uint32, uint32>;
    const Strip tLine = {D3DPT_LINESTRIP, 1}, tQuad = {D3DPT_TRIANGLESTRIP, 2};
    struct Case {
        int32 eSight;
        size_t nStrips;
        Strip tStrip;
    } atCases[] = {
        {SIGHTDISPLAYTYPE_NONE, 0, tLine},
        {SIGHTDISPLAYTYPE_PISTOL, 4, tLine},
        {SIGHTDISPLAYTYPE_SHOTGUN, 13, tLine},  // r = 480 x 2 x pi / 240 = 4 pi: round(2 pi r / 6) dashes
        {SIGHTDISPLAYTYPE_SMG, 4 * 15 + 4, tLine},
        {SIGHTDISPLAYTYPE_ASSAULTRIFLE, 4, tLine},
        {SIGHTDISPLAYTYPE_MINIMI, 4 * 2, tLine},
        {SIGHTDISPLAYTYPE_RPG, 4, tLine},
        {SIGHTDISPLAYTYPE_GRENADE, 4, tQuad},
        {SIGHTDISPLAYTYPE_SNIPERRIFLE, 0, tLine},
    };
    for (const Case& c : atCases) {
        SCOPED_TRACE(testing::Message() << "sight " << c.eSight);
        ptRifle->eSightDisplay = c.eSight;
        WeaponTypeStatusRequest tRequest{};
        tRequest.isWeaponInHand = 1;
        tRequest.vPrecision = 2.0f;
        tRequest.vZoom = 1.0f;
        D3D8_ClearCalls();
        QTask_TriggerQTaskEvent(&ptRifle->tQTask, WeaponType_GetStatusDisplayEvent(), &tRequest);
        EXPECT_EQ(Strips(), std::vector<Strip>(c.nStrips, c.tStrip));
    }
    // A weapon that is not the one in hand draws nothing.
    ptRifle->eSightDisplay = SIGHTDISPLAYTYPE_PISTOL;
    WeaponTypeStatusRequest tAway{};
    D3D8_ClearCalls();
    QTask_TriggerQTaskEvent(&ptRifle->tQTask, WeaponType_GetStatusDisplayEvent(), &tAway);
    EXPECT_TRUE(Strips().empty());
}

TEST_F(CrosshairDrawTest, SpritesLoadPerLevelAndThePanelDrawsThem) {
    // A 16 x 8 picture as the rifle's sprite set; the pistol names a file that is not there.
    ScratchFolder::Put("rifle.tga", TargaFileHeader(2, 0, 0, 0, 0, 16, 8, 32, 8) + std::string(16 * 8 * 4, '\x7f'));
    Load();
    WeaponType* ptRifle = WeaponType_Get(0);
    WeaponType* ptPistol = WeaponType_Get(1);
    snprintf(ptRifle->zSprite, sizeof(ptRifle->zSprite), "rifle.tga");
    snprintf(ptPistol->zSprite, sizeof(ptPistol->zSprite), "pistol.tga");
    WeaponType_LoadAllSprites();
    ASSERT_TRUE(ptRifle->tSprite.isLoaded);
    EXPECT_EQ(Font_GetGlyph(&ptRifle->tSprite.tFont, 1)->nWidth, 16);
    EXPECT_FALSE(ptPistol->tSprite.isLoaded);
    EXPECT_FALSE(ptRifle->tPickupSprite.isLoaded);
    // The panel: the text placed by the layout, the sprite above it and the separator between.
    ScreenText* ptText = ScreenText_New(&ptRifle->tSprite.tFont, 256, 1);
    WeaponTypeIconRequest tRequest = {ptText, 0};
    D3D8_ClearCalls();
    QTask_TriggerQTaskEvent(&ptRifle->tQTask, WeaponType_GetDrawIconEvent(), &tRequest);
    WeaponTypeIconLayout tLayout;
    WeaponType_LayoutIcon(640, 480, (float)ScreenText_GetMaxRowWidth(ptText), (float)ScreenText_GetHeight(ptText), 16,
                          8, &tLayout);
    EXPECT_FLOAT_EQ(ptText->vX, tLayout.vTextX);
    EXPECT_FLOAT_EQ(ptText->vY, tLayout.vTextY);
    std::vector<std::pair<uint32, uint32>> atStrips = Strips();
    ASSERT_FALSE(atStrips.empty());
    EXPECT_EQ(atStrips.back(), std::make_pair((uint32)D3DPT_LINESTRIP, 1u));  // the separator last
    EXPECT_EQ(atStrips[atStrips.size() - 2], std::make_pair((uint32)D3DPT_TRIANGLESTRIP, 2u));  // the sprite
    ScreenText_Free(ptText);
    WeaponType_UnloadAllSprites();
    EXPECT_FALSE(ptRifle->tSprite.isLoaded);
}

TEST_F(CrosshairDrawTest, SharedSpriteSetsAreCountedByName) {
    ScratchFolder::Put("ammo.tga", TargaFileHeader(2, 0, 0, 0, 0, 8, 8, 32, 8) + std::string(8 * 8 * 4, '\x40'));
    Font* ptFirst = WeaponSprite_Acquire("ammo.tga");
    ASSERT_NE(ptFirst, nullptr);
    EXPECT_EQ(WeaponSprite_Acquire("AMMO.TGA"), ptFirst);  // letter case does not count
    EXPECT_EQ(WeaponSprite_GetCount("ammo.tga"), 2);
    EXPECT_EQ(WeaponSprite_Acquire("none.tga"), nullptr);
    EXPECT_EQ(WeaponSprite_GetCount("none.tga"), 0);
    WeaponSprite_Release("ammo.tga");
    EXPECT_EQ(WeaponSprite_GetCount("ammo.tga"), 1);
    WeaponSprite_Release("ammo.tga");
    EXPECT_EQ(WeaponSprite_GetCount("ammo.tga"), 0);
    WeaponSprite_Release("ammo.tga");  // nothing left to release
}

}  // namespace
