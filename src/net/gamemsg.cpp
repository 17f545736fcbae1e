// Game message codecs and the code table (see gamemsg.h). Each body layout is written once, as a
// list of fields at their offsets that a writer and a reader both walk, so the two cannot drift.
#include "net/gamemsg.h"

#include <cstring>

#include "app/bitstream.h"
#include "base/bytes.h"

// Translates between message structures and their bytes on the wire, and judges received bodies. A
// table gives for a code its least size, entry size, permitted senders and the offset of the
// owner's id. Encoders clear the body, put code and time in front and let a field list write the
// rest; decoders check the length first, because the reader that walks the same list has no bounds
// of its own. GameMsg_Check joins the two: it looks the code up, tries a full decode, and for
// clients compares the ids in the body with the sender.
#define C GAMEMSG_CODE
#define S GAMEMSG_FROM_SERVER
#define K GAMEMSG_FROM_CLIENT
#define B GAMEMSG_FROM_BOTH

// Clients may send only their own requests and reports; what decides the game (creations of other
// players, spawns, pickups, drops, scores, settings of the session) comes from the server alone.
static const GameMessageInfo gamemsg_atTable[] = {
    {C('C', 'R', 'P', 'L'), "NetManager-GMCreatePlayer", 1, 224, 0, B, 8},
    {C('D', 'E', 'P', 'L'), "NetManager-GMDestroyPlayer", 1, 16, 0, B, 8},
    {C('I', 'N', 'I', 'T'), "NetManager-GMInitGameSettings", 1, 216, 0, S, -1},
    {C('H', 'N', 'U', 'P'), "NetManager-GMUpdate", 0, 16, 32, B, -1},
    {C('Z', 'N', 'U', 'P'), "NetManager_GMZUpdate", 0, 28, -1, S, -1},
    {C('D', 'A', 'M', 'G'), "NetManager-GMDamage", 1, 72, 0, B, -1},
    {C('K', 'I', 'L', 'L'), "NetManager-GMKill", 1, 32, 0, B, -1},
    {C('S', 'P', 'W', 'N'), "NetManager-GMSpawn", 1, 16, 0, S, -1},
    {C('S', 'P', 'E', 'C'), "NetManager-GMSpectate", 1, 16, 0, B, 8},
    {C('R', 'Q', 'S', 'W'), "NetManager-GMRequestSpawn", 1, 16, 0, K, 8},
    {C('P', 'I', 'C', 'K'), "NetManager-GMPickup", 1, 20, 0, S, -1},
    {C('R', 'Q', 'P', 'U'), "NetManager-GMRequestPickup", 1, 20, 0, K, 16},
    {C('D', 'R', 'O', 'P'), "NetManager-GMDrop", 1, 72, 0, S, -1},
    {C('R', 'Q', 'D', 'R'), "NetManager-GMRequestDrop", 1, 72, 0, K, 68},
    {C('A', 'C', 'T', 'I'), "NetManager-GMActivate", 1, 24, 0, B, -1},
    {C('O', 'B', 'J', 'T'), "NetManager-GMObjective", 1, 20, 0, S, -1},
    {C('E', 'Q', 'U', 'I'), "NetManager-GMEquip", 1, 24, 0, S, -1},
    {C('T', 'S', 'C', 'R'), "NetManager-GMTeamScore", 1, 48, 0, S, -1},
    {C('C', 'H', 'A', 'T'), "NetManager-GMChat", 1, 272, 0, B, -1},
    {C('S', 'E', 'T', 'T'), "NetManager-GMSettings", 1, 88, 0, B, 8},
    {C('S', 'T', 'A', 'T'), "NetManager-GMStats", 0, 12, 72, B, -1},
    {C('P', 'I', 'N', 'G'), "NetManager-GMPing", 0, 8, 0, B, -1},
    {C('P', 'O', 'N', 'G'), "NetManager-GMPong", 0, 12, 0, B, -1},
    {C('L', 'I', 'S', 'T'), "NetManager-GMList", 1, 48, 48, B, -1},  // players ask for evaluations too
    {C('B', 'O', 'M', 'B'), "NetManager-GMBomb", 1, 136, 0, B, 8},
    {C('U', 'P', 'G', 'R'), "NetManager-GMGrenadeUpdate", 0, 56, 0, B, -1},
    // Owned by other modules: their records are checked there; here only that a head is present.
    {C('G', 'M', 'I', 'M'), "NetworkGM-GameItem", 0, 10, -1, B, -1},
    {C('W', 'S', 'F', 'R'), "Weapon_Fire", 1, 8, -1, B, -1},
    {C('W', 'S', 'R', 'S'), "Weapon_Release", 1, 8, -1, B, -1},
    {C('W', 'S', 'R', 'L'), "Weapon_Reload", 1, 8, -1, B, -1},
    {C('W', 'S', 'Z', 'M'), "Weapon_Zoom", 1, 8, -1, B, -1},
    {C('W', 'S', 'A', 'T'), "Weapon_Activate", 1, 8, -1, B, -1},
};
#undef C
#undef S
#undef K
#undef B

int32 GameMsg_Count(void) { return (int32)(sizeof(gamemsg_atTable) / sizeof(gamemsg_atTable[0])); }

const GameMessageInfo* GameMsg_Get(int32 nIndex) {
    // The unsigned comparison catches negative indexes too: -1 becomes 4294967295, which is past
    // the end.
    if ((uint32)nIndex >= (uint32)GameMsg_Count()) return nullptr;
    return &gamemsg_atTable[nIndex];
}

const GameMessageInfo* GameMsg_Find(uint32 nCode) {
    for (const GameMessageInfo& t : gamemsg_atTable)
        if (t.nCode == nCode) return &t;
    // Null marks an unknown code, and both GameMsg_Check and GameMsg_DecodeAny refuse a body on
    // it.
    return nullptr;
}

void GameMsg_CodeText(uint32 nCode, char zOut[5]) {
    for (int i = 0; i < 4; i++) {
        // The first character is in the top byte, so the shifts are 24, 16, 8 and 0. Bytes outside
        // printable ASCII become '?', which keeps control characters from a received code out of
        // the text.
        char c = (char)(nCode >> (24 - 8 * i));
        zOut[i] = (c >= 32 && c < 127) ? c : '?';
    }
    zOut[4] = 0;
}

// Neither this nor GameMsg_GetTime knows the body's length: the caller must have checked for 4 and
// 8 bytes.
uint32 GameMsg_GetCode(const uint8* pBody) { return Bytes_Get32(pBody); }
int32 GameMsg_GetTime(const uint8* pBody) { return (int32)Bytes_Get32(pBody + 4); }

/*
==============================================================================
FIELD WALKERS
==============================================================================
*/
// Writes fields into a zeroed body.
struct GMWriter {
    uint8* p;
    // The parameters are references that are not const, although nothing is changed, so that one
    // field list fits both writer and reader. That is why encoders walk a copy of their message.
    void I(int32 o, int32& n) { Bytes_Put32(p + o, (uint32)n); }
    void U8(int32 o, uint8& n) { p[o] = n; }
    void U16(int32 o, uint16& n) { Bytes_Put16(p + o, n); }
    void I16(int32 o, int16& n) { Bytes_Put16(p + o, (uint16)n); }
    void F(int32 o, float& v) { Bytes_PutF32(p + o, v); }
    void D(int32 o, double& v) { Bytes_PutF64(p + o, v); }
    // A text keeps its terminator: what does not fit is cut.
    void T(int32 o, char* z, int32 nWidth) {
        // A width of 64 holds 63 characters at most. Bytes behind the terminator are left as they
        // are, so they are zero only because the body was cleared before.
        int32 n = (int32)strnlen(z, (size_t)nWidth - 1);
        memcpy(p + o, z, (size_t)n);
        p[o + n] = 0;
    }
    void Raw(int32 o, uint8* a, int32 n) { memcpy(p + o, a, (size_t)n); }
    bool isOk = true;
};

// Reads fields; a text without a terminator in its width spoils the body.
struct GMReader {
    // No method checks the body's end; the decoders compare the length with the layout before they
    // make a reader.
    const uint8* p;
    void I(int32 o, int32& n) { n = (int32)Bytes_Get32(p + o); }
    void U8(int32 o, uint8& n) { n = p[o]; }
    void U16(int32 o, uint16& n) { n = Bytes_Get16(p + o); }
    void I16(int32 o, int16& n) { n = (int16)Bytes_Get16(p + o); }
    void F(int32 o, float& v) { v = Bytes_GetF32(p + o); }
    void D(int32 o, double& v) { v = Bytes_GetF64(p + o); }
    void T(int32 o, char* z, int32 nWidth) {
        // The search stops at the field's width, so a missing terminator is noticed without
        // reading into the next field.
        const void* pEnd = memchr(p + o, 0, (size_t)nWidth);
        if (!pEnd) {
            // The walk goes on after a bad text and the result is refused at the end through isOk;
            // the empty string keeps the destination terminated.
            isOk = false;
            z[0] = 0;
            return;
        }
        // Copies up to and including the terminator, so the destination must be able to hold
        // nWidth bytes.
        memcpy(z, p + o, (size_t)((const uint8*)pEnd - (p + o)) + 1);
    }
    void Raw(int32 o, uint8* a, int32 n) { memcpy(a, p + o, (size_t)n); }
    bool isOk = true;
};

// Bytes 16 to 23 carry no field and go out as zero. The weapons fill 28 to 79 and the ammo 80 to
// 131; the model ends at 208 + 16 = 224, the size given to GAMEMSG_FIXED.
template <class V> static void Fields(V& v, GMCreatePlayer& t) {
    v.I(8, t.nNetworkId), v.I(12, t.nTeam), v.I(24, t.nWeaponInHand);
    for (int i = 0; i < 13; i++) v.I(28 + 4 * i, t.anWeapons[i]), v.I(80 + 4 * i, t.anAmmo[i]);
    v.F(132, t.vFovTangent), v.U8(136, t.isDead), v.U8(137, t.isJoining), v.I(140, t.nBandwidth);
    v.T(144, t.zName, 64), v.T(208, t.zModel, 16);
}
template <class V> static void Fields(V& v, GMDestroyPlayer& t) { v.I(8, t.nNetworkId), v.U8(12, t.eReason); }
// The session is copied as an unbroken block without looking into it. It starts at 12 in a body of
// 216, so it can have 204 bytes at most.
template <class V> static void Fields(V& v, GMInitGameSettings& t) { v.Raw(12, t.aSession, GAMEMSG_SESSION_SIZE); }
// Bytes 28 to 31 stay unused, which puts the doubles at 32, 40 and 48; the floats follow at 56, 60
// and 64.
template <class V> static void Fields(V& v, GMDamage& t) {
    v.F(8, t.vDamage), v.I(12, t.nHitZone), v.I(16, t.eKind), v.I(20, t.nVictim), v.I(24, t.nAttacker);
    for (int i = 0; i < 3; i++) v.D(32 + 8 * i, t.avPosition[i]), v.F(56 + 4 * i, t.avDirection[i]);
}
// The victim's place at 12 must not move on its own: GameMsg_Check reads it there directly.
template <class V> static void Fields(V& v, GMKill& t) {
    v.I(8, t.nKiller), v.I(12, t.nVictim), v.I(16, t.nHitZone), v.I(20, t.eDeathKind), v.I(24, t.nWeapon);
    v.U8(28, t.isSpawnKill);
}
// Shared by SPWN, SPEC and RQSW, which differ only in their code.
template <class V> static void Fields(V& v, GMPair& t) { v.I(8, t.nNetworkId), v.I(12, t.nValue); }
// For RQPU the table names offset 16 as the owner's, so nNetworkId has to stay there.
template <class V> static void Fields(V& v, GMPickup& t) { v.I(8, t.nItem), v.I(12, t.nValue), v.I(16, t.nNetworkId); }
// The position's doubles end at 31 and the angles' floats at 43. The id at 68 is the owner field
// the table gives for RQDR.
template <class V> static void Fields(V& v, GMDrop& t) {
    for (int i = 0; i < 3; i++) v.D(8 + 8 * i, t.avPosition[i]), v.F(32 + 4 * i, t.avAngles[i]);
    v.F(44, t.vYaw), v.I(48, t.nWeapon), v.I(52, t.nItem), v.I(56, t.nRounds);
    v.I(60, t.anAmmo[0]), v.I(64, t.anAmmo[1]), v.I(68, t.nNetworkId);
}
template <class V> static void Fields(V& v, GMActivate& t) {
    v.I(8, t.eKind), v.I(12, t.nTask), v.I(16, t.anValues[0]), v.I(20, t.anValues[1]);
}
template <class V> static void Fields(V& v, GMObjective& t) { v.I(8, t.nTask), v.U8(12, t.isCompleted), v.I(16, t.nWhoDidIt); }
template <class V> static void Fields(V& v, GMEquip& t) {
    v.U8(8, t.eClass), v.I(12, t.nItem), v.I(16, t.nAmount), v.I(20, t.nNetworkId);
}
// Bytes 24 to 27 carry no field and stay zero.
template <class V> static void Fields(V& v, GMTeamScore& t) {
    v.I(8, t.anScore[0]), v.I(12, t.anScore[1]), v.I(16, t.nRounds), v.I(20, t.nRoundEnd);
    v.I(28, t.anMission[0]), v.I(32, t.anMission[1]), v.I(36, t.nWarmup), v.I(40, t.nObjectiveTime);
    v.U8(44, t.isLoading);
}
// The text takes 8 to 263, so 255 characters fit before the terminator.
template <class V> static void Fields(V& v, GMChat& t) { v.T(8, t.zText, 256), v.I(264, t.nTeam), v.U8(268, t.isAnnounce); }
template <class V> static void Fields(V& v, GMSettings& t) {
    v.I(8, t.nNetworkId), v.I(12, t.nTeam), v.I(16, t.nModel), v.I(20, t.nFace), v.T(24, t.zName, 64);
}
// A PING is only its code and time, 8 bytes, so there is nothing to walk.
template <class V> static void Fields(V&, GMPing&) {}
template <class V> static void Fields(V& v, GMPong& t) { v.I(8, t.nTime); }
// The area text runs from 20 to 55, the doubles from 56 to 79 and the matrix from 80 to 115. The
// time at 124 is not on a multiple of 8, so it has to go through the byte helpers and not through
// a cast pointer.
template <class V> static void Fields(V& v, GMBomb& t) {
    v.I(8, t.nNetworkId), v.I(12, t.nArea), v.I(16, t.isDefused), v.T(20, t.zArea, 36);
    for (int i = 0; i < 3; i++) v.D(56 + 8 * i, t.avPosition[i]);
    for (int i = 0; i < 9; i++) v.F(80 + 4 * i, t.avMatrix[i]);
    v.I(116, t.nMatrixCounter), v.I(120, t.nBomb1), v.D(124, t.vBombTime), v.I(132, t.nBomb2);
}
template <class V> static void Fields(V& v, GMGrenadeUpdate& t) {
    for (int i = 0; i < 3; i++) v.D(8 + 8 * i, t.avPosition[i]), v.F(32 + 4 * i, t.avVelocity[i]);
    v.U8(44, t.nState0), v.U16(46, t.nState1), v.U8(48, t.nState2);
}
// Offsets count from the start of an entry, as there is no code or time in it. Five integers, a
// float and twelve integers make 20 + 4 + 48 = 72 bytes, the entry size that the counted codec
// steps by.
template <class V> static void Fields(V& v, GMPlayerStats& t) {
    // The pointer lists fix the order on the wire, so members of the structure can be rearranged
    // without changing the format.
    int32* an[] = {&t.nNetworkId, &t.nPing, &t.anPercentile[0], &t.anPercentile[1], &t.anPercentile[2]};
    for (int i = 0; i < 5; i++) v.I(4 * i, *an[i]);
    v.F(20, t.vLoss);
    int32* am[] = {&t.nSent, &t.nReceived, &t.nLost, &t.nDuplicates, &t.nLate, &t.nReserved, &t.nBytesSent,
                   &t.nBytesReceived, &t.nBandwidth, &t.nKills, &t.nDeaths, &t.nObjectives};
    for (int i = 0; i < 12; i++) v.I(24 + 4 * i, *am[i]);
}
// The fields of a human entry after its id and position: at +16.. in HNUP, +1.. in ZNUP.
template <class V> static void EntryTail(V& v, GMHumanEntry& t, int32 oBytes, int32 oShorts, int32 oFlags) {
    // The three offsets let both update formats share this. In ZNUP the bytes stand at 1 to 3, the
    // shorts at 4 to 7 and the flags at 8 to 12, which leaves the last of the 14 bytes unused.
    for (int i = 0; i < 3; i++) v.U8(oBytes + i, t.anBytes[i]);
    for (int i = 0; i < 2; i++) v.I16(oShorts + 2 * i, t.anShorts[i]);
    for (int i = 0; i < 5; i++) v.U8(oFlags + i, t.anFlags[i]);
}

// Size, code and time, then the fields.
template <class T> static int32 EncodeFixed(const T& t, uint32 nCode, int32 nTime, uint8* pOut, int32 nSize, int32 nBody) {
    // Returns 0 with the buffer untouched when the body does not fit; otherwise the number of
    // bytes written.
    if (nSize < nBody) return 0;
    // Clearing gives the gaps between fields a fixed value, so no old buffer contents are sent,
    // and T relies on it for the bytes after a text.
    memset(pOut, 0, (size_t)nBody);
    Bytes_Put32(pOut, nCode);
    Bytes_Put32(pOut + 4, (uint32)nTime);
    GMWriter w{pOut};
    T tCopy = t;
    Fields(w, tCopy);
    return nBody;
}

template <class T> static bool DecodeFixed(T* pt, const uint8* pBody, int32 nLength, int32 nBody, int32* pnTime) {
    // The length has to match exactly. This is the one bounds check for the whole walk, since the
    // field offsets all lie within nBody.
    if (nLength != nBody) return false;
    // Members that the field list does not cover come out as zero; T must be a plain structure for
    // this.
    memset(pt, 0, sizeof(*pt));
    *pnTime = GameMsg_GetTime(pBody);
    GMReader r{pBody};
    Fields(r, *pt);
    return r.isOk;
}

// Makes the encode and decode pair for one type. TimeField names the member that travels at +4,
// outside the field list. After a refused length the decoder still sets that member, to 0, so the
// structure should be used only when the result is true.
#define GAMEMSG_FIXED(Type, nBody, TimeField)                                                   \
    int32 GameMsg_Encode(const Type& t, uint32 nCode, uint8* pOut, int32 nSize) {               \
        return EncodeFixed(t, nCode, t.TimeField, pOut, nSize, nBody);                          \
    }                                                                                           \
    bool GameMsg_Decode(Type* pt, const uint8* pBody, int32 nLength) {                          \
        int32 nTime = 0;                                                                        \
        bool isOk = DecodeFixed(pt, pBody, nLength, nBody, &nTime);                             \
        pt->TimeField = nTime;                                                                  \
        return isOk;                                                                            \
    }
GAMEMSG_FIXED(GMCreatePlayer, 224, nTime)
GAMEMSG_FIXED(GMDestroyPlayer, 16, nTime)
GAMEMSG_FIXED(GMInitGameSettings, 216, nTime)
GAMEMSG_FIXED(GMDamage, 72, nTime)
GAMEMSG_FIXED(GMKill, 32, nTime)
GAMEMSG_FIXED(GMPair, 16, nTime)
GAMEMSG_FIXED(GMPickup, 20, nTime)
GAMEMSG_FIXED(GMDrop, 72, nTime)
GAMEMSG_FIXED(GMActivate, 24, nTime)
GAMEMSG_FIXED(GMObjective, 20, nTime)
GAMEMSG_FIXED(GMEquip, 24, nTime)
GAMEMSG_FIXED(GMTeamScore, 48, nTime)
GAMEMSG_FIXED(GMChat, 272, nTime)
GAMEMSG_FIXED(GMSettings, 88, nTime)
GAMEMSG_FIXED(GMPing, 8, nTime)
GAMEMSG_FIXED(GMPong, 12, nEcho)  // the PING's time stands at +4, the answerer's at +8
GAMEMSG_FIXED(GMBomb, 136, nTime)
GAMEMSG_FIXED(GMGrenadeUpdate, 56, nTime)
#undef GAMEMSG_FIXED

/*
==============================================================================
COUNTED BODIES
==============================================================================
*/
int32 GameMsg_Encode(const GMStats& t, uint32 nCode, uint8* pOut, int32 nSize) {
    // Checked before the count is multiplied or used as an index, so neither the size nor the
    // array access can run over.
    if (t.nCount < 0 || t.nCount > GMSTATS_MAX) return 0;
    // Two players make 12 + 144 = 156 bytes, the second entry starting at 84.
    int32 nBody = 12 + 72 * t.nCount;
    if (nSize < nBody) return 0;
    memset(pOut, 0, (size_t)nBody);
    Bytes_Put32(pOut, nCode);
    Bytes_Put32(pOut + 4, (uint32)t.nTime);
    Bytes_Put32(pOut + 8, (uint32)t.nCount);
    for (int32 i = 0; i < t.nCount; i++) {
        GMWriter w{pOut + 12 + 72 * i};
        GMPlayerStats tCopy = t.atPlayers[i];
        Fields(w, tCopy);
    }
    return nBody;
}

bool GameMsg_Decode(GMStats* pt, const uint8* pBody, int32 nLength) {
    // The count itself lies in the first 12 bytes, so it can only be read after this.
    if (nLength < 12) return false;
    int32 nCount = (int32)Bytes_Get32(pBody + 8);
    // The range is tested before the product, which therefore cannot overflow, and a count that
    // disagrees with the length is refused before an entry is read.
    if (nCount < 0 || nCount > GMSTATS_MAX || nLength != 12 + 72 * nCount) return false;
    pt->nTime = GameMsg_GetTime(pBody);
    pt->nCount = nCount;
    for (int32 i = 0; i < nCount; i++) {
        GMReader r{pBody + 12 + 72 * i};
        // The result of the reader need not be asked for: these entries have no text, and only a
        // text can spoil a body.
        Fields(r, pt->atPlayers[i]);
    }
    return true;
}

int32 GameMsg_Encode(const GMList& t, uint32 nCode, uint8* pOut, int32 nSize) {
    if (t.nCount < 0 || t.nCount > GMLIST_MAX) return 0;
    // Three lines make 48 + 144 = 192 bytes.
    int32 nBody = 48 + 48 * t.nCount;
    if (nSize < nBody) return 0;
    memset(pOut, 0, (size_t)nBody);
    Bytes_Put32(pOut, nCode);
    Bytes_Put32(pOut + 4, (uint32)t.nTime);
    Bytes_Put32(pOut + 8, (uint32)t.nSender);
    Bytes_Put32(pOut + 12, (uint32)t.eKind);
    Bytes_Put32(pOut + 16, (uint32)t.nRequester);
    Bytes_Put32(pOut + 20, (uint32)t.nAnswerer);
    // The flag is at 24 and the console's address fills 26 to 41; byte 25 and bytes 42 and 43 stay
    // zero.
    pOut[24] = t.isRedirect;
    memcpy(pOut + 26, t.aConsole, 16);
    Bytes_Put32(pOut + 44, (uint32)t.nCount);
    for (int32 i = 0; i < t.nCount; i++) {
        GMList::Line tLine = t.atLines[i];
        GMWriter w{pOut + 48 + 48 * i};
        w.I(0, tLine.nIndex);
        // Bytes 4 to 7 of a line are unused and the text takes 8 to 47, so 39 characters fit.
        w.T(8, tLine.zText, 40);
    }
    return nBody;
}

bool GameMsg_Decode(GMList* pt, const uint8* pBody, int32 nLength) {
    if (nLength < 48) return false;
    int32 nCount = (int32)Bytes_Get32(pBody + 44);
    if (nCount < 0 || nCount > GMLIST_MAX || nLength != 48 + 48 * nCount) return false;
    pt->nTime = GameMsg_GetTime(pBody);
    pt->nSender = (int32)Bytes_Get32(pBody + 8);
    pt->eKind = (int32)Bytes_Get32(pBody + 12);
    pt->nRequester = (int32)Bytes_Get32(pBody + 16);
    pt->nAnswerer = (int32)Bytes_Get32(pBody + 20);
    pt->isRedirect = pBody[24];
    memcpy(pt->aConsole, pBody + 26, 16);
    pt->nCount = nCount;
    bool isOk = true;
    for (int32 i = 0; i < nCount; i++) {
        GMReader r{pBody + 48 + 48 * i};
        r.I(0, pt->atLines[i].nIndex);
        r.T(8, pt->atLines[i].zText, 40);
        // One text without its terminator refuses the whole list, but the remaining lines are
        // still read.
        isOk = isOk && r.isOk;
    }
    return isOk;
}

// Finds the least number of bits whose largest value reaches the span: 255 gives 8, 256 gives 9. A
// span of 0 still gives 1, the least width the decoder accepts, and the limit of 32 keeps the
// shift below the width of the type.
int32 GameMsg_WidthFor(uint32 nSpan) {
    int32 n = 1;
    while (n < 32 && (((uint32)1 << n) - 1) < nSpan) n++;
    return n;
}

#define GAMEMSG_HNUP GAMEMSG_CODE('H', 'N', 'U', 'P')
#define GAMEMSG_ZNUP GAMEMSG_CODE('Z', 'N', 'U', 'P')

// HNUP: every entry whole, 32 bytes from +12; the last four bytes carry nothing.
static int32 GameMsg_EncodeFull(const GMUpdate& t, uint8* pOut, int32 nSize) {
    // Entries start at 12 but the size counts from 16, which accounts for the four empty bytes at
    // the end; with no humans the body is 16 bytes.
    int32 nBody = 16 + 32 * t.nCount;
    if (nSize < nBody) return 0;
    memset(pOut, 0, (size_t)nBody);
    // Written whatever code the caller asked for, because the receiver chooses the layout by the
    // code in the body.
    Bytes_Put32(pOut, GAMEMSG_HNUP);
    Bytes_Put32(pOut + 4, (uint32)t.nTime);
    // The count has one byte here, so GMUPDATE_MAX must not exceed 255.
    pOut[8] = (uint8)t.nCount;
    for (int32 i = 0; i < t.nCount; i++) {
        GMHumanEntry e = t.atEntries[i];
        GMWriter w{pOut + 12 + 32 * i};
        w.U8(0, e.nNetworkId);
        for (int k = 0; k < 3; k++) w.I(4 + 4 * k, e.anPosition[k]);
        EntryTail(w, e, 16, 20, 24);
    }
    return nBody;
}

// ZNUP: the entries without their positions, 14 bytes each from +24, four unused bytes, then the
// positions as offsets from the minimum in the smallest widths that hold them.
static int32 GameMsg_EncodePacked(const GMUpdate& t, uint8* pOut, int32 nSize) {
    int32 anMin[3], anWidth[3];
    for (int k = 0; k < 3; k++) {
        // The search starts from entry 0, so at least one entry must exist; GameMsg_Encode calls
        // this only with two or more.
        int32 nMin = t.atEntries[0].anPosition[k], nMax = nMin;
        for (int32 i = 1; i < t.nCount; i++) {
            int32 n = t.atEntries[i].anPosition[k];
            nMin = n < nMin ? n : nMin;
            nMax = n > nMax ? n : nMax;
        }
        anMin[k] = nMin;
        // The difference is taken in 64 bits, since two positions can be up to 4294967295 apart,
        // which an int32 cannot hold. Positions 100, 103 and 110 have a span of 10 and need 4
        // bits; their offsets are 0, 3 and 10.
        anWidth[k] = GameMsg_WidthFor((uint32)((int64)nMax - nMin));
    }
    int32 nBits = t.nCount * (anWidth[0] + anWidth[1] + anWidth[2]);
    int32 nStart = 28 + 14 * t.nCount;
    // Rounded up to whole bytes: two humans with 4 bits on each axis have 24 bits, so the body is
    // 56 + 3 = 59 bytes.
    int32 nBody = nStart + (nBits + 7) / 8;
    if (nSize < nBody) return 0;
    memset(pOut, 0, (size_t)nBody);
    Bytes_Put32(pOut, GAMEMSG_ZNUP);
    Bytes_Put32(pOut + 4, (uint32)t.nTime);
    pOut[8] = (uint8)t.nCount;
    for (int k = 0; k < 3; k++) pOut[9 + k] = (uint8)anWidth[k], Bytes_Put32(pOut + 12 + 4 * k, (uint32)anMin[k]);
    // Three axes of 32 bits at most make 96 bits a human, so the array holds the widest case.
    uint32 anWords[(GMUPDATE_MAX * 96 + 31) / 32] = {0};
    BitStream tStream;
    BitStream_Init(&tStream, anWords, (nBits + 31) / 32);
    for (int32 i = 0; i < t.nCount; i++) {
        GMHumanEntry e = t.atEntries[i];
        GMWriter w{pOut + 24 + 14 * i};
        w.U8(0, e.nNetworkId);
        EntryTail(w, e, 1, 4, 8);
        // The offsets follow each other human by human, axis by axis, with nothing between them,
        // so the decoder must read them in this same order and with the same widths.
        for (int k = 0; k < 3; k++) BitStream_Write(&tStream, (uint32)((int64)e.anPosition[k] - anMin[k]), anWidth[k]);
    }
    memcpy(pOut + nStart, anWords, (size_t)(nBody - nStart));
    return nBody;
}

int32 GameMsg_Encode(const GMUpdate& t, uint32 nCode, uint8* pOut, int32 nSize) {
    if (t.nCount < 0 || t.nCount > GMUPDATE_MAX) return 0;
    // Packing needs two humans at least: one has no box to be relative to.
    if (nCode == GAMEMSG_ZNUP && t.nCount >= 2) return GameMsg_EncodePacked(t, pOut, nSize);
    // A ZNUP asked for with fewer than two humans also ends here and leaves as an HNUP.
    return GameMsg_EncodeFull(t, pOut, nSize);
}

bool GameMsg_Decode(GMUpdate* pt, const uint8* pBody, int32 nLength) {
    // 16 bytes is an HNUP without entries and covers the time and count read below; each layout
    // then checks its own full length.
    if (nLength < 16) return false;
    uint32 nCode = GameMsg_GetCode(pBody);
    int32 nCount = pBody[8];
    if (nCount > GMUPDATE_MAX) return false;
    pt->nTime = GameMsg_GetTime(pBody);
    // The time and count are stored before the length checks are finished, so a refused body can
    // leave the structure partly filled.
    pt->nCount = nCount;
    // Every code but ZNUP is read as the full layout; the caller has to have chosen this type by
    // the code.
    if (nCode != GAMEMSG_ZNUP) {
        if (nLength != 16 + 32 * nCount) return false;
        for (int32 i = 0; i < nCount; i++) {
            GMHumanEntry& e = pt->atEntries[i];
            GMReader r{pBody + 12 + 32 * i};
            r.U8(0, e.nNetworkId);
            for (int k = 0; k < 3; k++) r.I(4 + 4 * k, e.anPosition[k]);
            EntryTail(r, e, 16, 20, 24);
        }
        return true;
    }
    if (nLength < 28) return false;
    int32 anWidth[3], anMin[3];
    for (int k = 0; k < 3; k++) {
        anWidth[k] = pBody[9 + k];
        // The widths come from the body itself. Holding them to 1 to 32 keeps the bit total within
        // 96 a human, which the word array is sized for.
        if (anWidth[k] < 1 || anWidth[k] > 32) return false;
        anMin[k] = (int32)Bytes_Get32(pBody + 12 + 4 * k);
    }
    int32 nBits = nCount * (anWidth[0] + anWidth[1] + anWidth[2]);
    int32 nStart = 28 + 14 * nCount;
    // Matches the encoder: fewer than two entries are not valid here, and the length must equal
    // the heads plus the rounded-up bits. Only after this do the copy and the entry reads stay
    // inside the body.
    if (nCount < 2 || nLength != nStart + (nBits + 7) / 8) return false;
    uint32 anWords[(GMUPDATE_MAX * 96 + 31) / 32] = {0};
    memcpy(anWords, pBody + nStart, (size_t)(nLength - nStart));
    BitStream tStream;
    BitStream_Init(&tStream, anWords, (nBits + 31) / 32);
    for (int32 i = 0; i < nCount; i++) {
        GMHumanEntry& e = pt->atEntries[i];
        GMReader r{pBody + 24 + 14 * i};
        r.U8(0, e.nNetworkId);
        EntryTail(r, e, 1, 4, 8);
        // The sum is made in unsigned arithmetic, where it wraps instead of overflowing: a minimum
        // of -5 is 4294967291, and adding an offset of 8 gives 3.
        for (int k = 0; k < 3; k++)
            e.anPosition[k] = (int32)((uint32)anMin[k] + BitStream_Read(&tStream, anWidth[k]));
    }
    return true;
}

/*
==============================================================================
CHECKS
==============================================================================
*/
template <class T> static bool DecodeAs(const uint8* pBody, int32 nLength) {
    // Only the verdict leaves this function; the decoded message is thrown away, so a caller that
    // wants the contents decodes again.
    T* pt = new T();
    bool isOk = GameMsg_Decode(pt, pBody, nLength);
    delete pt;
    return isOk;
}

bool GameMsg_DecodeAny(const uint8* pBody, int32 nLength) {
    // Code and time have to be there before the code is used to choose a type.
    if (nLength < 8) return false;
    switch (GameMsg_GetCode(pBody)) {
#define CASE(a, b, c, d, T) \
    case GAMEMSG_CODE(a, b, c, d): return DecodeAs<T>(pBody, nLength);
        // A new message with a layout here needs a row as well as its table entry; without one it
        // falls to the default, which looks at the length alone.
        CASE('C', 'R', 'P', 'L', GMCreatePlayer)
        CASE('D', 'E', 'P', 'L', GMDestroyPlayer)
        CASE('I', 'N', 'I', 'T', GMInitGameSettings)
        CASE('H', 'N', 'U', 'P', GMUpdate)
        CASE('Z', 'N', 'U', 'P', GMUpdate)
        CASE('D', 'A', 'M', 'G', GMDamage)
        CASE('K', 'I', 'L', 'L', GMKill)
        CASE('S', 'P', 'W', 'N', GMPair)
        CASE('S', 'P', 'E', 'C', GMPair)
        CASE('R', 'Q', 'S', 'W', GMPair)
        CASE('P', 'I', 'C', 'K', GMPickup)
        CASE('R', 'Q', 'P', 'U', GMPickup)
        CASE('D', 'R', 'O', 'P', GMDrop)
        CASE('R', 'Q', 'D', 'R', GMDrop)
        CASE('A', 'C', 'T', 'I', GMActivate)
        CASE('O', 'B', 'J', 'T', GMObjective)
        CASE('E', 'Q', 'U', 'I', GMEquip)
        CASE('T', 'S', 'C', 'R', GMTeamScore)
        CASE('C', 'H', 'A', 'T', GMChat)
        CASE('S', 'E', 'T', 'T', GMSettings)
        CASE('S', 'T', 'A', 'T', GMStats)
        CASE('P', 'I', 'N', 'G', GMPing)
        CASE('P', 'O', 'N', 'G', GMPong)
        CASE('L', 'I', 'S', 'T', GMList)
        CASE('B', 'O', 'M', 'B', GMBomb)
        CASE('U', 'P', 'G', 'R', GMGrenadeUpdate)
#undef CASE
        default: {
            const GameMessageInfo* ptInfo = GameMsg_Find(GameMsg_GetCode(pBody));
            // For codes owned by other modules the table size is a minimum and the body may be
            // longer, up to GAMEMSG_MAX_BODY. An unknown code gives false.
            return ptInfo && nLength >= ptInfo->nSize && nLength <= GAMEMSG_MAX_BODY;
        }
    }
}

// Returns the first reason found, in the order size, code, direction, layout, owner. The order
// matters, since each later test reads bytes or table values that an earlier one has secured.
int32 GameMsg_Check(const uint8* pBody, int32 nLength, int isFromServer, int32 nSenderId) {
    if (nLength < 8 || nLength > GAMEMSG_MAX_BODY) return GAMEMSG_BAD_SIZE;
    const GameMessageInfo* ptInfo = GameMsg_Find(GameMsg_GetCode(pBody));
    if (!ptInfo) return GAMEMSG_UNKNOWN;
    // eFrom is a set of bits, so a code allowed from both sides passes with either one.
    if (!(ptInfo->eFrom & (isFromServer ? GAMEMSG_FROM_SERVER : GAMEMSG_FROM_CLIENT))) return GAMEMSG_NOT_ALLOWED;
    if (nLength < ptInfo->nSize) return GAMEMSG_BAD_SIZE;
    if (!GameMsg_DecodeAny(pBody, nLength)) {
        // Sized right but refused: a text without its terminator.
        bool isSized = ptInfo->nEntry == 0 && nLength == ptInfo->nSize;
        // A CHAT of 272 bytes with no zero in its text field is GAMEMSG_BAD_TEXT; one of 273 bytes
        // is GAMEMSG_BAD_SIZE.
        return isSized ? GAMEMSG_BAD_TEXT : GAMEMSG_BAD_SIZE;
    }
    // The server reports on other players, so the ids in its messages are not compared with a
    // sender.
    if (isFromServer) return GAMEMSG_OK;
    // An offset of -1 means the table names no owner field. Otherwise the four bytes are inside
    // the body, because its length has passed the table size.
    if (ptInfo->nOwnerAt >= 0 && (int32)Bytes_Get32(pBody + ptInfo->nOwnerAt) != nSenderId) return GAMEMSG_NOT_OWNER;
    // A client's position update and its death report speak of itself alone.
    if (ptInfo->nCode == GAMEMSG_HNUP) {
        // The count can be trusted as a loop limit because the decode above has matched it to the
        // length. An update with no entries passes.
        for (int32 i = 0; i < pBody[8]; i++)
            if (pBody[12 + 32 * i] != nSenderId) return GAMEMSG_NOT_OWNER;
    }
    // The victim stands at 12, so a client can report only its own death, whoever it names as the
    // killer.
    if (ptInfo->nCode == GAMEMSG_CODE('K', 'I', 'L', 'L') && (int32)Bytes_Get32(pBody + 12) != nSenderId)
        return GAMEMSG_NOT_OWNER;
    return GAMEMSG_OK;
}
