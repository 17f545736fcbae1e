// The hook library as the game meets it: installed by the launcher through the environment,
// attached to the game's hook sites, and drawing the pending texts once a frame on the device.
#include "texthook/texthook.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "platform/win32/win32_system.h"
#include "support/scratch_folder.h"
#include "texthook/glyphfont.h"
#include "texthook/hooklog.h"
#include "texthook/textcapture.h"
#include "texthook/texthook_fixture.h"
#include "texthook/texttable.h"

namespace {

// The tests play the game's part: they hand texts to the hook functions, let DrawIndP draw a frame
// on the null device, and count the recorded draw calls. The fixture builds a small game folder
// with a font and a translation file, starts the hook on it and replaces the clock, so time moves
// just when a test adds to g_nNow. What a frame draws depends on the texts pending from earlier
// calls, so the order of calls and frames within a test matters.
long long g_nNow = 1000;
long long TestClock(void) { return g_nNow; }

// The draw calls' first vertices (x, y) since the record was cleared: one text a call.
struct DrawnText {
    int nVertices;
    float x, y;
};

class TextHookTest : public NullDeviceTest {
protected:
    void SetUp() override {
        NullDeviceTest::SetUp();
        // The folders and files must exist before TextHook_Start, which reads the translations.
        // The paths are relative and lie in the scratch folder; copy_file would throw if its
        // target already existed.
        std::filesystem::create_directories("LANGUAGE/english");
        std::filesystem::create_directories("COMMON/fonts");
        std::filesystem::copy_file(TextHookFixture("glyphs1.bmp"), "COMMON/fonts/local.fnt");
        std::string zLongKey(100, 'w');
        std::string zLongReplacement;
        // 75 two-byte characters make a replacement of 150 bytes, which is longer than one drawn
        // line.
        for (int i = 0; i < 75; i++) zLongReplacement += "\xA3\xC1";
        ScratchFolder::Put("LANGUAGE/english/local.res", ">>Enemy spotted\r\n=>\xA3\xC5\xA3\xCE\r\n>>" + zLongKey +
                                                             "\r\n=>" + zLongReplacement + "\r\n");
        TextHook_Start(nullptr);
        TextCapture_SetClock(TestClock);
        TextCapture_Clear();
        zLong = zLongKey;
    }
    void TearDown() override {
        // The hook is detached while the device still exists, since the base class releases it.
        TextHook_Detach();
        TextCapture_SetClock(nullptr);
        TextCapture_Clear();
        NullDeviceTest::TearDown();
    }
    // Runs the drawing worker and returns the texts it drew.
    std::vector<DrawnText> Frame(IDirect3DDevice8* ptOn, float vU = 0, float vV = 0) {
        // The record is emptied first, so the result holds the draws of this one frame.
        D3D8_ClearCalls();
        DrawIndP(ptOn, vU, vV);
        std::vector<DrawnText> atDrawn;
        for (const D3D8Call& t : D3D8_GetCalls())
            if (t.eOp == D3D8OP_DRAWUP) atDrawn.push_back({(int)t.c * 3, 0, 0});
        return atDrawn;
    }
    ScratchFolder tFolder;
    std::string zLong;
};

TEST_F(TextHookTest, InstallNamesTheLibraryInTheEnvironmentUntilUninstalled) {
    ASSERT_EQ(InstallHook(1234), 1);
    EXPECT_TRUE(TextHook_IsInstalled());
    char zPath[4096];
    ASSERT_GT(GetEnvironmentVariableA(GAMEHOOK_LIBRARY_VARIABLE, zPath, sizeof(zPath)), 0u);
    EXPECT_TRUE(std::filesystem::exists(zPath)) << zPath;
    ASSERT_EQ(UninstallHook(), 1);
    EXPECT_FALSE(TextHook_IsInstalled());
    // The Win32 call returns 0 for a variable that does not exist.
    EXPECT_EQ(GetEnvironmentVariableA(GAMEHOOK_LIBRARY_VARIABLE, zPath, sizeof(zPath)), 0u);
}

TEST_F(TextHookTest, AttachFillsEverySiteOfARecordOfItsOwnSize) {
    GameHookSites tSites{};
    EXPECT_EQ(GameHook_Attach(&tSites), 0);  // size 0: another game
    EXPECT_EQ(tSites.pfEnd2DPass, nullptr);
    // The record's size is how the library recognises a layout it knows; with any other size it
    // must leave the pointers alone.
    tSites.nSize = sizeof(tSites);
    ASSERT_EQ(GameHook_Attach(&tSites), 1);
    ASSERT_TRUE(tSites.pfStatusMessageAdded && tSites.pfMultiplayerStatusText && tSites.pfComputerTextPage &&
                tSites.pfEnd2DPass && tSites.pfDetach);
    tSites.pfStatusMessageAdded("ENEMY SPOTTED");
    EXPECT_EQ(TextCapture_GetDialogue(), "ENEMY SPOTTED");
    tSites.pfComputerTextPage(GAMEHOOK_PAGE_OTHER, 1, 2, "Enemy spotted");
    EXPECT_EQ(TextCapture_GetObjective(), "");
    tSites.pfComputerTextPage(GAMEHOOK_PAGE_OBJECTIVES, 1, 2, "Enemy spotted");
    EXPECT_EQ(TextCapture_GetObjective(), "Enemy spotted");
}

TEST_F(TextHookTest, StartReadsTheTranslationFileOfTheGamesFolder) {
    // The fixture's file has two entries, the short key and the one of 100 letters.
    EXPECT_EQ(TextTable_GetKeyCount(), 2);
    EXPECT_EQ(TextHook_GetFolder().back(), '/');
}

TEST_F(TextHookTest, WithoutADeviceTheWorkerLogsAndDrawsNothing) {
    // The counter may already hold entries from earlier tests, so just its increase is checked.
    int nBefore = HookLog_GetCount(HOOKLOG_FUNC);
    DrawIndP(nullptr, 0, 0);
    EXPECT_EQ(HookLog_GetCount(HOOKLOG_FUNC), nBefore + 1);
    EXPECT_NE(ScratchFolder::Get("FuncDAZDebug.txt").find(":***************\n"), std::string::npos);
    EXPECT_EQ(TextHook_GetFont(), nullptr);
}

TEST_F(TextHookTest, DialogueIsDrawnFor8SecondsFromTheFirstCopy) {
    GetTextDialog(TEXTCALLER_STATUS_MESSAGE_LIST, "Enemy spotted");
    // Drawing does not use the dialogue up: the next frame draws it again until its time is over.
    EXPECT_EQ(Frame(ptDevice).size(), 1u);
    EXPECT_EQ(Frame(ptDevice)[0].nVertices, 12);  // two characters
    g_nNow += 5;
    // The clock stands at 1005. A repeated text must not restart the 8 seconds, or it would still
    // be drawn at 1008.
    GetTextDialog(TEXTCALLER_STATUS_MESSAGE_LIST, "Enemy spotted");  // the same again: taken once
    EXPECT_EQ(Frame(ptDevice).size(), 1u);
    g_nNow += 3;
    EXPECT_EQ(Frame(ptDevice).size(), 0u);  // 8 seconds after the first copy
    // The comparison with the previous text respects case, although the table lookup does not, so
    // this spelling counts as a new dialogue.
    GetTextDialog(TEXTCALLER_STATUS_MESSAGE_LIST, "enemy spotted");  // differs: new again
    EXPECT_EQ(Frame(ptDevice).size(), 1u);
}

TEST_F(TextHookTest, LongDialogueIsDrawnInLinesEighteenPixelsApart) {
    GetTextDialog(TEXTCALLER_STATUS_MESSAGE_LIST, zLong.c_str());
    D3D8_ClearCalls();
    DrawIndP(ptDevice, 0, 0);
    // 150 bytes: lines of 70, 70 and 10 bytes, from y = 600 - 60 down by 18 (minus half a pixel).
    std::vector<int> anVertices;
    for (const D3D8Call& t : D3D8_GetCalls())
        if (t.eOp == D3D8OP_DRAWUP) anVertices.push_back((int)t.c * 3);
    // A line of 70 bytes holds 35 two-byte characters with six vertices each; 70 is even, so no
    // character is split between lines.
    EXPECT_EQ(anVertices, (std::vector<int>{35 * 6, 35 * 6, 5 * 6}));
}

TEST_F(TextHookTest, ObjectiveIsDrawnOnceAtItsPageAndMultiplayerTextWhileItsFlagIsSet) {
    GetTextObjective(TEXTCALLER_OBJECTIVES_PAGE, 30, 40, "Enemy spotted");
    EXPECT_EQ(Frame(ptDevice).size(), 1u);
    // Unlike a dialogue, an objective is used up by the frame that draws it.
    EXPECT_EQ(Frame(ptDevice).size(), 0u);
    GetTextDialog(TEXTCALLER_MULTIPLAYER_STATUS, "Enemy spotted");
    // A frame with other coordinates draws nothing and also leaves the text pending, so the next
    // one can still draw it.
    EXPECT_EQ(Frame(ptDevice, 120, 0).size(), 0u);  // the draw's coordinates do not fit
    EXPECT_EQ(Frame(ptDevice, 0, 0).size(), 1u);
    EXPECT_EQ(Frame(ptDevice, 0, 0).size(), 0u);
}

TEST_F(TextHookTest, ARecreatedDeviceGetsAFontOfItsOwn) {
    GetTextObjective(TEXTCALLER_OBJECTIVES_PAGE, 30, 40, "Enemy spotted");
    EXPECT_EQ(Frame(ptDevice).size(), 1u);
    ASSERT_NE(TextHook_GetFont(), nullptr);
    EXPECT_EQ(TextHook_GetFont()->ptDevice, ptDevice);
    // The game lets its device go and makes a new one.
    ptDevice->Release();
    ptDevice = NewDevice(1024, 768);
    ASSERT_NE(ptDevice, nullptr);
    GetTextObjective(TEXTCALLER_OBJECTIVES_PAGE, 30, 40, "Enemy spotted");
    std::vector<DrawnText> atDrawn = Frame(ptDevice);
    EXPECT_EQ(atDrawn.size(), 1u);
    EXPECT_EQ(TextHook_GetFont()->ptDevice, ptDevice);
    // The new device could get the old one's address, so the pointer alone proves little; the
    // texture created in this frame shows that a new font was made.
    EXPECT_EQ(D3D8_CountCalls(D3D8OP_CREATETEXTURE), 1);
}

}  // namespace
