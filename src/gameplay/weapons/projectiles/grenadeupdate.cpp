// The grenade update message (see grenadeupdate.h), field by field.
#include "gameplay/weapons/projectiles/grenadeupdate.h"

#include <cstring>

#include "base/bytes.h"

// Each field goes to the offset the header lists. No size is passed, so the caller must provide 56
// writable bytes at p.
void GrenadeUpdate_Write(const GrenadeUpdate* u, uint8* p) {
    // Zeroing first gives bytes 45 and 49 to 55, which nothing below writes, their fixed 0.
    memset(p, 0, GRENADEUPDATE_SIZE);
    Bytes_Put32(p + 0, GRENADEUPDATE_CODE);
    Bytes_Put32(p + 4, (uint32)u->nTime);
    for (int32 i = 0; i < 3; i++) Bytes_PutF64(p + 8 + 8 * i, u->avPosition[i]);
    for (int32 i = 0; i < 3; i++) Bytes_PutF32(p + 32 + 4 * i, u->avVelocity[i]);
    p[44] = u->nNetId;
    Bytes_Put16(p + 46, u->nFuse);
    p[48] = u->nContact;
}

int GrenadeUpdate_Read(const uint8* p, int32 nSize, GrenadeUpdate* u) {
    // The size test comes before the code is read, and u is written only after every test has
    // passed.
    if (!p || nSize < GRENADEUPDATE_SIZE || Bytes_Get32(p) != GRENADEUPDATE_CODE) return 0;
    u->nTime = (int32)Bytes_Get32(p + 4);
    for (int32 i = 0; i < 3; i++) u->avPosition[i] = Bytes_GetF64(p + 8 + 8 * i);
    for (int32 i = 0; i < 3; i++) u->avVelocity[i] = Bytes_GetF32(p + 32 + 4 * i);
    u->nNetId = p[44];
    u->nFuse = Bytes_Get16(p + 46);
    u->nContact = p[48];
    return 1;
}
