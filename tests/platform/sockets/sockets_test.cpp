// Our Winsock over POSIX on 127.0.0.1: a non-blocking UDP socket, poll, the error codes and their
// texts, and a refused port reported as a reset (which the game ignores).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/sockets/sockets.h"

namespace {

class Sockets : public ::testing::Test {
protected:
    void SetUp() override {
        WSADATA tData;
        ASSERT_EQ(WSAStartup(MAKEWORD_WS(1, 1), &tData), 0);
    }
    void TearDown() override { WSACleanup(); }

    // A non-blocking socket bound to a free loopback port; its address in *ptAddress.
    SOCKET Open(SOCKADDR_IN* ptAddress) {
        SOCKET s = ws::socket(AF_INET_WS, SOCK_DGRAM_WS, IPPROTO_UDP_WS);
        EXPECT_NE(s, INVALID_SOCKET);
        unsigned long nOn = 1;
        EXPECT_EQ(ws::ioctlsocket(s, FIONBIO_WS, &nOn), 0);
        SOCKADDR_IN tBind;
        memset(&tBind, 0, sizeof(tBind));
        tBind.sin_family = AF_INET_WS;
        tBind.sin_addr = inet_addr_ws("127.0.0.1");
        EXPECT_EQ(ws::bind(s, &tBind), 0);
        EXPECT_EQ(ws::getsockname(s, ptAddress), 0);
        return s;
    }
};

TEST_F(Sockets, DatagramGoesFromOneSocketToAnother) {
    SOCKADDR_IN tA, tB;
    SOCKET a = Open(&tA), b = Open(&tB);
    EXPECT_EQ(Sock_PollRead(b, 0), 0);
    EXPECT_EQ(ws::recvfrom(b, nullptr, 0, nullptr), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
    EXPECT_EQ(Sock_PollWrite(a, 0), 1);
    EXPECT_EQ(ws::sendto(a, "hello", 5, &tB), 5);
    EXPECT_EQ(Sock_PollRead(b, 1000), 1);
    char zBuffer[16] = {0};
    SOCKADDR_IN tFrom;
    EXPECT_EQ(ws::recvfrom(b, zBuffer, sizeof(zBuffer), &tFrom), 5);
    EXPECT_STREQ(zBuffer, "hello");
    EXPECT_EQ(tFrom.sin_family, AF_INET_WS);
    EXPECT_EQ(tFrom.sin_port, tA.sin_port);
    EXPECT_EQ(tFrom.sin_addr, inet_addr_ws("127.0.0.1"));
    ws::closesocket(a);
    ws::closesocket(b);
}

// A datagram to a closed port must not break the socket: whatever the host reports of it (Linux
// tells unconnected sockets nothing, Winsock a reset that the game ignores), the next one arrives.
TEST_F(Sockets, SendToAClosedPortLeavesTheSocketUsable) {
    SOCKADDR_IN tA, tB, tGone;
    SOCKET a = Open(&tA), b = Open(&tB);
    SOCKET gone = Open(&tGone);
    ws::closesocket(gone);
    EXPECT_EQ(ws::sendto(a, "x", 1, &tGone), 1);
    EXPECT_EQ(ws::sendto(b, "y", 1, &tA), 1);
    char c = 0;
    int nResult = SOCKET_ERROR;
    for (int i = 0; i < 5 && nResult == SOCKET_ERROR; i++) {
        if (Sock_PollRead(a, 200) != 1) break;
        nResult = ws::recvfrom(a, &c, 1, nullptr);
        if (nResult == SOCKET_ERROR) {
            EXPECT_EQ(WSAGetLastError(), WSAECONNRESET);
        }
    }
    EXPECT_EQ(nResult, 1);
    EXPECT_EQ(c, 'y');
    ws::closesocket(a);
    ws::closesocket(b);
}

TEST_F(Sockets, SecondBindToTheSamePortIsAddressInUse) {
    SOCKADDR_IN tA, tB;
    SOCKET a = Open(&tA);
    SOCKET b = ws::socket(AF_INET_WS, SOCK_DGRAM_WS, IPPROTO_UDP_WS);
    EXPECT_EQ(ws::bind(b, &tA), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEADDRINUSE);
    (void)tB;
    ws::closesocket(a);
    ws::closesocket(b);
}

TEST_F(Sockets, SocketBeforeStartupIsNotInitialised) {
    WSACleanup();
    EXPECT_EQ(ws::socket(AF_INET_WS, SOCK_DGRAM_WS, IPPROTO_UDP_WS), INVALID_SOCKET);
    EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
    WSADATA tData;
    WSAStartup(MAKEWORD_WS(1, 1), &tData);
}

TEST(SocketErrors, DescriptionsNameTheCode) {
    EXPECT_STREQ(Sock_ErrorDescription(WSAEWOULDBLOCK), "WSAEWOULDBLOCK:Operation would block");
    EXPECT_STREQ(Sock_ErrorDescription(WSAECONNRESET), "WSAECONNRESET:Connection reset by peer");
    EXPECT_STREQ(Sock_ErrorDescription(WSAHOST_NOT_FOUND), "WSAHOST_NOT_FOUND:Host not found");
    EXPECT_STREQ(Sock_ErrorDescription(0), "No error");
    EXPECT_STREQ(Sock_ErrorDescription(12345), "Unknown error code");
}

TEST(SocketAddresses, TextAndByteOrder) {
    EXPECT_EQ(inet_addr_ws("1.2.3.4"), htonl_ws(0x01020304));
    EXPECT_EQ(inet_addr_ws("not an address"), 0xFFFFFFFFu);
    EXPECT_EQ(htons_ws(0x1234), (uint16_t)0x3412);
}

}  // namespace
