// The five weapon messages: each body a sender builds matches its expected bytes, readers refuse
// short bodies, out-of-range values and unterminated names, and a received message reaches the
// handler it names only when the sender may ask for it; every refusal leaves a log line.
#include <cstring>
#include <string>
#include <vector>

#include "gameplay/weapons/handler/weaponnet.h"
#include "weapons_fixture.h"

// Tests the messages at two levels: plain tests write and read bodies in a raw buffer without
// starting the engine, and fixture tests pass whole transport buffers to Weapon_ReceiveMessage.
// Header and Hex serve the byte comparison, one filling the shared fields, the other turning a
// body into text. The receive tests judge a message by the return value and the shots tOwner
// recorded, some also by the pistol's loaded rounds or the log. Log lines collect in a static list
// that outlives a test, so it is emptied before use.
SLOTS_FAKE(WeaponNet, WeaponNetSlots, WEAPONNET_SLOTS);

namespace {

// Puts a space before every fourth byte except the first, so no space trails and the text can be
// compared whole: 5 bytes give "04030201 02".
std::string Hex(const uint8* p, int32 n) {
    static const char* const z = "0123456789abcdef";
    std::string s;
    for (int32 i = 0; i < n; i++) {
        if (i && i % 4 == 0) s += ' ';
        s += z[p[i] >> 4];
        s += z[p[i] & 15];
    }
    return s;
}

// Each field has a different value, so swapped fields would change the bytes. In the buffer the
// message code takes bytes 0 to 3, the time 4 to 7, the client id 8 to 11, the level id 12 to 15
// and hasWeaponObject 16 to 19; a message's own fields start at byte 20.
WeaponMsgHeader Header() {
    WeaponMsgHeader t{};
    t.nNetTime = 0x01020304;
    t.nOwnerClientId = 2;
    t.nOwnerLevelId = -1;
    t.hasWeaponObject = 1;
    return t;
}

TEST(WeaponMsg, BodiesMatchTheirBytes) {
    // One buffer serves all five bodies, so each block turns its bytes into text before the next
    // block overwrites them.
    uint8 a[WEAPONMSG_MAX_SIZE];
    struct Case {
        const char* zName;
        int32 nSize;
        std::string zHex;
    };
    std::vector<Case> at;
    {
        WeaponMsgFire t{};
        t.tHeader = Header();
        t.nWeaponId = 7, t.nFireType = 1, t.nTicksHeld = 0x2c, t.nItemId = 0;
        // Negative values show the sign survives: -325 is 0xfffffebb, stored low byte first as
        // bbfeffff.
        t.anOrigin[0] = 1250, t.anOrigin[1] = -325, t.anOrigin[2] = 150;
        t.avAngles[0] = 1.0f, t.avAngles[1] = -2.0f, t.avAngles[2] = 0.5f;
        int32 n = WeaponMsg_WriteFire(a, &t);
        at.push_back({"WSFR", n, Hex(a, n)});
    }
    {
        WeaponMsgRelease t{};
        t.tHeader = Header();
        t.nWeaponId = 3, t.nFireType = 0, t.nFireMode = 2;
        // The doubles start at byte 32, a multiple of 8. The weapon id ends at byte 23, fire type
        // and fire mode take 24 and 25, and bytes 26 to 31 are expected to be zero.
        t.avPosition[0] = 1.0, t.avPosition[1] = -2.0, t.avPosition[2] = 4096.0;
        t.avAngles[2] = 1.0f;
        t.nTicksHeld = 45;
        int32 n = WeaponMsg_WriteRelease(a, &t);
        at.push_back({"WSRS", n, Hex(a, n)});
    }
    {
        WeaponMsgHeader t = Header();
        int32 n = WeaponMsg_WriteReload(a, &t);
        at.push_back({"WSRL", n, Hex(a, n)});
    }
    {
        WeaponMsgZoom t{};
        t.tHeader = Header();
        t.nZoom = -1;
        int32 n = WeaponMsg_WriteZoom(a, &t);
        at.push_back({"WSZM", n, Hex(a, n)});
    }
    {
        WeaponMsgActivate t{};
        t.tHeader = Header();
        memset(t.zWeaponId, 'W', 31);  // 31 characters and the terminator fill the field
        int32 n = WeaponMsg_WriteActivate(a, &t);
        at.push_back({"WSAT", n, Hex(a, n)});
    }
    const std::string zHead = "04030201 02000000 ffffffff 01000000";
    const Case atExpected[] = {
        {"WSFR", 48, "52465357 " + zHead + " 07012c00 e2040000 bbfeffff 96000000 0000803f 000000c0 0000003f"},
        {"WSRS", 72, "53525357 " + zHead + " 03000000 00020000 00000000 00000000 0000f03f 00000000 000000c0 "
                     "00000000 0000b040 00000000 00000000 0000803f 2d000000"},
        {"WSRL", 20, "4c525357 " + zHead},
        {"WSZM", 24, "4d5a5357 " + zHead + " ffffffff"},
        {"WSAT", 52, "54415357 " + zHead + " 57575757 57575757 57575757 57575757 57575757 57575757 57575757 "
                     "57575700"},
    };
    // Fatal on purpose, since the loop below indexes both lists up to 4.
    ASSERT_EQ(at.size(), 5u);
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(at[i].nSize, atExpected[i].nSize) << atExpected[i].zName;
        EXPECT_EQ(at[i].zHex, atExpected[i].zHex) << atExpected[i].zName;
    }
    // 'WSFR' reads "RFSW" on the wire.
    WeaponMsgFire t{};
    WeaponMsg_WriteFire(a, &t);
    EXPECT_EQ(std::string((const char*)a, 4), "RFSW");
}

TEST(WeaponMsg, ReadersRefuseWhatTheyCannotTrust) {
    uint8 a[WEAPONMSG_MAX_SIZE];
    WeaponMsgFire tFire{};
    // Starts from a body the reader accepts, then breaks one byte at a time. Bytes 21 and 20 are
    // set back to 0 before the next check, so an earlier bad value cannot cause a later refusal.
    tFire.tHeader = Header();
    WeaponMsg_WriteFire(a, &tFire);
    WeaponMsgFire tBack;
    EXPECT_EQ(WeaponMsg_ReadFire(a, WEAPONMSG_FIRE_SIZE, &tBack), WEAPONMSG_OK);
    EXPECT_EQ(WeaponMsg_ReadFire(a, WEAPONMSG_FIRE_SIZE - 1, &tBack), WEAPONMSG_BAD_SIZE);
    a[21] = 2;  // a third fire type
    EXPECT_EQ(WeaponMsg_ReadFire(a, WEAPONMSG_FIRE_SIZE, &tBack), WEAPONMSG_BAD_RANGE);
    a[21] = 0, a[20] = WEAPONTYPE_CACHE_SIZE;  // beyond the weapon types
    EXPECT_EQ(WeaponMsg_ReadFire(a, WEAPONMSG_FIRE_SIZE, &tBack), WEAPONMSG_BAD_RANGE);
    a[20] = 0, a[12] = 0x00, a[13] = 0x10;  // level task id 4096
    EXPECT_EQ(WeaponMsg_ReadFire(a, WEAPONMSG_FIRE_SIZE, &tBack), WEAPONMSG_BAD_RANGE);

    WeaponMsgRelease tRelease{};
    // The weapon id is a signed 32-bit field here, not the single byte of the fire message, so a
    // negative id can arrive and has to be refused.
    tRelease.nWeaponId = -3;
    WeaponMsg_WriteRelease(a, &tRelease);
    WeaponMsgRelease tReleaseBack;
    EXPECT_EQ(WeaponMsg_ReadRelease(a, WEAPONMSG_RELEASE_SIZE, &tReleaseBack), WEAPONMSG_BAD_RANGE);

    WeaponMsgActivate tActivate{};
    snprintf(tActivate.zWeaponId, sizeof(tActivate.zWeaponId), "WEAPON_ID_RIFLE");
    WeaponMsg_WriteActivate(a, &tActivate);
    WeaponMsgActivate tActivateBack;
    EXPECT_EQ(WeaponMsg_ReadActivate(a, WEAPONMSG_ACTIVATE_SIZE, &tActivateBack), WEAPONMSG_OK);
    EXPECT_STREQ(tActivateBack.zWeaponId, "WEAPON_ID_RIFLE");
    // Overwrites the whole name field, terminator included, so no zero byte is left inside it.
    memset(a + 20, 'x', WEAPONMSG_NAME_SIZE);
    EXPECT_EQ(WeaponMsg_ReadActivate(a, WEAPONMSG_ACTIVATE_SIZE, &tActivateBack), WEAPONMSG_BAD_TEXT);
    WeaponMsgZoom tZoom;
    // The length passed is right for a zoom message, so only the code in the first four bytes can
    // give the mismatch away.
    EXPECT_EQ(WeaponMsg_ReadZoom(a, WEAPONMSG_ZOOM_SIZE, &tZoom), WEAPONMSG_BAD_CODE);  // an activation
}

// Received messages on a machine where the fake owner is level task 5.
class WeaponReceiveTest : public WeaponsTest {
protected:
    WeaponNetSlotsFake tNet;  // the multiplayer log
    void SetUp() override {
        WeaponsTest::SetUp();
        tNet.pfLog = [](const char* z) { Lines().push_back(z); };
        tNet.Install();
        // Drops lines left by earlier tests or by the base SetUp.
        Lines().clear();
        Arm("WEAPON_ID_PISTOL");
    }
    static std::vector<std::string>& Lines() {
        static std::vector<std::string> v;
        return v;
    }
    // A 'WSFR' for the owner at level task 5 with the pistol, as the transport hands it on.
    std::vector<uint8> Fire(int32 nLevelId, int32 nWeaponId = 1) {
        // The transport's head stays zero; the body is written right behind it.
        std::vector<uint8> t(WEAPONMSG_TRANSPORT_HEAD + WEAPONMSG_FIRE_SIZE);
        WeaponMsgFire tMsg{};
        tMsg.tHeader.nOwnerLevelId = nLevelId;
        tMsg.nWeaponId = (uint8)nWeaponId;
        WeaponMsg_WriteFire(t.data() + WEAPONMSG_TRANSPORT_HEAD, &tMsg);
        return t;
    }
    // Joins all lines, so a search does not depend on how the text was split over log calls.
    std::string Log() {
        std::string s;
        for (auto& z : Lines()) s += z;
        return s;
    }
};

TEST_F(WeaponReceiveTest, ServersMessageForAHumanFires) {
    std::vector<uint8> t = Fire(5);
    EXPECT_TRUE(Weapon_ReceiveMessage(0, t.data(), (int32)t.size()));
    // The pistol's clip of 12 is down by the one round fired.
    EXPECT_EQ(Item("WEAPON_ID_PISTOL")->anLoaded[0], 11);
    EXPECT_EQ(tOwner.atShots.size(), 1u);
}

// A client fired at once when its player pulled the trigger: the server's copy of that shot is
// not fired again there, another player's is.
TEST_F(WeaponReceiveTest, OwnPlayersShotFromTheServerIsNotFiredAgain) {
    tNet.pfGetLocalId = [] { return (int32)1; };
    // Every client id resolves to the same human, so only the owner id in the message separates
    // the two cases. The level id of -1 leaves the client id to name the owner.
    tNet.pfGetClientHuman = [](int32) { return LevelQTaskID_GetTask(5); };
    tNet.Install();
    for (int32 nOwner : {1, 2}) {
        std::vector<uint8> t(WEAPONMSG_TRANSPORT_HEAD + WEAPONMSG_FIRE_SIZE);
        WeaponMsgFire tMsg{};
        tMsg.tHeader.hasWeaponObject = 1, tMsg.tHeader.nOwnerClientId = nOwner, tMsg.tHeader.nOwnerLevelId = -1;
        tMsg.nWeaponId = 1;
        WeaponMsg_WriteFire(t.data() + WEAPONMSG_TRANSPORT_HEAD, &tMsg);
        // The player's own shot is still accepted with true; it just adds no shot. The second pass
        // then brings the count to 1.
        EXPECT_TRUE(Weapon_ReceiveMessage(0, t.data(), (int32)t.size())) << nOwner;
        EXPECT_EQ(tOwner.atShots.size(), nOwner == 1 ? 0u : 1u) << nOwner;
    }
}

TEST_F(WeaponReceiveTest, BadMessagesAreDroppedWithALogLine) {
    struct Case {
        std::vector<uint8> t;
        int32 nSender;
        const char* zLog;
    };
    std::vector<uint8> tShort = Fire(5);
    tShort.resize(tShort.size() - 1);
    std::vector<uint8> tType = Fire(5);
    // Byte 21 of the body is the fire type, for which 2 is already out of range.
    tType[WEAPONMSG_TRANSPORT_HEAD + 21] = 200;
    QTask* ptDoor = QTask_New(ptRoot, QTask_GetBaseType(), nullptr, __FILE__, __LINE__);
    // Id 9 leads to an existing task of the base type, while 77 was never set: both must end in
    // the same refusal. ptRoot owns the task, so TearDown deletes it.
    LevelQTaskID_Set(9, ptDoor);
    const Case at[] = {
        {tShort, 0, "short body"},
        {tType, 0, "value out of range"},
        {Fire(5, 250), 0, "value out of range"},
        {Fire(9), 0, "no human's weapon handler"},  // level task 9 is not a human
        {Fire(77), 0, "no human's weapon handler"},
        {Fire(5), 3, "not the sender's own weapon"},  // a player asking for a human not its own
    };
    for (const Case& c : at) {
        // Without this a case could pass on the line logged by the one before.
        Lines().clear();
        EXPECT_FALSE(Weapon_ReceiveMessage(c.nSender, c.t.data(), (int32)c.t.size())) << c.zLog;
        EXPECT_NE(Log().find(c.zLog), std::string::npos) << Log();
        EXPECT_NE(Log().find("Weapon: dropped [WSFR]"), std::string::npos) << Log();
    }
    // Checked after all the cases: no refused message used up a round or fired a shot.
    EXPECT_EQ(Item("WEAPON_ID_PISTOL")->anLoaded[0], 12);
    EXPECT_TRUE(tOwner.atShots.empty());
}

}  // namespace
