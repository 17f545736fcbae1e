// Compression codec and bit streams. Each case runs in turn with its reference over rounds, and
// prints ours, the reference and the ratio with its min / median / max:
//   codec compress / decompress   against zlib's compress2 at level 1 and uncompress, on 256 KiB
//                                 of text and 256 KiB of game-like binary data (vertex records
//                                 with positions, normals and texture coordinates, and indices);
//                                 ms per MiB of source bytes, and the compressed size / source size.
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
#include "../bench_process.h"
#include "../bench_turns.h"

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

// The codec and zlib at level 1 in turn over rounds, each round packing (or unpacking) the source
// a few times; MB/s of source bytes is printed as ms per MiB so that lower is better on both sides.
static const int CODEC_ROUNDS = 7, COMPRESS_REPEAT = 4, DECOMPRESS_REPEAT = 24;

static void CompressPair(int nKind) {
    const std::vector<uint8>& anSource = Source(nKind);
    std::vector<uint8> anOurs(Codec_GetBound((int32)anSource.size()));
    std::vector<uint8> anTheirs(compressBound(anSource.size()));
    int32 nOurs = 0;
    uLongf nTheirs = 0;
    double vScale = 1e3 / ((double)COMPRESS_REPEAT * (double)anSource.size() / (1024.0 * 1024.0));
    TurnFigures t = InTurn(
        CODEC_ROUNDS, vScale,
        [&] {
            for (int i = 0; i < COMPRESS_REPEAT; i++)
                nOurs = Codec_Compress(0, anSource.data(), (int32)anSource.size(), anOurs.data(), (int32)anOurs.size());
        },
        [&] {
            for (int i = 0; i < COMPRESS_REPEAT; i++) {
                nTheirs = anTheirs.size();
                compress2(anTheirs.data(), &nTheirs, anSource.data(), anSource.size(), 1);
            }
        });
    char zLabel[64];
    snprintf(zLabel, sizeof(zLabel), "compress %s / zlib level 1", nKind == 0 ? "text" : "binary");
    PrintPair(zLabel, t.avOurs, t.avTheirs, "ms/MiB");
    // The packed size is one count of a fixed input: a single pair.
    snprintf(zLabel, sizeof(zLabel), "  packed size / zlib level 1's");
    PrintPair(zLabel, {(double)nOurs / (double)anSource.size()}, {(double)nTheirs / (double)anSource.size()},
              "of the source");
}

static void DecompressPair(int nKind) {
    const std::vector<uint8>& anSource = Source(nKind);
    std::vector<uint8> anOursPacked(Codec_GetBound((int32)anSource.size()));
    int32 nOursPacked =
        Codec_Compress(0, anSource.data(), (int32)anSource.size(), anOursPacked.data(), (int32)anOursPacked.size());
    std::vector<uint8> anTheirsPacked(compressBound(anSource.size()));
    uLongf nTheirsPacked = anTheirsPacked.size();
    compress2(anTheirsPacked.data(), &nTheirsPacked, anSource.data(), anSource.size(), 1);
    std::vector<uint8> anOurs(anSource.size()), anTheirs(anSource.size());
    double vScale = 1e3 / ((double)DECOMPRESS_REPEAT * (double)anSource.size() / (1024.0 * 1024.0));
    TurnFigures t = InTurn(
        CODEC_ROUNDS, vScale,
        [&] {
            for (int i = 0; i < DECOMPRESS_REPEAT; i++) {
                int32 nOut = Codec_Decompress(anOursPacked.data(), nOursPacked, anOurs.data(), (int32)anOurs.size());
                benchmark::DoNotOptimize(nOut);
            }
        },
        [&] {
            for (int i = 0; i < DECOMPRESS_REPEAT; i++) {
                uLongf nOut = anTheirs.size();
                uncompress(anTheirs.data(), &nOut, anTheirsPacked.data(), nTheirsPacked);
                benchmark::DoNotOptimize(nOut);
            }
        });
    char zLabel[64];
    snprintf(zLabel, sizeof(zLabel), "decompress %s / zlib uncompress", nKind == 0 ? "text" : "binary");
    PrintPair(zLabel, t.avOurs, t.avTheirs, "ms/MiB");
    if (anOurs != anSource || anTheirs != anSource) printf("  ROUND TRIP DIFFERS\n");
}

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

// The bit stream's writes and reads and the memcpy of whole words in turn over rounds, each
// round going over the fields BITSTREAM_REPEAT times; ns per field.
enum { BITSTREAM_ROUNDS = 7, BITSTREAM_REPEAT = 4000 };

static void BitStreamPairs(void) {
    const Fields& tFields = MixedFields();
    std::vector<uint32> anWords(tFields.nWords);
    std::vector<uint32> anCopy(BITSTREAM_FIELDS);
    double vScale = 1e9 / ((double)BITSTREAM_REPEAT * (double)BITSTREAM_FIELDS);
    auto Write = [&] {
        for (int r = 0; r < BITSTREAM_REPEAT; r++) {
            BitStream tStream;
            BitStream_Init(&tStream, anWords.data(), tFields.nWords);
            for (int i = 0; i < BITSTREAM_FIELDS; i++)
                BitStream_Write(&tStream, tFields.anValues[i], tFields.anWidths[i]);
            benchmark::DoNotOptimize(anWords.data());
        }
    };
    uint32 xSum = 0;
    auto Read = [&] {
        for (int r = 0; r < BITSTREAM_REPEAT; r++) {
            BitStream tStream;
            BitStream_Init(&tStream, anWords.data(), tFields.nWords);
            for (int i = 0; i < BITSTREAM_FIELDS; i++) xSum += BitStream_Read(&tStream, tFields.anWidths[i]);
            benchmark::DoNotOptimize(xSum);
        }
    };
    // The reference: the same values byte-aligned (a whole word each), copied with memcpy.
    auto Memcpy = [&] {
        for (int r = 0; r < BITSTREAM_REPEAT; r++) {
            std::memcpy(anCopy.data(), tFields.anValues.data(), BITSTREAM_FIELDS * sizeof(uint32));
            benchmark::DoNotOptimize(anCopy.data());
            benchmark::ClobberMemory();
        }
    };
    TurnFigures tWrite = InTurn(BITSTREAM_ROUNDS, vScale, Write, Memcpy);
    PrintPair("bit-stream write / memcpy of words", tWrite.avOurs, tWrite.avTheirs, "ns/field");
    TurnFigures tRead = InTurn(BITSTREAM_ROUNDS, vScale, Read, Memcpy);
    PrintPair("bit-stream read / memcpy of words", tRead.avOurs, tRead.avTheirs, "ns/field");
    for (int i = 0; i < BITSTREAM_FIELDS; i++) xSum -= tFields.anValues[i] * BITSTREAM_REPEAT * BITSTREAM_ROUNDS;
    if (xSum != 0) printf("  READ BACK DIFFERS\n");
}

int main() {
    printf("codec and bit streams, %d rounds in turn (lower is better on both sides)\n", CODEC_ROUNDS);
    for (int nKind = 0; nKind < 2; nKind++) CompressPair(nKind);
    for (int nKind = 0; nKind < 2; nKind++) DecompressPair(nKind);
    BitStreamPairs();
    return 0;
}
