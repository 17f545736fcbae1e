// The same load against openarena-server (Debian's, an engine of the ioquake3 lineage): the server
// on 127.0.0.1 and 32 UDP clients of our own that speak its public protocol (protocol 71, which
// the package runs as the legacy protocol 68: no netchan checksum, the messages xored with a
// key) well enough to join and send moves: the challenge, the connect text in the protocol's
// adaptive Huffman code, the game state's configuration strings and baselines (read only to the
// server id and the checksum feed), reliable server commands acknowledged, and a move command
// every 50 ms that runs forwards and turns. The server's CPU is read from /proc as ours is.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "round/round_bench.h"

namespace {

/*
==============================================================================
THE PROTOCOL'S HUFFMAN CODE
==============================================================================
*/
// The adaptive tree of the protocol: a sibling list ordered by weight, each run of one weight
// pointing at its head; a symbol seen first goes out as the code of "not yet transmitted" and its
// eight bits.
const int kNyt = 256, kInternal = 257;

// A node stands in two structures at once: the tree, through left, right and parent, and the list
// ordered by weight, through prev and next, with next leading towards the heavier nodes.
struct HuffNode {
    HuffNode *left = nullptr, *right = nullptr, *parent = nullptr, *next = nullptr, *prev = nullptr;
    // The cell is shared by all nodes of one run, so one write to *head gives the whole run its
    // new head, which is the run's last node in the direction of next.
    std::shared_ptr<HuffNode*> head;
    int weight = 0, symbol = 0;
};

struct Huffman {
    // Owns the nodes one by one, so the raw pointers in the tree, the list and loc stay valid
    // while the vector grows.
    std::vector<std::unique_ptr<HuffNode>> nodes;
    // lhead stays the "not yet transmitted" leaf for good: its weight remains 0 and new nodes are
    // linked right after it.
    HuffNode *tree = nullptr, *lhead = nullptr;
    HuffNode* loc[257] = {};

    Huffman() {
        tree = lhead = loc[kNyt] = New();
        tree->symbol = kNyt;
    }
    HuffNode* New() {
        nodes.push_back(std::make_unique<HuffNode>());
        return nodes.back().get();
    }
    // Exchanges two nodes, with whatever hangs below them, in the tree only; the list is left to
    // SwapList. Both parents are read first, since the relinking overwrites the child pointers.
    void Swap(HuffNode* a, HuffNode* b) {
        HuffNode *pa = a->parent, *pb = b->parent;
        if (pa) (pa->left == a ? pa->left : pa->right) = b;
        else tree = b;
        if (pb) (pb->left == b ? pb->left : pb->right) = a;
        else tree = a;
        a->parent = pb, b->parent = pa;
    }
    // Exchanges two nodes in the weight list only. Heads of runs are not touched, so the caller
    // sets them right.
    static void SwapList(HuffNode* a, HuffNode* b) {
        std::swap(a->next, b->next);
        std::swap(a->prev, b->prev);
        // For neighbours the plain exchange leaves a node pointing at itself. These two lines mend
        // next, and the four below mend prev: with b right after a, b->next becomes a and then
        // a->prev becomes b.
        if (a->next == a) a->next = b;
        if (b->next == b) b->next = a;
        if (a->next) a->next->prev = a;
        if (b->next) b->next->prev = b;
        if (a->prev) a->prev->next = a;
        if (b->prev) b->prev->next = b;
    }
    // Adds one to a node's weight and to that of its ancestors, keeping the list ordered. The node
    // first moves to the far end of its run, so that the greater weight still fits there: the
    // first of three nodes of weight 3 changes places with the third, then becomes 4.
    void Increment(HuffNode* node) {
        if (!node) return;
        if (node->next && node->next->weight == node->weight) {
            HuffNode* lnode = *node->head;
            // A node cannot change places in the tree with its own parent, so in that case only
            // the list order changes, and the check after the recursion puts it back.
            if (lnode != node->parent) Swap(lnode, node);
            SwapList(lnode, node);
        }
        // The node is about to leave its run, so its neighbour of the same weight takes over as
        // head; without one the run is empty. This must come before the weight changes.
        if (node->prev && node->prev->weight == node->weight) *node->head = node->prev;
        else *node->head = nullptr;
        node->weight++;
        // With its new weight the node either joins the run that follows, sharing that run's cell,
        // or starts a run of its own.
        if (node->next && node->next->weight == node->weight) {
            node->head = node->next->head;
        } else {
            node->head = std::make_shared<HuffNode*>(node);
        }
        if (node->parent) {
            Increment(node->parent);
            // The parent has its new weight by now and must stand after its child in the list. If
            // the child got ahead of it above, the two change back, and the parent becomes head
            // where the child was.
            if (node->prev == node->parent) {
                SwapList(node, node->parent);
                if (*node->head == node) *node->head = node->parent;
            }
        }
    }
    // A new node of weight 1 goes first in the list, into the run of weight 1 when there is one
    // (else into a run of its own, that the protocol heads with ptRun).
    void LinkFirst(HuffNode* node, HuffNode* ptRun) {
        node->weight = 1;
        node->next = lhead->next;
        if (lhead->next) {
            lhead->next->prev = node;
            if (lhead->next->weight == 1) node->head = lhead->next->head;
            else node->head = std::make_shared<HuffNode*>(ptRun);
        } else {
            node->head = std::make_shared<HuffNode*>(node);
        }
        lhead->next = node;
        node->prev = lhead;
    }
    // Counts one occurrence of a byte. A coder and a decoder stay in step only if each calls this
    // after every byte, in the same order.
    void AddRef(int ch) {
        if (loc[ch]) {
            Increment(loc[ch]);
            return;
        }
        // A new byte splits the "not yet transmitted" leaf: an inner node takes its place, with
        // that leaf on the left and the new byte on the right. After the first byte the tree thus
        // codes that byte as 1 and "not yet transmitted" as 0.
        HuffNode* leaf = New();
        HuffNode* inner = New();
        inner->symbol = kInternal;
        // The inner node is linked before the leaf, so the leaf ends up nearer the light end of
        // the list, and its parent after it.
        LinkFirst(inner, inner);
        leaf->symbol = ch;
        LinkFirst(leaf, inner);
        if (lhead->parent) (lhead->parent->left == lhead ? lhead->parent->left : lhead->parent->right) = inner;
        else tree = inner;
        inner->right = leaf, inner->left = lhead;
        inner->parent = lhead->parent;
        lhead->parent = leaf->parent = inner;
        loc[ch] = leaf;
        // The inner node was given weight 1, which already counts the new leaf, so the counting
        // goes on from its parent. For the first byte that is null and nothing happens.
        Increment(inner->parent);
    }
};

// Bits least significant first within each byte.
struct BitWriter {
    // Holds just the bytes begun so far; Put appends a zero byte whenever bit reaches a multiple
    // of 8. Whoever presets bit must fill the vector to match, as Compress does with two bytes and
    // 16.
    std::vector<uint8_t> a;
    int bit = 0;
    // Only the lowest bit of n counts. The bits 1, 0, 1 put into an empty writer give the byte
    // 0x05.
    void Put(int n) {
        if ((bit & 7) == 0) a.push_back(0);
        a[bit >> 3] |= (uint8_t)((n & 1) << (bit & 7));
        bit++;
    }
};
struct BitReader {
    // Borrowed, not owned: the packet's buffer must outlive the reader.
    const uint8_t* p;
    int size, bit = 0;
    bool isBad = false;
    // Past the end it returns 0 and sets isBad, which stays set. Callers can therefore read on
    // without a check at each step and test isBad afterwards.
    int Get() {
        if ((bit >> 3) >= size) {
            isBad = true;
            return 0;
        }
        int n = (p[bit >> 3] >> (bit & 7)) & 1;
        bit++;
        return n;
    }
};

// Climbs to the root before it writes, so the bits come out from the root downwards, as Receive
// walks them: 1 for right, 0 for left. The first call passes a null child, as nothing lies below
// the leaf.
void SendPath(HuffNode* node, HuffNode* child, BitWriter& w) {
    if (node->parent) SendPath(node->parent, node, w);
    if (child) w.Put(node->right == child ? 1 : 0);
}

// The recursion goes one level deep, because the symbol for "not yet transmitted" has its place in
// the tree from the constructor on. The eight bits of a new byte follow with the highest first,
// unlike the fields in MessageWriter.
void Transmit(Huffman& h, int ch, BitWriter& w) {
    if (!h.loc[ch]) {
        Transmit(h, kNyt, w);
        for (int i = 7; i >= 0; i--) w.Put((ch >> i) & 1);
    } else {
        SendPath(h.loc[ch], nullptr, w);
    }
}

// Walks from the given root to a leaf. At the end of the data Get keeps returning 0, so the walk
// runs down the left side and still ends; the result then means nothing and the reader's isBad
// tells so.
int Receive(HuffNode* node, BitReader& r) {
    while (node && node->symbol == kInternal) node = r.Get() ? node->right : node->left;
    return node ? node->symbol : 0;
}

// The connect text's compression: its length (big-endian u16), then each byte in the adaptive code.
std::vector<uint8_t> Compress(const std::string& z) {
    // The tree starts empty for each text and grows as the text is coded. The code goes out before
    // AddRef, since the receiver can count a byte only once it has decoded it.
    Huffman h;
    BitWriter w;
    w.a = {(uint8_t)(z.size() >> 8), (uint8_t)z.size()};
    w.bit = 16;
    for (unsigned char c : z) {
        Transmit(h, c, w);
        h.AddRef(c);
    }
    // The extra byte appears only when the bits end on a byte boundary: one character takes 16 + 8
    // = 24 bits and gives 4 bytes, while 33 bits give 5, which they fill in part anyway.
    w.a.resize((size_t)((w.bit + 8) >> 3));  // and the byte after, as the protocol counts
    return w.a;
}

// The static tree of the game messages: the adaptive tree grown by the protocol's byte frequencies.
const int kFrequency[256] = {
    250315, 41193, 6292, 7106, 3730, 3750, 6110, 23283, 33317, 6950, 7838, 9714,
    9257, 17259, 3949, 1778, 8288, 1604, 1590, 1663, 1100, 1213, 1238, 1134,
    1749, 1059, 1246, 1149, 1273, 4486, 2805, 3472, 21819, 1159, 1670, 1066,
    1043, 1012, 1053, 1070, 1726, 888, 1180, 850, 960, 780, 1752, 3296,
    10630, 4514, 5881, 2685, 4650, 3837, 2093, 1867, 2584, 1949, 1972, 940,
    1134, 1788, 1670, 1206, 5719, 6128, 7222, 6654, 3710, 3795, 1492, 1524,
    2215, 1140, 1355, 971, 2180, 1248, 1328, 1195, 1770, 1078, 1264, 1266,
    1168, 965, 1155, 1186, 1347, 1228, 1529, 1600, 2617, 2048, 2546, 3275,
    2410, 3585, 2504, 2800, 2675, 6146, 3663, 2840, 14253, 3164, 2221, 1687,
    3208, 2739, 3512, 4796, 4091, 3515, 5288, 4016, 7937, 6031, 5360, 3924,
    4892, 3743, 4566, 4807, 5852, 6400, 6225, 8291, 23243, 7838, 7073, 8935,
    5437, 4483, 3641, 5256, 5312, 5328, 5370, 3492, 2458, 1694, 1821, 2121,
    1916, 1149, 1516, 1367, 1236, 1029, 1258, 1104, 1245, 1006, 1149, 1025,
    1241, 952, 1287, 997, 1713, 1009, 1187, 879, 1099, 929, 1078, 951,
    1656, 930, 1153, 1030, 1262, 1062, 1214, 1060, 1621, 930, 1106, 912,
    1034, 892, 1158, 990, 1175, 850, 1121, 903, 1087, 920, 1144, 1056,
    3462, 2240, 4397, 12136, 7758, 1345, 1307, 3278, 1950, 886, 1023, 1112,
    1077, 1042, 1061, 1071, 1484, 1001, 1096, 915, 1052, 995, 1070, 876,
    1111, 851, 1059, 805, 1112, 923, 1103, 817, 1899, 1872, 976, 841,
    1127, 956, 1159, 950, 7791, 954, 1289, 933, 1127, 3207, 1020, 927,
    1355, 768, 1040, 745, 952, 805, 1073, 740, 1013, 805, 1008, 796,
    996, 1057, 11457, 13504,
};

Huffman& MessageTree() {
    // Built once, on the first call, by counting each byte value as often as the table says, in
    // ascending order. The order shapes the tree as much as the counts do, so neither may change.
    // Afterwards the tree is only read: messages do not add to it.
    static Huffman* h = [] {
        Huffman* p = new Huffman;
        for (int i = 0; i < 256; i++)
            for (int j = 0; j < kFrequency[i]; j++) p->AddRef(i);
        return p;
    }();
    return *h;
}

/*
==============================================================================
MESSAGES
==============================================================================
*/
struct MessageWriter {
    BitWriter w;
    // The odd low bits go out raw and the rest as whole bytes in the static code. The value 0x2A5
    // in 10 bits sends the raw bits 1 and 0, then the code of 0xA9. Anything above the given width
    // is dropped.
    void Bits(uint32_t v, int bits) {
        int n = bits & 7;
        for (int i = 0; i < n; i++, v >>= 1) w.Put(v & 1);
        for (int i = n; i < bits; i += 8, v >>= 8) Transmit(MessageTree(), (int)(v & 0xFF), w);
    }
    void Byte(int v) { Bits((uint32_t)v, 8); }
    void Long(int32_t v) { Bits((uint32_t)v, 32); }
};

struct MessageReader {
    BitReader r;
    // The mirror of MessageWriter::Bits: raw low bits first, then coded bytes, each shifted to its
    // place. A width that differs from the sender's would misplace everything after it.
    uint32_t Bits(int bits) {
        uint32_t v = 0;
        int n = bits & 7;
        for (int i = 0; i < n; i++) v |= (uint32_t)r.Get() << i;
        for (int i = n; i < bits; i += 8) v |= (uint32_t)Receive(MessageTree().tree, r) << i;
        return v;
    }
    int Byte() { return (int)Bits(8); }
    int Short() { return (int16_t)Bits(16); }
    int32_t Long() { return (int32_t)Bits(32); }
    // Stops at the zero byte, at nMax characters or at the end of the data. The replaced
    // characters are the same ones that HashKey and XorKeyed replace.
    std::string String(size_t nMax) {
        std::string z;
        for (size_t i = 0; i < nMax && !r.isBad; i++) {
            int c = Byte();
            if (c == 0) break;
            if (c == '%' || c > 127) c = '.';
            z += (char)c;
        }
        return z;
    }
};

// The entity fields of a baseline in their order on the wire: integer widths, 0 for a float.
const int kEntityFields[] = {32, 0, 0, 0, 0, 0, 0, 0, 0, 10, 0, 8, 8, 8, 8, 10, 8, 19, 10, 8, 8, 0, 32, 8, 0, 0,
                             0, 24, 16, 8, 10, 8, 8, 0, 0, 0, 8, 0, 32, 32, 32, 0, 0, 0, 0, 32, 0, 0, 0, 32, 16};

// Reads past one entity and keeps nothing; its whole use is to leave the reader exactly at the
// next item. False means that the place is lost and the caller must stop.
bool SkipEntity(MessageReader& m) {
    if (m.Bits(1)) return true;   // removed
    if (!m.Bits(1)) return true;  // as the null state
    int n = m.Byte();
    // n says how many leading fields may have changed, and those beyond it are not sent. The table
    // has 51 entries, so a greater count cannot be followed.
    if (n > (int)(sizeof(kEntityFields) / sizeof(kEntityFields[0]))) return false;
    for (int i = 0; i < n; i++) {
        if (!m.Bits(1)) continue;
        // A changed float has a bit for "not zero", then one that chooses between the full 32 bits
        // and a short 13-bit form. An integer has only the "not zero" bit before its value.
        if (kEntityFields[i] == 0) {
            if (m.Bits(1)) m.Bits(m.Bits(1) ? 32 : 13);
        } else if (m.Bits(1)) {
            m.Bits(kEntityFields[i]);
        }
    }
    return !m.r.isBad;
}

// Each character is weighted by its position, so the same letters in another order give another
// hash. For "a" it is 97 * 119 = 11543, and folding in 11543 >> 10 = 11 gives 11548.
int HashKey(const std::string& z, int nMax) {
    int n = 0;
    for (int i = 0; i < nMax && i < (int)z.size() && z[i]; i++)
        n += ((unsigned char)z[i] & 0x80 || z[i] == '%' ? '.' : z[i]) * (119 + i);
    return n ^ (n >> 10) ^ (n >> 20);
}

// The key runs on from byte to byte and depends on the text and the position but not on the data,
// so the same call both hides and restores. With the key 0x10 and the text "ab" from offset 4, the
// bytes are xored with 0x71 and then 0xB5.
void XorKeyed(uint8_t* p, size_t nFrom, size_t nTo, uint8_t key, const std::string& z) {
    size_t index = 0;
    for (size_t i = nFrom; i < nTo; i++) {
        if (index >= z.size() || !z[index]) index = 0;
        int c = index < z.size() ? (unsigned char)z[index] : 0;
        if (c > 127 || c == '%') c = '.';
        // The shift follows the offset in p, not the count of bytes done, so p must begin where
        // the other side's message begins.
        key ^= (uint8_t)(c << (i & 1));
        index++;
        p[i] ^= key;
    }
}

/*
==============================================================================
ONE CLIENT
==============================================================================
*/
struct QClient {
    int nSocket = -1;
    int nState = 0;  // 0 challenge, 1 connect, 2 connected, 3 has the game state
    // The two sequences are the newest message and the newest reliable command taken from the
    // server. SendMove reports both back and also derives its keys from them.
    int32_t nChallenge = 0, nServerId = 0, nChecksumFeed = 0, nServerSequence = 0, nCommandSequence = 0;
    int32_t nServerTime = 0, nOutSequence = 1, nQport = 0;
    double vServerTimeAt = 0;
    bool isKeyKnown = false;
    // The last 64 reliable commands by sequence & 63. The text of the newest one goes into the
    // keys of what we send, so it must be kept after it has been acknowledged.
    std::map<int, std::string> tCommands;
    // The pieces of a fragmented message so far; its size is also the offset at which the next
    // piece must start.
    std::vector<uint8_t> aFragments;
    int64_t nBytes = 0, nSnapshots = 0;
    int nLastCmdTime = 0;
};

sockaddr_in tOa{};
// Turned on once by RunOpenArena; until then bytes and snapshots are not counted.
bool isOaMeasuring = false;

// Four bytes of 0xFF take the place of a sequence number and mark a packet outside the connection;
// Receive knows the server's answers by the same mark.
void SendOob(QClient& c, const std::vector<uint8_t>& a) {
    std::vector<uint8_t> t = {0xFF, 0xFF, 0xFF, 0xFF};
    t.insert(t.end(), a.begin(), a.end());
    sendto(c.nSocket, t.data(), t.size(), 0, (sockaddr*)&tOa, sizeof(tOa));
}
void SendOobText(QClient& c, const std::string& z) { SendOob(c, std::vector<uint8_t>(z.begin(), z.end())); }

void ParseServerMessage(QClient& c, uint8_t* p, size_t n, int32_t nSequence) {
    // Decoded from its fifth byte with the challenge and the sequence (we send no reliable commands,
    // so the key takes nothing of ours).
    XorKeyed(p, 4, n, (uint8_t)(c.nChallenge ^ nSequence), "");
    MessageReader m{{p, (int)n}};
    m.Long();  // the last command of ours it has
    // The guard bounds the loop whatever the data holds. Commands of unknown kind end the parsing,
    // since their length is not known.
    for (int nGuard = 0; nGuard < 4096 && !m.r.isBad; nGuard++) {
        int nCmd = m.Byte();
        if (nCmd == 8 || m.r.isBad) return;  // the end
        if (nCmd == 1) continue;
        if (nCmd == 5) {
            int32_t nSeq = m.Long();
            // Command 70 goes to slot 6 and replaces command 6. A command sent again just rewrites
            // its slot, and the counter below moves only forwards.
            c.tCommands[nSeq & 63] = m.String(1024);
            if (nSeq > c.nCommandSequence) c.nCommandSequence = nSeq;
        } else if (nCmd == 2) {
            // The game state sets the command sequence outright, where a single command can only
            // raise it.
            c.nCommandSequence = m.Long();
            for (int nGuard2 = 0; nGuard2 < 8192 && !m.r.isBad; nGuard2++) {
                int nKind = m.Byte();
                if (nKind == 8) break;
                if (nKind == 3) {
                    int nIndex = m.Short();
                    std::string z = m.String(8192);
                    if (nIndex == 1) {
                        size_t at = z.find("\\sv_serverid\\");
                        // 13 is the length of the searched text with both backslashes, so the
                        // number begins there; atoi stops at the backslash after it.
                        if (at != std::string::npos) c.nServerId = atoi(z.c_str() + at + 13);
                    }
                } else if (nKind == 4) {
                    // The entity's number, read only to get past it.
                    m.Bits(10);
                    if (!SkipEntity(m)) break;
                } else {
                    break;
                }
            }
            int32_t nClient = m.Long();
            int32_t nFeed = m.Long();
            // A client number outside 0 to 63 shows that the reader lost its place in the strings
            // or baselines, so the feed after it is not believed. The client still counts as being
            // in the game, but SendMove then sends only the time.
            c.isKeyKnown = !m.r.isBad && nClient >= 0 && nClient < 64;
            if (c.isKeyKnown) c.nChecksumFeed = nFeed;
            c.nState = 3;
            return;
        } else if (nCmd == 7) {
            // Only the time is taken from a snapshot, with the local clock beside it so that
            // SendMove can carry it forward. The rest of the message is left unread, as reliable
            // commands come before the snapshot.
            c.nServerTime = m.Long();
            c.vServerTimeAt = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
            if (isOaMeasuring) c.nSnapshots++;
            return;
        } else {
            return;
        }
    }
}

// Empties the socket without waiting and sorts the packets: text outside the connection drives the
// state from 0 to 2, and numbered messages, whole or in fragments, go to ParseServerMessage, which
// leads to state 3.
void Receive(QClient& c) {
    uint8_t a[16384];
    for (;;) {
        ssize_t n = recv(c.nSocket, a, sizeof(a), MSG_DONTWAIT);
        if (n <= 0) return;
        // 28 is the IPv4 header of 20 bytes and the UDP header of 8. Counting comes before any
        // check, so packets dropped below are included.
        if (isOaMeasuring) c.nBytes += n + 28;
        if (n >= 4 && a[0] == 0xFF && a[1] == 0xFF && a[2] == 0xFF && a[3] == 0xFF) {
            std::string z((char*)a + 4, (size_t)n - 4);
            // rfind from position 0 tests the beginning only. The state test lets a repeated
            // answer pass without effect, so a late one cannot replace the challenge in use.
            if (z.rfind("challengeResponse", 0) == 0 && c.nState == 0) {
                // The word has 17 letters and a space follows, so the number starts at 18.
                c.nChallenge = atoi(z.c_str() + 18);
                c.nState = 1;
            } else if (z.rfind("connectResponse", 0) == 0 && c.nState == 1) {
                c.nState = 2;
            }
            continue;
        }
        if (n < 4 || c.nState < 2) continue;
        uint32_t nRaw = a[0] | a[1] << 8 | a[2] << 16 | (uint32_t)a[3] << 24;
        // The top bit marks a fragment; the other 31 bits are the sequence.
        int32_t nSequence = (int32_t)(nRaw & 0x7FFFFFFF);
        if (nRaw & 0x80000000u) {
            // A fragment: start and length (u16 each); the last is shorter than 1300 bytes.
            if (n < 8) continue;
            int nStart = a[4] | a[5] << 8, nLength = a[6] | a[7] << 8;
            // A piece that does not continue exactly where the last one ended discards everything
            // gathered. Pieces of 1300, 1300 and 400 bytes must start at 0, 1300 and 2600.
            if (nStart != (int)c.aFragments.size() || 8 + nLength > n) {
                c.aFragments.clear();
                continue;
            }
            c.aFragments.insert(c.aFragments.end(), a + 8, a + 8 + nLength);
            // A full piece means that more follow. A message of exactly 2600 bytes is therefore
            // complete only with a third piece of length 0.
            if (nLength == 1300) continue;
            std::vector<uint8_t> t(4);
            memcpy(t.data(), &nSequence, 4);
            t.insert(t.end(), c.aFragments.begin(), c.aFragments.end());
            c.aFragments.clear();
            if (nSequence <= c.nServerSequence) continue;
            c.nServerSequence = nSequence;
            ParseServerMessage(c, t.data() + 4, t.size() - 4, nSequence);
            continue;
        }
        // Repeated or overtaken packets are dropped, so the sequence that SendMove acknowledges
        // only grows.
        if (nSequence <= c.nServerSequence) continue;
        c.nServerSequence = nSequence;
        ParseServerMessage(c, a + 4, (size_t)n - 4, nSequence);
    }
}

// A packet of moves: the server id, the acknowledgements, one move command running forwards and
// turning (the key that hides its fields known from the game state), the end.
void SendMove(QClient& c, double vNow) {
    MessageWriter m;
    m.Long(c.nServerId);
    m.Long(c.nServerSequence);
    m.Long(c.nCommandSequence);
    if (c.nState >= 3) {
        // The server's time carried on by the local clock: 5000 received 30 ms ago gives 5030.
        int nTime = c.nServerTime + (int)((vNow - c.vServerTimeAt) * 1000.0);
        // Each command must be later than the one before, even when a new snapshot sets the
        // estimate back: after 5035 an estimate of 5030 becomes 5036.
        if (nTime <= c.nLastCmdTime) nTime = c.nLastCmdTime + 1;
        m.Byte(3);  // a move without delta
        m.Byte(1);
        // A 0 bit says that the time follows in full and not as a short difference.
        m.Bits(0, 1);
        m.Bits((uint32_t)nTime, 32);
        c.nLastCmdTime = nTime;
        if (!c.isKeyKnown) {
            m.Bits(0, 1);  // nothing but the time: standing
        } else {
            const std::string& z = c.tCommands[c.nCommandSequence & 63];
            // The server works out the same key from the acknowledgements at the head of this
            // packet, so the sequences used here must be those written above.
            uint32_t key = (uint32_t)(c.nChecksumFeed ^ c.nServerSequence ^ HashKey(z, 32)) ^ (uint32_t)nTime;
            m.Bits(1, 1);
            // The fields are differences from an empty command, so a zero costs one bit. Others
            // are xored with the key, of which Bits keeps as much as the field is wide: 127 in 8
            // bits with a low key byte of 0x5A goes out as 0x25.
            auto delta = [&](uint32_t v, int bits) {
                if (v == 0) {
                    m.Bits(0, 1);
                } else {
                    m.Bits(1, 1);
                    m.Bits(v ^ key, bits);
                }
            };
            delta((uint32_t)(nTime / 4) & 0xFFFF, 16);  // pitch: none; yaw turning
            delta(0, 16);
            delta(0, 16);
            delta(127, 8);  // forwards
            delta(0, 8);
            delta(0, 8);
            delta(0, 16);
            delta(0, 8);
        }
    }
    m.Byte(5);  // the end
    m.Byte(5);
    std::vector<uint8_t> a = m.w.a;
    const std::string& z = c.tCommands[c.nCommandSequence & 63];
    // Done last, over the finished message, with the same sequences and command text as above. The
    // first 12 bytes stay as they are.
    if (a.size() > 12) XorKeyed(a.data(), 12, a.size(), (uint8_t)(c.nChallenge ^ c.nServerId ^ c.nServerSequence), z);
    std::vector<uint8_t> t(6);
    // The header is the outgoing sequence in four bytes and the qport in two, low byte first: 1031
    // becomes 07 04. It is added after the xor and stays readable.
    memcpy(t.data(), &c.nOutSequence, 4);
    t[4] = (uint8_t)c.nQport, t[5] = (uint8_t)(c.nQport >> 8);
    c.nOutSequence++;
    t.insert(t.end(), a.begin(), a.end());
    sendto(c.nSocket, t.data(), t.size(), 0, (sockaddr*)&tOa, sizeof(tOa));
}

// The same steady clock that stamps vServerTimeAt, so SendMove may subtract the two.
double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

}  // namespace

// Starts the server in a folder of its own, takes its idle CPU, brings the clients in, measures
// for vSeconds and prints the figures. isOaMeasuring is not reset at the end, so this is meant for
// one run per process.
void RunOpenArena(double vSeconds) {
    if (access("/usr/games/openarena-server", X_OK) != 0) {
        printf("openarena: installing openarena-server and its data (apt)\n");
        fflush(stdout);
        // The program is looked for again after a successful install, so that the run goes on only
        // if it is really there.
        if (system("DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends openarena-server >/dev/null 2>&1") != 0 ||
            access("/usr/games/openarena-server", X_OK) != 0) {
            printf("openarena: could not be installed\n");
            return;
        }
    }
    // An array and not a pointer to a literal, because mkdtemp writes the name it chose into it.
    char zTemplate[] = "/tmp/roundoaXXXXXX";
    if (!mkdtemp(zTemplate)) return;
    const std::string zDir = zTemplate;
    const int nPort = RoundBench_FreeUdpPort();
    // HOME leads the server's own files into the run's folder, which is removed at the end. The 32
    // places and the sv_fps of 20 must agree with the client count and the divisors in the figures
    // below.
    pid_t nServer = RoundBench_StartIn(zDir, {"/usr/games/openarena-server", "+set", "dedicated", "1", "+set", "net_ip", "127.0.0.1",
                                              "+set", "net_port", std::to_string(nPort), "+set", "sv_pure", "0", "+set",
                                              "sv_maxclients", "32", "+set", "bot_enable", "0", "+set", "sv_fps", "20", "+map", "oa_dm1"},
                                       {{"HOME", zDir}});
    tOa.sin_family = AF_INET, tOa.sin_port = htons((uint16_t)nPort), tOa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (!RoundBench_WaitForText(zDir + "/output.txt", "Hunk_Clear", 60) && !RoundBench_WaitForText(zDir + "/output.txt", "items registered", 30)) {
        printf("openarena: the server did not start\n");
        RoundBench_Stop(nServer);
        return;
    }
    sleep(1);
    const double vIdle0 = RoundBench_CpuSecondsOf(nServer);
    sleep(3);
    // CPU seconds over a pause of 3 s, as milliseconds per second: 0.06 s of CPU gives 20.
    const double vIdle = (RoundBench_CpuSecondsOf(nServer) - vIdle0) * 1000.0 / 3.0;
    // Builds the static tree now, as its many insertions would otherwise hold up the loop at the
    // first message.
    MessageTree();
    std::vector<QClient> atClients(32);
    for (size_t i = 0; i < atClients.size(); i++) {
        QClient& c = atClients[i];
        c.nSocket = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in t{};
        t.sin_family = AF_INET, t.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the system choose, so each client has an address of its own for the server
        // to answer.
        bind(c.nSocket, (sockaddr*)&t, sizeof(t));
        c.nQport = 1000 + (int)i;
    }
    // The measured time begins once every client is in the game (the server answers a challenge a
    // second or so to one address), or after 40 s.
    const double vStart = Now();
    // vEnd is provisional, with room for the 40 s of joining; it is set anew when measuring
    // begins. The -1 in vCpuFrom stands until then.
    double vEnd = vStart + 40.0 + vSeconds, vNextAsk = vStart, vNextMove = vStart, vCpuFrom = -1;
    while (Now() < vEnd) {
        double vNow = Now();
        bool isAllIn = true;
        for (QClient& c : atClients) isAllIn = isAllIn && c.nState == 3;
        if (!isOaMeasuring && (isAllIn || vNow >= vStart + 40.0)) {
            isOaMeasuring = true;
            vCpuFrom = RoundBench_CpuSecondsOf(nServer);
            vEnd = vNow + vSeconds;
        }
        for (QClient& c : atClients) Receive(c);
        // Each client repeats the request of its present state every half second until the answer
        // moves it on, which also makes up for lost packets.
        if (vNow >= vNextAsk) {
            for (size_t i = 0; i < atClients.size(); i++) {
                QClient& c = atClients[i];
                if (c.nState == 0) SendOobText(c, "getchallenge " + std::to_string(1000 + i) + " Quake3Arena");
                if (c.nState == 1) {
                    // The game asks for a client id of 32 hexadecimal digits.
                    char zGuid[33];
                    // The number is padded with zeros to 32 digits and differs for each client:
                    // client 5 ends in C0DE05. The array's last byte is for the terminator.
                    snprintf(zGuid, sizeof(zGuid), "%032X", (unsigned)(0xC0DE00 + i));
                    // The quotes make the whole text one argument. The qport must be the one that
                    // SendMove puts in its header.
                    std::string zInfo = "\"\\challenge\\" + std::to_string(c.nChallenge) + "\\qport\\" + std::to_string(c.nQport) +
                                        "\\protocol\\71\\name\\Peer" + std::to_string(i) + "\\rate\\25000\\snaps\\20\\model\\sarge" +
                                        "\\cl_guid\\" + zGuid + "\"";
                    // The word itself stays plain and only the text after it is compressed.
                    std::vector<uint8_t> a = {'c', 'o', 'n', 'n', 'e', 'c', 't', ' '};
                    std::vector<uint8_t> t = Compress(zInfo);
                    a.insert(a.end(), t.begin(), t.end());
                    SendOob(c, a);
                }
            }
            vNextAsk = vNow + 0.5;
        }
        // Clients in state 2 send too: without a move, but with the acknowledgements, while they
        // wait for the game state.
        if (vNow >= vNextMove) {
            for (QClient& c : atClients)
                if (c.nState >= 2) SendMove(c, vNow);
            // Counted from the due time and not from now, so delays do not lower the rate: a move
            // due at 1.000 and sent at 1.003 is followed by one due at 1.050.
            vNextMove += 0.050;
        }
        usleep(2000);
    }
    // Milliseconds of CPU per second of measuring: 6 s over 120 s gives 50, which is 2.5 ms for
    // each of the 20 ticks.
    const double vCpu = (RoundBench_CpuSecondsOf(nServer) - vCpuFrom) * 1000.0 / vSeconds;
    int nIn = 0, nKeyed = 0, anStates[4] = {};
    for (QClient& c : atClients) anStates[c.nState]++;
    double vBytes = 0, vSnaps = 0;
    for (QClient& c : atClients) {
        // State 3 alone is not enough: a client counts as in the game only if a snapshot reached
        // it in the measured time.
        if (c.nState >= 3 && c.nSnapshots > 0) nIn++;
        nKeyed += c.isKeyKnown;
        // Sums over all clients, divided by 32 when printed, so a client that never got in lowers
        // the average.
        vBytes += (double)c.nBytes / vSeconds;
        vSnaps += (double)c.nSnapshots / vSeconds;
        SendOobText(c, "disconnect");
        close(c.nSocket);
    }
    printf("openarena-server (ioq3ded, 32 UDP clients of our own, %d in the game with snapshots, %d moving, %.0f s, sv_fps 20):\n", nIn,
           nKeyed, vSeconds);
    printf("  server CPU %.1f ms per second, %.3f ms per tick (20 ticks a second), %.2f ms per second per client; idle %.1f ms per second\n",
           vCpu, vCpu / 20.0, vCpu / 32.0, vIdle);
    printf("  bytes per client per second received: %.0f (IP and UDP headers included); snapshots per client per second: %.1f\n",
           vBytes / 32.0, vSnaps / 32.0);
    printf("  clients waiting for the challenge %d, for the connection %d, for the game state %d, in the game %d\n", anStates[0],
           anStates[1], anStates[2], anStates[3]);
    RoundBench_Stop(nServer);
    // The variable need only be set, whatever its value. The folder is removed after the server
    // has been stopped, so that it no longer writes there.
    if (getenv("ROUND_BENCH_KEEP")) printf("  the run's folder is kept in %s\n", zDir.c_str());
    else if (system(("rm -rf " + zDir).c_str()) != 0) fprintf(stderr, "round_bench: %s left behind\n", zDir.c_str());
}
