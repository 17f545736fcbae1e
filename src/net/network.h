// The UDP transport: one socket per process carries transport packets (netpacket.h) between the
// server (network id 0) and its clients (ids 1 to 34). It runs the connect handshake, delivers
// guaranteed packets once and in order per sender with acknowledgements and resends, answers
// server-info requests, keeps the load queue and the ban list, and lets the reporting and console
// services share the server's socket. It knows nothing of the game messages it carries.
//
// Everything the transport keeps about its peers (id list, sequences, send queue, early packets,
// load queue) belongs to its context, so tests run a server and clients in one process. The
// datagram service under it is a table of calls (NetworkSocketOps): the sockets layer in the
// program, a simulated network in tests. Time is Timer_GetTime and waits are App_Sleep, both of
// which tests replace.
#pragma once

#include <vector>

#include "base/qtypes.h"
#include "net/netpacket.h"
#include "platform/sockets/sockets.h"

#define NETWORK_MAX_IDS 35
#define NETWORK_RECEIVE_SIZE 16384
#define NETWORK_SERVER_PORT 26001
#define NETWORK_CLIENT_PORT 26015
#define NETWORK_CLIENT_PORTS 10  // the client port and the ten above it are tried
// Guaranteed packets that arrive ahead of their turn are kept up to this far ahead of the next
// expected sequence, and at most this many per context: a peer cannot fill memory with them.
#define NETWORK_KEPT_WINDOW 256
#define NETWORK_KEPT_MAX 1024
#define NETWORK_SEND_QUEUE_MAX 4096

enum NetworkConnectionResponse {
    NETWORKCONNECTIONRESPONSE_SUCCESS = 0,
    NETWORKCONNECTIONRESPONSE_PASSWORD = 1,
    NETWORKCONNECTIONRESPONSE_BANNED = 2,
    NETWORKCONNECTIONRESPONSE_SERVERFULL = 3,
    NETWORKCONNECTIONRESPONSE_WRONGMAP = 4,
    NETWORKCONNECTIONRESPONSE_OUTOFIDS = 5,
    NETWORKCONNECTIONRESPONSE_SOCKETBUSY = 6,
    NETWORKCONNECTIONRESPONSE_ALREADY_UP = 7,
    NETWORKCONNECTIONRESPONSE_NONE = 8,  // no response yet
};

enum NetworkMessage {
    NETWORKMESSAGE_SERVER_CONNECTREQUEST = 0,
    NETWORKMESSAGE_SERVER_SERVERINFOREQUEST = 1,
    NETWORKMESSAGE_CLIENT_CONNECTED = 2,
    NETWORKMESSAGE_CLIENT_CONNECTIONFAILED = 3,
    NETWORKMESSAGE_CLIENT_SERVERINFO = 4,
    NETWORKMESSAGE_LOSTCONNECTION = 5,
    NETWORKMESSAGE_DATA = 6,
    NETWORKMESSAGE_GUARANTEEDDATA = 7,
};

enum NetworkState { NETWORKSTATE_IDLE = 0, NETWORKSTATE_CONNECTING = 1, NETWORKSTATE_CONNECTED = 2 };

struct NetworkContext;

// What a session callback is told.
struct NetworkEvent {
    int32 nSenderId;  // -1 when the sender's address is not in the id list
    SOCKADDR_IN tSender;
    NetworkContext* ptContext;
    const uint8* pPayload;
    int32 nLength;
};

// The session above the transport. pfCallback is the session callback (codes NETWORKMESSAGE_*);
// the others are the session's records the transport consults. An empty one has a default: no
// ping (-1), never heard (now - 1010 on the server), no id pool (ids 1..34 handed out in order).
struct NetworkHooks {
    int32 (*pfCallback)(void* pxUser, int32 eCode, NetworkEvent* ptEvent);
    void (*pfTouchSender)(void* pxUser, int32 nId);
    int64 (*pfGetLastHeard)(void* pxUser, int32 nId);
    int32 (*pfGetPing)(void* pxUser, int32 nId);
    int32 (*pfPopFreeId)(void* pxUser);  // -1 when none is left
    void (*pfResyncIds)(void* pxUser);
    void* pxUser;
};

// The datagram service under the transport (default: the sockets layer).
struct NetworkSocketOps {
    SOCKET (*pfOpen)(void);  // a UDP socket, non-blocking
    int (*pfBind)(SOCKET s, const SOCKADDR_IN* ptAddress);
    int (*pfClose)(SOCKET s);
    int (*pfSendTo)(SOCKET s, const uint8* pData, int nLength, const SOCKADDR_IN* ptTo);
    int (*pfRecvFrom)(SOCKET s, uint8* pData, int nSize, SOCKADDR_IN* ptFrom);
    int (*pfPollRead)(SOCKET s);   // 1 readable, 0 not, SOCKET_ERROR
    int (*pfPollWrite)(SOCKET s);  // 1 writable, 0 not, SOCKET_ERROR
    int (*pfGetError)(void);
};
void Network_SetSocketOps(const NetworkSocketOps* ptOps);  // null: the sockets layer
const NetworkSocketOps* Network_GetSocketOps(void);

// A local interface: family, address length and the IPv4 address (network order).
struct NetworkInterface {
    int32 nFamily;
    int32 nLength;
    uint32 nAddress;
    char zText[32];
};

struct NetworkIdEntry {
    int32 nId;
    int64 nTimeAdded;
    SOCKADDR_IN tAddress;
};

struct NetworkSendEntry {
    int32 nDestination;
    uint32 nSequence;
    int64 nLastSend;  // -1 before the first send
    int32 nSends;
    std::vector<uint8> tPacket;  // the framed packet
};

struct NetworkKeptPacket {
    SOCKADDR_IN tSender;
    uint32 nSequence;
    uint8 eKind;
    uint32 nDestination;
    std::vector<uint8> tPayload;
};

struct NetworkLoadEntry {
    SOCKADDR_IN tAddress;
    int64 nTime;
};

struct NetworkContext {
    int32 eState;
    int isServer;
    SOCKET hSocket;
    SOCKADDR_IN tBound;   // the socket's own address
    SOCKADDR_IN tServer;  // client and search: the server's address
    NetworkHooks tHooks;
    const uint8* pServerInfo;  // the block server-info requests are answered with
    int32 nServerInfoLength;
    NetworkReassembler* ptAssembly;
    uint8* pReceive;
    // Peers.
    std::vector<NetworkIdEntry> tIds;
    uint32 anOutSequence[NETWORK_MAX_IDS];  // next guaranteed sequence per destination
    uint32 anInSequence[NETWORK_MAX_IDS];   // last delivered guaranteed sequence per sender
    uint32 nPlainSequence;                  // the one sequence of non-guaranteed packets
    std::vector<NetworkSendEntry> tQueue;
    std::vector<NetworkKeptPacket> tKept;
    std::vector<NetworkLoadEntry> tLoad;
    int32 nNextFreeId;  // the id handed out when the session has no pool
    int32 nQuitsReceived;
    int32 nReceiveDepth;  // > 0 while a receive pass runs: a stop then waits for its end
    int isStopPending;
};

// ---- library
// At program start: statistics and lists cleared, Winsock started, the interface list read, hooks
// cleared. Network_Close undoes it at shut-down.
void Network_InitSockLib(void);
void Network_Close(void);
int Network_StartSockLib(void);
void Network_CloseSockLib(void);
int32 Network_GetInterfaceCount(void);
const NetworkInterface* Network_GetInterface(int32 nIndex);

// ---- contexts
NetworkContext* Network_StartServer(const NetworkInterface* ptInterface, int32 nPort, const uint8* pServerInfo,
                                    int32 nServerInfoLength, const NetworkHooks* ptHooks);
// A search context bound to nClientPort or the next free of the ten above it; the server's address
// is given in network order.
NetworkContext* Network_FindServer(const NetworkInterface* ptInterface, const NetworkHooks* ptHooks,
                                   uint32 nServerAddress, int32 nServerPort, int32 nClientPort);
// Turns the socket of the search into a client context (the search context is freed).
NetworkContext* Network_StartClient(NetworkContext* ptSearch, const NetworkHooks* ptHooks);
void Network_Stop(NetworkContext* ptContext);
// Waits up to nTimeoutMs for a datagram on the context's socket: 1 one is waiting, 0 none came,
// -1 no wait was possible (no socket, the tests' socket layer, an error).
int Network_WaitForDatagram(NetworkContext* ptContext, int32 nTimeoutMs);

// ---- passes
// A pass asked for from inside a handler of the same context's pass only sends, unless reading
// while handling is on: then it reads too, into a buffer and a reassembler of its own, so the
// datagram the outer pass is scanning stays intact. The session turns it on for its blocking waits
// (a client restarting its map inside the handler of the server's request still hears the server
// while it waits for the server's loading flag). Returns the setting it replaced.
int Network_SetReadWhileHandling(int isOn);
int32 Network_ServerReceive(NetworkContext* ptContext);
int32 Network_RunClient(NetworkContext* ptContext);
int32 Network_ClientReceive(NetworkContext* ptContext);
int Network_RunEnumeration(NetworkContext* ptContext);
void Network_SendServerInfoRequest(NetworkContext* ptContext);
// Sends the connect request with the map id and password and waits up to about 2 s for the answer.
void Network_PostLoadServerContact(NetworkContext* ptContext, int32 nMapId, const char* zPassword);

// ---- sending
// Frames the payload for a destination id; a non-guaranteed packet leaves at once, a guaranteed one
// is queued (and sent by Network_HandleSendQueues, which the caller runs next). 0 when refused.
int Network_AddPacketToQueue(NetworkContext* ptContext, int32 nLength, int32 nDestination, int isNonGuaranteed,
                             const uint8* pPayload);
void Network_HandleSendQueues(NetworkContext* ptContext);
// The resend interval in ms for an entry sent n times so far.
int64 Network_GetResendInterval(NetworkContext* ptContext, int32 nDestination, int32 nSends);
void Network_SendConsoleText(NetworkContext* ptContext, const char* zText, const SOCKADDR_IN* ptTo);
void Network_FreeQueuesTo(NetworkContext* ptContext, int32 nId);
int32 Network_CountQueuedTo(NetworkContext* ptContext, int32 nId);

// ---- ids
int Network_AddId(NetworkContext* ptContext, int32 nId, const SOCKADDR_IN* ptAddress);
int Network_RemoveId(NetworkContext* ptContext, int32 nId);
int32 Network_GetIdOfAddress(NetworkContext* ptContext, const SOCKADDR_IN* ptAddress);
const SOCKADDR_IN* Network_GetAddressOfId(NetworkContext* ptContext, int32 nId);
uint32 Network_GetIpOfId(NetworkContext* ptContext, int32 nId);
void Network_GetAddressText(NetworkContext* ptContext, int32 nId, int32 nSize, char* zBuffer);
void Network_FormatAddress(const SOCKADDR_IN* ptAddress, int32 nSize, char* zBuffer);
// One socket address: family, port and address alike.
bool Network_SameAddress(const SOCKADDR_IN* ptA, const SOCKADDR_IN* ptB);
int Network_IsItemIDExisitingAndIsCreatedBefore(NetworkContext* ptContext, int32 nId, int64 nTime);
int32 Network_CountKeptFrom(NetworkContext* ptContext, int32 nId);
int32 Network_GetLastConnectResult(void);

// ---- load queue (networkbans.cpp)
void Network_AddToLoadQueue(NetworkContext* ptContext, const SOCKADDR_IN* ptAddress);
void Network_RemoveFromLoadQueue(NetworkContext* ptContext, const SOCKADDR_IN* ptAddress);
int Network_CheckLoadQueueTimeOut(NetworkContext* ptContext, int64 nTimeOut);

// ---- bans (networkbans.cpp; module-wide, in memory only)
int Network_BanPlayer(NetworkContext* ptContext, int32 nId);
int Network_AddToBannedList(const uint8 aAddress[4]);
int Network_IsBanned(const uint8 aAddress[4]);
int Network_Unban(int32 nIndex);
void Network_ListBans(void);
int32 Network_GetBanCount(void);
// The four address bytes of a ban list entry (first byte first), null past the end.
const uint8* Network_GetBan(int32 nIndex);
void Network_FreeBanList(void);

// ---- socket sharing (server): datagrams whose first byte is a lead byte go to the hook too.
typedef void (*NetworkHookFunc)(const uint8* pData, int32 nLength, const SOCKADDR_IN* ptFrom);
void Network_SetQueryHook(NetworkHookFunc pfHook, uint8 nLead1, uint8 nLead2);
void Network_SetConsoleHook(NetworkHookFunc pfHook, uint8 nLead);

// ---- loss simulation: the "ploss" setting (NetConfig_tSettings.nPacketLoss), per mille of
// outgoing packets dropped, and its generator.
int32 Network_Random(void);
void Network_ResetRandom(void);

// ---- statistics
enum { NETWORK_SEND_NEW = 0, NETWORK_SEND_RESENT = 1, NETWORK_SEND_ACK = 2, NETWORK_SEND_OTHER = 3 };
struct NetworkStatistics {
    int32 anSent[4];  // packets handed to the send by category
    int32 nSendOk, nSendFailed;
    int32 nLost, nPassed;  // the loss simulation: dropped, passed to the socket
    int32 nQuits;
    int32 nMaxOut50, nMaxOut100, nMaxIn50, nMaxIn100;
    int32 nBadMessages;  // game messages dropped by the receive path as malformed or not allowed
};
NetworkStatistics* Network_GetStatistics(void);
void Network_ClearStatistics(void);
// Kilobytes per second over the last nWindowMs of sends (or receives); updates the maxima.
float Network_GetSendRate(int64 nWindowMs);
float Network_GetReceiveRate(int64 nWindowMs);
// The records of the send (isSent) or receive ring that hold a packet, oldest first: the time
// (local ms), the bytes with the UDP and IP headers and the status (0 sent or received). At most
// nMax; the count is the answer.
struct NetworkRingEntry {
    int64 nTime;
    int32 nBytes;
    int32 nStatus;
};
int32 Network_CopyRing(int isSent, NetworkRingEntry* atOut, int32 nMax);
// Send-error percentage when at least nMinSends sends were made, else -1.
float Network_GetSendErrorPercent(int32 nMinSends);
typedef void (*NetworkPrintFunc)(const char* zText);
void Network_PrintStatistics(NetworkPrintFunc pfPrint);

// The error line: "\n%s:error code=%d, desc=%s\n" for the last socket error, which is then cleared.
void Network_LogError(const char* zOperation);
