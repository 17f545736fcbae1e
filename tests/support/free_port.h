// Test support: a port that nothing on this machine uses at the moment, asked of the system, so
// that tests running side by side, and two runs of the suite on one machine, never pick the same.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

// A port of the given socket type (UDP by default) that the system hands out for a socket bound
// to port 0 on 127.0.0.1; 0 when it gives none. The socket is closed again: the caller's server
// binds the port next.
inline uint16_t FreePort_Take(int nType = SOCK_DGRAM) {
    int nSocket = socket(AF_INET, nType, 0);
    if (nSocket < 0) return 0;
    sockaddr_in tAddress{};
    tAddress.sin_family = AF_INET;
    tAddress.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    tAddress.sin_port = 0;
    socklen_t nLength = sizeof(tAddress);
    uint16_t nPort = 0;
    if (bind(nSocket, reinterpret_cast<sockaddr*>(&tAddress), sizeof(tAddress)) == 0 &&
        getsockname(nSocket, reinterpret_cast<sockaddr*>(&tAddress), &nLength) == 0)
        nPort = ntohs(tAddress.sin_port);
    close(nSocket);
    return nPort;
}
