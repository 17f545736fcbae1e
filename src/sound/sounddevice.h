// The sound device: the one module that talks to the sound library (platform/miles). It opens the
// digital driver and one 3-D provider, keeps the table of loaded samples (by base name, case
// ignored), hands out 32 device channels and applies a voice's parameters (SoundParams) to its
// channel: volume with the master factors, pan, pitch, and for 3-D voices the position and
// velocity in the listener's frame and the fall-off distances. It also holds the listener, the
// master volume factors and the speaker type.
//
// Life cycle: SoundDevice_Init at start-up (nothing on a dedicated server; a driver that does not
// open leaves the device closed and everything here inert), samples loaded and freed with the
// levels, channels taken when a voice starts and released when it ends, SoundDevice_Exit last.
#pragma once

#include "base/list.h"
#include "base/qtypes.h"

struct SoundParams;

// Sample kinds.
#define SOUNDSAMPLE_KIND_FILE 0
#define SOUNDSAMPLE_KIND_PCM 1
#define SOUNDSAMPLE_KIND_MP3FILE 4
#define SOUNDSAMPLE_KIND_MP3DATA 5

#define SOUNDDEVICE_CHANNELS 32
#define SOUNDDEVICE_MAX_PROVIDERS 64
#define SOUNDDEVICE_MAX_MIXERLINES 15

// The 20-byte sample header, as read from RGSF data (samplefile.h).
struct SoundSampleHeader {
    char acMagic[4];
    uint16 eKind;
    uint16 nBits;
    uint16 nChannels;
    uint32 nRate;
    uint32 nLength;  // frames (PCM), or the file size in bytes (file and MP3 samples)
};

// The 3-D sample description handed to the library (nine 32-bit words there).
struct SoundSample3DInfo {
    int32 eFormat;
    const void* pxData;
    uint32 nDataBytes;
    uint32 nRate;
    int32 nBits;
    int32 nChannels;
    uint32 nFrames;
    uint32 nBlockSize;
    const void* pxInitial;
};

struct SoundSample {
    SoundSampleHeader tHeader;
    char* zPath;          // file samples: the path behind its device prefix
    const void* pxData;   // PCM after the header, or the whole MP3 data; null for files
    SoundSample3DInfo t3DInfo;
    char* zResource;      // the resource the data belongs to (unloaded with the sample)
};

struct SoundChannel {
    Node tNode;  // on the free or the used list
    uint32 bFlags;
    SoundSample* ptSample;
    void* ptSample2D;   // HSAMPLE
    void* ptSample3D;   // H3DSAMPLE
    void* ptStream;     // HSTREAM
    int32 isNamedFile;
};

// ---- start and end ------------------------------------------------------------------------------
void SoundDevice_Init(void);
void SoundDevice_Exit(void);
int32 SoundDevice_IsOpen(void);
int32 SoundDevice_GetChannelCount(void);

// ---- providers and speakers ---------------------------------------------------------------------
int32 SoundDevice_GetProvider(int32 nIndex, const char** pzName);
int32 SoundDevice_GetCurrentProvider(void);
// 0 when nothing changed or the provider opened, 1 when the default had to be reopened.
int32 SoundDevice_Select3DProvider(int32 nIndex);
void SoundDevice_SetSpeakerType(int32 eType);
int32 SoundDevice_GetSpeakerType(void);

// ---- volumes ------------------------------------------------------------------------------------
// Stores both factors and drives the opened mixer lines; returns their number.
int32 SoundDevice_SetMixerVolume(float vFirst, float vSecond);
// The music switch (on at start): while off, voices with SOUND_FLAG_MUSIC play at volume 0.
void SoundDevice_SetMusicOn(int32 isOn);
int32 SoundDevice_IsMusicOn(void);
float SoundDevice_GetMixerVolumeFirst(void);
float SoundDevice_GetMixerVolumeSecond(void);
float SoundDevice_GetVoiceVolume(void);
void SoundDevice_SetVoiceVolume(float vVolume);
float SoundDevice_GetOtherVolume(void);  // always 1
void SoundDevice_SetVelocityRate(int32 nRate);

// ---- samples ------------------------------------------------------------------------------------
// isFromResource: the data is the resource of that path (RGSF data or MP3 data); else a file.
SoundSample* SoundDevice_LoadSample(const char* zPath, int32 nSize, int32 isFromResource);
void SoundDevice_FreeSample(const char* zPath);
SoundSample* SoundDevice_FindSample(const char* zName);
float SoundDevice_GetSampleLength(const SoundSample* ptSample);

// ---- channels -----------------------------------------------------------------------------------
SoundChannel* SoundDevice_AllocChannel(uint32 bFlags, SoundSample* ptSample, const SoundParams* ptParams);
SoundChannel* SoundDevice_StartChannel(SoundParams* ptParams, SoundSample* ptSample, uint32 bFlags);
void SoundDevice_UpdateChannel(SoundChannel* ptChannel, SoundParams* ptParams);
void SoundDevice_ReleaseChannel(SoundChannel* ptChannel);
void SoundDevice_StopChannel(SoundChannel* ptChannel);
// 1 when the channel's stream or sample reports playing.
int32 SoundDevice_IsChannelPlaying(const SoundChannel* ptChannel);
// Channels in use now (tests, statistics).
int32 SoundDevice_GetUsedChannelCount(void);

// ---- listener -----------------------------------------------------------------------------------
// Orientation: 3x3 floats row by row and one further float (40 bytes).
void SoundDevice_SetListener(const float* pvOrientation, const double* pvPosition, const double* pvVelocity);
void SoundDevice_GetListener(float* pvOrientation, double* pvPosition, double* pvVelocity);

// ---- helpers ------------------------------------------------------------------------------------
void SoundParams_Init(SoundParams* ptParams);
void SoundParams_InitBasic(SoundParams* ptParams);
// The part between the last '/', ':' or '\\' and the next '.'; empty without either.
void Path_GetBaseName(const char* zPath, char* zOut, int32 nOutSize);
