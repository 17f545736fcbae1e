// Game message bodies: each codec gives back what it was given, the packed position update keeps
// every position in the fewest bits, and malformed or unauthorised bodies are refused.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "net/gamemsg.h"

namespace {

// Encodes game message records into bodies, decodes them again and checks the bytes, the sizes and
// the verdicts. RoundTrip does the shared work for the field tests: encode, check, decode, encode
// again, then hand the decoded record back for the caller to compare. The packed update and
// refusal tests read or overwrite body bytes directly, so they depend on the layout: the code in
// the first four bytes, the count from byte 8 in STAT and ZNUP, and ZNUP's three widths in bytes 9
// to 11. Each test fills its own records and buffers, so the order in which they run does not
// matter.
#define CODE(s) GAMEMSG_CODE(s[0], s[1], s[2], s[3])

// The expected size is passed in by the caller rather than taken from the code table, so a change
// of layout shows up here even if encoder and decoder change together.
template <class T> T RoundTrip(const T& t, const char* zCode, int32 nExpectedSize) {
    std::vector<uint8> tBody(GAMEMSG_MAX_BODY);
    int32 n = GameMsg_Encode(t, CODE(zCode), tBody.data(), (int32)tBody.size());
    EXPECT_EQ(n, nExpectedSize) << zCode;
    EXPECT_EQ(GameMsg_GetCode(tBody.data()), CODE(zCode));
    // The body is checked as coming from the server, since a code such as INIT is refused when a
    // client sends it.
    EXPECT_EQ(GameMsg_Check(tBody.data(), n, 1, 0), GAMEMSG_OK) << zCode;
    T tBack{};
    EXPECT_TRUE(GameMsg_Decode(&tBack, tBody.data(), n)) << zCode;
    // Re-encoding what was decoded gives the same bytes.
    std::vector<uint8> tAgain(GAMEMSG_MAX_BODY);
    EXPECT_EQ(GameMsg_Encode(tBack, CODE(zCode), tAgain.data(), (int32)tAgain.size()), n);
    // This also covers fields the caller does not compare: a nonzero value lost in decoding would
    // make the two bodies differ.
    EXPECT_EQ(0, memcmp(tBody.data(), tAgain.data(), (size_t)n)) << zCode;
    return tBack;
}

TEST(GameMsg, CodeIsStoredWithItsCharactersReversed) {
    uint8 a[224];
    GMCreatePlayer t{};
    ASSERT_EQ(GameMsg_Encode(t, CODE("CRPL"), a, sizeof(a)), 224);
    // The code is a 32-bit number stored low byte first: 0x4352504C goes out as 4C 50 52 43, which
    // reads "LPRC".
    EXPECT_EQ(0, memcmp(a, "LPRC", 4));
    EXPECT_EQ(CODE("CRPL"), 0x4352504Cu);
    char z[5];
    GameMsg_CodeText(CODE("CRPL"), z);
    EXPECT_STREQ(z, "CRPL");
}

TEST(GameMsg, CreatePlayerRoundTripsEveryField) {
    GMCreatePlayer t{};
    t.nTime = 123456, t.nNetworkId = 7, t.nTeam = 1, t.nWeaponInHand = -1;
    // Every slot gets its own value, so a shifted or swapped array would show: weapons run from -1
    // to 12 * 3 - 1 = 35, ammunition from 1000 to 1012.
    for (int i = 0; i < 13; i++) t.anWeapons[i] = i * 3 - 1, t.anAmmo[i] = 1000 + i;
    t.vFovTangent = 1.0f, t.isDead = 1, t.isJoining = 1, t.nBandwidth = 400;
    strcpy(t.zName, "Player One"), strcpy(t.zModel, "urban1_1");
    GMCreatePlayer b = RoundTrip(t, "CRPL", 224);
    EXPECT_EQ(b.nTime, 123456);
    EXPECT_EQ(b.anWeapons[12], 35);
    EXPECT_EQ(b.anAmmo[0], 1000);
    EXPECT_EQ(b.vFovTangent, 1.0f);
    EXPECT_EQ(b.isJoining, 1);
    EXPECT_EQ(b.nBandwidth, 400);
    EXPECT_STREQ(b.zName, "Player One");
    EXPECT_STREQ(b.zModel, "urban1_1");
}

TEST(GameMsg, FloatDoubleTextAndShortFieldsRoundTrip) {
    GMBomb tBomb{};
    // The fractions used here are exact in binary, so they can be compared with plain equality
    // after the trip.
    tBomb.nNetworkId = 3, tBomb.isDefused = 1, tBomb.avPosition[2] = -4096.5, tBomb.avMatrix[8] = 0.25f;
    tBomb.nMatrixCounter = 9, tBomb.vBombTime = 45.5, tBomb.nBomb2 = -2;
    strcpy(tBomb.zArea, "Bomb area B");
    GMBomb b = RoundTrip(tBomb, "BOMB", 136);
    EXPECT_EQ(b.avPosition[2], -4096.5);
    EXPECT_EQ(b.vBombTime, 45.5);
    EXPECT_STREQ(b.zArea, "Bomb area B");

    GMGrenadeUpdate tGrenade{};
    // 0xBEEF has its top bit set: read back as a signed 16-bit value it would be -16657 and fail
    // the comparison.
    tGrenade.avVelocity[1] = -3.5f, tGrenade.nState1 = 0xBEEF, tGrenade.nState2 = 200;
    GMGrenadeUpdate g = RoundTrip(tGrenade, "UPGR", 56);
    EXPECT_EQ(g.nState1, 0xBEEF);
    EXPECT_EQ(g.avVelocity[1], -3.5f);

    GMChat tChat{};
    strcpy(tChat.zText, "Anna: hello\n"), tChat.nTeam = -1, tChat.isAnnounce = 1;
    EXPECT_STREQ(RoundTrip(tChat, "CHAT", 272).zText, "Anna: hello\n");

    GMPong tPong{};
    tPong.nEcho = 1111, tPong.nTime = 2222;
    GMPong p = RoundTrip(tPong, "PONG", 12);
    EXPECT_EQ(p.nEcho, 1111);
    EXPECT_EQ(p.nTime, 2222);

    GMDrop tDrop{};
    tDrop.avPosition[0] = 1.25, tDrop.vYaw = 0.5f, tDrop.anAmmo[1] = 30, tDrop.nNetworkId = 4;
    EXPECT_EQ(RoundTrip(tDrop, "DROP", 72).anAmmo[1], 30);
}

// Every fixed code's record encodes to the size of the code table.
TEST(GameMsg, EveryFixedCodeHasItsTableSize) {
    // nSize is the length the encoder returned, not the expected one; that comes from the code
    // table in the loop below.
    struct Case {
        const char* zCode;
        int32 nSize;
    };
    uint8 a[GAMEMSG_MAX_BODY];
    // All the records are encoded into the same buffer, each over the last, because only the
    // returned lengths are kept.
    const Case atCases[] = {{"CRPL", GameMsg_Encode(GMCreatePlayer{}, CODE("CRPL"), a, sizeof(a))},
                            {"DEPL", GameMsg_Encode(GMDestroyPlayer{}, CODE("DEPL"), a, sizeof(a))},
                            {"INIT", GameMsg_Encode(GMInitGameSettings{}, CODE("INIT"), a, sizeof(a))},
                            {"DAMG", GameMsg_Encode(GMDamage{}, CODE("DAMG"), a, sizeof(a))},
                            {"KILL", GameMsg_Encode(GMKill{}, CODE("KILL"), a, sizeof(a))},
                            {"SPWN", GameMsg_Encode(GMPair{}, CODE("SPWN"), a, sizeof(a))},
                            {"PICK", GameMsg_Encode(GMPickup{}, CODE("PICK"), a, sizeof(a))},
                            {"RQDR", GameMsg_Encode(GMDrop{}, CODE("RQDR"), a, sizeof(a))},
                            {"ACTI", GameMsg_Encode(GMActivate{}, CODE("ACTI"), a, sizeof(a))},
                            {"OBJT", GameMsg_Encode(GMObjective{}, CODE("OBJT"), a, sizeof(a))},
                            {"EQUI", GameMsg_Encode(GMEquip{}, CODE("EQUI"), a, sizeof(a))},
                            {"TSCR", GameMsg_Encode(GMTeamScore{}, CODE("TSCR"), a, sizeof(a))},
                            {"SETT", GameMsg_Encode(GMSettings{}, CODE("SETT"), a, sizeof(a))},
                            {"PING", GameMsg_Encode(GMPing{}, CODE("PING"), a, sizeof(a))}};
    for (const Case& c : atCases) EXPECT_EQ(c.nSize, GameMsg_Find(CODE(c.zCode))->nSize) << c.zCode;
}

TEST(GameMsg, CountedBodiesRoundTrip) {
    GMStats* ptStats = new GMStats{};
    ptStats->nCount = 3;
    for (int i = 0; i < 3; i++) ptStats->atPlayers[i].nNetworkId = i, ptStats->atPlayers[i].nKills = 10 * i;
    ptStats->atPlayers[2].vLoss = 12.5f;
    // Only the counted entries are in the body: 12 bytes before them and 72 for each of three
    // players, 228 in all.
    GMStats tStats = RoundTrip(*ptStats, "STAT", 12 + 72 * 3);
    EXPECT_EQ(tStats.atPlayers[2].nKills, 20);
    EXPECT_EQ(tStats.atPlayers[2].vLoss, 12.5f);
    delete ptStats;

    GMList* ptList = new GMList{};
    ptList->eKind = 2, ptList->nCount = 2;
    ptList->atLines[1].nIndex = 5;
    strcpy(ptList->atLines[1].zText, "map five");
    GMList tList = RoundTrip(*ptList, "LIST", 48 + 96);
    EXPECT_STREQ(tList.atLines[1].zText, "map five");
    delete ptList;

    GMUpdate tUpdate{};
    tUpdate.nCount = 1;
    // Negative positions and shorts show that signs survive, and the differing values would reveal
    // fields written in the wrong order.
    tUpdate.atEntries[0] = GMHumanEntry{4, {100, -200, 300}, {1, 2, 3}, {-5, 6}, {7, 8, 9, 10, 11}};
    GMUpdate b = RoundTrip(tUpdate, "HNUP", 48);
    EXPECT_EQ(b.atEntries[0].anPosition[1], -200);
    EXPECT_EQ(b.atEntries[0].anShorts[0], -5);
    EXPECT_EQ(b.atEntries[0].anFlags[4], 11);
}

TEST(GameMsg, PackedUpdateOfTwoHumansOneUnitApartUsesWidthsOne) {
    GMUpdate t{};
    t.nCount = 2;
    t.atEntries[0] = GMHumanEntry{1, {10, 20, 30}, {0, 0, 0}, {0, 0}, {0, 0, 0, 0, 0}};
    t.atEntries[1] = GMHumanEntry{2, {11, 20, 30}, {0, 0, 0}, {0, 0}, {0, 0, 0, 0, 0}};
    uint8 a[256];
    int32 n = GameMsg_Encode(t, CODE("ZNUP"), a, sizeof(a));
    // The 28 fixed bytes are followed by 14 unpacked bytes for each of the two humans, then the
    // packed positions: three axes of one bit for two humans are 6 bits, rounded up to one byte.
    EXPECT_EQ(n, 28 + 28 + 1);
    EXPECT_EQ(a[9], 1);
    // The second and third axes have no spread at all, yet still take one bit: a width is never 0
    // here.
    EXPECT_EQ(a[10], 1);
    EXPECT_EQ(a[11], 1);
}

// Property: random groups of humans come back exactly, in bodies of the size their widths give,
// and no smaller width would hold the spread.
TEST(GameMsg, PackedUpdateKeepsEveryPositionInTheFewestBits) {
    // The fixed seed makes each run draw the same groups, so a failing round can be repeated.
    std::mt19937 tRandom(77);
    for (int nRound = 0; nRound < 500; nRound++) {
        GMUpdate t{};
        t.nTime = (int32)tRandom();
        // The remainder is at most GMUPDATE_MAX - 2, so the count runs from 2 to GMUPDATE_MAX and
        // fits atEntries.
        t.nCount = 2 + (int32)(tRandom() % (GMUPDATE_MAX - 1));
        int32 nSpread = (int32)(tRandom() % 31);
        for (int32 i = 0; i < t.nCount; i++) {
            GMHumanEntry& e = t.atEntries[i];
            e.nNetworkId = (uint8)i;
            for (int k = 0; k < 3; k++) {
                // Spread 4 gives a range of 16 and positions from -8 to 7, and spread 0 puts
                // everyone at 0. Spread 30 instead draws from nearly all 32-bit values, where the
                // cast below yields the negative ones, so widths up to 32 are reached.
                uint32 nRange = nSpread >= 30 ? 0xFFFFFFFFu : (1u << nSpread);
                e.anPosition[k] = (int32)(tRandom() % nRange) - (nSpread >= 30 ? 0 : (int32)(nRange / 2));
            }
            e.anShorts[1] = (int16)tRandom();
            e.anFlags[2] = (uint8)tRandom();
        }
        uint8 a[2048];
        int32 n = GameMsg_Encode(t, CODE("ZNUP"), a, sizeof(a));
        ASSERT_GT(n, 0);
        int32 nBits = 0;
        for (int k = 0; k < 3; k++) {
            // 64 bits are needed because the distance between two int32 positions can reach
            // 4294967295.
            int64 nMin = INT64_MAX, nMax = INT64_MIN;
            for (int32 i = 0; i < t.nCount; i++) {
                nMin = std::min<int64>(nMin, t.atEntries[i].anPosition[k]);
                nMax = std::max<int64>(nMax, t.atEntries[i].anPosition[k]);
            }
            int32 w = a[9 + k];
            // A width of w bits holds offsets from 0 to 2^w - 1. For a spread of 5 the width must
            // be 3: 7 is enough, while the 3 that two bits hold is not.
            EXPECT_GE(((int64)1 << w) - 1, nMax - nMin);
            // Width 1 is the floor and is used even for a spread of 0, so there is no smaller
            // width to rule out.
            if (w > 1) {
                EXPECT_LT(((int64)1 << (w - 1)) - 1, nMax - nMin);
            }
            nBits += w * t.nCount;
        }
        // The bits of all axes are rounded up to bytes once, together. Widths 3, 4 and 5 for three
        // humans make 36 bits, so 5 bytes, and a body of 28 + 42 + 5 = 75.
        EXPECT_EQ(n, 28 + 14 * t.nCount + (nBits + 7) / 8);
        GMUpdate b{};
        ASSERT_TRUE(GameMsg_Decode(&b, a, n));
        ASSERT_EQ(b.nCount, t.nCount);
        for (int32 i = 0; i < t.nCount; i++) {
            for (int k = 0; k < 3; k++) ASSERT_EQ(b.atEntries[i].anPosition[k], t.atEntries[i].anPosition[k]);
            EXPECT_EQ(b.atEntries[i].anShorts[1], t.atEntries[i].anShorts[1]);
            EXPECT_EQ(b.atEntries[i].anFlags[2], t.atEntries[i].anFlags[2]);
        }
    }
}

// Bodies that lie about their size, count or texts are refused, as are a client's messages that
// only the server may send or that speak for another player.
TEST(GameMsg, MalformedAndUnauthorisedBodiesAreRefused) {
    uint8 aChat[272];
    GMChat tChat{};
    GameMsg_Encode(tChat, CODE("CHAT"), aChat, sizeof(aChat));
    // Fills the whole 256-byte text, leaving no terminating zero inside it.
    memset(aChat + 8, 'x', 256);
    uint8 aStat[12 + 72];
    GMStats* ptStats = new GMStats{};
    ptStats->nCount = 1;
    GameMsg_Encode(*ptStats, CODE("STAT"), aStat, sizeof(aStat));
    delete ptStats;
    uint8 aStatLie[sizeof(aStat)];
    memcpy(aStatLie, aStat, sizeof(aStat));
    // The count now claims a million players while the body still holds the bytes of one.
    GameMsg_PutU32(aStatLie + 8, 1000000);
    uint8 aZnup[64] = {0};
    GameMsg_PutU32(aZnup, CODE("ZNUP"));
    // Two humans with a first width of 40 bits, more than a 32-bit position can need; the other
    // widths are valid, so only this one can cause the refusal.
    aZnup[8] = 2, aZnup[9] = 40, aZnup[10] = 1, aZnup[11] = 1;
    uint8 aSett[88];
    GMSettings tSett{};
    tSett.nNetworkId = 5;
    GameMsg_Encode(tSett, CODE("SETT"), aSett, sizeof(aSett));
    uint8 aInit[216];
    GameMsg_Encode(GMInitGameSettings{}, CODE("INIT"), aInit, sizeof(aInit));
    uint8 aUnknown[8] = {'X', 'X', 'X', 'X', 0, 0, 0, 0};
    uint8 aShortZnup[20] = {0};
    GameMsg_PutU32(aShortZnup, CODE("ZNUP"));
    aShortZnup[8] = 2;
    GMUpdate tUpdate;
    // Decode is called without Check before it, so it must refuse by itself a body of 20 bytes,
    // shorter than the 28 fixed bytes of a packed update.
    EXPECT_FALSE(GameMsg_Decode(&tUpdate, aShortZnup, sizeof(aShortZnup)));
    // isFromServer and nSender are what the receiver knows about the origin, apart from the bytes.
    // The same settings body for player 5 is therefore refused from sender 3 and accepted from
    // sender 5.
    struct Case {
        const char* zName;
        const uint8* p;
        int32 n;
        int isFromServer;
        int32 nSender;
        int32 eExpected;
    };
    const Case atCases[] = {
        {"text without terminator", aChat, 272, 1, 0, GAMEMSG_BAD_TEXT},
        {"short body", aChat, 100, 1, 0, GAMEMSG_BAD_SIZE},
        {"long body", aInit, 200, 1, 0, GAMEMSG_BAD_SIZE},
        {"count past the end", aStatLie, sizeof(aStatLie), 1, 0, GAMEMSG_BAD_SIZE},
        {"width over 32", aZnup, 64, 1, 0, GAMEMSG_BAD_SIZE},
        {"unknown code", aUnknown, 8, 1, 0, GAMEMSG_UNKNOWN},
        {"server-only code from a client", aInit, 216, 0, 3, GAMEMSG_NOT_ALLOWED},
        {"settings for another player", aSett, 88, 0, 3, GAMEMSG_NOT_OWNER},
        {"own settings", aSett, 88, 0, 5, GAMEMSG_OK},
        {"good statistics", aStat, sizeof(aStat), 0, 4, GAMEMSG_OK},
    };
    for (const Case& c : atCases) EXPECT_EQ(GameMsg_Check(c.p, c.n, c.isFromServer, c.nSender), c.eExpected) << c.zName;
}

}  // namespace
