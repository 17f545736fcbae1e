// The telnet server's stream sockets over POSIX: listen, accept, send and receive on plain
// descriptors. Every wait is a poll with a time-out and an accepted client's sends have a send
// time-out, so the listener thread always comes back to look at its stop request; EINTR is retried.
#include "platform/sockets/tcp.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#define TCP_SEND_TIMEOUT_S 5

int Tcp_GetHostAddress(char* zHostName, size_t nHostNameSize, uint8_t anAddress[4]) {
    if (nHostNameSize == 0 || gethostname(zHostName, nHostNameSize) != 0) return 0;
    // gethostname need not terminate a name it had to cut short, so the last byte is forced to
    // zero before the name is looked up.
    zHostName[nHostNameSize - 1] = 0;
    addrinfo tHints = {};
    tHints.ai_family = AF_INET;
    addrinfo* ptResult = nullptr;
    if (getaddrinfo(zHostName, nullptr, &tHints, &ptResult) != 0 || !ptResult) return 0;
    uint32_t nAddress = ntohl(reinterpret_cast<sockaddr_in*>(ptResult->ai_addr)->sin_addr.s_addr);
    freeaddrinfo(ptResult);
    anAddress[0] = (uint8_t)(nAddress >> 24);
    anAddress[1] = (uint8_t)(nAddress >> 16);
    anAddress[2] = (uint8_t)(nAddress >> 8);
    anAddress[3] = (uint8_t)nAddress;
    return 1;
}

int Tcp_Listen(uint16_t nPort, int nBacklog) {
    int nSocket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (nSocket < 0) return -1;
    int nOn = 1;
    // Lets a restarted server bind its port again while connections of the previous run are still
    // in TIME_WAIT.
    setsockopt(nSocket, SOL_SOCKET, SO_REUSEADDR, &nOn, sizeof(nOn));
    sockaddr_in tAddress = {};
    tAddress.sin_family = AF_INET;
    tAddress.sin_addr.s_addr = htonl(INADDR_ANY);
    tAddress.sin_port = htons(nPort);
    if (bind(nSocket, reinterpret_cast<sockaddr*>(&tAddress), sizeof(tAddress)) != 0 || listen(nSocket, nBacklog) != 0) {
        close(nSocket);
        return -1;
    }
    return nSocket;
}

uint16_t Tcp_GetPort(int nSocket) {
    sockaddr_in tAddress = {};
    socklen_t nLength = sizeof(tAddress);
    // Asks the system rather than remembering the port given to Tcp_Listen, so a listener opened
    // on port 0 yields its real port.
    if (getsockname(nSocket, reinterpret_cast<sockaddr*>(&tAddress), &nLength) != 0) return 0;
    return ntohs(tAddress.sin_port);
}

// Waits for the socket to be readable: 1, 0 on time-out, -1 on failure.
static int Tcp_WaitReadable(int nSocket, int nTimeoutMs) {
    pollfd tPoll = {nSocket, POLLIN, 0};
    for (;;) {
        int nReady = poll(&tPoll, 1, nTimeoutMs);
        // An error or hang-up on the socket also counts as ready here; the accept or recv that
        // follows then reports it.
        if (nReady >= 0) return nReady > 0 ? 1 : 0;
        // A retry after a signal starts again with the full nTimeoutMs.
        if (errno != EINTR) return -1;
    }
}

int Tcp_Accept(int nListener, int nTimeoutMs, uint32_t* pnAddress) {
    int nReady = Tcp_WaitReadable(nListener, nTimeoutMs);
    if (nReady <= 0) return nReady == 0 ? TCP_TIMEOUT : -1;
    sockaddr_in tAddress = {};
    socklen_t nLength = sizeof(tAddress);
    int nClient = accept4(nListener, reinterpret_cast<sockaddr*>(&tAddress), &nLength, SOCK_CLOEXEC);
    // A client can give up between the poll and this call. That is reported as a time-out, so the
    // caller simply waits again and the listener isn't taken for broken.
    if (nClient < 0) return errno == EAGAIN || errno == EINTR || errno == ECONNABORTED ? TCP_TIMEOUT : -1;
    if (pnAddress) *pnAddress = ntohl(tAddress.sin_addr.s_addr);
    int nOn = 1;
    setsockopt(nClient, IPPROTO_TCP, TCP_NODELAY, &nOn, sizeof(nOn));
    // A client that stops reading cannot hold a send for ever.
    timeval tSendTimeout = {TCP_SEND_TIMEOUT_S, 0};
    setsockopt(nClient, SOL_SOCKET, SO_SNDTIMEO, &tSendTimeout, sizeof(tSendTimeout));
    return nClient;
}

int Tcp_Send(int nSocket, const void* pxData, size_t nSize) {
    const char* pc = static_cast<const char*>(pxData);
    while (nSize > 0) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return instead of a
        // SIGPIPE that would end the process. An expired send time-out also comes back as an
        // error, so the caller gets -1 for it.
        ssize_t nSent = send(nSocket, pc, nSize, MSG_NOSIGNAL);
        if (nSent < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        // send may take only part of the data: if 600 of 1000 bytes went out, the next pass sends
        // the remaining 400 from there.
        pc += nSent;
        nSize -= (size_t)nSent;
    }
    return 0;
}

int Tcp_Receive(int nSocket, void* pxBuffer, size_t nSize, int nTimeoutMs) {
    int nReady = Tcp_WaitReadable(nSocket, nTimeoutMs);
    if (nReady <= 0) return nReady == 0 ? TCP_TIMEOUT : -1;
    for (;;) {
        ssize_t nReceived = recv(nSocket, pxBuffer, nSize, 0);
        // A count of 0 means the peer closed its side; silence was already returned above as
        // TCP_TIMEOUT, so the two stay distinct.
        if (nReceived >= 0) return (int)nReceived;
        if (errno != EINTR) return -1;
    }
}

int Tcp_ConnectLoopback(uint16_t nPort) {
    int nSocket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (nSocket < 0) return -1;
    sockaddr_in tAddress = {};
    tAddress.sin_family = AF_INET;
    tAddress.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    tAddress.sin_port = htons(nPort);
    if (connect(nSocket, reinterpret_cast<sockaddr*>(&tAddress), sizeof(tAddress)) != 0) {
        close(nSocket);
        return -1;
    }
    int nOn = 1;
    setsockopt(nSocket, IPPROTO_TCP, TCP_NODELAY, &nOn, sizeof(nOn));
    return nSocket;
}

void Tcp_Close(int nSocket) {
    // Negative values such as -1 or TCP_TIMEOUT are ignored, so a failed call's result can be
    // passed in.
    if (nSocket >= 0) close(nSocket);
}
