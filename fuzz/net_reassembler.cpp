// Feeds arbitrary datagrams to the transport's reassembler: the input is cut into datagrams at
// the positions its first bytes choose, from two senders in turn. No packet may be read or written
// past its buffer, and every packet handed on must be whole: its trailer right after its payload
// and its checksum right.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz_support.h"
#include "net/netpacket.h"

static NetworkReassembler fuzz_tAsm;

static void CheckPacket(void*, const NetworkPacket* ptPacket) {
    if (ptPacket->nLength > NETWORKPACKET_MAX_PAYLOAD) abort();
    if (NetworkPacket_Checksum(ptPacket->pPayload, ptPacket->nLength) != ptPacket->nChecksum) abort();
    const uint8* pTrailer = ptPacket->pPayload + ptPacket->nLength;
    if (pTrailer[0] != 0xBA || pTrailer[1] != 0xDE || pTrailer[2] != 0xAB || pTrailer[3] != 0xEE) abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    if (!FuzzAccept(nSize) || nSize < 2) return 0;
    NetworkReassembler_Reset(&fuzz_tAsm);
    uint8 nCut = pData[0] | 1;
    uint8 nSenders = (uint8)(pData[1] & 1) + 1;
    pData += 2;
    nSize -= 2;
    for (size_t nAt = 0, nTurn = 0; nAt < nSize; nTurn++) {
        size_t nLength = nSize - nAt < (size_t)nCut * 64 ? nSize - nAt : (size_t)nCut * 64;
        NetworkReassembler_Feed(&fuzz_tAsm, 1 + nTurn % nSenders, pData + nAt, (int32)nLength, CheckPacket, nullptr);
        nAt += nLength;
    }
    return 0;
}
