// The text scroller: how texts become lines (a long word stays whole, an over-long text is dropped
// with its log line), lines expire and fade, and the drawing starts at the oldest line and shows
// every line while the scoreboard key is held.
#include "hud_fixture.h"

#include "app/input.h"
#include "support/slot_fake.h"

SLOTS_FAKE(Menus, MenuSlots, MENU_SLOTS);

namespace {

class TextScrollerTest : public HudTest {
protected:
    TextScroller* Scroller(int nVisible = 5, int nLifetime = 100) {
        TextScrollerCreate tCreate = {10.0f, 20.0f, nLifetime, nVisible, Hud()->ptFont};
        return reinterpret_cast<TextScroller*>(TextScroller_New(ptRoot, &tCreate));
    }
    // The lines the last draw placed, in ring order from the oldest, as their texts.
    static std::vector<std::string> Drawn(TextScroller* s) {
        std::vector<std::string> at;
        for (int i = 0; i < TEXTSCROLLER_LINES; i++) {
            TextScrollerLine& t = s->atLines[(s->nNext + i) % TEXTSCROLLER_LINES];
            if (t.ptText->vY >= 0.0f) at.push_back(t.zText);
        }
        return at;
    }
    static void ClearPlaces(TextScroller* s) {
        for (TextScrollerLine& t : s->atLines) t.ptText->vY = -1.0f;
    }
};

TEST_F(TextScrollerTest, SeventyCharactersWithoutSpacesAreOneLine) {
    TextScroller* s = Scroller();
    TextScroller_Add(std::string(70, 'x').c_str(), &s->tQTask, 2);
    EXPECT_EQ(s->nNext, 1);
    EXPECT_EQ(std::string(s->atLines[0].zText), std::string(70, 'x') + " ");
    EXPECT_TRUE(s->atLines[0].isVisible);
    EXPECT_FALSE(s->atLines[1].isVisible);
    EXPECT_STREQ(s->atLines[1].zText, "1: NOT SET");
}

TEST_F(TextScrollerTest, WordsJoinWhileTheLineHoldsFewerThanSeventy) {
    TextScroller* s = Scroller();
    std::string zWord(30, 'a');
    TextScroller_Add((zWord + " " + zWord + " " + zWord + " end").c_str(), &s->tQTask, 5);
    ASSERT_EQ(s->nNext, 2);
    EXPECT_EQ(std::string(s->atLines[0].zText), zWord + " " + zWord + " " + zWord + " ");  // 93 characters
    EXPECT_STREQ(s->atLines[1].zText, "end ");
}

TEST_F(TextScrollerTest, ATextOver1024CharactersIsDroppedWithALogLine) {
    MenuSlotsFake tSlots;
    std::vector<std::string> azLog;
    tSlots.pfNetLog = [&](const char* z) { azLog.push_back(z); };
    tSlots.Install();
    TextScroller* s = Scroller();
    TextScroller_Add(std::string(1025, 'y').c_str(), &s->tQTask, 1);
    EXPECT_EQ(s->nNext, 0);
    ASSERT_EQ(azLog.size(), 1u);
    EXPECT_EQ(azLog[0], "TextScroller_Add: Skipping very long text\n");
    TextScroller_Add(std::string(1024, 'y').c_str(), &s->tQTask, 1);
    EXPECT_EQ(s->nNext, 1);
}

TEST_F(TextScrollerTest, LinesExpireAfterTheirLifetime) {
    TextScroller* s = Scroller(5, 100);
    SetTick(1000);
    TextScroller_Add("hello", &s->tQTask, 0);
    EXPECT_EQ(s->atLines[0].nExpiry, 1100);
    SetTick(1099);
    Tick(&s->tQTask);  // 1100: not below
    EXPECT_TRUE(s->atLines[0].isVisible);
    Tick(&s->tQTask);  // 1101
    EXPECT_FALSE(s->atLines[0].isVisible);
}

TEST_F(TextScrollerTest, FadesInOverTheFirstTwentiethAndOutOverTheLastFifth) {
    const struct {
        int nAge;
        float vFade;
    } atCases[] = {{0, 0.0f}, {2, 0.4f}, {5, 1.0f}, {50, 1.0f}, {80, 1.0f}, {90, 0.5f}, {100, 0.0f}, {101, 0.0f}};
    for (const auto& t : atCases) EXPECT_NEAR(TextScroller_GetFade(t.nAge, 100), t.vFade, 1e-5f) << t.nAge;
}

TEST_F(TextScrollerTest, DrawsFromTheOldestLineAndTheScoreboardKeyShowsAllTen) {
    TextScroller* s = Scroller(5, 1000);
    for (int i = 0; i < 12; i++) TextScroller_Add(("line" + std::to_string(i)).c_str(), &s->tQTask, 3);
    EXPECT_EQ(s->nNext, 2);
    ClearPlaces(s);
    Draw(&s->tQTask);
    EXPECT_EQ(Drawn(s), (std::vector<std::string>{"line7 ", "line8 ", "line9 ", "line10 ", "line11 "}));
    // The oldest line shown keeps the place of the sixth row: skipped lines move the pen too.
    float y = 20.0f;
    for (int i = 0; i < 5; i++) y += 1.1f * (float)Font_GetLineHeight(Hud()->ptFont);
    EXPECT_FLOAT_EQ(s->atLines[7].ptText->vY, (float)(int)y);
    InputPort* ptPort = InputPort_Get(0);
    ASSERT_NE(ptPort, nullptr);
    ptPort->tRecord.nBits |= TEXTSCROLLER_SHOW_ALL_BIT;
    ClearPlaces(s);
    Draw(&s->tQTask);
    ptPort->tRecord.nBits &= ~TEXTSCROLLER_SHOW_ALL_BIT;
    EXPECT_EQ(Drawn(s).size(), 10u);
    EXPECT_EQ(Drawn(s).front(), "line2 ");
}

}  // namespace
