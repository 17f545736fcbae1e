// The transport's server-side admission lists: the load queue (hosts that asked to join and are
// loading the map, kept until they connect or time out) and the ban list (addresses refused at the
// door, module-wide and in memory only). Main thread only, like the rest of the transport.
#include <cstdio>
#include <vector>

#include "app/timer.h"
#include "net/netlog.h"
#include "net/network.h"

static std::vector<uint32> network_tBans;  // four address bytes, first byte lowest

/*
==============================================================================
LOAD QUEUE
==============================================================================
*/
void Network_AddToLoadQueue(NetworkContext* ptContext, const SOCKADDR_IN* ptAddress) {
    char zAddress[32];
    Network_FormatAddress(ptAddress, sizeof(zAddress), zAddress);
    NetManager_Logf("Network_AddToLoadQueue: [%s]\n", zAddress);
    // One entry per socket address (address and port): two players behind one address (one
    // router, one machine) are two hosts that load. The places are bounded all the same: a host
    // is only added while players and loading hosts leave room (Network_ServerInfoRequest).
    for (NetworkLoadEntry& t : ptContext->tLoad) {
        if (Network_SameAddress(&t.tAddress, ptAddress)) {
            t.nTime = Timer_GetTime();
            return;
        }
    }
    ptContext->tLoad.push_back(NetworkLoadEntry{*ptAddress, Timer_GetTime()});
}

void Network_RemoveFromLoadQueue(NetworkContext* ptContext, const SOCKADDR_IN* ptAddress) {
    for (size_t i = 0; i < ptContext->tLoad.size(); i++) {
        if (!Network_SameAddress(&ptContext->tLoad[i].tAddress, ptAddress)) continue;
        ptContext->tLoad.erase(ptContext->tLoad.begin() + (ptrdiff_t)i);
        NetManager_Log("Network_RemoveFromLoadQueue: Socket removed from load queue\n");
        return;
    }
    NetManager_Log("Network_RemoveFromLoadQueue: Socket not found in load queue\n");
}

int Network_CheckLoadQueueTimeOut(NetworkContext* ptContext, int64 nTimeOut) {
    int64 nNow = Timer_GetTime();
    for (size_t i = 0; i < ptContext->tLoad.size(); i++) {
        if (ptContext->tLoad[i].nTime + nTimeOut >= nNow) continue;
        char zAddress[32];
        Network_FormatAddress(&ptContext->tLoad[i].tAddress, sizeof(zAddress), zAddress);
        NetManager_Logf("Network: Loading host timed out: [%s]\n", zAddress);
        ptContext->tLoad.erase(ptContext->tLoad.begin() + (ptrdiff_t)i);
        return 1;
    }
    return 0;
}

/*
==============================================================================
BANS
==============================================================================
*/
static uint32 Network_BanWord(const uint8 a[4]) {
    return (uint32)a[0] | ((uint32)a[1] << 8) | ((uint32)a[2] << 16) | ((uint32)a[3] << 24);
}

int Network_AddToBannedList(const uint8 aAddress[4]) {
    if (Network_IsBanned(aAddress)) {
        NetManager_Log("Network_AddToBannedList: IP already banned\n");
        return 0;
    }
    network_tBans.push_back(Network_BanWord(aAddress));
    return 1;
}

int Network_IsBanned(const uint8 aAddress[4]) {
    for (uint32 n : network_tBans)
        if (n == Network_BanWord(aAddress)) return 1;
    return 0;
}

int Network_BanPlayer(NetworkContext* ptContext, int32 nId) {
    const SOCKADDR_IN* ptAddress = Network_GetAddressOfId(ptContext, nId);
    if (!ptAddress) {
        NetManager_Logf("Network_BanPlayer: No item for player[%d]\n", nId);
        return 0;
    }
    const uint8* p = (const uint8*)&ptAddress->sin_addr;
    NetManager_Logf("Network_BanPlayer: banning player at ip=%u.%u.%u.%u\n", p[0], p[1], p[2], p[3]);
    return Network_AddToBannedList(p);
}

int Network_Unban(int32 nIndex) {
    if (nIndex < 0 || (size_t)nIndex >= network_tBans.size()) {
        NetManager_Logf("Network: Entry [%d] not in ban list\n", nIndex);
        return 0;
    }
    uint32 n = network_tBans[(size_t)nIndex];
    NetManager_Logf("Removing ban on [%d]: %u.%u.%u.%u\n", nIndex, n & 0xFF, (n >> 8) & 0xFF, (n >> 16) & 0xFF,
                    n >> 24);
    network_tBans.erase(network_tBans.begin() + nIndex);
    return 1;
}

void Network_ListBans(void) {
    for (size_t i = 0; i < network_tBans.size(); i++) {
        uint32 n = network_tBans[i];
        NetManager_Logf("[%d]: %u.%u.%u.%u\n", (int32)i, n & 0xFF, (n >> 8) & 0xFF, (n >> 16) & 0xFF, n >> 24);
    }
}

int32 Network_GetBanCount(void) { return (int32)network_tBans.size(); }

const uint8* Network_GetBan(int32 nIndex) {
    static uint8 s_aBytes[4];
    if (nIndex < 0 || (size_t)nIndex >= network_tBans.size()) return nullptr;
    uint32 n = network_tBans[(size_t)nIndex];
    for (int i = 0; i < 4; i++) s_aBytes[i] = (uint8)(n >> (8 * i));
    return s_aBytes;
}

void Network_FreeBanList(void) { network_tBans.clear(); }
