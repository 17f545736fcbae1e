// The game program's window on a real X server (Xvfb with a white root window), in a folder that
// holds our own menu set: the program goes through the intro's two logos to the main menu, so a
// screenshot shows the 640 x 480 client area with the menu's background, its frame and buttons,
// and probe pixels find them (and the buttons' labels) where the menu set puts them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include <algorithm>

#include "support/png_file.h"

static bool HasCommand(const char* zName) {
    std::string zProbe = std::string("command -v ") + zName + " >/dev/null 2>&1";
    return system(zProbe.c_str()) == 0;
}

static std::string ReadAll(const std::string& zPath) {
    std::string zText;
    if (FILE* ptFile = fopen(zPath.c_str(), "r")) {
        char zLine[512];
        while (fgets(zLine, sizeof(zLine), ptFile)) zText += zLine;
        fclose(ptFile);
    }
    return zText;
}

TEST(Zul2Window, AScreenshotUnderXvfbShowsOurMainMenu) {
    if (!HasCommand("xvfb-run") || !HasCommand("import")) GTEST_SKIP() << "needs xvfb-run and ImageMagick's import";
    char zTemplate[] = "/tmp/zul2winXXXXXX";
    ASSERT_TRUE(mkdtemp(zTemplate));
    std::string zDir = zTemplate;
    std::string zShot = zDir + "/shot.png";
    ASSERT_EQ(system(("cp -r " ZUL_GAME_CONTENT "/. " + zDir).c_str()), 0);
    // Mesa's llvmpipe can deadlock its rasteriser threads when the display closes on a loaded
    // machine; with none (LP_NUM_THREADS=0) it draws on the caller's thread. The shot is taken once
    // the menu has faded in: the intro's two logos take about eight seconds at 30 ticks a second.
    std::string zCommand = "cd " + zDir + " && env -u SDL_VIDEODRIVER LP_NUM_THREADS=0 XDG_RUNTIME_DIR=" + zDir +
                           " timeout 90 xvfb-run -a -s '-screen 0 1024x768x24 -wr' sh -c '" ZUL2_PROGRAM
                           " Window quiet >output.txt 2>&1 & P=$!; "
                           "sleep 12; import -window root " +
                           zShot + "; kill -TERM $P; wait $P' >/dev/null 2>&1";
    ASSERT_EQ(system(zCommand.c_str()), 0) << zCommand << "\n" << ReadAll(zDir + "/output.txt");
    std::string zOutput = ReadAll(zDir + "/output.txt");
    EXPECT_EQ(zOutput.find("Fatal"), std::string::npos) << zOutput;
    PngImage tShot;
    ASSERT_TRUE(Png_Read(zShot, &tShot));
    // The client area: everything that is not the white root window.
    int nLeft = tShot.nWidth, nRight = -1, nTop = tShot.nHeight, nBottom = -1;
    for (int y = 0; y < tShot.nHeight; y++)
        for (int x = 0; x < tShot.nWidth; x++) {
            const unsigned char* pn = &tShot.anRgb[(y * tShot.nWidth + x) * 3];
            if (pn[0] == 255 && pn[1] == 255 && pn[2] == 255) continue;
            nLeft = std::min(nLeft, x);
            nRight = std::max(nRight, x);
            nTop = std::min(nTop, y);
            nBottom = std::max(nBottom, y);
        }
    ASSERT_EQ(nRight - nLeft + 1, 640);
    ASSERT_EQ(nBottom - nTop + 1, 480);
    auto probe = [&](int x, int y) {
        const unsigned char* pn = &tShot.anRgb[((nTop + y) * tShot.nWidth + nLeft + x) * 3];
        return std::vector<int>{pn[0], pn[1], pn[2]};
    };
    // The background's blue outside the screen's frame (top-left corner of the picture).
    std::vector<int> anBack = probe(20, 20);
    EXPECT_GT(anBack[2], anBack[0] + 30) << anBack[0] << "," << anBack[1] << "," << anBack[2];
    EXPECT_GT(anBack[2], 60);
    // The button's light edge: the first button's top-left corner piece.
    int nLight = 0;
    for (int y = 140; y < 340; y++)
        for (int x = 210; x < 430; x++) {
            std::vector<int> an = probe(x, y);
            if (an[0] > 150 && an[1] > 150 && an[2] > 150) nLight++;
        }
    EXPECT_GT(nLight, 200);  // three buttons' borders
    // Each button's label: light glyph pixels inside the border (buttons at y 160, 220 and 280,
    // 40 high, from x 220 to 420; the borders are 8-pixel pieces).
    for (int nTop = 160; nTop <= 280; nTop += 60) {
        int nInk = 0;
        for (int y = nTop + 8; y < nTop + 32; y++)
            for (int x = 228; x < 412; x++) {
                std::vector<int> an = probe(x, y);
                if (an[0] > 150 && an[1] > 150 && an[2] > 150) nInk++;
            }
        EXPECT_GT(nInk, 30) << "no label in the button at y " << nTop;
    }
    EXPECT_EQ(system(("rm -rf " + zDir).c_str()), 0);
}

// A profile made the way a player makes one: on the main menu Down twice and Return open the
// profile page, Return starts editing its name box, the name is typed and Return creates it; two
// Escapes go back and leave the program, which writes the options file "config.qsc" on its way
// out. The keys come from xdotool into the focused window once the page they are meant for shows.
TEST(Zul2Window, AProfileTypedOnTheProfilePageIsInTheOptionsFileAfterExit) {
    if (!HasCommand("xvfb-run") || !HasCommand("xdotool") || !HasCommand("import"))
        GTEST_SKIP() << "needs xvfb-run, xdotool and ImageMagick";
    char zTemplate[] = "/tmp/zul2profXXXXXX";
    ASSERT_TRUE(mkdtemp(zTemplate));
    std::string zDir = zTemplate;
    ASSERT_EQ(system(("cp -r " ZUL_GAME_CONTENT "/. " + zDir).c_str()), 0);
    // The driver waits for what the window shows rather than for fixed times (a loaded machine is
    // slow to start): "ink" is a white pixel (all three components light, which no logo of the
    // intro has) in a rectangle of the window (x, y, width, height in the 640 x 480 client area):
    // the main menu's "Profiles" label, or the profile page's "New profile" label.
    std::string zScript = zDir + "/drive.sh";
    if (FILE* ptFile = fopen(zScript.c_str(), "w")) {
        fputs(ZUL2_PROGRAM " Window quiet >output.txt 2>&1 &\n"
              "P=$!\n"
              "W=''; for i in $(seq 60); do W=$(xdotool search --name ZUL2 | head -1); [ -n \"$W\" ] && break; sleep 1; done\n"
              "ink() {\n"
              "  for i in $(seq 60); do\n"
              "    eval $(xdotool getwindowgeometry --shell $W)\n"
              "    import -window root -crop ${3}x${4}+$((X + $1))+$((Y + $2)) shot.png 2>/dev/null\n"
              "    M=$(convert shot.png -fx 'min(r,min(g,b))' -format '%[fx:int(255*maxima)]' info: 2>/dev/null)\n"
              "    [ \"${M:-0}\" -gt 150 ] && sleep 1 && return 0\n"
              "    sleep 1\n"
              "  done\n"
              "  echo \"no ink at $1 $2\" >>output.txt\n"
              "}\n"
              "ink 290 294 60 12\n"
              "xdotool windowfocus --sync $W\n"
              "xdotool key --delay 400 Down Down Return\n"
              "ink 150 152 60 14\n"
              "xdotool key --delay 400 Return\n"
              "sleep 1\n"
              "xdotool type --delay 200 Rookie7\n"
              "xdotool key --delay 400 Return\n"
              "sleep 2\n"
              "xdotool key --delay 400 Escape\n"
              "ink 290 294 60 12\n"
              "xdotool key --delay 400 Escape\n"
              "for i in $(seq 30); do kill -0 $P 2>/dev/null || break; sleep 1; done\n"
              "if kill -0 $P 2>/dev/null; then echo 'still running' >>output.txt; kill -TERM $P; fi\n"
              "wait $P\n"
              "echo \"exit $?\" >>output.txt\n",
              ptFile);
        fclose(ptFile);
    }
    std::string zCommand = "cd " + zDir + " && env -u SDL_VIDEODRIVER LP_NUM_THREADS=0 XDG_RUNTIME_DIR=" + zDir +
                           " timeout 300 xvfb-run -a -s '-screen 0 1024x768x24 -wr' sh drive.sh >/dev/null 2>&1";
    ASSERT_EQ(system(zCommand.c_str()), 0) << zCommand << "\n" << ReadAll(zDir + "/output.txt");
    std::string zOutput = ReadAll(zDir + "/output.txt");
    EXPECT_EQ(zOutput.find("Fatal"), std::string::npos) << zOutput;
    EXPECT_NE(zOutput.find("exit 0"), std::string::npos) << zOutput;  // left by its menu, not killed
    std::string zConfig = ReadAll(zDir + "/config.qsc");
    EXPECT_NE(zConfig.find("GOPlayer(\"Rookie7\");"), std::string::npos) << zConfig;
    EXPECT_EQ(system(("rm -rf " + zDir).c_str()), 0);
}
