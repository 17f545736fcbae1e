// The remote console as an administrator's console tool sees it: '/' lines to the server's game
// socket, a login with the whole password and a few tries, the answers of "sv" and "lo" lines sent
// back to that console only, and a session that ends after five minutes of silence.
#include <gtest/gtest.h>

#include <string>

#include "app/app.h"
#include "net/consoled.h"
#include "netserver.h"

namespace {

class RemoteConsole : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        ASSERT_TRUE(NetManager_CreateConsoledTask());
    }
    // A line from the console and the answers it got.
    std::vector<std::string> Say(TestConsole& c, const std::string& zLine) {
        c.Line(zLine);
        Run(60);
        return c.Read();
    }
    std::string Granted() { return std::string("Access granted to ZUL2 server (v.") + App_GetVersionString() + ")"; }
};

TEST_F(RemoteConsole, LogsInWithTheWholePasswordAndRunsSvFinger) {
    JoinPlayers(2);
    TestConsole tConsole(NETWORK_CLIENT_PORT + 20);
    EXPECT_EQ(Say(tConsole, "anything"), std::vector<std::string>{"Please enter password + <enter>"});  // none set
    snprintf(NetConfig_tSettings.zRConPassword, sizeof(NetConfig_tSettings.zRConPassword), "sesame-long");
    EXPECT_EQ(Say(tConsole, "sesame-l"), std::vector<std::string>{"Please enter password + <enter>"});
    EXPECT_EQ(Say(tConsole, "sesame-longer"), std::vector<std::string>{"Please enter password + <enter>"});
    EXPECT_EQ(Say(tConsole, "sesame-long"), std::vector<std::string>{Granted()});
    EXPECT_EQ(Consoled_CountUsers(), 1);

    std::vector<std::string> t = Say(tConsole, "sv finger");
    ASSERT_EQ(t.size(), 5u);
    EXPECT_EQ(t[0].rfind("[1]   P1-drec", 0), 0u) << t[0];
    EXPECT_EQ(t[3].rfind("[2]    127.0.0.1:", 0), 0u) << t[3];
    EXPECT_EQ(t[4], "Player status");
    EXPECT_EQ(Say(tConsole, "ilzy"), std::vector<std::string>{"HGUUDJSMR!"});
    EXPECT_EQ(Say(tConsole, "lo finger"), std::vector<std::string>{"finger():Not on server or not remote eval"});

    // The console's "sv" runs as the server: it may kick.
    EXPECT_EQ(Say(tConsole, "sv kick 2"), std::vector<std::string>{"[0][SERVER] KICKS [2][P2]\n"});
    Run(100);
    EXPECT_FALSE(NetManager_FindClientById(2));
    EXPECT_TRUE(ServerLogged("Consoled: 'sv kick 2' run from 127.0.0.1:"));
    // The password line itself is never written to the log.
    EXPECT_FALSE(ServerLogged("sesame"));
}

// A session belongs to the console's address and port: another port of the same host is a stranger.
TEST_F(RemoteConsole, EachConsoleHasItsOwnSession) {
    JoinPlayers(1);
    snprintf(NetConfig_tSettings.zRConPassword, sizeof(NetConfig_tSettings.zRConPassword), "pw");
    TestConsole tAdmin(NETWORK_CLIENT_PORT + 20), tOther(NETWORK_CLIENT_PORT + 21);
    EXPECT_EQ(Say(tAdmin, "pw"), std::vector<std::string>{Granted()});
    EXPECT_EQ(Say(tOther, "sv kick 1"), std::vector<std::string>{"Please enter password + <enter>"});
    EXPECT_TRUE(NetManager_FindClientById(1));
    Say(tAdmin, "sv finger");
    EXPECT_TRUE(tOther.Read().empty());
}

TEST_F(RemoteConsole, WrongPasswordsAreLimitedPerAddress) {
    snprintf(NetConfig_tSettings.zRConPassword, sizeof(NetConfig_tSettings.zRConPassword), "pw");
    TestConsole tConsole(NETWORK_CLIENT_PORT + 20);
    for (int i = 0; i < CONSOLED_PASSWORD_TRIES; i++) Say(tConsole, "guess");
    EXPECT_EQ(Say(tConsole, "pw"), std::vector<std::string>{"Too many attempts, try again later"});
    tSim.nNow += CONSOLED_PASSWORD_WINDOW;
    EXPECT_EQ(Say(tConsole, "pw"), std::vector<std::string>{Granted()});
}

// Checks run every 20 s; a console silent for more than 300 s goes at the next one.
TEST_F(RemoteConsole, SilentConsoleIsLoggedOutAtTheNextCheck) {
    snprintf(NetConfig_tSettings.zRConPassword, sizeof(NetConfig_tSettings.zRConPassword), "pw");
    TestConsole tConsole(NETWORK_CLIENT_PORT + 20);
    EXPECT_EQ(Say(tConsole, "pw"), std::vector<std::string>{Granted()});
    RunPasses(300000);
    EXPECT_EQ(Consoled_CountUsers(), 1);
    RunPasses(21000);
    EXPECT_EQ(Consoled_CountUsers(), 0);
    EXPECT_EQ(tConsole.Read(), std::vector<std::string>{"Timed out, please log in again"});
    EXPECT_TRUE(ServerLogged("Consoled: User timed out"));
}

TEST_F(RemoteConsole, DatagramsWithoutTheLeadByteAndEmptyLinesAreNoLogin) {
    snprintf(NetConfig_tSettings.zRConPassword, sizeof(NetConfig_tSettings.zRConPassword), "pw");
    TestConsole tConsole(NETWORK_CLIENT_PORT + 20);
    SOCKADDR_IN tTo = NetSim::Loopback(NETWORK_SERVER_PORT);
    NetSim::SendTo(tConsole.hSocket, (const uint8*)"pw\n", 3, &tTo);
    Run(60);
    EXPECT_TRUE(tConsole.Read().empty());
    EXPECT_EQ(Say(tConsole, ""), std::vector<std::string>{"Please enter password + <enter>"});
    EXPECT_EQ(Consoled_CountUsers(), 0);
}

}  // namespace
