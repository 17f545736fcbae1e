#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/app_fixture.h"
#include "app/console.h"
#include "app/debugconsole.h"
#include "app/telnet.h"
#include "base/file.h"
#include "base/warninglog.h"
#include "platform/sockets/tcp.h"
#include "support/error_capture.h"
#include "support/startup_prefix.h"
#include "support/tcp_client.h"

// The channels and the "telnetd" channel, made by the game's start-up of the systems.
class TelnetTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(StartupPrefix::Start("Engine_Startup"));
        tCapture.Install();  // the start-up installs the program's own handlers
    }
    void TearDown() override { StartupPrefix::Stop(); }
    // What the listener logged since the last call (through the main thread's poll).
    static std::string Log() {
        Telnet_Poll();
        std::string z;
        int32 nId = Telnet_GetConsoleId();
        for (int32 i = 0; DebugConsoleLine* pt = DebugConsole_GetLine(nId, i, 0); i++)
            z += std::string(pt->tText.pzData ? pt->tText.pzData : "", pt->tText.nLength) + "\n";
        DebugConsole_Clear(nId, 1);
        return z;
    }
    ErrorCapture tCapture;
};

// A connection of scripted receives; what is sent is kept.
struct FakeLink {
    std::vector<std::string> azChunks;
    size_t nNext = 0;
    std::string zSent;
    TelnetLink tLink;

    explicit FakeLink(std::vector<std::string> a) : azChunks(std::move(a)) {
        TelnetLink_Init(&tLink);
        tLink.pxUser = this;
        tLink.pfReceive = [](void* pxUser, void* pxBuffer, int32 nSize, int32) -> int {
            FakeLink* pt = static_cast<FakeLink*>(pxUser);
            if (pt->nNext >= pt->azChunks.size()) return 0;
            std::string& z = pt->azChunks[pt->nNext];
            int32 n = (int32)z.size() < nSize ? (int32)z.size() : nSize;
            memcpy(pxBuffer, z.data(), (size_t)n);
            z.erase(0, (size_t)n);  // what did not fit comes with the next receive
            if (z.empty()) pt->nNext++;
            return n;
        };
        tLink.pfSend = [](void* pxUser, const void* pxData, int32 nSize) -> int {
            static_cast<FakeLink*>(pxUser)->zSent.append(static_cast<const char*>(pxData), (size_t)nSize);
            return 0;
        };
    }
    std::string Line(const char* zPrompt = "", int isHidden = 0) {
        char zLine[TELNET_BUFFER_SIZE];
        return Telnet_ReadLine(&tLink, zPrompt, zLine, sizeof(zLine), isHidden) ? std::string(zLine) : "<failed>";
    }
};

static std::string Bytes(std::initializer_list<int> a) {
    std::string z;
    for (int n : a) z += (char)n;
    return z;
}

TEST_F(TelnetTest, NegotiationRefusesEveryOptionAndLogsSubNegotiations) {
    FakeLink t({Bytes({255, 251, 1}), Bytes({255, 253, 3, 255, 250, 31, 0, 80, 0, 25, 255, 240}),
                Bytes({255, 250, 24, 0}) + "xterm" + Bytes({255, 240}), "user\r\n"});
    EXPECT_EQ(t.Line("username:"), "user");
    EXPECT_EQ(t.zSent, "username:" + Bytes({255, 254, 1, 255, 252, 3}));
    std::string zLog = Log();
    EXPECT_NE(zLog.find("TELNET_WILL TELNET_OPTION_ECHO"), std::string::npos) << zLog;
    EXPECT_NE(zLog.find("TELNET_OPTION_WINDOW_SIZE 80x25 "), std::string::npos) << zLog;
    EXPECT_NE(zLog.find("TELNET_OPTION_TERMINAL_TYPE IS xterm "), std::string::npos) << zLog;
}

TEST_F(TelnetTest, LinesEndAtLineFeedsAndBackspaceRemoves) {
    FakeLink t({"ab\bc\r\nde\nf" + Bytes({255, 255}) + "g\n", "secret\r\n"});
    EXPECT_EQ(t.Line(), "ac");
    EXPECT_EQ(t.Line(), "de");
    EXPECT_EQ(t.Line(), "fg");  // IAC IAC is the byte 255, which is not collected
    EXPECT_EQ(t.Line("password:", 1), "secret");
    EXPECT_EQ(Log().find("secret"), std::string::npos);  // a hidden line is not logged
    EXPECT_EQ(t.Line(), "<failed>");                     // the connection closed
    FakeLink tLong({std::string(9000, 'a') + "\n"});
    EXPECT_EQ(tLong.Line().size(), (size_t)TELNET_LINE_LIMIT);
    EXPECT_EQ(tLong.Line().size(), 9000u - TELNET_LINE_LIMIT);
}

TEST_F(TelnetTest, MalformedSubNegotiationsUseUpTheirBytes) {
    const std::string azInputs[] = {
        Bytes({255, 250}), Bytes({255, 250, 255}), Bytes({255, 250, 31, 0, 80}), Bytes({255, 250, 24, 0}) + std::string(5000, 'x'),
        Bytes({255, 250, 99, 1, 2, 255, 240}), Bytes({255, 251}),
    };
    for (const std::string& zInput : azInputs) {
        FakeLink t({zInput + "ok\n", "next\n"});
        EXPECT_EQ(t.Line(), "next");  // the rest of the packet went to the command handler
    }
    Log();
}

TEST_F(TelnetTest, OutputLineFeedsGoOutAsCarriageReturnLineFeed) {
    struct Case {
        const char* zText;
        const char* zSent;
    } atCases[] = {{"a\nb", "a\r\nb"}, {"a\nbc", "a\r\nbc"}, {"x\r\ny\n", "x\r\ny\r\n"}, {"\n\n", "\r\n\r\n"}};
    for (const Case& tCase : atCases) {
        FakeLink t({});
        Telnet_SendText(&t.tLink, tCase.zText, (int32)strlen(tCase.zText));
        EXPECT_EQ(t.zSent, tCase.zSent);
    }
}

// A live server on 127.0.0.1: a client socket and a poller thread standing in for the game's tick.
// What the server's log received.
static std::string& ServerLog() {
    static std::string z;
    return z;
}

class TelnetSession : public TelnetTest {
protected:
    void SetUp() override {
        TelnetTest::SetUp();
        ServerLog().clear();
        tLog.pfTelnetLog = [](const char* zLine) { ServerLog() += zLine; };
        tLog.Install();
        std::ofstream("telnetd.cfg") << "# test account\nport 0\nuser Admin\npassword Sesame\ntimeout 2\n";
    }
    void TearDown() override {
        StopPolling();
        TelnetTest::TearDown();
        tLog.Remove();
    }
    AppSlotsFake tLog;  // the server's log
    void StartServer() {
        Telnet_Start();
        for (int i = 0; i < 200 && Telnet_GetListeningPort() == 0; i++) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_NE(Telnet_GetListeningPort(), 0);
        isPolling = true;
        tPoller = std::thread([this] {
            while (isPolling) {
                Telnet_Poll();
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    }
    void StopPolling() {
        isPolling = false;
        if (tPoller.joinable()) tPoller.join();
    }
    int Connect() { return Tcp_ConnectLoopback((uint16)Telnet_GetListeningPort()); }
    static void Send(int nSocket, const std::string& z) { ASSERT_TRUE(TcpClient_Send(nSocket, z)); }
    static std::string ReadUntil(int nSocket, const std::string& zEnd) { return TcpClient_ReadUntil(nSocket, zEnd, 5); }
    static void Echo(int32 nArgs, char** azArgs, void*) {
        for (int32 i = 1; i < nArgs; i++) DebugConsole_Printf("%s\n", azArgs[i]);
    }
    ScopedWorkFolder tFolder;
    std::atomic<bool> isPolling{false};
    std::thread tPoller;
};

TEST_F(TelnetSession, LoginCommandsAndQuit) {
    DebugConsole_Push(Telnet_GetConsoleId());
    Console_AddCommand("say", "<words>", "Prints its words.", Echo, nullptr);
    DebugConsole_Pop();
    StartServer();
    int n = Connect();
    ASSERT_GE(n, 0);
    EXPECT_EQ(ReadUntil(n, "username:"), "ZUL2 TELNET SERVER\r\nusername:");
    Send(n, Bytes({255, 251, 1}));
    EXPECT_EQ(ReadUntil(n, Bytes({255, 254, 1})), Bytes({255, 254, 1}));
    Send(n, "admin\r\n");  // the user name in other letter case
    EXPECT_EQ(ReadUntil(n, "password:"), "password:");
    Send(n, "Sesame\r\n");
    EXPECT_EQ(ReadUntil(n, ">"), "Welcome, admin\r\n>");
    Send(n, "say one two\r\n");
    EXPECT_EQ(ReadUntil(n, ">"), "one\r\ntwo\r\n>");
    Send(n, "?\r\n");
    std::string zHelp = ReadUntil(n, ">");
    EXPECT_NE(zHelp.find("\r\nAvailable commands:\r\nsay\r\nquit\r\n"), std::string::npos) << zHelp;
    Send(n, "say bye quit\r\nquit\r\n");
    EXPECT_EQ(ReadUntil(n, "Bye.\r\n"), "bye\r\nquit\r\n>Bye.\r\n");
    char c;
    EXPECT_EQ(Tcp_Receive(n, &c, 1, 2000), 0);  // the server closed the connection
    Tcp_Close(n);
    StopPolling();
    DebugConsole_Push(Telnet_GetConsoleId());
    Console_Execute("quit");  // only a received line knows "quit"
    DebugConsole_Pop();
    std::string zLog = Log();
    EXPECT_NE(zLog.find("Listening on port: ("), std::string::npos) << zLog;
    EXPECT_NE(zLog.find("Unknown command: 'quit'"), std::string::npos) << zLog;
    EXPECT_EQ(zLog.find("Sesame"), std::string::npos);
}

// One wrong login closes the connection (a second try only helps someone guessing), and the
// next connection from that address waits.
TEST_F(TelnetSession, AWrongLoginClosesAndSlowsTheNextConnection) {
    StartServer();
    int n = Connect();
    ReadUntil(n, "username:");
    Send(n, "admin\r\n");
    ReadUntil(n, "password:");
    Send(n, "wrong\r\n");
    EXPECT_EQ(ReadUntil(n, "\r\n"), "Unknown user/password\r\n");
    char c;
    EXPECT_EQ(Tcp_Receive(n, &c, 1, 2000), 0);
    Tcp_Close(n);
    auto tStart = std::chrono::steady_clock::now();
    n = Connect();
    EXPECT_EQ(ReadUntil(n, "username:"), "ZUL2 TELNET SERVER\r\nusername:");
    EXPECT_GE(std::chrono::steady_clock::now() - tStart, std::chrono::milliseconds(TELNET_LOGIN_DELAY_MS - 200));
    Tcp_Close(n);
}

// The account's password kept as its salted hash, as the set-up script writes it ("sesame" here):
// the right one in any letter case logs in, anything else is refused.
TEST_F(TelnetSession, PasswordKeptAsItsHashLogsInInAnyLetterCase) {
    std::ofstream("telnetd.cfg") << "port 0\nuser Admin\npasswordhash $6$rounds=5000$zul2testsalt$S8Oxq.FuOvZBGuXfXjAfRTIR"
                                    "rA62dpsrirNd0NotydYzZEJy2SWIWsgRNBJrtcyoCMyBi54jEeHcWhHWyt1rE.\n";
    StartServer();
    int n = Connect();
    ReadUntil(n, "username:");
    Send(n, "admin\r\nSeSaMe\r\n");
    EXPECT_EQ(ReadUntil(n, ">"), "password:Welcome, admin\r\n>");
    Send(n, "quit\r\n");
    ReadUntil(n, "Bye.\r\n");
    Tcp_Close(n);
    n = Connect();
    ReadUntil(n, "username:");
    Send(n, "admin\r\nsesame1\r\n");
    EXPECT_EQ(ReadUntil(n, "\r\n"), "password:Unknown user/password\r\n");
    Tcp_Close(n);
}

// The server's log gets every login and failed login with the client's address, never a password.
TEST_F(TelnetSession, LoginsAndFailuresGoToTheServersLogWithoutThePassword) {
    StartServer();
    int n = Connect();
    ReadUntil(n, "username:");
    Send(n, "sesame\r\nSesame\r\n");  // the password typed as the user name too
    EXPECT_EQ(ReadUntil(n, "\r\n"), "password:Unknown user/password\r\n");
    Tcp_Close(n);
    n = Connect();
    ReadUntil(n, "username:");
    Send(n, "admin\r\nSesame\r\n");
    EXPECT_EQ(ReadUntil(n, ">"), "password:Welcome, admin\r\n>");
    Send(n, "quit\r\n");
    ReadUntil(n, "Bye.\r\n");
    Tcp_Close(n);
    StopPolling();
    Telnet_Stop();
    EXPECT_EQ(ServerLog(), "Telnet: failed login from 127.0.0.1\nTelnet: Admin logged in from 127.0.0.1\n");
}

TEST_F(TelnetSession, DroppedIdleAndStoppedClients) {
    StartServer();
    // A client that drops in the middle of a command: the server takes the next one.
    int n = Connect();
    ReadUntil(n, "username:");
    Send(n, "admin\r\nsesame\r\n");
    ReadUntil(n, ">");
    Send(n, "unknown command\r\n");
    Tcp_Close(n);
    // An idle client is dropped after the time-out (2 s here).
    n = Connect();
    EXPECT_EQ(ReadUntil(n, "username:"), "ZUL2 TELNET SERVER\r\nusername:");
    char c;
    auto tStart = std::chrono::steady_clock::now();
    int nReceived = TCP_TIMEOUT;
    while (nReceived == TCP_TIMEOUT && std::chrono::steady_clock::now() - tStart < std::chrono::seconds(6))
        nReceived = Tcp_Receive(n, &c, 1, 100);
    EXPECT_EQ(nReceived, 0);
    Tcp_Close(n);
    // Stopping while a client is connected ends the listener at once.
    n = Connect();
    ReadUntil(n, "username:");
    StopPolling();
    tStart = std::chrono::steady_clock::now();
    Telnet_Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - tStart, std::chrono::seconds(1));
    EXPECT_FALSE(Telnet_IsRunning());
    EXPECT_EQ(Tcp_Receive(n, &c, 1, 1000), 0);
    Tcp_Close(n);
}

// A line that ends the program with a fatal error while its client waits for the output: the
// program ends with the fatal message and exit code 1 (the listener stopped on the way out), as it
// does without the server, rather than aborting over a listener thread still running.
TEST_F(TelnetSession, FatalErrorOfALineEndsTheProgramWithItsMessage) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto Run = [this] {
        Error_SetFatalHandler(Error_MessageBox);
        Error_SetExitHandler(Error_DefaultExit);
        DebugConsole_Push(Telnet_GetConsoleId());
        Console_AddCommand("fail", "", "", [](int32, char**, void*) { Error_FatalExit("the line failed"); }, nullptr);
        DebugConsole_Pop();
        Telnet_Start();
        for (int i = 0; i < 200 && Telnet_GetListeningPort() == 0; i++) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::thread tClient([this] {
            int n = Connect();
            Send(n, "admin\r\nSesame\r\nfail\r\n");
            ReadUntil(n, "output that never comes");
        });
        tClient.detach();
        for (;;) {  // the game's ticks
            Telnet_Poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    };
    EXPECT_EXIT(Run(), ::testing::ExitedWithCode(1), "Fatal error:\n\nthe line failed");
}

TEST_F(TelnetTest, NoAccountNoListener) {
    ScopedWorkFolder tFolder;
    ServerLog().clear();
    AppSlotsFake tLog;
    tLog.pfTelnetLog = [](const char* zLine) { ServerLog() += zLine; };
    tLog.Install();
    Telnet_Start();
    EXPECT_TRUE(Telnet_IsRunning());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(Telnet_GetListeningPort(), 0);
    EXPECT_NE(Log().find("No user and password in telnetd.cfg"), std::string::npos);
    Telnet_Stop();
    EXPECT_EQ(ServerLog(), "Telnet: not listening: no user and password in telnetd.cfg\n");
}
