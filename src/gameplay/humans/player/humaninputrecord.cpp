// The input record's file form, read and written field by field: the recordings a player makes
// and plays back. A recording comes from outside (any file of the right name), so every record is
// checked against the bytes there and every value the game would turn into an index is checked.
#include "gameplay/humans/player/humaninputrecord.h"

#include <cmath>

#include "base/bytes.h"

int32 HumanInputRecord_CountInFile(int32 nSize) {
    if (nSize < 0 || nSize % HUMANINPUT_FILE_RECORD_SIZE != 0) return -1;
    return nSize / HUMANINPUT_FILE_RECORD_SIZE;
}

int HumanInputRecord_Read(const uint8* pData, int32 nSize, int32 nIndex, float* avChannels,
                          HumanInputIsWeaponId pfIsWeaponId) {
    if (!pData || nIndex < 0 || nSize < HUMANINPUT_FILE_RECORD_SIZE ||
        nIndex > nSize / HUMANINPUT_FILE_RECORD_SIZE - 1)
        return 0;
    const uint8* p = pData + (size_t)nIndex * HUMANINPUT_FILE_RECORD_SIZE;
    for (int32 i = 0; i < HUMANINPUT_CHANNELS; i++) {
        float v = Bytes_GetF32(p + 4 * i);
        // NaN or an infinity would be undefined once a state turns it into a count or an index.
        avChannels[i] = std::isfinite(v) ? v : 0.0f;
    }
    // The weapon selection becomes a weapon id by truncation: only -1 and the ids of weapon types
    // pass. The range is tested on the float, so that no huge value reaches the conversion.
    float vSelect = avChannels[HUMANINPUT_WEAPON_SELECT];
    int isValid = vSelect == HUMANINPUT_NO_WEAPON;
    if (!isValid && vSelect > -1.0f && vSelect < 2147483520.0f)
        isValid = pfIsWeaponId && pfIsWeaponId(Q_TruncToInt(vSelect));
    if (!isValid) avChannels[HUMANINPUT_WEAPON_SELECT] = HUMANINPUT_NO_WEAPON;
    return 1;
}

void HumanInputRecord_Write(uint8* pOut, const float* avChannels) {
    for (int32 i = 0; i < HUMANINPUT_CHANNELS; i++) Bytes_PutF32(pOut + 4 * i, avChannels[i]);
}
