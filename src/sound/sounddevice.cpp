// The sound device over the sound library: the driver, the providers, the sample table and the
// 32 channels, and the translation of a voice's parameters into library calls. Called by the sound
// system (soundsys.cpp) and, for the listener, by the microphone. Invariant: a channel is on
// exactly one of the free and the used list, and a used channel has at most one library handle.
#include "sound/sounddevice.h"

#include <cmath>
#include <cstring>

#include "base/appcontext.h"
#include "base/error.h"
#include "base/file.h"
#include "base/hashtable.h"
#include "base/mem.h"
#include "base/pattern.h"
#include "base/resource.h"
#include "platform/miles/miles.h"
#include "sound/music.h"
#include "sound/samplefile.h"
#include "sound/soundsys.h"

// The provider the device needs; with several of that name the last one is taken.
static const char sounddevice_zProviderName[] = "Miles Fast 2D Positional Audio";

// A mixer line the device drives with the master factors: a channel count and a setter.
struct SoundMixerLine {
    // The setter is called for channels 0 up to this count, though SoundDevice_SetMixerVolume
    // stops at two.
    int32 nChannels;
    // Raw value that stands for full volume; the factors are scaled to it.
    uint32 nLimit;
    void (*pfSetValue)(int32 nChannel, uint32 nValue);
};

static struct {
    // Set once the driver, the provider and the channels are all ready. Most entry points test it,
    // so without a sound driver they do nothing or return an empty result.
    int32 isOpen;
    HDIGDRIVER ptDriver;
    struct {
        // The library's own string, kept by pointer and not copied.
        const char* zName;
        HPROVIDER nProvider;
    } atProviders[SOUNDDEVICE_MAX_PROVIDERS];
    int32 nProviders;
    int32 iCurrent;
    // The provider chosen at the start, which a failed switch falls back to.
    int32 iDefault;
    HPROVIDER nCurrent;
    // Maps a sample's base name, without regard to case, to its record. The table's records are
    // freed by SoundDevice_FreeSample or at exit.
    QHashTable* ptSamples;
    int32 nChannels;
    // One block for all channels. Both lists link nodes that lie inside it, so they have to be
    // reset when it is freed.
    SoundChannel* patChannels;
    List tFree;
    List tUsed;
    // The first nine values are the listener's matrix row by row and start as the identity.
    float avOrientation[10];
    double avPosition[3];
    double avVelocity[3];
    // Music is scaled by vFirst times vSecond, every other voice by vVoice.
    float vFirst, vSecond, vVoice;
    int32 nVelocityRate;
    SoundMixerLine atMixerLines[SOUNDDEVICE_MAX_MIXERLINES];
    int32 nMixerLines;
    int32 isMusicOn;  // the player's music switch: off, every music voice plays silently
} sounddevice = {0, nullptr, {}, 0, 0, 0, 0, nullptr, 0, nullptr, {}, {},
                 {1, 0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 0, 0}, {0, 0, 0}, 1.0f, 1.0f, 1.0f, 30, {}, 0, 1};

/*
==============================================================================
CHANNEL LISTS
==============================================================================
*/
static SoundChannel* SoundDevice_First(List* ptList) { return reinterpret_cast<SoundChannel*>(List_First(ptList)); }
// The cast from node to channel holds only while tNode is the first member of SoundChannel. The
// same goes for List_First and List_RemoveHead.
static SoundChannel* SoundDevice_Next(SoundChannel* ptChannel) {
    return reinterpret_cast<SoundChannel*>(List_Next(&ptChannel->tNode));
}

// Bytes of one frame of a PCM sample: every offset and length counts these, whatever the width.
static uint32 SoundDevice_FrameBytes(const SoundSample* ptSample) {
    // 16-bit stereo gives 4 and 8-bit mono gives 1. A header without a usable width yields 1
    // instead of 0, because UpdateChannel divides by this number.
    uint32 n = (uint32)ptSample->tHeader.nBits / 8u * ptSample->tHeader.nChannels;
    return n ? n : 1;
}

/*
==============================================================================
START AND END
==============================================================================
*/
// The CD layer's volume is the one mixer line the device drives.
static void SoundDevice_CDLineSet(int32 nChannel, uint32 nValue) { CDAudio_SetLineValue(nChannel, nValue); }

// If no driver opens, this returns with isOpen still 0 and an empty sample table, and the game
// runs on without sound. A missing provider, in contrast, ends the program.
void SoundDevice_Init(void) {
    if (AppContext_IsDedicatedServer()) return;
    sounddevice.ptSamples = QHashTable_New(256, QHashTable_HashStringNoCase, QHashTable_CompareStringNoCase,
                                           QHashTable_CopyString, 1);
    // The library looks for its provider modules in this directory when it starts, so the call has
    // to precede AIL_startup.
    AIL_set_redist_directory("miles");
    AIL_startup();
    sounddevice.ptDriver = AIL_open_digital_driver(44100, 16, 2, 0);
    if (!sounddevice.ptDriver) return;
    HPROENUM nNext = HPROENUM_FIRST;
    HPROVIDER nProvider = 0;
    char* zName = nullptr;
    int32 iFound = -1;
    sounddevice.nProviders = 0;
    // Enumeration stops at the library's last provider or when the table is full, whichever comes
    // first.
    while (sounddevice.nProviders < SOUNDDEVICE_MAX_PROVIDERS && AIL_enumerate_3D_providers(&nNext, &nProvider, &zName)) {
        sounddevice.atProviders[sounddevice.nProviders].zName = zName;
        sounddevice.atProviders[sounddevice.nProviders].nProvider = nProvider;
        if (strcmp(zName, sounddevice_zProviderName) == 0) iFound = sounddevice.nProviders;
        sounddevice.nProviders++;
    }
    // Past this point iFound is used as an index, so it must not be negative.
    if (iFound < 0) Error_FatalExit("Could not find 3D sound provider");
    sounddevice.iCurrent = sounddevice.iDefault = iFound;
    sounddevice.nCurrent = sounddevice.atProviders[iFound].nProvider;
    AIL_open_3D_provider(sounddevice.nCurrent);
    sounddevice.nChannels = SOUNDDEVICE_CHANNELS;
    sounddevice.patChannels = (SoundChannel*)MEM_ALLOC((int32)sizeof(SoundChannel) * SOUNDDEVICE_CHANNELS, 8);
    memset(sounddevice.patChannels, 0, sizeof(SoundChannel) * SOUNDDEVICE_CHANNELS);
    List_Init(&sounddevice.tFree);
    List_Init(&sounddevice.tUsed);
    // Adding from the last to the first at the head leaves channel 0 at the front of the free
    // list.
    for (int32 i = SOUNDDEVICE_CHANNELS - 1; i >= 0; i--) List_AddHead(&sounddevice.tFree, &sounddevice.patChannels[i].tNode);
    sounddevice.isOpen = 1;
    // CD audio is music tracks from files, played through this driver; its volume is a mixer line.
    sounddevice.nMixerLines = 0;
    if (CDAudio_Open(sounddevice.ptDriver)) {
        SoundMixerLine& tLine = sounddevice.atMixerLines[sounddevice.nMixerLines++];
        tLine.nChannels = 2;
        tLine.nLimit = CDAUDIO_LINE_FULLSCALE;
        tLine.pfSetValue = SoundDevice_CDLineSet;
    }
}

// The sample bytes are not freed by themselves: they lie inside the loaded resource and go with
// it. Only samples that came from a resource have zResource set.
static void SoundDevice_FreeSampleRecord(SoundSample* ptSample) {
    if (ptSample->zResource) {
        if (Resource_IsLoaded(ptSample->zResource)) Resource_Unload(ptSample->zResource);
        Mem_Free(ptSample->zResource);
    }
    Mem_Free(ptSample->zPath);
    Mem_Free(ptSample);
}

static void SoundDevice_FreeSampleCallback(QHashTable* ptTable, const void* pxKey, void* pxValue, void* pxContext) {
    (void)ptTable;
    (void)pxKey;
    (void)pxContext;
    SoundDevice_FreeSampleRecord((SoundSample*)pxValue);
}

// Takes things down in reverse of their use: the CD layer that plays through the driver, the
// samples, the provider, and then the library as a whole.
void SoundDevice_Exit(void) {
    if (AppContext_IsDedicatedServer()) return;
    CDAudio_Close();
    sounddevice.nMixerLines = 0;
    if (sounddevice.ptSamples) {
        QHashTable_Map(sounddevice.ptSamples, SoundDevice_FreeSampleCallback, nullptr);
        QHashTable_Delete(sounddevice.ptSamples);
        sounddevice.ptSamples = nullptr;
    }
    if (sounddevice.isOpen) AIL_close_3D_provider(sounddevice.nCurrent);
    AIL_shutdown();
    sounddevice.ptDriver = nullptr;
    Mem_Free(sounddevice.patChannels);
    sounddevice.patChannels = nullptr;
    // The nodes lay in the channel block just freed, so the lists must not keep pointers to them.
    List_Init(&sounddevice.tFree);
    List_Init(&sounddevice.tUsed);
    sounddevice.nChannels = 0;
    sounddevice.nProviders = 0;
    sounddevice.isOpen = 0;
}

int32 SoundDevice_IsOpen(void) { return sounddevice.isOpen; }
int32 SoundDevice_GetChannelCount(void) { return sounddevice.isOpen ? sounddevice.nChannels : 0; }

/*
==============================================================================
PROVIDERS, SPEAKERS, VOLUMES
==============================================================================
*/
int32 SoundDevice_GetProvider(int32 nIndex, const char** pzName) {
    if (nIndex < 0 || nIndex >= sounddevice.nProviders) return 0;
    if (pzName) *pzName = sounddevice.atProviders[nIndex].zName;
    return 1;
}

int32 SoundDevice_GetCurrentProvider(void) { return sounddevice.iCurrent; }

// What a 3-D handle carries over to a new provider.
struct SoundMoved3D {
    SoundChannel* ptChannel;
    uint32 nOffset;
    uint32 eStatus;
    int32 nLoops;
    float vVolume, vOcclusion, vMax, vMin;
    float av[3], avVelocity[3];
    int32 nRate;
};

// A provider switch must not close a provider under live 3-D handles: each is taken down with its
// state first and made again, in the same state, on the provider that is open afterwards.
int32 SoundDevice_Select3DProvider(int32 nIndex) {
    // An index out of range, the current provider or a closed device returns 0 without touching
    // anything, so 0 also stands for "nothing to do". The value 1 says that the wanted provider
    // failed and the default was opened.
    if (!sounddevice.isOpen || nIndex < 0 || nIndex >= sounddevice.nProviders || nIndex == sounddevice.iCurrent)
        return 0;
    CDAudio_Stop();
    // Large enough in every case, since each used channel adds at most one entry.
    SoundMoved3D atMoved[SOUNDDEVICE_CHANNELS];
    int32 nMoved = 0;
    for (SoundChannel* ptChannel = SoundDevice_First(&sounddevice.tUsed); ptChannel; ptChannel = SoundDevice_Next(ptChannel)) {
        H3DSAMPLE ptOld = (H3DSAMPLE)ptChannel->ptSample3D;
        // Streams and 2-D samples belong to the driver and not to a provider, so they play on
        // through the switch.
        if (!ptOld) continue;
        SoundMoved3D& t = atMoved[nMoved++];
        t.ptChannel = ptChannel;
        // All state has to be read before the handle is released further down, as it cannot be
        // asked for afterwards.
        t.nOffset = AIL_3D_sample_offset(ptOld);
        t.eStatus = AIL_3D_sample_status(ptOld);
        t.nLoops = AIL_3D_sample_loop_count(ptOld);
        t.vVolume = AIL_3D_sample_volume(ptOld);
        t.vOcclusion = AIL_3D_sample_occlusion(ptOld);
        AIL_3D_sample_distances(ptOld, &t.vMax, &t.vMin);
        AIL_3D_position(ptOld, &t.av[0], &t.av[1], &t.av[2]);
        AIL_3D_velocity(ptOld, &t.avVelocity[0], &t.avVelocity[1], &t.avVelocity[2]);
        t.nRate = AIL_3D_sample_playback_rate(ptOld);
        AIL_end_3D_sample(ptOld);
        AIL_release_3D_sample_handle(ptOld);
        // Cleared at once, so that no channel points at a released handle if the new provider
        // cannot supply one.
        ptChannel->ptSample3D = nullptr;
    }
    AIL_close_3D_provider(sounddevice.nCurrent);
    sounddevice.iCurrent = nIndex;
    sounddevice.nCurrent = sounddevice.atProviders[nIndex].nProvider;
    int32 nResult = 0;
    // A nonzero result means failure.
    if (AIL_open_3D_provider(sounddevice.nCurrent) != 0) {
        sounddevice.iCurrent = sounddevice.iDefault;
        sounddevice.nCurrent = sounddevice.atProviders[sounddevice.iDefault].nProvider;
        AIL_open_3D_provider(sounddevice.nCurrent);
        nResult = 1;
    }
    for (int32 i = 0; i < nMoved; i++) {
        SoundMoved3D& t = atMoved[i];
        H3DSAMPLE ptNew = AIL_allocate_3D_sample_handle(sounddevice.nCurrent);
        if (!ptNew) continue;  // the channel ends with no handle: its voice is freed at the next update
        AILSOUNDINFO tInfo;
        // The sample description comes from the sample record, which outlives the handle; the rest
        // is the state saved above.
        memcpy(&tInfo, &t.ptChannel->ptSample->t3DInfo, sizeof tInfo);
        AIL_set_3D_sample_info(ptNew, &tInfo);
        AIL_set_3D_sample_offset(ptNew, t.nOffset);
        AIL_set_3D_sample_loop_count(ptNew, (uint32)t.nLoops);
        AIL_set_3D_sample_occlusion(ptNew, t.vOcclusion);
        AIL_set_3D_sample_distances(ptNew, t.vMax, t.vMin);
        // Position and velocity were read back from the library, so they are already in its axis
        // order and are not swapped as in UpdateChannel.
        AIL_set_3D_position(ptNew, t.av[0], t.av[1], t.av[2]);
        float vSpeed = std::sqrt(t.avVelocity[0] * t.avVelocity[0] + t.avVelocity[1] * t.avVelocity[1] +
                                 t.avVelocity[2] * t.avVelocity[2]);
        AIL_set_3D_velocity(ptNew, t.avVelocity[0], t.avVelocity[1], t.avVelocity[2], vSpeed);
        AIL_set_3D_sample_volume(ptNew, t.vVolume);
        AIL_set_3D_sample_playback_rate(ptNew, t.nRate);
        // A voice that had stopped or ended gets a handle too but stays silent, so the switch does
        // not start it again.
        if (t.eStatus == SMP_PLAYING) AIL_resume_3D_sample(ptNew);
        t.ptChannel->ptSample3D = ptNew;
    }
    return nResult;
}

void SoundDevice_SetSpeakerType(int32 eType) {
    if (sounddevice.isOpen) AIL_set_3D_speaker_type(sounddevice.nCurrent, eType);
}

int32 SoundDevice_GetSpeakerType(void) {
    return sounddevice.isOpen ? AIL_3D_speaker_type(sounddevice.nCurrent) : 0;
}

// The two factors are stored even when there is no mixer line, because music voices read them at
// their next update. Factors of 0.5 and 0.5 set a line to a quarter of its limit. The result is
// the number of lines.
int32 SoundDevice_SetMixerVolume(float vFirst, float vSecond) {
    sounddevice.vFirst = vFirst;
    sounddevice.vSecond = vSecond;
    for (int32 i = 0; i < sounddevice.nMixerLines; i++) {
        const SoundMixerLine& tLine = sounddevice.atMixerLines[i];
        for (int32 c = 0; c < tLine.nChannels && c < 2; c++)
            tLine.pfSetValue(c, (uint32)Q_TruncToInt64((double)(vFirst * vSecond) * tLine.nLimit));
    }
    return sounddevice.nMixerLines;
}

// The switch is apart from the two factors: a level script that sets the music volume
// (Game_SetMusicVolume) must not bring back music the player switched off. Voices take the change at
// their next update, which the sound system makes every tick.
void SoundDevice_SetMusicOn(int32 isOn) { sounddevice.isMusicOn = isOn ? 1 : 0; }
int32 SoundDevice_IsMusicOn(void) { return sounddevice.isMusicOn; }

float SoundDevice_GetMixerVolumeFirst(void) { return sounddevice.vFirst; }
float SoundDevice_GetMixerVolumeSecond(void) { return sounddevice.vSecond; }
float SoundDevice_GetVoiceVolume(void) { return sounddevice.vVoice; }
void SoundDevice_SetVoiceVolume(float vVolume) { sounddevice.vVoice = vVolume; }
float SoundDevice_GetOtherVolume(void) { return 1.0f; }
void SoundDevice_SetVelocityRate(int32 nRate) { sounddevice.nVelocityRate = nRate; }

/*
==============================================================================
SAMPLES
==============================================================================
*/
void Path_GetBaseName(const char* zPath, char* zOut, int32 nOutSize) {
    if (nOutSize <= 0) return;
    zOut[0] = '\0';
    const char* pcSeparator = nullptr;
    for (const char* pc = zPath; *pc; pc++)
        if (*pc == '/' || *pc == ':' || *pc == '\\') pcSeparator = pc;
    if (!pcSeparator) return;
    const char* pcDot = strchr(pcSeparator + 1, '.');
    if (!pcDot) return;
    int32 nLength = (int32)(pcDot - (pcSeparator + 1));
    if (nLength > nOutSize - 1) nLength = nOutSize - 1;
    memcpy(zOut, pcSeparator + 1, (size_t)nLength);
    zOut[nLength] = '\0';
}

// The copy belongs to the caller, who releases it with Mem_Free.
static char* SoundDevice_CopyText(const char* zText) {
    size_t n = strlen(zText) + 1;
    char* z = (char*)MEM_ALLOC((int32)n, 1);
    memcpy(z, zText, n);
    return z;
}

// Returns the table's record, which the caller must not free. The key is the base name alone, so a
// second path with the same name in another folder gets the sample that was loaded first. There
// are four kinds of result: MP3 or not, each from a resource or from a file.
SoundSample* SoundDevice_LoadSample(const char* zPath, int32 nSize, int32 isFromResource) {
    if (!sounddevice.isOpen || !zPath) return nullptr;
    int32 nEnd = 0;
    int isMp3 = Pattern_MatchWildcard(&nEnd, nullptr, "*.MP3", zPath, 1);
    void* pxData = nullptr;
    int32 nDataSize = 0;
    SoundSampleHeader tHeader{};
    if (isFromResource) {
        pxData = Resource_Load(zPath, &nDataSize);
        // Bank entries are outside data: a header that does not describe the bytes there is refused.
        if (!isMp3 && (!pxData || !SampleFile_ReadHeader(pxData, nDataSize, &tHeader))) {
            if (pxData) Resource_Unload(zPath);
            return nullptr;
        }
    }
    char zKey[SOUNDSYS_PATH_SIZE];
    Path_GetBaseName(zPath, zKey, (int32)sizeof zKey);
    SoundSample* ptExisting = (SoundSample*)QHashTable_GetElement(sounddevice.ptSamples, zKey);
    if (ptExisting) {
        // Gives back the resource loaded a few lines above, since the existing record already
        // holds its own data.
        if (pxData) Resource_Unload(zPath);
        return ptExisting;
    }
    SoundSample* ptSample = (SoundSample*)MEM_ALLOC((int32)sizeof(SoundSample), 8);
    // Zeroing leaves the pointers that a kind does not use null and its rate 0, which the length
    // and playback code test for.
    memset(ptSample, 0, sizeof *ptSample);
    if (isMp3) {
        // For an MP3 the length counts bytes and not frames, so it must not be divided by a rate.
        ptSample->tHeader.nLength = (uint32)(isFromResource ? nDataSize : nSize);
        ptSample->pxData = pxData;
        ptSample->tHeader.eKind = isFromResource ? SOUNDSAMPLE_KIND_MP3DATA : SOUNDSAMPLE_KIND_MP3FILE;
        ptSample->zPath = SoundDevice_CopyText(File_SkipDevice(zPath));
    } else if (isFromResource) {
        ptSample->tHeader = tHeader;
        // The samples start right behind the header inside the resource, so this pointer is valid
        // only while the resource stays loaded.
        ptSample->pxData = (const uint8*)pxData + SAMPLEFILE_HEADER_SIZE;
        // Filled once here in the library's layout, so that starting a 3-D voice needs just a
        // copy.
        SoundSample3DInfo& t = ptSample->t3DInfo;
        t.eFormat = WAVE_FORMAT_PCM;
        t.pxData = ptSample->pxData;
        t.nDataBytes = SampleFile_GetDataBytes(&tHeader);
        t.nRate = tHeader.nRate;
        t.nBits = tHeader.nBits;
        t.nChannels = tHeader.nChannels;
        t.nFrames = tHeader.nLength;
    } else {
        // Plain files are not read here. They are streamed from zPath when a channel is allocated.
        ptSample->tHeader.eKind = SOUNDSAMPLE_KIND_FILE;
        ptSample->tHeader.nLength = (uint32)nSize;
        ptSample->zPath = SoundDevice_CopyText(File_SkipDevice(zPath));
    }
    // Marks that the record holds a resource, which SoundDevice_FreeSampleRecord then unloads.
    if (pxData) ptSample->zResource = SoundDevice_CopyText(zPath);
    QHashTable_AddElement(sounddevice.ptSamples, zKey, ptSample);
    return ptSample;
}

// Finds the record by base name as LoadSample does. Channels hold a bare pointer to their sample,
// so none may still be using it at this point.
void SoundDevice_FreeSample(const char* zPath) {
    if (!sounddevice.isOpen || !zPath) return;
    char zKey[SOUNDSYS_PATH_SIZE];
    Path_GetBaseName(zPath, zKey, (int32)sizeof zKey);
    SoundSample* ptSample = (SoundSample*)QHashTable_GetElement(sounddevice.ptSamples, zKey);
    if (!ptSample) return;
    // Removed from the table first, so a lookup cannot return a freed record.
    QHashTable_RemoveElement(sounddevice.ptSamples, zKey);
    SoundDevice_FreeSampleRecord(ptSample);
}

// Expects the bare key, without folder or extension, and ignores case.
SoundSample* SoundDevice_FindSample(const char* zName) {
    if (!sounddevice.ptSamples || !zName || !zName[0]) return nullptr;
    return (SoundSample*)QHashTable_GetElement(sounddevice.ptSamples, zName);
}

// The MP3 length comes from the first frame header; data that has none is measured by decoding,
// and data that does not decode has no length.
float SoundDevice_GetSampleLength(const SoundSample* ptSample) {
    if (!ptSample) return 0.0f;
    if (ptSample->tHeader.eKind == SOUNDSAMPLE_KIND_MP3DATA) {
        int32 nMs = 0;
        if (!SampleFile_GetMp3LengthMs(ptSample->pxData, (int32)ptSample->tHeader.nLength, &nMs))
            nMs = Miles_DecodedLengthMs(ptSample->pxData, ptSample->tHeader.nLength);
        return nMs > 0 ? (float)nMs * 0.001f : 0.0f;
    }
    // Streamed files carry no rate, so their length is reported as 0. For PCM the length counts
    // frames: 44100 frames at a rate of 22050 last 2 seconds.
    if (ptSample->tHeader.nRate == 0) return 0.0f;
    return (float)ptSample->tHeader.nLength / (float)ptSample->tHeader.nRate;
}

/*
==============================================================================
CHANNELS
==============================================================================
*/
static void SoundDevice_ToFree(SoundChannel* ptChannel) {
    List_AddHead(&sounddevice.tFree, &ptChannel->tNode);
}

// Takes a free channel and prepares the one library handle that suits the sample, without starting
// it. Returns null when the device is closed, the sample is null, no channel is free or the
// library gives no handle.
SoundChannel* SoundDevice_AllocChannel(uint32 bFlags, SoundSample* ptSample, const SoundParams* ptParams) {
    if (!sounddevice.isOpen || !ptSample || List_IsEmpty(&sounddevice.tFree)) return nullptr;
    SoundParams tDefaults;
    if (!ptParams) {
        SoundParams_Init(&tDefaults);
        ptParams = &tDefaults;
    }
    SoundChannel* ptChannel = reinterpret_cast<SoundChannel*>(List_RemoveHead(&sounddevice.tFree));
    ptChannel->ptSample = ptSample;
    ptChannel->bFlags = bFlags;
    // A reused channel still carries old values, and the other methods pick the handle type by
    // which pointer is set.
    ptChannel->ptStream = nullptr;
    ptChannel->ptSample2D = nullptr;
    ptChannel->ptSample3D = nullptr;
    ptChannel->isNamedFile = 0;
    int32 isOneShot = (bFlags & SOUND_FLAG_ONESHOT) != 0;
    // To the library a loop count of 0 means endless and 1 means play once.
    int32 nLoops = (bFlags & SOUND_FLAG_REPEAT) ? 0 : 1;
    const SoundSampleHeader& tHeader = ptSample->tHeader;
    switch (tHeader.eKind) {
        case SOUNDSAMPLE_KIND_FILE:
        case SOUNDSAMPLE_KIND_MP3FILE: {
            HSTREAM ptStream = AIL_open_stream(sounddevice.ptDriver, ptSample->zPath, 0);
            if (ptStream && !isOneShot) AIL_set_stream_loop_count(ptStream, nLoops);
            ptChannel->ptStream = ptStream;
            break;
        }
        case SOUNDSAMPLE_KIND_PCM:
            // 3-D playback needs a single channel, so a stereo sample with the 3-D flag falls
            // through to an ordinary 2-D voice.
            if ((bFlags & SOUND_FLAG_3D) && tHeader.nChannels == 1) {
                H3DSAMPLE pt3D = AIL_allocate_3D_sample_handle(sounddevice.nCurrent);
                if (pt3D) {
                    AILSOUNDINFO tInfo;
                    memcpy(&tInfo, &ptSample->t3DInfo, sizeof tInfo);
                    AIL_set_3D_sample_info(pt3D, &tInfo);
                    // Rounding to a whole frame before the multiplication keeps the offset on a
                    // frame boundary. At 22050 Hz and 0.5 seconds this is frame 11025, or byte
                    // 22050 for 16-bit mono.
                    uint32 nFrame = (uint32)Q_TruncToInt((double)tHeader.nRate * ptParams->vPlayPosition);
                    AIL_set_3D_sample_offset(pt3D, nFrame * SoundDevice_FrameBytes(ptSample));
                    AIL_set_3D_sample_loop_count(pt3D, (uint32)nLoops);
                    if (ptParams->vOcclusion != 0.0f) AIL_set_3D_sample_occlusion(pt3D, ptParams->vOcclusion);
                }
                ptChannel->ptSample3D = pt3D;
            } else {
                int32 eType;
                if (tHeader.nBits == 16) eType = tHeader.nChannels == 1 ? DIG_F_MONO_16 : DIG_F_STEREO_16;
                else if (tHeader.nBits == 8) eType = tHeader.nChannels == 1 ? DIG_F_MONO_8 : DIG_F_STEREO_8;
                else Error_FatalExit("Unsupported sound format");
                // The choice above treats every count other than 1 as stereo, so other counts have
                // to be stopped here.
                if (tHeader.nChannels != 1 && tHeader.nChannels != 2) Error_FatalExit("Unsupported sound format");
                HSAMPLE pt2D = AIL_allocate_sample_handle(sounddevice.ptDriver);
                if (pt2D) {
                    // Resets the handle to the library's defaults and so has to come before the
                    // settings below.
                    AIL_init_sample(pt2D);
                    AIL_set_sample_address(pt2D, ptSample->pxData, SampleFile_GetDataBytes(&tHeader));
                    AIL_set_sample_type(pt2D, eType, 0);
                    AIL_set_sample_playback_rate(pt2D, (int32)tHeader.nRate);
                    AIL_set_sample_ms_position(pt2D, Q_TruncToInt(ptParams->vPlayPosition * 1000.0));
                    if (!isOneShot) AIL_set_sample_loop_count(pt2D, nLoops);
                }
                ptChannel->ptSample2D = pt2D;
            }
            break;
        case SOUNDSAMPLE_KIND_MP3DATA: {
            HSAMPLE pt2D = AIL_allocate_sample_handle(sounddevice.ptDriver);
            if (pt2D) {
                AIL_init_sample(pt2D);
                if (!AIL_set_named_sample_file(pt2D, ptSample->zPath, ptSample->pxData, tHeader.nLength, 0)) {
                    // The handle exists but cannot play this data. Releasing it and clearing the
                    // pointer sends the channel back to the free list below.
                    AIL_release_sample_handle(pt2D);
                    pt2D = nullptr;
                } else {
                    AIL_set_sample_ms_position(pt2D, Q_TruncToInt(ptParams->vPlayPosition * 1000.0));
                    if (!isOneShot) AIL_set_sample_loop_count(pt2D, nLoops);
                    // An MP3 record has no rate in its header, so this flag keeps UpdateChannel
                    // from setting a playback rate of 0.
                    ptChannel->isNamedFile = 1;
                }
            }
            ptChannel->ptSample2D = pt2D;
            break;
        }
        default: break;
    }
    // Until here the channel is on neither list. It goes back to the free list if it got no
    // handle, and otherwise joins the used list.
    if (!ptChannel->ptStream && !ptChannel->ptSample2D && !ptChannel->ptSample3D) {
        SoundDevice_ToFree(ptChannel);
        return nullptr;
    }
    List_AddHead(&sounddevice.tUsed, &ptChannel->tNode);
    return ptChannel;
}

// Volume, pitch and place are applied before the voice starts, so it is not heard with default
// values first.
SoundChannel* SoundDevice_StartChannel(SoundParams* ptParams, SoundSample* ptSample, uint32 bFlags) {
    SoundParams tDefaults;
    if (!ptParams) {
        SoundParams_Init(&tDefaults);
        ptParams = &tDefaults;
    }
    SoundChannel* ptChannel = SoundDevice_AllocChannel(bFlags, ptSample, ptParams);
    if (!ptChannel) return nullptr;
    SoundDevice_UpdateChannel(ptChannel, ptParams);
    // Samples are resumed rather than started, because a start would go back to the beginning and
    // lose the position set in AllocChannel.
    if (ptChannel->ptStream) AIL_start_stream((HSTREAM)ptChannel->ptStream);
    else if (ptChannel->ptSample3D) AIL_resume_3D_sample((H3DSAMPLE)ptChannel->ptSample3D);
    else AIL_resume_sample((HSAMPLE)ptChannel->ptSample2D);
    return ptChannel;
}

// The listener's frame: the transpose of its matrix applied to a world vector.
static void SoundDevice_ToListener(const double* pv, double* pvOut) {
    const float* M = sounddevice.avOrientation;
    pvOut[0] = M[0] * pv[0] + M[3] * pv[1] + M[6] * pv[2];
    pvOut[1] = M[1] * pv[0] + M[4] * pv[1] + M[7] * pv[2];
    pvOut[2] = M[2] * pv[0] + M[5] * pv[1] + M[8] * pv[2];
}

// Passes the current parameters to whichever handle the channel has. ptParams is also an output:
// unless the caller sets the position, the play position reached is written back into it.
void SoundDevice_UpdateChannel(SoundChannel* ptChannel, SoundParams* ptParams) {
    if (!ptChannel || !ptParams) return;
    // Pitch is held between 0.5 and 2, so a 22050 Hz sample plays at 11025 to 44100 Hz.
    float vPitch = ptParams->vPitch < 0.5f ? 0.5f : (ptParams->vPitch > 2.0f ? 2.0f : ptParams->vPitch);
    float vMusic = sounddevice.isMusicOn ? sounddevice.vSecond * ptParams->vVolume * sounddevice.vFirst : 0.0f;
    float vVolume = (ptChannel->bFlags & SOUND_FLAG_MUSIC) ? vMusic : sounddevice.vVoice * ptParams->vVolume;
    const SoundSample* ptSample = ptChannel->ptSample;
    if (ptChannel->ptStream) {
        // Pan runs from -1 to 1 here and from 0 to 1 in the library, so the centre 0 becomes 0.5.
        // A stream takes volume and pan only; pitch and play position do not reach it.
        AIL_set_stream_volume_pan((HSTREAM)ptChannel->ptStream, vVolume, (ptParams->vPan + 1.0f) * 0.5f);
        return;
    }
    int32 nRate = Q_TruncToInt((double)ptSample->tHeader.nRate * vPitch);
    if (ptChannel->ptSample3D) {
        H3DSAMPLE pt3D = (H3DSAMPLE)ptChannel->ptSample3D;
        double avDelta[3], av[3], avVelocity[3];
        // Subtracted in double precision before anything is narrowed to float, so sounds far from
        // the world's origin keep their exact place relative to the listener.
        for (int i = 0; i < 3; i++) avDelta[i] = ptParams->avPosition[i] - sounddevice.avPosition[i];
        SoundDevice_ToListener(avDelta, av);
        // Brings world units to the scale of the fall-off distances: 40960 becomes 10.
        for (int i = 0; i < 3; i++) av[i] /= 4096.0;
        for (int i = 0; i < 3; i++) avDelta[i] = ptParams->avVelocity[i] - sounddevice.avVelocity[i];
        SoundDevice_ToListener(avDelta, avVelocity);
        float avV[3];
        // The constant is 1 / 4096 / 1000, which turns units per tick into scaled units per
        // millisecond. A movement of 4096 per tick at rate 30 gives 0.03.
        for (int i = 0; i < 3; i++) avV[i] = (float)(avVelocity[i] * sounddevice.nVelocityRate * 2.4414063e-7f);
        float vLength = std::sqrt(avV[0] * avV[0] + avV[1] * avV[1] + avV[2] * avV[2]);
        // Limits the speed but keeps the direction: a speed of 0.33 halves every component. The
        // length is set as well, because the library receives it next to the vector and the two
        // have to agree.
        if (vLength > 0.165f) {
            for (int i = 0; i < 3; i++) avV[i] *= 0.165f / vLength;
            vLength = 0.165f;
        }
        // The library takes the maximum before the minimum.
        AIL_set_3D_sample_distances(pt3D, (float)ptParams->vMaxDistance, (float)ptParams->vMinDistance);
        // The second and third axes change places between the game's frame and the library's. The
        // velocity below is swapped in the same way.
        AIL_set_3D_position(pt3D, (float)av[0], (float)av[2], (float)av[1]);
        AIL_set_3D_velocity(pt3D, avV[0], avV[2], avV[1], vLength);
        AIL_set_3D_sample_volume(pt3D, vVolume);
        if (!ptChannel->isNamedFile) AIL_set_3D_sample_playback_rate(pt3D, nRate);
        uint32 nFrameBytes = SoundDevice_FrameBytes(ptSample);
        if (ptChannel->bFlags & SOUND_FLAG_SETPOSITION) {
            uint32 nFrame = (uint32)Q_TruncToInt((double)ptSample->tHeader.nRate * ptParams->vPlayPosition);
            AIL_set_3D_sample_offset(pt3D, nFrame * nFrameBytes);
        } else if (ptSample->tHeader.nRate) {
            ptParams->vPlayPosition =
                (float)AIL_3D_sample_offset(pt3D) / ((float)ptSample->tHeader.nRate * (float)nFrameBytes);
        }
        return;
    }
    HSAMPLE pt2D = (HSAMPLE)ptChannel->ptSample2D;
    if (!pt2D) return;
    AIL_set_sample_volume_pan(pt2D, vVolume, (ptParams->vPan + 1.0f) * 0.5f);
    if (!ptChannel->isNamedFile) AIL_set_sample_playback_rate(pt2D, nRate);
    if (ptChannel->bFlags & SOUND_FLAG_SETPOSITION) {
        AIL_set_sample_ms_position(pt2D, Q_TruncToInt(ptParams->vPlayPosition * 1000.0));
    } else {
        int32 nMs = 0;
        // 2-D voices report their position in milliseconds, so neither rate nor frame size is
        // needed and MP3 data works as well.
        AIL_sample_ms_position(pt2D, nullptr, &nMs);
        ptParams->vPlayPosition = (float)nMs * 0.001f;
    }
}

// Expects a channel on the used list. One branch is enough because a channel holds at most one
// handle; a channel that lost its handle in a provider switch skips all three and is still freed.
void SoundDevice_ReleaseChannel(SoundChannel* ptChannel) {
    if (!ptChannel || !sounddevice.isOpen) return;
    if (ptChannel->ptStream) {
        AIL_close_stream((HSTREAM)ptChannel->ptStream);
        ptChannel->ptStream = nullptr;
    } else if (ptChannel->ptSample2D) {
        AIL_release_sample_handle((HSAMPLE)ptChannel->ptSample2D);
        ptChannel->ptSample2D = nullptr;
    } else if (ptChannel->ptSample3D) {
        AIL_end_3D_sample((H3DSAMPLE)ptChannel->ptSample3D);
        AIL_release_3D_sample_handle((H3DSAMPLE)ptChannel->ptSample3D);
        ptChannel->ptSample3D = nullptr;
    }
    List_Remove(&ptChannel->tNode);
    SoundDevice_ToFree(ptChannel);
}

// Silences the voice but keeps its handle and its place on the used list, so ReleaseChannel is
// still needed to free the channel.
void SoundDevice_StopChannel(SoundChannel* ptChannel) {
    if (!ptChannel || !sounddevice.isOpen) return;
    if (ptChannel->ptStream) AIL_pause_stream((HSTREAM)ptChannel->ptStream, 1);
    else if (ptChannel->ptSample2D) AIL_stop_sample((HSAMPLE)ptChannel->ptSample2D);
    else if (ptChannel->ptSample3D) AIL_stop_3D_sample((H3DSAMPLE)ptChannel->ptSample3D);
}

// A channel without a handle counts as not playing.
int32 SoundDevice_IsChannelPlaying(const SoundChannel* ptChannel) {
    if (!ptChannel || !sounddevice.isOpen) return 0;
    if (ptChannel->ptStream) return AIL_stream_status((HSTREAM)ptChannel->ptStream) == SMP_PLAYING;
    if (ptChannel->ptSample2D) return AIL_sample_status((HSAMPLE)ptChannel->ptSample2D) == SMP_PLAYING;
    if (ptChannel->ptSample3D) return AIL_3D_sample_status((H3DSAMPLE)ptChannel->ptSample3D) == SMP_PLAYING;
    return 0;
}

int32 SoundDevice_GetUsedChannelCount(void) {
    return sounddevice.isOpen ? List_Count(&sounddevice.tUsed) : 0;
}

/*
==============================================================================
LISTENER AND PARAMETERS
==============================================================================
*/
void SoundDevice_SetListener(const float* pvOrientation, const double* pvPosition, const double* pvVelocity) {
    memcpy(sounddevice.avOrientation, pvOrientation, sizeof sounddevice.avOrientation);
    memcpy(sounddevice.avPosition, pvPosition, sizeof sounddevice.avPosition);
    memcpy(sounddevice.avVelocity, pvVelocity, sizeof sounddevice.avVelocity);
}

// Each output may be null if the caller does not need it.
void SoundDevice_GetListener(float* pvOrientation, double* pvPosition, double* pvVelocity) {
    if (pvOrientation) memcpy(pvOrientation, sounddevice.avOrientation, sizeof sounddevice.avOrientation);
    if (pvPosition) memcpy(pvPosition, sounddevice.avPosition, sizeof sounddevice.avPosition);
    if (pvVelocity) memcpy(pvVelocity, sounddevice.avVelocity, sizeof sounddevice.avVelocity);
}

// Leaves position, velocity and play position untouched, so memory that has not been set needs
// SoundParams_Init instead.
void SoundParams_InitBasic(SoundParams* ptParams) {
    ptParams->vVolume = 1.0f;
    ptParams->vPitch = 1.0f;
    ptParams->vPan = 0.0f;
    ptParams->vMinDistance = 0.0;
    ptParams->vMaxDistance = 1.0;
    ptParams->vOcclusion = 0.0f;
}

void SoundParams_Init(SoundParams* ptParams) {
    SoundParams_InitBasic(ptParams);
    for (int i = 0; i < 3; i++) ptParams->avPosition[i] = ptParams->avVelocity[i] = 0.0;
    ptParams->vPlayPosition = 0.0f;
}
