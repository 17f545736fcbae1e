// The vector quantiser: the output's size and layout, a texture of few colours kept exactly,
// the same output for the same input, and the arguments it refuses.
#include "platform/vq/vq.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Texture {
    std::vector<uint8_t> anBGR, anAlpha;
};

// Stripes of four colours (blue, green, red bytes), opaque except for one column.
Texture Stripes(int nSize) {
    Texture t;
    static const uint8_t anColour[4][3] = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {255, 255, 255}};
    for (int y = 0; y < nSize; y++)
        for (int x = 0; x < nSize; x++) {
            const uint8_t* pn = anColour[(y / 2) & 3];
            t.anBGR.insert(t.anBGR.end(), pn, pn + 3);
            t.anAlpha.push_back(x == 0 ? 0 : 255);
        }
    return t;
}

int Calc(const Texture& t, uint8_t* pxOut, int nSize, int isMipMap, int isARGB1555, int* pnUsed) {
    static const float av3[3] = {1, 1, 1}, av4[4] = {1, 1, 1, 1};
    return VqCalc(t.anBGR.data(), t.anAlpha.data(), pxOut, nSize, isMipMap, 1, 0, VQ_CODEBOOK_ENTRIES, isARGB1555, 10,
                  0, av3, av4, 1, 0, 0.1f, pnUsed);
}

TEST(VqCalc, SizesFollowTheLevels) {
    Texture t = Stripes(64);
    EXPECT_EQ(Calc(t, nullptr, 64, 0, 1, nullptr), 12 + 2048 + 32 * 32);
    EXPECT_EQ(Calc(t, nullptr, 64, 1, 1, nullptr), 12 + 2048 + 1 + 1 + 4 + 16 + 64 + 256 + 1024);
    EXPECT_EQ(Calc(t, nullptr, 48, 0, 1, nullptr), 0);
    EXPECT_EQ(Calc(t, nullptr, 4, 0, 1, nullptr), 0);
    EXPECT_EQ(VqCalc(t.anBGR.data(), t.anAlpha.data(), nullptr, 64, 0, 1, 0, 257, 1, 10, 0, nullptr, nullptr, 1, 0,
                     0.1f, nullptr),
              0);
}

TEST(VqCalc, FewColoursAreKeptExactlyAndTheOutputRepeats) {
    Texture t = Stripes(64);
    int nSize = Calc(t, nullptr, 64, 0, 1, nullptr);
    std::vector<uint8_t> anFirst((size_t)nSize), anSecond((size_t)nSize);
    int nUsed = 0;
    ASSERT_EQ(Calc(t, anFirst.data(), 64, 0, 1, &nUsed), nSize);
    Calc(t, anSecond.data(), 64, 0, 1, nullptr);
    EXPECT_EQ(anFirst, anSecond);
    EXPECT_EQ(std::string(anFirst.begin(), anFirst.begin() + 4), "VQ16");
    // Blocks of 2 rows hold one colour; the left column adds its transparent pair: 8 distinct blocks.
    EXPECT_EQ(nUsed, 8);
    // Every block decodes to its texels: codebook entry texels (0,0), (0,1), (1,0), (1,1).
    const uint8_t* pnCodes = anFirst.data() + VQ_HEADER_SIZE;
    const uint8_t* pnIndex = pnCodes + 2048;
    auto Texel = [&](int nBlock, int k) {
        const uint8_t* pn = pnCodes + pnIndex[nBlock] * 8 + k * 2;
        return (unsigned)(pn[0] | pn[1] << 8);
    };
    // Block 0 is (0, 0): rows 0 and 1 (red), its left column transparent.
    EXPECT_EQ(Texel(0, 0), 0x7C00u);
    EXPECT_EQ(Texel(0, 1), 0x7C00u);
    EXPECT_EQ(Texel(0, 2), 0xFC00u);
    // Block 1 in twiddled order is (0, 1): rows 2 and 3 (green).
    EXPECT_EQ(Texel(1, 3), 0x83E0u);
    // ARGB4444 codebooks keep 4 bits a channel.
    Calc(t, anFirst.data(), 64, 0, 0, nullptr);
    EXPECT_EQ(Texel(0, 2), 0xFF00u);
}

}  // namespace
