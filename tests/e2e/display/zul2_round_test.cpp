// A whole round on one dedicated server with players of two kinds, all on 127.0.0.1 and the
// multiplayer map: Anna and Bert play in the game's window, each on an X server of its own (keys
// and clicks of xdotool), and Pia is our own peer (tests/peer/peer.py). The window players join,
// pick a team, outfit and face in the lobby and spawn; Anna walks a few steps. Pia joins on the
// other team, buys a pistol, walks up to Anna and shoots her until she falls: the server sends the
// damage and the kill. The round then runs out its objective time, a team scores, the map restarts
// and both windows play on in it. At the end every scoreboard agrees with the server's log: the
// kill lines of both windows' logs are the server's, and the kills and deaths of the server's
// statistics that Pia reads (STAT) are those the server's kill lines count. Every wait is bounded
// in count and time.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/display/window_clients.h"
#include "e2e/display/window_driver.h"
#include "support/free_port.h"

namespace {

// A window player's way into play, waiting up to two minutes to have joined.
const std::string kJoinAndSpawn = JoinAndSpawn(120);

// After the round: waits (at most a minute) until the client is back in the restarted map, its
// local player made a second time, or it has left.
const char* const kBackInTheRestartedMap =
    "made() { grep -c 'made with model' Multiplayer.log; }\n"
    "for i in $(seq 60); do [ $(made) -ge 2 ] && break; grep -q 'exiting game' Multiplayer.log && break; sleep 1; done\n"
    "[ $(made) -ge 2 ] || echo 'not seen: back in the restarted map' >>drive.txt\n";

// The kill lines of a log without their time stamps, in order: "<victim> was ... by <killer>." and
// the deaths of one's own.
std::vector<std::string> KillLines(const std::string& zLog) {
    static const std::regex tKill(R"(^\[[0-9:]+\] (\S+ (was .* by \S+|took his own life|fell to his death)\.)$)");
    std::vector<std::string> azLines;
    std::istringstream tIn(zLog);
    std::smatch m;
    for (std::string z; std::getline(tIn, z);)
        if (std::regex_match(z, m, tKill)) azLines.push_back(m[1]);
    return azLines;
}

// Kills and deaths by name as a list of kill lines counts them: a kill of the other team adds one
// kill (one of the own team or at a spawn point takes one away), every line one death.
std::map<std::string, std::pair<int, int>> CountScores(const std::vector<std::string>& azLines,
                                                      const std::map<std::string, int>& tTeams) {
    std::map<std::string, std::pair<int, int>> tScores;
    static const std::regex tBy(R"(^(\S+) (was (.*) by (\S+)|took his own life|fell to his death)\.$)");
    for (const std::string& z : azLines) {
        std::smatch m;
        if (!std::regex_match(z, m, tBy)) continue;
        tScores[m[1]].second++;
        if (!m[4].matched) continue;
        const std::string zKiller = m[4];
        const bool isOwnTeam = tTeams.count(zKiller) && tTeams.count(m[1]) && tTeams.at(zKiller) == tTeams.at(m[1]);
        const bool isPenalty = isOwnTeam || m[3].str().find("right after arriving") != std::string::npos;
        tScores[zKiller].first += isPenalty ? -1 : 1;
    }
    return tScores;
}

class Zul2Round : public WindowClientsTest {
protected:
    Zul2Round()
        : WindowClientsTest("/tmp/zul2roundXXXXXX",
                            {"Fire,INPUTPORT_DEVICE_KEYBOARD,KEY_LEFT_CTRL", "MoveForwards,INPUTPORT_DEVICE_KEYBOARD,KEY_W"},
                            true, true) {}
};

}  // namespace

TEST_F(Zul2Round, TwoWindowPlayersAndAPeerPlayARoundWhoseScoreboardsAgreeWithTheServer) {
    const std::string zPort = std::to_string(FreePort_Take());
    // No warm-up and a round of two minutes' objective time: the windows and Pia play in it.
    const std::string zServer = StartServer(zPort, "lo warmup 0\r\nlo objtime 2\r\n");
    PutDriver("Anna", "Anna", zPort,
              kJoinAndSpawn + "xdotool keydown w; sleep 1; xdotool keyup w\nsleep 1\ntouch ../Anna_spawned\n" +
                  AwaitFile("peer_done", 300) + kBackInTheRestartedMap);
    PutDriver("Bert", "Bert", zPort,
              AwaitFile("Anna_spawned", 240) + kJoinAndSpawn + "touch ../Bert_spawned\n" + AwaitFile("peer_done", 300) +
                  kBackInTheRestartedMap);
    std::ofstream(zDir + "/run.sh") << zServer << Client("Anna") << "sleep 2\n" << Client("Bert")
                                    << "for i in $(seq 300); do [ -e Anna_spawned ] && [ -e Bert_spawned ] && break; sleep 1; done\n"
                                       "timeout 300 python3 " ZUL_PEER_SCRIPT " " << zPort
                                    << " --hunt Anna --spawn 310:0,-40 --spawn 311:6,8 --round 150 --log server/Multiplayer.log"
                                       " >peer.txt 2>&1\necho \"peer exit $?\" >>peer.txt\ntouch peer_done\n"
                                       "for i in $(seq 120); do [ -e Anna_done ] && [ -e Bert_done ] && break; sleep 1; done\n"
                                    << kStopServer;
    ASSERT_EQ(RunScript(900), 0) << ReadAll(zDir + "/peer.txt");
    const std::string zPeer = ReadAll(zDir + "/peer.txt");
    std::printf("%s", zPeer.c_str());
    EXPECT_NE(zPeer.find(" 0 failed"), std::string::npos) << zPeer;
    EXPECT_NE(zPeer.find("peer exit 0"), std::string::npos) << zPeer;
    ExpectEverythingSeen({"Anna", "Bert"});
    for (const char* zName : {"Anna", "Bert"}) {
        const std::string zDrive = ReadAll(zDir + "/" + zName + "/drive.txt");
        EXPECT_NE(zDrive.find("exit 0"), std::string::npos) << zName << ": " << zDrive;
    }

    // The server's kill lines: Anna's death by Pia's hand among them; both windows logged the same.
    const std::string zServerLog = ReadAll(zDir + "/server/Multiplayer.log");
    const std::vector<std::string> azKills = KillLines(zServerLog);
    EXPECT_TRUE(std::any_of(azKills.begin(), azKills.end(),
                            [](const std::string& z) { return z.rfind("Anna was", 0) == 0 && z.find("by Pia.") != std::string::npos; }))
        << zServerLog;
    for (const char* zName : {"Anna", "Bert"}) {
        const std::string zLog = ReadAll(zDir + "/" + zName + "/Multiplayer.log");
        EXPECT_EQ(KillLines(zLog), azKills) << zName;
        for (const char* z : {"Client: Local spawned", "Client: Remote spawned"}) EXPECT_NE(zLog.find(z), std::string::npos) << zName << ": " << z;
    }

    // The server's statistics at the end, as Pia read them, against what its kill lines count.
    static const std::regex tRow(R"(^scoreboard at the end: \[(\d+)\] (\S+) team (-?\d+) kills (-?\d+) deaths (-?\d+) objectives (-?\d+)$)");
    std::map<std::string, int> tTeams;
    std::map<std::string, std::pair<int, int>> tStat;
    std::istringstream tIn(zPeer);
    for (std::string z; std::getline(tIn, z);) {
        std::smatch m;
        if (!std::regex_match(z, m, tRow)) continue;
        tTeams[m[2]] = std::stoi(m[3]);
        tStat[m[2]] = {std::stoi(m[4]), std::stoi(m[5])};
    }
    for (const char* zName : {"Anna", "Bert", "Pia"}) EXPECT_TRUE(tStat.count(zName)) << zName << " has no row\n" << zPeer;
    const std::map<std::string, std::pair<int, int>> tLogged = CountScores(azKills, tTeams);
    for (const auto& [zName, tKd] : tStat) {
        const std::pair<int, int> tFromLog = tLogged.count(zName) ? tLogged.at(zName) : std::pair<int, int>{0, 0};
        EXPECT_EQ(tKd, tFromLog) << zName << ": kills/deaths of STAT against the server's log";
    }
    // The round ended by its objective time: the team that scored it (TSCR) is the one the windows'
    // mission control names, and the map restarted on the server and in both windows.
    static const std::regex tTeamScores(R"(team scores at the end: \((\d+), (\d+), \d+\))");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(zPeer, m, tTeamScores)) << zPeer;
    const int anTeamScore[2] = {std::stoi(m[1]), std::stoi(m[2])};
    EXPECT_EQ(anTeamScore[0] + anTeamScore[1], 1) << zPeer;
    for (const char* zName : {"Anna", "Bert"}) {
        const std::string zLog = ReadAll(zDir + "/" + zName + "/Multiplayer.log");
        const int nTeam = tTeams.count(zName) ? tTeams.at(zName) : -1;
        ASSERT_TRUE(nTeam == 0 || nTeam == 1) << zName;
        EXPECT_NE(zLog.find(anTeamScore[nTeam] ? "Mission control: Mission accomplished" : "Mission control: Mission failed"),
                  std::string::npos) << zName << "\n" << zLog;
        EXPECT_NE(zLog.find("Netmission restarting..."), std::string::npos) << zName;
    }
    EXPECT_NE(zServerLog.find("Netmission restarting..."), std::string::npos);
    for (const char* zName : {"server", "Anna", "Bert"}) {
        const std::string zWarnings = ReadAll(zDir + "/" + zName + "/warninglog.txt");
        EXPECT_EQ(zWarnings.find("Fatal"), std::string::npos) << zName << "\n" << zWarnings;
    }
}
