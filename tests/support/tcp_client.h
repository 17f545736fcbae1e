// Test support: the client side of a stream connection to a server under test, on 127.0.0.1.
#pragma once

#include <chrono>
#include <string>

#include "platform/sockets/tcp.h"

// Reads until the text received ends with zEnd, the connection closes or nSeconds pass; what came.
inline std::string TcpClient_ReadUntil(int nSocket, const std::string& zEnd, int nSeconds = 10) {
    std::string z;
    auto tStart = std::chrono::steady_clock::now();
    while (z.size() < zEnd.size() || z.compare(z.size() - zEnd.size(), zEnd.size(), zEnd) != 0) {
        char ac[4096];
        int n = Tcp_Receive(nSocket, ac, sizeof(ac), 100);
        if (n == 0 || n == -1) break;
        if (n > 0) z.append(ac, (size_t)n);
        if (std::chrono::steady_clock::now() - tStart > std::chrono::seconds(nSeconds)) break;
    }
    return z;
}

// Sends all of the text; false when the connection failed.
inline bool TcpClient_Send(int nSocket, const std::string& z) { return Tcp_Send(nSocket, z.data(), z.size()) == 0; }
