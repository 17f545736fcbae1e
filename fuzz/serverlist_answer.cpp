// Feeds arbitrary datagrams, and every shorter prefix of each, to the readers of what reaches a
// server or a browser as text: status answers, heartbeats and status queries. No read may pass
// the datagram's end, and every key and value read must end inside its field.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz_support.h"
#include "platform/serverlist/slwire.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    if (!FuzzAccept(nSize) || nSize > SLWIRE_DATAGRAM) return 0;
    static SLWirePair atPairs[SLWIRE_MAX_PAIRS];
    for (size_t nLength = 0; nLength <= nSize; nLength++) {
        int isFinal = 0;
        int n = SLWire_ReadPairs(pData, (int)nLength, atPairs, SLWIRE_MAX_PAIRS, &isFinal);
        if (n < -1 || n > SLWIRE_MAX_PAIRS) abort();
        for (int i = 0; i < n; i++)
            if (!memchr(atPairs[i].zKey, 0, SLWIRE_KEY_SIZE) || !memchr(atPairs[i].zValue, 0, SLWIRE_VALUE_SIZE)) abort();
        if (n > 0) SLWire_Find(atPairs, n, "hostname");
        SLWire_ReadQuery(pData, (int)nLength);
    }
    return 0;
}
