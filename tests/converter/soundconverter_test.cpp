// Sound files from WAVE files as converter scripts make them: header and sizes of each pack
// method, ADPCM that an independent decoder (sox) plays back close to the source, MP3 passed
// through, damaged and unsupported WAVE files refused by name, lip-sync curves, and sounds
// written straight into a pack without touching the user's files.
#include "converter/sound/soundconverter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/resource.h"
#include "converter_fixture.h"

namespace {

using SoundConverterTest = ConverterTest;

static void PutU16(std::string* pz, uint32 n) {
    *pz += (char)(uint8)n;
    *pz += (char)(uint8)(n >> 8);
}
static void PutU32(std::string* pz, uint32 n) {
    PutU16(pz, n & 0xFFFF);
    PutU16(pz, n >> 16);
}
static uint32 GetU32(const std::string& z, size_t o) {
    return (uint32)(uint8)z[o] | (uint32)(uint8)z[o + 1] << 8 | (uint32)(uint8)z[o + 2] << 16 |
           (uint32)(uint8)z[o + 3] << 24;
}
static uint32 GetU16(const std::string& z, size_t o) { return (uint32)(uint8)z[o] | (uint32)(uint8)z[o + 1] << 8; }

// A RIFF WAVE file; a "LIST" chunk of odd size before "data" tests the pad byte.
static std::string MakeWave(uint32 nChannels, uint32 nBits, uint32 nRate, const std::string& zData) {
    std::string z = "RIFF";
    PutU32(&z, 0);
    z += "WAVEfmt ";
    PutU32(&z, 16);
    PutU16(&z, 1);
    PutU16(&z, nChannels);
    PutU32(&z, nRate);
    PutU32(&z, nRate * nChannels * nBits / 8);
    PutU16(&z, nChannels * nBits / 8);
    PutU16(&z, nBits);
    z += "LIST";
    PutU32(&z, 3);
    z += "abc";
    z += '\0';
    z += "data";
    PutU32(&z, (uint32)zData.size());
    z += zData;
    return z;
}

static std::string Samples(const std::vector<int16>& tSamples) {
    std::string z;
    for (int16 n : tSamples) PutU16(&z, (uint16)n);
    return z;
}

// Two tones, a chord a speaker might hold, per channel a little apart.
static std::vector<int16> Tones(uint32 nFrames, uint32 nChannels, uint32 nRate) {
    std::vector<int16> t;
    for (uint32 i = 0; i < nFrames; i++)
        for (uint32 c = 0; c < nChannels; c++) {
            double v = 9000 * std::sin(2 * M_PI * (440 + 110 * c) * i / nRate) + 5000 * std::sin(2 * M_PI * 1250 * i / nRate);
            t.push_back((int16)std::lround(v));
        }
    return t;
}

TEST_F(SoundConverterTest, EachMethodWritesTheHeaderAndTheSizesOfItsForm) {
    struct Case {
        uint32 nChannels, nFrames;
        int32 nMethod;
        size_t nDataBytes;
    } atCase[] = {
        {1, 1001, SOUNDPACKMETHOD_RAW, 2002},
        {1, 1001, SOUNDPACKMETHOD_RAW_RESIDENT, 2002},
        {2, 1000, SOUNDPACKMETHOD_RAW, 4000},
        {1, 1001, SOUNDPACKMETHOD_ADPCM, 501},
        {1, 1001, SOUNDPACKMETHOD_ADPCM_RESIDENT, 501},
        {2, 1000, SOUNDPACKMETHOD_ADPCM, 1001},
        {2, 1000, SOUNDPACKMETHOD_ADPCM_RESIDENT, 1001},
        {2, 1001, SOUNDPACKMETHOD_ADPCM, 1001},
    };
    std::string zPrevious;
    for (const Case& tCase : atCase) {
        std::string zSamples = Samples(Tones(tCase.nFrames, tCase.nChannels, 22050));
        Put("in.wav", MakeWave(tCase.nChannels, 16, 22050, zSamples));
        RunScript("ConvertSoundFile(\"in.wav\", \"out.snd\", " + std::to_string(tCase.nMethod) + ");\n");
        ASSERT_EQ(zvGetNumberOfErrors(), 0) << JoinedErrors();
        std::string z = Get("out.snd");
        ASSERT_EQ(z.size(), SOUNDCONVERTER_HEADER_SIZE + tCase.nDataBytes) << tCase.nMethod;
        EXPECT_EQ(z.substr(0, 4), "RGSF");
        EXPECT_EQ(GetU16(z, 4), (uint32)tCase.nMethod);
        EXPECT_EQ(GetU16(z, 6), 16u);
        EXPECT_EQ(GetU16(z, 8), tCase.nChannels);
        EXPECT_EQ(GetU16(z, 10), 0u);
        EXPECT_EQ(GetU32(z, 12), 22050u);
        EXPECT_EQ(GetU32(z, 16), tCase.nFrames);
        if (tCase.nMethod < SOUNDPACKMETHOD_ADPCM) {
            EXPECT_EQ(z.substr(20), zSamples);
        }
        // An odd number of nibbles leaves the low half of the last byte empty.
        if (tCase.nMethod >= SOUNDPACKMETHOD_ADPCM && tCase.nChannels * tCase.nFrames % 2 == 1) {
            EXPECT_EQ((uint8)z.back() & 0x0F, 0);
        }
        if (tCase.nMethod == SOUNDPACKMETHOD_RAW_RESIDENT || tCase.nMethod == SOUNDPACKMETHOD_ADPCM_RESIDENT) {
            // The resident form differs from the one before it in the method field alone.
            ASSERT_EQ(zPrevious.size(), z.size());
            EXPECT_EQ(zPrevious.substr(6), z.substr(6));
        }
        zPrevious = z;
    }
}

// The ADPCM nibbles of one channel, packed two to a byte (first high) as a mono stream.
static std::string ChannelNibbles(const std::string& zCoded, uint32 nChannels, uint32 nChannel, uint32 nFrames) {
    std::string zOut((nFrames + 1) / 2, '\0');
    for (uint32 i = 0; i < nFrames; i++) {
        size_t n = (size_t)i * nChannels + nChannel;
        uint8 nNibble = (n & 1) ? (uint8)zCoded[n / 2] & 0x0F : (uint8)zCoded[n / 2] >> 4;
        zOut[i / 2] = (char)((uint8)zOut[i / 2] | ((i & 1) ? nNibble : nNibble << 4));
    }
    return zOut;
}

// Signal-to-noise ratio in dB of sox's decoding of our ADPCM against the source samples.
static double DecodedSnr(const std::string& zCoded, const std::vector<int16>& tSource, uint32 nChannels,
                         uint32 nFrames) {
    double vSignal = 0, vNoise = 0;
    for (uint32 c = 0; c < nChannels; c++) {
        ConverterTest::Put("ch.ima", ChannelNibbles(zCoded, nChannels, c, nFrames));
        EXPECT_EQ(std::system("sox -t ima -r 22050 -c 1 ch.ima -t raw -e signed -b 16 -L ch.raw 2>sox.err"), 0)
            << ConverterTest::Get("sox.err");
        std::string zDecoded = ConverterTest::Get("ch.raw");
        EXPECT_GE(zDecoded.size(), (size_t)nFrames * 2);
        for (uint32 i = 0; i < nFrames && 2 * i + 1 < zDecoded.size(); i++) {
            double vSource = tSource[(size_t)i * nChannels + c];
            double vDecoded = (int16)GetU16(zDecoded, 2 * i);
            vSignal += vSource * vSource;
            vNoise += (vSource - vDecoded) * (vSource - vDecoded);
        }
    }
    return 10 * std::log10(vSignal / (vNoise + 1e-9));
}

TEST_F(SoundConverterTest, AdpcmIsPlayedBackByAnIndependentDecoderCloseToTheSource) {
    for (uint32 nChannels : {1u, 2u}) {
        const uint32 nFrames = 22050;
        std::vector<int16> tSource = Tones(nFrames, nChannels, 22050);
        Put("in.wav", MakeWave(nChannels, 16, 22050, Samples(tSource)));
        RunScript("ConvertSoundFile(\"in.wav\", \"out.snd\", SOUNDPACKMETHOD_ADPCM);\n");
        ASSERT_EQ(zvGetNumberOfErrors(), 0) << JoinedErrors();
        double vSnr = DecodedSnr(Get("out.snd").substr(20), tSource, nChannels, nFrames);
        // 4-bit ADPCM of these tones keeps about 30 dB; sox's decoder rounds its steps its own
        // way and lands a little lower. A coder with its nibbles or channels out of order is far
        // below 10 dB.
        EXPECT_GT(vSnr, 25.0) << nChannels << " channels";
    }
}

TEST_F(SoundConverterTest, Mp3PassesThroughAndTheMethodComesFromTheOption) {
    std::string zMp3("\xFF\xFB\x90\x00 any frame bytes \x00\x01", 23);
    Put("song.MP3", zMp3);
    Put("in.wav", MakeWave(1, 16, 11025, Samples({1, 2, 3, 4})));
    RunScript("ConvertSoundFile(\"song.MP3\", \"copy.mp3\");\n"
        "ConvertSoundFile(\"in.wav\", \"a.snd\");\n"
        "DefaultSoundConvertMethod = SOUNDPACKMETHOD_ADPCM;\n"
        "ConvertSoundFile(\"in.wav\", \"b.snd\");\n");
    ASSERT_EQ(zvGetNumberOfErrors(), 0) << JoinedErrors();
    EXPECT_EQ(Get("copy.mp3"), zMp3);
    EXPECT_EQ(GetU16(Get("a.snd"), 4), (uint32)SOUNDPACKMETHOD_RAW_RESIDENT);
    EXPECT_EQ(GetU16(Get("b.snd"), 4), (uint32)SOUNDPACKMETHOD_ADPCM);
    // A method of no form leaves the file its header alone.
    RunScript("ConvertSoundFile(\"in.wav\", \"c.snd\", 7);\n");
    EXPECT_EQ(JoinedErrors(), "Unsupported sound pack method\n");
    EXPECT_EQ(Get("c.snd").size(), 20u);
}

TEST_F(SoundConverterTest, DamagedAndUnsupportedWavesAreRefusedByName) {
    std::string zGood = MakeWave(1, 16, 22050, Samples({1, 2, 3, 4}));
    std::string zLong = zGood;
    zLong[zLong.size() - 9] = 0x7F;  // the data chunk's size reaches past the end
    std::string zShortFormat = zGood;
    zShortFormat[16] = 8;  // "fmt " of 8 bytes cannot hold the fields
    struct Case {
        std::string zFile;
        const char* zError;
    } atCase[] = {
        {MakeWave(1, 8, 22050, "abcd"), "Only 16 bits per sample supported, couldn't convert bad.wav"},
        {MakeWave(3, 16, 22050, Samples({1, 2, 3})), "Cannot convert sound with more than 2 (stero) channels (bad.wav)"},
        {MakeWave(0, 16, 22050, Samples({1, 2})), "File bad.wav has no channels"},
        {MakeWave(1, 16, 0, Samples({1, 2})), "File bad.wav has a sample rate of 0"},
        {zLong, "File bad.wav is not a valid wave file"},
        {zShortFormat, "File bad.wav is not a valid wave file"},
        {zGood.substr(0, 36), "File bad.wav is not a valid wave file"},
        {"RIFF\0\0\0\0WAVX", "File bad.wav is not a valid wave file"},
    };
    for (const Case& tCase : atCase) {
        Put("bad.wav", tCase.zFile);
        Errors().clear();
        RunScript("ConvertSoundFile(\"bad.wav\", \"bad.snd\", 2);\n");
        EXPECT_EQ(JoinedErrors(), std::string(tCase.zError) + "\n");
        EXPECT_FALSE(std::filesystem::exists("bad.snd"));
    }
    Errors().clear();
    RunScript("ConvertSoundFile(\"missing.wav\", \"x.snd\");\nConvertSoundFile(\"x\");\n"
        "ConvertSoundFileToLipsyncResource(\"bad.wav\", \"L\", 0.1, 1.0);\n");
    EXPECT_EQ(JoinedErrors(),
              "Couldn't open wave file missing.wav\n"
              "Error in arguments to ConvertSoundFile() function.\n"
              "Threshold for lipsync must be in the interval [0,1>\n");
}

// A speech-like recording: one second of silence, then syllables (a voiced tone under a
// 4 Hz envelope), at 22050 Hz.
static std::vector<int16> Speech(void) {
    std::vector<int16> t(44100, 0);
    for (uint32 i = 22050; i < 44100; i++) {
        double vEnvelope = std::fabs(std::sin(2 * M_PI * 4 * (i - 22050) / 22050.0));
        t[i] = (int16)std::lround(12000 * vEnvelope * std::sin(2 * M_PI * 180 * i / 22050.0));
    }
    return t;
}

static std::vector<float> Floats(const std::string& z) {
    std::vector<float> t(z.size() / 4);
    for (size_t i = 0; i < t.size(); i++) {
        uint32 n = GetU32(z, 4 * i);
        memcpy(&t[i], &n, 4);
    }
    return t;
}

TEST_F(SoundConverterTest, LipsyncGivesThirtyValuesASecondFromSilenceToTheLoudest) {
    Put("voice.wav", MakeWave(1, 16, 22050, Samples(Speech())));
    RunScript("BeginResource(\"lips.res\");\n"
        "ConvertSoundFileToLipsyncResource(\"voice.wav\", \"LIPS:zero\", 0.05, 0.0);\n"
        "ConvertSoundFileToLipsyncResource(\"voice.wav\", \"LIPS:half\", 0.05, 0.5);\n"
        "EndResource();\n");
    ASSERT_EQ(zvGetNumberOfErrors(), 0) << JoinedErrors();
    Resource_Load("LOCAL:lips.res", nullptr);
    int32 nSize = 0;
    const char* px = (const char*)Resource_Load("LIPS:zero", &nSize);
    std::vector<float> tZero = Floats(std::string(px, (size_t)nSize));
    px = (const char*)Resource_Load("LIPS:half", &nSize);
    std::vector<float> tHalf = Floats(std::string(px, (size_t)nSize));
    ASSERT_EQ(tZero.size(), 60u);
    ASSERT_EQ(tHalf.size(), 60u);
    float vMax = 0;
    for (size_t i = 0; i < 60; i++) {
        vMax = std::max(vMax, tZero[i]);
        EXPECT_GE(tZero[i], 0.0f);
        EXPECT_LE(tZero[i], 1.0f);
        EXPECT_LE(tHalf[i], tZero[i]);
        // The silent first second stays shut.
        if (i < 30) {
            EXPECT_EQ(tZero[i], 0.0f) << i;
        }
    }
    EXPECT_EQ(vMax, 1.0f);
    // The syllables open and close the mouth: some values are far below the loudest.
    int nLow = 0;
    for (size_t i = 31; i < 60; i++) nLow += tZero[i] < 0.5f;
    EXPECT_GT(nLow, 3);
    // A window of no samples, or a sound of fewer than two values, has nothing to divide by.
    Put("blip.wav", MakeWave(1, 16, 22050, Samples(std::vector<int16>(1000, 5))));
    RunScript("BeginResource(\"more.res\");\n"
              "ConvertSoundFileToLipsyncResource(\"voice.wav\", \"LIPS:none\", 0.0, 0.0);\n"
              "ConvertSoundFileToLipsyncResource(\"blip.wav\", \"LIPS:blip\", 0.05, 0.0);\n"
              "EndResource();\n");
    // Each refusal is followed by the builder's, which finds no file to add.
    ASSERT_EQ(Errors().size(), 4u) << JoinedErrors();
    EXPECT_EQ(Errors()[0], "Lipsync window 0 is too short for voice.wav");
    EXPECT_EQ(Errors()[2], "Sound blip.wav is too short for a lipsync");
    EXPECT_EQ(Errors()[3].find("Failed to open file 'temp/sound"), 0u) << Errors()[3];
}

// Sounds go straight into the pack through files in the converter's temporary folder; files the
// user keeps beside the source under the names the temporary files once had stay untouched.
TEST_F(SoundConverterTest, SoundsGoIntoThePackWithoutTouchingTheUsersFiles) {
    std::vector<int16> tSource = Tones(3000, 2, 22050);
    Put("sfx/shot.wav", MakeWave(2, 16, 22050, Samples(tSource)));
    Put("sfx/shot.tmp", "mine");
    Put("sfx/shot_syn.tmp", "mine too");
    RunScript("ConvertSoundFile(\"sfx/shot.wav\", \"shot.snd\", 3);\n"
        "BeginResource(\"sounds.res\");\n"
        "ConvertSoundFileToResource(\"sfx/shot.wav\", \"SOUND:shot\", SOUNDPACKMETHOD_ADPCM_RESIDENT);\n"
        "ConvertSoundFileToLipsyncResource(\"sfx/shot.wav\", \"SOUND:shot_lips\", 0.1, 0.2);\n"
        "EndResource();\n"
        "ConvertSoundFileToResource(\"sfx/shot.wav\", \"SOUND:late\");\n"
        "EndResource();\n");
    EXPECT_EQ(JoinedErrors(), "No resource to add: 'SOUND:late'\nNo resource!\n");
    EXPECT_EQ(Get("sfx/shot.tmp"), "mine");
    EXPECT_EQ(Get("sfx/shot_syn.tmp"), "mine too");
    // No temporary file is left anywhere.
    for (const auto& tEntry : std::filesystem::recursive_directory_iterator(".")) {
        std::string zExtension = tEntry.path().extension().string();
        if (zExtension == ".tmp" || zExtension == ".zvtmp") {
            EXPECT_EQ(tEntry.path().parent_path(), "./sfx");
        }
    }
    Resource_Load("LOCAL:sounds.res", nullptr);
    int32 nSize = 0;
    const char* px = (const char*)Resource_Load("SOUND:shot", &nSize);
    EXPECT_EQ(std::string(px, (size_t)nSize), Get("shot.snd"));
    Resource_Load("SOUND:shot_lips", &nSize);
    EXPECT_EQ(nSize, 4 * (3000 * 30 / 22050));
}

}  // namespace
