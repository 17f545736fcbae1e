// Compression codec and bit streams. Each case runs next to its reference in the same run:
//   codec compress / decompress   against zlib's compress2 at level 1 and uncompress, on 256 KiB
//                                 of text and 256 KiB of game-like binary data (vertex records
//                                 with positions, normals and texture coordinates, and indices);
//                                 MB/s of source bytes, and the compressed size / source size.
//   bit-stream write / read       of fields of mixed widths, against memcpy of the same values
//                                 as whole 32-bit words; ns per field.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "app/bitstream.h"
#include "app/codec.h"

static std::vector<uint8> MakeText(size_t nSize) {
    static const char* const s_azWords[] = {
        "the", "squad", "moves", "to", "waypoint", "alpha", "and", "holds", "position", "until", "the",
        "enemy", "patrol", "passes", "north", "of", "the", "river", "sniper", "covers", "bridge", "from",
        "ridge", "radio", "silence", "is", "kept", "extraction", "at", "dawn", "by", "helicopter",
    };
    std::mt19937 tRandom(7);
    std::string zText;
    while (zText.size() < nSize) {
        zText += s_azWords[tRandom() % 32];
        zText += tRandom() % 9 == 0 ? ".\n" : " ";
    }
    return std::vector<uint8>(zText.begin(), zText.begin() + (long)nSize);
}

// Vertex records (position, normal, texture coordinates as floats, little-endian) of a rolling
// terrain patch, then 16-bit triangle indices: what a level's meshes look like on disk.
static std::vector<uint8> MakeBinary(size_t nSize) {
    std::vector<uint8> anData;
    auto PutFloat = [&](float v) {
        uint32 n;
        std::memcpy(&n, &v, 4);
        for (int i = 0; i < 4; i++) anData.push_back((uint8)(n >> (8 * i)));
    };
    const int nSide = 96;
    for (int y = 0; y < nSide && anData.size() < nSize * 3 / 4; y++)
        for (int x = 0; x < nSide; x++) {
            float vHeight = 4.0f * std::sin(x * 0.1f) * std::cos(y * 0.13f);
            PutFloat(x * 2.0f);
            PutFloat(vHeight);
            PutFloat(y * 2.0f);
            PutFloat(0.0f);
            PutFloat(1.0f);
            PutFloat(0.0f);
            PutFloat(x / (float)nSide);
            PutFloat(y / (float)nSide);
        }
    for (uint32 i = 0; anData.size() < nSize; i++) {
        uint32 nIndex = (i / 6) + (i % 3) + ((i % 6) >= 3 ? nSide : 0);
        anData.push_back((uint8)nIndex);
        anData.push_back((uint8)(nIndex >> 8));
    }
    anData.resize(nSize);
    return anData;
}

static const std::vector<uint8>& Source(int nKind) {
    static const std::vector<uint8> s_anText = MakeText(256 * 1024);
    static const std::vector<uint8> s_anBinary = MakeBinary(256 * 1024);
    return nKind == 0 ? s_anText : s_anBinary;
}

static void SetLabel(benchmark::State& tState, int nKind, size_t nPacked) {
    tState.SetLabel(nKind == 0 ? "text" : "binary");
    tState.SetBytesProcessed((int64_t)tState.iterations() * (int64_t)Source(nKind).size());
    tState.counters["ratio"] = (double)nPacked / (double)Source(nKind).size();
}

static void BM_CodecCompress(benchmark::State& tState) {
    const std::vector<uint8>& anSource = Source((int)tState.range(0));
    std::vector<uint8> anOut(Codec_GetBound((int32)anSource.size()));
    int32 nPacked = 0;
    for (auto _ : tState) {
        nPacked = Codec_Compress(0, anSource.data(), (int32)anSource.size(), anOut.data(), (int32)anOut.size());
        benchmark::DoNotOptimize(nPacked);
    }
    SetLabel(tState, (int)tState.range(0), (size_t)nPacked);
}

static void BM_ZlibLevel1Compress(benchmark::State& tState) {
    const std::vector<uint8>& anSource = Source((int)tState.range(0));
    std::vector<uint8> anOut(compressBound(anSource.size()));
    uLongf nPacked = 0;
    for (auto _ : tState) {
        nPacked = anOut.size();
        compress2(anOut.data(), &nPacked, anSource.data(), anSource.size(), 1);
        benchmark::DoNotOptimize(nPacked);
    }
    SetLabel(tState, (int)tState.range(0), nPacked);
}

static void BM_CodecDecompress(benchmark::State& tState) {
    const std::vector<uint8>& anSource = Source((int)tState.range(0));
    std::vector<uint8> anPacked(Codec_GetBound((int32)anSource.size()));
    int32 nPacked = Codec_Compress(0, anSource.data(), (int32)anSource.size(), anPacked.data(), (int32)anPacked.size());
    std::vector<uint8> anOut(anSource.size());
    for (auto _ : tState) {
        int32 nOut = Codec_Decompress(anPacked.data(), nPacked, anOut.data(), (int32)anOut.size());
        benchmark::DoNotOptimize(nOut);
    }
    if (anOut != anSource) tState.SkipWithError("round trip differs");
    SetLabel(tState, (int)tState.range(0), (size_t)nPacked);
}

static void BM_ZlibLevel1Decompress(benchmark::State& tState) {
    const std::vector<uint8>& anSource = Source((int)tState.range(0));
    std::vector<uint8> anPacked(compressBound(anSource.size()));
    uLongf nPacked = anPacked.size();
    compress2(anPacked.data(), &nPacked, anSource.data(), anSource.size(), 1);
    std::vector<uint8> anOut(anSource.size());
    for (auto _ : tState) {
        uLongf nOut = anOut.size();
        uncompress(anOut.data(), &nOut, anPacked.data(), nPacked);
        benchmark::DoNotOptimize(nOut);
    }
    SetLabel(tState, (int)tState.range(0), nPacked);
}

BENCHMARK(BM_CodecCompress)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibLevel1Compress)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CodecDecompress)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibLevel1Decompress)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

/*
==============================================================================
BIT STREAMS
==============================================================================
*/
enum { BITSTREAM_FIELDS = 4096 };

struct Fields {
    std::vector<int32> anWidths;
    std::vector<uint32> anValues;
    int32 nWords;
};

// Mixed widths, as a position update message has them: small counts, offsets of 9 to 20 bits,
// flags, and an occasional whole word.
static const Fields& MixedFields() {
    static const Fields s_tFields = [] {
        Fields t;
        std::mt19937 tRandom(11);
        static const int32 s_anWidths[] = {5, 12, 12, 12, 1, 1, 20, 9, 32, 3, 17, 7};
        int32 nBits = 0;
        for (int i = 0; i < BITSTREAM_FIELDS; i++) {
            int32 nWidth = s_anWidths[i % 12];
            t.anWidths.push_back(nWidth);
            t.anValues.push_back(nWidth == 32 ? tRandom() : tRandom() & ((1u << nWidth) - 1));
            nBits += nWidth;
        }
        t.nWords = (nBits + 31) / 32 + 1;
        return t;
    }();
    return s_tFields;
}

// Time per field: fields per second, inverted (printed with its SI prefix, "n" for nanoseconds).
static void SetPerField(benchmark::State& tState) {
    tState.counters["s/field"] = benchmark::Counter(
        (double)BITSTREAM_FIELDS, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

static void BM_BitStreamWrite(benchmark::State& tState) {
    const Fields& tFields = MixedFields();
    std::vector<uint32> anWords(tFields.nWords);
    for (auto _ : tState) {
        BitStream tStream;
        BitStream_Init(&tStream, anWords.data(), tFields.nWords);
        for (int i = 0; i < BITSTREAM_FIELDS; i++) BitStream_Write(&tStream, tFields.anValues[i], tFields.anWidths[i]);
        benchmark::DoNotOptimize(anWords.data());
    }
    SetPerField(tState);
}

static void BM_BitStreamRead(benchmark::State& tState) {
    const Fields& tFields = MixedFields();
    std::vector<uint32> anWords(tFields.nWords);
    BitStream tOut;
    BitStream_Init(&tOut, anWords.data(), tFields.nWords);
    for (int i = 0; i < BITSTREAM_FIELDS; i++) BitStream_Write(&tOut, tFields.anValues[i], tFields.anWidths[i]);
    uint32 xSum = 0;
    for (auto _ : tState) {
        BitStream tStream;
        BitStream_Init(&tStream, anWords.data(), tFields.nWords);
        for (int i = 0; i < BITSTREAM_FIELDS; i++) xSum += BitStream_Read(&tStream, tFields.anWidths[i]);
        benchmark::DoNotOptimize(xSum);
    }
    SetPerField(tState);
}

// The reference: the same values byte-aligned (a whole word each), copied with memcpy.
static void BM_MemcpyWords(benchmark::State& tState) {
    const Fields& tFields = MixedFields();
    std::vector<uint32> anCopy(BITSTREAM_FIELDS);
    for (auto _ : tState) {
        std::memcpy(anCopy.data(), tFields.anValues.data(), BITSTREAM_FIELDS * sizeof(uint32));
        benchmark::DoNotOptimize(anCopy.data());
        benchmark::ClobberMemory();
    }
    SetPerField(tState);
}

BENCHMARK(BM_BitStreamWrite);
BENCHMARK(BM_BitStreamRead);
BENCHMARK(BM_MemcpyWords);

BENCHMARK_MAIN();
