// The sound device: sample loading from outside data, channels and how a voice's parameters reach
// the library, heard through the wave-file output where placement matters.
#include <unistd.h>

#include <cmath>

#include "platform/miles/miles.h"
#include "sound/samplefile.h"
#include "sound_fixture.h"

namespace {

// Device-level start: the channel of a sample with parameters, flags as given.
SoundChannel* Start(SoundSample* ptSample, uint32 bFlags, SoundParams* ptParams) {
    return SoundDevice_StartChannel(ptParams, ptSample, bFlags);
}

}  // namespace

// RGSF headers are outside data: each field is checked against the bytes there.
TEST(SampleFileTest, HeaderFieldsAreCheckedAgainstTheData) {
    std::vector<uint8_t> anGood = WaveCapture_Rgsf(16, 1, 22050, 100);
    struct Case {
        const char* zName;
        size_t nAt;
        std::vector<uint8_t> anPatch;
        size_t nCut;  // bytes removed from the end
        bool isOk;
    };
    const Case atCases[] = {
        {"good", 0, {}, 0, true},
        {"wrong magic", 0, {'R', 'I', 'F', 'F'}, 0, false},
        {"kind 0", 4, {0, 0}, 0, false},
        {"kind 2", 4, {2, 0}, 0, false},
        {"kind 3", 4, {3, 0}, 0, false},
        {"24 bits", 6, {24, 0}, 0, false},
        {"three channels", 8, {3, 0}, 0, false},
        {"rate 0", 12, {0, 0, 0, 0}, 0, false},
        {"length past the data", 16, {101, 0, 0, 0}, 0, false},
        {"data cut short", 0, {}, 1, false},
        {"header only", 0, {}, 200, false},
        {"huge length", 16, {0xFF, 0xFF, 0xFF, 0xFF}, 0, false},
    };
    for (const Case& tCase : atCases) {
        SCOPED_TRACE(tCase.zName);
        std::vector<uint8_t> an = anGood;
        for (size_t i = 0; i < tCase.anPatch.size(); i++) an[tCase.nAt + i] = tCase.anPatch[i];
        an.resize(an.size() - tCase.nCut);
        SoundSampleHeader tHeader;
        EXPECT_EQ(SampleFile_ReadHeader(an.data(), (int32)an.size(), &tHeader), tCase.isOk);
    }
    SoundSampleHeader tHeader;
    EXPECT_FALSE(SampleFile_ReadHeader(anGood.data(), 19, &tHeader));
}

// The MP3 length divides by the frame's bit rate: frames whose bit rate is free (0), bad (15) or
// that are no frame at all give no length instead of a division by zero.
TEST(SampleFileTest, Mp3LengthNeedsAValidFrameHeader) {
    struct Case {
        const char* zName;
        uint8_t an[4];
        bool isOk;
        int32 nMs;
    };
    const Case atCases[] = {
        {"MPEG-1 layer III 128 kbit/s", {0xFF, 0xFB, 0x90, 0x00}, true, 1000},
        {"MPEG-2 layer III 64 kbit/s", {0xFF, 0xF3, 0x80, 0x00}, true, 2000},
        {"bit-rate index 0", {0xFF, 0xFB, 0x00, 0x00}, false, 0},
        {"bit-rate index 15", {0xFF, 0xFB, 0xF0, 0x00}, false, 0},
        {"reserved layer", {0xFF, 0xF9, 0x90, 0x00}, false, 0},
        {"reserved version", {0xFF, 0xEB, 0x90, 0x00}, false, 0},
        {"no sync", {'R', 'I', 'F', 'F'}, false, 0},
    };
    for (const Case& tCase : atCases) {
        SCOPED_TRACE(tCase.zName);
        int32 nMs = 0;
        EXPECT_EQ(SampleFile_GetMp3LengthMs(tCase.an, 16000, &nMs), tCase.isOk);
        if (tCase.isOk) {
            EXPECT_EQ(nMs, tCase.nMs);
        }
    }
    int32 nMs = 0;
    EXPECT_FALSE(SampleFile_GetMp3LengthMs("\xFF\xFB", 2, &nMs));
}

TEST_F(SoundTest, LoadingKeepsTheFirstSampleOfABaseNameAndRefusesDamagedData) {
    SoundSample* ptFirst = AddSample("shot", 16, 1, 0.1);
    ASSERT_NE(ptFirst, nullptr);
    atData.push_back(WaveCapture_Rgsf(8, 1, 11025, 10));
    Resource_AddROM("LOCAL:other/SHOT.wav", (int32)atData.back().size(), atData.back().data());
    EXPECT_EQ(SoundDevice_LoadSample("LOCAL:other/SHOT.wav", (int32)atData.back().size(), 1), ptFirst);
    atData.push_back(WaveCapture_Rgsf(16, 1, 22050, 10));
    atData.back()[0] = 'X';
    Resource_AddROM("LOCAL:sounds/bad.wav", (int32)atData.back().size(), atData.back().data());
    EXPECT_EQ(SoundDevice_LoadSample("LOCAL:sounds/bad.wav", (int32)atData.back().size(), 1), nullptr);
    EXPECT_EQ(SoundDevice_FindSample("Shot"), ptFirst);
    EXPECT_NEAR(SoundDevice_GetSampleLength(ptFirst), 0.1f, 0.001f);
    SoundDevice_FreeSample("LOCAL:sounds/shot.wav");
    EXPECT_EQ(SoundDevice_FindSample("shot"), nullptr);
    char zBase[32];
    Path_GetBaseName("LOCAL:a/b.c.wav", zBase, 32);
    EXPECT_STREQ(zBase, "b");
    Path_GetBaseName("nodevice.wav", zBase, 32);
    EXPECT_STREQ(zBase, "");
}

// An 8-bit mono sample in 3-D: lengths and offsets count one byte per frame, so the library reads
// exactly the sample's bytes and the play position comes back right.
TEST_F(SoundTest, EightBitMonoIn3DUsesItsOwnFrameWidth) {
    SoundSample* ptSample = AddSample("click", 8, 1, 1.0);
    ASSERT_NE(ptSample, nullptr);
    EXPECT_EQ(ptSample->t3DInfo.nDataBytes, 22050u);
    SoundParams tParams;
    SoundParams_Init(&tParams);
    tParams.vPlayPosition = 0.5f;
    tParams.vMaxDistance = 10.0;
    SoundChannel* ptChannel = Start(ptSample, SOUND_FLAG_3D, &tParams);
    ASSERT_NE(ptChannel, nullptr);
    ASSERT_NE(ptChannel->ptSample3D, nullptr);
    EXPECT_GE(tParams.vPlayPosition, 0.5f);
    EXPECT_LT(tParams.vPlayPosition, 0.6f);
    SoundDevice_ReleaseChannel(ptChannel);
}

// What the library is told: pitch clamped to 0.5..2, speed clamped to 0.165 m/ms, a stereo sample
// asked for 3-D played 2-D, music voices scaled by both master factors.
TEST_F(SoundTest, ParametersReachTheLibraryClamped) {
    SoundSample* ptMono = AddSample("mono", 16, 1, 0.5);
    SoundSample* ptStereo = AddSample("stereo", 16, 2, 0.5);
    struct Case {
        float vPitch;
        int32 nRate;
    };
    for (Case tCase : {Case{0.3f, 11025}, Case{3.0f, 44100}, Case{1.0f, 22050}}) {
        SoundParams tParams;
        SoundParams_Init(&tParams);
        tParams.vPitch = tCase.vPitch;
        SoundChannel* ptChannel = Start(ptMono, SOUND_FLAG_3D, &tParams);
        EXPECT_EQ(AIL_3D_sample_playback_rate((H3DSAMPLE)ptChannel->ptSample3D), tCase.nRate) << tCase.vPitch;
        SoundDevice_ReleaseChannel(ptChannel);
    }
    SoundParams tFast;
    SoundParams_Init(&tFast);
    tFast.avVelocity[0] = 4096.0 * 1000.0;  // 1000 m per tick
    SoundChannel* ptChannel = Start(ptMono, SOUND_FLAG_3D, &tFast);
    float v[3];
    AIL_3D_velocity((H3DSAMPLE)ptChannel->ptSample3D, &v[0], &v[1], &v[2]);
    EXPECT_NEAR(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]), 0.165f, 1e-4f);
    SoundDevice_ReleaseChannel(ptChannel);

    ptChannel = Start(ptStereo, SOUND_FLAG_3D, nullptr);
    EXPECT_EQ(ptChannel->ptSample3D, nullptr);
    EXPECT_NE(ptChannel->ptSample2D, nullptr);
    SoundDevice_ReleaseChannel(ptChannel);

    // A music volume of 0.5 plays music at a quarter; other voices keep theirs.
    SoundDevice_SetMixerVolume(0.5f, 0.5f);
    SoundChannel* ptMusic = Start(ptStereo, SOUND_FLAG_MUSIC, nullptr);
    SoundChannel* ptOther = Start(ptStereo, 0, nullptr);
    float vMusic = 0.0f, vOther = 0.0f;
    AIL_sample_volume_pan((HSAMPLE)ptMusic->ptSample2D, &vMusic, nullptr);
    AIL_sample_volume_pan((HSAMPLE)ptOther->ptSample2D, &vOther, nullptr);
    EXPECT_FLOAT_EQ(vMusic, 0.25f);
    EXPECT_FLOAT_EQ(vOther, 1.0f);
    SoundDevice_SetMixerVolume(1.0f, 1.0f);
}

// Heard through the wave output: with the music switched off a music voice is silence itself
// (whatever its volume factors), while other voices still sound; switched on, music sounds again.
TEST_F(SoundTest, MusicSwitchedOffSilencesMusicVoicesOnly) {
    const struct {
        const char* zName;
        int32 isMusicOn;
        uint32 bFlags;
        bool isHeard;
    } atCases[] = {
        {"music, switched on", 1, SOUND_FLAG_MUSIC | SOUND_FLAG_REPEAT, true},
        {"music, switched off", 0, SOUND_FLAG_MUSIC | SOUND_FLAG_REPEAT, false},
        {"an effect, music switched off", 0, SOUND_FLAG_REPEAT, true},
    };
    for (const auto& tCase : atCases) {
        SCOPED_TRACE(tCase.zName);
        if (!SoundDevice_IsOpen()) SoundDevice_Init();
        SoundSample* ptSample = AddSample("tune", 16, 2, 0.5);
        SoundDevice_SetMusicOn(tCase.isMusicOn);
        SoundChannel* ptChannel = Start(ptSample, tCase.bFlags, nullptr);
        ASSERT_NE(ptChannel, nullptr);
        usleep(300000);
        SoundDevice_ReleaseChannel(ptChannel);
        SoundDevice_Exit();
        WaveLevels t = WaveCapture_Read();
        ASSERT_TRUE(t.isRead);
        if (tCase.isHeard) EXPECT_GT(t.vLeft + t.vRight, 0.01);
        else EXPECT_EQ(t.vLeft + t.vRight, 0.0);
    }
    SoundDevice_SetMusicOn(1);
    SoundDevice_Init();
}

// A provider switch takes the live 3-D voices along instead of closing the provider under them;
// asking for the current provider again changes nothing.
TEST_F(SoundTest, ProviderSwitchMovesLiveThreeDimensionalVoices) {
    SoundSample* ptSample = AddSample("loop", 16, 1, 1.0);
    SoundChannel* ptChannel = Start(ptSample, SOUND_FLAG_3D | SOUND_FLAG_REPEAT, nullptr);
    ASSERT_NE(ptChannel, nullptr);
    int32 iCurrent = SoundDevice_GetCurrentProvider();
    EXPECT_EQ(SoundDevice_Select3DProvider(iCurrent), 0);
    const char* zName = nullptr;
    ASSERT_TRUE(SoundDevice_GetProvider(iCurrent, &zName));
    EXPECT_STREQ(zName, "Miles Fast 2D Positional Audio");
    int32 iOther = iCurrent == 0 ? 1 : 0;
    EXPECT_EQ(SoundDevice_Select3DProvider(iOther), 0);
    EXPECT_EQ(SoundDevice_GetCurrentProvider(), iOther);
    ASSERT_NE(ptChannel->ptSample3D, nullptr);
    EXPECT_TRUE(SoundDevice_IsChannelPlaying(ptChannel));
    EXPECT_EQ(SoundDevice_Select3DProvider(99), 0);
    SoundDevice_ReleaseChannel(ptChannel);
    EXPECT_EQ(SoundDevice_GetUsedChannelCount(), 0);
}

// Heard through the wave output: a source on the listener's right is louder on the right; the
// listener turned by 90 degrees has it in front (equal channels).
TEST_F(SoundTest, ListenerFrameDecidesTheChannels) {
    SoundSample* ptSample = AddSample("tone", 16, 1, 0.4);
    struct Case {
        const char* zName;
        float avOrientation[10];
        bool isRight;
    };
    const Case atCases[] = {
        {"facing forward", {1, 0, 0, 0, 1, 0, 0, 0, 1, 0}, true},
        {"turned 90 degrees", {0, 1, 0, -1, 0, 0, 0, 0, 1, 0}, false},
    };
    for (const Case& tCase : atCases) {
        SCOPED_TRACE(tCase.zName);
        if (!SoundDevice_IsOpen()) {
            SoundDevice_Init();
            ptSample = AddSample("tone", 16, 1, 0.4);
        }
        double avZero[3] = {0, 0, 0};
        SoundDevice_SetListener(tCase.avOrientation, avZero, avZero);
        SoundParams tParams;
        SoundParams_Init(&tParams);
        tParams.avPosition[0] = 5.0 * 4096.0;  // 5 m along world x
        tParams.vMaxDistance = 50.0;
        tParams.vMinDistance = 1.0;
        SoundChannel* ptChannel = Start(ptSample, SOUND_FLAG_3D, &tParams);
        ASSERT_NE(ptChannel, nullptr);
        usleep(300000);
        SoundDevice_ReleaseChannel(ptChannel);
        SoundDevice_Exit();
        WaveLevels t = WaveCapture_Read();
        ASSERT_GT(t.vLeft + t.vRight, 0.01);
        if (tCase.isRight) EXPECT_GT(t.vRight, 4.0 * t.vLeft);
        else EXPECT_NEAR(t.vLeft / t.vRight, 1.0, 0.1);
    }
    SoundDevice_Init();
}
