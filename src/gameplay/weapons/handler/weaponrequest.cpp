// A weapon request read for the machine that judges it (see weaponrequest.h).
#include "gameplay/weapons/handler/weaponrequest.h"

#include <cmath>
#include <cstring>

#include "base/bytes.h"
#include "base/qreference.h"
#include "game/data/weapontype.h"
#include "gameplay/weapons/fire/gun.h"
#include "gameplay/weapons/handler/weaponmsg.h"

// The gun of a weapon's fire slot, null when the slot's fire type is another.
static const Gun* WeaponRequest_SlotGun(const WeaponType* ptType, int32 nFireType) {
    if (nFireType < 0 || nFireType > 1) return nullptr;
    const WeaponTypeFireSlot& t = ptType->atSlot[nFireType];
    const uint16 eGun = Gun_GetTaskType();
    if (eGun == QTASK_TYPE_UNDEFINED || t.eFireType == TASKTYPE_NONE || !QTaskType_IsUsed((uint16)t.eFireType) ||
        !QTask_IsQTaskTypeDerived((uint16)t.eFireType, eGun) || !t.ptParameters || !t.ptParameters->pxObject)
        return nullptr;
    return static_cast<const Gun*>(t.ptParameters->pxObject);
}

// The weapon type whose id name this is, compared as text: a name from another machine is never
// evaluated as an expression.
static const WeaponType* WeaponRequest_TypeNamed(const char* zName) {
    for (int32 i = 0; i < WEAPONTYPE_CACHE_SIZE; i++) {
        const WeaponType* ptType = WeaponType_Get(i);
        if (ptType && strcmp(ptType->tId.zId, zName) == 0) return ptType;
    }
    return nullptr;
}

// The named weapon's data; 0 when the id names no weapon type.
static int WeaponRequest_Describe(int32 nWeapon, WeaponRequestInfo* ptOut) {
    const WeaponType* ptType = WeaponType_Get(nWeapon);
    if (!ptType) return 0;
    ptOut->nWeapon = ptType->tId.nIndex;
    ptOut->eWeaponType = ptType->eWeaponType;
    ptOut->eCategory = ptType->eCategory;
    ptOut->nRoundsInSuccession = ptType->anRounds[0];
    const Gun* ptGun = WeaponRequest_SlotGun(ptType, ptOut->nFireType);
    ptOut->vEffectiveRange = ptGun ? ptGun->vEffectiveRange : 0.0f;
    // A proximity mine's shot carries the game-item id the server gives the mine.
    if (ptOut->nCode == WEAPONMSG_FIRE && ptType->eWeaponType == 7) ptOut->nItemAt = 23;
    return 1;
}

int32 WeaponRequest_Read(const uint8* pBody, int32 nLength, WeaponRequestInfo* ptOut) {
    memset(ptOut, 0, sizeof(*ptOut));
    ptOut->nWeapon = ptOut->eWeaponType = ptOut->eCategory = ptOut->nFireType = ptOut->nItemAt = -1;
    if (!pBody || nLength < 4) return WEAPONMSG_BAD_SIZE;
    ptOut->nCode = Bytes_Get32(pBody);
    const WeaponMsgHeader* ptHeader = nullptr;
    int32 nResult = WEAPONMSG_BAD_CODE;
    int32 nWeapon = -1;
    WeaponMsgAny u;
    switch (ptOut->nCode) {
        case WEAPONMSG_FIRE:
            nResult = WeaponMsg_ReadFire(pBody, nLength, &u.tFire);
            ptHeader = &u.tFire.tHeader;
            if (nResult != WEAPONMSG_OK) break;
            nWeapon = u.tFire.nWeaponId;
            ptOut->nFireType = ptOut->nFireMode = u.tFire.nFireType;
            ptOut->isAtSet = 1;
            // Hundredths of a metre on the wire.
            for (int i = 0; i < 3; i++) ptOut->avAt[i] = (double)u.tFire.anOrigin[i] / 100.0 * 4096.0;
            break;
        case WEAPONMSG_RELEASE:
            nResult = WeaponMsg_ReadRelease(pBody, nLength, &u.tRelease);
            ptHeader = &u.tRelease.tHeader;
            if (nResult != WEAPONMSG_OK) break;
            nWeapon = u.tRelease.nWeaponId;
            ptOut->nFireType = u.tRelease.nFireType;
            ptOut->nFireMode = u.tRelease.nFireMode;
            ptOut->isAtSet = 1;
            for (int i = 0; i < 3; i++) ptOut->avAt[i] = u.tRelease.avPosition[i];
            break;
        case WEAPONMSG_RELOAD:
            nResult = WeaponMsg_ReadReload(pBody, nLength, &u.tHeader);
            ptHeader = &u.tHeader;
            break;
        case WEAPONMSG_ZOOM:
            nResult = WeaponMsg_ReadZoom(pBody, nLength, &u.tZoom);
            ptHeader = &u.tZoom.tHeader;
            break;
        case WEAPONMSG_ACTIVATE: {
            nResult = WeaponMsg_ReadActivate(pBody, nLength, &u.tActivate);
            ptHeader = &u.tActivate.tHeader;
            if (nResult != WEAPONMSG_OK || u.tActivate.zWeaponId[0] == 0) break;
            // An empty name puts the weapon away; any other must name a weapon type.
            const WeaponType* ptType = WeaponRequest_TypeNamed(u.tActivate.zWeaponId);
            if (!ptType) return WEAPONMSG_BAD_RANGE;
            nWeapon = ptType->tId.nIndex;
            break;
        }
        default: return WEAPONMSG_BAD_CODE;
    }
    if (nResult != WEAPONMSG_OK) return nResult;
    for (int i = 0; i < 3; i++)
        if (ptOut->isAtSet && !std::isfinite(ptOut->avAt[i])) return WEAPONMSG_BAD_RANGE;
    ptOut->nActor = ptHeader->nOwnerClientId;
    if (nWeapon >= 0 && !WeaponRequest_Describe(nWeapon, ptOut)) return WEAPONMSG_BAD_RANGE;
    return WEAPONMSG_OK;
}
