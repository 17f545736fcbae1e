// What a weapon request asks, read from any of the five weapon message bodies for the machine that
// judges it before the request runs or goes on: the acting player, the weapon it names (its type
// and category from the game data), the fire type and mode, and where a shot or a throw leaves.
// Every field is read by the body's own reader (weaponmsg.h), so its size and ranges are checked
// first; a weapon id or name that names no weapon type is refused.
#pragma once

#include "base/qtypes.h"

struct WeaponRequestInfo {
    uint32 nCode;
    int32 nActor;               // the header's player (network id)
    int32 nWeapon;              // weapon id, -1 when the request names none (reload, zoom)
    int32 eWeaponType;          // "Weapon Type" of the named weapon, -1 none
    int32 eCategory;            // "Weapon Category", -1 none
    int32 nFireType;            // 0 or 1, -1 none
    int32 nFireMode;            // a release's fire mode, else the fire type
    int32 nRoundsInSuccession;  // of the weapon type's first fire mode
    float vEffectiveRange;      // metres, of the gun in the fire type's slot; 0 for another fire type
    int32 nItemAt;              // body offset of the game-item id a thrown mine gets, -1 none
    uint8 isAtSet;              // a shot (fire) or a throw (release) says where it leaves
    double avAt[3];             // world units
};

// WEAPONMSG_OK and the record, or the reason (weaponmsg.h) the body of nLength bytes is refused:
// an unknown code, a short body, a value out of range (an unknown weapon among them), a name
// without its terminator.
int32 WeaponRequest_Read(const uint8* pBody, int32 nLength, WeaponRequestInfo* ptOut);
