// Winsock 1.1 calls over POSIX sockets (see sockets.h). errno is turned into the Winsock code once,
// where the call fails, and kept per thread for WSAGetLastError.
#include "platform/sockets/sockets.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

// Offers UDP calls with Winsock names, types and error codes on top of POSIX descriptors.
// WSAStartup has to succeed before ws::socket gives out a socket; a SOCKET is the descriptor
// itself, which the other calls cast back. Addresses are converted on the way in and out, and a
// failing system call goes through Sock_Fail, which stores the translated errno and returns
// SOCKET_ERROR. The stored error is per thread and is not cleared by a success, so it has meaning
// only after a failure.
static thread_local int sockets_nLastError;
// Successful startups not yet cleaned up, for the whole process. It is a plain int, so startups
// and cleanups must not run at the same time on different threads.
static int sockets_nUsers;

static int Sock_FromErrno(int nErrno) {
    switch (nErrno) {
        case 0: return 0;
        case EINTR: return WSAEINTR;
        // A closed or invalid descriptor is what Winsock calls "not a socket", hence the same code
        // as for ENOTSOCK.
        case EBADF: return WSAENOTSOCK;
        case EACCES: case EPERM: return WSAEACCES;
        case EFAULT: return WSAEFAULT;
        case EINVAL: return WSAEINVAL;
        case EMFILE: case ENFILE: return WSAEMFILE;
        // EWOULDBLOCK has the same number on Linux; a case of its own would be a duplicate label.
        case EAGAIN: return WSAEWOULDBLOCK;
        case EINPROGRESS: return WSAEINPROGRESS;
        case EALREADY: return WSAEALREADY;
        case ENOTSOCK: return WSAENOTSOCK;
        case EDESTADDRREQ: return WSAEDESTADDRREQ;
        case EMSGSIZE: return WSAEMSGSIZE;
        case EPROTOTYPE: return WSAEPROTOTYPE;
        case ENOPROTOOPT: return WSAENOPROTOOPT;
        case EPROTONOSUPPORT: return WSAEPROTONOSUPPORT;
        case EOPNOTSUPP: return WSAEOPNOTSUPP;
        case EAFNOSUPPORT: return WSAEAFNOSUPPORT;
        case EADDRINUSE: return WSAEADDRINUSE;
        case EADDRNOTAVAIL: return WSAEADDRNOTAVAIL;
        case ENETDOWN: return WSAENETDOWN;
        case ENETUNREACH: return WSAENETUNREACH;
        case ENETRESET: return WSAENETRESET;
        case ECONNABORTED: return WSAECONNABORTED;
        // A UDP socket learns of an unreachable port from the datagram after; Winsock names that
        // a reset, and the game ignores it under that name.
        case ECONNRESET: case ECONNREFUSED: return WSAECONNRESET;
        case ENOBUFS: case ENOMEM: return WSAENOBUFS;
        case EISCONN: return WSAEISCONN;
        case ENOTCONN: return WSAENOTCONN;
        case ESHUTDOWN: case EPIPE: return WSAESHUTDOWN;
        case ETIMEDOUT: return WSAETIMEDOUT;
        case EHOSTDOWN: return WSAEHOSTDOWN;
        case EHOSTUNREACH: return WSAEHOSTUNREACH;
        // An errno without a counterpart still gives an error code, never 0.
        default: return WSAEINVAL;
    }
}

// Records the failure of the call that just returned and gives its result.
static int Sock_Fail(void) {
    // Has to come straight after the failed call, because another library call may overwrite
    // errno.
    sockets_nLastError = Sock_FromErrno(errno);
    return SOCKET_ERROR;
}

// Checks the startup count and, on failure, also records the reason, so callers only have to
// return their own failure value.
static bool Sock_Started(void) {
    if (sockets_nUsers > 0) return true;
    sockets_nLastError = WSANOTINITIALISED;
    return false;
}

int WSAStartup(uint16_t wVersionRequested, WSADATA* ptData) {
    // Filled in even when the version is refused below, so the caller can read the version offered
    // here.
    if (ptData) {
        memset(ptData, 0, sizeof(*ptData));
        ptData->wVersion = wVersionRequested;
        ptData->wHighVersion = MAKEWORD_WS(1, 1);
        snprintf(ptData->szDescription, sizeof(ptData->szDescription), "POSIX sockets");
        snprintf(ptData->szSystemStatus, sizeof(ptData->szSystemStatus), "Running");
    }
    // The low byte is the major version: 1.1 and 2.2 pass, 0.x is refused. The code is returned
    // directly and not stored for WSAGetLastError.
    if ((wVersionRequested & 0xFF) < 1) return WSAVERNOTSUPPORTED;
    sockets_nUsers++;
    return 0;
}

int WSACleanup(void) {
    // An unmatched cleanup fails here, which keeps the count from going below 0. Sockets still
    // open are not closed by the last cleanup.
    if (!Sock_Started()) return SOCKET_ERROR;
    sockets_nUsers--;
    return 0;
}

int WSAGetLastError(void) { return sockets_nLastError; }
void WSASetLastError(int nError) { sockets_nLastError = nError; }

// Port and address are in network order in both structures and are copied as they are; only the
// family constant is set anew. Swapping bytes here would convert them twice, since callers have
// already used htons_ws.
static void Sock_ToPosix(const SOCKADDR_IN* ptIn, sockaddr_in* ptOut) {
    memset(ptOut, 0, sizeof(*ptOut));
    ptOut->sin_family = AF_INET;
    ptOut->sin_port = ptIn->sin_port;
    ptOut->sin_addr.s_addr = ptIn->sin_addr;
}

// The reverse of Sock_ToPosix; the port stays in network order, so callers apply ntohs_ws
// themselves.
static void Sock_FromPosix(const sockaddr_in* ptIn, SOCKADDR_IN* ptOut) {
    memset(ptOut, 0, sizeof(*ptOut));
    ptOut->sin_family = AF_INET_WS;
    ptOut->sin_port = ptIn->sin_port;
    ptOut->sin_addr = ptIn->sin_addr.s_addr;
}

namespace ws {
SOCKET socket(int nFamily, int nType, int nProtocol) {
    if (!Sock_Started()) return INVALID_SOCKET;
    // Only IPv4 datagram sockets exist here; a stream socket is refused before the system is
    // asked.
    if (nFamily != AF_INET_WS || nType != SOCK_DGRAM_WS || (nProtocol != 0 && nProtocol != IPPROTO_UDP_WS)) {
        sockets_nLastError = WSAEPROTONOSUPPORT;
        return INVALID_SOCKET;
    }
    // Close-on-exec keeps a program started by this process from inheriting the socket.
    int nFd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (nFd < 0) {
        Sock_Fail();
        return INVALID_SOCKET;
    }
    return (SOCKET)nFd;
}

int closesocket(SOCKET s) { return ::close((int)s) == 0 ? 0 : Sock_Fail(); }

int bind(SOCKET s, const SOCKADDR_IN* ptAddress) {
    sockaddr_in tAddr;
    Sock_ToPosix(ptAddress, &tAddr);
    // The leading :: is needed: inside this namespace the plain name would find the wrapper
    // itself. The same holds for the other calls that share a name.
    return ::bind((int)s, (const sockaddr*)&tAddr, sizeof(tAddr)) == 0 ? 0 : Sock_Fail();
}

int getsockname(SOCKET s, SOCKADDR_IN* ptAddress) {
    sockaddr_in tAddr;
    socklen_t nLength = sizeof(tAddr);
    // After a bind to port 0 this is how the chosen port is learned. ptAddress is not touched on
    // failure.
    if (::getsockname((int)s, (sockaddr*)&tAddr, &nLength) != 0) return Sock_Fail();
    Sock_FromPosix(&tAddr, ptAddress);
    return 0;
}

int ioctlsocket(SOCKET s, long nCommand, unsigned long* pnValue) {
    // Switching the blocking mode is the only command taken; any other fails with WSAEINVAL.
    if (nCommand != FIONBIO_WS || !pnValue) {
        sockets_nLastError = WSAEINVAL;
        return SOCKET_ERROR;
    }
    // The present flags are read first so that only O_NONBLOCK changes and the others survive.
    int nFlags = fcntl((int)s, F_GETFL, 0);
    if (nFlags < 0) return Sock_Fail();
    nFlags = *pnValue ? (nFlags | O_NONBLOCK) : (nFlags & ~O_NONBLOCK);
    return fcntl((int)s, F_SETFL, nFlags) == 0 ? 0 : Sock_Fail();
}

int Sock_SetBroadcast(SOCKET s, int isOn) {
    int nOn = isOn ? 1 : 0;
    // Without this option the system refuses a send to a broadcast address with EACCES, which
    // callers see as WSAEACCES.
    return setsockopt((int)s, SOL_SOCKET, SO_BROADCAST, &nOn, sizeof(nOn)) == 0 ? 0 : Sock_Fail();
}

int sendto(SOCKET s, const void* pxData, int nLength, const SOCKADDR_IN* ptTo) {
    sockaddr_in tAddr;
    Sock_ToPosix(ptTo, &tAddr);
    // MSG_NOSIGNAL makes a broken socket an error result instead of a SIGPIPE that could end the
    // process.
    ssize_t nSent = ::sendto((int)s, pxData, (size_t)nLength, MSG_NOSIGNAL, (const sockaddr*)&tAddr, sizeof(tAddr));
    return nSent < 0 ? Sock_Fail() : (int)nSent;
}

int recvfrom(SOCKET s, void* pxData, int nSize, SOCKADDR_IN* ptFrom) {
    sockaddr_in tAddr;
    socklen_t nLength = sizeof(tAddr);
    memset(&tAddr, 0, sizeof(tAddr));
    // A result of 0 is an empty datagram, not the end of a connection. A datagram longer than
    // nSize is cut without an error, where Winsock would report WSAEMSGSIZE.
    ssize_t nRead = ::recvfrom((int)s, pxData, (size_t)nSize, 0, (sockaddr*)&tAddr, &nLength);
    if (nRead < 0) return Sock_Fail();
    if (ptFrom) Sock_FromPosix(&tAddr, ptFrom);
    return (int)nRead;
}
}  // namespace ws

// Gives 1 when there is something to do, 0 when the time ran out and SOCKET_ERROR on failure. A
// timeout of 0 only looks, a negative one waits without limit. A signal during the wait counts as
// a failure with WSAEINTR.
static int Sock_Poll(SOCKET s, short nEvents, int nTimeoutMs) {
    pollfd tPoll{(int)s, nEvents, 0};
    int nReady = ::poll(&tPoll, 1, nTimeoutMs);
    if (nReady < 0) return Sock_Fail();
    if (nReady == 0) return 0;
    // For a descriptor that is not open, poll itself succeeds and leaves errno alone, so the code
    // is set by hand.
    if (tPoll.revents & POLLNVAL) {
        sockets_nLastError = WSAENOTSOCK;
        return SOCKET_ERROR;
    }
    // An error waiting on the socket is read (and reported) by the next recvfrom.
    return 1;
}

int Sock_PollRead(SOCKET s, int nTimeoutMs) { return Sock_Poll(s, POLLIN, nTimeoutMs); }
int Sock_PollWrite(SOCKET s, int nTimeoutMs) { return Sock_Poll(s, POLLOUT, nTimeoutMs); }

uint16_t htons_ws(uint16_t n) { return htons(n); }
uint32_t htonl_ws(uint32_t n) { return htonl(n); }

uint32_t inet_addr_ws(const char* zText) {
    in_addr tAddr;
    if (!zText || inet_pton(AF_INET, zText, &tAddr) != 1) return 0xFFFFFFFFu;
    return tAddr.s_addr;
}

int gethostname_ws(char* zName, int nSize) {
    if (nSize <= 0 || ::gethostname(zName, (size_t)nSize) != 0) return Sock_Fail();
    // POSIX does not promise an ending zero when the name is cut to the buffer, so one is forced.
    zName[nSize - 1] = 0;
    return 0;
}

// Fills pnAddresses with up to nMax different IPv4 addresses in network order and returns their
// count. Failure is 0, not SOCKET_ERROR, and the call can block while the name is looked up.
int Sock_ResolveHost(const char* zName, uint32_t* pnAddresses, int nMax) {
    addrinfo tHints;
    memset(&tHints, 0, sizeof(tHints));
    tHints.ai_family = AF_INET;
    // Without a socket type the resolver would list each address once per type.
    tHints.ai_socktype = SOCK_DGRAM;
    addrinfo* ptList = nullptr;
    if (getaddrinfo(zName, nullptr, &tHints, &ptList) != 0) {
        // Resolver failures come with codes of their own rather than a plain errno, so Sock_Fail
        // does not fit; they all become this one code.
        sockets_nLastError = WSAHOST_NOT_FOUND;
        return 0;
    }
    int nCount = 0;
    for (addrinfo* p = ptList; p && nCount < nMax; p = p->ai_next) {
        uint32_t nAddr = ((const sockaddr_in*)p->ai_addr)->sin_addr.s_addr;
        bool isKnown = false;
        // Repeats are skipped without using up a place: with nMax 2, the results A, A, B give A
        // and B.
        for (int i = 0; i < nCount; i++) isKnown = isKnown || pnAddresses[i] == nAddr;
        if (!isKnown) pnAddresses[nCount++] = nAddr;
    }
    freeaddrinfo(ptList);
    return nCount;
}

// One row of the table below; the text starts with the name of the code, so a log line shows both.
struct SockErrorText {
    int nCode;
    const char* zText;
};

// Searched from the top, so the order of rows does not affect the result. It also covers codes
// that Sock_FromErrno never gives, such as WSAEBADF.
static const SockErrorText sockets_atErrors[] = {
    {WSAEINTR, "WSAEINTR:Interrupted system call"},
    {WSAEBADF, "WSAEBADF:Bad file number"},
    {WSAEACCES, "WSAEACCES:Permission denied"},
    {WSAEFAULT, "WSAEFAULT:Bad address"},
    {WSAEINVAL, "WSAEINVAL:Invalid argument"},
    {WSAEMFILE, "WSAEMFILE:Too many open files"},
    {WSAEWOULDBLOCK, "WSAEWOULDBLOCK:Operation would block"},
    {WSAEINPROGRESS, "WSAEINPROGRESS:Operation now in progress"},
    {WSAEALREADY, "WSAEALREADY:Operation already in progress"},
    {WSAENOTSOCK, "WSAENOTSOCK:Socket operation on non-socket"},
    {WSAEDESTADDRREQ, "WSAEDESTADDRREQ:Destination address required"},
    {WSAEMSGSIZE, "WSAEMSGSIZE:Message too long"},
    {WSAEPROTOTYPE, "WSAEPROTOTYPE:Protocol wrong type for socket"},
    {WSAENOPROTOOPT, "WSAENOPROTOOPT:Bad protocol option"},
    {WSAEPROTONOSUPPORT, "WSAEPROTONOSUPPORT:Protocol not supported"},
    {WSAESOCKTNOSUPPORT, "WSAESOCKTNOSUPPORT:Socket type not supported"},
    {WSAEOPNOTSUPP, "WSAEOPNOTSUPP:Operation not supported on socket"},
    {WSAEPFNOSUPPORT, "WSAEPFNOSUPPORT:Protocol family not supported"},
    {WSAEAFNOSUPPORT, "WSAEAFNOSUPPORT:Address family not supported by protocol family"},
    {WSAEADDRINUSE, "WSAEADDRINUSE:Address already in use"},
    {WSAEADDRNOTAVAIL, "WSAEADDRNOTAVAIL:Can't assign requested address"},
    {WSAENETDOWN, "WSAENETDOWN:Network is down"},
    {WSAENETUNREACH, "WSAENETUNREACH:Network is unreachable"},
    {WSAENETRESET, "WSAENETRESET:Net dropped connection or reset"},
    {WSAECONNABORTED, "WSAECONNABORTED:Software caused connection abort"},
    {WSAECONNRESET, "WSAECONNRESET:Connection reset by peer"},
    {WSAENOBUFS, "WSAENOBUFS:No buffer space available"},
    {WSAEISCONN, "WSAEISCONN:Socket is already connected"},
    {WSAENOTCONN, "WSAENOTCONN:Socket is not connected"},
    {WSAESHUTDOWN, "WSAESHUTDOWN:Can't send after socket shutdown"},
    {WSAETOOMANYREFS, "WSAETOOMANYREFS:Too many references, can't splice"},
    {WSAETIMEDOUT, "WSAETIMEDOUT:Connection timed out"},
    {WSAECONNREFUSED, "WSAECONNREFUSED:Connection refused"},
    {WSAELOOP, "WSAELOOP:Too many levels of symbolic links"},
    {WSAENAMETOOLONG, "WSAENAMETOOLONG:File name too long"},
    {WSAEHOSTDOWN, "WSAEHOSTDOWN:Host is down"},
    {WSAEHOSTUNREACH, "WSAEHOSTUNREACH:No Route to Host"},
    {WSAENOTEMPTY, "WSAENOTEMPTY:Directory not empty"},
    {WSAEPROCLIM, "WSAEPROCLIM:Too many processes"},
    {WSAEUSERS, "WSAEUSERS:Too many users"},
    {WSAEDQUOT, "WSAEDQUOT:Disc Quota Exceeded"},
    {WSAESTALE, "WSAESTALE:Stale NFS file handle"},
    {WSAEREMOTE, "WSAEREMOTE:Too many levels of remote in path"},
    {WSASYSNOTREADY, "WSASYSNOTREADY:Network SubSystem is unavailable"},
    {WSAVERNOTSUPPORTED, "WSAVERNOTSUPPORTED:WINSOCK DLL Version out of range"},
    {WSANOTINITIALISED, "WSANOTINITIALISED:Successful WSASTARTUP not yet performed"},
    {WSAEDISCON, "WSAEDISCON:Graceful shutdown in progress"},
    {WSAHOST_NOT_FOUND, "WSAHOST_NOT_FOUND:Host not found"},
    {WSANO_DATA, "WSANO_DATA:No host data of that type was found"},
};

// The texts are constants: the caller may keep the pointer and must not free it. The result is
// never null, even for an unknown code.
const char* Sock_ErrorDescription(int nError) {
    if (nError == 0) return "No error";
    for (const SockErrorText& t : sockets_atErrors)
        if (t.nCode == nError) return t.zText;
    return "Unknown error code";
}
