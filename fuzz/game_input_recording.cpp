// Recorded player input on arbitrary bytes: the file is counted as the companion counts it, and
// every record it holds is read as playback reads it (weapon ids 0 to 7 exist). Nothing may be read
// past the bytes, and no value that is not a number, nor a weapon selection outside the weapon
// list, may come out.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "fuzz_support.h"
#include "gameplay/humans/player/humaninputrecord.h"

static int Fuzz_IsWeaponId(int32 nId) { return nId >= 0 && nId < 8; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    if (!FuzzAccept(nSize)) return 0;
    int32 nBytes = (int32)nSize;
    int32 nCount = HumanInputRecord_CountInFile(nBytes);
    // A file of the wrong size is not played; its whole records are still read safely.
    int32 nRecords = nCount >= 0 ? nCount : nBytes / HUMANINPUT_FILE_RECORD_SIZE + 1;
    for (int32 i = 0; i <= nRecords; i++) {
        float av[HUMANINPUT_CHANNELS];
        if (!HumanInputRecord_Read(pData, nBytes, i, av, Fuzz_IsWeaponId)) continue;
        if (i >= nBytes / HUMANINPUT_FILE_RECORD_SIZE) abort();
        for (float v : av)
            if (!std::isfinite(v)) abort();
        float vSelect = av[HUMANINPUT_WEAPON_SELECT];
        if (vSelect != -1.0f && !(vSelect > -1.0f && vSelect < 8.0f)) abort();
    }
    return 0;
}
