// Test support: ".olm" model lightmap files made in memory, as the lighting tool would write them.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "environment/lightmap.h"

inline const Calendar kModelDate = {2026, 5, 4, 10, 20, 30, 400};

// An ".olm" image: the tag, the version, the date, n pages of the given sizes, each texel its
// page number + 1 in red and its index in the low word.
struct OlmSpec {
    float vTag = LIGHTMAP_TAG;
    float vVersion = 0.16f;
    Calendar tDate = {2026, 5, 4, 10, 20, 30, 401};
    std::vector<std::pair<int, int>> atSize = {{4, 2}, {2, 2}};
    int32 nCounter = 7;
    long nCut = 0;  // bytes cut off the end
    bool isTexels = true;
};

inline void Olm_Put32(std::string* z, uint32 n) {
    for (int i = 0; i < 4; i++) *z += (char)((n >> (8 * i)) & 0xFF);
}
inline void Olm_PutF(std::string* z, float v) {
    uint32 n;
    memcpy(&n, &v, 4);
    Olm_Put32(z, n);
}

inline std::string MakeOlm(const OlmSpec& s) {
    std::string z;
    Olm_PutF(&z, s.vTag);
    Olm_PutF(&z, s.vVersion);
    for (const int32* p = &s.tDate.nYear; p <= &s.tDate.nMilliseconds; p++) Olm_Put32(&z, (uint32)*p);
    Olm_Put32(&z, 0xDEADBEEF);  // in-memory words: ignored in a file
    Olm_Put32(&z, 0);
    Olm_Put32(&z, (uint32)s.atSize.size());
    Olm_Put32(&z, (uint32)s.nCounter);
    Olm_Put32(&z, (uint32)s.nCounter + 1);
    Olm_Put32(&z, 0xDEADBEEF);
    for (auto [w, h] : s.atSize) {
        z.append(48, '\x55');
        z += (char)(w & 0xFF), z += (char)((w >> 8) & 0xFF), z += (char)(h & 0xFF), z += (char)((h >> 8) & 0xFF);
    }
    for (size_t p = 0; s.isTexels && p < s.atSize.size(); p++) {
        auto [w, h] = s.atSize[p];
        for (int k = 0; k < w * h; k++) Olm_Put32(&z, 0xFF000000u | (uint32)(p + 1) << 16 | (uint32)k);
    }
    if (s.nCut > 0) z.resize(z.size() - (size_t)std::min<long>(s.nCut, (long)z.size()));
    return z;
}

