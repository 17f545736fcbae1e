// The game's hook points with the real hook library (libZUL_Dll.so) loaded as the Chinese
// launcher has the game load it: a status message the game adds is drawn translated, with the
// library's glyphs, at the end of the frame's 2-D pass, and the game's device state is as before.
#include "render/hookpoint.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "render/draw2d.h"
#include "render/render_fixture.h"
#include "support/scratch_folder.h"

namespace {

class HookPointTest : public RenderTest {
protected:
    void SetUp() override {
        std::filesystem::create_directories("LANGUAGE/english");
        std::filesystem::create_directories("COMMON/fonts");
        std::filesystem::copy_file(ZUL_TEXTHOOK_FIXTURES "/local.res", "LANGUAGE/english/local.res");
        std::filesystem::copy_file(ZUL_TEXTHOOK_FIXTURES "/glyphs4.bmp", "COMMON/fonts/local.fnt");
        setenv(GAMEHOOK_LIBRARY_VARIABLE, ZUL_HOOK_LIBRARY, 1);
    }
    void TearDown() override {
        HookPoint_Unload();
        unsetenv(GAMEHOOK_LIBRARY_VARIABLE);
        RenderTest::TearDown();
    }
    // One frame: 2-D drawing of the game, then the end of its 2-D pass. Returns the vertex counts
    // of the library's triangle lists (the game's own strips are triangle strips).
    std::vector<int> Frame() {
        Display_SwapBuffers();
        D3D8_ClearCalls();
        Draw2D_Rect(10, 10, 40, 20, 128, 0, 0, 0, -1);
        Display_RenderFrame();
        std::vector<int> anVertices;
        for (const D3D8Call& t : D3D8_GetCalls())
            if (t.eOp == D3D8OP_DRAWUP && t.a == D3DPT_TRIANGLELIST) anVertices.push_back((int)t.c * 3);
        return anVertices;
    }
    ScratchFolder tFolder;  // the game's folder: the library reads its files from there
};

TEST_F(HookPointTest, StatusMessageIsDrawnTranslatedAtTheEndOfThe2DPass) {
    Open();
    SetMode(800, 600);
    HookPoint_Load();
    ASSERT_TRUE(HookPoint_IsLoaded());
    HookPoint_Load();  // loaded and attached once: a second load changes nothing
    EXPECT_EQ(Frame(), std::vector<int>{});  // nothing caught yet
    const std::string zGameText = "Enemy spotted";
    HookPoint_StatusMessageAdded(zGameText.c_str());
    EXPECT_EQ(zGameText, "Enemy spotted");  // the game's text is read, never changed
    IDirect3DDevice8* ptDevice = Direct3D_GetDevice();
    DWORD nZ = 0, nBlend = 0;
    ptDevice->GetRenderState(D3DRS_ZENABLE, &nZ);
    ptDevice->GetRenderState(D3DRS_ALPHABLENDENABLE, &nBlend);
    // "ENEMY" in five full-width characters: two triangles each.
    EXPECT_EQ(Frame(), std::vector<int>{30});
    DWORD nValue = 0;
    ptDevice->GetRenderState(D3DRS_ZENABLE, &nValue);
    EXPECT_EQ(nValue, nZ);
    ptDevice->GetRenderState(D3DRS_ALPHABLENDENABLE, &nValue);
    EXPECT_EQ(nValue, nBlend);
    // A text the translation does not know is left to the game.
    HookPoint_StatusMessageAdded("Hello");
    EXPECT_EQ(Frame(), std::vector<int>{30});  // still the pending dialogue
}

TEST_F(HookPointTest, BeforeADeviceExistsTheEndOfThePassIsNotHandedOn) {
    Open();
    HookPoint_Load();
    ASSERT_TRUE(HookPoint_IsLoaded());
    ASSERT_EQ(Direct3D_GetDevice(), nullptr);  // no mode set yet
    HookPoint_StatusMessageAdded("Enemy spotted");
    Display_RenderFrame();
    // The library would log a missing device; it was not called.
    EXPECT_FALSE(std::filesystem::exists("FuncDAZDebug.txt"));
}

// The device goes before the library: at a mode change, and at the program's end, which releases
// the device before the hubs unload the library. The library lets go of its glyphs while the
// device still lives (under the sanitizers a late release is a use after free) and draws again
// on the next device.
TEST_F(HookPointTest, DeviceThatGoesFirstIsLetGoOfBeforeItGoes) {
    Open();
    SetMode(800, 600);
    HookPoint_Load();
    ASSERT_TRUE(HookPoint_IsLoaded());
    HookPoint_StatusMessageAdded("Enemy spotted");
    EXPECT_EQ(Frame(), std::vector<int>{30});
    SetMode(1024, 768);
    EXPECT_EQ(Frame(), std::vector<int>{30});
    Display_UnsetMode(nullptr);
    HookPoint_Unload();
    EXPECT_FALSE(HookPoint_IsLoaded());
}

TEST_F(HookPointTest, WithoutALibraryTheHookPointsDoNothing) {
    unsetenv(GAMEHOOK_LIBRARY_VARIABLE);
    Open();
    SetMode(800, 600);
    HookPoint_Load();
    EXPECT_FALSE(HookPoint_IsLoaded());
    HookPoint_StatusMessageAdded("Enemy spotted");
    HookPoint_ComputerTextPage(GAMEHOOK_PAGE_OBJECTIVES, 1, 2, "Enemy spotted");
    EXPECT_EQ(Frame(), std::vector<int>{});
}

TEST_F(HookPointTest, LibraryThatDoesNotLoadIsAWarning) {
    setenv(GAMEHOOK_LIBRARY_VARIABLE, "./no-such-library.so", 1);
    Open();
    HookPoint_Load();
    EXPECT_FALSE(HookPoint_IsLoaded());
    ASSERT_EQ(ErrorCapture::Warnings().size(), 1u);
    EXPECT_NE(ErrorCapture::Warnings()[0].find("could not be loaded"), std::string::npos);
}

}  // namespace
