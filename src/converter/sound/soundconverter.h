// The sound converter: RIFF WAVE files become the game's sound files, alone or straight into the
// resource file being defined, and speech recordings give lip-sync curves. A sound file is a
// 20-byte header ("RGSF", pack method, 16 bits, channels, rate, frames) and the samples, raw or
// as 4-bit IMA ADPCM; MP3 files pass through unchanged. Files made for a resource are written
// under unique names in the converter's temporary folder and removed after EndResource.
#pragma once

#include "base/qtypes.h"

// Pack methods; the resident ones tell the game to keep the sound in memory.
#define SOUNDPACKMETHOD_RAW 0
#define SOUNDPACKMETHOD_RAW_RESIDENT 1
#define SOUNDPACKMETHOD_ADPCM 2
#define SOUNDPACKMETHOD_ADPCM_RESIDENT 3

#define SOUNDCONVERTER_HEADER_SIZE 20
// Lip-sync values per second of sound.
#define SOUNDCONVERTER_LIPSYNC_RATE 30

// What a WAVE file says of its samples, and the header of a sound file.
struct SoundConverterHeader {
    uint16 nPackMethod;
    uint16 nBitsPerSample;
    uint16 nChannels;
    uint32 nSampleRate;
    uint32 nFrames;  // data bytes / (channels * bits / 8)
};

// The coder's state of one channel.
struct SoundConverterAdpcmState {
    int32 nPredicted;
    int32 nIndex;
};

// Reads WAVE data of nSize bytes: fills ptHeader (pack method 0) and returns the first sample
// byte with the sample bytes in *pnDataBytes, or null when the data is no WAVE file, a chunk
// reaches past the end, or "fmt " or "data" is missing or too short. Channels and rate of 0 are
// passed on for the caller to refuse.
const uint8* SoundConverter_ReadWave(SoundConverterHeader* ptHeader, const void* pxData, int32 nSize,
                                     uint32* pnDataBytes);
// Codes nFrames frames of nChannels interleaved 16-bit little-endian samples as IMA ADPCM into
// pnOut (at least (nFrames * nChannels + 1) / 2 bytes), first nibble high; atState holds one
// state per channel and is carried on.
void SoundConverter_EncodeAdpcm(const uint8* pnSamples, uint8* pnOut, uint32 nFrames, int32 nChannels,
                                SoundConverterAdpcmState* atState);
// Converts zSource (full path) into the sound file zDestination with the pack method.
void SoundConverter_ConvertFile(const char* zSource, const char* zDestination, int32 nMethod);
// Writes the lip-sync values of zSource to zDestination: one f32 from 0 to 1 per 30th of a second.
void SoundConverter_MakeLipsync(const char* zSource, const char* zDestination, double vWindow, double vThreshold);

// The option DefaultSoundConvertMethod.
extern int32 SoundConverter_nDefaultSoundConvertMethod;

// Registers the three commands, four constants and the option, and the end-of-resource cleanup.
void SoundConverter_RegisterCommands(void);
void SoundConverter_Exit(void);
