// The text file box and the typewriter: wrapping keeps a word wider than the box on a line of its
// own, gives no lines for an empty text and no empty last line after a final line end; a text file
// loads wrapped and scrolls with its bar; the credits type one character every fourth tick, stay
// 253 ticks when a page is done and start the next page empty, and the cursor blinks every 16.
#include "widgets_fixture.h"

#include <cstring>

#include "menus/slidebar.h"
#include "menus/textboxes.h"

namespace {

// Every character 8 units wide, as the debug font.
int32 Width8(const char* z, void*) { return (int32)strlen(z) * 8; }

std::vector<std::string> Wrap(std::string zText, int32 nWidth) {
    std::vector<char> ac(zText.begin(), zText.end());
    ac.push_back(0);
    std::vector<std::string> az;
    for (int32 nStart : AsciiBox_Wrap(ac.data(), (int32)zText.size(), nWidth, Width8, nullptr)) az.push_back(&ac[(size_t)nStart]);
    return az;
}

using Lines = std::vector<std::string>;

TEST(AsciiBoxWrap, WrapsWordsToTheWidth) {
    struct Case {
        const char* zText;
        int32 nWidth;
        Lines azLines;
    } atCases[] = {
        {"", 80, {}},
        {"one two\n", 80, {"one two"}},
        {"one two three four", 80, {"one two", "three four"}},
        {"a verylongwordindeed b", 40, {"a", "verylongwordindeed", "b"}},
        {"verylongwordindeed", 40, {"verylongwordindeed"}},
        {"one\n\ntwo", 80, {"one", "", "two"}},
        {"tab\tseparated words", 112, {"tab\tseparated", "words"}},
    };
    for (const Case& c : atCases) EXPECT_EQ(Wrap(c.zText, c.nWidth), c.azLines) << c.zText;
}

class TextBoxesTest : public WidgetsTest {};

TEST_F(TextBoxesTest, ATextFileLoadsWrappedAndScrolls) {
    std::string zText;
    for (int i = 0; i < 20; i++) zText += "Line number " + std::to_string(i) + "\n";
    ScratchFolder::Put("briefing.txt", zText);
    MenuManager* ptManager = OpenScreen(
        "Task_DeclareParameters(\"AsciiBox\", \"Font Resource\", \"String32\", \"Text File\", \"String32\", "
        "\"Width\", \"Int32\", \"Height\", \"Int32\");\n",
        "Task_New(909, \"AsciiBox\", \"Briefing\", \"font1.fnt\", \"LOCAL:briefing.txt\", 300, 150)");
    AsciiBox* ptBox = reinterpret_cast<AsciiBox*>(LevelQTaskID_GetTask(909));
    ASSERT_NE(ptBox, nullptr);
    EXPECT_EQ(ptBox->nLineHeight, 18);  // the debug font's 16 and 2
    ASSERT_EQ(ptBox->nLines, 20);
    EXPECT_STREQ(ptBox->pcBuffer + 1 + (*ptBox->ptLines)[3], "Line number 3");
    Frame(ptManager);  // places the bar: 20 steps
    EXPECT_EQ(ptBox->ptScrollBar->nNumOptions, 20);
    SlideBar_SetStep(ptBox->ptScrollBar, 5);
    Tick(ptManager);
    EXPECT_EQ(ptBox->nFirstLine, 5);
    Frame(ptManager);
}

TEST_F(TextBoxesTest, TheCreditsTypeOnePageAfterAnother) {
    int32 nCount = 0;
    const CreditLine* atLines = TypeWriterBox_GetCredits(&nCount);
    EXPECT_EQ(nCount, 117);
    int nPages = 0;
    for (int32 i = 0; i < nCount; i++) nPages += atLines[i].nDelay == -1 && atLines[i].nY == -1;
    EXPECT_EQ(nPages, 12);
    MenuManager* ptManager =
        OpenScreen("Task_DeclareParameters(\"TypeWriterBox\", \"Width\", \"Int32\", \"Height\", \"Int32\");\n",
                   "Task_New(910, \"TypeWriterBox\", \"Credits\", 400, 300)");
    TypeWriterBox* ptBox = reinterpret_cast<TypeWriterBox*>(LevelQTaskID_GetTask(910));
    ASSERT_NE(ptBox, nullptr);
    QTask* ptQTask = &ptBox->tWindow.tQTask;
    QTask_TriggerOptionalQTaskEventNoContext(ptQTask, MenuWindow_GetInitDataEvent());
    auto run = [&](int n) {
        for (int i = 0; i < n; i++) QTask_TriggerOptionalQTaskEventNoContext(ptQTask, QTASK_EVENT_RUN);
    };
    run(16);  // the first wait
    EXPECT_EQ(ptBox->nTyped, 0);
    run(1);
    EXPECT_EQ(ptBox->nTyped, 1);
    run(4);
    EXPECT_EQ(ptBox->nTyped, 2);
    EXPECT_TRUE(ptManager->isActivity);
    // The cursor is on for 8 ticks and off for 8.
    EXPECT_EQ(ptBox->nTicks & 8, 0);
    run(8);
    EXPECT_NE(ptBox->nTicks & 8, 0);
    Frame(ptManager);
    // On to the end of the first page: its pause line waits 253 ticks.
    int nGuard = 0;
    while (!ptBox->isPageDone && nGuard++ < 10000) run(1);
    ASSERT_TRUE(ptBox->isPageDone);
    EXPECT_EQ(ptBox->nWait, 253);
    EXPECT_EQ(atLines[ptBox->nLine].nY, -1);
    run(253);
    EXPECT_TRUE(ptBox->isPageDone);
    Frame(ptManager);  // white and faded out
    run(1);
    EXPECT_FALSE(ptBox->isPageDone);
    EXPECT_EQ(ptBox->nPageStart, ptBox->nLine);  // the next page starts empty
    EXPECT_EQ(ptBox->nTyped, 0);
    EXPECT_TRUE(atLines[ptBox->nLine].isPageStart);
}

}  // namespace
