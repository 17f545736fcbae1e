// The bomb body and the explosives' game items, read and written field by field.
#include "gameplay/weapons/projectiles/explosiverecords.h"

#include <cmath>
#include <cstring>

#include "base/bytes.h"

// "BOMB" as the session stores a code: first character the most significant byte.
static const uint32 kBombCode = ((uint32)'B' << 24) | ((uint32)'O' << 16) | ((uint32)'M' << 8) | (uint32)'B';

static int Explosives_IsCoord(double v) { return std::isfinite(v) && std::fabs(v) <= EXPLOSIVERECORD_MAX_COORD; }
static int Explosives_IsIn(float v, float vMax) { return std::isfinite(v) && v >= 0.0f && v <= vMax; }
static int Explosives_IsUnitish(float v) { return std::isfinite(v) && std::fabs(v) <= 2.0f; }

static Vector3d Explosives_GetPosition(const uint8* p) {
    return Vector3d{Bytes_GetF64(p), Bytes_GetF64(p + 8), Bytes_GetF64(p + 16)};
}
static void Explosives_PutPosition(uint8* p, const Vector3d& t) {
    Bytes_PutF64(p, t.vX);
    Bytes_PutF64(p + 8, t.vY);
    Bytes_PutF64(p + 16, t.vZ);
}
static int Explosives_IsPosition(const Vector3d& t) {
    return Explosives_IsCoord(t.vX) && Explosives_IsCoord(t.vY) && Explosives_IsCoord(t.vZ);
}

int BombRecord_Read(const uint8* p, int32 nSize, BombRecord* r) {
    if (!p || !r || nSize < BOMBRECORD_SIZE || Bytes_Get32(p) != kBombCode) return 0;
    BombRecord t{};
    t.nTime = (int32)Bytes_Get32(p + 4);
    t.nSenderId = (int32)Bytes_Get32(p + 8);
    t.nAreaId = (int32)Bytes_Get32(p + 12);
    t.eKind = (int32)Bytes_Get32(p + 16);
    if (t.eKind != BOMBRECORD_PLACED && t.eKind != BOMBRECORD_DEFUSED) return 0;
    memcpy(t.zName, p + 20, BOMBRECORD_NAME_SIZE);
    t.zName[BOMBRECORD_NAME_SIZE] = 0;
    t.tPosition = Explosives_GetPosition(p + 56);
    for (int i = 0; i < 9; i++) t.tOrientation.avM[i] = Bytes_GetF32(p + 80 + 4 * i);
    t.tOrientation.nCount = (int32)Bytes_Get32(p + 116);
    t.vArmSeconds = Bytes_GetF32(p + 120);
    t.vExplodeSeconds = Bytes_GetF32(p + 124);
    t.vRange = Bytes_GetF32(p + 128);
    t.vFalloff = Bytes_GetF32(p + 132);
    if (t.eKind == BOMBRECORD_PLACED) {
        if (!Explosives_IsPosition(t.tPosition)) return 0;
        for (float v : t.tOrientation.avM)
            if (!Explosives_IsUnitish(v)) return 0;
        if (!Explosives_IsIn(t.vArmSeconds, BOMBRECORD_MAX_SECONDS) ||
            !Explosives_IsIn(t.vExplodeSeconds, BOMBRECORD_MAX_SECONDS) ||
            !Explosives_IsIn(t.vRange, BOMBRECORD_MAX_METRES) || !Explosives_IsIn(t.vFalloff, BOMBRECORD_MAX_METRES))
            return 0;
    }
    *r = t;
    return 1;
}

void BombRecord_Write(const BombRecord* r, uint8 a[BOMBRECORD_SIZE]) {
    memset(a, 0, BOMBRECORD_SIZE);
    Bytes_Put32(a, kBombCode);
    Bytes_Put32(a + 4, (uint32)r->nTime);
    Bytes_Put32(a + 8, (uint32)r->nSenderId);
    Bytes_Put32(a + 12, (uint32)r->nAreaId);
    Bytes_Put32(a + 16, (uint32)r->eKind);
    memcpy(a + 20, r->zName, strnlen(r->zName, BOMBRECORD_NAME_SIZE - 1));
    Explosives_PutPosition(a + 56, r->tPosition);
    for (int i = 0; i < 9; i++) Bytes_PutF32(a + 80 + 4 * i, r->tOrientation.avM[i]);
    Bytes_Put32(a + 116, (uint32)r->tOrientation.nCount);
    Bytes_PutF32(a + 120, r->vArmSeconds);
    Bytes_PutF32(a + 124, r->vExplodeSeconds);
    Bytes_PutF32(a + 128, r->vRange);
    Bytes_PutF32(a + 132, r->vFalloff);
}

// The part both items share: header, position and direction.
static int Explosives_ReadItem(const uint8* p, int32 nSize, int32 nItemSize, uint16 eType, ExplosiveItem* t) {
    if (!p || nSize < nItemSize + 2 || Bytes_Get16(p + 2) != nItemSize || Bytes_Get16(p + 4) != eType) return 0;
    t->nItemId = Bytes_Get16(p);
    t->eType = eType;
    t->tPosition = Explosives_GetPosition(p + 6);
    t->tDirection = Vector3{Bytes_GetF32(p + 30), Bytes_GetF32(p + 34), Bytes_GetF32(p + 38)};
    return Explosives_IsPosition(t->tPosition) && Explosives_IsUnitish(t->tDirection.vX) &&
           Explosives_IsUnitish(t->tDirection.vY) && Explosives_IsUnitish(t->tDirection.vZ);
}
static void Explosives_WriteItem(const ExplosiveItem* t, int32 nItemSize, uint8* a) {
    memset(a, 0, (size_t)nItemSize + 2);
    Bytes_Put16(a, t->nItemId);
    Bytes_Put16(a + 2, (uint32)nItemSize);
    Bytes_Put16(a + 4, t->eType);
    Explosives_PutPosition(a + 6, t->tPosition);
    Bytes_PutF32(a + 30, t->tDirection.vX);
    Bytes_PutF32(a + 34, t->tDirection.vY);
    Bytes_PutF32(a + 38, t->tDirection.vZ);
}

int BombItem_Read(const uint8* p, int32 nSize, uint16 eType, ExplosiveItem* ptOut) {
    ExplosiveItem t{};
    if (!ptOut || !Explosives_ReadItem(p, nSize, BOMBITEM_SIZE, eType, &t)) return 0;
    t.vArmSeconds = Bytes_GetF32(p + 42);
    t.vExplodeSeconds = Bytes_GetF32(p + 46);
    if (!Explosives_IsIn(t.vArmSeconds, BOMBRECORD_MAX_SECONDS) ||
        !Explosives_IsIn(t.vExplodeSeconds, BOMBRECORD_MAX_SECONDS))
        return 0;
    *ptOut = t;
    return 1;
}
void BombItem_Write(const ExplosiveItem* t, uint8 a[BOMBITEM_BYTES]) {
    Explosives_WriteItem(t, BOMBITEM_SIZE, a);
    Bytes_PutF32(a + 42, t->vArmSeconds);
    Bytes_PutF32(a + 46, t->vExplodeSeconds);
}

int MineItem_Read(const uint8* p, int32 nSize, uint16 eType, ExplosiveItem* ptOut) {
    ExplosiveItem t{};
    if (!ptOut || !Explosives_ReadItem(p, nSize, MINEITEM_SIZE, eType, &t)) return 0;
    *ptOut = t;
    return 1;
}
void MineItem_Write(const ExplosiveItem* t, uint8 a[MINEITEM_BYTES]) { Explosives_WriteItem(t, MINEITEM_SIZE, a); }
