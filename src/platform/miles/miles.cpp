// The sound library over OpenAL Soft. Every handle (2-D sample, 3-D sample, stream) is one OpenAL
// source; its PCM goes into an OpenAL buffer when it is first needed (start, resume, an offset),
// at the rate the handle has then, and later rate changes become the source's pitch. A loop count
// n > 1 queues the buffer n times; 0 loops the queue. The choices of positions, distances, volume
// and pan are written down in miles.h.
#include "platform/miles/miles.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/hostfs/hostfs.h"
#include "platform/miles/wavefile.h"

namespace {

// Only MILES_3D is ever tested for: streams take the 2-D branch everywhere, so pan applies to them
// and distance and occlusion do not.
enum MilesKind { MILES_2D, MILES_3D, MILES_STREAM };

// The two providers: both place sounds the same way; the second carries the name the sound device
// looks for.
const char* const miles_azProviderNames[] = {"OpenAL Soft", "Miles Fast 2D Positional Audio"};
// Sizes the per-provider arrays in miles and bounds the enumeration, so it must equal the number
// of names above.
constexpr uint32_t MILES_PROVIDERS = 2;

}  // namespace

// At most one exists at a time, in miles.ptDriver. The context belongs to the device, so it is
// destroyed before the device is closed.
struct MilesDriver {
    ALCdevice* ptDevice;
    ALCcontext* ptContext;
};

// One structure serves all three kinds of handle. Setters store the caller's value as given and
// clamp only what goes to OpenAL, so getters return what was set. Data, format and data rate reach
// OpenAL only through Miles_Build, which isDirty triggers.
struct MilesSample {
    MilesKind eKind;
    HPROVIDER nProvider;  // 3-D samples: the provider they belong to
    ALuint nSource;
    ALuint nBuffer;        // 0 until built
    bool isDirty;          // data, type or rate changed since the buffer was built
    // When this points to the caller's memory, that memory must stay valid until Miles_Build has
    // copied it into the OpenAL buffer, and again for each later rebuild.
    const uint8_t* pnData; // PCM in place, or into anOwned
    uint32_t nBytes;
    std::vector<int16_t> anOwned;  // decoded files
    int32_t eFormat;       // DIG_F_*
    int32_t nRate;         // playback rate
    // Pitch is nRate / nBufferRate, and millisecond positions are counted at this rate. 0 until a
    // first buffer is built.
    int32_t nBufferRate;   // rate the buffer was built with
    int32_t nDataRate;     // the data's own rate when it has one (3-D descriptions, files), else 0
    // 0 loops without end, n > 0 plays n times; negative counts are stored as 0.
    int32_t nLoopCount;
    // -1 when no offset is waiting.
    int64_t nPendingFrame;  // an offset set while not playing (OpenAL applies it on play but reads 0)
    float vVolume, vPan, vOcclusion;
    float vMin, vMax;
    float avPosition[3], avVelocity[3];
    // What the source was last given: a value the caller sets again unchanged costs no OpenAL
    // call (voices are refreshed every tick with mostly the same values). NaN: not yet given.
    float vAppliedGain, vAppliedPitch, vAppliedMin, vAppliedMax;
};

// Zero-initialised, so every pointer starts null. The list and the string are held by pointer and
// made on demand, which lets AIL_shutdown free them and a later AIL_startup begin again.
static struct {
    bool isStarted;
    MilesDriver* ptDriver;
    bool aisProviderOpen[MILES_PROVIDERS];
    int32_t aeSpeakerType[MILES_PROVIDERS];
    std::vector<MilesSample*>* patLive;  // every handle not yet released
    std::string* pzRedist;
} miles;

/*
==============================================================================
HANDLES
==============================================================================
*/
static int32_t Miles_FrameBytes(int32_t eFormat) {
    // A frame is one sample for every channel; the default is 16-bit stereo, 2 channels of 2
    // bytes.
    switch (eFormat) {
        case DIG_F_MONO_8: return 1;
        case DIG_F_MONO_16: return 2;
        case DIG_F_STEREO_8: return 2;
        default: return 4;
    }
}

static ALenum Miles_AlFormat(int32_t eFormat) {
    switch (eFormat) {
        case DIG_F_MONO_8: return AL_FORMAT_MONO8;
        case DIG_F_MONO_16: return AL_FORMAT_MONO16;
        case DIG_F_STEREO_8: return AL_FORMAT_STEREO8;
        default: return AL_FORMAT_STEREO16;
    }
}

static bool Miles_IsStereo(int32_t eFormat) { return eFormat == DIG_F_STEREO_8 || eFormat == DIG_F_STEREO_16; }

static ALint Miles_State(const MilesSample* ptSample) {
    // The preset value stands if the query fails, so a failed query reads as a source that is not
    // playing.
    ALint eState = AL_INITIAL;
    alGetSourcei(ptSample->nSource, AL_SOURCE_STATE, &eState);
    return eState;
}

// Where a 2-D sample sits: pan on the unit circle in front of the listener (mono only).
static void Miles_ApplyPan(MilesSample* ptSample) {
    // Pan 0 gives angle -pi/2 and position (-1, 0, 0), hard left; 0.5 gives (0, 0, -1), straight
    // ahead; 1 gives (1, 0, 0), hard right. This relies on the listener facing -z and on the
    // source being listener-relative, as Miles_Reset sets it.
    float vPan = std::min(1.0f, std::max(0.0f, ptSample->vPan));
    float vAngle = (vPan - 0.5f) * 3.14159265f;
    alSource3f(ptSample->nSource, AL_POSITION, std::sin(vAngle), 0.0f, -std::cos(vAngle));
}

static void Miles_ApplyGain(MilesSample* ptSample) {
    float vGain = std::max(0.0f, ptSample->vVolume);
    // Occlusion takes its share off the volume: volume 0.8 with occlusion 0.25 gives a gain of
    // 0.6, and occlusion 1 silences the sample.
    if (ptSample->eKind == MILES_3D) vGain *= 1.0f - std::min(1.0f, std::max(0.0f, ptSample->vOcclusion));
    // NaN equals nothing, so the first call after Miles_Reset always gets past this test.
    if (vGain == ptSample->vAppliedGain) return;
    ptSample->vAppliedGain = vGain;
    alSourcef(ptSample->nSource, AL_GAIN, vGain);
}

static void Miles_ApplyPitch(MilesSample* ptSample) {
    // Without a buffer there is no rate to compare with; Miles_Build calls this again once there
    // is one, so a rate set earlier is not lost.
    if (!ptSample->nBuffer || ptSample->nBufferRate <= 0 || ptSample->nRate <= 0) return;
    // Data buffered at 22050 and played at 44100 gives pitch 2, an octave up and twice as fast.
    float vPitch = (float)ptSample->nRate / (float)ptSample->nBufferRate;
    if (vPitch == ptSample->vAppliedPitch) return;
    ptSample->vAppliedPitch = vPitch;
    alSourcef(ptSample->nSource, AL_PITCH, vPitch);
}

// The straight fall from the minimum to the maximum distance (miles.h).
static void Miles_ApplyDistances(MilesSample* ptSample) {
    float vMax = std::max(ptSample->vMax, 1e-4f);
    float vMin = std::max(0.0f, ptSample->vMin);
    // The linear model divides by maximum minus reference distance, so the two must differ.
    // Minimum 10 with maximum 10 becomes 9.99 and 10: full volume almost up to the edge, then
    // silence.
    if (vMin >= vMax) vMin = vMax * 0.999f;
    if (vMin != ptSample->vAppliedMin) alSourcef(ptSample->nSource, AL_REFERENCE_DISTANCE, vMin);
    if (vMax != ptSample->vAppliedMax) alSourcef(ptSample->nSource, AL_MAX_DISTANCE, vMax);
    ptSample->vAppliedMin = vMin;
    ptSample->vAppliedMax = vMax;
}

// The order matters: OpenAL refuses to detach a buffer from a playing source and to delete a
// buffer that is still attached. Leaves the source stopped, with an empty queue and nBuffer 0.
static void Miles_Unqueue(MilesSample* ptSample) {
    alSourceStop(ptSample->nSource);
    alSourcei(ptSample->nSource, AL_BUFFER, 0);
    if (ptSample->nBuffer) alDeleteBuffers(1, &ptSample->nBuffer);
    ptSample->nBuffer = 0;
}

// Queues the buffer as the loop count asks: n copies for n > 0, one looping copy for 0.
static void Miles_Queue(MilesSample* ptSample) {
    // Setting buffer 0 empties the queue, which OpenAL allows only while the source is neither
    // playing nor paused; callers make sure of that.
    alSourcei(ptSample->nSource, AL_BUFFER, 0);
    // At most 64 copies are queued, so a loop count of 100 plays 64 times. The copies all name the
    // same buffer, so the PCM is held once.
    int32_t nCopies = ptSample->nLoopCount > 0 ? std::min(ptSample->nLoopCount, 64) : 1;
    for (int32_t i = 0; i < nCopies; i++) alSourceQueueBuffers(ptSample->nSource, 1, &ptSample->nBuffer);
    // The looping flag repeats the whole queue, so it goes with the single copy of count 0; with n
    // copies it would never end.
    alSourcei(ptSample->nSource, AL_LOOPING, ptSample->nLoopCount == 0 ? AL_TRUE : AL_FALSE);
}

// Makes the buffer from the data if there is none or it is stale. False without data.
static bool Miles_Build(MilesSample* ptSample) {
    // The cheap path for start, resume and seeks: a current buffer is kept, along with its queue
    // and position.
    if (ptSample->nBuffer && !ptSample->isDirty) return true;
    Miles_Unqueue(ptSample);
    // Cleared even if the build then fails; nBuffer is 0 by then, so the next call tries again
    // anyway.
    ptSample->isDirty = false;
    // A waiting offset belonged to the old data.
    ptSample->nPendingFrame = -1;
    uint32_t nFrame = (uint32_t)Miles_FrameBytes(ptSample->eFormat);
    // A trailing partial frame is cut off, since OpenAL takes whole frames only: 4098 bytes of
    // 16-bit stereo become 4096.
    uint32_t nBytes = ptSample->nBytes - ptSample->nBytes % nFrame;
    if (!ptSample->pnData || nBytes == 0 || ptSample->nRate <= 0) return false;
    alGenBuffers(1, &ptSample->nBuffer);
    // Data that came with a rate is buffered at that rate, and a different playback rate becomes
    // pitch. Raw PCM has none, so the playback rate of this moment is taken and the pitch starts
    // at 1.
    int32_t nRate = ptSample->nDataRate > 0 ? ptSample->nDataRate : ptSample->nRate;
    alBufferData(ptSample->nBuffer, Miles_AlFormat(ptSample->eFormat), ptSample->pnData, (ALsizei)nBytes, nRate);
    // On failure nBuffer goes back to 0, which the other functions read as "not built".
    if (alGetError() != AL_NO_ERROR) {
        alDeleteBuffers(1, &ptSample->nBuffer);
        ptSample->nBuffer = 0;
        return false;
    }
    ptSample->nBufferRate = nRate;
    Miles_Queue(ptSample);
    // Forgetting the last pitch makes the next call send it for the new buffer rate, whatever the
    // source had before.
    ptSample->vAppliedPitch = NAN;
    Miles_ApplyPitch(ptSample);
    return true;
}

// Puts a handle back to its defaults while keeping its OpenAL source, kind and provider. Serves
// both new handles and AIL_init_sample, so whatever played is stopped and its buffer deleted
// first.
static void Miles_Reset(MilesSample* ptSample) {
    Miles_Unqueue(ptSample);
    ptSample->isDirty = false;
    ptSample->pnData = nullptr;
    ptSample->nBytes = 0;
    ptSample->anOwned.clear();
    ptSample->eFormat = DIG_F_MONO_16;
    ptSample->nRate = 22050;
    ptSample->nBufferRate = 0;
    ptSample->nDataRate = 0;
    ptSample->nLoopCount = 1;
    ptSample->nPendingFrame = -1;
    ptSample->vVolume = 1.0f;
    ptSample->vPan = 0.5f;
    ptSample->vOcclusion = 0.0f;
    ptSample->vMin = 0.0f;
    ptSample->vMax = 1.0f;
    for (int i = 0; i < 3; i++) ptSample->avPosition[i] = ptSample->avVelocity[i] = 0.0f;
    // Must come before the Apply calls below: with NaN in place they send every value, whatever
    // the source held before.
    ptSample->vAppliedGain = ptSample->vAppliedPitch = ptSample->vAppliedMin = ptSample->vAppliedMax = NAN;
    // Sent directly because Miles_ApplyPitch does nothing while there is no buffer.
    alSourcef(ptSample->nSource, AL_PITCH, 1.0f);
    // Positions are relative to the listener for every kind, 3-D samples included, so the listener
    // itself can stay at the origin.
    alSourcei(ptSample->nSource, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(ptSample->nSource, AL_VELOCITY, 0.0f, 0.0f, 0.0f);
    if (ptSample->eKind == MILES_3D) {
        alSourcef(ptSample->nSource, AL_ROLLOFF_FACTOR, 1.0f);
        alSource3f(ptSample->nSource, AL_POSITION, 0.0f, 0.0f, 0.0f);
        Miles_ApplyDistances(ptSample);
    } else {
        // Rolloff 0 turns distance attenuation off, so the pan position changes direction only,
        // not loudness.
        alSourcef(ptSample->nSource, AL_ROLLOFF_FACTOR, 0.0f);
        Miles_ApplyPan(ptSample);
    }
    Miles_ApplyGain(ptSample);
}

static MilesSample* Miles_NewHandle(MilesKind eKind) {
    // Sources live in the driver's context, so no handle can be made before the driver is open.
    if (!miles.ptDriver) return nullptr;
    // Clears any earlier error, so that the check below tells only about alGenSources, which fails
    // when the device has no voice left.
    alGetError();
    ALuint nSource = 0;
    alGenSources(1, &nSource);
    if (alGetError() != AL_NO_ERROR) return nullptr;
    // The braces zero every field. Miles_Reset needs that: it calls Miles_Unqueue, which deletes
    // whatever nBuffer names.
    MilesSample* ptSample = new MilesSample{};
    ptSample->eKind = eKind;
    ptSample->nSource = nSource;
    Miles_Reset(ptSample);
    miles.patLive->push_back(ptSample);
    return ptSample;
}

// Releases buffer, source and structure, in that order, and takes the handle off the live list, so
// loops over that list must not free as they go. Null is ignored; the pointer is dead afterwards.
static void Miles_FreeHandle(MilesSample* ptSample) {
    if (!ptSample) return;
    Miles_Unqueue(ptSample);
    alDeleteSources(1, &ptSample->nSource);
    std::vector<MilesSample*>& atLive = *miles.patLive;
    atLive.erase(std::remove(atLive.begin(), atLive.end(), ptSample), atLive.end());
    delete ptSample;
}

static uint32_t Miles_Status(MilesSample* ptSample) {
    if (!ptSample) return SMP_FREE;
    // Paused reads as SMP_STOPPED because Miles_Stop pauses. A source that ran out, was ended or
    // never started reads as SMP_DONE.
    switch (Miles_State(ptSample)) {
        case AL_PLAYING: return SMP_PLAYING;
        case AL_PAUSED: return SMP_STOPPED;
        default: return SMP_DONE;
    }
}

static void Miles_Start(MilesSample* ptSample) {
    if (!ptSample || !Miles_Build(ptSample)) return;
    // Rewinding returns the source to the start of its queue from any state, so a start always
    // plays from the first frame and drops an offset set before. Miles_Resume is the call that
    // honours such an offset.
    alSourceRewind(ptSample->nSource);
    ptSample->nPendingFrame = -1;
    alSourcePlay(ptSample->nSource);
}

static void Miles_Resume(MilesSample* ptSample) {
    if (!ptSample || !Miles_Build(ptSample)) return;
    // Playing a source that already plays would restart it from the beginning. A paused one goes
    // on where it was; a stopped one starts at the offset set before, or at the beginning.
    if (Miles_State(ptSample) != AL_PLAYING) alSourcePlay(ptSample->nSource);
    ptSample->nPendingFrame = -1;
}

static void Miles_Stop(MilesSample* ptSample) {
    // Pauses rather than stops, so the position survives for Miles_Resume.
    if (ptSample && Miles_State(ptSample) == AL_PLAYING) alSourcePause(ptSample->nSource);
}

// The position in frames within one pass over the data.
static uint32_t Miles_FrameOffset(MilesSample* ptSample) {
    if (!ptSample->nBuffer) return 0;
    // The waiting offset answers only while the source is idle; once it plays or is paused,
    // OpenAL's own offset is the true one and the stored one is dropped.
    if (ptSample->nPendingFrame >= 0) {
        ALint eState = Miles_State(ptSample);
        if (eState != AL_PLAYING && eState != AL_PAUSED) return (uint32_t)ptSample->nPendingFrame;
        ptSample->nPendingFrame = -1;
    }
    ALint nOffset = 0;
    alGetSourcei(ptSample->nSource, AL_SAMPLE_OFFSET, &nOffset);
    uint32_t nFrames = ptSample->nBytes / (uint32_t)Miles_FrameBytes(ptSample->eFormat);
    // OpenAL counts the offset over the whole queue: with 3 copies of 1000 frames, offset 2500 is
    // frame 500 of the third pass.
    return nFrames ? (uint32_t)nOffset % nFrames : 0;
}

static void Miles_SetLoopCount(MilesSample* ptSample, int32_t nCount) {
    if (!ptSample) return;
    // Negative counts become 0 and so loop without end.
    ptSample->nLoopCount = std::max(0, nCount);
    if (!ptSample->nBuffer) return;
    ALint eState = Miles_State(ptSample);
    // A queue cannot be replaced while the source plays or is paused, so only the looping flag
    // changes then and the copies already queued stay. A dirty handle gets its queue from the next
    // Miles_Build.
    if (eState == AL_PLAYING || eState == AL_PAUSED || ptSample->isDirty) {
        alSourcei(ptSample->nSource, AL_LOOPING, ptSample->nLoopCount == 0 ? AL_TRUE : AL_FALSE);
        return;
    }
    // A source that is not playing takes a new queue; the offset set before is kept.
    uint32_t nFrame = Miles_FrameOffset(ptSample);
    // Requeuing loses the source's offset, which is why it is read before this and set again
    // after.
    Miles_Queue(ptSample);
    if (nFrame) alSourcei(ptSample->nSource, AL_SAMPLE_OFFSET, (ALint)nFrame);
}

// Builds first, because an offset needs a buffer to apply to. The callers have ruled out a null
// handle.
static void Miles_SetFrameOffset(MilesSample* ptSample, uint32_t nFrame) {
    if (!Miles_Build(ptSample)) return;
    uint32_t nFrames = ptSample->nBytes / (uint32_t)Miles_FrameBytes(ptSample->eFormat);
    // An offset past the end lands on the last frame: of 1000 frames, 1000 becomes 999.
    if (nFrame >= nFrames) nFrame = nFrames ? nFrames - 1 : 0;
    alSourcei(ptSample->nSource, AL_SAMPLE_OFFSET, (ALint)nFrame);
    ALint eState = Miles_State(ptSample);
    // An idle source keeps the offset for playing but would report 0, so it is remembered here for
    // Miles_FrameOffset.
    ptSample->nPendingFrame = eState == AL_PLAYING || eState == AL_PAUSED ? -1 : (int64_t)nFrame;
}

static void Miles_MsPosition(MilesSample* ptSample, int32_t* pnTotal, int32_t* pnCurrent) {
    int32_t nTotal = 0, nCurrent = 0;
    if (ptSample && ptSample->nRate > 0) {
        // Times are those of the data, not of its playback: 44100 frames buffered at 22050 last
        // 2000 ms even when the playback rate has been doubled. Before the first build the
        // playback rate stands in.
        double vRate = ptSample->nBufferRate > 0 ? ptSample->nBufferRate : ptSample->nRate;
        uint32_t nFrames = ptSample->nBytes / (uint32_t)Miles_FrameBytes(ptSample->eFormat);
        // The product is taken in double, as frames times 1000 would overflow 32 bits after about
        // 4.3 million frames.
        nTotal = (int32_t)(nFrames * 1000.0 / vRate);
        nCurrent = (int32_t)(Miles_FrameOffset(ptSample) * 1000.0 / vRate);
    }
    // Either pointer may be null; a null handle reports 0 for both.
    if (pnTotal) *pnTotal = nTotal;
    if (pnCurrent) *pnCurrent = nCurrent;
}

static void Miles_SetMsPosition(MilesSample* ptSample, int32_t nMs) {
    if (!ptSample) return;
    // Must come before the conversion, which needs the rate of the finished buffer.
    if (!Miles_Build(ptSample)) return;
    // 500 ms at 22050 is frame 11025. Negative times count as 0, and a time past the end is held
    // to the last frame by Miles_SetFrameOffset.
    double vFrame = std::max(0, nMs) * (double)ptSample->nBufferRate / 1000.0;
    Miles_SetFrameOffset(ptSample, (uint32_t)vFrame);
}

// Decodes a whole file into the handle: WAVE in place, MP3 into its own buffer.
static bool Miles_TakeFile(MilesSample* ptSample, const void* pxData, size_t nBytes, bool isMp3) {
    WaveInfo tWave{};
    // Data not marked as MP3 is tried as WAVE first and falls through to the MP3 decoder when it
    // does not parse.
    if (!isMp3 && WaveFile_Parse(pxData, nBytes, &tWave)) {
        // Points into the caller's file image, which must therefore outlive the handle's use of
        // it; AIL_open_stream makes its own copy for this reason.
        ptSample->pnData = tWave.pnData;
        ptSample->nBytes = tWave.nDataBytes;
        // Relies on each 16-bit format constant being one above its 8-bit counterpart.
        ptSample->eFormat = (tWave.nChannels == 2 ? DIG_F_STEREO_8 : DIG_F_MONO_8) + (tWave.nBits == 16 ? 1 : 0);
        ptSample->nRate = ptSample->nDataRate = (int32_t)tWave.nRate;
        ptSample->isDirty = true;
        return true;
    }
    DecodedSound tDecoded;
    if (!Mp3File_Decode(pxData, nBytes, &tDecoded)) return false;
    // The swap takes the samples over without a copy. pnData is set only after it, as it must
    // point into the handle's own vector.
    ptSample->anOwned.swap(tDecoded.anSamples);
    ptSample->pnData = (const uint8_t*)ptSample->anOwned.data();
    ptSample->nBytes = (uint32_t)(ptSample->anOwned.size() * 2);
    ptSample->eFormat = tDecoded.nChannels == 2 ? DIG_F_STEREO_16 : DIG_F_MONO_16;
    ptSample->nRate = ptSample->nDataRate = (int32_t)tDecoded.nRate;
    ptSample->isDirty = true;
    return true;
}

static bool Miles_EndsWith(const char* zName, const char* zExtension) {
    size_t nName = strlen(zName), nExt = strlen(zExtension);
    // The length test keeps the pointer from falling before the start of a short name; "theme.MP3"
    // matches ".mp3".
    return nName >= nExt && strcasecmp(zName + nName - nExt, zExtension) == 0;
}

/*
==============================================================================
THE LIBRARY AND THE DRIVER
==============================================================================
*/
char* AIL_set_redist_directory(const char* zDir) {
    // Made on demand, so the directory may be set before AIL_startup.
    if (!miles.pzRedist) miles.pzRedist = new std::string();
    *miles.pzRedist = zDir ? zDir : "";
    // The returned text belongs to the library and holds until the next call or AIL_shutdown.
    return &(*miles.pzRedist)[0];
}

int32_t AIL_startup(void) {
    // A second startup keeps the existing list, so handles already given out stay tracked.
    if (!miles.patLive) miles.patLive = new std::vector<MilesSample*>();
    miles.isStarted = true;
    return 1;
}

void AIL_shutdown(void) {
    // The driver goes first, because closing it walks patLive to free the remaining handles.
    if (miles.ptDriver) AIL_close_digital_driver(miles.ptDriver);
    delete miles.patLive;
    miles.patLive = nullptr;
    delete miles.pzRedist;
    miles.pzRedist = nullptr;
    miles.isStarted = false;
}

HDIGDRIVER AIL_open_digital_driver(uint32_t nRate, int32_t nBits, int32_t nChannels, uint32_t nFlags) {
    (void)nBits;
    (void)nChannels;
    (void)nFlags;
    // Needs AIL_startup, and a second driver is refused while one is open.
    if (!miles.isStarted || miles.ptDriver) return nullptr;
    ALCdevice* ptDevice = alcOpenDevice(nullptr);
    if (!ptDevice) return nullptr;
    // Pairs of attribute and value, ended by 0. The voice counts are requests; Miles_GetVoiceLimit
    // tells what the device granted.
    const ALCint anAttributes[] = {ALC_FREQUENCY, (ALCint)nRate, ALC_MONO_SOURCES, 64, ALC_STEREO_SOURCES, 16, 0};
    ALCcontext* ptContext = alcCreateContext(ptDevice, anAttributes);
    if (!ptContext || !alcMakeContextCurrent(ptContext)) {
        if (ptContext) alcDestroyContext(ptContext);
        alcCloseDevice(ptDevice);
        return nullptr;
    }
    // Distance model and listener are state of the context, so they can be set only once it is
    // current. Full volume holds up to the reference distance, then falls in a straight line to
    // silence at the maximum.
    alDistanceModel(AL_LINEAR_DISTANCE_CLAMPED);
    alListener3f(AL_POSITION, 0.0f, 0.0f, 0.0f);
    alListener3f(AL_VELOCITY, 0.0f, 0.0f, 0.0f);
    // The first three numbers are the facing direction, -z, the last three the up direction, +y.
    // Miles_ApplyPan and AIL_set_3D_position count on this.
    const ALfloat avOrientation[6] = {0.0f, 0.0f, -1.0f, 0.0f, 1.0f, 0.0f};
    alListenerfv(AL_ORIENTATION, avOrientation);
    miles.ptDriver = new MilesDriver{ptDevice, ptContext};
    for (uint32_t i = 0; i < MILES_PROVIDERS; i++) miles.aisProviderOpen[i] = false;
    return miles.ptDriver;
}

void AIL_close_digital_driver(HDIGDRIVER ptDriver) {
    // Null and any driver other than the open one are ignored, so a second close does nothing.
    if (!ptDriver || ptDriver != miles.ptDriver) return;
    // Handles die with their driver.
    while (!miles.patLive->empty()) Miles_FreeHandle(miles.patLive->back());
    // Comes after the handles are freed, as deleting sources and buffers needs the current
    // context; a context must not be current when it is destroyed.
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(ptDriver->ptContext);
    alcCloseDevice(ptDriver->ptDevice);
    delete ptDriver;
    miles.ptDriver = nullptr;
}

int32_t Miles_GetVoiceLimit(void) {
    if (!miles.ptDriver) return 0;
    ALCint nMono = 0;
    alcGetIntegerv(miles.ptDriver->ptDevice, ALC_MONO_SOURCES, 1, &nMono);
    return nMono;
}

/*
==============================================================================
3-D PROVIDERS
==============================================================================
*/
// Providers are numbered from 1, so that 0 means none.
static bool Miles_IsProvider(HPROVIDER nProvider) { return nProvider >= 1 && nProvider <= MILES_PROVIDERS; }

int32_t AIL_enumerate_3D_providers(HPROENUM* pnNext, HPROVIDER* pnProvider, char** pzName) {
    // The caller starts *pnNext at 0 and repeats until 0 comes back: 0 yields provider 1, 1 yields
    // provider 2, and 2 ends the walk.
    if (!pnNext || *pnNext >= MILES_PROVIDERS) return 0;
    if (pnProvider) *pnProvider = *pnNext + 1;
    if (pzName) *pzName = const_cast<char*>(miles_azProviderNames[*pnNext]);
    (*pnNext)++;
    return 1;
}

// Here 0 means success and 1 failure, the reverse of AIL_startup and the enumeration. Samples can
// be allocated only from a provider opened this way.
int32_t AIL_open_3D_provider(HPROVIDER nProvider) {
    if (!miles.ptDriver || !Miles_IsProvider(nProvider)) return 1;
    miles.aisProviderOpen[nProvider - 1] = true;
    return 0;
}

void AIL_close_3D_provider(HPROVIDER nProvider) {
    if (!miles.ptDriver || !Miles_IsProvider(nProvider)) return;
    // Collected first and freed after, because Miles_FreeHandle erases from patLive and would
    // invalidate the loop over it.
    std::vector<MilesSample*> atLeft;
    for (MilesSample* ptSample : *miles.patLive)
        if (ptSample->eKind == MILES_3D && ptSample->nProvider == nProvider) atLeft.push_back(ptSample);
    for (MilesSample* ptSample : atLeft) Miles_FreeHandle(ptSample);
    miles.aisProviderOpen[nProvider - 1] = false;
}

void AIL_set_3D_speaker_type(HPROVIDER nProvider, int32_t nType) {
    // Only remembered for AIL_3D_speaker_type; it changes nothing in OpenAL.
    if (Miles_IsProvider(nProvider)) miles.aeSpeakerType[nProvider - 1] = nType;
}

int32_t AIL_3D_speaker_type(HPROVIDER nProvider) {
    return Miles_IsProvider(nProvider) ? miles.aeSpeakerType[nProvider - 1] : AIL_3D_2_SPEAKER;
}

/*
==============================================================================
2-D SAMPLES
==============================================================================
*/
HSAMPLE AIL_allocate_sample_handle(HDIGDRIVER ptDriver) {
    return ptDriver && ptDriver == miles.ptDriver ? Miles_NewHandle(MILES_2D) : nullptr;
}
void AIL_release_sample_handle(HSAMPLE ptSample) { Miles_FreeHandle(ptSample); }
void AIL_init_sample(HSAMPLE ptSample) {
    if (ptSample) Miles_Reset(ptSample);
}

void AIL_set_sample_address(HSAMPLE ptSample, const void* pxData, uint32_t nBytes) {
    if (!ptSample) return;
    ptSample->anOwned.clear();
    ptSample->pnData = (const uint8_t*)pxData;
    // Null data counts as empty, so the next Miles_Build returns false and nothing plays.
    ptSample->nBytes = pxData ? nBytes : 0;
    // Raw PCM carries no rate of its own; this makes Miles_Build use the playback rate instead of
    // one left from an earlier file.
    ptSample->nDataRate = 0;
    ptSample->isDirty = true;
}

void AIL_set_sample_type(HSAMPLE ptSample, int32_t eFormat, uint32_t nFlags) {
    (void)nFlags;
    // The range test relies on the four format constants being consecutive.
    if (!ptSample || eFormat < DIG_F_MONO_8 || eFormat > DIG_F_STEREO_16) return;
    ptSample->eFormat = eFormat;
    ptSample->isDirty = true;
    // OpenAL does not place stereo buffers in space, so only mono gets a pan position; stereo sits
    // at the listener.
    if (!Miles_IsStereo(eFormat)) Miles_ApplyPan(ptSample);
    else alSource3f(ptSample->nSource, AL_POSITION, 0.0f, 0.0f, 0.0f);
}

int32_t AIL_set_named_sample_file(HSAMPLE ptSample, const char* zName, const void* pxData, uint32_t nBytes,
                                  int32_t nBlock) {
    (void)nBlock;
    if (!ptSample || !zName || !pxData) return 0;
    ptSample->anOwned.clear();
    ptSample->pnData = nullptr;
    ptSample->nBytes = 0;
    // The name only decides whether WAVE is tried at all; any other name can still turn out to be
    // MP3.
    if (!Miles_TakeFile(ptSample, pxData, nBytes, Miles_EndsWith(zName, ".mp3"))) return 0;
    // Called for its side effect on the position: a file may change the handle between mono and
    // stereo.
    AIL_set_sample_type(ptSample, ptSample->eFormat, 0);
    return 1;
}

void AIL_set_sample_playback_rate(HSAMPLE ptSample, int32_t nRate) {
    if (!ptSample || nRate <= 0) return;
    ptSample->nRate = nRate;
    // Takes effect at once on a built handle, even while it plays, without a rebuild.
    Miles_ApplyPitch(ptSample);
}

int32_t AIL_sample_playback_rate(HSAMPLE ptSample) { return ptSample ? ptSample->nRate : 0; }

void AIL_set_sample_volume_pan(HSAMPLE ptSample, float vVolume, float vPan) {
    if (!ptSample) return;
    ptSample->vVolume = vVolume;
    ptSample->vPan = vPan;
    Miles_ApplyGain(ptSample);
    // For stereo the pan is kept and reported back but not heard.
    if (!Miles_IsStereo(ptSample->eFormat)) Miles_ApplyPan(ptSample);
}

void AIL_sample_volume_pan(HSAMPLE ptSample, float* pvVolume, float* pvPan) {
    if (pvVolume) *pvVolume = ptSample ? ptSample->vVolume : 0.0f;
    if (pvPan) *pvPan = ptSample ? ptSample->vPan : 0.5f;
}

void AIL_set_sample_loop_count(HSAMPLE ptSample, int32_t nCount) { Miles_SetLoopCount(ptSample, nCount); }
void AIL_set_sample_ms_position(HSAMPLE ptSample, int32_t nMs) { Miles_SetMsPosition(ptSample, nMs); }
void AIL_sample_ms_position(HSAMPLE ptSample, int32_t* pnTotalMs, int32_t* pnCurrentMs) {
    Miles_MsPosition(ptSample, pnTotalMs, pnCurrentMs);
}
void AIL_start_sample(HSAMPLE ptSample) { Miles_Start(ptSample); }
void AIL_stop_sample(HSAMPLE ptSample) { Miles_Stop(ptSample); }
void AIL_resume_sample(HSAMPLE ptSample) { Miles_Resume(ptSample); }
void AIL_end_sample(HSAMPLE ptSample) {
    // A real stop, unlike AIL_stop_sample: the status becomes SMP_DONE and a resume begins at the
    // start.
    if (ptSample) alSourceStop(ptSample->nSource);
}
uint32_t AIL_sample_status(HSAMPLE ptSample) { return Miles_Status(ptSample); }

/*
==============================================================================
3-D SAMPLES
==============================================================================
*/
H3DSAMPLE AIL_allocate_3D_sample_handle(HPROVIDER nProvider) {
    // The range test must come first, since the provider number minus 1 is the array index.
    if (!Miles_IsProvider(nProvider) || !miles.aisProviderOpen[nProvider - 1]) return nullptr;
    MilesSample* ptSample = Miles_NewHandle(MILES_3D);
    if (ptSample) ptSample->nProvider = nProvider;
    return ptSample;
}

void AIL_release_3D_sample_handle(H3DSAMPLE ptSample) { Miles_FreeHandle(ptSample); }

uint32_t AIL_set_3D_sample_info(H3DSAMPLE ptSample, const AILSOUNDINFO* ptInfo) {
    if (!ptSample || !ptInfo) return 0;
    // Mono only, because OpenAL does not position sounds with more channels.
    if (ptInfo->format != WAVE_FORMAT_PCM || ptInfo->channels != 1 || (ptInfo->bits != 8 && ptInfo->bits != 16))
        return 0;
    // The length must be whole samples: 16-bit data of 4097 bytes is refused. A refused
    // description leaves the handle as it was.
    if (ptInfo->rate == 0 || !ptInfo->data_ptr || ptInfo->data_len % (uint32_t)(ptInfo->bits / 8) != 0) return 0;
    ptSample->anOwned.clear();
    ptSample->pnData = (const uint8_t*)ptInfo->data_ptr;
    ptSample->nBytes = ptInfo->data_len;
    ptSample->eFormat = ptInfo->bits == 8 ? DIG_F_MONO_8 : DIG_F_MONO_16;
    ptSample->nRate = ptSample->nDataRate = (int32_t)ptInfo->rate;
    ptSample->isDirty = true;
    return 1;
}

void AIL_set_3D_sample_offset(H3DSAMPLE ptSample, uint32_t nBytes) {
    // Bytes round down to a whole frame: byte 5 of 16-bit mono is frame 2.
    if (ptSample) Miles_SetFrameOffset(ptSample, nBytes / (uint32_t)Miles_FrameBytes(ptSample->eFormat));
}

uint32_t AIL_3D_sample_offset(H3DSAMPLE ptSample) {
    return ptSample ? Miles_FrameOffset(ptSample) * (uint32_t)Miles_FrameBytes(ptSample->eFormat) : 0;
}

void AIL_set_3D_sample_loop_count(H3DSAMPLE ptSample, uint32_t nCount) {
    // Without the cap, a count above 0x7FFFFFFF would turn negative in the cast and be taken as an
    // endless loop.
    Miles_SetLoopCount(ptSample, (int32_t)std::min<uint32_t>(nCount, 0x7FFFFFFF));
}
int32_t AIL_3D_sample_loop_count(H3DSAMPLE ptSample) { return ptSample ? ptSample->nLoopCount : 0; }

void AIL_set_3D_sample_occlusion(H3DSAMPLE ptSample, float vOcclusion) {
    if (!ptSample) return;
    ptSample->vOcclusion = vOcclusion;
    Miles_ApplyGain(ptSample);
}
float AIL_3D_sample_occlusion(H3DSAMPLE ptSample) { return ptSample ? ptSample->vOcclusion : 0.0f; }

// The maximum comes before the minimum in the parameters, here and in AIL_3D_sample_distances.
void AIL_set_3D_sample_distances(H3DSAMPLE ptSample, float vMax, float vMin) {
    if (!ptSample) return;
    ptSample->vMax = vMax;
    ptSample->vMin = vMin;
    Miles_ApplyDistances(ptSample);
}

void AIL_3D_sample_distances(H3DSAMPLE ptSample, float* pvMax, float* pvMin) {
    if (pvMax) *pvMax = ptSample ? ptSample->vMax : 0.0f;
    if (pvMin) *pvMin = ptSample ? ptSample->vMin : 0.0f;
}

// Left-handed (z forward) in, OpenAL's right-handed (-z forward) out.
void AIL_set_3D_position(H3DSAMPLE ptSample, float x, float y, float z) {
    if (!ptSample) return;
    ptSample->avPosition[0] = x;
    ptSample->avPosition[1] = y;
    ptSample->avPosition[2] = z;
    // Only the value sent is mirrored; the stored one keeps the caller's axes, so AIL_3D_position
    // returns what was set.
    alSource3f(ptSample->nSource, AL_POSITION, x, y, -z);
}

// Reads back a triple of a handle (zeros without one).
static void Miles_GetTriple(const float* pv, float* px, float* py, float* pz) {
    if (px) *px = pv ? pv[0] : 0.0f;
    if (py) *py = pv ? pv[1] : 0.0f;
    if (pz) *pz = pv ? pv[2] : 0.0f;
}

void AIL_3D_position(H3DSAMPLE ptSample, float* px, float* py, float* pz) {
    Miles_GetTriple(ptSample ? ptSample->avPosition : nullptr, px, py, pz);
}

// The direction is scaled to the magnitude (metres per millisecond), as the library's callers
// give a unit or raw direction with its speed.
void AIL_set_3D_velocity(H3DSAMPLE ptSample, float dx, float dy, float dz, float vMagnitude) {
    if (!ptSample) return;
    float vLength = std::sqrt(dx * dx + dy * dy + dz * dz);
    // A zero direction gives no velocity, whatever the magnitude, instead of a division by zero.
    // Direction (3, 0, 4) with magnitude 0.01 has length 5 and scale 0.002, which gives (0.006, 0,
    // 0.008).
    float vScale = vLength > 0.0f ? vMagnitude / vLength : 0.0f;
    ptSample->avVelocity[0] = dx * vScale;
    ptSample->avVelocity[1] = dy * vScale;
    ptSample->avVelocity[2] = dz * vScale;
    // Times 1000 turns metres per millisecond into metres per second, and z is mirrored as for
    // positions: the example above is sent as (6, 0, -8). AIL_3D_velocity still reports the stored
    // per-millisecond values.
    alSource3f(ptSample->nSource, AL_VELOCITY, ptSample->avVelocity[0] * 1000.0f, ptSample->avVelocity[1] * 1000.0f,
               -ptSample->avVelocity[2] * 1000.0f);
}

void AIL_3D_velocity(H3DSAMPLE ptSample, float* pdx, float* pdy, float* pdz) {
    Miles_GetTriple(ptSample ? ptSample->avVelocity : nullptr, pdx, pdy, pdz);
}

void AIL_set_3D_sample_volume(H3DSAMPLE ptSample, float vVolume) {
    if (!ptSample) return;
    ptSample->vVolume = vVolume;
    Miles_ApplyGain(ptSample);
}
float AIL_3D_sample_volume(H3DSAMPLE ptSample) { return ptSample ? ptSample->vVolume : 0.0f; }

void AIL_set_3D_sample_playback_rate(H3DSAMPLE ptSample, int32_t nRate) {
    if (!ptSample || nRate <= 0) return;
    ptSample->nRate = nRate;
    Miles_ApplyPitch(ptSample);
}
int32_t AIL_3D_sample_playback_rate(H3DSAMPLE ptSample) { return ptSample ? ptSample->nRate : 0; }

// A 3-D sample keeps the rate of its description as its buffer rate; the playback rate is pitch.
void AIL_start_3D_sample(H3DSAMPLE ptSample) { Miles_Start(ptSample); }
void AIL_stop_3D_sample(H3DSAMPLE ptSample) { Miles_Stop(ptSample); }
void AIL_resume_3D_sample(H3DSAMPLE ptSample) { Miles_Resume(ptSample); }
void AIL_end_3D_sample(H3DSAMPLE ptSample) {
    if (ptSample) alSourceStop(ptSample->nSource);
}
uint32_t AIL_3D_sample_status(H3DSAMPLE ptSample) { return Miles_Status(ptSample); }

/*
==============================================================================
STREAMS
==============================================================================
*/
// The whole file is decoded at the open: the files are sound effects and music tracks of a few
// minutes, and a decoded buffer plays, pauses and seeks without a feeding thread.
HSTREAM AIL_open_stream(HDIGDRIVER ptDriver, const char* zPath, int32_t nMemory) {
    (void)nMemory;
    if (!ptDriver || ptDriver != miles.ptDriver || !zPath) return nullptr;
    HostFsInfo tInfo{};
    FILE* ptFile = HostFs_OpenRead(zPath, &tInfo);
    if (!ptFile) return nullptr;
    std::vector<uint8_t> anFile((size_t)tInfo.nSize);
    size_t nRead = anFile.empty() ? 0 : fread(anFile.data(), 1, anFile.size(), ptFile);
    fclose(ptFile);
    // A short read refuses the stream. The handle is made only after this, so the failures up to
    // here have no voice to give back.
    if (nRead != anFile.size()) return nullptr;
    MilesSample* ptStream = Miles_NewHandle(MILES_STREAM);
    if (!ptStream) return nullptr;
    // A WAVE file is read in place first; its PCM is then copied so the file buffer can go.
    WaveInfo tWave{};
    if (WaveFile_Parse(anFile.data(), anFile.size(), &tWave)) {
        // Rounded up so that an odd byte count fits: 5 bytes need 3 elements. The vector is plain
        // storage here; 8-bit PCM lies in it byte by byte.
        ptStream->anOwned.resize((tWave.nDataBytes + 1) / 2);
        memcpy(ptStream->anOwned.data(), tWave.pnData, tWave.nDataBytes);
        // Must point to the copy, as anFile is gone when this function returns.
        ptStream->pnData = (const uint8_t*)ptStream->anOwned.data();
        ptStream->nBytes = tWave.nDataBytes;
        ptStream->eFormat = (tWave.nChannels == 2 ? DIG_F_STEREO_8 : DIG_F_MONO_8) + (tWave.nBits == 16 ? 1 : 0);
        ptStream->nRate = ptStream->nDataRate = (int32_t)tWave.nRate;
        ptStream->isDirty = true;
    } else if (!Miles_TakeFile(ptStream, anFile.data(), anFile.size(), true)) {
        // Gives the voice back when the file is neither WAVE nor decodable MP3.
        Miles_FreeHandle(ptStream);
        return nullptr;
    }
    AIL_set_sample_type(ptStream, ptStream->eFormat, 0);
    // Uploads the PCM at the open, so the first start finds its buffer ready.
    Miles_Build(ptStream);
    return ptStream;
}

void AIL_close_stream(HSTREAM ptStream) { Miles_FreeHandle(ptStream); }
void AIL_set_stream_loop_count(HSTREAM ptStream, int32_t nCount) { Miles_SetLoopCount(ptStream, nCount); }
void AIL_set_stream_volume_pan(HSTREAM ptStream, float vVolume, float vPan) {
    AIL_set_sample_volume_pan(ptStream, vVolume, vPan);
}
void AIL_start_stream(HSTREAM ptStream) { Miles_Start(ptStream); }
void AIL_pause_stream(HSTREAM ptStream, int32_t isOn) {
    // Turning the pause off resumes, which also starts a stream that was never started.
    if (isOn) Miles_Stop(ptStream);
    else Miles_Resume(ptStream);
}
int32_t AIL_stream_status(HSTREAM ptStream) { return (int32_t)Miles_Status(ptStream); }
void AIL_set_stream_ms_position(HSTREAM ptStream, int32_t nMs) { Miles_SetMsPosition(ptStream, nMs); }
void AIL_stream_ms_position(HSTREAM ptStream, int32_t* pnTotalMs, int32_t* pnCurrentMs) {
    Miles_MsPosition(ptStream, pnTotalMs, pnCurrentMs);
}

/*
==============================================================================
HELPERS
==============================================================================
*/
int32_t Miles_DecodedLengthMs(const void* pxData, size_t nBytes) {
    WaveInfo tWave{};
    // A WAVE file needs no decoding: bytes over bytes per frame over rate. 176400 bytes of 16-bit
    // stereo at 44100 are 44100 frames, 1000 ms.
    if (WaveFile_Parse(pxData, nBytes, &tWave))
        return (int32_t)((double)tWave.nDataBytes / (tWave.nChannels * tWave.nBits / 8) * 1000.0 / tWave.nRate);
    DecodedSound tDecoded;
    // -1 marks data that is neither kind, as 0 can be the length of an empty sound.
    if (!Mp3File_Decode(pxData, nBytes, &tDecoded)) return -1;
    // An MP3 is decoded whole just to be measured, so this is costly for long tracks. The sample
    // count covers all channels, hence the division: 88200 samples in stereo at 44100 are 1000 ms.
    return (int32_t)((double)tDecoded.anSamples.size() / tDecoded.nChannels * 1000.0 / tDecoded.nRate);
}
