// Test support for sound: OpenAL Soft's wave-file output in place of a sound card, and a reader of
// what it wrote. WaveCapture_Setup must run before the first OpenAL call of the process (OpenAL
// reads its configuration once); every device opened afterwards mixes, in real time, into
// this process's own file, which is complete once the device is closed. Also a maker of test tones.
// A test program that includes this header configures the wave output before its first test
// (WaveCaptureEnvironment), so a suite that starts the engine's sound before another suite's
// SetUpTestSuite cannot leave the process without it.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// The process's output file.
inline std::string WaveCapture_Path() { return "/tmp/zulwave." + std::to_string(getpid()) + ".wav"; }

inline void WaveCapture_Setup() {
    std::string zConf = "/tmp/zulwave." + std::to_string(getpid()) + ".conf";
    std::ofstream(zConf) << "drivers = wave\n[wave]\nfile = " << WaveCapture_Path() << "\n";
    setenv("ALSOFT_CONF", zConf.c_str(), 1);
}

// Removes the process's configuration and output file (once no device is open any more).
inline void WaveCapture_Cleanup() {
    unlink(WaveCapture_Path().c_str());
    unlink(("/tmp/zulwave." + std::to_string(getpid()) + ".conf").c_str());
}

struct WaveCaptureEnvironment : ::testing::Environment {
    void SetUp() override { WaveCapture_Setup(); }
    void TearDown() override { WaveCapture_Cleanup(); }
};
inline ::testing::Environment* const waveCapture_ptEnvironment =
    ::testing::AddGlobalTestEnvironment(new WaveCaptureEnvironment);

// Loudness of each channel of the captured file (root mean square of the float samples).
struct WaveLevels {
    double vLeft = 0.0, vRight = 0.0;
    uint32_t nFrames = 0;
    bool isRead = false;
};

// Reads the 32-bit float stereo file the wave output writes.
inline WaveLevels WaveCapture_Read() {
    WaveLevels tLevels;
    std::ifstream tIn(WaveCapture_Path(), std::ios::binary);
    std::stringstream tData;
    tData << tIn.rdbuf();
    std::string z = tData.str();
    size_t nAt = z.find("data");
    size_t nFmt = z.find("fmt ");
    if (nAt == std::string::npos || nFmt == std::string::npos || z.size() < nAt + 8) return tLevels;
    uint16_t nChannels = 0, nBits = 0;
    memcpy(&nChannels, z.data() + nFmt + 10, 2);
    memcpy(&nBits, z.data() + nFmt + 22, 2);
    if (nChannels != 2 || nBits != 32) return tLevels;
    size_t nBytes = z.size() - (nAt + 8);
    size_t nFrames = nBytes / 8;
    double vLeft = 0.0, vRight = 0.0;
    for (size_t i = 0; i < nFrames; i++) {
        float av[2];
        memcpy(av, z.data() + nAt + 8 + i * 8, 8);
        vLeft += (double)av[0] * av[0];
        vRight += (double)av[1] * av[1];
    }
    if (nFrames) {
        tLevels.vLeft = std::sqrt(vLeft / nFrames);
        tLevels.vRight = std::sqrt(vRight / nFrames);
    }
    tLevels.nFrames = (uint32_t)nFrames;
    tLevels.isRead = true;
    return tLevels;
}

// A sine tone of 16-bit (or 8-bit unsigned) PCM, mono or stereo.
inline std::vector<uint8_t> WaveCapture_Tone(uint32_t nFrames, int nChannels, int nBits, double vHz = 440.0,
                                             uint32_t nRate = 44100) {
    std::vector<uint8_t> an;
    for (uint32_t i = 0; i < nFrames; i++) {
        double v = std::sin(2.0 * 3.14159265358979 * vHz * i / nRate) * 0.5;
        for (int c = 0; c < nChannels; c++) {
            if (nBits == 8) {
                an.push_back((uint8_t)(128 + (int)(v * 127)));
            } else {
                int16_t n = (int16_t)(v * 32767);
                an.push_back((uint8_t)(n & 0xFF));
                an.push_back((uint8_t)((n >> 8) & 0xFF));
            }
        }
    }
    return an;
}

// The same tone as a RIFF WAVE file.
inline std::string WaveCapture_WaveFile(uint32_t nFrames, int nChannels, int nBits, uint32_t nRate = 44100) {
    std::vector<uint8_t> an = WaveCapture_Tone(nFrames, nChannels, nBits, 440.0, nRate);
    auto Put32 = [](std::string& z, uint32_t n) {
        for (int i = 0; i < 4; i++) z.push_back((char)((n >> (8 * i)) & 0xFF));
    };
    auto Put16 = [](std::string& z, uint16_t n) {
        z.push_back((char)(n & 0xFF));
        z.push_back((char)(n >> 8));
    };
    std::string z = "RIFF";
    Put32(z, (uint32_t)(36 + an.size()));
    z += "WAVEfmt ";
    Put32(z, 16);
    Put16(z, 1);
    Put16(z, (uint16_t)nChannels);
    Put32(z, nRate);
    Put32(z, nRate * nChannels * nBits / 8);
    Put16(z, (uint16_t)(nChannels * nBits / 8));
    Put16(z, (uint16_t)nBits);
    z += "data";
    Put32(z, (uint32_t)an.size());
    z.append((const char*)an.data(), an.size());
    return z;
}

// RGSF data, the converter's sample format (a sound bank's .WAV entry): the 20-byte header and a
// tone of the given shape.
inline std::vector<uint8_t> WaveCapture_Rgsf(int nBits, int nChannels, uint32_t nRate, uint32_t nFrames) {
    std::vector<uint8_t> an = {'R', 'G', 'S', 'F', 1, 0, (uint8_t)nBits, 0, (uint8_t)nChannels, 0, 0, 0};
    for (int i = 0; i < 4; i++) an.push_back((uint8_t)(nRate >> (8 * i)));
    for (int i = 0; i < 4; i++) an.push_back((uint8_t)(nFrames >> (8 * i)));
    std::vector<uint8_t> anTone = WaveCapture_Tone(nFrames, nChannels, nBits, 440.0, nRate);
    an.insert(an.end(), anTone.begin(), anTone.end());
    return an;
}
