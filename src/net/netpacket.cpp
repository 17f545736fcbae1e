// Framing and reassembly of transport packets (see netpacket.h). Fields are written and read byte by
// byte in their stated order, never through a struct laid over the buffer.
#include "net/netpacket.h"

#include <cstring>

#include "base/bytes.h"

uint16 NetworkPacket_Checksum(const uint8* pData, int32 nLength) {
    uint32 nSum = 0;
    for (int32 i = 0; i < nLength; i++) nSum += pData[i];
    return (uint16)nSum;
}

int32 NetworkPacket_Write(uint8* pOut, int32 nSize, uint8 eKind, uint32 nSequence, uint32 nDestination,
                          const uint8* pPayload, int32 nLength) {
    if (nLength < 0 || nLength > NETWORKPACKET_MAX_PAYLOAD || nSize < nLength + NETWORKPACKET_OVERHEAD) return 0;
    uint16 nChecksum = NetworkPacket_Checksum(pPayload, nLength);
    Bytes_PutBE32(pOut, NETWORKPACKET_MAGIC);
    Bytes_Put32(pOut + 4, nSequence);
    Bytes_Put32(pOut + 8, nDestination);
    Bytes_PutBE16(pOut + 12, nChecksum);
    Bytes_PutBE16(pOut + 14, (uint32)nLength);
    pOut[16] = eKind;
    pOut[17] = pOut[18] = pOut[19] = 0;
    if (nLength) memcpy(pOut + NETWORKPACKET_HEADER, pPayload, (size_t)nLength);
    Bytes_PutBE32(pOut + NETWORKPACKET_HEADER + nLength, NETWORKPACKET_TRAILER);
    return nLength + NETWORKPACKET_OVERHEAD;
}

void NetworkPacket_SetSequence(uint8* pPacket, uint32 nSequence, uint32 nDestination) {
    Bytes_Put32(pPacket + 4, nSequence);
    Bytes_Put32(pPacket + 8, nDestination);
}

void NetworkReassembler_Reset(NetworkReassembler* ptAsm) {
    ptAsm->nStart = ptAsm->nEnd = 0;
    ptAsm->nTag = 0;
}

// Takes every whole packet from the bytes held. Leaves at most one unfinished packet (or the last
// three bytes, which may begin a magic) and always fewer bytes than the buffer holds, so the next
// append has room.
static int32 NetworkReassembler_Scan(NetworkReassembler* ptAsm, NetworkPacketFunc pfPacket, void* pxUser) {
    int32 nPackets = 0;
    for (;;) {
        const uint8* p = ptAsm->aBuffer;
        int32 i = ptAsm->nStart;
        while (i + 4 <= ptAsm->nEnd && Bytes_GetBE32(p + i) != NETWORKPACKET_MAGIC) i++;
        if (i + 4 > ptAsm->nEnd) {
            ptAsm->nStart = ptAsm->nEnd - 3 > ptAsm->nStart ? ptAsm->nEnd - 3 : ptAsm->nStart;
            return nPackets;
        }
        ptAsm->nStart = i;
        int32 nHeld = ptAsm->nEnd - i;
        if (nHeld < NETWORKPACKET_HEADER) return nPackets;
        int32 nLength = Bytes_GetBE16(p + i + 14);
        int32 nTotal = nLength + NETWORKPACKET_OVERHEAD;
        if (nLength > NETWORKPACKET_MAX_PAYLOAD) {
            ptAsm->nDropped++;
            ptAsm->nStart = i + 1;
            continue;
        }
        if (nHeld < nTotal) return nPackets;
        const uint8* pPayload = p + i + NETWORKPACKET_HEADER;
        uint16 nChecksum = Bytes_GetBE16(p + i + 12);
        if (Bytes_GetBE32(pPayload + nLength) != NETWORKPACKET_TRAILER ||
            NetworkPacket_Checksum(pPayload, nLength) != nChecksum) {
            // Not a packet after all: look for the next magic from the following byte.
            ptAsm->nDropped++;
            ptAsm->nStart = i + 1;
            continue;
        }
        NetworkPacket tPacket;
        tPacket.nSequence = Bytes_Get32(p + i + 4);
        tPacket.nDestination = Bytes_Get32(p + i + 8);
        tPacket.nChecksum = nChecksum;
        tPacket.nLength = (uint16)nLength;
        tPacket.eKind = p[i + 16];
        tPacket.pPayload = pPayload;
        ptAsm->nStart = i + nTotal;
        nPackets++;
        pfPacket(pxUser, &tPacket);
    }
}

int32 NetworkReassembler_Feed(NetworkReassembler* ptAsm, uint64 nTag, const uint8* pData, int32 nLength,
                              NetworkPacketFunc pfPacket, void* pxUser) {
    if (ptAsm->nTag != nTag) {
        ptAsm->nStart = ptAsm->nEnd = 0;
        ptAsm->nTag = nTag;
    }
    int32 nPackets = 0;
    while (nLength > 0) {
        // Move what is held to the front so the buffer's whole room is there for the next bytes.
        if (ptAsm->nStart > 0) {
            memmove(ptAsm->aBuffer, ptAsm->aBuffer + ptAsm->nStart, (size_t)(ptAsm->nEnd - ptAsm->nStart));
            ptAsm->nEnd -= ptAsm->nStart;
            ptAsm->nStart = 0;
        }
        int32 nRoom = NETWORKPACKET_ASSEMBLY_SIZE - ptAsm->nEnd;
        int32 nTake = nLength < nRoom ? nLength : nRoom;
        memcpy(ptAsm->aBuffer + ptAsm->nEnd, pData, (size_t)nTake);
        ptAsm->nEnd += nTake;
        pData += nTake;
        nLength -= nTake;
        nPackets += NetworkReassembler_Scan(ptAsm, pfPacket, pxUser);
    }
    return nPackets;
}
