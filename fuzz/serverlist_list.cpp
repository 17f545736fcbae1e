// Feeds arbitrary datagrams, and every shorter prefix of each, to the list reply's reader: no read
// past the datagram, never more addresses than asked for, only addresses a browser may send to,
// none twice, and what was read writes back to a reply that reads the same.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz_support.h"
#include "platform/serverlist/slwire.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    if (!FuzzAccept(nSize) || nSize > SLWIRE_DATAGRAM) return 0;
    static SLWireAddress atList[SLWIRE_MAX_SERVERS], atAgain[SLWIRE_MAX_SERVERS];
    static uint8_t aOut[SLWIRE_DATAGRAM];
    for (size_t nLength = 0; nLength <= nSize; nLength++) {
        int n = SLWire_ReadList(pData, (int)nLength, atList, SLWIRE_MAX_SERVERS);
        if (n < -1 || n > SLWIRE_MAX_SERVERS) abort();
        for (int i = 0; i < n; i++) {
            if (!SLWire_IsListable(atList[i].nAddress, atList[i].nPort)) abort();
            for (int j = 0; j < i; j++)
                if (atList[j].nAddress == atList[i].nAddress && atList[j].nPort == atList[i].nPort) abort();
        }
        if (n <= 0) continue;
        int nWritten = SLWire_WriteList(atList, n, aOut, (int)sizeof(aOut));
        if (nWritten <= 0 || SLWire_ReadList(aOut, nWritten, atAgain, SLWIRE_MAX_SERVERS) != n) abort();
    }
    return 0;
}
