// Readers of the sample data the sound device loads from outside: the engine's own RGSF sample
// header (a .WAV entry of a sound bank, written by the converter's sound converter) and the first
// frame header of MP3 data. Each checks every field against the bytes really there.
#pragma once

#include "base/qtypes.h"
#include "sound/sounddevice.h"

#define SAMPLEFILE_HEADER_SIZE 20

// Reads the 20-byte header of RGSF data of nSize bytes. Accepted: magic "RGSF", kind 1 (PCM), 8 or
// 16 bits, one or two channels, a rate from 1 to 192000 Hz, and length x channels x bits / 8
// bytes of PCM present behind the header. False otherwise (*ptHeader is then undefined).
bool SampleFile_ReadHeader(const void* pxData, int32 nSize, SoundSampleHeader* ptHeader);

// The bytes of PCM a header describes: length x channels x bits / 8.
uint32 SampleFile_GetDataBytes(const SoundSampleHeader* ptHeader);

// The play length of MP3 data from its first frame header: size x 8000 / bit rate milliseconds.
// False when the four bytes are no MPEG audio frame header (no sync, reserved layer, bit-rate
// index 0 (free) or 15 (bad), reserved sample rate) or fewer than four bytes are there.
bool SampleFile_GetMp3LengthMs(const void* pxData, int32 nSize, int32* pnMs);
