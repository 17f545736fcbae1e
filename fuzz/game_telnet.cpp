// Feeds arbitrary bytes from a telnet client to the server's line reader: negotiation commands,
// sub-negotiations, backspaces and long lines, cut into receives at arbitrary places. Nothing may
// read or write past a buffer, and the reader must end when the bytes do.
#include <cstdint>
#include <cstring>

#include "app/telnet.h"

struct FuzzInput {
    const uint8_t* pData;
    size_t nSize;
    size_t nAt;
    size_t nSent;
};

static int FuzzReceive(void* pxUser, void* pxBuffer, int32 nSize, int32) {
    FuzzInput* pt = static_cast<FuzzInput*>(pxUser);
    if (pt->nAt >= pt->nSize) return 0;
    // The first byte of each receive says how many follow (1 to 256), so packets split anywhere.
    size_t nWant = (size_t)pt->pData[pt->nAt++] + 1;
    size_t nLeft = pt->nSize - pt->nAt;
    size_t n = nWant < nLeft ? nWant : nLeft;
    if (n > (size_t)nSize) n = (size_t)nSize;
    if (n == 0) return 0;
    memcpy(pxBuffer, pt->pData + pt->nAt, n);
    pt->nAt += n;
    return (int)n;
}

static int FuzzSend(void* pxUser, const void*, int32 nSize) {
    static_cast<FuzzInput*>(pxUser)->nSent += (size_t)nSize;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    static TelnetLink tLink;
    FuzzInput tInput = {pData, nSize, 0, 0};
    TelnetLink_Init(&tLink);
    tLink.pxUser = &tInput;
    tLink.pfReceive = FuzzReceive;
    tLink.pfSend = FuzzSend;
    char zLine[TELNET_BUFFER_SIZE];
    int isHidden = 0;
    while (Telnet_ReadLine(&tLink, ">", zLine, (int32)sizeof(zLine), isHidden)) {
        if (strlen(zLine) >= sizeof(zLine)) __builtin_trap();
        isHidden = !isHidden;
    }
    return 0;
}
