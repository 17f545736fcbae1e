// Readers of the sound files the layer decodes: RIFF WAVE (PCM, 8 or 16 bit, mono or stereo) and
// MP3 (through libmpg123). Both take outside data: every field is checked against the bytes there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// PCM as found in a WAVE file: where the samples are, and how to read them.
struct WaveInfo {
    uint16_t nChannels;
    uint16_t nBits;          // 8 (unsigned) or 16 (signed)
    uint32_t nRate;          // frames per second
    const uint8_t* pnData;   // the "data" chunk, inside the given bytes
    uint32_t nDataBytes;     // whole frames only
};

// Reads a WAVE file in memory. False (and ptInfo untouched) when it is no RIFF WAVE, its format is
// not PCM 8/16 bit with one or two channels, a chunk runs past the end or there is no data chunk.
bool WaveFile_Parse(const void* pxData, size_t nBytes, WaveInfo* ptInfo);

// Decoded PCM, 16-bit signed interleaved.
struct DecodedSound {
    std::vector<int16_t> anSamples;
    uint32_t nRate = 0;
    uint16_t nChannels = 0;
};

// Decodes an MP3 file in memory; false when no frame decodes.
bool Mp3File_Decode(const void* pxData, size_t nBytes, DecodedSound* ptOut);
