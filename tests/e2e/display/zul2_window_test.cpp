// The game program's window on a real X server (Xvfb with a white root window), in a folder that
// holds our own menu set: the program goes through the intro's two logos to the main menu, so a
// screenshot shows the 640 x 480 client area with the menu's background, its frame and buttons,
// and probe pixels find them (and the buttons' labels) where the menu set puts them. Keys and the
// mouse come from xdotool; the sound, where a test listens, from OpenAL Soft's wave-file output.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "e2e/display/window_driver.h"
#include "support/free_port.h"
#include "support/lan_game_ports.h"
#include "support/png_file.h"

static double MeanBrightness(const PngImage& tArea, int x0, int y0, int x1, int y1) {
    double v = 0.0;
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++)
            for (int c = 0; c < 3; c++) v += tArea.anRgb[(y * tArea.nWidth + x) * 3 + c];
    return v / (3.0 * (x1 - x0) * (y1 - y0));
}

// Runs a driver script in zDir under its own Xvfb: zBefore, the program in a window with the
// further words zWords (its output in output.txt), kDriverFunctions, zBody, kDriverEnd. False when
// the run did not end in time.
static bool RunDriver(const std::string& zDir, const std::string& zBody, int nSeconds, const std::string& zWords = "",
                      const std::string& zBefore = "") {
    std::string zScript = zDir + "/drive.sh";
    FILE* ptFile = fopen(zScript.c_str(), "w");
    if (!ptFile) return false;
    fputs(zBefore.c_str(), ptFile);
    fputs((ZUL2_PROGRAM " Window quiet " + zWords + " >output.txt 2>&1 &\n").c_str(), ptFile);
    fputs(kDriverFunctions, ptFile);
    fputs(zBody.c_str(), ptFile);
    fputs(kDriverEnd, ptFile);
    fclose(ptFile);
    // Mesa's llvmpipe can deadlock its rasteriser threads when the display closes on a loaded
    // machine; with none (LP_NUM_THREADS=0) it draws on the caller's thread.
    // Under the sanitizers the program in the X window leaves without the leak check: at its exit
    // LeakSanitizer's thread tracer crashes now and then over the window's GL and sound threads
    // (the leak checks of the same code run in the in-process tests and the headless programs).
    std::string zCommand = "cd " + zDir + " && env -u SDL_VIDEODRIVER LP_NUM_THREADS=0" +
                           " ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\" XDG_RUNTIME_DIR=" + zDir +
                           " timeout " + std::to_string(nSeconds) +
                           " xvfb-run -a -s '-screen 0 1024x768x24 -wr' sh drive.sh >/dev/null 2>&1";
    return system(zCommand.c_str()) == 0;
}

// What a driver that ends the program through its menus leaves: no fatal error, every wait
// answered, and the program gone by itself with 0.
static void ExpectLeftByItsMenu(const std::string& zDir) {
    std::string zOutput = ReadAll(zDir + "/output.txt"), zDrive = ReadAll(zDir + "/drive.txt");
    EXPECT_EQ(zOutput.find("Fatal"), std::string::npos) << zOutput;
    EXPECT_EQ(zDrive.find("not seen"), std::string::npos) << zDrive << zOutput;
    EXPECT_NE(zDrive.find("exit 0"), std::string::npos) << zDrive << zOutput;  // not killed
}

// Each test drives the program in a folder of its own, under /tmp, that holds our content: the
// menus' tree, and with isLevels the levels' too (times kept: a compiled script must stay newer
// than its source). Without the X tools the tests are skipped.
class Zul2Window : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HasCommand("xvfb-run") || !HasCommand("xdotool") || !HasCommand("import"))
            GTEST_SKIP() << "needs xvfb-run, xdotool and ImageMagick";
        char zTemplate[] = "/tmp/zul2winXXXXXX";
        ASSERT_TRUE(mkdtemp(zTemplate));
        zDir = zTemplate;
    }
    void TearDown() override {
        if (!zDir.empty()) {
            EXPECT_EQ(system(("rm -rf " + zDir).c_str()), 0);
        }
    }
    // The content copied into zFolder (made when missing).
    static void PutContent(const std::string& zFolder, bool isLevels) {
        const std::string zTrees = isLevels ? ZUL_GAME_CONTENT "/. " ZUL_LEVEL_CONTENT "/." : ZUL_GAME_CONTENT "/.";
        ASSERT_EQ(system(("mkdir -p " + zFolder + " && cp -a " + zTrees + " " + zFolder).c_str()), 0);
    }
    // The content for a client and, in its folder "server", for a dedicated server; the driver's
    // lines that start the server (no display of its own, its pid in S) and wait until it serves
    // the folder's multiplayer map.
    std::string PutClientAndServer(const std::string& zPort) {
        PutContent(zDir, true);
        PutOptions640(zDir);
        PutContent(zDir + "/server", true);
        return "(cd server && exec " ZUL2_PROGRAM " ServerDedicated Port" + zPort +
               " >output.txt 2>&1) &\nS=$!\n"
               "for i in $(seq 60); do grep -q 'GameStarted true' server/Multiplayer.log 2>/dev/null "
               "&& break; sleep 1; done\n";
    }
    std::string zDir;
};

TEST_F(Zul2Window, AScreenshotUnderXvfbShowsOurMainMenu) {
    PutContent(zDir, false);
    // The shot is taken once the menu has faded in after the intro's two logos.
    ASSERT_TRUE(RunDriver(zDir,
                          "eval \"seen 'main menu' $MENU\"\n"
                          "import -window root shot.png\n"
                          "kill -TERM $P\n",
                          120))
        << ReadAll(zDir + "/drive.txt") << ReadAll(zDir + "/output.txt");
    std::string zDrive = ReadAll(zDir + "/drive.txt");
    EXPECT_EQ(zDrive.find("not seen"), std::string::npos) << zDrive;
    std::string zShot = zDir + "/shot.png";
    std::string zOutput = ReadAll(zDir + "/output.txt");
    EXPECT_EQ(zOutput.find("Fatal"), std::string::npos) << zOutput;
    PngImage tShot;
    ASSERT_TRUE(Png_Read(zShot, &tShot));
    // The client area: everything that is not the white root window.
    PngImage tArea = ClientArea(tShot);
    ASSERT_EQ(tArea.nWidth, 640);
    auto probe = [&](int x, int y) {
        const unsigned char* pn = &tArea.anRgb[(y * tArea.nWidth + x) * 3];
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
    // Each button's label: light blue (or, highlighted, white) glyph pixels inside the border
    // (buttons at y 160, 220 and 280, 40 high, from x 220 to 420; the borders are 8-pixel pieces).
    for (int nTop = 160; nTop <= 280; nTop += 60) {
        int nInk = 0;
        for (int y = nTop + 8; y < nTop + 32; y++)
            for (int x = 228; x < 412; x++) {
                std::vector<int> an = probe(x, y);
                if (an[2] > 200 && an[1] > 120) nInk++;
            }
        EXPECT_GT(nInk, 30) << "no label in the button at y " << nTop;
    }
}

// A profile made the way a player makes one: on the main menu Down twice and Return open the
// profile page, Return starts editing its name box, the name is typed and Return creates it;
// Escape goes back, Escape again asks whether to quit, and Left and Return ("Quit") leave the
// program, which writes the options file "config.qsc" on its way out. The keys come from xdotool
// into the focused window once the page they are meant for shows.
TEST_F(Zul2Window, AProfileTypedOnTheProfilePageIsInTheOptionsFileAfterExit) {
    PutContent(zDir, false);
    // The profile page shows its background and its "New profile" label.
    ASSERT_TRUE(RunDriver(zDir,
                          "eval \"seen 'main menu' $MENU\"\n"
                          "xdotool windowfocus --sync $W\n"
                          "xdotool key --delay 400 Down Down Return\n"
                          "seen 'profile page' 10 10 20 20 'b > r + 0.15' mean 150 152 60 14 \"$LABEL\" maxima\n"
                          "xdotool key --delay 400 Return\n"
                          "sleep 3\n"  // the name box takes keys from its next frame: a slow build needs a while
                          "xdotool type --delay 200 Rookie7\n"
                          "xdotool key --delay 400 Return\n"
                          "sleep 2\n"
                          "xdotool key --delay 400 Escape\n"
                          "eval \"seen 'main menu again' $MENU\"\n"
                          "xdotool key --delay 400 Escape\n"
                          "eval \"seen 'quit popup' $POPUP\"\n"
                          "xdotool key --delay 400 Left Return\n",
                          300))
        << ReadAll(zDir + "/drive.txt") << ReadAll(zDir + "/output.txt");
    ExpectLeftByItsMenu(zDir);
    std::string zConfig = ReadAll(zDir + "/config.qsc");
    EXPECT_NE(zConfig.find("GOPlayer(\"Rookie7\");"), std::string::npos) << zConfig;
}

// The demo mission chosen the way a player does: New Game on the main menu (its first button,
// highlighted with the mouse, chosen with Return) loads it behind the loading screen, and the
// level is seen through its scripted camera: sky with clouds above, the valley's ground below,
// the lake and the house between. Escape opens the in-game menu (its frame darkens the middle of
// the view), and its Quit button (Down, Return) leaves the program, which writes the options file
// on its way out.
TEST_F(Zul2Window, NewGameShowsTheDemoMissionAndItsInGameMenuQuits) {
    PutContent(zDir, true);
    PutOptions640(zDir);
    // The level shows its sky at the top middle, a light blue that neither the menu's dark
    // background nor the grey loading screen has; the in-game menu its "Resume" label.
    ASSERT_TRUE(RunDriver(zDir,
                          "eval \"seen 'main menu' $MENU\"\n"
                          "xdotool windowfocus --sync $W\n"
                          "xdotool mousemove --window $W 320 180\n"
                          "sleep 1\n"
                          "xdotool key --delay 400 Return\n"
                          "seen 'level' 300 10 40 20 'b > 0.6 && b > r + 0.15' mean\n"
                          "sleep 2\n"
                          "import -window root level.png\n"
                          "xdotool key --delay 400 Escape\n"
                          "seen 'in-game menu' 300 10 40 20 'b > 0.6 && b > r + 0.15' mean "
                          "290 192 60 16 \"$LABEL\" maxima\n"
                          "sleep 1\n"
                          "import -window root menu.png\n"
                          "xdotool key --delay 400 Down Return\n",
                          400))
        << ReadAll(zDir + "/drive.txt") << ReadAll(zDir + "/output.txt");
    ExpectLeftByItsMenu(zDir);

    PngImage tShot, tMenuShot;
    ASSERT_TRUE(Png_Read(zDir + "/level.png", &tShot));
    ASSERT_TRUE(Png_Read(zDir + "/menu.png", &tMenuShot));
    PngImage tLevel = ClientArea(tShot), tMenu = ClientArea(tMenuShot);
    ASSERT_EQ(tLevel.nWidth, 640);
    ASSERT_EQ(tMenu.nWidth, 640);
    // Colour classes, wide enough for the light of the time of day and the texture filtering.
    // The sky a light blue, the ground grass green or rock grey, the lake a darker blue than the
    // sky: at this grazing angle it reflects a part of its sky map, over its own dark colour and,
    // near the shore, the lake bed seen through it.
    // The sky blue, or the light grey-blue of its clouds; clouds the whitest of them.
    auto isSky = [](int r, int g, int b) { return b > 200 && b >= g && b + 5 >= r; };
    auto isCloud = [](int r, int, int b) { return b > 200 && r > 150 && b < r + 40; };
    auto isClearSky = [](int r, int, int b) { return b > 225 && b > r + 60; };
    auto isGround = [](int r, int g, int b) { return g + 10 >= b && r + g + b > 90; };
    auto isWater = [](int r, int g, int b) { return b <= 225 && b >= g && b > r + 30; };
    const int nTopRows = 640 * 60, nBottomRows = 640 * 60;
    EXPECT_GT(CountPixels(tLevel, 0, 0, 640, 60, isSky), nTopRows * 9 / 10) << "no sky above";
    // Clouds drift over it, with clear sky between them.
    EXPECT_GT(CountPixels(tLevel, 0, 0, 640, 60, isCloud), nTopRows / 20) << "no clouds";
    EXPECT_GT(CountPixels(tLevel, 0, 0, 640, 60, isClearSky), nTopRows / 5) << "no clear sky between the clouds";
    EXPECT_GT(CountPixels(tLevel, 0, 420, 640, 480, isGround), nBottomRows * 9 / 10) << "no ground below";
    EXPECT_GT(CountPixels(tLevel, 0, 160, 640, 360, isWater), 2000) << "no lake";
    // The props: the house's brick walls and the crates' boards, reds and browns that neither the
    // ground, the lake, the sky nor the trees' leaves have.
    auto isProp = [](int r, int g, int b) { return r > g + 40 && r > b + 50; };
    EXPECT_GT(CountPixels(tLevel, 0, 120, 640, 360, isProp), 300) << "no house";
    // The in-game menu's frame (x 200 to 440, y 160 to 320) darkens what it covers; the view
    // outside it is the level still.
    EXPECT_LT(MeanBrightness(tMenu, 205, 165, 435, 315), 0.7 * MeanBrightness(tLevel, 205, 165, 435, 315));
    EXPECT_GT(CountPixels(tMenu, 0, 0, 640, 60, isSky), nTopRows * 9 / 10);
    EXPECT_NE(ReadAll(zDir + "/config.qsc").find("GOPlayer("), std::string::npos);
}

// The demo mission started from the command line shows its HUD over the level: the welcome
// message typed in its box at the top left (the box at x 5, y 124, 320 by 52 pixels, the text in
// the messages' light blue) and the mission timer's minutes and seconds in white at the bottom
// centre. SIGTERM ends the program.
TEST_F(Zul2Window, Level1ShowsItsMessageTypedInItsBoxAndTheMissionTimer) {
    PutContent(zDir, true);
    PutOptions640(zDir);
    ASSERT_TRUE(RunDriver(zDir,
                          "seen 'level' 300 10 40 20 'b > 0.6 && b > r + 0.15' mean\n"
                          "seen 'the message' 8 126 317 50 'b > 0.93 && r < 0.54 && g > 0.44 && g < 0.77' maxima\n"
                          "shot hud.png\n"
                          "kill -TERM $P\n",
                          300, "Level1"))
        << ReadAll(zDir + "/drive.txt") << ReadAll(zDir + "/output.txt");
    std::string zOutput = ReadAll(zDir + "/output.txt");
    EXPECT_EQ(zOutput.find("Fatal"), std::string::npos) << zOutput;
    PngImage tHud;
    ASSERT_TRUE(Png_Read(zDir + "/hud.png", &tHud));
    ASSERT_EQ(tHud.nWidth, 640);
    auto isInk = [](int r, int g, int b) { return b > 235 && r < 140 && g > 110 && g < 200; };
    auto isWhite = [](int r, int g, int b) { return std::min(r, std::min(g, b)) > 200; };
    EXPECT_GT(CountPixels(tHud, 8, 126, 325, 176, isInk), 20) << "no message text in its box";
    EXPECT_EQ(CountPixels(tHud, 330, 126, 640, 176, isInk), 0) << "message ink outside its box";
    EXPECT_GT(CountPixels(tHud, 270, 428, 370, 448, isWhite), 15) << "no mission timer";
}

// The mission computer in the demo mission: the ComputerObjectives key (O) opens it on its
// objectives page over the game view - the device's grey frame round the black page, the page's
// title and the level's two objectives in the computer's white and blue, the tabs in the lower
// left. The picture of the device (above the mission timer) is checked against its reference.
TEST_F(Zul2Window, Level1OpensTheMissionComputerOnItsObjectivesFromItsKey) {
    PutContent(zDir, true);
    PutOptions640WithKeys(zDir, {"ComputerObjectives,INPUTPORT_DEVICE_KEYBOARD,KEY_O"});
    ASSERT_TRUE(RunDriver(zDir,
                          "seen 'level' 300 10 40 20 'b > 0.6 && b > r + 0.15' mean\n"
                          "xdotool windowfocus --sync $W\n"
                          "xdotool keydown o; sleep 0.5; xdotool keyup o\n"
                          "seen 'the computer' 100 150 300 100 'max(r,max(g,b)) < 0.1' mean "
                          "200 60 120 24 'min(r,min(g,b)) > 0.7' maxima\n"
                          "sleep 2\n"
                          "shot computer.png\n"
                          "kill -TERM $P\n",
                          300, "Level1"))
        << ReadAll(zDir + "/drive.txt") << ReadAll(zDir + "/output.txt");
    const std::string zDrive = ReadAll(zDir + "/drive.txt"), zOutput = ReadAll(zDir + "/output.txt");
    EXPECT_EQ(zDrive.find("not seen"), std::string::npos) << zDrive << zOutput;
    EXPECT_EQ(zOutput.find("Fatal"), std::string::npos) << zOutput;
    PngImage tShot;
    ASSERT_TRUE(Png_Read(zDir + "/computer.png", &tShot));
    ASSERT_EQ(tShot.nWidth, 640);
    // The device without the mission timer below it (rows 0 to 419) against the reference; the
    // level's welcome message, typed over the page's left for its first seconds, and the top of the
    // flyby's subtitle in the lower left, both there or not by how far the level has run, are left out.
    auto Device = [](const PngImage& t) {
        PngImage d;
        d.nWidth = 640, d.nHeight = 420;
        d.anRgb.assign(t.anRgb.begin(), t.anRgb.begin() + 640 * 420 * 3);
        auto Blank = [&d](int x0, int y0, int x1, int y1) {
            for (int y = y0; y < y1; y++)
                for (int x = x0; x < x1; x++)
                    for (int c = 0; c < 3; c++) d.anRgb[(y * 640 + x) * 3 + c] = 0;
        };
        Blank(0, 118, 332, 182);
        Blank(0, 396, 240, 420);
        return d;
    };
    const PngImage tDevice = Device(tShot);
    PngImage tReference;
    const std::string zReference = std::string(ZUL_FIXTURES) + "/gameplay/computer_objectives.png";
    ASSERT_TRUE(Png_Reference(zReference, tDevice, &tReference)) << zReference;
    ASSERT_EQ(tReference.nWidth, 640);
    EXPECT_LE(Png_CountOff(tDevice, Device(tReference)), 150) << "pixels off the reference";
    // Probes: the frame's grey at the corners, the black page, the objectives' text.
    auto isGrey = [](int r, int g, int b) { return std::abs(r - g) < 16 && std::abs(g - b) < 16 && r > 40 && r < 160; };
    auto isWhite = [](int r, int g, int b) { return std::min(r, std::min(g, b)) > 180; };
    auto isBlue = [](int r, int, int b) { return b > 150 && b > r + 60; };
    EXPECT_GT(CountPixels(tShot, 0, 0, 60, 30, isGrey), 60 * 30 / 2) << "no frame";
    EXPECT_GT(CountPixels(tShot, 100, 150, 400, 300, [](int r, int g, int b) { return std::max(r, std::max(g, b)) < 25; }),
              300 * 150 * 8 / 10) << "no page";
    EXPECT_GT(CountPixels(tShot, 195, 55, 400, 130, isWhite), 100) << "no objectives' titles";
    EXPECT_GT(CountPixels(tShot, 195, 55, 400, 130, isBlue), 100) << "no objectives' texts";
}

// A played-back input file of the player ("<prefix>_Human0_Mission1.bin", 63 little-endian floats a
// tick): nothing for nTicks ticks, then walking backwards (channel 5) for nWalk ticks, then the
// weapon chosen by its id (channel 13) for a tick.
static void PutWeaponPlayback(const std::string& zFile, int nTicks, int nWalk, float vWeaponId) {
    std::vector<float> av;
    auto Tick = [&](int nChannel, float v) {
        for (int c = 0; c < 63; c++) av.push_back(c == 13 ? -1.0f : 0.0f);
        if (nChannel >= 0) av[av.size() - 63 + nChannel] = v;
    };
    for (int i = 0; i < nTicks; i++) Tick(-1, 0.0f);
    for (int i = 0; i < nWalk; i++) Tick(5, 1.0f);
    for (int i = 0; i < 15; i++) Tick(-1, 0.0f);
    Tick(13, vWeaponId);
    for (int i = 0; i < 30; i++) Tick(-1, 0.0f);
    std::string zBytes;
    for (float v : av) {
        uint32_t n;
        std::memcpy(&n, &v, 4);
        for (int b = 0; b < 4; b++) zBytes += (char)((n >> (8 * b)) & 0xFF);
    }
    std::ofstream(zFile, std::ios::binary) << zBytes;
}

// The demo mission started from the command line opens with its scripted flight high over the
// valley and its fly-by after it; once those are over (100 s of game time) the level is seen
// through the player's eyes on the lake's far shore, the water before him and the house small
// across it, out of the guards' sight, the player's arms in front holding his pistol. A rifle lies
// in the grass behind him: a played-back input walks him back over it 110 s in, so that he takes
// it, and draws it half a second after; his hands then hold the rifle, its barrel reaching up from
// the right hand.
TEST_F(Zul2Window, Level1EndsItsOpeningInThePlayersEyesAndHisHandsHoldTheRifleOnceHeHasTakenIt) {
    PutContent(zDir, true);
    PutOptions640(zDir);
    PutWeaponPlayback(zDir + "/rifle_Human0_Mission1.bin", 3300, 60, 2.0f);
    ASSERT_TRUE(RunDriver(zDir,
                          "seen 'level' 300 10 40 20 'b > 0.6 && b > r + 0.15' mean\n"
                          "shot opening.png\n"
                          "sleep 60\n"
                          "seen 'the lake near' 420 280 100 30 'b > 0.8 && g > 0.8' mean"
                          " 400 380 80 50 'r > b + 0.15 && r > 0.66 && g > 0.5' maxima\n"
                          "shot eyes.png\n"
                          "sleep 20\n"
                          "shot rifle.png\n"
                          "kill -TERM $P\n",
                          300, "Level1 Playback:rifle"))
        << ReadAll(zDir + "/drive.txt") << ReadAll(zDir + "/output.txt");
    const std::string zDrive = ReadAll(zDir + "/drive.txt"), zOutput = ReadAll(zDir + "/output.txt");
    EXPECT_EQ(zDrive.find("not seen"), std::string::npos) << zDrive << zOutput;
    EXPECT_EQ(zOutput.find("Fatal"), std::string::npos) << zOutput;
    PngImage tOpening, tEyes, tRifle;
    ASSERT_TRUE(Png_Read(zDir + "/opening.png", &tOpening));
    ASSERT_TRUE(Png_Read(zDir + "/eyes.png", &tEyes));
    ASSERT_TRUE(Png_Read(zDir + "/rifle.png", &tRifle));
    ASSERT_EQ(tOpening.nWidth, 640);
    ASSERT_EQ(tEyes.nWidth, 640);
    ASSERT_EQ(tRifle.nWidth, 640);
    auto isBrick = [](int r, int g, int b) { return r > g + 40 && r > b + 40; };
    EXPECT_LT(CountPixels(tOpening, 0, 120, 640, 360, isBrick), 5000) << "the opening is not seen from afar";
    // The lake's water fills the foreground; the house stands small across it.
    auto isWater = [](int r, int g, int b) { return r > 180 && g > 200 && b > 200; };
    EXPECT_GT(CountPixels(tEyes, 300, 270, 600, 330, isWater), 8000) << "not in the player's eyes";
    EXPECT_GT(CountPixels(tEyes, 280, 220, 360, 260, isBrick), 150) << "no house across the lake";
    EXPECT_LT(CountPixels(tEyes, 280, 220, 360, 260, isBrick), 2000) << "the house is not far";
    // Sky above the house still.
    EXPECT_GT(CountPixels(tEyes, 300, 0, 640, 60, [](int r, int g, int b) { return b > 200 && b >= g && b + 5 >= r; }),
              340 * 60 / 2);
    // The first-person model below the eye: the two hands (skin) over their sleeves (blue).
    auto isSkin = [](int r, int g, int b) { return r > b + 40 && r > 170 && g > 130; };
    auto isSleeve = [](int r, int g, int b) { return b > r + 60 && b > g + 50; };
    auto isMetal = [](int r, int g, int b) { return std::max(r, std::max(g, b)) < 80; };
    for (const PngImage* t : {&tEyes, &tRifle}) {
        EXPECT_GT(CountPixels(*t, 195, 380, 265, 430, isSkin), 800) << "no left hand";
        EXPECT_GT(CountPixels(*t, 160, 440, 250, 480, isSleeve), 1400) << "no left sleeve";
    }
    // The right hand and its sleeve: whole round the pistol; the rifle held in the hand covers
    // most of them, its stock lying along the forearm.
    EXPECT_GT(CountPixels(tEyes, 400, 380, 480, 430, isSkin), 800) << "no right hand";
    EXPECT_GT(CountPixels(tEyes, 420, 440, 510, 480, isSleeve), 1400) << "no right sleeve";
    EXPECT_GT(CountPixels(tRifle, 400, 380, 480, 430, isSkin), 150) << "no right hand beside the rifle";
    EXPECT_GT(CountPixels(tRifle, 420, 440, 510, 480, isMetal), 2000) << "no rifle stock along the forearm";
    // Above the right hand: the pistol's short slide, or the rifle's long body and barrel reaching
    // up and into the picture.
    const int nPistol = CountPixels(tEyes, 360, 320, 480, 400, isMetal);
    const int nRifle = CountPixels(tRifle, 360, 320, 480, 400, isMetal);
    EXPECT_GT(nRifle, 200) << "no rifle in the hands";
    EXPECT_GT(nRifle, nPistol + 100) << "the rifle is no longer than the pistol " << nPistol;
}

// The demo mission's flyby (the animated camera after the 80 s title shot) puts the binoculars
// over the view for its middle ten seconds (its overlay holder, 85 s to 95 s of the level's clock):
// the title shot is seen bare, then the eyepieces' black at the left and right edges of the
// picture with the valley in the clear field between them, and the bare view again after (the
// sky above the middle: the player's own view that follows has his HUD in the top left corner).
TEST_F(Zul2Window, Level1ShowsTheBinocularsOverTheMiddleOfItsFlyby) {
    PutContent(zDir, true);
    PutOptions640(zDir);
    ASSERT_TRUE(RunDriver(zDir,
                          "seen 'level' 300 10 40 20 'b > 0.6 && b > r + 0.15' mean\n"
                          "shot title.png\n"
                          "TRIES=200 seen 'binoculars' 0 200 8 80 'max(r,max(g,b)) < 0.1' mean "
                          "632 200 8 80 'max(r,max(g,b)) < 0.1' mean\n"
                          "shot binoculars.png\n"
                          "seen 'the bare view again' 200 0 240 30 'b > 0.6 && b > r + 0.15' mean\n"
                          "kill -TERM $P\n",
                          300, "Level1"))
        << ReadAll(zDir + "/drive.txt") << ReadAll(zDir + "/output.txt");
    const std::string zDrive = ReadAll(zDir + "/drive.txt"), zOutput = ReadAll(zDir + "/output.txt");
    EXPECT_EQ(zDrive.find("not seen"), std::string::npos) << zDrive << zOutput;
    EXPECT_EQ(zOutput.find("Fatal"), std::string::npos) << zOutput;
    PngImage tTitle, tShot;
    ASSERT_TRUE(Png_Read(zDir + "/title.png", &tTitle));
    ASSERT_TRUE(Png_Read(zDir + "/binoculars.png", &tShot));
    ASSERT_EQ(tTitle.nWidth, 640);
    ASSERT_EQ(tShot.nWidth, 640);
    auto isBlack = [](int r, int g, int b) { return std::max(r, std::max(g, b)) < 30; };
    EXPECT_LT(CountPixels(tTitle, 0, 0, 20, 480, isBlack), 20 * 480 / 2) << "the title shot is not bare";
    EXPECT_GT(CountPixels(tShot, 0, 0, 20, 480, isBlack), 20 * 480 * 9 / 10) << "no eyepiece at the left";
    EXPECT_GT(CountPixels(tShot, 620, 0, 640, 480, isBlack), 20 * 480 * 9 / 10) << "no eyepiece at the right";
    EXPECT_LT(CountPixels(tShot, 200, 200, 440, 280, isBlack), 240 * 80 / 10) << "the field is not clear";
}

// The status line of the loading screen: its box (dark) with the line's text (light) in it; a
// driver's tests of the rectangle x 66 to 166, y 439 to 453.
static const char* const kStatusLine = "66 439 100 14 'max(r,max(g,b)) < 0.35' mean 66 439 100 14 'min(r,min(g,b)) > 0.7' maxima";

// The pixels of the status line's rectangle that differ between two pictures of the client area.
static int StatusLineDifference(const PngImage& tA, const PngImage& tB) {
    int n = 0;
    for (int y = 436; y < 456; y++)
        for (int x = 64; x < 576; x++)
            for (int c = 0; c < 3; c++) n += tA.anRgb[(y * 640 + x) * 3 + c] != tB.anRgb[(y * 640 + x) * 3 + c];
    return n;
}

// A client started for a server that does not answer shows, on its loading screen, that it waits
// and how long it has waited so far (the line changes as the seconds pass); SIGTERM ends it at once.
TEST_F(Zul2Window, AClientWaitingForAServerShowsHowLongItHasWaited) {
    PutContent(zDir, false);
    PutOptions640(zDir);
    const std::string zWords = "IP127.0.0.1 Port" + std::to_string(FreePort_Take()) + " PlayerAnna";
    ASSERT_TRUE(RunDriver(zDir,
                          std::string("seen 'waiting' ") + kStatusLine + "\n"
                          "cp window.png wait1.png\n"
                          "sleep 3\n"
                          "shot wait2.png\n"
                          "kill -TERM $P\n",
                          120, zWords))
        << ReadAll(zDir + "/drive.txt") << ReadAll(zDir + "/output.txt");
    std::string zDrive = ReadAll(zDir + "/drive.txt");
    EXPECT_EQ(zDrive.find("not seen"), std::string::npos) << zDrive << ReadAll(zDir + "/output.txt");
    EXPECT_NE(zDrive.find("exit 0"), std::string::npos) << zDrive;  // SIGTERM, not killed
    PngImage tFirst, tSecond;
    ASSERT_TRUE(Png_Read(zDir + "/wait1.png", &tFirst));
    ASSERT_TRUE(Png_Read(zDir + "/wait2.png", &tSecond));
    ASSERT_EQ(tFirst.nWidth, 640);
    ASSERT_EQ(tSecond.nWidth, 640);
    EXPECT_GT(StatusLineDifference(tFirst, tSecond), 20) << "the waiting line did not change";
}

// A joined client whose server shuts down shows why on its screen (the server's message on the
// status line of a screen that replaces the game's view), then ends with 1 and the reason on
// stderr, as a client started into the game from its command line does.
static const char* const kWaitJoined =
    "for i in $(seq 90); do grep -q 'Local client .1. has been created' Multiplayer.log 2>/dev/null && break; "
    "sleep 1; done\n";

TEST_F(Zul2Window, AClientWhoseServerShutsDownShowsWhyThenEnds) {
    const std::string zPort = std::to_string(FreePort_Take());
    const std::string zBefore = PutClientAndServer(zPort);
    ASSERT_TRUE(RunDriver(zDir,
                          std::string(kWaitJoined) +
                          "sleep 2\n"
                          "shot joined.png\n"
                          "kill -TERM $S\n"
                          // The reason stays five seconds: looked for without pauses.
                          "for i in $(seq 40); do shot window.png; passes " + std::string(kStatusLine) +
                              " && break; done\n"
                          "cp window.png reason.png\n"
                          "wait $S\n",
                          240, "IP127.0.0.1 Port" + zPort + " PlayerAnna", zBefore))
        << ReadAll(zDir + "/drive.txt") << ReadAll(zDir + "/output.txt");
    std::string zDrive = ReadAll(zDir + "/drive.txt"), zOutput = ReadAll(zDir + "/output.txt");
    EXPECT_NE(zDrive.find("exit 1"), std::string::npos) << zDrive << zOutput;  // by itself, with its failure
    EXPECT_NE(zOutput.find("zul2: the server at 127.0.0.1:" + zPort + " shut down\n"), std::string::npos) << zOutput;
    PngImage tJoined, tReason;
    ASSERT_TRUE(Png_Read(zDir + "/joined.png", &tJoined));
    ASSERT_TRUE(Png_Read(zDir + "/reason.png", &tReason));
    ASSERT_EQ(tJoined.nWidth, 640);
    ASSERT_EQ(tReason.nWidth, 640);
    // The game's view had no status line; the screen of the reason has one, its text in it.
    int nInk = CountPixels(tReason, 66, 439, 166, 453, [](int r, int g, int b) { return std::min(r, std::min(g, b)) > 180; });
    int nBox = CountPixels(tReason, 66, 439, 166, 453, [](int r, int g, int b) { return std::max(r, std::max(g, b)) < 90; });
    EXPECT_GT(nInk, 30) << "no text on the status line";
    EXPECT_GT(nBox, 700) << "no status line";
    EXPECT_GT(StatusLineDifference(tJoined, tReason), 1000);
}

// A client that has joined and not spawned sees the map through the mission's start camera, not
// one flat colour: the picture holds many shades, and its upper rows (the sky over the tower) differ
// from its lower ones (the ground).
TEST_F(Zul2Window, AJoinedClientOutOfPlaySeesTheMapThroughTheStartCamera) {
    const std::string zPort = std::to_string(FreePort_Take());
    const std::string zBefore = PutClientAndServer(zPort);
    ASSERT_TRUE(RunDriver(zDir,
                          std::string(kWaitJoined) +
                          "sleep 3\n"
                          "shot joined.png\n"
                          "kill -TERM $S\n"
                          "wait $S\n",
                          240, "IP127.0.0.1 Port" + zPort + " PlayerAnna", zBefore))
        << ReadAll(zDir + "/drive.txt") << ReadAll(zDir + "/output.txt");
    PngImage tJoined;
    ASSERT_TRUE(Png_Read(zDir + "/joined.png", &tJoined));
    ASSERT_EQ(tJoined.nWidth, 640);
    std::set<int> tShades;
    double avRows[2] = {0.0, 0.0};
    for (int y = 0; y < 480; y++)
        for (int x = 0; x < 640; x++) {
            const unsigned char* c = &tJoined.anRgb[((size_t)y * 640 + x) * 3];
            tShades.insert((c[0] >> 3) << 10 | (c[1] >> 3) << 5 | (c[2] >> 3));
            if (y < 100) avRows[0] += c[0] + c[1] + c[2];
            if (y >= 380) avRows[1] += c[0] + c[1] + c[2];
        }
    EXPECT_GT(tShades.size(), 40u) << "the picture is nearly one colour";
    EXPECT_GT(std::fabs(avRows[0] - avRows[1]) / (100.0 * 640.0), 30.0) << "sky and ground look alike";
}

// The loudness (root mean square of both channels) of the program's wave output between two of
// its sizes (byte offsets into the file, as the driver took them); -1 when the file has no such
// stretch.
static double WaveLoudness(const std::string& zWave, long nFrom, long nTo) {
    std::string z;
    if (FILE* ptFile = fopen(zWave.c_str(), "rb")) {
        char ac[65536];
        for (size_t n; (n = fread(ac, 1, sizeof(ac), ptFile)) > 0;) z.append(ac, n);
        fclose(ptFile);
    }
    size_t nData = z.find("data");
    if (nData == std::string::npos) return -1.0;
    long nStart = (long)nData + 8;
    if (nFrom < nStart) nFrom = nStart;
    nFrom = nStart + (nFrom - nStart) / 8 * 8;  // whole frames of two 32-bit floats
    if (nTo > (long)z.size() || nTo - nFrom < 8) return -1.0;
    double v = 0.0;
    long n = 0;
    for (long i = nFrom; i + 4 <= nTo; i += 4, n++) {
        float f;
        memcpy(&f, z.data() + i, 4);
        v += (double)f * f;
    }
    return std::sqrt(v / (double)n);
}

// A player's way through the main menu, heard and seen: Down twice moves the highlight to
// "Profiles" (its label white, the others light blue) and the pointer with it, so a click there
// opens the profile page; Escape goes back. On the options page Right turns the music off, and
// from going back on the main menu's music is silence. Escape asks whether to quit (the popup's
// question, "Cancel" highlighted); Escape closes the popup, and Left and Return on it quit.
TEST_F(Zul2Window, PointerFollowsTheKeysAClickChoosesMusicOffIsSilentAndQuitAsksFirst) {
    PutContent(zDir, false);
    std::ofstream(zDir + "/alsoft.conf") << "drivers = wave\n[wave]\nfile = " << zDir << "/out.wav\n";
    ASSERT_TRUE(RunDriver(zDir,
                          "eval \"seen 'main menu' $MENU\"\n"
                          "size\n"
                          "xdotool windowfocus --sync $W\n"
                          "xdotool key --delay 400 Down Down\n"
                          "sleep 2\n"
                          "shot keys.png\n"
                          "xdotool click 1\n"
                          "seen 'profile page' 10 10 20 20 'b > r + 0.15' mean 150 152 60 14 \"$LABEL\" maxima\n"
                          "xdotool key --delay 400 Escape\n"
                          "eval \"seen 'main menu again' $MENU\"\n"
                          "xdotool key --delay 400 Down Return\n"
                          "seen 'options page' 10 10 20 20 'b > r + 0.15' mean 156 152 40 14 \"$LABEL\" maxima\n"
                          "xdotool key --delay 400 Right\n"
                          "sleep 1\n"
                          "xdotool key --delay 400 Escape\n"
                          "eval \"seen 'main menu, music off' $MENU\"\n"
                          "sleep 2\n"
                          "size\n"
                          "sleep 3\n"
                          "size\n"
                          "xdotool key --delay 400 Escape\n"
                          "eval \"seen 'quit popup' $POPUP\"\n"
                          "shot popup.png\n"
                          "xdotool key --delay 400 Escape\n"
                          "sleep 2\n"
                          "shot closed.png\n"
                          "xdotool key --delay 400 Escape\n"
                          "eval \"seen 'quit popup again' $POPUP\"\n"
                          "xdotool key --delay 400 Left Return\n",
                          300, "", "export ALSOFT_CONF=" + zDir + "/alsoft.conf\n"))
        << ReadAll(zDir + "/drive.txt") << ReadAll(zDir + "/output.txt");
    ExpectLeftByItsMenu(zDir);

    PngImage tKeysShot, tPopupShot, tClosedShot;
    ASSERT_TRUE(Png_Read(zDir + "/keys.png", &tKeysShot));
    ASSERT_TRUE(Png_Read(zDir + "/popup.png", &tPopupShot));
    ASSERT_TRUE(Png_Read(zDir + "/closed.png", &tClosedShot));
    PngImage tKeys = ClientArea(tKeysShot), tPopup = ClientArea(tPopupShot), tClosed = ClientArea(tClosedShot);
    ASSERT_EQ(tKeys.nWidth, 640);
    ASSERT_EQ(tPopup.nWidth, 640);
    ASSERT_EQ(tClosed.nWidth, 640);
    auto isWhite = [](int r, int g, int b) { return std::min(r, std::min(g, b)) > 220; };
    auto isBlueInk = [](int r, int g, int b) { return b > 200 && g > 120 && r < 150; };
    // The highlighted "Profiles" (its button at y 280) is lit, "Options" (y 220) is not.
    EXPECT_GT(CountPixels(tKeys, 228, 288, 412, 312, isWhite), 30);
    EXPECT_EQ(CountPixels(tKeys, 228, 228, 412, 252, isWhite), 0);
    EXPECT_GT(CountPixels(tKeys, 228, 228, 412, 252, isBlueInk), 30);
    // The pointer (its hot spot at the middle of "Profiles", its white foot 15 rows lower) left its
    // first place on "Options".
    EXPECT_GT(CountPixels(tKeys, 316, 310, 328, 317, isWhite), 6);
    EXPECT_EQ(CountPixels(tKeys, 316, 250, 328, 257, isWhite), 0);
    // The popup: its "Cancel" (right, x 332 to 444) highlighted, its "Quit" (left) not.
    EXPECT_GT(CountPixels(tPopup, 340, 254, 436, 278, isWhite), 20);
    EXPECT_EQ(CountPixels(tPopup, 204, 254, 300, 278, isWhite), 0);
    // Escape closed it: no question over the menu, whose labels show again.
    EXPECT_EQ(CountPixels(tClosed, 264, 212, 376, 228, isWhite), 0);
    EXPECT_GT(CountPixels(tClosed, 228, 228, 412, 252, isBlueInk), 30);
    // The music before and after it was switched off; the switch is in the options file.
    std::vector<long> anSizes;
    {
        std::istringstream tSizes(ReadAll(zDir + "/sizes.txt"));
        for (long n; tSizes >> n;) anSizes.push_back(n);
    }
    ASSERT_EQ(anSizes.size(), 3u) << ReadAll(zDir + "/sizes.txt");
    const long nSecond = 44100 * 8;  // OpenAL Soft's wave output: 44.1 kHz, two 32-bit floats a frame
    EXPECT_GT(WaveLoudness(zDir + "/out.wav", anSizes[0], anSizes[0] + nSecond), 0.01);
    EXPECT_GT(anSizes[2] - anSizes[1], nSecond);
    EXPECT_EQ(WaveLoudness(zDir + "/out.wav", anSizes[1], anSizes[2]), 0.0);
    EXPECT_NE(ReadAll(zDir + "/config.qsc").find("GOSoundMusic(0, "), std::string::npos);
}

// A click anywhere on a button chooses it, not only on its label: the pointer led by the window's
// mouse messages (the option "WinInput") clicks the left part of each button, away from its
// label: "Options" opens the options page, its "Back" returns, "Quit" asks, and the popup's
// "Quit" leaves the program.
TEST_F(Zul2Window, AClickAnywhereOnAButtonChoosesIt) {
    PutContent(zDir, false);
    ASSERT_TRUE(RunDriver(zDir,
                          "eval \"seen 'main menu' $MENU\"\n"
                          "xdotool windowfocus --sync $W\n"
                          "click() { xdotool mousemove --window $W $1 $2; sleep 1; xdotool click 1; }\n"
                          "click 232 250\n"
                          "seen 'options page' 10 10 20 20 'b > r + 0.15' mean 156 152 40 14 \"$LABEL\" maxima\n"
                          "click 232 350\n"
                          "eval \"seen 'main menu again' $MENU\"\n"
                          "click 232 430\n"
                          "eval \"seen 'quit popup' $POPUP\"\n"
                          "click 206 276\n",
                          300, "WinInput"))
        << ReadAll(zDir + "/drive.txt") << ReadAll(zDir + "/output.txt");
    ExpectLeftByItsMenu(zDir);
}

// A UDP port of 127.0.0.1 among the game ports that the browser's LAN search asks (26001 to 26011)
// that nothing holds now; 0 when all are taken.
static int FreeLanGamePort(void) {
    for (int nPort = 26001; nPort <= 26011; nPort++) {
        int s = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in t{};
        t.sin_family = AF_INET;
        t.sin_port = htons((uint16_t)nPort);
        t.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bool isFree = s >= 0 && bind(s, (sockaddr*)&t, sizeof(t)) == 0;
        if (s >= 0) close(s);
        if (isFree) return nPort;
    }
    return 0;
}

// A player joins a game from the menus: a dedicated server of the built content runs on 127.0.0.1
// at one of the game ports; Multiplayer and "Join a game" on the main menu open the server
// browser, whose search of the local network (the settings' LAN address: 127.0.0.1) lists the
// server in its table; a click on its row and on "Join" take the player into the server's game.
TEST_F(Zul2Window, AServerTheBrowserFindsOnTheLocalNetworkIsJoinedFromTheMenu) {
    PutContent(zDir, true);
    PutContent(zDir + "/server", true);
    // Row 1 must be this test's server: no other test's answers the search meanwhile.
    LanGamePortsLock tPorts;
    ASSERT_TRUE(tPorts.isHeld) << "the LAN game ports stayed held by another test";
    const int nPort = FreeLanGamePort();
    if (nPort == 0) GTEST_SKIP() << "every game port from 26001 to 26011 is taken on this machine";
    const std::string zPort = std::to_string(nPort);
    std::ofstream(zDir + "/networkconfig.cfg", std::ios::app) << "lo lanaddress(\"127.0.0.1\");\r\n"
                                                              << "lo playername(\"Anna\");\r\n";
    const std::string zBefore = "(cd server && exec " ZUL2_PROGRAM " ServerDedicated Port" + zPort +
                                " >output.txt 2>&1) &\nS=$!\n"
                                "for i in $(seq 60); do grep -q 'GameStarted true' server/Multiplayer.log 2>/dev/null "
                                "&& break; sleep 1; done\n";
    // The browser's first row: the server's name in the table's name column (x 76), light blue.
    ASSERT_TRUE(RunDriver(zDir,
                          "eval \"seen 'main menu' $MENU\"\n"
                          "xdotool windowfocus --sync $W\n"
                          "xdotool key --delay 400 Down Down Down Return\n"
                          "seen 'multiplayer page' 10 10 20 20 'b > r + 0.15' mean 280 174 80 12 \"$LABEL\" maxima\n"
                          "xdotool key --delay 400 Return\n"
                          "seen 'a server in the browser' 76 84 80 12 \"$LABEL\" maxima\n"
                          "shot browser.png\n"
                          "xdotool mousemove --window $W 120 90\n"
                          "sleep 1\n"
                          "xdotool click 1\n"
                          "sleep 1\n"
                          "xdotool mousemove --window $W 350 400\n"
                          "sleep 1\n"
                          "xdotool click 1\n"
                          "for i in $(seq 90); do grep -q 'Local client .1. has been created' Multiplayer.log "
                          "2>/dev/null && break; sleep 1; done\n"
                          "sleep 2\n"
                          "kill -TERM $P\n"
                          "wait $P\n"
                          "echo \"client $?\" >>drive.txt\n"
                          "kill -TERM $S\n"
                          "wait $S\n",
                          400, "WinInput", zBefore))
        << ReadAll(zDir + "/drive.txt") << ReadAll(zDir + "/output.txt");
    const std::string zDrive = ReadAll(zDir + "/drive.txt"), zOutput = ReadAll(zDir + "/output.txt");
    const std::string zLog = ReadAll(zDir + "/Multiplayer.log"), zServerLog = ReadAll(zDir + "/server/Multiplayer.log");
    EXPECT_EQ(zDrive.find("not seen"), std::string::npos) << zDrive << zOutput;
    EXPECT_NE(zDrive.find("client 0"), std::string::npos) << zDrive << zOutput;  // SIGTERM ended it in order
    EXPECT_EQ(zOutput.find("Fatal"), std::string::npos) << zOutput;
    EXPECT_NE(zLog.find("GameSpy LAN search initated: 0, No error\n"), std::string::npos) << zLog;
    EXPECT_NE(zLog.find("Anna connecting to 127.0.0.1:" + zPort + "...\n"), std::string::npos) << zLog;
    EXPECT_NE(zLog.find("Local client [1] has been created\n"), std::string::npos) << zLog;
    EXPECT_NE(zServerLog.find("Client[1][Anna] created locally\n"), std::string::npos) << zServerLog;
    // The table showed the server: ink in its first row, where an empty table is dark.
    PngImage tShot;
    ASSERT_TRUE(Png_Read(zDir + "/browser.png", &tShot));
    ASSERT_EQ(tShot.nWidth, 640);
    EXPECT_GT(CountPixels(tShot, 76, 82, 300, 98, [](int r, int g, int b) { return b > 200 && g > 120 && r < 150; }), 40);
}

// The options pages the way a player uses them: Options, then Controls; Return on "Default keys"
// fills the table (the profile of this options file has no bindings); the pointer, left by the
// keys at the options page's Controls button, lies on the first key cell of "Stand up": a click
// there and the P key held bind it to P; Down and Return ("Apply") store the table and save the
// options file. Back on the options page, Graphics, Right on the detail list (Medium), and
// "Apply" (thirteen rows down). The options file then holds both, and a second start that quits
// at once keeps them (it read them back).
TEST_F(Zul2Window, ControlsAndGraphicsPagesSurviveARestart) {
    PutContent(zDir, false);
    PutOptions640(zDir);
    const std::string zOptionsPage =
        "seen 'options page' 10 10 20 20 'b > r + 0.15' mean 156 152 40 14 \"$LABEL\" maxima\n";
    ASSERT_TRUE(RunDriver(zDir,
                          "eval \"seen 'main menu' $MENU\"\n"
                          "xdotool windowfocus --sync $W\n"
                          "xdotool key --delay 400 Down Return\n" +
                              zOptionsPage +
                              "xdotool key --delay 400 Down Down Down Down Return\n"
                              // The table's light blue frame at its right edge (x 586).
                              "seen 'controls page' 10 10 20 20 'b > r + 0.15' mean 580 150 10 100 "
                              "'b > 0.9 && g > 0.5 && r < 0.5' maxima\n"
                              "xdotool key --delay 400 Return\n"
                              "sleep 1\n"
                              "xdotool click 1\n"
                              "sleep 1\n"
                              "xdotool keydown p; sleep 1; xdotool keyup p\n"
                              "sleep 1\n"
                              "xdotool key --delay 400 Down Return\n" +
                              zOptionsPage +
                              "xdotool key --delay 400 Down Down Down Return\n"
                              "seen 'graphics page' 10 10 20 20 'b > r + 0.15' mean 120 68 50 14 \"$LABEL\" maxima\n"
                              "xdotool key --delay 400 Right\n"
                              "sleep 1\n"
                              "xdotool key --delay 300 Down Down Down Down Down Down Down Down Down Down Down Down Down\n"
                              "xdotool key --delay 400 Return\n" +
                              zOptionsPage +
                              "xdotool key --delay 400 Escape\n"
                              "eval \"seen 'main menu again' $MENU\"\n"
                              "xdotool key --delay 400 Escape\n"
                              "eval \"seen 'quit popup' $POPUP\"\n"
                              "xdotool key --delay 400 Left Return\n",
                          300))
        << ReadAll(zDir + "/drive.txt") << ReadAll(zDir + "/output.txt");
    ExpectLeftByItsMenu(zDir);
    const char* const azExpected[] = {"GOInRemap(RaiseStance,INPUTPORT_DEVICE_KEYBOARD,KEY_P);",
                                      "GOInRemap(RaiseStance,INPUTPORT_DEVICE_KEYBOARD,KEY_INSERT);",
                                      "GOInRemap(Jump,INPUTPORT_DEVICE_KEYBOARD,KEY_SPACE);",
                                      "GfxOptions_SetDetailLevelFromConfigFile(GFXOPTIONS_DETAIL_MEDIUM);",
                                      "GfxOptions_SetTextureDetailFromScript(GFXOPTIONS_TEXTUREDETAIL_LOW);"};
    std::string zConfig = ReadAll(zDir + "/config.qsc");
    for (const char* z : azExpected) EXPECT_NE(zConfig.find(z), std::string::npos) << z << "\n" << zConfig;
    EXPECT_EQ(zConfig.find("GOInRemap(RaiseStance,INPUTPORT_DEVICE_KEYBOARD,KEY_Q);"), std::string::npos) << zConfig;

    // The next start reads the file and writes it again on its way out.
    ASSERT_EQ(system(("rm -f " + zDir + "/drive.txt").c_str()), 0);
    ASSERT_TRUE(RunDriver(zDir,
                          "eval \"seen 'main menu' $MENU\"\n"
                          "xdotool windowfocus --sync $W\n"
                          "xdotool key --delay 400 Escape\n"
                          "eval \"seen 'quit popup' $POPUP\"\n"
                          "xdotool key --delay 400 Left Return\n",
                          300))
        << ReadAll(zDir + "/drive.txt") << ReadAll(zDir + "/output.txt");
    ExpectLeftByItsMenu(zDir);
    zConfig = ReadAll(zDir + "/config.qsc");
    for (const char* z : azExpected) EXPECT_NE(zConfig.find(z), std::string::npos) << z << "\n" << zConfig;
}

#ifdef ZARVEL_PROGRAM
// The demo mission's level in zFolder edited for a test, then compiled again by the converter: the
// opening's cut scene and fly-by never start (the level is seen through the player's eyes at
// once), the player stands where zPlayer says (x, y, z in world units and his yaw, or the level's
// place when empty), the mission completes by zComplete, and with isGuardsIdle the guards have no
// brains. False when a line to edit is missing
// or the converter fails.
static bool PutDemoLevel(const std::string& zFolder, const std::string& zPlayer, const std::string& zComplete,
                         bool isGuardsIdle = false) {
    const std::string zObjects = zFolder + "/missions/level1/objects.qsc";
    std::string z = ReadAll(zObjects);
    auto Replace = [&z](const std::string& zOld, const std::string& zNew) {
        const size_t n = z.find(zOld);
        if (n == std::string::npos) return false;
        z.replace(n, zOld.size(), zNew);
        return true;
    };
    if (!Replace("\"LevelTimer_50.nTick < 2400\"", "\"0\"") || !Replace("\"LevelTimer_50.nTick >= 2400\"", "\"0\"") ||
        !Replace("\"Terminal_64.isHacked\"", "\"" + zComplete + "\""))
        return false;
    // Idle guards: the squad's three without their brains stand where the level puts them.
    for (const char* zBrain : {"152", "153", "192"})
        if (isGuardsIdle && !Replace(std::string(",\n  Task_New(") + zBrain + ", \"HumanAI\", \"brain" + zBrain + "\", 90)", ""))
            return false;
    if (!zPlayer.empty()) {
        const std::string zHead = "Task_New(0, \"HumanPlayer\", \"player\", ";
        const size_t n = z.find(zHead);
        if (n == std::string::npos) return false;
        size_t nEnd = n + zHead.size();
        for (int i = 0; i < 4 && nEnd != std::string::npos; i++) nEnd = z.find(", ", nEnd) + 2;  // x, y, z, yaw
        z.replace(n + zHead.size(), nEnd - n - zHead.size(), zPlayer + ", ");
    }
    std::ofstream(zObjects, std::ios::binary) << z;
    std::ofstream(zFolder + "/probe.qsc") << "CompileScript(\"missions/level1/objects.qsc\");\n";
    return system(("cd " + zFolder + " && " ZARVEL_PROGRAM " probe.qsc > probe.txt 2>&1").c_str()) == 0;
}

// The place of the level's object with the given id and type: its position (world units) and the
// angle that follows it; empty when the level has no such line.
static std::vector<double> LevelPlace(const std::string& zFolder, int nId, const std::string& zType) {
    const std::string z = ReadAll(zFolder + "/missions/level1/objects.qsc");
    const std::regex tLine("Task_New\\(" + std::to_string(nId) + ", \"" + zType +
                           "\", \"[^\"]*\", ([-0-9.]+), ([-0-9.]+), ([-0-9.]+), ([-0-9.]+)");
    std::smatch m;
    std::vector<double> av;
    if (std::regex_search(z, m, tLine))
        for (int i = 1; i <= 4; i++) av.push_back(std::stod(m[i]));
    return av;
}

// The pixels of a rectangle that differ by more than nTolerance in a channel between two pictures.
static int CountOffIn(const PngImage& tA, const PngImage& tB, int x0, int y0, int x1, int y1, int nTolerance) {
    int n = 0;
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++)
            for (int c = 0; c < 3; c++)
                if (std::abs(tA.anRgb[(y * tA.nWidth + x) * 3 + c] - tB.anRgb[(y * tB.nWidth + x) * 3 + c]) > nTolerance) {
                    n++;
                    break;
                }
    return n;
}

// What a driver of the level leaves: every wait answered, no fatal error, and the client-area
// shots it took, in the order named (a missing one is empty).
static std::vector<PngImage> DrivenShots(const std::string& zDir, const std::vector<std::string>& azShots) {
    const std::string zDrive = ReadAll(zDir + "/drive.txt"), zOutput = ReadAll(zDir + "/output.txt");
    EXPECT_EQ(zDrive.find("not seen"), std::string::npos) << zDrive << zOutput;
    EXPECT_EQ(zOutput.find("Fatal"), std::string::npos) << zOutput;
    std::vector<PngImage> atShots;
    for (const std::string& z : azShots) {
        atShots.emplace_back();
        EXPECT_TRUE(Png_Read(zDir + "/" + z, &atShots.back())) << z;
    }
    return atShots;
}

// The action row's first place: its icon centred on x 175 from y 390 (480 - 90) in the selection
// box, which reaches 34 pixels either side; from x 160 on (the fly-by's subtitle, there or not by
// the time, ends left of it).
static const int kRowBox[4] = {160, 386, 209, 446};

// The demo mission's cabinet in the west room of the house (the guards idle, so that none comes to
// fight): the player put 2.5 m before its front, facing it, walks up with W held (xdotool) until its search shows as the action row's icon at the
// bottom left (a picture of the row against its reference); E held then searches it (the HUD's
// progress bar fills under the view's middle), and the copy of the level counts the mission
// complete once the cabinet is searched, so the demo's last mission ends in the main menu.
TEST_F(Zul2Window, Level1ShowsTheCabinetsSearchInTheActionRowAndEStartsIt) {
    PutContent(zDir, true);
    PutOptions640WithKeys(zDir, {"MoveForwards,INPUTPORT_DEVICE_KEYBOARD,KEY_W", "Activate,INPUTPORT_DEVICE_KEYBOARD,KEY_E"});
    const std::vector<double> av = LevelPlace(zDir, 66, "Cabinet");
    ASSERT_EQ(av.size(), 4u);
    const double fx = -std::sin(av[3]), fy = std::cos(av[3]);  // the cabinet's front
    char zPlayer[128];
    snprintf(zPlayer, sizeof(zPlayer), "%.4f, %.4f, %.4f, %.6f", av[0] + fx * 2.5 * 4096.0, av[1] + fy * 2.5 * 4096.0,
             av[2], std::atan2(fx, -fy));
    ASSERT_TRUE(PutDemoLevel(zDir, zPlayer, "Cabinet_66.isSearched", true)) << ReadAll(zDir + "/probe.txt");
    const std::string zIcon = "160 392 40 40 'b > 0.8 && b > r + 0.15 && g > 0.55' maxima";
    ASSERT_TRUE(RunDriver(zDir,
                          "xdotool windowfocus --sync $W\n"
                          "TRIES=150 seen 'the welcome' 8 126 317 50 'b > 0.93 && r < 0.54 && g > 0.44 && g < 0.77' maxima\n"
                          "shot before.png\n"
                          "xdotool windowfocus --sync $W; xdotool keydown w\n"
                          "seen 'the search icon' " + zIcon + "\n"
                          "xdotool keyup w\n"
                          "shot row.png\n"
                          "xdotool keydown e\n"
                          "seen 'the search' 202 400 30 6 'b > 0.7 && b > r + 0.1' mean\n"
                          "shot search.png\n"
                          "eval \"seen 'the main menu after the mission' $MENU\"\n"
                          "xdotool keyup e\n"
                          "kill -TERM $P\n",
                          300, "Level1"))
        << ReadAll(zDir + "/drive.txt") << ReadAll(zDir + "/output.txt");
    const std::vector<PngImage> atShots = DrivenShots(zDir, {"before.png", "row.png", "search.png"});
    for (const PngImage& t : atShots) ASSERT_EQ(t.nWidth, 640);
    const PngImage &tBefore = atShots[0], &tRow = atShots[1], &tSearch = atShots[2];
    // The row's place against its reference: the icon's light blue lines with the selection box
    // round them, whose blue blinks (a wide tolerance for its shade).
    PngImage tRowBox;
    tRowBox.nWidth = kRowBox[2] - kRowBox[0], tRowBox.nHeight = kRowBox[3] - kRowBox[1];
    for (int y = kRowBox[1]; y < kRowBox[3]; y++)
        for (int x = kRowBox[0]; x < kRowBox[2]; x++)
            for (int c = 0; c < 3; c++) tRowBox.anRgb.push_back(tRow.anRgb[(y * 640 + x) * 3 + c]);
    PngImage tReference;
    const std::string zReference = std::string(ZUL_FIXTURES) + "/gameplay/cabinet_action_row.png";
    ASSERT_TRUE(Png_Reference(zReference, tRowBox, &tReference)) << zReference;
    ASSERT_EQ(tReference.nWidth, tRowBox.nWidth);
    EXPECT_LE(CountOffIn(tRowBox, tReference, 0, 0, tRowBox.nWidth, tRowBox.nHeight, 90), tRowBox.nWidth * tRowBox.nHeight / 10)
        << "the row's place is off its reference";
    // The icon's light blue lines (over the box's blue when the blink is bright), where the hand and
    // the cabinet showed before.
    auto isRowInk = [](int r, int, int b) { return b > 150 && b > r + 60; };
    EXPECT_GT(CountPixels(tRow, 160, 392, 200, 432, isRowInk), 40) << "no search icon";
    EXPECT_LT(CountPixels(tBefore, 160, 392, 200, 432, isRowInk), 5) << "the icon showed before he walked up";
    // The search's progress bar under the view's middle, none before E.
    auto isBar = [](int r, int, int b) { return b > 180 && b > r + 25; };
    EXPECT_GT(CountPixels(tSearch, 202, 400, 232, 406, isBar), 30 * 6 / 2) << "no progress bar";
    EXPECT_LT(CountPixels(tRow, 202, 400, 232, 406, isBar), 10) << "a progress bar before E";
}

// The player's place for PutDemoLevel: x, y (metres) on the ground, facing the direction (dx, dy).
static std::string PlayerAt(double x, double y, double dx, double dy) {
    char z[128];
    snprintf(z, sizeof(z), "%.4f, %.4f, 0.0000, %.6f", x * 4096.0, y * 4096.0, std::atan2(-dx, dy));
    return z;
}

// A copy of a picture with rectangles (x0, y0, x1, y1) blacked out: what changes from run to run
// by the time it is taken (the welcome message typed at the top left, the fly-by's subtitle, the
// mission timer's digits).
static PngImage Masked(const PngImage& t, const std::vector<std::array<int, 4>>& aRects) {
    PngImage d = t;
    for (const auto& r : aRects)
        for (int y = r[1]; y < r[3]; y++)
            for (int x = r[0]; x < r[2]; x++)
                for (int c = 0; c < 3; c++) d.anRgb[(y * d.nWidth + x) * 3 + c] = 0;
    return d;
}
static const std::vector<std::array<int, 4>> kTimedTexts = {{0, 118, 332, 182}, {0, 390, 250, 424}, {250, 420, 390, 454}};

// The player's view in the demo mission: he stands 11 m south of the house's door, facing it, where
// the three guards of its door and its rounds stand in his sight at their posts (idle, so that none
// has fired at him yet). The picture shows the house's brick and the guards before it, his arms and
// pistol below and the HUD's panels over the view; it is checked against its reference (the texts
// that change with the time masked) and by probes.
TEST_F(Zul2Window, Level1ShowsThePlayersViewWithTheGuardsAndTheHud) {
    PutContent(zDir, true);
    PutOptions640(zDir);
    ASSERT_TRUE(PutDemoLevel(zDir, PlayerAt(2.0, 20.0, 0.0, 1.0), "0", true)) << ReadAll(zDir + "/probe.txt");
    ASSERT_TRUE(RunDriver(zDir,
                          "TRIES=150 seen 'the welcome' 8 126 317 50 'b > 0.93 && r < 0.54 && g > 0.44 && g < 0.77' maxima\n"
                          "shot view.png\n"
                          "kill -TERM $P\n",
                          300, "Level1"))
        << ReadAll(zDir + "/drive.txt") << ReadAll(zDir + "/output.txt");
    const std::vector<PngImage> atShots = DrivenShots(zDir, {"view.png"});
    const PngImage& tView = atShots[0];
    ASSERT_EQ(tView.nWidth, 640);
    const PngImage tMasked = Masked(tView, kTimedTexts);
    PngImage tReference;
    const std::string zReference = std::string(ZUL_FIXTURES) + "/gameplay/player_view_guards.png";
    ASSERT_TRUE(Png_Reference(zReference, tMasked, &tReference)) << zReference;
    ASSERT_EQ(tReference.nWidth, 640);
    EXPECT_LE(CountOffIn(tMasked, Masked(tReference, kTimedTexts), 0, 0, 640, 480, 48), 640 * 480 / 12)
        << "the view is off its reference";
    auto isBrick = [](int r, int g, int b) { return r > g + 40 && r > b + 40; };
    EXPECT_GT(CountPixels(tView, 0, 100, 640, 380, isBrick), 2000) << "no house before him";
    // The guard east of the door in his grey, before the house's wall.
    auto isUniform = [](int r, int g, int b) {
        return std::max(r, std::max(g, b)) < 130 && std::max(r, std::max(g, b)) - std::min(r, std::min(g, b)) < 40;
    };
    EXPECT_GT(CountPixels(tView, 435, 235, 470, 305, isUniform), 300) << "no guard by the door";
    // The HUD: the inventory's weapon names in its blue at the top left, the health panel's blue
    // bar at the bottom left.
    auto isHudBlue = [](int r, int, int b) { return b > 150 && b > r + 60; };
    auto isNameBlue = [](int r, int, int b) { return b > 100 && b > r + 50; };  // over the panel's shade
    EXPECT_GT(CountPixels(tView, 5, 60, 50, 78, isNameBlue), 20) << "no inventory";
    EXPECT_GT(CountPixels(tView, 28, 426, 50, 466, isHudBlue), 200) << "no health panel";
    // His hands below the view.
    auto isSkin = [](int r, int g, int b) { return r > b + 40 && r > 170 && g > 130; };
    EXPECT_GT(CountPixels(tView, 400, 380, 480, 430, isSkin), 800) << "no right hand";
}

// The mean column of the house's brick in a picture (-1 without brick), and how many pixels it has.
static double BrickColumn(const PngImage& t, int* pnCount) {
    double vSum = 0.0;
    int n = 0;
    for (int y = 60; y < 380; y++)
        for (int x = 0; x < 640; x++) {
            const unsigned char* pn = &t.anRgb[(y * 640 + x) * 3];
            if (pn[0] > pn[1] + 40 && pn[0] > pn[2] + 40) vSum += x, n++;
        }
    *pnCount = n;
    return n ? vSum / n : -1.0;
}

// The default keys in the demo mission, from xdotool: the player stands 6 m before the house's
// door, facing it (the guards idle). D and A move him sideways (the house slides left, then right
// in the picture), the mouse turns his view (the house slides left), S takes him back (less brick)
// and W nearer (more).
TEST_F(Zul2Window, Level1AnswersTheDefaultMoveKeysAndTheMouse) {
    PutContent(zDir, true);
    PutOptions640WithKeys(zDir, {"MoveForwards,INPUTPORT_DEVICE_KEYBOARD,KEY_W", "MoveBackwards,INPUTPORT_DEVICE_KEYBOARD,KEY_S",
                                 "MoveLeft,INPUTPORT_DEVICE_KEYBOARD,KEY_A", "MoveRight,INPUTPORT_DEVICE_KEYBOARD,KEY_D"});
    ASSERT_TRUE(PutDemoLevel(zDir, PlayerAt(1.5, 25.0, 0.0, 1.0), "0", true)) << ReadAll(zDir + "/probe.txt");
    // A key held for a while, then a second for the view to settle.
    const std::string zHold = "hold() { xdotool keydown $1; sleep $2; xdotool keyup $1; sleep 1; }\n";
    ASSERT_TRUE(RunDriver(zDir,
                          zHold +
                          "TRIES=150 seen 'the welcome' 8 126 317 50 'b > 0.93 && r < 0.54 && g > 0.44 && g < 0.77' maxima\n"
                          "xdotool windowfocus --sync $W\n"
                          "sleep 1; shot k0.png\n"
                          "hold d 0.6; shot kd.png\n"
                          "hold a 1.2; shot ka.png\n"
                          "xdotool mousemove --window $W 320 240; sleep 0.5; shot km0.png\n"
                          "xdotool mousemove_relative -- 60 0; sleep 1; shot km.png\n"
                          "xdotool mousemove_relative -- -60 0; sleep 1; shot kb.png\n"
                          "hold s 0.6; shot ks.png\n"
                          "hold w 1.0; shot kw.png\n"
                          "kill -TERM $P\n",
                          300, "Level1"))
        << ReadAll(zDir + "/drive.txt") << ReadAll(zDir + "/output.txt");
    const std::vector<PngImage> at =
        DrivenShots(zDir, {"k0.png", "kd.png", "ka.png", "km0.png", "km.png", "kb.png", "ks.png", "kw.png"});
    for (const PngImage& t : at) ASSERT_EQ(t.nWidth, 640);
    int an[8];
    double av[8];
    for (int i = 0; i < 8; i++) av[i] = BrickColumn(at[i], &an[i]);
    EXPECT_GT(an[0], 20000) << "no house before him";
    EXPECT_LT(av[1], av[0] - 30.0) << "D: the house did not slide left";
    EXPECT_GT(av[2], av[1] + 30.0) << "A: the house did not slide right";
    EXPECT_LT(av[4], av[3] - 30.0) << "the mouse did not turn his view right";
    EXPECT_LT(an[6], an[5] * 8 / 10) << "S: he did not step back";
    EXPECT_GT(an[7], an[6] * 3 / 2) << "W: he did not come nearer";
}
// A driver's wait until a rectangle of the window (x, y, width, height) differs from the same
// rectangle of an earlier shot in more than 5 pixels (by 12% in a channel): `changed <note> <file>
// x y w h`.
static const char* const kChangedFunction =
    "changed() {\n"
    "  N=$1; F=$2; G=${5}x${6}+${3}+${4}\n"
    "  for i in $(seq ${TRIES:-60}); do\n"
    "    shot window.png\n"
    "    M=$(convert \"$F\" window.png -crop $G +repage -compose difference -composite -fx 'max(r,max(g,b))'"
    " -threshold 12% -format '%[fx:int(mean*w*h)]' info: 2>/dev/null)\n"
    "    [ \"${M:-0}\" -gt 5 ] && sleep 1 && return 0\n"
    "    sleep 1\n"
    "  done\n"
    "  echo \"not seen: $N\" >>drive.txt\n"
    "}\n";

// The ammunition of the weapon in hand at the bottom right ("loaded/spare" right-aligned at
// x 620, from y 464) and the inventory's header count at the top left, as rectangles x0, y0, x1, y1.
static const int kAmmoBox[4] = {540, 458, 630, 480};
static const int kInventoryCount[4] = {50, 40, 78, 60};  // the pistol's column: its count's dim blue

// The default keys that shoot, reload and open in the demo mission, from xdotool: the player
// stands 4.5 m before the house's outer door, facing it (the guards idle), his knife in hand, as
// every player starts. Key 2 draws his pistol (its loaded and spare rounds show at the bottom
// right); the left mouse button and then the left Ctrl key each fire a round of it at the door
// (the ammunition and the inventory's count change), R reloads it (the loaded rounds change
// again); W takes him up to the door until its icon shows in the action row, and E held opens it
// (the leaf's wood swings out of the doorway). All of it before the level's clock reaches the
// binoculars of its fly-by (85 s).
TEST_F(Zul2Window, Level1FiresReloadsAndOpensTheDoorWithTheDefaultKeys) {
    PutContent(zDir, true);
    PutOptions640WithKeys(zDir, {"Fire,INPUTPORT_DEVICE_KEYBOARD,KEY_LEFT_CTRL", "Fire,INPUTPORT_DEVICE_MOUSE,MOUSE_BUTTON_1",
                                 "Reload,INPUTPORT_DEVICE_KEYBOARD,KEY_R", "Activate,INPUTPORT_DEVICE_KEYBOARD,KEY_E",
                                 "MoveForwards,INPUTPORT_DEVICE_KEYBOARD,KEY_W", "WeaponCategory2,INPUTPORT_DEVICE_KEYBOARD,KEY_2"});
    ASSERT_TRUE(PutDemoLevel(zDir, PlayerAt(1.5, 26.5, 0.0, 1.0), "0", true)) << ReadAll(zDir + "/probe.txt");
    auto Rect = [](const int* a) {
        return std::to_string(a[0]) + " " + std::to_string(a[1]) + " " + std::to_string(a[2] - a[0]) + " " +
               std::to_string(a[3] - a[1]);
    };
    const std::string zAmmo = Rect(kAmmoBox), zDoor = "280 140 80 200";
    const std::string zIcon = "160 392 40 40 'b > 0.8 && b > r + 0.15 && g > 0.55' maxima";
    ASSERT_TRUE(RunDriver(zDir,
                          std::string(kChangedFunction) +
                          "TRIES=150 seen 'the welcome' 8 126 317 50 'b > 0.93 && r < 0.54 && g > 0.44 && g < 0.77' maxima\n"
                          "xdotool windowfocus --sync $W; xdotool mousemove --window $W 320 240\n"
                          "xdotool keydown 2; sleep 0.3; xdotool keyup 2\n"
                          "TRIES=20 seen 'the pistol drawn' " + zAmmo + " 'b > 0.6 && b > r + 0.24' maxima\n"
                          "sleep 1; shot a0.png\n"
                          "xdotool mousedown 1; sleep 0.2; xdotool mouseup 1\n"
                          "changed 'the count after the click' a0.png " + zAmmo + "\n"
                          "sleep 1; shot a1.png\n"
                          "xdotool keydown Control_L; sleep 0.2; xdotool keyup Control_L\n"
                          "changed 'the count after Ctrl' a1.png " + zAmmo + "\n"
                          "sleep 1; shot a2.png\n"
                          "xdotool keydown r; sleep 0.3; xdotool keyup r\n"
                          "changed 'the count after the reload' a2.png " + zAmmo + "\n"
                          "sleep 3; shot a3.png\n"
                          "xdotool keydown w\n"
                          "seen 'the door icon' " + zIcon + "\n"
                          "xdotool keyup w\n"
                          "sleep 1; shot d0.png\n"
                          "xdotool keydown e\n"
                          "changed 'the door opening' d0.png " + zDoor + "\n"
                          "xdotool keyup e\n"
                          "sleep 3; shot d1.png\n"
                          "kill -TERM $P\n",
                          300, "Level1"))
        << ReadAll(zDir + "/drive.txt") << ReadAll(zDir + "/output.txt");
    const std::vector<PngImage> at = DrivenShots(zDir, {"a0.png", "a1.png", "a2.png", "a3.png", "d0.png", "d1.png"});
    for (const PngImage& t : at) ASSERT_EQ(t.nWidth, 640);
    // The ammunition's ink in the HUD's blue in every shot, and a change after each key.
    auto isInk = [](int r, int, int b) { return b > 150 && b > r + 60; };
    for (int i = 0; i < 4; i++)
        EXPECT_GT(CountPixels(at[i], kAmmoBox[0], kAmmoBox[1], kAmmoBox[2], kAmmoBox[3], isInk), 30) << "no ammunition " << i;
    for (int i = 0; i < 3; i++)
        EXPECT_GT(CountOffIn(at[i], at[i + 1], kAmmoBox[0], kAmmoBox[1], kAmmoBox[2], kAmmoBox[3], 60), 4)
            << "the ammunition did not change after key " << i;
    // A shot takes a round from the inventory's count.
    EXPECT_GT(CountOffIn(at[0], at[1], kInventoryCount[0], kInventoryCount[1], kInventoryCount[2], kInventoryCount[3], 30), 5)
        << "the inventory's count did not change after the shot";
    // The leaf's dark wood in the doorway before E (not the brick's red), gone from it after.
    auto isWood = [](int r, int g, int b) { return r >= 40 && r < 200 && r > b + 25 && g > b + 5 && r < g + 40; };
    const int nBefore = CountPixels(at[4], 280, 140, 360, 340, isWood), nAfter = CountPixels(at[5], 280, 140, 360, 340, isWood);
    EXPECT_GT(nBefore, 80 * 200 / 2) << "no door before him";
    EXPECT_LT(nAfter, nBefore / 2) << "the door did not open";
}
// The demo's mission is the campaign's last: once it is complete (here by the level's clock, 5 s
// in) its score panel (the player's time, sightings, health and accuracy in white) shows over the
// closing picture of congratulations (its dark blue field), and stays there, the main menu not
// yet shown, until the player leaves it with Escape; the main menu follows.
TEST_F(Zul2Window, Level1sScoreStaysOverTheClosingPictureUntilEscape) {
    PutContent(zDir, true);
    PutOptions640(zDir);
    ASSERT_TRUE(PutDemoLevel(zDir, PlayerAt(2.0, 20.0, 0.0, 1.0), "LevelTimer_50.nTick >= 150", true))
        << ReadAll(zDir + "/probe.txt");
    const std::string zScore = "600 0 40 40 'b > r + 0.03 && max(r,max(g,b)) < 0.2' mean "
                               "100 100 440 300 'min(r,min(g,b)) > 0.9' maxima";
    ASSERT_TRUE(RunDriver(zDir,
                          "TRIES=150 seen 'the score over the picture' " + zScore + "\n"
                          "shot score.png\n"
                          "sleep 10; shot later.png\n"
                          "xdotool windowfocus --sync $W; xdotool keydown Escape; sleep 0.3; xdotool keyup Escape\n"
                          "eval \"seen 'the main menu after Escape' $MENU\"\n"
                          "kill -TERM $P\n",
                          300, "Level1"))
        << ReadAll(zDir + "/drive.txt") << ReadAll(zDir + "/output.txt");
    const std::vector<PngImage> at = DrivenShots(zDir, {"score.png", "later.png"});
    for (const PngImage& t : at) ASSERT_EQ(t.nWidth, 640);
    auto isCell = [](int r, int g, int b) { return std::min(r, std::min(g, b)) > 230; };
    auto isField = [](int r, int g, int b) { return b > r + 10 && std::max(r, std::max(g, b)) < 110; };
    for (const PngImage& t : at) {
        EXPECT_GT(CountPixels(t, 100, 100, 540, 400, isCell), 200) << "no score panel";
        EXPECT_GT(CountPixels(t, 0, 0, 640, 480, isField), 640 * 480 / 3) << "not over the closing picture";
    }
}
#endif
