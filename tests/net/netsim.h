// A simulated network under the transport, in virtual time: sockets bound to addresses, datagrams
// delivered after a latency, and faults by share (per mille): loss, duplication, reordering (an
// extra random delay), splitting one datagram into two and joining a datagram onto the one before
// it to the same socket. The test's clock and sleep are the simulation's: App_Sleep advances time.
#pragma once

#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "app/app.h"
#include "app/timer.h"
#include "net/network.h"

// Only one NetSim can be in use at a time: the socket, clock and sleep functions get no user
// pointer and reach the simulation through Current(). The constructor puts them in place and the
// destructor takes them out again, so it has to exist before a socket is opened.
struct NetSim {
    // nAt is the time from which the datagram can be read; nOrder decides between datagrams with
    // the same time.
    struct Datagram {
        SOCKADDR_IN tFrom;
        std::vector<uint8> tData;
        int64 nAt;
        uint64 nOrder;
    };
    struct Sock {
        bool isBound = false;
        SOCKADDR_IN tAddress{};
        std::vector<Datagram> tInbox;
    };

    int64 nNow = 1000000;
    int32 nLatency = 10;
    int32 nLoss = 0, nDuplicate = 0, nReorder = 0, nSplit = 0, nJoin = 0;  // per mille
    // The fixed seed makes every run draw the same numbers, so a failure under faults can be
    // repeated.
    std::mt19937 tRandom{12345};
    std::map<SOCKET, Sock> tSockets;
    SOCKET nNextSocket = 100;
    uint64 nOrder = 0;
    int64 nBytesSent = 0, nDatagramsSent = 0;
    int nError = 0;
    // Runs at every sleep: the other hosts of the test take their turn while one of them waits.
    void (*pfOnSleep)(void* pxUser) = nullptr;
    void* pxOnSleep = nullptr;

    // Returns a reference so that constructor and destructor can set the pointer. It is null while
    // no simulation exists.
    static NetSim*& Current() {
        static NetSim* s_ptSim;
        return s_ptSim;
    }

    NetSim() {
        Current() = this;
        Timer_SetClock([] { return Current()->nNow; });
        App_SetSleepFunction([](uint32 n) {
            // Time moves before the hook runs, so that the other hosts already find the datagrams
            // that fell due during this sleep.
            Current()->nNow += n;
            if (Current()->pfOnSleep) Current()->pfOnSleep(Current()->pxOnSleep);
        });
        // Static, so that the table still exists after the constructor has returned.
        static const NetworkSocketOps s_tOps = {Open, Bind, Close, SendTo, RecvFrom, PollRead, PollWrite, GetError};
        Network_SetSocketOps(&s_tOps);
    }
    ~NetSim() {
        // The functions go out before Current() becomes null, because each of them would follow
        // that pointer.
        Network_SetSocketOps(nullptr);
        Timer_SetClock(nullptr);
        App_SetSleepFunction(nullptr);
        Current() = nullptr;
    }

    // A share of 0 draws no random number, so a fault that is off leaves the sequence for the
    // others as it was. A share of 1000 hits each time, as the remainder is at most 999.
    bool Chance(int32 nPerMille) { return nPerMille > 0 && (int32)(tRandom() % 1000) < nPerMille; }

    static SOCKADDR_IN Loopback(int32 nPort) {
        SOCKADDR_IN t;
        memset(&t, 0, sizeof(t));
        t.sin_family = AF_INET_WS;
        t.sin_port = htons_ws((uint16)nPort);
        t.sin_addr = htonl_ws(INADDR_LOOPBACK_WS);
        return t;
    }

    static SOCKET Open() {
        NetSim* p = Current();
        SOCKET s = p->nNextSocket++;
        p->tSockets[s];
        return s;
    }
    // Only ports are compared, because the simulated host has a single address. Both sides are in
    // network byte order, so no conversion is needed.
    static int Bind(SOCKET s, const SOCKADDR_IN* ptAddress) {
        NetSim* p = Current();
        for (auto& [h, t] : p->tSockets) {
            if (t.isBound && t.tAddress.sin_port == ptAddress->sin_port) {
                p->nError = WSAEADDRINUSE;
                return SOCKET_ERROR;
            }
        }
        Sock& t = p->tSockets[s];
        t.isBound = true;
        t.tAddress = *ptAddress;
        // The simulated host has one address: a socket bound to any address is on loopback.
        if (t.tAddress.sin_addr == INADDR_ANY_WS) t.tAddress.sin_addr = htonl_ws(INADDR_LOOPBACK_WS);
        return 0;
    }
    static int Close(SOCKET s) {
        // Datagrams still waiting for this socket go with it.
        Current()->tSockets.erase(s);
        return 0;
    }
    void Deliver(Sock& tTo, const SOCKADDR_IN& tFrom, const uint8* pData, int nLength, int64 nAt) {
        if (Chance(nJoin)) {
            // Goes from the newest datagram back to one from the same sender that is not overdue,
            // and appends to it. The joined data then arrives at that datagram's time, and nAt is
            // not used. With no such datagram the data goes on as an ordinary one and may still be
            // split.
            for (auto it = tTo.tInbox.rbegin(); it != tTo.tInbox.rend(); ++it) {
                if (it->tFrom.sin_port == tFrom.sin_port && it->nAt >= nNow) {
                    it->tData.insert(it->tData.end(), pData, pData + nLength);
                    return;
                }
            }
        }
        if (nLength > 1 && Chance(nSplit)) {
            // The cut lies between 1 and nLength - 1, so neither part is empty; for 2 bytes it can
            // only be 1. Both parts get the same time, and nOrder keeps the front part first.
            int nCut = 1 + (int)(tRandom() % (uint32)(nLength - 1));
            tTo.tInbox.push_back(Datagram{tFrom, std::vector<uint8>(pData, pData + nCut), nAt, nOrder++});
            tTo.tInbox.push_back(Datagram{tFrom, std::vector<uint8>(pData + nCut, pData + nLength), nAt, nOrder++});
            return;
        }
        tTo.tInbox.push_back(Datagram{tFrom, std::vector<uint8>(pData, pData + nLength), nAt, nOrder++});
    }
    static int SendTo(SOCKET s, const uint8* pData, int nLength, const SOCKADDR_IN* ptTo) {
        NetSim* p = Current();
        Sock& tFrom = p->tSockets[s];
        p->nBytesSent += nLength;
        p->nDatagramsSent++;
        Sock* ptTarget = nullptr;
        for (auto& [h, t] : p->tSockets)
            if (t.isBound && t.tAddress.sin_port == ptTo->sin_port) ptTarget = &t;
        // The sender sees success even if the datagram is lost or no socket has that port, as with
        // real UDP. The counters above include such datagrams.
        if (!ptTarget || p->Chance(p->nLoss)) return nLength;
        int nCopies = p->Chance(p->nDuplicate) ? 2 : 1;
        for (int i = 0; i < nCopies; i++) {
            // Each copy draws its own delay, so a duplicate can overtake the first copy. With the
            // latency of 10 a reordered one arrives 10 to 69 ms after sending.
            int64 nAt = p->nNow + p->nLatency + (p->Chance(p->nReorder) ? (int64)(p->tRandom() % 60) : 0);
            p->Deliver(*ptTarget, tFrom.tAddress, pData, nLength, nAt);
        }
        return nLength;
    }
    // Finds the datagram to read next: among those already due, the earliest, and on equal times
    // the one sent first. Returns null for a closed socket or when nothing is due. The pointer
    // goes into the inbox and ends with the next change to it.
    static Datagram* Next(SOCKET s) {
        NetSim* p = Current();
        auto it = p->tSockets.find(s);
        if (it == p->tSockets.end()) return nullptr;
        Datagram* ptBest = nullptr;
        for (Datagram& t : it->second.tInbox)
            if (t.nAt <= p->nNow && (!ptBest || t.nAt < ptBest->nAt || (t.nAt == ptBest->nAt && t.nOrder < ptBest->nOrder)))
                ptBest = &t;
        return ptBest;
    }
    static int RecvFrom(SOCKET s, uint8* pData, int nSize, SOCKADDR_IN* ptFrom) {
        Datagram* ptNext = Next(s);
        if (!ptNext) {
            Current()->nError = WSAEWOULDBLOCK;
            return SOCKET_ERROR;
        }
        // A datagram longer than the buffer is cut, and its rest is gone with the erase below.
        int n = (int)ptNext->tData.size() < nSize ? (int)ptNext->tData.size() : nSize;
        memcpy(pData, ptNext->tData.data(), (size_t)n);
        *ptFrom = ptNext->tFrom;
        auto& tInbox = Current()->tSockets[s].tInbox;
        // Erased last, since ptNext points into this same vector and everything needed has to be
        // copied out before.
        tInbox.erase(tInbox.begin() + (ptNext - tInbox.data()));
        return n;
    }
    // Uses the same search as RecvFrom, so a 1 means that a read at this moment finds data.
    static int PollRead(SOCKET s) { return Next(s) ? 1 : 0; }
    static int PollWrite(SOCKET) { return 1; }
    static int GetError() { return Current()->nError; }
};
