// "REMOTE:" against a small HTTP server that the test runs on 127.0.0.1.
#include "base/devnet.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "base/file.h"
#include "platform/inet/inet.h"
#include "support/error_capture.h"

// Serves fixed responses by request path, one connection at a time, until destroyed.
class LocalHttpServer {
public:
    // The socket listens and its port is known before the thread starts, so a test may connect as
    // soon as the constructor returns. Connections made before the first accept() wait in the
    // backlog.
    explicit LocalHttpServer(std::map<std::string, std::string> tResponses) : tResponses(std::move(tResponses)) {
        nListen = socket(AF_INET, SOCK_STREAM, 0);
        // The port stays 0, which lets the kernel pick a free one. getsockname() then tells which,
        // so test runs side by side do not fight over a fixed port.
        sockaddr_in tAddress = {};
        tAddress.sin_family = AF_INET;
        tAddress.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(nListen, (sockaddr*)&tAddress, sizeof(tAddress));
        listen(nListen, 16);
        socklen_t nLength = sizeof(tAddress);
        getsockname(nListen, (sockaddr*)&tAddress, &nLength);
        nPort = ntohs(tAddress.sin_port);
        tThread = std::thread([this] { Serve(); });
    }
    ~LocalHttpServer() {
        // The flag is set first, then shutdown() wakes an accept() that is blocking the thread.
        // The join has to finish before the members go, because Serve() uses them until it returns
        // and destroying a joinable std::thread ends the program.
        isStopping = true;
        shutdown(nListen, SHUT_RDWR);
        close(nListen);
        tThread.join();
    }
    std::string Url(const char* zPath) const {
        return "REMOTE:http://127.0.0.1:" + std::to_string(nPort) + zPath;
    }
    // The length is what lets the client tell a whole body from one that broke off. "Connection:
    // close" matches Serve(), which answers one request per connection.
    static std::string Ok(const std::string& zBody) {
        return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(zBody.size()) +
               "\r\nConnection: close\r\n\r\n" + zBody;
    }

    static std::string Redirect(const std::string& zLocation) {
        return "HTTP/1.1 302 Found\r\nLocation: " + zLocation + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    }

private:
    void Serve() {
        while (!isStopping) {
            // A failed accept() is the normal way out, as the destructor shuts the socket down
            // while the thread waits here.
            int nClient = accept(nListen, nullptr, nullptr);
            if (nClient < 0) return;
            std::string zRequest;
            char zBuffer[1024];
            // The request may arrive in several pieces, so reading goes on until the blank line
            // that ends the headers.
            while (zRequest.find("\r\n\r\n") == std::string::npos) {
                ssize_t n = recv(nClient, zBuffer, sizeof(zBuffer), 0);
                if (n <= 0) break;
                zRequest.append(zBuffer, (size_t)n);
                // Without this break the loop would wait for a blank line while the client waits
                // for an answer to its handshake.
                if ((uint8)zRequest[0] == 0x16) break;  // a TLS handshake: this server speaks none
            }
            // Hanging up makes the client's handshake fail at once. The loop goes on, so the next
            // connection is served as usual.
            if (zRequest.empty() || (uint8)zRequest[0] == 0x16) {
                close(nClient);
                continue;
            }
            // In "GET /t.txt HTTP/1.1" the first space is at 3, so the path starts at 4 and runs
            // to the space at 10: six characters, "/t.txt".
            size_t nStart = zRequest.find(' ') + 1;
            std::string zPath = zRequest.substr(nStart, zRequest.find(' ', nStart) - nStart);
            auto tHit = tResponses.find(zPath);
            std::string zResponse = tHit != tResponses.end()
                                        ? tHit->second
                                        : "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            // A client may hang up early, for instance when it refuses a large body. MSG_NOSIGNAL
            // turns that into a failed send instead of a SIGPIPE that would end the whole test
            // program.
            send(nClient, zResponse.data(), zResponse.size(), MSG_NOSIGNAL);
            close(nClient);
        }
    }
    std::map<std::string, std::string> tResponses;
    int nListen = -1;
    int nPort = 0;
    // Written by the test's thread and read by the server's, hence atomic.
    std::atomic<bool> isStopping{false};
    std::thread tThread;
};

class RemoteTest : public ::testing::Test {
protected:
    void SetUp() override { File_Init(); }
    // One test lowers the body bound to 1000 bytes. Setting it back to 64 MiB here, where it
    // happens even after a failed ASSERT, keeps that from reaching later tests.
    void TearDown() override {
        File_Exit();
        Inet_SetMaxBodySize(64u << 20);
    }
    ErrorCapture tCapture;
};

TEST_F(RemoteTest, LoadsWholeBodyAndRefusesWhatIsNotThere) {
    std::string zBody;
    // 70000 bytes is more than 64 KiB, so the body is unlikely to arrive in one piece, and the
    // running alphabet shows up a piece that is lost or out of place.
    for (int i = 0; i < 70000; i++) zBody += (char)('a' + i % 26);
    // "/cut.bin" promises 100 bytes, sends the 9 of "only part" and closes.
    LocalHttpServer tServer({{"/data.bin", LocalHttpServer::Ok(zBody)},
                             {"/cut.bin", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\nonly part"},
                             {"/to-file", LocalHttpServer::Redirect("file:///etc/hostname")},
                             {"/to-data", LocalHttpServer::Redirect("/data.bin")}});
    int32 nSize = 0;
    char* pxData = (char*)File_Load(tServer.Url("/data.bin").c_str(), &nSize);
    ASSERT_NE(pxData, nullptr);
    EXPECT_EQ(std::string(pxData, (size_t)nSize), zBody);
    File_Free(pxData);
    EXPECT_EQ(File_Load(tServer.Url("/missing.bin").c_str(), &nSize), nullptr);
    // A transfer that breaks off loads nothing.
    EXPECT_EQ(File_Load(tServer.Url("/cut.bin").c_str(), &nSize), nullptr);
    // Only http and https: other schemes never reach the transfer library.
    EXPECT_EQ(File_New("REMOTE:file:///etc/hostname", "r"), nullptr);
    // TLS is verified: https to a server that speaks no TLS (or has no trusted certificate) fails.
    std::string zHttps = tServer.Url("/data.bin");
    // Only the scheme changes, so the request reaches the same port, where Serve() sees the
    // handshake byte and hangs up.
    zHttps.replace(zHttps.find("http:"), 5, "https:");
    EXPECT_EQ(File_Load(zHttps.c_str(), &nSize), nullptr);
    // Redirects are followed only to http and https.
    EXPECT_EQ(File_Load(tServer.Url("/to-file").c_str(), &nSize), nullptr);
    // The Location here is a bare path, which has to be resolved against the first request's host
    // and port and fetched over a second connection.
    pxData = (char*)File_Load(tServer.Url("/to-data").c_str(), &nSize);
    ASSERT_NE(pxData, nullptr);
    EXPECT_EQ(nSize, (int32)zBody.size());
    File_Free(pxData);
    // A body over the bound is refused.
    Inet_SetMaxBodySize(1000);
    // The same 70000-byte body loaded above, so only the new bound of 1000 can be the cause.
    EXPECT_EQ(File_Load(tServer.Url("/data.bin").c_str(), &nSize), nullptr);
}

TEST_F(RemoteTest, ReadSeekAndSizeWorkAsOnAFile) {
    LocalHttpServer tServer({{"/t.txt", LocalHttpServer::Ok("0123456789")}});
    File* ptFile = File_New(tServer.Url("/t.txt").c_str(), "r");
    ASSERT_NE(ptFile, nullptr);
    EXPECT_EQ(File_GetSize(ptFile), 10);
    EXPECT_EQ(File_GetPos(ptFile), 0);
    File_Seek(ptFile, 4, FILE_SEEK_SET);
    char zBuffer[16] = {};
    EXPECT_EQ(File_Read(ptFile, zBuffer, 3), 3);
    EXPECT_STREQ(zBuffer, "456");
    EXPECT_EQ(File_GetError(ptFile), 0);
    EXPECT_FALSE(File_IsEOF(ptFile));
    // The position is 7 after reading "456", so 3 of the 10 bytes asked for are left. The short
    // read returns those 3 and sets both the error and the end-of-file state, which the full read
    // before it left clear.
    EXPECT_EQ(File_Read(ptFile, zBuffer, 10), 3);
    EXPECT_EQ(File_GetError(ptFile), 1);
    EXPECT_TRUE(File_IsEOF(ptFile));
    File_Delete(ptFile);
    FileTime tTime;
    // A remote file reports no time, and a remote folder lists nothing, even while the server is
    // up.
    EXPECT_EQ(File_GetFileTime(&tTime, tServer.Url("/t.txt").c_str()), -1);
    EXPECT_EQ(File_DirList("REMOTE:http://127.0.0.1/", nullptr, nullptr), 0);
}

TEST_F(RemoteTest, SeventeenthOpenFailsAndWritingIsRefused) {
    LocalHttpServer tServer({{"/t.txt", LocalHttpServer::Ok("x")}});
    std::vector<File*> tOpen;
    for (int i = 0; i < DEVNET_MAXFILES; i++) {
        tOpen.push_back(File_New(tServer.Url("/t.txt").c_str(), "r"));
        ASSERT_NE(tOpen.back(), nullptr);
    }
    EXPECT_EQ(File_New(tServer.Url("/t.txt").c_str(), "r"), nullptr);
    // The slots are freed before the write attempt below, so that its refusal cannot come from a
    // full table.
    for (File* ptFile : tOpen) File_Delete(ptFile);
#if Q_CHECKING
    EXPECT_THROW(File_New(tServer.Url("/t.txt").c_str(), "w"), ErrorExit);
#else
    EXPECT_EQ(File_New(tServer.Url("/t.txt").c_str(), "w"), nullptr);
#endif
}

// Without the transfer library "REMOTE:" paths fail as missing files do, and the program goes on.
TEST(RemoteDeathTest, WithoutTheTransferLibraryRemoteFilesAreNotThere) {
    // This style runs the test program afresh for the child, so no earlier test in this process
    // has loaded the transfer library or left threads behind.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The library name is set ahead of File_Init(). Exit code 0 says that both the load and the
    // open were refused, and the last argument is matched against what the child wrote to stderr.
    EXPECT_EXIT(
        {
            Inet_SetLibraryName("libzul-no-such-transfer.so.4");
            File_Init();
            int32 nSize = 0;
            bool isRefused = !File_Load("REMOTE:http://127.0.0.1:9/a.txt", &nSize) &&
                             !File_New("REMOTE:http://127.0.0.1:9/a.txt", "r");
            File_Exit();
            exit(isRefused ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "REMOTE: cannot load libzul-no-such-transfer.so.4");
}
