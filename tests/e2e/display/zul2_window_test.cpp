// The game program's window on a real X server (Xvfb with a white root window): its frame is
// cleared through the display's gl backend, so a screenshot of the screen shows the 640 x 480
// client area in the clear colour (black) and nothing else changed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/png_file.h"

static bool HasCommand(const char* zName) {
    std::string zProbe = std::string("command -v ") + zName + " >/dev/null 2>&1";
    return system(zProbe.c_str()) == 0;
}

TEST(Zul2Window, AScreenshotUnderXvfbShowsTheClearedFrame) {
    if (!HasCommand("xvfb-run") || !HasCommand("import")) GTEST_SKIP() << "needs xvfb-run and ImageMagick's import";
    char zTemplate[] = "/tmp/zul2winXXXXXX";
    ASSERT_TRUE(mkdtemp(zTemplate));
    std::string zDir = zTemplate;
    std::string zShot = zDir + "/shot.png";
    // The game data the program loads at start-up, as the build makes it for scripts/run.sh.
    ASSERT_EQ(system(("cp -r " ZUL2_GAME_DATA "/material " ZUL2_GAME_DATA "/weapons " + zDir).c_str()), 0);
    // Mesa's llvmpipe can deadlock its rasteriser threads when the display closes on a loaded
    // machine; with none (LP_NUM_THREADS=0) it draws on the caller's thread.
    std::string zCommand = "cd " + zDir + " && env -u SDL_VIDEODRIVER LP_NUM_THREADS=0 XDG_RUNTIME_DIR=" + zDir +
                           " timeout 60 xvfb-run -a -s '-screen 0 1024x768x24 -wr' sh -c '" ZUL2_PROGRAM
                           " Window quiet >output.txt 2>&1 & P=$!; "
                           // Started once its flow has been made (it then reports what is not built),
                           // and a second more for the first frames, however slow the machine.
                           "for i in $(seq 1 150); do grep -q \"not built yet\" output.txt && break; sleep 0.2; done; "
                           "sleep 1; import -window root " +
                           zShot + "; kill -TERM $P; wait $P' >/dev/null 2>&1";
    ASSERT_EQ(system(zCommand.c_str()), 0) << zCommand;
    PngImage tShot;
    ASSERT_TRUE(Png_Read(zShot, &tShot));
    int nBlack = 0, nLeft = tShot.nWidth, nRight = -1, nTop = tShot.nHeight, nBottom = -1;
    for (int y = 0; y < tShot.nHeight; y++)
        for (int x = 0; x < tShot.nWidth; x++) {
            const unsigned char* pn = &tShot.anRgb[(y * tShot.nWidth + x) * 3];
            if (pn[0] || pn[1] || pn[2]) continue;
            nBlack++;
            nLeft = std::min(nLeft, x);
            nRight = std::max(nRight, x);
            nTop = std::min(nTop, y);
            nBottom = std::max(nBottom, y);
        }
    EXPECT_EQ(nBlack, 640 * 480);
    EXPECT_EQ(nRight - nLeft + 1, 640);
    EXPECT_EQ(nBottom - nTop + 1, 480);
    std::string zOutput;
    if (FILE* ptFile = fopen((zDir + "/output.txt").c_str(), "r")) {
        char zLine[512];
        while (fgets(zLine, sizeof(zLine), ptFile)) zOutput += zLine;
        fclose(ptFile);
    }
    EXPECT_EQ(zOutput.find("Fatal"), std::string::npos) << zOutput;
    EXPECT_EQ(system(("rm -rf " + zDir).c_str()), 0);
}
