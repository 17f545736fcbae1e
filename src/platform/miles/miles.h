// The sound library calls of the sound device, over OpenAL Soft: one digital driver (44.1 kHz,
// 16 bit, stereo), a list of 3-D providers, 2-D samples with volume and pan, 3-D samples placed
// relative to the listener, streams from files (WAV, MP3) and samples decoded from memory. The
// names are the ones the sound modules call; only what they call is here.
//
// Choices the callers leave open, made once here:
// - The listener stays at the origin looking down its own forward axis; callers give every 3-D
//   position already in the listener's frame, in metres, x right, y up, z forward (a left-handed
//   frame; OpenAL's forward is -z, so z is negated on the way in). Velocities are metres per
//   millisecond (OpenAL gets metres per second, for its speed of sound of 343.3 m/s).
// - Distance: full volume up to the minimum distance, then a straight fall to silence at the
//   maximum distance, silent beyond. A negative minimum counts as 0, and a minimum at or beyond
//   the maximum is moved just below it, so the fall is never a division by zero.
// - Volume is linear (0..1, the source gain). Occlusion (0..1) scales a 3-D sample's volume by
//   (1 - occlusion).
// - Pan is 0 (left) .. 1 (right), 0.5 the centre; a mono sample is placed on the unit circle in
//   front of the listener without distance fall-off; a stereo sample plays its channels as they
//   are and ignores pan. 3-D samples must be mono (a stereo one cannot be placed).
// - Loop counts: 0 repeats without end, n > 0 plays n times; a new handle plays once.
// - Status: SMP_PLAYING while audible, SMP_STOPPED after a stop (resumable), SMP_DONE before the
//   first start and after the end.
// - Without an output device (the driver did not open) nothing here makes a handle.
// Main thread only; OpenAL's mixing thread is its own.
#pragma once

#include <cstddef>
#include <cstdint>

typedef struct MilesDriver* HDIGDRIVER;
typedef struct MilesSample* HSAMPLE;
typedef struct MilesSample* H3DSAMPLE;
typedef struct MilesSample* HSTREAM;
typedef uint32_t HPROVIDER;
typedef uint32_t HPROENUM;

#define HPROENUM_FIRST 0

// Sample status values.
#define SMP_FREE 1
#define SMP_DONE 2
#define SMP_PLAYING 4
#define SMP_STOPPED 8

// 2-D sample data types.
#define DIG_F_MONO_8 0
#define DIG_F_MONO_16 1
#define DIG_F_STEREO_8 2
#define DIG_F_STEREO_16 3

// Format of a 3-D sample description.
#define WAVE_FORMAT_PCM 1

// Speaker types of a 3-D provider (stored and read back; the output is always stereo).
#define AIL_3D_2_SPEAKER 0
#define AIL_3D_HEADPHONE 1
#define AIL_3D_SURROUND 2
#define AIL_3D_4_SPEAKER 3

// What a 3-D sample is given to play: PCM data in memory (8-bit data unsigned, 16-bit signed
// little-endian). data_len is in bytes.
struct AILSOUNDINFO {
    int32_t format;
    const void* data_ptr;
    uint32_t data_len;
    uint32_t rate;
    int32_t bits;
    int32_t channels;
    uint32_t samples;
    uint32_t block_size;
    const void* initial_ptr;
};

// ---- the library and the driver ----------------------------------------------------------------
// Remembers the folder of the library's add-on files (there are none here).
char* AIL_set_redist_directory(const char* zDir);
int32_t AIL_startup(void);
void AIL_shutdown(void);
// Opens the output device; null when there is none. One driver at a time.
HDIGDRIVER AIL_open_digital_driver(uint32_t nRate, int32_t nBits, int32_t nChannels, uint32_t nFlags);
void AIL_close_digital_driver(HDIGDRIVER ptDriver);

// ---- 3-D providers -----------------------------------------------------------------------------
// Steps through the providers: fills *pnProvider and *pzName and returns 1, 0 after the last.
int32_t AIL_enumerate_3D_providers(HPROENUM* pnNext, HPROVIDER* pnProvider, char** pzName);
// 0 when the provider opened. Opening one closes no other.
int32_t AIL_open_3D_provider(HPROVIDER nProvider);
// Closes a provider; 3-D handles still open on it are ended and freed (callers move theirs first).
void AIL_close_3D_provider(HPROVIDER nProvider);
void AIL_set_3D_speaker_type(HPROVIDER nProvider, int32_t nType);
int32_t AIL_3D_speaker_type(HPROVIDER nProvider);

// ---- 2-D samples -------------------------------------------------------------------------------
HSAMPLE AIL_allocate_sample_handle(HDIGDRIVER ptDriver);
void AIL_release_sample_handle(HSAMPLE ptSample);
// Back to the state of a new handle: no data, mono 16 bit at 22050 Hz, volume 1, pan 0.5, once.
void AIL_init_sample(HSAMPLE ptSample);
// The data is used in place until the handle is released or given other data.
void AIL_set_sample_address(HSAMPLE ptSample, const void* pxData, uint32_t nBytes);
void AIL_set_sample_type(HSAMPLE ptSample, int32_t eFormat, uint32_t nFlags);
// A whole file in memory, decoded by the name's extension (".wav", ".mp3"); 0 when it is not one.
int32_t AIL_set_named_sample_file(HSAMPLE ptSample, const char* zName, const void* pxData, uint32_t nBytes,
                                  int32_t nBlock);
void AIL_set_sample_playback_rate(HSAMPLE ptSample, int32_t nRate);
int32_t AIL_sample_playback_rate(HSAMPLE ptSample);
void AIL_set_sample_volume_pan(HSAMPLE ptSample, float vVolume, float vPan);
void AIL_sample_volume_pan(HSAMPLE ptSample, float* pvVolume, float* pvPan);
void AIL_set_sample_loop_count(HSAMPLE ptSample, int32_t nCount);
void AIL_set_sample_ms_position(HSAMPLE ptSample, int32_t nMs);
void AIL_sample_ms_position(HSAMPLE ptSample, int32_t* pnTotalMs, int32_t* pnCurrentMs);
void AIL_start_sample(HSAMPLE ptSample);  // from the beginning
void AIL_stop_sample(HSAMPLE ptSample);   // keeps the position
void AIL_resume_sample(HSAMPLE ptSample); // from the position
void AIL_end_sample(HSAMPLE ptSample);
uint32_t AIL_sample_status(HSAMPLE ptSample);

// ---- 3-D samples -------------------------------------------------------------------------------
// A handle on an open provider; null when it is not open.
H3DSAMPLE AIL_allocate_3D_sample_handle(HPROVIDER nProvider);
void AIL_release_3D_sample_handle(H3DSAMPLE ptSample);
// 0 when the description is refused (not PCM, not mono, not 8 or 16 bit, no rate, a length that
// is not whole frames).
uint32_t AIL_set_3D_sample_info(H3DSAMPLE ptSample, const AILSOUNDINFO* ptInfo);
void AIL_set_3D_sample_offset(H3DSAMPLE ptSample, uint32_t nBytes);
uint32_t AIL_3D_sample_offset(H3DSAMPLE ptSample);
void AIL_set_3D_sample_loop_count(H3DSAMPLE ptSample, uint32_t nCount);
int32_t AIL_3D_sample_loop_count(H3DSAMPLE ptSample);
void AIL_set_3D_sample_occlusion(H3DSAMPLE ptSample, float vOcclusion);
float AIL_3D_sample_occlusion(H3DSAMPLE ptSample);
void AIL_set_3D_sample_distances(H3DSAMPLE ptSample, float vMax, float vMin);
void AIL_3D_sample_distances(H3DSAMPLE ptSample, float* pvMax, float* pvMin);
void AIL_set_3D_position(H3DSAMPLE ptSample, float x, float y, float z);
void AIL_3D_position(H3DSAMPLE ptSample, float* px, float* py, float* pz);
void AIL_set_3D_velocity(H3DSAMPLE ptSample, float dx, float dy, float dz, float vMagnitude);
void AIL_3D_velocity(H3DSAMPLE ptSample, float* pdx, float* pdy, float* pdz);
void AIL_set_3D_sample_volume(H3DSAMPLE ptSample, float vVolume);
float AIL_3D_sample_volume(H3DSAMPLE ptSample);
void AIL_set_3D_sample_playback_rate(H3DSAMPLE ptSample, int32_t nRate);
int32_t AIL_3D_sample_playback_rate(H3DSAMPLE ptSample);
void AIL_start_3D_sample(H3DSAMPLE ptSample);
void AIL_stop_3D_sample(H3DSAMPLE ptSample);
void AIL_resume_3D_sample(H3DSAMPLE ptSample);
void AIL_end_3D_sample(H3DSAMPLE ptSample);
uint32_t AIL_3D_sample_status(H3DSAMPLE ptSample);

// ---- streams -----------------------------------------------------------------------------------
// A stream of a WAV or MP3 file (host path, any letter case); null when it does not open or
// decode. The stream is prepared stopped at its beginning, playing once.
HSTREAM AIL_open_stream(HDIGDRIVER ptDriver, const char* zPath, int32_t nMemory);
void AIL_close_stream(HSTREAM ptStream);
void AIL_set_stream_loop_count(HSTREAM ptStream, int32_t nCount);
void AIL_set_stream_volume_pan(HSTREAM ptStream, float vVolume, float vPan);
void AIL_start_stream(HSTREAM ptStream);
// 1 pauses, 0 resumes.
void AIL_pause_stream(HSTREAM ptStream, int32_t isOn);
int32_t AIL_stream_status(HSTREAM ptStream);
void AIL_set_stream_ms_position(HSTREAM ptStream, int32_t nMs);
void AIL_stream_ms_position(HSTREAM ptStream, int32_t* pnTotalMs, int32_t* pnCurrentMs);

// ---- our own helpers ---------------------------------------------------------------------------
// How many sources the layer can play at once (at least 32 once the driver is open).
int32_t Miles_GetVoiceLimit(void);
// The length in milliseconds of a WAV or MP3 file in memory, by decoding it; -1 when it is
// neither.
int32_t Miles_DecodedLengthMs(const void* pxData, size_t nBytes);
