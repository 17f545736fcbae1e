// Name tags over other players' bodies through the gl backend: a team mate and an enemy stand side
// by side ten metres ahead; the team mate's name shows over his head in the game's font and the
// enemy gets none, and a team mate talking on the radio shows "RADIO" over him. The probes compare
// the picture with the same frame drawn without labels; the tagged picture is held against its
// reference.
#include <filesystem>
#include <string>
#include <vector>

#include "gameplay/gl/human_gl_fixture.h"
#include "gameplay/humans/remote/humanremote.h"
#include "gameplay/humans/remote/humanremotetags.h"
#include "menus/hud/statusscreen.h"
#include "render/font.h"
#include "support/slot_fake.h"
#include "task/delayedrun.h"

SLOTS_FAKE(RemoteTag, RemoteTagSlots, REMOTETAG_SLOTS);

namespace {

constexpr double kMetre = 4096.0;

struct Label {
    std::string zText;
    float x, y;
};

class NameTagGlTest : public HumanGlTest {
protected:
    void SetUp() override {
        StartHumans("NameTagGlTest");
        if (IsSkipped()) return;
        HumanRemote_RegisterTaskType();
        // The camera ten metres to the bodies' -x, a metre up, looking along +x.
        Camera_ResetCandidate(&tCamera);
        Matrix3 tLook{{0, 0, 1, -1, 0, 0, 0, -1, 0}, 0};
        Vector3d tAt{-10.0 * kMetre, 0.0, 1.0 * kMetre};
        Camera_OfferCandidate(&tCamera, 1, &tAt, &tLook, 0.6f, 1.0f, 300.0f, nullptr, 12.0f, 0);
        std::filesystem::create_directories("common/fonts");
        std::filesystem::copy_file(std::string(ZUL_GAME_CONTENT) + "/common/fonts/fontmp.fnt", "common/fonts/fontmp.fnt",
                                   std::filesystem::copy_options::overwrite_existing);
        ptFont = Font_Load("LOCAL:common/fonts/fontmp.fnt");
        ASSERT_NE(ptFont, nullptr);
        const Vector3d tLeft{0.0, 1.5 * kMetre, 0.0}, tRight{0.0, -1.5 * kMetre, 0.0};
        ptMate = HumanRemote_New(ptRoot, &tLeft, "holst1_1", 0, 1);
        ptEnemy = HumanRemote_New(ptRoot, &tRight, "holst1_1", 1, 2);
        ASSERT_NE(ptMate, nullptr);
        ASSERT_NE(ptEnemy, nullptr);
        for (HumanRemote* r : {ptMate, ptEnemy}) {
            r->isInGame = 1;
            for (int32 t = 0; t < 5; t++) QTask_TriggerQTaskEventNoContext(T(&r->tHuman), DelayedRun_GetEvent());
        }
        tSlots.pfGetName = [this](QTask* p) -> const char* {
            return p == T(&ptMate->tHuman) ? "Gus" : p == T(&ptEnemy->tHuman) ? "Ivo" : nullptr;
        };
        tSlots.pfGetLocalTeam = [] { return (int32)0; };
        tSlots.pfIsSpectated = [](QTask*) { return 0; };
        tSlots.pfDrawLabel = [this](const char* z, float x, float y, float a) {
            tLabels.push_back({z, x, y});
            if (isDrawing) StatusScreen_DrawLabelInFont(ptFont, z, x, y, a);
        };
        tSlots.Install();
    }
    void TearDown() override {
        tSlots.Remove();
        if (ptRoot) QTask_Delete(ptRoot), ptRoot = nullptr;
        if (ptFont) Font_Free(ptFont);
        if (isRegistered) HumanRemote_UnregisterTaskType();
        HumanGlTest::TearDown();
    }
    // The frame without labels and the frame with them; the labels asked for in the second.
    void Frames(PngImage* ptPlain, PngImage* ptTagged) {
        isDrawing = false;
        *ptPlain = Frame();
        tLabels.clear();
        isDrawing = true;
        *ptTagged = Frame();
    }
    // Pixels of a box around a screen point (fractions) that differ between two pictures.
    static int Changed(const PngImage& a, const PngImage& b, float x, float y, int nHalfW = 40, int nHalfH = 12) {
        int n = 0;
        const int cx = (int)(x * 640.0f), cy = (int)(y * 480.0f);
        for (int py = std::max(cy - nHalfH, 0); py < std::min(cy + nHalfH, 480); py++)
            for (int px = std::max(cx - nHalfW, 0); px < std::min(cx + nHalfW, 640); px++) {
                const size_t i = ((size_t)py * 640 + px) * 3;
                n += std::abs(a.anRgb[i] - b.anRgb[i]) + std::abs(a.anRgb[i + 1] - b.anRgb[i + 1]) +
                         std::abs(a.anRgb[i + 2] - b.anRgb[i + 2]) > 24;
            }
        return n;
    }

    Font* ptFont = nullptr;
    HumanRemote* ptMate = nullptr;
    HumanRemote* ptEnemy = nullptr;
    RemoteTagSlotsFake tSlots;
    std::vector<Label> tLabels;
    bool isDrawing = false;
};

TEST_F(NameTagGlTest, TheTeamMateCarriesHisNameAndTheEnemyNone) {
    PngImage tPlain, tTagged;
    Frames(&tPlain, &tTagged);
    ASSERT_EQ(tLabels.size(), 1u);
    const Label& t = tLabels[0];
    EXPECT_EQ(t.zText, "Gus");
    // Over the team mate, who stands left of the middle, above his head.
    EXPECT_LT(t.x, 0.5f);
    EXPECT_GT(t.x, 0.2f);
    EXPECT_LT(t.y, 0.5f);
    EXPECT_GT(Changed(tPlain, tTagged, t.x, t.y), 30) << "the name over the team mate";
    // The enemy stands mirrored on the right: nothing over him.
    EXPECT_EQ(Changed(tPlain, tTagged, 1.0f - t.x, t.y), 0) << "nothing over the enemy";
    ExpectReference(tTagged, "gameplay/name_tag_mate.png");
}

TEST_F(NameTagGlTest, ATeamMateOnTheRadioShowsRadioOverHim) {
    ptMate->nRadioTicks = 30, ptMate->nRadioTicksMax = 32;  // the label at full alpha
    PngImage tPlain, tTagged;
    Frames(&tPlain, &tTagged);
    ASSERT_EQ(tLabels.size(), 2u);
    EXPECT_EQ(tLabels[1].zText, "RADIO");
    EXPECT_FLOAT_EQ(tLabels[1].x, tLabels[0].x);
    EXPECT_FLOAT_EQ(tLabels[1].y, tLabels[0].y * 0.9f);
    EXPECT_GT(Changed(tPlain, tTagged, tLabels[1].x, tLabels[1].y, 40, 6), 20) << "RADIO over the team mate";
    // A body out of the game gets neither.
    const Label tName = tLabels[0];
    ptMate->isInGame = 0;
    tLabels.clear();
    const PngImage tOut = Frame();
    EXPECT_TRUE(tLabels.empty());
    EXPECT_EQ(Changed(tPlain, tOut, tName.x, tName.y, 40, 24), 0);
}

}  // namespace
