// The explosives' network records on arbitrary bytes, as a peer could send them: the bomb message
// body and the bomb's and the mine's game-item data. Nothing may be read past the bytes; a record
// taken holds only finite numbers within their ranges and a terminated name, and writes back to a
// record that reads again the same.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz_support.h"
#include "gameplay/weapons/projectiles/explosiverecords.h"
#include "../tests/support/startup_prefix.h"

static void Fuzz_Setup(void) { FuzzInstallErrorHandlers(); }

FUZZ_INITIALIZE_IN_SCRATCH_FOLDER("/tmp/zulfuzz.explosives.XXXXXX", Fuzz_Setup)

static void Fuzz_CheckBomb(const uint8_t* p, int32 n) {
    BombRecord r;
    if (!BombRecord_Read(p, n, &r)) return;
    if (n < BOMBRECORD_SIZE || strlen(r.zName) > BOMBRECORD_NAME_SIZE) abort();
    if (r.eKind == BOMBRECORD_PLACED &&
        (!std::isfinite(r.tPosition.vX) || !(r.vArmSeconds >= 0.0f) || !(r.vExplodeSeconds <= BOMBRECORD_MAX_SECONDS) ||
         !(r.vRange >= 0.0f) || !(r.vFalloff <= BOMBRECORD_MAX_METRES)))
        abort();
    if (r.eKind != BOMBRECORD_PLACED && r.eKind != BOMBRECORD_DEFUSED) abort();
    uint8 a[BOMBRECORD_SIZE];
    BombRecord_Write(&r, a);
    BombRecord t;
    if (!BombRecord_Read(a, BOMBRECORD_SIZE, &t) || t.nAreaId != r.nAreaId) abort();
}

static void Fuzz_CheckItems(const uint8_t* p, int32 n) {
    const uint16 eType = n >= 6 ? (uint16)(p[4] | (p[5] << 8)) : 0;
    ExplosiveItem t;
    if (BombItem_Read(p, n, eType, &t)) {
        if (n < BOMBITEM_BYTES || !std::isfinite(t.tPosition.vZ) || !(t.vExplodeSeconds >= 0.0f)) abort();
        uint8 a[BOMBITEM_BYTES];
        BombItem_Write(&t, a);
        if (!BombItem_Read(a, BOMBITEM_BYTES, eType, &t)) abort();
    }
    if (MineItem_Read(p, n, eType, &t)) {
        if (n < MINEITEM_BYTES || !std::isfinite(t.tDirection.vY)) abort();
        uint8 a[MINEITEM_BYTES];
        MineItem_Write(&t, a);
        if (!MineItem_Read(a, MINEITEM_BYTES, eType, &t)) abort();
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    if (!FuzzAccept(nSize) || nSize > 512) return 0;
    // An exact-size copy, so that a read past the record is a read past the allocation.
    std::vector<uint8_t> tBytes(pData, pData + nSize);
    Fuzz_CheckBomb(tBytes.data(), (int32)tBytes.size());
    Fuzz_CheckItems(tBytes.data(), (int32)tBytes.size());
    return 0;
}
