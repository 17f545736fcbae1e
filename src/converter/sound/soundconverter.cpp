// WAVE files into sound files and lip-sync curves. WAVE data comes from outside: every chunk size,
// channel count and rate is checked before a sample is read. Files made for a resource file live
// in the converter's temporary folder under names no other file has, so that removing them after
// EndResource can never destroy a file of the user's.
#include "converter/sound/soundconverter.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/bytes.h"
#include "base/error.h"
#include "base/file.h"
#include "base/list.h"
#include "base/mem.h"
#include "base/pattern.h"
#include "converter/resource/makeresource.h"
#include "converter/zarvelapi.h"
#include "converter/zvargs.h"
#include "converter/zvfile.h"
#include "converter/zvreport.h"
#include "platform/process/process.h"
#include "script/script.h"

// The first four bytes of every sound file made from WAVE data. An MP3 source is copied as it is
// and gets neither these bytes nor a header.
#define SOUNDCONVERTER_MAGIC "RGSF"
#define SOUNDCONVERTER_MP3_WILDCARD "*.mp3"
// The alignment of a sound's data in a resource file.
#define SOUNDCONVERTER_RESOURCE_ALIGNMENT 4
// Both error texts are handed to zvError as the format with the short file name as the one
// argument, so each must keep exactly one %s.
#define SOUNDCONVERTER_BITS_ERROR "Only 16 bits per sample supported, couldn't convert %s"
#define SOUNDCONVERTER_LIPSYNC_BITS_ERROR "Only 16 bit sounds supported -- file %s could not be parsed"

// The method used when a conversion command gets no third argument. The option
// DefaultSoundConvertMethod writes here directly, and SoundConverter_RegisterCommands sets it back
// to this value.
int32 SoundConverter_nDefaultSoundConvertMethod = SOUNDPACKMETHOD_RAW_RESIDENT;

// A file made for the resource being defined, removed at the next EndResource.
struct SoundConverterTempFile {
    // Must stay the first member: SoundConverter_RemoveTempFiles casts the Node pointer taken from
    // the list straight to the whole record.
    Node tNode;
    char zPath[ZVFILE_PATH_SIZE];
};

// Owns its records: SoundConverter_AddTempFile allocates them and SoundConverter_RemoveTempFiles
// frees them. SoundConverter_RegisterCommands must have initialised the list before either runs.
static List SoundConverter_tTempFileList;
static uint32 SoundConverter_nTempCount;

/*
==============================================================================
WAVE FILES
==============================================================================
*/

static int32 SoundConverter_Sample(const uint8* pn) { return (int16)Bytes_Get16(pn); }

// Walks the RIFF chunks until a format and a data chunk have been seen, in either order, and
// returns a pointer into pxData, so the caller must keep that buffer for as long as it reads
// samples. Null means no usable WAVE; the header may then be partly filled. Sample size, channel
// count and rate are passed on as found and judged by SoundConverter_CheckWave.
const uint8* SoundConverter_ReadWave(SoundConverterHeader* ptHeader, const void* pxData, int32 nSize,
                                     uint32* pnDataBytes) {
    const uint8* pnData = (const uint8*)pxData;
    memset(ptHeader, 0, sizeof(*ptHeader));
    *pnDataBytes = 0;
    // The size test comes before the comparisons, which read the first 12 bytes; it also turns
    // away a negative size.
    if (!pnData || nSize < 12 || memcmp(pnData, "RIFF", 4) != 0 || memcmp(pnData + 8, "WAVE", 4) != 0) return nullptr;
    const uint8* pnSamples = nullptr;
    bool isFormat = false;
    uint64 nEnd = (uint64)nSize;
    // Offsets and sizes are 64 bits wide, so adding a chunk size near 4 GB cannot wrap around and
    // pass the bounds test.
    uint64 o = 12;
    // At least the 8 bytes of a chunk's id and size must remain. The walk stops once both chunks
    // are known, so what follows them is never looked at.
    while (o + 8 <= nEnd && !(isFormat && pnSamples)) {
        const uint8* pnChunk = pnData + o;
        uint64 nChunkSize = Bytes_Get32(pnChunk + 4);
        // A chunk that claims more than the file holds is damage, not a recording to guess at.
        if (nChunkSize > nEnd - o - 8) return nullptr;
        if (memcmp(pnChunk, "fmt ", 4) == 0) {
            // The fields read below reach up to byte 16 of the chunk's body, so a shorter one
            // would be read past its end.
            if (nChunkSize < 16) return nullptr;
            ptHeader->nChannels = Bytes_Get16(pnChunk + 8 + 2);
            ptHeader->nSampleRate = Bytes_Get32(pnChunk + 8 + 4);
            ptHeader->nBitsPerSample = Bytes_Get16(pnChunk + 8 + 14);
            isFormat = true;
        } else if (memcmp(pnChunk, "data", 4) == 0) {
            pnSamples = pnChunk + 8;
            *pnDataBytes = (uint32)nChunkSize;
        }
        // RIFF pads a chunk of odd size with one byte that its size does not count: a body of 5
        // bytes moves the offset by 8 + 5 + 1 = 14.
        o += 8 + nChunkSize + (nChunkSize & 1);
    }
    if (!isFormat || !pnSamples) return nullptr;
    // A frame is one sample for each channel. Stereo at 16 bits gives 4 bytes, so 10 data bytes
    // make 2 frames and the last 2 bytes are dropped. No channels, or fewer than 8 bits, give a
    // frame of 0 bytes, which must not become a divisor.
    uint32 nFrameBytes = (uint32)ptHeader->nChannels * (ptHeader->nBitsPerSample / 8);
    ptHeader->nFrames = nFrameBytes ? *pnDataBytes / nFrameBytes : 0;
    return pnSamples;
}

// Checks what the converter needs of a WAVE file beyond its chunks; false after the error.
static bool SoundConverter_CheckFormat(const SoundConverterHeader* ptHeader, const char* zName) {
    if (ptHeader->nChannels == 0) {
        zvError("File %s has no channels", zName);
        return false;
    }
    // SoundConverter_MakeLipsync divides by the rate.
    if (ptHeader->nSampleRate == 0) {
        zvError("File %s has a sample rate of 0", zName);
        return false;
    }
    return true;
}

/*
==============================================================================
IMA ADPCM
==============================================================================
*/

static const int32 SoundConverter_anStep[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

// How far the step index moves after each code. The sign bit has no influence, so the second half
// repeats the first: a small difference lowers the index by 1, a large one raises it by 2 to 8,
// and the step size follows the signal.
static const int32 SoundConverter_anIndex[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

// One sample into one 4-bit code; the state follows what a decoder will reconstruct.
static inline uint8 SoundConverter_EncodeSample(SoundConverterAdpcmState* ptState, int32 nSample) {
    // The index must be within 0 to 88 here; the clamp at the end keeps it so for the next sample.
    // Example from a zeroed state with sample 10: the step is 7 and the difference 10, so bit 4
    // leaves 3, the halved step 3 sets bit 2 and leaves 0, and the code is 6. The prediction
    // becomes 7 + 3 = 10 and the index 6, for a next step of 13.
    int32 nStep = SoundConverter_anStep[ptState->nIndex];
    int32 nDiff = nSample - ptState->nPredicted;
    uint8 nCode = 0;
    if (nDiff < 0) {
        nCode = 8;
        nDiff = -nDiff;
    }
    // The change a decoder will apply is summed up beside the code, from the same truncated
    // shifts. An eighth of the step is part of it even when no magnitude bit is set.
    int32 nDelta = nStep >> 3;
    if (nDiff >= nStep) {
        nCode |= 4;
        nDiff -= nStep;
        nDelta += nStep;
    }
    nStep >>= 1;
    if (nDiff >= nStep) {
        nCode |= 2;
        nDiff -= nStep;
        nDelta += nStep;
    }
    nStep >>= 1;
    if (nDiff >= nStep) {
        nCode |= 1;
        nDelta += nStep;
    }
    // The next difference is taken from this rebuilt value and not from the true sample, so
    // rounding errors are corrected by later codes instead of adding up.
    int32 nPredicted = ptState->nPredicted + ((nCode & 8) ? -nDelta : nDelta);
    ptState->nPredicted = nPredicted < -32768 ? -32768 : nPredicted > 32767 ? 32767 : nPredicted;
    int32 nIndex = ptState->nIndex + SoundConverter_anIndex[nCode];
    ptState->nIndex = nIndex < 0 ? 0 : nIndex > 88 ? 88 : nIndex;
    return nCode;
}

// Packs interleaved 16-bit samples into 4-bit codes, two to a byte. atState needs one entry per
// channel, is advanced in place and is not reset here, so the caller chooses the starting state.
// pnOut needs half of nFrames * nChannels bytes, rounded up.
void SoundConverter_EncodeAdpcm(const uint8* pnSamples, uint8* pnOut, uint32 nFrames, int32 nChannels,
                                SoundConverterAdpcmState* atState) {
    uint64 nTotal = (uint64)nFrames * (uint64)nChannels;
    int32 nChannel = 0;
    for (uint64 i = 0; i < nTotal; i++) {
        uint8 nCode = SoundConverter_EncodeSample(&atState[nChannel], SoundConverter_Sample(pnSamples + 2 * i));
        // The samples alternate between channels, and each channel must be predicted from its own
        // past only.
        if (++nChannel == nChannels) nChannel = 0;
        // The earlier code goes into the high half of the byte; in stereo that is the first
        // channel. The plain assignment also clears the low half, which stays 0 when the number of
        // samples is odd.
        if ((i & 1) == 0) {
            pnOut[i >> 1] = (uint8)(nCode << 4);
        } else {
            pnOut[i >> 1] |= nCode;
        }
    }
}

/*
==============================================================================
CONVERSION
==============================================================================
*/

// Writes nSize bytes as zDestination through a temporary file; zError (with the destination's
// name) when it cannot be written.
static void SoundConverter_WriteTarget(const char* zDestination, const void* pxData, size_t nSize, const char* zError) {
    // ZvFile_CloseTarget runs even when opening or writing failed and is told the outcome, so one
    // test covers failures in all three steps. With no bytes to write, the write is skipped and
    // counts as done.
    ZvTarget tTarget;
    int isOk = ZvFile_OpenTarget(&tTarget, zDestination) != nullptr;
    isOk = isOk && (nSize == 0 || File_Write(tTarget.ptFile, pxData, (int32)nSize) == 1);
    if (!ZvFile_CloseTarget(&tTarget, isOk)) zvError(zError, Zarvel_ShortName(zDestination));
}

// Fills the first 20 bytes: the magic at 0, four 16-bit fields from 4 (pack method, bits per
// sample, channels, a zero) and two 32-bit fields from 12 (sample rate, frames). The constant 16
// holds because SoundConverter_CheckWave lets no other sample size through.
static void SoundConverter_PutHeader(uint8* pnOut, const SoundConverterHeader* ptHeader) {
    memcpy(pnOut, SOUNDCONVERTER_MAGIC, 4);
    const uint16 anHalf[4] = {ptHeader->nPackMethod, 16, ptHeader->nChannels, 0};
    for (int i = 0; i < 4; i++) Bytes_Put16(pnOut + 4 + 2 * i, anHalf[i]);
    const uint32 anWord[2] = {ptHeader->nSampleRate, ptHeader->nFrames};
    for (int i = 0; i < 2; i++) Bytes_Put32(pnOut + 12 + 4 * i, anWord[i]);
}

// Writes the sound file of a checked WAVE source.
static void SoundConverter_WriteSound(const char* zDestination, SoundConverterHeader* ptHeader, const uint8* pnSamples,
                                      int32 nMethod) {
    // Must be set before SoundConverter_PutHeader copies it into the output.
    ptHeader->nPackMethod = (uint16)nMethod;
    size_t nSamples = (size_t)ptHeader->nFrames * ptHeader->nChannels;
    std::vector<uint8> tOut(SOUNDCONVERTER_HEADER_SIZE, 0);
    SoundConverter_PutHeader(tOut.data(), ptHeader);
    if (nMethod == SOUNDPACKMETHOD_RAW || nMethod == SOUNDPACKMETHOD_RAW_RESIDENT) {
        tOut.insert(tOut.end(), pnSamples, pnSamples + nSamples * 2);
    } else if (nMethod == SOUNDPACKMETHOD_ADPCM || nMethod == SOUNDPACKMETHOD_ADPCM_RESIDENT) {
        // The added byte makes room for the half-filled one at an odd frame count: 3 mono frames
        // are 3 codes and need 1 + 1 = 2 bytes. At an even count it remains as a trailing zero.
        tOut.resize(SOUNDCONVERTER_HEADER_SIZE + (size_t)(ptHeader->nFrames / 2) * ptHeader->nChannels + 1, 0);
        // Room for two channels only; SoundConverter_ConvertFile refuses more before it calls this
        // function.
        SoundConverterAdpcmState atState[2] = {{0, 0}, {0, 0}};
        SoundConverter_EncodeAdpcm(pnSamples, tOut.data() + SOUNDCONVERTER_HEADER_SIZE, ptHeader->nFrames,
                                   ptHeader->nChannels, atState);
    } else {
        // The file keeps its header alone, as the pack method in it tells.
        zvError("Unsupported sound pack method");
    }
    SoundConverter_WriteTarget(zDestination, tOut.data(), tOut.size(), "Unable to open file %s for writing");
}

// The samples of loaded WAVE data of 16 bits, checked; null after the error (zBitsError with the
// name for other sample sizes).
static const uint8* SoundConverter_CheckWave(SoundConverterHeader* ptHeader, const void* pxData, int32 nSize,
                                             const char* zName, const char* zBitsError) {
    uint32 nDataBytes = 0;
    const uint8* pnSamples = SoundConverter_ReadWave(ptHeader, pxData, nSize, &nDataBytes);
    if (!pnSamples) {
        zvError("File %s is not a valid wave file", zName);
        return nullptr;
    }
    if (ptHeader->nBitsPerSample != 16) {
        zvError(zBitsError, zName);
        return nullptr;
    }
    return SoundConverter_CheckFormat(ptHeader, zName) ? pnSamples : nullptr;
}

// Converts one file and reports failures through zvError alone. A source that matches the MP3
// wildcard is copied byte for byte, whatever nMethod says; anything else must be 16-bit WAVE data
// with one or two channels.
void SoundConverter_ConvertFile(const char* zSource, const char* zDestination, int32 nMethod) {
    const char* zName = Zarvel_ShortName(zSource);
    int32 nSize = 0;
    void* pxData = File_Load(zSource, &nSize);
    if (!pxData) {
        zvError("Couldn't open wave file %s", zName);
        return;
    }
    SoundConverterHeader tHeader;
    if (Pattern_MatchWildcard(nullptr, nullptr, SOUNDCONVERTER_MP3_WILDCARD, zSource, 1)) {
        SoundConverter_WriteTarget(zDestination, pxData, (size_t)nSize, "Unable to open file %s for writing");
    } else if (const uint8* pnSamples =
                   SoundConverter_CheckWave(&tHeader, pxData, nSize, zName, SOUNDCONVERTER_BITS_ERROR)) {
        if (tHeader.nChannels > 2) {
            zvError("Cannot convert sound with more than 2 (stero) channels (%s)", zName);
        } else {
            SoundConverter_WriteSound(zDestination, &tHeader, pnSamples, nMethod);
        }
    }
    // Freed only here, after the writing, because pnSamples points into this buffer.
    File_Free(pxData);
}

/*
==============================================================================
LIP-SYNC
==============================================================================
*/

// The mean loudness over a window ending at each 30th of a second; what a speaking face opens its
// mouth to. The sum slides over the samples once, whatever the window's length.
static void SoundConverter_LipsyncValues(const uint8* pnSamples, uint64 nTotal, int64 nWindow, uint32 nValues,
                                         std::vector<float>* ptValues) {
    // Needs nValues of at least 2, for the division by nValues - 1, and nWindow of at least 1, or
    // the step at p == nTotal would subtract a sample past the end. The caller checks both.
    ptValues->assign(nValues, 0.0f);
    int64 nSum = 0;
    uint32 k = 0;
    // p runs one past the last sample because the final value is due at nTotal itself. With 1000
    // samples and 5 values, they are taken at p = 0, 250, 500, 750 and 1000.
    for (uint64 p = 0; p <= nTotal && k < nValues; p++) {
        if (p < nTotal) nSum += std::abs(SoundConverter_Sample(pnSamples + 2 * p));
        // Drops the sample that has just left the window. Until p reaches nWindow nothing is
        // dropped, yet the sum is still divided by the full window, so the curve rises gradually
        // from the start.
        if ((int64)p >= nWindow) nSum -= std::abs(SoundConverter_Sample(pnSamples + 2 * (p - (uint64)nWindow)));
        // A loop and not a single test, because with fewer samples than values several values fall
        // on the same p.
        while (k < nValues && (uint64)k * nTotal / (nValues - 1) == p)
            (*ptValues)[k++] = (float)((double)nSum / (double)nWindow);
    }
}

// Writes a bare array of 32-bit floats from 0 to 1, with no header. Channels are not separated:
// the window is counted in interleaved samples, so 0.5 seconds of stereo at 22050 Hz is a window
// of 22050. vThreshold is expected to be at least 0 and below 1, as the command checks.
void SoundConverter_MakeLipsync(const char* zSource, const char* zDestination, double vWindow, double vThreshold) {
    const char* zName = Zarvel_ShortName(zSource);
    int32 nSize = 0;
    void* pxData = File_Load(zSource, &nSize);
    if (!pxData) {
        zvError("Couldn't read file %s", zName);
        return;
    }
    SoundConverterHeader tHeader;
    const uint8* pnSamples = SoundConverter_CheckWave(&tHeader, pxData, nSize, zName, SOUNDCONVERTER_LIPSYNC_BITS_ERROR);
    if (pnSamples) {
        uint64 nValues = (uint64)tHeader.nFrames * SOUNDCONVERTER_LIPSYNC_RATE / tHeader.nSampleRate;
        uint64 nTotal = (uint64)tHeader.nFrames * tHeader.nChannels;
        double vSamples = (double)tHeader.nSampleRate * tHeader.nChannels * vWindow;
        // The values are taken at k * T / (N - 1) and divided by the window: both must exist.
        if (nValues < 2) {
            zvError("Sound %s is too short for a lipsync", zName);
        } else if (!(vSamples >= 1.0)) {
            // Written as a negated comparison so that a window that is not a number is refused
            // too.
            zvError("Lipsync window %g is too short for %s", vWindow, zName);
        } else {
            // The cap keeps the conversion to an integer defined for huge or infinite windows. A
            // window longer than the sound merely means that no sample ever leaves the sum.
            int64 nWindow = vSamples >= 1e15 ? (int64)1e15 : (int64)vSamples;
            std::vector<float> tValues;
            SoundConverter_LipsyncValues(pnSamples, nTotal, nWindow, (uint32)nValues, &tValues);
            float vMax = 0.0f;
            for (float v : tValues) vMax = v > vMax ? v : vMax;
            // The threshold is a share of the loudest value. With a maximum of 1000 and a
            // threshold of 0.2 the level is 200, so 600 becomes (600 - 200) / 800 = 0.5 and
            // anything below 200 becomes 0.
            float vLevel = (float)vThreshold * vMax;
            // In a silent sound maximum and level are both 0; the factor of 0 then gives a flat
            // curve instead of a division by zero.
            float vFactor = vMax - vLevel > 0.0f ? 1.0f / (vMax - vLevel) : 0.0f;
            std::vector<uint8> tOut(tValues.size() * 4);
            for (size_t i = 0; i < tValues.size(); i++) {
                float v = tValues[i] >= vLevel ? (tValues[i] - vLevel) * vFactor : 0.0f;
                Bytes_PutF32(&tOut[i * 4], v);
            }
            SoundConverter_WriteTarget(zDestination, tOut.data(), tOut.size(), "Couldn't write file %s");
        }
    }
    File_Free(pxData);
}

/*
==============================================================================
TEMPORARY FILES
==============================================================================
*/

// A name in the temporary folder that no file has: the process id and a count keep two runs
// and two sounds apart, and a name that exists all the same is passed over.
static void SoundConverter_MakeTempName(char* zOut, const char* zSuffix) {
    do {
        // Each round writes the bare name afresh before the folder is put to it, and raises the
        // count, so a name already taken is not tried again. zOut must hold ZVFILE_PATH_SIZE
        // bytes.
        snprintf(zOut, ZVFILE_PATH_SIZE, "sound%d_%u%s", Process_GetId(), ++SoundConverter_nTempCount, zSuffix);
        ZvFile_MakeTempPath(zOut);
    } while (File_Exists(zOut));
}

// Keeps its own copy of the path, since the callers pass a local buffer.
static void SoundConverter_AddTempFile(const char* zPath) {
    SoundConverterTempFile* ptFile = (SoundConverterTempFile*)MEM_ALLOC(sizeof(SoundConverterTempFile), 4);
    memset(ptFile, 0, sizeof(*ptFile));
    snprintf(ptFile->zPath, sizeof(ptFile->zPath), "%s", zPath);
    List_AddTail(&SoundConverter_tTempFileList, &ptFile->tNode);
}

// Empties the list as it goes, so it can run after each EndResource and once more at exit. The
// path lies inside the record, so the file is removed before the record is freed.
static void SoundConverter_RemoveTempFiles(void) {
    while (Node* ptNode = List_RemoveHead(&SoundConverter_tTempFileList)) {
        File_Remove(((SoundConverterTempFile*)ptNode)->zPath);
        Mem_Free(ptNode);
    }
}

// Runs as an EndResource callback, when the pack has been written and the temporary files are no
// longer needed.
static void SoundConverter_DeleteTempFiles(void*) {
    zvMessage(ZARVEL_LEVEL_DUMP, "Deleting temporary sound files.\n");
    SoundConverter_RemoveTempFiles();
}

/*
==============================================================================
COMMANDS
==============================================================================
*/

// Source (input-path rule), second name and method of a conversion command; false after the
// argument error.
static bool SoundConverter_GetArgs(ScriptArgList* ptArgList, char* zSource, char* zSecond, int32* pnMethod) {
    if (!Zarvel_GetNameArg(ptArgList, 0, zSource, ZARVEL_NAME_SIZE) ||
        !Zarvel_GetNameArg(ptArgList, 1, zSecond, ZARVEL_NAME_SIZE)) {
        // Both conversion commands answer alike.
        zvError("Error in arguments to ConvertSoundFile() function.");
        // zSecond and *pnMethod may be unset at this point, so callers must use the results only
        // after true.
        return false;
    }
    *pnMethod = Script_IsArgumentValid(ptArgList, 2) ? Script_GetIntArg(ptArgList, 2)
                                                     : SoundConverter_nDefaultSoundConvertMethod;
    // Only the source gets the input-path rule; the second name may be a destination file or an
    // entry name, and is left to the caller.
    ZvFile_MakeInputPath(zSource);
    zvMessage(ZARVEL_LEVEL_UPTODATE, "Converting file : %s\n", zSource);
    return true;
}

// The script gets 0 whether or not the conversion worked; errors are reported through zvError.
static ScriptValue* SoundConverter_ConvertSoundFileCommand(ScriptValue* ptResult, void*, ScriptArgList* ptArgList) {
    char zSource[ZARVEL_NAME_SIZE], zDestination[ZARVEL_NAME_SIZE];
    int32 nMethod;
    if (SoundConverter_GetArgs(ptArgList, zSource, zDestination, &nMethod))
        SoundConverter_ConvertFile(zSource, zDestination, nMethod);
    return ScriptValue_SetInt(ptResult, 0);
}

static ScriptValue* SoundConverter_ConvertSoundFileToResourceCommand(ScriptValue* ptResult, void*,
                                                                     ScriptArgList* ptArgList) {
    char zSource[ZARVEL_NAME_SIZE], zName[ZARVEL_NAME_SIZE], zTemp[ZVFILE_PATH_SIZE];
    int32 nMethod;
    if (SoundConverter_GetArgs(ptArgList, zSource, zName, &nMethod)) {
        SoundConverter_MakeTempName(zTemp, ".tmp");
        SoundConverter_ConvertFile(zSource, zTemp, nMethod);
        // The pack is written at EndResource, so the temporary file has to outlive this command.
        // It is listed for removal instead of being deleted here, even if the conversion or this
        // call failed.
        MakeResource_AddFile(zTemp, zName, SOUNDCONVERTER_RESOURCE_ALIGNMENT);
        SoundConverter_AddTempFile(zTemp);
    }
    return ScriptValue_SetInt(ptResult, 0);
}

static ScriptValue* SoundConverter_ConvertSoundFileToLipsyncResourceCommand(ScriptValue* ptResult, void*,
                                                                            ScriptArgList* ptArgList) {
    char zSource[ZARVEL_NAME_SIZE], zName[ZARVEL_NAME_SIZE], zTemp[ZVFILE_PATH_SIZE];
    double vWindow = Script_GetFloatArg(ptArgList, 2);
    double vThreshold = Script_GetFloatArg(ptArgList, 3);
    // Tested before any file is made; the negated form refuses a value that is not a number as
    // well. A threshold of 1 would put the level at the maximum itself and flatten the whole curve
    // to 0.
    if (!(vThreshold >= 0.0 && vThreshold < 1.0)) {
        zvError("Threshold for lipsync must be in the interval [0,1>");
        return ScriptValue_SetInt(ptResult, 0);
    }
    Zarvel_GetNameArg(ptArgList, 0, zSource, sizeof(zSource));
    Zarvel_GetNameArg(ptArgList, 1, zName, sizeof(zName));
    ZvFile_MakeInputPath(zSource);
    SoundConverter_MakeTempName(zTemp, "_syn.tmp");
    zvMessage(ZARVEL_LEVEL_UPTODATE, "Converting file : %s\n", zSource);
    SoundConverter_MakeLipsync(zSource, zTemp, vWindow, vThreshold);
    MakeResource_AddFile(zTemp, zName, SOUNDCONVERTER_RESOURCE_ALIGNMENT);
    SoundConverter_AddTempFile(zTemp);
    return ScriptValue_SetInt(ptResult, 0);
}

/*
==============================================================================
REGISTRATION
==============================================================================
*/

static const char* const SoundConverter_azMethod[] = {"SOUNDPACKMETHOD_RAW", "SOUNDPACKMETHOD_RAW_RESIDENT",
                                                      "SOUNDPACKMETHOD_ADPCM", "SOUNDPACKMETHOD_ADPCM_RESIDENT"};
// Registration picks these names by position and SoundConverter_Exit unregisters the whole array,
// so a new command needs an entry here as well as its own registration call.
static const char* const SoundConverter_azCommand[] = {"ConvertSoundFile", "ConvertSoundFileToResource",
                                                       "ConvertSoundFileToLipsyncResource"};

void SoundConverter_RegisterCommands(void) {
    SoundConverter_nDefaultSoundConvertMethod = SOUNDPACKMETHOD_RAW_RESIDENT;
    SoundConverter_nTempCount = 0;
    // Comes before the callback is added, which walks this list.
    List_Init(&SoundConverter_tTempFileList);
    Script_RegisterFunction(SoundConverter_azCommand[0], SoundConverter_ConvertSoundFileCommand, nullptr, -1);
    Script_RegisterFunction(SoundConverter_azCommand[1], SoundConverter_ConvertSoundFileToResourceCommand, nullptr,
                            -1);
    Script_RegisterFunction(SoundConverter_azCommand[2], SoundConverter_ConvertSoundFileToLipsyncResourceCommand,
                            nullptr, 4);
    // A name's position in the array becomes its value in scripts, so the order must agree with
    // the SOUNDPACKMETHOD constants that SoundConverter_WriteSound compares against.
    for (int32 i = 0; i < 4; i++) Script_RegisterIntConstant(SoundConverter_azMethod[i], i);
    zvNewOption("DefaultSoundConvertMethod", "=<value>",
                "Set default sound conversion method. Set to one of: SOUNDPACKMETHOD_RAW, "
                "SOUNDPACKMETHOD_RAW_RESIDENT, SOUNDPACKMETHOD_ADPCM, SOUNDPACKMETHOD_ADPCM_RESIDENT, default is "
                "SOUND_PACKMETHOD_RAW_RESIDENT",
                ZARVEL_OPTION_INT, &SoundConverter_nDefaultSoundConvertMethod, 4);
    // MakeResource_RegisterCommands empties the callback lists, so it has to run before this
    // function or the temporary files would stay until exit.
    MakeResource_AddEndResourceCallback(SoundConverter_DeleteTempFiles, nullptr);
}

void SoundConverter_Exit(void) {
    // Removing a callback that is not in the list is an assertion failure, so this function must
    // follow SoundConverter_RegisterCommands and run once for each call of it.
    MakeResource_RemoveEndResourceCallback(SoundConverter_DeleteTempFiles);
    // Files made for a definition the script never ended are the converter's own: not left behind.
    SoundConverter_RemoveTempFiles();
    for (const char* zCommand : SoundConverter_azCommand) Script_UnregisterSymbol(zCommand);
    for (const char* zMethod : SoundConverter_azMethod) Script_UnregisterSymbol(zMethod);
}
