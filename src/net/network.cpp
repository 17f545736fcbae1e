// The UDP transport (see network.h). Called from the main thread only, by the network manager's
// passes; the socket is non-blocking and every poll looks without waiting. A session callback may
// stop the context it is called from: the stop then waits for the receive pass to end.
#include "net/network.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "app/app.h"
#include "app/random.h"
#include "app/timer.h"
#include "base/bytes.h"
#include "game/options/netconfig.h"
#include "net/netlog.h"

// Carries framed packets between a server and its clients over one UDP socket per context, with
// ordered guaranteed delivery on top. A guaranteed payload waits in tQueue and is resent at
// growing intervals until its ACK arrives; received datagrams pass the reassembler to the server's
// or client's handler, which answers, calls the session's hooks or keeps early packets in tKept.
// tIds ties ids to addresses, id 0 being the server on both sides. Contexts share the statistics,
// packet rings and hooks for foreign datagrams. A client comes from Network_FindServer,
// Network_StartClient and Network_PostLoadServerContact, in that order.
#define NETWORK_RING 200

struct NetworkRingRecord {
    int64 nTime;
    int32 nBytes;
    // 0 for a datagram that went through, 1 when the write poll failed, 2 when sendto failed, 3
    // when the socket could not take data.
    int32 nStatus;
    int32 nError;
};

// Null selects the built-in table network_tSocketOps.
static const NetworkSocketOps* network_ptOps;
static std::vector<NetworkInterface> network_tInterfaces;
static NetworkHookFunc network_pfQueryHook, network_pfConsoleHook;
static uint8 network_anQueryLead[2], network_nConsoleLead;
static NetworkStatistics network_tStats;
static NetworkRingRecord network_atSent[NETWORK_RING], network_atReceived[NETWORK_RING];
// The slot written next, which is also the oldest record once the ring has filled.
static int32 network_nSentIndex, network_nReceivedIndex;
static RandomState network_tRandom;  // the loss simulation's and the QUIT reply's own sequence
static int network_isRandomSeeded;
static int32 network_nLastConnectResult = NETWORKCONNECTIONRESPONSE_NONE;
// Set only by Network_StartSockLib, so that Network_CloseSockLib pairs one WSACleanup with one
// successful start.
static int network_isSockLibStarted;
// While set, a handler that asks for a receive pass really reads; otherwise its nested pass only
// sends.
static int network_isReadWhileHandling;
#define NETWORK_RECEIVE_NESTING 4  // receive passes inside handlers of receive passes, at most

/*
==============================================================================
THE DATAGRAM SERVICE
==============================================================================
*/
static SOCKET Network_SockOpen(void) {
    SOCKET s = ws::socket(AF_INET_WS, SOCK_DGRAM_WS, IPPROTO_UDP_WS);
    if (s == INVALID_SOCKET) return s;
    unsigned long nOn = 1;
    // The receive loop relies on a non-blocking socket; one that cannot be switched is closed and
    // reported as INVALID_SOCKET.
    if (ws::ioctlsocket(s, FIONBIO_WS, &nOn) != 0) {
        Network_LogError("Network_StartServer:ictlsocket(..FIONBIO..)");
        ws::closesocket(s);
        return INVALID_SOCKET;
    }
    // Without this option the system refuses a datagram sent to a broadcast address.
    ws::Sock_SetBroadcast(s, 1);
    return s;
}
static int Network_SockSendTo(SOCKET s, const uint8* pData, int nLength, const SOCKADDR_IN* ptTo) {
    return ws::sendto(s, pData, nLength, ptTo);
}
static int Network_SockRecvFrom(SOCKET s, uint8* pData, int nSize, SOCKADDR_IN* ptFrom) {
    return ws::recvfrom(s, pData, nSize, ptFrom);
}
static int Network_SockPollRead(SOCKET s) { return Sock_PollRead(s, 0); }
static int Network_SockPollWrite(SOCKET s) { return Sock_PollWrite(s, 0); }

// Filled by position, so the entries must stay in the order of the fields of NetworkSocketOps.
static const NetworkSocketOps network_tSocketOps = {
    Network_SockOpen, ws::bind, ws::closesocket, Network_SockSendTo, Network_SockRecvFrom,
    Network_SockPollRead, Network_SockPollWrite, WSAGetLastError,
};

// The table is kept by pointer and must outlive its use; null brings back the built-in one. While
// a table is set, Network_WaitForDatagram declines to wait.
void Network_SetSocketOps(const NetworkSocketOps* ptOps) { network_ptOps = ptOps; }
const NetworkSocketOps* Network_GetSocketOps(void) { return network_ptOps ? network_ptOps : &network_tSocketOps; }
static const NetworkSocketOps* Ops(void) { return Network_GetSocketOps(); }

// Reads the error through the socket table and then clears it, so a caller that needs the code
// must fetch it before logging.
void Network_LogError(const char* zOperation) {
    int nError = Ops()->pfGetError();
    NetManager_Logf("\n%s:error code=%d, desc=%s\n", zOperation, nError, Sock_ErrorDescription(nError));
    WSASetLastError(0);
}

/*
==============================================================================
ADDRESSES AND IDS
==============================================================================
*/
bool Network_SameAddress(const SOCKADDR_IN* a, const SOCKADDR_IN* b) {
    // Compared field by field, so the padding bytes of the structure do not matter. Both ports are
    // in network byte order.
    return a->sin_family == b->sin_family && a->sin_port == b->sin_port && a->sin_addr == b->sin_addr;
}

static uint64 Network_AddressTag(const SOCKADDR_IN* a) {
    // The port fills bits 0 to 15 and the address bits 16 to 47; bit 48 is always set, so no tag
    // is 0. Raw address 1 with raw port 2 gives 0x1000000010002.
    return ((uint64)a->sin_addr << 16) | a->sin_port | ((uint64)1 << 48);
}

void Network_FormatAddress(const SOCKADDR_IN* ptAddress, int32 nSize, char* zBuffer) {
    // The address is stored in network byte order, so its bytes in memory are already the four
    // numbers from left to right.
    const uint8* p = (const uint8*)&ptAddress->sin_addr;
    snprintf(zBuffer, (size_t)nSize, "%u.%u.%u.%u:%d", p[0], p[1], p[2], p[3], ntohs_ws(ptAddress->sin_port));
}

// The address text of the log lines, "[a.b.c.d:port]".
struct NetworkAddressText {
    char z[32];
    explicit NetworkAddressText(const SOCKADDR_IN* ptAddress) { Network_FormatAddress(ptAddress, sizeof(z), z); }
};

// Refuses an id that is already listed and leaves its address as it was. Two ids may share one
// address, as a client's do; lookups by address then find the one added first.
int Network_AddId(NetworkContext* ptContext, int32 nId, const SOCKADDR_IN* ptAddress) {
    for (const NetworkIdEntry& t : ptContext->tIds)
        if (t.nId == nId) return 0;
    ptContext->tIds.push_back(NetworkIdEntry{nId, Timer_GetTime(), *ptAddress});
    return 1;
}

// Erasing moves the later entries, so an address pointer taken from Network_GetAddressOfId before
// this call is no longer valid.
int Network_RemoveId(NetworkContext* ptContext, int32 nId) {
    for (size_t i = 0; i < ptContext->tIds.size(); i++) {
        if (ptContext->tIds[i].nId != nId) continue;
        ptContext->tIds.erase(ptContext->tIds.begin() + (ptrdiff_t)i);
        return 1;
    }
    return 0;
}

// The first match in order of adding wins, -1 for an unknown sender. The packet handlers take -1
// to mean a stranger.
int32 Network_GetIdOfAddress(NetworkContext* ptContext, const SOCKADDR_IN* ptAddress) {
    for (const NetworkIdEntry& t : ptContext->tIds)
        if (Network_SameAddress(&t.tAddress, ptAddress)) return t.nId;
    return -1;
}

// The result points into tIds and lasts only until an id is added or removed, which is why the
// senders below copy it.
const SOCKADDR_IN* Network_GetAddressOfId(NetworkContext* ptContext, int32 nId) {
    if (!ptContext) return nullptr;
    for (const NetworkIdEntry& t : ptContext->tIds)
        if (t.nId == nId) return &t.tAddress;
    return nullptr;
}

// In network byte order; 0 when the id is not listed.
uint32 Network_GetIpOfId(NetworkContext* ptContext, int32 nId) {
    const SOCKADDR_IN* ptAddress = Network_GetAddressOfId(ptContext, nId);
    return ptAddress ? ptAddress->sin_addr : 0;
}

void Network_GetAddressText(NetworkContext* ptContext, int32 nId, int32 nSize, char* zBuffer) {
    const SOCKADDR_IN* ptAddress = Network_GetAddressOfId(ptContext, nId);
    if (ptAddress)
        Network_FormatAddress(ptAddress, nSize, zBuffer);
    else
        snprintf(zBuffer, (size_t)nSize, "[NO ITEM]");
}

int Network_IsItemIDExisitingAndIsCreatedBefore(NetworkContext* ptContext, int32 nId, int64 nTime) {
    for (const NetworkIdEntry& t : ptContext->tIds) {
        if (t.nId != nId) continue;
        // Strictly earlier: an id added in the very millisecond of nTime counts as created after.
        bool isBefore = t.nTimeAdded < nTime;
        NetManager_Logf("Network: Item [%d] exists, %s\n", nId, isBefore ? "created before" : "created after");
        return isBefore;
    }
    NetManager_Logf("Network: Item [%d] does not exist\n", nId);
    return 0;
}

// Kept packets store the sender's address, not his id, so each is looked up anew and those of a
// departed sender no longer count for his old id.
int32 Network_CountKeptFrom(NetworkContext* ptContext, int32 nId) {
    int32 nCount = 0;
    for (const NetworkKeptPacket& t : ptContext->tKept)
        if (Network_GetIdOfAddress(ptContext, &t.tSender) == nId) nCount++;
    return nCount;
}

int32 Network_GetLastConnectResult(void) { return network_nLastConnectResult; }

// The first guaranteed packet sent is number 1, and a receiver that last saw 0 expects exactly
// that. Both counters must restart together when an id changes hands. nId indexes the arrays
// unchecked and must lie below NETWORK_MAX_IDS.
static void Network_ResetSequences(NetworkContext* ptContext, int32 nId) {
    ptContext->anOutSequence[nId] = 1;
    ptContext->anInSequence[nId] = 0;
}

/*
==============================================================================
STATISTICS AND THE LOSS SIMULATION
==============================================================================
*/
NetworkStatistics* Network_GetStatistics(void) { return &network_tStats; }

void Network_ClearStatistics(void) {
    memset(&network_tStats, 0, sizeof(network_tStats));
    memset(network_atSent, 0, sizeof(network_atSent));
    memset(network_atReceived, 0, sizeof(network_atReceived));
    // A time of 0 would look recent shortly after the clock starts; this value makes an empty slot
    // at least 1000000 ms old at any clock reading from 0 up.
    for (int32 i = 0; i < NETWORK_RING; i++) network_atSent[i].nTime = network_atReceived[i].nTime = -1000000;
    network_nSentIndex = network_nReceivedIndex = 0;
}

// Overwrites the oldest slot when the ring is full. Failed sends are recorded as well, so the byte
// sums measure what was attempted.
static void Network_Record(NetworkRingRecord* ptRing, int32* pnIndex, int32 nBytes, int32 nStatus, int32 nError) {
    NetworkRingRecord& t = ptRing[*pnIndex];
    t.nTime = Timer_GetTime();
    t.nBytes = nBytes + 28;  // the UDP and IP headers
    t.nStatus = nStatus;
    t.nError = nError;
    *pnIndex = (*pnIndex + 1) % NETWORK_RING;
}

// Adds up the bytes of the records younger than the window and turns them into kilobytes per
// second: 2048 bytes within 500 ms give 2 / 0.5 = 4. It also raises the 50 ms and 100 ms peaks,
// which therefore move only when somebody asks for a rate. At most the ring's 200 packets can
// count, however long the window.
static float Network_Rate(const NetworkRingRecord* ptRing, int64 nWindowMs, int32* pnMax50, int32* pnMax100) {
    int64 nNow = Timer_GetTime();
    int64 nSum = 0, n50 = 0, n100 = 0;
    for (int32 i = 0; i < NETWORK_RING; i++) {
        int64 nAge = nNow - ptRing[i].nTime;
        // A record stamped later than the current clock reading is left out.
        if (nAge < 0) continue;
        if (nAge < nWindowMs) nSum += ptRing[i].nBytes;
        if (nAge < 50) n50 += ptRing[i].nBytes;
        if (nAge < 100) n100 += ptRing[i].nBytes;
    }
    if (n50 > *pnMax50) *pnMax50 = (int32)n50;
    if (n100 > *pnMax100) *pnMax100 = (int32)n100;
    // The peaks are already updated here; only the division needs a window above zero.
    if (nWindowMs <= 0) return 0.0f;
    return (float)((double)nSum / 1024.0 / ((double)nWindowMs / 1000.0));
}

// Starts at the slot written next, so the entries come out oldest first; when nMax is below the
// number of records, the newest are the ones left out.
int32 Network_CopyRing(int isSent, NetworkRingEntry* atOut, int32 nMax) {
    const NetworkRingRecord* ptRing = isSent ? network_atSent : network_atReceived;
    const int32 nNext = isSent ? network_nSentIndex : network_nReceivedIndex;
    int32 n = 0;
    for (int32 i = 0; i < NETWORK_RING && n < nMax; i++) {
        const NetworkRingRecord& r = ptRing[(nNext + i) % NETWORK_RING];
        // A recorded packet has at least the 28 header bytes, so 0 can only mean an empty slot.
        if (r.nBytes <= 0) continue;  // never filled
        atOut[n++] = {r.nTime, r.nBytes, r.nStatus};
    }
    return n;
}

float Network_GetSendRate(int64 nWindowMs) {
    return Network_Rate(network_atSent, nWindowMs, &network_tStats.nMaxOut50, &network_tStats.nMaxOut100);
}
float Network_GetReceiveRate(int64 nWindowMs) {
    return Network_Rate(network_atReceived, nWindowMs, &network_tStats.nMaxIn50, &network_tStats.nMaxIn100);
}

// Gives -1 while there are too few sends to judge. The test for 0 protects the division when
// nMinSends is 0 or less. 3 failures among 60 sends give 5.
float Network_GetSendErrorPercent(int32 nMinSends) {
    int32 nAll = network_tStats.nSendOk + network_tStats.nSendFailed;
    if (nAll < nMinSends || nAll == 0) return -1.0f;
    return (float)network_tStats.nSendFailed * 100.0f / (float)nAll;
}

// The "all" figure adds the sends that reached the socket step, while new, re, ack and ext are
// counted before the loss simulation, so their sum can be higher.
void Network_PrintStatistics(NetworkPrintFunc pfPrint) {
    char zLine[256];
    const NetworkStatistics& t = network_tStats;
    pfPrint("\n");
    snprintf(zLine, sizeof(zLine), "out [all %d][new %d][re %d][ack %d][ext %d][ok %d][err %d]\n",
             t.nSendOk + t.nSendFailed, t.anSent[0], t.anSent[1], t.anSent[2], t.anSent[3], t.nSendOk, t.nSendFailed);
    pfPrint(zLine);
    snprintf(zLine, sizeof(zLine), "out [max50 %d][max100 %d]  in [max50 %d][max100 %d]\n", t.nMaxOut50,
             t.nMaxOut100, t.nMaxIn50, t.nMaxIn100);
    pfPrint(zLine);
}

// The next draw starts again from the fixed seed, so a run can be repeated number for number.
void Network_ResetRandom(void) { network_isRandomSeeded = 0; }

int32 Network_Random(void) {
    if (!network_isRandomSeeded) {
        network_tRandom = RandomState{0xD1CA0312u, 0xC674F756u, 0x1DBF12CDu};
        network_isRandomSeeded = 1;
    }
    // The cast lets half of the values come out negative; users must allow for that, as
    // Network_SimulateLoss does.
    return (int32)Random_Next(&network_tRandom);
}

// The "ploss" setting, read at each packet: the console changes it while a session runs.
static bool Network_SimulateLoss(void) {
    int32 nPerMille = NetConfig_tSettings.nPacketLoss;
    if (nPerMille <= 0) return false;
    if (nPerMille >= 1000) return true;
    // Held in 64 bits because the smallest int32 has no positive counterpart in 32 bits.
    int64 nValue = Network_Random();
    // With a setting of 50, remainders 0 to 49 of the 1000 possible ones lose the packet, about
    // one in twenty.
    return (nValue < 0 ? -nValue : nValue) % 1000 < nPerMille;
}

/*
==============================================================================
SENDING
==============================================================================
*/
// Network_Send: one datagram, recorded in the send ring whatever happens.
static void Network_Send(NetworkContext* ptContext, const uint8* pData, int32 nLength, const SOCKADDR_IN* ptTo) {
    // A socket that cannot take data loses this datagram instead of stalling the frame. A
    // guaranteed message is not harmed, since its queue entry stays until acknowledged and is sent
    // again.
    int nWritable = Ops()->pfPollWrite(ptContext->hSocket);
    if (nWritable == 0) {
        network_tStats.nSendFailed++;
        Network_Record(network_atSent, &network_nSentIndex, nLength, 3, WSAEWOULDBLOCK);
        return;
    }
    if (nWritable == SOCKET_ERROR) {
        network_tStats.nSendFailed++;
        // The error is stored before Network_LogError runs, because that call clears it.
        Network_Record(network_atSent, &network_nSentIndex, nLength, 1, Ops()->pfGetError());
        Network_LogError("Network_Send: DROPPING DATA. select():");
        return;
    }
    int nSent = Ops()->pfSendTo(ptContext->hSocket, pData, nLength, ptTo);
    if (nSent == SOCKET_ERROR) {
        network_tStats.nSendFailed++;
        Network_Record(network_atSent, &network_nSentIndex, nLength, 2, Ops()->pfGetError());
        Network_LogError("Network_Send():sendto");
        return;
    }
    network_tStats.nSendOk++;
    Network_Record(network_atSent, &network_nSentIndex, nLength, 0, 0);
    // A short send still counts as a success; it is only logged.
    if (nSent != nLength) NetManager_Logf("Network_Send():incomplete packet sent (%d/%d)\n", nSent, nLength);
}

// Network_SendPacket: counts the category and runs the loss simulation, which spares packets to
// the socket's own address.
static void Network_SendPacket(NetworkContext* ptContext, const uint8* pPacket, int32 nLength, const SOCKADDR_IN* ptTo,
                               int32 eCategory) {
    // Counted before the loss simulation decides, so a simulated loss still shows in its category.
    network_tStats.anSent[eCategory]++;
    // A server's messages to itself go to its own bound address and must arrive even with the
    // setting at 1000.
    if (!Network_SameAddress(ptTo, &ptContext->tBound) && Network_SimulateLoss()) {
        network_tStats.nLost++;
        return;
    }
    network_tStats.nPassed++;
    Network_Send(ptContext, pPacket, nLength, ptTo);
}

static void Network_SendFramed(NetworkContext* ptContext, uint8 eKind, uint32 nSequence, uint32 nDestination,
                               const uint8* pPayload, int32 nLength, const SOCKADDR_IN* ptTo, int32 eCategory) {
    // The buffer lives only for this call: nothing sent through here is kept, and a lost packet is
    // not sent again from here.
    std::vector<uint8> tPacket((size_t)nLength + NETWORKPACKET_OVERHEAD);
    int32 nSize = NetworkPacket_Write(tPacket.data(), (int32)tPacket.size(), eKind, nSequence, nDestination,
                                      pPayload, nLength);
    // A size of 0 means no packet was written, and then nothing is sent.
    if (nSize) Network_SendPacket(ptContext, tPacket.data(), nSize, ptTo, eCategory);
}

// A plain message is sent at once and forgotten; a guaranteed one is only queued, and leaves with
// the next Network_HandleSendQueues. So 1 means accepted, not delivered, and a plain message lost
// on the way still returns 1. The payload is copied into the packet in both cases, so the caller
// may reuse his buffer.
int Network_AddPacketToQueue(NetworkContext* ptContext, int32 nLength, int32 nDestination, int isNonGuaranteed,
                             const uint8* pPayload) {
    if (!ptContext || nLength < 0 || nLength > NETWORKPACKET_MAX_PAYLOAD) return 0;
    if (isNonGuaranteed) {
        const SOCKADDR_IN* ptTo = Network_GetAddressOfId(ptContext, nDestination);
        if (!ptTo) {
            NetManager_Logf("Network_AddPacketToQueue: No socket found for [%d], skipping non-guaranteed message\n",
                            nDestination);
            return 0;
        }
        // ptTo points into tIds; the copy stays good whatever happens to the list during the send.
        SOCKADDR_IN tTo = *ptTo;
        // Plain messages to all destinations share one counter, since their order is not checked
        // on arrival.
        Network_SendFramed(ptContext, NETWORKPACKET_TYPE_DATA, ptContext->nPlainSequence++, (uint32)nDestination,
                           pPayload, nLength, &tTo, NETWORK_SEND_NEW);
        return 1;
    }
    // The id indexes anOutSequence, so it must be in range. An id without an address is accepted
    // here and its message dropped when the queue is next handled.
    if (nDestination < 0 || nDestination >= NETWORK_MAX_IDS) return 0;
    // Tested before a sequence number is taken: a number used up by a dropped message would leave
    // a gap, and the receiver would hold back all later messages waiting for it.
    if (ptContext->tQueue.size() >= NETWORK_SEND_QUEUE_MAX) {
        NetManager_Logf("Network_AddPacketToQueue: Send queue full, dropping guaranteed message to [%d]\n",
                        nDestination);
        return 0;
    }
    NetworkSendEntry tEntry;
    tEntry.nDestination = nDestination;
    tEntry.nSequence = ptContext->anOutSequence[nDestination]++;
    tEntry.nLastSend = -1;
    // Zero sends marks the entry as new, which makes the next pass over the queue send it without
    // looking at the interval.
    tEntry.nSends = 0;
    tEntry.tPacket.resize((size_t)nLength + NETWORKPACKET_OVERHEAD);
    // The packet is framed once and kept whole, so a resend carries the same payload and the same
    // number, by which the receiver recognises a repeat.
    NetworkPacket_Write(tEntry.tPacket.data(), (int32)tEntry.tPacket.size(), NETWORKPACKET_TYPE_GUARANTEEDDATA,
                        tEntry.nSequence, (uint32)nDestination, pPayload, nLength);
    ptContext->tQueue.push_back(std::move(tEntry));
    return 1;
}

// When the destination was last heard of: now for this machine, the session's record otherwise.
static int64 Network_GetLastHeard(NetworkContext* ptContext, int32 nId) {
    int64 nNow = Timer_GetTime();
    // On a server id 0 is the server itself, which can never have fallen silent.
    if (ptContext->isServer ? nId == 0 : false) return nNow;
    const NetworkHooks& t = ptContext->tHooks;
    // A client has one peer and always asks about id 0, the server; a server asks about the
    // destination.
    int64 nHeard = t.pfGetLastHeard ? t.pfGetLastHeard(t.pxUser, ptContext->isServer ? nId : 0) : -1;
    if (nHeard >= 0) return nHeard;
    // Without a record a server assumes 1010 ms of silence, just past the 1000 ms limit in
    // Network_GetResendInterval, which selects the slow schedule. A client assumes its server was
    // heard just now.
    return ptContext->isServer ? nNow - 1010 : nNow;
}

// How long to wait after the given number of sends before sending again. A silent peer gets a
// doubling schedule in whole seconds, a live one a schedule based on its ping. A message not sent
// yet waits 0.
int64 Network_GetResendInterval(NetworkContext* ptContext, int32 nDestination, int32 nSends) {
    if (nSends <= 0) return 0;
    // The growth stops at the eighth send, which also bounds the shift and the power below.
    int32 n = nSends > 8 ? 8 : nSends;
    // After 1000 ms of silence the waits are 1000, 2000, 4000 and so on up to 128000 ms, so a dead
    // peer is not flooded.
    if (Timer_GetTime() - Network_GetLastHeard(ptContext, nDestination) >= 1000) return ((int64)1 << (n - 1)) * 1000;
    const NetworkHooks& t = ptContext->tHooks;
    int32 nPing = t.pfGetPing ? t.pfGetPing(t.pxUser, ptContext->isServer ? nDestination : -1) : -1;
    double vBase = (double)nPing * 2.0;
    // Twice the ping, held between 100 and 1000 ms. An unknown ping of -1 gives -2 and so becomes
    // 100.
    vBase = vBase < 100.0 ? 100.0 : vBase > 1000.0 ? 1000.0 : vBase;
    // A server's waits grow more slowly than a client's. On a server with ping 80 the base is 160,
    // and after the third send the wait is 160 x 1.21, cut to 193 ms.
    double vFactor = ptContext->isServer ? 1.1 : 1.7;
    // A float product as the original computed it: 100 x 1.7 gives 170, 100 x 1.7^2 gives 289.
    return (int64)(float)(vBase * pow(vFactor, n - 1));
}

// One pass over the guaranteed messages in the order they were queued. Every entry that is due
// goes out without waiting for earlier ones to be acknowledged; the receiver sorts them. Entries
// stay until Network_HandleAck removes them, however often they were sent.
void Network_HandleSendQueues(NetworkContext* ptContext) {
    if (!ptContext) return;
    int64 nNow = Timer_GetTime();
    for (size_t i = 0; i < ptContext->tQueue.size();) {
        NetworkSendEntry& t = ptContext->tQueue[i];
        const SOCKADDR_IN* ptTo = Network_GetAddressOfId(ptContext, t.nDestination);
        // The destination has left, so no acknowledgement can be expected; the entry goes, and i
        // stays because the next one has moved into its place.
        if (!ptTo) {
            NetManager_Logf("Network_HandleSendQueues: No socket found for [%d], deleting guaranteed message\n",
                            t.nDestination);
            ptContext->tQueue.erase(ptContext->tQueue.begin() + (ptrdiff_t)i);
            continue;
        }
        int64 nInterval = Network_GetResendInterval(ptContext, t.nDestination, t.nSends);
        // The first send is free of the wait; later ones need strictly more than the interval to
        // have passed since the last.
        if (t.nSends == 0 || nNow - t.nLastSend > nInterval) {
            NetworkPacket_SetSequence(t.tPacket.data(), t.nSequence, (uint32)t.nDestination);
            SOCKADDR_IN tTo = *ptTo;
            Network_SendPacket(ptContext, t.tPacket.data(), (int32)t.tPacket.size(), &tTo,
                               t.nSends == 0 ? NETWORK_SEND_NEW : NETWORK_SEND_RESENT);
            t.nLastSend = nNow;
            t.nSends++;
        }
        i++;
    }
}

// For an id that leaves. Its sequence counters are not touched here; Network_ServerConnect resets
// them when the id is given out again.
void Network_FreeQueuesTo(NetworkContext* ptContext, int32 nId) {
    if (!ptContext) return;
    int32 nRemoved = 0;
    for (size_t i = 0; i < ptContext->tQueue.size();) {
        if (ptContext->tQueue[i].nDestination == nId) {
            ptContext->tQueue.erase(ptContext->tQueue.begin() + (ptrdiff_t)i);
            nRemoved++;
        } else {
            i++;
        }
    }
    NetManager_Logf("Network_FreeQueuesTo. Removed %d from queue[%d] to [%d]\n", nRemoved, nId, nId);
}

int32 Network_CountQueuedTo(NetworkContext* ptContext, int32 nId) {
    int32 nCount = 0;
    if (ptContext)
        for (const NetworkSendEntry& t : ptContext->tQueue) nCount += t.nDestination == nId;
    return nCount;
}

// Sent once, without number or acknowledgement. The payload is a 4-byte length, low byte first,
// then the text without its terminator: 300 characters start with the bytes 44, 1, 0, 0.
void Network_SendConsoleText(NetworkContext* ptContext, const char* zText, const SOCKADDR_IN* ptTo) {
    if (!ptContext || !zText || !zText[0]) return;
    size_t nText = strlen(zText);
    // A longer text is cut so that it fits one packet together with its length field.
    if (nText > NETWORKPACKET_MAX_PAYLOAD - 4) nText = NETWORKPACKET_MAX_PAYLOAD - 4;
    std::vector<uint8> tPayload(4 + nText);
    uint32 n = (uint32)nText;
    for (int i = 0; i < 4; i++) tPayload[(size_t)i] = (uint8)(n >> (8 * i));
    memcpy(tPayload.data() + 4, zText, nText);
    Network_SendFramed(ptContext, NETWORKPACKET_TYPE_CONSOLE, 0, 0, tPayload.data(), (int32)tPayload.size(), ptTo,
                       NETWORK_SEND_OTHER);
}

// Echoes the sequence number and destination of the packet received, the pair by which
// Network_HandleAck finds the entry in the sender's queue.
static void Network_SendAck(NetworkContext* ptContext, const NetworkPacket* ptPacket, const SOCKADDR_IN* ptTo) {
    uint8 aZero[20] = {0};
    Network_SendFramed(ptContext, NETWORKPACKET_TYPE_ACK, ptPacket->nSequence, ptPacket->nDestination, aZero,
                       sizeof(aZero), ptTo, NETWORK_SEND_ACK);
}

// Both fields must match: a server numbers each client's messages from 1, so the same number may
// be waiting for several destinations. A repeated acknowledgement finds nothing and does no harm.
static void Network_HandleAck(NetworkContext* ptContext, const NetworkPacket* ptPacket) {
    auto& tQueue = ptContext->tQueue;
    for (size_t i = 0; i < tQueue.size();) {
        if (tQueue[i].nSequence == ptPacket->nSequence && (uint32)tQueue[i].nDestination == ptPacket->nDestination)
            tQueue.erase(tQueue.begin() + (ptrdiff_t)i);
        else
            i++;
    }
}

/*
==============================================================================
RECEIVING
==============================================================================
*/
// What a handler of one packet needs besides the packet: the context and the datagram's sender.
struct NetworkArrival {
    NetworkContext* ptContext;
    SOCKADDR_IN tSender;
    int32 nServerInfos;  // kind 6 packets seen (the search counts them)
    int isKept;          // a kept packet whose turn has come: acknowledged when it arrived
};

static int32 Network_Callback(NetworkContext* ptContext, int32 eCode, int32 nSenderId, const SOCKADDR_IN* ptSender,
                              const uint8* pPayload, int32 nLength) {
    const NetworkHooks& t = ptContext->tHooks;
    // Without a callback the answer is 0, which Network_ServerInfoRequest reads as a refusal.
    if (!t.pfCallback) return 0;
    NetworkEvent tEvent{nSenderId, *ptSender, ptContext, pPayload, nLength};
    return t.pfCallback(t.pxUser, eCode, &tEvent);
}

static void Network_Touch(NetworkContext* ptContext, int32 nId) {
    const NetworkHooks& t = ptContext->tHooks;
    // A sender without an id has no record to refresh.
    if (t.pfTouchSender && nId >= 0) t.pfTouchSender(t.pxUser, nId);
}

// Network_CheckGuaranteedOrder: delivers the packet when it is next in order, keeps it when it is
// early (within the window), drops it when old. Acknowledged on every arrival; a kept packet
// delivered later is not acknowledged a second time (its sender dropped it with the first).
static void Network_CheckGuaranteedOrder(NetworkContext* ptContext, int32 nId, const SOCKADDR_IN* ptSender,
                                         const NetworkPacket* ptPacket, int isKept) {
    // nId indexes anInSequence, so callers pass only ids found in tIds.
    uint32 nLast = ptContext->anInSequence[nId];
    uint32 s = ptPacket->nSequence;
    // With 7 delivered last, 8 is next, 9 and above are early, and 7 or below is a repeat.
    bool isNext = s == nLast + 1;
    if (!isNext && s > nLast + 1) {
        // Beyond the window the packet is neither kept nor acknowledged: its sender sends it again
        // once its turn is near.
        if (s - nLast > NETWORK_KEPT_WINDOW || ptContext->tKept.size() >= NETWORK_KEPT_MAX) return;
        // An early packet may arrive several times before its turn; it is stored once but
        // acknowledged each time.
        bool isKnown = false;
        for (const NetworkKeptPacket& t : ptContext->tKept)
            isKnown = isKnown || (t.nSequence == s && Network_SameAddress(&t.tSender, ptSender));
        if (!isKnown) {
            NetworkKeptPacket tKept;
            tKept.tSender = *ptSender;
            tKept.nSequence = s;
            tKept.eKind = ptPacket->eKind;
            tKept.nDestination = ptPacket->nDestination;
            // The payload is copied because the receive buffer is filled again by the next
            // datagram.
            tKept.tPayload.assign(ptPacket->pPayload, ptPacket->pPayload + ptPacket->nLength);
            ptContext->tKept.push_back(std::move(tKept));
        }
    }
    // Old packets are acknowledged too: their first acknowledgement may have been lost, and the
    // sender repeats them until one gets through.
    if (!isKept) Network_SendAck(ptContext, ptPacket, ptSender);
    if (!isNext) return;
    // Advanced before the callback runs. A callback may start a receive pass of its own, and with
    // the old number still in place a repeat of this packet would be delivered twice.
    ptContext->anInSequence[nId] = s;
    Network_Callback(ptContext, NETWORKMESSAGE_GUARANTEEDDATA, nId, ptSender, ptPacket->pPayload, ptPacket->nLength);
}

// Neither numbered nor queued, so it may get lost; a stranger who goes on sending can draw
// another.
static void Network_SendQuit(NetworkContext* ptContext, const SOCKADDR_IN* ptTo) {
    uint8 aZero[20] = {0};
    Network_SendFramed(ptContext, NETWORKPACKET_TYPE_QUIT, 0, 0, aZero, sizeof(aZero), ptTo, NETWORK_SEND_OTHER);
    NetworkAddressText tText(ptTo);
    NetManager_Logf("Network: QUIT message sent to %s\n", tText.z);
}

static void Network_ServerConnect(NetworkContext* ptContext, const SOCKADDR_IN* ptSender, int32 nSenderId,
                                  const NetworkPacket* ptPacket) {
    NetworkAddressText tText(ptSender);
    NetManager_Logf("NETWORKPACKET_TYPE_CLIENTCONNECT [%s]\n", tText.z);
    if (ptPacket->nLength < 20) return;  // too short to hold the map id and the password
    // The host has finished loading and now asks to join, so its place among the loading hosts is
    // given up whatever the answer will be.
    Network_RemoveFromLoadQueue(ptContext, ptSender);
    int32 eResult = Network_Callback(ptContext, NETWORKMESSAGE_SERVER_CONNECTREQUEST, nSenderId, ptSender,
                                     ptPacket->pPayload, ptPacket->nLength);
    int32 nId = -1;
    // The address is in the game already, for instance because the first response was lost. It
    // gets its existing id once more; if the address has no id here, the answer is a busy socket.
    if (eResult == NETWORKCONNECTIONRESPONSE_ALREADY_UP) {
        nId = Network_GetIdOfAddress(ptContext, ptSender);
        eResult = nId >= 0 ? NETWORKCONNECTIONRESPONSE_SUCCESS : NETWORKCONNECTIONRESPONSE_SOCKETBUSY;
        NetManager_Logf("NETWORKCONNECTIONRESPONSE_ALREADY_UP [%s]\n", tText.z);
    } else if (eResult != NETWORKCONNECTIONRESPONSE_SUCCESS) {
        NetManager_Logf("NETWORKCONNECTIONRESPONSE FAILED [%s]\n", tText.z);
    } else {
        NetManager_Logf("NETWORKCONNECTIONRESPONSE_SUCCESS [%s]\n", tText.z);
        const NetworkHooks& t = ptContext->tHooks;
        // The session's pool hands out ids when it has a hook for that; otherwise the context
        // counts upwards and does not reuse an id.
        auto Pop = [&]() -> int32 {
            if (t.pfPopFreeId) return t.pfPopFreeId(t.pxUser);
            return ptContext->nNextFreeId < NETWORK_MAX_IDS ? ptContext->nNextFreeId++ : -1;
        };
        nId = Pop();
        if (nId < 0) {
            NetManager_Log("Out of NIDS, resynching pool...\n");
            if (t.pfResyncIds) t.pfResyncIds(t.pxUser);
            // A second and last try, after the session had the chance to put its pool in order.
            nId = Pop();
        }
        // Id 0 belongs to the server itself, so a pool that returns it is treated like an empty
        // one.
        if (nId <= 0 || nId >= NETWORK_MAX_IDS) {
            NetManager_Log("Cannot retrieve a NID. This should never happen. Restart the server\n");
            eResult = NETWORKCONNECTIONRESPONSE_OUTOFIDS;
            nId = -1;
        } else {
            // An earlier holder of this id has left his counters behind; the new client starts at
            // 1 and would otherwise never be in order.
            Network_ResetSequences(ptContext, nId);
            Network_AddId(ptContext, nId, ptSender);
            NetManager_Logf("Popped new networkID for joining client: [%d][%s]\n", nId, tText.z);
        }
    }
    // Three 32-bit fields: the result, the server's clock and the id, which is -1 unless the
    // client was let in. The response is not guaranteed.
    uint8 aResponse[12];
    Bytes_Put32(aResponse, (uint32)eResult);
    Bytes_Put32(aResponse + 4, (uint32)Timer_GetTime());
    Bytes_Put32(aResponse + 8, (uint32)nId);
    Network_SendFramed(ptContext, NETWORKPACKET_TYPE_CONNECTIONRESPONSE, 0, 0, aResponse, sizeof(aResponse), ptSender,
                       NETWORK_SEND_OTHER);
}

static void Network_ServerInfoRequest(NetworkContext* ptContext, const SOCKADDR_IN* ptSender, int32 nSenderId) {
    // The session answers 0 to refuse, a negative value while its game has not started.
    int32 nAnswer = Network_Callback(ptContext, NETWORKMESSAGE_SERVER_SERVERINFOREQUEST, nSenderId, ptSender,
                                     nullptr, 0);
    if (nAnswer == 0) return;
    NetworkAddressText tText(ptSender);
    // A game not started yet or a missing info block gets no reply; the requester hears nothing.
    if (nAnswer < 0 || !ptContext->pServerInfo) {
        NetManager_Logf("Server info requested, no answer sent to %s\n", tText.z);
        return;
    }
    int32 nLength = ptContext->nServerInfoLength;
    // The info is preceded by its length in two bytes, low byte first.
    std::vector<uint8> tPayload(2 + (size_t)nLength);
    tPayload[0] = (uint8)nLength;
    tPayload[1] = (uint8)(nLength >> 8);
    memcpy(tPayload.data() + 2, ptContext->pServerInfo, (size_t)nLength);
    Network_SendFramed(ptContext, NETWORKPACKET_TYPE_SERVERINFO, 0, 0, tPayload.data(), (int32)tPayload.size(),
                       ptSender, NETWORK_SEND_OTHER);
    NetManager_Logf("Server info sent to %s\n", tText.z);
    // Byte 81 is used as the number of players and byte 82 as the limit. A block too short to hold
    // them gives 0 for both, and then no host is queued, since 0 + loading >= 0.
    int32 nPlayers = nLength > 82 ? ptContext->pServerInfo[81] : 0;
    int32 nMax = nLength > 82 ? ptContext->pServerInfo[82] : 0;
    // Hosts still loading count as if they had joined: 6 players and 2 loading fill a limit of 8.
    // The info has been sent by now in either case.
    if (nPlayers + (int32)ptContext->tLoad.size() >= nMax) {
        NetManager_Log("Network: Server full incl. loading hosts, not adding host to load queue\n");
        Network_RemoveFromLoadQueue(ptContext, ptSender);
    } else {
        Network_AddToLoadQueue(ptContext, ptSender);
    }
}

// Runs for each packet of a datagram and again for each kept packet whose turn has come. The
// sender is known by address alone: only one listed in tIds gets his data through to the session.
static void Network_ServerHandleReceivedPacket(void* pxUser, const NetworkPacket* ptPacket) {
    NetworkArrival* ptArrival = (NetworkArrival*)pxUser;
    NetworkContext* ptContext = ptArrival->ptContext;
    const SOCKADDR_IN* ptSender = &ptArrival->tSender;
    int32 nId = Network_GetIdOfAddress(ptContext, ptSender);
    switch (ptPacket->eKind) {
        case NETWORKPACKET_TYPE_CLIENTCONNECT: Network_ServerConnect(ptContext, ptSender, nId, ptPacket); break;
        case NETWORKPACKET_TYPE_DATA:
        case NETWORKPACKET_TYPE_GUARANTEEDDATA:
            if (nId < 0) {
                // Someone who is not in the game: now and then tell it to go away.
                if (Network_Random() % 3 == 0) Network_SendQuit(ptContext, ptSender);
                break;
            }
            // Any data counts as a sign of life, repeats and early packets included, and keeps the
            // resend schedule on its fast branch.
            Network_Touch(ptContext, nId);
            if (ptPacket->eKind == NETWORKPACKET_TYPE_DATA)
                Network_Callback(ptContext, NETWORKMESSAGE_DATA, nId, ptSender, ptPacket->pPayload, ptPacket->nLength);
            else
                Network_CheckGuaranteedOrder(ptContext, nId, ptSender, ptPacket, ptArrival->isKept);
            break;
        case NETWORKPACKET_TYPE_ACK:
            // nId may be -1 here; Network_Touch ignores it.
            Network_Touch(ptContext, nId);
            Network_HandleAck(ptContext, ptPacket);
            break;
        case NETWORKPACKET_TYPE_SERVERINFOREQUEST: Network_ServerInfoRequest(ptContext, ptSender, nId); break;
        case NETWORKPACKET_TYPE_QUIT: NetManager_Log("Server received QUIT message... doing nothing\n"); break;
        case NETWORKPACKET_TYPE_CONSOLE: NetManager_Log("Received CONSOLE message\n"); break;
        default: NetManager_Log("Network_ServerHandleReceivedPacket: Unknown message type\n"); break;
    }
}

static void Network_ClientConnectionResponse(NetworkContext* ptContext, const SOCKADDR_IN* ptSender,
                                             const NetworkPacket* ptPacket) {
    // Only one response is acted on: it moves the state out of CONNECTING, so a repeated one ends
    // here. The 12 bytes cover the three fields written by Network_ServerConnect.
    if (ptPacket->nLength < 12 || ptContext->eState != NETWORKSTATE_CONNECTING) return;
    uint32 eResult = Bytes_Get32(ptPacket->pPayload);
    int32 nId = (int32)Bytes_Get32(ptPacket->pPayload + 8);
    network_nLastConnectResult = (int32)(eResult & 0xFF);
    // Indexed by the result code; entry 0 only fills the place, because codes outside 1 to 6 take
    // the other text.
    static const char* const azFailed[] = {
        nullptr,
        "Network: Connection failed: PASSWORD\n",
        "Network: Connection failed: BANNED\n",
        "Network: Connection failed: SERVERFULL\n",
        "Network: Connection failed: WRONG_MAP\n",
        "Network: Connection failed: Server out of IDs\n",
        "Network: Connection failed: SOCKET BUSY\n",
    };
    if (eResult == NETWORKCONNECTIONRESPONSE_SUCCESS && nId > 0 && nId < NETWORK_MAX_IDS) {
        // Id 0 must be added first. Both entries hold the server's address, and
        // Network_GetIdOfAddress returns the first match; in the other order the server's packets
        // would carry the client's own id, and the handler would ignore them.
        Network_AddId(ptContext, 0, ptSender);
        // Messages addressed to the client's own id travel to the server as well.
        Network_AddId(ptContext, nId, &ptContext->tServer);
        // Set before the callback, so that the session already finds the context connected.
        ptContext->eState = NETWORKSTATE_CONNECTED;
        NetManager_Logf("Network: Connection succeeded, got networkID=%d\n", nId);
        Network_Callback(ptContext, NETWORKMESSAGE_CLIENT_CONNECTED, nId, ptSender, ptPacket->pPayload,
                         ptPacket->nLength);
        return;
    }
    // A refused context does not retry by itself; Network_PostLoadServerContact needs the
    // CONNECTING state.
    ptContext->eState = NETWORKSTATE_IDLE;
    NetManager_Log(eResult >= 1 && eResult <= 6 ? azFailed[eResult] : "Network: Invalid message\n");
    Network_Callback(ptContext, NETWORKMESSAGE_CLIENT_CONNECTIONFAILED, -1, ptSender, ptPacket->pPayload,
                     ptPacket->nLength);
}

// The client's counterpart to the server handler. Before a connection tIds is empty, so each
// sender has id -1 and data and acknowledgements are dropped; connection responses and server
// infos still pass.
static void Network_ClientHandleReceivedPacket(void* pxUser, const NetworkPacket* ptPacket) {
    NetworkArrival* ptArrival = (NetworkArrival*)pxUser;
    NetworkContext* ptContext = ptArrival->ptContext;
    const SOCKADDR_IN* ptSender = &ptArrival->tSender;
    // A client listens to its server only: anyone else could forge the server's messages.
    bool isServer = Network_SameAddress(ptSender, &ptContext->tServer);
    int32 nId = Network_GetIdOfAddress(ptContext, ptSender);
    switch (ptPacket->eKind) {
        case NETWORKPACKET_TYPE_CONNECTIONRESPONSE:
            if (isServer) Network_ClientConnectionResponse(ptContext, ptSender, ptPacket);
            break;
        case NETWORKPACKET_TYPE_DATA:
        case NETWORKPACKET_TYPE_GUARANTEEDDATA:
            // Only id 0, the server, may deliver data.
            if (nId != 0) break;
            Network_Touch(ptContext, 0);
            if (ptPacket->eKind == NETWORKPACKET_TYPE_DATA)
                Network_Callback(ptContext, NETWORKMESSAGE_DATA, 0, ptSender, ptPacket->pPayload, ptPacket->nLength);
            else
                Network_CheckGuaranteedOrder(ptContext, 0, ptSender, ptPacket, ptArrival->isKept);
            break;
        case NETWORKPACKET_TYPE_ACK:
            if (nId != 0) break;
            Network_Touch(ptContext, 0);
            Network_HandleAck(ptContext, ptPacket);
            break;
        case NETWORKPACKET_TYPE_SERVERINFO:
            NetManager_Log("Received server info\n");
            // The count travels back through Network_Receive to Network_RunEnumeration, which uses
            // it to tell whether a server answered.
            ptArrival->nServerInfos++;
            Network_Callback(ptContext, NETWORKMESSAGE_CLIENT_SERVERINFO, nId, ptSender, ptPacket->pPayload,
                             ptPacket->nLength);
            break;
        case NETWORKPACKET_TYPE_QUIT:
            if (!isServer) break;
            network_tStats.nQuits++;
            // Only counted here; the connection itself is left as it is.
            ptContext->nQuitsReceived++;
            NetManager_Log("Received QUIT message\n");
            break;
        case NETWORKPACKET_TYPE_CONSOLE: NetManager_Log("Received CONSOLE message\n"); break;
        default: break;
    }
}

// After each datagram: kept packets whose turn has come are handled as new arrivals; kept packets
// of senders that left are dropped. Repeated while it delivers, so a run of early packets goes out
// in one go.
static void Network_DeliverKept(NetworkContext* ptContext, NetworkPacketFunc pfHandle) {
    // A handler may stop the context, so both loops test isStopPending again after each delivery.
    for (bool isDelivered = true; isDelivered && !ptContext->isStopPending;) {
        isDelivered = false;
        for (size_t i = 0; i < ptContext->tKept.size() && !ptContext->isStopPending;) {
            NetworkKeptPacket& t = ptContext->tKept[i];
            int32 nId = Network_GetIdOfAddress(ptContext, &t.tSender);
            if (nId < 0) {
                NetworkAddressText tText(&t.tSender);
                if (ptContext->isServer)
                    NetManager_Logf("Removed inbound guaranteed message from unknown source[%s]\n", tText.z);
                else
                    NetManager_Log("Removing inbound message from unknown source\n");
                ptContext->tKept.erase(ptContext->tKept.begin() + (ptrdiff_t)i);
                continue;
            }
            // Its number has already been delivered, by a resend that arrived in time or by a
            // nested pass.
            if (t.nSequence <= ptContext->anInSequence[nId]) {
                ptContext->tKept.erase(ptContext->tKept.begin() + (ptrdiff_t)i);
                continue;
            }
            if (t.nSequence != ptContext->anInSequence[nId] + 1) {
                // Still too early. It may become next after a delivery further along, so the outer
                // loop sweeps again: with 4 delivered and 6, 5 kept, the first sweep passes 6 and
                // delivers 5, the second delivers 6.
                i++;
                continue;
            }
            // Moved out and erased before the handler runs, because the handler may start a pass
            // that changes tKept and leaves t and its position invalid.
            NetworkKeptPacket tKept = std::move(t);
            ptContext->tKept.erase(ptContext->tKept.begin() + (ptrdiff_t)i);
            NetworkPacket tPacket{tKept.nSequence, tKept.nDestination, 0, (uint16)tKept.tPayload.size(), tKept.eKind,
                                  tKept.tPayload.data()};
            // The final 1 marks the packet as kept, which stops a second acknowledgement.
            NetworkArrival tArrival{ptContext, tKept.tSender, 0, 1};
            pfHandle(&tArrival, &tPacket);
            isDelivered = true;
        }
    }
}

static void Network_FreeContext(NetworkContext* ptContext);

// Returns the previous setting, so that a caller can put it back when his wait is over and nested
// waits do not switch each other off.
int Network_SetReadWhileHandling(int isOn) {
    int isWas = network_isReadWhileHandling;
    network_isReadWhileHandling = isOn;
    return isWas;
}

// Network_Receive: reads every waiting datagram; the count read.
static int32 Network_Receive(NetworkContext* ptContext, NetworkPacketFunc pfHandle, int32* pnServerInfos) {
    // A pass asked for from inside a handler of this pass (a handler that wants its messages out at
    // once) sends only: the datagram being scanned lives in the receive buffer and the reassembler.
    // A handler that waits for its peers reads as well, into a buffer and reassembler of its own.
    std::unique_ptr<uint8[]> tOwnReceive;
    std::unique_ptr<NetworkReassembler> tOwnAssembly;
    uint8* pReceive = ptContext->pReceive;
    NetworkReassembler* ptAssembly = ptContext->ptAssembly;
    if (ptContext->nReceiveDepth > 0) {
        // Each level brings its own buffer and reassembler, so the depth is limited; from the
        // limit on a nested pass only sends and reports 0 datagrams.
        if (!network_isReadWhileHandling || ptContext->nReceiveDepth >= NETWORK_RECEIVE_NESTING) {
            Network_HandleSendQueues(ptContext);
            return 0;
        }
        tOwnReceive.reset(new uint8[NETWORK_RECEIVE_SIZE]);
        tOwnAssembly.reset(new NetworkReassembler);
        NetworkReassembler_Reset(tOwnAssembly.get());
        pReceive = tOwnReceive.get();
        ptAssembly = tOwnAssembly.get();
    }
    int32 nRead = 0;
    // A depth above 0 tells Network_Stop that the context is still in use and must not be freed
    // yet.
    ptContext->nReceiveDepth++;
    while (!ptContext->isStopPending) {
        int nReady = Ops()->pfPollRead(ptContext->hSocket);
        if (nReady == 0) break;
        if (nReady == SOCKET_ERROR) {
            Network_LogError("Network_Receive: select():");
            break;
        }
        SOCKADDR_IN tFrom;
        memset(&tFrom, 0, sizeof(tFrom));
        int64 nStart = Timer_GetTime();
        // One byte is held back for the terminator written below.
        int nLength = Ops()->pfRecvFrom(ptContext->hSocket, pReceive, NETWORK_RECEIVE_SIZE - 1, &tFrom);
        int64 nTook = Timer_GetTime() - nStart;
        if (nTook > 10) NetManager_Logf("Network_receive: Slow recvfrom(): %dms\n", (int32)nTook);
        if (nLength == SOCKET_ERROR) {
            // An earlier datagram to a closed port comes back as a reset: nothing to do with this read.
            if (Ops()->pfGetError() == WSAECONNRESET) {
                // Clears the reset, then reads on, since other datagrams may be waiting behind it.
                WSASetLastError(0);
                continue;
            }
            Network_LogError("Network_receive:recvfrom");
            break;
        }
        if (nLength == 0) {
            NetManager_Log("Network_Receive(): Got 0 bytes but no error\n");
            break;
        }
        nRead++;
        // Recorded as it came off the wire, before anything is known about its contents or its
        // sender.
        Network_Record(network_atReceived, &network_nReceivedIndex, nLength, 0, 0);
        uint8* pData = pReceive;
        if (ptContext->isServer) {
            // The hooks may read the datagram as text, so it ends in a zero. The receive size
            // above leaves the room.
            pData[nLength] = 0;
            // The first byte tells a foreign datagram apart. It goes on to the reassembler after
            // the hook has seen it.
            if (network_pfQueryHook && (pData[0] == network_anQueryLead[0] || pData[0] == network_anQueryLead[1]))
                network_pfQueryHook(pData, nLength, &tFrom);
            else if (network_pfConsoleHook && pData[0] == network_nConsoleLead)
                network_pfConsoleHook(pData, nLength, &tFrom);
        }
        // One arrival record serves all packets found in this datagram, so the info count adds up
        // across them.
        NetworkArrival tArrival{ptContext, tFrom, 0, 0};
        // The tag tells the reassembler whose bytes these are, so data of different senders is
        // kept apart.
        NetworkReassembler_Feed(ptAssembly, Network_AddressTag(&tFrom), pData, nLength, pfHandle, &tArrival);
        if (pnServerInfos) *pnServerInfos += tArrival.nServerInfos;
        // This datagram may have closed a gap, so packets kept earlier can now be due.
        Network_DeliverKept(ptContext, pfHandle);
    }
    ptContext->nReceiveDepth--;
    if (ptContext->nReceiveDepth == 0 && ptContext->isStopPending) {
        // Only the outermost pass frees the context, once no handler above it still uses the
        // pointer. The -1 says that the context is gone.
        Network_FreeContext(ptContext);
        return -1;
    }
    return nRead;
}

// Sends before it reads: guaranteed messages queued by handlers during the read wait for the next
// pass over the queue. A result of -1 means that a callback stopped the server and the context no
// longer exists.
int32 Network_ServerReceive(NetworkContext* ptContext) {
    if (!ptContext) return 0;
    Network_HandleSendQueues(ptContext);
    return Network_Receive(ptContext, Network_ServerHandleReceivedPacket, nullptr);
}

// Reads without touching the send queue, which is what the wait for a connection response needs.
int32 Network_ClientReceive(NetworkContext* ptContext) {
    if (!ptContext) return 0;
    return Network_Receive(ptContext, Network_ClientHandleReceivedPacket, nullptr);
}

// The per-frame step of a client that has joined; in any other state it only logs and returns 0.
int32 Network_RunClient(NetworkContext* ptContext) {
    if (!ptContext) {
        NetManager_Log("Network_RunClient: No interface\n");
        return 0;
    }
    switch (ptContext->eState) {
        case NETWORKSTATE_CONNECTED:
            Network_HandleSendQueues(ptContext);
            return Network_ClientReceive(ptContext);
        case NETWORKSTATE_CONNECTING: NetManager_Log("Network_RunClient called in the CONNECTING case\n"); return 0;
        default: NetManager_Log("Network_RunClient: Unknown network state"); return 0;
    }
}

// Reads what has come in for a search and returns 1 when at least one server info was among it.
// The state is not looked at, so it works on the context made by Network_FindServer.
int Network_RunEnumeration(NetworkContext* ptContext) {
    if (!ptContext) return 0;
    int32 nInfos = 0;
    Network_Receive(ptContext, Network_ClientHandleReceivedPacket, &nInfos);
    if (nInfos > 0) NetManager_Log("Network_RunEnumeration: Got client_serverinfo reply from server\n");
    return nInfos > 0;
}

// Sent once and not guaranteed; a caller who gets no answer has to ask again.
void Network_SendServerInfoRequest(NetworkContext* ptContext) {
    if (!ptContext) return;
    Network_SendFramed(ptContext, NETWORKPACKET_TYPE_SERVERINFOREQUEST, 0, 0, nullptr, 0, &ptContext->tServer,
                       NETWORK_SEND_OTHER);
    NetManager_Log("Find server: Sent server info request...\n");
}

// Asks to join and blocks until the response has changed the state or the wait runs out. The
// request is sent a single time. After a timeout the state is still CONNECTING, by which the
// caller can tell it from a refusal.
void Network_PostLoadServerContact(NetworkContext* ptContext, int32 nMapId, const char* zPassword) {
    if (!ptContext || ptContext->eState != NETWORKSTATE_CONNECTING) {
        NetManager_Log("Network_PostLoadServerContact(), but not in connecting state\n");
        return;
    }
    // Four bytes of map id and 16 of password, the 20 bytes Network_ServerConnect insists on. A
    // null or short password leaves zeros.
    uint8 aRequest[20] = {0};
    Bytes_Put32(aRequest, (uint32)nMapId);
    // At most 16 characters, not necessarily terminated: the field's width is the limit.
    for (int32 i = 0; zPassword && i < 16 && zPassword[i]; i++) aRequest[4 + i] = (uint8)zPassword[i];
    NetManager_Logf("Network_PostLoadServerContact(): Sending connect request, map %d\n", nMapId);
    Network_SendFramed(ptContext, NETWORKPACKET_TYPE_CLIENTCONNECT, 0, 0, aRequest, sizeof(aRequest),
                       &ptContext->tServer, NETWORK_SEND_OTHER);
    NetManager_Log("Network_PostLoadServerContact(): Sent connect message, waiting for response\n...");
    App_Sleep(20);
    // With the sleep before it, the wait is at most 101 sleeps of 20, 2020 in all.
    for (int32 i = 0; i < 100; i++) {
        Network_ClientReceive(ptContext);
        if (ptContext->eState != NETWORKSTATE_CONNECTING) {
            NetManager_Log("Network_PostLoadServerContact(): Received connect response, ending wait\n");
            return;
        }
        App_Sleep(20);
    }
}

/*
==============================================================================
SOCKET SHARING
==============================================================================
*/
void Network_SetQueryHook(NetworkHookFunc pfHook, uint8 nLead1, uint8 nLead2) {
    // A null hook switches the check off; the lead bytes then have no effect.
    network_pfQueryHook = pfHook;
    network_anQueryLead[0] = nLead1;
    network_anQueryLead[1] = nLead2;
}

void Network_SetConsoleHook(NetworkHookFunc pfHook, uint8 nLead) {
    network_pfConsoleHook = pfHook;
    network_nConsoleLead = nLead;
}

/*
==============================================================================
LIBRARY AND CONTEXTS
==============================================================================
*/
int Network_StartSockLib(void) {
    WSADATA tData;
    // The system counts successful starts, and each needs its own WSACleanup.
    if (WSAStartup(MAKEWORD_WS(1, 1), &tData) != 0) return 0;
    network_isSockLibStarted = 1;
    // The low byte holds the major version, the high byte the minor one.
    NetManager_Logf("Winsock %d %d started\n", tData.wVersion & 0xFF, tData.wVersion >> 8);
    NetManager_Logf("Winsock description: '%s'\n", tData.szDescription);
    NetManager_Logf("Winsock system status: '%s'\n", tData.szSystemStatus);
    return 1;
}

void Network_CloseSockLib(void) {
    if (!network_isSockLibStarted) return;
    // Cleared first, so a second call returns at once even when the cleanup failed.
    network_isSockLibStarted = 0;
    if (WSACleanup() == 0)
        NetManager_Log("Winsock closed and cleaned up\n");
    else
        Network_LogError("WSACleanup");
}

// Expects the address in network byte order, the form in which Network_MakeAddress later binds to
// it.
static void Network_AddInterface(uint32 nAddress) {
    NetworkInterface t{};
    t.nFamily = AF_INET_WS;
    t.nLength = 4;
    t.nAddress = nAddress;
    const uint8* p = (const uint8*)&nAddress;
    snprintf(t.zText, sizeof(t.zText), "%u.%u.%u.%u", p[0], p[1], p[2], p[3]);
    network_tInterfaces.push_back(t);
}

// Resets the module's shared state and builds the interface list. Pointers from
// Network_GetInterface become invalid, because the list is cleared and filled again.
void Network_InitSockLib(void) {
    Network_ClearStatistics();
    network_tInterfaces.clear();
    Network_FreeBanList();
    Network_SetQueryHook(nullptr, 0, 0);
    Network_SetConsoleHook(nullptr, 0);
    WSADATA tData;
    // The host name lookup needs the library. This start is paired with the cleanup at the end of
    // the function and leaves network_isSockLibStarted alone.
    WSAStartup(MAKEWORD_WS(1, 1), &tData);
    // The first interface is every address of the host at once, so that a server answers on the
    // loopback address as well as on its network addresses; the host's own addresses follow.
    Network_AddInterface(INADDR_ANY_WS);
    char zHost[256];
    uint32 anAddresses[8];
    if (gethostname_ws(zHost, sizeof(zHost)) == 0) {
        int nCount = Sock_ResolveHost(zHost, anAddresses, 8);
        for (int i = 0; i < nCount; i++) Network_AddInterface(anAddresses[i]);
    }
    WSACleanup();
}

// Drops the shared lists and hooks only; contexts are ended by Network_Stop and the library by
// Network_CloseSockLib.
void Network_Close(void) {
    Network_SetQueryHook(nullptr, 0, 0);
    Network_SetConsoleHook(nullptr, 0);
    network_tInterfaces.clear();
    Network_FreeBanList();
    NetManager_Log("Network_Close()\n");
}

int32 Network_GetInterfaceCount(void) { return (int32)network_tInterfaces.size(); }

// Null for an index out of range, which Network_StartServer and Network_FindServer take as every
// address of the host.
const NetworkInterface* Network_GetInterface(int32 nIndex) {
    if (nIndex < 0 || (size_t)nIndex >= network_tInterfaces.size()) return nullptr;
    return &network_tInterfaces[(size_t)nIndex];
}

static NetworkContext* Network_NewContext(const NetworkHooks* ptHooks) {
    NetworkContext* ptContext = new NetworkContext();
    ptContext->hSocket = INVALID_SOCKET;
    // The hooks are copied, so the caller's structure may go; what pxUser points to must live as
    // long as the context.
    if (ptHooks) ptContext->tHooks = *ptHooks;
    ptContext->ptAssembly = new NetworkReassembler;
    NetworkReassembler_Reset(ptContext->ptAssembly);
    ptContext->pReceive = new uint8[NETWORK_RECEIVE_SIZE];
    // Ids that never join are reset too, since guaranteed messages may be numbered for any id in
    // range.
    for (int32 i = 0; i < NETWORK_MAX_IDS; i++) Network_ResetSequences(ptContext, i);
    ptContext->nPlainSequence = 1;
    // Counting starts at 1 because 0 is the server's own id.
    ptContext->nNextFreeId = 1;
    return ptContext;
}

// Leaves the socket open on purpose: Network_Stop closes it beforehand, and Network_StartClient
// has handed it to the new context. The server info is not freed either, as it belongs to the
// caller of Network_StartServer.
static void Network_FreeContext(NetworkContext* ptContext) {
    delete ptContext->ptAssembly;
    delete[] ptContext->pReceive;
    delete ptContext;
}

int Network_WaitForDatagram(NetworkContext* ptContext, int32 nTimeoutMs) {
    // A replaced socket layer has no descriptor the system could wait on.
    if (!ptContext || ptContext->hSocket == INVALID_SOCKET || network_ptOps) return -1;
    // A positive result means a datagram is waiting, 0 that the time ran out, -1 that waiting was
    // not possible.
    int nReady = Sock_PollRead(ptContext->hSocket, nTimeoutMs);
    return nReady == SOCKET_ERROR ? -1 : nReady;
}

// The address comes in network byte order and is stored as it is; the port comes in host order and
// is swapped.
static SOCKADDR_IN Network_MakeAddress(uint32 nAddress, int32 nPort) {
    SOCKADDR_IN t;
    memset(&t, 0, sizeof(t));
    t.sin_family = AF_INET_WS;
    t.sin_port = htons_ws((uint16)nPort);
    t.sin_addr = nAddress;
    return t;
}

NetworkContext* Network_StartServer(const NetworkInterface* ptInterface, int32 nPort, const uint8* pServerInfo,
                                    int32 nServerInfoLength, const NetworkHooks* ptHooks) {
    SOCKET s = Ops()->pfOpen();
    // The library was not running. It is restarted and the socket tried once more; any other
    // failure gives up at once.
    if (s == INVALID_SOCKET && Ops()->pfGetError() == WSANOTINITIALISED) {
        NetManager_Log("Network_StartServer: Restarting network, trying again...\n");
        Network_CloseSockLib();
        App_Sleep(2000);
        Network_StartSockLib();
        s = Ops()->pfOpen();
        if (s != INVALID_SOCKET) NetManager_Log("Network_StartServer: Socket created after restarting winsock\n");
    }
    if (s == INVALID_SOCKET) {
        Network_LogError("Network_StartServer:socket()");
        return nullptr;
    }
    SOCKADDR_IN tBind = Network_MakeAddress(ptInterface ? ptInterface->nAddress : INADDR_ANY_WS, nPort);
    if (Ops()->pfBind(s, &tBind) != 0) {
        // Logged before the socket is closed, since closing could replace the error code.
        Network_LogError("Network_StartServer:bind()");
        Ops()->pfClose(s);
        return nullptr;
    }
    NetworkContext* ptContext = Network_NewContext(ptHooks);
    ptContext->isServer = 1;
    ptContext->hSocket = s;
    // Bound to every address, the server reaches itself (id 0) through loopback, and that is the
    // sender address its own datagrams come back with.
    if (tBind.sin_addr == INADDR_ANY_WS) tBind.sin_addr = htonl_ws(INADDR_LOOPBACK_WS);
    // Network_SendPacket spares this address from the loss simulation, so it must be the loopback
    // form that messages to id 0 are sent to.
    ptContext->tBound = tBind;
    // Only the pointer is kept, and it is read at every info request: the block must outlive the
    // context, and changes to it show in the next answer.
    ptContext->pServerInfo = pServerInfo;
    ptContext->nServerInfoLength = nServerInfoLength;
    char zText[32];
    Network_FormatAddress(&tBind, sizeof(zText), zText);
    NetManager_Logf("Network: Bound to [%s]\n", zText);
    // The server is a member of its own session, so messages to id 0 take the same road as the
    // others and come back in through the socket.
    Network_AddId(ptContext, 0, &tBind);
    return ptContext;
}

// Opens the socket of a search and remembers the server to ask. No id is listed yet, so only infos
// and a connection response have an effect. Several clients on one machine each end up with a port
// of their own.
NetworkContext* Network_FindServer(const NetworkInterface* ptInterface, const NetworkHooks* ptHooks,
                                   uint32 nServerAddress, int32 nServerPort, int32 nClientPort) {
    SOCKET s = Ops()->pfOpen();
    if (s == INVALID_SOCKET) {
        Network_LogError("Network_FindServer:socket()");
        return nullptr;
    }
    // Network_ClientBindGlobalUDPSocket: the client port or the next free one of the ten above it.
    SOCKADDR_IN tBind;
    int32 nPort = nClientPort;
    for (; nPort <= nClientPort + NETWORK_CLIENT_PORTS; nPort++) {
        tBind = Network_MakeAddress(ptInterface ? ptInterface->nAddress : INADDR_ANY_WS, nPort);
        if (Ops()->pfBind(s, &tBind) == 0) break;
    }
    // The loop ran past the last port without a break, so no bind succeeded and the socket is
    // given back.
    if (nPort > nClientPort + NETWORK_CLIENT_PORTS) {
        Network_LogError("Network_ClientBindGlobalUDPSocket:bind()");
        Ops()->pfClose(s);
        return nullptr;
    }
    NetworkContext* ptContext = Network_NewContext(ptHooks);
    ptContext->hSocket = s;
    ptContext->tBound = tBind;
    ptContext->eState = NETWORKSTATE_CONNECTING;
    ptContext->tServer = Network_MakeAddress(nServerAddress, nServerPort);
    return ptContext;
}

// Turns a search into a joining client on the same socket. Keeping the port matters because the
// server knows the loading host by its address. Numbers, queues and reassembly start fresh.
// ptSearch is freed and must not be used again.
NetworkContext* Network_StartClient(NetworkContext* ptSearch, const NetworkHooks* ptHooks) {
    if (!ptSearch) return nullptr;
    NetManager_Log("Network_StopEnumeration(): keeping socket alive\n");
    NetworkContext* ptContext = Network_NewContext(ptHooks);
    ptContext->hSocket = ptSearch->hSocket;
    ptContext->tBound = ptSearch->tBound;
    ptContext->tServer = ptSearch->tServer;
    ptContext->eState = NETWORKSTATE_CONNECTING;
    // Network_Stop would close the socket that the new context has just taken over.
    Network_FreeContext(ptSearch);
    network_nLastConnectResult = NETWORKCONNECTIONRESPONSE_NONE;
    return ptContext;
}

// Ends a context at once, without telling the other side. Outside a receive pass the pointer is
// dead on return; inside one, the memory stays until the outermost pass ends.
void Network_Stop(NetworkContext* ptContext) {
    if (!ptContext || ptContext->isStopPending) return;
    NetManager_Log("Stopping network\n");
    // The lists are emptied right away even when freeing is put off, so the rest of the running
    // pass finds no ids, no kept packets and nothing to send.
    ptContext->tQueue.clear();
    NetManager_Log("Queues freed\n");
    ptContext->tKept.clear();
    NetManager_Log("Guaranteed queue freed\n");
    ptContext->tIds.clear();
    NetManager_Log("ID list freed\n");
    ptContext->tLoad.clear();
    NetManager_Log("Receive buffer freed\n");
    if (ptContext->hSocket != INVALID_SOCKET) Ops()->pfClose(ptContext->hSocket);
    // Marks the socket as closed for code that still holds the context, such as
    // Network_WaitForDatagram.
    ptContext->hSocket = INVALID_SOCKET;
    NetManager_Log("Game socket closed\n");
    // Statistics and rings are shared by all contexts, so stopping one clears the figures of any
    // other.
    Network_ClearStatistics();
    network_nLastConnectResult = NETWORKCONNECTIONRESPONSE_NONE;
    NetManager_Log("Network context freed\n");
    // A stop from inside the receive pass (a session callback) frees the context when it returns.
    if (ptContext->nReceiveDepth > 0)
        ptContext->isStopPending = 1;
    else
        Network_FreeContext(ptContext);
}
