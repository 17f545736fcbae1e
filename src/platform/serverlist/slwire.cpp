// Readers and writers of the server-list wire (see slwire.h): the status answers, heartbeats and
// list replies that come from outside. Every length is checked against the bytes there; values are
// cut to their fields, so nothing read here can grow past the sizes in the header.
#include "platform/serverlist/slwire.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "platform/sockets/sockets.h"

// Copies bytes [nFrom, nTo) into a field of nSize, cut, control bytes as '?'.
static void SLWire_CopyField(const uint8_t* pData, int nFrom, int nTo, char* zOut, int nSize) {
    int n = 0;
    // One byte is kept for the ending zero, so a key holds at most 31 characters. Bytes from 128
    // up pass unchanged.
    for (int i = nFrom; i < nTo && n < nSize - 1; i++) zOut[n++] = pData[i] < 32 ? '?' : (char)pData[i];
    zOut[n] = 0;
}

int SLWire_ReadPairs(const uint8_t* pData, int nLength, SLWirePair* atOut, int nMax, int* pisFinal) {
    if (pisFinal) *pisFinal = 0;
    if (!pData || nLength < 1 || pData[0] != '\\') return -1;
    int nCount = 0;
    int i = 1;
    // Each round takes one key and its value. For "\a\1\final\" the key runs from 1 to 2, the
    // value from 3 to 4, and i becomes 5, where "final" stops the loop.
    while (i < nLength) {
        int nKeyEnd = i;
        while (nKeyEnd < nLength && pData[nKeyEnd] != '\\') nKeyEnd++;
        if (nKeyEnd == i && nKeyEnd >= nLength) break;
        char zKey[SLWIRE_KEY_SIZE];
        SLWire_CopyField(pData, i, nKeyEnd, zKey, (int)sizeof(zKey));
        // Case counts here, unlike in SLWire_Find.
        if (strcmp(zKey, "final") == 0) {
            if (pisFinal) *pisFinal = 1;
            break;
        }
        // A key at the very end of the data has no value and is stored with an empty one.
        int nValueStart = nKeyEnd < nLength ? nKeyEnd + 1 : nLength;
        int nValueEnd = nValueStart;
        while (nValueEnd < nLength && pData[nValueEnd] != '\\') nValueEnd++;
        // Pairs past nMax are still walked over, so a later "final" is noticed.
        if (nCount < nMax && atOut) {
            memcpy(atOut[nCount].zKey, zKey, sizeof(zKey));
            SLWire_CopyField(pData, nValueStart, nValueEnd, atOut[nCount].zValue, SLWIRE_VALUE_SIZE);
            nCount++;
        }
        i = nValueEnd + 1;
    }
    return nCount;
}

const char* SLWire_Find(const SLWirePair* atPairs, int nCount, const char* zKey) {
    // The first match wins when a key is repeated.
    for (int i = 0; i < nCount; i++)
        if (strcasecmp(atPairs[i].zKey, zKey) == 0) return atPairs[i].zValue;
    return nullptr;
}

const char* SLWire_ReadQuery(const uint8_t* pData, int nLength) {
    static const char* const azQueries[] = {"status", "basic", "info", "rules", "players"};
    if (!pData || nLength < 3 || pData[0] != '\\') return nullptr;
    for (const char* z : azQueries) {
        // The result is one of the constant words, not a pointer into the datagram, so it outlives
        // the buffer.
        int n = (int)strlen(z);
        // The word between the first two backslashes; anything after it (a query id) is ignored.
        if (nLength >= n + 2 && memcmp(pData + 1, z, (size_t)n) == 0 && pData[n + 1] == '\\') return z;
    }
    return nullptr;
}

static const char slwire_zListHead[] = "\\list\\";
static const char slwire_zFinal[] = "\\final\\";
// Lengths without the ending zero of the strings; an entry is 4 address bytes and 2 port bytes.
enum { SLWIRE_HEAD = 6, SLWIRE_TAIL = 7, SLWIRE_ENTRY = 6 };

int SLWire_WriteList(const SLWireAddress* atServers, int nCount, uint8_t* pOut, int nSize) {
    if (nCount < 0 || nCount > SLWIRE_MAX_SERVERS) return 0;
    // Two servers need 6 + 2 + 12 + 7 = 27 bytes; the full 1000 need 6015, which fits
    // SLWIRE_DATAGRAM. Nothing is written when the buffer is too small.
    int nNeed = SLWIRE_HEAD + 2 + nCount * SLWIRE_ENTRY + SLWIRE_TAIL;
    if (nNeed > nSize) return 0;
    memcpy(pOut, slwire_zListHead, SLWIRE_HEAD);
    uint8_t* p = pOut + SLWIRE_HEAD;
    *p++ = (uint8_t)(nCount & 0xFF);
    *p++ = (uint8_t)(nCount >> 8);
    for (int i = 0; i < nCount; i++) {
        memcpy(p, &atServers[i].nAddress, 4);  // already in network order
        p[4] = (uint8_t)(atServers[i].nPort >> 8);
        p[5] = (uint8_t)(atServers[i].nPort & 0xFF);
        p += SLWIRE_ENTRY;
    }
    memcpy(p, slwire_zFinal, SLWIRE_TAIL);
    return nNeed;
}

int SLWire_ReadList(const uint8_t* pData, int nLength, SLWireAddress* atOut, int nMax) {
    // An empty list is the shortest reply, 15 bytes; from here on the count bytes can be read.
    if (!pData || nLength < SLWIRE_HEAD + 2 + SLWIRE_TAIL) return -1;
    if (memcmp(pData, slwire_zListHead, SLWIRE_HEAD) != 0) return -1;
    // Low byte first: E8 03 is 1000.
    int nCount = pData[SLWIRE_HEAD] | (pData[SLWIRE_HEAD + 1] << 8);
    if (nCount > SLWIRE_MAX_SERVERS) return -1;
    // The length must match the count exactly, which also keeps the entries and the tail compared
    // below inside the data.
    if (nLength != SLWIRE_HEAD + 2 + nCount * SLWIRE_ENTRY + SLWIRE_TAIL) return -1;
    const uint8_t* p = pData + SLWIRE_HEAD + 2;
    if (memcmp(p + nCount * SLWIRE_ENTRY, slwire_zFinal, SLWIRE_TAIL) != 0) return -1;
    int nOut = 0;
    // The step of p stands in the loop header so that the continue below still moves to the next
    // entry.
    for (int i = 0; i < nCount && nOut < nMax; i++, p += SLWIRE_ENTRY) {
        SLWireAddress t;
        memcpy(&t.nAddress, p, 4);
        t.nPort = (uint16_t)((p[4] << 8) | p[5]);
        if (!SLWire_IsListable(t.nAddress, t.nPort)) continue;
        bool isSeen = false;  // one entry per endpoint: a repeated one would be asked twice
        for (int j = 0; j < nOut && !isSeen; j++)
            isSeen = atOut[j].nAddress == t.nAddress && atOut[j].nPort == t.nPort;
        if (!isSeen) atOut[nOut++] = t;
    }
    return nOut;
}

bool SLWire_IsListable(uint32_t nAddress, uint16_t nPort) {
    // In host order the first octet is the top byte, whatever the machine. Loopback and private
    // addresses pass the tests below.
    uint32_t nHost = ntohl_ws(nAddress);
    if (nPort == 0) return false;
    if ((nHost >> 24) == 0) return false;           // "this network"
    if ((nHost >> 28) >= 0xE) return false;         // multicast, reserved and broadcast
    return true;
}

bool SLWire_ParseEndpoint(const char* zText, uint16_t nDefaultPort, SLWireAddress* ptOut) {
    if (!zText || !zText[0]) return false;
    char zHost[256];
    snprintf(zHost, sizeof(zHost), "%s", zText);
    // Kept as a long until the range check, so that 70000 is refused instead of wrapping to a
    // valid port.
    long nPort = nDefaultPort;
    if (char* pColon = strrchr(zHost, ':')) {
        *pColon = 0;
        char* pEnd = nullptr;
        nPort = strtol(pColon + 1, &pEnd, 10);
        // Refuses "host:" and "host:80x"; the whole rest must be a number.
        if (pEnd == pColon + 1 || *pEnd) return false;
    }
    if (nPort < 1 || nPort > 65535 || !zHost[0]) return false;
    uint32_t nAddress = inet_addr_ws(zHost);
    if (nAddress == 0xFFFFFFFFu && strcmp(zHost, "255.255.255.255") != 0) {
        if (Sock_ResolveHost(zHost, &nAddress, 1) < 1) return false;
    }
    ptOut->nAddress = nAddress;
    ptOut->nPort = (uint16_t)nPort;
    return true;
}
