// The internet layer's hold on its transfer library: loaded when the first URL is opened, never
// at start, and a library that cannot be loaded fails every URL instead of the program. Each
// test runs in a fresh process (what is loaded stays loaded).
#include "platform/inet/inet.h"

#include <arpa/inet.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

// A URL on 127.0.0.1 whose port is bound but not listening: a connection is refused at once.
class RefusingPort {
public:
    RefusingPort() {
        nSocket = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in tAddress = {};
        tAddress.sin_family = AF_INET;
        tAddress.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(nSocket, (sockaddr*)&tAddress, sizeof(tAddress));
        socklen_t nLength = sizeof(tAddress);
        getsockname(nSocket, (sockaddr*)&tAddress, &nLength);
        zUrl = "http://127.0.0.1:" + std::to_string(ntohs(tAddress.sin_port)) + "/x";
    }
    ~RefusingPort() { close(nSocket); }
    int nSocket;
    std::string zUrl;
};

static bool IsCurlLoaded() { return dlopen("libcurl.so.4", RTLD_NOW | RTLD_NOLOAD) != nullptr; }

TEST(InetDeathTest, TransferLibraryIsLoadedWhenTheFirstUrlIsOpened) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            RefusingPort tPort;
            HINTERNET hSession = InternetOpenA("test", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
            bool isLoadedWithSession = IsCurlLoaded();
            HINTERNET hUrl = InternetOpenUrlA(hSession, tPort.zUrl.c_str(), nullptr, 0, INTERNET_FLAG_RAW_DATA, 0);
            bool isLoadedWithUrl = IsCurlLoaded();
            InternetCloseHandle(hSession);
            exit(hSession && !isLoadedWithSession && !hUrl && isLoadedWithUrl ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(InetDeathTest, MissingTransferLibraryFailsEveryUrlAndSaysSo) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Inet_SetLibraryName("libzul-no-such-transfer.so.4");
            RefusingPort tPort;
            HINTERNET hSession = InternetOpenA("test", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
            bool isRefused = hSession != nullptr;
            for (int i = 0; i < 2; i++)
                isRefused = isRefused && !InternetOpenUrlA(hSession, tPort.zUrl.c_str(), nullptr, 0, 0, 0);
            InternetCloseHandle(hSession);
            exit(isRefused ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "^REMOTE: cannot load libzul-no-such-transfer.so.4: [^\n]*\n$");
}
