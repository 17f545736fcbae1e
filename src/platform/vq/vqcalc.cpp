// Vector quantiser of console textures: k-means over the 2-by-2 blocks of every level, started
// from blocks evenly spaced through the texture and trained on an evenly spaced sample, so the
// result depends on nothing but the input. Distances are squared differences of the 8-bit
// channels (alpha, red, green, blue) of the four texels.
#include "platform/vq/vq.h"

#include <cstring>
#include <vector>

namespace {

// Most training vectors: a 1024 by 1024 texture with mipmaps has about 350,000 blocks, and
// training on all of them would take seconds for little gain.
constexpr int kMaxTraining = 16384;
constexpr int kDims = 16;

struct Block {
    float a[kDims];
};

// The column and row of twiddled index t: odd bits are the column, even bits the row.
void Untwiddle(uint32_t t, int* pnX, int* pnY) {
    int x = 0, y = 0;
    for (int i = 0; i < 16; i++) {
        y |= (int)((t >> (2 * i)) & 1) << i;
        x |= (int)((t >> (2 * i + 1)) & 1) << i;
    }
    *pnX = x;
    *pnY = y;
}

float Distance(const Block& a, const Block& b, float vLimit) {
    float d = 0;
    for (int i = 0; i < kDims; i++) {
        float e = a.a[i] - b.a[i];
        d += e * e;
        if (d >= vLimit) break;  // cannot win any more
    }
    return d;
}

int Nearest(const Block& tBlock, const std::vector<Block>& atCode) {
    int nBest = 0;
    float vBest = 3.0e38f;
    for (size_t k = 0; k < atCode.size(); k++) {
        float d = Distance(tBlock, atCode[k], vBest);
        if (d < vBest) {
            vBest = d;
            nBest = (int)k;
        }
    }
    return nBest;
}

uint32_t Pack(const float* pv, bool isARGB1555) {
    uint32_t c[4];
    for (int i = 0; i < 4; i++) {
        float v = pv[i] + 0.5f;
        c[i] = v <= 0 ? 0u : v >= 255 ? 255u : (uint32_t)v;
    }
    if (isARGB1555) return (c[0] ? 0x8000u : 0) | (c[1] >> 3) << 10 | (c[2] >> 3) << 5 | c[3] >> 3;
    return (c[0] >> 4) << 12 | (c[1] >> 4) << 8 | (c[2] >> 4) << 4 | c[3] >> 4;
}

}  // namespace

int VqCalc(const uint8_t* pxRGB, const uint8_t* pxAlpha, uint8_t* pxOutput, int nSize, int isMipMap, int, int,
           int nCodebookEntries, int isARGB1555, int nIterations, int, const float*, const float*, int, int, float,
           int* pnInfo) {
    if (!pxRGB || !pxAlpha || nSize < 8 || nSize > 1024 || (nSize & (nSize - 1)) != 0) return 0;
    if (nCodebookEntries < 1 || nCodebookEntries > VQ_CODEBOOK_ENTRIES) return 0;
    size_t nIndices = (size_t)(nSize / 2) * (nSize / 2);
    if (isMipMap) {
        nIndices = 1;
        for (int n = 2; n <= nSize; n *= 2) nIndices += (size_t)(n / 2) * (n / 2);
    }
    size_t nTotal = VQ_HEADER_SIZE + (size_t)nCodebookEntries * 8 + nIndices;
    if (!pxOutput) return (int)nTotal;

    // The levels as alpha, red, green, blue bytes, largest first.
    std::vector<std::vector<uint8_t>> aanLevel(1);
    aanLevel[0].resize((size_t)nSize * nSize * 4);
    for (size_t i = 0; i < (size_t)nSize * nSize; i++) {
        uint8_t* pn = &aanLevel[0][i * 4];
        pn[0] = pxAlpha[i];
        pn[1] = pxRGB[i * 3 + 2];
        pn[2] = pxRGB[i * 3 + 1];
        pn[3] = pxRGB[i * 3];
    }
    for (int n = nSize; isMipMap && n > 2; n /= 2) {
        const std::vector<uint8_t>& anFrom = aanLevel.back();
        std::vector<uint8_t> anTo((size_t)(n / 2) * (n / 2) * 4);
        for (int y = 0; y < n / 2; y++)
            for (int x = 0; x < n / 2; x++)
                for (int c = 0; c < 4; c++) {
                    int s = anFrom[((size_t)(2 * y) * n + 2 * x) * 4 + c] + anFrom[((size_t)(2 * y) * n + 2 * x + 1) * 4 + c] +
                            anFrom[((size_t)(2 * y + 1) * n + 2 * x) * 4 + c] +
                            anFrom[((size_t)(2 * y + 1) * n + 2 * x + 1) * 4 + c];
                    anTo[((size_t)y * (n / 2) + x) * 4 + c] = (uint8_t)(s >> 2);
                }
        aanLevel.push_back(std::move(anTo));
    }
    // Blocks in output order: smallest level first (with mipmaps), each in twiddled order.
    std::vector<Block> atBlock;
    atBlock.reserve(nIndices);
    for (size_t l = aanLevel.size(); l-- > 0;) {
        int n = nSize >> l, m = n / 2;
        const std::vector<uint8_t>& an = aanLevel[l];
        for (uint32_t t = 0; t < (uint32_t)m * m; t++) {
            int bx, by;
            Untwiddle(t, &bx, &by);
            Block b;
            static const int anDX[4] = {0, 0, 1, 1}, anDY[4] = {0, 1, 0, 1};
            for (int k = 0; k < 4; k++)
                for (int c = 0; c < 4; c++)
                    b.a[k * 4 + c] = an[((size_t)(2 * by + anDY[k]) * n + 2 * bx + anDX[k]) * 4 + c];
            atBlock.push_back(b);
        }
    }
    // Training: an evenly spaced sample. The codebook starts from distinct blocks, evenly spaced
    // through it first, then in order, so a texture of at most that many different blocks is
    // kept exactly; entries left over repeat the first and are never chosen.
    size_t nStep = (atBlock.size() + kMaxTraining - 1) / kMaxTraining;
    std::vector<Block> atTrain;
    for (size_t i = 0; i < atBlock.size(); i += nStep) atTrain.push_back(atBlock[i]);
    size_t nCodes = (size_t)nCodebookEntries;
    std::vector<Block> atCode;
    auto AddDistinct = [&](const Block& b) {
        for (const Block& c : atCode)
            if (memcmp(&c, &b, sizeof(Block)) == 0) return;
        atCode.push_back(b);
    };
    for (size_t k = 0; k < nCodes; k++) AddDistinct(atTrain[k * atTrain.size() / nCodes]);
    for (size_t i = 0; i < atTrain.size() && atCode.size() < nCodes; i++) AddDistinct(atTrain[i]);
    while (atCode.size() < nCodes) atCode.push_back(atCode[0]);
    std::vector<int> anAssign(atTrain.size());
    for (int nRound = 0; nRound < nIterations; nRound++) {
        std::vector<double> avSum(nCodes * kDims, 0.0);
        std::vector<int> anCount(nCodes, 0);
        for (size_t i = 0; i < atTrain.size(); i++) {
            int k = Nearest(atTrain[i], atCode);
            anCount[(size_t)k]++;
            for (int d = 0; d < kDims; d++) avSum[(size_t)k * kDims + d] += atTrain[i].a[d];
        }
        // An entry no block chose keeps its place.
        for (size_t k = 0; k < nCodes; k++)
            if (anCount[k])
                for (int d = 0; d < kDims; d++) atCode[k].a[d] = (float)(avSum[k * kDims + d] / anCount[k]);
    }

    uint8_t* pn = pxOutput;
    memcpy(pn, "VQ16", 4);
    pn[4] = (uint8_t)nSize;
    pn[5] = (uint8_t)(nSize >> 8);
    pn[6] = (uint8_t)nCodebookEntries;
    pn[7] = (uint8_t)(nCodebookEntries >> 8);
    uint32_t nBody = (uint32_t)(nTotal - VQ_HEADER_SIZE);
    for (int i = 0; i < 4; i++) pn[8 + i] = (uint8_t)(nBody >> (8 * i));
    pn += VQ_HEADER_SIZE;
    for (size_t k = 0; k < nCodes; k++)
        for (int t = 0; t < 4; t++) {
            uint32_t n = Pack(&atCode[k].a[t * 4], isARGB1555 != 0);
            *pn++ = (uint8_t)n;
            *pn++ = (uint8_t)(n >> 8);
        }
    if (isMipMap) *pn++ = 0;
    std::vector<uint8_t> aisUsed(nCodes, 0);
    for (const Block& b : atBlock) {
        int k = Nearest(b, atCode);
        aisUsed[(size_t)k] = 1;
        *pn++ = (uint8_t)k;
    }
    if (pnInfo) {
        int nUsed = 0;
        for (uint8_t is : aisUsed) nUsed += is;
        *pnInfo = nUsed;
    }
    return (int)nTotal;
}
