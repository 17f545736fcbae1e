// The shop, the radio and the scoreboard of a multiplayer game in the game's window: a dedicated
// server on 127.0.0.1, two players in windows of their own X servers (Xvfb) on the first team and
// a listening peer of our own (tests/peer/listener.py) on the second. Anna opens the shop (J),
// buys the rifle and her money line shows what is left, as the server's log shows the debit; she
// radios her team (Y, then 1) and the line shows on her mate Bert's HUD while the peer, the enemy,
// is sent nothing; Bert holds Tab and the scoreboard lists both players of his team and the peer.
// The drivers and the peer wait for each other through files in the folder above them.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "e2e/display/window_clients.h"
#include "e2e/display/window_driver.h"
#include "support/free_port.h"

namespace {

// The way into play, then the file <name>_spawned above.
std::string JoinFirstTeam(const std::string& zName) { return JoinAndSpawn(90) + "touch ../" + zName + "_spawned\n"; }

// Waits up to a minute and a half for a file in the folder above.
std::string Await(const std::string& zFile) { return AwaitFile(zFile, 90); }

// Waits up to 30 s for a line of the program's multiplayer log; not seen when none comes.
std::string AwaitLog(const std::string& zWords) {
    return "for i in $(seq 60); do grep -q '" + zWords + "' Multiplayer.log && break; sleep 0.5; done\n"
           "grep -q '" + zWords + "' Multiplayer.log || echo 'not seen: " + zWords + "' >>drive.txt\n";
}

// Anna's purchase: the shop (J), known by its title's light ink over its dark frame, the assault
// rifles (the third of the category lines, 18 pixels apart) and their first slot, whose line stands
// below the places of the nine category lines.
const char* const kAnna =
    "sleep 2\nshot money_before.png\n"
    "xdotool key j\n"
    "seen 'shop screen' 230 78 180 14 'b > 0.85 && g > 0.5' maxima 300 300 40 20 'max(r,max(g,b)) < 0.6' mean\n"
    "click 180 138; sleep 2\n"
    "click 180 264; sleep 1\n";

class Zul2ShopRadio : public WindowClientsTest {
protected:
    Zul2ShopRadio()
        : WindowClientsTest("/tmp/zul2shopXXXXXX",
                            {"Fire,INPUTPORT_DEVICE_KEYBOARD,KEY_LEFT_CTRL", "Shop,INPUTPORT_DEVICE_KEYBOARD,KEY_J",
                             "Radio,INPUTPORT_DEVICE_KEYBOARD,KEY_Y", "Scores,INPUTPORT_DEVICE_KEYBOARD,KEY_TAB"},
                            true) {}
};

}  // namespace

TEST_F(Zul2ShopRadio, AClientBuysRadiosHisMateNotTheEnemyAndSeesEveryoneOnTheScoreboard) {
    const std::string zPort = std::to_string(FreePort_Take());
    const std::string zServer = StartServer(zPort);
    PutDriver("anna", "Anna", zPort,
              Await("Cleo_ready") + JoinFirstTeam("anna") + Await("bert_spawned") + kAnna +
                  AwaitLog("Account: ") + "xdotool key j; sleep 2\nshot money_after.png\n"
                  "xdotool key y; sleep 1\nshot radio_menu.png\nxdotool key 1\n" +
                  AwaitLog("RadioCom: Transmitted messages from self") + "touch ../anna_radioed\n" +
                  Await("bert_boarded"));
    PutDriver("bert", "Bert", zPort,
              Await("anna_spawned") + JoinFirstTeam("bert") + "sleep 2\nshot quiet.png\n" + Await("anna_radioed") +
                  AwaitLog("RadioCom: Transmitted messages from .[0-9]*. Anna") + "shot radio.png\n"
                  "xdotool keydown Tab; sleep 2\nshot board.png\nxdotool keyup Tab\ntouch ../bert_boarded\n");
    std::ofstream(zDir + "/run.sh")
        << zServer
        << "python3 " ZUL_FIXTURES "/../peer/listener.py " << zPort << " Cleo 1 311:6,8 . --seconds 400 >peer.txt 2>&1 &\nL=$!\n"
        << Client("anna") << "sleep 2\n" << Client("bert")
        << "for i in $(seq 400); do [ -e anna_done ] && [ -e bert_done ] && break; sleep 1; done\n"
           "touch Cleo_stop\nwait $L\n"
        << kStopServer;
    ASSERT_EQ(RunScript(540), 0) << ReadAll(zDir + "/anna/drive.txt") << ReadAll(zDir + "/bert/drive.txt");
    ExpectEverythingSeen({"anna", "bert"});
    ASSERT_TRUE(std::ifstream(zDir + "/Cleo_ready").good()) << ReadAll(zDir + "/peer.txt");

    // The purchase: the server debited Anna and gave her the rifle, she was told, and her money
    // line ("$1000" at 0.3 of the height) lost a digit ("$100").
    const std::string zServerLog = ReadAll(zDir + "/server/Multiplayer.log");
    EXPECT_NE(zServerLog.find("Anna buys item 2: BOUGHT"), std::string::npos) << zServerLog;
    EXPECT_NE(ReadAll(zDir + "/anna/Multiplayer.log").find("Account: BOUGHT"), std::string::npos);
    PngImage tBefore, tAfter;
    ASSERT_TRUE(Png_Read(zDir + "/anna/money_before.png", &tBefore));
    ASSERT_TRUE(Png_Read(zDir + "/anna/money_after.png", &tAfter));
    ASSERT_EQ(tBefore.nWidth, 640);
    ASSERT_EQ(tAfter.nWidth, 640);
    auto isWhite = [](int r, int g, int b) { return std::min(r, std::min(g, b)) > 200; };
    // The text's own white, lighter than the clouds passing behind it.
    auto isInk = [](int r, int g, int b) { return std::min(r, std::min(g, b)) > 220; };
    const int nMoneyBefore = CountPixels(tBefore, 10, 142, 110, 160, isInk);
    const int nMoneyAfter = CountPixels(tAfter, 10, 142, 110, 160, isInk);
    EXPECT_GT(nMoneyAfter, 10) << "no money line";
    EXPECT_LT(nMoneyAfter * 10, nMoneyBefore * 9) << "the money line did not change";

    // The radio: Bert's HUD shows Anna's message in the team's yellow, his log has the line; the
    // peer of the other team was sent no radio message at all.
    EXPECT_NE(ReadAll(zDir + "/bert/Multiplayer.log").find("Anna: Cover me"), std::string::npos);
    EXPECT_EQ(ReadAll(zDir + "/Cleo_radio.txt"), "done\n") << "the enemy heard the radio";
    PngImage tQuiet, tRadio, tBoard;
    ASSERT_TRUE(Png_Read(zDir + "/bert/quiet.png", &tQuiet));
    ASSERT_TRUE(Png_Read(zDir + "/bert/radio.png", &tRadio));
    ASSERT_TRUE(Png_Read(zDir + "/bert/board.png", &tBoard));
    ASSERT_EQ(tRadio.nWidth, 640);
    ASSERT_EQ(tBoard.nWidth, 640);
    auto isYellow = [](int r, int g, int b) { return r > 200 && g > 200 && b < 80; };
    EXPECT_LT(CountPixels(tQuiet, 10, 390, 200, 420, isYellow), 5);
    EXPECT_GT(CountPixels(tRadio, 10, 390, 200, 420, isYellow), 40) << "no radio line on the mate's HUD";

    // The scoreboard: rows 24 pixels apart from 0.06 of the height, each team's block a header and
    // the column heads over its rows. ZUL's: Bert (the local player, blue), then Anna (white), no
    // third; Deviradiza's: the peer.
    auto isBlue = [](int r, int g, int b) { return b > 200 && r < 130 && g > 120 && g < 180; };
    auto Row = [&](int k, auto isInk) { return CountPixels(tBoard, 180, 28 + 24 * k, 320, 44 + 24 * k, isInk); };
    EXPECT_GT(Row(2, isBlue), 20) << "Bert's row";
    EXPECT_GT(Row(3, isWhite), 20) << "Anna's row";
    EXPECT_EQ(Row(4, isWhite) + Row(4, isBlue), 0) << "a third row in ZUL's block";
    EXPECT_GT(Row(7, isWhite), 20) << "the peer's row";
    EXPECT_EQ(Row(8, isWhite) + Row(8, isBlue), 0) << "a second row in Deviradiza's block";
}
