// The sound-file readers of the layer: WAVE by its chunks, MP3 through libmpg123 fed from memory.
// Files come from outside: sizes are compared with the bytes really there before anything is read.
#include "platform/miles/wavefile.h"

#include <mpg123.h>

#include <cstring>

// Reads sounds from whole files in memory by two independent paths. The WAVE path walks the chunks
// and hands back a pointer into the caller's own bytes, so those bytes must outlive the result.
// The MP3 path decodes into a vector that the output owns. The little-endian readers build values
// byte by byte, so any alignment works, but they check no bounds: callers compare sizes first.
static uint16_t Wave_Read16(const uint8_t* p) { return (uint16_t)(p[0] | (p[1] << 8)); }
static uint32_t Wave_Read32(const uint8_t* p) {
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

// The PCM sub-format of WAVE_FORMAT_EXTENSIBLE, after its first two bytes (the format tag).
static const uint8_t wave_anPcmGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                               0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

bool WaveFile_Parse(const void* pxData, size_t nBytes, WaveInfo* ptInfo) {
    const uint8_t* p = (const uint8_t*)pxData;
    if (!p || nBytes < 12 || memcmp(p, "RIFF", 4) != 0 || memcmp(p + 8, "WAVE", 4) != 0) return false;
    // Filled locally and copied out only at the data chunk, since a later chunk can still fail
    // after the format was accepted.
    WaveInfo tInfo{};
    bool hasFormat = false;
    size_t nAt = 12;
    // The RIFF size is not trusted: chunks are walked over the bytes there.
    while (nBytes - nAt >= 8) {
        const uint8_t* pnChunk = p + nAt;
        uint32_t nSize = Wave_Read32(pnChunk + 4);
        size_t nLeft = nBytes - nAt - 8;
        if (nSize > nLeft) return false;
        const uint8_t* pnBody = pnChunk + 8;
        if (memcmp(pnChunk, "fmt ", 4) == 0) {
            if (nSize < 16) return false;
            uint16_t eTag = Wave_Read16(pnBody);
            if (eTag == 0xFFFE) {
                // The extensible body is 16 basic bytes, a 2-byte extension size and 22 bytes of
                // extension, 40 in all; the sub-format tag at 24 and its 14-byte tail end exactly
                // there.
                if (nSize < 40 || Wave_Read16(pnBody + 16) < 22) return false;
                if (Wave_Read16(pnBody + 24) != 1 || memcmp(pnBody + 26, wave_anPcmGuidTail, 14) != 0) return false;
            } else if (eTag != 1) {
                return false;
            }
            tInfo.nChannels = Wave_Read16(pnBody + 2);
            tInfo.nRate = Wave_Read32(pnBody + 4);
            uint16_t nAlign = Wave_Read16(pnBody + 12);
            tInfo.nBits = Wave_Read16(pnBody + 14);
            if (tInfo.nChannels < 1 || tInfo.nChannels > 2) return false;
            if (tInfo.nBits != 8 && tInfo.nBits != 16) return false;
            if (tInfo.nRate == 0 || tInfo.nRate > 192000) return false;
            // 16-bit stereo must give 2 * 16 / 8 = 4 bytes per frame.
            if (nAlign != tInfo.nChannels * tInfo.nBits / 8) return false;
            hasFormat = true;
        } else if (memcmp(pnChunk, "data", 4) == 0) {
            // The format has to come first because the frame size trims the data; its checks also
            // keep that size from being zero.
            if (!hasFormat) return false;
            uint32_t nFrame = tInfo.nChannels * tInfo.nBits / 8u;
            tInfo.pnData = pnBody;
            // With 4-byte frames, 1003 bytes become 1000. An empty data chunk still succeeds, with
            // a length of 0.
            tInfo.nDataBytes = nSize - nSize % nFrame;
            *ptInfo = tInfo;
            return true;
        }
        // Chunks are padded to even sizes; a missing pad byte at the very end is tolerated.
        nAt += 8 + (size_t)nSize;
        // The bound keeps nAt from passing nBytes, which would wrap the unsigned subtraction in
        // the loop condition.
        if ((nSize & 1) && nAt < nBytes) nAt++;
    }
    return false;
}

bool Mp3File_Decode(const void* pxData, size_t nBytes, DecodedSound* ptOut) {
    if (!pxData || nBytes == 0) return false;
    mpg123_init();
    int nError = 0;
    mpg123_handle* ptHandle = mpg123_new(nullptr, &nError);
    if (!ptHandle) return false;
    mpg123_param(ptHandle, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    // 16-bit signed output at whatever rate and channel count the file has.
    mpg123_format_none(ptHandle);
    const long* pnRates = nullptr;
    size_t nRates = 0;
    mpg123_rates(&pnRates, &nRates);
    // Enabling every rate with both channel counts leaves the decoder no reason to resample or
    // remix.
    for (size_t i = 0; i < nRates; i++)
        mpg123_format(ptHandle, pnRates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    bool isOk = false;
    // The whole file is fed before the first read, so a later request for more input means the
    // end.
    if (mpg123_open_feed(ptHandle) == MPG123_OK &&
        mpg123_feed(ptHandle, (const unsigned char*)pxData, nBytes) == MPG123_OK) {
        ptOut->anSamples.clear();
        unsigned char anBuffer[16384];
        for (;;) {
            size_t nDone = 0;
            int nResult = mpg123_read(ptHandle, anBuffer, sizeof anBuffer, &nDone);
            if (nResult == MPG123_NEW_FORMAT) {
                long nRate = 0;
                int nChannels = 0, eEncoding = 0;
                mpg123_getformat(ptHandle, &nRate, &nChannels, &eEncoding);
                ptOut->nRate = (uint32_t)nRate;
                ptOut->nChannels = (uint16_t)nChannels;
            }
            size_t nOld = ptOut->anSamples.size();
            if (nDone >= 2) {
                ptOut->anSamples.resize(nOld + nDone / 2);
                memcpy(ptOut->anSamples.data() + nOld, anBuffer, nDone / 2 * 2);
            }
            // The normal end and a decoding error both leave here; samples decoded before an error
            // are kept and can still count as success.
            if (nResult != MPG123_OK && nResult != MPG123_NEW_FORMAT) break;
        }
        // Falls back to 1 so the remainder below never divides by zero when no format was
        // reported.
        size_t nFrame = ptOut->nChannels ? ptOut->nChannels : 1;
        ptOut->anSamples.resize(ptOut->anSamples.size() - ptOut->anSamples.size() % nFrame);
        isOk = ptOut->nRate > 0 && (ptOut->nChannels == 1 || ptOut->nChannels == 2) && !ptOut->anSamples.empty();
    }
    mpg123_delete(ptHandle);
    return isOk;
}
