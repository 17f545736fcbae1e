// The sight overlays drawn by the screen's "Draw" through the gl backend in a window of SDL's
// offscreen driver at 640 x 480, with the levels' own scope and eyepiece pictures on a white
// frame: the sniper scope black round its clear field with its hairlines through the middle, the
// binoculars' two eyepieces black at the edges and clear inside, and the designator's green
// strips round the middle; against reference pictures and by probe pixels of the presented frame. The sniper's parameter task reads
// the weapon type's "Infrared on/off" tag, made false where it is missing.
#include <vector>

#include "app/tagitem.h"
#include "app/taskfiles.h"
#include "base/qreference.h"
#include "game/data/weapontype.h"
#include "game/gameservices.h"
#include "gameplay/weapons/fire/binocularoverlay.h"
#include "gameplay/weapons/fire/laserdesignator.h"
#include "gameplay/weapons/fire/sniperoverlay.h"
#include "gameplay/weapons/fire/zoom.h"
#include "render/display.h"
#include "render/font.h"
#include "render/font_fixture.h"
#include "render/renderqueue.h"
#include "render/transcontext.h"
#include "support/png_file.h"
#include "support/weapon_rows.h"

namespace {

class OverlaysGlTest : public RenderFontTest {
protected:
    void SetUp() override {
        hWnd = RenderTest_OpenGlWindow("OverlaysGlTest");
        if (!hWnd) GTEST_SKIP() << "no offscreen video driver";
        zBackend = "gl";
        zLastRow = "TelnetDaemon_RegisterTaskType";  // the screen's "Draw" among them
        RenderFontTest::SetUp();
        SetMode(640, 480);
        WeaponRows_Register();  // the binoculars among them
        SniperOverlay_RegisterTaskType();
        LaserDesignatorOverlay_RegisterTaskType();
        isRegistered = true;
        for (const char* zName : {"snipersight.spr", "binoculars.spr"}) {
            GameSprite* g = GameSprite_Request(zName);
            ASSERT_NE(g, nullptr);
            g->ptFont = Font_Load((std::string(ZUL_LEVEL_CONTENT "/common/sprites/") + zName).c_str());
            ASSERT_NE(g->ptFont, nullptr) << zName;
            aptLoaded.push_back(g);
        }
        RenderView_Init(&tView, 8);
        eDraw = QTask_FindEvent("Draw", 1);
        ASSERT_GE(eDraw, 0);
    }
    void TearDown() override {
        if (hWnd) {
            RenderView_Free(&tView);
            for (GameSprite* g : aptLoaded) Font_Free(g->ptFont), g->ptFont = nullptr;
            if (isRegistered) {
                LaserDesignatorOverlay_UnregisterTaskType();
                SniperOverlay_UnregisterTaskType();
                WeaponRows_Unregister();
            }
            RenderFontTest::TearDown();
        }
        RenderTest_CloseGlWindow(hWnd, "OverlaysGlTest");
    }
    // One frame on white with the overlay's "Draw", seen from the origin looking along +y.
    std::vector<uint8> Draw(QTask* ptOverlay) {
        return RenderTest_Frame(&tView, 640, 480, 255, 255, 255,
                                [&] { QTask_TriggerOptionalQTaskEvent(ptOverlay, (uint16)eDraw, nullptr); });
    }
    // B, G, R of a pixel, rows from the top.
    static const uint8* Pixel(const std::vector<uint8>& an, int x, int y) { return &an[((size_t)y * 640 + x) * 3]; }
    static int Sum(const uint8* pn) { return pn[0] + pn[1] + pn[2]; }
    // The darkest pixel of the 3 x 3 round a point (a 1-pixel line may fall either side).
    static const uint8* Darkest(const std::vector<uint8>& an, int x, int y) {
        const uint8* ptBest = Pixel(an, x, y);
        for (int dy = -1; dy <= 1; dy++)
            for (int dx = -1; dx <= 1; dx++)
                if (Sum(Pixel(an, x + dx, y + dy)) < Sum(ptBest)) ptBest = Pixel(an, x + dx, y + dy);
        return ptBest;
    }
    HWND hWnd = nullptr;
    RenderView tView{};
    int32 eDraw = -1;
    std::vector<GameSprite*> aptLoaded;
    bool isRegistered = false;
};

TEST_F(OverlaysGlTest, EachSightIsDrawnByTheScreensDraw) {
    const struct {
        const char* zCase;
        const char* zReference;  // under tests/fixtures/gameplay, null: the picture of the case before
        uint16 eType;
        int nClearX, nClearY;  // a pixel of the clear field
        int nInkX, nInkY;      // a pixel of the frame, a line or a strip
        int isGreenInk;
    } atCases[] = {
        {"sniper scope: frame", "overlay_sniper.png", SniperOverlay_GetTaskTypeID(), 380, 180, 4, 4, 0},
        {"sniper scope: hairline", nullptr, SniperOverlay_GetTaskTypeID(), 380, 180, 280, 240, 0},
        {"binoculars", "overlay_binoculars.png", BinocularOverlay_GetTaskType(), 180, 240, 2, 240, 0},
        {"designator", "overlay_designator.png", LaserDesignatorOverlay_GetTaskType(), 180, 240, 344, 259, 1},
    };
    for (const auto& c : atCases) {
        SCOPED_TRACE(c.zCase);
        QTask* ptOverlay = QTask_New(nullptr, c.eType, nullptr, __FILE__, __LINE__);
        ASSERT_NE(ptOverlay, nullptr);
        std::vector<uint8> an = Draw(ptOverlay);
        if (c.zReference) {
            PngImage tReference;
            const std::string zPath = std::string(ZUL_FIXTURES) + "/gameplay/" + c.zReference;
            ASSERT_TRUE(Png_Reference(zPath, Png_FromSnapshot(an, 640, 640, 480), &tReference)) << zPath;
            EXPECT_LE(Png_CountOff(Png_FromSnapshot(an, 640, 640, 480), tReference), 40) << "pixels off " << c.zReference;
        }
        EXPECT_GT(Sum(Pixel(an, c.nClearX, c.nClearY)), 600) << "the clear field shows the scene";
        const uint8* pn = Darkest(an, c.nInkX, c.nInkY);
        if (c.isGreenInk) {
            EXPECT_GT(pn[1], pn[2] + 60) << "green, not white";
            EXPECT_GT(pn[1], pn[0] + 60);
        } else {
            EXPECT_LT(Sum(pn), 120) << "black";
        }
        QTask_Delete(ptOverlay);
    }
}

TEST_F(OverlaysGlTest, TheScopesParameterTaskReadsTheWeaponTypesInfraredTag) {
    QTask* ptTags = QTask_New(nullptr, QTask_GetBaseType(), nullptr, __FILE__, __LINE__);
    for (int isInfrared : {0, 1}) {
        SCOPED_TRACE(isInfrared);
        if (isInfrared) reinterpret_cast<TagItem*>(TagItem_Find(ptTags, "Infrared on/off"))->uValue.bValue = 1;
        WeaponTypeParametersRequest r = {-1, ptTags, nullptr};
        QTaskEventHandler pf = QTask_GetQTaskEventHandler(SniperOverlay_GetTaskTypeID(), WeaponType_GetCreateParametersEvent());
        ASSERT_NE(pf, nullptr);
        pf(nullptr, &r);
        ASSERT_NE(r.ptResult, nullptr);
        EXPECT_NE(TagItem_Find(ptTags, "Infrared on/off"), nullptr) << "made where it was missing";
        EXPECT_EQ(reinterpret_cast<SniperOverlay*>(r.ptResult)->isInfrared, isInfrared);
        // The scope made with that parameter task switches infravision with it.
        QTask* ptScope = QTask_New(nullptr, SniperOverlay_GetTaskTypeID(), r.ptResult, __FILE__, __LINE__);
        EXPECT_EQ(reinterpret_cast<SniperOverlay*>(ptScope)->isInfrared, isInfrared);
        QTask_Delete(ptScope);
        QTask_Delete(r.ptResult);
    }
    QTask_Delete(ptTags);
}

// A scope's sight below a weapon type reads the tag of the weapon type, not its own.
TEST_F(OverlaysGlTest, ASightBelowAWeaponTypeGivesItsScopeTheWeaponTypesTag) {
    QTask* ptWeapon = QTask_New(nullptr, WeaponType_GetType(), nullptr, __FILE__, __LINE__);
    ASSERT_NE(ptWeapon, nullptr);
    TagItem_CreateBool8("Infrared on/off", ptWeapon, 1);
    Zoom* z = reinterpret_cast<Zoom*>(QTask_New(ptWeapon, Zoom_GetTaskType(), nullptr, __FILE__, __LINE__));
    z->eOverlayType = SniperOverlay_GetTaskTypeID();
    QTask_TriggerOptionalQTaskEventNoContext(&z->tQTask, TaskFiles_GetUpdateInternalDataAfterLoadEvent());
    QTask* ptParameters = z->ptOverlayParameters ? static_cast<QTask*>(QReference_GetObjectOrNull(z->ptOverlayParameters)) : nullptr;
    ASSERT_NE(ptParameters, nullptr);
    EXPECT_EQ(reinterpret_cast<SniperOverlay*>(ptParameters)->isInfrared, 1);
    EXPECT_EQ(TagItem_Find(&z->tQTask, "Infrared on/off"), nullptr) << "no tag of its own made";
    QTask_Delete(ptWeapon);
}

}  // namespace
