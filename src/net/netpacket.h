// The transport packet on the wire and the reassembler that finds packets in a stream of datagrams.
// A datagram may hold several packets back to back, and a packet may run over into the next
// datagram from the same sender. This module is pure (no sockets, no clock), so the fuzzer and the
// tests drive it directly.
//
// Frame: magic 0xDEADBEEF (big-endian), u32 sequence, u32 destination id (little-endian), u16
// checksum, u16 payload length n (big-endian), u8 kind, 3 unused bytes, n payload bytes, trailer
// 0xBADEABEE (big-endian). The reassembler frames by the length field: a packet is taken only when
// the trailer stands right after its payload and the checksum matches; anything else is dropped and
// the scan resumes one byte after the rejected magic, so a payload that holds the marker bytes is
// delivered whole and a damaged packet costs only itself.
#pragma once

#include "base/qtypes.h"

#define NETWORKPACKET_MAGIC 0xDEADBEEFu
#define NETWORKPACKET_TRAILER 0xBADEABEEu
#define NETWORKPACKET_HEADER 20
#define NETWORKPACKET_OVERHEAD 24
#define NETWORKPACKET_ASSEMBLY_SIZE 16388  // the largest packet, header and trailer included
#define NETWORKPACKET_MAX_PAYLOAD (NETWORKPACKET_ASSEMBLY_SIZE - NETWORKPACKET_OVERHEAD)

enum NetworkPacketType {
    NETWORKPACKET_TYPE_CLIENTCONNECT = 0,
    NETWORKPACKET_TYPE_CONNECTIONRESPONSE = 1,
    NETWORKPACKET_TYPE_DATA = 2,
    NETWORKPACKET_TYPE_GUARANTEEDDATA = 3,
    NETWORKPACKET_TYPE_ACK = 4,
    NETWORKPACKET_TYPE_SERVERINFOREQUEST = 5,
    NETWORKPACKET_TYPE_SERVERINFO = 6,
    NETWORKPACKET_TYPE_QUIT = 7,
    NETWORKPACKET_TYPE_CONSOLE = 8,
};

// A packet as the reassembler hands it on: the header fields and the payload inside its buffer.
struct NetworkPacket {
    uint32 nSequence;
    uint32 nDestination;
    uint16 nChecksum;
    uint16 nLength;
    uint8 eKind;
    const uint8* pPayload;
};

// 16-bit sum (mod 65536) of the bytes taken as unsigned values.
uint16 NetworkPacket_Checksum(const uint8* pData, int32 nLength);

// Writes a whole packet (header, payload, trailer) into pOut; the byte count (nLength + 24), or 0
// when it does not fit in nSize or the payload is longer than NETWORKPACKET_MAX_PAYLOAD.
int32 NetworkPacket_Write(uint8* pOut, int32 nSize, uint8 eKind, uint32 nSequence, uint32 nDestination,
                          const uint8* pPayload, int32 nLength);

// Sequence and destination of a framed packet, written again at every send of a queued packet.
void NetworkPacket_SetSequence(uint8* pPacket, uint32 nSequence, uint32 nDestination);

// The reassembly state of one receiving context; bytes of a packet left open by one datagram are
// kept for the next one of the same sender (tag), and dropped when another sender's datagram comes.
struct NetworkReassembler {
    uint8 aBuffer[NETWORKPACKET_ASSEMBLY_SIZE];
    int32 nStart;  // first unread byte
    int32 nEnd;    // one past the last byte held
    uint64 nTag;   // the sender of the bytes held
    int32 nDropped;  // packets rejected (bad length, trailer or checksum)
};

typedef void (*NetworkPacketFunc)(void* pxUser, const NetworkPacket* ptPacket);

void NetworkReassembler_Reset(NetworkReassembler* ptAsm);
// Scans one datagram from the sender tag and calls pfPacket for every whole, valid packet in order.
// Returns the number of packets handed on.
int32 NetworkReassembler_Feed(NetworkReassembler* ptAsm, uint64 nTag, const uint8* pData, int32 nLength,
                              NetworkPacketFunc pfPacket, void* pxUser);
