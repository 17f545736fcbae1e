// The network clock (a client's estimate of the server's time, kept by PING and PONG round trips,
// with the check that catches a clock running ahead), the statistics records and reports, and the
// bandwidth and traffic control of the network manager.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/timer.h"
#include "net/netcommand.h"
#include "net/netlog.h"
#include "net/netmanager.h"

// The ring of recent round trips. NetManager_SyncClock reads fixed places 5, 15 and 24 of its
// sorted copy, so a change of this size moves what those ranks mean and must stay above 24.
#define NETCLOCK_ROUND_TRIPS 32
// The number of clock differences summed by NetManager_CheckSpeedHack; its limit of 1500 ms is for
// the sum of this many.
#define NETCLOCK_CHECKS 5

static struct {
    // nOffset is the net time at the local time nBase, and net time runs on from there with the
    // local timer: with nOffset 5000 and nBase 2000, a timer of 2300 gives 5300. Set both
    // together, or the clock jumps.
    int64 nOffset, nBase;
    int32 nHalf, nCorrection;
    int32 anRoundTrips[NETCLOCK_ROUND_TRIPS];
    int32 nRoundTripIndex;
    int32 anChecks[NETCLOCK_CHECKS];
    int32 nCheckIndex;
    // Starts at 0, so clock differences are ignored until NetManager_SetLocalHumanAlive turns the
    // check on.
    int isHumanAlive;
    NetManagerSyncCallback pfSync;
    NetCounterTable tReceive{"RECEIVE", 100000, 0, {}};
    NetCounterTable tSend{"SEND", 100000, 0, {}};
    int32 nLocalBandwidth;
    // Counted since the last NetManager_TrafficControl on a server, which judges their ratio and
    // clears both.
    int32 nUpdatePasses, nChokedPasses;
    // Takes the place of NetworkCommand_RemoteEval in NetManager_AskBandwidth when set; null means
    // the normal command path.
    NetRemoteEvalFunc pfRemoteEval;
} netclock;

/*
==============================================================================
CLOCK
==============================================================================
*/
int64 NetManager_GetNetTime(void) { return netclock.nOffset + Timer_GetTime() - netclock.nBase; }

// Makes the net time equal nServerTime at this moment. The clock is set in one step, not eased, so
// net time can jump forwards or backwards for whoever compares two readings across this call.
void NetManager_StartClock(int64 nServerTime) {
    netclock.nOffset = nServerTime;
    netclock.nBase = Timer_GetTime();
}

// With offset and base both zero, the net time is simply the local timer until the clock is
// started again.
void NetManager_ResetClock(void) {
    netclock.nOffset = netclock.nBase = 0;
    netclock.nHalf = netclock.nCorrection = 0;
}

// A first guess for the time before any PONG has been handled: the session's server time plus 150
// ms. The session must exist, since its pointer is used unchecked.
void NetManager_InitClockSync(void) {
    NetManager_StartClock((int64)NetManager_GetSession()->nServerTime + 150);
    NetManager_Log("Initial clock synchronization\n");
}

// Fills the ring with 3000, just above the 2999 limit in NetManager_SyncClock. The sixth smallest
// value then stays at 3000 until six quicker answers have come, and up to that point every PONG
// sets the clock. A ring left at zero would do the opposite: its sixth smallest would be 0, and a
// positive round trip would not set the clock.
void NetManager_ResetRoundTrips(void) {
    for (int32& n : netclock.anRoundTrips) n = 3000;
    netclock.nRoundTripIndex = 0;
}

// Zeros count as no difference, so after this the sum holds nothing from before the reset.
void NetManager_ResetSpeedHackRing(void) {
    memset(netclock.anChecks, 0, sizeof(netclock.anChecks));
    netclock.nCheckIndex = 0;
}

void NetManager_SetSyncCallback(NetManagerSyncCallback pfCallback) { netclock.pfSync = pfCallback; }
void NetManager_SetLocalHumanAlive(int isAlive) { netclock.isHumanAlive = isAlive; }

// nDiff is how far this machine's net time is ahead of the server's, in ms; negative means behind.
// The session is left when the last five differences add up to more than 1500, or when one alone
// is beyond 5000 in either direction. Five differences of 300 make 1500 and pass; five of 301 make
// 1505 and do not.
void NetManager_CheckSpeedHack(int32 nDiff) {
    if (!netclock.isHumanAlive) return;
    // The low side is held at -1000 so that one reading far behind can't cancel a long run of
    // readings ahead. The test below still uses the unclamped nDiff, so -6000 is caught although
    // -1000 is stored.
    netclock.anChecks[netclock.nCheckIndex] = nDiff < -1000 ? -1000 : nDiff;
    netclock.nCheckIndex = (netclock.nCheckIndex + 1) % NETCLOCK_CHECKS;
    int64 nSum = 0;  // the differences come from the server's times: 64 bits hold any five
    for (int32 n : netclock.anChecks) nSum += n;
    if (nSum <= 1500 && std::llabs((int64)nDiff) <= 5000) return;
    NetManager_Logf("Speedhack detected! TimeDiff: %d ms - TotalTimeDiff: %lld ms\n\r\n", nDiff, (long long)nSum);
    NetManager_RequestLeave();
}

// Handles one PONG: measures the round trip, ranks it among the last 32, checks the running clock
// against the server's time, and sets the clock anew if this answer was among the quick ones.
// ptOwn receives the ping and the three ranked values, which NetManager_SendOwnStats later
// reports.
void NetManager_SyncClock(const GMPong* ptPong, NetPlayerStats* ptOwn) {
    // The echo is compared with the low 32 bits of the local timer. Cutting the 64-bit difference
    // back to 32 bits keeps it right across a wrap: -2147483640 minus 2147483640 is -4294967280,
    // which becomes 16.
    int32 nRtt = (int32)((int64)(int32)Timer_GetTime() - ptPong->nEcho);
    // The trip back is taken as half of the round trip. A PONG stamped 10000 with a round trip of
    // 80 puts the server at 10040 now.
    int32 nHalf = nRtt / 2;
    ptOwn->nPing = nRtt;
    netclock.anRoundTrips[netclock.nRoundTripIndex] = nRtt;
    netclock.nRoundTripIndex = (netclock.nRoundTripIndex + 1) % NETCLOCK_ROUND_TRIPS;
    int32 anSorted[NETCLOCK_ROUND_TRIPS];
    // Sorts a copy, because the ring itself must keep its order of arrival for the oldest value to
    // be overwritten next.
    memcpy(anSorted, netclock.anRoundTrips, sizeof(anSorted));
    std::sort(anSorted, anSorted + NETCLOCK_ROUND_TRIPS);
    // The sixth, sixteenth and twenty-fifth smallest of the 32 values.
    int32 n6 = anSorted[5], n16 = anSorted[15], n25 = anSorted[24];
    // Slow answers are left out of the check, since their half trip says little about the server's
    // present time. The limit is the twenty-fifth smallest round trip, or 500 ms if that is not
    // positive. This must come before the clock is set below: afterwards the difference would be
    // about zero and show nothing. The difference is worked out in 64 bits and clamped before it
    // is narrowed.
    if (n25 > 0 ? nRtt < n25 : nRtt < 500)
        NetManager_CheckSpeedHack((int32)std::max<int64>(std::min<int64>(NetManager_GetNetTime() - ((int64)ptPong->nTime + nHalf), INT32_MAX), INT32_MIN));
    // The clock is left alone only if this answer was slower than the sixth smallest and that
    // value is a real one, 0 to 2999. With a sixth smallest of 60, a round trip of 60 sets the
    // clock and 61 does not. The quicker the answer, the smaller the error the half trip can bring
    // in.
    if (!(nRtt > n6 && n6 >= 0 && n6 <= 2999)) {
        int64 nOld = NetManager_GetNetTime();
        NetManager_StartClock((int64)ptPong->nTime + nHalf);
        netclock.nHalf = nHalf;
        // nOffset already holds the new server time here, so this is old minus new: positive when
        // the clock was ahead, the opposite sign of nMoved.
        netclock.nCorrection = (int32)(nOld - netclock.nOffset);
        int64 nMoved = NetManager_GetNetTime() - nOld;
        if (nMoved > 10 || nMoved < -10) NetManager_Logf("Time synch changed > 10ms: %d ms\n", (int32)nMoved);
    }
    // Called for every PONG, including those that left the clock alone.
    if (netclock.pfSync) netclock.pfSync(n6, n16, n25, nRtt);
    ptOwn->anPercentile[0] = n6, ptOwn->anPercentile[1] = n16, ptOwn->anPercentile[2] = n25;
}

// A client gets its own ping whatever nId is; only the server looks the id up. The result is -1 if
// there is no such record.
int32 NetManager_GetPing(int32 nId) {
    NetworkClient* p = NetManager_FindClientById(NetManager_IsServer() ? nId : NetManager_GetLocalId());
    return p ? p->tStats.nPing : -1;
}

/*
==============================================================================
PER-CODE COUNTERS AND REPORTS
==============================================================================
*/
NetCounterTable* NetManager_GetCounters(int isSend) { return isSend ? &netclock.tSend : &netclock.tReceive; }

// Clearing the codes also frees the slots, since a code of 0 marks a free one.
void NetManager_ResetCounters(NetCounterTable* ptTable) {
    memset(ptTable->atCounters, 0, sizeof(ptTable->atCounters));
    ptTable->nStart = Timer_GetTime();
}

// Uses the first slot that has this code or is free. Slots fill from the front and are freed only
// all at once, so a free slot proves that the code is not further back. When the table is full, a
// new code is logged and left out of the totals.
void NetManager_CountMessage(NetCounterTable* ptTable, uint32 nCode, int32 nBytes) {
    for (auto& t : ptTable->atCounters) {
        if (t.nCode != nCode && t.nCode != 0) continue;
        t.nCode = nCode;
        t.nCount++;
        t.nBytes += nBytes;
        return;
    }
    NetManager_Log("No room for packet type in counters\n");
}

// Takes bits per second and names the step the rate falls below, so 10000 gives the 14.4k text.
// From 128000 on the steps are in units of 1024: 200000 is about 195 and gives 256k. The results
// are constant strings and must not be freed.
const char* NetManager_RateText(double v) {
    if (v < 0.1) return "NO DATA  ";
    if (v < 300) return "300 BAUD ";
    if (v < 9600) return "9600 BAUD";
    if (v < 14400) return "14.4k    ";
    if (v < 28800) return "28.8k    ";
    if (v < 64000) return "ISDN     ";
    if (v < 128000) return "2xISDN   ";
    double k = v / 1024.0;
    if (k < 256) return "256k     ";
    if (k < 384) return "384k     ";
    if (k < 512) return "512k     ";
    if (k < 640) return "640k     ";
    if (k < 768) return "768k     ";
    if (k < 1024) return "1Mb      ";
    if (k < 2048) return "2Mb      ";
    if (k < 10240) return "10Mb     ";
    return ">10Mb";
}

void NetManager_PrintCounters(NetCounterTable* ptTable, const char* zTitle, NetPrintFunc pfPrint) {
    char z[256];
    snprintf(z, sizeof(z), "-----%s-----\r\n", zTitle);
    pfPrint(z);
    int32 nCount = 0, nBytes = 0;
    for (const auto& t : ptTable->atCounters) {
        if (!t.nCode) continue;
        char zCode[5];
        GameMsg_CodeText(t.nCode, zCode);
        snprintf(z, sizeof(z), "[%s] count=%4d, #bytes=%6d\r\n", zCode, t.nCount, t.nBytes);
        pfPrint(z);
        nCount += t.nCount;
        nBytes += t.nBytes;
    }
    int64 nElapsed = Timer_GetTime() - ptTable->nStart;
    // Keeps the divisions below from dividing by zero when the table was reset within this same
    // millisecond.
    if (nElapsed < 1) nElapsed = 1;
    if (!nCount) {
        pfPrint("NO DATA IN COUNTERS\r\n");
    } else {
        snprintf(z, sizeof(z), "MESSAGES  [#%d] [ave.size %3.1f ] [%3.1f /sec]\r\n", nCount, (double)nBytes / nCount,
                 (double)nCount * 1000.0 / (double)nElapsed);
        pfPrint(z);
        // Bytes times 8 bits times 1000 ms, over the elapsed ms, gives bits per second: 5000 bytes
        // in 10000 ms are 4000, printed as 4.0 kbits/sec and 500.0 Bps.
        double vBits = (double)nBytes * 8000.0 / (double)nElapsed;
        snprintf(z, sizeof(z), "DATA      [#Bytes %d] [%s] [%.1f kbits/sec] [%.1f Bps]\r\n", nBytes,
                 NetManager_RateText(vBits), vBits * 0.001, vBits * 0.125);
        pfPrint(z);
    }
    snprintf(z, sizeof(z), "Period: %3.0f s. Time to reset: (%2.0f/100)\r\n", (double)ptTable->nPeriod / 1000.0,
             (double)nElapsed * 100.0 / (double)ptTable->nPeriod);
    pfPrint(z);
    pfPrint("\r\n");
}

// Does nothing until nPeriod ms have passed since the last reset, so it can be called often. The
// period ends at the call that notices it and may run longer than nPeriod. Printing has to come
// before the reset, which clears the figures.
void NetManager_ClosePeriod(NetCounterTable* ptTable, NetPrintFunc pfPrint) {
    if (Timer_GetTime() - ptTable->nStart < ptTable->nPeriod) return;
    NetManager_PrintCounters(ptTable, ptTable->zName, pfPrint);
    NetManager_ResetCounters(ptTable);
}

/*
==============================================================================
STATISTICS MESSAGES
==============================================================================
*/
void NetManager_SendStats(void) {
    GMStats* pt = new GMStats{};
    pt->nTime = (int32)NetManager_GetNetTime();
    // Players beyond GMSTATS_MAX are left out of the message.
    for (NetworkClient* p = NetManager_GetClient(); p && pt->nCount < GMSTATS_MAX; p = NetManager_GetNextClient(p))
        pt->atPlayers[pt->nCount++] = p->tStats;
    // Sized as 12 bytes of header and 72 for each player; the 84 bytes in NetManager_SendOwnStats
    // are the same sum for one.
    uint8 a[12 + 72 * GMSTATS_MAX];
    int32 n = GameMsg_Encode(*pt, GAMEMSG_CODE('S', 'T', 'A', 'T'), a, sizeof(a));
    delete pt;
    int64 nNow = Timer_GetTime();
    for (NetworkClient* p = NetManager_GetClient(); p; p = NetManager_GetNextClient(p)) {
        // The interval runs per player, so one message is encoded per call but goes just to those
        // who are due. After 8000 ms a player still waits; at 8001 he is sent to.
        if (p->nNetworkId == 0 || nNow - p->nLastStats < 8001) continue;
        p->nLastStats = nNow;
        NetManager_SendMessage(0, a, n, p->nNetworkId, 1);
    }
}

// Sends this machine's own record to id 0, where NetManager_HandleStats accepts it because the
// record's id matches the sender's. Without an own record nothing is sent.
void NetManager_SendOwnStats(void) {
    NetworkClient* ptOwn = NetManager_FindClientById(NetManager_GetLocalId());
    if (!ptOwn) return;
    GMStats* pt = new GMStats{};
    pt->nTime = (int32)NetManager_GetNetTime();
    pt->nCount = 1;
    pt->atPlayers[0] = ptOwn->tStats;
    uint8 a[84];
    int32 n = GameMsg_Encode(*pt, GAMEMSG_CODE('S', 'T', 'A', 'T'), a, sizeof(a));
    delete pt;
    NetManager_SendMessage(NetManager_GetLocalId(), a, n, 0, 1);
}

// Runs on both sides. The server copies the network figures a client reports about itself; a
// client copies what it is told about the other players. Ids without a record here are passed
// over.
void NetManager_HandleStats(const GMStats* ptStats, int32 nSenderId) {
    bool isServer = NetManager_IsServer();
    for (int32 i = 0; i < ptStats->nCount; i++) {
        const NetPlayerStats& r = ptStats->atPlayers[i];
        // A client reports on itself only.
        if (isServer && r.nNetworkId != nSenderId) continue;
        NetworkClient* p = NetManager_FindClientById(r.nNetworkId);
        if (!p) continue;
        // Nothing is copied into this machine's own record, whose network figures are counted
        // here. The message serves as the moment to turn those counts into a loss percentage.
        if (r.nNetworkId == NetManager_GetLocalId()) {
            NetPlayerStats& s = p->tStats;
            int64 nTotal = (int64)s.nReceived + s.nLost + s.nLate + s.nReserved;
            // Smaller samples keep adding up until a later message. With 240 received, 6 lost and
            // 4 late the total is 250, and the loss is 10 * 100 / 250 = 4 percent.
            if (nTotal > 200) {
                s.vLoss = (float)((double)(s.nLost + s.nLate) * 100.0 / (double)nTotal);
                // Starts a new sample, so that the next percentage covers only the packets after
                // this one.
                s.nSent = s.nReceived = s.nLost = s.nDuplicates = s.nLate = s.nReserved = 0;
                s.nBytesSent = s.nBytesReceived = 0;
            }
            continue;
        }
        NetPlayerStats& s = p->tStats;
        s.nPing = r.nPing;
        memcpy(s.anPercentile, r.anPercentile, sizeof(s.anPercentile));
        s.vLoss = r.vLoss;
        s.nSent = r.nSent, s.nReceived = r.nReceived, s.nLost = r.nLost, s.nDuplicates = r.nDuplicates;
        s.nLate = r.nLate, s.nReserved = r.nReserved, s.nBytesSent = r.nBytesSent;
        s.nBytesReceived = r.nBytesReceived, s.nBandwidth = r.nBandwidth;
        // The score belongs to the server, so a client's report can't change it there. The commas
        // keep all three assignments under the condition.
        if (!isServer) s.nKills = r.nKills, s.nDeaths = r.nDeaths, s.nObjectives = r.nObjectives;
    }
}

// The own player is at the socket's own address (a client files its id under the server's address,
// where it sends). A client knows the address of the server alone: the other players reach it
// through the server, so their address is not known here ("[NO ITEM]" said nothing about them).
static void NetManager_GetPlayerAddressText(NetworkContext* ptContext, int32 nId, int32 nSize, char* zBuffer) {
    // This test comes first because on a client the own id is filed under the server's address,
    // and the lookup below would show that instead.
    if (ptContext && nId == NetManager_GetLocalId()) {
        Network_FormatAddress(&ptContext->tBound, nSize, zBuffer);
    } else if (Network_GetAddressOfId(ptContext, nId)) {
        Network_GetAddressText(ptContext, nId, nSize, zBuffer);
    } else {
        snprintf(zBuffer, (size_t)nSize, "via server");
    }
}

void NetManager_LogPlayers(void) {
    if (!NetManager_GetClient()) return;
    NetManager_Log("\n");
    NetManager_Log("--Players\n");
    int64 nNow = Timer_GetTime();
    NetworkContext* ptContext = NetManager_GetContext();
    for (NetworkClient* p = NetManager_GetClient(); p; p = NetManager_GetNextClient(p)) {
        char zAddress[32];
        NetManager_GetPlayerAddressText(ptContext, p->nNetworkId, sizeof(zAddress), zAddress);
        NetManager_Logf("[%d]%c%s[%s]\n", p->nNetworkId, p->isRcon ? '*' : ' ', p->zName, zAddress);
        // In order: ping, loss in percent, whole minutes since the join, ms since the player was
        // last heard, the messages queued to and kept from him, and his bandwidth. A join 150000
        // ms ago shows as 2 minutes.
        NetManager_Logf("   [%03d][%2.1f][%d]m [%d]msIdle gout[%d] gin[%d] b[%d]\n", p->tStats.nPing,
                        (double)p->tStats.vLoss, (int32)((nNow - p->nCreated) / 60000), (int32)(nNow - p->nLastHeard),
                        Network_CountQueuedTo(ptContext, p->nNetworkId),
                        ptContext ? Network_CountKeptFrom(ptContext, p->nNetworkId) : 0, p->nBandwidth);
    }
}

/*
==============================================================================
BANDWIDTH AND TRAFFIC CONTROL
==============================================================================
*/
void NetManager_SetRemoteEval(NetRemoteEvalFunc pfEval) { netclock.pfRemoteEval = pfEval; }

// Records the new value at once, without waiting for an answer, so a further reduction starts from
// it. The player's machine then runs the text as a command, which refuses values outside 0 to
// 1000; callers must stay in that range or the two sides will disagree. The name in the text must
// match the entry in netclock_atCommands.
static void NetManager_AskBandwidth(NetworkClient* p, int32 nValue) {
    p->nBandwidth = nValue;
    char z[64];
    snprintf(z, sizeof(z), "NetManager_SetBandwidthFromRemote(%d)", nValue);
    if (netclock.pfRemoteEval)
        netclock.pfRemoteEval(p->nNetworkId, z);
    else
        NetworkCommand_RemoteEval(z, NETWORKCOMMAND_TO_ID, p->nNetworkId);
}

// Keeps three copies in step: the one here, the own record's, and the one in its statistics, which
// goes out with the next STAT. A server stores 0 whatever it is given. Before the own record
// exists, only the copy here is set.
void NetManager_SetLocalBandwidth(int32 nValue) {
    if (NetManager_IsServer()) {
        NetManager_Log("NetManager_SetLocalBandwidth: At server - setting to 0\n");
        nValue = 0;
    } else {
        NetManager_Logf("NetManager_SetLocalBandwidth: Changing from [%d] to [%d]\n", netclock.nLocalBandwidth, nValue);
    }
    netclock.nLocalBandwidth = nValue;
    NetworkClient* ptOwn = NetManager_FindClientById(NetManager_GetLocalId());
    if (ptOwn) ptOwn->nBandwidth = ptOwn->tStats.nBandwidth = nValue;
}

int32 NetManager_GetLocalBandwidth(void) { return netclock.nLocalBandwidth; }

// Changes the bandwidth by a signed percentage: +10 on 205 adds 21 and gives 226. The result is
// held within 1 to 1000, so a client at 0 is raised to 1.
void NetManager_ChangeLocalBandwidth(int32 nPercent) {
    int32 b = netclock.nLocalBandwidth;
    b += (int32)((float)nPercent * (float)b / 100.0f + 0.5f);
    NetManager_SetLocalBandwidth(b < 1 ? 1 : b > 1000 ? 1000 : b);
}

// A player already at or below nMin is skipped, because the clamp would otherwise raise him. With
// a factor of 0.9 and limits of 200 and 500, 1000 becomes 900 and then 500, 210 becomes 189 and
// then 200, and 200 is left alone.
void NetManager_ReduceBandwidth(NetworkClient* p, float vFactor, int32 nMin, int32 nMax) {
    if (p->nNetworkId == NetManager_GetLocalId() || p->nBandwidth <= nMin) return;
    int32 nNew = (int32)((float)p->nBandwidth * vFactor + 0.5f);
    nNew = nNew > nMax ? nMax : nNew < nMin ? nMin : nNew;
    NetManager_Logf("Reducing b for [%d] from %d to %d\n", p->nNetworkId, p->nBandwidth, nNew);
    NetManager_AskBandwidth(p, nNew);
}

void NetManager_ReduceBandwidths(float vFactor, int32 nMin, int32 nMax) {
    for (NetworkClient* p = NetManager_GetClient(); p; p = NetManager_GetNextClient(p))
        NetManager_ReduceBandwidth(p, vFactor, nMin, nMax);
}

// Unlike NetManager_ReduceBandwidths this scales nothing: players above nMax are asked to use
// exactly nMax, and the rest are not contacted.
void NetManager_CapBandwidths(int32 nMax) {
    for (NetworkClient* p = NetManager_GetClient(); p; p = NetManager_GetNextClient(p)) {
        if (p->nNetworkId == NetManager_GetLocalId() || p->nBandwidth <= nMax) continue;
        NetManager_Logf("Capping bandwidth for [%d] from %d to %d\n", p->nNetworkId, p->nBandwidth, nMax);
        NetManager_AskBandwidth(p, nMax);
    }
}

void NetManager_AddUpdatePass(int isChoked) {
    netclock.nUpdatePasses++;
    netclock.nChokedPasses += isChoked ? 1 : 0;
}

// Lowers traffic for two separate reasons: too many choked update passes, on a server, and failed
// sends, on either side. Both can apply in one call, and a player at 400 then goes to 360 and on
// to 324.
void NetManager_TrafficControl(void) {
    float vErrors = Network_GetSendErrorPercent(50);
    if (vErrors > 0.0f) NetManager_Logf("Network: Error send percent: %.1f\n", (double)vErrors);
    bool isErrors = vErrors >= 1.0f;
    if (NetManager_IsServer()) {
        // Under 100 passes the share is not judged. The comparison is strict and in whole numbers:
        // of 120 passes, 24 choked ones are exactly 20 percent and pass, while 25 bring a
        // reduction.
        if (netclock.nUpdatePasses >= 100 && netclock.nChokedPasses * 100 > netclock.nUpdatePasses * 20) {
            NetManager_Log("TrafficControl: > 20/100 choke. Reducing traffic\n");
            NetManager_ReduceBandwidths(0.9f, 100, 500);
        }
        // Cleared even when there were too few passes to judge, so the window is the time between
        // two calls.
        netclock.nUpdatePasses = netclock.nChokedPasses = 0;
    }
    if (!isErrors) return;
    if (NetManager_IsServer())
        NetManager_ReduceBandwidths(0.9f, 200, 500);
    else
        NetManager_ChangeLocalBandwidth(-10);
    NetManager_Log("TrafficControl: Changed net usage.\n");
}

// The fill percentage of nChoke: 80 percent of 10000 allows 8000. The share is held at 1 percent
// or more, so a fill setting of 0 does not bring the allowed rate to zero.
float NetManager_GetAllowedRate(void) {
    float vFill = (float)NetConfig_tSettings.nFillPercent / 100.0f;
    return (vFill < 0.01f ? 0.01f : vFill) * (float)NetConfig_tSettings.nChoke;
}

int NetManager_IsChoking(void) {
    return NetManager_IsServer() && Network_GetSendRate(500) > NetManager_GetAllowedRate();
}

/*
==============================================================================
BANDWIDTH COMMANDS
==============================================================================
*/
static double NetClock_SetBandwidthFromRemote(int32 nArgs, char** azArgs) {
    // This command is the receiving end of NetManager_AskBandwidth. It must come from a remote,
    // authorized caller and has no effect on a server, whose own bandwidth is held at 0.
    if (!NetworkCommand_IsRemote() || !NetworkCommand_IsAuthorized()) {
        NetworkCommand_SetResultText("RBw: Not remote or not auth.");
        return 0.0;
    }
    if (NetManager_IsServer()) {
        NetworkCommand_SetResultText("RBw: No effect on server");
        return 0.0;
    }
    // The count includes the command's own name, so 2 means one argument, found at index 1.
    if (nArgs != 2) {
        NetManager_Log("SetBandwidthFromRemoteCB: Invalid parameters\n");
        return 0.0;
    }
    // Text that is no number reads as 0, which passes the range check below as a bandwidth of 0.
    int32 b = atoi(azArgs[1]);
    if (b < 0 || b > 1000) {
        NetManager_Logf("SetBandwidthFromRemoteCB: Server requesting net usage set to bad value: %d\n", b);
        return 0.0;
    }
    NetManager_Logf("SetBandwidthFromRemoteCB: Server requesting bandwidth change to %d\n", b);
    NetManager_SetLocalBandwidth(b);
    return 1.0;
}

static double NetClock_RemoteBandwidth(int32 nArgs, char** azArgs) {
    if (!NetManager_IsServer() || NetworkCommand_IsRemote()) {
        NetworkCommand_SetResultText("Locally on server only");
        return 0.0;
    }
    if (nArgs != 3) {
        NetManager_Log("NetManager_RemoteBandwidthCB called with bad parameters\n");
        NetworkCommand_SetResultText("rbandwidth: Invalid parameters");
        return 0.0;
    }
    int32 nId = atoi(azArgs[1]), b = atoi(azArgs[2]);
    NetworkClient* p = NetManager_FindClientById(nId);
    // The server's own record is refused, since its bandwidth is not set by asking. The range is
    // the one the player's machine checks again on arrival.
    bool isGood = p && nId != NetManager_GetLocalId() && b >= 0 && b <= 1000;
    NetManager_Logf(isGood ? "NetManager_RemoteBandwidthCB called with good params [%d]: b=%d\n"
                           : "NetManager_RemoteBandwidthCB called with bad params [%d]: b=%d\n",
                    nId, b);
    char zResult[NETWORKCOMMAND_RESULT_SIZE + 16];
    if (isGood)
        snprintf(zResult, sizeof(zResult), "Asked [%d] to use bandwidth %d", nId, b);
    else
        snprintf(zResult, sizeof(zResult), "rbandwidth: No such player or bad value");
    NetworkCommand_SetResultText(zResult);
    if (isGood) NetManager_AskBandwidth(p, b);
    return isGood ? 1.0 : 0.0;
}

static double NetClock_ReduceBandwidth(int32 nArgs, char** azArgs) {
    if (!NetManager_IsServer() || NetworkCommand_IsRemote()) {
        NetworkCommand_SetResultText("Locally on server only");
        return 0.0;
    }
    // A missing argument becomes 0 and is turned away by the factor check below, as is 10, whose
    // factor is 1.
    int32 n = nArgs == 2 ? atoi(azArgs[1]) : 0;
    float vFactor = (float)n * 0.1f;
    if (vFactor <= 0.0f || vFactor >= 1.0f) {
        NetManager_Logf("NetManager_ReduceBandwidthCB got invalid argument:%d\n", n);
        NetworkCommand_SetResultText("breduce: 1 to 9 tenths");
        return 0.0;
    }
    NetManager_Logf("NetManager_ReduceBandwidths by factor %f. min=200, max=700\n", (double)vFactor);
    // With 5 tenths, a player at 600 goes to 300, one at 300 would get 150 and is held at 200, and
    // one at 200 or less is not asked.
    NetManager_ReduceBandwidths(vFactor, 200, 700);
    char zResult[NETWORKCOMMAND_RESULT_SIZE];
    snprintf(zResult, sizeof(zResult), "Bandwidths scaled by %d/10", n);
    NetworkCommand_SetResultText(zResult);
    return 1.0;
}

// The first entry is called by the text NetManager_AskBandwidth builds, so a new name has to be
// changed in both places. The other two refuse remote callers themselves.
static const NetworkCommandEntry netclock_atCommands[] = {
    {nullptr, "NetManager_SetBandwidthFromRemote", "[bandwidth]", "", NetClock_SetBandwidthFromRemote,
     NETWORKCOMMAND_FROM_SERVER},
    {"rbandwidth", nullptr, "[network id] [bandwidth]",
     "On the server, without 'sv': asks a player to use a bandwidth of 0 to 1000.", NetClock_RemoteBandwidth, 0},
    {"breduce", nullptr, "[tenths]",
     "On the server, without 'sv': scales every player's bandwidth by n/10 within 200..700.",
     NetClock_ReduceBandwidth, 0},
};

void NetManager_RegisterBandwidthCommands(void) {
    NetworkCommand_AddCommands(netclock_atCommands, (int32)Q_ARRAYSIZE(netclock_atCommands));
}

// Must be given the same table and count as the registration above.
void NetManager_UnregisterBandwidthCommands(void) {
    NetworkCommand_RemoveCommands(netclock_atCommands, (int32)Q_ARRAYSIZE(netclock_atCommands));
}
