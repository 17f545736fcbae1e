// The five weapon game messages: the bodies that carry a handler's fire, release, reload, zoom and
// activate requests between the machines of a multiplayer game. Pure: bytes in, records out, so
// the fuzzer and the benchmark use it without a session. A reader checks the size first and each
// range it relies on (fire type 0 or 1, the weapon id within the weapon-type cache, a terminated
// name, a level task id within the level's range) and refuses the body otherwise.
//
// Wire layout (little-endian, offsets from the code; the transport's sender id and sequence come
// before it). Every body starts with the same 20-byte header:
//    0 u32 code ('WSFR' = 0x57534652, so the bytes read "RFSW")
//    4 u32 sender's network time, ms
//    8 i32 owner's client id (-1: its object is gone, or a local-only activation; 0: no object)
//   12 i32 owner's level task id (0 the player, -1 none)
//   16 u8  has weapon object; 17..19 padding
// 'WSFR' 48: 20 u8 weapon id, 21 u8 fire type, 22 u8 ticks held (low byte), 23 u8 item id,
//            24 3 x i32 shot origin in hundredths of a metre, 36 3 x f32 Euler angles
// 'WSRS' 72: 20 i32 weapon id, 24 u8 fire type, 25 u8 fire mode, 26..31 padding,
//            32 3 x f64 position (world units), 56 3 x f32 Euler angles, 68 i32 ticks held
// 'WSRL' 20: the header alone
// 'WSZM' 24: 20 i32 zoom value
// 'WSAT' 52: 20 char[32] weapon id name, zero-terminated
#pragma once

#include "base/qtypes.h"

// A code from its four characters, the first the most significant byte (the session's rule).
#define WEAPONMSG_CODE(a, b, c, d) (((uint32)(uint8)(a) << 24) | ((uint32)(uint8)(b) << 16) | ((uint32)(uint8)(c) << 8) | (uint32)(uint8)(d))
#define WEAPONMSG_FIRE WEAPONMSG_CODE('W', 'S', 'F', 'R')
#define WEAPONMSG_RELEASE WEAPONMSG_CODE('W', 'S', 'R', 'S')
#define WEAPONMSG_RELOAD WEAPONMSG_CODE('W', 'S', 'R', 'L')
#define WEAPONMSG_ZOOM WEAPONMSG_CODE('W', 'S', 'Z', 'M')
#define WEAPONMSG_ACTIVATE WEAPONMSG_CODE('W', 'S', 'A', 'T')
// The transport's sender id and sequence in front of a received body.
#define WEAPONMSG_TRANSPORT_HEAD 8

#define WEAPONMSG_HEADER_SIZE 20
#define WEAPONMSG_FIRE_SIZE 48
#define WEAPONMSG_RELEASE_SIZE 72
#define WEAPONMSG_RELOAD_SIZE 20
#define WEAPONMSG_ZOOM_SIZE 24
#define WEAPONMSG_ACTIVATE_SIZE 52
#define WEAPONMSG_NAME_SIZE 32
#define WEAPONMSG_MAX_SIZE WEAPONMSG_RELEASE_SIZE
// Level task ids a header may name (the level's id table).
#define WEAPONMSG_MAX_LEVEL_ID 4096

struct WeaponMsgHeader {
    uint32 nCode;
    uint32 nNetTime;
    int32 nOwnerClientId;
    int32 nOwnerLevelId;
    uint8 hasWeaponObject;
};

// 'WSFR'.
struct WeaponMsgFire {
    WeaponMsgHeader tHeader;
    uint8 nWeaponId;
    uint8 nFireType;
    uint8 nTicksHeld;
    uint8 nItemId;
    int32 anOrigin[3];  // hundredths of a metre
    float avAngles[3];
};

// 'WSRS'.
struct WeaponMsgRelease {
    WeaponMsgHeader tHeader;
    int32 nWeaponId;
    uint8 nFireType;
    uint8 nFireMode;
    double avPosition[3];  // world units
    float avAngles[3];
    int32 nTicksHeld;
};

// 'WSZM'.
struct WeaponMsgZoom {
    WeaponMsgHeader tHeader;
    int32 nZoom;
};

// 'WSAT'.
struct WeaponMsgActivate {
    WeaponMsgHeader tHeader;
    char zWeaponId[WEAPONMSG_NAME_SIZE];
};

// Any of the five records, for a reader that takes a body by its code.
union WeaponMsgAny {
    WeaponMsgFire tFire;
    WeaponMsgRelease tRelease;
    WeaponMsgZoom tZoom;
    WeaponMsgActivate tActivate;
    WeaponMsgHeader tHeader;
};

// Why a body was refused.
enum {
    WEAPONMSG_OK = 0,
    WEAPONMSG_BAD_SIZE,    // shorter than its layout
    WEAPONMSG_BAD_CODE,    // not the code asked for
    WEAPONMSG_BAD_RANGE,   // fire type, weapon id or level task id out of range
    WEAPONMSG_BAD_TEXT,    // the name has no terminator within its field
};

// Writers: the body into pOut (at least the code's size), returning the size.
int32 WeaponMsg_WriteFire(uint8* pOut, const WeaponMsgFire* ptMsg);
int32 WeaponMsg_WriteRelease(uint8* pOut, const WeaponMsgRelease* ptMsg);
int32 WeaponMsg_WriteReload(uint8* pOut, const WeaponMsgHeader* ptHeader);
int32 WeaponMsg_WriteZoom(uint8* pOut, const WeaponMsgZoom* ptMsg);
int32 WeaponMsg_WriteActivate(uint8* pOut, const WeaponMsgActivate* ptMsg);

// Readers: WEAPONMSG_OK and the record, or why the body (nLength bytes from its code) is refused;
// a refused body leaves the record unspecified.
int32 WeaponMsg_ReadHeader(const uint8* pBody, int32 nLength, uint32 nCode, WeaponMsgHeader* ptHeader);
int32 WeaponMsg_ReadFire(const uint8* pBody, int32 nLength, WeaponMsgFire* ptMsg);
int32 WeaponMsg_ReadRelease(const uint8* pBody, int32 nLength, WeaponMsgRelease* ptMsg);
int32 WeaponMsg_ReadReload(const uint8* pBody, int32 nLength, WeaponMsgHeader* ptHeader);
int32 WeaponMsg_ReadZoom(const uint8* pBody, int32 nLength, WeaponMsgZoom* ptMsg);
int32 WeaponMsg_ReadActivate(const uint8* pBody, int32 nLength, WeaponMsgActivate* ptMsg);

// The size of a code's body, 0 for a code that is not a weapon message.
int32 WeaponMsg_Size(uint32 nCode);
// A short reason for a refusal, for the log line.
const char* WeaponMsg_ErrorText(int32 nError);
