// The transport frame and the reassembler: packets found in datagrams however they are cut,
// damaged packets dropped without losing the ones after them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/netpacket.h"

namespace {

// Builds transport frames and feeds them whole, cut or damaged to a reassembler, then checks which
// payloads come out. Frame writes one packet, Join lays several end to end as one datagram, and
// Found collects what the reassembler hands to its callback. A reassembler is reset before its
// first feed and carries an unfinished packet from one feed to the next, so the order of the feeds
// is part of each case. The second argument of a feed tells the senders apart.
std::vector<uint8> Frame(uint8 eKind, uint32 nSequence, const std::string& zPayload) {
    std::vector<uint8> t(zPayload.size() + NETWORKPACKET_OVERHEAD);
    int32 n = NetworkPacket_Write(t.data(), (int32)t.size(), eKind, nSequence, 7, (const uint8*)zPayload.data(),
                                  (int32)zPayload.size());
    t.resize((size_t)n);
    return t;
}

struct Found {
    std::vector<std::string> tPayloads;
    std::vector<uint32> tSequences;
    // Matches the reassembler's callback, so the Found to fill arrives as the untyped user
    // pointer. The payload is copied by its length, which keeps zero bytes and lets the tests read
    // it after the feed has returned.
    static void Take(void* pxUser, const NetworkPacket* p) {
        Found* ptFound = (Found*)pxUser;
        ptFound->tPayloads.emplace_back((const char*)p->pPayload, p->nLength);
        ptFound->tSequences.push_back(p->nSequence);
    }
};

std::vector<uint8> Join(std::vector<std::vector<uint8>> tParts) {
    std::vector<uint8> t;
    for (auto& p : tParts) t.insert(t.end(), p.begin(), p.end());
    return t;
}

TEST(NetPacket, FrameHasTheWireLayout) {
    std::vector<uint8> t = Frame(NETWORKPACKET_TYPE_GUARANTEEDDATA, 0x01020304, "ab");
    ASSERT_EQ(t.size(), 26u);
    // The sequence, the 7 that Frame passes and the kind go low byte first, but the checksum and
    // the length go high byte first: 'a' + 'b' = 97 + 98 = 195 = 0x00C3, then 0x0002. With 20
    // bytes of head and 4 of trailer, a payload of 2 makes 26.
    const uint8 aExpected[] = {0xDE, 0xAD, 0xBE, 0xEF, 4, 3, 2, 1, 7, 0, 0, 0, 0x00, 0xC3, 0x00, 0x02,
                               3,    0,    0,    0,    'a', 'b', 0xBA, 0xDE, 0xAB, 0xEE};
    EXPECT_EQ(std::vector<uint8>(aExpected, aExpected + 26), t);
}

TEST(NetPacket, ChecksumIsTheSixteenBitSumOfThePayload) {
    // 300 bytes of 255 add up to 76500, which is past 16 bits, so the sum has to wrap to 10964.
    std::vector<uint8> t(300, 0xFF);
    EXPECT_EQ(NetworkPacket_Checksum(t.data(), 300), (uint16)(300 * 255));
}

TEST(NetPacket, TwoPacketsInOneDatagramAndOnePacketOverTwo) {
    NetworkReassembler tAsm;
    NetworkReassembler_Reset(&tAsm);
    Found tFound;
    std::vector<uint8> t = Join({Frame(2, 1, "first"), Frame(2, 2, "second")});
    EXPECT_EQ(NetworkReassembler_Feed(&tAsm, 1, t.data(), (int32)t.size(), Found::Take, &tFound), 2);
    std::vector<uint8> tLong = Frame(3, 3, std::string(1000, 'x'));
    // The frame is 1024 bytes long. Its first 400 complete nothing, so the feed returns 0; the
    // other 624 finish it and the next feed returns 1.
    EXPECT_EQ(NetworkReassembler_Feed(&tAsm, 1, tLong.data(), 400, Found::Take, &tFound), 0);
    EXPECT_EQ(NetworkReassembler_Feed(&tAsm, 1, tLong.data() + 400, (int32)tLong.size() - 400, Found::Take, &tFound), 1);
    ASSERT_EQ(tFound.tPayloads.size(), 3u);
    EXPECT_EQ(tFound.tPayloads[0], "first");
    EXPECT_EQ(tFound.tPayloads[1], "second");
    EXPECT_EQ(tFound.tPayloads[2], std::string(1000, 'x'));
}

// A payload may hold the start and end markers: framing by the length delivers it whole.
TEST(NetPacket, PayloadHoldingTheMarkersIsDeliveredWhole) {
    // A hex escape runs on for as long as hex digits follow, so the letters after \xEF and \xEE
    // must not be a to f.
    std::string zPayload = "x\xDE\xAD\xBE\xEFy\xBA\xDE\xAB\xEEz";
    NetworkReassembler tAsm;
    NetworkReassembler_Reset(&tAsm);
    Found tFound;
    std::vector<uint8> t = Join({Frame(3, 1, zPayload), Frame(3, 2, "next")});
    NetworkReassembler_Feed(&tAsm, 1, t.data(), (int32)t.size(), Found::Take, &tFound);
    ASSERT_EQ(tFound.tPayloads.size(), 2u);
    EXPECT_EQ(tFound.tPayloads[0], zPayload);
    EXPECT_EQ(tFound.tPayloads[1], "next");
}

// Damage of each kind costs the damaged packet only; the stream picks up at the next one.
TEST(NetPacket, DamagedPacketIsDroppedAndTheNextIsFound) {
    struct Case {
        const char* zName;
        size_t nOffset;  // byte of the first packet to change
        uint8 nValue;
    };
    // In the 29 bytes of "hello" the checksum is at 12, the length at 14, the payload at 20 and
    // the trailer at 25. The two length cases turn 5 into 0x4005 = 16389 and into 1. The long one
    // claims more than the whole datagram holds, yet "world" must come out of this same feed, so
    // the reassembler cannot just wait for more bytes.
    const Case atCases[] = {
        {"checksum", 12, 0x55},
        {"length too long", 14, 0x40},
        {"length too short", 15, 0x01},
        {"payload byte", 21, 'Q'},
        {"trailer", 26, 0x00},
    };
    for (const Case& c : atCases) {
        std::vector<uint8> tFirst = Frame(2, 1, "hello");
        tFirst[c.nOffset] = c.nValue;
        // Three stray bytes in front make the search for the start marker part of every case.
        std::vector<uint8> t = Join({{1, 2, 3}, tFirst, Frame(2, 2, "world")});
        NetworkReassembler tAsm;
        NetworkReassembler_Reset(&tAsm);
        Found tFound;
        NetworkReassembler_Feed(&tAsm, 1, t.data(), (int32)t.size(), Found::Take, &tFound);
        ASSERT_EQ(tFound.tPayloads.size(), 1u) << c.zName;
        EXPECT_EQ(tFound.tPayloads[0], "world") << c.zName;
    }
}

// An open packet does not join bytes from another sender.
TEST(NetPacket, OpenPacketIsNotContinuedByAnotherSender) {
    std::vector<uint8> tA = Frame(2, 1, "from a");
    std::vector<uint8> tB = Frame(2, 2, "from b");
    NetworkReassembler tAsm;
    NetworkReassembler_Reset(&tAsm);
    Found tFound;
    NetworkReassembler_Feed(&tAsm, 1, tA.data(), 10, Found::Take, &tFound);
    NetworkReassembler_Feed(&tAsm, 2, tB.data(), (int32)tB.size(), Found::Take, &tFound);
    // The rest of the first packet comes without its start, since the other sender's bytes ended
    // the open one; it must neither complete "from a" nor disturb "from b".
    NetworkReassembler_Feed(&tAsm, 1, tA.data() + 10, (int32)tA.size() - 10, Found::Take, &tFound);
    ASSERT_EQ(tFound.tPayloads.size(), 1u);
    EXPECT_EQ(tFound.tPayloads[0], "from b");
}

TEST(NetPacket, EndlessStreamWithoutTrailerStaysInTheBuffer) {
    NetworkReassembler tAsm;
    NetworkReassembler_Reset(&tAsm);
    Found tFound;
    // The largest payload allowed, with its 4 trailer bytes cut off, leaves the reassembler
    // holding as much of an open packet as it can.
    std::vector<uint8> tOpen = Frame(2, 1, std::string(NETWORKPACKET_MAX_PAYLOAD, 'a'));
    tOpen.resize(tOpen.size() - 4);
    // 0xDE is the first byte of the start marker, so every byte of the noise looks like a possible
    // start while none leads to a packet.
    std::vector<uint8> tNoise(40000, 0xDE);
    NetworkReassembler_Feed(&tAsm, 1, tOpen.data(), (int32)tOpen.size(), Found::Take, &tFound);
    NetworkReassembler_Feed(&tAsm, 1, tNoise.data(), (int32)tNoise.size(), Found::Take, &tFound);
    std::vector<uint8> tGood = Frame(2, 2, "good");
    NetworkReassembler_Feed(&tAsm, 1, tGood.data(), (int32)tGood.size(), Found::Take, &tFound);
    ASSERT_EQ(tFound.tPayloads.size(), 1u);
    EXPECT_EQ(tFound.tPayloads[0], "good");
}

}  // namespace
