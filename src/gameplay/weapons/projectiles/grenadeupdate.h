// The grenade update message 'UPGR': what a multiplayer server sends its clients about every
// 150 ms for each live grenade, so that their copies follow the server's. The body, 56 bytes,
// every value little-endian:
//
//   offset  type     field
//   0       u32      code 0x55504752 ('UPGR' as a multi-character constant: "RGPU" on the wire)
//   4       i32      the sender's network time, milliseconds
//   8       3 x f64  position, world units
//   32      3 x f32  velocity, world units a second (the tick's position change times 30)
//   44      u8       the grenade's network id (0..254)
//   45      u8       unused (0)
//   46      u16      fuse ticks left
//   48      u8       the physics object's contact value
//   49      7 bytes  unused (0)
//
// Pure: bytes in, records out; the grenade module sends and applies them.
#pragma once

#include "base/qtypes.h"

#define GRENADEUPDATE_CODE 0x55504752u
#define GRENADEUPDATE_SIZE 56

struct GrenadeUpdate {
    int32 nTime;
    double avPosition[3];
    float avVelocity[3];
    uint8 nNetId;
    uint16 nFuse;
    uint8 nContact;
};

// Writes the 56 bytes of the body.
void GrenadeUpdate_Write(const GrenadeUpdate* ptUpdate, uint8* pBody);
// Reads a body of nSize bytes: 0 (and the record untouched) unless it holds at least 56 bytes
// and starts with the code.
int GrenadeUpdate_Read(const uint8* pBody, int32 nSize, GrenadeUpdate* ptUpdate);
