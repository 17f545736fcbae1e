// Weapon message bodies (see weaponmsg.h): one writer and one reader per code over the shared
// little-endian byte helpers. Readers check the length before the first byte is read and every
// value that later indexes something, so a handler never sees a body it could not trust.
#include "gameplay/weapons/handler/weaponmsg.h"

#include <cstring>

#include "base/bytes.h"
#include "game/data/weapontype.h"

/*
==============================================================================
HEADER
==============================================================================
*/
static void WeaponMsg_PutHeader(uint8* p, const WeaponMsgHeader* ptHeader, uint32 nCode) {
    // Clearing first gives padding bytes 17 to 19 a fixed value of zero, whatever the caller's
    // buffer held before.
    memset(p, 0, WEAPONMSG_HEADER_SIZE);
    // The code comes from the writer's argument; ptHeader->nCode is ignored, so a caller need not
    // fill it.
    Bytes_Put32(p, nCode);
    Bytes_Put32(p + 4, ptHeader->nNetTime);
    // The cast keeps the bit pattern: -1 travels as 0xFFFFFFFF and the reader's cast back to int32
    // gives -1 again.
    Bytes_Put32(p + 8, (uint32)ptHeader->nOwnerClientId);
    Bytes_Put32(p + 12, (uint32)ptHeader->nOwnerLevelId);
    // Any non-zero flag is sent as 1, because the reader refuses a value above 1.
    p[16] = ptHeader->hasWeaponObject ? 1 : 0;
}

// Shared first step of the readers. The size is taken from the code the caller expects, not from
// the body, so WEAPONMSG_OK also proves that the full fixed layout is present and the caller can
// read its own fields without another length check. The range checks run after the record is
// filled, so a refusal can leave it partly written.
int32 WeaponMsg_ReadHeader(const uint8* pBody, int32 nLength, uint32 nCode, WeaponMsgHeader* ptHeader) {
    int32 nSize = WeaponMsg_Size(nCode);
    if (nSize == 0 || !pBody) return WEAPONMSG_BAD_CODE;
    // Only a shorter body is refused. Extra bytes after the layout are accepted and ignored: a
    // 60-byte fire body is read as its first 48.
    if (nLength < nSize) return WEAPONMSG_BAD_SIZE;
    if (Bytes_Get32(pBody) != nCode) return WEAPONMSG_BAD_CODE;
    ptHeader->nCode = nCode;
    ptHeader->nNetTime = Bytes_Get32(pBody + 4);
    ptHeader->nOwnerClientId = (int32)Bytes_Get32(pBody + 8);
    ptHeader->nOwnerLevelId = (int32)Bytes_Get32(pBody + 12);
    ptHeader->hasWeaponObject = pBody[16];
    // The level id names a task of the level's table, or none (-1).
    if (ptHeader->nOwnerLevelId < -1 || ptHeader->nOwnerLevelId >= WEAPONMSG_MAX_LEVEL_ID) return WEAPONMSG_BAD_RANGE;
    if (ptHeader->hasWeaponObject > 1) return WEAPONMSG_BAD_RANGE;
    return WEAPONMSG_OK;
}

// The 0 for an unknown code doubles as the refusal signal in WeaponMsg_ReadHeader, so a new
// message needs its case here before its reader can succeed.
int32 WeaponMsg_Size(uint32 nCode) {
    switch (nCode) {
        case WEAPONMSG_FIRE: return WEAPONMSG_FIRE_SIZE;
        case WEAPONMSG_RELEASE: return WEAPONMSG_RELEASE_SIZE;
        case WEAPONMSG_RELOAD: return WEAPONMSG_RELOAD_SIZE;
        case WEAPONMSG_ZOOM: return WEAPONMSG_ZOOM_SIZE;
        case WEAPONMSG_ACTIVATE: return WEAPONMSG_ACTIVATE_SIZE;
        default: return 0;
    }
}

const char* WeaponMsg_ErrorText(int32 nError) {
    switch (nError) {
        case WEAPONMSG_OK: return "ok";
        case WEAPONMSG_BAD_SIZE: return "short body";
        case WEAPONMSG_BAD_CODE: return "wrong code";
        case WEAPONMSG_BAD_RANGE: return "value out of range";
        case WEAPONMSG_BAD_TEXT: return "unterminated name";
        default: return "refused";
    }
}

/*
==============================================================================
BODIES
==============================================================================
*/
int32 WeaponMsg_WriteFire(uint8* p, const WeaponMsgFire* ptMsg) {
    WeaponMsg_PutHeader(p, &ptMsg->tHeader, WEAPONMSG_FIRE);
    p[20] = ptMsg->nWeaponId;
    p[21] = ptMsg->nFireType;
    p[22] = ptMsg->nTicksHeld;
    p[23] = ptMsg->nItemId;
    // One loop fills two adjacent arrays. For i = 2 the origin goes to 32..35 and the angle to
    // 44..47, which ends the body at 48.
    for (int32 i = 0; i < 3; i++) {
        Bytes_Put32(p + 24 + 4 * i, (uint32)ptMsg->anOrigin[i]);
        Bytes_PutF32(p + 36 + 4 * i, ptMsg->avAngles[i]);
    }
    return WEAPONMSG_FIRE_SIZE;
}

int32 WeaponMsg_ReadFire(const uint8* p, int32 nLength, WeaponMsgFire* ptMsg) {
    int32 nResult = WeaponMsg_ReadHeader(p, nLength, WEAPONMSG_FIRE, &ptMsg->tHeader);
    if (nResult != WEAPONMSG_OK) return nResult;
    ptMsg->nWeaponId = p[20];
    ptMsg->nFireType = p[21];
    ptMsg->nTicksHeld = p[22];
    ptMsg->nItemId = p[23];
    for (int32 i = 0; i < 3; i++) {
        ptMsg->anOrigin[i] = (int32)Bytes_Get32(p + 24 + 4 * i);
        ptMsg->avAngles[i] = Bytes_GetF32(p + 36 + 4 * i);
    }
    // The fire type picks one of two slots and the weapon id an entry of the weapon-type cache.
    if (ptMsg->nFireType > 1 || ptMsg->nWeaponId >= WEAPONTYPE_CACHE_SIZE) return WEAPONMSG_BAD_RANGE;
    return WEAPONMSG_OK;
}

int32 WeaponMsg_WriteRelease(uint8* p, const WeaponMsgRelease* ptMsg) {
    WeaponMsg_PutHeader(p, &ptMsg->tHeader, WEAPONMSG_RELEASE);
    // Clears bytes 20 to 71. Of these, 26 to 31 are padding that no later line writes.
    memset(p + 20, 0, WEAPONMSG_RELEASE_SIZE - 20);
    // The weapon id takes four bytes here but a single byte in the fire body, so the two layouts
    // cannot share offsets.
    Bytes_Put32(p + 20, (uint32)ptMsg->nWeaponId);
    p[24] = ptMsg->nFireType;
    p[25] = ptMsg->nFireMode;
    for (int32 i = 0; i < 3; i++) {
        // For i = 2 the position takes 48..55 and the angle 64..67, leaving 68..71 for the ticks.
        Bytes_PutF64(p + 32 + 8 * i, ptMsg->avPosition[i]);
        Bytes_PutF32(p + 56 + 4 * i, ptMsg->avAngles[i]);
    }
    Bytes_Put32(p + 68, (uint32)ptMsg->nTicksHeld);
    return WEAPONMSG_RELEASE_SIZE;
}

int32 WeaponMsg_ReadRelease(const uint8* p, int32 nLength, WeaponMsgRelease* ptMsg) {
    int32 nResult = WeaponMsg_ReadHeader(p, nLength, WEAPONMSG_RELEASE, &ptMsg->tHeader);
    if (nResult != WEAPONMSG_OK) return nResult;
    ptMsg->nWeaponId = (int32)Bytes_Get32(p + 20);
    ptMsg->nFireType = p[24];
    ptMsg->nFireMode = p[25];
    for (int32 i = 0; i < 3; i++) {
        ptMsg->avPosition[i] = Bytes_GetF64(p + 32 + 8 * i);
        ptMsg->avAngles[i] = Bytes_GetF32(p + 56 + 4 * i);
    }
    ptMsg->nTicksHeld = (int32)Bytes_Get32(p + 68);
    // The unsigned cast covers negative ids with one comparison: -1 becomes 4294967295 and is
    // refused. Fire modes 0 to 2 pass.
    if (ptMsg->nFireType > 1 || (uint32)ptMsg->nWeaponId >= WEAPONTYPE_CACHE_SIZE || ptMsg->nFireMode > 2)
        return WEAPONMSG_BAD_RANGE;
    return WEAPONMSG_OK;
}

int32 WeaponMsg_WriteReload(uint8* p, const WeaponMsgHeader* ptHeader) {
    WeaponMsg_PutHeader(p, ptHeader, WEAPONMSG_RELOAD);
    return WEAPONMSG_RELOAD_SIZE;
}

int32 WeaponMsg_ReadReload(const uint8* p, int32 nLength, WeaponMsgHeader* ptHeader) {
    return WeaponMsg_ReadHeader(p, nLength, WEAPONMSG_RELOAD, ptHeader);
}

int32 WeaponMsg_WriteZoom(uint8* p, const WeaponMsgZoom* ptMsg) {
    WeaponMsg_PutHeader(p, &ptMsg->tHeader, WEAPONMSG_ZOOM);
    Bytes_Put32(p + 20, (uint32)ptMsg->nZoom);
    return WEAPONMSG_ZOOM_SIZE;
}

int32 WeaponMsg_ReadZoom(const uint8* p, int32 nLength, WeaponMsgZoom* ptMsg) {
    int32 nResult = WeaponMsg_ReadHeader(p, nLength, WEAPONMSG_ZOOM, &ptMsg->tHeader);
    if (nResult != WEAPONMSG_OK) return nResult;
    // The zoom value is passed on as read, so WEAPONMSG_OK vouches for the length and header only.
    ptMsg->nZoom = (int32)Bytes_Get32(p + 20);
    return WEAPONMSG_OK;
}

int32 WeaponMsg_WriteActivate(uint8* p, const WeaponMsgActivate* ptMsg) {
    WeaponMsg_PutHeader(p, &ptMsg->tHeader, WEAPONMSG_ACTIVATE);
    // The name with its terminator: a name of 31 characters fills the field exactly.
    memset(p + 20, 0, WEAPONMSG_NAME_SIZE);
    // Stopping at 31 characters keeps the last cleared byte as the terminator; a 40-character name
    // is cut to its first 31.
    size_t nLength = strnlen(ptMsg->zWeaponId, WEAPONMSG_NAME_SIZE - 1);
    memcpy(p + 20, ptMsg->zWeaponId, nLength);
    return WEAPONMSG_ACTIVATE_SIZE;
}

int32 WeaponMsg_ReadActivate(const uint8* p, int32 nLength, WeaponMsgActivate* ptMsg) {
    int32 nResult = WeaponMsg_ReadHeader(p, nLength, WEAPONMSG_ACTIVATE, &ptMsg->tHeader);
    if (nResult != WEAPONMSG_OK) return nResult;
    // This must come before the name is used as text: WeaponRequest_TypeNamed runs strcmp on it,
    // which would otherwise read past the 32-byte field. An empty name passes.
    if (!memchr(p + 20, 0, WEAPONMSG_NAME_SIZE)) return WEAPONMSG_BAD_TEXT;
    memcpy(ptMsg->zWeaponId, p + 20, WEAPONMSG_NAME_SIZE);
    return WEAPONMSG_OK;
}
