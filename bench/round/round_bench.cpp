// A full server on 127.0.0.1: one dedicated server of the built content, two game clients (their
// window drawn offscreen) and thirty peers of our own, for a run of two minutes (or the seconds
// given). The peers speak the packets of docs/protocol.md from their own code: each joins, takes a
// team, spawns and then walks a circle, sending its entry at its bandwidth's rate (300: every
// 70 ms). Prints the server's CPU per second and per tick (30 ticks a second), the bytes each peer
// receives per second, and the rate at which each peer hears of each other player against the
// rate of its bandwidth (at most one near update per 70 ms); beside it the bare relay of
// bench/net (its figures as it prints them). With --openarena the same load against
// openarena-server and 32 UDP clients of our own (openarena_load.cpp).
//
//     round_bench [SECONDS] [--openarena | --openarena-only]
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "round/round_bench.h"

namespace {

/*
==============================================================================
THE PEERS' PACKETS (docs/protocol.md)
==============================================================================
*/
enum { CONNECT = 0, RESPONSE = 1, DATA = 2, GUARANTEED = 3, ACK = 4, INFO_REQUEST = 5, INFO = 6 };
const uint32_t kMagic = 0xDEADBEEF, kTrailer = 0xBADEABEE;
const int kSessionSize = 204;

uint32_t Code(const char* z) { return (uint32_t)z[0] << 24 | (uint32_t)z[1] << 16 | (uint32_t)z[2] << 8 | (uint32_t)z[3]; }
void Le32(std::vector<uint8_t>& a, size_t n, uint32_t v) {
    for (int i = 0; i < 4; i++) a[n + i] = (uint8_t)(v >> (8 * i));
}
void Be32(std::vector<uint8_t>& a, size_t n, uint32_t v) {
    for (int i = 0; i < 4; i++) a[n + i] = (uint8_t)(v >> (24 - 8 * i));
}
uint32_t GetLe32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }
uint32_t GetBe32(const uint8_t* p) { return (uint32_t)p[0] << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

std::vector<uint8_t> Frame(int nKind, uint32_t nSequence, const std::vector<uint8_t>& aPayload, uint32_t nDestination = 0) {
    std::vector<uint8_t> a(24 + aPayload.size());
    Be32(a, 0, kMagic), Le32(a, 4, nSequence), Le32(a, 8, nDestination);
    uint32_t nSum = 0;
    for (uint8_t n : aPayload) nSum += n;
    a[12] = (uint8_t)(nSum >> 8), a[13] = (uint8_t)nSum;
    a[14] = (uint8_t)(aPayload.size() >> 8), a[15] = (uint8_t)aPayload.size();
    a[16] = (uint8_t)nKind;
    std::copy(aPayload.begin(), aPayload.end(), a.begin() + 20);
    Be32(a, 20 + aPayload.size(), kTrailer);
    return a;
}

// A game message's body: its code and a zero time, then nSize - 8 bytes of fields.
std::vector<uint8_t> Body(const char* zCode, size_t nSize) {
    std::vector<uint8_t> a(nSize);
    Le32(a, 0, Code(zCode));
    return a;
}

struct Peer {
    int nSocket = -1;
    int32_t nId = -1;
    int nTeam = 0;
    uint32_t nOut = 1, nMessages = 0;
    std::map<uint32_t, std::vector<uint8_t>> tPending;
    std::set<uint32_t> tSeen;
    std::vector<uint8_t> aSession;
    bool isSpawned = false;
    double vSpawnedAt = 0.0;
    int64_t nBytes = 0;                  // received in the measured time, headers of IP and UDP included
    std::map<int, std::vector<double>> tHeard;  // when each other player's entry came, in the measured time
};

sockaddr_in tServer{};
bool isMeasuring = false;

void Send(Peer& p, const std::vector<uint8_t>& a) { sendto(p.nSocket, a.data(), a.size(), 0, (sockaddr*)&tServer, sizeof(tServer)); }

std::vector<uint8_t> Message(Peer& p, const std::vector<uint8_t>& aBody) {
    std::vector<uint8_t> a(8 + aBody.size());
    Le32(a, 0, (uint32_t)p.nId), Le32(a, 4, p.nMessages);
    std::copy(aBody.begin(), aBody.end(), a.begin() + 8);
    return a;
}
void Reliable(Peer& p, const std::vector<uint8_t>& aBody) {
    std::vector<uint8_t> a = Frame(GUARANTEED, p.nOut, Message(p, aBody));
    p.tPending[p.nOut++] = a;
    Send(p, a);
}
void Plain(Peer& p, const std::vector<uint8_t>& aBody) {
    p.nMessages++;
    Send(p, Frame(DATA, 0, Message(p, aBody)));
}

void OnMessage(Peer& p, const uint8_t* pBody, size_t nSize, double vNow) {
    if (nSize < 12) return;
    uint32_t nCode = GetLe32(pBody);
    if (nCode == Code("SPWN") && nSize >= 16 && (int32_t)GetLe32(pBody + 8) == p.nId && !p.isSpawned) {
        p.isSpawned = true;
        p.vSpawnedAt = vNow;
    }
    if (!isMeasuring) return;
    int nCount = pBody[8];
    if (nCode == Code("HNUP") && nSize == 16 + 32u * nCount)
        for (int i = 0; i < nCount; i++) p.tHeard[pBody[12 + 32 * i]].push_back(vNow);
    if (nCode == Code("ZNUP") && nSize >= 28 + 14u * nCount)
        for (int i = 0; i < nCount; i++) p.tHeard[pBody[24 + 14 * i]].push_back(vNow);
}

void Pump(Peer& p, double vNow) {
    uint8_t a[65536];
    for (;;) {
        ssize_t n = recv(p.nSocket, a, sizeof(a), MSG_DONTWAIT);
        if (n <= 0) return;
        if (isMeasuring) p.nBytes += n + 28;
        for (size_t at = 0; at + 24 <= (size_t)n;) {
            if (GetBe32(a + at) != kMagic) break;
            uint32_t nSequence = GetLe32(a + at + 4);
            size_t nLength = (size_t)a[at + 14] << 8 | a[at + 15];
            size_t nEnd = at + 20 + nLength;
            if (nEnd + 4 > (size_t)n || GetBe32(a + nEnd) != kTrailer) break;
            int nKind = a[at + 16];
            const uint8_t* pPayload = a + at + 20;
            if (nKind == INFO && nLength >= 2 + kSessionSize) p.aSession.assign(pPayload + 2, pPayload + 2 + kSessionSize);
            if (nKind == RESPONSE && nLength >= 12) p.nId = GetLe32(pPayload) == 0 ? (int32_t)GetLe32(pPayload + 8) : -2;
            if (nKind == ACK) p.tPending.erase(nSequence);
            if (nKind == GUARANTEED) {
                Send(p, Frame(ACK, nSequence, std::vector<uint8_t>(20), GetLe32(a + at + 8)));
                if (!p.tSeen.insert(nSequence).second) nKind = -1;  // had it already
            }
            if ((nKind == DATA || nKind == GUARANTEED) && nLength >= 16) OnMessage(p, pPayload + 8, nLength - 8, vNow);
            at = nEnd + 4;
        }
    }
}

std::vector<uint8_t> CreatePlayer(const Peer& p, const std::string& zName) {
    std::vector<uint8_t> a = Body("CRPL", 224);
    Le32(a, 8, (uint32_t)p.nId), Le32(a, 12, (uint32_t)-1), Le32(a, 24, (uint32_t)-1);
    for (int i = 0; i < 13; i++) Le32(a, 28 + 4 * i, (uint32_t)-1);
    float v = 1.0f;
    memcpy(&a[132], &v, 4);
    a[136] = 1, a[137] = 1;
    Le32(a, 140, 300);
    memcpy(&a[144], zName.c_str(), std::min<size_t>(zName.size(), 63));
    return a;
}

std::vector<uint8_t> Settings(const Peer& p, const std::string& zName) {
    std::vector<uint8_t> a = Body("SETT", 88);
    Le32(a, 8, (uint32_t)p.nId), Le32(a, 12, (uint32_t)p.nTeam), Le32(a, 16, 0), Le32(a, 20, 1);
    memcpy(&a[24], zName.c_str(), std::min<size_t>(zName.size(), 63));
    return a;
}

std::vector<uint8_t> Pair(const char* zCode, int32_t nFirst, int32_t nSecond) {
    std::vector<uint8_t> a = Body(zCode, 16);
    Le32(a, 8, (uint32_t)nFirst), Le32(a, 12, (uint32_t)nSecond);
    return a;
}

// The peer's own 32-byte entry at a position in hundredths of a metre.
std::vector<uint8_t> Update(const Peer& p, int32_t x, int32_t y) {
    std::vector<uint8_t> a = Body("HNUP", 16 + 32);
    a[8] = 1;
    uint8_t* e = &a[12];
    e[0] = (uint8_t)p.nId;
    std::vector<uint8_t> t(12);
    Le32(t, 0, (uint32_t)x), Le32(t, 4, (uint32_t)y), Le32(t, 8, 0);
    std::copy(t.begin(), t.end(), e + 4);
    e[16] = e[17] = e[18] = 127;
    e[20] = e[22] = 0xFF, e[21] = e[23] = 0x7F;
    e[24] = e[25] = 127, e[26] = e[27] = 255, e[28] = 1;
    return a;
}

// The spawn areas of the multiplayer map's first stage (level task ids, centres in metres).
const int kArea[2] = {310, 311};
const double kCentre[2][2] = {{0.0, -40.0}, {6.0, 8.0}};

// Where a peer walks once spawned: from its area's centre straight to a circle of 4 m round a point
// of its own, away from the spawn areas, at 10 m/s (the server refuses a jump), then round it at 2 m/s.
void Place(const Peer& p, int nIndex, double vSince, int32_t* px, int32_t* py) {
    const double vCx = -1500.0 + 1000.0 * (nIndex % 4), vCy = -2800.0 + 800.0 * (nIndex / 4 % 4);
    const double vFromX = kCentre[p.nTeam][0] * 100.0, vFromY = kCentre[p.nTeam][1] * 100.0;
    const double vToX = vCx + 400.0 * std::cos(nIndex), vToY = vCy + 400.0 * std::sin(nIndex);
    const double vWalk = std::hypot(vToX - vFromX, vToY - vFromY) / 1000.0;
    if (vSince < vWalk) {
        *px = (int32_t)(vFromX + (vToX - vFromX) * vSince / vWalk);
        *py = (int32_t)(vFromY + (vToY - vFromY) * vSince / vWalk);
        return;
    }
    *px = (int32_t)(vCx + 400.0 * std::cos(0.5 * (vSince - vWalk) + nIndex));
    *py = (int32_t)(vCy + 400.0 * std::sin(0.5 * (vSince - vWalk) + nIndex));
}

struct Figures {
    double vCpuPerSecondMs = 0, vBytesPerPeer = 0, vUpdatesPerOther = 0, vFastestInterval = 0;
    std::vector<double> avPeerInterval;  // each peer's median interval between updates of one other player
    int nJoined = 0, nSpawned = 0, nPairs = 0, nPairsTooFast = 0;
};

// The peers against the server at nPort for vSeconds of measuring, the server's CPU taken from nServer.
Figures RunPeers(int nPort, int nPeers, double vSeconds, pid_t nServer) {
    tServer.sin_family = AF_INET, tServer.sin_port = htons((uint16_t)nPort), tServer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::vector<Peer> atPeers(nPeers);
    Figures f;
    for (int i = 0; i < nPeers; i++) {
        Peer& p = atPeers[i];
        p.nSocket = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in t{};
        t.sin_family = AF_INET, t.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(p.nSocket, (sockaddr*)&t, sizeof(t));
        p.nTeam = i % 2;
        const std::string zName = "Peer" + std::to_string(i);
        for (int n = 0; n < 40 && p.aSession.empty(); n++) {
            Send(p, Frame(INFO_REQUEST, 0, {}));
            usleep(100000);
            Pump(p, RoundBench_NowS());
        }
        if (p.aSession.empty()) continue;
        std::vector<uint8_t> aConnect(20);
        std::copy(p.aSession.begin() + 76, p.aSession.begin() + 80, aConnect.begin());
        for (int n = 0; n < 40 && p.nId == -1; n++) {
            Send(p, Frame(CONNECT, 0, aConnect));
            usleep(100000);
            Pump(p, RoundBench_NowS());
        }
        if (p.nId < 0) continue;
        f.nJoined++;
        Reliable(p, CreatePlayer(p, zName));
        Reliable(p, Settings(p, zName));
    }
    // Spawning, then walking at the bandwidth's rate; a peer whose area had no free point asks again.
    const double vStart = RoundBench_NowS(), vMeasureFrom = vStart + 10.0, vEnd = vMeasureFrom + vSeconds;
    double vNextMove = vStart, vNextAsk = vStart + 0.5, vNextResend = vStart, vCpuFrom = -1.0;
    while (RoundBench_NowS() < vEnd) {
        double vNow = RoundBench_NowS();
        if (!isMeasuring && vNow >= vMeasureFrom) {
            isMeasuring = true;
            vCpuFrom = RoundBench_CpuSecondsOf(nServer);
        }
        for (Peer& p : atPeers)
            if (p.nSocket >= 0) Pump(p, vNow);
        if (vNow >= vNextResend) {
            for (Peer& p : atPeers)
                for (auto& [n, a] : p.tPending) Send(p, a);
            vNextResend = vNow + 0.2;
        }
        if (vNow >= vNextAsk) {
            for (Peer& p : atPeers)
                if (p.nId > 0 && !p.isSpawned) Reliable(p, Pair("RQSW", p.nId, kArea[p.nTeam]));
            vNextAsk = vNow + 1.0;
        }
        if (vNow >= vNextMove) {
            for (int i = 0; i < nPeers; i++) {
                Peer& p = atPeers[i];
                if (p.nId <= 0) continue;
                int32_t x = (int32_t)(kCentre[p.nTeam][0] * 100), y = (int32_t)(kCentre[p.nTeam][1] * 100);
                if (p.isSpawned) Place(p, i, vNow - p.vSpawnedAt, &x, &y);
                Plain(p, Update(p, x, y));
            }
            vNextMove += 0.070;
        }
        usleep(2000);
    }
    double vCpuTo = RoundBench_CpuSecondsOf(nServer);
    f.vCpuPerSecondMs = vCpuFrom >= 0 && vCpuTo >= 0 ? (vCpuTo - vCpuFrom) * 1000.0 / vSeconds : -1.0;
    double vBytes = 0, vUpdates = 0, vFastest = 1e9;
    for (Peer& p : atPeers) {
        if (p.nId <= 0) continue;
        f.nSpawned += p.isSpawned;
        vBytes += (double)p.nBytes / vSeconds;
        std::vector<double> avOwn;
        for (auto& [nOther, av] : p.tHeard) {
            if (nOther == p.nId || av.size() < 2) continue;
            f.nPairs++;
            vUpdates += (double)av.size() / vSeconds;
            // The median interval between updates of one other player: below 70 ms is faster
            // than the bandwidth's near rate allows (a little slack for the server's 30 Hz tick).
            std::vector<double> avGap;
            for (size_t i = 1; i < av.size(); i++) avGap.push_back(av[i] - av[i - 1]);
            std::sort(avGap.begin(), avGap.end());
            double vMedian = avGap[avGap.size() / 2];
            vFastest = std::min(vFastest, vMedian);
            avOwn.push_back(vMedian);
            if (vMedian < 0.070 - 0.005) f.nPairsTooFast++;
        }
        if (!avOwn.empty()) {
            std::sort(avOwn.begin(), avOwn.end());
            f.avPeerInterval.push_back(avOwn[avOwn.size() / 2]);
        }
        Reliable(p, Pair("DEPL", p.nId, 1));
    }
    usleep(300000);
    for (Peer& p : atPeers)
        if (p.nSocket >= 0) close(p.nSocket);
    f.vBytesPerPeer = f.nJoined ? vBytes / f.nJoined : 0;
    f.vUpdatesPerOther = f.nPairs ? vUpdates / f.nPairs : 0;
    f.vFastestInterval = f.nPairs ? vFastest : 0;
    return f;
}

void PutContent(const std::string& zFolder) {
    std::string z = "mkdir -p " + zFolder + " && cp -r " ZUL_GAME_CONTENT "/. " ZUL_LEVEL_CONTENT "/. " + zFolder;
    if (system(z.c_str()) != 0) fprintf(stderr, "round_bench: could not copy the content to %s\n", zFolder.c_str());
}

void Append(const std::string& zPath, const std::string& zText) { std::ofstream(zPath, std::ios::binary | std::ios::app) << zText; }

// What a game client received, from the counters its log prints as it leaves ("[HNUP] count= n,
// #bytes= m" of its RECEIVE table), over the seconds it played.
void PrintClientIntake(const std::string& zLog, const char* zName, double vSeconds) {
    const std::string z = RoundBench_ReadFile(zLog);
    size_t at = z.rfind("-----RECEIVE-----");
    if (at == std::string::npos || vSeconds <= 0) {
        printf("  game client %s: no receive counters in its log\n", zName);
        return;
    }
    long nUpdates = 0, nBytes = 0;
    std::istringstream t(z.substr(at));
    for (std::string zLine; std::getline(t, zLine) && zLine.find("MESSAGES") == std::string::npos;) {
        char zCode[5] = {};
        long nCount = 0, nSize = 0;
        size_t n = zLine.find("] [");
        if (n == std::string::npos || sscanf(zLine.c_str() + n + 3, "%4[A-Z]] count=%ld, #bytes=%ld", zCode, &nCount, &nSize) != 3) continue;
        nBytes += nSize;
        if (strcmp(zCode, "HNUP") == 0 || strcmp(zCode, "ZNUP") == 0) nUpdates += nCount;
    }
    printf("  game client %s: %.1f update messages and %.0f bytes of messages a second over its %.0f s\n", zName, nUpdates / vSeconds,
           nBytes / vSeconds, vSeconds);
}

// Ours: the dedicated server, two game clients and the peers.
void RunOurs(double vSeconds) {
    char zTemplate[] = "/tmp/roundbenchXXXXXX";
    if (!mkdtemp(zTemplate)) return;
    const std::string zDir = zTemplate;
    const int nPort = RoundBench_FreeUdpPort();
    PutContent(zDir + "/server");
    Append(zDir + "/server/networkconfig.cfg", "lo warmup 0\r\nlo maxplayers 32\r\nlo autokick 0\r\nlo choke 125\r\n");
    pid_t nServer = RoundBench_StartIn(zDir + "/server", {ZUL2_PROGRAM, "ServerDedicated", "Port" + std::to_string(nPort)});
    std::vector<pid_t> anClients;
    const double vClientsFrom = RoundBench_NowS();
    if (!RoundBench_WaitForText(zDir + "/server/Multiplayer.log", "GameStarted true", 90)) {
        printf("ours: the server did not start\n");
    } else {
        for (const char* zName : {"Anna", "Bert"}) {
            const std::string zFolder = zDir + "/" + zName;
            PutContent(zFolder);
            Append(zFolder + "/networkconfig.cfg", "lo clport " + std::to_string(RoundBench_FreeUdpPort()) + "\r\n");
            anClients.push_back(RoundBench_StartIn(zFolder, {ZUL2_PROGRAM, "IP127.0.0.1", "Port" + std::to_string(nPort), std::string("Player") + zName,
                                                  "Window", "quiet"},
                                        {{"SDL_VIDEODRIVER", "offscreen"}, {"SDL_AUDIODRIVER", "dummy"}, {"XDG_RUNTIME_DIR", zFolder}}));
            if (!RoundBench_WaitForText(zFolder + "/Multiplayer.log", "has been created", 60)) printf("ours: client %s did not join\n", zName);
        }
        const double vCpuIdle0 = RoundBench_CpuSecondsOf(nServer);
        usleep(3000000);
        const double vIdle = (RoundBench_CpuSecondsOf(nServer) - vCpuIdle0) * 1000.0 / 3.0;
        Figures f = RunPeers(nPort, 30, vSeconds, nServer);
        printf("ours (zul2 dedicated server, 2 game clients + %d of 30 peers joined, %d spawned, %.0f s):\n", f.nJoined, f.nSpawned, vSeconds);
        printf("  server CPU %.1f ms per second, %.3f ms per tick (30 ticks a second), %.2f ms per second per player; "
               "with the 2 clients alone %.1f ms per second\n",
               f.vCpuPerSecondMs, f.vCpuPerSecondMs / 30.0, f.vCpuPerSecondMs / (f.nJoined + 2), vIdle);
        printf("  bytes per peer per second received: %.0f (IP and UDP headers included)\n", f.vBytesPerPeer);
        printf("  updates of one other player heard per second: %.1f on average over %d pairs; fastest median interval "
               "%.1f ms against the bandwidth's 70 ms; %d pairs faster than the rate\n",
               f.vUpdatesPerOther, f.nPairs, f.vFastestInterval * 1000.0, f.nPairsTooFast);
        std::sort(f.avPeerInterval.begin(), f.avPeerInterval.end());
        if (!f.avPeerInterval.empty())
            printf("  each peer's median interval between updates of another: min %.1f, median %.1f, max %.1f ms "
                   "(the bandwidth's near rate 70 ms, far rate 800 ms)\n",
                   f.avPeerInterval.front() * 1000.0, f.avPeerInterval[f.avPeerInterval.size() / 2] * 1000.0,
                   f.avPeerInterval.back() * 1000.0);
    }
    const double vClientsUntil = RoundBench_NowS();
    for (pid_t n : anClients) RoundBench_Stop(n);
    for (const char* zName : {"Anna", "Bert"}) PrintClientIntake(zDir + "/" + zName + "/Multiplayer.log", zName, vClientsUntil - vClientsFrom);
    RoundBench_Stop(nServer);
    if (getenv("ROUND_BENCH_KEEP")) printf("  the run's folders are kept in %s\n", zDir.c_str());
    else if (system(("rm -rf " + zDir).c_str()) != 0) fprintf(stderr, "round_bench: %s left behind\n", zDir.c_str());
}

// The bare relay of bench/net, its own lines.
void RunRelay() {
#ifdef NET_BENCH_PROGRAM
    FILE* pt = popen(NET_BENCH_PROGRAM " 2>/dev/null", "r");
    if (!pt) return;
    char z[512];
    while (fgets(z, sizeof(z), pt))
        if (strncmp(z, "relay", 5) == 0 || strncmp(z, "server updates", 14) == 0) printf("  bench/net %s", z);
    pclose(pt);
#else
    printf("  bench/net was not built: no relay beside it\n");
#endif
}

}  // namespace

int main(int argc, char** argv) {
    double vSeconds = 120.0;
    bool isOpenArena = false, isOursToo = true;
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--openarena") == 0) isOpenArena = true;
        else if (strcmp(argv[i], "--openarena-only") == 0) isOpenArena = true, isOursToo = false;
        else if (atof(argv[i]) > 0) vSeconds = atof(argv[i]);
    }
    signal(SIGPIPE, SIG_IGN);
    setvbuf(stdout, nullptr, _IOLBF, 0);  // each figure as it comes
    if (isOursToo) {
        RunOurs(vSeconds);
        printf("the bare relay beside it:\n");
        RunRelay();
    }
    if (isOpenArena) RunOpenArena(vSeconds);
    return 0;
}
