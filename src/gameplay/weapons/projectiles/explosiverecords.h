// The explosives' records that cross the network: the bomb message body (placed or defused C4 in a
// bomb area, 136 bytes from its code on) and the game-item data of a bomb (48 bytes) and of a mine
// (40 bytes). Pure functions over little-endian bytes, field by field.
//
// A received record is read only as a whole: the size is checked against the bytes there, the
// bomb's model name is cut at its 32 bytes whether or not the sender terminated it, and every
// position, direction, time and range must be a finite number within its range. A record that
// fails is refused (0) and nothing of it is applied; a record this side wrote always reads back.
#pragma once

#include "base/matrix3.h"
#include "base/qtypes.h"
#include "base/vector3.h"

#define BOMBRECORD_SIZE 136
#define BOMBRECORD_NAME_SIZE 32
// The size words of the two game items (48 and 40) do not count the item id before them: the
// records run over 50 and 42 bytes, and a reader needs all of them.
#define BOMBITEM_SIZE 48
#define MINEITEM_SIZE 40
#define BOMBITEM_BYTES (BOMBITEM_SIZE + 2)
#define MINEITEM_BYTES (MINEITEM_SIZE + 2)
#define BOMBRECORD_PLACED 0
#define BOMBRECORD_DEFUSED 1
// The largest time (seconds) and range (metres) a received record may carry.
#define BOMBRECORD_MAX_SECONDS 86400.0f
#define BOMBRECORD_MAX_METRES 1000.0f
// The largest coordinate (world units) of a received position: far outside any level.
#define EXPLOSIVERECORD_MAX_COORD 1.0e9

struct BombRecord {
    int32 nTime;       // the sender's network time
    int32 nSenderId;   // the sender's network id
    int32 nAreaId;     // level task id of the bomb area
    int32 eKind;       // BOMBRECORD_PLACED or BOMBRECORD_DEFUSED
    char zName[BOMBRECORD_NAME_SIZE + 1];  // the bomb's model, always terminated
    Vector3d tPosition;
    Matrix3 tOrientation;
    float vArmSeconds;      // time before arming
    float vExplodeSeconds;  // time from arming to the explosion
    float vRange;           // explosion radius word (metres)
    float vFalloff;         // falloff radius word (metres)
};

struct ExplosiveItem {
    uint16 nItemId;
    uint16 eType;        // the task type id the item names
    Vector3d tPosition;
    Vector3 tDirection;  // the facing (second column of the orientation)
    float vArmSeconds;      // bombs only: seconds left before arming
    float vExplodeSeconds;  // bombs only: seconds left before exploding
};

// The bomb body: 1 when taken. A defuse needs only its head (code, ids, kind); a placement also
// needs a finite position within range, a finite orientation and its four words in range.
int BombRecord_Read(const uint8* pBody, int32 nSize, BombRecord* ptOut);
void BombRecord_Write(const BombRecord* ptRecord, uint8 aOut[BOMBRECORD_SIZE]);

// The game-item data from its first byte (item id, size word, type id): 1 when taken, which also
// needs the size word to be the record's size word and the type id to be eType.
int BombItem_Read(const uint8* pData, int32 nSize, uint16 eType, ExplosiveItem* ptOut);
void BombItem_Write(const ExplosiveItem* ptItem, uint8 aOut[BOMBITEM_BYTES]);
int MineItem_Read(const uint8* pData, int32 nSize, uint16 eType, ExplosiveItem* ptOut);
void MineItem_Write(const ExplosiveItem* ptItem, uint8 aOut[MINEITEM_BYTES]);
