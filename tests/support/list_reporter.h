// Test support: a game server as the server-list reporting kit sees it, on 127.0.0.1: a UDP socket
// of its own on a free port whose status queries it hands to the kit as the transport does, and
// the "\key\value" pairs it answers with (changeable while it runs).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/serverlist/qr.h"
#include "platform/sockets/sockets.h"
#include "support/free_port.h"

struct ListReporter {
    explicit ListReporter(std::vector<std::pair<std::string, std::string>> tPairs, uint16_t nGivenPort = 0)
        : tPairs(std::move(tPairs)) {
        WSADATA tData;
        WSAStartup(MAKEWORD_WS(1, 1), &tData);
        nPort = nGivenPort ? nGivenPort : FreePort_Take();
        hSocket = ws::socket(AF_INET_WS, SOCK_DGRAM_WS, IPPROTO_UDP_WS);
        SOCKADDR_IN t{};
        t.sin_family = AF_INET_WS;
        t.sin_port = htons_ws(nPort);
        t.sin_addr = htonl_ws(INADDR_LOOPBACK_WS);
        unsigned long nOn = 1;
        isBound = ws::bind(hSocket, &t) == 0 && ws::ioctlsocket(hSocket, FIONBIO_WS, &nOn) == 0;
        static const QRCallbacks tCallbacks = {nullptr, &ListReporter::Info, nullptr, nullptr};
        ptQR = QR_Init(hSocket, nPort, "zarivazazi2v", "Zr2Kx9", &tCallbacks, this);
    }
    ~ListReporter() {
        QR_Shutdown(ptQR);
        ws::closesocket(hSocket);
        WSACleanup();
    }
    static void Info(std::string* pz, void* pxUser) {
        for (const auto& t : ((ListReporter*)pxUser)->tPairs) QR_AppendPair(pz, t.first.c_str(), t.second.c_str());
    }
    void Set(const std::string& zKey, const std::string& zValue) {
        for (auto& t : tPairs)
            if (t.first == zKey) t.second = zValue;
    }
    // Hands every waiting datagram that starts as a query to the kit.
    void Pump() {
        uint8_t a[SLWIRE_DATAGRAM];
        while (Sock_PollRead(hSocket, 0) == 1) {
            SOCKADDR_IN tFrom{};
            int n = ws::recvfrom(hSocket, a, (int)sizeof(a), &tFrom);
            if (n > 0 && (a[0] == '\\' || a[0] == ';')) QR_HandleDatagram(ptQR, a, n, &tFrom);
        }
    }
    std::vector<std::pair<std::string, std::string>> tPairs;
    uint16_t nPort = 0;
    SOCKET hSocket = INVALID_SOCKET;
    bool isBound = false;
    QRState* ptQR = nullptr;
};
