// Our Winsock 1.1: the socket calls the game's network code makes, with Winsock's names, over POSIX
// sockets. Only what the code calls is here: one non-blocking UDP socket per user (bound, broadcast
// allowed for the LAN search), poll with a zero or short time-out in place of select, and the
// Winsock error codes with the names and texts the game prints. Errors are kept per thread as
// WSAGetLastError reports them; a refused connection (an ICMP answer to an earlier datagram) is
// reported as WSAECONNRESET, as Winsock does, so that callers ignore it as they ignore that code.
// Writes never raise SIGPIPE. Addresses are IPv4 only.
#pragma once

#include <cstdint>

typedef intptr_t SOCKET;
#define INVALID_SOCKET ((SOCKET)-1)
#define SOCKET_ERROR (-1)

#define AF_INET_WS 2  // the family word stored in addresses (Winsock's AF_INET)
#define SOCK_DGRAM_WS 2
#define IPPROTO_UDP_WS 17
#define INADDR_ANY_WS 0u
#define INADDR_LOOPBACK_WS 0x7F000001u  // host order

// Winsock's error codes (the numbers the game logs).
enum {
    WSAEINTR = 10004, WSAEBADF = 10009, WSAEACCES = 10013, WSAEFAULT = 10014, WSAEINVAL = 10022,
    WSAEMFILE = 10024, WSAEWOULDBLOCK = 10035, WSAEINPROGRESS = 10036, WSAEALREADY = 10037,
    WSAENOTSOCK = 10038, WSAEDESTADDRREQ = 10039, WSAEMSGSIZE = 10040, WSAEPROTOTYPE = 10041,
    WSAENOPROTOOPT = 10042, WSAEPROTONOSUPPORT = 10043, WSAESOCKTNOSUPPORT = 10044,
    WSAEOPNOTSUPP = 10045, WSAEPFNOSUPPORT = 10046, WSAEAFNOSUPPORT = 10047, WSAEADDRINUSE = 10048,
    WSAEADDRNOTAVAIL = 10049, WSAENETDOWN = 10050, WSAENETUNREACH = 10051, WSAENETRESET = 10052,
    WSAECONNABORTED = 10053, WSAECONNRESET = 10054, WSAENOBUFS = 10055, WSAEISCONN = 10056,
    WSAENOTCONN = 10057, WSAESHUTDOWN = 10058, WSAETOOMANYREFS = 10059, WSAETIMEDOUT = 10060,
    WSAECONNREFUSED = 10061, WSAELOOP = 10062, WSAENAMETOOLONG = 10063, WSAEHOSTDOWN = 10064,
    WSAEHOSTUNREACH = 10065, WSAENOTEMPTY = 10066, WSAEPROCLIM = 10067, WSAEUSERS = 10068,
    WSAEDQUOT = 10069, WSAESTALE = 10070, WSAEREMOTE = 10071, WSASYSNOTREADY = 10091,
    WSAVERNOTSUPPORTED = 10092, WSANOTINITIALISED = 10093, WSAEDISCON = 10101,
    WSAHOST_NOT_FOUND = 11001, WSANO_DATA = 11004,
};

// A 16-byte IPv4 socket address: family, port and address in network byte order, 8 zero bytes.
struct SOCKADDR_IN {
    uint16_t sin_family;
    uint16_t sin_port;
    uint32_t sin_addr;
    uint8_t sin_zero[8];
};

struct WSADATA {
    uint16_t wVersion;
    uint16_t wHighVersion;
    char szDescription[257];
    char szSystemStatus[129];
};

#define MAKEWORD_WS(lo, hi) ((uint16_t)(((uint8_t)(lo)) | ((uint16_t)((uint8_t)(hi))) << 8))

// Start and end of the library: WSAStartup counts its users; calls between a cleanup and the next
// start fail with WSANOTINITIALISED.
int WSAStartup(uint16_t wVersionRequested, WSADATA* ptData);
int WSACleanup(void);
int WSAGetLastError(void);
void WSASetLastError(int nError);

// The calls, as Winsock has them (in a namespace of their own: POSIX has some of these names);
// SOCKET_ERROR or INVALID_SOCKET on failure.
namespace ws {
SOCKET socket(int nFamily, int nType, int nProtocol);
int closesocket(SOCKET s);
int bind(SOCKET s, const SOCKADDR_IN* ptAddress);
int getsockname(SOCKET s, SOCKADDR_IN* ptAddress);
// FIONBIO with a non-zero value makes the socket non-blocking.
#define FIONBIO_WS 1
int ioctlsocket(SOCKET s, long nCommand, unsigned long* pnValue);
int Sock_SetBroadcast(SOCKET s, int isOn);
int sendto(SOCKET s, const void* pxData, int nLength, const SOCKADDR_IN* ptTo);
int recvfrom(SOCKET s, void* pxData, int nSize, SOCKADDR_IN* ptFrom);
}  // namespace ws

// poll in place of select for one socket: whether it can be read (or written) within the time-out
// in ms (0: just look). 1 ready, 0 not ready, SOCKET_ERROR on failure.
int Sock_PollRead(SOCKET s, int nTimeoutMs);
int Sock_PollWrite(SOCKET s, int nTimeoutMs);

uint16_t htons_ws(uint16_t n);
uint32_t htonl_ws(uint32_t n);
#define ntohs_ws htons_ws
#define ntohl_ws htonl_ws
// "a.b.c.d" in network order; 0xFFFFFFFF (INADDR_NONE) when it is not such a text.
uint32_t inet_addr_ws(const char* zText);

// The host's own name and the IPv4 addresses it resolves to (network order), at most nMax; the
// count, 0 when the lookup fails.
int gethostname_ws(char* zName, int nSize);
int Sock_ResolveHost(const char* zName, uint32_t* pnAddresses, int nMax);

// "WSAEWOULDBLOCK:Operation would block" for a Winsock code, "No error" for 0, "Unknown error code"
// otherwise.
const char* Sock_ErrorDescription(int nError);
