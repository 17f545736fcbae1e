// The sound layer heard through OpenAL Soft's wave-file output: placement, distance, pan,
// streams and handle states, measured in the file the mixer wrote.
#include "platform/miles/miles.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/miles/wavefile.h"
#include "support/scratch_folder.h"
#include "support/wave_capture.h"

namespace {

class MilesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { WaveCapture_Setup(); }
    static void TearDownTestSuite() { WaveCapture_Cleanup(); }
    void SetUp() override {
        AIL_startup();
        ptDriver = AIL_open_digital_driver(44100, 16, 2, 0);
        ASSERT_NE(ptDriver, nullptr);
        HPROENUM nNext = HPROENUM_FIRST;
        char* zName = nullptr;
        while (AIL_enumerate_3D_providers(&nNext, &nProvider, &zName))
            if (std::string(zName) == "Miles Fast 2D Positional Audio") break;
        ASSERT_EQ(AIL_open_3D_provider(nProvider), 0);
    }
    void TearDown() override { AIL_shutdown(); }

    // Closes the device so the file is complete, and reads it.
    WaveLevels Finish() {
        AIL_close_digital_driver(ptDriver);
        ptDriver = nullptr;
        return WaveCapture_Read();
    }

    H3DSAMPLE New3D(const std::vector<uint8_t>& anTone, int nBits) {
        H3DSAMPLE ptSample = AIL_allocate_3D_sample_handle(nProvider);
        AILSOUNDINFO tInfo{WAVE_FORMAT_PCM, anTone.data(), (uint32_t)anTone.size(), 44100, nBits, 1,
                           (uint32_t)(anTone.size() / (nBits / 8)), 0, nullptr};
        EXPECT_EQ(AIL_set_3D_sample_info(ptSample, &tInfo), 1u);
        return ptSample;
    }

    HDIGDRIVER ptDriver = nullptr;
    HPROVIDER nProvider = 0;
};

struct PlacementCase {
    const char* zName;
    float x, y, z;        // listener frame: x right, y up, z forward (metres)
    float vMin, vMax;
    double vLeftOverRight;  // expected ratio bounds: below / above
    bool isAudible;
};

}  // namespace

// A mono tone placed around the listener: right is heard right, front in both channels alike,
// beyond the maximum distance nothing.
TEST_F(MilesTest, PlacementDecidesChannelsAndDistanceDecidesSilence) {
    const PlacementCase atCases[] = {
        {"right", 5.0f, 0.0f, 0.0f, 1.0f, 100.0f, 0.2, true},
        {"left", -5.0f, 0.0f, 0.0f, 1.0f, 100.0f, 5.0, true},
        {"front", 0.0f, 0.0f, 5.0f, 1.0f, 100.0f, 1.0, true},
        {"beyond maximum", 0.0f, 0.0f, 30.0f, 1.0f, 20.0f, 1.0, false},
        {"inside minimum", 0.0f, 0.0f, 0.5f, 0.0f, 1.0f, 1.0, true},
    };
    std::vector<uint8_t> anTone = WaveCapture_Tone(44100 / 4, 1, 16);
    for (const PlacementCase& tCase : atCases) {
        SCOPED_TRACE(tCase.zName);
        if (!ptDriver) {
            ptDriver = AIL_open_digital_driver(44100, 16, 2, 0);
            ASSERT_EQ(AIL_open_3D_provider(nProvider), 0);
        }
        H3DSAMPLE ptSample = New3D(anTone, 16);
        AIL_set_3D_sample_distances(ptSample, tCase.vMax, tCase.vMin);
        AIL_set_3D_position(ptSample, tCase.x, tCase.y, tCase.z);
        AIL_start_3D_sample(ptSample);
        EXPECT_EQ(AIL_3D_sample_status(ptSample), (uint32_t)SMP_PLAYING);
        usleep(300000);
        WaveLevels t = Finish();
        ASSERT_TRUE(t.isRead);
        if (!tCase.isAudible) {
            EXPECT_LT(t.vLeft + t.vRight, 1e-4);
            continue;
        }
        EXPECT_GT(t.vLeft + t.vRight, 0.02);
        double vRatio = t.vLeft / (t.vRight + 1e-9);
        if (tCase.vLeftOverRight < 1.0) EXPECT_LT(vRatio, tCase.vLeftOverRight);
        else if (tCase.vLeftOverRight > 1.0) EXPECT_GT(vRatio, tCase.vLeftOverRight);
        else EXPECT_NEAR(vRatio, 1.0, 0.1);
    }
}

// An 8-bit mono description plays in 3-D, and its offsets count its own byte width.
TEST_F(MilesTest, EightBitMonoPlaysIn3DWithByteOffsets) {
    std::vector<uint8_t> anTone = WaveCapture_Tone(44100, 1, 8);
    H3DSAMPLE ptSample = New3D(anTone, 8);
    AIL_set_3D_sample_distances(ptSample, 10.0f, 1.0f);
    AIL_set_3D_sample_offset(ptSample, 22050);
    EXPECT_EQ(AIL_3D_sample_offset(ptSample), 22050u);
    AIL_resume_3D_sample(ptSample);
    usleep(200000);
    EXPECT_GT(AIL_3D_sample_offset(ptSample), 22050u);
    WaveLevels t = Finish();
    EXPECT_GT(t.vLeft, 0.02);
}

// 2-D samples: pan 0 is the left channel alone; a stereo sample ignores pan; volume 0 is silent.
TEST_F(MilesTest, TwoDimensionalPanAndVolume) {
    struct Case {
        const char* zName;
        int nChannels;
        float vVolume, vPan;
        double vLeftOverRight;
        bool isAudible;
    };
    const Case atCases[] = {
        {"mono hard left", 1, 1.0f, 0.0f, 5.0, true},
        {"mono centre", 1, 1.0f, 0.5f, 1.0, true},
        {"stereo ignores pan", 2, 1.0f, 1.0f, 1.0, true},
        {"volume 0", 1, 0.0f, 0.5f, 1.0, false},
    };
    for (const Case& tCase : atCases) {
        SCOPED_TRACE(tCase.zName);
        if (!ptDriver) ptDriver = AIL_open_digital_driver(44100, 16, 2, 0);
        std::vector<uint8_t> anTone = WaveCapture_Tone(44100 / 4, tCase.nChannels, 16);
        HSAMPLE ptSample = AIL_allocate_sample_handle(ptDriver);
        AIL_init_sample(ptSample);
        AIL_set_sample_address(ptSample, anTone.data(), (uint32_t)anTone.size());
        AIL_set_sample_type(ptSample, tCase.nChannels == 2 ? DIG_F_STEREO_16 : DIG_F_MONO_16, 0);
        AIL_set_sample_playback_rate(ptSample, 44100);
        AIL_set_sample_volume_pan(ptSample, tCase.vVolume, tCase.vPan);
        AIL_start_sample(ptSample);
        usleep(250000);
        WaveLevels t = Finish();
        if (!tCase.isAudible) {
            EXPECT_LT(t.vLeft + t.vRight, 1e-4);
            continue;
        }
        double vRatio = t.vLeft / (t.vRight + 1e-9);
        if (tCase.vLeftOverRight > 1.0) EXPECT_GT(vRatio, tCase.vLeftOverRight);
        else EXPECT_NEAR(vRatio, 1.0, 0.1);
    }
}

// A one-shot ends by itself (done); a loop count of 0 keeps playing; stop keeps the position
// and resume goes on from it.
TEST_F(MilesTest, HandleStatesFollowLoopCountStopAndResume) {
    std::vector<uint8_t> anTone = WaveCapture_Tone(4410, 1, 16);
    HSAMPLE ptOnce = AIL_allocate_sample_handle(ptDriver);
    HSAMPLE ptLoop = AIL_allocate_sample_handle(ptDriver);
    for (HSAMPLE p : {ptOnce, ptLoop}) {
        AIL_init_sample(p);
        AIL_set_sample_address(p, anTone.data(), (uint32_t)anTone.size());
        AIL_set_sample_playback_rate(p, 44100);
    }
    EXPECT_EQ(AIL_sample_status(ptOnce), (uint32_t)SMP_DONE);
    AIL_set_sample_loop_count(ptLoop, 0);
    AIL_start_sample(ptOnce);
    AIL_start_sample(ptLoop);
    usleep(300000);
    EXPECT_EQ(AIL_sample_status(ptOnce), (uint32_t)SMP_DONE);
    EXPECT_EQ(AIL_sample_status(ptLoop), (uint32_t)SMP_PLAYING);
    AIL_stop_sample(ptLoop);
    EXPECT_EQ(AIL_sample_status(ptLoop), (uint32_t)SMP_STOPPED);
    AIL_resume_sample(ptLoop);
    EXPECT_EQ(AIL_sample_status(ptLoop), (uint32_t)SMP_PLAYING);
    AIL_end_sample(ptLoop);
    EXPECT_EQ(AIL_sample_status(ptLoop), (uint32_t)SMP_DONE);
    AIL_release_sample_handle(ptOnce);
    AIL_release_sample_handle(ptLoop);
}

// Streams open WAV files by a path in any letter case; a missing file or one that is no sound
// gives no stream.
TEST_F(MilesTest, StreamsPlayWaveFilesAndRefuseOthers) {
    ScratchFolder tFolder;
    ScratchFolder::Put("Track01.wav", WaveCapture_WaveFile(44100 / 2, 2, 16));
    ScratchFolder::Put("junk.mp3", std::string(300, 'x'));
    EXPECT_EQ(AIL_open_stream(ptDriver, "missing.wav", 0), nullptr);
    EXPECT_EQ(AIL_open_stream(ptDriver, "junk.mp3", 0), nullptr);
    HSTREAM ptStream = AIL_open_stream(ptDriver, "track01.WAV", 0);
    ASSERT_NE(ptStream, nullptr);
    int32_t nTotal = 0, nNow = 0;
    AIL_stream_ms_position(ptStream, &nTotal, &nNow);
    EXPECT_EQ(nTotal, 500);
    AIL_set_stream_volume_pan(ptStream, 1.0f, 0.5f);
    AIL_start_stream(ptStream);
    usleep(200000);
    AIL_pause_stream(ptStream, 1);
    EXPECT_EQ(AIL_stream_status(ptStream), SMP_STOPPED);
    AIL_stream_ms_position(ptStream, &nTotal, &nNow);
    EXPECT_GT(nNow, 50);
    AIL_close_stream(ptStream);
    WaveLevels t = Finish();
    EXPECT_GT(t.vLeft, 0.02);
}

// Providers: the list carries the name the sound device needs; closing a provider frees the
// 3-D handles still on it, and a closed provider gives no new ones.
TEST_F(MilesTest, ProviderListAndClosing) {
    std::vector<uint8_t> anTone = WaveCapture_Tone(4410, 1, 16);
    H3DSAMPLE ptSample = New3D(anTone, 16);
    ASSERT_NE(ptSample, nullptr);
    AIL_close_3D_provider(nProvider);
    EXPECT_EQ(AIL_allocate_3D_sample_handle(nProvider), nullptr);
    EXPECT_EQ(AIL_open_3D_provider(nProvider), 0);
    EXPECT_NE(AIL_open_3D_provider(99), 0);
    AIL_set_3D_speaker_type(nProvider, AIL_3D_HEADPHONE);
    EXPECT_EQ(AIL_3D_speaker_type(nProvider), AIL_3D_HEADPHONE);
    EXPECT_GE(Miles_GetVoiceLimit(), 32);
}

// WAVE headers are outside data: every field is checked against the bytes there.
TEST(WaveFileTest, ParseChecksEveryField) {
    std::string zGood = WaveCapture_WaveFile(100, 2, 16);
    struct Case {
        const char* zName;
        std::string zData;
        bool isOk;
    };
    auto Patch = [&](size_t nAt, std::string zBytes) {
        std::string z = zGood;
        z.replace(nAt, zBytes.size(), zBytes);
        return z;
    };
    const Case atCases[] = {
        {"good", zGood, true},
        {"truncated data", zGood.substr(0, zGood.size() - 10), false},
        {"no RIFF", Patch(0, "RIFX"), false},
        {"float format", Patch(20, std::string("\x03\x00", 2)), false},
        {"three channels", Patch(22, std::string("\x03\x00", 2)), false},
        {"24 bits", Patch(34, std::string("\x18\x00", 2)), false},
        {"rate 0", Patch(24, std::string(4, '\0')), false},
        {"block align wrong", Patch(32, std::string("\x07\x00", 2)), false},
        {"fmt too short", Patch(16, std::string("\x08\x00\x00\x00", 4)), false},
        {"header only", zGood.substr(0, 12), false},
        {"empty", std::string(), false},
    };
    for (const Case& tCase : atCases) {
        SCOPED_TRACE(tCase.zName);
        WaveInfo tInfo{};
        EXPECT_EQ(WaveFile_Parse(tCase.zData.data(), tCase.zData.size(), &tInfo), tCase.isOk);
        if (tCase.isOk) {
            EXPECT_EQ(tInfo.nChannels, 2);
            EXPECT_EQ(tInfo.nBits, 16);
            EXPECT_EQ(tInfo.nRate, 44100u);
            EXPECT_EQ(tInfo.nDataBytes, 400u);
        }
    }
    EXPECT_EQ(Miles_DecodedLengthMs(zGood.data(), zGood.size()), 2);
    EXPECT_EQ(Miles_DecodedLengthMs("garbage!", 8), -1);
}
