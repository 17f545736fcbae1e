// Two players of one dedicated server, each in the game's window on an X server of its own (Xvfb),
// all on 127.0.0.1 and the multiplayer map: each joins, leaves the briefing with Fire (the team
// screen opens), picks the first team, outfit and face on the lobby's screens (clicks of xdotool)
// and spawns with Fire; the log follows the session modes. Anna spawns first, Bert next; each
// learns of the other's spawn, and Bert walks towards the tower (W), which grows in his view. He
// steps back (S) behind the spawn points, Anna walks ahead (W) towards the tower, and Bert sees
// her body there in front of the tower. The two drivers wait for each other through files in the
// folder above them. Spawned, Bert holds his team's pistol: its rounds show in his HUD's ammunition
// panel as the reference has them (the ZUL pistol's 17 loaded), and the server logs his spawn.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "e2e/display/window_clients.h"
#include "e2e/display/window_driver.h"
#include "support/free_port.h"

namespace {

// A client's way into play, waiting up to a minute and a half to have joined.
const std::string kIntoPlay = JoinAndSpawn(90);

// Waits up to a minute for a file of the other driver.
std::string WaitFor(const std::string& zFile) { return AwaitFile(zFile, 60); }

class Zul2TwoClients : public WindowClientsTest {
protected:
    Zul2TwoClients()
        : WindowClientsTest("/tmp/zul2twoXXXXXX",
                            {"Fire,INPUTPORT_DEVICE_KEYBOARD,KEY_LEFT_CTRL", "MoveForwards,INPUTPORT_DEVICE_KEYBOARD,KEY_W",
                             "MoveBackwards,INPUTPORT_DEVICE_KEYBOARD,KEY_S"}) {}
};

}  // namespace

// The tower's red in a picture of the client area.
static int TowerPixels(const PngImage& t) {
    return CountPixels(t, 0, 0, 640, 480, [](int r, int g, int b) { return r > 140 && g < 90 && b < 90; });
}

// Where a player ahead on the way to the tower stands in the view of one behind him, and the blue
// of the first team's first outfit's jacket there (as the driver's probe and as counted here).
#define JACKET_REGION "240 200 160 80"
#define JACKET_TEST "b > r + 0.15 && b > g + 0.1 && r < 0.4"
static int JacketPixels(const PngImage& t) {
    return CountPixels(t, 240, 200, 400, 280, [](int r, int g, int b) { return b > r + 38 && b > g + 25 && r < 102; });
}

// The ammunition of the weapon in hand at the bottom right of the HUD ("loaded/spare" in its blue),
// x0, y0, x1, y1, and its ink as a picture of that box: the ink white, the rest black.
static const int kAmmoBox[4] = {540, 458, 630, 480};
static PngImage AmmoInk(const PngImage& t) {
    PngImage tInk;
    tInk.nWidth = kAmmoBox[2] - kAmmoBox[0], tInk.nHeight = kAmmoBox[3] - kAmmoBox[1];
    for (int y = kAmmoBox[1]; y < kAmmoBox[3]; y++)
        for (int x = kAmmoBox[0]; x < kAmmoBox[2]; x++) {
            const unsigned char* c = &t.anRgb[((size_t)y * t.nWidth + x) * 3];
            const unsigned char v = c[2] > 150 && c[2] > c[0] + 60 ? 255 : 0;
            for (int k = 0; k < 3; k++) tInk.anRgb.push_back(v);
        }
    return tInk;
}

TEST_F(Zul2TwoClients, EachSpawnsLearnsOfTheOthersSpawnAndWalksInHisOwnView) {
    const std::string zPort = std::to_string(FreePort_Take());
    const std::string zServer = StartServer(zPort);
    PutDriver("anna", "Anna", zPort,
              kIntoPlay + "touch ../anna_spawned\n" +
                  "for i in $(seq 60); do grep -q 'Client: Remote spawned' Multiplayer.log && break; sleep 1; done\n" +
                  WaitFor("bert_back") + "xdotool keydown w; sleep 3; xdotool keyup w\ntouch ../anna_walked\n" +
                  WaitFor("bert_saw"));
    // Bert walks towards the tower and back past his spawn point; then Anna walks ahead of him
    // towards the tower, and he sees her there.
    PutDriver("bert", "Bert", zPort,
              WaitFor("anna_spawned") + kIntoPlay + "sleep 2\nshot spawned.png\n"
                  "xdotool keydown w; sleep 2; xdotool keyup w\n"
                  "sleep 1\nshot walked.png\n"
                  "xdotool keydown s; sleep 4; xdotool keyup s\nsleep 1\nshot back.png\ntouch ../bert_back\n" +
                  WaitFor("anna_walked") + "TRIES=20 seen 'Anna ahead' " JACKET_REGION " '" JACKET_TEST "' maxima\n"
                  "shot ahead.png\ntouch ../bert_saw\n");
    std::ofstream(zDir + "/run.sh") << zServer << Client("anna") << "sleep 2\n" << Client("bert")
                                    << "for i in $(seq 400); do [ -e anna_done ] && [ -e bert_done ] && break; sleep 1; done\n"
                                    << kStopServer;
    ASSERT_EQ(RunScript(480), 0) << ReadAll(zDir + "/anna/drive.txt") << ReadAll(zDir + "/bert/drive.txt");
    ExpectEverythingSeen({"anna", "bert"});
    // Each went through the lobby's modes into play, and learnt of the other's spawn.
    for (const char* zName : {"anna", "bert"}) {
        const std::string zLog = ReadAll(zDir + "/" + zName + "/Multiplayer.log");
        for (const char* z : {"Session mode 10", "Session mode 0", "Session mode 1", "Session mode 5", "Session mode 7",
                              "Client: Local spawned", "Client: Remote spawned"})
            EXPECT_NE(zLog.find(z), std::string::npos) << zName << ": " << z;
    }
    PngImage tSpawned, tWalked;
    ASSERT_TRUE(Png_Read(zDir + "/bert/spawned.png", &tSpawned));
    ASSERT_TRUE(Png_Read(zDir + "/bert/walked.png", &tWalked));
    ASSERT_EQ(tSpawned.nWidth, 640);
    ASSERT_EQ(tWalked.nWidth, 640);
    EXPECT_GT(TowerPixels(tSpawned), 100) << "no tower ahead at the spawn point";
    EXPECT_GT(TowerPixels(tWalked), TowerPixels(tSpawned) * 3 / 2) << "the walk did not bring the tower nearer";
    // Bert spawned with his team's pistol in hand: the panel's ink is the reference's "17/...", and
    // the server logged the spawn of the player Bert's log names himself.
    const PngImage tInk = AmmoInk(tSpawned);
    PngImage tInkReference;
    const std::string zInkReference = std::string(ZUL_FIXTURES) + "/gameplay/team_pistol_rounds.png";
    ASSERT_TRUE(Png_Reference(zInkReference, tInk, &tInkReference)) << zInkReference;
    ASSERT_EQ(tInkReference.nWidth, tInk.nWidth);
    EXPECT_GT(CountPixels(tInk, 0, 0, tInk.nWidth, tInk.nHeight, [](int r, int, int) { return r > 128; }), 30)
        << "no rounds in the ammunition panel";
    EXPECT_LE(Png_CountOff(tInk, tInkReference), 12) << "the ammunition panel does not show the team pistol's rounds";
    std::smatch tSpawn;
    const std::string zBertLog = ReadAll(zDir + "/bert/Multiplayer.log");
    ASSERT_TRUE(std::regex_search(zBertLog, tSpawn, std::regex("Client: Local spawned\\[([0-9]+)\\]\\[Bert\\]")));
    EXPECT_NE(ReadAll(zDir + "/server/Multiplayer.log").find("Client: Remote spawned[" + tSpawn[1].str() + "][Bert]"),
              std::string::npos)
        << "the server did not log Bert's spawn";
    // Anna walked ahead of Bert: her body stands in his view in front of the tower, where nobody
    // stood before she came.
    PngImage tBack, tAhead;
    ASSERT_TRUE(Png_Read(zDir + "/bert/back.png", &tBack));
    ASSERT_TRUE(Png_Read(zDir + "/bert/ahead.png", &tAhead));
    EXPECT_LT(JacketPixels(tBack), 5) << "the probe sees the jacket's blue before Anna came";
    EXPECT_GT(JacketPixels(tAhead), 10) << "Anna's jacket is not seen ahead of Bert";
}
